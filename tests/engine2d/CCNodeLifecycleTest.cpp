// The node lifecycle: enter, exit and cleanup across a subtree, callbacks
// that change the children during those walks, and timers, updates and
// actions through nodes.
#include "NodeTestSupport.h"

#include "actions/CCAction.h"
#include "actions/CCActionManager.h"
#include "cocoa/CCArray.h"

#include <algorithm>

namespace engine2d::test {
namespace {

// Counts its steps; never done.
class CountingAction : public CCFiniteTimeAction {
public:
    // The new object starts with one reference, which autorelease hands to the pool, so a test
    // must not release what it gets here. A test that reads steps later relies on the pool or an
    // action manager still holding the action.
    static CountingAction* create()
    {
        auto* action = new CountingAction();
        action->autorelease();
        return action;
    }
    void step(float dt) override
    {
        // The base step is not called, so steps and elapsed change here and nowhere else. One call
        // per frame is what lets the tests read steps as the number of frames in which the action
        // was not paused.
        ++steps;
        elapsed += dt;
    }
    // An action that never reports itself done is not removed by the manager for having finished.
    // The running-action counts in these tests therefore fall only through a stop call, a cleanup
    // or a change of action manager.
    bool isDone() override { return false; }
    int steps = 0;
    float elapsed = 0.0f;
};

// The four pointers are plain addresses without a reference of the fixture's own. A test that
// takes a node out of the tree and goes on using it across frames has to retain it first.
class LifecycleTest : public NodeTest {
protected:
    // root
    //   a
    //     a1
    //   b
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so that the cleanup of root in
        // TearDown still runs while everything the nodes depend on is in place.
        NodeTest::SetUp();
        root = ProbeNode::create(&log, "root");
        a = ProbeNode::create(&log, "a");
        a1 = ProbeNode::create(&log, "a1");
        b = ProbeNode::create(&log, "b");
        // Nothing is running yet, so building the tree logs no enter calls. The order of the adds
        // matters: a comes before b with an equal z, and the expected walks below list a's subtree
        // first.
        root->addChild(a);
        a->addChild(a1);
        root->addChild(b);
    }
    void TearDown() override
    {
        // Cleans the whole tree even if the test failed halfway, so that no timer, update or
        // action outlives it. Tests that cleaned up themselves get a second cleanup here, which
        // also calls a cleanup hook that is still set.
        root->cleanup();
        NodeTest::TearDown();
    }

    // Swapping with an empty log returns the entries and clears the member in one step. Each
    // expectation then covers only the calls since the previous take(), and a bare take() throws
    // away the entries of a preparing step.
    Log take()
    {
        Log out;
        out.swap(log);
        return out;
    }

    ProbeNode* root = nullptr;
    ProbeNode* a = nullptr;
    ProbeNode* a1 = nullptr;
    ProbeNode* b = nullptr;
};

TEST_F(LifecycleTest, EnterExitAndCleanupOrderAcrossASubtree)
{
    root->onEnter();
    root->onEnterTransitionDidFinish();
    // Each walk is depth first with the parent ahead of its children, so a1 comes before b. The
    // enter walk is complete over the whole tree before the first "entered" entry, because these
    // are two separate calls on root.
    EXPECT_EQ(take(), (Log{"enter:root", "enter:a", "enter:a1", "enter:b", "entered:root", "entered:a",
                           "entered:a1", "entered:b"}));
    for (ProbeNode* n : {root, a, a1, b}) {
        EXPECT_TRUE(n->isRunning()) << n->name();
    }

    root->onExitTransitionDidStart();
    root->onExit();
    root->cleanup();
    // The way out is logged in the same order as the way in: the call reaches the parent first,
    // then its children. The three notifications are again separate walks and do not interleave.
    EXPECT_EQ(take(), (Log{"exiting:root", "exiting:a", "exiting:a1", "exiting:b", "exit:root", "exit:a",
                           "exit:a1", "exit:b", "cleanup:root", "cleanup:a", "cleanup:a1", "cleanup:b"}));
    for (ProbeNode* n : {root, a, a1, b}) {
        EXPECT_FALSE(n->isRunning()) << n->name();
    }
}

// The parent is running before its children enter, and its own work is
// resumed only after they entered; on exit its work is paused first.
TEST_F(LifecycleTest, ParentStateAsSeenByItsChildren)
{
    // Gives the scheduler an entry for root, so that isTargetPaused has something to report. Since
    // root is not running yet, the update is registered paused.
    root->scheduleUpdate();
    CCScheduler* scheduler = director->getScheduler();
    // Both start as the opposite of what is expected, so a hook that was never called fails the
    // test.
    bool sawRunning = false, sawPaused = false;
    // This runs inside root->onEnter(), at the moment the walk reaches a. It is the only point
    // where the state between "root is running" and "root's work is resumed" can be observed.
    a->onEnterHook = [&](ProbeNode*) {
        sawRunning = root->isRunning();
        sawPaused = scheduler->isTargetPaused(root);
    };
    root->onEnter();
    EXPECT_TRUE(sawRunning);
    EXPECT_TRUE(sawPaused) << "the parent's update resumes after its children entered";
    EXPECT_FALSE(scheduler->isTargetPaused(root));

    bool sawStopped = true, sawPausedOnExit = false;
    a->onExitHook = [&](ProbeNode*) {
        sawStopped = !root->isRunning();
        sawPausedOnExit = scheduler->isTargetPaused(root);
    };
    // The hook on a runs in the middle of this call. By then root must already count as stopped
    // and its update must be paused, so that a parent does no work while its children leave.
    root->onExit();
    EXPECT_TRUE(sawStopped);
    EXPECT_TRUE(sawPausedOnExit);
    // The hooks hold references to locals of this test, and the nodes live on into TearDown. They
    // are taken off before those locals go out of scope.
    a->onEnterHook = nullptr;
    a->onExitHook = nullptr;
}

TEST_F(LifecycleTest, CleanupStopsTheParentsWorkBeforeTheChildrens)
{
    // Neither node is running, so both actions are paused, but paused actions still count in
    // numberOfRunningActions.
    root->runAction(CountingAction::create());
    a->runAction(CountingAction::create());
    // 99 is a count this test cannot produce, so a hook that never ran does not pass for a parent
    // without actions.
    unsigned int parentActions = 99, ownActions = 0;
    a->cleanupHook = [&](ProbeNode* self) {
        parentActions = root->numberOfRunningActions();
        ownActions = self->numberOfRunningActions();
    };
    root->cleanup();
    // Inside a's cleanup call root's action is already gone while a's own is still there, so the
    // parent's work is stopped before the walk goes down. Once the walk is over, a's action is
    // gone as well.
    EXPECT_EQ(parentActions, 0u);
    EXPECT_EQ(ownActions, 1u);
    EXPECT_EQ(a->numberOfRunningActions(), 0u);
    // TearDown calls root->cleanup() again, which would run this hook with references to locals
    // that no longer exist.
    a->cleanupHook = nullptr;
}

TEST_F(LifecycleTest, AChildAlreadyRunningIsNotEnteredTwice)
{
    // Entering a directly also enters a1, while root stays stopped. The later enter of root finds
    // a running and passes over its whole subtree, so only b is entered. The "entered" walk makes
    // no such distinction and reaches all four nodes.
    a->onEnter();
    take();
    root->onEnter();
    root->onEnterTransitionDidFinish();
    EXPECT_EQ(take(), (Log{"enter:root", "enter:b", "entered:root", "entered:a", "entered:a1", "entered:b"}));
}

TEST_F(LifecycleTest, AddAndRemoveOnARunningNodeEnterAndExitTheChild)
{
    root->onEnter();
    take();
    ProbeNode* c = ProbeNode::create(&log, "c");
    root->addChild(c);
    // A child added to a running parent gets both calls at once, even though root itself was never
    // told that its transition finished.
    EXPECT_EQ(take(), (Log{"enter:c", "entered:c"}));
    // With false the child leaves with its two exit calls only. The second removal below passes
    // true, and the cleanup call follows after them.
    root->removeChild(c, false);
    EXPECT_EQ(take(), (Log{"exiting:c", "exit:c"}));
    root->addChild(c);
    take();
    root->removeChild(c, true);
    EXPECT_EQ(take(), (Log{"exiting:c", "exit:c", "cleanup:c"}));
}

// --- callbacks that change the children during a walk -----------------------

struct WalkCase {
    // Becomes the suffix of the generated test name, so it has to be unique in the table and made
    // of letters, digits and underscores.
    const char* name;
    // Runs the walk on root.
    void (*walk)(ProbeNode* root);
    // Also selects the hook in hookOf() and the preparation in SetUp(), so it must match the
    // strings compared there exactly.
    const char* call; // the log prefix of the walked call
};

// The wrappers give the five member calls one signature, so that the table can hold them as plain
// function pointers.
void enterWalk(ProbeNode* root) { root->onEnter(); }
void enteredWalk(ProbeNode* root) { root->onEnterTransitionDidFinish(); }
void exitingWalk(ProbeNode* root) { root->onExitTransitionDidStart(); }
void exitWalk(ProbeNode* root) { root->onExit(); }
void cleanupWalk(ProbeNode* root) { root->cleanup(); }

const WalkCase kWalks[] = {
    {"enter", enterWalk, "enter"},
    {"enter_transition_finished", enteredWalk, "entered"},
    {"exit_transition_started", exitingWalk, "exiting"},
    {"exit", exitWalk, "exit"},
    {"cleanup", cleanupWalk, "cleanup"},
};

class WalkChangeTest : public NodeTest, public ::testing::WithParamInterface<WalkCase> {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        root = ProbeNode::create(&log, "root");
        // Held by the children array alone: a removal frees them at once.
        for (const char* name : {"c0", "c1", "c2", "c3"}) {
            // Created with one reference; addChild takes a second and the release gives up the
            // first, which leaves the array as sole owner.
            auto* child = new ProbeNode(&log, name);
            root->addChild(child);
            child->release();
            // Keeps the address without a reference. Once a test has removed a child, its entry
            // here may point to freed memory and must not be followed.
            children.push_back(child);
        }
        // The two exit walks start from a running tree, so root is entered first, which enters the
        // four children too. The strings are compared as std::string because == on two char
        // pointers would compare addresses.
        if (std::string(GetParam().call) == "exit" || std::string(GetParam().call) == "exiting") {
            root->onEnter();
        }
        // Drops the entries of the preparing enter, so that called() sees the walk under test
        // alone.
        log.clear();
    }
    void TearDown() override
    {
        root->cleanup();
        NodeTest::TearDown();
    }

    // Returns a reference so that a test can assign to the hook. Whatever matches none of the four
    // names gets the cleanup hook, so a new kind of walk needs its own branch here.
    std::function<void(ProbeNode*)>& hookOf(ProbeNode* node)
    {
        const std::string call = GetParam().call;
        if (call == "enter") return node->onEnterHook;
        if (call == "entered") return node->onEnterDoneHook;
        if (call == "exiting") return node->onExitStartHook;
        if (call == "exit") return node->onExitHook;
        return node->cleanupHook;
    }

    // A hook that acts on its first call only (removals call back into the
    // removed child).
    static std::function<void(ProbeNode*)> once(std::function<void(ProbeNode*)> action)
    {
        // The flag lives in the closure, hence mutable, and is set before the action runs. With a
        // running root the removal sends the exit calls to the removed child, so in the exit cases
        // the same hook is entered again from within the action; set afterwards, the flag would
        // let it remove the child a second time.
        return [action, done = false](ProbeNode* self) mutable {
            if (!done) {
                done = true;
                action(self);
            }
        };
    }

    // The children the walked call reached, each once, in order of first
    // call (a removal on a running parent calls the exit notifications too).
    Log called()
    {
        // The colon is part of the prefix because "exit" also begins "exiting" and "enter" also
        // begins "entered". With it, "exit:" does not match "exiting:c1".
        const std::string prefix = std::string(GetParam().call) + ":";
        Log out;
        for (const std::string& entry : log) {
            if (entry.rfind(prefix, 0) == 0 && entry != prefix + "root") {
                const std::string name = entry.substr(prefix.size());
                if (std::find(out.begin(), out.end(), name) == out.end()) {
                    out.push_back(name);
                }
            }
        }
        return out;
    }

    ProbeNode* root = nullptr;
    std::vector<ProbeNode*> children;
};

TEST_P(WalkChangeTest, AChildRemovingItselfDoesNotStopTheWalk)
{
    // The removal takes away the array's reference, the last one, while c1 is still in its own
    // call. The walk has to survive that and go on with c2, which has moved into c1's place.
    hookOf(children[1]) = once([](ProbeNode* self) { self->removeFromParentAndCleanup(false); });
    GetParam().walk(root);
    EXPECT_EQ(called(), (Log{"c0", "c1", "c2", "c3"}));
    EXPECT_EQ(root->getChildrenCount(), 3u);
}

TEST_P(WalkChangeTest, AChildRemovingAnEarlierSiblingDoesNotSkipTheNext)
{
    ProbeNode* first = children[0];
    // Taking out c0 moves c1 to index 0 and c2 to index 1. A walk that simply stepped from index 1
    // to 2 would land on c3 and leave out c2.
    hookOf(children[1]) = once([this, first](ProbeNode*) { root->removeChild(first, false); });
    GetParam().walk(root);
    EXPECT_EQ(called(), (Log{"c0", "c1", "c2", "c3"}));
    EXPECT_EQ(root->getChildrenCount(), 3u);
}

TEST_P(WalkChangeTest, AChildRemovingALaterSiblingIsNotFollowedIntoIt)
{
    ProbeNode* later = children[2];
    // c2 is freed before the walk reaches it, so a walk over a copied list without references
    // would follow a dead pointer.
    hookOf(children[1]) = once([this, later](ProbeNode*) { root->removeChild(later, false); });
    GetParam().walk(root);
    Log got = called();
    // The removed sibling may report its own exit calls when the root runs;
    // the walk itself goes on to c3.
    EXPECT_EQ(got.front(), "c0");
    EXPECT_EQ(got.back(), "c3");
    EXPECT_EQ(root->getChildrenCount(), 3u);
}

TEST_P(WalkChangeTest, AChildRemovingEveryChildEndsTheWalk)
{
    // All four children, the one being called included, leave the array during the first call.
    // Only the final count is checked, because with a running root the siblings get exit calls
    // from the removal itself.
    hookOf(children[0]) = once([this](ProbeNode*) { root->removeAllChildrenWithCleanup(false); });
    GetParam().walk(root);
    EXPECT_EQ(root->getChildrenCount(), 0u);
}

// Runs the four tests above once for each of the five walks, which makes twenty tests.
INSTANTIATE_TEST_SUITE_P(Walks, WalkChangeTest, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// --- scheduling and actions through nodes -------------------------------------

TEST_F(NodeTest, TimersScheduledBeforeEnteringWaitForTheEnter)
{
    auto* node = ProbeNode::create(&log, "n");
    // Without an interval the timer is due in every frame. It is registered paused, because the
    // node is not running.
    node->schedule(schedule_selector(ProbeNode::tick));
    node->scheduleUpdate();
    frame(0.1f);
    EXPECT_TRUE(node->ticks.empty());
    EXPECT_TRUE(node->updates.empty());

    node->onEnter();
    // The two kinds of work differ in their first running frame: the update is called at once with
    // 0.25, while the timer only starts counting. The frame before the enter did not start its
    // clock.
    frame(0.25f);
    EXPECT_EQ(node->updates, (std::vector<float>{0.25f}));
    EXPECT_TRUE(node->ticks.empty()) << "a timer's first frame starts its clock";
    frame(0.5f);
    ASSERT_EQ(node->ticks.size(), 1u);
    EXPECT_FLOAT_EQ(node->ticks[0], 0.5f) << "every frame with the frame's time";

    node->onExit();
    frame(0.1f);
    EXPECT_EQ(node->ticks.size(), 1u) << "paused while not running";
    node->onEnter();
    // The pause does not reset the timer's clock, so it fires in the very first frame after the
    // new enter. The update has now been called for 0.25, 0.5 and this frame, three times in all.
    frame(0.1f);
    EXPECT_EQ(node->ticks.size(), 2u) << "and going on after a new enter";
    EXPECT_EQ(node->updates.size(), 3u);

    node->unscheduleAllSelectors();
    frame(0.1f);
    EXPECT_EQ(node->ticks.size(), 2u);
    EXPECT_EQ(node->updates.size(), 3u) << "unscheduleAllSelectors ends the update too";
    node->onExit();
}

TEST_F(NodeTest, ScheduleOnceFiresOnceAfterItsDelay)
{
    auto* node = ProbeNode::create(&log, "n");
    node->onEnter();
    node->scheduleOnce(schedule_selector(ProbeNode::tick), 0.5f);
    int firstFrame = -1;
    // Twelve frames leave room for a second call: a timer that repeated after 0.5 s would fire
    // again around frame 11 or 12. The size check after the loop would catch it.
    for (int i = 1; i <= 12; ++i) {
        frame(0.1f);
        if (firstFrame < 0 && !node->ticks.empty()) {
            firstFrame = i;
        }
    }
    EXPECT_EQ(node->ticks.size(), 1u);
    // The first frame starts the clock; 0.5 s later it fires.
    EXPECT_GE(firstFrame, 6);
    // Frames 2 to 6 add up to 0.5 s. Five times 0.1f may fall just short of it in floating point,
    // which moves the call to frame 7.
    EXPECT_LE(firstFrame, 7);
    node->cleanup();
}

TEST_F(NodeTest, IntervalTimerAndUnschedule)
{
    auto* node = ProbeNode::create(&log, "n");
    node->onEnter();
    node->schedule(schedule_selector(ProbeNode::tick), 0.25f);
    for (int i = 0; i < 10; ++i) {
        frame(0.1f);
    }
    // Clock started on the first frame, then a call whenever 0.25 s have
    // gathered (frames 4, 7 and 10; no catch-up).
    EXPECT_EQ(node->ticks.size(), 3u);
    node->unschedule(schedule_selector(ProbeNode::tick));
    // Unscheduling a null selector is accepted and does nothing.
    node->unschedule(nullptr);
    // One second spans four intervals, so a timer that was still registered would show here.
    frame(1.0f);
    EXPECT_EQ(node->ticks.size(), 3u);
    node->cleanup();
}

TEST_F(LifecycleTest, RemovingWithoutCleanupKeepsTheChildsWorkPaused)
{
    root->onEnter();
    auto* action = CountingAction::create();
    a->runAction(action);
    a->schedule(schedule_selector(ProbeNode::tick));
    frame(0.1f);
    // The action already steps in its first frame, whereas the timer uses that frame to start its
    // clock.
    ASSERT_EQ(action->steps, 1);
    ASSERT_TRUE(a->ticks.empty());

    // The removal below drops the reference of the children array, and a is used while it is
    // outside the tree. The matching release is at the end of the test.
    a->retain();
    root->removeChild(a, false);
    frame(0.1f);
    EXPECT_EQ(action->steps, 1) << "paused, still registered";
    EXPECT_EQ(a->numberOfRunningActions(), 1u);
    // Adding a to the running root enters it, which resumes both kinds of work. The timer's clock
    // was started before the removal, so it fires in the next frame already.
    root->addChild(a);
    frame(0.1f);
    EXPECT_EQ(action->steps, 2) << "resumed by the new enter";
    EXPECT_EQ(a->ticks.size(), 1u);

    root->removeChild(a, true);
    EXPECT_EQ(a->numberOfRunningActions(), 0u);
    root->addChild(a);
    frame(0.1f);
    EXPECT_EQ(a->ticks.size(), 1u) << "cleaned-up work does not come back";
    a->release();
}

TEST_F(LifecycleTest, RemoveAllChildrenWithoutCleanupPausesAndWithCleanupRemoves)
{
    root->onEnter();
    a->runAction(CountingAction::create());
    b->runAction(CountingAction::create());
    a->retain();
    b->retain();
    root->removeAllChildrenWithCleanup(false);
    EXPECT_EQ(root->getChildrenCount(), 0u);
    EXPECT_FALSE(a->isRunning());
    EXPECT_EQ(a->numberOfRunningActions(), 1u);
    EXPECT_EQ(a->getParent(), nullptr);

    // Possible only because the removal cleared the parent link; adding a node that still has a
    // parent stops the program. Without an argument, removeAllChildren below cleans up as well.
    root->addChild(a);
    root->addChild(b);
    root->removeAllChildren();
    EXPECT_EQ(a->numberOfRunningActions(), 0u);
    EXPECT_EQ(b->numberOfRunningActions(), 0u);
    a->release();
    b->release();
}

TEST_F(NodeTest, ActionsThroughTheNode)
{
    auto* node = ProbeNode::create(&log, "n");
    auto* first = CountingAction::create();
    auto* second = CountingAction::create();
    // Both carry the same tag, so the lookups below depend on the order in which the actions were
    // run: the first match wins, and stopping by tag ends that one only.
    first->setTag(3);
    second->setTag(3);
    EXPECT_EQ(node->runAction(first), first);
    node->runAction(second);
    frame(0.1f);
    EXPECT_EQ(first->steps, 0) << "a node that is not running has its actions paused";
    EXPECT_EQ(first->getTarget(), node) << "but started";

    node->onEnter();
    frame(0.1f);
    EXPECT_EQ(first->steps, 1);
    EXPECT_EQ(node->getActionByTag(3), first);
    EXPECT_EQ(node->numberOfRunningActions(), 2u);
    node->stopActionByTag(3);
    EXPECT_EQ(node->getActionByTag(3), second);
    node->stopAction(second);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);

    node->runAction(CountingAction::create());
    node->stopAllActions();
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    node->onExit();
}

TEST_F(NodeTest, AnotherSchedulerOrActionManagerStopsTheWorkOnTheOld)
{
    auto* node = ProbeNode::create(&log, "n");
    node->onEnter();
    node->schedule(schedule_selector(ProbeNode::tick));
    node->runAction(CountingAction::create());

    auto* scheduler = new CCScheduler();
    auto* manager = new CCActionManager();
    node->setScheduler(scheduler);
    node->setActionManager(manager);
    EXPECT_EQ(director->getActionManager()->numberOfRunningActionsInTarget(node), 0u);
    frame(0.1f);
    EXPECT_TRUE(node->ticks.empty());

    node->setScheduler(scheduler);
    // One reference is the test's own from new, the other is the node's. Setting the same
    // scheduler again must not add a third.
    EXPECT_EQ(scheduler->retainCount(), 2u) << "the same one again changes nothing";
    // Puts the director's objects back before the test gives up its own references, so that the
    // node does not keep the temporary scheduler and manager in use until its cleanup.
    node->setScheduler(director->getScheduler());
    node->setActionManager(director->getActionManager());
    scheduler->release();
    manager->release();
    node->cleanup();
}

TEST_F(NodeTest, NodesTakeTheDirectorsSchedulerAndActionManager)
{
    CCNode* node = CCNode::create();
    EXPECT_EQ(node->getScheduler(), director->getScheduler());
    EXPECT_EQ(node->getActionManager(), director->getActionManager());
}

using NodeLifecycleDeathTest = NodeTest;

TEST_F(NodeLifecycleDeathTest, RunningANullActionStops)
{
    // In this style the death statement runs in a freshly started copy of the test program instead
    // of a plain fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CCNode* node = CCNode::create();
    EXPECT_DEATH(node->runAction(nullptr), "action is null");
}

} // namespace
} // namespace engine2d::test
