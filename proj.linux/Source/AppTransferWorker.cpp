#include "AppTransferWorker.h"

#include "WFTransferWorker.h"

#include "platform/linux/CCMainContext.h"

#include <functional>
#include <memory>
#include <utility>

namespace {

std::unique_ptr<WFTransferWorker>& sharedWorker()
{
    static std::unique_ptr<WFTransferWorker> worker;
    return worker;
}

} // namespace

WFTransferWorker& appTransferWorker()
{
    std::unique_ptr<WFTransferWorker>& worker = sharedWorker();
    if (!worker) {
        // Called on the worker thread: an idle source on the default main
        // context runs the completion on the main thread. A completion still
        // queued when the main loop ends is dropped with its source.
        worker = std::make_unique<WFTransferWorker>(&runOnMainContext);
    }
    return *worker;
}

void runOnMainContext(std::function<void()> done)
{
    engine2d::runOnMainContext(std::move(done));
}

void stopAppTransferWorker()
{
    std::unique_ptr<WFTransferWorker>& worker = sharedWorker();
    if (worker)
        worker->stop();
}
