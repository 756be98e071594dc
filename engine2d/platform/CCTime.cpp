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

void CCTime::setClock(Clock clock)
{
    s_clock = clock;
}

} // namespace engine2d
