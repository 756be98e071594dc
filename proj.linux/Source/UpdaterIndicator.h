#pragma once
// The updater thread's way to the main thread: the download's progress for
// the progress bar of the updating window, the request to end the
// application, and the news that the thread has ended.
//
// Threads: setValue, requestTermination and threadEnded are called on the
// updater thread (any thread will do); each hands its work to the main loop
// through the post function, and the hooks run there, on the main thread.
// detach and value are for the main thread. Progress reports are coalesced:
// at most one is waiting in the main loop at a time, and it shows the latest
// value when it runs.
//
// The indicator is shared (std::shared_ptr) between the window and the
// detached thread, so either may go first.

#include <atomic>
#include <functional>
#include <memory>

class UpdaterIndicator : public std::enable_shared_from_this<UpdaterIndicator> {
public:
    using Task = std::function<void()>;

    struct Hooks {
        // Shows a value from 0 to 1 (the window's progress bar).
        std::function<void(double value)> show = {};
        // Ends the application. When not given, the application's own end
        // (endApplication below).
        std::function<void()> endApplication = {};
        // Told that the updater thread has ended (tests wait for it).
        std::function<void()> threadEnded = {};
        // Hands a task to the main thread. When not given, the task goes to
        // GLib's default main context as an idle source.
        std::function<void(Task)> post = {};
    };

    static std::shared_ptr<UpdaterIndicator> create(Hooks hooks);

    // Any thread.
    void setValue(double value);
    void requestTermination();
    void threadEnded();

    // Main thread: the window is gone; nothing more is shown (the end of the
    // application is still carried out).
    void detach();
    // Main thread: the value last shown (0 before any).
    double value() const { return m_shown; }

    // The application's end: quits the default GApplication, else leaves
    // gtk_main, else exits the process with status 0.
    static void endApplication();

private:
    explicit UpdaterIndicator(Hooks hooks);
    void post(Task task);

    Hooks m_hooks;
    std::atomic<double> m_pending{0.0};
    std::atomic<bool> m_valuePosted{false};
    bool m_detached = false;
    double m_shown = 0.0;
};
