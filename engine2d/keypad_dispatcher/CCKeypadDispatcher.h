// Delivers back and menu key messages to every registered delegate, in
// registration order (nobody swallows a key). Delegates added or removed by
// a callback during a delivery are queued and applied after it, removals
// first; delegates waiting to be added are kept alive until then. Main thread only.
#pragma once

#include "cocoa/CCObject.h"
#include "keypad_dispatcher/CCKeypadDelegate.h"

namespace engine2d {

class CCArray;
struct ccCArray;

typedef enum {
    kTypeBackClicked = 1,
    kTypeMenuClicked = 2,
} ccKeypadMSGType;

class CCKeypadDispatcher : public CCObject {
public:
    CCKeypadDispatcher();
    ~CCKeypadDispatcher() override;

    // Null delegates are ignored. The same delegate may be added twice.
    void addDelegate(CCKeypadDelegate* pDelegate);
    // Removes the first handler of the delegate; unknown delegates: nothing.
    void removeDelegate(CCKeypadDelegate* pDelegate);
    void forceAddDelegate(CCKeypadDelegate* pDelegate);
    void forceRemoveDelegate(CCKeypadDelegate* pDelegate);

    // Message 1 calls keyBackClicked, 2 keyMenuClicked, others nobody.
    bool dispatchKeypadMSG(ccKeypadMSGType nMsgType);

private:
    CCArray* m_pDelegates;
    bool m_bLocked;
    bool m_bToAdd;
    bool m_bToRemove;
    ccCArray* m_pHandlersToAdd;
    ccCArray* m_pHandlersToRemove;
};

} // namespace engine2d
