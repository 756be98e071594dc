/*
 * Checks the resampler through its calls: it is created for a pair of rates and a fixed frame
 * size, fed whole blocks, then destroyed. Accuracy is judged by feeding a sine in consecutive
 * blocks, joining the output and comparing it with the ideal sine moved by the resampler's delay.
 * That delay equals the history kept from one block to the next, so output starts from initial
 * zeros and the error checks skip the beginning. Smaller tests pin exact samples, rounding,
 * refused arguments and the filter table.
 */
#include "vl_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Owns one resampler for the length of a test. The destructor also runs when an ASSERT returns
// early from the test body, so a test using it needs no clean-up of its own.
struct Resampler {
    vlResampler* r = nullptr;
    ~Resampler() { vlResamplerDestroy(&r); }
};

// Feeds whole blocks of a sine at inRate and returns the joined output.
std::vector<int16_t> convertSine(vlResampler* r, int inRate, double hz, double amplitude, int blocks,
                                 int outPerBlock)
{
    const int n = vlResamplerFrameSize(r);
    std::vector<int16_t> in(static_cast<size_t>(n));
    std::vector<int16_t> out;
    // One slot more than is kept. Only the first outPerBlock samples are joined, so a wrong count
    // would shift the later blocks against the ideal sine.
    std::vector<int16_t> block(size_t(outPerBlock) + 1);
    for (int b = 0; b < blocks; ++b) {
        // The phase uses the running index b * n + i, so the sine goes on unbroken from block to
        // block and a jump in the output points to the resampler.
        for (int i = 0; i < n; ++i)
            in[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * (b * n + i) / inRate)));
        EXPECT_EQ(vlResamplerProcess(r, in.data(), block.data(), 0), 0);
        out.insert(out.end(), block.begin(), block.begin() + outPerBlock);
    }
    return out;
}

// Largest difference from the sine delayed by `delay` input samples, after the first block.
double maxError(const std::vector<int16_t>& out, int outRate, double hz, double amplitude, double delay,
                int inRate, size_t skip)
{
    double worst = 0;
    // A skip at or past the end compares nothing and gives 0, so it must stay below the joined
    // length, as 960 of 9600 samples in the linear test.
    for (size_t k = skip; k < out.size(); ++k) {
        // The output index becomes seconds through outRate, and the delay, counted in input
        // samples, through inRate. A delay of 1 at 44100 Hz is about 22.7 microseconds.
        const double t = double(k) / outRate - delay / inRate;
        worst = std::max(worst, std::abs(out[k] - amplitude * std::sin(2.0 * std::numbers::pi * hz * t)));
    }
    return worst;
}

} // namespace

// 882 samples at 44.1 kHz last 20 ms, and so do 960 at 48 kHz: 882 * 48000 / 44100 = 960.
TEST(vlResampler, LinearTakeBlockBecomesOneCodecFrame)
{
    Resampler s;
    ASSERT_EQ(vlResamplerCreateLinear(&s.r, 44100, 48000), 0);
    ASSERT_NE(s.r, nullptr);
    EXPECT_EQ(vlResamplerFrameSize(s.r), 882);
    EXPECT_EQ(s.r->history, 1);
    // The fill of -1 shows that the zero at index 959 was really written.
    std::vector<int16_t> in(882, 0), out(961, -1);
    out[960] = 12345;
    ASSERT_EQ(vlResamplerProcess(s.r, in.data(), out.data(), 0), 0);
    EXPECT_EQ(out[959], 0);
    EXPECT_EQ(out[960], 12345) << "exactly 960 samples written";
    in.push_back(0);  // the kernel reads one sample past the block
    EXPECT_EQ(resampleLinear(in.data(), out.data(), 48000.0 / 44100.0, 882), 960);
}

TEST(vlResampler, LinearSineJoinsAcrossBlocks)
{
    // 440 Hz at 44.1 kHz to 48 kHz: interpolation and the rounded time step
    // stay within a few tens of LSB, while a seam between blocks (a lost or
    // repeated sample) would show as an error of over a thousand.
    Resampler s;
    ASSERT_EQ(vlResamplerCreateLinear(&s.r, 44100, 48000), 0);
    const auto out = convertSine(s.r, 44100, 440.0, 20000.0, 10, 960);
    EXPECT_LT(maxError(out, 48000, 440.0, 20000.0, 1.0, 44100, 960), 40.0);
}

// At equal rates the delay shows bare: the first call begins with the initial zero, and 40, the
// last sample of a, comes out first in the second call. Without the history kept between calls it
// would be lost.
TEST(vlResampler, EqualRatesDelayByOneSample)
{
    Resampler s;
    ASSERT_EQ(vlResamplerCreate(false, true, 1, 8000, 8000, 4, &s.r), 0);
    const int16_t a[4] = {10, 20, 30, 40}, b[4] = {50, 60, 70, 80};
    int16_t out[4];
    vlResamplerProcess(s.r, a, out, 0);
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{0, 10, 20, 30}));
    vlResamplerProcess(s.r, b, out, 0);
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{40, 50, 60, 70}));
}

// The history is still zero for out[0]. From the second block on it holds 1000 too, and
// interpolating between equal values must give exactly 1000.
TEST(vlResampler, ConstantStaysConstantAfterFirstBlock)
{
    Resampler s;
    ASSERT_EQ(vlResamplerCreateLinear(&s.r, 44100, 48000), 0);
    std::vector<int16_t> in(882, 1000), out(960);
    vlResamplerProcess(s.r, in.data(), out.data(), 0);
    EXPECT_EQ(out[0], 0) << "the first block starts from silence";
    for (int block = 0; block < 3; ++block) {
        vlResamplerProcess(s.r, in.data(), out.data(), 0);
        for (int16_t v : out)
            ASSERT_EQ(v, 1000);
    }
}

// The second argument is the number of fraction bits. 3 << 14 is 49152, which is 1.5 with 15 bits;
// adding half, 16384, gives 65536 and so 2. For -1.5 the sum is -32768 and the result -1. 40000
// does not fit 16 bits and ends at the limit.
TEST(vlResampler, RoundingLimitsTo16Bits)
{
    EXPECT_EQ(resampleRound(40000 << 15, 15), 32767);
    EXPECT_EQ(resampleRound(-40000 * 32768, 15), -32768);
    EXPECT_EQ(resampleRound(3 << 14, 15), 2) << "halves round up";
    EXPECT_EQ(resampleRound(-(3 << 14), 15), -1);
}

TEST(vlResampler, RefusesBadArguments)
{
    struct Case {
        bool filter, table;
        int channels, inRate, outRate, frameSize;
    };
    // Four cases have a zero or negative rate or frame size; the last asks for the filter without
    // its table.
    const Case cases[] = {
        {false, true, 1, 0, 48000, 882}, {false, true, 1, 44100, 0, 882}, {false, true, 1, 44100, 48000, 0},
        {false, true, 1, -44100, 48000, 882}, {true, false, 1, 44100, 48000, 882},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value that is not dereferenced, so the null check below proves that
        // a refused creation clears the pointer.
        vlResampler* r = reinterpret_cast<vlResampler*>(&r);
        EXPECT_EQ(vlResamplerCreate(c.filter, c.table, c.channels, c.inRate, c.outRate, c.frameSize, &r), 1)
            << c.inRate << " -> " << c.outRate << " frame " << c.frameSize;
        EXPECT_EQ(r, nullptr);
    }
    EXPECT_EQ(vlResamplerCreate(false, true, 1, 44100, 48000, 882, nullptr), 1);

    vlResampler* r = nullptr;
    EXPECT_EQ(vlResamplerCreateLinear(&r, 0, 48000), 1) << "a failed creation is reported";
    EXPECT_EQ(r, nullptr);
    int16_t in[4] = {}, out[4] = {};
    EXPECT_EQ(vlResamplerProcess(nullptr, in, out, 0), 0) << "a missing resampler does nothing";
    EXPECT_EQ(vlResamplerFrameSize(nullptr), 0);

    // Two channels: made, but without a buffer, and processing does nothing.
    ASSERT_EQ(vlResamplerCreate(false, true, 2, 8000, 8000, 4, &r), 0);
    EXPECT_EQ(r->historyBuffer, nullptr);
    // A marker: one written sample would replace it with 0, as the input is zeros.
    out[0] = 99;
    vlResamplerProcess(r, in, out, 0);
    EXPECT_EQ(out[0], 99);
    vlResamplerDestroy(&r);
}

// Entry i of the differences is t[i + 1] - t[i], the step between neighbouring table entries. The
// last entry has no neighbour, so its difference is 0.
TEST(vlResampler, FilterTableShape)
{
    const int16_t* t = resampleFilterTable();
    const int16_t* d = resampleFilterDifferences();
    EXPECT_EQ(t[0], 32767);
    EXPECT_EQ(t[kResampleTableSize - 1], 0) << "the wing tapers to zero";
    EXPECT_LT(std::abs(t[284]), 200) << "first zero crossing near 284.4 entries";
    EXPECT_LT(t[300], 0);
    EXPECT_EQ(d[10], t[11] - t[10]);
    EXPECT_EQ(d[kResampleTableSize - 1], 0);
}

struct FilterCase {
    // frameSize counts input samples. Times outRate / inRate it must give a whole number, since
    // convertSine keeps the same count from each block.
    int inRate, outRate, frameSize;
    double hz;
    double maxError;  // against the sine delayed by the history length
};

class vlResamplerFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(vlResamplerFilter, ConvertsSineAccurately)
{
    const FilterCase c = GetParam();
    Resampler s;
    ASSERT_EQ(vlResamplerCreate(true, true, 1, c.inRate, c.outRate, c.frameSize, &s.r), 0);
    const double factor = double(c.outRate) / c.inRate;
    EXPECT_EQ(s.r->history, resampleHistoryLength(factor, true));
    // Adding 0.5 before the cut to int rounds, so a product a hair under 960 still gives 960 and
    // not 959.
    const int outPerBlock = int(c.frameSize * factor + 0.5);
    const auto out = convertSine(s.r, c.inRate, c.hz, 16000.0, 12, outPerBlock);
    // Skip the first blocks, in which the filter still sees the initial zeros.
    const size_t skip = size_t(outPerBlock) * 2 + size_t(3 * s.r->history * factor);
    EXPECT_LT(maxError(out, c.outRate, c.hz, 16000.0, s.r->history, c.inRate, skip), c.maxError)
        << c.inRate << " -> " << c.outRate << " at " << c.hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Rates, vlResamplerFilter,
                         testing::Values(FilterCase{22050, 44100, 441, 1000.0, 40.0},
                                         FilterCase{44100, 48000, 882, 3000.0, 160.0},
                                         FilterCase{48000, 16000, 960, 1000.0, 40.0}),
                         [](const testing::TestParamInfo<FilterCase>& info) {
                             // gtest needs unique names of letters, digits and underscores, here
                             // 44100to48000. A second case with the same two rates would need more
                             // in its name.
                             return std::to_string(info.param.inRate) + "to" + std::to_string(info.param.outRate);
                         });

// The tone is still under 8 kHz, the limit of a 16 kHz signal, so it would come through at its own
// pitch if the filter let it. The first four blocks of 320 are left out, and the peak must stay
// below 3200, a fifth of the input.
TEST(vlResamplerFilter, DownsamplingRemovesToneAboveNewBand)
{
    // 7.8 kHz lies above the 0.9 x 8 kHz pass band of 48 kHz to 16 kHz.
    Resampler s;
    ASSERT_EQ(vlResamplerCreate(true, true, 1, 48000, 16000, 960, &s.r), 0);
    const auto out = convertSine(s.r, 48000, 7800.0, 16000.0, 12, 320);
    double peak = 0;
    for (size_t k = 320 * 4; k < out.size(); ++k)
        peak = std::max(peak, std::abs(double(out[k])));
    EXPECT_LT(peak, 16000.0 * 0.2);
}
