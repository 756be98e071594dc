// app_startup_bare: the yardstick of the start-up benchmark. A bare
// WebKitGTK window (GtkApplication, one web view) loads the address given
// and prints, as VLOne does under VLONE_STARTUP_TIME, the time from process
// start to the first finished load; then it ends.
//   app_startup_bare URL
#include "StartupClock.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer application)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    std::printf("start-up: first page loaded %lld ms after the process started\n", millisSinceProcessStart());
    std::fflush(stdout);
    g_application_quit(G_APPLICATION(application));
}

void onActivate(GtkApplication* application, gpointer address)
{
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
    GtkWidget* view = webkit_web_view_new();
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), application);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), static_cast<const char*>(address));
    gtk_widget_show_all(window);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: app_startup_bare URL\n");
        return 2;
    }
    GtkApplication* application = gtk_application_new("com.velmora.VLOneBareWebView", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(onActivate), argv[1]);
    char* args[] = {argv[0], nullptr};
    const int status = g_application_run(G_APPLICATION(application), 1, args);
    g_object_unref(application);
    return status;
}
