/*
 * Limits slider positions and loop bounds, labels the loop, and picks and paces preview notes. No
 * function keeps state; the gate's last opening lives with the caller.
 */
#include "SCRLSliderRules.h"

namespace scrl {

double clampToLoop(double beat, bool loopEnabled, int loopStart, int loopEnd)
{
    if (!loopEnabled)
        return beat;
    // The upper bound is applied last and so wins if the two conflict. With a loop of 4 to 8, 9.5
    // becomes 7.
    if (beat < loopStart)
        beat = loopStart;
    if (beat > loopEnd - 1)
        beat = loopEnd - 1;
    return beat;
}

double limitLoopStart(double value, int loopEnd, int beatsPerMeasure)
{
    const double limit = static_cast<double>(loopEnd - beatsPerMeasure);
    return value >= limit ? limit : value;
}

double limitLoopEnd(double value, int loopStart, int beatsPerMeasure)
{
    const double limit = static_cast<double>(loopStart + beatsPerMeasure);
    return value <= limit ? limit : value;
}

std::string loopText(int loopStart, int loopEnd, int beatsPerMeasure)
{
    const int m = beatsPerMeasure < 1 ? 1 : beatsPerMeasure;
    return "Loop: " + std::to_string(loopStart / m + 1) + "-" + std::to_string(loopEnd / m);
}

int previewPitch(int previewIndex, int keyTonic)
{
    // In C++ the remainder keeps the sign: index -1 gives -1, then 11, the last pattern entry.
    int step = previewIndex % static_cast<int>(kChordPattern.size());
    if (step < 0)
        step += static_cast<int>(kChordPattern.size());
    return kChordPattern[static_cast<size_t>(step)] + keyTonic + 36;
}

float previewVelocity(double sliderValue) { return static_cast<float>(80.0 * sliderValue); }

bool openPreviewGate(float& lastPreviewTime, float now, float spacing)
{
    if (now < lastPreviewTime + spacing)
        return false;
    lastPreviewTime = now;
    return true;
}

} // namespace scrl
