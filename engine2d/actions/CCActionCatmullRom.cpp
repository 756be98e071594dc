/*
 * Works out where a node is on a spline and keeps that apart from movement caused by others. The
 * start fixes each segment's share of the time and remembers the node's position; update picks
 * four neighbouring points, evaluates the curve, adds the outside movement gathered so far and
 * passes the result to the virtual applyPosition. The relative spline overrides that last step to
 * add its start position. Both versions must store exactly the position they set, because the next
 * update takes any difference from it as outside movement.
 */
#include "actions/CCActionCatmullRom.h"

#include "base_nodes/CCNode.h"
#include "ccMacros.h"
#include "cocoa/CCCopying.h"

#include <cmath>

namespace engine2d {

namespace {

CCNode* asNode(CCObject* pTarget)
{
    return dynamic_cast<CCNode*>(pTarget);
}

// The argument list selects the initialiser: points and tension for the cardinal forms, points
// alone for the Catmull-Rom forms. A refused initialisation gives null.
template <typename T, typename... Args>
T* createAction(Args... args)
{
    T* pRet = new T();
    if (pRet->initWithDuration(args...)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

unsigned int countOf(const CCPointArray* points)
{
    return points ? points->count() : 0u;
}

} // namespace

// ---- CCCardinalSplineTo ----

CCCardinalSplineTo::CCCardinalSplineTo() : m_pPoints(nullptr), m_fDeltaT(0.0f), m_fTension(0.0f) {}

CCCardinalSplineTo::~CCCardinalSplineTo()
{
    CC_SAFE_RELEASE_NULL(m_pPoints);
}

CCCardinalSplineTo* CCCardinalSplineTo::create(float duration, CCPointArray* points, float tension)
{
    return createAction<CCCardinalSplineTo>(duration, points, tension);
}

bool CCCardinalSplineTo::initWithDuration(float duration, CCPointArray* points, float tension)
{
    if (!CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    setPoints(points);
    m_fTension = tension;
    return true;
}

void CCCardinalSplineTo::setPoints(CCPointArray* points)
{
    // If the array passed in is the one already held, releasing first could destroy it before it
    // is retained again.
    CC_SAFE_RETAIN(points);
    CC_SAFE_RELEASE(m_pPoints);
    m_pPoints = points;
}

CCObject* CCCardinalSplineTo::copyWithZone(CCZone* pZone)
{
    // The lambda hands over just what the caller configured; the segment time and the positions
    // are set when the copy is started.
    return copyThroughZone<CCCardinalSplineTo, CCActionInterval>(pZone, [this](CCCardinalSplineTo* pRet) {
        pRet->initWithDuration(getDuration(), m_pPoints, m_fTension);
    });
}

void CCCardinalSplineTo::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // With fewer than two points there is no segment; update then leaves
    // the node alone instead of dividing by zero.
    const unsigned int count = countOf(m_pPoints);
    // Five points make four segments of 0.25 each.
    m_fDeltaT = count >= 2 ? 1.0f / static_cast<float>(count - 1) : 0.0f;
    if (CCNode* node = asNode(pTarget)) {
        m_previousPosition = node->getPosition();
    }
    // A second run must not inherit the displacement gathered in the first.
    m_accumulatedDiff = CCPoint(0.0f, 0.0f);
}

void CCCardinalSplineTo::update(float time)
{
    CCNode* node = asNode(m_pTarget);
    const unsigned int count = countOf(m_pPoints);
    // The segment time is also 0 before the first start, so an early update does nothing.
    if (!node || count < 2 || m_fDeltaT == 0.0f) {
        return;
    }

    int p;
    float lt;
    // The end is handled apart so that rounding in the division cannot stop the node short: with
    // local time 1 the curve gives the last point.
    if (time == 1.0f) {
        p = static_cast<int>(count) - 1;
        lt = 1.0f;
    } else {
        // The segment number, kept within 0 .. count so that progress
        // outside 0..1 (an overshooting ease) still converts safely; beyond
        // the last segment every neighbour is the last point, so the
        // position is the same as without the bound.
        float segment = truncf(time / m_fDeltaT);
        // The negated comparison also catches NaN, which a plain test for below 0 would let
        // through to the integer conversion.
        if (!(segment >= 0.0f)) {
            segment = 0.0f;
        }
        if (segment > static_cast<float>(count)) {
            segment = static_cast<float>(count);
        }
        // With five points and time 0.6, 0.6 / 0.25 is 2.4: p is 2 and the local time is (0.6 -
        // 0.5) / 0.25 = 0.4, between points 2 and 3.
        p = static_cast<int>(segment);
        lt = (time - m_fDeltaT * static_cast<float>(p)) / m_fDeltaT;
    }

    // In the first segment this asks for index -1, and near the end p + 2 passes the last index;
    // both rely on the array answering with its end point.
    const CCPoint pp0 = m_pPoints->getControlPointAtIndex(p - 1);
    const CCPoint pp1 = m_pPoints->getControlPointAtIndex(p + 0);
    const CCPoint pp2 = m_pPoints->getControlPointAtIndex(p + 1);
    const CCPoint pp3 = m_pPoints->getControlPointAtIndex(p + 2);
    CCPoint newPos = ccCardinalSplineAt(pp0, pp1, pp2, pp3, m_fTension, lt);

    // Whatever moved the node since the last update stays with it.
    const CCPoint diff = node->getPosition() - m_previousPosition;
    // If the spline left the node at (10, 0) and it is now at (10, 5), (0, 5) is added and shifts
    // all later positions of this run.
    if (diff.x != 0.0f || diff.y != 0.0f) {
        m_accumulatedDiff = m_accumulatedDiff + diff;
    }
    newPos = newPos + m_accumulatedDiff;
    applyPosition(newPos);
}

void CCCardinalSplineTo::applyPosition(const CCPoint& newPos)
{
    if (CCNode* node = asNode(m_pTarget)) {
        node->setPosition(newPos);
    }
    m_previousPosition = newPos;
}

CCCardinalSplineTo* CCCardinalSplineTo::reverse()
{
    // Without points the reverse is built on an empty array and moves nothing.
    CCPointArray* reversed = m_pPoints ? m_pPoints->reverse() : CCPointArray::create(0);
    return CCCardinalSplineTo::create(m_fDuration, reversed, m_fTension);
}

// ---- CCCardinalSplineBy ----

CCCardinalSplineBy::CCCardinalSplineBy() = default;

CCCardinalSplineBy* CCCardinalSplineBy::create(float duration, CCPointArray* points, float tension)
{
    return createAction<CCCardinalSplineBy>(duration, points, tension);
}

CCObject* CCCardinalSplineBy::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCCardinalSplineBy* pRet = copyObjectFromZone<CCCardinalSplineBy>(pZone, pNewZone);
    // The object of this class already exists, and the base version fills it through the same
    // zone, which is why its result is ignored.
    CCCardinalSplineTo::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCCardinalSplineBy::startWithTarget(CCObject* pTarget)
{
    CCCardinalSplineTo::startWithTarget(pTarget);
    if (CCNode* node = asNode(pTarget)) {
        m_startPosition = node->getPosition();
    }
}

void CCCardinalSplineBy::applyPosition(const CCPoint& newPos)
{
    // The absolute position is what gets remembered; storing newPos would make the next update
    // count the start position as outside movement.
    const CCPoint q = newPos + m_startPosition;
    if (CCNode* node = asNode(m_pTarget)) {
        node->setPosition(q);
    }
    m_previousPosition = q;
}

CCCardinalSplineBy* CCCardinalSplineBy::reverse()
{
    // The steps are written over the points in place, so this works on a copy. Either branch
    // yields a reference owned here, released below.
    CCPointArray* copy = m_pPoints ? static_cast<CCPointArray*>(m_pPoints->copy()) : new CCPointArray();

    // The steps between neighbouring points.
    CCPoint p = copy->getControlPointAtIndex(0);
    for (unsigned int i = 1; i < copy->count(); ++i) {
        const CCPoint current = copy->getControlPointAtIndex(static_cast<int>(i));
        copy->replaceControlPoint(current - p, i);
        // Slot i now holds a step, so the original point has to be kept for the next subtraction.
        // (0, 0), (10, 0), (10, 10) become (0, 0), (10, 0), (0, 10).
        p = current;
    }

    // Taken backwards and negated, the steps lead back; the path starts at
    // the negated last point and adds them up again.
    CCPointArray* reversed = copy->reverse();
    copy->release();

    p = reversed->getControlPointAtIndex(static_cast<int>(reversed->count()) - 1);
    // With no points, count() - 1 would wrap round, being unsigned.
    if (reversed->count() > 0) {
        reversed->removeControlPointAtIndex(reversed->count() - 1);
    }
    p = -p;
    reversed->insertControlPoint(p, 0);
    for (unsigned int i = 1; i < reversed->count(); ++i) {
        // In the same example the slots hold (0, 0), (0, 10), (10, 0) here, and the sums give (0,
        // -10) and then (-10, -10).
        const CCPoint current = -reversed->getControlPointAtIndex(static_cast<int>(i));
        const CCPoint abs = current + p;
        reversed->replaceControlPoint(abs, i);
        p = abs;
    }
    return CCCardinalSplineBy::create(m_fDuration, reversed, m_fTension);
}

// ---- CCCatmullRomTo / CCCatmullRomBy ----

CCCatmullRomTo* CCCatmullRomTo::create(float dt, CCPointArray* points)
{
    return createAction<CCCatmullRomTo>(dt, points);
}

bool CCCatmullRomTo::initWithDuration(float dt, CCPointArray* points)
{
    // Since the tension is stored like any other, the inherited copying and reversing keep it
    // without knowing this class.
    return CCCardinalSplineTo::initWithDuration(dt, points, 0.5f);
}

CCObject* CCCatmullRomTo::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCCatmullRomTo* pRet = copyObjectFromZone<CCCatmullRomTo>(pZone, pNewZone);
    CCCardinalSplineTo::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

CCCatmullRomBy* CCCatmullRomBy::create(float dt, CCPointArray* points)
{
    return createAction<CCCatmullRomBy>(dt, points);
}

bool CCCatmullRomBy::initWithDuration(float dt, CCPointArray* points)
{
    return CCCardinalSplineBy::initWithDuration(dt, points, 0.5f);
}

CCObject* CCCatmullRomBy::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCCatmullRomBy* pRet = copyObjectFromZone<CCCatmullRomBy>(pZone, pNewZone);
    // Goes through the relative spline's version, which in turn calls the absolute one that sets
    // the fields.
    CCCardinalSplineBy::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

} // namespace engine2d
