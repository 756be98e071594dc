// The drawing primitives without GL: the vertices the circle, Bézier and
// spline primitives send, segment counts below 1 giving nothing, and the
// process-wide colour and point size.
#include "EngineTestSupport.h"

#include "CCDirector.h"
#include "actions/CCPointArray.h"
#include "draw_nodes/CCDrawingPrimitives.h"

#include <cmath>
#include <vector>

namespace engine2d::test {
namespace {

using DrawingPrimitivesTest = EngineTest;

// A plain aggregate, so that the tables of expected vertices can be written as nested braces.
struct Expected {
    float x, y;
};

// The size check comes first because the loop indexes both vectors. ASSERT leaves only this
// helper, not the calling test, so a caller that goes on to index the result needs its own size
// check.
void expectVertices(const std::vector<CCPoint>& got, const std::vector<Expected>& want, float tolerance,
                    const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tolerance) << what << " vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tolerance) << what << " vertex " << i;
    }
}

CCPointArray* fourPoints()
{
    // The argument only reserves room; the number of points comes from the calls to
    // addControlPoint.
    CCPointArray* points = CCPointArray::create(4);
    points->addControlPoint(CCPoint(0, 0));
    points->addControlPoint(CCPoint(10, 20));
    points->addControlPoint(CCPoint(30, 10));
    points->addControlPoint(CCPoint(40, 40));
    return points;
}

// n segments give n + 1 vertices, the last repeating the first to close the outline, and toCenter
// adds the centre after them. In the turned case the first vertex is x = 5 + 2 * cos(90°) * 3 = 5
// and y = 7 + 2 * sin(90°) * 0.5 = 8. The scale applies to the offset from the centre, not to the
// centre itself.
TEST_F(DrawingPrimitivesTest, CircleVertices)
{
    struct Case {
        const char* what;
        CCPoint center;
        float radius, angle;
        int segments;
        bool toCenter;
        float scaleX, scaleY;
        std::vector<Expected> want;
    };
    const float halfPi = static_cast<float>(M_PI / 2);
    const Case cases[] = {
        {"4 segments", CCPoint(0, 0), 10, 0, 4, false, 1, 1, {{10, 0}, {0, 10}, {-10, 0}, {0, -10}, {10, 0}}},
        {"with the centre", CCPoint(0, 0), 10, 0, 4, true, 1, 1,
         {{10, 0}, {0, 10}, {-10, 0}, {0, -10}, {10, 0}, {0, 0}}},
        {"moved, turned and scaled", CCPoint(5, 7), 2, halfPi, 2, true, 3, 0.5f, {{5, 8}, {5, 6}, {5, 8}, {5, 7}}},
        {"one segment", CCPoint(1, 1), 1, 0, 1, false, 1, 1, {{2, 1}, {2, 1}}},
    };
    for (const Case& c : cases) {
        expectVertices(ccCircleVertices(c.center, c.radius, c.angle, c.segments, c.toCenter, c.scaleX, c.scaleY),
                       c.want, 1e-4f, c.what);
    }
}

TEST_F(DrawingPrimitivesTest, BezierVerticesEndExactlyOnTheDestination)
{
    const CCPoint o(0, 0), c(10, 20), d(30, 0);
    const std::vector<CCPoint> quad = ccQuadBezierVertices(o, c, d, 3);
    std::vector<Expected> want;
    // The expected points come from the Bernstein form. For i = 1, t is 1/3 and the vertex is
    // about (7.78, 8.89).
    for (int i = 0; i <= 3; ++i) {
        const float t = i / 3.0f;
        const float u = 1 - t;
        want.push_back({u * u * o.x + 2 * u * t * c.x + t * t * d.x, u * u * o.y + 2 * u * t * c.y + t * t * d.y});
    }
    expectVertices(quad, want, 1e-4f, "quadratic, 3 segments");
    // Needed before quad[3] is read, since a failed size check in the helper doesn't stop this
    // test.
    ASSERT_EQ(quad.size(), 4u);
    // Compared without tolerance: t built up from fractions may miss 1 by a rounding error, which
    // would leave a gap before a curve joined on here.
    EXPECT_EQ(quad[3].x, d.x) << "exactly the destination";
    EXPECT_EQ(quad[3].y, d.y);

    const CCPoint c1(0, 30), c2(40, 30), d2(40, 0);
    const std::vector<CCPoint> cubic = ccCubicBezierVertices(o, c1, c2, d2, 4);
    want.clear();
    // At i = 2, t is 0.5 and the vertex is (20, 22.5), the top of this symmetric curve.
    for (int i = 0; i <= 4; ++i) {
        const float t = i / 4.0f;
        const float u = 1 - t;
        want.push_back({u * u * u * o.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * d2.x,
                        u * u * u * o.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * d2.y});
    }
    expectVertices(cubic, want, 1e-4f, "cubic, 4 segments");
    EXPECT_EQ(cubic.back().x, d2.x);
    EXPECT_EQ(cubic.back().y, d2.y);
}

TEST_F(DrawingPrimitivesTest, SplineVerticesSpreadOverTheControlPoints)
{
    CCPointArray* points = fourPoints();
    // dt = 0, 0.25, 0.5, 0.75, 1: segments 0, 1, 2, 3, 3 at local time
    // 0, 0, 0, 0, 1, that is the control points and the last one again.
    expectVertices(ccCardinalSplineVertices(points, 0.2f, 4), {{0, 0}, {10, 20}, {30, 10}, {40, 40}, {40, 40}},
                   1e-4f, "4 points, 4 segments");

    // Halfway through the first segment: the point before the first is the
    // first point itself, not the last one.
    const std::vector<CCPoint> eight = ccCardinalSplineVertices(points, 0.5f, 8);
    // Eight steps over four points put each odd vertex at local time 0.5: vertex 1 has dt = 0.125
    // in segment 0, and vertex 7 has dt = 0.875 in segment 3.
    ASSERT_EQ(eight.size(), 9u);
    const CCPoint p0 = points->getControlPointAtIndex(0);
    const CCPoint p1 = points->getControlPointAtIndex(1);
    const CCPoint p2 = points->getControlPointAtIndex(2);
    const CCPoint p3 = points->getControlPointAtIndex(3);
    const CCPoint firstTwice = ccCardinalSplineAt(p0, p0, p1, p2, 0.5f, 0.5f);
    // What wrapping round to the last point would give. The outer point has weight -0.03125 at
    // this tension, so using (40, 40) in place of (0, 0) shifts each coordinate by 1.25, together
    // 2.5 and well over the limit of 1.
    const CCPoint lastBefore = ccCardinalSplineAt(p3, p0, p1, p2, 0.5f, 0.5f);
    EXPECT_EQ(eight[1].x, firstTwice.x);
    EXPECT_EQ(eight[1].y, firstTwice.y);
    EXPECT_GT(std::fabs(eight[1].x - lastBefore.x) + std::fabs(eight[1].y - lastBefore.y), 1.0f)
        << "the check can tell the two apart";
    // The last segment repeats the last point.
    const CCPoint lastSegment = ccCardinalSplineAt(p2, p3, p3, p3, 0.5f, 0.5f);
    EXPECT_EQ(eight[7].x, lastSegment.x);
    EXPECT_EQ(eight[7].y, lastSegment.y);

    // One control point: every vertex is that point.
    CCPointArray* one = CCPointArray::create(1);
    one->addControlPoint(CCPoint(3, 4));
    // With a single point all four neighbours of a segment are that point, and the spline weights
    // add up to 1.
    expectVertices(ccCardinalSplineVertices(one, 0.5f, 3), {{3, 4}, {3, 4}, {3, 4}, {3, 4}}, 1e-5f, "one point");
}

TEST_F(DrawingPrimitivesTest, SegmentCountsBelowOneAndEmptyArraysGiveNothing)
{
    CCPointArray* points = fourPoints();
    // The negative values matter for a buffer sized segments + 1: -1 gives 0, and -2 gives -1,
    // which turns into a huge number as an unsigned size.
    for (int segments : {0, -1, -2, -1000}) {
        // toCenter is set on purpose: a circle without segments must not leave a lone centre
        // vertex.
        EXPECT_TRUE(ccCircleVertices(CCPoint(0, 0), 10, 0, segments, true, 1, 1).empty()) << segments;
        EXPECT_TRUE(ccQuadBezierVertices(CCPoint(0, 0), CCPoint(1, 1), CCPoint(2, 0), segments).empty())
            << segments;
        EXPECT_TRUE(ccCubicBezierVertices(CCPoint(0, 0), CCPoint(1, 1), CCPoint(2, 1), CCPoint(3, 0), segments)
                        .empty())
            << segments;
        EXPECT_TRUE(ccCardinalSplineVertices(points, 0.5f, segments).empty()) << segments;
    }
    EXPECT_TRUE(ccCardinalSplineVertices(CCPointArray::create(0), 0.5f, 10).empty()) << "empty array";
    EXPECT_TRUE(ccCardinalSplineVertices(nullptr, 0.5f, 10).empty()) << "no array";

    // Drawing them is refused before any GL call: there is no context here.
    const unsigned int before = ccDrawCallCount;
    ccDrawCircle(CCPoint(0, 0), 10, 0, -2, true);
    ccDrawQuadBezier(CCPoint(0, 0), CCPoint(1, 1), CCPoint(2, 0), 0);
    ccDrawCubicBezier(CCPoint(0, 0), CCPoint(1, 1), CCPoint(2, 1), CCPoint(3, 0), -1);
    ccDrawCardinalSpline(points, 0.5f, 0);
    ccDrawCatmullRom(nullptr, 8);
    // The count is valid in these three calls, so it is the null vertex pointer that has to be
    // refused.
    ccDrawPoints(nullptr, 4);
    ccDrawPoly(nullptr, 3, true);
    ccDrawSolidPoly(nullptr, 3, ccc4f(1, 1, 1, 1));
    EXPECT_EQ(ccDrawCallCount, before);
    // Shows that the arguments are checked before the shared shader program is looked up, which
    // would need a GL context.
    EXPECT_EQ(ccDrawProgram(), nullptr) << "nothing fetched the program";
}

// The starting values are checked first, so this depends on earlier tests in the same process
// leaving the defaults in place.
TEST_F(DrawingPrimitivesTest, ColourAndPointSizeAreProcessWide)
{
    const ccColor4F initial = ccDrawCurrentColor();
    EXPECT_EQ(initial.r, 1.f) << "white at start";
    EXPECT_EQ(initial.a, 1.f);
    EXPECT_EQ(ccDrawCurrentPointSize(), 1.f);

    ccDrawColor4B(255, 128, 0, 255);
    ccColor4F color = ccDrawCurrentColor();
    EXPECT_FLOAT_EQ(color.r, 1.0f);
    // Bytes are divided by 255, so 128 becomes 0.50196 and not 0.5.
    EXPECT_NEAR(color.g, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(color.b, 0.0f);
    EXPECT_FLOAT_EQ(color.a, 1.0f);
    // These fractions are exact in binary, so the values can be compared with EXPECT_EQ.
    ccDrawColor4F(0.25f, 0.5f, 0.75f, 0.125f);
    color = ccDrawCurrentColor();
    EXPECT_EQ(color.r, 0.25f);
    EXPECT_EQ(color.g, 0.5f);
    EXPECT_EQ(color.b, 0.75f);
    EXPECT_EQ(color.a, 0.125f);

    CCDirector* director = CCDirector::sharedDirector();
    ccPointSize(2);
    EXPECT_EQ(ccDrawCurrentPointSize(), 2.f) << "content scale factor 1";
    director->setContentScaleFactor(2);
    ccPointSize(3);
    // The factor is applied when the size is set: 3 x 2 = 6 is what gets stored.
    EXPECT_EQ(ccDrawCurrentPointSize(), 6.f) << "pixels: size x content scale factor";
    // Ends this director so that its scale factor of 2 is not carried into the next test.
    director->release();

    ccPointSize(1);
    // The drawing state outlives the fixture, so white is put back for whichever test runs next.
    ccDrawColor4F(1, 1, 1, 1);
}

} // namespace
} // namespace engine2d::test
