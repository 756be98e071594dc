/*
 * Delivers a touch phase to the registered handlers and keeps changes to the handler lists out of
 * the delivery. The phase entry points drop their set while dispatch is off; otherwise they call
 * touches, which sets m_bLocked for the walk. While that flag is set, additions go to
 * m_pHandlersToAdd, removals to m_pHandlersToRemove and a full clear becomes m_bToQuit; touches
 * applies them at its end. Without the lock the force methods run at once. init must come before
 * registration or dispatch, because the constructor leaves the lists null.
 */
#include "touch_dispatcher/CCTouchDispatcher.h"

#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCSet.h"
#include "support/ccCArray.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchHandler.h"

#include <algorithm>
#include <vector>

namespace engine2d {

CCTouchDispatcher::CCTouchDispatcher()
    : m_pTargetedHandlers(nullptr), m_pStandardHandlers(nullptr), m_bLocked(false), m_bToAdd(false),
      m_bToRemove(false), m_pHandlersToAdd(nullptr), m_pHandlersToRemove(nullptr), m_bToQuit(false),
      m_bDispatchEvents(false), m_sHandlerHelperData{0, 1, 2, 3}
{
}

// The CCArray objects lose the reference that new gave them in init. The removal list is a plain C
// array of bare pointers, so it is freed instead of released. An object that never ran init has
// null pointers here, which are skipped.
CCTouchDispatcher::~CCTouchDispatcher()
{
    CC_SAFE_RELEASE(m_pTargetedHandlers);
    CC_SAFE_RELEASE(m_pStandardHandlers);
    CC_SAFE_RELEASE(m_pHandlersToAdd);
    if (m_pHandlersToRemove) {
        ccCArrayFree(m_pHandlersToRemove);
        m_pHandlersToRemove = nullptr;
    }
}

bool CCTouchDispatcher::init()
{
    m_bDispatchEvents = true;
    m_pTargetedHandlers = new CCArray(8);
    m_pStandardHandlers = new CCArray(4);
    m_pHandlersToAdd = new CCArray(8);
    m_pHandlersToRemove = ccCArrayNew(8);
    m_bToRemove = false;
    m_bToAdd = false;
    m_bToQuit = false;
    m_bLocked = false;
    for (int i = 0; i < ccTouchMax; ++i) {
        m_sHandlerHelperData[i] = i;
    }
    return true;
}

// Finds the place in one walk: u counts the handlers of lower priority, which is the insert
// position because the list is sorted. With priorities 0, 5, 5, 9 and a new 5, u ends at 1, so the
// newcomer lands before its equals. The walk does not stop at that position, so that a duplicate
// delegate is found at whatever priority it holds; nothing is inserted then, and the new handler
// is left to its autorelease.
void CCTouchDispatcher::forceAddHandler(CCTouchHandler* pHandler, CCArray* pArray)
{
    unsigned int u = 0;
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(pArray, pObj)
    {
        CCTouchHandler* h = static_cast<CCTouchHandler*>(pObj);
        if (h->getPriority() < pHandler->getPriority()) {
            ++u;
        }
        if (h->getDelegate() == pHandler->getDelegate()) {
            return;
        }
    }
    pArray->insertObject(pHandler, u);
}

void CCTouchDispatcher::addStandardDelegate(CCTouchDelegate* pDelegate, int nPriority)
{
    CCTouchHandler* pHandler = CCStandardTouchHandler::handlerWithDelegate(pDelegate, nPriority);
    if (!pHandler) {
        return;
    }
    if (!m_bLocked) {
        forceAddHandler(pHandler, m_pStandardHandlers);
        return;
    }
    // A removal queued earlier in this dispatch is taken back instead of queuing an addition.
    if (ccCArrayContainsValue(m_pHandlersToRemove, pDelegate)) {
        ccCArrayRemoveValue(m_pHandlersToRemove, pDelegate);
        return;
    }
    // The array's reference keeps the autoreleased handler alive until the dispatch ends.
    m_pHandlersToAdd->addObject(pHandler);
    m_bToAdd = true;
}

void CCTouchDispatcher::addTargetedDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallowsTouches)
{
    CCTouchHandler* pHandler = CCTargetedTouchHandler::handlerWithDelegate(pDelegate, nPriority, bSwallowsTouches);
    if (!pHandler) {
        return;
    }
    if (!m_bLocked) {
        forceAddHandler(pHandler, m_pTargetedHandlers);
        return;
    }
    if (ccCArrayContainsValue(m_pHandlersToRemove, pDelegate)) {
        ccCArrayRemoveValue(m_pHandlersToRemove, pDelegate);
        return;
    }
    // The pending list mixes both kinds of handler; touches later tells them apart by their
    // dynamic type.
    m_pHandlersToAdd->addObject(pHandler);
    m_bToAdd = true;
}

// Looks in both lists, since a delegate may be registered once in each. Leaving a loop right after
// the removal matters, because the array has just changed under the walk; one hit per list is
// enough, as forceAddHandler admits no second handler for the same delegate.
void CCTouchDispatcher::forceRemoveDelegate(CCTouchDelegate* pDelegate)
{
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(m_pStandardHandlers, pObj)
    {
        if (static_cast<CCTouchHandler*>(pObj)->getDelegate() == pDelegate) {
            m_pStandardHandlers->removeObject(pObj);
            break;
        }
    }
    CCARRAY_FOREACH(m_pTargetedHandlers, pObj)
    {
        if (static_cast<CCTouchHandler*>(pObj)->getDelegate() == pDelegate) {
            m_pTargetedHandlers->removeObject(pObj);
            break;
        }
    }
}

// During a dispatch, an addition that is still pending is simply withdrawn. Otherwise the delegate
// is queued and its handler stays in the list, so it can still be called until the dispatch ends.
void CCTouchDispatcher::removeDelegate(CCTouchDelegate* pDelegate)
{
    if (!pDelegate) {
        return;
    }
    if (!m_bLocked) {
        forceRemoveDelegate(pDelegate);
        return;
    }
    CCTouchHandler* pHandler = findHandler(m_pHandlersToAdd, pDelegate);
    if (pHandler) {
        m_pHandlersToAdd->removeObject(pHandler);
        return;
    }
    // Stores the bare pointer without taking a reference; a registered delegate stays alive
    // through its handler.
    ccCArrayAppendValueWithResize(m_pHandlersToRemove, pDelegate);
    m_bToRemove = true;
}

void CCTouchDispatcher::forceRemoveAllDelegates()
{
    m_pStandardHandlers->removeAllObjects();
    m_pTargetedHandlers->removeAllObjects();
}

void CCTouchDispatcher::removeAllDelegates()
{
    if (!m_bLocked) {
        forceRemoveAllDelegates();
    } else {
        // Emptying the lists now would break the walk in touches, so only the request is recorded.
        m_bToQuit = true;
    }
}

// Searches registered handlers only, not those waiting in m_pHandlersToAdd.
CCTouchHandler* CCTouchDispatcher::findHandler(CCTouchDelegate* pDelegate)
{
    CCTouchHandler* handler = findHandler(m_pTargetedHandlers, pDelegate);
    return handler ? handler : findHandler(m_pStandardHandlers, pDelegate);
}

CCTouchHandler* CCTouchDispatcher::findHandler(CCArray* pArray, CCTouchDelegate* pDelegate)
{
    if (!pArray) {
        return nullptr;
    }
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(pArray, pObj)
    {
        CCTouchHandler* handler = static_cast<CCTouchHandler*>(pObj);
        if (handler->getDelegate() == pDelegate) {
            return handler;
        }
    }
    return nullptr;
}

void CCTouchDispatcher::rearrangeHandlers(CCArray* pArray)
{
    // Works on the array's own storage: the pointers only change places, so no reference counts
    // are touched.
    CCObject** items = pArray->data->items;
    std::sort(items, items + pArray->count(), [](CCObject* a, CCObject* b) {
        return static_cast<CCTouchHandler*>(a)->getPriority() < static_cast<CCTouchHandler*>(b)->getPriority();
    });
}

void CCTouchDispatcher::setPriority(int nPriority, CCTouchDelegate* pDelegate)
{
    CCTouchHandler* handler = findHandler(pDelegate);
    // An unknown delegate is ignored, and an unchanged priority spares the two sorts.
    if (!handler || handler->getPriority() == nPriority) {
        return;
    }
    handler->setPriority(nPriority);
    rearrangeHandlers(m_pTargetedHandlers);
    rearrangeHandlers(m_pStandardHandlers);
}

// Works in three stages: targeted handlers touch by touch, standard handlers with what is left,
// then the queued list changes. With touches A and B, a targeted handler that swallows A leaves
// the standard handlers a set of just B; if both are swallowed, they are not called. An index past
// the last phase returns before the lock is taken.
void CCTouchDispatcher::touches(CCSet* pTouches, CCEvent* pEvent, unsigned int uIndex)
{
    if (uIndex >= static_cast<unsigned int>(ccTouchMax)) {
        return;
    }
    m_bLocked = true;

    const unsigned int uTargetedHandlersCount = m_pTargetedHandlers->count();
    const unsigned int uStandardHandlersCount = m_pStandardHandlers->count();
    // A copy is needed only when a targeted handler could take a touch away from a standard one.
    // Otherwise the caller's set is used directly and must not be changed or released here.
    const bool bNeedsMutableSet = uTargetedHandlersCount && uStandardHandlersCount;

    CCSet* pMutableTouches = bNeedsMutableSet ? pTouches->mutableCopy() : pTouches;
    // init fills the table so that an index maps to itself: 2 gives CCTOUCHENDED.
    const int sHelper = m_sHandlerHelperData[uIndex];

    if (uTargetedHandlersCount > 0) {
        // The touches of the given set, taken first: a swallowing claim only
        // changes the copy handed to the standard handlers.
        std::vector<CCTouch*> touchList;
        for (CCSetIterator it = pTouches->begin(); it != pTouches->end(); ++it) {
            touchList.push_back(static_cast<CCTouch*>(*it));
        }
        for (CCTouch* pTouch : touchList) {
            CCObject* pObj = nullptr;
            CCARRAY_FOREACH(m_pTargetedHandlers, pObj)
            {
                CCTargetedTouchHandler* pHandler = static_cast<CCTargetedTouchHandler*>(pObj);
                CCTouchDelegate* pDelegate = pHandler->getDelegate();
                bool bClaimed = false;
                // Only this phase asks a delegate for a claim; the touch recorded here is what
                // lets the later phases find the handler again.
                if (uIndex == CCTOUCHBEGAN) {
                    bClaimed = pDelegate->ccTouchBegan(pTouch, pEvent);
                    if (bClaimed) {
                        pHandler->getClaimedTouches()->addObject(pTouch);
                    }
                } else if (pHandler->getClaimedTouches()->containsObject(pTouch)) {
                    // Later phases reach only handlers that claimed the touch at its beginning, so
                    // a targeted delegate added in mid-touch gets nothing of it.
                    bClaimed = true;
                    switch (sHelper) {
                    case CCTOUCHMOVED:
                        pDelegate->ccTouchMoved(pTouch, pEvent);
                        break;
                    case CCTOUCHENDED:
                        pDelegate->ccTouchEnded(pTouch, pEvent);
                        // The claim is dropped after the callback, so the delegate still finds the
                        // touch in the claimed set while it handles the end.
                        pHandler->getClaimedTouches()->removeObject(pTouch);
                        break;
                    case CCTOUCHCANCELLED:
                        pDelegate->ccTouchCancelled(pTouch, pEvent);
                        pHandler->getClaimedTouches()->removeObject(pTouch);
                        break;
                    default:
                        break;
                    }
                }
                // A claim without swallowing lets the walk go on, so several handlers can hold the
                // same touch. A swallowing claim ends the walk for this touch, and the next touch
                // starts again from the first handler.
                if (bClaimed && pHandler->isSwallowsTouches()) {
                    if (bNeedsMutableSet) {
                        pMutableTouches->removeObject(pTouch);
                    }
                    break;
                }
            }
        }
    }

    if (uStandardHandlersCount > 0 && pMutableTouches->count() > 0) {
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(m_pStandardHandlers, pObj)
        {
            CCTouchDelegate* pDelegate = static_cast<CCTouchHandler*>(pObj)->getDelegate();
            switch (sHelper) {
            case CCTOUCHBEGAN:
                pDelegate->ccTouchesBegan(pMutableTouches, pEvent);
                break;
            case CCTOUCHMOVED:
                pDelegate->ccTouchesMoved(pMutableTouches, pEvent);
                break;
            case CCTOUCHENDED:
                pDelegate->ccTouchesEnded(pMutableTouches, pEvent);
                break;
            case CCTOUCHCANCELLED:
                pDelegate->ccTouchesCancelled(pMutableTouches, pEvent);
                break;
            default:
                break;
            }
        }
    }

    // mutableCopy returned a reference owned here, unlike the caller's set.
    if (bNeedsMutableSet) {
        pMutableTouches->release();
    }

    m_bLocked = false;
    // The flag can be set while the queue is empty, when an addition took the removal back; the
    // loop then does nothing.
    if (m_bToRemove) {
        m_bToRemove = false;
        for (unsigned int i = 0; i < m_pHandlersToRemove->count; ++i) {
            forceRemoveDelegate(static_cast<CCTouchDelegate*>(m_pHandlersToRemove->items[i]));
        }
        ccCArrayRemoveAllValues(m_pHandlersToRemove);
    }
    if (m_bToAdd) {
        m_bToAdd = false;
        CCObject* pObj = nullptr;
        // forceAddHandler checks for duplicates here too, so a delegate queued twice in the same
        // style is added once.
        CCARRAY_FOREACH(m_pHandlersToAdd, pObj)
        {
            if (dynamic_cast<CCTargetedTouchHandler*>(pObj)) {
                forceAddHandler(static_cast<CCTouchHandler*>(pObj), m_pTargetedHandlers);
            } else {
                forceAddHandler(static_cast<CCTouchHandler*>(pObj), m_pStandardHandlers);
            }
        }
        m_pHandlersToAdd->removeAllObjects();
    }
    // Comes last, so handlers added during the same dispatch are cleared as well.
    if (m_bToQuit) {
        m_bToQuit = false;
        forceRemoveAllDelegates();
    }
}

void CCTouchDispatcher::touchesBegan(CCSet* touches, CCEvent* pEvent)
{
    if (m_bDispatchEvents) {
        this->touches(touches, pEvent, CCTOUCHBEGAN);
    }
}

void CCTouchDispatcher::touchesMoved(CCSet* touches, CCEvent* pEvent)
{
    if (m_bDispatchEvents) {
        this->touches(touches, pEvent, CCTOUCHMOVED);
    }
}

void CCTouchDispatcher::touchesEnded(CCSet* touches, CCEvent* pEvent)
{
    if (m_bDispatchEvents) {
        this->touches(touches, pEvent, CCTOUCHENDED);
    }
}

void CCTouchDispatcher::touchesCancelled(CCSet* touches, CCEvent* pEvent)
{
    if (m_bDispatchEvents) {
        this->touches(touches, pEvent, CCTOUCHCANCELLED);
    }
}

} // namespace engine2d
