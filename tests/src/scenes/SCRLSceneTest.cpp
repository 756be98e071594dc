/*
 * Drives an SCRLScene from outside and checks what its widgets, fields, synth player and outgoing
 * notes look like afterwards. A test builds the scene on a test window, sets fields such as mode
 * or the clock, then calls the scene's handlers directly, as a slider or button would. Volumes are
 * read back from the player at once, while seeks and tempo changes are read after some audio
 * blocks have run. Previews travel through the note sender into a queue, which the tests empty and
 * compare. The player and audio engine are singletons shared by all the tests, so teardown has to
 * leave them without a loop.
 */
#include "SCRLScene.h"

#include "JexBorderPanel.h"
#include "JexButton.h"
#include "JexButtonImaged.h"
#include "JexCheckButton.h"
#include "JexGridPanel.h"
#include "JexLabel.h"
#include "JexScaledSlider.h"
#include "JexToggleButton.h"
#include "JexToolPanel.h"
#include "SCRLNavigator.h"
#include "SCRLNoteSender.h"
#include "SCRLPresentationLayer.h"
#include "ScenesTestSupport.h"
#include "ScoreLayout.h"
#include "VLAudioEngine.h"
#include "VLSynthPlayer.h"

#include "CCScheduler.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "sprite_nodes/CCSprite.h"
#include "textures/CCTextureCache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace engine2d;

namespace {

// The scene with a clock the test sets and a selector that counts its
// calls.
class TestScene : public SCRLScene {
public:
    // Virtual calls made inside the SCRLScene constructor still reach the base version, so this
    // clock counts only once construction is over. That is why tests set lastPreviewTime and now
    // together before they expect a preview or the lack of one.
    double nowSeconds() override { return now; }
    // The float parameter is the elapsed time that a scheduled cocos2d selector must accept; it
    // has no use here.
    void count(float) { ++calls; }

    double now = 0.0;
    int calls = 0;
};

// Every received note, in order.
std::vector<VLSynthCommand> drain(VLSynthCommandQueue& queue)
{
    // Popping until the queue is empty means a second call sees only the notes sent since the
    // first. Tests call it once to discard leftovers and again to collect the result.
    std::vector<VLSynthCommand> out;
    VLSynthCommand command;
    while (queue.pop(command))
        out.push_back(command);
    return out;
}

// Holds one scene, its note queue and the steps that tear them down in order. A test calls build()
// first, then giveLayout() if it needs a score.
class SCRLSceneTest : public scenestest::SceneHostTest {
protected:
    // A scene on a window of the size; stdout of the construction kept.
    void build(int width = 1024, int height = 768)
    {
        start(width, height);
        // A fatal assertion inside start() leaves only start() itself, so the failure must be
        // checked here, and again by each caller of build(), before scene is used.
        if (HasFatalFailure())
            return;
        // Googletest allows one stdout capture at a time, so this one has to end before a test
        // begins its own.
        testing::internal::CaptureStdout();
        scene = new TestScene();
        output = testing::internal::GetCapturedStdout();
        // Attached after construction, so the queue holds only notes sent from here on.
        scene->setNoteSender(&sender);
        runAudioBlocks();
    }
    void TearDown() override
    {
        // The pointer is still null when the window failed to start, and then there is nothing to
        // release.
        if (scene) {
            // The cocos2d scheduler keeps a reference to a target with scheduled selectors, so
            // without this call the release below would not be the last one.
            scene->unscheduleAllSelectors();
            scene->release();
        }
        // The player outlives the test, and a loop left set would change how the next test's seeks
        // and positions behave. The audio blocks run while the host still exists, before the base
        // teardown.
        VLSynthPlayer::getInstance()->clearLoop();
        runAudioBlocks();
        SceneHostTest::TearDown();
    }
    // A layout of 4-beat measures with the key tonic (-1: no key), owned by
    // the scene.
    void giveLayout(int keyTonic)
    {
        auto* owned = new ScoreLayout();
        LayoutSystem* system = scenestest::addSystem(scenestest::addPage(*owned, 0.75f), 0.1f, 0.1f);
        // Eight notes, each 4 beats long and starting at 0, 4, up to 28, fill eight measures, or
        // 32 beats.
        for (int i = 0; i < 8; ++i)
            scenestest::addNote(system, i, 0.1f + 0.1f * static_cast<float>(i), static_cast<float>(i * 4), 4.0f)
                ->beats = 4;
        owned->keyTonic = keyTonic;
        // The scene owns its layout, so the former one is deleted before it is replaced. Deleting
        // null is harmless, and a test may call this repeatedly to change the key.
        delete scene->layout;
        scene->layout = owned;
    }

    // Counted by reference: created with one reference, which TearDown gives back.
    TestScene* scene = nullptr;
    std::string output;
    // Must stay declared before sender: members are initialized in this order and destroyed in
    // reverse, so the sender's pointer is valid for its whole life.
    std::unique_ptr<VLSynthCommandQueue> queue = std::make_unique<VLSynthCommandQueue>();
    SCRLNoteSender sender{queue.get()};
};

TEST_F(SCRLSceneTest, ConstructionBuildsTheGameSceneAndTheFirstSliderValues)
{
    build();
    if (HasFatalFailure())
        return;
    EXPECT_NE(output.find("SCRLScene::SCRLScene()\nSCRL: initializing scene\n"), std::string::npos) << output;
    // The handler of the loop end slider prints this line, so finding it here shows that
    // construction ran the sliders through valueChanged and did not just store their values.
    EXPECT_NE(output.find("sliderloopend automatically fires when going from assessment to practice modem\n"),
              std::string::npos);

    ASSERT_NE(scene->gameScene, nullptr);
    EXPECT_FLOAT_EQ(scene->gameScene->getContentSize().width, 1024.0f);
    EXPECT_FLOAT_EQ(scene->gameScene->getContentSize().height, 768.0f);
    // The backgrounds, icon, label and widget layer are the game scene's;
    // the scene object is in no tree.
    for (CCNode* node : std::initializer_list<CCNode*>{scene->backgroundBlue, scene->backgroundGreen, scene->modeIcon,
                                                      scene->tapLabel, scene->presentation}) {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getParent(), scene->gameScene);
    }
    EXPECT_EQ(scene->getParent(), nullptr);
    // Cocos2d pauses the selectors of a node that is not running, so the scene has to be running
    // although it has no parent. The selector test further down depends on it.
    EXPECT_TRUE(scene->isRunning());
    EXPECT_EQ(scene->backgroundBlue->getZOrder(), -500);
    EXPECT_EQ(scene->backgroundGreen->getOpacity(), 0);
    EXPECT_EQ(scene->modeIcon->getOpacity(), 0);
    EXPECT_FLOAT_EQ(scene->modeIcon->getScale(), 0.75f);
    EXPECT_EQ(std::string(scene->tapLabel->getString()), "Tap or Click to Begin");

    // The volumes, whatever the preview gate did.
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    // Track 0 carries the reference, track 1 the accompaniment and track 2 the metronome, as the
    // slider tests show.
    EXPECT_FLOAT_EQ(player->trackVolume(0), 0.5f);
    EXPECT_FLOAT_EQ(player->trackVolume(1), 0.5f);
    EXPECT_FLOAT_EQ(VLAudioEngine::getInstance()->monitorGain(), 0.0f);
    EXPECT_FLOAT_EQ(scene->referenceVolume, 0.5f);
    EXPECT_FLOAT_EQ(scene->inputVolume, 0.0f);
    for (JexCheckButton* box : {scene->accompanimentCheck, scene->referenceCheck, scene->inputCheck,
                                scene->metronomeCheck, scene->cursorCheck, scene->durationBarCheck})
        EXPECT_TRUE(box->isChecked()) << box->getText();
    EXPECT_FALSE(scene->loopCheck->isChecked());
    EXPECT_TRUE(drain(*queue).empty()) << "no preview without a score";

    // Controls and fields after construction.
    EXPECT_EQ(scene->playButton->getState(), 1u);
    EXPECT_FALSE(scene->playButton->isAutoCycle());
    EXPECT_EQ(scene->modeButton->getState(), 0u);
    EXPECT_TRUE(scene->modeButton->isAutoCycle());
    EXPECT_FALSE(scene->replayButton->isVisible());
    EXPECT_TRUE(scene->saveButton->isVisible());
    EXPECT_FLOAT_EQ(scene->tempoSlider->getValue(), 120.0f);
    EXPECT_EQ(scene->bpmLabel->getText(), " BPM:120");
    EXPECT_FLOAT_EQ(scene->accompanimentSlider->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(scene->metronomeSlider->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(scene->inputSlider->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(scene->loopEndSlider->getValue(), 1.0f);
    // A std::string cannot be made from a null pointer, so a button without a caption compares as
    // empty and fails the check instead of crashing.
    EXPECT_EQ(scene->exitModeButton->getCaption() ? std::string(scene->exitModeButton->getCaption()->getString())
                                                  : std::string(),
              "Exit Practice Mode");
    EXPECT_EQ(scene->loopStartBeat, 0);
    EXPECT_EQ(scene->loopEndBeat, 1);
    // Mode 0 is assessment and 1 is practice. It decides which sliders are obeyed and which
    // buttons are shown.
    EXPECT_EQ(scene->mode, 0);
    EXPECT_EQ(scene->attemptsLeft, -1);
    EXPECT_EQ(scene->countInStartBeat, -100);
    EXPECT_DOUBLE_EQ(scene->tempoBaseBpm, 120.0);
    EXPECT_TRUE(scene->loading);
    EXPECT_FALSE(scene->viewReady);
    // viewReady is false, and that outranks the loading flag, which on its own would give state 0.
    EXPECT_EQ(scene->currentState(), kSCRLStateResetPending);
    ASSERT_NE(scene->chordPattern, nullptr);
    // Semitone offsets that climb a major chord over two octaves and come back down. Previews step
    // through them from a base of 36 for tonic 0, so the first two sound 36 and 40. The array has
    // to hold at least 12 entries for this copy.
    const std::vector<int> pattern(scene->chordPattern, scene->chordPattern + 12);
    EXPECT_EQ(pattern, (std::vector<int>{0, 4, 7, 12, 16, 19, 24, 19, 16, 12, 7, 4}));

    // The tree: control panel at the bottom, options at the left.
    JexBorderPanel* root = scene->getRootPanel();
    ASSERT_EQ(scene->presentation->getRootPanel(), root);
    EXPECT_FALSE(root->getCornerFlag());
    EXPECT_EQ(root->componentAt(JexBorderPanel::kPlaceBottom), scene->controlPanel);
    EXPECT_EQ(root->componentAt(JexBorderPanel::kPlaceLeft), scene->optionsPanel);
    EXPECT_EQ(scene->controlPanel->componentAt(JexBorderPanel::kPlaceLeft), scene->playButton);
    EXPECT_EQ(scene->controlPanel->componentAt(JexBorderPanel::kPlaceCenter), scene->toolPanel);
    EXPECT_EQ(scene->controlPanel->componentAt(JexBorderPanel::kPlaceRight), scene->exitButton);
    EXPECT_EQ(scene->controlPanel->componentAt(JexBorderPanel::kPlaceBottom), scene->progressSlider);
    EXPECT_EQ(scene->controlPanel->componentAt(JexBorderPanel::kPlaceAll), scene->endPanel);
    EXPECT_EQ(scene->optionsPanel->componentAt(JexBorderPanel::kPlaceLeft), scene->optionsGrid);
    // The vectors are compared in order, so this fixes the sequence of the widgets as well as
    // their presence.
    EXPECT_EQ(scene->toolPanel->getComponents(),
              (std::vector<JexComponent*>{scene->chordButton, scene->prevButton, scene->redoButton, scene->nextButton,
                                          scene->tempoSlider, scene->bpmLabel}));
    EXPECT_EQ(scene->endPanel->getComponents(),
              (std::vector<JexComponent*>{scene->endRedoButton, scene->startOverButton, scene->saveButton,
                                          scene->discardButton, scene->replayButton}));
    // The cast picks the listener part of the scene, which may lie at another address than the
    // scene pointer itself.
    EXPECT_EQ(scene->presentation->getBackgroundTouchListener(), static_cast<JexTouchListener*>(scene));
}

TEST_F(SCRLSceneTest, AccompanimentVolumeIsSetWhetherOrNotThePreviewGateOpens)
{
    build();
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    EXPECT_FLOAT_EQ(player->trackVolume(1), 0.5f);
    for (double now : {0.01, 100.0}) {
        SCOPED_TRACE(now);
        // Cleared first, so that reading 0.5 afterwards proves this very move set it. The same is
        // done before the second scene is built.
        player->setTrackVolume(1, 0.0f);
        scene->lastPreviewTime = 0.0f;
        scene->now = now;  // 0.01: the gate stays shut; 100: it opens
        scene->valueChanged(scene->accompanimentSlider, 0.5);
        EXPECT_FLOAT_EQ(player->trackVolume(1), 0.5f);
        EXPECT_TRUE(drain(*queue).empty()) << "no score, no preview";
    }
    // A second scene, built once the clock has certainly passed the gate's
    // spacing, sets it too.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    player->setTrackVolume(1, 0.0f);
    testing::internal::CaptureStdout();
    auto* second = new SCRLScene();
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(player->trackVolume(1), 0.5f);
    second->release();
}

TEST_F(SCRLSceneTest, ASelectorScheduledOnTheSceneRunsThoughItIsNotShown)
{
    build();
    if (HasFatalFailure())
        return;
    CCDirector* director = CCDirector::sharedDirector();
    director->setAnimationInterval(0.01);
    // The director needs a running scene to tick. An empty one is given, so the scene under test
    // gets its calls from the scheduler and not from being shown.
    director->runWithScene(CCScene::create());
    scene->schedule(schedule_selector(TestScene::count), 0.01f);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(host.tick());
    EXPECT_EQ(scene->getParent(), nullptr);
    // A cocos2d timer uses its first update to start counting, and a frame slightly shorter than
    // the interval can skip another call, so 20 ticks may give as few as 18. More than one call
    // per tick would break the upper bound.
    EXPECT_GE(scene->calls, 18);
    EXPECT_LE(scene->calls, 20);
}

// No window: the director's size is 0.
using SCRLSceneNoWindowTest = scenestest::ScenesGLTest;

TEST_F(SCRLSceneNoWindowTest, AGameSceneWithoutAWindowSizeGetsTheDefault)
{
    // Checks the premise: the width is under 100. A width of exactly 100 is kept, as the variants
    // test shows, so the fallback is for smaller ones.
    ASSERT_LT(CCDirector::sharedDirector()->getWinSize().width, 100.0f);
    testing::internal::CaptureStdout();
    auto* scene = new SCRLScene();
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(scene->gameScene->getContentSize().width, 1024.0f);
    EXPECT_FLOAT_EQ(scene->gameScene->getContentSize().height, 768.0f);
    // This fixture has no scene member and no teardown for one, so the test gives back its own
    // reference.
    scene->release();
}

// One window height with the layout expected for it. Heights below 600 get two columns and a
// spacer, and heights above 768 get the tall mode button.
struct VariantCase {
    int height;
    float rowHeight;
    float buttonHeight;
    const char* assessImage;
    int columns;
    // In two columns filled row by row, the loop box and loop start slider take entries 10 and 11.
    // The spacer at 12 pushes the loop end slider to 13, right under the start slider.
    bool spacer;
};

// Googletest finds this by the namespace of VariantCase, so failures print the height rather than
// raw bytes.
void PrintTo(const VariantCase& c, std::ostream* os) { *os << "height " << c.height; }

// The base fixture takes no parameter, so the parameter interface is mixed in beside it.
class SCRLSceneVariants : public SCRLSceneTest, public testing::WithParamInterface<VariantCase> {};

TEST_P(SCRLSceneVariants, ModeRowAndGridFollowTheHeight)
{
    const VariantCase c = GetParam();
    build(100, c.height);
    if (HasFatalFailure())
        return;
    EXPECT_FLOAT_EQ(scene->gameScene->getContentSize().width, 100.0f) << "a width of 100 stays";
    EXPECT_FLOAT_EQ(scene->gameScene->getContentSize().height, static_cast<float>(c.height));

    JexComponent* row = scene->optionsPanel->componentAt(JexBorderPanel::kPlaceBottom);
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row->getPreferredSize().width, 200.0f);
    EXPECT_FLOAT_EQ(row->getPreferredSize().height, c.rowHeight);
    EXPECT_EQ(scene->modeButton->getParent(), row);
    EXPECT_FLOAT_EQ(scene->modeButton->getPreferredSize().width, 200.0f);
    EXPECT_FLOAT_EQ(scene->modeButton->getPreferredSize().height, c.buttonHeight);
    ASSERT_EQ(scene->modeButton->getStateImages().size(), 2u);
    ASSERT_NE(scene->modeButton->getStateImages()[0], nullptr);
    // The texture cache returns the same texture object for the same path, so comparing pointers
    // tells which image the button uses.
    EXPECT_EQ(scene->modeButton->getStateImages()[0]->getTexture(),
              CCTextureCache::sharedTextureCache()->addImage(c.assessImage));

    EXPECT_EQ(scene->optionsGrid->getColumns(), c.columns);
    const std::vector<JexComponent*>& grid = scene->optionsGrid->getComponents();
    ASSERT_EQ(grid.size(), c.spacer ? 15u : 14u);
    std::vector<JexComponent*> expected{scene->inputCheck,         scene->inputSlider,    scene->metronomeCheck,
                                        scene->metronomeSlider,    scene->cursorCheck,    scene->durationBarCheck,
                                        scene->accompanimentCheck, scene->accompanimentSlider,
                                        scene->referenceCheck,     scene->referenceSlider, scene->loopCheck,
                                        scene->loopStartSlider};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(grid[i], expected[i]) << i;
    if (c.spacer) {
        auto* spacer = dynamic_cast<JexLabel*>(grid[12]);
        ASSERT_NE(spacer, nullptr);
        EXPECT_EQ(spacer->getText(), " ");
    }
    // Counted from the end, so the check holds with or without the spacer at index 12.
    EXPECT_EQ(grid[grid.size() - 2], scene->loopEndSlider);
    EXPECT_EQ(grid.back(), scene->exitModeButton);
}

// The heights sit on both sides of each limit: 599 and 600 for the columns, 768 and 769 for the
// mode button. Each test is named after its height, so heights must not repeat.
INSTANTIATE_TEST_SUITE_P(
    Heights, SCRLSceneVariants,
    testing::Values(VariantCase{599, 32, 32, "VLOne/scrl-buttons/mode-assess-horiz.png", 2, true},
                    VariantCase{600, 32, 32, "VLOne/scrl-buttons/mode-assess-horiz.png", 1, false},
                    VariantCase{768, 32, 32, "VLOne/scrl-buttons/mode-assess-horiz.png", 1, false},
                    VariantCase{769, 96, 80, "VLOne/scrl-buttons/mode-assess.png", 1, false}),
    [](const testing::TestParamInfo<VariantCase>& info) { return std::to_string(info.param.height); });

TEST_F(SCRLSceneTest, AMissingImageLeavesAnEmptySpriteInItsPlace)
{
    // The process id in the name keeps test processes running at the same time from sharing, or
    // removing, each other's directory.
    const std::filesystem::path empty = std::filesystem::temp_directory_path() /
                                        ("scrl-no-images-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    // build() cannot be used here: the resource directory must change after the window has started
    // and before the scene loads its images.
    start(1024, 768);
    if (HasFatalFailure())
        return;
    CCFileUtilsLinux::setResourceDirectory(empty.string());
    // Drops the shared file utilities object, so that lookups start afresh with the new directory.
    CCFileUtils::purgeFileUtils();
    testing::internal::CaptureStdout();
    scene = new TestScene();
    output = testing::internal::GetCapturedStdout();
    std::filesystem::remove_all(empty);
    for (const char* name : {"VLOne/Background/bg_blue.jpg", "VLOne/Background/bg_green.jpg",
                             "VLOne/Symbols/mode-practice.png"}) {
        const std::string line = std::string("SCRLScene: cannot load image \"") + name + "\"";
        EXPECT_NE(output.find(line), std::string::npos) << output;
    }
    ASSERT_NE(scene->backgroundBlue, nullptr);
    EXPECT_EQ(scene->backgroundBlue->getParent(), scene->gameScene);
    EXPECT_EQ(scene->modeIcon->getParent(), scene->gameScene);
    EXPECT_NE(scene->optionsGrid, nullptr) << "construction carried on";
    // The volume comes from the slider values set during construction, so this shows that the
    // steps after the failed loads ran too.
    EXPECT_FLOAT_EQ(VLSynthPlayer::getInstance()->trackVolume(1), 0.5f);
}

// The end-of-take, stopped and playing sets on the real widgets.
TEST_F(SCRLSceneTest, ControlSetsShowAndHideTheWidgets)
{
    build();
    if (HasFatalFailure())
        return;
    // Gathers the visibility of several widgets into one vector, so a single comparison covers a
    // whole control set, hidden widgets included.
    const auto visible = [](std::initializer_list<JexComponent*> widgets) {
        std::vector<bool> out;
        for (JexComponent* w : widgets)
            out.push_back(w->isVisible());
        return out;
    };

    // End of take with a limit of attempts: practice keeps only save;
    // assessment save and replay.
    scene->gameInfo.forceLimitOfAttempts = 3;
    scene->mode = 1;
    scene->optionsShown = true;
    // A false first argument selects the end-of-take set; otherwise the second tells playing from
    // stopped. The mode and the limit of attempts come from the fields set above.
    scene->showControls(false, false, false);
    EXPECT_EQ(visible({scene->endRedoButton, scene->startOverButton, scene->saveButton, scene->discardButton,
                       scene->replayButton}),
              (std::vector<bool>{false, false, true, false, false}));
    // It was set to true above, so the end-of-take set itself closes the options.
    EXPECT_FALSE(scene->optionsShown);
    EXPECT_FLOAT_EQ(scene->controlPanel->getPreferredSize().height, 120.0f);
    EXPECT_TRUE(scene->endPanel->isCentered());
    EXPECT_FALSE(scene->playButton->isVisible());
    EXPECT_EQ(scene->modeIcon->getOpacity(), 0);
    scene->mode = 0;
    scene->showControls(false, false, false);
    EXPECT_EQ(visible({scene->endRedoButton, scene->startOverButton, scene->saveButton, scene->discardButton,
                       scene->replayButton}),
              (std::vector<bool>{false, false, true, false, true}));

    // Assessment while playing: of the control bar only the redo button.
    scene->showControls(true, true, false);
    // Mode is still 0 here. The one visible widget is endRedoButton, from the end panel, not the
    // tool panel's redoButton, which is hidden along with its panel.
    EXPECT_EQ(visible({scene->playButton, scene->toolPanel, scene->exitButton, scene->progressSlider,
                       scene->endRedoButton, scene->startOverButton, scene->saveButton, scene->discardButton,
                       scene->replayButton, scene->toolsButton, scene->modeButton}),
              (std::vector<bool>{false, false, false, false, true, false, false, false, false, false, false}));
    EXPECT_EQ(scene->playButton->getState(), 0u);
    EXPECT_FLOAT_EQ(scene->presentation->getPlayFade(), 0.5f) << "the playing look";

    // Stopped with the options open: the look stays as it was.
    scene->optionsShown = true;
    scene->showControls(true, false, true);
    // The 0.5 is left over from the playing call above, so this check depends on that call coming
    // first.
    EXPECT_FLOAT_EQ(scene->presentation->getPlayFade(), 0.5f);
    EXPECT_TRUE(scene->optionsGrid->isVisible());
    EXPECT_TRUE(scene->playButton->isVisible());
    EXPECT_EQ(scene->playButton->getState(), 1u);
    EXPECT_FLOAT_EQ(scene->controlPanel->getBorderIntensity(), 0.8f);
    scene->optionsShown = false;
    scene->mode = 1;
    scene->showControls(true, false, false);
    EXPECT_FLOAT_EQ(scene->presentation->getPauseFade(), 0.5f) << "the stopped look";
    EXPECT_FALSE(scene->optionsGrid->isVisible());
    // Practice shows the icon when stopped, whereas the end of a take in the same mode hid it
    // above.
    EXPECT_EQ(scene->modeIcon->getOpacity(), 255);

    // The end of a take leaves the options grid and tools button alone.
    for (bool shown : {false, true}) {
        // The two widgets get opposite values and both combinations are tried, so a call that
        // forced either one on or off would fail in one of the rounds.
        scene->optionsGrid->setVisible(shown);
        scene->toolsButton->setVisible(!shown);
        scene->showControls(false, true, true);
        EXPECT_EQ(scene->optionsGrid->isVisible(), shown);
        EXPECT_EQ(scene->toolsButton->isVisible(), !shown);
    }
}

TEST_F(SCRLSceneTest, CurrentStateFollowsTheFlags)
{
    build();
    if (HasFatalFailure())
        return;
    struct Case {
        bool viewReady, loading, finished, playing, optionsShown;
        int state;
    };
    // The rows give the order of precedence. A view that is not ready wins with 1, then loading
    // gives 0, finished 5, playing 2, open options 4, and with nothing set the result is 3. In row
    // four, for example, playing and optionsShown are both true and playing decides.
    const Case cases[] = {
        {false, true, true, true, true, 1}, {true, true, true, true, true, 0},  {true, false, true, true, false, 5},
        {true, false, false, true, true, 2}, {true, false, false, false, true, 4}, {true, false, false, false, false, 3},
    };
    for (const Case& c : cases) {
        scene->viewReady = c.viewReady;
        scene->loading = c.loading;
        scene->finished = c.finished;
        scene->playing = c.playing;
        scene->optionsShown = c.optionsShown;
        EXPECT_EQ(scene->currentState(), c.state);
    }
}

// The slider handler: which fields, widgets and player settings a move
// changes, by slider and mode.
TEST_F(SCRLSceneTest, AssessmentIgnoresThePositionAndLoopSliders)
{
    build();
    if (HasFatalFailure())
        return;
    giveLayout(0);
    scene->loopStartBeat = 4;
    scene->loopEndBeat = 16;
    // Parks the player at beat 3, away from the 8 sent to the sliders, so an obeyed slider would
    // show up as a changed position or loop bound.
    scene->seek(3.0);
    runAudioBlocks();
    const double before = VLSynthPlayer::getInstance()->currentBeat();
    for (JexScaledSlider* slider : {scene->progressSlider, scene->loopStartSlider, scene->loopEndSlider}) {
        testing::internal::CaptureStdout();
        scene->valueChanged(slider, 8.0);
        const std::string printed = testing::internal::GetCapturedStdout();
        // The loop end handler prints its line before it looks at the mode, so the text appears
        // even though the move is ignored.
        EXPECT_EQ(printed, slider == scene->loopEndSlider
                               ? "sliderloopend automatically fires when going from assessment to practice modem\n"
                               : "");
    }
    runAudioBlocks();
    EXPECT_EQ(scene->loopStartBeat, 4);
    EXPECT_EQ(scene->loopEndBeat, 16);
    EXPECT_DOUBLE_EQ(VLSynthPlayer::getInstance()->currentBeat(), before);
    EXPECT_EQ(scene->loopCheck->getText(), "Loop");
}

TEST_F(SCRLSceneTest, LoopSlidersKeepAMeasureApart)
{
    build();
    if (HasFatalFailure())
        return;
    giveLayout(0);
    scene->mode = 1;
    // The ranges span the 32 beats of the layout, so the values used below fit.
    scene->loopStartSlider->setRange(0.0f, 32.0f, 4.0f);
    scene->loopEndSlider->setRange(0.0f, 32.0f, 4.0f);

    scene->loopEndBeat = 16;
    scene->loopStartSlider->setValue(14.0f);
    scene->valueChanged(scene->loopStartSlider, 14.0);
    // The start may come no closer to the end than one measure: 16 - 4 = 12, so 14 is pulled back
    // to 12.
    EXPECT_EQ(scene->loopStartBeat, 12);
    EXPECT_FLOAT_EQ(scene->loopStartSlider->getValue(), 12.0f) << "the slider moves to the limit";
    // The label counts measures from 1. Start beat 12 gives 12 / 4 + 1 = 4 and end beat 16 gives
    // 16 / 4 = 4. Later, beats 4 and 24 give "2-6".
    EXPECT_EQ(scene->loopCheck->getText(), "Loop: 4-4");
    runAudioBlocks();
    EXPECT_DOUBLE_EQ(VLSynthPlayer::getInstance()->currentBeat(), 12.0) << "the start slider seeks";

    scene->loopStartBeat = 12;
    testing::internal::CaptureStdout();
    scene->valueChanged(scene->loopEndSlider, 13.0);
    testing::internal::GetCapturedStdout();
    // The same limit from the other side: 13 is raised to 12 + 4 = 16.
    EXPECT_EQ(scene->loopEndBeat, 16);
    EXPECT_FLOAT_EQ(scene->loopEndSlider->getValue(), 16.0f);
    EXPECT_EQ(scene->loopCheck->getText(), "Loop: 4-4");

    // Far enough apart: taken as they are.
    scene->valueChanged(scene->loopStartSlider, 4.0);
    EXPECT_EQ(scene->loopStartBeat, 4);
    testing::internal::CaptureStdout();
    scene->valueChanged(scene->loopEndSlider, 24.0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene->loopEndBeat, 24);
    EXPECT_EQ(scene->loopCheck->getText(), "Loop: 2-6");

    // The position slider stays inside the loop while looping.
    scene->loopEnabled = true;
    scene->valueChanged(scene->progressSlider, 30.0);
    runAudioBlocks();
    // The loop runs from 4 to 24, and the last position allowed is one beat before its end, 23. A
    // position before the loop goes to its start, 4.
    EXPECT_DOUBLE_EQ(VLSynthPlayer::getInstance()->currentBeat(), 23.0);
    scene->valueChanged(scene->progressSlider, 1.0);
    runAudioBlocks();
    EXPECT_DOUBLE_EQ(VLSynthPlayer::getInstance()->currentBeat(), 4.0);
    scene->loopEnabled = false;
    scene->valueChanged(scene->progressSlider, 30.0);
    runAudioBlocks();
    EXPECT_DOUBLE_EQ(VLSynthPlayer::getInstance()->currentBeat(), 30.0);
}

TEST_F(SCRLSceneTest, AccompanimentPreviewsAreSpacedButEveryMoveSetsTheVolume)
{
    build();
    if (HasFatalFailure())
        return;
    // Previews need a score, so without this layout the queue would stay empty whatever the clock
    // says.
    giveLayout(0);
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    drain(*queue);
    scene->lastPreviewTime = 0.0f;
    scene->now = 10.0;
    scene->valueChanged(scene->accompanimentSlider, 0.25);
    EXPECT_FLOAT_EQ(player->trackVolume(1), 0.25f);
    scene->now = 10.03;
    scene->valueChanged(scene->accompanimentSlider, 0.75);
    EXPECT_FLOAT_EQ(player->trackVolume(1), 0.75f);
    const std::vector<VLSynthCommand> notes = drain(*queue);
    ASSERT_EQ(notes.size(), 1u) << "one preview for two moves 0.03 s apart";
    EXPECT_EQ(notes[0].kind, VLSynthCommand::kPlayNote);
    EXPECT_EQ(notes[0].instrument, 0);
    // Tonic 0 plus the base 36 plus the first pattern offset, 0.
    EXPECT_EQ(notes[0].pitch, 36);
    // Velocity is 80 times the slider value: 0.25 gives 20 here, and the other previews give 80
    // for 1.0 and 40 for 0.5.
    EXPECT_EQ(notes[0].velocity, 20);
    EXPECT_EQ(notes[0].tag, 0);
    EXPECT_DOUBLE_EQ(notes[0].value, 0.3);

    // 0.05 s later the next one walks the arpeggio.
    scene->now = 10.06;
    scene->valueChanged(scene->accompanimentSlider, 0.5);
    const std::vector<VLSynthCommand> next = drain(*queue);
    ASSERT_EQ(next.size(), 1u);
    // 36 plus the second offset, 4. The refused move did not use up a step of the pattern.
    EXPECT_EQ(next[0].pitch, 40);

    // A box is checked by a move above 0, never cleared by one to 0.
    scene->accompanimentCheck->setChecked(false);
    scene->valueChanged(scene->accompanimentSlider, 0.0);
    EXPECT_FALSE(scene->accompanimentCheck->isChecked());
    scene->valueChanged(scene->accompanimentSlider, 0.1);
    EXPECT_TRUE(scene->accompanimentCheck->isChecked());
}

TEST_F(SCRLSceneTest, APreviewWithoutAKeyIsASemitoneBelowC)
{
    build();
    if (HasFatalFailure())
        return;
    std::vector<int> pitches;
    scene->now = 1000.0;
    for (int tonic : {0, -1}) {
        giveLayout(tonic);
        // Back to the first pattern step, so the two pitches differ by the key alone.
        scene->previewCount = 0;
        scene->gameInfo.kind = 3;
        // A full second between rounds keeps the spacing from swallowing the second preview.
        scene->now += 1.0;
        drain(*queue);
        scene->valueChanged(scene->referenceSlider, 1.0);
        const std::vector<VLSynthCommand> notes = drain(*queue);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].instrument, 3) << "the reference previews on the lesson's instrument";
        EXPECT_EQ(notes[0].velocity, 80);
        pitches.push_back(notes[0].pitch);
        EXPECT_FLOAT_EQ(VLSynthPlayer::getInstance()->trackVolume(0), 1.0f);
        EXPECT_FLOAT_EQ(scene->referenceVolume, 1.0f);
    }
    // The tonic is added as it stands, so the -1 for no key turns 36 into 35.
    EXPECT_EQ(pitches, (std::vector<int>{36, 35}));
}

TEST_F(SCRLSceneTest, MetronomeInputAndTempoSliders)
{
    build();
    if (HasFatalFailure())
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    drain(*queue);

    // The metronome clicks at most every 0.25 s, with or without a score.
    scene->lastPreviewTime = 0.0f;
    // 5.0 clicks, 5.2 comes 0.2 s later and is refused, and 5.3 is 0.3 s after the last click and
    // passes, which makes two clicks.
    for (double now : {5.0, 5.2, 5.3}) {
        scene->now = now;
        scene->valueChanged(scene->metronomeSlider, 0.5);
    }
    const std::vector<VLSynthCommand> clicks = drain(*queue);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].instrument, 4);
    EXPECT_EQ(clicks[0].pitch, 45);
    EXPECT_EQ(clicks[0].velocity, 40);
    EXPECT_EQ(clicks[0].tag, 1);
    EXPECT_FLOAT_EQ(player->trackVolume(2), 0.5f);
    EXPECT_FLOAT_EQ(scene->metronomeVolume, 0.5f);

    // The monitor gain follows the square of the input slider.
    scene->inputCheck->setChecked(false);
    scene->valueChanged(scene->inputSlider, 0.5);
    EXPECT_FLOAT_EQ(VLAudioEngine::getInstance()->monitorGain(), 0.25f);
    EXPECT_FLOAT_EQ(scene->inputVolume, 0.5f);
    EXPECT_TRUE(scene->inputCheck->isChecked());
    EXPECT_TRUE(drain(*queue).empty()) << "the input slider has no preview";
    scene->valueChanged(scene->inputSlider, 0.0);
    EXPECT_FLOAT_EQ(VLAudioEngine::getInstance()->monitorGain(), 0.0f);

    // Tempo: the factor against the base tempo, and the label.
    scene->scoreTracks.tempo = 100.0f;
    scene->tempoSlider->setValue(150.0f);
    scene->valueChanged(scene->tempoSlider, 150.0);
    runAudioBlocks();
    EXPECT_DOUBLE_EQ(player->tempoFactor(), 1.25);
    EXPECT_EQ(scene->bpmLabel->getText(), " BPM:150");
    scene->tempoSlider->setValue(120.0f);
    scene->valueChanged(scene->tempoSlider, 120.0);
    runAudioBlocks();
    EXPECT_DOUBLE_EQ(player->tempoFactor(), 1.0);
    EXPECT_EQ(scene->bpmLabel->getText(), " BPM:120");

    // Any other widget: nothing.
    scene->valueChanged(scene->saveButton, 0.0);
    // A null widget matches no slider, so the handler must return without following the pointer.
    scene->valueChanged(nullptr, 0.0);
    EXPECT_TRUE(drain(*queue).empty());
}

TEST_F(SCRLSceneTest, StopReturnsToTheStartWithTheStoppedControls)
{
    build();
    if (HasFatalFailure())
        return;
    giveLayout(0);
    // Both flags start out opposite to what is expected, so the checks below can pass only if
    // stop() clears them.
    scene->playing = true;
    scene->finished = true;
    scene->messageLabel->setOpacity(255);
    scene->seek(8.0);
    runAudioBlocks();
    EXPECT_DOUBLE_EQ(VLSynthPlayer::getInstance()->currentBeat(), 8.0);
    scene->stop();
    // stop() seeks back to the start, and the position is read after the audio blocks have run.
    runAudioBlocks();
    EXPECT_FALSE(scene->playing);
    EXPECT_FALSE(scene->finished);
    EXPECT_DOUBLE_EQ(VLSynthPlayer::getInstance()->currentBeat(), 0.0);
    EXPECT_EQ(scene->navigator->getIndex(), 0);
    EXPECT_TRUE(scene->playButton->isVisible());
    // Shows that stop() ends by putting up the stopped control set, the one showControls gives
    // when nothing is playing.
    EXPECT_EQ(scene->playButton->getState(), 1u);
    EXPECT_TRUE(scene->toolPanel->isVisible());
}

} // namespace
