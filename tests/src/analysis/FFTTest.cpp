// The FFT package against double-precision references.
#include "VLTestSupport.h"
#include "vlFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using cd = std::complex<double>;

// Double-precision reference: an iterative radix-2 FFT with twiddles computed
// directly for every index (no recurrence), checked against a direct DFT
// below so that large sizes can be compared without an O(N^2) sum.
std::vector<cd> referenceFft(std::vector<cd> x, bool inverse) {
  // The length must be a power of two. x is a copy that is transformed in place and returned.
  const size_t n = x.size();
  // Puts the input in bit-reversed order. j is i with its bits mirrored, stepped by adding one at
  // the top bit and carrying downwards: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    // Swapping only when i < j handles each pair once. Without the test the second visit would
    // undo the swap.
    if (i < j) std::swap(x[i], x[j]);
  }
  const double sign = inverse ? 1.0 : -1.0;
  // Each pass joins neighbouring transforms of len / 2 points into transforms of len points, until
  // one of n points is left.
  for (size_t len = 2; len <= n; len <<= 1) {
    // k is the outer loop so that each twiddle is computed once per pass and used for all blocks.
    for (size_t k = 0; k < len / 2; ++k) {
      const double angle = sign * 2.0 * M_PI * double(k) / double(len);
      const cd w(std::cos(angle), std::sin(angle));
      for (size_t start = 0; start < n; start += len) {
        // Both inputs are read before either is overwritten.
        const cd u = x[start + k], v = x[start + k + len / 2] * w;
        x[start + k] = u + v;
        x[start + k + len / 2] = u - v;
      }
    }
  }
  // The inverse carries the whole 1/n factor, so the inverse under test is expected to do the
  // same.
  if (inverse)
    for (auto& v : x) v /= double(n);
  return x;
}

cd directDftBin(const std::vector<cd>& x, size_t k) {
  cd sum = 0;
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i) {
    // The product is reduced modulo n first. The angle stays within one turn, and large indices
    // lose no precision in the sine and cosine.
    const double angle = -2.0 * M_PI * double((k * i) % n) / double(n);
    sum += x[i] * cd(std::cos(angle), std::sin(angle));
  }
  return sum;
}

// Root of the error energy over the reference energy. want needs at least as many entries as got,
// and an all-zero reference falls back to the absolute error.
double relativeError(const std::vector<cd>& got, const std::vector<cd>& want) {
  double num = 0, den = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    num += std::norm(got[i] - want[i]);
    den += std::norm(want[i]);
  }
  return std::sqrt(num / (den > 0 ? den : 1));
}

// Relative RMS error allowed for a float transform of 2^M points: float
// rounding grows about with sqrt(M); 2e-7 * (M + 1) leaves a wide margin
// while a wrong twiddle or a misplaced bin gives errors near 1.
double allowedError(int M) { return 2e-7 * (M + 1) + 1e-7; }

unsigned testSeed() { return vltest::testSeed(); }

}  // namespace

// 0 means the tables are ready and 1 that the size was refused. Asking again for a size already
// built also succeeds.
TEST(FFT, InitRejectsSizesOutsideRangeAndBuildsOnce) {
  EXPECT_EQ(fftInit(32), 1);
  EXPECT_EQ(fftInit(-1), 1);
  EXPECT_EQ(fftInit(12), 0);
  EXPECT_EQ(fftInit(12), 0);
  fftFree();
  EXPECT_EQ(fftInit(12), 0) << "tables are rebuilt after fftFree";
}

TEST(FFT, CosineAndBitReverseTables) {
  // A quarter wave with both ends included: index i stands for the angle 2 * pi * i / 1024, so
  // index 256 is a right angle.
  std::vector<float> t(1024 / 4 + 1);
  fftCosineTable(10, t.data());
  EXPECT_EQ(t[0], 1.0f);
  // An exact zero is required, which std::cos(M_PI / 2) does not return.
  EXPECT_EQ(t[256], 0.0f);
  EXPECT_FLOAT_EQ(t[128], float(std::cos(M_PI / 4)));
  std::vector<uint16_t> r(1u << (11 / 2 - 1));  // 4 bits for size 11
  fftBitReverseTable(11, r.data());
  ASSERT_EQ(r.size(), 16u);
  // Four-bit reversals: 0001 becomes 1000, 0011 becomes 1100, and 0110 stays as it is.
  EXPECT_EQ(r[1], 8);
  EXPECT_EQ(r[3], 12);
  EXPECT_EQ(r[6], 6);
}

// The reference itself against the direct DFT, so that the table below
// really compares with a double-precision DFT.
TEST(FFT, ReferenceMatchesDirectDft) {
  // A fixed seed, since this test checks the reference and not the package.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> dist(-1, 1);
  for (size_t n : {2u, 8u, 64u, 512u, 1024u}) {
    std::vector<cd> x(n);
    for (auto& v : x) v = cd(dist(rng), dist(rng));
    const auto ref = referenceFft(x, false);
    for (size_t k = 0; k < n; ++k) ASSERT_LT(std::abs(ref[k] - directDftBin(x, k)), 1e-9 * n) << n;
  }
}

TEST(FFT, ComplexMatchesDoubleDftForEverySize) {
  std::mt19937 rng(testSeed());
  std::uniform_real_distribution<float> dist(-1, 1);
  std::printf("   M       N   forward err   inverse err  roundtrip err\n");
  for (int M = 1; M <= 16; ++M) {
    const size_t n = size_t(1) << M;
    std::vector<float> data(2 * n);
    std::vector<cd> x(n);
    for (size_t i = 0; i < n; ++i) {
      data[2 * i] = dist(rng);
      data[2 * i + 1] = dist(rng);
      // The reference gets the values already rounded to float, so both transforms see the same
      // input.
      x[i] = cd(data[2 * i], data[2 * i + 1]);
    }
    fftForward(data.data(), M, 1);
    std::vector<cd> got(n);
    for (size_t i = 0; i < n; ++i) got[i] = cd(data[2 * i], data[2 * i + 1]);
    const auto want = referenceFft(x, false);
    const double fwd = relativeError(got, want);
    // A few bins straight from the DFT sum as well.
    for (size_t k : {size_t(0), size_t(1), n / 3, n - 1})
      EXPECT_LT(std::abs(got[k] - directDftBin(x, k)), 1e-5 * std::sqrt(double(n)) * (M + 1))
          << "bin " << k << " of " << n;

    // The inverse is checked on the random input itself, so errors of the forward transform cannot
    // leak into its figure.
    const auto wantInv = referenceFft(x, true);
    std::vector<float> inv(2 * n);
    for (size_t i = 0; i < n; ++i) {
      inv[2 * i] = float(x[i].real());
      inv[2 * i + 1] = float(x[i].imag());
    }
    fftInverse(inv.data(), M, 1);
    std::vector<cd> gotInv(n);
    for (size_t i = 0; i < n; ++i) gotInv[i] = cd(inv[2 * i], inv[2 * i + 1]);
    const double invErr = relativeError(gotInv, wantInv);

    // data still holds the forward result, so this completes the round trip. Two transforms have
    // run, hence the doubled limit below.
    fftInverse(data.data(), M, 1);
    std::vector<cd> back(n);
    for (size_t i = 0; i < n; ++i) back[i] = cd(data[2 * i], data[2 * i + 1]);
    const double trip = relativeError(back, x);
    std::printf("%4d %7zu   %.3e     %.3e     %.3e\n", M, n, fwd, invErr, trip);
    EXPECT_LT(fwd, allowedError(M)) << "forward, M = " << M;
    EXPECT_LT(invErr, allowedError(M)) << "inverse, M = " << M;
    EXPECT_LT(trip, 2 * allowedError(M)) << "round trip, M = " << M;
  }
}

TEST(FFT, RealMatchesDoubleDftForEverySize) {
  std::mt19937 rng(testSeed());
  std::uniform_real_distribution<float> dist(-1, 1);
  std::printf("   M       N   forward err   inverse err  roundtrip err\n");
  for (int M = 1; M <= 16; ++M) {
    const size_t n = size_t(1) << M;
    std::vector<float> data(n);
    std::vector<cd> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = data[i] = dist(rng);
    fftRealForward(data.data(), M, 1);
    const auto want = referenceFft(x, false);
    // Unpack the packed layout into bins 0 .. N/2.
    std::vector<cd> got(n / 2 + 1), wantHalf(want.begin(), want.begin() + n / 2 + 1);
    // For real input, bins 0 and N/2 have no imaginary part, so they share the first two floats
    // and N floats hold the whole spectrum. The bins above N/2 are conjugates of those below and
    // are not stored.
    got[0] = data[0];
    got[n / 2] = data[1];
    // Does nothing for N = 2, where the two real bins are all there is.
    for (size_t k = 1; k < n / 2; ++k) got[k] = cd(data[2 * k], data[2 * k + 1]);
    const double fwd = relativeError(got, wantHalf);

    // Inverse of the exact spectrum.
    std::vector<float> spectrum(n);
    // Packs the reference spectrum in the same layout, so the inverse is measured without the
    // package's own forward error.
    spectrum[0] = float(want[0].real());
    spectrum[1] = float(want[n / 2].real());
    for (size_t k = 1; k < n / 2; ++k) {
      spectrum[2 * k] = float(want[k].real());
      spectrum[2 * k + 1] = float(want[k].imag());
    }
    fftRealInverse(spectrum.data(), M, 1);
    // Each float becomes a complex value with a zero imaginary part, as relativeError needs.
    std::vector<cd> gotInv(spectrum.begin(), spectrum.end());
    const double invErr = relativeError(gotInv, x);

    fftRealInverse(data.data(), M, 1);
    std::vector<cd> back(data.begin(), data.end());
    const double trip = relativeError(back, x);
    std::printf("%4d %7zu   %.3e     %.3e     %.3e\n", M, n, fwd, invErr, trip);
    EXPECT_LT(fwd, allowedError(M)) << "real forward, M = " << M;
    EXPECT_LT(invErr, allowedError(M)) << "real inverse, M = " << M;
    EXPECT_LT(trip, 2 * allowedError(M)) << "real round trip, M = " << M;
  }
}

TEST(FFT, SeveralRowsTransformIndependently) {
  const int M = 6, n = 64, rows = 3;
  std::vector<float> data(rows * n), single(n);
  for (int i = 0; i < rows * n; ++i) data[i] = float((i * 37) % 11) - 5.0f;
  fftRealForward(data.data(), M, rows);
  for (int r = 0; r < rows; ++r) {
    // Repeats the formula with the row's offset, because the first call has already overwritten
    // data. Row 1 starts at i = 64.
    for (int i = 0; i < n; ++i) single[i] = float(((r * n + i) * 37) % 11) - 5.0f;
    fftRealForward(single.data(), M, 1);
    for (int i = 0; i < n; ++i) ASSERT_EQ(data[r * n + i], single[i]) << "row " << r << " index " << i;
  }
}

// A transform of one point returns its input. The second value must stay as well, whether it is an
// imaginary part or lies beyond the single real one.
TEST(FFT, ZeroSizeLeavesDataAndSmallRealCases) {
  float one[2] = {3.5f, 9.0f};
  fftRealForward(one, 0, 1);
  fftForward(one, 0, 1);
  EXPECT_EQ(one[0], 3.5f);
  EXPECT_EQ(one[1], 9.0f);

  float four[4] = {1.0f, 2.0f, 4.0f, 8.0f};  // a, b, c, d
  // Bin 1 is (a - c) + i(d - b) = -3 + 6i. The output order is bin 0, bin 2, then the two parts of
  // bin 1.
  fftRealForward(four, 2, 1);
  EXPECT_FLOAT_EQ(four[0], 15.0f);   // a + b + c + d
  EXPECT_FLOAT_EQ(four[1], -5.0f);   // a - b + c - d
  EXPECT_FLOAT_EQ(four[2], -3.0f);   // a - c
  EXPECT_FLOAT_EQ(four[3], 6.0f);    // d - b

  std::vector<float> flat(256, 0.25f);
  fftRealForward(flat.data(), 8, 1);
  // A constant signal puts its sum, 256 * 0.25, into bin 0 and leaves every other bin empty.
  EXPECT_FLOAT_EQ(flat[0], 64.0f);
  for (size_t i = 1; i < flat.size(); ++i) ASSERT_NEAR(flat[i], 0.0f, 1e-5f) << "index " << i;
}

TEST(FFT, SpectrumAndVectorProducts) {
  float a[8] = {2, 3, 1, 2, -1, 4, 0.5f, -2};
  float b[8] = {5, -1, 3, 1, 2, -2, 4, 4};
  float out[8];
  // The first two entries are separate real bins and multiply on their own: 2 * 5 and 3 * -1. The
  // rest are complex pairs: (1 + 2i)(3 + i) = 1 + 7i.
  fftRealSpectrumProduct(a, b, out, 8);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], -3);
  EXPECT_EQ(out[2], 1 * 3 - 2 * 1);
  EXPECT_EQ(out[3], 1 * 1 + 2 * 3);
  EXPECT_EQ(out[4], -1 * 2 - 4 * -2);
  EXPECT_EQ(out[5], -1 * -2 + 4 * 2);
  EXPECT_EQ(out[6], 0.5f * 4 + 2 * 4);
  EXPECT_EQ(out[7], 0.5f * 4 - 2 * 4);

  float single[2] = {3, 7}, other[2] = {4, 100}, res[2] = {0, -1};
  fftRealSpectrumProduct(single, other, res, 1);
  EXPECT_EQ(res[0], 12);
  EXPECT_EQ(res[1], -1) << "N = 1 multiplies only the first value";

  // Nine complex values: two steps of four and one left over, in place.
  std::vector<float> x(18), y(18);
  // Small whole numbers keep every product and sum exact in float, so the vectors can be compared
  // for equality.
  for (int i = 0; i < 18; ++i) {
    x[i] = float(i % 5) - 2;
    y[i] = float(i % 3) + 1;
  }
  std::vector<float> expect(18);
  for (int i = 0; i < 9; ++i) {
    // The expected values must be ready before the call below, which writes its output over x.
    const std::complex<float> p = std::complex<float>(x[2 * i], x[2 * i + 1]) *
                                  std::complex<float>(y[2 * i], y[2 * i + 1]);
    expect[2 * i] = p.real();
    expect[2 * i + 1] = p.imag();
  }
  complexVectorProduct(x.data(), y.data(), x.data(), 9);
  EXPECT_EQ(x, expect);
}

TEST(FFT, Transposes) {
  // Unequal odd dimensions leave remainders for any even block size and expose swapped rows and
  // columns.
  const int rows = 11, cols = 5;
  std::vector<float> m(rows * cols), t(cols * rows);
  // Each element holds its own index, so a misplaced one cannot go unnoticed.
  for (int i = 0; i < rows * cols; ++i) m[i] = float(i);
  matrixTranspose(m.data(), cols, t.data(), rows, rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) ASSERT_EQ(t[c * rows + r], m[r * cols + c]);

  std::vector<float> cm(2 * rows * cols), ct(2 * rows * cols);
  for (int i = 0; i < 2 * rows * cols; ++i) cm[i] = float(i);
  // The row lengths passed here count complex elements, not floats, so they are the same as in the
  // real case.
  complexMatrixTranspose(cm.data(), cols, ct.data(), rows, rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // Real and imaginary parts have to move together and keep their order.
      ASSERT_EQ(ct[2 * (c * rows + r)], cm[2 * (r * cols + c)]);
      ASSERT_EQ(ct[2 * (c * rows + r) + 1], cm[2 * (r * cols + c) + 1]);
    }
}
