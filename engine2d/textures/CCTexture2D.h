// A GL texture and the process-wide texture settings.
//
// For now a placeholder: no texture with pixels is made yet (images decode,
// see CCImage, but nothing uploads them); the settings are kept so that
// configuration code can already set them. Main thread only.
#pragma once

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "shaders/ccGL.h"

namespace engine2d {

// Pixel formats of textures (the values are part of the configuration).
enum CCTexture2DPixelFormat {
    kCCTexture2DPixelFormat_RGBA8888 = 0,
    kCCTexture2DPixelFormat_RGB888 = 1,
    kCCTexture2DPixelFormat_RGB565 = 2,
    kCCTexture2DPixelFormat_A8 = 3,
    kCCTexture2DPixelFormat_I8 = 4,
    kCCTexture2DPixelFormat_AI88 = 5,
    kCCTexture2DPixelFormat_RGBA4444 = 6,
    kCCTexture2DPixelFormat_RGB5A1 = 7,
    kCCTexture2DPixelFormat_PVRTC4 = 8,
    kCCTexture2DPixelFormat_PVRTC2 = 9,
    kCCTexture2DPixelFormat_Default = kCCTexture2DPixelFormat_RGBA8888,
};

class CCTexture2D : public CCObject {
public:
    CCTexture2D() = default;

    // The format new textures with alpha get (RGBA8888 at start).
    static void setDefaultAlphaPixelFormat(CCTexture2DPixelFormat format);
    static CCTexture2DPixelFormat defaultAlphaPixelFormat();
    // Whether PVR images are taken as having premultiplied alpha.
    static void PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);
    static bool PVRImagesHavePremultipliedAlphaValue();

    bool hasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    // Content size in points / in pixels (zero: no pixels).
    CCSize getContentSize() const { return m_tContentSize; }
    const CCSize& getContentSizeInPixels() const { return m_tContentSize; }
    // The GL texture name (0: none).
    GLuint getName() const { return m_uName; }

private:
    GLuint m_uName = 0;
    CCSize m_tContentSize;
    bool m_bHasPremultipliedAlpha = false;
};

} // namespace engine2d
