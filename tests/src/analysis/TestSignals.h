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

// Gaussian white noise with an RMS level of dbfs decibels below full scale.
inline std::vector<float> whiteNoiseDb(int n, double dbfs, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> dist(0.0, std::pow(10.0, dbfs / 20.0));
  std::vector<float> x(n);
  for (auto& v : x) v = float(dist(rng));
  return x;
}

// Pink noise (power falling 3 dB per octave) with an RMS level of dbfs
// decibels below full scale: white noise through a sum of first-order
// low-pass sections spread over the audio band.
inline std::vector<float> pinkNoiseDb(int n, double dbfs, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> dist(0.0, 1.0);
  double b[7] = {};
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) {
    const double w = dist(rng);
    b[0] = 0.99886 * b[0] + w * 0.0555179;
    b[1] = 0.99332 * b[1] + w * 0.0750759;
    b[2] = 0.96900 * b[2] + w * 0.1538520;
    b[3] = 0.86650 * b[3] + w * 0.3104856;
    b[4] = 0.55000 * b[4] + w * 0.5329522;
    b[5] = -0.7616 * b[5] - w * 0.0168980;
    y[i] = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
    b[6] = w * 0.115926;
  }
  double squares = 0;
  for (double v : y) squares += v * v;
  const double scale = std::pow(10.0, dbfs / 20.0) / std::sqrt(squares / n);
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = float(y[i] * scale);
  return x;
}

// Mains hum: a 50 Hz tone with its second and third harmonics (as a
// transformer's field picked up by a cable), with an RMS level of dbfs.
inline std::vector<float> humDb(int n, double dbfs) {
  std::vector<double> y(n);
  double squares = 0;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    y[i] = std::sin(2 * M_PI * 50 * t) + 0.5 * std::sin(2 * M_PI * 100 * t + 0.4) +
           0.3 * std::sin(2 * M_PI * 150 * t + 1.1);
    squares += y[i] * y[i];
  }
  const double scale = std::pow(10.0, dbfs / 20.0) / std::sqrt(squares / n);
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = float(y[i] * scale);
  return x;
}

}  // namespace testsignals
