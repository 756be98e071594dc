#include "VLSampleLoader.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr int kBlockFrames = 1024;
constexpr int kMonoChunkFrames = 512;
constexpr int kExpectedRate = 44100;
// About 40 minutes of stereo audio: far beyond any sample bank, and small
// enough that a corrupt header cannot make us allocate gigabytes.
constexpr sf_count_t kMaxFrames = sf_count_t{100} * 1000 * 1000;

std::unique_ptr<int16_t[]> readSamples(SNDFILE* file, const SF_INFO& info, const char* name, int* length)
{
    if (info.channels < 1 || info.channels > 2) {
        std::printf("loadSampleFile: cannot load sample %s: %d channels (only mono and stereo samples)\n", name,
                    info.channels);
        return nullptr;
    }
    if (info.samplerate != kExpectedRate)
        std::printf("loadSampleFile: warning: sample %s is at %d Hz; it plays as if recorded at %d Hz\n", name,
                    info.samplerate, kExpectedRate);
    if (info.frames <= 0) {
        std::printf("loadSampleFile: cannot load sample %s: it holds no samples\n", name);
        return nullptr;
    }
    if (info.frames > kMaxFrames) {
        std::printf("loadSampleFile: cannot load sample %s: %lld frames is more than %lld\n", name,
                    static_cast<long long>(info.frames), static_cast<long long>(kMaxFrames));
        return nullptr;
    }

    const sf_count_t blocks = (info.frames + kBlockFrames - 1) / kBlockFrames;
    const size_t values = static_cast<size_t>(blocks) * kBlockFrames * 2;
    std::unique_ptr<int16_t[]> buffer(new (std::nothrow) int16_t[values]());
    if (!buffer) {
        std::printf("loadSampleFile: cannot load sample %s: out of memory for %zu values\n", name, values);
        return nullptr;
    }

    // Compressed (float) sources converted to 16 bits clip at full scale
    // instead of wrapping around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    sf_count_t framesRead = 0;
    const sf_count_t capacity = blocks * kBlockFrames;
    if (info.channels == 2) {
        while (framesRead < capacity) {
            const sf_count_t want = std::min<sf_count_t>(kBlockFrames, capacity - framesRead);
            const sf_count_t got = sf_readf_short(file, buffer.get() + framesRead * 2, want);
            if (got <= 0)
                break;
            framesRead += got;
            if (got < want)
                break;
        }
    } else {
        int16_t scratch[kMonoChunkFrames];
        while (framesRead < capacity) {
            const sf_count_t want = std::min<sf_count_t>(kMonoChunkFrames, capacity - framesRead);
            const sf_count_t got = sf_readf_short(file, scratch, want);
            if (got <= 0)
                break;
            int16_t* out = buffer.get() + framesRead * 2;
            for (sf_count_t i = 0; i < got; ++i) {
                out[2 * i] = scratch[i];
                out[2 * i + 1] = scratch[i];
            }
            framesRead += got;
            if (got < want)
                break;
        }
        std::printf("count read size = %lld\n", static_cast<long long>(framesRead));
    }

    if (framesRead == 0) {
        std::printf("loadSampleFile: cannot load sample %s: no samples could be read\n", name);
        return nullptr;
    }
    if (framesRead < info.frames)
        std::printf("loadSampleFile: warning: sample %s is truncated: %lld of %lld frames read\n", name,
                    static_cast<long long>(framesRead), static_cast<long long>(info.frames));
    // What was read, padded to whole blocks; the rest of the buffer is silence too.
    const sf_count_t readBlocks = (framesRead + kBlockFrames - 1) / kBlockFrames;
    if (length)
        *length = static_cast<int>(readBlocks * kBlockFrames * 2);
    return buffer;
}

struct MemoryFile {
    const unsigned char* bytes;
    sf_count_t size;
    sf_count_t offset;
};

sf_count_t memLength(void* user)
{
    return static_cast<MemoryFile*>(user)->size;
}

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
    const sf_count_t n = std::clamp<sf_count_t>(m->size - m->offset, 0, std::max<sf_count_t>(count, 0));
    if (n > 0)
        std::memcpy(ptr, m->bytes + m->offset, static_cast<size_t>(n));
    m->offset += n;
    return n;
}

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

std::unique_ptr<int16_t[]> loadSampleFileWithLength(const char* path, int* length)
{
    if (length)
        *length = 0;
    const char* name = path ? path : "(null)";
    SF_INFO info{};
    SNDFILE* file = path ? sf_open(path, SFM_READ, &info) : nullptr;
    if (!file) {
        std::printf("Cannot load sample %s\n", name);
        return nullptr;
    }
    auto buffer = readSamples(file, info, name, length);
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
    MemoryFile memory{static_cast<const unsigned char*>(bytes), static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file) {
        std::printf("Cannot load sample %s\n", name);
        return nullptr;
    }
    auto buffer = readSamples(file, info, name, length);
    sf_close(file);
    return buffer;
}
