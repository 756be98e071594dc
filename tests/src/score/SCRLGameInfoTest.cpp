// The launch record: finding a lesson bundle's score file and numbered page
// images, and the dump.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SCRLGameInfo.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own and a record whose bundleBase is a path prefix inside
// it. Files are named by what follows that prefix: ".xml" is zmlLesson.xml, "1.png" is
// zmlLesson1.png and "/zmlLesson.mxl" lies in a folder called zmlLesson.
class SCRLGameInfoBundle : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep tests that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() /
               ("vl-bundle-" + std::to_string(getpid()) + "-" + info->name());
        // A run that was cut off may have left files under the same name, and detection would find
        // them.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        record_.contentName = "zmlLesson";
        record_.bundleBase = base();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string base() const { return (dir_ / "zmlLesson").string(); }
    void touch(const std::string& suffix) const { std::ofstream(base() + suffix) << "x"; }
    std::vector<std::string> paths(const std::vector<std::string>& suffixes) const {
        std::vector<std::string> out;
        for (const std::string& s : suffixes) out.push_back(base() + s);
        return out;
    }
    // Runs the detection and keeps what it printed in printed_, replacing the text of the previous
    // call. The result is the number of page images, or -1 without a usable score file; 0
    // therefore still means that a score was found.
    int32_t detect() {
        ::testing::internal::CaptureStdout();
        const int32_t n = record_.DetectBundleFiles();
        printed_ = ::testing::internal::GetCapturedStdout();
        return n;
    }

    fs::path dir_;
    SCRLGameInfo record_;
    std::string printed_;
};

TEST_F(SCRLGameInfoBundle, PrefersMxlThenTheFolderThenXml) {
    const struct {
        std::vector<std::string> files;
        std::string score;
    } cases[] = {
        {{".mxl", ".xml"}, ".mxl"},
        {{"/zmlLesson.mxl", ".xml"}, "/zmlLesson.mxl"},
        {{".xml"}, ".xml"},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_);
        // Starting afresh keeps the previous case's files from winning. The inner folder must
        // exist before touch, since an ofstream creates no folders; in the last case it stays
        // empty and the search has to go on to ".xml".
        fs::create_directories(dir_ / "zmlLesson");
        for (const std::string& f : c.files) touch(f);
        EXPECT_EQ(detect(), 0);
        EXPECT_EQ(record_.getScorePath(), base() + c.score);
        EXPECT_EQ(record_.bundlePath, base());
    }
}

TEST_F(SCRLGameInfoBundle, MissingScoreClearsTheBundle) {
    touch("1.png");
    fs::create_directories(base() + ".mxl");  // a folder is no score file
    // Values left from an earlier bundle: a failed detection must clear them, even though a page
    // image is present.
    record_.scorePath = "old.xml";
    record_.imageNames = {"old.png"};
    record_.bundlePath = "old";
    EXPECT_EQ(detect(), -1);
    EXPECT_TRUE(record_.scorePath.empty());
    EXPECT_TRUE(record_.imageNames.empty());
    EXPECT_TRUE(record_.bundlePath.empty());
    EXPECT_NE(printed_.find("Failed to locate XML file\n"), std::string::npos);
    EXPECT_NE(printed_.find("NOT FOUND"), std::string::npos);
}

TEST_F(SCRLGameInfoBundle, ContentNamesNeverHoldAFolder) {
    // A score that could be found is in place, so the -1 below can only come from the content
    // name.
    touch(".xml");
    // The explicit length 5 keeps the NUL and the x after it; without it the string would end at
    // "zml".
    const std::string names[] = {"a/b", "../zmlLesson", "x..y", "/abs", "a\\b", std::string("zml\0x", 5)};
    for (const std::string& name : names) {
        record_.contentName = name;
        record_.scorePath = "old.xml";
        EXPECT_EQ(detect(), -1) << name;
        EXPECT_TRUE(record_.scorePath.empty()) << name;
        EXPECT_TRUE(record_.bundlePath.empty()) << name;
    }
    // Single dots are allowed; it is ".." that is refused above.
    EXPECT_TRUE(SCRLGameInfo::isPlainContentName("zmlLesson.v2"));
}

TEST_F(SCRLGameInfoBundle, PageImages) {
    // The first page may be unnumbered or 0, and the list then goes on from 1. With ".jpg",
    // "0.jpg" and "1.png" the unnumbered file takes the first place, "0.jpg" is left out and
    // "1.png" follows. For one number jpg comes before png, and a page after a gap is not reached.
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> images;
    } cases[] = {
        {"numbered from 1, mixed types", {"1.png", "2.jpg", "3.png"}, {"1.png", "2.jpg", "3.png"}},
        {"the first gap ends the list", {"1.jpg", "2.jpg", "4.jpg"}, {"1.jpg", "2.jpg"}},
        {"unnumbered first page wins over 0", {".jpg", "0.jpg", "1.png"}, {".jpg", "1.png"}},
        {"png without a number", {".png", "1.png"}, {".png", "1.png"}},
        {"numbered from 0", {"0.png", "1.png"}, {"0.png", "1.png"}},
        {"jpg before png", {"1.png", "2.jpg", "2.png"}, {"1.png", "2.jpg"}},
        {"no images", {}, {}},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        touch(".xml");
        for (const std::string& f : c.files) touch(f);
        EXPECT_EQ(detect(), static_cast<int32_t>(c.images.size())) << c.name;
        EXPECT_EQ(record_.getImageNames(), paths(c.images)) << c.name;
        EXPECT_EQ(record_.bundlePath, base()) << c.name;
        EXPECT_EQ(record_.hasImages(), !c.images.empty()) << c.name;
        EXPECT_EQ(record_.imageCount(), static_cast<int32_t>(c.images.size())) << c.name;
        // Names outside the list are empty texts.
        EXPECT_EQ(record_.getImageName(-1), "") << c.name;
        EXPECT_EQ(record_.getImageName(record_.imageCount()), "") << c.name;
        // Without images the expected list has no element 0 to compare with.
        if (!c.images.empty()) {
            EXPECT_EQ(record_.getImageName(0), paths(c.images)[0]) << c.name;
        }
        // The message must appear exactly when the list is empty, so both directions are checked
        // at once.
        EXPECT_EQ(printed_.find("Cannot detect image files\n") != std::string::npos, c.images.empty()) << c.name;
    }
}

TEST_F(SCRLGameInfoBundle, FixtureBundle) {
    // Only the record is pointed at the fixtures; TearDown still removes dir_, so the fixture
    // files stay.
    record_.bundleBase = std::string(VL_FIXTURES_DIR) + "/zml/bundle/zmlLesson";
    EXPECT_EQ(detect(), 2);
    EXPECT_EQ(record_.getScorePath(), record_.bundleBase + ".xml");
    EXPECT_EQ(record_.getImageName(0), record_.bundleBase + "1.png");
    EXPECT_EQ(record_.getImageName(1), record_.bundleBase + "2.png");
    // The voice is left unset and is dumped as -1. The dump numbers pages from P00, although the
    // files here start at 1.
    record_.part = 1;
    record_.staff = 0;
    ::testing::internal::CaptureStdout();
    record_.print();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string expected = "BUNDLE: " + record_.bundleBase + "\n   XML: " + record_.bundleBase +
                                 ".xml\n   P00: " + record_.bundleBase + "1.png\n   P01: " + record_.bundleBase +
                                 "2.png\n  PART1, STAFF0, VOICE-1\n";
    EXPECT_EQ(printed, expected);
}

TEST_F(SCRLGameInfoBundle, FileProbe) {
    touch(".xml");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(SCRLGameInfo::fileExists(base() + ".xml"));
    EXPECT_FALSE(SCRLGameInfo::fileExists(dir_.string())) << "a folder";
    EXPECT_FALSE(SCRLGameInfo::fileExists(base() + ".mxl"));
    // Read as a C string this path ends at the NUL and names the existing ".xml" file, so the
    // probe has to look at the full length.
    std::string withNul = base() + ".xml";
    withNul.push_back('\0');
    withNul += ".png";
    EXPECT_FALSE(SCRLGameInfo::fileExists(withNul)) << "a NUL inside would probe a shorter path";
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Position 0: the path is announced before anything else is printed.
    EXPECT_EQ(printed.find("opening file: " + base() + ".xml"), 0u);
    EXPECT_NE(printed.find("file " + base() + ".mxl NOT FOUND"), std::string::npos);
}

}  // namespace
