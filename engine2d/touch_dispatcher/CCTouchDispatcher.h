// Distributes the GL view's touch sets over the registered delegates:
// first the targeted handlers, by ascending priority, one touch at a time
// (a handler claims a touch at its beginning and, when it swallows, keeps it
// from the handlers after it and from the standard handlers); then the
// standard handlers, by ascending priority, with the set of touches nobody
// swallowed. Among equal priorities the latest registration comes first.
//
// Registrations and removals made from inside a callback wait until the
// dispatch ends, so the lists never change shape while they are walked.
// Main thread only; "locked" is a re-entrancy guard, not a thread lock.
#pragma once

#include "cocoa/CCObject.h"
#include "touch_dispatcher/CCTouchDelegateProtocol.h"

namespace engine2d {

class CCArray;
class CCTouchHandler;
struct ccCArray;

enum {
    CCTOUCHBEGAN = 0,
    CCTOUCHMOVED = 1,
    CCTOUCHENDED = 2,
    CCTOUCHCANCELLED = 3,
    ccTouchMax = 4,
};

class CCTouchDispatcher : public CCObject, public EGLTouchDelegate {
public:
    CCTouchDispatcher();
    ~CCTouchDispatcher() override;

    // Creates the lists and switches dispatch on.
    bool init();

    bool isDispatchEvents() const { return m_bDispatchEvents; }
    void setDispatchEvents(bool bDispatchEvents) { m_bDispatchEvents = bDispatchEvents; }

    // A delegate already registered in the same style is not added again.
    void addStandardDelegate(CCTouchDelegate* pDelegate, int nPriority);
    void addTargetedDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallowsTouches);
    void removeDelegate(CCTouchDelegate* pDelegate);
    void removeAllDelegates();
    // Changes the priority of the delegate's handler and re-sorts at once.
    void setPriority(int nPriority, CCTouchDelegate* pDelegate);

    // One dispatch of a phase (CCTOUCHBEGAN ... CCTOUCHCANCELLED).
    void touches(CCSet* pTouches, CCEvent* pEvent, unsigned int uIndex);

    void touchesBegan(CCSet* touches, CCEvent* pEvent) override;
    void touchesMoved(CCSet* touches, CCEvent* pEvent) override;
    void touchesEnded(CCSet* touches, CCEvent* pEvent) override;
    void touchesCancelled(CCSet* touches, CCEvent* pEvent) override;

    // The delegate's handler: targeted list first, then standard list.
    CCTouchHandler* findHandler(CCTouchDelegate* pDelegate);
    CCTouchHandler* findHandler(CCArray* pArray, CCTouchDelegate* pDelegate);

    CCArray* getTargetedHandlers() { return m_pTargetedHandlers; }
    CCArray* getStandardHandlers() { return m_pStandardHandlers; }

protected:
    void forceAddHandler(CCTouchHandler* pHandler, CCArray* pArray);
    void forceRemoveDelegate(CCTouchDelegate* pDelegate);
    void forceRemoveAllDelegates();
    void rearrangeHandlers(CCArray* pArray);

    CCArray* m_pTargetedHandlers;
    CCArray* m_pStandardHandlers;
    bool m_bLocked;
    bool m_bToAdd;
    bool m_bToRemove;
    CCArray* m_pHandlersToAdd;
    ccCArray* m_pHandlersToRemove;
    bool m_bToQuit;
    bool m_bDispatchEvents;
    int m_sHandlerHelperData[ccTouchMax];
};

} // namespace engine2d
