/*
 * Turns pixel buffers into files and reports success as a bool. PNG goes through a temporary
 * engine image, while JPEG is compressed into memory by libjpeg and then handed to writeBytes. A
 * libjpeg error during encoding jumps back into encodeJpeg and becomes a false result, so the
 * program keeps running.
 */
#include "PageFiles.h"

#include "textures/CCImage.h"

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <fstream>

using namespace engine2d;

namespace renderdemo {

bool writeBytes(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed open also ends up here as false, because writing to a failed stream does nothing.
    return static_cast<bool>(out);
}

// PNG through the engine's own writer.
bool writePng(const std::string& path, unsigned width, unsigned height, Pixels rgba)
{
    auto* image = new CCImage();
    const bool ok = image->initWithImageData(rgba.data(), static_cast<int>(rgba.size()), CCImage::kFmtRawData,
                                             static_cast<int>(width), static_cast<int>(height), 8) &&
                    image->saveToFile(path.c_str(), false);
    image->release();
    return ok;
}

namespace {

// The manager has to stay the first member: jpegFail gets only a pointer to it and casts that back
// to the whole struct.
struct JpegFailure {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one exits the process.
[[noreturn]] void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

bool encodeJpeg(jpeg_compress_struct& info, JpegFailure& failure, unsigned char** buffer, unsigned long* size,
                unsigned width, unsigned height, const Pixels& rgb3)
{
    // setjmp gives 0 on the direct call and 1 after jpegFail jumps, so an error in the calls below
    // resumes here.
    if (setjmp(failure.jump))
        return false;
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first, and quality afterwards
    // adjusts the default tables.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        // The library advances next_scanline itself. At width 320, row 2 starts at byte 2 * 320 *
        // 3 = 1920.
        JSAMPROW row = const_cast<JSAMPROW>(rgb3.data() + size_t(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

bool writeJpeg(const std::string& path, unsigned width, unsigned height, const Pixels& rgba)
{
    Pixels rgb3;
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb3.insert(rgb3.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i),
                    rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    jpeg_compress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFail;
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = encodeJpeg(info, failure, &buffer, &size, width, height, rgb3);
    jpeg_destroy_compress(&info);
    // A failed encode skips the write, so no file is created or truncated.
    ok = ok && writeBytes(path, buffer, size);
    std::free(buffer);
    return ok;
}

} // namespace renderdemo
