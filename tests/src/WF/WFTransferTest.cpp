/*
 * Runs real HTTP transfers against a fake lesson site on this machine and checks what comes back:
 * body, progress, status and the kind of failure. The fixture creates a scratch folder, shortens
 * the global transfer limits and puts them back afterwards; a test starts the site, writes media
 * files and scripts odd answers where it needs them. Later tests run transfers as jobs on a worker
 * thread, which queues their completions in a Pump for the test's own thread to run. The last two
 * cut off a transfer that would otherwise hang, by stopping the worker or only the one job.
 */
#include "WFTransfer.h"
#include "WFTransferWorker.h"

#include "FakeLessonSite.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A scratch folder with a media folder, the fake site serving it, and short
// transfer limits so the time-out cases end quickly.
class WFTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = ::testing::TempDir() + "/transfer-" + info->name() + "-" + std::to_string(getpid());
        // Removes leftovers first, so a file from an earlier run with the same name and process id
        // cannot be served.
        std::system(("rm -rf '" + scratch + "' && mkdir -p '" + scratch + "/media'").c_str());
        // Must be read before the short limits are set, since TearDown restores from this copy.
        saved = wfTransferLimits();
        WFTransferLimits limits;
        // A silent server is given up after one and a half seconds in total, or once fewer than
        // 1000 bytes per second arrive for two seconds.
        limits.connectTimeoutMs = 3000;
        limits.totalTimeoutMs = 1500;
        limits.lowSpeedBytesPerSecond = 1000;
        limits.lowSpeedSeconds = 2;
        wfSetTransferLimits(limits);
    }
    void TearDown() override
    {
        // The site goes down before its folder is deleted, so it never serves from a folder that
        // is vanishing.
        site.stop();
        wfSetTransferLimits(saved);
        std::system(("rm -rf '" + scratch + "'").c_str());
    }

    // Separate from SetUp because the certificate test starts the site with options of its own.
    // The site's port and root are to be used only after this.
    void startSite()
    {
        std::string error;
        ASSERT_TRUE(site.start({.folder = scratch, .media = scratch + "/media"}, &error)) << error;
    }

    void writeMedia(const std::string& name, const std::string& bytes)
    {
        // The stream closes when the function returns, so the bytes are all in the file before a
        // request can ask for it.
        std::ofstream out(scratch + "/media/" + name, std::ios::binary);
        out << bytes;
    }

    // A GET of the address collecting the body and the progress reports.
    WFTransferResult get(const std::string& address, WFTransferKind kind = WFTransferKind::FileDownload,
                         bool failOnHttpError = true)
    {
        // Tests call this in loops, so what the previous transfer collected has to go first.
        body.clear();
        progress.clear();
        WFTransferRequest request;
        request.address = address;
        request.kind = kind;
        request.failOnHttpError = failOnHttpError;
        request.onData = [this](const char* data, size_t size) {
            body.append(data, size);
            return true;
        };
        request.onProgress = [this](int64_t received, int64_t total) { progress.push_back({received, total}); };
        WFTransfer transfer;
        EXPECT_TRUE(transfer.valid());
        // Returns only when the transfer has ended, so body and progress are complete for the
        // caller and the callbacks' captured pointer stays valid throughout.
        return transfer.perform(request);
    }

    // Test bytes that repeat every 251 positions, starting 7, 138, 18. As 251 is prime, a lost,
    // doubled or shifted block of a usual size such as 4096 changes the content and not just the
    // length.
    static std::string pattern(size_t size)
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + 7) % 251);
        return bytes;
    }

    std::string scratch;
    vltest::FakeLessonSite site;
    WFTransferLimits saved;
    std::string body;
    // Bytes received so far and the expected total, in the order they were reported.
    std::vector<std::pair<int64_t, int64_t>> progress;
};

// A port on 127.0.0.1 nobody listens on.
int closedPort()
{
    // Binds a socket to port 0, so that the system picks a free port, asks which one it was and
    // closes the socket again. It never listens, so a connection to that port is turned away.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// The main loop of a test: completions queued by the worker, run when the
// test pumps them.
class Pump {
public:
    // The returned function keeps a pointer to this object and is called on the worker's thread,
    // which is why it locks. The pump must therefore outlive its worker; the tests declare it
    // first, so it is destroyed last.
    WFTransferWorker::HandOver handOver()
    {
        return [this](std::function<void()> completion) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queue.push_back(std::move(completion));
            m_wake.notify_all();
        };
    }
    // Runs queued completions until `count` have run in all (10 s at most).
    bool run(size_t count)
    {
        // The end is fixed once, so the ten seconds cover the whole call and not each wait. The
        // count includes completions run by earlier calls.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::unique_lock<std::mutex> guard(m_lock);
        while (m_ran < count) {
            // Gives up only if the queue is still empty at the deadline. The condition in the wait
            // also covers wake-ups that bring nothing.
            if (m_queue.empty() && !m_wake.wait_until(guard, end, [this] { return !m_queue.empty(); }))
                return false;
            auto completion = std::move(m_queue.front());
            m_queue.pop_front();
            // Runs the completion without the lock, so the worker can go on queuing and the
            // completion may use the pump itself.
            guard.unlock();
            completion();
            guard.lock();
            ++m_ran;
        }
        return true;
    }
    size_t queued()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_queue.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    // Carries over between calls of run, and is touched only by the thread that pumps.
    size_t m_ran = 0;
};

} // namespace

TEST_F(WFTransferTest, FetchesABodyWithItsProgress)
{
    startSite();
    const std::string bytes = pattern(300000);
    writeMedia("lesson.xml", bytes);
    WFTransferResult result = get(site.root() + "media/lesson.xml");
    EXPECT_TRUE(result.succeeded()) << result.error;
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(body == bytes) << "body of " << body.size() << " bytes";
    ASSERT_FALSE(progress.empty());
    // The last report must give the full size on both sides, 300000 of 300000.
    EXPECT_EQ(progress.back().first, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(progress.back().second, static_cast<int64_t>(bytes.size()));
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i].first, progress[i - 1].first) << "progress never goes back";
}

TEST_F(WFTransferTest, StatusesRedirectsAndBrokenAnswers)
{
    startSite();
    writeMedia("a.xml", pattern(5000));
    writeMedia("cut.xml", pattern(5000));
    // Paths listed here answer as told, the others come from the media folder. A redirect without
    // a status is sent as 302, and chain.xml takes two hops to reach a.xml.
    site.script(R"({
        "/media/404.xml": {"status": 404},
        "/media/500.xml": {"status": 500},
        "/media/moved.xml": {"redirect": "/media/a.xml"},
        "/media/gone.xml": {"redirect": "/media/a.xml", "status": 301},
        "/media/chain.xml": {"redirect": "/media/moved.xml"},
        "/media/to-file.xml": {"redirect": "file:///etc/passwd"},
        "/media/to-ftp.xml": {"redirect": "ftp://127.0.0.1/x"},
        "/media/cut.xml": {"truncate": 100},
        "/media/nolength.xml": {"body": "no length given", "no_length": true}
    })");
    struct Case {
        const char* path;
        bool succeeded;
        long status;
        // True only when the server answered with an error status. A forbidden redirect or a body
        // cut short also fails, but not in this way.
        bool httpFailure;
        std::string body;
    };
    // A failed transfer may already have delivered data: cut.xml hands over 100 of its 5000 bytes
    // and reports status 200. Error pages deliver no body, and a redirect that is not followed
    // keeps its 302.
    const Case cases[] = {
        {"media/a.xml", true, 200, false, pattern(5000)},
        {"media/404.xml", false, 404, true, ""},
        {"media/500.xml", false, 500, true, ""},
        {"media/missing.xml", false, 404, true, ""},
        {"media/moved.xml", true, 200, false, pattern(5000)},
        {"media/gone.xml", true, 200, false, pattern(5000)},
        {"media/chain.xml", true, 200, false, pattern(5000)},
        {"media/to-file.xml", false, 302, false, ""},
        {"media/to-ftp.xml", false, 302, false, ""},
        {"media/cut.xml", false, 200, false, pattern(5000).substr(0, 100)},
        {"media/nolength.xml", true, 200, false, "no length given"},
    };
    for (const Case& c : cases) {
        WFTransferResult result = get(site.root() + c.path);
        EXPECT_EQ(result.succeeded(), c.succeeded) << c.path << ": " << result.error;
        EXPECT_EQ(result.complete, c.succeeded) << c.path;
        EXPECT_EQ(result.httpStatus, c.status) << c.path;
        EXPECT_EQ(result.failedWithHttpStatus(), c.httpFailure) << c.path;
        EXPECT_TRUE(body == c.body) << c.path << ": body of " << body.size() << " bytes";
        if (!c.succeeded) {
            EXPECT_FALSE(result.error.empty()) << c.path;
        }
    }
    // The redirect to a file was never followed: nothing of it arrived.
    for (const vltest::FakeRequest& request : site.requests())
        EXPECT_NE(request.path, "/etc/passwd");

    // Without a length the expected total stays unknown.
    get(site.root() + "media/nolength.xml");
    // Without a report the loop below would pass without checking anything.
    ASSERT_FALSE(progress.empty());
    for (const auto& [received, total] : progress)
        EXPECT_EQ(total, 0) << "at " << received << " bytes";

    // Error statuses can count as complete transfers when asked.
    WFTransferResult result = get(site.root() + "media/500.xml", WFTransferKind::Small, false);
    // The two answers differ here: complete says the exchange ran to its end, while succeeded also
    // asks for a good status.
    EXPECT_TRUE(result.complete);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.httpStatus, 500);
}

TEST_F(WFTransferTest, RefusedPortAndSilentServersFail)
{
    WFTransferResult refused = get("http://127.0.0.1:" + std::to_string(closedPort()) + "/media/a.xml");
    EXPECT_FALSE(refused.complete);
    EXPECT_FALSE(refused.refused) << "sent, but nobody answered";
    // No answer arrived, so there is no status to report.
    EXPECT_EQ(refused.httpStatus, 0);
    EXPECT_FALSE(refused.error.empty());

    startSite();
    writeMedia("stall.xml", pattern(5000));
    // One path never answers; the other sends 1000 of its 5000 bytes and then goes quiet.
    site.script(R"({"/media/hang.xml": {"hang": true}, "/media/stall.xml": {"stall_after": 1000}})");
    struct Case {
        const char* path;
        WFTransferKind kind;
    };
    const Case cases[] = {
        {"media/hang.xml", WFTransferKind::Small},
        {"media/hang.xml", WFTransferKind::FileDownload},
        {"media/stall.xml", WFTransferKind::FileDownload},
    };
    for (const Case& c : cases) {
        WFTransferResult result = get(site.root() + c.path, c.kind);
        EXPECT_FALSE(result.complete) << c.path;
        EXPECT_EQ(result.code, 28) << c.path << ": ended by a time-out, " << result.error;
        // A time-out is not an abort: that flag is kept for transfers stopped from this side.
        EXPECT_FALSE(result.aborted);
    }
}

TEST_F(WFTransferTest, OnlyHttpAndHttpsAndTheHashStaysSafe)
{
    startSite();
    writeMedia("a.xml", "data");
    struct Case {
        std::string address;
        bool refused;
    };
    // Only addresses with an http or https scheme are sent, so one without a scheme is refused
    // too. A password hash over plain http may go to this machine but not to another host, however
    // the parameter's letters are cased. The ftp and gopher addresses use the site's real port, so
    // an attempt to connect would find someone there.
    const Case cases[] = {
        {"file:///etc/passwd", true},
        {"ftp://127.0.0.1:" + std::to_string(site.port()) + "/a.xml", true},
        {"gopher://127.0.0.1:" + std::to_string(site.port()) + "/", true},
        {"127.0.0.1:" + std::to_string(site.port()) + "/media/a.xml", true},
        {"http://files.example/download.aspx?filename=a&passwordhash=s3cret", true},
        {"http://files.example/download.aspx?PasswordHash=s3cret", true},
        {site.root() + "download.aspx?filename=a.xml&username=u&passwordhash=s3cret", false},
        {site.root() + "media/a.xml", false},
    };
    for (const Case& c : cases) {
        WFTransferResult result = get(c.address);
        EXPECT_EQ(result.refused, c.refused) << c.address;
        if (c.refused) {
            EXPECT_FALSE(result.complete);
            // A code of -1 marks a transfer turned down before anything was sent.
            EXPECT_EQ(result.code, -1) << "not sent: " << c.address;
            // The error text may be logged, so it must not repeat the hash from the address.
            EXPECT_EQ(result.error.find("s3cret"), std::string::npos);
        } else {
            EXPECT_TRUE(result.succeeded()) << c.address << ": " << result.error;
            EXPECT_EQ(body, "data");
        }
    }
    std::vector<vltest::FakeRequest> requests = site.requests();
    // Only the two allowed cases may show up at the site, which proves the refusals from the
    // receiving side as well.
    ASSERT_EQ(requests.size(), 2u) << site.logText();
    EXPECT_EQ(requests[0].path, "/download.aspx");
    EXPECT_EQ(requests[0].query["passwordhash"], "s3cret") << "to this machine the hash may go";
    EXPECT_EQ(requests[1].path, "/media/a.xml");
}

TEST_F(WFTransferTest, SelfSignedCertificateIsRefused)
{
    std::string cert, key, error;
    // Skips the test where no certificate can be made, as that says nothing about the transfers.
    if (!vltest::FakeLessonSite::makeSelfSignedCertificate(scratch, cert, key, &error))
        GTEST_SKIP() << error;
    writeMedia("a.xml", "secret lesson");
    ASSERT_TRUE(site.start({.folder = scratch, .media = scratch + "/media", .tlsCert = cert, .tlsKey = key}, &error))
        << error;
    ASSERT_EQ(site.root().rfind("https://127.0.0.1:", 0), 0u);
    WFTransferResult result = get(site.root() + "media/a.xml");
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.code, 60) << "peer certificate not trusted: " << result.error;
    EXPECT_EQ(body, "");
    // The connection ends while the certificate is checked, before path or query are sent, so the
    // site has nothing to record.
    EXPECT_TRUE(site.requests().empty()) << "no request went over the untrusted connection";
}

TEST_F(WFTransferTest, WorkerHandsResultsToTheMainLoopInOrder)
{
    startSite();
    writeMedia("1.png", "one");
    writeMedia("2.png", "two!");
    Pump pump;
    WFTransferWorker worker(pump.handOver());
    std::vector<std::string> finished;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<bool> onMainThread;
    for (const char* name : {"1.png", "missing.png", "2.png"}) {
        std::string address = site.root() + "media/" + name;
        // The first function runs on the worker and its result is passed to the second, which runs
        // when the test pumps. The job takes the address by value because the loop variable is
        // gone before it runs.
        bool queued = worker.post<std::string>(
            [address, mainThread] {
                // A failed EXPECT on the worker is still counted for this test.
                EXPECT_NE(std::this_thread::get_id(), mainThread) << "jobs run on the worker";
                std::string received;
                WFTransferRequest request;
                request.address = address;
                request.onData = [&received](const char* data, size_t size) {
                    received.append(data, size);
                    return true;
                };
                WFTransfer transfer;
                return transfer.perform(request).succeeded() ? received : std::string("failed");
            },
            [&finished, &onMainThread, mainThread](std::string text) {
                onMainThread.push_back(std::this_thread::get_id() == mainThread);
                finished.push_back(text);
            });
        ASSERT_TRUE(queued);
    }
    ASSERT_TRUE(pump.run(3));
    // The missing file yields "failed" in its own place, so one failure neither stops the jobs
    // behind it nor changes their order.
    EXPECT_EQ(finished, (std::vector<std::string>{"one", "failed", "two!"}));
    EXPECT_EQ(onMainThread, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(worker.stop());
    EXPECT_FALSE(worker.post([] {})) << "a stopped worker takes no jobs";
}

namespace {

// A site that never answers /media/hang.xml, and limits so long that only a
// stop can end a transfer of it in time.
void stallHang(vltest::FakeLessonSite& site)
{
    // Replaces the short limits from SetUp, which TearDown undoes. Both limits are now 60 seconds,
    // far beyond the ten seconds a pump waits, so a time-out cannot pass for a stop.
    site.script(R"({"/media/hang.xml": {"hang": true}})");
    WFTransferLimits limits;
    limits.lowSpeedSeconds = 60;
    limits.totalTimeoutMs = 60000;
    wfSetTransferLimits(limits);
}

} // namespace

TEST_F(WFTransferTest, StoppingTheWorkerAbortsAStalledTransfer)
{
    startSite();
    stallHang(site);

    Pump pump;
    // Held by pointer so that the test can destroy the worker before it looks at the queue.
    auto worker = std::make_unique<WFTransferWorker>(pump.handOver());
    // Written on the worker's thread and read on this one, hence atomic.
    std::atomic<bool> aborted{false};
    std::atomic<bool> laterJobRan{false};
    const std::string address = site.root() + "media/hang.xml";
    ASSERT_TRUE(worker->post(
        [address, &aborted] {
            WFTransferRequest request;
            request.address = address;
            request.kind = WFTransferKind::FileDownload;
            WFTransfer transfer;
            aborted = transfer.perform(request).aborted;
        },
        [] { ADD_FAILURE() << "no completion after the stop"; }));
    // Waits behind the hanging job, so it can only run if stop lets the queue go on.
    ASSERT_TRUE(worker->post([&laterJobRan] { laterJobRan = true; }));
    // Makes sure the transfer is under way. Stopped any earlier, the first job might be dropped
    // unstarted and the aborted flag would stay false.
    ASSERT_TRUE(site.waitForRequests(1)) << "the request reached the site";

    auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(worker->stop()) << "the worker ended within its grace of one second";
    auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    EXPECT_TRUE(aborted.load()) << "the transfer was aborted, not finished";
    EXPECT_FALSE(laterJobRan.load()) << "jobs not started are dropped";
    worker.reset();
    // Neither the stop nor the destructor may leave a completion behind for a main loop that no
    // longer expects one.
    EXPECT_EQ(pump.queued(), 0u);
}

// A job called off on its own (its scope's flag set) ends its stalled
// transfer while the worker goes on: the next job runs, and a transfer
// after the scope has ended is no longer stopped by that flag.
TEST_F(WFTransferTest, AJobsOwnStopAbortsItsTransferAndTheWorkerGoesOn)
{
    startSite();
    stallHang(site);

    Pump pump;
    WFTransferWorker worker(pump.handOver());
    std::atomic<bool> stop{false};
    std::atomic<bool> aborted{false};
    bool firstDone = false;
    // Needs no atomic: the job writes it before its completion passes through the pump's lock, and
    // the test reads it after running that completion.
    bool laterFetched = false;
    const std::string root = site.root();
    ASSERT_TRUE(worker.post(
        [root, &stop, &aborted] {
            // The transfer is not given the flag itself; it obeys because it runs while this scope
            // is alive. The scope ends with the job.
            WFTransferStopScope scope(&stop);
            WFTransferRequest request;
            request.address = root + "media/hang.xml";
            request.kind = WFTransferKind::FileDownload;
            WFTransfer transfer;
            aborted = transfer.perform(request).aborted;
        },
        [&firstDone] { firstDone = true; }));
    ASSERT_TRUE(worker.post(
        [root, &laterFetched] {
            WFTransferRequest request;
            request.address = root + "media/missing.xml";
            WFTransfer transfer;
            // The file does not exist, so the transfer ends with a 404. Only the absence of an
            // abort matters here.
            laterFetched = !transfer.perform(request).aborted;
        },
        [] {}));
    ASSERT_TRUE(site.waitForRequests(1)) << "the request reached the site";
    // Stays set for the rest of the test, so the second job runs with the flag raised but without
    // a scope that refers to it.
    stop = true;
    // A job called off this way still delivers its completion, unlike one cut off by stopping the
    // worker, so two are expected.
    ASSERT_TRUE(pump.run(2)) << "both jobs ended";
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(aborted.load()) << "the stalled transfer was aborted by its job's own stop";
    EXPECT_TRUE(laterFetched) << "the next job's transfer ran to its end, the flag still set";
    EXPECT_TRUE(worker.stop());
}
