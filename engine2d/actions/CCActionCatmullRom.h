// Interval actions that move a node along a cardinal spline through the
// control points of a CCPointArray: CCCardinalSplineTo through the points
// themselves, CCCardinalSplineBy through the points added to where the node
// was at the start, and their fixed-tension forms CCCatmullRomTo and
// CCCatmullRomBy (tension 0.5).
//
// The action's time is shared out equally among the segments between
// neighbouring points; each update finds the segment and the local time in
// it and places the node with ccCardinalSplineAt, the end segments repeating
// their end point as the missing neighbour. Displacements that other actions
// make while a spline runs are carried along instead of being overwritten.
//
// A spline over fewer than two points leaves its node where it is. Copies
// share (and retain) the point array of the original. A target that is not
// a node is left unchanged. Single precision. Main thread only.
#pragma once

#include "actions/CCActionInterval.h"
#include "actions/CCPointArray.h"
#include "cocoa/CCGeometry.h"

namespace engine2d {

class CCCardinalSplineTo : public CCActionInterval {
public:
    CCCardinalSplineTo();
    ~CCCardinalSplineTo() override;

    static CCCardinalSplineTo* create(float duration, CCPointArray* points, float tension);

    using CCActionInterval::initWithDuration;
    // Duration, the points (retained; may be null, which moves nothing) and
    // the tension. Always true.
    bool initWithDuration(float duration, CCPointArray* points, float tension);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;
    // The same spline over the points in reverse order, as a
    // CCCardinalSplineTo (also for a Catmull-Rom action).
    CCCardinalSplineTo* reverse() override;

    // Places the node on a point of the spline and remembers it.
    virtual void applyPosition(const CCPoint& newPos);

    CCPointArray* getPoints() const { return m_pPoints; }
    // Retains the new array before releasing the old one.
    void setPoints(CCPointArray* points);
    float getTension() const { return m_fTension; }
    // The share of the duration given to one segment: 1 / (count - 1), set
    // at start (0 with fewer than two points).
    float getSegmentTime() const { return m_fDeltaT; }
    const CCPoint& getPreviousPosition() const { return m_previousPosition; }
    const CCPoint& getAccumulatedDiff() const { return m_accumulatedDiff; }

protected:
    CCPointArray* m_pPoints;
    float m_fDeltaT;
    float m_fTension;
    CCPoint m_previousPosition;
    CCPoint m_accumulatedDiff;
};

class CCCardinalSplineBy : public CCCardinalSplineTo {
public:
    CCCardinalSplineBy();

    static CCCardinalSplineBy* create(float duration, CCPointArray* points, float tension);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    // The relative path that leads back to where the node started: for
    // (0, 0), (10, 0), (10, 10) the points (0, 0), (0, -10), (-10, -10).
    CCCardinalSplineBy* reverse() override;
    void applyPosition(const CCPoint& newPos) override;

    const CCPoint& getStartPosition() const { return m_startPosition; }

protected:
    CCPoint m_startPosition;
};

// A cardinal spline of tension 0.5; its reverse is a CCCardinalSplineTo of
// that tension.
class CCCatmullRomTo : public CCCardinalSplineTo {
public:
    static CCCatmullRomTo* create(float dt, CCPointArray* points);

    using CCCardinalSplineTo::initWithDuration;
    bool initWithDuration(float dt, CCPointArray* points);

    CCObject* copyWithZone(CCZone* pZone) override;
};

class CCCatmullRomBy : public CCCardinalSplineBy {
public:
    static CCCatmullRomBy* create(float dt, CCPointArray* points);

    using CCCardinalSplineBy::initWithDuration;
    bool initWithDuration(float dt, CCPointArray* points);

    CCObject* copyWithZone(CCZone* pZone) override;
};

} // namespace engine2d
