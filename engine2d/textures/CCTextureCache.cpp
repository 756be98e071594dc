#include "textures/CCTextureCache.h"

#include "ccMacros.h"

namespace engine2d {

namespace {
CCTextureCache* s_sharedTextureCache = nullptr;
} // namespace

CCTextureCache* CCTextureCache::sharedTextureCache()
{
    if (!s_sharedTextureCache) {
        s_sharedTextureCache = new CCTextureCache();
    }
    return s_sharedTextureCache;
}

void CCTextureCache::purgeSharedTextureCache()
{
    CC_SAFE_RELEASE_NULL(s_sharedTextureCache);
}

CCTexture2D* CCTextureCache::addImage(const char* path)
{
    (void)path;
    return nullptr;
}

CCTexture2D* CCTextureCache::addUIImage(CCImage* image, const char* key)
{
    (void)image;
    (void)key;
    return nullptr;
}

void CCTextureCache::removeTextureForKey(const char* key)
{
    (void)key;
}

void CCTextureCache::removeUnusedTextures() {}

} // namespace engine2d
