/*
 * Runs posted jobs on one thread, on top of WFJobQueue's lock, queue and stop flag. The thread
 * installs that flag for its transfers, so one store in stop reaches them too; stop then waits for
 * run to set ended.
 */
#include "WFTransferWorker.h"

#include "WFJobQueue.h"
#include "WFTransfer.h"

#include <thread>

struct WFTransferWorker::State : WFJobQueue {
    bool ended = false;
    std::thread thread;

    void run()
    {
        wfSetThreadStopFlag(&stop);
        runJobs();
        wfSetThreadStopFlag(nullptr);
        // Setting ended under the lock keeps a waiting stop from missing the wake-up.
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
    return m_state->post(std::move(job), std::move(done));
}

bool WFTransferWorker::stopping() const { return m_state->stop.load(); }

bool WFTransferWorker::stop(std::chrono::milliseconds grace)
{
    // A thread can be joined or detached only once, and the destructor calls stop again.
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
