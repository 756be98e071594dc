// Control points of a spline and the cardinal-spline curve through them.
//
// CCPointArray keeps its points in order; getControlPointAtIndex clamps the
// index into the stored range, so a spline segment at either end repeats the
// end point as its missing neighbour. The spline drawing and the spline
// actions read the points through it. Main thread only.
#pragma once

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

#include <vector>

namespace engine2d {

class CCPointArray : public CCObject {
public:
    CCPointArray() = default;
    ~CCPointArray() override = default;

    // An empty autoreleased array (the capacity is only a hint).
    static CCPointArray* create(unsigned int capacity);
    bool initWithCapacity(unsigned int capacity);

    void addControlPoint(const CCPoint& controlPoint);
    // Inserts before the point at index; index == count appends. A larger
    // index is refused.
    void insertControlPoint(const CCPoint& controlPoint, unsigned int index);
    // Overwrites the point at index; an index past the end is refused.
    void replaceControlPoint(const CCPoint& controlPoint, unsigned int index);
    // Removes the point at index; an index past the end is refused.
    void removeControlPointAtIndex(unsigned int index);

    // The point at the index clamped into 0 .. count - 1 (below 0 the first
    // point, past the end the last); (0, 0) for an empty array.
    CCPoint getControlPointAtIndex(int index) const;
    unsigned int count() const { return static_cast<unsigned int>(m_points.size()); }

    // A new autoreleased array with the points in reverse order.
    CCPointArray* reverse() const;
    // Reverses the order of the points in place.
    void reverseInPlace();

    const std::vector<CCPoint>& getControlPoints() const { return m_points; }
    void setControlPoints(std::vector<CCPoint> controlPoints) { m_points = std::move(controlPoints); }

    // A new array (owned by the caller) with copies of the points; the zone
    // is ignored.
    CCObject* copyWithZone(CCZone* pZone) override;

private:
    std::vector<CCPoint> m_points;
};

// The point at local time t (0 at p1, 1 at p2) of the cardinal-spline
// segment from p1 to p2, whose tangents are s (p2 - p0) at p1 and
// s (p3 - p1) at p2 with s = (1 - tension) / 2. Tension 0.5 gives the
// Catmull-Rom spline; tension 1 the straight line.
CCPoint ccCardinalSplineAt(const CCPoint& p0, const CCPoint& p1, const CCPoint& p2, const CCPoint& p3, float tension,
                           float t);

} // namespace engine2d
