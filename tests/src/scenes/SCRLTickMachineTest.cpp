#include "SCRLTickMachine.h"

#include "SCRLTickFakes.h"

#include <limits>

#include <gtest/gtest.h>

#include <vector>

using namespace scrl;
using scenestest::ControlsCall;
using scenestest::EvaluationCall;
using scenestest::FakeTickHost;

namespace {

class SCRLTickMachineTest : public ::testing::Test {
protected:
    SCRLTickMachineTest() : machine(handOver, fields.bind())
    {
        handOver.newLesson(3);
        state.tickScheduled = true;
        state.viewReady = true;
    }

    // An end of the take in progress (one is started when none is) as the
    // audio thread reports it: two of three hit.
    void endTake()
    {
        if (handOver.currentTake() == 0)
            handOver.startTake();
        const NoteResult results[] = {{1, true, 0.25}, {2, false, 0.0}, {3, true, -0.05}};
        handOver.endOfTake(results, 3, handOver.currentTake());
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            machine.tick(host);
    }

    TakeHandOver handOver;
    TakeFields fields;
    TakeFields& state = fields;
    TickMachine machine;
    FakeTickHost host;
};

TEST_F(SCRLTickMachineTest, OpeningTheOptionsTakesFourteenTicksOfMinusTwenty)
{
    state.optionsShown = true;
    ticks(14);
    ASSERT_EQ(host.scrolls.size(), 14u);
    for (size_t i = 0; i < host.scrolls.size(); ++i) {
        EXPECT_EQ(host.scrolls[i].x, -20.0f * static_cast<float>(i + 1)) << "tick " << i;
        EXPECT_EQ(host.scrolls[i].y, 0.0f);
    }
    EXPECT_TRUE(host.controls.empty()) << "the controls wait for the panel";
    ticks(1);
    EXPECT_EQ(host.scrolls.size(), 14u) << "no further slide at -280";
    EXPECT_EQ(host.controls, (std::vector<ControlsCall>{{true, false, true}}));
    EXPECT_EQ(machine.currentState(), kSCRLStateOptionsOpen);
}

// Frames that come unevenly (a loaded machine) step the slide by their own
// times; the panel still comes to rest at -280, as 20-unit steps bring it,
// and the controls show once it is there. A step ending between -270 and
// -280 is the case that once stopped the panel short.
TEST_F(SCRLTickMachineTest, TheOptionsPanelComesToRestAtTheSamePlaceWhateverTheFrameTimes)
{
    const struct {
        const char* name;
        std::vector<float> frames;  // seconds since the last tick
    } cases[] = {
        {"even", std::vector<float>(15, kTickSeconds)},
        {"a short frame lands at -262, the next at -270", {0.13f, 0.001f, 0.004f, 0.01f, 0.01f}},
        {"the next lands at -275", {0.13f, 0.001f, 0.0065f, 0.01f, 0.01f}},
        {"one stall", {0.25f, 0.01f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTickHost slid;
        TickMachine sliding(handOver, fields.bind());
        state.optionsShown = true;
        for (float seconds : c.frames)
            sliding.tick(slid, seconds);
        EXPECT_FLOAT_EQ(slid.view.x, -280.0f);
        EXPECT_EQ(slid.controls, (std::vector<ControlsCall>{{true, false, true}})) << "only the last frame finds it at rest";
    }
}

// The tick that takes the end of a take moves the view past the pages (100
// beyond the page column) in one step and shows the result screen at once:
// no frame shows the blank rest of the last page in between.
TEST_F(SCRLTickMachineTest, AnEndOfTakeGoesPastThePagesAndShowsTheAccuracyOnce)
{
    state.playing = true;
    host.scoreBottom = 95.0f;  // past the pages at 195
    ticks(1);
    EXPECT_EQ(machine.currentState(), kSCRLStatePlaying);
    host.scrolls.clear();
    endTake();
    ticks(1);
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(state.hitCount, 2);
    EXPECT_DOUBLE_EQ(state.meanScore, 0.1);
    ASSERT_EQ(state.results.size(), 3u);
    EXPECT_EQ(machine.lastTickState(), kSCRLStateFinished);
    EXPECT_EQ(host.accuracies, 1) << "in the tick that took the end";
    std::vector<float> ys;
    for (const ViewPoint& p : host.scrolls)
        ys.push_back(p.y);
    EXPECT_EQ(ys, (std::vector<float>{195}));
    ticks(20);
    EXPECT_EQ(host.accuracies, 1);
    EXPECT_EQ(host.lastHits, 2);
    EXPECT_EQ(host.lastCount, 3);
    EXPECT_TRUE(state.resultsShown);
    EXPECT_EQ(machine.currentState(), kSCRLStateIdle);
    ASSERT_FALSE(host.controls.empty());
    EXPECT_EQ(host.controls.back(), (ControlsCall{false, false, false}));
}

TEST_F(SCRLTickMachineTest, AFlickGlidesAndStops)
{
    host.view = {0.0f, 100.0f};
    state.scrollVelocity = 5.0f;
    ticks(8);
    std::vector<float> ys;
    for (const ViewPoint& p : host.scrolls)
        ys.push_back(p.y);
    EXPECT_EQ(ys, (std::vector<float>{105, 109, 112, 114}));
    EXPECT_EQ(state.scrollVelocity, 1.0f);

    // Upward, and not while a touch is down.
    host.scrolls.clear();
    state.scrollVelocity = -3.0f;
    state.touchPressed = true;
    ticks(3);
    EXPECT_TRUE(host.scrolls.empty());
    state.touchPressed = false;
    ticks(3);
    ASSERT_EQ(host.scrolls.size(), 2u);
    EXPECT_EQ(host.scrolls[0].y, 111.0f);
    EXPECT_EQ(host.scrolls[1].y, 109.0f);
}

// The engine runs the 0.01 s tick at most once a frame, with the time since
// the last: at 10, 30, 60 or 100 frames a second every motion of the view is
// where it is at 100 ticks a second at the same time. Sampled every 0.1 s (a
// frame boundary at each rate), over a second.
TEST(SCRLTickMachineRates, EveryMotionKeepsItsSpeedAtAnyFrameRate)
{
    enum Motion { OpenOptions, CloseOptions, Flick };
    struct Run {
        std::vector<float> samples;  // the moving coordinate every 0.1 s
    };
    auto run = [](Motion motion, int framesPerSecond) {
        TakeHandOver handOver;
        handOver.newLesson(3);
        TakeFields fields;
        fields.tickScheduled = true;
        fields.viewReady = true;
        TickMachine machine(handOver, fields.bind());
        FakeTickHost host;
        host.scoreBottom = 2000.0f;
        switch (motion) {
        case OpenOptions:
            fields.optionsShown = true;
            break;
        case CloseOptions:
            host.view = {-280.0f, 0.0f};
            break;
        case Flick:
            host.view = {0.0f, 100.0f};
            fields.scrollVelocity = 12.0f;
            break;
        }
        Run out;
        const int framesPerSample = framesPerSecond / 10;
        for (int sample = 0; sample < 10; ++sample) {
            for (int frame = 0; frame < framesPerSample; ++frame)
                machine.tick(host, 1.0f / static_cast<float>(framesPerSecond));
            out.samples.push_back(motion == OpenOptions || motion == CloseOptions ? host.view.x : host.view.y);
        }
        EXPECT_NEAR(host.followedTicks, 100.0f, 0.01f) << "the navigator stepped for a second's ticks";
        EXPECT_NEAR(host.shownTicks, 100.0f, 0.01f) << "the display stepped for a second's ticks";
        return out;
    };
    struct Case {
        const char* name;
        Motion motion;
        std::vector<float> at100;  // the positions every 0.1 s at 100 ticks a second
    };
    const Case cases[] = {
        {"options sliding in", OpenOptions, {-200, -280, -280, -280, -280, -280, -280, -280, -280, -280}},
        {"options sliding out", CloseOptions, {-80, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // 12 + 11 + ... + 3 = 75 in ten ticks, then 2, and it stops at 1.
        {"flick", Flick, {175, 177, 177, 177, 177, 177, 177, 177, 177, 177}},
    };
    for (const Case& c : cases) {
        for (int rate : {100, 60, 30, 10}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << rate << " frames a second");
            const Run r = run(c.motion, rate);
            ASSERT_EQ(r.samples.size(), c.at100.size());
            for (size_t i = 0; i < r.samples.size(); ++i)
                EXPECT_NEAR(r.samples[i], c.at100[i], 0.01f) << "at " << (i + 1) * 0.1 << " s";
        }
    }
}

// A stall of seconds counts as a quarter of a second: nothing jumps past
// where it stops.
TEST_F(SCRLTickMachineTest, AStallMovesNoFartherThanAQuarterSecond)
{
    EXPECT_FLOAT_EQ(ticksFor(3.0f), kMaxTicksPerFrame);
    EXPECT_FLOAT_EQ(ticksFor(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(ticksFor(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(ticksFor(0.025f), 2.5f);

    state.optionsShown = true;
    machine.tick(host, 3.0f);
    EXPECT_FLOAT_EQ(host.view.x, -280.0f) << "the options panel stops where it opens";
    state.optionsShown = false;
    machine.tick(host, 3.0f);
    EXPECT_FLOAT_EQ(host.view.x, 0.0f) << "and closes back to 0, not past it";

    host.view = {0.0f, 100.0f};
    state.scrollVelocity = 30.0f;
    machine.tick(host, 3.0f);  // 25 ticks of 30, 29, ... 6
    EXPECT_FLOAT_EQ(host.view.y, 100.0f + 25.0f * 30.0f - 25.0f * 24.0f / 2.0f);
    EXPECT_FLOAT_EQ(state.scrollVelocity, 5.0f);
    machine.tick(host, 3.0f);  // 5, 4, 3, 2 and it stops
    EXPECT_FLOAT_EQ(host.view.y, 100.0f + 450.0f + 14.0f);
    EXPECT_FLOAT_EQ(state.scrollVelocity, 1.0f);

    state.finished = true;
    host.scoreBottom = 95.0f;
    host.view = {0.0f, 0.0f};
    machine.tick(host, 3.0f);
    EXPECT_FLOAT_EQ(host.view.y, 195.0f) << "the end of a take goes just past the pages";
}

// Stopped, the view follows the navigator's target while following is on
// (in the idle and the options states), and stays where it is otherwise; an
// end of take stops the following, a reset moves the target home.
TEST_F(SCRLTickMachineTest, StoppedTheViewFollowsTheTargetWhileFollowing)
{
    host.scoreBottom = 3000.0f;
    host.view = {0.0f, 300.0f};
    host.target = {0.0f, 900.0f};
    ticks(3);
    EXPECT_FLOAT_EQ(host.view.y, 300.0f) << "not following";

    state.followCursor = true;
    ticks(1);
    EXPECT_FLOAT_EQ(host.view.y, 900.0f);
    host.target.y = 850.0f;
    state.optionsShown = true;
    ticks(1);
    EXPECT_FLOAT_EQ(host.view.y, 850.0f) << "with the options open too";
    EXPECT_FLOAT_EQ(host.view.x, -20.0f) << "while the panel slides in";
    host.target.y = 5000.0f;
    ticks(1);
    EXPECT_FLOAT_EQ(host.view.y, 3100.0f) << "within the page column";

    state.optionsShown = false;
    state.playing = true;
    endTake();
    ticks(1);
    EXPECT_FALSE(state.followCursor) << "the end of a take rolls the pages instead";

    state.viewReady = false;
    host.target.y = 700.0f;
    ticks(1);
    EXPECT_FLOAT_EQ(host.target.y, 0.0f) << "the target goes home with the view";
}

TEST_F(SCRLTickMachineTest, NothingHappensWhileAnotherSceneRuns)
{
    state.playing = true;
    state.autoSubmit = 1;
    handOver.setSubmitOnEnd(true);
    endTake();
    host.shown = false;
    ticks(50);
    EXPECT_EQ(host.follows, 0);
    EXPECT_TRUE(host.scrolls.empty());
    EXPECT_EQ(host.submissions, 0);
    EXPECT_TRUE(state.playing) << "the end of take waits for the game's own scene";
    host.shown = true;
    ticks(5);
    EXPECT_EQ(host.submissions, 1);
    EXPECT_FALSE(state.tickScheduled);
    ticks(5);
    EXPECT_EQ(host.submissions, 1);
}

TEST_F(SCRLTickMachineTest, AutomaticSubmissionTable)
{
    struct Case {
        int mode;
        int autoSubmit;
        bool submits;
    };
    const std::vector<Case> cases = {
        {0, -1, false}, {0, 0, false}, {0, 1, true},  {0, 2, true},  {1, -1, false}, {1, 0, false},
        {1, 1, false},  {1, 2, false}, {2, -1, false}, {2, 0, false}, {2, 1, true},   {2, 3, true},
    };
    for (const Case& c : cases) {
        TakeHandOver handOver;
        TakeFields state;
        TickMachine machine(handOver, state.bind());
        FakeTickHost host;
        host.scoreBottom = 0.0f;
        handOver.newLesson(3);
        handOver.setSubmitOnEnd(c.mode == 0 || c.mode == 2);
        state.tickScheduled = true;
        state.viewReady = true;
        state.playing = true;
        state.autoSubmit = c.autoSubmit;
        machine.tick(host);
        const NoteResult results[] = {{1, true, 0.0}};
        handOver.endOfTake(results, 1, handOver.startTake());
        for (int i = 0; i < 30 && state.tickScheduled; ++i)
            machine.tick(host);
        const std::string name = "mode " + std::to_string(c.mode) + " autoSubmit " + std::to_string(c.autoSubmit);
        EXPECT_EQ(host.submissions, c.submits ? 1 : 0) << name;
        if (c.submits) {
            EXPECT_EQ(host.accuracies, 0) << name;
            continue;
        }
        // Not submitted: the take ends with its controls usable.
        EXPECT_EQ(host.accuracies, 1) << name;
        EXPECT_GE(host.rootEnables, 1) << name;
        ASSERT_FALSE(host.controls.empty()) << name;
        EXPECT_EQ(host.controls.back(), (ControlsCall{false, false, false})) << name;
        EXPECT_EQ(state.submitRequested, c.mode != 1) << name;
    }
}

TEST_F(SCRLTickMachineTest, EvaluationReportsReachTheDisplayAfterTheCursor)
{
    state.playing = true;
    handOver.noteStarted(7, 60);
    handOver.pitchResult(7, true);
    handOver.pitchResult(7, false);
    handOver.onsetResult(7, 0);
    handOver.noteStarted(8, 62);
    handOver.onsetResult(8, 2);
    ticks(1);
    EXPECT_EQ(host.evaluation, (std::vector<EvaluationCall>{
                                   {'s', 7, 0}, {'p', 7, 1}, {'p', 7, 0}, {'o', 7, -1}, {'s', 8, 0}, {'o', 8, 2}}));

    // Reports of a lesson left behind are dropped.
    host.evaluation.clear();
    handOver.noteStarted(9, 60);
    handOver.newLesson(5);
    handOver.noteStarted(10, 60);
    ticks(1);
    EXPECT_EQ(host.evaluation, (std::vector<EvaluationCall>{{'s', 10, 0}}));
}

// The sequencer's loop comes round by itself: reported, the player already
// back at the loop's start, the cursor follows it once a report (two passes
// reported between ticks: once) and the player is never sought again.
TEST_F(SCRLTickMachineTest, ALoopPassReturnsToTheLoopStartOrEndsAStrayLoop)
{
    state.playing = true;
    state.loopEnabled = true;
    state.loopStartBeat = 4.0;
    state.loopEndBeat = 8.0;
    host.beat = 7.9;
    ticks(3);
    EXPECT_TRUE(host.loopPasses.empty());
    // The block that reached the loop's end went on at its start.
    host.beat = 4.02;
    handOver.loopWrapped();
    handOver.loopWrapped();
    ticks(1);
    EXPECT_EQ(host.loopPasses, (std::vector<double>{4.0}));
    EXPECT_EQ(host.loopSeeks, 0) << "the player is not sought a second time";
    ticks(3);
    EXPECT_EQ(host.loopSeeks, 0);
    EXPECT_EQ(host.loopPasses.size(), 1u);

    // A pass reported while the scene's loop is off (Loop unticked in the
    // block that went round, or a loop the scene no longer has): the
    // sequencer's loop is cleared so the take runs on to its end, and the
    // cursor goes back with the music.
    state.loopEnabled = false;
    host.beat = 4.02;
    handOver.loopWrapped();
    ticks(1);
    EXPECT_EQ(host.loopClears, 1);
    EXPECT_EQ(host.loopPasses, (std::vector<double>{4.0, 4.0}));
    EXPECT_EQ(host.loopSeeks, 0);
    ticks(2);
    EXPECT_EQ(host.loopClears, 1) << "once per reported pass";
    EXPECT_EQ(host.loopPasses.size(), 2u);
}

// Between the player passing the loop end and the jump back, the cursor and
// the position slider wait just inside the loop; without a running loop they
// follow the beat wherever it is.
TEST_F(SCRLTickMachineTest, TheCursorNeverPassesTheLoopEnd)
{
    state.loopStartBeat = 4;
    state.loopEndBeat = 8;
    struct Case {
        bool loopEnabled;
        bool playing;
        double beat;
        double shown;
    };
    const Case cases[] = {
        {true, true, 6.0, 6.0},
        {true, true, 7.99, 7.99},
        {true, true, 8.0, 8.0 - kLoopEndMargin},
        {true, true, 8.05, 8.0 - kLoopEndMargin},
        {true, true, 9.5, 8.0 - kLoopEndMargin},
        {false, true, 8.05, 8.05},  // no loop: on into the next bar
        {true, false, 9.5, 9.5},    // stopped: wherever it was put
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beat);
        state.loopEnabled = c.loopEnabled;
        state.playing = c.playing;
        host.beat = c.beat;
        host.onLoopStart = [] {};
        ticks(1);
        ASSERT_FALSE(host.followedBeats.empty());
        EXPECT_DOUBLE_EQ(host.followedBeats.back(), c.shown) << "the cursor";
        EXPECT_DOUBLE_EQ(host.shownBeats.back(), c.shown) << "the position slider";
        EXPECT_LT(host.followedBeats.back(), c.loopEnabled && c.playing ? 8.0 : 100.0);
    }
    // A loop that ends where it starts runs no loop.
    EXPECT_DOUBLE_EQ(shownBeat(9.0, true, 8, 8), 9.0);
}

TEST_F(SCRLTickMachineTest, CountInDigitsWhilePlaying)
{
    state.playing = true;
    state.countInStartBeat = -4;
    state.countInEndBeat = 0;
    for (double beat : {-8.0, -4.0, -3.0, -2.0, -1.0, 0.0})
    {
        host.beat = beat;
        ticks(1);
    }
    EXPECT_EQ(host.countInDigits, (std::vector<int>{0, 1, 2, 3, 4, 0}));
}

// A loop over beats 4 to 12 and a take counted in before its start (the
// music on 4) or inside it (on 5): through the count-in the player stays
// where it is, whatever the loop, and its last bar shows its digits; once
// the music has come in, a beat past the loop's end (or before its start)
// that a control put the player on goes back to the loop's start, where no
// digit shows, though the player goes over the beats the count-in's digits
// stood on. A beat on the loop's end (or past it) that the player reached
// by playing is left to the sequencer, which goes round by itself.
TEST_F(SCRLTickMachineTest, TheLoopHoldsTheMusicOnlyOnceTheCountInHasEnded)
{
    constexpr bool kMoved = true;  // a control put the player on the beat
    constexpr bool kPlayed = false;
    struct Step {
        double beat;
        bool moved;
        int digit;      // the digit shown
        int loopSeeks;  // the seeks to the loop's start so far
        int musicIn;    // the times the music was told to come in so far
    };
    struct Case {
        const char* name;
        int countInStart;
        double countInEnd;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"counted in before the loop's start",
         0,
         4.0,
         {{-4.0, kMoved, 0, 0, 0},
          {-1.0, kPlayed, 0, 0, 0},
          {0.0, kPlayed, 1, 0, 0},
          {3.5, kPlayed, 4, 0, 0},
          {4.0, kPlayed, 0, 0, 1},
          {11.9, kPlayed, 0, 0, 1},
          {12.0001, kPlayed, 0, 0, 1},
          {4.01, kPlayed, 0, 0, 1},
          {12.05, kMoved, 0, 1, 1},
          {4.0, kPlayed, 0, 1, 1},
          {3.0, kMoved, 0, 2, 1},
          {4.0, kPlayed, 0, 2, 1}}},
        {"counted in inside the loop",
         4,
         5.0,
         {{0.0, kMoved, 0, 0, 0},
          {3.0, kPlayed, 0, 0, 0},
          {4.0, kPlayed, 1, 0, 0},
          {4.5, kPlayed, 1, 0, 0},
          {5.0, kPlayed, 0, 0, 1},
          {12.05, kMoved, 0, 1, 1},
          {4.0, kPlayed, 0, 1, 1},
          {4.5, kPlayed, 0, 1, 1},
          {5.0, kPlayed, 0, 1, 1},
          {12.0001, kPlayed, 0, 1, 1},
          {13.0, kPlayed, 0, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeTickHost();
        state.playing = true;
        state.loopEnabled = true;
        state.loopStartBeat = 4;
        state.loopEndBeat = 12;
        state.countInStartBeat = c.countInStart;
        state.countInEndBeat = c.countInEnd;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.beat);
            host.beat = step.beat;
            if (step.moved)
                ++host.moves;
            ticks(1);
            ASSERT_FALSE(host.countInDigits.empty());
            EXPECT_EQ(host.countInDigits.back(), step.digit);
            EXPECT_EQ(host.loopSeeks, step.loopSeeks);
            EXPECT_EQ(static_cast<int>(host.musicInAt.size()), step.musicIn) << "the music comes in once a start";
        }
    }
}

TEST_F(SCRLTickMachineTest, ResetPendingMovesTheViewHomeOnce)
{
    state.viewReady = false;
    state.optionsShown = true;
    state.finished = true;
    host.view = {-280.0f, 300.0f};
    ticks(1);
    EXPECT_TRUE(state.viewReady);
    EXPECT_FALSE(state.finished);
    ASSERT_EQ(host.scrolls.size(), 1u);
    EXPECT_EQ(host.scrolls[0].x, 0.0f);
    EXPECT_EQ(host.scrolls[0].y, 0.0f);
    EXPECT_EQ(machine.currentState(), kSCRLStateOptionsOpen);

    // Loading: nothing more, no submission either.
    state.loading = true;
    state.submitRequested = true;
    state.autoSubmit = 1;
    host.scrolls.clear();
    ticks(3);
    EXPECT_TRUE(host.scrolls.empty());
    EXPECT_EQ(host.submissions, 0);
}

TEST_F(SCRLTickMachineTest, TheCountdownShowsThreeTwoOneAndStartsPlaybackOnce)
{
    state.countdownSeconds = 3;
    int plays = 0;
    // The scene's play: resets the clock and starts playing.
    host.onExpired = [&] {
        ++plays;
        host.resetClock();
        state.playing = true;
    };
    host.startClock(3.0);
    for (int i = 0; i < 400; ++i) {
        machine.tick(host);
        host.fakeNow += 0.01;
    }
    std::vector<int> shown;
    std::vector<int> ticksShown;
    for (int digit : host.countdownDigits) {
        if (shown.empty() || shown.back() != digit) {
            shown.push_back(digit);
            ticksShown.push_back(0);
        }
        ++ticksShown.back();
    }
    ASSERT_EQ(shown, (std::vector<int>{3, 2, 1})) << "no blank second before playback starts";
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(ticksShown[i], 100, 1) << "each digit stands for a whole second: " << shown[i];
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(host.expiries, 1);
    EXPECT_FALSE(host.clockOn);
    EXPECT_EQ(host.clockTarget, kIdleClockTarget);
    EXPECT_EQ(machine.currentState(), kSCRLStatePlaying);
}

TEST(SCRLCountdownClockTest, Digits)
{
    struct Case {
        double remaining;
        int digit;
    };
    // Whole seconds rounded up: a 3-second countdown reads 3, 2, 1 and ends
    // when 1 goes.
    for (Case c : std::vector<Case>{
             {3.0, 3}, {2.99, 3}, {2.5, 3}, {2.0, 2}, {1.01, 2}, {1.0, 1}, {0.8, 1}, {0.001, 1}, {0.0, 0}, {-1.0, 0}})
        EXPECT_EQ(countdownDigit(c.remaining), c.digit) << c.remaining;
    EXPECT_EQ(countdownDigit(kIdleClockTarget - 5.0), std::numeric_limits<int>::max()) << "an idle clock";
}

TEST(SCRLTakeHandOverTest, EndsOfTakeKeepTheirResultsAndAreTakenOnce)
{
    TakeHandOver handOver;
    handOver.newLesson(2);
    handOver.setSubmitOnEnd(true);
    std::vector<NoteResult> results;
    TakeEnd end;
    EXPECT_FALSE(handOver.takeEnd(results, end));

    const uint32_t take = handOver.startTake();
    const NoteResult first[] = {{1, true, 0.5}, {2, true, 0.25}, {3, true, 9.0}};
    handOver.endOfTake(first, 3, take);  // one more than the lesson's notes: cut
    ASSERT_TRUE(handOver.takeEnd(results, end));
    EXPECT_EQ(end.take, take);
    EXPECT_TRUE(end.submitRequested);
    EXPECT_EQ(end.hitCount, 2);
    EXPECT_DOUBLE_EQ(end.meanScore, 0.375);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].noteId, 2);
    EXPECT_FALSE(handOver.takeEnd(results, end)) << "taken once";

    // No hit: mean 0. A later end replaces one not yet taken.
    handOver.setSubmitOnEnd(false);
    const NoteResult none[] = {{1, false, 0.0}, {2, false, 0.0}};
    handOver.endOfTake(none, 2, handOver.startTake());
    const uint32_t again = handOver.startTake();
    handOver.endOfTake(none, 1, again);
    EXPECT_EQ(handOver.replacedEnds(), 1u);
    ASSERT_TRUE(handOver.takeEnd(results, end));
    EXPECT_EQ(end.take, again);
    EXPECT_FALSE(end.submitRequested);
    EXPECT_EQ(end.hitCount, 0);
    EXPECT_EQ(end.meanScore, 0.0);
    EXPECT_EQ(results.size(), 1u);

    // A new lesson drops an end not taken and a pending loop pass.
    handOver.endOfTake(none, 2, again);
    handOver.loopWrapped();
    handOver.newLesson(4);
    EXPECT_FALSE(handOver.takeEnd(results, end));
    EXPECT_FALSE(handOver.takeLoopWrap());
    EXPECT_EQ(handOver.capacity(), 4u);
}

TEST(SCRLTakeHandOverTest, OnlyAnEndOfTheTakeInProgressIsHandedOver)
{
    TakeHandOver handOver;
    handOver.newLesson(2);
    const NoteResult old[] = {{1, true, 0.5}, {2, true, 0.5}};
    const NoteResult fresh[] = {{1, false, 0.0}};
    std::vector<NoteResult> results = {{7, true, 1.0}};
    TakeEnd end;
    end.take = 99;
    struct Case {
        const char* what;
        bool stopped;       // stopTake before the end
        int startsAfter;    // then takes started before the end
        bool numbered;      // the end carries its take's number (else 0)
        bool handedOver;
    };
    const Case cases[] = {
        {"the take in progress", false, 0, true, true},
        {"a take started again", false, 1, true, false},
        {"a take started twice more", false, 2, true, false},
        {"a stopped take", true, 0, true, false},
        {"stopped and started again", true, 1, true, false},
        {"a playback without a number", false, 0, false, false},
    };
    uint64_t stale = 0;
    for (const Case& c : cases) {
        const uint32_t ending = handOver.startTake();
        if (c.stopped)
            handOver.stopTake();
        for (int i = 0; i < c.startsAfter; ++i)
            handOver.startTake();
        handOver.endOfTake(old, 2, c.numbered ? ending : 0);
        const std::vector<NoteResult> resultsBefore = results;
        const uint32_t takeBefore = end.take;
        EXPECT_EQ(handOver.takeEnd(results, end), c.handedOver) << c.what;
        if (c.handedOver) {
            EXPECT_EQ(end.take, ending) << c.what;
            EXPECT_EQ(results.size(), 2u) << c.what;
        } else {
            ++stale;
            EXPECT_EQ(end.take, takeBefore) << c.what << ": nothing is written";
            EXPECT_EQ(results.size(), resultsBefore.size()) << c.what;
        }
        EXPECT_EQ(handOver.staleEnds(), stale) << c.what;
        EXPECT_FALSE(handOver.takeEnd(results, end)) << c.what << ": taken or dropped once";
        // The end of the take then in progress still comes through.
        if (handOver.currentTake() != 0) {
            handOver.endOfTake(fresh, 1, handOver.currentTake());
            ASSERT_TRUE(handOver.takeEnd(results, end)) << c.what;
            EXPECT_EQ(end.take, handOver.currentTake()) << c.what;
            EXPECT_EQ(results.size(), 1u) << c.what;
        }
    }
    // Numbers are never given twice, across lessons too.
    const uint32_t before = handOver.startTake();
    handOver.newLesson(2);
    EXPECT_EQ(handOver.currentTake(), 0u) << "a new lesson has no take in progress";
    EXPECT_GT(handOver.startTake(), before);
}

TEST(SCRLTakeHandOverTest, AFullQueueDropsAndCountsRecords)
{
    TakeHandOver handOver;
    handOver.newLesson(1);
    const size_t extra = 7;
    for (size_t i = 0; i < TakeHandOver::kQueueCapacity + extra; ++i)
        handOver.pitchResult(static_cast<int>(i), true);
    EXPECT_EQ(handOver.droppedRecords(), extra);
    std::vector<int> ids;
    EXPECT_EQ(handOver.drain([&](const EvaluationRecord& r) { ids.push_back(r.noteId); }), TakeHandOver::kQueueCapacity);
    ASSERT_EQ(ids.size(), TakeHandOver::kQueueCapacity);
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(ids.back(), static_cast<int>(TakeHandOver::kQueueCapacity) - 1);
    handOver.onsetResult(5, 1);
    EXPECT_EQ(handOver.drain([](const EvaluationRecord&) {}), 1u) << "room again after the drain";
}

} // namespace
