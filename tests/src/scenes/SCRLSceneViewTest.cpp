// Where the score game's view goes when the player is not playing: after a
// seek, a pause, the Back and Next buttons or a new loop start it follows
// the cursor, with the options panel open too, until the player drags the
// score. The whole scene on a 1024 x 768 window, over a score of two pages
// (page images written by the test) and the process's audio engine (its
// stream never started, its blocks run here).

#include "SCRLScene.h"

#include "JexButtonImaged.h"
#include "JexScaledSlider.h"
#include "JexToggleButton.h"
#include "LayoutNote.h"
#include "SCRLNavigator.h"
#include "ScoreGameTestSupport.h"
#include "ScoreLayout.h"
#include "VLAudioEngine.h"
#include "VLSynthPlayer.h"

#include "CCDirector.h"
#include "layers_scenes/CCScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace engine2d;

namespace {

constexpr int kNotes = 16;

class SCRLSceneViewTest : public scenestest::ScoreGameTest<> {
protected:
    // The scene with a layout of two pages, four systems a page and two
    // one-beat notes a system (beats 0 to 15), the same notes in the player,
    // practice mode, the game scene shown and the view at the top.
    void SetUp() override
    {
        ScoreGameTest::SetUp();
        if (HasFatalFailure())
            return;
        auto* layout = new ScoreLayout();
        VLSynthPlayer* player = VLSynthPlayer::getInstance();
        player->stop();
        player->clearEvents();
        player->clearLoop();
        std::vector<std::string> pages;
        for (int p = 0; p < 2; ++p) {
            LayoutPage* page = scenestest::addPage(*layout, 0.75f);
            page->y = static_cast<float>(p);
            for (int s = 0; s < 4; ++s) {
                LayoutSystem* system = scenestest::addSystem(page, 0.1f + 0.2f * static_cast<float>(s), 0.1f);
                for (int k = 0; k < 2; ++k) {
                    const int id = p * 8 + s * 2 + k;
                    scenestest::addNote(system, id, 0.1f + 0.4f * static_cast<float>(k), static_cast<float>(id),
                                        1.0f, 50 + id);
                    VLMessage m;
                    m.type = kVLMessagePlayNote;
                    m.beat = id;
                    m.lengthBeats = 1.0;
                    m.lengthSeconds = 0.5;
                    m.pitch = 50 + id;
                    m.velocity = 90;
                    player->insertEvent(m, 0);
                }
            }
            const std::string image = scratch + "/page" + std::to_string(p + 1) + ".png";
            std::vector<std::uint8_t> white(300 * 400 * 4, 255);
            std::ofstream(image, std::ios::binary) << engine2d::test::makeRgbaPng(300, 400, white);
            pages.push_back(image);
        }
        layout->computeCursorSpeeds();
        delete scene->layout;
        scene->layout = layout;
        scene->navigator->setLayout(layout);
        testing::internal::CaptureStdout();
        scene->navigator->init(pages);
        testing::internal::GetCapturedStdout();
        scene->loading = false;
        scene->viewReady = true;
        scene->mode = 1;
        scene->gameInfo.kind = 0;
        scene->prepareTake(kNotes);
        runAudioBlocks();
        CCDirector::sharedDirector()->runWithScene(scene->gameScene);
        host.tick();
        ASSERT_GT(scene->navigator->getScoreHeight(), 2000.0f) << "two pages placed";
        scene->scrollScoreTo(0.0f, 0.0f);
        scene->navigator->setScrollAmount(0.0f);
    }
    void tick()
    {
        runAudioBlocks(2);
        testing::internal::CaptureStdout();
        scene->tick(0.01f);
        testing::internal::GetCapturedStdout();
    }
    // Ticks until the view has not moved for 20 ticks (600 at most); the
    // view's y at every tick must be the navigator's target.
    void settle(const char* what)
    {
        SCOPED_TRACE(what);
        int still = 0;
        for (int i = 0; i < 600 && still < 20; ++i) {
            const float before = scene->viewPosition().y;
            tick();
            const float y = scene->viewPosition().y;
            still = y == before ? still + 1 : 0;
            ASSERT_FLOAT_EQ(y, static_cast<float>(scene->navigator->getScrollOffset().rect.y)) << "tick " << i;
        }
        EXPECT_EQ(still, 20) << "the view came to rest";
    }
    // The cursor's staves lie in the upper half of the window.
    void expectCursorShown(const char* what)
    {
        SCOPED_TRACE(what);
        const NavigatorRect cursor = scene->navigator->getCursorRect();
        const float top = static_cast<float>(cursor.rect.y) - scene->viewPosition().y;
        EXPECT_GT(top, 0.0f);
        EXPECT_LT(top, 768.0f / 2.0f);
    }
    // The layout note the cursor stands on (its start at or before the beat).
    float staffTopOf(int note) const
    {
        return scene->layout->notes[static_cast<size_t>(note)]->staffLineY(1024);
    }
    void press(JexComponent* widget)
    {
        testing::internal::CaptureStdout();
        scene->actionPerformed(widget);
        testing::internal::GetCapturedStdout();
    }

};

TEST_F(SCRLSceneViewTest, TheViewFollowsTheCursorAfterSeekPauseAndBackUntilADrag)
{
    if (HasFatalFailure())
        return;
    ASSERT_GT(staffTopOf(12), 1365.0f) << "note 12 is on page 2";

    // A seek down to page 2, stopped.
    scene->seek(12.0);
    settle("seek");
    expectCursorShown("seek");
    EXPECT_GT(scene->viewPosition().y, 1000.0f);

    // Back: the previous event, and the view goes with it.
    press(scene->prevButton);
    runAudioBlocks();
    settle("back");
    expectCursorShown("back");
    press(scene->nextButton);
    runAudioBlocks();
    settle("next");
    expectCursorShown("next");

    // A seek back to the top with the options panel open.
    scene->optionsShown = true;
    scene->seek(1.0);
    settle("seek with the options open");
    expectCursorShown("seek with the options open");
    EXPECT_LT(scene->viewPosition().y, 300.0f);
    scene->optionsShown = false;
    for (int i = 0; i < 20; ++i)
        tick();

    // Played from the start to page 2, then paused: the view stays with the
    // cursor.
    testing::internal::CaptureStdout();
    scene->seek(0.0);
    scene->play();
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < 3000 && VLSynthPlayer::getInstance()->currentBeat() < 11.0; ++i)
        tick();
    ASSERT_GE(VLSynthPlayer::getInstance()->currentBeat(), 11.0);
    press(scene->playButton);  // the pause image
    ASSERT_FALSE(scene->playing);
    settle("pause");
    expectCursorShown("pause");

    // A drag takes the view: it stays where the player put it.
    const float dragged = scene->viewPosition().y;
    scene->touchPressed(500.0f, 400.0f + dragged);
    scene->touchDragged(500.0f, 700.0f + dragged);  // 300 points up the score
    scene->touchReleased(500.0f, 700.0f + dragged - 300.0f);
    scene->scrollVelocity = 0.0f;
    const float put = scene->viewPosition().y;
    EXPECT_FLOAT_EQ(put, dragged - 300.0f);
    for (int i = 0; i < 50; ++i)
        tick();
    EXPECT_FLOAT_EQ(scene->viewPosition().y, put) << "no following after a drag";

    // The next seek follows again, from where the view is.
    scene->seek(14.0);
    tick();
    EXPECT_LT(std::abs(scene->viewPosition().y - put), 101.0f) << "no jump: one step from the dragged place";
    settle("seek after a drag");
    expectCursorShown("seek after a drag");
}

// A new loop start moves the cursor there, and the view follows it.
TEST_F(SCRLSceneViewTest, ANewLoopStartBringsTheViewToIt)
{
    if (HasFatalFailure())
        return;
    scene->layout->notes[0]->beats = 4;  // four beats a measure
    scene->loopStartSlider->setRange(0.0f, 16.0f, 4.0f);
    scene->loopEndSlider->setRange(0.0f, 16.0f, 4.0f);
    scene->loopEndBeat = 16;
    scene->loopStartSlider->setValue(12.0f);
    testing::internal::CaptureStdout();
    scene->valueChanged(scene->loopStartSlider, 12.0);
    testing::internal::GetCapturedStdout();
    runAudioBlocks();
    ASSERT_EQ(scene->loopStartBeat, 12);
    settle("loop start");
    expectCursorShown("loop start");
    EXPECT_EQ(scene->navigator->getCursorRect().rect.x,
              scene->layout->notes[12]->cursorRect(1024, 12.0f).x)
        << "at the start of the note the loop starts on";
}

} // namespace
