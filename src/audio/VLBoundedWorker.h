#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Runs calls that may never return, one at a time and in the order given, on
// a thread of its own, so that the caller waits for each only as long as it
// chooses. An audio host is such a callee: a JACK server that hangs (stopped,
// or stuck on a device) leaves every request to it blocked for as long as it
// hangs, and a library that waits for a callback the dead server will never
// run waits for ever.
//
// A call the caller stopped waiting for still runs to its end, and so do the
// calls queued behind it; a job that opens something checks, when it is
// done, whether anybody still wants it (see run).
//
// Threads: run, post and waitIdle from any thread (the audio stream module
// uses the main thread); the jobs run on the worker's thread. The worker's
// state is never destroyed: a job stuck in a host call may outlive every
// owner, up to the process's exit, which does not wait for it.
class VLBoundedWorker {
public:
    VLBoundedWorker();
    ~VLBoundedWorker();
    VLBoundedWorker(const VLBoundedWorker&) = delete;
    VLBoundedWorker& operator=(const VLBoundedWorker&) = delete;

    // Runs job after the calls before it and waits up to seconds for it to
    // end; false when it has not ended by then (it still runs, later).
    bool run(std::function<void()> job, double seconds);
    // Queues job without waiting for it.
    void post(std::function<void()> job);
    // Waits up to seconds for every call queued so far to end; false if one
    // has not.
    bool waitIdle(double seconds);
    // Whether a call is running or queued.
    bool busy() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
