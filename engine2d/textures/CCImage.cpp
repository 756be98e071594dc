/*
 * Fills an image with 4-byte pixels from files, buffers, raw data or text, and writes them back
 * out as PNG. Both file loaders read the whole file and pass it to initWithImageData, which picks
 * the raw, WebP or platform path by type code. Those paths build the new pixel array completely
 * before the old one is freed, and a failed decode ends in clearData. Text takes a path of its
 * own: clear, choose a font, break lines, measure, place, draw. The pixel array is owned by the
 * image and released with delete[], so whatever is stored in it must come from new[].
 */
#include "textures/CCImage.h"

#include "platform/CCFileUtils.h"
#include "platform/linux/CCImageDecoder.h"
#include "platform/linux/CCTextRenderer.h"

#include "WFFileUtils.h"

#include <webp/decode.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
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
    // A failed stat does not end the read: the file utilities still get the path and decide for
    // themselves.
    if (stat(path.c_str(), &info) == 0 && info.st_size > INT_MAX)
        return nullptr;
    unsigned char* data = CCFileUtils::sharedFileUtils()->getFileData(path.c_str(), "rb", &size);
    // Catches what stat could not, such as a file that grew in between. The callers narrow the
    // size to int, which this limit makes exact.
    if (data && size > static_cast<unsigned long>(INT_MAX)) {
        delete[] data;
        size = 0;
        return nullptr;
    }
    return data;
}

// A dot in a directory name does not count: "/a.b/shot" gives an empty string, "/a.b/Shot.PNG"
// gives "png".
std::string lowerExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for negative char values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

CCImage::~CCImage()
{
    delete[] m_pData;
}

// The flags and the bits per component keep their old values, so they say nothing while there are
// no pixels.
void CCImage::clearData()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_nWidth = 0;
    m_nHeight = 0;
}

// A directory passes as well, so true does not promise a file that can be read.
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
    // Width and height are passed as 0, so kFmtRawData fails here: raw pixels can be loaded from
    // memory alone.
    const bool ok = data && initWithImageData(data, static_cast<int>(size), imageType, 0, 0, 8);
    delete[] data;
    // Needed for a failed read too, where no decoder ran and the previous pixels would still be
    // there.
    if (!ok)
        clearData();
    return ok;
}

// The shared file utilities are still used, inside readImageFile, but just to read; the search for
// a name stays in initWithImageFile.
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
    // The decoders leave the old pixels alone when they fail, so the previous picture is dropped
    // here.
    if (!ok)
        clearData();
    return ok;
}

bool CCImage::initWithRawData(const void* pData, int nDataLen, int nWidth, int nHeight, int nBitsPerComponent)
{
    // The length is checked rather than trusted: short data is refused.
    if (nWidth <= 0 || nHeight <= 0 || !ccImageSizeAllowed(unsigned(nWidth), unsigned(nHeight)))
        return false;
    // Widened before multiplying so the product is not computed in int. A 2 x 3 image needs 24
    // bytes; surplus input is ignored.
    const size_t bytes = size_t(nWidth) * size_t(nHeight) * 4;
    if (size_t(nDataLen) < bytes)
        return false;
    auto* pixels = new (std::nothrow) unsigned char[bytes];
    if (!pixels)
        return false;
    std::memcpy(pixels, pData, bytes);
    // Freed after the copy, so pData may even point into this image's own pixels.
    delete[] m_pData;
    m_pData = pixels;
    m_nWidth = static_cast<unsigned short>(nWidth);
    m_nHeight = static_cast<unsigned short>(nHeight);
    // Recorded as given; it has no influence on the layout, which stays at 4 bytes a pixel.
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
    // Reads just the header, so the dimensions are checked before memory is allocated for them.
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
    // With external memory the decoder writes into pixels and never owns it: WebPFreeDecBuffer
    // leaves it alone, and the failure branch below must delete it.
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
    // release() ends the ownership of decoded, which would otherwise free the array on return.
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
    // Clearing first means that each failure below leaves an empty image, and that the final
    // assignment has no old array to free.
    clearData();
    if (!pText)
        return false;

    // Font: the named family, else "Arial"; neither gives false.
    std::string family = CCTextRenderer::resolveFamily(pFontName ? pFontName : "");
    if (family.empty())
        family = CCTextRenderer::resolveFamily("Arial");
    CCTextRenderer renderer;
    if (family.empty() || !renderer.setFont(family, static_cast<float>(nSize)))
        return false;

    // Code 0x12 splits into horizontal 2 (right) and vertical 1 (top).
    const int horizontal = eAlignMask & 0x0F;
    const int vertical = (eAlignMask >> 4) & 0x0F;
    const CCTextRenderer::Alignment alignment = horizontal == 2   ? CCTextRenderer::kAlignRight
                                                : horizontal == 3 ? CCTextRenderer::kAlignCenter
                                                                  : CCTextRenderer::kAlignLeft;
    renderer.setAlignment(alignment);

    std::string text = pText;
    if (nWidth > 0) {
        // Lines are measured with the renderer that draws them, so the font must be set before
        // this point.
        text = breakLines(text, nWidth, [&renderer](const std::string& line) {
            float width = 0.0f, height = 0.0f;
            renderer.measure(line, width, height);
            return width;
        });
    }

    float w = 0.0f, h = 0.0f;
    // Written as negated comparisons so that NaN is refused along with zero.
    if (!renderer.measure(text, w, h) || !(w > 0.0f) || !(h > 0.0f))
        return false;

    // The box: the text's own size where a side is 0 or less.
    const float boxWidth = nWidth > 0 ? static_cast<float>(nWidth) : w;
    const float boxHeight = nHeight > 0 ? static_cast<float>(nHeight) : h;
    const float bitmapWidth = std::trunc(boxWidth);
    // Text taller than the box makes the bitmap taller instead of being cut: a box height of 20
    // with text 34.5 high gives 34 rows. The width does not grow in this way.
    const float bitmapHeight = std::trunc(std::max(boxHeight, h));
    // This range also keeps the casts to int below defined; NaN fails it.
    if (!(bitmapWidth >= 1.0f && bitmapHeight >= 1.0f && bitmapWidth <= float(kCCImageMaxSide) &&
          bitmapHeight <= float(kCCImageMaxSide)))
        return false;
    const int width = static_cast<int>(bitmapWidth);
    const int height = static_cast<int>(bitmapHeight);

    // The text block inside the box, which lies against the bitmap's top.
    const float x = alignment == CCTextRenderer::kAlignLeft     ? 0.0f
                    : alignment == CCTextRenderer::kAlignCenter ? (boxWidth - w) / 2.0f
                                                                : boxWidth - w;
    float y = 0.0f;
    // With a box 100 high and text 40 high, y is 0 for top, 60 for bottom and 30 for centre. Text
    // that fills or exceeds the box starts at the top.
    if (h < boxHeight) {
        if (vertical == 2)
            y = boxHeight - h;
        else if (vertical != 1)
            y = (boxHeight - h) / 2.0f;
    }

    std::unique_ptr<unsigned char[]> pixels = renderer.draw(text, width, height, x, y);
    if (!pixels)
        return false;
    m_pData = pixels.release();
    m_nWidth = static_cast<unsigned short>(width);
    m_nHeight = static_cast<unsigned short>(height);
    m_nBitsPerComponent = 8;
    m_bHasAlpha = true;
    m_bPreMulti = true;
    return true;
}

namespace {

// Bytes of the UTF-8 sequence starting at `i` (1 for a stray byte).
size_t sequenceLength(const std::string& text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Clips a sequence cut off by the end of the text. The result is at least 1, so the loop in
    // breakLines always advances.
    n = std::min(n, text.size() - i);
    // Stops before a byte that is no continuation, so a broken sequence does not swallow the
    // character after it.
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return k;
    return n;
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isBreakCharacter(char c)
{
    // strchr would also find the string's terminator, and breakLines uses '\0' to mark multi-byte
    // characters.
    return c != '\0' && std::strchr("!?.,-= ", c) != nullptr;
}

// Widths are compared in whole pixels, truncated.
long long wholePixels(float width)
{
    // NaN ends up here too.
    if (!(width > 0.0f))
        return 0;
    return width >= 1e15f ? static_cast<long long>(1e15) : static_cast<long long>(width);
}

} // namespace

std::string CCImage::breakLines(const std::string& text, int boxWidth, const LineWidthFunction& lineWidth)
{
    if (boxWidth <= 0 || !lineWidth)
        return text;
    // Nothing to do when every line of the text already fits.
    float widest = 0.0f;
    for (size_t start = 0; start <= text.size();) {
        size_t end = start;
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        widest = std::max(widest, lineWidth(text.substr(start, end - start)));
        start = end + 1;
    }
    if (!(widest > static_cast<float>(boxWidth)))
        return text;

    std::string out;
    out.reserve(text.size() + text.size() / 4);
    // Both positions are offsets into out, not into text, and shift apart from i as breaks are
    // inserted.
    size_t lineStart = 0;
    size_t breakAt = std::string::npos;
    for (size_t i = 0; i < text.size();) {
        const size_t length = sequenceLength(text, i);
        const size_t position = out.size();
        out.append(text, i, length);
        i += length;
        const char c = length == 1 ? out[position] : '\0';
        if (isLineEnd(c)) {
            // A line break of the text's own starts a new line too.
            lineStart = out.size();
            breakAt = std::string::npos;
            continue;
        }
        // Noted before the width check, so a break character that itself overflows moves to the
        // next line.
        if (isBreakCharacter(c))
            breakAt = position;
        // With one pixel a character and a box of 5, "abc defg" overflows at "abc de"; the break
        // goes before the space, giving "abc", then " defg", which fits.
        if (wholePixels(lineWidth(out.substr(lineStart))) <= boxWidth)
            continue;
        // Break in front of the line's last break character, else in front
        // of the character that overflowed; never before a line's first.
        const size_t cut = breakAt != std::string::npos && breakAt > lineStart ? breakAt : position;
        // A line's first character stays even when it alone is wider than the box; otherwise empty
        // lines would be inserted.
        if (cut > lineStart) {
            out.insert(cut, "\r\n");
            lineStart = cut + 2;
            // The old position now lies before the new line's start. What moved down holds no
            // later break character, as the last one was used.
            breakAt = std::string::npos;
        }
    }
    return out;
}

bool CCImage::saveToFile(const char* pszFilePath, bool bIsToRGB)
{
    if (!pszFilePath || !m_pData || lowerExtension(pszFilePath) != "png")
        return false;
    std::string png;
    // Encoding finishes in memory before the target file is touched.
    if (!ccEncodePng(m_pData, m_nWidth, m_nHeight, m_bPreMulti, bIsToRGB, png))
        return false;
    return writeFileAtomically(pszFilePath, png);
}

} // namespace engine2d
