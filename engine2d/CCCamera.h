// A node's look-at camera: eye, center and up in node space, and the
// viewing matrix built from them when the node is drawn. The score view
// scrolls to (x, y) with center (x, -y, -100) and eye (x, -y, 0), which
// makes the matrix a translation by (-x, y). Main thread only.
#pragma once

#include "cocoa/CCObject.h"
#include "math/kmMat4.h"

namespace engine2d {

class CCString;

class CCCamera : public CCObject {
public:
    // A restored camera.
    CCCamera();
    ~CCCamera() override;

    // "<CCCamera | center = (%.2f,%.2f,%.2f)>", autoreleased.
    CCString* description();

    // Eye (0, 0, getZEye()), center (0, 0, 0), up (0, 1, 0), identity
    // matrix, not dirty.
    void restore();
    // Rebuilds the matrix when dirty, then multiplies the current matrix
    // stack's top by it on the right.
    void locate();

    // The float epsilon (2^-23): the eye sits just in front of the origin.
    static float getZEye();

    void setEyeXYZ(float fEyeX, float fEyeY, float fEyeZ);
    void setCenterXYZ(float fCenterX, float fCenterY, float fCenterZ);
    void setUpXYZ(float fUpX, float fUpY, float fUpZ);
    void getEyeXYZ(float* pEyeX, float* pEyeY, float* pEyeZ) const;
    void getCenterXYZ(float* pCenterX, float* pCenterY, float* pCenterZ) const;
    void getUpXYZ(float* pUpX, float* pUpY, float* pUpZ) const;

    bool isDirty() const { return m_bDirty; }
    void setDirty(bool bValue) { m_bDirty = bValue; }
    // The cached viewing matrix (as of the last locate or restore).
    const kmMat4& getLookupMatrix() const { return m_lookupMatrix; }

private:
    float m_fEyeX, m_fEyeY, m_fEyeZ;
    float m_fCenterX, m_fCenterY, m_fCenterZ;
    float m_fUpX, m_fUpY, m_fUpZ;
    bool m_bDirty;
    kmMat4 m_lookupMatrix;
};

} // namespace engine2d
