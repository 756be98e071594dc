// Main-thread controls against the audio thread's block loop. Built with
// -DVL_TSAN=ON it checks the player's threading for data races; in the other
// builds it checks that no sequence of controls crashes or wedges the player.

#include "VLAudioLog.h"
#include "VLTestSupport.h"
#include "VLInstOsc.h"
#include "VLSynthPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

// Two tests run a player's block loop on a second thread while the main thread sends it controls.
// The first draws its controls and block sizes at random, with a listener that calls back into the
// player; after the threads are joined, it plays one note to the end on a single thread. The
// second sends long runs of seeks and inserts, then checks that the last seek and every insert
// survived. Atomics carry what the threads share while both run, and the audio thread's plain sum
// is read only after the join.
class StressListener : public VLSynthListener {
public:
    explicit StressListener(VLSynthPlayer& p) : player(p) {}
    void playbackFinished() override
    {
        // What the score game does here: read the position and results.
        finished.fetch_add(1, std::memory_order_relaxed);
        sink += player.currentBeat() + player.samplePosition() + (player.isStopped() ? 1 : 0);
    }
    void loopWrapped() override
    {
        wrapped.fetch_add(1, std::memory_order_relaxed);
        // The callback changes the player as well as reading it, so controls are also sent from
        // within a pass. The seek goes to beat 2, where every loop set by the test starts.
        player.clearLiveEvents();
        player.seek(2.0);
    }
    VLSynthPlayer& player;
    std::atomic<int> finished{0};
    std::atomic<int> wrapped{0};
    double sink = 0.0;
};

// Draws notes for the random controls. Starts run from beat -2 to just under 40, so some lie
// before the score's beginning.
VLMessage randomNote(std::mt19937& rng)
{
    std::uniform_real_distribution<double> beat(-2.0, 40.0);
    std::uniform_int_distribution<int> pitch(0, 100);
    std::uniform_int_distribution<int> inst(0, 1);
    VLMessage m;
    m.type = kVLMessagePlayNote;
    // Rounds down to a quarter beat, so equal beats are common: 3.9 becomes floor(15.6) / 4 =
    // 3.75.
    m.beat = std::floor(beat(rng) * 4) / 4;
    m.lengthBeats = 0.5;
    // Each call to pitch(rng) is a fresh draw. About one note in twenty gets pitch 0, an event
    // that makes no sound; the others get 30 to 89.
    m.pitch = pitch(rng) < 5 ? 0 : 30 + pitch(rng) % 60;
    m.instrument = inst(rng);
    m.velocity = 90;
    // About one note in thirteen carries a tempo, from 1.0 to 5.0 beats per second; a draw of 50
    // gives 3.0. Zero leaves the tempo alone.
    m.tempo = pitch(rng) < 8 ? static_cast<float>(1.0 + pitch(rng) / 25.0) : 0.0f;
    return m;
}

TEST(VLSynthPlayerStress, ControlsAgainstTheBlockLoop)
{
    const unsigned seed = vltest::testSeed();
    std::mt19937 rng(seed);

    VLSynth synth(64, 96, 44100);
    const int levels[] = {60, 52, 35};
    // Two instruments, because the random notes and the instrument controls use indices 0 and 1.
    for (int i = 0; i < 2; ++i) {
        auto* osc = new VLInstOsc();
        osc->addHarmonics(3, levels);
        synth.add_instrument(osc);
    }
    VLSynthPlayer player(&synth);
    StressListener listener(player);
    player.setListener(&listener);
    player.setRenderEnabled(true);
    std::FILE* devnull = std::fopen("/dev/null", "w");
    // A failed ASSERT returns from the test, so this stands before the thread starts: destroying a
    // joinable std::thread would end the program.
    ASSERT_NE(devnull, nullptr);
    VLAudioLog::shared().start(devnull);  // both threads write trace lines

    constexpr int kBlocks = 4000;
    constexpr int kControls = 4000;
    std::atomic<bool> mainDone{false};
    std::atomic<bool> audioDone{false};
    std::atomic<int> blocks{0};
    double engineSink = 0.0;
    std::thread audio([&, s = seed] {
        // The thread has its own generator, since std::mt19937 may not be shared without locking.
        std::mt19937 arng(s ^ 0x5eedu);
        std::uniform_int_distribution<int> size(1, 1024);
        std::vector<float> out(2 * 1024);
        // Runs at least kBlocks blocks and goes on until the controls are done, so no control is
        // sent after the block loop has ended.
        for (int i = 0; i < kBlocks || !mainDone.load(); ++i) {
            const int n = size(arng);
            player.playBlock(n, out.data());
            // The audio engine's reads after rendering: recording position, evaluator beat, replay switch.
            engineSink += player.samplePosition() + player.currentBeat() + player.tempo() + (player.isStopped() ? 1 : 0);
            blocks.store(i + 1, std::memory_order_relaxed);
        }
        audioDone.store(true);
    });

    // Values 19 to 21 have no case of their own and fall to the default, so 3 draws in 22 are
    // queries.
    std::uniform_int_distribution<int> op(0, 21);
    std::uniform_real_distribution<double> where(-1.0, 30.0);
    double sink = 0.0;
    int controls = 0;
    while (controls < kControls) {
        switch (op(rng)) {
        case 0:
            for (int i = 0; i < 8; ++i)
                player.insertEvent(randomNote(rng), static_cast<int>(rng() % 5));
            break;
        case 1:
            // Clearing half the time lets the list grow: on average two batches, 16 notes, go in
            // for each clear.
            if (rng() % 2 == 0)
                player.clearEvents();
            break;
        case 2:
            player.play();
            break;
        case 3:
            player.pause();
            break;
        case 4:
            player.stop();
            break;
        case 5:
            player.seek(where(rng));
            break;
        case 6:
            player.shiftReferenceBeat(where(rng) / 10);
            break;
        case 7:
            // The factor goes first because setTempo applies it. Their product stays between 0.5
            // and about 5.8 beats per second.
            player.setTempoFactor(0.5 + (rng() % 100) / 100.0);
            player.setTempo(1.0 + (rng() % 30) / 10.0);
            break;
        case 8:
            player.restoreTempo();
            break;
        case 9:
            // The end is 2 to 9, so one call in eight gives a loop with no length.
            player.setLoop(2.0, 2.0 + (rng() % 8));
            break;
        case 10:
            player.clearLoop();
            break;
        case 11: {
            VLMessage m = randomNote(rng);
            // Half a beat ahead of the position, so the event falls due soon if playback runs on.
            m.beat = player.currentBeat() + 0.5;
            player.addLiveEvent(m);
            break;
        }
        case 12:
            player.clearLiveEvents();
            break;
        case 13:
            player.seekAfterLiveEvents();
            break;
        case 14:
            player.setTrackVolume(static_cast<int>(rng() % 5), (rng() % 10) / 9.0f);
            break;
        case 15:
            // The cast comes before the subtraction because the generator's values are unsigned
            // and would wrap below 50. The offset runs from -0.050 to 0.049.
            player.setTimeOffset((static_cast<int>(rng() % 100) - 50) / 1000.0);
            break;
        case 16:
            player.setRenderEnabled(rng() % 4 != 0);
            break;
        case 17:
            player.commitEvents();
            break;
        case 18:
            player.setInstrumentVolume(static_cast<int>(rng() % 2), 0.8f);
            player.setInstrumentEnabled(static_cast<int>(rng() % 2), rng() % 2 == 0);
            break;
        default:
            sink += player.currentBeat() + player.samplePosition() + player.totalSamples() + player.tempo() +
                    player.nextEventBeat() + player.previousEventBeat() + player.nextNoteExcluding(1).beat +
                    player.currentBeatWithOffset() + (player.isStopped() ? 1 : 0);
            break;
        }
        ++controls;
        if (controls % 16 == 0)
            std::this_thread::yield();
    }
    mainDone.store(true);
    // The join makes the audio thread's writes visible here, including engineSink, which is not
    // atomic. The log is stopped before its file is closed.
    audio.join();
    VLAudioLog::shared().stop();
    std::fclose(devnull);
    EXPECT_TRUE(audioDone.load());
    EXPECT_GE(blocks.load(), kBlocks);
    volatile double keep = sink + engineSink;  // the queries' results are used
    (void)keep;

    // Still in working order: stop, then a plain play to the end.
    player.setRenderEnabled(true);
    // A loop left over from the random controls would keep playback from finishing.
    player.clearLoop();
    player.clearEvents();
    player.setTimeOffset(0.0);
    VLMessage m;
    m.type = kVLMessagePlayNote;
    m.beat = 0;
    m.lengthBeats = 1;
    m.pitch = 60;
    m.velocity = 100;
    player.insertEvent(m, 0);
    player.stop();
    std::vector<float> out(2 * 512);
    // This block carries out the stop, so the position is read after the audio pass has applied
    // it.
    player.playBlock(512, out.data());
    EXPECT_DOUBLE_EQ(player.currentBeat(), 0.0);
    const int before = listener.finished.load();
    player.play();
    // The end beat is 0 + 1 + 1 = 2, four seconds away even at half a beat a second; 2000 blocks
    // of 512 frames cover about 23 seconds.
    for (int i = 0; i < 2000 && listener.finished.load() == before; ++i) {
        player.playBlock(512, out.data());
    }
    EXPECT_EQ(listener.finished.load(), before + 1) << "seed " << seed;
    std::printf("%d controls, %d loop wraps, %d ends\n", controls, listener.wrapped.load(), listener.finished.load());
}

// Bursts of controls, faster than blocks drain them, while the block loop
// runs on another thread: when the queue is full the main thread carries the
// queued controls out itself, and the pass and the render skip a block
// rather than run beside it. Under ThreadSanitizer this checks that hand-over.
TEST(VLSynthPlayerStress, BurstsFillTheQueueWhileBlocksRun)
{
    VLSynth synth(64, 96, 44100);
    const int levels[] = {60, 52, 35};
    auto* osc = new VLInstOsc();
    osc->addHarmonics(3, levels);
    synth.add_instrument(osc);
    VLSynthPlayer player(&synth);
    player.setRenderEnabled(true);
    for (int b = 0; b < 64; ++b) {
        VLMessage m;
        m.type = kVLMessagePlayNote;
        m.beat = b;
        m.lengthBeats = 0.5;
        m.pitch = 40 + b % 24;
        m.velocity = 90;
        player.insertEvent(m, 0);
    }
    player.play();

    std::atomic<bool> running{true};
    std::atomic<long long> blocks{0};
    std::atomic<long long> playingBlocks{0};
    std::thread audio([&] {
        std::vector<float> out(2 * 256);
        while (running.load(std::memory_order_relaxed)) {
            const int n = player.process(256);  // no loop: the whole block
            if (player.blockState().playing)
                playingBlocks.fetch_add(1, std::memory_order_relaxed);
            player.renderStereo(n, out.data());
            blocks.fetch_add(1, std::memory_order_relaxed);
            // Slows the block loop so that the bursts outrun it and controls pile up.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    for (int burst = 0; burst < 20; ++burst) {
        for (int i = 0; i < 700; ++i) {
            // The targets stay within beats 0 to 31, well short of the end beat, 63 + 0.5 + 1 =
            // 64.5.
            player.seek(static_cast<double>((burst * 7 + i) % 32));
            // True for i = 0, 50, ... 650, which is 14 inserts a burst.
            if (i % 50 == 0) {
                VLMessage m;
                m.type = kVLMessagePlayNote;
                m.beat = 63;
                m.lengthBeats = 0.25;
                m.pitch = 70;
                m.velocity = 50;
                player.insertEvent(m, 0);  // published with the next control
            }
        }
        player.play();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Beat 40 is beyond every burst target, so the final position tells this seek from the earlier
    // ones.
    player.seek(40.0);
    // Wait (bounded) for a block to carry out the last seek.
    const long long seen = blocks.load();
    // A block already running when the seek was sent may count as the first of the four; the
    // others begin after it. The wait gives up after 5000 sleeps, at least a second.
    for (int i = 0; i < 5000 && blocks.load() < seen + 4; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    running.store(false);
    audio.join();
    EXPECT_GT(blocks.load(), seen) << "the block loop kept running";
    // The 64 notes of the score plus 14 from each of 20 bursts: 344, with none lost or doubled.
    EXPECT_EQ(player.eventCount(), 64 + 20 * 14);
    EXPECT_FALSE(player.isStopped());
    EXPECT_GE(player.currentBeat(), 40.0) << "the last seek took effect";
    EXPECT_GT(playingBlocks.load(), 0);
}

}  // namespace
