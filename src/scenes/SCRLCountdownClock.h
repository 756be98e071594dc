// The score game's countdown clock: started with a number of seconds, it
// runs to a target time; the tick shows the whole seconds left and starts
// playback once the time has run out. The scene keeps the target and the
// running flag; these are the rules it applies.
#pragma once

namespace scrl {

// The target of an idle clock: so far away that the time left never runs out.
inline constexpr double kIdleClockTarget = 1e64;

// The whole seconds left that the countdown shows, rounded up (2.3 s left
// shows 3), while time is left (0: nothing to show). An idle clock's time
// left gives the largest int.
int countdownDigit(double remaining);

} // namespace scrl
