#pragma once
// The "Updating" window: a small GTK window with a progress bar, shown at
// start-up instead of the lesson window when a newer version exists. Its
// controller starts the detached updater thread (Updater.h), which fetches
// and installs that version; the bar follows the download, and the thread
// ends the application once the update script runs.
//
// Threads: main thread only (GTK's). The updater thread reaches the bar and
// the application's end through the main loop (UpdaterIndicator).
//
// Ownership: the window owns its controller; destroying the window
// destroys the controller (the thread goes on, and may still end the
// application, but shows nothing more).

#include "UpdaterIndicator.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>

class UpdatingViewController {
public:
    struct Options {
        // The newer version's number (the application delegate's newver).
        std::function<int()> newver = {};
        // Ends the application; default UpdaterIndicator::endApplication.
        std::function<void()> endApplication = {};
        // Told on the main thread when the updater thread has ended.
        std::function<void()> threadEnded = {};
        // The window joins this application when given.
        GtkApplication* application = nullptr;
        // Whether awakeFromNib starts the updater thread (tests of the
        // window alone leave it off).
        bool startUpdater = true;
    };

    // Makes the window and its controller, shows the window and calls
    // awakeFromNib. GTK must be initialised. The controller lives as long as
    // the window.
    static UpdatingViewController* loadUpdating(Options options);

    // Sets the bar's range (0 to 1) to 0 and starts the updater thread with
    // the version read from newver.
    void awakeFromNib();

    GtkWidget* window() const { return m_window; }
    // The progress indicator of the window.
    GtkProgressBar* theProgressIndicator() const { return m_progress; }
    const std::shared_ptr<UpdaterIndicator>& indicator() const { return m_indicator; }

private:
    explicit UpdatingViewController(Options options);
    ~UpdatingViewController();
    static void onDestroy(GtkWidget* widget, gpointer self);

    Options m_options;
    GtkWidget* m_window = nullptr;
    GtkProgressBar* m_progress = nullptr;
    std::shared_ptr<UpdaterIndicator> m_indicator;
};
