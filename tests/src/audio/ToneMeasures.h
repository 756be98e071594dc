// Measures of a recorded tone shared by the audio tests: its frequency, in
// cents against another, and where it starts and falls silent.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace tonetest {

// The frequency of a steady sine from its rising zero crossings
// (interpolated between samples) from `from` up to `to`.
inline double sineFrequency(const std::vector<float>& s, size_t from, size_t to, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to && i < s.size(); ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

inline double cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}

} // namespace tonetest
