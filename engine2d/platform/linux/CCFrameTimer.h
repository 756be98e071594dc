// The pacing of the main-loop timer, shared by the hosts and free of any
// toolkit. Times are microseconds on one clock of the host's choosing.
//
// A timer that waits a rounded period after each firing drifts: 1/60 s
// rounded to 17 ms gives 58.8 frames a second, and against a 60 Hz display
// one frame in fifty shows twice (the score hitches about every 0.8 s).
// So the firings are due at absolute deadlines, start + n x period, each
// computed from the start: a late firing does not move the ones after it,
// and missed deadlines are not made up (the next frame's delta time simply
// grows).
//
// A period of one display frame is better served by the display itself:
// the host draws on its frame clock, and displayFrameDue() thins out the
// frames of a display faster than the period. Main thread only.
#pragma once

#include <cstdint>

namespace engine2d {

class CCFrameTimer {
public:
    // True when a period asks for every frame of a 60 Hz display (one tick
    // of 1/60 s), which a host serves from its display's frame clock.
    static bool isDisplayFramePeriod(double periodSeconds);

    // Starts at now with the period (1/60 s when not positive): the first
    // deadline is now + period.
    void start(double periodSeconds, std::int64_t nowMicros);
    double period() const { return m_period; }

    // The deadline the next firing is due at.
    std::int64_t nextDeadline() const { return deadline(m_next); }
    // Deadline n (n >= 0): start + n x period, rounded once.
    std::int64_t deadline(std::int64_t n) const;
    // The timer fired at now: the next deadline becomes the first one after
    // now. Returns how many deadlines had come (1 on time, more when late).
    std::int64_t fired(std::int64_t nowMicros);

    // On a display frame at frameMicros of a display refreshing every
    // refreshMicros (0 or less: unknown, taken as 1/60 s): true when a
    // frame is to be drawn, that is the first frame, or when at least the
    // period less half a refresh has passed since the last drawn one. A
    // 60 Hz or slower display draws every frame, a 120 Hz one every second.
    bool displayFrameDue(std::int64_t frameMicros, std::int64_t refreshMicros);

private:
    double m_period = 1.0 / 60.0;
    std::int64_t m_start = 0;
    std::int64_t m_next = 1;
    bool m_frameDrawn = false;
    std::int64_t m_lastFrame = 0;
};

} // namespace engine2d
