// The spectral peaks of a frame and how much each grew over the spectrum of
// an earlier frame: what the evaluator's checks of newly struck notes read.
#pragma once

#include <algorithm>
#include <cmath>

// Peaks weaker than this share of the strongest power are not read (the
// side lobes and the noise floor of a windowed guitar frame lie below it).
constexpr float kRisenPeakFloor = 1.0e-4f;

// Calls peak(hz, amplitude, risen) for every spectral peak of the power
// spectrum x between bins low and high that is not lost in the strongest
// one's side lobes: its frequency (the vertex of a parabola through the log
// powers around it), its amplitude, and how much that grew over the
// strongest of the three bins around it in the spectrum before. Bins low - 1
// and high + 1 are read too. Returns false when there is nothing to read.
template <typename Peak>
bool forEachRisenPeak(const float* x, const float* before, int low, int high, double binHz, Peak peak) {
  float strongest = 0.0f;
  for (int b = low; b <= high; ++b) strongest = std::max(strongest, x[b]);
  if (!(strongest > 0.0f) || !std::isfinite(strongest)) return false;
  const float floor = strongest * kRisenPeakFloor;
  for (int b = low; b <= high; ++b) {
    if (!(x[b] > x[b - 1] && x[b] >= x[b + 1] && x[b] > floor)) continue;
    const double l = std::log(double(x[b - 1]) + 1e-30), c = std::log(double(x[b]));
    const double r = std::log(double(x[b + 1]) + 1e-30);
    const double curve = l - 2.0 * c + r;
    const double hz = (b + (curve < 0.0 ? 0.5 * (l - r) / curve : 0.0)) * binHz;
    const double amplitude = std::sqrt(double(x[b]));
    const double earlier = std::sqrt(double(std::max({before[b - 1], before[b], before[b + 1]})));
    peak(hz, amplitude, std::max(0.0, amplitude - earlier));
  }
  return true;
}
