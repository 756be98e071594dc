#include "platform/linux/CCImageDecoder.h"

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace engine2d {

namespace {

std::atomic<size_t> s_maxImageBytes{kCCImageDefaultMaxBytes};

// round(x / 255) for x in 0..255 x 255, without a division.
inline unsigned char divide255(unsigned x)
{
    x += 128;
    return static_cast<unsigned char>((x + (x >> 8)) >> 8);
}

std::unique_ptr<unsigned char[]> allocatePixels(unsigned width, unsigned height)
{
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size_t(width) * height * 4]);
}

// ---------------------------------------------------------------- PNG

struct PngInput {
    const unsigned char* data;
    size_t size;
    size_t position;
};

// libpng calls these; the error handler never returns, so a damaged file
// unwinds to the setjmp of the function that started the work. Warnings
// are dropped.
[[noreturn]] void pngFail(png_structp png, png_const_charp)
{
    std::longjmp(png_jmpbuf(png), 1);
}

void pngIgnore(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, size_t count)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > input->size - input->position)
        png_error(png, "truncated");
    std::memcpy(out, input->data + input->position, count);
    input->position += count;
}

// Everything the PNG reader changes lives outside the function that calls
// setjmp, so nothing it needs afterwards is left indeterminate by the jump.
struct PngReadJob {
    PngInput input;
    bool premultiply;
    CCDecodedImage image;
    std::vector<png_bytep> rows;
};

bool readPng(png_structp png, png_infop info, PngReadJob& job)
{
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_set_read_fn(png, &job.input, pngRead);
    png_set_user_limits(png, kCCImageMaxSide, kCCImageMaxSide);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (!ccImageSizeAllowed(width, height))
        return false;
    const bool alphaChannel = (colour & PNG_COLOR_MASK_ALPHA) != 0;
    const bool transparentColour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    // Palette to RGB, grey below 8 bits to 8, a tRNS colour to alpha,
    // 16 bits scaled to 8, grey to RGB, and opaque alpha where there is none.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (!alphaChannel && !transparentColour)
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return false;

    CCDecodedImage& image = job.image;
    image.width = width;
    image.height = height;
    image.bitsPerComponent = colour == PNG_COLOR_TYPE_PALETTE ? 8 : depth;
    image.sourceHasAlpha = alphaChannel || transparentColour;
    image.pixels = allocatePixels(width, height);
    if (!image.pixels)
        return false;

    const size_t stride = size_t(width) * 4;
    const bool premultiply = job.premultiply && image.sourceHasAlpha;
    if (passes > 1) {
        // Interlaced rows arrive in several passes: the whole image first.
        job.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            job.rows[y] = image.pixels.get() + y * stride;
        png_read_image(png, job.rows.data());
        if (premultiply)
            ccPremultiplyPixels(image.pixels.get(), size_t(width) * height);
    } else {
        // Row by row, premultiplied while the row is still in the cache.
        for (png_uint_32 y = 0; y < height; ++y) {
            unsigned char* row = image.pixels.get() + y * stride;
            png_read_row(png, row, nullptr);
            if (premultiply)
                ccPremultiplyPixels(row, width);
        }
    }
    image.premultiplied = premultiply;
    // The rest of the file up to IEND must be there too.
    png_read_end(png, nullptr);
    return true;
}

bool decodePng(const unsigned char* data, size_t length, bool premultiply, CCDecodedImage& out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngIgnore);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngReadJob job{{data, length, 0}, premultiply, {}, {}};
    const bool ok = readPng(png, info, job);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        return false;
    out = std::move(job.image);
    return true;
}

struct PngWriteJob {
    const unsigned char* pixels;
    unsigned width;
    unsigned height;
    bool premultiplied;
    bool rgbOnly;
    std::string* out;
    std::vector<unsigned char> row;
};

void pngWrite(png_structp png, png_bytep data, size_t count)
{
    auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        job->out->append(reinterpret_cast<const char*>(data), count);
    } catch (...) {
        stored = false;
    }
    if (!stored)
        png_error(png, "out of memory");
}

void pngFlush(png_structp) {}

bool writePng(png_structp png, png_infop info, PngWriteJob& job)
{
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_set_write_fn(png, &job, pngWrite, pngFlush);
    png_set_IHDR(png, info, job.width, job.height, 8, job.rgbOnly ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = size_t(job.width) * 4;
    for (unsigned y = 0; y < job.height; ++y) {
        const unsigned char* source = job.pixels + y * stride;
        unsigned char* row = job.row.data();
        std::memcpy(row, source, stride);
        if (job.premultiplied)
            ccUnpremultiplyPixels(row, job.width);
        if (job.rgbOnly) {
            for (unsigned x = 0; x < job.width; ++x) {
                row[x * 3] = row[x * 4];
                row[x * 3 + 1] = row[x * 4 + 1];
                row[x * 3 + 2] = row[x * 4 + 2];
            }
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

// ---------------------------------------------------------------- JPEG

// libjpeg's own error handler prints and calls exit(); ours jumps back to
// the decoding function and prints nothing.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// Warnings are dropped, except that data ending early (libjpeg would fill
// the rest of the image with grey) is a failure.
void jpegMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        jpegFail(info);
}

void jpegSilent(j_common_ptr) {}

// A progressive file can hold thousands of tiny scans that each cost a pass
// over the image; more than this many is treated as damage.
constexpr int kJpegMaxScans = 500;

void jpegProgress(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kJpegMaxScans)
        jpegFail(info);
}

struct JpegReadJob {
    jpeg_decompress_struct info;
    JpegFailure failure;
    jpeg_progress_mgr progress;
    const unsigned char* data;
    size_t length;
    CCDecodedImage image;
};

// CMYK from libjpeg to RGBA. Files with an Adobe marker (Photoshop's, and
// libjpeg's own CMYK output) store the inks inverted.
void cmykToRgba(unsigned char* row, unsigned width, bool inverted)
{
    for (unsigned x = 0; x < width; ++x, row += 4) {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        row[0] = divide255(c * k);
        row[1] = divide255(m * k);
        row[2] = divide255(y * k);
        row[3] = 255;
    }
}

bool readJpeg(JpegReadJob& job)
{
    if (setjmp(job.failure.jump))
        return false;

    jpeg_decompress_struct& info = job.info;
    jpeg_mem_src(&info, job.data, static_cast<unsigned long>(job.length));
    jpeg_read_header(&info, TRUE);
    if (!ccImageSizeAllowed(info.image_width, info.image_height))
        return false;
    // Large progressive images keep all coefficients in memory; bound that
    // too (libjpeg-turbo has no backing store, so going over is an error).
    info.mem->max_memory_to_use = static_cast<long>(std::min<size_t>(ccImageMaxBytes() * 2, size_t(1) << 31));

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    if (info.output_components != 4 || !ccImageSizeAllowed(info.output_width, info.output_height))
        return false;

    CCDecodedImage& image = job.image;
    image.width = info.output_width;
    image.height = info.output_height;
    image.bitsPerComponent = info.data_precision;
    image.pixels = allocatePixels(image.width, image.height);
    if (!image.pixels)
        return false;
    const size_t stride = size_t(image.width) * 4;
    while (info.output_scanline < info.output_height) {
        unsigned char* row = image.pixels.get() + info.output_scanline * stride;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            return false;
        if (cmyk)
            cmykToRgba(row, image.width, info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&info);
    return true;
}

bool decodeJpeg(const unsigned char* data, size_t length, CCDecodedImage& out)
{
    JpegReadJob job{};
    job.data = data;
    job.length = length;
    job.info.err = jpeg_std_error(&job.failure.manager);
    job.failure.manager.error_exit = jpegFail;
    job.failure.manager.emit_message = jpegMessage;
    job.failure.manager.output_message = jpegSilent;
    job.progress.progress_monitor = jpegProgress;
    jpeg_create_decompress(&job.info);
    job.info.progress = &job.progress;
    const bool ok = readJpeg(job);
    jpeg_destroy_decompress(&job.info);
    if (!ok)
        return false;
    out = std::move(job.image);
    return true;
}

// ---------------------------------------------------------------- TIFF

// libtiff reads through these from the buffer; it never writes.
struct TiffInput {
    const unsigned char* data;
    uint64_t size;
    uint64_t position;
};

tmsize_t tiffRead(thandle_t handle, void* out, tmsize_t count)
{
    auto* input = static_cast<TiffInput*>(handle);
    if (count <= 0 || input->position >= input->size)
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(count), input->size - input->position);
    std::memcpy(out, input->data + input->position, n);
    input->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* input = static_cast<TiffInput*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = input->position;
    else if (whence == SEEK_END)
        base = input->size;
    else if (whence != SEEK_SET)
        return static_cast<toff_t>(-1);
    if (offset > UINT64_MAX - base)
        return static_cast<toff_t>(-1);
    input->position = base + offset;
    return input->position;
}

int tiffClose(thandle_t)
{
    return 0;
}

toff_t tiffSize(thandle_t handle)
{
    return static_cast<TiffInput*>(handle)->size;
}

int tiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffQuiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // handled: nothing reaches the process-wide handlers
}

bool decodeTiff(const unsigned char* data, size_t length, bool premultiply, CCDecodedImage& out)
{
    // Messages that libtiff raises before a file handle exists go to its
    // process-wide handlers, which print; no code of ours wants them.
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(ccImageMaxBytes()));
    TiffInput input{data, length, 0};
    // "m": no memory mapping; reads go through tiffRead.
    TIFF* tiff = TIFFClientOpenExt("image", "rm", &input, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                   tiffMap, tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return false;

    CCDecodedImage image;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0;
    char message[1024];
    bool ok = TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1 && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 1 &&
              ccImageSizeAllowed(width, height) && TIFFRGBAImageOK(tiff, message) == 1;
    if (ok) {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        image.width = width;
        image.height = height;
        image.bitsPerComponent = bits;
        image.pixels = allocatePixels(width, height);
        // libtiff delivers premultiplied colours, top row first, each pixel
        // a 32-bit word with R in the low byte.
        ok = image.pixels && TIFFReadRGBAImageOriented(tiff, width, height,
                                                       reinterpret_cast<uint32_t*>(image.pixels.get()),
                                                       ORIENTATION_TOPLEFT, 1) == 1;
    }
    TIFFClose(tiff);
    if (!ok)
        return false;
    const size_t count = size_t(width) * height;
    if constexpr (std::endian::native == std::endian::big) {
        auto* words = reinterpret_cast<uint32_t*>(image.pixels.get());
        for (size_t i = 0; i < count; ++i)
            words[i] = __builtin_bswap32(words[i]);
    }
    // libtiff also takes an unspecified extra sample for premultiplied
    // alpha, and a file may hold colours above their alpha: every pixel is
    // brought in line, and alpha is whatever came out below 255.
    unsigned char* p = image.pixels.get();
    for (size_t i = 0; i < count; ++i, p += 4) {
        if (p[3] == 255)
            continue;
        image.sourceHasAlpha = true;
        for (int c = 0; c < 3; ++c)
            p[c] = std::min(p[c], p[3]);
    }
    if (image.sourceHasAlpha && !premultiply)
        ccUnpremultiplyPixels(image.pixels.get(), count);
    image.premultiplied = image.sourceHasAlpha && premultiply;
    out = std::move(image);
    return true;
}

// ---------------------------------------------------------------- WebP

bool decodeWebp(const unsigned char* data, size_t length, bool premultiply, CCDecodedImage& out)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data, length, &config.input) != VP8_STATUS_OK)
        return false;
    const int width = config.input.width;
    const int height = config.input.height;
    if (width <= 0 || height <= 0 || !ccImageSizeAllowed(unsigned(width), unsigned(height)))
        return false;
    CCDecodedImage image;
    image.width = unsigned(width);
    image.height = unsigned(height);
    image.bitsPerComponent = 8;
    image.sourceHasAlpha = config.input.has_alpha != 0;
    image.pixels = allocatePixels(image.width, image.height);
    if (!image.pixels)
        return false;
    // Straight colours from libwebp; premultiplied here with the same
    // rounding as every other format.
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.get();
    config.output.u.RGBA.stride = width * 4;
    config.output.u.RGBA.size = size_t(width) * height * 4;
    const VP8StatusCode status = WebPDecode(data, length, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return false;
    // The stream's alpha flag is only a hint: a lossless stream may carry
    // alpha it says it does not use, so the pixels decide.
    const size_t count = size_t(width) * height;
    for (size_t i = 0; i < count && !image.sourceHasAlpha; ++i)
        image.sourceHasAlpha = image.pixels[i * 4 + 3] != 255;
    if (image.sourceHasAlpha && premultiply)
        ccPremultiplyPixels(image.pixels.get(), count);
    image.premultiplied = image.sourceHasAlpha && premultiply;
    out = std::move(image);
    return true;
}

} // namespace

size_t ccImageMaxBytes()
{
    return s_maxImageBytes.load(std::memory_order_relaxed);
}

void ccSetImageMaxBytes(size_t bytes)
{
    s_maxImageBytes.store(bytes ? bytes : kCCImageDefaultMaxBytes, std::memory_order_relaxed);
}

bool ccImageSizeAllowed(unsigned long long width, unsigned long long height)
{
    if (width == 0 || height == 0 || width > kCCImageMaxSide || height > kCCImageMaxSide)
        return false;
    return width * height * 4 <= ccImageMaxBytes();
}

CCImageFileKind ccImageFileKind(const unsigned char* data, size_t length)
{
    if (!data)
        return CCImageFileKind::Unknown;
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (length >= 8 && std::memcmp(data, png, 8) == 0)
        return CCImageFileKind::Png;
    if (length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return CCImageFileKind::Jpeg;
    // Classic and big TIFF, either byte order.
    if (length >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                        (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43))))
        return CCImageFileKind::Tiff;
    if (length >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return CCImageFileKind::Webp;
    return CCImageFileKind::Unknown;
}

bool ccDecodeImage(const unsigned char* data, size_t length, bool premultiply, CCDecodedImage& out)
{
    out = CCDecodedImage();
    CCDecodedImage image;
    bool ok = false;
    switch (ccImageFileKind(data, length)) {
    case CCImageFileKind::Png:
        ok = decodePng(data, length, premultiply, image);
        break;
    case CCImageFileKind::Jpeg:
        ok = decodeJpeg(data, length, image);
        break;
    case CCImageFileKind::Tiff:
        ok = decodeTiff(data, length, premultiply, image);
        break;
    case CCImageFileKind::Webp:
        ok = decodeWebp(data, length, premultiply, image);
        break;
    default:
        ok = false;
        break;
    }
    if (!ok)
        return false;
    out = std::move(image);
    return true;
}

void ccPremultiplyPixels(unsigned char* pixels, size_t pixelCount)
{
    for (size_t i = 0; i < pixelCount; ++i, pixels += 4) {
        const unsigned alpha = pixels[3];
        if (alpha == 255)
            continue;
        pixels[0] = divide255(pixels[0] * alpha);
        pixels[1] = divide255(pixels[1] * alpha);
        pixels[2] = divide255(pixels[2] * alpha);
    }
}

void ccUnpremultiplyPixels(unsigned char* pixels, size_t pixelCount)
{
    for (size_t i = 0; i < pixelCount; ++i, pixels += 4) {
        const unsigned alpha = pixels[3];
        if (alpha == 255)
            continue;
        if (alpha == 0) {
            pixels[0] = pixels[1] = pixels[2] = 0;
            continue;
        }
        for (int c = 0; c < 3; ++c)
            pixels[c] = static_cast<unsigned char>(std::min(255u, (pixels[c] * 255u + alpha / 2) / alpha));
    }
}

bool ccEncodePng(const unsigned char* pixels, unsigned width, unsigned height, bool premultiplied, bool rgbOnly,
                 std::string& out)
{
    out.clear();
    if (!pixels || !ccImageSizeAllowed(width, height))
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngIgnore);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    PngWriteJob job{pixels, width, height, premultiplied, rgbOnly, &out, {}};
    bool ok = false;
    try {
        job.row.resize(size_t(width) * 4);
        ok = true;
    } catch (...) {
    }
    ok = ok && writePng(png, info, job);
    png_destroy_write_struct(&png, &info);
    if (!ok)
        out.clear();
    return ok;
}

} // namespace engine2d
