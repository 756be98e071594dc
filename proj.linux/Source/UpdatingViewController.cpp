/*
 * Builds a fixed-size window with a label and a progress bar, and runs a detached updater thread
 * whose reports reach the bar through a shared UpdaterIndicator. The constructor lays out the
 * widgets and makes the indicator before awakeFromNib passes it to the thread. The "destroy"
 * signal ends the controller's life, while the thread's own reference keeps the indicator alive.
 */
#include "UpdatingViewController.h"

#include "Updater.h"

#include <thread>

UpdatingViewController* UpdatingViewController::loadUpdating(Options options)
{
    auto* controller = new UpdatingViewController(std::move(options));
    controller->awakeFromNib();
    return controller;
}

UpdatingViewController::UpdatingViewController(Options options) : m_options(std::move(options))
{
    if (m_options.application) {
        m_window = gtk_application_window_new(m_options.application);
        // A small progress window: the application's menus stay off it.
        gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(m_window), FALSE);
    } else
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), "Updating");
    gtk_window_set_default_size(GTK_WINDOW(m_window), 360, -1);
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_position(GTK_WINDOW(m_window), GTK_WIN_POS_CENTER);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 20);
    GtkWidget* label = gtk_label_new("Downloading the new version\u2026");
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    m_progress = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(m_progress), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), box);
    // This signal is what deletes the controller, so it has to come from new; the private
    // destructor keeps outside code from deleting it.
    g_signal_connect(m_window, "destroy", G_CALLBACK(onDestroy), this);

    UpdaterIndicator::Hooks hooks;
    GtkProgressBar* bar = m_progress;
    // Holds the bare bar pointer, which is valid only until the indicator is detached. Clamps the
    // value: 1.2 shows as 1.0, -0.1 as 0.0.
    hooks.show = [bar](double value) { gtk_progress_bar_set_fraction(bar, value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value); };
    hooks.endApplication = m_options.endApplication;
    hooks.threadEnded = m_options.threadEnded;
    m_indicator = UpdaterIndicator::create(std::move(hooks));

    gtk_widget_show_all(m_window);
}

UpdatingViewController::~UpdatingViewController() = default;

void UpdatingViewController::onDestroy(GtkWidget*, gpointer self)
{
    auto* controller = static_cast<UpdatingViewController*>(self);
    // The bar goes with the window: the thread's later reports show nothing.
    controller->m_indicator->detach();
    delete controller;
}

void UpdatingViewController::awakeFromNib()
{
    // The bar runs from 0 to 1 and starts empty.
    gtk_progress_bar_set_fraction(m_progress, 0.0);
    if (!m_options.startUpdater)
        return;
    // Read here on the main thread; the updater thread gets only the number, 0 when no newver was
    // given.
    const int version = m_options.newver ? m_options.newver() : 0;
    std::thread(UpdaterThread, version, m_indicator).detach();
}
