#include "VLAudioEngine.h"
#include "VLAudioStream.h"
#include "VLJackStream.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"

#include "JackTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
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

// Without any device the stream cannot open, which the engine must report
// rather than hide. JACK is pointed at a server that does not exist; a
// machine with a sound card opens the stream anyway and skips this test.
TEST(AudioStream, EngineLeavesTheStreamStoppedWithoutADevice)
{
    setenv("JACK_DEFAULT_SERVER", "vl-no-such-server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    VLSynth synth(8, 12, 44100);
    VLSynthPlayer player(&synth);
    VLAudioEngine engine(&player);
    engine.start(0.005f, 0.005f);
    EXPECT_FALSE(engine.streamRunning()) << "initialised, not started";
    const bool opened = engine.setStreamRunning(true);
    if (audioStreamIsRunning()) {
        engine.stopStream();
        audioStreamTerminate();
        GTEST_SKIP() << "an audio device is present: the stream opened, so there is no failure to report";
    }
    EXPECT_FALSE(opened) << "a stream that could not open is not marked running";
    EXPECT_FALSE(engine.streamRunning());
    EXPECT_FALSE(engine.streamFailure().empty()) << "the audio system's answer is kept for the window";
    engine.resume();
    EXPECT_FALSE(engine.paused());
    EXPECT_FALSE(engine.streamRunning());
    EXPECT_FALSE(audioStreamIsRunning());
    EXPECT_EQ(engine.blocksProcessed(), 0);
    // Offline work goes on whatever the stream did.
    std::vector<float> in(64, 0.5f), out(128);
    engine.process(in.data(), out.data(), 64);
    EXPECT_GT(engine.inputLevel(), 0.0);
    audioStreamTerminate();
}

// A stream that does open (on a JACK server with its dummy backend) is marked
// running while blocks reach the engine, and no longer once stopped.
TEST(AudioStream, EngineMarksTheStreamRunningOnlyWhenItRuns)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    vltest::JackDummyServer server("vlstream", 44100);
    ASSERT_TRUE(server.ready()) << "the dummy JACK server did not start";
    VLSynth synth(8, 12, 44100);
    VLSynthPlayer player(&synth);
    VLAudioEngine engine(&player);
    ASSERT_TRUE(engine.start(0.005f, 0.005f));
    EXPECT_FALSE(engine.streamRunning()) << "initialised, not started";
    EXPECT_FALSE(engine.setStreamRunning(false)) << "the state it already has: nothing happens";
    ASSERT_TRUE(engine.setStreamRunning(true));
    EXPECT_TRUE(engine.streamRunning());
    EXPECT_TRUE(audioStreamIsRunning());
    // Blocks arrive (the dummy backend runs in real time: 256 frames per 5.8 ms).
    for (int i = 0; i < 200 && engine.blocksProcessed() < 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(engine.blocksProcessed(), 10);
    engine.stopStream();
    EXPECT_FALSE(engine.streamRunning());
    EXPECT_FALSE(audioStreamIsRunning());
    const long long stopped = engine.blocksProcessed();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(engine.blocksProcessed(), stopped) << "no block once stopped";
    engine.resume();
    EXPECT_TRUE(engine.streamRunning()) << "resume starts it again";
    engine.stopStream();
    audioStreamTerminate();
}

// A start behind an earlier call of the stream's that is merely under way
// (held here by the test: a close that waits on no JACK server, as a slow
// PortAudio close does) waits for it, saying that the sound is busy with
// it, and once that call has run for kAudioStreamOpenWait gives up: held,
// by what and for how long, with not a word of JACK. No JACK server runs.
TEST(AudioStream, BusyBehindAnEarlierCallThenHeldWithoutJackWordsWhereNoJackIsUsed)
{
    setenv("JACK_DEFAULT_SERVER", "vl-no-such-server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    audioStreamInit(0.005f, false);
    EXPECT_EQ(audioStreamBusyWords(), "") << "no start under way";
    ASSERT_TRUE(vltest::waitUntil([] { return !VLJackStream::clientCallUnderWay(); }, 20.0))
        << "a call of an earlier test is still under way";
    auto earlier = std::make_unique<VLJackStream::ClientCall>("a slow close");
    const auto start = std::chrono::steady_clock::now();
    audioStreamBeginStart();
    ASSERT_TRUE(audioStreamOpening());
    const std::string busy = vltest::wordsOnceSaid([] { return audioStreamBusyWords(); });
    ASSERT_FALSE(busy.empty()) << "the start never said what it waits for";
    EXPECT_NE(busy.find("the sound is still busy with a slow close ("), std::string::npos) << busy;
    EXPECT_EQ(busy.find("JACK"), std::string::npos) << busy;
    ASSERT_TRUE(vltest::waitUntil([] { return audioStreamPoll() != AudioStreamState::Opening; }, 30.0))
        << "the start never ended";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, kAudioStreamOpenWait - 0.5) << "waited for, not held at once";
    EXPECT_EQ(audioStreamFault(), AudioStreamFault::Held) << audioStreamFailure();
    EXPECT_NE(audioStreamFailure().find("a slow close has not ended after"), std::string::npos)
        << audioStreamFailure();
    EXPECT_EQ(audioStreamFailure().find("JACK"), std::string::npos) << audioStreamFailure();
    EXPECT_EQ(audioStreamBusyWords(), "") << "no start under way any more";
    earlier.reset();
    // The start given up ends without opening anything.
    EXPECT_TRUE(vltest::waitUntil([] { return !VLJackStream::clientCallUnderWay(); }, 20.0));
    EXPECT_FALSE(audioStreamIsRunning());
    audioStreamTerminate();
}

}  // namespace
