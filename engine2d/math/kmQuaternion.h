// Rotations as unit quaternions (x, y, z the vector part, w the scalar
// part). Results are written through the first argument and returned.
#pragma once

#include "math/kmVec.h"

namespace engine2d {

struct kmQuaternion {
    kmScalar x, y, z, w;
};

kmQuaternion* kmQuaternionIdentity(kmQuaternion* pOut);
// Rotation by fAngle radians about pAxis (normalised here). A zero axis
// gives the identity.
kmQuaternion* kmQuaternionRotationAxis(kmQuaternion* pOut, const kmVec3* pAxis, kmScalar fAngle);
// The rotation q1 after q2 (Hamilton product q1 q2).
kmQuaternion* kmQuaternionMultiply(kmQuaternion* pOut, const kmQuaternion* q1, const kmQuaternion* q2);
kmScalar kmQuaternionLength(const kmQuaternion* pIn);
// A zero quaternion becomes the identity.
kmQuaternion* kmQuaternionNormalize(kmQuaternion* pOut, const kmQuaternion* pIn);
// Rotates a vector: q v q*.
kmVec3* kmQuaternionMultiplyVec3(kmVec3* pOut, const kmQuaternion* q, const kmVec3* v);

} // namespace engine2d
