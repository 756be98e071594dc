// Main-thread and MIDI-thread operations of the audio engine against its
// block loop on another thread. Meant for the ThreadSanitizer build
// (-DVL_TSAN=ON), where any unsynchronised access is reported; in the other
// builds it checks that nothing crashes, hangs or corrupts the output.

#include "RecordingBuffer.h"
#include "VLTestSupport.h"
#include "VLAudioEngine.h"
#include "VLInstOsc.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs one engine under three threads at once: an audio thread processes blocks of random size, a
// second thread sends MIDI notes, and the main thread draws random controls for 1.5 seconds. Two
// callbacks watch from inside the block loop: one reads the evaluation at each end of playback,
// the other compares each piece with the one before it, and both pass their findings to the main
// thread through atomics. After the random phase the main thread starts one more playback, waits
// for its end, joins both threads and only then checks the counters.
struct Finished : VLSynthListener {
    VLAudioEngine* engine = nullptr;
    std::atomic<int> count{0};
    std::atomic<size_t> results{0};
    void playbackFinished() override
    {
        // Reading the results here puts the audio thread's use of the evaluation up against the
        // main thread's clearing and rebuilding of the expected notes.
        results.store(engine->readEvaluationResults().size());
        count.fetch_add(1);
    }
    void loopWrapped() override {}
};

// Checks on the audio thread that the block loop plays and records each
// piece where the previous one ended, unless a control moved the position
// in between: a seek or a pause sent during a block never shifts that
// block's recording.
struct ContiguousTake : VLAudioBlockObserver {
    // Plain fields, since only the block loop's thread touches them; the counters are atomic
    // because the test thread reads them.
    VLAudioBlockInfo previous;
    bool any = false;
    std::atomic<long long> checked{0};
    std::atomic<long long> jumps{0};
    std::atomic<long long> recordedWhileStopped{0};
    void pieceProcessed(const VLAudioBlockInfo& info) override
    {
        if (info.recorded && !info.playing)
            recordedWhileStopped.fetch_add(1, std::memory_order_relaxed);
        // Equal move counts mean that no control moved the position between the two pieces, so
        // they must join exactly: after a piece of 512 frames at position 1000 the next has to
        // start at 1512.
        if (any && previous.playing && info.playing && previous.moves == info.moves) {
            checked.fetch_add(1, std::memory_order_relaxed);
            if (info.position != previous.position + previous.frames)
                jumps.fetch_add(1, std::memory_order_relaxed);
        }
        // Stored for stopped and moved pieces too, so a piece is compared only with its immediate
        // predecessor.
        previous = info;
        any = true;
    }
};

TEST(AudioEngineStress, MainThreadControlsAgainstTheBlockLoop)
{
    const unsigned seed = vltest::testSeed();
    VLSynth synth(64, 96, 44100);
    static const int levels[3] = {76, 60, 50};
    for (int i = 0; i < 2; ++i) {
        auto* osc = new VLInstOsc();
        osc->addHarmonics(3, levels);
        osc->setRelease(3000);
        synth.add_instrument(osc);
    }
    VLSynthPlayer player(&synth);
    VLAudioEngine engine(&player);
    Finished finished;
    // Set before the listener is attached, because playbackFinished dereferences it.
    finished.engine = &engine;
    player.setListener(&finished);
    ContiguousTake contiguous;
    engine.setBlockObserver(&contiguous);
    player.setRenderEnabled(true);
    std::vector<VLMessage> events;
    for (int b = 0; b < 8; ++b) {
        VLMessage m;
        m.type = kVLMessagePlayNote;
        // Beats 0 to 1.75; the last note ends at beat 1.95, about 0.24 s at 8 beats per second.
        m.beat = b * 0.25;
        m.lengthBeats = 0.2;
        m.instrument = b % 2;
        m.pitch = 60 + b;
        m.velocity = 100;
        events.push_back(m);
    }
    player.setEvents(events);
    player.setTempo(8.0);  // a lesson of a quarter second, so it ends often

    std::atomic<bool> running{true};
    std::atomic<long long> blocks{0};
    std::atomic<bool> badOutput{false};
    std::thread audio([&] {
        std::mt19937 rng(seed);
        // The upper bound matches the buffers: 6000 mono input frames and 12000 interleaved stereo
        // output values.
        std::uniform_int_distribution<int> size(1, 6000);
        std::vector<float> in(6000), out(12000);
        long long n = 0;
        while (running.load(std::memory_order_relaxed)) {
            const int frames = size(rng);
            for (int i = 0; i < frames; ++i)
                in[i] = 0.3f * std::sin(0.05f * static_cast<float>(n * 7 + i));
            engine.process(in.data(), out.data(), frames);
            for (int i = 0; i < 2 * frames; ++i)
                if (!std::isfinite(out[i]))
                    badOutput.store(true);
            ++n;
            blocks.store(n, std::memory_order_relaxed);
        }
    });
    std::thread midi([&] {
        int k = 0;
        while (running.load(std::memory_order_relaxed)) {
            // The velocity cycles through 0, 50 and 100, so some note-ons carry velocity 0, which
            // the engine treats as a release.
            engine.noteEvent(0, 60 + k % 24, (k % 3) * 50, k % 2 == 0);
            engine.otherMessage(k);
            ++k;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    // The process id keeps test processes running side by side from sharing the file.
    const std::string take =
        (std::filesystem::temp_directory_path() / ("vl-aeng-stress-" + std::to_string(::getpid()) + ".opus")).string();
    // A generator of its own, since std::mt19937 may not be shared between threads without a lock.
    std::mt19937 rng(seed + 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int round = 0;
    while (std::chrono::steady_clock::now() < until) {
        switch (rng() % 14) {
        case 0:
            engine.seekTo(static_cast<double>(rng() % 4) * 0.25);
            player.play();
            break;
        case 1:
            engine.pausePlayback();
            break;
        case 2:
            engine.prepareRecording();
            break;
        case 3:
            // Both this case and a round divisible by 20 are needed, about one round in 280, so
            // file writing does not take up the run.
            if (round % 20 == 0)
                engine.saveRecording(take);
            break;
        case 4:
            engine.clearExpectedNotes();
            for (int i = 0; i < 8; ++i)
                engine.addExpectedNote(2, i, 60 + i, i * 0.25, 0.25, 8.0f);
            engine.buildEvaluationGrid();
            break;
        case 5:
            engine.setReplayRecording(rng() % 2 == 0);
            break;
        case 6:
            // Pauses one time in four and unpauses otherwise, so the engine seldom stays silent
            // for long.
            engine.setPaused(rng() % 4 == 0);
            break;
        case 7:
            engine.setMonitorGain(static_cast<float>(rng() % 3) * 0.5f);
            engine.setRecordInput(rng() % 3 != 0);
            break;
        case 8:
            engine.playTestTone();
            (void)engine.takePeakFlag();
            break;
        case 9:
            (void)engine.inputMeter();
            (void)engine.peakDetected();
            (void)engine.inputLevel();
            break;
        case 10:
            engine.setEvaluatorEnabled(rng() % 2 == 0);
            engine.setSensitivity(static_cast<int>(rng() % 5));
            break;
        case 11:
            engine.setPitchDetection(rng() % 2 == 0);
            engine.setEvaluationOffset(0.01f * static_cast<float>(rng() % 5));
            break;
        case 12:
            player.play();
            break;
        case 13:
            player.setTempo(rng() % 2 ? 8.0 : 6.0);
            break;
        }
        ++round;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // The random phase may have left the engine paused, and a paused block does not advance
    // playback, so the final lesson could not end.
    engine.setPaused(false);
    engine.seekTo(0.0);
    player.play();
    // The limit turns a playback that never ends into a failed expectation instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const int before = finished.count.load();
    while (finished.count.load() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Both threads hold references to this function's locals, so they must be joined before it
    // returns; the file is removed after that.
    running.store(false);
    audio.join();
    midi.join();
    std::filesystem::remove(take);

    EXPECT_GT(blocks.load(), 100) << "the block loop kept running";
    EXPECT_FALSE(badOutput.load());
    // Without this, the check for zero jumps would also pass if no two pieces had ever been
    // compared.
    EXPECT_GT(contiguous.checked.load(), 0) << "some pieces followed one another while playing";
    EXPECT_EQ(contiguous.jumps.load(), 0) << "pieces played or recorded away from where the previous one ended";
    EXPECT_EQ(contiguous.recordedWhileStopped.load(), 0);
    EXPECT_GT(finished.count.load(), before) << "the lesson still plays to its end after the stress";
    std::printf("%d main-thread operations, %lld blocks, %d ends of playback, %lld pieces checked\n", round,
                blocks.load(), finished.count.load(), contiguous.checked.load());
}

}  // namespace
