// The engine's clock: seconds and microseconds since the epoch. Tests may
// install a manual clock in place of the system's. Main thread only.
#pragma once

#include <cstdint>

namespace engine2d {

struct cc_timeval {
    std::int64_t tv_sec;  // seconds (64 bits: no year-2038 stop)
    std::int64_t tv_usec; // microseconds, 0 to 999999
};

class CCTime {
public:
    using Clock = int (*)(cc_timeval* tp);

    // The current time; 0 on success, -1 (with *tp unchanged) on failure.
    static int gettimeofdayEngine2d(cc_timeval* tp, void* tzp);
    // Milliseconds from start to end; 0 when either is null. The seconds
    // are subtracted in integers first, so large times keep their precision.
    static double timersubEngine2d(const cc_timeval* start, const cc_timeval* end);
    // Installs a clock in place of the system's; null restores it.
    static void setClock(Clock clock);
};

} // namespace engine2d
