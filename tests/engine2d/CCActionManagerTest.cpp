/*
 * Drives a CCActionManager directly, and once through a CCScheduler, with actions that write their
 * steps and stops to a shared log. The tests compare that log with the expected order and read
 * retain counts to see who still owns a target or an action. Much of the work happens inside step
 * hooks, which remove, add or pause actions while the manager is walking its entries. Most tests
 * leave the autorelease pool full so that raw action pointers stay readable; the ones that count
 * destructions call endOfFrame first, so that the manager holds the last reference.
 */
#include "EngineTestSupport.h"

#include "CCScheduler.h"
#include "actions/CCAction.h"
#include "actions/CCActionManager.h"

#include <functional>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// An action that logs its steps and stops, is done after a number of steps
// (never when 0), and runs an optional hook inside each step.
class ProbeAction : public CCFiniteTimeAction {
public:
    // The log is borrowed and must outlive the action, because both step and stop write to it.
    ProbeAction(std::vector<std::string>* log, std::string name, int doneAfter = 0, SharedCount destroyed = {})
        : m_log(log), m_name(std::move(name)), m_doneAfter(doneAfter), m_destroyed(destroyed)
    {
    }
    ~ProbeAction() override { ++m_destroyed; }
    // The result is autoreleased: the pool's reference lasts until endOfFrame, and after that the
    // action lives only as long as the manager or a retain keeps it.
    static ProbeAction* create(std::vector<std::string>* log, std::string name, int doneAfter = 0,
                               SharedCount destroyed = {})
    {
        ProbeAction* p = new ProbeAction(log, std::move(name), doneAfter, destroyed);
        p->autorelease();
        return p;
    }

    void step(float dt) override
    {
        // The counters and the log entry are written before the hook runs, so a hook already sees
        // the current step as taken.
        ++steps;
        lastDt = dt;
        m_log->push_back(m_name);
        if (hook) {
            hook(this);
        }
        // This rewrites the newest entry with the same name, so a hook must neither clear the log
        // nor push lines of its own.
        m_log->back() = m_name; // touch after the hook (AddressSanitizer)
    }
    // With doneAfter 2 this is false after the first step and true after the second; with 0 the
    // first test fails and the action runs on until it is removed.
    bool isDone() override
    {
        ++doneAsked;
        return m_doneAfter > 0 && steps >= m_doneAfter;
    }
    void stop() override
    {
        ++stops;
        m_log->push_back(m_name + ".stop");
        CCFiniteTimeAction::stop();
    }

    std::function<void(ProbeAction*)> hook;
    int steps = 0;
    int stops = 0;
    int doneAsked = 0;
    float lastDt = 0.0f;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
    int m_doneAfter;
    SharedCount m_destroyed;  // shared with the test, which may end first
};

using Names = std::vector<std::string>;

class CCActionManagerTest : public EngineTest {
protected:
    // Actions left running by a test are dropped here, while the log and the targets they point to
    // still exist.
    void TearDown() override
    {
        manager.removeAllActions();
        EngineTest::TearDown();
    }
    // Members are destroyed in reverse order, so the log outlasts the targets and the manager, and
    // with them the actions that hold its address.
    std::vector<std::string> log;
    // Declared before the manager, which goes first.
    CCObject target, other, elsewhere, t1, t2, t3;
    CCActionManager manager;
};

TEST_F(CCActionManagerTest, ActionsRunInOrderAndFinishedOnesAreStoppedAndDropped)
{
    SharedCount destroyed;
    ProbeAction* once = ProbeAction::create(&log, "once", 1, destroyed);
    ProbeAction* twice = ProbeAction::create(&log, "twice", 2, destroyed);
    manager.addAction(once, &target, false);
    manager.addAction(twice, &target, false);
    EXPECT_EQ(once->getTarget(), &target);
    EXPECT_EQ(once->getOriginalTarget(), &target);
    // One reference is the fixture's own and one belongs to the manager's entry. Both actions
    // share that entry, so the count is 2 and not 3.
    EXPECT_EQ(target.retainCount(), 2u);
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(&target), 2u);
    endOfFrame(); // only the manager holds the actions now

    manager.update(0.5f);
    // The first update steps both actions, finds "once" done after its single step, stops it and
    // frees it within the same call.
    EXPECT_EQ(destroyed, 1);
    manager.update(0.5f);
    EXPECT_EQ(log, (Names{"once", "once.stop", "twice", "twice", "twice.stop"}));
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(&target), 0u);
    EXPECT_EQ(target.retainCount(), 1u) << "the entry goes with the last action";
    manager.update(0.5f); // an empty manager does nothing
}

TEST_F(CCActionManagerTest, SchedulerStepsTheManagerBeforeOtherUpdates)
{
    struct Recorder : CCObject {
        std::vector<std::string>* log;
        void update(float) override { log->push_back("node.update"); }
    } node;
    node.log = &log;
    CCScheduler sched;
    // The node is scheduled first and with a negative priority, yet must run second:
    // kCCPrioritySystem has to sort before -100.
    sched.scheduleUpdateForTarget(&node, -100, false);
    sched.scheduleUpdateForTarget(&manager, kCCPrioritySystem, false);
    ProbeAction* a = ProbeAction::create(&log, "action");
    manager.addAction(a, &target, false);
    sched.update(0.25f);
    EXPECT_EQ(log, (Names{"action", "node.update"}));
    EXPECT_EQ(a->lastDt, 0.25f);
    // Takes the local node and the fixture's manager out of the scheduler while both still exist.
    sched.unscheduleAll();
}

TEST_F(CCActionManagerTest, ActionRemovingItselfLivesUntilItsStepReturns)
{
    SharedCount destroyed;
    // With doneAfter 1 the action would report done after this very step, so a manager that still
    // asked it would add "self.stop" to the log.
    ProbeAction* self = ProbeAction::create(&log, "self", 1, destroyed);
    ProbeAction* after = ProbeAction::create(&log, "after");
    self->hook = [this](ProbeAction* a) { manager.removeAction(a); };
    manager.addAction(self, &target, false);
    manager.addAction(after, &target, false);
    endOfFrame();
    // The extra reference keeps the later read of steps valid whatever the update does to the
    // manager's own.
    after->retain();
    manager.update(0.1f);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(log, (Names{"self", "after"})) << "neither isDone nor stop for a removed action";
    EXPECT_EQ(after->steps, 1);
    after->release();
}

TEST_F(CCActionManagerTest, RemovingAnEarlierActionDoesNotSkipTheNextOne)
{
    ProbeAction* first = ProbeAction::create(&log, "first");
    ProbeAction* second = ProbeAction::create(&log, "second");
    ProbeAction* third = ProbeAction::create(&log, "third");
    // Removing index 0 during the step of index 1 moves "third" from 2 to 1. A walk that simply
    // went on to index 2 would miss it.
    second->hook = [this, first](ProbeAction*) { manager.removeAction(first); };
    manager.addAction(first, &target, false);
    manager.addAction(second, &target, false);
    manager.addAction(third, &target, false);
    manager.update(0.1f);
    EXPECT_EQ(log, (Names{"first", "second", "third"}));
    log.clear();
    // Without this, the second pass would try to remove "first" again.
    second->hook = nullptr;
    manager.update(0.1f);
    EXPECT_EQ(log, (Names{"second", "third"}));
}

TEST_F(CCActionManagerTest, TargetRemovedFromInsideItsOwnStepLivesUntilTheTurnEnds)
{
    SharedCount destroyed;
    Tracked* doomed = new Tracked(destroyed);
    ProbeAction* killer = ProbeAction::create(&log, "killer");
    ProbeAction* sibling = ProbeAction::create(&log, "sibling");
    // The local name hides the fixture's object of the same name; this action runs on "other" and
    // shows that the walk goes on to the next entry.
    ProbeAction* elsewhere = ProbeAction::create(&log, "elsewhere");
    killer->hook = [this, doomed, &destroyed](ProbeAction*) {
        // This empties the entry being walked, so "sibling" loses its turn and does not appear in
        // the log. The entry's reference to the target has to last until the running step has
        // returned.
        manager.removeAllActionsFromTarget(doomed);
        EXPECT_EQ(destroyed, 0) << "the doomed outlives the call";
    };
    manager.addAction(killer, doomed, false);
    manager.addAction(sibling, doomed, false);
    manager.addAction(elsewhere, &other, false);
    doomed->release(); // only the manager holds it now
    manager.update(0.1f);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(log, (Names{"killer", "elsewhere"}));
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(&other), 1u);
}

TEST_F(CCActionManagerTest, ActionAddedAfterRemovingAllKeepsTheEntry)
{
    ProbeAction* a = ProbeAction::create(&log, "a");
    ProbeAction* b = ProbeAction::create(&log, "b");
    // The entry is emptied and refilled during its own turn. At the end of the turn it holds b, so
    // it must not be deleted on the strength of the earlier removal.
    a->hook = [this, b](ProbeAction*) {
        manager.removeAllActionsFromTarget(&target);
        manager.addAction(b, &target, false);
    };
    manager.addAction(a, &target, false);
    manager.update(0.1f);
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(&target), 1u);
    EXPECT_EQ(target.retainCount(), 2u);
    manager.update(0.1f);
    EXPECT_EQ(b->steps, 1) << "added behind the walk position after the array emptied: next pass";
}

TEST_F(CCActionManagerTest, RemoveAllActionsFromAStepDeletesOtherEntriesAtOnce)
{
    ProbeAction* a = ProbeAction::create(&log, "a");
    ProbeAction* b = ProbeAction::create(&log, "b");
    ProbeAction* c = ProbeAction::create(&log, "c");
    a->hook = [this](ProbeAction*) {
        manager.removeAllActions();
        EXPECT_EQ(t3.retainCount(), 1u);
    };
    // The entries are walked in the order added: b has had its step, a is in its step and c is
    // still to come when everything is removed. The walk must then end without reaching c.
    manager.addAction(b, &t2, false);
    manager.addAction(a, &t1, false);
    manager.addAction(c, &t3, false);
    manager.update(0.1f);
    EXPECT_EQ(log, (Names{"b", "a"}));
    EXPECT_EQ(t1.retainCount(), 1u);
    EXPECT_EQ(t2.retainCount(), 1u);
}

TEST_F(CCActionManagerTest, PausingAndResuming)
{
    ProbeAction* a = ProbeAction::create(&log, "a");
    ProbeAction* b = ProbeAction::create(&log, "b");
    manager.addAction(a, &target, true); // like a node that is not running
    EXPECT_EQ(a->getTarget(), &target) << "started at once";
    // The paused flag counts only when an action creates the entry. The entry exists already and
    // is paused, so this false does not wake it.
    manager.addAction(b, &target, false);
    manager.update(0.1f);
    EXPECT_TRUE(log.empty()) << "a paused entry stays paused when actions are added";
    manager.resumeTarget(&target);

    // Pausing the target from its own step: the rest of this pass still runs.
    a->hook = [this](ProbeAction*) { manager.pauseTarget(&target); };
    manager.update(0.1f);
    EXPECT_EQ(log, (Names{"a", "b"}));
    manager.update(0.1f);
    EXPECT_EQ(log.size(), 2u);

    // The target is still paused by the hook above, which leaves "other" as the one running entry
    // for pauseAllRunningActions to collect.
    manager.addAction(ProbeAction::create(&log, "o"), &other, false);
    CCSet* paused = manager.pauseAllRunningActions();
    EXPECT_EQ(paused->count(), 1) << "only the target that was running";
    EXPECT_TRUE(paused->containsObject(&other));
    manager.resumeTargets(paused);
    // The resume made one entry run again, so this call finds it; the next finds nothing left to
    // pause and returns an empty set, not null.
    EXPECT_EQ(manager.pauseAllRunningActions()->count(), 1);
    EXPECT_EQ(manager.pauseAllRunningActions()->count(), 0);
    manager.removeAllActions();
    endOfFrame();
}

TEST_F(CCActionManagerTest, TagsFindTheFirstActionAdded)
{
    ProbeAction* first = ProbeAction::create(&log, "first");
    ProbeAction* second = ProbeAction::create(&log, "second");
    first->setTag(7);
    second->setTag(7);
    manager.addAction(first, &target, false);
    manager.addAction(second, &target, false);
    EXPECT_EQ(manager.getActionByTag(7, &target), first);
    EXPECT_EQ(manager.getActionByTag(8, &target), nullptr);
    EXPECT_EQ(manager.getActionByTag(7, &elsewhere), nullptr);
    // Two actions share the tag, and one call removes just the first of them. The pool still holds
    // that action, so its stop count can be read afterwards.
    manager.removeActionByTag(7, &target);
    EXPECT_EQ(manager.getActionByTag(7, &target), second);
    EXPECT_EQ(first->stops, 0) << "removal is not stopping";

    // Null and unknown arguments change nothing.
    manager.removeAction(nullptr);
    manager.removeAllActionsFromTarget(nullptr);
    manager.removeAllActionsFromTarget(&elsewhere);
    manager.removeActionByTag(7, &elsewhere);
    manager.pauseTarget(&elsewhere);
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(&elsewhere), 0u);
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(&target), 1u);
}

TEST_F(CCActionManagerTest, ManagerDestructionReleasesEverything)
{
    SharedCount destroyed;
    {
        CCActionManager local;
        local.addAction(ProbeAction::create(&log, "a", 0, destroyed), &target, false);
        // Draining the pool leaves the local manager as the action's sole owner, so the counts
        // after the block show what its destructor releases.
        endOfFrame();
        EXPECT_EQ(target.retainCount(), 2u);
    }
    EXPECT_EQ(target.retainCount(), 1u);
    EXPECT_EQ(destroyed, 1);
}

TEST(CCActionTest, BaseProtocolCopyAndDescription)
{
    // This test has no fixture, so it sets up its own pool for the autoreleased action and purges
    // it at the end.
    CCPoolManager::sharedPoolManager()->push();
    CCAction* a = CCAction::create();
    EXPECT_EQ(a->getTag(), kCCActionTagInvalid);
    EXPECT_TRUE(a->isDone());
    a->setTag(42);
    EXPECT_STREQ(a->description()->getCString(), "<CCAction | Tag = 42>");
    CCObject target;
    a->startWithTarget(&target);
    a->stop();
    // A stop clears the target but keeps the original target. The copy below takes over the tag
    // and neither of the two.
    EXPECT_EQ(a->getTarget(), nullptr);
    EXPECT_EQ(a->getOriginalTarget(), &target);
    CCAction* copy = static_cast<CCAction*>(a->copy());
    EXPECT_EQ(copy->getTag(), 42);
    EXPECT_EQ(copy->getOriginalTarget(), nullptr);
    EXPECT_EQ(copy->retainCount(), 1u);
    // A copy comes back with one reference that belongs to the caller and is not in the pool, so
    // it has to be released by hand.
    copy->release();
    CCFiniteTimeAction fta;
    EXPECT_EQ(fta.getDuration(), 0.0f);
    EXPECT_EQ(fta.reverse(), nullptr);
    CCPoolManager::purgePoolManager();
}

} // namespace
} // namespace engine2d::test

#include "TwinAddresses.h"

namespace engine2d::test {
namespace {

TEST_F(CCActionManagerTest, TargetsDifferingOnlyInTheHighBitsHaveTheirOwnEntries)
{
    TwinAddresses twins;
    if (!twins.ok()) {
        GTEST_SKIP() << "no free pair of high addresses";
    }
    // Placement new puts the objects at chosen addresses whose low 32 bits agree. They must never
    // be deleted, so each needs an explicit destructor call once the manager has let go.
    CCObject* lo = new (twins.first) CCObject();
    CCObject* hi = new (twins.second) CCObject();
    ASSERT_EQ(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(lo)),
              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hi)));
    ProbeAction* a = ProbeAction::create(&log, "a");
    ProbeAction* b = ProbeAction::create(&log, "b");
    manager.addAction(a, lo, false);
    // If the manager told targets apart by 32 bits alone, b would join lo's running entry: the
    // count would be 2 and "b" would be logged.
    manager.addAction(b, hi, true);
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(lo), 1u);
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(hi), 1u);
    manager.update(0.1f);
    EXPECT_EQ(log, (Names{"a"})) << "hi's entry is paused, lo's is not";
    manager.removeAllActionsFromTarget(hi);
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(lo), 1u);
    manager.removeAllActions();
    EXPECT_EQ(lo->retainCount(), 1u);
    EXPECT_EQ(hi->retainCount(), 1u);
    lo->~CCObject();
    hi->~CCObject();
}

} // namespace
} // namespace engine2d::test

namespace engine2d::test {
namespace {

// Owns a child and, like a node, stops the child's actions when destroyed.
class Parent : public CCObject {
public:
    Parent(CCActionManager* manager, CCObject* child) : m_manager(manager), m_child(child) { child->retain(); }
    ~Parent() override
    {
        // The actions go first, while this object's reference still keeps the child alive. The
        // call re-enters the manager, possibly in the middle of its own removal.
        m_manager->removeAllActionsFromTarget(m_child);
        m_child->release();
    }

private:
    CCActionManager* m_manager;
    CCObject* m_child;
};

TEST_F(CCActionManagerTest, RemoveAllSurvivesDestructorsThatRemoveOthers)
{
    SharedCount destroyed;
    Tracked* child = new Tracked(destroyed);
    Parent* parent = new Parent(&manager, child);
    manager.addAction(ProbeAction::create(&log, "p"), parent, false);
    manager.addAction(ProbeAction::create(&log, "c"), child, false);
    // From here the parent lives through its entry alone, and the child through the parent and its
    // own entry. Deleting the parent's entry therefore runs ~Parent, which deletes the child's
    // entry while removeAllActions is still at work.
    parent->release();
    child->release();
    manager.removeAllActions();
    EXPECT_EQ(destroyed, 1);
    manager.update(0.1f);
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace engine2d::test
