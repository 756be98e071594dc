/*
 * Builds, combines and applies 2-D affine transforms held as six floats, and converts them to and
 * from GL matrices. The functions keep no state and return new values, apart from the two GL
 * converters, which write through their pointer arguments. Translate, scale and rotate put the new
 * step before the given transform, so that step acts in the transform's own coordinates;
 * concatenation takes its order from its arguments.
 */
#include "cocoa/CCAffineTransform.h"

#include <algorithm>
#include <cmath>

namespace engine2d {

const CCAffineTransform CCAffineTransformIdentity = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

CCAffineTransform CCAffineTransformMake(float a, float b, float c, float d, float tx, float ty)
{
    CCAffineTransform t = {a, b, c, d, tx, ty};
    return t;
}

CCAffineTransform CCAffineTransformMakeIdentity()
{
    return CCAffineTransformIdentity;
}

CCPoint CCPointApplyAffineTransform(const CCPoint& point, const CCAffineTransform& t)
{
    double x = static_cast<double>(t.a) * point.x + static_cast<double>(t.c) * point.y + t.tx;
    double y = static_cast<double>(t.b) * point.x + static_cast<double>(t.d) * point.y + t.ty;
    return CCPoint(static_cast<float>(x), static_cast<float>(y));
}

CCSize CCSizeApplyAffineTransform(const CCSize& size, const CCAffineTransform& t)
{
    // The translation is left out because a size has no position. A mirroring transform gives a
    // negative result: a = -1 turns width 10 into -10.
    double w = static_cast<double>(t.a) * size.width + static_cast<double>(t.c) * size.height;
    double h = static_cast<double>(t.b) * size.width + static_cast<double>(t.d) * size.height;
    return CCSize(static_cast<float>(w), static_cast<float>(h));
}

CCRect CCRectApplyAffineTransform(const CCRect& rect, const CCAffineTransform& anAffineTransform)
{
    float top = rect.getMinY();
    float left = rect.getMinX();
    float right = rect.getMaxX();
    float bottom = rect.getMaxY();

    CCPoint topLeft = CCPointApplyAffineTransform(CCPoint(left, top), anAffineTransform);
    CCPoint topRight = CCPointApplyAffineTransform(CCPoint(right, top), anAffineTransform);
    CCPoint bottomLeft = CCPointApplyAffineTransform(CCPoint(left, bottom), anAffineTransform);
    CCPoint bottomRight = CCPointApplyAffineTransform(CCPoint(right, bottom), anAffineTransform);

    // All four corners count, since rotation or mirroring can make any of them the extreme one.
    // Example: with a = 0, b = 1, c = -1, d = 0 and no translation, the rectangle at (0, 0) of
    // size 2 x 1 becomes the one at (-1, 0) of size 1 x 2.
    float minX = std::min({topLeft.x, topRight.x, bottomLeft.x, bottomRight.x});
    float maxX = std::max({topLeft.x, topRight.x, bottomLeft.x, bottomRight.x});
    float minY = std::min({topLeft.y, topRight.y, bottomLeft.y, bottomRight.y});
    float maxY = std::max({topLeft.y, topRight.y, bottomLeft.y, bottomRight.y});

    return CCRect(minX, minY, maxX - minX, maxY - minY);
}

CCAffineTransform CCAffineTransformTranslate(const CCAffineTransform& t, float tx, float ty)
{
    // The offset passes through the linear part first: under a scale of 2, translating by 10 adds
    // 20 to tx.
    return CCAffineTransformMake(t.a, t.b, t.c, t.d, t.tx + t.a * tx + t.c * ty, t.ty + t.b * tx + t.d * ty);
}

CCAffineTransform CCAffineTransformScale(const CCAffineTransform& t, float sx, float sy)
{
    // The translation stays as it was because the scaling happens before it; only the two axis
    // vectors (a, b) and (c, d) grow.
    return CCAffineTransformMake(t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty);
}

CCAffineTransform CCAffineTransformRotate(const CCAffineTransform& t, float anAngle)
{
    // The angle is in radians, as std::sin and std::cos take it.
    float fSin = static_cast<float>(std::sin(static_cast<double>(anAngle)));
    float fCos = static_cast<float>(std::cos(static_cast<double>(anAngle)));
    // Equals concatenating the rotation {cos, sin, -sin, cos, 0, 0} with t, so the turn is about
    // the transform's own origin and tx and ty do not change.
    return CCAffineTransformMake(t.a * fCos + t.c * fSin, t.b * fCos + t.d * fSin, t.c * fCos - t.a * fSin,
                                 t.d * fCos - t.b * fSin, t.tx, t.ty);
}

CCAffineTransform CCAffineTransformConcat(const CCAffineTransform& t1, const CCAffineTransform& t2)
{
    // Order matters: scaling by 2 and then translating by 10 gives tx = 10, while translating
    // first gives 10 * 2 = 20.
    return CCAffineTransformMake(t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,
                                 t1.c * t2.a + t1.d * t2.c, t1.c * t2.b + t1.d * t2.d,
                                 t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty);
}

bool CCAffineTransformEqualToTransform(const CCAffineTransform& t1, const CCAffineTransform& t2)
{
    // There is no tolerance, so transforms that reach the same result by different roundings can
    // differ, and one holding a NaN is not even equal to itself.
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

CCAffineTransform CCAffineTransformInvert(const CCAffineTransform& t)
{
    // Holds the reciprocal of a * d - b * c, ready to multiply with. Example: for a scale of 2
    // with tx = 10 it is 0.25, giving a = 0.5 and tx = 0.25 * (0 - 20) = -5, which takes 16 back
    // to 3.
    float determinant = 1.0f / (t.a * t.d - t.b * t.c);
    return CCAffineTransformMake(determinant * t.d, -determinant * t.b, -determinant * t.c, determinant * t.a,
                                 determinant * (t.c * t.ty - t.d * t.tx), determinant * (t.b * t.tx - t.a * t.ty));
}

void CGAffineToGL(const CCAffineTransform* t, float* m)
{
    // | m[0] m[4] m[8]  m[12] |     | a c 0 tx |
    // | m[1] m[5] m[9]  m[13] |  =  | b d 0 ty |
    // | m[2] m[6] m[10] m[14] |     | 0 0 1 0  |
    // | m[3] m[7] m[11] m[15] |     | 0 0 0 1  |
    for (int i = 0; i < 16; ++i) {
        m[i] = 0.0f;
    }
    m[10] = m[15] = 1.0f;
    m[0] = t->a;
    m[1] = t->b;
    m[4] = t->c;
    m[5] = t->d;
    m[12] = t->tx;
    m[13] = t->ty;
}

void GLToCGAffine(const float* m, CCAffineTransform* t)
{
    // Only these six entries are read, so depth or perspective terms in the matrix are dropped
    // without notice.
    t->a = m[0];
    t->b = m[1];
    t->c = m[4];
    t->d = m[5];
    t->tx = m[12];
    t->ty = m[13];
}

} // namespace engine2d
