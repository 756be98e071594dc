// The launcher's tests: the real score game counting its constructions and
// starts, and a fixture with the engine running on the headless host, no
// lesson site (the game-time reports fail at once, with nothing sent), a
// scratch folder for the lessons, and a launcher of counted games.
#pragma once

#include "SCRLGameInfo.h"
#include "SCRLScene.h"
#include "SCRLSceneLauncher.h"
#include "SceneLessonBundles.h"
#include "ScenesTestSupport.h"
#include "VLSynthPlayer.h"

#include "layers_scenes/CCScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace scenestest {

// The real game, counting its constructions and starts.
class CountedScene : public SCRLScene {
public:
    explicit CountedScene(int* constructed) { ++*constructed; }
    engine2d::CCScene* startGame(const SCRLGameInfo& info) override
    {
        ++starts;
        return SCRLScene::startGame(info);
    }
    int starts = 0;
};

class LauncherHostTest : public SceneHostTest {
protected:
    // The engine on a host of that size, the scratch folder named after
    // scratchName.
    void startHost(const std::string& scratchName, int width, int height)
    {
        SceneHostTest::SetUp();
        setenv("VLONE_LESSON_SITE_ROOT", "", 1);
        setenv("VLONE_PREVIEW_SITE_ROOT", "", 1);
        scratch = scratchFolder(scratchName);
        start(width, height);
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        launcher.reset();
        testing::internal::GetCapturedStdout();
        VLSynthPlayer::getInstance()->clearLoop();
        runAudioBlocks();
        unsetenv("VLONE_LESSON_SITE_ROOT");
        unsetenv("VLONE_PREVIEW_SITE_ROOT");
        std::filesystem::remove_all(scratch);
        SceneHostTest::TearDown();
    }
    std::unique_ptr<SCRLSceneLauncher> countedLauncher()
    {
        return std::make_unique<SCRLSceneLauncher>([this] { return new CountedScene(&constructed); });
    }
    // A launch with the output kept in out.
    engine2d::CCScene* launch(const SCRLGameInfo& info)
    {
        testing::internal::CaptureStdout();
        engine2d::CCScene* result = launcher->launchGame(info);
        out = testing::internal::GetCapturedStdout();
        return result;
    }

    int constructed = 0;
    std::unique_ptr<SCRLSceneLauncher> launcher = countedLauncher();
    std::string scratch;
    std::string out;
};

} // namespace scenestest
