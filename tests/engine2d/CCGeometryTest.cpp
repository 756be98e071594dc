/*
 * Checks the engine's point, size and rectangle maths, its parsers for brace-and-comma text and
 * its power-of-two rounding against results worked out by hand. The table tests declare a local
 * Case, loop over its rows and stream the row's input into the failure message, so a failing row
 * can be told from its neighbours. The tests share no state and can run in any order. Random text
 * comes from a generator seeded by testSeed, and that seed is printed on failure so a run can be
 * repeated.
 */
#include "EngineTestSupport.h"

#include <cmath>
#include <ctime>
#include <random>
#include <string>

namespace engine2d::test {
namespace {

constexpr float kPi = 3.14159265358979f;

TEST(CCGeometryTest, PointEquality)
{
    // The two gaps bracket the tolerance of equals near zero: 1e-8 still counts as equal, 1e-6
    // does not.
    EXPECT_TRUE(CCPoint(0, 0).equals(CCPoint(1e-8f, 0)));
    EXPECT_FALSE(CCPoint(0, 0).equals(CCPoint(1e-6f, 0)));
    EXPECT_TRUE(CCPoint(0, 0).fuzzyEquals(CCPoint(0.5f, -0.5f), 0.5f)) << "the variance is inclusive";
    // One axis out of range is enough to fail: x is exactly at the variance, y is 0.01 beyond it.
    EXPECT_FALSE(CCPoint(0, 0).fuzzyEquals(CCPoint(0.5f, -0.51f), 0.5f));
    EXPECT_TRUE(ccpFuzzyEqual(CCPoint(1, 1), CCPoint(1.1f, 0.9f), 0.2f));
    EXPECT_TRUE(CCSize(1, 2).equals(CCSize(1, 2)));
    EXPECT_FALSE(CCSize(1, 2).equals(CCSize(1, 2.001f)));
    EXPECT_TRUE(CCRect(1, 2, 3, 4).equals(CCRect(1, 2, 3, 4)));
    EXPECT_FALSE(CCRect(1, 2, 3, 4).equals(CCRect(1, 2, 3, 5)));
}

TEST(CCGeometryTest, PointArithmetic)
{
    // The product binds first: (1, 2) + (6, 8) - (1, 1) = (6, 9).
    CCPoint p = CCPoint(1, 2) + CCPoint(3, 4) * 2.0f - CCPoint(1, 1);
    EXPECT_TRUE(p.equals(CCPoint(6, 9)));
    EXPECT_TRUE((-p / 3.0f).equals(CCPoint(-2, -3)));
    CCPoint fromSize = CCSize(5, 6);
    EXPECT_TRUE(fromSize.equals(CCPoint(5, 6)));
    CCSize fromPoint(CCPoint(7, 8));
    EXPECT_TRUE(fromPoint.equals(CCSize(7, 8)));
    EXPECT_TRUE(ccpFromSize(CCSize(1, 2)).equals(CCPoint(1, 2)));
    EXPECT_TRUE((CCSize(2, 4) / 2.0f + CCSize(1, 1)).equals(CCSize(2, 3)));
    // The sign depends on the order of the operands: 3 x 0 - 4 x 1 = -4.
    EXPECT_FLOAT_EQ(CCPoint(3, 4).cross(CCPoint(1, 0)), -4.0f);
    EXPECT_FLOAT_EQ(CCPoint(3, 4).dot(CCPoint(1, 2)), 11.0f);
    // rotate multiplies the points as complex numbers: (1 x 0 - 2 x 1, 1 x 1 + 2 x 0) = (-2, 1), a
    // quarter turn.
    EXPECT_TRUE(CCPoint(1, 2).rotate(CCPoint(0, 1)).equals(CCPoint(-2, 1)));
    EXPECT_TRUE(ccpLerp(CCPoint(0, 0), CCPoint(10, 20), 0.25f).equals(CCPoint(2.5f, 5)));
    EXPECT_TRUE(ccpCompMult(CCPoint(2, 3), CCPoint(4, 5)).equals(CCPoint(8, 15)));
    // std::fabs is an overloaded name, so the parameter type of ccpCompOp has to select which
    // overload is passed.
    EXPECT_TRUE(ccpCompOp(CCPoint(-1.5f, 2.5f), std::fabs).equals(CCPoint(1.5f, 2.5f)));
    EXPECT_FLOAT_EQ(ccpDistance(CCPoint(1, 1), CCPoint(4, 5)), 5.0f);
}

TEST(CCGeometryTest, NormaliseAndAngles)
{
    // A zero vector has no direction; the expected answer is the unit x vector, not the NaN that
    // dividing by a zero length would give.
    EXPECT_TRUE(ccpNormalize(CCPoint(0, 0)).equals(CCPoint(1, 0)));
    EXPECT_TRUE(ccpNormalize(CCPoint(3, 4)).equals(CCPoint(0.6f, 0.8f)));
    EXPECT_FLOAT_EQ(ccpLength(CCPoint(3, 4)), 5.0f);

    // signedAngle is the turn from a to b, positive from +x towards +y; angle is its size without
    // direction, so swapping a and b changes only the first.
    struct Case {
        CCPoint a, b;
        float signedAngle;
        float angle;
    };
    const Case cases[] = {
        {CCPoint(1, 0), CCPoint(0, 1), kPi / 2, kPi / 2},
        {CCPoint(0, 1), CCPoint(1, 0), -kPi / 2, kPi / 2},
        {CCPoint(1, 0), CCPoint(2, 0), 0.0f, 0.0f},
        {CCPoint(3, 4), CCPoint(6, 8), 0.0f, 0.0f},
        {CCPoint(1, 0), CCPoint(-1, 0), kPi, kPi},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ccpAngleSigned(c.a, c.b), c.signedAngle, 1e-6f) << c.a.x << "," << c.a.y;
        // For parallel vectors the cosine can round to just above 1, where an arccosine is NaN.
        // The tolerance is wider than for the signed angle because arccosine is steep near 1: a
        // cosine off by 1.2e-7 already moves the angle by about 5e-4.
        float angle = ccpAngle(c.a, c.b);
        EXPECT_FALSE(std::isnan(angle)) << "parallel vectors must not give NaN";
        EXPECT_NEAR(angle, c.angle, 1e-3f) << c.a.x << "," << c.a.y;
    }
    // Compared exactly, unlike the rows above, so a tiny remainder in place of 0 fails.
    EXPECT_EQ(ccpAngleSigned(CCPoint(1, 0), CCPoint(2, 0)), 0.0f) << "tiny angles are exactly 0";
    EXPECT_FLOAT_EQ(ccpToAngle(CCPoint(0, 2)), kPi / 2);
    EXPECT_TRUE(ccpForAngle(kPi / 2).fuzzyEquals(CCPoint(0, 1), 1e-6f));
    // The second point is the pivot: the offset (2, 1) - (1, 1) = (1, 0) turns into (0, 1), and
    // adding the pivot back gives (1, 2).
    EXPECT_TRUE(ccpRotateByAngle(CCPoint(2, 1), CCPoint(1, 1), kPi / 2).fuzzyEquals(CCPoint(1, 2), 1e-6f));
}

TEST(CCGeometryTest, Rectangles)
{
    CCRect r(0, 0, 10, 10);
    // The far edges belong to the rectangle, so a point at the maximum of both axes is inside.
    EXPECT_TRUE(r.containsPoint(CCPoint(10, 10)));
    EXPECT_TRUE(r.containsPoint(CCPoint(0, 5)));
    EXPECT_FALSE(r.containsPoint(CCPoint(10.001f, 5)));
    EXPECT_TRUE(r.intersectsRect(CCRect(10, 0, 5, 5))) << "a shared edge intersects";
    EXPECT_TRUE(r.intersectsRect(CCRect(10, 10, 5, 5))) << "a shared corner intersects";
    EXPECT_FALSE(r.intersectsRect(CCRect(10.5f, 0, 5, 5)));
    // This rectangle covers y from -6 to -1, which leaves a gap of 1 below r.
    EXPECT_FALSE(r.intersectsRect(CCRect(0, -6, 5, 5)));
    CCRect m(1, 2, 3, 5);
    EXPECT_EQ(m.getMinX(), 1.0f);
    EXPECT_EQ(m.getMaxX(), 4.0f);
    EXPECT_EQ(m.getMidX(), 2.5f);
    EXPECT_EQ(m.getMidY(), 4.5f);
    // The middle is computed in double: 16777216 + 1/2 rounds to even.
    EXPECT_EQ(CCRect(16777216.0f, 0, 3, 0).getMidX(), 16777218.0f);
    m.setRect(0, 0, 1, 1);
    EXPECT_TRUE(m.equals(CCRect(0, 0, 1, 1)));
    EXPECT_TRUE(CCRectZero.equals(CCRect()));
}

TEST(CCGeometryTest, Clamping)
{
    // lo may be greater than hi: clampf must then treat them as swapped, so 20 between 10 and 0
    // gives 10.
    struct Case {
        float value, lo, hi, expected;
    };
    const Case cases[] = {
        {5, 10, 0, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {3, 0, 10, 3}, {20, 10, 0, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampf(c.value, c.lo, c.hi), c.expected) << c.value << " in " << c.lo << ".." << c.hi;
    }
    // Each axis is clamped by itself: x rises to 0 and y drops to 10.
    EXPECT_TRUE(ccpClamp(CCPoint(-5, 50), CCPoint(0, 0), CCPoint(10, 10)).equals(CCPoint(0, 10)));
}

TEST(CCGeometryTest, LineAndSegmentIntersection)
{
    // a-b is the first line and c-d the second. segments says whether the crossing lies within
    // both stretches, while point is where the endless lines cross, or (0, 0) for parallel ones.
    // In the second row the lines meet at (1, 1), but that is one length before c, so the segments
    // do not touch.
    struct Case {
        CCPoint a, b, c, d;
        bool segments;
        CCPoint point;
    };
    const Case cases[] = {
        {CCPoint(0, 0), CCPoint(2, 2), CCPoint(0, 2), CCPoint(2, 0), true, CCPoint(1, 1)},
        {CCPoint(0, 0), CCPoint(1, 1), CCPoint(2, 0), CCPoint(3, -1), false, CCPoint(1, 1)},
        {CCPoint(0, 0), CCPoint(1, 0), CCPoint(0, 1), CCPoint(1, 1), false, CCPoint(0, 0)}, // parallel
        {CCPoint(0, 0), CCPoint(4, 0), CCPoint(1, -1), CCPoint(1, 1), true, CCPoint(1, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ccpSegmentIntersect(c.a, c.b, c.c, c.d), c.segments) << c.c.x << "," << c.c.y;
        EXPECT_TRUE(ccpIntersectPoint(c.a, c.b, c.c, c.d).fuzzyEquals(c.point, 1e-5f)) << c.c.x << "," << c.c.y;
    }
    // Marker values that would show a write to the outputs when the call fails.
    float S = 42, T = 43;
    EXPECT_FALSE(ccpLineIntersect(CCPoint(1, 1), CCPoint(1, 1), CCPoint(0, 0), CCPoint(1, 0), &S, &T));
    EXPECT_EQ(S, 42.0f) << "an undefined line leaves the outputs alone";
    EXPECT_EQ(T, 43.0f);
    EXPECT_TRUE(ccpLineIntersect(CCPoint(0, 0), CCPoint(1, 0), CCPoint(2, 0), CCPoint(3, 0), &S, &T))
        << "coincident lines meet";
    // Both outputs are optional; a caller who only needs the yes or no passes null.
    EXPECT_TRUE(ccpLineIntersect(CCPoint(0, 0), CCPoint(2, 2), CCPoint(0, 2), CCPoint(2, 0), nullptr, nullptr));
}

TEST(CCGeometryTest, PointsAndSizesFromText)
{
    struct Case {
        const char* text;
        float x, y;
    };
    // Text outside the braces is ignored and reading ends at the first closing brace, so "{3,4}
    // trailing}" still gives 3 and 4. A malformed pair gives zero for both numbers, never half a
    // result: "{3,}" is 0, 0 and not 3, 0.
    const Case cases[] = {
        {"{3,4}", 3, 4},         {"abc{ 3 , 4 }xyz", 3, 4}, {"{3,4,5}", 0, 0}, {"{3,}", 0, 0},
        {"{,4}", 0, 0},          {"{}", 0, 0},              {"}3,4{", 0, 0},   {"{3{,4}", 0, 0},
        {"", 0, 0},              {nullptr, 0, 0},           {"{a,b}", 0, 0},   {"{-1.5,2e2}", -1.5f, 200},
        {"{3,4} trailing}", 3, 4}, {"{3,4", 0, 0},
    };
    for (const Case& c : cases) {
        const char* shown = c.text ? c.text : "(null)";
        CCPoint p = CCPointFromString(c.text);
        EXPECT_EQ(p.x, c.x) << shown;
        EXPECT_EQ(p.y, c.y) << shown;
        // The same rows serve sizes: x is the expected width and y the expected height.
        CCSize s = CCSizeFromString(c.text);
        EXPECT_EQ(s.width, c.x) << shown;
        EXPECT_EQ(s.height, c.y) << shown;
    }
}

TEST(CCGeometryTest, RectanglesFromText)
{
    struct Case {
        const char* text;
        CCRect rect;
    };
    // Spaces between the parts are allowed, but the comma between the two pairs and the outer
    // closing brace are required. One bad part makes the whole rectangle zero.
    const Case cases[] = {
        {"{{1,2},{3,4}}", CCRect(1, 2, 3, 4)},
        {"{{1,2},{3,4}", CCRectZero},
        {"{{1,2}{3,4}}", CCRectZero},
        {"{ {-1.5, 2}, {3 ,4} }", CCRect(-1.5f, 2, 3, 4)},
        {"{{1,2,3},{3,4}}", CCRectZero},
        {"}}}{", CCRectZero},
        {"", CCRectZero},
        {nullptr, CCRectZero},
    };
    for (const Case& c : cases) {
        CCRect r = CCRectFromString(c.text);
        EXPECT_TRUE(r.equals(c.rect)) << (c.text ? c.text : "(null)") << " gave " << r.origin.x << ","
                                      << r.origin.y << "," << r.size.width << "," << r.size.height;
    }
}

// Arbitrary text never breaks the parsers: they give a value or zero.
TEST(CCGeometryTest, ParsersSurviveRandomText)
{
    const unsigned int seed = testSeed();
    std::mt19937 rng(seed);
    // Braces and commas are listed twice to make them likelier, so that some random texts form a
    // valid pair.
    const char alphabet[] = "{},{},0123456789.-e x";
    int parsedPoints = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text(rng() % 24, ' ');
        for (char& ch : text) {
            // The - 1 leaves out the terminating null, which would cut the text short.
            ch = alphabet[rng() % (sizeof(alphabet) - 1)];
        }
        CCPoint p = CCPointFromString(text.c_str());
        // The results are dropped on purpose; the rectangle and size parsers only have to return.
        CCRectFromString(text.c_str());
        CCSizeFromString(text.c_str());
        // A point other than zero must come from text with a brace and a comma. A text such as
        // "{0,0}" parses too, but cannot be told from a refusal and is not counted.
        if (!p.equals(CCPointZero)) {
            ++parsedPoints;
            ASSERT_NE(text.find('{'), std::string::npos) << "seed " << seed << ": " << text;
            ASSERT_NE(text.find(','), std::string::npos) << "seed " << seed << ": " << text;
        }
    }
    // Without one parsed point the checks in the loop would never have run.
    EXPECT_GT(parsedPoints, 0) << "seed " << seed;
}

TEST(CCGeometryTest, NextPowerOfTwo)
{
    // Powers of two map to themselves and 0 stays 0. Above 2147483648 the next power is 2^32,
    // which does not fit in 32 bits, so the expected result is 0.
    struct Case {
        unsigned int in, out;
    };
    const Case cases[] = {
        {0, 0},          {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {1000, 1024}, {1025, 2048},
        {2147483648u, 2147483648u}, {2147483649u, 0}, {0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ccNextPOT(c.in), c.out) << c.in;
    }
}

} // namespace
} // namespace engine2d::test
