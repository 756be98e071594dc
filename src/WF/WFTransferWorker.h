#pragma once
// A thread that runs transfers (and anything that blocks on them, such as a
// lesson download) off the main thread, one job after another, and hands
// each job's completion back to the main loop.
//
// The worker knows no main loop: it hands completions to the function the
// caller installs (the application posts them to its GLib main context; a
// test queues them and pumps them itself).
//
// Threads:
// - Owner thread (the main thread): the constructor, post, stop, the
//   destructor. The constructor runs libcurl's process-wide initialisation
//   before the thread starts.
// - Worker thread: the jobs, one at a time, in the order posted. Transfers
//   made there are aborted from their progress callback once stop is called.
// - The hand-over function is called on the worker thread; the completions
//   it is given run wherever it sends them.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class WFTransferWorker {
public:
    using HandOver = std::function<void(std::function<void()>)>;

    explicit WFTransferWorker(HandOver handOver);
    // Stops the worker (see stop).
    ~WFTransferWorker();
    WFTransferWorker(const WFTransferWorker&) = delete;
    WFTransferWorker& operator=(const WFTransferWorker&) = delete;

    // Queues a job; when it has run, done (when given) goes to the hand-over
    // function. False (nothing queued) once the worker is stopping.
    bool post(std::function<void()> job, std::function<void()> done = {});

    // Queues a job with a result; done receives it through the hand-over.
    template <typename Result>
    bool post(std::function<Result()> job, std::function<void(Result)> done)
    {
        auto result = std::make_shared<Result>();
        return post([job = std::move(job), result] { *result = job(); },
                    [done = std::move(done), result] {
                        if (done)
                            done(std::move(*result));
                    });
    }

    // Tells the worker to stop: jobs not yet started are dropped, a transfer
    // in progress is aborted, and no completion is handed over any more.
    // Waits for the thread at most `grace`; true when it ended in that time
    // (otherwise it is left to end on its own). Later calls answer at once.
    bool stop(std::chrono::milliseconds grace = std::chrono::seconds(1));
    bool stopping() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    bool m_stopped = false;
    bool m_endedInTime = false;
};
