// A decoded bitmap in main memory: width, height, one array of pixels and
// two flags (the pixels carry alpha; their colours are premultiplied).
//
// Pixels run in rows from top to bottom without padding; each is 4 bytes
// R, G, B, A, and every successful initialisation sets has-alpha. Sources:
//   - encoded data (PNG, JPEG, TIFF, WebP; recognised from the data, whatever
//     the type code): premultiplied, except under kFmtJpg, where colours stay
//     straight and the flag says so;
//   - WebP data under kFmtWebp: straight colours;
//   - raw RGBA pixels under kFmtRawData: copied; the premultiplied flag is
//     left as it was (false for a new image);
//   - text (initWithString): white antialiased glyphs on transparency,
//     premultiplied.
// Every failure is a false result, nothing is printed, and afterwards the
// image holds no pixels. Sizes are 16-bit: a side above 65535 is refused, as
// is an image of more than 1 GiB of pixels.
//
// Threads: initWithImageFileThreadSafe and the decoding it does may run on a
// loader thread on an image no other thread touches; everything else,
// text rendering above all, runs on the main thread.
#pragma once

#include "cocoa/CCObject.h"

#include <functional>
#include <string>

namespace engine2d {

class CCImage : public CCObject {
public:
    // Type codes, chosen by the caller from a file's extension. Every code
    // but kFmtWebp and kFmtRawData goes to the platform decoder.
    enum EImageFormat {
        kFmtJpg = 0,
        kFmtPng = 1,
        kFmtTiff = 2,
        kFmtWebp = 3,
        kFmtRawData = 4,
        kFmtUnKnown = 5,
    };

    // Alignment codes of initWithString: vertical in the high four bits
    // (1 top, 2 bottom, 3 centre), horizontal in the low four (1 left,
    // 2 right, 3 centre). Another horizontal value means left, another
    // vertical one centre.
    enum ETextAlign {
        kAlignCenter = 0x33,
        kAlignTop = 0x13,
        kAlignTopRight = 0x12,
        kAlignRight = 0x32,
        kAlignBottomRight = 0x22,
        kAlignBottom = 0x23,
        kAlignBottomLeft = 0x21,
        kAlignLeft = 0x31,
        kAlignTopLeft = 0x11,
    };

    CCImage() = default;
    ~CCImage() override;
    CCImage(const CCImage&) = delete;
    CCImage& operator=(const CCImage&) = delete;

    // Resolves the path through the file utilities, applies the "@2x" rule
    // (a missing file whose path holds no "@2x" but a '.' is tried again
    // with "@2x" before the last '.'), reads the whole file and decodes it.
    // Main thread.
    bool initWithImageFile(const char* strPath, EImageFormat imageType = kFmtPng);
    // Reads the file exactly as named (no resolution, no "@2x") and decodes
    // it; for the texture cache's loader thread.
    bool initWithImageFileThreadSafe(const char* fullpath, EImageFormat imageType = kFmtPng);
    // Decodes (or, for kFmtRawData, copies) a buffer the caller keeps.
    // Width, height and bits per component are used for raw data only, which
    // must hold at least width x height x 4 bytes.
    bool initWithImageData(void* pData, int nDataLen, EImageFormat eFmt = kFmtUnKnown, int nWidth = 0,
                           int nHeight = 0, int nBitsPerComponent = 8);
    // Renders UTF-8 text in white into a new bitmap. A box width of 0 or
    // less means one line per line of the text and the text's own width;
    // otherwise lines wider than the box are broken (see breakLines). A box
    // height of 0 or less means the text's height. Fonts are looked up by
    // family name; an unknown family falls back to "Arial". Main thread.
    bool initWithString(const char* pText, int nWidth = 0, int nHeight = 0, ETextAlign eAlignMask = kAlignCenter,
                        const char* pFontName = nullptr, int nSize = 0);

    // Writes the image as a PNG file (the only format; any other extension
    // gives false): RGBA, or RGB without the alpha when bIsToRGB is set;
    // premultiplied colours are written back straight. The file is replaced
    // atomically, so a failed save leaves no partial file and keeps an
    // existing one.
    bool saveToFile(const char* pszFilePath, bool bIsToRGB);

    // True when the path names anything on the file system.
    static bool isFileExists(const char* path);

    // Width in pixels of one line of text (no line breaks inside).
    using LineWidthFunction = std::function<float(const std::string&)>;
    // The text with "\r\n" inserted so that its lines fit boxWidth pixels:
    // characters are appended one by one; the last of the break characters
    // "!?.,-=" and space seen on the current line is remembered, and when
    // the line grows wider than the box (width truncated to whole pixels) a
    // break goes in front of that character, or in front of the character
    // just appended when the line has none. Nothing is inserted before the
    // first character of a line. A box width of 0 or less, or a text that
    // already fits, comes back unchanged.
    static std::string breakLines(const std::string& text, int boxWidth, const LineWidthFunction& lineWidth);

    virtual unsigned short getWidth() const { return m_nWidth; }
    virtual unsigned short getHeight() const { return m_nHeight; }
    virtual int getBitsPerComponent() const { return m_nBitsPerComponent; }
    unsigned char* getData() const { return m_pData; }
    // Bytes of pixel data (width x height x 4; 0 without pixels).
    int getDataLen() const { return m_pData ? int(m_nWidth) * int(m_nHeight) * 4 : 0; }
    bool hasAlpha() const { return m_bHasAlpha; }
    bool isPremultipliedAlpha() const { return m_bPreMulti; }

protected:
    bool initWithRawData(const void* pData, int nDataLen, int nWidth, int nHeight, int nBitsPerComponent);
    bool initWithWebpData(const void* pData, int nDataLen);
    bool initWithPlatformDecoder(const void* pData, int nDataLen, EImageFormat eFmt);
    // Drops the pixels after a failure.
    void clearData();

    unsigned short m_nWidth = 0;
    unsigned short m_nHeight = 0;
    int m_nBitsPerComponent = 0;
    unsigned char* m_pData = nullptr;
    bool m_bHasAlpha = false;
    bool m_bPreMulti = false;
};

} // namespace engine2d
