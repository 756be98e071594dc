// Spectral kernels and the time-domain pitch estimator.
#include "TestSignals.h"
#include "vlFFT.h"
#include "vlSpectral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

using namespace testsignals;

namespace {

constexpr int kFrameLog2 = 12;
constexpr int kFrame = 1 << kFrameLog2;

struct Estimate {
  float hz = 0.0f;
  float confidence = 1.0f;  // the normalised difference at the chosen lag, as the evaluator reads it
  float atExpected = 1.0f;
};

using PitchEstimatorFunction = float (*)(int, float*, const float*, int, float*, int, float*);

// The evaluator's path for one frame: level normalised to a peak of 1 (gain
// limited to 1 .. 10000), autocorrelation, estimator; out-values negated back.
Estimate estimateFrame(const float* frame, int expectedHz = 0, PitchEstimatorFunction estimator = estimatePitch) {
  float peak = 0.0f;
  for (int i = 0; i < kFrame; ++i) peak = std::max(peak, std::fabs(frame[i]));
  const float gain = std::clamp(peak > 0.0f ? 1.0f / peak : 10000.0f, 1.0f, 10000.0f);
  std::vector<float> buf(4 * kFrame), copy(kFrame);
  for (int i = 0; i < kFrame; ++i) buf[i] = copy[i] = frame[i] * gain;
  autocorrelation(buf.data(), kFrameLog2);
  float confidence = -1.0f, atExpected = -1.0f;
  Estimate e;
  e.hz = estimator(kFrame, buf.data(), copy.data(), kRate, &confidence, expectedHz, &atExpected);
  e.confidence = -confidence;
  e.atExpected = -atExpected;
  return e;
}

double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

}  // namespace

TEST(PowerSpectrum, LayoutMatchesDftAndLogOption) {
  const int M = 5, n = 32;
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = float(std::sin(i * 0.7) + 0.25 * (i % 3));
  std::vector<float> buf = x;
  powerSpectrum(buf.data(), M, 0);
  for (int k = 0; k <= n / 2; ++k) {
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
      re += x[i] * std::cos(2 * M_PI * k * i / n);
      im -= x[i] * std::sin(2 * M_PI * k * i / n);
    }
    EXPECT_NEAR(buf[k], re * re + im * im, 1e-4 * (1 + re * re + im * im)) << "bin " << k;
    if (k > 0 && k < n / 2) {
      EXPECT_EQ(buf[n - k], buf[k]) << "mirror of bin " << k;
    }
  }
  std::vector<float> logged = x;
  powerSpectrum(logged.data(), M, kPowerSpectrumLog);
  for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(logged[i], 5.0f * std::log10(buf[i])) << i;

  std::vector<float> silent(n, 0.0f);
  powerSpectrum(silent.data(), M, kPowerSpectrumLog);
  EXPECT_EQ(silent[3], -std::numeric_limits<float>::infinity()) << "log of zero power flows on";
}

TEST(Autocorrelation, ImpulseAndRandomFrame) {
  const int M = 9, n = 512;
  std::vector<float> buf(4 * n, 7.0f);  // stale contents past the frame must not matter
  std::fill(buf.begin(), buf.begin() + n, 0.0f);
  buf[0] = 1.0f;
  autocorrelation(buf.data(), M);
  EXPECT_NEAR(buf[0], 1.0f, 1e-6f);
  for (int t = 1; t < n; ++t) ASSERT_NEAR(buf[t], 0.0f, 1e-6f) << "lag " << t;

  std::mt19937 rng(printedSeed());
  std::uniform_real_distribution<float> dist(-1, 1);
  std::vector<float> x(n);
  for (auto& v : x) v = dist(rng);
  std::copy(x.begin(), x.end(), buf.begin());
  autocorrelation(buf.data(), M);
  for (int t = 0; t < n; ++t) {
    double r = 0;
    for (int i = 0; i + t < n; ++i) r += double(x[i]) * x[i + t];
    ASSERT_NEAR(buf[t], r, 2e-4 * n / 3) << "lag " << t;
  }
}

TEST(InverseRealSpectrum, ZeroPhaseSpectrumOfImpulse) {
  // The power spectrum of a unit impulse is flat 1; its inverse is the impulse.
  const int M = 4, n = 16;
  std::vector<float> buf(2 * n, 0.0f);
  std::fill(buf.begin(), buf.begin() + n, 1.0f);
  inverseRealSpectrum(buf.data(), M);
  EXPECT_NEAR(buf[0], 1.0f, 1e-6f);
  for (int i = 1; i < n; ++i) EXPECT_NEAR(buf[i], 0.0f, 1e-6f) << i;
}

struct ToneCase {
  const char* kind;
  double hz;
  double snrDb;  // white noise at this signal-to-noise ratio; 0 for none
};

class PitchEstimator : public ::testing::TestWithParam<ToneCase> {};

// Tolerance in cents. A pure low sine reads slightly sharp (up to about 9
// cents at 82 Hz): the difference function's energy term grows with the
// lag and pulls its broad minimum towards shorter lags. Tones with harmonics
// have sharp minima and read within a cent or two. Noise at 30 dB moves the
// broad minimum of a low sine by about a cent more (up to 10.4 cents over
// 1500 seeds), so that case has room to 12.
double toleranceCents(const ToneCase& tc) {
  if (std::string(tc.kind) == "sine" && tc.hz < 200) return tc.snrDb > 0 ? 12.0 : 10.0;
  return tc.snrDb > 0 ? 8.0 : 5.0;
}

// The tone of a case and its pitch.
std::vector<float> toneOf(const ToneCase& tc, unsigned seed, double* expected) {
  std::vector<float> x;
  *expected = tc.hz;
  const std::string kind = tc.kind;
  if (kind == "sine") {
    x = sine(tc.hz, kFrame + 1);
  } else if (kind == "saw") {
    x = sawtooth(tc.hz, kFrame + 1);
  } else {
    *expected = pluckedString(tc.hz, kFrame + 1, seed, x);
  }
  if (tc.snrDb > 0) addNoiseAtSnr(x, tc.snrDb, seed + 1);
  return x;
}

TEST_P(PitchEstimator, FindsPitchOfGeneratedTone) {
  const ToneCase tc = GetParam();
  const std::string kind = tc.kind;
  double expected = 0.0;
  const std::vector<float> x = toneOf(tc, printedSeed(), &expected);
  const Estimate e = estimateFrame(x.data(), int(expected + 0.5));
  ASSERT_GT(e.hz, 0.0f) << kind << " " << expected << " Hz";
  EXPECT_NEAR(cents(e.hz, expected), 0.0, toleranceCents(tc))
      << kind << " " << expected << " Hz gave " << e.hz;
  EXPECT_LT(e.confidence, 0.5f) << "a clear period";
  EXPECT_NE(e.atExpected, 1.0f) << "the expected period was read";
}

// The tuner's estimate reads sines and plucked strings within a twentieth
// of a cent. A bright sawtooth (harmonics up to 10 kHz, each weighing as
// much as the fundamental in the curvature of the difference function) has a
// minimum sharper than a parabola over three lags: within half a cent. The
// noise of the noisy cases moves a low sine by a few cents. Its confidence
// marks a clear period.
TEST_P(PitchEstimator, PreciseEstimateReadsThePeriodExactly) {
  const ToneCase tc = GetParam();
  double expected = 0.0;
  const std::vector<float> x = toneOf(tc, printedSeed(), &expected);
  const Estimate p = estimateFrame(x.data(), int(expected + 0.5), estimatePitchPrecise);
  ASSERT_GT(p.hz, 0.0f) << tc.kind << " " << expected << " Hz";
  const double tolerance = tc.snrDb > 0 ? 4.0 : std::string(tc.kind) == "saw" ? 0.5 : 0.05;
  EXPECT_NEAR(cents(p.hz, expected), 0.0, tolerance) << tc.kind << " " << expected << " Hz gave " << p.hz;
  EXPECT_GE(p.confidence, 0.0f);
  EXPECT_LT(p.confidence, 0.1f) << "a clear period";
}

INSTANTIATE_TEST_SUITE_P(
    Tones, PitchEstimator,
    ::testing::Values(ToneCase{"sine", 82.41, 0}, ToneCase{"sine", 110.0, 0}, ToneCase{"sine", 196.0, 0},
                      ToneCase{"sine", 440.0, 0}, ToneCase{"sine", 659.26, 0}, ToneCase{"sine", 1318.5, 0},
                      ToneCase{"sine", 1320.0, 30}, ToneCase{"sine", 82.41, 30},
                      ToneCase{"saw", 82.41, 0}, ToneCase{"saw", 146.83, 0}, ToneCase{"saw", 329.63, 0},
                      ToneCase{"saw", 987.77, 0}, ToneCase{"saw", 1174.66, 0}, ToneCase{"saw", 1318.5, 0},
                      ToneCase{"saw", 246.94, 30}, ToneCase{"saw", 1318.5, 30},
                      ToneCase{"pluck", 82.41, 0}, ToneCase{"pluck", 110.0, 0},
                      ToneCase{"pluck", 196.0, 0}, ToneCase{"pluck", 392.0, 0},
                      ToneCase{"pluck", 659.26, 0}, ToneCase{"pluck", 1046.5, 0}, ToneCase{"pluck", 1318.5, 0},
                      ToneCase{"pluck", 146.83, 30}, ToneCase{"pluck", 523.25, 30},
                      ToneCase{"pluck", 1318.5, 30}),
    [](const ::testing::TestParamInfo<ToneCase>& info) {
      std::string name = std::string(info.param.kind) + "_" + std::to_string(int(info.param.hz * 100));
      if (info.param.snrDb > 0) name += "_noisy";
      return name;
    });

// Every semitone from 82 Hz to 1320 Hz, as sawtooth and plucked string: the
// deepest dip of a bright high tone can fall on twice its period; the
// estimator must still report the fundamental.
TEST(PitchEstimatorRange, EverySemitoneOfTheGuitar) {
  const unsigned seed = printedSeed();
  for (int note = 40; note <= 88; ++note) {
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    const std::vector<float> saw = sawtooth(hz, kFrame + 1);
    const Estimate s = estimateFrame(saw.data(), int(hz + 0.5));
    EXPECT_NEAR(cents(s.hz, hz), 0.0, 5.0) << "sawtooth note " << note;
    std::vector<float> pluck;
    const double expected = pluckedString(hz, kFrame + 1, seed + unsigned(note), pluck);
    const Estimate p = estimateFrame(pluck.data(), int(expected + 0.5));
    EXPECT_NEAR(cents(p.hz, expected), 0.0, 5.0) << "plucked note " << note;
  }
}

TEST(PitchEstimatorEdges, SilenceReturnsZeroAndLeavesOutValues) {
  for (PitchEstimatorFunction estimator : {estimatePitch, estimatePitchPrecise}) {
    std::vector<float> buf(4 * kFrame, 0.0f), frame(kFrame, 0.0f);
    autocorrelation(buf.data(), kFrameLog2);
    float confidence = 0.25f, atExpected = 0.75f;
    EXPECT_EQ(estimator(kFrame, buf.data(), frame.data(), kRate, &confidence, 440, &atExpected), 0.0f);
    EXPECT_EQ(confidence, 0.25f);
    EXPECT_EQ(atExpected, 0.75f);
  }
}

TEST(PitchEstimatorEdges, NoiseHasNoClearPeriod) {
  for (int i = 0; i < 5; ++i) {
    const std::vector<float> x = whiteNoise(kFrame + 1, printedSeed());
    const Estimate e = estimateFrame(x.data(), 440);
    if (e.hz > 0) {
      EXPECT_GT(e.confidence, 0.5f) << "noise frame " << i << " read as " << e.hz << " Hz";
    }
  }
}

TEST(PitchEstimatorEdges, ExpectedPeriodPastTheLagsIsNotRead) {
  // A rest's expected 8 Hz has a period of 5512 samples, past 4096 lags.
  const std::vector<float> x = sine(440.0, kFrame);
  std::vector<float> buf(4 * kFrame);
  std::copy(x.begin(), x.end(), buf.begin());
  autocorrelation(buf.data(), kFrameLog2);
  float confidence = 5.0f, atExpected = 5.0f;
  const float hz = estimatePitch(kFrame, buf.data(), x.data(), kRate, &confidence, 8, &atExpected);
  EXPECT_NEAR(hz, 440.0f, 1.0f);
  EXPECT_NE(confidence, 5.0f);
  EXPECT_EQ(atExpected, 5.0f);

  // At 11 Hz the period (4009 samples) is a valid lag and is read.
  std::copy(x.begin(), x.end(), buf.begin());
  autocorrelation(buf.data(), kFrameLog2);
  estimatePitch(kFrame, buf.data(), x.data(), kRate, &confidence, 11, &atExpected);
  EXPECT_NE(atExpected, 5.0f);
}

// With a silent frame the difference function is r(0) - 2 acf[t]; these
// cases shape it directly to put the deepest minimum at the edges of the scan.
TEST(PitchEstimatorEdges, MinimumAtScanEdgesGivesNoPitch) {
  struct Case {
    int minimumAt;
    bool pitched;
  } cases[] = {{kFrame - 1, false}, {16, false}, {10, false}, {17, true}, {100, true}};
  const std::vector<float> frame(kFrame, 0.0f);
  for (const Case& c : cases) {
    std::vector<float> acf(kFrame);
    const float r0 = 1000.0f;
    acf[0] = r0;
    for (int t = 1; t < kFrame; ++t) {
      const float d = (t == c.minimumAt) ? 1.0f : 400.0f;  // d(t) = r0 - 2 acf[t]
      acf[t] = (r0 - d) / 2.0f;
    }
    float confidence = 9.0f, atExpected = 9.0f;
    const float hz = estimatePitch(kFrame, acf.data(), frame.data(), kRate, &confidence, 0, &atExpected);
    if (c.pitched) {
      EXPECT_NEAR(hz, float(kRate) / c.minimumAt, 0.5f * kRate / c.minimumAt / c.minimumAt)
          << "minimum at " << c.minimumAt;
      EXPECT_NE(confidence, 9.0f);
    } else {
      EXPECT_EQ(hz, 0.0f) << "minimum at " << c.minimumAt;
      EXPECT_EQ(confidence, 9.0f);
    }
    EXPECT_EQ(atExpected, 9.0f) << "no expected frequency given";
  }
}

TEST(PitchEstimatorEdges, NonFiniteFrameGivesNoPitch) {
  std::vector<float> x = sine(440.0, kFrame);
  x[100] = std::numeric_limits<float>::infinity();
  std::vector<float> buf(4 * kFrame);
  for (PitchEstimatorFunction estimator : {estimatePitch, estimatePitchPrecise}) {
    std::copy(x.begin(), x.end(), buf.begin());
    autocorrelation(buf.data(), kFrameLog2);
    float confidence = 3.0f, atExpected = 3.0f;
    EXPECT_EQ(estimator(kFrame, buf.data(), x.data(), kRate, &confidence, 440, &atExpected), 0.0f);
  }
}

// A sine whose period is 123.4 samples: found from the lag of its minimum
// or from a lag or two beside it; no period without neighbouring lags or
// with a frame that is not finite.
TEST(RefinePeriod, FindsTheFractionalPeriodOfThePlainDifference) {
  const double period = 123.4;
  const std::vector<float> x = sine(kRate / period, kFrame);
  for (int lag : {121, 122, 123, 124, 125})
    EXPECT_NEAR(refinePeriod(x.data(), kFrame, lag), period, 0.001) << "from lag " << lag;
  EXPECT_EQ(plainDifference(x.data(), kFrame, 0), 0.0);
  double direct = 0.0;
  for (int i = 0; i + 123 < kFrame; ++i) direct += (double(x[i]) - x[i + 123]) * (double(x[i]) - x[i + 123]);
  EXPECT_DOUBLE_EQ(plainDifference(x.data(), kFrame, 123), direct);
  EXPECT_TRUE(std::isnan(refinePeriod(x.data(), kFrame, 1)));
  EXPECT_TRUE(std::isnan(refinePeriod(x.data(), kFrame, kFrame - 1)));
  std::vector<float> bad = x;
  bad[500] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(refinePeriod(bad.data(), kFrame, 123)));
}

// The tuner's out-values are the negated unbiased normalised difference: 0
// at a perfect period, 2 at a lag where the tone is in opposite phase, and
// the expected lag is read only within the lags the tuner examines (up to
// 60 Hz).
TEST(PreciseEstimate, OutValuesAreTheUnbiasedNormalisedDifference) {
  // 441 Hz: a period of exactly 100 samples.
  const std::vector<float> x = sine(441.0, kFrame);
  const struct {
    int expectedHz;
    float atExpected;  // 9 for untouched
  } cases[] = {{441, 0.0f},   // lag 100: one period
               {882, -2.0f},  // lag 50: opposite phase
               {61, -0.81f},  // lag 722: 0.22 of a period past seven, 1 - cos(0.44 pi)
               {50, 9.0f},    // lag 882: past the tuner's lags
               {8, 9.0f}};
  for (const auto& c : cases) {
    std::vector<float> buf(4 * kFrame);
    std::copy(x.begin(), x.end(), buf.begin());
    autocorrelation(buf.data(), kFrameLog2);
    float confidence = 9.0f, atExpected = 9.0f;
    const float hz = estimatePitchPrecise(kFrame, buf.data(), x.data(), kRate, &confidence, c.expectedHz, &atExpected);
    EXPECT_NEAR(cents(hz, 441.0), 0.0, 0.01);
    EXPECT_NEAR(confidence, 0.0f, 1e-4f);
    EXPECT_NEAR(atExpected, c.atExpected, 0.01f) << "expected " << c.expectedHz << " Hz";
  }
}

// Energy shares of the Hann-windowed frame: a strong and a weak sine carry
// their shares of the energy, a frequency between or below them almost
// nothing, a silent frame nothing.
TEST(HarmonicShares, SharesOfTwoSines) {
  std::vector<float> x = sine(220.0, kFrame, 0.8);
  const std::vector<float> weak = sine(330.0, kFrame, 0.1, 1.1);
  for (int i = 0; i < kFrame; ++i) x[i] += weak[i];
  double energy = 0.0;
  for (float v : x) energy += double(v) * v;
  const double strong = 0.32 / 0.325, quiet = 0.005 / 0.325;  // of A^2 / 2 each
  double a = 0.0, b = 0.0;
  harmonicShares(x.data(), kFrame, energy, kRate, 220.0, 330.0, &a, &b);
  EXPECT_NEAR(a, strong, 0.02 * strong);
  EXPECT_NEAR(b, quiet, 0.05 * quiet);
  harmonicShares(x.data(), kFrame, energy, kRate, 110.0, 275.0, &a, &b);
  EXPECT_LT(a, 1e-5) << "an octave below the strong sine";
  EXPECT_LT(b, 1e-5) << "between the two";
  const std::vector<float> silence(kFrame, 0.0f);
  harmonicShares(silence.data(), kFrame, 0.0, kRate, 220.0, 330.0, &a, &b);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
}

namespace {

// A frame of harmonics of hz with the given amplitudes (1 for the first
// harmonic), scaled to a peak of about 0.5.
std::vector<float> harmonicTone(double hz, std::initializer_list<double> amplitudes, int n = kFrame) {
  std::vector<float> x(n, 0.0f);
  int k = 1;
  for (double a : amplitudes) {
    for (int i = 0; i < n; ++i) x[i] += float(0.2 * a * std::sin(2.0 * M_PI * hz * k * i / kRate + 0.7 * k));
    ++k;
  }
  return x;
}

void addSine(std::vector<float>& x, double hz, double amplitude) {
  for (size_t i = 0; i < x.size(); ++i) x[i] += float(amplitude * std::sin(2.0 * M_PI * hz * double(i) / kRate + 0.4));
}

double noteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

}  // namespace

// Tones whose longest period is not their note: the tuner reads the note's
// own octave. A low string whose second harmonic outweighs its fundamental
// and third repeats itself at half its period almost as well as at its
// period (the judging's estimate reads such a string an octave high). A
// tone with a quieter sound an octave, a twelfth or a fifth away (the
// body's thump, another string) repeats only at a longer period whose own
// harmonics are missing; so does a tone played from a recorded loop of a few
// uneven periods.
TEST(PreciseEstimate, ReadsTheNotesOwnOctave) {
  const double e2 = noteHz(40), a2 = noteHz(45), d3 = noteHz(50), b2 = noteHz(47), e3 = noteHz(52), e4 = noteHz(64),
               d6 = noteHz(86);
  struct Case {
    const char* what;
    std::vector<float> frame;
    double hz;
    double cents;  // tolerance: the added sound moves the minimum a little
  };
  std::vector<Case> cases;
  cases.push_back({"E2, fundamental 20 dB below the second harmonic", harmonicTone(e2, {0.1, 1, 0.3, 0.3, 0.1, 0.1}), e2, 0.05});
  cases.push_back({"A2, fundamental 26 dB below", harmonicTone(a2, {0.05, 1, 0.2, 0.3, 0.1}), a2, 0.05});
  cases.push_back({"D3, fundamental and third 20 dB below", harmonicTone(d3, {0.1, 1, 0.1, 0.4, 0.1, 0.2}), d3, 0.05});
  std::vector<float> thump = harmonicTone(e3, {1, 0.5, 0.3, 0.2});
  addSine(thump, e2, 0.05);
  cases.push_back({"E3 with a sine at E2 14 dB below", thump, e3, 3.0});
  std::vector<float> twelfth = harmonicTone(e4, {1, 0.5, 0.3});
  addSine(twelfth, e4 / 3.0, 0.05);
  cases.push_back({"E4 with a sine a twelfth below, 14 dB down", twelfth, e4, 3.0});
  std::vector<float> fifth = harmonicTone(b2, {1, 0.6, 0.4, 0.3});
  addSine(fifth, 1.5 * b2, 0.04);
  cases.push_back({"B2 with a sine at its fifth, 16 dB down", fifth, b2, 3.0});
  // D6 whose phase wanders over seven periods and repeats: sidebands at
  // 6/7 and 8/7 of its frequency.
  std::vector<float> loop(kFrame);
  for (int i = 0; i < kFrame; ++i) {
    const double phase = 2.0 * M_PI * d6 * i / kRate;
    loop[size_t(i)] = float(0.4 * std::sin(phase + 0.3 * std::sin(phase / 7.0)) + 0.2 * std::sin(2.0 * phase + 0.5));
  }
  cases.push_back({"D6 from a loop of seven uneven periods", loop, d6, 3.0});
  for (const Case& c : cases) {
    const Estimate p = estimateFrame(c.frame.data(), 0, estimatePitchPrecise);
    EXPECT_NEAR(cents(p.hz, c.hz), 0.0, c.cents) << c.what << ": read " << p.hz << " Hz for " << c.hz;
  }
}

TEST(NoteMapping, FrequenciesAndNotes) {
  EXPECT_NEAR((std::log(440.0) - kNoteLogBase) / kNoteLogStep, 69.0, 1e-9);
  EXPECT_NEAR((std::log(8.1758) - kNoteLogBase) / kNoteLogStep, 0.0, 1e-4);
  EXPECT_NEAR(std::exp(60 * kNoteLogStep + kNoteLogBase), 261.6256, 1e-3);
}

TEST(ParabolicPeak, InterpolatesFrequencyAndHeight) {
  // Samples of the parabola 10 - (x - 5.25)^2 at 4, 5, 6.
  const float spectrum[] = {0, 0, 0, 0, 10 - 1.5625f, 10 - 0.0625f, 10 - 0.5625f, 0};
  float freq = 0, value = 0;
  parabolicPeak(spectrum, 5, &freq, &value, 800.0f, 8);
  EXPECT_NEAR(freq, 100.0f * 5.25f, 1e-3f);
  EXPECT_NEAR(value, 10.0f, 1e-5f);
}

TEST(NoteSalience, SineGivesItsNoteAndSkipsUndefinedPeaks) {
  const int low = 24, high = 108;
  std::vector<float> spectrum = sine(440.0, kFrame);
  powerSpectrum(spectrum.data(), kFrameLog2, kPowerSpectrumLog);
  std::vector<float> out(high - low + 1, -1.0f);
  noteSalience(spectrum.data(), kFrame, kRate, low, high, out.data());
  const int strongest = int(std::max_element(out.begin(), out.end() - 1) - out.begin()) + low;
  EXPECT_EQ(strongest, 69);

  // A peak next to a silent bin (-inf) has no frequency: it is skipped.
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> odd(kFrame, -inf);
  odd[41] = 3.0f;   // beside -inf on both sides
  odd[100] = 2.0f;  // a proper peak
  odd[99] = 1.0f;
  odd[101] = 1.0f;
  std::fill(out.begin(), out.end(), -1.0f);
  noteSalience(odd.data(), kFrame, kRate, low, high, out.data());
  const double f100 = 100.0 * kRate / kFrame;
  const int note100 = int(std::lround((std::log(f100) - kNoteLogBase) / kNoteLogStep));
  for (int n = low; n < high; ++n) {
    if (n == note100)
      EXPECT_GT(out[n - low], 0.0f);
    else
      EXPECT_EQ(out[n - low], 0.0f) << "note " << n;
  }
}

TEST(NoteSalience, SalienceAtNoteWithOctaveFallback) {
  const int low = 24, high = 100;
  std::vector<float> s(high - low + 1, 0.0f);
  s[60 - low] = 0.4f;   // octave above 48
  s[73 - low] = 0.4f;   // octave above 61
  s[70 - low] = 2.5f;
  s[95 - low] = 0.3f;
  EXPECT_DOUBLE_EQ(noteSalienceAt(s.data(), low, high, 48), 0.4f);
  EXPECT_DOUBLE_EQ(noteSalienceAt(s.data(), low, high, 61), 0.0);
  EXPECT_DOUBLE_EQ(noteSalienceAt(s.data(), low, high, 70), 1.0) << "at most 1.0";
  EXPECT_DOUBLE_EQ(noteSalienceAt(s.data(), low, high, 100), 0.0) << "at high";
  EXPECT_DOUBLE_EQ(noteSalienceAt(s.data(), low, high, 23), 0.0) << "below low";
  // A low note whose octave above lies past the profile reads nothing there.
  EXPECT_DOUBLE_EQ(noteSalienceAt(s.data(), 40, 50, 45), 0.0);
}

TEST(NoteSalience, HarmonicMatchRatioMarksHarmonics) {
  const int low = 24, high = 128;
  std::vector<float> s(high - low, 1.0f);
  const int pitch = 48;
  // Ten marked notes of 104: 48, 60, 67, 72, 76, 79, 82, 84, 86, 88.
  EXPECT_DOUBLE_EQ(harmonicMatchRatio(s.data(), low, high, 1, &pitch), 10.0 / 104.0);
  std::fill(s.begin(), s.end(), 0.0f);
  for (int n : {48, 60, 67, 72, 76, 79, 82, 84, 86, 88}) s[n - low] = 1.0f;
  EXPECT_DOUBLE_EQ(harmonicMatchRatio(s.data(), low, high, 1, &pitch), 1.0);
  s[49 - low] = 10.0f;
  EXPECT_DOUBLE_EQ(harmonicMatchRatio(s.data(), low, high, 1, &pitch), 10.0 / 20.0);
  // Harmonics at or above high stop that pitch.
  const int two[] = {48, 100};
  EXPECT_DOUBLE_EQ(harmonicMatchRatio(s.data(), low, 101, 2, two), 10.0 / 20.0);
  std::fill(s.begin(), s.end(), 0.0f);
  EXPECT_TRUE(std::isnan(harmonicMatchRatio(s.data(), low, high, 1, &pitch))) << "zero total";
}

TEST(NoteSalience, ChromaProfileFoldsAndNormalises) {
  const int low = 40, high = 80;
  std::vector<float> s(high - low, 0.0f);
  s[45 - low] = 1.0f;  // A
  s[57 - low] = 2.0f;  // A
  s[64 - low] = 1.0f;  // E
  float chroma[12];
  chromaProfile(s.data(), low, high, chroma);
  EXPECT_FLOAT_EQ(chroma[9], 0.75f);
  EXPECT_FLOAT_EQ(chroma[4], 0.25f);
  EXPECT_FLOAT_EQ(chroma[0], 0.0f);
}

TEST(OnsetFeatures, UpperHalfCentroidAndRms) {
  const int M = 7, n = 128;
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = float(std::sin(i * 2.5) * 0.1);
  std::vector<float> p = x;
  powerSpectrum(p.data(), M, 0);
  double centroid = 0, squares = 0;
  for (int i = n / 2; i < n; ++i) {
    centroid += double(p[i]) * i;
    squares += double(p[i]) * p[i];
  }
  std::vector<float> buf = x;
  EXPECT_NEAR(upperHalfCentroid(buf.data(), M), centroid / n, 1e-6 * centroid);
  EXPECT_EQ(buf, p) << "the power spectrum is left in the buffer";
  EXPECT_NEAR(upperHalfRms(buf.data(), M), std::sqrt(squares / n), 1e-6 * std::sqrt(squares));
}

// The onset test keeps its state across calls (for the whole process), so
// the sequence starts from a quiet frame, which always leaves it armed.
TEST(OnsetFeatures, OnsetNeedsAQuietFrameFirst) {
  const int M = 8, n = 256;
  const std::vector<float> bright = whiteNoise(n, printedSeed());
  // This centroid is not normalised by the total power: a louder frame has a larger one.
  std::vector<float> brighter = bright;
  for (float& v : brighter) v *= 2.0f;
  const std::vector<float> quiet(n, 0.0f);
  std::vector<float> buf;
  auto onset = [&](const std::vector<float>& frame) {
    buf = frame;
    return onsetDetect(buf.data(), M);
  };
  EXPECT_FALSE(onset(quiet));
  EXPECT_TRUE(onset(bright)) << "a rise after a quiet frame";
  EXPECT_FALSE(onset(brighter)) << "a further rise while disarmed";
  EXPECT_FALSE(onset(quiet)) << "the centroid falls: armed again";
  EXPECT_TRUE(onset(brighter));
  EXPECT_FALSE(onset(brighter)) << "no rise";
}

TEST(SmallKernels, WindowDecibelsFillAndTemplates) {
  std::vector<float> w(16, 2.0f);
  hannWindow(w.data(), 4);
  EXPECT_FLOAT_EQ(w[0], 0.0f);
  EXPECT_NEAR(w[15], 0.0f, 1e-6f);
  EXPECT_NEAR(w[7], 2.0f * 0.5f * (1 - std::cos(2 * M_PI * 7 / 15)), 1e-6f);

  std::vector<float> v(16, 1.0f);
  v[2] = 0.001f;
  EXPECT_EQ(normalizeDecibels(v.data(), 4), 9);
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_NEAR(v[2], 0.4f, 1e-6f);
  EXPECT_EQ(v[9], 1.0f) << "past N/2 untouched";

  int ints[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(zeroFill(ints, 1, 4), 4);
  EXPECT_EQ(ints[0], 1);
  EXPECT_EQ(ints[3], 0);
  EXPECT_EQ(ints[4], 5);

  std::vector<float> h(64);
  for (int i = 0; i < 64; ++i) h[i] = float(i);
  float out[30];
  harmonicTemplateSums(h.data(), 10, 40, out);
  EXPECT_FLOAT_EQ(out[0], 0 + 12 + 19 + 24 + 28 + 31 + 34 + 36 + 38 + 40);
  EXPECT_FLOAT_EQ(out[29], 29.0f) << "only offsets with i + h <= b";
}
