#include "SCRLGameTimeTrack.h"

#include "CCDirector.h"
#include "CCScheduler.h"
#include "WFLessonSite.h"
#include "WFUrl.h"
#include "WFTransferWorker.h"

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace {

WFTransferWorker* gInstalledWorker = nullptr;

// Completions handed back by the scenes' own worker, waiting for the main
// thread.
struct CompletionQueue {
    std::mutex lock;
    std::deque<std::function<void()>> items;
};

CompletionQueue& completions()
{
    static CompletionQueue queue;
    return queue;
}

// Drains the completion queue from the engine's scheduler.
class CompletionPump : public engine2d::CCObject {
public:
    void pump(float) { runGameTransferCompletions(); }
};

void startPump()
{
    static CompletionPump* pump = nullptr;
    if (pump)
        return;
    pump = new CompletionPump();  // kept for the life of the process
    engine2d::CCDirector::sharedDirector()->getScheduler()->scheduleSelector(
        schedule_selector(CompletionPump::pump), pump, 0.0f, false);
}

std::unique_ptr<WFTransferWorker>& ownWorker()
{
    static std::unique_ptr<WFTransferWorker> worker;
    return worker;
}

// A worker whose completions wait in the queue for the main thread (the
// hand-over is called on the worker thread).
std::unique_ptr<WFTransferWorker> queueingWorker()
{
    auto worker = std::make_unique<WFTransferWorker>([](std::function<void()> done) {
        CompletionQueue& queue = completions();
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.items.push_back(std::move(done));
    });
    startPump();
    return worker;
}

} // namespace

const char* gameTimeTrackAction(int which)
{
    return which == 0 ? "gameSceneStarts" : "gameSceneStops";
}

void gameTimeTrackTrigger(WFTransferWorker& worker, int which, int serverSwitch, const std::string& userId,
                          std::function<void(bool)> done)
{
    sendTimeTrack(worker, serverSwitch, gameTimeTrackAction(which), utf8ToWide(userId), std::move(done));
}

WFTransferWorker& gameTransferWorker()
{
    if (gInstalledWorker)
        return *gInstalledWorker;
    std::unique_ptr<WFTransferWorker>& worker = ownWorker();
    if (!worker)
        worker = queueingWorker();
    return *worker;
}

WFTransferWorker& gameBackgroundWorker()
{
    static std::unique_ptr<WFTransferWorker> worker = queueingWorker();
    return *worker;
}

void setGameTransferWorker(WFTransferWorker* worker)
{
    gInstalledWorker = worker;
}

int runGameTransferCompletions()
{
    int ran = 0;
    for (;;) {
        std::function<void()> next;
        {
            CompletionQueue& queue = completions();
            std::lock_guard<std::mutex> guard(queue.lock);
            if (queue.items.empty())
                break;
            next = std::move(queue.items.front());
            queue.items.pop_front();
        }
        next();
        ++ran;
    }
    return ran;
}
