/*
 * Builds, combines and applies rotations held as quaternions. An axis and angle become a
 * quaternion, a product chains two rotations, and kmQuaternionMultiplyVec3 turns a vector. Zero
 * axes and zero quaternions fall back to the identity, so neither leads to a division by zero.
 */
#include "math/kmQuaternion.h"

#include <cmath>

namespace engine2d {

kmQuaternion* kmQuaternionIdentity(kmQuaternion* pOut)
{
    pOut->x = 0.0f;
    pOut->y = 0.0f;
    pOut->z = 0.0f;
    pOut->w = 1.0f;
    return pOut;
}

kmQuaternion* kmQuaternionRotationAxis(kmQuaternion* pOut, const kmVec3* pAxis, kmScalar fAngle)
{
    kmVec3 axis;
    kmVec3Normalize(&axis, pAxis);
    if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) {
        return kmQuaternionIdentity(pOut);
    }
    // Half the angle is used because a vector is multiplied by the quaternion on both sides: a
    // quarter turn about z gives z = w = 0.7071.
    const kmScalar s = std::sin(fAngle * 0.5f);
    pOut->x = axis.x * s;
    pOut->y = axis.y * s;
    pOut->z = axis.z * s;
    pOut->w = std::cos(fAngle * 0.5f);
    return pOut;
}

kmQuaternion* kmQuaternionMultiply(kmQuaternion* pOut, const kmQuaternion* q1, const kmQuaternion* q2)
{
    // The copies let pOut alias q1 or q2; without them the new w would feed into x, y and z.
    const kmQuaternion a = *q1;
    const kmQuaternion b = *q2;
    pOut->w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    pOut->x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    pOut->y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    pOut->z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    return pOut;
}

kmScalar kmQuaternionLength(const kmQuaternion* pIn)
{
    return std::sqrt(pIn->x * pIn->x + pIn->y * pIn->y + pIn->z * pIn->z + pIn->w * pIn->w);
}

kmQuaternion* kmQuaternionNormalize(kmQuaternion* pOut, const kmQuaternion* pIn)
{
    const kmScalar len = kmQuaternionLength(pIn);
    if (len == 0.0f) {
        return kmQuaternionIdentity(pOut);
    }
    pOut->x = pIn->x / len;
    pOut->y = pIn->y / len;
    pOut->z = pIn->z / len;
    pOut->w = pIn->w / len;
    return pOut;
}

kmVec3* kmQuaternionMultiplyVec3(kmVec3* pOut, const kmQuaternion* q, const kmVec3* v)
{
    // v' = v + 2w (u x v) + 2 u x (u x v), with u the vector part.
    const kmVec3 u = {q->x, q->y, q->z};
    kmVec3 uv;
    kmVec3 uuv;
    kmVec3Cross(&uv, &u, v);
    kmVec3Cross(&uuv, &u, &uv);
    // uuv had to be taken from the unscaled uv. For a quarter turn about z and v = (1, 0, 0), uv
    // becomes (0, 1, 0) and uuv (-1, 0, 0), so the sum is (0, 1, 0).
    kmVec3Scale(&uv, &uv, 2.0f * q->w);
    kmVec3Scale(&uuv, &uuv, 2.0f);
    kmVec3 r;
    kmVec3Add(&r, v, &uv);
    kmVec3Add(&r, &r, &uuv);
    *pOut = r;
    return pOut;
}

} // namespace engine2d
