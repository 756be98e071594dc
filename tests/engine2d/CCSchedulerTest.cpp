/*
 * Drives a scheduler by hand with fixed time steps and compares the calls it makes with an
 * expected list. Recording targets append to a log owned by the test, and their hooks change the
 * schedule from inside a callback, which is where entries and targets are easiest to lose or free
 * too early. Per-frame updates run before timers, and the first update a timer sees merely starts
 * it, so many tests need one extra step before a timer fires. Retain counts show whether the
 * scheduler still holds a target. Probes on the stack must be unscheduled before they go out of
 * scope.
 */
#include "EngineTestSupport.h"

#include "CCScheduler.h"

#include <functional>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// One callback as the test saw it: "name.method" and the time value it was given.
struct Call {
    std::string who;
    float dt;
};

// A target that records its calls (update and three selectors) in a log
// shared by the test, and runs an optional hook inside each call.
class Probe : public CCObject {
public:
    // The log is borrowed and has to outlive the calls. The count of destroyed objects is a shared
    // handle passed by value, so the increment in the destructor is visible through the test's
    // copy.
    Probe(std::vector<Call>* log, std::string name, SharedCount destroyed = {})
        : m_log(log), m_name(std::move(name)), m_destroyed(destroyed)
    {
    }
    ~Probe() override { ++m_destroyed; }

    void update(float dt) override { record("update", dt); }
    void tickA(float dt) { record("a", dt); }
    void tickB(float dt) { record("b", dt); }
    void tickC(float dt) { record("c", dt); }

    // Runs after the call is logged and gets the method's short name, such as "a" or "update", so
    // one hook can tell the callbacks apart.
    std::function<void(Probe*, const std::string&)> hook;
    int calls = 0;

private:
    // Logs first, so a hook that removes this target still leaves the call on record. The write
    // after the hook puts the same text back, and its purpose is to read m_name once more. It
    // takes the last log entry to be its own, so a hook must not clear the log or add to it.
    void record(const char* what, float dt)
    {
        ++calls;
        m_log->push_back({m_name + "." + what, dt});
        if (hook) {
            hook(this, what);
        }
        // Touch the object after the hook: a target or timer removed by the
        // hook must still be alive here (AddressSanitizer checks).
        m_log->back().who = m_name + "." + what;
    }

    std::vector<Call>* m_log;
    std::string m_name;
    SharedCount m_destroyed;  // shared with the test, which may end first
};

// Drops the times, so order can be compared without rounding getting in the way.
std::vector<std::string> names(const std::vector<Call>& log)
{
    std::vector<std::string> out;
    for (const Call& c : log) {
        out.push_back(c.who);
    }
    return out;
}

using CCSchedulerTest = EngineTest;
using Names = std::vector<std::string>;

TEST_F(CCSchedulerTest, UpdatesRunByPriorityThenRegistrationOrder)
{
    std::vector<Call> log;
    CCScheduler sched;
    // The names carry the priority: m for minus, p for plus, z for zero. Registration is out of
    // order, so the expected list can come only from sorting, with p5a before p5b because it was
    // added first.
    Probe m1(&log, "m1"), p5a(&log, "p5a"), z(&log, "z"), m10(&log, "m10"), p5b(&log, "p5b"),
        sys(&log, "sys");
    sched.scheduleUpdateForTarget(&m1, -1, false);
    sched.scheduleUpdateForTarget(&p5a, 5, false);
    sched.scheduleUpdateForTarget(&z, 0, false);
    sched.scheduleUpdateForTarget(&m10, -10, false);
    sched.scheduleUpdateForTarget(&p5b, 5, false);
    sched.scheduleUpdateForTarget(&sys, kCCPrioritySystem, false);
    // Re-registering keeps the old priority and place.
    sched.scheduleUpdateForTarget(&m10, 100, false);
    EXPECT_EQ(m1.retainCount(), 2u) << "the scheduler holds one reference per entry";

    sched.update(0.25f);
    EXPECT_EQ(names(log), (Names{"sys.update", "m10.update", "m1.update", "z.update", "p5a.update",
                                 "p5b.update"}));
    for (const Call& c : log) {
        EXPECT_EQ(c.dt, 0.25f);
    }
    sched.unscheduleAll();
    EXPECT_EQ(m1.retainCount(), 1u);
}

// One timer setup and what it should do. fireFrames and fireElapsed run in parallel, one element
// per expected call. repeat counts the calls after the first, so 2 means three calls in all.
struct TimerCase {
    const char* name;
    float interval;
    unsigned int repeat;
    float delay;
    float dt;
    int frames;
    std::vector<int> fireFrames;     // 1-based update numbers
    std::vector<float> fireElapsed;  // value passed to each call
    bool removedAtEnd;
};

const TimerCase kTimerCases[] = {
    {"interval 0 fires every update after the first", 0.0f, kCCRepeatForever, 0.0f, 0.25f, 4,
     {2, 3, 4}, {0.25f, 0.25f, 0.25f}, false},
    {"interval 0.5 with quarter frames", 0.5f, kCCRepeatForever, 0.0f, 0.25f, 5, {3, 5}, {0.5f, 0.5f},
     false},
    {"no catch-up for long frames", 0.1f, kCCRepeatForever, 0.0f, 1.0f, 4, {2, 3, 4}, {1.0f, 1.0f, 1.0f},
     false},
    // 10 ms tick in a 60 fps loop: once per frame with the frame's delta
    {"10 ms tick at 60 fps", 0.01f, kCCRepeatForever, 0.0f, 1.0f / 60, 3, {2, 3},
     {1.0f / 60, 1.0f / 60}, false},
    // delay 1, interval 0.5, repeat 2: 1.125 (0.125 carried), 0.5, 0.75
    // (the amount over the interval dropped), then removed
    {"delay keeps its remainder, intervals drop theirs", 0.5f, 2, 1.0f, 0.375f, 9, {4, 5, 7},
     {1.125f, 0.5f, 0.75f}, true},
    {"repeat 0 without delay calls once", 0.5f, 0, 0.0f, 0.25f, 6, {3}, {0.5f}, true},
    {"schedule once: interval 0, repeat 0, a delay", 0.0f, 0, 0.5f, 0.25f, 6, {3}, {0.5f}, true},
};

class CCSchedulerTimerTable : public EngineTest, public ::testing::WithParamInterface<TimerCase> {};

// GoogleTest finds this overload through the parameter's namespace and uses it to show a failing
// case by name instead of as raw bytes.
void PrintTo(const TimerCase& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(CCSchedulerTimerTable, FiresOnTheExpectedFrames)
{
    const TimerCase& c = GetParam();
    std::vector<Call> log;
    std::vector<int> frames;
    CCScheduler sched;
    Probe* target = new Probe(&log, "t");
    int frame = 0;
    // frame is captured by reference and is also the loop variable below, so the hook records the
    // number of the update being run. A variable declared inside the for statement would not be
    // visible here.
    target->hook = [&frames, &frame](Probe*, const std::string&) { frames.push_back(frame); };
    sched.scheduleSelector(schedule_selector(Probe::tickA), target, c.interval, c.repeat, c.delay, false);
    for (frame = 1; frame <= c.frames; ++frame) {
        sched.update(c.dt);
    }
    EXPECT_EQ(frames, c.fireFrames);
    ASSERT_EQ(log.size(), c.fireElapsed.size());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_NEAR(log[i].dt, c.fireElapsed[i], 1e-6f) << "call " << i;
    }
    // One reference is the test's own from new. The second is the scheduler's, present while the
    // timer is.
    EXPECT_EQ(target->retainCount(), c.removedAtEnd ? 1u : 2u) << "a finished timer removes itself";
    sched.unscheduleAll();
    target->release();
}

INSTANTIATE_TEST_SUITE_P(Cases, CCSchedulerTimerTable, ::testing::ValuesIn(kTimerCases),
                         [](const ::testing::TestParamInfo<TimerCase>& info) {
                             std::string n;
                             // Test names may hold only letters, digits and underscores, so
                             // "interval 0.5" becomes "interval_0_5". Two cases must not turn into
                             // the same name, as GoogleTest needs them unique.
                             for (const char* p = info.param.name; *p; ++p) {
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return n;
                         });

TEST_F(CCSchedulerTest, SchedulingTheSameSelectorAgainOnlyChangesTheInterval)
{
    std::vector<Call> log;
    CCScheduler sched;
    Probe target(&log, "t");
    sched.scheduleSelector(schedule_selector(Probe::tickA), &target, 1.0f, 0, 0.0f, false);
    sched.update(0.25f); // start
    sched.update(0.25f); // elapsed 0.25
    // Of these arguments only the interval takes effect. The time already counted stays too: 0.25
    // plus the next 0.25 reaches the new 0.5, where a restart, the 2 second delay or the pause
    // would keep the timer silent.
    sched.scheduleSelector(schedule_selector(Probe::tickA), &target, 0.5f, kCCRepeatForever, 2.0f, true);
    EXPECT_FALSE(sched.isTargetPaused(&target)) << "paused applies to a new entry only";
    sched.update(0.25f); // elapsed 0.5: fires with the new interval, repeat 0 kept
    EXPECT_EQ(names(log), (Names{"t.a"}));
    sched.update(0.25f);
    sched.update(0.25f);
    sched.update(0.25f);
    EXPECT_EQ(log.size(), 1u) << "repeat 0 kept: the single timer is gone";
    EXPECT_EQ(target.retainCount(), 1u);
}

TEST_F(CCSchedulerTest, PausedTargetsNeitherRunNorAdvance)
{
    std::vector<Call> log;
    CCScheduler sched;
    Probe a(&log, "a"), b(&log, "b");
    sched.scheduleSelector(schedule_selector(Probe::tickA), &a, 0.5f, false);
    sched.scheduleUpdateForTarget(&b, 0, false);
    sched.update(0.25f);
    sched.update(0.25f); // a: 0.25
    // Pausing a timer target and an update target covers both kinds of entry. The long step that
    // follows would fire both if either were still running.
    sched.pauseTarget(&a);
    sched.pauseTarget(&b);
    EXPECT_TRUE(sched.isTargetPaused(&a));
    EXPECT_TRUE(sched.isTargetPaused(&b));
    log.clear();
    sched.update(10.0f);
    EXPECT_TRUE(log.empty());
    sched.resumeTarget(&a);
    sched.resumeTarget(&b);
    sched.update(0.25f); // a: 0.5 -> fires; the paused frame did not count
    // b comes first although a was scheduled earlier, because updates run before timers.
    EXPECT_EQ(names(log), (Names{"b.update", "a.a"}));
    EXPECT_FLOAT_EQ(log[1].dt, 0.5f);

    // Pausing everything from priority 1 still pauses every timer target.
    Probe c(&log, "c");
    sched.scheduleUpdateForTarget(&c, 3, false);
    // The returned set names exactly what to resume later. c is in it for its priority 3 and a for
    // its timer, while b at priority 0 is below the limit and keeps running.
    CCSet* paused = sched.pauseAllTargetsWithMinPriority(1);
    EXPECT_TRUE(paused->containsObject(&a));
    EXPECT_TRUE(paused->containsObject(&c));
    EXPECT_FALSE(paused->containsObject(&b));
    EXPECT_FALSE(sched.isTargetPaused(&b));
    sched.resumeTargets(paused);
    EXPECT_FALSE(sched.isTargetPaused(&a));
    EXPECT_FALSE(sched.isTargetPaused(&c));
    sched.unscheduleAll();
    endOfFrame(); // the set goes before the targets on the stack
}

TEST_F(CCSchedulerTest, TimerUnschedulingItselfLetsTheOthersRunOnce)
{
    std::vector<Call> log;
    CCScheduler sched;
    Probe target(&log, "t");
    // Removes the first timer in the middle of the walk over this target's timers. If the walk
    // position were not adjusted, b would be skipped in that frame.
    target.hook = [&sched](Probe* p, const std::string& what) {
        if (what == "a") {
            sched.unscheduleSelector(schedule_selector(Probe::tickA), p);
        }
    };
    sched.scheduleSelector(schedule_selector(Probe::tickA), &target, 0.0f, false);
    sched.scheduleSelector(schedule_selector(Probe::tickB), &target, 0.0f, false);
    sched.scheduleSelector(schedule_selector(Probe::tickC), &target, 0.0f, false);
    sched.update(0.25f);
    sched.update(0.25f);
    sched.update(0.25f);
    // The first update starts the three timers, the second gives a, b, c and the third b, c.
    EXPECT_EQ(names(log), (Names{"t.a", "t.b", "t.c", "t.b", "t.c"}));
    sched.unscheduleAll();
}

TEST_F(CCSchedulerTest, TargetRemovedInsideItsOwnCallbackLivesUntilTheCallReturns)
{
    std::vector<Call> log;
    SharedCount destroyed;
    CCScheduler sched;
    Probe* doomed = new Probe(&log, "doomed", destroyed);
    Probe other(&log, "other");
    // The hook drops the scheduler's last references to the object whose method is still running,
    // so the scheduler has to keep it alive until the call returns.
    doomed->hook = [&sched, &destroyed](Probe* p, const std::string& what) {
        sched.unscheduleAllForTarget(p);
        EXPECT_EQ(destroyed, 0) << "still held while its " << what << " runs";
    };
    sched.scheduleSelector(schedule_selector(Probe::tickA), doomed, 0.0f, false);
    sched.scheduleSelector(schedule_selector(Probe::tickB), doomed, 0.0f, false);
    sched.scheduleUpdateForTarget(doomed, 0, false);
    sched.scheduleSelector(schedule_selector(Probe::tickA), &other, 0.0f, false);
    doomed->release(); // only the scheduler holds it now

    sched.update(0.25f); // update removes everything of "doomed"; timers start
    EXPECT_EQ(destroyed, 1) << "released at the end of the frame";
    sched.update(0.25f);
    // The update runs before the timers, so doomed's two timers are gone before they could start.
    // other starts in frame one and fires in frame two.
    EXPECT_EQ(names(log), (Names{"doomed.update", "other.a"}));
    sched.unscheduleAll();
}

TEST_F(CCSchedulerTest, TimerRemovingAllOfItsTargetEndsThatTargetsPass)
{
    std::vector<Call> log;
    SharedCount destroyed;
    CCScheduler sched;
    Probe* doomed = new Probe(&log, "doomed", destroyed);
    Probe other(&log, "other");
    // Here the removal comes from a timer, not from an update. In the second frame doomed.a fires
    // and takes tickB away before its turn, and the walk must still go on to other.
    doomed->hook = [&sched, &destroyed](Probe* p, const std::string&) {
        sched.unscheduleAllForTarget(p);
        EXPECT_EQ(destroyed, 0);
    };
    sched.scheduleSelector(schedule_selector(Probe::tickA), doomed, 0.0f, false);
    sched.scheduleSelector(schedule_selector(Probe::tickB), doomed, 0.0f, false);
    sched.scheduleSelector(schedule_selector(Probe::tickA), &other, 0.0f, false);
    doomed->release();
    sched.update(0.25f);
    sched.update(0.25f);
    EXPECT_EQ(destroyed, 1);
    sched.update(0.25f);
    EXPECT_EQ(names(log), (Names{"doomed.a", "other.a", "other.a"}));
    sched.unscheduleAll();
}

TEST_F(CCSchedulerTest, UpdateUnschedulingItselfIsNotCalledAgainAndReschedulingKeepsItsPlace)
{
    std::vector<Call> log;
    CCScheduler sched;
    Probe quitter(&log, "quitter"), stayer(&log, "stayer"), last(&log, "last");
    quitter.hook = [&sched](Probe* p, const std::string&) { sched.unscheduleUpdateForTarget(p); };
    // Takes itself off and registers again within one call. The entry keeps its old place: with
    // the new priority 50 it would run after last, which has 7, yet the second frame still has it
    // first.
    stayer.hook = [&sched](Probe* p, const std::string&) {
        sched.unscheduleUpdateForTarget(p);
        sched.scheduleUpdateForTarget(p, 50, false);
    };
    sched.scheduleUpdateForTarget(&quitter, -5, false);
    sched.scheduleUpdateForTarget(&stayer, -3, false);
    sched.scheduleUpdateForTarget(&last, 7, false);
    sched.update(0.25f);
    EXPECT_EQ(quitter.retainCount(), 1u) << "entry gone at the end of the frame";
    sched.update(0.25f);
    EXPECT_EQ(names(log),
              (Names{"quitter.update", "stayer.update", "last.update", "stayer.update", "last.update"}));
    sched.unscheduleAll();
}

TEST_F(CCSchedulerTest, UpdatesRegisteredDuringTheWalkStartNextFrame)
{
    std::vector<Call> log;
    CCScheduler sched;
    Probe first(&log, "first"), late(&log, "late"), early(&log, "early");
    // Registers one target on each side of the entry being run. Neither may be called in this
    // frame, not even late, which the walk would still reach. In the next frame priorities -9, 0
    // and 1 decide the order.
    first.hook = [&sched, &late, &early](Probe*, const std::string&) {
        sched.scheduleUpdateForTarget(&late, 1, false);    // after the walk position
        sched.scheduleUpdateForTarget(&early, -9, false);  // before it
    };
    sched.scheduleUpdateForTarget(&first, 0, false);
    sched.update(0.25f);
    EXPECT_EQ(names(log), (Names{"first.update"}));
    first.hook = nullptr;
    log.clear();
    sched.update(0.25f);
    EXPECT_EQ(names(log), (Names{"early.update", "first.update", "late.update"}));
    sched.unscheduleAll();
}

TEST_F(CCSchedulerTest, FinishedTimerLeavesASuccessorOfTheSameSelectorAlone)
{
    std::vector<Call> log;
    CCScheduler sched;
    Probe target(&log, "t");
    bool again = true;
    // The flag limits the replacement to the first call, since the successor calls the same hook
    // and would otherwise replace itself every time.
    target.hook = [&sched, &again](Probe* p, const std::string&) {
        if (again) {
            again = false;
            sched.unscheduleSelector(schedule_selector(Probe::tickA), p);
            sched.scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
        }
    };
    // Repeat 0 means this timer is finished after the call in which the hook replaces it. Its own
    // removal must go by the timer and not by the selector, or it would take the new one with it.
    sched.scheduleSelector(schedule_selector(Probe::tickA), &target, 0.0f, 0, 0.0f, false);
    sched.update(0.25f);
    sched.update(0.25f); // fires, replaces itself, then its repeat is spent
    sched.update(0.25f); // the successor starts (same pass as its creation)
    sched.update(0.25f);
    EXPECT_GE(log.size(), 2u) << "the successor survived its predecessor's removal";
    // One reference from the test and one from the scheduler, so the successor is still
    // registered.
    EXPECT_EQ(target.retainCount(), 2u);
    sched.unscheduleAll();
}

TEST_F(CCSchedulerTest, UnscheduleAllWithMinPriorityZeroKeepsTheSystemUpdate)
{
    std::vector<Call> log;
    CCScheduler sched;
    Probe sys(&log, "sys"), neg(&log, "neg"), zero(&log, "zero"), pos(&log, "pos"), timed(&log, "timed");
    sched.scheduleUpdateForTarget(&sys, kCCPrioritySystem, false);
    sched.scheduleUpdateForTarget(&neg, -1, false);
    sched.scheduleUpdateForTarget(&zero, 0, false);
    sched.scheduleUpdateForTarget(&pos, 1, false);
    sched.scheduleUpdateForTarget(&timed, -4, false);
    sched.scheduleSelector(schedule_selector(Probe::tickA), &timed, 0.0f, false);
    // timed has priority -4, below the limit, but it also has a timer and so loses both entries.
    // neg has no timer and stays.
    sched.unscheduleAllWithMinPriority(0);
    sched.update(0.25f);
    sched.update(0.25f);
    EXPECT_EQ(names(log), (Names{"sys.update", "neg.update", "sys.update", "neg.update"}))
        << "a target with timers loses them and its update whatever the minimum; other updates below 0 "
           "stay";
    sched.unscheduleAll();
    for (Probe* p : {&sys, &neg, &zero, &pos, &timed}) {
        EXPECT_EQ(p->retainCount(), 1u);
    }
}

TEST_F(CCSchedulerTest, NullArgumentsAndUnknownTargetsChangeNothing)
{
    std::vector<Call> log;
    CCScheduler sched;
    Probe t(&log, "t");
    // These calls mix a null target, a null selector and a target that was never registered. An
    // unknown target counts as not paused, and the retain count shows that no entry was made for
    // it.
    sched.unscheduleSelector(schedule_selector(Probe::tickA), nullptr);
    sched.unscheduleSelector(nullptr, &t);
    sched.unscheduleUpdateForTarget(&t);
    sched.unscheduleAllForTarget(nullptr);
    sched.scheduleSelector(schedule_selector(Probe::tickA), nullptr, 0.0f, false);
    sched.scheduleUpdateForTarget(nullptr, 0, false);
    EXPECT_FALSE(sched.isTargetPaused(&t));
    sched.update(0.25f);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(t.retainCount(), 1u);
}

TEST_F(CCSchedulerTest, ScriptEntriesGetIdsAndAreRemovedWhenMarked)
{
    CCScheduler sched;
    const unsigned int id1 = sched.scheduleScriptFunc(7, 0.5f, false);
    const unsigned int id2 = sched.scheduleScriptFunc(8, 0.5f, true);
    // Compares the ids with each other, so the test does not depend on the value of the first one.
    EXPECT_EQ(id2, id1 + 1);
    sched.unscheduleScriptEntry(id1);
    sched.unscheduleScriptEntry(9999); // unknown: nothing
    sched.update(0.25f);               // no script engine: the timers run silently
}

} // namespace
} // namespace engine2d::test

#include "TwinAddresses.h"

namespace engine2d::test {
namespace {

// Two objects whose addresses agree in the low 32 bits must still be told apart. A lookup that cut
// the pointer to 32 bits would merge their entries, and pausing or removing one would affect the
// other.
TEST_F(CCSchedulerTest, TargetsDifferingOnlyInTheHighBitsHaveTheirOwnEntries)
{
    TwinAddresses twins;
    if (!twins.ok()) {
        GTEST_SKIP() << "no free pair of high addresses";
    }
    std::vector<Call> log;
    // Placement new puts the probes at the chosen addresses. Such objects must not be deleted or
    // released down to zero, so the test ends their lives with explicit destructor calls.
    Probe* lo = new (twins.first) Probe(&log, "lo");
    Probe* hi = new (twins.second) Probe(&log, "hi");
    ASSERT_EQ(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(lo)),
              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hi)));
    {
        CCScheduler sched;
        sched.scheduleSelector(schedule_selector(Probe::tickA), lo, 0.0f, false);
        sched.scheduleSelector(schedule_selector(Probe::tickA), hi, 0.0f, true);
        sched.scheduleUpdateForTarget(lo, 0, false);
        sched.scheduleUpdateForTarget(hi, 0, true);
        EXPECT_FALSE(sched.isTargetPaused(lo));
        EXPECT_TRUE(sched.isTargetPaused(hi));
        sched.update(0.25f);
        sched.update(0.25f);
        EXPECT_EQ(names(log), (Names{"lo.update", "lo.update", "lo.a"}));
        sched.unscheduleAllForTarget(hi);
        EXPECT_EQ(hi->retainCount(), 1u);
        // The test's own reference, one for the timer entry and one for the update entry. Removing
        // hi left both of lo's in place.
        EXPECT_EQ(lo->retainCount(), 3u);
        sched.unscheduleAll();
    }
    lo->~Probe();
    hi->~Probe();
}

} // namespace
} // namespace engine2d::test

namespace engine2d::test {
namespace {

// Owns a child and, like a node, unschedules it when destroyed.
class Parent : public CCObject {
public:
    Parent(CCScheduler* sched, CCObject* child) : m_sched(sched), m_child(child) { child->retain(); }
    ~Parent() override
    {
        // Unscheduling comes before the release, which may destroy the child. The scheduler
        // pointer is not retained, so the scheduler has to outlive this object.
        m_sched->unscheduleAllForTarget(m_child);
        m_child->release();
    }
    void tick(float) {}

private:
    CCScheduler* m_sched;
    CCObject* m_child;
};

// Dropping the parent's entries destroys it, and its destructor calls back into the scheduler to
// remove the child while unscheduleAll is still at work. The removal must cope with entries
// vanishing under it.
TEST_F(CCSchedulerTest, UnscheduleAllSurvivesDestructorsThatUnscheduleOthers)
{
    SharedCount destroyed;
    std::vector<Call> log;
    CCScheduler sched;
    Probe* child = new Probe(&log, "child", destroyed);
    Parent* parent = new Parent(&sched, child);
    sched.scheduleSelector(schedule_selector(Parent::tick), parent, 0.0f, false);
    sched.scheduleUpdateForTarget(parent, 0, false);
    sched.scheduleSelector(schedule_selector(Probe::tickA), child, 0.0f, false);
    sched.scheduleUpdateForTarget(child, 1, false);
    // After these two releases the parent lives only through its entries, and the child through
    // its entries and the parent.
    parent->release();
    child->release();
    sched.unscheduleAll();
    EXPECT_EQ(destroyed, 1);
    sched.update(0.25f);
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace engine2d::test
