/*
 * Each step sets the target's position to half the window size minus the followed node's position.
 * initWithTarget prepares that work: it retains the followed node, stores the window size and
 * turns the rectangle into limits for the target's position. step clamps against those limits when
 * a boundary is set. The window size is read once, so a later resize needs another initWithTarget.
 */
#include "actions/CCFollow.h"

#include "CCDirector.h"
#include "base_nodes/CCNode.h"
#include "ccMacros.h"
#include "cocoa/CCCopying.h"
#include "support/CCPointExtension.h"

namespace engine2d {

CCFollow::CCFollow()
    : m_pobFollowedNode(nullptr), m_bBoundarySet(false), m_bBoundaryFullyCovered(false), m_fLeftBoundary(0.0f),
      m_fRightBoundary(0.0f), m_fTopBoundary(0.0f), m_fBottomBoundary(0.0f)
{
}

CCFollow::~CCFollow()
{
    CC_SAFE_RELEASE(m_pobFollowedNode);
}

CCFollow* CCFollow::create(CCNode* pFollowedNode, const CCRect& rect)
{
    CCFollow* follow = new CCFollow();
    if (follow->initWithTarget(pFollowedNode, rect)) {
        follow->autorelease();
        return follow;
    }
    delete follow;
    return nullptr;
}

bool CCFollow::initWithTarget(CCNode* pFollowedNode, const CCRect& rect)
{
    if (!pFollowedNode) {
        return false;
    }
    // Retained before the old node is released, so initialising again with the same node cannot
    // free it in between.
    pFollowedNode->retain();
    CC_SAFE_RELEASE(m_pobFollowedNode);
    m_pobFollowedNode = pFollowedNode;

    m_bBoundarySet = !rect.equals(CCRectZero);
    m_bBoundaryFullyCovered = false;

    const CCSize winSize = CCDirector::sharedDirector()->getWinSize();
    m_obFullScreenSize = CCPoint(winSize.width, winSize.height);
    m_obHalfScreenSize = m_obFullScreenSize * 0.5f;

    if (m_bBoundarySet) {
        // The limits are target positions, hence the negated signs. With a 480 x 320 window and a
        // rectangle at (0, 0) of 1000 x 600, x may run from -520 to 0 and y from -280 to 0.
        m_fLeftBoundary = -((rect.origin.x + rect.size.width) - m_obFullScreenSize.x);
        m_fRightBoundary = -rect.origin.x;
        m_fTopBoundary = -rect.origin.y;
        m_fBottomBoundary = -((rect.origin.y + rect.size.height) - m_obFullScreenSize.y);

        // A boundary narrower (or lower) than the screen leaves no room on
        // that axis: the target stays centred on it.
        if (m_fRightBoundary < m_fLeftBoundary) {
            // A rectangle 300 wide at x 0 in a 480 window gives left 180 and right 0, so both
            // become 90.
            m_fRightBoundary = m_fLeftBoundary = (m_fLeftBoundary + m_fRightBoundary) / 2;
        }
        if (m_fTopBoundary < m_fBottomBoundary) {
            m_fTopBoundary = m_fBottomBoundary = (m_fTopBoundary + m_fBottomBoundary) / 2;
        }
        if (m_fTopBoundary == m_fBottomBoundary && m_fLeftBoundary == m_fRightBoundary) {
            m_bBoundaryFullyCovered = true;
        }
    }
    return true;
}

CCObject* CCFollow::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCFollow* pRet = nullptr;
    // A zone that already carries an object comes from a subclass copy, which is filled in place
    // instead of allocating a second one.
    if (pZone && pZone->m_pCopyObject) {
        pRet = static_cast<CCFollow*>(pZone->m_pCopyObject);
    } else {
        pRet = new CCFollow();
        pZone = pNewZone = new CCZone(pRet);
    }
    CCAction::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCFollow::step(float dt)
{
    (void)dt;
    CCNode* target = dynamic_cast<CCNode*>(m_pTarget);
    if (!target || !m_pobFollowedNode) {
        return;
    }
    if (m_bBoundarySet) {
        if (m_bBoundaryFullyCovered) {
            return;
        }
        const CCPoint tempPos = m_obHalfScreenSize - m_pobFollowedNode->getPosition();
        // With half screen (240, 160), limits x -520..0 and y -280..0, a node at (700, 100) gives
        // (-460, 60), which is clamped to (-460, 0).
        target->setPosition(CCPoint(clampf(tempPos.x, m_fLeftBoundary, m_fRightBoundary),
                                    clampf(tempPos.y, m_fBottomBoundary, m_fTopBoundary)));
    } else {
        target->setPosition(m_obHalfScreenSize - m_pobFollowedNode->getPosition());
    }
}

bool CCFollow::isDone()
{
    return !m_pobFollowedNode || !m_pobFollowedNode->isRunning();
}

void CCFollow::stop()
{
    m_pTarget = nullptr;
    CCAction::stop();
}

} // namespace engine2d
