#pragma once

#include <cstdint>

class VLInstrument;

// One sounding note of the synthesizer. The synthesizer owns a fixed pool of
// them; an instrument fills one when a note starts.
class VLVoice {
public:
    // Sample values a released voice still plays (its release tail).
    static constexpr int32_t kReleaseLength = 40000;

    VLVoice();

    // Held: started and not yet in its release tail. A voice exactly
    // kReleaseLength values from its end is already releasing, so a voice
    // released in this block no longer counts as held.
    bool isHeld() const { return remaining > kReleaseLength; }
    // Starts the release tail (never lengthens a voice already closer to its end).
    void release()
    {
        if (remaining > kReleaseLength)
            remaining = kReleaseLength;
    }
    bool isFree() const { return position == -1 || instrument == nullptr; }
    // Returns every field but the tag to its free value.
    void reset();

    VLInstrument* instrument = nullptr;
    int32_t position = -1;   // read position in sample values (interleaved for stereo)
    int32_t remaining = -1;  // values still to play, release tail included
    double gain = 0.0;       // amplitude factor applied to the int16 samples
    int32_t pitch = 0;
    int32_t tag = 0;         // caller's tag (the sequencer uses the score track)
    int64_t started = -1;    // the synthesizer's sample it started sounding on
};
