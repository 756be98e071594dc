// The copy protocol of engine objects.
#pragma once

namespace engine2d {

class CCObject;

// Copy context. A class copied as part of a subclass receives a zone whose
// copy object is the already allocated copy and fills in its own fields
// there; without a zone (or without a copy object) it allocates the copy.
class CCZone {
public:
    explicit CCZone(CCObject* pObject = nullptr) : m_pCopyObject(pObject) {}

    CCObject* m_pCopyObject; // not owned
};

// Implemented by the classes that can be duplicated.
class CCCopying {
public:
    // Returns a new object owned by the caller, or nothing when the class
    // cannot be copied (the default).
    virtual CCObject* copyWithZone(CCZone* pZone);
};

} // namespace engine2d
