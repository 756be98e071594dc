#include "SeqTestProbe.h"
#include "VLInstOsc.h"
#include "VLInstSampler.h"
#include "VLSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSlice = 50000;  // frames per test slice: playable (> 40000)

// A bank of sliceCount slices from firstNote, every value `left` (and
// `right` in the right channel when stereo).
struct Bank {
    std::vector<int16_t> data;
    VLInstSampler* make(int firstNote, int sliceCount, bool stereo, int16_t left, int16_t right = 0)
    {
        const int channels = stereo ? 2 : 1;
        data.assign(static_cast<size_t>(kSlice) * sliceCount * channels, left);
        if (stereo)
            for (size_t i = 1; i < data.size(); i += 2)
                data[i] = right;
        return new VLInstSampler(data.data(), static_cast<int>(data.size()), kSlice, firstNote, sliceCount, stereo);
    }
};

class VLSynthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VLInstrument::setMasterGain(1.0f);
        synth.setClockAutoAdvance(true);
    }
    void TearDown() override { VLInstrument::setMasterGain(1.0f); }

    std::vector<float> renderMono(int frames)
    {
        std::vector<float> out(static_cast<size_t>(frames), 0.0f);
        synth.render(frames, out.data(), false);
        return out;
    }

    VLSynth synth{64, 96, 44100};
    Bank bank;
};

TEST_F(VLSynthTest, NoteTheInstrumentLacksUsesNoVoice)
{
    synth.add_instrument(bank.make(60, 3, false, 1000));
    EXPECT_FALSE(synth.noteOnInstrument(0, 59, 100, 0)) << "below the bank";
    EXPECT_FALSE(synth.noteOnInstrument(0, 63, 100, 0)) << "above the bank";
    EXPECT_FALSE(synth.noteOnInstrument(1, 60, 100, 0)) << "no instrument 1";
    EXPECT_FALSE(synth.noteOnInstrument(-1, 60, 100, 0)) << "negative index";
    EXPECT_FALSE(synth.playNoteInstrument(0, 10, 100, 1.0, 0));
    EXPECT_EQ(synth.activeVoiceCount(), 0);
    EXPECT_TRUE(synth.noteOnInstrument(0, 62, 100, 0));
    EXPECT_EQ(synth.activeVoiceCount(), 1);
}

TEST_F(VLSynthTest, RepeatedNoteReleasesTheSoundingOne)
{
    synth.add_instrument(bank.make(60, 3, false, 1000));
    ASSERT_TRUE(synth.noteOn(61, 100, 2));
    ASSERT_TRUE(synth.noteOn(61, 100, 2));
    ASSERT_EQ(synth.activeVoiceCount(), 2);
    EXPECT_FALSE(synth.voice(0).isHeld()) << "the old voice fades";
    EXPECT_EQ(synth.voice(0).remaining, VLVoice::kReleaseLength);
    EXPECT_TRUE(synth.voice(1).isHeld());
    // Another tag is another note.
    ASSERT_TRUE(synth.noteOn(61, 100, 3));
    EXPECT_TRUE(synth.voice(1).isHeld());
    EXPECT_TRUE(synth.voice(2).isHeld());
}

TEST_F(VLSynthTest, BeyondPolyphonyTheOldestHeldNotesAreReleased)
{
    synth.add_instrument(bank.make(60, 1, false, 1000));
    for (int tag = 0; tag < 63; ++tag)
        ASSERT_TRUE(synth.noteOn(60, 100, tag));
    for (int i = 0; i < 63; ++i)
        ASSERT_TRUE(synth.voice(i).isHeld());
    ASSERT_TRUE(synth.noteOn(60, 100, 100));
    EXPECT_EQ(synth.activeVoiceCount(), 64);
    EXPECT_FALSE(synth.voice(0).isHeld()) << "oldest released";
    EXPECT_TRUE(synth.voice(1).isHeld());
    // A second note in the same block releases the next oldest, not the same one again.
    ASSERT_TRUE(synth.noteOn(60, 100, 101));
    EXPECT_FALSE(synth.voice(1).isHeld());
    EXPECT_TRUE(synth.voice(2).isHeld());
    EXPECT_EQ(synth.activeVoiceCount(), 65);
}

TEST_F(VLSynthTest, WithEveryVoiceReleasingTheOldestIsCut)
{
    synth.add_instrument(bank.make(60, 1, false, 1000));
    for (int tag = 0; tag < 95; ++tag)
        ASSERT_TRUE(synth.noteOn(60, 100, tag));
    ASSERT_EQ(synth.activeVoiceCount(), 95);
    synth.allNotesOff();
    for (int i = 0; i < 95; ++i)
        ASSERT_FALSE(synth.voice(i).isHeld());
    ASSERT_TRUE(synth.noteOn(60, 100, 500));
    EXPECT_EQ(synth.activeVoiceCount(), 95) << "one cut, one started";
    EXPECT_EQ(synth.voice(0).tag, 1) << "the oldest (tag 0) is gone";
    EXPECT_EQ(synth.voice(94).tag, 500);
    EXPECT_TRUE(synth.voice(94).isHeld());
}

TEST_F(VLSynthTest, PoolNeverOverflows)
{
    // Every new note is held, so when the pool is full a start fails, and
    // says so, rather than writing past the pool.
    VLSynth small(4, 6, 44100);
    small.add_instrument(bank.make(60, 1, false, 1000));
    int refused = 0;
    for (int tag = 0; tag < 20; ++tag) {
        const bool started = small.noteOn(60, 100, tag);
        ASSERT_LE(small.activeVoiceCount(), small.poolSize());
        if (!started) {
            ++refused;
            EXPECT_EQ(small.activeVoiceCount(), small.poolSize()) << "refused only when full";
        }
    }
    EXPECT_GT(refused, 0);
}

TEST_F(VLSynthTest, VelocityGivesGain)
{
    struct Case {
        int velocity;
        double expected;  // rendered value of a full-scale sample
    };
    const Case cases[] = {
        {127, 1.0}, {200, 1.0}, {64, 64.0 * 64.0 / (127.0 * 127.0)}, {1, 1.0 / (127.0 * 127.0)}, {0, 0.0}, {-3, 0.0},
    };
    for (const Case& c : cases) {
        VLSynth s(64, 96, 44100);
        s.add_instrument(bank.make(60, 1, false, 32767));
        ASSERT_TRUE(s.noteOn(60, c.velocity, 0)) << "velocity " << c.velocity;
        std::vector<float> out(200, 0.0f);
        s.render(200, out.data(), false);
        EXPECT_NEAR(out[100], c.expected, 1e-4) << "velocity " << c.velocity;
        EXPECT_FLOAT_EQ(out[0], 0.0f) << "the slice fades in";
    }
}

TEST_F(VLSynthTest, VolumeAndMasterGainScaleNewNotes)
{
    synth.add_instrument(bank.make(60, 1, false, 32767));
    synth.setInstrumentVolume(0, 0.5f);
    synth.setMasterGain(0.5f);
    ASSERT_TRUE(synth.noteOn(60, 127, 0));
    EXPECT_NEAR(renderMono(100)[99], 0.25, 1e-4);
    synth.setInstrumentVolume(0, 7.0f);  // clamped to 1
    EXPECT_FLOAT_EQ(synth.instrument(0)->volume(), 1.0f);
}

TEST_F(VLSynthTest, ReleaseTailDecaysAndEnds)
{
    synth.add_instrument(bank.make(60, 1, false, 32767));
    ASSERT_TRUE(synth.noteOn(60, 127, 0));
    renderMono(100);
    ASSERT_TRUE(synth.noteOff(60, 0));
    EXPECT_FALSE(synth.noteOff(60, 0)) << "nothing held any more";
    const std::vector<float> tail = renderMono(40100);
    for (int k : {0, 1, 1000, 20000, 39998})
        EXPECT_NEAR(tail[k], std::pow(0.9999, k), 1e-4) << "value " << k << " of the tail";
    EXPECT_NEAR(tail[39998], 0.0183, 1e-3);
    EXPECT_EQ(tail[39999], 0.0f) << "cut after the tail";
    EXPECT_EQ(synth.activeVoiceCount(), 0);
}

TEST_F(VLSynthTest, TimedNotes)
{
    synth.add_instrument(bank.make(60, 1, false, 32767));
    ASSERT_TRUE(synth.playNote(60, 127, 0.0, 0));
    EXPECT_EQ(synth.voice(0).remaining, 40000);
    EXPECT_FALSE(synth.voice(0).isHeld()) << "a zero-length note is all tail";
    const std::vector<float> out = renderMono(40100);
    EXPECT_NE(out[39998], 0.0f);
    EXPECT_EQ(out[39999], 0.0f);
    EXPECT_EQ(synth.activeVoiceCount(), 0);

    ASSERT_TRUE(synth.playNote(60, 127, 10.0, 0));
    EXPECT_EQ(synth.voice(0).remaining, kSlice) << "never beyond the slice";
}

TEST_F(VLSynthTest, HoldIgnoresNoteOffUntilAllNotesOff)
{
    synth.add_instrument(bank.make(60, 3, false, 1000));
    ASSERT_TRUE(synth.noteOn(60, 100, 0));
    ASSERT_TRUE(synth.noteOn(61, 100, 4));
    synth.setHoldCurrent();
    EXPECT_FALSE(synth.noteOff(60, 0));
    EXPECT_TRUE(synth.voice(0).isHeld());
    EXPECT_TRUE(synth.allNotesOffInstrument(0));
    EXPECT_FALSE(synth.instrument(0)->hold());
    EXPECT_FALSE(synth.voice(0).isHeld());
    EXPECT_FALSE(synth.voice(1).isHeld()) << "whatever its tag";
}

TEST_F(VLSynthTest, TimedMessagesWaitForTheirTimeInOrder)
{
    synth.add_instrument(bank.make(60, 3, false, 1000));
    VLMessage past;
    past.type = kVLMessageNoteOn;
    past.time = -1.0;
    past.pitch = 60;
    past.velocity = 100;
    VLMessage future = past;
    future.time = 0.5;
    future.pitch = 61;
    VLMessage behind = past;  // due, but posted after the future one
    behind.pitch = 62;
    synth.postMessage(past);
    synth.postMessage(future);
    synth.postMessage(behind);

    renderMono(64);
    ASSERT_EQ(synth.activeVoiceCount(), 1);
    EXPECT_EQ(synth.voice(0).pitch, 60);
    EXPECT_EQ(synth.pendingMessage().pitch, 61);

    synth.advanceClock(22050 - 64);  // now at 0.5 s
    renderMono(64);
    ASSERT_EQ(synth.activeVoiceCount(), 3);
    EXPECT_EQ(synth.voice(1).pitch, 61);
    EXPECT_EQ(synth.voice(2).pitch, 62);
    EXPECT_EQ(synth.pendingMessage().type, kVLMessageEmpty);
}

// A message timed inside a block takes effect on its own sample, the first
// whose clock time reaches the message's: two note-ons and a note-off inside
// one block, in blocks of 512 and 64 frames (the block boundaries fall
// elsewhere), and a time between two samples.
TEST_F(VLSynthTest, TimedMessagesTakeEffectOnTheirOwnSample)
{
    for (const int block : {512, 64}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        VLSynth s(64, 96, 44100);
        s.setClockAutoAdvance(true);
        s.add_instrument(new SeqProbeInstrument(&s));  // a level of 1000 from a note's first sample
        s.advanceClock(1000);  // the clock need not start at 0
        const auto at = [](double sample) { return (1000.0 + sample) / 44100.0; };
        VLMessage on;
        on.type = kVLMessageNoteOn;
        on.pitch = 60;
        on.velocity = 127;
        on.time = at(100);
        s.postMessage(on);
        on.pitch = 61;
        on.time = at(299.5);  // between samples 299 and 300: due on 300
        s.postMessage(on);
        VLMessage off = on;
        off.type = kVLMessageNoteOff;
        off.pitch = 60;
        off.time = at(400);
        s.postMessage(off);
        std::vector<float> out(512, 0.0f);
        for (int done = 0; done < 512; done += block)
            s.render(block, out.data() + done, false);
        const float level = 1000.0f * VLSynth::velocityGain(127);
        EXPECT_EQ(out[99], 0.0f);
        EXPECT_FLOAT_EQ(out[100], level) << "the first note on its sample";
        EXPECT_FLOAT_EQ(out[299], level);
        EXPECT_FLOAT_EQ(out[300], 2 * level) << "the second note on the sample after its time";
        // The release tail's first two values keep the gain, the third is
        // the first to shrink: 402 for a note-off on 400.
        EXPECT_FLOAT_EQ(out[401], 2 * level);
        EXPECT_LT(out[402], out[401]) << "the note-off on its sample";
        ASSERT_EQ(s.activeVoiceCount(), 2);
        EXPECT_EQ(s.voice(0).started, 1100);
        EXPECT_EQ(s.voice(1).started, 1300);
        const auto& starts = static_cast<SeqProbeInstrument*>(s.instrument(0))->starts;
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_EQ(starts[0].clock, 1100) << "the sample the instrument was asked on";
    }
}

// A block's last frame: a message timed on it (seconds = its sample / rate,
// as the sequencer stamps it) starts on that frame, in that block, and
// leaves nothing queued for the next block, where a control would empty the
// queue. For many samples, s / rate * rate comes out a hair above s, which
// must not move the message on (45887 at 44100 Hz, the last frame of the
// 64-frame block from 45824, is one). Beside it: the same frame where the
// product is exact, and times just after the last frame, which start on the
// next block's first frame.
TEST_F(VLSynthTest, AMessageOnABlocksLastFrameStartsThere)
{
    constexpr int kRate = 44100;
    struct Case {
        int frames;      // the block size
        int64_t sample;  // the sample of a block's last frame; 0: the first such sample
        bool above;      // from `from` on whose s / rate * rate is above s (or, when
        int64_t from;    // `above` is false, is not)
        double late;     // the message's time after the sample's, in samples (0: on
                         // it; -1: the next double after it)
        const char* what;
    };
    const Case cases[] = {
        {64, 45887, true, 0, 0.0, "the last frame, its time a hair above it"},
        {64, 0, false, 45824, 0.0, "the last frame, its time not above it"},
        {64, 45887, true, 0, 0.5, "half a sample after the last frame"},
        {64, 45887, true, 0, -1.0, "a hair after the last frame"},
        {128, 0, true, 20000, 0.0, "the last frame of a 128-frame block"},
        {441, 0, true, 20000, 0.0, "the last frame of a 441-frame block"},
        {1024, 0, true, 20000, 0.0, "the last frame of a 1024-frame block"},
        {4096, 0, true, 20000, 0.0, "the last frame of a 4096-frame block"},
    };
    const auto hairAbove = [](int64_t s) { return static_cast<double>(s) / kRate * kRate > static_cast<double>(s); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(c.frames));
        // Each case on its own: a failed one does not hide the others.
        [&] {
            int64_t s = c.sample;
            if (s == 0) {
                s = (c.from / c.frames + 1) * c.frames - 1;
                while (hairAbove(s) != c.above)
                    s += c.frames;
            }
            ASSERT_EQ(hairAbove(s), c.above) << "sample " << s;
            const int64_t blockStart = s - s % c.frames;
            ASSERT_EQ(s - blockStart, c.frames - 1) << "sample " << s << " on the block's last frame";
            VLSynth syn(64, 96, kRate);
            syn.setClockAutoAdvance(true);
            auto* probe = new SeqProbeInstrument(&syn);
            syn.add_instrument(probe);
            syn.advanceClock(static_cast<int>(blockStart));
            VLMessage on;
            on.type = kVLMessageNoteOn;
            on.pitch = 60;
            on.velocity = 127;
            on.time = static_cast<double>(s) / kRate;
            if (c.late > 0.0)
                on.time = (static_cast<double>(s) + c.late) / kRate;
            else if (c.late < 0.0)
                on.time = std::nextafter(on.time, HUGE_VAL);
            syn.postMessage(on);
            std::vector<float> out(static_cast<size_t>(c.frames), 0.0f);
            syn.render(c.frames, out.data(), false);
            const float level = 1000.0f * VLSynth::velocityGain(127);
            if (c.late == 0.0) {
                ASSERT_EQ(probe->starts.size(), 1u) << "started in the block that holds its frame";
                EXPECT_EQ(probe->starts[0].clock, s);
                EXPECT_EQ(out[static_cast<size_t>(c.frames) - 2], 0.0f);
                EXPECT_FLOAT_EQ(out[static_cast<size_t>(c.frames) - 1], level) << "sounding on the last frame";
                EXPECT_EQ(syn.pendingMessage().type, kVLMessageEmpty) << "nothing left for the next block";
            } else {
                EXPECT_TRUE(probe->starts.empty()) << "not due inside this block";
                EXPECT_EQ(out[static_cast<size_t>(c.frames) - 1], 0.0f);
                std::fill(out.begin(), out.end(), 0.0f);
                syn.render(c.frames, out.data(), false);
                ASSERT_EQ(probe->starts.size(), 1u);
                EXPECT_EQ(probe->starts[0].clock, s + 1) << "the next block's first frame";
                EXPECT_FLOAT_EQ(out[0], level);
            }
        }();
    }
}

TEST_F(VLSynthTest, SeekEmptiesTheQueueAndSetsTheClock)
{
    synth.add_instrument(bank.make(60, 3, false, 1000));
    synth.postNoteOn(0, 60, 100, 0);  // stamped now
    VLMessage later;
    later.type = kVLMessageNoteOn;
    later.time = 100.0;
    later.pitch = 61;
    synth.postMessage(later);
    synth.seek(2.0);
    EXPECT_EQ(synth.sampleClock(), 88200);
    EXPECT_EQ(synth.pendingMessage().type, kVLMessageEmpty);
    renderMono(64);
    EXPECT_EQ(synth.activeVoiceCount(), 0);
}

TEST_F(VLSynthTest, MessageTypesTakeEffect)
{
    synth.add_instrument(bank.make(60, 3, false, 1000));
    synth.add_instrument(bank.make(60, 3, false, 1000));
    synth.postSelectInstrument(-1);  // unsigned modulo 2 -> 1
    synth.postHoldOn(0);
    synth.postNoteOn(0, 60, 100, 1);
    synth.postNoteOff(0, 60, 1);  // ignored: hold
    synth.postPlayNote(1, 61, 100, 0.1, 3);
    renderMono(16);
    EXPECT_EQ(synth.currentInstrument(), 1);
    EXPECT_TRUE(synth.instrument(0)->hold());
    ASSERT_EQ(synth.activeVoiceCount(), 2);
    EXPECT_TRUE(synth.voice(0).isHeld());
    EXPECT_EQ(synth.voice(1).tag, 3);
    EXPECT_EQ(synth.voice(1).remaining, 4410 + 40000 - 16);

    VLMessage off;
    off.type = kVLMessageAllNotesOff;
    off.instrument = 0;
    off.time = 0.0;
    synth.postMessage(off);
    synth.postHoldOff(1);
    renderMono(16);
    EXPECT_FALSE(synth.instrument(0)->hold());
    EXPECT_FALSE(synth.voice(0).isHeld());
}

TEST_F(VLSynthTest, FullQueueDropsMessages)
{
    synth.add_instrument(bank.make(60, 3, false, 1000));
    VLMessage m;
    m.type = kVLMessageHoldOn;
    m.instrument = 0;
    for (int i = 0; i < VLSynth::kQueueLength + 10; ++i)
        synth.postMessage(m);
    m.type = kVLMessageNoteOn;
    m.pitch = 60;
    m.velocity = 100;
    synth.postMessage(m);  // dropped
    renderMono(16);
    EXPECT_EQ(synth.activeVoiceCount(), 0);
    synth.postMessage(m);  // room again
    renderMono(16);
    EXPECT_EQ(synth.activeVoiceCount(), 1);
}

TEST_F(VLSynthTest, ChannelMapping)
{
    struct Case {
        bool stereoInstrument;
        bool stereoOut;
        float left, right;  // expected output of the first frame after the fade
    };
    const float l = 1000.0f / 32767.0f, r = -2000.0f / 32767.0f;
    const Case cases[] = {
        {false, false, l, 0.0f},
        {false, true, l, l},
        {true, true, l, r},
        {true, false, l, l},  // mono output: only the left channel, frame by frame
    };
    for (const Case& c : cases) {
        VLSynth s(64, 96, 44100);
        s.add_instrument(bank.make(60, 1, c.stereoInstrument, 1000, -2000));
        ASSERT_TRUE(s.noteOn(60, 127, 0));
        const int width = c.stereoOut ? 2 : 1;
        std::vector<float> out(static_cast<size_t>(200 * width), 0.0f);
        s.render(200, out.data(), c.stereoOut);
        const size_t f = 100 * width;
        EXPECT_NEAR(out[f], c.left, 1e-6) << c.stereoInstrument << c.stereoOut;
        if (c.stereoOut)
            EXPECT_NEAR(out[f + 1], c.right, 1e-6) << c.stereoInstrument << c.stereoOut;
        else
            EXPECT_NEAR(out[f + 1], c.left, 1e-6) << "mono output frames follow one another";
    }
}

TEST_F(VLSynthTest, MutedInstrumentIsSilent)
{
    synth.add_instrument(bank.make(60, 1, false, 1000));
    ASSERT_TRUE(synth.noteOn(60, 127, 0));
    synth.setInstrumentMuted(0, true);
    for (float v : renderMono(256))
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(synth.activeVoiceCount(), 1) << "a muted voice keeps its place";
}

// The output must not depend on how the host cuts the stream into blocks,
// including blocks larger than the oscillator's render buffer.
TEST_F(VLSynthTest, AnyBlockSizeRendersTheSame)
{
    const int levels[] = {60, 52, 35, 23, 20, 43, 20};
    auto setUp = [&](VLSynth& s, Bank& b) {
        s.add_instrument(b.make(60, 2, true, 3000, -1000));
        auto* osc = new VLInstOsc();
        osc->addHarmonics(7, levels);
        osc->setDetune(2.0);
        s.add_instrument(osc);
        s.noteOnInstrument(0, 60, 100, 0);
        s.playNoteInstrument(1, 57, 90, 0.05, 0);
        s.noteOnInstrument(1, 69, 127, 1);
        VLMessage off;
        off.type = kVLMessageNoteOff;
        off.instrument = 1;
        off.pitch = 69;
        off.track = 1;
        off.time = 0.0;
        s.postMessage(off);  // releases at the first block
    };
    const int total = 40000;
    VLSynth ref(64, 96, 44100);
    Bank refBank;
    setUp(ref, refBank);
    std::vector<float> expected(static_cast<size_t>(total) * 2, 0.0f);
    ref.render(total, expected.data(), true);

    for (int block : {1, 63, 1024, 2048, 4097}) {
        VLSynth s(64, 96, 44100);
        Bank b;
        setUp(s, b);
        std::vector<float> out(static_cast<size_t>(total) * 2, 0.0f);
        for (int done = 0; done < total; done += block)
            s.render(std::min(block, total - done), out.data() + static_cast<size_t>(done) * 2, true);
        // The oscillator recomputes its phase from the voice position at each
        // call, so block sizes may differ in the last bits; a lost or repeated
        // piece would differ by far more.
        double worst = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::abs(static_cast<double>(out[i]) - expected[i]));
        EXPECT_LT(worst, 0.01) << "block of " << block << " frames";
    }
    EXPECT_EQ(ref.activeVoiceCount(), 1) << "only the long sampler note is left";
}

TEST_F(VLSynthTest, CommandsFromAnotherThreadRunAtTheNextBlock)
{
    synth.add_instrument(bank.make(60, 3, false, 1000));
    VLSynthCommandQueue* q = synth.openCommandQueue();
    ASSERT_NE(q, nullptr);
    std::thread producer([q] {
        q->push(VLSynthCommand::noteOn(VLSynthCommand::kCurrentInstrument, 60, 100, 0));
        q->push(VLSynthCommand::playNote(0, 61, 100, 1.0, 2));
        q->push(VLSynthCommand::setVolume(0, 0.25f));
        q->push(VLSynthCommand::seek(1.0));
    });
    producer.join();
    EXPECT_EQ(synth.activeVoiceCount(), 0) << "nothing happens outside render";
    renderMono(32);
    EXPECT_EQ(synth.activeVoiceCount(), 2);
    EXPECT_FLOAT_EQ(synth.instrument(0)->volume(), 0.25f);
    EXPECT_EQ(synth.sampleClock(), 44100 + 32);

    int pushed = 0;
    while (q->push(VLSynthCommand::noteOff(0, 60, 0)))
        ++pushed;
    EXPECT_EQ(pushed, static_cast<int>(VLSynthCommandQueue::capacity())) << "a full queue refuses";

    for (int i = 1; i < VLSynth::kMaxCommandQueues; ++i)
        EXPECT_NE(synth.openCommandQueue(), nullptr);
    EXPECT_EQ(synth.openCommandQueue(), nullptr) << "all queues taken";
}

TEST_F(VLSynthTest, CommandsArriveInOrderWhileRendering)
{
    synth.add_instrument(bank.make(60, 3, false, 1000));
    synth.setInstrumentVolume(0, 0.0f);
    VLSynthCommandQueue* q = synth.openCommandQueue();
    ASSERT_NE(q, nullptr);
    constexpr int kSteps = 20000;
    std::thread producer([q] {
        for (int i = 1; i <= kSteps; ++i)
            while (!q->push(VLSynthCommand::setVolume(0, static_cast<float>(i) / kSteps)))
                std::this_thread::yield();
    });
    // This thread plays the audio thread: volumes only ever grow, and the last one arrives.
    std::vector<float> out(64);
    float last = 0.0f;
    while (last < 1.0f) {
        synth.render(64, out.data(), false);
        const float v = synth.instrument(0)->volume();
        ASSERT_GE(v, last) << "commands out of order";
        last = v;
    }
    producer.join();
}

TEST_F(VLSynthTest, ClockAndSingleton)
{
    EXPECT_EQ(synth.clockAfter(1.0), 44100);
    synth.render(100, renderMono(100).data(), false);
    EXPECT_EQ(synth.sampleClock(), 200);
    synth.setClockAutoAdvance(false);
    renderMono(100);
    EXPECT_EQ(synth.sampleClock(), 200);
    EXPECT_DOUBLE_EQ(synth.currentTime(), 200.0 / 44100.0);

    VLSynth* shared = VLSynth::getInstance();
    EXPECT_EQ(shared, VLSynth::getInstance());
    EXPECT_EQ(shared->polyphony(), 64);
    EXPECT_EQ(shared->poolSize(), 96);
}

TEST_F(VLSynthTest, ClearingInstrumentsFreesTheirVoices)
{
    synth.add_instrument(bank.make(60, 3, false, 1000));
    ASSERT_TRUE(synth.noteOn(60, 100, 0));
    synth.clearInstruments();
    EXPECT_EQ(synth.instrumentCount(), 0);
    EXPECT_EQ(synth.activeVoiceCount(), 0);
    renderMono(64);  // must not touch the destroyed instrument
}

}  // namespace
