#include "TGX_Evaluator.h"

#include "TGX_AttackCheck.h"
#include "TGX_RisenPeaks.h"
#include "vlFFT.h"
#include "vlSpectral.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr int kBufferFloats = 32768;
constexpr int kHopCopyFloats = 4096;
constexpr int kMaxFrameLog2 = 13;  // autocorrelation needs 4N floats of the buffer
constexpr int kMaxHopLog2 = 12;
constexpr int kMaxFrameFloats = 1 << kMaxFrameLog2;
// Tempo used when neither the note nor a provider gives one: the sequencer's default.
constexpr double kFallbackTempo = 2.0;
// A frame record never reserves more than this (a note of hours at the slowest tempo).
constexpr size_t kMaxRecordFrames = size_t(1) << 20;
constexpr size_t kRetireSlots = 8;
// What results() answers before any lesson was built (made before main runs).
const std::vector<NoteResult> kNoResults;

// Appends printf output to a line buffer, handing each finished line (or a
// full buffer) to the sink. Allocates nothing.
void appendTrace(TGX_TraceSink* sink, char* buffer, int& length, int capacity, const char* format,
                 va_list args) {
  char piece[160];
  const int written = std::vsnprintf(piece, sizeof piece, format, args);
  if (written <= 0) return;
  const int count = std::min(written, int(sizeof piece) - 1);
  for (int i = 0; i < count; ++i) {
    const char c = piece[i];
    if (c == '\n' || length == capacity - 1) {
      buffer[length] = '\0';
      sink->traceLine(buffer);
      length = 0;
      if (c == '\n') continue;
    }
    buffer[length++] = c;
  }
}

struct MainTrace {
  explicit MainTrace(TGX_TraceSink* s) : sink(s && s->traceEnabled() ? s : nullptr) {}
  ~MainTrace() {
    if (sink && length > 0) {
      buffer[length] = '\0';
      sink->traceLine(buffer);
    }
  }
  void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (!sink) return;
    va_list args;
    va_start(args, format);
    appendTrace(sink, buffer, length, int(sizeof buffer), format, args);
    va_end(args);
  }
  TGX_TraceSink* sink;
  char buffer[160] = {};
  int length = 0;
};

// True when played is 0 (no pitch) or lies a harmonic interval above or below pitch.
bool harmonicallyRelated(int played, int pitch) {
  if (played == 0) return true;
  const int distance = played > pitch ? played - pitch : pitch - played;
  for (int h : kHarmonicOffsets)
    if (distance == h) return true;
  return false;
}

bool validTempo(double t) { return std::isfinite(t) && t > 0.0; }

// The check of a single note over notes still ringing (see judgeSingle).
// Spectral peaks are read up to the 12th harmonic of the expected note and
// from just above the octave below it; a peak within 30 cents of a whole
// multiple of the expected frequency lies on one of its harmonics, one
// within 30 cents of an odd multiple of half of it lies between them (where
// only the note an octave lower has partials).
constexpr double kNewNoteHarmonics = 12.0;
constexpr double kNewNoteLowestRatio = 1.0 / 2.2;
constexpr double kNewNoteTolerance = 30.0 / 1200.0 * 0.6931471805599453;  // ln of 30 cents
// Shares the rise of the spectrum since the note's first frame must show.
constexpr double kNewNoteRise = 0.05;            // of all the peaks' amplitude
constexpr double kNewNoteOnHarmonics = 0.6;      // of the rise
constexpr double kNewNoteBetween = 0.04;         // of the rise on the harmonics
constexpr double kNewNoteOddHarmonics = 0.1;     // of the rise on the harmonics
// The peaks between the harmonics, all of them, old and new, against those
// on the harmonics: where they are this strong a note an octave (or a fifth)
// lower sounds, and what rose cannot be told apart from its own partials
// (a stroke played early, whose start was already in the first frame) --
// unless the note before, which may still ring, has partials there.
constexpr double kFrameBetween = 0.5;
constexpr double kRepeatedNoteBetween = 0.3;     // the same for a note repeated on its pitch
// A frame periodic at the expected note is taken for an earlier note's ring
// when less than this share of the rise lies within half a semitone of the
// note's harmonics (what still rounds to them, slightly out of tune or bent).
constexpr double kRiseNearHarmonics = 0.3;
constexpr double kHalfSemitone = 50.0 / 1200.0 * 0.6931471805599453;
// The check confirms frames of a note only when it passed in one of the note's
// first frames: those after the analysis delay's frames (which still hold
// the sound before the note) and this many more. A note played early sounds
// in the last frames of the note before; its rise there must not confirm a
// wrong expected note that happens to be the next one.
constexpr int kNewNoteSeenFrames = 4;
// Frames of the onset decision's second window (from the last confirmed
// frame of the first one).
constexpr int kSecondWindowFrames = 32;
// A period an octave below the expected note that fits the frame this well
// (normalised difference) is taken for the note an octave lower.
constexpr float kClearOctaveBelow = 0.08f;
// A frame whose half period fits better than this (but not clearly) may
// still hold the note an octave higher, its fit spoilt by other strings
// ringing or by the same note struck again: the spectrum's rise decides.
constexpr float kOpenOctaveFit = 1.0f;
// What rose on the expected note's odd harmonics in a frame of the note an
// octave higher stays below this share of the rise on all its harmonics
// (only other strings add there; the note itself has none).
constexpr double kOctaveAboveOdd = 0.05;
// A period an octave (or two) above the expected note that fits this well is
// taken for that note (a guitar note's odd harmonics, which the shorter
// period does not fit, hold more than this share of its sound).
constexpr float kClearOctaveAbove = 0.2f;

// Whether one of the three lowest partials of a note of pitch other lies
// between the harmonics of pitch (at an odd multiple of half its frequency).
bool partialsBetween(int other, int pitch) {
  if (other <= 0) return false;
  const double ratio = std::exp((other - pitch) * kNoteLogStep);
  for (int h = 1; h <= 3; ++h) {
    const double halves = 2.0 * h * ratio;
    const double odd = std::round(halves);
    if (int(odd) % 2 == 1 && std::fabs(std::log(halves / odd)) <= kNewNoteTolerance) return true;
  }
  return false;
}

}  // namespace

// Notes, grid and the per-frame lists of one lesson, built on the main
// thread and owned by the audio side once adopted.
struct TGX_Evaluator::Lesson {
  std::vector<ExpectedNote> byStart;
  std::vector<EvaluationSlot> grid;
  std::vector<int> active;    // capacity maxChord
  std::vector<int> current;   // capacity maxChord
  std::vector<int> activePitches;          // size maxChord
  std::vector<float> activeSalienceFlags;  // size maxChord
  // Per note: the pitch of the last pitched note that starts before it (0
  // when none), the note that may still ring when it starts.
  std::vector<int> previousPitch;
  // Per note, the attack check when judged with other notes: the serial of
  // the frame it started in (its group's reference spectrum), and what its
  // first frames showed (kGroupStruck, kNoteStruck).
  std::vector<uint32_t> attackFrame;
  std::vector<uint8_t> attackSeen;
  // Per active note, this frame's verdict of the attack check.
  std::vector<TGX_AttackCheck::Verdict> attackVerdict;
  size_t maxChord = 16;
  std::vector<NoteResult> results;  // capacity byStart.size(): what results() fills
};

// Single-slot hand-over of a new lesson to the audio side, and a small ring
// through which the audio side hands the replaced one back to be freed on the
// main thread.
class TGX_Evaluator::Handover {
 public:
  ~Handover() {
    reclaim();
    delete pending_.exchange(nullptr);
  }
  // Main thread.
  void publish(Lesson* lesson) {
    reclaim();
    delete pending_.exchange(lesson, std::memory_order_acq_rel);
  }
  void reclaim() {
    size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t head = head_.load(std::memory_order_acquire);
    while (tail != head) {
      delete ring_[tail % kRetireSlots];
      ++tail;
    }
    tail_.store(tail, std::memory_order_release);
  }
  // Audio side: the new lesson, or null. old is handed back when one is taken.
  Lesson* take(Lesson* old) {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= kRetireSlots) return nullptr;
    Lesson* lesson = pending_.exchange(nullptr, std::memory_order_acq_rel);
    if (lesson && old) {
      ring_[head % kRetireSlots] = old;
      head_.store(head + 1, std::memory_order_release);
    }
    return lesson;
  }

 private:
  std::atomic<Lesson*> pending_{nullptr};
  Lesson* ring_[kRetireSlots] = {};
  std::atomic<size_t> head_{0};
  std::atomic<size_t> tail_{0};
};

TGX_Evaluator::TGX_Evaluator()
    : AudioCollector(4096, 512, 1, 0),
      handover_(std::make_unique<Handover>()),
      analysisBuffer_(std::make_unique<float[]>(kBufferFloats)),
      frameCopy_(std::make_unique<float[]>(kBufferFloats)),
      hopCopy_(std::make_unique<float[]>(kHopCopyFloats)),
      spectrum_(std::make_unique<float[]>(kMaxFrameFloats)),
      reference_(std::make_unique<float[]>(kMaxFrameFloats / 2 + 1)),
      window_(std::make_unique<float[]>(kMaxFrameFloats)),
      attackCheck_(std::make_unique<TGX_AttackCheck>()) {
  static_assert(TGX_AttackCheck::kMaxFrameLog2 >= kMaxFrameLog2, "the attack check reads frames of every size");
  setListener(this);
  // A frame's time is the instant after its newest sample: the frame holds
  // the audio up to that instant, and the onset features read its newest hop.
  setFrameTimePoint(frameSize());
  // Every transform size the frame analysis uses, so no table is built on
  // the audio thread.
  fftInit(7);
  fftInit(9);
  fftInit(12);
  fftInit(13);
}

TGX_Evaluator::~TGX_Evaluator() { delete lesson_; }

// ---------------------------------------------------------------- set-up

void TGX_Evaluator::clearExpectedNotes() {
  setupByStart_.clear();
  setupByEnd_.clear();
}

void TGX_Evaluator::addExpectedNote(int type, int noteId, double start, int pitch, double length,
                                    float tempo) {
  if (!std::isfinite(start) || !std::isfinite(length) || length < 0.0) {
    std::printf("TGX_Evaluator::addExpectedNote: note %d ignored (start %g, length %g)\n", noteId,
                start, length);
    return;
  }
  ExpectedNote note;
  note.type = type;
  note.noteId = noteId;
  note.start = start;
  note.length = length;
  note.tempo = validTempo(tempo) ? tempo : 0.0f;
  note.pitch = pitch;
  const double end = start + length;
  auto byEnd = std::upper_bound(setupByEnd_.begin(), setupByEnd_.end(), end,
                                [](double e, const ExpectedNote& n) { return n.start + n.length > e; });
  setupByEnd_.insert(byEnd, note);
  auto byStart = std::upper_bound(setupByStart_.begin(), setupByStart_.end(), start,
                                  [](double s, const ExpectedNote& n) { return n.start > s; });
  setupByStart_.insert(byStart, std::move(note));
}

void TGX_Evaluator::buildGrid() {
  MainTrace print(traceSink_.load(std::memory_order_acquire));
  setupGrid_.clear();

  std::vector<double> bounds;
  bounds.reserve(1 + 2 * setupByStart_.size());
  bounds.push_back(0.0);
  for (const ExpectedNote& n : setupByStart_) {
    print("%.2f | ", n.start);
    bounds.push_back(n.start);
    bounds.push_back(n.start + n.length);
  }
  print("\n---\n");
  for (const ExpectedNote& n : setupByEnd_) {
    print("%.2f | ", n.start + n.length);
    bounds.push_back(n.start + n.length);
  }
  print("\n---\n");
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  for (double b : bounds) print("%.2f | ", b);
  print("\n---\n");

  const size_t total = setupByStart_.size();
  size_t first = 0, past = 0, maxChord = 16;
  for (size_t k = 0; k + 1 < bounds.size(); ++k) {
    const double t = bounds[k];
    while (past < total && setupByStart_[past].start <= t) ++past;
    while (first < past && setupByStart_[first].start + setupByStart_[first].length <= t) ++first;
    print("BT %6.2f-%6.2f ::", t, bounds[k + 1]);
    EvaluationSlot slot;
    slot.start = t;
    slot.end = bounds[k + 1];
    for (size_t i = first; i < past; ++i) {
      const ExpectedNote& n = setupByStart_[i];
      if (!(n.start <= t && t < n.start + n.length)) continue;
      print(" (#%zu %.2f)", i, n.start);
      slot.notes.push_back(int32_t(i));
      if (slot.type == 0) {
        slot.type = n.type;
      } else if (n.type != slot.type) {
        print("conflict note type detected, first type used\n");
      }
      slot.tempo = n.tempo;
    }
    slot.count = int16_t(std::min<size_t>(slot.notes.size(), INT16_MAX));
    maxChord = std::max(maxChord, slot.notes.size());
    setupGrid_.push_back(std::move(slot));
    print("\n");
  }

  // Everything the frame analysis needs, allocated here.
  auto lesson = std::make_unique<Lesson>();
  lesson->grid = setupGrid_;
  lesson->byStart = setupByStart_;
  const double framesPerBeat = 44100.0 / 512.0 / kSlowestTempo;
  const size_t margin = size_t(kDefaultOnsetWindowFrames + kAnalysisDelayHops) + 2;
  for (ExpectedNote& n : lesson->byStart) {
    const double frames = std::ceil(n.length * framesPerBeat);
    const size_t reserve = frames < double(kMaxRecordFrames) ? size_t(frames) + margin : kMaxRecordFrames;
    n.frameRecord.clear();
    n.frameRecord.reserve(reserve);
  }
  lesson->previousPitch.assign(total, 0);
  int lastPitch = 0, groupPitch = 0;
  for (size_t i = 0; i < total; ++i) {
    if (i > 0 && setupByStart_[i].start > setupByStart_[i - 1].start) lastPitch = groupPitch;
    lesson->previousPitch[i] = lastPitch;
    if (setupByStart_[i].pitch > 0) groupPitch = setupByStart_[i].pitch;
  }
  lesson->maxChord = maxChord;
  lesson->attackFrame.assign(total, 0);
  lesson->attackSeen.assign(total, 0);
  lesson->attackVerdict.assign(maxChord, TGX_AttackCheck::kUndecided);
  lesson->results.reserve(lesson->byStart.size());
  lesson->active.reserve(maxChord);
  lesson->current.reserve(maxChord);
  lesson->activePitches.assign(maxChord, 0);
  lesson->activeSalienceFlags.assign(maxChord, 0.0f);
  handover_->publish(lesson.release());
}

void TGX_Evaluator::setEvaluationListener(TGX_EvaluationListener* listener) {
  evaluationListener_.store(listener, std::memory_order_release);
}
void TGX_Evaluator::setPitchListener(TGX_PitchListener* listener) {
  pitchListener_.store(listener, std::memory_order_release);
}
void TGX_Evaluator::setPitchDetection(bool on) { pitchDetection_.store(on, std::memory_order_release); }
void TGX_Evaluator::setOctaveTolerance(bool on) { octaveTolerance_.store(on, std::memory_order_release); }
void TGX_Evaluator::setTimeOffset(float seconds) {
  timeOffset_.store(std::isfinite(seconds) ? seconds : 0.0f, std::memory_order_release);
}
void TGX_Evaluator::setTempoProvider(const TGX_TempoProvider* provider) {
  tempoProvider_.store(provider, std::memory_order_release);
}
void TGX_Evaluator::setTraceSink(TGX_TraceSink* sink) { traceSink_.store(sink, std::memory_order_release); }

void TGX_Evaluator::setSensitivity(int level) {
  if (level <= 0) level = 4;
  if (level > 7) level = 7;
  sensitivity_.store(level, std::memory_order_release);
}

// Level 1 widens nothing but shortens the onset window and lowers the share
// of confirmed frames a type-1 note needs; every other level restores the
// defaults, so one lesson's level does not carry into the next.
double TGX_Evaluator::onsetWindowFrames() const {
  return sensitivity_.load(std::memory_order_acquire) == 1 ? 4.0 * 1 + 16 : kDefaultOnsetWindowFrames;
}
double TGX_Evaluator::onsetHitRatio() const {
  return sensitivity_.load(std::memory_order_acquire) == 1 ? 0.1 + 0.1 * 1 : kDefaultOnsetHitRatio;
}

void TGX_Evaluator::setFrameSizes(int frameLog2, int hopLog2) {
  hopLog2 = std::clamp(hopLog2, 1, kMaxHopLog2);
  frameLog2 = std::clamp(frameLog2, hopLog2, kMaxFrameLog2);
  fftInit(hopLog2);
  fftInit(frameLog2);
  fftInit(frameLog2 + 1);
  frameSizeLog2_.store(frameLog2, std::memory_order_release);
  hopSizeLog2_.store(hopLog2, std::memory_order_release);
  hopSize_.store(1 << hopLog2, std::memory_order_release);
}

void TGX_Evaluator::reset(double startBeat) {
  startBeat_.store(startBeat, std::memory_order_relaxed);
  resetRequest_.fetch_add(1, std::memory_order_release);
}

// ---------------------------------------------------------------- audio side

void TGX_Evaluator::clearVerdict(Lesson& lesson, size_t i) {
  ExpectedNote& note = lesson.byStart[i];
  lesson.attackFrame[i] = 0;  // a reference of an earlier pass is not this one's
  lesson.attackSeen[i] = 0;
  note.frameRecord.clear();
  note.frames = 0;
  note.status = 0;
  note.onsetFrame = 0;
  note.onsetDeviation = 0.0;
}

void TGX_Evaluator::forgetVerdicts() {
  forgetRequest_.fetch_add(1, std::memory_order_release);
}

void TGX_Evaluator::adopt() {
  if (Lesson* lesson = handover_->take(lesson_)) {
    lesson_ = lesson;  // the old one went back to the main thread
    referenceNote_ = nullptr;
    attackCheck_->forgetReferences();
    // Indices of the old lesson mean nothing in the new one.
    cachedSlot_ = 0;
    lastMissTime_ = 0.0;
  }
  const uint32_t request = resetRequest_.load(std::memory_order_acquire);
  if (request != resetSeen_) {
    resetSeen_ = request;
    cachedSlot_ = 0;
    if (lesson_) lesson_->active.clear();
  }
  const uint32_t forget = forgetRequest_.load(std::memory_order_acquire);
  if (forget != forgetSeen_) {
    forgetSeen_ = forget;
    if (lesson_) {
      for (size_t i = 0; i < lesson_->byStart.size(); ++i) clearVerdict(*lesson_, i);
      lesson_->active.clear();
    }
  }
}

void TGX_Evaluator::trace(const char* format, ...) {
  TGX_TraceSink* sink = traceSink_.load(std::memory_order_acquire);
  if (!sink || !sink->traceEnabled()) return;
  va_list args;
  va_start(args, format);
  appendTrace(sink, traceBuffer_, traceLength_, int(sizeof traceBuffer_), format, args);
  va_end(args);
}

double TGX_Evaluator::slotTempo(const EvaluationSlot& slot) const {
  if (validTempo(slot.tempo)) return slot.tempo;
  const TGX_TempoProvider* provider = tempoProvider_.load(std::memory_order_acquire);
  if (provider) {
    const double t = provider->tempoInForce();
    if (validTempo(t)) return t;
  }
  return kFallbackTempo;
}

int TGX_Evaluator::findSlot(double time, double leadSeconds, bool cached) {
  if (!lesson_ || lesson_->grid.empty()) return -1;
  const std::vector<EvaluationSlot>& grid = lesson_->grid;
  const int size = int(grid.size());
  int from = (cachedSlot_ >= 0 && cachedSlot_ < size) ? cachedSlot_ : 0;
  // Both the offset and the analysis delay (leadSeconds) are seconds, turned
  // into beats here at the tempo of the slot the search starts from: the
  // slot's note tempo, or the tempo in force when its notes carry none. So
  // the delay is converted for every note, whatever tempo it was entered
  // with, not only for notes entered with tempo 0.
  const double x = time + slotTempo(grid[from]) * (double(timeOffset_.load(std::memory_order_acquire)) +
                                                   leadSeconds);
  // A time before the last miss, or before the slot the search would start
  // from (playback moved back), searches from the first slot.
  if (x < lastMissTime_ || x < grid[from].start) {
    from = 0;
    if (cached) cachedSlot_ = 0;
  }
  for (int i = from; i < size; ++i) {
    if (grid[i].start <= x && x < grid[i].end) {
      if (cached) cachedSlot_ = i;
      return i;
    }
  }
  if (cached) lastMissTime_ = x;
  return -1;
}

int TGX_Evaluator::slotAt(double time, double leadSeconds) {
  adopt();
  return findSlot(time, leadSeconds, true);
}

int TGX_Evaluator::slotAtUncached(double time, double leadSeconds) {
  adopt();
  return findSlot(time, leadSeconds, false);
}

void TGX_Evaluator::clearActiveNotes() {
  adopt();
  if (lesson_) lesson_->active.clear();
}

const std::vector<int>& TGX_Evaluator::activeNotes() const {
  static const std::vector<int> none;
  return lesson_ ? lesson_->active : none;
}

const std::vector<ExpectedNote>& TGX_Evaluator::judgedNotes() {
  static const std::vector<ExpectedNote> none;
  adopt();
  return lesson_ ? lesson_->byStart : none;
}

int TGX_Evaluator::onsetDecision(ExpectedNote& note) {
  const int d = int(analysisDelayHops_);
  const std::vector<bool>& record = note.frameRecord;
  const int size = int(record.size());
  const double window = onsetWindowFrames();
  auto passes = [](int hits, int count, double ratio) {
    return count > 0 && double(hits) / double(count) > ratio;
  };
  switch (note.type) {
    case 3: {
      const bool ok = note.pitch == 0 ? note.status == 0 : note.status == 1;
      trace("perc: %d\n", ok ? 1 : 0);
      return ok ? 2 : 0;
    }
    case 1: {
      int count = size - d;
      int first = d;
      while (first < size && !record[first]) ++first;
      if (first >= size) first = d;
      int hits = 0;
      for (int i = first; i < size; ++i) hits += record[i] ? 1 : 0;
      int verdict = passes(hits, count, onsetHitRatio()) ? 1 : 0;
      for (int i = d; i < size && i < window + d; ++i) {
        hits += record[i] ? 1 : 0;
        count += 1;
      }
      if (passes(hits, count, sustainHitRatio_)) verdict += 1;
      return verdict;
    }
    case 2:
    case 4: {
      // Without a confirmed frame after the first d the second window starts
      // at d too: the frames before it hold the audio before the note (the
      // previous note ringing), which must not confirm this one.
      int hits = 0, count = 0, last = d;
      int first = d;
      while (first < size && !record[first]) ++first;
      if (first >= size) first = d;
      for (int i = first; i < size && i < window + d; ++i) {
        hits += record[i] ? 1 : 0;
        count += 1;
        if (record[i]) last = i;
      }
      trace("\n");
      int verdict;
      if (passes(hits, count, sustainHitRatio_)) {
        verdict = 2;
      } else {
        hits = count = 0;
        for (int i = last; i < size && i < last + kSecondWindowFrames; ++i) {
          hits += record[i] ? 1 : 0;
          count += 1;
        }
        verdict = passes(hits, count, sustainHitRatio_) ? 1 : 0;
      }
      trace("%d/%d ", hits, count);
      return verdict;
    }
    default:
      return 0;
  }
}

bool TGX_Evaluator::collect(double beat, int n, const float* samples, double beatsPerSecond) {
  // Each frame gets the beat of its own newest audio, found from the block's
  // beat and the samples between the block's start and the frame's end.
  const double perSample = validTempo(beatsPerSecond) ? beatsPerSecond / sampleRate_ : 0.0;
  return AudioCollector::collect(beat, n, samples, perSample);
}

int TGX_Evaluator::resultCount() {
  adopt();
  return lesson_ ? int(lesson_->byStart.size()) : 0;
}

int TGX_Evaluator::getResults(std::vector<NoteResult>& out) {
  adopt();
  out.clear();
  if (!lesson_) return 0;
  for (ExpectedNote& note : lesson_->byStart) {
    if (out.size() == out.capacity()) break;
    out.push_back(NoteResult{note.noteId, onsetDecision(note) != 0, note.onsetDeviation});
  }
  return int(out.size());
}

const std::vector<NoteResult>& TGX_Evaluator::results() {
  adopt();
  if (!lesson_) return kNoResults;
  getResults(lesson_->results);
  return lesson_->results;
}

std::vector<NoteResult> TGX_Evaluator::getResults() {
  std::vector<NoteResult> out;
  out.reserve(size_t(resultCount()));
  getResults(out);
  return out;
}

void TGX_Evaluator::confirm(ExpectedNote& note, double time, bool correct) {
  TGX_EvaluationListener* listener = evaluationListener_.load(std::memory_order_acquire);
  // The record was reserved at set-up; a note held past that (a stalled
  // position) stops recording rather than allocate here.
  if (note.frameRecord.size() < note.frameRecord.capacity()) note.frameRecord.push_back(correct);
  if (listener) listener->pitchResult(time, note.noteId, correct);
  if (correct) {
    if (note.status == 0) {
      if (listener) listener->timingResult(note.noteId, note.length, time - note.start);
      note.onsetDeviation = time - note.start;
    }
    note.status += 1;
  }
}

void TGX_Evaluator::frameSpectrum(const float* frame, int n) {
  hannPowerSpectrum(frame, n, frameSizeLog2_.load(std::memory_order_acquire), window_.get(), windowLog2_,
                    spectrum_.get());
}

void TGX_Evaluator::takeNoteReference(const ExpectedNote& note, const float* frame, int n) {
  const int N = 1 << frameSizeLog2_.load(std::memory_order_acquire);
  frameSpectrum(frame, n);
  std::memcpy(reference_.get(), spectrum_.get(), sizeof(float) * size_t(N / 2 + 1));
  referenceNote_ = &note;
  newNoteSeen_ = false;
}

// What rose in the frame's spectrum since the note's first frame (whose
// audio is the sound before the note), read against the expected note's
// harmonics. Amplitudes are those of the spectral peaks; a peak's rise is
// how much it grew over the strongest of the three bins around it before.
struct TGX_Evaluator::SpectrumRise {
  double all = 0.0;         // amplitude of every peak read
  double allOn = 0.0;       // of the peaks on the note's harmonics
  double allBetween = 0.0;  // of the peaks between them
  double rise = 0.0;        // rise of every peak
  double on = 0.0;          // on the harmonics
  double onOdd = 0.0;       // on the odd harmonics (1st, 3rd ...)
  double between = 0.0;     // between the harmonics
  double near = 0.0;        // within half a semitone of the harmonics
};

TGX_Evaluator::SpectrumRise TGX_Evaluator::spectrumRise(const ExpectedNote& note, const float* frame, int n) {
  SpectrumRise sr;
  const int N = 1 << frameSizeLog2_.load(std::memory_order_acquire);
  frameSpectrum(frame, n);
  const float* x = spectrum_.get();
  const float* before = reference_.get();
  const double expectedHz = std::exp(note.pitch * kNoteLogStep + kNoteLogBase);
  const double binHz = double(sampleRate_) / N;
  const int low = std::max(2, int(kNewNoteLowestRatio * expectedHz / binHz));
  const int high = std::min(N / 2 - 2, int((kNewNoteHarmonics + 0.5) * expectedHz / binHz) + 1);
  forEachRisenPeak(x, before, low, high, binHz, [&](double hz, double amplitude, double risen) {
    const double ratio = hz / expectedHz;
    const double harmonic = std::round(ratio);
    const double half = std::round(2.0 * ratio);
    sr.all += amplitude;
    sr.rise += risen;
    const double off = harmonic >= 1.0 ? std::fabs(std::log(ratio / harmonic)) : 1.0;
    if (off <= kHalfSemitone) sr.near += risen;
    if (off <= kNewNoteTolerance) {
      sr.allOn += amplitude;
      sr.on += risen;
      if (int(harmonic) % 2 == 1) sr.onOdd += risen;
    } else if (int(half) % 2 == 1 && std::fabs(std::log(2.0 * ratio / half)) <= kNewNoteTolerance) {
      sr.allBetween += amplitude;
      sr.between += risen;
    }
  });
  return sr;
}

// Whether the frame shows the expected note as a new sound: what rose lies
// mostly on the note's harmonics, hardly between them where a note an
// octave lower would add partials, and partly on its odd harmonics, which
// a note an octave higher lacks. Notes that were ringing before have not
// risen, so they neither confirm nor spoil the note. The whole frame must
// not hold strong partials between the harmonics either, unless the note
// before explains them; a note repeated on the same pitch rings over
// itself, and a stroke can partly cancel the old sound's partials, so there
// the frame must be nearly free of them.
bool TGX_Evaluator::newNoteInSpectrum(const ExpectedNote& note, const float* frame, int n, int previousPitch) {
  const SpectrumRise sr = spectrumRise(note, frame, n);
  if (!(sr.rise > 0.0) || sr.rise < kNewNoteRise * sr.all) return false;
  if (sr.on < kNewNoteOnHarmonics * sr.rise) return false;
  if (sr.between > kNewNoteBetween * sr.on) return false;
  if (sr.onOdd < kNewNoteOddHarmonics * sr.on) return false;
  const double between = previousPitch == note.pitch ? kRepeatedNoteBetween : kFrameBetween;
  if (!partialsBetween(previousPitch, note.pitch) && sr.allBetween > between * sr.allOn) return false;
  return true;
}

// Whether what rose is the note an octave higher: clearly new sound, most of
// it on the expected note's harmonics, hardly any on the odd ones.
bool TGX_Evaluator::risenOctaveAbove(const SpectrumRise& sr) {
  return sr.rise > 0.0 && sr.rise >= kNewNoteRise * sr.all && sr.on >= kNewNoteOnHarmonics * sr.rise &&
         sr.onOdd < kOctaveAboveOdd * sr.on;
}

// Whether a frame periodic at the expected note is the ring of a note played
// before rather than the note: something clearly rose since the note's first
// frame, but little of it anywhere near the note's harmonics (a new note a
// semitone or more away, over the old note ringing at the expected pitch).
bool TGX_Evaluator::ringOfEarlierNote(const SpectrumRise& sr) {
  return sr.rise > 0.0 && sr.rise >= kNewNoteRise * sr.all && sr.near < kRiseNearHarmonics * sr.rise;
}

bool TGX_Evaluator::judgeSingle(const ExpectedNote& note, float peak, const float* frame, int n,
                                int previousPitch) {
  const int M = frameSizeLog2_.load(std::memory_order_acquire);
  const int N = 1 << M;
  autocorrelation(analysisBuffer_.get(), M);
  const int expectedHz = int(std::exp(note.pitch * kNoteLogStep + kNoteLogBase) + 0.5);
  float confidence = -1.0f, atExpected = -1.0f;  // "no fit" once negated back
  const float f = estimatePitch(N, analysisBuffer_.get(), frameCopy_.get(), sampleRate_, &confidence,
                                expectedHz, &atExpected);
  confidence = -confidence;
  atExpected = -atExpected;
  const bool found = f > 0.0f && std::isfinite(f);
  int played = found ? int((std::log(double(f)) - kNoteLogBase) / kNoteLogStep + 0.5) : 0;
  if (confidence > 0.5f) played = 0;  // no clear period: no pitch
  if (note.pitch == 0) {
    // A rest: confirmed by a quiet frame (judged before the gain, which
    // raises silence up to 10000 times), by a frame with no period, or by
    // one whose period is not clear (the noise of a room or a pickup).
    const bool quiet = peak < kRestPeakThreshold;
    trace("%d.", played);
    return quiet || played == 0;
  }
  // A frame periodic at the expected note's lag counts as that note when the
  // estimator found no clear period or chose a lag harmonically related to
  // it (an octave, a twelfth...). A note a semitone or a tone away is also
  // fairly periodic at the expected lag, and stays what it is.
  if (atExpected < 0.15f && harmonicallyRelated(played, note.pitch)) played = note.pitch;
  // A frame periodic at half (or a quarter of) the expected period holds
  // the note an octave (or two) higher: that period fits the expected lag
  // too, so the estimator may choose either. Without octave tolerance such
  // a frame is not the expected note. (The estimator left the negated
  // normalised difference in the buffer.)
  const bool octaveTolerance = octaveTolerance_.load(std::memory_order_acquire);
  float halfFit = 2.0f;  // the fit at half the expected period (2: not read)
  if (played == note.pitch && !octaveTolerance) {
    const int lag = sampleRate_ / expectedHz;
    const int minLag = int(float(sampleRate_) / kPitchMaxHz);
    for (int div : {2, 4}) {
      const int l = (lag + div / 2) / div;
      if (l - 1 <= minLag || l + 1 >= N) break;
      const float* d = analysisBuffer_.get();
      const float fit = -std::max({d[l - 1], d[l], d[l + 1]});
      if (div == 2) halfFit = fit;
      if (fit < kClearOctaveAbove) {
        played = note.pitch + (div == 2 ? 12 : 24);
        break;
      }
    }
  }
  // Notes played before may still ring under this one (a guitar string
  // sounds on after the next is struck), and the frame then holds several
  // notes: the estimator finds no clear period, or the long common period
  // of the mixture, or the note before. Then the note counts when the
  // spectrum shows it as the new sound. A clear period an octave below is
  // taken for the note an octave lower (unless the note before was that
  // one), and a period of any other note stays what it is.
  // Conversely a frame periodic at the expected note may hold only the ring
  // of the note before, with the note played now a semitone or more away:
  // from the frames the onset decision reads on, such a frame does not count
  // when the spectrum's rise lies elsewhere. (A note repeated on the same
  // pitch is its own ring, and is left to the period.)
  // Without octave tolerance, a frame periodic at the expected note whose
  // half period fits too is taken for the note an octave higher when what
  // rose since the note's first frame lies on the expected note's even
  // harmonics only (the new note's own) and not on its odd ones.
  // The checks read only as far as the onset decision of a note of type 2
  // or 4 can read (the end of its second window); later frames, where what
  // rang before has died away, are judged by the period alone and cost no
  // spectrum.
  const size_t index = note.frameRecord.size();
  const bool checked = referenceNote_ == &note &&
                       index < size_t(analysisDelayHops_ + onsetWindowFrames()) + kSecondWindowFrames;
  if (index == 0) {
    takeNoteReference(note, frame, n);
  } else if (checked && played != note.pitch) {
    const bool ringing = played == 0 || played < note.pitch - 12 ||
                         (played == note.pitch - 12 && confidence >= kClearOctaveBelow) ||
                         (previousPitch > 0 && played == previousPitch);
    const bool early = index <= size_t(analysisDelayHops_) + kNewNoteSeenFrames;
    if (ringing && (early || newNoteSeen_) && newNoteInSpectrum(note, frame, n, previousPitch)) {
      played = note.pitch;
      if (early) newNoteSeen_ = true;
    }
  } else if (checked) {
    const bool octaveOpen = !octaveTolerance && halfFit < kOpenOctaveFit;
    const bool ringOpen = index >= size_t(analysisDelayHops_) && previousPitch != note.pitch;
    if (octaveOpen || ringOpen) {
      const SpectrumRise sr = spectrumRise(note, frame, n);
      if (octaveOpen && risenOctaveAbove(sr)) played = note.pitch + 12;
      else if (ringOpen && ringOfEarlierNote(sr)) played = 0;
    }
  }
  trace("%d.", played);
  if (played == note.pitch) return true;
  return octaveTolerance_.load(std::memory_order_acquire) &&
         (played == note.pitch + 12 || played == note.pitch - 12);
}

// The attack check of notes judged together. Notes that start in the same
// frame form a group, whose reference is that frame's spectrum (the sound
// before them); from then on, as far as the onset decision of a note of type
// 2 or 4 reads, each frame is read against it (TGX_AttackCheck). Notes held
// from before have not risen, so the group's attack shows alone. A note is
// confirmed in a frame where its own partials show its attack, once they
// showed in its first frames. Where two or three notes are judged together,
// all of them must be present: a note is refused in a frame where the group
// was struck and nothing sounds at its own partials (left out, or another
// note played in its place), once the group's stroke showed in its first
// frames. Four notes and more pass with three present, by the salience;
// the attack check only confirms theirs. Elsewhere the frame cannot tell,
// and the salience decides. Fills lesson.attackVerdict.
void TGX_Evaluator::judgeAttacks(const float* frame, int m) {
  Lesson& lesson = *lesson_;
  const int A = int(lesson.active.size());
  std::fill(lesson.attackVerdict.begin(), lesson.attackVerdict.end(), TGX_AttackCheck::kUndecided);
  const size_t limit = size_t(analysisDelayHops_ + onsetWindowFrames()) + kSecondWindowFrames;
  const size_t early = size_t(analysisDelayHops_) + kNewNoteSeenFrames;
  auto indexOf = [&](int k) { return lesson.byStart[size_t(lesson.active[k])].frameRecord.size(); };
  // The spectrum is read only while a note takes its reference or may be
  // judged by its attack.
  bool wanted = false;
  for (int k = 0; k < A; ++k) {
    const size_t i = size_t(lesson.active[k]);
    const size_t index = indexOf(k);
    wanted = wanted || index == 0 ||
             (index < limit && (index <= early || lesson.attackSeen[i]) &&
              attackCheck_->hasReference(lesson.attackFrame[i]));
  }
  if (!wanted) return;
  attackCheck_->readFrame(frame, m, frameSizeLog2_.load(std::memory_order_acquire), sampleRate_);

  // Notes starting with this frame share its spectrum as their reference.
  bool kept = false;
  for (int k = 0; k < A; ++k) {
    const size_t i = size_t(lesson.active[k]);
    if (indexOf(k) != 0) continue;
    if (!kept) attackCheck_->keepReference(frameSerial_);
    kept = true;
    lesson.attackFrame[i] = frameSerial_;
    lesson.attackSeen[i] = 0;
  }

  // A group is the active notes with the same reference and the same index
  // (a note of the group that left and came back is judged apart).
  auto inGroup = [&](int k, int g) {
    const size_t i = size_t(lesson.active[k]), gi = size_t(lesson.active[g]);
    return lesson.attackFrame[i] == lesson.attackFrame[gi] && indexOf(k) == indexOf(g) &&
           lesson.byStart[i].pitch > 0;
  };
  // Only where every note judged must be present is an absent one refused.
  const bool refuses = A <= TGX_AttackCheck::kMaxAbsentGroup;
  int members[TGX_AttackCheck::kMaxGroup];
  int pitches[TGX_AttackCheck::kMaxGroup];
  TGX_AttackCheck::Verdict verdicts[TGX_AttackCheck::kMaxGroup];
  for (int g = 0; g < A; ++g) {
    const size_t gi = size_t(lesson.active[g]);
    const size_t index = indexOf(g);
    if (index == 0 || index >= limit || lesson.byStart[gi].pitch <= 0) continue;
    bool judged = false;
    for (int k = 0; k < g; ++k) judged = judged || inGroup(k, g);
    if (judged) continue;
    if (index > early && !lesson.attackSeen[gi]) continue;
    int count = 0;
    bool fits = true;
    for (int k = g; k < A; ++k) {
      if (!inGroup(k, g)) continue;
      if (count == TGX_AttackCheck::kMaxGroup) {
        fits = false;
        break;
      }
      members[count] = k;
      pitches[count++] = lesson.byStart[size_t(lesson.active[k])].pitch;
    }
    if (!fits) continue;
    const bool shown = lesson.attackSeen[gi] & kGroupStruck;
    const bool struck = attackCheck_->judgeGroup(lesson.attackFrame[gi], pitches, count, verdicts, shown);
    for (int c = 0; c < count; ++c) {
      const int k = members[c];
      const size_t i = size_t(lesson.active[k]);
      if (index <= early) {
        if (struck) lesson.attackSeen[i] |= kGroupStruck;
        if (verdicts[c] == TGX_AttackCheck::kStruck) lesson.attackSeen[i] |= kNoteStruck;
      }
      // A note's own attack confirms its later frames only when it showed in
      // its first ones (a note played early rises in the last frames of the
      // note before, which must not confirm a wrong expected note).
      if (verdicts[c] == TGX_AttackCheck::kStruck && !(lesson.attackSeen[i] & kNoteStruck)) continue;
      if (verdicts[c] == TGX_AttackCheck::kAbsent && (!refuses || !(lesson.attackSeen[i] & kGroupStruck))) continue;
      lesson.attackVerdict[size_t(k)] = verdicts[c];
    }
  }
}

void TGX_Evaluator::judgePercussion(double time, bool jump20) {
  TGX_EvaluationListener* listener = evaluationListener_.load(std::memory_order_acquire);
  std::vector<ExpectedNote>& notes = lesson_->byStart;
  const std::vector<int>& active = lesson_->active;
  if (!jump20) {
    for (int i : active) {
      ExpectedNote& n = notes[i];
      if (n.pitch == 0) listener->pitchResult(time, n.noteId, n.status != 2);
    }
  } else {
    for (int i : active) {
      ExpectedNote& n = notes[i];
      const double quarter = n.length / 4.0;
      if (n.pitch == 0) {
        if (time < n.start + n.length - quarter) n.status = 2;  // a stroke during the rest
        listener->pitchResult(time, n.noteId, n.status != 2);
        continue;
      }
      const double tempo = validTempo(n.tempo) ? double(n.tempo) : slotTempo(EvaluationSlot{});
      const double late = std::max(n.start + n.length - 0.25 * tempo, n.start + 0.5 * n.length);
      if (n.status == 0 && n.frames < analysisDelayHops_ + 32) {
        n.status = 1;
        n.onsetFrame = n.frames;
        listener->pitchResult(time, n.noteId, true);
        listener->timingResult(n.noteId, n.length, time - n.start);
        n.onsetDeviation = time - n.start;
      } else if (n.frames - n.onsetFrame > analysisDelayHops_ + 8 && time < late) {
        n.status = 2;  // an extra or late stroke
      }
      listener->pitchResult(time, n.noteId, n.status == 1);
    }
  }
  for (int i : active) {
    ExpectedNote& n = notes[i];
    n.frames += 1;
    listener->pitchResult(time, n.noteId, n.pitch == 0 ? n.status == 0 : n.status == 1);
  }
}

void TGX_Evaluator::judgeSeveral(double time, int n, bool chord, const float* frame, int m) {
  TGX_EvaluationListener* listener = evaluationListener_.load(std::memory_order_acquire);
  Lesson& lesson = *lesson_;
  const int M = frameSizeLog2_.load(std::memory_order_acquire);
  powerSpectrum(analysisBuffer_.get(), M, kPowerSpectrumLog);
  noteSalience(analysisBuffer_.get(), n, sampleRate_, lowNote_, highNote_, salience_);
  const double S = chord ? chordSalienceThreshold_ : polySalienceThreshold_;
  const double R = chord ? chordMatchRatio_ : polyMatchRatio_;
  const int A = int(lesson.active.size());
  int present = 0;
  for (int k = 0; k < A; ++k) {
    ExpectedNote& note = lesson.byStart[lesson.active[k]];
    const double s = noteSalienceAt(salience_, lowNote_, highNote_, note.pitch);
    if (s >= S) ++present;
    lesson.activePitches[k] = note.pitch;
    lesson.activeSalienceFlags[k] = s > S ? 1.0f : 0.0f;
    note.frames += 1;
  }
  bool computed = false, passes = false;
  if (present == A || present >= 3) {
    computed = true;
    const double ratio = harmonicMatchRatio(salience_, lowNote_, highNote_, A, lesson.activePitches.data());
    passes = ratio >= R;
  }
  judgeAttacks(frame, m);
  for (int k = 0; k < A; ++k) {
    ExpectedNote& note = lesson.byStart[lesson.active[k]];
    if (lesson.attackVerdict[size_t(k)] != TGX_AttackCheck::kUndecided) {
      confirm(note, time, lesson.attackVerdict[size_t(k)] == TGX_AttackCheck::kStruck);
    } else if (computed) {
      confirm(note, time, passes);
    } else {
      listener->pitchResult(time, note.noteId, lesson.activeSalienceFlags[k] > S);
      if (note.frameRecord.size() < note.frameRecord.capacity()) note.frameRecord.push_back(false);
    }
  }
}

void TGX_Evaluator::process(int n, float* frame, double time) {
  adopt();
  if (++frameSerial_ == 0) {
    // The serials wrapped: references tagged with old ones must not match.
    attackCheck_->forgetReferences();
    frameSerial_ = 1;
  }
  traceLength_ = 0;
  const bool pitchDetection = pitchDetection_.load(std::memory_order_acquire);
  if (!(time > startBeat_.load(std::memory_order_relaxed) || pitchDetection)) return;

  const int M = frameSizeLog2_.load(std::memory_order_acquire);
  const int N = 1 << M;
  if (n != N) trace("ERROR: mismatch frame size: %d vs. %d\n", n, N);
  const int m = std::clamp(n, 0, N);  // never more than the buffers hold

  // Gain: louder input lowers it at once, quieter input raises it slowly.
  float peak = 0.0f;
  for (int i = 0; i < m; ++i) peak = std::max(peak, std::fabs(frame[i]));
  double g = peak > 0.0f ? 1.0 / peak : 10000.0;
  g = std::clamp(g, 1.0, 10000.0);
  gain_ = gain_ > g ? g : 0.95 * gain_ + 0.05 * g;

  float* buffer = analysisBuffer_.get();
  float* copy = frameCopy_.get();
  const float scale = float(gain_);
  for (int i = 0; i < m; ++i) copy[i] = frame[i] * scale;
  std::fill(copy + m, copy + N, 0.0f);
  std::memcpy(buffer, copy, sizeof(float) * size_t(N));
  const int hop = std::min(hopSize_.load(std::memory_order_acquire), m);
  std::memcpy(hopCopy_.get(), frame + (m - hop), sizeof(float) * size_t(hop));

  if (pitchDetection) {
    autocorrelation(buffer, M);
    float confidence = 1.0f, atExpected = 1.0f;
    // The tuner shows cents, so its period is refined without bias.
    const float f = estimatePitchPrecise(N, buffer, copy, sampleRate_, &confidence, 8, &atExpected);
    const double midi = f > 0.0f ? (std::log(double(f)) - kNoteLogBase) / kNoteLogStep
                                 : -std::numeric_limits<double>::infinity();
    if (TGX_PitchListener* listener = pitchListener_.load(std::memory_order_acquire))
      listener->pitchDetected(midi);
    // The note analyses start again from the scaled frame.
    std::memcpy(buffer, copy, sizeof(float) * size_t(N));
  }

  TGX_EvaluationListener* listener = evaluationListener_.load(std::memory_order_acquire);
  // time is the frame's own beat: the slot is the one its audio was played in
  // (less the input latency held in the time offset).
  const int slotIndex = findSlot(time, 0.0, true);
  if (slotIndex < 0 || !listener || !lesson_) {
    flushTrace();
    return;
  }
  Lesson& lesson = *lesson_;
  const EvaluationSlot& slot = lesson.grid[slotIndex];

  // Notes that start and end with this frame.
  lesson.current.clear();
  for (int32_t i : slot.notes) {
    if (lesson.current.size() == lesson.current.capacity()) break;
    lesson.current.push_back(i);
    auto it = std::find(lesson.active.begin(), lesson.active.end(), i);
    if (it != lesson.active.end()) {
      *it = -1;
      continue;
    }
    ExpectedNote& note = lesson.byStart[i];
    listener->noteStarted(note.noteId, note.pitch);
    // Judged afresh: nothing of an earlier pass counts.
    clearVerdict(lesson, size_t(i));
  }
  for (int i : lesson.active) {
    if (i < 0) continue;
    ExpectedNote& note = lesson.byStart[i];
    listener->onsetResult(note.noteId, onsetDecision(note));
  }
  lesson.active.swap(lesson.current);

  const int A = int(lesson.active.size());
  enum { kNone, kPercussion, kSingle, kSeveral, kChord } method = kNone;
  if (slot.type == 3) method = kPercussion;
  else if ((slot.type == 1 || slot.type == 2) && A == 1) method = kSingle;
  else if ((slot.type == 1 || slot.type == 2) && A > 1) method = kSeveral;
  else if (slot.type == 4 && A > 0) method = kChord;

  // Onset features of the newest samples.
  const int hopLog2 = hopSizeLog2_.load(std::memory_order_acquire);
  const float centroid = float(upperHalfCentroid(hopCopy_.get(), hopLog2));
  const double rms = upperHalfRms(hopCopy_.get(), hopLog2);
  const double ratio = double(centroid) / double(previousCentroid_);
  previousCentroid_ = centroid;
  const bool loud = rms > 0.001;
  const bool jump4 = loud && ratio > 4.0;
  const bool jump20 = loud && ratio > 20.0;
  if (!jump4) trace("-");
  if (jump20) trace("!");

  switch (method) {
    case kPercussion:
      judgePercussion(time, jump20);
      break;
    case kSingle: {
      ExpectedNote& note = lesson.byStart[lesson.active[0]];
      confirm(note, time, judgeSingle(note, peak, frame, m, lesson.previousPitch[size_t(lesson.active[0])]));
      break;
    }
    case kSeveral:
      judgeSeveral(time, N, false, frame, m);
      break;
    case kChord:
      judgeSeveral(time, N, true, frame, m);
      break;
    case kNone:
      break;
  }
  flushTrace();
}

void TGX_Evaluator::flushTrace() {
  if (traceLength_ == 0) return;
  if (TGX_TraceSink* sink = traceSink_.load(std::memory_order_acquire)) {
    traceBuffer_[traceLength_] = '\0';
    sink->traceLine(traceBuffer_);
  }
  traceLength_ = 0;
}
