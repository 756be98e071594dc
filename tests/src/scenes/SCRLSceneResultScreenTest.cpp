// The score game's result screen on the whole scene with real lessons,
// played through the process's audio engine (its stream never started) in
// 10 ms blocks of silence, each followed by a tick, as the main thread
// would: what leaving a replay of the take comes back to, and what a new
// take started from the result screen shows.
#include "SCRLScene.h"

#include "JexButton.h"
#include "JexButtonImaged.h"
#include "JexGridPanel.h"
#include "JexToggleButton.h"
#include "SCRLDynamicLayer.h"
#include "SCRLPresentationLayer.h"
#include "ScoreGameTestSupport.h"
#include "ScoreLayout.h"
#include "VLAudioEngine.h"
#include "VLSynthPlayer.h"

#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine2d;

namespace {

class SCRLSceneResultScreenTest : public scenestest::ScoreGameTakeTest {
protected:
    // A fixture lesson at the fastest forced tempo, its results sent only
    // by Save score; forceModeAssessment -10 is a practice launch, 1 an
    // assessed one.
    void launch(const std::string& file, int forceModeAssessment)
    {
        SCRLGameInfo info = fastLesson(file, "lesson" + std::to_string(++launches));
        info.forceModeAssessment = forceModeAssessment;
        info.autoSubmit = 0;
        show(info);
        if (HasFatalFailure())
            return;
        step();  // the view home
        ASSERT_TRUE(scene->viewReady);
    }
    // An assessed lesson launched and its take played to its result screen.
    void playAssessedTake(const std::string& file)
    {
        launch(file, 1);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(scene->mode, 0);
        testing::internal::CaptureStdout();
        scene->play();
        said += testing::internal::GetCapturedStdout();
        ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << said;
    }
    // The judged notes' boxes the score shows.
    size_t judgedMarks()
    {
        size_t boxes = 0;
        scene->presentation->results().forEachBox(scene->layout->notes, 0, [&](const LayoutNote*, int) { ++boxes; });
        return boxes + scene->presentation->getDynamicLayer()->copyBoxes().size();
    }
    // The marks of notes being judged (a row growing with the cursor).
    size_t runningMarks() { return scene->presentation->getDynamicLayer()->copyMarkRows().size(); }
    // The result screen's buttons shown and live (not disabled), by name;
    // the names of those that are not.
    std::vector<std::string> deadResultButtons()
    {
        std::vector<std::string> dead;
        for (const auto& [name, button] : resultRow()) {
            if (!button->isShown() || button->isDisabled())
                dead.emplace_back(name);
        }
        return dead;
    }

    // A tap on the score as the player gives it: pressed and released at
    // one point, 300 points below the top of the view and left of its
    // middle (above the control bar, right of the options panel).
    void tap()
    {
        const float y = scene->viewPosition().y + 300.0f;
        testing::internal::CaptureStdout();
        scene->touchPressed(500.0f, y);
        scene->touchReleased(500.0f, y);
        said += testing::internal::GetCapturedStdout();
    }
    size_t starts() const
    {
        size_t count = 0;
        for (size_t at = said.find("play from"); at != std::string::npos; at = said.find("play from", at + 1))
            ++count;
        return count;
    }
    // A tap on a waiting result screen: nothing starts, and the screen stays
    // (or comes) with its results and its live buttons.
    void tapLeavesTheResultScreen(const char* what)
    {
        SCOPED_TRACE(what);
        // Shown, or due at the next tick (a replay just left).
        ASSERT_TRUE(scene->resultsShown || scene->finished);
        const size_t before = starts();
        const std::vector<NoteResult> take = scene->results;
        // Replay belongs to an assessed take's row only.
        const std::vector<std::string> hidden =
            scene->mode == 1 ? std::vector<std::string>{"Replay"} : std::vector<std::string>{};
        tap();
        for (int i = 0; i < 20; ++i)
            step();
        EXPECT_EQ(starts(), before) << "a take started";
        EXPECT_FALSE(scene->playing);
        EXPECT_TRUE(scene->resultsShown);
        EXPECT_EQ(deadResultButtons(), hidden) << "the result row changed";
        EXPECT_EQ(scene->results.size(), take.size()) << "the take's results changed";
        EXPECT_NE(said.find("the tap takes no action"), std::string::npos);
        EXPECT_TRUE(listener.posts.empty()) << "the take was posted";
        EXPECT_EQ(listener.exits, 0) << "the game was left";
    }

    int launches = 0;
};

// A tap on the score while a take's result waits for Save score, Discard or
// Start over starts nothing (it would drop the take unasked): on a practice
// take's result screen, on an assessed take's, at the end of its replay and
// after the replay is left, and in the moment between the take's end and the
// tick that shows its result screen. Start over, then a tap, plays; so does a
// tap on a paused take, which plays on.
TEST_F(SCRLSceneResultScreenTest, ATapOnAWaitingResultScreenStartsNothing)
{
    launch("four-notes-4-4.musicxml", -10);
    if (HasFatalFailure())
        return;
    testing::internal::CaptureStdout();
    scene->play();
    said += testing::internal::GetCapturedStdout();
    // The take plays on to its end with no tick: the tap comes when the
    // audio thread has handed the end over and no tick has taken it yet.
    ASSERT_TRUE(stepUntil([&] { return scene->currentBeat() >= 1.0; })) << said;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    std::vector<float> out(441 * 2);
    for (int i = 0; i < 3000 && !player->isStopped(); ++i)
        VLAudioEngine::getInstance()->process(nullptr, out.data(), 441);
    ASSERT_TRUE(player->isStopped()) << "the practice take did not end";
    ASSERT_FALSE(scene->resultsShown);
    const size_t before = starts();
    tap();
    EXPECT_EQ(starts(), before) << "a tap between the take's end and its result screen started a take";
    EXPECT_FALSE(scene->playing);
    ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << said;
    tapLeavesTheResultScreen("practice take");

    // Start over: the score again, and a tap plays.
    press(scene->startOverButton);
    ASSERT_TRUE(stepUntil([&] { return scene->viewReady && !scene->resultsShown; })) << said;
    tap();
    EXPECT_EQ(starts(), before + 1) << "a tap after Start over did not play";
    ASSERT_TRUE(scene->playing);
    // Paused (the play button), a tap plays the take on.
    ASSERT_TRUE(stepUntil([&] { return scene->currentBeat() >= 0.5; })) << said;
    press(scene->playButton);
    ASSERT_FALSE(scene->playing);
    tap();
    EXPECT_EQ(starts(), before + 2) << "a tap on the paused take did not play";
    EXPECT_TRUE(scene->playing);
}

TEST_F(SCRLSceneResultScreenTest, ATapOnAnAssessedTakesResultOrItsReplayStartsNothing)
{
    playAssessedTake("four-notes-4-4.musicxml");
    if (HasFatalFailure())
        return;
    tapLeavesTheResultScreen("assessed take");

    press(scene->replayButton);
    ASSERT_EQ(scene->mode, 2);
    ASSERT_TRUE(stepUntil([&] { return scene->optionsGrid->isShown(); }));
    press(scene->playButton);
    ASSERT_TRUE(scene->playing);
    ASSERT_TRUE(stepUntil([&] { return scene->resultsShown && !scene->playing; })) << said;
    tapLeavesTheResultScreen("the replay's end");

    // The replay left: its tap comes before the tick that shows the take's
    // result screen again.
    press(scene->exitModeButton);
    ASSERT_EQ(scene->mode, 0);
    ASSERT_TRUE(scene->finished);
    tapLeavesTheResultScreen("the replay left");
}

// A practice take played through: its result screen, Options, then Play.
// The new take starts with none of the old take's marks, not even the
// running mark of its last note, whose judging the take's end cut off.
TEST_F(SCRLSceneResultScreenTest, ANewTakeFromAResultScreenShowsNoOldMarks)
{
    launch("four-notes-4-4.musicxml", -10);
    if (HasFatalFailure())
        return;
    testing::internal::CaptureStdout();
    scene->play();
    said += testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << said;
    ASSERT_GT(judgedMarks(), 0u) << "the take left no marks to look for";
    ASSERT_GT(runningMarks(), 0u) << "the take left no running mark to look for";

    press(scene->toolsButton);
    ASSERT_TRUE(stepUntil([&] { return scene->optionsGrid->isShown(); }));
    press(scene->playButton);
    ASSERT_TRUE(scene->playing);
    EXPECT_EQ(judgedMarks(), 0u);
    EXPECT_EQ(runningMarks(), 0u);
}

// A practice take paused after some notes were judged and played on: the
// marks of those notes stay.
TEST_F(SCRLSceneResultScreenTest, ATakePlayedOnAfterAPauseKeepsItsMarks)
{
    launch("two-parts-4-4.musicxml", -10);
    if (HasFatalFailure())
        return;
    testing::internal::CaptureStdout();
    scene->play();
    said += testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stepUntil([&] { return judgedMarks() >= 3 || scene->resultsShown; })) << said;
    ASSERT_FALSE(scene->resultsShown) << "the take ended before three notes were judged";
    press(scene->playButton);  // Pause
    ASSERT_FALSE(scene->playing);
    const size_t judged = judgedMarks();
    press(scene->playButton);  // Play
    ASSERT_TRUE(scene->playing);
    EXPECT_EQ(judgedMarks(), judged);
}

// An assessed take's result screen, Replay, and "Exit Replay Mode" from
// the options (before the replay is played, and after Play then Options
// paused it): the take's result screen again, with its results and its
// buttons live, and Save score posts the take with its recording.
TEST_F(SCRLSceneResultScreenTest, LeavingAReplayReturnsToTheTakesResultScreen)
{
    playAssessedTake("two-parts-4-4.musicxml");
    if (HasFatalFailure())
        return;
    const std::vector<NoteResult> take = scene->results;
    const int hits = scene->hitCount;
    const std::string accuracy = scene->presentation->getAccuracyLabel()->getString();
    ASSERT_FALSE(take.empty());
    ASSERT_TRUE(deadResultButtons().empty());

    for (const bool playedFirst : {false, true}) {
        SCOPED_TRACE(playedFirst ? "after Play, then Options" : "before the replay is played");
        press(scene->replayButton);
        ASSERT_EQ(scene->mode, 2);
        // The options open by themselves, as at a launch.
        ASSERT_TRUE(stepUntil([&] { return scene->optionsGrid->isShown(); }));
        if (playedFirst) {
            press(scene->playButton);
            for (int i = 0; i < 50; ++i)
                step();
            ASSERT_TRUE(scene->playing) << "the replay did not play";
            press(scene->toolsButton);
            ASSERT_FALSE(scene->playing);
            ASSERT_TRUE(stepUntil([&] { return scene->optionsGrid->isShown(); }));
        }
        ASSERT_TRUE(scene->exitModeButton->isShown());
        press(scene->exitModeButton);
        EXPECT_TRUE(stepUntil([&] { return scene->resultsShown; })) << "no result screen";
        EXPECT_EQ(scene->mode, 0) << "back in the assessed take's mode";
        EXPECT_FALSE(scene->playing);
        EXPECT_FALSE(scene->exitModeButton->isShown());
        EXPECT_FALSE(scene->optionsGrid->isShown());
        EXPECT_TRUE(deadResultButtons().empty()) << "not live: " << ::testing::PrintToString(deadResultButtons());
        ASSERT_EQ(scene->results.size(), take.size()) << "the take's results are gone";
        for (size_t i = 0; i < take.size(); ++i) {
            EXPECT_EQ(scene->results[i].noteId, take[i].noteId);
            EXPECT_EQ(scene->results[i].hit, take[i].hit);
        }
        EXPECT_EQ(scene->hitCount, hits);
        EXPECT_EQ(std::string(scene->presentation->getAccuracyLabel()->getString()), accuracy);
        EXPECT_EQ(scene->presentation->getAccuracyLabel()->getOpacity(), 255);
        // The view goes back over the score: the options panel slides out.
        for (int i = 0; i < 30; ++i)
            step();
        EXPECT_FLOAT_EQ(scene->viewPosition().x, 0.0f);
        EXPECT_TRUE(scene->resultsShown);
    }

    press(scene->saveButton);
    ASSERT_TRUE(awaitPost(0)) << said;
    ASSERT_EQ(listener.posts.size(), 1u);
    const std::string& body = listener.posts[0];
    EXPECT_NE(body.find("&assessment=1&"), std::string::npos) << body.substr(0, 200);
    const size_t recording = body.find("&format=opus&recording=");
    ASSERT_NE(recording, std::string::npos);
    EXPECT_GT(body.size(), recording + 100) << "the take's recording is missing";
}

} // namespace
