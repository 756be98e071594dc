#include "../analysis/EvaluatorTakes.h"
#include "MidiInputClient.h"
#include "RecordingBuffer.h"
#include "VLAudioEngine.h"
#include "VLAudioLog.h"
#include "VLDuplexConverter.h"
#include "VLInstOsc.h"
#include "VLOfflineDriver.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "VLTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kRate = 44100;

VLMessage note(double beat, double length, int instrument, int pitch, int velocity = 100)
{
    VLMessage m;
    m.type = kVLMessagePlayNote;
    m.beat = beat;
    m.lengthBeats = length;
    m.instrument = instrument;
    m.pitch = pitch;
    m.velocity = velocity;
    return m;
}

// An engine over a synthesizer of its own with two oscillator instruments.
struct EngineRig {
    VLSynth synth{64, 96, kRate};
    VLSynthPlayer player{&synth};
    std::unique_ptr<VLAudioEngine> engine;

    EngineRig()
    {
        static const int levels[4] = {76, 66, 60, 50};
        for (int i = 0; i < 2; ++i) {
            auto* osc = new VLInstOsc();
            osc->addHarmonics(4, levels);
            osc->setRelease(2000);
            synth.add_instrument(osc);
        }
        engine = std::make_unique<VLAudioEngine>(&player);
        player.setRenderEnabled(true);
    }

    // A short lesson: four beats of notes and clicks at 2 beats per second.
    void loadLesson(int beats = 4)
    {
        std::vector<VLMessage> events;
        for (int b = 0; b < beats; ++b) {
            events.push_back(note(b, 0.5, 0, 60 + b));
            events.push_back(note(b, 0.1, 1, 90, b == 0 ? 127 : 90));
        }
        player.setEvents(events);
        player.setTempo(2.0);
    }
};

std::string tempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("vl-aeng-" + std::to_string(::getpid()) + "-" + name)).string();
}

// A mono 44100 Hz WAV whose sample i is f(i).
template <typename F>
void writeWav(const std::string& path, int frames, F f)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path;
    std::vector<float> v(frames);
    for (int i = 0; i < frames; ++i)
        v[i] = f(i);
    sf_writef_float(file, v.data(), frames);
    sf_close(file);
}

float takeSample(RecordingBuffer& buffer, int position)
{
    float v = -99.0f;
    buffer.read(position, 1, &v, false);
    return v;
}

TEST(AudioEngine, PausedBlockIsExactSilenceAndChangesNothing)
{
    EngineRig rig;
    rig.loadLesson();
    rig.engine->prepareRecording();
    std::vector<float> in(256, 0.25f), out(512, 7.0f);
    rig.engine->process(in.data(), out.data(), 256);  // level 0.25 * 1.5 after the jump
    const double level = rig.engine->inputLevel();
    rig.player.play();
    rig.engine->setMonitorGain(1.0f);
    rig.engine->pause();
    rig.engine->playTestTone();
    for (int k = 0; k < 4; ++k) {
        std::fill(out.begin(), out.end(), 7.0f);
        rig.engine->process(in.data(), out.data(), 256);
        for (float v : out)
            ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(rig.engine->inputLevel(), level);
    EXPECT_EQ(takeSample(*rig.engine->recordingBuffer(), 0), 0.0f) << "nothing recorded while paused";
    rig.engine->setPaused(false);
    rig.engine->process(in.data(), out.data(), 256);
    EXPECT_NEAR(out[0], std::sin(0.0f) + 0.0f, 1e-6) << "the pending tone comes once unpaused";
    EXPECT_NEAR(out[11], std::sin(1.1f), 1e-6);
}

// A pause silences the synthesizer before the first block after it, but
// never while rendering is off: the main thread is then setting the
// synthesizer up (adding instruments at a launch) and the cut would walk the
// instruments and voices under it. The cut waits for rendering to come back
// on, and runs in the first block after.
TEST(AudioEngine, APauseCutWaitsWhileRenderingIsOff)
{
    EngineRig rig;
    rig.loadLesson();
    std::vector<float> in(256, 0.0f), out(512, 0.0f);
    rig.player.play();
    rig.engine->process(in.data(), out.data(), 256);
    ASSERT_GT(rig.synth.activeVoiceCount(), 0) << "the lesson's first notes sound";

    rig.engine->pause();  // the cut is due before the next block after it
    rig.player.setRenderEnabled(false);
    rig.engine->setPaused(false);
    const int sounding = rig.synth.activeVoiceCount();
    for (int k = 0; k < 4; ++k) {
        std::fill(out.begin(), out.end(), 7.0f);
        rig.engine->process(in.data(), out.data(), 256);
        for (float v : out)
            ASSERT_EQ(v, 0.0f) << "nothing renders while rendering is off";
    }
    EXPECT_EQ(rig.synth.activeVoiceCount(), sounding) << "no cut while rendering is off";

    rig.player.setRenderEnabled(true);
    std::fill(out.begin(), out.end(), 7.0f);
    rig.engine->process(in.data(), out.data(), 256);
    EXPECT_EQ(rig.synth.activeVoiceCount(), 0) << "the cut runs in the first block with rendering on";
    for (float v : out)
        ASSERT_EQ(v, 0.0f) << "nothing of the paused sound is heard";
}

TEST(AudioEngine, LevelJumpRaisesPeakFlagOnce)
{
    VLAudioLog::shared().setEnabled(true);
    VLAudioLog::shared().drain([](const char*) {});
    EngineRig rig;
    std::vector<float> out(2 * 128);
    struct Step {
        float level;
        bool peak;
        double inputLevel;
    };
    // Silence, then sound (a jump from 0), sustained sound, a 10x jump, a drop.
    const Step steps[] = {
        {0.0f, false, 0.0}, {0.01f, true, 0.015}, {0.01f, false, 0.01},
        {0.01f, false, 0.01}, {0.1f, true, 0.15}, {0.1f, false, 0.1}, {0.001f, false, 0.001},
    };
    for (const Step& s : steps) {
        std::vector<float> in(128);
        for (int i = 0; i < 128; ++i)
            in[i] = (i % 2 ? s.level : -s.level);
        rig.engine->process(in.data(), out.data(), 128);
        EXPECT_EQ(rig.engine->takePeakFlag(), s.peak) << "level " << s.level;
        EXPECT_NEAR(rig.engine->inputLevel(), s.inputLevel, 1e-6) << "level " << s.level;
    }
    std::vector<std::string> lines;
    VLAudioLog::shared().drain([&](const char* l) { lines.emplace_back(l); });
    VLAudioLog::shared().setEnabled(false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "^infx");
    EXPECT_EQ(lines[1], "^10.0000x");
}

TEST(AudioEngine, InputMeterScale)
{
    EngineRig rig;
    std::vector<float> out(2 * 64);
    const struct {
        float level;
        float meter;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {1e-5f, 0.0f}, {std::pow(10.0f, -2.25f), 0.5f}};
    for (const auto& c : cases) {
        std::vector<float> silence(64, 0.0f), in(64, c.level);
        rig.engine->process(silence.data(), out.data(), 64);  // level 0
        rig.engine->process(in.data(), out.data(), 64);       // a jump: 1.5 x level
        rig.engine->process(in.data(), out.data(), 64);       // level
        EXPECT_NEAR(rig.engine->inputMeter(), c.meter, 1e-4) << "mean level " << c.level;
    }
}

TEST(AudioEngine, TestToneCutToShortBlocksAndMonitorMix)
{
    EngineRig rig;
    rig.engine->setMonitorGain(0.5f);
    for (int frames : {16, 64, 100}) {
        std::vector<float> in(frames, 0.2f), out(2 * frames, 3.0f);
        rig.engine->playTestTone();
        rig.engine->process(in.data(), out.data(), frames);
        const int tone = std::min(frames, 64);
        for (int j = 0; j < 2 * frames; ++j) {
            const float want = j < tone ? std::sin(static_cast<float>(j) / 10.0f) : 0.1f;
            ASSERT_FLOAT_EQ(out[j], want) << "frames " << frames << " value " << j;
        }
        rig.engine->process(in.data(), out.data(), frames);
        EXPECT_FLOAT_EQ(out[0], 0.1f) << "the tone is played once";
    }
}

TEST(AudioEngine, RecordsOnlyWhilePlayingAndReplaysTheTake)
{
    EngineRig rig;
    rig.loadLesson(4);
    rig.engine->prepareRecording();
    const int size = rig.engine->recordingBuffer()->getSize();
    ASSERT_GT(size, kRate);
    std::vector<float> in(512), out(1024);
    auto block = [&](float v) {
        std::fill(in.begin(), in.end(), v);
        rig.engine->process(in.data(), out.data(), 512);
    };
    block(0.9f);  // stopped: nothing recorded
    EXPECT_EQ(takeSample(*rig.engine->recordingBuffer(), 0), 0.0f);
    rig.player.play();
    while (!rig.player.isStopped() || rig.player.samplePosition() == 0) {
        block(0.3f);
        if (rig.player.isStopped())
            break;
    }
    // The player stopped itself at the end and went to position 0: more input
    // must not overwrite the start of the take.
    for (int k = 0; k < 20; ++k)
        block(0.7f);
    EXPECT_FLOAT_EQ(takeSample(*rig.engine->recordingBuffer(), 0), 0.3f);
    EXPECT_FLOAT_EQ(takeSample(*rig.engine->recordingBuffer(), kRate / 2), 0.3f);

    // Replay, stopped: the take adds nothing. Playing: it is heard.
    rig.player.setRenderEnabled(false);
    rig.engine->setReplayRecording(true);
    block(0.0f);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    rig.player.seek(0.0);
    rig.player.play();
    rig.player.setRenderEnabled(true);
    rig.synth.setInstrumentMuted(0, true);
    rig.synth.setInstrumentMuted(1, true);
    block(0.0f);
    block(0.0f);
    EXPECT_FLOAT_EQ(out[0], 0.3f);
    EXPECT_FLOAT_EQ(out[1], 0.3f);
    EXPECT_FLOAT_EQ(takeSample(*rig.engine->recordingBuffer(), 600), 0.3f) << "replay does not record";
}

// Sends one control from another thread while the audio thread is inside
// the sequencer's pass (on the first loopWrapped, the loop's first pass
// coming round), so it always lands where a control sent during a block can
// land: after the block's first pass has taken the block's controls and
// before the engine records the rest of the block.
struct ControlDuringTheBlock : VLSynthListener {
    std::function<void()> control;
    int calls = 0;
    void playbackFinished() override {}
    void loopWrapped() override
    {
        if (calls++ == 0)
            std::thread(control).join();
    }
};

TEST(AudioEngine, AControlSentDuringABlockLeavesThatBlocksRecordingInPlace)
{
    for (const bool seek : {true, false}) {
        const char* what = seek ? "seek" : "pause";
        EngineRig rig;
        rig.loadLesson(16);
        ControlDuringTheBlock listener;
        rig.player.setListener(&listener);
        rig.player.setLoop(0.0, 1.0);  // loopWrapped at beat 1, the player back at 0
        const int seekFrame = static_cast<int>(rig.player.sampleOfBeat(8.0));
        // The loop off first, so that it takes the player back no more.
        if (seek)
            listener.control = [&] {
                rig.player.clearLoop();
                rig.engine->seekTo(8.0);
            };
        else
            listener.control = [&] {
                rig.player.clearLoop();
                rig.engine->pausePlayback();
            };
        rig.engine->prepareRecording();
        rig.player.play();
        // Every input sample is its own index, so the take shows where each
        // block was recorded.
        auto value = [](int i) { return static_cast<float>(i + 1) * 1e-6f; };
        std::vector<float> in(512), out(1024);
        int controlBlock = -1;
        for (int k = 0; k < 100; ++k) {
            for (int i = 0; i < 512; ++i)
                in[i] = value(k * 512 + i);
            rig.engine->process(in.data(), out.data(), 512);
            if (controlBlock < 0 && listener.calls > 0)
                controlBlock = k;
        }
        ASSERT_GT(controlBlock, 0) << what;
        RecordingBuffer& take = *rig.engine->recordingBuffer();
        // The loop went round at its end, inside the block during which the
        // control came: up to the end the take is the input where it was
        // played; the rest of that block, from the loop's start (beat 0).
        const int loopEnd = static_cast<int>(rig.player.sampleOfBeat(1.0));
        const int played = (controlBlock + 1) * 512;
        ASSERT_GT(loopEnd, played - 512) << what;
        ASSERT_LE(loopEnd, played) << what;
        const int afterWrap = played - loopEnd;
        std::vector<float> recorded(loopEnd);
        take.read(0, loopEnd, recorded.data(), false);
        int wrong = 0;
        for (int i = 0; i < loopEnd; ++i)
            wrong += recorded[i] != (i < afterWrap ? value(loopEnd + i) : value(i));
        EXPECT_EQ(wrong, 0) << what << ": samples of the first " << loopEnd << " not where they were played";
        std::vector<float> after(512);
        take.read(seekFrame, 512, after.data(), false);
        for (int i = 0; i < 512; ++i) {
            // After a seek the next block is recorded at the new beat; after a
            // pause nothing more is recorded.
            const float expected = seek ? value(played + i) : 0.0f;
            ASSERT_EQ(after[i], expected) << what << ": sample " << i << " at beat 8";
        }
    }
}

TEST(AudioEngine, LongHostBlocksWorkInPieces)
{
    // One 20000-frame block and the same input in 100-frame blocks give the
    // same take.
    std::vector<float> in(20000);
    for (int i = 0; i < 20000; ++i)
        in[i] = static_cast<float>(i % 1000) / 1000.0f;
    std::vector<std::vector<float>> takes;
    for (int blockSize : {20000, 100}) {
        EngineRig rig;
        rig.loadLesson(4);
        rig.engine->prepareRecording();
        rig.player.play();
        std::vector<float> out(2 * 20000);
        for (int done = 0; done < 20000; done += blockSize)
            rig.engine->process(in.data() + done, out.data() + 2 * done, blockSize);
        std::vector<float> take(20000);
        rig.engine->recordingBuffer()->read(0, 20000, take.data(), false);
        takes.push_back(take);
    }
    EXPECT_EQ(takes[0], takes[1]);
    EXPECT_FLOAT_EQ(takes[0][12345], 0.345f);
}

TEST(AudioEngine, MidiNotesReachSynthThroughTheQueue)
{
    EngineRig rig;
    std::vector<float> out(2 * 4096);
    auto run = [&](int frames) { rig.engine->process(nullptr, out.data(), frames); };
    rig.engine->noteEvent(3, 72, 100, true);
    rig.engine->noteEvent(9, 76, 90, true);
    EXPECT_EQ(rig.synth.activeVoiceCount(), 0) << "notes wait for the next block";
    run(64);
    ASSERT_EQ(rig.synth.activeVoiceCount(), 2);
    EXPECT_EQ(rig.synth.voice(0).pitch, 60) << "the synthesizer note is the MIDI note - 12";
    EXPECT_EQ(rig.synth.voice(1).pitch, 64);
    // A note-on with velocity 0 releases the note, as a note-off does.
    auto held = [&](int pitch) {
        for (int i = 0; i < rig.synth.activeVoiceCount(); ++i)
            if (rig.synth.voice(i).pitch == pitch)
                return rig.synth.voice(i).isHeld();
        return false;
    };
    rig.engine->noteEvent(3, 72, 0, true);
    run(64);
    EXPECT_FALSE(held(60));
    EXPECT_TRUE(held(64));
    rig.engine->noteEvent(0, 76, 64, false);
    run(64);
    EXPECT_FALSE(held(64));
}

struct RecordingListener : VLMidiListener {
    std::vector<std::string> calls;
    void noteEvent(int channel, int note, int velocity, bool on) override
    {
        calls.push_back("note " + std::to_string(channel) + " " + std::to_string(note) + " " +
                        std::to_string(velocity) + (on ? " on" : " off"));
    }
    void otherMessage(int packed) override { calls.push_back("other " + std::to_string(packed)); }
};

TEST(MidiInputClient, ParsesMessages)
{
    MidiInputClient client;  // without a MIDI system it reports that and stays closed
    RecordingListener listener;
    client.setListener(&listener);
    const struct {
        std::vector<unsigned char> bytes;
        std::string call;
    } cases[] = {
        {{0x93, 60, 100}, "note 3 60 100 on"},
        {{0x90, 60, 0}, "note 0 60 0 on"},
        {{0x8F, 61, 64}, "note 15 61 64 off"},
        {{0xB0, 0x07, 0x64}, "other " + std::to_string(0xB0 << 12 | 0x07 << 8 | 0x64 << 4)},
        {{0xF8}, "other " + std::to_string(0xF8 << 12)},
        {{0xF0, 1, 2, 3, 4, 0xF7}, "other " + std::to_string(0xF0 << 12 | 1 << 8 | 2 << 4 | 3)},
    };
    for (const auto& c : cases) {
        listener.calls.clear();
        client.handleMessage(c.bytes);
        ASSERT_EQ(listener.calls.size(), 1u);
        EXPECT_EQ(listener.calls[0], c.call);
    }
    listener.calls.clear();
    client.handleMessage(std::vector<unsigned char>{});
    EXPECT_TRUE(listener.calls.empty());
}

// Reads the evaluation at the end of playback, on the audio thread, as the
// score game does.
struct ResultsAtEnd : VLSynthListener {
    VLAudioEngine* engine = nullptr;
    std::vector<NoteResult> results;
    int finished = 0;
    void playbackFinished() override
    {
        const std::vector<NoteResult>& r = engine->readEvaluationResults();
        results.assign(r.begin(), r.end());
        ++finished;
    }
    void loopWrapped() override {}
};

// The sizes of the blocks a converted stream hands the engine: a device at
// rate in blocks of deviceBlock frames (0: random sizes from the seed), for
// at least frames engine frames.
std::vector<int>* gConvertedSizes = nullptr;

int noteBlockSize(const float*, float* output, unsigned frames)
{
    std::fill(output, output + 2 * frames, 0.0f);
    gConvertedSizes->push_back(static_cast<int>(frames));
    return 1;
}

std::vector<int> convertedBlockSizes(int rate, int deviceBlock, unsigned seed, int64_t frames)
{
    std::vector<int> sizes;
    gConvertedSizes = &sizes;
    VLDuplexConverter converter(rate, kRate, noteBlockSize);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> size(1, 2000);
    std::vector<float> out;
    for (int64_t total = 0; total < frames;) {
        const int n = deviceBlock ? deviceBlock : size(random);
        out.resize(2 * static_cast<size_t>(n));
        const size_t before = sizes.size();
        converter.process(nullptr, out.data(), static_cast<unsigned long>(n));
        for (size_t i = before; i < sizes.size(); ++i)
            total += sizes[i];
    }
    gConvertedSizes = nullptr;
    return sizes;
}

// A lesson played and judged with the blocks a converted stream gives (of
// varying size) and with fixed blocks of 512: the same verdicts, the same
// results, every sample of the take at its own position. Replayed with
// those blocks, every sample of the take comes out at its own position and
// the take is judged as with fixed blocks, and with the hits it had live.
// (The analysis hop's grid keeps its phase across a seek: the replay starts
// where the frames fed since the start fill whole hops, as with fixed
// blocks of 512.)
TEST(AudioEngine, ConvertedBlocksJudgeAndRecordAsFixedBlocks)
{
    const unsigned seed = vltest::testSeed();
    std::printf("take and block seed %u\n", seed);
    const int expected[6] = {45, 50, 55, 59, 64, 57};
    std::vector<evaltest::TakeNote> played;
    for (int i = 0; i < 6; ++i)
        played.push_back({i + 1, 1.0 + i, 1.0, expected[i] + (i == 3 ? 1 : 0), 2});
    std::vector<float> take = evaltest::pluckedTake(played, 2.0, seed, 30.0);
    const int64_t lessonFrames = 15 * kRate / 4;  // 7.5 beats at 2 beats per second
    take.resize(lessonFrames + 2 * kRate, 0.0f);

    struct Run {
        std::string name;
        std::vector<int> sizes;
        std::vector<NoteResult> results, replayed;
        std::vector<int> started, onsets;
        std::vector<float> recorded;
        int replayMisplaced = 0;
    };
    const auto makeRun = [](std::string name, std::vector<int> sizes) {
        Run run;
        run.name = std::move(name);
        run.sizes = std::move(sizes);
        return run;
    };
    std::vector<Run> runs = {
        makeRun("fixed blocks of 512", std::vector<int>(1, 512)),
        makeRun("48000 Hz in blocks of 256", convertedBlockSizes(48000, 256, seed, 20000)),
        makeRun("96000 Hz in blocks of 256", convertedBlockSizes(96000, 256, seed, 20000)),
        makeRun("48000 Hz in blocks of random sizes",
                convertedBlockSizes(48000, 0, seed, static_cast<int64_t>(take.size()))),
    };
    for (Run& run : runs) {
        // The lesson's notes sound nothing (velocity 0): what the replay
        // puts out is the take alone.
        EngineRig rig;
        std::vector<VLMessage> silent;
        for (int b = 0; b < 8; ++b)
            silent.push_back(note(b, 0.5, 0, 60 + b, 0));
        rig.player.setEvents(silent);
        rig.player.setTempo(2.0);
        ResultsAtEnd end;
        end.engine = rig.engine.get();
        rig.player.setListener(&end);
        for (int i = 0; i < 6; ++i)
            rig.engine->addExpectedNote(2, 100 + i, expected[i], 1.0 + i, 1.0, 2.0f);
        rig.engine->buildEvaluationGrid();
        evaltest::Recorder rec;
        rig.engine->setEvaluationListener(&rec);
        // Live, then the take replayed in place of the input.
        size_t fed = 0;
        for (bool replay : {false, true}) {
            if (replay) {
                std::vector<float> pad(2 * 512, 0.0f);
                const int rest = static_cast<int>((512 - fed % 512) % 512);
                if (rest > 0)
                    rig.engine->process(pad.data(), pad.data(), rest);
            }
            rig.engine->setReplayRecording(replay);
            rig.engine->seekTo(0.0);
            if (!replay)
                rig.engine->prepareRecording();
            rig.player.play();
            std::vector<float> out;
            const int finishedBefore = end.finished;
            size_t at = 0;
            for (size_t b = 0; at < take.size() && end.finished == finishedBefore; ++b) {
                const int n = std::min<int>(run.sizes[b % run.sizes.size()], static_cast<int>(take.size() - at));
                out.resize(2 * static_cast<size_t>(n));
                rig.engine->process(take.data() + at, out.data(), n);
                // The replayed take at the block's own place (blocks wholly
                // inside it; the input is the take itself, so place = at).
                if (replay && at + static_cast<size_t>(n) <= static_cast<size_t>(lessonFrames))
                    for (int i = 0; i < n; ++i)
                        run.replayMisplaced += out[2 * static_cast<size_t>(i)] != take[at + static_cast<size_t>(i)];
                at += static_cast<size_t>(n);
            }
            fed += at;
            ASSERT_EQ(end.finished, finishedBefore + 1) << run.name << (replay ? ", replayed" : "");
            (replay ? run.replayed : run.results) = end.results;
        }
        run.started = rec.started;
        run.onsets = rec.onsets;
        run.recorded.resize(static_cast<size_t>(lessonFrames));
        rig.engine->recordingBuffer()->read(0, static_cast<int>(lessonFrames), run.recorded.data(), false);
    }

    const Run& fixed = runs[0];
    ASSERT_EQ(fixed.results.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(fixed.results[i].hit, i != 3) << "note " << 100 + i << " with fixed blocks";
    for (const Run& run : runs) {
        EXPECT_GT(std::set<int>(run.sizes.begin(), run.sizes.end()).size(), run.name == fixed.name ? 0u : 1u);
        ASSERT_EQ(run.results.size(), fixed.results.size()) << run.name;
        for (size_t i = 0; i < run.results.size(); ++i) {
            EXPECT_EQ(run.results[i].noteId, fixed.results[i].noteId) << run.name;
            EXPECT_EQ(run.results[i].hit, fixed.results[i].hit) << run.name << ", note " << i;
            EXPECT_NEAR(run.results[i].onsetDeviation, fixed.results[i].onsetDeviation, 1e-9) << run.name;
        }
        ASSERT_EQ(run.replayed.size(), fixed.results.size()) << run.name;
        for (size_t i = 0; i < run.replayed.size(); ++i) {
            EXPECT_EQ(run.replayed[i].hit, fixed.results[i].hit) << run.name << ", note " << i << " replayed";
            EXPECT_EQ(run.replayed[i].hit, fixed.replayed[i].hit) << run.name << ", note " << i << " replayed";
            EXPECT_NEAR(run.replayed[i].onsetDeviation, fixed.replayed[i].onsetDeviation, 1e-9) << run.name;
        }
        EXPECT_EQ(run.replayMisplaced, 0) << run.name << ": replayed samples not at their own position";
        EXPECT_EQ(run.started, fixed.started) << run.name;
        EXPECT_EQ(run.onsets, fixed.onsets) << run.name;
        int misplaced = 0;
        for (int64_t i = 0; i < lessonFrames; ++i)
            misplaced += run.recorded[static_cast<size_t>(i)] != take[static_cast<size_t>(i)];
        EXPECT_EQ(misplaced, 0) << run.name << ": samples of the take not at their own position";
    }
}

TEST(OfflineDriver, SyntheticLessonEvaluatesAndRecordsTheTakeAndKeepsIt)
{
    const std::string input = tempPath("take.wav");
    const std::string output = tempPath("out.wav");
    // Five expected notes; the take plays the first four right and the last
    // a semitone high. After the lesson (3.75 s) a loud 330 Hz tone follows
    // that must not reach the take once playback has ended.
    const unsigned seed = 20261214;
    std::printf("take seed %u\n", seed);
    const int expected[5] = {45, 50, 55, 59, 64};
    std::vector<evaltest::TakeNote> played;
    for (int i = 0; i < 5; ++i)
        played.push_back({i + 1, 1.0 + i, 1.0, expected[i] + (i == 4 ? 1 : 0), 2});
    std::vector<float> take = evaltest::pluckedTake(played, 2.0, seed, 30.0);
    const size_t lessonFrames = 165375;  // 7.5 beats at 2 beats per second
    take.resize(lessonFrames, 0.0f);
    for (int i = 0; i < 3 * kRate / 2; ++i)
        take.push_back(static_cast<float>(0.6 * std::sin(2 * M_PI * 330 * i / kRate)));
    writeWav(input, static_cast<int>(take.size()), [&](int i) { return take[i]; });
    EngineRig rig;
    rig.loadLesson(8);  // accompaniment and clicks on beats 0..7
    ResultsAtEnd listener;
    listener.engine = rig.engine.get();
    rig.player.setListener(&listener);
    for (int i = 0; i < 5; ++i)
        rig.engine->addExpectedNote(2, 100 + i, expected[i], 1.0 + i, 1.0, 2.0f);
    rig.engine->buildEvaluationGrid();
    evaltest::Recorder rec;
    rig.engine->setEvaluationListener(&rec);
    rig.engine->seekTo(0.0);
    rig.engine->prepareRecording();
    rig.player.play();
    VLOfflineOptions options;
    options.inputPath = input;
    options.outputPath = output;
    options.blockFrames = 256;
    const VLOfflineResult r = runOfflineEngine(*rig.engine, options);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.frames, static_cast<int64_t>(take.size()));
    EXPECT_TRUE(rig.player.isStopped());

    ASSERT_EQ(listener.finished, 1);
    ASSERT_EQ(listener.results.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(listener.results[i].noteId, 100 + i);
        EXPECT_EQ(listener.results[i].hit, i < 4) << "note " << 100 + i;
    }

    const int end = static_cast<int>(rig.player.sampleOfBeat(rig.player.endBeat()));
    ASSERT_EQ(end, static_cast<int>(lessonFrames));
    std::vector<float> recorded(end);
    rig.engine->recordingBuffer()->read(0, end, recorded.data(), false);
    double err = 0.0;
    for (int i = 0; i < end; ++i)
        err = std::max(err, static_cast<double>(std::fabs(recorded[i] - take[i])));
    EXPECT_LT(err, 1e-6) << "the take is the input of the lesson, untouched after it";

    SF_INFO info{};
    SNDFILE* f = sf_open(output.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(take.size()));
    std::vector<float> rendered(2 * static_cast<size_t>(info.frames));
    sf_readf_float(f, rendered.data(), info.frames);
    sf_close(f);
    double lessonEnergy = 0.0, afterEnergy = 0.0;
    for (int i = 0; i < end; ++i)
        lessonEnergy += std::fabs(rendered[2 * i]);
    for (size_t i = lessonFrames + kRate; i < take.size(); ++i)
        afterEnergy += std::fabs(rendered[2 * i]);
    EXPECT_GT(lessonEnergy, 100.0) << "notes and clicks are rendered";
    EXPECT_EQ(afterEnergy, 0.0) << "no monitoring by default, and nothing plays after the end";
    std::filesystem::remove(input);
    std::filesystem::remove(output);
}

TEST(OfflineDriver, TheTakeFollowsATempoSetAfterItWasPrepared)
{
    // As the score game does: the recording is prepared at loading, and the
    // lesson's tempo is then slowed to half (tempo factor 0.5) without
    // preparing again. The take holds every sample of the played length.
    const std::string input = tempPath("slow-take.wav");
    const std::string saved = tempPath("slow-take.opus");
    auto value = [](int i) { return static_cast<float>(i % 9973 + 1) * 1e-5f; };
    writeWav(input, 10 * kRate, value);
    EngineRig rig;
    rig.loadLesson(8);  // ends at beat 7.5: 3.75 s at 2 beats per second
    rig.engine->prepareRecording();
    const int prepared = rig.engine->recordingBuffer()->getSize();
    rig.player.setTempoFactor(0.5);
    rig.player.setTempo(2.0);
    EXPECT_EQ(rig.engine->recordingBuffer()->getSize(), rig.player.totalSamples());
    EXPECT_GT(rig.engine->recordingBuffer()->getSize(), prepared + 3 * kRate);
    rig.engine->seekTo(0.0);
    rig.player.play();
    VLOfflineOptions options;
    options.inputPath = input;
    options.blockFrames = 512;
    options.stopWhenPlayerStops = true;
    const VLOfflineResult r = runOfflineEngine(*rig.engine, options);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(rig.player.isStopped());
    const int played = static_cast<int>(rig.player.sampleOfBeat(rig.player.endBeat()));
    EXPECT_EQ(played, static_cast<int>(7.5 * kRate)) << "7.5 beats at 1 beat per second";
    EXPECT_EQ(rig.engine->recordingBuffer()->getDroppedSamples(), 0);
    std::vector<float> recorded(played);
    rig.engine->recordingBuffer()->read(0, played, recorded.data(), false);
    int missing = 0;
    for (int i = 0; i < played; ++i)
        missing += recorded[i] != value(i);
    EXPECT_EQ(missing, 0) << "samples of the " << played << " played not in the take";
    EXPECT_TRUE(rig.engine->saveRecording(saved));
    EXPECT_TRUE(std::filesystem::exists(saved));
    std::filesystem::remove(input);
    std::filesystem::remove(saved);
}

TEST(OfflineDriver, ATakeCutShortIsNotSaved)
{
    // Slowed while it plays, the take outgrows its buffer: the samples past
    // it are lost, and saving answers false and leaves no file (not even an
    // earlier one at that path).
    const std::string saved = tempPath("cut-take.opus");
    std::ofstream(saved) << "an earlier take";
    EngineRig rig;
    rig.loadLesson(8);
    rig.engine->prepareRecording();
    rig.engine->seekTo(0.0);
    rig.player.play();
    VLOfflineOptions options;
    options.blockFrames = 512;
    options.stopWhenPlayerStops = true;
    options.maxFrames = 20 * kRate;
    options.betweenBlocks = [&](int64_t frame) {
        if (frame == 512 * 100) {
            rig.player.setTempoFactor(0.5);
            rig.player.setTempo(2.0);
        }
        return true;
    };
    const VLOfflineResult r = runOfflineEngine(*rig.engine, options);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(rig.player.isStopped());
    EXPECT_GT(rig.engine->recordingBuffer()->getDroppedSamples(), 0);
    testing::internal::CaptureStdout();
    const bool ok = rig.engine->saveRecording(saved);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(std::filesystem::exists(saved));
    EXPECT_NE(said.find("saveRecording"), std::string::npos) << said;
}

TEST(OfflineDriver, BadInputGivesAnErrorAndNoFile)
{
    const std::string output = tempPath("bad-out.wav");
    const std::string wrongRate = tempPath("48k.wav");
    {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(wrongRate.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        short s[10] = {};
        sf_writef_short(f, s, 10);
        sf_close(f);
    }
    const std::string garbage = tempPath("garbage.wav");
    {
        FILE* f = std::fopen(garbage.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("RIFF....WAVEfmt nonsense", f);
        std::fclose(f);
    }
    EngineRig rig;
    const struct {
        std::string input;
        int block;
        const char* says;
    } cases[] = {
        {tempPath("missing.wav"), 256, "cannot read"},
        {garbage, 256, "cannot read"},
        {wrongRate, 256, "48000 Hz"},
        {"", 0, "block size 0"},
    };
    for (const auto& c : cases) {
        VLOfflineOptions options;
        options.inputPath = c.input;
        options.outputPath = output;
        options.blockFrames = c.block;
        options.maxFrames = 1000;
        const VLOfflineResult r = runOfflineEngine(*rig.engine, options);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_FALSE(std::filesystem::exists(output + ".part"));
    }
    std::filesystem::remove(wrongRate);
    std::filesystem::remove(garbage);
}

// The loop-back feeds the output's first channel back as input a given
// number of frames later: the test tone, sent in the first block, raises the
// input peak flag in the block that holds frame `delay` and in no other, and
// the engine measures its delay to the frame (plus one: the tone's first
// value on the first channel is 0), also with blocks cut into pieces.
TEST(OfflineDriver, LoopBackReturnsTheTestToneTheDelayLater)
{
    const struct {
        int block;
        int delay;
    } cases[] = {{64, 64}, {64, 1000}, {147, 2205}, {512, 4096}, {6000, 9000}};
    for (const auto& c : cases) {
        EngineRig rig;
        rig.engine->playTestTone();
        std::vector<int64_t> flagsSeenAt;
        VLOfflineOptions options;
        options.blockFrames = c.block;
        options.loopbackDelayFrames = c.delay;
        options.maxFrames = 3 * c.delay + 2 * c.block;
        options.betweenBlocks = [&](int64_t frame) {
            if (rig.engine->takePeakFlag())
                flagsSeenAt.push_back(frame);
            return true;
        };
        const VLOfflineResult r = runOfflineEngine(*rig.engine, options);
        ASSERT_TRUE(r.ok) << r.error;
        // The flag is seen before the block after the one that holds the
        // returning tone.
        const int64_t blockEnd = (c.delay / c.block + 1) * static_cast<int64_t>(c.block);
        ASSERT_EQ(flagsSeenAt.size(), 1u) << "block " << c.block << " delay " << c.delay;
        EXPECT_EQ(flagsSeenAt[0], blockEnd) << "block " << c.block << " delay " << c.delay;
        double seconds = -1.0;
        ASSERT_TRUE(rig.engine->takeToneDelay(&seconds)) << "block " << c.block << " delay " << c.delay;
        EXPECT_NEAR(seconds * kRate, c.delay + 1, 1e-6) << "block " << c.block << " delay " << c.delay;
        EXPECT_FALSE(rig.engine->takeToneDelay(&seconds)) << "taken once";
    }

    // Without the loop-back the input stays silent and the tone never returns.
    EngineRig rig;
    rig.engine->playTestTone();
    VLOfflineOptions options;
    options.blockFrames = 64;
    options.maxFrames = 4096;
    ASSERT_TRUE(runOfflineEngine(*rig.engine, options).ok);
    EXPECT_FALSE(rig.engine->takePeakFlag());
    double seconds = -1.0;
    EXPECT_FALSE(rig.engine->takeToneDelay(&seconds));
    EXPECT_EQ(seconds, -1.0);
}

TEST(OfflineDriver, LoopBackWithAFileOrShorterThanABlockIsRefused)
{
    const std::string input = tempPath("loop-in.wav");
    writeWav(input, 100, [](int) { return 0.0f; });
    const std::string output = tempPath("loop-out.wav");
    EngineRig rig;
    const struct {
        std::string input;
        int block;
        int delay;
        const char* says;
    } cases[] = {
        {"", 256, 255, "shorter than the block size 256"},
        {"", 256, -1, "loop-back delay -1 is negative"},
        {input, 64, 128, "cannot both feed the input"},
    };
    for (const auto& c : cases) {
        VLOfflineOptions options;
        options.inputPath = c.input;
        options.outputPath = output;
        options.blockFrames = c.block;
        options.loopbackDelayFrames = c.delay;
        options.maxFrames = 1000;
        const VLOfflineResult r = runOfflineEngine(*rig.engine, options);
        EXPECT_FALSE(r.ok) << c.delay;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_FALSE(std::filesystem::exists(output + ".part"));
    }
    std::filesystem::remove(input);
}

}  // namespace

// The application makes its engine on a thread of its own while a game may
// already be launching on the main thread. Whichever comes first, a launch's
// resume is never undone by the preparation's pause: made paused, the engine
// is paused within its creation, which every other first use waits for.
// The process has one engine: the first part races the two as the
// application does; the second is the order in which a pause made after the
// creation undid a launch's resume.
TEST(AudioEngineInstance, APreparationNeverUndoesAResume)
{
    VLAudioEngine* engine = nullptr;
    std::thread launch([&engine] {
        engine = VLAudioEngine::getInstance();
        engine->resume();
    });
    VLAudioEngine* prepared = VLAudioEngine::preparePaused();
    launch.join();
    ASSERT_EQ(prepared, engine);
    EXPECT_FALSE(engine->paused()) << "the preparation paused an engine the launch had resumed";

    // Made and resumed already: preparing again leaves it running.
    EXPECT_EQ(VLAudioEngine::preparePaused(), engine);
    EXPECT_FALSE(engine->paused());
    engine->stopStream();
}
