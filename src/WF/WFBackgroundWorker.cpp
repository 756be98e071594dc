/*
 * Runs posted jobs on one thread over a WFJobQueue, whose lock, job list and stop flag the public
 * calls share with it.
 */
#include "WFBackgroundWorker.h"

#include "WFJobQueue.h"

#include <thread>

struct WFBackgroundWorker::State : WFJobQueue {
    std::thread thread;
};

WFBackgroundWorker::WFBackgroundWorker(HandOver handOver) : m_state(std::make_shared<State>())
{
    // Set before the thread starts, so the worker sees it without locking.
    m_state->handOver = std::move(handOver);
    State* state = m_state.get();
    m_state->thread = std::thread([state] { state->runJobs(); });
}

WFBackgroundWorker::~WFBackgroundWorker() { stop(); }

bool WFBackgroundWorker::post(std::function<void()> job, std::function<void()> done)
{
    return m_state->post(std::move(job), std::move(done));
}

bool WFBackgroundWorker::stopping() const { return m_state->stop.load(); }

void WFBackgroundWorker::stop()
{
    std::deque<WFJobQueue::Job> dropped;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->stop.store(true);
        dropped.swap(m_state->jobs);
        m_state->wake.notify_all();
    }
    // After the first stop the thread is no longer joinable, so a repeated call, such as the
    // destructor's, skips the join.
    if (m_state->thread.joinable())
        m_state->thread.join();
    // The dropped jobs are destroyed here, on the owner's thread, after the
    // worker has ended.
}
