// The score game's time tracking against the fake lesson site: the addresses
// by server switch, the start and stop actions, the user id as one value,
// what counts as carried out, and a silent site while the loop goes on.
#include "SCRLGameTimeTrack.h"

#include "FakeLessonSite.h"
#include "WFLessonSite.h"
#include "WFTransfer.h"
#include "WFTransferWorker.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A loopback port that nothing listens on.
int closedPort()
{
    // The zero-initialised address keeps port 0, so bind lets the kernel pick a free port. The
    // socket is closed without ever listening, so a connection to that port is refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    // Only getsockname tells which port the kernel picked. It comes in network byte order, hence
    // ntohs.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Runs each test against a fake site and a real transfer worker. The worker hands its completions
// to the queue, and only loopOnce runs them, on the test's own thread. A test calls track and
// reads the Outcome, then checks what the site recorded.
class GameTimeTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name and the process id keep the scratch folders of tests running side by
        // side apart.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = ::testing::TempDir() + "/gametimetrack-" + info->name() + "-" + std::to_string(getpid());
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        std::string error;
        ASSERT_TRUE(site.startAsLessonSite(scratch + "/site", &error)) << error;
        setenv("VLONE_PREVIEW_SITE_ROOT", site.root().c_str(), 1);
        // The transfer limits are set by a free function and outlive a test, so the values found
        // here are put back in TearDown.
        limits = wfTransferLimits();
        // Completions wait in a queue that the test's loop runs, as the
        // application's main loop would.
        worker = std::make_unique<WFTransferWorker>([this](std::function<void()> done) {
            // The lock lets the worker hand over a completion from another thread while loopOnce
            // empties the queue.
            std::lock_guard<std::mutex> guard(lock);
            queue.push_back(std::move(done));
        });
    }
    void TearDown() override
    {
        // The worker goes first: its callback uses the queue and the lock of this fixture, and its
        // requests need the site.
        worker->stop();
        worker.reset();
        wfSetTransferLimits(limits);
        unsetenv("VLONE_LESSON_SITE_ROOT");
        unsetenv("VLONE_PREVIEW_SITE_ROOT");
        site.stop();
        fs::remove_all(scratch);
    }

    // What one call to track saw. loops counts the passes made before the outcome came, so 0 means
    // it came inside the trigger call itself.
    struct Outcome {
        bool done = false;
        bool carriedOut = false;
        std::string printed;
        int loops = 0;
    };

    // One pass of the "main loop": the queued completions, then 10 ms.
    void loopOnce()
    {
        std::deque<std::function<void()>> ready;
        {
            // The queue is swapped out under the lock and run after the lock is released. A
            // completion that queues another would otherwise block on the mutex this thread
            // already holds.
            std::lock_guard<std::mutex> guard(lock);
            ready.swap(queue);
        }
        for (auto& f : ready)
            f();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    Outcome track(int which, int serverSwitch, const std::string& userId)
    {
        // Shared with the callback by value: a completion that comes after the 20 s deadline still
        // writes to live memory, though track has returned.
        auto outcome = std::make_shared<Outcome>();
        ::testing::internal::CaptureStdout();
        gameTimeTrackTrigger(*worker, which, serverSwitch, userId, [outcome](bool carriedOut) {
            EXPECT_FALSE(outcome->done) << "the outcome comes once";
            outcome->done = true;
            outcome->carriedOut = carriedOut;
        });
        // A steady clock, so that a change of the system time can neither cut the wait short nor
        // stretch it. At the deadline done stays false, and the test's own check reports it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!outcome->done && std::chrono::steady_clock::now() < end) {
            loopOnce();
            ++outcome->loops;
        }
        // The capture covers the trigger call and all the passes, so it holds what either printed.
        // It has to end before the next call to track can start another.
        outcome->printed = ::testing::internal::GetCapturedStdout();
        return *outcome;
    }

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
    std::mutex lock;
    std::deque<std::function<void()>> queue;
    // Declared last and so destroyed first, before the queue and the lock that its callback uses.
    std::unique_ptr<WFTransferWorker> worker;
};

} // namespace

// Action 0 is the start; the rows with 1 and 7 both expect the stop. Switch 0 gives the plain
// path, while 1 and 2 both give the one under /preview.
TEST_F(GameTimeTrackTest, AddressesAndActions)
{
    struct Case {
        int which;
        int serverSwitch;
        const char* path;
        const char* action;
    };
    const Case cases[] = {
        {0, 0, "/vlone/ajax/timetrack.php", "gameSceneStarts"},
        {1, 0, "/vlone/ajax/timetrack.php", "gameSceneStops"},
        {0, 1, "/preview/vlone/ajax/timetrack.php", "gameSceneStarts"},
        {1, 1, "/preview/vlone/ajax/timetrack.php", "gameSceneStops"},
        {0, 2, "/preview/vlone/ajax/timetrack.php", "gameSceneStarts"},
        {7, 2, "/preview/vlone/ajax/timetrack.php", "gameSceneStops"},
    };
    // The site keeps its requests across the rows, so each row expects exactly one more than the
    // row before.
    size_t seen = 0;
    for (const Case& c : cases) {
        const Outcome outcome = track(c.which, c.serverSwitch, "u42");
        EXPECT_TRUE(outcome.done && outcome.carriedOut) << c.which << "/" << c.serverSwitch;
        const std::vector<vltest::FakeRequest> requests = trackingRequests();
        // An ASSERT, because back() below needs a request to be there.
        ASSERT_EQ(requests.size(), seen + 1) << "one request each";
        const vltest::FakeRequest& request = requests.back();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.rawQuery, std::string("action=") + c.action + "&userId=u42");
        // The site's root ends in a slash, so the path's leading one is cut: root +
        // "vlone/ajax/timetrack.php" + "?action=gameSceneStarts&userId=u42".
        EXPECT_EQ(outcome.printed, "curl = " + site.root() + std::string(c.path).substr(1) + "?action=" + c.action +
                                       "&userId=u42\n");
        ++seen;
    }
}

TEST_F(GameTimeTrackTest, TheUserIdIsOneValue)
{
    struct Case {
        std::string user;
        std::string query;
    };
    const Case cases[] = {
        {"a b&c", "a%20b%26c"},
        {"x=1&action=other", "x%3D1%26action%3Dother"},
        {"Zo\xC3\xAB", "Zo%C3%AB"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = track(0, 0, c.user);
        EXPECT_TRUE(outcome.carriedOut) << c.user;
        ASSERT_FALSE(trackingRequests().empty());
        // Copied, not bound to a reference: trackingRequests returns a temporary vector that is
        // gone after this statement.
        const vltest::FakeRequest request = trackingRequests().back();
        EXPECT_EQ(request.rawQuery, "action=gameSceneStarts&userId=" + c.query);
        // Unescaped, "x=1&action=other" would bring a second action parameter. Escaped, its "&" is
        // %26 and its "=" is %3D, so action and userId stay the only two.
        EXPECT_EQ(request.query.size(), 2u) << "no parameter added by " << c.user;
        EXPECT_EQ(request.query.count("userId") ? request.query.at("userId") : std::string("(none)"), c.user);
        EXPECT_EQ(request.query.count("action") ? request.query.at("action") : std::string("(none)"), "gameSceneStarts");
    }
}

TEST_F(GameTimeTrackTest, AnAnswerCountsButNoAnswerDoesNot)
{
    struct Case {
        const char* rule;
        bool carriedOut;
    };
    const Case cases[] = {
        {R"({"status": 404})", true},
        {R"({"status": 500})", true},
        {R"({"redirect": "/elsewhere"})", true},
        {R"({"truncate": 1})", false},
    };
    for (const Case& c : cases) {
        site.script(std::string(R"({"/vlone/ajax/timetrack.php": )") + c.rule + "}");
        // Every request is counted here, not just those for timetrack.php, so a redirect that was
        // followed to /elsewhere would show as a second one.
        const size_t before = site.requests().size();
        const Outcome outcome = track(1, 0, "u");
        EXPECT_TRUE(outcome.done) << c.rule;
        EXPECT_EQ(outcome.carriedOut, c.carriedOut) << c.rule;
        EXPECT_EQ(site.requests().size(), before + 1) << c.rule << ": nothing else was asked for";
    }
}

TEST_F(GameTimeTrackTest, ARefusedPortFails)
{
    // Switch 0 uses the lesson site's root, so this variable alone turns the request away from the
    // fake site. TearDown unsets it.
    setenv("VLONE_LESSON_SITE_ROOT", ("http://127.0.0.1:" + std::to_string(closedPort()) + "/").c_str(), 1);
    const Outcome outcome = track(0, 0, "u");
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.carriedOut);
}

TEST_F(GameTimeTrackTest, NoSiteSendsNothingAndFailsAtOnce)
{
    setenv("VLONE_PREVIEW_SITE_ROOT", "", 1);
    const Outcome outcome = track(0, 1, "u");
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.carriedOut);
    // Completions from the worker run only in loopOnce, so with no pass made the callback was
    // called directly by the trigger.
    EXPECT_EQ(outcome.loops, 0) << "answered at once";
    EXPECT_EQ(outcome.printed.find("curl = "), std::string::npos);
    EXPECT_TRUE(trackingRequests().empty());
}

TEST_F(GameTimeTrackTest, ASilentSiteLeavesTheLoopRunning)
{
    WFTransferLimits shortLimits = limits;
    // Well below the 20 s for which track waits, so it is the transfer's time-out that ends the
    // request and not the test's deadline.
    shortLimits.totalTimeoutMs = 1500;
    wfSetTransferLimits(shortLimits);
    site.script(R"({"/vlone/ajax/timetrack.php": {"hang": true}})");
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = track(0, 0, "u");
    const auto waitedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(outcome.done) << "the request ends by its time-out";
    EXPECT_FALSE(outcome.carriedOut);
    EXPECT_EQ(trackingRequests().size(), 1u) << "the site saw the request";
    // 100 ms of slack under the 1500 ms limit.
    EXPECT_GE(waitedMs, 1400);
    // The call returned at once, and the loop ran while the request hung.
    EXPECT_GE(outcome.loops, 50) << outcome.loops << " passes in " << waitedMs << " ms";
}
