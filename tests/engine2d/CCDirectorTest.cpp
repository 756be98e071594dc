// The director's singleton and set-up: the scheduler with the action
// manager as the first per-frame update, the keypad dispatcher, the first
// autorelease pool, the window size and the coordinate conversions.
#include "NodeTestSupport.h"

#include "actions/CCAction.h"
#include "actions/CCActionManager.h"
#include "cocoa/CCAutoreleasePool.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"

#include <typeinfo>

namespace engine2d::test {
namespace {

// The director's own suite name, so that ctest -R Director finds these tests.
class DirectorTest : public NodeTest {};

// Appends a mark to a log on every step / update.
class MarkAction : public CCFiniteTimeAction {
public:
    // The log is borrowed and must stay valid as long as the action can be stepped.
    explicit MarkAction(Log* log) : m_log(log) {}
    void step(float) override { m_log->push_back("action"); }
    // Never finishing keeps the action in the manager until the test removes it, so its place in
    // the update order can't change by it dropping out.
    bool isDone() override { return false; }

private:
    Log* m_log;
};

// A bare scheduler target, whose entries in the shared log show when it ran relative to the
// action.
class MarkUpdate : public CCObject {
public:
    explicit MarkUpdate(Log* log) : m_log(log) {}
    void update(float) override { m_log->push_back("update"); }

private:
    Log* m_log;
};

TEST_F(DirectorTest, TheSingletonIsCreatedOnceAndSetUp)
{
    EXPECT_EQ(CCDirector::sharedDirector(), director);
    // Other tests reach mainLoop() through a static_cast to this class, which is valid only as
    // long as this holds.
    EXPECT_NE(dynamic_cast<CCDisplayLinkDirector*>(director), nullptr);
    EXPECT_NE(director->getScheduler(), nullptr);
    EXPECT_NE(director->getActionManager(), nullptr);
    EXPECT_NE(director->getKeypadDispatcher(), nullptr);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60);
    EXPECT_EQ(director->getProjection(), kCCDirectorProjection3D);
    EXPECT_EQ(director->getTotalFrames(), 0u);
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(director->getContentScaleFactor(), 1.0f);
    EXPECT_FALSE(director->isPaused());
    EXPECT_EQ(director->getNotificationNode(), nullptr);
    // The hash is made from the base class name, although the object itself is a
    // CCDisplayLinkDirector.
    EXPECT_EQ(director->getClassTypeInfo(), static_cast<long>(getHashCodeByString(typeid(CCDirector).name())));
}

// Lower priorities run first, so even an update at -1000000 has to come after the action manager's
// own. The target is a plain CCObject, as actions don't need a node.
TEST_F(DirectorTest, ActionsRunBeforeEveryOtherUpdate)
{
    auto* early = new MarkUpdate(&log);
    director->getScheduler()->scheduleUpdateForTarget(early, -1000000, false);
    auto* action = new MarkAction(&log);
    auto* target = new CCObject();
    director->getActionManager()->addAction(action, target, false);
    frame(0.1f);
    EXPECT_EQ(log, (Log{"action", "update"}));

    // The scheduler and the action manager let go of the objects first; the releases below then
    // drop the test's own references from new.
    director->getScheduler()->unscheduleUpdateForTarget(early);
    director->getActionManager()->removeAllActions();
    early->release();
    action->release();
    target->release();
}

// Pools form a stack and autoreleased objects go to the top one, here the director's.
TEST_F(DirectorTest, InitPushesTheFirstAutoreleasePool)
{
    // The fixture pushed one pool before the director pushed its own.
    EXPECT_EQ(CCPoolManager::sharedPoolManager()->poolCount(), 2u);
    SharedCount destroyed;
    // Leaves the object with just its pool reference, so its destruction shows that the pool was
    // drained.
    Tracked::create(destroyed);
    director->release();
    EXPECT_EQ(destroyed, 1) << "destroying the director pops and purges the pools";
    // The old pointer is stale after the release, so the fixture's member has to be pointed at the
    // new director.
    director = CCDirector::sharedDirector();
    // The count is 1 and not 2 because the purge took the fixture's pool away as well.
    EXPECT_EQ(CCPoolManager::sharedPoolManager()->poolCount(), 1u) << "a new director pushes a new pool";
}

// The expected 2 is the test's own reference plus the director's. A setter that retained without
// releasing the old value would show 3 on the repeated call.
TEST_F(DirectorTest, SubObjectSettersHoldOneReference)
{
    auto* scheduler = new CCScheduler();
    director->setScheduler(scheduler);
    EXPECT_EQ(scheduler->retainCount(), 2u);
    director->setScheduler(scheduler);
    EXPECT_EQ(scheduler->retainCount(), 2u) << "the same one again changes nothing";
    scheduler->release();

    auto* keypad = new CCKeypadDispatcher();
    director->setKeypadDispatcher(keypad);
    director->setKeypadDispatcher(keypad);
    EXPECT_EQ(keypad->retainCount(), 2u);
    keypad->release();

    // Here the first of the two references belongs to the autorelease pool, so the node needs no
    // release at the end; clearing the setter leaves that one.
    CCNode* node = CCNode::create();
    director->setNotificationNode(node);
    EXPECT_EQ(node->retainCount(), 2u);
    director->setNotificationNode(node);
    EXPECT_EQ(node->retainCount(), 2u);
    director->setNotificationNode(nullptr);
    EXPECT_EQ(node->retainCount(), 1u);
}

// The size in points stays fixed and the pixel size is derived from it: 1024 x 768 at factor 2
// gives 2048 x 1536.
TEST_F(DirectorTest, WindowSizeInPointsAndPixels)
{
    director->setWinSize(CCSize(1024, 768));
    EXPECT_TRUE(director->getWinSize().equals(CCSize(1024, 768)));
    director->setContentScaleFactor(2.0f);
    EXPECT_TRUE(director->getWinSizeInPixels().equals(CCSize(2048, 1536)));
}

TEST_F(DirectorTest, ConversionsBetweenWindowAndGLWithAnOrthographicProjection)
{
    // Drops matrix stacks left by earlier code, since the conversions read the current GL
    // matrices.
    kmGLFreeAll();
    director->setWinSize(CCSize(480, 320));
    kmMat4 ortho;
    // One GL unit equals one point here, so a conversion comes down to y = 320 - y: window y 0
    // gives 320 and GL y 80 gives 240.
    kmMat4OrthographicProjection(&ortho, 0, 480, 0, 320, -1024, 1024);
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLLoadMatrix(&ortho);
    kmGLMatrixMode(KM_GL_MODELVIEW);
    // With an identity modelview the projection alone decides the result. The mode must be
    // switched first, or this would overwrite the projection just loaded.
    kmGLLoadIdentity();

    const CCPoint gl = director->convertToGL(CCPoint(0, 0));
    EXPECT_NEAR(gl.x, 0.0f, 1e-3f);
    EXPECT_NEAR(gl.y, 320.0f, 1e-3f) << "the top left corner";
    const CCPoint ui = director->convertToUI(CCPoint(120, 80));
    EXPECT_NEAR(ui.x, 120.0f, 1e-3f);
    EXPECT_NEAR(ui.y, 240.0f, 1e-3f);

    CCNode* node = CCNode::create();
    node->setPosition(CCPoint(100, 20));
    // The node's position is added first, (100, 20) + (20, 60) = (120, 80), and then y is flipped
    // to 240.
    const CCPoint window = node->convertToWindowSpace(CCPoint(20, 60));
    EXPECT_NEAR(window.x, 120.0f, 1e-3f);
    EXPECT_NEAR(window.y, 240.0f, 1e-3f);
    kmGLFreeAll();
}

TEST_F(DirectorTest, MainLoopDrawsOnlyWhileTheAnimationRuns)
{
    auto* link = static_cast<CCDisplayLinkDirector*>(director);
    auto* notification = ProbeNode::create(&log, "note");
    director->setNotificationNode(notification);
    notification->scheduleUpdate();
    // The node is not part of a scene, so the test enters it by hand. Without that its scheduled
    // update would stay paused.
    notification->onEnter();

    link->stopAnimation();
    link->mainLoop();
    EXPECT_EQ(director->getTotalFrames(), 0u);
    EXPECT_TRUE(notification->updates.empty());

    link->setAnimationInterval(1.0 / 30);
    EXPECT_TRUE(link->isAnimationStopped()) << "a stopped animation only stores the interval";
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 30);

    link->startAnimation();
    // Forces an exact 0 so that the recorded updates can be compared by equality; the following
    // pass can only be checked for not being negative.
    director->setNextDeltaTimeZero(true);
    link->mainLoop();
    EXPECT_EQ(director->getTotalFrames(), 1u);
    EXPECT_EQ(notification->updates, (std::vector<float>{0.0f}));
    EXPECT_EQ(log, (Log{"enter:note", "draw:note"}));
    link->mainLoop();
    EXPECT_GE(director->getDeltaTime(), 0.0f);
    EXPECT_EQ(director->getTotalFrames(), 2u);

    // Cleanup takes the node's update off the scheduler before the director gives up its
    // reference.
    notification->cleanup();
    director->setNotificationNode(nullptr);
}

} // namespace
} // namespace engine2d::test
