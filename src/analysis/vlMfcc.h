// MFCC front end: turns a frame of audio samples into mel-frequency cepstral
// coefficients (analysis window, power spectrum by real FFT, triangular mel
// filters, logarithm of each band's energy, DCT-II).
//
// MfccFrontEnd holds one complete configuration with every buffer it needs.
// Threads: init() and release() run on the thread that sets the front end up
// (they allocate and print); compute() runs on the audio thread and allocates
// nothing. A configuration must not be re-initialised while compute() runs on
// it: the frame classifier builds a new front end aside and swaps it in.
//
// The FFT tables come from the FFT package's shared cache (fftInit). Releasing
// a front end never frees them: other analysis code transforms with them on
// the audio thread.
//
// The mfcc... plain functions work on one process-wide front end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Mel scale: mel(f) = 1127 ln(1 + f / 700) and its inverse.
float mfccHzToMel(float hz);
float mfccMelToHz(float mel);

// Band energies are floored at this value before the logarithm, so a silent
// frame gives finite coefficients.
constexpr double kMfccEnergyFloor = 1e-30;

class MfccFrontEnd {
 public:
  // Builds the whole configuration. 0 on success; 1 when the frame size has
  // no FFT size (below 1 or above 2^30), 2 when the FFT tables could not be
  // allocated (the codes of fftInit); -3 window, -4 filter bank (also for a sample rate below 1, a
  // band count below 1 or a frequency range that is empty or negative), -5
  // spectrum or band buffer, -6 DCT matrix (also for a coefficient count
  // below 1). Any previous configuration is released first; a failure leaves
  // the front end unconfigured.
  int init(int frameSize, int sampleRate, int minHz, int maxHz, int bandCount,
           int coefficientCount);
  // Coefficients of one frame of frameSize samples into coefficientCount
  // floats. Does nothing when the front end is not configured.
  void compute(const float* frame, float* coefficients);
  void release();
  // Frees the filter bank only; the front end is unconfigured afterwards.
  void freeFilterBank();
  void printParameters() const;

  bool configured() const { return configured_; }
  int frameSize() const { return frameSize_; }
  int sampleRate() const { return sampleRate_; }
  int minHz() const { return minHz_; }
  int maxHz() const { return maxHz_; }
  int bandCount() const { return bandCount_; }
  int coefficientCount() const { return coefficientCount_; }
  int fftSize() const { return fftSize_; }
  int fftLog2() const { return fftLog2_; }
  int filterLength() const { return filterLength_; }

  const std::vector<float>& window() const { return window_; }
  const std::vector<float>& melPoints() const { return melPoints_; }
  // Weight of bin k in band b (0 outside the band's triangle).
  float filterWeight(int band, int bin) const;
  float dct(int coefficient, int band) const {
    return dctMatrix_[std::size_t(coefficient) * std::size_t(bandCount_) + std::size_t(band)];
  }
  // Log band energies of the last computed frame.
  const std::vector<float>& bandEnergies() const { return bandEnergies_; }
  // First and last bin (both included) summed for band b; -1 for a band
  // that is not built.
  int bandFirstBin(int band) const {
    return band >= 0 && std::size_t(band) < bandFirst_.size() ? bandFirst_[std::size_t(band)] : -1;
  }
  int bandLastBin(int band) const {
    return band >= 0 && std::size_t(band) < bandLast_.size() ? bandLast_[std::size_t(band)] : -1;
  }

  // The building steps of init(), also usable on their own.
  // Window of fftSize = 2^ceil(log2(size)) floats: type 1 Hann, type 2
  // Blackman, other types 1.0 over the first size entries, zeros beyond.
  // Returns fftSize, or -1 when memory ran out or size is out of range.
  int buildWindow(int size, int type);
  // Mel points and filter bank; returns filterLength, or -3 (points),
  // -1 (band array), -2 (a filter) when memory ran out or the arguments
  // are out of range.
  int buildFilterBank(int frameSize, int sampleRate, int minHz, int maxHz, int bandCount);
  // DCT-II matrix; 0, or -1 when memory ran out or the counts are out of range.
  int buildDctMatrix(int bandCount, int coefficientCount);

 private:
  bool configured_ = false;
  int frameSize_ = 0, sampleRate_ = 0, minHz_ = 0, maxHz_ = 0;
  int bandCount_ = 0, coefficientCount_ = 0;
  int fftSize_ = 0, fftLog2_ = 0, filterLength_ = 0;
  std::vector<float> window_;
  std::vector<float> melPoints_;
  // Each band keeps only the weights of the bins it sums: bandFirst_ ..
  // bandLast_, stored from filterOffset_[band] in filterWeights_.
  std::vector<int> bandFirst_, bandLast_;
  std::vector<std::size_t> filterOffset_;
  std::vector<float> filterWeights_;
  std::vector<float> dctMatrix_;
  std::vector<float> spectrum_;
  std::vector<float> bandEnergies_;
};

// Process-wide front end.
int mfccInit(int frameSize, int sampleRate, int minHz, int maxHz, int bandCount,
             int coefficientCount);
void mfccCompute(const float* frame, float* coefficients);
void mfccRelease();
void mfccPrintParameters();
int mfccFrameSize();
int mfccSampleRate();
// The process-wide front end itself, for inspection.
const MfccFrontEnd& mfccFrontEnd();
// Building steps on the process-wide front end (see MfccFrontEnd).
int mfccSmoothingWindow(int size, int type);
int mfccMelFilterBank(int frameSize, int sampleRate, int minHz, int maxHz, int bandCount);
int mfccDctMatrix(int bandCount, int coefficientCount);
// Frees the process-wide filter bank.
void mfccFreeBuffers();

// Window shapes over size entries of w.
void mfccBlackmanWindow(float* w, int size);
void mfccHannWindow(float* w, int size);
void mfccRectangularWindow(float* w, int size);
