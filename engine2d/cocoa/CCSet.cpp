/*
 * Implements a retaining set over std::set, where membership and reference counts change together:
 * each member holds exactly one reference from the set. Adding retains only on a real insertion,
 * and removal takes the pointer out before releasing it. The destructor empties the set the same
 * way.
 */
#include "cocoa/CCSet.h"

#include "cocoa/CCDataVisitor.h"

#include <utility>

namespace engine2d {

CCSet::CCSet() {}

// The base copy constructor gives the new set its own id and a count of 1; only the members are
// shared.
CCSet::CCSet(const CCSet& rSetObject) : CCObject(rSetObject), m_set(rSetObject.m_set)
{
    for (CCObject* pObject : m_set) {
        pObject->retain();
    }
}

CCSet::~CCSet()
{
    removeAllObjects();
}

CCSet* CCSet::create()
{
    CCSet* pRet = new CCSet();
    pRet->autorelease();
    return pRet;
}

CCSet* CCSet::copy()
{
    return new CCSet(*this);
}

CCSet* CCSet::mutableCopy()
{
    return copy();
}

int CCSet::count() const
{
    return static_cast<int>(m_set.size());
}

void CCSet::addObject(CCObject* pObject)
{
    // insert reports false for a duplicate, so adding an object twice still retains it once and
    // one removal balances it.
    if (pObject && m_set.insert(pObject).second) {
        pObject->retain();
    }
}

void CCSet::removeObject(CCObject* pObject)
{
    // Erased before the release, which may destroy the object and run code that looks at this set.
    if (m_set.erase(pObject) > 0) {
        pObject->release();
    }
}

void CCSet::removeAllObjects()
{
    // Empty the set before releasing, so that a destructor that looks at
    // this set finds it consistent.
    std::set<CCObject*> members;
    members.swap(m_set);
    for (CCObject* pObject : members) {
        pObject->release();
    }
}

bool CCSet::containsObject(CCObject* pObject) const
{
    return m_set.find(pObject) != m_set.end();
}

CCSetIterator CCSet::begin() const
{
    return m_set.begin();
}

CCSetIterator CCSet::end() const
{
    return m_set.end();
}

CCObject* CCSet::anyObject() const
{
    return m_set.empty() ? nullptr : *m_set.begin();
}

void CCSet::acceptVisitor(CCDataVisitor& visitor)
{
    visitor.visit(this);
}

} // namespace engine2d
