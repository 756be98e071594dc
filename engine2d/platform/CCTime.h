// The engine's clock: seconds and microseconds since the epoch. Tests may
// install a manual clock in place of the system's. Main thread only.
#pragma once

namespace engine2d {

struct cc_timeval {
    long tv_sec;  // seconds
    long tv_usec; // microseconds
};

class CCTime {
public:
    using Clock = int (*)(cc_timeval* tp);

    // The current time; 0 on success, -1 (with *tp unchanged) on failure.
    static int gettimeofdayEngine2d(cc_timeval* tp, void* tzp);
    // Installs a clock in place of the system's; null restores it.
    static void setClock(Clock clock);
};

} // namespace engine2d
