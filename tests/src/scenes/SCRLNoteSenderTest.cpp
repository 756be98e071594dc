/*
 * Drives SCRLNoteSender from the scene side and pops the same VLSynthCommandQueue by hand, in the
 * place of the audio side. An accepted note becomes one command, and commands come out in the
 * order they were sent. The sender works on a queue passed in by pointer or on one it opens on a
 * VLSynth; without a queue, or with a full one, a call returns false and the note is dropped.
 */
#include "SCRLNoteSender.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(SCRLNoteSenderTest, SendsPlayNoteCommandsInOrder)
{
    auto queue = std::make_unique<VLSynthCommandQueue>();
    SCRLNoteSender sender(queue.get());
    EXPECT_TRUE(sender.playNote(0, 60, 40, 0.3, 0));
    EXPECT_TRUE(sender.playNote(4, 45, 80, 0.3, 1));

    VLSynthCommand command;
    ASSERT_TRUE(queue->pop(command));
    EXPECT_EQ(command.kind, VLSynthCommand::kPlayNote);
    EXPECT_EQ(command.instrument, 0);
    EXPECT_EQ(command.pitch, 60);
    EXPECT_EQ(command.velocity, 40);
    EXPECT_DOUBLE_EQ(command.value, 0.3);
    EXPECT_EQ(command.tag, 0);
    ASSERT_TRUE(queue->pop(command));
    EXPECT_EQ(command.instrument, 4);
    EXPECT_EQ(command.pitch, 45);
    EXPECT_EQ(command.tag, 1);
    EXPECT_FALSE(queue->pop(command));
}

TEST(SCRLNoteSenderTest, NoteOnGoesToTheCurrentInstrument)
{
    auto queue = std::make_unique<VLSynthCommandQueue>();
    SCRLNoteSender sender(queue.get());
    EXPECT_TRUE(sender.noteOn(38, 100, 0));
    VLSynthCommand command;
    ASSERT_TRUE(queue->pop(command));
    EXPECT_EQ(command.kind, VLSynthCommand::kNoteOn);
    EXPECT_EQ(command.instrument, VLSynthCommand::kCurrentInstrument);
    EXPECT_EQ(command.pitch, 38);
    EXPECT_EQ(command.velocity, 100);
    EXPECT_EQ(command.tag, 0);
    EXPECT_FALSE(queue->pop(command));

    // The cast picks one of the two pointer constructors; a bare nullptr would be ambiguous.
    SCRLNoteSender none(static_cast<VLSynthCommandQueue*>(nullptr));
    EXPECT_FALSE(none.noteOn(38, 100, 0));
}

TEST(SCRLNoteSenderTest, FullQueueDropsTheNote)
{
    auto queue = std::make_unique<VLSynthCommandQueue>();
    SCRLNoteSender sender(queue.get());
    int accepted = 0;
    // The cap of 10000 ends the loop even if the queue never fills; the bounds below then demand
    // that it takes from 201 to 9999 notes.
    while (accepted < 10000 && sender.playNote(0, 60, 80, 0.3, 0))
        ++accepted;
    EXPECT_GT(accepted, 200);
    EXPECT_LT(accepted, 10000);
    EXPECT_FALSE(sender.playNote(0, 62, 80, 0.3, 0));
    VLSynthCommand command;
    ASSERT_TRUE(queue->pop(command));
    EXPECT_TRUE(sender.playNote(0, 64, 80, 0.3, 0)) << "room again once the audio side took one";
}

TEST(SCRLNoteSenderTest, WithoutAFreeQueueEveryNoteIsDropped)
{
    VLSynth synth(8, 12, 44100);
    for (int i = 0; i < VLSynth::kMaxCommandQueues; ++i)
        ASSERT_NE(synth.openCommandQueue(), nullptr) << i;
    SCRLNoteSender sender(&synth);
    EXPECT_FALSE(sender.hasQueue());
    EXPECT_FALSE(sender.playNote(0, 60, 80, 0.3, 0));

    SCRLNoteSender none(static_cast<VLSynth*>(nullptr));
    EXPECT_FALSE(none.playNote(0, 60, 80, 0.3, 0));
}

TEST(SCRLNoteSenderTest, OpensItsOwnQueueOnTheSynthesizer)
{
    VLSynth synth(8, 12, 44100);
    SCRLNoteSender sender(&synth);
    ASSERT_TRUE(sender.hasQueue());
    // It took one of the synthesizer's queues.
    int left = 0;
    // openCommandQueue returns null once the queues run out, which ends the count.
    while (synth.openCommandQueue())
        ++left;
    EXPECT_EQ(left, VLSynth::kMaxCommandQueues - 1);
    EXPECT_TRUE(sender.playNote(0, 60, 80, 0.3, 2));
}

} // namespace
