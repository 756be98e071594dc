#pragma once

#include "VLInstrument.h"

#include <cstdint>
#include <memory>

// An instrument that plays notes cut from one long recording in which every
// note occupies a slice of equal length: note firstNote + k starts at frame
// k x sliceLength. It renders nothing itself; samplesFor returns a pointer
// into the data.
//
// The sampler knows how many values it was given: a slice that does not lie
// wholly inside the data (a truncated file) is not a note, so no voice ever
// reads past the buffer.
//
// Threads: built on the main thread before it is handed to the synthesizer;
// afterwards used on the audio thread only (see VLInstrument).
class VLInstSampler : public VLInstrument {
public:
    // Sample values faded in at the start of every slice (against clicks).
    static constexpr int kFadeLength = 50;
    // A slice must be longer than this many frames to be playable.
    static constexpr int kMinSliceFrames = 40000;

    // data: dataLength int16 values, interleaved when stereo; not owned, and
    // must outlive the instrument. The start of every slice is faded in place.
    VLInstSampler(int16_t* data, int dataLength, int sliceLength, int firstNote, int sliceCount, bool stereo);
    // Slices from note 36, 49 of them.
    VLInstSampler(int16_t* data, int dataLength, int sliceLength, bool stereo);
    // The same, owning the data.
    VLInstSampler(std::unique_ptr<int16_t[]> data, int dataLength, int sliceLength, int firstNote, int sliceCount,
                  bool stereo);
    // count float samples (-1..1) converted to an owned int16 buffer, clipped;
    // slices of 220500 frames from note 36, 49 of them.
    VLInstSampler(const float* data, int count, bool stereo);

    const int16_t* samplesFor(VLVoice& voice, int count) override;
    bool noteOn(int pitch, float gain, VLVoice* voice, int tag) override;
    bool noteOnFor(int pitch, float gain, double seconds, int sampleRate, VLVoice* voice, int tag) override;
    bool hasNote(int pitch) const override;
    void print() const override;

    // Slice length x slice count, in frames.
    int length() const { return length_; }
    int dataLength() const { return dataLength_; }
    const int16_t* data() const { return data_; }
    int noteStart(int note) const { return noteStart_[note]; }

private:
    void buildNoteTable(int sliceLength, int firstNote, int count);
    void applyFadeIn();

    std::unique_ptr<int16_t[]> owned_;
    int16_t* data_ = nullptr;
    int32_t dataLength_ = 0;  // int16 values in data_
    int32_t length_ = 0;
    int32_t noteStart_[128] = {};
};
