/*
 * Draws glossy tiles, buttons and text on a cairo context and packs finished surfaces as PNG or
 * JPEG bytes. drawButton combines the parts: drawTile lays the body, paintGlyph puts the symbol on
 * it and drawText fits the caption. All text passes through makeLayout, which prepares an unhinted
 * Pango layout, and showLayout, which paints it over an optional shadow. The drawing functions
 * undo their own transforms and clips but leave the context's source changed, so callers set their
 * colour again afterwards. The encoders empty their output first and leave it empty on failure.
 */
#include "Drawing.h"

#include <pango/pangocairo.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vlimages {

// Takes 0xRRGGBB and ignores higher bits: 0x3366CC becomes 0.2, 0.4, 0.8.
Colour rgb(unsigned hex, double alpha)
{
    return Colour{((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha};
}

// Moves from a (t = 0) to b (t = 1), alpha included. t is not clamped: 20% towards white turns a
// channel of 0.5 into 0.6.
Colour mix(Colour a, Colour b, double t)
{
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Colour withAlpha(Colour c, double alpha)
{
    c.a = alpha;
    return c;
}

void setSource(cairo_t* cr, Colour c)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Only adds the outline to the current path; the caller fills, strokes or clips it.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    // Limits the radius to half the shorter side, where that side becomes a half circle: a 100 x
    // 20 box with radius 30 gets 10.
    const double r = std::min(radius, std::min(w, h) / 2.0);
    // Without a new sub-path, cairo_arc would draw a line from the current point to the first
    // corner.
    cairo_new_sub_path(cr);
    // With y pointing down, growing angles run clockwise. The arcs go from the top right round to
    // the top left, and cairo joins them with the straight edges.
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2.0, 0.0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0.0, M_PI / 2.0);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2.0, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void setVerticalGradient(cairo_t* cr, double y, double h, Colour top, Colour bottom)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0.0, y, 0.0, y + h);
    cairo_pattern_add_color_stop_rgba(gradient, 0.0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(gradient, 1.0, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, gradient);
    // The context holds its own reference to the pattern, so this one can go.
    cairo_pattern_destroy(gradient);
}

void paintGlyph(cairo_t* cr, Glyph glyph, double cx, double cy, double size, Colour colour, double shadowAlpha)
{
    // The glyph's shape becomes a mask, so the shadow and the glyph are the
    // same shape in two colours, holes included.
    cairo_push_group(cr);
    // Gives the glyph a space with its origin at (cx, cy) in which 1 means size, so it draws the
    // same shape, line widths included, at any size. The restore keeps its settings from the code
    // below.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, size, size);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    glyph(cr);
    cairo_restore(cr);
    cairo_pattern_t* shape = cairo_pop_group(cr);

    if (shadowAlpha > 0.0) {
        cairo_save(cr);
        // The mask follows the current transform, so moving the origin moves the shadow. It drops
        // 3.5 units at size 100 and never less than 1.
        cairo_translate(cr, 0.0, std::max(1.0, size * 0.035));
        cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, shadowAlpha);
        cairo_mask(cr, shape);
        cairo_restore(cr);
    }
    setSource(cr, colour);
    cairo_mask(cr, shape);
    cairo_pattern_destroy(shape);
}

void drawTile(cairo_t* cr, double x, double y, double w, double h, Colour base)
{
    // Corner and line width follow the shorter side: a 160 x 100 tile gets a radius of 17 and a
    // line of 1.25.
    const double radius = std::min(w, h) * 0.17;
    const double line = std::max(1.0, std::min(w, h) / 80.0);

    // Drop shadow: two dark copies a little lower.
    const double drop = std::max(1.0, h * 0.025);
    roundedRect(cr, x, y + drop, w, h, radius);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.22);
    cairo_fill(cr);
    // This copy drops half as far, so the shadow is darkest next to the tile, where both overlap
    // (1 - 0.78 * 0.82, about 0.36), and lighter further down.
    roundedRect(cr, x + 0.5, y + drop * 0.5, w - 1.0, h, radius);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.18);
    cairo_fill(cr);

    // Body.
    roundedRect(cr, x, y, w, h, radius);
    setVerticalGradient(cr, y, h, mix(base, rgb(0xFFFFFF), 0.20), mix(base, rgb(0x000000), 0.25));
    // Keeps the outline, which the clip below needs.
    cairo_fill_preserve(cr);

    // Sheen over the upper half.
    cairo_save(cr);
    // Holds the sheen's plain rectangle inside the rounded corners until the restore.
    cairo_clip(cr);
    setVerticalGradient(cr, y, h * 0.5, Colour{1.0, 1.0, 1.0, 0.16}, Colour{1.0, 1.0, 1.0, 0.02});
    cairo_rectangle(cr, x, y, w, h * 0.5);
    cairo_fill(cr);
    cairo_restore(cr);

    // Dark edge, then a light rim just inside it.
    cairo_set_line_width(cr, line);
    // A stroke straddles its path, so an inset of half a line puts its outer side on the tile's
    // edge. The radius shrinks by the same amount to keep the corners concentric.
    roundedRect(cr, x + line / 2.0, y + line / 2.0, w - line, h - line, radius - line / 2.0);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.45);
    cairo_stroke(cr);
    // Centred one and a half lines in, the rim starts exactly where the dark edge ends.
    roundedRect(cr, x + line * 1.5, y + line * 1.5, w - 3.0 * line, h - 3.0 * line, radius - 1.5 * line);
    setVerticalGradient(cr, y, h, Colour{1.0, 1.0, 1.0, 0.35}, Colour{1.0, 1.0, 1.0, 0.05});
    cairo_stroke(cr);
}

void drawButton(cairo_t* cr, double w, double h, Colour base, Glyph glyph, const char* caption)
{
    // A 120 x 120 button gets a margin of 4 and a tile 111 high. Its shadow drops about 2.8, which
    // the lower margin and the extra unit below hold.
    const double margin = std::max(2.0, std::round(std::min(w, h) * 0.035));
    const double tx = margin;
    const double ty = margin;
    const double tw = w - 2.0 * margin;
    const double th = h - 2.0 * margin - 1.0;  // room for the drop shadow
    drawTile(cr, tx, ty, tw, th, base);

    TextStyle style;
    style.shadowAlpha = 0.45;
    // At 300 x 120 the tile is 292 x 111, and 292 exceeds 177.6, so the parts sit side by side; at
    // 120 x 120 they are stacked.
    if (tw > 1.6 * th) {
        // A wide, low tile: the glyph on the left, the caption beside it.
        const double glyphSize = th * 0.56;
        const double glyphX = tx + th * 0.52;
        paintGlyph(cr, glyph, glyphX, ty + th / 2.0, glyphSize, rgb(0xFFFFFF), 0.35);
        // The glyph reaches half its size from its centre; the other 0.12 is the gap before the
        // caption.
        const double textLeft = glyphX + glyphSize * 0.62;
        const double textRight = tx + tw - th * 0.16;
        // 10 is only the starting minimum: drawText still goes below it when the caption is wider
        // than maxWidth.
        style.size = std::max(10.0, th * 0.24);
        style.maxWidth = textRight - textLeft;
        drawText(cr, caption, (textLeft + textRight) / 2.0, ty + th / 2.0, style);
        return;
    }
    // Centred at 40% of the height and at most 46% high, the glyph ends by 63% and leaves room for
    // the caption centred at 80%.
    const double glyphSize = std::min(tw * 0.52, th * 0.46);
    paintGlyph(cr, glyph, w / 2.0, ty + th * 0.40, glyphSize, rgb(0xFFFFFF), 0.35);
    style.size = std::max(10.0, th * 0.17);
    style.maxWidth = tw * 0.88;
    drawText(cr, caption, w / 2.0, ty + th * 0.80, style);
}

namespace {

// The caller owns the returned layout and must unref it. The size is a separate argument and
// style.size is not read here.
PangoLayout* makeLayout(cairo_t* cr, const char* text, const TextStyle& style, double size)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // Grey antialiasing without hinting: the same shapes at any size.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    // The context's options changed after the layout was made, so the layout has to be told to
    // drop what it computed from the old ones.
    pango_layout_context_changed(layout);

    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, style.family);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is in device units, not points, so the screen's resolution has no effect.
    // Pango counts in 1/1024ths: 24 becomes 24576.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text, -1);
    return layout;
}

// Shows the layout with its logical box's top-left corner at (x, y), over
// its shadow when asked.
void showLayout(cairo_t* cr, PangoLayout* layout, double x, double y, const TextStyle& style)
{
    if (style.shadowAlpha > 0.0) {
        // The shadow drops 2 units at size 28, and 1 at size 14 or less.
        const double drop = std::max(1.0, style.size / 14.0);
        cairo_move_to(cr, x, y + drop);
        cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, style.shadowAlpha);
        pango_cairo_show_layout(cr, layout);
    }
    cairo_move_to(cr, x, y);
    setSource(cr, style.colour);
    pango_cairo_show_layout(cr, layout);
}

}  // namespace

// Draws text centred on (cx, cy), shrinking it when it is wider than style.maxWidth; a maxWidth of
// 0 means no limit.
void drawText(cairo_t* cr, const char* text, double cx, double cy, const TextStyle& style)
{
    TextStyle fitted = style;
    PangoLayout* layout = makeLayout(cr, text, fitted, fitted.size);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double width = logical.width / double(PANGO_SCALE);
    if (style.maxWidth > 0.0 && width > style.maxWidth) {
        // Scales by the overshoot and rounds down to a quarter unit, so that rounding does not
        // widen the text again: size 20 at width 130 with a limit of 100 gives 15.38, then 15.25.
        fitted.size = std::floor(fitted.size * style.maxWidth / width * 4.0) / 4.0;
        g_object_unref(layout);
        layout = makeLayout(cr, text, fitted, fitted.size);
        pango_layout_get_extents(layout, nullptr, &logical);
        width = logical.width / double(PANGO_SCALE);
    }
    // Centre on the middle of the capital height rather than the logical
    // box, whose descent would push the letters up.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    const double baseline = pango_layout_iter_get_baseline(iter) / double(PANGO_SCALE);
    pango_layout_iter_free(iter);
    // Takes capitals as 0.72 of the font size. At size 20 that is 14.4, so the baseline lands 7.2
    // below cy.
    const double capHeight = fitted.size * 0.72;
    showLayout(cr, layout, cx - width / 2.0 - logical.x / double(PANGO_SCALE), cy - baseline + capHeight / 2.0,
               fitted);
    g_object_unref(layout);
}

// Gives the width at style.size, without the shrinking drawText applies for maxWidth.
double textWidth(cairo_t* cr, const char* text, const TextStyle& style)
{
    PangoLayout* layout = makeLayout(cr, text, style, style.size);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.width / double(PANGO_SCALE);
}

// Wraps text to the given width and centres the block on (cx, cy). Unlike drawText it never
// shrinks the font, so a longer text grows above and below cy.
void drawParagraph(cairo_t* cr, const char* text, double cx, double cy, double width, double lineSpacing,
                   const TextStyle& style)
{
    PangoLayout* layout = makeLayout(cr, text, style, style.size);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    // Breaks only between words, so a single word wider than the width sticks out.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    // A factor of the line height, not a distance.
    pango_layout_set_line_spacing(layout, static_cast<float>(lineSpacing));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double height = logical.height / double(PANGO_SCALE);
    showLayout(cr, layout, cx - width / 2.0, cy - height / 2.0, style);
    g_object_unref(layout);
}

// Pango quietly substitutes another font for a missing family, so the name is looked up in the
// list. The match is exact, case included.
bool fontFamilyInstalled(const char* family)
{
    PangoFontMap* fontMap = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(fontMap, &families, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = std::strcmp(pango_font_family_get_name(families[i]), family) == 0;
    // Only the array belongs to the caller; the families stay with the font map.
    g_free(families);
    return found;
}

namespace {

// Cairo delivers the PNG in pieces, so each call appends to the string behind closure.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// manager must stay the first member: libjpeg hands back a pointer to it, which jpegFailed casts
// to the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg would print and end the process; a failed encode is a false
// result instead.
void jpegFailed(j_common_ptr info)
{
    // libjpeg does not expect error_exit to return, so control jumps back to the setjmp in
    // encodeJpeg.
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void jpegMessage(j_common_ptr) {}

}  // namespace

bool encodePng(cairo_surface_t* surface, std::string& out)
{
    out.clear();
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return false;
    if (cairo_surface_write_to_png_stream(surface, appendBytes, &out) != CAIRO_STATUS_SUCCESS) {
        // Drops the bytes written before the failure.
        out.clear();
        return false;
    }
    return true;
}

// Reads the pixels as 32-bit words, so the surface must be an image surface in such a format.
bool encodeJpeg(cairo_surface_t* surface, int quality, std::string& out)
{
    out.clear();
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return false;
    // Finishes pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    if (!pixels || width <= 0 || height <= 0)
        return false;

    // Cairo keeps each pixel as one native 32-bit word 0xAARRGGBB.
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    jpeg_compress_struct info;
    JpegErrors errors;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.output_message = jpegMessage;
    // Returns 0 on the way in and 1 when jpegFailed jumps back. row is built before this point, so
    // the jump does not skip its destructor.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        out.clear();
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates the buffer with malloc and replaces it as the data grows, hence std::free.
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
    // that is set after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are found through the stride, which may exceed width * 4. jpeg_write_scanlines
        // advances next_scanline, and that ends the loop.
        const auto* words = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(info.next_scanline) * stride);
        for (int x = 0; x < width; ++x) {
            // Alpha is dropped. Cairo's ARGB colours are premultiplied, so half-transparent white
            // comes out as mid grey, as if laid on black.
            row[3 * x + 0] = static_cast<unsigned char>(words[x] >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(words[x] >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(words[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // buffer and length are final only once jpeg_finish_compress has flushed the last bytes.
    out.assign(reinterpret_cast<const char*>(buffer), length);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return true;
}

}  // namespace vlimages
