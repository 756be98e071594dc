/*
 * Starts the engine application on a headless 64 x 48 host and checks what it leaves behind: the
 * design resolution taken from stored window sizes, the state of the director, and a grid of
 * coordinate labels for debugging. The fixture points the preferences at a scratch folder and
 * installs the host before a test body runs. runOnce() covers one life of the application, from
 * creating the view through run() to the purge, and calls the test's checks in the middle, while
 * the director is still alive. Sizes therefore have to be stored before runOnce() is called.
 */
#include "AppDelegate.h"

#include "EngineTestSupport.h"
#include "WFPrefs.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCHeadlessHost.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/EAGLView.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

using namespace engine2d;

// The debug grid's labels match their font through fontconfig, which keeps
// its configuration and cached patterns as offsets rather than pointers: the
// leak checker cannot see that those are still reachable.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

// The engine application on the headless host, started as the window's
// delegate starts it (CCApplication::run), with stored sizes in scratch
// preferences.
class AppDelegateTest : public engine2d::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The process id keeps test processes running side by side out of each other's folder.
        scratch = ::testing::TempDir() + "/app-delegate-" + std::to_string(getpid());
        std::filesystem::remove_all(scratch);
        setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
        std::string error;
        // A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(host.create(64, 48, &error)) << "headless host: " << error;
        CCDirectorCaller::setHost(&host);
    }
    void TearDown() override
    {
        // The host is a member of the fixture and dies after TearDown, so the global pointer to it
        // has to go first.
        CCDirectorCaller::setHost(nullptr);
        std::filesystem::remove_all(scratch);
        unsetenv("XDG_CONFIG_HOME");
        EngineTest::TearDown();
    }

    // Runs the application once and purges the director again.
    void runOnce(const std::function<void()>& check)
    {
        auto view = std::make_unique<EAGLView>(&host, 64.0f, 48.0f);
        host.setView(view.get());
        host.makeCurrent();
        ASSERT_EQ(CCApplication::sharedApplication()->run(), 0);
        // A failed ASSERT inside the callback returns from the callback alone, so the purge below
        // still takes place.
        check();
        // end() only asks for the purge. The first tick carries it out and still reports true; the
        // second finds the timer stopped and reports false.
        CCDirector::sharedDirector()->end();
        EXPECT_TRUE(host.tick());
        EXPECT_FALSE(host.tick()) << "the purge stopped the timer";
        // The view is destroyed when this function returns, so the host must let go of its raw
        // pointer now.
        host.setView(nullptr);
    }

    std::string scratch;
    CCHeadlessHost host;
    AppDelegate app;
};

TEST_F(AppDelegateTest, DesignResolutionFromTheStoredSize)
{
    struct Case {
        const char* what;
        // An empty optional means that the key is absent from the preferences, which is not the
        // same as a stored zero.
        std::optional<float> width;
        std::optional<float> height;
        float designWidth;
        float designHeight;
    };
    // The expected sizes fit a lower bound of 1024 x 768 applied to each side by itself: 800 x 600
    // is raised to it, 1600 x 1200 is kept, and a lone height of 1200 is kept beside the width of
    // 1024.
    const Case cases[] = {
        {"nothing stored", {}, {}, 1024, 768},
        {"800 x 600", 800.0f, 600.0f, 1024, 768},
        {"1600 x 1200", 1600.0f, 1200.0f, 1600, 1200},
        {"a height of 1200 alone", {}, 1200.0f, 1024, 1200},
    };
    for (const Case& c : cases) {
        // Both keys are cleared for each case. Otherwise the width of 1600 from the third case
        // would still be stored in the fourth, which expects 1024.
        prefsRemove(L"WindowWidth");
        prefsRemove(L"WindowHeight");
        if (c.width) {
            ASSERT_TRUE(prefsSetFloat(L"WindowWidth", *c.width));
        }
        if (c.height) {
            ASSERT_TRUE(prefsSetFloat(L"WindowHeight", *c.height));
        }
        runOnce([&] {
            CCEGLView* view = CCEGLView::sharedOpenGLView();
            EXPECT_EQ(view->getDesignResolutionSize().width, c.designWidth) << c.what;
            EXPECT_EQ(view->getDesignResolutionSize().height, c.designHeight) << c.what;
            EXPECT_EQ(view->getResolutionPolicy(), kResolutionShowAll) << c.what;
            // Shown whole in the 64 x 48 view: nothing of the design lies
            // outside it.
            const CCRect& shown = view->getViewPortRect();
            EXPECT_GE(shown.origin.x, 0.f) << c.what;
            EXPECT_GE(shown.origin.y, 0.f) << c.what;
            // The margin of 0.001 absorbs float rounding. For 1024 x 1200 the scale is the smaller
            // of 64/1024 and 48/1200, which is 0.04, so the design covers about 40.96 x 48 of the
            // view.
            EXPECT_LE(shown.origin.x + shown.size.width, 64.001f) << c.what;
            EXPECT_LE(shown.origin.y + shown.size.height, 48.001f) << c.what;
        });
    }
}

TEST_F(AppDelegateTest, StartsTheDirectorWithAnEmptySceneDrawnAtOnce)
{
    runOnce([&] {
        CCDirector* director = CCDirector::sharedDirector();
        EXPECT_EQ(director->getOpenGLView(), CCEGLView::sharedOpenGLView());
        EXPECT_FALSE(director->isDisplayStats());
        EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60);
        ASSERT_NE(director->getRunningScene(), nullptr);
        EXPECT_EQ(director->getRunningScene()->getChildrenCount(), 0u);
        EXPECT_FALSE(static_cast<CCDisplayLinkDirector*>(director)->isAnimationStopped());
        // The host has not ticked yet at this point, so the one frame counted was drawn inside
        // run() itself.
        EXPECT_EQ(director->getTotalFrames(), 1u) << "one frame before the timer takes over";
        EXPECT_GT(host.timerPeriod(), 0.0) << "the main-loop timer runs";
        // Background and foreground stop and start the animation.
        app.applicationDidEnterBackground();
        EXPECT_TRUE(static_cast<CCDisplayLinkDirector*>(director)->isAnimationStopped());
        app.applicationWillEnterForeground();
        EXPECT_FALSE(static_cast<CCDisplayLinkDirector*>(director)->isAnimationStopped());
    });
}

TEST_F(AppDelegateTest, DebugGridSceneHasALabelEvery50Points)
{
    const auto labels = AppDelegate::debugGridLabels(1024, 768);
    ASSERT_EQ(labels.size(), 21u * 16u) << "21 columns (x = 0 to 1000) of 16 labels (y = 0 to 750)";
    EXPECT_EQ(labels.front().text, "(0,0)");
    // y runs fastest: label i stands at x = i / 16 * 50 and y = i % 16 * 50, so label 17 would
    // read (50,50). The comparison with the scene's children below relies on this order.
    EXPECT_EQ(labels[1].text, "(0,50)");
    EXPECT_EQ(labels.back().text, "(1000,750)");
    EXPECT_EQ(labels.back().x, 1000);
    EXPECT_EQ(labels.back().y, 750);
    EXPECT_EQ(AppDelegate::debugGridLabels(1000, 750).size(), 20u * 15u) << "the bounds are exclusive";
    EXPECT_TRUE(AppDelegate::debugGridLabels(0, 768).empty());

    // The scene: one white "Chalkduster" label of 11 points at each point,
    // in that order.
    runOnce([&] {
        CCScene* scene = app.createDebugGridScene();
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(scene->getChildrenCount(), labels.size());
        size_t wrong = 0;
        for (size_t i = 0; i < labels.size(); ++i) {
            // A child of another type gives null, and the && chain then stops before anything is
            // dereferenced.
            auto* label = dynamic_cast<CCLabelTTF*>(scene->getChildren()->objectAtIndex(static_cast<unsigned>(i)));
            const bool right = label && std::string(label->getString()) == labels[i].text &&
                               std::string(label->getFontName()) == "Chalkduster" && label->getFontSize() == 11.0f &&
                               label->getColor().r == 255 && label->getColor().g == 255 && label->getColor().b == 255 &&
                               label->getPosition().x == static_cast<float>(labels[i].x) &&
                               label->getPosition().y == static_cast<float>(labels[i].y);
            // The counter rises for each wrong child, but only the first three are described, so a
            // fault common to all 336 labels does not flood the log.
            if (!right && wrong++ < 3)
                ADD_FAILURE() << "child " << i << " is not a white Chalkduster label of 11 points reading "
                              << labels[i].text << " at its point";
        }
        EXPECT_EQ(wrong, 0u);
        // A label is drawn: its texture holds the text.
        auto* first = dynamic_cast<CCLabelTTF*>(scene->getChildren()->objectAtIndex(0));
        ASSERT_NE(first, nullptr);
        EXPECT_GT(first->getContentSize().width, 0.0f);
    });
}

} // namespace
