#include "ApplicationMain.h"

#include "AppTransferWorker.h"
#include "NSAppDelegate.h"
#include "SCRLBackgroundWorker.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// The running application and its suspend inhibitor (0: none in place).
GtkApplication* s_application = nullptr;
guint s_inhibitor = 0;

constexpr guint kActivitySeconds = 30;

gboolean firstActivity(gpointer info)
{
    activityTimerCallback(info);
    return G_SOURCE_REMOVE;
}

void releaseInhibitor(GApplication*, gpointer)
{
    if (s_application && s_inhibitor != 0)
        gtk_application_uninhibit(s_application, s_inhibitor);
    s_inhibitor = 0;
}

gboolean onTerminateSignal(gpointer)
{
    // The system asks the application to end: nothing is asked of the
    // player.
    if (NSAppDelegate* delegate = NSAppDelegate::shared())
        delegate->terminate(false);
    return G_SOURCE_CONTINUE;
}

} // namespace

gboolean activityTimerCallback(gpointer)
{
    // Suspend only: the display may still dim and lock, as the user's
    // settings say.
    if (s_application && s_inhibitor == 0 && g_application_get_is_registered(G_APPLICATION(s_application))) {
        s_inhibitor = gtk_application_inhibit(s_application, gtk_application_get_active_window(s_application),
                                              GTK_APPLICATION_INHIBIT_SUSPEND, "A guitar lesson may be running");
    }
    return G_SOURCE_CONTINUE;
}

int applicationMain(int argc, char** argv)
{
    // Lines reach a pipe as they are printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The timer fires at once when the main loop starts, then every 30 s;
    // modal dialogs run the same main context, so it fires during them too.
    const guint first = g_timeout_add_full(G_PRIORITY_DEFAULT, 0, &firstActivity, nullptr, nullptr);
    const guint timer = g_timeout_add_seconds(kActivitySeconds, &activityTimerCallback, nullptr);

    const int status = NSApplicationMain(argc, argv);

    g_source_remove(timer);
    if (GSource* source = g_main_context_find_source_by_id(nullptr, first))
        g_source_destroy(source);
    return status;
}

int NSApplicationMain(int argc, char** argv)
{
    // A compatibility-profile GL context: the engine's shaders and
    // client-side vertex arrays need it.
    setenv("GDK_GL", "legacy", 1);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "VLOne: cannot open a display\n");
        return 1;
    }
    // GTK took the locale from the environment; numbers stay with '.'.
    std::setlocale(LC_NUMERIC, "C");

    // One instance: a second start hands its URLs to the running one over
    // D-Bus ("open") and ends.
    GtkApplication* application = gtk_application_new("com.velmora.VLOne", G_APPLICATION_HANDLES_OPEN);
    s_application = application;
    g_signal_connect(application, "shutdown", G_CALLBACK(releaseInhibitor), nullptr);
    const guint term = g_unix_signal_add(SIGTERM, &onTerminateSignal, nullptr);
    const guint interrupt = g_unix_signal_add(SIGINT, &onTerminateSignal, nullptr);
    int status = 0;
    {
        NSAppDelegate delegate(application);
        status = g_application_run(G_APPLICATION(application), argc, argv);
        // A take still being submitted cannot reach the page any more: it is
        // called off and its recording removed; no worker thread outlives
        // the main loop.
        endSceneBackgroundWork();
        stopAppTransferWorker();
    }
    g_source_remove(term);
    g_source_remove(interrupt);
    s_application = nullptr;
    g_object_unref(application);
    return status;
}
