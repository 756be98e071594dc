// Actions on a node's look-at camera. CCActionCamera records the camera's
// center, eye and up at start; CCOrbitCamera moves the eye on a sphere round
// the recorded center, the radius (in units of CCCamera::getZEye()), the
// zenith (from +z, degrees) and the azimuth (in the x-y plane from +x
// towards +y, degrees) each changing linearly over the duration. A start
// value given as NaN is taken from where the camera is at start, and the
// value found replaces the NaN in the action, so copies and later starts
// use it. A target that is not a node is left unchanged. Single precision.
// Main thread only.
#pragma once

#include "actions/CCActionInterval.h"

namespace engine2d {

class CCNode;

class CCActionCamera : public CCActionInterval {
public:
    CCActionCamera();

    // The interval start, then the camera's center, eye and up recorded
    // (the node's camera is made on first use).
    void startWithTarget(CCObject* pTarget) override;
    // The same action played backwards (a CCReverseTime).
    CCActionInterval* reverse() override;

    void getCenterXYZ(float* x, float* y, float* z) const;
    void getEyeXYZ(float* x, float* y, float* z) const;
    void getUpXYZ(float* x, float* y, float* z) const;

protected:
    float m_fCenterXOrig, m_fCenterYOrig, m_fCenterZOrig;
    float m_fEyeXOrig, m_fEyeYOrig, m_fEyeZOrig;
    float m_fUpXOrig, m_fUpYOrig, m_fUpZOrig;
};

class CCOrbitCamera : public CCActionCamera {
public:
    CCOrbitCamera();

    // Angles in degrees; NaN start values are taken from the camera.
    static CCOrbitCamera* create(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                 float angleX, float deltaAngleX);
    using CCActionInterval::initWithDuration;
    bool initWithDuration(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ, float angleX,
                          float deltaAngleX);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;

    // The target camera's eye relative to its center as radius (in units of
    // the z-eye distance), zenith and azimuth (radians). An eye on the z axis
    // has azimuth 0; an eye at the center radius 1 and zenith pi/2.
    void sphericalRadius(float* newRadius, float* zenith, float* azimuth);

    float getRadius() const { return m_fRadius; }
    float getDeltaRadius() const { return m_fDeltaRadius; }
    float getAngleZ() const { return m_fAngleZ; }
    float getDeltaAngleZ() const { return m_fDeltaAngleZ; }
    float getAngleX() const { return m_fAngleX; }
    float getDeltaAngleX() const { return m_fDeltaAngleX; }

protected:
    float m_fRadius;
    float m_fDeltaRadius;
    float m_fAngleZ;
    float m_fDeltaAngleZ;
    float m_fAngleX;
    float m_fDeltaAngleX;
    float m_fRadZ;
    float m_fRadDeltaZ;
    float m_fRadX;
    float m_fRadDeltaX;
};

} // namespace engine2d
