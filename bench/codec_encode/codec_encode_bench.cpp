// Encoding a whole take into a recording file, as the score game does when it
// submits a result: 44.1 kHz PCM, converted to 48 kHz and Opus-encoded.
// The "x_realtime" counter is seconds of audio encoded per second of run
// time; the goal for a five-minute take is at least 100.
#include "vl_audiocodec.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// A guitar-like take: plucked notes with decaying harmonics and a little noise.
std::vector<int16_t> makeTake(double seconds)
{
    const int rate = 44100;
    std::vector<int16_t> pcm(size_t(seconds * rate));
    std::mt19937 rng(1234);
    std::normal_distribution<double> noise(0.0, 0.003);
    const double notes[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double t = double(i) / rate;
        const int n = int(t * 4.0);
        const double tn = t - n / 4.0;
        const double f = notes[n % 6];
        double v = 0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin(2.0 * std::numbers::pi * f * h * t) / h;
        v = 0.3 * v * std::exp(-3.0 * tn) + noise(rng);
        pcm[i] = int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    return pcm;
}

void BM_EncodeTakeToFile(benchmark::State& state)
{
    const double seconds = double(state.range(0));
    static const std::vector<int16_t> fiveMinutes = makeTake(300.0);
    const std::vector<int16_t> take(fiveMinutes.begin(), fiveMinutes.begin() + ptrdiff_t(seconds * 44100));
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vl-codec-bench-" + std::to_string(::getpid()) + ".rec")).string();
    for (auto _ : state) {
        if (vlAudioCodecEncodeToFile(kVlAudioCodecRecordingRateIndex, 44100, path.c_str(), take.data(),
                                     uint32_t(take.size())) != 0) {
            state.SkipWithError("encoding failed");
            break;
        }
    }
    const auto bytes = std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
    std::remove(path.c_str());
    state.counters["x_realtime"] = benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file_kB"] = double(bytes) / 1000.0;
}

} // namespace

BENCHMARK(BM_EncodeTakeToFile)->Arg(300)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
