// Playback tracks built from small MusicXML scores.
#include "MxlTestUtil.h"
#include "MxlToTracks.h"

#include <gtest/gtest.h>

namespace {

// Holds the score beside the tracks made from it, so a test can check both after the parser is
// gone.
struct Built {
    std::unique_ptr<MxlScore> score;
    ScoreTrackSet set;
};

// Parses the text and builds its tracks. EXPECT is used because a function that returns a value
// cannot contain a fatal ASSERT. After a failed parse the set stays default-made, so callers check
// the track count or use at() before reading a track.
Built build(const std::string& text)
{
    VLMxlParser parser;
    Built b;
    b.score = mxlParseText(parser, text);
    EXPECT_NE(b.score, nullptr) << parser.errorText;
    if (b.score)
        b.set = mxlBuildTrackSet(*b.score);
    return b;
}

// One event as (start, duration, pitch) for compact expectations.
struct Ev {
    // Times are in quarter-note beats from the start of the score, not from the measure: a note on
    // beat 0 of the second 4/4 bar starts at 4.
    float start;
    float duration;
    int pitch;
};

// Compares the events in order, so want must be listed as the track stores them. The size check
// comes first and leaves the function on a mismatch, which keeps the indexing below in range; the
// calling test still continues. The trace adds the index of the failing event.
void expectEvents(const ScoreTrack& track, const std::vector<Ev>& want)
{
    ASSERT_EQ(track.events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(track.events[i].start, want[i].start);
        EXPECT_FLOAT_EQ(track.events[i].duration, want[i].duration);
        EXPECT_EQ(track.events[i].pitch, want[i].pitch);
    }
}

// Kept as std::string so that they can be joined with +, as in the chain case, where one note both
// stops and starts a tie.
const std::string kTieStart = "<tie type=\"start\"/>";
const std::string kTieStop = "<tie type=\"stop\"/>";

struct TrackCase {
    // Becomes the suffix of the test's name, so it must be unique in its table and use only
    // characters GoogleTest allows there.
    const char* name;
    std::string measures;
    // Some expected numbers, traced: a one-beat pickup before a 4/4 bar starts at 4 - 1 = 3; a
    // measure with only three beats filled still takes four, so the next note starts at 4; and C4
    // under the transposition sounds at 48 - 2 - 12 = 34. A grace note without a duration gives no
    // event, while one with duration 1 after a one-beat C is expected at 0, and the following E
    // still starts at 1.
    std::vector<Ev> events;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TrackCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.name; }

class MxlTracksCases : public ::testing::TestWithParam<TrackCase> {};

TEST_P(MxlTracksCases, Events)
{
    // mxlOnePart writes a single part, so exactly one track must come out and every event must
    // carry part index 0.
    Built b = build(mxlOnePart(GetParam().measures));
    ASSERT_EQ(b.set.tracks.size(), 1u);
    expectEvents(b.set.tracks[0], GetParam().events);
    for (const ScoreEvent& e : b.set.tracks[0].events)
        EXPECT_EQ(e.part, 0);
}

// C4 is 48, D4 50, E4 52, G4 55.
INSTANTIATE_TEST_SUITE_P(
    Notes, MxlTracksCases,
    ::testing::Values(
        TrackCase{"TwoDivisionsQuarter",
                  "<measure number=\"1\"><attributes><divisions>2</divisions></attributes>" +
                      mxlNote("C", 4, 2) + "</measure>",
                  {{0, 1, 48}}},
        TrackCase{"TiedQuarters",
                  mxlMeasure(1, mxlNote("C", 4, 1, kTieStart) + mxlNote("C", 4, 1, kTieStop), true),
                  {{0, 2, 48}}},
        TrackCase{"TieChainOfThree",
                  mxlMeasure(1, mxlNote("C", 4, 1, kTieStart) +
                                    mxlNote("C", 4, 1, kTieStop + kTieStart) +
                                    mxlNote("C", 4, 1, kTieStop),
                             true),
                  {{0, 3, 48}}},
        TrackCase{"TieStopWithoutStartIsDropped",
                  mxlMeasure(1, mxlNote("C", 4, 1, kTieStart) + mxlNote("D", 4, 1, kTieStop), true),
                  {{0, 1, 48}}},
        TrackCase{"TieWithoutTypeTiesNothing",
                  mxlMeasure(1, mxlNote("C", 4, 1, "<tie/>") + mxlNote("C", 4, 1, "<tie/>"), true),
                  {{0, 1, 48}, {1, 1, 48}}},
        TrackCase{"ThreeNoteChord",
                  mxlMeasure(1, mxlNote("C", 4, 2) + mxlNote("E", 4, 2, "<chord/>") +
                                    mxlNote("G", 4, 2, "<chord/>") + mxlNote("D", 4, 1),
                             true),
                  {{0, 2, 48}, {0, 2, 52}, {0, 2, 55}, {2, 1, 50}}},
        TrackCase{"ChordAfterRestStartsWithTheRest",
                  mxlMeasure(1, "<note><rest/><duration>1</duration></note>" +
                                    mxlNote("E", 4, 1, "<chord/>"),
                             true),
                  {{0, 1, 52}}},
        TrackCase{"GraceNotes",
                  mxlMeasure(1, "<note><grace/><pitch><step>D</step><octave>4</octave></pitch></note>" +
                                    mxlNote("C", 4, 1) +
                                    "<note><grace/><pitch><step>D</step><octave>4</octave></pitch>"
                                    "<duration>1</duration></note>" +
                                    mxlNote("E", 4, 1),
                             true),
                  {{0, 1, 48}, {0, 1, 50}, {1, 1, 52}}},
        TrackCase{"ForwardPlacesTheNoteLater",
                  mxlMeasure(1, mxlNote("C", 4, 4) + "<backup><duration>4</duration></backup>"
                                    "<forward><duration>2</duration></forward>" +
                                    mxlNote("E", 4, 2, "<voice>2</voice>"),
                             true),
                  {{0, 4, 48}, {2, 2, 52}}},
        TrackCase{"ShortMeasureStillTakesItsBeats",
                  mxlMeasure(1, mxlNote("C", 4, 3), true) + mxlMeasure(2, mxlNote("D", 4, 1)),
                  {{0, 3, 48}, {4, 1, 50}}},
        TrackCase{"PickupEndsAtTheBar",
                  "<measure number=\"0\" implicit=\"yes\"><attributes><divisions>1</divisions>"
                  "</attributes>" + mxlNote("G", 4, 1) + "</measure>" +
                      mxlMeasure(1, mxlNote("C", 4, 4)),
                  {{3, 1, 55}, {4, 4, 48}}},
        TrackCase{"UnprintedNoteSoundsOnlyInATie",
                  mxlMeasure(1, "<note print-object=\"no\"><pitch><step>C</step><octave>4</octave>"
                                "</pitch><duration>1</duration></note>"
                                "<note print-object=\"no\"><pitch><step>D</step><octave>4</octave>"
                                "</pitch><duration>1</duration><tie type=\"start\"/></note>" +
                                    mxlNote("D", 4, 1, kTieStop),
                             true),
                  {{1, 2, 50}}},
        TrackCase{"OctaveAndChromaticTransposition",
                  mxlMeasure(1, mxlNote("C", 4, 4), true) +
                      mxlMeasure(2, "<attributes><transpose><diatonic>-1</diatonic><chromatic>-2"
                                    "</chromatic><octave-change>-1</octave-change></transpose>"
                                    "</attributes>" + mxlNote("C", 4, 4)),
                  {{0, 4, 48}, {4, 4, 34}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MxlTracks, UnprintedTieStartIsMarkedUnprinted)
{
    // The tied pair becomes one event, which takes its printed flag from the note that starts the
    // tie, although the second note is printed.
    Built b = build(mxlOnePart(mxlMeasure(
        1, "<note print-object=\"no\"><pitch><step>D</step><octave>4</octave></pitch>"
           "<duration>1</duration><tie type=\"start\"/></note>" + mxlNote("D", 4, 1, kTieStop),
        true)));
    // at() throws if there is no track, which fails the test; the plain index below relies on this
    // line having passed.
    ASSERT_EQ(b.set.tracks.at(0).events.size(), 1u);
    EXPECT_FALSE(b.set.tracks[0].events[0].printed);
}

TEST(MxlTracks, OneTrackPerPartAndTiesStayInTheirPart)
{
    // The first part ends on an open tie; the second part's tie stop of the
    // same pitch must not lengthen it, and an empty part still has a track.
    std::string text =
        "<?xml version=\"1.0\"?><score-partwise><part-list>"
        "<score-part id=\"A\"><part-name>A</part-name></score-part><score-part id=\"B\"><part-name>B</part-name></score-part><score-part id=\"C\"><part-name>C</part-name></score-part></part-list>"
        "<part id=\"A\">" + mxlMeasure(1, mxlNote("C", 4, 4, kTieStart), true) + "</part>"
        "<part id=\"B\">" + mxlMeasure(1, mxlNote("C", 4, 4, kTieStop) + mxlNote("E", 4, 0), true) +
        "</part><part id=\"C\">" + mxlMeasure(1, "<note><rest/><duration>4</duration></note>", true) +
        "</part></score-partwise>";
    Built b = build(text);
    ASSERT_EQ(b.set.tracks.size(), 3u);
    expectEvents(b.set.tracks[0], {{0, 4, 48}});
    // The tie stop finds no open tie in its own part, so its C gives no event, but its four beats
    // still pass: E starts at 4. E has duration 0 and is kept as an event of no length.
    expectEvents(b.set.tracks[1], {{4, 0, 52}});
    EXPECT_EQ(b.set.tracks[1].events[0].part, 1);
    EXPECT_TRUE(b.set.tracks[2].events.empty());
    // The part index must also be set on the notes of the model, not only on the events derived
    // from them.
    for (const MxlMeasure& m : b.score->parts[1].measures)
        for (const MxlNote& n : m.notes)
            EXPECT_EQ(n.part, 1);
}

struct TempoCase {
    const char* name;
    std::string first;  // directions of the first part's measures 1 and 2
    std::string second; // directions of the second part's measures 1 and 2
    // In quarter notes per minute, whatever unit the mark in the score uses.
    float tempo;
};

// A metronome mark counts its own beat unit, so the expected tempo has to be converted: 40 halves
// are 40 * 2 = 80 quarters, and 60 dotted quarters are 60 * 1.5 = 90.
std::string metronome(const char* unit, int perMinute, bool dotted = false)
{
    return std::string("<direction><direction-type><metronome><beat-unit>") + unit +
           "</beat-unit>" + (dotted ? "<beat-unit-dot/>" : "") + "<per-minute>" +
           std::to_string(perMinute) + "</per-minute></metronome></direction-type></direction>";
}

// The sound element gives its tempo in quarter notes per minute already, so it needs no
// conversion.
std::string soundTempo(int t)
{
    return "<direction><sound tempo=\"" + std::to_string(t) + "\"/></direction>";
}

void PrintTo(const TempoCase& c, std::ostream* os) { *os << c.name; }

// Carries no state; it is a separate fixture because the parameter type is fixed for each class.
class MxlTempoCases : public ::testing::TestWithParam<TempoCase> {};

TEST_P(MxlTempoCases, SetTempo)
{
    const TempoCase& c = GetParam();
    auto part = [](const char* id, const std::string& dirs) {
        // A '|' separates the directions of measure 1 from those of measure 2. Without one,
        // everything goes into measure 1 and measure 2 has no directions; a leading one, as in "|"
        // + soundTempo(100), leaves measure 1 without a mark.
        size_t cut = dirs.find('|');
        std::string m1 = cut == std::string::npos ? dirs : dirs.substr(0, cut);
        std::string m2 = cut == std::string::npos ? "" : dirs.substr(cut + 1);
        // Only measure 1 states divisions and meter, and measure 2 continues with them. Each
        // direction comes before the measure's single whole note, so a mark applies from the first
        // beat.
        return std::string("<part id=\"") + id + "\">" + mxlMeasure(1, m1 + mxlNote("C", 4, 4), true) +
               mxlMeasure(2, m2 + mxlNote("C", 4, 4)) + "</part>";
    };
    std::string text = "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"A\"><part-name>A</part-name></score-part>"
                       "<score-part id=\"B\"><part-name>B</part-name></score-part></part-list>" +
                       part("A", c.first) + part("B", c.second) + "</score-partwise>";
    Built b = build(text);
    // The set has one tempo for all parts, taken from the earliest mark in time and not the first
    // in the text: with 100 in measure 2 of part A and 72 in measure 1 of part B, 72 wins. Without
    // a mark it is 120.
    EXPECT_FLOAT_EQ(b.set.tempo, c.tempo);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, MxlTempoCases,
    ::testing::Values(TempoCase{"NoMark", "", "", 120.0f},
                      TempoCase{"HalfFortyIsQuarterEighty", metronome("half", 40), "", 80.0f},
                      TempoCase{"DottedQuarter", metronome("quarter", 60, true), "", 90.0f},
                      TempoCase{"EarliestMarkWins", soundTempo(90) + "|" + soundTempo(120), "", 90.0f},
                      TempoCase{"EarliestMeasureInAnyPart", "|" + soundTempo(100), soundTempo(72),
                                72.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MxlTracks, SwingComesFromTheFinalisedTimes)
{
    // The last argument is false because the measure brings its own attributes with two divisions
    // per quarter.
    Built b = build(mxlOnePart(mxlMeasure(
        1, "<direction><direction-type><words>swing</words></direction-type></direction>"
           "<attributes><divisions>2</divisions></attributes>" +
               mxlNote("C", 4, 1) + mxlNote("D", 4, 1) + mxlNote("E", 4, 2),
        false)));
    // C and D are written as eighths, 0.5 beat each. Swing splits their beat 2 to 1, so D moves
    // from 0.5 to 2/3 and lasts 1/3, while C is lengthened to meet it. E falls on the beat and
    // keeps its start and length.
    expectEvents(b.set.tracks.at(0), {{0, 2.0f / 3, 48}, {2.0f / 3, 1.0f / 3, 50}, {1, 1, 52}});
}

} // namespace
