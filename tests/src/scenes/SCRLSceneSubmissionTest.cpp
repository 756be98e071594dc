// A take's submission on the whole scene while its recording is being made
// in the background: the result screen says so and its buttons do nothing,
// a new lesson calls it off, a new attempt after it ticks again, and an
// application ending meanwhile leaves neither a file nor a thread. Real
// lessons are played through the process's audio engine (its stream never
// started), 10 ms blocks each followed by a tick; the completions come
// through the application's main loop, which the test runs.
//
// The test programs' hold (VLONE_TEST_SUBMISSION_DELAY_MS, set up by
// switches/SCRLTestSwitches.cpp) keeps a submission in flight for as long
// as a case needs.
#include "SCRLScene.h"

#include "JexButtonImaged.h"
#include "JexLabel.h"
#include "SCRLBackgroundWorker.h"
#include "SCRLPresentationLayer.h"
#include "SCRLResultSubmission.h"
#include "WFBackgroundWorker.h"
#include "ScoreGameTestSupport.h"
#include "VLAudioEngine.h"
#include "VLGameListener.h"
#include "VLSynthPlayer.h"
#include "VLTestSupport.h"

#include "label_nodes/CCLabelTTF.h"
#include "sprite_nodes/CCSprite.h"
#include "layers_scenes/CCScene.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace engine2d;

namespace {

size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class SCRLSceneSubmissionTest : public scenestest::ScoreGameTakeTest {
protected:
    void TearDown() override
    {
        unsetenv("VLONE_TEST_SUBMISSION_DELAY_MS");
        // Nothing of this test's submissions is left for the next test.
        testing::internal::CaptureStdout();
        endSceneBackgroundWork();
        scenestest::runMainLoop();
        testing::internal::GetCapturedStdout();
        ScoreGameTakeTest::TearDown();
    }

    // A launch of the six-measure lesson at the fastest forced tempo,
    // assessed; with autoSubmit 1 it submits by itself at the end of the
    // take, with 0 its result screen waits for Save score.
    void launch(const std::string& name, int autoSubmit)
    {
        SCRLGameInfo info = fastLesson("two-parts-4-4.musicxml", name);
        info.forceModeAssessment = 1;
        info.autoSubmit = autoSubmit;
        show(info);
        if (HasFatalFailure())
            return;
        scene->tick(0.01f);  // the view home
        ASSERT_TRUE(scene->viewReady);
    }
    // Plays a take from the start until its result screen shows or it is
    // submitted by itself (30 s of audio at most).
    bool playTake()
    {
        testing::internal::CaptureStdout();
        scene->play();
        said += testing::internal::GetCapturedStdout();
        for (int i = 0; i < 3000; ++i) {
            step();
            if (scene->resultsShown || scene->submitting)
                return true;
        }
        return false;
    }
    // The recording files (and temporary ones) left in the scratch folder.
    std::vector<std::string> recordings() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".opus") != std::string::npos)
                found.push_back(name);
        }
        return found;
    }

    // What the message line shows once the widgets are laid out again (as
    // every control set does): its text when the label is drawn, else "".
    std::string messageShown()
    {
        scene->presentation->relayout();
        CCLabelTTF* label = scene->messageLabel->getLabel();
        return label && label->getOpacity() > 0 ? scene->messageLabel->getText() : std::string();
    }
    // The result screen's buttons drawn dimmed, by name.
    std::vector<std::string> resultButtonsDimmed()
    {
        scene->presentation->relayout();
        std::vector<std::string> dimmed;
        for (const auto& [name, button] : resultRow()) {
            if (button->isDisabled() || (button->getImage() && button->getImage()->getOpacity() < 255))
                dimmed.emplace_back(name);
        }
        return dimmed;
    }

};

// While the take is saved its result screen says so, light on its dark
// background, its buttons dimmed as disabled ones are, and neither its
// buttons nor a tap on the score do anything; it is posted once, still
// saying so, and the next attempt's screen is live again.
TEST_F(SCRLSceneSubmissionTest, TheResultScreenWaitsWhileTheTakeIsSaved)
{
    launch("first", 0);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(playTake());
    ASSERT_TRUE(scene->resultsShown);
    ASSERT_TRUE(resultButtonsDimmed().empty()) << "dimmed before saving";
    setenv("VLONE_TEST_SUBMISSION_DELAY_MS", "1500", 1);
    press(scene->saveButton);
    ASSERT_TRUE(scene->submitting);
    ASSERT_NE(scene->messageLabel->getLabel(), nullptr);
    EXPECT_EQ(messageShown(), "Saving your take...");
    const ccColor3B colour = scene->messageLabel->getLabel()->getColor();
    EXPECT_GE(std::min({colour.r, colour.g, colour.b}), 200) << "light on the dark background";
    EXPECT_EQ(resultButtonsDimmed().size(), 4u) << "Start over, Save score, Discard and Replay";

    const int mode = scene->mode;
    const std::vector<std::pair<const char*, JexComponent*>> buttons = {
        {"Start over", scene->startOverButton}, {"Redo", scene->redoButton},   {"Replay", scene->replayButton},
        {"Discard", scene->discardButton},       {"Exit", scene->exitButton},   {"Save score", scene->saveButton},
        {"end Redo", scene->endRedoButton}};
    for (const auto& [name, button] : buttons) {
        SCOPED_TRACE(name);
        const size_t before = countOf(said, "takes no action");
        press(button);
        EXPECT_EQ(countOf(said, "takes no action"), before + 1);
        EXPECT_EQ(listener.exits, 0);
        EXPECT_EQ(scene->mode, mode);
        EXPECT_FALSE(scene->playing);
        EXPECT_TRUE(scene->submitting);
    }
    testing::internal::CaptureStdout();
    scene->touchPressed(500.0f, 400.0f);
    scene->touchReleased(500.0f, 400.0f);
    said += testing::internal::GetCapturedStdout();
    EXPECT_FALSE(scene->playing) << "a tap on the score started a take";
    EXPECT_TRUE(listener.posts.empty()) << "posted before the recording was made";

    ASSERT_TRUE(awaitPost(0)) << said;
    // Posted once: the main loop runs on a while and no second post comes.
    runMainLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(listener.posts.size(), 1u);
    EXPECT_NE(listener.posts[0].find("&recording="), std::string::npos);
    EXPECT_FALSE(scene->submitting);
    // The window keeps the game's last picture until the site answers: a
    // frame drawn after the hand-over still says the take is being saved.
    EXPECT_EQ(messageShown(), "Saving your take...");
    EXPECT_EQ(resultButtonsDimmed().size(), 4u);
    EXPECT_TRUE(recordings().empty());
    // A new attempt puts the screen back: no saving line, live buttons.
    press(scene->startOverButton);
    EXPECT_EQ(scene->messageLabel->getText().find("Saving"), std::string::npos) << "the saving line stays";
    for (const auto& [name, button] : resultRow())
        EXPECT_FALSE(button->isDisabled()) << name;
    EXPECT_FALSE(scene->endRedoButton->isDisabled());
}

// A submission that fails (no worker to make the recording) or is called
// off (as the window does when another lesson is launched) leaves the result
// screen as it was before Save score: its buttons live again, its title in
// place of the saving line, which no later layout shows again; a called-off
// encoding says so in one line, with nothing of the codec's.
TEST_F(SCRLSceneSubmissionTest, AFailedOrCalledOffSubmissionLeavesTheResultScreenLive)
{
    const struct {
        const char* name;
        bool fails;
    } cases[] = {{"failed", true}, {"called off", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launch(c.name[0] == 'f' ? "failing" : "calledoff", 0);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(playTake());
        ASSERT_TRUE(scene->resultsShown);
        const std::string title = messageShown();
        ASSERT_FALSE(title.empty()) << "the result screen shows no title";
        said.clear();
        if (c.fails) {
            // The worker has stopped: the recording cannot be made.
            sceneBackgroundWorker().stop();
            press(scene->saveButton);
        } else {
            setenv("VLONE_TEST_SUBMISSION_DELAY_MS", "60000", 1);
            press(scene->saveButton);
            ASSERT_TRUE(scene->submitting);
            EXPECT_EQ(resultButtonsDimmed().size(), 4u);
            testing::internal::CaptureStdout();
            scrl::cancelSubmissions("another lesson is launched");
            said += testing::internal::GetCapturedStdout();
            ASSERT_TRUE(runMainLoopUntil([&] { return !scene->submitting; }, "the called-off submission to end"))
                << said;
        }
        EXPECT_FALSE(scene->submitting);
        for (int i = 0; i < 5; ++i)
            step();
        EXPECT_TRUE(resultButtonsDimmed().empty()) << "still dimmed: " << testing::PrintToString(resultButtonsDimmed());
        EXPECT_EQ(messageShown(), title);
        EXPECT_EQ(scene->messageLabel->getText().find("Saving"), std::string::npos);
        EXPECT_TRUE(listener.posts.empty());
        EXPECT_EQ(countOf(said, "ERROR"), 0u) << said;
        if (!c.fails) {
            EXPECT_EQ(countOf(said, "Submission cancelled"), 1u) << said;
        }
        // The buttons act again: Start over begins a new attempt.
        press(scene->startOverButton);
        EXPECT_FALSE(scene->resultsShown && scene->viewReady) << "Start over did nothing";
        unsetenv("VLONE_TEST_SUBMISSION_DELAY_MS");
        testing::internal::CaptureStdout();
        endSceneBackgroundWork();
        scenestest::runMainLoop();
        said += testing::internal::GetCapturedStdout();
    }
}

// A new lesson loaded while the take before is saved: that take is called
// off (one line, nothing posted, no file) and the new lesson's own take
// plays to its end and is posted.
TEST_F(SCRLSceneSubmissionTest, ANewLessonCallsOffTheTakeBeingSaved)
{
    launch("first", 0);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(playTake());
    setenv("VLONE_TEST_SUBMISSION_DELAY_MS", "60000", 1);
    press(scene->saveButton);
    ASSERT_TRUE(scene->submitting);

    launch("next", 1);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(scene->submitting);
    EXPECT_EQ(countOf(said, "Submission cancelled (a new lesson is loading)"), 1u) << said;
    unsetenv("VLONE_TEST_SUBMISSION_DELAY_MS");
    // Nothing is posted: the main loop runs on a while and no post comes.
    runMainLoopFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(listener.posts.empty()) << "the take of the lesson before was posted";
    EXPECT_TRUE(recordings().empty());

    // The new take: the scheduler runs its tick, and it is posted once.
    scene->tickScheduled = false;
    host.tick();
    EXPECT_TRUE(scene->tickScheduled) << "the new lesson's tick is not scheduled";
    ASSERT_TRUE(playTake());
    ASSERT_TRUE(awaitPost(0)) << said;
    // Posted once: the main loop runs on a while and no second post comes.
    runMainLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(listener.posts.size(), 1u);
    EXPECT_EQ(countOf(said, "Submission cancelled"), 1u) << said;
    EXPECT_TRUE(recordings().empty());
}

// Start over after a take was posted: the new attempt's tick runs again
// (the submission had unscheduled it), and its take is posted too.
TEST_F(SCRLSceneSubmissionTest, ANewAttemptAfterASubmissionTicksAgain)
{
    launch("first", 0);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(playTake());
    press(scene->saveButton);
    ASSERT_TRUE(awaitPost(0)) << said;
    ASSERT_FALSE(scene->tickScheduled) << "the submission ends the ticking";

    press(scene->startOverButton);
    for (int i = 0; i < 3; ++i)
        host.tick();
    EXPECT_TRUE(scene->tickScheduled) << "the new attempt's tick is not scheduled";
    ASSERT_TRUE(playTake());
    press(scene->saveButton);
    ASSERT_TRUE(awaitPost(1)) << said;
    EXPECT_EQ(listener.posts.size(), 2u);
}

// The application ends while the take is saved: the submission is called
// off at once (one line), nothing is posted, no recording file is left and
// no thread of the worker is running.
TEST_F(SCRLSceneSubmissionTest, QuittingDuringASubmissionLeavesNoFileAndNoThread)
{
    launch("first", 0);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(playTake());
    // The worker's thread, named by a job of the test's own.
    std::atomic<pid_t> workerThread{0};
    ASSERT_TRUE(sceneBackgroundWorker().post([&workerThread] { workerThread = gettid(); }));
    const auto threadLimit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (workerThread.load() == 0 && std::chrono::steady_clock::now() < threadLimit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(workerThread.load(), 0) << "waited 30 s for the worker to run a job; it did not";
    ASSERT_TRUE(vltest::threadRuns(workerThread.load()));

    setenv("VLONE_TEST_SUBMISSION_DELAY_MS", "60000", 1);
    press(scene->saveButton);
    ASSERT_TRUE(scene->submitting);
    // The job under way: its recording written, the hold begun.
    const auto jobLimit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (recordings().empty() && std::chrono::steady_clock::now() < jobLimit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(recordings().empty()) << "waited 30 s for the submission to write its recording; it did not";

    const auto quitAt = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    endSceneBackgroundWork();
    said += testing::internal::GetCapturedStdout();
    const auto waited = std::chrono::steady_clock::now() - quitAt;
    EXPECT_LT(waited, std::chrono::seconds(30)) << "the end waited out the submission's hold";
    EXPECT_TRUE(vltest::threadGone(workerThread.load())) << "the worker's thread is left";
    EXPECT_TRUE(recordings().empty());
    EXPECT_EQ(countOf(said, "Submission cancelled (the application is ending)"), 1u) << said;
    // Nothing is posted: the main loop runs on a while and no post comes.
    runMainLoopFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(listener.posts.empty());
}

} // namespace
