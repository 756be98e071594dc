// Sprite frames without GL: the point and pixel values at content scale
// factors 1 and 2, the texture held (and the texture cache asked for a frame
// known by its file name), and copies.
#include "EngineTestSupport.h"

#include "CCDirector.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

namespace engine2d::test {
namespace {

// Gives each test a director, whose content scale factor relates points to pixels, and a bare
// texture. The fixture owns one reference to the texture, so a retain count of 3 means that two
// frames hold it. Tests that set no factor count on 1, so a changed director must not reach the
// next test.
class CCSpriteFrameTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        director = CCDirector::sharedDirector();
        texture = new CCTexture2D();
    }
    void TearDown() override
    {
        texture->release();
        CCTextureCache::purgeSharedTextureCache();
        director->release();
        EngineTest::TearDown();
    }

    CCDirector* director = nullptr;
    CCTexture2D* texture = nullptr;
};

// Compares the parts one by one with EXPECT, so a failure still shows the others. The text says
// which getter was read.
void expectRect(const CCRect& r, float x, float y, float w, float h, const char* what)
{
    EXPECT_FLOAT_EQ(r.origin.x, x) << what;
    EXPECT_FLOAT_EQ(r.origin.y, y) << what;
    EXPECT_FLOAT_EQ(r.size.width, w) << what;
    EXPECT_FLOAT_EQ(r.size.height, h) << what;
}

void expectPoint(const CCPoint& p, float x, float y, const char* what)
{
    EXPECT_FLOAT_EQ(p.x, x) << what;
    EXPECT_FLOAT_EQ(p.y, y) << what;
}

void expectSize(const CCSize& s, float w, float h, const char* what)
{
    EXPECT_FLOAT_EQ(s.width, w) << what;
    EXPECT_FLOAT_EQ(s.height, h) << what;
}

TEST_F(CCSpriteFrameTest, ANewFrameIsZeroThroughout)
{
    auto* frame = new CCSpriteFrame();
    expectRect(frame->getRect(), 0, 0, 0, 0, "rect");
    expectRect(frame->getRectInPixels(), 0, 0, 0, 0, "rect in pixels");
    expectPoint(frame->getOffset(), 0, 0, "offset");
    expectPoint(frame->getOffsetInPixels(), 0, 0, "offset in pixels");
    expectSize(frame->getOriginalSize(), 0, 0, "original size");
    expectSize(frame->getOriginalSizeInPixels(), 0, 0, "original size in pixels");
    EXPECT_FALSE(frame->isRotated());
    EXPECT_EQ(frame->getTexture(), nullptr) << "neither a texture nor a file name";
    EXPECT_TRUE(frame->getTextureFileName().empty());
    frame->release();
}

TEST_F(CCSpriteFrameTest, FileNameFrameAtScaleFactorTwo)
{
    // The factor has to be set before the frame is made, because the second unit is worked out at
    // that moment.
    director->setContentScaleFactor(2.0f);
    CCSpriteFrame* frame = CCSpriteFrame::create("missing.png", CCRect(10, 20, 30, 40));
    EXPECT_EQ(frame->autoreleaseCount(), 1u) << "autoreleased";
    // This create function takes points and multiplies for the pixels: 10 * 2 = 20. The original
    // size is taken from the rectangle, 30 x 40 points and so 60 x 80 pixels.
    expectRect(frame->getRect(), 10, 20, 30, 40, "rect in points as given");
    expectRect(frame->getRectInPixels(), 20, 40, 60, 80, "rect in pixels");
    expectPoint(frame->getOffset(), 0, 0, "offset");
    expectPoint(frame->getOffsetInPixels(), 0, 0, "offset in pixels");
    expectSize(frame->getOriginalSizeInPixels(), 60, 80, "original size in pixels");
    expectSize(frame->getOriginalSize(), 30, 40, "original size in points");
    EXPECT_FALSE(frame->isRotated());
    EXPECT_EQ(frame->getTextureFileName(), "missing.png");
    // Asking for the texture makes the frame look its file name up in the texture cache. A failed
    // lookup gives null and must leave no entry behind.
    EXPECT_EQ(frame->getTexture(), nullptr) << "the image does not exist";
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey("missing.png"), nullptr) << "nothing cached";
}

TEST_F(CCSpriteFrameTest, FullTextureFrameAtScaleFactorTwo)
{
    director->setContentScaleFactor(2.0f);
    // The full variants take pixels, the reverse of the plain ones, so the points come from a
    // division: 64 / 2 = 32 and 70 / 2 = 35.
    CCSpriteFrame* frame =
        CCSpriteFrame::createWithTextureFull(texture, CCRect(0, 0, 64, 64), true, CCPoint(2, -2), CCSize(70, 70));
    expectRect(frame->getRect(), 0, 0, 32, 32, "rect in points");
    expectRect(frame->getRectInPixels(), 0, 0, 64, 64, "rect in pixels as given");
    expectPoint(frame->getOffset(), 1, -1, "offset in points");
    expectPoint(frame->getOffsetInPixels(), 2, -2, "offset in pixels");
    expectSize(frame->getOriginalSize(), 35, 35, "original size in points");
    expectSize(frame->getOriginalSizeInPixels(), 70, 70, "original size in pixels");
    EXPECT_TRUE(frame->isRotated());
    EXPECT_EQ(frame->getTexture(), texture);
    EXPECT_EQ(texture->retainCount(), 2u) << "the frame retains its texture";
}

TEST_F(CCSpriteFrameTest, EveryCreateFunctionAtFactorsOneAndTwo)
{
    // At factor 1 both units are equal and a mix-up would go unnoticed; factor 2 tells them apart.
    // The full frame's rectangle (8, 6, 4, 2) then has to be (4, 3, 2, 1) in points.
    for (float factor : {1.0f, 2.0f}) {
        SCOPED_TRACE(factor);
        director->setContentScaleFactor(factor);
        CCSpriteFrame* fromTexture = CCSpriteFrame::createWithTexture(texture, CCRect(1, 2, 3, 4));
        // The image need not exist, as nothing here asks this frame for its texture.
        CCSpriteFrame* full = CCSpriteFrame::createFull("a.png", CCRect(8, 6, 4, 2), true, CCPoint(-4, 2), CCSize(10, 6));

        expectRect(fromTexture->getRect(), 1, 2, 3, 4, "texture: rect");
        expectRect(fromTexture->getRectInPixels(), 1 * factor, 2 * factor, 3 * factor, 4 * factor, "texture: pixels");
        expectSize(fromTexture->getOriginalSizeInPixels(), 3 * factor, 4 * factor, "texture: original size");
        expectSize(fromTexture->getOriginalSize(), 3, 4, "texture: original size in points");
        EXPECT_FALSE(fromTexture->isRotated());
        EXPECT_TRUE(fromTexture->getTextureFileName().empty());

        expectRect(full->getRectInPixels(), 8, 6, 4, 2, "full: pixels as given");
        expectRect(full->getRect(), 8 / factor, 6 / factor, 4 / factor, 2 / factor, "full: rect");
        expectPoint(full->getOffset(), -4 / factor, 2 / factor, "full: offset");
        expectSize(full->getOriginalSize(), 10 / factor, 6 / factor, "full: original size");
        EXPECT_TRUE(full->isRotated());
        EXPECT_EQ(full->getTextureFileName(), "a.png");
    }
}

TEST_F(CCSpriteFrameTest, SettersKeepBothUnits)
{
    director->setContentScaleFactor(2.0f);
    auto* frame = new CCSpriteFrame();
    // Each setter must refresh the other unit as well. The pairs below go in both directions, from
    // points to pixels and back.
    frame->setRect(CCRect(1, 2, 3, 4));
    expectRect(frame->getRectInPixels(), 2, 4, 6, 8, "setRect");
    frame->setRectInPixels(CCRect(10, 20, 30, 41));
    // The odd height shows that points are not rounded: 41 / 2 = 20.5.
    expectRect(frame->getRect(), 5, 10, 15, 20.5f, "setRectInPixels");
    frame->setOffset(CCPoint(-1.5f, 3));
    expectPoint(frame->getOffsetInPixels(), -3, 6, "setOffset");
    frame->setOffsetInPixels(CCPoint(7, -9));
    expectPoint(frame->getOffset(), 3.5f, -4.5f, "setOffsetInPixels");
    frame->setOriginalSize(CCSize(5, 6));
    expectSize(frame->getOriginalSizeInPixels(), 10, 12, "setOriginalSize");
    frame->setOriginalSizeInPixels(CCSize(9, 1));
    expectSize(frame->getOriginalSize(), 4.5f, 0.5f, "setOriginalSizeInPixels");
    frame->release();
}

TEST_F(CCSpriteFrameTest, SetTextureRetainsOnceAndReleases)
{
    auto* other = new CCTexture2D();
    CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(texture, CCRect(0, 0, 1, 1));
    // The fixture's reference and the frame's.
    EXPECT_EQ(texture->retainCount(), 2u);
    frame->setTexture(texture);
    EXPECT_EQ(texture->retainCount(), 2u) << "the texture already held";
    // Changing the texture moves the frame's reference: the old texture falls back to 1 and the
    // new one rises to 2.
    frame->setTexture(other);
    EXPECT_EQ(texture->retainCount(), 1u);
    EXPECT_EQ(other->retainCount(), 2u);
    EXPECT_EQ(frame->getTexture(), other);
    frame->setTexture(nullptr);
    EXPECT_EQ(other->retainCount(), 1u) << "null releases the texture held";
    EXPECT_EQ(frame->getTexture(), nullptr);

    // A frame known by its file name holds its texture only once given one.
    CCSpriteFrame* named = CCSpriteFrame::create("none.png", CCRect(0, 0, 1, 1));
    EXPECT_EQ(named->getTexture(), nullptr);
    named->setTexture(other);
    EXPECT_EQ(named->getTexture(), other);
    // Now both frames hold the other texture, so the count can only return to 1 if both give it up
    // when they are destroyed.
    frame->setTexture(other);
    endOfFrame(); // both frames go
    EXPECT_EQ(other->retainCount(), 1u) << "destroyed frames release their texture";
    other->release();
}

TEST_F(CCSpriteFrameTest, CopiesShareTheTextureAndKeepPixels)
{
    CCSpriteFrame* frame =
        CCSpriteFrame::createWithTextureFull(texture, CCRect(4, 8, 12, 16), true, CCPoint(2, -6), CCSize(20, 24));
    // A copy comes with a reference that the caller owns, unlike the autoreleased frames of the
    // create functions, so each one is released at the end.
    auto* copy = static_cast<CCSpriteFrame*>(frame->copy());
    EXPECT_EQ(copy->retainCount(), 1u);
    EXPECT_EQ(copy->autoreleaseCount(), 0u) << "owned by the caller";
    EXPECT_NE(copy, frame);
    EXPECT_EQ(copy->getTexture(), texture) << "the same texture, not a copy";
    // Held by the fixture, the first frame and the copy.
    EXPECT_EQ(texture->retainCount(), 3u) << "retained once more";
    EXPECT_TRUE(copy->isRotated());
    expectRect(copy->getRect(), 4, 8, 12, 16, "copy at factor 1");

    // Taken after the factor changed: pixel values kept, points from now.
    director->setContentScaleFactor(4.0f);
    // A copy is built from the pixel values and divides them by the factor in force now, so 4
    // pixels become 1 point and the offset (2, -6) becomes (0.5, -1.5).
    auto* later = static_cast<CCSpriteFrame*>(frame->copy());
    expectRect(later->getRectInPixels(), 4, 8, 12, 16, "pixels kept");
    expectRect(later->getRect(), 1, 2, 3, 4, "points at factor 4");
    expectPoint(later->getOffset(), 0.5f, -1.5f, "offset at factor 4");
    expectSize(later->getOriginalSize(), 5, 6, "original size at factor 4");
    // Points are stored and not worked out on reading, so a frame made earlier does not notice the
    // new factor.
    expectRect(frame->getRect(), 4, 8, 12, 16, "the original keeps its points");

    CCSpriteFrame* named = CCSpriteFrame::createFull("sheet.png", CCRect(1, 1, 1, 1), false, CCPointZero, CCSize(1, 1));
    auto* namedCopy = static_cast<CCSpriteFrame*>(named->copyWithZone(nullptr));
    EXPECT_EQ(namedCopy->getTextureFileName(), "sheet.png");
    // The copy takes over the file name, and its own lookup finds no image either.
    EXPECT_EQ(namedCopy->getTexture(), nullptr);

    namedCopy->release();
    later->release();
    copy->release();
    // The copies have given their references back. The fixture's is left, and that of the first
    // frame, which lives until the pool is drained.
    EXPECT_EQ(texture->retainCount(), 2u);
}

} // namespace
} // namespace engine2d::test
