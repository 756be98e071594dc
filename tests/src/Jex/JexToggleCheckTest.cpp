// Toggle buttons (states, wrapping, auto-cycle, locking, opacity of the
// state images, missing images, no images) and check boxes (the click row,
// locking, setChecked, the label's creation, place and opacity, the
// construction-order assertions).
#include "JexCheckButton.h"
#include "JexToggleButton.h"
#include "JexWidgetTestSupport.h"

#include "label_nodes/CCLabelTTF.h"

#include "JexBorderPanel.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

using jextest::ActionLog;

namespace {

// Exercises toggles and check boxes by attaching them to the fixture's layer, clicking them, and
// reading back state, listener calls and the opacity of their sprites or label. A toggle keeps one
// sprite per image name and shows its state through opacities alone, so many checks compare a
// whole list of them. Layout matters to the order of steps: some setters refresh the opacities at
// once, others only take effect at the next layout. A check box creates its label when it is
// attached, so the label tests depend on whether that has happened yet. The last test reads the
// drawn box back as pixels.
class JexToggleTest : public jextest::WidgetGLTest {
protected:
    std::vector<std::string> images(int n)
    {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            // The last argument differs per image: 0, 80 and 160 for three. It is cast to eight
            // bits, so from the fifth image on it would wrap (320 becomes 64).
            names.push_back(png("state" + std::to_string(i) + ".png", 40, 20, static_cast<std::uint8_t>(80 * i)));
        }
        return names;
    }
    static std::vector<int> opacities(const JexToggleButton& t)
    {
        std::vector<int> out;
        for (engine2d::CCSprite* image : t.getStateImages()) {
            // A missing image gives -1, which no real opacity can be, so it is not mistaken for a
            // sprite that is merely invisible.
            out.push_back(image ? image->getOpacity() : -1);
        }
        return out;
    }
};

TEST_F(JexToggleTest, StatesWrapModuloTheImages)
{
    JexToggleButton t(images(3));
    EXPECT_EQ(t.getState(), 0u);
    // The opacities are already right after construction, without a layer or a layout.
    EXPECT_EQ(opacities(t), (std::vector<int>{255, 0, 0})) << "before attachment";
    attach(&t, 0, 0, 80, 20);
    for (engine2d::CCSprite* image : t.getStateImages()) {
        EXPECT_EQ(image->getParent(), layer);
        EXPECT_EQ(image->getZOrder(), 1000);
        EXPECT_EQ(image->getScaleX(), 1.f);
        EXPECT_EQ(image->getPosition().x, 20.f);
        EXPECT_EQ(image->getPosition().y, 600.f);
    }
    // State 5 with three images wraps to 5 % 3 = 2, and the step after that wraps back to 0.
    t.setState(5);
    EXPECT_EQ(t.getState(), 2u);
    EXPECT_EQ(opacities(t), (std::vector<int>{0, 0, 255}));
    t.nextState();
    EXPECT_EQ(t.getState(), 0u);
    EXPECT_EQ(opacities(t), (std::vector<int>{255, 0, 0}));
    // The number is too large for a signed 32-bit int, so the remainder, 2, comes out right only
    // if the state stays unsigned throughout; as an int it would turn negative.
    t.setState(4000000001u);
    EXPECT_EQ(t.getState(), 4000000001u % 3);
}

TEST_F(JexToggleTest, AClickAdvancesWithAutoCycleThenTellsTheListener)
{
    struct Case {
        const char* what;
        bool autoCycle, locked;
        unsigned seenByListener, after;
        std::vector<int> opacity;
    };
    // Each case starts in state 1 of two, so an advance wraps to 0. A locked toggle keeps its
    // state but still tells the listener, and it draws both images at 90.
    const Case cases[] = {
        {"auto-cycle", true, false, 0, 0, {255, 0}},
        {"auto-cycle off", false, false, 1, 1, {0, 255}},
        {"locked", true, true, 1, 1, {90, 90}},
        {"locked, auto-cycle off", false, true, 1, 1, {90, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JexToggleButton t(images(2));
        ActionLog actions;
        std::vector<unsigned> seen;
        // Reads the state during the callback, not after it. In the auto-cycle case it sees 0,
        // which proves that the toggle advances before it notifies.
        actions.onAction = [&](JexComponent*) { seen.push_back(t.getState()); };
        t.setActionListener(&actions);
        attach(&t, 0, 0, 80, 20);
        t.setState(1);
        t.setAutoCycle(c.autoCycle);
        t.setDisabled(c.locked); // the toggle's lock
        EXPECT_EQ(t.isStateLocked(), c.locked);
        // On a toggle setDisabled sets only the state lock. The widget itself stays enabled, which
        // fits with the listener still being told about the click.
        EXPECT_FALSE(t.isDisabled());
        click(&t, 10, 10);
        ASSERT_EQ(actions.sources.size(), 1u);
        EXPECT_EQ(actions.sources[0], &t);
        EXPECT_EQ(seen, std::vector<unsigned>{c.seenByListener});
        EXPECT_EQ(t.getState(), c.after);
        // The click lays the toggle out while its pressed flag is still set,
        // and the release ends the press: the toggle looks released, the
        // state it shows in full (a Play after Pause is not drawn pale).
        EXPECT_FALSE(t.isPressed());
        EXPECT_EQ(opacities(t), c.opacity);
    }
}

TEST_F(JexToggleTest, OpacityRulesOfTheStateImages)
{
    JexToggleButton t(images(3));
    attach(&t, 0, 0, 80, 20);
    t.setState(1);
    EXPECT_EQ(opacities(t), (std::vector<int>{0, 255, 0}));
    ASSERT_TRUE(t.touchDown(10, 10));
    // The pale look of a press, 150 in place of 255, is checked after an explicit layout. Clearing
    // the press below needs none and restores 255 at once.
    t.layout();
    EXPECT_EQ(opacities(t), (std::vector<int>{0, 150, 0})) << "pressed";
    t.clearPressed();
    EXPECT_EQ(opacities(t), (std::vector<int>{0, 255, 0})) << "the press over";
    // Locking alone changes no opacity until the next layout. After it all images show at 90, not
    // just the current state's.
    t.setStateLocked(true);
    EXPECT_EQ(opacities(t), (std::vector<int>{0, 255, 0})) << "no re-layout";
    t.layout();
    EXPECT_EQ(opacities(t), (std::vector<int>{90, 90, 90})) << "locked";
    // Hiding wins over the lock: the images go to 0 although the toggle is still locked.
    t.setLabelHidden(true);
    t.layout();
    EXPECT_EQ(opacities(t), (std::vector<int>{0, 0, 0})) << "hidden images";
    t.setLabelHidden(false);
    t.setVisible(false);
    EXPECT_EQ(opacities(t), (std::vector<int>{0, 0, 0})) << "not shown";
    // Showing the toggle again brings back the locked 90s without a call to layout, since the lock
    // was never lifted.
    t.setVisible(true);
    EXPECT_EQ(opacities(t), (std::vector<int>{90, 90, 90}));
}

TEST_F(JexToggleTest, AMissingStateImageLeavesThatStateBlankAndNoImagesMeansStateZero)
{
    std::vector<std::string> names = images(2);
    // Inserted in the middle, so that the gap is state 1 and valid images lie on both sides of it.
    names.insert(names.begin() + 1, m_res + "no-such-state.png");
    // The missing file is reported on stderr while the toggle is constructed, so the capture has
    // to surround the constructor.
    testing::internal::CaptureStderr();
    JexToggleButton t(names);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no-such-state.png"), std::string::npos) << err;
    ASSERT_EQ(t.getStateImages().size(), 3u);
    // The missing image keeps its slot as a null pointer, so later states keep their numbers; only
    // the two real sprites become children of the layer.
    EXPECT_EQ(t.getStateImages()[1], nullptr);
    attach(&t, 0, 0, 80, 20);
    EXPECT_EQ(layer->getChildrenCount(), 2u);
    ActionLog actions;
    t.setActionListener(&actions);
    click(&t, 10, 10);
    EXPECT_EQ(t.getState(), 1u);
    // The blank state is a state like the others: a click enters it, with both real images at 0,
    // and the next click leaves it for state 2.
    EXPECT_EQ(opacities(t), (std::vector<int>{0, -1, 0}));
    click(&t, 10, 10);
    EXPECT_EQ(t.getState(), 2u);
    EXPECT_EQ(actions.sources.size(), 2u);

    JexToggleButton empty(std::vector<std::string>{});
    attach(&empty, 0, 30, 80, 20);
    empty.setActionListener(&actions);
    // With no images there is nothing to take a remainder by, so the state has to stay 0 instead
    // of dividing by zero.
    empty.setState(5);
    EXPECT_EQ(empty.getState(), 0u);
    empty.nextState();
    EXPECT_EQ(empty.getState(), 0u);
    click(&empty, 10, 40);
    EXPECT_EQ(empty.getState(), 0u);
    // The log is shared with the first toggle, whose two clicks are already in it; this click
    // makes three.
    EXPECT_EQ(actions.sources.size(), 3u) << "still tells the listener";
}

TEST_F(JexToggleTest, AToggleMadeInOnePassIsIntactWhenAttachedInTheNext)
{
    // Held by pointer so that the toggle can be destroyed in the middle of the test while the
    // layer lives on.
    auto t = std::make_unique<JexToggleButton>(images(2));
    std::vector<engine2d::CCSprite*> sprites = t->getStateImages();
    // Ends the pass in which the sprites were made. They must outlive it through the toggle's own
    // reference, as no layer holds them yet.
    endOfFrame();
    for (engine2d::CCSprite* s : sprites) {
        EXPECT_EQ(s->retainCount(), 1u) << "the toggle's own reference";
    }
    JexBorderPanel root;
    layer->setRootPanel(&root);
    t->setPreferredSize(40, 20);
    root.addComponent(t.get(), JexBorderPanel::kPlaceTop);
    t->setState(1);
    EXPECT_EQ(opacities(*t), (std::vector<int>{0, 255}));
    layer->visit();
    // Destroying the toggle gives up its reference, but the sprites remain valid through the
    // layer, which is why the raw pointers can still be read below.
    t.reset();
    for (engine2d::CCSprite* s : sprites) {
        EXPECT_EQ(s->retainCount(), 1u) << "the layer's";
    }
    // The panel is a local while the layer belongs to the fixture, so the layer must let go of it
    // before it goes out of scope.
    layer->setRootPanel(nullptr);
}

class JexCheckTest : public jextest::WidgetGLTest {};

TEST_F(JexCheckTest, OnlyClicksInsideTheBoxRowCountAcrossTheWholeWidth)
{
    // Size 20 in (0, 0, 200, 30): the box spans y 5 to 25.
    struct Case {
        float x, y;
        bool flips;
    };
    // The box is centred in the height of 30: (30 - 20) / 2 = 5, so it covers 5 to 25. The limits
    // are strict, with 5 and 25 missing and 6 and 24 hitting, while x may be far right of the box.
    const Case cases[] = {
        {10, 5, false}, {10, 25, false}, {10, 6, true}, {10, 24, true}, {150, 15, true}, {199, 15, true},
        {10, 2, false}, {10, 28, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        JexCheckButton check("Loop");
        ActionLog actions;
        check.setActionListener(&actions);
        attach(&check, 0, 0, 200, 30);
        click(&check, c.x, c.y);
        EXPECT_EQ(check.isChecked(), c.flips);
        EXPECT_EQ(actions.sources.size(), c.flips ? 1u : 0u);
        // A second click at the same point undoes a hit and misses again after a miss, so the box
        // ends unchecked in every case.
        click(&check, c.x, c.y);
        EXPECT_FALSE(check.isChecked());
    }
}

TEST_F(JexCheckTest, LockedIgnoresClicksAndSetCheckedTellsNobody)
{
    JexCheckButton check("Metronome");
    ActionLog actions;
    check.setActionListener(&actions);
    attach(&check, 0, 0, 200, 30);
    // Setting the state from code is silent; only the click further down reaches the listener.
    check.setChecked(true);
    EXPECT_TRUE(check.isChecked());
    EXPECT_TRUE(actions.sources.empty());
    check.setLocked(true);
    // While locked the click neither flips the box nor notifies, unlike a locked toggle, which
    // still tells its listener.
    click(&check, 10, 15);
    EXPECT_TRUE(check.isChecked());
    EXPECT_TRUE(actions.sources.empty());
    check.setLocked(false);
    click(&check, 10, 15);
    EXPECT_FALSE(check.isChecked());
    ASSERT_EQ(actions.sources.size(), 1u);
    EXPECT_EQ(actions.sources[0], &check);
}

TEST_F(JexCheckTest, TheLabelIsMadeAtAttachmentAndPlacedRightOfTheBox)
{
    JexCheckButton check("Count-in");
    EXPECT_EQ(check.getTextLabel(), nullptr);
    // The steps of attaching are done by hand to check the label before layout runs. The bounds
    // come first because the label takes its dimensions, 200 by 30, from them at attachment.
    check.setBounds(0, 0, 200, 30);
    check.setTopLayer(layer);
    check.attachToLayer(layer);
    engine2d::CCLabelTTF* label = check.getTextLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getString(), "Count-in");
    EXPECT_EQ(label->getFontSize(), 20.f);
    EXPECT_EQ(label->getDimensions().width, 200.f) << "the bounds at attachment";
    EXPECT_EQ(label->getDimensions().height, 30.f);
    EXPECT_EQ(label->getHorizontalAlignment(), engine2d::kCCTextAlignmentLeft);
    EXPECT_EQ(label->getAnchorPoint().x, 0.f);
    EXPECT_EQ(label->getAnchorPoint().y, 0.5f);
    EXPECT_EQ(label->getParent(), layer);
    EXPECT_EQ(label->getZOrder(), 1000);
    check.layout();
    // The label starts 5 right of the box, 20 + 5 = 25. Its anchor is halfway up its left edge, so
    // y is the row's middle: 600 - 15 = 585.
    EXPECT_EQ(label->getPosition().x, 25.f);
    EXPECT_EQ(label->getPosition().y, 585.f);

    struct Case {
        bool locked, visible;
        int opacity;
    };
    // Visibility goes before the lock: a hidden check box has label opacity 0 whether or not it is
    // locked.
    for (const Case& c : {Case{false, true, 255}, Case{true, true, 100}, Case{true, false, 0}, Case{false, false, 0}}) {
        check.setLocked(c.locked);
        check.setVisible(c.visible);
        EXPECT_EQ(label->getOpacity(), c.opacity) << "locked " << c.locked << " visible " << c.visible;
    }

    check.setText("Count-in (2 bars)");
    EXPECT_EQ(check.getText(), "Count-in (2 bars)");
    EXPECT_STREQ(label->getString(), "Count-in (2 bars)");
    check.setFontSize(14);
    EXPECT_EQ(label->getFontSize(), 14.f);
    EXPECT_EQ(check.getSize(), 20) << "the box keeps its size";
}

TEST(JexCheckDeathTest, SetTextAndSetFontSizeBeforeAttachmentStop)
{
    // In this style each death test runs in a freshly started copy of the test program instead of
    // a bare fork, which is more dependable when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without attachment there is no label to change, so the call must stop at its assertion. The
    // pattern expects the source file, the function and the failed condition, in that order.
    EXPECT_DEATH(
        {
            JexCheckButton check("early");
            check.setText("x");
        },
        "src/Jex/JexCheckButton\\.cpp.*setText.*textLabel != NULL");
    EXPECT_DEATH(
        {
            JexCheckButton check("early");
            check.setFontSize(12);
        },
        "src/Jex/JexCheckButton\\.cpp.*setFontSize.*textLabel != NULL");
}

TEST_F(JexCheckTest, TheBoxAndItsCheckMarkAreDrawnAtHalfAlphaWhenLocked)
{
    // Blending off: colours land as drawn. Size 20 in (0, 0, 200, 30) with a
    // layout height of 600: the box from (0, 595) to (20, 575), the mark
    // from (4, 591) to (16, 579).
    project(200, 600);
    JexCheckButton check("Loop");
    attach(&check, 0, 0, 200, 30);
    struct Case {
        bool checked, locked;
        int markAlpha, boxAlpha;
    };
    // Locking halves the alpha, 255 to 128, for box and mark alike. An alpha of 0 in the first row
    // means that no mark is drawn.
    for (const Case& c : {Case{false, false, 0, 255}, Case{true, false, 255, 255}, Case{true, true, 128, 128}}) {
        SCOPED_TRACE(testing::Message() << "checked " << c.checked << " locked " << c.locked);
        gl->beginFrame();
        check.setChecked(c.checked);
        check.setLocked(c.locked);
        check.draw();
        glFinish();
        const engine2d::test::GLPixel mark = gl->pixel(10, 585);
        EXPECT_EQ(mark.a, c.markAlpha);
        // Red stays at 255 even when locked, because only the alpha is halved and blending is off.
        EXPECT_EQ(mark.r, c.markAlpha ? 255 : 0);
        EXPECT_EQ(gl->pixel(2, 585).a, 0) << "between box and mark";
        // The label begins at x 25, but it is a child of the layer and the widget's own draw does
        // not paint it, so this pixel stays empty.
        EXPECT_EQ(gl->pixel(25, 585).a, 0) << "right of the box";
        // The box's left side lands on one of the two pixels beside x 0.
        EXPECT_EQ(std::max(gl->pixel(0, 585).a, gl->pixel(19, 585).a), c.boxAlpha);
    }
}

} // namespace
