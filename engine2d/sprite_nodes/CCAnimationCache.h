// The process-wide cache of named animations.
//
// For now a placeholder: there are no animations yet, so the cache holds
// nothing. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

class CCAnimationCache : public CCObject {
public:
    // The cache, created on first use.
    static CCAnimationCache* sharedAnimationCache();
    // Releases the cache; the next use creates a new one.
    static void purgeSharedAnimationCache();
};

} // namespace engine2d
