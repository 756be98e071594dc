/*
 * Makes OpenGL textures from pixels, images, text and PVR files, and draws them as quads. Images
 * and rendered text pass a size check and a conversion from RGBA to the target format, then reach
 * initWithData, which replaces the GL texture and resets its measurements, flags and shader
 * program. For loading in steps, initStorageWithImage makes an unfilled texture and
 * uploadImageRows then fills it in bands. Two process-wide settings, the format for images with
 * alpha and the premultiplied flag for PVR files, are read when a texture is made, so existing
 * textures keep what they had. The GL work needs a current context on the calling thread.
 */
#include "textures/CCTexture2D.h"

#include "CCConfiguration.h"
#include "CCDirector.h"
#include "ccMacros.h"
#include "cocoa/CCString.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "textures/CCImage.h"
#include "textures/CCTexturePVR.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace engine2d {

namespace {

CCTexture2DPixelFormat s_defaultAlphaPixelFormat = kCCTexture2DPixelFormat_Default;
bool s_PVRHaveAlphaPremultiplied = false;

// A float box size or font size as a whole number, towards zero; values
// that no int holds (and NaN) become 0 or the nearest limit.
int truncatedToInt(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // INT_MAX rounds up to 2147483648 as a float, so equality must be caught as well; the next
    // smaller float fits an int.
    if (value >= static_cast<float>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<float>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// Stores the value in the machine's own byte order, in which GL reads packed shorts. memcpy is
// used because the target is a plain byte buffer.
void put16(unsigned char* out, std::uint16_t value)
{
    std::memcpy(out, &value, sizeof value);
}

// The GL format and type a pixel format is uploaded in; false (format 0)
// for the formats uploaded otherwise (PVRTC) or not at all.
bool glFormatFor(CCTexture2DPixelFormat pixelFormat, GLenum* format, GLenum* type)
{
    *format = 0;
    *type = GL_UNSIGNED_BYTE;
    // The packed 16-bit formats differ from the 8-bit ones in type, not just in format: RGB565 is
    // GL_RGB with three channels in one short.
    switch (pixelFormat) {
    case kCCTexture2DPixelFormat_RGBA8888:
        *format = GL_RGBA;
        break;
    case kCCTexture2DPixelFormat_RGB888:
        *format = GL_RGB;
        break;
    case kCCTexture2DPixelFormat_RGB565:
        *format = GL_RGB;
        *type = GL_UNSIGNED_SHORT_5_6_5;
        break;
    case kCCTexture2DPixelFormat_A8:
        *format = GL_ALPHA;
        break;
    case kCCTexture2DPixelFormat_I8:
        *format = GL_LUMINANCE;
        break;
    case kCCTexture2DPixelFormat_AI88:
        *format = GL_LUMINANCE_ALPHA;
        break;
    case kCCTexture2DPixelFormat_RGBA4444:
        *format = GL_RGBA;
        *type = GL_UNSIGNED_SHORT_4_4_4_4;
        break;
    case kCCTexture2DPixelFormat_RGB5A1:
        *format = GL_RGBA;
        *type = GL_UNSIGNED_SHORT_5_5_5_1;
        break;
    default:
        // PVRTC data (and any other value) is not uploaded here.
        break;
    }
    return *format != 0;
}

} // namespace

CCTexture2D::~CCTexture2D()
{
    CC_SAFE_RELEASE(m_pShaderProgram);
    // The name is 0 when no texture was ever made.
    if (m_uName) {
        ccGLDeleteTexture(m_uName);
    }
}

// The stored size is in pixels and the result is in points: 256 pixels at a scale factor of 2 give
// 128.
CCSize CCTexture2D::getContentSize()
{
    const float scale = CCDirector::sharedDirector()->getContentScaleFactor();
    return CCSize(m_tContentSize.width / scale, m_tContentSize.height / scale);
}

void CCTexture2D::setShaderProgram(CCGLProgram* program)
{
    // Retained before the old one is released, so setting the same program again cannot destroy it
    // in between. Null is accepted and leaves drawQuad with nothing to do.
    CC_SAFE_RETAIN(program);
    CC_SAFE_RELEASE(m_pShaderProgram);
    m_pShaderProgram = program;
}

void CCTexture2D::useDefaultShaderProgram()
{
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture));
}

// ------------------------------------------------------------ pixel formats

int CCTexture2D::bitsPerPixelForFormat(CCTexture2DPixelFormat format)
{
    switch (format) {
    case kCCTexture2DPixelFormat_RGBA8888:
    case kCCTexture2DPixelFormat_RGB888:
        // For RGB888 this is not the size of the converted data, which takes 3 bytes a pixel; code
        // that computes row lengths must allow for that, as unpackAlignmentFor does.
        return 32;
    case kCCTexture2DPixelFormat_RGB565:
    case kCCTexture2DPixelFormat_AI88:
    case kCCTexture2DPixelFormat_RGBA4444:
    case kCCTexture2DPixelFormat_RGB5A1:
        return 16;
    case kCCTexture2DPixelFormat_A8:
    case kCCTexture2DPixelFormat_I8:
        return 8;
    case kCCTexture2DPixelFormat_PVRTC4:
        return 4;
    case kCCTexture2DPixelFormat_PVRTC2:
        return 2;
    }
    // Any value outside the list; unpackAlignmentFor tests for it before calculating.
    return -1;
}

const char* CCTexture2D::stringForFormat()
{
    switch (m_ePixelFormat) {
    case kCCTexture2DPixelFormat_RGBA8888:
        return "RGBA8888";
    case kCCTexture2DPixelFormat_RGB888:
        return "RGB888";
    case kCCTexture2DPixelFormat_RGB565:
        return "RGB565";
    case kCCTexture2DPixelFormat_A8:
        return "A8";
    case kCCTexture2DPixelFormat_I8:
        return "I8";
    case kCCTexture2DPixelFormat_AI88:
        return "AI88";
    case kCCTexture2DPixelFormat_RGBA4444:
        return "RGBA4444";
    case kCCTexture2DPixelFormat_RGB5A1:
        return "RGB5A1";
    case kCCTexture2DPixelFormat_PVRTC4:
        return "PVRTC4";
    case kCCTexture2DPixelFormat_PVRTC2:
        return "PVRTC2";
    }
    // A format outside the list has no name, so the result can be null.
    return nullptr;
}

GLint CCTexture2D::unpackAlignmentFor(CCTexture2DPixelFormat format, unsigned int width)
{
    // RGB888 rows hold three bytes a pixel, although the format counts 32 bits.
    const int bits = format == kCCTexture2DPixelFormat_RGB888 ? 24 : bitsPerPixelForFormat(format);
    if (bits <= 0) {
        return 1;
    }
    // Rows are packed without padding, while GL rounds the start of each row up to the unpack
    // alignment. The alignment must therefore divide the row length, or the picture is skewed.
    // RGB565 at width 6 has 12-byte rows and gives 4; RGB888 at width 5 has 15-byte rows and gives
    // 1.
    const std::uint64_t rowBytes = std::uint64_t(width) * std::uint64_t(bits) / 8;
    if (rowBytes % 8 == 0) {
        return 8;
    }
    if (rowBytes % 4 == 0) {
        return 4;
    }
    if (rowBytes % 2 == 0) {
        return 2;
    }
    return 1;
}

// False means that nothing was converted and out is empty; the callers then upload the source
// pixels themselves, which is how RGBA8888 passes through without a copy.
bool CCTexture2D::convertRGBA8888Pixels(const unsigned char* rgba, size_t count, CCTexture2DPixelFormat format,
                                        std::vector<unsigned char>* out)
{
    out->clear();
    switch (format) {
    case kCCTexture2DPixelFormat_RGB565:
        out->resize(count * 2);
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* p = rgba + i * 4;
            // Keeps the top 5, 6 and 5 bits with red highest. The colour (255, 128, 0) gives 31,
            // 32 and 0, packed as 0xFC00.
            put16(out->data() + i * 2, static_cast<std::uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) |
                                                                  (p[2] >> 3)));
        }
        return true;
    case kCCTexture2DPixelFormat_RGBA4444:
        out->resize(count * 2);
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* p = rgba + i * 4;
            // Keeps the top four bits of each channel: (255, 128, 0, 128) becomes 0xF808.
            put16(out->data() + i * 2, static_cast<std::uint16_t>(((p[0] >> 4) << 12) | ((p[1] >> 4) << 8) |
                                                                  ((p[2] >> 4) << 4) | (p[3] >> 4)));
        }
        return true;
    case kCCTexture2DPixelFormat_RGB5A1:
        out->resize(count * 2);
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* p = rgba + i * 4;
            // Alpha shrinks to its top bit, so 128 and above is opaque and 127 and below is
            // transparent. (255, 128, 0, 128) becomes 0xFC01.
            put16(out->data() + i * 2, static_cast<std::uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 3) << 6) |
                                                                  ((p[2] >> 3) << 1) | (p[3] >> 7)));
        }
        return true;
    case kCCTexture2DPixelFormat_A8:
        // Just the alpha byte survives; the colours are dropped.
        out->resize(count);
        for (size_t i = 0; i < count; ++i) {
            (*out)[i] = rgba[i * 4 + 3];
        }
        return true;
    case kCCTexture2DPixelFormat_RGB888:
        out->resize(count * 3);
        for (size_t i = 0; i < count; ++i) {
            // Alpha is cut off without blending, so premultiplied colours stay darkened by it.
            std::memcpy(out->data() + i * 3, rgba + i * 4, 3);
        }
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------------- upload

bool CCTexture2D::initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                               unsigned int pixelsHigh, const CCSize& contentSize)
{
    // Must be set before the upload below, which reads data with it. A null data pointer reserves
    // storage whose contents are undefined until rows are uploaded.
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignmentFor(pixelFormat, pixelsWide));

    // A reload replaces the GL texture; the old one goes.
    if (m_uName) {
        ccGLDeleteTexture(m_uName);
        m_uName = 0;
    }
    glGenTextures(1, &m_uName);
    ccGLBindTexture2D(m_uName);
    // GL's default minifying filter expects mipmaps; with just the base level uploaded, the
    // texture would be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps the opposite edge from bleeding in under linear filtering. OpenGL ES 2 also
    // requires it for sides that are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    GLenum format = 0;
    GLenum type = GL_UNSIGNED_BYTE;
    glFormatFor(pixelFormat, &format, &type);
    if (format != 0) {
        // The internal format repeats the pixel format because OpenGL ES 2 demands that the two
        // match.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(pixelsWide),
                     static_cast<GLsizei>(pixelsHigh), 0, format, type, data);
    }

    m_tContentSize = contentSize;
    m_uPixelsWide = pixelsWide;
    m_uPixelsHigh = pixelsHigh;
    m_ePixelFormat = pixelFormat;
    // The part of the texture that holds content: 100 pixels of content in a texture 128 wide give
    // 0.78125. A zero side gives 0 instead of a division by zero.
    m_fMaxS = pixelsWide ? contentSize.width / static_cast<float>(pixelsWide) : 0.0f;
    m_fMaxT = pixelsHigh ? contentSize.height / static_cast<float>(pixelsHigh) : 0.0f;
    // Pixels given directly count as straight. Callers that know better must set the flag after
    // this method returns.
    m_bHasPremultipliedAlpha = false;
    m_bHasMipmaps = false;
    // Also replaces a program set by the user, so a custom one has to be set again after a reload.
    useDefaultShaderProgram();
    return true;
}

bool CCTexture2D::initWithImage(CCImage* image)
{
    // This check also rejects a null image, so the calls on image below it are valid.
    if (!fitsMaximumSize(image)) {
        return false;
    }
    return initPremultipliedATextureWithImage(image, image->getWidth(), image->getHeight());
}

bool CCTexture2D::fitsMaximumSize(CCImage* image)
{
    if (!image || !image->getData()) {
        return false;
    }
    const unsigned int width = image->getWidth();
    const unsigned int height = image->getHeight();
    const int maxTextureSize = CCConfiguration::sharedConfiguration()->getMaxTextureSize();
    // A limit of 0 or less refuses every image; testing for that first also makes the casts to
    // unsigned exact.
    return maxTextureSize > 0 && width <= static_cast<unsigned int>(maxTextureSize) &&
           height <= static_cast<unsigned int>(maxTextureSize);
}

// The product is taken in 64 bits: 65536 x 65536 x 4 would wrap to 0 in 32 bits and pass for any
// image.
bool CCTexture2D::holdsPixels(CCImage* image, unsigned int width, unsigned int height)
{
    // The image holds width x height 4-byte pixels; a larger size would read
    // past them.
    return image && image->getData() &&
           std::uint64_t(width) * height * 4 <= static_cast<std::uint64_t>(image->getDataLen());
}

CCTexture2DPixelFormat CCTexture2D::pixelFormatForImage(CCImage* image)
{
    // The initialisers of CCImage set has-alpha on success, so even an opaque JPEG takes the
    // default alpha format here. The image must not be null; callers check that first.
    if (image->hasAlpha()) {
        return s_defaultAlphaPixelFormat;
    }
    return image->getBitsPerComponent() >= 8 ? kCCTexture2DPixelFormat_RGB888 : kCCTexture2DPixelFormat_RGB565;
}

bool CCTexture2D::initPremultipliedATextureWithImage(CCImage* image, unsigned int width, unsigned int height)
{
    // Tests just that the image holds enough pixels; the limit of the GL implementation is checked
    // by initWithImage beforehand.
    if (!holdsPixels(image, width, height)) {
        return false;
    }
    const CCTexture2DPixelFormat pixelFormat = pixelFormatForImage(image);
    // Declared outside the if because pixels may point into it until the upload is done.
    std::vector<unsigned char> converted;
    const unsigned char* pixels = image->getData();
    if (convertRGBA8888Pixels(pixels, size_t(width) * height, pixelFormat, &converted)) {
        pixels = converted.data();
    }
    initWithData(pixels, pixelFormat, width, height, CCSize(static_cast<float>(width), static_cast<float>(height)));
    // Set after initWithData, which resets the flag to false.
    m_bHasPremultipliedAlpha = image->isPremultipliedAlpha();
    return true;
}

bool CCTexture2D::initStorageWithImage(CCImage* image)
{
    if (!fitsMaximumSize(image) || !holdsPixels(image, image->getWidth(), image->getHeight())) {
        return false;
    }
    const unsigned int width = image->getWidth();
    const unsigned int height = image->getHeight();
    // The pixel format is fixed here and stored, so later bands are converted to it even if the
    // default format changes in the meantime.
    initWithData(nullptr, pixelFormatForImage(image), width, height,
                 CCSize(static_cast<float>(width), static_cast<float>(height)));
    m_bHasPremultipliedAlpha = image->isPremultipliedAlpha();
    return true;
}

// Returns the number of rows uploaded, so a caller can add it to firstRow and stop at 0. A texture
// 100 rows high in bands of 32 gives 32, 32, 32, 4 and then 0.
unsigned int CCTexture2D::uploadImageRows(CCImage* image, unsigned int firstRow, unsigned int rowCount)
{
    GLenum format = 0;
    GLenum type = GL_UNSIGNED_BYTE;
    // The image must have exactly the texture's size, since its rows are addressed by the
    // texture's width. Formats without a GL upload format are refused as well.
    if (!m_uName || !glFormatFor(m_ePixelFormat, &format, &type) || !image || image->getWidth() != m_uPixelsWide ||
        image->getHeight() != m_uPixelsHigh || !holdsPixels(image, m_uPixelsWide, m_uPixelsHigh) ||
        firstRow >= m_uPixelsHigh) {
        return 0;
    }
    const unsigned int width = m_uPixelsWide;
    // firstRow is below the height here, so the subtraction cannot wrap, whereas firstRow +
    // rowCount could.
    const unsigned int rows = std::min(rowCount, m_uPixelsHigh - firstRow);
    std::vector<unsigned char> converted;
    // The source is 4-byte RGBA whatever the texture's format: row 2 at width 100 starts at byte
    // 800.
    const unsigned char* pixels = image->getData() + size_t(firstRow) * width * 4;
    if (convertRGBA8888Pixels(pixels, size_t(width) * rows, m_ePixelFormat, &converted)) {
        pixels = converted.data();
    }
    // Other uploads may have changed both since the storage was made.
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignmentFor(m_ePixelFormat, width));
    ccGLBindTexture2D(m_uName);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(firstRow), static_cast<GLsizei>(width),
                    static_cast<GLsizei>(rows), format, type, pixels);
    return rows;
}

// --------------------------------------------------------------------- text

bool CCTexture2D::initWithString(const char* text, const char* fontName, float fontSize)
{
    // A box of 0 x 0 makes the image take the text's own size.
    return initWithStringAlign(text, fontName, fontSize, CCSize(0, 0), kCCTextAlignmentCenter,
                               kCCVerticalTextAlignmentTop);
}

bool CCTexture2D::initWithStringAlign(const char* text, const char* fontName, float fontSize,
                                      const CCSize& dimensions, CCTextAlignment hAlignment,
                                      CCVerticalTextAlignment vAlignment)
{
    // The image's alignment code: vertical in the high four bits, horizontal
    // in the low four.
    int align = 0;
    // Top with centre gives 0x10 + 3 = 0x13, the image's kAlignTop. An unknown vertical value is
    // refused before anything is created, while an unknown horizontal one counts as right.
    switch (vAlignment) {
    case kCCVerticalTextAlignmentTop:
        align = 0x10;
        break;
    case kCCVerticalTextAlignmentCenter:
        align = 0x30;
        break;
    case kCCVerticalTextAlignmentBottom:
        align = 0x20;
        break;
    default:
        return false;
    }
    switch (hAlignment) {
    case kCCTextAlignmentLeft:
        align += 1;
        break;
    case kCCTextAlignmentCenter:
        align += 3;
        break;
    default:
        align += 2;
        break;
    }

    auto* image = new CCImage();
    // Truncation matters for small boxes: a width of 0.9 becomes 0, which means no wrapping and
    // the text's own width.
    if (!image->initWithString(text, truncatedToInt(dimensions.width), truncatedToInt(dimensions.height),
                               static_cast<CCImage::ETextAlign>(align), fontName, truncatedToInt(fontSize))) {
        image->release();
        return false;
    }
    const bool ok = initWithImage(image);
    // GL has copied the pixels during the upload, so the image is no longer needed.
    image->release();
    return ok;
}

bool CCTexture2D::initWithStringDefinition(const char* text, ccFontDefinition* textDefinition)
{
    (void)text;
    (void)textDefinition;
    return false;
}

// ---------------------------------------------------------------- PVR, ETC

bool CCTexture2D::initWithPVRFile(const char* file)
{
    auto* pvr = new CCTexturePVR();
    // Nothing of this texture has been touched yet, so a failed load leaves it as it was.
    if (!pvr->initWithContentsOfFile(file)) {
        return false; // the loader has released itself
    }
    // The GL texture is ours from here on.
    pvr->setRetainName(true);
    if (m_uName) {
        ccGLDeleteTexture(m_uName);
    }
    // The values must be taken from the loader before its release below.
    m_uName = pvr->getName();
    // The content fills the whole texture here, unlike in initWithData, where it may cover a part.
    m_fMaxS = 1.0f;
    m_fMaxT = 1.0f;
    m_uPixelsWide = pvr->getWidth();
    m_uPixelsHigh = pvr->getHeight();
    m_tContentSize = CCSize(static_cast<float>(m_uPixelsWide), static_cast<float>(m_uPixelsHigh));
    // Comes from the process-wide setting, not from the file, so PVRImagesHavePremultipliedAlpha
    // must be called before loading.
    m_bHasPremultipliedAlpha = s_PVRHaveAlphaPremultiplied;
    m_ePixelFormat = pvr->getFormat();
    m_bHasMipmaps = pvr->getNumberOfMipmaps() > 1;
    // Its own drawing needs a program like every other texture's.
    useDefaultShaderProgram();
    pvr->release();
    return true;
}

bool CCTexture2D::initWithETCFile(const char* file)
{
    auto* etc = new CCTextureETC();
    const bool ok = etc->initWithFile(file);
    etc->release();
    return ok;
}

// ------------------------------------------------------ mipmaps, parameters

void CCTexture2D::generateMipmap()
{
    if (!m_uName) {
        return;
    }
    ccGLBindTexture2D(m_uName);
    glGenerateMipmap(GL_TEXTURE_2D);
    // Just records that the levels exist. The minifying filter is unchanged, so they come into use
    // once a filter that reads mipmaps is set, for example by setAntiAliasTexParameters.
    m_bHasMipmaps = true;
}

// The values go straight to GL and are not stored here, so they are lost when initWithData makes a
// new texture. A minifying filter that uses mipmaps needs generateMipmap or a file with several
// levels.
void CCTexture2D::setTexParameters(const CCTextureParams& texParams)
{
    ccGLBindTexture2D(m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(texParams.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(texParams.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(texParams.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(texParams.wrapT));
}

void CCTexture2D::setAliasTexParameters()
{
    ccGLBindTexture2D(m_uName);
    // The choice depends on the mipmap flag at this moment, so call this again after
    // generateMipmap to have the levels used.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_bHasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void CCTexture2D::setAntiAliasTexParameters()
{
    ccGLBindTexture2D(m_uName);
    // The mipmap variant picks the nearest level and filters linearly within it, without blending
    // two levels. Magnification never uses mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_bHasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// ------------------------------------------------------------------ drawing

void CCTexture2D::drawAtPoint(const CCPoint& point)
{
    // Recovers the content size in pixels: 128 x 0.78125 = 100. The content scale factor is not
    // applied.
    const GLfloat width = static_cast<GLfloat>(m_uPixelsWide) * m_fMaxS;
    const GLfloat height = static_cast<GLfloat>(m_uPixelsHigh) * m_fMaxT;
    const GLfloat vertices[] = {
        point.x, point.y, point.x + width, point.y, point.x, point.y + height, point.x + width, point.y + height,
    };
    drawQuad(vertices);
}

void CCTexture2D::drawInRect(const CCRect& rect)
{
    const GLfloat x = rect.origin.x;
    const GLfloat y = rect.origin.y;
    const GLfloat w = rect.size.width;
    const GLfloat h = rect.size.height;
    // The corner order, two at y and then two at y + h, must match the texture coordinates in
    // drawQuad.
    const GLfloat vertices[] = {x, y, x + w, y, x, y + h, x + w, y + h};
    drawQuad(vertices);
}

void CCTexture2D::drawQuad(const GLfloat* vertices)
{
    // A texture that was never made has nothing to draw with.
    if (!m_pShaderProgram) {
        return;
    }
    // Texture row 0 is the image's top row, so the first two corners, at the lower y, get m_fMaxT.
    // With y pointing up the picture stands upright.
    const GLfloat coordinates[] = {0.0f, m_fMaxT, m_fMaxS, m_fMaxT, 0.0f, 0.0f, m_fMaxS, 0.0f};

    ccGLEnableVertexAttribs(ccAttribFlagPosition | ccAttribFlagTexCoords);
    // The program must be in use before its uniforms are set, because GL writes them to the
    // current program.
    m_pShaderProgram->use();
    m_pShaderProgram->setUniformsForBuiltins();
    ccGLBindTexture2D(m_uName);

    // Client-side arrays: no vertex buffer may be bound, or the pointers
    // would be taken as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // GL reads both arrays during glDrawArrays, so they have to stay alive until that call; the
    // callers' local arrays do.
    glVertexAttribPointer(ccAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(ccAttribTexCoords, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// -------------------------------------------------------- descriptions, data

const char* CCTexture2D::description()
{
    // The characters belong to the CCString made here, so a caller that wants to keep them must
    // copy them.
    return CCString::createWithFormat("<CCTexture2D | Name = %u | Dimensions = %u x %u | Coordinates = (%.2f, %.2f)>",
                                      m_uName, m_uPixelsWide, m_uPixelsHigh, static_cast<double>(m_fMaxS),
                                      static_cast<double>(m_fMaxT))
        ->getCString();
}

// The block must come from malloc; memory from new[] must not be passed.
void CCTexture2D::releaseData(void* data)
{
    std::free(data);
}

// Hands back the same pointer without a copy, so the block must live as long as the result is
// used.
void* CCTexture2D::keepData(void* data, unsigned int length)
{
    (void)length;
    return data;
}

// --------------------------------------------------------- process settings

void CCTexture2D::setDefaultAlphaPixelFormat(CCTexture2DPixelFormat format)
{
    // Applies to textures made from images afterwards. The 16-bit formats halve the memory of
    // RGBA8888 at the cost of colour depth.
    s_defaultAlphaPixelFormat = format;
}

CCTexture2DPixelFormat CCTexture2D::defaultAlphaPixelFormat()
{
    return s_defaultAlphaPixelFormat;
}

void CCTexture2D::PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied)
{
    // Read by initWithPVRFile on each load, so files with different alpha need the setting
    // switched between loads.
    s_PVRHaveAlphaPremultiplied = haveAlphaPremultiplied;
}

bool CCTexture2D::PVRImagesHavePremultipliedAlphaValue()
{
    return s_PVRHaveAlphaPremultiplied;
}

} // namespace engine2d
