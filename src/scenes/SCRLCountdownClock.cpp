#include "SCRLCountdownClock.h"

#include "WFClock.h"

#include <limits>

namespace scrl {

double CountdownClock::monotonicSeconds()
{
    return static_cast<double>(monotonicMillis()) / 1000.0;
}

void CountdownClock::start(double seconds)
{
    target_ = now_() + seconds;
    running_ = true;
}

void CountdownClock::reset()
{
    running_ = false;
    target_ = kIdleTarget;
}

int CountdownClock::digit() const
{
    const double left = remaining();
    if (!(left >= 1.0))
        return 0;
    // An idle clock's time left does not fit an int.
    if (left >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(left);
}

} // namespace scrl
