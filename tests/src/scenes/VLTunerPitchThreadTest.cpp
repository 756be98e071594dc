// The tuner's pitch reports on one thread while another reads the published
// mean and steady flag, as the audio thread and the tuner display do. Run in
// the ThreadSanitizer pass too; it needs no GL.

#include "VLTunerPitch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The writer feeds blocks of five equal reports, 60 then 70 in turn. Every
// history it passes through is steady only when all five entries are equal,
// so a steady pair always has the mean 48 or 58 and an unsteady one never
// does: a flag read with the mean of another report shows as a mismatch.
TEST(VLTunerPitchThreads, PairStaysWholeWhileAnotherThreadReads)
{
    VLTunerPitch pitch;
    std::atomic<bool> done{false};
    constexpr int kBlocks = 20000;

    std::thread writer([&] {
        for (int block = 0; block < kBlocks; ++block) {
            const double value = block % 2 == 0 ? 60.0 : 70.0;
            for (int i = 0; i < VLTunerPitch::kHistory; ++i)
                pitch.report(value);
        }
        done.store(true, std::memory_order_release);
    });

    long reads = 0;
    long mismatches = 0;
    for (;;) {
        const bool finished = done.load(std::memory_order_acquire);
        const VLTunerPitch::Reading reading = pitch.read();
        const bool steadyMean = reading.average == 48.0 || reading.average == 58.0;
        if (reading.stable != steadyMean)
            ++mismatches;
        ++reads;
        if (finished)
            break;
    }
    writer.join();

    EXPECT_EQ(mismatches, 0) << "of " << reads << " reads";
    const VLTunerPitch::Reading last = pitch.read();
    EXPECT_TRUE(last.stable);
    EXPECT_EQ(last.average, 58.0);
    EXPECT_EQ(pitch.reportCount(), static_cast<int64_t>(kBlocks) * VLTunerPitch::kHistory);
    EXPECT_GT(reads, 0);
}

} // namespace
