// Tests of the performance evaluator: grid, slot lookup, options, onset
// decision, per-frame judging and whole takes of generated guitar-like tones.
#include "TGX_Evaluator.h"

#include "EvaluatorTakes.h"
#include "TestSignals.h"
#include "VLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <thread>
#include <vector>

using evaltest::Recorder;
using evaltest::TakeNote;

namespace {

// Each line is copied into a string, so a test can search the trace after the evaluator that wrote
// it is gone.
struct CapturedTrace : TGX_TraceSink {
  bool traceEnabled() const override { return true; }
  void traceLine(const char* line) override { lines.emplace_back(line); }
  // Counts the lines that contain the text, not its occurrences: the comparison adds 0 or 1 a
  // line, so a line holding the text twice still counts once.
  int count(const std::string& text) const {
    int n = 0;
    for (const auto& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;
};

// A tempo in beats per second that stays as set, for checking how seconds turn into beats when a
// note carries no tempo of its own.
struct FixedTempo : TGX_TempoProvider {
  explicit FixedTempo(double t) : bps(t) {}
  double tempoInForce() const override { return bps; }
  double bps;
};

// The first 4096 samples, the frame size these tests hand to process(). The input must hold at
// least that many, as the range is not checked against its end.
std::vector<float> frameOf(const std::vector<float>& x) { return std::vector<float>(x.begin(), x.begin() + 4096); }

}  // namespace

// The sanitizer runtime calls an installed hook for every allocation (its
// declaration lives in a header that not every compiler ships).
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                          void (*)(const volatile void*));
// The hooks and watchAllocations() both depend on this macro: where it is not defined nothing can
// be counted, and the tests that watch allocations skip themselves.
#define VL_EVALUATOR_TEST_WATCHES_ALLOCATIONS 1
#endif

namespace {

// Allocations made by this thread while it watches (sanitizer builds only).
thread_local bool t_watching = false;
// The hook can run on any thread, hence an atomic; the thread-local flag above decides whose
// allocations count.
std::atomic<int> s_allocations{0};

#ifdef VL_EVALUATOR_TEST_WATCHES_ALLOCATIONS
// Runs inside the allocator, so it must not allocate itself. A relaxed add is enough, because the
// count is read by the same thread that made the counted allocations.
void onAllocation(const volatile void*, size_t) {
  if (t_watching) s_allocations.fetch_add(1, std::memory_order_relaxed);
}
// The installer takes the hooks as a pair; frees are not counted, so this one does nothing.
void onFree(const volatile void*) {}
#endif

// Returns whether allocations can be counted at all. A test must ask first and skip on false,
// since a count of zero would otherwise pass without having measured anything.
bool watchAllocations() {
#ifdef VL_EVALUATOR_TEST_WATCHES_ALLOCATIONS
  // The static local installs the hooks once per process, however many tests ask. Installing them
  // again would count each allocation twice. The installer returns 0 when it fails.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
  return installed;
#else
  return false;
#endif
}

// Counts verdicts without allocating.
struct CountingListener : TGX_EvaluationListener {
  void noteStarted(int, int) override { ++started; }
  void onsetResult(int, int) override { ++onsets; }
  // Adds one for each correct pitch verdict, so hits counts frames of notes, not notes: a note
  // judged right in six frames adds six.
  void pitchResult(double, int, bool correct) override { hits += correct; }
  void timingResult(int, double, double) override {}
  int started = 0, onsets = 0, hits = 0;
};

// Judges take block by block with the evaluator's grid built from its
// expected notes, into listener; returns the allocations made meanwhile.
int allocationsWhileJudging(TGX_Evaluator& ev, CountingListener& listener, const std::vector<float>& take,
                            double bps) {
  // All the setup comes before the watch begins. Building the grid fills vectors and may allocate;
  // only the judging itself has to do without.
  ev.buildGrid();
  ev.setEvaluationListener(&listener);
  ev.reset(0.0);
  // Cleared right before the flag goes up, so nothing left from an earlier run is counted.
  s_allocations = 0;
  t_watching = true;
  // Feeds whole blocks only; a remainder shorter than a block at the end of the take is dropped.
  // Each block is given the beat at which it starts: its sample position over the rate gives
  // seconds, times bps gives beats.
  for (size_t at = 0; at + evaltest::kBlock <= take.size(); at += evaltest::kBlock)
    ev.collect(double(at) / testsignals::kRate * bps, evaltest::kBlock, take.data() + at, bps);
  // The watch ends before the count is read, so allocations made later by the test's own
  // assertions stay out of it.
  t_watching = false;
  return s_allocations.load();
}

}  // namespace

// The notes cover beats 0 to 1 and 0.5 to 2, so each start or end becomes a slot boundary: 0, 0.5,
// 1 and 2. Both notes share only the middle slot.
TEST(TGX_Evaluator, GridSlotsFollowNoteBoundaries) {
  TGX_Evaluator ev;
  ev.addExpectedNote(2, 10, 0.0, 60, 1.0, 2.0f);
  ev.addExpectedNote(2, 11, 0.5, 64, 1.5, 2.0f);
  ev.buildGrid();
  const auto& g = ev.grid();
  ASSERT_EQ(g.size(), 3u);
  const double bounds[4] = {0.0, 0.5, 1.0, 2.0};
  // A slot holds positions in the evaluator's note list, not note ids: the notes with ids 10 and
  // 11 appear here as 0 and 1.
  const std::vector<std::vector<int32_t>> notes = {{0}, {0, 1}, {1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g[i].start, bounds[i]) << "slot " << i;
    EXPECT_EQ(g[i].end, bounds[i + 1]) << "slot " << i;
    EXPECT_EQ(g[i].notes, notes[i]) << "slot " << i;
    EXPECT_EQ(g[i].count, int(notes[i].size()));
  }
}

// The first note starts at beat 4, so the grid covers the four beats before it with a slot of type
// 0 without notes. Both notes start together with different types, which must be traced once.
TEST(TGX_Evaluator, GridStartsWithAnEmptySlotAndReportsTypeConflicts) {
  TGX_Evaluator ev;
  CapturedTrace trace;
  ev.setTraceSink(&trace);
  ev.addExpectedNote(2, 1, 4.0, 60, 1.0, 2.0f);
  ev.addExpectedNote(1, 2, 4.0, 64, 1.0, 2.0f);
  ev.buildGrid();
  const auto& g = ev.grid();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].start, 0.0);
  EXPECT_EQ(g[0].end, 4.0);
  EXPECT_EQ(g[0].type, 0);
  EXPECT_TRUE(g[0].notes.empty());
  EXPECT_EQ(g[1].type, 2) << "the first note's type wins";
  EXPECT_EQ(trace.count("conflict note type detected, first type used"), 1);
}

// A start that is not a number, a negative length and an infinite length are each refused when
// added, which leaves three of the six notes.
TEST(TGX_Evaluator, NotesWithEqualStartsKeepTheirOrderAndBadNotesAreRefused) {
  TGX_Evaluator ev;
  ev.addExpectedNote(2, 1, 1.0, 60, 1.0, 2.0f);
  ev.addExpectedNote(2, 2, 0.0, 62, 1.0, 2.0f);
  ev.addExpectedNote(2, 3, 1.0, 64, 1.0, 2.0f);
  ev.addExpectedNote(2, 4, NAN, 64, 1.0, 2.0f);
  ev.addExpectedNote(2, 5, 0.0, 64, -1.0, 2.0f);
  ev.addExpectedNote(2, 6, 0.0, 64, INFINITY, 2.0f);
  ASSERT_EQ(ev.noteCount(), 3);
  // Note 2 starts at beat 0 and comes first although it was added second. Notes 1 and 3 both start
  // at beat 1 and keep the order in which they were added.
  EXPECT_EQ(ev.notesByStart()[0].noteId, 2);
  EXPECT_EQ(ev.notesByStart()[1].noteId, 1);
  EXPECT_EQ(ev.notesByStart()[2].noteId, 3);
}

TEST(TGX_Evaluator, ChordsLargerThanSixteenNotesFitTheSlot) {
  TGX_Evaluator ev;
  // Forty notes of pitches 40 to 79, all starting at beat 0 with the same length, so they fall
  // into a single slot.
  for (int i = 0; i < 40; ++i) ev.addExpectedNote(4, i, 0.0, 40 + i, 1.0, 2.0f);
  ev.buildGrid();
  ASSERT_EQ(ev.grid()[0].notes.size(), 40u);
  Recorder rec;
  ev.setEvaluationListener(&rec);
  // Frames at or before the reset time are skipped, so the start is set before beat 0 to have the
  // frame at 0.1 judged.
  ev.reset(-1.0);
  std::vector<float> frame = testsignals::sine(440.0, 4096);
  ev.process(4096, frame.data(), 0.1);
  EXPECT_EQ(ev.activeNotes().size(), 40u);
  EXPECT_EQ(rec.started.size(), 40u);
  // Only the sum is checked: one frame must bring one verdict for each of the forty notes,
  // whichever way it goes, as a single sine is no chord.
  EXPECT_EQ(rec.pitchTrue + rec.pitchFalse, 40);
}

// The lookups run in an order that matters, because slotAt() remembers where the last one ended.
// They go forward, past the end of the grid, and back again, and each must give the slot that a
// fresh search would.
TEST(TGX_Evaluator, SlotSearchRestartsBeforeTheLastMiss) {
  TGX_Evaluator ev;
  ev.addExpectedNote(2, 1, 0.0, 60, 4.0, 2.0f);
  ev.addExpectedNote(2, 2, 4.0, 60, 4.0, 2.0f);
  ev.buildGrid();
  EXPECT_EQ(ev.slotAt(5.0), 1);
  EXPECT_EQ(ev.slotAt(10.0), -1);
  EXPECT_EQ(ev.slotAt(2.0), 0) << "a lookup before the miss searches from the first slot";
  EXPECT_EQ(ev.slotAt(6.0), 1);
  EXPECT_EQ(ev.slotAt(1.0), 0) << "a lookup before the cached slot searches from the first slot";
  // A time before the grid has no slot. The lookup after it must still find slot 0, so the
  // uncached search may not disturb the cached one.
  EXPECT_EQ(ev.slotAtUncached(-0.5), -1);
  EXPECT_EQ(ev.slotAt(1.0), 0);
}

TEST(TGX_Evaluator, OffsetAndDelayAreBeatsAtTheNoteTempoOrTheTempoInForce) {
  struct Case {
    float noteTempo;
    double providerTempo;
    double time, lead, expectSlotStart;
  };
  // Slots: [0,1) [1,2) [2,3). 0.25 s at 4 beats per second is one beat.
  const Case cases[] = {
      {4.0f, 0.0, 0.5, 0.25, 1.0},
      {0.0f, 4.0, 0.5, 0.25, 1.0},
      {0.0f, 8.0, 0.5, 0.25, 2.0},
      {0.0f, 0.0, 0.5, 0.25, 1.0},  // no provider: 2 beats per second, 0.5 + 0.5
  };
  for (const Case& c : cases) {
    TGX_Evaluator ev;
    FixedTempo tempo(c.providerTempo);
    // With a tempo of 0 in the table no provider is set, which tests the fallback. Its lookup
    // lands exactly on beat 1.0 and must give the slot that starts there, not the one that ends
    // there.
    if (c.providerTempo > 0) ev.setTempoProvider(&tempo);
    for (int i = 0; i < 3; ++i) ev.addExpectedNote(2, i, i, 60, 1.0, c.noteTempo);
    ev.buildGrid();
    const int slot = ev.slotAt(c.time, c.lead);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(ev.grid()[slot].start, c.expectSlotStart) << "note tempo " << c.noteTempo << ", in force " << c.providerTempo;
  }
  TGX_Evaluator ev;
  // A negative offset moves the lookup back: beat 1.5 less one beat is 0.5, which lies in slot 0.
  ev.setTimeOffset(-0.25f);
  for (int i = 0; i < 3; ++i) ev.addExpectedNote(2, i, i, 60, 1.0, 4.0f);
  ev.buildGrid();
  EXPECT_EQ(ev.slotAt(1.5), 0) << "minus a quarter second at 4 beats per second is one beat back";
}

TEST(TGX_Evaluator, SensitivitySetsBothValuesEveryTime) {
  struct Case {
    int level, stored;
    double window, ratio;
  };
  // Level 1 is the only one here with the short window and low ratio, and it comes back between
  // the others, so a setter that changed just one of the two values would be caught. Levels 0 and
  // -3 are stored as 4, and 9 as 7.
  const Case cases[] = {{1, 1, 20.0, 0.2}, {0, 4, 32.0, 0.5}, {-3, 4, 32.0, 0.5}, {1, 1, 20.0, 0.2},
                        {9, 7, 32.0, 0.5}, {1, 1, 20.0, 0.2}, {2, 2, 32.0, 0.5}, {7, 7, 32.0, 0.5}};
  TGX_Evaluator ev;  // one evaluator for the whole sequence: nothing carries over
  for (const Case& c : cases) {
    ev.setSensitivity(c.level);
    EXPECT_EQ(ev.sensitivityLevel(), c.stored) << "level " << c.level;
    EXPECT_DOUBLE_EQ(ev.onsetWindowFrames(), c.window) << "level " << c.level;
    EXPECT_DOUBLE_EQ(ev.onsetHitRatio(), c.ratio) << "level " << c.level;
  }
}

// The first 8 frames of a record (the analysis delay) still hold audio from
// before the note.
TEST(TGX_Evaluator, OnsetDecisionFromTheFrameRecord) {
  // The frames from..to, both ends included, are true in the record, and extra adds a lone one. A
  // range of 0 to -1 leaves all of them false, and an extra of -1 matches no frame.
  struct Case {
    const char* name;
    int type, pitch, status, frames, from, to, expected;
    int extra = -1;  // one more true frame
  };
  // Types 1, 2 and 4 are decided from the record. Type 3 has an empty record here and is decided
  // from status: a rest with status 0 and a note with status 1 both give 2, the reverse gives 0.
  const Case cases[] = {
      {"type 2, true in 30..40 of 60", 2, 60, 0, 60, 30, 40, 2},
      {"type 2, nothing true", 2, 60, 0, 60, 0, -1, 0},
      {"type 2, a late run after a lone early frame", 2, 60, 0, 200, 38, 54, 1, 14},
      {"type 2, true only in the first 8 frames (the note before ringing)", 2, 60, 0, 18, 0, 5, 0},
      {"type 4, true only in the first 8 frames", 4, 60, 0, 40, 0, 7, 0},
      {"type 2, true only after the window", 2, 60, 0, 200, 150, 155, 0},
      {"type 4 like type 2", 4, 60, 0, 60, 30, 40, 2},
      {"type 1, all true after the delay", 1, 60, 0, 60, 14, 59, 2},
      {"type 1, a short run", 1, 60, 0, 60, 14, 24, 1},
      {"type 1, nothing true", 1, 60, 0, 60, 0, -1, 0},
      {"percussion rest never played on", 3, 0, 0, 0, 0, -1, 2},
      {"percussion rest struck", 3, 0, 2, 0, 0, -1, 0},
      {"percussion note hit", 3, 38, 1, 0, 0, -1, 2},
      {"percussion note never hit", 3, 38, 0, 0, 0, -1, 0},
      {"unknown type", 7, 60, 0, 60, 0, 59, 0},
  };
  TGX_Evaluator ev;
  for (const Case& c : cases) {
    ExpectedNote note;
    note.type = c.type;
    note.pitch = c.pitch;
    note.status = c.status;
    for (int i = 0; i < c.frames; ++i) note.frameRecord.push_back((i >= c.from && i <= c.to) || i == c.extra);
    EXPECT_EQ(ev.onsetDecision(note), c.expected) << c.name;
    // Asking again must give the same answer: the decision may leave nothing behind in the note or
    // the evaluator that changes the next one.
    EXPECT_EQ(ev.onsetDecision(note), c.expected) << c.name << " (asked twice)";
  }
}

TEST(TGX_Evaluator, ResultsOfAnEmptyListAreEmpty) {
  TGX_Evaluator ev;
  EXPECT_TRUE(ev.getResults().empty());
  ev.buildGrid();
  EXPECT_TRUE(ev.getResults().empty());
  std::vector<NoteResult> out;
  EXPECT_EQ(ev.getResults(out), 0);
}

// The caller's capacity is the limit: with room for three of five results, three are written and
// the vector is not reallocated.
TEST(TGX_Evaluator, ResultsFillAReservedVectorWithoutGrowingIt) {
  TGX_Evaluator ev;
  for (int i = 0; i < 5; ++i) ev.addExpectedNote(2, 100 + i, i, 60, 1.0, 2.0f);
  ev.buildGrid();
  std::vector<NoteResult> out;
  out.reserve(3);
  EXPECT_EQ(ev.getResults(out), 3);
  EXPECT_EQ(out.capacity(), 3u);
  out.reserve(size_t(ev.resultCount()));
  // The second call replaces the earlier results instead of adding to them: it returns 5, and the
  // last entry is the fifth note, id 104.
  EXPECT_EQ(ev.getResults(out), 5);
  EXPECT_EQ(out[4].noteId, 104);
}

TEST(TGX_Evaluator, GainFallsAtOnceAndRisesSlowly) {
  TGX_Evaluator ev;
  std::vector<float> silent(4096, 0.0f);
  ev.setPitchDetection(true);  // analyse without a lesson
  ev.process(4096, silent.data(), 1.0);
  // The gain starts at 1 and moves 5 % of the way to its target in a frame: 0.95 * 1 + 0.05 *
  // 10000 = 500.95.
  EXPECT_DOUBLE_EQ(ev.gain(), 0.95 + 0.05 * 10000.0) << "a silent frame aims at 10000, slowly";
  std::vector<float> loud = frameOf(testsignals::sine(440.0, 4096, 0.5, 1.0));
  // Plants a sample of exactly 0.5, so the expected gain of 1 / 0.5 = 2 does not depend on where
  // the sine's samples fall around its crest.
  loud[100] = 0.5f;
  ev.process(4096, loud.data(), 1.0);
  EXPECT_NEAR(ev.gain(), 2.0, 1e-3) << "peak 0.5 lowers the gain at once";
  std::vector<float> quiet(4096, 0.0f);
  quiet[7] = 0.01f;
  ev.process(4096, quiet.data(), 1.0);
  // A peak of 0.01 asks for a gain of 100. Rising takes 5 % of the gap, so the gain goes from 2 to
  // 6.9, whereas the fall before it went all the way in one frame.
  EXPECT_NEAR(ev.gain(), 2.0 + 0.05 * (100.0 - 2.0), 1e-3);
}

TEST(TGX_Evaluator, FramesAtOrBeforeTheStartAreSkipped) {
  TGX_Evaluator ev;
  Recorder rec;
  ev.setEvaluationListener(&rec);
  ev.addExpectedNote(2, 1, 0.0, 69, 8.0, 2.0f);
  ev.buildGrid();
  ev.reset(2.0);
  std::vector<float> frame = testsignals::sine(440.0, 4096);
  // A frame exactly at the reset time counts as before the start; the one at 2.01 is the first to
  // be judged.
  ev.process(4096, frame.data(), 2.0);
  EXPECT_EQ(rec.started.size(), 0u);
  EXPECT_DOUBLE_EQ(ev.gain(), 1.0) << "not even the gain moves";
  ev.process(4096, frame.data(), 2.01);
  EXPECT_EQ(rec.started.size(), 1u);
}

TEST(TGX_Evaluator, TunerGetsMinusInfinityForSilenceAndTheNoteOfATone) {
  struct Pitches : TGX_PitchListener {
    void pitchDetected(double p) override { got.push_back(p); }
    std::vector<double> got;
  } pitches;
  TGX_Evaluator ev;
  ev.setPitchListener(&pitches);
  ev.setPitchDetection(true);
  std::vector<float> silent(4096, 0.0f);
  ev.process(4096, silent.data(), 0.0);
  // The second silent frame must be reported as well: the listener gets one value for each frame,
  // not just a value when something changes.
  ev.process(4096, silent.data(), 0.0);
  std::vector<float> tone = testsignals::sine(440.0, 4096);
  ev.process(4096, tone.data(), 0.0);
  ASSERT_EQ(pitches.got.size(), 3u);
  // std::isinf() is true for both infinities, so the sign is checked separately.
  EXPECT_TRUE(std::isinf(pitches.got[0]) && pitches.got[0] < 0);
  EXPECT_TRUE(std::isinf(pitches.got[1]) && pitches.got[1] < 0);
  EXPECT_NEAR(pitches.got[2], 69.0, 0.1);
}

// Each case feeds six frames of one steady sound to a single expected note, so every frame must
// get the same verdict. Pitch 0 is a rest, which is right only when no pitch is found.
TEST(TGX_Evaluator, SingleNoteFramesJudgedByThePitchEstimator) {
  struct Case {
    const char* name;
    int pitch;
    double hz;  // 0: silence
    bool octaveTolerance;
    bool correct;
  };
  const Case cases[] = {
      {"440 Hz for 69", 69, 440.0, false, true},
      {"220 Hz for 69", 69, 220.0, false, false},
      {"220 Hz for 69 with octave tolerance", 69, 220.0, true, true},
      {"466 Hz for 69", 69, 466.16, false, false},
      {"silence for 69", 69, 0.0, false, false},
      {"silence for a rest", 0, 0.0, false, true},
      {"440 Hz for a rest", 0, 440.0, false, false},
      {"110 Hz for a rest", 0, 110.0, false, false},
  };
  for (const Case& c : cases) {
    TGX_Evaluator ev;
    Recorder rec;
    ev.setEvaluationListener(&rec);
    ev.setOctaveTolerance(c.octaveTolerance);
    ev.addExpectedNote(2, 5, 0.0, c.pitch, 100.0, 2.0f);
    ev.buildGrid();
    ev.reset(-1.0);
    const std::vector<float> x = c.hz > 0 ? testsignals::sine(c.hz, 4096 * 8) : std::vector<float>(4096 * 8, 0.0f);
    // The frames overlap, each starting 512 samples after the last. The sixth ends at sample 2560
    // + 4096 = 6656, well inside the 32768 samples made. The cast is there because process() takes
    // a pointer to non-const samples.
    for (int f = 0; f < 6; ++f) ev.process(4096, const_cast<float*>(x.data()) + 512 * f, 0.5 + 0.01 * f);
    EXPECT_EQ(rec.started.size(), 1u) << c.name;
    EXPECT_EQ(rec.pitchTrue, c.correct ? 6 : 0) << c.name;
    EXPECT_EQ(rec.pitchFalse, c.correct ? 0 : 6) << c.name;
    // Timing is reported once for a note, although all six frames of a correct case are right.
    EXPECT_EQ(rec.timings, c.correct ? 1 : 0) << c.name;
    const ExpectedNote& note = ev.judgedNotes()[0];
    EXPECT_EQ(note.frameRecord.size(), 6u) << c.name;
    // For a note of type 2, status counts the frames judged right; the percussion tests below use
    // the same field differently.
    EXPECT_EQ(note.status, c.correct ? 6 : 0) << c.name;
  }
}

TEST(TGX_Evaluator, RestWithLowNoiseIsQuietAndRestOverAToneIsNot) {
  // Noise at 0.003 is raised towards full scale by the gain; it stays a
  // quiet frame because the level is judged before the gain.
  TGX_Evaluator ev;
  Recorder rec;
  ev.setEvaluationListener(&rec);
  ev.addExpectedNote(2, 5, 0.0, 0, 100.0, 2.0f);
  ev.buildGrid();
  ev.reset(-1.0);
  const unsigned seed = testsignals::printedSeed();
  std::vector<float> noise = testsignals::whiteNoise(4096, seed, 0.003);
  // The gain closes 5 % of its gap in a frame, so forty frames take it about 87 % of the way (1 -
  // 0.95^40) to the value that would bring the noise to full scale. The frame stays at one beat,
  // since only the number of calls matters.
  for (int f = 0; f < 40; ++f) ev.process(4096, noise.data(), 0.5);
  EXPECT_EQ(rec.pitchTrue, 40);
}

TEST(TGX_Evaluator, RestsInARoomAreCorrectAndAPluckDuringTheRestIsNot) {
  // A rest of one beat (beats 1 to 2 at 2 beats per second) over the sounds
  // of an ordinary room: frames without a clear period count as no pitch.
  // (A hum loud enough to have a clear period, peaks above 0.01, is a pitch
  // like any other.)
  // The same room with a string plucked through the rest (from half a beat
  // before it, so every frame judged for the rest hears the string) is wrong.
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing. Rooms that
    // need no random numbers ignore the seed.
    std::vector<float> (*room)(int n, unsigned seed);
  };
  const Case cases[] = {
      {"silence", [](int n, unsigned) { return std::vector<float>(n, 0.0f); }},
      {"white noise at -70 dBFS", [](int n, unsigned s) { return testsignals::whiteNoiseDb(n, -70, s); }},
      {"white noise at -50 dBFS", [](int n, unsigned s) { return testsignals::whiteNoiseDb(n, -50, s); }},
      {"white noise at -40 dBFS", [](int n, unsigned s) { return testsignals::whiteNoiseDb(n, -40, s); }},
      {"pink noise at -70 dBFS", [](int n, unsigned s) { return testsignals::pinkNoiseDb(n, -70, s); }},
      {"pink noise at -50 dBFS", [](int n, unsigned s) { return testsignals::pinkNoiseDb(n, -50, s); }},
      {"pink noise at -40 dBFS", [](int n, unsigned s) { return testsignals::pinkNoiseDb(n, -40, s); }},
      {"mains hum at -50 dBFS", [](int n, unsigned) { return testsignals::humDb(n, -50); }},
      {"mains hum at -60 dBFS", [](int n, unsigned) { return testsignals::humDb(n, -60); }},
  };
  const double bps = 2.0;
  const std::vector<TakeNote> rest = {{1, 1.0, 1.0, 0, 2}};
  const unsigned seed = vltest::testSeed();
  // The take lasts two beats, one second at this tempo, and ends with the rest. The string starts
  // at beat 0.5 and lasts 1.5 beats, so it ends with the take and its samples stay inside the
  // vector.
  const int n = int(2.0 / bps * testsignals::kRate);
  std::vector<float> pluck;
  testsignals::pluckedString(110.0, int(1.5 / bps * testsignals::kRate), seed, pluck);
  for (const Case& c : cases) {
    // The room is made anew with the same seed for both passes, so the string is the only
    // difference between them.
    for (bool plucked : {false, true}) {
      std::vector<float> take = c.room(n, seed);
      if (plucked)
        for (size_t i = 0; i < pluck.size(); ++i) take[size_t(0.5 / bps * testsignals::kRate) + i] += pluck[i];
      Recorder rec;
      const auto results = evaltest::evaluate(take, rest, bps, rec);
      ASSERT_EQ(results.size(), 1u);
      const std::vector<bool>& frames = rec.byNote[1];
      // The shares below mean little over a handful of frames, and an empty list would satisfy
      // them without any judging, so a minimum is required first.
      ASSERT_GT(frames.size(), 30u) << c.name;
      const long right = std::count(frames.begin(), frames.end(), true);
      std::printf("%s%s: %ld of %zu frames right\n", c.name, plucked ? ", plucked" : "", right, frames.size());
      if (!plucked) {
        EXPECT_TRUE(results[0].hit) << c.name;
        EXPECT_GE(double(right), 0.9 * double(frames.size())) << c.name;
      } else {
        EXPECT_FALSE(results[0].hit) << c.name << ", plucked";
        EXPECT_LE(double(right), 0.1 * double(frames.size())) << c.name << ", plucked";
      }
    }
  }
}

// The verdict sent to the listener and the one kept in the note's frame record can differ. The
// sounding note is shown as right, while the record, from which the onset decision is made, stays
// false for both because half the chord is missing.
TEST(TGX_Evaluator, ChordWithOneNotePresentShowsItsFlagButConfirmsNothing) {
  TGX_Evaluator ev;
  Recorder rec;
  ev.setEvaluationListener(&rec);
  ev.addExpectedNote(2, 1, 0.0, 57, 100.0, 2.0f);  // A3, sounding
  ev.addExpectedNote(2, 2, 0.0, 64, 100.0, 2.0f);  // E4, missing
  ev.buildGrid();
  ev.reset(-1.0);
  std::vector<float> x = testsignals::sawtooth(220.0, 4096);
  ev.process(4096, x.data(), 0.5);
  ASSERT_EQ(rec.byNote[1].size(), 1u);
  ASSERT_EQ(rec.byNote[2].size(), 1u);
  EXPECT_TRUE(rec.byNote[1][0]) << "the sounding note's salience passes";
  EXPECT_FALSE(rec.byNote[2][0]);
  for (const ExpectedNote& n : ev.judgedNotes()) {
    ASSERT_EQ(n.frameRecord.size(), 1u);
    EXPECT_FALSE(n.frameRecord[0]) << "note " << n.noteId;
    // The frame is still counted for both notes, though it confirmed neither.
    EXPECT_EQ(n.frames, 1);
  }
}

TEST(TGX_Evaluator, NotesStartOnceAndEndOnce) {
  TGX_Evaluator ev;
  Recorder rec;
  ev.setEvaluationListener(&rec);
  ev.addExpectedNote(2, 1, 0.0, 60, 2.0, 2.0f);  // spans slots [0,1) and [1,2)
  ev.addExpectedNote(2, 2, 1.0, 64, 2.0, 2.0f);
  ev.addExpectedNote(2, 3, 3.0, 67, 1.0, 2.0f);
  ev.buildGrid();
  ev.reset(-1.0);
  std::vector<float> frame(4096, 0.0f);
  // A frame handed in directly is looked up at its own time.
  for (double t : {0.2, 0.5, 1.2, 1.6, 2.5, 2.9, 3.5}) ev.process(4096, frame.data(), t);
  EXPECT_EQ(rec.started, (std::vector<int>{1, 2, 3}));
  // A note's onset result comes with the first frame in which the note is no longer expected: note
  // 1's at beat 2.5 and note 2's at 3.5. Note 3 is still active after the last frame, so it has
  // none yet.
  EXPECT_EQ(rec.onsets, (std::vector<int>{1, 2}));
}

TEST(TGX_Evaluator, ResetClearsTheActiveNotesSoTheNoteStartsAgain) {
  TGX_Evaluator ev;
  Recorder rec;
  ev.setEvaluationListener(&rec);
  ev.addExpectedNote(2, 1, 0.0, 60, 8.0, 2.0f);
  ev.buildGrid();
  ev.reset(-1.0);
  std::vector<float> frame(4096, 0.0f);
  ev.process(4096, frame.data(), 1.0);
  ev.process(4096, frame.data(), 1.1);
  // Resetting drops the active note without reporting an onset for it, as the empty list below
  // checks; the next frame then starts it afresh.
  ev.reset(0.0);
  ev.process(4096, frame.data(), 0.5);
  EXPECT_EQ(rec.started, (std::vector<int>{1, 1}));
  EXPECT_TRUE(rec.onsets.empty());
}

TEST(TGX_Evaluator, PercussionStrokeHitsAndALateSecondStrokeSpoilsIt) {
  TGX_Evaluator ev;
  Recorder rec;
  ev.setEvaluationListener(&rec);
  ev.addExpectedNote(3, 1, 0.0, 38, 100.0, 2.0f);
  ev.buildGrid();
  ev.reset(-1.0);
  const unsigned seed = testsignals::printedSeed();
  std::vector<float> quiet(4096, 0.0f);
  std::vector<float> stroke = quiet;
  std::vector<float> noise = testsignals::whiteNoise(512, seed, 0.8);
  // The noise fills only the last 512 samples of the frame, as if the stroke had just arrived at
  // the end of a silent window.
  std::copy(noise.begin(), noise.end(), stroke.end() - 512);
  auto frames = [&](std::vector<float>& f, int count) {
    // The time stays at beat 1: the distance between strokes is counted in frames, not read from
    // the beat.
    for (int i = 0; i < count; ++i) ev.process(4096, f.data(), 1.0);
  };
  frames(quiet, 5);
  frames(stroke, 1);
  EXPECT_EQ(ev.judgedNotes()[0].status, 1) << "stroke within the first frames hits";
  // The timing is reported with the stroke that hits.
  EXPECT_EQ(rec.timings, 1);
  frames(quiet, 30);
  frames(stroke, 1);
  EXPECT_EQ(ev.judgedNotes()[0].status, 2) << "a second stroke 31 frames later";
}

TEST(TGX_Evaluator, TraceLinesGoToTheSinkOnlyWhenItIsOn) {
  struct Off : CapturedTrace {
    bool traceEnabled() const override { return false; }
  } off;
  CapturedTrace on;
  // Both sinks get the same run, so the only difference is what traceEnabled() returns. The cast
  // gives the braced list a single pointer type, which the loop needs in order to deduce it.
  for (CapturedTrace* sink : {static_cast<CapturedTrace*>(&off), &on}) {
    TGX_Evaluator ev;
    Recorder rec;
    ev.setTraceSink(sink);
    ev.setEvaluationListener(&rec);
    ev.addExpectedNote(2, 1, 0.0, 69, 8.0, 2.0f);
    ev.buildGrid();
    std::vector<float> tone = testsignals::sine(440.0, 4096);
    ev.process(4096, tone.data(), 0.5);
  }
  EXPECT_TRUE(off.lines.empty());
  EXPECT_GE(on.count("BT "), 1);
  EXPECT_EQ(on.count("69."), 1) << "the frame's line with the played note";
}

// Whole takes: plucked-string tones with noise, evaluated block by block.
class TGX_EvaluatorTakes : public ::testing::Test {
 protected:
  // Each test of the fixture gets its own object, so a seed is drawn and printed for every test,
  // and a failing take can be made again from it.
  unsigned seed = testsignals::printedSeed();
  // A melody of ten single notes, ids 1 to 10, one a beat from beat 1 at
  // two beats a second, and its plucked take.
  static constexpr double kMelodyBps = 2.0;
  std::vector<TakeNote> melodyNotes() const {
    std::vector<TakeNote> notes;
    const int melody[] = {40, 45, 50, 55, 59, 64, 67, 62, 57, 52};
    // At two beats a second each note lasts half a second, and the first starts half a second into
    // the take.
    for (int i = 0; i < 10; ++i) notes.push_back({i + 1, 1.0 + i, 1.0, melody[i], 2});
    return notes;
  }
};

TEST_F(TGX_EvaluatorTakes, PluckedMelodyHitsAndASemitoneOffMisses) {
  const double bps = kMelodyBps;
  const std::vector<TakeNote> notes = melodyNotes();
  const std::vector<float> take = evaltest::pluckedTake(notes, bps, seed, 30.0);
  // One take is judged against three scores. Moving the expected pitches instead of the played
  // ones keeps the audio identical, so only the judging can explain a difference.
  for (int shift : {0, 1, -1}) {
    std::vector<TakeNote> expected = notes;
    for (auto& n : expected) n.pitch += shift;
    Recorder rec;
    const auto results = evaltest::evaluate(take, expected, bps, rec);
    ASSERT_EQ(results.size(), notes.size());
    for (size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].hit, shift == 0) << "note " << results[i].noteId << " shifted by " << shift;
      if (shift == 0) evaltest::expectOnsetNear(results[i].onsetDeviation, bps);
    }
  }
}

// A note's verdict stands until the note is judged again: a pass over the
// second half of the lesson keeps the first half's hits (a take played on
// after a pause). A new take forgets them all first: a silent take from the
// middle hits nothing, and the forgetting is seen by a results call that
// comes before any frame (a take that ends at once).
TEST_F(TGX_EvaluatorTakes, ANewTakeForgetsTheVerdictsOfTheTakesBefore) {
  const double bps = kMelodyBps;
  const std::vector<TakeNote> notes = melodyNotes();
  const std::vector<float> take = evaltest::pluckedTake(notes, bps, seed, 30.0);
  const std::vector<float> silence(size_t(8 * testsignals::kRate), 0.0f);
  auto silentPassFrom = [&](TGX_Evaluator& ev, double beat) {
    // The evaluator keeps its lesson and, unless told to forget, its verdicts; the reset only sets
    // the beat from which frames count. Eight seconds of silence are 16 beats, so a pass from beat
    // 6 runs beyond the melody's end at beat 11.
    ev.reset(beat);
    for (size_t at = 0; at + evaltest::kBlock <= silence.size(); at += evaltest::kBlock)
      ev.collect(beat + double(at) / testsignals::kRate * bps, evaltest::kBlock, silence.data() + at, bps);
    return ev.getResults();
  };
  for (const bool forget : {false, true}) {
    SCOPED_TRACE(forget ? "a new take" : "a take played on");
    TGX_Evaluator ev;
    Recorder rec;
    const std::vector<NoteResult> first = evaltest::evaluateWith(ev, take, notes, bps, rec);
    ASSERT_EQ(first.size(), notes.size());
    // The rest of the test depends on a full set of hits to keep or forget, so a miss here ends it
    // at once.
    for (const NoteResult& r : first) ASSERT_TRUE(r.hit) << "note " << r.noteId << " of the whole take";
    if (forget) ev.forgetVerdicts();
    const std::vector<NoteResult> second = silentPassFrom(ev, 6.0);
    ASSERT_EQ(second.size(), notes.size());
    for (const NoteResult& r : second) {
      // Notes 1 to 5 start before beat 6: the silent pass never reaches them.
      const bool reached = r.noteId >= 6;
      // Only a note that was neither forgotten nor judged again may still be a hit: notes 1 to 5
      // of the take played on.
      EXPECT_EQ(r.hit, !forget && !reached) << "note " << r.noteId;
      if (forget) {
        EXPECT_EQ(r.onsetDeviation, 0.0) << "note " << r.noteId;
      }
    }
  }
  // Third case: the results are asked for straight after forgetting, without a reset or a frame
  // that could carry out the clearing later.
  TGX_Evaluator ev;
  Recorder rec;
  evaltest::evaluateWith(ev, take, notes, bps, rec);
  ev.forgetVerdicts();
  const std::vector<NoteResult> atOnce = ev.getResults();
  ASSERT_EQ(atOnce.size(), notes.size());
  for (const NoteResult& r : atOnce) EXPECT_FALSE(r.hit) << "note " << r.noteId << " with no frame since";
}

// Sixteenths at 72 quarter notes per minute whose strings ring on after
// each note's end, dying away by e every releaseSeconds: every note sounds
// over the two or three before it. The notes are a scale, an arpeggio,
// repeated notes and a chromatic run, with white noise at 30 dB.
std::vector<float> ringingTake(const std::vector<TakeNote>& notes, double bps, unsigned seed, double releaseSeconds) {
  const int rate = testsignals::kRate;
  // The list must not be empty, and its last note must be the one that ends last: the length of
  // the take is set from it, with a second added for the ringing.
  const double endBeat = notes.back().start + notes.back().length;
  std::vector<float> take(size_t((endBeat / bps + 1.0) * rate), 0.0f);
  unsigned s = seed;
  for (const TakeNote& n : notes) {
    const size_t at = size_t(n.start / bps * rate);
    const int held = int(n.length / bps * rate);
    // The ringing is cut after five release times, where it has fallen to exp(-5), under 1 % of
    // its level, so the cut makes no audible click.
    const int length = held + int(5 * releaseSeconds * rate);
    std::vector<float> tone;
    // Pitch 69 is 440 Hz and twelve semitones double the frequency, so pitch 57 gives 220 Hz. Each
    // note takes the next seed, so repeated notes are not copies of one another.
    testsignals::pluckedString(440.0 * std::pow(2.0, (n.pitch - 69) / 12.0), length, ++s, tone);
    for (int i = 0; i < length && at + size_t(i) < take.size(); ++i) {
      // At the end of the held part the exponent is 0 and the factor 1, so the release joins the
      // held tone without a step.
      const double g = i < held ? 1.0 : std::exp(-(i - held) / (releaseSeconds * rate));
      take[at + size_t(i)] += float(tone[size_t(i)] * g);
    }
  }
  testsignals::addNoiseAtSnr(take, 30.0, seed);
  return take;
}

// The frames of a fast note hold the notes before it still ringing: the
// note counts by the new sound in them, and a wrong expected note is not
// confirmed by an earlier note ringing at its pitch.
TEST_F(TGX_EvaluatorTakes, FastNotesOverRingingNotesAreJudgedByTheNewSound) {
  const double bps = 1.2;
  const int pitches[] = {48, 50, 52, 53, 55, 57, 59, 60, 59, 57, 55, 53, 52, 50, 48, 45, 48, 52, 57,
                         60, 64, 60, 57, 52, 64, 64, 64, 64, 63, 62, 61, 60, 59, 58, 57, 56, 55};
  std::vector<TakeNote> notes;
  // The size is read before the note is added, so the first gets id 1 and beat 1, the second id 2
  // and beat 1.25. At 1.2 beats per second a quarter beat is about 0.21 s, close to the release
  // time given below.
  for (int p : pitches) notes.push_back({int(notes.size()) + 1, 1.0 + 0.25 * double(notes.size()), 0.25, p, 2});
  const std::vector<float> take = ringingTake(notes, bps, seed, 0.2);
  // Right notes; a semitone and a tone up and down; an octave low.
  for (int shift : {0, 1, -1, 2, -2, 12}) {
    std::vector<TakeNote> expected = notes;
    // The expected pitches move, not the sound, so a shift of 12 is the case of a player sounding
    // an octave below the score.
    for (auto& n : expected) n.pitch += shift;
    Recorder rec;
    const auto results = evaltest::evaluate(take, expected, bps, rec);
    ASSERT_EQ(results.size(), notes.size());
    for (size_t i = 0; i < results.size(); ++i)
      EXPECT_EQ(results[i].hit, shift == 0) << "note " << results[i].noteId << " (" << pitches[i]
                                            << ") judged against " << pitches[i] + shift;
  }
}

// Judging runs on the audio thread: once the grid is built, feeding a take
// of fast notes over ringing notes (every single-note check taken, right and
// wrong notes) allocates nothing.
TEST_F(TGX_EvaluatorTakes, JudgingFastNotesOverRingingNotesAllocatesNothing) {
  if (!watchAllocations()) GTEST_SKIP() << "allocations are watched only in sanitizer builds";
  const double bps = 1.2;
  const int pitches[] = {48, 50, 52, 53, 55, 57, 59, 60, 45, 48, 52, 57, 64, 64, 64, 63, 62, 61, 60};
  std::vector<TakeNote> notes;
  for (int p : pitches) notes.push_back({int(notes.size()) + 1, 1.0 + 0.25 * double(notes.size()), 0.25, p, 2});
  std::vector<float> take = ringingTake(notes, bps, seed, 0.2);
  // A second of silence is added so that the last notes also end, and are decided, while
  // allocations are being watched.
  take.resize(take.size() + testsignals::kRate, 0.0f);
  for (int shift : {0, 1, -12}) {
    TGX_Evaluator ev;
    for (const auto& n : notes) ev.addExpectedNote(n.type, n.id, n.start, n.pitch + shift, n.length, float(bps));
    // A listener that only adds to integers, since a Recorder grows its lists and those
    // allocations would be counted against the evaluator.
    CountingListener listener;
    EXPECT_EQ(allocationsWhileJudging(ev, listener, take, bps), 0) << "shift " << shift;
    // Shows that the zero above was earned: every note of the lesson was reached while the watch
    // was on.
    EXPECT_EQ(listener.started, int(notes.size())) << "shift " << shift;
    if (shift == 0) {
      EXPECT_GT(listener.hits, 0);
    }
  }
}

// An inner voice struck again and again under two notes the score holds
// for two beats but the player let die away: the notes expected, and those
// played.
void innerVoiceUnderHeldNotes(std::vector<TakeNote>& expected, std::vector<TakeNote>& played) {
  // In each group the first two pitches are the held notes and the third is the inner voice.
  const int groups[2][3] = {{45, 64, 57}, {40, 67, 59}};
  for (int g = 0; g < 2; ++g) {
    // The groups start at beats 1 and 4 and last two beats each, which leaves a beat between them.
    const double at = 1.0 + 3.0 * g;
    for (int k = 0; k < 2; ++k) {
      expected.push_back({int(expected.size()) + 1, at, 2.0, groups[g][k], 2});
      played.push_back(expected.back());
      // The played copy keeps its id, start and pitch and loses only its length: a tenth of a beat
      // instead of two beats. What is heard afterwards is its release.
      played.back().length = 0.1;
    }
    // The inner note is struck every half beat, four times, which fills the two beats of the held
    // notes. In the first group the held notes have ids 1 and 2 and the strikes 3 to 6.
    for (int i = 0; i < 4; ++i) {
      expected.push_back({int(expected.size()) + 1, at + 0.5 * i, 0.5, groups[g][2], 2});
      played.push_back(expected.back());
    }
  }
}

// The group of notes sounding is never complete, so each inner note counts
// by its own attack. Judged as several notes and as a chord; the same notes
// a semitone up are rejected.
TEST_F(TGX_EvaluatorTakes, InnerNotesUnderHeldNotesThatDiedAwayCountByTheirAttack) {
  const double bps = 1.2;
  std::vector<TakeNote> expected, played;
  innerVoiceUnderHeldNotes(expected, played);
  // The take is made from the played list and judged against the expected one; the two differ only
  // in the length of the held notes.
  const std::vector<float> take = ringingTake(played, bps, seed, 0.3);
  for (int type : {2, 4}) {
    for (int shift : {0, 1}) {
      std::vector<TakeNote> notes = expected;
      for (auto& n : notes) {
        n.pitch += shift;
        // The type is set on the copy, so the same notes and audio are judged once as several
        // notes and once as a chord.
        n.type = type;
      }
      Recorder rec;
      const auto results = evaltest::evaluate(take, notes, bps, rec);
      ASSERT_EQ(results.size(), notes.size());
      for (const auto& r : results)
        EXPECT_EQ(r.hit, shift == 0) << "note " << r.noteId << ", type " << type << ", shifted by " << shift;
    }
  }
}

// The attack check of notes judged together runs on the audio thread too.
TEST_F(TGX_EvaluatorTakes, JudgingNotesUnderHeldNotesAllocatesNothing) {
  if (!watchAllocations()) GTEST_SKIP() << "allocations are watched only in sanitizer builds";
  const double bps = 1.2;
  std::vector<TakeNote> expected, played;
  innerVoiceUnderHeldNotes(expected, played);
  std::vector<float> take = ringingTake(played, bps, seed, 0.3);
  take.resize(take.size() + testsignals::kRate, 0.0f);
  for (int type : {2, 4}) {
    TGX_Evaluator ev;
    // The loop's type replaces the one stored in the note, which is 2 throughout the list.
    for (const auto& n : expected) ev.addExpectedNote(type, n.id, n.start, n.pitch, n.length, float(bps));
    CountingListener listener;
    EXPECT_EQ(allocationsWhileJudging(ev, listener, take, bps), 0) << "type " << type;
    EXPECT_EQ(listener.started, int(expected.size())) << "type " << type;
    // Without a hit the right notes would not have been recognised, and an allocation made only on
    // that path could go unseen.
    EXPECT_GT(listener.hits, 0) << "type " << type;
  }
}

TEST_F(TGX_EvaluatorTakes, ChordsHitAndWrongChordsMiss) {
  const double bps = 2.0;
  std::vector<TakeNote> notes;
  // Moved up a semitone, no chord shares a note with the one played at its place: 49 53 56 is
  // judged against 48 52 55. Every single note must therefore miss, not just the chord as a whole.
  const int chords[3][3] = {{48, 52, 55}, {45, 52, 57}, {43, 50, 55}};
  int id = 1;
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) notes.push_back({id++, 1.0 + 2 * c, 2.0, chords[c][k], 4});
  const std::vector<float> take = evaltest::pluckedTake(notes, bps, seed, 30.0);
  for (int shift : {0, 1}) {
    std::vector<TakeNote> expected = notes;
    for (auto& n : expected) n.pitch += shift;
    Recorder rec;
    const auto results = evaltest::evaluate(take, expected, bps, rec);
    ASSERT_EQ(results.size(), expected.size());
    for (const auto& r : results) EXPECT_EQ(r.hit, shift == 0) << "chord note " << r.noteId << " shifted by " << shift;
  }
}

TEST_F(TGX_EvaluatorTakes, RestsAreHitWhenSilentAndMissedWhenPlayedOver) {
  const double bps = 2.0;
  // Notes at beats 1 and 4, a rest [2, 3.5) between them, silent in the take.
  std::vector<TakeNote> played = {{1, 1.0, 1.0, 52, 2}, {3, 4.0, 1.0, 57, 2}};
  // The rest stands in the expected list as a note of pitch 0 with id 2. The played list leaves it
  // out, so nothing is struck at its place.
  std::vector<TakeNote> expected = {{1, 1.0, 1.0, 52, 2}, {2, 2.0, 1.5, 0, 2}, {3, 4.0, 1.0, 57, 2}};
  {
    const std::vector<float> take = evaltest::pluckedTake(played, bps, seed, 40.0, 0.25);
    Recorder rec;
    const auto results = evaltest::evaluate(take, expected, bps, rec);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[1].hit) << "a silent rest";
  }
  {
    // Fills the whole rest with a note. It goes into the played list only, so the score judged
    // stays the same and its id 9 never appears in the results.
    played.push_back({9, 2.0, 1.5, 55, 2});
    const std::vector<float> take = evaltest::pluckedTake(played, bps, seed, 40.0, 0.25);
    Recorder rec;
    const auto results = evaltest::evaluate(take, expected, bps, rec);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[1].hit) << "a rest played over";
  }
}

TEST_F(TGX_EvaluatorTakes, PercussionStrokesHitAndMissingStrokesMiss) {
  const double bps = 2.0;
  std::vector<TakeNote> expected;
  for (int i = 0; i < 6; ++i) expected.push_back({i + 1, 1.0 + i, 1.0, 38, 3});
  std::vector<float> take(size_t(44100 * 5), 0.0f);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-0.7f, 0.7f);
  for (int i = 0; i < 6; i += 2) {  // strokes on every other note
    // The strokes for i = 0, 2 and 4 fall at 0.5, 1.5 and 2.5 seconds, so the last one ends well
    // inside the five seconds of the take.
    const size_t at = size_t((1.0 + i) / bps * 44100);
    // A burst of noise that falls by e every 400 samples. After 2000 samples, about 45 ms, it is
    // under 1 % of its start and can stop there.
    for (size_t s = 0; s < 2000; ++s) take[at + s] = dist(rng) * float(std::exp(-double(s) / 400.0));
  }
  Recorder rec;
  const auto results = evaltest::evaluate(take, expected, bps, rec);
  ASSERT_EQ(results.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(results[i].hit, i % 2 == 0) << "stroke " << i;
}

// The same evaluator runs both lessons, as settings can only carry over within one object. The
// notes are of type 1, whose onset is decided from the share of right frames in the window.
TEST_F(TGX_EvaluatorTakes, ALessonAfterASensitivityOneLessonRunsWithTheDefaults) {
  const double bps = 2.0;
  std::vector<TakeNote> notes = {{1, 1.0, 2.0, 50, 1}, {2, 3.0, 2.0, 55, 1}};
  const std::vector<float> take = evaltest::pluckedTake(notes, bps, seed, 30.0);
  TGX_Evaluator ev;
  Recorder rec;
  ev.setSensitivity(1);
  evaltest::evaluateWith(ev, take, notes, bps, rec);
  EXPECT_DOUBLE_EQ(ev.onsetWindowFrames(), 20.0);
  ev.setSensitivity(4);
  // A new recorder keeps the callbacks of the second lesson apart from those of the first.
  Recorder second;
  const auto results = evaltest::evaluateWith(ev, take, notes, bps, second);
  EXPECT_DOUBLE_EQ(ev.onsetWindowFrames(), 32.0);
  EXPECT_DOUBLE_EQ(ev.onsetHitRatio(), 0.5);
  for (const auto& r : results) EXPECT_TRUE(r.hit) << "note " << r.noteId;
}

// The main thread replaces lessons, resets and changes options while another
// thread feeds audio: every frame sees one whole lesson (the sanitizer builds
// catch a torn hand-over).
TEST(TGX_Evaluator, SetUpWhileAnotherThreadFeedsAudio) {
  TGX_Evaluator ev;
  Recorder rec;
  ev.setEvaluationListener(&rec);
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    // Holds exactly the 64 blocks of 512 samples that the inner loop walks through before it
    // starts again from the front.
    std::vector<float> tone = testsignals::sawtooth(220.0, 512 * 64);
    double beat = 0.0;
    while (!stop.load()) {
      for (int b = 0; b < 64 && !stop.load(); ++b) {
        // The tempo agrees with the beats given: a block of 512 samples lasts 512 / 44100 s and
        // moves the beat on by 0.05, which is about 4.3 beats per second.
        ev.collect(beat, 512, tone.data() + 512 * b, 0.05 * 44100.0 / 512);
        // The beat wraps at 8, so the audio thread also jumps back to the start in the middle of a
        // lesson.
        beat = std::fmod(beat + 0.05, 8.0);
        blocks.fetch_add(1);
      }
    }
  });
  const unsigned seed = testsignals::printedSeed();
  std::mt19937 rng(seed);
  for (int round = 0; round < 60; ++round) {
    ev.clearExpectedNotes();
    // Between 1 and 40 notes of types 1 to 4 at half-beat starts from 0 to 7.5. Pitches run from 0
    // to 79, so rests occur, and about half the notes carry no tempo of their own.
    const int count = 1 + int(rng() % 40);
    for (int i = 0; i < count; ++i)
      ev.addExpectedNote(1 + int(rng() % 4), i, double(rng() % 16) * 0.5, int(rng() % 80), 0.5 + double(rng() % 8) * 0.5,
                         rng() % 2 ? 2.0f : 0.0f);
    ev.buildGrid();
    ev.setSensitivity(int(rng() % 8));
    ev.setOctaveTolerance(rng() % 2);
    ev.setTimeOffset(-0.01f * float(rng() % 10));
    ev.reset(0.0);
    // Waits until the audio thread has finished three more blocks, so each lesson meets audio
    // before the next replaces it. Without the wait the main thread could run through the rounds
    // between two blocks. No fatal assertion may leave this loop, as destroying a thread that was
    // not joined ends the program.
    const long target = blocks.load() + 3;
    while (blocks.load() < target) std::this_thread::yield();
  }
  stop.store(true);
  // The recorder is written from the audio thread, so it may be read only once that thread has
  // been joined.
  audio.join();
  EXPECT_GT(rec.started.size(), 0u);
}
