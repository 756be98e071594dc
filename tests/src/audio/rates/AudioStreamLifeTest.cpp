// The audio stream's life on a JACK server that is stopped, started again,
// hung or built without an input while the application runs: every launch
// (the engine's resume, as a game's launch does) opens the stream on
// whatever server runs by then, a stop while it runs is seen within about a
// second, nothing waits for ever on a server that went or hangs, and nothing
// aborts. Each row is an order of stops and starts against one server name
// (a restart keeps the name, as a JACK control panel's restart does); the
// rows run one after another in one process, each ending with every server
// it started ended and the stream stopped, so that the next starts from
// nothing held.
//
// Then the host calls of streams that went: a lost stream's close still
// waiting on its stopped server never holds the next open on another
// server, a start behind libjack's lock of client opens and closes (held by
// an open that has waited out the open bound on a stopped server) says so
// at once, and one behind a start that is merely slow waits for it, saying
// so, and runs. Last, a start called off at any moment leaves no client of
// the application on the server and no handler call behind.

#include "VLAudioEngine.h"
#include "VLAudioStream.h"
#include "VLJackStream.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"

#include "JackTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Step {
    enum Kind {
        ServerUp,         // a server at the rate (without a capture port when noInput)
        ServerDown,       // the server stopped
        ServerHangs,      // the server stops answering (SIGSTOP)
        EngineStarts,     // the engine is made and its stream initialised, as at the application's start
        LaunchPlays,      // a launch: the stream runs at the server's rate and blocks come
        LaunchFails,      // a launch: no stream, for the fault given
        Leave,            // the game left: the engine paused, the stream running on
        SeenLost,         // the stream is seen lost within about a second
        StreamStops,      // the stream stopped, as at the application's end
    };
    Kind kind;
    int rate = 48000;
    AudioStreamFault fault = AudioStreamFault::None;
    bool noInput = false;
};

struct Order {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Order& order, std::ostream* os)
{
    *os << order.steps.size() << " steps";
}

Step up(int rate) { return {Step::ServerUp, rate}; }
Step plays(int rate) { return {Step::LaunchPlays, rate}; }
Step fails(AudioStreamFault fault) { return {Step::LaunchFails, 0, fault}; }
const Step kDown{Step::ServerDown};
const Step kHangs{Step::ServerHangs};
const Step kEngine{Step::EngineStarts};
const Step kLeave{Step::Leave};
const Step kLost{Step::SeenLost};
const Step kStops{Step::StreamStops};

std::vector<Order> orders()
{
    std::vector<Order> all;
    // Restarts before any launch, at the home page, five in a row, at 44100
    // and 48000 Hz.
    Order restarts{"RestartsBeforeAnyLaunchAndBetweenLaunches", {up(44100), kEngine, kDown, up(48000), plays(48000)}};
    for (int i = 0; i < 5; ++i) {
        const int rate = i % 2 == 0 ? 44100 : 48000;
        for (const Step& step : {kLeave, kDown, up(rate), plays(rate)})
            restarts.steps.push_back(step);
    }
    restarts.steps.push_back(kStops);
    all.push_back(restarts);
    // A stop during a game, a launch with no server, a server at another
    // rate found by the next; then a stop at the home page and the end.
    all.push_back({"StopDuringAGameThenBackAtAnotherRate",
                   {up(44100), kEngine, plays(44100), kDown, kLost, fails(AudioStreamFault::NoDevice), up(48000),
                    plays(48000), kLeave, kDown, kStops}});
    // A server that hangs during a game: its silence is seen, the end does
    // not wait for it, and a launch meanwhile says at once that the sound is
    // held (the lost stream's close waits on the hung server, and libjack
    // would open no client beside it); once it is gone and another runs, the
    // next launch plays.
    all.push_back({"AHungServerIsWaitedForWithABound",
                   {up(48000), kEngine, plays(48000), kHangs, kLost, kStops, fails(AudioStreamFault::Held), kDown,
                    up(48000), plays(48000), kHangs, kStops, kDown}});
    // A server with playback ports and no capture port.
    Step noCapture = up(48000);
    noCapture.noInput = true;
    all.push_back({"AServerWithoutACapturePortNamesTheInput", {noCapture, kEngine, fails(AudioStreamFault::NoInput)}});
    return all;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a call that must come back; one that does not within the deadline
// fails the test and ends the process (the call still holds the stream).
void returnsWithin(double seconds, const char* what, const std::function<void()>& call)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([call, done] {
        call();
        done->store(true);
    }).detach();
    if (!vltest::waitUntil([&] { return done->load(); }, seconds)) {
        ADD_FAILURE() << what << " did not come back within " << seconds << " s";
        std::fflush(stdout);
        std::_Exit(1);
    }
}

// Whether a start or a close of the stream (or a JACK client's open or
// close) is under way: a stream's close is recorded from the moment the
// test's thread hands it to the stream's own.
bool libjackHeld()
{
    return VLJackStream::clientCallUnderWay();
}

// Lets a stopped server run again when the test ends, however it ends: a
// JACK client of the test's own would wait for it at its close.
struct RunsAgainAtTheEnd {
    vltest::JackDummyServer& server;
    ~RunsAgainAtTheEnd() { server.carryOn(); }
};

class AudioStreamLife : public testing::TestWithParam<Order> {};

TEST_P(AudioStreamLife, EveryLaunchFindsTheServerThatRunsThen)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string name = "vllife" + std::to_string(getpid());
    std::optional<vltest::JackDummyServer> server;
    VLSynth synth(8, 12, 44100);
    VLSynthPlayer player(&synth);
    std::unique_ptr<VLAudioEngine> engine;
    int stepNumber = 0;
    bool hung = false;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++stepNumber));
        switch (step.kind) {
        case Step::ServerUp: {
            vltest::JackDummyServer::Setup setup{name, step.rate, 256, {}};
            if (step.noInput)
                setup.driverOptions = {"-C", "0"};
            server.emplace(setup);
            ASSERT_TRUE(server->ready()) << "the dummy JACK server did not start";
            break;
        }
        case Step::ServerDown:
            server.reset();
            hung = false;
            break;
        case Step::ServerHangs:
            server->hang();
            hung = true;
            break;
        case Step::EngineStarts:
            engine = std::make_unique<VLAudioEngine>(&player);
            ASSERT_TRUE(engine->start(0.005f, 0.005f));
            break;
        case Step::LaunchPlays: {
            returnsWithin(30.0, "a launch", [&] { engine->resume(); });
            ASSERT_TRUE(engine->streamRunning()) << audioStreamFailure();
            EXPECT_EQ(audioStreamDeviceRate(), step.rate);
            EXPECT_EQ(audioStreamConverted(), step.rate != 44100);
            const long long blocks = engine->blocksProcessed();
            EXPECT_TRUE(vltest::waitUntil([&] { return engine->blocksProcessed() > blocks + 10; }, 20.0))
                << "no blocks came from the server";
            EXPECT_FALSE(engine->streamLost());
            break;
        }
        case Step::LaunchFails: {
            const auto start = std::chrono::steady_clock::now();
            returnsWithin(30.0, "a launch", [&] { engine->resume(); });
            std::printf("the launch gave up after %.2f s\n", secondsSince(start));
            EXPECT_FALSE(engine->streamRunning());
            EXPECT_EQ(engine->streamFault(), step.fault) << engine->streamFailure();
            EXPECT_FALSE(engine->streamFailure().empty());
            if (step.fault == AudioStreamFault::NoInput) {
                EXPECT_NE(engine->streamFailure().find("capture"), std::string::npos) << engine->streamFailure();
            }
            break;
        }
        case Step::Leave:
            engine->pause();
            break;
        case Step::SeenLost: {
            const auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(vltest::waitUntil([&] { return engine->streamLost(); }, 20.0)) << "the loss was never seen";
            const double seconds = secondsSince(start);
            std::printf("the loss was seen after %.2f s: %s\n", seconds, engine->streamFailure().c_str());
            EXPECT_LT(seconds, kAudioStreamSilenceLimit + 4.0) << "about a second";
            EXPECT_EQ(engine->streamFault(), AudioStreamFault::Lost);
            EXPECT_FALSE(engine->streamRunning());
            // A stop is the server's own notice; a hang is seen once the
            // blocks have stopped for the silence limit.
            const std::string said = hung ? "no sound came" : "JACK server";
            EXPECT_NE(engine->streamFailure().find(said), std::string::npos) << engine->streamFailure();
            break;
        }
        case Step::StreamStops: {
            const auto start = std::chrono::steady_clock::now();
            returnsWithin(30.0, "the stream's stop", [&] { engine->stopStream(); });
            std::printf("the stream stopped after %.2f s\n", secondsSince(start));
            EXPECT_FALSE(engine->streamRunning());
            EXPECT_FALSE(audioStreamIsRunning());
            break;
        }
        }
        if (HasFatalFailure())
            return;
    }
    audioStreamTerminate();
    // The next row starts with nothing of this one's held.
    EXPECT_TRUE(vltest::waitUntil([] { return !libjackHeld(); }, 30.0)) << "a close of this row never came back";
}

INSTANTIATE_TEST_SUITE_P(Orders, AudioStreamLife, testing::ValuesIn(orders()),
                         [](const testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

// Without a JACK server the stream runs on PortAudio's default device (here
// ALSA's null device, from an ALSA configuration of the test's own: it takes
// and gives blocks as fast as they are asked for). A JACK server started
// while it runs changes nothing for it; once it is stopped, PortAudio is
// ended with nothing of that server held, and the next start finds the
// server; that server stopping is seen, and nothing aborts.
TEST(AudioStreamLifeOnPortAudio, WithoutAServerTheDefaultDeviceRunsAndTheNextStartFindsOne)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string config = testing::TempDir() + "vl-null-asound.conf";
    if (FILE* file = std::fopen(config.c_str(), "w")) {
        std::fputs("pcm.!default {\n    type null\n}\n", file);
        std::fclose(file);
    }
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    const std::string name = "vlpa" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    VLSynth synth(8, 12, 44100);
    VLSynthPlayer player(&synth);
    VLAudioEngine engine(&player);
    ASSERT_TRUE(engine.start(0.005f, 0.005f));
    engine.resume();
    ASSERT_TRUE(engine.streamRunning()) << "the null device did not run: " << engine.streamFailure();
    EXPECT_EQ(audioStreamDeviceRate(), 44100.0);
    EXPECT_FALSE(audioStreamConverted());
    EXPECT_TRUE(vltest::waitUntil([&] { return engine.blocksProcessed() > 100; }, 20.0)) << "no blocks came";

    std::optional<vltest::JackDummyServer> server;
    server.emplace(vltest::JackDummyServer::Setup{name, 48000, 256, {}});
    ASSERT_TRUE(server->ready()) << "the dummy JACK server did not start";
    EXPECT_FALSE(engine.streamLost()) << "the default device runs on";
    engine.stopStream();
    EXPECT_FALSE(engine.streamRunning());
    engine.resume();
    ASSERT_TRUE(engine.streamRunning()) << engine.streamFailure();
    EXPECT_EQ(audioStreamDeviceRate(), 48000.0) << "the next start found the JACK server";
    const long long blocks = engine.blocksProcessed();
    EXPECT_TRUE(vltest::waitUntil([&] { return engine.blocksProcessed() > blocks + 10; }, 20.0));
    server.reset();
    EXPECT_TRUE(vltest::waitUntil([&] { return engine.streamLost(); }, 20.0)) << "the server's stop was not seen";
    engine.stopStream();
    audioStreamTerminate();
    std::remove(config.c_str());
}

// A server stopped (SIGSTOP) under a running stream: the stream is seen
// lost, and its close, on the stream's own thread, waits in the client's
// deactivation on that server's socket for as long as it stays stopped.
// The next start, on another server, never opens beside the old client
// (libjack would run the new one on the old server's state): it waits for
// the close, saying that the sound is busy with it, and once that close has
// run for kAudioStreamOpenWait it says that the sound is held, by what.
// Once the stopped server is ended, the old close comes back and the next
// start opens on the other server well within its bound, and plays on
// after the old server has gone. A stop and the end are bounded all along.
TEST(AudioStreamHostCalls, ALostStreamsCloseStuckOnAStoppedServerNeverHoldsTheNextStart)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string tag = "vlheld" + std::to_string(getpid());
    std::optional<vltest::JackDummyServer> stopped;
    stopped.emplace(vltest::JackDummyServer::Setup{tag + "a", 48000, 256, {}});
    ASSERT_TRUE(stopped->ready()) << "the dummy JACK server did not start";
    VLSynth synth(8, 12, 44100);
    VLSynthPlayer player(&synth);
    VLAudioEngine engine(&player);
    ASSERT_TRUE(engine.start(0.005f, 0.005f));
    returnsWithin(30.0, "a launch", [&] { engine.resume(); });
    ASSERT_TRUE(engine.streamRunning()) << engine.streamFailure();
    const long long blocks = engine.blocksProcessed();
    ASSERT_TRUE(vltest::waitUntil([&] { return engine.blocksProcessed() > blocks + 10; }, 20.0));

    stopped->hang();
    ASSERT_TRUE(vltest::waitUntil([&] { return engine.streamLost(); }, 20.0)) << "the hang was never seen";
    vltest::JackDummyServer other(vltest::JackDummyServer::Setup{tag + "b", 44100, 256, {}});
    ASSERT_TRUE(other.ready()) << "the second dummy JACK server did not start";
    auto start = std::chrono::steady_clock::now();
    engine.beginResume();
    std::string busy;
    ASSERT_TRUE(vltest::waitUntil(
        [&] {
            busy = engine.streamBusyWords();
            return !busy.empty() || !engine.streamOpening();
        },
        30.0));
    EXPECT_NE(busy.find("busy with the last stream's close"), std::string::npos) << busy;
    ASSERT_TRUE(vltest::waitUntil([&] { return !engine.streamOpening(); }, 30.0)) << "the start never ended";
    double seconds = secondsSince(start);
    std::printf("the start beside the stuck close said so after %.2f s: %s\n", seconds,
                engine.streamFailure().c_str());
    EXPECT_FALSE(engine.streamRunning());
    EXPECT_EQ(engine.streamFault(), AudioStreamFault::Held) << engine.streamFailure();
    EXPECT_NE(engine.streamFailure().find("the last stream's close has waited"), std::string::npos)
        << engine.streamFailure();
    EXPECT_NE(engine.streamFailure().find("JACK server"), std::string::npos) << engine.streamFailure();
    EXPECT_LT(seconds, kAudioStreamOpenWait + 1.5) << "once the close has run for the open bound";

    stopped.reset();  // ended: the old close comes back
    ASSERT_TRUE(vltest::waitUntil([] { return !libjackHeld(); }, 30.0)) << "the old close never came back";
    start = std::chrono::steady_clock::now();
    returnsWithin(30.0, "a launch", [&] { engine.resume(); });
    ASSERT_TRUE(engine.streamRunning()) << engine.streamFailure();
    seconds = secondsSince(start);
    std::printf("once the stopped server ended, the next start ran after %.2f s\n", seconds);
    EXPECT_LT(seconds, kAudioStreamOpenWait / 2) << "well within its bound";
    EXPECT_EQ(audioStreamDeviceRate(), 44100.0) << "on the other server";
    const long long now = engine.blocksProcessed();
    EXPECT_TRUE(vltest::waitUntil([&] { return engine.blocksProcessed() > now + 200; }, 20.0))
        << "the other server's stream did not play on";
    EXPECT_FALSE(engine.streamLost()) << engine.streamFailure();
    returnsWithin(30.0, "the stream's stop", [&] { engine.stopStream(); });
    audioStreamTerminate();
}

// A start whose JACK client's open waits on a stopped server holds libjack's
// lock of client opens and closes: after kAudioStreamOpenWait it gives up,
// saying that the JACK server was found and hangs (it waited on nothing but
// that server, so it was never busy), and the next start, on a server that
// runs, says at once that the sound is held, and by what, rather than wait
// behind it. Once the stopped server is ended, the next start plays. Waited
// for (resume) and begun without waiting (beginResume, as the window does),
// the same.
TEST(AudioStreamHostCalls, AStartBehindLibjacksHeldLockSaysSoAtOnce)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string tag = "vllock" + std::to_string(getpid());
    std::optional<vltest::JackDummyServer> stopped;
    stopped.emplace(vltest::JackDummyServer::Setup{tag + "a", 48000, 256, {}});
    ASSERT_TRUE(stopped->ready()) << "the dummy JACK server did not start";
    stopped->hang();
    VLSynth synth(8, 12, 44100);
    VLSynthPlayer player(&synth);
    VLAudioEngine engine(&player);
    ASSERT_TRUE(engine.start(0.005f, 0.005f));

    // Begun without waiting: the window's way. It waits, then gives up.
    auto start = std::chrono::steady_clock::now();
    engine.beginResume();
    EXPECT_TRUE(engine.streamOpening()) << "the start runs on its own thread";
    EXPECT_FALSE(engine.paused());
    bool busy = false;
    ASSERT_TRUE(vltest::waitUntil(
        [&] {
            busy = busy || !engine.streamBusyWords().empty();
            return !engine.streamOpening();
        },
        30.0))
        << "the start never ended";
    std::printf("the start on the stopped server gave up after %.2f s: %s\n", secondsSince(start),
                engine.streamFailure().c_str());
    EXPECT_EQ(engine.streamFault(), AudioStreamFault::Hangs) << engine.streamFailure();
    EXPECT_NE(engine.streamFailure().find("the JACK server did not answer within 5 s"), std::string::npos)
        << engine.streamFailure();
    EXPECT_GE(secondsSince(start), kAudioStreamOpenWait - 0.5);
    EXPECT_FALSE(busy) << "it waited on nothing but the server";

    vltest::JackDummyServer other(vltest::JackDummyServer::Setup{tag + "b", 44100, 256, {}});
    ASSERT_TRUE(other.ready()) << "the second dummy JACK server did not start";
    for (const bool waited : {true, false}) {
        SCOPED_TRACE(waited ? "waited for" : "begun");
        start = std::chrono::steady_clock::now();
        if (waited) {
            returnsWithin(30.0, "a launch", [&] { engine.resume(); });
        } else {
            engine.beginResume();
            ASSERT_TRUE(vltest::waitUntil([&] { return !engine.streamOpening(); }, 30.0));
        }
        const double seconds = secondsSince(start);
        std::printf("the start behind the held lock said so after %.2f s: %s\n", seconds,
                    engine.streamFailure().c_str());
        EXPECT_FALSE(engine.streamRunning());
        EXPECT_EQ(engine.streamFault(), AudioStreamFault::Held) << engine.streamFailure();
        EXPECT_NE(engine.streamFailure().find("an earlier start of the stream has waited"), std::string::npos)
            << engine.streamFailure();
        EXPECT_NE(engine.streamFailure().find("JACK server"), std::string::npos) << engine.streamFailure();
        EXPECT_LT(seconds, 1.5) << "at once, not after kAudioStreamOpenWait";
    }

    stopped.reset();  // the held open comes back, refused
    ASSERT_TRUE(vltest::waitUntil([] { return !libjackHeld(); }, 30.0)) << "the held open never came back";
    returnsWithin(30.0, "a launch", [&] { engine.resume(); });
    ASSERT_TRUE(engine.streamRunning()) << "no start played once the stopped server was ended: "
                                        << engine.streamFailure();
    EXPECT_EQ(audioStreamDeviceRate(), 44100.0);
    const long long blocks = engine.blocksProcessed();
    EXPECT_TRUE(vltest::waitUntil([&] { return engine.blocksProcessed() > blocks + 10; }, 20.0));
    returnsWithin(30.0, "the stream's stop", [&] { engine.stopStream(); });
    audioStreamTerminate();
}

// A start called off (Exit on the waiting screen, Quit) while its open
// waits on a stopped server: the stop is bounded and leaves no fault, and
// once that server answers, the open that comes back finds itself unwanted
// and closes its client: the next start's client is the only one of the
// application on the server.
TEST(AudioStreamHostCalls, AStartCalledOffLeavesNoClientOnTheServer)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    if (!vltest::programOnPath("jack_lsp"))
        GTEST_SKIP() << "jack_lsp is not installed (deps/apt/audio-engine.txt): the server's clients cannot be listed";
    vltest::JackDummyServer server("vloff", 48000);
    ASSERT_TRUE(server.ready()) << "the dummy JACK server did not start";
    server.hang();
    VLSynth synth(8, 12, 44100);
    VLSynthPlayer player(&synth);
    VLAudioEngine engine(&player);
    ASSERT_TRUE(engine.start(0.005f, 0.005f));
    engine.beginResume();
    ASSERT_TRUE(engine.streamOpening());
    ASSERT_TRUE(vltest::waitUntil(libjackHeld, 20.0)) << "the start's open never went into libjack";
    const auto start = std::chrono::steady_clock::now();
    returnsWithin(30.0, "the stream's stop", [&] { engine.stopStream(); });
    EXPECT_LT(secondsSince(start), kAudioStreamCloseWait + 0.5) << "a stop during a start is bounded";
    EXPECT_FALSE(engine.streamOpening());
    EXPECT_FALSE(engine.streamRunning());
    EXPECT_EQ(engine.streamFault(), AudioStreamFault::None) << "called off, not failed";

    server.carryOn();
    ASSERT_TRUE(vltest::waitUntil(
        [&] {
            if (!engine.streamRunning())
                engine.resume();
            return engine.streamRunning();
        },
        30.0))
        << "no start played once the server answered: " << engine.streamFailure();
    // The application's clients on the server, by their input port.
    const std::string count = "test \"$(jack_lsp -s " + server.name() + " 2>/dev/null | grep -c '^VLOne[^:]*:in_0$')\" = 1";
    EXPECT_TRUE(vltest::waitUntil([&] { return std::system(count.c_str()) == 0; }, 20.0))
        << "the called-off start's client stayed on the server beside the next one's";
    returnsWithin(30.0, "the stream's stop", [&] { engine.stopStream(); });
    audioStreamTerminate();
}

// A start begun beside a start that is merely slow: the earlier one, called
// off while its JACK client's open waits on a server stopped for a second
// and a half or so (SIGSTOP, then SIGCONT, once the next start has said why
// it waits), holds the sound only for that while. The next start waits behind it, saying all along that the sound is
// busy with it and never that it is held, and once the slow open has come
// back (and closed its client, nobody wanting it) it runs, well within its
// bound, as the one client of the application on the server.
TEST(AudioStreamHostCalls, AStartBehindAMerelySlowStartSaysItIsBusyThenRuns)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    vltest::JackDummyServer server("vlslow", 48000);
    ASSERT_TRUE(server.ready()) << "the dummy JACK server did not start";
    vltest::JackClientWatch watch;
    std::string why;
    ASSERT_TRUE(watch.open(&why)) << why;
    VLSynth synth(8, 12, 44100);
    VLSynthPlayer player(&synth);
    VLAudioEngine engine(&player);
    ASSERT_TRUE(engine.start(0.005f, 0.005f));

    RunsAgainAtTheEnd runsAgain{server};
    server.hang();
    const auto hungAt = std::chrono::steady_clock::now();
    engine.beginResume();
    ASSERT_TRUE(engine.streamOpening());
    // The earlier start is inside its open on the stopped server.
    ASSERT_TRUE(vltest::waitUntil(
        [] {
            VLJackStream::HeldCall call;
            return VLJackStream::clientCallElsewhere(&call) && call.jack;
        },
        20.0))
        << "the earlier start's open never went to the server";
    engine.cancelStreamOpen();

    const auto start = std::chrono::steady_clock::now();
    engine.beginResume();
    ASSERT_TRUE(engine.streamOpening());
    // The server stays stopped until the start has said why it waits (its
    // job may be slow to begin on a busy machine), and for a second and a
    // half at least; from its first words on, the start waits and says
    // the same on every look.
    ASSERT_TRUE(vltest::waitUntil([&] { return !engine.streamBusyWords().empty() || !engine.streamOpening(); }, 30.0))
        << "the start never said why it waits";
    do {
        ASSERT_TRUE(engine.streamOpening()) << "the start gave up behind a slow one: " << engine.streamFailure();
        const std::string busy = engine.streamBusyWords();
        ASSERT_NE(busy.find("the sound is still busy with an earlier start"), std::string::npos) << busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (secondsSince(hungAt) < 1.5);
    server.carryOn();
    ASSERT_TRUE(vltest::waitUntil([&] { return !engine.streamOpening(); }, 30.0)) << "the start never ended";
    const double seconds = secondsSince(start);
    std::printf("the start behind a slow one ran after %.2f s: %s\n", seconds, engine.streamFailure().c_str());
    ASSERT_TRUE(engine.streamRunning()) << engine.streamFailure();
    EXPECT_EQ(engine.streamFault(), AudioStreamFault::None);
    EXPECT_LT(seconds, kAudioStreamOpenWait) << "within its bound";
    const long long blocks = engine.blocksProcessed();
    EXPECT_TRUE(vltest::waitUntil([&] { return engine.blocksProcessed() > blocks + 10; }, 20.0)) << "no blocks came";
    EXPECT_TRUE(vltest::waitUntil([&] { return watch.present() == 1; }, 20.0))
        << watch.present() << " clients of the application on the server";
    returnsWithin(30.0, "the stream's stop", [&] { engine.stopStream(); });
    audioStreamTerminate();
    EXPECT_TRUE(vltest::waitUntil([] { return !libjackHeld(); }, 30.0)) << "a close never came back";
}

// The test's block handler: its calls, the threads they came from, and
// calls begun while another was still running.
struct HandlerCalls {
    static constexpr int kThreads = 4;
    std::atomic<long long> calls{0};
    std::atomic<int> inside{0};
    std::atomic<long long> overlaps{0};
    std::atomic<std::thread::id> threads[kThreads];
    std::atomic<int> moreThreads{0};  // threads past the kThreads first

    void forgetThreads()
    {
        for (auto& thread : threads)
            thread.store(std::thread::id());
        moreThreads.store(0);
        overlaps.store(0);
    }
    int threadCount() const
    {
        int count = moreThreads.load();
        for (const auto& thread : threads)
            count += thread.load() != std::thread::id() ? 1 : 0;
        return count;
    }
};
HandlerCalls gHandlerCalls;

int recordingHandler(const float*, float* output, unsigned frames)
{
    HandlerCalls& record = gHandlerCalls;
    if (record.inside.fetch_add(1) > 0)
        record.overlaps.fetch_add(1);
    const std::thread::id self = std::this_thread::get_id();
    bool seen = false;
    for (auto& thread : record.threads) {
        std::thread::id found;
        if (thread.compare_exchange_strong(found, self) || found == self) {
            seen = true;
            break;
        }
    }
    if (!seen)
        record.moreThreads.fetch_add(1);
    std::fill(output, output + 2 * frames, 0.0f);
    record.calls.fetch_add(1);
    record.inside.fetch_sub(1);
    return 0;
}

// A call-off of a start whose job has already opened the stream and ended,
// before any poll took the stream: Exit on the waiting screen (the start
// called off), Quit (the stream stopped, or ended with the process).
struct CallOff {
    const char* name;
    void (*callOff)();
};

void PrintTo(const CallOff& callOff, std::ostream* os)
{
    *os << callOff.name;
}

class AudioStreamCallOff : public testing::TestWithParam<CallOff> {};

// Whatever the moment, a call-off leaves no client of the application on
// the server and no handler call behind, and the next start is the one
// client, its handler called from one thread.
TEST_P(AudioStreamCallOff, AfterItsJobOpenedTheStreamLeavesNothingRunning)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    vltest::JackDummyServer server("vlcalloff", 48000);
    ASSERT_TRUE(server.ready()) << "the dummy JACK server did not start";
    vltest::JackClientWatch watch;
    std::string why;
    ASSERT_TRUE(watch.open(&why)) << why;
    audioStreamInit(0.005f, false);
    audioStreamSetHandler(recordingHandler);

    audioStreamBeginStart();
    ASSERT_TRUE(audioStreamOpening());
    ASSERT_TRUE(vltest::waitUntil(audioStreamStartEnded, 20.0)) << "the start's job never ended";
    EXPECT_TRUE(vltest::waitUntil([&] { return watch.present() == 1; }, 20.0)) << "the job opened no client";
    returnsWithin(30.0, "the call-off", GetParam().callOff);
    EXPECT_FALSE(audioStreamOpening());
    EXPECT_FALSE(audioStreamIsRunning());
    EXPECT_EQ(audioStreamFault(), AudioStreamFault::None) << "called off, not failed";
    EXPECT_TRUE(vltest::waitUntil([&] { return watch.present() == 0; }, 20.0))
        << "the called-off start's client stayed on the server";
    // Nothing happens once its client is gone: a short look.
    const long long calls = gHandlerCalls.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(gHandlerCalls.calls.load(), calls) << "the handler was still called after the call-off";

    gHandlerCalls.forgetThreads();
    returnsWithin(30.0, "a start", [] { audioStreamStart(); });
    ASSERT_TRUE(audioStreamIsRunning()) << audioStreamFailure();
    const long long before = gHandlerCalls.calls.load();
    EXPECT_TRUE(vltest::waitUntil([&] { return gHandlerCalls.calls.load() > before + 100; }, 20.0))
        << "no blocks came";
    EXPECT_EQ(watch.present(), 1) << "clients of the application on the server";
    EXPECT_EQ(gHandlerCalls.threadCount(), 1) << "threads the handler was called from";
    EXPECT_EQ(gHandlerCalls.overlaps.load(), 0) << "handler calls begun while another ran";

    returnsWithin(30.0, "the stream's stop", [] { audioStreamStop(); });
    audioStreamTerminate();
    EXPECT_TRUE(vltest::waitUntil([&] { return watch.present() == 0; }, 20.0)) << "the stop left a client";
    audioStreamSetHandler(nullptr);
    EXPECT_TRUE(vltest::waitUntil([] { return !libjackHeld(); }, 30.0)) << "a close never came back";
}

INSTANTIATE_TEST_SUITE_P(Ways, AudioStreamCallOff,
                         testing::Values(CallOff{"CancelStart", audioStreamCancelStart},
                                         CallOff{"Stop", audioStreamStop},
                                         CallOff{"Terminate", audioStreamTerminate}),
                         [](const testing::TestParamInfo<CallOff>& info) { return std::string(info.param.name); });

// A start called off while it waits behind another client call (held here
// by the test) opens no client once that call ends: it looks whether it is
// still wanted right before it opens.
TEST(AudioStreamHostCalls, AStartCalledOffWhileItWaitsBehindAnotherCallOpensNoClient)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    vltest::JackDummyServer server("vlwaitoff", 48000);
    ASSERT_TRUE(server.ready()) << "the dummy JACK server did not start";
    vltest::JackClientWatch watch;
    std::string why;
    ASSERT_TRUE(watch.open(&why)) << why;
    audioStreamInit(0.005f, false);

    auto other = std::make_unique<VLJackStream::ClientCall>("another client call", true);
    audioStreamBeginStart();
    const std::string busy = vltest::wordsOnceSaid([] { return audioStreamBusyWords(); });
    ASSERT_FALSE(busy.empty()) << "the start never waited behind the other call";
    EXPECT_NE(busy.find("busy with another client call"), std::string::npos) << busy;
    audioStreamCancelStart();
    other.reset();
    ASSERT_TRUE(vltest::waitUntil([] { return !libjackHeld(); }, 20.0)) << "the called-off start never ended";
    // Nothing happens: a short look for a client's arrival.
    EXPECT_FALSE(vltest::waitUntil([&] { return watch.joined() > 0; }, 0.5))
        << "the called-off start opened a client";
    audioStreamTerminate();
}

} // namespace
