// Pitch estimation per analysed frame (4096 samples, a new frame every 512
// samples at 44100 Hz): our autocorrelation and estimator beside aubio's
// "yinfast" with buffer 4096 and hop 512. Each aubio call takes one hop and
// estimates the pitch of its 4096-sample window, which is the same work.
#include "vlSpectral.h"

#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kFrameLog2 = 12;
constexpr int kFrame = 1 << kFrameLog2;
constexpr int kHop = 512;
constexpr int kRate = 44100;

// A second of a plucked-like tone: harmonics of 196 Hz, decaying.
std::vector<float> testSignal(int n) {
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) {
    double v = 0;
    for (int k = 1; k <= 8; ++k) v += std::sin(2 * M_PI * 196.0 * k * i / kRate) / (k * k);
    x[i] = float(0.5 * v * std::exp(-double(i % 44100) / 30000.0));
  }
  return x;
}

// A second of a low E string whose second harmonic outweighs its
// fundamental (by 20 dB) and its third: the tuner asks on every frame whether
// the longer period is a note (the costliest frames).
std::vector<float> lowStringSignal(int n) {
  static constexpr double kAmplitudes[] = {0.1, 1.0, 0.3, 0.3, 0.1, 0.1, 0.05, 0.05};
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) {
    double v = 0;
    for (int k = 1; k <= 8; ++k) v += kAmplitudes[k - 1] * std::sin(2 * M_PI * 82.41 * k * i / kRate);
    x[i] = float(0.3 * v * std::exp(-double(i % 44100) / 30000.0));
  }
  return x;
}

using PitchEstimator = float (*)(int, float*, const float*, int, float*, int, float*);
using Signal = std::vector<float> (*)(int);

// Our estimator (the evaluator's judging) and the tuner's.
void BM_VLFramePitch(benchmark::State& state, PitchEstimator estimator, Signal makeSignal) {
  const std::vector<float> signal = makeSignal(kRate);
  std::vector<float> buf(4 * kFrame), copy(kFrame);
  autocorrelation(buf.data(), kFrameLog2);  // builds the FFT tables
  size_t start = 0;
  float hz = 0;
  for (auto _ : state) {
    if (start + kFrame > signal.size()) start = 0;
    std::memcpy(buf.data(), signal.data() + start, sizeof(float) * kFrame);
    std::memcpy(copy.data(), signal.data() + start, sizeof(float) * kFrame);
    autocorrelation(buf.data(), kFrameLog2);
    float confidence = 1.0f, atExpected = 1.0f;
    hz = estimator(kFrame, buf.data(), copy.data(), kRate, &confidence, 196, &atExpected);
    benchmark::DoNotOptimize(hz);
    start += kHop;
  }
  state.counters["hz"] = hz;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_VLFramePitch, judging, estimatePitch, testSignal);
BENCHMARK_CAPTURE(BM_VLFramePitch, tuner, estimatePitchPrecise, testSignal);
BENCHMARK_CAPTURE(BM_VLFramePitch, judging_lowE, estimatePitch, lowStringSignal);
BENCHMARK_CAPTURE(BM_VLFramePitch, tuner_lowE, estimatePitchPrecise, lowStringSignal);

void BM_AubioYinFastFramePitch(benchmark::State& state) {
  const std::vector<float> signal = testSignal(kRate);
  char method[] = "yinfast";
  aubio_pitch_t* pitch = new_aubio_pitch(method, kFrame, kHop, kRate);
  fvec_t* in = new_fvec(kHop);
  fvec_t* out = new_fvec(1);
  size_t start = 0;
  for (auto _ : state) {
    if (start + kHop > signal.size()) start = 0;
    std::memcpy(in->data, signal.data() + start, sizeof(float) * kHop);
    aubio_pitch_do(pitch, in, out);
    benchmark::DoNotOptimize(out->data[0]);
    start += kHop;
  }
  state.counters["hz"] = out->data[0];
  del_fvec(out);
  del_fvec(in);
  del_aubio_pitch(pitch);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AubioYinFastFramePitch);

}  // namespace
