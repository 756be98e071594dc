// Helpers of the evaluator tests: a listener that records every verdict,
// takes of plucked-string tones made from a note list, and a run of a take
// through an evaluator block by block.
#pragma once

#include "TGX_Evaluator.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace evaltest {

struct Recorder : TGX_EvaluationListener {
  void noteStarted(int noteId, int) override { started.push_back(noteId); }
  void onsetResult(int noteId, int result) override {
    onsets.push_back(noteId);
    onsetValues.push_back(result);
  }
  void pitchResult(double, int noteId, bool correct) override {
    (correct ? pitchTrue : pitchFalse) += 1;
    byNote[noteId].push_back(correct);
  }
  void timingResult(int, double, double) override { timings += 1; }

  std::vector<int> started, onsets, onsetValues;
  int pitchTrue = 0, pitchFalse = 0, timings = 0;
  std::map<int, std::vector<bool>> byNote;
};

struct TakeNote {
  int id;
  double start, length;  // beats
  int pitch;             // MIDI, 0 for a rest
  int type;
  int velocity = 100;    // MIDI velocity where a take is rendered from the notes
};

// The name of a MIDI pitch with its octave ("D#3").
inline std::string noteName(int pitch) {
  static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return names[pitch % 12] + std::to_string(pitch / 12 - 1);
}

constexpr int kBlock = 512;

// Plucked strings for every pitched note, each sounding for its length and
// faded out over its last fadeSeconds, with white noise at snrDb.
inline std::vector<float> pluckedTake(const std::vector<TakeNote>& notes, double bps, unsigned seed,
                                      double snrDb, double fadeSeconds = 0.05) {
  double endBeat = 0;
  for (const auto& n : notes) endBeat = std::max(endBeat, n.start + n.length);
  std::vector<float> take(size_t((endBeat / bps + 1.0) * testsignals::kRate), 0.0f);
  unsigned s = seed;
  for (const auto& n : notes) {
    if (n.pitch <= 0) continue;
    const size_t at = size_t(n.start / bps * testsignals::kRate);
    const int len = int(n.length / bps * testsignals::kRate);
    std::vector<float> tone;
    const double hz = 440.0 * std::pow(2.0, (n.pitch - 69) / 12.0);
    testsignals::pluckedString(hz, len, ++s, tone);
    const int fade = std::min(len, int(fadeSeconds * testsignals::kRate));
    for (int i = 0; i < len && at + size_t(i) < take.size(); ++i) {
      const float g = i < len - fade ? 1.0f : float(len - i) / float(fade);
      take[at + size_t(i)] += tone[size_t(i)] * g;
    }
  }
  testsignals::addNoiseAtSnr(take, snrDb, seed);
  return take;
}

// Sets up ev with the notes (tempo bps), feeds the take and two seconds of
// silence in blocks of 512 with the beat at each block's start, and returns
// the results.
inline std::vector<NoteResult> evaluateWith(TGX_Evaluator& ev, const std::vector<float>& take,
                                            const std::vector<TakeNote>& notes, double bps,
                                            TGX_EvaluationListener& listener) {
  ev.clearExpectedNotes();
  for (const auto& n : notes) ev.addExpectedNote(n.type, n.id, n.start, n.pitch, n.length, float(bps));
  ev.buildGrid();
  ev.setEvaluationListener(&listener);
  ev.reset(0.0);
  std::vector<float> padded = take;
  padded.resize(take.size() + 2 * testsignals::kRate, 0.0f);
  for (size_t at = 0; at + kBlock <= padded.size(); at += kBlock)
    ev.collect(double(at) / testsignals::kRate * bps, kBlock, padded.data() + at, bps);
  return ev.getResults();
}

inline std::vector<NoteResult> evaluate(const std::vector<float>& take, const std::vector<TakeNote>& notes,
                                        double bps, TGX_EvaluationListener& listener) {
  TGX_Evaluator ev;
  return evaluateWith(ev, take, notes, bps, listener);
}

// A note played on time is confirmed by a frame whose newest audio lies
// after its start and at most a frame and a hop later.
inline void expectOnsetNear(double deviationBeats, double bps) {
  const double limit = (4096.0 + 512.0) / testsignals::kRate * bps;
  EXPECT_GE(deviationBeats, 0.0) << "onset deviation in beats";
  EXPECT_LE(deviationBeats, limit) << "onset deviation in beats";
}

}  // namespace evaltest
