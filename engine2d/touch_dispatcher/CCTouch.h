// One touch of the GL view: its slot id and its start, current and previous
// locations in view coordinates of the design area (points, origin at the
// top left, y growing downward). Main thread only.
#pragma once

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

namespace engine2d {

class CCTouch : public CCObject {
public:
    CCTouch() : m_nId(0), m_startPointCaptured(false) {}

    // Locations converted to GL coordinates (origin at the bottom left) by
    // the director.
    CCPoint getLocation() const;
    CCPoint getPreviousLocation() const;
    CCPoint getStartLocation() const;
    // getLocation minus getPreviousLocation.
    CCPoint getDelta() const;

    // The stored view coordinates.
    CCPoint getLocationInView() const { return m_point; }
    CCPoint getPreviousLocationInView() const { return m_prevPoint; }
    CCPoint getStartLocationInView() const { return m_startPoint; }

    // Called by the GL view: the current location becomes the previous one;
    // the very first location is also kept as the start location.
    void setTouchInfo(int id, float x, float y);
    int getID() const { return m_nId; }

private:
    int m_nId;
    bool m_startPointCaptured;
    CCPoint m_startPoint;
    CCPoint m_point;
    CCPoint m_prevPoint;
};

// The opaque event passed along with touches; always null here.
class CCEvent : public CCObject {};

} // namespace engine2d
