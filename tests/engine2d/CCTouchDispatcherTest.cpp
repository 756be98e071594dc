// Touch records and the touch dispatcher: targeted handlers by priority with
// claims and swallowing, standard handlers with the touches left over, and
// registrations changed from inside a dispatch.
#include "EngineTestSupport.h"

#include "cocoa/CCSet.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDispatcher.h"
#include "touch_dispatcher/CCTouchHandler.h"

#include <functional>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

using Log = std::vector<std::string>;

::testing::AssertionResult samePoint(const CCPoint& actual, float x, float y)
{
    // Exact comparison works because the expected coordinates are small whole numbers, which a
    // float holds without rounding.
    if (actual.x == x && actual.y == y) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not (" << x << ", " << y
                                         << ")";
}

// Logs "<name>:<call>" (set calls add the set's size) and runs an optional
// hook inside every call.
class Recorder : public CCObject, public CCTouchDelegate {
public:
    // m_log is a bare pointer, so the log must outlive the recorder. claims is only what
    // ccTouchBegan returns; the set calls take no notice of it.
    Recorder(Log* log, std::string name, bool claims = true) : m_log(log), m_name(std::move(name)), m_claims(claims)
    {
        // The reference from new goes to the autorelease pool, which is why the tests never
        // release a recorder.
        autorelease();
    }

    bool ccTouchBegan(CCTouch*, CCEvent*) override
    {
        note("began");
        return m_claims;
    }
    void ccTouchMoved(CCTouch*, CCEvent*) override { note("moved"); }
    void ccTouchEnded(CCTouch*, CCEvent*) override { note("ended"); }
    void ccTouchCancelled(CCTouch*, CCEvent*) override { note("cancelled"); }
    void ccTouchesBegan(CCSet* s, CCEvent*) override { note("Began" + std::to_string(s->count())); }
    void ccTouchesMoved(CCSet* s, CCEvent*) override { note("Moved" + std::to_string(s->count())); }
    void ccTouchesEnded(CCSet* s, CCEvent*) override { note("Ended" + std::to_string(s->count())); }
    void ccTouchesCancelled(CCSet* s, CCEvent*) override { note("Cancelled" + std::to_string(s->count())); }

    std::function<void()> hook;

private:
    void note(const std::string& call)
    {
        m_log->push_back(m_name + ":" + call);
        if (hook) {
            // The hook is copied and cleared before it runs, so it runs once, and a nested call
            // into this recorder cannot start it again.
            auto h = hook;
            hook = nullptr;
            h();
        }
    }

    Log* m_log;
    std::string m_name;
    bool m_claims;
};

class TouchDispatcherTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        dispatcher = new CCTouchDispatcher();
        dispatcher->init();
        touch = new CCTouch();
        touch->setTouchInfo(0, 10.f, 20.f);
        set = new CCSet();
        set->addObject(touch);
    }
    void TearDown() override
    {
        set->release();
        touch->release();
        dispatcher->release();
        EngineTest::TearDown();
    }

    // began, moved, ended of the one touch.
    void press()
    {
        dispatcher->touchesBegan(set, nullptr);
        dispatcher->touchesMoved(set, nullptr);
        dispatcher->touchesEnded(set, nullptr);
    }

    CCTouchDispatcher* dispatcher = nullptr;
    CCTouch* touch = nullptr;
    CCSet* set = nullptr;
    Log log;
};

TEST(TouchTest, StartStaysAtTheFirstLocationAndThePreviousFollows)
{
    CCTouch touch;
    touch.setTouchInfo(2, 100.f, 50.f);
    touch.setTouchInfo(2, 110.f, 60.f);
    // A third call is needed to tell the two apart: after the second, the start and the previous
    // location would both be (100, 50).
    touch.setTouchInfo(2, 120.f, 70.f);
    EXPECT_EQ(touch.getID(), 2);
    EXPECT_TRUE(samePoint(touch.getStartLocationInView(), 100.f, 50.f));
    EXPECT_TRUE(samePoint(touch.getPreviousLocationInView(), 110.f, 60.f));
    EXPECT_TRUE(samePoint(touch.getLocationInView(), 120.f, 70.f));
}

TEST_F(TouchDispatcherTest, ASwallowingClaimHidesTheTouchFromLaterHandlers)
{
    struct Case {
        bool swallows;
        Log expected;
    };
    // In both cases A comes first. When it swallows, B and S see no phase at all; otherwise each
    // phase passes through the targeted A and B before it reaches the standard S.
    const Case cases[] = {
        {true, {"A:began", "A:moved", "A:ended"}},
        {false,
         {"A:began", "B:began", "S:Began1", "A:moved", "B:moved", "S:Moved1", "A:ended", "B:ended", "S:Ended1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swallows);
        log.clear();
        Recorder* a = new Recorder(&log, "A");
        Recorder* b = new Recorder(&log, "B");
        Recorder* s = new Recorder(&log, "S");
        // B is registered before A, so A can only come first through its lower priority number,
        // -10 against 0.
        dispatcher->addTargetedDelegate(b, 0, false);
        dispatcher->addTargetedDelegate(a, -10, c.swallows);
        dispatcher->addStandardDelegate(s, 0);
        press();
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(set->count(), 1) << "the caller's set is never changed";
        // The next case registers three new recorders, so the old ones must be gone or they would
        // log into its result.
        dispatcher->removeAllDelegates();
        endOfFrame();
    }
}

TEST_F(TouchDispatcherTest, AnUnclaimedTouchReachesNoLaterPhaseOfThatHandler)
{
    Recorder* refuse = new Recorder(&log, "R", false);
    dispatcher->addTargetedDelegate(refuse, 0, true);
    press();
    dispatcher->touchesBegan(set, nullptr);
    dispatcher->touchesCancelled(set, nullptr);
    // One "began" comes from press() and one from the separate call. The refused touch adds
    // nothing for moved, ended or cancelled, and swallowing has no effect without a claim.
    EXPECT_EQ(log, (Log{"R:began", "R:began"}));
}

TEST_F(TouchDispatcherTest, LatestRegistrationAmongEqualPrioritiesComesFirst)
{
    Recorder* first = new Recorder(&log, "first");
    Recorder* second = new Recorder(&log, "second");
    Recorder* low = new Recorder(&log, "low");
    dispatcher->addStandardDelegate(first, 0);
    dispatcher->addStandardDelegate(low, 5);
    dispatcher->addStandardDelegate(second, 0);
    dispatcher->addStandardDelegate(second, -3); // already registered: ignored
    dispatcher->touchesBegan(set, nullptr);
    // Had the repeated registration been accepted, "second:Began1" would stand in the log twice.
    EXPECT_EQ(log, (Log{"second:Began1", "first:Began1", "low:Began1"}));

    log.clear();
    dispatcher->setPriority(-1, low);
    dispatcher->touchesBegan(set, nullptr);
    ASSERT_EQ(log.size(), 3u);
    // Only the first entry is compared: low at -1 must precede the two at 0, while the order of
    // those two after the change is left open.
    EXPECT_EQ(log[0], "low:Began1");
}

TEST_F(TouchDispatcherTest, DispatchOffIgnoresTouchesAndClaims)
{
    Recorder* a = new Recorder(&log, "A");
    dispatcher->addTargetedDelegate(a, 0, true);
    dispatcher->setDispatchEvents(false);
    dispatcher->touchesBegan(set, nullptr);
    dispatcher->setDispatchEvents(true);
    // The touch began while dispatch was off, so ccTouchBegan was not called and no claim exists
    // that could receive this end.
    dispatcher->touchesEnded(set, nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(TouchDispatcherTest, ChangesMadeDuringADispatchWaitForItsEnd)
{
    // Removing itself: the rest of this dispatch still arrives.
    Recorder* self = new Recorder(&log, "self");
    Recorder* other = new Recorder(&log, "other");
    dispatcher->addStandardDelegate(other, 1);
    dispatcher->addStandardDelegate(self, 0);
    // self has priority 0 and other 1, so the removal is requested before other has been called.
    // other must still get this Began, and self must miss the Moved that follows.
    self->hook = [&] { dispatcher->removeDelegate(self); };
    dispatcher->touchesBegan(set, nullptr);
    dispatcher->touchesMoved(set, nullptr);
    EXPECT_EQ(log, (Log{"self:Began1", "other:Began1", "other:Moved1"}));

    // A registered delegate removed and re-added keeps its registration; a
    // new one added and removed is not registered afterwards.
    Recorder* fresh = new Recorder(&log, "fresh");
    // The two requests for other cancel out: it stays a standard handler with priority 1, and
    // neither the targeted kind nor the -50 takes hold.
    other->hook = [&] {
        dispatcher->removeDelegate(other);
        dispatcher->addTargetedDelegate(other, -50, true);
        dispatcher->addStandardDelegate(fresh, 0);
        dispatcher->removeDelegate(fresh);
    };
    dispatcher->touchesBegan(set, nullptr);
    EXPECT_EQ(dispatcher->getStandardHandlers()->count(), 1u);
    EXPECT_EQ(dispatcher->getTargetedHandlers()->count(), 0u);
    EXPECT_EQ(dispatcher->findHandler(other)->getPriority(), 1);
    EXPECT_EQ(dispatcher->findHandler(fresh), nullptr);

    // Remove everybody, then add: nobody is left.
    other->hook = [&] {
        // The hook has to be set again because note() clears it on each run. Here the add comes
        // after the removal of all, yet fresh must not be registered either.
        dispatcher->removeAllDelegates();
        dispatcher->addStandardDelegate(fresh, 0);
    };
    dispatcher->touchesBegan(set, nullptr);
    EXPECT_EQ(dispatcher->getStandardHandlers()->count(), 0u);
    EXPECT_EQ(dispatcher->getTargetedHandlers()->count(), 0u);
}

TEST_F(TouchDispatcherTest, RegistrationKeepsTheDelegateAlive)
{
    // Dying keeps its own copy, so the copies must share one counter: the test reads it after the
    // delegate and its copy are destroyed.
    SharedCount destroyed;
    struct Dying : public CCObject, public CCTouchDelegate {
        explicit Dying(SharedCount d) : d(d) {}
        ~Dying() override { ++d; }
        SharedCount d;
    };
    Dying* delegate = new Dying(destroyed);
    dispatcher->addTargetedDelegate(delegate, 0, true);
    // This gives up the reference from new, leaving the registration as the one thing that keeps
    // the delegate alive.
    delegate->release();
    EXPECT_EQ(destroyed, 0);
    dispatcher->removeDelegate(delegate);
    endOfFrame();
    EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace engine2d::test
