/*
 * Passes device key messages to registered delegates, each wrapped in a handler that holds a
 * reference to it. While a message is being delivered, a lock sends additions and removals to two
 * plain queues; when the loop over the handlers ends, the lock is lifted and the queues are
 * applied through the same force functions that serve direct calls. The queue of additions holds
 * references, the queue of removals holds bare addresses, and both the drain and the destructor
 * depend on that difference.
 */
#include "keypad_dispatcher/CCKeypadDispatcher.h"

#include "cocoa/CCArray.h"
#include "support/ccCArray.h"


namespace engine2d {

namespace {

// A cross-cast between two unrelated bases, resolved from the delegate's run-time type. A null
// delegate, or one that is no CCObject, gives null, which the CC_SAFE macros skip.
CCObject* objectSide(CCKeypadDelegate* pDelegate)
{
    return dynamic_cast<CCObject*>(pDelegate);
}

// Applies and empties a queue; with bHeld, drops the reference taken when
// the delegate was queued.
template <typename Apply>
void drain(ccCArray* queue, bool bHeld, Apply apply)
{
    // Taken out first: an applied change may queue again only while locked,
    // which it is not here, so the queue is stable while it is walked.
    const unsigned int count = queue->count;
    for (unsigned int i = 0; i < count; ++i) {
        CCKeypadDelegate* pDelegate = static_cast<CCKeypadDelegate*>(queue->items[i]);
        apply(pDelegate);
    }
    // Released after the whole queue was applied: by then each new handler has its own reference,
    // so the delegate does not die in between. For removals bHeld is false and the stored
    // addresses are not followed.
    for (unsigned int i = 0; bHeld && i < count; ++i) {
        CC_SAFE_RELEASE(objectSide(static_cast<CCKeypadDelegate*>(queue->items[i])));
    }
    ccCArrayRemoveAllValues(queue);
}

} // namespace

CCKeypadHandler::~CCKeypadHandler()
{
    CC_SAFE_RELEASE(objectSide(m_pDelegate));
}

CCKeypadHandler* CCKeypadHandler::handlerWithDelegate(CCKeypadDelegate* pDelegate)
{
    CCKeypadHandler* pHandler = new CCKeypadHandler();
    if (!pHandler->initWithDelegate(pDelegate)) {
        pHandler->release();
        return nullptr;
    }
    pHandler->autorelease();
    return pHandler;
}

// Meant for a fresh handler: it takes a reference but drops none, so setDelegate is the way to
// replace a delegate.
bool CCKeypadHandler::initWithDelegate(CCKeypadDelegate* pDelegate)
{
    m_pDelegate = pDelegate;
    CC_SAFE_RETAIN(objectSide(pDelegate));
    return true;
}

void CCKeypadHandler::setDelegate(CCKeypadDelegate* pDelegate)
{
    // Retain comes before release so that setting the delegate already held cannot destroy it
    // halfway.
    CC_SAFE_RETAIN(objectSide(pDelegate));
    CC_SAFE_RELEASE(objectSide(m_pDelegate));
    m_pDelegate = pDelegate;
}

CCKeypadDispatcher::CCKeypadDispatcher()
    : m_pDelegates(new CCArray()), m_bLocked(false), m_bToAdd(false), m_bToRemove(false),
      m_pHandlersToAdd(ccCArrayNew(8)), m_pHandlersToRemove(ccCArrayNew(8))
{
}

CCKeypadDispatcher::~CCKeypadDispatcher()
{
    CC_SAFE_RELEASE(m_pDelegates);
    // Additions still queued own a reference from addDelegate; queued removals own none, so their
    // array is just freed.
    for (unsigned int i = 0; i < m_pHandlersToAdd->count; ++i) {
        CC_SAFE_RELEASE(objectSide(static_cast<CCKeypadDelegate*>(m_pHandlersToAdd->items[i])));
    }
    ccCArrayFree(m_pHandlersToAdd);
    ccCArrayFree(m_pHandlersToRemove);
}

void CCKeypadDispatcher::addDelegate(CCKeypadDelegate* pDelegate)
{
    if (!pDelegate) {
        return;
    }
    if (m_bLocked) {
        CC_SAFE_RETAIN(objectSide(pDelegate));
        ccCArrayAppendValue(m_pHandlersToAdd, pDelegate);
        m_bToAdd = true;
    } else {
        forceAddDelegate(pDelegate);
    }
}

void CCKeypadDispatcher::removeDelegate(CCKeypadDelegate* pDelegate)
{
    if (!pDelegate) {
        return;
    }
    if (m_bLocked) {
        // Only compared by address later, never called: not retained.
        ccCArrayAppendValue(m_pHandlersToRemove, pDelegate);
        m_bToRemove = true;
    } else {
        forceRemoveDelegate(pDelegate);
    }
}

void CCKeypadDispatcher::forceAddDelegate(CCKeypadDelegate* pDelegate)
{
    CCKeypadHandler* pHandler = new CCKeypadHandler();
    if (pHandler->initWithDelegate(pDelegate)) {
        m_pDelegates->addObject(pHandler);
    }
    pHandler->release(); // the array keeps it
}

void CCKeypadDispatcher::forceRemoveDelegate(CCKeypadDelegate* pDelegate)
{
    for (unsigned int i = 0; i < m_pDelegates->count(); ++i) {
        CCKeypadHandler* pHandler = static_cast<CCKeypadHandler*>(m_pDelegates->objectAtIndex(i));
        if (pHandler && pHandler->getDelegate() == pDelegate) {
            m_pDelegates->removeObjectAtIndex(i);
            return;
        }
    }
}

bool CCKeypadDispatcher::dispatchKeypadMSG(ccKeypadMSGType nMsgType)
{
    m_bLocked = true;
    // While locked the array does not change, and each handler keeps its
    // delegate alive through its call.
    for (unsigned int i = 0; i < m_pDelegates->count(); ++i) {
        CCKeypadHandler* pHandler = static_cast<CCKeypadHandler*>(m_pDelegates->objectAtIndex(i));
        CCKeypadDelegate* pDelegate = pHandler->getDelegate();
        switch (nMsgType) {
        case kTypeBackClicked: pDelegate->keyBackClicked(); break;
        case kTypeMenuClicked: pDelegate->keyMenuClicked(); break;
        default: break;
        }
    }
    m_bLocked = false;

    // A delegate that removes and re-adds itself in a callback thus loses its old handler and gets
    // a new one at the end of the order.
    if (m_bToRemove) {
        m_bToRemove = false;
        drain(m_pHandlersToRemove, false, [this](CCKeypadDelegate* d) { forceRemoveDelegate(d); });
    }
    if (m_bToAdd) {
        m_bToAdd = false;
        drain(m_pHandlersToAdd, true, [this](CCKeypadDelegate* d) { forceAddDelegate(d); });
    }
    return true;
}

} // namespace engine2d
