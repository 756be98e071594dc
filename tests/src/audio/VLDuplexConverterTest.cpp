#include "VLAudioEngine.h"
#include "VLDuplexConverter.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"

#include "ToneMeasures.h"
#include "VLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kEngineRate = 44100;

// The handler's side of a run: a 440 Hz sine out on both channels, what
// came in, and the size of every block.
struct HandlerSide {
    int64_t frames = 0;
    std::vector<float> input;
    std::vector<int> blocks;
};
HandlerSide* gSide = nullptr;

int sineHandler(const float* input, float* output, unsigned frames)
{
    for (unsigned i = 0; i < frames; ++i) {
        const double t = static_cast<double>(gSide->frames + i) / kEngineRate;
        const float v = static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * t));
        output[2 * i] = v;
        output[2 * i + 1] = v;
        gSide->input.push_back(input[i]);
    }
    gSide->frames += frames;
    gSide->blocks.push_back(static_cast<int>(frames));
    return 1;
}

// The largest second difference of s from from on: a sine of frequency f
// and amplitude a stays below a (2 pi f / rate)^2; a frame dropped or
// repeated shows as a step of about a (2 pi f / rate).
double largestBend(const std::vector<float>& s, size_t from)
{
    double bend = 0.0;
    for (size_t i = std::max<size_t>(from, 2); i < s.size(); ++i)
        bend = std::max(bend, std::fabs(static_cast<double>(s[i]) - 2.0 * s[i - 1] + s[i - 2]));
    return bend;
}

// Three seconds of a device at its rate, in blocks of a fixed size or of
// random sizes (one of them longer than a slice), its input a 1000 Hz sine:
// every device frame comes back out, the handler's sine keeps its pitch and
// has no frame lost or repeated, its input has the device's sine at its own
// rate, and the handler gets all the frames the device's hold, in blocks of
// varying size.
TEST(DuplexConverter, KeepsPitchSpeedAndEveryFrameAtAnyBlockSize)
{
    const unsigned seed = vltest::testSeed();
    std::printf("block seed %u\n", seed);
    const struct {
        int rate;
        int block;  // 0: random sizes
    } cases[] = {{48000, 256}, {96000, 256}, {48000, 0}, {96000, 0}, {32000, 1024}, {88200, 512}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.rate) + " Hz, blocks of " +
                                 (c.block ? std::to_string(c.block) : std::string("random sizes"));
        HandlerSide side;
        gSide = &side;
        VLDuplexConverter converter(c.rate, kEngineRate, sineHandler);
        ASSERT_TRUE(converter.ok()) << name;
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> size(1, 3000);
        const int64_t total = 3LL * c.rate;
        std::vector<float> deviceOut;
        std::vector<float> in, out;
        int64_t done = 0;
        while (done < total) {
            int n = c.block ? c.block : size(random);
            if (!c.block && done == c.rate)
                n = 2 * VLDuplexConverter::kSliceFrames + 123;
            in.resize(n);
            out.assign(2 * static_cast<size_t>(n), -9.0f);
            for (int i = 0; i < n; ++i)
                in[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(done + i) / c.rate));
            converter.process(in.data(), out.data(), static_cast<unsigned long>(n));
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(out[2 * i], out[2 * i + 1]) << name << ": frame " << done + i;
                deviceOut.push_back(out[2 * i]);
            }
            done += n;
        }
        gSide = nullptr;
        EXPECT_EQ(converter.underrunFrames(), 0) << name;
        const double expectedFrames = static_cast<double>(done) * kEngineRate / c.rate;
        EXPECT_NEAR(static_cast<double>(side.frames), expectedFrames, 2.0) << name;
        // At 88200 Hz a block of 512 is always 256 at the handler's rate.
        const bool whole = c.block && (static_cast<int64_t>(c.block) * kEngineRate) % c.rate == 0;
        EXPECT_EQ(std::set<int>(side.blocks.begin(), side.blocks.end()).size() > 1, !whole)
            << name << ": the handler's blocks vary in size unless the ratio makes them whole";
        EXPECT_LE(converter.fifoHighWater(),
                  VLDuplexConverter::kPrimingFrames + 4 + *std::max_element(side.blocks.begin(), side.blocks.end()))
            << name;

        // Past the first tenth of a second (the filters filling).
        const double outHz = tonetest::sineFrequency(deviceOut, c.rate / 10, deviceOut.size(), c.rate);
        EXPECT_NEAR(tonetest::cents(outHz, 440.0), 0.0, 0.01) << name << ": " << outHz << " Hz out";
        const double inHz = tonetest::sineFrequency(side.input, kEngineRate / 10, side.input.size(), kEngineRate);
        EXPECT_NEAR(tonetest::cents(inHz, 1000.0), 0.0, 0.01) << name << ": " << inHz << " Hz in";
        const double step = 2 * M_PI * 440.0 / c.rate;
        EXPECT_LT(largestBend(deviceOut, c.rate / 10), 0.5 * step * step * 1.5)
            << name << ": the sine out has a step (a frame lost or repeated)";
        const double inStep = 2 * M_PI * 1000.0 / kEngineRate;
        EXPECT_LT(largestBend(side.input, kEngineRate / 10), 0.5 * inStep * inStep * 1.5)
            << name << ": the sine in has a step";
    }
}

// The handler's side of the round trip: the engine itself.
VLAudioEngine* gEngine = nullptr;

int engineHandler(const float* input, float* output, unsigned frames)
{
    return gEngine->process(input, output, static_cast<int>(frames));
}

// The tuner's calibration on a converted stream whose output is fed back to
// its input one device block later, with a little noise as a real input has
// or with none (an output wired straight to the input in the sound server,
// where the input is silent to the last bit): the test tone's measured delay
// is that block at the engine's rate plus the delay the converter reports,
// to a few frames (the band-limited tone's onset rises a few frames before
// its middle). Without noise the filters' faint forerunners of the tone,
// up to 80 frames ahead of it, must not count as its return. At 44100 Hz,
// without a converter, the same loop measures the block alone, to the
// frame: OfflineDriver.LoopBackReturnsTheTestToneTheDelayLater.
TEST(DuplexConverter, TheCalibrationMeasuresTheConversionInTheRoundTrip)
{
    const struct {
        int rate;
        int block;
        float hum;
    } cases[] = {{48000, 256, 0.002f}, {48000, 1024, 0.002f}, {96000, 256, 0.002f}, {32000, 512, 0.002f},
                 {48000, 256, 0.0f},   {96000, 256, 0.0f},    {96000, 1024, 0.0f}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.rate) + " Hz, blocks of " + std::to_string(c.block) +
                                 (c.hum > 0.0f ? ", with noise" : ", without noise");
        VLSynth synth(8, 12, kEngineRate);
        VLSynthPlayer player(&synth);
        VLAudioEngine engine(&player);
        gEngine = &engine;
        VLDuplexConverter converter(c.rate, kEngineRate, engineHandler);
        ASSERT_TRUE(converter.ok());
        std::vector<float> in(c.block, 0.0f), out(2 * c.block);
        std::mt19937 noise(7);
        std::uniform_real_distribution<float> hum(-c.hum, c.hum);
        double seconds = -1.0;
        bool measured = false;
        for (int b = 0; b < 400 && !measured; ++b) {
            if (b == 50)
                engine.playTestTone();
            converter.process(in.data(), out.data(), static_cast<unsigned long>(c.block));
            for (int i = 0; i < c.block; ++i)
                in[i] = out[2 * i] + (c.hum > 0.0f ? hum(noise) : 0.0f);
            measured = engine.takeToneDelay(&seconds);
        }
        gEngine = nullptr;
        ASSERT_TRUE(measured) << name << ": the tone never came back";
        const double expected =
            (static_cast<double>(c.block) * kEngineRate / c.rate + converter.roundTripDelayFrames() + 1) / kEngineRate;
        EXPECT_NEAR(seconds * kEngineRate, expected * kEngineRate, 8.0)
            << name << ": the conversion adds " << converter.roundTripDelayFrames() << " frames";
        EXPECT_GT(converter.roundTripDelayFrames(), VLDuplexConverter::kPrimingFrames + 40) << name;
    }
}

// A converter whose handler is not there yet (the stream's own, before one
// is registered) or that is handed no input still fills every device frame.
TEST(DuplexConverter, WithoutInputTheDeviceStillGetsEveryFrame)
{
    HandlerSide side;
    gSide = &side;
    VLDuplexConverter converter(48000, kEngineRate, sineHandler);
    std::vector<float> out(2 * 480, -9.0f);
    for (int b = 0; b < 20; ++b)
        converter.process(nullptr, out.data(), 480);
    gSide = nullptr;
    EXPECT_EQ(converter.underrunFrames(), 0);
    EXPECT_NEAR(static_cast<double>(side.frames), 20 * 441.0, 2.0);
    for (float v : side.input)
        ASSERT_EQ(v, 0.0f) << "no input is silence";
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v > -1.0f; }));
}

}  // namespace
