// Small images made at test time with the same libraries the engine decodes
// with: PNG in any colour type (libpng), JPEG in grey, RGB or CMYK
// (libjpeg), RGBA TIFF (libtiff) and lossless WebP (libwebp). Each returns
// the encoded file as bytes; an empty string means the encoder failed.
#pragma once

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace engine2d::test {

struct PngPlan {
    unsigned width = 1;
    unsigned height = 1;
    int colourType = PNG_COLOR_TYPE_RGBA;
    int bitDepth = 8;
    bool interlaced = false;
    // Rows packed as the PNG holds them (16-bit samples big-endian).
    std::vector<uint8_t> samples;
    std::vector<png_color> palette;
    // Alpha of the first palette entries (tRNS of a palette image).
    std::vector<uint8_t> paletteAlpha;
};

namespace detail {

inline void pngAppend(png_structp png, png_bytep data, size_t count)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), count);
}
inline void pngNoFlush(png_structp) {}

inline bool writePng(png_structp png, png_infop info, const PngPlan& plan, std::string& out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, pngAppend, pngNoFlush);
    png_set_IHDR(png, info, plan.width, plan.height, plan.bitDepth, plan.colourType,
                 plan.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!plan.palette.empty())
        png_set_PLTE(png, info, plan.palette.data(), static_cast<int>(plan.palette.size()));
    if (!plan.paletteAlpha.empty())
        png_set_tRNS(png, info, plan.paletteAlpha.data(), static_cast<int>(plan.paletteAlpha.size()), nullptr);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(plan.height);
    for (unsigned y = 0; y < plan.height; ++y)
        rows[y] = const_cast<png_bytep>(plan.samples.data() + y * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}

} // namespace detail

inline std::string makePng(const PngPlan& plan)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!detail::writePng(png, info, plan, out))
        out.clear();
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGBA PNG of the given pixels (4 bytes each, rows top down).
inline std::string makeRgbaPng(unsigned width, unsigned height, const std::vector<uint8_t>& rgba)
{
    PngPlan plan;
    plan.width = width;
    plan.height = height;
    plan.samples = rgba;
    return makePng(plan);
}

namespace detail {

struct JpegFailure {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

[[noreturn]] inline void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

struct JpegJob {
    jpeg_compress_struct info;
    JpegFailure failure;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

inline bool writeJpeg(JpegJob& job, unsigned width, unsigned height, int components, const std::vector<uint8_t>& samples,
                      int quality)
{
    if (setjmp(job.failure.jump))
        return false;
    jpeg_mem_dest(&job.info, &job.buffer, &job.size);
    job.info.image_width = width;
    job.info.image_height = height;
    job.info.input_components = components;
    job.info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&job.info);
    jpeg_set_quality(&job.info, quality, TRUE);
    jpeg_start_compress(&job.info, TRUE);
    while (job.info.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(job.info.next_scanline) * width * components);
        jpeg_write_scanlines(&job.info, &row, 1);
    }
    jpeg_finish_compress(&job.info);
    return true;
}

} // namespace detail

// A baseline JPEG of 1 (grey), 3 (RGB) or 4 (CMYK, stored inverted with an
// Adobe marker, as libjpeg writes it) components per pixel.
inline std::string makeJpeg(unsigned width, unsigned height, int components, const std::vector<uint8_t>& samples,
                            int quality = 100)
{
    detail::JpegJob job;
    job.info.err = jpeg_std_error(&job.failure.manager);
    job.failure.manager.error_exit = detail::jpegFail;
    jpeg_create_compress(&job.info);
    std::string out;
    if (detail::writeJpeg(job, width, height, components, samples, quality))
        out.assign(reinterpret_cast<const char*>(job.buffer), job.size);
    jpeg_destroy_compress(&job.info);
    std::free(job.buffer);
    return out;
}

// An 8-bit RGBA TIFF with unassociated (straight) alpha, in strips of
// `rowsPerStrip` rows, written through a temporary file.
inline std::string makeRgbaTiff(unsigned width, unsigned height, const std::vector<uint8_t>& rgba,
                                unsigned rowsPerStrip = 1)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "image-test-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return std::string();
    close(fd);
    std::string out;
    TIFFSetWarningHandler(nullptr);
    if (TIFF* tiff = TIFFOpen(pattern.c_str(), "w")) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        bool ok = true;
        for (unsigned y = 0; y < height && ok; ++y)
            ok = TIFFWriteScanline(tiff, const_cast<uint8_t*>(rgba.data() + size_t(y) * width * 4), y, 0) == 1;
        TIFFClose(tiff);
        if (ok) {
            std::ifstream in(pattern, std::ios::binary);
            out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    std::remove(pattern.c_str());
    return out;
}

// A lossless WebP of RGBA pixels (colours under alpha 0 are kept exactly).
inline std::string makeWebp(unsigned width, unsigned height, const std::vector<uint8_t>& rgba)
{
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return std::string();
    config.lossless = 1;
    config.exact = 1;
    picture.use_argb = 1;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    std::string out;
    if (WebPPictureImportRGBA(&picture, rgba.data(), static_cast<int>(width) * 4) && WebPEncode(&config, &picture))
        out.assign(reinterpret_cast<const char*>(writer.mem), writer.size);
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return out;
}

// The pixels of a whole image through libpng's simplified reader, as 8-bit
// RGBA; empty when it cannot read the file.
inline std::vector<uint8_t> readPngSimplified(const std::string& bytes, unsigned& width, unsigned& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return pixels;
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        pixels.clear();
        return pixels;
    }
    width = image.width;
    height = image.height;
    return pixels;
}

// The colour type of a PNG file (from its header), or -1.
inline int pngColourType(const std::string& bytes)
{
    return bytes.size() > 25 && bytes.compare(1, 3, "PNG") == 0 ? static_cast<unsigned char>(bytes[25]) : -1;
}

} // namespace engine2d::test
