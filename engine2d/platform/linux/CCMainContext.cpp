#include "CCMainContext.h"

#include <glib.h>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace engine2d {

namespace {

gboolean runWork(gpointer data)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(data);
#endif
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void deleteWork(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

} // namespace

void runOnMainContext(std::function<void()> work)
{
    auto* held = new std::function<void()>(std::move(work));
#if defined(__SANITIZE_THREAD__)
    // GLib's own locks hand the work over, and the thread sanitizer does
    // not see them (GLib is not built with it): it is told here.
    __tsan_release(held);
#endif
    g_idle_add_full(G_PRIORITY_DEFAULT, &runWork, held, &deleteWork);
}

} // namespace engine2d
