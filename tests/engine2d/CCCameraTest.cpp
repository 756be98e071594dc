/*
 * Checks the camera's view matrix and its effect on the kazmath modelview stack. The tests set eye
 * and center, call locate() to multiply the lookup matrix onto the stack, then compare the top of
 * the stack or the lookup matrix itself with one built by hand. The matrix stacks are global
 * state, so they are freed around each test.
 */
#include "EngineTestSupport.h"

#include "CCCamera.h"
#include "math/kmGLStack.h"

namespace engine2d::test {
namespace {

class CCCameraTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        kmGLFreeAll();
    }
    void TearDown() override
    {
        kmGLFreeAll();
        EngineTest::TearDown();
    }
    // Returns a copy, so a reading taken before locate() can be compared with one taken after it.
    static kmMat4 top()
    {
        kmMat4 m;
        kmGLGetMatrix(KM_GL_MODELVIEW, &m);
        return m;
    }
};

TEST_F(CCCameraTest, NewCameraIsRestoredAndLocatingItChangesNothing)
{
    CCCamera cam;
    float x, y, z;
    cam.getEyeXYZ(&x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 1.1920929e-07f);
    EXPECT_EQ(CCCamera::getZEye(), 1.1920929e-07f);
    cam.getCenterXYZ(&x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
    cam.getUpXYZ(&x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_FALSE(cam.isDirty());
    EXPECT_TRUE(kmMat4IsIdentity(&cam.getLookupMatrix()));

    kmGLTranslatef(3, 4, 0);
    const kmMat4 before = top();
    cam.locate();
    const kmMat4 after = top();
    EXPECT_TRUE(kmMat4AreEqual(&before, &after));
    EXPECT_STREQ(cam.description()->getCString(), "<CCCamera | center = (0.00,0.00,0.00)>");
}

TEST_F(CCCameraTest, ScoreScrollIsATranslationByMinusXPlusY)
{
    struct Case {
        float x, y;
    };
    const Case cases[] = {{0, 0}, {120, 45}, {-30.5f, 800}, {2048, -16}};
    for (const Case& c : cases) {
        // Drops the previous case's shift; locate() multiplies onto whatever is on top, so the
        // cases would otherwise add up.
        kmGLFreeAll();
        CCCamera cam;
        cam.setCenterXYZ(c.x, -c.y, -100);
        // The eye sits 100 in front of the center with the same x and y, so the view has no
        // rotation and only minus the eye remains: scroll (120, 45) puts the eye at (120, -45, 0)
        // and yields a translation by (-120, 45, 0).
        cam.setEyeXYZ(c.x, -c.y, 0);
        EXPECT_TRUE(cam.isDirty());
        cam.locate();
        EXPECT_FALSE(cam.isDirty());
        kmMat4 want;
        kmMat4Translation(&want, -c.x, c.y, 0);
        const kmMat4 got = top();
        EXPECT_TRUE(kmMat4AreEqual(&got, &want)) << "scroll to " << c.x << ", " << c.y;
        float cx, cy, cz;
        cam.getCenterXYZ(&cx, &cy, &cz);
        EXPECT_EQ(-cy, c.y) << "the scroll position reads back from the center";
    }
}

TEST_F(CCCameraTest, LocateMultipliesOnTheRightAndRestoreDropsTheScroll)
{
    CCCamera cam;
    cam.setCenterXYZ(10, -20, -100);
    cam.setEyeXYZ(10, -20, 0);
    kmGLScalef(2, 2, 1); // an ancestor's scale applies to the camera's shift
    cam.locate();
    kmMat4 want;
    kmMat4 scale, shift;
    kmMat4Scaling(&scale, 2, 2, 1);
    kmMat4Translation(&shift, -10, 20, 0);
    // Scale times shift moves by (-20, 40); the opposite order would move by (-10, 20).
    kmMat4Multiply(&want, &scale, &shift);
    kmMat4 got = top();
    EXPECT_TRUE(kmMat4AreEqual(&got, &want));

    // Setting the same values again still marks the camera dirty.
    cam.setEyeXYZ(10, -20, 0);
    EXPECT_TRUE(cam.isDirty());

    cam.restore();
    EXPECT_FALSE(cam.isDirty());
    EXPECT_TRUE(kmMat4IsIdentity(&cam.getLookupMatrix()));
    // restore() resets the camera, not the stack, which still holds the earlier scale and shift.
    kmGLLoadIdentity();
    cam.locate();
    got = top();
    EXPECT_TRUE(kmMat4IsIdentity(&got));
}

TEST_F(CCCameraTest, DegenerateSettingsGiveAUsableMatrix)
{
    CCCamera cam;
    cam.setEyeXYZ(5, 5, 5);
    cam.setCenterXYZ(5, 5, 5); // eye on the center
    cam.locate();
    kmMat4 want;
    kmMat4Translation(&want, -5, -5, -5);
    EXPECT_TRUE(kmMat4AreEqual(&cam.getLookupMatrix(), &want));
    // Eye and center coincide, so the view direction has zero length and normalizing it could give
    // NaN, the one value that differs from itself.
    for (float v : cam.getLookupMatrix().mat) {
        EXPECT_TRUE(v == v) << "no NaN";
    }
}

} // namespace
} // namespace engine2d::test
