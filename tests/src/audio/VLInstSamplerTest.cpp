/*
 * Checks how VLInstSampler cuts one sample buffer into equal slices, one per note, and what it
 * writes to a VLVoice when a note starts. The tests build a buffer in memory, hand it to a
 * constructor, then look at the notes on offer, the voice or the buffer itself. Construction
 * changes the caller's int16 buffer, because the fade-in is applied in place. Lengths and
 * positions count int16 values, not frames, so stereo figures are doubled.
 */
#include "VLInstSampler.h"
#include "VLVoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(VLInstSamplerTest, NoteRangeFollowsTheSlices)
{
    // The piano layout, scaled down: first note 1, 108 slices just long enough.
    const int slice = 40001;
    std::vector<int16_t> data(static_cast<size_t>(slice) * 108, 100);
    VLInstSampler s(data.data(), static_cast<int>(data.size()), slice, 1, 108, false);
    EXPECT_EQ(s.length(), slice * 108);
    for (int p = 1; p <= 108; ++p)
        EXPECT_TRUE(s.hasNote(p)) << p;
    for (int p : {-1, 0, 109, 120, 126, 127, 128})
        EXPECT_FALSE(s.hasNote(p)) << p;
    EXPECT_EQ(s.noteStart(1), 0);
    EXPECT_EQ(s.noteStart(2), slice);
    // A pitch above the last slice gives the end of the data, 40001 * 108 = 4320108, not an offset
    // beyond it.
    EXPECT_EQ(s.noteStart(127), slice * 108);

    // With slices one frame shorter than above no note is offered, although all the data is there.
    std::vector<int16_t> shortData(40000 * 3, 100);
    VLInstSampler shortSlices(shortData.data(), static_cast<int>(shortData.size()), 40000, 45, 3, false);
    for (int p = 45; p <= 47; ++p)
        EXPECT_FALSE(shortSlices.hasNote(p)) << "a 40000-frame slice is too short";
}

TEST(VLInstSamplerTest, SlicesPastTheEndOfTheDataAreNotNotes)
{
    // A truncated file: two and a half of three stereo slices arrived.
    const int slice = 44100;
    // This is 220500 values; a stereo slice takes 88200, so note 47 would need values 176400 to
    // 264599.
    std::vector<int16_t> data(static_cast<size_t>(slice) * 2 * 5 / 2, 7);
    VLInstSampler s(data.data(), static_cast<int>(data.size()), slice, 45, 3, true);
    EXPECT_TRUE(s.hasNote(45));
    EXPECT_TRUE(s.hasNote(46));
    EXPECT_FALSE(s.hasNote(47));
    VLVoice v;
    EXPECT_FALSE(s.noteOn(47, 1.0f, &v, 0));
    EXPECT_TRUE(v.isFree()) << "a refused note leaves the voice alone";
    // The fade-in touched only slices inside the data (ASan checks the rest).
    EXPECT_EQ(data[static_cast<size_t>(slice) * 2 * 2], 0) << "start of slice 47's data, faded";
}

TEST(VLInstSamplerTest, FadeInAtEverySliceStart)
{
    const int slice = 41000;
    std::vector<int16_t> data(static_cast<size_t>(slice) * 2, 10000);
    VLInstSampler s(data.data(), static_cast<int>(data.size()), slice, 60, 2, false);
    for (int base : {0, slice}) {
        EXPECT_EQ(data[base], 0);
        // The ramp is linear over 50 frames: 10000 * 25 / 50 = 5000, and frame 50 is the first at
        // full level.
        EXPECT_EQ(data[base + 25], 5000);
        EXPECT_EQ(data[base + 49], 9800);
        EXPECT_EQ(data[base + 50], 10000);
    }
}

TEST(VLInstSamplerTest, VoicesCoverTheSlice)
{
    const int slice = 44100;
    std::vector<int16_t> data(static_cast<size_t>(slice) * 2 * 3, 1);
    VLInstSampler s(data.data(), static_cast<int>(data.size()), slice, 45, 3, true);
    VLVoice v;
    ASSERT_TRUE(s.noteOn(46, 0.5f, &v, 3));
    EXPECT_EQ(v.position, 2 * slice);
    EXPECT_EQ(v.remaining, 2 * slice);
    EXPECT_EQ(v.pitch, 46);
    EXPECT_EQ(v.tag, 3);
    EXPECT_DOUBLE_EQ(v.gain, 0.5);
    // The voice reads straight from the caller's buffer, which must therefore outlive its use
    // here.
    EXPECT_EQ(s.samplesFor(v, 16), data.data() + 2 * slice);

    struct Case {
        double seconds;
        int remaining;
    };
    // A timed note gets 2 * 44100 * seconds values plus 40000, capped at the slice: 0.1 s gives
    // 48820, while 5 s would give 481000 and stops at 88200. Negative time counts as zero, and
    // 1e300 has to be limited before it becomes an int.
    for (const Case& c : {Case{0.0, 40000}, Case{0.1, 2 * 4410 + 40000}, Case{5.0, 2 * slice}, Case{-2.0, 40000},
                          Case{1e300, 2 * slice}}) {
        VLVoice t;
        ASSERT_TRUE(s.noteOnFor(45, 1.0f, c.seconds, 44100, &t, 0));
        EXPECT_EQ(t.remaining, c.remaining) << c.seconds << " s";
    }
}

TEST(VLInstSamplerTest, FloatSamplesClipInsteadOfWrapping)
{
    std::vector<float> data(220500, 0.0f);
    // These lie past the 50-frame fade-in, so only the conversion changes them: 0.5 * 32767 =
    // 16383.5 is cut to 16383, and 1.5 would be 49150, so it stops at 32767.
    data[100] = 0.5f;
    data[101] = 1.5f;
    data[102] = -1.5f;
    data[103] = -1.0f;
    VLInstSampler s(data.data(), static_cast<int>(data.size()), false);
    EXPECT_EQ(s.length(), 220500);
    VLVoice v;
    // Note 36's slice starts at 0; its values are the converted data.
    ASSERT_TRUE(s.noteOn(36, 1.0f, &v, 0));
    const int16_t* p = s.samplesFor(v, 104);
    EXPECT_EQ(p[100], 16383);
    EXPECT_EQ(p[101], 32767);
    EXPECT_EQ(p[102], -32768);
    EXPECT_EQ(p[103], -32767);
    EXPECT_FALSE(s.hasNote(37)) << "only one slice of data";
}

TEST(VLInstSamplerTest, OwningConstructorAndNoData)
{
    const int slice = 41000;
    auto data = std::make_unique<int16_t[]>(slice);
    VLInstSampler owned(std::move(data), slice, slice, 60, 1, false);
    EXPECT_TRUE(owned.hasNote(60));
    // A stated length without data behind it yields no notes.
    VLInstSampler empty(static_cast<int16_t*>(nullptr), 1000000, slice, 60, 1, false);
    EXPECT_FALSE(empty.hasNote(60));
    VLInstSampler odd(static_cast<int16_t*>(nullptr), 0, -5, 200, 1000, true);
    for (int p = 0; p < 128; ++p)
        EXPECT_FALSE(odd.hasNote(p));
}

}  // namespace
