// The spectral peaks of a frame and how much each grew over the spectrum of
// an earlier frame: what the evaluator's checks of newly struck notes read.
#pragma once

#include "vlSpectral.h"

#include <algorithm>
#include <cmath>

// The power spectrum, in place in x (2^log2 floats), of the first n samples
// of frame under a periodic Hann window: its side lobes fall away fast, so
// the peaks of quiet partials stand clear of the strong ones. The window is
// kept in window and made again only when windowLog2 is another size.
inline void hannPowerSpectrum(const float* frame, int n, int log2, float* window, int& windowLog2, float* x) {
  const int N = 1 << log2;
  if (windowLog2 != log2) {
    for (int i = 0; i < N; ++i) window[i] = float(0.5 * (1.0 - std::cos(2.0 * M_PI * i / N)));
    windowLog2 = log2;
  }
  const int m = std::clamp(n, 0, N);
  for (int i = 0; i < m; ++i) x[i] = frame[i] * window[i];
  std::fill(x + m, x + N, 0.0f);
  powerSpectrum(x, log2, 0);
}

// Peaks weaker than this share of the strongest power are not read (the
// side lobes and the noise floor of a windowed guitar frame lie below it).
constexpr float kRisenPeakFloor = 1.0e-4f;

// Whether bin b of the power spectrum x is a peak (above the bin below, not
// under the bin above).
inline bool isSpectralPeak(const float* x, int b) { return x[b] > x[b - 1] && x[b] >= x[b + 1]; }

// The peak at bin b of the power spectrum x, as the risen-peak reading
// measures it: where it lies in bins (the vertex of a parabola through the
// log powers around it), and how much its amplitude grew over the strongest
// of the three bins around it in the spectrum before.
inline double peakVertexBin(const float* x, int b) {
  const double l = std::log(double(x[b - 1]) + 1e-30), c = std::log(double(x[b]));
  const double r = std::log(double(x[b + 1]) + 1e-30);
  const double curve = l - 2.0 * c + r;
  return b + (curve < 0.0 ? 0.5 * (l - r) / curve : 0.0);
}
inline double peakRise(const float* x, const float* before, int b) {
  const double earlier = std::sqrt(double(std::max({before[b - 1], before[b], before[b + 1]})));
  return std::max(0.0, std::sqrt(double(x[b])) - earlier);
}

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
    if (!(isSpectralPeak(x, b) && x[b] > floor)) continue;
    peak(peakVertexBin(x, b) * binHz, std::sqrt(double(x[b])), peakRise(x, before, b));
  }
  return true;
}
