// Camera actions on real nodes: the spherical position of a camera, orbits
// from given and from measured (NaN) start values, an orbit round a center
// away from the origin, the reverse, copies before and after a start.
#include "NodeTestSupport.h"

#include "CCCamera.h"
#include "actions/CCActionCamera.h"
#include "base_nodes/CCNode.h"

#include <cmath>
#include <limits>
#include <string>

namespace engine2d::test {
namespace {

// Passed to CCOrbitCamera::create as a start value, NaN asks the orbit to measure that value from
// the camera when it starts.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kPi = 3.14159265f;

struct Eye {
    float x, y, z;
};

// Reads the eye back from the node's camera, so the tests see what an update stored there and not
// what the action meant to store.
Eye eyeOf(CCNode* node)
{
    Eye e{};
    node->getCamera()->getEyeXYZ(&e.x, &e.y, &e.z);
    return e;
}

// Eyes are about z-eye (2^-23) from the center: compare in those units.
void expectEye(CCNode* node, float x, float y, float z, const std::string& what)
{
    // Dividing by z-eye makes the tolerance relative. Compared raw, 1e-5 would be about 84 times
    // z-eye, and a wrong eye on this small sphere would still pass.
    const float unit = CCCamera::getZEye();
    const Eye e = eyeOf(node);
    EXPECT_NEAR(e.x / unit, x / unit, 1e-5f) << what << " x";
    EXPECT_NEAR(e.y / unit, y / unit, 1e-5f) << what << " y";
    EXPECT_NEAR(e.z / unit, z / unit, 1e-5f) << what << " z";
}

struct Spherical {
    float radius, zenith, azimuth;
};

// sphericalRadius takes no node, so a throwaway orbit is started on the node first to bind it. The
// numbers given to create do not come back: the eye at 2 * zEye yields radius 2 although this
// orbit is created with 1.
Spherical measure(CCNode* node)
{
    CCOrbitCamera* orbit = CCOrbitCamera::create(1, 1, 0, 0, 0, 0, 0);
    orbit->startWithTarget(node);
    Spherical s{};
    orbit->sphericalRadius(&s.radius, &s.zenith, &s.azimuth);
    return s;
}

// Zenith is the angle from +z and azimuth runs from +x towards +y, both in radians, while the
// radius counts in units of z-eye.
TEST_F(NodeTest, SphericalPositionOfCameras)
{
    const float zEye = CCCamera::getZEye();
    struct Case {
        const char* name;
        Eye eye;
        Eye center;
        float radius, zenith, azimuth;
    };
    // An eye at (-1, 1, 0) is sqrt(2) from the center, lies in the xy plane (zenith pi / 2) and
    // three eighths of a turn from +x (azimuth 3 * pi / 4). An eye on its center has no direction;
    // radius 1, zenith pi / 2 and azimuth 0 are expected for it.
    const Case cases[] = {
        {"default camera", {0, 0, zEye}, {0, 0, 0}, 1, 0, 0},
        {"eye at the center", {0, 0, 0}, {0, 0, 0}, 1, kPi / 2, 0},
        {"eye on +x", {2 * zEye, 0, 0}, {0, 0, 0}, 2, kPi / 2, 0},
        {"eye on +y", {0, 3, 0}, {0, 0, 0}, 3 / zEye, kPi / 2, kPi / 2},
        {"eye on -x", {-1, 0, 0}, {0, 0, 0}, 1 / zEye, kPi / 2, kPi},
        {"eye with x < 0 and y > 0", {-1, 1, 0}, {0, 0, 0}, std::sqrt(2.f) / zEye, kPi / 2, 3 * kPi / 4},
        {"eye with x < 0 and y < 0", {-1, -1, 0}, {0, 0, 0}, std::sqrt(2.f) / zEye, kPi / 2, 5 * kPi / 4},
        {"eye below the center", {0, 0, -4}, {0, 0, 0}, 4 / zEye, kPi, 0},
        {"center away from the origin", {10, 20, 31}, {10, 20, 30}, 1 / zEye, 0, 0},
    };
    for (const Case& c : cases) {
        CCNode* node = CCNode::create();
        node->getCamera()->setEyeXYZ(c.eye.x, c.eye.y, c.eye.z);
        node->getCamera()->setCenterXYZ(c.center.x, c.center.y, c.center.z);
        const Spherical s = measure(node);
        // Radii run from 1 up to 4 / zEye, about 33.5 million, so the ratio is compared, as one
        // absolute tolerance could not fit both ends.
        EXPECT_NEAR(s.radius / c.radius, 1.0f, 1e-6f) << c.name;
        EXPECT_NEAR(s.zenith, c.zenith, 1e-6f) << c.name;
        EXPECT_NEAR(s.azimuth, c.azimuth, 1e-6f) << c.name;
        // Eyes left of the center must land in the left half turn, between 90 and 270 degrees. For
        // (-1, -1, 0) that is 225 degrees; a plain arcsine would give a value in the right half.
        if (c.eye.x < 0) {
            EXPECT_GT(s.azimuth, kPi / 2) << c.name;
            EXPECT_LT(s.azimuth, 3 * kPi / 2) << c.name;
        }
    }
}

TEST_F(NodeTest, OrbitFrom270By90DegreesOfZenith)
{
    const float zEye = CCCamera::getZEye();
    CCNode* node = CCNode::create();
    // The arguments are duration, radius and its change, zenith and its change, azimuth and its
    // change, with angles in degrees. Zenith runs from 270 to 360 at radius 1.
    CCOrbitCamera* orbit = CCOrbitCamera::create(1, 1, 0, 270, 90, 0, 0);
    orbit->startWithTarget(node);
    orbit->update(0);
    expectEye(node, -zEye, 0, 0, "t = 0");
    orbit->update(0.5f);
    // Half-way the zenith is 315 degrees: its sine is -0.7071 and its cosine 0.7071, which gives x
    // = -h and z = h.
    const float h = zEye * std::sqrt(0.5f);
    expectEye(node, -h, 0, h, "t = 0.5");
    orbit->update(1);
    expectEye(node, 0, 0, zEye, "t = 1");

    float x, y, z;
    node->getCamera()->getCenterXYZ(&x, &y, &z);
    EXPECT_EQ(x, 0.f);
    EXPECT_EQ(y, 0.f);
    EXPECT_EQ(z, 0.f) << "the center stays";
    node->getCamera()->getUpXYZ(&x, &y, &z);
    EXPECT_EQ(y, 1.f) << "up stays";
    EXPECT_TRUE(node->getCamera()->isDirty()) << "a new look-at matrix is due";
}

TEST_F(NodeTest, OrbitTakesNaNStartValuesFromTheCamera)
{
    const float zEye = CCCamera::getZEye();
    CCNode* node = CCNode::create();
    // Radius, zenith and azimuth are left to the camera; the changes are plain numbers, so the
    // orbit turns 90 degrees from wherever the eye is.
    CCOrbitCamera* orbit = CCOrbitCamera::create(2, kNaN, 0, kNaN, 90, kNaN, 0);

    CCOrbitCamera* before = static_cast<CCOrbitCamera*>(orbit->copy());
    EXPECT_TRUE(std::isnan(before->getRadius())) << "a copy made before the start keeps NaN";
    EXPECT_TRUE(std::isnan(before->getAngleZ()));

    orbit->startWithTarget(node);
    EXPECT_FLOAT_EQ(orbit->getRadius(), 1);
    EXPECT_FLOAT_EQ(orbit->getAngleZ(), 0);
    EXPECT_FLOAT_EQ(orbit->getAngleX(), 0);
    orbit->update(0);
    expectEye(node, 0, 0, zEye, "t = 0");
    orbit->update(1);
    expectEye(node, zEye, 0, 0, "t = 1: turned by 90 degrees of zenith");

    auto* after = static_cast<CCOrbitCamera*>(orbit->copy());
    EXPECT_FLOAT_EQ(after->getRadius(), 1) << "a copy made after the start carries the measured values";
    EXPECT_FLOAT_EQ(after->getAngleZ(), 0);
    EXPECT_FLOAT_EQ(after->getAngleX(), 0);
    EXPECT_EQ(after->getDeltaAngleZ(), 90.f);
    EXPECT_EQ(after->getDuration(), 2.f);
    EXPECT_EQ(after->retainCount(), 1u);

    // A second start does not measure again: the values are numbers now.
    orbit->startWithTarget(node);
    EXPECT_FLOAT_EQ(orbit->getAngleZ(), 0) << "not the 90 degrees where the eye is now";

    // The copy made before the start measures on its own start.
    before->startWithTarget(node);
    // The first orbit left the eye on +x, so this start measures a zenith of 90 degrees where the
    // other one measured 0.
    EXPECT_FLOAT_EQ(before->getAngleZ(), 90);
    before->release();
    after->release();
}

TEST_F(NodeTest, OrbitRoundACenterAwayFromTheOrigin)
{
    const float zEye = CCCamera::getZEye();
    CCNode* node = CCNode::create();
    node->getCamera()->setCenterXYZ(10, -20, 5);
    node->getCamera()->setEyeXYZ(10, -20, 5 + zEye);
    // The three start values are numbers, so the path comes from these arguments and the camera
    // supplies the center.
    CCOrbitCamera* orbit = CCOrbitCamera::create(1, 1, 1, 0, 90, 0, 90);
    orbit->startWithTarget(node);
    float x, y, z;
    orbit->getCenterXYZ(&x, &y, &z);
    EXPECT_EQ(x, 10.f);
    EXPECT_EQ(y, -20.f);
    EXPECT_EQ(z, 5.f);
    orbit->update(1);
    // Radius 2, zenith 90, azimuth 90: on +y of the center.
    const Eye e = eyeOf(node);
    EXPECT_FLOAT_EQ(e.x, 10);
    EXPECT_FLOAT_EQ(e.y, -20 + 2 * zEye);
    EXPECT_FLOAT_EQ(e.z, 5);
}

TEST_F(NodeTest, OrbitReverseRunsTheSameOrbitBackwards)
{
    const float zEye = CCCamera::getZEye();
    CCNode* node = CCNode::create();
    CCOrbitCamera* orbit = CCOrbitCamera::create(1.5f, 1, 0, 270, 90, 0, 0);
    // The orbit has no mirrored form of its own here: a CCReverseTime plays it with progress 1 -
    // t. Progress 0 therefore shows zenith 270 + 90 = 360 degrees, the eye on +z.
    CCActionInterval* back = orbit->reverse();
    ASSERT_NE(dynamic_cast<CCReverseTime*>(back), nullptr);
    EXPECT_EQ(back->getDuration(), 1.5f);
    back->startWithTarget(node);
    back->update(0);
    expectEye(node, 0, 0, zEye, "reverse at t = 0: where the orbit ends");
    back->update(1);
    expectEye(node, -zEye, 0, 0, "reverse at t = 1: where the orbit starts");
}

TEST_F(NodeTest, OrbitThroughTheActionManager)
{
    const float zEye = CCCamera::getZEye();
    CCNode* node = CCNode::create();
    node->onEnter();
    node->runAction(CCOrbitCamera::create(1, 1, 0, 0, 180, 0, 0));
    frame(0.1f);
    expectEye(node, 0, 0, zEye, "first frame");
    // The first frame counts no time, so ten more of 0.1 s are needed to complete the second. A
    // zenith of 180 degrees then puts the eye on -z.
    for (int i = 0; i < 10; ++i) {
        frame(0.1f);
    }
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    expectEye(node, 0, 0, -zEye, "half a turn: the eye stays where the last update put it");
    node->onExit();
}

TEST_F(NodeTest, OrbitCreateStoresItsValues)
{
    // Every argument is a different number, so two values stored in each other's place would show
    // up.
    CCOrbitCamera* orbit = CCOrbitCamera::create(0, 2, 3, 4, 5, 6, 7);
    ASSERT_NE(orbit, nullptr);
    // A duration of 0 becomes the float epsilon 2^-23, which keeps a division by the duration
    // finite.
    EXPECT_EQ(orbit->getDuration(), 1.1920929e-07f) << "duration 0";
    EXPECT_EQ(orbit->getRadius(), 2.f);
    EXPECT_EQ(orbit->getDeltaRadius(), 3.f);
    EXPECT_EQ(orbit->getAngleZ(), 4.f);
    EXPECT_EQ(orbit->getDeltaAngleZ(), 5.f);
    EXPECT_EQ(orbit->getAngleX(), 6.f);
    EXPECT_EQ(orbit->getDeltaAngleX(), 7.f);

    // Not a node: nothing measured, nothing moved.
    CCObject* object = new CCObject();
    CCOrbitCamera* nan = CCOrbitCamera::create(1, kNaN, 0, 0, 0, 0, 0);
    nan->startWithTarget(object);
    nan->update(0.5f);
    EXPECT_TRUE(std::isnan(nan->getRadius()));
    // The object was made with new and is released by hand, after the last update that has it as
    // its target.
    object->release();
}

} // namespace
} // namespace engine2d::test
