/*
 * Converts note numbers to pitch classes, names, triads, key positions and staff positions. Note
 * numbers count 12 per octave from C, so 57 is the A at 440 Hz. Most lookups first fold their
 * input with positiveModulo, which keeps table indexes in range for negative numbers too.
 */
#include "MusicUtils.h"

#include <cmath>

const char* const sharpNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

namespace {

// This is the table noteName uses: 3, 8 and 10 are flats, but 1 and 6 stay sharps.
const char* const kFlatNoteNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
const int32_t kWhiteKeys[7] = {0, 2, 4, 5, 7, 9, 11};
const int32_t kBlackKeys[5] = {1, 3, 6, 8, 10};

// The remainder in C++ takes the sign of the value, so -1 % 12 is -1 and becomes 11 here. The
// divisor must be positive.
int32_t positiveModulo(int32_t value, int32_t divisor) {
    const int32_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// Decimal digits of value into a buffer of 32 bytes; works for INT32_MIN.
void writeDecimal(int32_t value, char* buffer) {
    char digits[16];
    int count = 0;
    // Widened first because the negation of INT32_MIN does not fit in 32 bits.
    int64_t v = value;
    const bool negative = v < 0;
    if (negative) v = -v;
    do {
        digits[count++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    char* out = buffer;
    if (negative) *out++ = '-';
    while (count > 0) *out++ = digits[--count];
    *out = '\0';
}

}  // namespace

int32_t pitchClassOf(int32_t note) { return positiveModulo(note, 12); }

// Types 0 to 3 stack thirds of 4+3, 3+4, 3+3 and 4+4 semitones; other types act like 1. Root 9
// with type 1 gives 9, 0, 4. The root is stored unreduced, so pass 0 to 11 if chordContains is to
// find it.
ChordTones buildTriad(int32_t root, int32_t type) {
    ChordTones chord;
    chord.count = 3;
    chord.tones[0] = root;
    const int32_t third = (type == 0 || type == 3) ? positiveModulo(root + 4, 12) : positiveModulo(root + 3, 12);
    chord.tones[1] = third;
    chord.tones[2] = (type == 0 || type == 2) ? (third + 3) % 12 : (third + 4) % 12;
    return chord;
}

bool chordContains(const ChordTones& chord, int32_t pitchClass) {
    // Bounds a count set elsewhere to the three tones the loop may read.
    const int32_t count = chord.count < 0 ? 0 : (chord.count > 3 ? 3 : chord.count);
    for (int32_t i = 0; i < count; ++i)
        if (chord.tones[i] == pitchClass) return true;
    return false;
}

int32_t whiteKeySemitone(int32_t n) { return kWhiteKeys[positiveModulo(n, 7)]; }

int32_t blackKeySemitone(int32_t n) { return kBlackKeys[positiveModulo(n, 5)]; }

const char* noteName(int32_t note) { return kFlatNoteNames[pitchClassOf(note)]; }

// The octave comes first: 57 gives "4A".
std::string noteNameWithOctave(int32_t note) {
    char octave[32];
    writeDecimal(note / 12, octave);
    return std::string(octave) + noteName(note);
}

double frequencyToNote(double frequency) {
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!(frequency > 0.0) || !std::isfinite(frequency)) return -1.0;
    return 12.0 * std::log2(frequency / 440.0) + 57.0;
}

bool isNaturalNote(int32_t note) {
    const int32_t c = pitchClassOf(note);
    // The natural notes are even up to E (0, 2, 4) and odd from F on (5, 7, 9, 11).
    return c <= 4 ? (c % 2 == 0) : (c % 2 == 1);
}

int32_t diatonicIndex(char letter, int32_t octave) {
    // 67 is the character code of C, so C counts as 0 and A as 5; G in octave 4 is 4 + 28 = 32.
    return positiveModulo(static_cast<int32_t>(letter) - 67 + 7, 7) + 7 * octave;
}

float staffPositionOfNote(char clefSign, int32_t clefLine, char letter, int32_t octave) {
    int32_t reference;
    if (clefSign == 'G')
        reference = diatonicIndex('G', 4);
    else if (clefSign == 'F')
        reference = diatonicIndex('F', 3);
    else
        reference = diatonicIndex(clefSign, 4);
    const double steps = static_cast<double>(diatonicIndex(letter, octave) - reference);
    return static_cast<float>(steps / 2.0 + static_cast<double>(clefLine - 1));
}

// The returned text lives in one shared buffer and lasts only until the next call; copy it to keep
// it, and do not call this from several threads at once.
const char* intToText(int32_t value) {
    static char buffer[32];
    writeDecimal(value, buffer);
    return buffer;
}
