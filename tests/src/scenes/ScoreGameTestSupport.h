// The score game scene on the headless host with the process's audio engine
// (its stream never started, its blocks run by the test): the clean-up every
// such test ends with, and a fixture with the scene made and rendering on.
#pragma once

#include "CCDirector.h"
#include "JexButtonImaged.h"
#include "JexCheckButton.h"
#include "JexScaledSlider.h"
#include "SCRLNoteSender.h"
#include "SCRLScene.h"
#include "SceneLessonBundles.h"
#include "ScenesTestSupport.h"
#include "VLAudioEngine.h"
#include "VLGameListener.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "VLVoice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace scenestest {

// A game listener that keeps what the game hands it: the exits, and the
// body of each post (onPost, when set, runs as a post arrives).
class PostingListener : public VLGameListener {
public:
    void gameExited() override { ++exits; }
    void gameExitedWithPost(std::string, std::string body) override
    {
        posts.push_back(body);
        if (onPost)
            onPost();
    }
    int exits = 0;
    std::vector<std::string> posts;
    std::function<void()> onPost;
};

// The sequencer's calls to the scene, passed on; the loop passes counted,
// each with the synthesizer's clock when it was told: the sample its pass
// began at.
struct PassCounter : VLSynthListener {
    explicit PassCounter(VLSynthListener* scene) : to(scene) {}
    void playbackFinished() override { to->playbackFinished(); }
    void loopWrapped() override
    {
        ++wraps;
        clocks.push_back(VLSynthPlayer::getInstance()->synth()->sampleClock());
        to->loopWrapped();
    }
    VLSynthListener* to;
    int wraps = 0;
    std::vector<int64_t> clocks;
};

// The scene released (its tick unscheduled first), and the process's
// sequencer and evaluator as a test leaves them: no listener, stopped, no
// loop, no events, no expected notes, no replay, rendering as it was.
inline void releaseSceneAndAudio(SCRLScene* scene, bool renderWas)
{
    if (scene) {
        scene->unscheduleAllSelectors();
        scene->release();
    }
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    player->setListener(nullptr);
    player->stop();
    player->clearLoop();
    player->clearEvents();
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    engine->setReplayRecording(false);
    engine->setEvaluationListener(nullptr);
    engine->clearExpectedNotes();
    engine->buildEvaluationGrid();
    std::vector<float> output(256 * 2);
    for (int i = 0; i < 2; ++i)
        engine->process(nullptr, output.data(), 256);
    player->setRenderEnabled(renderWas);
}

// A 1024 x 768 window, no lesson site (the game-time reports fail at once,
// quietly), a scratch folder, and the scene (its construction's lines
// dropped) with its preview notes going to a queue of the test and the
// player rendering.
template <typename Scene = SCRLScene>
class ScoreGameTest : public SceneHostTest {
protected:
    void SetUp() override
    {
        SceneHostTest::SetUp();
        setenv("VLONE_LESSON_SITE_ROOT", "", 1);
        setenv("VLONE_PREVIEW_SITE_ROOT", "", 1);
        scratch = scratchFolder("score-game");
        start(1024, 768);
        if (HasFatalFailure())
            return;
        testing::internal::CaptureStdout();
        scene = new Scene();
        testing::internal::GetCapturedStdout();
        scene->setNoteSender(&sender);
        VLSynthPlayer* player = VLSynthPlayer::getInstance();
        renderWas = player->renderEnabled();
        player->setRenderEnabled(true);
        runAudioBlocks();
    }
    void TearDown() override
    {
        releaseSceneAndAudio(scene, renderWas);
        unsetenv("VLONE_LESSON_SITE_ROOT");
        unsetenv("VLONE_PREVIEW_SITE_ROOT");
        if (!scratch.empty())
            std::filesystem::remove_all(scratch);
        SceneHostTest::TearDown();
    }

    // The loaded game's scene made the running one, as a launch does, and
    // one pass of the main loop; the scene then running. The director is
    // asked again after the pass, which may have purged the one an earlier
    // test ended.
    engine2d::CCScene* showGameScene()
    {
        engine2d::CCDirector* director = engine2d::CCDirector::sharedDirector();
        if (!director->getRunningScene())
            director->runWithScene(scene->gameScene);
        else if (director->getRunningScene() != scene->gameScene)
            director->replaceScene(scene->gameScene);
        host.tick();
        return engine2d::CCDirector::sharedDirector()->getRunningScene();
    }

    std::string scratch;
    Scene* scene = nullptr;
    std::unique_ptr<VLSynthCommandQueue> queue = std::make_unique<VLSynthCommandQueue>();
    SCRLNoteSender sender{queue.get()};
    bool renderWas = false;
};

// A score game driven as the application drives it: its lessons launched
// at the fastest forced tempo, 10 ms of audio then a tick at a time, its
// buttons pressed, and its posts received through the main loop by a
// listener. What the scene prints goes to said.
class ScoreGameTakeTest : public ScoreGameTest<> {
protected:
    void SetUp() override
    {
        ScoreGameTest::SetUp();
        if (scene)
            scene->setGameListener(&listener);
    }

    // A fixture lesson's launch at the fastest forced tempo, first part,
    // for the test to set the rest of.
    SCRLGameInfo fastLesson(const std::string& file, const std::string& name)
    {
        SCRLGameInfo info = fixtureLesson(scratch, file, name);
        info.part = 0;
        info.forceTempo = 360;
        return info;
    }
    // Loads the lesson as a launch does and makes its scene the running one.
    void show(const SCRLGameInfo& info)
    {
        testing::internal::CaptureStdout();
        engine2d::CCScene* shown = scene->loadGame(info);
        said += testing::internal::GetCapturedStdout();
        ASSERT_EQ(shown, scene->gameScene);
        ASSERT_EQ(showGameScene(), scene->gameScene);
    }
    // A practice launch of the lesson (nothing submitted by itself), shown,
    // and a step that brings its view home.
    void showForPractice(SCRLGameInfo info)
    {
        info.forceModeAssessment = -10;
        info.autoSubmit = -1;
        show(info);
        if (HasFatalFailure())
            return;
        step();
    }
    // 10 ms of silence in and out, then a tick.
    void step()
    {
        std::vector<float> out(441 * 2);
        testing::internal::CaptureStdout();
        VLAudioEngine::getInstance()->process(nullptr, out.data(), 441);
        scene->tick(0.01f);
        said += testing::internal::GetCapturedStdout();
    }
    // Steps until the condition holds (30 s of audio at most); whether it
    // did. When it never does, says so on the error output, naming the
    // caller's line.
    template <typename Condition>
    bool stepUntil(Condition condition, std::source_location where = std::source_location::current())
    {
        for (int i = 0; i < 3000; ++i) {
            if (condition())
                return true;
            step();
        }
        if (condition())
            return true;
        std::fprintf(stderr, "stepUntil (%s:%u): the condition did not hold after 3000 steps (30 s of audio)\n",
                     std::filesystem::path(where.file_name()).filename().c_str(), static_cast<unsigned>(where.line()));
        return false;
    }
    void press(JexComponent* widget)
    {
        testing::internal::CaptureStdout();
        scene->actionPerformed(widget);
        said += testing::internal::GetCapturedStdout();
    }
    // A slider moved to value as a drag leaves it, its lines kept.
    void slide(JexScaledSlider* slider, double value)
    {
        testing::internal::CaptureStdout();
        slider->setValue(static_cast<float>(value));
        scene->valueChanged(slider, value);
        said += testing::internal::GetCapturedStdout();
    }
    // Loop ticked over a range as the user sets it: its end, its start,
    // then the box.
    void loopOver(int start, int end)
    {
        slide(scene->loopEndSlider, end);
        slide(scene->loopStartSlider, start);
        scene->loopCheck->setChecked(true);
        press(scene->loopCheck);
        ASSERT_TRUE(scene->loopEnabled);
        ASSERT_EQ(scene->loopStartBeat, start);
        ASSERT_EQ(scene->loopEndBeat, end);
    }
    // Runs the application's main loop for the time (one pass at least),
    // frames included: for a test showing that something does not happen
    // (to wait for what does, runMainLoopUntil).
    void runMainLoopFor(std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        do {
            testing::internal::CaptureStdout();
            host.tick();
            runMainLoop();
            said += testing::internal::GetCapturedStdout();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < end);
    }
    // Runs the application's main loop, frames included, until the
    // condition holds or 30 s have passed; the failure names what was
    // awaited (`what`). The time is generous: a sanitizer build on a busy
    // machine may take seconds for what takes milliseconds alone.
    template <typename Condition>
    testing::AssertionResult runMainLoopUntil(Condition condition, const std::string& what)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= limit)
                return condition() ? testing::AssertionSuccess()
                                   : testing::AssertionFailure()
                                         << "waited 30 s, running the main loop, for " << what << "; it did not come";
            runMainLoopFor(std::chrono::milliseconds(1));
        }
        return testing::AssertionSuccess();
    }
    // Runs the main loop until a post beyond the first `before` arrives (30 s
    // at most); whether one did. When none does, says so on the error output.
    bool awaitPost(size_t before)
    {
        const testing::AssertionResult posted =
            runMainLoopUntil([&] { return listener.posts.size() > before; }, "post " + std::to_string(before + 1));
        if (!posted)
            std::fprintf(stderr, "awaitPost: %s\n", posted.message());
        return static_cast<bool>(posted);
    }

    // The voices started since the last call among those `counted` picks (a
    // voice of the pool taken again starts over from its beginning); `seen`
    // keeps where each stood.
    template <typename Counted>
    static std::vector<const VLVoice*> startedVoices(std::map<const VLVoice*, int32_t>& seen, Counted counted)
    {
        VLSynth* synth = VLSynthPlayer::getInstance()->synth();
        std::vector<const VLVoice*> started;
        std::map<const VLVoice*, int32_t> now;
        for (int i = 0; i < synth->activeVoiceCount(); ++i) {
            const VLVoice& v = synth->voice(i);
            if (!counted(v))
                continue;
            now[&v] = v.position;
            const auto was = seen.find(&v);
            if (was == seen.end() || v.position < was->second)
                started.push_back(&v);
        }
        seen = std::move(now);
        return started;
    }
    // The voices of a bank started since the last call.
    static std::vector<const VLVoice*> newVoices(int bankIndex, std::map<const VLVoice*, int32_t>& seen)
    {
        const VLInstrument* bank = VLSynthPlayer::getInstance()->synth()->instrument(bankIndex);
        return startedVoices(seen, [bank](const VLVoice& v) { return bank != nullptr && v.instrument == bank; });
    }
    // The score's notes started since the last call (voices of every bank
    // but the metronome's: the reference voice and the accompaniment).
    static std::vector<const VLVoice*> newNotes(std::map<const VLVoice*, int32_t>& seen)
    {
        const VLInstrument* clicks = VLSynthPlayer::getInstance()->synth()->instrument(kClickBank);
        return startedVoices(seen, [clicks](const VLVoice& v) { return v.instrument != clicks; });
    }
    // The metronome's bank: count-in and score clicks both sound on it.
    static constexpr int kClickBank = 4;

    // The result screen's buttons, by name, left to right.
    std::vector<std::pair<const char*, JexButtonImaged*>> resultRow() const
    {
        return {{"Start over", scene->startOverButton},
                {"Save score", scene->saveButton},
                {"Discard", scene->discardButton},
                {"Replay", scene->replayButton}};
    }

    PostingListener listener;
    std::string said;
};

} // namespace scenestest
