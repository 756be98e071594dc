// Constant-Q spectrum: the magnitude of a block of samples at the frequency
// of each MIDI note, from one complex kernel per note whose length spans the
// same number of periods for every note (at most 4096 samples).
//
// The kernels live in process-wide tables, built on first use and rebuilt
// when a call brings other parameters. The tables have no lock: the
// functions are for one thread at a time.
#pragma once

// Centre frequency of a MIDI note: 261.63 * 2^((n - 60) / 12) Hz.
double constantQNoteFrequency(int note);
// Longest kernel, in samples.
constexpr int kConstantQMaxKernel = 4096;

// Builds the kernels of notes firstNote .. lastNote (both included) unless
// the tables already hold them for the same four values. Each kernel has
// N = min(ceil(Q * sampleRate / f), 4096) samples of e^(-2 pi i f j /
// sampleRate) at its note's frequency f, with Q = round(1 / (2^(1 /
// binsPerOctave) - 1)). Returns 0, or -1 for arguments out of range
// (binsPerOctave < 1, sampleRate < 1, notes outside 0 .. 127 or in the
// wrong order), which leave the tables as they were.
int constantQKernels(int binsPerOctave, int sampleRate, int firstNote, int lastNote);
// Builds the kernels with 12 bins per octave and writes one magnitude per
// note to out[n - firstNote]: |sum of kernel[j] * samples[j]| over the
// first min(count, kernel length) samples, divided by g = ceil(17 *
// sampleRate / f). Returns lastNote + 1, or -1 for arguments out of range.
int constantQSpectrum(int count, const float* samples, int sampleRate, int firstNote, int lastNote,
                      float* out);

// Length of the cached kernel of a note (0 when it is not built).
int constantQKernelLength(int note);
// How many times the kernels have been built.
int constantQBuildCount();
