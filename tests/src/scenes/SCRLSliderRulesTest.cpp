/*
 * Checks the rules that hold a beat inside a loop, place the loop's ends, word the loop and sound
 * the previews. Literal inputs go in and the returned values are compared. The preview gate also
 * keeps a time, which the caller owns and passes from call to call, so the order of those calls
 * matters.
 */
#include "SCRLSliderRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scrl;

namespace {

TEST(SCRLSliderRulesTest, PositionStaysInsideAnEnabledLoop)
{
    struct Case {
        double beat;
        bool loop;
        double expected;
    };
    // Loop from beat 8 to beat 16.
    const std::vector<Case> cases = {
        {3.0, false, 3.0}, {30.0, false, 30.0}, {3.0, true, 8.0},  {8.0, true, 8.0},
        {12.5, true, 12.5}, {15.0, true, 15.0}, {15.5, true, 15.0}, {40.0, true, 15.0},
    };
    // The highest position is 15, one beat before the loop's end, so 15.5 and 40 both come back as
    // 15.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(clampToLoop(c.beat, c.loop, 8, 16), c.expected) << c.beat << " loop " << c.loop;
}

TEST(SCRLSliderRulesTest, LoopEndsKeepAtLeastOneMeasureBetweenThem)
{
    struct Case {
        double value;
        int other; // the loop end for a start, the loop start for an end
        int m;
        double expected;
    };
    // The latest start is the end minus one measure: 16 - 4 = 12 pulls 14 back, while 11.5 passes
    // unrounded.
    const std::vector<Case> starts = {
        {14.0, 16, 4, 12.0}, {12.0, 16, 4, 12.0}, {11.5, 16, 4, 11.5}, {13.0, 12, 4, 8.0}, {5.0, 12, 3, 5.0},
    };
    for (const Case& c : starts)
        EXPECT_DOUBLE_EQ(limitLoopStart(c.value, c.other, c.m), c.expected) << "start " << c.value << " end " << c.other;
    // The earliest end is the start plus one measure: 12 + 4 = 16 lifts 13.
    const std::vector<Case> ends = {
        {13.0, 12, 4, 16.0}, {16.0, 12, 4, 16.0}, {16.5, 12, 4, 16.5}, {5.0, 12, 3, 15.0}, {40.0, 0, 4, 40.0},
    };
    for (const Case& c : ends)
        EXPECT_DOUBLE_EQ(limitLoopEnd(c.value, c.other, c.m), c.expected) << "end " << c.value << " start " << c.other;
}

TEST(SCRLSliderRulesTest, LoopTextNamesFirstAndLastMeasure)
{
    // The first number is start / measure + 1, the last is end / measure: 12 to 16 in fours gives
    // 4-4.
    EXPECT_EQ(loopText(0, 16, 4), "Loop: 1-4");
    EXPECT_EQ(loopText(12, 16, 4), "Loop: 4-4");
    EXPECT_EQ(loopText(6, 18, 3), "Loop: 3-6");
    // A measure length of 0 counts as 1: 5 + 1 = 6, and 10 stays 10.
    EXPECT_EQ(loopText(5, 10, 0), "Loop: 6-10");
}

TEST(SCRLSliderRulesTest, PreviewsWalkTheArpeggioOverTheTonic)
{
    const std::vector<int> inC = {36, 40, 43, 48, 52, 55, 60, 55, 52, 48, 43, 40, 36};
    for (int n = 0; n < static_cast<int>(inC.size()); ++n) {
        EXPECT_EQ(previewPitch(n, 0), inC[static_cast<size_t>(n)]) << n;
        // A score without a key (tonic -1) sounds a semitone lower than C.
        EXPECT_EQ(previewPitch(n, -1), inC[static_cast<size_t>(n)] - 1) << n;
        EXPECT_EQ(previewPitch(n, 7), inC[static_cast<size_t>(n)] + 7) << n;
    }
    EXPECT_FLOAT_EQ(previewVelocity(0.5), 40.0f);
    EXPECT_FLOAT_EQ(previewVelocity(1.0), 80.0f);
}

TEST(SCRLSliderRulesTest, GateSpacesPreviewsAndRemembersOnlyOpenings)
{
    float last = 0.0f;
    EXPECT_TRUE(openPreviewGate(last, 10.0f, kVolumePreviewSpacing));
    EXPECT_FLOAT_EQ(last, 10.0f);
    // 0.03 s later: closed, and the gate time stays.
    EXPECT_FALSE(openPreviewGate(last, 10.03f, kVolumePreviewSpacing));
    EXPECT_FLOAT_EQ(last, 10.0f);
    EXPECT_TRUE(openPreviewGate(last, 10.06f, kVolumePreviewSpacing));
    // Time runs from the opening at 10.06, so 10.2 is only 0.14 s later; 10.31 is 0.25 s later and
    // opens.
    EXPECT_FALSE(openPreviewGate(last, 10.2f, kMetronomePreviewSpacing));
    EXPECT_TRUE(openPreviewGate(last, 10.31f, kMetronomePreviewSpacing));
    EXPECT_FLOAT_EQ(last, 10.31f);
}

} // namespace
