/*
 * Pins down how a MusicXML score gets its note times and sounding pitches, how its parts are then
 * merged into one list of measures with vertical staff offsets, and how notes and scores are
 * printed. Small scores are built by hand from the helpers, or parsed from XML text, and go
 * through finalising before merging. Both steps change the score they are given: finalising
 * replaces cursor moves with start beats, and merging stores the clef in force in the notes. Cases
 * that merge repeatedly therefore build a fresh score each time.
 */
#include "MxlFinalise.h"
#include "MxlTestUtil.h"
#include "MxlTrace.h"

#include <gtest/gtest.h>

namespace {

// Builds one entry as it stands before finalising. A rest gets pitch -1 whatever the caller
// passes, and backup and forward get staff and voice -1 because they only move the time cursor and
// belong to no staff.
MxlNote entry(int kind, int duration, int pitch = 48, int staff = 1, int voice = 1)
{
    MxlNote n;
    n.kind = kind;
    n.duration = duration;
    n.pitch = kind == kMxlRest ? -1 : pitch;
    n.staff = kind == kMxlBackup || kind == kMxlForward ? -1 : staff;
    n.voice = kind == kMxlBackup || kind == kMxlForward ? -1 : voice;
    return n;
}

// Leaving divisions at 0 means the measure states none, so a value set by an earlier measure stays
// in force. The order key is the position in the list, counted from 0, so it also counts backups
// and forwards that finalising later drops.
MxlMeasure measure(std::vector<MxlNote> notes, int divisions = 0)
{
    MxlMeasure m;
    m.divisions = divisions;
    m.notes = std::move(notes);
    for (size_t i = 0; i < m.notes.size(); ++i)
        m.notes[i].orderKey = static_cast<int>(i);
    return m;
}

MxlScore onePart(std::vector<MxlMeasure> measures)
{
    MxlScore score;
    score.parts.resize(1);
    score.parts[0].measures = std::move(measures);
    return score;
}

// With one division per beat, voice 1 fills beats 0 to 4 and the backup of 4 returns the cursor to
// 0, where voice 2 begins. The result is sorted by start beat, and the two notes that start at 0
// keep their list order: 60, 40, 62.
TEST(MxlFinalise, TwoVoicesWithBackup)
{
    MxlScore score = onePart({measure({entry(kMxlPitched, 2, 60), entry(kMxlPitched, 2, 62),
                                       entry(kMxlBackup, 4), entry(kMxlPitched, 4, 40, 1, 2)},
                                      1)});
    mxlFinalise(score);
    const auto& notes = score.parts[0].measures[0].notes;
    ASSERT_EQ(notes.size(), 3u) << "the backup is dropped";
    EXPECT_EQ(notes[0].pitch, 60);
    EXPECT_EQ(notes[1].pitch, 40) << "voice 2 starts with the measure, after voice 1's first note";
    EXPECT_DOUBLE_EQ(notes[1].startBeat, 0.0);
    EXPECT_EQ(notes[2].pitch, 62);
    EXPECT_DOUBLE_EQ(notes[2].startBeat, 2.0);
}

// The forward of 2 moves the cursor to beat 2 and is then dropped, leaving six of seven entries.
// Chord notes take the start of the entry before them and do not advance the cursor, even when
// that entry is a rest, so pitch 70 starts at 3 with the rest. The grace note has no duration and
// sits at the cursor, beat 4.
TEST(MxlFinalise, ForwardChordRestChordAndGrace)
{
    MxlScore score = onePart({measure({entry(kMxlForward, 2), entry(kMxlPitched, 1, 60),
                                       entry(kMxlChord, 1, 64), entry(kMxlChord, 1, 67),
                                       entry(kMxlRest, 1), entry(kMxlChord, 1, 70),
                                       entry(kMxlGrace, 0, 72)},
                                      1)});
    mxlFinalise(score);
    const auto& n = score.parts[0].measures[0].notes;
    ASSERT_EQ(n.size(), 6u);
    struct Expected {
        int pitch;
        double start;
        double length;
        double sounding;
    };
    const Expected expected[] = {{60, 2, 1, 60}, {64, 2, 1, 64}, {67, 2, 1, 67},
                                 {-1, 3, 1, -1}, {70, 3, 1, 70}, {72, 4, 0, 72}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(n[i].pitch, expected[i].pitch) << i;
        EXPECT_DOUBLE_EQ(n[i].startBeat, expected[i].start) << i;
        EXPECT_DOUBLE_EQ(n[i].lengthBeats, expected[i].length) << i;
        EXPECT_DOUBLE_EQ(n[i].soundingPitch, expected[i].sounding) << i;
    }
}

// At two divisions per beat the first note ends at beat 1. The grace note lasts 1/2 beat and is
// placed before the cursor, at 1 - 0.5 = 0.5. It does not advance the cursor, so the next note
// still starts at 1.
TEST(MxlFinalise, GraceNoteWithDurationStartsBeforeTheCursor)
{
    MxlScore score = onePart({measure({entry(kMxlPitched, 2), entry(kMxlGrace, 1, 50),
                                       entry(kMxlPitched, 2)},
                                      2)});
    mxlFinalise(score);
    const auto& n = score.parts[0].measures[0].notes;
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[1].pitch, 50);
    EXPECT_DOUBLE_EQ(n[1].startBeat, 0.5);
    EXPECT_DOUBLE_EQ(n[2].startBeat, 1.0);
}

// An implicit measure is shifted so that its content ends with the measure. One beat in 4/4 starts
// at 4 - 1 = 3. The last measure begins at beat 8 but holds 6 beats, so the shift is 4 - 6 = -2
// and its note starts at 6, inside the measure before.
TEST(MxlFinalise, PickupMeasureIsRightAligned)
{
    MxlMeasure pickup = measure({entry(kMxlPitched, 1)}, 1);
    pickup.implicit = true;
    pickup.timeChanged = true;
    pickup.beats = 4;
    pickup.beatType = 4;
    MxlMeasure overfull = measure({entry(kMxlPitched, 6)});
    overfull.implicit = true;
    MxlScore score = onePart({pickup, measure({entry(kMxlPitched, 4)}), overfull});
    mxlFinalise(score);
    const auto& ms = score.parts[0].measures;
    EXPECT_DOUBLE_EQ(ms[0].notes[0].startBeat, 3.0);
    EXPECT_DOUBLE_EQ(ms[1].notes[0].startBeat, 4.0);
    EXPECT_DOUBLE_EQ(ms[2].notes[0].startBeat, 6.0) << "runs past its end: moved earlier";
}

TEST(MxlFinalise, TranspositionHoldsToTheEndOfThePart)
{
    MxlMeasure first = measure({entry(kMxlPitched, 4, 50)}, 1);
    MxlMeasure transposing = measure({entry(kMxlPitched, 4, 50)});
    // The octave change counts only where transposeChanged is set: 50 - 12 = 38 here and in the
    // measure after.
    transposing.transposeChanged = 1;
    transposing.octaveChange = -1;
    MxlScore score = onePart({first, transposing, measure({entry(kMxlPitched, 4, 50)})});
    // The copy must be taken before finalising, so that both parts start from the same raw notes.
    score.parts.push_back(score.parts[0]);
    // The octave change of -1 stays in the copied measure, which shows that it is ignored once the
    // flag is 0.
    score.parts[1].measures[1].transposeChanged = 0;
    mxlFinalise(score);
    EXPECT_DOUBLE_EQ(score.parts[0].measures[0].notes[0].soundingPitch, 50);
    EXPECT_DOUBLE_EQ(score.parts[0].measures[1].notes[0].soundingPitch, 38);
    EXPECT_DOUBLE_EQ(score.parts[0].measures[2].notes[0].soundingPitch, 38);
    EXPECT_DOUBLE_EQ(score.parts[1].measures[0].notes[0].soundingPitch, 50)
        << "the next part starts without transposition";
    EXPECT_DOUBLE_EQ(score.parts[1].measures[2].notes[0].soundingPitch, 50);
    EXPECT_DOUBLE_EQ(score.parts[1].measures[2].notes[0].startBeat, 8.0);
}

// Swing stretches the first half of a beat to two thirds and squeezes the second half into the
// last third. So 0.25 becomes 0.25 * 4/3 = 1/3, and 0.75 becomes 2/3 + 0.25 * 2/3 = 5/6. Whole
// beats stay where they are.
TEST(MxlFinalise, SwingMapping)
{
    struct Case {
        float in;
        float out;
    };
    // 3.5 checks that only the fraction is mapped. At 1e9 a float has no fractional part left, so
    // the value must come back unchanged.
    const Case cases[] = {{0.0f, 0.0f},         {0.25f, 1.0f / 3.0f}, {0.5f, 2.0f / 3.0f},
                          {0.75f, 5.0f / 6.0f}, {1.0f, 1.0f},         {3.5f, 3.0f + 2.0f / 3.0f},
                          {1e9f, 1e9f}};
    for (const Case& c : cases)
        EXPECT_NEAR(mxlSwingBeat(c.in), c.out, 1e-5) << c.in;

    // At two divisions per beat the rest covers 0 to 0.5 and the next note 0.5 to 1. Lengths come
    // from the swung ends, so the pair becomes 2/3 and 1/3 while the full beat after it keeps
    // length 1.
    MxlScore score = onePart({measure({entry(kMxlRest, 1), entry(kMxlPitched, 1),
                                       entry(kMxlPitched, 2)},
                                      2)});
    score.swing = true;
    mxlFinalise(score);
    const auto& n = score.parts[0].measures[0].notes;
    EXPECT_NEAR(n[0].lengthBeats, 2.0 / 3.0, 1e-5) << "rests swing too";
    EXPECT_NEAR(n[1].startBeat, 2.0 / 3.0, 1e-5);
    EXPECT_NEAR(n[1].lengthBeats, 1.0 / 3.0, 1e-5);
    EXPECT_NEAR(n[2].startBeat, 1.0, 1e-6);
    EXPECT_NEAR(n[2].lengthBeats, 1.0, 1e-6);
}

TEST(MxlFinalise, NothingDividesByZero)
{
    // No divisions anywhere and an empty first measure without a meter.
    MxlScore score = onePart({measure({}), measure({entry(kMxlPitched, 3)})});
    // Without divisions a duration counts as whole beats, so 3 stays 3. The empty measure still
    // takes four beats, which puts the second measure at beat 4.
    mxlFinalise(score);
    const MxlNote& n = score.parts[0].measures[1].notes[0];
    EXPECT_DOUBLE_EQ(n.startBeat, 4.0);
    EXPECT_DOUBLE_EQ(n.lengthBeats, 3.0);
}

// Gives two parts of two measures, a note and then a rest, already finalised. The second part
// differs only in its first note, which lies on staff 2, while its rest stays on staff 1. Tests
// that edit the returned score change it after finalising and before merging.
MxlScore twoOneStaffParts()
{
    MxlScore score = onePart({measure({entry(kMxlPitched, 4, 50, 1, 1)}, 1),
                              measure({entry(kMxlRest, 4, 0, 1, 1)})});
    score.parts.push_back(score.parts[0]);
    score.parts[1].measures[0].notes[0].staff = 2;
    score.staffLayout.staffDistance = 65;
    mxlFinalise(score);
    return score;
}

// A five-line staff is 40 high, so the second part begins at 40 + 65 = 105. Its staff 2 lies one
// more height and distance down, at 105 + 40 + 65 = 210. The second measure starts no system and
// so has no staff tops of its own, but its notes still use the offsets of the system begun
// earlier.
TEST(MxlMerge, OffsetsOfOneStaffParts)
{
    MxlScore score = twoOneStaffParts();
    auto merged = mxlMergeParts(score, -1, -1, -1);
    ASSERT_EQ(merged.size(), 2u);
    ASSERT_EQ(merged[0].staffTops.size(), 2u);
    EXPECT_EQ(merged[0].staffTops[0], 40);
    EXPECT_EQ(merged[0].staffTops[1], 105);
    EXPECT_EQ(merged[0].staffHeights[1], 40);
    ASSERT_EQ(merged[0].notes.size(), 2u);
    EXPECT_EQ(merged[0].notes[0].part, 0);
    EXPECT_EQ(merged[0].notes[0].yOffset, 0);
    EXPECT_EQ(merged[0].notes[1].part, 1);
    EXPECT_EQ(merged[0].notes[1].yOffset, 105 + 65 + 40) << "staff 2 of the second part";
    EXPECT_TRUE(merged[1].staffTops.empty());
    EXPECT_EQ(merged[1].notes[1].yOffset, 105);
    EXPECT_EQ(merged[1].notes[0].pitch, -1);
    // The fixture never sets this flag itself, so the first measure of a later part is marked as a
    // page start on the way through.
    EXPECT_TRUE(score.parts[1].measures[0].newPage);
}

// A selector of -1 lets everything through; otherwise the part is a zero-based index, while staff
// and voice are the numbers stored in the notes. The counts are for the first measure, where only
// the second part uses staff 2 and no note has voice 2.
TEST(MxlMerge, Selections)
{
    struct Case {
        int part, staff, voice;
        size_t count;
    };
    const Case cases[] = {{-1, -1, -1, 2}, {0, -1, -1, 1}, {-1, 2, -1, 1}, {-1, -1, 2, 0}};
    for (const Case& c : cases) {
        // Built anew for each case because merging writes into the score.
        MxlScore score = twoOneStaffParts();
        auto merged = mxlMergeParts(score, c.part, c.staff, c.voice);
        EXPECT_EQ(merged[0].notes.size(), c.count) << c.part << "/" << c.staff << "/" << c.voice;
    }
}

// Parts are walked one after the other, each to its end, with clefs and staff settings carried
// along. A setting made in the second measure of part 0 is therefore already in force when the
// first measure of part 1 is reached.
TEST(MxlMerge, ClefsAndStaffSettingsStayInForce)
{
    MxlScore score = twoOneStaffParts();
    // The clef table is indexed by staff number, so index 1 is staff 1 and staff 2 is left without
    // a clef.
    score.parts[0].measures[0].clefs[1].sign = 'G';
    MxlStaffSetting wide;
    wide.number = 1;
    // Six lines have five gaps of 10, which makes the staff 50 high instead of 40.
    wide.staffLines = 6;
    wide.staffDistance = 30;
    score.parts[0].measures[1].newSystem = true;
    score.parts[0].measures[1].setStaffLayout(wide);
    auto merged = mxlMergeParts(score, -1, -1, -1);
    EXPECT_EQ(score.parts[0].measures[1].notes[0].clef.sign, 'G');
    EXPECT_EQ(score.parts[1].measures[1].notes[0].clef.sign, 'G') << "the clef table is shared";
    EXPECT_FALSE(score.parts[1].measures[0].notes[0].clef.isValid()) << "staff 2 has no clef";
    // Only part 0 starts a system in this measure, so there is one entry here against two in the
    // first measure.
    ASSERT_EQ(merged[1].staffTops.size(), 1u);
    EXPECT_EQ(merged[1].staffTops[0], 50) << "an explicit first staff gives its own height";
    // The six-line setting of staff 1 stays in force for the second part:
    // its top is 30 + 50 below the first.
    ASSERT_EQ(merged[0].staffTops.size(), 2u);
    EXPECT_EQ(merged[0].staffTops[1], 80);
    EXPECT_EQ(merged[1].notes[1].yOffset, 80) << "later parts sum the last system's tops";
}

// The shorter part contributes the measures it has, with the same offsets as in the full score.
// The missing measure simply holds no note from it, and the mismatch is reported once.
TEST(MxlMerge, APartWithFewerMeasuresIsReportedAndStillMerged)
{
    MxlScore score = twoOneStaffParts();
    score.parts[1].measures.pop_back();
    std::string trace = mxlCapture([&](FILE* out) {
        mxlSetTraceOutput(out);
        auto merged = mxlMergeParts(score, -1, -1, -1);
        // The trace is reset before the assertions because a failing ASSERT returns from the
        // lambda at once, which would leave the trace pointing at the capture's stream.
        mxlSetTraceOutput(nullptr);
        ASSERT_EQ(merged.size(), 2u) << "the merged list follows the first part";
        ASSERT_EQ(merged[0].notes.size(), 2u) << "the shorter part's measure is merged";
        EXPECT_EQ(merged[0].notes[1].part, 1);
        EXPECT_EQ(merged[0].notes[1].yOffset, 105 + 65 + 40);
        ASSERT_EQ(merged[0].staffTops.size(), 2u) << "the shorter part has its staff top";
        ASSERT_EQ(merged[1].notes.size(), 1u);
        EXPECT_EQ(merged[1].notes[0].part, 0);
    });
    EXPECT_EQ(trace, "ERROR: part num mismatch: |P1|=2, but |P2|=1\n");
}

// The merged list has as many measures as the first part, even when only the second part is
// selected. The third measure of that part is therefore left out, and the mismatch is still
// reported.
TEST(MxlMerge, MeasuresBeyondTheFirstPartsCountHaveNoPlace)
{
    MxlScore score = twoOneStaffParts();
    score.parts[1].measures.push_back(score.parts[1].measures[0]);
    std::string trace = mxlCapture([&](FILE* out) {
        mxlSetTraceOutput(out);
        auto merged = mxlMergeParts(score, 1, -1, -1);
        mxlSetTraceOutput(nullptr);
        ASSERT_EQ(merged.size(), 2u);
        EXPECT_EQ(merged[0].notes.size(), 1u);
        EXPECT_EQ(merged[1].notes.size(), 1u);
    });
    EXPECT_EQ(trace, "ERROR: part num mismatch: |P1|=2, but |P2|=3\n");
}

// One part on two staves (notation above tablature) where the print gives
// the distance of staff 2 only. Every note lies on its own staff: between
// the staff's top and bottom lines as the system's staff tops place them.
TEST(MxlMerge, NotesOfTheSecondStaffLieOnTheSecondStaff)
{
    struct Case {
        const char* name;
        const char* defaults; // score-wide staff layout
        // The distance in the print applies to staff 2 and wins over the score-wide one: 40 + 65 =
        // 105, and 40 + 90 = 130 although the defaults say 50.
        int staff2Distance;
        int staff2Top; // tenths below the first staff's top line
    };
    const Case cases[] = {
        {"no score-wide distance", "", 65, 105},
        {"a score-wide distance for the other staves",
         "<defaults><staff-layout><staff-distance>50</staff-distance></staff-layout></defaults>", 90, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string measure =
            "<measure number=\"1\" width=\"300\"><print><staff-layout number=\"2\"><staff-distance>" +
            std::to_string(c.staff2Distance) +
            "</staff-distance></staff-layout></print>"
            "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
            "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
            "<clef number=\"2\"><sign>TAB</sign><line>5</line></clef>"
            "<staff-details number=\"2\"><staff-lines>6</staff-lines></staff-details></attributes>" +
            mxlNote("E", 4, 4, "<staff>1</staff>") + "<backup><duration>4</duration></backup>" +
            mxlNote("E", 4, 2, "<staff>2</staff>") + mxlNote("G", 3, 2, "<staff>2</staff>") + "</measure>\n";
        VLMxlParser parser;
        auto score = mxlParseText(parser, mxlOnePart(measure, c.defaults));
        ASSERT_NE(score, nullptr) << parser.errorText;
        auto merged = mxlMergeParts(*score, -1, -1, -1);
        ASSERT_EQ(merged.size(), 1u);
        ASSERT_EQ(merged[0].staffTops.size(), 1u);
        // Staff 1 is 40 tenths high from 0; the six-line staff 2 is 50 high
        // and ends the part.
        const int bottom2 = merged[0].staffTops[0];
        const int top2 = bottom2 - merged[0].staffHeights[0];
        EXPECT_EQ(top2, c.staff2Top);
        EXPECT_EQ(bottom2 - top2, 50);
        ASSERT_EQ(merged[0].notes.size(), 3u);
        for (const MxlNote& n : merged[0].notes) {
            const int top = n.staff == 2 ? top2 : 0;
            const int bottom = n.staff == 2 ? bottom2 : 40;
            EXPECT_GE(n.yOffset, top) << "staff " << n.staff << " pitch " << n.pitch;
            EXPECT_LE(n.yOffset, bottom) << "staff " << n.staff << " pitch " << n.pitch;
            EXPECT_EQ(n.yOffset, top) << "the offset is the staff's top line";
        }
    }
}

// The full form prints the raw duration, and the brief form divides it by the divisions passed in,
// here 2: a duration of 2 gives 1.00 and a rest of 4 gives 2.00. Backup and forward show the
// undivided number in both forms.
TEST(MxlDump, NoteForms)
{
    struct Case {
        MxlNote note;
        const char* full;
        const char* brief;
    };
    MxlNote pitched = entry(kMxlPitched, 2, 48);
    pitched.pitchName = "4C";
    pitched.x = 10;
    pitched.y = -5;
    pitched.startBeat = 1.5;
    pitched.slur = true;
    pitched.slurStart = true;
    MxlNote chord = pitched;
    chord.kind = kMxlChord;
    // slurStart is still true from the copy, so the missing parenthesis in the expected text shows
    // that the slur flag decides. A tie state of 3 prints both brackets.
    chord.slur = false;
    chord.tied = true;
    chord.tieState = 3;
    MxlNote grace = pitched;
    grace.kind = kMxlGrace;
    grace.slur = false;
    MxlNote rest = entry(kMxlRest, 4);
    rest.x = 7;
    MxlNote backup = entry(kMxlBackup, 4);
    MxlNote forward = entry(kMxlForward, 2);
    // 9 is not a known kind; both forms must print the number rather than fail.
    MxlNote odd = entry(9, 0);
    const Case cases[] = {
        {pitched, " PITCH:  4C(48) dur.2 (10, -5) at.1.50 (", "   4C_1.00 ("},
        {chord, "+PITCH:  4C(48) dur.2 (10, -5) at.1.50 ][", "+  4C_1.00 ]["},
        {grace, "+GRACE:  4C(48) dur.2 (10, -5) at.1.50", "~  4C_1.00 "},
        {rest, " REST: (7) dur.4", "  rst2.00 "},
        {backup, " (backup ) 4", " (<-   4)"},
        {forward, " (forward) 2", " (   2->) "},
        {odd, "UNKNOWN TYPE 9", " ?9? "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mxlCapture([&](FILE* out) { printMxlNote(c.note, out); }), c.full);
        EXPECT_EQ(mxlCapture([&](FILE* out) { printMxlNoteShort(c.note, 2, out); }), c.brief);
    }
}

// The page size is printed width first, so height 100 and width 80 give (80,100). Divisions appear
// only at the measure that sets them, which is why the second measure has no BEATDIV.
TEST(MxlDump, ScoreAndLayout)
{
    VLMxlParser parser;
    auto score = mxlParseText(
        parser, mxlOnePart(mxlMeasure(1, mxlNote("C", 4, 4), true) +
                               "<measure number=\"2\"><print new-page=\"yes\"/></measure>",
                           "<movement-title>T</movement-title><defaults><page-layout><page-height>"
                           "100</page-height><page-width>80</page-width></page-layout></defaults>"));
    ASSERT_NE(score, nullptr);
    std::string dump = mxlCapture([&](FILE* out) { printMxlScore(*score, out); });
    EXPECT_EQ(dump, "----------------------------------------\n"
                    "          FIELD | CONTENT             \n"
                    "          Title | T                   \n"
                    "         Artist |                     \n"
                    "      Page Size | (80,100)\n"
                    "         Margin | L0,R0,T0,B0\n"
                    " default-system | T-1  L0,R0\n"
                    "         PART-0 | (P1)Music               \n"
                    "----------------------------------------\n"
                    "PART:0\n"
                    "BEATDIV(1) M.1  :   4C_4.00 \n"
                    "M.2  :\n");
    std::string layout = mxlCapture([&](FILE* out) { printMxlLayout(*score, out); });
    // The new-page print opens a second page, and system numbers restart at 1 on it. The first
    // page opens without any print and shows size (0,0), while the second shows the default page
    // size.
    EXPECT_EQ(layout, "\nPART.0 ----- \n"
                      "| Page.1 (0,0)\n"
                      "  | Sys.1 (-1 - [0,0])\n"
                      "| Page.2 (80,100)\n"
                      "  | Sys.1 (-1 - [0,0])\n");
}

} // namespace
