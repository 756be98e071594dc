// Three- and four-component float vectors for the engine's drawing
// transforms. Every function writes its result through the first argument
// and returns it, so calls can be chained; arguments may alias the result.
#pragma once

namespace engine2d {

struct kmMat4;

typedef float kmScalar;

struct kmVec3 {
    kmScalar x, y, z;
};

struct kmVec4 {
    kmScalar x, y, z, w;
};

kmVec3* kmVec3Fill(kmVec3* pOut, kmScalar x, kmScalar y, kmScalar z);
kmScalar kmVec3Length(const kmVec3* pIn);
kmScalar kmVec3Dot(const kmVec3* pV1, const kmVec3* pV2);
kmVec3* kmVec3Add(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2);
// pV1 - pV2.
kmVec3* kmVec3Subtract(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2);
kmVec3* kmVec3Scale(kmVec3* pOut, const kmVec3* pIn, kmScalar s);
kmVec3* kmVec3Cross(kmVec3* pOut, const kmVec3* pV1, const kmVec3* pV2);
// A vector of length 0 stays the zero vector (there is no direction to keep).
kmVec3* kmVec3Normalize(kmVec3* pOut, const kmVec3* pIn);
// pM x (x, y, z, 0): a direction, unaffected by translation.
kmVec3* kmVec3TransformNormal(kmVec3* pOut, const kmVec3* pV, const kmMat4* pM);
// pM x (x, y, z, 1) with x, y and z divided by the resulting w (the
// perspective divide). When w is 0 the point lies at infinity: the result is
// left untouched and null is returned.
kmVec3* kmVec3TransformCoord(kmVec3* pOut, const kmVec3* pV, const kmMat4* pM);
bool kmVec3AreEqual(const kmVec3* p1, const kmVec3* p2);

kmVec4* kmVec4Fill(kmVec4* pOut, kmScalar x, kmScalar y, kmScalar z, kmScalar w);
// pM x pV.
kmVec4* kmVec4Transform(kmVec4* pOut, const kmVec4* pV, const kmMat4* pM);

} // namespace engine2d
