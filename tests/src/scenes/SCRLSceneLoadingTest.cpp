// Loading lessons into the score game scene on the headless host, with the
// process's audio engine (its stream never started, its blocks run here):
// the played range, forced tempo and mode, percussion, the player's events,
// the launch options from one lesson to the next, an unreadable score,
// Unclaimed_Gift, the loop label, the options reset and the game-time
// report.
#include "SCRLScene.h"

#include "FakeLessonSite.h"
#include "JexBorderPanel.h"
#include "JexButtonImaged.h"
#include "JexCheckButton.h"
#include "JexLabel.h"
#include "JexScaledSlider.h"
#include "JexToggleButton.h"
#include "SCRLNoteSender.h"
#include "SCRLPresentationLayer.h"
#include "SCRLSynthGlue.h"
#include "ScenesTestSupport.h"
#include "ScoreLayout.h"
#include "VLAudioEngine.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "VLTestSupport.h"
#include "WFLessonSite.h"
#include "WFTransfer.h"

#include "CCCamera.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "sprite_nodes/CCSprite.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace engine2d;
namespace fs = std::filesystem;

namespace {

// Gives each test a fresh scene on the headless host, with its own scratch folder, while the audio
// engine and the synth player are shared by the whole process. Controls sent to the player take
// effect when audio blocks run, so blocks are run after construction, after each load and again in
// TearDown. State set on the shared objects outlives a test unless something puts it back.
class LoadingTest : public scenestest::SceneHostTest {
protected:
    void SetUp() override
    {
        SceneHostTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep test processes that run side by side out of each
        // other's folders.
        scratch = ::testing::TempDir() + "/scene-loading-" + info->name() + "-" + std::to_string(getpid());
        // Links left by an earlier run with the same name would make create_symlink throw.
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        // No lesson site: the game-time reports fail at once, quietly.
        setenv("VLONE_LESSON_SITE_ROOT", "", 1);
        setenv("VLONE_PREVIEW_SITE_ROOT", "", 1);
        start(1024, 768);
        // A fatal failure inside start() returns from start() alone, so it has to be checked here.
        // The scene then stays null, which TearDown allows for.
        if (HasFatalFailure())
            return;
        ::testing::internal::CaptureStdout();
        scene = new SCRLScene();
        ::testing::internal::GetCapturedStdout();
        // The sender feeds the fixture's own queue, so a test can pop the commands and see which
        // notes the scene asked for.
        scene->setNoteSender(&sender);
        runAudioBlocks();
    }
    void TearDown() override
    {
        if (scene) {
            // Timers go first, so that none is left to call into the scene once this reference is
            // given up.
            scene->unscheduleAllSelectors();
            scene->release();
        }
        // The player outlives the scene, so a loop set by one test would still apply in the next.
        // The blocks that follow let the audio side carry the change out.
        VLSynthPlayer::getInstance()->clearLoop();
        runAudioBlocks();
        unsetenv("VLONE_LESSON_SITE_ROOT");
        unsetenv("VLONE_PREVIEW_SITE_ROOT");
        fs::remove_all(scratch);
        SceneHostTest::TearDown();
    }

    // A lesson bundle in the scratch folder: <name>.xml linked to the
    // score, and <name>1.png to a page image when one is given.
    SCRLGameInfo bundle(const std::string& score, const std::string& name = "lesson", const std::string& page = {})
    {
        // The folder is made from the lesson name, and linking the same name twice in one test
        // throws. Tests that load in a loop therefore number their lessons: range0, range1 and so
        // on.
        const std::string folder = scratch + "/" + name + "-bundle";
        fs::create_directories(folder);
        fs::create_symlink(score, folder + "/" + name + ".xml");
        if (!page.empty())
            fs::create_symlink(page, folder + "/" + name + "1.png");
        SCRLGameInfo info;
        info.contentName = name;
        // The base is a path prefix without an ending, not a folder: for "lesson" it ends in
        // lesson-bundle/lesson, and the score is found at that prefix plus ".xml".
        info.bundleBase = folder + "/" + name;
        return info;
    }
    SCRLGameInfo fixtureLesson(const std::string& file, const std::string& name = "lesson")
    {
        return bundle(std::string(VL_FIXTURES_DIR) + "/lessons/" + file, name);
    }

    // Loads with standard output kept in `printed`, then lets the audio
    // side carry out the player's controls.
    CCScene* load(const SCRLGameInfo& info)
    {
        ::testing::internal::CaptureStdout();
        CCScene* result = scene->loadGame(info);
        printed = ::testing::internal::GetCapturedStdout();
        // Without these blocks the player's tempo and track volumes could still be those from
        // before the load when a test reads them.
        runAudioBlocks();
        return result;
    }

    // Copies the player's events for one track, in the player's order. Track 0 carries the
    // reference voice, track 1 the accompaniment and track 2 the metronome clicks.
    static std::vector<VLMessage> eventsOfTrack(int track)
    {
        std::vector<VLMessage> out;
        for (const VLMessage& m : VLSynthPlayer::getInstance()->events())
            if (m.track == track)
                out.push_back(m);
        return out;
    }

    std::string scratch;
    SCRLScene* scene = nullptr;
    std::string printed;
    // Declared before the sender, which holds a plain pointer to it: members are built in this
    // order and destroyed in reverse, so the queue outlives the sender.
    std::unique_ptr<VLSynthCommandQueue> queue = std::make_unique<VLSynthCommandQueue>();
    SCRLNoteSender sender{queue.get()};
};

} // namespace

TEST_F(LoadingTest, TheRangeOfMeasures)
{
    if (HasFatalFailure())
        return;
    struct Case {
        int first;
        int last;
        int start;
        int end;
        bool limited;
        size_t notes;
    };
    // The fixture has six measures of four beats and 24 notes in part 0. Measures are counted from
    // 1 and the last one is exclusive: 3 to 5 starts at (3 - 1) * 4 = 8 and ends at (5 - 1) * 4 =
    // 16, which leaves 8 notes. A last measure of 40 is cut to the score's end at 24 but still
    // counts as a limit; -1 on both sides means no limit.
    const Case cases[] = {
        {3, 5, 8, 16, true, 8},
        {-1, 40, 0, 24, true, 24},
        {2, -1, 4, 24, true, 20},
        {-1, -1, 0, 24, false, 24},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case, because the bundle's links cannot be made twice.
        SCRLGameInfo info = fixtureLesson("two-parts-4-4.musicxml", "range" + std::to_string(n++));
        info.part = 0;
        info.firstMeasure = c.first;
        info.lastMeasure = c.last;
        ASSERT_EQ(load(info), scene->gameScene) << c.first << ".." << c.last;
        EXPECT_EQ(scene->rangeStartBeat, c.start) << c.first << ".." << c.last;
        EXPECT_EQ(scene->rangeEndBeat, c.end) << c.first << ".." << c.last;
        EXPECT_EQ(scene->rangeLimited, c.limited) << c.first << ".." << c.last;
        ASSERT_EQ(scene->layout->notes.size(), c.notes);
        // The layout holds the notes of the range alone, moved so that the range starts at 0: in
        // the first case the note written at beat 8 is found at 0. rangeStartBeat keeps the
        // unshifted 8.
        EXPECT_FLOAT_EQ(scene->layout->notes.front()->start, 0.0f) << "shifted by -" << c.start;
        EXPECT_EQ(scene->rangeFirstNote, 0);
        // One past the last note: 8 notes give the indices 0 to 7 and a rangeLastNote of 8.
        EXPECT_EQ(scene->rangeLastNote, static_cast<int>(c.notes)) << "every note starts before the range end";
        ASSERT_EQ(scene->referenceTracks.tracks.size(), 1u);
        EXPECT_FLOAT_EQ(scene->referenceTracks.tracks[0].events.front().start, 0.0f)
            << "first expected note at beat 0";
        // The evaluator has to expect as many notes as the layout shows, or notes outside the
        // range would be judged as missed.
        EXPECT_EQ(VLAudioEngine::getInstance()->evaluator()->noteCount(), static_cast<int>(c.notes));
        EXPECT_GE(scene->results.capacity(), c.notes) << "result storage reserved";
    }
}

TEST_F(LoadingTest, ForcedTempoAndMode)
{
    if (HasFatalFailure())
        return;
    struct Case {
        int forceTempo;
        int forceMode;
        int appliedTempo;
        int mode;
        bool toggleUsable;
    };
    // A forced tempo is held between 30 and 360, so 20 becomes 30 and 500 becomes 360, while -1
    // leaves the score's 100. A forced mode of 0 fixes assessment and locks the toggle away; -10
    // counts as not forced, which gives practice with a usable toggle.
    const Case cases[] = {
        {20, 0, 30, 0, false},
        {500, 0, 360, 0, false},
        {90, 0, 90, 0, false},
        {-1, -10, -1, 1, true},
        {-1, 0, -1, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.forceTempo) + " / " + std::to_string(c.forceMode));
        SCRLGameInfo info = fixtureLesson("two-parts-4-4.musicxml", "tempo" + std::to_string(n++));
        info.part = 0;
        info.forceTempo = c.forceTempo;
        info.forceModeAssessment = c.forceMode;
        ASSERT_EQ(load(info), scene->gameScene);
        EXPECT_EQ(scene->gameInfo.forceTempo, c.appliedTempo);
        EXPECT_EQ(scene->mode, c.mode);
        EXPECT_EQ(scene->modeButton->isVisible(), c.toggleUsable);
        EXPECT_EQ(scene->modeButton->isStateLocked(), !c.toggleUsable);
        EXPECT_EQ(scene->modeButton->getState(), c.mode == 1 ? 1u : 0u);
        // The base stays the score's 100 whatever is forced, and the player gets a factor on top
        // of it. For the request of 20, applied as 30, the factor is 30 / 100 = 0.3 and the tempo
        // 30 / 60 = 0.5 beats per second.
        const double bpm = c.appliedTempo > 0 ? c.appliedTempo : 100.0;
        EXPECT_DOUBLE_EQ(scene->tempoBaseBpm, 100.0);
        EXPECT_NEAR(VLSynthPlayer::getInstance()->tempoFactor(), bpm / 100.0, 1e-9);
        EXPECT_NEAR(VLSynthPlayer::getInstance()->tempo(), bpm / 60.0, 1e-9);
        EXPECT_EQ(scene->bpmLabel->getText(), " BPM:" + std::to_string(static_cast<int>(bpm)));
        if (c.forceTempo > -1) {
            // The message carries the requested value, not the applied one: the first case prints
            // "forceTempo 20" although 30 is used.
            EXPECT_NE(printed.find("forceTempo " + std::to_string(c.forceTempo) + "\n"), std::string::npos);
            EXPECT_FALSE(scene->tempoSlider->isEnabled()) << "locked with a forced mode";
        }
        // Compares two booleans, so it checks both that the message appears for a forced mode and
        // that it is absent for -10.
        EXPECT_EQ(printed.find("forceModeAssessment") != std::string::npos, c.forceMode > -1);
    }
}

// The tempo slider of a practice launch shows whatever was launched before:
// an assessed lesson with a forced tempo locks (and so hides) it, and the
// lock must not outlive that lesson.
TEST_F(LoadingTest, APracticeLaunchShowsItsTempoSliderWhateverCameBefore)
{
    if (HasFatalFailure())
        return;
    struct Case {
        const char* name;
        int forceMode;
        int forceTempo;
    };
    // Both launches leave the mode open with -10 and differ only in the tempo. Having a forced
    // tempo must not by itself lock the slider in practice.
    const Case practice[] = {
        {"practice at a forced tempo", -10, 180},
        {"practice at the score's tempo", -10, -1},
    };
    int n = 0;
    for (const Case& c : practice) {
        SCOPED_TRACE(c.name);
        // The assessed lesson is loaded again before each case, so that both practice launches
        // follow directly on a locked slider. The counter goes up only at the second bundle; the
        // two name prefixes keep the links apart.
        SCRLGameInfo assessed = fixtureLesson("two-parts-4-4.musicxml", "assessed" + std::to_string(n));
        assessed.part = 0;
        assessed.forceModeAssessment = 0;
        assessed.forceTempo = 180;
        ASSERT_EQ(load(assessed), scene->gameScene);
        // Establishes the lock first. If the slider were still enabled here, the checks after the
        // practice launch would pass without showing that the lock was lifted.
        ASSERT_FALSE(scene->tempoSlider->isEnabled()) << "the assessed lesson keeps its tempo";

        SCRLGameInfo info = fixtureLesson("two-parts-4-4.musicxml", "practice" + std::to_string(n++));
        info.part = 0;
        info.forceModeAssessment = c.forceMode;
        info.forceTempo = c.forceTempo;
        ASSERT_EQ(load(info), scene->gameScene);
        EXPECT_EQ(scene->mode, 1);
        EXPECT_TRUE(scene->tempoSlider->isEnabled());
        EXPECT_TRUE(scene->tempoSlider->isShown()) << "the slider is drawn in the tool row";
        const float bpm = c.forceTempo > -1 ? static_cast<float>(c.forceTempo) : 100.0f;
        EXPECT_FLOAT_EQ(scene->tempoSlider->getValue(), bpm);
    }
}

TEST_F(LoadingTest, APercussionLesson)
{
    if (HasFatalFailure())
        return;
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    // Set before the loads and equal for both cases, so the difference in the evaluator's time
    // offset, -0.035 against -0.03, comes from the lesson's kind alone.
    engine->setLatency(0.05);
    struct Case {
        int kind;
        int instrument;
        float offset;
    };
    // Kind 0 is the ordinary lesson, and kind 5 switches to percussion: another instrument,
    // another time offset and one fixed pitch. The same score serves both, so nothing but the kind
    // can cause the change.
    const Case cases[] = {{0, kPianoInstrument, -0.035f}, {5, kPercussionInstrument, -0.03f}};
    int n = 0;
    for (const Case& c : cases) {
        SCRLGameInfo info = fixtureLesson("meter-3-4.musicxml", "perc" + std::to_string(n++));
        info.kind = c.kind;
        ASSERT_EQ(load(info), scene->gameScene);
        EXPECT_EQ(scene->gameInfo.kind, c.kind);
        EXPECT_FLOAT_EQ(engine->evaluator()->timeOffset(), c.offset) << c.kind;
        EXPECT_EQ(printed.find("PERCUSSION MODE\n") != std::string::npos, c.kind == 5);
        const std::vector<VLMessage> reference = eventsOfTrack(0);
        ASSERT_EQ(reference.size(), 12u);
        for (const VLMessage& m : reference) {
            EXPECT_EQ(m.instrument, c.instrument);
            if (c.kind == 5) {
                // In percussion the written pitches are dropped and all twelve reference events
                // sound at 46. The number of notes to judge stays 12 as well.
                EXPECT_EQ(m.pitch, 46);
            }
        }
        EXPECT_EQ(engine->evaluator()->noteCount(), 12);
    }
    // The engine is shared by the process, so the 0.05 would otherwise stay in force for the tests
    // that run after this one.
    engine->setLatency(0.04);
}

TEST_F(LoadingTest, ClickStepsAndTheMetronomeOfEachLesson)
{
    if (HasFatalFailure())
        return;
    struct Case {
        const char* file;
        double clickStep;
        double measureBeats;
        int accentEvery;
    };
    // measureBeats counts quarter notes, so 6/8 gives 6 * 4 / 8 = 3 and 10/8 gives 5. The accent
    // spacing instead equals the meter's upper number, 6 and 10, and in the two quarter-note
    // meters both figures agree.
    const Case cases[] = {
        {"meter-6-8.musicxml", 3.0, 3.0, 6},
        {"meter-10-8.musicxml", 2.0, 5.0, 10},
        {"two-parts-4-4.musicxml", 1.0, 4.0, 4},
        {"meter-3-4.musicxml", 1.0, 3.0, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(load(fixtureLesson(c.file, "meter" + std::to_string(n++))), scene->gameScene);
        EXPECT_DOUBLE_EQ(scene->clickStep, c.clickStep);
        EXPECT_DOUBLE_EQ(scene->measureBeats, c.measureBeats);
        const std::vector<VLMessage> clicks = eventsOfTrack(2);
        // An empty click track would let the loop below pass without checking anything.
        ASSERT_FALSE(clicks.empty());
        // The beat is cut to a whole number before the remainder is taken. In the 6/8 case a click
        // at beat 0 or 6 has to be a downbeat, while one at beat 3 has to be a plain click.
        for (const VLMessage& m : clicks)
            EXPECT_EQ(m.pitch, static_cast<int>(m.beat) % c.accentEvery == 0 ? kDownbeatClick : kBeatClick)
                << "beat " << m.beat;
    }
}

TEST_F(LoadingTest, TwoLoadsLeaveNoEventOfTheFirst)
{
    if (HasFatalFailure())
        return;
    // The first lesson is the longer one, 24 beats, and it has an accompaniment, so leftovers
    // would show up both as late events and on track 1 after the second load.
    SCRLGameInfo first = fixtureLesson("two-parts-4-4.musicxml", "first");
    first.part = 0;
    ASSERT_EQ(load(first), scene->gameScene);
    EXPECT_EQ(eventsOfTrack(1).size(), 6u) << "the bass";
    ASSERT_EQ(load(fixtureLesson("meter-10-8.musicxml", "second")), scene->gameScene);
    EXPECT_EQ(eventsOfTrack(0).size(), 20u);
    EXPECT_TRUE(eventsOfTrack(1).empty());
    // Looks at all tracks at once: the second score ends before beat 12, so an event at or after
    // it could only come from the first lesson.
    for (const VLMessage& m : VLSynthPlayer::getInstance()->events())
        EXPECT_LT(m.beat, 12.0);
    // The synth is kept across loads; building the instruments again for the second lesson would
    // push the count past 6.
    EXPECT_EQ(VLSynthPlayer::getInstance()->synth()->instrumentCount(), 6) << "instruments built once";
}

TEST_F(LoadingTest, ForcedOptionsDoNotCarryIntoTheNextLesson)
{
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    // Lesson A forces the mutes, hides the cursor and allows 2 attempts.
    SCRLGameInfo a = fixtureLesson("two-parts-4-4.musicxml", "a");
    a.part = 0;
    // Practice mode, because assessment mutes the reference voice by itself and would hide whether
    // the forced mute did it.
    a.forceModeAssessment = -10;
    a.forceMuteReference = 1;
    a.forceMuteAccompaniment = 1;
    a.forceMuteMetronome = 1;
    a.forceHideCursor = 1;
    a.forceLimitOfAttempts = 2;
    ASSERT_EQ(load(a), scene->gameScene);
    // A forced mute unchecks the box and also locks it, so the player cannot turn the voice back
    // on. The volumes further down show that the sound is off too, not just the box.
    for (JexCheckButton* check : {scene->referenceCheck, scene->accompanimentCheck, scene->metronomeCheck}) {
        EXPECT_FALSE(check->isChecked());
        EXPECT_TRUE(check->isLocked());
        EXPECT_FALSE(check->isEnabled());
    }
    EXPECT_FALSE(scene->cursorCheck->isChecked());
    EXPECT_FLOAT_EQ(player->trackVolume(0), 0.0f);
    EXPECT_FLOAT_EQ(player->trackVolume(1), 0.0f);
    EXPECT_FLOAT_EQ(player->trackVolume(2), 0.0f);
    EXPECT_EQ(scene->attemptsLeft, 2);
    EXPECT_FALSE(scene->redoButton->isDisabled());
    // Both attempts used and the take submitted: the redo button disabled,
    // no options reset.
    scene->attemptsLeft = 0;
    // Set by hand to the state a lesson is left in when its attempts run out, so that the next
    // load has to undo it.
    scene->redoButton->setDisabled(true);

    // Lesson B forces nothing: every voice plays, the boxes are checked and
    // the cursor shown.
    SCRLGameInfo b = fixtureLesson("two-parts-4-4.musicxml", "b");
    b.part = 0;
    b.forceModeAssessment = -10;
    ASSERT_EQ(load(b), scene->gameScene);
    for (JexCheckButton* check :
         {scene->referenceCheck, scene->accompanimentCheck, scene->metronomeCheck, scene->cursorCheck}) {
        EXPECT_TRUE(check->isChecked());
        EXPECT_FALSE(check->isLocked());
        EXPECT_TRUE(check->isEnabled());
    }
    // Back at the volumes the game starts with.
    for (JexScaledSlider* slider : {scene->referenceSlider, scene->accompanimentSlider, scene->metronomeSlider})
        EXPECT_TRUE(slider->isEnabled());
    // The sliders and the tracks are checked separately, since a slider could be back at 0.5 while
    // its track was still muted from lesson A.
    EXPECT_FLOAT_EQ(scene->referenceSlider->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(scene->accompanimentSlider->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(scene->metronomeSlider->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(player->trackVolume(0), 0.5f);
    EXPECT_FLOAT_EQ(player->trackVolume(1), 0.5f);
    EXPECT_FLOAT_EQ(player->trackVolume(2), 1.0f);
    EXPECT_EQ(scene->cursorShown, 1);
    // Here -1 stands for no limit, so the two attempts of lesson A are not carried over and redo
    // is usable again.
    EXPECT_EQ(scene->attemptsLeft, -1);
    EXPECT_FALSE(scene->redoButton->isDisabled());

    // Lesson C allows 3 attempts: redo usable; a limit of 1 leaves none.
    SCRLGameInfo c = fixtureLesson("two-parts-4-4.musicxml", "c");
    c.part = 0;
    c.forceLimitOfAttempts = 3;
    // Disabled once more on purpose: lesson B had enabled the button, and without this the check
    // after lesson C could not tell whether that load did anything.
    scene->redoButton->setDisabled(true);
    ASSERT_EQ(load(c), scene->gameScene);
    EXPECT_EQ(scene->attemptsLeft, 3);
    EXPECT_FALSE(scene->redoButton->isDisabled());
    SCRLGameInfo d = fixtureLesson("two-parts-4-4.musicxml", "d");
    d.forceLimitOfAttempts = 1;
    ASSERT_EQ(load(d), scene->gameScene);
    // The first take already uses the one attempt, so there is nothing to redo even before
    // playing.
    EXPECT_TRUE(scene->redoButton->isDisabled());
}

// A score that cannot be found is not a failed launch. The load still answers the scene and clears
// the loading flag, with no notes, no events and nothing to judge, and falls back to four beats a
// measure at 120 BPM. Compare AWrongTagLoadsNothing, where the load answers null and stops early.
TEST_F(LoadingTest, AMissingScoreLoadsAnEmptyGame)
{
    if (HasFatalFailure())
        return;
    SCRLGameInfo info;
    info.contentName = "absent";
    info.bundleBase = scratch + "/absent";
    ASSERT_EQ(load(info), scene->gameScene);
    EXPECT_TRUE(scene->layout->notes.empty());
    EXPECT_TRUE(VLSynthPlayer::getInstance()->events().empty());
    EXPECT_EQ(VLAudioEngine::getInstance()->evaluator()->noteCount(), 0);
    EXPECT_FALSE(scene->loading);
    EXPECT_DOUBLE_EQ(scene->measureBeats, 4.0);
    EXPECT_EQ(scene->bpmLabel->getText(), " BPM:120");
    EXPECT_NE(printed.find("File not found."), std::string::npos) << printed;
}

TEST_F(LoadingTest, AWrongTagLoadsNothing)
{
    if (HasFatalFailure())
        return;
    SCRLGameInfo info = fixtureLesson("meter-3-4.musicxml");
    // The bundle itself is complete, so the tag is the one thing that can cause the refusal.
    info.tag = 12;
    EXPECT_EQ(load(info), nullptr);
    EXPECT_NE(printed.find("VL:Scene:ERROR: incompatible game info\n"), std::string::npos) << printed;
    EXPECT_TRUE(scene->loading);
    // No layout is made at all, unlike the empty one of a missing score. Code that reads the
    // layout after a refused load has to allow for null.
    EXPECT_EQ(scene->layout, nullptr);
}

TEST_F(LoadingTest, UnclaimedGift)
{
    if (HasFatalFailure())
        return;
    VL_REQUIRE_TESTDATA(folder, "notation-export/Unclaimed_Gift");
    SCRLGameInfo info = bundle((folder / "Unclaimed_Gift.musicxml").string(), "Unclaimed_Gift",
                               (folder / "Unclaimed_Gift-1.png").string());
    ASSERT_EQ(load(info), scene->gameScene);
    // The bundle links one page image, named with the number 1 behind the lesson name, and the
    // load is expected to find just that one.
    EXPECT_EQ(scene->gameInfo.imageNames.size(), 1u);
    ASSERT_FALSE(scene->layout->notes.empty());
    ASSERT_EQ(scene->referenceTracks.tracks.size(), 1u);
    // The expected count is taken from the loaded tracks and not written down as a number, so the
    // check is that the evaluator and the reference voice agree.
    const size_t expected = scene->referenceTracks.tracks[0].events.size();
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(VLAudioEngine::getInstance()->evaluator()->noteCount(), static_cast<int>(expected))
        << "every reference note is expected";
    const std::vector<VLMessage> clicks = eventsOfTrack(2);
    // Asks for more than eight clicks, so the accent check below does not pass on an empty or
    // nearly empty track.
    ASSERT_GT(clicks.size(), 8u);
    for (const VLMessage& m : clicks)
        EXPECT_EQ(m.pitch, static_cast<int>(m.beat) % 4 == 0 ? kDownbeatClick : kBeatClick) << "beat " << m.beat;
}

TEST_F(LoadingTest, TheLoopLabelOfA32BeatScore)
{
    if (HasFatalFailure())
        return;
    // Eight notes of four beats each, starting at 0, 4 and so on up to 28, so the last one ends at
    // 28 + 4 = 32. That end is what both sliders must take as their maximum.
    auto* owned = new ScoreLayout();
    LayoutSystem* system = scenestest::addSystem(scenestest::addPage(*owned, 0.75f), 0.1f, 0.1f);
    for (int i = 0; i < 8; ++i)
        scenestest::addNote(system, i, 0.1f + 0.1f * static_cast<float>(i), static_cast<float>(i * 4), 4.0f)->beats =
            4;
    // The scene keeps its layout through a plain pointer, so the old one is deleted before the new
    // one takes its place, and the test does not delete the new one. No lesson was loaded here;
    // deleting a null pointer does nothing.
    delete scene->layout;
    scene->layout = owned;
    // Box and visibility are switched on beforehand, so that the checks at the end show
    // updateLoopLabel() switching them off.
    scene->loopCheck->setChecked(true);
    scene->loopCheck->setVisible(true);
    scene->updateLoopLabel();
    for (JexScaledSlider* slider : {scene->loopStartSlider, scene->loopEndSlider}) {
        EXPECT_FLOAT_EQ(slider->getMinimum(), 0.0f);
        EXPECT_FLOAT_EQ(slider->getMaximum(), 32.0f);
        EXPECT_FLOAT_EQ(slider->getStep(), 4.0f);
    }
    EXPECT_FLOAT_EQ(scene->loopEndSlider->getValue(), 32.0f);
    // The stored loop covers beats 1 to 4, which is the first measure, and the label names
    // measures: hence "1-1" and not "1-4". The end slider stands at 32 all the same.
    EXPECT_EQ(scene->loopStartBeat, 1);
    EXPECT_EQ(scene->loopEndBeat, 4);
    EXPECT_FALSE(scene->loopEnabled);
    EXPECT_FALSE(scene->loopCheck->isChecked());
    EXPECT_FALSE(scene->loopCheck->isVisible());
    EXPECT_EQ(scene->loopCheck->getText(), "Loop: 1-1");
}

TEST_F(LoadingTest, ResettingTheOptionsLeavesTheInputBox)
{
    if (HasFatalFailure())
        return;
    SCRLGameInfo info = fixtureLesson("two-parts-4-4.musicxml");
    info.forceMuteReference = 1;
    info.forceHideCursor = 1;
    ASSERT_EQ(load(info), scene->gameScene);
    // Runs with the input box off and then on, so a reset that forces it to either value fails in
    // one of the rounds. The second round also resets a scene that was already reset.
    for (bool inputChecked : {false, true}) {
        scene->inputCheck->setChecked(inputChecked);
        // A value set by hand that the reset must leave alone, in contrast to the reference
        // slider, which goes back to 0.5.
        scene->inputSlider->setValue(0.4f);
        ::testing::internal::CaptureStdout();
        scene->resetAllOptions();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("resetAllOptions()\n"), std::string::npos);
        EXPECT_EQ(scene->inputCheck->isChecked(), inputChecked);
        EXPECT_FLOAT_EQ(scene->inputSlider->getValue(), 0.4f);
        // The lesson forced the reference mute and the hidden cursor, so for those two boxes the
        // reset has to lift what the load imposed and check them again.
        for (JexCheckButton* check : {scene->referenceCheck, scene->accompanimentCheck, scene->metronomeCheck,
                                      scene->cursorCheck, scene->durationBarCheck}) {
            EXPECT_TRUE(check->isChecked());
            EXPECT_FALSE(check->isLocked());
        }
        EXPECT_FLOAT_EQ(scene->referenceSlider->getValue(), 0.5f);
        EXPECT_EQ(scene->modeButton->getState(), 0u);
        EXPECT_FALSE(scene->loopCheck->isVisible());
    }
}

// The volumes a player meets are the same at the first launch and after the
// options were reset (leaving a game resets them): the sliders show the
// construction's values and the tracks sound at them, and the reset plays
// no preview note.
TEST_F(LoadingTest, TheResetReturnsTheVolumesOfTheFirstLaunch)
{
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    // One snapshot of what the player sees and hears: three slider values, the three track volumes
    // behind them and whether all three boxes are checked.
    struct Volumes {
        float accompaniment, reference, metronome;
        float accompanimentTrack, referenceTrack, metronomeTrack;
        bool checked;
    };
    auto volumes = [&] {
        // The values are matched to the fields by position, with accompaniment first. The track
        // numbers therefore run 1, 0, 2, and swapping two lines would compare the wrong voices
        // without a compile error.
        return Volumes{scene->accompanimentSlider->getValue(),
                       scene->referenceSlider->getValue(),
                       scene->metronomeSlider->getValue(),
                       player->trackVolume(1),
                       player->trackVolume(0),
                       player->trackVolume(2),
                       scene->accompanimentCheck->isChecked() && scene->referenceCheck->isChecked() &&
                           scene->metronomeCheck->isChecked()};
    };
    auto expectSame = [](const Volumes& a, const Volumes& b, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_FLOAT_EQ(a.accompaniment, b.accompaniment);
        EXPECT_FLOAT_EQ(a.reference, b.reference);
        EXPECT_FLOAT_EQ(a.metronome, b.metronome);
        EXPECT_FLOAT_EQ(a.accompanimentTrack, b.accompanimentTrack);
        EXPECT_FLOAT_EQ(a.referenceTrack, b.referenceTrack);
        EXPECT_FLOAT_EQ(a.metronomeTrack, b.metronomeTrack);
        EXPECT_EQ(a.checked, b.checked);
    };
    SCRLGameInfo a = fixtureLesson("two-parts-4-4.musicxml", "a");
    a.part = 0;
    // Practice mode, since the reference track is at 0 in assessment and could not agree with its
    // slider.
    a.forceModeAssessment = -10;
    ASSERT_EQ(load(a), scene->gameScene);
    // Taken right after the first load, this snapshot is the yardstick for the launch after the
    // reset.
    const Volumes first = volumes();
    // Sliders and sound agree at the first launch.
    EXPECT_FLOAT_EQ(first.accompanimentTrack, first.accompaniment);
    EXPECT_FLOAT_EQ(first.referenceTrack, first.reference);
    EXPECT_FLOAT_EQ(first.metronomeTrack, first.metronome);
    EXPECT_TRUE(first.checked);

    // The player turns things around, then the options are reset.
    scene->accompanimentSlider->setValue(0.2f);
    // The listener calls are made by hand after each value is set, in place of a real drag, so
    // that the scene passes the new volume on to its track.
    scene->valueChanged(scene->accompanimentSlider, 0.2);
    scene->referenceSlider->setValue(0.9f);
    scene->valueChanged(scene->referenceSlider, 0.9);
    scene->metronomeSlider->setValue(0.3f);
    scene->valueChanged(scene->metronomeSlider, 0.3);
    scene->metronomeCheck->setChecked(false);
    scene->actionPerformed(scene->metronomeCheck);
    runAudioBlocks();
    VLSynthCommand command;
    // Empties the queue of whatever the slider changes above asked to sound. A command popped
    // after the reset can then come only from the reset.
    while (queue->pop(command)) {
    }
    ::testing::internal::CaptureStdout();
    scene->resetAllOptions();
    ::testing::internal::GetCapturedStdout();
    runAudioBlocks();
    EXPECT_FALSE(queue->pop(command)) << "the reset sounds no preview";
    EXPECT_FALSE(scene->metronomeSlider->hasDisplayValue()) << "the slider shows its own value";
    // The reset leaves assessment mode on, which mutes the reference: the
    // next practice launch is where the player hears it again.
    SCRLGameInfo b = fixtureLesson("two-parts-4-4.musicxml", "b");
    b.part = 0;
    b.forceModeAssessment = -10;
    ASSERT_EQ(load(b), scene->gameScene);
    // Compares with the first launch and not with fixed numbers, so the test goes on holding if
    // the starting volumes are changed.
    expectSame(volumes(), first, "the next launch");
}

TEST_F(LoadingTest, SanitizeName)
{
    // The three replaced characters are the ones Base64 uses besides letters and digits. Each is
    // exchanged for a single other character, so the length does not change.
    EXPECT_EQ(SCRLScene::sanitizeName("a+/="), "a-_.");
    EXPECT_EQ(SCRLScene::sanitizeName(""), "");
}

TEST_F(LoadingTest, TheGameStartIsReportedWhenTheRequestEnds)
{
    if (HasFatalFailure())
        return;
    vltest::FakeLessonSite site;
    std::string error;
    // SetUp left the site root empty. The fake site has to run before the load, because the load
    // itself sends the start report.
    ASSERT_TRUE(site.startAsLessonSite(scratch + "/site", &error)) << error;
    SCRLGameInfo info = fixtureLesson("meter-3-4.musicxml");
    // A space and an ampersand would break the query if sent as they are. They must go out as %20
    // and %26, and the site must read the original name back.
    info.userId = "a b&c";
    ASSERT_EQ(load(info), scene->gameScene);
    EXPECT_NE(printed.find("curl = " + site.root() + "vlone/ajax/timetrack.php?action=gameSceneStarts&userId=a%20b%26c\n"),
              std::string::npos)
        << printed;
    // The text in printed ends with load(), so this shows that the load does not wait for the
    // site's answer.
    EXPECT_EQ(printed.find("gameSceneTimeTrackTrigger 0"), std::string::npos) << "not before the request ends";
    // The outcome arrives on the main thread.
    std::string outcome;
    ::testing::internal::CaptureStdout();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        // The outcome is handed over through the main loop, and a positive result ends the wait.
        // The sleep keeps the polling from spinning, and after 20 seconds the test goes on and
        // fails at the comparison below.
        if (scenestest::runMainLoop() > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    outcome = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(outcome, "gameSceneTimeTrackTrigger 0 TRUE, SUCCESS\n");
    ASSERT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(site.requests()[0].query.at("userId"), "a b&c");

    // The result says only whether the report went out: true once it is
    // queued, before its outcome is known; false, with the outcome at once,
    // when there is nowhere to send it.
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(scene->gameSceneTimeTrackTrigger(1));
    // The loop has no body but the sleep: its condition runs the main loop, and it ends once
    // something was handled or the time is up. The root must not be emptied before that, or the
    // two outcomes could mix.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         scenestest::runMainLoop() == 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("VLONE_LESSON_SITE_ROOT", "", 1);
    EXPECT_FALSE(scene->gameSceneTimeTrackTrigger(1));
    outcome = ::testing::internal::GetCapturedStdout();
    const size_t queued = outcome.find("gameSceneTimeTrackTrigger 1 TRUE, SUCCESS\n");
    EXPECT_NE(queued, std::string::npos) << outcome;
    // The search begins where the success message was found, so the failure has to be printed
    // after it.
    EXPECT_NE(outcome.find("gameSceneTimeTrackTrigger 1 FALSE, FAIL\n", queued), std::string::npos) << outcome;
    site.stop();
}

TEST_F(LoadingTest, StartGamePlacesTheViewAndTapToStartClosesTheOptions)
{
    if (HasFatalFailure())
        return;
    SCRLGameInfo info = fixtureLesson("meter-3-4.musicxml");
    // With 0 the game waits for a tap and the options panel starts closed and disabled; with -1,
    // further down, the panel is open and the tap label is fully transparent.
    info.autoSubmit = 0;
    ::testing::internal::CaptureStdout();
    CCScene* result = scene->startGame(info);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, scene->gameScene);
    EXPECT_FALSE(scene->loading);
    // Starting leaves the view not yet ready, so code that runs right after startGame() cannot
    // count on it.
    EXPECT_FALSE(scene->viewReady);
    EXPECT_FALSE(scene->playing);
    EXPECT_FALSE(scene->finished);
    EXPECT_FALSE(scene->optionsShown) << "tap to start";
    EXPECT_FALSE(scene->getRootPanel()->isEnabled());
    EXPECT_EQ(scene->tapLabel->getOpacity(), 255);
    EXPECT_EQ(scene->mode, 1) << "no forced mode: practice";

    info.autoSubmit = -1;
    // Loads into the running game without starting it again, which shows that the load sets the
    // panel and the label for each lesson and does not keep the earlier choice.
    ASSERT_EQ(load(info), scene->gameScene);
    EXPECT_TRUE(scene->optionsShown);
    EXPECT_TRUE(scene->getRootPanel()->isEnabled());
    EXPECT_EQ(scene->tapLabel->getOpacity(), 0);
}

// The audio side goes on after a game scene is gone (a test, or a scene
// made again): neither the sequencer nor the evaluator may call it then.
TEST_F(LoadingTest, AGoneSceneIsNotCalledFromTheAudioSide)
{
    if (HasFatalFailure())
        return;
    ASSERT_EQ(load(fixtureLesson("meter-3-4.musicxml")), scene->gameScene);
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    player->play();
    runAudioBlocks();
    // If the player were not running, the blocks after the release would call nobody and the test
    // would pass without proving anything.
    ASSERT_FALSE(player->isStopped());
    scene->unscheduleAllSelectors();
    scene->release();
    // TearDown releases the scene when the pointer is set, so it is cleared here to avoid a second
    // release.
    scene = nullptr;
    // Three seconds of blocks: notes start and are judged, the take ends.
    runAudioBlocks(520);
    // The player is shared by the process and would go on playing into the next test. The blocks
    // after it let the stop take effect.
    player->stop();
    runAudioBlocks();
}

TEST_F(LoadingTest, ModesAndTheView)
{
    if (HasFatalFailure())
        return;
    SCRLGameInfo info = fixtureLesson("two-parts-4-4.musicxml");
    ASSERT_EQ(load(info), scene->gameScene);
    VLAudioEngine* engine = VLAudioEngine::getInstance();

    // The order of the modes matters here: 2 turns the replay switch on, 1 leaves it as it is and
    // 0 turns it off. Starting with 1 would not show that practice keeps the switch.
    scene->setMode(2);
    EXPECT_EQ(scene->mode, 2);
    EXPECT_TRUE(engine->replayRecording());
    EXPECT_TRUE(scene->exitModeButton->isVisible());
    EXPECT_EQ(scene->backgroundBlue->getOpacity(), 0);
    EXPECT_EQ(scene->backgroundGreen->getOpacity(), 255);

    scene->setMode(1);
    EXPECT_TRUE(engine->replayRecording()) << "practice leaves the replay switch";
    EXPECT_FALSE(scene->exitModeButton->isVisible());
    EXPECT_EQ(scene->modeIcon->getOpacity(), 255);
    EXPECT_EQ(scene->backgroundGreen->getOpacity(), 100);
    EXPECT_FALSE(scene->prevButton->isDisabled());
    for (JexComponent* c : std::initializer_list<JexComponent*>{
             scene->tempoSlider, scene->loopStartSlider, scene->loopEndSlider, scene->referenceCheck,
             scene->referenceSlider, scene->loopCheck, scene->accompanimentCheck, scene->accompanimentSlider})
        EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(scene->modeButton->getState(), 1u);

    scene->setMode(0);
    EXPECT_FALSE(engine->replayRecording());
    EXPECT_EQ(scene->modeIcon->getOpacity(), 0);
    EXPECT_TRUE(scene->prevButton->isDisabled());
    EXPECT_TRUE(scene->nextButton->isDisabled());
    for (JexComponent* c : std::initializer_list<JexComponent*>{scene->tempoSlider, scene->loopStartSlider,
                                                               scene->loopEndSlider, scene->referenceCheck,
                                                               scene->referenceSlider, scene->loopCheck})
        EXPECT_FALSE(c->isVisible());
    // The track is silenced as well as the controls hidden, so the player does not hear the notes
    // that are being judged.
    EXPECT_FLOAT_EQ(VLSynthPlayer::getInstance()->trackVolume(0), 0.0f) << "no reference voice in assessment";
    EXPECT_EQ(scene->modeButton->getState(), 0u);

    // The view: the camera and the fixed sprites follow the score position.
    scene->scrollScoreTo(-50.0f, 200.0f);
    float x = 0, y = 0, z = 0;
    scene->gameScene->getCamera()->getCenterXYZ(&x, &y, &z);
    // The score position (-50, 200) puts the camera's centre at (-50, -200): x is taken as it is
    // and y changes sign.
    EXPECT_FLOAT_EQ(x, -50.0f);
    EXPECT_FLOAT_EQ(y, -200.0f);
    EXPECT_FLOAT_EQ(z, -100.0f);
    EXPECT_FLOAT_EQ(scene->backgroundBlue->getPositionX(), -50.0f);
    EXPECT_FLOAT_EQ(scene->backgroundBlue->getPositionY(), -200.0f);
    // Half of the 1024 wide view is 512, so the icon and the label stay centred at -50 + 512 =
    // 462. The label sits 10 above the camera's y, at -190.
    EXPECT_FLOAT_EQ(scene->modeIcon->getPositionX(), -50.0f + 512.0f);
    EXPECT_FLOAT_EQ(scene->tapLabel->getPositionX(), -50.0f + 512.0f);
    EXPECT_FLOAT_EQ(scene->tapLabel->getPositionY(), -190.0f);
    // The presentation layer takes x with the opposite sign, so -50 arrives there as 50.
    EXPECT_FLOAT_EQ(scene->presentation->getScroll().x, 50.0f);

    scene->resizeScoreNode();
    EXPECT_EQ(scene->backgroundBlue->getZOrder(), 1000);

    scene->setLoopControlsHidden(true);
    EXPECT_FALSE(scene->loopStartSlider->isVisible());
    EXPECT_FALSE(scene->loopEndSlider->isVisible());
    EXPECT_FALSE(scene->loopCheck->isVisible());
    // Checked while hidden, so the check at the end shows that bringing the loop controls back
    // clears the box and does not restore an earlier loop.
    scene->loopCheck->setChecked(true);
    scene->setLoopControlsHidden(false);
    EXPECT_TRUE(scene->loopStartSlider->isVisible());
    EXPECT_TRUE(scene->loopEndSlider->isVisible());
    EXPECT_FALSE(scene->loopCheck->isChecked());
}
