// The slider: clamping and snapping, the drag geometry, the display value,
// the tick marks, and the ranges and steps that cannot be drawn as such (a
// range of no width, a step of 0 or less); drawing on the headless GL
// context.
#include "JexScaledSlider.h"
#include "JexTestSupport.h"
#include "JexValueListener.h"
#include "JexWidgetTestSupport.h"

#include "draw_nodes/CCDrawingPrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Drives sliders directly through their setters and touch methods, then reads back values,
// positions, notifications and pixels. Each test builds its own sliders, but inside a test the
// steps depend on each other: the value set or the drag begun earlier decides what a later press
// or move does. Many expected numbers come from one mapping: a slider 200 long has a track from 5
// to 195, so in a range of 0 to 10 the value v sits at 5 + 19 * v. The log below records what the
// listener hears, and the GL tests read pixels at 600 - y, because engine y grows upward.
class ValueLog : public JexValueListener {
public:
    // Keeps the source and the order of the calls, so a test can count notifications as well as
    // compare values.
    void valueChanged(JexComponent* source, double value) override { values.emplace_back(source, value); }
    std::vector<std::pair<JexComponent*, double>> values;
};

TEST(JexScaledSliderTest, SetValueClampsAndSnapsToMultiplesOfTheStep)
{
    struct Case {
        float minimum, maximum, step;
        bool snap;
        float in, out;
    };
    // Snapping rounds to multiples of the step counted from 0, not from the minimum: with step 3,
    // 13.4 / 3 = 4.47 rounds to 4 and gives 12, although the range starts at 10. Halves round up
    // here: 87.5 / 5 = 17.5 gives 18 and so 90. A step of 0 or less leaves the value unsnapped, so
    // 3.3 stays 3.3.
    const Case cases[] = {
        {30, 280, 5, true, 300, 280},   {30, 280, 5, true, 87.4f, 85},  {30, 280, 5, true, 87.5f, 90},
        {30, 280, 5, false, 87.4f, 87.4f}, {30, 280, 5, true, 10, 30},  {30, 280, 5, false, -1, 30},
        {0, 10, 0, true, 3.3f, 3.3f},   {0, 10, -2, true, 3.3f, 3.3f}, {0, 0, 1, true, 5, 0},
        // Snapped values are clamped into the range again.
        {10, 20, 3, true, 10, 10},      {10, 20, 3, true, 20, 20},       {10, 20, 3, true, 13.4f, 12},
        {10, 20, 3, true, 16.6f, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.minimum << ".." << c.maximum << " step " << c.step
                                        << " snap " << c.snap << " value " << c.in);
        JexScaledSlider s;
        s.setRange(c.minimum, c.maximum, c.step);
        s.setSnapToStep(c.snap);
        s.setValue(c.in);
        EXPECT_FLOAT_EQ(s.getValue(), c.out);
    }

    // Range 10 to 20 with step 3 never leaves the range.
    JexScaledSlider s;
    s.setRange(10, 20, 3);
    EXPECT_EQ(s.getValue(), 10.f) << "setRange stores the minimum as it is";
    s.setSnapToStep(true);
    // A step of 0.25 is exact in binary, so the loop hits both ends of the range precisely. Near
    // them the nearest multiple lies outside: 10 rounds to 9 and 20 to 21, and only the clamp
    // after snapping brings them back to 10 and 20.
    for (float v = 0.f; v <= 30.f; v += 0.25f) {
        s.setValue(v);
        EXPECT_GE(s.getValue(), 10.f) << v;
        EXPECT_LE(s.getValue(), 20.f) << v;
    }
}

TEST(JexScaledSliderTest, ADragStartsOnlyNearTheThumbAndReportsEveryMove)
{
    // (0, 0, 200, 20), range 0 to 10, value 5: track 5..195, thumb at 100.
    JexScaledSlider s;
    ValueLog values;
    s.setValueListener(&values);
    s.setBounds(0, 0, 200, 20);
    s.setRange(0, 10, 1);
    s.setValue(5);
    EXPECT_NEAR(s.valueToPosition(5), 100.f, 1e-4);
    EXPECT_NEAR(s.valueToPosition(0), 5.f, 1e-4);
    EXPECT_NEAR(s.valueToPosition(10), 195.f, 1e-4);

    // The press is 40 away from the thumb at 100, too far to start a drag; 85 below is 15 away and
    // does start one.
    EXPECT_FALSE(s.touchDown(60, 10));
    EXPECT_FALSE(s.isDragging());
    EXPECT_FALSE(s.touchMoved(43, 10)) << "no drag, no move";
    EXPECT_TRUE(values.values.empty());

    EXPECT_TRUE(s.touchDown(85, 10));
    EXPECT_TRUE(s.isDragging());
    EXPECT_TRUE(s.touchMoved(43, 10));
    ASSERT_EQ(values.values.size(), 1u);
    EXPECT_EQ(values.values[0].first, &s);
    // The value follows the finger's own position: (43 - 5) / 19 = 2. The 15 between the press and
    // the thumb's centre is not carried along; if it were, the result would be about 2.79.
    EXPECT_NEAR(values.values[0].second, 2.0, 1e-5);
    EXPECT_NEAR(s.getValue(), 2.f, 1e-5);
    EXPECT_TRUE(s.touchMoved(43, 10));
    EXPECT_EQ(values.values.size(), 2u) << "every move, changed or not";
    // Left of the track the mapping gives a negative value, which is clamped to the minimum before
    // the listener hears it.
    EXPECT_TRUE(s.touchMoved(-100, 10));
    EXPECT_EQ(values.values.back().second, 0.0) << "clamped";
    EXPECT_FALSE(s.touchUp(50, 10)) << "the release stays on offer";
    EXPECT_FALSE(s.isDragging());

    // The widened bounds: 20 left and right, 5 above and below, strict.
    struct Point {
        float x, y;
        bool inside;
    };
    // The pairs sit on either side of each edge: x must lie between -20 and 220 and y between -5
    // and 25, and a point exactly on a limit is outside.
    for (const Point& p : {Point{-15, 10, true}, Point{-20, 10, false}, Point{219, 10, true}, Point{220, 10, false},
                           Point{10, -4, true}, Point{10, -5, false}, Point{10, 24.5f, true}, Point{10, 25, false}}) {
        EXPECT_EQ(s.containsPoint(p.x, p.y), p.inside) << p.x << "," << p.y;
    }
    // A press 15 left of the bounds reaches a thumb at the minimum.
    s.setValue(0);
    // The thumb for value 0 is at x 5, so this press is 19.5 away from it and also inside the
    // widened bounds.
    EXPECT_TRUE(s.touchDown(-14.5f, 10));
    // Unlike touchUp above, touchFinished returns true, but both end the drag.
    EXPECT_TRUE(s.touchFinished(-14.5f, 10));
    EXPECT_FALSE(s.isDragging());

    // Hidden: nothing starts, nothing moves.
    EXPECT_TRUE(s.touchDown(5, 10));
    s.setVisible(false);
    EXPECT_FALSE(s.touchMoved(50, 10));
    EXPECT_FALSE(s.touchDown(5, 10));
    s.setVisible(true);
    // Called without a touch event, endDrag must leave the slider idle before the next press is
    // tried.
    s.endDrag();
    EXPECT_FALSE(s.isDragging());
    EXPECT_TRUE(s.touchDown(5, 10));
    s.clearPressed();
    EXPECT_FALSE(s.isDragging()) << "a cancelled touch ends the drag";
}

TEST(JexScaledSliderTest, TheDisplayValueIsShownAndReportedButDragsStartFromTheStoredValue)
{
    JexScaledSlider s;
    s.setBounds(0, 0, 200, 20);
    s.setRange(0, 10, 1);
    s.setValue(5);
    // The two values now put the thumb in different places: the shown 9 at 5 + 19 * 9 = 176, the
    // stored 5 at 100. The presses below tell which of them decides whether a drag starts.
    s.setDisplayValue(9);
    EXPECT_EQ(s.getValue(), 9.f);
    EXPECT_EQ(s.getStoredValue(), 5.f);
    EXPECT_FALSE(s.touchDown(176, 10)) << "near the shown thumb only";
    EXPECT_TRUE(s.touchDown(100, 10));
    s.touchMoved(43, 10);
    EXPECT_TRUE(s.hasDisplayValue()) << "a drag leaves the display value";
    EXPECT_EQ(s.getValue(), 9.f);
    // The drag wrote 2 to the stored value while getValue still returned 9; clearing the display
    // value then uncovers the 2.
    EXPECT_NEAR(s.getStoredValue(), 2.f, 1e-5);
    s.clearDisplayValue();
    EXPECT_NEAR(s.getValue(), 2.f, 1e-5);
}

TEST(JexScaledSliderTest, TickMarksSitAtEveryStepInsideTheRange)
{
    JexScaledSlider s;
    s.setBounds(0, 0, 200, 20);
    struct Case {
        float minimum, maximum, step;
        std::vector<float> ticks;
    };
    // Ticks at the two ends are left out, so step 10 in 0 to 10 has none and step 5 has just the
    // one at 100. Step 2.5 gives 2.5, 5 and 7.5, at 52.5, 100 and 147.5. A reversed range and a
    // NaN step must give an empty list too.
    const Case cases[] = {
        {0, 10, 5, {100}},          {0, 10, 10, {}},   {0, 10, 20, {}},        {0, 10, 2.5f, {52.5f, 100, 147.5f}},
        {0, 0, 1, {}},              {0, 10, 0, {}},    {0, 10, -1, {}},        {10, 0, 1, {}},
        {0, 10, std::numeric_limits<float>::quiet_NaN(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " step " << c.step);
        s.setRange(c.minimum, c.maximum, c.step);
        const std::vector<float> ticks = s.tickPositions();
        // ASSERT rather than EXPECT, because the loop below indexes both vectors with the same i.
        ASSERT_EQ(ticks.size(), c.ticks.size());
        for (size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-4);
        }
    }
    // A step too small to move the sum ends too.
    s.setRange(0, 1e9f, 1e-3f);
    EXPECT_LT(s.tickPositions().size(), 100000000u);
}

TEST(JexScaledSliderTest, ARangeOfNoWidthPutsTheThumbAtTheStartAndMapsToTheMinimum)
{
    JexScaledSlider s;
    ValueLog values;
    s.setValueListener(&values);
    s.setBounds(0, 0, 200, 20);
    s.setRange(0, 0, 1);
    s.setSnapToStep(true);
    EXPECT_NEAR(s.valueToPosition(0), 5.f, 1e-4);
    // The value 7 lies outside the range, yet it maps to the track's start like 0 does; dividing
    // by the range's width would mean dividing by zero.
    EXPECT_NEAR(s.valueToPosition(7), 5.f, 1e-4);
    EXPECT_EQ(s.positionToValue(150), 0.f);
    EXPECT_TRUE(s.touchDown(10, 10));
    // The move is still handled and reported, although the value cannot change from 0.
    EXPECT_TRUE(s.touchMoved(150, 10));
    ASSERT_EQ(values.values.size(), 1u);
    EXPECT_EQ(values.values[0].second, 0.0);

    // A slider of no length maps every point to the minimum too.
    s.setBounds(0, 0, 0, 20);
    s.setRange(3, 8, 1);
    EXPECT_EQ(s.positionToValue(50), 3.f);
}

class JexSliderGLTest : public jextest::WidgetGLTest {};

TEST_F(JexSliderGLTest, DrawsTrackTicksAndThumbAndEndsOnRangesThatCannotBeDrawn)
{
    // Layout height 600, blending off; bounds (0, 0, 200, 20): track 5..195
    // at y 8..12 (engine 592..588), thumb 4 wide and 8 high.
    project(200, 600);
    JexScaledSlider s;
    attach(&s, 0, 0, 200, 20);
    struct Case {
        const char* what;
        float minimum, maximum, step, value;
        unsigned drawCalls;
        int thumbX;
    };
    // Track 1 + 4 outline bars, the ticks, thumb 1 + 4, centre mark 1.
    const Case cases[] = {
        {"range 0..10 step 5 at 5", 0, 10, 5, 5, 12, 100},
        {"range 0..10 step 10 at 10", 0, 10, 10, 10, 11, 195},
        {"range (0, 0, 1)", 0, 0, 1, 0, 11, 5},
        {"step 0", 0, 10, 0, 2, 11, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.setRange(c.minimum, c.maximum, c.step);
        s.setValue(c.value);
        gl->beginFrame();
        // Reset directly before draw, so that the count holds the slider's own calls and nothing
        // from starting the frame.
        engine2d::ccDrawCallCount = 0;
        s.draw();
        glFinish();
        EXPECT_EQ(engine2d::ccDrawCallCount, c.drawCalls);
        // The thumb's fill (0.6, 0.6, 0.6, 0.3) just left of its centre
        // mark, over the track.
        const auto thumb = gl->pixel(c.thumbX - 1, 590);
        EXPECT_EQ(thumb.r, 153) << testing::PrintToString(thumb);
        EXPECT_EQ(thumb.a, 76);
        EXPECT_EQ(gl->pixel(c.thumbX, 590).a, 255) << "centre mark";
        // The track's fill away from the thumb and ticks.
        const int trackX = c.thumbX < 100 ? 150 : 50;
        const auto track = gl->pixel(trackX + 3, 590);
        EXPECT_EQ(track.b, 148) << testing::PrintToString(track);
    }
}

TEST_F(JexSliderGLTest, HighlightedAndDraggedThumbColoursAndAVerticalSlider)
{
    project(200, 600);
    JexScaledSlider s;
    attach(&s, 0, 0, 200, 20);
    s.setRange(0, 10, 5);
    s.setValue(5);
    // This drag stays active through both cases, so the second one shows that highlighting wins
    // over the drag colour: green falls from 230 to 153.
    ASSERT_TRUE(s.touchDown(100, 10));
    struct Case {
        bool highlighted;
        int thumbG, outline;
    };
    for (const Case& c : {Case{false, 230, 0}, Case{true, 153, 76}}) {
        s.setHighlighted(c.highlighted);
        gl->beginFrame();
        s.draw();
        glFinish();
        EXPECT_EQ(gl->pixel(99, 590).g, c.thumbG) << "highlighted " << c.highlighted;
        // The track outline's top bar, engine y 592 to 593.
        EXPECT_NEAR(gl->pixel(150, 592).r, c.outline, 1) << "highlighted " << c.highlighted;
        EXPECT_EQ(gl->pixel(150, 592).a, 255);
    }

    // Vertical: (0, 0, 20, 200), the value growing downward: track x 8..12
    // from y 5 to 195, thumb at y 100 for value 5.
    JexScaledSlider v;
    v.setHorizontal(false);
    attach(&v, 0, 0, 20, 200);
    v.setRange(0, 10, 5);
    v.setValue(5);
    EXPECT_NEAR(v.valueToPosition(5), 100.f, 1e-4);
    // On a vertical slider y takes the part of x: 85 is 15 above the thumb at 100, and moving to
    // 43 gives value 2. The step of 5 does not round it, as snapping was not switched on.
    EXPECT_TRUE(v.touchDown(10, 85));
    v.touchMoved(10, 43);
    EXPECT_NEAR(v.getValue(), 2.f, 1e-5);
    // Dragging changes the thumb's colour, so the drag ends before the resting colour is checked.
    v.endDrag();
    gl->beginFrame();
    v.draw();
    glFinish();
    // The thumb now sits at y 43, engine y 557. It is 8 wide here, x 6 to 14, so x 7 is on the
    // thumb but left of the track, which starts at 8.
    EXPECT_EQ(gl->pixel(7, 557).r, 153) << "thumb beside the track";
    EXPECT_EQ(gl->pixel(7, 556).a, 255) << "centre mark across it";
    EXPECT_EQ(gl->pixel(10, 600 - 150).b, 148) << "track";
    EXPECT_EQ(gl->pixel(15, 600 - 150).a, 0) << "nothing beside the track";
}

} // namespace
