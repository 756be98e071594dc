// The attack check on its own: chords of band-limited sawtooth tones struck
// over a quiet noise floor, judged against the chord as written.
#include "TGX_AttackCheck.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kFrameLog2 = 12;
constexpr int kFrame = 1 << kFrameLog2;

double hz(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

// A frame of the noise floor (-60 dBFS) with the pitches sounding, each at
// its gain in dB (0 where none is given).
std::vector<float> frameOf(const std::vector<int>& pitches, unsigned seed, const std::vector<double>& gainsDb = {}) {
  std::vector<float> x = testsignals::whiteNoiseDb(kFrame, -60.0, seed);
  for (size_t k = 0; k < pitches.size(); ++k) {
    const double gain = std::pow(10.0, (k < gainsDb.size() ? gainsDb[k] : 0.0) / 20.0);
    const std::vector<float> tone = testsignals::sawtooth(hz(pitches[k]), kFrame, 0.15 * gain);
    for (int i = 0; i < kFrame; ++i) x[size_t(i)] += tone[size_t(i)];
  }
  return x;
}

using V = TGX_AttackCheck::Verdict;
constexpr V S = TGX_AttackCheck::kStruck;
constexpr V A = TGX_AttackCheck::kAbsent;
constexpr V U = TGX_AttackCheck::kUndecided;

struct Case {
  const char* name;
  std::vector<int> written, played;
  std::vector<V> verdicts;     // per written note
  std::vector<double> gainsDb = {};  // per played note
};

std::string verdictName(V v) { return v == S ? "struck" : v == A ? "absent" : "undecided"; }

// Reads the reference frame and then the frame of the stroke, judges the
// written notes against it and checks each note's verdict.
void expectVerdicts(TGX_AttackCheck& check, uint32_t serial, const std::vector<float>& reference,
                    const std::vector<float>& frame, const char* name, const std::vector<int>& written,
                    const std::vector<V>& expected) {
  check.readFrame(reference.data(), kFrame, kFrameLog2, testsignals::kRate);
  check.keepReference(serial);
  check.readFrame(frame.data(), kFrame, kFrameLog2, testsignals::kRate);
  std::vector<V> verdicts(written.size(), U);
  EXPECT_TRUE(check.judgeGroup(serial, written.data(), int(written.size()), verdicts.data()))
      << name << ": the stroke was not seen";
  ASSERT_EQ(expected.size(), written.size()) << name;
  for (size_t k = 0; k < written.size(); ++k)
    EXPECT_EQ(verdictName(verdicts[k]), verdictName(expected[k])) << name << ", note " << written[k];
}

// Chords struck over silence, as written and played: whole, with a note
// 20 dB under the others, with one left out or a semitone off.
std::vector<Case> struckCases() {
  return {
      {"C4 E4 G4 whole", {60, 64, 67}, {60, 64, 67}, {S, S, S}},
      {"C4 E4 G4 without G4", {60, 64, 67}, {60, 64}, {U, U, A}},
      {"C4 E4 G4 without C4", {60, 64, 67}, {64, 67}, {A, U, U}},
      {"C4 E4 G4 with G#4 for G4", {60, 64, 67}, {60, 64, 68}, {U, U, A}},
      {"B2 C3 whole", {47, 48}, {47, 48}, {S, S}},
      {"B2 C3 with A#2 for B2", {47, 48}, {46, 48}, {A, U}},
      {"B2 C3 without C3", {47, 48}, {47}, {U, A}},
      {"C3 C4 whole: C4 has no partial of its own", {48, 60}, {48, 60}, {S, U}},
      {"C3 G4 whole: a twelfth above", {48, 67}, {48, 67}, {S, U}},
      {"E2 B2 E3 whole: E3 an octave above E2", {40, 47, 52}, {40, 47, 52}, {S, S, U}},
      {"C4 E4 G4 with E4 20 dB under", {60, 64, 67}, {60, 64, 67}, {S, S, S}, {0.0, -20.0, 0.0}},
      {"A3 C4 with A3 20 dB under", {57, 60}, {57, 60}, {S, S}, {-20.0, 0.0}},
      {"D3 D#3 with D#3 12 dB under", {50, 51}, {50, 51}, {S, S}, {0.0, -12.0}},
      {"D3 D#3 with D3 12 dB under", {50, 51}, {50, 51}, {S, S}, {-12.0, 0.0}},
      {"E2 B2 E3 G3 B3 E4 whole", {40, 47, 52, 55, 59, 64}, {40, 47, 52, 55, 59, 64}, {S, S, U, S, U, U}},
      {"E2 B2 E3 G3 B3 E4 without G3", {40, 47, 52, 55, 59, 64}, {40, 47, 52, 59, 64}, {U, U, U, U, U, U}},
      {"D3 A3 D4 F#4 without A3", {50, 57, 62, 66}, {50, 62, 66}, {U, U, U, U}},
      {"D3 A3 D4 F#4 with G#3 for A3", {50, 57, 62, 66}, {50, 56, 62, 66}, {U, U, U, U}},
  };
}

}  // namespace

// Each chord is struck over silence (the reference is the noise floor alone).
// A chord played as written confirms every note that has partials of its
// own, a note played 20 dB under the others too; in a dyad or triad a note
// left out, or played a semitone off, is absent and confirms none of its
// chord; in a chord of four notes and more no note is absent (three present
// pass it); a note an octave or a twelfth above another has no partial of
// its own and is left to the caller's rule. Two notes a semitone apart are
// both confirmed, the louder one no evidence against the softer.
TEST(TGX_AttackCheck, ChordsStruckOverSilence) {
  TGX_AttackCheck check;
  const std::vector<float> silence = frameOf({}, 1);
  uint32_t serial = 0;
  for (const Case& c : struckCases()) {
    ++serial;
    expectVerdicts(check, serial, silence, frameOf(c.played, serial + 1, c.gainsDb), c.name, c.written, c.verdicts);
  }
}

namespace {

// A room's noise under the stroke: white at some dB under the chord's RMS
// level, or pink at an RMS level in dBFS under a chord peaking at -12 dBFS.
struct NoiseFloor {
  const char* name;
  bool pink;
  double db;
};

double rmsDb(const std::vector<float>& x) {
  double squares = 0.0;
  for (float v : x) squares += double(v) * v;
  return 10.0 * std::log10(std::max(squares / double(x.size()), 1e-20));
}

}  // namespace

// The same chords struck in a room: the reference holds the room's noise
// alone, the frame the chord over a new stretch of it, in several draws at
// each floor. The noise's peaks at a left-out or mistaken note's partials
// do not make it sound: it is found absent in at least 95 % of the draws;
// a note played, whole or 20 dB under the others, is never found absent.
TEST(TGX_AttackCheck, ChordsStruckOverNoise) {
  const unsigned seed = testsignals::printedSeed();
  const NoiseFloor floors[] = {{"white 30 dB under", false, 30.0},
                               {"white 25 dB under", false, 25.0},
                               {"pink -52 dBFS", true, -52.0},
                               {"pink -46 dBFS", true, -46.0}};
  constexpr int kDraws = 6;
  const std::vector<Case> cases = struckCases();
  TGX_AttackCheck check;
  uint32_t serial = 1000;
  for (const NoiseFloor& floor : floors) {
    int absentExpected = 0, absentFound = 0;
    for (const Case& c : cases) {
      for (int draw = 0; draw < kDraws; ++draw) {
        const unsigned at = seed + 7919u * unsigned(serial);
        std::vector<float> chord = frameOf(c.played, at, c.gainsDb);
        std::vector<float> room, before;
        if (floor.pink) {
          float peak = 0.0f;
          for (float v : chord) peak = std::max(peak, std::fabs(v));
          for (float& v : chord) v *= float(std::pow(10.0, -12.0 / 20.0)) / peak;
          before = testsignals::pinkNoiseDb(kFrame, floor.db, at + 1);
          room = testsignals::pinkNoiseDb(kFrame, floor.db, at + 2);
        } else {
          before = testsignals::whiteNoiseDb(kFrame, rmsDb(chord) - floor.db, at + 1);
          room = testsignals::whiteNoiseDb(kFrame, rmsDb(chord) - floor.db, at + 2);
        }
        for (int i = 0; i < kFrame; ++i) chord[size_t(i)] += room[size_t(i)];
        ++serial;
        check.readFrame(before.data(), kFrame, kFrameLog2, testsignals::kRate);
        check.keepReference(serial);
        check.readFrame(chord.data(), kFrame, kFrameLog2, testsignals::kRate);
        std::vector<V> verdicts(c.written.size(), U);
        check.judgeGroup(serial, c.written.data(), int(c.written.size()), verdicts.data());
        ASSERT_EQ(c.verdicts.size(), c.written.size()) << c.name;
        for (size_t k = 0; k < c.written.size(); ++k) {
          if (c.verdicts[k] == A) {
            absentExpected += 1;
            absentFound += verdicts[k] == A ? 1 : 0;
          } else {
            EXPECT_NE(verdictName(verdicts[k]), verdictName(A))
                << c.name << " over " << floor.name << ", draw " << draw << ": note " << c.written[k]
                << " played, found absent";
          }
        }
      }
    }
    ASSERT_GT(absentExpected, 0);
    std::printf("%s: notes left out or mistaken found absent in %d/%d draws\n", floor.name, absentFound,
                absentExpected);
    EXPECT_GE(absentFound, 0.95 * absentExpected) << floor.name << ": left-out or mistaken notes sound";
  }
}

namespace {

struct RingingCase {
  const char* name;
  std::vector<int> written;
  std::vector<int> before;  // ringing in the reference
  std::vector<double> beforeDb;
  std::vector<int> played;  // struck, or ringing on
  std::vector<double> playedDb;
  std::vector<V> verdicts;  // per written note
};

}  // namespace

// Chords struck over strings still ringing from before (the reference holds
// their ring). A soft string struck again over its own ring rises little,
// and a string left out may still ring: at the level of a string played
// softly beside the others it sounds, and is not absent; far under it, it
// is. A note played a semitone off over the written one still ringing
// neither refuses that one (it sounds) nor confirms the chord.
TEST(TGX_AttackCheck, ChordsStruckOverRingingStrings) {
  const RingingCase cases[] = {
      {"E3 G3 C4, G3 struck again 30 dB under over its ring 32 dB under",
       {52, 55, 60}, {52, 55, 60}, {-6.0, -32.0, -6.0}, {52, 55, 60}, {0.0, -30.0, 0.0}, {U, U, U}},
      {"C4 E4 G4 without G4, its ring 20 dB under the chord",
       {60, 64, 67}, {67}, {-20.0}, {60, 64, 67}, {0.0, 0.0, -20.0}, {U, U, U}},
      {"C4 E4 G4 without G4, its ring 40 dB under the chord",
       {60, 64, 67}, {67}, {-40.0}, {60, 64, 67}, {0.0, 0.0, -40.0}, {U, U, A}},
      {"A2 C3 E3 with F3 for E3, E3 ringing 20 dB under",
       {45, 48, 52}, {52}, {-20.0}, {45, 48, 53, 52}, {0.0, 0.0, 0.0, -20.0}, {U, U, U}},
  };
  TGX_AttackCheck check;
  uint32_t serial = 100;
  for (const RingingCase& c : cases) {
    ++serial;
    expectVerdicts(check, serial, frameOf(c.before, serial, c.beforeDb), frameOf(c.played, serial + 1000, c.playedDb),
                   c.name, c.written, c.verdicts);
  }
}

// What rang before the reference and rings on has not risen: a chord held
// from before is not struck again, and nothing confirms it; the reference of
// another frame, or one dropped, judges nothing.
TEST(TGX_AttackCheck, RingingChordsAndUnknownReferences) {
  TGX_AttackCheck check;
  const std::vector<int> chord = {57, 60, 64};
  const std::vector<float> frame = frameOf(chord, 7);
  check.readFrame(frame.data(), kFrame, kFrameLog2, testsignals::kRate);
  check.keepReference(1);
  ASSERT_TRUE(check.hasReference(1));
  TGX_AttackCheck::Verdict verdicts[3] = {};
  check.readFrame(frame.data(), kFrame, kFrameLog2, testsignals::kRate);
  EXPECT_FALSE(check.judgeGroup(1, chord.data(), 3, verdicts)) << "a chord ringing on is not struck";
  for (V v : verdicts) EXPECT_NE(verdictName(v), verdictName(S));

  EXPECT_FALSE(check.judgeGroup(2, chord.data(), 3, verdicts)) << "no reference of frame 2";
  for (V v : verdicts) EXPECT_EQ(verdictName(v), verdictName(U));
  check.forgetReferences();
  EXPECT_FALSE(check.hasReference(1));
  EXPECT_FALSE(check.judgeGroup(1, chord.data(), 3, verdicts)) << "the reference was dropped";
}
