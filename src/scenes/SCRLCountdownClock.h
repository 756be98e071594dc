// The score game's countdown clock: started with a number of seconds, it
// tells the time left and the whole seconds to show; the tick starts
// playback once the time has run out. The time source is a function of
// seconds so tests can drive it; the program uses the millisecond clock.
// Main thread only.
#pragma once

#include <functional>

namespace scrl {

class CountdownClock {
public:
    // The target of an idle clock: so far away that the time left never
    // runs out.
    static constexpr double kIdleTarget = 1e64;

    // Seconds from the monotonic millisecond clock.
    static double monotonicSeconds();

    explicit CountdownClock(std::function<double()> now = &CountdownClock::monotonicSeconds)
        : now_(std::move(now))
    {
    }

    double now() const { return now_(); }
    void start(double seconds);
    void reset();
    bool running() const { return running_; }
    double target() const { return target_; }
    double remaining() const { return target_ - now_(); }
    // The whole seconds left, shown while above 0 (0: nothing to show).
    int digit() const;

private:
    std::function<double()> now_;
    bool running_ = false;
    double target_ = kIdleTarget;
};

} // namespace scrl
