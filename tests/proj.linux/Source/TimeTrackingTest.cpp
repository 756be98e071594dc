// Time tracking of application use against the fake lesson site: the four
// addresses, the user id as one value, what counts as carried out, and a
// site that never answers while the main loop goes on.
#include "TimeTracking.h"

#include "AppTransferWorker.h"
#include "FakeLessonSite.h"
#include "WFLessonSite.h"
#include "WFPrefs.h"
#include "WFTransfer.h"
#include "WFTransferWorker.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// GLib timeout callback; data must point to an int that outlives the source. Returning
// G_SOURCE_CONTINUE keeps the timer armed, so the count grows until the caller removes the source.
gboolean countTick(gpointer data)
{
    ++*static_cast<int*>(data);
    return G_SOURCE_CONTINUE;
}

// A loopback port that nothing listens on.
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed sin_port makes the kernel pick a free port, which getsockname then reads back.
    // Without that second call the number would stay 0.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    // The socket was bound but never put into listening state, so once it is closed a connection
    // to the port is refused.
    close(fd);
    return port;
}

// Gives each test its own fake site, scratch directory and worker. Environment variables and
// transfer limits belong to the whole process, so TearDown has to put back what a test changed or
// the next one inherits it.
class TimeTrackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name plus process id keeps test programs running in parallel out of each other's
        // directories.
        scratch = ::testing::TempDir() + "/timetrack-" + info->name() + "-" + std::to_string(getpid());
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        std::string error;
        ASSERT_TRUE(site.startAsLessonSite(scratch + "/site", &error)) << error;
        setenv("VLONE_PREVIEW_SITE_ROOT", site.root().c_str(), 1);
        // Kept so that TearDown can restore the limits after a test has lowered them.
        limits = wfTransferLimits();
        // Completions come back through the default main context, as in the
        // application.
        worker = std::make_unique<WFTransferWorker>(&runOnMainContext);
    }
    void TearDown() override
    {
        // The worker is stopped before the main context is drained; in the other order a
        // completion could still be queued after the drain and run during a later test.
        worker->stop();
        worker.reset();
        // Drop completions the stopped worker left behind.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        wfSetTransferLimits(limits);
        unsetenv("VLONE_LESSON_SITE_ROOT");
        unsetenv("VLONE_PREVIEW_SITE_ROOT");
        site.stop();
        fs::remove_all(scratch);
    }

    // The defaults describe a request that never reported back: done stays false when the wait in
    // track() runs out, which differs from a reported failure (done true, carriedOut false).
    struct Outcome {
        bool done = false;
        bool carriedOut = false;
        std::string printed;
        int ticks = 0;
    };

    // Triggers one request and runs the main loop (with a 10 ms ticker)
    // until its outcome arrives, 20 s at most.
    Outcome track(int flag, int serverSwitch)
    {
        // Shared with the callback, so a completion that arrives after the wait has given up still
        // writes to live memory.
        auto outcome = std::make_shared<Outcome>();
        const guint ticker = g_timeout_add(10, &countTick, &outcome->ticks);
        ::testing::internal::CaptureStdout();
        timeTrackTrigger(*worker, flag, serverSwitch, [outcome](bool carriedOut) {
            EXPECT_FALSE(outcome->done) << "the outcome comes once";
            outcome->done = true;
            outcome->carriedOut = carriedOut;
        });
        const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        // The iteration blocks until something is ready, but the ticker wakes it about every 10
        // ms, so the deadline is checked even when no completion comes.
        while (!outcome->done && g_get_monotonic_time() < end)
            g_main_context_iteration(nullptr, TRUE);
        outcome->printed = ::testing::internal::GetCapturedStdout();
        // The ticker holds a bare pointer into the outcome and must go before this function drops
        // its reference.
        g_source_remove(ticker);
        return *outcome;
    }

    // The list covers everything since SetUp started the site, so it grows with each track() call
    // in a test; callers take back() as the latest request.
    std::vector<vltest::FakeRequest> trackingRequests() const
    {
        std::vector<vltest::FakeRequest> found;
        for (const vltest::FakeRequest& request : site.requests())
            if (request.path.find("timetrack.php") != std::string::npos)
                found.push_back(request);
        return found;
    }

    std::string scratch;
    vltest::FakeLessonSite site;
    WFTransferLimits limits;
    std::unique_ptr<WFTransferWorker> worker;
};

} // namespace

TEST_F(TimeTrackingTest, TheFourAddresses)
{
    prefsSetString(L"Username", L"u123");
    struct Case {
        int flag;
        int serverSwitch;
        const char* path;
        const char* action;
    };
    // Flag picks the action and serverSwitch picks the site. The last row, -5 and 2, shows that
    // any non-zero value acts like 1 here.
    const Case cases[] = {
        {0, 0, "/vlone/ajax/timetrack.php", "applicationWillEnterForeground"},
        {1, 0, "/vlone/ajax/timetrack.php", "applicationDidEnterBackground"},
        {0, 1, "/preview/vlone/ajax/timetrack.php", "applicationWillEnterForeground"},
        {1, 1, "/preview/vlone/ajax/timetrack.php", "applicationDidEnterBackground"},
        {-5, 2, "/preview/vlone/ajax/timetrack.php", "applicationDidEnterBackground"},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        const Outcome outcome = track(c.flag, c.serverSwitch);
        EXPECT_TRUE(outcome.done && outcome.carriedOut) << c.flag << "/" << c.serverSwitch;
        const std::vector<vltest::FakeRequest> requests = trackingRequests();
        // Requests add up over the cases, so the third one expects 3. The assertion must be fatal,
        // because back() on an empty list is undefined.
        ASSERT_EQ(requests.size(), seen + 1) << "one request each";
        const vltest::FakeRequest& request = requests.back();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.rawQuery, std::string("action=") + c.action + "&userId=u123");
        // The site root ends in a slash, so substr(1) drops the one leading the path. Comparing
        // the whole output also proves that nothing else was printed.
        EXPECT_EQ(outcome.printed, "curl = " + site.root() + std::string(c.path).substr(1) + "?action=" + c.action +
                                       "&userId=u123\n");
        ++seen;
    }
}

TEST_F(TimeTrackingTest, TheUserIdIsOneValue)
{
    struct Case {
        std::wstring user;
        std::string query;
        std::string value;
    };
    // Each row gives the stored name, its escaped form on the wire and the value the site decodes.
    // Non-ASCII characters are escaped byte by byte as UTF-8: U+00EB becomes C3 AB, hence %C3%AB.
    const Case cases[] = {
        {L"a&b c", "a%26b%20c", "a&b c"},
        {L"x=1&action=other", "x%3D1%26action%3Dother", "x=1&action=other"},
        {L"Zo\u00eb \u20ac", "Zo%C3%AB%20%E2%82%AC", "Zo\xC3\xAB \xE2\x82\xAC"},
        {L"", "", ""},
    };
    for (const Case& c : cases) {
        prefsSetString(L"Username", c.user);
        const Outcome outcome = track(0, 0);
        EXPECT_TRUE(outcome.carriedOut);
        const vltest::FakeRequest request = trackingRequests().back();
        EXPECT_EQ(request.rawQuery, "action=applicationWillEnterForeground&userId=" + c.query);
        // Unescaped, "x=1&action=other" would be split at the ampersand and bring in a second
        // action.
        EXPECT_EQ(request.query.size(), 2u) << "no parameter added";
        EXPECT_EQ(request.query.at("userId"), c.value);
        EXPECT_EQ(request.query.at("action"), "applicationWillEnterForeground");
    }
    // No user name stored at all: nothing after "userId=".
    prefsRemove(L"Username");
    // Flag 1 gives a different action from the loop above, whose last request also had an empty
    // id, so that older request cannot satisfy the next check.
    EXPECT_TRUE(track(1, 0).carriedOut);
    EXPECT_EQ(trackingRequests().back().rawQuery, "action=applicationDidEnterBackground&userId=");
}

TEST_F(TimeTrackingTest, AnyAnswerCountsButNoAnswerDoesNot)
{
    // Statuses count as carried out; a redirect is not followed.
    struct Case {
        const char* rule;
        bool carriedOut;
    };
    const Case cases[] = {
        {R"({"status": 500})", true},
        {R"({"status": 404})", true},
        {R"({"redirect": "/elsewhere"})", true},
        {R"({"truncate": 1})", false},
    };
    for (const Case& c : cases) {
        // The rule is wrapped into an object keyed by path, for example
        // {"/vlone/ajax/timetrack.php": {"status": 500}}.
        site.script(std::string(R"({"/vlone/ajax/timetrack.php": )") + c.rule + "}");
        // Counts requests to all paths, not just the tracking one, so that a followed redirect to
        // /elsewhere or a retry would show up as an extra request.
        const size_t before = site.requests().size();
        const Outcome outcome = track(0, 0);
        EXPECT_TRUE(outcome.done) << c.rule;
        EXPECT_EQ(outcome.carriedOut, c.carriedOut) << c.rule;
        EXPECT_EQ(site.requests().size(), before + 1) << c.rule << ": nothing else was asked for";
    }
}

TEST_F(TimeTrackingTest, ARefusedPortFails)
{
    // Replaces the lesson site's root after the worker was created, so the new value has to be
    // picked up when the request is made. TearDown unsets it.
    setenv("VLONE_LESSON_SITE_ROOT", ("http://127.0.0.1:" + std::to_string(closedPort()) + "/").c_str(), 1);
    const Outcome outcome = track(0, 0);
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.carriedOut);
}

TEST_F(TimeTrackingTest, NoSiteSendsNothing)
{
    setenv("VLONE_PREVIEW_SITE_ROOT", "", 1);
    const Outcome outcome = track(0, 1);
    // A request that cannot be sent still reports back, with false, so the caller is not left
    // waiting.
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.carriedOut);
    EXPECT_EQ(outcome.printed.find("curl = "), std::string::npos);
    EXPECT_NE(outcome.printed.find("no PreviewSiteRoot is configured"), std::string::npos) << outcome.printed;
    // The fake site is still running, so an empty list shows that there is no fall-back to the
    // lesson site.
    EXPECT_TRUE(trackingRequests().empty());
}

TEST_F(TimeTrackingTest, ASilentSiteLeavesTheMainLoopRunning)
{
    WFTransferLimits shortLimits = limits;
    // Far below the 20 s that track() waits, so an outcome that arrives shows the request's own
    // time-out at work.
    shortLimits.totalTimeoutMs = 1500;
    wfSetTransferLimits(shortLimits);
    site.script(R"({"/vlone/ajax/timetrack.php": {"hang": true}})");
    const gint64 started = g_get_monotonic_time();
    const Outcome outcome = track(0, 0);
    const gint64 waitedMs = (g_get_monotonic_time() - started) / 1000;
    EXPECT_TRUE(outcome.done) << "the request ends by its time-out";
    EXPECT_FALSE(outcome.carriedOut);
    // Rules out a failed connection as the cause: the request arrived and only the answer was
    // missing.
    EXPECT_EQ(trackingRequests().size(), 1u) << "the site saw the request";
    // A 10 ms ticker over at least 1.5 s: the loop never stood still.
    EXPECT_GE(waitedMs, 1400);
    // 1500 ms at 10 ms would ideally give about 150 ticks; asking for 50 leaves room for a busy
    // machine, while a loop blocked by the request would manage only a few.
    EXPECT_GE(outcome.ticks, 50) << "the main loop ran meanwhile (" << outcome.ticks << " ticks in " << waitedMs
                                 << " ms)";
}

TEST_F(TimeTrackingTest, AStoppedWorkerSendsNothing)
{
    // TearDown stops the worker again, so stop() has to accept a second call.
    worker->stop();
    bool called = false;
    // Starts as true so that the check below passes only if the callback really delivered false.
    bool carriedOut = true;
    ::testing::internal::CaptureStdout();
    // No main loop runs here, so the callback must be called before timeTrackTrigger returns. That
    // is also why it can capture locals by reference.
    timeTrackTrigger(*worker, 0, 0, [&](bool result) {
        called = true;
        carriedOut = result;
    });
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(called);
    EXPECT_FALSE(carriedOut);
    EXPECT_TRUE(trackingRequests().empty());
}
