#include "WFBackgroundWorker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

struct WFBackgroundWorker::State {
    struct Job {
        std::function<void()> work;
        std::function<void()> done;
    };

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::atomic<bool> stop{false};
    HandOver handOver;
    std::thread thread;

    void run()
    {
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
    }
};

WFBackgroundWorker::WFBackgroundWorker(HandOver handOver) : m_state(std::make_shared<State>())
{
    m_state->handOver = std::move(handOver);
    State* state = m_state.get();
    m_state->thread = std::thread([state] { state->run(); });
}

WFBackgroundWorker::~WFBackgroundWorker() { stop(); }

bool WFBackgroundWorker::post(std::function<void()> job, std::function<void()> done)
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

bool WFBackgroundWorker::stopping() const { return m_state->stop.load(); }

void WFBackgroundWorker::stop()
{
    std::deque<State::Job> dropped;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->stop.store(true);
        dropped.swap(m_state->jobs);
        m_state->wake.notify_all();
    }
    if (m_state->thread.joinable())
        m_state->thread.join();
    // The dropped jobs are destroyed here, on the owner's thread, after the
    // worker has ended.
}
