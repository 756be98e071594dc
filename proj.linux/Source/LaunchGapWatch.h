#pragma once
// How long the window's main loop is held while a launch goes from the
// press to the game, for the launch benchmark (bench/launch-gap): when
// VLONE_LAUNCH_GAPS asks for it, a press on the page starts a watch that
// ticks on the main loop every millisecond at high priority, and the
// launch's game shown ends it with one line:
//   "launch: the main loop was held at most N ms from the press to the game (WHO)"
// Nothing is watched otherwise.
//
// Threads: main thread only.

#include <glib.h>

#include <cstdint>
#include <string>

class LaunchGapWatch {
public:
    LaunchGapWatch();
    ~LaunchGapWatch();
    LaunchGapWatch(const LaunchGapWatch&) = delete;
    LaunchGapWatch& operator=(const LaunchGapWatch&) = delete;

    // A press on the page: the watch starts, unless it runs.
    void pressed();
    // The launch's game shows: the line, and the watch ends.
    void shown(const std::string& who);
    // The launch ended otherwise: the watch ends without a line.
    void stop();

    // True when the environment asks for the watch (VLONE_LAUNCH_GAPS set
    // to anything but "" or "0").
    static bool requested();
    // The longest gap between two ticks so far, in milliseconds.
    int64_t longestGapMs() const { return m_longestUs / 1000; }

private:
    static gboolean onTick(gpointer self);

    bool m_enabled = false;
    guint m_source = 0;
    int64_t m_lastUs = 0;
    int64_t m_longestUs = 0;
};
