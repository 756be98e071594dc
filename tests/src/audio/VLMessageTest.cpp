// The synthesizer event record: a timed note set on a message keeps every
// field it does not name, and the record stays a plain byte-copyable value.
#include "VLMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<VLMessage>);
static_assert(std::is_standard_layout_v<VLMessage>);

TEST(VLMessage, SetTimedNoteWritesTheNoteFieldsOnly)
{
    VLMessage m;
    m.id = 7;
    m.time = 1.25;
    m.track = 2;
    m.meterNumerator = 6;
    m.meterDenominator = 8;
    m.meterMark = 0.5;
    m.tempo = 1.5f;
    m.type = kVLMessageNoteOff;

    m.setTimedNote(45, 4, 3.5, 0.2, 90);

    EXPECT_EQ(m.type, kVLMessagePlayNote);
    EXPECT_EQ(m.pitch, 45);
    EXPECT_EQ(m.instrument, 4);
    EXPECT_DOUBLE_EQ(m.beat, 3.5);
    EXPECT_DOUBLE_EQ(m.lengthBeats, 0.2);
    EXPECT_DOUBLE_EQ(m.lengthSeconds, 0.2) << "both lengths start equal";
    EXPECT_EQ(m.velocity, 90);
    // Untouched.
    EXPECT_EQ(m.id, 7);
    EXPECT_DOUBLE_EQ(m.time, 1.25);
    EXPECT_EQ(m.track, 2);
    EXPECT_EQ(m.meterNumerator, 6);
    EXPECT_EQ(m.meterDenominator, 8);
    EXPECT_DOUBLE_EQ(m.meterMark, 0.5);
    EXPECT_FLOAT_EQ(m.tempo, 1.5f);
}

TEST(VLMessage, CopiesBitForBit)
{
    VLMessage a;
    a.setTimedNote(57, 0, 8.0, 1.0, 100);
    unsigned char bytes[sizeof(VLMessage)];
    std::memcpy(bytes, &a, sizeof a);
    VLMessage b;
    std::memcpy(&b, bytes, sizeof b);
    EXPECT_EQ(b.pitch, 57);
    EXPECT_DOUBLE_EQ(b.beat, 8.0);
    EXPECT_EQ(b.velocity, 100);
}
