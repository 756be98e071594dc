// vl-synth: renders a list of timed notes through the synthesizer and its
// sample banks into a WAV file (16-bit stereo, 44100 Hz).
//
//   vl-synth [--samples DIR] [--block FRAMES] [--tail SECONDS] NOTES.csv OUT.wav
//
// NOTES.csv has one note a line: time,instrument,pitch,velocity,duration
// (seconds, index, score pitch, 0..127, seconds; a duration of 0 plays the
// note's natural length). Pitches are counted from C0 = 0 as in the scores
// (MIDI note - 12: 57 is A4 at 440 Hz); the metronome and percussion take
// slice numbers. Blank lines, lines starting with '#' and a header line
// starting with "time" are skipped. The instruments are set up as the
// lessons set them up:
//   0 piano (acoustic_piano_MIDI-1-108.ogg, notes 1..108)
//   1, 2, 3 oscillators (notes 24..97)
//   4 metronome (metro.ogg, notes 45..47: 46 accented, 47 plain)
//   5 percussion (perc.ogg, notes 45..64)
// The notes go through the synthesizer's timed queue block by block, as the
// sequencer posts them. Bad input gets a message with its line number and
// leaves no output file.

#include "VLInstOsc.h"
#include "VLInstSampler.h"
#include "VLSampleLoader.h"
#include "VLSynth.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/ToolText.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

struct NoteLine {
    double time;
    int instrument;
    int pitch;
    int velocity;
    double duration;
    int line;
};

using tooltext::parseDouble;
using tooltext::parseInt;
using tooltext::trim;

bool readNotes(const std::string& path, int instrumentCount, std::vector<NoteLine>& notes)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "vl-synth: cannot open %s\n", path.c_str());
        return false;
    }
    std::string text;
    int lineNo = 0;
    while (std::getline(in, text)) {
        ++lineNo;
        const std::string line = trim(text);
        if (line.empty() || line[0] == '#' || line.rfind("time", 0) == 0)
            continue;
        const std::vector<std::string> f = tooltext::splitFields(line);
        NoteLine n{0, 0, 0, 100, 0, lineNo};
        if (f.size() < 3 || f.size() > 5 || !parseDouble(f[0], n.time) || !parseInt(f[1], n.instrument) ||
            !parseInt(f[2], n.pitch) || (f.size() > 3 && !parseInt(f[3], n.velocity)) ||
            (f.size() > 4 && !parseDouble(f[4], n.duration))) {
            std::fprintf(stderr, "%s:%d: expected time,instrument,pitch[,velocity[,duration]]: %s\n", path.c_str(),
                         lineNo, line.c_str());
            return false;
        }
        if (n.time < 0 || n.time > 3600 || n.duration < 0 || n.duration > 600) {
            std::fprintf(stderr, "%s:%d: time must be 0..3600 s and duration 0..600 s\n", path.c_str(), lineNo);
            return false;
        }
        if (n.instrument < 0 || n.instrument >= instrumentCount) {
            std::fprintf(stderr, "%s:%d: no instrument %d (0..%d)\n", path.c_str(), lineNo, n.instrument,
                         instrumentCount - 1);
            return false;
        }
        if (n.pitch < 0 || n.pitch > 127 || n.velocity < 0 || n.velocity > 127) {
            std::fprintf(stderr, "%s:%d: pitch and velocity must be 0..127\n", path.c_str(), lineNo);
            return false;
        }
        notes.push_back(n);
    }
    std::stable_sort(notes.begin(), notes.end(), [](const NoteLine& a, const NoteLine& b) { return a.time < b.time; });
    return true;
}

VLInstSampler* loadBank(const fs::path& dir, const char* file, int sliceFrames, int firstNote, int sliceCount)
{
    const std::string path = (dir / file).string();
    int length = 0;
    std::unique_ptr<int16_t[]> data = loadSampleFileWithLength(path.c_str(), &length);
    if (!data)
        return nullptr;
    return new VLInstSampler(std::move(data), length, sliceFrames, firstNote, sliceCount, true);
}

void usage()
{
    std::fprintf(stderr,
                 "usage: vl-synth [--samples DIR] [--block FRAMES] [--tail SECONDS] NOTES.csv OUT.wav\n"
                 "NOTES.csv: time,instrument,pitch[,velocity[,duration]] a line (seconds, 0..5, pitch, 0..127,\n"
                 "seconds). Pitches are score pitches counted from C0 = 0 (MIDI note - 12: 57 is A4,\n"
                 "440 Hz); metronome (4) and percussion (5) take slice numbers 45..47 and 45..64.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string samples = "Resources/Sample-ogg";
    int block = 512;
    double tail = 2.0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--samples" || a == "--block" || a == "--tail") && i + 1 < argc) {
            const std::string v = argv[++i];
            bool ok = true;
            if (a == "--samples")
                samples = v;
            else if (a == "--block")
                ok = parseInt(v, block) && block >= 1 && block <= 65536;
            else
                ok = parseDouble(v, tail) && tail >= 0 && tail <= 600;
            if (!ok) {
                std::fprintf(stderr, "vl-synth: bad value for %s: %s\n", a.c_str(), v.c_str());
                return 2;
            }
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            usage();
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        usage();
        return 2;
    }

    // Read the notes first: bad input fails before the banks are loaded.
    constexpr int kInstrumentCount = 6;
    std::vector<NoteLine> notes;
    if (!readNotes(files[0], kInstrumentCount, notes))
        return 1;

    VLSynth synth(64, 96, kRate);
    // The lessons' instrument set.
    VLInstSampler* piano = loadBank(samples, "acoustic_piano_MIDI-1-108.ogg", 176400, 1, 108);
    if (!piano)
        return 1;
    synth.add_instrument(piano);
    const int levels[] = {60, 52, 35, 23, 20, 43, 20};
    for (int i = 0; i < 3; ++i) {
        auto* osc = new VLInstOsc();
        osc->addHarmonics(7, levels);
        osc->setDetune(2.0);
        osc->setRelease(40000);
        synth.add_instrument(osc);
    }
    VLInstSampler* metro = loadBank(samples, "metro.ogg", 44100, 45, 3);
    VLInstSampler* perc = metro ? loadBank(samples, "perc.ogg", 44100, 45, 20) : nullptr;
    if (!metro || !perc) {
        delete metro;
        return 1;
    }
    synth.add_instrument(metro);
    synth.add_instrument(perc);

    for (const NoteLine& n : notes)
        if (!synth.instrument(n.instrument)->hasNote(n.pitch))
            std::fprintf(stderr, "%s:%d: warning: instrument %d has no note %d; it stays silent\n", files[0].c_str(),
                         n.line, n.instrument, n.pitch);

    double end = 0.0;
    for (const NoteLine& n : notes)
        end = std::max(end, n.time + n.duration);
    const long long totalFrames = static_cast<long long>((end + tail) * kRate) + 1;

    const fs::path outPath = files[1];
    const fs::path tmpPath = outPath.string() + ".part";
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = kRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(tmpPath.c_str(), SFM_WRITE, &info);
    if (!out) {
        std::fprintf(stderr, "vl-synth: cannot write %s: %s\n", tmpPath.c_str(), sf_strerror(nullptr));
        return 1;
    }
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    std::vector<float> buffer(static_cast<size_t>(block) * 2);
    size_t next = 0;
    long long done = 0;
    bool ok = true;
    while (done < totalFrames && ok) {
        const int n = static_cast<int>(std::min<long long>(block, totalFrames - done));
        // Post what falls due before the end of this block, as the sequencer does.
        const double blockEnd = static_cast<double>(done + n) / kRate;
        while (next < notes.size() && notes[next].time < blockEnd) {
            const NoteLine& nl = notes[next++];
            VLMessage m;
            m.type = nl.duration > 0 ? kVLMessagePlayNote : kVLMessageNoteOn;
            m.time = nl.time;
            m.instrument = nl.instrument;
            m.pitch = nl.pitch;
            m.velocity = nl.velocity;
            m.lengthSeconds = nl.duration;
            synth.postMessage(m);
        }
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        synth.render(n, buffer.data(), true);
        ok = sf_writef_float(out, buffer.data(), n) == n;
        done += n;
    }
    sf_close(out);
    if (!ok) {
        std::fprintf(stderr, "vl-synth: short write to %s\n", tmpPath.c_str());
        fs::remove(tmpPath);
        return 1;
    }
    std::error_code ec;
    fs::rename(tmpPath, outPath, ec);
    if (ec) {
        std::fprintf(stderr, "vl-synth: cannot rename to %s: %s\n", outPath.c_str(), ec.message().c_str());
        fs::remove(tmpPath);
        return 1;
    }
    std::printf("%s: %zu notes, %.2f s\n", outPath.c_str(), notes.size(), static_cast<double>(totalFrames) / kRate);
    return 0;
}
