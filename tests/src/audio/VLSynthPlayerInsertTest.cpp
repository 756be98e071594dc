// Inserting a batch of events gives the same list, order and end beat as
// inserting them one by one, for random beats with many ties.
#include "VLSynthPlayer.h"

#include "VLTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

VLMessage noteAt(double beat, int pitch, int track)
{
    VLMessage m;
    m.type = kVLMessagePlayNote;
    m.beat = beat;
    m.lengthBeats = 0.5;
    m.pitch = pitch;
    m.track = track;
    return m;
}

} // namespace

TEST(VLSynthPlayerInsert, ABatchMatchesOneInsertionAfterAnother)
{
    const unsigned seed = vltest::testSeed();
    std::mt19937 random(seed);
    VLSynth synthA(8, 8, 44100), synthB(8, 8, 44100);
    VLSynthPlayer one(&synthA), batch(&synthB);

    int pitch = 0;
    for (int round = 0; round < 4; ++round) {
        std::vector<VLMessage> messages;
        const int track = round % 3;
        for (int i = 0; i < 300; ++i) {
            // Quarter beats in 0..20: many equal beats within and across rounds.
            const double beat = static_cast<double>(random() % 81) / 4.0;
            messages.push_back(noteAt(beat, ++pitch, track));
        }
        for (const VLMessage& m : messages)
            one.insertEvent(m, track);
        batch.insertEvents(messages);

        ASSERT_EQ(one.events().size(), batch.events().size()) << "seed " << seed;
        for (size_t i = 0; i < one.events().size(); ++i) {
            EXPECT_EQ(one.events()[i].pitch, batch.events()[i].pitch) << "seed " << seed << " at " << i;
            EXPECT_EQ(one.events()[i].track, batch.events()[i].track) << "seed " << seed << " at " << i;
        }
        EXPECT_DOUBLE_EQ(one.endBeat(), batch.endBeat()) << "seed " << seed;
    }
    EXPECT_GT(batch.endBeat(), 20.0);
    batch.insertEvents({});
    EXPECT_EQ(batch.eventCount(), one.eventCount());
}
