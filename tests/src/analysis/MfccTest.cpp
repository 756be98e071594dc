// MFCC front end: configuration sizes, filter bank, DCT basis and the
// coefficients of frames against an independent double-precision reference.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "TestSignals.h"
#include "vlMfcc.h"

namespace {

// Checks the front end in two ways: directly through MfccFrontEnd objects, and through the mfcc*
// free functions, which share one process-wide front end. Configuration always comes first, then
// the tables or the coefficients are read. The numerical tests put the same frame and parameters
// through the front end and through a slow reference that windows, normalises, transforms,
// filters, takes logs and applies the DCT. The remaining tests rely on properties known in
// advance, such as flat log energies for silence or no effect from a gain.
struct MfccParams {
  int frameSize, sampleRate, minHz, maxHz, bands, coefs;
};

// The whole computation in double precision with a direct DFT and full-length
// filters, sharing only the formulas (not the code) of the front end.
std::vector<double> referenceMfcc(const MfccParams& p, const std::vector<float>& frame) {
  // The transform length is the next power of two, and samples past the frame stay zero: 1000
  // samples go into 1024.
  int fftSize = 1;
  while (fftSize < p.frameSize) fftSize *= 2;
  std::vector<double> s(size_t(fftSize), 0.0);
  double energy = 0;
  for (int i = 0; i < p.frameSize; ++i) {
    // A frame of one sample would divide by zero here, so it gets weight 1.
    const double w = p.frameSize == 1 ? 1.0 : 0.5 * (1 - std::cos(6.28318 * i / (p.frameSize - 1)));
    s[size_t(i)] = frame[size_t(i)] * w;
    energy += s[size_t(i)] * s[size_t(i)];
  }
  // A silent frame has no energy and stays all zero; dividing would fill it with NaN.
  if (energy > 0)
    for (int i = 0; i < p.frameSize; ++i) s[size_t(i)] /= std::sqrt(energy);
  const int half = fftSize / 2;
  std::vector<double> power(size_t(half) + 1);
  for (int k = 0; k <= half; ++k) {
    double re = 0, im = 0;
    for (int n = 0; n < fftSize; ++n) {
      // Whole turns are dropped before the angle is formed, which keeps it below 2 pi and
      // accurate. With 1024 points, k = 512 and n = 3 give 1536, reduced to 512, an angle of pi.
      const double angle = 2 * M_PI * double((int64_t(k) * n) % fftSize) / fftSize;
      re += s[size_t(n)] * std::cos(angle);
      im -= s[size_t(n)] * std::sin(angle);
    }
    power[size_t(k)] = re * re + im * im;
  }
  const auto mel = [](double f) { return 1127 * std::log(1 + f / 700); };
  const auto hz = [](double m) { return 700 * std::exp(m / 1127) - 700; };
  // The range is divided by the number of bands, not by one more, so the last band is centred on
  // maxHz and its falling side reaches beyond it.
  const double melMin = mel(p.minHz), step = (mel(p.maxHz) - melMin) / p.bands;
  std::vector<double> logE(size_t(p.bands));
  for (int b = 0; b < p.bands; ++b) {
    const double lo = hz(melMin + b * step), mid = hz(melMin + (b + 1) * step),
                 hi = hz(melMin + (b + 2) * step);
    double e = 0;
    for (int k = 0; k <= half; ++k) {
      const double f = double(k) * p.sampleRate / fftSize;
      double w = 0;
      // The weight climbs from 0 at lo to 1 at mid and drops back to 0 at hi. Neighbouring bands
      // overlap by half, since each one's centre is the next one's lower edge.
      if (f >= lo && f <= hi) w = f < mid ? (f - lo) / (mid - lo) : (hi - f) / (hi - mid);
      e += w * power[size_t(k)];
    }
    // The floor keeps the logarithm finite for a band without energy.
    logE[size_t(b)] = std::log(std::max(e, kMfccEnergyFloor));
  }
  std::vector<double> c(size_t(p.coefs));
  for (int i = 0; i < p.coefs; ++i)
    for (int b = 0; b < p.bands; ++b)
      c[size_t(i)] +=
          std::cos((b + 0.5) * 3.14159 * i / p.bands) * std::sqrt(2.0 / p.bands) * logE[size_t(b)];
  return c;
}

TEST(MfccFrontEnd, SizesOfANonPowerOfTwoFrame) {
  MfccFrontEnd m;
  ASSERT_EQ(m.init(1000, 16000, 0, 8000, 20, 12), 0);
  EXPECT_EQ(m.fftSize(), 1024);
  EXPECT_EQ(m.fftLog2(), 10);
  EXPECT_EQ(m.filterLength(), 513);
  ASSERT_EQ(m.window().size(), 1024u);
  for (int i = 1000; i < 1024; ++i)
    EXPECT_EQ(m.window()[size_t(i)], 0.0f) << "zero padding at " << i;
  // The window's true peak lies at 499.5, between two samples, so sample 500 is only just below 1.
  EXPECT_NEAR(m.window()[500], 1.0f, 1e-4f) << "Hann peak in the middle of the frame";
  EXPECT_EQ(m.bandFirstBin(0), 0) << "minHz 0 starts the first band's sum at bin 0";
  for (int b = 0; b < 20; ++b) EXPECT_LE(m.bandLastBin(b), 512);
}

TEST(MfccFrontEnd, MelPointsOfFourBandsAndFlatFirstDctRow) {
  MfccFrontEnd m;
  // 512 points give bins 0 to 256, hence 257. Four bands need six mel points: a lower edge, four
  // centres and the upper edge of the last band.
  ASSERT_EQ(m.buildFilterBank(512, 16000, 0, 8000, 4), 257);
  ASSERT_EQ(m.melPoints().size(), 6u);
  EXPECT_NEAR(m.melPoints()[0], 0.0f, 1e-3f);
  EXPECT_NEAR(m.melPoints()[4], 8000.0f, 0.5f);
  EXPECT_GT(m.melPoints()[5], 8000.0f);
  for (int i = 0; i < 5; ++i) EXPECT_LT(m.melPoints()[size_t(i)], m.melPoints()[size_t(i) + 1]);

  MfccFrontEnd d;
  ASSERT_EQ(d.init(128, 8000, 0, 4000, 5, 5), 0);
  // Row 0 is the cosine of zero, so only the scale factor remains, about 0.632 for five bands.
  for (int b = 0; b < 5; ++b) EXPECT_NEAR(d.dct(0, b), std::sqrt(2.0f / 5.0f), 1e-6f);
  // Rows of the DCT-II basis are orthogonal.
  for (int c = 1; c < 5; ++c) {
    double dot = 0;
    for (int b = 0; b < 5; ++b) dot += double(d.dct(0, b)) * d.dct(c, b);
    EXPECT_NEAR(dot, 0.0, 1e-4) << "row " << c;
  }
}

TEST(MfccFrontEnd, FilterWeightsFormTrianglesThatMeetAtTheCentres) {
  MfccFrontEnd m;
  ASSERT_EQ(m.init(2048, 44100, 100, 10000, 30, 13), 0);
  for (int b = 0; b < 30; ++b) {
    float peak = 0;
    for (int k = 0; k < m.filterLength(); ++k) {
      const float w = m.filterWeight(b, k);
      EXPECT_GE(w, 0.0f);
      EXPECT_LE(w, 1.0f);
      peak = std::max(peak, w);
      const double f = double(k) * 44100 / 2048;
      if (f < m.melPoints()[size_t(b)] || f > m.melPoints()[size_t(b) + 2]) {
        EXPECT_EQ(w, 0.0f) << "band " << b << ", bin " << k;
      }
    }
    // Centres rarely fall exactly on a bin. The narrowest rise, from 100 to about 172 Hz, still
    // spans three bins of 21.5 Hz, so some bin comes close to the centre.
    EXPECT_GT(peak, 0.5f) << "band " << b << " has a peak";
  }
}

TEST(MfccInit, ErrorCodesOfBadArguments) {
  const struct {
    MfccParams p;
    int code;
  } cases[] = {
      {{0, 16000, 0, 8000, 20, 12}, 1},     {{-5, 16000, 0, 8000, 20, 12}, 1},
      {{512, 0, 0, 8000, 20, 12}, -4},      {{512, 16000, 8000, 8000, 20, 12}, -4},
      {{512, 16000, -1, 8000, 20, 12}, -4}, {{512, 16000, 0, 8000, 0, 12}, -4},
      {{512, 16000, 0, 8000, 20, 0}, -6},   {{512, 16000, 0, 8000, 20, 12}, 0},
  };
  // The valid row must stay last: the checks after the loop read the configuration it leaves in
  // the shared front end.
  for (const auto& c : cases) {
    EXPECT_EQ(mfccInit(c.p.frameSize, c.p.sampleRate, c.p.minHz, c.p.maxHz, c.p.bands, c.p.coefs),
              c.code)
        << "frame " << c.p.frameSize << " rate " << c.p.sampleRate << " bands " << c.p.bands;
  }
  EXPECT_EQ(mfccFrameSize(), 512);
  EXPECT_EQ(mfccSampleRate(), 16000);
  mfccPrintParameters();
  // Without its filter bank the front end leaves the output alone.
  mfccFreeBuffers();
  EXPECT_EQ(mfccFrontEnd().bandFirstBin(0), -1);
  // The 7s are a marker that shows whether mfccCompute wrote to the output.
  std::vector<float> frame(512, 0.5f), c(12, 7.0f);
  mfccCompute(frame.data(), c.data());
  EXPECT_EQ(c[0], 7.0f);
  mfccRelease();
  EXPECT_EQ(mfccFrameSize(), 0);
  EXPECT_FALSE(mfccFrontEnd().configured());
}

// Frames of several kinds against the reference. Broadband content keeps
// every band well above the float rounding floor of the FFT.
TEST(MfccCompute, MatchesDoublePrecisionReference) {
  const unsigned seed = testsignals::printedSeed();
  // One generator serves all configurations, so each gets different noise.
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);

  const MfccParams configs[] = {
      {1024, 44100, 0, 11025, 40, 13},
      {1000, 16000, 133, 6855, 24, 20},
      {300, 8000, 50, 4000, 12, 12},
  };
  for (const MfccParams& p : configs) {
    MfccFrontEnd m;
    ASSERT_EQ(m.init(p.frameSize, p.sampleRate, p.minHz, p.maxHz, p.bands, p.coefs), 0);
    const int n = p.frameSize;
    std::vector<std::pair<std::string, std::vector<float>>> frames;
    std::vector<float> white(static_cast<size_t>(n)), tones(static_cast<size_t>(n)),
        loud(static_cast<size_t>(n)), silence(size_t(n), 0.0f);
    for (int i = 0; i < n; ++i) {
      const double t = double(i) / p.sampleRate;
      white[size_t(i)] = 0.3f * noise(rng);
      tones[size_t(i)] =
          float(0.5 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 1250 * t + 1)) +
          0.01f * noise(rng);
      // Samples in the thousands, far outside the usual range of -1 to 1, exercise the energy
      // normalisation.
      loud[size_t(i)] = 1000.0f * white[size_t(i)] + 3000.0f * float(std::sin(2 * M_PI * 97 * t));
    }
    frames.push_back({"white noise", white});
    frames.push_back({"two tones over noise", tones});
    frames.push_back({"loud noise and tone", loud});
    frames.push_back({"silence", silence});
    for (const auto& [name, frame] : frames) {
      std::vector<float> got(size_t(p.coefs), -1.0f);
      m.compute(frame.data(), got.data());
      const std::vector<double> want = referenceMfcc(p, frame);
      for (int c = 0; c < p.coefs; ++c) {
        ASSERT_TRUE(std::isfinite(got[size_t(c)])) << name << " coefficient " << c;
        // The fixed part covers coefficients near zero, the relative part large ones: a reference
        // value of 50 allows 0.007.
        EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 2e-3 + 1e-4 * std::fabs(want[size_t(c)]))
            << name << ", frame size " << n << ", coefficient " << c;
      }
    }
  }
}

TEST(MfccCompute, SilenceGivesTheFloorInEveryBand) {
  MfccFrontEnd m;
  ASSERT_EQ(m.init(512, 16000, 0, 8000, 20, 8), 0);
  std::vector<float> silence(512, 0.0f), c(8);
  m.compute(silence.data(), c.data());
  const double floorLog = std::log(kMfccEnergyFloor);
  // Every band holds the same log, so row 0 adds 20 equal terms: 20 * sqrt(0.1), about 6.32 times
  // the floor's log. The other rows sum to zero over equal values.
  EXPECT_NEAR(c[0], floorLog * 20 * std::sqrt(2.0 / 20), 1e-2);
  for (int i = 1; i < 8; ++i) EXPECT_NEAR(c[size_t(i)], 0.0, 1e-3) << "coefficient " << i;
  for (float e : m.bandEnergies()) EXPECT_FLOAT_EQ(e, float(floorLog));
}

TEST(MfccCompute, LevelDoesNotChangeTheCoefficients) {
  // Frames are normalised to unit energy, so a gain leaves the result alone.
  MfccFrontEnd m;
  ASSERT_EQ(m.init(1024, 44100, 0, 8000, 26, 13), 0);
  std::vector<float> x = testsignals::sawtooth(196.0, 1024);
  std::vector<float> y(x);
  for (float& v : y) v *= 0.001f;
  std::vector<float> a(13), b(13);
  m.compute(x.data(), a.data());
  m.compute(y.data(), b.data());
  // Scaling by 0.001 rounds each float sample, so the two results agree within a tolerance, not
  // bit for bit.
  for (int i = 0; i < 13; ++i) EXPECT_NEAR(a[size_t(i)], b[size_t(i)], 1e-3) << "coefficient " << i;
}

}  // namespace
