/*
 * Pins down the sharing rules of WFArray and the growth and reference counting of KLList. Arrays
 * are handles to a shared block: copying one shares its elements, and equality asks whether two
 * handles name the same block. The list tests store KLByte objects and follow both their order and
 * their reference counts, since a slip while growing or shifting would show up as a leaked or lost
 * reference.
 */
#include "KLByte.h"
#include "KLList.h"
#include "WFArray.h"
#include "WFString.h"

#include <gtest/gtest.h>

namespace {

WFPtr<WrenfieldObject> byte(int value) { return WFPtr<WrenfieldObject>(new KLByte(value)); }

// A null entry reads as -999, a value that no test stores, so it can't pass for a real one.
int valueAt(const KLList& list, int index)
{
    WFPtr<KLByte> entry(list.at(index));
    return entry.get() ? entry->getValue() : -999;
}

} // namespace

TEST(WFArray, StatesAndIdentityEquality)
{
    WFArray<char> null;
    WFArray<char> zeroA(0);
    // A negative length gives a zero-length array, not a null one.
    WFArray<char> zeroB(-5);
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(zeroA.isNull());
    EXPECT_TRUE(zeroA == zeroB) << "all zero-length arrays carry the same marker";
    EXPECT_FALSE(zeroA == null);
    EXPECT_FALSE(null == zeroA);
    EXPECT_TRUE(null == WFArray<char>());

    WFArray<char> a(2);
    WFArray<char> b(2);
    // Both arrays now hold the same contents, 'x' and 0, so only their identity can make them
    // differ.
    a[0] = b[0] = 'x';
    EXPECT_FALSE(a == b) << "contents are never compared";
    WFArray<char> c = a;
    EXPECT_TRUE(a == c);
    c[1] = 'y';
    EXPECT_EQ(a[1], 'y') << "no copy on write";
}

TEST(WFArray, NewElementsAreZeroAndBlocksAreShared)
{
    WFArray<WFString> names(3);
    for (int i = 0; i < names.length; ++i)
        EXPECT_TRUE(names[i].isNull());
    WFArray<char> bytes(100);
    for (int i = 0; i < bytes.length; ++i)
        ASSERT_EQ(bytes[i], 0);

    WFString text("kept");
    {
        WFArray<WFString> holder(1);
        holder[0] = text;
        WFArray<WFString> copy;
        // Assignment shares the block without copying its elements, so the text has two owners,
        // the local and holder[0], and not three.
        copy = holder;
        EXPECT_EQ(holder.shareCount(), 2);
        EXPECT_EQ(text.shareCount(), 2);
    }
    EXPECT_EQ(text.shareCount(), 1) << "the last release destroys the elements";
}

TEST(WFArrayDeathTest, IndexOutsideStopsTheProcess)
{
    // The threadsafe style starts the test binary afresh for each death check instead of going on
    // in a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WFArray<char> bytes(4);
    EXPECT_DEATH(bytes[4], "\\(i>=0\\) && \\(i < length\\).*operator\\[\\]");
    EXPECT_DEATH(bytes[-1], "operator\\[\\]");
    WFArray<char> empty(0);
    EXPECT_DEATH(empty[0], "operator\\[\\]");
}

TEST(KLList, GrowsByThirtyTwoKeepingOrder)
{
    WFPtr<KLList> list(new KLList());
    EXPECT_EQ(list->capacity(), 32);
    // The first 32 entries fill the initial capacity, and the 33rd forces the step to 64.
    for (int i = 0; i < 33; ++i)
        list->append(byte(i));
    EXPECT_EQ(list->capacity(), 64);
    EXPECT_EQ(list->count(), 33);
    for (int i = 0; i < 33; ++i)
        ASSERT_EQ(valueAt(*list, i), i);
    EXPECT_EQ(list->at(33).get(), nullptr) << "slots above the count are null";
}

TEST(KLList, GrowingKeepsEachEntryCount)
{
    WFPtr<WrenfieldObject> shared = byte(7);
    WFPtr<KLList> list(new KLList());
    for (int i = 0; i < 40; ++i)
        list->append(shared);
    // Forty slots plus the local pointer make 41. The growth at the 33rd append must move the
    // references without adding or dropping one.
    EXPECT_EQ(shared->getRefCount(), 41);
    list->clear();
    EXPECT_EQ(shared->getRefCount(), 1);
    // clear releases the entries but keeps the grown storage.
    EXPECT_EQ(list->capacity(), 64);
    EXPECT_EQ(list->count(), 0);
}

TEST(KLList, RemoveInsertAndIndexOf)
{
    WFPtr<KLList> list(new KLList());
    WFPtr<WrenfieldObject> a = byte('a'), b = byte('b'), c = byte('c');
    list->append(a);
    list->append(b);
    list->append(c);
    list->removeAt(0);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(valueAt(*list, 0), 'b');
    EXPECT_EQ(valueAt(*list, 1), 'c');
    // After the shift the vacated last slot must be null, or it would keep a second reference to
    // c.
    EXPECT_EQ(list->at(2).get(), nullptr);
    EXPECT_EQ(a->getRefCount(), 1);

    list->insertAt(1, a);
    // The list now reads b, a, c, a.
    list->append(a);
    EXPECT_EQ(valueAt(*list, 1), 'a');
    EXPECT_EQ(list->indexOf(a), 1) << "first index of an object stored twice";
    // This is a new object with an equal value, so it must not be found.
    EXPECT_EQ(list->indexOf(byte('a')), -1) << "identity, not value";

    list->insertAt(0, WFPtr<WrenfieldObject>());
    EXPECT_EQ(list->count(), 5);
    EXPECT_EQ(list->at(0).get(), nullptr) << "a null entry may be stored";
    list->removeAt(99);
    list->insertAt(-1, a);
    EXPECT_EQ(list->count(), 5) << "indices outside the list change nothing";
}

TEST(KLList, InsertAtFullCapacityGrows)
{
    WFPtr<KLList> list(new KLList());
    for (int i = 0; i < 32; ++i)
        list->append(byte(i));
    list->insertAt(0, byte(-1));
    EXPECT_EQ(list->count(), 33);
    EXPECT_EQ(valueAt(*list, 0), -1);
    // Inserting at the front of a full list grows it and shifts each old entry by one, so 31 moves
    // from index 31 to 32.
    EXPECT_EQ(valueAt(*list, 32), 31);
}
