// CCFrameTimer: deadlines at start + n x period however late the firings,
// missed deadlines skipped, which periods go to the display's frame clock,
// and how many display frames are drawn at each refresh rate.
#include "platform/linux/CCFrameTimer.h"

#include "VLTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace engine2d::test {
namespace {

constexpr double kTick = 1.0 / 60.0;
constexpr std::int64_t kStart = 1800000000LL * 1000000; // microseconds

TEST(CCFrameTimer, DeadlinesAreCountedFromTheStart)
{
    CCFrameTimer timer;
    timer.start(kTick, kStart);
    EXPECT_EQ(timer.nextDeadline(), kStart + 16667);
    EXPECT_EQ(timer.deadline(3), kStart + 50000);
    EXPECT_EQ(timer.deadline(600), kStart + 10000000) << "600 periods are 10 s, not 600 rounded periods";
    struct Case {
        double period;
        std::int64_t n;
        std::int64_t offset;
    };
    const Case cases[] = {{0.25, 4, 1000000}, {2 * kTick, 30, 1000000}, {0.1, 7, 700000}, {kTick, 59, 983333}};
    for (const Case& c : cases) {
        timer.start(c.period, kStart);
        EXPECT_EQ(timer.deadline(c.n) - kStart, c.offset) << c.period << " x " << c.n;
    }
    timer.start(0.0, kStart);
    EXPECT_DOUBLE_EQ(timer.period(), kTick) << "a period that is not positive is one tick";
}

// The timer as the GLib main loop runs it: each firing comes up to 2 ms
// after its deadline (poll rounds to whole milliseconds, other sources run
// first). A timer that waits a rounded period after each firing would be
// 0.2 s late after 600 frames at 17 ms; on deadlines it is never more than
// the last firing's lateness behind.
TEST(CCFrameTimer, LateFiringsDoNotBuildUp)
{
    const unsigned seed = vltest::testSeed();
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int64_t> late(0, 2000);
    CCFrameTimer timer;
    timer.start(kTick, kStart);
    std::int64_t now = kStart;
    for (int i = 0; i < 600; ++i) {
        now = timer.nextDeadline() + late(random);
        ASSERT_EQ(timer.fired(now), 1) << "firing " << i << " came before the next deadline";
    }
    EXPECT_NEAR(static_cast<double>(now - kStart), 10e6, 2000.0) << "seed " << seed;
    EXPECT_EQ(timer.nextDeadline(), kStart + std::llround(601 * kTick * 1e6));
}

// A firing that comes after several deadlines have passed runs once; the
// next one is due at the first deadline still ahead, on the same grid.
TEST(CCFrameTimer, MissedDeadlinesAreNotMadeUp)
{
    CCFrameTimer timer;
    timer.start(0.25, kStart);
    EXPECT_EQ(timer.fired(kStart + 250000), 1);
    EXPECT_EQ(timer.nextDeadline(), kStart + 500000);
    EXPECT_EQ(timer.fired(kStart + 1100000), 3) << "the deadlines at 0.5, 0.75 and 1.0 s had come";
    EXPECT_EQ(timer.nextDeadline(), kStart + 1250000);
    EXPECT_EQ(timer.fired(kStart + 1250000), 1) << "exactly on the deadline";
    EXPECT_EQ(timer.nextDeadline(), kStart + 1500000);
    EXPECT_EQ(timer.fired(kStart + 3600LL * 1000000), 14395) << "an hour's stall, computed directly";
    EXPECT_EQ(timer.nextDeadline(), kStart + 3600LL * 1000000 + 250000);
}

TEST(CCFrameTimer, OneTickPeriodsGoToTheDisplayFrameClock)
{
    struct Case {
        double period;
        bool display;
    };
    const Case cases[] = {{kTick, true}, {static_cast<float>(1.0 / 60.0), true}, {2 * kTick, false},
                          {0.25, false}, {0.0, false}, {-1.0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(CCFrameTimer::isDisplayFramePeriod(c.period), c.display) << c.period;
    }
}

// One second of display frames at each refresh rate, with the frame times a
// frame clock gives: a 1/60 s period draws every frame of a 60 Hz or slower
// display and an even share of a faster one.
TEST(CCFrameTimer, DisplayFramesDrawnPerSecond)
{
    struct Case {
        int hertz;
        int drawn;
    };
    const Case cases[] = {{60, 60}, {50, 50}, {30, 30}, {120, 60}, {144, 72}, {240, 60}};
    for (const Case& c : cases) {
        CCFrameTimer timer;
        timer.start(kTick, kStart);
        const std::int64_t refresh = 1000000 / c.hertz;
        int drawn = 0;
        std::int64_t lastDrawn = 0;
        std::int64_t widest = 0;
        for (int i = 0; i < c.hertz; ++i) {
            const std::int64_t frame = kStart + i * refresh;
            if (timer.displayFrameDue(frame, refresh)) {
                if (drawn > 0 && frame - lastDrawn > widest) {
                    widest = frame - lastDrawn;
                }
                lastDrawn = frame;
                ++drawn;
            }
        }
        EXPECT_EQ(drawn, c.drawn) << c.hertz << " Hz";
        EXPECT_LE(widest, 2 * refresh + 16667) << c.hertz << " Hz: gaps stay even";
    }
    CCFrameTimer unknown;
    unknown.start(kTick, kStart);
    EXPECT_TRUE(unknown.displayFrameDue(kStart, 0));
    EXPECT_FALSE(unknown.displayFrameDue(kStart + 5000, 0)) << "an unknown refresh counts as 60 Hz";
    EXPECT_TRUE(unknown.displayFrameDue(kStart + 16667, 0));
}

} // namespace
} // namespace engine2d::test
