/*
 * Reads the time from the installed clock, or from the system when none is set, and measures
 * intervals in milliseconds.
 */
#include "platform/CCTime.h"

#include <sys/time.h>

namespace engine2d {

namespace {
CCTime::Clock s_clock = nullptr;
} // namespace

int CCTime::gettimeofdayEngine2d(cc_timeval* tp, void*)
{
    if (!tp) {
        return -1;
    }
    if (s_clock) {
        return s_clock(tp);
    }
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0) {
        return -1;
    }
    tp->tv_sec = now.tv_sec;
    tp->tv_usec = now.tv_usec;
    return 0;
}

double CCTime::timersubEngine2d(const cc_timeval* start, const cc_timeval* end)
{
    if (!start || !end) {
        return 0.0;
    }
    const std::int64_t seconds = end->tv_sec - start->tv_sec;
    const std::int64_t micros = end->tv_usec - start->tv_usec;
    // The microsecond part may be negative and then borrows from the seconds: 10 s 900000 to 12 s
    // 100000 gives 2000 - 800 = 1200 ms.
    return static_cast<double>(seconds) * 1000.0 + static_cast<double>(micros) / 1000.0;
}

void CCTime::setClock(Clock clock)
{
    s_clock = clock;
}

} // namespace engine2d
