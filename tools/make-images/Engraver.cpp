// Draws an engraved page: staves, clefs, keys, time signatures, bar lines,
// endings, texts, then notes, rests and fret numbers with their stems,
// flags and beams. Lines one or more whole pixels wide are put on pixel
// boundaries so that staff lines, stems and bar lines come out crisp.

#include "Engraving.h"

#include "Drawing.h"
#include "MusicGlyphs.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vlimages {

namespace {

// Used for titles, directions, measure numbers, tempo and time signatures. Fret numbers, the TAB
// letters and volta labels use the default family of black().
constexpr const char* kSerif = "Liberation Serif";

double pixels(double want)
{
    return std::max(1.0, std::round(want));
}

// The coordinate of a line `width` pixels wide centred near v whose edges
// fall on pixel boundaries.
double crisp(double v, double width)
{
    // An odd width needs its centre in the middle of a pixel and an even one on a boundary. Near
    // 10.2, a width of 1 is centred on 10.5 and covers 10 to 11; a width of 2 is centred on 10 and
    // covers 9 to 11.
    return static_cast<int>(width) % 2 == 1 ? std::floor(v) + 0.5 : std::round(v);
}

// The width should come from pixels(), since crisp() looks at its whole part to tell odd from
// even. The ends x0 and x1 are used as given.
void hline(cairo_t* cr, double x0, double x1, double y, double width)
{
    y = crisp(y, width);
    cairo_move_to(cr, x0, y);
    cairo_line_to(cr, x1, y);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// A vertical line with its right edge at `right`.
void vlineRight(cairo_t* cr, double right, double y0, double y1, double width)
{
    // A filled rectangle with whole-pixel sides needs no half-pixel centring: right 500.3 and
    // width 2 fill exactly 498 to 500.
    const double left = std::round(right) - width;
    cairo_rectangle(cr, left, y0, width, y1 - y0);
    cairo_fill(cr);
}

// The counterpart for lines that must grow to the right of their place, such as the thick line of
// a repeat start.
void vlineLeft(cairo_t* cr, double left, double y0, double y1, double width)
{
    cairo_rectangle(cr, std::round(left), y0, width, y1 - y0);
    cairo_fill(cr);
}

const TextStyle black(double size, bool bold, const char* family = kFontFamily, bool italic = false)
{
    TextStyle style;
    style.size = size;
    style.bold = bold;
    style.italic = italic;
    style.family = family;
    style.colour = Colour{0.0, 0.0, 0.0, 1.0};
    return style;
}

// Text with its left edge, middle or right edge at x, centred on y.
void drawAligned(cairo_t* cr, const std::string& text, double x, double y, int align, const TextStyle& style)
{
    const double width = textWidth(cr, text.c_str(), style);
    // drawText is given the middle of the text, so the edge at x is turned into a centre: a text
    // 40 wide with align -1 and x 497 is centred on 477.
    const double cx = align < 0 ? x - width / 2.0 : align > 0 ? x + width / 2.0 : x;
    drawText(cr, text.c_str(), cx, y, style);
}

// Widths in staff spaces. drawStaffStart and staffStartEnd both build on them, so a change here
// moves the drawn key and the computed end of it together.
double clefWidth(Clef clef)
{
    switch (clef) {
    case Clef::Treble:
    case Clef::GuitarTreble:
    case Clef::Bass:
        return 3.3;
    case Clef::Alto:
    case Clef::Tab:
        return 2.8;
    default:
        return 0.5;
    }
}

// Staff positions of a key's accidentals on a treble staff; other clefs
// move them by the distance of their bottom lines' letters.
constexpr int kSharpPositions[7] = {8, 5, 9, 6, 3, 7, 4};
// Position 0 is the bottom line and each step up adds 1, so 8 is the top line of five. The order
// is that in which a key gains its accidentals: sharps begin with F on 8, flats with B on 4.
constexpr int kFlatPositions[7] = {4, 7, 3, 6, 2, 5, 1};

// Returns the x behind the key with a small margin, or x unchanged when there is nothing to draw.
double drawKey(cairo_t* cr, const EngravedStaff& staff, double x)
{
    if (staff.fifths == 0 || staff.clef == Clef::Tab || staff.clef == Clef::None)
        return x;
    const double s = staff.space;
    // Reduced to 0 to 6, since only the letter matters and not the octave. The bass clef's bottom
    // line is G against the treble's E, a shift of 2, which takes the first sharp from 8 to 6, the
    // F line of the bass staff.
    const int letterShift = ((bottomLineStep(staff.clef) - bottomLineStep(Clef::Treble)) % 7 + 7) % 7;
    // The position tables hold seven entries, so a larger key signature is cut off there.
    const int count = std::min(7, std::abs(staff.fifths));
    for (int i = 0; i < count; ++i) {
        int position = (staff.fifths > 0 ? kSharpPositions[i] : kFlatPositions[i]) - letterShift;
        // An accidental pushed below the staff moves up an octave: the seventh flat in the bass
        // clef goes from 1 to -1 and then to 6.
        if (position < 0)
            position += 7;
        drawAccidental(cr, x + 0.5 * s, staff.positionY(position), s, staff.fifths > 0 ? 1 : -1);
        x += (staff.fifths > 0 ? 1.0 : 0.9) * s;
    }
    // The advance per accidental and this margin are repeated in staffStartEnd and must stay equal
    // to it.
    return x + 0.3 * s;
}

// The wider of the two numbers counts, so 12/8 is as wide as its 12.
double timeWidth(cairo_t* cr, const EngravedStaff& staff, int beats, int beatType)
{
    const TextStyle style = black(2.75 * staff.space, true, kSerif);
    return std::max(textWidth(cr, std::to_string(beats).c_str(), style),
                    textWidth(cr, std::to_string(beatType).c_str(), style));
}

void drawTime(cairo_t* cr, const EngravedStaff& staff, double left, int beats, int beatType)
{
    const TextStyle style = black(2.75 * staff.space, true, kSerif);
    // Both numbers are centred on one axis, so a narrow 8 stands in the middle below a 12.
    const double cx = left + timeWidth(cr, staff, beats, beatType) / 2.0;
    const double middle = (staff.top + staff.bottom()) / 2.0;
    // On five lines each number is centred one space from the middle. On fewer lines a quarter of
    // the staff height is less than a space and keeps the numbers close: three lines give half a
    // space.
    const double half = std::min(1.0 * staff.space, (staff.bottom() - staff.top) / 4.0);
    drawText(cr, std::to_string(beats).c_str(), cx, middle - half, style);
    drawText(cr, std::to_string(beatType).c_str(), cx, middle + half, style);
}

void drawStaffStart(cairo_t* cr, const EngravedStaff& staff)
{
    const double s = staff.space;
    const double x = staff.left + 0.5 * s;
    switch (staff.clef) {
    case Clef::Treble:
    case Clef::GuitarTreble:
        // Each clef is anchored on the line it names: G at position 2 here, F at 6 for the bass
        // clef and C at 4 for the alto clef.
        drawTrebleClef(cr, x, staff.positionY(2), s, staff.clef == Clef::GuitarTreble);
        break;
    case Clef::Bass:
        drawBassClef(cr, x, staff.positionY(6), s);
        break;
    case Clef::Alto:
        drawCClef(cr, x, staff.positionY(4), s);
        break;
    case Clef::Tab: {
        const double height = staff.bottom() - staff.top;
        const TextStyle style = black(height * 0.3, true);
        const char* letters[3] = {"T", "A", "B"};
        // The letters are centred at 20, 50 and 80 percent of the staff height.
        for (int i = 0; i < 3; ++i)
            drawText(cr, letters[i], x + 0.9 * s, staff.top + height * (0.2 + 0.3 * i), style);
        break;
    }
    default:
        break;
    }
    // The key starts 0.6 spaces behind the clef, the same offset that staffStartEnd uses.
    double after = drawKey(cr, staff, staff.left + (clefWidth(staff.clef) + 0.6) * s);
    // A signature kept in the staff itself; zero means none. Those which engraveZml reads go into
    // page.times instead. The width of this one is not part of what staffStartEnd returns.
    if (staff.beats > 0 && staff.beatType > 0)
        drawTime(cr, staff, after + 0.2 * s, staff.beats, staff.beatType);
}

// Repeat dots of one staff: in the two spaces beside its middle.
void drawRepeatDots(cairo_t* cr, const EngravedStaff& staff, double cx)
{
    const int middle = staff.middle();
    // Lines have even positions and spaces odd ones. A middle of 4 puts the dots at 3 and 5; an
    // odd middle such as 5 needs an offset of 2 to reach the spaces 3 and 7.
    const int offset = middle % 2 == 0 ? 1 : 2;
    for (int position : {middle - offset, middle + offset}) {
        // Without a new sub-path cairo would join the second circle to the first with a line,
        // which would show in the fill.
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, staff.positionY(position), 0.22 * staff.space, 0.0, 2.0 * M_PI);
    }
    cairo_fill(cr);
}

// One bar runs unbroken from the top staff of its system to the bottom one, while repeat dots are
// set on every staff. All widths and gaps follow the space of the top staff.
void drawBar(cairo_t* cr, const EngravedPage& page, const EngravedBar& bar)
{
    const EngravedSystem& system = page.systems[bar.system];
    const EngravedStaff& first = page.staves[system.firstStaff];
    const double s = first.space;
    // Half a pixel more at both ends lets the bar cover the outer staff lines instead of stopping
    // at their middle.
    const double top = std::round(first.top) - 0.5;
    const double bottom = std::round(page.staves[system.lastStaff].bottom()) + 0.5;
    const double thin = pixels(0.16 * s);
    const double thick = pixels(0.5 * s);
    const double gap = 0.45 * s;
    const double dotGap = 0.55 * s;
    auto dots = [&](double cx) {
        for (int i = system.firstStaff; i <= system.lastStaff; ++i)
            drawRepeatDots(cr, page.staves[i], cx);
    };
    switch (bar.kind) {
    case BarKind::Single:
        vlineRight(cr, bar.x, top, bottom, thin);
        break;
    case BarKind::Double:
        // The outer line keeps its right edge on bar.x and the second stands before it, so the bar
        // does not reach past the end of the measure.
        vlineRight(cr, bar.x, top, bottom, thin);
        vlineRight(cr, bar.x - thin - gap, top, bottom, thin);
        break;
    case BarKind::Final:
        vlineRight(cr, bar.x, top, bottom, thick);
        vlineRight(cr, bar.x - thick - gap, top, bottom, thin);
        break;
    case BarKind::RepeatEnd:
        // Built leftward from bar.x. With a space of 10 and bar.x 500, the thick line fills 495 to
        // 500, the thin one 489 to 491, and the dots are centred on 483.
        vlineRight(cr, bar.x, top, bottom, thick);
        vlineRight(cr, bar.x - thick - gap, top, bottom, thin);
        dots(bar.x - thick - gap - thin - dotGap);
        break;
    case BarKind::RepeatStart:
        // The mirror image, built rightward from bar.x, so the signs open into the measure that is
        // repeated.
        vlineLeft(cr, bar.x, top, bottom, thick);
        vlineLeft(cr, bar.x + thick + gap, top, bottom, thin);
        dots(bar.x + thick + gap + thin + dotGap);
        break;
    case BarKind::RepeatBoth:
        // bar.x is the middle of the shared thick line here, with a thin line and dots on both
        // sides.
        vlineLeft(cr, bar.x - thick / 2.0, top, bottom, thick);
        vlineRight(cr, bar.x - thick / 2.0 - gap, top, bottom, thin);
        vlineLeft(cr, bar.x + thick / 2.0 + gap, top, bottom, thin);
        dots(bar.x - thick / 2.0 - gap - thin - dotGap);
        dots(bar.x + thick / 2.0 + gap + thin + dotGap);
        break;
    }
}

void drawVolta(cairo_t* cr, const EngravedPage& page, const EngravedVolta& volta)
{
    const EngravedStaff& staff = page.staves[page.systems[volta.system].firstStaff];
    const double s = staff.space;
    const double width = pixels(0.13 * s);
    const double y = crisp(staff.top - 3.5 * s, width);
    // Insets of 0.4 spaces at the left and 0.6 at the right leave about one space between two
    // brackets that meet at the same bar. The added half pixel centres a one-pixel hook inside a
    // pixel.
    const double left = std::round(volta.left + 0.4 * s) + 0.5;
    const double right = std::round(volta.right - 0.6 * s) + 0.5;
    // The path begins at the foot of the left hook, so hook, top line and right hook are stroked
    // as one joined line.
    cairo_move_to(cr, left, y + 1.8 * s);
    cairo_line_to(cr, left, y);
    cairo_line_to(cr, right, y);
    // Without the right hook the bracket shows that the ending goes on in the next system.
    if (volta.closed)
        cairo_line_to(cr, right, y + 1.8 * s);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    drawAligned(cr, volta.label, left + 0.5 * s, y + 0.95 * s, 1, black(1.4 * s, true));
}

void drawEngravedText(cairo_t* cr, const EngravedText& text)
{
    switch (text.kind) {
    case EngravedText::Kind::Title:
        drawAligned(cr, text.text, text.x, text.y, text.align, black(text.size, true, kSerif));
        break;
    case EngravedText::Kind::Direction:
        drawAligned(cr, text.text, text.x, text.y, text.align, black(text.size, true, kSerif, true));
        break;
    case EngravedText::Kind::MeasureNumber:
        drawAligned(cr, text.text, text.x, text.y, text.align, black(text.size, false, kSerif, true));
        break;
    case EngravedText::Kind::Tempo: {
        // A quarter note, then "= N".
        const double s = text.size / 1.6;
        const double headX = text.x + 0.6 * s;
        const double headY = text.y + 0.45 * s;
        drawNoteHead(cr, headX, headY, s, HeadShape::Filled);
        // The stem starts three spaces above the centre of the head and stops just short of that
        // centre, so its foot is hidden in the filled head.
        cairo_rectangle(cr, headX + 0.5 * s, headY - 3.0 * s, pixels(0.12 * s), 2.9 * s);
        cairo_fill(cr);
        drawAligned(cr, "= " + text.text, text.x + 1.7 * s, text.y, 1, black(text.size, true, kSerif));
        break;
    }
    }
}

void drawLedgers(cairo_t* cr, const EngravedStaff& staff, const EngravedNote& note, double s)
{
    const double width = pixels(0.16 * staff.space);
    const double reach = 1.0 * s;
    // Position of the top line: 8 for five lines.
    const int top = 2 * (staff.lines - 1);
    // Ledger lines stand on even positions only. A note at -4 gets lines at -2 and -4, one at -3
    // only the line at -2, and one at -1 none. Above five lines the count starts at 10 in the same
    // way.
    for (int p = -2; p >= note.position; p -= 2)
        hline(cr, note.x - reach, note.x + reach, staff.positionY(p), width);
    for (int p = top + 2; p <= note.position; p += 2)
        hline(cr, note.x - reach, note.x + reach, staff.positionY(p), width);
}

void drawFret(cairo_t* cr, const EngravedStaff& staff, const EngravedNote& note)
{
    // String 1 is the top line, matching the way engraveZml reads strings from heights.
    const double y = staff.top + (note.string - 1) * staff.space;
    const std::string text = std::to_string(note.fret);
    const TextStyle style = black(staff.space * 0.95, true);
    const double width = textWidth(cr, text.c_str(), style);
    // The number stands in a gap of its string.
    cairo_save(cr);
    // White paint hides the string behind the number, so the staff lines must be drawn before the
    // notes. The save and restore around it bring the black source back.
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_rectangle(cr, note.x - width / 2.0 - 0.12 * staff.space, y - 0.4 * staff.space,
                    width + 0.24 * staff.space, 0.8 * staff.space);
    cairo_fill(cr);
    cairo_restore(cr);
    drawText(cr, text.c_str(), note.x, y, style);
}

void drawNote(cairo_t* cr, const EngravedPage& page, const EngravedNote& note)
{
    const EngravedStaff& staff = page.staves[note.staff];
    if (staff.clef == Clef::Tab) {
        // A note without a usable string or fret is left out. The return below also means that
        // ledger lines, rests, accidentals and dots are not drawn on tablature.
        if (note.fret >= 0 && note.string >= 1 && note.string <= staff.lines)
            drawFret(cr, staff, note);
        return;
    }
    // Grace notes shrink their head, accidental and dots, but their height on the staff still
    // follows the full space.
    const double s = staff.space * (note.grace ? 0.65 : 1.0);
    if (note.rest) {
        // A rest for the whole measure is centred between its limits, 200 for a measure from 100
        // to 300, and is drawn as a whole rest whatever the measure's length.
        const double x = note.measureRest ? (note.measureLeft + note.measureRight) / 2.0 : note.x;
        const int type = note.measureRest ? 1 : note.type;
        const int middle = staff.middle() + note.restOffset;
        // A whole rest hangs from the line above the middle, position 6 on five lines; the other
        // rests are placed on the middle itself.
        const int position = type == 1 ? middle + 2 : middle;
        drawRest(cr, x, staff.positionY(position), s, type);
        return;
    }
    drawLedgers(cr, staff, note, s);
    const double y = staff.positionY(note.position);
    drawNoteHead(cr, note.x, y, s, note.type <= 1 ? HeadShape::Whole : note.type == 2 ? HeadShape::Hollow : HeadShape::Filled);
    // 99 means that no accidental is shown; 0 cannot serve for that, as it is a value of its own.
    // The right edge of the sign stays 0.92 spaces left of the head's centre, whatever the sign's
    // width.
    if (note.accidental != 99)
        drawAccidental(cr, note.x - (0.62 + 0.3 + accidentalWidth(note.accidental) / 2.0) * s, y, s, note.accidental);
    // A note on a line has its dots moved up into the space above, where the line does not hide
    // them.
    const double dotY = note.position % 2 == 0 ? y - 0.5 * s : y;
    for (int i = 0; i < note.dots; ++i) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, note.x + (1.05 + 0.5 * i) * s, dotY, 0.17 * s, 0.0, 2.0 * M_PI);
        cairo_fill(cr);
    }
}

void drawStem(cairo_t* cr, const EngravedPage& page, const EngravedNote& note)
{
    // The notes of a chord share one stem, drawn for the note that leads the chord. Whole notes,
    // rests and tablature have none.
    if (!note.leadsChord || note.rest || note.type <= 1 || page.staves[note.staff].clef == Clef::Tab)
        return;
    const double s = page.staves[note.staff].space * (note.grace ? 0.65 : 1.0);
    const double width = pixels(0.12 * page.staves[note.staff].space);
    // Gives a whole-pixel left edge: stemX 120.3 with width 1 becomes 120.5 and then 120. drawBeam
    // repeats this formula.
    const double left = crisp(note.stemX, width) - width / 2.0;
    // Stems may point up or down, so the ends are put in order to give the rectangle a positive
    // height.
    const double y0 = std::min(note.stemBase, note.stemEnd);
    const double y1 = std::max(note.stemBase, note.stemEnd);
    cairo_rectangle(cr, left, y0, width, y1 - y0);
    cairo_fill(cr);
    // A note with a beam index of zero or more gets its beams from drawBeam, so flags are left to
    // single notes.
    if (note.flags > 0 && note.beam < 0)
        drawFlags(cr, left, note.stemEnd, s, note.stemUp, note.flags);
}

void drawBeam(cairo_t* cr, const EngravedPage& page, const EngravedBeam& beam)
{
    // The chords of a beam are indexes into page.notes, so the notes must not be reordered or
    // removed once beams exist.
    const EngravedNote& first = page.notes[beam.chords.front()];
    const double s = page.staves[first.staff].space;
    const double stem = pixels(0.12 * s);
    const double thickness = 0.5 * s;
    // y grows downward, so for upward stems the heads lie at larger y. Thickness and further beams
    // are added in this direction, which keeps the first beam's outer edge at the stem ends.
    const double toHeads = beam.up ? 1.0 : -1.0;
    // The lower limit of one pixel avoids a division by zero when the beam has no width.
    const double slope = (beam.y1 - beam.y0) / std::max(1.0, beam.x1 - beam.x0);
    auto yAt = [&](double x) { return beam.y0 + (x - beam.x0) * slope; };
    auto segment = [&](double x0, double x1, int level) {
        // Beams follow each other at 0.75 spaces and are 0.5 thick, leaving a gap of a quarter
        // space between them.
        const double shift = toHeads * level * 0.75 * s;
        const double a = yAt(x0) + shift;
        const double b = yAt(x1) + shift;
        cairo_move_to(cr, x0, a);
        cairo_line_to(cr, x1, b);
        cairo_line_to(cr, x1, b + toHeads * thickness);
        cairo_line_to(cr, x0, a + toHeads * thickness);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    // The same rounding as in drawStem. Adding the stem width at the right end makes the beam
    // flush with the outer edges of the first and last stems.
    auto stemLeft = [&](int i) { return crisp(page.notes[i].stemX, stem) - stem / 2.0; };
    segment(stemLeft(beam.chords.front()), stemLeft(beam.chords.back()) + stem, 0);
    // Further beams for sixteenths and shorter, between neighbours that
    // both have them, or a stub toward the neighbour.
    for (int level = 1; level <= 2; ++level) {
        // Level 1 needs a sixteenth or shorter, level 2 a thirty-second or shorter.
        const int type = level == 1 ? 16 : 32;
        const size_t n = beam.chords.size();
        for (size_t k = 0; k < n; ++k) {
            const EngravedNote& note = page.notes[beam.chords[k]];
            if (note.type < type)
                continue;
            const bool right = k + 1 < n && page.notes[beam.chords[k + 1]].type >= type;
            const bool left = k > 0 && page.notes[beam.chords[k - 1]].type >= type;
            // Each pair is drawn by its left note. In eighth, sixteenth, sixteenth the second note
            // draws the piece to the third, and the third, having a partner on its left, draws
            // nothing.
            if (right)
                segment(stemLeft(beam.chords[k]), stemLeft(beam.chords[k + 1]) + stem, level);
            else if (!left) {
                // A note with no partner on either side gets a stub one space long. The first note
                // of the beam points it right and later ones left, as in a dotted eighth with a
                // sixteenth.
                const double x = stemLeft(beam.chords[k]);
                if (k == 0)
                    segment(x, x + 1.0 * s, level);
                else
                    segment(x - 1.0 * s + stem, x + stem, level);
            }
        }
    }
}

}  // namespace

// Gives the x where the clef and key end, using the same numbers as drawStaffStart and drawKey.
// For a treble staff at 50 with space 10 and two sharps: 39 for the clef and its gap, 23 for the
// key, so 112.
double staffStartEnd(const EngravedStaff& staff)
{
    double x = staff.left + (clefWidth(staff.clef) + 0.6) * staff.space;
    if (staff.fifths != 0 && staff.clef != Clef::Tab && staff.clef != Clef::None)
        x += (std::min(7, std::abs(staff.fifths)) * (staff.fifths > 0 ? 1.0 : 0.9) + 0.3) * staff.space;
    return x;
}

// Paints in layers: the background, texts and staves come first, then bar lines and endings, then
// notes, stems and beams. The indexes in bars, notes and beams have to fit the lists of the same
// page.
void drawEngravedPage(cairo_t* cr, const EngravedPage& page)
{
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    // Helpers that stroke or fill set no colour of their own and rely on this black source.
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);

    for (const EngravedText& text : page.texts)
        drawEngravedText(cr, text);
    for (const EngravedStaff& staff : page.staves) {
        const double width = pixels(0.1 * staff.space);
        for (int i = 0; i < staff.lines; ++i)
            hline(cr, staff.left, staff.right, staff.top + i * staff.space, width);
        drawStaffStart(cr, staff);
    }
    for (const EngravedSystem& system : page.systems) {
        // A single staff gets no line at its left edge; two or more are joined by one.
        if (system.lastStaff > system.firstStaff) {
            const EngravedStaff& first = page.staves[system.firstStaff];
            vlineLeft(cr, system.left, std::round(first.top) - 0.5,
                      std::round(page.staves[system.lastStaff].bottom()) + 0.5, pixels(0.16 * first.space));
        }
    }
    for (const EngravedBar& bar : page.bars)
        drawBar(cr, page, bar);
    for (const EngravedTimeSignature& time : page.times)
        drawTime(cr, page.staves[time.staff], time.x, time.beats, time.beatType);
    for (const EngravedVolta& volta : page.voltas)
        drawVolta(cr, page, volta);
    for (const EngravedNote& note : page.notes)
        drawNote(cr, page, note);
    // Stems and beams follow in passes of their own, after the white boxes behind fret numbers
    // have been painted, so those boxes cannot cut into them.
    for (const EngravedNote& note : page.notes)
        drawStem(cr, page, note);
    for (const EngravedBeam& beam : page.beams)
        drawBeam(cr, page, beam);
}

}  // namespace vlimages
