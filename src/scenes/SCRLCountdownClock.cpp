#include "SCRLCountdownClock.h"

#include <limits>

namespace scrl {

int countdownDigit(double remaining)
{
    if (!(remaining >= 1.0))
        return 0;
    // An idle clock's time left does not fit an int.
    if (remaining >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(remaining);
}

} // namespace scrl
