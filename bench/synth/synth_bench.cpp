// Renders 64 piano voices through our synthesizer and, in the same run, the
// same notes through FluidSynth with the soundfont our piano bank was made
// from (reverb and chorus off). Each benchmark reports "realtime_x": seconds
// of stereo audio rendered per second of CPU time.
//
// Each iteration renders one second in blocks of 512 frames; 64 notes start
// at its beginning, are held for 24100 frames and release, so that all 64
// voices sound for the whole second in both synthesizers.

#include "VLInstSampler.h"
#include "VLSampleLoader.h"
#include "VLSynth.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr int kVoices = 64;
constexpr int kHeldFrames = 24100;  // + our 20000-frame stereo release tail = one second
const char* const kSoundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

int noteOf(int i)
{
    return 36 + i;  // 36..99: the piano's middle six octaves
}

void addRealTimeFactor(benchmark::State& state)
{
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// ---------------------------------------------------------------------------

struct OurSetup {
    std::unique_ptr<VLSynth> synth;
    bool ok = false;
};

OurSetup& ours()
{
    static OurSetup setup = [] {
        OurSetup s;
        const std::string path = std::string(VL_SOURCE_DIR) + "/Resources/Sample-ogg/acoustic_piano_MIDI-1-108.ogg";
        int length = 0;
        auto data = loadSampleFileWithLength(path.c_str(), &length);
        if (!data)
            return s;
        // Room for 64 held notes without stealing.
        s.synth = std::make_unique<VLSynth>(96, 128, kRate);
        s.synth->add_instrument(new VLInstSampler(std::move(data), length, 176400, 1, 108, true));
        s.ok = true;
        return s;
    }();
    return setup;
}

void BM_VLSynth64Voices(benchmark::State& state)
{
    OurSetup& s = ours();
    if (!s.ok) {
        state.SkipWithError("piano bank missing");
        return;
    }
    VLSynth& synth = *s.synth;
    std::vector<float> out(kBlock * 2);
    const double seconds = static_cast<double>(kHeldFrames) / kRate;
    for (auto _ : state) {
        for (int i = 0; i < kVoices; ++i)
            synth.playNoteInstrument(0, noteOf(i), 100, seconds, 0);
        for (int done = 0; done < kRate; done += kBlock) {
            const int n = std::min(kBlock, kRate - done);
            std::fill(out.begin(), out.begin() + n * 2, 0.0f);
            synth.render(n, out.data(), true);
            benchmark::DoNotOptimize(out.data());
        }
        if (synth.activeVoiceCount() != 0) {
            state.SkipWithError("voices outlived the second");
            break;
        }
    }
    addRealTimeFactor(state);
}
BENCHMARK(BM_VLSynth64Voices)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------

struct FluidSetup {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    bool ok = false;
};

FluidSetup& fluid()
{
    static FluidSetup setup = [] {
        FluidSetup f;
        if (!std::filesystem::exists(kSoundfont))
            return f;
        f.settings = new_fluid_settings();
        fluid_settings_setnum(f.settings, "synth.sample-rate", kRate);
        fluid_settings_setint(f.settings, "synth.reverb.active", 0);
        fluid_settings_setint(f.settings, "synth.chorus.active", 0);
        fluid_settings_setint(f.settings, "synth.polyphony", 256);
        fluid_settings_setint(f.settings, "synth.cpu-cores", 1);
        f.synth = new_fluid_synth(f.settings);
        f.ok = f.synth && fluid_synth_sfload(f.synth, kSoundfont, 1) != FLUID_FAILED;
        if (f.ok)
            fluid_synth_program_change(f.synth, 0, 0);
        return f;
    }();
    return setup;
}

void BM_FluidSynth64Voices(benchmark::State& state)
{
    FluidSetup& f = fluid();
    if (!f.ok) {
        state.SkipWithError("FluidR3_GM soundfont missing (Debian: fluid-soundfont-gm)");
        return;
    }
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state) {
        for (int i = 0; i < kVoices; ++i)
            fluid_synth_noteon(f.synth, 0, noteOf(i), 100);
        bool released = false;
        for (int done = 0; done < kRate; done += kBlock) {
            if (!released && done >= kHeldFrames) {
                for (int i = 0; i < kVoices; ++i)
                    fluid_synth_noteoff(f.synth, 0, noteOf(i));
                released = true;
            }
            const int n = std::min(kBlock, kRate - done);
            fluid_synth_write_float(f.synth, n, left.data(), 0, 1, right.data(), 0, 1);
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
        }
        fluid_synth_all_sounds_off(f.synth, -1);
    }
    addRealTimeFactor(state);
}
BENCHMARK(BM_FluidSynth64Voices)->Unit(benchmark::kMillisecond);

}  // namespace
