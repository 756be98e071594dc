// The performance evaluator: judges a live performance, frame by frame,
// against the notes a lesson expects, and returns one result per note.
#pragma once

#include "AudioCollector.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Verdicts of the evaluator, called on the audio thread from inside
// TGX_Evaluator::process. Implementations must not block, print or allocate.
class TGX_EvaluationListener {
 public:
  virtual ~TGX_EvaluationListener() = default;
  // An expected note has become active (pitch 0 for a rest).
  virtual void noteStarted(int noteId, int pitch) = 0;
  // A note has left the active set; result 0 (not played), 1 or 2 (played).
  virtual void onsetResult(int noteId, int result) = 0;
  // The verdict of one analysed frame (time in beats) for one active note.
  virtual void pitchResult(double time, int noteId, bool correct) = 0;
  // The first frame that confirmed the note: its length and the beats from
  // its start to that frame's time.
  virtual void timingResult(int noteId, double length, double deviation) = 0;
};

// Tuner pitch, called on the audio thread once per analysed frame while
// pitch detection is on.
class TGX_PitchListener {
 public:
  virtual ~TGX_PitchListener() = default;
  // Fractional MIDI note (69 for 440 Hz); minus infinity when no pitch was found.
  virtual void pitchDetected(double midiPitch) = 0;
};

// The tempo in force (beats per second, tempo factor included), asked on the
// audio thread for notes that carry no tempo of their own. The audio engine
// implements it over the sequencer; it must not block.
class TGX_TempoProvider {
 public:
  virtual ~TGX_TempoProvider() = default;
  virtual double tempoInForce() const = 0;
};

// Where the evaluator's trace lines go (the audio code's log). traceLine may
// be called on the audio thread: it must not block or allocate.
class TGX_TraceSink {
 public:
  virtual ~TGX_TraceSink() = default;
  virtual bool traceEnabled() const = 0;
  virtual void traceLine(const char* line) = 0;
};

// One expected note and its evaluation state.
struct ExpectedNote {
  int32_t type = 2;       // evaluation type 1 to 4
  int32_t noteId = 0;     // the caller's identifier
  double start = 0.0;     // beats
  double length = 0.0;    // beats
  float tempo = 0.0f;     // beats per second at the note; 0: the tempo in force
  double onsetDeviation = 0.0;  // beats from start to the first confirming frame
  int32_t pitch = 0;      // MIDI note, 0 for a rest
  int32_t frames = 0;     // frames analysed while active
  int32_t status = 0;     // percussion: 0 nothing, 1 hit, 2 wrong; else confirming frames
  int32_t onsetFrame = 0; // frames at the percussion hit
  std::vector<bool> frameRecord;  // per judged frame: confirmed; reserved at set-up
};

// One interval of the evaluation grid.
struct EvaluationSlot {
  int32_t type = 0;      // type of the first note entered; 0 without notes
  double start = 0.0;    // first beat (inclusive)
  double end = 0.0;      // end (exclusive)
  float tempo = 0.0f;    // tempo of the last note entered; 0: the tempo in force
  std::vector<int32_t> notes;  // indices into the notes in start order
  int16_t count = 0;     // notes entered (notes.size(), saturated)
};

class TGX_AttackCheck;

// The per-note result handed to the score game.
struct NoteResult {
  int32_t noteId = 0;
  bool hit = false;
  double onsetDeviation = 0.0;  // beats
};

// TGX_Evaluator is its own frame collector (frames of 4096 samples, hop 512)
// and the listener of those frames.
//
// Threads:
// - Main thread: the constructor, every set-up call (clearExpectedNotes,
//   addExpectedNote, buildGrid, the setters, reset, forgetVerdicts) and the queries of the
//   set-up (noteCount, grid). Set-up edits a main-thread copy; buildGrid
//   builds the notes, grid and every per-frame buffer aside (all allocation
//   happens there) and hands them to the audio side, which takes them at the
//   start of its next frame. reset and forgetVerdicts are passed as requests
//   taken at that point too. Scalar options are atomics. reset may also be
//   called on the audio thread (a loop's pass, from the sequencer's pass
//   before the block is collected): it only stores and counts atomically.
// - Audio side (the audio thread, or any one thread while no audio runs):
//   collect (and through it process), results, getResults, slotAt,
//   slotAtUncached, clearActiveNotes and onsetDecision. They never allocate
//   (except the getResults overload returning a vector), lock or print; trace
//   lines go to the trace sink.
// - The destructor runs when no audio thread uses the evaluator. Nothing here
//   frees FFT tables.
class TGX_Evaluator : public AudioProcessingListener, public AudioCollector {
 public:
  // The analysis delay in hops. A frame's time is the instant after its
  // newest sample, so the first frameSize / hop frames judged for a note still
  // hold audio from before the note: the onset windows start after them and
  // the percussion windows are measured from them.
  static constexpr double kAnalysisDelayHops = 4096.0 / 512.0;
  // A rest frame is confirmed when the frame's peak (before the analysis
  // gain) lies below this level, or the estimator finds no clear period.
  static constexpr float kRestPeakThreshold = 0.01f;
  // The slowest tempo the sequencer accepts (beats per second): frame
  // records are reserved for a note's length at this tempo.
  static constexpr double kSlowestTempo = 0.1;
  // Defaults of the two values setSensitivity sets.
  static constexpr double kDefaultOnsetWindowFrames = 32.0;
  static constexpr double kDefaultOnsetHitRatio = 0.5;

  TGX_Evaluator();
  ~TGX_Evaluator() override;
  TGX_Evaluator(const TGX_Evaluator&) = delete;
  TGX_Evaluator& operator=(const TGX_Evaluator&) = delete;

  // Set-up (main thread).
  void clearExpectedNotes();
  void addExpectedNote(int type, int noteId, double start, int pitch, double length, float tempo);
  void buildGrid();
  void setEvaluationListener(TGX_EvaluationListener* listener);
  void setPitchListener(TGX_PitchListener* listener);
  void setPitchDetection(bool on);
  void setOctaveTolerance(bool on);
  void setTimeOffset(float seconds);
  float timeOffset() const { return timeOffset_.load(std::memory_order_relaxed); }
  void setSensitivity(int level);
  void setFrameSizes(int frameLog2, int hopLog2);
  void reset(double startBeat);
  // A new take: every note's verdict of the passes before is forgotten, so
  // a note the take does not reach is reported as not hit (a note's verdict
  // otherwise stands until it is judged again). Taken, as reset is, at the
  // audio side's next frame or results call.
  void forgetVerdicts();
  void setTempoProvider(const TGX_TempoProvider* provider);
  void setTraceSink(TGX_TraceSink* sink);

  // Main-thread views of the set-up.
  int noteCount() const { return int(setupByStart_.size()); }
  const std::vector<EvaluationSlot>& grid() const { return setupGrid_; }
  const std::vector<ExpectedNote>& notesByStart() const { return setupByStart_; }
  int sensitivityLevel() const { return sensitivity_.load(std::memory_order_relaxed); }
  double onsetWindowFrames() const;
  double onsetHitRatio() const;
  double gain() const { return gain_; }

  // Audio side.
  // Feeds one block: beat is the playback position at the block's first
  // sample and beatsPerSecond the tempo the position moves at (0 when it
  // stands still, a stopped player). Every frame is analysed at the beat of
  // the instant after its newest sample, so its slot is the one its audio
  // belongs to, whatever the block size. (Hides the collector's collect,
  // which would give every frame the block's beat.)
  bool collect(double beat, int n, const float* samples, double beatsPerSecond);
  // One frame; time is the frame's own beat (see collect).
  void process(int n, float* frame, double time) override;
  // Index of the slot holding time (+ the time offset and leadSeconds, turned
  // into beats at the slot's tempo), or -1.
  int slotAt(double time, double leadSeconds = 0.0);
  int slotAtUncached(double time, double leadSeconds = 0.0);
  void clearActiveNotes();
  int onsetDecision(ExpectedNote& note);
  // One result per expected note in start order. The vector form allocates;
  // the second form fills out without allocating when its capacity holds
  // resultCount() entries (it is never grown past its capacity: results that
  // do not fit are left out), and returns the number of results.
  std::vector<NoteResult> getResults();
  int getResults(std::vector<NoteResult>& out);
  // The same results filled into storage buildGrid reserved with the lesson:
  // never allocates. The reference stays valid until the audio side takes
  // the next lesson built (its next collect or results call after buildGrid).
  const std::vector<NoteResult>& results();
  int resultCount();
  // The notes as the audio side judges them (for tests and tools).
  const std::vector<ExpectedNote>& judgedNotes();
  const std::vector<int>& activeNotes() const;

 private:
  struct Lesson;
  class Handover;

  void adopt();
  // The note's evaluation state cleared, as when it becomes active.
  static void clearVerdict(Lesson& lesson, size_t i);
  void trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void flushTrace();
  double slotTempo(const EvaluationSlot& slot) const;
  int findSlot(double time, double leadSeconds, bool cached);
  bool judgeSingle(const ExpectedNote& note, float peak, const float* frame, int n, int previousPitch);
  void frameSpectrum(const float* frame, int n);
  void takeNoteReference(const ExpectedNote& note, const float* frame, int n);
  struct SpectrumRise;
  SpectrumRise spectrumRise(const ExpectedNote& note, const float* frame, int n);
  bool newNoteInSpectrum(const ExpectedNote& note, const float* frame, int n, int previousPitch);
  static bool ringOfEarlierNote(const SpectrumRise& sr);
  static bool risenOctaveAbove(const SpectrumRise& sr);
  void judgePercussion(double time, bool jump20);
  void judgeSeveral(double time, int n, bool chord, const float* frame, int m);
  void judgeAttacks(const float* frame, int m);
  void confirm(ExpectedNote& note, double time, bool correct);

  // Main-thread set-up copy.
  std::vector<ExpectedNote> setupByStart_;
  std::vector<ExpectedNote> setupByEnd_;
  std::vector<EvaluationSlot> setupGrid_;

  // Hand-over between the two sides.
  std::unique_ptr<Handover> handover_;
  std::atomic<uint32_t> resetRequest_{0};
  std::atomic<uint32_t> forgetRequest_{0};
  std::atomic<double> startBeat_{0.0};
  std::atomic<TGX_EvaluationListener*> evaluationListener_{nullptr};
  std::atomic<TGX_PitchListener*> pitchListener_{nullptr};
  std::atomic<const TGX_TempoProvider*> tempoProvider_{nullptr};
  std::atomic<TGX_TraceSink*> traceSink_{nullptr};
  std::atomic<bool> pitchDetection_{false};
  std::atomic<bool> octaveTolerance_{false};
  std::atomic<float> timeOffset_{0.0f};
  std::atomic<int> sensitivity_{4};
  std::atomic<int> frameSizeLog2_{12};
  std::atomic<int> hopSizeLog2_{7};

  // Audio-side state.
  Lesson* lesson_ = nullptr;
  uint32_t resetSeen_ = 0;
  uint32_t forgetSeen_ = 0;
  int sampleRate_ = 44100;
  std::atomic<int> hopSize_{512};
  std::unique_ptr<float[]> analysisBuffer_;  // 32768
  std::unique_ptr<float[]> frameCopy_;       // 32768
  std::unique_ptr<float[]> hopCopy_;         // 4096
  // The single-note check over ringing notes: a windowed power spectrum of
  // the frame, the spectrum of the first frame of the note judged (the sound
  // before it), whose note that is, and the window.
  std::unique_ptr<float[]> spectrum_;   // 8192
  std::unique_ptr<float[]> reference_;  // 4097
  std::unique_ptr<float[]> window_;     // 8192
  int windowLog2_ = 0;
  const ExpectedNote* referenceNote_ = nullptr;
  bool newNoteSeen_ = false;  // the check passed in the note's first frames
  // The attack check of notes judged together (chords, notes under held
  // notes), with its own spectra; references are tagged with the serial
  // number of the frame they were read in.
  std::unique_ptr<TGX_AttackCheck> attackCheck_;
  uint32_t frameSerial_ = 0;  // frames analysed, never 0 once one was
  // What a note's first frames showed of its group's attack (bits of
  // Lesson::attackSeen).
  static constexpr uint8_t kGroupStruck = 1;  // the group was struck
  static constexpr uint8_t kNoteStruck = 2;   // the note's own partials rose
  float salience_[128] = {};
  float previousCentroid_ = 1.0f;
  int lowNote_ = 24;
  int highNote_ = 128;
  double polySalienceThreshold_ = 0.3;
  double chordSalienceThreshold_ = 0.3;
  double polyMatchRatio_ = 0.5;
  double chordMatchRatio_ = 0.35;
  // A further ratio threshold kept with the others; no verdict depends on it.
  [[maybe_unused]] double spareMatchRatio_ = 0.25;
  double analysisDelayHops_ = kAnalysisDelayHops;
  double sustainHitRatio_ = 0.2;
  double gain_ = 1.0;
  int cachedSlot_ = 0;
  double lastMissTime_ = 0.0;
  char traceBuffer_[160] = {};
  int traceLength_ = 0;
};
