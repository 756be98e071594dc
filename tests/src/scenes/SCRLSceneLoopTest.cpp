// The practice loop of the score game across what a player does after it:
// leaving the game and launching an assessed lesson, switching the lesson
// to assessment, launching another practice lesson. Whatever comes after a
// loop, the next take plays to its end and is submitted. Real lessons are
// loaded and played through the process's audio engine (its stream never
// started), 10 ms blocks each followed by a tick, as the main thread would.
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

#include <chrono>
#include <cstdlib>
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
    void slide(JexScaledSlider* slider, float value)
    {
        testing::internal::CaptureStdout();
        slider->setValue(value);
        scene->valueChanged(slider, value);
        testing::internal::GetCapturedStdout();
    }

    // Practice with Loop ticked from bar 2 to the end of bar 3, played until
    // the loop has taken the player back at least once.
    void practiseALoop()
    {
        ASSERT_EQ(scene->mode, 1);
        slide(scene->loopEndSlider, 12.0f);
        slide(scene->loopStartSlider, 4.0f);
        scene->loopCheck->setChecked(true);
        press(scene->loopCheck);
        ASSERT_TRUE(scene->loopEnabled);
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

} // namespace
