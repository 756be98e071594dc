#pragma once
// How long the process has been running, for the start-up time the
// application reports when VLONE_STARTUP_TIME asks for it: from the
// kernel's record of the process's start (in clock ticks, 10 ms here) to
// now on the same clock, so the program's loading counts too.

// Milliseconds since the process started; -1 when the kernel's record
// cannot be read.
long long millisSinceProcessStart();

// True when the environment asks for the start-up time (VLONE_STARTUP_TIME
// set to anything but "" or "0").
bool startupTimeRequested();
