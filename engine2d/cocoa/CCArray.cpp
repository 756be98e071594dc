/*
 * Wraps one ccArray block, data, in a reference-counted object and leaves the element work to the
 * ccArray functions. Both constructors allocate the block at once, so the other methods use it
 * without a null check; the init methods replace it and drop the earlier contents. The static
 * creators return autoreleased arrays, or null when the object or array they are given is null.
 */
#include "cocoa/CCArray.h"

#include "cocoa/CCDataVisitor.h"

#include <cstdarg>
#include <cstdlib>

namespace engine2d {

// data must be null before init runs, because initWithCapacity frees whatever it points to.
CCArray::CCArray() : data(nullptr)
{
    init();
}

CCArray::CCArray(unsigned int capacity) : data(nullptr)
{
    initWithCapacity(capacity);
}

CCArray::~CCArray()
{
    ccArrayFree(data);
}

CCArray* CCArray::create()
{
    CCArray* pArray = new CCArray();
    pArray->autorelease();
    return pArray;
}

CCArray* CCArray::create(CCObject* pObject, ...)
{
    if (!pObject) {
        return nullptr;
    }
    CCArray* pArray = new CCArray();
    pArray->addObject(pObject);
    va_list args;
    va_start(args, pObject);
    // Only a null argument ends the loop, so the caller must close the list with a null pointer,
    // and a null in the middle cuts it short. Variable arguments are not converted, so each
    // pointer must already have the value of its CCObject base.
    for (CCObject* i = va_arg(args, CCObject*); i; i = va_arg(args, CCObject*)) {
        pArray->addObject(i);
    }
    va_end(args);
    pArray->autorelease();
    return pArray;
}

CCArray* CCArray::createWithObject(CCObject* pObject)
{
    CCArray* pArray = new CCArray();
    // The constructor has already made a block, which the init call replaces; on a null object it
    // returns false and the empty array is deleted below.
    if (pArray->initWithObject(pObject)) {
        pArray->autorelease();
        return pArray;
    }
    delete pArray;
    return nullptr;
}

CCArray* CCArray::createWithCapacity(unsigned int capacity)
{
    CCArray* pArray = new CCArray(capacity);
    pArray->autorelease();
    return pArray;
}

CCArray* CCArray::createWithArray(CCArray* otherArray)
{
    if (!otherArray) {
        return nullptr;
    }
    CCObject* pCopy = otherArray->copy();
    pCopy->autorelease();
    return static_cast<CCArray*>(pCopy);
}

bool CCArray::init()
{
    return initWithCapacity(1);
}

bool CCArray::initWithObject(CCObject* pObject)
{
    initWithCapacity(1);
    if (!pObject) {
        return false;
    }
    addObject(pObject);
    return true;
}

bool CCArray::initWithObjects(CCObject* pObject, ...)
{
    initWithCapacity(1);
    if (!pObject) {
        return false;
    }
    addObject(pObject);
    va_list args;
    va_start(args, pObject);
    for (CCObject* i = va_arg(args, CCObject*); i; i = va_arg(args, CCObject*)) {
        addObject(i);
    }
    va_end(args);
    return true;
}

bool CCArray::initWithCapacity(unsigned int capacity)
{
    ccArrayFree(data);
    data = ccArrayNew(capacity);
    return true;
}

bool CCArray::initWithArray(CCArray* otherArray)
{
    // Keep the source alive while the old contents (which may hold it) go.
    CC_SAFE_RETAIN(otherArray);
    // When the source is this array, its data member already points to the new empty block by the
    // time of the append, so the elements have to come from pOld. The old block is freed only
    // after the append, so that elements found in both keep a reference throughout.
    ccArray* pOld = data;
    // Sized for the whole source beforehand, since the append below is the variant without
    // resizing.
    data = ccArrayNew(otherArray && otherArray->count() > 0 ? otherArray->count() : 1);
    if (otherArray) {
        ccArrayAppendArray(data, otherArray == this ? pOld : otherArray->data);
    }
    ccArrayFree(pOld);
    CC_SAFE_RELEASE(otherArray);
    return true;
}

unsigned int CCArray::indexOfObject(CCObject* object) const
{
    return ccArrayGetIndexOfObject(data, object);
}

CCObject* CCArray::objectAtIndex(unsigned int index)
{
    // The one comparison also covers an empty array and CC_INVALID_INDEX, both of which yield
    // null.
    return index < data->count ? data->items[index] : nullptr;
}

CCObject* CCArray::lastObject()
{
    return data->count > 0 ? data->items[data->count - 1] : nullptr;
}

CCObject* CCArray::randomObject()
{
    if (data->count == 0) {
        return nullptr;
    }
    float r = static_cast<float>(std::rand()) / 2147483648.0f;
    if (r == 1.0f) { // rand() near its maximum rounds up to 1 in float
        r = 0.0f;
    }
    // Truncation picks the slot: 5 elements and r = 0.5 give 2.5, so index 2.
    unsigned int index = static_cast<unsigned int>(static_cast<float>(data->count) * r);
    // Even with r below 1 the float product can round up to the count: 3 times the largest float
    // under 1 gives 3, which is pulled back to 2.
    if (index >= data->count) {
        index = data->count - 1;
    }
    return data->items[index];
}

bool CCArray::containsObject(CCObject* object) const
{
    return ccArrayContainsObject(data, object);
}

bool CCArray::isEqualToArray(CCArray* otherArray)
{
    if (!otherArray || otherArray->count() < count()) {
        return false;
    }
    for (unsigned int i = 0; i < count(); ++i) {
        if (!objectAtIndex(i)->isEqual(otherArray->objectAtIndex(i))) {
            return false;
        }
    }
    return true;
}

void CCArray::addObject(CCObject* object)
{
    ccArrayAppendObjectWithResize(data, object);
}

void CCArray::addObjectsFromArray(CCArray* otherArray)
{
    if (otherArray) {
        ccArrayAppendArrayWithResize(data, otherArray->data);
    }
}

void CCArray::insertObject(CCObject* object, unsigned int index)
{
    ccArrayInsertObjectAtIndex(data, object, index);
}

void CCArray::removeLastObject(bool bReleaseObj)
{
    // On an empty array the unsigned count - 1 would wrap round to a huge index.
    if (data->count > 0) {
        ccArrayRemoveObjectAtIndex(data, data->count - 1, bReleaseObj);
    }
}

void CCArray::removeObject(CCObject* object, bool bReleaseObj)
{
    ccArrayRemoveObject(data, object, bReleaseObj);
}

void CCArray::removeObjectAtIndex(unsigned int index, bool bReleaseObj)
{
    ccArrayRemoveObjectAtIndex(data, index, bReleaseObj);
}

void CCArray::removeObjectsInArray(CCArray* otherArray)
{
    if (otherArray) {
        ccArrayRemoveArray(data, otherArray->data);
    }
}

void CCArray::removeAllObjects()
{
    ccArrayRemoveAllObjects(data);
}

void CCArray::fastRemoveObject(CCObject* object)
{
    ccArrayFastRemoveObject(data, object);
}

void CCArray::fastRemoveObjectAtIndex(unsigned int index)
{
    ccArrayFastRemoveObjectAtIndex(data, index);
}

void CCArray::exchangeObject(CCObject* object1, CCObject* object2)
{
    // Both objects are looked up before anything moves, so if either is missing the array stays
    // unchanged.
    unsigned int index1 = ccArrayGetIndexOfObject(data, object1);
    if (index1 == CC_INVALID_INDEX) {
        return;
    }
    unsigned int index2 = ccArrayGetIndexOfObject(data, object2);
    if (index2 == CC_INVALID_INDEX) {
        return;
    }
    ccArraySwapObjectsAtIndexes(data, index1, index2);
}

void CCArray::exchangeObjectAtIndex(unsigned int index1, unsigned int index2)
{
    ccArraySwapObjectsAtIndexes(data, index1, index2);
}

void CCArray::replaceObjectAtIndex(unsigned int index, CCObject* pObject, bool bReleaseObject)
{
    // The range is checked first because inserting at the end would add an element and leave none
    // at index + 1 to remove.
    if (!pObject || index >= data->count) {
        return;
    }
    // Inserting pushes the old element to index + 1, where it is then removed: replacing 1 in [A,
    // B, C] with X goes through [A, X, B, C] to [A, X, C]. With this order an object that replaces
    // itself is not released before it is held again.
    ccArrayInsertObjectAtIndex(data, pObject, index);
    ccArrayRemoveObjectAtIndex(data, index + 1, bReleaseObject);
}

void CCArray::reverseObjects()
{
    if (data->count > 1) {
        unsigned int count = data->count / 2;
        unsigned int maxIndex = data->count - 1;
        // Swaps pairs from the ends inwards. Five elements need two swaps, 0 with 4 and 1 with 3,
        // and the middle one stays.
        for (unsigned int i = 0; i < count; ++i) {
            ccArraySwapObjectsAtIndexes(data, i, maxIndex);
            --maxIndex;
        }
    }
}

void CCArray::reduceMemoryFootprint()
{
    ccArrayShrink(data);
}

CCObject* CCArray::copyWithZone(CCZone* pZone)
{
    (void)pZone;
    // The result is not autoreleased, so the caller owns a reference; createWithArray hands that
    // one to the autorelease pool.
    CCArray* pArray = new CCArray(data->count > 0 ? data->count : 1);
    for (unsigned int i = 0; i < data->count; ++i) {
        // Elements are duplicated rather than shared, unlike in initWithArray, so the copy can be
        // shorter than the source and its indexes can shift.
        CCObject* pCopy = data->items[i]->copy();
        if (pCopy) { // elements that cannot be copied are left out
            pArray->addObject(pCopy);
            // The array now holds its own reference, so the one that came from copy() is given up;
            // otherwise the element would outlive the array.
            pCopy->release();
        }
    }
    return pArray;
}

void CCArray::acceptVisitor(CCDataVisitor& visitor)
{
    visitor.visit(this);
}

} // namespace engine2d
