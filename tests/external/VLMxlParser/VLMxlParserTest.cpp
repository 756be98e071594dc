/*
 * Tests VLMxlParser by giving it MusicXML as files, as a zipped archive or as text built in the
 * test, then checking the MxlScore it returns, its error text and its warnings. One group reads a
 * shared guitar fixture and checks its model in detail; the others feed small scores, each aimed
 * at a few reading rules, or broken input that must give no score. Where two scores must be equal,
 * both are printed to text with printMxlModel inside mxlCapture and the texts are compared.
 * Several tests reuse one parser for more than one parse, so its errorText and warnings are
 * checked right after the parse they belong to. The trace stream is global state, so the test that
 * sets it also clears it.
 */
#include "MxlTestUtil.h"

#include "MxlTrace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// VL_FIXTURES_DIR has to be a string macro set by the build. Callers take c_str() of the returned
// temporary inside the parse call itself, which is fine because the temporary lives until that
// whole expression ends; keeping the pointer for later would not work.
std::string fixture(const char* name)
{
    return std::string(VL_FIXTURES_DIR) + "/mxl/" + name;
}

// A file that cannot be opened gives an empty string and no error here, so a missing fixture only
// shows up later, as a failed parse or a failed search in the text.
std::string readFile(const std::string& path)
{
    // Binary mode stops line ends from being translated, which would damage the zip fixture and
    // shift the byte counts that some tests cut at.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Matches any part of any warning, so a test can check for one message without fixing the order or
// the number of the others. Tests that need an exact list compare parser.warnings directly. An
// empty text would match any warning.
bool hasWarningContaining(const VLMxlParser& parser, const std::string& text)
{
    for (const std::string& w : parser.warnings)
        if (w.find(text) != std::string::npos)
            return true;
    return false;
}

// Returns the first note with that name, where the name has the octave in front of the step, as in
// "3Bb". The pointer goes into the measure's own list, so it is valid only while the score lives
// and the list is unchanged. A null result means no such note, so callers check before using it.
const MxlNote* findNote(const MxlMeasure& m, const char* pitchName)
{
    for (const MxlNote& n : m.notes)
        if (n.pitchName == pitchName)
            return &n;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The hand-written guitar fixture, read whole.

class GuitarFixture : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each one parses the file again and
    // cannot disturb the next. The fatal check makes GoogleTest skip the test body when the parse
    // fails, which is why the bodies use score without checking it.
    void SetUp() override
    {
        // parse hands back a raw pointer that the caller must delete; the unique_ptr takes it over
        // at once.
        score.reset(parser.parse(fixture("guitar.musicxml").c_str()));
        ASSERT_NE(score, nullptr) << parser.errorText;
    }
    VLMxlParser parser;
    std::unique_ptr<MxlScore> score;
};

TEST_F(GuitarFixture, HeaderAndDecimalLayoutValues)
{
    EXPECT_EQ(score->title, "Little Study");
    EXPECT_EQ(score->artist, "A. Writer");
    // Decimal tenths are rounded to the nearest whole tenth, halves away from zero.
    EXPECT_EQ(score->pageLayout.size.height, 1683);
    EXPECT_EQ(score->pageLayout.size.width, 1191);
    EXPECT_EQ(score->pageLayout.leftMargin, 70);
    EXPECT_EQ(score->pageLayout.rightMargin, 71);
    EXPECT_EQ(score->pageLayout.topMargin, 88);
    EXPECT_EQ(score->pageLayout.bottomMargin, 100);
    EXPECT_EQ(score->systemLayout.systemDistance, 122);
    EXPECT_EQ(score->systemLayout.topSystemDistance, 70);
    EXPECT_EQ(score->systemLayout.leftMargin, 20);
    EXPECT_EQ(score->staffLayout.staffDistance, 65);
    // Fatal, because the lines below index parts[0] and parts[1].
    ASSERT_EQ(score->parts.size(), 2u) << "the part-group entries add no part";
    EXPECT_EQ(score->parts[0].id, "P1");
    EXPECT_EQ(score->parts[0].name, "Guitar");
    EXPECT_EQ(score->parts[1].name, "Bass");
    // The streamed front() is evaluated only when the check fails, that is when there is at least
    // one warning, so an empty list is never read.
    EXPECT_TRUE(parser.warnings.empty()) << parser.warnings.front();
}

TEST_F(GuitarFixture, FirstMeasureAttributesPrintAndTempo)
{
    ASSERT_EQ(score->parts[0].measures.size(), 3u);
    const MxlMeasure& m = score->parts[0].measures[0];
    EXPECT_EQ(m.number, 1);
    EXPECT_EQ(m.width, 321);
    EXPECT_EQ(m.divisions, 2);
    EXPECT_EQ(m.keyFifths, 1);
    // One sharp is G major, and 7 is G counted in semitones up from C.
    EXPECT_EQ(m.keyTonic, 7);
    EXPECT_EQ(m.keyMode, "major");
    EXPECT_TRUE(m.timeChanged);
    EXPECT_EQ(m.beats, 4);
    EXPECT_EQ(m.beatType, 4);
    // The clefs table is indexed by staff number, not from zero: slot 1 holds staff 1 and slot 2
    // holds staff 2.
    EXPECT_EQ(m.clefs[1].sign, 'G');
    EXPECT_EQ(m.clefs[1].octaveChange, -1);
    EXPECT_EQ(m.clefs[2].sign, 'T');
    EXPECT_EQ(m.clefs[2].line, 5);
    // The print's staff layout and the staff details of staff 2 share one entry.
    ASSERT_EQ(m.staffLayouts.size(), 1u);
    EXPECT_EQ(m.staffLayouts[0].number, 2);
    EXPECT_EQ(m.staffLayouts[0].staffDistance, 80);
    EXPECT_EQ(m.staffLayouts[0].staffLines, 6);
    EXPECT_TRUE(m.staffLayouts[0].detailsSet);
    EXPECT_TRUE(m.newPage) << "the first measure of a part starts a page";
    EXPECT_TRUE(m.newSystem) << "a print with a system layout starts a system";
    // The margin 50 and the top distance 200 differ from the defaults 20 and 70 checked in the
    // header test, while the distance 122 equals its default. A print therefore changes only the
    // values it names.
    EXPECT_EQ(m.systemLayout.leftMargin, 50);
    EXPECT_EQ(m.systemLayout.topSystemDistance, 200);
    EXPECT_EQ(m.systemLayout.systemDistance, 122) << "starts again from the defaults";
    // A dotted quarter at 60 is 90 quarters a minute.
    EXPECT_TRUE(m.tempoChanged);
    EXPECT_FLOAT_EQ(m.tempo, 60.0f);
    EXPECT_FLOAT_EQ(m.quarterTempo, 90.0f);
    EXPECT_NEAR(m.secondsPerQuarter, 60.0 / 90.0, 1e-6);
}

TEST_F(GuitarFixture, FirstMeasureNotesFinalised)
{
    const MxlMeasure& m = score->parts[0].measures[0];
    // One row for each note in its final form. The pitch is octave times 12 plus the semitone of
    // the step, so 3G is 3 * 12 + 7 = 43. A rest has pitch -1 and an empty name. Start and length
    // are in quarter notes. A chord note shares the start of the note before it, and a grace note
    // has length 0, so the 4E after the grace also starts at 1.0.
    struct Expected {
        const char* name;
        int kind;
        int pitch;
        double start;
        double length;
        int staff;
        int voice;
    };
    // Ordered by start; equal starts keep document order; the backup and
    // forward are gone.
    const Expected expected[] = {
        {"3G", kMxlPitched, 43, 0.0, 1.0, 1, 1}, {"3B", kMxlChord, 47, 0.0, 1.0, 1, 1},
        {"4D", kMxlGrace, 50, 1.0, 0.0, 1, 1},   {"4E", kMxlPitched, 52, 1.0, 1.0, 1, 1},
        {"", kMxlRest, -1, 2.0, 1.0, 1, 1},      {"3C", kMxlPitched, 36, 2.0, 2.0, 2, 5},
        {"3A", kMxlPitched, 45, 3.0, 1.0, 1, 1},
    };
    // Fatal, because the loop indexes m.notes by the rows of the table and would run past the end
    // of a shorter list.
    ASSERT_EQ(m.notes.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const MxlNote& n = m.notes[i];
        // Adds the row number to any failure message in this pass, since the checks below look the
        // same for all rows.
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_EQ(n.pitchName, expected[i].name);
        EXPECT_EQ(n.kind, expected[i].kind);
        EXPECT_EQ(n.pitch, expected[i].pitch);
        EXPECT_DOUBLE_EQ(n.startBeat, expected[i].start);
        EXPECT_DOUBLE_EQ(n.lengthBeats, expected[i].length);
        EXPECT_EQ(n.staff, expected[i].staff);
        EXPECT_EQ(n.voice, expected[i].voice);
    }
    const MxlNote& g = m.notes[0];
    EXPECT_EQ(g.x, 86) << "default-x 80.5 rounds to 81, plus 5";
    EXPECT_EQ(g.y, -50);
    EXPECT_TRUE(g.tied);
    // The tie state adds 1 for a tie that starts and 2 for one that stops, so a note in the middle
    // of a chain has 3. This note starts the tie, and the note of the next measure has 2 because
    // it ends it.
    EXPECT_EQ(g.tieState, 1);
    EXPECT_TRUE(g.slur);
    EXPECT_TRUE(g.slurStart);
    EXPECT_TRUE(g.stemUp);
    EXPECT_EQ(g.typeLength, 0) << "quarter with 2 divisions: 2 / 4 truncates to 0";
    EXPECT_EQ(m.notes[3].x, 145);
    // Keys count the entries in document order from 0. With 6 and 7 taken and 8 on this note, the
    // other six notes hold 0 to 5. So 3A, last in the sorted list, came before 3C in the file and
    // was moved behind it because it starts at 3.0 and not at 2.0.
    EXPECT_EQ(m.notes[5].orderKey, 8) << "the backup and forward took keys 6 and 7";
}

TEST_F(GuitarFixture, LaterMeasuresTiesLyricsAndBreaks)
{
    const MxlMeasure& m2 = score->parts[0].measures[1];
    EXPECT_TRUE(m2.newSystem);
    EXPECT_FALSE(m2.newPage);
    ASSERT_EQ(m2.notes.size(), 1u);
    // Start beats count on from the beginning of the part, not of the measure: with two measures
    // of four beats before it, the third one begins at 8.0.
    EXPECT_DOUBLE_EQ(m2.notes[0].startBeat, 4.0);
    EXPECT_DOUBLE_EQ(m2.notes[0].lengthBeats, 4.0);
    EXPECT_EQ(m2.notes[0].tieState, 2);

    const MxlMeasure& m3 = score->parts[0].measures[2];
    EXPECT_TRUE(m3.newPage);
    EXPECT_EQ(m3.pageLayout.size.height, 1683);
    const MxlNote* bflat = findNote(m3, "3Bb");
    const MxlNote* csharp = findNote(m3, "4C#");
    const MxlNote* d = findNote(m3, "4D");
    // All three pointers are used below, so a missing note has to end the test here.
    ASSERT_TRUE(bflat && csharp && d);
    EXPECT_EQ(bflat->pitch, 46);
    EXPECT_DOUBLE_EQ(bflat->startBeat, 8.0);
    EXPECT_DOUBLE_EQ(bflat->lengthBeats, 0.5);
    // lyricText is the form for display, with a hyphen or underscores added for the syllable's
    // place in the word, while lyricRaw keeps only the text that was in the file.
    EXPECT_EQ(bflat->lyricText, "hal-");
    EXPECT_EQ(bflat->lyricRaw, "hal");
    EXPECT_EQ(bflat->vowel, "a");
    EXPECT_EQ(csharp->pitch, 49);
    EXPECT_EQ(csharp->lyricText, "-lo__");
    EXPECT_EQ(csharp->vowel, "o");
    EXPECT_DOUBLE_EQ(d->startBeat, 9.0);
    // A dotted half lasts 2 + 1 = 3 quarters, from 9.0 up to the end of the measure at 12.0.
    EXPECT_DOUBLE_EQ(d->lengthBeats, 3.0);
    EXPECT_TRUE(d->dotted);
}

TEST_F(GuitarFixture, SecondPartTransposedAnOctaveDown)
{
    const MxlPart& bass = score->parts[1];
    ASSERT_EQ(bass.measures.size(), 3u);
    EXPECT_EQ(bass.measures[0].clefs[1].sign, 'F') << "a clef without number is staff 1";
    ASSERT_EQ(bass.measures[0].notes.size(), 1u);
    // The written pitch stays as it is in the file, and the transposition goes only into
    // soundingPitch: 31 - 12 = 19.
    EXPECT_EQ(bass.measures[0].notes[0].pitch, 31);
    EXPECT_DOUBLE_EQ(bass.measures[0].notes[0].soundingPitch, 19.0);
    EXPECT_DOUBLE_EQ(bass.measures[1].notes[0].soundingPitch, 24.0)
        << "the transposition stays in force";
    // The value -1 also stands for the pitch of a rest in these tests, and no octave is taken off
    // it here.
    EXPECT_DOUBLE_EQ(bass.measures[2].notes[0].soundingPitch, -1.0);
    EXPECT_DOUBLE_EQ(bass.measures[2].notes[0].startBeat, 8.0);
}

TEST(MxlArchive, ZippedFixtureGivesTheSameModel)
{
    // Two separate parsers are used, so nothing kept from the first parse can make the second one
    // look right.
    VLMxlParser plainReader;
    VLMxlParser zippedReader;
    std::unique_ptr<MxlScore> plain(plainReader.parse(fixture("guitar.musicxml").c_str()));
    std::unique_ptr<MxlScore> zipped(zippedReader.parse(fixture("guitar.mxl").c_str()));
    ASSERT_NE(plain, nullptr) << plainReader.errorText;
    ASSERT_NE(zipped, nullptr) << zippedReader.errorText;
    // Comparing the printed models covers all that the print writes in one check, and a difference
    // shows up as readable text.
    std::string a = mxlCapture([&](FILE* out) { printMxlModel(*plain, out); });
    std::string b = mxlCapture([&](FILE* out) { printMxlModel(*zipped, out); });
    // Two empty prints would also be equal, so this makes sure that there is something to compare.
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, b);
}

TEST(MxlArchive, PlainTextNamedMxlReadsAsText)
{
    std::string text = readFile(fixture("guitar.musicxml"));
    VLMxlParser parser;
    // The name ends in .mxl but the bytes are plain XML. Reading succeeds only if the reader looks
    // at the content, not at the extension, to decide whether to unzip.
    auto score = mxlParseText(parser, text, "plain.mxl");
    ASSERT_NE(score, nullptr) << parser.errorText;
    EXPECT_EQ(score->parts.size(), 2u);
}

// The fixture as UTF-16 with a byte-order mark, little- or big-endian.
std::string utf16(const std::string& utf8, bool little)
{
    // The byte-order mark comes first: FF FE for little-endian and FE FF for big-endian. Neither
    // literal holds a zero byte, so building the string from a char pointer keeps both bytes.
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    // Writes one 16-bit unit as two bytes in the chosen order. The value must fit in 16 bits,
    // because higher bits would be lost in the casts; larger code points are split below before
    // they get here.
    auto put = [&](uint32_t u) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    };
    // Decodes one UTF-8 sequence on each pass and moves on by its length n. The input must be
    // well-formed, as nothing checks for a sequence cut off at the end.
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = c;
        size_t n = 1;
        // The lead byte gives both the length and the top bits. C3 A4, for example, has lead C3,
        // so n is 2 and cp starts as 3; the next byte adds 0x24, which gives 0xE4.
        if (c >= 0xF0) { cp = c & 0x07; n = 4; }
        else if (c >= 0xE0) { cp = c & 0x0F; n = 3; }
        else if (c >= 0xC0) { cp = c & 0x1F; n = 2; }
        for (size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        // Code points above 0xFFFF need a surrogate pair. F0 9D 84 9E decodes to 0x1D11E; less
        // 0x10000 this is 0xD11E, whose top ten bits 0x34 give D834 and whose low ten bits 0x11E
        // give DD1E.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

TEST(MxlReader, Utf16FilesReadLikeUtf8)
{
    std::string text = readFile(fixture("guitar.musicxml"));
    // A lyric outside the basic plane and one with an accent survive the round trip.
    size_t at = text.find("<text>hal</text>");
    // Without this check, a changed lyric in the fixture would make replace throw on npos instead
    // of failing with a clear message.
    ASSERT_NE(at, std::string::npos);
    // The 16 is the length of the text searched for above: 6 for the opening tag, 3 for the
    // syllable and 7 for the closing tag. The new syllable holds one two-byte and one four-byte
    // UTF-8 sequence, so both the plain unit and the surrogate pair are tried.
    text.replace(at, 16, "<text>h\xC3\xA4\xF0\x9D\x84\x9E</text>");
    VLMxlParser parser;
    auto plain = mxlParseText(parser, text);
    ASSERT_NE(plain, nullptr) << parser.errorText;
    std::string expected = mxlCapture([&](FILE* out) { printMxlModel(*plain, out); });
    for (bool little : {true, false}) {
        auto wide = mxlParseText(parser, utf16(text, little));
        ASSERT_NE(wide, nullptr) << parser.errorText;
        EXPECT_EQ(mxlCapture([&](FILE* out) { printMxlModel(*wide, out); }), expected);
        // The first note of the third measure is the one whose lyric was replaced. Its only vowel
        // is an a with two dots, which counts as "e".
        EXPECT_EQ(wide->parts[0].measures[2].notes[0].vowel, "e");
    }
    // Removing the last byte leaves half a unit. The name at the start of the error is the one
    // mxlParseText uses when a test passes none.
    std::string odd = utf16(text, true);
    odd.pop_back();
    EXPECT_EQ(mxlParseText(parser, odd), nullptr);
    EXPECT_EQ(parser.errorText, "test.musicxml: UTF-16 text with an odd number of bytes");
    // The length 4 is passed because the third byte is zero and would otherwise end the string.
    // After the little-endian mark comes the unit DC00, the second half of a pair with no first
    // half before it.
    EXPECT_EQ(mxlParseText(parser, std::string("\xFF\xFE\x00\xDC", 4)), nullptr);
    EXPECT_NE(parser.errorText.find("unpaired surrogate"), std::string::npos);
}

TEST(MxlReader, TrimmingByteStrings)
{
    // The vertical tab and the form feed count as blanks too, and a string of nothing but blanks
    // becomes empty.
    std::string blanks = " \t\n\v\f\r";
    EXPECT_EQ(mxlTrim(blanks), "");
    // Only the two ends are trimmed; the blanks between the letters stay.
    std::string padded = "  a  b \n";
    EXPECT_EQ(mxlTrim(padded), "a  b");
    std::string left = "  x ";
    EXPECT_EQ(mxlTrimLeft(left), "x ");
    std::string right = "  x ";
    EXPECT_EQ(mxlTrimRight(right), "  x");
}

// ---------------------------------------------------------------------------
// Files that cannot be read fail with one line naming the file and the fault.

struct BadInput {
    // Becomes part of the GoogleTest test name, so it must be unique in the list and use only
    // letters, digits and underscores.
    const char* label;
    // A std::string and not a char pointer, because some inputs contain zero bytes and need their
    // full length.
    std::string text;
    const char* expected; // part of the error text
};

// GoogleTest finds this by argument lookup when it prints a parameter, so it must stay in the same
// namespace as BadInput. Printing only the label keeps zip bytes and control characters out of the
// test output.
void PrintTo(const BadInput& input, std::ostream* os)
{
    *os << input.label;
}

class MalformedInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(MalformedInput, FailsWithOneLineAndNoScore)
{
    VLMxlParser parser;
    auto score = mxlParseText(parser, GetParam().text, "bad.musicxml");
    EXPECT_EQ(score, nullptr);
    // A result of 0 from rfind with start position 0 means that the text begins with the file
    // name; a match further on is not accepted.
    EXPECT_EQ(parser.errorText.rfind("bad.musicxml: ", 0), 0u) << parser.errorText;
    EXPECT_NE(parser.errorText.find(GetParam().expected), std::string::npos) << parser.errorText;
    // The message has to stay on one line even when the input has several lines or holds binary
    // bytes.
    EXPECT_EQ(parser.errorText.find('\n'), std::string::npos) << parser.errorText;
}

std::string guitarText()
{
    return readFile(fixture("guitar.musicxml"));
}

std::string zipBytes()
{
    return readFile(fixture("guitar.mxl"));
}

INSTANTIATE_TEST_SUITE_P(
    Reader, MalformedInput,
    ::testing::Values(
        BadInput{"Empty", "", "no root element"},
        BadInput{"Truncated", guitarText().substr(0, 3000), "not well-formed XML: line 76: "},
        BadInput{"Mismatched", mxlOnePart(mxlMeasure(1, "<note><rest/></notes>")),
                 "line 5: closing tag </notes> does not match <note>"},
        BadInput{"MismatchedLines", "<score-partwise>\n<part-list>\n<score-part id=\"P1\">\n\n</part-list>",
                 "line 5: closing tag </part-list> does not match <score-part> opened on line 3"},
        BadInput{"UnclosedLines", "<score-partwise>\n<part-list>\n<part id=\"P1\">\n</part>\n",
                 "line 5: element <part-list> opened on line 2 is not closed"},
        BadInput{"Unquoted", mxlOnePart("<measure number=1></measure>"), "is not quoted"},
        BadInput{"OpenComment", mxlOnePart("<!-- no end <measure number=\"1\"/>"),
                 "comment is not closed"},
        BadInput{"BadName", mxlOnePart("<1measure/>"), "not followed by an element name"},
        BadInput{"TwoRoots", "<a/><b/>", "second root element"},
        BadInput{"Binary", std::string("\x01\x02\xff<\x00\x7f", 6), "text outside the root"},
        BadInput{"Timewise", "<score-timewise><measure number=\"1\"/></score-timewise>",
                 "no score-partwise element"},
        BadInput{"ZipGarbage", "PK\x03\x04 this is not an archive", "not a readable zip archive"},
        BadInput{"ZipTruncated", zipBytes().substr(0, zipBytes().size() / 2),
                 "not a readable zip archive"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.label); });

TEST(MxlReader, MissingFileSaysFileNotFound)
{
    VLMxlParser parser;
    // This error is a fixed sentence without the file name, unlike the errors for files that were
    // opened but could not be read.
    EXPECT_EQ(parser.parse("/nonexistent/score.musicxml"), nullptr);
    EXPECT_EQ(parser.errorText, "File not found.");
    // The same parser is used again after the failure, so a failed parse must not spoil the next
    // one. The archive is read through the wide-string entry point this time.
    std::unique_ptr<MxlScore> wide(parser.parseWide(WFString(fixture("guitar.mxl").c_str())));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->parts.size(), 2u);
}

TEST(MxlReader, PartWithoutAListedScorePartIsReported)
{
    // A score-part without content adds no part, so the music of its part
    // element has nowhere to go: the reader says so.
    const std::string text = "<score-partwise><part-list><score-part id=\"A\"/></part-list>"
                             "<part id=\"A\"><measure number=\"1\"><note><pitch><step>C</step>"
                             "<octave>4</octave></pitch><duration>1</duration></note></measure></part>"
                             "</score-partwise>";
    VLMxlParser parser;
    auto score = mxlParseText(parser, text);
    ASSERT_NE(score, nullptr) << parser.errorText;
    EXPECT_TRUE(score->parts.empty());
    // The parse still succeeds, so this single warning is the only sign that music was dropped.
    ASSERT_EQ(parser.warnings.size(), 1u);
    EXPECT_EQ(parser.warnings[0], "part A has no entry in the part list; its music is not read");
}

TEST(MxlReader, MeasureSlotsOfAllPartsAreCapped)
{
    // Twenty-five listed parts share one id, so one part element with a high
    // measure number would make 250000 measure slots.
    std::string list;
    // Each pass adds one empty score-part and one with a name. Only the named one becomes a part,
    // so 50 entries give 25 parts.
    for (int i = 0; i < 25; ++i)
        list += "<score-part id=\"P1\"/><score-part id=\"P1\"><part-name>x</part-name></score-part>";
    std::string text = "<score-partwise><part-list>" + list + "</part-list><part id=\"P1\">"
                       "<measure number=\"9999\"/></part></score-partwise>";
    VLMxlParser parser;
    auto score = mxlParseText(parser, text);
    ASSERT_NE(score, nullptr) << parser.errorText;
    ASSERT_EQ(score->parts.size(), 25u) << "a score-part without content adds no part";
    size_t slots = 0;
    for (const MxlPart& part : score->parts)
        slots += part.measures.size();
    // A measure numbered 9999 needs 9999 slots in a part, so 25 parts would take 25 * 9999 =
    // 249975. The parts are filled in order until the limit is reached, which leaves the first one
    // complete and the last one empty.
    EXPECT_LE(slots, static_cast<size_t>(kMxlMaxMeasureSlots));
    EXPECT_EQ(score->parts[0].measures.size(), 9999u);
    EXPECT_TRUE(score->parts[24].measures.empty());
    EXPECT_TRUE(hasWarningContaining(parser, "measures in all parts: measure not read"));
}

TEST(MxlReader, WarningsAreCapped)
{
    std::string measures;
    // Each width "w" is not a number and gives one warning, so this makes 50 more than the limit.
    for (int i = 1; i <= kMxlMaxWarnings + 50; ++i)
        measures += "<measure number=\"" + std::to_string(i) + "\" width=\"w\"/>";
    VLMxlParser parser;
    auto score = mxlParseText(parser, mxlOnePart(measures));
    ASSERT_NE(score, nullptr);
    // The limit holds back only the messages; the measures themselves are still all read.
    EXPECT_EQ(score->parts[0].measures.size(), static_cast<size_t>(kMxlMaxWarnings + 50));
    // The one entry above the limit is the closing note that tells the user that more warnings
    // were dropped.
    ASSERT_EQ(parser.warnings.size(), static_cast<size_t>(kMxlMaxWarnings + 1));
    EXPECT_EQ(parser.warnings.back(), "further warnings are not kept");
}

// ---------------------------------------------------------------------------
// Reading rules, each on a small score.

TEST(MxlReader, TitleArtistAndPartList)
{
    // The title and the artist are both given twice, and the value that comes later in the text
    // wins: "B" over "A", and "C2" over "C1" even though the types differ.
    std::string header = "<movement-title>A</movement-title><work><work-title>B</work-title></work>"
                         "<identification><creator type=\"composer\">C1</creator>"
                         "<creator type=\"lyricist\">C2</creator></identification>";
    std::string text =
        "<score-partwise>" + header +
        "<part-list><part-group type=\"start\"/><score-part id=\"P1\"><part-name>One</part-name>"
        "</score-part><score-part id=\"P2\"><score-instrument id=\"i\"/></score-part></part-list>"
        "<part id=\"P9\"><measure number=\"1\"><note><rest/><duration>4</duration></note></measure></part>"
        "</score-partwise>";
    VLMxlParser parser;
    auto score = mxlParseText(parser, text);
    ASSERT_NE(score, nullptr) << parser.errorText;
    EXPECT_EQ(score->title, "B");
    EXPECT_EQ(score->artist, "C2");
    ASSERT_EQ(score->parts.size(), 2u);
    EXPECT_EQ(score->parts[0].name, "One");
    // P2 has no part-name but does have a child element, which is enough for it to become a part
    // with an empty name. The part-group before P1 adds none.
    EXPECT_EQ(score->parts[1].name, "");
    EXPECT_TRUE(score->parts[0].measures.empty()) << "part P9 names no listed part";
}

TEST(MxlReader, MeasureNumbering)
{
    struct Case {
        const char* label;
        std::string measures;
        std::vector<int> numbers; // number of each slot
        // False marks a slot that exists only to fill a gap and was never read from the file.
        std::vector<bool> parsed;
    };
    // Numbering from one puts measure n in slot n - 1, so a score that begins at 2 gets an unread
    // slot with number 0 in front. With a pickup numbered 0, measure n is in slot n instead. A
    // prefix as in "X1" is dropped and the digits are used. Numbers that are too high or negative
    // add no slot at all.
    const Case cases[] = {
        {"from one", mxlMeasure(1, "") + mxlMeasure(2, "") + mxlMeasure(3, ""), {1, 2, 3}, {1, 1, 1}},
        {"pickup zero", "<measure number=\"0\" implicit=\"yes\"/>" + mxlMeasure(1, "") + mxlMeasure(2, ""),
         {0, 1, 2}, {1, 1, 1}},
        {"from two", mxlMeasure(2, "") + mxlMeasure(3, ""), {0, 2, 3}, {0, 1, 1}},
        {"X prefix", "<measure number=\"X1\"/>" + mxlMeasure(2, ""), {1, 2}, {1, 1}},
        {"too high", mxlMeasure(1, "") + "<measure number=\"5000000\"/>", {1}, {1}},
        {"negative", "<measure number=\"-3\"/>" + mxlMeasure(1, ""), {1}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VLMxlParser parser;
        auto score = mxlParseText(parser, mxlOnePart(c.measures));
        ASSERT_NE(score, nullptr) << parser.errorText;
        const auto& measures = score->parts[0].measures;
        // Fatal, since the loop below indexes c.numbers and c.parsed by the measure slots.
        ASSERT_EQ(measures.size(), c.numbers.size());
        for (size_t i = 0; i < measures.size(); ++i) {
            EXPECT_EQ(measures[i].number, c.numbers[i]) << "slot " << i;
            EXPECT_EQ(measures[i].isParsed(), c.parsed[i]) << "slot " << i;
        }
    }
    VLMxlParser parser;
    auto score = mxlParseText(parser, mxlOnePart("<measure number=\"0\" implicit=\"yes\"/>"));
    ASSERT_NE(score, nullptr);
    EXPECT_TRUE(score->parts[0].measures[0].implicit);
    auto high = mxlParseText(parser, mxlOnePart("<measure number=\"5000000\"/>"));
    EXPECT_TRUE(hasWarningContaining(parser, "measure number outside 0..9999"));
}

TEST(MxlReader, DuplicatedMeasureKeepsTheFirstContent)
{
    std::string measures = mxlMeasure(1, mxlNote("C", 4, 4), true) + mxlMeasure(2, mxlNote("D", 4, 4)) +
                           "<measure number=\"2\" width=\"77\">" + mxlNote("E", 4, 4) + "</measure>";
    VLMxlParser parser;
    auto score = mxlParseText(parser, mxlOnePart(measures));
    ASSERT_NE(score, nullptr);
    ASSERT_EQ(parser.warnings.size(), 1u);
    EXPECT_EQ(parser.warnings[0], "[P0, m.2] duplicated measure number detected");
    const MxlMeasure& m2 = score->parts[0].measures[1];
    // The notes of the second measure 2 are dropped and only 4D stays, but its width 77 is still
    // taken. A duplicate is therefore not skipped as a whole.
    ASSERT_EQ(m2.notes.size(), 1u);
    EXPECT_EQ(m2.notes[0].pitchName, "4D");
    EXPECT_EQ(m2.width, 77);
}

TEST(MxlReader, NoteReadingRules)
{
    struct Case {
        const char* label;
        std::string body; // children of the note
        int kind;
        int pitch;
        const char* pitchName;
        int tieState;
    };
    // The last of grace, chord and rest decides the kind, and a rest also clears a pitch read
    // before it. The alter is rounded to a whole semitone: 4E is 52, so -0.5 becomes -1 and gives
    // 51, and 0.5 becomes 1 and gives 53. An unknown step keeps its letter in the name but adds no
    // semitones, so 4H gets the 48 of 4C.
    const Case cases[] = {
        {"grace then chord", "<grace/><chord/><pitch><step>C</step><octave>4</octave></pitch>", kMxlChord, 48, "4C", 0},
        {"chord then rest", "<chord/><pitch><step>C</step><octave>4</octave></pitch><rest/>", kMxlRest, -1, "", 0},
        {"flat", "<pitch><step>B</step><alter>-1</alter><octave>3</octave></pitch>", kMxlPitched, 46, "3Bb", 0},
        {"quarter tone down rounds away from zero",
         "<pitch><step>E</step><alter>-0.5</alter><octave>4</octave></pitch>", kMxlPitched, 51, "4Eb", 0},
        {"quarter tone up", "<pitch><step>E</step><alter>0.5</alter><octave>4</octave></pitch>", kMxlPitched, 53, "4E#", 0},
        {"double sharp", "<pitch><step>F</step><alter>2</alter><octave>4</octave></pitch>", kMxlPitched, 55, "4Fx", 0},
        {"stop then start", "<pitch><step>C</step><octave>4</octave></pitch><tie type=\"stop\"/><tie type=\"start\"/>",
         kMxlPitched, 48, "4C", 3},
        {"start only", "<pitch><step>C</step><octave>4</octave></pitch><tie type=\"start\"/>", kMxlPitched, 48, "4C", 1},
        {"unknown step", "<pitch><step>H</step><octave>4</octave></pitch>", kMxlPitched, 48, "4H", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VLMxlParser parser;
        std::string note = "<note>" + c.body + "<duration>1</duration></note>";
        auto score = mxlParseText(parser, mxlOnePart(mxlMeasure(1, note, true)));
        ASSERT_NE(score, nullptr) << parser.errorText;
        ASSERT_EQ(score->parts[0].measures[0].notes.size(), 1u);
        const MxlNote& n = score->parts[0].measures[0].notes[0];
        EXPECT_EQ(n.kind, c.kind);
        EXPECT_EQ(n.pitch, c.pitch);
        EXPECT_EQ(n.pitchName, c.pitchName);
        EXPECT_EQ(n.tieState, c.tieState);
        // Without a staff or voice element the value stays 0, which is inside the accepted range 0
        // to 9.
        EXPECT_EQ(n.staff, 0);
        EXPECT_EQ(n.voice, 0);
    }
}

TEST(MxlReader, TypeLengthsAndNoteAttributes)
{
    std::string measure =
        "<measure number=\"1\"><attributes><divisions>480</divisions></attributes>"
        "<note print-object=\"no\"><pitch><step>C</step><octave>4</octave></pitch><duration>480</duration>"
        "<type>quarter</type><accidental>sharp</accidental><stem>down</stem><staff>2</staff></note>"
        "<note><rest/><duration>960</duration><type>breve</type></note>"
        "<note><rest/><duration>960</duration><type>64th</type></note>"
        "<note><self-closed/></note><note/>"
        "</measure>";
    VLMxlParser parser;
    auto score = mxlParseText(parser, mxlOnePart(measure));
    ASSERT_NE(score, nullptr);
    const auto& notes = score->parts[0].measures[0].notes;
    ASSERT_EQ(notes.size(), 4u) << "a self-closing note adds nothing";
    // The type length is in divisions and taken as a part of the written type: a quarter is 480 /
    // 4 = 120, and the breve below is 480 * 2 = 960. The type "64th" keeps its text but gets
    // length 0.
    EXPECT_EQ(notes[0].typeLength, 120);
    EXPECT_FALSE(notes[0].printObject);
    EXPECT_EQ(notes[0].x, 5) << "no default-x";
    EXPECT_EQ(notes[0].accidental, 1);
    EXPECT_FALSE(notes[0].stemUp);
    EXPECT_EQ(notes[0].staff, 2);
    EXPECT_EQ(notes[1].typeLength, 960);
    EXPECT_EQ(notes[2].typeText, "64th");
    EXPECT_EQ(notes[2].typeLength, 0);
    // The note with only an unknown child is still added and takes key 3, while the empty note
    // element after it is not.
    EXPECT_EQ(notes[3].orderKey, 3);
}

TEST(MxlReader, LyricVowels)
{
    struct Case {
        const char* text;
        const char* vowel;
    };
    // The last vowel of the syllable counts, not the first: "love" gives "e" and "stay" gives "i",
    // because y is taken as i. An o with two dots counts as e, upper case is treated like lower
    // case, and a text without a vowel gives an empty string.
    const Case cases[] = {{"stay", "i"}, {"love", "e"}, {"don&apos;t", "o"}, {"brr", ""},
                          {"Öl", "e"},   {"sun", "u"},  {"&apos;", ""},      {"AH", "a"}};
    for (const Case& c : cases)
        EXPECT_EQ(VLMxlParser::_lyric_vowel(WFString(c.text)), c.vowel) << c.text;

    // The last "&apos" has no semicolon, so it is not a complete entity and must stay unchanged.
    WFString text("a&apos;b&apos;&apos");
    EXPECT_EQ(mxlUnescapeApos(text).toBytes(), "a'b'&apos");
}

TEST(MxlReader, ValuesOutsideTheTablesAreRefused)
{
    // A note on staff 12 and one in voice 10 are refused, but the time they
    // take still passes; clefs and staff settings out of range are skipped.
    std::string measure =
        "<measure number=\"1\"><attributes><divisions>1</divisions>"
        "<clef number=\"9\"><sign>G</sign><line>2</line></clef>"
        "<staff-details number=\"11\"><staff-lines>4</staff-lines></staff-details></attributes>"
        "<print><staff-layout number=\"12\"><staff-distance>50</staff-distance></staff-layout></print>" +
        mxlNote("C", 4, 1, "<staff>12</staff>") + mxlNote("D", 4, 1, "<voice>10</voice>") +
        mxlNote("E", 4, 1, "<voice>1</voice>") + mxlNote("F", 4, 1, "<voice>-2</voice><chord/>") +
        "</measure>";
    VLMxlParser parser;
    auto score = mxlParseText(parser, mxlOnePart(measure));
    ASSERT_NE(score, nullptr) << parser.errorText;
    const MxlMeasure& m = score->parts[0].measures[0];
    // Of the four notes only 4E stays. F has voice -2, so the lower end of the range is checked
    // too.
    ASSERT_EQ(m.notes.size(), 1u);
    EXPECT_EQ(m.notes[0].pitchName, "4E");
    // C and D each last one beat and are refused, but the position still moves on from 0 to 1 to
    // 2, so E keeps its right place.
    EXPECT_DOUBLE_EQ(m.notes[0].startBeat, 2.0);
    EXPECT_FALSE(m.clefChanged);
    EXPECT_TRUE(m.staffLayouts.empty());
    EXPECT_TRUE(hasWarningContaining(parser, "[P0, m.1] note with staff 12 outside 0..9 is refused"));
    EXPECT_TRUE(hasWarningContaining(parser, "note with voice 10 outside 0..9 is refused"));
    EXPECT_TRUE(hasWarningContaining(parser, "note with voice -2"));
    EXPECT_TRUE(hasWarningContaining(parser, "clef for staff 9 outside 1..7 is skipped"));
    EXPECT_TRUE(hasWarningContaining(parser, "staff-details for staff 11"));
    EXPECT_TRUE(hasWarningContaining(parser, "staff-layout for staff 12"));
}

TEST(MxlReader, MeterAndDivisionsWithoutUsableValuesStayInForce)
{
    std::string measures =
        "<measure number=\"1\"><attributes><divisions>0</divisions><time><senza-misura/></time>"
        "</attributes>" + mxlNote("C", 4, 2) + "</measure>" +
        "<measure number=\"2\"><attributes><divisions>2</divisions><time><beats>3+2</beats>"
        "<beat-type>8</beat-type></time></attributes>" + mxlNote("D", 4, 2) + "</measure>" +
        "<measure number=\"3\"><attributes><divisions>-4</divisions><time><beats>3</beats></time>"
        "</attributes>" + mxlNote("E", 4, 2) + "</measure>" + mxlMeasure(4, mxlNote("F", 4, 1));
    VLMxlParser parser;
    auto score = mxlParseText(parser, mxlOnePart(measures));
    ASSERT_NE(score, nullptr) << parser.errorText;
    const auto& ms = score->parts[0].measures;
    ASSERT_EQ(ms.size(), 4u);
    EXPECT_FALSE(ms[0].timeChanged);
    EXPECT_EQ(ms[0].divisions, 0);
    // One division per quarter before any divisions, 4/4 before any time.
    EXPECT_DOUBLE_EQ(ms[0].notes[0].lengthBeats, 2.0);
    // The next measure starts after the full length of the meter, not after the last note: the
    // note before it lasts only 2 beats, but 4/4 was in force, so this one starts at 4.0.
    EXPECT_DOUBLE_EQ(ms[1].notes[0].startBeat, 4.0);
    EXPECT_EQ(ms[1].beats, 5) << "compound beats are added";
    EXPECT_DOUBLE_EQ(ms[1].notes[0].lengthBeats, 1.0);
    EXPECT_DOUBLE_EQ(ms[2].notes[0].startBeat, 6.5) << "5/8 lasts two and a half beats";
    EXPECT_DOUBLE_EQ(ms[2].notes[0].lengthBeats, 1.0) << "divisions -4 are ignored";
    EXPECT_FALSE(ms[2].timeChanged);
    // The time in measure 3 has no beat type and is ignored, so 5/8 still holds and 6.5 + 2.5 =
    // 9.0.
    EXPECT_DOUBLE_EQ(ms[3].notes[0].startBeat, 9.0);
    EXPECT_TRUE(hasWarningContaining(parser, "[P0, m.1] divisions 0 ignored; 1 stay in force"));
    EXPECT_TRUE(hasWarningContaining(parser, "[P0, m.1] time without beats or beat type (0/0)"));
    EXPECT_TRUE(hasWarningContaining(parser, "[P0, m.3] time without beats or beat type (3/0)"));
}

TEST(MxlReader, ADivisionsChangeInsideAMeasureKeepsTheLengthsBeforeIt)
{
    // A quarter at one division, the divisions become 8 mid-measure, a
    // backup and a quarter at 8, then a half of the next measure at 8.
    std::string measures =
        "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>" + mxlNote("C", 4, 1) +
        mxlNote("D", 4, 1) + "<attributes><divisions>8</divisions></attributes>" +
        "<backup><duration>8</duration></backup>" + mxlNote("E", 4, 8) + mxlNote("F", 4, 8) +
        mxlNote("G", 4, 8) + "</measure><measure number=\"2\">" + mxlNote("A", 4, 16) + "</measure>";
    VLMxlParser parser;
    auto score = mxlParseText(parser, mxlOnePart(measures));
    ASSERT_NE(score, nullptr) << parser.errorText;
    const auto& ms = score->parts[0].measures;
    ASSERT_EQ(ms.size(), 2u);
    ASSERT_EQ(ms[0].notes.size(), 5u);
    // C and D last 1 / 1 = 1 beat each and reach 2.0. The backup of 8 at the new 8 divisions is
    // one beat and goes back to 1.0, where E, F and G follow with 8 / 8 = 1 beat each. If all
    // lengths were divided by the last divisions instead, C and D would shrink to 1 / 8.
    const double starts[] = {0.0, 1.0, 1.0, 2.0, 3.0};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(ms[0].notes[i].startBeat, starts[i]) << i;
        EXPECT_DOUBLE_EQ(ms[0].notes[i].lengthBeats, 1.0) << i;
    }
    EXPECT_DOUBLE_EQ(ms[1].notes[0].startBeat, 4.0);
    EXPECT_DOUBLE_EQ(ms[1].notes[0].lengthBeats, 2.0) << "the new divisions stay in force";
}

TEST(MxlReader, BackupForwardAndNumbersThatAreNotNumbers)
{
    // The forward moves to 2.0, C fills 2.0 to 3.0 and the backup of 3 returns to 0.0 for D. The
    // second backup has a voice but no duration, so E follows D at 1.0. After sorting by start the
    // order is D, E, C.
    std::string measure = "<measure number=\"1\" width=\"wide\"><attributes><divisions>1</divisions>"
                          "</attributes><forward><duration>2</duration></forward>" +
                          mxlNote("C", 4, 1) + "<backup><duration>3</duration></backup>" +
                          mxlNote("D", 4, 1) + "<backup><voice>1</voice></backup>" +
                          "<note><pitch><step>E</step><octave>4</octave></pitch>"
                          "<duration>x</duration></note></measure>";
    VLMxlParser parser;
    auto score = mxlParseText(parser, mxlOnePart(measure));
    ASSERT_NE(score, nullptr);
    const MxlMeasure& m = score->parts[0].measures[0];
    ASSERT_EQ(m.notes.size(), 3u);
    // A width that is not a number becomes 0 and a warning; the measure is still read.
    EXPECT_EQ(m.width, 0);
    EXPECT_EQ(m.notes[0].pitchName, "4D");
    EXPECT_DOUBLE_EQ(m.notes[0].startBeat, 0.0);
    EXPECT_EQ(m.notes[1].pitchName, "4E");
    EXPECT_DOUBLE_EQ(m.notes[1].startBeat, 1.0) << "a backup without duration moves nothing";
    EXPECT_EQ(m.notes[2].pitchName, "4C");
    EXPECT_DOUBLE_EQ(m.notes[2].startBeat, 2.0);
    EXPECT_TRUE(hasWarningContaining(parser, "measure width \"wide\" is not a number"));
    EXPECT_TRUE(hasWarningContaining(parser, "duration \"x\" is not a number"));
    EXPECT_TRUE(hasWarningContaining(parser, "backup without a duration moves nothing"));
}

TEST(MxlReader, Tempos)
{
    // The field tempo is the number as written for the given beat unit, and quarterTempo is the
    // same speed in quarters a minute. Both are only placeholders when changed is false.
    struct Case {
        const char* label;
        std::string direction;
        bool changed;
        float tempo;
        float quarterTempo;
    };
    auto metronome = [](const std::string& inner) {
        return "<direction><direction-type><metronome>" + inner +
               "</metronome></direction-type></direction>";
    };
    // The quarter tempo is the number times the beat unit in quarters: a half at 60 gives 120, an
    // eighth at 120 gives 60. Each dot adds half of what the one before it added, so a
    // double-dotted half is 2 + 1 + 0.5 = 3.5 quarters, and 3.5 * 40 = 140. A sound tempo is
    // already in quarters and replaces the metronome before it. Zero, text such as "c. 60" and a
    // mark without per-minute change nothing.
    const Case cases[] = {
        {"quarter", metronome("<beat-unit>quarter</beat-unit><per-minute>90</per-minute>"), true, 90, 90},
        {"half", metronome("<beat-unit>half</beat-unit><per-minute>60</per-minute>"), true, 60, 120},
        {"eighth", metronome("<beat-unit>eighth</beat-unit><per-minute>120</per-minute>"), true, 120, 60},
        {"dotted quarter", metronome("<beat-unit>quarter</beat-unit><beat-unit-dot/><per-minute>60</per-minute>"),
         true, 60, 90},
        {"double-dotted half",
         metronome("<beat-unit>half</beat-unit><beat-unit-dot/><beat-unit-dot/><per-minute>40</per-minute>"),
         true, 40, 140},
        {"decimal", metronome("<beat-unit>quarter</beat-unit><per-minute> 96.5 </per-minute>"), true, 96.5f, 96.5f},
        {"sound overrides", metronome("<beat-unit>half</beat-unit><per-minute>60</per-minute>") +
                                "<direction><sound tempo=\"72\"/></direction>", true, 72, 72},
        {"zero ignored", metronome("<beat-unit>quarter</beat-unit><per-minute>0</per-minute>"), false, 0, 0},
        {"text ignored", metronome("<beat-unit>quarter</beat-unit><per-minute>c. 60</per-minute>"), false, 0, 0},
        {"equation", metronome("<beat-unit>quarter</beat-unit><beat-unit>half</beat-unit>"), false, 0, 0},
        {"sound without tempo", "<direction><sound dynamics=\"80\"/></direction>", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VLMxlParser parser;
        auto score = mxlParseText(parser, mxlOnePart(mxlMeasure(1, c.direction, true)));
        ASSERT_NE(score, nullptr) << parser.errorText;
        const MxlMeasure& m = score->parts[0].measures[0];
        EXPECT_EQ(m.tempoChanged, c.changed);
        // The table has no real values for these rows, so the checks below must be left out.
        if (!c.changed)
            continue;
        EXPECT_FLOAT_EQ(m.tempo, c.tempo);
        EXPECT_FLOAT_EQ(m.quarterTempo, c.quarterTempo);
        EXPECT_FLOAT_EQ(m.secondsPerQuarter, 60.0f / c.quarterTempo);
    }
}

TEST(MxlReader, SwingWords)
{
    struct Case {
        const char* words;
        bool swing;
    };
    // The words must be just "swing" once blanks at the ends and upper case are set aside; a
    // longer text that contains the word does not count.
    const Case cases[] = {{"swing", true}, {" Swing\n", true}, {"SWING", true}, {"swing feel", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        std::string measure = "<measure number=\"1\"><attributes><divisions>2</divisions></attributes>"
                              "<direction><direction-type><words>" + std::string(c.words) +
                              "</words></direction-type></direction>" + mxlNote("C", 4, 1) +
                              mxlNote("D", 4, 1) + "</measure>";
        VLMxlParser parser;
        auto score = mxlParseText(parser, mxlOnePart(measure));
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(score->swing, c.swing);
        const MxlNote& second = score->parts[0].measures[0].notes[1];
        // With 2 divisions each note is written as half a beat. In swing the first one is
        // stretched to two thirds, so the second starts at 2/3 and has the remaining 1/3;
        // otherwise it starts at 0.5.
        EXPECT_NEAR(second.startBeat, c.swing ? 2.0 / 3.0 : 0.5, 1e-5);
        EXPECT_NEAR(second.lengthBeats, c.swing ? 1.0 / 3.0 : 0.5, 1e-5);
    }
}

TEST(MxlReader, AttributesDetails)
{
    // Staff 2 gets two staff-details on purpose. They share one entry, and the second does not
    // build on the first: the 4 lines and the hidden state are both set back, and only the size
    // 75.5, rounded to 76, is new.
    std::string attributes =
        "<attributes><divisions>4</divisions><key><fifths>-1</fifths></key>"
        "<transpose><octave-change>-1</octave-change></transpose>"
        "<staff-details number=\"2\" print-object=\"no\"><staff-lines>4</staff-lines></staff-details>"
        "<staff-details number=\"2\"><staff-size>75.5</staff-size></staff-details>"
        "<measure-style><multiple-rest>3</multiple-rest></measure-style></attributes>";
    // In the second measure a clef follows the measure-style, while in the first the measure-style
    // comes last. The multiple-rest mark depends on this order.
    std::string measures = "<measure number=\"1\">" + attributes + "</measure>" +
                           "<measure number=\"2\"><attributes><key><fifths>0</fifths></key>"
                           "<measure-style><multiple-rest>2</multiple-rest></measure-style>"
                           "<clef><sign>G</sign></clef></attributes></measure>";
    VLMxlParser parser;
    auto score = mxlParseText(parser, mxlOnePart(measures));
    ASSERT_NE(score, nullptr);
    const MxlMeasure& m = score->parts[0].measures[0];
    EXPECT_EQ(m.keyFifths, -1);
    EXPECT_EQ(m.keyTonic, -5);
    EXPECT_EQ(m.transposeChanged, 1);
    EXPECT_EQ(m.octaveChange, -1);
    ASSERT_EQ(m.staffLayouts.size(), 1u);
    EXPECT_EQ(m.staffLayouts[0].staffLines, 5) << "the second details start again from 5 lines";
    EXPECT_EQ(m.staffLayouts[0].staffSize, 76);
    EXPECT_TRUE(m.staffLayouts[0].printObject);
    EXPECT_TRUE(m.newSystem) << "a staff-size starts a system";
    EXPECT_TRUE(m.multipleRest);
    const MxlMeasure& m2 = score->parts[0].measures[1];
    EXPECT_EQ(m2.keyFifths, 0);
    // Zero fifths is a key like any other, so the change must be noted although the value equals a
    // plain zero.
    EXPECT_TRUE(m2.keyChanged);
    EXPECT_FALSE(m2.multipleRest) << "a clef after the measure-style clears the mark";
    EXPECT_EQ(m2.clefs[1].sign, 'G');
    EXPECT_EQ(m2.clefs[1].line, 0);
}

TEST(MxlReader, PrintLayouts)
{
    // The margins and the staff distance are each given twice, so that the later value can be seen
    // to win: 20 over 10, and 70 over 60.
    std::string defaults = "<defaults><page-layout><page-height>1553</page-height><page-width>1200"
                           "</page-width><page-margins type=\"odd\"><left-margin>10</left-margin>"
                           "</page-margins><page-margins type=\"even\"><left-margin>20</left-margin>"
                           "</page-margins></page-layout><staff-layout><staff-distance>60</staff-distance>"
                           "</staff-layout><staff-layout><staff-distance>70</staff-distance></staff-layout>"
                           "</defaults>";
    std::string measures =
        "<measure number=\"1\"><print><staff-layout number=\"0\"><staff-distance>90</staff-distance>"
        "</staff-layout></print></measure>"
        "<measure number=\"2\"><print><page-layout><page-height>1000</page-height></page-layout></print></measure>"
        "<measure number=\"3\"/>";
    VLMxlParser parser;
    auto score = mxlParseText(parser, mxlOnePart(measures, defaults));
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->pageLayout.size.height, 1553);
    EXPECT_EQ(score->pageLayout.leftMargin, 20);
    // These are the settings the parser still holds after the parse. The default distance went to
    // all the entries, and only staff 1 may differ, because the print of the first measure set it
    // to 90.
    for (const MxlStaffSetting& s : parser.staffLayouts)
        EXPECT_TRUE(s.staffDistance == 70 || s.number == 1);
    const auto& ms = score->parts[0].measures;
    ASSERT_EQ(ms[0].staffLayouts.size(), 1u);
    EXPECT_EQ(ms[0].staffLayouts[0].number, 1) << "staff-layout number 0 writes staff 1";
    EXPECT_EQ(ms[0].staffLayouts[0].staffDistance, 90);
    EXPECT_TRUE(ms[1].newPage);
    EXPECT_EQ(ms[1].pageLayout.size.height, 1000);
    EXPECT_EQ(ms[1].pageLayout.size.width, 1200) << "the current page layout is not reset";
    // A measure lists only the staff layouts that it sets itself, so the 90 from the first measure
    // does not appear here.
    EXPECT_TRUE(ms[2].staffLayouts.empty());
}

TEST(MxlTrace, OffByDefaultAndWritesWhenGivenAStream)
{
    // This depends on no earlier test in the same program leaving a trace stream set.
    EXPECT_EQ(mxlTraceOutput(), nullptr);
    std::string text = readFile(fixture("guitar.musicxml"));
    std::string trace = mxlCapture([&](FILE* out) {
        mxlSetTraceOutput(out);
        VLMxlParser parser;
        std::unique_ptr<MxlScore> score(parser.parseBytes(text.data(), text.size(), "guitar"));
        // Cleared before the captured stream goes away; otherwise later parses would write to a
        // stream that no longer exists.
        mxlSetTraceOutput(nullptr);
    });
    EXPECT_NE(trace.find("score-partwise\n>> movement-title\n"), std::string::npos);
    // The trace shows the marked number 60, not the 90 quarters a minute worked out from the
    // dotted beat unit.
    EXPECT_NE(trace.find("BPM changed to: 60.00\n"), std::string::npos);
    // The duration here is the raw value in divisions: 2 at 2 divisions per quarter is the one
    // beat checked above. The position 86, -50 is the final one, with the offset of 5 already
    // added.
    EXPECT_NE(trace.find("o   PITCH:  3G(43) dur.2 (86, -50) at.0.00 ( [\n"), std::string::npos);
    EXPECT_NE(trace.find("METER: 4/4\n"), std::string::npos);
    EXPECT_NE(trace.find("| Page.2 (1191,1683)\n"), std::string::npos);
}

} // namespace
