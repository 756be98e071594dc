/*
 * Turns the bytes of a PVR file into one GL texture. A load runs in a fixed order: the file's
 * bytes are fetched (inflated first for two extensions), one of two header readers fills the level
 * table, the upload walks that table, and the bytes are freed. The level table holds pointers into
 * the file's buffer rather than copies, so the buffer must outlive the upload. Both readers look
 * formats up by row index in shared tables and start by clearing what an earlier attempt listed.
 * The ETC loader at the end refuses its input.
 */
#include "textures/CCTexturePVR.h"

#include "CCConfiguration.h"
#include "platform/CCFileUtils.h"
#include "shaders/ccGLStateCache.h"
#include "support/ccUtils.h"
#include "support/zip_support/ZipUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace engine2d {

namespace {

// The pixel formats a PVR file may hold, in the order they are searched.
// The first (BGRA) needs the driver's BGRA8888 support.
const CCPVRPixelFormatInfo kPixelFormats[] = {
    {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 32, false, true, kCCTexture2DPixelFormat_RGBA8888},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true, kCCTexture2DPixelFormat_RGBA8888},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true, kCCTexture2DPixelFormat_RGBA4444},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true, kCCTexture2DPixelFormat_RGB5A1},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false, kCCTexture2DPixelFormat_RGB565},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false, kCCTexture2DPixelFormat_RGB888},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false, kCCTexture2DPixelFormat_A8},
    {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false, kCCTexture2DPixelFormat_I8},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true, kCCTexture2DPixelFormat_AI88},
};
// The readers recognise the BGRA row by comparing pointers with this one, so that row must stay
// first in the table.
const CCPVRPixelFormatInfo* const kBGRA8888 = &kPixelFormats[0];

// Version 2 pixel types and version 3 pixel-format codes of those rows.
const std::uint32_t kV2PixelTypes[] = {0x1A, 0x12, 0x10, 0x11, 0x13, 0x15, 0x1B, 0x16, 0x17};
// Entry i of this table and of the version 2 table stands for row i of kPixelFormats. A row added,
// removed or moved there needs the same change at the same index in both.
const std::uint64_t kV3PixelFormats[] = {
    0x0808080861726762ull, 0x0808080861626772ull, 0x0404040461626772ull,
    0x0105050561626772ull, 0x0005060500626772ull, 0x0008080800626772ull,
    0x0000000800000061ull, 0x000000080000006Cull, 0x000008080000616Cull,
};

// Both versions are refused below this length, which is what makes the fixed header offsets read
// further down (the last ends at byte 52) stay inside the data.
constexpr unsigned long kHeaderLength = 52;
// Compared with the first four bytes read as little-endian, so the file starts with 0x50 0x56 0x52
// 0x03.
constexpr std::uint32_t kV3Version = 0x03525650;
constexpr std::uint32_t kV3PremultipliedFlag = 2;

// Built byte by byte, so the result depends neither on the host's byte order nor on the alignment
// of p. The bytes 34 00 00 00 give 52.
std::uint32_t readLE32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint64_t readLE64(const unsigned char* p)
{
    return std::uint64_t(readLE32(p)) | std::uint64_t(readLE32(p + 4)) << 32;
}

// The bytes of one level: width x height x bits per pixel / 8, in 64 bits.
// A size no 64-bit count holds comes out as the largest count, which no
// file's bytes can hold either.
std::uint64_t levelBytes(std::uint32_t width, std::uint32_t height, unsigned int bpp)
{
    // One factor is widened before multiplying: two 32-bit sizes always fit in 64 bits, while a
    // 32-bit product would wrap for 65536 x 65536 and give 0.
    const std::uint64_t pixels = std::uint64_t(width) * height;
    if (bpp != 0 && pixels > UINT64_MAX / bpp) {
        return UINT64_MAX;
    }
    return pixels * bpp / 8;
}

// The file name's own extension, lower-cased, without the dot ("" for none).
std::string ownExtension(const char* path)
{
    // The directory part goes first, so that a dot in a folder name does not count:
    // "packs.gz/tile" gives "", and "a/page.pvr.CCZ" gives "ccz".
    std::string name(path);
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return std::string();
    }
    std::string extension = name.substr(dot + 1);
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char may hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

CCPVRCapabilities CCPVRCapabilities::fromConfiguration()
{
    CCConfiguration* configuration = CCConfiguration::sharedConfiguration();
    // The two flags are filled by position and are both bool, so swapping them, or the struct's
    // fields, would still compile.
    return CCPVRCapabilities{configuration->supportsNPOT(), configuration->supportsBGRA8888()};
}

CCTexturePVR::~CCTexturePVR()
{
    // A name of 0 means that no texture was made or that a failed upload already deleted it.
    if (m_uName && !m_bRetainName) {
        ccGLDeleteTexture(m_uName);
    }
}

// Run on entry to each reader and again when a level turns out not to fit, so that a refused file
// never leaves a partial list for createGLTexture to upload.
void CCTexturePVR::resetLevels()
{
    std::memset(m_asMipmaps, 0, sizeof m_asMipmaps);
    m_uNumberOfMipmaps = 0;
    m_uWidth = 0;
    m_uHeight = 0;
    m_bHasAlpha = false;
    m_bHasPremultipliedAlpha = false;
    m_bForcePremultipliedAlpha = false;
    m_eFormat = kCCTexture2DPixelFormat_RGBA8888;
    m_pPixelFormatInfo = nullptr;
}

// ------------------------------------------------------------------ reading

bool CCTexturePVR::unpackPVRv2Data(unsigned char* data, unsigned long len)
{
    return unpackPVRv2Data(data, len, CCPVRCapabilities::fromConfiguration());
}

bool CCTexturePVR::unpackPVRv3Data(unsigned char* data, unsigned long len)
{
    return unpackPVRv3Data(data, len, CCPVRCapabilities::fromConfiguration());
}

bool CCTexturePVR::unpackPVRv2Data(unsigned char* data, unsigned long len, const CCPVRCapabilities& capabilities)
{
    resetLevels();
    // The length is tested before the tag, since the comparison reads bytes 44 to 47.
    if (!data || len < kHeaderLength || std::memcmp(data + 44, "PVR!", 4) != 0) {
        return false;
    }
    const std::uint32_t height = readLE32(data + 4);
    const std::uint32_t width = readLE32(data + 8);
    // Only the low byte selects the format; the other bits of this word are ignored.
    const std::uint32_t pixelType = readLE32(data + 16) & 0xFF;
    const std::uint32_t declaredLength = readLE32(data + 20);
    const std::uint32_t alphaMask = readLE32(data + 40);

    // A power of two is its own next power, so only other sizes are refused: 100 becomes 128 and
    // fails, 128 passes.
    if (!capabilities.supportsNPOT && (width != ccNextPOT(width) || height != ccNextPOT(height))) {
        return false;
    }
    const CCPVRPixelFormatInfo* info = nullptr;
    for (size_t i = 0; i < std::size(kV2PixelTypes); ++i) {
        if (kV2PixelTypes[i] == pixelType) {
            info = &kPixelFormats[i];
            break;
        }
    }
    if (!info || (info == kBGRA8888 && !capabilities.supportsBGRA8888) || width == 0 || height == 0) {
        return false;
    }

    // The levels come from the bytes the file holds, whatever the header
    // declares, and each must lie wholly inside them.
    const unsigned long dataLength = std::min<unsigned long>(declaredLength, len - kHeaderLength);
    // A 4 x 4 image at 32 bits with 84 bytes of data gives levels of 64, 16 and 4 bytes at offsets
    // 0, 64 and 80. With only 70 bytes, the second level needs 16 where 6 remain, and the whole
    // file is refused.
    unsigned long offset = 0;
    std::uint32_t levelWidth = width;
    std::uint32_t levelHeight = height;
    unsigned int count = 0;
    while (offset < dataLength && count < CC_PVRMIPMAP_MAX) {
        const std::uint64_t size = levelBytes(levelWidth, levelHeight, info->bpp);
        // Comparing with the bytes left avoids an overflow that offset + size could have; the loop
        // condition keeps the subtraction from going below zero.
        if (size > dataLength - offset) {
            resetLevels();
            return false;
        }
        m_asMipmaps[count].address = data + kHeaderLength + offset;
        m_asMipmaps[count].len = static_cast<unsigned int>(size);
        ++count;
        offset += static_cast<unsigned long>(size);
        // Without this stop, bytes left after the smallest level would be listed as further 1 x 1
        // levels.
        if (levelWidth == 1 && levelHeight == 1) {
            break;
        }
        // The shorter side stays at 1 while the longer one goes on halving: 8 x 2, 4 x 1, 2 x 1, 1
        // x 1.
        levelWidth = std::max<std::uint32_t>(levelWidth / 2, 1);
        levelHeight = std::max<std::uint32_t>(levelHeight / 2, 1);
    }
    // Reached with no level when the header declares no data or nothing follows it.
    if (count == 0) {
        resetLevels();
        return false;
    }
    m_uNumberOfMipmaps = count;
    m_uWidth = width;
    m_uHeight = height;
    // Here alpha follows the file's own mask, whereas version 3 takes it from the format's table
    // row.
    m_bHasAlpha = alphaMask != 0;
    m_eFormat = info->ccPixelFormat;
    m_pPixelFormatInfo = info;
    return true;
}

bool CCTexturePVR::unpackPVRv3Data(unsigned char* data, unsigned long len, const CCPVRCapabilities& capabilities)
{
    resetLevels();
    if (!data || len < kHeaderLength || readLE32(data) != kV3Version) {
        return false;
    }
    const std::uint64_t pixelFormat = readLE64(data + 8);
    const CCPVRPixelFormatInfo* info = nullptr;
    for (size_t i = 0; i < std::size(kV3PixelFormats); ++i) {
        if (kV3PixelFormats[i] == pixelFormat) {
            info = &kPixelFormats[i];
            break;
        }
    }
    if (!info || (info == kBGRA8888 && !capabilities.supportsBGRA8888)) {
        return false;
    }
    const std::uint32_t flags = readLE32(data + 4);
    const std::uint32_t height = readLE32(data + 24);
    const std::uint32_t width = readLE32(data + 28);
    const std::uint32_t levels = readLE32(data + 44);
    const std::uint32_t metadataLength = readLE32(data + 48);
    // The metadata is compared with what follows the header, so the starting offset below cannot
    // pass len and len - offset cannot wrap.
    if (width == 0 || height == 0 || levels == 0 || levels > CC_PVRMIPMAP_MAX ||
        metadataLength > len - kHeaderLength) {
        return false;
    }

    unsigned long offset = kHeaderLength + metadataLength;
    std::uint32_t levelWidth = width;
    std::uint32_t levelHeight = height;
    // Unlike version 2, the header's count decides: each declared level must be present, and bytes
    // after the last one are ignored.
    for (unsigned int i = 0; i < levels; ++i) {
        const std::uint64_t size = levelBytes(levelWidth, levelHeight, info->bpp);
        if (size > len - offset) {
            resetLevels();
            return false;
        }
        m_asMipmaps[i].address = data + offset;
        m_asMipmaps[i].len = static_cast<unsigned int>(size);
        offset += static_cast<unsigned long>(size);
        levelWidth = std::max<std::uint32_t>(levelWidth / 2, 1);
        levelHeight = std::max<std::uint32_t>(levelHeight / 2, 1);
    }
    m_uNumberOfMipmaps = levels;
    m_uWidth = width;
    m_uHeight = height;
    m_bHasAlpha = info->alpha;
    m_eFormat = info->ccPixelFormat;
    m_pPixelFormatInfo = info;
    // Set for every accepted version 3 file, whether or not its premultiplied flag is on; version
    // 2 files leave both fields false.
    m_bForcePremultipliedAlpha = true;
    m_bHasPremultipliedAlpha = (flags & kV3PremultipliedFlag) != 0;
    return true;
}

// ------------------------------------------------------------------- upload

bool CCTexturePVR::createGLTexture()
{
    // Needs a successful unpack whose buffer is still alive, because the upload reads through the
    // level addresses.
    if (m_uNumberOfMipmaps == 0 || !m_pPixelFormatInfo) {
        return false;
    }
    if (m_uName) {
        ccGLDeleteTexture(m_uName);
        m_uName = 0;
    }
    // Errors left over from earlier GL calls must not fail this upload.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }

    // Rows are packed without padding. A 24-bit row 3 pixels wide takes 9 bytes, and GL's default
    // alignment of 4 would step 12 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &m_uName);
    // The parameter and image calls below act on the bound texture, so binding comes first.
    ccGLBindTexture2D(m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_uNumberOfMipmaps == 1 ? GL_LINEAR
                                                                                  : GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The file may stop before the 1 x 1 level: the texture ends with the
    // last level it has, so that mipmapped sampling finds it complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(m_uNumberOfMipmaps - 1));

    const CCPVRPixelFormatInfo& info = *m_pPixelFormatInfo;
    std::uint32_t width = m_uWidth;
    std::uint32_t height = m_uHeight;
    // The sizes are not stored with the levels; they are derived again here, and the halving must
    // match the one used by the readers or GL would read a wrong number of bytes.
    for (unsigned int i = 0; i < m_uNumberOfMipmaps; ++i) {
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(info.internalFormat),
                     static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, info.format, info.type,
                     m_asMipmaps[i].address);
        if (glGetError() != GL_NO_ERROR) {
            ccGLDeleteTexture(m_uName);
            // Zeroing the name keeps the destructor from deleting it a second time.
            m_uName = 0;
            return false;
        }
        width = std::max<std::uint32_t>(width / 2, 1);
        height = std::max<std::uint32_t>(height / 2, 1);
    }
    return true;
}

// ------------------------------------------------------------------ loading

bool CCTexturePVR::initWithContentsOfFile(const char* path)
{
    if (!path) {
        release();
        return false;
    }
    // The CCZ and gzip readers hand out malloc'ed blocks, the file utilities
    // new[] arrays.
    unsigned char* data = nullptr;
    unsigned long length = 0;
    bool fromMalloc = false;
    const std::string extension = ownExtension(path);
    if (extension == "ccz" || extension == "gz") {
        fromMalloc = true;
        const int inflated = extension == "ccz" ? ZipUtils::ccInflateCCZFile(path, &data)
                                                : ZipUtils::ccInflateGZipFile(path, &data);
        length = inflated > 0 ? static_cast<unsigned long>(inflated) : 0;
    } else {
        data = CCFileUtils::sharedFileUtils()->getFileData(path, "rb", &length);
    }
    // Each block must go back to the allocator it came from. Both branches accept null, so this
    // can also run after a failed read.
    auto freeData = [&] {
        if (fromMalloc) {
            std::free(data);
        } else {
            delete[] data;
        }
        data = nullptr;
    };
    if (!data || length == 0) {
        freeData();
        release();
        return false;
    }

    // A texture from an earlier load is deleted unless it was handed over. Clearing the retain
    // flag then makes the new texture this object's own again.
    if (m_uName && !m_bRetainName) {
        ccGLDeleteTexture(m_uName);
    }
    m_uName = 0;
    m_bRetainName = false;
    // Version 3 is tried only after version 2 refuses, and the upload runs only once a reader has
    // accepted. The tag version 2 wants at byte 44 would be a level count far above 16 in version
    // 3, so no file suits both.
    const bool ok = (unpackPVRv2Data(data, length) || unpackPVRv3Data(data, length)) && createGLTexture();
    // glTexImage2D has taken its copy of the pixels by the time it returns, so the bytes can go
    // whether or not the load worked.
    freeData();
    // The levels pointed into the bytes just freed.
    for (CCTexturePVRMipmap& level : m_asMipmaps) {
        level.address = nullptr;
    }
    if (!ok) {
        // This may destroy the object, so no member is touched after it.
        release();
        return false;
    }
    return true;
}

CCTexturePVR* CCTexturePVR::create(const char* path)
{
    auto* pvr = new CCTexturePVR();
    if (!pvr->initWithContentsOfFile(path)) {
        // The failed load has already released the object; releasing or deleting it here would be
        // a second time.
        return nullptr;
    }
    pvr->autorelease();
    return pvr;
}

// ---------------------------------------------------------------------- ETC

bool CCTextureETC::initWithFile(const char* file)
{
    return loadTexture(file);
}

// Fails without opening the file, and leaves the name and both sizes at 0.
bool CCTextureETC::loadTexture(const char* file)
{
    (void)file;
    return false;
}

} // namespace engine2d
