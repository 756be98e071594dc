// The rules of loading a lesson, as tables: played range, forced tempo, the
// score tempo's fallback, option bits, lesson kinds and their evaluation
// set-up, tempo at a beat, recording names and forced switches.
#include "SCRLLoadRules.h"

#include <gtest/gtest.h>

#include <string>

TEST(SCRLLoadRules, PlayedRange)
{
    // Both bounds count measures from 1, with -1 or 0 for one not given; start and end are beats.
    // A bound becomes the beat where its measure begins: 3 and 5 in 4/4 give (3 - 1) x 4 = 8 and
    // (5 - 1) x 4 = 16.
    struct Case {
        const char* name;
        float length;
        int beatsPerMeasure;
        int first;
        int last;
        double start;
        double end;
        bool limited;
    };
    const Case cases[] = {
        {"whole score", 32.0f, 4, -1, -1, 0.0, 32.0, false},
        {"whole score, fractional length", 31.5f, 4, -1, -1, 0.0, 31.0, false},
        {"measures 3 to 5 in 4/4", 32.0f, 4, 3, 5, 8.0, 16.0, true},
        {"first measure only", 32.0f, 4, 2, -1, 4.0, 32.0, true},
        {"last measure only, 3/4", 24.0f, 3, -1, 4, 0.0, 9.0, true},
        {"last measure past the end", 32.0f, 4, 3, 20, 8.0, 32.0, true},
        {"last measure past a fractional end", 30.5f, 4, -1, 9, 0.0, 30.0, true},
        {"0 is not given", 32.0f, 4, 0, 0, 0.0, 32.0, false},
        {"empty score", 0.0f, 4, -1, -1, 0.0, 0.0, false},
    };
    for (const Case& c : cases) {
        // The end is capped at the length cut to a whole beat: measure 9 in 4/4 begins at beat 32,
        // past 30.5, so 30 comes back. limited tells that a bound was given, not that it shortened
        // anything.
        const PlayedRange r = playedRange(c.length, c.beatsPerMeasure, c.first, c.last);
        EXPECT_DOUBLE_EQ(r.startBeat, c.start) << c.name;
        EXPECT_DOUBLE_EQ(r.endBeat, c.end) << c.name;
        EXPECT_EQ(r.limited, c.limited) << c.name;
    }
}

TEST(SCRLLoadRules, ForcedTempoAndScoreTempo)
{
    // Pairs of input and result. The limits 30 and 360 are themselves allowed, and 0 is raised to
    // 30 just as 20 is.
    const int forced[][2] = {{20, 30}, {30, 30}, {90, 90}, {360, 360}, {500, 360}, {0, 30}};
    for (const auto& c : forced)
        EXPECT_EQ(clampForcedTempo(c[0]), c[1]) << c[0];
    EXPECT_DOUBLE_EQ(scoreTempoOrDefault(0.0), 120.0);
    EXPECT_DOUBLE_EQ(scoreTempoOrDefault(-5.0), 120.0);
    EXPECT_DOUBLE_EQ(scoreTempoOrDefault(96.0), 96.0);
}

TEST(SCRLLoadRules, OptionBits)
{
    // Bit 0 picks the alternative note type, bit 1 turns the repeat marks off, bits 2 to 4 hold
    // the sensitivity and bit 5 the octave tolerance. So 28 is 7 << 2, 12 is 3 << 2, and 63 sets
    // them all.
    struct Case {
        int options;
        bool alternative;
        bool keepRepeats;
        int sensitivity;
        bool octave;
    };
    const Case cases[] = {
        {0, false, true, 0, false}, {1, true, true, 0, false},  {2, false, false, 0, false},
        {28, false, true, 7, false}, {12, false, true, 3, false}, {32, false, true, 0, true},
        {63, true, false, 7, true},
    };
    for (const Case& c : cases) {
        const LaunchOptionBits b = decodeLaunchOptionBits(c.options);
        EXPECT_EQ(b.alternativeNoteType, c.alternative) << c.options;
        EXPECT_EQ(b.keepRepeatMarks, c.keepRepeats) << c.options;
        EXPECT_EQ(b.sensitivity, c.sensitivity) << c.options;
        EXPECT_EQ(b.octaveTolerance, c.octave) << c.options;
    }
}

TEST(SCRLLoadRules, LessonKindsAndEvaluationSetup)
{
    // A percussion score turns kind 0 into 5, and kind 6 is treated as 4. The note type follows
    // the effective kind: 0 and 4 give 2, or 4 with the alternative; 5 gives 3; the other kinds
    // here give 1, with the alternative ignored for 7.
    struct Case {
        int kind;
        bool percussionScore;
        bool alternative;
        int effectiveKind;
        int type;
        double offset;  // for a latency of 0.04
    };
    const Case cases[] = {
        {0, false, false, 0, 2, 0.025},  {0, false, true, 0, 4, 0.025}, {3, false, false, 3, 1, 0.025},
        {7, false, true, 7, 1, 0.025},   {9, false, false, 9, 1, 0.025}, {5, false, false, 5, 3, 0.02},
        {0, true, false, 5, 3, 0.02},    {6, false, false, 4, 2, 0.025}, {6, false, true, 4, 4, 0.025},
        {4, false, false, 4, 2, 0.025},
    };
    for (const Case& c : cases) {
        const int kind = effectiveLessonKind(c.kind, c.percussionScore);
        EXPECT_EQ(kind, c.effectiveKind) << c.kind;
        const EvaluationSetup s = evaluationSetup(kind, c.alternative, 0.04);
        EXPECT_EQ(s.noteType, c.type) << c.kind;
        EXPECT_NEAR(s.offset, c.offset, 1e-12) << c.kind;
        EXPECT_EQ(s.percussion, kind == 5) << c.kind;
    }
}

TEST(SCRLLoadRules, ExpectedNoteTypeOfAnEvent)
{
    ScoreEvent plain;
    ScoreEvent muted;
    muted.muted = true;
    ScoreEvent sustained;
    sustained.sustained = true;
    // An event's own flags beat the type passed as second argument, and muted beats sustained:
    // this event gives 3, not 4.
    ScoreEvent both = muted;
    both.sustained = true;
    EXPECT_EQ(expectedNoteType(plain, 2), 2);
    EXPECT_EQ(expectedNoteType(plain, 1), 1);
    EXPECT_EQ(expectedNoteType(muted, 2), 3);
    EXPECT_EQ(expectedNoteType(sustained, 2), 4);
    EXPECT_EQ(expectedNoteType(both, 1), 3);
}

TEST(SCRLLoadRules, TempoAtBeat)
{
    ScoreTrackSet set;
    set.tempo = 100.0f;
    EXPECT_DOUBLE_EQ(tempoAtBeat(set, 5.0), 100.0) << "no tracks";
    set.tracks.resize(2);
    auto add = [&](int track, float start, float tempo) {
        ScoreEvent e;
        e.start = start;
        e.duration = 1.0f;
        e.tempo = tempo;
        set.tracks[track].events.push_back(e);
    };
    add(0, 0.0f, 100.0f);
    // An event with tempo 0 leaves the tempo as it was, so beat 7.99 still has 100; a new tempo
    // counts from its event's exact start, so beat 8.0 has 80.
    add(0, 4.0f, 0.0f);
    add(0, 8.0f, 80.0f);
    add(0, 12.0f, 80.0f);
    add(0, 16.0f, 140.0f);
    add(1, 2.0f, 60.0f);  // only the first track counts
    const double cases[][2] = {{0.0, 100.0}, {3.0, 100.0}, {7.99, 100.0}, {8.0, 80.0},
                               {15.0, 80.0}, {16.0, 140.0}, {100.0, 140.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(tempoAtBeat(set, c[0]), c[1]) << c[0];

    ::testing::internal::CaptureStdout();
    // Up to beat 20 the tempo goes 100, 80, 140. The output holds the two tempos left behind, not
    // the 140 in force, and the repeated 80 at beat 12 adds no line.
    tempoAtBeat(set, 20.0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "bpm-->100.000\nbpm-->80.000\n");
}

TEST(SCRLLoadRules, SanitizeRecordingName)
{
    const char* cases[][2] = {
        {"a+/=", "a-_."}, {"", ""}, {"AbC09xyz", "AbC09xyz"}, {"++//==", "--__.."}, {"q-_.", "q-_."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizeRecordingName(c[0]), c[1]) << c[0];
    // The length is given because a constructor taking just the pointer would stop at the NUL.
    const std::string withNul("a\0+", 3);
    EXPECT_EQ(sanitizeRecordingName(withNul), std::string("a\0-", 3)) << "every byte is kept";
}

TEST(SCRLLoadRules, ForcedSwitchesAndTheRedoButton)
{
    struct Case {
        int option;
        int previous;
        ForcedSwitch step;
    };
    // An option of 0 or more forces the switch. With -1 the outcome hangs on previous: -1 there
    // means nothing was forced, while 0 already counts as a forced value and is restored.
    const Case cases[] = {
        {0, -1, ForcedSwitch::Forced},    {1, 0, ForcedSwitch::Forced},     {-1, -1, ForcedSwitch::Released},
        {-1, 0, ForcedSwitch::Restored},  {-1, 3, ForcedSwitch::Restored},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forcedSwitchStep(c.option, c.previous), c.step) << c.option << " after " << c.previous;

    EXPECT_TRUE(redoDisabledForLimit(1));
    EXPECT_FALSE(redoDisabledForLimit(2));
    EXPECT_FALSE(redoDisabledForLimit(3));
    EXPECT_FALSE(redoDisabledForLimit(0));
    EXPECT_FALSE(redoDisabledForLimit(-1));
}
