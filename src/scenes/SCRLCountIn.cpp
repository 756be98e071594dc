#include "SCRLCountIn.h"

#include <cmath>

namespace scrl {

double countInResumeBeat(double beat)
{
    const double whole = std::round(beat);
    return std::abs(beat - whole) <= kResumeSlack ? whole : beat;
}

int countInMeasureBeats(int meterNumerator, int layoutBeatsPerMeasure)
{
    if (meterNumerator > 0)
        return meterNumerator;
    // Events read from MusicXML carry no meter: the count-in would have bars
    // of 0 beats and the next bar line a division by zero.
    return layoutBeatsPerMeasure > 0 ? layoutBeatsPerMeasure : 1;
}

int countInClickStep(int meterNumerator, int meterDenominator, int loadedStep)
{
    if (meterDenominator != 8)
        return loadedStep;
    switch (meterNumerator) {
    case 6:
    case 9:
    case 12:
        return 3;
    case 10:
        return 2;
    default:
        return 1;
    }
}

CountInPlan planCountIn(const CountInRequest& request)
{
    CountInPlan plan;
    const int m = countInMeasureBeats(request.meterNumerator, request.layoutBeatsPerMeasure);
    plan.measureBeats = m;
    plan.clickStep = countInClickStep(m, request.meterDenominator, request.clickStep);
    // A step of 0 or less would never end the click loop.
    const int step = plan.clickStep > 0 ? plan.clickStep : 1;

    // Two bars of count-in end at the next bar line at or after the resume
    // point; the part of the second bar after the resume point is not heard.
    // The bar line, the clicks and the digits all take the resume point as
    // the whole beat it lies a hair off, if it does: from 60.0000001 in 4/4
    // the count-in is the one from 60 (bar line 60, no click on 60).
    const double b = countInResumeBeat(request.beat);
    const double barLine = std::ceil(b / m) * m;
    // Computed from the bar line rather than read back from the player, so
    // a beat a hair below a whole number cannot truncate to the wrong bar.
    const double countInStart = barLine - 2.0 * m;
    // The beats of count-in heard before the music comes in.
    const double countIn = b - countInStart;
    // The player moves from where it stands, hair and all, to the count-in's
    // first beat.
    plan.countInShift = request.beat - countInStart;
    // Digits count the beats of the last count-in bar, one with each click,
    // until the music comes in: a resume inside that bar cuts the count
    // there (from beat 62 of a 4/4 bar starting at 60, "1" and "2", and the
    // music on the third beat), so no digit stands over the notes played.
    // A resume between two beats keeps the digit of the click before it
    // until the music comes in.
    plan.countInStartBeat = static_cast<int>(countInStart + m);
    plan.countInEndBeat = b;

    double at = countInStart;
    if (request.leadIn) {
        plan.leadInShift = 3.0;
        at -= 3.0;
        for (int k = 0; k < 3; ++k) {
            plan.notes.push_back({kLeadInInstrument, request.leadInPitch, at + k, 1.0, 90});
            if (request.swing)
                plan.notes.push_back({kLeadInInstrument, request.keyTonic + 31, at + k + kSwingOffset, 0.2, 90});
        }
        // The last lead-in note sounds twice, as it always has.
        plan.notes.push_back(plan.notes.back());
        at += 3.0;
    }
    plan.playerBeat = countInStart - plan.leadInShift;

    for (int i = 0; i < countIn; i += step) {
        const int pitch = (i == 0 || i == m) ? kAccentClickPitch : kClickPitch;
        plan.notes.push_back({kClickInstrument, pitch, at + i, 0.05, 80});
        if (request.swing)
            plan.notes.push_back({kClickInstrument, kSwingClickPitch, at + i + kSwingOffset, 0.05, 80});
    }
    return plan;
}

int countInDigit(double beat, int countInStartBeat, double countInEndBeat)
{
    if (beat < countInStartBeat || beat >= countInEndBeat)
        return 0;
    const int digit = static_cast<int>(beat - countInStartBeat + 1);
    return digit > 0 ? digit : 0;
}

} // namespace scrl
