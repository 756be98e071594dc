#pragma once
// The tuner's pitch history: the last five pitch reports of the evaluator
// and, published from them as one pair, their mean (as a note number, the
// MIDI number minus 12) and whether they are steady.
//
// Steady: each neighbouring pair of history entries, in array order (ring
// positions, not ages), differs by less than 2 semitones. A difference that
// is not finite (a report of minus infinity, the evaluator's "no pitch")
// counts as a jump, so such a history is never steady, and its mean is not
// finite either.
//
// Threads: report runs on the audio thread (one writer at a time) and never
// waits: it publishes the pair under a sequence counter. read may run on any
// other thread; it retries while a publication is under way, so it always
// gets a mean and a flag from the same report.

#include <atomic>
#include <cstdint>

class VLTunerPitch {
public:
    static constexpr int kHistory = 5;

    struct Reading {
        double average = 0.0;  // mean of the history minus 12
        bool stable = false;
    };

    // Audio thread: records the report (a MIDI number) and publishes.
    void report(double midi);
    // The last published pair (before any report: 0 and not stable).
    Reading read() const;

    // Writer's side only (audio thread, or a test with no writer running).
    int64_t reportCount() const { return m_count; }
    double historyAt(int index) const { return m_history[index]; }

private:
    double m_history[kHistory] = {0.0, 0.0, 0.0, 0.0, 0.0};
    int64_t m_count = 0;
    std::atomic<uint32_t> m_sequence{0};  // odd while a publication is under way
    std::atomic<double> m_average{0.0};
    std::atomic<bool> m_stable{false};
};
