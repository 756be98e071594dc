#pragma once

// Pitch and text helpers shared by the score model and the lesson scenes.
// Note numbers count semitones with C0 = 0 (A above middle C, 440 Hz, is 57:
// the MIDI number minus 12). Main thread only: the text results live in
// static buffers.

#include <cstdint>
#include <string>

// Up to three pitch classes; the first `count` are valid.
struct ChordTones {
    int32_t count = 0;
    int32_t tones[3] = {0, 0, 0};
};

// Sharp-spelled pitch-class names, index = pitch class 0..11.
extern const char* const sharpNoteNames[12];

// Pitch class 0..11 of any note number, negative ones included.
int32_t pitchClassOf(int32_t note);

// Triad on a root pitch class: type 0 major, 1 minor, 2 diminished,
// 3 augmented; any other type gives the minor triad.
ChordTones buildTriad(int32_t root, int32_t type);
bool chordContains(const ChordTones& chord, int32_t pitchClass);

// Semitones of the white keys (n modulo 7) and black keys (n modulo 5).
int32_t whiteKeySemitone(int32_t n);
int32_t blackKeySemitone(int32_t n);

// Flat-spelled name of the note's pitch class ("C", "C#", "D", "Eb", ...).
const char* noteName(int32_t note);
// Octave number followed by the flat-spelled name: 57 gives "4A".
std::string noteNameWithOctave(int32_t note);

// Note number of a frequency, not rounded: 12 log2(f / 440) + 57. A
// frequency that is zero, negative or not finite gives -1.0 (no note).
double frequencyToNote(double frequency);

// Whether the note's pitch class is a white key.
bool isNaturalNote(int32_t note);

// Diatonic step of a note letter (A..G) in an octave: C0 = 0, D0 = 1, ...
int32_t diatonicIndex(char letter, int32_t octave);
// Position of a note in staff lines above the bottom line (0.5 per step)
// under a clef given by its sign letter and line.
float staffPositionOfNote(char clefSign, int32_t clefLine, char letter, int32_t octave);

// Decimal text of a value in a static buffer, valid until the next call.
const char* intToText(int32_t value);
