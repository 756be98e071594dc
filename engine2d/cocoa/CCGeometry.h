// The engine's 2-D geometry in single-precision floats; y grows upward.
// Exact-equality tests allow a difference below FLT_EPSILON (2^-23).
#pragma once

namespace engine2d {

// Needed because the point's conversions name the size type before it is defined; their bodies
// follow once it is complete.
class CCSize;

// A plain value type. The drawing code passes arrays of it straight to GL, so it must stay two
// packed floats: a further field or a virtual function would break that layout.
class CCPoint {
public:
    float x;
    float y;

    CCPoint() : x(0.0f), y(0.0f) {}
    CCPoint(float x_, float y_) : x(x_), y(y_) {}
    CCPoint(const CCPoint& other) = default;
    // Not explicit, so a size can be passed wherever a point is expected, width becoming x and
    // height y.
    CCPoint(const CCSize& size);
    CCPoint& operator=(const CCPoint& other) = default;
    CCPoint& operator=(const CCSize& size);

    CCPoint operator+(const CCPoint& right) const { return CCPoint(x + right.x, y + right.y); }
    CCPoint operator-(const CCPoint& right) const { return CCPoint(x - right.x, y - right.y); }
    CCPoint operator-() const { return CCPoint(-x, -y); }
    CCPoint operator*(float a) const { return CCPoint(x * a, y * a); }
    CCPoint operator/(float a) const { return CCPoint(x / a, y / a); }

    void setPoint(float x_, float y_) { x = x_; y = y_; }
    bool equals(const CCPoint& target) const;
    // Inclusive: each coordinate within variance of this one.
    bool fuzzyEquals(const CCPoint& target, float variance) const;

    float getLength() const;
    // Skips the square root, which is enough when lengths are only compared with each other.
    float getLengthSq() const { return dot(*this); }
    float getDistance(const CCPoint& other) const { return (*this - other).getLength(); }
    // Angle of this vector in radians.
    float getAngle() const;
    // Signed angle in radians from this vector to the other.
    float getAngle(const CCPoint& other) const;
    float dot(const CCPoint& other) const { return x * other.x + y * other.y; }
    // Positive when the other vector lies counterclockwise of this one: (1, 0) with (0, 1) gives
    // 1, and the reverse order gives -1.
    float cross(const CCPoint& other) const { return x * other.y - y * other.x; }
    // A quarter turn counterclockwise: (1, 0) becomes (0, 1).
    CCPoint getPerp() const { return CCPoint(-y, x); }
    // The unit vector; (1, 0) for the zero vector.
    CCPoint normalize() const;
    // Complex product with other.
    CCPoint rotate(const CCPoint& other) const
    {
        // Multiplies the lengths and adds the angles, so the length is kept only when other is a
        // unit vector. For example, (2, 0) with (0, 1) gives (0, 2).
        return CCPoint(x * other.x - y * other.y, x * other.y + y * other.x);
    }
    CCPoint rotateByAngle(const CCPoint& pivot, float angle) const;
    CCPoint lerp(const CCPoint& other, float alpha) const
    {
        // Alpha 0 gives this point and 1 gives other; it is not clamped, so values outside that
        // range extrapolate. From (0, 0) to (10, 20), 0.25 gives (2.5, 5).
        return *this * (1.0f - alpha) + other * alpha;
    }

    // (cos a, sin a).
    static CCPoint forAngle(float a);
};

class CCSize {
public:
    float width;
    float height;

    CCSize() : width(0.0f), height(0.0f) {}
    CCSize(float width_, float height_) : width(width_), height(height_) {}
    CCSize(const CCSize& other) = default;
    CCSize(const CCPoint& point) : width(point.x), height(point.y) {}
    CCSize& operator=(const CCSize& other) = default;
    CCSize& operator=(const CCPoint& point)
    {
        width = point.x;
        height = point.y;
        return *this;
    }

    CCSize operator+(const CCSize& right) const { return CCSize(width + right.width, height + right.height); }
    CCSize operator-(const CCSize& right) const { return CCSize(width - right.width, height - right.height); }
    CCSize operator*(float a) const { return CCSize(width * a, height * a); }
    CCSize operator/(float a) const { return CCSize(width / a, height / a); }

    void setSize(float width_, float height_) { width = width_; height = height_; }
    bool equals(const CCSize& target) const;
};

// Stores one corner and the extent; the far edges and the middle are worked out on request, so
// changing either public field cannot leave them stale. With y upward and a size that is not
// negative, origin is the lower left corner.
class CCRect {
public:
    CCPoint origin;
    CCSize size;

    // Comes out as all zeros, because the default constructors of both members zero their fields.
    CCRect() {}
    CCRect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    CCRect(const CCRect& other) = default;
    CCRect& operator=(const CCRect& other) = default;

    void setRect(float x, float y, float width, float height);

    float getMinX() const { return origin.x; }
    float getMidX() const;
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const;
    float getMaxY() const { return origin.y + size.height; }

    bool equals(const CCRect& rect) const;
    // Edges included.
    bool containsPoint(const CCPoint& point) const;
    // Rectangles that touch along an edge or at a corner intersect.
    bool intersectsRect(const CCRect& rect) const;
};

// Placed after both classes because reading width and height needs the complete size type; inline
// lets several source files include the definition.
inline CCPoint::CCPoint(const CCSize& size) : x(size.width), y(size.height) {}

inline CCPoint& CCPoint::operator=(const CCSize& size)
{
    x = size.width;
    y = size.height;
    return *this;
}

inline CCPoint CCPointMake(float x, float y) { return CCPoint(x, y); }
inline CCPoint ccp(float x, float y) { return CCPoint(x, y); }
inline CCSize CCSizeMake(float width, float height) { return CCSize(width, height); }
inline CCRect CCRectMake(float x, float y, float width, float height) { return CCRect(x, y, width, height); }

// The definitions are in one source file. The order of dynamic initialisation across source files
// is not fixed, so a static initialiser elsewhere must not depend on these values.
extern const CCPoint CCPointZero;
extern const CCSize CCSizeZero;
extern const CCRect CCRectZero;

} // namespace engine2d
