/*
 * Decodes a sound file, from disk or from memory, into one zero-padded buffer of 16-bit stereo
 * values. Both public loaders open a libsndfile handle, hand it to readSamples and close it
 * afterwards; the memory one supplies callbacks that walk a MemoryFile. readSamples refuses
 * unsuitable formats, gets its buffer from allocateBlocks and fills it through readFrames, which
 * also turns mono into stereo. Ownership of the buffer passes to the caller, and null stands for
 * failure as well as for a requested stop.
 */
#include "VLSampleLoader.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kBlockFrames = 1024;
constexpr int kMonoChunkFrames = 512;
constexpr int kExpectedRate = 44100;
// About 40 minutes of stereo audio: far beyond any sample bank, and small
// enough that a corrupt header cannot make us allocate gigabytes.
constexpr sf_count_t kMaxFrames = sf_count_t{100} * 1000 * 1000;

// A null pointer means nobody can stop the read. Relaxed order is enough, since the flag guards no
// other data.
bool stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

// Reads up to maxFrames frames into out as interleaved stereo (mono frames
// written twice); returns the frames read. Stops early, between two reads,
// once stop is raised.
sf_count_t readFrames(SNDFILE* file, int channels, int16_t* out, sf_count_t maxFrames,
                      const std::atomic<bool>* stop)
{
    sf_count_t framesRead = 0;
    if (channels == 2) {
        while (framesRead < maxFrames && !stopped(stop)) {
            const sf_count_t want = std::min<sf_count_t>(kBlockFrames, maxFrames - framesRead);
            const sf_count_t got = sf_readf_short(file, out + framesRead * 2, want);
            if (got <= 0)
                break;
            framesRead += got;
            // A short read is taken as the end of the data, which saves one more call.
            if (got < want)
                break;
        }
    } else {
        // Mono goes through a small stack buffer, because each value has to be spread over two
        // places in out. Every channel count but 2 lands here, so readSamples has to refuse the
        // others first.
        int16_t scratch[kMonoChunkFrames];
        while (framesRead < maxFrames && !stopped(stop)) {
            const sf_count_t want = std::min<sf_count_t>(kMonoChunkFrames, maxFrames - framesRead);
            const sf_count_t got = sf_readf_short(file, scratch, want);
            if (got <= 0)
                break;
            int16_t* dst = out + framesRead * 2;
            for (sf_count_t i = 0; i < got; ++i) {
                dst[2 * i] = scratch[i];
                dst[2 * i + 1] = scratch[i];
            }
            framesRead += got;
            if (got < want)
                break;
        }
    }
    return framesRead;
}

// Rounds up to whole blocks and zeroes them, so that what is never read stays silent. 1500 frames
// give 2 blocks, that is 2048 frames or 4096 values. The non-throwing new turns a lack of memory
// into null.
std::unique_ptr<int16_t[]> allocateBlocks(sf_count_t frames, const char* name)
{
    const sf_count_t blocks = (frames + kBlockFrames - 1) / kBlockFrames;
    const size_t values = static_cast<size_t>(blocks) * kBlockFrames * 2;
    std::unique_ptr<int16_t[]> buffer(new (std::nothrow) int16_t[values]());
    if (!buffer)
        std::printf("loadSampleFile: cannot load sample %s: out of memory for %zu values\n", name, values);
    return buffer;
}

// Sets *length only on success; the callers have zeroed it beforehand. The file stays open, as
// closing it is the caller's job.
std::unique_ptr<int16_t[]> readSamples(SNDFILE* file, const SF_INFO& info, const char* name, int* length,
                                       const std::atomic<bool>* stop)
{
    if (info.channels < 1 || info.channels > 2) {
        std::printf("loadSampleFile: cannot load sample %s: %d channels (only mono and stereo samples)\n", name,
                    info.channels);
        return nullptr;
    }
    if (info.samplerate != kExpectedRate)
        std::printf("loadSampleFile: warning: sample %s is at %d Hz; it plays as if recorded at %d Hz\n", name,
                    info.samplerate, kExpectedRate);
    // A damaged file (an Ogg stream cut short) may not know its length.
    const bool lengthKnown = info.frames >= 0 && info.frames < SF_COUNT_MAX;
    if (lengthKnown && info.frames == 0) {
        std::printf("loadSampleFile: cannot load sample %s: it holds no samples\n", name);
        return nullptr;
    }
    // Tested before anything is allocated. The limit also keeps the value count, about 200 million
    // at most, within the int behind length.
    if (lengthKnown && info.frames > kMaxFrames) {
        std::printf("loadSampleFile: cannot load sample %s: %lld frames is more than %lld\n", name,
                    static_cast<long long>(info.frames), static_cast<long long>(kMaxFrames));
        return nullptr;
    }

    // Compressed (float) sources converted to 16 bits clip at full scale
    // instead of wrapping around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    std::unique_ptr<int16_t[]> buffer;
    sf_count_t framesRead = 0;
    if (lengthKnown) {
        buffer = allocateBlocks(info.frames, name);
        if (!buffer)
            return nullptr;
        // The buffer's size in frames, matching the rounding in allocateBlocks, so readFrames
        // cannot run past its end.
        const sf_count_t capacity = (info.frames + kBlockFrames - 1) / kBlockFrames * kBlockFrames;
        framesRead = readFrames(file, info.channels, buffer.get(), capacity, stop);
        // A low frame count alone does not tell a stop from the end of the file. Without this test
        // a stopped read would be returned as a truncated sample.
        if (stopped(stop))
            return nullptr;
    } else {
        // Read in growing pieces, then copy into a buffer of whole blocks.
        std::vector<int16_t> values;
        // 65536 frames for each step. The vector grows ahead of each read, and the last step is
        // cut so that the total cannot pass kMaxFrames.
        constexpr sf_count_t kPiece = sf_count_t{1} << 16;
        while (framesRead < kMaxFrames) {
            const sf_count_t want = std::min(kPiece, kMaxFrames - framesRead);
            values.resize(static_cast<size_t>(framesRead + want) * 2);
            const sf_count_t got = readFrames(file, info.channels, values.data() + framesRead * 2, want, stop);
            framesRead += got;
            if (got < want)
                break;
        }
        if (stopped(stop))
            return nullptr;
        if (framesRead > 0) {
            buffer = allocateBlocks(framesRead, name);
            if (!buffer)
                return nullptr;
            // Only the frames read are copied; the tail of the last block keeps its zeros.
            std::memcpy(buffer.get(), values.data(), static_cast<size_t>(framesRead) * 2 * sizeof(int16_t));
        }
        std::printf("loadSampleFile: warning: sample %s does not give its length (damaged?); %lld frames read\n",
                    name, static_cast<long long>(framesRead));
    }
    if (info.channels == 1)
        std::printf("count read size = %lld\n", static_cast<long long>(framesRead));

    if (framesRead == 0) {
        std::printf("loadSampleFile: cannot load sample %s: no samples could be read\n", name);
        return nullptr;
    }
    if (lengthKnown && framesRead < info.frames)
        std::printf("loadSampleFile: warning: sample %s is truncated: %lld of %lld frames read\n", name,
                    static_cast<long long>(framesRead), static_cast<long long>(info.frames));
    // What was read, padded to whole blocks; the rest of the buffer is silence too.
    const sf_count_t readBlocks = (framesRead + kBlockFrames - 1) / kBlockFrames;
    // Counts values, not frames, and follows what was read. If 3000 frames were promised and 1000
    // came, the buffer has 3072 frames but *length is 1024 * 2 = 2048.
    if (length)
        *length = static_cast<int>(readBlocks * kBlockFrames * 2);
    return buffer;
}

// Read position over bytes that belong to the caller. The callbacks below keep offset within
// 0..size.
struct MemoryFile {
    const unsigned char* bytes;
    sf_count_t size;
    sf_count_t offset;
};

sf_count_t memLength(void* user)
{
    return static_cast<MemoryFile*>(user)->size;
}

// SEEK_SET leaves base at 0. A target equal to size is allowed, as that is the end of the file;
// one outside the range returns -1 and leaves the position alone.
sf_count_t memSeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = m->offset;
    else if (whence == SEEK_END)
        base = m->size;
    const sf_count_t target = base + offset;
    if (target < 0 || target > m->size)
        return -1;
    m->offset = target;
    return m->offset;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user)
{
    auto* m = static_cast<MemoryFile*>(user);
    // With 10 bytes left, a request for 100 yields 10, and the next one 0. A negative count is
    // treated as 0.
    const sf_count_t n = std::clamp<sf_count_t>(m->size - m->offset, 0, std::max<sf_count_t>(count, 0));
    if (n > 0)
        std::memcpy(ptr, m->bytes + m->offset, static_cast<size_t>(n));
    m->offset += n;
    return n;
}

// Fills the write slot of the callback table; the file is opened for reading, so it reports
// nothing written.
sf_count_t memWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t memTell(void* user)
{
    return static_cast<MemoryFile*>(user)->offset;
}

}  // namespace

std::unique_ptr<int16_t[]> loadSampleFile(const char* path)
{
    return loadSampleFileWithLength(path, nullptr);
}

std::unique_ptr<int16_t[]> loadSampleFileWithLength(const char* path, int* length, const std::atomic<bool>* stop)
{
    // Zeroed up front, so each early return below leaves 0 behind.
    if (length)
        *length = 0;
    const char* name = path ? path : "(null)";
    // libsndfile expects a zeroed format field when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = path ? sf_open(path, SFM_READ, &info) : nullptr;
    if (!file) {
        std::printf("Cannot load sample %s\n", name);
        return nullptr;
    }
    auto buffer = readSamples(file, info, name, length, stop);
    sf_close(file);
    return buffer;
}

std::unique_ptr<int16_t[]> loadSampleMemory(const void* bytes, size_t size, int* length, const char* name)
{
    if (length)
        *length = 0;
    if (!name)
        name = "(memory)";
    if (!bytes || size == 0) {
        std::printf("Cannot load sample %s\n", name);
        return nullptr;
    }
    // The handle keeps a pointer to this local, so it must be closed before the function returns.
    MemoryFile memory{static_cast<const unsigned char*>(bytes), static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file) {
        std::printf("Cannot load sample %s\n", name);
        return nullptr;
    }
    auto buffer = readSamples(file, info, name, length, nullptr);
    sf_close(file);
    return buffer;
}
