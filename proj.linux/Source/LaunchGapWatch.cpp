/*
 * Measures how long the GLib main loop goes without running a 1 ms timer between a press and the
 * game. pressed() stamps the start, onTick() keeps the largest difference between neighbouring
 * stamps, and shown() prints the result and removes the timer.
 */
#include "LaunchGapWatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

LaunchGapWatch::LaunchGapWatch() : m_enabled(requested()) {}

// The timer source holds a bare pointer to this object, so it has to be removed before the object
// goes.
LaunchGapWatch::~LaunchGapWatch()
{
    stop();
}

bool LaunchGapWatch::requested()
{
    const char* value = std::getenv("VLONE_LAUNCH_GAPS");
    return value && *value && std::strcmp(value, "0") != 0;
}

void LaunchGapWatch::pressed()
{
    if (!m_enabled || m_source != 0)
        return;
    m_lastUs = g_get_monotonic_time();
    m_longestUs = 0;
    m_source = g_timeout_add_full(G_PRIORITY_HIGH, 1, &LaunchGapWatch::onTick, this, nullptr);
}

void LaunchGapWatch::shown(const std::string& who)
{
    // Without a running timer there is no start stamp to measure from.
    if (m_source == 0)
        return;
    // The gap that ends now counts too.
    m_longestUs = std::max(m_longestUs, g_get_monotonic_time() - m_lastUs);
    std::printf("launch: the main loop was held at most %lld ms from the press to the game (%s)\n",
                static_cast<long long>(longestGapMs()), who.c_str());
    std::fflush(stdout);
    stop();
}

void LaunchGapWatch::stop()
{
    if (m_source != 0)
        g_source_remove(m_source);
    m_source = 0;
}

gboolean LaunchGapWatch::onTick(gpointer self)
{
    auto* watch = static_cast<LaunchGapWatch*>(self);
    const int64_t now = g_get_monotonic_time();
    watch->m_longestUs = std::max(watch->m_longestUs, now - watch->m_lastUs);
    watch->m_lastUs = now;
    return G_SOURCE_CONTINUE;
}
