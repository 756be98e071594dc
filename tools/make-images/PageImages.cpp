/*
 * Chooses an engraver by the score's file extension, then turns each engraved page into a PNG held
 * in memory. Every page gets a cairo surface of its own, which is drawn, encoded and destroyed
 * before the next page starts, so one surface at most is alive. The first page that cannot be used
 * ends the run, with its number counted from 1 in error.
 */
#include "PageImages.h"

#include "Drawing.h"
#include "Engraving.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace vlimages {

namespace {

bool endsWith(std::string text, const std::string& suffix)
{
    // Only text is lowered, so a suffix must be passed in lower case: "A.MXL" matches ".mxl".
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool drawPageImages(const std::string& path, int width, std::vector<std::string>& pngs, std::string& error)
{
    pngs.clear();
    std::vector<EngravedPage> pages;
    bool read = false;
    if (endsWith(path, ".zml"))
        read = engraveZml(path, width, pages, error);
    else if (endsWith(path, ".xml") || endsWith(path, ".musicxml") || endsWith(path, ".mxl"))
        read = engraveMusicXml(path, width, pages, error);
    else
        error = "not a score file (.zml, .xml, .musicxml or .mxl)";
    if (!read)
        return false;
    if (pages.empty()) {
        error = "the score has no pages";
        return false;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        const EngravedPage& page = pages[i];
        // With width 1000, heights 1 to 20000 pass.
        if (page.height <= 0 || page.height > 20 * width) {
            error = "page " + std::to_string(i + 1) + " has no usable height";
            return false;
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, page.height);
        cairo_t* cr = cairo_create(surface);
        drawEngravedPage(cr, page);
        // A cairo context keeps its first error, so this one check covers creating the surface and
        // all the drawing. It must be read before cairo_destroy.
        const bool sound = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        std::string png;
        const bool encoded = sound && encodePng(surface, png);
        cairo_surface_destroy(surface);
        if (!encoded) {
            error = "cannot draw page " + std::to_string(i + 1);
            pngs.clear();
            return false;
        }
        pngs.push_back(std::move(png));
    }
    return true;
}

}  // namespace vlimages
