#include "MusicGlyphs.h"

#include <cmath>
#include <initializer_list>

namespace vlimages {

namespace {

// Paths are written in staff spaces around an origin and drawn through a
// transform: (ox, oy) + s * (u, v).
struct Frame {
    cairo_t* cr;
    double ox, oy, s;
    void move(double u, double v) const { cairo_move_to(cr, ox + u * s, oy + v * s); }
    void line(double u, double v) const { cairo_line_to(cr, ox + u * s, oy + v * s); }
    void curve(double u1, double v1, double u2, double v2, double u3, double v3) const
    {
        cairo_curve_to(cr, ox + u1 * s, oy + v1 * s, ox + u2 * s, oy + v2 * s, ox + u3 * s, oy + v3 * s);
    }
    void disc(double u, double v, double r) const
    {
        cairo_new_sub_path(cr);
        cairo_arc(cr, ox + u * s, oy + v * s, r * s, 0.0, 2.0 * M_PI);
    }
    void stroke(double width) const
    {
        cairo_set_line_width(cr, width * s);
        cairo_stroke(cr);
    }
};

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * M_PI);
    cairo_restore(cr);
}

void flat(const Frame& f)
{
    // A stem and a bowl bulging right at its foot.
    f.move(-0.35, -1.75);
    f.line(-0.35, 0.55);
    f.stroke(0.12);
    f.move(-0.36, 0.55);
    f.curve(0.15, 0.25, 0.65, -0.05, 0.45, -0.45);
    f.curve(0.3, -0.75, -0.1, -0.55, -0.36, -0.1);
    f.line(-0.36, 0.1);
    f.curve(-0.1, -0.25, 0.25, -0.45, 0.25, -0.2);
    f.curve(0.25, 0.0, 0.0, 0.3, -0.36, 0.42);
    cairo_close_path(f.cr);
    cairo_fill(f.cr);
}

// A sharp's or natural's frame: two upright stems `half` either side of the
// centre (the left from top0 to bottom0, the right from top1 to bottom1),
// and two heavy bars `thickness` thick across barHalf either side, rising
// by `rise`, half a space above and below the centre.
void postsAndBars(const Frame& f, double half, double top0, double bottom0, double top1, double bottom1,
                  double barHalf, double rise, double thickness)
{
    f.move(-half, top0);
    f.line(-half, bottom0);
    f.move(half, top1);
    f.line(half, bottom1);
    f.stroke(0.11);
    for (double v : {-0.45, 0.45}) {
        f.move(-barHalf, v + rise / 2.0);
        f.line(barHalf, v - rise / 2.0);
        f.line(barHalf, v - rise / 2.0 + thickness);
        f.line(-barHalf, v + rise / 2.0 + thickness);
        cairo_close_path(f.cr);
    }
    cairo_fill(f.cr);
}

}  // namespace

void drawNoteHead(cairo_t* cr, double cx, double cy, double s, HeadShape shape)
{
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    switch (shape) {
    case HeadShape::Filled:
        ellipse(cr, cx, cy, 0.62 * s, 0.44 * s, -0.36);
        break;
    case HeadShape::Hollow:
        ellipse(cr, cx, cy, 0.62 * s, 0.44 * s, -0.36);
        ellipse(cr, cx, cy, 0.5 * s, 0.2 * s, -0.6);
        break;
    case HeadShape::Whole:
        ellipse(cr, cx, cy, 0.74 * s, 0.46 * s, 0.0);
        ellipse(cr, cx, cy, 0.34 * s, 0.26 * s, 1.0);
        break;
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawTrebleClef(cairo_t* cr, double x, double gLineY, double s, bool octaveBelow)
{
    // Drawn around the G line: u from the spine, v downward in spaces.
    const Frame f{cr, x + 1.3 * s, gLineY, s};
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The curl around the G line, heavier on its right side.
    f.move(0.1, -0.45);
    f.curve(-0.35, -0.45, -0.6, -0.1, -0.55, 0.25);
    f.curve(-0.5, 0.75, 0.0, 1.05, 0.45, 0.95);
    f.curve(1.0, 0.8, 1.15, 0.15, 0.85, -0.3);
    f.curve(0.55, -0.75, -0.2, -0.85, -0.55, -1.3);
    f.stroke(0.2);
    f.move(0.5, 0.9);
    f.curve(1.0, 0.7, 1.1, 0.1, 0.85, -0.3);
    f.stroke(0.34);
    // Up into the loop above the staff and down the spine.
    f.move(-0.55, -1.3);
    f.curve(-1.0, -1.9, -0.9, -2.9, -0.35, -3.6);
    f.curve(0.0, -4.1, 0.45, -4.6, 0.35, -3.75);
    f.curve(0.25, -2.9, -0.35, -2.4, -0.2, -1.5);
    f.line(0.35, 1.95);
    f.curve(0.45, 2.55, -0.05, 2.8, -0.45, 2.55);
    f.stroke(0.18);
    f.disc(-0.4, 2.2, 0.33);
    cairo_fill(cr);
    if (octaveBelow) {
        // The small 8: two rings, one over the other.
        cairo_new_path(cr);
        ellipse(cr, x + 1.5 * s, gLineY + 3.45 * s, 0.26 * s, 0.2 * s, 0.0);
        ellipse(cr, x + 1.5 * s, gLineY + 3.85 * s, 0.3 * s, 0.22 * s, 0.0);
        cairo_set_line_width(cr, 0.12 * s);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void drawBassClef(cairo_t* cr, double x, double fLineY, double s)
{
    const Frame f{cr, x + 0.45 * s, fLineY, s};
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    f.disc(0.0, 0.0, 0.32);
    cairo_fill(cr);
    // The arc: up over the F line, round to the right and down in a tail.
    f.move(-0.2, -0.2);
    f.curve(0.2, -1.1, 1.9, -1.2, 1.95, 0.05);
    f.curve(2.0, 1.3, 0.9, 2.2, -0.3, 2.75);
    f.stroke(0.2);
    f.move(1.6, -0.5);
    f.curve(1.95, 0.3, 1.6, 1.1, 0.9, 1.7);
    f.stroke(0.3);
    f.disc(2.55, -0.5, 0.15);
    f.disc(2.55, 0.5, 0.15);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawCClef(cairo_t* cr, double x, double cLineY, double s)
{
    cairo_save(cr);
    cairo_rectangle(cr, x, cLineY - 2.0 * s, 0.45 * s, 4.0 * s);
    cairo_rectangle(cr, x + 0.65 * s, cLineY - 2.0 * s, 0.12 * s, 4.0 * s);
    cairo_fill(cr);
    const Frame f{cr, x + 0.8 * s, cLineY, s};
    for (double side : {-1.0, 1.0}) {
        f.move(0.0, 0.0);
        f.curve(0.4, 0.0 * side, 0.5, 0.6 * side, 0.6, 0.6 * side);
        f.curve(0.8, 0.2 * side, 1.9, 0.5 * side, 1.7, 1.4 * side);
        f.curve(1.6, 2.1 * side, 0.7, 2.0 * side, 0.75, 1.55 * side);
        f.stroke(0.2);
    }
    cairo_restore(cr);
}

double accidentalWidth(int alter)
{
    switch (alter) {
    case -2:
        return 1.5;
    case 2:
        return 1.0;
    default:
        return 1.0;
    }
}

void drawAccidental(cairo_t* cr, double cx, double cy, double s, int alter)
{
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    const Frame f{cr, cx, cy, s};
    switch (alter) {
    case 1:
        // Two stems, the left one a little lower, crossed by two rising bars.
        postsAndBars(f, 0.2, -1.25, 1.35, -1.35, 1.25, 0.5, 0.3, 0.25);
        break;
    case -1:
        flat(f);
        break;
    case -2: {
        const Frame left{cr, cx - 0.35 * s, cy, s};
        const Frame right{cr, cx + 0.4 * s, cy, s};
        flat(left);
        flat(right);
        break;
    }
    case 0:
        // The left stem rises above, the right one falls below the bars.
        postsAndBars(f, 0.3, -1.3, 0.6, -0.6, 1.3, 0.3, 0.2, 0.25);
        break;
    case 2:
        f.move(-0.4, -0.4);
        f.line(0.4, 0.4);
        f.move(-0.4, 0.4);
        f.line(0.4, -0.4);
        f.stroke(0.14);
        for (double u : {-0.4, 0.4})
            for (double v : {-0.4, 0.4}) {
                cairo_rectangle(cr, cx + (u - 0.17) * s, cy + (v - 0.17) * s, 0.34 * s, 0.34 * s);
            }
        cairo_fill(cr);
        break;
    default:
        break;
    }
    cairo_restore(cr);
}

void drawRest(cairo_t* cr, double cx, double y, double s, int type)
{
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const Frame f{cr, cx, y, s};
    switch (type) {
    case 1:
        cairo_rectangle(cr, cx - 0.6 * s, y, 1.2 * s, 0.5 * s);
        cairo_fill(cr);
        break;
    case 2:
        cairo_rectangle(cr, cx - 0.6 * s, y - 0.5 * s, 1.2 * s, 0.5 * s);
        cairo_fill(cr);
        break;
    case 4:
        // A zigzag: thin down to the right, a heavy stroke back down to the
        // left, thin down to the right again, and a hook curling back.
        f.move(-0.2, -1.45);
        f.line(0.3, -0.85);
        f.stroke(0.14);
        f.move(0.3, -0.85);
        f.line(-0.18, -0.2);
        f.stroke(0.4);
        f.move(-0.18, -0.2);
        f.line(0.32, 0.45);
        f.stroke(0.14);
        f.move(0.32, 0.45);
        f.curve(-0.1, 0.2, -0.4, 0.75, 0.05, 1.3);
        f.stroke(0.18);
        break;
    default: {
        // Eighth and shorter: a slanted stem with one hook per flag.
        const int hooks = type >= 32 ? 3 : type >= 16 ? 2 : 1;
        const double top = -0.9;
        const double bottom = 1.0 + 0.5 * (hooks - 1);
        f.move(0.45, top);
        f.line(0.45 - 0.3 * (bottom - top), bottom);
        f.stroke(0.13);
        for (int i = 0; i < hooks; ++i) {
            const double v = top + i * 0.8;
            const double u = 0.45 - 0.3 * (v - top);
            f.disc(u - 0.62, v + 0.05, 0.2);
            cairo_fill(cr);
            f.move(u - 0.62, v + 0.25);
            f.curve(u - 0.3, v + 0.35, u - 0.1, v + 0.2, u, v);
            f.stroke(0.12);
        }
        break;
    }
    }
    cairo_restore(cr);
}

void drawFlags(cairo_t* cr, double x, double y, double s, bool up, int count)
{
    const double d = up ? 1.0 : -1.0;
    for (int i = 0; i < count; ++i) {
        const double y0 = y + d * i * 0.8 * s;
        cairo_move_to(cr, x, y0);
        cairo_curve_to(cr, x + 0.1 * s, y0 + d * 0.9 * s, x + 1.2 * s, y0 + d * 1.2 * s, x + 0.85 * s,
                       y0 + d * 2.8 * s);
        cairo_curve_to(cr, x + 1.0 * s, y0 + d * 1.7 * s, x + 0.3 * s, y0 + d * 1.45 * s, x, y0 + d * 1.25 * s);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
}

}  // namespace vlimages
