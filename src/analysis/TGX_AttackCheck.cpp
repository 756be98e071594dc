#include "TGX_AttackCheck.h"

#include "TGX_RisenPeaks.h"
#include "vlSpectral.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxFrameFloats = 1 << TGX_AttackCheck::kMaxFrameLog2;
constexpr int kReferenceFloats = kMaxFrameFloats / 2 + 1;
constexpr double kLn2 = 0.6931471805599453;
// Peaks are read from half a semitone below the group's lowest note: lower
// down a stroke's first frames hold the thump of the pluck (the onset's
// spread), which is no note and would hide the group's own rise.
constexpr double kLowestCents = -50.0;

double centsToLog(double cents) { return cents / 1200.0 * kLn2; }

}  // namespace

TGX_AttackCheck::TGX_AttackCheck()
    : spectrum_(std::make_unique<float[]>(kMaxFrameFloats)),
      window_(std::make_unique<float[]>(kMaxFrameFloats)),
      references_(std::make_unique<float[]>(size_t(kReferences) * kReferenceFloats)) {}

TGX_AttackCheck::~TGX_AttackCheck() = default;

void TGX_AttackCheck::readFrame(const float* frame, int n, int frameLog2, int sampleRate) {
  frameLog2 = std::clamp(frameLog2, 1, kMaxFrameLog2);
  if (frameLog2 != frameLog2_) forgetReferences();  // spectra of another size say nothing
  frameLog2_ = frameLog2;
  sampleRate_ = sampleRate;
  hannPowerSpectrum(frame, n, frameLog2, window_.get(), windowLog2_, spectrum_.get());
}

void TGX_AttackCheck::keepReference(uint32_t serial) {
  if (serial == 0 || frameLog2_ == 0) return;
  const int slot = nextReference_;
  nextReference_ = (nextReference_ + 1) % kReferences;
  std::memcpy(references_.get() + size_t(slot) * kReferenceFloats, spectrum_.get(),
              sizeof(float) * size_t((1 << frameLog2_) / 2 + 1));
  referenceSerial_[slot] = serial;
}

const float* TGX_AttackCheck::reference(uint32_t serial) const {
  if (serial == 0) return nullptr;
  for (int r = 0; r < kReferences; ++r)
    if (referenceSerial_[r] == serial) return references_.get() + size_t(r) * kReferenceFloats;
  return nullptr;
}

bool TGX_AttackCheck::hasReference(uint32_t serial) const { return reference(serial) != nullptr; }

void TGX_AttackCheck::forgetReferences() { std::fill(std::begin(referenceSerial_), std::end(referenceSerial_), 0u); }

bool TGX_AttackCheck::judgeGroup(uint32_t serial, const int* pitches, int count, Verdict* verdicts) const {
  for (int k = 0; k < count; ++k) verdicts[k] = kUndecided;
  const float* before = reference(serial);
  if (!before || count <= 0 || count > kMaxGroup || frameLog2_ == 0) return false;
  const int N = 1 << frameLog2_;
  const double binHz = double(sampleRate_) / N;

  double f0[kMaxGroup];
  double lowHz = 1e9, highHz = 0.0;
  for (int k = 0; k < count; ++k) {
    if (pitches[k] <= 0) return false;
    f0[k] = std::exp(pitches[k] * kNoteLogStep + kNoteLogBase);
    lowHz = std::min(lowHz, f0[k]);
    highHz = std::max(highHz, f0[k]);
  }

  // The partials of each note that are its own: no harmonic of another note
  // of the group lies within merging distance or twice the tolerance, and
  // the same harmonic a semitone lower (the nearer neighbour) lies clear of
  // it. A rise read there can only be this note's.
  const double shareRatio = std::exp(centsToLog(kShareCents)) - 1.0;
  const double semitoneBelow = 1.0 - std::exp(-kNoteLogStep);
  // A peak's ratio to a note's fundamental times these is its ratio to the
  // fundamental of the note a semitone below and above.
  const double semitoneRatio[2] = {std::exp(kNoteLogStep), std::exp(-kNoteLogStep)};
  // Whether a partial at hz lies clear of every harmonic of the group's
  // notes other than k (and other than those of pitch skip).
  auto clearOfOthers = [&](double hz, int k, int skip) {
    const double apart = std::max(kMergeBins * binHz, hz * shareRatio);
    for (int o = 0; o < count; ++o) {
      if (o == k || pitches[o] == skip) continue;
      const double j = std::max(1.0, std::round(hz / f0[o]));
      if (std::fabs(hz - j * f0[o]) <= apart) return false;
    }
    return true;
  };
  bool own[kMaxGroup][kHarmonics + 1] = {};
  // The same harmonics of the notes a semitone below and above, where they
  // too lie clear of the group's other notes (the neighbour itself aside,
  // when it is one of them): what rises there is the neighbour's.
  bool neighbourOwn[kMaxGroup][2][kHarmonics + 1] = {};
  bool hasOwn[kMaxGroup] = {}, canBeAbsent[kMaxGroup] = {}, lowOdd[kMaxGroup] = {};
  for (int k = 0; k < count; ++k) {
    for (int h = 1; h <= kHarmonics; ++h) {
      const double hz = h * f0[k];
      const bool mine = hz * semitoneBelow > kMergeBins * binHz && clearOfOthers(hz, k, 0);
      own[k][h] = mine;
      for (int side = 0; side < 2; ++side)
        neighbourOwn[k][side][h] = mine && clearOfOthers(hz / semitoneRatio[side], k, pitches[k] + (side ? 1 : -1));
      hasOwn[k] = hasOwn[k] || mine;
      canBeAbsent[k] = canBeAbsent[k] || (mine && h <= kAbsentHarmonics);
      lowOdd[k] = lowOdd[k] || (mine && h % 2 == 1 && h <= kOddHarmonics);
    }
  }

  const int low = std::max(2, int(std::exp(centsToLog(kLowestCents)) * lowHz / binHz));
  const int high = std::min(N / 2 - 2, int((kHarmonics + 0.5) * highHz / binHz) + 1);
  if (low > high) return false;
  // Ratios within a tolerance of a whole multiple h lie between h / w and
  // h * w (no logarithm per peak).
  const double onWidth = std::exp(centsToLog(kOnHarmonicCents));
  const double nearWidth = std::exp(centsToLog(kNearGroupCents));
  auto within = [](double ratio, double h, double width) { return ratio * width >= h && ratio <= h * width; };
  double all = 0.0, rise = 0.0, nearGroup = 0.0;
  double ownRise[kMaxGroup] = {}, ownOdd[kMaxGroup] = {}, ownAmplitude[kMaxGroup] = {};
  double neighbourRise[kMaxGroup][2] = {};
  const bool read = forEachRisenPeak(spectrum_.get(), before, low, high, binHz, [&](double hz, double amplitude,
                                                                                  double risen) {
    all += amplitude;
    rise += risen;
    bool near = false;
    for (int k = 0; k < count; ++k) {
      const double ratio = hz / f0[k];
      const double h = std::round(ratio);
      if (h < 1.0 || h > kHarmonics) continue;
      near = near || within(ratio, h, nearWidth);
      if (own[k][int(h)] && within(ratio, h, onWidth)) {
        ownAmplitude[k] += amplitude;
        ownRise[k] += risen;
        if (int(h) % 2 == 1) ownOdd[k] += risen;
      }
      // The same harmonics of the notes a semitone below and above.
      for (int side = 0; side < 2; ++side) {
        const double nratio = ratio * semitoneRatio[side];
        const double nh = std::round(nratio);
        if (nh >= 1.0 && nh <= kHarmonics && neighbourOwn[k][side][int(nh)] && within(nratio, nh, onWidth))
          neighbourRise[k][side] += risen;
      }
    }
    if (near) nearGroup += risen;
  });
  if (!read) return false;
  // A note that sounds has something at its own partials, struck now or
  // ringing from before; where nothing is there, it does not sound.
  bool anyAbsent = false;
  for (int k = 0; k < count; ++k) {
    if (canBeAbsent[k] && ownAmplitude[k] < kAbsentShare * all) {
      verdicts[k] = kAbsent;
      anyAbsent = true;
    }
  }
  const bool struck = rise > 0.0 && rise >= kStruckRise * all;
  if (!struck || anyAbsent || nearGroup < kNearGroup * rise) return struck;
  // The group's attack shows when every note that has partials of its own
  // shows its own rise there: a chord with a note left out or played wrong
  // is not the chord written, and confirms none of its notes.
  double groupOwn = 0.0;
  for (int k = 0; k < count; ++k) groupOwn += ownRise[k];
  // A note whose own partials are all high harmonics (a low note under its
  // fifth and octave) has little of the rise there even when struck: its
  // own partials need only show a rise the neighbours do not explain.
  bool shows = true;
  for (int k = 0; k < count && shows; ++k) {
    if (!hasOwn[k]) continue;
    const bool shares = canBeAbsent[k] ? ownRise[k] >= kOwnShare * rise && ownRise[k] >= kGroupOwnShare * groupOwn
                                       : ownRise[k] >= kHighOwnShare * rise;
    shows = shares && (!lowOdd[k] || ownOdd[k] >= kOddShare * ownRise[k]) &&
            ownRise[k] >= kNeighbourRatio * std::max(neighbourRise[k][0], neighbourRise[k][1]);
  }
  for (int k = 0; k < count && shows; ++k)
    if (hasOwn[k]) verdicts[k] = kStruck;
  return true;
}
