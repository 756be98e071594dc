/*
 * Exercises conversion between UTF-8, UTF-16 and UTF-32 at two levels. The helpers convert a whole
 * text or refuse it, while the low-level Convert routines advance source and target pointers and
 * return a status, so their tests check where both pointers stop. Malformed UTF-8 runs through a
 * parameter table. Buffers from cc_utf8_to_utf16 and cc_utf16_to_utf8 are owned by the caller and
 * released with delete[].
 */
#include "support/ccUTF8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine2d;

namespace {

std::vector<unsigned short> toUtf16(const std::string& bytes, bool* ok, int* length)
{
    // The units are collected up to the terminating zero and not by length, so the reported length
    // can be checked independently.
    std::unique_ptr<unsigned short[]> buffer(cc_utf8_to_utf16(bytes.c_str(), length));
    *ok = buffer != nullptr;
    std::vector<unsigned short> units;
    if (buffer)
        for (int i = 0; buffer[i]; ++i)
            units.push_back(buffer[i]);
    return units;
}

struct Utf8Case {
    // Also becomes part of the generated test's name, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    std::string bytes;
    bool valid;
    std::vector<unsigned short> units;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Utf8Case.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class CCUTF8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(CCUTF8ToUtf16, ConvertsOrRefuses)
{
    const Utf8Case& c = GetParam();
    bool ok = false;
    // No conversion yields a negative length, so -7 afterwards proves that nothing was written.
    int length = -7;
    std::vector<unsigned short> units = toUtf16(c.bytes, &ok, &length);
    EXPECT_EQ(ok, c.valid);
    if (c.valid) {
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(length, static_cast<int>(c.units.size()));
        EXPECT_EQ(cc_utf8_strlen(c.bytes.c_str()) > 0, !c.bytes.empty());
    } else {
        EXPECT_EQ(length, -7) << "length untouched on failure";
        // The length of a text with a bad sequence is 0, not the count up to it.
        EXPECT_EQ(cc_utf8_strlen(c.bytes), 0);
    }
}

// For the pair, U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its
// lower ten, 0x200, give 0xDE00. Among the refused forms, E0 80 AF would decode to 0x2F, which
// fits in one byte, ED A0 80 to the surrogate D800, and F4 90 80 80 to 0x110000. The literal for
// StrayContinuation is split because b would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, CCUTF8ToUtf16,
    ::testing::Values(
        Utf8Case{"Empty", "", true, {}},
        Utf8Case{"AsciiAndLatin", "a\xC3\xA9", true, {0x61, 0xE9}},
        Utf8Case{"ThreeBytes", "\xE2\x82\xAC", true, {0x20AC}},
        Utf8Case{"SurrogatePair", "\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", true, {0xDBFF, 0xDFFF}},
        Utf8Case{"StrayContinuation", "a\x80" "b", false, {}},
        Utf8Case{"TruncatedAtEnd", "x\xE2\x82", false, {}},
        Utf8Case{"OverlongNul", "\xC0\x80", false, {}},
        Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", false, {}},
        Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", false, {}},
        Utf8Case{"LeadF5", "\xF5\x80\x80\x80", false, {}},
        Utf8Case{"AboveMaximum", "\xF4\x90\x80\x80", false, {}},
        Utf8Case{"FiveByteForm", "\xF8\x88\x80\x80\x80", false, {}},
        Utf8Case{"BadTrailingByte", "\xE2\x28\xA1", false, {}}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(CCUTF8, StringLengthCountsCodePoints)
{
    // Ten bytes, in sequences of one, two, three and four, make four code points.
    EXPECT_EQ(getUTF8StringLength(reinterpret_cast<const UTF8*>("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")), 4);
    EXPECT_EQ(getUTF8StringLength(reinterpret_cast<const UTF8*>("")), 0);
    EXPECT_EQ(cc_utf8_strlen(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(getNumBytesForUTF8(0x41), 1u);
    EXPECT_EQ(getNumBytesForUTF8(0xC3), 2u);
    EXPECT_EQ(getNumBytesForUTF8(0xF0), 4u);
    // The answer comes from the lead byte alone and says nothing about legality: six bytes are
    // reported here although such long forms are not legal UTF-8.
    EXPECT_EQ(getNumBytesForUTF8(0xFC), 6u);
    const UTF8 two[] = {0xC3, 0xA9};
    EXPECT_TRUE(isLegalUTF8Sequence(two, two + 2));
    EXPECT_FALSE(isLegalUTF8Sequence(two, two + 1)) << "sequence runs past the end";
}

TEST(CCUTF8, Utf16ToUtf8)
{
    const unsigned short euro[] = {0x0041, 0x20AC, 0};
    int length = 0;
    std::unique_ptr<char[]> text(cc_utf16_to_utf8(euro, &length));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text.get()), "A\xE2\x82\xAC");
    // One byte for A and three for the euro sign; the terminator is not counted.
    EXPECT_EQ(length, 4);

    // An unpaired surrogate makes the whole call fail; no replacement character is written.
    const unsigned short lone[] = {0xD800, 0};
    EXPECT_EQ(cc_utf16_to_utf8(lone), nullptr);
    const unsigned short loneLow[] = {0x41, 0xDC00, 0};
    EXPECT_EQ(cc_utf16_to_utf8(loneLow), nullptr);
    EXPECT_EQ(cc_utf16_to_utf8(nullptr), nullptr);

    const unsigned short empty[] = {0};
    std::unique_ptr<char[]> none(cc_utf16_to_utf8(empty, &length));
    // Empty text gives a buffer holding just the terminator, which keeps it distinct from the null
    // of a refusal.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], '\0');
    EXPECT_EQ(length, 0);

    const unsigned short pair[] = {0xD83D, 0xDE00, 0};
    std::unique_ptr<char[]> emoji(cc_utf16_to_utf8(pair));
    EXPECT_EQ(std::string(emoji.get()), "\xF0\x9F\x98\x80");
}

TEST(CCUTF8, ByteOrderMarks)
{
    std::string out;
    // 0xFFFE is the mark U+FEFF with its bytes swapped, so the units after it are swapped as well
    // and 0x4100 is read as 0x0041.
    EXPECT_TRUE(convertUTF16ToUTF8String(std::u16string{0xFFFE, 0x4100}, out));
    EXPECT_EQ(out, "A") << "swapped units, mark dropped";
    out.clear();
    EXPECT_TRUE(convertUTF16ToUTF8String(std::u16string{0xFEFF, 0x0042}, out));
    EXPECT_EQ(out, "B");
    out.clear();
    EXPECT_TRUE(convertUTF16ToUTF8String(std::u16string{}, out));
    EXPECT_TRUE(out.empty());
    // The leading 0x41 is valid by itself, so the empty string afterwards shows that no partial
    // output is left behind.
    EXPECT_FALSE(convertUTF16ToUTF8String(std::u16string{0x41, 0xDFFF}, out));
    EXPECT_TRUE(out.empty());

    EXPECT_TRUE(hasUTF16ByteOrderMark("\xFF\xFE", 2));
    EXPECT_TRUE(hasUTF16ByteOrderMark("\xFE\xFFzz", 4));
    EXPECT_FALSE(hasUTF16ByteOrderMark("\xFF", 1));
    EXPECT_FALSE(hasUTF16ByteOrderMark("ab", 2));
    EXPECT_EQ(SwapByteOrder_16(0x1234), 0x3412);
}

TEST(CCUTF8, CodePointToUtf8)
{
    char buffer[8] = {};
    // The pointer is passed by reference: it moves past the bytes written on success and stays put
    // on refusal.
    char* p = buffer;
    EXPECT_TRUE(convertCodePointToUTF8(0x1F600, p));
    EXPECT_EQ(p - buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "\xF0\x9F\x98\x80");
    char* q = buffer;
    EXPECT_FALSE(convertCodePointToUTF8(0xD800, q));
    EXPECT_EQ(q, buffer);
    EXPECT_FALSE(convertCodePointToUTF8(0x110000, q));
    EXPECT_EQ(q, buffer);
}

TEST(CCUTF8, WideConversionOfEachWidth)
{
    const std::string source = "a\xC3\xA9\xF0\x9F\x98\x80";
    // Declared as uint32_t because width 4 writes UTF-32 units through the char pointer and needs
    // their alignment. One unit per source byte is always enough, since a code point takes at
    // least one byte.
    std::vector<uint32_t> storage(source.size() + 1, 0);
    const UTF8* error = nullptr;

    char* p = reinterpret_cast<char*>(storage.data());
    ASSERT_TRUE(ConvertUTF8toWide(4, source, p, error));
    // Three code points of four bytes each.
    EXPECT_EQ(p - reinterpret_cast<char*>(storage.data()), 12);
    EXPECT_EQ(storage[0], 0x61u);
    EXPECT_EQ(storage[1], 0xE9u);
    EXPECT_EQ(storage[2], 0x1F600u);

    std::string bytes(source.size(), '\0');
    p = bytes.data();
    ASSERT_TRUE(ConvertUTF8toWide(1, source, p, error));
    EXPECT_EQ(bytes, source);

    const std::string bad = "ab\xC0\x80";
    p = bytes.data();
    EXPECT_FALSE(ConvertUTF8toWide(1, bad, p, error));
    // The error pointer names the first illegal byte, C0 at offset 2, while the output pointer
    // does not move even though ab before it is valid.
    EXPECT_EQ(error, reinterpret_cast<const UTF8*>(bad.data()) + 2);
    EXPECT_EQ(p, bytes.data());
}

TEST(CCUTF8DeathTest, WideConversionRefusesOtherWidths)
{
    std::string out(8, '\0');
    char* p = out.data();
    const UTF8* error = nullptr;
    // The call runs in a child process that must die with this text in its error output, so the
    // test depends on assertions being compiled in.
    EXPECT_DEATH(ConvertUTF8toWide(3, "abc", p, error), "WideCharWidth == 1");
}

// The low-level routines in both modes, with their stop positions.
TEST(CCUTF8, LowLevelModesAndStops)
{
    {   // A surrogate in UTF-32: strict stops at it, lenient writes U+FFFD.
        const UTF32 in[] = {0x41, 0xD800, 0x42};
        UTF16 out[4] = {};
        const UTF32* s = in;
        UTF16* t = out;
        EXPECT_EQ(ConvertUTF32toUTF16(&s, in + 3, &t, out + 4, strictConversion), sourceIllegal);
        // The source pointer rests on the offending unit, not after it, and the A before it has
        // already been written.
        EXPECT_EQ(s, in + 1);
        EXPECT_EQ(t, out + 1);
        s = in;
        t = out;
        EXPECT_EQ(ConvertUTF32toUTF16(&s, in + 3, &t, out + 4, lenientConversion), conversionOK);
        EXPECT_EQ(out[1], 0xFFFD);
        EXPECT_EQ(t, out + 3);
    }
    {   // Above U+10FFFF: strict skips it with sourceIllegal, lenient writes U+FFFD.
        const UTF32 in[] = {0x110000, 0x43};
        UTF16 out[4] = {};
        const UTF32* s = in;
        UTF16* t = out;
        EXPECT_EQ(ConvertUTF32toUTF16(&s, in + 2, &t, out + 4, strictConversion), sourceIllegal);
        // Unlike the surrogate above, the bad value does not end the loop: C is still converted,
        // and the error appears only in the status.
        EXPECT_EQ(t - out, 1);
        EXPECT_EQ(out[0], 0x43);
    }
    {   // UTF-32 to UTF-8 writes U+FFFD for a value above the range and goes on.
        const UTF32 in[] = {0x110000, 0x44};
        UTF8 out[8] = {};
        const UTF32* s = in;
        UTF8* t = out;
        EXPECT_EQ(ConvertUTF32toUTF8(&s, in + 2, &t, out + 8, strictConversion), sourceIllegal);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), t - out), "\xEF\xBF\xBD" "D");
    }
    {   // A pair needs two units of room.
        const UTF8 in[] = {0xF0, 0x9F, 0x98, 0x80};
        UTF16 out[1] = {};
        const UTF8* s = in;
        UTF16* t = out;
        EXPECT_EQ(ConvertUTF8toUTF16(&s, in + 4, &t, out + 1, strictConversion), targetExhausted);
        // Neither pointer moves, so half a pair is never written and the caller can retry with
        // more room.
        EXPECT_EQ(s, in);
        EXPECT_EQ(t, out);
    }
    {   // A high surrogate as the last unit: sourceExhausted in either mode.
        const UTF16 in[] = {0x41, 0xD83D};
        UTF32 out[4] = {};
        const UTF16* s = in;
        UTF32* t = out;
        EXPECT_EQ(ConvertUTF16toUTF32(&s, in + 2, &t, out + 4, lenientConversion), sourceExhausted);
        // The source stays on the high surrogate, so a caller can resume there once the next unit
        // arrives.
        EXPECT_EQ(s, in + 1);
    }
    {   // A lone low surrogate passes unchanged in lenient mode.
        const UTF16 in[] = {0xDC00};
        UTF8 out[4] = {};
        const UTF16* s = in;
        UTF8* t = out;
        EXPECT_EQ(ConvertUTF16toUTF8(&s, in + 1, &t, out + 4, lenientConversion), conversionOK);
        EXPECT_EQ(t - out, 3);
        s = in;
        t = out;
        EXPECT_EQ(ConvertUTF16toUTF8(&s, in + 1, &t, out + 4, strictConversion), sourceIllegal);
    }
    {   // An encoded surrogate in UTF-8: lenient UTF-32 output is U+FFFD.
        const UTF8 in[] = {0xED, 0xA0, 0x80};
        UTF32 out[2] = {};
        const UTF8* s = in;
        UTF32* t = out;
        EXPECT_EQ(ConvertUTF8toUTF32(&s, in + 3, &t, out + 2, lenientConversion), sourceIllegal)
            << "ED A0 is not legal UTF-8 at all";
        EXPECT_EQ(s, in);
    }
}

TEST(CCUTF8, Utf16VectorHelpers)
{
    const unsigned short text[] = {'a', 'b', ' ', ' ', 0};
    EXPECT_EQ(cc_wcslen(text), 4);
    std::vector<unsigned short> v = cc_utf16_vec_from_utf16_str(text);
    EXPECT_EQ(v.size(), 4u);
    // Index 1 is the b before the two spaces; -1 means that the vector is empty or holds nothing
    // but that character.
    EXPECT_EQ(cc_utf8_find_last_not_char(v, ' '), 1);
    EXPECT_EQ(cc_utf8_find_last_not_char({' ', ' ', ' '}, ' '), -1);
    EXPECT_EQ(cc_utf8_find_last_not_char({}, ' '), -1);

    struct TrimCase {
        std::vector<unsigned short> in, out;
    };
    // Only the tail is trimmed, so the inner space survives. Unicode spaces such as U+3000 and
    // U+00A0 count as well as ASCII ones.
    const TrimCase trims[] = {
        {{'a', 'b', ' ', '\t'}, {'a', 'b'}},
        {{'a', ' ', 'b'}, {'a', ' ', 'b'}},
        {{' ', 0x3000}, {}},
        {{}, {}},
        {{'x', 0x2029, 0x00A0, 0x205F}, {'x'}},
    };
    for (const TrimCase& c : trims) {
        std::vector<unsigned short> w = c.in;
        cc_utf8_trim_ws(&w);
        EXPECT_EQ(w, c.out);
    }

    std::vector<unsigned short> w = {'a', 'b', 'c'};
    // An index equal to the size or below zero leaves the vector alone; a valid one removes that
    // unit and all after it.
    cc_utf8_trim_from(&w, 3);
    EXPECT_EQ(w.size(), 3u);
    cc_utf8_trim_from(&w, -1);
    EXPECT_EQ(w.size(), 3u);
    cc_utf8_trim_from(&w, 1);
    EXPECT_EQ(w, (std::vector<unsigned short>{'a'}));

    EXPECT_TRUE(isspace_unicode(0x0085));
    EXPECT_TRUE(isspace_unicode(0x200A));
    // U+200A and U+200B are neighbours, so these two checks fix the upper edge of that range of
    // spaces.
    EXPECT_FALSE(isspace_unicode(0x200B));
    EXPECT_FALSE(isspace_unicode('a'));
    EXPECT_TRUE(iscjk_unicode(0x4E2D));
    EXPECT_TRUE(iscjk_unicode(0xAC00));
    // U+2FE0 comes directly after the Kangxi Radicals block, which ends at U+2FDF.
    EXPECT_FALSE(iscjk_unicode(0x2FE0));
    EXPECT_FALSE(iscjk_unicode('A'));
}

} // namespace
