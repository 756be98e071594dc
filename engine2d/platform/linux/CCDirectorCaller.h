// The main-loop timer: one repeating host timer whose period is a whole
// number of 1/60 s ticks. Each tick makes the GL view's context current,
// runs one director main-loop pass, presents the frame and delivers the
// events the view queued. Main thread only.
#pragma once

namespace engine2d {

class CCHost;

class CCDirectorCaller {
public:
    // The shared caller, created on first use with an interval of 1 tick.
    static CCDirectorCaller* sharedDirectorCaller();
    // True while a shared caller exists.
    static bool hasSharedDirectorCaller();

    // The host whose timer drives the main loop; not owned. Null: no timer.
    static void setHost(CCHost* host);
    static CCHost* host();

    // Replaces the running timer by one of interval / 60 seconds.
    void startMainLoop();
    // interval := 60 x seconds truncated, never below one tick; restarts.
    void setAnimationInterval(double seconds);
    // One tick.
    void timerFired();
    // One director main-loop pass and nothing else: no context is made
    // current, nothing is presented, no queued event is delivered. A purge
    // in that pass that ends this caller takes effect when the call returns.
    void doCaller();
    // Stops the timer and destroys the caller (after the running tick,
    // when called from inside one).
    void end();

    // Ticks run since the caller was created: the main loop runs even while
    // the animation is stopped and draws nothing.
    unsigned long ticks() const { return m_ticks; }

    int interval() const { return m_interval; }
    void setInterval(int interval) { m_interval = interval; }
    // The timer period the interval gives, computed in 32-bit floats.
    float period() const { return static_cast<float>(m_interval) / 60.0f; }

private:
    CCDirectorCaller() = default;
    ~CCDirectorCaller();

    int m_interval = 1;
    unsigned long m_ticks = 0;
    bool m_timerRunning = false;
    bool m_inTick = false;
    bool m_endRequested = false;
};

} // namespace engine2d
