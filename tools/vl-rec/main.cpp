// vl-rec: converts between WAVE files and the program's Opus recording files.
//
//   vl-rec encode in.wav out.rec   16-bit or float WAVE (any channel count, mixed
//                                  to mono; rate a multiple of 100 Hz) to a
//                                  recording at 48 kHz
//   vl-rec decode in.rec out.wav   recording to a 16-bit mono WAVE at the codec rate
//
// Exit status: 0 on success, 1 when a file cannot be read, parsed or written
// (the output file is not written then), 2 for a wrong command line.
#include "vl_audiocodec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file mapped into memory read-only: its pages come from the page cache as
// they are, with no zeroed copy of the whole file to fill first.
class MappedFile {
public:
    explicit MappedFile(const char* path)
    {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = size_t(st.st_size);
            if (size_ == 0) {
                ok_ = true;
            } else {
                void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
                if (p != MAP_FAILED) {
                    data_ = static_cast<const uint8_t*>(p);
                    ok_ = true;
                }
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (data_ != nullptr)
            ::munmap(const_cast<uint8_t*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return ok_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool ok_ = false;
};

uint32_t le(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// The samples of a WAVE file where they lie in it.
struct Wave {
    int rate = 0;
    int channels = 0;
    bool float32 = false;
    const uint8_t* data = nullptr;
    size_t frames = 0;

    // Frames start .. start + n - 1 mixed to mono 16-bit into out.
    void mix(size_t start, size_t n, int16_t* out) const
    {
        const size_t sampleBytes = float32 ? 4 : 2;
        const size_t frameBytes = size_t(channels) * sampleBytes;
        if (!float32 && channels == 1) {
            // Already what the encoder takes: the file's little-endian samples.
            static_assert(std::endian::native == std::endian::little);
            std::memcpy(out, data + start * frameBytes, n * 2);
            return;
        }
        for (size_t f = 0; f < n; ++f) {
            double sum = 0;
            for (int c = 0; c < channels; ++c) {
                const uint8_t* s = data + (start + f) * frameBytes + size_t(c) * sampleBytes;
                if (!float32) {
                    sum += double(int16_t(le(s, 2))) / 32768.0;
                } else {
                    float v;
                    const uint32_t u = le(s, 4);
                    std::memcpy(&v, &u, 4);
                    sum += std::isfinite(v) ? double(v) : 0.0;
                }
            }
            const double x = std::clamp(sum / channels, -1.0, 1.0);
            out[f] = int16_t(std::lround(std::clamp(x * 32768.0, -32768.0, 32767.0)));
        }
    }
};

// Reads the chunks of a RIFF/WAVE file of 16-bit integer or 32-bit float
// samples. Every chunk length is checked against the file.
bool parseWave(const uint8_t* b, size_t length, Wave& wave, std::string& error)
{
    if (length < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    int format = 0, channels = 0, bits = 0;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    size_t at = 12;
    while (length - at >= 8) {
        const uint8_t* chunk = b + at;
        const size_t size = le(chunk + 4, 4);
        if (size > length - at - 8) {
            error = "chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) + "' runs past the end of the file";
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) {
                error = "format chunk too short";
                return false;
            }
            format = int(le(chunk + 8, 2));
            channels = int(le(chunk + 10, 2));
            wave.rate = int(le(chunk + 12, 4));
            bits = int(le(chunk + 22, 2));
            if (format == 0xFFFE && size >= 40)  // extensible: the sub-format's first two bytes
                format = int(le(chunk + 32, 2));
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataBytes = size;
        }
        at += 8 + size + (size & 1);
    }
    if (channels <= 0 || data == nullptr) {
        error = "missing format or data chunk";
        return false;
    }
    const bool pcm16 = format == 1 && bits == 16;
    const bool float32 = format == 3 && bits == 32;
    if (!pcm16 && !float32) {
        error = "unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) +
                " bits (16-bit PCM or 32-bit float expected)";
        return false;
    }
    const size_t frameBytes = size_t(channels) * size_t(bits / 8);
    const size_t frames = dataBytes / frameBytes;
    if (frames > 0xFFFFFFFFu) {
        error = "too many samples";
        return false;
    }
    wave.channels = channels;
    wave.float32 = float32;
    wave.data = data;
    wave.frames = frames;
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: vl-rec encode in.wav out.rec\n       vl-rec decode in.rec out.wav\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return usage();
    const std::string command = argv[1];
    const char* inPath = argv[2];
    const char* outPath = argv[3];
    if (command != "encode" && command != "decode")
        return usage();

    const MappedFile in(inPath);
    if (!in.ok()) {
        std::fprintf(stderr, "vl-rec: cannot read '%s'\n", inPath);
        return 1;
    }
    if (command == "encode") {
        Wave wave;
        std::string error;
        if (!parseWave(in.data(), in.size(), wave, error)) {
            std::fprintf(stderr, "vl-rec: '%s': %s\n", inPath, error.c_str());
            return 1;
        }
        // Mixed a block at a time as the encoder asks for it.
        const vlAudioPcmSource source = [&wave](uint32_t start, uint32_t n, int16_t* scratch) {
            wave.mix(start, n, scratch);
            return static_cast<const int16_t*>(scratch);
        };
        if (vlAudioCodecEncodeSourceToFile(kVlAudioCodecRecordingRateIndex, wave.rate, outPath,
                                           uint32_t(wave.frames), source) != 0) {
            std::fprintf(stderr, "vl-rec: could not encode '%s' (%d Hz) into '%s'\n", inPath, wave.rate, outPath);
            return 1;
        }
        return 0;
    }
    if (vlAudioCodecDecodeToFile(outPath, in.data(), in.size()) != 0) {
        std::fprintf(stderr, "vl-rec: could not decode '%s' into '%s'\n", inPath, outPath);
        return 1;
    }
    return 0;
}
