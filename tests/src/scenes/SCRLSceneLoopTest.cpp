// The practice loop of the score game: its passes in the sound server's
// usual blocks, with the tick between the blocks and inside them; and what
// a player does after a loop: leaving the game and launching an assessed
// lesson, switching the lesson to assessment, launching another practice
// lesson. Whatever comes after a loop, the next take plays to its end and
// is submitted. Real lessons are loaded and played through the process's
// audio engine (its stream never started), each block followed by a tick,
// as the main thread would.
#include "SCRLScene.h"

#include "JexButtonImaged.h"
#include "JexCheckButton.h"
#include "JexScaledSlider.h"
#include "JexToggleButton.h"
#include "ScoreGameTestSupport.h"
#include "VLAudioEngine.h"
#include "VLGameListener.h"
#include "VLSynthPlayer.h"

#include "layers_scenes/CCScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace engine2d;

namespace {

enum class AfterLoop { ExitThenAssessedLesson, SwitchToAssessment, NewPracticeLesson };

struct LoopCase {
    const char* name;
    AfterLoop after;
};

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class SCRLSceneLoopTest : public scenestest::ScoreGameTakeTest, public testing::WithParamInterface<LoopCase> {
protected:
    // A launch of the six-measure lesson at the fastest forced tempo; an
    // assessed one submits by itself at the end of the take.
    void launch(const std::string& name, bool assessed)
    {
        SCRLGameInfo info = fastLesson("two-parts-4-4.musicxml", name);
        info.forceModeAssessment = assessed ? 1 : -10;
        info.autoSubmit = assessed ? 1 : -1;
        show(info);
        if (HasFatalFailure())
            return;
        tick();  // the view home
        ASSERT_TRUE(scene->viewReady);
    }
    void tick()
    {
        testing::internal::CaptureStdout();
        scene->tick(0.01f);
        testing::internal::GetCapturedStdout();
    }

    // Practice with Loop ticked from bar 2 to the end of bar 3, played until
    // the loop has taken the player back at least once.
    void practiseALoop()
    {
        ASSERT_EQ(scene->mode, 1);
        loopOver(4, 12);
        if (HasFatalFailure())
            return;
        testing::internal::CaptureStdout();
        scene->play();
        testing::internal::GetCapturedStdout();
        VLSynthPlayer* player = VLSynthPlayer::getInstance();
        double highest = -100.0;
        int wraps = 0;
        for (int i = 0; i < 1000 && wraps == 0; ++i) {
            step();
            const double beat = player->currentBeat();
            if (beat < highest - 4.0 && highest > 8.0)
                ++wraps;
            highest = std::max(highest, beat);
        }
        ASSERT_EQ(wraps, 1) << "the practice loop came round";
        ASSERT_TRUE(scene->playing);
    }

    // A take from where the scene stands: a tap starts it, then blocks and
    // ticks until it is submitted or shows its end-of-take controls (then the
    // save button submits it), 30 s of audio at most; a submission is
    // awaited while its recording is made in the background. False when the
    // take never ended or was not posted.
    bool playTakeToItsEnd()
    {
        testing::internal::CaptureStdout();
        scene->play();
        testing::internal::GetCapturedStdout();
        const size_t before = listener.posts.size();
        for (int i = 0; i < 3000; ++i) {
            step();
            if (scene->resultsShown && !scene->submitting && listener.posts.size() == before)
                press(scene->saveButton);
            if (scene->submitting || listener.posts.size() > before)
                return awaitPost(before);
        }
        return false;
    }
};

TEST_P(SCRLSceneLoopTest, TheTakeAfterAPracticeLoopEndsAndIsSubmitted)
{
    if (HasFatalFailure())
        return;
    launch("practice", false);
    if (HasFatalFailure())
        return;
    practiseALoop();
    if (HasFatalFailure())
        return;

    const LoopCase c = GetParam();
    switch (c.after) {
    case AfterLoop::ExitThenAssessedLesson:
        press(scene->exitButton);
        ASSERT_EQ(listener.exits, 1);
        launch("assessed", true);
        break;
    case AfterLoop::SwitchToAssessment:
        // The mode toggle has moved on to assessment when it reports.
        scene->modeButton->setState(0);
        press(scene->modeButton);
        ASSERT_EQ(scene->mode, 0);
        tick();
        break;
    case AfterLoop::NewPracticeLesson:
        launch("next", false);
        break;
    }
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(scene->loopEnabled);
    EXPECT_FALSE(scene->loopCheck->isChecked());

    ASSERT_TRUE(playTakeToItsEnd()) << "the take never ended";
    ASSERT_EQ(listener.posts.size(), 1u);
    const bool assessed = c.after != AfterLoop::NewPracticeLesson;
    EXPECT_NE(listener.posts[0].find(assessed ? "assessment=1" : "assessment=0"), std::string::npos)
        << listener.posts[0].substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(AfterTheLoop, SCRLSceneLoopTest,
                         testing::Values(LoopCase{"ExitThenAssessedLesson", AfterLoop::ExitThenAssessedLesson},
                                         LoopCase{"SwitchToAssessment", AfterLoop::SwitchToAssessment},
                                         LoopCase{"NewPracticeLesson", AfterLoop::NewPracticeLesson}),
                         [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// The loop's passes as the application plays them: blocks of 256 and of
// 1024 frames, the tick after every block or after every piece the audio
// engine plays (so that a tick also falls where a block has reached the
// loop's end and the sequencer has not gone round yet). A loop from beat 5
// to 9, whose ends lie inside the bass's whole notes, and one over the last
// bar, 20 to 24, the score's end; eleven passes each from where the music
// comes in: every pass lasts the loop's length to the sample, sounds each
// of the loop's notes once (its first note once, none from beyond its
// end), is told once, and the tick asks for no seek.
struct PassCase {
    const char* name;
    int block;
    bool tickInsideBlocks;
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

// Runs what it is given after every piece the audio engine plays.
struct EveryPiece : VLAudioBlockObserver {
    std::function<void()> then;
    void pieceProcessed(const VLAudioBlockInfo&) override { then(); }
};

// A practice launch of the six-measure lesson at the fastest forced tempo,
// with Loop ticked over a range, as the user sets it.
class SCRLScenePlayingLoopTest : public scenestest::ScoreGameTakeTest {
protected:
    void TearDown() override
    {
        VLAudioEngine::getInstance()->setBlockObserver(nullptr);
        ScoreGameTakeTest::TearDown();
    }
    void practise(const std::string& name, int loopStart, int loopEnd)
    {
        showForPractice(fastLesson("two-parts-4-4.musicxml", name));
        if (HasFatalFailure())
            return;
        loopOver(loopStart, loopEnd);
    }
    // Two steps after a press: the take plays on from the beat `then`, the
    // tick having sought the player `seeks` times since the moves count
    // `movesBefore`, and the sequencer having told `wraps` passes.
    void expectPlaysOnFrom(double then, uint32_t movesBefore, uint32_t seeks, const scenestest::PassCounter& passes,
                           int wraps)
    {
        VLSynthPlayer* player = VLSynthPlayer::getInstance();
        step();
        step();
        EXPECT_GE(player->currentBeat(), then);
        EXPECT_LT(player->currentBeat(), then + 0.2);
        EXPECT_EQ(player->controlMoves() - movesBefore, seeks) << "seeks to the loop's start";
        EXPECT_EQ(passes.wraps, wraps) << "passes told";
        EXPECT_TRUE(scene->playing);
    }
};

class SCRLSceneLoopPassTest : public SCRLScenePlayingLoopTest, public testing::WithParamInterface<PassCase> {};

TEST_P(SCRLSceneLoopPassTest, EveryPassLastsTheLoopToTheSample)
{
    if (HasFatalFailure())
        return;
    const PassCase c = GetParam();
    struct Loop {
        int start;
        int end;
    };
    constexpr int kPasses = 11;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    for (const Loop loop : {Loop{5, 9}, Loop{20, 24}}) {
        SCOPED_TRACE("the loop over beats " + std::to_string(loop.start) + " to " + std::to_string(loop.end));
        practise("lesson" + std::to_string(loop.start), loop.start, loop.end);
        if (HasFatalFailure())
            return;
        // The loop's notes, as pitches: the score's notes but the clicks.
        std::vector<int> expected;
        for (const VLMessage& m : player->events())
            if (m.pitch > 0 && m.instrument != kClickBank && m.beat >= loop.start && m.beat < loop.end)
                expected.push_back(m.pitch);
        std::sort(expected.begin(), expected.end());
        ASSERT_FALSE(expected.empty());

        scenestest::PassCounter passes(scene);
        player->setListener(&passes);
        EveryPiece pieces;
        pieces.then = [&] { scene->tick(0.0f); };
        if (c.tickInsideBlocks)
            engine->setBlockObserver(&pieces);
        std::map<const VLVoice*, int32_t> voices;
        newNotes(voices);
        press(scene->playButton);  // Play
        ASSERT_TRUE(scene->playing) << said;
        std::vector<std::vector<int>> heard(1);  // the notes of each pass, from where the music comes in
        uint32_t moves = 0;                      // the player's control moves once the music is in
        bool musicIn = false;
        std::vector<float> out(2 * static_cast<size_t>(c.block));
        // 30 s of audio at most: the passes take under 10.
        for (int i = 0; i < 30 * 44100 / c.block && passes.clocks.size() < kPasses; ++i) {
            testing::internal::CaptureStdout();
            engine->process(nullptr, out.data(), c.block);
            if (!c.tickInsideBlocks)
                scene->tick(static_cast<float>(c.block) / 44100.0f);
            said += testing::internal::GetCapturedStdout();
            heard.resize(passes.clocks.size() + 1);
            for (const VLVoice* v : newNotes(voices)) {
                if (!musicIn)
                    moves = player->controlMoves();
                musicIn = true;
                heard.back().push_back(v->pitch);
            }
        }
        engine->setBlockObserver(nullptr);
        player->setListener(scene);
        ASSERT_EQ(passes.clocks.size(), static_cast<size_t>(kPasses)) << "the sequencer did not go round itself";
        EXPECT_TRUE(scene->playing);
        EXPECT_EQ(player->controlMoves(), moves) << "the player was sought while the loop went round";
        const int64_t length = player->sampleOfBeat(loop.end) - player->sampleOfBeat(loop.start);
        for (size_t p = 1; p < passes.clocks.size(); ++p)
            EXPECT_EQ(passes.clocks[p] - passes.clocks[p - 1], length) << "pass " << p + 1;
        for (size_t p = 0; p < kPasses; ++p) {
            std::sort(heard[p].begin(), heard[p].end());
            EXPECT_EQ(heard[p], expected) << "pass " << p + 1;
        }
        press(scene->playButton);  // Pause
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, SCRLSceneLoopPassTest,
                         testing::Values(PassCase{"Blocks256TickedBetween", 256, false},
                                         PassCase{"Blocks256TickedInside", 256, true},
                                         PassCase{"Blocks1024TickedBetween", 1024, false},
                                         PassCase{"Blocks1024TickedInside", 1024, true}),
                         [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

// Next and Back while a loop over bars 2 and 3 (beats 4 to 12) plays. Next
// inside it steps to the next note and the take plays on from there; Back
// from the loop's first note puts the player before the loop, and the tick
// brings it back to the loop's start (one seek); Next from its last note
// puts the player on the loop's end, where the sequencer goes round by
// itself (a pass told, no seek).
TEST_F(SCRLScenePlayingLoopTest, NextAndBackInsideAPlayingLoop)
{
    practise("lesson", 4, 12);
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    press(scene->playButton);  // Play

    scenestest::PassCounter passes(scene);
    player->setListener(&passes);
    struct Case {
        const char* name;
        double from;                        // the beat the take has reached
        std::function<void()> press;        // the presses
        double then;                        // where the take goes on, a step later
        uint32_t seeks;                     // the tick's seeks
        int wraps;                          // the passes told
    };
    const Case cases[] = {
        {"Next inside the loop", 6.2, [&] { press(scene->nextButton); }, 7.0, 0, 0},
        {"Back from the loop's first note",
         4.1,
         [&] {
             press(scene->prevButton);  // to the note at 4
             press(scene->prevButton);  // to the note before it, outside the loop
         },
         4.0, 1, 0},
        {"Next from the loop's last note", 11.1, [&] { press(scene->nextButton); }, 4.0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The next time the take reaches the beat.
        ASSERT_TRUE(stepUntil([&] { return player->currentBeat() < c.from; })) << said;
        ASSERT_TRUE(stepUntil([&] { return player->currentBeat() >= c.from; })) << said;
        passes.wraps = 0;
        c.press();
        const uint32_t moves = player->controlMoves();
        expectPlaysOnFrom(c.then, moves, c.seeks, passes, c.wraps);
    }
    player->setListener(scene);
    press(scene->playButton);  // Pause
}

// Loop ticked while the music plays outside its range: a loop ahead of the
// music takes it to the loop's start at once (playing would never lead there
// before the bars between), one behind it is taken round by the sequencer at
// its next block, with one pass told and no seek of the tick's.
TEST_F(SCRLScenePlayingLoopTest, ALoopTickedWhilePlayingOutsideItTakesTheMusicToItsStart)
{
    practise("lesson", 12, 16);
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    scenestest::PassCounter passes(scene);
    const auto tickLoop = [&](bool on) {
        scene->loopCheck->setChecked(on);
        press(scene->loopCheck);
    };
    struct Case {
        const char* name;
        int loopStart, loopEnd;  // the loop ticked
        double playFrom;         // where the take is put, the loop unticked
        double from;             // the beat the take has reached
        uint32_t seeks;          // the tick's seeks
        int wraps;               // the passes told
    };
    const Case cases[] = {
        {"behind the music", 4, 8, 12.0, 13.2, 0, 1},
        {"ahead of the music", 16, 20, 0.0, 5.2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tickLoop(false);
        ASSERT_FALSE(scene->loopEnabled);
        // Each end kept a measure from the other: the start, the end, and
        // the start again reach any range.
        slide(scene->loopStartSlider, static_cast<float>(c.loopStart));
        slide(scene->loopEndSlider, static_cast<float>(c.loopEnd));
        slide(scene->loopStartSlider, static_cast<float>(c.loopStart));
        slide(scene->progressSlider, static_cast<float>(c.playFrom));  // moving the start put it there
        if (!scene->playing)
            press(scene->playButton);  // Play
        ASSERT_TRUE(stepUntil([&] { return player->currentBeat() >= c.from; })) << said;
        player->setListener(&passes);
        passes.wraps = 0;
        const uint32_t moves = player->controlMoves();
        tickLoop(true);
        ASSERT_TRUE(scene->loopEnabled);
        ASSERT_EQ(scene->loopStartBeat, c.loopStart);
        ASSERT_EQ(scene->loopEndBeat, c.loopEnd);
        expectPlaysOnFrom(c.loopStart, moves, c.seeks, passes, c.wraps);
        player->setListener(scene);
    }
    press(scene->playButton);  // Pause
}

} // namespace
