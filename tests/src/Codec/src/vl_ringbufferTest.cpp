/*
 * Drives the codec's ring buffer through its life: create, start, transfers by block or by single
 * item, stop, destroy. Capacity counts items and the item size counts bytes. A transfer that lacks
 * room or items is refused as a whole, which the tests confirm by asking for the size again. The
 * calls report 0 or -1, and what they print is captured from standard output and searched.
 */
#include "vl_ringbuffer.h"

#include "CodecTestUtil.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using codectest::captureStdout;

namespace {

// Creates and starts a ring, then undoes both in reverse order. The constructor uses EXPECT
// because gtest's ASSERT macros return from the function and do not compile in a constructor.
struct Ring {
    vlCodecRingBuffer* ring = nullptr;
    Ring(uint16_t capacity, uint16_t itemSize)
    {
        EXPECT_EQ(vlCodecRingBufferCreate(&ring), 0);
        EXPECT_EQ(vlCodecRingBufferStart(ring, capacity, itemSize), 0);
    }
    ~Ring()
    {
        vlCodecRingBufferStop(ring);
        vlCodecRingBufferDestroy(&ring);
    }
    uint16_t size() const
    {
        // Starts at 0, so a query that writes nothing reads as an empty ring.
        uint16_t n = 0;
        vlCodecRingBufferCurrentSizeGet(ring, &n);
        return n;
    }
};

} // namespace

TEST(vlCodecRingBuffer, FrameSizedRingFillsAndRefusesMore)
{
    Ring r(960, 2);
    std::vector<int16_t> in(960);
    // Values run from -480 to 479, so the comparison at the end covers negative items too.
    std::iota(in.begin(), in.end(), int16_t(-480));
    ASSERT_EQ(vlCodecRingBufferWrite(r.ring, in.data(), 960), 0);
    EXPECT_EQ(r.size(), 960);

    const int16_t one = 5;
    std::string out = captureStdout([&] { EXPECT_EQ(vlCodecRingBufferWrite(r.ring, &one, 1), -1); });
    EXPECT_NE(out.find("Not enough space in buffer for items"), std::string::npos) << out;
    EXPECT_EQ(r.size(), 960) << "a refused write writes nothing";

    // One element more than the ring holds, so the refused read of 961 has room for its items. It
    // is cut back to 960 before the comparison.
    std::vector<int16_t> back(961, 0);
    out = captureStdout([&] { EXPECT_EQ(vlCodecRingBufferRead(r.ring, back.data(), 961), -1); });
    EXPECT_EQ(out, "") << "a short read fails silently";
    EXPECT_EQ(r.size(), 960);

    ASSERT_EQ(vlCodecRingBufferRead(r.ring, back.data(), 960), 0);
    back.resize(960);
    EXPECT_EQ(back, in);
    EXPECT_EQ(r.size(), 0);
}

TEST(vlCodecRingBuffer, WrapsAroundInOrder)
{
    Ring r(5, 2);
    int16_t next = 0, expected = 0;
    // Uneven writes and reads walk both positions round the storage many times.
    for (int round = 0; round < 20; ++round) {
        // w runs through 1, 2, 3, 4 and starts over, so 20 rounds pass 50 items through a ring of
        // five.
        const uint16_t w = uint16_t(1 + round % 4);
        std::vector<int16_t> in(w);
        for (auto& v : in)
            v = next++;
        ASSERT_EQ(vlCodecRingBufferWrite(r.ring, in.data(), w), 0) << "round " << round;
        // Reading what the ring reports empties it each round, so the next write of at most four
        // items fits.
        const uint16_t n = r.size();
        std::vector<int16_t> out(n);
        ASSERT_EQ(vlCodecRingBufferRead(r.ring, out.data(), n), 0);
        for (int16_t v : out)
            EXPECT_EQ(v, expected++);
    }
    // Single items likewise.
    for (int16_t v = 100; v < 108; ++v) {
        ASSERT_EQ(vlCodecRingBufferItemPush(r.ring, &v), 0);
        int16_t o = 0;
        ASSERT_EQ(vlCodecRingBufferItemPop(r.ring, &o), 0);
        EXPECT_EQ(o, v);
    }
}

TEST(vlCodecRingBuffer, PushAndPopReportFullAndEmpty)
{
    // Items of 4 bytes to match int32_t. Push and pop get a pointer with no size, so the type
    // behind it must agree with the item size.
    Ring r(2, 4);
    const int32_t a = 1, b = 2, c = 3;
    ASSERT_EQ(vlCodecRingBufferItemPush(r.ring, &a), 0);
    ASSERT_EQ(vlCodecRingBufferItemPush(r.ring, &b), 0);
    std::string out = captureStdout([&] { EXPECT_EQ(vlCodecRingBufferItemPush(r.ring, &c), -1); });
    EXPECT_NE(out.find("ERROR. Buffer is full"), std::string::npos) << out;
    int32_t o = 0;
    ASSERT_EQ(vlCodecRingBufferItemPop(r.ring, &o), 0);
    EXPECT_EQ(o, 1);
    ASSERT_EQ(vlCodecRingBufferItemPop(r.ring, &o), 0);
    EXPECT_EQ(o, 2);
    out = captureStdout([&] { EXPECT_EQ(vlCodecRingBufferItemPop(r.ring, &o), -1); });
    EXPECT_NE(out.find("ERROR. Buffer is empty"), std::string::npos) << out;

    // 16-bit block writes would step wrongly through 4-byte items.
    int16_t items[2] = {1, 2};
    // Both items were popped above and two would fit, so the refusal comes from the item size and
    // not from a lack of room.
    out = captureStdout([&] { EXPECT_EQ(vlCodecRingBufferWrite(r.ring, items, 2), -1); });
    EXPECT_EQ(r.size(), 0);
}

// The write moves writePos off the start, so resetting a count alone would not pass. storageEnd
// lies one past the last byte, and the whole storage must be zero, not just the three items used.
TEST(vlCodecRingBuffer, FlushEmptiesAndZeroes)
{
    Ring r(4, 2);
    const int16_t in[3] = {7, 8, 9};
    ASSERT_EQ(vlCodecRingBufferWrite(r.ring, in, 3), 0);
    ASSERT_EQ(vlCodecRingBufferFlush(r.ring), 0);
    EXPECT_EQ(r.size(), 0);
    EXPECT_EQ(r.ring->readPos, r.ring->storage);
    EXPECT_EQ(r.ring->writePos, r.ring->storage);
    for (const uint8_t* p = r.ring->storage; p < r.ring->storageEnd; ++p)
        EXPECT_EQ(*p, 0);
}

TEST(vlCodecRingBuffer, NullRingAndDoubleStop)
{
    int16_t items[1] = {0};
    uint16_t n = 0;
    std::string out = captureStdout([&] {
        EXPECT_EQ(vlCodecRingBufferCreate(nullptr), -1);
        EXPECT_EQ(vlCodecRingBufferStart(nullptr, 4, 2), -1);
        EXPECT_EQ(vlCodecRingBufferWrite(nullptr, items, 1), -1);
        EXPECT_EQ(vlCodecRingBufferRead(nullptr, items, 1), -1);
        EXPECT_EQ(vlCodecRingBufferFlush(nullptr), -1);
        EXPECT_EQ(vlCodecRingBufferCurrentSizeGet(nullptr, &n), -1);
        EXPECT_EQ(vlCodecRingBufferStop(nullptr), -1);
        EXPECT_EQ(vlCodecRingBufferDestroy(nullptr), -1);
    });
    // The message carries the name of the call that failed, so the output tells which one got the
    // null ring.
    EXPECT_NE(out.find("[vlCodecRingBufferStart:"), std::string::npos) << out;
    EXPECT_NE(out.find("Pointer to ring buffer instance is NULL."), std::string::npos) << out;

    vlCodecRingBuffer* ring = nullptr;
    ASSERT_EQ(vlCodecRingBufferCreate(&ring), 0);
    // A capacity of 0 is refused, but the instance stays usable: the next Start on the same ring
    // succeeds.
    out = captureStdout([&] { EXPECT_EQ(vlCodecRingBufferStart(ring, 0, 2), -1); });
    EXPECT_NE(out.find("Could not allocate memory for ring buffer"), std::string::npos) << out;
    ASSERT_EQ(vlCodecRingBufferStart(ring, 8, 2), 0);
    ASSERT_EQ(vlCodecRingBufferStop(ring), 0);
    // The second Stop finds no storage to free. It warns but returns 0, unlike a null ring, which
    // gives -1.
    out = captureStdout([&] { EXPECT_EQ(vlCodecRingBufferStop(ring), 0); });
    EXPECT_NE(out.find("WARNING. Ring buffer is NULL. Nothing to free."), std::string::npos) << out;
    ASSERT_EQ(vlCodecRingBufferDestroy(&ring), 0);
    EXPECT_EQ(ring, nullptr);
}
