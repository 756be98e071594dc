// A practice loop in real time: the audio engine's block loop on one thread
// at a sound server's pace (blocks of 256 and of 1024 frames), the score
// game's tick on another every millisecond, reading the player's beat as the
// main thread does, with the take's audio side as the sequencer's listener.
// Built with -DVL_TSAN=ON it checks their threading; in every build, that in
// whatever order the two threads run the loop goes round by itself at its
// end's own sample: each pass lasts the loop's length, sounds each of its
// notes once, is told once, and the tick asks for no seek.

#include "SCRLTakeAudioSide.h"
#include "SCRLTakeHandOver.h"
#include "SCRLTickMachine.h"

#include "../audio/SeqTestProbe.h"
#include "SCRLTickFakes.h"
#include "VLAudioEngine.h"
#include "VLSynthPlayer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace scrl;

namespace {

constexpr int kRate = 44100;
constexpr int kPasses = 12;
constexpr int kMaxPasses = 256;

// The tick's view of the player, as the scene gives it: the main thread's
// beat and moves count; a seek to the loop's start goes through the engine.
struct PlayerHost : scenestest::FakeTickHost {
    PlayerHost(VLSynthPlayer& p, VLAudioEngine& e, double start) : player(p), engine(e), loopStart(start) {}
    double currentBeat() override { return player.currentBeat(); }
    uint32_t playerMoves() override { return player.controlMoves(); }
    void seekToLoopStart() override
    {
        FakeTickHost::seekToLoopStart();
        engine.seekTo(loopStart);
    }
    VLSynthPlayer& player;
    VLAudioEngine& engine;
    double loopStart;
};

// The sequencer's calls passed on to the take's audio side; each pass told
// is kept with the synthesizer's clock then, the sample it began at (written
// on the audio thread, read once it has stopped).
struct PassClock : VLSynthListener {
    PassClock(VLSynthListener& next, const VLSynth& s) : to(next), synth(s) {}
    void playbackFinished() override { to.playbackFinished(); }
    void loopWrapped() override
    {
        const int n = count.load(std::memory_order_relaxed);
        if (n < kMaxPasses)
            clocks[static_cast<size_t>(n)] = synth.sampleClock();
        count.store(n + 1, std::memory_order_release);
        to.loopWrapped();
    }
    VLSynthListener& to;
    const VLSynth& synth;
    std::array<int64_t, kMaxPasses> clocks{};
    std::atomic<int> count{0};
};

VLMessage note(double beat, int pitch)
{
    VLMessage m;
    m.type = kVLMessagePlayNote;
    m.beat = beat;
    m.lengthBeats = 1.0;  // each note sounds on over the next one's start
    m.instrument = 0;
    m.pitch = pitch;
    m.velocity = 90;
    return m;
}

TEST(SCRLLoopPassStress, TheLoopGoesRoundByItselfWhileTheTickRuns)
{
    struct Case {
        const char* name;
        int start;  // the loop, in whole beats as the scene has it
        int end;
        int block;
    };
    const Case cases[] = {
        {"beats 5 to 9, inside notes, blocks of 256", 5, 9, 256},
        {"the last bars, blocks of 1024", 12, 16, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VLSynth synth(64, 96, kRate);
        auto* probe = new SeqProbeInstrument(&synth);
        synth.add_instrument(probe);
        VLSynthPlayer player(&synth);
        VLAudioEngine engine(&player);
        TakeHandOver handOver;
        handOver.newLesson(0);
        TakeAudioSide audioSide(handOver, &engine, &player);
        PassClock passes(audioSide, synth);
        player.setListener(&passes);
        player.setRenderEnabled(true);
        // A note every half beat up to beat 16, pitch 30 + 2 x beat, each a
        // beat long: the loop's ends lie inside notes.
        for (int i = 0; i < 32; ++i)
            player.insertEvent(note(i * 0.5, 30 + i), 0);
        player.setTempoFactor(1.0);
        player.setTempo(32.0);  // the fastest: the passes take a few seconds in all
        player.setLoop(c.start, c.end);
        player.seek(c.start);
        player.play();
        const uint32_t moves = player.controlMoves();

        TakeFields state;
        state.tickScheduled = true;
        state.viewReady = true;
        state.playing = true;
        state.loopEnabled = true;
        state.loopStartBeat = c.start;
        state.loopEndBeat = c.end;
        TickMachine machine(handOver, state.bind());
        PlayerHost host(player, engine, c.start);

        // The audio thread renders a block a period, as a device asks for
        // them; the tick runs once for each block rendered, at whatever
        // point of the next block the two threads' timing puts it.
        std::atomic<bool> running{true};
        std::atomic<int> blocks{0};
        std::thread audio([&] {
            std::vector<float> out(2 * static_cast<size_t>(c.block));
            const auto period = std::chrono::nanoseconds(1000000000LL * c.block / kRate);
            auto next = std::chrono::steady_clock::now();
            while (running.load(std::memory_order_acquire)) {
                engine.process(nullptr, out.data(), c.block);
                blocks.fetch_add(1, std::memory_order_release);
                blocks.notify_all();
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (passes.count.load(std::memory_order_acquire) < kPasses && std::chrono::steady_clock::now() < giveUp) {
            const int rendered = blocks.load(std::memory_order_acquire);
            machine.tick(host, 0.001f);
            blocks.wait(rendered, std::memory_order_acquire);
        }
        running.store(false, std::memory_order_release);
        audio.join();

        const int told = passes.count.load(std::memory_order_acquire);
        ASSERT_GE(told, kPasses) << "the loop did not come round within 30 s";
        ASSERT_LE(told, kMaxPasses);
        EXPECT_EQ(host.loopSeeks, 0) << "the tick sought the player";
        EXPECT_EQ(player.controlMoves(), moves);
        EXPECT_FALSE(host.loopPasses.empty()) << "the tick never followed a pass";
        const int64_t length = player.sampleOfBeat(c.end) - player.sampleOfBeat(c.start);
        std::vector<int> expected;
        for (int i = 0; i < 32; ++i)
            if (i * 0.5 >= c.start && i * 0.5 < c.end)
                expected.push_back(30 + i);
        for (int p = 1; p < told; ++p) {
            SCOPED_TRACE("pass " + std::to_string(p + 1));
            const int64_t from = passes.clocks[static_cast<size_t>(p - 1)];
            const int64_t to = passes.clocks[static_cast<size_t>(p)];
            EXPECT_EQ(to - from, length);
            std::vector<int> pitches;
            for (const auto& st : probe->starts)
                if (st.clock >= from && st.clock < to)
                    pitches.push_back(st.pitch);
            EXPECT_EQ(pitches, expected);
        }
    }
}

} // namespace
