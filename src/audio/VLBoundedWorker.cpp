#include "VLBoundedWorker.h"

#include <chrono>
#include <cstdint>
#include <thread>

struct VLBoundedWorker::State {
    mutable std::mutex mutex;
    std::condition_variable wake;  // a job was queued, or the worker was asked to end
    std::condition_variable done;  // a job ended
    std::deque<std::function<void()>> jobs;
    uint64_t queued = 0;    // jobs queued since the start
    uint64_t finished = 0;  // jobs ended since the start
    bool ending = false;
};

namespace {

std::chrono::steady_clock::time_point deadlineIn(double seconds)
{
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

VLBoundedWorker::VLBoundedWorker() : state_(std::make_shared<State>())
{
    // The thread holds the state: it may be blocked in a host call when the
    // worker goes, and must find its queue and mutex still there when it
    // comes back.
    std::thread([state = state_] {
        std::unique_lock<std::mutex> lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [&] { return state->ending || !state->jobs.empty(); });
            if (state->jobs.empty())
                return;
            std::function<void()> job = std::move(state->jobs.front());
            state->jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;  // what the job held goes on this thread, outside the lock
            lock.lock();
            ++state->finished;
            state->done.notify_all();
        }
    }).detach();
}

VLBoundedWorker::~VLBoundedWorker()
{
    // The thread ends once the jobs queued so far have run; nobody waits.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->ending = true;
    state_->wake.notify_all();
}

void VLBoundedWorker::post(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    ++state_->queued;
    state_->wake.notify_all();
}

bool VLBoundedWorker::run(std::function<void()> job, double seconds)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    const uint64_t mine = ++state_->queued;
    state_->wake.notify_all();
    // Jobs end in the order they were queued.
    return state_->done.wait_until(lock, deadlineIn(seconds), [&] { return state_->finished >= mine; });
}

bool VLBoundedWorker::waitIdle(double seconds)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    const uint64_t all = state_->queued;
    return state_->done.wait_until(lock, deadlineIn(seconds), [&] { return state_->finished >= all; });
}

bool VLBoundedWorker::busy() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->finished < state_->queued;
}
