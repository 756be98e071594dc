#include "SCRLCountdownClock.h"

#include <cmath>
#include <limits>

namespace scrl {

int countdownDigit(double remaining)
{
    if (!(remaining > 0.0))
        return 0;
    // An idle clock's time left does not fit an int.
    if (remaining >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    // Rounded up, as a countdown is read: 3, 2, 1, then playback starts.
    return static_cast<int>(std::ceil(remaining));
}

} // namespace scrl
