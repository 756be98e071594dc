// The director's main loop with a manual clock: delta time, scene switches
// at the next frame, the scene stack, pause, and the purge at the next pass.
#include "NodeTestSupport.h"
#include "TestGLView.h"

#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "platform/CCTime.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

namespace engine2d::test {
namespace {

// The clock hook is a plain function pointer without a context argument, so the time it hands out
// has to live at file scope. SetUp resets it for each test.
cc_timeval s_now{0, 0};

// Returns 0 as gettimeofday does on success. tp is written without a check, so it must not be
// null.
int manualClock(cc_timeval* tp)
{
    *tp = s_now;
    return 0;
}

// About today's epoch seconds: far beyond what a float holds exactly.
constexpr long kEpoch = 1797000000;

// A scene that logs its lifecycle and can run a hook in onEnter.
class LogScene : public CCScene {
public:
    // The log is borrowed. It must outlive the scene, because the destructor still appends to it;
    // the fixture's TearDown purges the director before its log member goes away.
    LogScene(Log* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    // The one reference from new is handed to the autorelease pool, so a scene that the director
    // doesn't hold dies when that pool is drained. The tests rely on this to place "destroyed"
    // entries in the log.
    static LogScene* create(Log* log, const std::string& name)
    {
        auto* scene = new LogScene(log, name);
        scene->init();
        scene->autorelease();
        return scene;
    }
    void onEnter() override
    {
        // Logged before the base call, like the other lifecycle overrides, so a scene's own entry
        // comes ahead of whatever the base call sets off.
        note("enter");
        CCScene::onEnter();
        // Runs after the base onEnter, when the children have been entered too. A hook that ends
        // the director therefore meets a scene that is fully set up.
        if (enterHook) {
            enterHook();
        }
    }
    void onEnterTransitionDidFinish() override
    {
        note("entered");
        CCScene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        note("exiting");
        CCScene::onExitTransitionDidStart();
    }
    void onExit() override
    {
        note("exit");
        CCScene::onExit();
    }
    void cleanup() override
    {
        note("cleanup");
        CCScene::cleanup();
    }
    ~LogScene() override { m_log->push_back("destroyed:" + m_name); }

    std::function<void()> enterHook;

private:
    void note(const char* what) { m_log->push_back(std::string(what) + ":" + m_name); }
    Log* m_log;
    std::string m_name;
};

// Owns the director's life for one test: SetUp installs the clock before the director is created,
// and TearDown purges it unless the test has done so and set purged.
class DirectorLoopTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        s_now = {kEpoch, 0};
        CCTime::setClock(&manualClock);
        director = static_cast<CCDisplayLinkDirector*>(CCDirector::sharedDirector());
        view = new TestGLView(1024.f, 768.f, &viewEnded);
        director->setOpenGLView(view);
    }
    void TearDown() override
    {
        // end() only asks for the purge and the following mainLoop() carries it out, so both calls
        // are needed. After a purge inside the test the director pointer is stale and must not be
        // used here.
        if (!purged) {
            director->end();
            director->mainLoop();
        }
        CCTime::setClock(nullptr);
        EngineTest::TearDown();
    }

    // Adds to each field separately without carrying, so the caller has to keep tv_usec between 0
    // and 999999.
    void advance(long seconds, long micros)
    {
        s_now.tv_sec += seconds;
        s_now.tv_usec += micros;
    }

    CCDisplayLinkDirector* director = nullptr;
    TestGLView* view = nullptr;
    int viewEnded = 0;
    bool purged = false;
    Log log;
};

TEST_F(DirectorLoopTest, InstallingTheViewTakesItsSizeAndFeedsTheTouchDispatcher)
{
    EXPECT_EQ(director->getOpenGLView(), view);
    EXPECT_EQ(director->getWinSize().width, 1024.f);
    EXPECT_EQ(director->getWinSize().height, 768.f);
    view->setDesignResolutionSize(1024.f, 768.f, kResolutionNoBorder);
    EXPECT_EQ(director->getVisibleSize().height, 768.f);
    EXPECT_TRUE(director->getTouchDispatcher()->isDispatchEvents());
    EXPECT_NEAR(director->getZEye(), 664.02f, 0.01f);
}

// Window coordinates start at the top left and GL coordinates at the bottom left, so (0, 0)
// becomes y = 768 in 2D. The 3D result is slightly off the corner, hence its own expected values
// and wider tolerance.
TEST_F(DirectorLoopTest, ConversionsRoundTripThroughBothProjections)
{
    struct Case {
        ccDirectorProjection projection;
        float glX, glY;
        float tolerance; // the perspective's depth range costs float precision
    };
    const Case cases[] = {
        {kCCDirectorProjection2D, 0.f, 768.f, 0.01f},
        {kCCDirectorProjection3D, 0.84f, 767.37f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projection);
        director->setProjection(c.projection);
        const CCPoint gl = director->convertToGL(CCPoint(0.f, 0.f));
        EXPECT_NEAR(gl.x, c.glX, c.tolerance);
        EXPECT_NEAR(gl.y, c.glY, c.tolerance);
        const CCPoint back = director->convertToUI(gl);
        EXPECT_NEAR(back.x, 0.f, c.tolerance);
        EXPECT_NEAR(back.y, 0.f, c.tolerance);
    }
}

// Near 1797000000 neighbouring floats are 128 apart, so a time converted to float before
// subtracting would lose a 16667 microsecond frame completely. The subtraction has to happen on
// the integer fields.
TEST_F(DirectorLoopTest, DeltaTimeAtEpochSecondsIsExactNeverNegativeAndNotClamped)
{
    director->runWithScene(CCScene::create()); // starts the animation: measures from now
    advance(0, 16667);
    director->mainLoop();
    EXPECT_NEAR(director->getDeltaTime(), 0.016667f, 1e-6f);

    advance(100, 0); // a long stall
    director->mainLoop();
    EXPECT_NEAR(director->getDeltaTime(), 100.0f, 1e-4f);

    s_now.tv_sec -= 5; // the clock goes backwards
    director->mainLoop();
    // The raw difference is -5 s and is raised to 0, so no update ever receives negative time.
    EXPECT_EQ(director->getDeltaTime(), 0.0f);

    advance(1, -16667 + 33333); // across a second boundary with a microsecond borrow
    // The clock has moved by 1.016666 s, so a delta of 0 can only come from this flag.
    director->setNextDeltaTimeZero(true);
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 0.0f) << "exactly one frame";
    advance(0, 20000);
    director->mainLoop();
    // The zeroed frame still moved the reference time and used up the flag. Otherwise this would
    // read 1.036666 or 0 instead of 0.02.
    EXPECT_NEAR(director->getDeltaTime(), 0.02f, 1e-6f);
    // Counts all five passes, including the two whose delta was 0.
    EXPECT_EQ(director->getTotalFrames(), 5u);
}

TEST_F(DirectorLoopTest, TheFirstFrameAfterAStartMeasuresFromTheStart)
{
    director->runWithScene(CCScene::create());
    director->mainLoop();
    director->stopAnimation();
    advance(30, 0);
    director->mainLoop();
    EXPECT_EQ(director->getTotalFrames(), 1u) << "a stopped animation draws nothing";
    director->startAnimation();
    advance(0, 500000);
    director->mainLoop();
    // Starting again takes a new reference time, so the 30 s spent stopped are left out: 0.5, not
    // 30.5.
    EXPECT_NEAR(director->getDeltaTime(), 0.5f, 1e-6f);
}

TEST_F(DirectorLoopTest, APendingSceneSwitchesAtTheNextFrameAndOnlyTheLastRequestCounts)
{
    LogScene* first = LogScene::create(&log, "first");
    director->runWithScene(first);
    // runWithScene only records the scene as the next one; it becomes the running scene inside
    // mainLoop.
    EXPECT_EQ(director->getRunningScene(), nullptr);
    director->mainLoop();
    EXPECT_EQ(director->getRunningScene(), first);
    EXPECT_EQ(log, (Log{"enter:first", "entered:first"}));

    log.clear();
    LogScene* skipped = LogScene::create(&log, "skipped");
    LogScene* second = LogScene::create(&log, "second");
    director->replaceScene(skipped);
    director->replaceScene(second);
    // Each replaceScene overwrites the top of the stack, so two requests leave one entry. The
    // running scene is untouched until the frame.
    EXPECT_EQ(director->getSceneStackSize(), 1u);
    EXPECT_EQ(director->getRunningScene(), first);
    director->mainLoop(); // the skipped scene was never entered and goes with the pool
    EXPECT_EQ(director->getRunningScene(), second);
    // The first scene dies during the switch because an earlier pass already drained its pool
    // reference. The skipped one still has its pool reference and lasts until the end of this
    // pass.
    EXPECT_EQ(log, (Log{"exiting:first", "exit:first", "cleanup:first", "destroyed:first", "enter:second",
                        "entered:second", "destroyed:skipped"}));
}

TEST_F(DirectorLoopTest, PushPopAndPopToRootKeepTheStackRight)
{
    LogScene* root = LogScene::create(&log, "root");
    director->runWithScene(root);
    director->mainLoop();

    // Pushed and popped before a frame: the old top is exited, cleaned up
    // and entered again.
    log.clear();
    director->pushScene(LogScene::create(&log, "brief"));
    director->popScene();
    director->mainLoop();
    // The next scene is the running one here, yet the switch goes through the full exit and enter.
    // Root survives it because the stack holds a reference.
    EXPECT_EQ(log, (Log{"exiting:root", "exit:root", "cleanup:root", "enter:root", "entered:root",
                        "destroyed:brief"}));
    EXPECT_EQ(director->getRunningScene(), root);

    LogScene* a = LogScene::create(&log, "a");
    director->pushScene(a);
    director->mainLoop();
    director->pushScene(LogScene::create(&log, "b"));
    director->mainLoop();
    EXPECT_EQ(director->getSceneStackSize(), 3u);
    // Root was exited when "a" took over but stays on the stack, which keeps it alive without
    // running.
    EXPECT_TRUE(root->isRunning() == false) << "a pushed scene replaces the running one";

    log.clear();
    director->popToSceneStackLevel(5); // at or above the size: nothing
    EXPECT_EQ(director->getSceneStackSize(), 3u);
    director->popToRootScene();
    EXPECT_EQ(director->getSceneStackSize(), 1u);
    EXPECT_EQ(director->getNextScene(), root);
    // popToRootScene has already cleaned up the scenes it took out, so the switch must not send
    // cleanup a second time.
    EXPECT_FALSE(director->isSendCleanupToScene());
    director->mainLoop();
    EXPECT_EQ(director->getRunningScene(), root);
    // Only "b" was running, so only it gets the exit calls; "a" was exited when "b" was pushed and
    // now just needs its cleanup.
    EXPECT_EQ(log, (Log{"exiting:b", "exit:b", "cleanup:b", "cleanup:a", "destroyed:a", "destroyed:b",
                        "enter:root", "entered:root"}))
        << "the scenes taken out exit once, not again at the switch";
}

TEST_F(DirectorLoopTest, PoppingTheLastSceneEndsTheDirectorAtTheNextPass)
{
    LogScene* only = LogScene::create(&log, "only");
    director->runWithScene(only);
    director->mainLoop();
    director->popScene();
    // With nothing left on the stack there is no scene to show, so popScene asks for the purge in
    // place of a switch.
    EXPECT_TRUE(director->isPurgePending());
    director->stopAnimation(); // the purge runs even while stopped

    log.clear();
    director->mainLoop();
    // From here the director pointer is stale; the flag keeps TearDown from calling through it.
    purged = true;
    EXPECT_EQ(viewEnded, 1);
    EXPECT_EQ(log, (Log{"exiting:only", "exit:only", "cleanup:only", "destroyed:only"}));
    CCDirector* fresh = CCDirector::sharedDirector();
    EXPECT_EQ(fresh->getRunningScene(), nullptr) << "a new director after the purge";
    // sharedDirector() created this instance for the check, so it is released here to keep it out
    // of the next test.
    fresh->release();
}

TEST_F(DirectorLoopTest, APurgeAskedForDuringAFrameRunsAtTheNextPass)
{
    LogScene* scene = LogScene::create(&log, "scene");
    CCLayer* layer = CCLayer::create();
    // The layer isn't running yet, so its touch handler is registered when the scene enters.
    layer->setTouchEnabled(true);
    scene->addChild(layer);
    scene->enterHook = [this] { director->end(); };
    director->runWithScene(scene);
    director->mainLoop(); // the frame completes; nothing is freed yet
    EXPECT_EQ(director->getRunningScene(), scene);
    EXPECT_EQ(director->getTotalFrames(), 1u);
    // The layer pointer is still good because the running scene holds its child. Purging inside
    // onEnter would have freed both while their own code was on the call stack.
    EXPECT_NE(director->getTouchDispatcher()->findHandler(layer), nullptr);
    EXPECT_EQ(viewEnded, 0);

    director->mainLoop();
    purged = true;
    EXPECT_EQ(viewEnded, 1);
    EXPECT_EQ(log.back(), "destroyed:scene");
}

TEST_F(DirectorLoopTest, StatisticsWithoutLabelsStillCountAndResetTheDrawCalls)
{
    EXPECT_FALSE(director->isDisplayStats()) << "the configuration's default";
    director->setDisplayStats(true);
    director->runWithScene(CCScene::create());
    for (int i = 0; i < 3; ++i) {
        // A non-zero count is planted before each pass, so the 0 afterwards proves a reset and not
        // just that nothing was drawn.
        ccDrawCallCount = 7;
        advance(0, 16667);
        director->mainLoop();
        EXPECT_EQ(ccDrawCallCount, 0u);
    }
    EXPECT_EQ(director->getTotalFrames(), 3u);
    // This measures the time spent within a pass, not between passes, so the 16667 microseconds
    // added before each one don't show up.
    EXPECT_NEAR(director->getSecondsPerFrame(), 0.0f, 1e-6f) << "the manual clock stood still while drawing";
    director->setContentScaleFactor(2.0f); // recreates the (absent) labels
    EXPECT_EQ(director->getWinSizeInPixels().width, 2048.f);
}

TEST_F(DirectorLoopTest, PauseStopsTheSchedulerButKeepsDrawing)
{
    struct Counter : public CCObject {
        int updates = 0;
        void update(float) override { ++updates; }
    };
    // A reference-counted object on the stack: its count must never reach zero through a release,
    // and it must be unscheduled before the function returns, or the scheduler would keep a
    // dangling target.
    Counter counter;
    director->getScheduler()->scheduleUpdateForTarget(&counter, 0, false);
    director->runWithScene(CCScene::create());
    director->mainLoop();
    director->pause();
    // Pausing slows the loop to four passes a second; resuming restores the earlier interval.
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 0.25);
    advance(1, 0);
    director->mainLoop();
    // The single update is from the pass before the pause. The paused pass raised the frame count
    // to 2 but left the scheduler alone.
    EXPECT_EQ(counter.updates, 1);
    EXPECT_EQ(director->getTotalFrames(), 2u);
    director->resume();
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60);
    advance(0, 10000);
    director->mainLoop();
    EXPECT_EQ(counter.updates, 2);
    EXPECT_NEAR(director->getDeltaTime(), 0.01f, 1e-6f) << "measured from the resume";
    director->getScheduler()->unscheduleUpdateForTarget(&counter);
}

} // namespace
} // namespace engine2d::test
