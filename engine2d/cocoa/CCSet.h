// A set of engine object references ordered by address (the touches of one
// input event, the targets paused by the scheduler). The set keeps one
// reference to each member. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

#include <set>

namespace engine2d {

typedef std::set<CCObject*>::iterator CCSetIterator;

class CCSet : public CCObject {
public:
    CCSet();
    // The same members, each retained once more.
    CCSet(const CCSet& rSetObject);
    ~CCSet() override;

    // A new empty set, autoreleased.
    static CCSet* create();

    // A new set with the same members, owned by the caller.
    CCSet* copy();
    CCSet* mutableCopy();

    int count() const;
    // Retains and adds an object that is not a member yet; a null object is
    // refused.
    void addObject(CCObject* pObject);
    // Removes and releases a member; nothing for a non-member.
    void removeObject(CCObject* pObject);
    void removeAllObjects();
    bool containsObject(CCObject* pObject) const;

    CCSetIterator begin() const;
    CCSetIterator end() const;
    // The member with the lowest address; nothing for an empty set.
    CCObject* anyObject() const;

    void acceptVisitor(CCDataVisitor& visitor) override;

private:
    CCSet& operator=(const CCSet&) = delete;

    std::set<CCObject*> m_set;
};

} // namespace engine2d
