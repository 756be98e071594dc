// A named behaviour attached to a node: it hears when it is added
// (onEnter) and removed (onExit) and receives the node's per-frame update
// while something has scheduled that update. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

#include <string>

namespace engine2d {

class CCNode;

class CCComponent : public CCObject {
public:
    CCComponent();
    ~CCComponent() override;

    // A new autoreleased component; null when init fails.
    static CCComponent* create();

    void update(float delta) override;
    virtual bool init();
    virtual void onEnter();
    virtual void onExit();
    virtual bool serialize(void* r);
    // Stored only: the container updates disabled components too.
    virtual bool isEnabled() const;
    virtual void setEnabled(bool b);

    const char* getName() const;
    void setName(const char* pName);
    // The node the component is attached to (not retained); null when
    // detached.
    CCNode* getOwner() const;
    void setOwner(CCNode* pOwner);

protected:
    CCNode* m_pOwner;
    std::string m_strName;
    bool m_bEnabled;
};

} // namespace engine2d
