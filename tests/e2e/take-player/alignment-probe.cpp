// alignment-probe: stands in for the application's audio stream in the
// take player's test. It opens the application's own JACK stream
// (VLJackStream: the client "VLOne" with ports in_0, out_0 and out_1, one
// input and two output channels of 32-bit floats, on a server at 44100 Hz),
// sounds a click at a known frame and records its input; then it reports
// when the click went out (microseconds of the monotonic clock, the clock a
// test stamps other logs with) and how many frames after the click the
// first sound arrived at its input.
//
//   alignment-probe [--click-frame N] [--seconds S] [--expect FRAMES]
//
// Exit status: 0 when the sound arrived (and, with --expect, exactly that
// many frames after the click), 1 otherwise (one line saying why).

#include "VLJackStream.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace {

constexpr double kRate = 44100.0;
constexpr int kClickLength = 32;
constexpr float kClickLevel = 0.5f;
constexpr float kThreshold = 0.01f;

struct Probe {
    long clickFrame = 0;
    std::vector<float> recorded; // the input, frame by frame from the stream's start
    long frame = 0;              // frames the callback has seen
    std::atomic<bool> full{false};
    std::atomic<long long> clickMicros{-1}; // when the callback wrote the click's first frame
};

Probe* gProbe = nullptr;

int handler(const float* in, float* out, unsigned frames)
{
    Probe& probe = *gProbe;
    if (probe.full.load())
        return 0;
    if (probe.clickFrame >= probe.frame && probe.clickFrame < probe.frame + static_cast<long>(frames)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        probe.clickMicros.store(static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
    }
    for (unsigned i = 0; i < frames; ++i) {
        const long t = probe.frame + static_cast<long>(i);
        const bool click = t >= probe.clickFrame && t < probe.clickFrame + kClickLength;
        out[2 * i] = click ? kClickLevel : 0.0f;
        out[2 * i + 1] = out[2 * i];
        if (t < static_cast<long>(probe.recorded.size()))
            probe.recorded[static_cast<size_t>(t)] = in ? in[i] : 0.0f;
    }
    probe.frame += static_cast<long>(frames);
    if (probe.frame >= static_cast<long>(probe.recorded.size()))
        probe.full.store(true);
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: alignment-probe [--click-frame N] [--seconds S] [--expect FRAMES]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    long clickFrame = 22050 + 100;
    double seconds = 3.0;
    long expect = -1;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return usage();
        const std::string option = argv[i];
        char* end = nullptr;
        const double value = std::strtod(argv[i + 1], &end);
        if (end == argv[i + 1] || *end || value < 0 || !std::isfinite(value))
            return usage();
        if (option == "--click-frame")
            clickFrame = static_cast<long>(value);
        else if (option == "--seconds")
            seconds = value;
        else if (option == "--expect")
            expect = static_cast<long>(value);
        else
            return usage();
    }

    Probe probe;
    probe.clickFrame = clickFrame;
    probe.recorded.assign(static_cast<size_t>(seconds * kRate), 0.0f);
    if (static_cast<long>(probe.recorded.size()) <= clickFrame) {
        std::printf("alignment-probe: the click lies beyond the %g s recorded\n", seconds);
        return 1;
    }

    gProbe = &probe;
    VLJackStream::Refusal why = VLJackStream::Refusal::None;
    std::string answer;
    std::unique_ptr<VLJackStream> stream = VLJackStream::open("VLOne", static_cast<int>(kRate), handler, &why, &answer);
    if (!stream) {
        std::printf("alignment-probe: no audio stream (%s)\n", answer.c_str());
        return 1;
    }
    if (stream->converter()) {
        std::printf("alignment-probe: the JACK server runs at %d Hz, not %.0f Hz\n", stream->rate(), kRate);
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 20.0);
    while (!probe.full.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stream->close();
    if (!probe.full.load()) {
        std::printf("alignment-probe: the stream did not run for %g s\n", seconds);
        return 1;
    }
    std::printf("alignment-probe: the click went out at %lld us of the monotonic clock\n", probe.clickMicros.load());

    long arrived = -1;
    for (size_t t = 0; t < probe.recorded.size(); ++t) {
        if (std::fabs(probe.recorded[t]) > kThreshold) {
            arrived = static_cast<long>(t);
            break;
        }
    }
    if (arrived < 0) {
        std::printf("alignment-probe: no sound arrived at the input\n");
        return 1;
    }
    const long delay = arrived - clickFrame;
    std::printf("alignment-probe: the sound arrived %ld frames after the click\n", delay);
    if (expect >= 0 && delay != expect) {
        std::printf("alignment-probe: expected %ld frames\n", expect);
        return 1;
    }
    return 0;
}
