// Generated test tones for the analysis tests.
#pragma once

#include "VLTestSupport.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace testsignals {

constexpr int kRate = 44100;

// The seed of a randomised test (VL_TEST_SEED replays one), printed.
inline unsigned printedSeed() { return vltest::testSeed(); }

inline std::vector<float> sine(double hz, int n, double amplitude = 0.5, double phase = 0.3) {
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = float(amplitude * std::sin(2 * M_PI * hz * i / kRate + phase));
  return x;
}

// A band-limited sawtooth: harmonics below 10 kHz with amplitudes 1/k.
inline std::vector<float> sawtooth(double hz, int n, double amplitude = 0.3) {
  std::vector<float> x(n, 0.0f);
  for (int k = 1; k * hz < 10000.0; ++k)
    for (int i = 0; i < n; ++i) x[i] += float(amplitude / k * std::sin(2 * M_PI * k * hz * i / kRate));
  return x;
}

// A plucked string made with a Karplus-Strong loop: a delay line of L
// samples holding the string's initial shape (a triangle, as a string pulled
// aside at a fifth of its length, with some noise from the pick), fed back
// through a two-point average. Its period is L + 0.5 samples, so its pitch is
// kRate / (L + 0.5); that pitch is returned.
inline double pluckedString(double hz, int n, unsigned seed, std::vector<float>& out) {
  const int L = int(std::lround(kRate / hz - 0.5));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-0.1f, 0.1f);
  std::vector<float> line(L);
  const double pluckAt = 0.2;
  for (int i = 0; i < L; ++i) {
    const double pos = double(i) / L;
    const double shape = pos < pluckAt ? pos / pluckAt : (1.0 - pos) / (1.0 - pluckAt);
    line[i] = float(0.5 * shape) + dist(rng);
  }
  double mean = 0;
  for (float v : line) mean += v;
  mean /= L;
  for (float& v : line) v -= float(mean);
  out.assign(n, 0.0f);
  // Let the attack settle for a few hundred periods' worth of samples.
  const int warmup = 4096;
  float previous = 0.0f;
  for (int i = 0, pos = 0; i < warmup + n; ++i, pos = (pos + 1) % L) {
    const float current = line[pos];
    const float next = 0.996f * 0.5f * (current + previous);
    previous = current;
    line[pos] = next;
    if (i >= warmup) out[i - warmup] = current;
  }
  return kRate / (L + 0.5);
}

inline void addNoise(std::vector<float>& x, double amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (auto& v : x) v += float(amplitude) * dist(rng);
}

// White noise at the given signal-to-noise ratio (dB) relative to the signal's RMS level.
inline void addNoiseAtSnr(std::vector<float>& x, double snrDb, unsigned seed) {
  double squares = 0;
  for (float v : x) squares += double(v) * v;
  const double rms = std::sqrt(squares / double(x.size()));
  addNoise(x, rms * std::pow(10.0, -snrDb / 20.0) * std::sqrt(3.0), seed);  // uniform: rms = a / sqrt(3)
}

inline std::vector<float> whiteNoise(int n, unsigned seed, double amplitude = 0.5) {
  std::vector<float> x(n, 0.0f);
  addNoise(x, amplitude, seed);
  return x;
}

}  // namespace testsignals
