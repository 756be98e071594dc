// Notes struck again while they, or the notes around them, still sound:
// guitar takes rendered with fluidsynth (nylon and steel strings from both
// sound fonts of the distribution) of repeated chords, an inner voice
// re-struck under held notes, a melody with repeated notes over a held bass,
// two-note chords a semitone wide and a single-note melody with repeats, at
// 90 quarter notes per minute. Each take is rendered twice: every note on its
// beat, and with every onset moved up to 30 ms either way (a seeded draw)
// over a noise floor at -50 dBFS. The takes are rendered once, in one test,
// and every passage is judged against the right notes, the notes a semitone
// off and, for the melody, the notes an octave down (the take played an
// octave high).
#include "TGX_Evaluator.h"

#include "EvaluatorTakes.h"
#include "FluidsynthTakes.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using evaltest::noteName;
using evaltest::Recorder;
using evaltest::TakeNote;

namespace {

constexpr double kQpm = 90.0;
constexpr double kJitterSeconds = 0.030;
constexpr double kNoiseDbfs = -50.0;

enum PassageId { kRepeatedChords, kInnerVoice, kMelodyOverBass, kSemitoneChords, kMelody, kPassages };

// The score: the passages one after another, two beats apart, every note
// with an id of its own.
struct Score {
  std::vector<TakeNote> passage[kPassages];
  double beat = 1.0;
  int nextId = 1;
  PassageId current = kRepeatedChords;

  // Notes sounding together from at (beats into the current bar group).
  void chord(double at, double length, std::initializer_list<int> pitches) {
    for (int p : pitches) passage[current].push_back({nextId++, beat + at, length, p, 2});
  }
  // One note per step from at.
  void run(double at, double step, std::initializer_list<int> pitches) {
    for (int p : pitches) {
      passage[current].push_back({nextId++, beat + at, step, p, 2});
      at += step;
    }
  }
  void next(double beats) { beat += beats; }
};

Score makeScore() {
  Score s;
  // Three-note chords struck at eighths, at sixteenths, and as a dotted
  // eighth followed by its two upper notes (the bass left ringing).
  s.current = kRepeatedChords;
  const std::initializer_list<int> chords[] = {{48, 52, 55}, {45, 52, 57}, {43, 47, 55}, {40, 47, 52}};
  for (const auto& c : chords) {
    for (int i = 0; i < 4; ++i) s.chord(0.5 * i, 0.5, c);
    for (int i = 0; i < 8; ++i) s.chord(2.0 + 0.25 * i, 0.25, c);
    const std::vector<int> p(c);
    for (int i = 0; i < 2; ++i) {
      s.chord(4.0 + i, 0.75, c);
      s.chord(4.75 + i, 0.25, {p[1], p[2]});
    }
    s.next(6.0);
  }
  s.next(2.0);
  // An inner voice struck again and again under two held notes; once a
  // voice moves a semitone away from it as it is struck.
  s.current = kInnerVoice;
  s.chord(0.0, 2.0, {45, 64});
  s.run(0.0, 0.5, {57, 57, 57, 57});
  s.next(2.0);
  s.chord(0.0, 2.0, {40, 67});
  s.run(0.0, 1.0, {59, 59});
  s.next(2.0);
  s.chord(0.0, 2.0, {43});
  s.run(0.0, 1.0, {62, 60});
  s.run(0.0, 1.0, {59, 59});
  s.next(2.0);
  s.chord(0.0, 2.0, {48, 64});
  s.run(0.0, 0.5, {55, 55, 55, 55});
  s.next(2.0);
  s.chord(0.0, 2.0, {41, 65});
  s.run(0.0, 0.5, {57, 57});
  s.run(1.0, 0.25, {57, 57, 57, 57});
  s.next(4.0);
  // A melody with repeated notes over a held bass.
  s.current = kMelodyOverBass;
  s.chord(0.0, 2.0, {45});
  s.run(0.0, 0.5, {64, 64, 67, 67});
  s.next(2.0);
  s.chord(0.0, 2.0, {40});
  s.run(0.0, 0.25, {64, 64, 62, 62, 60, 60, 59, 59});
  s.next(2.0);
  s.chord(0.0, 2.0, {43});
  s.run(0.0, 0.5, {62, 62, 62, 59});
  s.next(2.0);
  s.chord(0.0, 2.0, {48});
  s.run(0.0, 0.25, {64, 64, 64, 64, 67, 67});
  s.run(1.5, 0.5, {72});
  s.next(4.0);
  // Two-note chords a semitone wide: a quarter, then two eighths.
  s.current = kSemitoneChords;
  const std::initializer_list<int> seconds[] = {{64, 65}, {59, 60}, {52, 53}, {57, 58}, {63, 64}, {47, 48}};
  for (const auto& c : seconds) {
    s.chord(0.0, 1.0, c);
    s.chord(1.0, 0.5, c);
    s.chord(1.5, 0.5, c);
    s.next(2.0);
  }
  s.next(2.0);
  // A single-note melody with repeated notes.
  s.current = kMelody;
  s.run(0.0, 0.5, {52, 52, 55, 55, 57, 57, 59, 59, 60, 60, 59, 57});
  s.run(6.0, 0.25, {64, 64, 64, 64, 62, 62, 60, 60});
  s.run(8.0, 1.0, {57, 57, 45, 45});
  s.next(12.0);
  return s;
}

// The notes as played: each group of notes starting together moved by one
// draw of up to jitter seconds, each note ending where the group that
// starts at its end was moved to (so a note struck again still ends before
// it), or by its own group's move when none starts there.
std::vector<TakeNote> played(const Score& score, double jitterSeconds, unsigned seed) {
  std::vector<TakeNote> all;
  for (const auto& p : score.passage) all.insert(all.end(), p.begin(), p.end());
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> draw(-jitterSeconds, jitterSeconds);
  std::map<double, double> shift;  // start beat -> beats moved
  for (const TakeNote& n : all)
    if (!shift.count(n.start)) shift[n.start] = draw(rng) * kQpm / 60.0;
  for (TakeNote& n : all) {
    const double end = n.start + n.length;
    const double endShift = shift.count(end) ? shift[end] : shift[n.start];
    n.start += shift[n.start];
    n.length = end + endShift - n.start;
  }
  return all;
}

struct Take {
  std::string name;
  bool moved;  // onsets moved and noise added
  std::vector<float> samples;
};

struct Tally {
  int notes = 0, accepted = 0;
  std::vector<int> accepts;  // ids of accepted notes
  double share() const { return notes ? double(accepted) / notes : 0.0; }
};

// The notes each moved a semitone: all up, or, for chords a semitone wide
// (where moving both would expect one of the notes played), the lower down
// and the upper up.
enum Wrong { kUp, kApart };
std::vector<TakeNote> semitoneOff(std::vector<TakeNote> notes, Wrong how) {
  for (TakeNote& n : notes) {
    bool lower = false;
    for (const TakeNote& o : notes) lower = lower || (o.start == n.start && o.pitch == n.pitch + 1);
    n.pitch += how == kApart && lower ? -1 : 1;
  }
  return notes;
}

// Judges the take against the notes shifted by shift semitones, as type.
// Only the part of the take from a beat before the notes to a beat after
// them is fed, beat 0 moved to its start (the rest would only cost time).
Tally judge(const std::vector<float>& take, std::vector<TakeNote> notes, int type, int shift) {
  const double bps = kQpm / 60.0;
  double first = 1e9, last = 0.0;
  for (const TakeNote& n : notes) {
    first = std::min(first, n.start);
    last = std::max(last, n.start + n.length);
  }
  const double from = std::max(0.0, first - 1.0);
  for (auto& n : notes) {
    n.pitch += shift;
    n.type = type;
    n.start -= from;
  }
  const auto at = [&](double beat) { return std::min(take.size(), size_t(beat / bps * 44100.0)); };
  const std::vector<float> part(take.begin() + std::ptrdiff_t(at(from)), take.begin() + std::ptrdiff_t(at(last + 1.0)));
  TGX_Evaluator ev;
  Recorder rec;
  const auto results = evaltest::evaluateWith(ev, part, notes, bps, rec);
  EXPECT_EQ(results.size(), notes.size());
  Tally t;
  for (const NoteResult& r : results) {
    t.notes += 1;
    if (r.hit) {
      t.accepted += 1;
      t.accepts.push_back(r.noteId);
    }
  }
  return t;
}

std::string idList(const std::vector<int>& ids) {
  std::string s;
  for (int id : ids) {
    s += ' ';
    s += std::to_string(id);
  }
  return s;
}

std::vector<int> missing(const std::vector<TakeNote>& notes, const std::vector<int>& accepted) {
  std::vector<int> out;
  for (const TakeNote& n : notes)
    if (std::find(accepted.begin(), accepted.end(), n.id) == accepted.end()) out.push_back(n.id);
  return out;
}

// The takes: each sound font's nylon and steel strings, with the onsets on
// the beat, then with the onsets moved and noise.
std::vector<Take> renderTakes(const Score& score, unsigned seed, const fs::path& dir) {
  std::vector<Take> takes;
  for (bool moved : {false, true}) {
    const auto notes = played(score, moved ? kJitterSeconds : 0.0, seed);
    for (const evaltest::SoundFont& font : evaltest::kSoundFonts) {
      for (int program : {24, 25}) {
        Take t;
        t.name = std::string(font.name) + "-" + std::to_string(program) + (moved ? " moved" : "");
        t.moved = moved;
        t.samples = evaltest::renderCut(notes, kQpm, program, font, dir, "take");
        if (moved) {
          const auto noise = testsignals::whiteNoiseDb(int(t.samples.size()), kNoiseDbfs, seed + unsigned(program));
          for (size_t i = 0; i < noise.size(); ++i) t.samples[i] += noise[i];
        }
        takes.push_back(std::move(t));
      }
    }
  }
  return takes;
}

// Every take judged against the passage's notes as type: with the onsets on
// the beat every right note hit and every note a semitone off rejected in
// each take; with the onsets moved and noise, at least the share moved of
// both over the four takes.
void expectJudgedRight(const std::vector<Take>& takes, const std::vector<TakeNote>& notes, const char* name, int type,
                       Wrong how, double moved) {
  ASSERT_FALSE(notes.empty());
  Tally movedRight, movedWrong;
  for (const Take& take : takes) {
    const Tally right = judge(take.samples, notes, type, 0);
    const Tally wrong = judge(take.samples, semitoneOff(notes, how), type, 0);
    std::printf("%s, %s, type %d: %d notes, %.1f %% hit, %.1f %% a semitone off rejected\n", name, take.name.c_str(),
                type, right.notes, 100 * right.share(), 100 * (1.0 - wrong.share()));
    if (right.accepted < right.notes) std::printf("  missed:%s\n", idList(missing(notes, right.accepts)).c_str());
    if (wrong.accepted > 0) std::printf("  a semitone off accepted:%s\n", idList(wrong.accepts).c_str());
    if (take.moved) {
      movedRight.notes += right.notes;
      movedRight.accepted += right.accepted;
      movedWrong.notes += wrong.notes;
      movedWrong.accepted += wrong.accepted;
      continue;
    }
    EXPECT_EQ(right.accepted, right.notes) << name << ", " << take.name << ", type " << type << ": right notes missed";
    EXPECT_EQ(wrong.accepted, 0) << name << ", " << take.name << ", type " << type << ": semitone-wrong notes accepted";
  }
  EXPECT_GE(movedRight.share(), moved) << name << ", onsets moved, type " << type;
  EXPECT_LE(movedWrong.share(), 1.0 - moved)
      << name << ", onsets moved, type " << type << ": semitone-wrong notes accepted";
}

// With octave tolerance off (the default) the take of the melody is not
// accepted for the notes an octave below it: every note rejected in each
// take with the onsets on the beat, at least 95 % over the four with the
// onsets moved.
void expectOctaveHighRejected(const std::vector<Take>& takes, const std::vector<TakeNote>& notes) {
  Tally moved;
  for (const Take& take : takes) {
    const Tally low = judge(take.samples, notes, 2, -12);
    std::printf("melody, %s: %.1f %% of the notes an octave below the take rejected\n", take.name.c_str(),
                100 * (1.0 - low.share()));
    if (low.accepted > 0) std::printf("  accepted:%s\n", idList(low.accepts).c_str());
    if (take.moved) {
      moved.notes += low.notes;
      moved.accepted += low.accepted;
    } else {
      EXPECT_EQ(low.accepted, 0) << take.name << ": notes played an octave high accepted";
    }
  }
  EXPECT_LE(moved.share(), 0.05) << "onsets moved: notes played an octave high accepted";
}

}  // namespace

// One test renders the takes (rendering costs more than judging) and judges
// every passage: chords as the score game judges them by default (several
// notes of type 2) and as marked chords (type 4); chords a semitone wide
// against the chords spread a semitone either way (moving both notes the
// same way would expect one of the notes played).
TEST(TGX_EvaluatorRestruck, PassagesOverRingingNotes) {
  const std::string missingTool = evaltest::missingFluidsynth();
  if (!missingTool.empty()) GTEST_SKIP() << "needs " << missingTool << " (deps/install.sh)";
  const unsigned seed = testsignals::printedSeed();
  const fs::path dir = fs::temp_directory_path() / ("vl-restruck-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Score score = makeScore();
  const std::vector<Take> takes = renderTakes(score, seed, dir);
  fs::remove_all(dir);
  for (const Take& t : takes) ASSERT_GT(t.samples.size(), size_t(44100)) << t.name << ": fluidsynth wrote no audio";

  struct Case {
    PassageId passage;
    const char* name;
    std::vector<int> types;
    Wrong wrong;
    double moved;  // share of right notes hit and of wrong ones rejected, onsets moved
  };
  // With the onsets moved a note or two in a hundred may go either way in
  // some draws.
  const Case cases[] = {{kRepeatedChords, "repeated chords", {2, 4}, kUp, 0.99},
                        {kInnerVoice, "inner voice", {2, 4}, kUp, 0.97},
                        {kMelodyOverBass, "melody over bass", {2}, kUp, 0.98},
                        {kSemitoneChords, "semitone chords", {2, 4}, kApart, 0.97},
                        {kMelody, "melody", {2}, kUp, 0.97}};
  for (const Case& c : cases)
    for (int type : c.types) expectJudgedRight(takes, score.passage[c.passage], c.name, type, c.wrong, c.moved);
  expectOctaveHighRejected(takes, score.passage[kMelody]);
}

namespace {

// Chords judged against the chord as written while played whole, with one
// note left out, or with that note a semitone off in its place (sharp, or
// flat where sharp is another note of the chord): dyads (a third, a fifth,
// a semitone) and close triads in several registers and inversions, the note
// at the bottom, in the middle and at the top. Each is struck six times (a
// quarter and two eighths, twice), with two beats of silence after it (the
// ring of one chord must not lend its notes to the next).
enum ChordPlay { kWhole, kLeftOut, kMistaken, kChordPlays };
const char* const kChordPlayNames[kChordPlays] = {"whole", "without", "with a semitone off in place of"};

struct ChordVariant {
  ChordPlay play;
  std::vector<int> chord;  // as written
  size_t position;         // the note left out or mistaken
  std::vector<TakeNote> expected, played;
  std::vector<int> judged;  // ids of the written notes counted: all when whole, else those at position
};

std::string variantName(const ChordVariant& v) {
  std::string s;
  for (int p : v.chord) {
    if (!s.empty()) s += ' ';
    s += noteName(p);
  }
  if (v.play != kWhole) {
    s += ' ';
    s += kChordPlayNames[v.play];
    s += ' ';
    s += noteName(v.chord[v.position]);
  }
  return s;
}

std::vector<ChordVariant> makeChordVariants() {
  const std::vector<std::vector<int>> chords = {{60, 64}, {50, 57}, {47, 48},     {60, 64, 67},
                                                {57, 60, 64}, {52, 55, 60}, {55, 60, 64}, {45, 48, 52}};
  struct Strike {
    double at, length;
  };
  const Strike strikes[] = {{0.0, 1.0}, {1.0, 0.5}, {1.5, 0.5}, {2.0, 1.0}, {3.0, 0.5}, {3.5, 0.5}};
  std::vector<ChordVariant> out;
  double beat = 1.0;
  int id = 1;
  auto add = [&](ChordPlay play, const std::vector<int>& chord, size_t position) {
    ChordVariant v{play, chord, position, {}, {}, {}};
    for (const Strike& s : strikes) {
      for (size_t k = 0; k < chord.size(); ++k) {
        v.expected.push_back({id, beat + s.at, s.length, chord[k], 2});
        if (play == kWhole || k == position) v.judged.push_back(id);
        ++id;
        int pitch = chord[k];
        if (play != kWhole && k == position) {
          if (play == kLeftOut) continue;
          const bool sharpTaken = std::find(chord.begin(), chord.end(), pitch + 1) != chord.end();
          pitch += sharpTaken ? -1 : 1;
        }
        v.played.push_back({0, beat + s.at, s.length, pitch, 2});
      }
    }
    beat += 6.0;
    out.push_back(std::move(v));
  };
  for (const auto& c : chords) add(kWhole, c, 0);
  for (ChordPlay play : {kLeftOut, kMistaken})
    for (const auto& c : chords)
      for (size_t position = 0; position < c.size(); ++position) add(play, c, position);
  return out;
}

}  // namespace

// Every chord played whole is hit in each take, judged as several notes
// (type 2) and as a marked chord (type 4); a note left out, or played a
// semitone off, is hit in at most 5 % of its strikes over all the chords,
// takes and types.
TEST(TGX_EvaluatorRestruck, ChordsWithANoteLeftOutOrMistaken) {
  const std::string missingTool = evaltest::missingFluidsynth();
  if (!missingTool.empty()) GTEST_SKIP() << "needs " << missingTool << " (deps/install.sh)";
  const fs::path dir = evaltest::fluidsynthScratch("chords");
  const std::vector<ChordVariant> variants = makeChordVariants();
  std::vector<TakeNote> played, expected;
  for (const ChordVariant& v : variants) {
    played.insert(played.end(), v.played.begin(), v.played.end());
    expected.insert(expected.end(), v.expected.begin(), v.expected.end());
  }
  std::vector<Take> takes;
  for (evaltest::GuitarTake& g : evaltest::renderOnEveryGuitar(played, kQpm, dir, "chords")) {
    ASSERT_GT(g.samples.size(), size_t(44100)) << g.name << ": fluidsynth wrote no audio";
    takes.push_back({std::move(g.name), false, std::move(g.samples)});
  }
  fs::remove_all(dir);

  std::vector<int> hits(variants.size(), 0), strikes(variants.size(), 0);
  for (const Take& take : takes) {
    for (int type : {2, 4}) {
      const Tally t = judge(take.samples, expected, type, 0);
      for (size_t i = 0; i < variants.size(); ++i) {
        const ChordVariant& v = variants[i];
        int hit = 0;
        for (int id : v.judged) hit += std::count(t.accepts.begin(), t.accepts.end(), id) ? 1 : 0;
        hits[i] += hit;
        strikes[i] += int(v.judged.size());
        if (v.play == kWhole) {
          EXPECT_EQ(hit, int(v.judged.size())) << variantName(v) << ", " << take.name << ", type " << type
                                               << ": notes of the chord played whole missed";
        }
      }
    }
  }
  int total[kChordPlays] = {}, hit[kChordPlays] = {};
  for (size_t i = 0; i < variants.size(); ++i) {
    std::printf("%s: %d/%d hit\n", variantName(variants[i]).c_str(), hits[i], strikes[i]);
    total[variants[i].play] += strikes[i];
    hit[variants[i].play] += hits[i];
  }
  for (ChordPlay play : {kLeftOut, kMistaken}) {
    std::printf("notes %s: %d/%d hit\n", play == kLeftOut ? "left out" : "a semitone off", hit[play], total[play]);
    EXPECT_LE(hit[play], 0.05 * total[play]) << (play == kLeftOut ? "left-out" : "mistaken") << " notes judged hit";
  }
}
