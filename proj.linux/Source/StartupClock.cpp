/*
 * Computes the process's age by subtracting its start ticks in /proc/self/stat from the boot-time
 * clock; both count from boot, time in suspend included.
 */
#include "StartupClock.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

long long millisSinceProcessStart()
{
    FILE* file = std::fopen("/proc/self/stat", "r");
    if (!file)
        return -1;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read)
        return -1;
    // The command name may hold blanks and parentheses: the fields that
    // follow start after the last ')'. The start time is field 22, the 20th
    // after it.
    const char* pos = std::strrchr(line, ')');
    if (!pos)
        return -1;
    ++pos;
    // The pointer starts on the blank before field 3; each pass moves it one field on, so 19
    // passes end on the blank before field 22.
    for (int field = 3; field < 22; ++field) {
        pos = std::strchr(pos + 1, ' ');
        if (!pos)
            return -1;
    }
    char* end = nullptr;
    const unsigned long long startTicks = std::strtoull(pos + 1, &end, 10);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (end == pos + 1 || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const long long nowMillis = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    // Multiplying before dividing keeps the fraction of a second: 12345 ticks at 100 per second
    // give 123450 ms, so at 125300 ms the age is 1850.
    return nowMillis - static_cast<long long>(startTicks * 1000ULL / static_cast<unsigned long long>(ticksPerSecond));
}

bool startupTimeRequested()
{
    const char* value = std::getenv("VLONE_STARTUP_TIME");
    return value && *value && std::strcmp(value, "0") != 0;
}
