// The component base: its defaults, what makes it shown, its strict bounds
// test, the basic touch protocol as a table of touch sequences with the
// notifications its touch listener gets, and the fit scale of images.
#include "JexTestSupport.h"
#include "JexToolPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine2d::CCRect;
using engine2d::CCSize;
using jextest::Log;
using jextest::ProbeWidget;

namespace {

TEST(JexComponent, StartsVisibleEnabledUnplacedAndUnpressed)
{
    ProbeWidget w(0, 0);
    // A hint of -1 in both directions stands for no hint, while the preferred size and the bounds
    // start at 0.
    EXPECT_EQ(w.getSizeHint().width, -1.f);
    EXPECT_EQ(w.getSizeHint().height, -1.f);
    EXPECT_EQ(w.getTouchListener(), nullptr);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isShown());
    EXPECT_EQ(w.getPreferredSize().width, 0.f);
    EXPECT_EQ(w.getPreferredSize().height, 0.f);
    EXPECT_EQ(w.getParent(), nullptr);
    EXPECT_EQ(w.getTopLayer(), nullptr);
    EXPECT_TRUE(w.getBounds().equals(CCRect(0, 0, 0, 0)));
    EXPECT_FALSE(w.isPressed());

    w.setSizeHint(12, 34);
    EXPECT_EQ(w.getSizeHint().width, 12.f);
    EXPECT_EQ(w.getSizeHint().height, 34.f);
    w.setBounds(1, 2, 3, 4);
    EXPECT_TRUE(w.getBounds().equals(CCRect(1, 2, 3, 4)));
    w.setBounds(CCRect(5, 6, 7, 8));
    EXPECT_TRUE(w.getBounds().equals(CCRect(5, 6, 7, 8)));
    // A derived widget may differ: JexButtonImaged lays out as soon as its bounds are set.
    EXPECT_EQ(w.layouts, 0) << "storing the bounds does not lay the base out";
}

// Being shown takes both flags, but only setVisible lays out, and it does so when hiding as well
// as when showing. The counts 1 and 2 pin one layout per call.
TEST(JexComponent, VisibilityReLaysOutButEnablingDoesNot)
{
    ProbeWidget w(10, 10);
    w.setEnabled(false);
    EXPECT_FALSE(w.isShown());
    EXPECT_EQ(w.layouts, 0);
    w.drawIfShown();
    EXPECT_EQ(w.draws, 0) << "a disabled widget is not drawn";
    w.setEnabled(true);
    w.setVisible(false);
    EXPECT_FALSE(w.isShown());
    EXPECT_EQ(w.layouts, 1);
    w.drawIfShown();
    EXPECT_EQ(w.draws, 0) << "a hidden widget is not drawn";
    w.setVisible(true);
    EXPECT_EQ(w.layouts, 2);
    w.drawIfShown();
    EXPECT_EQ(w.draws, 1);
}

// isVisible answers for the widget's own flag alone, while isShown follows the parents upwards.
// One hidden or disabled ancestor is enough to make it false.
TEST(JexComponent, AHiddenParentHidesItsChildren)
{
    JexToolPanel parent;
    JexToolPanel middle;
    ProbeWidget w(10, 10);
    middle.setParent(&parent);
    w.setParent(&middle);
    EXPECT_TRUE(w.isShown());
    parent.setVisible(false);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isShown()) << "two levels up";
    parent.setVisible(true);
    middle.setEnabled(false);
    EXPECT_FALSE(w.isShown());
}

// The bounds end at 10 + 30 = 40 and 20 + 40 = 60. A point on a border belongs to no widget, so
// two neighbours sharing an edge never both claim it.
TEST(JexComponent, ContainsPointIsStrictOnAllFourSides)
{
    ProbeWidget w(0, 0);
    w.setBounds(10, 20, 30, 40);
    struct Case {
        float x, y;
        bool inside;
    } const cases[] = {
        {25, 40, true},   {10.01f, 20.01f, true}, {39.99f, 59.99f, true}, {10, 40, false}, {40, 40, false},
        {25, 20, false},  {25, 60, false},        {10, 20, false},        {40, 60, false}, {9, 40, false},
        {25, 61, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.containsPoint(c.x, c.y), c.inside) << "(" << c.x << ", " << c.y << ")";
    }
}

// One call of the protocol and what it returns.
struct Step {
    char op; // d down, m move, u up, f finished
    float x, y;
    // The value the call must return, checked step by step.
    bool taken;
};

// A run of steps on one widget, with the listener's complete log in order and the pressed flag
// left at the end.
struct Sequence {
    const char* name;
    bool hideParent;
    std::vector<Step> steps;
    std::vector<std::string> notifications;
    bool pressedAfter;
};

// A down inside sets the pressed flag. While it is set, moves are taken even outside the bounds
// and reported as pressed again. An up clears the flag wherever it lands, but reports only inside:
// clicked if the flag was set, then released. So after a down inside and an up at (30, 30), a
// second up at (15, 15) gives released without clicked. Finished is reported and taken even under
// a hidden parent.
TEST(JexComponent, TouchSequencesGiveTheirNotifications)
{
    // The widget covers (10, 10) to (30, 30).
    const Sequence sequences[] = {
        {"down and up inside",
         false,
         {{'d', 15, 15, true}, {'m', 16, 17, true}, {'u', 17, 18, true}, {'f', 17, 18, true}},
         {"w:pressed(15,15)", "w:pressed(16,17)", "w:clicked(17,18)", "w:released(17,18)", "w:finished(17,18)"},
         false},
        {"down inside, moved out, up outside",
         false,
         {{'d', 15, 15, true}, {'m', 50, 50, true}, {'u', 50, 50, false}, {'f', 50, 50, true}},
         {"w:pressed(15,15)", "w:pressed(50,50)", "w:finished(50,50)"},
         false},
        {"down outside, up inside",
         false,
         {{'d', 5, 5, false}, {'m', 15, 15, false}, {'u', 15, 15, true}, {'f', 15, 15, true}},
         {"w:released(15,15)", "w:finished(15,15)"},
         false},
        {"down inside, no release yet", false, {{'d', 29.5f, 10.5f, true}}, {"w:pressed(29.5,10.5)"}, true},
        {"hidden parent",
         true,
         {{'d', 15, 15, false}, {'m', 16, 16, false}, {'u', 15, 15, false}, {'f', 15, 15, true}},
         {"w:finished(15,15)"},
         false},
        {"down on the left edge", false, {{'d', 10, 15, false}, {'u', 15, 15, true}}, {"w:released(15,15)"}, false},
        {"down on the right edge", false, {{'d', 30, 15, false}}, {}, false},
        {"down on the top edge", false, {{'d', 15, 10, false}}, {}, false},
        {"down on the bottom edge", false, {{'d', 15, 30, false}}, {}, false},
        {"up on an edge after a down inside",
         false,
         {{'d', 15, 15, true}, {'u', 30, 30, false}, {'u', 15, 15, true}},
         {"w:pressed(15,15)", "w:released(15,15)"},
         false},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        // The log and the parent are declared before the widget, so the widget is destroyed first
        // and its pointers to them hold for its whole life.
        Log log;
        JexToolPanel parent;
        ProbeWidget w(20, 20, &log);
        // Keeps the widget's own operations out of the log, which is compared as a whole with the
        // touch notifications.
        w.logOperations = false;
        w.setParent(&parent);
        w.setBounds(10, 10, 20, 20);
        parent.setVisible(!s.hideParent);
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            bool taken = false;
            switch (step.op) {
            case 'd': taken = w.touchDown(step.x, step.y); break;
            case 'm': taken = w.touchMoved(step.x, step.y); break;
            case 'u': taken = w.touchUp(step.x, step.y); break;
            default: taken = w.touchFinished(step.x, step.y); break;
            }
            // Not fatal, so a wrong answer still lets the remaining steps run and the log be
            // compared.
            EXPECT_EQ(taken, step.taken) << "step " << i << " (" << step.op << ")";
        }
        EXPECT_EQ(log, s.notifications);
        EXPECT_EQ(w.isPressed(), s.pressedAfter);
    }
}

// No log is passed, so the touch listener is null. The calls must return what they would with a
// listener, and the press must still be cleared by the up.
TEST(JexComponent, NotificationsWithoutAListenerGoNowhere)
{
    ProbeWidget w(20, 20);
    w.setBounds(0, 0, 20, 20);
    EXPECT_TRUE(w.touchDown(5, 5));
    EXPECT_TRUE(w.touchUp(5, 5));
    EXPECT_TRUE(w.touchFinished(5, 5));
    w.dragged(1, 1);
    EXPECT_FALSE(w.isPressed());
}

TEST(JexComponent, ClearPressedEndsAHeldTouchWithoutNotifications)
{
    Log log;
    ProbeWidget w(20, 20, &log);
    w.logOperations = false;
    w.setBounds(0, 0, 20, 20);
    ASSERT_TRUE(w.touchDown(5, 5));
    ASSERT_TRUE(w.isPressed());
    // The flag is dropped in the middle of a touch. The later up inside is still taken and
    // reported as released, but the click needs the flag and is left out.
    w.clearPressed();
    EXPECT_FALSE(w.isPressed());
    EXPECT_FALSE(w.touchMoved(6, 6)) << "a cleared widget no longer follows the touch";
    EXPECT_TRUE(w.touchUp(5, 5));
    EXPECT_EQ(log, (Log{"w:pressed(5,5)", "w:released(5,5)"})) << "no click after the flag was cleared";
}

// The ratios are box over image: 40 / 100 = 0.4 and 40 / 50 = 0.8 give 0.4, so the whole image
// fits. Small images grow, as 10 x 10 in 40 x 20 gives 2. A zero side is left out of the choice,
// which avoids a division by zero, and with both sides zero the scale is 1.
TEST(JexComponent, FitScaleIsTheSmallerRatio)
{
    EXPECT_FLOAT_EQ(JexComponent::fitScale(CCSize(100, 50), CCSize(40, 40)), 0.4f);
    EXPECT_FLOAT_EQ(JexComponent::fitScale(CCSize(50, 100), CCSize(40, 40)), 0.4f);
    EXPECT_FLOAT_EQ(JexComponent::fitScale(CCSize(10, 10), CCSize(40, 20)), 2.f);
    EXPECT_FLOAT_EQ(JexComponent::fitScale(CCSize(0, 10), CCSize(40, 20)), 2.f) << "a side of no size does not count";
    EXPECT_FLOAT_EQ(JexComponent::fitScale(CCSize(0, 0), CCSize(40, 20)), 1.f) << "an image of no size keeps its scale";
}

} // namespace
