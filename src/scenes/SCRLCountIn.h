// The count-in and lead-in that precede every start of the score game's
// playback, worked out as a plan: how far the player's beat moves back, the
// count-in bar the tick shows digits in, and the live notes to add (clicks on
// the metronome, lead-in notes on the piano). A pure function; the scene
// applies the plan to the player on the main thread.
#pragma once

#include <vector>

namespace scrl {

// Instruments and sounds of the plan's notes.
inline constexpr int kLeadInInstrument = 0;
inline constexpr int kClickInstrument = 4;  // the metronome bank
inline constexpr int kAccentClickPitch = 46;
inline constexpr int kClickPitch = 47;
inline constexpr int kSwingClickPitch = 45;
inline constexpr double kSwingOffset = 2.0 / 3.0;

// A resume point read back from the player lies up to a sample off the beat
// it was sought to (a seek lands on the whole sample at or after it). One
// sample at the fastest tempo the player takes (32 beats a second at 44100
// Hz) is 7.3e-4 beats; a resume point closer than this slack to a whole beat
// counts as that beat for the count-in's bar line, clicks and digits alike.
inline constexpr double kResumeSlack = 1e-3;

// One live note of the plan, at a beat of the player after its shifts.
struct CountInNote {
    int instrument = 0;
    int pitch = 0;
    double beat = 0.0;
    double length = 0.0;
    int velocity = 0;
};

struct CountInRequest {
    // Where playback is to resume: the player's beat after it moved to the
    // next event.
    double beat = 0.0;
    // Meter of the next note with a pitch. A numerator of 0 (events without
    // a meter) counts as the layout's beats per measure.
    int meterNumerator = 4;
    int meterDenominator = 4;
    int layoutBeatsPerMeasure = 4;
    // Click spacing: loading's rule for the meter of the note the take
    // resumes at; replaced for 6/8, 9/8, 12/8 and 10/8.
    int clickStep = 1;
    // Three lead-in notes before the count-in (lesson kind 3 from the start).
    bool leadIn = false;
    int leadInPitch = 0;  // the first reference pitch, or key tonic + 36
    int keyTonic = 0;     // the swing lead-in notes sound key tonic + 31
    bool swing = false;
};

struct CountInPlan {
    int measureBeats = 4;  // M
    int clickStep = 1;     // S
    // shiftReferenceBeat is called with countInShift, then (with a lead-in)
    // with leadInShift; playerBeat is where the player then reads.
    double countInShift = 0.0;
    double leadInShift = 0.0;
    double playerBeat = 0.0;
    // The tick shows count-in digits for countInStartBeat <= beat <
    // countInEndBeat: the last count-in bar up to the resume point, where
    // the music comes in (the whole beat a hair off it, if it is).
    int countInStartBeat = 0;
    double countInEndBeat = 0.0;
    // In the order they are added to the player.
    std::vector<CountInNote> notes;
};

// The beats per measure a meter numerator stands for: the numerator itself
// when it is above 0, else the layout's beats per measure (at least 1).
int countInMeasureBeats(int meterNumerator, int layoutBeatsPerMeasure);

// The click spacing of a meter: in x/8, 3 for 6, 9 and 12, 2 for 10 and 1
// otherwise; in other meters the spacing loading set.
int countInClickStep(int meterNumerator, int meterDenominator, int loadedStep);

// The beat a count-in takes a resume point for: the whole beat when it lies
// within kResumeSlack of one, else the point itself.
double countInResumeBeat(double beat);

// The plan for a start at request.beat: the player moves back so that it
// reads two bars before the next bar line at or after the resume point (and
// three beats more with a lead-in), and the clicks fill the count-in up to
// the resume point, accented on each count-in bar line.
CountInPlan planCountIn(const CountInRequest& request);

// Whether a count-in is under way: its digit range is open (start < end).
// Every plan opens it (the last count-in bar starts before the resume
// point); the music coming in, a seek and a loop pass close it (end =
// start), so it stays open only until the take leaves the count-in.
inline bool countInUnderWay(int countInStartBeat, double countInEndBeat)
{
    return countInStartBeat < countInEndBeat;
}

// The count-in digit the tick shows at a beat: 1 on the first beat of the
// last count-in bar, counting up, while start <= beat < end; 0 (nothing
// shown) outside.
int countInDigit(double beat, int countInStartBeat, double countInEndBeat);

} // namespace scrl
