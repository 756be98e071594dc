#include "AppTransferWorker.h"

#include "WFTransferWorker.h"

#include <glib.h>

#include <functional>
#include <memory>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

std::unique_ptr<WFTransferWorker>& sharedWorker()
{
    static std::unique_ptr<WFTransferWorker> worker;
    return worker;
}

gboolean runCompletion(gpointer data)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(data);
#endif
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
        worker = std::make_unique<WFTransferWorker>(&runOnMainContext);
    }
    return *worker;
}

void runOnMainContext(std::function<void()> done)
{
    auto* held = new std::function<void()>(std::move(done));
#if defined(__SANITIZE_THREAD__)
    // GLib's own locks hand the completion over, and the thread sanitizer
    // does not see them (GLib is not built with it): it is told here.
    __tsan_release(held);
#endif
    g_idle_add_full(G_PRIORITY_DEFAULT, &runCompletion, held, &deleteCompletion);
}

void stopAppTransferWorker()
{
    std::unique_ptr<WFTransferWorker>& worker = sharedWorker();
    if (worker)
        worker->stop();
}
