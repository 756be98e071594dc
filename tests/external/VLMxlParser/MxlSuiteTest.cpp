// Real MusicXML files written by other programs: every one must load (or,
// if it is not well-formed, fail cleanly) without a crash or sanitizer report.
#include "MxlTestUtil.h"
#include "VLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The suite's folder under the shared test data; every test here skips,
// naming it, when it is absent.
const char* const kSuiteData = "musicxml-suite/xmlFiles";
// Set during static initialisation, so testDataRoot() already has to work before main runs.
const fs::path kSuite = vltest::testDataRoot() / kSuiteData;

// Lists the regular files directly in the suite folder, without descending into subfolders. The
// folder is checked first because directory_iterator throws on a missing one, so an absent suite
// gives an empty list. Sorting is needed since the iteration order is unspecified and would make
// runs differ.
std::vector<fs::path> suiteFiles()
{
    std::vector<fs::path> files;
    if (fs::is_directory(kSuite))
        for (const auto& e : fs::directory_iterator(kSuite))
            if (e.is_regular_file())
                files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Takes ownership of the raw pointer that parse returns. The parser comes from the caller so that
// errorText and warnings can still be read after the call; the result is null when the file did
// not load.
std::unique_ptr<MxlScore> load(VLMxlParser& parser, const char* name)
{
    return std::unique_ptr<MxlScore>(parser.parse((kSuite / name).c_str()));
}

TEST(MxlSuite, EveryFileLoadsOrFailsCleanly)
{
    // The one file of the suite that is not well-formed XML.
    VL_REQUIRE_TESTDATA(suite, kSuiteData);
    const std::set<std::string> malformed = {"32ad-Notations5.musicxml"};
    auto files = suiteFiles();
    // A lower bound lets the suite grow, while a partial copy fails here instead of passing with
    // few files checked.
    ASSERT_GE(files.size(), 80u) << "suite incomplete under " << suite;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        // A new parser for each file, so the check for an empty errorText concerns this file
        // alone.
        VLMxlParser parser;
        std::unique_ptr<MxlScore> score(parser.parse(file.c_str()));
        if (malformed.count(file.filename().string())) {
            EXPECT_EQ(score, nullptr);
            // The message has to name the place of the fault as well as report failure, so
            // changing its wording or its line counting breaks this check.
            EXPECT_NE(parser.errorText.find("line 141: closing tag"), std::string::npos)
                << parser.errorText;
            continue;
        }
        ASSERT_NE(score, nullptr) << parser.errorText;
        EXPECT_TRUE(parser.errorText.empty());
        EXPECT_FALSE(score->parts.empty());
        for (const MxlPart& part : score->parts)
            for (const MxlMeasure& m : part.measures)
                for (const MxlNote& n : m.notes) {
                    // Backup and forward elements only move the time position; in a loaded score
                    // they must already be worked into the start beats and not remain as notes.
                    EXPECT_NE(n.kind, kMxlBackup);
                    EXPECT_NE(n.kind, kMxlForward);
                    EXPECT_GE(n.lengthBeats, 0.0);
                }
        // The dumps run over whatever was read.
        std::string dump = mxlCapture([&](FILE* out) { printMxlModel(*score, out); });
        EXPECT_FALSE(dump.empty());
    }
}

// Start beat of the first note in a measure of the first part. The at() calls turn a missing
// measure or note into an exception, which fails the test; parts[0] is unchecked, so the score
// needs at least one part.
double firstStart(const MxlScore& score, size_t measure)
{
    return score.parts[0].measures.at(measure).notes.at(0).startBeat;
}

TEST(MxlSuite, SenzaMisuraKeepsTheMeter)
{
    VL_REQUIRE_TESTDATA(suite, kSuiteData);
    VLMxlParser parser;
    auto score = load(parser, "11h-TimeSignatures-SenzaMisura.xml");
    ASSERT_NE(score, nullptr) << parser.errorText;
    // A time element without beats gives no usable meter, so it must not count as a time change;
    // the parser reports it as a warning and goes on.
    EXPECT_FALSE(score->parts[0].measures[0].timeChanged);
    bool warned = false;
    // Searches all warnings for a fragment, so other warnings and their order do not matter.
    for (const std::string& w : parser.warnings)
        warned = warned || w.find("time without beats or beat type") != std::string::npos;
    EXPECT_TRUE(warned);
    const MxlMeasure& m = score->parts[0].measures[0];
    ASSERT_FALSE(m.notes.empty());
    // Eighths at two divisions a quarter follow each other half a beat apart.
    for (size_t i = 0; i < m.notes.size(); ++i) {
        EXPECT_TRUE(std::isfinite(m.notes[i].startBeat)) << "no division by a zero beat type";
        // Only neighbouring eighths are compared, as other note values advance by other amounts.
        // One division at two per quarter is 1 / 2 = 0.5 beat.
        if (i > 0 && m.notes[i].typeText == "eighth" && m.notes[i - 1].typeText == "eighth") {
            EXPECT_DOUBLE_EQ(m.notes[i].startBeat - m.notes[i - 1].startBeat, 0.5) << i;
        }
    }
}

TEST(MxlSuite, BackupAndChordFiles)
{
    VL_REQUIRE_TESTDATA(suite, kSuiteData);
    VLMxlParser parser;
    auto score = load(parser, "03b-Rhythm-Backup.xml");
    ASSERT_NE(score, nullptr) << parser.errorText;
    // A backup rewinds the time, so a later note in the text can start earlier. The loaded list
    // must be sorted all the same; equal starts are allowed, hence LE.
    for (const MxlMeasure& m : score->parts[0].measures)
        for (size_t i = 1; i < m.notes.size(); ++i)
            EXPECT_LE(m.notes[i - 1].startBeat, m.notes[i].startBeat) << "ordered by start";

    auto chords = load(parser, "21a-Chord-Basic.xml");
    ASSERT_NE(chords, nullptr) << parser.errorText;
    const MxlMeasure& m = chords->parts[0].measures[0];
    int chordNotes = 0;
    for (const MxlNote& n : m.notes)
        if (n.kind == kMxlChord) {
            ++chordNotes;
            EXPECT_DOUBLE_EQ(n.startBeat, m.notes[0].startBeat);
        }
    // Without this count the loop above would pass even if no chord note had been recognised.
    EXPECT_GT(chordNotes, 0);
}

TEST(MxlSuite, PickupMeasureEndsAtTheBar)
{
    VL_REQUIRE_TESTDATA(suite, kSuiteData);
    VLMxlParser parser;
    auto score = load(parser, "21e-Chords-PickupMeasures.xml");
    ASSERT_NE(score, nullptr) << parser.errorText;
    const MxlMeasure& pickup = score->parts[0].measures[0];
    ASSERT_TRUE(pickup.implicit);
    // The note that starts last need not be the one that ends last, so the end is the maximum over
    // all notes.
    double end = 0;
    for (const MxlNote& n : pickup.notes)
        end = std::max(end, n.startBeat + n.lengthBeats);
    // A pickup is placed so that it ends where the next measure begins, leaving no gap before the
    // first full bar. The tolerance absorbs rounding in the summed beats.
    EXPECT_NEAR(end, firstStart(*score, 1), 1e-6);
}

// Reads the bytes unchanged, as binary mode does no newline translation; a file that cannot be
// opened gives an empty string.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search resumes one character after each hit, so overlapping matches would count too; neither
// "<!--" nor "<note>" can overlap itself.
size_t countOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(MxlSuite, CommentsAndCompressedFormsLoad)
{
    VL_REQUIRE_TESTDATA(suite, kSuiteData);
    VL_REQUIRE_TESTDATA(gift, "notation-export/Unclaimed_Gift");
    // A suite file with comments between and inside its parts, and a
    // lesson-style export with page and system layout. Each also goes in a
    // compressed score (container naming the root file) and must read the same.
    const fs::path files[] = {suite / "01a-Pitches-Pitches.xml", gift / "Unclaimed_Gift.musicxml"};
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string text = readText(file);
        VLMxlParser plainParser;
        std::unique_ptr<MxlScore> plain(plainParser.parse(file.c_str()));
        ASSERT_NE(plain, nullptr) << plainParser.errorText;
        // The full-path in the container and the name of the second entry must stay identical,
        // since the container is what leads to the score.
        const std::string zip = mxlZip({{"META-INF/container.xml",
                                         mxlContainer("<rootfile full-path=\"music/score.xml\"/>")},
                                        {"music/score.xml", text}});
        // mxlZip returns an empty string when it could not make its temporary file; stopping here
        // keeps that apart from a parser failure.
        ASSERT_FALSE(zip.empty());
        VLMxlParser zippedParser;
        auto zipped = mxlParseText(zippedParser, zip, "score.mxl");
        ASSERT_NE(zipped, nullptr) << zippedParser.errorText;
        // Comparing the printed models covers everything printMxlModel writes with one string
        // comparison.
        EXPECT_EQ(mxlCapture([&](FILE* out) { printMxlModel(*zipped, out); }),
                  mxlCapture([&](FILE* out) { printMxlModel(*plain, out); }));
        ASSERT_FALSE(plain->parts.empty());
        size_t notes = 0;
        for (const MxlPart& part : plain->parts)
            for (const MxlMeasure& m : part.measures)
                notes += m.notes.size();
        if (file.filename() == "01a-Pitches-Pitches.xml") {
            // Comments hide nothing: every note element of the text was read.
            ASSERT_GT(countOf(text, "<!--"), 10u);
            // The search matches only note tags without attributes and would also count tags
            // inside comments, so equality relies on how this one file is written.
            EXPECT_EQ(notes, countOf(text, "<note>"));
        } else {
            EXPECT_TRUE(plain->pageLayout.size.isValid());
            EXPECT_GT(plain->parts[0].measures.size(), 4u);
        }
    }
}

} // namespace
