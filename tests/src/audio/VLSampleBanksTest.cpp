// Checks the sample banks the application ships: their slice layout, that
// every note starts at its slice's start, and that the piano is in tune
// with notes counted from C0 = 0 (note n is MIDI note n + 12).

#include "VLInstSampler.h"
#include "VLSampleLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Loaded {
    std::unique_ptr<int16_t[]> data;
    int length = 0;
};

Loaded load(const char* file)
{
    Loaded l;
    const std::string path = std::string(VL_SOURCE_DIR) + "/Resources/Sample-ogg/" + file;
    l.data = loadSampleFileWithLength(path.c_str(), &l.length);
    return l;
}

// Left channel of frames [from, to) of a stereo buffer.
std::vector<double> frames(const Loaded& l, long from, long to)
{
    std::vector<double> x;
    for (long i = from; i < to; ++i)
        x.push_back(l.data[2 * i]);
    return x;
}

double peak(const std::vector<double>& x)
{
    double p = 0.0;
    for (double v : x)
        p = std::max(p, std::abs(v));
    return p;
}

double powerAt(const std::vector<double>& x, double hz)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / 44100.0;
        re += x[i] * std::cos(w);
        im += x[i] * std::sin(w);
    }
    return re * re + im * im;
}

TEST(VLSampleBanksTest, PianoLayoutAndTuning)
{
    const int slice = 176400;
    const Loaded piano = load("acoustic_piano_MIDI-1-108.ogg");
    ASSERT_NE(piano.data, nullptr);
    ASSERT_GE(piano.length, 2 * slice * 108);
    VLInstSampler sampler(piano.data.get(), piano.length, slice, 1, 108, true);
    for (int n = 1; n <= 108; ++n)
        ASSERT_TRUE(sampler.hasNote(n)) << n;

    // Notes count from C0 = 0: slice n holds MIDI note n + 12, so score
    // pitch 57 (A4) sounds at 440 Hz, the pitch the evaluator expects.
    for (int n : {28, 33, 40, 45, 52, 57, 64, 69, 76, 81, 88}) {
        const long start = static_cast<long>(n - 1) * slice;
        const std::vector<double> onset = frames(piano, start, start + 4410);
        const std::vector<double> body = frames(piano, start + 4410, start + 26460);
        EXPECT_GT(peak(onset), 0.5 * peak(frames(piano, start, start + slice))) << "note " << n << " starts late";
        // The strongest frequency within a semitone of the note's is the note's own.
        const double hz = 440.0 * std::pow(2.0, (n - 57) / 12.0);
        double best = 0.0, bestHz = 0.0;
        for (double f = hz * 0.944; f <= hz * 1.06; f += hz * 0.002) {
            const double p = powerAt(body, f);
            if (p > best) {
                best = p;
                bestHz = f;
            }
        }
        EXPECT_NEAR(bestHz / hz, 1.0, 0.012) << "note " << n << " at " << bestHz << " Hz";
        // And it is the note itself, not the second harmonic of a note an
        // octave lower: nothing sounds at half the frequency.
        EXPECT_LT(powerAt(body, hz / 2.0), 0.05 * best) << "note " << n << " sounds an octave low";
    }
}

TEST(VLSampleBanksTest, MetronomeAndPercussion)
{
    const int slice = 44100;
    const Loaded metro = load("metro.ogg");
    ASSERT_NE(metro.data, nullptr);
    VLInstSampler m(metro.data.get(), metro.length, slice, 45, 3, true);
    for (int n = 45; n <= 47; ++n)
        EXPECT_TRUE(m.hasNote(n)) << n;
    const double accent = peak(frames(metro, slice, 2 * slice));
    const double plain = peak(frames(metro, 2 * slice, 3 * slice));
    EXPECT_GT(accent, plain * 1.2) << "slice 46 is the accented click";
    EXPECT_GT(plain, 1000.0);

    const Loaded perc = load("perc.ogg");
    ASSERT_NE(perc.data, nullptr);
    VLInstSampler p(perc.data.get(), perc.length, slice, 45, 20, true);
    for (int n = 45; n <= 64; ++n) {
        EXPECT_TRUE(p.hasNote(n)) << n;
        const long start = static_cast<long>(n - 45) * slice;
        EXPECT_GT(peak(frames(perc, start, start + 2205)), 1000.0) << "slice " << n << " starts with its hit";
    }
}

}  // namespace
