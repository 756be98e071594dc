#include "TGX_AttackCheck.h"

#include "TGX_RisenPeaks.h"
#include "vlSpectral.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxFrameFloats = 1 << TGX_AttackCheck::kMaxFrameLog2;
// The noise of a spectrum is read per block of kNoiseBlock bins: the
// kNoiseKept-th weakest bin of the block and the blocks beside it (a low
// percentile of some fifty bins) is the noise of every bin in the block.
constexpr int kNoiseBlock = 16;
constexpr int kNoiseKept = 5;
constexpr int kNoiseBlocks = kMaxFrameFloats / 2 / kNoiseBlock;
constexpr int kSpectrumFloats = kMaxFrameFloats / 2 + 1;
// A reference is its spectrum and the noise of its blocks.
constexpr int kReferenceFloats = kSpectrumFloats + kNoiseBlocks;
constexpr double kLn2 = 0.6931471805599453;
// Peaks are read from half a semitone below the group's lowest note: lower
// down a stroke's first frames hold the thump of the pluck (the onset's
// spread), which is no note and would hide the group's own rise.
constexpr double kLowestCents = -50.0;

double centsToLog(double cents) { return cents / 1200.0 * kLn2; }

using Check = TGX_AttackCheck;

// The notes of a group and the part of the spectrum read for them.
struct Group {
  const int* pitches = nullptr;
  int count = 0;
  double f0[Check::kMaxGroup] = {};
  double binHz = 0.0;
  int low = 0, high = 0;  // the bins read
  int last = 0;           // the last bin whose neighbours are in the spectrum
};

// Which partials of a note are its own, and what may be asked of them.
struct OwnPartials {
  // Harmonic h lies near no harmonic of the group's other notes: a rise
  // there can only be this note's.
  bool own[Check::kHarmonics + 1] = {};
  // The same harmonic of the note a semitone below (side 0) and above
  // (side 1) lies clear of the group's notes too: what rises there is that
  // neighbour's, the note a player may have struck in this one's place.
  bool neighbour[2][Check::kHarmonics + 1] = {};
  bool any = false;     // some partial is its own
  bool low = false;     // one of its lowest harmonics is: a guitar note always sounds there
  bool lowOdd = false;  // its fundamental or third harmonic is (the note an octave up lacks them)
};

// What the frame shows against the reference, over the peaks read.
struct Evidence {
  double all = 0.0;        // the peaks' amplitude
  double rise = 0.0;       // how much of it rose since the reference
  double nearGroup = 0.0;  // the rise near the group's harmonics
  // What rose at a note's own partials that stand clear of the side lobes
  // of stronger peaks nearby, on all of them and on the odd ones.
  double ownRise[Check::kMaxGroup] = {};
  double ownOdd[Check::kMaxGroup] = {};
  // What sounds at a note's own partials over the noise, and what of that
  // rose, and the same at the same harmonics of the group's other notes
  // (the loudest of them at each): a note played is not far under the
  // others.
  double ownLevel[Check::kMaxGroup] = {};
  double othersLevel[Check::kMaxGroup] = {};
  double ownRisen[Check::kMaxGroup] = {};
  double othersRisen[Check::kMaxGroup] = {};
  double neighbourRise[Check::kMaxGroup][2] = {};
};

// The frequencies of a semitone's ratio below and above: a partial's ratio
// to a note's fundamental times these is its ratio to the fundamental of
// the note a semitone below and above.
const double kSemitoneRatio[2] = {std::exp(kNoteLogStep), std::exp(-kNoteLogStep)};
// Ratios within a tolerance of a whole multiple h lie between h / w and
// h * w (no logarithm per peak).
const double kOnWidth = std::exp(centsToLog(TGX_AttackCheck::kOnHarmonicCents));
const double kNearWidth = std::exp(centsToLog(TGX_AttackCheck::kNearGroupCents));
// A partial within this share of its frequency of another is shared.
const double kShareRatio = std::exp(centsToLog(TGX_AttackCheck::kShareCents)) - 1.0;

bool describeGroup(const int* pitches, int count, int N, int sampleRate, Group& group) {
  group.pitches = pitches;
  group.count = count;
  group.binHz = double(sampleRate) / N;
  double lowHz = 1e9, highHz = 0.0;
  for (int k = 0; k < count; ++k) {
    if (pitches[k] <= 0) return false;
    group.f0[k] = std::exp(pitches[k] * kNoteLogStep + kNoteLogBase);
    lowHz = std::min(lowHz, group.f0[k]);
    highHz = std::max(highHz, group.f0[k]);
  }
  group.low = std::max(2, int(std::exp(centsToLog(kLowestCents)) * lowHz / group.binHz));
  group.last = N / 2 - 2;
  group.high = std::min(group.last, int((Check::kHarmonics + 0.5) * highHz / group.binHz) + 1);
  return group.low <= group.high;
}

// Whether a partial at hz lies clear of every harmonic of the group's notes
// other than k: no harmonic within merging distance or twice the tolerance.
bool clearOfOthers(const Group& group, double hz, int k) {
  const double apart = std::max(Check::kMergeBins * group.binHz, hz * kShareRatio);
  for (int o = 0; o < group.count; ++o) {
    if (o == k) continue;
    const double j = std::max(1.0, std::round(hz / group.f0[o]));
    if (std::fabs(hz - j * group.f0[o]) <= apart) return false;
  }
  return true;
}

bool inGroup(const Group& group, int pitch) {
  for (int o = 0; o < group.count; ++o)
    if (group.pitches[o] == pitch) return true;
  return false;
}

// The partials each note can be read at: its own harmonics (a harmonic too
// low to lie apart from the same harmonic a semitone lower is none), and of
// those, the ones whose semitone neighbours' harmonics are clear of the
// group. A neighbour that is itself a note of the group is struck with the
// note, so its rise says nothing against it: it is not read.
void findOwnPartials(const Group& group, OwnPartials* own) {
  const double semitoneBelow = 1.0 - std::exp(-kNoteLogStep);
  for (int k = 0; k < group.count; ++k) {
    OwnPartials& o = own[k];
    bool neighbourInGroup[2];
    for (int side = 0; side < 2; ++side) neighbourInGroup[side] = inGroup(group, group.pitches[k] + (side ? 1 : -1));
    for (int h = 1; h <= Check::kHarmonics; ++h) {
      const double hz = h * group.f0[k];
      const bool mine = hz * semitoneBelow > Check::kMergeBins * group.binHz && clearOfOthers(group, hz, k);
      o.own[h] = mine;
      for (int side = 0; side < 2; ++side)
        o.neighbour[side][h] = mine && !neighbourInGroup[side] && clearOfOthers(group, hz / kSemitoneRatio[side], k);
      o.any = o.any || mine;
      o.low = o.low || (mine && h <= Check::kAbsentHarmonics);
      o.lowOdd = o.lowOdd || (mine && h % 2 == 1 && h <= Check::kOddHarmonics);
    }
  }
}

// The noise of the blocks first to last of the power spectrum x (bins
// below end; bin 0, the mean, is none) into noise, indexed by block:
// partials take a few bins each, so the bins between them and beside the
// group set it: the room's noise where there is some, else the window's
// far lobes.
void findNoise(const float* x, int first, int last, int end, float* noise) {
  const int blocks = (end - 1) / kNoiseBlock + 1;
  const int from = std::max(0, first - 1), to = std::min(blocks - 1, last + 1);
  // Each block's weakest bins, in rising order.
  float weakest[kNoiseBlocks + 2][kNoiseKept];
  for (int j = from; j <= to; ++j) {
    float* w = weakest[j - from];
    std::fill(w, w + kNoiseKept, HUGE_VALF);
    for (int i = std::max(1, j * kNoiseBlock); i < std::min(end, (j + 1) * kNoiseBlock); ++i) {
      const float v = x[i];
      if (!(v < w[kNoiseKept - 1])) continue;
      int m = kNoiseKept - 1;
      for (; m > 0 && w[m - 1] > v; --m) w[m] = w[m - 1];
      w[m] = v;
    }
  }
  // The kNoiseKept-th weakest of a block and its neighbours: their lists
  // merged that far.
  for (int j = first; j <= last; ++j) {
    const int a = std::max(from, j - 1) - from, b = std::min(to, j + 1) - from;
    int at[3] = {0, 0, 0};
    float v = 0.0f;
    for (int m = 0; m < kNoiseKept; ++m) {
      int pick = a;
      for (int q = a + 1; q <= b; ++q)
        if (weakest[q][at[q - a]] < weakest[pick][at[pick - a]]) pick = q;
      v = weakest[pick][at[pick - a]];
      at[pick - a] += 1;
    }
    noise[j] = v;
  }
}

// The peak of the power spectrum x on a partial at hz (its vertex within
// the tolerance of hz), however weak: its bin (0 where there is none), its
// amplitude, and how much that grew over the strongest of the three bins
// around it in the reference. Its level is what of it stands out of the
// noise there: the amplitude of its power over the power the noise's own
// peaks seldom pass. The noise is read in this frame and in the reference,
// and the lower taken: a room's noise is in both, while a stroke's first
// frames spread the pluck over the bins around (no noise a string could
// hide in), and the dense partials of a low chord raise the bins between
// them only while they sound.
struct Partial {
  int bin = 0;
  double amplitude = 0.0;
  double risen = 0.0;
  double level = 0.0;
};
Partial partialAt(const float* x, const float* before, const float* noise, const float* noiseBefore, double hz,
                  const Group& group) {
  const int b0 = int(hz / group.binHz);
  Partial best;
  for (int b = std::max(b0, group.low); b <= std::min(b0 + 1, group.high); ++b) {
    if (!isSpectralPeak(x, b)) continue;
    const double ratio = peakVertexBin(x, b) * group.binHz / hz;
    const double amplitude = std::sqrt(double(x[b]));
    if (ratio * kOnWidth >= 1.0 && ratio <= kOnWidth && amplitude > best.amplitude) best = {b, amplitude, 0.0, 0.0};
  }
  if (best.bin == 0) return best;
  best.risen = peakRise(x, before, best.bin);
  const int block = best.bin / kNoiseBlock;
  const double floor = Check::kNoisePeaks * double(std::min(noise[block], noiseBefore[block]));
  const double power = double(x[best.bin]);
  best.level = power > floor ? std::sqrt(power - floor) : 0.0;
  return best;
}

// Whether a partial stands clear of the side lobes of the stronger peaks a
// few bins away (a neighbouring note's partial, beating with it): a peak
// under kLobeShare of one of them is its lobe, not a note of its own.
bool clearOfLobes(const float* x, const Partial& p, const Group& group) {
  float nearby = 0.0f;
  const int from = std::max(2, p.bin - Check::kLobeBins), to = std::min(group.last, p.bin + Check::kLobeBins);
  for (int b = from; b <= to; ++b)
    if (std::abs(b - p.bin) > 1 && isSpectralPeak(x, b)) nearby = std::max(nearby, x[b]);
  return p.amplitude >= Check::kLobeShare * std::sqrt(double(nearby));
}

// Reads every peak of the frame against the reference: how much rose, near
// the group's harmonics and at each note's semitone neighbours' partials;
// then each note's own partials and the same harmonics of the others.
bool readEvidence(const float* spectrum, const float* before, const float* noise, const float* noiseBefore,
                  const Group& group, const OwnPartials* own, Evidence& e) {
  auto within = [](double ratio, double h, double width) { return ratio * width >= h && ratio <= h * width; };
  const bool read = forEachRisenPeak(spectrum, before, group.low, group.high, group.binHz, [&](double hz,
                                                                                            double amplitude,
                                                                                            double risen) {
    e.all += amplitude;
    e.rise += risen;
    bool near = false;
    for (int k = 0; k < group.count; ++k) {
      const double ratio = hz / group.f0[k];
      const double h = std::round(ratio);
      if (h < 1.0 || h > Check::kHarmonics) continue;
      near = near || within(ratio, h, kNearWidth);
      for (int side = 0; side < 2; ++side) {
        const double nratio = ratio * kSemitoneRatio[side];
        const double nh = std::round(nratio);
        if (nh >= 1.0 && nh <= Check::kHarmonics && own[k].neighbour[side][int(nh)] && within(nratio, nh, kOnWidth))
          e.neighbourRise[k][side] += risen;
      }
    }
    if (near) e.nearGroup += risen;
  });
  if (!read) return false;
  // Each note's harmonics are read from the spectrum itself: a string
  // played softly may lie under the floor of the peaks read above, and
  // still sounds. Only what stands out of the noise counts toward a
  // note's level, its own and the others' alike: the noise's peaks at a
  // left-out note's partials are no string.
  Partial heard[Check::kMaxGroup][Check::kHarmonics + 1];
  for (int k = 0; k < group.count; ++k)
    for (int h = 1; h <= Check::kHarmonics; ++h)
      heard[k][h] = partialAt(spectrum, before, noise, noiseBefore, h * group.f0[k], group);
  for (int k = 0; k < group.count; ++k) {
    for (int h = 1; h <= Check::kHarmonics; ++h) {
      if (!own[k].own[h]) continue;
      double loudest = 0.0, loudestRisen = 0.0;
      for (int o = 0; o < group.count; ++o) {
        if (o == k || heard[o][h].level <= loudest) continue;
        loudest = heard[o][h].level;
        loudestRisen = std::min(heard[o][h].risen, loudest);
      }
      e.othersLevel[k] += loudest;
      e.othersRisen[k] += loudestRisen;
      const Partial& p = heard[k][h];
      e.ownLevel[k] += p.level;
      e.ownRisen[k] += std::min(p.risen, p.level);
      if (p.bin == 0) continue;
      if (!clearOfLobes(spectrum, p, group)) continue;
      e.ownRise[k] += p.risen;
      if (h % 2 == 1) e.ownOdd[k] += p.risen;
    }
  }
  return true;
}

// Whether what a note shows is at least share of what the others show
// (anything at all where they show nothing).
bool atLeast(double note, double share, double others) { return others > 0.0 ? note >= share * others : note > 0.0; }

// The verdicts. The group was struck when something clearly rose since the
// reference; from then on (strokeShown) its notes may be found absent. In a
// group of up to three notes, a note that shows at its own partials less
// than a string played softly would beside the others was left out, or
// another note was played in its place. The group's attack shows when every
// note that has partials of its own shows its own rise there: a chord with a
// note left out or played wrong is not the chord written, and confirms none
// of its notes.
bool decide(const Group& group, const OwnPartials* own, const Evidence& e, bool strokeShown, Check::Verdict* verdicts) {
  const bool struck = e.rise > 0.0 && e.rise >= Check::kStruckRise * e.all;
  if (!struck && !strokeShown) return false;
  // Whether a note sounds: its own partials show what a string played
  // softly, or ringing on, shows beside the others, or a little less with
  // something of it risen (a soft string struck again over its own ring
  // adds little to it). Where the others show nothing over the noise at
  // its own partials, a soft string would not either: it cannot be told
  // from the noise, and is not refused.
  auto sounds = [&](int k) {
    if (!(e.othersLevel[k] > 0.0)) return true;
    return e.ownLevel[k] >= Check::kSoftLevel * e.othersLevel[k] ||
           (e.ownLevel[k] >= Check::kFaintLevel * e.othersLevel[k] &&
            atLeast(e.ownRisen[k], Check::kFaintRise, e.othersRisen[k]));
  };
  bool anyAbsent = false;
  if (group.count <= Check::kMaxAbsentGroup) {
    for (int k = 0; k < group.count; ++k) {
      if (own[k].low && !sounds(k)) {
        verdicts[k] = Check::kAbsent;
        anyAbsent = true;
      }
    }
  }
  if (!struck || anyAbsent || e.nearGroup < Check::kNearGroup * e.rise) return struck;
  double groupOwn = 0.0;
  for (int k = 0; k < group.count; ++k) groupOwn += e.ownRise[k];
  for (int k = 0; k < group.count; ++k) {
    if (!own[k].any) continue;
    const double rise = e.ownRise[k];
    // Whether the note's own partials hold its part of the rise. A note
    // whose own partials are all high harmonics (a low note under its fifth
    // and octave) has little of the rise there even when struck: its own
    // partials need only show a rise the neighbours do not explain.
    const bool shares = own[k].low ? rise >= Check::kOwnShare * e.rise && rise >= Check::kGroupOwnShare * groupOwn
                                   : rise >= Check::kHighOwnShare * e.rise;
    const bool shows = shares && (!own[k].lowOdd || e.ownOdd[k] >= Check::kOddShare * rise) &&
                       rise >= Check::kNeighbourRatio * std::max(e.neighbourRise[k][0], e.neighbourRise[k][1]);
    if (!shows) return true;
  }
  for (int k = 0; k < group.count; ++k)
    if (own[k].any) verdicts[k] = Check::kStruck;
  return true;
}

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
  float* kept = references_.get() + size_t(slot) * kReferenceFloats;
  const int half = (1 << frameLog2_) / 2;
  std::memcpy(kept, spectrum_.get(), sizeof(float) * size_t(half + 1));
  findNoise(kept, 0, half / kNoiseBlock - 1, half, kept + kSpectrumFloats);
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

bool TGX_AttackCheck::judgeGroup(uint32_t serial, const int* pitches, int count, Verdict* verdicts,
                                 bool strokeShown) const {
  for (int k = 0; k < count; ++k) verdicts[k] = kUndecided;
  const float* before = reference(serial);
  if (!before || count <= 0 || count > kMaxGroup || frameLog2_ == 0) return false;
  Group group;
  if (!describeGroup(pitches, count, 1 << frameLog2_, sampleRate_, group)) return false;
  OwnPartials own[kMaxGroup];
  findOwnPartials(group, own);
  Evidence evidence;
  // The noise of this frame's blocks that the group's partials lie in.
  float noise[kNoiseBlocks];
  findNoise(spectrum_.get(), group.low / kNoiseBlock, group.high / kNoiseBlock, group.last + 2, noise);
  if (!readEvidence(spectrum_.get(), before, noise, before + kSpectrumFloats, group, own, evidence)) return false;
  return decide(group, own, evidence, strokeShown, verdicts);
}
