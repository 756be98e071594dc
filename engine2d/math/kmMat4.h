// 4 x 4 float matrices in column-major order: element (row r, column c) is
// mat[c * 4 + r], the layout OpenGL takes without transposing, so the
// translation sits in mat[12], mat[13], mat[14]. Every function writes its
// result through the first argument and returns it (null on failure, with
// the result left untouched); arguments may alias the result.
#pragma once

#include "math/kmQuaternion.h"
#include "math/kmVec.h"

namespace engine2d {

struct kmMat4 {
    kmScalar mat[16];
};

kmMat4* kmMat4Fill(kmMat4* pOut, const kmScalar* pMat);
kmMat4* kmMat4Identity(kmMat4* pOut);
bool kmMat4IsIdentity(const kmMat4* pIn);
kmMat4* kmMat4Assign(kmMat4* pOut, const kmMat4* pIn);
// Element-wise comparison within a small tolerance.
bool kmMat4AreEqual(const kmMat4* pM1, const kmMat4* pM2);
kmMat4* kmMat4Transpose(kmMat4* pOut, const kmMat4* pIn);
// pOut := pM1 x pM2.
kmMat4* kmMat4Multiply(kmMat4* pOut, const kmMat4* pM1, const kmMat4* pM2);
// The inverse of pM; null (pOut untouched) when pM is singular.
kmMat4* kmMat4Inverse(kmMat4* pOut, const kmMat4* pM);
kmMat4* kmMat4Translation(kmMat4* pOut, kmScalar x, kmScalar y, kmScalar z);
kmMat4* kmMat4Scaling(kmMat4* pOut, kmScalar x, kmScalar y, kmScalar z);
// Counter-clockwise rotation by fRadians about pAxis (normalised here), as
// seen looking down the axis towards the origin. A zero axis gives null.
kmMat4* kmMat4RotationAxisAngle(kmMat4* pOut, const kmVec3* pAxis, kmScalar fRadians);
kmMat4* kmMat4RotationQuaternion(kmMat4* pOut, const kmQuaternion* pQ);
// The viewing matrix of gluLookAt (right-handed): forward f = |center - eye|,
// side s = |f x |up||, up' = |s x f|; rows s, up', -f, then a translation by
// -eye. When eye equals center or up is parallel to the viewing direction
// there is no usable orientation: the result is the translation by -eye
// alone.
kmMat4* kmMat4LookAt(kmMat4* pOut, const kmVec3* pEye, const kmVec3* pCenter, const kmVec3* pUp);
// The projection of glOrtho. Null when left == right, bottom == top or
// near == far.
kmMat4* kmMat4OrthographicProjection(kmMat4* pOut, kmScalar left, kmScalar right, kmScalar bottom,
                                     kmScalar top, kmScalar nearVal, kmScalar farVal);
// The projection of gluPerspective (vertical field of view in degrees).
// Null when near == far, the aspect is 0 or the field of view is a multiple
// of 180 degrees.
kmMat4* kmMat4PerspectiveProjection(kmMat4* pOut, kmScalar fovY, kmScalar aspect, kmScalar zNear,
                                    kmScalar zFar);

} // namespace engine2d
