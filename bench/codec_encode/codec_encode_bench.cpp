// Encoding a whole take into a recording file, as the score game does when it
// submits a result: 44.1 kHz PCM, converted to 48 kHz and Opus-encoded at
// 64 kbit/s, beside opusenc encoding the same take at the same bit rate in
// the same run.
//
// - BM_EncodeTakeToFile: 16-bit PCM in memory to a recording file
//   (vlAudioCodecEncodeToFile, what vl-rec does once it has read its WAVE).
// - BM_ExportRecording: the recording buffer's float samples to a recording
//   file (exportRecording, what saving a take does).
// - BM_Opusenc: opusenc on a WAVE file of the same take, run as a process
//   (reading its input is part of its work). Skipped when opusenc is not
//   installed (Debian package opus-tools).
//
// Counters: "x_realtime", seconds of audio encoded per second of run time
// (the goal for a five-minute take is at least 100); "cpu_ms", CPU time per
// take (for opusenc, the child process's user and system time); and for our
// encoders "vs_opusenc", our CPU time per take over opusenc's on the same
// take (at most 1: at least as fast as opusenc). CPU time rather than wall
// time, so that a loaded machine does not decide the comparison.
#include "RecordingBuffer.h"
#include "vl_audiocodec.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRate = 44100;
constexpr int kBitrateKbps = kVlAudioCodecBitrate / 1000;

// A guitar-like take: plucked notes with decaying harmonics and a little noise.
std::vector<float> makeTake(double seconds)
{
    std::vector<float> take(size_t(seconds * kRate));
    std::mt19937 rng(1234);
    std::normal_distribution<double> noise(0.0, 0.003);
    const double notes[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
    for (size_t i = 0; i < take.size(); ++i) {
        const double t = double(i) / kRate;
        const int n = int(t * 4.0);
        const double tn = t - n / 4.0;
        const double f = notes[n % 6];
        double v = 0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin(2.0 * std::numbers::pi * f * h * t) / h;
        take[i] = float(std::clamp(0.3 * v * std::exp(-3.0 * tn) + noise(rng), -1.0, 1.0));
    }
    return take;
}

const std::vector<float>& fiveMinutes()
{
    static const std::vector<float> take = makeTake(300.0);
    return take;
}

std::vector<int16_t> pcmOf(double seconds)
{
    const std::vector<float>& take = fiveMinutes();
    std::vector<int16_t> pcm(size_t(seconds * kRate));
    floatToPcm16Buffer(take.data(), pcm.size(), pcm.data());
    return pcm;
}

std::string scratchPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("vl-codec-bench-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void le(std::ofstream& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(char(value >> (8 * i)));
}

// The take as a 16-bit mono WAVE file.
std::string writeWave(double seconds)
{
    const std::vector<int16_t> pcm = pcmOf(seconds);
    const std::string path = scratchPath(std::to_string(int(seconds)) + ".wav");
    std::ofstream out(path, std::ios::binary);
    const uint32_t dataBytes = uint32_t(pcm.size() * 2);
    out.write("RIFF", 4);
    le(out, dataBytes + 36, 4);
    out.write("WAVEfmt ", 8);
    le(out, 16, 4);
    le(out, 1, 2);
    le(out, 1, 2);
    le(out, kRate, 4);
    le(out, kRate * 2, 4);
    le(out, 2, 2);
    le(out, 16, 2);
    out.write("data", 4);
    le(out, dataBytes, 4);
    out.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(dataBytes));
    return path;
}

// opusenc's path, or empty when it is not installed.
std::string opusencPath()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/opusenc";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

struct ChildRun {
    bool ok = false;
    double cpuSeconds = 0.0;
};

// One opusenc run at our bit rate; its CPU time comes from wait4.
ChildRun runOpusenc(const std::string& opusenc, const std::string& wave, const std::string& out)
{
    const std::string bitrate = std::to_string(kBitrateKbps);
    std::vector<const char*> argv = {opusenc.c_str(), "--quiet", "--bitrate", bitrate.c_str(),
                                     wave.c_str(),    out.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, opusenc.c_str(), nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return {true, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// opusenc's CPU time per take of this length, measured once per run (the
// fastest of three, as our encoders' figures are means over many runs of a
// warm process): 0 when opusenc is missing or fails.
double opusencCpuSeconds(int seconds)
{
    static std::map<int, double> measured;
    if (auto it = measured.find(seconds); it != measured.end())
        return it->second;
    double best = 0.0;
    const std::string opusenc = opusencPath();
    if (!opusenc.empty()) {
        const std::string wave = writeWave(seconds);
        const std::string out = scratchPath("peer.opus");
        for (int i = 0; i < 3; ++i) {
            const ChildRun run = runOpusenc(opusenc, wave, out);
            if (!run.ok) {
                best = 0.0;
                break;
            }
            best = i == 0 ? run.cpuSeconds : std::min(best, run.cpuSeconds);
        }
        std::remove(wave.c_str());
        std::remove(out.c_str());
    }
    return measured[seconds] = best;
}

void report(benchmark::State& state, double seconds, double cpu, double bytes)
{
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["x_realtime"] = benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms"] = 1e3 * cpu / iterations;
    state.counters["file_kB"] = bytes / 1000.0;
    if (const double peer = opusencCpuSeconds(int(seconds)); peer > 0.0)
        state.counters["vs_opusenc"] = cpu / iterations / peer;
}

double fileBytes(const std::string& path)
{
    const double bytes = std::filesystem::exists(path) ? double(std::filesystem::file_size(path)) : 0.0;
    std::remove(path.c_str());
    return bytes;
}

void BM_EncodeTakeToFile(benchmark::State& state)
{
    const double seconds = double(state.range(0));
    const std::vector<int16_t> take = pcmOf(seconds);
    const std::string path = scratchPath("take.rec");
    opusencCpuSeconds(int(seconds));  // not inside the timed loop
    double cpu = 0.0;
    for (auto _ : state) {
        const double c0 = threadCpuSeconds();
        const int result = vlAudioCodecEncodeToFile(kVlAudioCodecRecordingRateIndex, kRate, path.c_str(), take.data(),
                                                    uint32_t(take.size()));
        cpu += threadCpuSeconds() - c0;
        if (result != 0) {
            state.SkipWithError("encoding failed");
            break;
        }
    }
    report(state, seconds, cpu, fileBytes(path));
}

void BM_ExportRecording(benchmark::State& state)
{
    const double seconds = double(state.range(0));
    const std::vector<float> take(fiveMinutes().begin(), fiveMinutes().begin() + ptrdiff_t(seconds * kRate));
    const std::string path = scratchPath("export.rec");
    opusencCpuSeconds(int(seconds));
    double cpu = 0.0;
    for (auto _ : state) {
        const double c0 = threadCpuSeconds();
        const bool ok = exportRecording(path.c_str(), take.data(), take.size(), kRate);
        cpu += threadCpuSeconds() - c0;
        if (!ok) {
            state.SkipWithError("encoding failed");
            break;
        }
    }
    report(state, seconds, cpu, fileBytes(path));
}

void BM_Opusenc(benchmark::State& state)
{
    const double seconds = double(state.range(0));
    const std::string opusenc = opusencPath();
    if (opusenc.empty()) {
        state.SkipWithError("opusenc not installed (Debian package opus-tools): no peer to compare with");
        return;
    }
    const std::string wave = writeWave(seconds);
    const std::string out = scratchPath("opusenc.opus");
    double cpu = 0.0;
    for (auto _ : state) {
        const ChildRun run = runOpusenc(opusenc, wave, out);
        if (!run.ok) {
            state.SkipWithError("opusenc failed");
            break;
        }
        cpu += run.cpuSeconds;
    }
    std::remove(wave.c_str());
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["x_realtime"] = benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms"] = 1e3 * cpu / iterations;
    state.counters["file_kB"] = fileBytes(out) / 1000.0;
}

} // namespace

BENCHMARK(BM_EncodeTakeToFile)->Arg(300)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportRecording)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Opusenc)->Arg(300)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
