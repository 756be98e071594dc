// Decoding a 2048 x 1536 image through CCImage beside the libraries'
// own readers in the same run, on the same bytes:
//   - a PNG with alpha: CCImage (premultiplied) against libpng's simplified
//     reader into 8-bit RGBA;
//   - a JPEG: CCImage under the JPEG and the PNG type codes against
//     libjpeg-turbo decoding straight into RGBA.
// Every reader allocates its pixel buffer in each iteration, as CCImage does.
// The images are made by the benchmark: smooth gradients with noise and a
// soft-edged transparent region, compressed at the libraries' defaults.

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include "textures/CCImage.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using engine2d::CCImage;

namespace {

constexpr unsigned kWidth = 2048;
constexpr unsigned kHeight = 1536;

// The noise generator has a fixed seed, so each call in one run returns the same pixels, and the
// PNG and the JPEG are made from one picture. The rows are packed with no padding, 2048 * 1536 * 4
// = 12,582,912 bytes, which both encoders rely on.
std::vector<uint8_t> makePixels()
{
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> noise(-6, 6);
    auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
            // The ramp stops at 2047 * 255 / 2048 = 254, and the noise adds up to 6 either way, so
            // the clamp is needed at both ends: without it a value of -6 would wrap round to 250.
            p[0] = clamp(int(x * 255 / kWidth) + noise(random));
            p[1] = clamp(int(y * 255 / kHeight) + noise(random));
            p[2] = clamp(128 + int(100 * std::sin(x * 0.01) * std::cos(y * 0.013)) + noise(random));
            // A disc of full opacity fading to transparent at the corners.
            const double dx = (x - kWidth / 2.0) / (kWidth / 2.0), dy = (y - kHeight / 2.0) / (kHeight / 2.0);
            // Distances are scaled to half the width and height, so the disc is an ellipse in
            // pixels. Up to 0.3 alpha is 255, at the middle of an edge (1.0) it is 76, and at a
            // corner (1.41) the negative result clamps to 0.
            p[3] = clamp(int(255 * (1.3 - std::sqrt(dx * dx + dy * dy))));
        }
    return rgba;
}

std::string encodePng(const std::vector<uint8_t>& rgba)
{
    std::string out;
    // The empty braces matter: libpng's simplified API needs its opaque pointer null and the
    // version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // This first pass only finds the size; it is a macro, so it takes the variables themselves and
    // not their addresses. If it fails, the empty string makes decodeThroughCCImage skip the run.
    if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr))
        return out;
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr))
        out.clear();
    out.resize(size);
    return out;
}

// Returns the JPEG as a string. The standard error handler ends the process on a fatal libjpeg
// error, so there is no failure value to test for.
std::string encodeJpeg(const std::vector<uint8_t>& rgba)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // Starting from null and zero tells jpeg_mem_dest to allocate and grow the buffer itself. It
    // stays the caller's to free, as jpeg_destroy_compress leaves it alone.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    // The input colour space must be set by now, since the defaults are derived from it. Quality
    // comes after, because this call would reset it to 75.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < kHeight) {
        JSAMPROW row = const_cast<JSAMPROW>(rgba.data() + size_t(info.next_scanline) * kWidth * 4);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Only after jpeg_finish_compress are the buffer and size final, so the copy cannot move up.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// The image is made on the first call and kept, so repeated runs of a benchmark reuse it and its
// encoding stays outside the timed loops.
const std::string& pngData()
{
    static const std::string data = encodePng(makePixels());
    return data;
}

const std::string& jpegData()
{
    static const std::string data = encodeJpeg(makePixels());
    return data;
}

void decodeThroughCCImage(benchmark::State& state, const std::string& data, CCImage::EImageFormat format)
{
    if (data.empty()) {
        state.SkipWithError("the benchmark could not make its image");
        return;
    }
    for (auto _ : state) {
        auto* image = new CCImage();
        if (!image->initWithImageData(const_cast<char*>(data.data()), static_cast<int>(data.size()), format, 0, 0,
                                      8)) {
            state.SkipWithError("CCImage could not decode the image");
            image->release();
            return;
        }
        benchmark::DoNotOptimize(image->getData());
        image->release();
    }
    // Counts decoded RGBA bytes, not compressed input, so the throughput of the PNG and JPEG
    // readers can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void BM_CCImagePng(benchmark::State& state)
{
    decodeThroughCCImage(state, pngData(), CCImage::kFmtPng);
}
BENCHMARK(BM_CCImagePng)->Unit(benchmark::kMillisecond);

void BM_LibpngSimplifiedRgba(benchmark::State& state)
{
    const std::string& data = pngData();
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
            state.SkipWithError("libpng could not read the image");
            return;
        }
        // Reading the header filled in the file's own format. The override must precede
        // PNG_IMAGE_SIZE, which computes the buffer size from this field.
        image.format = PNG_FORMAT_RGBA;
        // A plain array new leaves the bytes uninitialised, so no time goes into clearing them;
        // std::make_unique would zero them.
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[PNG_IMAGE_SIZE(image)]);
        if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) {
            state.SkipWithError("libpng could not decode the image");
            return;
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_LibpngSimplifiedRgba)->Unit(benchmark::kMillisecond);

void BM_CCImageJpegStraight(benchmark::State& state)
{
    decodeThroughCCImage(state, jpegData(), CCImage::kFmtJpg);
}
BENCHMARK(BM_CCImageJpegStraight)->Unit(benchmark::kMillisecond);

// Differs from BM_CCImageJpegStraight only in the type code passed along with the same JPEG bytes,
// so the gap between the two is the cost of the mismatched code.
void BM_CCImageJpegAsPng(benchmark::State& state)
{
    decodeThroughCCImage(state, jpegData(), CCImage::kFmtPng);
}
BENCHMARK(BM_CCImageJpegAsPng)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurboRgba(benchmark::State& state)
{
    const std::string& data = jpegData();
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), data.size());
        jpeg_read_header(&info, TRUE);
        // jpeg_read_header picks a default output colour space, so this has to come after it and
        // before jpeg_start_decompress.
        info.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&info);
        // The output dimensions are valid only once decompression has started.
        const size_t stride = size_t(info.output_width) * 4;
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * info.output_height]);
        // jpeg_read_scanlines advances output_scanline, which ends the loop and places the next
        // row. Every row must be read before jpeg_finish_decompress.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels.get() + info.output_scanline * stride;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_LibjpegTurboRgba)->Unit(benchmark::kMillisecond);

} // namespace
