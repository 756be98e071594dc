#include "SCRLCountIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace scrl;

namespace {

// A note as instrument, pitch and beat, compared exactly.
struct Sound {
    int instrument;
    int pitch;
    double beat;
    bool operator==(const Sound&) const = default;
};

std::string describe(const std::vector<Sound>& sounds)
{
    std::ostringstream out;
    for (const Sound& s : sounds)
        out << "(" << s.instrument << "," << s.pitch << "," << s.beat << ") ";
    return out.str();
}

std::vector<Sound> soundsOf(const CountInPlan& plan)
{
    std::vector<Sound> out;
    for (const CountInNote& n : plan.notes)
        out.push_back({n.instrument, n.pitch, n.beat});
    return out;
}

// Clicks at the beats, accented (46) where marked.
std::vector<Sound> clicks(std::vector<std::pair<double, bool>> beats)
{
    std::vector<Sound> out;
    for (auto [beat, accent] : beats)
        out.push_back({kClickInstrument, accent ? kAccentClickPitch : kClickPitch, beat});
    return out;
}

std::vector<Sound> join(std::vector<Sound> a, const std::vector<Sound>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr double kThird = 2.0 / 3.0;

TEST(SCRLCountInTest, PlansTable)
{
    struct Case {
        const char* name;
        CountInRequest request;
        int measureBeats;
        int clickStep;
        double countInShift;
        double leadInShift;
        double playerBeat;
        int countInStart;
        double countInEnd;
        std::vector<Sound> sounds;
    };
    CountInRequest start44;
    CountInRequest resume5 = start44;
    resume5.beat = 5.0;
    CountInRequest sixEight = start44;
    sixEight.meterNumerator = 6;
    sixEight.meterDenominator = 8;
    CountInRequest tenEight = sixEight;
    tenEight.meterNumerator = 10;
    CountInRequest halfLoaded = start44;
    halfLoaded.meterNumerator = 2;
    halfLoaded.meterDenominator = 2;
    halfLoaded.clickStep = 2;
    CountInRequest leadIn = start44;
    leadIn.leadIn = true;
    leadIn.leadInPitch = 48;
    leadIn.keyTonic = 7;
    CountInRequest swingLeadIn = leadIn;
    swingLeadIn.swing = true;
    CountInRequest swingResume = resume5;
    swingResume.swing = true;
    CountInRequest noMeter = start44;
    noMeter.meterNumerator = 0;
    noMeter.meterDenominator = 0;
    noMeter.layoutBeatsPerMeasure = 3;
    noMeter.beat = 4.0;
    CountInRequest noMeterNoLayout = noMeter;
    noMeterNoLayout.layoutBeatsPerMeasure = 0;

    const std::vector<Case> cases = {
        {"start at 0 in 4/4", start44, 4, 1, 8.0, 0.0, -8.0, -4, 0,
         clicks({{-8, true}, {-7, false}, {-6, false}, {-5, false}, {-4, true}, {-3, false}, {-2, false}, {-1, false}})},
        {"resume at 5 in 4/4", resume5, 4, 1, 5.0, 0.0, 0.0, 4, 5,
         clicks({{0, true}, {1, false}, {2, false}, {3, false}, {4, true}})},
        {"6/8: two clicks per 6-beat bar", sixEight, 6, 3, 12.0, 0.0, -12.0, -6, 0,
         clicks({{-12, true}, {-9, false}, {-6, true}, {-3, false}})},
        {"10/8 clicks every 2 beats", tenEight, 10, 2, 20.0, 0.0, -20.0, -10, 0,
         clicks({{-20, true}, {-18, false}, {-16, false}, {-14, false}, {-12, false}, {-10, true}, {-8, false},
                 {-6, false}, {-4, false}, {-2, false}})},
        {"2/2 keeps the loaded step", halfLoaded, 2, 2, 4.0, 0.0, -4.0, -2, 0,
         clicks({{-4, true}, {-2, true}})},
        {"lead-in: three notes, the last twice, then the count-in", leadIn, 4, 1, 8.0, 3.0, -11.0, -4, 0,
         join({{0, 48, -11}, {0, 48, -10}, {0, 48, -9}, {0, 48, -9}},
              clicks({{-8, true}, {-7, false}, {-6, false}, {-5, false}, {-4, true}, {-3, false}, {-2, false},
                      {-1, false}}))},
        {"swing lead-in", swingLeadIn, 4, 1, 8.0, 3.0, -11.0, -4, 0,
         {{0, 48, -11},         {0, 38, -11 + kThird}, {0, 48, -10},        {0, 38, -10 + kThird},
          {0, 48, -9},          {0, 38, -9 + kThird},  {0, 38, -9 + kThird}, {4, 46, -8},
          {4, 45, -8 + kThird}, {4, 47, -7},           {4, 45, -7 + kThird}, {4, 47, -6},
          {4, 45, -6 + kThird}, {4, 47, -5},           {4, 45, -5 + kThird}, {4, 46, -4},
          {4, 45, -4 + kThird}, {4, 47, -3},           {4, 45, -3 + kThird}, {4, 47, -2},
          {4, 45, -2 + kThird}, {4, 47, -1},           {4, 45, -1 + kThird}}},
        {"swing resume at 5", swingResume, 4, 1, 5.0, 0.0, 0.0, 4, 5,
         {{4, 46, 0},
          {4, 45, kThird},
          {4, 47, 1},
          {4, 45, 1 + kThird},
          {4, 47, 2},
          {4, 45, 2 + kThird},
          {4, 47, 3},
          {4, 45, 3 + kThird},
          {4, 46, 4},
          {4, 45, 4 + kThird}}},
        {"numerator 0 counts in the layout's 3 beats", noMeter, 3, 1, 4.0, 0.0, 0.0, 3, 4,
         clicks({{0, true}, {1, false}, {2, false}, {3, true}})},
        {"numerator 0 without layout measure counts single beats", noMeterNoLayout, 1, 1, 2.0, 0.0, 2.0, 3, 4,
         clicks({{2, true}, {3, true}})},
    };
    for (const Case& c : cases) {
        const CountInPlan plan = planCountIn(c.request);
        EXPECT_EQ(plan.measureBeats, c.measureBeats) << c.name;
        EXPECT_EQ(plan.clickStep, c.clickStep) << c.name;
        EXPECT_EQ(plan.countInShift, c.countInShift) << c.name;
        EXPECT_EQ(plan.leadInShift, c.leadInShift) << c.name;
        EXPECT_EQ(plan.playerBeat, c.playerBeat) << c.name;
        EXPECT_EQ(plan.countInStartBeat, c.countInStart) << c.name;
        EXPECT_EQ(plan.countInEndBeat, c.countInEnd) << c.name;
        EXPECT_EQ(soundsOf(plan), c.sounds) << c.name << "\n got " << describe(soundsOf(plan));
        for (const CountInNote& n : plan.notes) {
            EXPECT_TRUE(std::isfinite(n.beat)) << c.name;
            const bool click = n.instrument == kClickInstrument;
            EXPECT_EQ(n.velocity, click ? 80 : 90) << c.name;
            const double length = click ? 0.05 : (n.pitch == c.request.leadInPitch ? 1.0 : 0.2);
            EXPECT_EQ(n.length, length) << c.name << " at " << n.beat;
        }
    }
}

// The digits count the beats of the last count-in bar with its clicks and
// stop where the music comes in: a whole bar from the start and from a bar
// line, the beats before the resume point inside a bar (from beat 62 of a
// 4/4 bar starting at 60: 1 and 2, the music on its third beat), the digit
// of the click before a resume between two beats, up to the resume.
TEST(SCRLCountInTest, DigitsCountUpThroughTheLastCountInBarUntilTheMusic)
{
    struct Case {
        const char* name;
        double resume;
        std::vector<std::pair<double, int>> digits;  // beat, digit shown
    };
    const std::vector<Case> cases = {
        {"from the start", 0.0,
         {{-8.0, 0}, {-4.5, 0}, {-4.0, 1}, {-3.5, 1}, {-3.0, 2}, {-2.0, 3}, {-1.0, 4}, {-0.01, 4}, {0.0, 0}, {3.0, 0}}},
        {"from a bar line", 16.0, {{11.9, 0}, {12.0, 1}, {13.0, 2}, {14.0, 3}, {15.0, 4}, {15.99, 4}, {16.0, 0}}},
        {"from the third beat of the last bar", 62.0,
         {{56.0, 0}, {59.99, 0}, {60.0, 1}, {61.0, 2}, {61.99, 2}, {62.0, 0}, {63.0, 0}, {64.0, 0}}},
        {"from the second beat", 5.0, {{3.99, 0}, {4.0, 1}, {4.99, 1}, {5.0, 0}, {6.0, 0}, {7.0, 0}}},
        {"between two beats", 61.5, {{60.0, 1}, {61.0, 2}, {61.49, 2}, {61.5, 0}, {61.51, 0}, {62.0, 0}, {63.0, 0}}},
        // Where a seek to a beat lands: a sample (at 6 beats a second) past it.
        {"a hair past the third beat", 62.00014,
         {{59.99, 0}, {60.0, 1}, {61.0, 2}, {61.99, 2}, {62.0, 0}, {62.00014, 0}, {63.0, 0}}},
        {"a hair past a bar line", 60.0000001,
         {{55.99, 0}, {56.0, 1}, {57.0, 2}, {58.0, 3}, {59.0, 4}, {59.99, 4}, {60.0, 0}, {61.0, 0}}},
        {"a hair before a bar line", 59.9999999, {{55.99, 0}, {56.0, 1}, {59.0, 4}, {59.99, 4}, {60.0, 0}}},
    };
    for (const Case& c : cases) {
        CountInRequest request;
        request.beat = c.resume;
        const CountInPlan plan = planCountIn(request);
        for (const auto& [beat, digit] : c.digits)
            EXPECT_EQ(countInDigit(beat, plan.countInStartBeat, plan.countInEndBeat), digit)
                << c.name << ", beat " << beat;
        // Every click of the last count-in bar comes with its digit.
        for (const CountInNote& n : plan.notes) {
            if (n.beat < plan.countInStartBeat)
                continue;
            EXPECT_EQ(countInDigit(n.beat, plan.countInStartBeat, plan.countInEndBeat),
                      static_cast<int>(n.beat) - plan.countInStartBeat + 1)
                << c.name << ", click at " << n.beat;
        }
    }
}

// A resume point read back from the player lies a hair off the beat it was
// sought to: a sample's worth above it (where a seek lands), or a rounding
// error above or below. On a bar line and on a beat inside a bar, in 4/4,
// 3/4 and 6/8, a hair above or below plans the count-in of the whole beat:
// the same bar line, clicks, digits and first beat, the player moved from
// where it stands to that first beat. A point further off than the slack is
// a point between two beats and keeps the click before it.
TEST(SCRLCountInTest, AResumePointAHairOffABeatCountsAsThatBeat)
{
    struct Meter {
        const char* name;
        int numerator;
        int denominator;
    };
    struct Case {
        const char* name;
        Meter meter;
        double beat;  // a whole beat
        int measureBeats;
        int clickStep;
        double playerBeat;
        int countInStart;
        double countInEnd;
        std::vector<Sound> sounds;
    };
    const Meter common{"4/4", 4, 4}, waltz{"3/4", 3, 4}, sixEight{"6/8", 6, 8};
    const std::vector<Case> cases = {
        {"on a bar line", common, 60.0, 4, 1, 52.0, 56, 60,
         clicks({{52, true}, {53, false}, {54, false}, {55, false}, {56, true}, {57, false}, {58, false}, {59, false}})},
        {"on the third beat", common, 62.0, 4, 1, 56.0, 60, 62,
         clicks({{56, true}, {57, false}, {58, false}, {59, false}, {60, true}, {61, false}})},
        {"on a bar line", waltz, 60.0, 3, 1, 54.0, 57, 60,
         clicks({{54, true}, {55, false}, {56, false}, {57, true}, {58, false}, {59, false}})},
        {"on the second beat", waltz, 61.0, 3, 1, 57.0, 60, 61, clicks({{57, true}, {58, false}, {59, false}, {60, true}})},
        {"on a bar line", sixEight, 60.0, 6, 3, 48.0, 54, 60, clicks({{48, true}, {51, false}, {54, true}, {57, false}})},
        {"on the second click of a bar", sixEight, 63.0, 6, 3, 54.0, 60, 63,
         clicks({{54, true}, {57, false}, {60, true}})},
    };
    // 1e-7: a beat computed back from seconds; 1.4e-4: a sample at 6 beats a
    // second, where a seek to the beat lands.
    const double hairs[] = {0.0, 1e-7, -1e-7, 1.4e-4, -1.4e-4, kResumeSlack, -kResumeSlack};
    for (const Case& c : cases) {
        for (double hair : hairs) {
            CountInRequest request;
            request.meterNumerator = c.meter.numerator;
            request.meterDenominator = c.meter.denominator;
            request.beat = c.beat + hair;
            const CountInPlan plan = planCountIn(request);
            std::ostringstream name;
            name.precision(10);
            name << c.meter.name << " " << c.name << ", resume at " << request.beat;
            EXPECT_EQ(plan.measureBeats, c.measureBeats) << name.str();
            EXPECT_EQ(plan.clickStep, c.clickStep) << name.str();
            EXPECT_EQ(plan.playerBeat, c.playerBeat) << name.str();
            EXPECT_NEAR(plan.countInShift, request.beat - c.playerBeat, 1e-12)
                << name.str() << ": the player moves to the count-in's first beat";
            EXPECT_EQ(plan.countInStartBeat, c.countInStart) << name.str();
            EXPECT_EQ(plan.countInEndBeat, c.countInEnd) << name.str();
            EXPECT_TRUE(countInUnderWay(plan.countInStartBeat, plan.countInEndBeat))
                << name.str() << ": a planned count-in is under way until the music comes in";
            EXPECT_EQ(soundsOf(plan), c.sounds) << name.str() << "\n got " << describe(soundsOf(plan));
        }
    }

    // Further off than the slack: between two beats, with the click and the
    // digit of the beat before.
    CountInRequest between;
    between.beat = 62.0 + 10.0 * kResumeSlack;
    const CountInPlan plan = planCountIn(between);
    EXPECT_EQ(plan.countInStartBeat, 60);
    EXPECT_EQ(plan.countInEndBeat, between.beat) << "the digit of 62 shows until the music comes in";
    EXPECT_EQ(soundsOf(plan),
              clicks({{56, true}, {57, false}, {58, false}, {59, false}, {60, true}, {61, false}, {62, false}}))
        << describe(soundsOf(plan));
    EXPECT_EQ(countInResumeBeat(between.beat), between.beat);
}

TEST(SCRLCountInTest, ClickStepTable)
{
    struct Case {
        int numerator;
        int denominator;
        int loaded;
        int step;
    };
    const std::vector<Case> cases = {{6, 8, 1, 3}, {9, 8, 1, 3}, {12, 8, 1, 3}, {10, 8, 1, 2}, {3, 8, 2, 1},
                                     {7, 8, 4, 1}, {4, 4, 1, 1}, {2, 2, 2, 2}, {0, 0, 3, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(countInClickStep(c.numerator, c.denominator, c.loaded), c.step)
            << c.numerator << "/" << c.denominator << " loaded " << c.loaded;
}

} // namespace
