// Reading zml files: text and numbers, configuration, pages, systems,
// measures and items, the tempo rule and the rejection of bad files.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ZmlTestSupport.h"
#include "zmlscore.h"

using namespace zmltest;

namespace {

// A number is optional whitespace, then a sign that must touch its digits, then digits up to the
// first other character. So "- 5" gives 0, "12.9" gives 12, and "0x10" stops at the x and gives 0.
// Values beyond 32 bits clamp to the nearer limit instead of wrapping.
TEST(ZmlText, ReadsIntegersInBaseTen) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"42", 42},          {"  \t\n-7", -7},  {"+3x", 3},         {"0x10", 0},
        {"abc", 0},          {"", 0},           {"- 5", 0},         {"12.9", 12},
        {"99999999999", INT32_MAX},             {"-99999999999", INT32_MIN},
        {"-2147483648", INT32_MIN},             {"2147483647", INT32_MAX},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the quoted text
    // tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(zmltext::readInt(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(zmltext::readInt(nullptr), 0);
}

// Stricter than strtod, which would read "0x1p3" as 8 and accept "inf" and "nan"; here all three
// give 0. An exponent counts only when digits follow it, so "1e" is 1 while "3e+2x" is 300. Only a
// dot separates decimals, so "7,5" stops at 7. Unlike readInt, a value too large to represent
// gives 0, not the limit.
TEST(ZmlText, ReadsPlainDecimalsOnly) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"1.5", 1.5},   {" -2.25e1", -22.5}, {".5", 0.5},   {"5.", 5.0},      {"1e", 1.0},
        {"3e+2x", 300}, {"+0.125", 0.125},   {"0x1p3", 0}, {"inf", 0},       {"nan", 0},
        {"1e400", 0},   {"abc", 0},          {"", 0},      {"-.", 0},        {"7,5", 7.0},
    };
    // Exact comparison is fine because each expected value is a sum of powers of two and so has an
    // exact double.
    for (const auto& c : cases) EXPECT_EQ(zmltext::readDecimal(c.text), c.value) << '"' << c.text << '"';
}

// The input is UTF-8 and the result holds one byte per character, the low eight bits of its code
// point: U+20AC becomes 0xAC. Distinct characters can therefore end up as the same byte.
TEST(ZmlText, KeepsTheLowByteOfEveryCharacter) {
    EXPECT_EQ(zmltext::narrow("abc"), "abc");
    EXPECT_EQ(zmltext::narrow("\xC3\xA9t\xC3\xA9"), "\xE9t\xE9") << "U+00E9 stays one byte";
    EXPECT_EQ(zmltext::narrow("\xE2\x82\xAC"), "\xAC") << "U+20AC keeps its low byte";
    // The literal is split because a hex escape takes as many hex digits as follow it, and the
    // letter b is one of them.
    EXPECT_EQ(zmltext::narrow("a\xFF" "b\xC3"), "ab") << "bytes outside a valid sequence are skipped";
    // Wide text follows the same low-byte rule as narrow().
    EXPECT_EQ(wideToNarrow(L"x\u00E9\u20AC"), "x\xE9\xAC");
}

// Element names and the texts of symbol elements go through one lookup. Matching is
// case-sensitive, so "fine" is unknown, and a jump keeps its kind with or without its "al ..."
// ending. The ending is thus not visible in the kind.
TEST(ZmlSymbols, KindOfEveryText) {
    const struct {
        const char* text;
        int32_t kind;
    } cases[] = {
        {"note", ZML_NOTE},       {"rest", ZML_REST},        {"ts", ZML_TIMESIG},
        {"|:", ZML_REPEAT_START}, {":|", ZML_REPEAT_END},    {"[", ZML_VOLTA_START},
        {"]", ZML_VOLTA_END},     {"DC al Fine", ZML_DA_CAPO}, {"DC", ZML_DA_CAPO},
        {"DS", ZML_DAL_SEGNO},    {"DS al Coda", ZML_DAL_SEGNO}, {"D", ZML_UNKNOWN},
        {"ToCoda", ZML_TO_CODA},  {"Coda", ZML_CODA},        {"Fine", ZML_FINE},
        {"Segno", ZML_SEGNO},     {"fine", ZML_UNKNOWN},     {"", ZML_UNKNOWN},
    };
    for (const auto& c : cases) EXPECT_EQ(zmlSymbolCode(c.text), c.kind) << '"' << c.text << '"';
}

// Nested voices are placed by zml-voice, not by id. voices="2" makes entries 0 to 2, zml-voice 3
// is exactly the table size and appends entry 3, and the config-level id 6 then grows the table to
// seven entries.
TEST(ZmlReader, ReadsTheConfiguration) {
    const std::string config =
        "<config voices=\"2\"><style>Swing</style><bpm>92.3</bpm>"
        "<part id=\"2\"><staff id=\"1\"><initial-key><fifths>-3</fifths><mode>minor</mode></initial-key>"
        "<voice id=\"3\" zml-voice=\"1\" zml_sound_2_use=\"33\" type=\"muted\">Bass \xC3\xA9</voice>"
        "<voice id=\"4\" zml-voice=\"3\" zml_sound_2_use=\"5\">Appended</voice>"
        "</staff></part><voice id=\"2\">Simple</voice><voice id=\"6\">Far</voice></config>";
    zmlscore score;
    ASSERT_TRUE(loadText(score, document(config, "")));
    EXPECT_EQ(score.swing, 1);
    // The expected value goes through float as well, since the double nearest to 92.3 differs from
    // the widened float and would not compare equal.
    EXPECT_EQ(score.tempo, static_cast<double>(92.3f)) << "rounded to single precision";
    ASSERT_EQ(score.voices.size(), 7u) << "3 entries, one appended, grown to id 6";
    const zmlvoice& bass = score.voices[1];
    // A voice code packs voice id, staff id and part id as voice + 12 * staff + 144 * part, here 3
    // + 12 + 288 = 303.
    EXPECT_EQ(bass.voicecode, 3 + 12 * 1 + 144 * 2);
    EXPECT_EQ(bass.fifths, -3);
    EXPECT_EQ(bass.mode, "minor");
    EXPECT_EQ(bass.type, "muted");
    EXPECT_EQ(bass.sound, 33);
    EXPECT_EQ(bass.name, "Bass \xE9");
    EXPECT_EQ(score.voices[3].name, "Appended");
    EXPECT_EQ(score.voices[2].name, "") << "a config-level voice inside the table only maps its code";
    EXPECT_EQ(score.voices[2].voicecode, -1);
    EXPECT_EQ(score.voices[6].name, "Far");
    EXPECT_EQ(score.voices[6].voicecode, 6);
    // voiceMap goes the other way, from a voice code to the index in the voice table: code 303
    // leads to entry 1.
    EXPECT_EQ(score.voiceMap[3 + 12 + 288], 1);
    EXPECT_EQ(score.voiceMap[2], 2);
    // Entry 5 exists only because id 6 grew the table. No voice element names it, so its code
    // stays unmapped at -1.
    EXPECT_EQ(score.voiceMap[5], -1);
}

// The Rock style in front shows that reading does not stop at the first style element. The
// comparison is exact, with no trimming or case folding.
TEST(ZmlReader, SwingOnlyForTheTwoSpellings) {
    const struct {
        const char* style;
        int32_t swing;
    } cases[] = {{"swing", 1}, {"Swing", 1}, {"SWING", 0}, {" swing", 0}, {"Straight", 0}};
    for (const auto& c : cases) {
        zmlscore score;
        ASSERT_TRUE(loadText(score, document(oneVoiceConfig(std::string("<style>Rock</style><style>") +
                                                            c.style + "</style><bpm>90</bpm>"),
                                             "")));
        EXPECT_EQ(score.swing, c.swing) << c.style;
    }
}

// The input is irregular on purpose: events stand in the order 2, 0, 1, the only system of page 0
// has id 2 although count_sys is 1, and count_page promises one page more than is described.
TEST(ZmlReader, PagesSystemsStaffsAndItems) {
    const std::string score =
        "<score count_page=\"3\" title=\"Caf\xC3\xA9\">"
        "<page id=\"0\" count_sys=\"1\" width=\"0\" height=\"900\">"
        "<system id=\"2\" x_start=\"0.1\" x_end=\"0.9\" y_begin=\"0.2\" y_end=\"0.4\">"
        "<voices><voice id=\"1\" y=\"0.25\" h=\"0.08\" lines=\"5\"/><voice id=\"0\" y=\"0.3\"/></voices>"
        "<measure x=\"0.1\"><event vtime=\"2\"><note voice=\"1\" dur=\"1\" x=\"0.5\" y=\"0.3\" pitch=\"60\" "
        "mute=\"1\" sustain=\"2\"/></event>"
        "<event vtime=\"0\"><ts voice=\"1\" beats=\"3\" meter=\"8\"/><rest voice=\"1\" dur=\"1\" hidden=\"1\"/>"
        "<symbol voice=\"1\" x=\"0.2\">DC al Fine</symbol>text<other/></event>"
        "<event vtime=\"1\"><ts beats=\"2\" denom=\"0\"/></event></measure>"
        "<measure x=\"0.5\"><bpm>75.5</bpm></measure></system></page>"
        "<page id=\"1\" width=\"500\" height=\"700\"/></score>";
    zmlscore z;
    ASSERT_TRUE(loadText(z, document(oneVoiceConfig(), score)));
    EXPECT_EQ(z.title, "Caf\xE9");
    ASSERT_EQ(z.pages.size(), 3u);
    EXPECT_EQ(z.pages[0].width, 768) << "a zero width gives the default size";
    EXPECT_EQ(z.pages[0].height, 1024);
    EXPECT_EQ(z.pages[1].id, 1);
    EXPECT_EQ(z.pages[1].width, 500);
    EXPECT_EQ(z.pages[2].id, -1) << "a page no element describes";
    EXPECT_EQ(z.pages[2].width, 720);
    EXPECT_EQ(z.pages[2].height, 1200);

    ASSERT_EQ(z.pages[0].systems.size(), 3u) << "system id 2 grows a table of 1";
    const zmlsystem& system = z.pages[0].systems[2];
    EXPECT_TRUE(z.pages[0].systems[0].measures.empty());
    // A system has one staff slot for each voice-table entry, and voices="1" makes entries 0 and
    // 1. The id of a voice element picks the slot, so the order in the file does not matter.
    ASSERT_EQ(system.staffs.size(), 2u);
    EXPECT_EQ(system.staffs[1].lines, 5);
    // Five lines leave four gaps, so the spacing is 0.08 / 4 = 0.02. A single line has no gap, and
    // its spacing is 0.
    EXPECT_DOUBLE_EQ(system.lineSpacing(1), 0.02);
    EXPECT_EQ(system.staffs[0].lines, 1) << "missing lines read as one line";
    EXPECT_EQ(system.lineSpacing(0), 0.0);
    // Owner links are plain addresses, so they must hold the final place of the system after its
    // table has grown to fit id 2.
    EXPECT_EQ(system.staffs[0].system, &system);

    ASSERT_EQ(system.measures.size(), 2u);
    const zmlmeasure& m = system.measures[0];
    // The next link joins measures of one system and ends with null at the last one.
    EXPECT_EQ(m.next, &system.measures[1]);
    EXPECT_EQ(system.measures[1].next, nullptr);
    EXPECT_EQ(system.measures[1].bpm, static_cast<double>(75.5f));
    // Sorted by time; the items of one event keep file order; end marker appended.
    ASSERT_EQ(m.items.size(), 8u);
    // Time 0 gives the first five items: ts, rest, symbol, then two unknown ones, because the
    // loose text between the elements becomes an item just as <other/> does. The ts of time 1 and
    // the note of time 2 follow, although the note came first in the file.
    const int32_t kinds[] = {ZML_TIMESIG, ZML_REST, ZML_DA_CAPO, ZML_UNKNOWN, ZML_UNKNOWN,
                             ZML_TIMESIG, ZML_NOTE, ZML_MEASURE_END};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(m.items[i].kind, kinds[i]) << "item " << i;
    EXPECT_EQ(m.items[0].denom, 8) << "meter stands in for a zero denom";
    EXPECT_EQ(m.items[5].denom, 0) << "neither denom nor meter";
    EXPECT_EQ(m.items[1].hidden, 1);
    // Reading shifts item positions by +0.0045 in x and -0.0006 in y, so 0.2 becomes 0.2045. The
    // shift also applies to a missing attribute: the symbol has no y, which reads as 0 and ends at
    // -0.0006.
    EXPECT_DOUBLE_EQ(m.items[2].x, 0.2045);
    EXPECT_DOUBLE_EQ(m.items[2].y, -0.0006);
    EXPECT_EQ(m.items[3].x, 0.0) << "unknown children read nothing";
    const zmlitem& note = m.items[6];
    EXPECT_EQ(note.pitch, 60);
    EXPECT_EQ(note.mute, 1);
    EXPECT_EQ(note.sustain, 0) << "only the value 1 sets a flag";
    EXPECT_DOUBLE_EQ(note.x, 0.5045);
    EXPECT_DOUBLE_EQ(note.y, 0.2994);
}

// Without count_page the table starts empty. Id 0 equals the table size and appends, id 1 does the
// same, and the second id 0 replaces the first page. An id past the table end is an error, as the
// page_gap row of the bad files shows.
TEST(ZmlReader, PageIdsAtTheTableEndAppendPages) {
    zmlscore score;
    ASSERT_TRUE(loadText(score, document(oneVoiceConfig(), "<score><page id=\"0\" width=\"100\" height=\"200\"/>"
                                                           "<page id=\"1\"/><page id=\"0\" width=\"300\" height=\"400\"/></score>")));
    ASSERT_EQ(score.pages.size(), 2u);
    EXPECT_EQ(score.pages[0].width, 300) << "a page id met again reads the page anew";
    EXPECT_EQ(score.pages[1].id, 1);
    // A page element without a size gets 768, while a page that no element describes has 720.
    EXPECT_EQ(score.pages[1].width, 768);
}

// Voice entry 0 exists even without a configuration, so the voice table is not empty after a load.
TEST(ZmlReader, MissingConfigOrScoreReadsAsEmpty) {
    zmlscore score;
    ASSERT_TRUE(loadText(score, "<root/>"));
    EXPECT_EQ(score.voices.size(), 1u);
    EXPECT_TRUE(score.pages.empty());
    EXPECT_EQ(score.tempo, 120.0);
}

// A configuration without a usable tempo takes the first measure tempo
// before the first note, or 120.
TEST(ZmlReader, TempoIsNeverZero) {
    const std::string ts = "<event vtime=\"0\"><ts voice=\"1\" beats=\"4\" denom=\"4\"/></event>";
    const std::string note = "<event vtime=\"0\"><note voice=\"1\" dur=\"1\" pitch=\"50\"/></event>";
    // In the second row the 60 comes from a measure that holds no note: measures are searched up
    // to and including the one with the first note. In the fourth row that note is in the first
    // measure, so the later 72 is not used.
    const struct {
        const char* name;
        std::string config;
        std::string measures;
        double tempo;
    } cases[] = {
        {"config bpm", "<bpm>88</bpm>", "<measure><bpm>60</bpm>" + note + "</measure>", 88.0},
        {"first measure bpm", "", "<measure><bpm>60</bpm>" + ts + "</measure><measure>" + note + "</measure>", 60.0},
        {"bpm of the note's measure", "", "<measure>" + ts + "</measure><measure><bpm>72</bpm>" + note + "</measure>", 72.0},
        {"bpm after the first note", "", "<measure>" + note + "</measure><measure><bpm>72</bpm></measure>", 120.0},
        {"no bpm at all", "", "<measure>" + note + "</measure>", 120.0},
        {"zero config bpm", "<bpm>0</bpm>", "<measure><bpm>66</bpm>" + note + "</measure>", 66.0},
        {"unreadable config bpm", "<bpm>fast</bpm>", "", 120.0},
    };
    for (const auto& c : cases) {
        zmlscore score;
        // The config argument replaces the helper's default of 100 bpm, which would otherwise win
        // over each measure tempo.
        ASSERT_TRUE(loadText(score, document(oneVoiceConfig(c.config), oneSystemScore(c.measures)))) << c.name;
        EXPECT_EQ(score.tempo, c.tempo) << c.name;
    }
}

struct BadFile {
    // Also becomes the suffix of the test name, so it may hold only letters, digits and
    // underscores and must be unique among the rows.
    const char* name;
    std::string text;
    const char* errorPart;  // expected inside lastError()
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadFile. Failure output then shows the short row name.
void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

class ZmlBadFile : public ::testing::TestWithParam<BadFile> {};

// Loads a good score, then the bad text into the same object. A rejected file must leave the
// object as it was, so the new score may not replace the old one before the whole file has been
// accepted.
TEST_P(ZmlBadFile, FailsAndKeepsThePreviousScore) {
    const BadFile& c = GetParam();
    zmlscore score;
    const std::string good = document(oneVoiceConfig(), oneSystemScore(measure(0, {50, 51}, {}, {}, true)));
    ASSERT_TRUE(loadText(score, good));
    const size_t items = score.scoreItems.size();
    // The address is kept as well as the count: an equal count could also come from items that
    // were built again.
    const zmlitem* firstItem = score.scoreItems.front();

    EXPECT_FALSE(loadText(score, c.text));
    EXPECT_NE(score.lastError().find(c.errorPart), std::string::npos)
        << "error: " << score.lastError() << ", expected to mention: " << c.errorPart;
    EXPECT_EQ(score.scoreItems.size(), items);
    EXPECT_EQ(score.scoreItems.front(), firstItem);
    // The 100 is the default bpm of oneVoiceConfig, from the good file.
    EXPECT_EQ(score.tempo, 100.0);
    EXPECT_EQ(playedPitches(score), (std::vector<int>{50, 51}));
}

std::string withScore(const std::string& s) { return document(oneVoiceConfig(), s); }
// Puts the given attributes and content into an otherwise valid single system, so that only the
// part under test can cause the rejection.
std::string systemWith(const std::string& attrs, const std::string& inner = "") {
    return withScore("<score count_page=\"1\"><page id=\"0\" count_sys=\"1\"><system id=\"0\" " + attrs + ">" +
                     inner + "</system></page></score>");
}
// A valid horizontal extent. Rows that use it get past the x_end check and fail for their own
// defect.
const std::string kExtent = "x_start=\"0.1\" x_end=\"0.9\"";

// Some rows sit right at a limit. Codes have room for 64 parts of 144 codes each, which makes
// 9216, so the highest is 63 * 144 + 11 * 12 + 11 = 9215 and id 9216 is the first one refused. The
// cut after 120 characters in the truncated row falls inside the <mode> tag of the configuration,
// so changing the helpers' text moves it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZmlBadFile,
    ::testing::Values(
        BadFile{"empty", "", "empty"},
        BadFile{"blank", "  \n ", "no XML element"},
        BadFile{"not_xml", "hello", "no XML element"},
        BadFile{"malformed", "<root><config></root>", "not well-formed"},
        BadFile{"truncated", document(oneVoiceConfig(), oneSystemScore(measure(0, {50}))).substr(0, 120),
                "not well-formed"},
        BadFile{"wrong_root", "<score-partwise/>", "document element is <score-partwise>"},
        BadFile{"negative_voices", "<root><config voices=\"-1\"/></root>", "config: voices"},
        BadFile{"huge_voices", "<root><config voices=\"2000000000\"/></root>", "config: voices"},
        BadFile{"part_range", "<root><config><part id=\"64\"/></config></root>", "config/part"},
        BadFile{"staff_range", "<root><config><part id=\"1\"><staff id=\"-1\"/></part></config></root>", "staff"},
        BadFile{"voice_range",
                "<root><config><part id=\"1\"><staff id=\"0\"><voice id=\"12\" zml-voice=\"0\"/></staff></part>"
                "</config></root>",
                "voice: id=\"12\""},
        BadFile{"zml_voice_gap",
                "<root><config voices=\"1\"><part id=\"1\"><staff id=\"0\"><voice id=\"0\" zml-voice=\"3\"/>"
                "</staff></part></config></root>",
                "zml-voice=\"3\""},
        BadFile{"zml_voice_negative",
                "<root><config><part id=\"1\"><staff id=\"0\"><voice id=\"0\" zml-voice=\"-1\"/>"
                "</staff></part></config></root>",
                "zml-voice=\"-1\""},
        BadFile{"config_voice_id", "<root><config><voice id=\"9216\"/></config></root>", "config/voice"},
        BadFile{"count_page", withScore("<score count_page=\"-2\"/>"), "count_page"},
        BadFile{"count_page_huge", withScore("<score count_page=\"10001\"/>"), "count_page"},
        BadFile{"page_gap", withScore("<score count_page=\"1\"><page id=\"2\"/></score>"), "page: id=\"2\""},
        BadFile{"page_negative", withScore("<score><page id=\"-1\"/></score>"), "page: id=\"-1\""},
        BadFile{"count_sys", withScore("<score count_page=\"1\"><page id=\"0\" count_sys=\"-1\"/></score>"),
                "count_sys"},
        BadFile{"system_negative",
                withScore("<score count_page=\"1\"><page id=\"0\"><system id=\"-1\"/></page></score>"),
                "system: id=\"-1\""},
        BadFile{"system_huge",
                withScore("<score count_page=\"1\"><page id=\"0\"><system id=\"50000\"/></page></score>"),
                "system: id=\"50000\""},
        BadFile{"staff_voice", systemWith(kExtent, "<voices><voice id=\"2\"/></voices>"), "system/voices/voice"},
        BadFile{"zero_width", systemWith("x_start=\"0.5\" x_end=\"0.5\""), "x_end"},
        BadFile{"reversed", systemWith("x_start=\"0.9\" x_end=\"0.1\""), "x_end"},
        BadFile{"negative_beats",
                systemWith(kExtent, "<measure><event><ts beats=\"-4\" denom=\"4\"/></event></measure>"),
                "ts: beats"},
        BadFile{"too_many_systems",
                withScore([] {
                    // Eleven pages of 10000 systems make 110000. Each page's count is accepted by
                    // itself; the total over the score is what fails.
                    std::string pages = "<score count_page=\"11\">";
                    for (int i = 0; i < 11; ++i)
                        pages += "<page id=\"" + std::to_string(i) + "\" count_sys=\"10000\"/>";
                    return pages + "</score>";
                }()),
                "more than 100000 systems"},
        BadFile{"too_many_staffs",
                "<root><config voices=\"10000\"/><score count_page=\"1\"><page id=\"0\">" +
                    [] {
                        // voices="10000" makes 10001 table entries, and each system holds a staff
                        // for each of them, so 101 systems need 1010101 staffs. The ids run from 0
                        // without a gap, so the missing count_sys does no harm.
                        std::string systems;
                        for (int i = 0; i < 101; ++i)
                            systems += "<system id=\"" + std::to_string(i) + "\" " + kExtent + "/>";
                        return systems;
                    }() + "</page></score></root>",
                "staff entries"},
        BadFile{"endless_jumps",
                // A first ending that starts the score jumps back to itself for ever.
                withScore(oneSystemScore(measure(0, {50}, {"["}, {":|"}))),
                "loop"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST(ZmlReader, LoadsFromFilesAndReportsMissingOnes) {
    zmlscore score;
    // loadText turns tracing off by itself; tests that call load directly have to do it here.
    score.setTrace(false);
    EXPECT_TRUE(score.load(std::string(VL_FIXTURES_DIR) + "/zml/repeat.zml"));
    EXPECT_EQ(score.title, "Repeat");
    EXPECT_EQ(score.tempo, 96.0);

    // A fresh object, so that the checks at the end can show that three failed loads leave the
    // default values in place.
    zmlscore other;
    other.setTrace(false);
    EXPECT_FALSE(other.load(std::string(VL_FIXTURES_DIR) + "/zml/no-such-file.zml"));
    EXPECT_NE(other.lastError().find("No such file"), std::string::npos) << other.lastError();
    EXPECT_FALSE(other.load(std::string(VL_FIXTURES_DIR) + "/zml"));
    EXPECT_NE(other.lastError().find("not a regular file"), std::string::npos) << other.lastError();
    std::string withNul = std::string(VL_FIXTURES_DIR) + "/zml/repeat.zml";
    // C file functions stop at the first NUL and would open the existing repeat.zml, so load has
    // to refuse the name. The NUL is added with push_back because appending a string literal would
    // stop at it too.
    withNul.push_back('\0');
    withNul += ".bak";
    EXPECT_FALSE(other.load(withNul));
    EXPECT_NE(other.lastError().find("NUL"), std::string::npos) << other.lastError();
    EXPECT_TRUE(other.pages.empty());
    EXPECT_EQ(other.tempo, 120.0);
}

// The score's own title alone, as the application's pages show it: UTF-8,
// whatever the file's encoding; a file that is no zml score gives none.
TEST(ZmlReader, ReadsTheScoresOwnTitleAlone) {
    struct Case {
        const char* what;
        std::string text;
        bool read;
        std::string title;
    };
    // A score without a title is a success with an empty title; a document without a score inside
    // <root> is a failure.
    const Case cases[] = {
        {"a title", "<root><config/><score count_page=\"0\" title=\"Ode to Joy\"/></root>", true, "Ode to Joy"},
        {"letters beyond ASCII", "<root><score title=\"Caf\xC3\xA9 &amp; \xE2\x82\xAC\"/></root>", true,
         "Caf\xC3\xA9 & \xE2\x82\xAC"},
        {"no title", "<root><score count_page=\"0\"/></root>", true, ""},
        {"no score", "<root><config/></root>", false, "kept"},
        {"another document", "<score title=\"x\"/>", false, "kept"},
        {"not well-formed", "<root><score title=\"x\"></root>", false, "kept"},
        {"empty", "", false, "kept"},
    };
    for (const Case& c : cases) {
        // A marker value: on failure the caller's string must come back unchanged.
        std::string title = "kept";
        // Only one capture of stderr can be open at a time, so each pass must close its own. The
        // check in between is an EXPECT, because an ASSERT would return with the capture still
        // open.
        testing::internal::CaptureStderr();
        EXPECT_EQ(zmlscore::readTitleFromMemory(c.text.data(), c.text.size(), "t.zml", title), c.read) << c.what;
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(title, c.title) << c.what;
        if (c.read) {
            EXPECT_EQ(printed, "") << c.what;
        } else {
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(printed.rfind("zmlscore: cannot read the title of t.zml: ", 0), 0u) << c.what << ": " << printed;
        }
    }
    const std::u16string utf16 = u"\uFEFF<root><score title=\"Caf\u00E9\"/></root>";
    std::string title;
    // The size is passed in bytes, two for each UTF-16 unit.
    ASSERT_TRUE(zmlscore::readTitleFromMemory(utf16.data(), utf16.size() * 2, "utf16.zml", title));
    // readTitle gives UTF-8, so the e-acute takes two bytes here, while the title member of a
    // loaded score holds it as the single byte 0xE9.
    EXPECT_EQ(title, "Caf\xC3\xA9");

    ASSERT_TRUE(zmlscore::readTitle(std::string(VL_FIXTURES_DIR) + "/zml/repeat.zml", title));
    EXPECT_EQ(title, "Repeat");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zmlscore::readTitle(std::string(VL_FIXTURES_DIR) + "/zml/no-such-file.zml", title));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no-such-file.zml: No such file"), std::string::npos);
    EXPECT_EQ(title, "Repeat");
}

TEST(ZmlReader, ReadsOtherEncodings) {
    // UTF-16 with a byte-order mark: the title's e-acute arrives as one byte.
    const std::u16string text = u"\uFEFF<root><score title=\"Caf\u00E9\"/></root>";
    zmlscore score;
    score.setTrace(false);
    ASSERT_TRUE(score.loadFromMemory(text.data(), text.size() * 2, "utf16.zml"));
    EXPECT_EQ(score.title, "Caf\xE9");
}

// The score has a new address after the move, so each page's link has to be set to it. The links
// of measures and items must lead to the elements that b now owns.
TEST(ZmlReader, MovingKeepsTheOwnerLinks) {
    zmlscore a;
    ASSERT_TRUE(loadText(a, document(oneVoiceConfig(), oneSystemScore(measure(0, {50, 51}, {}, {}, true)))));
    zmlscore b(std::move(a));
    for (const zmlpage& page : b.pages) {
        EXPECT_EQ(page.score, &b);
        for (const zmlsystem& system : page.systems)
            for (const zmlmeasure& m : system.measures) {
                EXPECT_EQ(m.system, &system);
                for (const zmlitem& item : m.items) EXPECT_EQ(item.measure, &m);
            }
    }
    // playItems holds pointers to items, so reading the pitches through it shows that these
    // pointers too survived the move.
    EXPECT_EQ(playedPitches(b), (std::vector<int>{50, 51}));
}

TEST(ZmlGeometry, PixelRectangles) {
    zmlscore z;
    // The note's position is chosen to cancel the shift made on reading: 0.2955 + 0.0045 = 0.3 and
    // 0.1506 - 0.0006 = 0.15.
    const std::string m = "<measure x=\"0.1\"><event vtime=\"0\"><note voice=\"1\" x=\"0.2955\" y=\"0.1506\"/>"
                          "</event></measure><measure x=\"0.6\"/>";
    ASSERT_TRUE(loadText(z, document(oneVoiceConfig(), oneSystemScore(m))));
    const zmlpage& page = z.pages[0];
    const zmlsystem& s = page.systems[0];
    // Width and height differ, so a mix-up of the two axes shows in the results.
    const int W = 1000, H = 2000;
    auto expectRect = [](const zmlrect& r, double x, double y, double w, double h, const char* what) {
        EXPECT_NEAR(r.x, x, 1e-9) << what;
        EXPECT_NEAR(r.y, y, 1e-9) << what;
        EXPECT_NEAR(r.w, w, 1e-9) << what;
        EXPECT_NEAR(r.h, h, 1e-9) << what;
        EXPECT_NEAR(r.right(), x + w, 1e-9) << what;
        EXPECT_NEAR(r.bottom(), y + h, 1e-9) << what;
    };
    expectRect(page.pixelRect(W, H), 0, 0, 1000, 2000, "page");
    expectRect(s.pixelRect(W, H), 100, 200, 800, 400, "system");
    // The vertical values come from the staff, 0.12 * 2000 = 240 and 0.04 * 2000 = 80, the
    // horizontal ones from its system.
    expectRect(s.staffs[1].pixelRect(W, H), 100, 240, 800, 80, "staff");
    // A measure reaches to the start of the next one, (0.6 - 0.1) * 1000 = 500. The last one
    // reaches to the system's x_end, (0.9 - 0.6) * 1000 = 300.
    expectRect(s.measures[0].pixelRect(W, H), 100, 200, 500, 400, "measure with a successor");
    expectRect(s.measures[1].pixelRect(W, H), 600, 200, 300, 400, "last measure of the system");
    // The spacing is 0.04 / 4 = 0.01 of the page height, which is 20 pixels. The same 20 serves as
    // the width, so the box stays square on a page of any proportions.
    expectRect(s.measures[0].items[0].pixelRect(W, H), 300, 300, 20, 20, "note: one line spacing square");
}

}  // namespace
