// The components of one node, keyed by name in the order they were added.
// Owned by its node (not reference-counted); the node deletes it after
// removing every component. Main thread only.
#pragma once

namespace engine2d {

class CCComponent;
class CCDictionary;
class CCNode;

class CCComponentContainer {
public:
    explicit CCComponentContainer(CCNode* pNode);
    // Releases the components still held without calling their hooks.
    virtual ~CCComponentContainer();

    // The component stored under the name, or null.
    virtual CCComponent* get(const char* pName) const;
    // Attaches the component under its name (owner set, onEnter called);
    // false, changing nothing, when the name is taken.
    virtual bool add(CCComponent* pCom);
    // False when no component has exactly that name.
    virtual bool remove(const char* pName);
    // True whether or not the component was there.
    virtual bool remove(CCComponent* pCom);
    // Detaches every component (onExit, owner cleared) and unschedules the
    // owner's per-frame update. The emptied dictionary stays.
    virtual void removeAll();
    // Calls every component's update, enabled or not. Components that an
    // update removes are not visited afterwards; those it adds are visited
    // from the next call.
    virtual void visit(float fDelta);

    bool isEmpty() const;
    // Creates the dictionary.
    void alloc();

private:
    CCDictionary* m_pComponents;
    CCNode* m_pOwner;
};

} // namespace engine2d
