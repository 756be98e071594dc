/*
 * Tests that the worker runs jobs in order on its own thread and passes each completion to a
 * hand-over function instead of calling it there. Pump plays the receiving thread: the worker
 * pushes completions into its locked queue, and the test thread pops and runs them. The second
 * test stops the worker in the middle of a job and checks what is still allowed to happen
 * afterwards.
 */
#include "WFBackgroundWorker.h"

#include "VLTestSupport.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The main loop of a test: completions queued by the worker, run when the
// test asks.
class Pump {
public:
    // The returned function holds a plain pointer to this Pump, so the Pump must outlive the
    // worker. The tests declare it first for that reason.
    WFBackgroundWorker::HandOver handOver()
    {
        return [this](std::function<void()> completion) {
            std::lock_guard<std::mutex> guard(lock_);
            queue_.push_back(std::move(completion));
        };
    }
    // Runs the queued completions until `count` have run in all (10 s at most).
    bool run(size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ran_ < count && std::chrono::steady_clock::now() < end) {
            std::function<void()> next;
            {
                // The lock covers only taking the completion out. It runs unlocked, so a
                // completion may cause another hand-over without a deadlock.
                std::lock_guard<std::mutex> guard(lock_);
                if (!queue_.empty()) {
                    next = std::move(queue_.front());
                    queue_.pop_front();
                }
            }
            if (next) {
                next();
                ++ran_;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return ran_ >= count;
    }
    size_t queued()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return queue_.size();
    }

private:
    std::mutex lock_;
    std::deque<std::function<void()>> queue_;
    // Counts over the whole life of the Pump, not per call to run, and is touched only by the
    // thread that calls run, so it needs no lock.
    size_t ran_ = 0;
};

TEST(WFBackgroundWorker, JobsRunInOrderOffTheCallerAndCompleteThroughTheHandOver)
{
    Pump pump;
    WFBackgroundWorker worker(pump.handOver());
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> order;  // written by the jobs, read after their completions
    std::vector<int> completed;
    std::atomic<int> offCaller{0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(worker.post(
            [&order, &offCaller, caller, i] {
                // The comparison adds 1 when the job is on another thread, so three jobs must give
                // 3.
                offCaller += std::this_thread::get_id() != caller;
                order.push_back(i);
            },
            [&completed, i] { completed.push_back(i); }));
    }
    // Waiting for all three completions is what makes it sound to read order below without a lock.
    ASSERT_TRUE(pump.run(3));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(completed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(offCaller.load(), 3);
}

// stop waits for the job in progress (which watches stopping()), drops the
// rest and hands nothing over: the thread has ended when it returns, and
// nothing more can be posted.
TEST(WFBackgroundWorker, StopEndsTheThreadAndHandsNothingOver)
{
    Pump pump;
    auto worker = std::make_unique<WFBackgroundWorker>(pump.handOver());
    std::atomic<bool> started{false};
    std::atomic<pid_t> workerThread{0};
    std::atomic<bool> sawStop{false};
    std::atomic<bool> laterJobRan{false};
    WFBackgroundWorker* self = worker.get();
    ASSERT_TRUE(worker->post(
        [self, &started, &sawStop, &workerThread] {
            workerThread = gettid();
            started = true;
            // The time limit turns a stop signal that never arrives into a failed sawStop check
            // instead of a test that hangs.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!self->stopping() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawStop = self->stopping();
        },
        [] { ADD_FAILURE() << "no completion after the stop"; }));
    ASSERT_TRUE(worker->post([&laterJobRan] { laterJobRan = true; }, [] { ADD_FAILURE() << "dropped job"; }));
    // stop must meet a job that is already running. If it came earlier, the first job could be
    // dropped as well and sawStop would stay false.
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Seeing the thread alive first gives the later threadGone check its meaning.
    EXPECT_TRUE(vltest::threadRuns(workerThread.load()));

    worker->stop();
    EXPECT_TRUE(sawStop.load()) << "stop returned before the job in progress ended";
    EXPECT_FALSE(laterJobRan.load()) << "jobs not started are dropped";
    EXPECT_TRUE(vltest::threadGone(workerThread.load())) << "the worker's thread is still there";
    EXPECT_FALSE(worker->post([] {})) << "a stopped worker takes no job";
    worker->stop();  // again: nothing happens
    worker.reset();
    // Read after the worker is destroyed, so this also covers a hand-over made by its destructor.
    EXPECT_EQ(pump.queued(), 0u);
}

} // namespace
