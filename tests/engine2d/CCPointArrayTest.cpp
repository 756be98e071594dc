// Control points and the cardinal-spline segment: clamped reads, edits that
// refuse indices outside the array, reversal, copies, and the curve's end
// points, straight line and Hermite form.
#include "EngineTestSupport.h"

#include "actions/CCPointArray.h"

#include <vector>

namespace engine2d::test {
namespace {

using PointArrayTest = EngineTest;

// Copies the points out through the public reader, so the checks compare plain values. The loop
// has to stop at count(): reads past the end are clamped, so going further would repeat the last
// point instead of failing. An empty array gives an empty vector.
std::vector<CCPoint> pointsOf(const CCPointArray* array)
{
    std::vector<CCPoint> points;
    for (unsigned int i = 0; i < array->count(); ++i) {
        points.push_back(array->getControlPointAtIndex(static_cast<int>(i)));
    }
    return points;
}

// Compares sizes first, then coordinates exactly. The size check is an ASSERT because got[i] would
// run off the vector if got were shorter. It leaves this helper only, so the calling test carries
// on after a mismatch.
void expectPoints(const CCPointArray* array, const std::vector<CCPoint>& want, const char* what)
{
    const std::vector<CCPoint> got = pointsOf(array);
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << what << " point " << i;
        EXPECT_EQ(got[i].y, want[i].y) << what << " point " << i;
    }
}

// Builds (1, 1), (2, 2), (3, 3). The 3 given to create adds no points of its own, as the count is
// three after the three adds. x equals y in each point, so one number can stand for both
// coordinates in the read test.
CCPointArray* threePoints()
{
    CCPointArray* array = CCPointArray::create(3);
    array->addControlPoint(CCPoint(1, 1));
    array->addControlPoint(CCPoint(2, 2));
    array->addControlPoint(CCPoint(3, 3));
    return array;
}

TEST_F(PointArrayTest, ReadsClampTheIndexIntoTheArray)
{
    CCPointArray* array = threePoints();
    struct Case {
        int index;
        float want;
    };
    // Indices below 0 read the first point and indices from 3 up read the last, so -1000 gives 1
    // and 7 gives 3.
    const Case cases[] = {{-1000, 1}, {-1, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 3}, {7, 3}};
    for (const Case& c : cases) {
        const CCPoint p = array->getControlPointAtIndex(c.index);
        EXPECT_EQ(p.x, c.want) << "index " << c.index;
        EXPECT_EQ(p.y, c.want) << "index " << c.index;
    }

    // With no points there is no first or last one to clamp to, so an index below, at or above
    // zero gives the origin.
    CCPointArray* empty = CCPointArray::create(0);
    EXPECT_EQ(empty->count(), 0u);
    for (int index : {-1, 0, 5}) {
        const CCPoint p = empty->getControlPointAtIndex(index);
        EXPECT_EQ(p.x, 0.f) << "an empty array answers (0, 0)";
        EXPECT_EQ(p.y, 0.f);
    }
}

TEST_F(PointArrayTest, EditsInsideTheArrayAndRefusalsOutside)
{
    CCPointArray* array = threePoints();
    array->insertControlPoint(CCPoint(0, 0), 0);
    array->insertControlPoint(CCPoint(9, 9), 4); // == count: appends
    expectPoints(array, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {9, 9}}, "inserted");
    // Index 2 is counted after the two inserts, so this overwrites (2, 2), not (3, 3). Removing
    // index 0 then shifts the rest down by one.
    array->replaceControlPoint(CCPoint(5, 6), 2);
    array->removeControlPointAtIndex(0);
    expectPoints(array, {{1, 1}, {5, 6}, {3, 3}, {9, 9}}, "replaced and removed");

    // The array holds four points here. Inserting accepts 0 to 4, so 5 is the first refused index,
    // while replacing and removing accept 0 to 3, so 4 is already refused.
    array->insertControlPoint(CCPoint(7, 7), 5);
    array->replaceControlPoint(CCPoint(7, 7), 4);
    array->removeControlPointAtIndex(4);
    // The largest 32-bit unsigned value, which is what -1 becomes when passed as an unsigned
    // index.
    array->removeControlPointAtIndex(0xFFFFFFFFu);
    expectPoints(array, {{1, 1}, {5, 6}, {3, 3}, {9, 9}}, "indices past the end change nothing");
}

TEST_F(PointArrayTest, ReverseMakesANewArrayAndReverseInPlaceSwapsPairs)
{
    CCPointArray* array = threePoints();
    CCPointArray* reversed = array->reverse();
    ASSERT_NE(reversed, array);
    expectPoints(reversed, {{3, 3}, {2, 2}, {1, 1}}, "reversed copy");
    expectPoints(array, {{1, 1}, {2, 2}, {3, 3}}, "original unchanged");

    CCPointArray* five = CCPointArray::create(5);
    for (int i = 0; i < 5; ++i) {
        five->addControlPoint(CCPoint(static_cast<float>(i), static_cast<float>(10 * i)));
    }
    // An odd count leaves a middle point without a partner: 0 swaps with 4, 1 with 3, and point 2
    // stays at (2, 20).
    five->reverseInPlace();
    expectPoints(five, {{4, 40}, {3, 30}, {2, 20}, {1, 10}, {0, 0}}, "in place");
}

TEST_F(PointArrayTest, ACopyOwnsItsOwnPoints)
{
    CCPointArray* array = threePoints();
    // copy() hands over a reference that the test must give back with the release below. Changing
    // the source afterwards shows that the two arrays share no points.
    auto* copy = static_cast<CCPointArray*>(array->copy());
    EXPECT_EQ(copy->retainCount(), 1u) << "owned by the caller, not autoreleased";
    array->replaceControlPoint(CCPoint(8, 8), 0);
    expectPoints(copy, {{1, 1}, {2, 2}, {3, 3}}, "the copy");
    copy->release();
}

TEST_F(PointArrayTest, SplineSegmentsRunFromTheSecondPointToTheThird)
{
    const CCPoint p0(-4, 3), p1(0, 0), p2(10, 5), p3(12, -2);
    // The end points must not depend on the tension, so the values go outside 0 to 1 as well. At t
    // = 0 and t = 1 both tangent weights are zero, which leaves p1 or p2 alone.
    for (float tension : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f}) {
        const CCPoint start = ccCardinalSplineAt(p0, p1, p2, p3, tension, 0.0f);
        const CCPoint end = ccCardinalSplineAt(p0, p1, p2, p3, tension, 1.0f);
        EXPECT_FLOAT_EQ(start.x, p1.x) << "tension " << tension;
        EXPECT_FLOAT_EQ(start.y, p1.y) << "tension " << tension;
        EXPECT_FLOAT_EQ(end.x, p2.x) << "tension " << tension;
        EXPECT_FLOAT_EQ(end.y, p2.y) << "tension " << tension;
    }
    // Tension 1: the straight line from p1 to p2, slow at both ends.
    for (float t : {0.25f, 0.5f, 0.75f}) {
        const CCPoint p = ccCardinalSplineAt(p0, p1, p2, p3, 1.0f, t);
        // p1 is the origin, so x divided by p2.x is the fraction of the way covered. At t = 0.25
        // it is 0.1875 - 0.03125 = 0.15625, less than a quarter because the start is slow.
        const float along = p.x / p2.x;
        EXPECT_NEAR(p.y, along * p2.y, 1e-5f) << "on the line at t " << t;
        EXPECT_NEAR(along, 3 * t * t - 2 * t * t * t, 1e-5f) << "ease at t " << t;
    }
    // The cubic Hermite segment from p1 to p2 with the tangents
    // s (p2 - p0) and s (p3 - p1), s = (1 - tension) / 2; tension 0.5 (the
    // Catmull-Rom form) gives s = 0.25.
    for (float tension : {0.5f, 0.0f, -0.5f}) {
        const float s = (1 - tension) / 2;
        for (float t : {0.1f, 0.3f, 0.5f, 0.9f}) {
            const CCPoint p = ccCardinalSplineAt(p0, p1, p2, p3, tension, t);
            // Works on one coordinate at a time, with a to d taken from p0 to p3. For x at tension
            // 0.5 and t = 0.5 the weights are 0.5, 0.125, 0.5 and -0.125, giving 0 + 0.125 * 0.25
            // * 14 + 5 - 0.125 * 0.25 * 12 = 5.0625.
            auto hermite = [t, s](float a, float b, float c, float d) {
                const float h00 = 2 * t * t * t - 3 * t * t + 1;
                const float h10 = t * t * t - 2 * t * t + t;
                const float h01 = -2 * t * t * t + 3 * t * t;
                const float h11 = t * t * t - t * t;
                return h00 * b + h10 * s * (c - a) + h01 * c + h11 * s * (d - b);
            };
            EXPECT_NEAR(p.x, hermite(p0.x, p1.x, p2.x, p3.x), 1e-4f) << "tension " << tension << " t " << t;
            EXPECT_NEAR(p.y, hermite(p0.y, p1.y, p2.y, p3.y), 1e-4f) << "tension " << tension << " t " << t;
        }
    }
}

} // namespace
} // namespace engine2d::test
