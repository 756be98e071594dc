#pragma once
// The arithmetic and the rules of loading a score game lesson, apart from the
// scene that applies them: the played range, the forced tempo, the lesson
// kind and the evaluation set-up it selects, the option bits, the tempo in
// force at a beat, the state a forced switch leaves, and the text form of
// recording names.
//
// Pure functions (tempoAtBeat prints its trace); any thread.

#include "ScoreTracks.h"

#include <cstdint>
#include <string>

// Lesson kinds the loading tells apart.
constexpr int kPercussionKind = 5;

// The played range of a lesson in beats of the whole score, before the
// layout is clipped to it. A first or last measure of 0 or less is not given.
struct PlayedRange {
    double startBeat = 0.0;
    double endBeat = 0.0;
    bool limited = false;
};
// length: the layout's length in beats; beatsPerMeasure: its beats per
// measure. The range runs from the start of firstMeasure to the start of
// lastMeasure, and never past the (whole-beat) length of the score.
PlayedRange playedRange(float length, int beatsPerMeasure, int firstMeasure, int lastMeasure);

// A forced tempo within 30..360 BPM.
int clampForcedTempo(int bpm);

// The tempo of a score, 120 BPM when it gives none (0 or less).
double scoreTempoOrDefault(double bpm);

// What the option bits of the launch record ask for.
struct LaunchOptionBits {
    bool alternativeNoteType = false;  // bit 0: expected-note type 4 instead of 2
    bool keepRepeatMarks = true;       // bit 1 clear: taken repeat marks are kept
    int sensitivity = 0;               // bits 2-4
    bool octaveTolerance = false;      // bit 5
};
LaunchOptionBits decodeLaunchOptionBits(int options);

// The kind as loading uses it: 6 is taken as 4, and a score marked as
// percussion makes any lesson a percussion lesson (5).
int effectiveLessonKind(int kind, bool percussionScore);

// The evaluator set-up of a lesson kind: the expected-note type of ordinary
// notes and the offset (seconds) handed, negated, to the evaluator.
struct EvaluationSetup {
    int noteType = 2;
    double offset = 0.0;
    bool percussion = false;
};
EvaluationSetup evaluationSetup(int kind, bool alternativeNoteType, double latency);

// The expected-note type of one reference event: 3 for a percussion mark,
// 4 for a sustained mark, else the lesson's type.
int expectedNoteType(const ScoreEvent& event, int lessonNoteType);

// The tempo (BPM) in force at a beat: the set's tempo, replaced by every
// tempo above 0 of the first track's events starting at or before the beat.
// Prints "bpm-->%.3f\n" with the tempo so far at every change.
double tempoAtBeat(const ScoreTrackSet& set, double beat);

// '+' becomes '-', '/' becomes '_', '=' becomes '.'; other bytes stay.
std::string sanitizeRecordingName(const std::string& text);

// What a lesson does with a switch that its launch record can force (a
// voice's mute, the cursor), from the option's value in this lesson and in
// the lesson before (-1 = not given).
enum class ForcedSwitch {
    Forced,    // given: switched off and locked
    Released,  // not given now nor before: unlocked, the user's setting kept
    Restored,  // not given now, given before: back to on, unlocked
};
ForcedSwitch forcedSwitchStep(int option, int previousOption);

// Whether the redo button starts disabled for a limit of attempts (-1 = none).
bool redoDisabledForLimit(int limitOfAttempts);
