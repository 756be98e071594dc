/*
 * Checks the music helpers against tables and values worked out by hand. Note numbers count
 * semitones from 0C, so 57 is 4A at 440 Hz, twelve below its MIDI number 69. The tests don't
 * depend on each other; the one piece of state they meet is the buffer behind intToText, which a
 * later call overwrites.
 */
#include "MusicUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

// Types 0 to 3 are major, minor, diminished and augmented. Tones stay in the order root, third,
// fifth but are reduced to pitch classes: root 9 as minor gives 9, 12 and 16, expected as 9, 0, 4.
TEST(MusicUtils, Triads) {
    struct Case {
        int root, type, a, b, c;
    } cases[] = {
        {0, 0, 0, 4, 7},   {9, 1, 9, 0, 4},  {11, 2, 11, 2, 5}, {0, 3, 0, 4, 8},
        {7, 0, 7, 11, 2},  {2, 7, 2, 5, 9},  // any other type is minor
    };
    for (const Case& c : cases) {
        const ChordTones t = buildTriad(c.root, c.type);
        EXPECT_EQ(t.count, 3);
        EXPECT_EQ(t.tones[0], c.a) << c.root << "/" << c.type;
        EXPECT_EQ(t.tones[1], c.b) << c.root << "/" << c.type;
        EXPECT_EQ(t.tones[2], c.c) << c.root << "/" << c.type;
    }
}

TEST(MusicUtils, ChordContainsLooksOnlyAtValidTones) {
    ChordTones t = buildTriad(0, 0);
    EXPECT_TRUE(chordContains(t, 7));
    EXPECT_FALSE(chordContains(t, 2));
    // Tones 0 and 4 remain; the fifth, 7, is still stored but no longer belongs to the chord.
    t.count = 2;
    EXPECT_FALSE(chordContains(t, 7)) << "tone beyond count";
    t.count = 99;
    EXPECT_TRUE(chordContains(t, 7)) << "a bad count reads no further than three tones";
}

TEST(MusicUtils, KeySemitonesWrap) {
    const int white[] = {0, 2, 4, 5, 7, 9, 11};
    const int black[] = {1, 3, 6, 8, 10};
    for (int n = 0; n < 14; ++n) EXPECT_EQ(whiteKeySemitone(n), white[n % 7]) << n;
    for (int n = 0; n < 10; ++n) EXPECT_EQ(blackKeySemitone(n), black[n % 5]) << n;
    // The remainder of -1 in C++ is -1, so a plain n % 7 would index before the table.
    EXPECT_EQ(whiteKeySemitone(-1), 11) << "negative numbers wrap instead of leaving the table";
    EXPECT_EQ(blackKeySemitone(-1), 10);
}

TEST(MusicUtils, NoteNames) {
    const char* flat[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    const char* sharp[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (int pc = 0; pc < 12; ++pc) {
        EXPECT_STREQ(noteName(pc + 36), flat[pc]);
        EXPECT_STREQ(sharpNoteNames[pc], sharp[pc]);
    }
    EXPECT_STREQ(noteName(13), "C#");
    EXPECT_STREQ(noteName(10), "Bb");
    EXPECT_STREQ(noteName(-2), "Bb") << "negative numbers use their pitch class";
    // Both sides are character pointers, so this compares addresses, not letters.
    EXPECT_EQ(noteName(12), noteName(0)) << "one table";
    // 57 = 4 * 12 + 9: octave 4, pitch class 9.
    EXPECT_EQ(noteNameWithOctave(57), "4A");
    EXPECT_EQ(noteNameWithOctave(37), "3C#");
    EXPECT_EQ(noteNameWithOctave(0), "0C");
}

TEST(MusicUtils, FrequencyToNote) {
    EXPECT_DOUBLE_EQ(frequencyToNote(440.0), 57.0);
    EXPECT_DOUBLE_EQ(frequencyToNote(880.0), 69.0);
    EXPECT_NEAR(frequencyToNote(261.63), 48.0, 0.001);
    EXPECT_NEAR(frequencyToNote(82.41), 28.0, 0.001) << "low E string";
    for (double bad : {0.0, -440.0, double(INFINITY), double(NAN)}) EXPECT_EQ(frequencyToNote(bad), -1.0) << bad;
}

TEST(MusicUtils, NaturalNotes) {
    const bool natural[12] = {true, false, true, false, true, true, false, true, false, true, false, true};
    for (int n = 0; n < 24; ++n) EXPECT_EQ(isNaturalNote(n), natural[n % 12]) << n;
    EXPECT_TRUE(isNaturalNote(60));
    EXPECT_FALSE(isNaturalNote(61));
    EXPECT_TRUE(isNaturalNote(64));
    EXPECT_TRUE(isNaturalNote(65));
}

TEST(MusicUtils, StaffPositions) {
    struct Case {
        char sign;
        int line;
        char letter;
        int octave;
        float position;
    } cases[] = {
        {'G', 2, 'E', 4, 0.0f}, {'G', 2, 'F', 5, 4.0f}, {'G', 2, 'B', 4, 2.0f}, {'G', 2, 'C', 4, -1.0f},
        {'G', 2, 'F', 4, 0.5f}, {'F', 4, 'G', 2, 0.0f}, {'F', 4, 'A', 3, 4.0f}, {'C', 3, 'C', 4, 2.0f},
        {'C', 4, 'C', 4, 3.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(staffPositionOfNote(c.sign, c.line, c.letter, c.octave), c.position)
            << c.sign << c.line << " " << c.letter << c.octave;
    EXPECT_EQ(diatonicIndex('C', 0), 0);
    EXPECT_EQ(diatonicIndex('B', 0), 6);
    EXPECT_EQ(diatonicIndex('A', 4), 33);
}

// INT_MIN has no positive counterpart in int, so its text can't be made by simply negating the
// value first.
TEST(MusicUtils, IntToText) {
    const struct {
        int value;
        const char* text;
    } cases[] = {{0, "0"}, {-7, "-7"}, {100, "100"}, {-12, "-12"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}};
    for (const auto& c : cases) EXPECT_STREQ(intToText(c.value), c.text);
    const char* first = intToText(5);
    intToText(6);
    EXPECT_STREQ(first, "6") << "a second call overwrites the first text";
    const std::string withOctave = noteNameWithOctave(57);
    EXPECT_STREQ(first, "6") << "the octave text has a buffer of its own";
    EXPECT_EQ(withOctave, "4A");
}

}  // namespace
