/*
 * Pins down how ccCArray grows and how its removal calls treat duplicates and order. The items are
 * addresses of local ints, compared but never read through, and the tests free the arrays they
 * make.
 */
#include "EngineTestSupport.h"

namespace engine2d::test {
namespace {

TEST(ccCArrayTest, AppendKeepsAFreeSlot)
{
    ccCArray* arr = ccCArrayNew(1);
    int values[4] = {};
    ccCArrayAppendValue(arr, &values[0]);
    EXPECT_EQ(arr->count, 1u);
    EXPECT_EQ(arr->capacity, 2u);
    ccCArrayInsertValueAtIndex(arr, &values[1], 0);
    EXPECT_EQ(arr->capacity, 4u) << "insertion at count + 1 == capacity doubles first";
    ASSERT_EQ(arr->count, 2u);
    EXPECT_EQ(arr->items[0], &values[1]);
    EXPECT_EQ(arr->items[1], &values[0]);
    ccCArrayFree(arr);
}

TEST(ccCArrayTest, RemovalsKeepOrderOrNot)
{
    int v[4] = {};
    void* a = &v[0];
    void* b = &v[1];
    void* c = &v[2];
    void* d = &v[3];
    ccCArray* arr = ccCArrayNew(2);
    for (void* p : {a, b, a, c, d}) {
        ccCArrayAppendValueWithResize(arr, p);
    }
    ccCArray* minus = ccCArrayNew(1);
    ccCArrayAppendValue(minus, a);

    ccCArray* copy = ccCArrayNew(1);
    ccCArrayAppendArrayWithResize(copy, arr);
    // The full removal drops both copies of a, leaving b, c, d. ccCArrayRemoveArray below drops
    // one copy for the single entry in minus, leaving b, a, c, d.
    ccCArrayFullRemoveArray(copy, minus);
    ASSERT_EQ(copy->count, 3u);
    EXPECT_EQ(copy->items[0], b);
    EXPECT_EQ(copy->items[1], c);
    EXPECT_EQ(copy->items[2], d);

    ccCArrayRemoveArray(arr, minus);
    ASSERT_EQ(arr->count, 4u);
    EXPECT_EQ(arr->items[1], a);
    // The last item fills the hole, so b, a, c, d becomes d, a, c and the order is lost.
    ccCArrayFastRemoveValueAtIndex(arr, 0);
    EXPECT_EQ(arr->items[0], d);
    ccCArrayRemoveValue(arr, a);
    EXPECT_EQ(ccCArrayGetIndexOfValue(arr, a), CC_INVALID_INDEX);
    EXPECT_TRUE(ccCArrayContainsValue(arr, c));
    ccCArrayRemoveValueAtIndex(arr, 0);
    EXPECT_EQ(arr->items[0], c);
    ccCArrayRemoveAllValues(arr);
    EXPECT_EQ(arr->count, 0u);

    ccCArrayFree(arr);
    ccCArrayFree(minus);
    ccCArrayFree(copy);
    ccCArrayFree(nullptr);
}

} // namespace
} // namespace engine2d::test
