/*
 * Creates touch handlers and manages the references they hold. The factories allocate a handler,
 * initialise it and return it autoreleased, so a caller that wants to keep it must retain it or
 * put it in a retaining container. Initialisation takes a reference to the delegate and the
 * destructor gives it back; the targeted kind also owns its set of claimed touches.
 */
#include "touch_dispatcher/CCTouchHandler.h"

#include "ccMacros.h"
#include "cocoa/CCSet.h"

namespace engine2d {

namespace {

// The delegate's CCObject side; every delegate is one.
CCObject* objectOf(CCTouchDelegate* pDelegate)
{
    // CCTouchDelegate does not derive from CCObject, so the cast goes across the full object at
    // run time. It gives null for an object without that base.
    return pDelegate ? dynamic_cast<CCObject*>(pDelegate) : nullptr;
}

} // namespace

CCTouchHandler::~CCTouchHandler()
{
    CC_SAFE_RELEASE(objectOf(m_pDelegate));
}

CCTouchHandler* CCTouchHandler::handlerWithDelegate(CCTouchDelegate* pDelegate, int nPriority)
{
    CCTouchHandler* handler = new CCTouchHandler();
    if (handler->initWithDelegate(pDelegate, nPriority)) {
        handler->autorelease();
        return handler;
    }
    handler->release();
    return nullptr;
}

bool CCTouchHandler::initWithDelegate(CCTouchDelegate* pDelegate, int nPriority)
{
    CCAssert(pDelegate != nullptr, "touch handler without a delegate");
    m_pDelegate = pDelegate;
    CC_SAFE_RETAIN(objectOf(pDelegate));
    m_nPriority = nPriority;
    m_nEnabledSelectors = 0;
    return true;
}

void CCTouchHandler::setDelegate(CCTouchDelegate* pDelegate)
{
    // With the delegate already held, releasing first could destroy it before it is retained
    // again.
    CC_SAFE_RETAIN(objectOf(pDelegate));
    CC_SAFE_RELEASE(objectOf(m_pDelegate));
    m_pDelegate = pDelegate;
}

CCStandardTouchHandler* CCStandardTouchHandler::handlerWithDelegate(CCTouchDelegate* pDelegate, int nPriority)
{
    CCStandardTouchHandler* handler = new CCStandardTouchHandler();
    if (handler->initWithDelegate(pDelegate, nPriority)) {
        handler->autorelease();
        return handler;
    }
    handler->release();
    return nullptr;
}

bool CCStandardTouchHandler::initWithDelegate(CCTouchDelegate* pDelegate, int nPriority)
{
    return CCTouchHandler::initWithDelegate(pDelegate, nPriority);
}

CCTargetedTouchHandler::~CCTargetedTouchHandler()
{
    // The base destructor runs after this one and releases the delegate.
    CC_SAFE_RELEASE(m_pClaimedTouches);
}

CCTargetedTouchHandler* CCTargetedTouchHandler::handlerWithDelegate(CCTouchDelegate* pDelegate, int nPriority,
                                                                    bool bSwallow)
{
    CCTargetedTouchHandler* handler = new CCTargetedTouchHandler();
    if (handler->initWithDelegate(pDelegate, nPriority, bSwallow)) {
        handler->autorelease();
        return handler;
    }
    handler->release();
    return nullptr;
}

bool CCTargetedTouchHandler::initWithDelegate(CCTouchDelegate* pDelegate, int nPriority, bool bSwallow)
{
    if (!CCTouchHandler::initWithDelegate(pDelegate, nPriority)) {
        return false;
    }
    // new already gives the owning reference, so no retain is needed.
    m_pClaimedTouches = new CCSet();
    m_bSwallowsTouches = bSwallow;
    return true;
}

} // namespace engine2d
