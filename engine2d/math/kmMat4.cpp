/*
 * Builds, compares, multiplies and inverts 4x4 float matrices stored column by column, laid out
 * for column vectors. Results go into the caller's pOut, which is also returned; the functions
 * that can fail return null and leave pOut untouched. Those that read one matrix to make another
 * finish reading before they write, so pOut may be one of the inputs. The view and projection
 * builders start from an identity and overwrite only the elements that differ.
 */
#include "math/kmMat4.h"

#include <cmath>
#include <cstring>

namespace engine2d {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Element (row r, column c) of a column-major matrix.
inline kmScalar& at(kmMat4* m, int r, int c) { return m->mat[c * 4 + r]; }
// Row 0, column 3 is mat[12], where the x translation sits.
inline kmScalar at(const kmMat4* m, int r, int c) { return m->mat[c * 4 + r]; }

} // namespace

kmMat4* kmMat4Fill(kmMat4* pOut, const kmScalar* pMat)
{
    // memmove tolerates overlap, so assigning a matrix to itself is harmless. pMat must supply 16
    // scalars.
    std::memmove(pOut->mat, pMat, sizeof(pOut->mat));
    return pOut;
}

kmMat4* kmMat4Identity(kmMat4* pOut)
{
    std::memset(pOut->mat, 0, sizeof(pOut->mat));
    pOut->mat[0] = pOut->mat[5] = pOut->mat[10] = pOut->mat[15] = 1.0f;
    return pOut;
}

bool kmMat4IsIdentity(const kmMat4* pIn)
{
    kmMat4 id;
    kmMat4Identity(&id);
    // The comparison is bit for bit: a rounding error or a negative zero makes the answer false.
    // kmMat4AreEqual is the tolerant test.
    return std::memcmp(pIn->mat, id.mat, sizeof(id.mat)) == 0;
}

kmMat4* kmMat4Assign(kmMat4* pOut, const kmMat4* pIn)
{
    return kmMat4Fill(pOut, pIn->mat);
}

bool kmMat4AreEqual(const kmMat4* pM1, const kmMat4* pM2)
{
    for (int i = 0; i < 16; ++i) {
        const float a = pM1->mat[i];
        const float b = pM2->mat[i];
        // The tolerance is absolute for small entries and relative for large ones: 1e-5 around
        // 0.5, but 0.01 around 1000.
        const float tol = 1e-5f * std::fmax(1.0f, std::fmax(std::fabs(a), std::fabs(b)));
        // Written as a negated <= so that a NaN, which fails every comparison, counts as unequal.
        if (!(std::fabs(a - b) <= tol)) {
            return false;
        }
    }
    return true;
}

kmMat4* kmMat4Transpose(kmMat4* pOut, const kmMat4* pIn)
{
    // Transposing in place would overwrite elements still to be read when pOut is pIn.
    kmMat4 t;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            at(&t, r, c) = at(pIn, c, r);
        }
    }
    return kmMat4Assign(pOut, &t);
}

kmMat4* kmMat4Multiply(kmMat4* pOut, const kmMat4* pM1, const kmMat4* pM2)
{
    kmMat4 p;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            kmScalar sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += at(pM1, r, k) * at(pM2, k, c);
            }
            at(&p, r, c) = sum;
        }
    }
    return kmMat4Assign(pOut, &p);
}

kmMat4* kmMat4Inverse(kmMat4* pOut, const kmMat4* pM)
{
    // Gauss-Jordan elimination with partial pivoting, in double precision,
    // on the augmented matrix [M | I].
    double a[4][8];
    double scale = 0.0;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = at(pM, r, c);
            a[r][c + 4] = (r == c) ? 1.0 : 0.0;
            scale = std::fmax(scale, std::fabs(a[r][c]));
        }
    }
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        return nullptr;
    }
    // The singularity limit follows the largest entry, so a uniformly tiny matrix still inverts:
    // an identity scaled by 1e-6 has pivots of 1e-6 against a limit of 1e-18.
    const double tiny = scale * 1e-12;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Taking the largest entry on or below the diagonal limits rounding error and gets past a
        // zero on the diagonal.
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) {
                pivot = r;
            }
        }
        // No usable pivot means the matrix is singular to within the limit.
        if (!(std::fabs(a[pivot][col]) > tiny)) {
            return nullptr;
        }
        if (pivot != col) {
            // The swap covers all eight columns, so the right half follows the row order and needs
            // no reordering at the end.
            for (int c = 0; c < 8; ++c) {
                const double t = a[col][c];
                a[col][c] = a[pivot][c];
                a[pivot][c] = t;
            }
        }
        const double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) {
            a[col][c] *= inv;
        }
        // Clears the column above as well as below the pivot. After the last column the left half
        // is the identity and the right half the inverse, with no back substitution.
        for (int r = 0; r < 4; ++r) {
            if (r != col && a[r][col] != 0.0) {
                const double f = a[r][col];
                for (int c = 0; c < 8; ++c) {
                    a[r][c] -= f * a[col][c];
                }
            }
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            at(pOut, r, c) = static_cast<kmScalar>(a[r][c + 4]);
        }
    }
    return pOut;
}

kmMat4* kmMat4Translation(kmMat4* pOut, kmScalar x, kmScalar y, kmScalar z)
{
    kmMat4Identity(pOut);
    pOut->mat[12] = x;
    pOut->mat[13] = y;
    pOut->mat[14] = z;
    return pOut;
}

kmMat4* kmMat4Scaling(kmMat4* pOut, kmScalar x, kmScalar y, kmScalar z)
{
    kmMat4Identity(pOut);
    pOut->mat[0] = x;
    pOut->mat[5] = y;
    pOut->mat[10] = z;
    return pOut;
}

kmMat4* kmMat4RotationAxisAngle(kmMat4* pOut, const kmVec3* pAxis, kmScalar fRadians)
{
    kmVec3 u;
    kmVec3Normalize(&u, pAxis);
    // Without a direction there is no rotation to build; callers must test for null.
    if (u.x == 0.0f && u.y == 0.0f && u.z == 0.0f) {
        return nullptr;
    }
    const kmScalar c = std::cos(fRadians);
    const kmScalar s = std::sin(fRadians);
    const kmScalar t = 1.0f - c;
    kmMat4 r;
    kmMat4Identity(&r);
    // Axis-angle formula with t = 1 - cos. For 90 degrees about z, c is 0 and s is 1, so element
    // (0,1) is -1 and (1,0) is 1: the x axis turns onto the y axis.
    at(&r, 0, 0) = c + u.x * u.x * t;
    at(&r, 0, 1) = u.x * u.y * t - u.z * s;
    at(&r, 0, 2) = u.x * u.z * t + u.y * s;
    at(&r, 1, 0) = u.y * u.x * t + u.z * s;
    at(&r, 1, 1) = c + u.y * u.y * t;
    at(&r, 1, 2) = u.y * u.z * t - u.x * s;
    at(&r, 2, 0) = u.z * u.x * t - u.y * s;
    at(&r, 2, 1) = u.z * u.y * t + u.x * s;
    at(&r, 2, 2) = c + u.z * u.z * t;
    return kmMat4Assign(pOut, &r);
}

kmMat4* kmMat4RotationQuaternion(kmMat4* pOut, const kmQuaternion* pQ)
{
    kmQuaternion q;
    // The formula below gives a pure rotation only for a unit quaternion.
    kmQuaternionNormalize(&q, pQ);
    const kmScalar x = q.x, y = q.y, z = q.z, w = q.w;
    kmMat4 r;
    kmMat4Identity(&r);
    at(&r, 0, 0) = 1.0f - 2.0f * (y * y + z * z);
    at(&r, 0, 1) = 2.0f * (x * y - z * w);
    at(&r, 0, 2) = 2.0f * (x * z + y * w);
    at(&r, 1, 0) = 2.0f * (x * y + z * w);
    at(&r, 1, 1) = 1.0f - 2.0f * (x * x + z * z);
    at(&r, 1, 2) = 2.0f * (y * z - x * w);
    at(&r, 2, 0) = 2.0f * (x * z - y * w);
    at(&r, 2, 1) = 2.0f * (y * z + x * w);
    at(&r, 2, 2) = 1.0f - 2.0f * (x * x + y * y);
    return kmMat4Assign(pOut, &r);
}

kmMat4* kmMat4LookAt(kmMat4* pOut, const kmVec3* pEye, const kmVec3* pCenter, const kmVec3* pUp)
{
    kmVec3 f;
    kmVec3 up;
    kmVec3 s;
    kmVec3 u;
    kmVec3Subtract(&f, pCenter, pEye);
    kmVec3Normalize(&f, &f);
    kmVec3Normalize(&up, pUp);
    // The side vector is forward x up, and the true up is side x forward, so pUp need not be
    // perpendicular to the view. Looking from (0,0,5) at the origin with y up gives side (1,0,0)
    // and up (0,1,0).
    kmVec3Cross(&s, &f, &up);
    kmVec3Normalize(&s, &s);
    kmVec3Cross(&u, &s, &f);
    kmVec3Normalize(&u, &u);

    kmMat4 rot;
    kmMat4Identity(&rot);
    // A zero forward or side vector means eye == center or up parallel to
    // the view: keep the identity orientation rather than a collapsed one.
    if (kmVec3Length(&s) != 0.0f) {
        at(&rot, 0, 0) = s.x;
        at(&rot, 0, 1) = s.y;
        at(&rot, 0, 2) = s.z;
        at(&rot, 1, 0) = u.x;
        at(&rot, 1, 1) = u.y;
        at(&rot, 1, 2) = u.z;
        // The third row is the negated forward vector, so the view looks down negative z.
        at(&rot, 2, 0) = -f.x;
        at(&rot, 2, 1) = -f.y;
        at(&rot, 2, 2) = -f.z;
    }
    kmMat4 trans;
    kmMat4Translation(&trans, -pEye->x, -pEye->y, -pEye->z);
    // The translation applies first and brings the eye to the origin; the rotation then turns the
    // world around it.
    return kmMat4Multiply(pOut, &rot, &trans);
}

kmMat4* kmMat4OrthographicProjection(kmMat4* pOut, kmScalar left, kmScalar right, kmScalar bottom,
                                     kmScalar top, kmScalar nearVal, kmScalar farVal)
{
    if (left == right || bottom == top || nearVal == farVal) {
        return nullptr;
    }
    kmMat4Identity(pOut);
    // Each axis of the box is scaled and shifted to the range -1 to 1. With left 0 and right 480,
    // mat[0] is 2/480 and mat[12] is -1, so x = 480 lands on 1.
    pOut->mat[0] = 2.0f / (right - left);
    pOut->mat[5] = 2.0f / (top - bottom);
    pOut->mat[10] = -2.0f / (farVal - nearVal);
    pOut->mat[12] = -((right + left) / (right - left));
    pOut->mat[13] = -((top + bottom) / (top - bottom));
    pOut->mat[14] = -((farVal + nearVal) / (farVal - nearVal));
    return pOut;
}

kmMat4* kmMat4PerspectiveProjection(kmMat4* pOut, kmScalar fovY, kmScalar aspect, kmScalar zNear,
                                    kmScalar zFar)
{
    // fovY is the full vertical angle in degrees; 60 gives a half angle of 30 and a cotangent of
    // about 1.732.
    const double half = static_cast<double>(fovY) * 0.5 * kPi / 180.0;
    const double sine = std::sin(half);
    if (zNear == zFar || aspect == 0.0f || std::fabs(sine) < 1e-7) {
        return nullptr;
    }
    const double cot = std::cos(half) / sine;
    const double depth = static_cast<double>(zNear) - zFar;
    kmMat4Identity(pOut);
    pOut->mat[0] = static_cast<kmScalar>(cot / aspect);
    pOut->mat[5] = static_cast<kmScalar>(cot);
    // Together with mat[14] this maps z = -zNear to -1 and z = -zFar to 1 after the divide by w.
    // For 1 and 3 the two elements are -2 and -3.
    pOut->mat[10] = static_cast<kmScalar>((static_cast<double>(zFar) + zNear) / depth);
    // Puts -z into w for the perspective divide; mat[15] must therefore lose the 1 left by the
    // identity.
    pOut->mat[11] = -1.0f;
    pOut->mat[14] = static_cast<kmScalar>(2.0 * zNear * zFar / depth);
    pOut->mat[15] = 0.0f;
    return pOut;
}

} // namespace engine2d
