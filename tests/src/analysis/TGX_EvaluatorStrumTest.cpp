// Chords strummed as a guitarist plays them: the strings struck one after
// another, 10 to 15 ms apart (down strokes from the lowest string, up
// strokes from the highest), each at a velocity of its own. Guitar takes
// rendered with fluidsynth (nylon and steel strings from both sound fonts of
// the distribution) at 90 quarter notes per minute, every chord strummed
// four times (a quarter, two eighths, a quarter) with two beats of silence
// after it, judged against the chord as written: as several notes (type 2)
// and as a marked chord (type 4). The dyads and close triads are judged over
// a room's noise too, added to the takes with a printed seed.
#include "TGX_Evaluator.h"

#include "EvaluatorTakes.h"
#include "FluidsynthTakes.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using evaltest::noteName;
using evaltest::Recorder;
using evaltest::TakeNote;

namespace {

constexpr double kQpm = 90.0;
constexpr double kBps = kQpm / 60.0;

struct Strum {
  double at, length;  // beats into the chord's bar
  bool down;          // from the lowest string up
};
const Strum kStrums[] = {{0.0, 1.0, true}, {1.0, 0.5, true}, {1.5, 0.5, false}, {2.0, 1.0, true}};
constexpr double kChordBeats = 5.0;  // the strums and two beats of silence
constexpr double kFirstBeat = 1.0;   // where the first chord starts

// The gaps between the strings of a strum (ms) and the strings' velocities,
// taken in turn: no two strings of a chord alike.
const double kGapsMs[] = {12.0, 10.0, 15.0, 11.0, 14.0, 13.0};
const int kVelocities[] = {100, 88, 108, 94, 110, 85};
// A string brushed lightly: its amplitude about a tenth of the others' (the
// sound fonts' level goes with the square of the velocity), 20 dB under.
constexpr int kSoftVelocity = 32;

enum Play { kWhole, kSoft, kLeftOut, kMistaken, kPlays };
const char* const kPlayNames[kPlays] = {"whole", "with soft", "without", "with a semitone off in place of"};

struct Variant {
  Play play;
  std::vector<int> chord;  // as written, lowest first
  size_t position;         // the note played soft, left out or mistaken
  bool strummed;           // else every string struck at once
  std::vector<TakeNote> expected, played;
  std::vector<int> judged;  // ids of the written notes counted
};

std::string variantName(const Variant& v) {
  std::string s;
  for (int p : v.chord) {
    if (!s.empty()) s += ' ';
    s += noteName(p);
  }
  if (!v.strummed) s += " struck";
  if (v.play != kWhole) {
    s += ' ';
    s += kPlayNames[v.play];
    s += ' ';
    s += noteName(v.chord[v.position]);
  }
  return s;
}

// The chords one after another from beat 1. judgeAll counts every written
// note of a variant; otherwise only the note at its position.
class Score {
 public:
  void add(Play play, const std::vector<int>& chord, size_t position, bool judgeAll, bool strummed = true) {
    Variant v{play, chord, position, strummed, {}, {}, {}};
    for (const Strum& s : kStrums) {
      std::vector<TakeNote> strum;
      for (size_t k = 0; k < chord.size(); ++k) {
        v.expected.push_back({id_, beat_ + s.at, s.length, chord[k], 2});
        if (judgeAll || k == position) v.judged.push_back(id_);
        ++id_;
        if (play == kLeftOut && k == position) continue;
        int pitch = chord[k];
        if (play == kMistaken && k == position) {
          const bool sharpTaken = std::find(chord.begin(), chord.end(), pitch + 1) != chord.end();
          pitch += sharpTaken ? -1 : 1;
        }
        const int velocity = play == kSoft && k == position ? kSoftVelocity : kVelocities[k % std::size(kVelocities)];
        strum.push_back({0, beat_ + s.at, s.length, pitch, 2, velocity});
      }
      if (!s.down) std::reverse(strum.begin(), strum.end());
      double late = 0.0;
      for (size_t k = 0; k < strum.size(); ++k) {
        if (strummed && k > 0) late += kGapsMs[(k - 1) % std::size(kGapsMs)] / 1000.0 * kBps;
        strum[k].start += late;
        strum[k].length -= late;
      }
      v.played.insert(v.played.end(), strum.begin(), strum.end());
    }
    // A string rings on until it is struck again: each note ends where its
    // string's next strum reaches it (within the strums), else with its strum.
    for (TakeNote& n : v.played) {
      for (const TakeNote& o : v.played)
        if (o.pitch == n.pitch && o.start > n.start && o.start < n.start + n.length + 0.25)
          n.length = o.start - n.start;
    }
    beat_ += kChordBeats;
    variants.push_back(std::move(v));
  }

  std::vector<Variant> variants;

 private:
  double beat_ = kFirstBeat;
  int id_ = 1;
};

using Take = evaltest::GuitarTake;

// The score rendered with each sound font's nylon and steel strings.
std::vector<Take> renderTakes(const Score& score, const std::string& name) {
  std::vector<TakeNote> played;
  for (const Variant& v : score.variants) played.insert(played.end(), v.played.begin(), v.played.end());
  const fs::path dir = evaltest::fluidsynthScratch(name);
  std::vector<Take> takes = evaltest::renderOnEveryGuitar(played, kQpm, dir, name);
  fs::remove_all(dir);
  return takes;
}

// Per variant, the notes judged hit over every take and type, and the
// strikes counted; a note counts once per strum.
struct Tally {
  std::vector<int> hits, strikes;
};

// Judges every take as each of types (2 and 4 unless told) against the
// written chords; calls check(variant, take name, type, hits) per variant
// and take.
template <typename Check>
Tally judgeTakes(const Score& score, const std::vector<Take>& takes, Check check,
                 std::initializer_list<int> types = {2, 4}) {
  std::vector<TakeNote> expected;
  for (const Variant& v : score.variants) expected.insert(expected.end(), v.expected.begin(), v.expected.end());
  Tally tally{std::vector<int>(score.variants.size(), 0), std::vector<int>(score.variants.size(), 0)};
  for (const Take& take : takes) {
    EXPECT_GT(take.samples.size(), size_t(44100)) << take.name << ": fluidsynth wrote no audio";
    for (int type : types) {
      std::vector<TakeNote> notes = expected;
      for (TakeNote& n : notes) n.type = type;
      Recorder rec;
      const std::vector<NoteResult> results = evaltest::evaluate(take.samples, notes, kBps, rec);
      EXPECT_EQ(results.size(), notes.size()) << take.name << ", type " << type;
      std::vector<bool> hit(notes.size() + 1, false);
      for (const NoteResult& r : results)
        if (r.noteId > 0 && size_t(r.noteId) < hit.size()) hit[size_t(r.noteId)] = r.hit;
      for (size_t i = 0; i < score.variants.size(); ++i) {
        const Variant& v = score.variants[i];
        int hits = 0;
        for (int id : v.judged) hits += hit[size_t(id)] ? 1 : 0;
        tally.hits[i] += hits;
        tally.strikes[i] += int(v.judged.size());
        check(v, take.name, type, hits);
      }
    }
  }
  for (size_t i = 0; i < score.variants.size(); ++i)
    std::printf("%s: %d/%d hit\n", variantName(score.variants[i]).c_str(), tally.hits[i], tally.strikes[i]);
  return tally;
}

}  // namespace

// Open and barre shapes of four to six strings, whole, with one inner
// string brushed lightly and with it left out: every note of the chord is
// hit in every strum, the string played softly or left out too (three notes
// present pass a chord of four and more, every note with it).
TEST(TGX_EvaluatorStrum, ChordsOfFourToSixStrings) {
  const std::string missingTool = evaltest::missingFluidsynth();
  if (!missingTool.empty()) GTEST_SKIP() << "needs " << missingTool << " (deps/install.sh)";
  struct Shape {
    std::vector<int> notes;
    std::vector<size_t> inner;  // the strings played soft and left out
  };
  const Shape shapes[] = {
      {{40, 47, 52, 55, 59, 64}, {3, 2}},  // E minor, open
      {{50, 57, 62, 66}, {1, 2}},          // D major, open
      {{48, 52, 55, 60, 64}, {2, 1}},      // C major, open
      {{43, 47, 50, 55, 59, 67}, {1, 4}},  // G major, open
      {{41, 48, 53, 57, 60, 65}, {3, 2}},  // F major, barre at the first fret
      {{47, 54, 59, 62, 66}, {2, 3}},      // B minor, barre at the second fret
  };
  Score score;
  for (const Shape& s : shapes) {
    score.add(kWhole, s.notes, 0, true);
    for (Play play : {kSoft, kLeftOut})
      for (size_t position : s.inner) score.add(play, s.notes, position, true);
  }
  const std::vector<Take> takes = renderTakes(score, "strum-shapes");
  ASSERT_EQ(takes.size(), 4u);
  judgeTakes(score, takes, [](const Variant& v, const std::string& take, int type, int hits) {
    EXPECT_EQ(hits, int(v.judged.size())) << variantName(v) << ", " << take << ", type " << type
                                          << ": notes of the chord missed";
  });
}

namespace {

// Dyads (a third, a fifth, two semitones) and close triads strummed with
// uneven velocities: whole, with each note soft (struck again softly over
// its own ring from the strum before), left out, and a semitone off; one
// semitone dyad struck at once. A string brushed lightly a semitone from a
// loud one has its own partials only from its third harmonic up, under the
// loud one's skirts: the soft semitone stays with B2 C3.
Score dyadsAndCloseTriads() {
  const std::vector<std::vector<int>> chords = {{60, 64}, {50, 57}, {47, 48},     {50, 51},
                                                {60, 64, 67}, {57, 60, 64}, {52, 55, 60}, {45, 48, 52}};
  Score score;
  for (const auto& c : chords) score.add(kWhole, c, 0, true);
  score.add(kWhole, {50, 51}, 0, true, false);
  for (const auto& c : chords)
    for (size_t position = 0; position < c.size() && c != std::vector<int>{50, 51}; ++position)
      score.add(kSoft, c, position, true);
  for (Play play : {kLeftOut, kMistaken})
    for (const auto& c : chords)
      for (size_t position = 0; position < c.size(); ++position) score.add(play, c, position, false);
  return score;
}

// The notes hit and judged, per way of playing, over every variant.
struct PlayFigures {
  int hit[kPlays] = {}, total[kPlays] = {};
  double share(Play play) const { return total[play] ? double(hit[play]) / total[play] : 0.0; }
};
PlayFigures playFigures(const Score& score, const Tally& tally) {
  PlayFigures f;
  for (size_t i = 0; i < score.variants.size(); ++i) {
    f.total[score.variants[i].play] += tally.strikes[i];
    f.hit[score.variants[i].play] += tally.hits[i];
  }
  return f;
}

// A room's noise under a take: white at some dB under the take's RMS level,
// or pink at an RMS level in dBFS under the take scaled to peaks at
// kPeakDbfs (a guitar played into an input set up with 12 dB of headroom):
// the take's loudest strum, or each chord's (eachChord: a player who sets
// the input's level to every chord).
struct NoiseFloor {
  const char* name;
  bool pink;
  double db;
  bool eachChord = false;
};
constexpr double kPeakDbfs = -12.0;

// The takes with the floor's noise added, a draw of its own for each take.
std::vector<Take> withNoise(const std::vector<Take>& takes, const NoiseFloor& floor, unsigned seed) {
  std::vector<Take> out;
  for (size_t t = 0; t < takes.size(); ++t) {
    Take take = takes[t];
    std::vector<float>& x = take.samples;
    const int n = int(x.size());
    const unsigned draw = seed + unsigned(t);
    std::vector<float> noise;
    if (floor.pink) {
      // The spans scaled apart: the whole take, or each chord's beats.
      const size_t span = floor.eachChord ? size_t(kChordBeats / kBps * testsignals::kRate) : x.size();
      const size_t first = floor.eachChord ? size_t(kFirstBeat / kBps * testsignals::kRate) : 0;
      for (size_t from = first; from < x.size(); from += span) {
        const size_t to = std::min(x.size(), from + span);
        float peak = 0.0f;
        for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(x[i]));
        if (!(peak > 0.0f)) continue;
        const float scale = float(std::pow(10.0, kPeakDbfs / 20.0)) / peak;
        for (size_t i = from; i < to; ++i) x[i] *= scale;
      }
      noise = testsignals::pinkNoiseDb(n, floor.db, draw);
    } else {
      double squares = 0.0;
      for (float v : x) squares += double(v) * v;
      const double rmsDb = 10.0 * std::log10(std::max(squares / std::max(n, 1), 1e-20));
      noise = testsignals::whiteNoiseDb(n, rmsDb - floor.db, draw);
    }
    for (int i = 0; i < n; ++i) x[size_t(i)] += noise[size_t(i)];
    take.name += std::string(" over ") + floor.name;
    out.push_back(std::move(take));
  }
  return out;
}

}  // namespace

// The dyads and close triads on clean takes: whole, and with one note soft,
// every note is hit in every strum; with a note left out or a semitone off,
// that note is refused. A string left out may still ring from the chord
// before at the level of one played softly, and sounds: such a note is hit
// in at most 1 % of the strums over every chord, take and type; a note a
// semitone off in none. Two notes a semitone apart, strummed or struck at
// once, are both hit: neither is the other's mistaken neighbour.
TEST(TGX_EvaluatorStrum, DyadsAndCloseTriads) {
  const std::string missingTool = evaltest::missingFluidsynth();
  if (!missingTool.empty()) GTEST_SKIP() << "needs " << missingTool << " (deps/install.sh)";
  const Score score = dyadsAndCloseTriads();
  const std::vector<Take> takes = renderTakes(score, "strum-dyads");
  ASSERT_EQ(takes.size(), 4u);
  const Tally tally = judgeTakes(score, takes, [](const Variant& v, const std::string& take, int type, int hits) {
    if (v.play == kWhole || v.play == kSoft) {
      EXPECT_EQ(hits, int(v.judged.size())) << variantName(v) << ", " << take << ", type " << type
                                            << ": notes of the chord played missed";
    }
  });
  const PlayFigures f = playFigures(score, tally);
  ASSERT_GT(f.total[kSoft], 0);
  std::printf("notes of chords with a soft note: %d/%d hit\n", f.hit[kSoft], f.total[kSoft]);
  ASSERT_GT(f.total[kLeftOut], 0);
  std::printf("notes left out: %d/%d hit\n", f.hit[kLeftOut], f.total[kLeftOut]);
  EXPECT_LE(f.hit[kLeftOut], 0.01 * f.total[kLeftOut]) << "left-out notes judged hit";
  ASSERT_GT(f.total[kMistaken], 0);
  std::printf("notes a semitone off: %d/%d hit\n", f.hit[kMistaken], f.total[kMistaken]);
  EXPECT_EQ(f.hit[kMistaken], 0) << "mistaken notes judged hit";
}

// The same takes over a room's noise: white noise 25 dB under the take, and
// pink noise at -52 dBFS under every chord peaking at -12 dBFS (at -46 dBFS
// a left-out note is hit in about 3 % of the strums, too near the bound for
// a test of 320 strikes; the hand-run sweep below measures it). The noise's
// peaks at a left-out note's partials must not make it sound, nor the noise
// bury a soft string: whole chords and chords with a soft note have every
// note hit in at least 95 % of the strums, a note left out or a semitone off
// in at most 5 %.
TEST(TGX_EvaluatorStrum, DyadsAndCloseTriadsOverNoise) {
  const std::string missingTool = evaltest::missingFluidsynth();
  if (!missingTool.empty()) GTEST_SKIP() << "needs " << missingTool << " (deps/install.sh)";
  const unsigned seed = testsignals::printedSeed();
  const Score score = dyadsAndCloseTriads();
  const std::vector<Take> clean = renderTakes(score, "strum-dyads-noise");
  ASSERT_EQ(clean.size(), 4u);
  // Each floor is judged as one type (the attack check reads both alike),
  // which keeps the test as quick as the clean one.
  struct Judged {
    NoiseFloor floor;
    int type;
  };
  const Judged floors[] = {{{"white 25 dB under", false, 25.0}, 2},
                           {{"pink -52 dBFS, each chord at -12", true, -52.0, true}, 4}};
  for (const Judged& j : floors) {
    const NoiseFloor& floor = j.floor;
    const Tally tally =
        judgeTakes(score, withNoise(clean, floor, seed), [](const Variant&, const std::string&, int, int) {}, {j.type});
    const PlayFigures f = playFigures(score, tally);
    for (Play play : {kWhole, kSoft, kLeftOut, kMistaken}) {
      ASSERT_GT(f.total[play], 0) << kPlayNames[play];
      std::printf("%s: notes of chords played %s: %d/%d hit\n", floor.name, kPlayNames[play], f.hit[play],
                  f.total[play]);
    }
    EXPECT_GE(f.share(kWhole), 0.95) << floor.name << ": notes of whole chords judged missed";
    EXPECT_GE(f.share(kSoft), 0.95) << floor.name << ": notes of chords with a soft note judged missed";
    EXPECT_LE(f.share(kLeftOut), 0.05) << floor.name << ": left-out notes judged hit";
    EXPECT_LE(f.share(kMistaken), 0.05) << floor.name << ": mistaken notes judged hit";
  }
}

// Run by hand (--gtest_also_run_disabled_tests): the figures of the dyads
// and close triads over every noise floor the judging is measured at, as a
// table: the notes hit of whole chords, of chords with a soft note, and the
// notes left out and a semitone off judged hit.
TEST(TGX_EvaluatorStrum, DISABLED_DyadsAndCloseTriadsNoiseSweep) {
  const std::string missingTool = evaltest::missingFluidsynth();
  if (!missingTool.empty()) GTEST_SKIP() << "needs " << missingTool << " (deps/install.sh)";
  const unsigned seed = testsignals::printedSeed();
  const Score score = dyadsAndCloseTriads();
  const std::vector<Take> clean = renderTakes(score, "strum-dyads-sweep");
  ASSERT_EQ(clean.size(), 4u);
  const NoiseFloor floors[] = {{"white 30 dB under", false, 30.0},
                               {"white 25 dB under", false, 25.0},
                               {"pink -52 dBFS", true, -52.0},
                               {"pink -46 dBFS", true, -46.0},
                               {"pink -52 dBFS, each chord at -12", true, -52.0, true},
                               {"pink -46 dBFS, each chord at -12", true, -46.0, true}};
  std::vector<std::pair<std::string, PlayFigures>> rows;
  rows.emplace_back("clean", playFigures(score, judgeTakes(score, clean, [](const Variant&, const std::string&, int,
                                                                             int) {})));
  for (const NoiseFloor& floor : floors)
    rows.emplace_back(floor.name, playFigures(score, judgeTakes(score, withNoise(clean, floor, seed),
                                                                [](const Variant&, const std::string&, int, int) {})));
  std::printf("| floor | whole hit | soft-string chords hit | left out hit | semitone off hit |\n");
  for (const auto& [name, f] : rows)
    std::printf("| %s | %d/%d | %d/%d | %d/%d | %d/%d |\n", name.c_str(), f.hit[kWhole], f.total[kWhole], f.hit[kSoft],
                f.total[kSoft], f.hit[kLeftOut], f.total[kLeftOut], f.hit[kMistaken], f.total[kMistaken]);
}
