// Drawing helpers of make-images over Cairo and Pango: colours, rounded
// shapes, the button tile every button image is built on, glyphs drawn in a
// unit box, lettering, and the PNG and JPEG encoders.
//
// Coordinates are Cairo's: pixels, x to the right, y downward.
#pragma once

#include <cairo.h>

#include <string>

namespace vlimages {

// The one family every lettering is set in (Debian: fonts-liberation).
inline constexpr const char* kFontFamily = "Liberation Sans";

struct Colour {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;
};

// 0xRRGGBB with an alpha from 0 to 1.
Colour rgb(unsigned hex, double alpha = 1.0);
// a at t = 0, b at t = 1 (alpha included).
Colour mix(Colour a, Colour b, double t);
Colour withAlpha(Colour c, double alpha);
void setSource(cairo_t* cr, Colour c);

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
// A vertical gradient from `top` to `bottom` over y .. y + h.
void setVerticalGradient(cairo_t* cr, double y, double h, Colour top, Colour bottom);

// A glyph draws itself in the box from (-0.5, -0.5) to (0.5, 0.5) with the
// current source; it may punch holes with CAIRO_OPERATOR_CLEAR (it is drawn
// into a group of its own, so holes never reach what lies beneath).
using Glyph = void (*)(cairo_t* cr);

// Paints the glyph centred on (cx, cy), `size` pixels across, in `colour`,
// over a soft shadow (shadowAlpha 0: none) a little below it.
void paintGlyph(cairo_t* cr, Glyph glyph, double cx, double cy, double size, Colour colour, double shadowAlpha);

// The raised, rounded tile of a button: a drop shadow, a vertical gradient
// around `base`, a sheen on its upper half, a dark edge and a light inner
// rim.
void drawTile(cairo_t* cr, double x, double y, double w, double h, Colour base);

// A button image of w x h: a tile inset from the edges (so that buttons in a
// row keep a gap), the glyph in its upper part and the caption below it.
void drawButton(cairo_t* cr, double w, double h, Colour base, Glyph glyph, const char* caption);

struct TextStyle {
    double size = 14.0;  // pixels
    bool bold = true;
    bool italic = false;
    const char* family = kFontFamily;
    Colour colour{1.0, 1.0, 1.0, 1.0};
    double shadowAlpha = 0.0;  // a dark copy one pixel down (0: none)
    double maxWidth = 0.0;     // a longer single line is set smaller (0: no limit)
};

// One line of text centred on (cx, cy).
void drawText(cairo_t* cr, const char* text, double cx, double cy, const TextStyle& style);
// The advance width of one line of text in pixels.
double textWidth(cairo_t* cr, const char* text, const TextStyle& style);
// Several lines (broken at '\n' and wrapped at `width`), centred line by
// line, the block centred on (cx, cy).
void drawParagraph(cairo_t* cr, const char* text, double cx, double cy, double width, double lineSpacing,
                   const TextStyle& style);

// True when fontconfig knows the family (Pango would otherwise draw the
// lettering in some other font without a word).
bool fontFamilyInstalled(const char* family);

// The surface as a PNG file (8-bit RGBA for ARGB32 surfaces, RGB for RGB24).
bool encodePng(cairo_surface_t* surface, std::string& out);
// An RGB24 or ARGB32 surface as a baseline JPEG file (alpha ignored).
bool encodeJpeg(cairo_surface_t* surface, int quality, std::string& out);

}  // namespace vlimages
