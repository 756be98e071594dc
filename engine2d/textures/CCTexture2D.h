// One two-dimensional GL texture and what the engine needs to draw from it:
// its pixel format, its size in pixels, the part of it the image fills (the
// content size and the largest texture coordinates), whether its colours are
// premultiplied, whether it has mipmaps, and the program it draws itself
// with.
//
// Textures are made from decoded images (files and text), from raw pixels
// (render targets and grids, which choose their own sizes) and from PVR
// files. Nothing rounds a size to a power of two. Each initialiser is meant
// for a new texture; the texture cache's reload is the one place that
// initialises a texture again, which replaces its GL texture.
//
// Nothing is printed: an image that is missing, holds no pixels or is larger
// than the configuration's maximum texture size gives false and no GL
// texture (the maximum is 0, so every image is too large, until a GL view
// has been installed in the director).
//
// Main thread only: everything here issues GL calls or reads the
// process-wide settings.
#pragma once

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "ccTypes.h"
#include "shaders/ccGL.h"

#include <vector>

namespace engine2d {

class CCGLProgram;
class CCImage;

// Pixel formats of textures (the values are part of the configuration; any
// other value is an unknown format).
enum CCTexture2DPixelFormat : int {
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

// Filters and wrap modes of a texture, in the order setTexParameters applies
// them.
struct CCTextureParams {
    GLuint minFilter;
    GLuint magFilter;
    GLuint wrapS;
    GLuint wrapT;
};

class CCTexture2D : public CCObject {
public:
    CCTexture2D() = default;
    // Releases the program and deletes the GL texture.
    ~CCTexture2D() override;
    CCTexture2D(const CCTexture2D&) = delete;
    CCTexture2D& operator=(const CCTexture2D&) = delete;

    virtual CCTexture2DPixelFormat getPixelFormat() { return m_ePixelFormat; }
    virtual unsigned int getPixelsWide() { return m_uPixelsWide; }
    virtual unsigned int getPixelsHigh() { return m_uPixelsHigh; }
    // The GL texture name (0: none).
    virtual GLuint getName() { return m_uName; }
    virtual GLfloat getMaxS() { return m_fMaxS; }
    virtual void setMaxS(GLfloat maxS) { m_fMaxS = maxS; }
    virtual GLfloat getMaxT() { return m_fMaxT; }
    virtual void setMaxT(GLfloat maxT) { m_fMaxT = maxT; }
    // The content size in points: pixels / the director's content scale
    // factor.
    virtual CCSize getContentSize();
    virtual CCGLProgram* getShaderProgram() { return m_pShaderProgram; }
    // Retains the new program, then releases the old one.
    virtual void setShaderProgram(CCGLProgram* program);

    // The content size in pixels, as stored.
    const CCSize& getContentSizeInPixels() const { return m_tContentSize; }
    bool hasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    bool hasMipmaps() const { return m_bHasMipmaps; }

    // A new GL texture of pixelsWide x pixelsHigh pixels in the format, with
    // linear filtering and edges clamped, showing contentSize pixels of it.
    // PVRTC formats upload nothing. Always true.
    bool initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                      unsigned int pixelsHigh, const CCSize& contentSize);
    // The image's pixels in the default alpha pixel format (images with
    // alpha) or RGB888 / RGB565 (images without). False without an image,
    // without pixels, or when a side exceeds the maximum texture size.
    bool initWithImage(CCImage* image);
    // The conversion and upload behind initWithImage (no size check).
    bool initPremultipliedATextureWithImage(CCImage* image, unsigned int width, unsigned int height);

    // initWithImage in parts, for an upload spread over several calls: the
    // GL texture initWithImage makes for the image (its format, size,
    // filters and alpha), its storage allocated but none of its pixels in
    // place; false, with no GL texture, wherever initWithImage is false.
    bool initStorageWithImage(CCImage* image);
    // Puts rows [firstRow, firstRow + rowCount) of the image (rows top down,
    // as initWithImage uploads them), converted to the texture's format,
    // into the storage initStorageWithImage made for that image; rows past
    // its last are left out. Returns the rows put in place: 0 for a texture
    // without such storage, an image of another size, or a first row past
    // the last. Once every row is in place, the texture holds exactly what
    // initWithImage gives.
    unsigned int uploadImageRows(CCImage* image, unsigned int firstRow, unsigned int rowCount);

    // Text as rendered by CCImage::initWithString, exactly as large as the
    // text, centred, at the top.
    bool initWithString(const char* text, const char* fontName, float fontSize);
    // Text in a box of the dimensions (0 or less: the text's own size).
    // False for a vertical alignment outside 0-2 or text that cannot be
    // rendered.
    bool initWithStringAlign(const char* text, const char* fontName, float fontSize, const CCSize& dimensions,
                             CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment);
    // Rendering from a font definition is not available: always false.
    bool initWithStringDefinition(const char* text, ccFontDefinition* textDefinition);

    // The GL texture of a PVR file (plain, ".ccz" or ".gz"); false when the
    // file cannot be read or is refused.
    bool initWithPVRFile(const char* file);
    // ETC files cannot be loaded: always false.
    bool initWithETCFile(const char* file);

    // Asks GL for the whole mipmap chain of the texture.
    void generateMipmap();
    // Binds the texture and sets its filters and wrap modes.
    void setTexParameters(const CCTextureParams& texParams);
    // Nearest filtering (nearest mipmap when there are mipmaps); the wrap
    // modes stay as they are.
    void setAliasTexParameters();
    // Linear filtering (nearest mipmap when there are mipmaps); the wrap
    // modes stay as they are.
    void setAntiAliasTexParameters();

    // Draws the whole content with its lower-left corner at the point, one
    // unit per pixel, under the current matrices. Counts no draw call.
    void drawAtPoint(const CCPoint& point);
    // Draws the whole content stretched into the rectangle.
    void drawInRect(const CCRect& rect);

    // "<CCTexture2D | Name = .. | Dimensions = .. x .. | Coordinates = (.., ..)>",
    // autoreleased.
    const char* description();
    // The name of the texture's pixel format ("RGBA8888" ...); null for an
    // unknown value.
    const char* stringForFormat();
    // Bits per pixel of the format (RGB888 counts 32), -1 for an unknown one.
    static int bitsPerPixelForFormat(CCTexture2DPixelFormat format);
    int bitsPerPixelForOwnFormat() { return bitsPerPixelForFormat(m_ePixelFormat); }

    // For owners of pixel data: frees malloc'ed data / hands it back as is.
    static void releaseData(void* data);
    static void* keepData(void* data, unsigned int length);

    // The format new textures with alpha get (RGBA8888 at start).
    static void setDefaultAlphaPixelFormat(CCTexture2DPixelFormat format);
    static CCTexture2DPixelFormat defaultAlphaPixelFormat();
    // Whether PVR textures are taken as having premultiplied alpha.
    static void PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);
    static bool PVRImagesHavePremultipliedAlphaValue();

    // The GL_UNPACK_ALIGNMENT for rows of the format, width pixels wide:
    // 8, 4 or 2 when the row's bytes are a multiple of it, else 1. RGB888
    // rows count 3 bytes a pixel.
    static GLint unpackAlignmentFor(CCTexture2DPixelFormat format, unsigned int width);
    // Converts count 4-byte R, G, B, A pixels into the format: 16-bit words
    // (RGB565, RGBA4444, RGB5A1; native byte order, as GL reads them), one
    // alpha byte (A8) or three colour bytes (RGB888). False, with out left
    // empty, for the formats that upload the 4-byte pixels as they are.
    static bool convertRGBA8888Pixels(const unsigned char* rgba, size_t count, CCTexture2DPixelFormat format,
                                      std::vector<unsigned char>* out);

private:
    // The image has pixels and no side over the maximum texture size.
    static bool fitsMaximumSize(CCImage* image);
    // The image holds width x height 4-byte pixels.
    static bool holdsPixels(CCImage* image, unsigned int width, unsigned int height);
    // The format a texture of the image gets: the default alpha format, or
    // RGB888 / RGB565 for images without alpha.
    static CCTexture2DPixelFormat pixelFormatForImage(CCImage* image);
    // The program of the texture's own drawing, from the shader cache.
    void useDefaultShaderProgram();
    void drawQuad(const GLfloat* vertices);

    CCTexture2DPixelFormat m_ePixelFormat = kCCTexture2DPixelFormat_RGBA8888;
    unsigned int m_uPixelsWide = 0;
    unsigned int m_uPixelsHigh = 0;
    GLuint m_uName = 0;
    GLfloat m_fMaxS = 0.0f;
    GLfloat m_fMaxT = 0.0f;
    CCSize m_tContentSize;
    bool m_bHasPremultipliedAlpha = false;
    bool m_bHasMipmaps = false;
    CCGLProgram* m_pShaderProgram = nullptr;
};

} // namespace engine2d
