#include "UpdaterIndicator.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

gboolean runTask(gpointer data)
{
    (*static_cast<UpdaterIndicator::Task*>(data))();
    return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) { delete static_cast<UpdaterIndicator::Task*>(data); }

// An idle source on the default main context: it runs on the thread that
// iterates that context (the main thread), never on the caller's.
void postToMainLoop(UpdaterIndicator::Task task)
{
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runTask, new UpdaterIndicator::Task(std::move(task)), deleteTask);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

} // namespace

std::shared_ptr<UpdaterIndicator> UpdaterIndicator::create(Hooks hooks)
{
    return std::shared_ptr<UpdaterIndicator>(new UpdaterIndicator(std::move(hooks)));
}

UpdaterIndicator::UpdaterIndicator(Hooks hooks) : m_hooks(std::move(hooks)) {}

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
