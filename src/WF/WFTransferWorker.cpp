#include "WFTransferWorker.h"

#include "WFTransfer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

struct WFTransferWorker::State {
    struct Job {
        std::function<void()> work;
        std::function<void()> done;
    };

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::atomic<bool> stop{false};
    bool ended = false;
    HandOver handOver;
    std::thread thread;

    void run()
    {
        wfSetThreadStopFlag(&stop);
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [this] { return stop.load() || !jobs.empty(); });
                if (stop.load())
                    break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job.work();
            if (job.done && !stop.load() && handOver)
                handOver(std::move(job.done));
        }
        wfSetThreadStopFlag(nullptr);
        std::lock_guard<std::mutex> guard(lock);
        jobs.clear();
        ended = true;
        wake.notify_all();
    }
};

WFTransferWorker::WFTransferWorker(HandOver handOver) : m_state(std::make_shared<State>())
{
    wfTransferGlobalInit();
    m_state->handOver = std::move(handOver);
    // The thread keeps the state alive, even when it outlives this object.
    std::shared_ptr<State> state = m_state;
    m_state->thread = std::thread([state] { state->run(); });
}

WFTransferWorker::~WFTransferWorker() { stop(); }

bool WFTransferWorker::post(std::function<void()> job, std::function<void()> done)
{
    if (!job)
        return false;
    std::lock_guard<std::mutex> guard(m_state->lock);
    if (m_state->stop.load())
        return false;
    m_state->jobs.push_back({std::move(job), std::move(done)});
    m_state->wake.notify_all();
    return true;
}

bool WFTransferWorker::stopping() const { return m_state->stop.load(); }

bool WFTransferWorker::stop(std::chrono::milliseconds grace)
{
    if (m_stopped)
        return m_endedInTime;
    m_stopped = true;
    {
        std::unique_lock<std::mutex> guard(m_state->lock);
        m_state->stop.store(true);
        m_state->wake.notify_all();
        m_endedInTime = m_state->wake.wait_for(guard, grace, [this] { return m_state->ended; });
    }
    if (m_endedInTime)
        m_state->thread.join();
    else
        m_state->thread.detach();
    return m_endedInTime;
}
