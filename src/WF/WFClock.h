#pragma once
// Monotonic clocks counted from the first call of either, and the build
// number: minutes from 26 February 2013 10:27:00 to the compile moment.

#include <cstdint>
#include <ctime>

// Milliseconds since the start instant (0 on the very first call).
int64_t monotonicMillis();
// Microseconds since the same start instant.
int64_t monotonicMicros();
// The system's monotonic clock in seconds, from its own origin (not the
// start instant): the reading every process on the machine shares, so a
// line printed with it can be set beside another program's readings.
double systemMonotonicSeconds();
// The moment given by compiler-style date and time texts ("Aug 20 2016",
// "12:30:20") as local standard time (daylight saving not in effect); -1
// when the texts cannot be read.
time_t buildTimestamp(const char* dateText, const char* timeText);
// Minutes from the epoch to the moment of those texts.
int32_t buildNumberFor(const char* dateText, const char* timeText);
// The build number of this build, computed once.
int32_t getBuildNumber();

// Placeholder type beside the clock functions; it carries nothing.
class WFClock {
public:
    WFClock() = default;
    ~WFClock() = default;
};
