#include "VLInstOsc.h"

#include "VLVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {
constexpr int32_t kNaturalLength = 4410000;  // 100 s: an untimed note ends by itself

// Wraps a phase into [0, N) whatever its sign or size.
double wrapPhase(double phase)
{
    const double n = VLInstOsc::kTableSize;
    phase = std::fmod(phase, n);
    if (phase < 0.0)
        phase += n;
    if (phase >= n)  // fmod of a tiny negative value plus N can round up to N
        phase = 0.0;
    return phase;
}
}  // namespace

VLInstOsc::VLInstOsc() : VLInstrument(1), table_(kTableSize + 1, 0.0f) {}

float VLInstOsc::harmonicAmplitude(int level)
{
    return static_cast<float>(std::exp((level - 76) * kHarmonicScale));
}

float VLInstOsc::harmonicSample(int k, int j)
{
    return static_cast<float>(std::sin(k * j * 2.0 * std::numbers::pi / kTableSize));
}

float VLInstOsc::noteFrequency(int note)
{
    // Synthesizer notes count from C0 = 0 like the scores: note n sounds at
    // the frequency of MIDI note n + 12, so 57 (A4) is 440 Hz.
    return 440.0f * std::pow(2.0f, static_cast<float>(note - 57) / 12.0f);
}

void VLInstOsc::addHarmonics(int count, const int* levels)
{
    if (!levels)
        return;
    for (int k = 1; k <= count; ++k) {
        const double a = std::exp((levels[k - 1] - 76) * kHarmonicScale);
        for (int j = 0; j <= kTableSize; ++j)
            table_[j] += static_cast<float>(std::sin(2.0 * k * j * std::numbers::pi / kTableSize) * a);
    }
}

bool VLInstOsc::hasNote(int pitch) const
{
    return pitch >= 24 && pitch <= 97;
}

bool VLInstOsc::noteOn(int pitch, float gain, VLVoice* voice, int tag)
{
    if (!voice || !hasNote(pitch))
        return false;
    fillVoice(*voice, pitch, gain, 0, kNaturalLength, tag);
    return true;
}

bool VLInstOsc::noteOnFor(int pitch, float gain, double seconds, int sampleRate, VLVoice* voice, int tag)
{
    if (!voice || !hasNote(pitch))
        return false;
    double length = release_ + static_cast<double>(sampleRate) * seconds;
    length = std::clamp(length, 0.0, 2147483647.0);  // NaN clamps to 0 below
    const int32_t remaining = (length == length) ? static_cast<int32_t>(length) : 0;
    fillVoice(*voice, pitch, gain, 0, remaining, tag);
    return true;
}

const int16_t* VLInstOsc::samplesFor(VLVoice& voice, int count)
{
    count = std::clamp(count, 0, kRenderBufferSize);
    const double n = kTableSize;
    const float f = noteFrequency(voice.pitch);
    const double step1 = f * kTableStep;
    const double step2 = detune_ * kTableStep + step1;
    const double p = std::max(voice.position, 0);
    double g = step1 * p;
    double phase1 = wrapPhase(g);
    double phase2 = wrapPhase(kTableSize / 2 + p * step2);
    for (int i = 0; i < count; ++i) {
        double v = table_[static_cast<int>(phase2)] * 0.4 + table_[static_cast<int>(phase1)];
        if (g < attack_)
            v = v * g / attack_;
        // Clip rather than wrap when a loud table exceeds full scale.
        const double s = std::clamp(v * 32766.0 + 0.5, -32768.0, 32767.0);
        renderBuffer_[i] = static_cast<int16_t>(s);
        phase1 += step1;
        if (phase1 >= n)
            phase1 = wrapPhase(phase1);
        phase2 += step2;
        if (phase2 >= n || phase2 < 0.0)  // below 0 with a detune under minus the frequency
            phase2 = wrapPhase(phase2);
        g += step1;
    }
    return renderBuffer_;
}

void VLInstOsc::print() const
{
    std::printf("> osc\n");
}
