#pragma once

// Test helpers of the sequencer tests: an instrument that records when and
// how each of its notes starts, and a listener that counts its calls.

#include "VLInstrument.h"
#include "VLSynth.h"
#include "VLSynthListener.h"
#include "VLVoice.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

// Every note sounds a constant level for a fixed length, so the output shows
// where it starts; the start (the synthesizer's sample when the voice was
// filled: the sample it starts sounding on) and the velocity are recorded.
class SeqProbeInstrument : public VLInstrument {
public:
    struct Start {
        int pitch;
        int velocity;
        int64_t clock;
        int tag;
    };

    explicit SeqProbeInstrument(const VLSynth* synth) : VLInstrument(1), synth_(synth)
    {
        starts.reserve(4096);
        for (auto& v : buffer_)
            v = 1000;
    }

    const int16_t* samplesFor(VLVoice&, int) override { return buffer_; }
    bool noteOn(int pitch, float gain, VLVoice* voice, int tag) override
    {
        record(pitch, gain, tag);
        fillVoice(*voice, pitch, gain, 0, 2000 + VLVoice::kReleaseLength, tag);
        return true;
    }
    bool noteOnFor(int pitch, float gain, double, int, VLVoice* voice, int tag) override
    {
        return noteOn(pitch, gain, voice, tag);
    }
    bool hasNote(int pitch) const override { return pitch > 0 && pitch < 128; }

    std::vector<Start> starts;

private:
    void record(int pitch, float gain, int tag)
    {
        // velocityGain is v * v / 528498944 in single precision.
        const int velocity = static_cast<int>(std::lround(std::sqrt(static_cast<double>(gain) * 528498944.0)));
        if (starts.size() < starts.capacity())
            starts.push_back({pitch, velocity, synth_->renderClock(), tag});
    }

    const VLSynth* synth_;
    int16_t buffer_[VLInstrument::kMaxValuesPerCall];
};

class SeqCountingListener : public VLSynthListener {
public:
    void playbackFinished() override
    {
        finished.fetch_add(1);
        if (onFinished)
            onFinished();
    }
    void loopWrapped() override
    {
        wrapped.fetch_add(1);
        if (onWrapped)
            onWrapped();
    }

    std::atomic<int> finished{0};
    std::atomic<int> wrapped{0};
    std::function<void()> onFinished;
    std::function<void()> onWrapped;
};
