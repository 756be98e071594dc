// Constant-Q spectrum by direct dot products with cached complex kernels.
#include "vlConstantQ.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Cache of one kernel per MIDI note, indexed by note number. The four parameters are the key the
// kernels were built for and mean something only while built is true.
struct ConstantQTables {
  std::vector<float> kernelReal[128];
  std::vector<float> kernelImaginary[128];
  double noteFrequency[128] = {};
  int binsPerOctave = 0;
  int sampleRate = 0;
  int firstNote = 0;
  int lastNote = 0;
  bool built = false;
  int buildCount = 0;
};

ConstantQTables gTables;

}  // namespace

double constantQNoteFrequency(int note) { return 261.63 * std::pow(2.0, (note - 60) / 12.0); }

int constantQKernels(int binsPerOctave, int sampleRate, int firstNote, int lastNote) {
  if (binsPerOctave < 1 || sampleRate < 1 || firstNote < 0 || lastNote > 127 ||
      firstNote > lastNote)
    return -1;
  ConstantQTables& t = gTables;
  // Only an exact match reuses the kernels: asking for notes 40 to 50 after a build of 36 to 96
  // builds again.
  if (t.built && t.binsPerOctave == binsPerOctave && t.sampleRate == sampleRate &&
      t.firstNote == firstNote && t.lastNote == lastNote)
    return 0;

  // Cleared before the vectors change, so a resize that throws cannot leave half-filled tables
  // marked as usable.
  t.built = false;
  for (int n = 0; n < 128; ++n) t.noteFrequency[n] = constantQNoteFrequency(n);
  // With 12 bins per octave, 1 / (2^(1/12) - 1) is about 16.82, so q is 17.
  const double q = std::round(1.0 / (std::pow(2.0, 1.0 / binsPerOctave) - 1.0));
  for (int n = firstNote; n <= lastNote; ++n) {
    const double f = t.noteFrequency[n];
    const double length = std::ceil(q * sampleRate / f);
    // At 44100 Hz and q = 17, note 60 gets 2866 samples, while note 48 would need 5731 and is cut
    // to 4096. The minimum is taken in double, before the conversion to int.
    const int count = int(std::min(length, double(kConstantQMaxKernel)));
    t.kernelReal[n].resize(size_t(count));
    t.kernelImaginary[n].resize(size_t(count));
    // The kernel oscillates at the note's own frequency, also where its
    // length is capped (a capped kernel spans fewer than Q periods).
    const double step = -2.0 * M_PI * f / sampleRate;
    for (int j = 0; j < count; ++j) {
      t.kernelReal[n][size_t(j)] = float(std::cos(step * j));
      t.kernelImaginary[n][size_t(j)] = float(std::sin(step * j));
    }
  }
  t.binsPerOctave = binsPerOctave;
  t.sampleRate = sampleRate;
  t.firstNote = firstNote;
  t.lastNote = lastNote;
  t.built = true;
  ++t.buildCount;
  return 0;
}

int constantQSpectrum(int count, const float* samples, int sampleRate, int firstNote, int lastNote,
                      float* out) {
  if (!out || (count > 0 && !samples)) return -1;
  if (constantQKernels(12, sampleRate, firstNote, lastNote) != 0) return -1;
  const ConstantQTables& t = gTables;
  for (int n = firstNote; n <= lastNote; ++n) {
    // The 17 matches q for the 12 bins requested above. The divisor is the uncapped length, so
    // note 48 at 44100 Hz sums at most 4096 products but divides by 5731.
    const double g = std::ceil(17.0 * sampleRate / t.noteFrequency[n]);
    // A block shorter than the kernel uses only the kernel's start; a zero or negative count
    // yields magnitude 0.
    const int length = std::min({int(t.kernelReal[n].size()), std::max(count, 0)});
    double re = 0.0, im = 0.0;
    for (int j = 0; j < length; ++j) {
      re += double(t.kernelReal[n][size_t(j)]) * samples[j];
      im += double(t.kernelImaginary[n][size_t(j)]) * samples[j];
    }
    out[n - firstNote] = float(std::sqrt(re * re + im * im) / g);
  }
  return lastNote + 1;
}

int constantQKernelLength(int note) {
  if (note < 0 || note > 127 || !gTables.built) return 0;
  return int(gTables.kernelReal[note].size());
}

int constantQBuildCount() { return gTables.buildCount; }
