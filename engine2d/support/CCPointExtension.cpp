/*
 * Implements the vector helpers that are not inline in the header. Most hand over to a CCPoint
 * method or work on x and y separately. The line functions build on each other: ccpLineIntersect
 * solves for the positions along both lines, ccpSegmentIntersect checks that these lie within the
 * segments, and ccpIntersectPoint turns the first one into a point.
 */
#include "support/CCPointExtension.h"

#include <cfloat>
#include <cmath>

namespace engine2d {

float ccpLength(const CCPoint& v)
{
    return v.getLength();
}

float ccpDistance(const CCPoint& v1, const CCPoint& v2)
{
    return v1.getDistance(v2);
}

CCPoint ccpNormalize(const CCPoint& v)
{
    return v.normalize();
}

CCPoint ccpForAngle(float a)
{
    return CCPoint::forAngle(a);
}

float ccpToAngle(const CCPoint& v)
{
    return v.getAngle();
}

CCPoint ccpLerp(const CCPoint& a, const CCPoint& b, float alpha)
{
    return a.lerp(b, alpha);
}

float clampf(float value, float min_inclusive, float max_inclusive)
{
    if (min_inclusive > max_inclusive) {
        float tmp = min_inclusive;
        min_inclusive = max_inclusive;
        max_inclusive = tmp;
    }
    // A NaN value fails both comparisons and comes out as max_inclusive.
    return value < min_inclusive ? min_inclusive : value < max_inclusive ? value : max_inclusive;
}

CCPoint ccpClamp(const CCPoint& p, const CCPoint& min_inclusive, const CCPoint& max_inclusive)
{
    return CCPoint(clampf(p.x, min_inclusive.x, max_inclusive.x), clampf(p.y, min_inclusive.y, max_inclusive.y));
}

CCPoint ccpFromSize(const CCSize& s)
{
    return CCPoint(s);
}

CCPoint ccpCompOp(const CCPoint& p, float (*opFunc)(float))
{
    return CCPoint(opFunc(p.x), opFunc(p.y));
}

bool ccpFuzzyEqual(const CCPoint& a, const CCPoint& b, float variance)
{
    return a.fuzzyEquals(b, variance);
}

CCPoint ccpCompMult(const CCPoint& a, const CCPoint& b)
{
    return CCPoint(a.x * b.x, a.y * b.y);
}

float ccpAngleSigned(const CCPoint& a, const CCPoint& b)
{
    return a.getAngle(b);
}

float ccpAngle(const CCPoint& a, const CCPoint& b)
{
    // Rounding can push the dot product of two unit vectors just beyond 1;
    // clamp it so that (nearly) parallel vectors give 0 or pi, not NaN.
    float cosine = clampf(a.normalize().dot(b.normalize()), -1.0f, 1.0f);
    float angle = std::acos(cosine);
    // Angles too small to matter become exactly 0, so callers can compare the result with zero.
    if (std::fabs(angle) < FLT_EPSILON) {
        return 0.0f;
    }
    return angle;
}

CCPoint ccpRotateByAngle(const CCPoint& v, const CCPoint& pivot, float angle)
{
    return v.rotateByAngle(pivot, angle);
}

bool ccpLineIntersect(const CCPoint& A, const CCPoint& B, const CCPoint& C, const CCPoint& D, float* S,
                      float* T)
{
    // A line needs two distinct points.
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) {
        return false;
    }
    const float BAx = B.x - A.x;
    const float BAy = B.y - A.y;
    const float DCx = D.x - C.x;
    const float DCy = D.y - C.y;
    const float ACx = A.x - C.x;
    const float ACy = A.y - C.y;

    // Solves A + s(B-A) = C + t(D-C) by cross products. For A(0,0), B(4,4), C(0,4), D(4,0), denom
    // is -32 and s and t are both -16, so each ends as 0.5: the lines cross at (2,2).
    const float denom = DCy * BAx - DCx * BAy;
    float s = DCx * ACy - DCy * ACx;
    float t = BAx * ACy - BAy * ACx;

    bool bRet = true;
    if (denom == 0.0f) {
        // Parallel: they meet only when they are the same line.
        bRet = (s == 0.0f || t == 0.0f);
    } else {
        s = s / denom;
        t = t / denom;
    }
    if (S) {
        *S = s;
    }
    if (T) {
        *T = t;
    }
    return bRet;
}

bool ccpSegmentIntersect(const CCPoint& A, const CCPoint& B, const CCPoint& C, const CCPoint& D)
{
    float S = 0.0f;
    float T = 0.0f;
    // A parameter of 0 is a segment's first point and 1 its last, so segments that merely touch at
    // an end count as crossing.
    return ccpLineIntersect(A, B, C, D, &S, &T) && S >= 0.0f && S <= 1.0f && T >= 0.0f && T <= 1.0f;
}

CCPoint ccpIntersectPoint(const CCPoint& A, const CCPoint& B, const CCPoint& C, const CCPoint& D)
{
    float S = 0.0f;
    float T = 0.0f;
    if (ccpLineIntersect(A, B, C, D, &S, &T)) {
        return CCPoint(A.x + S * (B.x - A.x), A.y + S * (B.y - A.y));
    }
    // A crossing at the origin gives the same value, so the result alone does not tell the two
    // cases apart.
    return CCPointZero;
}

} // namespace engine2d
