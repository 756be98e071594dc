/*
 * Checks a log that queues formatted lines in a fixed-size ring while it is enabled. A line leaves
 * the ring either through a drain callback called by the test or through a thread that copies it
 * to a stdio file. Lines that find the ring full are counted instead of stored, so the tests
 * compare lines read plus lines dropped with lines written.
 */
#include "VLAudioLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> drainAll(VLAudioLog& log)
{
    std::vector<std::string> lines;
    log.drain([&](const char* line) { lines.emplace_back(line); });
    return lines;
}

TEST(VLAudioLog, OffByDefaultAndSilentWhileOff)
{
    VLAudioLog log;
    EXPECT_FALSE(log.enabled());
    log.write("dropped %d", 1);
    EXPECT_TRUE(drainAll(log).empty());
    EXPECT_EQ(log.dropped(), 0u) << "nothing is counted while off";
    EXPECT_FALSE(VLAudioLog::shared().enabled()) << "the audio code's log starts off";
}

TEST(VLAudioLog, KeepsOrderStripsNewlinesAndCutsLongLines)
{
    VLAudioLog log;
    log.setEnabled(true);
    log.write("track vel = %.2f %.2f [%d] %d\n", 1.0, 0.5, 2, 50);
    // 400 characters overrun a slot; the expected kLineSize - 1 leaves one byte for the
    // terminator.
    log.write("%s", std::string(400, 'x').c_str());
    log.write("last");
    const auto lines = drainAll(log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "track vel = 1.00 0.50 [2] 50");
    EXPECT_EQ(lines[1], std::string(VLAudioLog::kLineSize - 1, 'x'));
    EXPECT_EQ(lines[2], "last");
    EXPECT_TRUE(drainAll(log).empty());
}

TEST(VLAudioLog, FullRingDropsAndCounts)
{
    VLAudioLog log;
    log.setEnabled(true);
    const size_t extra = 10;
    // Writes 0 to kCapacity + 9 with no drain between, so the last 10 find no room.
    for (size_t i = 0; i < VLAudioLog::kCapacity + extra; ++i)
        log.write("%zu", i);
    const auto lines = drainAll(log);
    ASSERT_EQ(lines.size(), VLAudioLog::kCapacity);
    EXPECT_EQ(lines.front(), "0");
    EXPECT_EQ(lines.back(), std::to_string(VLAudioLog::kCapacity - 1)) << "the newest lines are the ones dropped";
    EXPECT_EQ(log.dropped(), extra);
    log.write("again");
    EXPECT_EQ(drainAll(log), std::vector<std::string>{"again"}) << "room again after a drain";
}

// Several writers and a reader at once: every line is either read, whole and
// in its writer's order, or counted as dropped.
TEST(VLAudioLog, ConcurrentWritersLoseNothingUncounted)
{
    VLAudioLog log;
    log.setEnabled(true);
    constexpr int kWriters = 4;
    constexpr int kLines = 5000;
    std::atomic<int> running{kWriters};
    std::vector<int> lastSeen(kWriters, -1);
    size_t read = 0;
    bool ordered = true;
    std::thread reader([&] {
        const auto take = [&](const char* line) {
            int w = -1, n = -1;
            if (std::sscanf(line, "writer %d line %d", &w, &n) != 2 || w < 0 || w >= kWriters) {
                ordered = false;
                return;
            }
            // Dropped lines leave gaps, so numbers need only rise: 7 after 4 passes, 4 after 4
            // fails.
            ordered = ordered && n > lastSeen[static_cast<size_t>(w)];
            lastSeen[static_cast<size_t>(w)] = n;
            ++read;
        };
        while (running.load() > 0)
            log.drain(take);
        // Picks up lines written between the loop's last drain and the final decrement of running.
        log.drain(take);
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kLines; ++i)
                log.write("writer %d line %d", w, i);
            // Comes after this writer's last write, so zero means that no more lines can arrive.
            running.fetch_sub(1);
        });
    for (auto& t : writers)
        t.join();
    // read, ordered and lastSeen are plain variables used by the reader thread; only after this
    // join may the test look at them.
    reader.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(read + log.dropped(), static_cast<size_t>(kWriters * kLines));
}

TEST(VLAudioLog, WriterThreadCopiesLinesToTheFile)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    VLAudioLog log;
    log.start(f);
    EXPECT_TRUE(log.enabled());
    log.write("VLSynth > PLAY, count events = %d", 3);
    // Must precede the rewind: the line has to be in the file, and the file still open, once stop
    // returns.
    log.stop();
    EXPECT_FALSE(log.enabled());
    std::rewind(f);
    char buf[128] = {};
    ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "VLSynth > PLAY, count events = 3\n");
    std::fclose(f);
}

}  // namespace
