// The rendering placeholders the engine core runs against until grids,
// atlases and labels arrive: caches hold nothing, grids are never active,
// purges leave nothing behind. (Textures, their cache and the drawing
// primitives are real and have their own tests.)
#include "EngineTestSupport.h"
#include "effects/CCGrid.h"
#include "label_nodes/CCLabelBMFont.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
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

TEST_F(RenderingStandInsTest, TextureSettingsAndAtlasOwnership)
{
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), 6);
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    CCTexture2D::PVRImagesHavePremultipliedAlpha(true);
    EXPECT_TRUE(CCTexture2D::PVRImagesHavePremultipliedAlphaValue());
    CCTexture2D::PVRImagesHavePremultipliedAlpha(false);

    auto* first = new CCTexture2D();
    auto* second = new CCTexture2D();
    EXPECT_FALSE(first->hasPremultipliedAlpha());
    auto* atlas = new CCTextureAtlas();
    EXPECT_TRUE(atlas->initWithTexture(first, 4));
    EXPECT_EQ(atlas->getCapacity(), 4u);
    EXPECT_EQ(first->retainCount(), 2u);
    atlas->setTexture(second);
    EXPECT_EQ(first->retainCount(), 1u);
    EXPECT_EQ(atlas->getTexture(), second);
    atlas->setTexture(second); // the same texture again keeps one reference
    EXPECT_EQ(second->retainCount(), 2u);
    atlas->drawNumberOfQuads(4, 0);
    atlas->release();
    EXPECT_EQ(second->retainCount(), 1u);
    first->release();
    second->release();
}

TEST_F(RenderingStandInsTest, GridIsNeverActive)
{
    auto* grid = new CCGridBase();
    EXPECT_FALSE(grid->isActive());
    grid->beforeDraw();
    grid->afterDraw(nullptr);
    EXPECT_FALSE(grid->isActive());
    grid->release();
}

} // namespace
} // namespace engine2d::test
