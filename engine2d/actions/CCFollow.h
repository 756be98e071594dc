// Moves its target so that another node (the followed node) stays in the
// middle of the window, optionally kept inside a boundary rectangle in world
// coordinates. Main thread only.
#pragma once

#include "actions/CCAction.h"
#include "cocoa/CCGeometry.h"

namespace engine2d {

class CCNode;

class CCFollow : public CCAction {
public:
    CCFollow();
    // Releases the followed node.
    ~CCFollow() override;

    // The zero rectangle means no boundary. Null for a null followed node.
    static CCFollow* create(CCNode* pFollowedNode, const CCRect& rect = CCRectZero);
    // Reads the window size from the director; false for a null node.
    bool initWithTarget(CCNode* pFollowedNode, const CCRect& rect = CCRectZero);

    // The copy has the tag only: no followed node, so it is done at once and
    // its step moves nothing.
    CCObject* copyWithZone(CCZone* pZone) override;
    // Moves the target (a CCNode) after the followed node.
    void step(float dt) override;
    // True when the followed node is not running (or there is none).
    bool isDone() override;
    void stop() override;

    bool isBoundarySet() const { return m_bBoundarySet; }
    void setBoundarySet(bool bValue) { m_bBoundarySet = bValue; }
    bool isBoundaryFullyCovered() const { return m_bBoundaryFullyCovered; }
    float getLeftBoundary() const { return m_fLeftBoundary; }
    float getRightBoundary() const { return m_fRightBoundary; }
    float getTopBoundary() const { return m_fTopBoundary; }
    float getBottomBoundary() const { return m_fBottomBoundary; }

protected:
    CCNode* m_pobFollowedNode;
    bool m_bBoundarySet;
    bool m_bBoundaryFullyCovered;
    CCPoint m_obHalfScreenSize;
    CCPoint m_obFullScreenSize;
    float m_fLeftBoundary;
    float m_fRightBoundary;
    float m_fTopBoundary;
    float m_fBottomBoundary;
};

} // namespace engine2d
