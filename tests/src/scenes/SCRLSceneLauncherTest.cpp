/*
 * Drives the process-wide launcher on a headless 1024 by 768 host to pin down when a game scene is
 * built, when it is started and when it is reused. A launch goes through the inherited launch(),
 * which gives back the launcher's answer and leaves the printed text in out, while constructed
 * counts the games built. The first launch builds and starts a game, even when its lesson is
 * refused, and later launches load into that same game. Building ahead with prepareGame() moves
 * only the construction forward: until a launch, getScene() stays null and listeners and sizes are
 * not passed on.
 */
#include "SCRLSceneLauncher.h"

#include "CountingListener.h"
#include "SCRLGameInfo.h"
#include "SCRLScene.h"
#include "SceneLauncherTestSupport.h"
#include "SceneLessonBundles.h"

#include "layers_scenes/CCScene.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine2d;

namespace {

using scenestest::CountedScene;
using scenestest::CountingListener;

class SCRLSceneLauncherTest : public scenestest::LauncherHostTest {
protected:
    void SetUp() override { startHost("scene-launcher", 1024, 768); }
    // The cast is unchecked and relies on the launcher's games being CountedScene objects. A null
    // scene stays null through it, so tests can assert on the result before using it.
    CountedScene* game() const { return static_cast<CountedScene*>(launcher->getScene()); }

    SCRLGameInfo lesson(const std::string& name)
    {
        return scenestest::fixtureLesson(scratch, "two-parts-4-4.musicxml", name);
    }
};

// A lesson refused for its tag alone. Tests that just need a started game launch this one and so
// need no score file.
SCRLGameInfo wrongTag()
{
    SCRLGameInfo info;
    info.tag = 12345;
    return info;
}

TEST_F(SCRLSceneLauncherTest, TheProcessHasOneLauncher)
{
    SCRLSceneLauncher* first = SCRLSceneLauncher::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SCRLSceneLauncher::instance(), first);
    EXPECT_EQ(first->getScene(), nullptr) << "no game before the first launch";
}

TEST_F(SCRLSceneLauncherTest, NothingIsPassedOnBeforeTheFirstLaunch)
{
    testing::internal::CaptureStdout();
    CountingListener listener;
    launcher->setGameListener(&listener);
    launcher->scrollTo(CCSize(800.0f, 600.0f));
    // The whole text is compared, so this also shows that the size passed to scrollTo() is dropped
    // without a message.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SCRLSceneLauncher: no game yet; the game listener is not set\n");
    EXPECT_EQ(launcher->getScene(), nullptr);
    EXPECT_EQ(constructed, 0);
}

TEST_F(SCRLSceneLauncherTest, AFailedFirstLaunchKeepsTheGameForTheNextLaunch)
{
    EXPECT_EQ(launch(wrongTag()), nullptr);
    ASSERT_NE(game(), nullptr) << "the game stays";
    EXPECT_EQ(constructed, 1);
    EXPECT_EQ(game()->starts, 1);
    SCRLScene* kept = game();

    EXPECT_NE(out.find("VL:Scene:ERROR: incompatible game info\n"), std::string::npos) << out;

    // The next launch loads into the same game; it is not started again.
    EXPECT_EQ(launch(lesson("second")), kept->gameScene);
    EXPECT_EQ(game(), kept);
    EXPECT_EQ(constructed, 1);
    EXPECT_EQ(game()->starts, 1);
}

TEST_F(SCRLSceneLauncherTest, TwoLaunchesBuildOneGameAndAnswerTheSameScene)
{
    CCScene* first = launch(lesson("first"));
    ASSERT_NE(first, nullptr) << out;
    ASSERT_NE(game(), nullptr);
    EXPECT_EQ(first, game()->gameScene);
    EXPECT_FALSE(game()->loading);
    EXPECT_EQ(launch(lesson("second")), first);
    EXPECT_EQ(constructed, 1);
    EXPECT_EQ(game()->starts, 1);
    // A failed later launch keeps the game too.
    EXPECT_EQ(launch(wrongTag()), nullptr);
    EXPECT_EQ(constructed, 1);
}

TEST_F(SCRLSceneLauncherTest, AListenerSetAfterALaunchIsTheOneToldOnExit)
{
    launch(wrongTag());
    ASSERT_NE(game(), nullptr);
    CountingListener first;
    CountingListener second;
    launcher->setGameListener(&first);
    launcher->setGameListener(&second);
    EXPECT_EQ(game()->getGameListener(), &second);
    testing::internal::CaptureStdout();
    game()->exitGame();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(first.exits, 0);
    EXPECT_EQ(second.exits, 1);
}

TEST_F(SCRLSceneLauncherTest, ANewViewSizeReachesTheGame)
{
    launch(wrongTag());
    ASSERT_NE(game(), nullptr);
    // A refused load leaves the flag set; clearing it stands in for a finished load before the
    // size is sent.
    game()->loading = false;
    launcher->scrollTo(CCSize(800.0f, 600.0f));
    EXPECT_FLOAT_EQ(game()->gameScene->getContentSize().width, 800.0f);
    EXPECT_FLOAT_EQ(game()->gameScene->getContentSize().height, 600.0f);
}

TEST_F(SCRLSceneLauncherTest, AGameBuiltAheadWaitsForTheFirstLaunchToStartIt)
{
    testing::internal::CaptureStdout();
    SCRLScene* built = launcher->prepareGame();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(launcher->prepareGame(), built) << "built once";
    EXPECT_EQ(constructed, 1);
    EXPECT_EQ(launcher->builtScene(), built);
    EXPECT_EQ(launcher->getScene(), nullptr) << "no game is launched yet";
    auto* counted = static_cast<CountedScene*>(built);
    EXPECT_EQ(counted->starts, 0);

    // Nothing is passed on before the first launch, as without it.
    testing::internal::CaptureStdout();
    CountingListener listener;
    launcher->setGameListener(&listener);
    const CCSize size = built->gameScene->getContentSize();
    // With the flag cleared, as in ANewViewSizeReachesTheGame, the unchanged width below is due to
    // the missing launch and not to a game still loading.
    built->loading = false;
    launcher->scrollTo(CCSize(800.0f, 600.0f));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SCRLSceneLauncher: no game yet; the game listener is not set\n");
    EXPECT_NE(built->getGameListener(), &listener);
    EXPECT_FLOAT_EQ(built->gameScene->getContentSize().width, size.width);
    // Undoes the clearing above, so the first launch does not meet a game already marked as
    // loaded.
    built->loading = true;

    // The first launch starts it; the next loads into it.
    EXPECT_EQ(launch(lesson("first")), built->gameScene) << out;
    EXPECT_EQ(counted->starts, 1);
    EXPECT_EQ(launcher->getScene(), built);
    EXPECT_EQ(launch(lesson("second")), built->gameScene);
    EXPECT_EQ(counted->starts, 1);
    EXPECT_EQ(constructed, 1);
    launcher->setGameListener(&listener);
    EXPECT_EQ(built->getGameListener(), &listener);
}

} // namespace
