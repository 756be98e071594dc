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

    int launches = 0;
};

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
    launch("two-parts-4-4.musicxml", 1);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(scene->mode, 0);
    testing::internal::CaptureStdout();
    scene->play();
    said += testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stepUntil([&] { return scene->resultsShown; })) << said;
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
