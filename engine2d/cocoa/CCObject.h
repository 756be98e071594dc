// Root of every engine object: an identity, a reference count and the means
// to hand a reference to the current autorelease pool.
//
// Ownership: create functions return autoreleased objects (owned by the
// current pool until the end of the main-loop pass); allocation followed by
// an initialiser, copy() and the ...ThreadSafe functions return objects the
// caller owns. Main thread only: nothing here is synchronised.
#pragma once

#include "cocoa/CCCopying.h"

namespace engine2d {

class CCDataVisitor;
class CCAutoreleasePool;

class CCObject : public CCCopying {
public:
    CCObject();
    // A copied object is a new object: it gets its own id and a reference
    // count of 1, whatever the source's counts are.
    CCObject(const CCObject& other);
    CCObject& operator=(const CCObject&) { return *this; }
    virtual ~CCObject();

    void retain();
    // Drops one reference; the object is destroyed when none is left.
    void release();
    // Hands one reference to the current pool; the count does not change.
    CCObject* autorelease();
    // A new object owned by the caller, or nothing when the class cannot be
    // copied.
    CCObject* copy();

    bool isSingleReference() const { return m_uReference == 1; }
    unsigned int retainCount() const { return m_uReference; }
    // Number of references currently held by autorelease pools.
    unsigned int autoreleaseCount() const { return m_uAutoReleaseCount; }

    // Identity unless a subclass says otherwise.
    virtual bool isEqual(const CCObject* pObject);
    virtual void acceptVisitor(CCDataVisitor& visitor);
    // Per-frame callback of the scheduler; nothing by default.
    virtual void update(float dt) { (void)dt; }

    // Process-wide serial number, 1 for the first object; never reused.
    unsigned int m_uID;
    // Script object bound to this object (0: none); set only by a script
    // engine.
    int m_nScriptID;

protected:
    unsigned int m_uReference;
    unsigned int m_uAutoReleaseCount;

    friend class CCAutoreleasePool;
};

class CCNode;

// Member functions of CCObject-derived classes used as callbacks, called on
// an object that the caller keeps beside the selector.
typedef void (CCObject::*SEL_CallFunc)();
typedef void (CCObject::*SEL_CallFuncN)(CCNode*);
typedef void (CCObject::*SEL_CallFuncND)(CCNode*, void*);
typedef void (CCObject::*SEL_CallFuncO)(CCObject*);
#define callfunc_selector(_SELECTOR) static_cast<engine2d::SEL_CallFunc>(&_SELECTOR)
#define callfuncN_selector(_SELECTOR) static_cast<engine2d::SEL_CallFuncN>(&_SELECTOR)
#define callfuncND_selector(_SELECTOR) static_cast<engine2d::SEL_CallFuncND>(&_SELECTOR)
#define callfuncO_selector(_SELECTOR) static_cast<engine2d::SEL_CallFuncO>(&_SELECTOR)

} // namespace engine2d
