// image-tool: the engine's image decoder and text renderer from the command
// line, writing PNG files through CCImage::saveToFile.
//
//   image-tool convert IN OUT.png [--rgb]
//       decodes any image the engine reads (PNG, JPEG, TIFF, WebP; the type
//       code comes from IN's extension, the decoder goes by the data) and
//       writes it as an RGBA PNG (RGB with --rgb)
//   image-tool text OUT.png TEXT [--font FAMILY] [--size POINTS]
//                                [--box WIDTH HEIGHT] [--align ALIGNMENT]
//       renders TEXT in white on transparency (font "Helvetica", size 24,
//       box 0 x 0 and alignment "center" unless given). ALIGNMENT is one of
//       top-left, top, top-right, left, center, right, bottom-left, bottom,
//       bottom-right, or an alignment code such as 0x11
//   image-tool info FILE
//       prints "FILE: WIDTH x HEIGHT, N bits, premultiplied|straight"
//
// Exit status: 0 on success, 1 when an image cannot be read, decoded,
// rendered or written (no output file is left then), 2 for a wrong command
// line. Every failure prints one line naming the file.
#include "textures/CCImage.h"

#include "ToolText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using engine2d::CCImage;

// fontconfig keeps its configuration as offsets the leak checker cannot
// follow; its report of what it skipped would only clutter the tool's
// output (sanitizer builds only; elsewhere these are never called).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: image-tool convert IN OUT.png [--rgb]\n"
                 "       image-tool text OUT.png TEXT [--font FAMILY] [--size POINTS] [--box WIDTH HEIGHT] "
                 "[--align ALIGNMENT]\n"
                 "       image-tool info FILE\n");
    return 2;
}

std::string lowerExtension(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    std::string lower;
    for (char c : extension)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The type code the texture cache would pick for the file's extension.
CCImage::EImageFormat formatForExtension(const std::string& path)
{
    const std::string extension = lowerExtension(path);
    if (extension == ".jpg" || extension == ".jpeg")
        return CCImage::kFmtJpg;
    if (extension == ".png")
        return CCImage::kFmtPng;
    if (extension == ".tif" || extension == ".tiff")
        return CCImage::kFmtTiff;
    if (extension == ".webp")
        return CCImage::kFmtWebp;
    return CCImage::kFmtUnKnown;
}

bool parseAlignment(const std::string& text, int& code)
{
    static const struct {
        const char* name;
        int code;
    } names[] = {
        {"top-left", 0x11},    {"top", 0x13},    {"top-right", 0x12},    {"left", 0x31},        {"center", 0x33},
        {"centre", 0x33},      {"right", 0x32},  {"bottom-left", 0x21},  {"bottom", 0x23},      {"bottom-right", 0x22},
    };
    for (const auto& entry : names)
        if (text == entry.name) {
            code = entry.code;
            return true;
        }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != '\0' || value < 0 || value > 0xFF)
        return false;
    code = static_cast<int>(value);
    return true;
}

// Reads the file exactly as named (relative to the working folder).
bool loadImage(CCImage* image, const std::string& path)
{
    std::error_code failure;
    const std::string absolute = std::filesystem::absolute(path, failure).string();
    return !failure && image->initWithImageFileThreadSafe(absolute.c_str(), formatForExtension(path));
}

bool save(CCImage* image, const std::string& path, bool rgb)
{
    if (image->saveToFile(path.c_str(), rgb)) {
        std::printf("%s: %d x %d\n", path.c_str(), image->getWidth(), image->getHeight());
        return true;
    }
    std::fprintf(stderr, "image-tool: %s: cannot write the PNG file\n", path.c_str());
    return false;
}

bool isPngName(const std::string& path)
{
    return lowerExtension(path) == ".png";
}

int convert(int argc, char** argv)
{
    if (argc < 4 || argc > 5 || (argc == 5 && std::strcmp(argv[4], "--rgb") != 0))
        return usage();
    const std::string in = argv[2], out = argv[3];
    if (!isPngName(out)) {
        std::fprintf(stderr, "image-tool: %s: the output must be a .png file\n", out.c_str());
        return 2;
    }
    CCImage* image = new CCImage();
    int status = 0;
    if (!loadImage(image, in)) {
        std::fprintf(stderr, "image-tool: %s: cannot read or decode the image\n", in.c_str());
        status = 1;
    } else if (!save(image, out, argc == 5)) {
        status = 1;
    }
    image->release();
    return status;
}

int text(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string out = argv[2];
    const std::string words = argv[3];
    std::string font = "Helvetica";
    int size = 24, width = 0, height = 0, align = 0x33;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        const bool more = i + 1 < argc;
        if (option == "--font" && more) {
            font = argv[++i];
        } else if (option == "--size" && more) {
            if (!tooltext::parseInt(argv[++i], size, 100000))
                return usage();
        } else if (option == "--box" && i + 2 < argc) {
            if (!tooltext::parseInt(argv[i + 1], width, 1000000) || !tooltext::parseInt(argv[i + 2], height, 1000000))
                return usage();
            i += 2;
        } else if (option == "--align" && more) {
            if (!parseAlignment(argv[++i], align))
                return usage();
        } else {
            return usage();
        }
    }
    if (!isPngName(out)) {
        std::fprintf(stderr, "image-tool: %s: the output must be a .png file\n", out.c_str());
        return 2;
    }
    CCImage* image = new CCImage();
    int status = 0;
    if (!image->initWithString(words.c_str(), width, height, static_cast<CCImage::ETextAlign>(align), font.c_str(),
                               size)) {
        std::fprintf(stderr, "image-tool: %s: cannot render the text in font \"%s\" at size %d\n", out.c_str(),
                     font.c_str(), size);
        status = 1;
    } else if (!save(image, out, false)) {
        status = 1;
    }
    image->release();
    return status;
}

int info(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    CCImage* image = new CCImage();
    int status = 0;
    if (!loadImage(image, argv[2])) {
        std::fprintf(stderr, "image-tool: %s: cannot read or decode the image\n", argv[2]);
        status = 1;
    } else {
        std::printf("%s: %d x %d, %d bits, %s\n", argv[2], image->getWidth(), image->getHeight(),
                    image->getBitsPerComponent(), image->isPremultipliedAlpha() ? "premultiplied" : "straight");
    }
    image->release();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "convert")
        return convert(argc, argv);
    if (command == "text")
        return text(argc, argv);
    if (command == "info")
        return info(argc, argv);
    return usage();
}
