#include "PageImages.h"

#include "Drawing.h"

#include "LayoutNote.h"
#include "LayoutPage.h"
#include "LayoutSystem.h"
#include "MxlToLayout.h"
#include "ScoreLayout.h"
#include "ScoreTracks.h"
#include "VLMxlParser.h"
#include "zmlscore.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

namespace vlimages {

namespace {

bool endsWith(std::string text, const std::string& suffix)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

constexpr double kLineWidth = 1.0;

// One staff: five lines one staff space apart from `top`, across the system.
void drawStaff(cairo_t* cr, double left, double right, double top, double space)
{
    for (int line = 0; line < 5; ++line) {
        const double y = std::floor(top + line * space) + 0.5;
        cairo_move_to(cr, left, y);
        cairo_line_to(cr, right, y);
    }
    cairo_set_line_width(cr, kLineWidth);
    cairo_stroke(cr);
}

}  // namespace

bool loadScoreLayout(const std::string& path, ScoreLayout& layout, std::string& error)
{
    if (endsWith(path, ".zml")) {
        zmlscore score;
        score.setTrace(false);
        if (!score.load(path)) {
            error = score.lastError();
            return false;
        }
        ScoreTrackSet tracks;
        score.buildLayoutAndTracks(layout, tracks, -1, -1, -1, true);
        return true;
    }
    if (endsWith(path, ".xml") || endsWith(path, ".musicxml") || endsWith(path, ".mxl")) {
        VLMxlParser parser;
        std::unique_ptr<MxlScore> score(parser.parse(path.c_str()));
        if (!score) {
            error = parser.errorText.empty() ? "no score read" : parser.errorText;
            return false;
        }
        mxlBuildLayout(*score, layout, -1, -1, -1);
        return true;
    }
    error = "not a score file (.zml, .xml, .musicxml or .mxl)";
    return false;
}

bool drawPageImages(const ScoreLayout& layout, int width, std::vector<std::string>& pngs, std::string& error)
{
    pngs.clear();
    if (layout.pages.empty()) {
        error = "the score has no pages";
        return false;
    }
    for (const LayoutPage* page : layout.pages) {
        const int height = page->pageHeight(width);
        if (height <= 0 || height > 20 * width) {
            error = "page " + std::to_string(page->index + 1) + " has no usable height";
            return false;
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);

        // The staves of the notes (each staff once), then the systems' own
        // staff lines where no note shows the staff.
        std::set<std::pair<const LayoutSystem*, int>> drawn;
        std::set<const LayoutSystem*> withNotes;
        for (const LayoutNote* note : layout.notes) {
            if (!note->system || note->system->page != page)
                continue;
            const LayoutRect system = note->system->localRect(width, height);
            const LayoutRect cursor = note->cursorRect(width, height, 0.0f);
            const double space = page->staffSpaceV * height;
            const double top = system.y + static_cast<double>(cursor.h) * note->y;
            withNotes.insert(note->system);
            if (drawn.insert({note->system, static_cast<int>(std::lround(top))}).second)
                drawStaff(cr, system.x, system.x + system.w, top, space);
        }
        for (const LayoutSystem* system : page->systems) {
            if (withNotes.count(system))
                continue;
            const LayoutRect rect = system->localRect(width, height);
            const double pageTop = page->topY(width, height);
            for (size_t i = 0; i < system->lines.size(); ++i)
                drawStaff(cr, rect.x, rect.x + rect.w, system->lineY(static_cast<int32_t>(i), width, height) - pageTop,
                          page->staffSpaceV * height);
        }
        // The note heads: a filled oval in each head's box.
        for (const LayoutNote* note : layout.notes) {
            if (!note->system || note->system->page != page || note->pitch <= 0)
                continue;
            const LayoutRect head = note->localHeadRect(width, height);
            if (head.w <= 0 || head.h <= 0)
                continue;
            cairo_save(cr);
            cairo_translate(cr, head.x + head.w / 2.0, head.y + head.h / 2.0);
            cairo_rotate(cr, -0.35);
            cairo_scale(cr, head.w / 2.0, head.h / 2.0 * 0.9);
            cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * M_PI);
            cairo_restore(cr);
            cairo_fill(cr);
        }
        const bool sound = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        std::string png;
        const bool encoded = sound && encodePng(surface, png);
        cairo_surface_destroy(surface);
        if (!encoded) {
            error = "cannot draw page " + std::to_string(page->index + 1);
            pngs.clear();
            return false;
        }
        pngs.push_back(std::move(png));
    }
    return true;
}

}  // namespace vlimages
