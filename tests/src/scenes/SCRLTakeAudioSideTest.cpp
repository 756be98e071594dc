#include "SCRLTakeAudioSide.h"

#include "../audio/SeqTestProbe.h"
#include "VLSynthPlayer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace scrl;

namespace {

constexpr int kRate = 44100;

VLMessage note(double beat, double length, int instrument, int pitch)
{
    VLMessage m;
    m.type = kVLMessagePlayNote;
    m.beat = beat;
    m.lengthBeats = length;
    m.lengthSeconds = length / 2.0;
    m.instrument = instrument;
    m.pitch = pitch;
    m.velocity = 80;
    return m;
}

// A player over its own synthesizer: score notes on instrument 0, clicks on
// instrument 1, looping over beats 4 to 8, with live clicks queued just
// past the loop end (as a count-in's would be): the loop never reaches them,
// but a take that goes on once the loop is off would.
class SCRLTakeAudioSideTest : public ::testing::Test {
protected:
    SCRLTakeAudioSideTest()
    {
        probe = new SeqProbeInstrument(&synth);
        clicks = new SeqProbeInstrument(&synth);
        synth.add_instrument(probe);
        synth.add_instrument(clicks);
        player.setRenderEnabled(true);
        for (int b = 0; b < 16; ++b)
            player.insertEvent(note(b, 1, 0, 60 + b), 0);
        player.setLoop(4, 8);
        player.seek(6.0);
        for (double beat : {8.05, 8.1})
            player.addLiveEvent(note(beat, 0.05, 1, 47));
        handOver.newLesson(0);
        out.resize(2 * 512);
    }
    void block()
    {
        player.playBlock(512, out.data());
    }
    // Blocks until the loop has come round (the player back at its start),
    // then the loop switched off and the blocks past beat 8.5: where the
    // queued clicks lie. The probe's notes from the loop's start on begin at
    // afterWrap.
    void playThroughTheWrap(VLSynthListener* listener)
    {
        player.setListener(listener);
        player.play();
        for (int i = 0; i < 2000 && player.currentBeat() >= 5.0; ++i) {
            afterWrap = probe->starts.size();
            block();
        }
        ASSERT_LT(player.currentBeat(), 5.0) << "the loop did not come round";
        player.clearLoop();
        for (int i = 0; i < 2000 && player.currentBeat() < 8.5; ++i)
            block();
    }

    VLSynth synth{64, 96, kRate};
    SeqProbeInstrument* probe;
    SeqProbeInstrument* clicks;
    VLSynthPlayer player{&synth};
    TakeHandOver handOver;
    std::vector<float> out;
    size_t afterWrap = 0;
};

TEST_F(SCRLTakeAudioSideTest, ALoopPassClearsTheQueuedClicksAtOnce)
{
    TakeAudioSide audio(handOver, nullptr, &player);
    playThroughTheWrap(&audio);
    EXPECT_TRUE(clicks->starts.empty()) << "a click queued before the wrap sounded";
    EXPECT_TRUE(handOver.takeLoopWrap()) << "the tick is told";
    ASSERT_LT(afterWrap, probe->starts.size());
    EXPECT_EQ(probe->starts[afterWrap].pitch, 64) << "the loop goes on from its start";
    for (size_t i = 0; i < afterWrap; ++i)
        EXPECT_LT(probe->starts[i].pitch, 68) << "a note from beyond the loop's end";
}

TEST_F(SCRLTakeAudioSideTest, WithoutTheClearTheClicksWouldSound)
{
    SeqCountingListener flagOnly;
    playThroughTheWrap(&flagOnly);
    EXPECT_GT(flagOnly.wrapped.load(), 0);
    EXPECT_EQ(clicks->starts.size(), 2u) << "the test's clicks must lie where the take goes once the loop is off";
}

TEST_F(SCRLTakeAudioSideTest, TheEndOfATakeHandsOverAndReportsGoOnTheQueue)
{
    TakeAudioSide audio(handOver, nullptr, &player);
    const uint32_t take = handOver.startTake();
    player.play(take);
    block();
    audio.playbackFinished();
    std::vector<NoteResult> results;
    TakeEnd end;
    ASSERT_TRUE(handOver.takeEnd(results, end));
    EXPECT_EQ(end.take, take) << "the player's playback names its take";
    EXPECT_EQ(end.resultCount, 0u);

    audio.noteStarted(3, 60);
    audio.pitchResult(1.5, 3, true);
    audio.timingResult(3, 1.0, 0.1);
    audio.onsetResult(3, 0);
    std::vector<int> kinds;
    handOver.drain([&](const EvaluationRecord& r) {
        EXPECT_EQ(r.noteId, 3);
        kinds.push_back(r.kind);
    });
    EXPECT_EQ(kinds, (std::vector<int>{EvaluationRecord::kNoteStarted, EvaluationRecord::kPitch,
                                       EvaluationRecord::kOnset}));
}

// The user stops and plays again just as a take ends: the scene's calls
// reach the hand-over at once, the player's commands only with the block
// after the one in which the take ends. That end is not the new take's.
TEST_F(SCRLTakeAudioSideTest, AnEndOfTheTakeBeforeIsNotTheNewTakes)
{
    TakeAudioSide audio(handOver, nullptr, &player);
    player.setListener(&audio);
    player.clearLoop();
    player.clearLiveEvents();
    player.seek(14.0);
    const uint32_t first = handOver.startTake();
    player.play(first);
    int blocks = 0;
    while (player.currentBeat() < player.endBeat() - 0.5 && ++blocks < 1000)
        block();
    ASSERT_FALSE(player.isStopped());

    handOver.stopTake();
    const uint32_t second = handOver.startTake();
    while (!player.isStopped() && ++blocks < 1000)
        block();
    ASSERT_TRUE(player.isStopped()) << "the first take ended";
    player.stop();
    player.seek(14.0);
    player.play(second);
    std::vector<NoteResult> results;
    TakeEnd end;
    EXPECT_FALSE(handOver.takeEnd(results, end)) << "the first take's end is dropped";
    EXPECT_EQ(handOver.staleEnds(), 1u);

    block();
    while (!player.isStopped() && ++blocks < 2000)
        block();
    ASSERT_TRUE(handOver.takeEnd(results, end)) << "the second take's end comes through";
    EXPECT_EQ(end.take, second);
}

} // namespace
