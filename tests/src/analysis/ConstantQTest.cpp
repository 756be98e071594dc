// Constant-Q spectrum: kernel lengths, peaks at the played note across the
// range (capped low notes included), scaling, short blocks and the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vlConstantQ.h"

namespace {

constexpr int kRate = 44100;

std::vector<float> tone(double hz, int n, double phase = 0.7) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[size_t(i)] = float(std::sin(2 * M_PI * hz * i / kRate + phase));
  return x;
}

TEST(ConstantQ, KernelLengthsAt44100) {
  ASSERT_EQ(constantQKernels(12, kRate, 21, 108), 0);
  const struct {
    int note, length;
  } cases[] = {{60, 2866}, {69, 1704}, {108, 180}, {54, 4053}, {53, 4096}, {21, 4096}};
  for (const auto& c : cases)
    EXPECT_EQ(constantQKernelLength(c.note), c.length) << "note " << c.note;
  EXPECT_EQ(constantQKernelLength(20), 0) << "outside the built range";
}

class ConstantQPeak : public ::testing::TestWithParam<int> {};

// A tone at a note's frequency peaks at that note, above both neighbours,
// also where the kernel length is capped at 4096 samples.
TEST_P(ConstantQPeak, PeakAtThePlayedNote) {
  const int note = GetParam();
  const int first = 24, last = 108;
  const std::vector<float> x = tone(constantQNoteFrequency(note), 8192);
  std::vector<float> out(size_t(last - first + 1), -1.0f);
  ASSERT_EQ(constantQSpectrum(int(x.size()), x.data(), kRate, first, last, out.data()), last + 1);
  const int peak = int(std::max_element(out.begin(), out.end()) - out.begin()) + first;
  EXPECT_EQ(peak, note);
  const float at = out[size_t(note - first)];
  // Below about E2 a semitone is less than half a period apart over the
  // longest kernel (4096 samples), so the neighbours come closer.
  const float margin = note < 40 ? 1.05f : 1.2f;
  if (note > first) {
    EXPECT_GT(at, margin * out[size_t(note - first - 1)]) << "below note " << note;
  }
  if (note < last) {
    EXPECT_GT(at, margin * out[size_t(note - first + 1)]) << "above note " << note;
  }
}

INSTANTIATE_TEST_SUITE_P(AcrossTheRange, ConstantQPeak,
                         ::testing::Values(30, 36, 40, 45, 50, 53, 54, 57, 60, 64, 69, 76, 84, 96,
                                           105, 108));

TEST(ConstantQ, MagnitudeScaleOfFullAndCappedKernels) {
  // A unit sine summed over a kernel of L samples gives about L / 2; the
  // result is divided by g = ceil(17 * rate / f) even where L is capped.
  const struct {
    int note;
    double g;
  } cases[] = {{69, 1704}, {60, 2866}, {48, 5731}};
  for (const auto& c : cases) {
    const std::vector<float> x = tone(constantQNoteFrequency(c.note), 8192);
    float out = 0;
    ASSERT_EQ(constantQSpectrum(8192, x.data(), kRate, c.note, c.note, &out), c.note + 1);
    const double length = std::min(c.g, 4096.0);
    EXPECT_NEAR(out, length / 2 / c.g, 0.01) << "note " << c.note;
  }
}

TEST(ConstantQ, ShortBlockSumsOnlyItsSamples) {
  const std::vector<float> x = tone(300.0, 700);
  std::vector<float> padded(x);
  padded.resize(4096, 0.0f);
  std::vector<float> a(40), b(40);
  ASSERT_EQ(constantQSpectrum(700, x.data(), kRate, 40, 79, a.data()), 80);
  ASSERT_EQ(constantQSpectrum(4096, padded.data(), kRate, 40, 79, b.data()), 80);
  for (int i = 0; i < 40; ++i) EXPECT_FLOAT_EQ(a[size_t(i)], b[size_t(i)]) << "note " << 40 + i;
  float none = -1;
  ASSERT_EQ(constantQSpectrum(0, nullptr, kRate, 60, 60, &none), 61);
  EXPECT_EQ(none, 0.0f);
}

TEST(ConstantQ, KernelsAreCachedPerParameterSet) {
  ASSERT_EQ(constantQKernels(12, kRate, 30, 90), 0);
  const int builds = constantQBuildCount();
  ASSERT_EQ(constantQKernels(12, kRate, 30, 90), 0);
  EXPECT_EQ(constantQBuildCount(), builds) << "same parameters: no rebuild";
  ASSERT_EQ(constantQKernels(12, kRate, 31, 90), 0);
  EXPECT_EQ(constantQBuildCount(), builds + 1) << "another first note rebuilds";
  ASSERT_EQ(constantQKernels(24, kRate, 31, 90), 0);
  EXPECT_EQ(constantQBuildCount(), builds + 2);
  EXPECT_EQ(constantQKernelLength(69), int(std::ceil(34.0 * kRate / constantQNoteFrequency(69))))
      << "Q is 34 for 24 bins per octave";
}

TEST(ConstantQ, RejectsArgumentsOutOfRange) {
  float out[4] = {};
  const float x[4] = {};
  EXPECT_EQ(constantQKernels(0, kRate, 10, 20), -1);
  EXPECT_EQ(constantQKernels(12, 0, 10, 20), -1);
  EXPECT_EQ(constantQKernels(12, kRate, -1, 20), -1);
  EXPECT_EQ(constantQKernels(12, kRate, 20, 128), -1);
  EXPECT_EQ(constantQKernels(12, kRate, 21, 20), -1);
  EXPECT_EQ(constantQSpectrum(4, x, kRate, 60, 63, nullptr), -1);
  EXPECT_EQ(constantQSpectrum(4, nullptr, kRate, 60, 63, out), -1);
}

}  // namespace
