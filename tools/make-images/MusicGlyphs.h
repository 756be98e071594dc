// The symbols of music notation drawn as Cairo paths in the current source
// colour, each sized by the staff space s (the distance of two staff lines)
// so that they scale with the staff they stand on. y grows downward.
#pragma once

#include <cairo.h>

namespace vlimages {

enum class HeadShape { Filled, Hollow, Whole };

// A note head centred on (cx, cy).
void drawNoteHead(cairo_t* cr, double cx, double cy, double s, HeadShape shape);

// A treble clef whose curl circles the G line at gLineY; with octaveBelow a
// small 8 under it (a guitar's clef). x is the clef's left edge.
void drawTrebleClef(cairo_t* cr, double x, double gLineY, double s, bool octaveBelow);
// A bass clef whose dots enclose the F line at fLineY.
void drawBassClef(cairo_t* cr, double x, double fLineY, double s);
// A C clef centred on the C line at cLineY.
void drawCClef(cairo_t* cr, double x, double cLineY, double s);

// Accidentals centred on (cx, cy): -2 double flat, -1 flat, 0 natural,
// 1 sharp, 2 double sharp. accidentalWidth is the room one takes.
void drawAccidental(cairo_t* cr, double cx, double cy, double s, int alter);
double accidentalWidth(int alter);  // in spaces

// Rests of a note type (1 whole ... 32) with their vertical reference at y:
// the line a whole rest hangs from, the line a half rest sits on, the
// middle of the others.
void drawRest(cairo_t* cr, double cx, double y, double s, int type);

// `count` flags on a stem ending at (x, y), for a stem up or down.
void drawFlags(cairo_t* cr, double x, double y, double s, bool up, int count);

}  // namespace vlimages
