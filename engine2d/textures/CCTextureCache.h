// The process-wide cache of textures by the full path of their image.
//
// For now a placeholder: no texture is made of a decoded image yet, so the
// cache never holds one; adding returns null and removing does nothing. Main
// thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

class CCImage;
class CCTexture2D;

class CCTextureCache : public CCObject {
public:
    // The cache, created on first use.
    static CCTextureCache* sharedTextureCache();
    // Releases the cache; the next use creates a new one.
    static void purgeSharedTextureCache();

    // The texture of an image file; null when it cannot be read or decoded.
    CCTexture2D* addImage(const char* path);
    // The texture of a decoded image under the key; null without an image.
    CCTexture2D* addUIImage(CCImage* image, const char* key);
    void removeTextureForKey(const char* key);
    void removeUnusedTextures();
};

} // namespace engine2d
