/*
 * Turns a node's camera into something an action can drive. Starting an action records where the
 * camera looks from and to; the orbit then measures that eye as radius and two angles, fills in
 * start values the caller left open, and converts its start angles to radians. Each update works
 * out a fresh eye position from those stored values and the progress alone, so no error builds up
 * from step to step. The start must therefore come before the first update.
 */
#include "actions/CCActionCamera.h"

#include "CCCamera.h"
#include "base_nodes/CCNode.h"
#include "ccMacros.h"
#include "cocoa/CCCopying.h"

#include <algorithm>
#include <cmath>

namespace engine2d {

namespace {

// Degrees to radians and back, as single-precision constants.
constexpr float kDegreesToRadians = 0.0174532924f;
constexpr float kRadiansToDegrees = 57.2957802f;
constexpr float kEpsilon = 1.1920929e-07f;

CCNode* asNode(CCObject* pTarget)
{
    // A null target gives null here too, so callers need just one test for both cases.
    return dynamic_cast<CCNode*>(pTarget);
}

// Rounding can carry a ratio of a coordinate to a length just past 1,
// where arc-sine and arc-cosine have no value.
float unitRatio(float ratio)
{
    return std::clamp(ratio, -1.0f, 1.0f);
}

} // namespace

// ---- CCActionCamera ----

CCActionCamera::CCActionCamera()
    : m_fCenterXOrig(0.0f), m_fCenterYOrig(0.0f), m_fCenterZOrig(0.0f), m_fEyeXOrig(0.0f), m_fEyeYOrig(0.0f),
      m_fEyeZOrig(0.0f), m_fUpXOrig(0.0f), m_fUpYOrig(0.0f), m_fUpZOrig(0.0f)
{
}

void CCActionCamera::startWithTarget(CCObject* pTarget)
{
    // The base start goes first because the orbit's later steps read m_pTarget, which is not set
    // in this class.
    CCActionInterval::startWithTarget(pTarget);
    CCNode* node = asNode(pTarget);
    if (!node) {
        return;
    }
    CCCamera* camera = node->getCamera();
    // The orbit turns about this recorded center, so a center moved while the action runs does not
    // shift its path.
    camera->getCenterXYZ(&m_fCenterXOrig, &m_fCenterYOrig, &m_fCenterZOrig);
    camera->getEyeXYZ(&m_fEyeXOrig, &m_fEyeYOrig, &m_fEyeZOrig);
    camera->getUpXYZ(&m_fUpXOrig, &m_fUpYOrig, &m_fUpZOrig);
}

CCActionInterval* CCActionCamera::reverse()
{
    return CCReverseTime::create(this);
}

void CCActionCamera::getCenterXYZ(float* x, float* y, float* z) const
{
    *x = m_fCenterXOrig;
    *y = m_fCenterYOrig;
    *z = m_fCenterZOrig;
}

void CCActionCamera::getEyeXYZ(float* x, float* y, float* z) const
{
    *x = m_fEyeXOrig;
    *y = m_fEyeYOrig;
    *z = m_fEyeZOrig;
}

void CCActionCamera::getUpXYZ(float* x, float* y, float* z) const
{
    *x = m_fUpXOrig;
    *y = m_fUpYOrig;
    *z = m_fUpZOrig;
}

// ---- CCOrbitCamera ----

CCOrbitCamera::CCOrbitCamera()
    : m_fRadius(0.0f), m_fDeltaRadius(0.0f), m_fAngleZ(0.0f), m_fDeltaAngleZ(0.0f), m_fAngleX(0.0f),
      m_fDeltaAngleX(0.0f), m_fRadZ(0.0f), m_fRadDeltaZ(0.0f), m_fRadX(0.0f), m_fRadDeltaX(0.0f)
{
}

CCOrbitCamera* CCOrbitCamera::create(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                     float angleX, float deltaAngleX)
{
    auto* pRet = new CCOrbitCamera();
    if (pRet->initWithDuration(t, radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX)) {
        pRet->autorelease();
        return pRet;
    }
    // The object has not been handed to anyone yet, so it can be deleted directly.
    delete pRet;
    return nullptr;
}

bool CCOrbitCamera::initWithDuration(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                     float angleX, float deltaAngleX)
{
    if (!CCActionInterval::initWithDuration(t)) {
        return false;
    }
    m_fRadius = radius;
    m_fDeltaRadius = deltaRadius;
    m_fAngleZ = angleZ;
    m_fDeltaAngleZ = deltaAngleZ;
    m_fAngleX = angleX;
    m_fDeltaAngleX = deltaAngleX;
    // Only the changes are converted here; the start angles may still be NaN and wait for
    // startWithTarget. A change of 90 degrees becomes about 1.5708.
    m_fRadDeltaZ = m_fDeltaAngleZ * kDegreesToRadians;
    m_fRadDeltaX = m_fDeltaAngleX * kDegreesToRadians;
    return true;
}

CCObject* CCOrbitCamera::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCOrbitCamera* pRet = copyObjectFromZone<CCOrbitCamera>(pZone, pNewZone);
    CCActionInterval::copyWithZone(pZone);
    // Running the initialiser again also derives the radian changes. The radian start angles are
    // not carried over, so a copy has to be started before it is updated.
    pRet->initWithDuration(m_fDuration, m_fRadius, m_fDeltaRadius, m_fAngleZ, m_fDeltaAngleZ, m_fAngleX,
                           m_fDeltaAngleX);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCOrbitCamera::startWithTarget(CCObject* pTarget)
{
    CCActionCamera::startWithTarget(pTarget);
    if (!asNode(pTarget)) {
        return;
    }
    float r, zenith, azimuth;
    sphericalRadius(&r, &zenith, &azimuth);
    // Each value is tested on its own, so a caller can fix the radius and leave just the angles
    // open. An explicit 0 is kept.
    if (std::isnan(m_fRadius)) {
        m_fRadius = r;
    }
    if (std::isnan(m_fAngleZ)) {
        m_fAngleZ = zenith * kRadiansToDegrees;
    }
    if (std::isnan(m_fAngleX)) {
        m_fAngleX = azimuth * kRadiansToDegrees;
    }
    // This has to follow the NaN replacements, or NaN would reach every eye coordinate in update.
    m_fRadZ = m_fAngleZ * kDegreesToRadians;
    m_fRadX = m_fAngleX * kDegreesToRadians;
}

void CCOrbitCamera::update(float time)
{
    CCNode* node = asNode(m_pTarget);
    if (!node) {
        return;
    }
    // With radius 1, change 1 and time 0.5 the eye is 1.5 z-eye distances from the center.
    const float r = (m_fRadius + m_fDeltaRadius * time) * CCCamera::getZEye();
    const float za = m_fRadZ + m_fRadDeltaZ * time;
    const float xa = m_fRadX + m_fRadDeltaX * time;

    // A zenith of 0 puts the eye at the center plus (0, 0, r); a zenith of pi/2 with azimuth 0
    // puts it at the center plus (r, 0, 0).
    const float i = sinf(za) * cosf(xa) * r + m_fCenterXOrig;
    const float j = sinf(za) * sinf(xa) * r + m_fCenterYOrig;
    const float k = cosf(za) * r + m_fCenterZOrig;
    node->getCamera()->setEyeXYZ(i, j, k);
}

void CCOrbitCamera::sphericalRadius(float* newRadius, float* zenith, float* azimuth)
{
    float ex, ey, ez, cx, cy, cz;
    CCNode* node = asNode(m_pTarget);
    if (!node) {
        *newRadius = 0.0f;
        *zenith = 0.0f;
        *azimuth = 0.0f;
        return;
    }
    CCCamera* camera = node->getCamera();
    camera->getEyeXYZ(&ex, &ey, &ez);
    camera->getCenterXYZ(&cx, &cy, &cz);

    const float x = ex - cx;
    const float y = ey - cy;
    const float z = ez - cz;

    float r = sqrtf(powf(x, 2.0f) + powf(y, 2.0f) + powf(z, 2.0f));
    float s = sqrtf(powf(x, 2.0f) + powf(y, 2.0f));
    if (s == 0.0f) {
        // On the z axis y is 0 as well, and 0 / 0 would make the azimuth NaN.
        s = kEpsilon;
    }
    if (r == 0.0f) {
        r = kEpsilon;
    }

    *zenith = acosf(unitRatio(z / r));
    // Arc-sine covers just -pi/2 to pi/2, so the half with negative x is mirrored. For x = -1, y =
    // 1 it gives 0.7854, and the azimuth becomes 2.3562, which is 135 degrees.
    if (x < 0.0f) {
        *azimuth = 3.1415927f - asinf(unitRatio(y / s));
    } else {
        *azimuth = asinf(unitRatio(y / s));
    }
    *newRadius = r / CCCamera::getZEye();
}

} // namespace engine2d
