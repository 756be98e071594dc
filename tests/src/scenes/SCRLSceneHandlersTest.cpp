/*
 * Drives SCRLScene through its button handler, touch handlers, loading and view resizing, then
 * reads back the scene's fields, the audio player and the printed lines. A test starts with
 * build(), which creates a scene that counts its transport calls, and gives up if that failed.
 * Handlers are called directly on the test's thread, except in one test that sends mouse events
 * through the window. Seeks and notes take effect when audio blocks are run, so runAudioBlocks()
 * stands between an action and a check of the beat or the voices. The player, audio engine and
 * director are shared by the whole process, which is why tests put events, voices and loops back.
 */
#include "SCRLScene.h"

#include "CountingListener.h"
#include "FakeLessonSite.h"
#include "JexButton.h"
#include "JexButtonImaged.h"
#include "JexCheckButton.h"
#include "JexGridPanel.h"
#include "JexLabel.h"
#include "JexScaledSlider.h"
#include "JexToggleButton.h"
#include "SCRLNavigator.h"
#include "SCRLNoteSender.h"
#include "SCRLPresentationLayer.h"
#include "SceneLessonBundles.h"
#include "ScenesTestSupport.h"
#include "ScoreLayout.h"
#include "VLAudioEngine.h"
#include "VLInstOsc.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "VLVoice.h"

#include "CCScheduler.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace engine2d;

namespace {

// The scene with a clock the test sets, counting the transport calls the
// handlers make (each still runs the scene's own operation).
class CountingScene : public SCRLScene {
public:
    // Virtual in the scene, so its timing follows now, which stays at 0 until a test moves it. No
    // test has to wait for real time to pass.
    double nowSeconds() override { return now; }
    // This is an override, so a play() the scene makes from inside a handler is counted too. The
    // count goes up before the real operation runs, and tests that reuse the scene set it back to
    // 0 themselves.
    void play() override
    {
        ++plays;
        SCRLScene::play();
    }
    void pause() override
    {
        ++pauses;
        SCRLScene::pause();
    }
    void restart() override
    {
        ++restarts;
        SCRLScene::restart();
    }

    double now = 0.0;
    int plays = 0;
    int pauses = 0;
    int restarts = 0;
};

using scenestest::CountingListener;

// Pitches of the held voices that carry the chord's tag, in order.
std::vector<int> heldChordNotes(const VLSynth& synth)
{
    // Voices that were released but still ring fail isHeld(), so a chord played earlier doesn't
    // leak into the result. Sorting makes the comparison independent of the order in which the
    // synthesizer handed out its voices.
    std::vector<int> pitches;
    for (int i = 0; i < synth.activeVoiceCount(); ++i) {
        if (synth.voice(i).isHeld() && synth.voice(i).tag == 2)
            pitches.push_back(synth.voice(i).pitch);
    }
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

class SCRLSceneHandlersTest : public scenestest::SceneHostTest {
protected:
    // Called by each test rather than from SetUp, so that a test can pick its window size. It must
    // come before anything that touches scene, which is null until then.
    void build(int width = 1024, int height = 768)
    {
        // No lesson site unless a test starts one: game-time reports fail
        // at once, with nothing sent.
        setenv("VLONE_LESSON_SITE_ROOT", "", 1);
        setenv("VLONE_PREVIEW_SITE_ROOT", "", 1);
        scratch = scenestest::scratchFolder("scene-handlers");
        start(width, height);
        // A fatal assertion inside start() returns from start() alone, so the failure has to be
        // asked for here. For the same reason each test repeats this check after build(): without
        // it the test would go on with a null scene.
        if (HasFatalFailure())
            return;
        testing::internal::CaptureStdout();
        scene = new CountingScene();
        testing::internal::GetCapturedStdout();
        runAudioBlocks();
    }
    void TearDown() override
    {
        // The scene is null when build() stopped early. While a tick is scheduled the scheduler
        // holds its own reference to the scene, so the selectors go first; release() then gives up
        // the reference that came with new.
        if (scene) {
            scene->unscheduleAllSelectors();
            scene->release();
        }
        // The player outlives the test, so a loop left set here would still be there for the next
        // one. The blocks that follow let the audio side take up the change before the host is
        // torn down.
        VLSynthPlayer::getInstance()->clearLoop();
        runAudioBlocks();
        unsetenv("VLONE_LESSON_SITE_ROOT");
        unsetenv("VLONE_PREVIEW_SITE_ROOT");
        if (!scratch.empty())
            std::filesystem::remove_all(scratch);
        SceneHostTest::TearDown();
    }
    // The scene plays its notes through its own sender: the scenes' queue
    // on the process's synthesizer, which is returned.
    VLSynth* useTheProcessSynth()
    {
        // The synthesizer returned is shared by the process, so voices started through it can
        // outlast a test. Tests that use it call allNotesOff() before pressing Chord and again at
        // the end.
        scene->setNoteSender(nullptr);
        return VLSynthPlayer::getInstance()->synth();
    }
    // Loads a fixture lesson into the scene (its tick is then scheduled);
    // the printed lines are dropped.
    CCScene* loadLesson(const std::string& file, const std::string& name, const std::string& userId = "")
    {
        SCRLGameInfo info = scenestest::fixtureLesson(scratch, file, name);
        info.userId = userId;
        // googletest allows one stdout capture at a time. A test must therefore close its own
        // capture before calling this, press() or awaitReport(), which each open one.
        testing::internal::CaptureStdout();
        // The result is handed on unchecked. Callers that need the lesson compare it with
        // scene->gameScene, which is what a successful load returns.
        CCScene* result = scene->loadGame(info);
        testing::internal::GetCapturedStdout();
        runAudioBlocks();
        return result;
    }
    // Runs the application's main loop on this thread until a game-time
    // report's completion has run there (20 s at most); what it printed.
    static std::string awaitReport()
    {
        testing::internal::CaptureStdout();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The loop ends as soon as runMainLoop() returns something other than 0. After 20 seconds
        // without that it ends anyway, and the caller's comparison of the printed text fails
        // instead of the run hanging. A steady clock keeps the limit right if the system time
        // changes.
        while (std::chrono::steady_clock::now() < end && scenestest::runMainLoop() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return testing::internal::GetCapturedStdout();
    }
    // A layout of 4-beat measures with the key (-1: no key), owned by the
    // scene.
    void giveLayout(int keyTonic, const std::string& keyMode = "major")
    {
        auto* owned = new ScoreLayout();
        LayoutSystem* system = scenestest::addSystem(scenestest::addPage(*owned, 0.75f), 0.1f, 0.1f);
        // Eight notes of 4 beats, one per measure: note i starts at beat 4 * i and stands at x 0.1
        // + 0.1 * i, so the last one is at beat 28 and x 0.8 and the layout spans 32 beats.
        for (int i = 0; i < 8; ++i)
            scenestest::addNote(system, i, 0.1f + 0.1f * static_cast<float>(i), static_cast<float>(i * 4), 4.0f)
                ->beats = 4;
        owned->keyTonic = keyTonic;
        owned->mode = keyMode;
        // The scene owns its layout, so the old one is deleted before the pointer is replaced.
        // Deleting null is fine when no lesson was loaded.
        delete scene->layout;
        scene->layout = owned;
    }
    // Runs the handler with the widget, its printed lines returned.
    std::string press(JexComponent* widget)
    {
        testing::internal::CaptureStdout();
        // Goes straight to the handler and skips the widget's own click handling. A disabled
        // button therefore still reaches the handler, and a box or toggle does not flip by itself:
        // tests set its new state first, as the widget would have done before reporting.
        scene->actionPerformed(widget);
        return testing::internal::GetCapturedStdout();
    }

    // The test holds the reference from new and drops it in TearDown(). Null means that build()
    // did not get as far as making the scene.
    CountingScene* scene = nullptr;
    std::string scratch;
};

// --- The retry rule ---------------------------------------------------------

TEST_F(SCRLSceneHandlersTest, RetryRuleCountsTheAttemptsLeft)
{
    build();
    if (HasFatalFailure())
        return;
    struct Step {
        int attemptsAfter;
        int restarts;  // in total after the step
        // Whether the redo button is disabled after the step. The handler is still called when it
        // is, so the steps also show that the rule itself refuses the retry and doesn't lean on
        // the button's state.
        bool redoDisabled;
    };
    struct Case {
        const char* name;
        int attempts;
        std::vector<Step> steps;
    };
    // A negative count or 0 restarts without counting. Otherwise a retry needs more than 1 attempt
    // left: 3 goes to 2, then to 1, which disables the redo button, and a third press changes
    // nothing, so the total stays at 2 restarts. Starting at 1, nothing restarts and the button
    // stays enabled, because it is the step down to 1 that disables it.
    const std::vector<Case> cases = {
        {"unlimited", -1, {{-1, 1, false}, {-1, 2, false}, {-1, 3, false}}},
        {"three", 3, {{2, 1, false}, {1, 2, true}, {1, 2, true}}},
        {"none counted", 0, {{0, 1, false}, {0, 2, false}}},
        {"one", 1, {{1, 0, false}, {1, 0, false}}},
    };
    struct Source {
        const char* name;
        JexComponent* widget;
    };
    const std::vector<Source> sources = {{"startOverButton", scene->startOverButton},
                                         {"redoButton", scene->redoButton},
                                         {"endRedoButton", scene->endRedoButton}};
    for (const Source& source : sources) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(source.name) + ", " + c.name);
            // Mode 0 is assessment, the one mode in which all three buttons retry. In another mode
            // the rows for endRedoButton would fail.
            scene->mode = 0;
            scene->attemptsLeft = c.attempts;
            scene->restarts = 0;
            // The case "three" leaves the button disabled, and no later step enables it again.
            // Without this line the cases after it would start with the wrong state.
            scene->redoButton->setDisabled(false);
            for (const Step& step : c.steps) {
                press(source.widget);
                EXPECT_EQ(scene->attemptsLeft, step.attemptsAfter);
                EXPECT_EQ(scene->restarts, step.restarts);
                EXPECT_EQ(scene->redoButton->isDisabled(), step.redoDisabled);
            }
        }
    }
}

TEST_F(SCRLSceneHandlersTest, TheEndOfTakeRedoButtonRetriesOnlyInAssessment)
{
    build();
    if (HasFatalFailure())
        return;
    // Practice (1) and replay (2). Three attempts are left, so the retry rule alone would allow a
    // restart; it is the mode that stops this button.
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        scene->mode = mode;
        scene->attemptsLeft = 3;
        scene->restarts = 0;
        press(scene->endRedoButton);
        EXPECT_EQ(scene->attemptsLeft, 3);
        EXPECT_EQ(scene->restarts, 0);
    }
    // The other two retry in every mode.
    scene->mode = 1;
    press(scene->startOverButton);
    press(scene->redoButton);
    // Two accepted retries from 3 attempts: one by each button, 3 to 2 to 1. The loop above left
    // the count at 3 and the restarts at 0.
    EXPECT_EQ(scene->attemptsLeft, 1);
    EXPECT_EQ(scene->restarts, 2);
}

// --- Background touches ---------------------------------------------------

TEST_F(SCRLSceneHandlersTest, TapTable)
{
    // The strip of the control bar is the lowest 90 points: 768 - 90 = 678. A release at y 678
    // belongs to the bar and one at 677 to the score.
    build();  // 768 high: the control bar starts at y 678 with the view at the top
    if (HasFatalFailure())
        return;
    struct Point {
        float x, y;
    };
    struct Case {
        const char* name;
        bool press;
        std::vector<Point> drags;
        Point release;
        bool optionsShown;
        bool playing;
        int autoSubmit;
        int plays;
        int pauses;
        // A take's result waiting: shown, or the take ended and its result
        // screen due at the next tick.
        bool resultsShown = false;
        bool finished = false;
    };
    // The press is at (400, 300). Up to 3 points of movement still make a tap, 4 do not, and
    // coming back to the start doesn't undo the drag. With the options open, x 0 and below is
    // ignored while x 1 counts. A tap during play pauses with autoSubmit -1 but calls play() with
    // 0. A waiting result blocks the tap, except while a take is playing, when the tap pauses it.
    const std::vector<Case> cases = {
        {"plain tap", true, {}, {400, 300}, false, false, -1, 1, 0},
        {"2-point drag", true, {{402, 300}}, {402, 300}, false, false, -1, 1, 0},
        {"3 points exactly", true, {{403, 300}}, {403, 300}, false, false, -1, 1, 0},
        {"4-point drag", true, {{404, 300}}, {404, 300}, false, false, -1, 0, 0},
        {"4 points and back", true, {{400, 304}, {400, 300}}, {400, 300}, false, false, -1, 0, 0},
        {"bottom strip", true, {}, {400, 678}, false, false, -1, 0, 0},
        {"just above the strip", true, {}, {400, 677}, false, false, -1, 1, 0},
        {"x 0 with options", true, {}, {0, 300}, true, false, -1, 0, 0},
        {"x below 0 with options", true, {}, {-20, 300}, true, false, -1, 0, 0},
        {"x 1 with options", true, {}, {1, 300}, true, false, -1, 1, 0},
        {"x 0 without options", true, {}, {0, 300}, false, false, -1, 1, 0},
        {"while playing, autoSubmit -1", true, {}, {400, 300}, false, true, -1, 0, 1},
        {"while playing, autoSubmit 0", true, {}, {400, 300}, false, true, 0, 1, 0},
        {"release without press", false, {}, {400, 300}, false, false, -1, 0, 0},
        {"on a result screen", true, {}, {400, 300}, false, false, -1, 0, 0, true, false},
        {"on a result screen, autoSubmit 0", true, {}, {400, 300}, false, false, 0, 0, 0, true, false},
        {"on a result screen with the options open", true, {}, {400, 300}, true, false, -1, 0, 0, true, false},
        {"a take ended, its result screen due", true, {}, {400, 300}, false, false, -1, 0, 0, false, true},
        {"a take just started from a result screen", true, {}, {400, 300}, false, true, -1, 0, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->plays = 0;
        scene->pauses = 0;
        scene->optionsShown = c.optionsShown;
        scene->gameInfo.autoSubmit = c.autoSubmit;
        scene->touchDown = false;
        scene->touchMoved = false;
        if (c.press) {
            // Each press is at the same point, so the distances in the table can be read off the
            // drag coordinates. The press position is stored and later movement is measured from
            // it.
            scene->touchPressed(400, 300);
            EXPECT_TRUE(scene->touchDown);
            EXPECT_FLOAT_EQ(scene->pressX, 400);
            EXPECT_FLOAT_EQ(scene->pressY, 300);
        } else {
            // A drag without a press does nothing either.
            scene->touchDragged(420, 330);
            EXPECT_FALSE(scene->touchMoved);
        }
        for (const Point& p : c.drags)
            scene->touchDragged(p.x, p.y);
        // Set after the press and the drags, so that these flags bear on the release alone. The
        // tap is judged by the state at the moment the finger lifts.
        scene->playing = c.playing;
        scene->resultsShown = c.resultsShown;
        scene->finished = c.finished;
        scene->touchReleased(c.release.x, c.release.y);
        EXPECT_EQ(scene->plays, c.plays);
        EXPECT_EQ(scene->pauses, c.pauses);
        // Both flags are cleared by a release whether or not it counted as a tap. Otherwise a drag
        // would spoil the next tap, or a later drag would count without a press.
        EXPECT_FALSE(scene->touchDown);
        EXPECT_FALSE(scene->touchMoved);
        // The real play() has run in some cases, and the flags were set by hand in others.
        // Clearing them keeps one row from deciding the next.
        scene->playing = false;
        scene->resultsShown = false;
        scene->finished = false;
    }
}

TEST_F(SCRLSceneHandlersTest, DraggingScrollsTheScoreOnlyWhileNotPlaying)
{
    build();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(loadLesson("two-parts-4-4.musicxml", "drag"), scene->gameScene);
    ASSERT_FLOAT_EQ(scene->viewPosition().y, 0.0f);
    scene->touchPressed(400, 300);
    scene->touchDragged(400, 290);
    // The step is the pressed y minus the current y, 300 - 290 = 10, and it is added to the view's
    // y: 0 + 10 = 10.
    EXPECT_FLOAT_EQ(scene->scrollVelocity, 10.0f);
    EXPECT_FLOAT_EQ(scene->viewPosition().y, 10.0f) << "the pressed point is brought back under the finger";
    EXPECT_TRUE(scene->touchMoved);
    // Touch positions are in score coordinates, which move with the view, so the step is again
    // taken from the pressed y: 300 - 306 = -6, and the view goes from 10 to 4. Measuring from the
    // previous drag point would give -16.
    scene->touchDragged(400, 306);
    EXPECT_FLOAT_EQ(scene->scrollVelocity, -6.0f);
    EXPECT_FLOAT_EQ(scene->viewPosition().y, 4.0f);
    scene->playing = true;
    // While stopped this would have been a step of 300 - 200 = 100 points. The unchanged velocity
    // shows that the whole step is skipped, not just the move of the view.
    scene->touchDragged(400, 200);
    EXPECT_FLOAT_EQ(scene->scrollVelocity, -6.0f) << "no scrolling while playing";
    EXPECT_FLOAT_EQ(scene->viewPosition().y, 4.0f);
    scene->touchReleased(400, 300);
    scene->playing = false;
    // The release is back at the pressed point, but the drags before it marked the touch as moved.
    // It is no tap, so it neither plays nor pauses.
    EXPECT_EQ(scene->plays + scene->pauses, 0);

    // With the view scrolled down, the control bar's strip moves with it.
    scene->scrollScoreTo(0.0f, 40.0f);
    ASSERT_FLOAT_EQ(scene->viewPosition().y, 40.0f);
    // The strip starts at 678 with the view at 0, so with the view at 40 it starts at 678 + 40 =
    // 718. That makes 717 the last whole point at which a tap still plays.
    for (float y : {717.0f, 718.0f}) {
        SCOPED_TRACE(y);
        scene->plays = 0;
        scene->touchPressed(400, y);
        scene->touchReleased(400, y);
        // The tap at 717 really starts playback. The flag is cleared so that the tap at 718 is
        // also judged as one on a stopped scene, where a wrong answer would show up as a play.
        scene->playing = false;
        EXPECT_EQ(scene->plays, y < 718.0f ? 1 : 0);
    }
}

TEST_F(SCRLSceneHandlersTest, ATouchThroughTheWindowReachesTheScene)
{
    build();
    if (HasFatalFailure())
        return;
    CCDirector::sharedDirector()->runWithScene(scene->gameScene);
    // The scene is handed to the director first and the loop is run twice before the mouse events,
    // so that the scene is on show when they arrive.
    ASSERT_TRUE(host.tick());
    ASSERT_TRUE(host.tick());
    testing::internal::CaptureStdout();
    // On the score, in the upper half of the window: a tap.
    view->mouseDown(600.0f, 300.0f);
    // One point in each direction is inside the 3 points a tap may move. This also checks that a
    // small drag event on its way through the window doesn't cancel the tap.
    view->mouseDragged(601.0f, 301.0f);
    view->mouseUp(601.0f, 301.0f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene->plays, 1);
    EXPECT_FALSE(scene->touchDown);
    // A drag of 30 points: no tap.
    testing::internal::CaptureStdout();
    view->mouseDown(600.0f, 300.0f);
    view->mouseDragged(600.0f, 330.0f);
    EXPECT_TRUE(scene->touchMoved);
    view->mouseUp(600.0f, 330.0f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene->plays, 1);
}

// --- Buttons and boxes ------------------------------------------------------

TEST_F(SCRLSceneHandlersTest, VolumeBoxesShowAndApplyZeroUntilCheckedAgain)
{
    build();
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    struct Case {
        const char* name;
        JexCheckButton* box;
        JexScaledSlider* slider;
        float value;
        // Reads the level that is really in force, from the player's track or the engine's monitor
        // gain. The slider and the sound can then be checked apart from each other.
        std::function<float()> applied;
    };
    const std::vector<Case> cases = {
        {"Metronome", scene->metronomeCheck, scene->metronomeSlider, 0.8f, [&] { return player->trackVolume(2); }},
        {"Accompaniment", scene->accompanimentCheck, scene->accompanimentSlider, 0.7f,
         [&] { return player->trackVolume(1); }},
        {"Reference", scene->referenceCheck, scene->referenceSlider, 0.6f, [&] { return player->trackVolume(0); }},
        {"Input", scene->inputCheck, scene->inputSlider, 0.5f, [&] { return engine->monitorGain(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->now += 10.0;  // every preview gate open
        // setValue() moves the slider, and valueChanged() is then called by hand so that the scene
        // stores and applies the value. The test needs both before it unchecks the box.
        c.slider->setValue(c.value);
        scene->valueChanged(c.slider, c.value);
        const float before = c.applied();
        EXPECT_GT(before, 0.0f);

        c.box->setChecked(false);
        press(c.box);
        EXPECT_FLOAT_EQ(c.slider->getValue(), 0.0f) << "the slider shows 0";
        EXPECT_FLOAT_EQ(c.applied(), 0.0f);
        EXPECT_FALSE(c.box->isChecked()) << "applying 0 does not check the box";

        c.box->setChecked(true);
        press(c.box);
        // The handler goes back to the volume the scene kept while the box was unchecked.
        // Unchecking must therefore leave that stored volume alone, although the slider shows 0
        // and 0 is applied.
        EXPECT_FLOAT_EQ(c.slider->getValue(), c.value) << "the slider's own value again";
        EXPECT_FLOAT_EQ(c.applied(), before);
    }
    EXPECT_FLOAT_EQ(scene->metronomeVolume, 0.8f);
    EXPECT_FLOAT_EQ(scene->referenceVolume, 0.6f);
    EXPECT_FLOAT_EQ(scene->inputVolume, 0.5f);
    // The slider was left at 0.5, and 0.5 * 0.5 = 0.25. The three track volumes are applied as
    // they stand, without squaring.
    EXPECT_FLOAT_EQ(engine->monitorGain(), 0.25f) << "the square of the input slider";

    // Resetting the options checks the boxes again: their sliders no longer
    // show the 0 of an unchecked box, but the volume the game starts with,
    // and their tracks sound at it.
    for (const Case& c : cases) {
        // Each box starts the reset unchecked with its slider at 0. A reset that checked the boxes
        // but left the sliders or the tracks alone would fail below.
        c.box->setChecked(false);
        press(c.box);
    }
    testing::internal::CaptureStdout();
    scene->resetAllOptions();
    testing::internal::GetCapturedStdout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.box == scene->inputCheck) {
            EXPECT_FALSE(c.box->isChecked()) << "the reset leaves the input box";
            EXPECT_FLOAT_EQ(c.slider->getValue(), 0.0f);
        } else {
            // The metronome starts at full volume, the accompaniment and the reference at half.
            // For these three the slider and the track share the same number, so one value serves
            // both checks.
            const float start = c.box == scene->metronomeCheck ? 1.0f : 0.5f;
            EXPECT_TRUE(c.box->isChecked());
            EXPECT_FLOAT_EQ(c.slider->getValue(), start);
            EXPECT_FLOAT_EQ(c.applied(), start);
        }
    }
}

TEST_F(SCRLSceneHandlersTest, TheTonicChordSoundsOnTheNextAudioBlock)
{
    build();
    if (HasFatalFailure())
        return;
    // The player renders, with an instrument for kind 0 when the test has
    // none.
    VLSynth* synth = useTheProcessSynth();
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    if (synth->instrumentCount() == 0) {
        auto* osc = new VLInstOsc();
        const int levels[] = {76};
        osc->addHarmonics(1, levels);
        player->addInstrument(osc);
    }
    player->setRenderEnabled(true);

    struct Case {
        const char* name;
        int tonic;
        const char* mode;
        std::vector<int> pitches;
    };
    // The lowest note is keyTonic + 36, and 3 less in minor; the others lie 7, 12 and 16 above it,
    // or 15 instead of 16 in minor. Tonic 2 in major gives 38, 45, 50, 54. Tonic 9 in minor gives
    // 9 + 36 - 3 = 42, then 49, 54, 57. Without a key the -1 goes through the same sum: 35, 42,
    // 47, 51.
    const std::vector<Case> cases = {
        {"C major", 0, "major", {36, 43, 48, 52}},
        {"D major", 2, "major", {38, 45, 50, 54}},
        {"A minor", 9, "minor", {42, 49, 54, 57}},
        {"no key", -1, "", {35, 42, 47, 51}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        giveLayout(c.tonic, c.mode);
        // The last case's notes go into their release tails.
        synth->allNotesOff();
        runAudioBlocks(1);
        press(scene->chordButton);
        EXPECT_TRUE(heldChordNotes(*synth).empty()) << "nothing starts before the audio thread's next block";
        runAudioBlocks(1);
        EXPECT_EQ(heldChordNotes(*synth), c.pitches);
    }
    synth->allNotesOff();
    // The player is shared by the process, so rendering is switched off again for the tests that
    // come after.
    player->setRenderEnabled(false);
}

// Chord on the demo site's lessons, loaded as a launch loads them, sounds
// their keys: Ode to Joy in G major (a zml lesson that numbers its voices
// from 1) and the study in A minor (MusicXML).
TEST_F(SCRLSceneHandlersTest, TheTonicChordOfTheDemoLessonsIsInTheirKeys)
{
    build();
    if (HasFatalFailure())
        return;
    VLSynth* synth = useTheProcessSynth();
    const std::string lessons = std::string(VL_SOURCE_DIR) + "/tools/fake-lesson-site/demo/lessons/";
    const struct {
        const char* name;
        const char* file;
        bool zml;
        std::vector<int> pitches;
    } cases[] = {
        {"ode", "ode.zml", true, {43, 50, 55, 59}},                // G3, D4, G4, B4
        {"study", "study.musicxml", false, {33, 40, 45, 48}},      // A2, E3, A3, C4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCRLGameInfo info = scenestest::lessonBundle(scratch, lessons + c.file, c.name);
        // Set from the table because the two lessons differ in format: the scene is told which
        // kind of score it gets and the test doesn't rely on the file name for it.
        info.zmlScore = c.zml;
        testing::internal::CaptureStdout();
        CCScene* shown = scene->loadGame(info);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(shown, nullptr);
        ASSERT_GT(synth->instrumentCount(), 0) << "the lesson's instruments were not built";
        synth->allNotesOff();
        runAudioBlocks(1);
        press(scene->chordButton);
        runAudioBlocks(1);
        EXPECT_EQ(heldChordNotes(*synth), c.pitches);
    }
    synth->allNotesOff();
    runAudioBlocks(1);
}

// A zml lesson whose two parts stand in different keys, launched part by
// part: the tonic chord and the count-in's swing lead (three lead notes on
// the part's first pitch, each followed by the key's tonic + 31) are in the
// launched part's key. Voices numbered from 1: part 1 (entry 1) in G major
// plays 55s, part 2 (entry 2) in F major plays 53s.
TEST_F(SCRLSceneHandlersTest, AZmlLessonSoundsTheKeyOfItsLaunchedPart)
{
    build();
    if (HasFatalFailure())
        return;
    VLSynth* synth = useTheProcessSynth();
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    // Four one-beat notes on beats 0 to 3, one event each. Calling it once per part gives two sets
    // of events over the same measure, told apart by the voice number.
    auto notes = [](int voice, int pitch) {
        std::string out;
        for (int beat = 0; beat < 4; ++beat)
            out += "<event vtime=\"" + std::to_string(beat) + "\"><note voice=\"" + std::to_string(voice) +
                   "\" dur=\"1\" x=\"0.5\" y=\"0.15\" pitch=\"" + std::to_string(pitch) + "\"/></event>";
        return out;
    };
    const std::string zml =
        "<?xml version=\"1.0\"?><root><config voices=\"2\"><style>swing</style><bpm>120</bpm>"
        "<part id=\"1\"><staff id=\"0\"><initial-key><fifths>1</fifths><mode>major</mode></initial-key>"
        "<voice id=\"0\" zml-voice=\"1\" zml_sound_2_use=\"25\">Guitar</voice></staff></part>"
        "<part id=\"2\"><staff id=\"0\"><initial-key><fifths>-1</fifths><mode>major</mode></initial-key>"
        "<voice id=\"0\" zml-voice=\"2\" zml_sound_2_use=\"25\">Bass</voice></staff></part></config>"
        "<score count_page=\"1\" title=\"Two keys\"><page id=\"0\" count_sys=\"1\" width=\"600\" height=\"800\">"
        "<system id=\"0\" x_start=\"0.1\" x_end=\"0.9\" y_begin=\"0.1\" y_end=\"0.3\"><voices>"
        "<voice id=\"1\" y=\"0.12\" h=\"0.04\" lines=\"5\"/><voice id=\"2\" y=\"0.2\" h=\"0.04\" lines=\"5\"/>"
        "</voices><measure x=\"0.1\"><event vtime=\"0\"><ts voice=\"1\" x=\"0.1\" y=\"0.1\" beats=\"4\" "
        "denom=\"4\"/></event>" +
        notes(1, 55) + notes(2, 53) + "</measure></system></page></score></root>";
    const std::string path = scratch + "/two-keys.zml";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(zml.data(), 1, zml.size(), file);
        std::fclose(file);
    }

    const struct {
        const char* name;
        int part;
        std::vector<int> chord;
        std::vector<int> countInLead;  // pitches on the lead-in instrument, lowest first
    } cases[] = {
        {"part 1, G major", 1, {43, 50, 55, 59}, {38, 55}},  // G3 D4 G4 B4; lead G2 after 55
        {"part 2, F major", 2, {41, 48, 53, 57}, {36, 53}},  // F3 C4 F4 A4; lead F2 after 53
        {"part 1 again", 1, {43, 50, 55, 59}, {38, 55}},
    };
    player->setRenderEnabled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // c is a reference into the array, so &c - cases is its index. The names become keys-1-0,
        // keys-2-1 and keys-1-2; with the part alone, the first and last cases would share one
        // name.
        SCRLGameInfo info = scenestest::lessonBundle(scratch, path, std::string("keys-") + std::to_string(c.part) +
                                                                        "-" + std::to_string(&c - cases));
        info.zmlScore = true;
        info.part = c.part;
        info.kind = 3;  // a lesson with a lead-in before its count-in
        testing::internal::CaptureStdout();
        CCScene* shown = scene->loadGame(info);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(scene->layout, nullptr);
        // The lowest chord note is tonic + 36 in a major key, so the expected tonic is 43 - 36 = 7
        // for part 1 and 41 - 36 = 5 for part 2.
        EXPECT_EQ(scene->layout->keyTonic, c.chord[0] - 36);
        ASSERT_GT(synth->instrumentCount(), 0) << "the lesson's instruments were not built";

        synth->allNotesOff();
        runAudioBlocks(1);
        press(scene->chordButton);
        runAudioBlocks(1);
        EXPECT_EQ(heldChordNotes(*synth), c.chord);
        synth->allNotesOff();
        runAudioBlocks(1);

        // The first lead note and its swung tonic, within the first beat
        // (a quarter of a second at 120 a minute: 44 blocks of 256).
        testing::internal::CaptureStdout();
        scene->play();
        std::vector<int> lead;
        // The voices are looked at after every single block, since a short note could start and
        // end between wider samples. Each pitch is kept once, so repeated lead notes don't add
        // entries, while a third pitch on this instrument within the 60 blocks would fail the
        // comparison.
        for (int block = 0; block < 60; ++block) {
            runAudioBlocks(1);
            for (int i = 0; i < synth->activeVoiceCount(); ++i) {
                const VLVoice& v = synth->voice(i);
                // Held: the release tails of the last case are not this one's.
                if (v.isHeld() && v.instrument == synth->instrument(0) &&
                    std::find(lead.begin(), lead.end(), v.pitch) == lead.end())
                    lead.push_back(v.pitch);
            }
        }
        scene->pause();
        testing::internal::GetCapturedStdout();
        std::sort(lead.begin(), lead.end());
        EXPECT_EQ(lead, c.countInLead);
        synth->allNotesOff();
        runAudioBlocks(1);
    }
    player->setRenderEnabled(false);
}

TEST_F(SCRLSceneHandlersTest, NextAndPreviousSeekOnlyOutsideAssessment)
{
    build();
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    std::vector<VLMessage> events;
    // Notes of one beat with a one-beat gap between them. From beat 4 there is an event to go to
    // on both sides, so a button that does nothing can be told from one that has nowhere to go.
    for (int beat : {0, 2, 4, 6, 8}) {
        VLMessage note;
        note.type = 3;
        note.beat = beat;
        note.lengthBeats = 1.0;
        note.pitch = 48;
        events.push_back(note);
    }
    player->setEvents(events);
    player->commitEvents();
    scene->seek(4.0);
    runAudioBlocks();
    // The seek shows in currentBeat() after audio blocks have run. The tests below would mean
    // nothing if the starting beat were not really 4.
    ASSERT_DOUBLE_EQ(player->currentBeat(), 4.0);

    scene->mode = 0;
    press(scene->nextButton);
    runAudioBlocks();
    EXPECT_DOUBLE_EQ(player->currentBeat(), 4.0);
    press(scene->prevButton);
    runAudioBlocks();
    EXPECT_DOUBLE_EQ(player->currentBeat(), 4.0);

    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        scene->mode = mode;
        scene->seek(4.0);
        runAudioBlocks();
        // Asked before the press, because the press moves the position and the answer with it. The
        // button must land exactly where the player says the next event is.
        const double next = player->nextEventBeat();
        EXPECT_GT(next, 4.0);
        press(scene->nextButton);
        runAudioBlocks();
        EXPECT_DOUBLE_EQ(player->currentBeat(), next);
        const double previous = player->previousEventBeat();
        EXPECT_LT(previous, next);
        press(scene->prevButton);
        runAudioBlocks();
        EXPECT_DOUBLE_EQ(player->currentBeat(), previous);
    }
    // The events sit in the process's player and would otherwise still be there for the next test.
    // As with setEvents(), the change is followed by a commit.
    player->clearEvents();
    player->commitEvents();
}

TEST_F(SCRLSceneHandlersTest, TheToolsButtonOpensAndClosesTheOptions)
{
    build();
    if (HasFatalFailure())
        return;
    // Puts the controls into a known state with the options grid visible. The press that opens
    // must leave the grid as it is, and the press that closes must hide it.
    scene->showControls(true, false, true);
    scene->optionsShown = false;
    ASSERT_TRUE(scene->optionsGrid->isVisible());
    press(scene->toolsButton);
    EXPECT_TRUE(scene->optionsShown);
    EXPECT_TRUE(scene->optionsGrid->isVisible()) << "opening is left to the tick";
    press(scene->toolsButton);
    EXPECT_FALSE(scene->optionsShown);
    EXPECT_FALSE(scene->optionsGrid->isVisible()) << "closing shows the stopped controls";
}

TEST_F(SCRLSceneHandlersTest, LoopCursorAndDurationBarBoxes)
{
    build();
    if (HasFatalFailure())
        return;
    SCRLDynamicLayer* overlay = scene->presentation->getDynamicLayer();
    ASSERT_NE(overlay, nullptr);

    scene->loopStartBeat = 4;
    scene->loopEndBeat = 8;
    // The box gets its new state before the press because the handler reads it and does not flip
    // it. The cursor and duration bar boxes below work the same way.
    scene->loopCheck->setChecked(true);
    press(scene->loopCheck);
    EXPECT_TRUE(scene->loopEnabled);
    scene->loopCheck->setChecked(false);
    press(scene->loopCheck);
    EXPECT_FALSE(scene->loopEnabled);

    scene->cursorCheck->setChecked(false);
    press(scene->cursorCheck);
    // cursorShown and durationBarShown are integers, 0 or 1. The overlay is asked as well, since
    // the scene's own value could change without the drawing following it.
    EXPECT_EQ(scene->cursorShown, 0);
    EXPECT_FALSE(overlay->isCursorVisible());
    scene->cursorCheck->setChecked(true);
    press(scene->cursorCheck);
    EXPECT_EQ(scene->cursorShown, 1);
    EXPECT_TRUE(overlay->isCursorVisible());

    scene->durationBarCheck->setChecked(false);
    press(scene->durationBarCheck);
    EXPECT_EQ(scene->durationBarShown, 0);
    EXPECT_FALSE(overlay->isMarksVisible());
    scene->durationBarCheck->setChecked(true);
    press(scene->durationBarCheck);
    EXPECT_EQ(scene->durationBarShown, 1);
    EXPECT_TRUE(overlay->isMarksVisible());
}

TEST_F(SCRLSceneHandlersTest, ThePlayButtonActsByTheStateShown)
{
    build();
    if (HasFatalFailure())
        return;
    // Pause image: pauses and shows play.
    scene->playButton->setState(0);
    // The handler goes by the button's image and not by scene->playing, which was never set here.
    // Its new state, 1, is what makes the next press play without the test setting it.
    press(scene->playButton);
    EXPECT_EQ(scene->pauses, 1);
    EXPECT_EQ(scene->playButton->getState(), 1u);

    // Play image: plays and shows pause; the line only with autoSubmit set.
    scene->gameInfo.autoSubmit = -1;
    std::string out = press(scene->playButton);
    EXPECT_EQ(scene->plays, 1);
    EXPECT_EQ(scene->playButton->getState(), 0u);
    EXPECT_EQ(out.find("should hide button now"), std::string::npos);
    scene->playButton->setState(1);
    scene->gameInfo.autoSubmit = 0;
    out = press(scene->playButton);
    EXPECT_EQ(scene->plays, 2);
    EXPECT_NE(out.find("---------------should hide button now\n"), std::string::npos) << out;

    // Redo image: stopped at beat 0, options to be opened, view to be reset.
    scene->playButton->setState(2);
    scene->playing = true;
    scene->viewReady = true;
    scene->optionsShown = false;
    scene->seek(8.0);
    runAudioBlocks();
    // From the redo image the handler stops and rewinds by itself: the counts checked at the end
    // show that neither play() nor pause() was called. The seek to 8 beforehand gives the rewind
    // something to undo.
    press(scene->playButton);
    runAudioBlocks();
    EXPECT_FALSE(scene->playing);
    EXPECT_TRUE(scene->optionsShown);
    EXPECT_FALSE(scene->viewReady);
    EXPECT_EQ(scene->playButton->getState(), 0u);
    EXPECT_DOUBLE_EQ(VLSynthPlayer::getInstance()->currentBeat(), 0.0);
    EXPECT_EQ(scene->plays, 2);
    EXPECT_EQ(scene->pauses, 1);
}

TEST_F(SCRLSceneHandlersTest, ModeButtonsSetTheModeAndRestartWhereTheyShould)
{
    build();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(loadLesson("two-parts-4-4.musicxml", "modes"), scene->gameScene);
    const std::string line = "should be buttonmode forcemode\n";
    // The mode toggle has already moved on when it reports.
    scene->restarts = 0;
    scene->modeButton->setState(1);
    // rfind(line, 0) can match at position 0 alone, so this checks that the output begins with the
    // line. Whatever a restart prints after it is left open.
    EXPECT_EQ(press(scene->modeButton).rfind(line, 0), 0u);
    EXPECT_EQ(scene->mode, 1);
    EXPECT_EQ(scene->restarts, 0) << "practice: no restart";
    scene->modeButton->setState(0);
    EXPECT_EQ(press(scene->modeButton).rfind(line, 0), 0u);
    EXPECT_EQ(scene->mode, 0);
    EXPECT_EQ(scene->restarts, 1) << "back to assessment: a new take";

    // Replay starts a new take in mode 2, while leaving the mode goes back to 0 without one. The
    // restart count therefore stays at 2 after the second press.
    press(scene->replayButton);
    EXPECT_EQ(scene->mode, 2);
    EXPECT_EQ(scene->restarts, 2);
    EXPECT_EQ(press(scene->exitModeButton).find(line), std::string::npos);
    EXPECT_EQ(scene->mode, 0);
    EXPECT_EQ(scene->restarts, 2);
}

TEST_F(SCRLSceneHandlersTest, TheSaveButtonSubmitsTheTake)
{
    build();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(loadLesson("two-parts-4-4.musicxml", "save"), scene->gameScene);
    CountingListener listener;
    scene->setGameListener(&listener);
    const std::string out = press(scene->saveButton);
    // The failed report is already part of what the press printed, so there is nothing to wait
    // for. The take is still passed to the listener once: a failed time report doesn't hold back
    // the submission.
    EXPECT_NE(out.find("gameSceneTimeTrackTrigger 1 FALSE, FAIL\n"), std::string::npos) << out;
    EXPECT_EQ(listener.posts, 1);
    EXPECT_EQ(listener.exits, 0);
    EXPECT_FALSE(scene->tickScheduled);
}

TEST_F(SCRLSceneHandlersTest, OtherWidgetsAndNullDoNothing)
{
    build();
    if (HasFatalFailure())
        return;
    const int attempts = scene->attemptsLeft;
    // The list type is spelled out because null and pointers to different widget classes have no
    // common type that the compiler could deduce.
    for (JexComponent* widget : std::initializer_list<JexComponent*>{nullptr, scene->tempoSlider, scene->bpmLabel,
                                                                      scene->optionsGrid}) {
        EXPECT_EQ(press(widget), "");
    }
    EXPECT_EQ(scene->attemptsLeft, attempts);
    EXPECT_EQ(scene->plays + scene->pauses + scene->restarts, 0);
}

// --- Leaving the game and the view size -------------------------------------

TEST_F(SCRLSceneHandlersTest, ExitWithoutAListenerDoesNothing)
{
    build();
    if (HasFatalFailure())
        return;
    scene->loopEnabled = true;
    scene->loopCheck->setChecked(true);
    scene->schedule(schedule_selector(SCRLScene::tick), 0.01f);
    // The scheduler holds a reference to the scene while its tick is scheduled. An unchanged count
    // after the press therefore shows that the tick was not taken off.
    const unsigned references = scene->retainCount();
    // The comparison is exact: the handler prints its name and goes no further. With a listener
    // the same text is followed directly by the stop report's line.
    EXPECT_EQ(press(scene->exitButton), "SCRLScene buttonExit");
    EXPECT_TRUE(scene->loopEnabled);
    EXPECT_TRUE(scene->loopCheck->isChecked());
    EXPECT_TRUE(scene->loopCheck->isVisible());
    EXPECT_EQ(scene->retainCount(), references) << "the tick is still scheduled";
}

TEST_F(SCRLSceneHandlersTest, ExitAndDiscardLeaveTheGame)
{
    build();
    if (HasFatalFailure())
        return;
    vltest::FakeLessonSite site;
    std::string error;
    ASSERT_TRUE(site.startAsLessonSite(scratch + "/site", &error)) << error;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    CountingListener listener;
    scene->setGameListener(&listener);
    CCDirector* director = CCDirector::sharedDirector();
    director->setAnimationInterval(0.01);
    director->runWithScene(scene->gameScene);
    int told = 0;
    int lesson = 0;
    for (JexComponent* button : std::initializer_list<JexComponent*>{scene->exitButton, scene->discardButton}) {
        SCOPED_TRACE(button == scene->exitButton ? "exit" : "discard");
        // Taken before the load schedules the tick. After the exit the count must be back at this
        // number, which shows that the scheduler has let go of the scene.
        const unsigned unscheduled = scene->retainCount();
        ASSERT_EQ(loadLesson("two-parts-4-4.musicxml", "exit" + std::to_string(lesson++), "u7"), scene->gameScene);
        ASSERT_GT(scene->retainCount(), unscheduled) << "the scheduler holds the scene while its tick runs";
        // The start report has to finish first. Its line would otherwise turn up in a later
        // capture, and its request could be counted along with the stop report's.
        EXPECT_EQ(awaitReport(), "gameSceneTimeTrackTrigger 0 TRUE, SUCCESS\n");
        // The tick runs while the game is shown: a reset pending is done.
        scene->viewReady = false;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(host.tick());
        ASSERT_TRUE(scene->viewReady);
        const size_t requestsBefore = site.requests().size();

        // A take under way, with options changed by hand.
        scene->mode = 1;
        scene->loopStartBeat = 4;
        scene->loopEndBeat = 8;
        scene->loopCheck->setVisible(true);
        scene->loopCheck->setChecked(true);
        press(scene->loopCheck);
        ASSERT_TRUE(scene->loopEnabled);
        scene->metronomeSlider->setValue(0.3f);
        scene->valueChanged(scene->metronomeSlider, 0.3);
        scene->cursorCheck->setChecked(false);
        press(scene->cursorCheck);
        // The take is made to look under way at beat 8, so that the checks for a stopped player at
        // beat 0 can't pass by chance.
        scene->playing = true;
        scene->seek(8.0);
        runAudioBlocks();

        const std::string out = press(button);
        runAudioBlocks();
        // The printed order is part of the check: the stop report goes out first, then the game is
        // left and the options are reset, and the line after unscheduling comes last. The report
        // is under way before the scene gives up its tick.
        EXPECT_EQ(out.rfind("SCRLScene buttonExitcurl = " + site.root() +
                                "vlone/ajax/timetrack.php?action=gameSceneStops&userId=u7\nEXIT GAME\nresetAllOptions()\n",
                            0),
                  0u)
            << out;
        const std::string last = "right after unschedule\n";
        ASSERT_GE(out.size(), last.size());
        EXPECT_EQ(out.substr(out.size() - last.size()), last);
        // told rises by one for each button, so the listener must hear of each exit exactly once:
        // 1 after Exit, 2 after Discard. No take is posted on either way out.
        EXPECT_EQ(listener.exits, ++told);
        EXPECT_EQ(listener.posts, 0);

        // The stop report reaches the site.
        EXPECT_EQ(awaitReport(), "gameSceneTimeTrackTrigger 1 TRUE, SUCCESS\n");
        ASSERT_EQ(site.requests().size(), requestsBefore + 1);
        EXPECT_EQ(site.requests().back().query.at("action"), "gameSceneStops");
        EXPECT_EQ(site.requests().back().query.at("userId"), "u7");

        // Playback at 0 and stopped, the loop off and its box hidden.
        EXPECT_FALSE(scene->playing);
        EXPECT_TRUE(player->isStopped());
        EXPECT_DOUBLE_EQ(player->currentBeat(), 0.0);
        EXPECT_FALSE(scene->loopEnabled);
        EXPECT_EQ(scene->loopStartBeat, 0);
        EXPECT_EQ(scene->loopEndBeat, 0);
        EXPECT_FALSE(scene->loopCheck->isVisible());
        EXPECT_FALSE(scene->loopCheck->isChecked());
        // The options are back to their defaults.
        EXPECT_FLOAT_EQ(scene->metronomeSlider->getValue(), 1.0f);
        EXPECT_FLOAT_EQ(player->trackVolume(2), 1.0f);
        EXPECT_TRUE(scene->cursorCheck->isChecked());
        // The tick no longer runs: a reset pending stays pending.
        EXPECT_EQ(scene->retainCount(), unscheduled) << "the tick is unscheduled";
        EXPECT_FALSE(scene->tickScheduled);
        scene->viewReady = false;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(host.tick());
        EXPECT_FALSE(scene->viewReady);
    }
    site.stop();
}

// A game left for a page by other means than its own ways out (a link
// taking the window back) ends its time tracking with one stop report: a
// game played, whatever came before, has one start and one stop at the
// site. A game whose stop went out already, or none started, sends nothing.
TEST_F(SCRLSceneHandlersTest, AGameLeftForAPageStopsItsTimeTrackingOnce)
{
    build();
    if (HasFatalFailure())
        return;
    vltest::FakeLessonSite site;
    std::string error;
    ASSERT_TRUE(site.startAsLessonSite(scratch + "/site", &error)) << error;
    CountingListener listener;
    scene->setGameListener(&listener);
    const auto reports = [&site](const std::string& action) {
        int count = 0;
        // count() is asked first because at() throws when a request has no action. The condition
        // as a whole is a bool and adds 0 or 1.
        for (const vltest::FakeRequest& request : site.requests())
            count += request.query.count("action") && request.query.at("action") == action;
        return count;
    };
    const auto leaveForPage = [this] {
        testing::internal::CaptureStdout();
        // The return value says whether this call sent a stop report. That is what separates a
        // game still being timed from one already stopped or never started.
        const bool sent = scene->endTimeTracking();
        testing::internal::GetCapturedStdout();
        return sent;
    };

    EXPECT_FALSE(leaveForPage()) << "no game loaded: nothing to stop";
    EXPECT_EQ(site.requests().size(), 0u);

    struct Case {
        const char* name;
        bool exitFirst;  // the game left with its Exit before
    };
    int lesson = 0;
    for (const Case c : {Case{"a game left for a page", false}, Case{"a game left with Exit, then a page", true}}) {
        SCOPED_TRACE(c.name);
        // The site keeps the requests of the case before, so the counts at the start are noted and
        // the checks below look for exactly one more of each.
        const int starts = reports("gameSceneStarts");
        const int stops = reports("gameSceneStops");
        ASSERT_EQ(loadLesson("two-parts-4-4.musicxml", "page" + std::to_string(lesson++), "u9"), scene->gameScene);
        EXPECT_EQ(awaitReport(), "gameSceneTimeTrackTrigger 0 TRUE, SUCCESS\n");
        if (c.exitFirst) {
            press(scene->exitButton);
            EXPECT_EQ(awaitReport(), "gameSceneTimeTrackTrigger 1 TRUE, SUCCESS\n");
        }
        // After Exit the stop report is already out, so leaving for a page has nothing left to
        // send. Without Exit this call is the one that sends it.
        EXPECT_EQ(leaveForPage(), !c.exitFirst);
        // In the first case this comes before the answer to the stop report has been awaited. The
        // game must count as stopped once the report is sent, not when the site has replied.
        EXPECT_FALSE(leaveForPage()) << "a second time sends nothing";
        if (!c.exitFirst) {
            EXPECT_EQ(awaitReport(), "gameSceneTimeTrackTrigger 1 TRUE, SUCCESS\n");
        }
        EXPECT_EQ(reports("gameSceneStarts"), starts + 1);
        EXPECT_EQ(reports("gameSceneStops"), stops + 1);
        ASSERT_FALSE(site.requests().empty());
        EXPECT_EQ(site.requests().back().query.at("action"), "gameSceneStops");
        EXPECT_EQ(site.requests().back().query.at("userId"), "u9");
    }
    unsetenv("VLONE_LESSON_SITE_ROOT");
    site.stop();
}

TEST_F(SCRLSceneHandlersTest, ANewViewSizeIsIgnoredWhileLoading)
{
    build();
    if (HasFatalFailure())
        return;
    // A copy, so it keeps the size from before the calls below.
    const CCSize before = scene->gameScene->getContentSize();
    scene->loading = true;
    // The size must be ignored as a whole while loading. Scene and presentation layer are both
    // checked, since a change to one alone would leave them with different sizes; after loading,
    // the same call must bring both to 800 by 600.
    scene->scrollTo(CCSize(800.0f, 600.0f));
    EXPECT_FLOAT_EQ(scene->gameScene->getContentSize().width, before.width);
    EXPECT_FLOAT_EQ(scene->gameScene->getContentSize().height, before.height);
    EXPECT_FLOAT_EQ(scene->presentation->getContentSize().width, before.width);

    scene->loading = false;
    scene->scrollTo(CCSize(800.0f, 600.0f));
    EXPECT_FLOAT_EQ(scene->gameScene->getContentSize().width, 800.0f);
    EXPECT_FLOAT_EQ(scene->gameScene->getContentSize().height, 600.0f);
    EXPECT_FLOAT_EQ(scene->presentation->getContentSize().width, 800.0f);
    EXPECT_FLOAT_EQ(scene->presentation->getContentSize().height, 600.0f);
}

} // namespace
