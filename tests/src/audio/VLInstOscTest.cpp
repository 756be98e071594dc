#include "VLInstOsc.h"
#include "VLVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

const int kLevels[] = {60, 52, 35, 23, 20, 43, 20};

// Renders seconds of one voice through samplesFor in buffer-sized pieces.
std::vector<double> renderNote(VLInstOsc& osc, int pitch, int samples)
{
    VLVoice v;
    EXPECT_TRUE(osc.noteOn(pitch, 1.0f, &v, 0));
    std::vector<double> out;
    while (static_cast<int>(out.size()) < samples) {
        const int n = std::min(VLInstOsc::kRenderBufferSize, samples - static_cast<int>(out.size()));
        const int16_t* s = osc.samplesFor(v, n);
        out.insert(out.end(), s, s + n);
        v.position += n;
    }
    return out;
}

double powerAt(const std::vector<double>& x, double hz, size_t from)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < x.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / 44100.0;
        re += x[i] * std::cos(w);
        im += x[i] * std::sin(w);
    }
    return re * re + im * im;
}

// Notes count from C0 = 0, as the scores do: note n sounds at the frequency
// of MIDI note n + 12, so score pitch 57 (A4) is 440 Hz.
TEST(VLInstOscTest, Note57PeaksAt440Hz)
{
    VLInstOsc osc;
    osc.addHarmonics(7, kLevels);
    const std::vector<double> x = renderNote(osc, 57, 44100);
    // Coarse scan of the spectrum after the attack, then a fine one around the peak.
    double best = 0.0, bestHz = 0.0;
    auto scan = [&](double from, double to, double step) {
        for (double hz = from; hz <= to; hz += step) {
            const double p = powerAt(x, hz, 4410);
            if (p > best) {
                best = p;
                bestHz = hz;
            }
        }
    };
    scan(100.0, 3000.0, 5.0);
    scan(bestHz - 5.0, bestHz + 5.0, 0.25);
    EXPECT_NEAR(bestHz, 440.0, 1.0) << "note 57 from the lesson's harmonic table";
    EXPECT_GT(powerAt(x, 880.0, 4410), powerAt(x, 1320.0, 4410)) << "second harmonic louder than the third";
}

TEST(VLInstOscTest, FrequencyAndTableStep)
{
    EXPECT_FLOAT_EQ(VLInstOsc::noteFrequency(57), 440.0f);
    EXPECT_NEAR(VLInstOsc::noteFrequency(69), 880.0f, 1e-3);
    EXPECT_NEAR(VLInstOsc::noteFrequency(45), 220.0f, 1e-3);
    EXPECT_NEAR(VLInstOsc::noteFrequency(48), 261.626f, 1e-2) << "C4, middle C";
    EXPECT_NEAR(VLInstOsc::noteFrequency(57) * VLInstOsc::kTableStep, 9.977, 1e-3);
    EXPECT_FLOAT_EQ(VLInstOsc::harmonicAmplitude(76), 1.0f);
    EXPECT_NEAR(VLInstOsc::harmonicAmplitude(56), 0.1f, 1e-6);
    EXPECT_NEAR(VLInstOsc::harmonicSample(1, 250), 1.0f, 1e-6);
}

TEST(VLInstOscTest, DetunedSecondReadStartsHalfACycleAhead)
{
    // One harmonic at level 76: table = sin. After the attack, each value is
    // sin(phase1) + 0.4 sin(phase2) with phase2 half a cycle ahead: with no
    // detune they stay opposite, so the note is 0.6 of the table.
    const int level[] = {76};
    VLInstOsc osc;
    osc.addHarmonics(1, level);
    const std::vector<double> x = renderNote(osc, 57, 8000);
    double peak = 0.0;
    for (size_t i = 4000; i < x.size(); ++i)
        peak = std::max(peak, std::abs(x[i]));
    EXPECT_NEAR(peak, 0.6 * 32766, 0.01 * 32766);
    EXPECT_EQ(x[0], 0.0) << "the attack ramp starts at zero";
}

TEST(VLInstOscTest, LoudTablesClip)
{
    const int loud[] = {96};  // amplitude 10
    VLInstOsc osc;
    osc.addHarmonics(1, loud);
    const std::vector<double> x = renderNote(osc, 60, 20000);
    const double step = VLInstOsc::noteFrequency(60) * VLInstOsc::kTableStep;
    for (size_t i = 10000; i < x.size(); ++i) {
        const double phase = std::fmod(step * static_cast<double>(i), 1000.0);
        const double ideal = std::sin(2.0 * std::numbers::pi * phase / 1000.0) * 0.6;
        if (std::abs(ideal) > 0.2) {
            ASSERT_EQ(x[i] > 0, ideal > 0) << "sample " << i << " wrapped around";
        }
    }
}

TEST(VLInstOscTest, NotesAndLengths)
{
    VLInstOsc osc;
    EXPECT_FALSE(osc.hasNote(23));
    EXPECT_TRUE(osc.hasNote(24));
    EXPECT_TRUE(osc.hasNote(97));
    EXPECT_FALSE(osc.hasNote(98));
    osc.setRelease(40000);
    VLVoice v;
    ASSERT_TRUE(osc.noteOnFor(60, 0.5f, 1.0, 44100, &v, 2));
    EXPECT_EQ(v.remaining, 84100);
    EXPECT_EQ(v.position, 0);
    ASSERT_TRUE(osc.noteOn(60, 0.5f, &v, 2));
    EXPECT_EQ(v.remaining, 4410000);
    EXPECT_FALSE(osc.noteOn(10, 0.5f, &v, 2));
    EXPECT_FALSE(osc.noteOn(60, 0.5f, nullptr, 2));
    osc.setDetune(NAN);
    EXPECT_EQ(osc.detune(), 0.0f);
    VLVoice big;
    ASSERT_TRUE(osc.noteOn(97, 1.0f, &big, 0));
    osc.setDetune(-50000.0);
    big.position = 1000000;
    osc.samplesFor(big, 100000);  // more than the buffer: clamped, no overflow
}

}  // namespace
