// The attack check of notes struck together (a chord, or a note struck under
// notes held from before): whether a frame shows each note of a group as
// newly struck, read from how the frame's spectrum rose over the spectrum of
// the frame the group started in (the sound before it).
#pragma once

#include <cstdint>
#include <memory>

// A note is read only at partials of its own: its harmonics that lie near no
// harmonic of the group's other notes and apart from the same harmonic of a
// note a semitone away. A rise there is the note's and nobody else's, so a
// note left out of a chord, or played a semitone off, shows none, however
// much its neighbours' partials rose; and the note shows where it was
// struck. A note whose every partial is shared (an octave or a twelfth above
// another note of the group) cannot be told by its attack at all. A note a
// semitone from another note of the group is struck with it: neither is
// read as the other's mistaken neighbour. What rises in the side lobe of a
// stronger peak a few bins away is that peak's, not the note's.
//
// Once the group's stroke has shown, a note of a group of two or three is
// absent when its own partials show less than a string played softly would
// beside the others at the same harmonics, both read by what stands out of
// the frame's noise: a note that sounds, struck now or ringing on, is never
// absent, and the noise's own peaks at a left-out note's partials are no
// string. Where the others show nothing over the noise there, a soft string
// could not be told from it, and the note is not refused. A chord of more
// notes passes with three present, and none of its notes is found absent.
//
// Threads: the constructor on the main thread (it allocates every buffer);
// everything else on the audio side (the evaluator's frame analysis), where
// nothing allocates, locks or prints.
class TGX_AttackCheck {
 public:
  enum Verdict : int8_t {
    kUndecided = 0,  // the frame cannot tell: the caller's rule decides
    kStruck = 1,     // the note's own partials rose with the group's attack
    kAbsent = -1,    // the group's stroke showed and nothing of the note sounds
  };

  // Spectra of frames up to this size (log2 of the frame length).
  static constexpr int kMaxFrameLog2 = 13;
  // References kept at once: groups starting in different frames that are
  // still read (a chord, then notes struck over it before the chord's
  // window closes).
  static constexpr int kReferences = 8;
  // Notes of one group read; larger groups are left undecided.
  static constexpr int kMaxGroup = 16;

  // Harmonics of a note read: past the 12th a guitar note's partials are
  // weak and drift from whole multiples (the string's stiffness).
  static constexpr int kHarmonics = 12;
  // A peak within 30 cents of a harmonic lies on it: the soundfonts' and
  // real strings' tuning stays well inside, a semitone's partials well out.
  static constexpr double kOnHarmonicCents = 30.0;
  // A rise within half a semitone of a harmonic of the group is near the
  // group (what still rounds to its notes: slightly out of tune or bent).
  static constexpr double kNearGroupCents = 50.0;
  // Two partials this close are one: the window's main lobe is two bins
  // wide each side, so nearer partials merge into one peak whose vertex
  // lies between them.
  static constexpr double kMergeBins = 2.0;
  // Two partials within twice the tolerance of a harmonic may both be read
  // on it (a string a little out of tune, or stretched partials).
  static constexpr double kShareCents = 2.0 * kOnHarmonicCents;
  // The group was struck when the rise is at least this share of all the
  // peaks' amplitude: a new pluck, not the slow swell and beating of what
  // already rang.
  static constexpr double kStruckRise = 0.05;
  // Most of what rose lies near the group's harmonics: a stroke of other
  // notes (a wrong chord) does not confirm any of the group's.
  static constexpr double kNearGroup = 0.7;
  // The share of the rise a note's own partials must hold to confirm it:
  // something of the note itself must show, not a stray peak of the noise.
  // It is low, as a low note beside another a semitone away has own
  // partials only from its fourth harmonic up, where little of the rise is,
  // and a string brushed lightly brings little of the rise.
  static constexpr double kOwnShare = 0.003;
  // The share of what rose at the own partials of all the group's notes
  // that each note must hold: a note of a struck chord holds some part, a
  // string played 20 dB under the others, or struck again softly over its
  // own ring, a hundredth or two, a note left out next to nothing.
  static constexpr double kGroupOwnShare = 0.015;
  // A note's own partial weaker than this share of a peak up to kLobeBins
  // bins away lies in that peak's side lobe (a window's first side lobe is
  // 31 dB under its peak, more when the peak beats with another or swells):
  // what rises there is the stronger peak's. A partial of a string played
  // 20 dB under its neighbour stays above.
  static constexpr double kLobeShare = 0.06;
  static constexpr int kLobeBins = 4;
  // What a note's own partials show against what the group's other notes
  // show at the same harmonics, all of them read however weak: a string
  // played 20 dB under the others, or ringing on, stays above kSoftLevel
  // (30 dB under: room for a soft pluck's faster falling spectrum); one
  // struck again softly over its own ring may show less, down to
  // kFaintLevel, but then something of it rose, at least kFaintRise of what
  // rose at the others' harmonics. Below that nothing of the note sounds: it
  // was left out, or another note was played in its place (whose side lobes
  // and a neighbour's far partials leave less than kFaintLevel there).
  static constexpr double kSoftLevel = 0.03;
  static constexpr double kFaintLevel = 0.015;
  static constexpr double kFaintRise = 0.002;
  // A partial counts toward a note's level, its own and the others' alike,
  // by what of it stands out of the noise around it: its power less
  // kNoisePeaks times a low percentile (about a tenth) of the fifty bins or
  // so about it. Over a room's noise that percentile is about a tenth of
  // the noise's mean power, and the noise's own peaks seldom pass five
  // times the mean; over silence it is the window's far lobes, far under
  // any partial a string leaves.
  static constexpr double kNoisePeaks = 50.0;
  // Notes of a group that can be found absent: two or three, judged all
  // present. A chord of more notes passes with three of them present, every
  // note with it, by the caller's rule.
  static constexpr int kMaxAbsentGroup = 3;
  // The share of the rise a note whose own partials are all above its
  // fourth harmonic must hold there: what its weak high partials bring,
  // which is still more than chance peaks at them.
  static constexpr double kHighOwnShare = 0.004;
  // What rose at a note's own partials against what rose at the same
  // harmonics of a note a semitone below or above: a struck note's partials
  // rise about as much as a struck neighbour's, while a note played a
  // semitone off leaves the written note's partials next to nothing (only
  // chance coincidences with other notes' high partials).
  static constexpr double kNeighbourRatio = 0.25;
  // The share of a note's own rise that must lie on its odd harmonics,
  // which the note an octave higher lacks; asked only of a note whose
  // fundamental or third harmonic is its own (higher odd harmonics of a
  // guitar note may be too weak to show).
  static constexpr double kOddShare = 0.03;
  static constexpr int kOddHarmonics = 3;
  // Only notes whose own partials include one of their lowest harmonics
  // can be found absent: a struck guitar note always sounds there, while a
  // note read only at high harmonics may simply have little there.
  static constexpr int kAbsentHarmonics = 4;

  TGX_AttackCheck();
  ~TGX_AttackCheck();
  TGX_AttackCheck(const TGX_AttackCheck&) = delete;
  TGX_AttackCheck& operator=(const TGX_AttackCheck&) = delete;

  // Reads the spectrum of one frame (n samples, frames of 2^frameLog2 at
  // sampleRate): every other call reads that spectrum. The frame is the
  // input as it came, before any analysis scaled or transformed it.
  void readFrame(const float* frame, int n, int frameLog2, int sampleRate);
  // Keeps the spectrum read as the reference of the groups that start in
  // this frame, tagged with the frame's serial (not 0), in place of the
  // oldest reference.
  void keepReference(uint32_t serial);
  bool hasReference(uint32_t serial) const;
  // Drops every reference (a new lesson; the serials wrapped).
  void forgetReferences();

  // Judges the count notes of one group (pitches, MIDI) in the frame read,
  // against the reference tagged serial; writes a verdict per note. Returns
  // whether the group was struck: something clearly rose since the reference.
  // A note is found absent only once the group's stroke has shown: in this
  // frame, or in an earlier one (strokeShown, which the caller keeps).
  bool judgeGroup(uint32_t serial, const int* pitches, int count, Verdict* verdicts,
                  bool strokeShown = false) const;

 private:
  const float* reference(uint32_t serial) const;

  std::unique_ptr<float[]> spectrum_;    // 2^kMaxFrameLog2
  std::unique_ptr<float[]> window_;      // 2^kMaxFrameLog2
  std::unique_ptr<float[]> references_;  // kReferences x (spectrum, then the noise of its blocks)
  uint32_t referenceSerial_[kReferences] = {};
  int nextReference_ = 0;
  int windowLog2_ = 0;
  int frameLog2_ = 0;
  int sampleRate_ = 44100;
};
