// Receivers of the two device keys (back and menu) of the engine's input
// model. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

// Every object registered as a keypad delegate is also a CCObject: its
// handler keeps a reference to it through that side.
class CCKeypadDelegate {
public:
    virtual ~CCKeypadDelegate() {}
    virtual void keyBackClicked() {}
    virtual void keyMenuClicked() {}
};

// Wraps one registered delegate and keeps it alive.
class CCKeypadHandler : public CCObject {
public:
    CCKeypadHandler() : m_pDelegate(nullptr) {}
    ~CCKeypadHandler() override;

    // A new autoreleased handler for the delegate.
    static CCKeypadHandler* handlerWithDelegate(CCKeypadDelegate* pDelegate);
    virtual bool initWithDelegate(CCKeypadDelegate* pDelegate);

    CCKeypadDelegate* getDelegate() { return m_pDelegate; }
    void setDelegate(CCKeypadDelegate* pDelegate);

private:
    CCKeypadDelegate* m_pDelegate;
};

} // namespace engine2d
