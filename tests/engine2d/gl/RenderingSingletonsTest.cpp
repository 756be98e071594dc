// The engine's process-wide rendering objects: the texture, sprite-frame
// and animation caches are made once and purged in the director's order
// (twice over, harmlessly) with nothing left behind, and the texture class's
// process-wide settings read back what was set. (What each cache holds is
// tested with its class.)
#include "EngineTestSupport.h"
#include "label_nodes/CCLabelBMFont.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

namespace engine2d::test {
namespace {

using RenderingSingletonsTest = EngineTest;

TEST_F(RenderingSingletonsTest, SingletonsAreCreatedOnceAndPurged)
{
    CCTextureCache* textures = CCTextureCache::sharedTextureCache();
    EXPECT_EQ(CCTextureCache::sharedTextureCache(), textures);
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    EXPECT_EQ(CCSpriteFrameCache::sharedSpriteFrameCache(), frames);
    CCAnimationCache* animations = CCAnimationCache::sharedAnimationCache();
    EXPECT_EQ(CCAnimationCache::sharedAnimationCache(), animations);

    // The director's purge order; LeakSanitizer checks nothing is left.
    CCLabelBMFont::purgeCachedData();
    CCAnimationCache::purgeSharedAnimationCache();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
    CCAnimationCache::purgeSharedAnimationCache(); // a second purge is harmless
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
}

TEST_F(RenderingSingletonsTest, TextureSettings)
{
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), 6);
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    CCTexture2D::PVRImagesHavePremultipliedAlpha(true);
    EXPECT_TRUE(CCTexture2D::PVRImagesHavePremultipliedAlphaValue());
    CCTexture2D::PVRImagesHavePremultipliedAlpha(false);
    auto* texture = new CCTexture2D();
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    texture->release();
}

} // namespace
} // namespace engine2d::test
