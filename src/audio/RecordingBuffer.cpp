#include "RecordingBuffer.h"

#include "vl_audiocodec.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

RecordingBuffer::RecordingBuffer(int rate)
    : sampleRate(rate)
{
}

void RecordingBuffer::prepare(int n)
{
    std::lock_guard lock(mutex);
    n = std::max(n, 0);
    samples.assign(size_t(n), 0.0f);
    recordedLength = n;
    droppedSamples.store(0, std::memory_order_relaxed);
}

void RecordingBuffer::resize(int n)
{
    std::lock_guard lock(mutex);
    n = std::max(n, 0);
    samples.resize(size_t(n), 0.0f);
    recordedLength = n;
}

void RecordingBuffer::rewind()
{
    std::lock_guard lock(mutex);
    recordedLength = 0;
}

int RecordingBuffer::getRecordedLength() const
{
    std::lock_guard lock(mutex);
    return recordedLength;
}

int RecordingBuffer::getSize() const
{
    std::lock_guard lock(mutex);
    return int(samples.size());
}

void RecordingBuffer::write(int position, int count, const float* input)
{
    if (count <= 0 || input == nullptr)
        return;
    std::unique_lock lock(mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;  // the main thread is resizing or saving: skip this block
    const int64_t size = int64_t(samples.size());
    const int64_t start = position;
    const int64_t end = start + count;
    if (end > size)
        droppedSamples.fetch_add(end - std::max(start, size), std::memory_order_relaxed);
    // A block straddling the start of the take is recorded from its first
    // sample at position 0.
    const int64_t from = std::max<int64_t>(start, 0);
    const int64_t to = std::min(end, size);
    if (from >= to)
        return;
    std::copy(input + (from - start), input + (to - start), samples.begin() + from);
    recordedLength = int32_t(std::max<int64_t>(recordedLength, to));
}

template <bool Add>
void RecordingBuffer::copyOut(int position, int count, float* out, bool stereo)
{
    if (count <= 0 || out == nullptr)
        return;
    std::unique_lock lock(mutex, std::try_to_lock);
    const int64_t valid = lock.owns_lock() ? std::min<int64_t>(int64_t(samples.size()), recordedLength) : 0;
    const int64_t start = position;
    const int64_t from = std::clamp<int64_t>(-start, 0, count);             // first index inside the take
    const int64_t to = std::clamp<int64_t>(valid - start, from, count);      // one past the last
    auto put = [&](int64_t i, float v) {
        if (stereo) {
            if constexpr (Add) {
                out[2 * i] += v;
                out[2 * i + 1] += v;
            } else {
                out[2 * i] = v;
                out[2 * i + 1] = v;
            }
        } else {
            if constexpr (Add)
                out[i] += v;
            else
                out[i] = v;
        }
    };
    if constexpr (!Add) {
        // Positions outside the take replay as silence, never as stale audio.
        for (int64_t i = 0; i < from; ++i)
            put(i, 0.0f);
        for (int64_t i = to; i < count; ++i)
            put(i, 0.0f);
    }
    for (int64_t i = from; i < to; ++i)
        put(i, samples[size_t(start + i)]);
}

void RecordingBuffer::read(int position, int count, float* out, bool stereo)
{
    copyOut<false>(position, count, out, stereo);
}

void RecordingBuffer::mixInto(int position, int count, float* out, bool stereo)
{
    copyOut<true>(position, count, out, stereo);
}

bool RecordingBuffer::save(const char* path)
{
    std::lock_guard lock(mutex);
    // Shrinking keeps the allocation, so a later write cannot reallocate.
    if (samples.size() > size_t(std::max(recordedLength, 0)))
        samples.resize(size_t(std::max(recordedLength, 0)));
    return exportRecording(path, samples, sampleRate);
}

int16_t floatToPcm16(float x)
{
    if (std::isnan(x))
        return 0;
    if (x <= -1.0f)
        return -32768;
    if (x >= 1.0f)
        return 32767;
    const float scaled = x < 0.0f ? x * 32768.0f : x * 32767.0f;
    return int16_t(scaled);  // truncation toward zero
}

void floatToPcm16Buffer(const std::vector<float>& buffer, int16_t* out)
{
    for (size_t i = 0; i < buffer.size(); ++i)
        out[i] = floatToPcm16(buffer[i]);
}

bool exportRecording(const char* path, const std::vector<float>& buffer, int rate)
{
    std::vector<int16_t> pcm(buffer.size());
    floatToPcm16Buffer(buffer, pcm.data());
    return vlAudioCodecEncodeToFile(kVlAudioCodecRecordingRateIndex, rate, path, pcm.data(),
                                    uint32_t(pcm.size())) == 0;
}

bool writeOggDebugFile(const char* path, const std::vector<float>& interleaved)
{
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 22050;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    std::printf("ERROR %s\n", sf_strerror(file));
    if (file == nullptr)
        return false;
    bool ok = true;
    for (size_t i = 0; ok && i + 1 < interleaved.size(); i += 2)
        ok = sf_writef_float(file, &interleaved[i], 1) == 1;
    sf_write_sync(file);
    ok = sf_close(file) == 0 && ok;
    if (!ok)
        std::remove(path);
    return ok;
}
