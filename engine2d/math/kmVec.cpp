/*
 * Does float vector arithmetic and multiplies vectors by column-major 4 x 4 matrices.
 * Three-component results are written by kmVec3Fill, whose arguments are computed before it stores
 * anything, so a result may overwrite its own input. Points are widened to four components with w
 * = 1, transformed and divided back, while directions skip the translation.
 */
#include "math/kmVec.h"

#include "math/kmMat4.h"

#include <cmath>

namespace engine2d {

kmVec3* kmVec3Fill(kmVec3* pOut, kmScalar x, kmScalar y, kmScalar z)
{
    pOut->x = x;
    pOut->y = y;
    pOut->z = z;
    return pOut;
}

kmScalar kmVec3Length(const kmVec3* pIn)
{
    return std::sqrt(pIn->x * pIn->x + pIn->y * pIn->y + pIn->z * pIn->z);
}

kmScalar kmVec3Dot(const kmVec3* pV1, const kmVec3* pV2)
{
    return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z;
}

kmVec3* kmVec3Add(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2)
{
    return kmVec3Fill(pOut, pV1->x + pV2->x, pV1->y + pV2->y, pV1->z + pV2->z);
}

kmVec3* kmVec3Subtract(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2)
{
    return kmVec3Fill(pOut, pV1->x - pV2->x, pV1->y - pV2->y, pV1->z - pV2->z);
}

kmVec3* kmVec3Scale(kmVec3* pOut, const kmVec3* pIn, kmScalar s)
{
    return kmVec3Fill(pOut, pIn->x * s, pIn->y * s, pIn->z * s);
}

kmVec3* kmVec3Cross(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2)
{
    // Read both inputs before writing: the result may alias either.
    const kmVec3 a = *pV1;
    const kmVec3 b = *pV2;
    return kmVec3Fill(pOut, a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

kmVec3* kmVec3Normalize(kmVec3* pOut, const kmVec3* pIn)
{
    const kmScalar len = kmVec3Length(pIn);
    // With a zero length the scale would be infinite and 0 times infinity is NaN, so the zero
    // vector is written directly.
    if (len == 0.0f) {
        return kmVec3Fill(pOut, 0.0f, 0.0f, 0.0f);
    }
    return kmVec3Scale(pOut, pIn, 1.0f / len);
}

kmVec3* kmVec3TransformNormal(kmVec3* pOut, const kmVec3* pV, const kmMat4* pM)
{
    // mat[12], mat[13] and mat[14] are left out, so a matrix that moves by (5, 0, 0) leaves (1, 2,
    // 3) as it is.
    const kmScalar* m = pM->mat;
    const kmVec3 v = *pV;
    return kmVec3Fill(pOut, m[0] * v.x + m[4] * v.y + m[8] * v.z,
                      m[1] * v.x + m[5] * v.y + m[9] * v.z,
                      m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

kmVec3* kmVec3TransformCoord(kmVec3* pOut, const kmVec3* pV, const kmMat4* pM)
{
    kmVec4 in;
    kmVec4 out;
    kmVec4Fill(&in, pV->x, pV->y, pV->z, 1.0f);
    kmVec4Transform(&out, &in, pM);
    // The result is still in a local here, which is why pOut stays untouched. A matrix with the
    // bottom row 0, 0, 0, 1 gives w = 1 and does not take this path.
    if (out.w == 0.0f) {
        return nullptr;
    }
    return kmVec3Fill(pOut, out.x / out.w, out.y / out.w, out.z / out.w);
}

bool kmVec3AreEqual(const kmVec3* p1, const kmVec3* p2)
{
    // The tolerance is absolute. From 128 upwards neighbouring floats lie further apart than this,
    // so only identical values pass there. A NaN component gives false.
    const kmScalar eps = 1e-5f;
    return std::fabs(p1->x - p2->x) <= eps && std::fabs(p1->y - p2->y) <= eps &&
           std::fabs(p1->z - p2->z) <= eps;
}

kmVec4* kmVec4Fill(kmVec4* pOut, kmScalar x, kmScalar y, kmScalar z, kmScalar w)
{
    pOut->x = x;
    pOut->y = y;
    pOut->z = z;
    pOut->w = w;
    return pOut;
}

kmVec4* kmVec4Transform(kmVec4* pOut, const kmVec4* pV, const kmMat4* pM)
{
    const kmScalar* m = pM->mat;
    const kmVec4 v = *pV;
    return kmVec4Fill(pOut, m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                      m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                      m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                      m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
}

} // namespace engine2d
