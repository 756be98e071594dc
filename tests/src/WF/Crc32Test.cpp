/*
 * Compares the running value that Crc32::update returns with known CRC-32 results, then checks
 * that it depends only on the bytes since the start or the last reset, not on how they are split
 * over calls.
 */
#include "Crc32.h"
#include "VLTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

TEST(Crc32, KnownVectors)
{
    // The single zero byte needs its explicit length: a string made from the bare literal would be
    // empty and give 0.
    struct Case {
        std::string bytes;
        uint32_t crc;
    } cases[] = {
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {"a", 0xE8B7BE43u},
        {std::string("\x00", 1), 0xD202EF8Du},
        {std::string("\xFF\xFF\xFF\xFF", 4), 0xFFFFFFFFu},
        {std::string(32, '\x80'), 0x5C7AB248u},
    };
    for (const Case& c : cases) {
        Crc32 crc;
        EXPECT_EQ(crc.update(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.crc) << c.bytes;
    }
}

TEST(Crc32, EmptyUpdateGivesZeroAndChangesNothing)
{
    Crc32 crc;
    EXPECT_EQ(crc.update(nullptr, 0), 0u);
    EXPECT_EQ(crc.update("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc.update(nullptr, 0), 0xCBF43926u);
}

TEST(Crc32, PiecesAndResetMatchOneUpdate)
{
    std::string data(10000, '\0');
    const unsigned seed = vltest::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (char& c : data)
        c = static_cast<char>(random() & 0xFF);
    Crc32 whole;
    uint32_t expected = whole.update(data.data(), static_cast<uint32_t>(data.size()));

    Crc32 pieces;
    pieces.update("junk", 4);
    pieces.reset();
    uint32_t last = 0;
    size_t at = 0;
    while (at < data.size()) {
        // Gives 1 to 700 bytes, so the loop moves on each time; the minimum cuts the last piece to
        // what is left.
        size_t n = std::min<size_t>(1 + random() % 700, data.size() - at);
        last = pieces.update(data.data() + at, static_cast<uint32_t>(n));
        at += n;
    }
    EXPECT_EQ(last, expected);
}
