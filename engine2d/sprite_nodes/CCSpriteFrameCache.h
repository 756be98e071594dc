// The process-wide cache of sprite frames by name.
//
// For now a placeholder: there are no sprite frames yet, so the cache holds
// nothing. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

class CCSpriteFrameCache : public CCObject {
public:
    // The cache, created on first use.
    static CCSpriteFrameCache* sharedSpriteFrameCache();
    // Releases the cache; the next use creates a new one.
    static void purgeSharedSpriteFrameCache();
};

} // namespace engine2d
