// Page layout built from small MusicXML scores.
#include "MxlTestUtil.h"
#include "MxlToLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A page 1200 wide and 1600 high with margins of 100, which leaves a content box of 1000 by 1400.
// The tests expect the page box as fractions of the full page and the vertical system positions as
// fractions of the content height.
const char* kPage =
    "<defaults><page-layout><page-height>1600</page-height><page-width>1200</page-width>"
    "<page-margins type=\"both\"><left-margin>100</left-margin><right-margin>100</right-margin>"
    "<top-margin>100</top-margin><bottom-margin>100</bottom-margin></page-margins></page-layout>"
    "<system-layout><system-margins><left-margin>0</left-margin><right-margin>0</right-margin>"
    "</system-margins><system-distance>120</system-distance>"
    "<top-system-distance>150</top-system-distance></system-layout></defaults>\n";

// A note in octave 4 with an explicit default-x, for tests that need exact horizontal positions;
// mxlNote gives none, which leaves the layout to spread the notes by beat.
std::string placed(const char* step, int defaultX, int duration)
{
    return "<note default-x=\"" + std::to_string(defaultX) + "\"><pitch><step>" + step +
           "</step><octave>4</octave></pitch><duration>" + std::to_string(duration) +
           "</duration></note>";
}

// Keeps the score alive for as long as the layout built from it. Members are destroyed in reverse
// order, so the layout goes first.
struct Laid {
    std::unique_ptr<MxlScore> score;
    ScoreLayout layout;
};

// Fills an output argument and returns void because the fatal ASSERT macros only compile in void
// functions. Such a failure leaves this helper but not the calling test, which then goes on with
// an empty layout. The default of -1 for part, staff or voice selects everything.
void build(Laid& l, const std::string& text, int part = -1, int staff = -1, int voice = -1)
{
    VLMxlParser parser;
    l.score = mxlParseText(parser, text);
    ASSERT_NE(l.score, nullptr) << parser.errorText;
    mxlBuildLayout(*l.score, l.layout, part, staff, voice);
}

TEST(MxlLayout, PageSystemsAndNotePositions)
{
    // Two systems: measures 300 and 250 wide, then one of 400 on a new system.
    std::string measures =
        "<measure number=\"1\" width=\"300\"><attributes><divisions>1</divisions>"
        "<key><fifths>-3</fifths><mode>minor</mode></key><time><beats>4</beats><beat-type>4</beat-type>"
        "</time></attributes>" + placed("C", 95, 2) + placed("D", 145, 2) + "</measure>\n"
        "<measure number=\"2\" width=\"250\"><attributes><key><fifths>2</fifths></key></attributes>" +
        placed("E", 45, 4) + "</measure>\n"
        "<measure number=\"3\" width=\"400\"><print new-system=\"yes\"/>" + placed("F", 355, 4) +
        "</measure>\n";
    Laid l;
    build(l, mxlOnePart(measures, kPage));
    ScoreLayout& layout = l.layout;
    ASSERT_EQ(layout.pageCount(), 1);
    const LayoutPage* page = layout.pages[0];
    // The page box is the content area over the full page: the left margin gives 100 / 1200, the
    // top margin 100 / 1600 = 0.0625 and the height 1400 / 1600 = 0.875.
    EXPECT_NEAR(page->x, 100.0 / 1200, 1e-6);
    EXPECT_NEAR(page->y, 0.0625, 1e-6);
    EXPECT_NEAR(page->w, 1000.0 / 1200, 1e-6);
    EXPECT_NEAR(page->h, 0.875, 1e-6);
    // A staff space is 10 units, a different fraction of the width than of the height, hence the
    // two values.
    EXPECT_NEAR(page->staffSpace, 10.0 / 1200, 1e-7);
    EXPECT_NEAR(page->staffSpaceV, 10.0 / 1600, 1e-7);
    EXPECT_NEAR(page->aspect, 0.75, 1e-6);

    ASSERT_EQ(layout.systemCount(), 2);
    const LayoutSystem* s1 = layout.systems[0];
    const LayoutSystem* s2 = layout.systems[1];
    // The first system starts at the top system distance of 150, not at the system distance of
    // 120. Its height of 40 is one staff of four spaces of 10.
    EXPECT_NEAR(s1->y, 150.0 / 1400, 1e-6);
    EXPECT_NEAR(s1->h, 40.0 / 1400, 1e-6);
    ASSERT_EQ(s1->lines.size(), 1u);
    EXPECT_NEAR(s1->lines[0], 40.0 / 1400, 1e-6);
    // Later systems start below the previous one: top 150, plus its height 40, plus the system
    // distance 120, gives 310 / 1400.
    EXPECT_NEAR(s2->y, (150.0 + 40 + 120) / 1400, 1e-6);
    EXPECT_EQ(s1->next(), s2);

    // The tonic is that of the major key with the same signature, in semitones above C: three
    // flats give E flat, or -3 * 7 = -21, which is 3 modulo 12. The minor mode is kept apart in
    // mode and does not shift it.
    EXPECT_EQ(layout.keyTonic, 3) << "the first key sets it, later ones do not";
    EXPECT_EQ(layout.mode, "minor");

    ASSERT_EQ(layout.noteCount(), 4);
    const LayoutNote* c = layout.notes[0];
    const LayoutNote* d = layout.notes[1];
    const LayoutNote* e = layout.notes[2];
    const LayoutNote* f = layout.notes[3];
    // Note positions are fractions of their own system's width, 300 + 250 = 550 for the first and
    // 400 for the second. C lies at 95 + 5 = 100, and F at 355 + 5 = 360.
    EXPECT_NEAR(c->x, 100.0 / 550, 1e-6);
    EXPECT_NEAR(e->x, (300.0 + 50) / 550, 1e-6) << "default-x + 5 after the first measure";
    EXPECT_NEAR(f->x, 360.0 / 400, 1e-6);
    EXPECT_EQ(c->pitch, 48);
    EXPECT_FLOAT_EQ(e->start, 4.0f);
    EXPECT_FLOAT_EQ(c->staffPosition, -1.0f) << "middle C below the treble staff";

    // Cursor speeds: distance over beats on a system; across a system break
    // to the end of the system; the last note over its own length.
    EXPECT_NEAR(c->cursorSpeed, (d->x - c->x) / 2, 1e-6);
    EXPECT_NEAR(e->cursorSpeed, (1 - e->x) / 4, 1e-6);
    EXPECT_NEAR(f->cursorSpeed, (1 - f->x) / 4, 1e-6);
    EXPECT_FALSE(c->isBreak());
    EXPECT_TRUE(e->isBreak()) << "its measure is followed by a new system";
    EXPECT_FALSE(f->isBreak()) << "the last measure";
}

TEST(MxlLayout, DefaultsKeepEveryPositionFinite)
{
    // No page size, no staff tops worth speaking of, no measure widths, no
    // default-x: a default page, equal measure widths and notes spread by beat.
    std::string measures = mxlMeasure(1, mxlNote("C", 4, 1) + mxlNote("D", 4, 3), true) +
                           mxlMeasure(2, mxlNote("E", 4, 4)) + mxlMeasure(3, mxlNote("F", 4, 4));
    Laid l;
    build(l, mxlOnePart(measures));
    const ScoreLayout& layout = l.layout;
    ASSERT_EQ(layout.pageCount(), 1);
    // The fallback page is 1200 by 1697, a ratio of about 0.707 as in the ISO A formats. Without
    // margins the page box covers the whole page, so x is 0 and w is 1.
    EXPECT_NEAR(layout.pages[0]->aspect, 1200.0 / 1697, 1e-6);
    EXPECT_FLOAT_EQ(layout.pages[0]->x, 0.0f);
    EXPECT_FLOAT_EQ(layout.pages[0]->w, 1.0f);
    ASSERT_EQ(layout.systemCount(), 1);
    EXPECT_GT(layout.systems[0]->h, 0.0f);
    ASSERT_EQ(layout.noteCount(), 4);
    // Three measures share the width: each note lies in its third, in order.
    for (int i = 0; i < 4; ++i) {
        const LayoutNote* n = layout.notes[i];
        // A zero width or a zero duration used as a divisor would show up here as infinity or NaN.
        EXPECT_TRUE(std::isfinite(n->x) && std::isfinite(n->y) && std::isfinite(n->cursorSpeed));
        if (i > 0) {
            EXPECT_GT(n->x, layout.notes[i - 1]->x);
        }
    }
    // Notes 0 and 1 both belong to measure 1, so the first third must hold two notes and the other
    // thirds one each.
    EXPECT_LT(layout.notes[1]->x, 1.0f / 3);
    EXPECT_GT(layout.notes[2]->x, 1.0f / 3);
    EXPECT_LT(layout.notes[2]->x, 2.0f / 3);
    EXPECT_GT(layout.notes[3]->x, 2.0f / 3);
    EXPECT_GT(layout.notes[0]->cursorSpeed, 0.0f);
}

TEST(MxlLayout, SelectionRestsChordsGraceAndHiddenNotes)
{
    // Voice 1 fills four beats: the chord on beat 0, the grace note without length at beat 1, the
    // hidden F from 1 to 2 and the rest from 2 to 4. The backup of 4 then returns to 0, where G of
    // voice 2 starts.
    std::string measures = mxlMeasure(
        1, mxlNote("C", 4, 1, "<voice>1</voice>") + mxlNote("E", 4, 1, "<chord/><voice>1</voice>") +
               "<note><grace/><pitch><step>D</step><octave>4</octave></pitch><voice>1</voice></note>"
               "<note print-object=\"no\"><pitch><step>F</step><octave>4</octave></pitch>"
               "<duration>1</duration><voice>1</voice></note>"
               "<note><rest/><duration>2</duration><voice>1</voice></note>"
               "<backup><duration>4</duration></backup>" +
               mxlNote("G", 3, 4, "<voice>2</voice>"),
        true);
    Laid all;
    build(all, mxlOnePart(measures));
    // C, E (chord), D (grace), rest, G; the hidden F has no layout note.
    ASSERT_EQ(all.layout.noteCount(), 5);
    std::vector<int> pitches;
    for (const LayoutNote* n : all.layout.notes)
        pitches.push_back(n->pitch);
    // The order is by start beat, with equal starts in document order: C, E and then G at 0, the
    // grace D at 1, the rest at 2. A rest has pitch -1. The grace note is therefore at index 3,
    // which the next check relies on.
    EXPECT_EQ(pitches, (std::vector<int>{48, 52, 43, 50, -1}));
    const LayoutNote* grace = all.layout.notes[3];
    EXPECT_FLOAT_EQ(grace->duration, 0.0f);
    EXPECT_FLOAT_EQ(all.layout.notes[1]->start, all.layout.notes[0]->start);

    Laid voice2;
    // Only the voice is restricted, which leaves the single G3, pitch 43.
    build(voice2, mxlOnePart(measures), -1, -1, 2);
    ASSERT_EQ(voice2.layout.noteCount(), 1);
    EXPECT_EQ(voice2.layout.notes[0]->pitch, 43);
    Laid nobody;
    // Index 1 is past the only part, so nothing is selected; the result must still have its page
    // and no notes.
    build(nobody, mxlOnePart(measures), 1, -1, -1);
    EXPECT_EQ(nobody.layout.noteCount(), 0);
    EXPECT_EQ(nobody.layout.pageCount(), 1);
}

} // namespace

namespace {

TEST(MxlLayout, SystemLayoutValuesMissingInAMeasureComeFromTheDefaults)
{
    // The first system gives only its top distance; the second system's
    // print gives nothing, so the default system distance applies.
    const char* defaults =
        "<defaults><page-layout><page-height>1100</page-height><page-width>1000</page-width>"
        "<page-margins type=\"both\"><left-margin>50</left-margin><right-margin>50</right-margin>"
        "<top-margin>50</top-margin><bottom-margin>50</bottom-margin></page-margins></page-layout>"
        "<system-layout><system-distance>90</system-distance></system-layout></defaults>\n";
    std::string measures =
        "<measure number=\"1\" width=\"450\"><print><system-layout><system-margins><left-margin>20"
        "</left-margin><right-margin>0</right-margin></system-margins><top-system-distance>140"
        "</top-system-distance></system-layout></print><attributes><divisions>1</divisions>"
        "</attributes>" + placed("C", 95, 4) + "</measure>\n"
        "<measure number=\"2\" width=\"450\"><print new-system=\"yes\"/>" + placed("D", 95, 4) +
        "</measure>\n";
    Laid l;
    // Margins of 50 on a page of 1000 by 1100 leave 900 by 1000, the divisors used below. The
    // second system starts at 140 + 40 + 90 = 270 of 1000: the top distance from measure 1, one
    // staff height, and the distance from the defaults.
    build(l, mxlOnePart(measures, defaults));
    ASSERT_EQ(l.layout.systemCount(), 2);
    EXPECT_NEAR(l.layout.systems[0]->y, 140.0 / 1000, 1e-6);
    EXPECT_NEAR(l.layout.systems[0]->x, 20.0 / 900, 1e-6);
    EXPECT_NEAR(l.layout.systems[1]->y, (140.0 + 40 + 90) / 1000, 1e-6);
}

} // namespace
