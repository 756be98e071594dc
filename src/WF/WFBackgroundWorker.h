#pragma once
// A thread for long work off the main thread that is not a transfer
// (encoding a take, reading a file back): jobs run one after another, in
// the order posted, and each job's completion is handed back to the main
// loop.
//
// The worker knows no main loop: it hands completions to the function the
// caller installs (the scenes post them to the application's main context).
//
// Unlike the transfer worker it never leaves its thread behind: stop waits
// for the job in progress to end. A long job therefore watches stopping()
// (or a cancel flag of its own that the owner raises before stopping) and
// returns soon once it is raised.
//
// Threads:
// - Owner thread (the main thread): the constructor, post, stop, the
//   destructor.
// - Worker thread: the jobs, one at a time; stopping() may be asked there.
// - The hand-over function is called on the worker thread; the completions
//   it is given run wherever it sends them.

#include <functional>
#include <memory>

class WFBackgroundWorker {
public:
    using HandOver = std::function<void(std::function<void()>)>;

    explicit WFBackgroundWorker(HandOver handOver);
    // Stops the worker (see stop).
    ~WFBackgroundWorker();
    WFBackgroundWorker(const WFBackgroundWorker&) = delete;
    WFBackgroundWorker& operator=(const WFBackgroundWorker&) = delete;

    // Queues a job; when it has run, done (when given) goes to the hand-over
    // function. False (nothing queued) once the worker is stopping.
    bool post(std::function<void()> job, std::function<void()> done = {});

    // Jobs not yet started are dropped, no completion is handed over any
    // more, and the call waits for the job in progress to end; the thread
    // has ended when it returns. Later calls do nothing.
    void stop();
    // True from the start of stop on; any thread.
    bool stopping() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
