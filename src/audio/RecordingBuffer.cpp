#include "RecordingBuffer.h"

#include "vl_audiocodec.h"

#include <sndfile.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

TakeStorage::TakeStorage(size_t capacity)
{
    if (capacity == 0)
        return;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (capacity > (std::numeric_limits<size_t>::max() - page) / sizeof(float)) {
        std::printf("TakeStorage: %zu samples do not fit in memory\n", capacity);
        return;
    }
    const size_t bytes = (capacity * sizeof(float) + page - 1) / page * page;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        std::printf("TakeStorage: cannot allocate %zu samples: %s\n", capacity, std::strerror(errno));
        return;
    }
    // New anonymous pages read as zero but are mapped only when first
    // written: write them all now (the silence they hold), so that the
    // audio thread never pays for the mapping in the middle of a take.
    std::memset(p, 0, bytes);
    // Locked pages are never swapped out either; beyond the locked-memory
    // limit the touched pages serve all the same.
    locked_ = mlock(p, bytes) == 0;
    samples_ = static_cast<float*>(p);
    capacity_ = capacity;
    bytes_ = bytes;
}

TakeStorage::~TakeStorage()
{
    // Unmapping also unlocks.
    if (samples_ != nullptr)
        munmap(samples_, bytes_);
}

bool refuseLostTake(int64_t lostSamples, const char* path)
{
    if (lostSamples <= 0)
        return false;
    std::printf("VLAudioEngine::saveRecording: %lld samples of the take outgrew the recording buffer; "
                "%s not written\n",
                static_cast<long long>(lostSamples), path);
    std::remove(path);
    return true;
}

bool TakeSnapshot::save(const char* path, const std::atomic<bool>* cancelled) const
{
    if (refuseLostTake(lostSamples, path))
        return false;
    return exportRecording(path, samples(), count, sampleRate, cancelled);
}

RecordingBuffer::RecordingBuffer(int rate)
    : sampleRate(rate)
{
}

bool RecordingBuffer::fitsInPlace(size_t n) const
{
    // A storage much larger than the take is given back rather than kept
    // locked in memory.
    return storage && !handedOut.load(std::memory_order_relaxed) && storage->capacity() >= n &&
           storage->capacity() / 2 <= n;
}

std::shared_ptr<TakeStorage> RecordingBuffer::newStorageFor(size_t n) const
{
    // Only the main thread replaces the storage, so it reads it unlocked.
    return fitsInPlace(n) ? nullptr : std::make_shared<TakeStorage>(n);
}

std::shared_ptr<TakeStorage> RecordingBuffer::replaceStorage(std::shared_ptr<TakeStorage> fresh)
{
    std::shared_ptr<TakeStorage> old = std::move(storage);
    storage = std::move(fresh);
    handedOut.store(false, std::memory_order_release);
    return old;
}

void RecordingBuffer::prepare(int n)
{
    const size_t wanted = size_t(std::max(n, 0));
    // New storage is made (mapped, touched, locked) and the old one freed
    // outside the lock, so the audio thread skips as few blocks as possible.
    std::shared_ptr<TakeStorage> fresh = newStorageFor(wanted);
    std::shared_ptr<TakeStorage> old;
    {
        std::lock_guard lock(mutex);
        if (fresh) {
            old = replaceStorage(std::move(fresh));
        } else if (wanted > 0) {
            std::memset(storage->data(), 0, wanted * sizeof(float));
        }
        size = std::min(wanted, storage->capacity());
        recordedLength = int32_t(wanted);
        droppedSamples.store(0, std::memory_order_relaxed);
    }
}

void RecordingBuffer::resize(int n)
{
    const size_t wanted = size_t(std::max(n, 0));
    std::shared_ptr<TakeStorage> fresh = newStorageFor(wanted);
    std::shared_ptr<TakeStorage> old;
    {
        std::lock_guard lock(mutex);
        if (fresh) {
            const size_t keep = std::min({size, wanted, fresh->capacity()});
            if (keep > 0)
                std::memcpy(fresh->data(), storage->data(), keep * sizeof(float));
            old = replaceStorage(std::move(fresh));
            size = std::min(wanted, storage->capacity());
        } else {
            // Growing in place: the samples past the old end may hold an
            // earlier take; the new part starts silent.
            if (wanted > size)
                std::memset(storage->data() + size, 0, (wanted - size) * sizeof(float));
            size = wanted;
        }
        recordedLength = int32_t(wanted);
    }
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
    return int(size);
}

bool RecordingBuffer::storageLocked() const
{
    std::lock_guard lock(mutex);
    return storage && storage->locked();
}

void RecordingBuffer::write(int position, int count, const float* input)
{
    if (count <= 0 || input == nullptr)
        return;
    std::unique_lock lock(mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;  // the main thread is resizing or saving: skip this block
    // A take handed out for saving is not written into; until the next
    // prepare there is no room for one.
    const int64_t room = handedOut.load(std::memory_order_acquire) ? 0 : int64_t(size);
    const int64_t start = position;
    const int64_t end = start + count;
    if (end > room)
        droppedSamples.fetch_add(end - std::max(start, room), std::memory_order_relaxed);
    // A block straddling the start of the take is recorded from its first
    // sample at position 0.
    const int64_t from = std::max<int64_t>(start, 0);
    const int64_t to = std::min(end, room);
    if (from >= to)
        return;
    std::copy(input + (from - start), input + (to - start), storage->data() + from);
    recordedLength = int32_t(std::max<int64_t>(recordedLength, to));
}

template <bool Add>
void RecordingBuffer::copyOut(int position, int count, float* out, bool stereo)
{
    if (count <= 0 || out == nullptr)
        return;
    std::unique_lock lock(mutex, std::try_to_lock);
    const int64_t valid = lock.owns_lock() ? std::min<int64_t>(int64_t(size), recordedLength) : 0;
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
    const float* samples = to > from ? storage->data() : nullptr;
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
    // Encoding a long take takes seconds; under the lock the audio thread
    // would drop every block meanwhile. The snapshot holds the samples
    // unchanged without it. The samples dropped while recording are not
    // held against the take here, as they never were on this path.
    TakeSnapshot take = snapshot();
    take.lostSamples = 0;
    return take.save(path);
}

TakeSnapshot RecordingBuffer::snapshot()
{
    std::lock_guard lock(mutex);
    size = std::min(size, size_t(std::max(recordedLength, 0)));
    handedOut.store(true, std::memory_order_release);
    return TakeSnapshot{storage, size, sampleRate, droppedSamples.load(std::memory_order_relaxed)};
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

void floatToPcm16Buffer(const float* samples, size_t count, int16_t* out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = floatToPcm16(samples[i]);
}

void floatToPcm16Buffer(const std::vector<float>& buffer, int16_t* out)
{
    floatToPcm16Buffer(buffer.data(), buffer.size(), out);
}

bool exportRecording(const char* path, const float* samples, size_t count, int rate,
                     const std::atomic<bool>* cancelled)
{
    if (count > std::numeric_limits<uint32_t>::max()) {
        std::printf("exportRecording: %zu samples are too many for one recording; %s not written\n", count, path);
        std::remove(path);
        return false;
    }
    // Converted a block at a time: no second copy of the whole take. A call
    // off is the codec's to see, so that it stops without a failure's message.
    return vlAudioCodecEncodeSourceToFile(
               kVlAudioCodecRecordingRateIndex, rate, path, uint32_t(count),
               [samples](uint32_t start, uint32_t n, int16_t* scratch) {
                   floatToPcm16Buffer(samples + start, n, scratch);
                   return static_cast<const int16_t*>(scratch);
               },
               cancelled) == 0;
}

bool exportRecording(const char* path, const std::vector<float>& buffer, int rate)
{
    return exportRecording(path, buffer.data(), buffer.size(), rate);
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
