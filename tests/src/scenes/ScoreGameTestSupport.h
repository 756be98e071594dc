// The score game scene on the headless host with the process's audio engine
// (its stream never started, its blocks run by the test): the clean-up every
// such test ends with, and a fixture with the scene made and rendering on.
#pragma once

#include "CCDirector.h"
#include "SCRLNoteSender.h"
#include "SCRLScene.h"
#include "SceneLessonBundles.h"
#include "ScenesTestSupport.h"
#include "VLAudioEngine.h"
#include "VLGameListener.h"
#include "VLSynthPlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace scenestest {

// A game listener that keeps what the game hands it: the exits, and the
// body of each post.
class PostingListener : public VLGameListener {
public:
    void gameExited() override { ++exits; }
    void gameExitedWithPost(std::string, std::string body) override { posts.push_back(body); }
    int exits = 0;
    std::vector<std::string> posts;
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

} // namespace scenestest
