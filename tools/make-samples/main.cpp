// make-samples: renders the synthesizer's three sample banks with FluidSynth
// from a General MIDI soundfont and writes them as mono Ogg/Vorbis files.
//
//   make-samples [--soundfont FILE] [--fluidsynth PROGRAM] [--quality Q] [OUTDIR]
//
// Each bank is one long recording in which every note occupies a slice of
// equal length (the layout VLInstSampler expects):
//   acoustic_piano_MIDI-1-108.ogg  slices of 176400 frames, notes 1..108,
//                                  note n rendered at MIDI note n + 12
//                                  (piano; the synthesizer counts notes from
//                                  C0 = 0, as the scores do, so note 57 is
//                                  A4 at 440 Hz and the bank spans MIDI 13..120)
//   metro.ogg                      slices of 44100 frames, notes 45..47
//                                  (46 an accented click, 47 a plain one)
//   perc.ogg                       slices of 44100 frames, notes 45..64
//                                  (drum sounds; 46 is the lessons' percussion)
// Notes are rendered two slices apart and cut out, so a long tail never
// bleeds into the next slice; each slice ends with a short fade-out. Every
// bank is scaled to one peak level, keeping the notes' relative loudness.
// Files are written under a temporary name and renamed when complete.

#include <sndfile.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int kTicksPerQuarter = 441;
constexpr int kTempo = 500000;                // microseconds per quarter: one tick = 50 samples
constexpr int kSamplesPerTick = kRate / 882;  // 50
constexpr int kFadeOutFrames = 2205;          // 50 ms at the end of every slice
constexpr float kPeak = 0.89f;                // about -1 dBFS
constexpr int kPianoMidiOffset = 12;          // piano note n is MIDI note n + 12

struct Note {
    int slice;     // slice index in the bank
    int channel;   // 0..15 (9 = drums)
    int midiNote;
    int velocity;
};

struct Bank {
    std::string file;
    int sliceFrames;
    int sliceCount;
    int program;     // for channel 0
    int holdFrames;  // note-on to note-off
    std::vector<Note> notes;
};

std::vector<Bank> banks()
{
    std::vector<Bank> result;

    // Slice k is note k + 1, counted from C0 = 0: MIDI note k + 13.
    Bank piano{"acoustic_piano_MIDI-1-108.ogg", 176400, 108, 0, 3 * kRate, {}};
    for (int k = 0; k < 108; ++k)
        piano.notes.push_back({k, 0, k + 1 + kPianoMidiOffset, 100});
    result.push_back(piano);

    // Slice k is note 45 + k. Wood blocks: 46 accented, 47 plain; 45 claves.
    Bank metro{"metro.ogg", 44100, 3, 0, kRate / 4, {}};
    metro.notes = {{0, 9, 75, 110}, {1, 9, 76, 127}, {2, 9, 77, 90}};
    result.push_back(metro);

    Bank perc{"perc.ogg", 44100, 20, 0, kRate / 2, {}};
    const int drums[20] = {36, 38, 42, 39, 37, 40, 46, 49, 51, 45, 48, 50, 54, 56, 75, 76, 60, 61, 69, 70};
    for (int k = 0; k < 20; ++k)
        perc.notes.push_back({k, 9, drums[k], 110});
    result.push_back(perc);
    return result;
}

// Standard MIDI file, format 0.
class MidiWriter {
public:
    void event(uint32_t tick, std::initializer_list<uint8_t> bytes)
    {
        events_.push_back({tick, std::vector<uint8_t>(bytes)});
    }

    bool save(const std::string& path)
    {
        std::stable_sort(events_.begin(), events_.end(), [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
        std::vector<uint8_t> track;
        // Tempo.
        varLen(track, 0);
        track.insert(track.end(), {0xFF, 0x51, 0x03, uint8_t(kTempo >> 16), uint8_t(kTempo >> 8), uint8_t(kTempo)});
        uint32_t last = 0;
        for (const Ev& e : events_) {
            varLen(track, e.tick - last);
            last = e.tick;
            track.insert(track.end(), e.bytes.begin(), e.bytes.end());
        }
        varLen(track, 0);
        track.insert(track.end(), {0xFF, 0x2F, 0x00});

        std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, kTicksPerQuarter >> 8,
                                     kTicksPerQuarter & 0xFF};
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        const uint32_t n = static_cast<uint32_t>(track.size());
        file.insert(file.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        file.insert(file.end(), track.begin(), track.end());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        return static_cast<bool>(out);
    }

private:
    struct Ev {
        uint32_t tick;
        std::vector<uint8_t> bytes;
    };
    static void varLen(std::vector<uint8_t>& out, uint32_t v)
    {
        uint8_t buf[5];
        int n = 0;
        buf[n++] = v & 0x7F;
        while ((v >>= 7) != 0)
            buf[n++] = static_cast<uint8_t>((v & 0x7F) | 0x80);
        while (n > 0)
            out.push_back(buf[--n]);
    }
    std::vector<Ev> events_;
};

int run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        execvp(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool renderBank(const Bank& bank, const std::string& soundfont, const std::string& fluidsynth, double quality,
                const fs::path& work, const fs::path& outDir)
{
    const int spacing = 2 * bank.sliceFrames;  // render two slices apart
    MidiWriter midi;
    midi.event(0, {0xC0, uint8_t(bank.program)});
    for (const Note& n : bank.notes) {
        const uint32_t on = static_cast<uint32_t>(n.slice) * spacing / kSamplesPerTick;
        const uint32_t off = on + static_cast<uint32_t>(bank.holdFrames / kSamplesPerTick);
        midi.event(on, {uint8_t(0x90 | n.channel), uint8_t(n.midiNote), uint8_t(n.velocity)});
        midi.event(off, {uint8_t(0x80 | n.channel), uint8_t(n.midiNote), 0});
    }
    // A harmless controller at the very end keeps the render going to the last slice's end.
    const uint32_t end = static_cast<uint32_t>(bank.sliceCount) * spacing / kSamplesPerTick;
    midi.event(end, {0xB0, 0x5B, 0x00});
    const fs::path midPath = work / (bank.file + ".mid");
    const fs::path wavPath = work / (bank.file + ".wav");
    if (!midi.save(midPath.string())) {
        std::fprintf(stderr, "make-samples: cannot write %s\n", midPath.c_str());
        return false;
    }
    const int rc = run({fluidsynth, "-n", "-i", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r", std::to_string(kRate),
                        "-O", "float", "-T", "wav", "-F", wavPath.string(), soundfont, midPath.string()});
    if (rc != 0) {
        std::fprintf(stderr, "make-samples: %s failed (status %d) for %s\n", fluidsynth.c_str(), rc,
                     bank.file.c_str());
        return false;
    }

    SF_INFO info{};
    SNDFILE* in = sf_open(wavPath.c_str(), SFM_READ, &info);
    if (!in || info.channels < 1 || info.channels > 2) {
        std::fprintf(stderr, "make-samples: cannot read the render %s\n", wavPath.c_str());
        if (in)
            sf_close(in);
        return false;
    }
    std::vector<float> raw(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(in, raw.data(), info.frames);
    sf_close(in);

    // Mono mix of the render, padded so that every slice can be cut.
    std::vector<float> mono(static_cast<size_t>(bank.sliceCount) * spacing, 0.0f);
    for (sf_count_t i = 0; i < got && static_cast<size_t>(i) < mono.size(); ++i)
        mono[i] = info.channels == 2 ? 0.5f * (raw[2 * i] + raw[2 * i + 1]) : raw[i];

    std::vector<float> out(static_cast<size_t>(bank.sliceCount) * bank.sliceFrames, 0.0f);
    for (int k = 0; k < bank.sliceCount; ++k) {
        const float* src = mono.data() + static_cast<size_t>(k) * spacing;
        float* dst = out.data() + static_cast<size_t>(k) * bank.sliceFrames;
        std::copy(src, src + bank.sliceFrames, dst);
        for (int j = 0; j < kFadeOutFrames; ++j)
            dst[bank.sliceFrames - 1 - j] *= static_cast<float>(j) / kFadeOutFrames;
    }
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::abs(v));
    if (peak <= 0.0f) {
        std::fprintf(stderr, "make-samples: the render of %s is silent\n", bank.file.c_str());
        return false;
    }
    const float scale = kPeak / peak;
    for (float& v : out)
        v *= scale;

    const fs::path finalPath = outDir / bank.file;
    const fs::path tmpPath = outDir / (bank.file + ".part");
    SF_INFO oinfo{};
    oinfo.channels = 1;
    oinfo.samplerate = kRate;
    oinfo.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* o = sf_open(tmpPath.c_str(), SFM_WRITE, &oinfo);
    if (!o) {
        std::fprintf(stderr, "make-samples: cannot write %s: %s\n", tmpPath.c_str(), sf_strerror(nullptr));
        return false;
    }
    double q = quality;
    sf_command(o, SFC_SET_VBR_ENCODING_QUALITY, &q, sizeof(q));
    // In pieces: the Vorbis encoder takes each write on its stack.
    sf_count_t written = 0;
    const sf_count_t total = static_cast<sf_count_t>(out.size());
    while (written < total) {
        const sf_count_t n = std::min<sf_count_t>(4096, total - written);
        const sf_count_t w = sf_writef_float(o, out.data() + written, n);
        if (w <= 0)
            break;
        written += w;
    }
    sf_close(o);
    if (written != total) {
        std::fprintf(stderr, "make-samples: short write to %s\n", tmpPath.c_str());
        fs::remove(tmpPath);
        return false;
    }
    fs::rename(tmpPath, finalPath);
    std::printf("%s: %d slices of %d frames, peak scaled by %.3f, %ju bytes\n", finalPath.c_str(), bank.sliceCount,
                bank.sliceFrames, scale, static_cast<uintmax_t>(fs::file_size(finalPath)));
    return true;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: make-samples [--soundfont FILE] [--fluidsynth PROGRAM] [--quality 0..1] [OUTDIR]\n"
                 "Renders acoustic_piano_MIDI-1-108.ogg, metro.ogg and perc.ogg into OUTDIR\n"
                 "(default Resources/Sample-ogg).\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::string fluidsynth = "fluidsynth";
    std::string outDir = "Resources/Sample-ogg";
    double quality = 0.1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--soundfont" || a == "--fluidsynth" || a == "--quality") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--soundfont")
                soundfont = v;
            else if (a == "--fluidsynth")
                fluidsynth = v;
            else {
                char* end = nullptr;
                quality = std::strtod(v.c_str(), &end);
                if (end == v.c_str() || *end != '\0' || !(quality >= 0.0 && quality <= 1.0)) {
                    std::fprintf(stderr, "make-samples: quality must be 0..1, not %s\n", v.c_str());
                    return 2;
                }
            }
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] != '-') {
            outDir = a;
        } else {
            usage();
            return 2;
        }
    }
    if (!fs::is_regular_file(soundfont)) {
        std::fprintf(stderr, "make-samples: no soundfont at %s (Debian: fluid-soundfont-gm)\n", soundfont.c_str());
        return 1;
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir)) {
        std::fprintf(stderr, "make-samples: cannot create %s\n", outDir.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/make-samples-XXXXXX";
    const char* work = mkdtemp(tmpl);
    if (!work) {
        std::perror("make-samples: mkdtemp");
        return 1;
    }
    bool ok = true;
    for (const Bank& bank : banks())
        ok = renderBank(bank, soundfont, fluidsynth, quality, work, outDir) && ok;
    fs::remove_all(work, ec);
    return ok ? 0 : 1;
}
