/*
 * Implements two growable arrays of pointers: ccArray, which retains the objects it stores and
 * releases them on removal unless told otherwise, and ccCArray, which stores plain pointers and
 * never touches what they point to. Both share the templates for growing and searching. Capacity
 * grows by doubling, and the live elements occupy the slots from 0 to count - 1. The WithResize
 * functions make all the room up front, while the plain appends grow only when they find the array
 * full. The fast removals give up the order of the elements to avoid shifting them.
 */
#include "support/ccCArray.h"

#include "cocoa/CCObject.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace engine2d {

namespace {

// Resizes a block of slots; keeps the old block when memory runs out.
template <typename T>
T* resizeSlots(T* items, unsigned int capacity)
{
    // The result goes into a separate pointer because a failed realloc returns null and leaves the
    // old block allocated; the caller's items then stay valid when the exception leaves.
    void* p = std::realloc(items, sizeof(T) * capacity);
    if (!p) {
        throw std::bad_alloc();
    }
    return static_cast<T*>(p);
}

template <typename Arr>
void doubleCapacity(Arr* arr)
{
    unsigned int newCapacity = arr->capacity * 2;
    arr->items = resizeSlots(arr->items, newCapacity);
    // Updated only after the resize succeeded, so capacity never claims more slots than the block
    // has.
    arr->capacity = newCapacity;
}

template <typename Arr>
void ensureExtraCapacity(Arr* arr, unsigned int extra)
{
    // Doubles until the extra elements fit: with capacity 4, count 3 and extra 6, nine slots are
    // needed and capacity goes 4, 8, 16. Capacity must not be 0, since doubling would leave it at
    // 0 and the loop would not end.
    while (arr->capacity < arr->count + extra) {
        doubleCapacity(arr);
    }
}

template <typename Arr, typename V>
unsigned int indexOf(Arr* arr, V value)
{
    for (unsigned int i = 0; i < arr->count; ++i) {
        // Compares pointers, not contents, and returns the lowest matching index.
        if (arr->items[i] == value) {
            return i;
        }
    }
    return CC_INVALID_INDEX;
}

} // namespace

// ---------------------------------------------------------------- ccArray

ccArray* ccArrayNew(unsigned int capacity)
{
    // At least one slot, because growth works by doubling and cannot start from 0.
    if (capacity == 0) {
        capacity = 1;
    }
    ccArray* arr = static_cast<ccArray*>(std::malloc(sizeof(ccArray)));
    if (!arr) {
        throw std::bad_alloc();
    }
    arr->items = static_cast<CCObject**>(std::calloc(capacity, sizeof(CCObject*)));
    if (!arr->items) {
        // The header block is already allocated here and would leak if the exception left without
        // freeing it.
        std::free(arr);
        throw std::bad_alloc();
    }
    arr->count = 0;
    arr->capacity = capacity;
    return arr;
}

void ccArrayFree(ccArray*& arr)
{
    if (!arr) {
        return;
    }
    // Releases the elements while the item block still exists; the caller's pointer is set to null
    // only at the end.
    ccArrayRemoveAllObjects(arr);
    std::free(arr->items);
    std::free(arr);
    arr = nullptr;
}

void ccArrayDoubleCapacity(ccArray* arr)
{
    doubleCapacity(arr);
}

void ccArrayEnsureExtraCapacity(ccArray* arr, unsigned int extra)
{
    ensureExtraCapacity(arr, extra);
}

void ccArrayShrink(ccArray* arr)
{
    // An empty array shrinks to one slot, not to none, which keeps doubling possible. The second
    // test avoids a pointless resize when it is already there.
    if (arr->capacity > arr->count && !(arr->count == 0 && arr->capacity == 1)) {
        unsigned int newCapacity = arr->count ? arr->count : 1;
        arr->items = resizeSlots(arr->items, newCapacity);
        arr->capacity = newCapacity;
    }
}

unsigned int ccArrayGetIndexOfObject(ccArray* arr, CCObject* object)
{
    return indexOf(arr, object);
}

bool ccArrayContainsObject(ccArray* arr, CCObject* object)
{
    return ccArrayGetIndexOfObject(arr, object) != CC_INVALID_INDEX;
}

void ccArrayAppendObject(ccArray* arr, CCObject* object)
{
    if (!object) {
        return;
    }
    if (arr->count >= arr->capacity) {
        ensureExtraCapacity(arr, 1); // the caller should have made room
    }
    object->retain();
    arr->items[arr->count++] = object;
}

void ccArrayAppendObjectWithResize(ccArray* arr, CCObject* object)
{
    ensureExtraCapacity(arr, 1);
    ccArrayAppendObject(arr, object);
}

void ccArrayAppendArray(ccArray* arr, ccArray* plusArr)
{
    if (!plusArr) {
        return;
    }
    // Read the count first: appending an array to itself stops at its
    // original end.
    unsigned int n = plusArr->count;
    // The items pointer is read again on each step, because an append may move the block when both
    // arrays are the same.
    for (unsigned int i = 0; i < n; ++i) {
        ccArrayAppendObject(arr, plusArr->items[i]);
    }
}

void ccArrayAppendArrayWithResize(ccArray* arr, ccArray* plusArr)
{
    if (!plusArr) {
        return;
    }
    ensureExtraCapacity(arr, plusArr->count);
    ccArrayAppendArray(arr, plusArr);
}

void ccArrayInsertObjectAtIndex(ccArray* arr, CCObject* object, unsigned int index)
{
    if (!object || index > arr->count) {
        return;
    }
    ensureExtraCapacity(arr, 1);
    unsigned int remaining = arr->count - index;
    if (remaining > 0) {
        // The ranges overlap, hence memmove. Inserting at 1 into three elements moves two of them,
        // from slots 1 and 2 to 2 and 3. An index equal to count moves nothing and appends.
        std::memmove(&arr->items[index + 1], &arr->items[index], sizeof(CCObject*) * remaining);
    }
    object->retain();
    arr->items[index] = object;
    arr->count++;
}

void ccArraySwapObjectsAtIndexes(ccArray* arr, unsigned int index1, unsigned int index2)
{
    if (index1 >= arr->count || index2 >= arr->count) {
        return;
    }
    CCObject* tmp = arr->items[index1];
    arr->items[index1] = arr->items[index2];
    arr->items[index2] = tmp;
}

void ccArrayRemoveAllObjects(ccArray* arr)
{
    while (arr->count > 0) {
        // The count drops before the release, so a destructor that looks at this array no longer
        // finds the element. Elements go from last to first.
        arr->count--;
        arr->items[arr->count]->release();
    }
}

// With bReleaseObj false the array's reference is not given up but passes to the caller, who has
// to release it.
void ccArrayRemoveObjectAtIndex(ccArray* arr, unsigned int index, bool bReleaseObj)
{
    if (index >= arr->count) {
        return;
    }
    CCObject* object = arr->items[index];
    arr->count--;
    unsigned int remaining = arr->count - index;
    if (remaining > 0) {
        std::memmove(&arr->items[index], &arr->items[index + 1], sizeof(CCObject*) * remaining);
    }
    // Released only once the array is consistent again, so that a
    // destructor that looks at this array sees it without the element.
    if (bReleaseObj && object) {
        object->release();
    }
}

void ccArrayFastRemoveObjectAtIndex(ccArray* arr, unsigned int index)
{
    if (index >= arr->count) {
        return;
    }
    CCObject* object = arr->items[index];
    unsigned int last = --arr->count;
    // The last element fills the gap: removing index 1 from a, b, c, d leaves a, d, c. For the
    // last index this assigns the slot to itself.
    arr->items[index] = arr->items[last];
    object->release();
}

void ccArrayFastRemoveObject(ccArray* arr, CCObject* object)
{
    unsigned int index = ccArrayGetIndexOfObject(arr, object);
    if (index != CC_INVALID_INDEX) {
        ccArrayFastRemoveObjectAtIndex(arr, index);
    }
}

void ccArrayRemoveObject(ccArray* arr, CCObject* object, bool bReleaseObj)
{
    unsigned int index = ccArrayGetIndexOfObject(arr, object);
    if (index != CC_INVALID_INDEX) {
        ccArrayRemoveObjectAtIndex(arr, index, bReleaseObj);
    }
}

void ccArrayRemoveArray(ccArray* arr, ccArray* minusArr)
{
    if (!minusArr) {
        return;
    }
    for (unsigned int i = 0; i < minusArr->count; ++i) {
        // Each entry removes only the first occurrence: taking a from a, b, a leaves b, a.
        // ccArrayFullRemoveArray would leave just b.
        ccArrayRemoveObject(arr, minusArr->items[i]);
    }
}

void ccArrayFullRemoveArray(ccArray* arr, ccArray* minusArr)
{
    if (!minusArr) {
        return;
    }
    // One compaction pass: survivors move down over the removed slots.
    unsigned int back = 0;
    for (unsigned int i = 0; i < arr->count; ++i) {
        CCObject* object = arr->items[i];
        if (ccArrayContainsObject(minusArr, object)) {
            object->release();
            back++;
        } else {
            // back is the number of elements dropped so far. Removing b from a, b, c, d makes it
            // 1, so c moves to slot 1 and d to slot 2, and the count falls from 4 to 3. The order
            // of the survivors is kept.
            arr->items[i - back] = object;
        }
    }
    arr->count -= back;
}

// --------------------------------------------------------------- ccCArray

ccCArray* ccCArrayNew(unsigned int capacity)
{
    // Never 0, for the same reason as in ccArrayNew.
    if (capacity == 0) {
        capacity = 1;
    }
    ccCArray* arr = static_cast<ccCArray*>(std::malloc(sizeof(ccCArray)));
    if (!arr) {
        throw std::bad_alloc();
    }
    arr->items = static_cast<void**>(std::malloc(capacity * sizeof(void*)));
    if (!arr->items) {
        std::free(arr);
        throw std::bad_alloc();
    }
    arr->count = 0;
    arr->capacity = capacity;
    return arr;
}

void ccCArrayFree(ccCArray* arr)
{
    if (!arr) {
        return;
    }
    // The values themselves are not freed; they belong to whoever stored them.
    std::free(arr->items);
    std::free(arr);
}

void ccCArrayDoubleCapacity(ccCArray* arr)
{
    doubleCapacity(arr);
}

void ccCArrayEnsureExtraCapacity(ccCArray* arr, unsigned int extra)
{
    ensureExtraCapacity(arr, extra);
}

unsigned int ccCArrayGetIndexOfValue(ccCArray* arr, void* value)
{
    return indexOf(arr, value);
}

bool ccCArrayContainsValue(ccCArray* arr, void* value)
{
    return ccCArrayGetIndexOfValue(arr, value) != CC_INVALID_INDEX;
}

void ccCArrayInsertValueAtIndex(ccCArray* arr, void* value, unsigned int index)
{
    if (index > arr->count) {
        return;
    }
    // Keep a free slot after the insertion, as the append does.
    while (arr->count + 1 >= arr->capacity) {
        // With count 3 and capacity 4 the array already doubles to 8, since the insertion would
        // otherwise fill the last slot.
        doubleCapacity(arr);
    }
    unsigned int remaining = arr->count - index;
    if (remaining > 0) {
        std::memmove(&arr->items[index + 1], &arr->items[index], sizeof(void*) * remaining);
    }
    arr->items[index] = value;
    arr->count++;
}

void ccCArrayAppendValue(ccCArray* arr, void* value)
{
    if (arr->count >= arr->capacity) {
        ensureExtraCapacity(arr, 1); // the caller should have made room
    }
    arr->items[arr->count++] = value;
    // Growing as soon as the last slot is taken means a free slot is left after every append: the
    // fourth value in a capacity of 4 brings it to 8.
    if (arr->count >= arr->capacity) {
        doubleCapacity(arr);
    }
}

void ccCArrayAppendValueWithResize(ccCArray* arr, void* value)
{
    ensureExtraCapacity(arr, 1);
    ccCArrayAppendValue(arr, value);
}

void ccCArrayAppendArray(ccCArray* arr, ccCArray* plusArr)
{
    if (!plusArr) {
        return;
    }
    // The count is fixed before the loop, so appending an array to itself copies the original
    // values once instead of chasing its own growing end.
    unsigned int n = plusArr->count;
    for (unsigned int i = 0; i < n; ++i) {
        ccCArrayAppendValue(arr, plusArr->items[i]);
    }
}

void ccCArrayAppendArrayWithResize(ccCArray* arr, ccCArray* plusArr)
{
    if (!plusArr) {
        return;
    }
    ensureExtraCapacity(arr, plusArr->count);
    ccCArrayAppendArray(arr, plusArr);
}

void ccCArrayRemoveAllValues(ccCArray* arr)
{
    // Nothing needs releasing, and the capacity stays for reuse.
    arr->count = 0;
}

void ccCArrayRemoveValueAtIndex(ccCArray* arr, unsigned int index)
{
    if (index >= arr->count) {
        return;
    }
    arr->count--;
    // The count is already reduced, so reading slot i + 1 goes no further than the old last
    // element.
    for (unsigned int i = index; i < arr->count; ++i) {
        arr->items[i] = arr->items[i + 1];
    }
}

void ccCArrayFastRemoveValueAtIndex(ccCArray* arr, unsigned int index)
{
    if (index >= arr->count) {
        return;
    }
    unsigned int last = --arr->count;
    // Constant time, but the former last value now sits at index, so a caller looping over the
    // array must look at that slot again.
    arr->items[index] = arr->items[last];
}

void ccCArrayRemoveValue(ccCArray* arr, void* value)
{
    unsigned int index = ccCArrayGetIndexOfValue(arr, value);
    if (index != CC_INVALID_INDEX) {
        ccCArrayRemoveValueAtIndex(arr, index);
    }
}

void ccCArrayRemoveArray(ccCArray* arr, ccCArray* minusArr)
{
    if (!minusArr) {
        return;
    }
    for (unsigned int i = 0; i < minusArr->count; ++i) {
        // As in ccArrayRemoveArray, one entry takes out one occurrence, and values not found are
        // ignored.
        ccCArrayRemoveValue(arr, minusArr->items[i]);
    }
}

void ccCArrayFullRemoveArray(ccCArray* arr, ccCArray* minusArr)
{
    if (!minusArr) {
        return;
    }
    // Same compaction as ccArrayFullRemoveArray, without releases: every occurrence of a listed
    // value goes, and the rest close up in order.
    unsigned int back = 0;
    for (unsigned int i = 0; i < arr->count; ++i) {
        if (ccCArrayContainsValue(minusArr, arr->items[i])) {
            back++;
        } else {
            arr->items[i - back] = arr->items[i];
        }
    }
    arr->count -= back;
}

} // namespace engine2d
