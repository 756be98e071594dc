// The tuner's pitch history: when five reports count as steady, and the mean
// it publishes with that flag.

#include "VLTunerPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNoPitch = -std::numeric_limits<double>::infinity();

std::string describe(const std::vector<double>& reports)
{
    std::string out;
    for (double r : reports)
        out += std::to_string(r) + " ";
    return out;
}

struct HistoryCase {
    std::vector<double> reports;
    bool stable;
    double average;  // NAN: only "not finite" is checked
};

TEST(VLTunerPitchTest, SteadyWhenNeighboursDifferByLessThanTwoSemitones)
{
    const HistoryCase cases[] = {
        {{64.0, 64.3, 63.9, 64.2, 64.1}, true, 52.1},
        // 2.5 apart (2 when truncated) is a jump.
        {{64.0, 66.5, 64.0, 64.0, 64.0}, false, 52.5},
        // Just under 2 apart is not; exactly 2 is.
        {{64.0, 65.99, 64.0, 64.0, 64.0}, true, 52.398},
        {{64.0, 66.0, 64.0, 64.0, 64.0}, false, 52.4},
        {{64.0, 62.0, 64.0, 64.0, 64.0}, false, 51.6},
        // Fewer than five reports compare against the zero entries.
        {{64.0}, false, 0.8},
        {{64.0, 64.0, 64.0, 64.0}, false, 39.2},
        {{1.0, 1.5}, true, -11.5},
        // Positions, not ages: the sixth report replaces the first entry,
        // and the ring is compared in array order.
        {{40.0, 64.0, 64.0, 64.0, 64.0, 64.0}, true, 52.0},
        {{64.0, 64.0, 64.0, 64.0, 64.0, 61.0}, false, 51.4},
        // No pitch among four equal reports: never steady, no finite mean.
        {{64.0, 64.0, kNoPitch, 64.0, 64.0}, false, NAN},
        {{kNoPitch, kNoPitch, kNoPitch, kNoPitch, kNoPitch}, false, NAN},
        {{64.0, 64.0, 64.0, 64.0, std::numeric_limits<double>::quiet_NaN()}, false, NAN},
        {{64.0, 64.0, 64.0, 64.0, std::numeric_limits<double>::infinity()}, false, NAN},
    };
    for (const HistoryCase& c : cases) {
        VLTunerPitch pitch;
        for (double r : c.reports)
            pitch.report(r);
        const VLTunerPitch::Reading reading = pitch.read();
        EXPECT_EQ(reading.stable, c.stable) << describe(c.reports);
        if (std::isnan(c.average)) {
            EXPECT_FALSE(std::isfinite(reading.average)) << describe(c.reports);
        } else {
            EXPECT_NEAR(reading.average, c.average, 1e-9) << describe(c.reports);
        }
        EXPECT_EQ(pitch.reportCount(), static_cast<int64_t>(c.reports.size()));
    }
}

TEST(VLTunerPitchTest, NothingPublishedBeforeTheFirstReport)
{
    VLTunerPitch pitch;
    const VLTunerPitch::Reading reading = pitch.read();
    EXPECT_FALSE(reading.stable);
    EXPECT_EQ(reading.average, 0.0);
    EXPECT_EQ(pitch.reportCount(), 0);
}

TEST(VLTunerPitchTest, TheHistoryKeepsTheLastFiveInRingPositions)
{
    VLTunerPitch pitch;
    for (int i = 1; i <= 7; ++i)
        pitch.report(60.0 + i);
    const double expected[VLTunerPitch::kHistory] = {66.0, 67.0, 63.0, 64.0, 65.0};
    for (int i = 0; i < VLTunerPitch::kHistory; ++i)
        EXPECT_EQ(pitch.historyAt(i), expected[i]) << i;
}

} // namespace
