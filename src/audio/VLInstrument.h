#pragma once

#include <cstdint>

class VLVoice;

// Base of the synthesizer's instruments. An instrument fills a VLVoice when a
// note starts and then hands out that voice's int16 samples block by block.
//
// Threads: samplesFor, noteOn, noteOnFor and hasNote run on the audio thread
// inside VLSynth::render (or wherever the synthesizer is driven from, one
// caller at a time). The flags and the volume are changed through the
// synthesizer, which applies main-thread changes between blocks.
class VLInstrument {
public:
    // The largest count samplesFor accepts; the synthesizer renders in
    // pieces no larger than this, whatever the host's block size.
    static constexpr int kMaxValuesPerCall = 2048;

    explicit VLInstrument(int channels);
    virtual ~VLInstrument();

    VLInstrument(const VLInstrument&) = delete;
    VLInstrument& operator=(const VLInstrument&) = delete;

    // count int16 values (interleaved for stereo) for the voice from its
    // position; count is at most kMaxValuesPerCall and at most the voice's
    // remaining values.
    virtual const int16_t* samplesFor(VLVoice& voice, int count) = 0;
    // Fills the voice for a note of its natural length.
    virtual bool noteOn(int pitch, float gain, VLVoice* voice, int tag) = 0;
    // Fills the voice for a note that lasts the given time (plus a release).
    virtual bool noteOnFor(int pitch, float gain, double seconds, int sampleRate, VLVoice* voice, int tag) = 0;
    virtual bool hasNote(int pitch) const = 0;
    virtual void print() const;
    virtual void setMuted(bool muted);
    int channelCount() const { return channels_; }

    bool muted() const { return muted_; }
    bool hold() const { return hold_; }
    void setHold(bool hold) { hold_ = hold; }
    float volume() const { return volume_; }
    // Clamped to 0..1.
    void setVolume(float volume);

    // Process-wide factor on every note's gain, read when a note starts.
    static float masterGain();
    static void setMasterGain(float gain);

protected:
    // Fills the voice; gain becomes gain x masterGain x volume (single precision).
    void fillVoice(VLVoice& voice, int pitch, float gain, int32_t position, int32_t remaining, int tag);

    bool hold_ = false;
    bool muted_ = false;
    int32_t channels_ = 1;
    float volume_ = 1.0f;
};
