// make-images: draws the program's own images (buttons, mode switches,
// symbols, backgrounds, the calibration text) with Cairo and Pango and
// writes them as PNG files (JPEG for the two backgrounds).
//
//   make-images program OUTDIR
//       draws every image of ProgramImages.h into OUTDIR under its name
//       (OUTDIR/Background/bg_blue.jpg, OUTDIR/scrl-buttons/…), making the
//       sub-folders; one line per file written. The committed set is
//       Resources/VLOne: make-images program Resources/VLOne
//   make-images list
//       prints the table of images: "NAME WIDTH HEIGHT" per line
//   make-images page SCORE OUTDIR STEM [WIDTH]
//       engraves the pages of a zml or MusicXML score (clefs, keys, times,
//       bar lines, repeats, notes, rests and fret numbers where the score's
//       layout puts them, WIDTH pixels wide, 1000 by default) as
//       OUTDIR/STEM1.png, OUTDIR/STEM2.png, … (the names a lesson bundle's
//       page images have); one line per file written. The demo lessons'
//       pages and those beside the test fixtures are made so.
//
// Each mode is one entry of the table in main(); a new kind of image gets a
// mode of its own there.
//
// Every file is written under a temporary name and renamed when complete.
// Exit status: 0 on success, 1 when the folder cannot be made or an image
// cannot be drawn or written (one line naming the folder or the file; the
// files written before it stay complete), 2 for a wrong command line. The lettering needs the font family
// "Liberation Sans" (Debian: fonts-liberation); without it nothing is
// written.

#include "Drawing.h"
#include "ProgramDrawings.h"
#include "ProgramImages.h"
#include "PageImages.h"

#include "WFFileUtils.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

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

// The backgrounds are smooth: 80 keeps them clean and small.
constexpr int kJpegQuality = 80;

int usage()
{
    std::fprintf(stderr,
                 "usage: make-images program OUTDIR\n"
                 "       make-images list\n"
                 "       make-images page SCORE OUTDIR STEM [WIDTH]\n");
    return 2;
}

bool endsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Draws one image and writes it; false after printing one line.
bool renderImage(const vlimages::ProgramImage& image, const fs::path& outDir)
{
    const fs::path path = outDir / image.name;
    const std::string name = path.string();
    const bool jpeg = endsWith(image.name, ".jpg");

    cairo_surface_t* surface =
        cairo_image_surface_create(jpeg ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, image.width, image.height);
    cairo_t* cr = cairo_create(surface);
    const bool drawn = vlimages::drawProgramImage(image.name, cr, image.width, image.height);
    const bool sound = drawn && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    std::string bytes;
    const bool encoded =
        sound && (jpeg ? vlimages::encodeJpeg(surface, kJpegQuality, bytes) : vlimages::encodePng(surface, bytes));
    cairo_surface_destroy(surface);
    if (!encoded) {
        std::fprintf(stderr, "make-images: %s: cannot draw the image\n", name.c_str());
        return false;
    }

    std::error_code failure;
    fs::create_directories(path.parent_path(), failure);
    if (failure || !writeFileAtomically(name, bytes)) {
        std::fprintf(stderr, "make-images: %s: cannot write the file\n", name.c_str());
        return false;
    }
    std::printf("%s: %d x %d\n", name.c_str(), image.width, image.height);
    return true;
}

int programMode(int argc, char** argv)
{
    if (argc != 1)
        return usage();
    const fs::path outDir = argv[0];
    for (const auto& image : vlimages::kProgramImages) {
        if (!vlimages::hasProgramDrawing(image.name)) {
            std::fprintf(stderr, "make-images: %s: no drawing for this image\n", image.name);
            return 1;
        }
    }
    if (!vlimages::fontFamilyInstalled(vlimages::kFontFamily)) {
        std::fprintf(stderr, "make-images: the font family \"%s\" is not installed (Debian: fonts-liberation)\n",
                     vlimages::kFontFamily);
        return 1;
    }
    std::error_code failure;
    fs::create_directories(outDir, failure);
    if (failure || !fs::is_directory(outDir)) {
        std::fprintf(stderr, "make-images: %s: cannot make the folder\n", outDir.string().c_str());
        return 1;
    }
    for (const auto& image : vlimages::kProgramImages)
        if (!renderImage(image, outDir))
            return 1;
    return 0;
}

int listMode(int argc, char**)
{
    if (argc != 0)
        return usage();
    for (const auto& image : vlimages::kProgramImages)
        std::printf("%s %d %d\n", image.name, image.width, image.height);
    return 0;
}

int pageMode(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return usage();
    const std::string score = argv[0];
    const fs::path outDir = argv[1];
    const std::string stem = argv[2];
    int width = 1000;
    if (argc == 4) {
        char* end = nullptr;
        const long value = std::strtol(argv[3], &end, 10);
        if (end == argv[3] || *end || value < 100 || value > 8000)
            return usage();
        width = static_cast<int>(value);
    }
    if (stem.empty() || stem.find('/') != std::string::npos || stem == "." || stem == "..")
        return usage();
    if (!vlimages::fontFamilyInstalled(vlimages::kFontFamily) || !vlimages::fontFamilyInstalled("Liberation Serif")) {
        std::fprintf(stderr, "make-images: the font families \"%s\" and \"Liberation Serif\" are not installed "
                     "(Debian: fonts-liberation)\n", vlimages::kFontFamily);
        return 1;
    }
    std::string error;
    std::vector<std::string> pngs;
    if (!vlimages::drawPageImages(score, width, pngs, error)) {
        std::fprintf(stderr, "make-images: %s: %s\n", score.c_str(), error.c_str());
        return 1;
    }
    std::error_code failure;
    fs::create_directories(outDir, failure);
    if (failure || !fs::is_directory(outDir)) {
        std::fprintf(stderr, "make-images: %s: cannot make the folder\n", outDir.string().c_str());
        return 1;
    }
    for (size_t i = 0; i < pngs.size(); ++i) {
        const std::string name = (outDir / (stem + std::to_string(i + 1) + ".png")).string();
        if (!writeFileAtomically(name, pngs[i])) {
            std::fprintf(stderr, "make-images: %s: cannot write the file\n", name.c_str());
            return 1;
        }
        std::printf("%s: page %zu of %zu\n", name.c_str(), i + 1, pngs.size());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The modes: the name on the command line and what runs with the
    // arguments after it.
    const struct {
        const char* name;
        int (*run)(int argc, char** argv);
    } modes[] = {
        {"program", programMode},
        {"list", listMode},
        {"page", pageMode},
    };
    if (argc < 2)
        return usage();
    for (const auto& mode : modes)
        if (std::strcmp(argv[1], mode.name) == 0)
            return mode.run(argc - 2, argv + 2);
    return usage();
}
