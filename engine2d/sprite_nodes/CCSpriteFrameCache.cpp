#include "sprite_nodes/CCSpriteFrameCache.h"

#include "ccMacros.h"

namespace engine2d {

namespace {
CCSpriteFrameCache* s_sharedSpriteFrameCache = nullptr;
} // namespace

CCSpriteFrameCache* CCSpriteFrameCache::sharedSpriteFrameCache()
{
    if (!s_sharedSpriteFrameCache) {
        s_sharedSpriteFrameCache = new CCSpriteFrameCache();
    }
    return s_sharedSpriteFrameCache;
}

void CCSpriteFrameCache::purgeSharedSpriteFrameCache()
{
    CC_SAFE_RELEASE_NULL(s_sharedSpriteFrameCache);
}

} // namespace engine2d
