#include "SeqTestProbe.h"
#include "VLTestSupport.h"
#include "VLAudioLog.h"
#include "VLSynthPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

VLMessage note(double beat, double length, int instrument, int pitch, int velocity = 100, float tempo = 0.0f)
{
    VLMessage m;
    m.type = kVLMessagePlayNote;
    m.beat = beat;
    m.lengthBeats = length;
    m.instrument = instrument;
    m.pitch = pitch;
    m.velocity = velocity;
    m.tempo = tempo;
    return m;
}

class SynthPlayerTest : public ::testing::Test {
protected:
    SynthPlayerTest()
    {
        probe = new SeqProbeInstrument(&synth);
        clicks = new SeqProbeInstrument(&synth);
        synth.add_instrument(probe);   // 0
        synth.add_instrument(clicks);  // 1
        player.setListener(&listener);
        player.setRenderEnabled(true);
        out.resize(2 * 8192);
    }

    void block(int frames)
    {
        std::fill(out.begin(), out.begin() + 2 * frames, 0.0f);
        player.playBlock(frames, out.data());
    }

    // Stopped, a note every half beat from 0 to 16 (pitch 30 + 2 x beat,
    // each half a beat long), the tempo, the loop and the position given;
    // nothing heard yet.
    void halfBeatScore(double bps, double loopStart, double loopEnd, double from)
    {
        player.stop();
        player.clearLoop();
        player.clearEvents();
        for (int i = 0; i < 32; ++i)
            player.insertEvent(note(i * 0.5, 0.5, 0, 30 + i), 0);
        player.setTempoFactor(1.0);
        player.setTempo(bps);
        player.setLoop(loopStart, loopEnd);
        player.seek(from);
        block(256);
        probe->starts.clear();
    }

    // Runs blocks until playback finishes (or maxBlocks pass).
    int runToEnd(int frames, int maxBlocks = 100000)
    {
        int n = 0;
        while (listener.finished.load() == 0 && n < maxBlocks) {
            block(frames);
            ++n;
        }
        return n;
    }

    VLSynth synth{64, 96, kRate};
    SeqProbeInstrument* probe;
    SeqProbeInstrument* clicks;
    VLSynthPlayer player{&synth};
    SeqCountingListener listener;
    std::vector<float> out;
};

TEST_F(SynthPlayerTest, InsertKeepsBeatOrderAndInsertionOrderOnEqualBeats)
{
    player.insertEvent(note(2, 1, 0, 62), 0);
    player.insertEvent(note(0, 1, 0, 60), 0);
    player.insertEvent(note(2, 3, 0, 64), 1);
    player.insertEvent(note(1, 0.5, 0, 61), 0);
    player.insertEvent(note(2, 1, 0, 65), 0);
    // Every event is at or after the start: the first next event is at beat 0 itself.
    player.seek(0.5);
    EXPECT_DOUBLE_EQ(player.nextEventBeat(), 1.0);
    EXPECT_DOUBLE_EQ(player.endBeat(), 2 + 3 + 1) << "largest beat + length + 1";
    player.play();
    runToEnd(512);
    std::vector<int> pitches;
    for (const auto& s : probe->starts)
        pitches.push_back(s.pitch);
    EXPECT_EQ(pitches, (std::vector<int>{61, 62, 64, 65})) << "beats 1, then three on beat 2 in insertion order";
    ASSERT_EQ(probe->starts.size(), 4u);
    EXPECT_EQ(probe->starts[2].tag, 1) << "the track travels as the voice tag";
}

TEST_F(SynthPlayerTest, PlayWithNoEventsStaysStopped)
{
    player.play();
    EXPECT_TRUE(player.isStopped());
    block(512);
    block(512);
    EXPECT_TRUE(player.isStopped());
    EXPECT_DOUBLE_EQ(player.currentBeat(), 0.0);
    EXPECT_EQ(listener.finished.load(), 0);
}

TEST_F(SynthPlayerTest, PlaybackFinishesOnceAfterTheEndBeatAndResetsPosition)
{
    player.insertEvent(note(0, 1, 0, 60), 0);
    player.insertEvent(note(3, 1, 0, 64), 0);  // end beat 5
    player.play();
    EXPECT_FALSE(player.isStopped()) << "play is visible at once, before the next block";
    double lastBeatBeforeEnd = 0.0;
    while (listener.finished.load() == 0 && player.samplePosition() < 10 * kRate) {
        lastBeatBeforeEnd = player.currentBeat();
        block(441);
    }
    ASSERT_EQ(listener.finished.load(), 1);
    EXPECT_GT(lastBeatBeforeEnd, 5.0) << "finished only once the beat passed the end beat";
    EXPECT_LT(lastBeatBeforeEnd, 5.0 + 2 * 441.0 * 2 / kRate);
    EXPECT_TRUE(player.isStopped());
    EXPECT_DOUBLE_EQ(player.currentBeat(), 0.0);
    EXPECT_EQ(player.samplePosition(), 0);
    for (int i = 0; i < 20; ++i)
        block(441);
    EXPECT_EQ(listener.finished.load(), 1) << "reported once";
    EXPECT_EQ(probe->starts.size(), 2u);
}

TEST_F(SynthPlayerTest, TheListenerReadsTheTakeOfThePlaybackThatEnded)
{
    player.insertEvent(note(0, 1, 0, 60), 0);  // end beat 2
    uint32_t ended = 0;
    listener.onFinished = [&] { ended = player.playingTake(); };
    player.play(7);
    runToEnd(441);
    ASSERT_EQ(listener.finished.load(), 1);
    EXPECT_EQ(ended, 7u);
    // The number travels with the play command: until a block carries it
    // out, the player still names the playback that ended.
    player.play(8);
    EXPECT_EQ(player.playingTake(), 7u);
    block(441);
    EXPECT_EQ(player.playingTake(), 8u);
    listener.finished = 0;
    runToEnd(441);
    ASSERT_EQ(listener.finished.load(), 1);
    EXPECT_EQ(ended, 8u);
}

// Several passes of a table of loops over a score of a note every half beat
// (each its own pitch), played into from before the loop: every pass sounds
// exactly the notes starting inside the loop, none at or after its end; the
// loop comes round by itself, told once a pass with the player already back
// at its start; each pass begins the loop's length after the one before,
// within a block, and drifts no further over the passes; each note of a
// pass lies where the map puts it from the pass's start. Loops over the
// first bar, over bars 2-3, over the score's last two bars, at 100 BPM,
// from and to the middle of notes, over a tempo change (and one before it),
// and the passes after the tempo is set in the middle of one.
TEST_F(SynthPlayerTest, ALoopPlaysOnlyItsNotesOnEveryPass)
{
    struct Case {
        const char* name;
        double start;
        double end;
        double bps;
        int block;
        std::vector<std::pair<double, float>> tempos;  // tempo events (beat, beats per second)
        double setTempoInPass1;                         // setTempo in the first whole pass (0: none)
    };
    const Case cases[] = {
        {"bar 1", 0.0, 4.0, 2.0, 512, {}, 0.0},
        {"bars 2-3", 4.0, 12.0, 2.0, 441, {}, 0.0},
        {"the last two bars", 8.0, 16.0, 2.0, 300, {}, 0.0},
        {"at 100 BPM", 4.0, 8.0, 100.0 / 60.0, 512, {}, 0.0},
        {"from and to inside notes", 4.25, 7.75, 2.0, 256, {}, 0.0},
        {"over a tempo change", 4.0, 12.0, 2.0, 441, {{2.0, 3.0f}, {8.0, 5.0f}}, 0.0},
        {"after the tempo is set", 4.0, 8.0, 2.0, 512, {}, 3.0},
    };
    // Notes every half beat, 0 to 16 (the score's end), pitch 30 + 2 x beat.
    auto beatOf = [](int pitch) { return (pitch - 30) / 2.0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.stop();
        player.clearLoop();
        player.clearEvents();
        for (int i = 0; i < 32; ++i)
            player.insertEvent(note(i * 0.5, 0.5, 0, 30 + i), 0);
        for (const auto& [beat, bps] : c.tempos)
            player.insertEvent(note(beat, 0, 0, 0, 100, bps), 0);
        player.setTempoFactor(1.0);
        player.setTempo(c.bps);
        player.setLoop(c.start, c.end);
        player.seek(std::max(0.0, c.start - 1.5));
        block(c.block);
        probe->starts.clear();
        listener.wrapped = 0;
        listener.finished = 0;
        std::vector<double> beatsAtWraps;
        listener.onWrapped = [&] { beatsAtWraps.push_back(player.currentBeat()); };
        player.play();

        // The notes of each pass (the first: from where play began).
        std::vector<std::vector<SeqProbeInstrument::Start>> passes(1);
        int64_t lengthAfterChange = 0;
        for (int i = 0; i < 20000 && listener.wrapped.load() < 4; ++i) {
            const size_t seen = probe->starts.size();
            const int wrapsBefore = listener.wrapped.load();
            block(c.block);
            ASSERT_LE(listener.wrapped.load() - wrapsBefore, 1) << "two passes in one block";
            if (listener.wrapped.load() > wrapsBefore)
                passes.emplace_back();
            passes.back().insert(passes.back().end(), probe->starts.begin() + static_cast<std::ptrdiff_t>(seen),
                                 probe->starts.end());
            if (c.setTempoInPass1 > 0.0 && lengthAfterChange == 0 && listener.wrapped.load() == 1 &&
                player.currentBeat() > c.start + 1.0) {
                player.setTempo(c.setTempoInPass1);
                lengthAfterChange = player.sampleOfBeat(c.end) - player.sampleOfBeat(c.start);
            }
        }
        ASSERT_EQ(passes.size(), 5u) << "the loop did not come round four times";
        EXPECT_EQ(listener.finished.load(), 0) << "never while looping";
        ASSERT_EQ(beatsAtWraps.size(), 4u);
        const double blockBeats = c.block * 6.0 / kRate;  // at the fastest tempo of the cases
        for (double beat : beatsAtWraps) {
            EXPECT_GE(beat, c.start) << "the listener told before the player was back";
            EXPECT_LT(beat, c.start + blockBeats) << "the listener told before the player was back";
        }

        std::vector<int> expected;
        for (int i = 0; i < 32; ++i)
            if (i * 0.5 >= c.start && i * 0.5 < c.end)
                expected.push_back(30 + i);
        for (size_t p = 0; p < passes.size(); ++p) {
            SCOPED_TRACE("pass " + std::to_string(p));
            for (const auto& st : passes[p])
                EXPECT_LT(beatOf(st.pitch), c.end) << "a note from beyond the loop's end";
            if (p == 0 || p == 4)
                continue;  // begun before the loop, and only begun
            std::vector<int> pitches;
            for (const auto& st : passes[p])
                pitches.push_back(st.pitch);
            EXPECT_EQ(pitches, expected);
            if (pitches != expected)
                continue;
            // Each note where the map puts it from the pass's first.
            const int64_t first = passes[p].front().clock;
            const int64_t firstSample = player.sampleOfBeat(beatOf(passes[p].front().pitch));
            if (c.setTempoInPass1 > 0.0 && p == 1)
                continue;  // the tempo changed in it
            for (const auto& st : passes[p]) {
                const int64_t at = player.sampleOfBeat(beatOf(st.pitch)) - firstSample;
                EXPECT_NEAR(static_cast<double>(st.clock - first), static_cast<double>(at), c.block)
                    << "pitch " << st.pitch;
            }
        }
        // Pass after pass, the loop's length apart, and no drift.
        const int64_t length = player.sampleOfBeat(c.end) - player.sampleOfBeat(c.start);
        if (c.setTempoInPass1 > 0.0) {
            EXPECT_EQ(length, lengthAfterChange);
        }
        const size_t from = c.setTempoInPass1 > 0.0 ? 2 : 1;
        for (size_t p = from + 1; p <= 3; ++p) {
            ASSERT_FALSE(passes[p].empty());
            const int64_t apart = passes[p].front().clock - passes[from].front().clock;
            EXPECT_NEAR(static_cast<double>(apart), static_cast<double>((p - from) * length), c.block)
                << "pass " << p << " after pass " << from;
        }
    }
    listener.onWrapped = nullptr;
}

// A loop does nothing while the player is paused or stopped, wherever the
// position stands: no pass, no move, no note, nothing told. Playing, a
// position put past the loop's end goes on at the loop's start: its first
// note, none from beyond the end.
TEST_F(SynthPlayerTest, ALoopRunsOnlyWhilePlaying)
{
    for (int b = 0; b < 16; ++b)
        player.insertEvent(note(b, 1, 0, 60 + b), 0);
    player.setLoop(4, 8);
    for (const double at : {10.0, 8.0, 2.0}) {
        SCOPED_TRACE(at);
        player.seek(at);
        block(512);
        const uint32_t moves = player.blockState().moves;
        for (int i = 0; i < 100; ++i)
            block(512);
        EXPECT_EQ(listener.wrapped.load(), 0);
        EXPECT_EQ(player.blockState().moves, moves) << "the position was moved";
        EXPECT_DOUBLE_EQ(player.currentBeat(), at);
        EXPECT_TRUE(probe->starts.empty());
    }
    player.seek(10.0);
    player.play();
    block(512);
    EXPECT_EQ(listener.wrapped.load(), 1);
    EXPECT_DOUBLE_EQ(player.currentBeat(), 4.0 + 2.0 * 512 / kRate) << "from the loop's start, a block on";
    ASSERT_EQ(probe->starts.size(), 1u);
    EXPECT_EQ(probe->starts[0].pitch, 64) << "the loop's first note, in the same block";
    player.pause();
    block(512);
    const double paused = player.currentBeat();
    for (int i = 0; i < 100; ++i)
        block(512);
    EXPECT_EQ(listener.wrapped.load(), 1);
    EXPECT_DOUBLE_EQ(player.currentBeat(), paused);
}

// Eleven passes of a loop starting and ending inside notes and of one over
// the score's last bars, in blocks of 256 and 1024 frames and of random
// sizes, played from the loop's start: the loop goes round at its end's own
// sample, so the passes are told exactly the loop's length apart; every
// pass sounds each of the loop's notes once, none from beyond its end and
// none after the next pass has begun, each on its own sample; a note on the
// loop's start sounds at the very sample its pass begins.
TEST_F(SynthPlayerTest, EveryLoopPassLastsTheLoopToTheSample)
{
    struct Case {
        const char* name;
        double start;
        double end;
        int block;  // 0: random sizes up to 1024
    };
    const Case cases[] = {
        {"inside notes, 256", 4.25, 7.75, 256},
        {"inside notes, 1024", 4.25, 7.75, 1024},
        {"inside notes, random blocks", 4.25, 7.75, 0},
        {"the last bars, 256", 8.0, 16.0, 256},
        {"the last bars, 1024", 8.0, 16.0, 1024},
    };
    constexpr int kPasses = 11;
    const unsigned seed = vltest::testSeed();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sizes(1, 1024);
    // Notes every half beat, 0 to 16 (the score's end), pitch 30 + 2 x beat.
    auto beatOf = [](int pitch) { return (pitch - 30) / 2.0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
        halfBeatScore(4.0, c.start, c.end, c.start);
        listener.wrapped = 0;
        std::vector<int64_t> wraps;  // the synthesizer's clock at each pass told
        listener.onWrapped = [&] { wraps.push_back(synth.sampleClock()); };
        player.play();
        for (int i = 0; i < 100000 && static_cast<int>(wraps.size()) < kPasses; ++i)
            block(c.block > 0 ? c.block : sizes(rng));
        ASSERT_EQ(static_cast<int>(wraps.size()), kPasses) << "the loop did not come round often enough";
        EXPECT_EQ(listener.wrapped.load(), kPasses);

        const int64_t length = player.sampleOfBeat(c.end) - player.sampleOfBeat(c.start);
        for (size_t p = 1; p < wraps.size(); ++p)
            EXPECT_EQ(wraps[p] - wraps[p - 1], length) << "pass " << p;
        std::vector<int> expected;
        for (int i = 0; i < 32; ++i)
            if (i * 0.5 >= c.start && i * 0.5 < c.end)
                expected.push_back(30 + i);
        // Pass p runs from wraps[p - 1] (the first, from the start of play)
        // to wraps[p].
        const int64_t playedFrom = wraps[0] - length;
        for (size_t p = 0; p < wraps.size(); ++p) {
            SCOPED_TRACE("pass " + std::to_string(p + 1));
            const int64_t from = p == 0 ? playedFrom : wraps[p - 1];
            std::vector<int> pitches;
            for (const auto& st : probe->starts) {
                if (st.clock < from || st.clock >= wraps[p])
                    continue;
                pitches.push_back(st.pitch);
                const int64_t due = player.sampleOfBeat(beatOf(st.pitch)) - player.sampleOfBeat(c.start);
                EXPECT_EQ(st.clock - from, due) << "pitch " << st.pitch << " off its sample";
            }
            EXPECT_EQ(pitches, expected);
        }
    }
    listener.onWrapped = nullptr;
}

// Every note and click starts on the sample of its beat, whatever the block
// size, in each situation of a take: the count-in's clicks (live events)
// and the music after them, the passes of a loop starting and ending inside
// notes and of one over the score's last bars, a start from a note the
// player was put on, and a score that changes its tempo. The score has a
// note every half beat (pitch 30 + 2 x beat), the count-in a click a beat
// (pitch 20 + the beats before the resume point). A start's position is
// the synthesizer's sample plus the base the player's position had over
// it, which moves at each pass of a loop.
TEST_F(SynthPlayerTest, EveryEventSoundsOnTheSampleOfItsBeat)
{
    enum Situation { kCountIn, kLoopInsideNotes, kLoopOverTheLastBars, kFromANote, kTempoChanges };
    const char* const names[] = {"the count-in and the music after it", "a loop inside notes",
                                 "a loop over the last bars", "a start from a note", "tempo changes"};
    auto beatOf = [](int pitch) { return (pitch - 30) / 2.0; };
    for (const int frames : {64, 256, 1024, 4096}) {
        for (const Situation situation : {kCountIn, kLoopInsideNotes, kLoopOverTheLastBars, kFromANote, kTempoChanges}) {
            SCOPED_TRACE(std::string(names[situation]) + ", blocks of " + std::to_string(frames));
            const bool looped = situation == kLoopInsideNotes || situation == kLoopOverTheLastBars;
            const double loopStart = situation == kLoopInsideNotes ? 4.25 : 8.0;
            const double loopEnd = situation == kLoopInsideNotes ? 7.75 : 16.0;
            halfBeatScore(situation == kCountIn ? 1.2 : 4.0, loopStart, loopEnd, 0.0);
            if (!looped)
                player.clearLoop();
            if (situation == kTempoChanges) {
                player.insertEvent(note(2.0, 0, 0, 0, 100, 3.0f), 0);
                player.insertEvent(note(5.25, 0, 0, 0, 100, 1.5f), 0);
            }
            player.seek(situation == kFromANote ? 5.5 : (looped ? loopStart : 0.0));
            // The count-in's clicks, where the player maps them once it has moved back.
            std::vector<int64_t> clickAt;
            clicks->starts.clear();
            if (situation == kCountIn) {
                player.shiftReferenceBeat(8.0);
                for (int b = -8; b < 0; ++b) {
                    player.addLiveEvent(note(b, 0.05, 1, 20 - b));
                    clickAt.push_back(player.sampleOfBeat(b));
                }
            }
            block(frames);
            probe->starts.clear();
            // The base of the position over the synthesizer's clock, from
            // each clock on.
            std::vector<std::pair<int64_t, int64_t>> bases{{0, player.samplePosition() - synth.sampleClock()}};
            listener.onWrapped = [&] { bases.emplace_back(synth.sampleClock(), player.samplePosition() - synth.sampleClock()); };
            auto positionOf = [&](int64_t clock) {
                auto it = std::upper_bound(bases.begin(), bases.end(), clock,
                                           [](int64_t c, const std::pair<int64_t, int64_t>& b) { return c < b.first; });
                return clock + std::prev(it)->second;
            };
            listener.finished = 0;
            player.play();
            for (int i = 0; i < 30 * kRate / frames && listener.finished.load() == 0 && bases.size() < 4; ++i)
                block(frames);
            listener.onWrapped = nullptr;
            if (looped)
                EXPECT_EQ(bases.size(), 4u) << "three passes";
            else
                EXPECT_EQ(listener.finished.load(), 1) << "played to its end";

            ASSERT_FALSE(probe->starts.empty());
            for (const auto& st : probe->starts)
                EXPECT_EQ(positionOf(st.clock), player.sampleOfBeat(beatOf(st.pitch)))
                    << "the note at beat " << beatOf(st.pitch);
            if (situation == kCountIn) {
                ASSERT_EQ(clicks->starts.size(), clickAt.size());
                for (size_t i = 0; i < clickAt.size(); ++i)
                    EXPECT_EQ(positionOf(clicks->starts[i].clock), clickAt[i]) << "click " << i + 1;
                // At 72 a minute a beat is 36750 frames: eight gaps of a beat,
                // the last from the last click to the music's first note.
                for (size_t i = 1; i < clickAt.size(); ++i)
                    EXPECT_EQ(clicks->starts[i].clock - clicks->starts[i - 1].clock, 36750) << "click " << i + 1;
                EXPECT_EQ(probe->starts.front().clock - clicks->starts.back().clock, 36750)
                    << "the first note a beat after the last click";
            }
            player.pause();
            block(frames);
        }
    }
}

// A control carried out just before a count-in click's sample: at the
// start of the block before the one that holds it, or of the block that
// holds it. Pause (played on at once), a seek a quarter of a beat back and
// a tempo change (72 to 90 a minute) each leave the clicks still planned:
// each of those sounds once, on the sample its beat has under the map in
// force when it sounds. Cleared with the control (as the audio engine's
// Pause and seek clear them), or cleared alone, none of them sounds. Every
// click before the control sounded once, on its sample. The count-in: a
// click a beat from beat -8 to -1 (pitch 20 + the beats before the resume
// point); the control comes before the third.
TEST_F(SynthPlayerTest, AControlJustBeforeACountInClickKeepsTheClicksStillPlannedOnTheirSamples)
{
    enum Control { kPause, kPauseClearing, kSeek, kSeekClearing, kTempo, kClear };
    const char* const controlNames[] = {"Pause", "Pause with the live events cleared", "a seek",
                                        "a seek with the live events cleared", "a tempo change",
                                        "the live events cleared"};
    enum Landing { kBlockBefore, kBlockHolding };
    const char* const landingNames[] = {"in the block before the click's", "in the block of the click"};
    const unsigned seed = vltest::testSeed();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sizes(1, 4096);
    constexpr double kTargetBeat = -6.0;
    using Click = std::pair<int, int64_t>;  // pitch, position
    for (const int frames : {64, 100, 128, 256, 441, 1024, 4096, 0}) {
        for (const Control control : {kPause, kPauseClearing, kSeek, kSeekClearing, kTempo, kClear}) {
            for (const Landing landing : {kBlockBefore, kBlockHolding}) {
                SCOPED_TRACE(std::string(controlNames[control]) + " " + landingNames[landing] + ", blocks of " +
                             (frames > 0 ? std::to_string(frames) : "random sizes, seed " + std::to_string(seed)));
                halfBeatScore(1.2, 0.0, 0.0, 0.0);
                player.clearLoop();
                player.shiftReferenceBeat(8.0);
                std::vector<Click> planned;
                for (int b = -8; b < 0; ++b) {
                    player.addLiveEvent(note(b, 0.05, 1, 20 - b));
                    planned.push_back({20 - b, player.sampleOfBeat(b)});
                }
                const int64_t clickAt = player.sampleOfBeat(kTargetBeat);
                clicks->starts.clear();
                // Each click heard, at the position it sounded on: the
                // synthesizer's sample plus the position's base in its block.
                std::vector<Click> heard;
                auto playOne = [&](int size) {
                    const size_t seen = clicks->starts.size();
                    block(size);
                    const int64_t base = player.samplePosition() - synth.sampleClock();
                    for (size_t i = seen; i < clicks->starts.size(); ++i)
                        heard.push_back({clicks->starts[i].pitch, clicks->starts[i].clock + base});
                };
                auto draw = [&] { return frames > 0 ? frames : sizes(rng); };
                int size = draw();
                int following = draw();
                bool sent = false;
                int64_t sentAt = 0;
                size_t heardBefore = 0;
                std::vector<Click> expectedAfter;
                player.play();
                for (int i = 0; i < 20 * kRate / 64 && player.currentBeat() < -0.5; ++i) {
                    const int64_t at = player.samplePosition();
                    const bool lands = landing == kBlockHolding ? at <= clickAt && clickAt < at + size
                                                                : at + size <= clickAt && clickAt < at + size + following;
                    if (!sent && lands) {
                        sent = true;
                        sentAt = at;
                        heardBefore = heard.size();
                        switch (control) {
                        case kPause: player.pause(); break;
                        case kPauseClearing: player.clearLiveEvents(); player.pause(); break;
                        case kSeek: player.seek(player.currentBeat() - 0.25); break;
                        case kSeekClearing: player.clearLiveEvents(); player.seek(player.currentBeat() - 0.25); break;
                        case kTempo: player.setTempo(1.5); break;
                        case kClear: player.clearLiveEvents(); break;
                        }
                        playOne(size);
                        if (control == kPause || control == kPauseClearing) {
                            ASSERT_TRUE(player.isStopped());
                            ASSERT_EQ(player.samplePosition(), at) << "paused where it stood";
                            player.play();
                        }
                        // The clicks not heard before the control, where the
                        // map now puts them.
                        const bool kept = control == kPause || control == kSeek || control == kTempo;
                        for (const Click& c : planned)
                            if (kept && c.second >= sentAt)
                                expectedAfter.push_back({c.first, player.sampleOfBeat(20 - c.first)});
                    } else {
                        playOne(size);
                    }
                    size = following;
                    following = draw();
                }
                ASSERT_TRUE(sent) << "no block came before the click";
                ASSERT_GE(player.currentBeat(), -0.5) << "the count-in did not play through";
                std::vector<Click> before;
                for (const Click& c : planned)
                    if (c.second < sentAt)
                        before.push_back(c);
                ASSERT_EQ(before.size(), 2u);
                EXPECT_EQ(std::vector<Click>(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(
                                                                std::min(heardBefore, heard.size()))),
                          before)
                    << "the clicks before the control";
                std::vector<Click> after(heard.begin() + static_cast<std::ptrdiff_t>(std::min(heardBefore, heard.size())),
                                         heard.end());
                EXPECT_EQ(after, expectedAfter) << "the clicks from the control on (pitch, position)";
                if (control == kTempo) {
                    ASSERT_EQ(expectedAfter.size(), 6u);
                    EXPECT_EQ(expectedAfter.back().second - expectedAfter.front().second, 5 * 29400)
                        << "at 90 a minute, a beat is 29400 frames";
                }
                player.pause();
                block(64);
            }
        }
    }
}

// An event on a block's last frame whose time, its sample s over the rate,
// gives back a hair more than s (s / rate * rate > s): a count-in click (a
// live event) or a score note. It sounds on that frame, in that block, so a
// control carried out at the next block's start, which empties the
// synthesizer's queue, finds nothing of it there: Pause (played on at
// once), a seek a quarter of a beat on, and a tempo change (72 to 90 a
// minute) each leave it sounded once, on its sample. Blocks of 64 to 4096
// frames; the count-in: a click a beat from beat -8 to -1 (pitch 20 + the
// beats before the resume point) and the one on the last frame (pitch 90).
TEST_F(SynthPlayerTest, AnEventOnABlocksLastFrameSoundsThereBeforeAControlAtTheNextBlock)
{
    enum Kind { kClick, kNote };
    const char* const kindNames[] = {"a count-in click", "a score note"};
    enum Control { kPause, kSeek, kTempo };
    const char* const controlNames[] = {"Pause", "a seek", "a tempo change"};
    constexpr int kPitch = 90;
    const auto hairAbove = [](int64_t s) { return static_cast<double>(s) / kRate * kRate > static_cast<double>(s); };
    for (const int frames : {64, 128, 256, 512, 1024, 2048, 4096}) {
        for (const Kind kind : {kClick, kNote}) {
            for (const Control control : {kPause, kSeek, kTempo}) {
                SCOPED_TRACE(std::string(kindNames[kind]) + ", then " + controlNames[control] + ", blocks of " +
                             std::to_string(frames));
                // Each case on its own: a failed one does not hide the others.
                [&] {
                    // Stopped at beat 0, 72 a minute; notes at beats 0 and 8 keep the music going.
                    player.stop();
                    player.clearLoop();
                    player.clearEvents();
                    player.insertEvent(note(0.0, 0.5, 0, 30), 0);
                    player.insertEvent(note(8.0, 0.5, 0, 31), 0);
                    player.setTempoFactor(1.0);
                    player.setTempo(1.2);
                    player.seek(0.0);
                    if (kind == kClick)
                        player.shiftReferenceBeat(8.0);
                    block(256);
                    // The synthesizer's clock stands still until Play: the
                    // blocks from here start on multiples of the block size
                    // after it. The event's sample on that clock: a block's
                    // last frame, two blocks on at least.
                    const int64_t clock0 = synth.sampleClock();
                    const int64_t base = player.samplePosition() - clock0;
                    int64_t s = clock0 + 2 * frames - 1;
                    while (!hairAbove(s))
                        s += frames;
                    const double beat = player.beatOfSample(s + base);
                    ASSERT_EQ(player.sampleOfBeat(beat), s + base) << "the event's beat lands on its sample";
                    if (kind == kClick) {
                        ASSERT_LT(beat, 0.0) << "inside the count-in";
                        std::vector<std::pair<double, int>> count;
                        for (int b = -8; b < 0; ++b)
                            count.push_back({b, 20 - b});
                        count.push_back({beat, kPitch});
                        std::sort(count.begin(), count.end());
                        for (const auto& [b, pitch] : count)
                            player.addLiveEvent(note(b, 0.05, 1, pitch));
                    } else {
                        ASSERT_GT(beat, 0.0);
                        ASSERT_LT(beat, 8.0);
                        player.insertEvent(note(beat, 0.5, 0, kPitch), 0);
                    }
                    SeqProbeInstrument* heard = kind == kClick ? clicks : probe;
                    const auto starts = [&] {
                        std::vector<int64_t> at;
                        for (const auto& st : heard->starts)
                            if (st.pitch == kPitch)
                                at.push_back(st.clock);
                        return at;
                    };
                    probe->starts.clear();
                    clicks->starts.clear();
                    player.play();
                    int64_t holding = -1;
                    for (int i = 0; i < 1000 && holding < 0; ++i) {
                        const int64_t at = synth.sampleClock();
                        block(frames);
                        if (at <= s && s < at + frames)
                            holding = at;
                    }
                    ASSERT_EQ(s - holding, frames - 1) << "the event on the last frame of the block from " << holding;
                    EXPECT_EQ(starts(), std::vector<int64_t>{s}) << "sounded on its frame, in its block";
                    EXPECT_EQ(synth.pendingMessage().type, kVLMessageEmpty) << "nothing left for the next block";
                    switch (control) {
                    case kPause: player.pause(); break;
                    case kSeek: player.seek(player.currentBeat() + 0.25); break;
                    case kTempo: player.setTempo(1.5); break;
                    }
                    block(frames);
                    if (control == kPause) {
                        ASSERT_TRUE(player.isStopped());
                        player.play();
                    }
                    for (int i = 0; i < 4; ++i)
                        block(frames);
                    EXPECT_EQ(starts(), std::vector<int64_t>{s}) << "sounded once, on its sample";
                    player.pause();
                    block(64);
                }();
            }
        }
    }
}

// A loop of exactly a block's length, or of half of one, ends every block
// right on its end. Stop, Pause and a seek sent while it plays are each
// carried out at the start of the next block, which first goes round (the
// block before reached the end): the player stops, pauses or moves, and no
// pass is told after it.
TEST_F(SynthPlayerTest, ALoopThatDividesTheBlockStillTakesItsControls)
{
    enum Control { kStop, kPause, kSeek };
    const char* const names[] = {"Stop", "Pause", "a seek"};
    for (const int frames : {256, 1024}) {
        for (const int divisor : {1, 2}) {
            for (const Control control : {kStop, kPause, kSeek}) {
                const int loopFrames = frames / divisor;
                SCOPED_TRACE(std::string(names[control]) + ", a loop of " + std::to_string(loopFrames) +
                             " frames in blocks of " + std::to_string(frames));
                // At 2 beats a second a beat is 22050 frames.
                const double start = 1.0;
                const double end = start + loopFrames / 22050.0;
                halfBeatScore(2.0, start, end, start);
                ASSERT_EQ(player.sampleOfBeat(end) - player.sampleOfBeat(start), loopFrames);
                listener.wrapped = 0;
                player.play();
                for (int i = 0; i < 20; ++i)
                    block(frames);
                ASSERT_GE(listener.wrapped.load(), 19 * divisor) << "the loop goes round every block";
                switch (control) {
                case kStop: player.stop(); break;
                case kPause: player.pause(); break;
                case kSeek: player.seek(0.0); break;
                }
                block(frames);
                const int told = listener.wrapped.load();
                for (int i = 0; i < 20; ++i)
                    block(frames);
                if (control == kSeek) {
                    EXPECT_FALSE(player.isStopped());
                    EXPECT_NEAR(player.currentBeat(), 21.0 * frames / 22050.0, 1e-9) << "played on from beat 0";
                    EXPECT_EQ(listener.wrapped.load(), told) << "no pass after the seek";
                } else {
                    EXPECT_TRUE(player.isStopped());
                    EXPECT_EQ(listener.wrapped.load(), told) << "no pass after the control";
                    EXPECT_DOUBLE_EQ(player.currentBeat(), control == kStop ? 0.0 : start) << "where it stands";
                }
            }
        }
    }
}

// Loop cleared as the player nears the loop's end, in blocks of 256 and
// 1024 frames. Cleared before the block that reaches the end, the music goes
// straight on past it. Cleared in that block (the main thread may send it
// at any moment of it) it is carried out once the loop has gone round,
// whether it came before or after the pass that went round: the loop plays
// once more, from its start, and then the music goes on past the end.
TEST_F(SynthPlayerTest, ALoopClearedAsItsEndNearsPlaysOnceMoreOnlyFromTheBlockThatReachesIt)
{
    enum When { kBeforeTheBlock, kInTheBlockBeforeTheWrap, kInTheBlockAfterTheWrap };
    struct Case {
        const char* name;
        When when;
        int block;
    };
    const Case cases[] = {
        {"before the block, 256", kBeforeTheBlock, 256},
        {"in the block before the pass that goes round, 256", kInTheBlockBeforeTheWrap, 256},
        {"in the block after the pass that went round, 256", kInTheBlockAfterTheWrap, 256},
        {"before the block, 1024", kBeforeTheBlock, 1024},
        {"in the block before the pass that goes round, 1024", kInTheBlockBeforeTheWrap, 1024},
        {"in the block after the pass that went round, 1024", kInTheBlockAfterTheWrap, 1024},
    };
    // Notes every half beat, pitch 30 + 2 x beat; the loop over beats 4 to 8
    // (pitches 38 to 45), played from beat 6 (the end lies inside a block).
    std::vector<int> straightOn = {42, 43, 44, 45, 46, 47, 48};
    std::vector<int> onceMore = {42, 43, 44, 45, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        halfBeatScore(2.0, 4.0, 8.0, 6.0);
        listener.wrapped = 0;
        const int64_t end = player.sampleOfBeat(8.0);
        player.play();
        bool cleared = false;
        for (int i = 0; i < 2000 && (probe->starts.empty() || probe->starts.back().pitch < 48); ++i) {
            const int64_t at = player.samplePosition();
            const bool reaches = !cleared && at < end && end <= at + c.block;
            if (reaches && c.when == kBeforeTheBlock) {
                player.clearLoop();
                cleared = true;
            }
            // The block, stretch by stretch, as the audio engine plays it.
            for (int done = 0; done < c.block;) {
                const int n = player.process(c.block - done);
                if (reaches && c.when == kInTheBlockAfterTheWrap && listener.wrapped.load() == 1 && !cleared) {
                    player.clearLoop();
                    cleared = true;
                }
                player.renderStereo(n, out.data() + 2 * done);
                done += n;
                if (reaches && c.when == kInTheBlockBeforeTheWrap && !cleared) {
                    player.clearLoop();
                    cleared = true;
                }
            }
        }
        ASSERT_TRUE(cleared) << "no block reached the loop's end";
        std::vector<int> pitches;
        for (const auto& st : probe->starts)
            pitches.push_back(st.pitch);
        const bool goesOn = c.when == kBeforeTheBlock;
        EXPECT_EQ(pitches, goesOn ? straightOn : onceMore);
        EXPECT_EQ(listener.wrapped.load(), goesOn ? 0 : 1);
    }
}

TEST_F(SynthPlayerTest, SeekLandsOnTheBeatAndPlaysItsEventsAtOnce)
{
    for (int b = 0; b < 8; ++b)
        player.insertEvent(note(b, 0.5, 0, 60 + b), 0);
    player.seek(3.0);
    EXPECT_DOUBLE_EQ(player.currentBeat(), 3.0) << "visible before the next block";
    EXPECT_EQ(player.samplePosition(), 3 * kRate / 2);
    block(256);
    EXPECT_DOUBLE_EQ(player.currentBeat(), 3.0);
    EXPECT_EQ(player.currentIndex(), 3);
    player.play();
    block(256);
    ASSERT_EQ(probe->starts.size(), 1u);
    EXPECT_EQ(probe->starts[0].pitch, 63);
    EXPECT_EQ(probe->starts[0].clock, 3 * kRate / 2) << "the event at the sought beat sounds in the first block";
    EXPECT_DOUBLE_EQ(player.previousEventBeat(), 3.0);
    EXPECT_DOUBLE_EQ(player.nextEventBeat(), 4.0);
}

TEST_F(SynthPlayerTest, TempoChangeKeepsPositionsContinuousAndBeatsOnFixedSamples)
{
    // 2 beats/s up to beat 4, then 4 beats/s: beat 4 at 2 s, beat 6 at 2.5 s.
    for (int b = 0; b < 8; ++b)
        player.insertEvent(note(b, 1, 0, 60 + b, 100, b == 4 ? 4.0f : 0.0f), 0);
    EXPECT_EQ(player.sampleOfBeat(4.0), 2 * kRate);
    EXPECT_EQ(player.sampleOfBeat(6.0), 5 * kRate / 2);
    EXPECT_EQ(player.totalSamples(), player.sampleOfBeat(9.0) + VLSynthPlayer::kTakeMarginFrames);

    player.play();
    double previous = player.currentBeat();
    int64_t previousSample = player.samplePosition();
    while (listener.finished.load() == 0) {
        block(300);
        if (listener.finished.load() != 0)
            break;
        const double b = player.currentBeat();
        const int64_t s = player.samplePosition();
        ASSERT_EQ(s - previousSample, 300) << "the recording position runs with the clock";
        const double step = b - previous;
        const double tempo = previous >= 4.0 ? 4.0 : (b <= 4.0 ? 2.0 : -1.0);
        if (tempo > 0)
            ASSERT_NEAR(step, tempo * 300 / kRate, 1e-9) << "at beat " << previous;
        else
            ASSERT_TRUE(step > 2.0 * 300 / kRate && step < 4.0 * 300 / kRate) << "across the change";
        previous = b;
        previousSample = s;
    }
    ASSERT_EQ(probe->starts.size(), 8u);
    for (const auto& st : probe->starts)
        EXPECT_EQ(st.clock, player.sampleOfBeat(st.pitch - 60)) << "pitch " << st.pitch;

    // A seek past the change maps beat 6 to the same sample as playing through.
    player.seek(5.0);
    block(300);
    EXPECT_EQ(player.samplePosition(), player.sampleOfBeat(5.0));
    EXPECT_EQ(player.sampleOfBeat(5.0), 9 * kRate / 4);
}

TEST_F(SynthPlayerTest, SetTempoMidPlayKeepsTheBeatAndRescalesTheMap)
{
    for (int b = 0; b < 8; ++b)
        player.insertEvent(note(b, 1, 0, 60 + b), 0);
    player.play();
    for (int i = 0; i < 100; ++i)
        block(441);  // 1 s: beat 2
    const double before = player.currentBeat();
    EXPECT_NEAR(before, 2.0, 1e-9);
    player.setTempoFactor(0.5);
    player.setTempo(2.0);  // 1 beat/s in force
    EXPECT_NEAR(player.currentBeat(), before, 1e-9);
    EXPECT_NEAR(player.tempo(), 1.0, 1e-12);
    block(441);
    EXPECT_NEAR(player.currentBeat(), before + 1.0 * 441 / kRate, 1e-9) << "no jump at the change";
    EXPECT_EQ(player.samplePosition(), player.sampleOfBeat(player.currentBeat()));
    EXPECT_EQ(player.sampleOfBeat(4.0), 4 * kRate) << "the whole map follows the new tempo";
    EXPECT_EQ(player.totalSamples(), 9 * kRate + VLSynthPlayer::kTakeMarginFrames);
}

TEST_F(SynthPlayerTest, TempoOutsideTheRangeIsIgnored)
{
    player.insertEvent(note(0, 1, 0, 60), 0);
    struct Case {
        double factor;
        double bps;
        double expected;
    };
    const Case cases[] = {{0.05, 1.0, 2.0}, {1.0, 40.0, 2.0}, {1.0, 32.0, 32.0}, {0.5, 0.2, 0.1}, {0.5, 0.1, 0.1}};
    for (const Case& c : cases) {
        player.setTempoFactor(c.factor);
        player.setTempo(c.bps);
        block(64);
        EXPECT_DOUBLE_EQ(player.tempo(), c.expected) << "factor " << c.factor << " tempo " << c.bps;
    }
}

TEST_F(SynthPlayerTest, RestoreTempoAppliesTheFactorOnlyWithinTheRange)
{
    // The tempo restored is that of the event the player goes back to (2
    // beats per second here); the factor is applied as setTempo applies it.
    player.insertEvent(note(0, 1, 0, 60, 100, 2.0f), 0);
    for (int b = 1; b < 4; ++b)
        player.insertEvent(note(b, 1, 0, 60 + b), 0);
    struct Case {
        double factor;
        double expected;  // tempo after restoreTempo
    };
    const Case cases[] = {{0.01, 2.0}, {0.5, 1.0}, {20.0, 1.0}, {16.0, 32.0}, {0.05, 0.1}, {0.04, 0.1}};
    for (const Case& c : cases) {
        player.setTempoFactor(c.factor);
        player.restoreTempo();
        block(64);
        EXPECT_DOUBLE_EQ(player.tempo(), c.expected) << "factor " << c.factor;
        EXPECT_DOUBLE_EQ(player.tempoFactor() * 2.0, c.expected) << "factor " << c.factor;
    }
}

TEST_F(SynthPlayerTest, PitchZeroEventChangesTempoWithoutSounding)
{
    player.insertEvent(note(0, 1, 0, 60), 0);
    player.insertEvent(note(1, 0, 0, 0, 100, 1.0f), 0);  // tempo only
    player.insertEvent(note(2, 1, 0, 62), 0);
    EXPECT_EQ(player.sampleOfBeat(2.0), kRate / 2 + kRate);
    player.play();
    runToEnd(441);
    ASSERT_EQ(probe->starts.size(), 2u);
    EXPECT_EQ(probe->starts[1].pitch, 62);
    EXPECT_EQ(probe->starts[1].clock, 3 * kRate / 2);
}

TEST_F(SynthPlayerTest, TrackVolumeScalesVelocityAndZeroMutes)
{
    struct Case {
        int track;
        float volume;
        int velocity;
        int expected;  // -1: no note
    };
    const Case cases[] = {{0, 1.0f, 100, 100}, {1, 0.5f, 101, 50}, {2, 0.0f, 100, -1}, {3, 0.25f, 127, 31}};
    for (const Case& c : cases) {
        player.setTrackVolume(c.track, c.volume);
        player.insertEvent(note(c.track, 0.5, 0, 60 + c.track, c.velocity), c.track);
    }
    player.play();
    runToEnd(512);
    for (const Case& c : cases) {
        auto it = std::find_if(probe->starts.begin(), probe->starts.end(),
                               [&](const auto& s) { return s.pitch == 60 + c.track; });
        if (c.expected < 0) {
            EXPECT_EQ(it, probe->starts.end()) << "a silenced track takes no voice";
        } else {
            ASSERT_NE(it, probe->starts.end()) << "track " << c.track;
            EXPECT_EQ(it->velocity, c.expected) << "track " << c.track;
        }
    }
}

TEST_F(SynthPlayerTest, ClickEventsPlayLikeAnyOther)
{
    // A metronome bar of 4: accent then plain clicks, on their own instrument and track.
    player.insertEvent(note(0, 2, 0, 60), 0);
    for (int b = 0; b < 4; ++b)
        player.insertEvent(note(b, 0.1, 1, b == 0 ? 46 : 47, b == 0 ? 127 : 100), 2);
    player.setTrackVolume(2, 0.5f);
    player.play();
    runToEnd(256);
    ASSERT_EQ(clicks->starts.size(), 4u);
    for (int b = 0; b < 4; ++b) {
        const auto& s = clicks->starts[static_cast<size_t>(b)];
        EXPECT_EQ(s.pitch, b == 0 ? 46 : 47);
        EXPECT_EQ(s.velocity, b == 0 ? 63 : 50) << "click volume follows its track";
        EXPECT_GE(s.clock, player.sampleOfBeat(b));
        EXPECT_LT(s.clock, player.sampleOfBeat(b) + 256);
    }
    EXPECT_EQ(probe->starts.size(), 1u);
}

TEST_F(SynthPlayerTest, LiveEventSoundsAtTheTimeOfItsBeat)
{
    // Live events are posted while score events remain to be dispatched.
    player.insertEvent(note(0, 1, 0, 40), 0);
    player.insertEvent(note(11, 1, 0, 41), 0);
    player.addLiveEvent(note(10, 1, 1, 70));
    player.play();
    runToEnd(1000);
    ASSERT_EQ(clicks->starts.size(), 1u);
    EXPECT_GE(clicks->starts[0].clock, player.sampleOfBeat(10.0));
    EXPECT_LT(clicks->starts[0].clock, player.sampleOfBeat(10.0) + 1000);
}

TEST_F(SynthPlayerTest, ShiftReferenceBeatRunsACountInBeforeTheScore)
{
    player.insertEvent(note(0, 1, 0, 60), 0);
    player.insertEvent(note(1, 1, 0, 61), 0);
    player.shiftReferenceBeat(2.0);
    EXPECT_DOUBLE_EQ(player.currentBeat(), -2.0);
    block(128);
    EXPECT_DOUBLE_EQ(player.currentBeat(), -2.0);
    EXPECT_EQ(player.samplePosition(), -kRate);
    player.addLiveEvent(note(-2, 1, 1, 47));
    player.addLiveEvent(note(-1, 1, 1, 47));
    player.play();
    runToEnd(128);
    ASSERT_EQ(clicks->starts.size(), 2u);
    ASSERT_EQ(probe->starts.size(), 2u);
    // The synthesizer's clock started at 0 for beat -2: beat 0 is one second later.
    EXPECT_GE(probe->starts[0].clock, kRate);
    EXPECT_LT(probe->starts[0].clock, kRate + 128);
    EXPECT_GE(clicks->starts[1].clock, kRate / 2);
    EXPECT_LT(clicks->starts[1].clock, kRate / 2 + 128);
}

TEST_F(SynthPlayerTest, CountInRunsAtTheTempoOfTheResumePoint)
{
    // A ritardando over the bar before beat 8 (2 beats per second, then 1.8,
    // 1.6, 1.4 and 1.2 from beat 4 on). Resuming at beat 8 with a count-in of
    // two bars and a lead-in of two beats before it, every click and lead-in
    // note is spaced at the tempo in force at beat 8, 1.2 beats per second,
    // and the score goes on from beat 8 at that tempo.
    const float tempos[8] = {2.0f, 0.0f, 0.0f, 0.0f, 1.8f, 1.6f, 1.4f, 1.2f};
    for (int b = 0; b < 12; ++b)
        player.insertEvent(note(b, 1, 0, 40 + b, 100, b < 8 ? tempos[b] : 0.0f), 0);
    // Positions are whole samples, but a position put on a beat stands on it.
    player.seek(8.0);
    player.shiftReferenceBeat(8.0);
    EXPECT_EQ(player.currentBeat(), 0.0);
    player.shiftReferenceBeat(2.0);
    EXPECT_EQ(player.currentBeat(), -2.0);
    const int64_t beatFrames = 36750;  // frames a beat at the resume point, 44100 / 1.2
    EXPECT_EQ(player.samplePosition(), player.sampleOfBeat(8.0) - 10 * beatFrames);
    for (int b = -2; b < 8; ++b)
        player.addLiveEvent(note(b, 0.05, 1, b < 0 ? 30 : 47));
    block(64);
    EXPECT_EQ(player.currentBeat(), -2.0) << "the audio thread's count-in agrees";
    player.play();
    runToEnd(64);
    ASSERT_EQ(clicks->starts.size(), 10u);
    for (size_t i = 1; i < clicks->starts.size(); ++i)
        EXPECT_EQ(clicks->starts[i].clock - clicks->starts[i - 1].clock, beatFrames) << "click " << i;
    ASSERT_EQ(probe->starts.size(), 4u) << "beats 8 to 11";
    EXPECT_EQ(probe->starts[0].pitch, 48);
    EXPECT_EQ(probe->starts[0].clock - clicks->starts.back().clock, beatFrames)
        << "the score resumes one beat after the last click";
    EXPECT_EQ(probe->starts[1].clock - probe->starts[0].clock, beatFrames);
}

TEST_F(SynthPlayerTest, SeekAfterLiveEventsResumesWhereTheCountInWouldEnd)
{
    player.insertEvent(note(0, 1, 0, 60), 0);
    player.insertEvent(note(4, 1, 0, 64), 0);
    player.seekAfterLiveEvents();  // none: nothing moves
    block(128);
    EXPECT_DOUBLE_EQ(player.currentBeat(), 0.0);
    player.shiftReferenceBeat(3.0);
    player.addLiveEvent(note(-3, 1, 1, 46));
    player.addLiveEvent(note(-2, 1, 1, 47));
    player.addLiveEvent(note(-1, 1, 1, 47));
    player.play();
    for (int i = 0; i < 40; ++i)
        block(441);  // 0.4 s into the count-in
    player.pause();
    player.seekAfterLiveEvents();
    EXPECT_DOUBLE_EQ(player.currentBeat(), 0.0) << "visible at once";
    player.clearLiveEvents();
    block(441);
    EXPECT_DOUBLE_EQ(player.currentBeat(), 0.0);
    EXPECT_EQ(player.samplePosition(), 0);
    player.play();
    runToEnd(441);
    EXPECT_EQ(clicks->starts.size(), 1u) << "only the click before the pause";
    ASSERT_EQ(probe->starts.size(), 2u);
    EXPECT_EQ(probe->starts[0].clock, 0);
}

TEST_F(SynthPlayerTest, PauseHoldsTheBeatAndPlayResumes)
{
    for (int b = 0; b < 4; ++b)
        player.insertEvent(note(b, 1, 0, 60 + b), 0);
    player.play();
    for (int i = 0; i < 60; ++i)
        block(441);  // 0.6 s: beat 1.2
    player.pause();
    EXPECT_TRUE(player.isStopped());
    block(441);
    const double held = player.currentBeat();
    for (int i = 0; i < 20; ++i)
        block(441);
    EXPECT_DOUBLE_EQ(player.currentBeat(), held);
    player.play();
    runToEnd(441);
    ASSERT_EQ(probe->starts.size(), 4u);
    EXPECT_EQ(probe->starts[2].pitch, 62);
}

// The listener reads and changes the player, and reads results from the
// engine (standing in for the evaluator), from inside the audio pass.
TEST_F(SynthPlayerTest, ListenerCallsBackIntoThePlayerInsideThePass)
{
    player.insertEvent(note(0, 1, 0, 60), 0);
    player.addLiveEvent(note(30, 1, 1, 47));  // never reached
    std::vector<int> results;
    results.reserve(8);
    bool stoppedSeen = false;
    double beatSeen = -1;
    listener.onFinished = [&] {
        player.clearLiveEvents();
        stoppedSeen = player.isStopped();
        beatSeen = player.currentBeat();
        results.push_back(player.samplePosition());
        results.push_back(player.currentIndex());
    };
    player.play();
    runToEnd(512, 2000);
    ASSERT_EQ(listener.finished.load(), 1);
    EXPECT_TRUE(stoppedSeen);
    EXPECT_DOUBLE_EQ(beatSeen, 0.0);
    EXPECT_EQ(results, (std::vector<int>{0, 0}));
    // The live events were cleared on the audio thread: a new run plays none.
    player.play();
    listener.finished = 0;
    listener.onFinished = nullptr;
    runToEnd(512, 2000);
    EXPECT_TRUE(clicks->starts.empty());
}

TEST_F(SynthPlayerTest, StopReleasesAndRewinds)
{
    for (int b = 0; b < 4; ++b)
        player.insertEvent(note(b, 4, 0, 60 + b), 0);
    player.play();
    for (int i = 0; i < 60; ++i)
        block(441);
    EXPECT_GT(synth.activeVoiceCount(), 0);
    player.stop();
    EXPECT_TRUE(player.isStopped());
    EXPECT_DOUBLE_EQ(player.currentBeat(), 0.0);
    block(441);
    EXPECT_EQ(synth.sampleClock(), 0);
    EXPECT_EQ(player.currentIndex(), 0);
    for (int i = 0; i < synth.activeVoiceCount(); ++i)
        EXPECT_FALSE(synth.voice(i).isHeld()) << "all notes released";
}

TEST_F(SynthPlayerTest, NavigationFindsEventsAroundThePosition)
{
    player.insertEvent(note(0, 1, 1, 46), 2);
    player.insertEvent(note(1, 1, 1, 47), 2);
    player.insertEvent(note(1.5, 1, 0, 0), 0);
    player.insertEvent(note(2, 1, 0, 64), 0);
    player.seek(0.5);
    block(64);
    EXPECT_DOUBLE_EQ(player.nextEventExcluding(1).beat, 1.5);
    EXPECT_EQ(player.nextNoteExcluding(1).pitch, 64);
    EXPECT_DOUBLE_EQ(player.nextNoteBeat(1), 2.0);
    EXPECT_DOUBLE_EQ(player.previousEventBeat(), 0.0);
    EXPECT_EQ(player.nextEventExcluding(0).pitch, 47) << "the first one of another instrument";
    player.clearEvents();
    EXPECT_DOUBLE_EQ(player.nextEventBeat(), player.currentBeat());
    EXPECT_EQ(player.nextNoteExcluding(1).pitch, 0) << "an empty list gives an empty note";
}

// Back and Next from an event's own start step to its neighbours, again and
// again and in any order. At 66 BPM a beat is no whole number of samples,
// so a seek lands a hair past the beat asked for; with a time offset it
// lands before it. Either way the event just sought is never found again,
// and past either end the player stays where it is.
TEST_F(SynthPlayerTest, NeighbourEventsFromAnEventsOwnStart)
{
    for (double offset : {0.0, 0.013}) {
        SCOPED_TRACE(offset);
        player.clearEvents();
        player.setTimeOffset(offset);
        player.setTempoFactor(1.0);
        player.setTempo(1.1);
        const double beats[] = {0.0, 1.0, 1.5, 2.0, 3.25, 4.0};
        for (double b : beats)
            player.insertEvent(note(b, 0.5, 0, 60), 0);
        player.insertEvent(note(2.0, 1, 1, 46), 2);  // a click on a note's beat is one step
        player.seek(3.7);
        block(64);
        // Back to the first event and one more (nothing before it), then on
        // to the last and one more, each step read back after its block.
        std::vector<double> visited;
        auto step = [&](bool back) {
            const double target = back ? player.previousEventBeat() : player.nextEventBeat();
            player.seek(target);
            block(64);
            return target;
        };
        // Two steps more past either end: each leaves the position as it
        // is, with or without an offset (which a seek takes off once more
        // from the beat asked for).
        const int overshoot = 2;
        std::vector<int> positions;
        for (int i = 0; i < 5 + overshoot; ++i) {
            visited.push_back(step(true));
            positions.push_back(player.samplePosition());
        }
        for (int i = 0; i < 5 + overshoot; ++i) {
            visited.push_back(step(false));
            positions.push_back(player.samplePosition());
        }
        for (int i : {5, 6})
            EXPECT_EQ(positions[i], positions[4]) << "Back past the first event, step " << i;
        for (int i : {12, 13})
            EXPECT_EQ(positions[i], positions[11]) << "Next past the last event, step " << i;
        std::vector<double> expected = {3.25, 2.0, 1.5, 1.0, 0.0};
        expected.insert(expected.end(), overshoot, 0.0);
        for (double b : {1.0, 1.5, 2.0, 3.25, 4.0})
            expected.push_back(b);
        expected.insert(expected.end(), overshoot, 4.0);
        ASSERT_EQ(visited.size(), expected.size());
        for (size_t i = 0; i < visited.size(); ++i)
            EXPECT_NEAR(visited[i], expected[i], 1e-3) << "step " << i;
        // Back and Next in turn from an event's start.
        player.seek(2.0);
        block(64);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(step(false), 3.25) << "round " << i;
            EXPECT_DOUBLE_EQ(step(true), 2.0) << "round " << i;
        }
        // Read before the audio thread carried the seek out: the same.
        player.seek(1.5);
        EXPECT_DOUBLE_EQ(player.previousEventBeat(), 1.0);
        EXPECT_DOUBLE_EQ(player.nextEventBeat(), 2.0);
        block(64);
    }
    player.setTimeOffset(0.0);
}

// Where the music's last sound ends: the latest end of a note of another
// instrument than the one left out, whichever note starts last.
TEST_F(SynthPlayerTest, LastNoteEndIsTheLatestEndOfANote)
{
    EXPECT_LT(player.lastNoteEndBeat(4), 0.0) << "no events";
    player.insertEvent(note(0, 1, 0, 60), 0);
    player.insertEvent(note(2, 4, 0, 62), 0);   // held to beat 6
    player.insertEvent(note(4, 1, 0, 64), 0);   // starts last, ends at 5
    player.insertEvent(note(5.5, 0, 0, 0), 0);  // pitch 0: tempo or meter only
    player.insertEvent(note(7, 0.2, 4, 46), 2); // a click after the music
    EXPECT_DOUBLE_EQ(player.lastNoteEndBeat(4), 6.0);
    EXPECT_DOUBLE_EQ(player.lastNoteEndBeat(0), 7.2) << "only the click is left when the notes' instrument is";
    player.insertEvent(note(6, 1.5, 1, 40), 1);
    EXPECT_DOUBLE_EQ(player.lastNoteEndBeat(4), 7.5) << "an accompaniment note is music too";
    player.commitEvents();
    block(64);
    EXPECT_DOUBLE_EQ(player.lastNoteEndBeat(4), 7.5) << "the same once published";
}

TEST_F(SynthPlayerTest, EventsEditedDuringPlayAreSwappedInWithoutReplaying)
{
    for (int b = 0; b < 4; ++b)
        player.insertEvent(note(b, 1, 0, 60 + b), 0);
    player.play();
    for (int i = 0; i < 75; ++i)
        block(441);  // 0.75 s: beat 1.5
    // Built aside while the old list plays on; swapped in at the next block.
    player.insertEvent(note(0.5, 1, 0, 70), 0);  // already past: not played
    player.insertEvent(note(2.5, 1, 0, 72), 0);
    player.insertEvent(note(3.0, 0, 0, 0, 100, 4.0f), 0);  // faster from beat 3
    player.commitEvents();
    const double beat = player.currentBeat();
    block(441);
    EXPECT_NEAR(player.currentBeat(), beat + 2.0 * 441 / kRate, 1e-9) << "no jump at the swap";
    runToEnd(441);
    std::vector<int> pitches;
    for (const auto& s : probe->starts)
        pitches.push_back(s.pitch);
    EXPECT_EQ(pitches, (std::vector<int>{60, 61, 62, 72, 63}));
    EXPECT_GE(probe->starts.back().clock, player.sampleOfBeat(3.0));
    EXPECT_LT(probe->starts.back().clock, player.sampleOfBeat(3.0) + 441);
    EXPECT_EQ(player.sampleOfBeat(4.0) - player.sampleOfBeat(3.0), kRate / 4) << "the new tempo is in the map";
}

TEST_F(SynthPlayerTest, PassTracesEventsAndTempoChangesToTheAudioLog)
{
    VLAudioLog& log = VLAudioLog::shared();
    log.drain([](const char*) {});
    player.insertEvent(note(0, 1, 0, 60), 1);
    player.insertEvent(note(1, 1, 0, 62, 100, 3.0f), 0);
    player.setTrackVolume(1, 0.5f);
    player.play();
    runToEnd(512);  // log off: nothing recorded
    EXPECT_EQ(log.drain([](const char*) {}), 0u);

    log.setEnabled(true);
    listener.finished = 0;
    player.play();
    runToEnd(512);
    log.setEnabled(false);
    std::vector<std::string> lines;
    log.drain([&](const char* line) { lines.emplace_back(line); });
    const auto count = [&](const std::string& part) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_EQ(count("track vel = 1.00 0.50 [1] 50"), 1) << "one line per event";
    EXPECT_EQ(count("track vel = 1.00 1.00 [0] 100"), 1);
    EXPECT_EQ(count("BPSchange=3.0"), 1) << "one line per tempo change";
    EXPECT_EQ(count("VLSynth > STOP"), 1);
}

// With fixed and with random block sizes, every note starts within one block
// of the same sample, and the take has the same length.
TEST_F(SynthPlayerTest, ControlsWithoutAStreamNeitherBlockNorPileUp)
{
    // No block runs (no audio device): a thousand controls, with event edits
    // between them, are all taken, none waits for a block and none is lost.
    // The queue holds at most its capacity; once full, the controls in it are
    // carried out on the calling thread. The last seek and the play then
    // take effect with the first block.
    for (int b = 0; b < 8; ++b)
        player.insertEvent(note(b, 1, 0, 60 + b), 0);
    int edits = 0;
    for (int i = 0; i < 1000; ++i) {
        if (i % 3 == 0) {
            player.insertEvent(note(0, 0.1, 1, 10), 0);  // before any seek target: never sounds
            ++edits;
        }
        if (i % 5 == 0)
            player.addLiveEvent(note(100, 1, 1, 11));
        if (i % 5 == 1)
            player.clearLiveEvents();
        player.seek(static_cast<double>((i * 3) % 8));  // the last, i = 999, to beat 5
    }
    player.play();
    EXPECT_EQ(player.eventCount(), 8 + edits);
    EXPECT_DOUBLE_EQ(player.currentBeat(), 5.0);
    runToEnd(512, 2000);
    ASSERT_EQ(listener.finished.load(), 1) << "the play was not lost";
    ASSERT_EQ(probe->starts.size(), 3u) << "from the last seek: beats 5, 6 and 7";
    EXPECT_EQ(probe->starts[0].pitch, 65);
    EXPECT_TRUE(clicks->starts.empty()) << "no live event left, no edit played";
}

TEST_F(SynthPlayerTest, BlockSizesDoNotMoveNotes)
{
    std::vector<VLMessage> score;
    for (int i = 0; i < 40; ++i)
        score.push_back(note(i * 0.5, 0.5, i % 4 == 0 ? 1 : 0, 50 + i, 90, i == 16 ? 3.0f : (i == 30 ? 1.5f : 0.0f)));
    const unsigned seed = vltest::testSeed();
    std::mt19937 rng(seed);
    struct Run {
        std::vector<SeqProbeInstrument::Start> notes;
        int take;
    };
    std::vector<Run> runs;
    for (int mode = 0; mode < 3; ++mode) {
        probe->starts.clear();
        clicks->starts.clear();
        listener.finished = 0;
        player.clearEvents();
        for (const VLMessage& m : score)
            player.insertEvent(m, 0);
        player.play();
        std::uniform_int_distribution<int> size(1, 4096);
        while (listener.finished.load() == 0)
            block(mode == 0 ? 512 : (mode == 1 ? 64 : size(rng)));
        Run r{probe->starts, player.totalSamples()};
        r.notes.insert(r.notes.end(), clicks->starts.begin(), clicks->starts.end());
        std::sort(r.notes.begin(), r.notes.end(), [](const auto& a, const auto& b) { return a.pitch < b.pitch; });
        ASSERT_EQ(r.notes.size(), score.size()) << "mode " << mode;
        for (size_t i = 0; i < score.size(); ++i)
            EXPECT_EQ(r.notes[i].clock, player.sampleOfBeat(score[i].beat))
                << "mode " << mode << " note " << i << " seed " << seed;
        runs.push_back(r);
    }
    EXPECT_EQ(runs[0].take, runs[1].take);
    EXPECT_EQ(runs[0].take, runs[2].take);
}

}  // namespace
