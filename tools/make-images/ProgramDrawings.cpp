/*
 * Draws a fixed set of interface pictures with cairo, each found by its relative file name.
 * drawProgramImage looks the name up in kDrawings and calls the drawing function listed there with
 * the context and the size in pixels. Those functions paint the backgrounds, badges and panels
 * themselves and hand the small signs to paintGlyph or drawButton as glyph callbacks, which work
 * in a unit box and know nothing of pixels. The glyphs share the context's state: they take the
 * colour they are given, set line widths as they go and cut holes with the CLEAR operator, so the
 * order of their steps matters.
 */
#include "ProgramDrawings.h"

#include "Drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vlimages {
namespace {

// ------------------------------------------------------------------ colours

const Colour kSlate = rgb(0x3A5A82);
// The button colours follow what a press does: green for Play and Save score, red for Exit and
// Discard, orange for Redo and Start over, amber for Pause, teal for Replay, slate for the rest.
const Colour kGreen = rgb(0x2E9B4A);
const Colour kAmber = rgb(0xD9961A);
const Colour kOrange = rgb(0xD9702A);
const Colour kRed = rgb(0xC63C3C);
const Colour kTeal = rgb(0x2A86A8);
const Colour kAssessBlue = rgb(0x2F6FD0);
// Used by both drawPracticeBadge and modeSwitch, so that the badge and the lit Practice half
// match.
const Colour kPracticeGreen = rgb(0x2E9E4A);

// ------------------------------------------------------------------- glyphs
// Each draws in the unit box centred on the origin (see Glyph).

void polygon(cairo_t* cr, const double (*points)[2], int count)
{
    // Reads points[0] unchecked, so count must be at least 1. The outline is added to the current
    // path and neither filled nor stroked here.
    cairo_move_to(cr, points[0][0], points[0][1]);
    for (int i = 1; i < count; ++i)
        cairo_line_to(cr, points[i][0], points[i][1]);
    // Closing, rather than drawing a line back to the start, gives the first corner a proper join
    // when the outline is stroked.
    cairo_close_path(cr);
}

// A filled polygon with its corners rounded by a stroke of the same colour.
void softPolygon(cairo_t* cr, const double (*points)[2], int count, double rounding)
{
    // The stroke straddles the outline, so the shape grows by half of rounding on every side: 0.08
    // adds 0.04. The corners take the line join already set on the context, and the line width
    // stays changed afterwards, so a later stroke must set its own.
    polygon(cr, points, count);
    cairo_set_line_width(cr, rounding);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

void playGlyph(cairo_t* cr)
{
    // The centroid lies at x = (-0.30 - 0.30 + 0.42) / 3 = -0.06, which is the offset drawPlayIcon
    // makes up for.
    const double points[][2] = {{-0.30, -0.40}, {0.42, 0.0}, {-0.30, 0.40}};
    softPolygon(cr, points, 3, 0.08);
}

void pauseGlyph(cairo_t* cr)
{
    // The bars span -0.36 to -0.11 and 0.11 to 0.36, mirror images about the origin. Both go into
    // one path and one fill.
    roundedRect(cr, -0.36, -0.42, 0.25, 0.84, 0.06);
    roundedRect(cr, 0.11, -0.42, 0.25, 0.84, 0.06);
    cairo_fill(cr);
}

void redoGlyph(cairo_t* cr)
{
    // A clockwise circular arrow: the arc leaves a gap at the top and the
    // head, on its left end, points right into the gap.
    const double radius = 0.34;
    const double cy = 0.04;
    // With y pointing down, cairo's angles grow clockwise and -pi/2 is the top. The arc starts
    // 0.55 rad right of the top and ends 0.75 rad left of it, about 227 degrees, leaving a gap of
    // 1.30 rad. The left side has more room because the head reaches into it.
    const double start = -M_PI / 2.0 + 0.55;
    const double end = -M_PI / 2.0 + 2.0 * M_PI - 0.75;
    cairo_set_line_width(cr, 0.13);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_arc(cr, 0.0, cy, radius, start, end);
    cairo_stroke(cr);
    const double px = radius * std::cos(end);
    const double py = cy + radius * std::sin(end);
    // The tangent at the arc's end, about (0.73, -0.68), points up and to the right. The head is
    // built from this and the outward normal, so it follows if start, end or radius is changed.
    const double dx = -std::sin(end);  // direction of travel
    const double dy = std::cos(end);
    const double nx = std::cos(end);  // outward
    const double ny = std::sin(end);
    // The tip lies 0.24 ahead of the arc's end. The base lies 0.02 behind it, so that the head
    // overlaps the stroke and no seam shows between them.
    const double head[][2] = {
        {px + dx * 0.24, py + dy * 0.24},
        {px + nx * 0.19 - dx * 0.02, py + ny * 0.19 - dy * 0.02},
        {px - nx * 0.19 - dx * 0.02, py - ny * 0.19 - dy * 0.02},
    };
    softPolygon(cr, head, 3, 0.04);
}

void previousGlyph(cairo_t* cr)
{
    roundedRect(cr, -0.40, -0.34, 0.13, 0.68, 0.03);
    cairo_fill(cr);
    // The tip at -0.22 grows by half of the 0.07 rounding to about -0.255, just short of the bar's
    // right edge at -0.27.
    const double points[][2] = {{0.38, -0.36}, {-0.22, 0.0}, {0.38, 0.36}};
    softPolygon(cr, points, 3, 0.07);
}

void nextGlyph(cairo_t* cr)
{
    // The mirroring is still in force on return, so anything drawn afterwards without a
    // cairo_restore would be flipped as well.
    cairo_scale(cr, -1.0, 1.0);
    previousGlyph(cr);
}

void startOverGlyph(cairo_t* cr)
{
    roundedRect(cr, -0.46, -0.32, 0.11, 0.64, 0.03);
    cairo_fill(cr);
    const double first[][2] = {{0.04, -0.32}, {-0.30, 0.0}, {0.04, 0.32}};
    const double second[][2] = {{0.42, -0.32}, {0.08, 0.0}, {0.42, 0.32}};
    softPolygon(cr, first, 3, 0.06);
    softPolygon(cr, second, 3, 0.06);
}

// A note head: a tilted oval, `grow` wider all round.
void noteHead(cairo_t* cr, double x, double y, double grow)
{
    // The scale turns a unit circle into the oval. cairo_restore brings back the matrix but leaves
    // the path alone, so the fill below still uses the tilted outline. The path should be empty on
    // entry, or a line would join its last point to the oval.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -0.35);
    cairo_scale(cr, 0.125 + grow, 0.082 + grow);
    cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
}

// A root-position triad on three neighbouring lines of a staff, one stem;
// the staff is fainter than the notes, and a thin gap parts each head from
// the lines and from its neighbour.
void chordGlyph(cairo_t* cr)
{
    const double spacing = 0.16;
    // y grows downwards, so the bottom line is at 0.32 and the others follow at 0.16, 0, -0.16 and
    // -0.32. The loop over the heads uses the same formula, which puts them on the lowest three
    // lines.
    const double bottom = 2.0 * spacing;
    // The fainter white is set inside this save and restore, so the heads and the stem get the
    // caller's colour back.
    cairo_save(cr);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.6);
    cairo_set_line_width(cr, 0.03);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (int line = 0; line < 5; ++line) {
        const double y = bottom - spacing * line;
        cairo_move_to(cr, -0.46, y);
        cairo_line_to(cr, 0.46, y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    const double headX = -0.06;
    for (int line = 0; line < 3; ++line) {
        const double y = bottom - spacing * line;
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        noteHead(cr, headX, y, 0.03);
        cairo_restore(cr);
        noteHead(cr, headX, y, 0.0);
    }
    // Just inside the head's right end, which is about 0.125 from its centre, so the stem overlaps
    // the heads. It is drawn last so that no erased gap cuts through it.
    const double stemX = headX + 0.112;
    cairo_set_line_width(cr, 0.045);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, stemX, bottom - 0.02);
    cairo_line_to(cr, stemX, -0.48);
    cairo_stroke(cr);
}

void exitGlyph(cairo_t* cr)
{
    // A door frame open on the right and an arrow leaving through it.
    cairo_set_line_width(cr, 0.10);
    // The right side is left open between -0.18 and 0.18, where the arrow's shaft passes at y = 0.
    cairo_move_to(cr, 0.10, -0.18);
    cairo_line_to(cr, 0.10, -0.42);
    cairo_line_to(cr, -0.42, -0.42);
    cairo_line_to(cr, -0.42, 0.42);
    cairo_line_to(cr, 0.10, 0.42);
    cairo_line_to(cr, 0.10, 0.18);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.11);
    cairo_move_to(cr, -0.18, 0.0);
    cairo_line_to(cr, 0.28, 0.0);
    cairo_stroke(cr);
    const double head[][2] = {{0.48, 0.0}, {0.24, -0.19}, {0.24, 0.19}};
    softPolygon(cr, head, 3, 0.05);
}

void optionsGlyph(cairo_t* cr)
{
    // Three faders, each with its knob at a different place.
    const double knobs[3] = {-0.16, 0.20, -0.02};
    for (int i = 0; i < 3; ++i) {
        const double y = -0.30 + 0.30 * i;
        cairo_set_line_width(cr, 0.07);
        cairo_move_to(cr, -0.42, y);
        cairo_line_to(cr, 0.42, y);
        cairo_stroke(cr);
        cairo_arc(cr, knobs[i], y, 0.115, 0.0, 2.0 * M_PI);
        cairo_fill(cr);
        // The hole has to be cut after the knob is filled, and within save and restore, or the
        // next fader would be drawn with CLEAR too.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_arc(cr, knobs[i], y, 0.045, 0.0, 2.0 * M_PI);
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

void saveGlyph(cairo_t* cr)
{
    // A diskette: the body with a cut corner, a shutter and a label.
    const double body[][2] = {{-0.40, -0.40}, {0.26, -0.40}, {0.40, -0.26}, {0.40, 0.40}, {-0.40, 0.40}};
    softPolygon(cr, body, 5, 0.06);
    // The two openings are cut from the finished body first. The shutter's slide and the label's
    // lines are then painted inside them with the normal operator; drawn any earlier they would be
    // erased as well.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    roundedRect(cr, -0.22, -0.40, 0.40, 0.26, 0.03);
    cairo_fill(cr);
    roundedRect(cr, -0.27, 0.04, 0.54, 0.30, 0.04);
    cairo_fill(cr);
    cairo_restore(cr);
    roundedRect(cr, 0.04, -0.36, 0.09, 0.18, 0.02);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.035);
    for (int i = 0; i < 2; ++i) {
        // Lines at 0.13 and 0.24, inside the label opening that runs from 0.04 to 0.34.
        const double y = 0.13 + 0.11 * i;
        cairo_move_to(cr, -0.17, y);
        cairo_line_to(cr, 0.17, y);
    }
    cairo_stroke(cr);
}

void discardGlyph(cairo_t* cr)
{
    // A bin with its lid and handle.
    roundedRect(cr, -0.38, -0.34, 0.76, 0.10, 0.03);
    cairo_fill(cr);
    roundedRect(cr, -0.11, -0.45, 0.22, 0.14, 0.04);
    cairo_fill(cr);
    const double body[][2] = {{-0.31, -0.19}, {0.31, -0.19}, {0.25, 0.44}, {-0.25, 0.44}};
    softPolygon(cr, body, 4, 0.05);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_set_line_width(cr, 0.065);
    for (int i = -1; i <= 1; ++i) {
        // The slots lean inwards towards the bottom, from 0.13 to 0.11 off the middle, to follow
        // the sides of the body, which narrow from 0.31 to 0.25.
        cairo_move_to(cr, 0.13 * i, -0.08);
        cairo_line_to(cr, 0.11 * i, 0.33);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void speakerGlyph(cairo_t* cr)
{
    const double cone[][2] = {{-0.44, -0.14}, {-0.26, -0.14}, {-0.02, -0.38}, {-0.02, 0.38}, {-0.26, 0.14}, {-0.44, 0.14}};
    softPolygon(cr, cone, 6, 0.05);
    cairo_set_line_width(cr, 0.075);
    for (int i = 0; i < 2; ++i) {
        // Without a new sub-path cairo_arc would draw a straight line from the end of the first
        // wave to the start of the second. The radii are 0.20 and 0.38.
        cairo_new_sub_path(cr);
        cairo_arc(cr, -0.02, 0.0, 0.20 + 0.18 * i, -0.85, 0.85);
    }
    cairo_stroke(cr);
}

void metronomeGlyph(cairo_t* cr)
{
    // A pyramid case with its face cut out, a base and a swinging arm.
    const double body[][2] = {{-0.32, 0.42}, {0.32, 0.42}, {0.13, -0.42}, {-0.13, -0.42}};
    softPolygon(cr, body, 4, 0.04);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    const double face[][2] = {{-0.20, 0.24}, {0.20, 0.24}, {0.075, -0.31}, {-0.075, -0.31}};
    // Under CLEAR the rounding stroke erases too, so the opening is 0.01 larger all round than its
    // points say.
    softPolygon(cr, face, 4, 0.02);
    cairo_restore(cr);
    cairo_set_line_width(cr, 0.055);
    cairo_move_to(cr, 0.0, 0.20);
    cairo_line_to(cr, 0.30, -0.36);
    cairo_stroke(cr);
    cairo_save(cr);
    // The weight sits on the arm: at x = 0.16 the line from (0, 0.20) to (0.30, -0.36) has y of
    // about -0.10.
    cairo_translate(cr, 0.16, -0.10);
    // The arm's direction is (0.30, -0.56), about -62 degrees. Adding a quarter turn gives 28
    // degrees, which lays the weight's longer side across the arm. If the arm's end moves, this
    // angle and the translation must change with it.
    cairo_rotate(cr, std::atan2(-0.56, 0.30) + M_PI / 2.0);
    roundedRect(cr, -0.075, -0.05, 0.15, 0.10, 0.02);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_arc(cr, 0.0, 0.20, 0.05, 0.0, 2.0 * M_PI);
    cairo_fill(cr);
}

void microphoneGlyph(cairo_t* cr)
{
    // The corner radius is half the width, which makes the body a capsule.
    roundedRect(cr, -0.16, -0.46, 0.32, 0.56, 0.16);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_set_line_width(cr, 0.035);
    for (int i = 0; i < 3; ++i) {
        const double y = -0.30 + 0.10 * i;
        cairo_move_to(cr, -0.08, y);
        cairo_line_to(cr, 0.08, y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_set_line_width(cr, 0.065);
    // From 0 to pi passes through the bottom, because y points down. The cradle's lowest point is
    // -0.06 + 0.27 = 0.21, where the post below it begins.
    cairo_arc(cr, 0.0, -0.06, 0.27, 0.0, M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 0.0, 0.21);
    cairo_line_to(cr, 0.0, 0.38);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.075);
    cairo_move_to(cr, -0.19, 0.40);
    cairo_line_to(cr, 0.19, 0.40);
    cairo_stroke(cr);
}

// A microphone between sound waves.
void voiceGlyph(cairo_t* cr)
{
    cairo_save(cr);
    // The microphone is shrunk to make room for the waves: its cradle reaches 0.27 * 0.82 = 0.22
    // to the side, and the inner wave has radius 0.32. The restore keeps the waves at full scale.
    cairo_scale(cr, 0.82, 0.82);
    microphoneGlyph(cr);
    cairo_restore(cr);
    cairo_set_line_width(cr, 0.055);
    for (int side = -1; side <= 1; side += 2) {
        for (int i = 0; i < 2; ++i) {
            // Radii 0.32 and 0.44. The left waves are the same arcs centred on pi, and all four
            // are collected in one path and stroked together.
            const double r = 0.32 + 0.12 * i;
            cairo_new_sub_path(cr);
            if (side > 0)
                cairo_arc(cr, 0.0, -0.14, r, -0.6, 0.6);
            else
                cairo_arc(cr, 0.0, -0.14, r, M_PI - 0.6, M_PI + 0.6);
        }
    }
    cairo_stroke(cr);
}

// A tuning meter: scale arc, ticks and needle.
void tunerGlyph(cairo_t* cr)
{
    // The pivot is low in the box because only the upper part of the dial is drawn: the scale's
    // top is at 0.26 - 0.56 = -0.30.
    const double cy = 0.26;
    cairo_set_line_width(cr, 0.06);
    cairo_arc(cr, 0.0, cy, 0.56, M_PI + 0.45, 2.0 * M_PI - 0.45);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.045);
    for (int i = 0; i < 5; ++i) {
        // Five ticks spread evenly from pi + 0.55 to 2 pi - 0.55, about 0.51 rad apart. The middle
        // one, i = 2, falls at 3 pi / 2, straight up.
        const double angle = M_PI + 0.55 + i * (M_PI - 1.1) / 4.0;
        cairo_move_to(cr, 0.43 * std::cos(angle), cy + 0.43 * std::sin(angle));
        cairo_line_to(cr, 0.50 * std::cos(angle), cy + 0.50 * std::sin(angle));
    }
    cairo_stroke(cr);
    // Straight up plus 0.25 rad, so the needle leans about 14 degrees to the right.
    const double needle = -M_PI / 2.0 + 0.25;
    cairo_set_line_width(cr, 0.07);
    cairo_move_to(cr, 0.0, cy);
    cairo_line_to(cr, 0.48 * std::cos(needle), cy + 0.48 * std::sin(needle));
    cairo_stroke(cr);
    cairo_arc(cr, 0.0, cy, 0.09, 0.0, 2.0 * M_PI);
    cairo_fill(cr);
}

void checkGlyph(cairo_t* cr)
{
    cairo_set_line_width(cr, 0.22);
    // One continuous path, so the two strokes of the tick meet in a line join. The cross below
    // needs two separate lines instead.
    cairo_move_to(cr, -0.42, 0.02);
    cairo_line_to(cr, -0.12, 0.32);
    cairo_line_to(cr, 0.44, -0.30);
    cairo_stroke(cr);
}

void crossGlyph(cairo_t* cr)
{
    cairo_set_line_width(cr, 0.22);
    cairo_move_to(cr, -0.34, -0.34);
    cairo_line_to(cr, 0.34, 0.34);
    cairo_move_to(cr, 0.34, -0.34);
    cairo_line_to(cr, -0.34, 0.34);
    cairo_stroke(cr);
}

// ---------------------------------------------------------------- drawings

// Background of the score view: a deep diagonal gradient with two soft
// glows and, very faint, the lines of two staves sweeping across. The view
// shows it at full size from its lower-left corner, so the picture is
// composed for that corner: a 1024 x 768 window sees the lower-left
// 1024 x 768 pixels, and larger windows see more of the same.
void background(cairo_t* cr, int width, int height, Colour light, Colour dark, Colour glow)
{
    const double w = width;
    const double h = height;
    // The part a 1024 x 768 window shows.
    const double fw = std::min(w, 1024.0);
    const double fh = std::min(h, 768.0);
    // The top of the part the layout is measured from. A 1600 x 1200 picture has fw = 1024, fh =
    // 768 and top = 432; a picture no larger than 1024 x 768 has top = 0 and is used whole.
    const double top = h - fh;

    // Runs from the upper left to the lower right of that part. Cairo gradients extend their end
    // colours by default, so pixels outside it are still covered.
    cairo_pattern_t* base = cairo_pattern_create_linear(0.0, top, fw, h);
    cairo_pattern_add_color_stop_rgb(base, 0.0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(base, 1.0, dark.r, dark.g, dark.b);
    cairo_set_source(cr, base);
    cairo_paint(cr);
    // cairo_set_source holds its own reference, so dropping ours here does not free the pattern
    // while the context uses it.
    cairo_pattern_destroy(base);

    const struct {
        double x, y, radius;
        Colour colour;
    } glows[] = {
        {0.28 * fw, top + 0.30 * fh, 0.90 * fh, Colour{1.0, 1.0, 1.0, 0.13}},
        {0.92 * fw, top + 0.95 * fh, 0.75 * fh, withAlpha(glow, 0.30)},
    };
    for (const auto& g : glows) {
        cairo_pattern_t* radial = cairo_pattern_create_radial(g.x, g.y, 0.0, g.x, g.y, g.radius);
        cairo_pattern_add_color_stop_rgba(radial, 0.0, g.colour.r, g.colour.g, g.colour.b, g.colour.a);
        // The outer stop repeats the colour with alpha 0, so the glow fades without a visible edge
        // and nothing is added beyond its radius.
        cairo_pattern_add_color_stop_rgba(radial, 1.0, g.colour.r, g.colour.g, g.colour.b, 0.0);
        cairo_set_source(cr, radial);
        cairo_paint(cr);
        cairo_pattern_destroy(radial);
    }

    const struct {
        double centre, amplitude, spacing, alpha;
    } staves[] = {
        {top + 0.68 * fh, 0.09 * fh, 0.020 * fh, 0.07},
        {top + 0.28 * fh, 0.05 * fh, 0.012 * fh, 0.045},
    };
    // At fh = 768 this gives about 1.7 pixels; the floor of 1.5 keeps the lines from vanishing in
    // small pictures.
    cairo_set_line_width(cr, std::max(1.5, 0.0022 * fh));
    for (const auto& staff : staves) {
        for (int line = -2; line <= 2; ++line) {
            const int steps = 300;
            for (int i = 0; i <= steps; ++i) {
                // x covers the full width while phase is measured in fw, so a wider picture
                // continues the same wave and does not stretch it. One wave takes fw / 0.9, about
                // 1138 pixels at fw = 1024.
                const double x = w * i / steps;
                const double phase = 2.0 * M_PI * x / fw;
                // All five lines follow the same sine. The cosine varies their distance between
                // 0.75 and 1.25 times the spacing, and line = 0 is the unchanged middle line.
                const double y = staff.centre + staff.amplitude * std::sin(phase * 0.9 + 0.6) +
                                 line * staff.spacing * (1.0 + 0.25 * std::cos(phase * 0.9));
                if (i == 0)
                    cairo_move_to(cr, x, y);
                else
                    cairo_line_to(cr, x, y);
            }
        }
        cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, staff.alpha);
        // The five lines are stroked as one path, so their faint white is laid on once even where
        // strokes touch.
        cairo_stroke(cr);
    }

    // Darker corners keep the eye on the middle.
    const double cx = fw / 2.0;
    const double cy = top + fh / 2.0;
    // Clear up to 0.35 * fh from the middle, then darker. At 1024 x 768 the radii are about 269
    // and 973 and a corner is 640 away, so it gets about 0.15 black and not the full 0.28.
    cairo_pattern_t* vignette = cairo_pattern_create_radial(cx, cy, 0.35 * fh, cx, cy, 0.95 * fw);
    cairo_pattern_add_color_stop_rgba(vignette, 0.0, 0.0, 0.0, 0.0, 0.0);
    cairo_pattern_add_color_stop_rgba(vignette, 1.0, 0.0, 0.0, 0.0, 0.28);
    cairo_set_source(cr, vignette);
    cairo_paint(cr);
    cairo_pattern_destroy(vignette);
}

void drawBlueBackground(cairo_t* cr, int w, int h)
{
    background(cr, w, h, rgb(0x3068AE), rgb(0x0C2350), rgb(0x4FA3E0));
}

void drawGreenBackground(cairo_t* cr, int w, int h)
{
    background(cr, w, h, rgb(0x379660), rgb(0x0B3A22), rgb(0x9BD86A));
}

// Stretched around each page: an even, soft darkening.
void drawShadow(cairo_t* cr, int, int)
{
    // The alpha is the same at every pixel, so stretching the picture cannot change how it looks.
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.30);
    cairo_paint(cr);
}

// The tracker of the score view: nothing to see.
void drawNothing(cairo_t*, int, int) {}

// The evaluation marks: a round badge with a white sign.
void mark(cairo_t* cr, int w, int h, Colour colour, Glyph glyph)
{
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    // The 0.46 leaves room for shadow and rim. At 100 x 100 the radius is 46, the shadow ends at y
    // = 97.8 and the rim's outer edge is 46.9 from the centre.
    const double radius = std::min(w, h) * 0.46;
    cairo_arc(cr, cx, cy + radius * 0.04, radius, 0.0, 2.0 * M_PI);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.30);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, radius * 0.97, 0.0, 2.0 * M_PI);
    setVerticalGradient(cr, cy - radius, 2.0 * radius, mix(colour, rgb(0xFFFFFF), 0.25), mix(colour, rgb(0x000000), 0.20));
    // The path is kept so that the same circle can be stroked as the rim.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, radius * 0.10);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.95);
    cairo_stroke(cr);
    paintGlyph(cr, glyph, cx, cy, radius * 1.05, rgb(0xFFFFFF), 0.25);
}

void drawCorrect(cairo_t* cr, int w, int h)
{
    mark(cr, w, h, rgb(0x2EA84E), checkGlyph);
}

void drawIncorrect(cairo_t* cr, int w, int h)
{
    mark(cr, w, h, rgb(0xD43A3A), crossGlyph);
}

void starPath(cairo_t* cr, double cx, double cy, double outer, double inner)
{
    // Ten corners 36 degrees apart, starting straight up: even ones are tips at outer, odd ones
    // notches at inner.
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2.0 + i * M_PI / 5.0;
        const double r = (i % 2 == 0) ? outer : inner;
        if (i == 0)
            cairo_move_to(cr, cx + r * std::cos(angle), cy + r * std::sin(angle));
        else
            cairo_line_to(cr, cx + r * std::cos(angle), cy + r * std::sin(angle));
    }
    cairo_close_path(cr);
}

void drawStar(cairo_t* cr, int w, int h)
{
    const double cx = w / 2.0;
    // A five-pointed star reaches its full radius upwards but only cos(36 degrees), about 0.81 of
    // it, downwards. Placing the centre below the middle balances it: at 100 x 100 the gold part
    // runs from about y = 8 to y = 89.
    const double cy = h * 0.53;
    const double outer = std::min(w, h) * 0.47;
    const double inner = outer * 0.42;
    // With the default mitre join the outline would stick out in spikes at the tips.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    starPath(cr, cx, cy + outer * 0.04, outer, inner);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.30);
    cairo_fill(cr);
    starPath(cr, cx, cy, outer * 0.96, inner * 0.96);
    // The inner circle is a point up and to the left of the centre, so the brightest gold sits
    // there like a highlight.
    cairo_pattern_t* gold = cairo_pattern_create_radial(cx - outer * 0.2, cy - outer * 0.35, 0.0, cx, cy, outer);
    cairo_pattern_add_color_stop_rgb(gold, 0.0, 1.0, 0.93, 0.55);
    cairo_pattern_add_color_stop_rgb(gold, 0.55, 0.98, 0.77, 0.12);
    cairo_pattern_add_color_stop_rgb(gold, 1.0, 0.86, 0.55, 0.02);
    cairo_set_source(cr, gold);
    // The context already holds its own reference, so the pattern can be released before the fill
    // that uses it.
    cairo_pattern_destroy(gold);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, outer * 0.06);
    setSource(cr, rgb(0x9A5E00));
    cairo_stroke(cr);
}

// The score overlay's big icons: a white sign on a dark, see-through disc.
void overlayIcon(cairo_t* cr, int w, int h, Glyph glyph, double glyphScale, double dx)
{
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    const double radius = std::min(w, h) * 0.47;
    cairo_arc(cr, cx, cy, radius, 0.0, 2.0 * M_PI);
    cairo_set_source_rgba(cr, 0.06, 0.10, 0.16, 0.60);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, radius * 0.035);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.45);
    cairo_stroke(cr);
    // dx counts in radii, so the shift scales with the icon: 0.06 on a 100 pixel icon, radius 47,
    // is 2.8 pixels.
    paintGlyph(cr, glyph, cx + dx * radius, cy, radius * glyphScale, rgb(0xFFFFFF), 0.0);
}

void drawMetronomeIcon(cairo_t* cr, int w, int h)
{
    overlayIcon(cr, w, h, metronomeGlyph, 1.15, 0.0);
}

void drawMicrophoneIcon(cairo_t* cr, int w, int h)
{
    overlayIcon(cr, w, h, microphoneGlyph, 1.15, 0.0);
}

void drawPlayIcon(cairo_t* cr, int w, int h)
{
    // Nudged right: a triangle's weight sits left of its box's middle.
    overlayIcon(cr, w, h, playGlyph, 1.0, 0.06);
}

void drawPauseIcon(cairo_t* cr, int w, int h)
{
    overlayIcon(cr, w, h, pauseGlyph, 0.95, 0.0);
}

// The practice-mode sign shown at the foot of the score.
void drawPracticeBadge(cairo_t* cr, int w, int h)
{
    const double margin = 3.0;
    const double bw = w - 2.0 * margin;
    // The extra 2.0 makes room for the shadow, which lies 3 pixels lower. For h = 60, bh is 52:
    // the badge spans 3 to 55 and the shadow 6 to 58.
    const double bh = h - 2.0 * margin - 2.0;
    roundedRect(cr, margin, margin + 3.0, bw, bh, bh / 2.0);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.25);
    cairo_fill(cr);
    roundedRect(cr, margin, margin, bw, bh, bh / 2.0);
    setVerticalGradient(cr, margin, bh, withAlpha(mix(kPracticeGreen, rgb(0xFFFFFF), 0.2), 0.92),
                        withAlpha(mix(kPracticeGreen, rgb(0x000000), 0.2), 0.92));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 3.0);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.9);
    cairo_stroke(cr);
    TextStyle style;
    style.size = bh * 0.46;
    style.shadowAlpha = 0.35;
    // The ends are half circles of radius bh / 2, so taking off one bh keeps this limit to the
    // straight part of the badge.
    style.maxWidth = bw - bh;
    drawText(cr, "PRACTICE MODE", w / 2.0, margin + bh / 2.0, style);
}

// The mode switch: both modes side by side (or one above the other), the
// selected one lit in its colour.
void modeSwitch(cairo_t* cr, int width, int height, bool practice, bool horizontal)
{
    const double w = width;
    const double h = height;
    // The border is 1.5 wide and reaches 0.75 outside its path, so an inset of 1 keeps it within
    // the picture.
    const double inset = 1.0;
    const double radius = std::min(w, h) * 0.22;
    roundedRect(cr, inset, inset, w - 2.0 * inset, h - 2.0 * inset, radius);
    cairo_set_source_rgba(cr, 0.04, 0.08, 0.14, 0.62);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.65);
    cairo_stroke(cr);

    const char* names[2] = {"Assessment", "Practice"};
    const Colour colours[2] = {kAssessBlue, kPracticeGreen};
    // Indexes names and colours alike, so both arrays must keep the same order.
    const int selected = practice ? 1 : 0;
    const double gap = 3.5;
    for (int i = 0; i < 2; ++i) {
        double x, y, sw, sh;
        if (horizontal) {
            // Two parts and three gaps fill the width. For 200 x 40, sw is 94.75, the parts start
            // at 3.5 and 101.75, and the second ends at 196.5, one gap from the edge. The stacked
            // layout does the same with the height.
            sw = (w - 3.0 * gap) / 2.0;
            sh = h - 2.0 * gap;
            x = gap + i * (sw + gap);
            y = gap;
        } else {
            sw = w - 2.0 * gap;
            sh = (h - 3.0 * gap) / 2.0;
            x = gap;
            y = gap + i * (sh + gap);
        }
        const bool lit = i == selected;
        if (lit) {
            roundedRect(cr, x, y, sw, sh, std::min(sw, sh) * 0.28);
            setVerticalGradient(cr, y, sh, mix(colours[i], rgb(0xFFFFFF), 0.18), mix(colours[i], rgb(0x000000), 0.22));
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 1.0);
            cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.45);
            cairo_stroke(cr);
        }
        TextStyle style;
        style.size = horizontal ? sh * 0.52 : sh * 0.46;
        style.colour = lit ? rgb(0xFFFFFF) : Colour{0.84, 0.88, 0.93, 0.80};
        style.shadowAlpha = lit ? 0.35 : 0.0;
        double textX = x + sw / 2.0;
        if (!horizontal) {
            // A round selector in front of the name.
            const double dot = sh * 0.17;
            const double dotX = x + sh * 0.45;
            // Drops any current point left behind by the text of the previous pass, from which
            // cairo_arc would otherwise draw a line to the circle.
            cairo_new_path(cr);
            cairo_arc(cr, dotX, y + sh / 2.0, dot, 0.0, 2.0 * M_PI);
            if (lit) {
                cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 1.0);
                cairo_fill(cr);
            } else {
                cairo_set_line_width(cr, 1.6);
                setSource(cr, style.colour);
                cairo_stroke(cr);
            }
            // Centres the name between the selector's centre and the right edge. Text as wide as
            // maxWidth then starts 0.775 * sh from x, while the selector ends at 0.62 * sh, so the
            // two stay apart.
            textX = x + sh * 0.45 + (sw - sh * 0.45) / 2.0;
            style.maxWidth = sw - sh * 1.1;
        } else {
            style.maxWidth = sw - 5.0;
        }
        drawText(cr, names[i], textX, y + sh / 2.0, style);
    }
}

void drawModeAssess(cairo_t* cr, int w, int h)
{
    modeSwitch(cr, w, h, false, false);
}

void drawModePractice(cairo_t* cr, int w, int h)
{
    modeSwitch(cr, w, h, true, false);
}

void drawModeAssessHorizontal(cairo_t* cr, int w, int h)
{
    modeSwitch(cr, w, h, false, true);
}

void drawModePracticeHorizontal(cairo_t* cr, int w, int h)
{
    modeSwitch(cr, w, h, true, true);
}

// The calibration instruction, set in white to read on the tuner's dark
// screen.
void drawCalibrationText(cairo_t* cr, int w, int h)
{
    TextStyle style;
    // A fixed size in pixels: unlike the other texts here, this one does not scale with the
    // picture.
    style.size = 19.0;
    style.bold = false;
    style.shadowAlpha = 0.7;
    drawParagraph(cr,
                  "Listen for the beeps and pick one open string exactly on each beep.\n"
                  "After a few beeps the measured delay appears above.\n"
                  "Keep playing in time until the figure settles, then press Exit.",
                  w / 2.0, h / 2.0, w - 20.0, 1.25, style);
}

// ----------------------------------------------------------- button images

#define VL_BUTTON(function, colour, glyph, caption) \
    void function(cairo_t* cr, int w, int h) { drawButton(cr, w, h, colour, glyph, caption); }

// Each line defines a function with the Drawing signature, which kDrawings refers to by name. A
// new button needs a line here and an entry in the table.
VL_BUTTON(drawPlayButton, kGreen, playGlyph, "Play")
VL_BUTTON(drawPauseButton, kAmber, pauseGlyph, "Pause")
VL_BUTTON(drawRedoButton, kOrange, redoGlyph, "Redo")
VL_BUTTON(drawPreviousButton, kSlate, previousGlyph, "Back")
VL_BUTTON(drawNextButton, kSlate, nextGlyph, "Next")
VL_BUTTON(drawChordButton, kSlate, chordGlyph, "Chord")
VL_BUTTON(drawExitButton, kRed, exitGlyph, "Exit")
VL_BUTTON(drawToolsButton, kSlate, optionsGlyph, "Options")
VL_BUTTON(drawStartOverButton, kOrange, startOverGlyph, "Start over")
VL_BUTTON(drawSaveButton, kGreen, saveGlyph, "Save score")
VL_BUTTON(drawDiscardButton, kRed, discardGlyph, "Discard")
VL_BUTTON(drawReplayButton, kTeal, speakerGlyph, "Replay")
VL_BUTTON(drawTunerIcon, kSlate, tunerGlyph, "Tuner")
VL_BUTTON(drawVoiceIcon, kSlate, voiceGlyph, "Calibrate")
VL_BUTTON(drawChordsIcon, kSlate, chordGlyph, "Chords")

#undef VL_BUTTON

// ------------------------------------------------------------------- table

using Drawing = void (*)(cairo_t* cr, int width, int height);

// The names are lookup keys and must match the requested ones character for character, folder and
// case included. The extension has no effect here: entries ending in .jpg are drawn through cairo
// like the rest.
const struct {
    const char* name;
    Drawing draw;
} kDrawings[] = {
    {"Background/bg_blue.jpg", drawBlueBackground},
    {"Background/bg_green.jpg", drawGreenBackground},
    {"Background/shadow.png", drawShadow},
    {"Cursors/invisiblecursor.png", drawNothing},
    {"Symbols/correct.png", drawCorrect},
    {"Symbols/incorrect.png", drawIncorrect},
    {"Symbols/star.png", drawStar},
    {"Symbols/icon_metro.png", drawMetronomeIcon},
    {"Symbols/icon_mic.png", drawMicrophoneIcon},
    {"Symbols/icon_play.png", drawPlayIcon},
    {"Symbols/icon_pause.png", drawPauseIcon},
    {"Symbols/mode-practice.png", drawPracticeBadge},
    {"Symbols/icon_tunner.png", drawTunerIcon},
    {"Symbols/icon_voice.png", drawVoiceIcon},
    {"Symbols/icon_chords.png", drawChordsIcon},
    {"scrl-buttons/buttons-play.png", drawPlayButton},
    {"scrl-buttons/buttons-pause.png", drawPauseButton},
    {"scrl-buttons/buttons-redo.png", drawRedoButton},
    {"scrl-buttons/buttons-prev.png", drawPreviousButton},
    {"scrl-buttons/buttons-next.png", drawNextButton},
    {"scrl-buttons/buttons-c-chord.png", drawChordButton},
    {"scrl-buttons/buttons-exit.png", drawExitButton},
    {"scrl-buttons/buttons-tools.png", drawToolsButton},
    {"scrl-buttons/buttons-startover.png", drawStartOverButton},
    {"scrl-buttons/buttons-savescore.png", drawSaveButton},
    {"scrl-buttons/buttons-discardscore.png", drawDiscardButton},
    {"scrl-buttons/buttons-replayrec.png", drawReplayButton},
    {"scrl-buttons/mode-assess.png", drawModeAssess},
    {"scrl-buttons/mode-practice.png", drawModePractice},
    {"scrl-buttons/mode-assess-horiz.png", drawModeAssessHorizontal},
    {"scrl-buttons/mode-practice-horiz.png", drawModePracticeHorizontal},
    {"text/text-calib.png", drawCalibrationText},
};

// A linear search that returns the first match, or nullptr for an unknown name. name goes to
// strcmp, so it must not be null.
Drawing findDrawing(const char* name)
{
    for (const auto& entry : kDrawings)
        if (std::strcmp(entry.name, name) == 0)
            return entry.draw;
    return nullptr;
}

}  // namespace

// Answers from the same table as drawProgramImage, so a caller can ask before it creates a
// surface.
bool hasProgramDrawing(const char* name)
{
    return findDrawing(name) != nullptr;
}

// Returns false, with the context untouched, only when the name is unknown. True means that a
// drawing function ran, not that cairo succeeded; the caller can learn that from cairo_status.
bool drawProgramImage(const char* name, cairo_t* cr, int width, int height)
{
    const Drawing draw = findDrawing(name);
    if (!draw)
        return false;
    // The drawings change the source, line width and joins and do not put them back. This pair
    // keeps those changes from the caller.
    cairo_save(cr);
    draw(cr, width, height);
    cairo_restore(cr);
    return true;
}

}  // namespace vlimages
