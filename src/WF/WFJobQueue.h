#pragma once
// The job queue behind the worker threads (WFTransferWorker,
// WFBackgroundWorker): jobs posted by the owner thread run one at a time on
// the worker thread, in the order posted, and each job's completion goes to
// the hand-over function once its job has run.
//
// Threads: post and the raising of stop on the owner thread (under lock);
// runJobs on the worker thread; stop may be read anywhere.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

struct WFJobQueue {
    using HandOver = std::function<void(std::function<void()>)>;

    struct Job {
        std::function<void()> work;
        std::function<void()> done;
    };

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::atomic<bool> stop{false};
    HandOver handOver;

    // Queues a job; false (nothing queued) without a job or once stopping.
    bool post(std::function<void()> work, std::function<void()> done)
    {
        if (!work)
            return false;
        std::lock_guard<std::mutex> guard(lock);
        if (stop.load())
            return false;
        jobs.push_back({std::move(work), std::move(done)});
        wake.notify_all();
        return true;
    }

    // Runs the jobs as they come until stop is raised; a completion is no
    // longer handed over once it is.
    void runJobs()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [this] { return stop.load() || !jobs.empty(); });
                if (stop.load())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job.work();
            if (job.done && !stop.load() && handOver)
                handOver(std::move(job.done));
        }
    }
};
