#include "VLTunerPitch.h"

#include <cmath>
#include <thread>

void VLTunerPitch::report(double midi)
{
    m_history[m_count % kHistory] = midi;
    ++m_count;

    // A difference of 2 or more semitones, or one that is not a number at
    // all, is a jump; compared as a float, since a non-finite value has no
    // integer to truncate to.
    bool stable = true;
    double sum = m_history[0];
    for (int i = 1; i < kHistory; ++i) {
        const double difference = m_history[i] - m_history[i - 1];
        if (!(std::fabs(difference) < 2.0))
            stable = false;
        sum += m_history[i];
    }
    const double average = sum / kHistory - 12.0;

    // One writer: odd while the pair changes, even again once it is whole.
    // Every step is sequentially consistent, so a reader that sees a value
    // of this publication sees the odd count after it; no fence, which
    // ThreadSanitizer cannot follow.
    const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1);
    m_average.store(average);
    m_stable.store(stable);
    m_sequence.store(sequence + 2);
}

VLTunerPitch::Reading VLTunerPitch::read() const
{
    for (;;) {
        const uint32_t before = m_sequence.load();
        if (before & 1u) {
            std::this_thread::yield();
            continue;
        }
        Reading reading;
        reading.average = m_average.load();
        reading.stable = m_stable.load();
        if (m_sequence.load() == before)
            return reading;
    }
}
