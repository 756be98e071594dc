// The Linux image decoder and PNG encoder behind CCImage.
//
// Decoding recognises the format from the data alone (PNG, JPEG, TIFF and
// WebP signatures) and decodes with libpng, libjpeg-turbo, libtiff (reading
// from the memory buffer) and libwebp. Whatever the source (palette, grey,
// grey with alpha, 16 bits, interlaced, tRNS, CMYK), the pixels come out as
// 4 bytes R, G, B, A per pixel, rows from top to bottom without padding;
// opaque images get alpha 255. Colours are premultiplied by alpha
// (c x a / 255, rounded) when asked for.
//
// Every failure is a false result: nothing is printed, no library may end
// the process, and no buffer is allocated from a size that was not checked.
// An image wider or taller than kCCImageMaxSide, or whose pixels would take
// more than ccImageMaxBytes(), is refused before its pixels are allocated.
//
// Threads: any thread may decode and encode; calls share nothing but the
// byte limit, which is atomic.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace engine2d {

// Images keep their size in 16-bit fields.
constexpr unsigned kCCImageMaxSide = 65535;
// The default limit on the bytes of one decoded image (1 GiB).
constexpr size_t kCCImageDefaultMaxBytes = size_t(1) << 30;

// The largest number of pixel bytes (width x height x 4) an image may take.
size_t ccImageMaxBytes();
// Changes that limit (fuzzers lower it so that huge declared sizes stay
// cheap); 0 restores the default.
void ccSetImageMaxBytes(size_t bytes);
// True when a width x height image of 4-byte pixels is within both limits
// (a zero side is refused too).
bool ccImageSizeAllowed(unsigned long long width, unsigned long long height);

enum class CCImageFileKind { Unknown, Png, Jpeg, Tiff, Webp };

// The format named by the first bytes of the data.
CCImageFileKind ccImageFileKind(const unsigned char* data, size_t length);

struct CCDecodedImage {
    unsigned width = 0;
    unsigned height = 0;
    // Bits per component of the source (8 for palette images).
    int bitsPerComponent = 0;
    // The source had an alpha channel or a transparent colour.
    bool sourceHasAlpha = false;
    // The colours in `pixels` are multiplied by alpha.
    bool premultiplied = false;
    // width x height x 4 bytes, allocated with new[].
    std::unique_ptr<unsigned char[]> pixels;
};

// Decodes PNG, JPEG, TIFF or WebP data. With `premultiply` the colours come
// out multiplied by alpha; without, they stay straight. False (and `out`
// left empty) for data in no known format, damaged or truncated data, and
// images over the limits.
bool ccDecodeImage(const unsigned char* data, size_t length, bool premultiply, CCDecodedImage& out);

// Multiplies the colours of 4-byte R, G, B, A pixels by their alpha:
// c x a / 255, rounded to the nearest whole number.
void ccPremultiplyPixels(unsigned char* pixels, size_t pixelCount);
// The inverse for colours that were multiplied: c x 255 / a rounded (at
// most 255); a pixel with alpha 0 becomes black.
void ccUnpremultiplyPixels(unsigned char* pixels, size_t pixelCount);

// Encodes width x height 4-byte R, G, B, A pixels as a PNG file in `out`:
// 8-bit RGBA, or 8-bit RGB with the alpha dropped when `rgbOnly` is set.
// Premultiplied colours are written back as straight colours in both forms.
// False (out emptied) for a size over the limits or an encoder failure.
bool ccEncodePng(const unsigned char* pixels, unsigned width, unsigned height, bool premultiplied, bool rgbOnly,
                 std::string& out);

} // namespace engine2d
