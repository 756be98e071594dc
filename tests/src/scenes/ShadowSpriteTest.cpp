/*
 * Checks how ShadowSprite loads a page image, scales it to a width, places it and its shadow under
 * a parent node, and takes both out again. The fixture gives each test a new 1024 x 768 parent and
 * a 600 x 800 page.png, and the expected numbers follow from those sizes. A sprite is built on the
 * parent, then init loads and places it and answers the displayed height, and addShadow comes
 * after init. The constructor's second argument picks whether y counts down from the parent's top
 * edge or up in engine coordinates.
 */
#include "ShadowSprite.h"

#include "ScenesTestSupport.h"

#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"
#include "sprite_nodes/CCSprite.h"

#include <gtest/gtest.h>

using namespace engine2d;

namespace {

class ShadowSpriteTest : public scenestest::ScenesGLTest {
protected:
    void SetUp() override
    {
        ScenesGLTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be asked for
        // here before any node is made.
        if (HasFatalFailure()) {
            return;
        }
        parent = CCNode::create();
        // create hands out an autoreleased node; this retain keeps it for the whole test and pairs
        // with the release in TearDown.
        parent->retain();
        parent->setContentSize(CCSize(1024, 768));
        writePage("page.png", 600, 800);
    }
    void TearDown() override
    {
        // gtest runs TearDown even after SetUp stopped early, and parent is then still null.
        if (parent) {
            parent->release();
        }
        ScenesGLTest::TearDown();
    }
    unsigned childCount() const { return parent->getChildrenCount(); }

    CCNode* parent = nullptr;
};

TEST_F(ShadowSpriteTest, InitScalesToTheWidthAndAnswersTheDisplayedHeight)
{
    struct Case {
        float width;
        float scale;
        float height;
    };
    // A width of zero or less keeps the natural size; otherwise the scale is width / 600 on both
    // axes, so 300 gives 0.5 and a height of 400.
    const Case cases[] = {{0.0f, 1.0f, 800.0f}, {-5.0f, 1.0f, 800.0f}, {300.0f, 0.5f, 400.0f}, {1200.0f, 2.0f, 1600.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ShadowSprite page(parent, true);
        EXPECT_FLOAT_EQ(page.init("page.png", 0, 0, c.width), c.height);
        ASSERT_NE(page.getSprite(), nullptr);
        EXPECT_FLOAT_EQ(page.getSprite()->getScale(), c.scale);
        EXPECT_FLOAT_EQ(page.getScaledWidth(), 600.0f * c.scale);
        EXPECT_FLOAT_EQ(page.getScaledHeight(), c.height);
        EXPECT_FLOAT_EQ(page.getImageWidth(), 600.0f);
        EXPECT_FLOAT_EQ(page.getImageHeight(), 800.0f);
        EXPECT_EQ(page.getSprite()->getParent(), parent);
        EXPECT_EQ(page.getSprite()->getZOrder(), -1);
        EXPECT_EQ(page.getSprite()->getAnchorPoint(), CCPoint(0, 1));
        page.removeFromParent();
    }
    EXPECT_EQ(childCount(), 0u);
}

TEST_F(ShadowSpriteTest, FlippedPlacementPutsTheShadowTwoPointsBefore)
{
    ShadowSprite page(parent, true);
    page.init("page.png", 0, 0, 300);
    page.addShadow("VLOne/Background/shadow.png");
    ASSERT_NE(page.getShadow(), nullptr);
    EXPECT_EQ(page.getShadow()->getZOrder(), -2);
    // The shadow stands out 2 points on each side: 300 x 400 becomes 304 x 404, so the scales are
    // 76 and 101.
    EXPECT_FLOAT_EQ(page.getShadow()->getScaleX(), (300.0f + 4.0f) / 4.0f);
    EXPECT_FLOAT_EQ(page.getShadow()->getScaleY(), (400.0f + 4.0f) / 4.0f);

    page.setPosition(10, 100);
    // Flipped y is the parent's height less the given y: 768 - 100 = 668. The shadow starts 2
    // points before on both given axes, so its y is 768 - 98 = 670.
    EXPECT_EQ(page.getSprite()->getPosition(), CCPoint(10, 668));
    EXPECT_EQ(page.getShadow()->getPosition(), CCPoint(8, 670));
    EXPECT_EQ(page.getPosition(), CCPoint(10, 100));

    page.moveOffset(0, -40);
    page.moveOffset(0, -40);
    EXPECT_FLOAT_EQ(page.getOffsetY(), -80.0f);
    EXPECT_EQ(page.getPosition(), CCPoint(10, 20)) << "the offset is part of the position";
    EXPECT_EQ(page.getSprite()->getPosition(), CCPoint(10, 748));

    page.clearOffset();
    EXPECT_FLOAT_EQ(page.getOffsetY(), 0.0f);
    EXPECT_EQ(page.getPosition(), CCPoint(10, 20)) << "clearOffset places nothing again";
    // Even a zero move places the sprite again, from the position last set, which the offsets left
    // at 10, 100.
    page.moveOffset(0, 0);
    EXPECT_EQ(page.getPosition(), CCPoint(10, 100));

    page.moveOffset(5, 5);
    page.resetOffset();
    EXPECT_EQ(page.getPosition(), CCPoint(10, 100)) << "resetOffset places again";

    // A new parent height moves the sprite at once: 1000 - 100 = 900.
    page.setParentSize(CCSize(1024, 1000));
    EXPECT_EQ(page.getSprite()->getPosition(), CCPoint(10, 900));

    page.setWidth(50);
    EXPECT_FLOAT_EQ(page.getWidth(), 50.0f);
    EXPECT_FLOAT_EQ(page.getScaledWidth(), 300.0f) << "setWidth does not rescale";
    page.removeFromParent();
}

TEST_F(ShadowSpriteTest, UnflippedPlacementTakesEngineCoordinates)
{
    ShadowSprite page(parent, false);
    page.init("page.png", 10, 100, 0);
    page.addShadow("VLOne/Background/shadow.png");
    EXPECT_EQ(page.getSprite()->getPosition(), CCPoint(10, 100));
    // Without the flip the same 2 points less put the shadow lower, at 98.
    EXPECT_EQ(page.getShadow()->getPosition(), CCPoint(8, 98));
    EXPECT_EQ(page.getPosition(), CCPoint(10, 100));
    page.removeFromParent();
}

TEST_F(ShadowSpriteTest, RemoveFromParentTwiceDoesNothingTheSecondTime)
{
    ShadowSprite page(parent, true);
    page.init("page.png", 0, 0, 0);
    page.addShadow("VLOne/Background/shadow.png");
    EXPECT_EQ(childCount(), 2u);
    page.removeFromParent();
    EXPECT_EQ(childCount(), 0u);
    EXPECT_EQ(page.getSprite(), nullptr);
    EXPECT_EQ(page.getShadow(), nullptr);
    CCNode* other = CCNode::create();
    // An unrelated child shows whether the second removal takes out anything.
    parent->addChild(other);
    page.removeFromParent();
    EXPECT_EQ(childCount(), 1u);
}

TEST_F(ShadowSpriteTest, TextureRectKeepsThePartWhereItLies)
{
    ShadowSprite page(parent, true);
    page.init("page.png", 0, 0, 0);
    page.setTextureRect(0.5f, 0.25f, 0.5f, 0.5f);
    EXPECT_EQ(page.getSprite()->getTextureRect(), CCRect(300, 200, 300, 400));
    // The anchor is counted in sizes of the part: its left edge lies one part width (300) right of
    // the page's corner, giving -1, and its top half a part height (200 of 400) below, giving 1 +
    // 0.5.
    EXPECT_EQ(page.getSprite()->getAnchorPoint(), CCPoint(-1.0f, 1.5f));
    EXPECT_FLOAT_EQ(page.getImageWidth(), 300.0f);
    page.removeFromParent();
}

// A page image that is missing or corrupt: one line, height 0, nothing
// placed, and the position and offset still kept.
TEST_F(ShadowSpriteTest, AnImageThatDoesNotLoadPlacesNothing)
{
    // The PNG signature is there but no picture follows, so the load fails in decoding, not in
    // finding the file.
    writeBytes("corrupt.png", "\x89PNG\r\n\x1a\n this is not a picture");
    for (const char* name : {"missing.png", "corrupt.png"}) {
        SCOPED_TRACE(name);
        ShadowSprite page(parent, true);
        testing::internal::CaptureStdout();
        const float height = page.init(name, 10, 100, 300);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FLOAT_EQ(height, 0.0f);
        EXPECT_NE(out.find(std::string("cannot load image ") + name), std::string::npos) << out;
        EXPECT_EQ(page.getSprite(), nullptr);
        page.addShadow("VLOne/Background/shadow.png");
        EXPECT_EQ(page.getShadow(), nullptr);
        EXPECT_EQ(childCount(), 0u);
        EXPECT_FLOAT_EQ(page.getScaledWidth(), 0.0f);
        EXPECT_FLOAT_EQ(page.getScaledHeight(), 0.0f);
        EXPECT_FLOAT_EQ(page.getImageWidth(), 0.0f);
        EXPECT_EQ(page.getPosition(), CCPoint(10, 100));
        page.moveOffset(0, -40);
        page.setPosition(20, 200);
        // setPosition keeps the offset moved before it: 200 - 40 = 160.
        EXPECT_EQ(page.getPosition(), CCPoint(20, 160));
        // With no sprite, these two calls must simply return.
        page.setTextureRect(0, 0, 1, 1);
        page.removeFromParent();
    }
}

TEST_F(ShadowSpriteTest, FileExistsAsksTheResourceFolder)
{
    EXPECT_TRUE(ShadowSprite::fileExists("page.png"));
    EXPECT_TRUE(ShadowSprite::fileExists("VLOne/Cursors/invisiblecursor.png"));
    EXPECT_FALSE(ShadowSprite::fileExists("absent.png"));
    ShadowSprite page(parent, true);
    EXPECT_FLOAT_EQ(page.reserved(1, 2, 3, 4), 0.0f);
}

} // namespace
