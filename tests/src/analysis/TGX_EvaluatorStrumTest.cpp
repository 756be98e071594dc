// Chords strummed as a guitarist plays them: the strings struck one after
// another, 10 to 15 ms apart (down strokes from the lowest string, up
// strokes from the highest), each at a velocity of its own. Guitar takes
// rendered with fluidsynth (nylon and steel strings from both sound fonts of
// the distribution) at 90 quarter notes per minute, every chord strummed
// four times (a quarter, two eighths, a quarter) with two beats of silence
// after it, judged against the chord as written: as several notes (type 2)
// and as a marked chord (type 4).
#include "TGX_Evaluator.h"

#include "EvaluatorTakes.h"
#include "FluidsynthTakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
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
  double beat_ = 1.0;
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

// Judges every take as type 2 and 4 against the written chords; calls
// check(variant, take name, type, hits) per variant and take.
template <typename Check>
Tally judgeTakes(const Score& score, const std::vector<Take>& takes, Check check) {
  std::vector<TakeNote> expected;
  for (const Variant& v : score.variants) expected.insert(expected.end(), v.expected.begin(), v.expected.end());
  Tally tally{std::vector<int>(score.variants.size(), 0), std::vector<int>(score.variants.size(), 0)};
  for (const Take& take : takes) {
    EXPECT_GT(take.samples.size(), size_t(44100)) << take.name << ": fluidsynth wrote no audio";
    for (int type : {2, 4}) {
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

// Dyads (a third, a fifth, two semitones) and close triads strummed with
// uneven velocities: whole, and with one note soft (struck again softly
// over its own ring from the strum before), every note is hit in every
// strum; with a note left out or a semitone off, that note is refused. A
// string left out may still ring from the chord before at the level of one
// played softly, and sounds: such a note is hit in at most 1 % of the strums
// over every chord, take and type; a note a semitone off in none. Two notes
// a semitone apart, strummed or struck at once, are both hit: neither is
// the other's mistaken neighbour.
TEST(TGX_EvaluatorStrum, DyadsAndCloseTriads) {
  const std::string missingTool = evaltest::missingFluidsynth();
  if (!missingTool.empty()) GTEST_SKIP() << "needs " << missingTool << " (deps/install.sh)";
  const std::vector<std::vector<int>> chords = {{60, 64}, {50, 57}, {47, 48},     {50, 51},
                                                {60, 64, 67}, {57, 60, 64}, {52, 55, 60}, {45, 48, 52}};
  Score score;
  for (const auto& c : chords) score.add(kWhole, c, 0, true);
  score.add(kWhole, {50, 51}, 0, true, false);
  // A string brushed lightly a semitone from a loud one has its own partials
  // only from its third harmonic up, under the loud one's skirts: the soft
  // semitone stays with B2 C3.
  for (const auto& c : chords)
    for (size_t position = 0; position < c.size() && c != std::vector<int>{50, 51}; ++position)
      score.add(kSoft, c, position, true);
  for (Play play : {kLeftOut, kMistaken})
    for (const auto& c : chords)
      for (size_t position = 0; position < c.size(); ++position) score.add(play, c, position, false);
  const std::vector<Take> takes = renderTakes(score, "strum-dyads");
  ASSERT_EQ(takes.size(), 4u);
  const Tally tally = judgeTakes(score, takes, [](const Variant& v, const std::string& take, int type, int hits) {
    if (v.play == kWhole || v.play == kSoft) {
      EXPECT_EQ(hits, int(v.judged.size())) << variantName(v) << ", " << take << ", type " << type
                                            << ": notes of the chord played missed";
    }
  });
  int total[kPlays] = {}, hit[kPlays] = {};
  for (size_t i = 0; i < score.variants.size(); ++i) {
    total[score.variants[i].play] += tally.strikes[i];
    hit[score.variants[i].play] += tally.hits[i];
  }
  ASSERT_GT(total[kSoft], 0);
  std::printf("notes of chords with a soft note: %d/%d hit\n", hit[kSoft], total[kSoft]);
  ASSERT_GT(total[kLeftOut], 0);
  std::printf("notes left out: %d/%d hit\n", hit[kLeftOut], total[kLeftOut]);
  EXPECT_LE(hit[kLeftOut], 0.01 * total[kLeftOut]) << "left-out notes judged hit";
  ASSERT_GT(total[kMistaken], 0);
  std::printf("notes a semitone off: %d/%d hit\n", hit[kMistaken], total[kMistaken]);
  EXPECT_EQ(hit[kMistaken], 0) << "mistaken notes judged hit";
}
