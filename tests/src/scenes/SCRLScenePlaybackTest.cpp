// The score game's transport, count-in, countdown, recording callbacks and
// tick on the whole scene, with the process's audio engine whose blocks the
// test runs (its stream never started).

#include "SCRLScene.h"


#include "JexBorderPanel.h"
#include "JexButtonImaged.h"
#include "JexGridPanel.h"
#include "JexLabel.h"
#include "JexScaledSlider.h"
#include "JexToggleButton.h"
#include "JexToolPanel.h"
#include "SCRLNavigator.h"
#include "SCRLNoteSender.h"
#include "SCRLPresentationLayer.h"
#include "SCRLSynthGlue.h"
#include "ScoreGameTestSupport.h"
#include "ScoreLayout.h"
#include "VLAudioEngine.h"
#include "VLGameListener.h"
#include "VLSynthPlayer.h"
#include "VLInstrument.h"
#include "VLVoice.h"
#include "VLSynth.h"

#include "CCDirector.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"

#include <gtest/gtest.h>

#include "VLTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace engine2d;

namespace {

class ClockScene : public SCRLScene {
public:
    double nowSeconds() override { return now; }
    double now = 0.0;
};

class RecordingListener : public VLGameListener {
public:
    void gameExited() override { ++exits; }
    void gameExitedWithPost(std::string address, std::string body) override { posts.emplace_back(address, body); }
    int exits = 0;
    std::vector<std::pair<std::string, std::string>> posts;
};

VLMessage scoreNote(double beat, int pitch)
{
    VLMessage m;
    m.type = kVLMessagePlayNote;
    m.beat = beat;
    m.lengthBeats = 1.0;
    m.lengthSeconds = 0.5;
    m.instrument = 0;
    m.pitch = pitch;
    m.velocity = 90;
    return m;
}

class SCRLScenePlaybackTest : public scenestest::SceneHostTest {
protected:
    // The scene on a 1024 x 768 window, with eight one-beat notes (ids 0..7)
    // in its layout and the player, and the take prepared for them.
    void build()
    {
        start(1024, 768);
        if (HasFatalFailure())
            return;
        testing::internal::CaptureStdout();
        scene = new ClockScene();
        testing::internal::GetCapturedStdout();
        auto* layout = new ScoreLayout();
        LayoutSystem* system = scenestest::addSystem(scenestest::addPage(*layout, 0.75f), 0.1f, 0.1f);
        VLSynthPlayer* player = VLSynthPlayer::getInstance();
        renderWas = player->renderEnabled();
        player->setRenderEnabled(true);
        player->stop();
        player->clearEvents();
        player->clearLoop();
        for (int i = 0; i < 8; ++i) {
            scenestest::addNote(system, i, 0.1f + 0.1f * static_cast<float>(i), static_cast<float>(i), 1.0f, 50 + i);
            player->insertEvent(scoreNote(i, 50 + i), 0);
        }
        layout->computeCursorSpeeds();
        delete scene->layout;
        scene->layout = layout;
        scene->navigator->setLayout(layout);
        scene->loading = false;
        scene->viewReady = true;
        scene->gameInfo.kind = 0;
        scene->prepareTake(8);
        scene->setGameListener(&listener);
        runAudioBlocks();
    }
    void TearDown() override
    {
        scenestest::releaseSceneAndAudio(scene, renderWas);
        SceneHostTest::TearDown();
    }
    // The game scene shown, as the launcher leaves it.
    void show()
    {
        CCDirector::sharedDirector()->runWithScene(scene->gameScene);
        host.tick();
        ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), scene->gameScene);
    }
    // One tick with the audio blocks of its 10 ms before it.
    void tick(int blocks = 2)
    {
        runAudioBlocks(blocks);
        scene->tick(0.01f);
    }
    // Frames until a take being submitted has been posted (its recording is
    // made in the background); the number of frames drawn meanwhile.
    int framesUntilSubmitted()
    {
        int frames = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (scene->submitting && std::chrono::steady_clock::now() < limit) {
            // The completions of the scenes' workers come through the
            // application's main loop, frames or not.
            host.tick();
            scenestest::runMainLoop();
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames;
    }

    ClockScene* scene = nullptr;
    RecordingListener listener;
    bool renderWas = false;
};

TEST_F(SCRLScenePlaybackTest, TransportFlags)
{
    build();
    if (HasFatalFailure())
        return;
    testing::internal::CaptureStdout();
    scene->play();
    runAudioBlocks();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(scene->playing);
    EXPECT_FALSE(scene->optionsShown);
    EXPECT_FALSE(scene->submitRequested);
    EXPECT_EQ(scene->playButton->getState(), 0u);
    EXPECT_NE(out.find("play from -8.0 vtime"), std::string::npos) << out;
    EXPECT_EQ(scene->countInStartBeat, -4);
    EXPECT_EQ(scene->countInEndBeat, 0);

    scene->pause();
    runAudioBlocks();
    EXPECT_FALSE(scene->playing);

    scene->finished = true;
    scene->stop();
    runAudioBlocks();
    EXPECT_FALSE(scene->playing);
    EXPECT_FALSE(scene->finished);
    EXPECT_DOUBLE_EQ(VLSynthPlayer::getInstance()->currentBeat(), 0.0);

    scene->restart();
    runAudioBlocks();
    EXPECT_FALSE(scene->playing);
    EXPECT_FALSE(scene->viewReady);
    EXPECT_TRUE(scene->optionsShown);
    EXPECT_EQ(scene->playButton->getState(), 1u);
    EXPECT_EQ(scene->currentState(), kSCRLStateResetPending);
}

TEST_F(SCRLScenePlaybackTest, ReplayModeSchedulesNothing)
{
    build();
    if (HasFatalFailure())
        return;
    scene->mode = 2;
    scene->seek(3.0);
    runAudioBlocks();
    testing::internal::CaptureStdout();
    scene->play();
    runAudioBlocks();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(VLAudioEngine::getInstance()->replayRecording());
    EXPECT_GE(VLSynthPlayer::getInstance()->currentBeat(), 3.0) << "no count-in moved the player back";
    EXPECT_EQ(scene->countInStartBeat, -100);
    scene->pause();
    EXPECT_FALSE(VLAudioEngine::getInstance()->replayRecording());
}

TEST_F(SCRLScenePlaybackTest, PlayWithoutEventsCountsNothingIn)
{
    build();
    if (HasFatalFailure())
        return;
    VLSynthPlayer::getInstance()->clearEvents();
    runAudioBlocks();
    testing::internal::CaptureStdout();
    scene->play();
    runAudioBlocks();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene->countInStartBeat, -100);
    EXPECT_DOUBLE_EQ(VLSynthPlayer::getInstance()->currentBeat(), 0.0);
}

TEST_F(SCRLScenePlaybackTest, TheCountdownShowsThreeTwoOneAndStartsPlaybackOnce)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    scene->countdownSeconds = 3;
    scene->startClock(3.0);
    std::vector<std::string> shown;
    int plays = 0;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 400; ++i) {
        const bool wasPlaying = scene->playing;
        tick(0);
        if (!wasPlaying && scene->playing)
            ++plays;
        if (!scene->playing && scene->messageLabel->getLabel()->getOpacity() == 255) {
            const std::string text = scene->messageLabel->getText();
            if (shown.empty() || shown.back() != text)
                shown.push_back(text);
        }
        scene->now += 0.01;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(plays, 1);
    EXPECT_FALSE(scene->clockRunning);
}

// A launch with tap-to-start disables the whole panel; the take then
// started by the page's countdown, or by a tap, shows its own controls:
// pause, options, position and exit in practice, redo in assessment.
TEST_F(SCRLScenePlaybackTest, ATakeStartedByTheCountdownOrATapShowsItsControls)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    struct Case {
        int mode;
        bool byCountdown;
    };
    for (const Case c : {Case{1, true}, Case{0, true}, Case{1, false}, Case{0, false}}) {
        SCOPED_TRACE(std::string(c.mode == 1 ? "practice" : "assessment") + (c.byCountdown ? ", countdown" : ", tap"));
        testing::internal::CaptureStdout();
        scene->stop();
        testing::internal::GetCapturedStdout();
        scene->mode = c.mode;
        scene->gameInfo.autoSubmit = 1;
        scene->autoSubmit = 1;
        scene->optionsShown = false;
        scene->getRootPanel()->setEnabled(false);  // as the launch leaves it
        scene->scrollScoreTo(0.0f, 0.0f);
        testing::internal::CaptureStdout();
        if (c.byCountdown) {
            scene->countdownSeconds = 3;
            scene->startClock(3.0);
            for (int i = 0; i < 400 && !scene->playing; ++i) {
                tick(0);
                scene->now += 0.01;
            }
        } else {
            scene->touchPressed(500.0f, 300.0f);
            scene->touchReleased(500.0f, 300.0f);
        }
        tick(0);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(scene->playing);
        EXPECT_TRUE(scene->getRootPanel()->isEnabled());
        const std::vector<std::pair<const char*, JexComponent*>> practiceSet = {
            {"pause", scene->playButton},
            {"options", scene->toolsButton},
            {"position", scene->progressSlider},
            {"exit", scene->exitButton}};
        for (const auto& [name, widget] : practiceSet)
            EXPECT_EQ(widget->isShown(), c.mode == 1) << name;
        EXPECT_EQ(scene->endRedoButton->isShown(), c.mode == 0) << "redo";
        EXPECT_EQ(scene->playButton->getState(), 0u) << "the pause image";
    }
}

// The practice-mode pill stays at one place on screen, centred just above
// the control bar, while the score scrolls, the options panel slides in and
// out and the control sets change.
TEST_F(SCRLScenePlaybackTest, ThePracticePillStaysCentredJustAboveTheControlBar)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    const CCSize size = scene->gameScene->getContentSize();
    scene->mode = 1;
    // Where the pill's bottom centre is on screen, and the top of the
    // control bar on screen (widget y grows downward from the top).
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        const CCPoint view = scene->viewPosition();
        const CCPoint pill = scene->modeIcon->getPosition();
        const float screenX = pill.x - view.x;
        const float screenY = pill.y + view.y;
        // The root panel's bounds carry the scroll offset.
        const float barTop = size.height - (scene->controlPanel->getBounds().origin.y - view.y);
        EXPECT_FLOAT_EQ(screenX, size.width / 2.0f) << "centred";
        EXPECT_GE(screenY, barTop) << "above the bar, clear of the position slider";
        EXPECT_LE(screenY, barTop + 10.0f) << "just above it";
        EXPECT_FLOAT_EQ(scene->modeIcon->getAnchorPoint().y, 0.0f);
        EXPECT_EQ(scene->modeIcon->getOpacity(), 255);
    };
    scene->showControls(true, false, false);
    scene->scrollScoreTo(0.0f, 0.0f);
    check("stopped, at the top");
    scene->scrollScoreTo(0.0f, 350.0f);
    check("scrolled down");
    scene->optionsShown = true;
    for (int i = 0; i < 16; ++i) {
        tick(0);
        check("the options panel sliding in");
    }
    ASSERT_LT(scene->viewPosition().x, -200.0f);
    scene->optionsShown = false;
    scene->showControls(true, true, false);
    check("the playing set");
    for (int i = 0; i < 5; ++i) {
        tick(0);
        check("the options panel sliding out");
    }
}

TEST_F(SCRLScenePlaybackTest, NothingWhileAnotherSceneRunsThenOneSubmission)
{
    build();
    if (HasFatalFailure())
        return;
    CCDirector::sharedDirector()->runWithScene(CCScene::create());
    host.tick();
    scene->autoSubmit = 1;
    scene->mode = 1;  // no recording to save in this test
    scene->playing = true;
    scene->takeHandOver.setSubmitOnEnd(true);
    const NoteResult results[] = {{0, true, 0.0}, {1, false, 0.0}, {2, true, 0.0}};
    scene->playbackFinished();  // the engine's results: none judged here
    scene->takeHandOver.endOfTake(results, 3, scene->takeHandOver.startTake());
    for (int i = 0; i < 20; ++i)
        tick(0);
    EXPECT_TRUE(listener.posts.empty());
    EXPECT_TRUE(scene->playing) << "the end waits for the game's own scene";

    CCDirector::sharedDirector()->replaceScene(scene->gameScene);
    host.tick();
    ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), scene->gameScene);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 20; ++i)
        tick(0);
    // The post waits for a frame that shows the take being saved.
    host.tick();
    host.tick();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(listener.posts.size(), 1u);
    EXPECT_NE(listener.posts[0].second.find("&score=66&"), std::string::npos) << listener.posts[0].second;
    EXPECT_EQ(scene->hitCount, 2);
    EXPECT_FALSE(scene->submitRequested);
}

TEST_F(SCRLScenePlaybackTest, AnOnsetOfZeroIsStoredAsMinusOne)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    ScoreTrackSet tracks;
    tracks.tracks.resize(1);
    for (int i = 0; i < 3; ++i) {
        ScoreEvent event;
        event.id = i;
        event.start = static_cast<float>(i);
        tracks.tracks[0].events.push_back(event);
    }
    scene->presentation->setTracks(tracks);
    scene->onsetResult(0, 0);
    scene->onsetResult(1, 2);
    scene->timingResult(2, 1.0, 0.1);
    EXPECT_EQ(scene->presentation->results().result(0, 0), 0) << "nothing before the tick";
    tick(0);
    EXPECT_EQ(scene->presentation->results().result(0, 0), -1);
    EXPECT_EQ(scene->presentation->results().result(0, 1), 2);
    EXPECT_EQ(scene->presentation->results().result(0, 2), 0);
}

TEST_F(SCRLScenePlaybackTest, ALoopPassReturnsThePlayerToTheLoopStartWithinOneTick)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    scene->loopEnabled = true;
    scene->loopStartBeat = 2;
    scene->loopEndBeat = 4;
    player->setLoop(2, 4);
    scene->seek(3.5);
    runAudioBlocks();
    scene->playing = true;
    player->play();
    // Blocks until the block that reaches the loop end: the player goes on
    // at the loop start in it, before any tick.
    int blocks = 0;
    double was = player->currentBeat();
    while (player->currentBeat() >= was && blocks < 1000) {
        was = player->currentBeat();
        runAudioBlocks(1);
        ++blocks;
    }
    EXPECT_GE(was, 3.9) << "the player came back before the loop end";
    EXPECT_GE(player->currentBeat(), 2.0);
    EXPECT_LT(player->currentBeat(), 2.1) << "back at the loop start in the block that reached the end";
    // The tick brings the cursor back, and moves the player no more.
    const uint32_t moves = player->blockState().moves;
    tick(0);
    runAudioBlocks(1);
    EXPECT_EQ(player->blockState().moves, moves) << "the player was sought again";
    EXPECT_GE(player->currentBeat(), 2.0);
    EXPECT_LT(player->currentBeat(), 2.1) << "back at the loop start";
    EXPECT_EQ(scene->navigator->getIndex(), 3) << "notes 0, 1 and 2 are reached at the loop start";
}

TEST_F(SCRLScenePlaybackTest, OpeningTheOptionsSlidesTheViewInFourteenTicksAndClosingSlidesItBack)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    scene->scrollScoreTo(0.0f, 0.0f);
    scene->optionsShown = true;
    ASSERT_EQ(scene->currentState(), kSCRLStateOptionsOpen);
    std::vector<float> xs;
    for (int i = 0; i < 20; ++i) {
        tick(0);
        xs.push_back(scene->viewPosition().x);
    }
    for (int i = 0; i < 14; ++i)
        EXPECT_FLOAT_EQ(xs[static_cast<size_t>(i)], -20.0f * static_cast<float>(i + 1)) << "tick " << i + 1;
    for (size_t i = 14; i < xs.size(); ++i)
        EXPECT_FLOAT_EQ(xs[i], -280.0f) << "the panel stays open";
    EXPECT_TRUE(scene->optionsGrid->isVisible()) << "the open panel shows the options";
    EXPECT_TRUE(scene->optionsShown);

    scene->optionsShown = false;
    ASSERT_EQ(scene->currentState(), kSCRLStateIdle);
    int moves = 0;
    for (int i = 0; i < 20; ++i) {
        const float before = scene->viewPosition().x;
        tick(0);
        if (scene->viewPosition().x != before)
            ++moves;
    }
    EXPECT_EQ(moves, 14);
    EXPECT_FLOAT_EQ(scene->viewPosition().x, 0.0f);

    // The engine hands the tick the time since its last run: at 10 frames a
    // second the panel opens in the same 0.14 s, and the play icon fades as
    // fast.
    scene->optionsShown = true;
    scene->presentation->setPlaying(true);
    scene->tick(0.1f);
    EXPECT_FLOAT_EQ(scene->viewPosition().x, -200.0f);
    EXPECT_NEAR(scene->presentation->getPlayFade(), 0.4f, 1e-4f);
    scene->tick(0.1f);
    EXPECT_FLOAT_EQ(scene->viewPosition().x, -280.0f) << "and no farther";
}

// The end of a take on the whole scene: the view goes to the score height
// plus 100 and the accuracy is shown, in the tick that takes the end, once. A take that
// is not submitted by itself (automatic submission 0, or practice mode)
// leaves the root panel enabled, with the save and discard buttons shown
// and usable, although the launch disabled the panel.
TEST_F(SCRLScenePlaybackTest, TheEndOfATakeGoesToTheBottomAndShowsTheAccuracyOnce)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("scrl-roll-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    scene->gameInfo.scorePath = (dir / "lesson.xml").string();
    struct Case {
        int mode;
        int autoSubmit;
        bool posted;
    };
    const Case cases[] = {{1, 0, false}, {0, 0, false}, {1, 1, false}, {2, 0, false}, {0, 1, true}};
    const NoteResult results[] = {{0, true, 0.0}, {1, false, 0.0}, {2, true, 0.0}};
    std::string score;
    std::string accuracy;
    SCRLPresentationLayer::accuracyTexts(2, 3, &score, &accuracy);
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " autoSubmit " + std::to_string(c.autoSubmit));
        listener.posts.clear();
        scene->prepareTake(8);
        scene->mode = c.mode;
        scene->autoSubmit = c.autoSubmit;
        scene->resultsShown = false;
        scene->submitRequested = false;  // as loading and play leave it
        scene->scrollScoreTo(0.0f, 0.0f);
        scene->presentation->clearResults();
        scene->getRootPanel()->setEnabled(false);  // as a launch with automatic submission leaves it
        scene->playing = true;
        scene->takeHandOver.setSubmitOnEnd(c.mode == 0 || c.mode == 2);
        scene->takeHandOver.endOfTake(results, 3, scene->takeHandOver.startTake());
        const float bottom = scene->navigator->getScoreHeight() + 100.0f;
        int shownAt = -1;
        int moved = 0;
        testing::internal::CaptureStdout();
        for (int i = 0; i < 10; ++i) {
            const float y = scene->viewPosition().y;
            tick(0);
            if (scene->viewPosition().y != y)
                ++moved;
            if (shownAt < 0 && scene->presentation->getScoreLabel()->getOpacity() == 255)
                shownAt = i;
            if (c.posted && (scene->submitting || !listener.posts.empty()))
                break;
        }
        // The take's recording is made in the background, then posted.
        framesUntilSubmitted();
        testing::internal::GetCapturedStdout();
        if (c.posted) {
            EXPECT_EQ(listener.posts.size(), 1u);
            EXPECT_FALSE(scene->tickScheduled) << "the submission ends the ticking";
            continue;
        }
        EXPECT_TRUE(listener.posts.empty());
        EXPECT_EQ(moved, 1) << "one step past the pages";
        EXPECT_FLOAT_EQ(scene->viewPosition().y, bottom);
        EXPECT_EQ(shownAt, 0) << "the accuracy comes in the tick that takes the end";
        EXPECT_EQ(scene->presentation->getScoreLabel()->getString(), score);
        EXPECT_EQ(scene->presentation->getAccuracyLabel()->getString(), accuracy);
        EXPECT_TRUE(scene->resultsShown);
        EXPECT_FALSE(scene->finished) << "shown once: the tick is idle afterwards";
        EXPECT_EQ(scene->currentState(), kSCRLStateIdle);
        EXPECT_TRUE(scene->getRootPanel()->isEnabled());
        for (JexButtonImaged* button : {scene->saveButton, scene->discardButton}) {
            EXPECT_TRUE(button->isShown());
            EXPECT_FALSE(button->isDisabled());
        }
    }
    std::filesystem::remove_all(dir);
}

// The star arpeggio of the accuracy display (shown only where stars are
// switched on) sounds through the scene's note sender on the current
// instrument, from the ticks after the end of the take.
TEST_F(SCRLScenePlaybackTest, TheStarArpeggioSoundsThroughTheNoteSender)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    auto queue = std::make_unique<VLSynthCommandQueue>();
    SCRLNoteSender sender(queue.get());
    scene->setNoteSender(&sender);
    scene->layout->keyTonic = 2;
    scene->presentation->setLayout(scene->layout);
    scene->presentation->setStarsEnabled(true);
    scene->autoSubmit = 0;
    scene->mode = 1;
    scene->scrollScoreTo(0.0f, 0.0f);
    scene->playing = true;
    scene->takeHandOver.setSubmitOnEnd(false);
    const NoteResult results[] = {{0, true, 0.0}, {1, false, 0.0}, {2, true, 0.0}};
    scene->takeHandOver.endOfTake(results, 3, scene->takeHandOver.startTake());
    testing::internal::CaptureStdout();
    for (int i = 0; i < 100; ++i)
        tick(0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(scene->resultsShown);
    std::vector<int> pitches;
    VLSynthCommand command;
    while (queue->pop(command)) {
        EXPECT_EQ(command.kind, VLSynthCommand::kNoteOn);
        EXPECT_EQ(command.instrument, VLSynthCommand::kCurrentInstrument);
        EXPECT_EQ(command.velocity, 100);
        EXPECT_EQ(command.tag, 0);
        pitches.push_back(command.pitch);
    }
    // 2 of 3: a target of 3.33 stars sounds tonic + 36 + 0, 4 and 7.
    EXPECT_EQ(pitches, (std::vector<int>{38, 42, 45}));
    scene->setNoteSender(nullptr);
}

// The game-stop report prints its own outcome line; the submission does
// not print it again.
TEST_F(SCRLScenePlaybackTest, TheSubmissionPrintsTheGameStopLineOnce)
{
    build();
    if (HasFatalFailure())
        return;
    // No lesson site: the report fails at once and prints its line.
    setenv("VLONE_LESSON_SITE_ROOT", "", 1);
    setenv("VLONE_PREVIEW_SITE_ROOT", "", 1);
    scene->mode = 1;
    scene->results = {{0, true, 0.0}, {1, true, 0.0}};
    testing::internal::CaptureStdout();
    scene->submitResults();
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("VLONE_LESSON_SITE_ROOT");
    unsetenv("VLONE_PREVIEW_SITE_ROOT");
    ASSERT_EQ(listener.posts.size(), 1u) << out;
    size_t lines = 0;
    for (size_t at = out.find("gameSceneTimeTrackTrigger 1"); at != std::string::npos;
         at = out.find("gameSceneTimeTrackTrigger 1", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << out;
    EXPECT_NE(out.find("gameSceneTimeTrackTrigger 1 FALSE, FAIL\n"), std::string::npos) << out;
}

// An assessed take: its recording is made off the main thread, so the
// frames go on until the results are posted, once, and the recording file
// is gone after that. The save button pressed again meanwhile changes
// nothing.
TEST_F(SCRLScenePlaybackTest, AnAssessedTakeIsPostedOnceWhileTheFramesGoOnAndItsFileIsRemoved)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    if (HasFatalFailure())
        return;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("scrl-submit-scene-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    scene->gameInfo.scorePath = (dir / "lesson.xml").string();
    setenv("VLONE_LESSON_SITE_ROOT", "", 1);
    setenv("VLONE_PREVIEW_SITE_ROOT", "", 1);
    VLAudioEngine::getInstance()->prepareRecording();
    scene->mode = 0;
    scene->results = {{0, true, 0.0}, {1, false, 0.0}, {2, true, 0.0}};
    testing::internal::CaptureStdout();
    scene->submitResults();
    const bool postedAtOnce = !listener.posts.empty();
    const bool submitting = scene->submitting;
    scene->submitResults();  // the save button again
    const int frames = framesUntilSubmitted();
    for (int i = 0; i < 10; ++i)
        host.tick();
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("VLONE_LESSON_SITE_ROOT");
    unsetenv("VLONE_PREVIEW_SITE_ROOT");
    EXPECT_FALSE(postedAtOnce) << "the recording was made on the main thread";
    EXPECT_TRUE(submitting);
    EXPECT_GT(frames, 0);
    ASSERT_EQ(listener.posts.size(), 1u) << out;
    EXPECT_NE(listener.posts[0].second.find("&score=66&"), std::string::npos);
    const size_t recording = listener.posts[0].second.find("&format=opus&recording=");
    ASSERT_NE(recording, std::string::npos);
    EXPECT_GT(listener.posts[0].second.size(), recording + 100) << "the recording is missing";
    EXPECT_FALSE(std::filesystem::exists(dir / "lesson.xml.opus")) << "the recording file was left behind";
    EXPECT_NE(out.find("a take is being submitted already"), std::string::npos) << out;
    std::filesystem::remove_all(dir);
}

// The walk of the hand-over's stress test on the whole scene, in one
// thread: audio blocks in which the player really ends its takes (its
// listener is the scene), ticks, play, stop, seek, pause and reloads, in a
// seeded random order.
TEST_F(SCRLScenePlaybackTest, RandomWalkEndsEveryTakeOnce)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("scrl-walk-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    scene->gameInfo.scorePath = (dir / "lesson.xml").string();
    std::mt19937 random(vltest::testSeed());
    std::vector<float> output(4096 * 2);
    std::set<std::string> bodies;
    size_t posts = 0;
    int endsByTick = 0;
    int endsNotFinished = 0;
    int endsByTransport = 0;
    int submittedTwice = 0;
    std::set<uint32_t> submittedTakes;
    auto reload = [&] {
        scene->prepareTake(8);
        scene->mode = static_cast<int>(random() % 3);
        scene->autoSubmit = static_cast<int>(random() % 2);
        scene->viewReady = false;
        scene->playing = false;
        scene->finished = false;
        scene->submitRequested = false;
        scene->seek(0.0);
    };
    reload();
    // A quick tempo, so takes end between the rarer stops and seeks.
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    const double tempoWas = player->baseTempo();
    player->setTempo(8.0);
    testing::internal::CaptureStdout();
    for (int step = 0; step < 4000; ++step) {
        const int what = static_cast<int>(random() % 200);
        const uint32_t taken = scene->lastTake;
        if (what < 110) {
            VLAudioEngine::getInstance()->process(nullptr, output.data(), 4096);
        } else if (what < 188) {
            const uint32_t before = scene->lastTake;
            const size_t postsBefore = listener.posts.size();
            scene->tick(0.01f);
            framesUntilSubmitted();
            if (scene->lastTake != before) {
                ++endsByTick;
                // The state the tick worked in: it shows the accuracy in the
                // same tick and is idle afterwards.
                if (scene->lastTickState() != kSCRLStateFinished)
                    ++endsNotFinished;
            }
            if (listener.posts.size() != postsBefore) {
                if (!submittedTakes.insert(scene->lastTake).second)
                    ++submittedTwice;
                reload();  // the next launch
            }
        } else if (what < 194) {
            if (scene->viewReady && !scene->playing)
                scene->play();
        } else if (what < 196) {
            scene->stop();
        } else if (what < 198) {
            scene->seek(static_cast<double>(random() % 8));
        } else if (what < 199) {
            scene->pause();
        } else {
            reload();
        }
        if (what >= 188 && scene->lastTake != taken)
            ++endsByTransport;
    }
    testing::internal::GetCapturedStdout();
    player->setTempo(tempoWas);
    for (const auto& post : listener.posts)
        bodies.insert(post.second);
    posts = listener.posts.size();
    std::filesystem::remove_all(dir);
    EXPECT_GT(endsByTick, 0) << "no take ended";
    EXPECT_EQ(endsNotFinished, 0);
    EXPECT_EQ(submittedTwice, 0);
    EXPECT_LE(posts, static_cast<size_t>(endsByTick + endsByTransport));
    EXPECT_FALSE(std::filesystem::exists(dir / "lesson.xml.opus")) << "a recording file was left behind";
    std::printf("ends taken by the tick %d, posts %zu\n", endsByTick, posts);
}

// What the message line shows once the widgets are laid out again (every
// control set lays them out): the text when the label is drawn, else "".
std::string messageShown(SCRLScene& scene)
{
    scene.presentation->relayout();
    CCLabelTTF* label = scene.messageLabel->getLabel();
    return label->getOpacity() > 0 ? std::string(label->getString()) : std::string();
}

class SCRLSceneControlsTest : public SCRLScenePlaybackTest {
protected:
    // Ticks, each after four audio blocks, until the player's beat reaches
    // the beat; whether it got there.
    bool playTo(double beat)
    {
        for (int i = 0; i < 20000; ++i) {
            if (scene->currentBeat() >= beat)
                return true;
            tick(4);
        }
        return false;
    }
    // Ticks until the result screen shows (at most the given number); the
    // ticks it took, -1 when it did not come.
    int ticksUntilResults(int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (scene->resultsShown)
                return i;
            tick(2);
        }
        return scene->resultsShown ? limit : -1;
    }
};

// Options during a running practice take pause it and open the panel in one
// press: the player stands still, the control bar shows its paused layout
// and the panel slides in, the mode toggle under the options. Closing the
// panel leaves the take paused and takes the toggle away with the options
// (the panel's place is then under the score).
TEST_F(SCRLSceneControlsTest, OptionsDuringATakePauseItAndOpenThePanel)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    scene->mode = 1;
    scene->scrollScoreTo(0.0f, 0.0f);
    testing::internal::CaptureStdout();
    scene->play();
    const bool reached = playTo(2.5);
    scene->actionPerformed(scene->toolsButton);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reached);
    EXPECT_FALSE(scene->playing) << "one press pauses the take";
    EXPECT_TRUE(scene->optionsShown);
    const double beat = scene->currentBeat();
    for (int i = 0; i < 20; ++i)
        tick(2);
    EXPECT_DOUBLE_EQ(scene->currentBeat(), beat) << "the cursor and the sound stand still";
    EXPECT_FLOAT_EQ(scene->viewPosition().x, -280.0f) << "the panel slid in";
    EXPECT_TRUE(scene->optionsGrid->isShown()) << "the panel shows its options";
    EXPECT_TRUE(scene->modeButton->isShown()) << "and the mode toggle under them";
    EXPECT_TRUE(scene->playButton->isShown());
    EXPECT_EQ(scene->playButton->getState(), 1u) << "the bar's paused layout: Play";
    EXPECT_TRUE(scene->toolPanel->isShown()) << "the bar's paused layout: Chord, Back, Redo, Next, BPM";

    scene->actionPerformed(scene->toolsButton);
    for (int i = 0; i < 20; ++i)
        tick(2);
    EXPECT_FALSE(scene->optionsShown);
    EXPECT_FALSE(scene->playing) << "closing the panel leaves the take paused";
    EXPECT_DOUBLE_EQ(scene->currentBeat(), beat);
    EXPECT_FALSE(scene->optionsGrid->isShown());
    EXPECT_FALSE(scene->modeButton->isShown()) << "no mode toggle over the score";
    EXPECT_EQ(scene->playButton->getState(), 1u);
    EXPECT_TRUE(scene->toolPanel->isShown());
    EXPECT_FLOAT_EQ(scene->viewPosition().x, 0.0f);

    // Opened again while stopped, the panel brings the toggle back.
    scene->actionPerformed(scene->toolsButton);
    for (int i = 0; i < 20; ++i)
        tick(2);
    EXPECT_TRUE(scene->optionsGrid->isShown());
    EXPECT_TRUE(scene->modeButton->isShown());
}

// Places around the take's last note (beats 7 to 8), and whether the take
// has nothing left to play there: from the end of the last note on.
struct AroundTheLastNote {
    const char* name;
    double beat;
    bool nothingLeft;
};
const AroundTheLastNote kAroundTheLastNote[] = {
    {"before the last note", 6.5, false},
    {"at its start", 7.0, false},
    {"inside it", 7.5, false},
    {"at its end", 8.0, true},
    {"after it", 8.5, true},
};

// Pause and Play around the take's last note (beats 7 to 8, the take's end
// a beat later). Inside the last note, even at its very start, a pause
// pauses: the note is still to be heard and judged. Once it has ended, a
// pause ends the take as one played through: the result screen comes with
// the take's score and its title light, with no digit on the message line.
TEST_F(SCRLSceneControlsTest, PauseAroundTheLastNote)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    scene->mode = 1;
    scene->layout->title = "Little Study";
    for (const auto& c : kAroundTheLastNote) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        scene->restart();
        tick(2);
        scene->seek(5.0);
        scene->play();
        const bool reached = playTo(c.beat);
        const double pausedAt = scene->currentBeat();
        scene->actionPerformed(scene->playButton);  // Pause
        const int ticks = ticksUntilResults(c.nothingLeft ? 400 : 100);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(reached);
        ASSERT_LT(pausedAt, c.beat + 0.25) << "the pause came later than the case asks";
        EXPECT_FALSE(scene->playing);
        if (!c.nothingLeft) {
            EXPECT_EQ(ticks, -1) << "the take ended at beat " << pausedAt;
            EXPECT_FALSE(scene->finished);
            EXPECT_DOUBLE_EQ(scene->currentBeat(), pausedAt) << "the take stands where it was paused";
            EXPECT_TRUE(scene->playButton->isShown()) << "the paused layout";
            EXPECT_EQ(scene->playButton->getState(), 1u) << "Play, to go on";
            EXPECT_FALSE(scene->saveButton->isShown());
            continue;
        }
        EXPECT_GE(ticks, 0) << "no result screen after a pause at beat " << pausedAt;
        EXPECT_EQ(scene->presentation->getScoreLabel()->getOpacity(), 255) << "the take's score shows";
        EXPECT_FALSE(scene->playButton->isShown()) << "the end-of-take controls";
        EXPECT_TRUE(scene->saveButton->isShown());
        EXPECT_EQ(messageShown(*scene), "Little Study") << "the title, no digit";
        const ccColor3B colour = scene->messageLabel->getLabel()->getColor();
        EXPECT_GE(std::min({colour.r, colour.g, colour.b}), 200) << "light on the dark background";
    }

    // Start over: the score shows again without the title over it.
    testing::internal::CaptureStdout();
    scene->actionPerformed(scene->startOverButton);
    for (int i = 0; i < 5; ++i)
        tick(2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(messageShown(*scene), "");
}

// Play from a place sought while stopped. Up to the end of the last note
// (its start, as Back and Next land there, and inside it) the take counts
// in and plays the last note; from its end on nothing is left to play, and
// the take ends at once, with no count-in that moves the player back into
// the last bar.
TEST_F(SCRLSceneControlsTest, PlayAroundTheLastNote)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    scene->mode = 1;
    for (const auto& c : kAroundTheLastNote) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        scene->stop();
        scene->seek(c.beat);
        tick(2);
        scene->play();
        double lowest = scene->currentBeat();
        double highest = lowest;
        bool ended = false;
        int ticks = 0;
        for (; ticks < 3000 && !ended; ++ticks) {
            tick(2);
            // Once ended the player stands at 0 again.
            ended = scene->resultsShown || scene->finished;
            if (!ended) {
                lowest = std::min(lowest, scene->currentBeat());
                highest = std::max(highest, scene->currentBeat());
            }
        }
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ended) << "the take did not end";
        if (c.nothingLeft) {
            EXPECT_LE(ticks, 100) << "the take did not end at once";
            EXPECT_GE(lowest, c.beat) << "a count-in moved the player back into the last bar";
        } else {
            EXPECT_LT(lowest, 7.0) << "no count-in: the take ended at once";
            EXPECT_GE(highest, 7.5) << "the last note was not played";
        }
    }
}

// Back at the first event and Next at the last leave the take where it is,
// with an input latency set too (the player's time offset: a seek lands the
// offset before the beat asked for, and the beat read back is that much
// earlier); between events they step as ever.
TEST_F(SCRLSceneControlsTest, BackAndNextStayAtTheEnds)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    scene->mode = 1;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    struct Place {
        double beat;
        int cursorX;
    };
    auto here = [&] {
        tick(2);
        return Place{scene->currentBeat(), scene->navigator->getCursorRect().rect.x};
    };
    auto press = [&](JexComponent* button) {
        scene->actionPerformed(button);
        return here();
    };
    for (double latency : {0.0, 0.03}) {
        SCOPED_TRACE(latency);
        player->setTimeOffset(latency);
        std::vector<Place> sought;
        for (double beat : {0.0, 1.0, 6.0, 7.0}) {
            scene->seek(beat);
            sought.push_back(here());
        }
        const Place first = sought[0], second = sought[1], beforeLast = sought[2], last = sought[3];
        scene->seek(0.0);
        here();
        for (int i = 0; i < 3; ++i) {
            const Place p = press(scene->prevButton);
            EXPECT_DOUBLE_EQ(p.beat, first.beat) << "Back at the first event, press " << i + 1;
            EXPECT_EQ(p.cursorX, first.cursorX);
        }
        const Place next = press(scene->nextButton);
        EXPECT_DOUBLE_EQ(next.beat, second.beat) << "Next from the first event";
        EXPECT_EQ(next.cursorX, second.cursorX);
        scene->seek(7.0);
        here();
        for (int i = 0; i < 3; ++i) {
            const Place p = press(scene->nextButton);
            EXPECT_DOUBLE_EQ(p.beat, last.beat) << "Next at the last event, press " << i + 1;
            EXPECT_EQ(p.cursorX, last.cursorX);
        }
        const Place back = press(scene->prevButton);
        EXPECT_DOUBLE_EQ(back.beat, beforeLast.beat) << "Back from the last event";
        EXPECT_EQ(back.cursorX, beforeLast.cursorX);
        EXPECT_NE(first.cursorX, second.cursorX) << "the cursor shows the steps";
    }
    player->setTimeOffset(0.0);
}

// A count-in or countdown digit is removed when its count ends and on
// pause, stop, seek and Start over: the control sets lay the widgets out
// again, which would draw a digit left on the line.
TEST_F(SCRLSceneControlsTest, CountInAndCountdownDigitsAreRemoved)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    scene->mode = 1;
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"pause", [&] { scene->pause(); }},
        {"stop", [&] { scene->stop(); }},
        {"seek", [&] { scene->seek(3.0); }},
        {"start over", [&] { scene->restart(); }},
        {"the count's end", [&] { playTo(0.05); tick(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        scene->stop();
        scene->play();
        // Into the count-in's last bar, where its digits show.
        playTo(static_cast<double>(scene->countInStartBeat) + 1.2);
        tick(2);
        const std::string digit = messageShown(*scene);
        c.act();
        tick(2);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(digit, "2") << "the count-in's second digit";
        EXPECT_EQ(messageShown(*scene), "");
    }

    // The page's countdown: its digits, then none once it starts the take.
    testing::internal::CaptureStdout();
    scene->stop();
    scene->countdownSeconds = 2;
    scene->startClock(2.0);
    tick(2);
    const std::string countdown = messageShown(*scene);
    for (int i = 0; i < 300 && !scene->playing; ++i) {
        scene->now += 0.01;
        tick(0);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(countdown, "2");
    ASSERT_TRUE(scene->playing);
    EXPECT_EQ(messageShown(*scene), "");
}

// A seek while a count-in clicks (Back, Next or the position slider) ends
// the count-in: its clicks go, and the music plays from the beat sought or,
// outside a running loop, from the loop's start, with no count-in digit
// over it, though the beats it plays were the count-in's.
TEST_F(SCRLSceneControlsTest, ASeekDuringACountInEndsIt)
{
    build();
    if (HasFatalFailure())
        return;
    show();
    scene->mode = 1;
    struct Case {
        const char* name;
        bool loop;  // over beats 4 to 8
        double musicFrom;
    };
    const Case cases[] = {{"without a loop", false, 1.0}, {"outside a loop", true, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        scene->stop();
        scene->loopStartBeat = 4;
        scene->loopEndBeat = 8;
        scene->applyLoop(c.loop);
        scene->seek(4.0);
        tick(2);
        scene->play();
        const int countInStart = scene->countInStartBeat;
        const double countInEnd = scene->countInEndBeat;
        // Into the count-in's first bar, then back to beat 1, among the
        // count-in's last bar's beats.
        const bool reached = playTo(countInStart - 2.0);
        scene->seek(1.0);
        tick(2);
        const double landed = scene->currentBeat();
        std::vector<double> digits;
        for (int i = 0; i < 2000 && scene->playing && scene->currentBeat() < c.musicFrom + 2.0; ++i) {
            tick(2);
            if (!messageShown(*scene).empty())
                digits.push_back(scene->currentBeat());
        }
        const double reachedBeat = scene->currentBeat();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(reached);
        ASSERT_LT(countInStart, 1.0);
        ASSERT_GT(countInEnd, 1.0) << "beat 1 lies in the count-in's last bar";
        EXPECT_NEAR(landed, c.musicFrom, 0.2) << "the music plays from there";
        EXPECT_GE(reachedBeat, c.musicFrom + 2.0) << "the music went on";
        EXPECT_TRUE(digits.empty()) << "digits over the music at " << ::testing::PrintToString(digits);
    }
    scene->applyLoop(false);
}

// A score of events made by the test on the scene with the game's
// instruments: notes and rests (pitch 0) on the reference track (the part
// judged), each with its meter, the layout holding them; notes of the
// accompaniment on its track, in the same event list as loading puts them;
// and the metronome's clicks on the beats given (accented on bar lines). The
// takes run at 8 beats a second; what they let hear is read from the
// synthesizer's voices.
class SCRLSceneResumeTest : public SCRLScenePlaybackTest {
protected:
    struct Item {
        double beat;
        double length;
        int pitch;  // 0: a rest
        int meterNumerator = 4;
        int meterDenominator = 4;
        int track = kReferenceTrack;
    };
    struct Click {
        double beat;
        bool accent;
    };
    void buildScore(const std::vector<Item>& items, const std::vector<Click>& clicks, double loadedClickStep)
    {
        const bool first = scene == nullptr;
        if (first) {
            build();
            if (HasFatalFailure())
                return;
        }
        testing::internal::CaptureStdout();
        scene->stop();
        scene->initSynth();
        testing::internal::GetCapturedStdout();
        VLSynthPlayer* player = VLSynthPlayer::getInstance();
        ASSERT_NE(player->synth()->instrument(kMetronome), nullptr) << "the game's instruments";
        player->clearEvents();
        auto* layout = new ScoreLayout();
        LayoutSystem* system = scenestest::addSystem(scenestest::addPage(*layout, 0.75f), 0.1f, 0.1f);
        std::vector<VLMessage> events;
        size_t judged = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            if (item.track == kReferenceTrack) {
                scenestest::addNote(system, static_cast<int>(i), 0.1f + 0.02f * static_cast<float>(item.beat),
                                    static_cast<float>(item.beat), static_cast<float>(item.length), item.pitch);
                ++judged;
            }
            VLMessage m;
            m.setTimedNote(item.pitch, 0, item.beat, item.length, 90);
            m.meterNumerator = item.meterNumerator;
            m.meterDenominator = item.meterDenominator;
            m.track = item.track;
            events.push_back(m);
        }
        for (const Click& click : clicks) {
            VLMessage m;
            m.setTimedNote(click.accent ? 46 : 47, kMetronome, click.beat, 0.2, 90);
            m.track = 2;
            events.push_back(m);
        }
        player->insertEvents(events);
        player->setTempo(8.0);
        layout->computeCursorSpeeds();
        scene->navigator->setLayout(layout);
        delete scene->layout;
        scene->layout = layout;
        scene->clickStep = loadedClickStep;
        scene->mode = 1;
        scene->prepareTake(judged);
        if (first)
            show();
        runAudioBlocks();
    }

    // The voices of a bank started since the last call.
    std::vector<const VLVoice*> started(int bank, std::map<const VLVoice*, int32_t>& seen)
    {
        VLSynth* synth = VLSynthPlayer::getInstance()->synth();
        const VLInstrument* instrument = synth->instrument(bank);
        std::vector<const VLVoice*> out;
        std::map<const VLVoice*, int32_t> now;
        for (int i = 0; i < synth->activeVoiceCount(); ++i) {
            const VLVoice& v = synth->voice(i);
            if (v.instrument != instrument)
                continue;
            now[&v] = v.position;
            const auto was = seen.find(&v);
            if (was == seen.end() || v.position < was->second)
                out.push_back(&v);
        }
        seen = std::move(now);
        return out;
    }

    // What a take from the cursor let hear until the beat `until` (or its
    // end): the beats (rounded to the nearest whole or half) its notes and
    // clicks started at, and the digit shown on each whole beat.
    struct Heard {
        std::vector<std::pair<double, int>> notes;  // beat, pitch
        std::vector<double> clicks;
        std::map<int, std::string> digits;
        double countInEnd = 0.0;
        double lowest = 0.0;  // the lowest beat the player read
        int ticks = 0;        // until the take ended or reached `until`
    };
    Heard takeFrom(double cursor, double until)
    {
        return takeAfter([&] { scene->seek(cursor); }, until);
    }
    // The same with the cursor put where place puts it, from a stopped take.
    template <typename Place>
    Heard takeAfter(Place place, double until)
    {
        Heard heard;
        testing::internal::CaptureStdout();
        scene->stop();
        place();
        tick(2);
        std::map<const VLVoice*, int32_t> notes;
        std::map<const VLVoice*, int32_t> clicks;
        started(0, notes);
        started(kMetronome, clicks);
        scene->play();
        heard.countInEnd = scene->countInEndBeat;
        heard.lowest = scene->currentBeat();
        auto rounded = [](double beat) { return std::round(beat * 2.0) / 2.0; };
        for (; heard.ticks < 5000 && scene->playing && scene->currentBeat() < until; ++heard.ticks) {
            tick(2);
            const double beat = scene->currentBeat();
            if (scene->playing)
                heard.lowest = std::min(heard.lowest, beat);
            for (const VLVoice* v : started(0, notes))
                heard.notes.emplace_back(rounded(beat), v->pitch);
            for (size_t k = started(kMetronome, clicks).size(); k > 0; --k)
                heard.clicks.push_back(rounded(beat));
            const std::string digit = messageShown(*scene);
            if (!digit.empty())
                heard.digits.emplace(static_cast<int>(std::floor(beat + 1e-6)), digit);
        }
        testing::internal::GetCapturedStdout();
        return heard;
    }

    static constexpr int kMetronome = 4;
};

// Play from the start of a half note followed by a half rest, from inside
// it and at its end (the rest's start, and up to a sample past it, as a
// seek lands), in a piece (4/4: three quarters and a quarter rest, the half
// note on beats 4 to 6, the half rest, four quarters) and in a score that
// ends on that rest: the take comes in on the half note after its
// count-in, never on a rest. From inside the rest no note sounds: in the
// piece the take comes in on the next note; in the score that ends on the
// rest nothing is left to play, and the take ends at once, with no count-in
// that moves the player back and no clicks.
TEST_F(SCRLSceneResumeTest, ANoteFollowedByARestIsPlayedFromItsStart)
{
    struct Score {
        const char* name;
        std::vector<Item> items;
        int clicks;
    };
    const std::vector<Item> opening = {{0, 1, 55}, {1, 1, 57}, {2, 1, 59}, {3, 1, 0}, {4, 2, 60}, {6, 2, 0}};
    std::vector<Item> inPiece = opening;
    for (int b = 8; b < 12; ++b)
        inPiece.push_back({static_cast<double>(b), 1, 62});
    const Score scores[] = {{"in a piece", inPiece, 12}, {"at the score's end", opening, 8}};
    // Half a sample at the takes' 8 beats a second: a seek lands on the
    // next whole sample.
    const double halfSample = 0.5 * 8.0 / VLSynthPlayer::getInstance()->synth()->sampleRate();
    struct Case {
        const char* name;
        double cursor;
        // The note the take comes in on, in the piece; in the score that
        // ends on the rest, none after the half note: the take ends at once.
        double resume;
        int pitch;
    };
    const Case cases[] = {{"from its start", 4.0, 4.0, 60},
                          {"from inside it", 5.5, 4.0, 60},
                          {"at its end", 6.0, 4.0, 60},
                          {"a sample past its end", 6.0 + halfSample, 4.0, 60},
                          {"inside the rest", 6.5, 8.0, 62},
                          {"inside the rest, well past the note", 7.0, 8.0, 62}};
    for (const Score& score : scores) {
        SCOPED_TRACE(score.name);
        std::vector<Click> clicks;
        for (int b = 0; b < score.clicks; ++b)
            clicks.push_back({static_cast<double>(b), b % 4 == 0});
        buildScore(score.items, clicks, 1.0);
        if (HasFatalFailure())
            return;
        const bool endsOnTheRest = score.clicks == 8;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const bool nothingLeft = endsOnTheRest && c.resume > 4.0;
            const Heard heard = takeFrom(c.cursor, nothingLeft ? 100.0 : c.resume + 0.5);
            if (nothingLeft) {
                EXPECT_TRUE(scene->finished || scene->resultsShown) << "the take did not end";
                EXPECT_LE(heard.ticks, 100) << "the take did not end at once";
                EXPECT_GE(heard.lowest, c.cursor) << "a count-in moved the player back";
                EXPECT_TRUE(heard.notes.empty()) << ::testing::PrintToString(heard.notes);
                EXPECT_TRUE(heard.clicks.empty()) << ::testing::PrintToString(heard.clicks);
                continue;
            }
            EXPECT_DOUBLE_EQ(heard.countInEnd, c.resume) << "the music comes in on the note";
            if (heard.notes.empty()) {
                ADD_FAILURE() << "nothing was played";
                continue;
            }
            EXPECT_EQ(heard.notes.front(), (std::pair<double, int>{c.resume, c.pitch}))
                << ::testing::PrintToString(heard.notes);
            // Its count-in: the two bars before the note, a click a beat.
            std::vector<double> countIn;
            for (double beat : heard.clicks)
                if (beat < c.resume)
                    countIn.push_back(beat);
            std::vector<double> expected;
            for (double beat = c.resume - 8.0; beat < c.resume; beat += 1.0)
                expected.push_back(beat);
            EXPECT_EQ(countIn, expected);
        }
    }
}

// Play with the cursor on a note's start comes in on that note, never on
// the note before it that ends there: an eighth on 5.5-6 before a quarter
// on 6, a sixteenth on 8.25-8.5 before an eighth on 8.5, the cursor put on
// 6 and 8.5 by a seek (the position slider's way), by Next from before the
// note and by Back from inside it, on the beat the player then reads. Beside
// them, a cursor inside a note (as a Pause leaves it) still comes in on that
// note's start.
TEST_F(SCRLSceneResumeTest, PlayFromANotesStartComesInOnThatNote)
{
    const std::vector<Item> items = {{4, 1, 60},    {5, 0.5, 62},    {5.5, 0.5, 64}, {6, 1, 65}, {7, 1, 67},
                                     {8, 0.25, 69}, {8.25, 0.25, 71}, {8.5, 0.5, 72}, {9, 1, 74}, {10, 2, 76}};
    std::vector<Click> clicks;
    for (int b = 0; b <= 12; ++b)
        clicks.push_back({static_cast<double>(b), b % 4 == 0});
    buildScore(items, clicks, 1.0);
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    // A press of Next or Back from the beat given, as the control bar makes it.
    auto press = [&](JexComponent* button, double from) {
        return [this, button, from] {
            scene->seek(from);
            scene->actionPerformed(button);
        };
    };
    struct Case {
        const char* name;
        std::function<void()> place;
        double cursor;  // where the cursor stands
        double resume;
        int pitch;
    };
    const Case cases[] = {
        {"6 by a seek", [&] { scene->seek(6.0); }, 6.0, 6.0, 65},
        {"6 by Next", press(scene->nextButton, 5.7), 6.0, 6.0, 65},
        {"6 by Back", press(scene->prevButton, 6.3), 6.0, 6.0, 65},
        {"8.5 by a seek", [&] { scene->seek(8.5); }, 8.5, 8.5, 72},
        {"8.5 by Next", press(scene->nextButton, 8.3), 8.5, 8.5, 72},
        {"8.5 by Back", press(scene->prevButton, 8.7), 8.5, 8.5, 72},
        {"inside the quarter on 6", [&] { scene->seek(6.4); }, 6.4, 6.0, 65},
        {"inside the sixteenth on 8.25", [&] { scene->seek(8.4); }, 8.4, 8.25, 71},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double cursor = -1.0;
        const Heard heard = takeAfter(
            [&] {
                c.place();
                cursor = player->currentBeat();
            },
            c.resume + 0.3);
        ASSERT_NEAR(cursor, c.cursor, 1e-3) << "the cursor was not put on the beat";
        EXPECT_NEAR(heard.countInEnd, c.resume, 1e-3) << "the music comes in on the note";
        ASSERT_FALSE(heard.notes.empty()) << "nothing was played";
        EXPECT_EQ(heard.notes.front().second, c.pitch) << ::testing::PrintToString(heard.notes);
        for (const auto& [beat, pitch] : heard.notes)
            EXPECT_GE(beat, std::floor(c.resume * 2.0) / 2.0) << "a note (" << pitch << ") before the resume point";
    }
}

// Play in a rest of the part being judged comes in on a note of that part
// only. A melody with 69 on 8-10, 71 on 10-12, a rest on 12-14 and 72 on
// 14-16, and held over the rest either a note of the accompaniment (8-16),
// or lower voices of the judged part (64 on 10-14, 52 on 8-16) with an
// accompaniment note starting after them (11-16). Inside the rest the take
// resumes at the judged part's note sounding there, the latest to start
// (10, where 71 and 64 start, never 8), or with none, at the part's next
// note (14), never at the accompaniment's; at the end of 71 (and a sample
// past it) at 71. Each after its count-in, with no note before it. A part
// without any note (only a rest) leaves the accompaniment to play: Play
// resumes at its notes.
TEST_F(SCRLSceneResumeTest, PlayInARestResumesAtANoteOfThePartJudged)
{
    const std::vector<Item> melody = {{8, 2, 69}, {10, 2, 71}, {12, 2, 0}, {14, 2, 72}};
    std::vector<Item> accompanied = melody;
    accompanied.push_back({8, 8, 57, 4, 4, kAccompanimentTrack});
    std::vector<Item> voices = melody;
    voices.push_back({10, 4, 64});
    voices.push_back({8, 8, 52});
    voices.push_back({11, 5, 57, 4, 4, kAccompanimentTrack});
    const std::vector<Item> accompanimentAlone = {
        {8, 8, 0}, {8, 2, 57, 4, 4, kAccompanimentTrack}, {10, 2, 59, 4, 4, kAccompanimentTrack}};
    const double halfSample = 0.5 * 8.0 / VLSynthPlayer::getInstance()->synth()->sampleRate();
    struct Case {
        const char* name;
        double cursor;
        double resume;
        std::vector<int> pitches;  // the notes the take comes in on
    };
    struct Score {
        const char* name;
        std::vector<Item> items;
        std::vector<Case> cases;
    };
    const Score scores[] = {
        {"an accompaniment note held over the rest",
         accompanied,
         {{"in the rest", 12.5, 14.0, {72}},
          {"a beat into the rest", 13.0, 14.0, {72}},
          {"half a beat before the next note", 13.5, 14.0, {72}},
          {"at the end of the note before the rest", 12.0, 10.0, {71}},
          {"a sample past that end", 12.0 + halfSample, 10.0, {71}},
          {"inside the note before the rest", 11.0, 10.0, {71}}}},
        {"lower voices of the judged part held over the rest",
         voices,
         {{"in the rest", 12.5, 10.0, {64, 71}},
          {"a beat into the rest", 13.0, 10.0, {64, 71}},
          {"at the end of the note before the rest", 12.0, 10.0, {64, 71}}}},
        {"a part with no note, the accompaniment alone", accompanimentAlone, {{"inside a note", 10.5, 10.0, {59}}}},
    };
    for (const Score& score : scores) {
        SCOPED_TRACE(score.name);
        std::vector<Click> clicks;
        for (int b = 0; b <= 16; ++b)
            clicks.push_back({static_cast<double>(b), b % 4 == 0});
        buildScore(score.items, clicks, 1.0);
        if (HasFatalFailure())
            return;
        for (const Case& c : score.cases) {
            SCOPED_TRACE(c.name);
            const Heard heard = takeFrom(c.cursor, c.resume + 0.5);
            EXPECT_DOUBLE_EQ(heard.countInEnd, c.resume) << "the music comes in on the note";
            std::vector<int> first;
            for (const auto& [beat, pitch] : heard.notes) {
                EXPECT_GE(beat, c.resume) << "a note (" << pitch << ") before the resume point";
                if (beat == c.resume)
                    first.push_back(pitch);
            }
            std::sort(first.begin(), first.end());
            EXPECT_EQ(first, c.pitches) << "heard " << ::testing::PrintToString(heard.notes);
            // Its count-in: from two bars before the next bar line, a click a beat.
            const double firstClick = std::ceil(c.resume / 4.0) * 4.0 - 8.0;
            std::vector<double> countIn;
            for (double beat : heard.clicks)
                if (beat < c.resume)
                    countIn.push_back(beat);
            std::vector<double> expected;
            for (double beat = firstClick; beat < c.resume; beat += 1.0)
                expected.push_back(beat);
            EXPECT_EQ(countIn, expected);
        }
    }
}

// A lesson loaded in 6/8 (its click step 3) with a passage in 4/4: a
// count-in in 6/8 clicks every third beat, then one from beat 38 in the
// 4/4 passage (bar lines 24, 28, ... 40) clicks on every beat of its two
// bars, 32 to 37, and each of its digits, "1" on 36 and "2" on 37, has its
// click. The step of an earlier count-in, or the one loading set for the
// lesson's first meter, does not carry over into another meter.
TEST_F(SCRLSceneResumeTest, EachCountInClicksInTheMeterItResumesIn)
{
    std::vector<Item> items;
    std::vector<Click> clicks;
    for (int b = 0; b < 24; ++b) {
        items.push_back({static_cast<double>(b), 1, 60 + b % 5, 6, 8});
        if (b % 3 == 0)
            clicks.push_back({static_cast<double>(b), b % 6 == 0});
    }
    for (int b = 24; b < 40; ++b) {
        items.push_back({static_cast<double>(b), 1, 60 + b % 5, 4, 4});
        clicks.push_back({static_cast<double>(b), b % 4 == 0});
    }
    buildScore(items, clicks, 3.0);
    if (HasFatalFailure())
        return;

    const Heard sixEight = takeFrom(0.0, 0.5);
    EXPECT_DOUBLE_EQ(sixEight.countInEnd, 0.0);
    std::vector<double> countIn;
    for (double beat : sixEight.clicks)
        if (beat < 0.0)
            countIn.push_back(beat);
    EXPECT_EQ(countIn, (std::vector<double>{-12, -9, -6, -3})) << "6/8: a click every third beat";

    // The cursor inside the note on 38 resumes at its start.
    const Heard fourFour = takeFrom(38.5, 38.5);
    EXPECT_DOUBLE_EQ(fourFour.countInEnd, 38.0);
    countIn.clear();
    for (double beat : fourFour.clicks)
        if (beat < 38.0)
            countIn.push_back(beat);
    EXPECT_EQ(countIn, (std::vector<double>{32, 33, 34, 35, 36, 37})) << "4/4: a click every beat";
    EXPECT_EQ(fourFour.digits, (std::map<int, std::string>{{36, "1"}, {37, "2"}}));
    EXPECT_DOUBLE_EQ(scene->clickStep, 3.0) << "the lesson's own step stays as loading set it";
}

} // namespace
