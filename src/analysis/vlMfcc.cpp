// MFCC front end: window, power spectrum, mel filter bank, log energies, DCT-II.
#include "vlMfcc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "vlFFT.h"

namespace {

// Largest supported FFT size exponent: frames of up to 2^30 samples.
constexpr int kMaxFftLog2 = 30;

// Smallest m with 2^m >= size: 400 gives 9 (512), and any size up to 1 gives 0. A size above 2^30
// ends the loop at 31, which callers must test against kMaxFftLog2 before shifting, because 1 <<
// 31 does not fit an int.
int ceilLog2(int size) {
  int m = 0;
  while (m <= kMaxFftLog2 && (int64_t(1) << m) < int64_t(size)) ++m;
  return m;
}

// Sets every element to value, so nothing from an earlier build survives. When memory runs out the
// vector is left empty and the result is false.
template <typename T>
bool resizeVector(std::vector<T>& v, size_t n, T value) {
  try {
    v.assign(n, value);
  } catch (const std::bad_alloc&) {
    std::vector<T>().swap(v);
    return false;
  }
  return true;
}

template <typename T>
void freeVector(std::vector<T>& v) {
  // Swapping with an empty temporary gives the storage back; clear() would keep the capacity.
  std::vector<T>().swap(v);
}

}  // namespace

// Natural-log form of the mel scale, with mfccMelToHz as its inverse: 1000 Hz maps to about 1000
// mel.
float mfccHzToMel(float hz) { return 1127.0f * std::log(1.0f + hz / 700.0f); }

float mfccMelToHz(float mel) { return 700.0f * std::exp(mel / 1127.0f) - 700.0f; }

// The three terms add up to 1.0 at the middle and to 0.00688 at both ends, so the edges do not
// quite reach zero. A single sample is handled apart because size - 1 is the divisor.
void mfccBlackmanWindow(float* w, int size) {
  if (size == 1) {
    w[0] = 1.0f;
    return;
  }
  for (int n = 0; n < size; ++n)
    w[n] = float(0.42659 - 0.49656 * std::cos(6.28318 * n / (size - 1)) +
                 0.07685 * std::cos(12.56636 * n / (size - 1)));
}

void mfccHannWindow(float* w, int size) {
  if (size == 1) {
    w[0] = 1.0f;
    return;
  }
  // Symmetric form, dividing by size - 1: five points give about 0, 0.5, 1, 0.5, 0.
  for (int n = 0; n < size; ++n) w[n] = float(0.5 * (1.0 - std::cos(6.28318 * n / (size - 1))));
}

void mfccRectangularWindow(float* w, int size) {
  for (int n = 0; n < size; ++n) w[n] = 1.0f;
}

// Returns the padded length, or -1 on a bad size or lack of memory. The taper spans only the first
// size entries; those from there up to the power of two keep the zeros set by resizeVector. Any
// type other than 1 or 2 selects the rectangular window.
int MfccFrontEnd::buildWindow(int size, int type) {
  if (size < 1 || ceilLog2(size) > kMaxFftLog2) return -1;
  const int fftSize = 1 << ceilLog2(size);
  if (!resizeVector(window_, size_t(fftSize), 0.0f)) return -1;
  if (type == 1)
    mfccHannWindow(window_.data(), size);
  else if (type == 2)
    mfccBlackmanWindow(window_.data(), size);
  else
    mfccRectangularWindow(window_.data(), size);
  std::printf("Smoothing window type.%d: size = %d, zero-padding = %d\n", type, size,
              fftSize - size);
  return fftSize;
}

// Builds one triangular filter per band and stores only the bins near each triangle, back to back
// in filterWeights_. Returns the number of spectrum bins, or a negative value on bad arguments or
// lack of memory.
int MfccFrontEnd::buildFilterBank(int frameSize, int sampleRate, int minHz, int maxHz,
                                  int bandCount) {
  if (frameSize < 1 || ceilLog2(frameSize) > kMaxFftLog2 || sampleRate < 1 || bandCount < 1 ||
      minHz < 0 || maxHz <= minHz)
    return -1;
  const int fftSize = 1 << ceilLog2(frameSize);
  const int filterLength = fftSize / 2 + 1;

  const float melMin = mfccHzToMel(float(minHz));
  const float melMax = mfccHzToMel(float(maxHz));
  const float step = (melMax - melMin) / float(bandCount);
  // Band b uses points b, b + 1 and b + 2 as lower edge, centre and upper edge, so neighbouring
  // triangles overlap and bandCount bands need two extra points.
  if (!resizeVector(melPoints_, size_t(bandCount) + 2, 0.0f)) return -3;
  for (int i = 0; i < bandCount + 2; ++i)
    melPoints_[size_t(i)] = mfccMelToHz(melMin + float(i) * step);

  std::printf("Freq range [%d ~ %d hz]\n", minHz, maxHz);
  std::printf("Mel  range [%.1f ~ %.1f mel]\n", double(melMin), double(melMax));
  std::printf("Mel points (nBands = %d)\n", bandCount);
  for (int i = 0; i < bandCount + 2; ++i)
    std::printf("H[%d] = %.1f\n", i, double(melPoints_[size_t(i)]));

  if (!resizeVector(bandFirst_, size_t(bandCount), 0) ||
      !resizeVector(bandLast_, size_t(bandCount), 0) ||
      !resizeVector(filterOffset_, size_t(bandCount) + 1, size_t(0)))
    return -1;

  // The bins each band sums: its triangle plus one bin on either side.
  const double binsPerHz = double(fftSize) / double(sampleRate);
  const double lastBin = double(filterLength - 1);
  size_t total = 0;
  for (int b = 0; b < bandCount; ++b) {
    // With 512 points at 16000 Hz there are 0.032 bins per Hz: edges at 300 and 490 Hz fall at 9.6
    // and 15.68, giving bins 8 to 17.
    const double lo = std::floor(double(melPoints_[size_t(b)]) * binsPerHz) - 1.0;
    const double hi = std::ceil(double(melPoints_[size_t(b) + 2]) * binsPerHz) + 1.0;
    // Clamping while still in double keeps the conversion to int in range. A band wholly above
    // half the sample rate collapses to the last bin, where its weight is 0.
    const int first = int(std::clamp(lo, 0.0, lastBin));
    const int last = int(std::clamp(hi, 0.0, lastBin));
    bandFirst_[size_t(b)] = first;
    bandLast_[size_t(b)] = std::max(first, last);
    // Running total of the widths: bands of 10 and 12 bins get offsets 0 and 10, and the closing
    // entry is 22.
    filterOffset_[size_t(b)] = total;
    total += size_t(bandLast_[size_t(b)] - first + 1);
  }
  filterOffset_[size_t(bandCount)] = total;
  if (!resizeVector(filterWeights_, total, 0.0f)) return -2;

  for (int b = 0; b < bandCount; ++b) {
    const double lower = melPoints_[size_t(b)];
    const double centre = melPoints_[size_t(b) + 1];
    const double upper = melPoints_[size_t(b) + 2];
    float* w = filterWeights_.data() + filterOffset_[size_t(b)];
    for (int k = bandFirst_[size_t(b)]; k <= bandLast_[size_t(b)]; ++k) {
      const double f = double(k) * double(sampleRate) / double(fftSize);
      // Weights rise from 0 at the lower edge to 1 at the centre and fall back to 0. For edges
      // 300, 400 and 490 Hz, a bin at 312.5 Hz gets 0.125. The comparisons of the edges guard the
      // divisions when two points coincide.
      double weight = 0.0;
      if (f < lower || f > upper)
        weight = 0.0;
      else if (f < centre)
        weight = centre > lower ? (f - lower) / (centre - lower) : 0.0;
      else
        weight = upper > centre ? (upper - f) / (upper - centre) : 1.0;
      w[k - bandFirst_[size_t(b)]] = float(weight);
    }
  }
  return filterLength;
}

// Row c holds the cosine of coefficient c over all bands. Every row has the same scale, row 0
// included, so with 8 bands coefficient 0 is half the sum of the log energies.
int MfccFrontEnd::buildDctMatrix(int bandCount, int coefficientCount) {
  if (bandCount < 1 || coefficientCount < 1) return -1;
  if (!resizeVector(dctMatrix_, size_t(bandCount) * size_t(coefficientCount), 0.0f)) return -1;
  const float scale = std::sqrt(2.0f / float(bandCount));
  for (int c = 0; c < coefficientCount; ++c)
    for (int b = 0; b < bandCount; ++b)
      dctMatrix_[size_t(c) * size_t(bandCount) + size_t(b)] =
          float(std::cos((b + 0.5) * 3.14159 * c / bandCount)) * scale;
  return 0;
}

// Turns a band and an absolute bin into a position in the packed weights. Bins outside the stored
// range read as 0, as does any band when no filter bank exists.
float MfccFrontEnd::filterWeight(int band, int bin) const {
  if (band < 0 || size_t(band) >= bandFirst_.size() || bin < bandFirst_[size_t(band)] ||
      bin > bandLast_[size_t(band)])
    return 0.0f;
  return filterWeights_[filterOffset_[size_t(band)] + size_t(bin - bandFirst_[size_t(band)])];
}

// Returns 0 on success, a positive value for a bad frame size or a failed fftInit, and -3 to -6
// for the build step that failed. Releasing first means a failed call leaves the object
// unconfigured, not on its old settings.
int MfccFrontEnd::init(int frameSize, int sampleRate, int minHz, int maxHz, int bandCount,
                       int coefficientCount) {
  release();
  if (frameSize < 1 || ceilLog2(frameSize) > kMaxFftLog2) return 1;
  const int fftLog2 = ceilLog2(frameSize);
  const int fftSize = 1 << fftLog2;

  // The FFT tables of this size live in the FFT package's shared cache; they
  // are never freed here, as other analysis code uses them on the audio thread.
  const int fftResult = fftInit(fftLog2);
  if (fftResult != 0) return fftResult;

  if (buildWindow(frameSize, 1) < 0) {
    release();
    return -3;
  }
  if (buildFilterBank(frameSize, sampleRate, minHz, maxHz, bandCount) < 0) {
    release();
    return -4;
  }
  // Twice the FFT size: the first half is transformed in place, the second receives the power
  // values.
  if (!resizeVector(spectrum_, size_t(fftSize) * 2, 0.0f) ||
      !resizeVector(bandEnergies_, size_t(bandCount), 0.0f)) {
    release();
    return -5;
  }
  if (buildDctMatrix(bandCount, coefficientCount) < 0) {
    release();
    return -6;
  }
  frameSize_ = frameSize;
  sampleRate_ = sampleRate;
  minHz_ = minHz;
  maxHz_ = maxHz;
  bandCount_ = bandCount;
  coefficientCount_ = coefficientCount;
  fftSize_ = fftSize;
  fftLog2_ = fftLog2;
  filterLength_ = fftSize / 2 + 1;
  // Set last, so compute does nothing until every table and size is in place.
  configured_ = true;
  return 0;
}

// Reads frameSize_ samples and writes coefficientCount_ values; when unconfigured or given a null
// pointer it leaves the output untouched. The working buffers are members, so two calls on one
// object must not overlap.
void MfccFrontEnd::compute(const float* frame, float* coefficients) {
  if (!configured_ || !frame || !coefficients) return;
  float* s = spectrum_.data();
  double energy = 0.0;
  for (int i = 0; i < frameSize_; ++i) {
    s[i] = frame[i] * window_[size_t(i)];
    energy += double(s[i]) * double(s[i]);
  }
  // The previous call's transform overwrote the padding, so it must be cleared for each frame.
  std::fill(s + frameSize_, s + fftSize_, 0.0f);
  // Unit energy for the windowed frame; a silent frame is left as it is.
  if (energy > 0.0 && std::isfinite(energy)) {
    // Dividing by the norm removes the input level: a frame at twice the amplitude gives the same
    // coefficients, apart from rounding.
    const float norm = float(std::sqrt(energy));
    for (int i = 0; i < frameSize_; ++i) s[i] /= norm;
  }
  fftRealForward(s, fftLog2_, 1);

  // Power of bins 0 .. fftSize / 2 from the packed spectrum, into the second half.
  float* power = s + fftSize_;
  const int half = fftSize_ / 2;
  // With one point, s[1] is already power[0] and there is no separate N/2 bin to unpack.
  if (fftSize_ == 1) {
    power[0] = s[0] * s[0];
  } else {
    power[0] = s[0] * s[0];
    // The packed layout keeps the purely real bin N/2 in slot 1, so the pairs in the loop start at
    // bin 1.
    power[half] = s[1] * s[1];
    for (int k = 1; k < half; ++k) power[k] = s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1];
  }

  for (int b = 0; b < bandCount_; ++b) {
    const float* w = filterWeights_.data() + filterOffset_[size_t(b)];
    const int first = bandFirst_[size_t(b)];
    double e = 0.0;
    // j is an absolute bin, while the band's weights start at its first bin.
    for (int j = first; j <= bandLast_[size_t(b)]; ++j)
      e += double(w[j - first]) * double(power[j]);
    // Floor before the logarithm: silence (and a frame of NaNs) stays finite.
    if (!(e > kMfccEnergyFloor)) e = kMfccEnergyFloor;
    bandEnergies_[size_t(b)] = float(std::log(e));
  }
  for (int c = 0; c < coefficientCount_; ++c) {
    const float* row = dctMatrix_.data() + size_t(c) * size_t(bandCount_);
    float sum = 0.0f;
    for (int b = 0; b < bandCount_; ++b) sum += row[b] * bandEnergies_[size_t(b)];
    coefficients[c] = sum;
  }
}

// Can be called at any time, also on a partly built or already released object; init relies on
// this in its failure paths.
void MfccFrontEnd::release() {
  configured_ = false;
  frameSize_ = sampleRate_ = minHz_ = maxHz_ = 0;
  bandCount_ = coefficientCount_ = fftSize_ = fftLog2_ = filterLength_ = 0;
  freeVector(window_);
  freeVector(melPoints_);
  freeVector(bandFirst_);
  freeVector(bandLast_);
  freeVector(filterOffset_);
  freeVector(filterWeights_);
  freeVector(dctMatrix_);
  freeVector(spectrum_);
  freeVector(bandEnergies_);
}

// The window, mel points, DCT matrix and stored sizes remain, but only a new init makes compute
// work again.
void MfccFrontEnd::freeFilterBank() {
  // Without its filters the front end can no longer compute.
  configured_ = false;
  freeVector(bandFirst_);
  freeVector(bandLast_);
  freeVector(filterOffset_);
  freeVector(filterWeights_);
}

void MfccFrontEnd::printParameters() const {
  std::printf("Sample Len = %d\n", frameSize_);
  std::printf("   FFT Len = %d\n", fftSize_);
  std::printf("Filter Len = %d\n", filterLength_);
  std::printf("Filter Num = %d\n", bandCount_);
  std::printf("MFCC #Coef = %d\n", coefficientCount_);
  std::printf("Freq Range = [%d-%d]hz\n", minHz_, maxHz_);
}

// ---- The process-wide front end ----

namespace {
// The single instance behind all the free functions below, so every caller shares one
// configuration and one set of working buffers.
MfccFrontEnd gMfcc;
}

// Replaces the shared configuration for all users; results are those of MfccFrontEnd::init.
int mfccInit(int frameSize, int sampleRate, int minHz, int maxHz, int bandCount,
             int coefficientCount) {
  return gMfcc.init(frameSize, sampleRate, minHz, maxHz, bandCount, coefficientCount);
}

void mfccCompute(const float* frame, float* coefficients) { gMfcc.compute(frame, coefficients); }

void mfccRelease() { gMfcc.release(); }

void mfccPrintParameters() { gMfcc.printParameters(); }

int mfccFrameSize() { return gMfcc.frameSize(); }

int mfccSampleRate() { return gMfcc.sampleRate(); }

// The reference stays valid for the life of the program, but what it shows changes with each
// mfccInit or mfccRelease.
const MfccFrontEnd& mfccFrontEnd() { return gMfcc; }

// This and the next two functions rebuild one table of the shared instance. None of them marks it
// configured, so mfccCompute still depends on mfccInit.
int mfccSmoothingWindow(int size, int type) { return gMfcc.buildWindow(size, type); }

int mfccMelFilterBank(int frameSize, int sampleRate, int minHz, int maxHz, int bandCount) {
  return gMfcc.buildFilterBank(frameSize, sampleRate, minHz, maxHz, bandCount);
}

int mfccDctMatrix(int bandCount, int coefficientCount) {
  return gMfcc.buildDctMatrix(bandCount, coefficientCount);
}

void mfccFreeBuffers() { gMfcc.freeFilterBank(); }
