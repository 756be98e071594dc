/*
 * Packs name and content pairs into zip archives with mxlZip and reads them back through
 * VLMxlParser or mxlUnpackArchive. The cases cover how the score is found inside the archive, the
 * exact error text when there is none, and refusal of damaged bytes.
 */
#include "MxlArchive.h"
#include "MxlTestUtil.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

const std::string kScore = mxlOnePart(mxlMeasure(1, mxlNote("C", 4, 4), true));

TEST(MxlArchive, RootFileFoundThroughTheContainerOrByName)
{
    struct Case {
        const char* label;
        Entries entries;
    };
    // The first archive stores x.pdf ahead of the score, so the order in the container must
    // decide. The second has no container, so song.musicxml is found by its name.
    const Case cases[] = {
        {"first rootfile", {{"META-INF/container.xml",
                             mxlContainer("<rootfile full-path=\"a/b.xml\"/><rootfile full-path=\"x.pdf\"/>")},
                            {"x.pdf", "not a score"},
                            {"a/b.xml", kScore}}},
        {"no container", {{"META-INF/other.xml", "<x/>"}, {"notes.txt", "hi"}, {"song.musicxml", kScore}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string zip = mxlZip(c.entries);
        ASSERT_TRUE(mxlLooksLikeArchive(zip.data(), zip.size()));
        VLMxlParser parser;
        auto score = mxlParseText(parser, zip, "song.mxl");
        ASSERT_NE(score, nullptr) << parser.errorText;
        ASSERT_EQ(score->parts.size(), 1u);
        // C4 is 48 in the parser's numbering, twelve below its MIDI number 60.
        EXPECT_EQ(score->parts[0].measures[0].notes[0].pitch, 48);
    }
}

TEST(MxlArchive, ArchivesWithoutAScoreFail)
{
    struct Case {
        const char* label;
        Entries entries;
        const char* error;
    };
    // In "no rootfile" the archive does hold a usable a.xml, yet a container that names nothing is
    // an error and no search by name follows.
    const Case cases[] = {
        {"missing root", {{"META-INF/container.xml", mxlContainer("<rootfile full-path=\"gone.xml\"/>")}},
         "song.mxl: the archive holds no gone.xml"},
        {"no rootfile", {{"META-INF/container.xml", mxlContainer("")}, {"a.xml", kScore}},
         "song.mxl: META-INF/container.xml names no rootfile"},
        {"nothing", {{"readme.txt", "hello"}}, "song.mxl: the archive holds no MusicXML file"},
        {"broken root", {{"a.xml", "<score-partwise><part>"}},
         "song.mxl: not well-formed XML: line 1: element <part> opened on line 1 is not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string zip = mxlZip(c.entries);
        VLMxlParser parser;
        EXPECT_EQ(mxlParseText(parser, zip, "song.mxl"), nullptr);
        EXPECT_EQ(parser.errorText, c.error);
    }
}

TEST(MxlArchive, DamagedDataIsRefused)
{
    std::string zip = mxlZip({{"a.xml", kScore}});
    // Flip bytes inside the compressed data: the inflate or the checksum fails.
    size_t at = zip.find("a.xml") + 5;
    for (size_t i = at + 4; i < at + 24 && i < zip.size(); ++i)
        zip[i] = static_cast<char>(zip[i] ^ 0x5A);
    std::string score;
    std::string problem;
    EXPECT_FALSE(mxlUnpackArchive(zip.data(), zip.size(), &score, &problem));
    EXPECT_FALSE(problem.empty());
}

} // namespace
