/*
 * Implements tolerant equality, vector length, angle and rotation, and the overlap tests for
 * points, sizes and rectangles. Equality of all three types comes down to one float comparison,
 * with a rectangle delegating to its origin and size. Angles are in radians, and rotation about a
 * pivot combines the header's operators with its complex product. The rectangle tests use the
 * derived min and max edges, so they presuppose a width and height that are not negative.
 */
#include "cocoa/CCGeometry.h"

#include <cfloat>
#include <cmath>

namespace engine2d {

const CCPoint CCPointZero(0.0f, 0.0f);
const CCSize CCSizeZero(0.0f, 0.0f);
const CCRect CCRectZero(0.0f, 0.0f, 0.0f, 0.0f);

namespace {

// The difference is taken in float and compared in double.
bool nearlyEqual(float a, float b)
{
    // The tolerance is absolute: 0 and 1e-8 are equal, but from 1.0 upward neighbouring floats
    // already differ by at least FLT_EPSILON, so there only identical values pass.
    float diff = a - b;
    return std::fabs(static_cast<double>(diff)) < FLT_EPSILON;
}

} // namespace

// ---------------------------------------------------------------- CCPoint

bool CCPoint::equals(const CCPoint& target) const
{
    return nearlyEqual(x, target.x) && nearlyEqual(y, target.y);
}

bool CCPoint::fuzzyEquals(const CCPoint& b, float var) const
{
    return x - var <= b.x && b.x <= x + var && y - var <= b.y && b.y <= y + var;
}

float CCPoint::getLength() const
{
    return std::sqrt(x * x + y * y);
}

float CCPoint::getAngle() const
{
    return std::atan2(y, x);
}

float CCPoint::getAngle(const CCPoint& other) const
{
    CCPoint a2 = normalize();
    CCPoint b2 = other.normalize();
    // For unit vectors cross is the sine and dot the cosine, so atan2 yields a signed angle: from
    // (1, 0) to (0, 1) it is atan2(1, 0), or pi/2. A zero vector takes part as (1, 0).
    float angle = std::atan2(a2.cross(b2), a2.dot(b2));
    if (std::fabs(angle) < FLT_EPSILON) {
        return 0.0f;
    }
    return angle;
}

CCPoint CCPoint::normalize() const
{
    float length = getLength();
    if (length == 0.0f) {
        return CCPoint(1.0f, 0.0f);
    }
    return *this / length;
}

CCPoint CCPoint::rotateByAngle(const CCPoint& pivot, float angle) const
{
    // Shifts the pivot to the origin, rotates, and shifts back: (2, 0) about (1, 0) by pi/2
    // becomes about (1, 1).
    return pivot + (*this - pivot).rotate(CCPoint::forAngle(angle));
}

CCPoint CCPoint::forAngle(float a)
{
    return CCPoint(std::cos(a), std::sin(a));
}

// ----------------------------------------------------------------- CCSize

bool CCSize::equals(const CCSize& target) const
{
    return nearlyEqual(width, target.width) && nearlyEqual(height, target.height);
}

// ----------------------------------------------------------------- CCRect

void CCRect::setRect(float x, float y, float width, float height)
{
    origin.x = x;
    origin.y = y;
    size.width = width;
    size.height = height;
}

float CCRect::getMidX() const
{
    return static_cast<float>(static_cast<double>(origin.x) + static_cast<double>(size.width) / 2.0);
}

float CCRect::getMidY() const
{
    return static_cast<float>(static_cast<double>(origin.y) + static_cast<double>(size.height) / 2.0);
}

bool CCRect::equals(const CCRect& rect) const
{
    return origin.equals(rect.origin) && size.equals(rect.size);
}

bool CCRect::containsPoint(const CCPoint& point) const
{
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool CCRect::intersectsRect(const CCRect& rect) const
{
    // Tests for a gap on either axis with strict comparisons, which is why touching edges still
    // count as intersecting.
    return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || getMaxY() < rect.getMinY() ||
             rect.getMaxY() < getMinY());
}

} // namespace engine2d
