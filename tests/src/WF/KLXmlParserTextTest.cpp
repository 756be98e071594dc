/*
 * Checks the text helpers of KLXmlParser: number parsing, trimming, and the conversions between
 * byte arrays, strings and lists of KLByte. Most cases are tables of input and exact result,
 * because the odd results are part of the contract too. The later tests build WFArray<char> or
 * KLList inputs and look at the length, the null state and the single bytes, as a null array and a
 * zero-length one are different results here.
 */
#include "KLByte.h"
#include "KLXmlParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The array gets exactly text.size() elements and no closing NUL, so a NUL inside the text counts
// as an ordinary byte.
WFArray<char> bytesOf(const std::string& text)
{
    WFArray<char> bytes(static_cast<int>(text.size()));
    for (size_t i = 0; i < text.size(); ++i)
        bytes[static_cast<int>(i)] = text[i];
    return bytes;
}

WFString textOf(const char* text) { return WFString(text); }

} // namespace

TEST(KLXmlParserText, ToInt)
{
    // A minus counts only before the first digit: "--3" is -3, but "1-2" is 12. Overflow wraps to
    // 32 bits: 9999999999 - 2 * 4294967296 = 1410065407. For "12345678901" the result is the wrap
    // of 2345678901, so the eleventh digit from the right adds nothing.
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"42", 42},          {" \n\t42\r\n ", 42}, {"-12", -12},         {"5-", 5},
        {"1-2", 12},         {"--3", -3},          {"1,234", 1234},      {"abc", 0},
        {"-", 0},            {"   ", 0},           {"", 0},              {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},           {"9999999999", 1410065407},
        {"12345678901", -1949288395},              {"-2147483648", -2147483647 - 1},
        {"+7", 7},           {"0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KLXmlParser::toInt(textOf(c.text)), c.value) << "'" << c.text << "'";
    EXPECT_EQ(KLXmlParser::toInt(WFString()), 0);
}

TEST(KLXmlParserText, ToFloat)
{
    // Unlike toInt, a minus works at the end as well, and blanks, a plus, an exponent or a second
    // dot give -1. The fractions used are exact in binary, so comparing with EXPECT_EQ is sound.
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"12.5", 12.5f}, {"-3", -3.0f}, {"3-", -3.0f}, {"120", 120.0f}, {"2.75", 2.75f},
        {"1.2.3", -1.0f}, {" 5", -1.0f}, {"+5", -1.0f}, {"1e3", -1.0f}, {"", 0.0f}, {".", 0.0f},
        {"0.5-", -0.5f}, {"-0.25", -0.25f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KLXmlParser::toFloat(textOf(c.text)), c.value) << "'" << c.text << "'";

    float tenth = KLXmlParser::toFloat(textOf("0.1"));
    uint32_t bits;
    // 0.1 has no exact binary form, so the bit pattern is compared to pin the rounding.
    std::memcpy(&bits, &tenth, 4);
    EXPECT_EQ(bits, 0x3DCCCCCDu) << "single-precision value nearest 0.1";

    float negativeZero = KLXmlParser::toFloat(textOf("-"));
    EXPECT_EQ(negativeZero, 0.0f);
    // -0.0f == 0.0f holds, so only the sign bit shows that the minus was applied.
    EXPECT_TRUE(std::signbit(negativeZero));
}

TEST(KLXmlParserText, TrimAndConversions)
{
    WFArray<char> zero(0);
    EXPECT_TRUE(KLXmlParser::trim(zero) == zero) << "returned unchanged";
    EXPECT_TRUE(KLXmlParser::trim(WFArray<char>()).isNull());
    std::string blanks(" \t\r\n", 4);
    // A NUL is trimmed like a blank, and input with nothing left comes back null rather than
    // zero-length.
    blanks.push_back('\0');
    EXPECT_TRUE(KLXmlParser::trim(bytesOf(blanks)).isNull());
    WFArray<char> trimmed = KLXmlParser::trim(bytesOf("  note>\n"));
    ASSERT_EQ(trimmed.length, 5);
    EXPECT_EQ(std::string(trimmed.data(), 5), "note>");

    WFString nullText = KLXmlParser::bytesToString(WFArray<char>());
    EXPECT_FALSE(nullText.isNull()) << "the empty literal";
    EXPECT_EQ(nullText.length(), 0);
    WFString emptyText = KLXmlParser::bytesToString(zero);
    EXPECT_FALSE(emptyText.isNull());
    EXPECT_EQ(emptyText.length(), 0);

    // Each character keeps its low byte only: 0x263A becomes 0x3A.
    const wchar_t wide[] = {'a', 0x263A, 0};
    WFArray<char> narrow = KLXmlParser::toBytes(WFString(wide));
    ASSERT_EQ(narrow.length, 2) << "no closing NUL";
    EXPECT_EQ(narrow[1], 0x3A);
    WFArray<char> none = KLXmlParser::toBytes(WFString(L""));
    EXPECT_FALSE(none.isNull());
    EXPECT_EQ(none.length, 0);
}

TEST(KLXmlParserText, ListToBytesKeepsLowBits)
{
    // Values are cut to eight bits: -61 becomes 0xC3 and 0x141 becomes 0x41.
    WFPtr<KLList> list(new KLList());
    EXPECT_EQ(KLXmlParser::listToBytes(list).length, 0);
    EXPECT_FALSE(KLXmlParser::listToBytes(list).isNull());
    list->append(WFPtr<WrenfieldObject>(new KLByte('h')));
    list->append(WFPtr<WrenfieldObject>(new KLByte(-61)));
    list->append(WFPtr<WrenfieldObject>(new KLByte(0x141)));
    WFArray<char> bytes = KLXmlParser::listToBytes(list);
    ASSERT_EQ(bytes.length, 3);
    EXPECT_EQ(bytes[0], 'h');
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xC3);
    EXPECT_EQ(bytes[2], 0x41);
    KLXmlParser::clearList(list);
    EXPECT_EQ(list->count(), 0);
}
