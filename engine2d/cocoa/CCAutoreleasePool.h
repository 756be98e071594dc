// Autorelease pools: the references handed over with CCObject::autorelease
// are released when the pool is cleared, which the director does at the end
// of every main-loop pass (CCPoolManager::pop). Main thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

class CCArray;

class CCAutoreleasePool : public CCObject {
public:
    CCAutoreleasePool();
    ~CCAutoreleasePool() override;

    // Takes over one existing reference of the object (the count does not
    // change). An object handed over N times sits here N times.
    void addObject(CCObject* pObject);
    // Forgets the object's occurrences (one per unit of its autorelease
    // count) without releasing them.
    void removeObject(CCObject* pObject);
    // Releases every reference held, once per occurrence.
    void clear();

    // Number of references the pool holds.
    unsigned int count() const;

private:
    CCArray* m_pManagedObjectArray;
};

// Keeps the stack of pools; objects are autoreleased into the top one.
class CCPoolManager {
public:
    static CCPoolManager* sharedPoolManager();
    static void purgePoolManager();

    ~CCPoolManager();

    // Clears every pool of the stack, bottom to top.
    void finalize();
    void push();
    // Clears the current pool; above the bottom pool it also discards it and
    // the pool below becomes current.
    void pop();

    void removeObject(CCObject* pObject);
    void addObject(CCObject* pObject);

    // The current pool; pushes one first when there is none.
    CCAutoreleasePool* getCurReleasePool();
    // Number of pools on the stack.
    unsigned int poolCount() const;

private:
    CCPoolManager();

    CCArray* m_pReleasePoolStack;
    CCAutoreleasePool* m_pCurReleasePool;
};

} // namespace engine2d
