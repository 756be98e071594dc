// The rendering placeholders the engine core runs against until sprites and
// labels arrive: caches hold nothing, purges leave nothing behind. (Textures,
// their cache, the texture atlas, grids and the drawing primitives are real
// and have their own tests.)
#include "EngineTestSupport.h"
#include "label_nodes/CCLabelBMFont.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

namespace engine2d::test {
namespace {

using RenderingStandInsTest = EngineTest;

TEST_F(RenderingStandInsTest, SingletonsAreCreatedOnceAndPurged)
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

TEST_F(RenderingStandInsTest, TextureSettings)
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
