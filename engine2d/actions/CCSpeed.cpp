/*
 * Wraps a retained interval action and forwards start, step, stop and the done test to it, scaling
 * time on the way. The wrapper keeps no clock of its own, so progress lives entirely in the inner
 * action. Without an inner action the forwarding does nothing and the wrapper counts as done.
 */
#include "actions/CCSpeed.h"

#include "ccMacros.h"
#include "cocoa/CCCopying.h"

namespace engine2d {

CCSpeed::CCSpeed() : m_fSpeed(0.0f), m_pInnerAction(nullptr) {}

CCSpeed::~CCSpeed()
{
    CC_SAFE_RELEASE(m_pInnerAction);
}

CCSpeed* CCSpeed::create(CCActionInterval* pAction, float fSpeed)
{
    CCSpeed* speed = new CCSpeed();
    if (speed->initWithAction(pAction, fSpeed)) {
        speed->autorelease();
        return speed;
    }
    delete speed;
    return nullptr;
}

bool CCSpeed::initWithAction(CCActionInterval* pAction, float fSpeed)
{
    // Every operation reaches through the inner action.
    if (!pAction) {
        return false;
    }
    // Retaining first keeps the action alive when it is the one already held.
    pAction->retain();
    CC_SAFE_RELEASE(m_pInnerAction);
    m_pInnerAction = pAction;
    m_fSpeed = fSpeed;
    return true;
}

CCObject* CCSpeed::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCSpeed* pRet = nullptr;
    if (pZone && pZone->m_pCopyObject) {
        pRet = static_cast<CCSpeed*>(pZone->m_pCopyObject);
    } else {
        pRet = new CCSpeed();
        pZone = pNewZone = new CCZone(pRet);
    }
    CCAction::copyWithZone(pZone);

    // An inner action that cannot be copied leaves the copy without one.
    auto* inner = m_pInnerAction ? static_cast<CCActionInterval*>(m_pInnerAction->copy()) : nullptr;
    if (inner) {
        // copy() hands over a reference and initWithAction takes its own, so the first is given to
        // the autorelease pool to avoid a leak.
        inner->autorelease();
        pRet->initWithAction(inner, m_fSpeed);
    } else {
        pRet->m_fSpeed = m_fSpeed;
    }

    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCSpeed::startWithTarget(CCObject* pTarget)
{
    CCAction::startWithTarget(pTarget);
    if (m_pInnerAction) {
        m_pInnerAction->startWithTarget(pTarget);
    }
}

void CCSpeed::stop()
{
    // The inner action is stopped before the base class, the reverse of the order used when
    // starting.
    if (m_pInnerAction) {
        m_pInnerAction->stop();
    }
    CCAction::stop();
}

void CCSpeed::step(float dt)
{
    if (m_pInnerAction) {
        // At speed 2 a delta of 0.016 becomes 0.032, and at speed 0 the inner action receives zero
        // deltas. The speed is read on each step, so setSpeed takes effect from the next one.
        m_pInnerAction->step(dt * m_fSpeed);
    }
}

bool CCSpeed::isDone()
{
    // Without an inner action there is nothing left to run.
    return !m_pInnerAction || m_pInnerAction->isDone();
}

CCSpeed* CCSpeed::reverse()
{
    // A missing reverse arrives in create as null, which makes the result null too.
    return m_pInnerAction ? CCSpeed::create(m_pInnerAction->reverse(), m_fSpeed) : nullptr;
}

void CCSpeed::setInnerAction(CCActionInterval* pAction)
{
    // Without this test, setting the current action again could free it at the release before the
    // retain. A new action is only stored here, not started.
    if (m_pInnerAction != pAction) {
        CC_SAFE_RELEASE(m_pInnerAction);
        m_pInnerAction = pAction;
        CC_SAFE_RETAIN(m_pInnerAction);
    }
}

} // namespace engine2d
