#include "AppTransferWorker.h"

#include "WFTransferWorker.h"

#include <glib.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

std::unique_ptr<WFTransferWorker>& sharedWorker()
{
    static std::unique_ptr<WFTransferWorker> worker;
    return worker;
}

gboolean runCompletion(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void deleteCompletion(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

} // namespace

WFTransferWorker& appTransferWorker()
{
    std::unique_ptr<WFTransferWorker>& worker = sharedWorker();
    if (!worker) {
        // Called on the worker thread: an idle source on the default main
        // context runs the completion on the main thread. A completion still
        // queued when the main loop ends is dropped with its source.
        worker = std::make_unique<WFTransferWorker>([](std::function<void()> done) {
            g_idle_add_full(G_PRIORITY_DEFAULT, &runCompletion, new std::function<void()>(std::move(done)),
                            &deleteCompletion);
        });
    }
    return *worker;
}

void stopAppTransferWorker()
{
    std::unique_ptr<WFTransferWorker>& worker = sharedWorker();
    if (worker)
        worker->stop();
}
