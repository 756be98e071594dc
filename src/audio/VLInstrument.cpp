/*
 * Implements the state shared by instruments: mute flag, clamped volume, a process-wide gain, and
 * the step that fills a voice for a new note.
 */
#include "VLInstrument.h"

#include "VLVoice.h"

#include <atomic>
#include <cstdio>

namespace {
// Atomic so that any thread may set it while notes start; relaxed order suffices because no other
// data is published with it.
std::atomic<float> gMasterGain{1.0f};
}

VLInstrument::VLInstrument(int channels) : channels_(channels) {}

VLInstrument::~VLInstrument() = default;

void VLInstrument::print() const
{
    std::printf("> Abstract VL Instrument\n");
}

void VLInstrument::setMuted(bool muted)
{
    muted_ = muted;
}

void VLInstrument::setVolume(float volume)
{
    if (!(volume > 0.0f))
        volume = 0.0f;  // also catches NaN
    if (volume > 1.0f)
        volume = 1.0f;
    volume_ = volume;
}

float VLInstrument::masterGain()
{
    return gMasterGain.load(std::memory_order_relaxed);
}

void VLInstrument::setMasterGain(float gain)
{
    gMasterGain.store(gain, std::memory_order_relaxed);
}

void VLInstrument::fillVoice(VLVoice& voice, int pitch, float gain, int32_t position, int32_t remaining, int tag)
{
    voice.pitch = pitch;
    voice.position = position;
    voice.remaining = remaining;
    // The product is taken once, in float, then widened: gain 0.5, master 0.8 and volume 0.5 store
    // about 0.2.
    voice.gain = static_cast<double>(gain * masterGain() * volume_);
    voice.instrument = this;
    voice.tag = tag;
}
