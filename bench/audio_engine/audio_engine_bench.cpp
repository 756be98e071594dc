// The whole per-block work of the audio engine (sequencer, synthesizer with
// 64 voices sounding, monitoring, evaluator, recording, level meter) over one
// second of audio. Counters:
//   core_percent       time per second of audio, in percent of one core
//                      (target: under 5)
//   worst_block_us     the slowest block seen by the wall clock, which the
//                      machine's load inflates (the thread is preempted)
//   deadline_us        the time one block lasts (frames / 44100)
//   worst_of_deadline  worst block (wall clock) / deadline
//   worst_block_cpu_us the slowest block by the audio thread's own CPU clock
//                      (CLOCK_THREAD_CPUTIME_ID), which counts only the time
//                      the thread ran: the median over the seconds measured
//                      of each second's slowest block. Inside a virtual
//                      machine the CPU clock also runs while the host has
//                      taken the virtual CPU away, so a single block can
//                      show time that was not the engine's; a block that is
//                      slow by its own work is slow in every second.
//   worst_block_cpu_max_us  the slowest block of all by the CPU clock
//   worst_cpu_of_deadline   worst_block_cpu_us / deadline; target at 128
//                      frames: under 0.1
//   page_faults        page faults the audio thread took while processing
//                      (the recording buffer is mapped in when prepared)
// The case "From48000" runs the same work behind the stream's conversion
// from a device at 48000 Hz: its deadline is the device block's. The case
// "ManyEvents" plays a three-note chord every eighth beside the clicks, each
// note started on its own sample inside the block that reaches it.

#include "RecordingBuffer.h"
#include "VLAudioEngine.h"
#include "VLDuplexConverter.h"
#include "VLInstOsc.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace {

constexpr int kRate = 44100;

// The calling thread's own CPU time, in microseconds.
double threadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e6 * static_cast<double>(t.tv_sec) + 1e-3 * static_cast<double>(t.tv_nsec);
}

long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The evaluator judges only while a listener takes its verdicts.
struct NullVerdicts : TGX_EvaluationListener {
    void noteStarted(int, int) override {}
    void onsetResult(int, int) override {}
    void pitchResult(double, int, bool) override {}
    void timingResult(int, double, double) override {}
};

struct Rig {
    VLSynth synth{64, 96, kRate};
    VLSynthPlayer player{&synth};
    std::unique_ptr<VLAudioEngine> engine;
    NullVerdicts verdicts;
    int minVoices = 60;  // fewer at the end: the held notes stopped sounding

    // manyEvents: a three-note chord every eighth beside the clicks.
    explicit Rig(bool manyEvents = false)
    {
        static const int levels[6] = {76, 66, 60, 54, 48, 42};
        for (int i = 0; i < 2; ++i) {
            auto* osc = new VLInstOsc();
            osc->addHarmonics(6, levels);
            osc->setDetune(1.5);
            synth.add_instrument(osc);
        }
        engine = std::make_unique<VLAudioEngine>(&player);
        // A long lesson: one event every beat for an hour, and an expected
        // note on every beat for the evaluator.
        std::vector<VLMessage> events;
        for (int b = 0; b < 7200; ++b) {
            VLMessage m;
            m.type = kVLMessagePlayNote;
            m.beat = b;
            m.lengthBeats = 0.5;
            m.instrument = 1;
            m.pitch = 90;
            m.velocity = 1;
            events.push_back(m);
            engine->addExpectedNote(2, b, 57 + b % 12, b, 1.0, 2.0f);
            for (int eighth = 0; manyEvents && eighth < 2; ++eighth) {
                for (const int pitch : {60, 64, 67}) {
                    VLMessage n = m;
                    n.beat = b + 0.5 * eighth;
                    n.lengthBeats = 0.4;
                    n.pitch = pitch + eighth;
                    n.velocity = 40;
                    events.push_back(n);
                }
            }
        }
        player.setEvents(events);
        player.setTempo(2.0);
        engine->buildEvaluationGrid();
        engine->setEvaluationListener(&verdicts);
        engine->setMonitorGain(0.5f);
        engine->prepareRecording();
        player.setRenderEnabled(true);
        player.play();
        std::vector<float> out(2 * 64);
        engine->process(nullptr, out.data(), 64);
        // 64 notes held for the whole run (the clicks take a voice now and
        // then); with the chords, which keep some 16 voices sounding, 46.
        const int held = manyEvents ? 46 : 64;
        minVoices = held - 4;
        for (int i = 0; i < held; ++i)
            synth.playNoteInstrument(0, 30 + i, 80, 36000.0, 0);
    }
};

// One second of device audio at deviceRate in blocks of block frames, each
// handed to processBlock (input, output, frames); the counters above, with
// the deadline of a device block.
template <typename ProcessBlock>
void measureSecondOfAudio(benchmark::State& state, Rig& rig, int deviceRate, int block, ProcessBlock processBlock)
{
    std::vector<float> in(static_cast<size_t>(deviceRate)), out(2 * static_cast<size_t>(block));
    for (int i = 0; i < deviceRate; ++i)
        in[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 220.0 * i / deviceRate));
    const int blocks = deviceRate / block;
    double worst = 0.0;
    double total = 0.0;
    std::vector<double> worstCpuPerSecond;
    long faults = 0;
    for (auto _ : state) {
        double worstCpu = 0.0;
        const long faultsBefore = threadPageFaults();
        for (int b = 0; b < blocks; ++b) {
            const double cpu0 = threadCpuMicros();
            const auto t0 = std::chrono::steady_clock::now();
            processBlock(in.data() + b * block, out.data(), block);
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            worstCpu = std::max(worstCpu, threadCpuMicros() - cpu0);
            worst = std::max(worst, us);
            total += us;
        }
        faults += threadPageFaults() - faultsBefore;
        worstCpuPerSecond.push_back(worstCpu);
        benchmark::DoNotOptimize(out.data());
    }
    if (rig.synth.activeVoiceCount() < rig.minVoices) {
        state.SkipWithError("the held notes stopped sounding");
        return;
    }
    const double secondsOfAudio = static_cast<double>(blocks) * block / deviceRate;
    const double deadline = 1e6 * block / deviceRate;
    state.counters["core_percent"] =
        100.0 * total / 1e6 / (secondsOfAudio * static_cast<double>(state.iterations()));
    state.counters["voices"] = rig.synth.activeVoiceCount();
    state.counters["worst_block_us"] = worst;
    state.counters["deadline_us"] = deadline;
    state.counters["worst_of_deadline"] = worst / deadline;
    std::sort(worstCpuPerSecond.begin(), worstCpuPerSecond.end());
    const double worstCpu = worstCpuPerSecond.empty() ? 0.0 : worstCpuPerSecond[worstCpuPerSecond.size() / 2];
    state.counters["worst_block_cpu_us"] = worstCpu;
    state.counters["worst_block_cpu_max_us"] = worstCpuPerSecond.empty() ? 0.0 : worstCpuPerSecond.back();
    state.counters["worst_cpu_of_deadline"] = worstCpu / deadline;
    state.counters["page_faults"] = static_cast<double>(faults);
}

void BM_EngineSecondOfAudio(benchmark::State& state)
{
    Rig rig;
    measureSecondOfAudio(state, rig, kRate, static_cast<int>(state.range(0)),
                         [&rig](const float* in, float* out, int frames) { rig.engine->process(in, out, frames); });
}
BENCHMARK(BM_EngineSecondOfAudio)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineSecondOfAudioManyEvents(benchmark::State& state)
{
    Rig rig(true);
    measureSecondOfAudio(state, rig, kRate, static_cast<int>(state.range(0)),
                         [&rig](const float* in, float* out, int frames) { rig.engine->process(in, out, frames); });
}
BENCHMARK(BM_EngineSecondOfAudioManyEvents)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work on a device at 48000 Hz: each device block converted to the
// engine's rate and back (VLDuplexConverter), the engine running on the
// blocks of varying size that gives. The deadline is the device block's;
// target: the worst block (CPU clock) under 10 % of it.
VLAudioEngine* gConvertedEngine = nullptr;

int convertedHandler(const float* input, float* output, unsigned frames)
{
    return gConvertedEngine->process(input, output, static_cast<int>(frames));
}

void BM_EngineSecondOfAudioFrom48000(benchmark::State& state)
{
    Rig rig;
    gConvertedEngine = rig.engine.get();
    VLDuplexConverter converter(48000, kRate, convertedHandler);
    if (!converter.ok()) {
        state.SkipWithError("the resampler could not be set up");
        return;
    }
    measureSecondOfAudio(state, rig, 48000, static_cast<int>(state.range(0)),
                         [&converter](const float* in, float* out, int frames) {
                             converter.process(in, out, static_cast<unsigned long>(frames));
                         });
    state.counters["underrun_frames"] = static_cast<double>(converter.underrunFrames());
    gConvertedEngine = nullptr;
}
BENCHMARK(BM_EngineSecondOfAudioFrom48000)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
