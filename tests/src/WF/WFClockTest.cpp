/*
 * Tests the monotonic clock, which counts from its first use, and the build number, which counts
 * minutes from a fixed instant to a compile date and time. Time zones are switched during the
 * tests, because the build number must not depend on where the code is built or run.
 */
#include "WFClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Sets TZ for the scope of one check and restores it afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        const char* old = std::getenv("TZ");
        // Kept apart from the text, because an unset TZ and an empty one mean different things.
        hadOld = old != nullptr;
        if (hadOld)
            oldZone = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed TZ. The change holds for the whole process, not
        // just this scope.
        tzset();
    }
    ~ZoneScope()
    {
        if (hadOld)
            setenv("TZ", oldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld = false;
    std::string oldZone;
};

} // namespace

TEST(WFClock, StartsAtZeroAndNeverGoesBack)
{
    // Each test runs in its own process, so this is the very first call.
    EXPECT_EQ(monotonicMillis(), 0);
    int64_t micros = monotonicMicros();
    EXPECT_GE(micros, 0);
    EXPECT_LT(micros, 5000000) << "counted from the same start instant";
    int64_t previousMillis = monotonicMillis();
    int64_t previousMicros = monotonicMicros();
    for (int i = 0; i < 10000; ++i) {
        int64_t millis = monotonicMillis();
        int64_t nowMicros = monotonicMicros();
        ASSERT_GE(millis, previousMillis);
        ASSERT_GE(nowMicros, previousMicros);
        previousMillis = millis;
        previousMicros = nowMicros;
    }
}

TEST(WFClock, BuildNumberOfTheExampleInEveryZone)
{
    const char* zones[] = {"UTC", "America/New_York", "Europe/Berlin", "Australia/Sydney", "Asia/Kolkata",
                           "EST5EDT,M3.2.0,M11.1.0"};
    for (const char* zone : zones) {
        ZoneScope scope(zone);
        // From Feb 26 2013 10:27 to this time are 1271 days and 123 minutes: 1271 * 1440 + 123 =
        // 1830363. February and August differ by an hour of summer time in some of these zones,
        // which would shift the number by 60 if it were counted.
        EXPECT_EQ(buildNumberFor("Aug 20 2016", "12:30:20"), 1830363) << zone;
    }
    ZoneScope utc("UTC");
    EXPECT_EQ(buildTimestamp("Aug 20 2016", "12:30:20"), static_cast<time_t>(1471696220));
    EXPECT_EQ(buildTimestamp("Aug  5 2016", "00:00:00"), static_cast<time_t>(1470355200))
        << "compilers pad one-digit days with a blank";
    EXPECT_EQ(buildNumberFor("Feb 26 2013", "10:27:59"), 0);
    EXPECT_EQ(buildNumberFor("Feb 26 2013", "10:28:00"), 1);
    EXPECT_EQ(buildTimestamp("Foo 20 2016", "12:30:20"), static_cast<time_t>(-1));
    EXPECT_EQ(buildTimestamp("aug 20 2016", "12:30:20"), static_cast<time_t>(-1)) << "month names are case-sensitive";
}

TEST(WFClock, BuildNumberIsThisBuildsAndStable)
{
    int32_t first = getBuildNumber();
    // The tolerance is one week in minutes, 10080.
    EXPECT_NEAR(first, buildNumberFor(__DATE__, __TIME__), 60 * 24 * 7) << "the library and this test are compiled close together";
    EXPECT_GT(first, 1830363);
    ZoneScope zone("Asia/Tokyo");
    EXPECT_EQ(getBuildNumber(), first) << "computed once";
}
