/*
 * Checks the UTF-8 helpers against byte sequences written out by hand, then against each other.
 * One table drives the length and validity checks, both alone and behind valid text; a second
 * fixes the bytes that appendUtf8 writes. The last test runs every code point through appendUtf8
 * and reads the result back, which relies on the tables to show that writer and reader don't
 * merely share a mistake.
 */
#include "WFUtf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct SequenceCase {
    const char* what;
    // A view with its own length can hold a NUL byte; built from a plain "\0" literal it would be
    // empty.
    std::string_view bytes;
    size_t length;  // of the sequence at the start; 0 when invalid
};

// Valid sequences at each length and each boundary, and every kind of
// invalid one: stray continuation bytes, overlong forms, surrogate halves,
// values above U+10FFFF, bytes that never occur and sequences cut short.
const SequenceCase kSequences[] = {
    {"ASCII letter", "A", 1},
    {"NUL", std::string_view("\0", 1), 1},
    {"DEL", "\x7F", 1},
    {"U+0080, smallest two-byte", "\xC2\x80", 2},
    {"U+00E9", "\xC3\xA9", 2},
    {"U+07FF, largest two-byte", "\xDF\xBF", 2},
    {"U+0800, smallest three-byte", "\xE0\xA0\x80", 3},
    {"U+D7FF, just below the surrogates", "\xED\x9F\xBF", 3},
    {"U+E000, just above the surrogates", "\xEE\x80\x80", 3},
    {"U+FFFD", "\xEF\xBF\xBD", 3},
    {"U+FFFF, largest three-byte", "\xEF\xBF\xBF", 3},
    {"U+10000, smallest four-byte", "\xF0\x90\x80\x80", 4},
    {"U+1F3B8", "\xF0\x9F\x8E\xB8", 4},
    {"U+10FFFF, largest code point", "\xF4\x8F\xBF\xBF", 4},
    {"only the first sequence counts", "\xC3\xA9\xFF", 2},

    {"stray continuation byte", "\x80", 0},
    {"stray last continuation byte", "\xBF", 0},
    {"overlong NUL (C0 80)", "\xC0\x80", 0},
    {"overlong '/' (C1 AF)", "\xC1\xAF", 0},
    {"overlong three-byte U+007F", "\xE0\x81\xBF", 0},
    {"overlong three-byte U+07FF", "\xE0\x9F\xBF", 0},
    {"overlong four-byte U+FFFF", "\xF0\x8F\xBF\xBF", 0},
    {"surrogate U+D800", "\xED\xA0\x80", 0},
    {"surrogate U+DBFF", "\xED\xAF\xBF", 0},
    {"surrogate U+DC00", "\xED\xB0\x80", 0},
    {"surrogate U+DFFF", "\xED\xBF\xBF", 0},
    {"U+110000, above the last code point", "\xF4\x90\x80\x80", 0},
    {"lead F5, above the last code point", "\xF5\x80\x80\x80", 0},
    {"lead F7", "\xF7\xBF\xBF\xBF", 0},
    {"five-byte lead F8", "\xF8\x88\x80\x80\x80", 0},
    {"FE", "\xFE", 0},
    {"FF", "\xFF", 0},
    {"two-byte cut after the lead", "\xC3", 0},
    {"three-byte cut after one byte", "\xE2\x82", 0},
    {"four-byte cut after three bytes", "\xF0\x9F\x8E", 0},
    {"ASCII where a continuation belongs", "\xC3" "A", 0},
    {"lead where a continuation belongs", "\xE2\x82\xE2\x82\xAC", 0},
};

TEST(WFUtf8, SequenceLengthAndValidity)
{
    for (const SequenceCase& c : kSequences) {
        EXPECT_EQ(utf8SequenceLength(c.bytes, 0), c.length) << c.what;
        // A valid first sequence isn't enough for the whole text: C3 A9 FF has length 2 but 3
        // bytes, so isValidUtf8 must refuse it.
        const bool wholeIsOneSequence = c.length == c.bytes.size();
        EXPECT_EQ(isValidUtf8(c.bytes), wholeIsOneSequence && c.length != 0) << c.what;
        // The same bytes after valid text: found at their position, and they
        // make the whole text invalid exactly when they are invalid.
        const std::string after = "ok \xC3\xA9 " + std::string(c.bytes);
        // The prefix is 6 bytes long, since the accented letter takes two, so the sequence is
        // looked up at position 6. This catches code that reads from the start of the text instead
        // of the given position.
        EXPECT_EQ(utf8SequenceLength(after, after.size() - c.bytes.size()), c.length) << c.what << ", after text";
        EXPECT_EQ(isValidUtf8(after), wholeIsOneSequence && c.length != 0) << c.what << ", after text";
    }
}

TEST(WFUtf8, WholeTexts)
{
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("plain ASCII"));
    EXPECT_TRUE(isValidUtf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8"));
    EXPECT_TRUE(isValidUtf8(std::string_view("a\0b", 3))) << "NUL is a character";
    EXPECT_FALSE(isValidUtf8("caf\xC3\xA9\xFF")) << "bad byte at the end";
    // The literal is split because a hex escape takes every hex digit that follows: "\xFFcafe"
    // would be read as one oversized escape.
    EXPECT_FALSE(isValidUtf8("\xFF" "cafe")) << "bad byte at the start";
    EXPECT_FALSE(isValidUtf8("caf\xC3")) << "cut at the end";
}

struct EncodeCase {
    uint32_t code;
    std::string_view bytes;
};

// The codes stand on both sides of each change in length: 7F and 80, 7FF and 800, FFFF and 10000.
const EncodeCase kEncodings[] = {
    {0x00, std::string_view("\0", 1)},
    {0x41, "A"},
    {0x7F, "\x7F"},
    {0x80, "\xC2\x80"},
    {0xE9, "\xC3\xA9"},
    {0x7FF, "\xDF\xBF"},
    {0x800, "\xE0\xA0\x80"},
    {0x20AC, "\xE2\x82\xAC"},
    {0xFFFD, "\xEF\xBF\xBD"},
    {0xFFFF, "\xEF\xBF\xBF"},
    {0x10000, "\xF0\x90\x80\x80"},
    {0x1F3B8, "\xF0\x9F\x8E\xB8"},
    {0x10FFFF, "\xF4\x8F\xBF\xBF"},
};

TEST(WFUtf8, AppendWritesEachLength)
{
    for (const EncodeCase& c : kEncodings) {
        // Text already in the string must survive, which shows that the function appends rather
        // than assigns.
        std::string out = "x";
        appendUtf8(out, c.code);
        EXPECT_EQ(out, std::string("x").append(c.bytes)) << "U+" << std::hex << c.code;
    }
}

// Every code point written by appendUtf8 reads back as one valid sequence of
// its whole length; every surrogate half written the same way is refused.
TEST(WFUtf8, EveryCodePointRoundTrips)
{
    // Failures are counted and only the first five are reported, since a broken helper could
    // otherwise print over a million messages.
    int wrong = 0;
    for (uint32_t code = 0; code <= 0x10FFFF; ++code) {
        std::string out;
        appendUtf8(out, code);
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        // appendUtf8 doesn't refuse surrogate halves itself; the reader has to, so their expected
        // length is 0 whatever was written.
        const size_t expected = surrogate ? 0 : out.size();
        // Validity must be the opposite of `surrogate`, so the two being equal is the error.
        if (utf8SequenceLength(out, 0) != expected || isValidUtf8(out) == surrogate) {
            if (++wrong <= 5)
                ADD_FAILURE() << "U+" << std::hex << code << " gives length " << utf8SequenceLength(out, 0);
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
