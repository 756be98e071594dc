// Plain growable arrays under the engine's lists.
//
// ccArray holds engine objects and keeps one reference to each element
// (retained on entry, released on removal unless the caller asks otherwise).
// ccCArray holds untyped references and owns nothing.
//
// Both start with the requested capacity (at least 1) and only ever double;
// ccArrayShrink is the only way down. Searches that find nothing report
// CC_INVALID_INDEX. Null objects, indexes at or beyond the count and
// insertion indexes beyond the count are refused (the call does nothing).
// Running out of memory while growing throws std::bad_alloc and leaves the
// array as it was.
#pragma once

#include "ccMacros.h"

namespace engine2d {

class CCObject;

struct ccArray {
    unsigned int count;    // elements in use
    unsigned int capacity; // slots allocated, at least 1
    CCObject** items;      // slots 0 .. count - 1 are in use
};

ccArray* ccArrayNew(unsigned int capacity);
// Releases every element, frees the array and sets the variable to null.
void ccArrayFree(ccArray*& arr);
void ccArrayDoubleCapacity(ccArray* arr);
void ccArrayEnsureExtraCapacity(ccArray* arr, unsigned int extra);
void ccArrayShrink(ccArray* arr);
unsigned int ccArrayGetIndexOfObject(ccArray* arr, CCObject* object);
bool ccArrayContainsObject(ccArray* arr, CCObject* object);
void ccArrayAppendObject(ccArray* arr, CCObject* object);
void ccArrayAppendObjectWithResize(ccArray* arr, CCObject* object);
void ccArrayAppendArray(ccArray* arr, ccArray* plusArr);
void ccArrayAppendArrayWithResize(ccArray* arr, ccArray* plusArr);
void ccArrayInsertObjectAtIndex(ccArray* arr, CCObject* object, unsigned int index);
void ccArraySwapObjectsAtIndexes(ccArray* arr, unsigned int index1, unsigned int index2);
// Releases the elements from the last to the first.
void ccArrayRemoveAllObjects(ccArray* arr);
void ccArrayRemoveObjectAtIndex(ccArray* arr, unsigned int index, bool bReleaseObj = true);
// Moves the last element into the freed slot (order not kept).
void ccArrayFastRemoveObjectAtIndex(ccArray* arr, unsigned int index);
void ccArrayFastRemoveObject(ccArray* arr, CCObject* object);
// Removes the first occurrence.
void ccArrayRemoveObject(ccArray* arr, CCObject* object, bool bReleaseObj = true);
// Removes the first occurrence of each element of minusArr.
void ccArrayRemoveArray(ccArray* arr, ccArray* minusArr);
// Removes every occurrence of every element of minusArr, keeping order.
void ccArrayFullRemoveArray(ccArray* arr, ccArray* minusArr);

struct ccCArray {
    unsigned int count;
    unsigned int capacity;
    void** items;
};

ccCArray* ccCArrayNew(unsigned int capacity);
// Frees the array; the caller's variable is left as it is.
void ccCArrayFree(ccCArray* arr);
void ccCArrayDoubleCapacity(ccCArray* arr);
void ccCArrayEnsureExtraCapacity(ccCArray* arr, unsigned int extra);
unsigned int ccCArrayGetIndexOfValue(ccCArray* arr, void* value);
bool ccCArrayContainsValue(ccCArray* arr, void* value);
void ccCArrayInsertValueAtIndex(ccCArray* arr, void* value, unsigned int index);
// Appends, then doubles the capacity when it is reached, so that a free
// slot always remains.
void ccCArrayAppendValue(ccCArray* arr, void* value);
void ccCArrayAppendValueWithResize(ccCArray* arr, void* value);
void ccCArrayAppendArray(ccCArray* arr, ccCArray* plusArr);
void ccCArrayAppendArrayWithResize(ccCArray* arr, ccCArray* plusArr);
void ccCArrayRemoveAllValues(ccCArray* arr);
void ccCArrayRemoveValueAtIndex(ccCArray* arr, unsigned int index);
void ccCArrayFastRemoveValueAtIndex(ccCArray* arr, unsigned int index);
void ccCArrayRemoveValue(ccCArray* arr, void* value);
void ccCArrayRemoveArray(ccCArray* arr, ccCArray* minusArr);
void ccCArrayFullRemoveArray(ccCArray* arr, ccCArray* minusArr);

} // namespace engine2d
