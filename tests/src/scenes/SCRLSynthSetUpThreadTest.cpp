// A first launch's set-up of the score game's instruments against the audio
// blocks that come as soon as audio is resumed. The engine is made paused, so
// a cut of the synthesizer's sound is due before the first block after the
// resume; that block may come while loading is still adding the instruments.
// Meant for the ThreadSanitizer build, where the cut walking the instruments
// while the main thread adds them is reported; in the other builds it checks
// that the set is built whole and the blocks stay silent and finite.

#include "SCRLSynthGlue.h"

#include "VLAudioEngine.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "platform/linux/CCFileUtilsLinux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(SCRLSynthSetUp, ConcurrentFirstBlocksWithTheCutPending)
{
    engine2d::CCFileUtilsLinux::setResourceDirectory(std::string(VL_SOURCE_DIR) + "/Resources");
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    ASSERT_FALSE(isInstrumentSetLoaded(kScoreGameInstrumentSet)) << "a fresh process";
    ASSERT_EQ(player->synth()->instrumentCount(), 0);

    // As the application starts: the engine paused until a game launches.
    VLAudioEngine engine(player);
    engine.pause();

    std::atomic<bool> setUpDone{false};
    std::atomic<long> blocksAfterResume{0};
    std::atomic<long> badSamples{0};
    std::thread audio([&] {
        std::vector<float> in(256, 0.0f), out(512, 0.0f);
        // Blocks keep coming, paused or not, until a few have run after the
        // set-up (the cut, due since the pause, runs in one of them).
        long after = 0;
        while (after < 8) {
            engine.process(in.data(), out.data(), 256);
            if (!engine.paused())
                blocksAfterResume.fetch_add(1, std::memory_order_relaxed);
            for (float v : out)
                if (!std::isfinite(v) || v != 0.0f)
                    badSamples.fetch_add(1, std::memory_order_relaxed);
            if (setUpDone.load(std::memory_order_acquire))
                ++after;
            std::this_thread::yield();
        }
    });

    // The launch: audio resumed (no stream here: the thread above stands for
    // it), then the lesson loads its instruments.
    engine.setPaused(false);
    setUpScoreGameInstruments();
    setUpDone.store(true, std::memory_order_release);
    audio.join();

    EXPECT_TRUE(isInstrumentSetLoaded(kScoreGameInstrumentSet));
    EXPECT_EQ(player->synth()->instrumentCount(), 6) << "the whole set, with blocks running meanwhile";
    EXPECT_TRUE(player->renderEnabled()) << "rendering is on again after the set-up";
    EXPECT_GT(blocksAfterResume.load(), 0);
    EXPECT_EQ(badSamples.load(), 0) << "nothing sounds: no lesson plays";
    EXPECT_EQ(player->synth()->activeVoiceCount(), 0);
}

} // namespace
