// Fast passages: guitar takes rendered with fluidsynth from the two General
// MIDI sound fonts of the distribution (nylon, program 24, and steel, 25),
// every note on its beat with the sound font's own release, judged against
// the right notes and against the same notes a semitone up (the sixteenths
// also a semitone down and an octave up, i.e. played an octave low). Each
// frame must be judged in the slot of the audio it holds: judged a few hops
// late, a sixteenth is judged by the note before it.
#include "TGX_Evaluator.h"

#include "EvaluatorTakes.h"
#include "FluidsynthTakes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using evaltest::Recorder;
using evaltest::SoundFont;
using evaltest::TakeNote;

namespace {

// Notes one after another, each step beats long, from beat start.
void addRun(std::vector<TakeNote>& notes, const std::vector<int>& pitches, double& beat, double step, int type) {
  for (int p : pitches) {
    notes.push_back({int(notes.size()) + 1, beat, step, p, type});
    beat += step;
  }
}

// Sixteenths: scales (neighbours one and two semitones apart) in the middle
// and low registers, a chromatic run, arpeggios, repeated notes and the
// opening of a well-known piano piece with its semitone trill, a beat of
// rest between the parts.
std::vector<TakeNote> sixteenthPassages() {
  const std::vector<std::vector<int>> parts = {
      {48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60, 59, 57, 55, 53, 52, 50, 48},
      {40, 42, 44, 45, 47, 49, 51, 52, 54, 56, 57, 56, 54, 52, 51, 49, 47, 45, 44, 42, 40},
      {52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52},
      {45, 48, 52, 57, 60, 64, 60, 57, 43, 47, 50, 55, 59, 62, 59, 55, 40, 44, 47, 52, 56, 59, 56, 52, 45, 52, 57, 60,
       64, 69, 64, 60},
      {64, 64, 64, 64, 62, 62, 62, 62, 60, 60, 60, 60, 59, 59, 59, 59, 57, 57, 57, 57, 59, 59, 60, 60},
      {64, 63, 64, 63, 64, 59, 62, 60, 57, 45, 52, 57, 48, 52, 57, 59, 40, 52, 56, 52, 56, 59, 60, 45, 52, 64, 63, 64,
       63, 64, 59, 62, 60, 57},
  };
  std::vector<TakeNote> notes;
  double beat = 1.0;
  for (const auto& part : parts) {
    addRun(notes, part, beat, 0.25, 2);
    beat += 1.0;
  }
  return notes;
}

// Three-note chords, quarters and halves in turn.
std::vector<TakeNote> chordPassage(int type) {
  const int chords[][3] = {{48, 52, 55}, {45, 52, 57}, {43, 47, 55}, {40, 47, 52}, {50, 57, 62},
                           {45, 48, 52}, {52, 56, 59}, {41, 48, 57}, {40, 44, 47}, {45, 49, 52}};
  std::vector<TakeNote> notes;
  double beat = 1.0;
  int i = 0;
  for (const auto& c : chords) {
    const double length = i++ % 2 ? 2.0 : 1.0;
    for (int p : c) notes.push_back({int(notes.size()) + 1, beat, length, p, type});
    beat += length;
  }
  return notes;
}

struct Tally {
  int notes = 0, hit = 0, rejected = 0;
  double hitShare() const { return notes ? double(hit) / notes : 0.0; }
  double rejectedShare() const { return notes ? double(rejected) / notes : 0.0; }
};

// Judges the take against the notes and against the notes a semitone up,
// with the time offset (seconds, the latency the evaluator allows for).
Tally judge(const std::vector<float>& take, const std::vector<TakeNote>& notes, double qpm, float offset = 0.0f) {
  Tally t;
  for (int shift : {0, 1}) {
    std::vector<TakeNote> expected = notes;
    for (auto& n : expected) n.pitch += shift;
    TGX_Evaluator ev;
    ev.setTimeOffset(-offset);
    Recorder rec;
    const auto results = evaltest::evaluateWith(ev, take, expected, qpm / 60.0, rec);
    EXPECT_EQ(results.size(), notes.size());
    for (const NoteResult& r : results) {
      if (shift == 0) {
        t.notes += 1;
        t.hit += r.hit;
      } else {
        t.rejected += !r.hit;
      }
    }
  }
  return t;
}

// The share of notes rejected when the take is judged against the notes
// shifted by shift semitones.
double rejectedShare(const std::vector<float>& take, const std::vector<TakeNote>& notes, double qpm, int shift) {
  std::vector<TakeNote> expected = notes;
  for (auto& n : expected) n.pitch += shift;
  TGX_Evaluator ev;
  Recorder rec;
  const auto results = evaltest::evaluateWith(ev, take, expected, qpm / 60.0, rec);
  EXPECT_EQ(results.size(), notes.size());
  int rejected = 0;
  for (const NoteResult& r : results) rejected += !r.hit;
  return results.empty() ? 0.0 : double(rejected) / double(results.size());
}

fs::path scratch(const std::string& name) { return evaltest::fluidsynthScratch("fast-" + name); }

}  // namespace

// Melodic sixteenths at 72 quarter notes per minute.
TEST(TGX_EvaluatorFastPassages, SixteenthsAt72) {
  const std::string missing = evaltest::missingFluidsynth();
  if (!missing.empty()) GTEST_SKIP() << "needs " << missing << " (deps/install.sh)";
  const fs::path dir = scratch("sixteenths");
  const auto notes = sixteenthPassages();
  for (const SoundFont& font : evaltest::kSoundFonts) {
    for (int program : {24, 25}) {
      const std::string name = std::string(font.name) + "-" + std::to_string(program);
      const auto take = evaltest::renderCut(notes, 72.0, program, font, dir, name);
      ASSERT_GT(take.size(), size_t(44100)) << name << ": fluidsynth wrote no audio";
      const Tally t = judge(take, notes, 72.0);
      std::printf("%s: %d notes, %.1f %% hit, %.1f %% a semitone up rejected\n", name.c_str(), t.notes,
                  100 * t.hitShare(), 100 * t.rejectedShare());
      // FluidR3's guitars ring on after their note-off (the steel one for
      // seconds, at nearly full level), so each sixteenth sounds over the
      // notes before it.
      EXPECT_GE(t.hitShare(), 0.98) << name;
      EXPECT_GE(t.rejectedShare(), 0.98) << name << ": semitone-wrong notes accepted";
      // Notes played a semitone low, and an octave low: a note an octave
      // below the expected one has partials on all of its harmonics (and
      // more between them).
      for (int shift : {-1, 12}) {
        const double rejected = rejectedShare(take, notes, 72.0, shift);
        std::printf("%s: %.1f %% of the notes shifted %+d rejected\n", name.c_str(), 100 * rejected, shift);
        EXPECT_GE(rejected, 0.98) << name << ": notes shifted " << shift << " accepted";
      }
    }
  }
  fs::remove_all(dir);
}

// Three-note chords at 90 quarter notes per minute, judged as the score game
// judges chords by default (type 2, several notes) and as marked chords (type 4).
TEST(TGX_EvaluatorFastPassages, ChordsAt90) {
  const std::string missing = evaltest::missingFluidsynth();
  if (!missing.empty()) GTEST_SKIP() << "needs " << missing << " (deps/install.sh)";
  const fs::path dir = scratch("chords");
  for (const SoundFont& font : evaltest::kSoundFonts) {
    for (int program : {24, 25}) {
      const std::string name = std::string(font.name) + "-" + std::to_string(program);
      const auto take = evaltest::renderCut(chordPassage(2), 90.0, program, font, dir, name);
      ASSERT_GT(take.size(), size_t(44100)) << name << ": fluidsynth wrote no audio";
      for (int type : {2, 4}) {
        const Tally t = judge(take, chordPassage(type), 90.0);
        std::printf("%s, type %d: %d notes, %.1f %% hit, %.1f %% a semitone up rejected\n", name.c_str(), type,
                    t.notes, 100 * t.hitShare(), 100 * t.rejectedShare());
        EXPECT_GE(t.hitShare(), 0.95) << name << ", type " << type;
        EXPECT_GE(t.rejectedShare(), 0.95) << name << ", type " << type;
      }
    }
  }
  fs::remove_all(dir);
}

// The judging is best with no time offset: the frames are timed by their own
// audio, with nothing left for an offset to make up. The score of an offset
// is the share of right notes hit plus the share of wrong notes rejected;
// the offsets within one note in a hundred of the best score lie around 0.
TEST(TGX_EvaluatorFastPassages, OffsetSweepIsBestAtZero) {
  const std::string missing = evaltest::missingFluidsynth();
  if (!missing.empty()) GTEST_SKIP() << "needs " << missing << " (deps/install.sh)";
  const fs::path dir = scratch("sweep");
  // The falling half of the chromatic run and the melody of the sixteenths.
  std::vector<TakeNote> notes;
  for (const TakeNote& n : sixteenthPassages())
    if ((n.id > 63 && n.id <= 75) || n.id > 131) notes.push_back(n);
  const auto take = evaltest::renderCut(notes, 72.0, 24, evaltest::kSoundFonts[0], dir, "sweep");
  ASSERT_GT(take.size(), size_t(44100)) << "fluidsynth wrote no audio";
  const double hop = 512.0 / 44100.0;
  // In hops: every hop near 0, then 8 and 17 hops (0.2 s) either side.
  const std::vector<int> steps = {-17, -8, -4, -3, -2, -1, 0, 1, 2, 3, 4, 8, 17};
  std::vector<double> scores;
  double best = 0.0;
  for (int k : steps) {
    const Tally t = judge(take, notes, 72.0, float(k * hop));
    scores.push_back(t.hitShare() + t.rejectedShare());
    best = std::max(best, scores.back());
    std::printf("offset %+3d hops (%+.3f s): %.1f %% hit, %.1f %% rejected\n", k, k * hop, 100 * t.hitShare(),
                100 * t.rejectedShare());
  }
  double sum = 0.0;
  int count = 0, lowest = 1000, highest = -1000;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (scores[i] < best - 0.01) continue;
    sum += steps[i];
    ++count;
    lowest = std::min(lowest, steps[i]);
    highest = std::max(highest, steps[i]);
  }
  ASSERT_GT(count, 0);
  EXPECT_LE(std::fabs(sum / count), 1.0) << "centre of the best offsets, in hops (" << lowest << " to " << highest << ")";
  EXPECT_LE(lowest, 0);
  EXPECT_GE(highest, 0);
  EXPECT_GE(best, 1.96);
  EXPECT_LT(scores.front(), best - 0.1) << "0.2 s early judges clearly worse";
  EXPECT_LT(scores.back(), best - 0.1) << "0.2 s late judges clearly worse";
  fs::remove_all(dir);
}
