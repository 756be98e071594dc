/*
 * Answers the questions of lesson loading from the arguments alone, with no state kept between
 * calls. The results feed one another: effectiveLessonKind settles the kind that evaluationSetup
 * branches on, and the note type chosen there is the fallback of expectedNoteType. Values out of
 * range are replaced or clamped, not reported.
 */
#include "SCRLLoadRules.h"

#include <algorithm>
#include <cstdio>

PlayedRange playedRange(float length, int beatsPerMeasure, int firstMeasure, int lastMeasure)
{
    PlayedRange range;
    // The fraction is cut off: a length of 33.5 beats ends the range at 33.
    const int wholeLength = static_cast<int>(length);
    range.endBeat = wholeLength;
    if (firstMeasure > 0) {
        range.startBeat = static_cast<double>(firstMeasure - 1) * beatsPerMeasure;
        range.limited = true;
    }
    if (lastMeasure > 0) {
        // The last measure itself is not played: with 4 beats per measure, 5 gives beat 16, where
        // measure 5 starts.
        range.endBeat = static_cast<double>(lastMeasure - 1) * beatsPerMeasure;
        if (range.endBeat > length)
            range.endBeat = wholeLength;
        range.limited = true;
    }
    return range;
}

int clampForcedTempo(int bpm)
{
    return std::clamp(bpm, 30, 360);
}

double scoreTempoOrDefault(double bpm)
{
    return bpm > 0.0 ? bpm : 120.0;
}

LaunchOptionBits decodeLaunchOptionBits(int options)
{
    LaunchOptionBits bits;
    bits.alternativeNoteType = (options & 1) != 0;
    bits.keepRepeatMarks = (options & 2) == 0;
    // 28 masks bits 2 to 4, so the result is 0 to 7; options 12 gives 3.
    bits.sensitivity = (options & 28) >> 2;
    bits.octaveTolerance = (options & 32) != 0;
    return bits;
}

int effectiveLessonKind(int kind, bool percussionScore)
{
    if (kind == 6)
        kind = 4;
    // Comes last, so a percussion score overrides any kind, 6 included.
    if (percussionScore)
        kind = kPercussionKind;
    return kind;
}

EvaluationSetup evaluationSetup(int kind, bool alternativeNoteType, double latency)
{
    EvaluationSetup setup;
    if (kind == 3 || kind >= 7) {
        setup.noteType = 1;
        setup.offset = latency - 0.015;
    } else if (kind == kPercussionKind) {
        setup.noteType = 3;
        setup.offset = latency - 0.02;
        setup.percussion = true;
    } else {
        setup.noteType = alternativeNoteType ? 4 : 2;
        setup.offset = latency - 0.015;
    }
    return setup;
}

int expectedNoteType(const ScoreEvent& event, int lessonNoteType)
{
    // Tested first, so an event both muted and sustained gets 3.
    if (event.muted)
        return 3;
    if (event.sustained)
        return 4;
    return lessonNoteType;
}

double tempoAtBeat(const ScoreTrackSet& set, double beat)
{
    double bpm = set.tempo;
    if (set.tracks.empty())
        return bpm;
    for (const ScoreEvent& event : set.tracks.front().events) {
        // Stopping here relies on events sorted by start; a later entry with an earlier start
        // would be missed.
        if (!(event.start <= beat))
            break;
        if (event.tempo > 0.0f && event.tempo != bpm) {
            std::printf("bpm-->%.3f\n", bpm);
            bpm = event.tempo;
        }
    }
    return bpm;
}

std::string sanitizeRecordingName(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
        else if (c == '=')
            c = '.';
    }
    return out;
}

ForcedSwitch forcedSwitchStep(int option, int previousOption)
{
    // 0 counts as given; only negative values mean absent.
    if (option > -1)
        return ForcedSwitch::Forced;
    if (previousOption > -1)
        return ForcedSwitch::Restored;
    return ForcedSwitch::Released;
}

bool redoDisabledForLimit(int limitOfAttempts)
{
    return limitOfAttempts == 1;
}
