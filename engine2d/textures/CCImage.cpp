#include "textures/CCImage.h"

#include "platform/CCFileUtils.h"
#include "platform/linux/CCImageDecoder.h"

#include "WFFileUtils.h"

#include <webp/decode.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>

namespace engine2d {

namespace {

// Reads a whole file for decoding. A file too large to describe with the
// decoder's 32-bit length is refused before anything is read.
unsigned char* readImageFile(const std::string& path, unsigned long& size)
{
    size = 0;
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && info.st_size > INT_MAX)
        return nullptr;
    unsigned char* data = CCFileUtils::sharedFileUtils()->getFileData(path.c_str(), "rb", &size);
    if (data && size > static_cast<unsigned long>(INT_MAX)) {
        delete[] data;
        size = 0;
        return nullptr;
    }
    return data;
}

std::string lowerExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

CCImage::~CCImage()
{
    delete[] m_pData;
}

void CCImage::clearData()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_nWidth = 0;
    m_nHeight = 0;
}

bool CCImage::isFileExists(const char* path)
{
    struct stat info;
    return path && stat(path, &info) == 0 && (info.st_mode & S_IFMT) != 0;
}

bool CCImage::initWithImageFile(const char* strPath, EImageFormat imageType)
{
    if (!strPath) {
        clearData();
        return false;
    }
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    std::string fullPath = files->fullPathForFilename(strPath);
    // A missing file may exist in its double-resolution form.
    if (!isFileExists(fullPath.c_str()) && fullPath.find("@2x") == std::string::npos) {
        const size_t dot = fullPath.rfind('.');
        if (dot != std::string::npos) {
            fullPath.insert(dot, "@2x");
            fullPath = files->fullPathForFilename(fullPath);
        }
    }
    unsigned long size = 0;
    unsigned char* data = readImageFile(fullPath, size);
    const bool ok = data && initWithImageData(data, static_cast<int>(size), imageType, 0, 0, 8);
    delete[] data;
    if (!ok)
        clearData();
    return ok;
}

bool CCImage::initWithImageFileThreadSafe(const char* fullpath, EImageFormat imageType)
{
    if (!fullpath) {
        clearData();
        return false;
    }
    unsigned long size = 0;
    unsigned char* data = readImageFile(fullpath, size);
    const bool ok = data && initWithImageData(data, static_cast<int>(size), imageType, 0, 0, 8);
    delete[] data;
    if (!ok)
        clearData();
    return ok;
}

bool CCImage::initWithImageData(void* pData, int nDataLen, EImageFormat eFmt, int nWidth, int nHeight,
                                int nBitsPerComponent)
{
    if (!pData || nDataLen <= 0)
        return false;
    bool ok = false;
    switch (eFmt) {
    case kFmtRawData:
        ok = initWithRawData(pData, nDataLen, nWidth, nHeight, nBitsPerComponent);
        break;
    case kFmtWebp:
        ok = initWithWebpData(pData, nDataLen);
        break;
    default:
        ok = initWithPlatformDecoder(pData, nDataLen, eFmt);
        break;
    }
    if (!ok)
        clearData();
    return ok;
}

bool CCImage::initWithRawData(const void* pData, int nDataLen, int nWidth, int nHeight, int nBitsPerComponent)
{
    // The length is checked rather than trusted: short data is refused.
    if (nWidth <= 0 || nHeight <= 0 || !ccImageSizeAllowed(unsigned(nWidth), unsigned(nHeight)))
        return false;
    const size_t bytes = size_t(nWidth) * size_t(nHeight) * 4;
    if (size_t(nDataLen) < bytes)
        return false;
    auto* pixels = new (std::nothrow) unsigned char[bytes];
    if (!pixels)
        return false;
    std::memcpy(pixels, pData, bytes);
    delete[] m_pData;
    m_pData = pixels;
    m_nWidth = static_cast<unsigned short>(nWidth);
    m_nHeight = static_cast<unsigned short>(nHeight);
    m_nBitsPerComponent = nBitsPerComponent;
    m_bHasAlpha = true;
    return true;
}

bool CCImage::initWithWebpData(const void* pData, int nDataLen)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(pData);
    const size_t length = static_cast<size_t>(nDataLen);
    if (WebPGetFeatures(bytes, length, &config.input) != VP8_STATUS_OK)
        return false;
    const int width = config.input.width;
    const int height = config.input.height;
    if (width <= 0 || height <= 0 || !ccImageSizeAllowed(unsigned(width), unsigned(height)))
        return false;

    const size_t stride = size_t(width) * 4;
    const size_t size = stride * size_t(height);
    auto* pixels = new (std::nothrow) unsigned char[size];
    if (!pixels)
        return false;
    // Straight (not premultiplied) 8-bit RGBA straight into our buffer.
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = size;
    const VP8StatusCode status = WebPDecode(bytes, length, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        delete[] pixels;
        return false;
    }
    delete[] m_pData;
    m_pData = pixels;
    m_nWidth = static_cast<unsigned short>(width);
    m_nHeight = static_cast<unsigned short>(height);
    m_nBitsPerComponent = 8;
    m_bHasAlpha = true;
    m_bPreMulti = false;
    return true;
}

bool CCImage::initWithPlatformDecoder(const void* pData, int nDataLen, EImageFormat eFmt)
{
    // Under the JPEG code the colours stay straight, as the flag then says;
    // every other code gets premultiplied colours.
    const bool premultiply = eFmt != kFmtJpg;
    CCDecodedImage decoded;
    if (!ccDecodeImage(static_cast<const unsigned char*>(pData), static_cast<size_t>(nDataLen), premultiply,
                       decoded))
        return false;
    delete[] m_pData;
    m_pData = decoded.pixels.release();
    m_nWidth = static_cast<unsigned short>(decoded.width);
    m_nHeight = static_cast<unsigned short>(decoded.height);
    m_nBitsPerComponent = decoded.bitsPerComponent;
    m_bHasAlpha = true;
    m_bPreMulti = premultiply;
    return true;
}

bool CCImage::initWithString(const char* pText, int nWidth, int nHeight, ETextAlign eAlignMask,
                             const char* pFontName, int nSize)
{
    (void)pText;
    (void)nWidth;
    (void)nHeight;
    (void)eAlignMask;
    (void)pFontName;
    (void)nSize;
    clearData();
    return false;
}

std::string CCImage::breakLines(const std::string& text, int boxWidth, const LineWidthFunction& lineWidth)
{
    (void)boxWidth;
    (void)lineWidth;
    return text;
}

bool CCImage::saveToFile(const char* pszFilePath, bool bIsToRGB)
{
    if (!pszFilePath || !m_pData || lowerExtension(pszFilePath) != "png")
        return false;
    std::string png;
    if (!ccEncodePng(m_pData, m_nWidth, m_nHeight, m_bPreMulti, bIsToRGB, png))
        return false;
    return writeFileAtomically(pszFilePath, png);
}

} // namespace engine2d
