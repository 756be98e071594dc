// Free vector functions on CCPoint, used by actions and colour gradients.
#pragma once

#include "cocoa/CCGeometry.h"

namespace engine2d {

inline CCPoint ccpNeg(const CCPoint& v) { return -v; }
inline CCPoint ccpAdd(const CCPoint& v1, const CCPoint& v2) { return v1 + v2; }
inline CCPoint ccpSub(const CCPoint& v1, const CCPoint& v2) { return v1 - v2; }
inline CCPoint ccpMult(const CCPoint& v, float s) { return v * s; }
inline CCPoint ccpMidpoint(const CCPoint& v1, const CCPoint& v2) { return (v1 + v2) * 0.5f; }
inline float ccpDot(const CCPoint& v1, const CCPoint& v2) { return v1.dot(v2); }
inline float ccpCross(const CCPoint& v1, const CCPoint& v2) { return v1.cross(v2); }
inline CCPoint ccpPerp(const CCPoint& v) { return v.getPerp(); }
inline CCPoint ccpRotate(const CCPoint& v1, const CCPoint& v2) { return v1.rotate(v2); }

float ccpLength(const CCPoint& v);
float ccpDistance(const CCPoint& v1, const CCPoint& v2);
CCPoint ccpNormalize(const CCPoint& v);
CCPoint ccpForAngle(float a);
float ccpToAngle(const CCPoint& v);
CCPoint ccpLerp(const CCPoint& a, const CCPoint& b, float alpha);
// Swaps min and max first when min > max.
float clampf(float value, float min_inclusive, float max_inclusive);
CCPoint ccpClamp(const CCPoint& p, const CCPoint& min_inclusive, const CCPoint& max_inclusive);
CCPoint ccpFromSize(const CCSize& s);
CCPoint ccpCompOp(const CCPoint& p, float (*opFunc)(float));
bool ccpFuzzyEqual(const CCPoint& a, const CCPoint& b, float variance);
CCPoint ccpCompMult(const CCPoint& a, const CCPoint& b);
// Signed angle from a to b in radians.
float ccpAngleSigned(const CCPoint& a, const CCPoint& b);
// Unsigned angle between a and b in radians, 0 to pi.
float ccpAngle(const CCPoint& a, const CCPoint& b);
CCPoint ccpRotateByAngle(const CCPoint& v, const CCPoint& pivot, float angle);

// Intersection of the lines A-B and C-D: S is the parameter along A-B, T
// along C-D (either may be null). False when a line is undefined (A == B or
// C == D) or the lines are parallel and distinct; coincident lines report
// true with S and T left undivided.
bool ccpLineIntersect(const CCPoint& A, const CCPoint& B, const CCPoint& C, const CCPoint& D, float* S,
                      float* T);
bool ccpSegmentIntersect(const CCPoint& A, const CCPoint& B, const CCPoint& C, const CCPoint& D);
// The crossing point of the two lines, CCPointZero when there is none.
CCPoint ccpIntersectPoint(const CCPoint& A, const CCPoint& B, const CCPoint& C, const CCPoint& D);

} // namespace engine2d
