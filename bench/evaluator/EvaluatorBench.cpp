// The evaluator's cost per second of 44.1 kHz input in each judging mode:
// one iteration feeds one second of audio in blocks of 512 samples. The
// counter core_share is CPU seconds per second of audio (target below 0.02).
#include "TGX_Evaluator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

struct Silent : TGX_EvaluationListener, TGX_PitchListener {
  void noteStarted(int, int) override {}
  void onsetResult(int, int) override {}
  void pitchResult(double, int noteId, bool correct) override { sink += noteId + correct; }
  void timingResult(int, double, double) override {}
  void pitchDetected(double p) override { sink += int(p); }
  int sink = 0;
};

std::vector<float> chordSignal(const std::vector<int>& pitches) {
  std::vector<float> x(kRate, 0.0f);
  for (int p : pitches) {
    const double hz = 440.0 * std::pow(2.0, (p - 69) / 12.0);
    for (int k = 1; k <= 6; ++k)
      for (int i = 0; i < kRate; ++i) x[i] += float(0.1 / k * std::sin(2 * M_PI * k * hz * i / kRate));
  }
  for (int i = 0; i < kRate; i += 4410) x[i] += 0.5f;  // clicks for the percussion onsets
  return x;
}

enum Mode { kSingle, kSeveral, kChord, kPercussion, kRest, kTuner, kRestruck };

// The re-struck chords of kRestruck: a triad every sixteenth (at 2 beats a
// second), so that every frame is one of a note's first frames and the
// attack check of notes struck together reads it.
constexpr double kRestruckStep = 0.25;
constexpr double kRestruckBeats = 1000.0;  // more than the benchmark feeds

void BM_Evaluator(benchmark::State& state) {
  const Mode mode = Mode(state.range(0));
  TGX_Evaluator ev;
  Silent listener;
  ev.setEvaluationListener(&listener);
  std::vector<int> pitches = {57};
  int type = 2;
  switch (mode) {
    case kSingle: break;
    case kSeveral: pitches = {48, 52, 55}; break;
    case kChord: pitches = {48, 52, 55, 60}; type = 4; break;
    case kPercussion: type = 3; break;
    case kRest: pitches = {0}; break;
    case kTuner:
      ev.setPitchDetection(true);
      ev.setPitchListener(&listener);
      break;
    case kRestruck: pitches = {48, 52, 55}; break;
  }
  if (mode == kRestruck) {
    int id = 0;
    for (double at = 0.0; at < kRestruckBeats; at += kRestruckStep)
      for (int p : pitches) ev.addExpectedNote(type, id++, at, p, kRestruckStep, 2.0f);
  } else {
    for (size_t i = 0; i < pitches.size(); ++i) ev.addExpectedNote(type, int(i), 0.0, pitches[i], 1.0e5, 2.0f);
  }
  ev.buildGrid();
  ev.reset(0.0);
  const std::vector<float> signal = chordSignal(pitches[0] ? pitches : std::vector<int>{57});
  double beat = 0.01;
  for (auto _ : state) {
    for (int at = 0; at + kBlock <= kRate; at += kBlock) {
      ev.collect(beat, kBlock, signal.data() + at, 2.0);
      beat += 2.0 * kBlock / kRate;
    }
  }
  benchmark::DoNotOptimize(listener.sink);
  state.counters["core_share"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Evaluator)
    ->ArgName("mode")
    ->Arg(kSingle)
    ->Arg(kSeveral)
    ->Arg(kChord)
    ->Arg(kPercussion)
    ->Arg(kRest)
    ->Arg(kTuner)
    ->Arg(kRestruck)
    ->Unit(benchmark::kMillisecond);
