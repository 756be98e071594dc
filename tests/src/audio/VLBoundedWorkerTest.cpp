#include "VLBoundedWorker.h"

#include "JackTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A call that blocks until it is let go, as a request to a hung server does.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [&] { return open; });
    }
    void letGo()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
};

// A call that never comes back is waited for only as long as the caller
// chose; the calls queued behind it wait with it and run, in order, once it
// is let go; the worker is idle again after them.
TEST(BoundedWorker, ACallStuckInAHostIsWaitedForOnlyUpToItsBound)
{
    VLBoundedWorker worker;
    auto gate = std::make_shared<Gate>();
    auto order = std::make_shared<std::vector<int>>();
    auto orderMutex = std::make_shared<std::mutex>();
    const auto note = [order, orderMutex](int n) {
        std::lock_guard<std::mutex> lock(*orderMutex);
        order->push_back(n);
    };

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker.run(
        [gate, note] {
            gate->pass();
            note(1);
        },
        0.2))
        << "a call that does not come back is given up";
    EXPECT_FALSE(worker.run([note] { note(2); }, 0.2)) << "a call queued behind a stuck one waits with it";
    worker.post([note] { note(3); });
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.4);
    EXPECT_LT(waited, 20.0);
    EXPECT_TRUE(worker.busy());
    EXPECT_FALSE(worker.waitIdle(0.05));

    gate->letGo();
    ASSERT_TRUE(worker.waitIdle(20.0)) << "the calls ran once the stuck one came back";
    EXPECT_FALSE(worker.busy());
    {
        std::lock_guard<std::mutex> lock(*orderMutex);
        EXPECT_EQ(*order, (std::vector<int>{1, 2, 3}));
    }
    std::atomic<bool> ran{false};
    EXPECT_TRUE(worker.run([&] { ran = true; }, 20.0)) << "a call that comes back is waited for to its end";
    EXPECT_TRUE(ran.load());
}

// A worker that goes while a call is stuck leaves the call its state: the
// call, let go later, ends without touching freed memory (checked by the
// sanitizers).
TEST(BoundedWorker, AWorkerGoneWhileACallIsStuckLeavesTheCallItsState)
{
    auto gate = std::make_shared<Gate>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        VLBoundedWorker worker;
        EXPECT_FALSE(worker.run([gate] { gate->pass(); }, 0.05));
        worker.post([ended] { ended->store(true); });
    }
    gate->letGo();
    EXPECT_TRUE(vltest::waitUntil([&] { return ended->load(); }, 20.0)) << "the calls queued before it went still ran";
}

} // namespace
