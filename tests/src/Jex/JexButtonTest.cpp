// Push buttons and image buttons: clicks reach the action listener once
// (never when disabled or released outside), the caption's creation,
// placement and opacity, the image's fit, placement and opacity, a missing
// image, the construction-order assertion of setText, and widgets whose
// nodes outlive the main-loop pass they were made in.
#include "JexBorderPanel.h"
#include "JexButton.h"
#include "JexButtonImaged.h"
#include "JexWidgetTestSupport.h"

#include "label_nodes/CCLabelTTF.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using engine2d::CCPoint;
using engine2d::CCSize;
using jextest::ActionLog;

namespace {

class JexButtonTest : public jextest::WidgetGLTest {};

// One press and release in layout coordinates, where y grows downwards, with the number of actions
// the listener must have received afterwards.
struct ClickCase {
    const char* what;
    bool disabled;
    float downX, downY, upX, upY;
    size_t actions;
};

// Both the press and the release must fall strictly inside the bounds. The right edge is 10 + 100
// = 110, so a release at x = 110 already counts as outside.
TEST_F(JexButtonTest, AClickInsideReportsOneActionAndNoneWhenDisabledOrReleasedOutside)
{
    // Bounds (10, 20, 100, 40): inside is 10 < x < 110, 20 < y < 60.
    const ClickCase cases[] = {
        {"down and up inside", false, 50, 30, 60, 50, 1},
        {"down and up inside, disabled", true, 50, 30, 60, 50, 0},
        {"released outside", false, 50, 30, 150, 30, 0},
        {"released on the edge", false, 50, 30, 110, 30, 0},
        {"pressed outside, released inside", false, 5, 30, 50, 30, 0},
    };
    const std::string image = png("b.png", 8, 8);
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.what);
        // New widgets for each case, so a press or a disabled flag cannot carry over to the next
        // one.
        JexButton plain;
        JexButtonImaged imaged(image.c_str());
        // The cast gives both list elements the type JexButton*; with two different pointer types
        // the loop's list would not compile.
        for (JexButton* b : {&plain, static_cast<JexButton*>(&imaged)}) {
            ActionLog actions;
            b->setActionListener(&actions);
            b->setDisabled(c.disabled);
            attach(b, 10, 20, 100, 40);
            click(b, c.downX, c.downY, c.upX, c.upY);
            // Fatal on purpose: the check of sources[0] below needs the entry to exist.
            ASSERT_EQ(actions.sources.size(), c.actions);
            if (c.actions) {
                EXPECT_EQ(actions.sources[0], b);
            }
            EXPECT_FALSE(b->isPressed());
        }
    }
}

TEST_F(JexButtonTest, TheCaptionIsMadeOnceCentredAndItsOpacityFollowsTheFlags)
{
    JexButton b;
    attach(&b, 10, 20, 100, 40);
    EXPECT_EQ(b.getCaption(), nullptr);
    // The caption is made here, on the first text, and only works once the button is attached,
    // because the label goes straight into the layer.
    b.setText("Play");
    engine2d::CCLabelTTF* caption = b.getCaption();
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption->getString(), "Play");
    EXPECT_EQ(caption->getParent(), layer);
    EXPECT_EQ(caption->getZOrder(), 0);
    EXPECT_EQ(caption->getFontSize(), 20.f);
    EXPECT_STREQ(caption->getFontName(), "Helvetica");
    EXPECT_EQ(caption->getColor().r, 0);
    EXPECT_EQ(caption->getColor().g, 0);
    EXPECT_EQ(caption->getColor().b, 0);
    EXPECT_EQ(caption->getAnchorPoint().x, 0.5f);
    EXPECT_EQ(caption->getAnchorPoint().y, 0.5f);
    // The button's own reference and the layer's, once the pass ends.
    endOfFrame();
    EXPECT_EQ(caption->retainCount(), 2u);

    b.setText("Pause");
    EXPECT_EQ(b.getCaption(), caption) << "a second text changes the label";
    EXPECT_STREQ(caption->getString(), "Pause");

    // The centre in layout coordinates is (10 + 50, 20 + 20) = (60, 40). The layer's y grows
    // upwards from the bottom of a 600-high layout, so y becomes 600 - 40 = 560.
    b.layout();
    EXPECT_EQ(caption->getPosition().x, 60.f);
    EXPECT_EQ(caption->getPosition().y, 560.f);

    struct OpacityCase {
        bool visible, disabled, labelHidden;
        int opacity;
    };
    // A hidden label always gives 0. Otherwise a visible button gives 255 whether disabled or not,
    // and the disabled flag counts only for an invisible one, which gets 90 instead of 0.
    const OpacityCase cases[] = {
        {true, false, false, 255}, {true, true, false, 255}, {false, true, false, 90},
        {false, false, false, 0},  {true, false, true, 0},   {false, true, true, 0},
    };
    for (const OpacityCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "visible " << c.visible << " disabled " << c.disabled << " hidden "
                                        << c.labelHidden);
        // The flags are set before setVisible, because the layout it triggers is what turns them
        // into an opacity.
        b.setDisabled(c.disabled);
        b.setLabelHidden(c.labelHidden);
        b.setVisible(c.visible); // lays out
        EXPECT_EQ(caption->getOpacity(), c.opacity);
    }
}

TEST_F(JexButtonTest, AnImageIsFittedCentredAndItsOpacityShowsTheState)
{
    JexButtonImaged b(png("wide.png", 200, 100).c_str());
    engine2d::CCSprite* image = b.getImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getOpacity(), 255);
    EXPECT_EQ(image->getAnchorPoint().x, 0.f);
    EXPECT_EQ(image->getAnchorPoint().y, 1.f);
    EXPECT_EQ(image->getParent(), nullptr) << "added at attachment";

    // The scale is the smaller of 50 / 200 and 50 / 100, so 0.25. The image becomes 50 x 25 and is
    // centred by (50 - 25) / 2 = 12.5 from the top. Its anchor (0, 1) is the top-left corner in
    // upward y.
    attach(&b, 0, 0, 50, 50);
    EXPECT_EQ(image->getParent(), layer);
    EXPECT_EQ(image->getZOrder(), 1000);
    EXPECT_EQ(image->getScaleX(), 0.25f);
    EXPECT_EQ(image->getScaleY(), 0.25f);
    // Top-left corner at widget (0, 12.5).
    EXPECT_EQ(image->getPosition().x, 0.f);
    EXPECT_EQ(image->getPosition().y, 600.f - 12.5f);

    // setBounds lays out at once.
    b.setBounds(100, 0, 100, 20);
    // Now the height limits: 20 / 100 = 0.2 makes the image 40 wide, so x is 100 + (100 - 40) / 2
    // = 130 and nothing is left over vertically.
    EXPECT_EQ(image->getScaleX(), 0.2f);
    EXPECT_EQ(image->getPosition().x, 130.f);
    EXPECT_EQ(image->getPosition().y, 600.f);

    struct OpacityCase {
        const char* what;
        bool disabled, pressed, labelHidden, visible;
        int opacity;
    };
    // Not shown or a hidden caption gives 0 before anything else, then disabled gives 90, then
    // pressed 150, and idle 255. Unlike the caption, the image of an invisible disabled button is
    // 0, not 90.
    const OpacityCase cases[] = {
        {"idle", false, false, false, true, 255},
        {"disabled", true, false, false, true, 90},
        {"pressed", false, true, false, true, 150},
        {"disabled and pressed", true, true, false, true, 90},
        {"caption hidden", false, false, true, true, 0},
        {"not shown", false, false, false, false, 0},
        {"not shown, disabled", true, false, false, false, 0},
    };
    for (const OpacityCase& c : cases) {
        SCOPED_TRACE(c.what);
        b.setDisabled(c.disabled);
        b.setLabelHidden(c.labelHidden);
        // The button is shared by the cases, so the press of an earlier one is dropped first.
        b.clearPressed();
        if (c.pressed) {
            // A hidden widget refuses the touch, and an earlier case may have left the button
            // hidden. The disabled flag does not stop the press, as the case with both shows.
            b.setVisible(true);
            ASSERT_TRUE(b.touchDown(150, 10));
        }
        b.setVisible(c.visible); // lays out
        EXPECT_EQ(image->getOpacity(), c.opacity);
    }

    b.setImageOpacity(0x1AB);
    // 0x1AB & 0xFF is 0xAB, so a value above 255 wraps and is not limited to 255.
    EXPECT_EQ(image->getOpacity(), 0xAB) << "the low 8 bits";
}

TEST_F(JexButtonTest, AMissingImageIsNamedAndTheButtonStillClicks)
{
    const std::string missing = m_res + "absent-button.png";
    // Capturing starts before the construction, since the constructor is what reports the missing
    // image.
    testing::internal::CaptureStderr();
    JexButtonImaged b(missing.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("absent-button.png"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(b.getImage(), nullptr);

    ActionLog actions;
    b.setActionListener(&actions);
    attach(&b, 0, 0, 50, 50);
    // The opacity call and both layouts run with no image, so they must cope with the null
    // pointer.
    b.setImageOpacity(10);
    b.setVisible(false);
    b.setVisible(true);
    click(&b, 25, 25);
    EXPECT_EQ(actions.sources.size(), 1u);
    // With neither image nor caption, attaching the button adds no node to the layer.
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    layer->visit();
}

TEST(JexButtonDeathTest, SetTextBeforeAttachmentStops)
{
    // The threadsafe style starts the test program anew for the death test, which avoids forking a
    // process that may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            JexButton b;
            b.setText("early");
        },
        "src/Jex/JexButton\\.cpp.*setText.*topLayer != NULL");
}

TEST_F(JexButtonTest, WidgetsMadeInOnePassAndAttachedInTheNextAreIntact)
{
    const std::string image = png("late.png", 20, 10, 0, 255, 0);
    auto b = std::make_unique<JexButtonImaged>(image.c_str());
    engine2d::CCSprite* sprite = b->getImage();
    ASSERT_NE(sprite, nullptr);
    // Ends the pass in which the sprite was made. Only the reference held by the button keeps it
    // alive from here on.
    endOfFrame();
    EXPECT_EQ(sprite->retainCount(), 1u) << "the button's own reference";

    JexBorderPanel root;
    // The root panel is set before components are added, so that they get their top layer, which
    // setText needs below.
    layer->setRootPanel(&root);
    b->setPreferredSize(40, 20);
    root.addComponent(b.get(), JexBorderPanel::kPlaceTop);
    auto text = std::make_unique<JexButton>();
    text->setPreferredSize(40, 20);
    root.addComponent(text.get(), JexBorderPanel::kPlaceBottom);
    text->setText("late");
    endOfFrame();
    text->layout();
    EXPECT_EQ(sprite->getParent(), layer);
    EXPECT_EQ(sprite->retainCount(), 2u);
    EXPECT_EQ(text->getCaption()->retainCount(), 2u);
    layer->visit();

    // Destroying the widgets drops only their own references.
    engine2d::CCLabelTTF* caption = text->getCaption();
    b.reset();
    text.reset();
    // The count falls from 2 to 1: the layer still holds both nodes after their widgets are gone.
    EXPECT_EQ(sprite->retainCount(), 1u);
    EXPECT_EQ(caption->retainCount(), 1u);
    // root is a local and the layer belongs to the fixture, so the layer must let go of it before
    // the test returns.
    layer->setRootPanel(nullptr);
}

} // namespace

namespace {

using engine2d::test::GLPixel;

bool samePixel(const GLPixel& a, const GLPixel& b)
{
    // An exact match with no tolerance, alpha included, which works because blending is off.
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A one-pixel line along x = c (or y = c) covers the pixel just before or
// just after the coordinate, as the driver's rule has it.
bool columnLineAt(engine2d::test::GLTestContext* gl, int c, int row, const GLPixel& want)
{
    return samePixel(gl->pixel(c - 1, row), want) || samePixel(gl->pixel(c, row), want);
}
bool rowLineAt(engine2d::test::GLTestContext* gl, int c, int column, const GLPixel& want)
{
    return samePixel(gl->pixel(column, c - 1), want) || samePixel(gl->pixel(column, c), want);
}

TEST_F(JexButtonTest, TheBoxIsDrawnInItsIdleAndPressedColoursWithTwoOutlines)
{
    // The 600-high layout drawn one point per pixel, blending off: every
    // colour lands as drawn.
    project(200, 600);
    JexButton b;
    // Drawing ignores the flag, and touchDown below is still taken while it is set.
    b.setDisabled(true); // changes nothing in the drawing
    attach(&b, 10, 20, 100, 40);
    const GLPixel none{0, 0, 0, 0};
    const GLPixel white{255, 255, 255, 255};
    const GLPixel halfBlack{0, 0, 0, 128};
    struct Case {
        const char* what;
        bool pressed;
        GLPixel fill;
    };
    // With y turned over, the box spans 600 - 20 = 580 down to 600 - 60 = 540.
    for (const Case& c : {Case{"idle", false, GLPixel{153, 153, 153, 51}}, Case{"pressed", true, GLPixel{0, 255, 255, 51}}}) {
        SCOPED_TRACE(c.what);
        gl->beginFrame();
        // The second pass must not depend on the first, so the press is cleared and set anew for
        // each case.
        b.clearPressed();
        if (c.pressed) {
            ASSERT_TRUE(b.touchDown(50, 40));
        }
        b.draw();
        glFinish();
        // Fill from (10, 580) to (110, 540), seen inside the outlines.
        for (auto [x, y] : {std::pair{60, 560}, {12, 560}, {106, 560}, {60, 542}, {60, 576}, {12, 542}, {106, 576}}) {
            EXPECT_TRUE(samePixel(gl->pixel(x, y), c.fill)) << x << "," << y << ": "
                                                            << testing::PrintToString(gl->pixel(x, y));
        }
        // White outline over the fill's corners, black one a unit inside.
        EXPECT_TRUE(columnLineAt(gl, 10, 560, white));
        EXPECT_TRUE(columnLineAt(gl, 110, 560, white));
        EXPECT_TRUE(rowLineAt(gl, 580, 60, white));
        EXPECT_TRUE(rowLineAt(gl, 540, 60, white));
        EXPECT_TRUE(columnLineAt(gl, 11, 560, halfBlack));
        EXPECT_TRUE(columnLineAt(gl, 109, 560, halfBlack));
        EXPECT_TRUE(rowLineAt(gl, 579, 60, halfBlack));
        EXPECT_TRUE(rowLineAt(gl, 541, 60, halfBlack));
        // Nothing beyond.
        for (auto [x, y] : {std::pair{8, 560}, {111, 560}, {60, 581}, {60, 538}}) {
            // The outer line at x = 10 may cover pixel 9, so 8 is the first column sure to be
            // empty on the left. On the right, 110 may be covered and 111 may not.
            EXPECT_TRUE(samePixel(gl->pixel(x, y), none)) << x << "," << y;
        }
    }
}

} // namespace
