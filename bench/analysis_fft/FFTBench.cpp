// 4096-point real forward FFT in single precision: ours, FFTW and KissFFT in
// the same run. Each iteration copies the same input into the work buffer and
// transforms it, so every library does the same work on the same data.
#include "vlFFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kiss_fftr.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kLog2 = 12;
constexpr int kSize = 1 << kLog2;

std::vector<float> testInput() {
  std::vector<float> x(kSize);
  for (int i = 0; i < kSize; ++i)
    x[i] = float(0.5 * std::sin(2 * M_PI * 440.0 * i / 44100.0) + 0.1 * std::sin(i * 0.37));
  return x;
}

void BM_VLRealForward(benchmark::State& state) {
  const std::vector<float> input = testInput();
  std::vector<float> work(kSize);
  fftInit(kLog2);
  for (auto _ : state) {
    std::memcpy(work.data(), input.data(), sizeof(float) * kSize);
    fftRealForward(work.data(), kLog2, 1);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VLRealForward);

void BM_VLRealInverse(benchmark::State& state) {
  std::vector<float> spectrum = testInput();
  fftRealForward(spectrum.data(), kLog2, 1);
  std::vector<float> work(kSize);
  for (auto _ : state) {
    std::memcpy(work.data(), spectrum.data(), sizeof(float) * kSize);
    fftRealInverse(work.data(), kLog2, 1);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VLRealInverse);

// FFTW in place (the transform our callers need), planned with FFTW_MEASURE.
void BM_FFTWRealForward(benchmark::State& state) {
  const std::vector<float> input = testInput();
  float* work = fftwf_alloc_real(kSize + 2);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSize, work, reinterpret_cast<fftwf_complex*>(work), FFTW_MEASURE);
  for (auto _ : state) {
    std::memcpy(work, input.data(), sizeof(float) * kSize);
    fftwf_execute(plan);
    benchmark::DoNotOptimize(work);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(work);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FFTWRealForward);

void BM_KissRealForward(benchmark::State& state) {
  const std::vector<float> input = testInput();
  std::vector<float> work(kSize);
  std::vector<kiss_fft_cpx> out(kSize / 2 + 1);
  kiss_fftr_cfg cfg = kiss_fftr_alloc(kSize, 0, nullptr, nullptr);
  for (auto _ : state) {
    std::memcpy(work.data(), input.data(), sizeof(float) * kSize);
    kiss_fftr(cfg, work.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  kiss_fftr_free(cfg);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KissRealForward);

// The complex transform of the same length, for scale.
void BM_VLComplexForward(benchmark::State& state) {
  const std::vector<float> input = testInput();
  std::vector<float> source(2 * kSize), work(2 * kSize);
  for (int i = 0; i < kSize; ++i) source[2 * i] = input[i];
  fftInit(kLog2);
  for (auto _ : state) {
    std::memcpy(work.data(), source.data(), sizeof(float) * 2 * kSize);
    fftForward(work.data(), kLog2, 1);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VLComplexForward);

}  // namespace
