#include "VLAudioEngine.h"
#include "VLAudioStream.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

int gCalls = 0;
unsigned gLastFrames = 0;

int countingHandler(const float*, float* output, unsigned frames)
{
    ++gCalls;
    gLastFrames = frames;
    for (unsigned i = 0; i < 2 * frames; ++i)
        output[i] = 0.5f;
    return 1;
}

TEST(AudioStream, BuffersReachTheHandlerOnlyOnceRegistered)
{
    std::vector<float> out(2 * 100, 9.0f);
    audioStreamSetHandler(nullptr);
    EXPECT_EQ(audioStreamDeliver(nullptr, out.data(), 100), 0);
    for (float v : out)
        ASSERT_EQ(v, 9.0f) << "without a handler the buffer is left as the host gave it";
    audioStreamSetHandler(countingHandler);
    for (unsigned frames : {1u, 100u, 37u}) {
        EXPECT_EQ(audioStreamDeliver(nullptr, out.data(), frames), 0);
        EXPECT_EQ(gLastFrames, frames);
    }
    EXPECT_EQ(gCalls, 3);
    EXPECT_EQ(out[0], 0.5f);
    audioStreamSetHandler(nullptr);
}

TEST(AudioStream, EngineMarksTheStreamRunningOnlyWhenItRuns)
{
    // Never start a JACK server from here; without a sound card the stream
    // cannot open, which the engine must report rather than hide.
    setenv("JACK_NO_START_SERVER", "1", 1);
    VLSynth synth(8, 12, 44100);
    VLSynthPlayer player(&synth);
    VLAudioEngine engine(&player);
    engine.start(0.005f, 0.005f);
    EXPECT_FALSE(engine.streamRunning());
    EXPECT_FALSE(engine.setStreamRunning(false)) << "the state it already has: nothing happens";
    engine.resume();
    EXPECT_FALSE(engine.paused());
    EXPECT_EQ(engine.streamRunning(), audioStreamIsRunning());
    // Offline work goes on whatever the stream did.
    std::vector<float> in(64, 0.5f), out(128);
    engine.process(in.data(), out.data(), 64);
    EXPECT_GT(engine.inputLevel(), 0.0);
    engine.stopStream();
    EXPECT_FALSE(engine.streamRunning());
    EXPECT_FALSE(audioStreamIsRunning());
    audioStreamTerminate();
}

}  // namespace
