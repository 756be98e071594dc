/*
 * Checks the data side of a ScoreLayout: clipping notes to a time range, printing them, and
 * writing a text dump that is later verified against a layout. The tests construct records on
 * their parent, which enters them in the layout. The verifier tests share one path: write the
 * dump, usually alter the file or the layout, verify, then read the report's stage and messages.
 * The stage tells how far the two agreed, in the order pages, systems, notes, so 3 is full
 * agreement and 0 means the pages differ or the file could not be read whole.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "LayoutTestSupport.h"
#include "ScoreLayout.h"

namespace {

// A file in the test's temporary folder, removed afterwards.
struct TempFile {
    // The process id keeps test processes running side by side off each other's files. Within one
    // process, objects alive together need different names.
    std::string path;
    explicit TempFile(const std::string& name)
        : path(::testing::TempDir() + "score_" + std::to_string(::getpid()) + "_" + name) {}
    ~TempFile() { std::remove(path.c_str()); }
    std::string read() const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stream is a temporary, closed at the end of the statement, so the next reader sees the
    // whole text. Opening it also discards the previous content.
    void write(const std::string& text) const { std::ofstream(path) << text; }
};

// getline drops the line ends and gives no empty last line, so joining the parts with a newline
// after each restores the dump.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Note starts at the given beats, one system, cursor speeds not needed.
void notesAt(ScoreLayout& layout, std::initializer_list<float> starts) {
    // The constructors enter the records in the layout in order of creation, so notes[i] has the
    // i-th start given, and id i.
    auto* page = new LayoutPage(&layout, 1.0f);
    auto* system = new LayoutSystem(page);
    int id = 0;
    for (float s : starts) {
        auto* n = new LayoutNote(system);
        n->id = id++;
        n->start = s;
        n->duration = 0.5f;
    }
}

// The range is half open: 4.0 stays and 8.0 goes. Starts then count from the beginning of the
// range, so 7.5 becomes 3.5.
TEST(LayoutClip, KeepsTheRangeAndShiftsEveryNote) {
    ScoreLayout layout;
    notesAt(layout, {3.999f, 4.0f, 7.5f, 8.0f});
    // A copy of the pointers, because the clip shortens layout.notes. Dropped notes are read
    // through it afterwards, so the clip must leave them alive.
    std::vector<LayoutNote*> all = layout.notes;
    all[1]->cursorSpeed = 0.5f;
    layout.clipToTimeRange(4.0, 8.0);
    ASSERT_EQ(layout.noteCount(), 2);
    EXPECT_EQ(layout.notes[0], all[1]);
    EXPECT_EQ(layout.notes[1], all[2]);
    EXPECT_EQ(layout.notes[0]->start, 0.0f);
    EXPECT_EQ(layout.notes[1]->start, 3.5f);
    EXPECT_EQ(layout.notes[0]->cursorSpeed, 0.5f) << "other fields stay";
    EXPECT_EQ(all[3]->start, 4.0f) << "a dropped note is shifted as well";
    EXPECT_NEAR(all[0]->start, -0.001f, 1e-6f);
}

// From 5.0 to 5.0, the note at 5.0 meets the start but not the exclusive end. From 6.0 to 2.0, no
// start can satisfy both bounds.
TEST(LayoutClip, EmptyRangeDropsEverything) {
    for (auto range : {std::pair{5.0, 5.0}, std::pair{6.0, 2.0}}) {
        ScoreLayout layout;
        notesAt(layout, {0.0f, 2.0f, 5.0f});
        layout.clipToTimeRange(range.first, range.second);
        EXPECT_EQ(layout.noteCount(), 0) << range.first << ".." << range.second;
    }
}

// 2.25 is exact in binary and lies halfway between 2.2 and 2.3; the expected text is 2.2. The 300
// agrees with 0.25 + 0.5 * 0.1 = 0.3 in thousandths.
TEST(LayoutPrint, OneLinePerNote) {
    ScoreLayout layout;
    auto* page = new LayoutPage(&layout, 0.5f);
    page->w = 1.0f;
    page->h = 1.0f;
    auto* system = new LayoutSystem(page);
    system->y = 0.25f;
    system->h = 0.5f;
    auto* n = new LayoutNote(system);
    n->id = 7;
    n->pitch = 57;
    n->start = 2.25f;
    n->duration = 1.0f;
    n->y = 0.1f;
    EXPECT_EQ(layout.notesText(), "ID.007: (57) --2.2+1.0 <300>\n");
}

LayoutNote* onePageOneNote(ScoreLayout& layout) {
    layout.title = "Etude";
    auto* page = new LayoutPage(&layout, 0.75f);
    page->w = 1.0f;
    page->h = 1.0f;
    page->staffSpace = 0.01f;
    auto* system = new LayoutSystem(page);
    system->x = 0.1f;
    system->y = 0.2f;
    system->w = 0.8f;
    system->h = 0.15f;
    auto* n = new LayoutNote(system);
    n->id = 3;
    n->x = 0.5f;
    n->y = 0.3f;
    n->staffPosition = 4.0f;
    n->pitch = 52;
    n->start = 12.25f;
    n->duration = 0.5f;
    n->beats = 3;
    return n;
}

// Page and system rows begin with an index, the note row with the note's id. The position 495 324
// agrees with headRect in the geometry tests for the same fractions: y is 2990 there, below 2666
// pixels of stacked pages, and 2990 - 2666 = 324.
TEST(LayoutDump, WritesSevenLinesForOneNote) {
    ScoreLayout layout;
    onePageOneNote(layout);
    TempFile file("seven.txt");
    ASSERT_TRUE(layout.writeLayoutDump(file.path));
    EXPECT_EQ(file.read(),
              "Etude\n"
              "PAGE 1\n"
              "0 0 0 1000 1333\n"
              "SYSTEM 1\n"
              "0 100 267 800 200\n"
              "NOTE 1\n"
              "3 495 324 52 12.25 0.5 3 4\n");
}

TEST(LayoutDump, UnwritablePathFailsAndWritesNothing) {
    ScoreLayout layout;
    onePageOneNote(layout);
    EXPECT_FALSE(layout.writeLayoutDump(::testing::TempDir() + "no-such-folder/layout.txt"));
}

TEST(LayoutVerify, AcceptsTheFileItWrote) {
    ScoreLayout layout;
    buildGridLayout(layout, 5, 3, 4);
    layout.notes[2]->duration = 0.5f;
    layout.notes[5]->start = 5.5f;
    TempFile file("roundtrip.txt");
    ASSERT_TRUE(layout.writeLayoutDump(file.path));
    LayoutCheckReport report;
    layout.verifyLayoutDump(file.path, report);
    EXPECT_EQ(report.stage, 3);
    // gtest evaluates the streamed text only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(report.messages.empty()) << report.messages.front();
}

// An edit of one line of the dump of onePageOneNote and what the verifier says.
struct Rejection {
    const char* name;
    int line;              // 0-based line to replace
    const char* replaced;  // its new content
    // Where the check stops: 0 at a differing page, 1 at a system, 2 at a note, 3 when the edit is
    // accepted.
    int stage;
    const char* message;   // expected first message, empty for none
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Rejection to
// have failures show the case name.
void PrintTo(const Rejection& c, std::ostream* os) { *os << c.name; }

class LayoutVerifyEdits : public ::testing::TestWithParam<Rejection> {};

TEST_P(LayoutVerifyEdits, ReportsTheDifference) {
    const Rejection& r = GetParam();
    ScoreLayout layout;
    onePageOneNote(layout);
    TempFile file(std::string("edit_") + std::to_string(::getpid()) + ".txt");
    ASSERT_TRUE(layout.writeLayoutDump(file.path));
    std::vector<std::string> text = lines(file.read());
    // Only the file changes, so the value a message calls expected is the file's. The index must
    // be 0 to 6, as the dump has seven lines.
    text[static_cast<size_t>(r.line)] = r.replaced;
    std::string joined;
    for (const auto& l : text) joined += l + "\n";
    file.write(joined);

    LayoutCheckReport report;
    layout.verifyLayoutDump(file.path, report);
    EXPECT_EQ(report.stage, r.stage) << r.name;
    if (*r.message == '\0') {
        EXPECT_TRUE(report.messages.empty()) << r.name << ": " << report.messages.front();
    } else {
        ASSERT_FALSE(report.messages.empty()) << r.name;
        EXPECT_EQ(report.messages.front(), r.message) << r.name;
    }
}

// Starts compare in hundredths: 12.251 still counts as 12.25, 12.24 does not. A row with pitch 0
// is a rest and passes although its position, start and duration all differ. An id the layout
// lacks, 4 here, is compared with the note in the same place: it passes with equal values,
// otherwise the message names ID.3 as found. The case names become test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    LayoutVerify, LayoutVerifyEdits,
    ::testing::Values(
        Rejection{"title_is_not_compared", 0, "Another title", 3, ""},
        Rejection{"page_y", 2, "0 0 5 1000 1333", 0, "Page.0) mismatching page-margin-y: 0, expected: 5"},
        Rejection{"page_h", 2, "0 0 0 1000 1300", 0, "Page.0) mismatching page-margin-h: 1333, expected: 1300"},
        Rejection{"system_count", 3, "SYSTEM 2", 1, "#of systems mismatch: 1, expected: 2"},
        Rejection{"system_w", 4, "0 100 267 801 200", 1,
                  "System.0|P.0) mismatching page-margin-w: 800, expected: 801"},
        Rejection{"note_count", 5, "NOTE 0", 2, "#of events mismatch: 1, expected: 0"},
        Rejection{"pitch", 6, "3 495 324 53 12.25 0.5 3 4", 2,
                  "ID.3(53)(12.25+0.50) mismatch: ID.3(52)(12.25+0.50) found"},
        Rejection{"start_in_the_second_decimal", 6, "3 495 324 52 12.24 0.5 3 4", 2,
                  "ID.3(52)(12.24+0.50) mismatch: ID.3(52)(12.25+0.50) found"},
        Rejection{"start_in_the_third_decimal", 6, "3 495 324 52 12.251 0.5 3 4", 3, ""},
        Rejection{"duration", 6, "3 495 324 52 12.25 0.75 3 4", 2,
                  "ID.3(52)(12.25+0.75) mismatch: ID.3(52)(12.25+0.50) found"},
        Rejection{"coordinates", 6, "3 490 320 52 12.25 0.5 3 4", 2,
                  "ID.3(52)(12.25+0.50) coordinate mismatch: (495,324), expected: (490,320)"},
        Rejection{"meter_is_not_compared", 6, "3 495 324 52 12.25 0.5 6 8", 3, ""},
        Rejection{"rest_is_not_compared", 6, "3 1 1 0 99 99 3 4", 3, ""},
        Rejection{"unknown_id_compares_the_note_in_place", 6, "4 495 324 52 12.25 0.5 3 4", 3, ""},
        Rejection{"unknown_id_with_other_pitch", 6, "4 495 324 50 12.25 0.5 3 4", 2,
                  "ID.4(50)(12.25+0.50) mismatch: ID.3(52)(12.25+0.50) found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutVerify, StartsCompareToTheHundredth) {
    struct Case {
        float layoutStart, fileStart;
        bool passes;
    } cases[] = {{12.001f, 12.004f, true}, {12.00f, 12.01f, false}, {0.5f, 0.5f, true}};
    for (const Case& c : cases) {
        ScoreLayout layout;
        LayoutNote* n = onePageOneNote(layout);
        // The dump is written with one start and the note then gets the other, so nothing else
        // differs. 12.001 and 12.004 both come to 12.00.
        n->start = c.fileStart;
        TempFile file("hundredth.txt");
        ASSERT_TRUE(layout.writeLayoutDump(file.path));
        n->start = c.layoutStart;
        LayoutCheckReport report;
        layout.verifyLayoutDump(file.path, report);
        EXPECT_EQ(report.stage == 3, c.passes) << c.layoutStart << " against " << c.fileStart;
    }
}

TEST(LayoutVerify, FindsAMovedNoteById) {
    ScoreLayout layout;
    buildGridLayout(layout, 1, 1, 3);
    TempFile file("moved.txt");
    ASSERT_TRUE(layout.writeLayoutDump(file.path));
    // Swaps the pointers in the list, not the notes' contents, so each note keeps its id, pitch
    // and timing.
    std::swap(layout.notes[0], layout.notes[1]);
    LayoutCheckReport report;
    layout.verifyLayoutDump(file.path, report);
    // Pitch and timing are found by id; the coordinates are those of the note
    // now at each position, so both swapped places report them.
    EXPECT_EQ(report.stage, 2);
    ASSERT_EQ(report.messages.size(), 2u);
    EXPECT_NE(report.messages[0].find("coordinate mismatch"), std::string::npos) << report.messages[0];
}

TEST(LayoutVerify, PageCountMismatchStillChecksCommonPagesAndStops) {
    ScoreLayout layout;
    buildGridLayout(layout, 2, 1, 1);
    TempFile file("pages.txt");
    ASSERT_TRUE(layout.writeLayoutDump(file.path));
    layout.pages[0]->x = 0.5f;
    new LayoutPage(&layout, 0.75f);  // a third page, not in the file
    LayoutCheckReport report;
    layout.verifyLayoutDump(file.path, report);
    EXPECT_EQ(report.stage, 0);
    // The count is reported first and the two common pages are still compared; after a failed page
    // stage nothing is reported for systems or notes.
    ASSERT_EQ(report.messages.size(), 2u);
    EXPECT_EQ(report.messages[0], "#of pages mismatch: 3, expected: 2");
    EXPECT_EQ(report.messages[1], "Page.0) mismatching page-margin-x: 500, expected: 0");
}

TEST(LayoutVerify, MissingFileNamesTheFile) {
    ScoreLayout layout;
    buildGridLayout(layout, 1, 1, 1);
    LayoutCheckReport report;
    const std::string path = ::testing::TempDir() + "no-such-layout-dump.txt";
    layout.verifyLayoutDump(path, report);
    EXPECT_EQ(report.stage, 0);
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_NE(report.messages[0].find(path), std::string::npos) << report.messages[0];
}

TEST(LayoutVerify, TruncatedFileIsNeverAccepted) {
    ScoreLayout layout;
    buildGridLayout(layout, 2, 2, 2);
    TempFile full("full.txt");
    ASSERT_TRUE(layout.writeLayoutDump(full.path));
    const std::string text = full.read();
    TempFile cut("cut.txt");
    // Every cut that removes at least the last digit of the file. A cut inside
    // a number leaves a shorter number, which the comparison rejects; a cut at
    // a line end leaves a read that fails, which names the file.
    for (size_t length = 0; length + 1 < text.size(); ++length) {
        cut.write(text.substr(0, length));
        LayoutCheckReport report;
        layout.verifyLayoutDump(cut.path, report);
        EXPECT_LT(report.stage, 3) << "cut after " << length << " bytes";
        ASSERT_FALSE(report.messages.empty()) << length;
        // The check for 0 comes first because text[length - 1] would be out of range there. Stage
        // 0 is expected even for a cut among the notes, so complete pages and systems do not raise
        // the stage when the file ends early.
        if (length == 0 || text[length - 1] == '\n') {
            EXPECT_EQ(report.stage, 0) << "cut after " << length << " bytes";
            EXPECT_EQ(report.messages.back(), "layout dump ends early: " + cut.path);
        }
    }
}

// Both pages have the same fractions, so their results differ only through their place in the
// layout. Aspect 1 makes each page 1000 high at width 1000.
TEST(LayoutCompactRect, KeepsSixtyPercentOfEachMargin) {
    ScoreLayout layout;
    LayoutPage* p[2];
    for (auto& page : p) {
        page = new LayoutPage(&layout, 1.0f);
        page->x = 0.1f;
        page->y = 0.1f;
        page->w = 0.8f;
        page->h = 0.8f;
    }
    // First page: x = round(1000 * 0.1 * 0.6) = 60, y = round(1000 * 0.06) = 60
    // less (0.6f - 0.2) * 100 = 40.000003 (the single-precision 0.6 is a little
    // more than 0.6), truncated to 19; w = h = round(1000 * (0.8 + 0.2 * 0.4)) =
    // 880, h grown by the same 40.000003 to 920.
    EXPECT_EQ(p[0]->compactRect(1000), LayoutRect(60, 19, 880, 920));
    // Second page: acc = 0.9 - 0.1 * 0.6 = 0.84; y = round(1000 * (0.06 + 0.84)).
    EXPECT_EQ(p[1]->compactRect(1000), LayoutRect(60, 900, 880, 880));
}

}  // namespace
