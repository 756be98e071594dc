#include "MxlArchive.h"
#include "MxlTestUtil.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A zip archive of the given entries, built in a private temporary file.
std::string makeZip(const Entries& entries)
{
    char path[] = "/tmp/mxl-archive-test-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return std::string();
    close(fd);
    zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info = {};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(path);
    return ss.str();
}

std::string container(const std::string& rootfiles)
{
    return "<?xml version=\"1.0\"?><container><rootfiles>" + rootfiles + "</rootfiles></container>";
}

const std::string kScore = mxlOnePart(mxlMeasure(1, mxlNote("C", 4, 4), true));

TEST(MxlArchive, RootFileFoundThroughTheContainerOrByName)
{
    struct Case {
        const char* label;
        Entries entries;
    };
    const Case cases[] = {
        {"first rootfile", {{"META-INF/container.xml",
                             container("<rootfile full-path=\"a/b.xml\"/><rootfile full-path=\"x.pdf\"/>")},
                            {"x.pdf", "not a score"},
                            {"a/b.xml", kScore}}},
        {"no container", {{"META-INF/other.xml", "<x/>"}, {"notes.txt", "hi"}, {"song.musicxml", kScore}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string zip = makeZip(c.entries);
        ASSERT_TRUE(mxlLooksLikeArchive(zip.data(), zip.size()));
        VLMxlParser parser;
        auto score = mxlParseText(parser, zip, "song.mxl");
        ASSERT_NE(score, nullptr) << parser.errorText;
        ASSERT_EQ(score->parts.size(), 1u);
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
    const Case cases[] = {
        {"missing root", {{"META-INF/container.xml", container("<rootfile full-path=\"gone.xml\"/>")}},
         "song.mxl: the archive holds no gone.xml"},
        {"no rootfile", {{"META-INF/container.xml", container("")}, {"a.xml", kScore}},
         "song.mxl: META-INF/container.xml names no rootfile"},
        {"nothing", {{"readme.txt", "hello"}}, "song.mxl: the archive holds no MusicXML file"},
        {"broken root", {{"a.xml", "<score-partwise><part>"}},
         "song.mxl: not well-formed XML: line 1: element <part> opened on line 1 is not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string zip = makeZip(c.entries);
        VLMxlParser parser;
        EXPECT_EQ(mxlParseText(parser, zip, "song.mxl"), nullptr);
        EXPECT_EQ(parser.errorText, c.error);
    }
}

TEST(MxlArchive, DamagedDataIsRefused)
{
    std::string zip = makeZip({{"a.xml", kScore}});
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
