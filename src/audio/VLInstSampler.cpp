/*
 * Plays notes by cutting one block of 16-bit samples into equal slices, one per consecutive pitch.
 * Construction fixes the slice table first and then fades in the start of each slice, since the
 * fade reads that table. Starting a note only records where its slice begins and how many values
 * to play; rendering then hands out a pointer into the block, without copying. The table counts
 * frames, while voice positions and data lengths count interleaved values, hence the
 * multiplications by the channel count.
 */
#include "VLInstSampler.h"

#include "VLVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
constexpr int kDefaultSliceLength = 220500;
constexpr int kDefaultFirstNote = 36;
// With 36 as the first note, 49 slices cover pitches 36 to 84.
constexpr int kDefaultSliceCount = 49;
}  // namespace

// The caller keeps ownership of data, which must outlive the instrument. The fade is written into
// that buffer, so a second sampler built on it would fade the same samples again.
VLInstSampler::VLInstSampler(int16_t* data, int dataLength, int sliceLength, int firstNote, int sliceCount,
                             bool stereo)
    : VLInstrument(stereo ? 2 : 1), data_(data), dataLength_(data ? std::max(dataLength, 0) : 0)
{
    buildNoteTable(sliceLength, firstNote, sliceCount);
    applyFadeIn();
}

VLInstSampler::VLInstSampler(int16_t* data, int dataLength, int sliceLength, bool stereo)
    : VLInstSampler(data, dataLength, sliceLength, kDefaultFirstNote, kDefaultSliceCount, stereo)
{
}

VLInstSampler::VLInstSampler(std::unique_ptr<int16_t[]> data, int dataLength, int sliceLength, int firstNote,
                             int sliceCount, bool stereo)
    : VLInstrument(stereo ? 2 : 1), owned_(std::move(data))
{
    data_ = owned_.get();
    dataLength_ = data_ ? std::max(dataLength, 0) : 0;
    buildNoteTable(sliceLength, firstNote, sliceCount);
    applyFadeIn();
}

VLInstSampler::VLInstSampler(const float* data, int count, bool stereo) : VLInstrument(stereo ? 2 : 1)
{
    if (data && count > 0) {
        owned_ = std::make_unique<int16_t[]>(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Clip rather than wrap: a sample slightly over full scale must
            // not turn into a full-scale value of the opposite sign.
            float x = data[i] * 32767.0f;
            // Written as a negated test so that NaN enters the branch too and becomes 0. An input
            // of -1.5 gives -49150.5 and is held at -32768.
            if (!(x > -32768.0f))
                x = (x != x) ? 0.0f : -32768.0f;
            if (x > 32767.0f)
                x = 32767.0f;
            owned_[i] = static_cast<int16_t>(x);
        }
        data_ = owned_.get();
        dataLength_ = count;
    }
    buildNoteTable(kDefaultSliceLength, kDefaultFirstNote, kDefaultSliceCount);
    // Replaces the slice total with the number of values supplied, which is what print then
    // reports.
    length_ = dataLength_;
    applyFadeIn();
}

void VLInstSampler::buildNoteTable(int sliceLength, int firstNote, int count)
{
    sliceLength = std::max(sliceLength, 0);
    const int first = std::clamp(firstNote, 0, 127);
    count = std::clamp(count, 0, 127 - first);
    // Keep every sample position (in interleaved values) inside int32.
    if (sliceLength > 0) {
        // A stereo slice of 30000000 frames takes 60000000 values, so at most 35 slices fit.
        const int64_t maxSlices = std::numeric_limits<int32_t>::max() / (int64_t{channels_} * sliceLength);
        count = static_cast<int>(std::min<int64_t>(count, maxSlices));
    }
    for (int i = 0; i <= first; ++i)
        noteStart_[i] = 0;
    for (int k = 1; k <= count; ++k)
        noteStart_[first + k] = k * sliceLength;
    // Pitches past the last slice repeat its end, which gives them zero length.
    for (int i = first + count + 1; i < 128; ++i)
        noteStart_[i] = noteStart_[i - 1];
    length_ = sliceLength * count;
}

void VLInstSampler::applyFadeIn()
{
    if (!data_)
        return;
    for (int n = 0; n < 127; ++n) {
        const int32_t start = channels_ * noteStart_[n];
        const int32_t sliceValues = channels_ * (noteStart_[n + 1] - noteStart_[n]);
        const int32_t inData = std::max(dataLength_ - start, 0);
        // Stops at the slice's end and at the data's end, whichever comes first, so a table
        // reaching past the data writes nothing outside it.
        const int32_t fade = std::min({int32_t{kFadeLength}, sliceValues, inData});
        for (int32_t j = 0; j < fade; ++j) {
            const float f = static_cast<float>(j) / static_cast<float>(kFadeLength);
            data_[start + j] = static_cast<int16_t>(static_cast<float>(data_[start + j]) * f);
        }
    }
}

bool VLInstSampler::hasNote(int pitch) const
{
    if (pitch < 1 || pitch > 126)
        return false;
    if (noteStart_[pitch + 1] - noteStart_[pitch] <= kMinSliceFrames)
        return false;
    // A slice must lie wholly inside the data; one cut short by its end is not playable.
    return int64_t{channels_} * noteStart_[pitch + 1] <= dataLength_;
}

const int16_t* VLInstSampler::samplesFor(VLVoice& voice, int /*count*/)
{
    return data_ + voice.position;
}

bool VLInstSampler::noteOn(int pitch, float gain, VLVoice* voice, int tag)
{
    if (!voice || !hasNote(pitch))
        return false;
    const int32_t sliceValues = channels_ * (noteStart_[pitch + 1] - noteStart_[pitch]);
    fillVoice(*voice, pitch, gain, channels_ * noteStart_[pitch], sliceValues, tag);
    return true;
}

bool VLInstSampler::noteOnFor(int pitch, float gain, double seconds, int sampleRate, VLVoice* voice, int tag)
{
    if (!voice || !hasNote(pitch))
        return false;
    const int32_t sliceValues = channels_ * (noteStart_[pitch + 1] - noteStart_[pitch]);
    // The held part is cut at the slice anyway, so clamp before converting.
    double held = static_cast<double>(sampleRate) * seconds + 0.5;
    // Catches NaN as well as negative durations.
    if (!(held > 0.0))
        held = 0.0;
    held = std::min(held, static_cast<double>(sliceValues));
    // The release tail is added in values, not frames: half a second of stereo at 44100 Hz gives
    // 44100 values plus the tail.
    const int64_t wanted = int64_t{channels_} * static_cast<int64_t>(held) + VLVoice::kReleaseLength;
    const int32_t remaining = static_cast<int32_t>(std::min<int64_t>(sliceValues, wanted));
    fillVoice(*voice, pitch, gain, channels_ * noteStart_[pitch], remaining, tag);
    return true;
}

void VLInstSampler::print() const
{
    std::printf("> sampler of len %d\n", length_);
}
