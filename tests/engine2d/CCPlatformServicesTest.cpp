// The platform layer's pieces without GL: the event dispatcher's delegate
// lists and queue, the main-loop timer's period, the application's
// language, paths and script name, and the time difference.
#include "EngineTestSupport.h"
#include "platform/CCFileUtils.h"
#include "platform/CCTime.h"
#include "platform/linux/CCApplication.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEventDispatcher.h"
#include "platform/linux/CCHeadlessHost.h"

#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// Records "name:method" of each event it receives; swallows when asked.
class RecordingDelegate : public CCEventDelegate {
public:
    // The log is borrowed and may be shared: delegates given the same vector append to it in call
    // order, so one comparison shows both who was called and in what sequence.
    RecordingDelegate(std::string name, std::uint32_t flags, std::vector<std::string>* log, bool swallow = false)
        : m_name(std::move(name)), m_flags(flags), m_log(log), m_swallow(swallow)
    {
    }
    // The test chooses the flags, so a delegate can have a method for an event and still not
    // announce it; that is how the tests check that the dispatcher goes by the flags.
    std::uint32_t implementedEvents() const override { return m_flags; }
    bool note(const char* method)
    {
        // The entry is written before the swallow answer is returned, so a swallowing delegate
        // still appears in the log itself.
        m_log->push_back(m_name + ":" + method);
        return m_swallow;
    }
    bool ccMouseDown(const CCPlatformEvent&) override { return note("down"); }
    bool ccMouseUp(const CCPlatformEvent&) override { return note("up"); }
    bool ccMouseEntered(const CCPlatformEvent&) override { return note("entered"); }
    bool ccMouseExited(const CCPlatformEvent&) override { return note("exited"); }
    bool ccKeyDown(const CCPlatformEvent&) override { return note("key"); }

private:
    std::string m_name;
    std::uint32_t m_flags;
    std::vector<std::string>* m_log;
    bool m_swallow;
};

class EventDispatcherTest : public EngineTest {
protected:
    // The dispatcher is shared between tests, while the delegates are locals of a test body that
    // has already ended here. The lists must therefore be emptied before the queue is drained, or
    // a leftover event would be delivered to a destroyed object. Dispatching is switched on again
    // for the test that follows.
    void TearDown() override
    {
        dispatcher->removeAllMouseDelegates();
        dispatcher->removeAllKeyboardDelegates();
        dispatcher->removeAllTouchDelegates();
        dispatcher->dispatchQueuedEvents();
        dispatcher->setDispatchEvents(true);
        EngineTest::TearDown();
    }
    CCEventDispatcher* dispatcher = CCEventDispatcher::sharedDispatcher();
    std::vector<std::string> log;
};

TEST_F(EventDispatcherTest, PriorityOrderSwallowingAndFlags)
{
    RecordingDelegate late("late", kCCImplementsMouseDown, &log);
    RecordingDelegate first("first", kCCImplementsMouseDown, &log, true);
    RecordingDelegate second("second", kCCImplementsMouseDown | kCCImplementsMouseUp, &log);
    RecordingDelegate upOnly("upOnly", kCCImplementsMouseUp, &log);
    RecordingDelegate early("early", kCCImplementsMouseDown, &log);
    dispatcher->addMouseDelegate(&late, 10);
    dispatcher->addMouseDelegate(&first, 0);
    // Same priority as the delegate before it: equal priorities are served in the order they were
    // added, so this one sits behind the swallowing one.
    dispatcher->addMouseDelegate(&second, 0);
    dispatcher->addMouseDelegate(&upOnly, 5);
    dispatcher->addMouseDelegate(&early, -3);

    // The order is -3, 0, 0, 5, 10. The delegate at -3 passes the event on, the first one at 0
    // swallows it, and neither the second at 0 nor the one at 10 hears of it.
    dispatcher->dispatch(CCEventSelector::mouseDown, {});
    EXPECT_EQ(log, (std::vector<std::string>{"early:down", "first:down"})) << "first swallows";
    log.clear();
    // The swallowing delegate does not announce mouse up, so it is skipped and cannot stop this
    // event.
    dispatcher->dispatch(CCEventSelector::mouseUp, {});
    EXPECT_EQ(log, (std::vector<std::string>{"second:up", "upOnly:up"}));

    // Removing the head, a middle entry and the tail keeps the order.
    dispatcher->removeMouseDelegate(&early);
    dispatcher->removeMouseDelegate(&first);
    dispatcher->removeMouseDelegate(&late);
    // Removing a delegate that is no longer listed must leave the list as it is.
    dispatcher->removeMouseDelegate(&late);
    // Added after the old tail was removed, so the list must still accept an entry at its end.
    // What remains is 0, 5 and 99, and the one at 5 takes mouse up only.
    RecordingDelegate tail("tail", kCCImplementsMouseDown, &log);
    dispatcher->addMouseDelegate(&tail, 99);
    log.clear();
    dispatcher->dispatch(CCEventSelector::mouseDown, {});
    EXPECT_EQ(log, (std::vector<std::string>{"second:down", "tail:down"}));
}

TEST_F(EventDispatcherTest, EnteredAndExitedReachTheirOwnMethods)
{
    RecordingDelegate both("d", kCCImplementsMouseEntered | kCCImplementsMouseExited, &log);
    RecordingDelegate exitedOnly("x", kCCImplementsMouseExited, &log);
    dispatcher->addMouseDelegate(&both, 0);
    dispatcher->addMouseDelegate(&exitedOnly, 1);
    // Two different events go through the queue, so the expected log also fixes first in, first
    // out. The second delegate lacks the entered flag and must appear once, for the exit.
    dispatcher->queueEvent({}, CCEventSelector::mouseEntered);
    dispatcher->queueEvent({}, CCEventSelector::mouseExited);
    dispatcher->dispatchQueuedEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"d:entered", "d:exited", "x:exited"}));
}

TEST_F(EventDispatcherTest, AFullQueueDropsTheNewEventAndKeepsTheOthers)
{
    RecordingDelegate keys("k", kCCImplementsKeyDown, &log);
    dispatcher->addKeyboardDelegate(&keys, 0);
    // Fills the queue exactly to its limit; each of these calls must succeed, so the refusal below
    // comes from the one event too many.
    for (int i = 0; i < CCEventDispatcher::kQueueEventMax; ++i) {
        ASSERT_TRUE(dispatcher->queueEvent({}, CCEventSelector::keyDown));
    }
    EXPECT_FALSE(dispatcher->queueEvent({}, CCEventSelector::keyDown));
    EXPECT_EQ(dispatcher->queuedEventCount(), CCEventDispatcher::kQueueEventMax);
    dispatcher->dispatchQueuedEvents();
    // One log entry per accepted event: the refused one neither replaced an older event nor was
    // delivered.
    EXPECT_EQ(log.size(), static_cast<size_t>(CCEventDispatcher::kQueueEventMax));
    EXPECT_EQ(dispatcher->queuedEventCount(), 0);
}

TEST_F(EventDispatcherTest, SwitchedOffTheQueueStillDrainsWithoutCalls)
{
    RecordingDelegate mouse("m", kCCImplementsMouseDown, &log);
    dispatcher->addMouseDelegate(&mouse, 0);
    dispatcher->setDispatchEvents(false);
    dispatcher->queueEvent({}, CCEventSelector::mouseDown);
    // Draining while switched off discards the event instead of holding it back, so nothing is
    // replayed once dispatching is on again.
    dispatcher->dispatchQueuedEvents();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(dispatcher->queuedEventCount(), 0);
}

// Queues one more key event from inside its first delivery.
class RequeueingDelegate : public CCEventDelegate {
public:
    std::uint32_t implementedEvents() const override { return kCCImplementsKeyDown; }
    bool ccKeyDown(const CCPlatformEvent&) override
    {
        // Queues on the first call alone; doing so on each call would keep a drain that picks up
        // new events from ever ending.
        if (++calls == 1) {
            CCEventDispatcher::sharedDispatcher()->queueEvent({}, CCEventSelector::keyDown);
        }
        return false;
    }
    int calls = 0;
};

TEST_F(EventDispatcherTest, AnEventQueuedWhileDrainingIsDrainedInTheSamePass)
{
    RequeueingDelegate delegate;
    dispatcher->addKeyboardDelegate(&delegate, 0);
    dispatcher->queueEvent({}, CCEventSelector::keyDown);
    dispatcher->dispatchQueuedEvents();
    // One call for the event queued by the test and one for the event queued during that call. A
    // drain that fixed its count at the start would stop at 1 and leave an event waiting.
    EXPECT_EQ(delegate.calls, 2);
    EXPECT_EQ(dispatcher->queuedEventCount(), 0);
}

TEST(DirectorCallerTest, TheIntervalIsWholeTicksAndOneTimerRuns)
{
    CCHeadlessHost host; // no GL needed for the timer
    // The caller works through a pointer to this local host, which is why the pointer is cleared
    // at the end of the test, before the host goes out of scope.
    CCDirectorCaller::setHost(&host);
    struct Case {
        double seconds;
        int ticks;
    };
    // The interval is seconds times 60, cut down to whole ticks with a minimum of one: 0.25 gives
    // 15, 1/24 gives 2.5 and so 2, while 0.001 gives 0.06 and is raised to 1, as is zero.
    const Case cases[] = {{1.0 / 60, 1}, {0.25, 15}, {1.0 / 30, 2}, {0.1, 6}, {1.0 / 24, 2}, {0.001, 1}, {0.0, 1}};
    CCDirectorCaller* caller = CCDirectorCaller::sharedDirectorCaller();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        caller->setAnimationInterval(c.seconds);
        EXPECT_EQ(caller->interval(), c.ticks);
        // The comparison is exact, so the expected period is divided in float and then widened;
        // 1/60 computed in double is a slightly different number.
        EXPECT_EQ(host.timerPeriod(), static_cast<double>(static_cast<float>(c.ticks) / 60.0f));
    }
    // Ending stops the timer, seen as period zero, and gives up the shared instance, so the
    // pointer is not used after this call.
    caller->end();
    EXPECT_EQ(host.timerPeriod(), 0.0);
    EXPECT_FALSE(CCDirectorCaller::hasSharedDirectorCaller());
    CCDirectorCaller::setHost(nullptr);
}

class MinimalApplication : public CCApplication {
public:
    bool applicationDidFinishLaunching() override { return false; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

TEST(ApplicationTest, SharedApplicationLanguagePathsAndScriptName)
{
    // The inner block below bounds the application's lifetime: the shared pointer is null before
    // it, points to the object inside it, and is null again once the destructor has run.
    EXPECT_EQ(CCApplication::sharedApplication(), nullptr);
    {
        MinimalApplication app;
        EXPECT_EQ(CCApplication::sharedApplication(), &app);
        EXPECT_EQ(app.getTargetPlatform(), 2);

        struct Case {
            const char* locale;
            int language;
        };
        // The language code before the first separator decides, whether that is an underscore, a
        // hyphen or nothing at all. A language without an entry, such as sv, falls back to
        // English, and so do "C", an empty text and null.
        const Case cases[] = {{"pt_BR.UTF-8", kLanguagePortuguese}, {"pt-BR", kLanguagePortuguese},
                              {"sv_SE", kLanguageEnglish},          {"zh_CN:en", kLanguageChinese},
                              {"ar", kLanguageArabic},              {"", kLanguageEnglish},
                              {nullptr, kLanguageEnglish},          {"C", kLanguageEnglish}};
        for (const Case& c : cases) {
            EXPECT_EQ(CCApplication::languageOfLocale(c.locale), c.language) << (c.locale ? c.locale : "null");
        }

        // A missing final slash is added, and one already there is not doubled. Setting the root
        // also puts it at the front of the file utilities' search paths.
        app.setResourceRootPath("/opt/res");
        EXPECT_EQ(app.getResourceRootPath(), "/opt/res/");
        EXPECT_EQ(CCFileUtils::sharedFileUtils()->getSearchPaths().front(), "/opt/res/");
        app.setResourceRootPath("/opt/other/");
        EXPECT_EQ(app.getResourceRootPath(), "/opt/other/");

        // In the source each backslash is doubled; the name itself is a\b\c.js, and its separators
        // come back as forward slashes.
        app.setStartupScriptFilename("a\\b\\c.js");
        EXPECT_EQ(app.getStartupScriptFilename(), "a/b/c.js");
        EXPECT_STREQ(engine2dVersion(), "engine2d 1.0.0");
    }
    EXPECT_EQ(CCApplication::sharedApplication(), nullptr);
    // The search paths changed above live in the shared file utilities, so these are dropped to
    // keep them from reaching later tests.
    CCFileUtils::purgeFileUtils();
}

TEST(TimeTest, DifferencesInMillisecondsAcrossLargeTimes)
{
    const cc_timeval start{1, 500000};
    const cc_timeval end{2, 250000};
    // From 1.5 s to 2.25 s. The microsecond part goes down, so the sum is 1000 ms minus 250 ms.
    EXPECT_DOUBLE_EQ(CCTime::timersubEngine2d(&start, &end), 750.0);
    // A null time gives zero instead of being read.
    EXPECT_EQ(CCTime::timersubEngine2d(nullptr, &end), 0.0);
    // Past 2038 and far from the epoch, the microseconds still count.
    const cc_timeval late{4102444800LL, 1};
    // The seconds need more than 32 bits. The fields must be subtracted before they are joined: as
    // total milliseconds near 4.1e12, neighbouring doubles are about 0.0005 apart, too coarse for
    // an exact 0.001.
    const cc_timeval later{4102444800LL, 2};
    EXPECT_DOUBLE_EQ(CCTime::timersubEngine2d(&late, &later), 0.001);
}

} // namespace
} // namespace engine2d::test
