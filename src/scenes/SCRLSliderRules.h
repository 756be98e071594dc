// The arithmetic behind the score game's sliders: where the position and
// loop sliders may go, the loop check box's text, the gate that spaces out
// slider preview notes, and the pitches the volume previews walk through.
// Pure functions and a small value type; the scene applies them.
#pragma once

#include <array>
#include <string>

namespace scrl {

// Spacing of the preview notes: the accompaniment and reference sliders
// sound at most every 0.05 s, the metronome every 0.25 s; all three share
// one gate time.
inline constexpr float kVolumePreviewSpacing = 0.05f;
inline constexpr float kMetronomePreviewSpacing = 0.25f;

// The volumes the game starts with, and what resetting the options returns
// to: accompaniment and reference at half, the metronome full.
inline constexpr float kDefaultAccompanimentVolume = 0.5f;
inline constexpr float kDefaultReferenceVolume = 0.5f;
inline constexpr float kDefaultMetronomeVolume = 1.0f;

// The arpeggio the volume previews walk: up two octaves and back.
inline constexpr std::array<int, 12> kChordPattern = {0, 4, 7, 12, 16, 19, 24, 19, 16, 12, 7, 4};

// A new position while looping stays within [loopStart, loopEnd - 1];
// without a loop it is unchanged.
double clampToLoop(double beat, bool loopEnabled, int loopStart, int loopEnd);

// A loop start at or past one measure before the loop end becomes exactly
// that; otherwise unchanged. beatsPerMeasure: M.
double limitLoopStart(double value, int loopEnd, int beatsPerMeasure);
// A loop end at or before one measure after the loop start becomes
// exactly that; otherwise unchanged.
double limitLoopEnd(double value, int loopStart, int beatsPerMeasure);

// "Loop: <first measure>-<last measure>", measures counted from 1:
// loopStart / M + 1 and loopEnd / M in whole numbers. A measure length
// below 1 is taken as 1 so a broken score cannot divide by zero.
std::string loopText(int loopStart, int loopEnd, int beatsPerMeasure);

// The preview note of a volume slider: pitch of the n-th preview over the
// key's tonic (-1 for a score without a key), and its velocity for the
// slider value.
int previewPitch(int previewIndex, int keyTonic);
float previewVelocity(double sliderValue);

// Opens when now is at least the last opening plus the spacing, and then
// remembers now. Times in seconds.
bool openPreviewGate(float& lastPreviewTime, float now, float spacing);

} // namespace scrl
