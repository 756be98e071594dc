// The engine's ordered list of object references, over a ccArray. The array
// keeps one reference to each element. Indexes outside the array, null
// objects and arrays are refused: the call does nothing (queries return
// nothing or CC_INVALID_INDEX).
#pragma once

#include "cocoa/CCObject.h"
#include "support/ccCArray.h"

namespace engine2d {

class CCArray : public CCObject {
public:
    CCArray();
    explicit CCArray(unsigned int capacity);
    ~CCArray() override;

    // Create functions: the result is autoreleased.
    static CCArray* create();
    // A list of objects ended by a null pointer; nothing when the first
    // object is absent.
    static CCArray* create(CCObject* pObject, ...) __attribute__((sentinel));
    static CCArray* createWithObject(CCObject* pObject);
    static CCArray* createWithCapacity(unsigned int capacity);
    // A deep copy of the other array (each element copied with copy()).
    static CCArray* createWithArray(CCArray* otherArray);
    // An array read from a property-list file through the shared file
    // utilities (an empty array when the file cannot be read); the first is
    // autoreleased, the ThreadSafe one owned by the caller.
    static CCArray* createWithContentsOfFile(const char* pFileName);
    static CCArray* createWithContentsOfFileThreadSafe(const char* pFileName);

    // Initialisers replace the current contents (releasing them).
    bool init();
    bool initWithObject(CCObject* pObject);
    bool initWithObjects(CCObject* pObject, ...) __attribute__((sentinel));
    bool initWithCapacity(unsigned int capacity);
    bool initWithArray(CCArray* otherArray);

    unsigned int count() const { return data->count; }
    unsigned int capacity() const { return data->capacity; }
    unsigned int indexOfObject(CCObject* object) const;
    CCObject* objectAtIndex(unsigned int index);
    CCObject* lastObject();
    CCObject* randomObject();
    bool containsObject(CCObject* object) const;
    // Element-wise isEqual over this array's count; an other array that is
    // shorter than this one is not equal.
    bool isEqualToArray(CCArray* otherArray);

    void addObject(CCObject* object);
    void addObjectsFromArray(CCArray* otherArray);
    void insertObject(CCObject* object, unsigned int index);

    // With bReleaseObj false the element leaves without being released (the
    // caller takes over that reference).
    void removeLastObject(bool bReleaseObj = true);
    void removeObject(CCObject* object, bool bReleaseObj = true);
    void removeObjectAtIndex(unsigned int index, bool bReleaseObj = true);
    void removeObjectsInArray(CCArray* otherArray);
    void removeAllObjects();
    void fastRemoveObject(CCObject* object);
    void fastRemoveObjectAtIndex(unsigned int index);

    void exchangeObject(CCObject* object1, CCObject* object2);
    void exchangeObjectAtIndex(unsigned int index1, unsigned int index2);
    void replaceObjectAtIndex(unsigned int index, CCObject* pObject, bool bReleaseObject = true);
    void reverseObjects();
    void reduceMemoryFootprint();

    // Deep copy (elements copied with copy()); the zone is ignored.
    CCObject* copyWithZone(CCZone* pZone) override;
    void acceptVisitor(CCDataVisitor& visitor) override;

    ccArray* data;
};

} // namespace engine2d

// Walks an array in index order, stopping at the end or at the first null
// element. __object__ must be a CCObject* variable. The array must not
// change during the walk.
#define CCARRAY_FOREACH(__array__, __object__)                                                   \
    for (engine2d::CCObject **ccArrIt_ = ((__array__) && (__array__)->data->count > 0)           \
                                             ? (__array__)->data->items : nullptr,               \
                            **ccArrEnd_ = ccArrIt_ ? ccArrIt_ + (__array__)->data->count         \
                                                   : nullptr;                                    \
         ccArrIt_ < ccArrEnd_ && (((__object__) = *ccArrIt_) != nullptr); ++ccArrIt_)

// The same walk from the last element to the first.
#define CCARRAY_FOREACH_REVERSE(__array__, __object__)                                           \
    for (engine2d::CCObject **ccArrBegin_ = ((__array__) && (__array__)->data->count > 0)        \
                                                ? (__array__)->data->items : nullptr,            \
                            **ccArrIt_ = ccArrBegin_ ? ccArrBegin_ + (__array__)->data->count    \
                                                     : nullptr;                                  \
         ccArrIt_ > ccArrBegin_ && (((__object__) = *(ccArrIt_ - 1)) != nullptr); --ccArrIt_)
