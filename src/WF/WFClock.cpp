/*
 * Reads the system's monotonic clock and derives a build number from compile-time texts.
 * monotonicMillis and monotonicMicros share one start instant, set by whichever is called first;
 * systemMonotonicSeconds neither uses nor sets it. The build number is the distance between two
 * moments that localStandardTime makes the same way.
 */
#include "WFClock.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Nanosecond reading of the start instant; -1 until the first clock call.
std::atomic<int64_t> startInstant{-1};

int64_t elapsedNanos()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t reading = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    int64_t expected = -1;
    // The first caller stores its reading; everyone counts from that one.
    if (startInstant.compare_exchange_strong(expected, reading))
        return 0;
    // The failed exchange has put the stored start instant into expected.
    return reading - expected;
}

time_t localStandardTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm parts;
    std::memset(&parts, 0, sizeof parts);
    // struct tm counts years from 1900 and months from 0, so February 2013 becomes 113 and 1.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = 0;
    return mktime(&parts);
}

std::atomic<int32_t> buildNumberCache{0};

} // namespace

int64_t monotonicMillis() { return elapsedNanos() / 1000000; }

int64_t monotonicMicros() { return elapsedNanos() / 1000; }

double systemMonotonicSeconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

time_t buildTimestamp(const char* dateText, const char* timeText)
{
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!dateText || !timeText)
        return -1;
    char word[8] = {};
    int day = 0;
    int year = 0;
    // The width 7 leaves room for the terminating zero in word, and %d skips the extra blank that
    // __DATE__ puts before a one-digit day.
    if (std::sscanf(dateText, "%7s %d %d", word, &day, &year) != 3)
        return -1;
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(word, months[i]) == 0)
            month = i + 1;
    if (month == 0)
        return -1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (std::sscanf(timeText, "%d:%d:%d", &hour, &minute, &second) != 3)
        return -1;
    return localStandardTime(year, month, day, hour, minute, second);
}

int32_t buildNumberFor(const char* dateText, const char* timeText)
{
    time_t compiled = buildTimestamp(dateText, timeText);
    time_t epoch = localStandardTime(2013, 2, 26, 10, 27, 0);
    // Division drops the seconds: 10:29:30 on the epoch's day is 150 seconds later and gives 2.
    return static_cast<int32_t>((static_cast<int64_t>(compiled) - static_cast<int64_t>(epoch)) / 60);
}

int32_t getBuildNumber()
{
    // Zero means not computed yet. Threads racing here each compute the number themselves and no
    // other data depends on the store, so relaxed order is enough.
    int32_t cached = buildNumberCache.load(std::memory_order_relaxed);
    if (cached != 0)
        return cached;
    cached = buildNumberFor(__DATE__, __TIME__);
    buildNumberCache.store(cached, std::memory_order_relaxed);
    return cached;
}
