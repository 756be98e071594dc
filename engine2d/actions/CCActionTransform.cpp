/*
 * Computes a node's rotation, position, skew and scale at a given progress. The initialisers store
 * the requested values, startWithTarget reads the node and works out the start values and
 * differences, and update applies a share of those differences, so a start has to come before the
 * updates. The position actions hand their offset to moveStackable, which keeps the start and
 * previous positions up to date. Most To and By pairs share one update through inheritance: the
 * derived start runs the base start, then replaces the differences. Copies are set up from the
 * requested values, not from the progress of a run.
 */
#include "actions/CCActionTransform.h"

#include "base_nodes/CCNode.h"
#include "ccMacros.h"
#include "cocoa/CCCopying.h"

#include <cmath>

namespace engine2d {

namespace {

// The cast gives null both for a null target and for an object that is not a node, so callers need
// a single test to cover both.
CCNode* asNode(CCObject* pTarget)
{
    return dynamic_cast<CCNode*>(pTarget);
}

// A new action of class T through one of its initialisers, autoreleased;
// null when the initialiser fails.
template <typename T, typename... Args>
T* createAction(Args... args)
{
    // The argument list picks the initialiser overload: one value or two for rotation and scale.
    // Arguments are passed by value, so points and Bezier configurations are copied on the way.
    T* pRet = new T();
    if (pRet->initWithDuration(args...)) {
        pRet->autorelease();
        return pRet;
    }
    // The object has not been handed to anyone yet, so it is deleted directly instead of going
    // through the autorelease pool.
    delete pRet;
    return nullptr;
}

// An angle reduced into -period..period by fmodf: by period when positive,
// by -period otherwise.
float reduceAngle(float angle, float period)
{
    // fmodf keeps the sign of the angle: with period 360, 450 becomes 90 and -450 becomes -90. The
    // result is smaller than the period in size, so 360 itself becomes 0.
    return angle > 0.0f ? fmodf(angle, period) : fmodf(angle, -period);
}

// The shorter way round: a difference of more than half a turn goes the
// other way.
float shorterWay(float difference)
{
    // At most one turn is taken off or added. The result lies in -180..180 for differences within
    // -540..540; 720 becomes 360, still a full turn. A difference of exactly 180 or -180 keeps its
    // direction.
    if (difference > 180.0f) {
        difference -= 360.0f;
    }
    if (difference < -180.0f) {
        difference += 360.0f;
    }
    return difference;
}

// Where a stackable action puts the node: first the start moves by whatever
// others moved the node since the previous update, then the action's own
// offset goes on top. Updates start and previous.
void moveStackable(CCNode* node, CCPoint& start, CCPoint& previous, const CCPoint& offset)
{
    // Example: start (0, 0), previous (10, 0), and another action has since moved the node to (15,
    // 0). The start becomes (5, 0), and an offset of (20, 0) puts the node at (25, 0), so the
    // other action's 5 units survive.
    const CCPoint current = node->getPosition();
    start = start + (current - previous);
    const CCPoint position = start + offset;
    node->setPosition(position);
    // This must hold the position just set. Otherwise the next update would take this action's own
    // movement for someone else's and add it to the start a second time.
    previous = position;
}

// One coordinate of a cubic Bezier curve at t, each term in single
// precision and summed in order.
float bezierAt(float a, float b, float c, float d, float t)
{
    // The four weights add up to 1: at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125. At t = 0
    // the result is a, at t = 1 it is d. Regrouping the terms can change the last bits of the
    // result.
    return powf(1.0f - t, 3.0f) * a + t * 3.0f * powf(1.0f - t, 2.0f) * b + powf(t, 2.0f) * 3.0f * (1.0f - t) * c
        + powf(t, 3.0f) * d;
}

// Subtracting the origin from all three points keeps the curve's shape: with origin (100, 50), an
// end of (300, 100) becomes (200, 50).
ccBezierConfig relativeTo(const ccBezierConfig& config, const CCPoint& origin)
{
    return ccBezierConfig{config.endPosition - origin, config.controlPoint_1 - origin,
                          config.controlPoint_2 - origin};
}

} // namespace

// ---- CCRotateTo ----

CCRotateTo::CCRotateTo()
    : m_fDstAngleX(0.0f), m_fStartAngleX(0.0f), m_fDiffAngleX(0.0f), m_fDstAngleY(0.0f), m_fStartAngleY(0.0f),
      m_fDiffAngleY(0.0f)
{
}

CCRotateTo* CCRotateTo::create(float fDuration, float fDeltaAngle)
{
    return createAction<CCRotateTo>(fDuration, fDeltaAngle);
}

CCRotateTo* CCRotateTo::create(float fDuration, float fDeltaAngleX, float fDeltaAngleY)
{
    return createAction<CCRotateTo>(fDuration, fDeltaAngleX, fDeltaAngleY);
}

bool CCRotateTo::initWithDuration(float fDuration, float fDeltaAngle)
{
    return initWithDuration(fDuration, fDeltaAngle, fDeltaAngle);
}

bool CCRotateTo::initWithDuration(float fDuration, float fDeltaAngleX, float fDeltaAngleY)
{
    // When the base refuses the duration, the angles stay as they were and create returns null.
    if (!CCActionInterval::initWithDuration(fDuration)) {
        return false;
    }
    m_fDstAngleX = fDeltaAngleX;
    m_fDstAngleY = fDeltaAngleY;
    return true;
}

CCObject* CCRotateTo::copyWithZone(CCZone* pZone)
{
    // The copy receives the duration and the destination angles. Its start angles and differences
    // come from its own start.
    return copyThroughZone<CCRotateTo, CCActionInterval>(pZone, [this](CCRotateTo* pRet) {
        pRet->initWithDuration(m_fDuration, m_fDstAngleX, m_fDstAngleY);
    });
}

void CCRotateTo::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    CCNode* node = asNode(pTarget);
    if (!node) {
        return;
    }
    // Example: a node at 740 starts from 20. With destination 300 the difference 280 becomes -80,
    // so the node turns back through 0 and ends at -60, which looks the same as 300.
    m_fStartAngleX = reduceAngle(node->getRotationX(), 360.0f);
    m_fDiffAngleX = shorterWay(m_fDstAngleX - m_fStartAngleX);
    m_fStartAngleY = reduceAngle(node->getRotationY(), 360.0f);
    m_fDiffAngleY = shorterWay(m_fDstAngleY - m_fStartAngleY);
}

void CCRotateTo::update(float time)
{
    if (CCNode* node = asNode(m_pTarget)) {
        // The angle is computed from the stored start, not added to the node's current one, so
        // rounding does not build up and a rotation set by others during the run is overwritten.
        node->setRotationX(m_fStartAngleX + m_fDiffAngleX * time);
        node->setRotationY(m_fStartAngleY + m_fDiffAngleY * time);
    }
}

// ---- CCRotateBy ----

CCRotateBy::CCRotateBy() : m_fAngleX(0.0f), m_fStartAngleX(0.0f), m_fAngleY(0.0f), m_fStartAngleY(0.0f) {}

CCRotateBy* CCRotateBy::create(float fDuration, float fDeltaAngle)
{
    return createAction<CCRotateBy>(fDuration, fDeltaAngle);
}

CCRotateBy* CCRotateBy::create(float fDuration, float fDeltaAngleX, float fDeltaAngleY)
{
    return createAction<CCRotateBy>(fDuration, fDeltaAngleX, fDeltaAngleY);
}

bool CCRotateBy::initWithDuration(float fDuration, float fDeltaAngle)
{
    return initWithDuration(fDuration, fDeltaAngle, fDeltaAngle);
}

bool CCRotateBy::initWithDuration(float fDuration, float fDeltaAngleX, float fDeltaAngleY)
{
    if (!CCActionInterval::initWithDuration(fDuration)) {
        return false;
    }
    m_fAngleX = fDeltaAngleX;
    m_fAngleY = fDeltaAngleY;
    return true;
}

CCObject* CCRotateBy::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCRotateBy, CCActionInterval>(pZone, [this](CCRotateBy* pRet) {
        pRet->initWithDuration(m_fDuration, m_fAngleX, m_fAngleY);
    });
}

void CCRotateBy::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (CCNode* node = asNode(pTarget)) {
        // The angle is kept as it is, with no reduction: a node at 30 turned by 720 makes two full
        // turns and ends at 750.
        m_fStartAngleX = node->getRotationX();
        m_fStartAngleY = node->getRotationY();
    }
}

void CCRotateBy::update(float time)
{
    if (CCNode* node = asNode(m_pTarget)) {
        node->setRotationX(m_fStartAngleX + m_fAngleX * time);
        node->setRotationY(m_fStartAngleY + m_fAngleY * time);
    }
}

CCRotateBy* CCRotateBy::reverse()
{
    // Works before a start too, since it needs just the duration and the requested amounts.
    return CCRotateBy::create(m_fDuration, -m_fAngleX, -m_fAngleY);
}

// ---- CCMoveBy ----

CCMoveBy* CCMoveBy::create(float duration, const CCPoint& deltaPosition)
{
    return createAction<CCMoveBy>(duration, deltaPosition);
}

bool CCMoveBy::initWithDuration(float duration, const CCPoint& deltaPosition)
{
    if (!CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    m_positionDelta = deltaPosition;
    return true;
}

CCObject* CCMoveBy::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCMoveBy, CCActionInterval>(pZone, [this](CCMoveBy* pRet) {
        pRet->initWithDuration(m_fDuration, m_positionDelta);
    });
}

void CCMoveBy::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (CCNode* node = asNode(pTarget)) {
        // Both begin at the node's position. A previous position left over from an earlier run
        // would make the first update take the distance between the runs for movement by others.
        m_previousPosition = m_startPosition = node->getPosition();
    }
}

void CCMoveBy::update(float time)
{
    if (CCNode* node = asNode(m_pTarget)) {
        // The start position shifts during the run when others move the node, so it is not
        // necessarily where the node stood at the start.
        moveStackable(node, m_startPosition, m_previousPosition, m_positionDelta * time);
    }
}

CCMoveBy* CCMoveBy::reverse()
{
    return CCMoveBy::create(m_fDuration, -m_positionDelta);
}

// ---- CCMoveTo ----

CCMoveTo* CCMoveTo::create(float duration, const CCPoint& position)
{
    return createAction<CCMoveTo>(duration, position);
}

bool CCMoveTo::initWithDuration(float duration, const CCPoint& position)
{
    if (!CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    // The displacement cannot be known yet; startWithTarget derives it from this position.
    m_endPosition = position;
    return true;
}

CCObject* CCMoveTo::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCMoveTo, CCMoveBy>(pZone, [this](CCMoveTo* pRet) {
        pRet->initWithDuration(m_fDuration, m_endPosition);
    });
}

void CCMoveTo::startWithTarget(CCObject* pTarget)
{
    // The base start has to come first, because it records the start position that the subtraction
    // below reads.
    CCMoveBy::startWithTarget(pTarget);
    if (asNode(pTarget)) {
        // The displacement is fixed here for the whole run. From (40, 10) to (100, 10) it is (60,
        // 0); if something else pushes the node by (5, 0) meanwhile, the node ends at (105, 10).
        m_positionDelta = m_endPosition - m_startPosition;
    }
}

// ---- CCSkewTo ----

CCSkewTo::CCSkewTo()
    : m_fSkewX(0.0f), m_fSkewY(0.0f), m_fStartSkewX(0.0f), m_fStartSkewY(0.0f), m_fEndSkewX(0.0f), m_fEndSkewY(0.0f),
      m_fDeltaX(0.0f), m_fDeltaY(0.0f)
{
}

CCSkewTo* CCSkewTo::create(float t, float sx, float sy)
{
    return createAction<CCSkewTo>(t, sx, sy);
}

bool CCSkewTo::initWithDuration(float t, float sx, float sy)
{
    if (!CCActionInterval::initWithDuration(t)) {
        return false;
    }
    m_fEndSkewX = sx;
    m_fEndSkewY = sy;
    return true;
}

CCObject* CCSkewTo::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCSkewTo, CCActionInterval>(pZone, [this](CCSkewTo* pRet) {
        pRet->initWithDuration(m_fDuration, m_fEndSkewX, m_fEndSkewY);
    });
}

void CCSkewTo::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    CCNode* node = asNode(pTarget);
    if (!node) {
        return;
    }
    // Skew x repeats every half turn, skew y is reduced by whole turns.
    m_fStartSkewX = reduceAngle(node->getSkewX(), 180.0f);
    // Example: a start of -170 and an end of 170 differ by 340, which becomes -20. The node ends
    // at -190, half-turn multiples away from 170 and so the same skew.
    m_fDeltaX = shorterWay(m_fEndSkewX - m_fStartSkewX);
    m_fStartSkewY = reduceAngle(node->getSkewY(), 360.0f);
    m_fDeltaY = shorterWay(m_fEndSkewY - m_fStartSkewY);
}

void CCSkewTo::update(float time)
{
    if (CCNode* node = asNode(m_pTarget)) {
        // The first update writes the reduced start skew, so the node's stored value can jump by
        // whole periods while its look stays the same.
        node->setSkewX(m_fStartSkewX + m_fDeltaX * time);
        node->setSkewY(m_fStartSkewY + m_fDeltaY * time);
    }
}

// ---- CCSkewBy ----

CCSkewBy* CCSkewBy::create(float t, float deltaSkewX, float deltaSkewY)
{
    return createAction<CCSkewBy>(t, deltaSkewX, deltaSkewY);
}

bool CCSkewBy::initWithDuration(float t, float sx, float sy)
{
    if (!CCSkewTo::initWithDuration(t, sx, sy)) {
        return false;
    }
    // The amounts need fields of their own because startWithTarget overwrites the end skew, where
    // the base initialiser has just put them.
    m_fSkewX = sx;
    m_fSkewY = sy;
    return true;
}

CCObject* CCSkewBy::copyWithZone(CCZone* pZone)
{
    // Stays null unless copyObjectFromZone sets it; the deletion comes last, after the base copy
    // and the initialiser have run.
    CCZone* pNewZone = nullptr;
    CCSkewBy* pRet = copyObjectFromZone<CCSkewBy>(pZone, pNewZone);
    // The end skew of a started CCSkewBy is where that run ends, not an
    // amount: the copy takes the amounts.
    CCActionInterval::copyWithZone(pZone);
    pRet->initWithDuration(m_fDuration, m_fSkewX, m_fSkewY);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCSkewBy::startWithTarget(CCObject* pTarget)
{
    // The base start supplies the reduced start skews. It also computes differences that treat the
    // end fields as destinations, and these are replaced below.
    CCSkewTo::startWithTarget(pTarget);
    if (!asNode(pTarget)) {
        return;
    }
    // Taking the amounts unwrapped lets a skew go past half a turn: from 10 by 270 the difference
    // is 270 and the end 280, where the base start would have produced -100.
    m_fDeltaX = m_fSkewX;
    m_fDeltaY = m_fSkewY;
    m_fEndSkewX = m_fStartSkewX + m_fDeltaX;
    m_fEndSkewY = m_fStartSkewY + m_fDeltaY;
}

CCSkewBy* CCSkewBy::reverse()
{
    return CCSkewBy::create(m_fDuration, -m_fSkewX, -m_fSkewY);
}

// ---- CCJumpBy ----

CCJumpBy::CCJumpBy() : m_height(0.0f), m_nJumps(0) {}

CCJumpBy* CCJumpBy::create(float duration, const CCPoint& position, float height, std::uint32_t jumps)
{
    return createAction<CCJumpBy>(duration, position, height, jumps);
}

bool CCJumpBy::initWithDuration(float duration, const CCPoint& position, float height, std::uint32_t jumps)
{
    if (!CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    m_delta = position;
    m_height = height;
    m_nJumps = jumps;
    return true;
}

CCObject* CCJumpBy::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCJumpBy, CCActionInterval>(pZone, [this](CCJumpBy* pRet) {
        pRet->initWithDuration(m_fDuration, m_delta, m_height, m_nJumps);
    });
}

void CCJumpBy::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (CCNode* node = asNode(pTarget)) {
        // Equal at the start, as in CCMoveBy, so the first update finds no outside movement unless
        // the node was moved in between.
        m_previousPos = m_startPosition = node->getPosition();
    }
}

void CCJumpBy::update(float time)
{
    CCNode* node = asNode(m_pTarget);
    if (!node) {
        return;
    }
    // Each hop is a parabola of the given height over the straight line.
    const float frac = fmodf(time * static_cast<float>(m_nJumps), 1.0f);
    // The factor 4 makes the peak equal the height, since frac * (1 - frac) is at most 0.25. With
    // 2 jumps and height 50, time 0.25 gives frac 0.5 and a lift of 50. At time 1 frac is 0, so
    // the node lands on the line's end. With 0 jumps the path is the plain line.
    float y = m_height * 4.0f * frac * (1.0f - frac);
    y += m_delta.y * time;
    const float x = m_delta.x * time;
    moveStackable(node, m_startPosition, m_previousPos, CCPoint(x, y));
}

CCJumpBy* CCJumpBy::reverse()
{
    // The height keeps its sign, so the hops on the way back rise to the same side of the line.
    return CCJumpBy::create(m_fDuration, -m_delta, m_height, m_nJumps);
}

// ---- CCJumpTo ----

CCJumpTo* CCJumpTo::create(float duration, const CCPoint& position, float height, std::uint32_t jumps)
{
    return createAction<CCJumpTo>(duration, position, height, jumps);
}

bool CCJumpTo::initWithDuration(float duration, const CCPoint& position, float height, std::uint32_t jumps)
{
    if (!CCJumpBy::initWithDuration(duration, position, height, jumps)) {
        return false;
    }
    // Kept apart from the displacement, which the base initialiser also sets to this position but
    // which a start replaces.
    m_endPosition = position;
    return true;
}

CCObject* CCJumpTo::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCJumpTo* pRet = copyObjectFromZone<CCJumpTo>(pZone, pNewZone);
    CCJumpBy::copyWithZone(pZone);
    // After a start the displacement is measured from that run's start:
    // the copy goes back to the destination.
    pRet->initWithDuration(m_fDuration, m_endPosition, m_height, m_nJumps);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCJumpTo::startWithTarget(CCObject* pTarget)
{
    CCJumpBy::startWithTarget(pTarget);
    if (asNode(pTarget)) {
        // Needs the start position recorded by the base start: from (20, 0) to (100, 0) the
        // displacement is (80, 0). The destination stays untouched, so a later start can measure
        // again.
        m_delta = m_endPosition - m_startPosition;
    }
}

// ---- CCBezierBy ----

CCBezierBy* CCBezierBy::create(float t, const ccBezierConfig& c)
{
    return createAction<CCBezierBy>(t, c);
}

bool CCBezierBy::initWithDuration(float t, const ccBezierConfig& c)
{
    if (!CCActionInterval::initWithDuration(t)) {
        return false;
    }
    m_sConfig = c;
    return true;
}

CCObject* CCBezierBy::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCBezierBy, CCActionInterval>(pZone, [this](CCBezierBy* pRet) {
        pRet->initWithDuration(m_fDuration, m_sConfig);
    });
}

void CCBezierBy::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (CCNode* node = asNode(pTarget)) {
        m_previousPosition = m_startPosition = node->getPosition();
    }
}

void CCBezierBy::update(float time)
{
    CCNode* node = asNode(m_pTarget);
    if (!node) {
        return;
    }
    // The first point is 0 because the curve is relative to the start; moveStackable adds the
    // start position afterwards.
    const float x = bezierAt(0.0f, m_sConfig.controlPoint_1.x, m_sConfig.controlPoint_2.x, m_sConfig.endPosition.x,
                             time);
    const float y = bezierAt(0.0f, m_sConfig.controlPoint_1.y, m_sConfig.controlPoint_2.y, m_sConfig.endPosition.y,
                             time);
    moveStackable(node, m_startPosition, m_previousPosition, CCPoint(x, y));
}

CCBezierBy* CCBezierBy::reverse()
{
    // Seen from the end point, the control points swap places.
    ccBezierConfig r;
    // Example: end (100, 0) with control points (20, 50) and (80, 50) gives end (-100, 0) with
    // control points (-20, 50) and (-80, 50), the same arc travelled backwards.
    r.endPosition = -m_sConfig.endPosition;
    r.controlPoint_1 = m_sConfig.controlPoint_2 - m_sConfig.endPosition;
    r.controlPoint_2 = m_sConfig.controlPoint_1 - m_sConfig.endPosition;
    return CCBezierBy::create(m_fDuration, r);
}

// ---- CCBezierTo ----

CCBezierTo* CCBezierTo::create(float t, const ccBezierConfig& c)
{
    return createAction<CCBezierTo>(t, c);
}

bool CCBezierTo::initWithDuration(float t, const ccBezierConfig& c)
{
    if (!CCActionInterval::initWithDuration(t)) {
        return false;
    }
    // Just the absolute curve is stored. The relative one that update and reverse use is filled in
    // by startWithTarget.
    m_sToConfig = c;
    return true;
}

CCObject* CCBezierTo::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCBezierTo, CCBezierBy>(pZone, [this](CCBezierTo* pRet) {
        pRet->initWithDuration(m_fDuration, m_sToConfig);
    });
}

void CCBezierTo::startWithTarget(CCObject* pTarget)
{
    CCBezierBy::startWithTarget(pTarget);
    if (asNode(pTarget)) {
        // Computed from the absolute curve, not from the previous relative one, so repeated starts
        // do not subtract the start position twice.
        m_sConfig = relativeTo(m_sToConfig, m_startPosition);
    }
}

// ---- CCScaleTo ----

CCScaleTo::CCScaleTo()
    : m_fStartScaleX(0.0f), m_fStartScaleY(0.0f), m_fEndScaleX(0.0f), m_fEndScaleY(0.0f), m_fDeltaX(0.0f),
      m_fDeltaY(0.0f)
{
}

CCScaleTo* CCScaleTo::create(float duration, float s)
{
    return createAction<CCScaleTo>(duration, s);
}

CCScaleTo* CCScaleTo::create(float duration, float sx, float sy)
{
    return createAction<CCScaleTo>(duration, sx, sy);
}

bool CCScaleTo::initWithDuration(float duration, float s)
{
    return initWithDuration(duration, s, s);
}

bool CCScaleTo::initWithDuration(float duration, float sx, float sy)
{
    if (!CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    m_fEndScaleX = sx;
    m_fEndScaleY = sy;
    return true;
}

CCObject* CCScaleTo::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCScaleTo, CCActionInterval>(pZone, [this](CCScaleTo* pRet) {
        pRet->initWithDuration(m_fDuration, m_fEndScaleX, m_fEndScaleY);
    });
}

void CCScaleTo::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (CCNode* node = asNode(pTarget)) {
        m_fStartScaleX = node->getScaleX();
        m_fStartScaleY = node->getScaleY();
        // Scale has no period to wrap, so this is the plain difference: from 2 to 3 it is 1, and a
        // negative end scale passes through 0.
        m_fDeltaX = m_fEndScaleX - m_fStartScaleX;
        m_fDeltaY = m_fEndScaleY - m_fStartScaleY;
    }
}

void CCScaleTo::update(float time)
{
    if (CCNode* node = asNode(m_pTarget)) {
        node->setScaleX(m_fStartScaleX + m_fDeltaX * time);
        node->setScaleY(m_fStartScaleY + m_fDeltaY * time);
    }
}

// ---- CCScaleBy ----

CCScaleBy* CCScaleBy::create(float duration, float s)
{
    return createAction<CCScaleBy>(duration, s);
}

CCScaleBy* CCScaleBy::create(float duration, float sx, float sy)
{
    return createAction<CCScaleBy>(duration, sx, sy);
}

CCObject* CCScaleBy::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCScaleBy* pRet = copyObjectFromZone<CCScaleBy>(pZone, pNewZone);
    // No initialiser call is needed after this: the factors sit in the end scale fields, which a
    // CCScaleBy start does not change, so the base copy already passes them on.
    CCScaleTo::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCScaleBy::startWithTarget(CCObject* pTarget)
{
    CCScaleTo::startWithTarget(pTarget);
    if (asNode(pTarget)) {
        // The base start took the factor for a destination. With scale 2 and factor 3 it gave a
        // difference of 1; here it becomes 2 * 3 - 2 = 4, so the node ends at 6. A start scale of
        // 0 stays 0.
        m_fDeltaX = m_fStartScaleX * m_fEndScaleX - m_fStartScaleX;
        m_fDeltaY = m_fStartScaleY * m_fEndScaleY - m_fStartScaleY;
    }
}

CCScaleBy* CCScaleBy::reverse()
{
    // Run after the original, this brings the scale back up to rounding: 2 times 3 is 6, and 6
    // times 1/3 is 2. Negating the factors would mirror the node instead.
    return CCScaleBy::create(m_fDuration, 1.0f / m_fEndScaleX, 1.0f / m_fEndScaleY);
}

} // namespace engine2d
