#include "UpdaterIndicator.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace {

// Tasks on their way to the main thread. They pass through a queue of our
// own rather than as the idle source's data, so the hand-over from one
// thread to the other is ordered by a lock that thread checkers see (GLib's
// own locks are invisible to them). Made once, never destroyed: a detached
// thread may still post while the process ends.
struct MainLoopQueue {
    std::mutex lock;
    std::deque<UpdaterIndicator::Task> tasks;
};

MainLoopQueue& mainLoopQueue()
{
    static MainLoopQueue* queue = new MainLoopQueue();
    return *queue;
}

// Each idle source runs the oldest waiting task: one source is attached per
// task, so none is left behind or run twice.
gboolean runOneTask(gpointer)
{
    MainLoopQueue& queue = mainLoopQueue();
    UpdaterIndicator::Task task;
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        if (queue.tasks.empty())
            return G_SOURCE_REMOVE;
        task = std::move(queue.tasks.front());
        queue.tasks.pop_front();
    }
    task();
    return G_SOURCE_REMOVE;
}

// An idle source on the default main context: the task runs on the thread
// that iterates that context (the main thread), never on the caller's.
void postToMainLoop(UpdaterIndicator::Task task)
{
    MainLoopQueue& queue = mainLoopQueue();
    // The source too is made under the lock, so its later release on the
    // main thread (after runOneTask took the lock) is ordered after it.
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.tasks.push_back(std::move(task));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runOneTask, nullptr, nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

} // namespace

std::shared_ptr<UpdaterIndicator> UpdaterIndicator::create(Hooks hooks)
{
    return std::shared_ptr<UpdaterIndicator>(new UpdaterIndicator(std::move(hooks)));
}

UpdaterIndicator::UpdaterIndicator(Hooks hooks) : m_hooks(std::move(hooks))
{
    // The default main context is made here, on the main thread, before
    // any updater thread posts to it.
    if (!m_hooks.post)
        g_main_context_default();
}

void UpdaterIndicator::post(Task task)
{
    if (m_hooks.post)
        m_hooks.post(std::move(task));
    else
        postToMainLoop(std::move(task));
}

void UpdaterIndicator::setValue(double value)
{
    m_pending.store(value);
    if (m_valuePosted.exchange(true))
        return;
    post([self = shared_from_this()] {
        // Cleared before the value is read: a report made after this read
        // posts again.
        self->m_valuePosted.store(false);
        const double latest = self->m_pending.load();
        if (self->m_detached)
            return;
        self->m_shown = latest;
        if (self->m_hooks.show)
            self->m_hooks.show(latest);
    });
}

void UpdaterIndicator::requestTermination()
{
    post([self = shared_from_this()] {
        if (self->m_hooks.endApplication)
            self->m_hooks.endApplication();
        else
            endApplication();
    });
}

void UpdaterIndicator::threadEnded()
{
    post([self = shared_from_this()] {
        if (self->m_hooks.threadEnded)
            self->m_hooks.threadEnded();
    });
}

void UpdaterIndicator::detach() { m_detached = true; }

void UpdaterIndicator::endApplication()
{
    if (GApplication* application = g_application_get_default()) {
        g_application_quit(application);
        return;
    }
    if (gtk_main_level() > 0) {
        gtk_main_quit();
        return;
    }
    std::fflush(nullptr);
    std::exit(0);
}
