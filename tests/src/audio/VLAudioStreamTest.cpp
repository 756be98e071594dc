#include "VLAudioEngine.h"
#include "VLAudioStream.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A JACK server with its dummy backend (no sound card needed), started for
// one test and stopped by its process id.
class DummyJackServer {
public:
    DummyJackServer()
    {
        name_ = "vlstream" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        const std::string log = "/tmp/" + name_ + "-jackd.log";
        std::vector<std::string> args = {"jackd", "--no-realtime", "-n", name_, "-d", "dummy",
                                         "-r", "44100", "-p", "256"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ > 0) {
            const std::string wait = "timeout 20 jack_wait -s " + name_ + " -w >/dev/null 2>&1";
            ready_ = std::system(wait.c_str()) == 0;
        }
        std::remove(log.c_str());
    }
    ~DummyJackServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }

private:
    std::string name_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

bool onPath(const char* program)
{
    const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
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
    if (!onPath("jackd") || !onPath("jack_wait") || !onPath("timeout"))
        GTEST_SKIP() << "jackd, jack_wait or timeout not installed: no stream can run here";
    DummyJackServer server;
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

}  // namespace
