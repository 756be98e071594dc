#include "sprite_nodes/CCAnimationCache.h"

#include "ccMacros.h"

namespace engine2d {

namespace {
CCAnimationCache* s_sharedAnimationCache = nullptr;
} // namespace

CCAnimationCache* CCAnimationCache::sharedAnimationCache()
{
    if (!s_sharedAnimationCache) {
        s_sharedAnimationCache = new CCAnimationCache();
    }
    return s_sharedAnimationCache;
}

void CCAnimationCache::purgeSharedAnimationCache()
{
    CC_SAFE_RELEASE_NULL(s_sharedAnimationCache);
}

} // namespace engine2d
