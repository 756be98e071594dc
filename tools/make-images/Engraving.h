// What make-images engraves on a page image of a lesson score: staves with
// their clefs, keys and time signatures, bar lines, endings, notes, rests,
// fret numbers and texts, all in pixels of the page image.
//
// The readers of the two score formats (EngraveMxl.cpp, EngraveZml.cpp) fill
// one EngravedPage per page from the score and its layout, so that heads,
// staves and bar lines stand where the score game puts its cursor and marks;
// engraveNotation() then works out what follows from the rules of notation
// (accidentals, stems, beams, flags), and drawEngravedPage() draws it.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace vlimages {

enum class Clef { None, Treble, GuitarTreble, Bass, Alto, Tab };

enum class BarKind { Single, Double, Final, RepeatStart, RepeatEnd, RepeatBoth };

// Steps of a written note: C0 = 0, each letter one step, seven an octave.
int diatonicStep(char letter, int octave);
// Semitones (C0 = 0) of the natural note of a step.
int naturalPitch(int step);
// The step on the bottom line of a five-line staff with that clef (pitches
// as they sound: a guitar's treble clef sounds an octave lower).
int bottomLineStep(Clef clef);
// The alteration a key signature of `fifths` gives to a step (-1, 0 or 1).
int keyAlter(int fifths, int step);

// One staff of one system.
struct EngravedStaff {
    double left = 0.0;   // x of the line ends
    double right = 0.0;
    double top = 0.0;    // y of the top line
    double space = 10.0; // distance of two lines
    int lines = 5;
    Clef clef = Clef::Treble;
    int fifths = 0;            // key signature drawn at the start
    int beats = 0;             // time signature drawn at the start (0: none)
    int beatType = 0;
    int system = 0;            // index of its system on the page
    // Half spaces from the bottom line up to the middle of the staff.
    int middle() const { return lines - 1; }
    double bottom() const { return top + (lines - 1) * space; }
    // y of a staff position: half spaces above the bottom line.
    double positionY(int position) const { return bottom() - position * space / 2.0; }
};

struct EngravedSystem {
    int firstStaff = 0;
    int lastStaff = 0;
    double left = 0.0;
    double right = 0.0;
    int firstMeasureNumber = 0;  // shown above systems after the first (0: none)
};

// A bar line across all staves of its system; repeat dots on every staff.
struct EngravedBar {
    int system = 0;
    double x = 0.0;  // where the measure ends (a thick line ends here)
    BarKind kind = BarKind::Single;
};

struct EngravedTimeSignature {
    int staff = 0;
    double x = 0.0;  // left edge
    int beats = 4;
    int beatType = 4;
};

// A first or second ending: a bracket above the system's first staff.
struct EngravedVolta {
    int system = 0;
    double left = 0.0;
    double right = 0.0;
    std::string label;  // "1.", "2."
    bool closed = true; // a hook down at the right end
};

struct EngravedText {
    enum class Kind { Title, Direction, Tempo, MeasureNumber };
    Kind kind = Kind::Direction;
    double x = 0.0;
    double y = 0.0;  // baseline area: the text is centred on y
    std::string text;
    double size = 12.0;  // pixels
    int align = 0;   // -1 right edge at x, 0 centred, 1 left edge at x
};

// A note, a rest or a fret number.
struct EngravedNote {
    int staff = 0;
    int voice = 0;       // stems and beams join notes of one voice of one staff
    int measure = 0;     // measures counted through the score (accidentals, beams)
    double start = 0.0;  // beats from the start of the score (chords share it)
    double beat = 0.0;   // beats from the start of the measure
    double beatsPerMeasure = 4.0;
    double beatUnit = 1.0;  // length of a beat of the time signature in quarters
    double x = 0.0;      // centre of the head
    int position = 0;    // half spaces above the bottom line
    int step = 0;        // written step (diatonicStep), for accidentals
    int alter = 0;       // semitones above the natural step
    int type = 4;        // 1 whole, 2 half, 4 quarter, 8, 16, 32
    int dots = 0;
    bool rest = false;
    bool grace = false;
    bool measureRest = false;  // a rest filling its measure: a whole rest in the middle
    double measureLeft = 0.0;
    double measureRight = 0.0;
    int fret = -1;       // on a TAB staff: the fret, on string `string` (1 = top line)
    int string = 0;

    // Filled by engraveNotation.
    int accidental = 99;  // the accidental drawn before the head (99: none; 0 natural)
    bool stemUp = true;
    bool leadsChord = true;  // draws the stem (and flags) of its chord
    double stemX = 0.0;
    double stemBase = 0.0;   // y where the stem leaves the chord's last head
    double stemEnd = 0.0;    // y of the stem's free end
    int restOffset = 0;      // a rest moved up (+) or down (-) in half spaces, out of another voice's way
    int flags = 0;           // flags drawn on an unbeamed stem
    int beam = -1;           // index of its beam group
};

struct EngravedBeam {
    std::vector<int> chords;  // the leading notes of the chords under it, left to right
    bool up = true;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;  // the outer beam line through the stem ends
};

struct EngravedPage {
    int width = 0;
    int height = 0;
    std::vector<EngravedSystem> systems;
    std::vector<EngravedStaff> staves;
    std::vector<EngravedBar> bars;
    std::vector<EngravedTimeSignature> times;
    std::vector<EngravedVolta> voltas;
    std::vector<EngravedText> texts;
    std::vector<EngravedNote> notes;
    std::vector<EngravedBeam> beams;
};

// Note type (1 whole ... 32) and dots of a length in beats: the exact
// value, dotted or double-dotted, else the longest plain type that fits.
void noteTypeOfLength(double beats, int& type, int& dots);

// The pitch of an open string of a guitar in standard tuning (1 = high E).
int openStringPitch(int string);

// Strings and frets for notes sounding together on a guitar in standard
// tuning, each on a string of its own and as near the nut as they can be;
// a note no string can play gets fret -1.
void chooseFrets(const std::vector<int>& pitches, std::vector<int>& strings, std::vector<int>& frets);

// The texts readers of both formats put on a page: the title and the
// tempo (quarter notes a minute; 0: none) above the first system of the
// score's first page, and the number of the first measure of every other
// system.
void addPageTexts(EngravedPage& page, bool firstPage, const std::string& title, double tempo);

// Accidentals, chords, stems, beams and flags from the notes' pitches,
// rhythm and voices.
void engraveNotation(EngravedPage& page);

// x just after the clef and key signature at a staff's start.
double staffStartEnd(const EngravedStaff& staff);

// Draws the page on a white surface of its size.
void drawEngravedPage(cairo_t* cr, const EngravedPage& page);

// Readers: the pages of a score `width` pixels wide; false with the reason.
bool engraveZml(const std::string& path, int width, std::vector<EngravedPage>& pages, std::string& error);
bool engraveMusicXml(const std::string& path, int width, std::vector<EngravedPage>& pages, std::string& error);

}  // namespace vlimages
