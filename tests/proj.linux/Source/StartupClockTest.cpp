/*
 * Checks that the time since process start is plausible, and that VLONE_STARTUP_TIME asks for the
 * startup time when set to "1" or "yes" but not when unset, empty or "0".
 */
#include "StartupClock.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(StartupClock, TheProcessStartedNoEarlierThanNowAndNotLongAgo)
{
    const long long millis = millisSinceProcessStart();
    // The kernel counts in clock ticks (10 ms): the start may read a tick late.
    EXPECT_GE(millis, -10);
    EXPECT_LT(millis, 24LL * 3600 * 1000) << "a test process younger than a day";
}

TEST(StartupClock, TheSwitchAsksForTheTime)
{
    struct Case {
        const char* value;
        bool asked;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const Case& c : cases) {
        // setenv needs a real string, so a null value stands for the unset variable.
        if (c.value)
            setenv("VLONE_STARTUP_TIME", c.value, 1);
        else
            unsetenv("VLONE_STARTUP_TIME");
        EXPECT_EQ(startupTimeRequested(), c.asked) << (c.value ? c.value : "(unset)");
    }
    unsetenv("VLONE_STARTUP_TIME");
}

} // namespace
