/*
 * Checks the engine's affine transform functions against results worked out by hand. A transform
 * with fields a, b, c, d, tx, ty sends (x, y) to (a*x + c*y + tx, b*x + d*y + ty), and the
 * expected values follow from that rule. The tests build transforms, combine or invert them, and
 * apply them to points, sizes and rectangles, with a tolerance where rotation or inversion brings
 * rounding.
 */
#include "EngineTestSupport.h"

#include <cmath>

namespace engine2d::test {
namespace {

constexpr float kPi = 3.14159265358979f;

// A NaN in either transform makes its comparison false, so a broken result cannot pass as near.
bool near(const CCAffineTransform& t, const CCAffineTransform& u, float tol = 1e-6f)
{
    return std::fabs(t.a - u.a) <= tol && std::fabs(t.b - u.b) <= tol && std::fabs(t.c - u.c) <= tol &&
           std::fabs(t.d - u.d) <= tol && std::fabs(t.tx - u.tx) <= tol && std::fabs(t.ty - u.ty) <= tol;
}

TEST(CCAffineTransformTest, ApplyingToPointsAndSizes)
{
    struct Case {
        const char* name;
        CCAffineTransform t;
        CCPoint in, out;
    };
    const CCAffineTransform I = CCAffineTransformIdentity;
    // The later call acts on the point first. Translate then scale takes x = 1 to 1 * 2 + 5 = 7,
    // while scale then translate takes it to (1 + 5) * 2 = 12. The general row gives 1 + 3 + 5 = 9
    // and 2 + 4 + 6 = 12.
    const Case cases[] = {
        {"identity", I, CCPoint(3, 4), CCPoint(3, 4)},
        {"translate", CCAffineTransformTranslate(I, 10, -2), CCPoint(1, 1), CCPoint(11, -1)},
        {"scale", CCAffineTransformScale(I, 2, 3), CCPoint(1, 1), CCPoint(2, 3)},
        {"rotate a quarter", CCAffineTransformRotate(I, kPi / 2), CCPoint(1, 0), CCPoint(0, 1)},
        {"translate then scale in own space", CCAffineTransformScale(CCAffineTransformTranslate(I, 5, 0), 2, 2),
         CCPoint(1, 0), CCPoint(7, 0)},
        {"scale then translate in own space", CCAffineTransformTranslate(CCAffineTransformScale(I, 2, 2), 5, 0),
         CCPoint(1, 0), CCPoint(12, 0)},
        {"general", CCAffineTransformMake(1, 2, 3, 4, 5, 6), CCPoint(1, 1), CCPoint(9, 12)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(CCPointApplyAffineTransform(c.in, c.t).fuzzyEquals(c.out, 1e-6f)) << c.name;
    }
    CCSize s = CCSizeApplyAffineTransform(CCSize(1, 1), CCAffineTransformMake(1, 2, 3, 4, 5, 6));
    EXPECT_TRUE(s.equals(CCSize(4, 6))) << "sizes ignore the translation";
}

TEST(CCAffineTransformTest, ConcatAppliesTheFirstTransformFirst)
{
    CCAffineTransform translate = CCAffineTransformMake(1, 0, 0, 1, 10, 0);
    CCAffineTransform scale = CCAffineTransformMake(2, 0, 0, 2, 0, 0);
    CCPoint p(1, 0);
    // Translating first gives (1 + 10) * 2 = 22; scaling first, in the next line, gives 1 * 2 + 10
    // = 12.
    EXPECT_TRUE(CCPointApplyAffineTransform(p, CCAffineTransformConcat(translate, scale)).equals(CCPoint(22, 0)));
    EXPECT_TRUE(CCPointApplyAffineTransform(p, CCAffineTransformConcat(scale, translate)).equals(CCPoint(12, 0)));
}

TEST(CCAffineTransformTest, RectangleBoundsUnderRotation)
{
    CCAffineTransform rot = CCAffineTransformRotate(CCAffineTransformIdentity, kPi / 2);
    // A quarter turn sends the corner (2, 0) to (0, 2) and (0, 1) to (-1, 0), so the bounds run
    // from -1 to 0 in x and from 0 to 2 in y.
    CCRect r = CCRectApplyAffineTransform(CCRect(0, 0, 2, 1), rot);
    EXPECT_NEAR(r.origin.x, -1.0f, 1e-6f);
    EXPECT_NEAR(r.origin.y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.size.width, 1.0f, 1e-6f);
    EXPECT_NEAR(r.size.height, 2.0f, 1e-6f);
}

TEST(CCAffineTransformTest, InverseUndoesTheTransform)
{
    const CCAffineTransform transforms[] = {
        CCAffineTransformMake(1, 2, 3, 4, 5, 6),
        CCAffineTransformRotate(CCAffineTransformMake(2, 0, 0, 0.5f, -3, 7), 0.3f),
        CCAffineTransformIdentity,
    };
    for (const CCAffineTransform& t : transforms) {
        CCAffineTransform inv = CCAffineTransformInvert(t);
        EXPECT_TRUE(near(CCAffineTransformConcat(t, inv), CCAffineTransformIdentity, 1e-5f));
        CCPoint p = CCPointApplyAffineTransform(CCPoint(3, -2), t);
        EXPECT_TRUE(CCPointApplyAffineTransform(p, inv).fuzzyEquals(CCPoint(3, -2), 1e-5f));
    }
    // The determinant is 1 * 4 - 2 * 2 = 0, and callers get non-finite fields instead of an error.
    CCAffineTransform singular = CCAffineTransformInvert(CCAffineTransformMake(1, 2, 2, 4, 0, 0));
    EXPECT_FALSE(std::isfinite(singular.a)) << "a singular transform is not detected";
}

TEST(CCAffineTransformTest, EqualityIsExact)
{
    CCAffineTransform t = CCAffineTransformMake(1, 0, 0, 1, 0, 1e-9f);
    EXPECT_FALSE(CCAffineTransformEqualToTransform(t, CCAffineTransformIdentity));
    EXPECT_TRUE(CCAffineTransformEqualToTransform(CCAffineTransformMakeIdentity(), CCAffineTransformIdentity));
}

TEST(CCAffineTransformTest, GlMatrixRoundTrip)
{
    CCAffineTransform t = CCAffineTransformMake(1, 2, 3, 4, 5, 6);
    float m[16];
    // The fill value shows up in the comparison if the conversion leaves an element unwritten.
    for (float& v : m) {
        v = 99;
    }
    CGAffineToGL(&t, m);
    // The layout is column by column, which puts tx and ty at elements 12 and 13.
    const float expected[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], expected[i]) << "element " << i;
    }
    CCAffineTransform back = CCAffineTransformMake(0, 0, 0, 0, 0, 0);
    GLToCGAffine(m, &back);
    EXPECT_TRUE(CCAffineTransformEqualToTransform(back, t));
}

} // namespace
} // namespace engine2d::test
