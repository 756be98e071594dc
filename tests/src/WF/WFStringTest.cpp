/*
 * Fixes the behaviour of a shared, unchanging string class and of the counted pointer that keeps
 * objects alive, including corners that callers may depend on. A string built from bytes or by
 * joining owns a counted block, while one built from a wide literal owns nothing, and shareCount
 * tells them apart. The pointer tests watch object lifetimes through a counter raised and lowered
 * by a small probe class.
 */
#include "KLByte.h"
#include "KLString.h"
#include "WFArray.h"
#include "WFPtr.h"
#include "WFString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The char constructor makes a counted block, unlike a wide literal, so tests use this when
// ownership matters.
WFString owned(const char* text) { return WFString(text); }

// Counts live instances so that deletion can be observed.
struct Probe : WrenfieldObject {
    // Keeps the address of the caller's counter, which must outlive the probe because the
    // destructor still writes to it.
    explicit Probe(int* live) : live(live) { ++*live; }
    ~Probe() override { --*live; }
    int* live;
};

} // namespace

TEST(WFString, CompareOrdersByLengthFirstThenCharacters)
{
    // The shorter text comes first whatever its letters, so "b" sorts before "ab". Letters decide
    // only between equal lengths.
    EXPECT_EQ(owned("b").compare(owned("ab")), -1);
    EXPECT_EQ(owned("abd").compare(owned("abc")), 1);
    EXPECT_EQ(owned("abc").compare(WFString(L"abc")), 0) << "owned against literal";
    EXPECT_LT(owned("a").compare(WFString(L"\x263A")), 0);
}

TEST(WFString, NullAgainstEmptyIsOrderDependent)
{
    WFString null;
    WFString emptyLiteral(L"");
    // A null string on the left differs from an empty one, but an empty one on the left equals
    // null. Swapping the operands of such a comparison changes its result.
    EXPECT_EQ(null.compare(emptyLiteral), -1);
    EXPECT_EQ(emptyLiteral.compare(null), 0);
    EXPECT_FALSE(null == emptyLiteral);
    EXPECT_TRUE(emptyLiteral == null);
    EXPECT_TRUE(null == WFString());
}

TEST(WFString, EmptyFromBytesIsNotNull)
{
    // Null and empty both have length 0, so only isNull separates them.
    WFString fromCString("");
    EXPECT_FALSE(fromCString.isNull());
    EXPECT_EQ(fromCString.length(), 0);
    WFString fromArray{WFArray<char>(0)};
    EXPECT_FALSE(fromArray.isNull());
    EXPECT_EQ(fromArray.length(), 0);
    EXPECT_TRUE(WFString().isNull());
    EXPECT_FALSE(WFString(L"").isNull());
}

TEST(WFString, ConcatOfNullsMakesOwnedEmptyString)
{
    WFString joined = WFString() + WFString();
    EXPECT_FALSE(joined.isNull());
    EXPECT_EQ(joined.length(), 0);
    EXPECT_EQ(joined.shareCount(), 1) << "an owned block is made";
    WFString text = WFString(L"ab") + owned("cd");
    EXPECT_TRUE(text == WFString(L"abcd"));
}

TEST(WFString, BytesKeepLowByteAndZeroExtend)
{
    const wchar_t smiley[] = {0x263A, 0};
    // Only the low byte of each character is kept, so 0x263A becomes 0x3A. The caller owns the
    // array and frees it with delete[].
    char* bytes = WFString(smiley).newCString();
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x3A);
    EXPECT_EQ(bytes[1], 0);
    delete[] bytes;

    WFString high("\xC4\xFF");
    EXPECT_EQ(high.charAt(0), 0xC4) << "bytes are zero-extended, not sign-extended";
    EXPECT_EQ(high.charAt(1), 0xFF);

    WFArray<char> array = high.toCharArray();
    // Two characters and the closing zero, which counts in the array's length.
    ASSERT_EQ(array.length, 3);
    EXPECT_EQ(static_cast<unsigned char>(array[0]), 0xC4);
    EXPECT_EQ(array[2], 0);
}

TEST(WFString, LowerCaseTouchesOnlyAsciiCapitals)
{
    // '@' and '[' are the direct neighbours of 'A' and 'Z', so a range check off by one would
    // change them. 0xC4 is a capital outside ASCII and must stay.
    const wchar_t text[] = {'T', 0xC4, 'B', '[', '@', 0};
    WFString lower = WFString(text).toLowerCase();
    const wchar_t expected[] = {'t', 0xC4, 'b', '[', '@', 0};
    EXPECT_TRUE(lower == WFString(expected));
    EXPECT_EQ(WFString().toLowerCase().shareCount(), 1) << "a block is made for length 0";
}

TEST(WFString, Substring)
{
    WFString text(L"score.xml");
    EXPECT_TRUE(text.substring(0, 5) == WFString(L"score"));
    EXPECT_TRUE(text.substring(6) == WFString(L"xml"));
    // The second argument is an end position, not a count, so equal positions give an empty text.
    EXPECT_EQ(text.substring(3, 3).length(), 0);
}

TEST(WFString, CopiesShareOneBlockAndSelfAssignmentKeepsCount)
{
    WFString a = owned("shared");
    EXPECT_EQ(a.shareCount(), 1);
    {
        WFString b = a;
        WFString c;
        c = b;
        // One block held by a, b and c.
        EXPECT_EQ(a.shareCount(), 3);
        WFString& alias = c;
        c = alias;
        EXPECT_EQ(a.shareCount(), 3);
    }
    EXPECT_EQ(a.shareCount(), 1);
    EXPECT_EQ(WFString(L"lit").shareCount(), 0) << "literals own nothing";
}

TEST(WFString, ByteArrayWithNulStopsCopyButKeepsLength)
{
    WFArray<char> bytes(4);
    bytes[0] = 'a';
    bytes[1] = 0;
    bytes[2] = 'b';
    bytes[3] = 'c';
    WFString text(bytes);
    EXPECT_EQ(text.length(), 4);
    // Copying ends at the zero at index 1, yet the length stays 4. The places behind it read as
    // zero, so the 'b' at index 2 is lost.
    EXPECT_EQ(text.charAt(0), L'a');
    EXPECT_EQ(text.charAt(2), 0);
}

TEST(WFString, NumberTexts)
{
    // The smallest int is included because its positive counterpart does not fit an int, so its
    // digits cannot come from simply negating it.
    struct Case {
        int value;
        const wchar_t* text;
    } ints[] = {{0, L"0"}, {-7, L"-7"}, {42, L"42"}, {2147483647, L"2147483647"}, {-2147483647 - 1, L"-2147483648"}};
    for (const Case& c : ints)
        EXPECT_TRUE(WFString(c.value) == WFString(c.text)) << c.value;

    // Floats are written with nine decimals, which makes the rounding of 0.1f visible as a final
    // 1.
    EXPECT_TRUE(WFString(1.5f) == WFString(L"1.500000000"));
    EXPECT_TRUE(WFString(0.1f) == WFString(L"0.100000001"));
    EXPECT_TRUE(WFString(-2.25f) == WFString(L"-2.250000000"));
    // Texts longer than 24 characters are kept whole.
    EXPECT_EQ(WFString(-3.0e38f).toBytes().substr(0, 4), "-300");
    // 39 digits before the point, the point itself and nine decimals.
    EXPECT_EQ(WFString(3.0e38f).length(), 39 + 1 + 9);
}

TEST(WFString, PlusEqualsAppends)
{
    WFString text(L"a");
    WFString keep = text;
    text += WFString(L"bc");
    EXPECT_TRUE(text == WFString(L"abc"));
    EXPECT_TRUE(keep == WFString(L"a")) << "blocks are never written after they are made";
}

TEST(WFPtr, LastReleaseDeletesAndCopiesKeepAlive)
{
    int live = 0;
    {
        WFPtr<WrenfieldObject> first(new Probe(&live));
        EXPECT_EQ(live, 1);
        EXPECT_EQ(first->getRefCount(), 1) << "adopting adds nothing";
        {
            WFPtr<WrenfieldObject> second = first;
            EXPECT_EQ(first->getRefCount(), 2);
        }
        EXPECT_EQ(live, 1);
        // With a count of 1, an assignment that released the old object before taking the new one
        // would delete the object it is about to keep.
        WFPtr<WrenfieldObject>& alias = first;
        first = alias;
        EXPECT_EQ(first->getRefCount(), 1) << "self-assignment keeps the count";
    }
    EXPECT_EQ(live, 0);
}

TEST(WFPtr, AssignmentReleasesOldObjectAndConvertsBetweenClasses)
{
    int live = 0;
    WFPtr<WrenfieldObject> slot(new Probe(&live));
    // Two probes exist for a moment; the assignment then releases the first, which leaves one.
    slot = WFPtr<WrenfieldObject>(new Probe(&live));
    EXPECT_EQ(live, 1);
    slot = WFPtr<WrenfieldObject>();
    EXPECT_EQ(live, 0);
    EXPECT_TRUE(slot.get() == nullptr);
    EXPECT_FALSE(slot != nullptr);

    WFPtr<KLByte> byte(new KLByte(-61));
    WFPtr<WrenfieldObject> base(byte);
    // Converts to the base class and back. All three pointers share one object, hence the count of
    // 3 below.
    WFPtr<KLByte> back(base);
    EXPECT_EQ(back->getValue(), -61);
    // As an unsigned byte, -61 is 256 - 61 = 195, or 0xC3.
    EXPECT_EQ(back->getValue() & 0xFF, 0xC3);
    EXPECT_EQ(byte->getRefCount(), 3);
}

TEST(KLString, SharesItsText)
{
    WFString text("lesson");
    WFPtr<KLString> entry(new KLString(text));
    EXPECT_EQ(text.shareCount(), 2);
    EXPECT_TRUE(entry->getString() == text);
    // Dropping the only pointer deletes the entry, and that gives back its share of the text.
    entry = WFPtr<KLString>();
    EXPECT_EQ(text.shareCount(), 1);
}
