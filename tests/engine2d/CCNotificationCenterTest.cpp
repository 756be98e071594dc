/*
 * Exercises the notification center's delivery rules, then the ids and stored fields of the script
 * handler entries. Listeners append a row to one log held by the fixture, so the log shows who was
 * called, in what order and with which object. The center is reached through its singleton
 * accessor, and a purge makes the next access start with a new one. The fixture purges after each
 * test, so registrations for listeners on a finished test's stack are not carried into the next.
 */
#include "EngineTestSupport.h"

#include "CCScheduler.h"
#include "script_support/CCScriptHandlerEntry.h"
#include "support/CCNotificationCenter.h"

#include <functional>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

struct Received {
    std::string who;
    // Compared by address only; the tests never dereference it.
    const CCObject* object;
};

// Writes to a log it does not own, so the log must outlive it. The optional hook lets a test
// change the center's registrations while a post is still running.
class Listener : public CCObject {
public:
    Listener(std::vector<Received>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void onNote(CCObject* obj)
    {
        m_log->push_back({m_name, obj});
        if (hook) {
            hook(this);
        }
        // Reading m_name requires the listener to be alive after its hook. The row rewritten is
        // the last one, which is this call's own as long as the hook logs nothing.
        m_log->back().who = m_name; // touch after the hook (AddressSanitizer)
    }
    // The suffix tells the two handlers apart in the log.
    void onOther(CCObject* obj) { m_log->push_back({m_name + ".other", obj}); }
    std::function<void(Listener*)> hook;

private:
    std::vector<Received>* m_log;
    std::string m_name;
};

class CCNotificationCenterTest : public EngineTest {
protected:
    void TearDown() override
    {
        CCNotificationCenter::purgeNotificationCenter();
        EngineTest::TearDown();
    }
    // Fetched anew on each call, so no pointer to a purged center is kept.
    CCNotificationCenter* center() { return CCNotificationCenter::sharedNotificationCenter(); }
    std::vector<Received> log;
};

TEST_F(CCNotificationCenterTest, ObjectFilterDecidesWhoReceivesWhat)
{
    CCObject a, b;
    Listener withA(&log, "withA"), any(&log, "any");
    center()->addObserver(&withA, callfuncO_selector(Listener::onNote), "scroll", &a);
    center()->addObserver(&any, callfuncO_selector(Listener::onNote), "scroll", nullptr);

    struct Case {
        const char* name;
        CCObject* posted;
        std::vector<std::string> who;
        std::vector<const CCObject*> got;
    };
    // For "scroll" posted with &b, withA is skipped because its filter is &a, while any has a null
    // filter and receives &b. Rows are expected in the order the observers were added.
    const Case cases[] = {
        {"scroll", &a, {"withA", "any"}, {&a, &a}},
        {"scroll", &b, {"any"}, {&b}},
        // no object: the observer's own object is passed
        {"scroll", nullptr, {"withA", "any"}, {&a, nullptr}},
        {"Scroll", &a, {}, {}}, // names compare exactly
        {"other", nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        // Both observers stay registered through the loop, so rows from the previous case must go
        // first.
        log.clear();
        center()->postNotification(c.name, c.posted);
        std::vector<std::string> who;
        std::vector<const CCObject*> got;
        for (const Received& r : log) {
            who.push_back(r.who);
            got.push_back(r.object);
        }
        EXPECT_EQ(who, c.who) << c.name << " posted with " << c.posted;
        EXPECT_EQ(got, c.got) << c.name;
    }
}

TEST_F(CCNotificationCenterTest, ObserverRemovingItselfDuringAPostStaysForThatPostOnly)
{
    Listener first(&log, "first"), second(&log, "second");
    first.hook = [this](Listener* self) {
        EXPECT_EQ(center()->removeAllObservers(self), 1);
    };
    center()->addObserver(&first, callfuncO_selector(Listener::onNote), "tick", nullptr);
    center()->addObserver(&second, callfuncO_selector(Listener::onNote), "tick", nullptr);
    center()->postNotification("tick");
    center()->postNotification("tick");
    // Two rows come from the first post and one from the second. The removal neither skips second
    // in the running post nor leaves first registered for the next.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].who, "first");
    EXPECT_EQ(log[1].who, "second");
    EXPECT_EQ(log[2].who, "second");
    EXPECT_FALSE(center()->observerExisted(&first, "tick"));
}

TEST_F(CCNotificationCenterTest, OneObserverPerTargetAndNameAndHandlerLookup)
{
    Listener t(&log, "t");
    center()->addObserver(&t, callfuncO_selector(Listener::onNote), "n", nullptr);
    center()->addObserver(&t, callfuncO_selector(Listener::onOther), "n", &t); // ignored
    center()->postNotification("n");
    // A single row named "t" shows that the first registration was kept: a replacement would log
    // "t.other", and keeping both would log two rows.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].who, "t");

    // 0 means the observer exists but has no script handler; -1 means that no observer was found
    // for the name.
    EXPECT_EQ(center()->getObserverHandlerByName("n"), 0);
    EXPECT_EQ(center()->getObserverHandlerByName(""), -1);
    EXPECT_EQ(center()->getObserverHandlerByName(nullptr), -1);
    EXPECT_EQ(center()->getObserverHandlerByName("missing"), -1);
    center()->registerScriptObserver(&t, 12, "script");
    EXPECT_EQ(center()->getObserverHandlerByName("script"), 12);
    center()->postNotification("script"); // no script engine: nobody called
    EXPECT_EQ(log.size(), 1u);
    center()->unregisterScriptObserver(&t, "script");
    EXPECT_FALSE(center()->observerExisted(&t, "script"));

    center()->removeObserver(&t, "n");
    center()->removeObserver(&t, "n"); // no longer there: nothing
    center()->postNotification("n");
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(CCNotificationCenterTest, PurgeForgetsTheCenter)
{
    CCNotificationCenter::purgeNotificationCenter(); // none yet: nothing
    Listener t(&log, "t");
    center()->addObserver(&t, callfuncO_selector(Listener::onNote), "n", nullptr);
    CCNotificationCenter::purgeNotificationCenter();
    center()->postNotification("n");
    EXPECT_TRUE(log.empty()) << "a new center has no observers";
}

TEST_F(CCNotificationCenterTest, HandlerEntriesCountIdsFromOne)
{
    // Ids are process-wide; other tests may have taken some already.
    CCScriptHandlerEntry* first = CCScriptHandlerEntry::create(5);
    CCTouchScriptHandlerEntry* touch = CCTouchScriptHandlerEntry::create(6, true, -3, true);
    CCSchedulerScriptHandlerEntry* sched = CCSchedulerScriptHandlerEntry::create(7, 0.5f, true);
    EXPECT_GE(first->getEntryId(), 1);
    EXPECT_EQ(touch->getEntryId(), first->getEntryId() + 1);
    EXPECT_EQ(sched->getEntryId(), first->getEntryId() + 2);
    EXPECT_TRUE(touch->isMultiTouches());
    EXPECT_EQ(touch->getPriority(), -3);
    EXPECT_TRUE(touch->getSwallowsTouches());
    EXPECT_TRUE(sched->isPaused());
    EXPECT_FALSE(sched->isMarkedForDeletion());
    // Marking only sets a flag here: the entry still gives out its timer afterwards.
    sched->markedForDeletion();
    EXPECT_TRUE(sched->isMarkedForDeletion());
    ASSERT_NE(sched->getTimer(), nullptr);
    EXPECT_EQ(sched->getTimer()->getScriptHandler(), 7);
    // 0.5 has an exact float representation, so plain equality is enough.
    EXPECT_EQ(sched->getTimer()->getInterval(), 0.5f);
}

} // namespace
} // namespace engine2d::test
