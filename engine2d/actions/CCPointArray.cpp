/*
 * Stores spline points by value in a vector and evaluates one cardinal-spline segment from four
 * neighbouring points. The editing methods check the index first and leave the array untouched
 * when it is out of range, while reading clamps it instead.
 */
#include "actions/CCPointArray.h"

#include <algorithm>

namespace engine2d {

CCPointArray* CCPointArray::create(unsigned int capacity)
{
    auto* points = new CCPointArray();
    if (points->initWithCapacity(capacity)) {
        points->autorelease();
        return points;
    }
    delete points;
    return nullptr;
}

bool CCPointArray::initWithCapacity(unsigned int capacity)
{
    m_points.clear();
    m_points.reserve(capacity);
    return true;
}

void CCPointArray::addControlPoint(const CCPoint& controlPoint)
{
    m_points.push_back(controlPoint);
}

void CCPointArray::insertControlPoint(const CCPoint& controlPoint, unsigned int index)
{
    // The test admits index equal to the size, since inserting at end() is valid.
    if (index <= m_points.size()) {
        m_points.insert(m_points.begin() + index, controlPoint);
    }
}

void CCPointArray::replaceControlPoint(const CCPoint& controlPoint, unsigned int index)
{
    if (index < m_points.size()) {
        m_points[index] = controlPoint;
    }
}

void CCPointArray::removeControlPointAtIndex(unsigned int index)
{
    if (index < m_points.size()) {
        m_points.erase(m_points.begin() + index);
    }
}

CCPoint CCPointArray::getControlPointAtIndex(int index) const
{
    if (m_points.empty()) {
        return CCPoint(0.0f, 0.0f);
    }
    // The empty case has returned already, so last is at least 0 and the clamp range is valid.
    // With 4 points, index -1 reads point 0 and index 9 reads point 3.
    const int last = static_cast<int>(m_points.size()) - 1;
    return m_points[static_cast<size_t>(std::clamp(index, 0, last))];
}

CCPointArray* CCPointArray::reverse() const
{
    // Capacity 0 is enough because assign grows the vector to fit.
    CCPointArray* reversed = CCPointArray::create(0);
    reversed->m_points.assign(m_points.rbegin(), m_points.rend());
    return reversed;
}

void CCPointArray::reverseInPlace()
{
    std::reverse(m_points.begin(), m_points.end());
}

CCObject* CCPointArray::copyWithZone(CCZone*)
{
    auto* copy = new CCPointArray();
    copy->initWithCapacity(10);
    // The setter takes its vector by value, so the points are copied here and the two arrays share
    // no storage.
    copy->setControlPoints(m_points);
    return copy;
}

CCPoint ccCardinalSplineAt(const CCPoint& p0, const CCPoint& p1, const CCPoint& p2, const CCPoint& p3, float tension,
                           float t)
{
    // Hermite basis weights with the tangents scaled by s, summed in a fixed
    // order so results repeat bit for bit.
    const float s = (1.0f - tension) / 2.0f;
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The four weights add up to 1. At t = 0 only b2 is 1 and at t = 1 only b3 is, so the curve
    // passes through p1 and p2. For tension 0.5 and t = 0.5, s is 0.25 and the weights are
    // -0.03125, 0.53125, 0.53125 and -0.03125.
    const float b1 = s * ((t2 + t2 - t3) - t);
    const float b2 = s * (t2 - t3) + ((t3 + t3 - 3.0f * t2) + 1.0f);
    const float b3 = s * ((t3 - (t2 + t2)) + t) + (-2.0f * t3 + 3.0f * t2);
    const float b4 = s * (t3 - t2);
    const float x = ((p0.x * b1 + p1.x * b2) + p2.x * b3) + p3.x * b4;
    const float y = ((p0.y * b1 + p1.y * b2) + p2.y * b3) + p3.y * b4;
    return CCPoint(x, y);
}

} // namespace engine2d
