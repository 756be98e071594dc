#pragma once

#include "VLInstrument.h"

#include <cmath>
#include <cstdint>
#include <vector>

// An instrument that renders notes from a one-cycle wavetable built out of
// harmonics. Each note reads the table twice: once at the note's frequency
// and once, half a cycle ahead and 0.4 as loud, at the frequency plus the
// detune, which gives a slow beating. A ramp in table phase softens the attack.
//
// Threads: set up (addHarmonics, setDetune, setRelease) on the main thread
// before it is handed to the synthesizer; afterwards used on the audio thread
// only. samplesFor writes the instrument's own render buffer, so calls are
// made one after another.
class VLInstOsc : public VLInstrument {
public:
    static constexpr int kTableSize = 1000;                    // N
    static constexpr double kTableStep = 1000.0 / 44100.0;     // table entries per Hz per sample
    static constexpr double kHarmonicScale = 0.11512925464970229;  // ln(10) / 20
    static constexpr int kRenderBufferSize = VLInstrument::kMaxValuesPerCall;

    VLInstOsc();

    // Adds count harmonics; levels are in decibels, 76 giving amplitude 1.
    void addHarmonics(int count, const int* levels);
    void setDetune(double hz) { detune_ = std::isfinite(hz) ? static_cast<float>(hz) : 0.0f; }
    void setRelease(int samples) { release_ = samples; }

    static float harmonicAmplitude(int level);
    static float harmonicSample(int k, int j);
    // Notes count from C0 = 0: note n sounds at MIDI note n + 12 (57 is 440 Hz).
    static float noteFrequency(int note);

    const int16_t* samplesFor(VLVoice& voice, int count) override;
    bool noteOn(int pitch, float gain, VLVoice* voice, int tag) override;
    bool noteOnFor(int pitch, float gain, double seconds, int sampleRate, VLVoice* voice, int tag) override;
    bool hasNote(int pitch) const override;
    void print() const override;

    const std::vector<float>& table() const { return table_; }
    float detune() const { return detune_; }
    int release() const { return release_; }

private:
    std::vector<float> table_;  // kTableSize + 1 entries
    int16_t renderBuffer_[kRenderBufferSize] = {};
    float detune_ = 0.0f;
    int32_t attack_ = 12000;  // in table-phase units
    int32_t release_ = 4000;  // samples added to timed notes
};
