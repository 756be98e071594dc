// Loaders of texture files: PVR containers (versions 2 and 3, stored plain,
// in a CCZ wrapper or gzip-compressed) and ETC files, which this platform
// cannot load.
//
// A PVR load reads the file, checks the header, lists the levels (the base
// image and its mipmaps) and uploads all of them into one GL texture. Only
// uncompressed pixel formats are accepted. The reading and listing
// (unpackPVRv2Data, unpackPVRv3Data) work on bytes alone and issue no GL
// call, so they can run without a GL context; createGLTexture uploads.
//
// Files are outside input. A file is refused whole when its header is
// unknown, its size is 0 in either direction, it declares more than 16
// levels (version 3) or metadata beyond its end, or a level does not lie
// wholly inside its bytes; a version 2 file takes its levels only from the
// bytes it holds, stopping after the 1 x 1 level or at 16. A file with no
// level fails. Nothing is printed, and a failed upload leaves no GL texture.
//
// Main thread only (reading, decompression and upload happen in one call).
#pragma once

#include "cocoa/CCObject.h"
#include "shaders/ccGL.h"
#include "textures/CCTexture2D.h"

namespace engine2d {

// Most levels a PVR texture can have.
inline constexpr unsigned int CC_PVRMIPMAP_MAX = 16;

// One level of a PVR file: where its pixels lie in the file's bytes.
struct CCTexturePVRMipmap {
    unsigned char* address;
    unsigned int len;
};

// How the pixels of one PVR pixel format go to GL.
struct CCPVRPixelFormatInfo {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    unsigned int bpp;
    bool compressed;
    bool alpha;
    CCTexture2DPixelFormat ccPixelFormat;
};

// What the GL driver accepts, which decides whether some files load.
struct CCPVRCapabilities {
    bool supportsNPOT;
    bool supportsBGRA8888;
    // The facts the configuration gathered from the driver.
    static CCPVRCapabilities fromConfiguration();
};

class CCTexturePVR : public CCObject {
public:
    CCTexturePVR() = default;
    // Deletes the GL texture unless setRetainName(true) handed it over.
    ~CCTexturePVR() override;
    CCTexturePVR(const CCTexturePVR&) = delete;
    CCTexturePVR& operator=(const CCTexturePVR&) = delete;

    // Reads the file (through the CCZ or gzip reader when its name ends in
    // ".ccz" or ".gz", in any case), lists its levels and uploads them.
    // On failure the loader releases itself: the caller must not touch it
    // again.
    bool initWithContentsOfFile(const char* path);
    // A new autoreleased loader of the file, or null.
    static CCTexturePVR* create(const char* path);

    // Accept and list a version 2 / version 3 file held in data (which must
    // stay alive until the upload). The first pair asks the configuration
    // what the driver supports. No GL call.
    bool unpackPVRv2Data(unsigned char* data, unsigned long len);
    bool unpackPVRv3Data(unsigned char* data, unsigned long len);
    bool unpackPVRv2Data(unsigned char* data, unsigned long len, const CCPVRCapabilities& capabilities);
    bool unpackPVRv3Data(unsigned char* data, unsigned long len, const CCPVRCapabilities& capabilities);
    // Uploads every listed level into a new GL texture; false (and no GL
    // texture) when there is no level or GL reports an error.
    bool createGLTexture();

    void setRetainName(bool retainName) { m_bRetainName = retainName; }
    GLuint getName() const { return m_uName; }
    unsigned int getWidth() const { return m_uWidth; }
    unsigned int getHeight() const { return m_uHeight; }
    CCTexture2DPixelFormat getFormat() const { return m_eFormat; }
    unsigned int getNumberOfMipmaps() const { return m_uNumberOfMipmaps; }
    bool hasAlpha() const { return m_bHasAlpha; }
    bool hasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    bool isForcePremultipliedAlpha() const { return m_bForcePremultipliedAlpha; }
    // Level i (below getNumberOfMipmaps) while the file's bytes are alive.
    const CCTexturePVRMipmap& getMipmap(unsigned int i) const { return m_asMipmaps[i]; }
    const CCPVRPixelFormatInfo* getPixelFormatInfo() const { return m_pPixelFormatInfo; }

private:
    // Back to the state of a new loader (the GL name and retain flag aside).
    void resetLevels();

    CCTexturePVRMipmap m_asMipmaps[CC_PVRMIPMAP_MAX] = {};
    unsigned int m_uNumberOfMipmaps = 0;
    unsigned int m_uWidth = 0;
    unsigned int m_uHeight = 0;
    GLuint m_uName = 0;
    bool m_bHasAlpha = false;
    bool m_bHasPremultipliedAlpha = false;
    bool m_bForcePremultipliedAlpha = false;
    bool m_bRetainName = false;
    CCTexture2DPixelFormat m_eFormat = kCCTexture2DPixelFormat_RGBA8888;
    const CCPVRPixelFormatInfo* m_pPixelFormatInfo = nullptr;
};

// The loader of ETC (".pkm") files, which this platform does not have: every
// load fails and the texture stays empty.
class CCTextureETC : public CCObject {
public:
    CCTextureETC() = default;

    bool initWithFile(const char* file);
    bool loadTexture(const char* file);

    GLuint getName() const { return m_uName; }
    unsigned int getWidth() const { return m_uWidth; }
    unsigned int getHeight() const { return m_uHeight; }

private:
    GLuint m_uName = 0;
    unsigned int m_uWidth = 0;
    unsigned int m_uHeight = 0;
};

} // namespace engine2d
