// 2-D affine transforms: (x, y) maps to (a x + c y + tx, b x + d y + ty).
#pragma once

#include "cocoa/CCGeometry.h"

namespace engine2d {

struct CCAffineTransform {
    float a, b, c, d;
    float tx, ty;
};

CCAffineTransform CCAffineTransformMake(float a, float b, float c, float d, float tx, float ty);
CCAffineTransform CCAffineTransformMakeIdentity();

// Each coordinate is computed in double precision and rounded to float.
CCPoint CCPointApplyAffineTransform(const CCPoint& point, const CCAffineTransform& t);
CCSize CCSizeApplyAffineTransform(const CCSize& size, const CCAffineTransform& t);
// The axis-aligned bounding box of the four transformed corners.
CCRect CCRectApplyAffineTransform(const CCRect& rect, const CCAffineTransform& anAffineTransform);

// Translation in the transform's own space.
CCAffineTransform CCAffineTransformTranslate(const CCAffineTransform& t, float tx, float ty);
CCAffineTransform CCAffineTransformScale(const CCAffineTransform& t, float sx, float sy);
CCAffineTransform CCAffineTransformRotate(const CCAffineTransform& aTransform, float anAngle);
// t1 applied first, then t2.
CCAffineTransform CCAffineTransformConcat(const CCAffineTransform& t1, const CCAffineTransform& t2);
// All six members exactly equal.
bool CCAffineTransformEqualToTransform(const CCAffineTransform& t1, const CCAffineTransform& t2);
// A singular transform is not detected: its inverse holds infinities or NaNs.
CCAffineTransform CCAffineTransformInvert(const CCAffineTransform& t);

// To and from a column-major 4x4 GL matrix (16 floats).
void CGAffineToGL(const CCAffineTransform* t, float* m);
void GLToCGAffine(const float* m, CCAffineTransform* t);

extern const CCAffineTransform CCAffineTransformIdentity;

} // namespace engine2d
