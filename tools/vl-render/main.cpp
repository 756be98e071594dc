// vl-render: plays a CSV of score events through the sequencer and the
// synthesizer into a WAV file (16-bit stereo, 44100 Hz), driven block by
// block as the audio stream drives them, and prints the listener's calls.
//
//   vl-render [options] EVENTS.csv OUT.wav
//     --samples DIR         instrument sample files (Resources/Sample-ogg)
//     --tempo BPS           base tempo in beats per second (2)
//     --factor F            practice tempo factor (1)
//     --block FRAMES        fixed block size (512)
//     --random-blocks SEED  block sizes drawn from 1..4096 with this seed
//     --loop START END      loop region in beats; the player goes back itself
//     --passes N            times the loop comes round before it is cleared
//                           and playback runs on from its start to the end (1)
//     --onsets              print the sample at which every note started
//     --trace               copy the audio trace log to standard error
//
// EVENTS.csv has one event a line: beat,instrument,pitch,velocity,length
// [,track[,tempo]] (beats, index, score pitch or 0 for no note, 0..127, beats,
// score track 0..4, beats per second or 0). Pitches are counted from C0 = 0
// as in the scores (MIDI note - 12: 57 is A4 at 440 Hz). Metronome clicks are rows like
// any other (instrument 4, pitch 46 accented, 47 plain). Blank lines, lines
// starting with '#' and a header line starting with "beat" are skipped. The
// instruments are the lessons' set:
//   0 piano, 1..3 oscillators, 4 metronome, 5 percussion.
// The WAV holds exactly the take's length (the sequencer's totalSamples).
// Bad input gets a message with its line number and leaves no output file.

#include "VLAudioLog.h"
#include "VLInstOsc.h"
#include "VLInstSampler.h"
#include "VLSampleLoader.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "VLVoice.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../common/ToolText.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int kInstrumentCount = 6;
constexpr int kMaxBlock = 4096;

using tooltext::parseDouble;
using tooltext::parseInt;
using tooltext::trim;

struct EventLine {
    VLMessage message;
    int track = 0;
};

bool readEvents(const std::string& path, std::vector<EventLine>& events)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "vl-render: cannot open %s\n", path.c_str());
        return false;
    }
    std::string text;
    int lineNo = 0;
    while (std::getline(in, text)) {
        ++lineNo;
        const std::string line = trim(text);
        if (line.empty() || line[0] == '#' || line.rfind("beat", 0) == 0)
            continue;
        const std::vector<std::string> f = tooltext::splitFields(line);
        EventLine e;
        VLMessage& m = e.message;
        m.type = kVLMessagePlayNote;
        double tempo = 0.0;
        if (f.size() < 5 || f.size() > 7 || !parseDouble(f[0], m.beat) || !parseInt(f[1], m.instrument) ||
            !parseInt(f[2], m.pitch) || !parseInt(f[3], m.velocity) || !parseDouble(f[4], m.lengthBeats) ||
            (f.size() > 5 && !parseInt(f[5], e.track)) || (f.size() > 6 && !parseDouble(f[6], tempo))) {
            std::fprintf(stderr, "%s:%d: expected beat,instrument,pitch,velocity,length[,track[,tempo]]: %s\n",
                         path.c_str(), lineNo, line.c_str());
            return false;
        }
        if (m.beat < -64 || m.beat > 100000 || m.lengthBeats < 0 || m.lengthBeats > 10000) {
            std::fprintf(stderr, "%s:%d: beat must be -64..100000 and length 0..10000\n", path.c_str(), lineNo);
            return false;
        }
        if (m.instrument < 0 || m.instrument >= kInstrumentCount) {
            std::fprintf(stderr, "%s:%d: no instrument %d (0..%d)\n", path.c_str(), lineNo, m.instrument,
                         kInstrumentCount - 1);
            return false;
        }
        if (m.pitch < 0 || m.pitch > 127 || m.velocity < 0 || m.velocity > 127) {
            std::fprintf(stderr, "%s:%d: pitch and velocity must be 0..127\n", path.c_str(), lineNo);
            return false;
        }
        if (e.track < 0 || e.track >= VLSynthPlayer::kTrackCount) {
            std::fprintf(stderr, "%s:%d: track must be 0..%d\n", path.c_str(), lineNo, VLSynthPlayer::kTrackCount - 1);
            return false;
        }
        if (tempo != 0.0 && !(tempo >= VLSynthPlayer::kMinTempo && tempo <= VLSynthPlayer::kMaxTempo)) {
            std::fprintf(stderr, "%s:%d: tempo must be 0 or 0.1..32 beats per second\n", path.c_str(), lineNo);
            return false;
        }
        m.tempo = static_cast<float>(tempo);
        m.lengthSeconds = 0.0;
        events.push_back(e);
    }
    if (events.empty()) {
        std::fprintf(stderr, "%s: no events\n", path.c_str());
        return false;
    }
    return true;
}

// Passes everything to the real instrument and notes the synthesizer's clock
// whenever a note starts (the start of the block it sounds in).
class OnsetTap : public VLInstrument {
public:
    struct Onset {
        int64_t sample;
        int pitch;
        float gain;
    };
    OnsetTap(VLInstrument* inner, int index, const VLSynth* synth, std::vector<Onset>* log)
        : VLInstrument(inner->channelCount()), inner_(inner), index_(index), synth_(synth), log_(log)
    {
    }
    const int16_t* samplesFor(VLVoice& voice, int count) override { return inner_->samplesFor(voice, count); }
    bool noteOn(int pitch, float gain, VLVoice* voice, int tag) override
    {
        return note(inner_->noteOn(pitch, gain, voice, tag), pitch, gain, voice);
    }
    bool noteOnFor(int pitch, float gain, double seconds, int rate, VLVoice* voice, int tag) override
    {
        return note(inner_->noteOnFor(pitch, gain, seconds, rate, voice, tag), pitch, gain, voice);
    }
    bool hasNote(int pitch) const override { return inner_->hasNote(pitch); }
    int index() const { return index_; }

private:
    bool note(bool started, int pitch, float gain, VLVoice* voice)
    {
        // The synthesizer matches voices to instruments by pointer: it must see the tap.
        if (started)
            voice->instrument = this;
        if (started && log_->size() < log_->capacity())
            log_->push_back({synth_->sampleClock(), pitch, gain});
        return started;
    }
    std::unique_ptr<VLInstrument> inner_;
    int index_;
    const VLSynth* synth_;
    std::vector<Onset>* log_;
};

// Records the calls (they come inside the audio pass, where nothing prints);
// the block loop prints them after each block. The player comes back to the
// loop's start by itself; once it has come round the passes asked for, the
// loop is cleared.
class RenderListener : public VLSynthListener {
public:
    struct Call {
        const char* what;
        double beat;
        int sample;
    };
    RenderListener(VLSynthPlayer& player, int passes) : player_(player), passes_(passes)
    {
        calls.reserve(64);
    }
    void playbackFinished() override { record("playbackFinished"); }
    void loopWrapped() override
    {
        record("loopWrapped");
        player_.clearLiveEvents();
        if (--passes_ <= 0)
            wantClearLoop = true;
    }
    std::vector<Call> calls;
    bool wantClearLoop = false;
    bool finished = false;

private:
    void record(const char* what)
    {
        if (what[0] == 'p')
            finished = true;
        if (calls.size() < calls.capacity())
            calls.push_back({what, player_.currentBeat(), player_.samplePosition()});
    }
    VLSynthPlayer& player_;
    int passes_;
};

std::unique_ptr<VLInstrument> loadBank(const fs::path& dir, const char* file, int sliceFrames, int firstNote,
                                       int sliceCount)
{
    const std::string path = (dir / file).string();
    int length = 0;
    std::unique_ptr<int16_t[]> data = loadSampleFileWithLength(path.c_str(), &length);
    if (!data)
        return nullptr;
    return std::make_unique<VLInstSampler>(std::move(data), length, sliceFrames, firstNote, sliceCount, true);
}

void usage()
{
    std::fprintf(stderr,
                 "usage: vl-render [--samples DIR] [--tempo BPS] [--factor F] [--block FRAMES | --random-blocks SEED]\n"
                 "                 [--loop START END [--passes N]] [--onsets] [--trace] EVENTS.csv OUT.wav\n"
                 "EVENTS.csv: beat,instrument,pitch,velocity,length[,track[,tempo]] a line. Pitches are score\n"
                 "pitches counted from C0 = 0 (MIDI note - 12: 57 is A4, 440 Hz), 0 for no note; metronome\n"
                 "clicks (instrument 4) take slice numbers 46 accented and 47 plain.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string samples = "Resources/Sample-ogg";
    double tempo = 2.0;
    double factor = 1.0;
    int block = 512;
    bool randomBlocks = false;
    unsigned seed = 0;
    bool loop = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    int passes = 1;
    bool onsets = false;
    bool trace = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto bad = [&](const std::string& v) {
            std::fprintf(stderr, "vl-render: bad value for %s: %s\n", a.c_str(), v.c_str());
            return 2;
        };
        if (a == "--loop" && i + 2 < argc) {
            const std::string s = argv[++i], e = argv[++i];
            if (!parseDouble(s, loopStart) || !parseDouble(e, loopEnd) || !(loopEnd > loopStart))
                return bad(s + " " + e);
            loop = true;
        } else if ((a == "--samples" || a == "--tempo" || a == "--factor" || a == "--block" ||
                    a == "--random-blocks" || a == "--passes") &&
                   i + 1 < argc) {
            const std::string v = argv[++i];
            int n = 0;
            if (a == "--samples")
                samples = v;
            else if (a == "--tempo") {
                if (!parseDouble(v, tempo) || !(tempo > 0))
                    return bad(v);
            } else if (a == "--factor") {
                if (!parseDouble(v, factor) || !(factor > 0))
                    return bad(v);
            } else if (a == "--block") {
                if (!parseInt(v, block) || block < 1 || block > kMaxBlock)
                    return bad(v);
            } else if (a == "--random-blocks") {
                if (!parseInt(v, n) || n < 0)
                    return bad(v);
                seed = static_cast<unsigned>(n);
                randomBlocks = true;
            } else {
                if (!parseInt(v, passes) || passes < 1 || passes > 1000)
                    return bad(v);
            }
        } else if (a == "--onsets") {
            onsets = true;
        } else if (a == "--trace") {
            trace = true;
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
    if (!(factor * tempo >= VLSynthPlayer::kMinTempo && factor * tempo <= VLSynthPlayer::kMaxTempo)) {
        std::fprintf(stderr, "vl-render: tempo x factor must be 0.1..32 beats per second\n");
        return 2;
    }

    // Read the events first: bad input fails before the banks are loaded.
    std::vector<EventLine> events;
    if (!readEvents(files[0], events))
        return 1;

    VLSynth synth(64, 96, kRate);
    std::vector<OnsetTap::Onset> onsetLog[kInstrumentCount];
    for (auto& l : onsetLog)
        l.reserve(1 << 16);
    {
        std::unique_ptr<VLInstrument> set[kInstrumentCount];
        set[0] = loadBank(samples, "acoustic_piano_MIDI-1-108.ogg", 176400, 1, 108);
        const int levels[] = {60, 52, 35, 23, 20, 43, 20};
        for (int i = 1; i <= 3; ++i) {
            auto osc = std::make_unique<VLInstOsc>();
            osc->addHarmonics(7, levels);
            osc->setDetune(2.0);
            osc->setRelease(40000);
            set[i] = std::move(osc);
        }
        set[4] = loadBank(samples, "metro.ogg", 44100, 45, 3);
        set[5] = loadBank(samples, "perc.ogg", 44100, 45, 20);
        for (int i = 0; i < kInstrumentCount; ++i) {
            if (!set[i])
                return 1;  // the loader has said which file
        }
        for (int i = 0; i < kInstrumentCount; ++i)
            synth.add_instrument(new OnsetTap(set[i].release(), i, &synth, &onsetLog[i]));
    }

    VLSynthPlayer player(&synth);
    RenderListener listener(player, passes);
    player.setListener(&listener);
    player.setRenderEnabled(true);
    if (trace)
        VLAudioLog::shared().start(stderr);
    player.setBaseTempo(tempo);
    player.setTempoFactor(factor);
    player.setTempo(tempo);
    for (const EventLine& e : events) {
        if (e.message.pitch > 0 && !synth.instrument(e.message.instrument)->hasNote(e.message.pitch))
            std::fprintf(stderr, "%s: warning: instrument %d has no note %d; it stays silent\n", files[0].c_str(),
                         e.message.instrument, e.message.pitch);
        player.insertEvent(e.message, e.track);
    }
    if (loop)
        player.setLoop(loopStart, loopEnd);
    player.commitEvents();
    const int total = player.totalSamples();
    // A loop plays its region again; allow for that before calling it stuck.
    const long long passFrames = loop ? player.sampleOfBeat(loopEnd) - player.sampleOfBeat(loopStart) : 0;
    const long long cap = total + static_cast<long long>(passes + 1) * passFrames + 60LL * kRate;

    const fs::path outPath = files[1];
    const fs::path tmpPath = outPath.string() + ".part";
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = kRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(tmpPath.c_str(), SFM_WRITE, &info);
    if (!out) {
        std::fprintf(stderr, "vl-render: cannot write %s: %s\n", tmpPath.c_str(), sf_strerror(nullptr));
        return 1;
    }
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sizes(1, kMaxBlock);
    std::vector<float> buffer(static_cast<size_t>(kMaxBlock) * 2);
    long long done = 0;
    long long written = 0;
    size_t printed = 0;
    bool ok = true;
    player.play();
    while (ok && (!listener.finished || written < total) && done < cap) {
        const int n = randomBlocks ? sizes(rng) : block;
        std::fill(buffer.begin(), buffer.begin() + 2 * n, 0.0f);
        player.playBlock(n, buffer.data());
        if (listener.wantClearLoop) {
            listener.wantClearLoop = false;
            player.clearLoop();
        }
        for (; printed < listener.calls.size(); ++printed) {
            const auto& c = listener.calls[printed];
            std::printf("%s at beat %.4f, sample %d (block ending at frame %lld)\n", c.what, c.beat, c.sample,
                        done + n);
        }
        const long long keep = std::min<long long>(n, total - written);
        if (keep > 0) {
            ok = sf_writef_float(out, buffer.data(), keep) == keep;
            written += keep;
        }
        done += n;
    }
    // A take shorter than its length (looping) is padded with silence.
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    while (ok && written < total) {
        const long long keep = std::min<long long>(kMaxBlock, total - written);
        ok = sf_writef_float(out, buffer.data(), keep) == keep;
        written += keep;
    }
    sf_close(out);
    if (trace)
        VLAudioLog::shared().stop();
    if (!ok || !listener.finished) {
        std::fprintf(stderr, "vl-render: %s\n", ok ? "playback did not finish" : "short write");
        fs::remove(tmpPath);
        return 1;
    }
    std::error_code ec;
    fs::rename(tmpPath, outPath, ec);
    if (ec) {
        std::fprintf(stderr, "vl-render: cannot rename to %s: %s\n", outPath.c_str(), ec.message().c_str());
        fs::remove(tmpPath);
        return 1;
    }
    if (onsets) {
        struct Row {
            int64_t sample;
            int instrument;
            int pitch;
        };
        std::vector<Row> rows;
        for (int i = 0; i < kInstrumentCount; ++i)
            for (const auto& o : onsetLog[i])
                rows.push_back({o.sample, i, o.pitch});
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a.sample != b.sample ? a.sample < b.sample
                                        : (a.instrument != b.instrument ? a.instrument < b.instrument : a.pitch < b.pitch);
        });
        for (const Row& r : rows)
            std::printf("onset %lld instrument %d pitch %d\n", static_cast<long long>(r.sample), r.instrument, r.pitch);
    }
    std::printf("%s: %zu events, take %d frames (%.3f s)\n", outPath.c_str(), events.size(), total,
                static_cast<double>(total) / kRate);
    return 0;
}
