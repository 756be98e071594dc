/*
 * Table-driven checks of two pure functions, sceneStateFor and gameSceneSizeFor, followed by a
 * check that calls made through the SCRLControlListener interface reach the overriding methods. No
 * scene, window or audio engine is built, so each test stands alone and shares no state with the
 * others.
 */
#include "SCRLControlListener.h"
#include "SCRLSceneState.h"

#include <gtest/gtest.h>

#include <vector>

using engine2d::CCSize;

namespace {

struct StateCase {
    // Filled by position from five bare booleans, so reordering the fields of SCRLSceneFlags would
    // still compile but change what each row means.
    SCRLSceneFlags flags;
    int expected;
};

// The rows overlap on purpose to pin the precedence: viewReady false gives 1 whatever else is set,
// then loading gives 0, finished 5, playing 2, optionsShown 4, and 3 is left when none applies.
// For example, {true, false, true, true, true} expects 5, as finished outranks playing and
// optionsShown.
TEST(SCRLSceneStateTest, FirstMatchingRuleDecides)
{
    // viewReady, loading, finished, playing, optionsShown
    const std::vector<StateCase> cases = {
        {{false, false, false, false, false}, 1},
        {{false, true, false, false, false}, 1},
        {{false, false, true, false, false}, 1},
        {{false, false, false, true, false}, 1},
        {{false, true, true, true, true}, 1},
        {{true, true, false, false, false}, 0},
        {{true, true, true, true, true}, 0},
        {{true, false, true, false, false}, 5},
        {{true, false, true, true, false}, 5},
        {{true, false, true, true, true}, 5},
        {{true, false, false, true, false}, 2},
        {{true, false, false, true, true}, 2},
        {{true, false, false, false, true}, 4},
        {{true, false, false, false, false}, 3},
    };
    for (const StateCase& c : cases) {
        const SCRLSceneFlags& f = c.flags;
        EXPECT_EQ(sceneStateFor(f), c.expected)
            << "viewReady " << f.viewReady << " loading " << f.loading << " finished " << f.finished
            << " playing " << f.playing << " optionsShown " << f.optionsShown;
    }
}

// Width alone decides, and 100 itself is kept: 99.5 x 600 is replaced whole by 1024 x 768, while
// 100 x 0 stays despite its zero height.
TEST(SCRLSceneStateTest, GameSceneBelowHundredPointsWideBecomesTheDefaultWindow)
{
    struct SizeCase {
        CCSize given;
        CCSize expected;
    };
    const std::vector<SizeCase> cases = {
        {CCSize(0, 0), CCSize(1024, 768)},
        {CCSize(99.5f, 600), CCSize(1024, 768)},
        {CCSize(100, 0), CCSize(100, 0)},
        {CCSize(100, 80), CCSize(100, 80)},
        {CCSize(1280, 960), CCSize(1280, 960)},
    };
    for (const SizeCase& c : cases) {
        const CCSize got = gameSceneSizeFor(c.given);
        EXPECT_FLOAT_EQ(got.width, c.expected.width) << c.given.width << " x " << c.given.height;
        EXPECT_FLOAT_EQ(got.height, c.expected.height) << c.given.width << " x " << c.given.height;
    }
}

// The transport interface forwards to whatever implements it, slot by slot.
class RecordingControls : public SCRLControlListener {
public:
    void controlReserved0() override { calls.push_back(0); }
    void controlReserved1() override { calls.push_back(1); }
    void play() override { calls.push_back(2); }
    void stop() override { calls.push_back(3); }
    void pause() override { calls.push_back(4); }
    void seek(double beat) override
    {
        calls.push_back(5);
        lastBeat = beat;
    }
    void controlReserved6(int) override { calls.push_back(6); }
    void controlReserved7(int, int) override { calls.push_back(7); }
    std::vector<int> calls;
    // Starts at a value the test never sends, so a seek that failed to store its beat would show.
    double lastBeat = -1.0;
};

TEST(SCRLSceneStateTest, ControlListenerSlotsReachTheirOperations)
{
    RecordingControls controls;
    // Calling through the base reference makes each call go by virtual dispatch.
    SCRLControlListener& listener = controls;
    listener.controlReserved0();
    listener.controlReserved1();
    listener.play();
    listener.stop();
    listener.pause();
    listener.seek(12.5);
    listener.controlReserved6(3);
    listener.controlReserved7(1, 2);
    // Compares order as well as content, so two swapped slots or a doubled call fail; the
    // arguments of slots 6 and 7 are not recorded.
    EXPECT_EQ(controls.calls, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_DOUBLE_EQ(controls.lastBeat, 12.5);
}

} // namespace
