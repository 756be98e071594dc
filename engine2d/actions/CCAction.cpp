/*
 * Default behaviour for actions: starting records one target in two unretained pointers, stopping
 * clears only the current one, and stepping and updating do nothing until a subclass overrides
 * them.
 */
#include "actions/CCAction.h"

#include "cocoa/CCString.h"

namespace engine2d {

CCAction::CCAction() : m_pOriginalTarget(nullptr), m_pTarget(nullptr), m_nTag(kCCActionTagInvalid)
{
}

CCAction::~CCAction() = default;

CCAction* CCAction::create()
{
    CCAction* pRet = new CCAction();
    pRet->autorelease();
    return pRet;
}

CCString* CCAction::description()
{
    return CCString::createWithFormat("<CCAction | Tag = %d>", m_nTag);
}

CCObject* CCAction::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCAction* pRet = nullptr;
    // Within a subclass's copy the zone already holds the new object, so only the tag is written
    // into it; called directly, a plain CCAction is made instead.
    if (pZone && pZone->m_pCopyObject) {
        pRet = static_cast<CCAction*>(pZone->m_pCopyObject);
    } else {
        pRet = new CCAction();
        pNewZone = new CCZone(pRet);
    }
    pRet->m_nTag = m_nTag;
    delete pNewZone;
    return pRet;
}

void CCAction::update(float time)
{
    (void)time;
}

bool CCAction::isDone()
{
    return true;
}

void CCAction::startWithTarget(CCObject* pTarget)
{
    m_pOriginalTarget = m_pTarget = pTarget;
}

void CCAction::stop()
{
    m_pTarget = nullptr;
}

void CCAction::step(float dt)
{
    (void)dt;
}

CCFiniteTimeAction* CCFiniteTimeAction::reverse()
{
    return nullptr;
}

} // namespace engine2d
