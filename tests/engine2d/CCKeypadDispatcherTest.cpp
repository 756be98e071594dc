/*
 * Feeds key messages to a dispatcher and compares the calls that come out with plain lists of
 * strings. The probes of a test append "name.key" entries to one shared log, so the order of the
 * entries is the order of delivery. Retain counts show who holds a delegate, and a hook lets a
 * probe change the registrations while a message is being delivered.
 */
#include "EngineTestSupport.h"

#include "keypad_dispatcher/CCKeypadDispatcher.h"

#include <functional>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

class KeyProbe : public CCObject, public CCKeypadDelegate {
public:
    KeyProbe(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void keyBackClicked() override { record("back"); }
    void keyMenuClicked() override { record("menu"); }
    std::function<void(KeyProbe*)> hook;

private:
    // The entry goes in before the hook runs, so a hook must leave it last in the log. The write
    // afterwards uses the probe's own members, which needs the probe to outlive its hook.
    void record(const char* key)
    {
        m_log->push_back(m_name + "." + key);
        if (hook) {
            hook(this);
        }
        m_log->back() = m_name + "." + key; // touch after the hook
    }
    std::vector<std::string>* m_log;
    std::string m_name;
};

using Names = std::vector<std::string>;
using CCKeypadDispatcherTest = EngineTest;

TEST_F(CCKeypadDispatcherTest, EveryDelegateGetsEachMessageInRegistrationOrder)
{
    std::vector<std::string> log;
    KeyProbe a(&log, "a"), b(&log, "b"), c(&log, "c");
    CCKeypadDispatcher dispatcher;
    dispatcher.addDelegate(&a);
    dispatcher.addDelegate(&b);
    dispatcher.addDelegate(&c);
    dispatcher.addDelegate(nullptr);
    EXPECT_EQ(a.retainCount(), 2u) << "the handler keeps the delegate";

    struct Case {
        int message;
        Names want;
    };
    // The values 0 and 3 match neither message type: no delegate is called, yet the dispatch still
    // returns true.
    const Case cases[] = {
        {kTypeMenuClicked, {"a.menu", "b.menu", "c.menu"}},
        {kTypeBackClicked, {"a.back", "b.back", "c.back"}},
        {0, {}},
        {3, {}},
    };
    for (const Case& k : cases) {
        log.clear();
        EXPECT_TRUE(dispatcher.dispatchKeypadMSG(static_cast<ccKeypadMSGType>(k.message)));
        EXPECT_EQ(log, k.want) << "message " << k.message;
    }
}

TEST_F(CCKeypadDispatcherTest, DelegateAddedTwiceHearsTwiceAndOneRemovalTakesOne)
{
    std::vector<std::string> log;
    KeyProbe a(&log, "a");
    CCKeypadDispatcher dispatcher;
    dispatcher.addDelegate(&a);
    dispatcher.addDelegate(&a);
    dispatcher.dispatchKeypadMSG(kTypeBackClicked);
    EXPECT_EQ(log.size(), 2u);
    dispatcher.removeDelegate(&a);
    log.clear();
    dispatcher.dispatchKeypadMSG(kTypeBackClicked);
    EXPECT_EQ(log.size(), 1u);
    // Takes the second registration, which brings the retain count back to the test's own 1.
    dispatcher.removeDelegate(&a);
    dispatcher.removeDelegate(&a); // not registered any more: nothing
    EXPECT_EQ(a.retainCount(), 1u);
}

TEST_F(CCKeypadDispatcherTest, ChangesDuringADeliveryWaitUntilItEnds)
{
    std::vector<std::string> log;
    KeyProbe a(&log, "a"), b(&log, "b");
    KeyProbe* late = new KeyProbe(&log, "late");
    CCKeypadDispatcher dispatcher;
    // a removes and re-adds itself and adds a newcomer that it then drops
    // its own reference to: the queue keeps it alive.
    a.hook = [&dispatcher, &late](KeyProbe* self) {
        dispatcher.removeDelegate(self);
        dispatcher.addDelegate(self);
        dispatcher.addDelegate(late);
        late->release();
        late = nullptr;
    };
    dispatcher.addDelegate(&a);
    dispatcher.addDelegate(&b);
    // Since no delegate is called, the hook does not run here and the newcomer is still unused for
    // the real message.
    dispatcher.dispatchKeypadMSG(static_cast<ccKeypadMSGType>(0)); // nobody called
    EXPECT_TRUE(log.empty());
    dispatcher.dispatchKeypadMSG(kTypeMenuClicked);
    EXPECT_EQ(log, (Names{"a.menu", "b.menu"})) << "the newcomer misses the message under way";
    // The hook can run only once: it has set the newcomer's pointer to null, and a second run
    // would call release through it.
    a.hook = nullptr;
    log.clear();
    dispatcher.dispatchKeypadMSG(kTypeMenuClicked);
    // Traced: a, b becomes b, then b, a, then b, a, late.
    EXPECT_EQ(log, (Names{"b.menu", "a.menu", "late.menu"})) << "removal first, then re-added at the end";
}

TEST_F(CCKeypadDispatcherTest, HandlerHoldsItsDelegate)
{
    std::vector<std::string> log;
    KeyProbe a(&log, "a"), b(&log, "b");
    CCKeypadHandler* handler = CCKeypadHandler::handlerWithDelegate(&a);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getDelegate(), &a);
    EXPECT_EQ(a.retainCount(), 2u);
    // The handler swaps its reference: a drops from 2 to 1 and b rises from 1 to 2.
    handler->setDelegate(&b);
    EXPECT_EQ(a.retainCount(), 1u);
    EXPECT_EQ(b.retainCount(), 2u);
    // The test never released the handler; it goes at the end of the frame and gives up its hold
    // on b.
    endOfFrame();
    EXPECT_EQ(b.retainCount(), 1u);
}

} // namespace
} // namespace engine2d::test
