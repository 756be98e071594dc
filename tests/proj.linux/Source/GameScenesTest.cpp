// The lesson's title as the application's pages name a take: the layout's,
// or a zml score's own when its layout has none.
#include "GameScenes.h"

#include "SCRLGameInfo.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

// Two score files are written, then each row calls lessonTitle. A layout title that is not empty
// wins. The score's own title counts only when the record is marked zml, and a score that can't
// give one yields an empty string, not an error.
TEST(GameScenes, ALessonIsNamedByItsLayoutOrItsZmlScoresOwnTitle)
{
    const std::string folder = ::testing::TempDir() + "/game-scenes-" + std::to_string(getpid());
    fs::create_directories(folder);
    const std::string ode = folder + "/zmlode.xml";
    std::ofstream(ode) << "<?xml version=\"1.0\"?><root><config/><score count_page=\"0\" title=\"Ode to Joy\"/></root>";
    const std::string broken = folder + "/broken.xml";
    // The text breaks off inside an attribute, so the file exists but is not well-formed XML. The
    // temporary stream closes at the end of the statement, before lessonTitle opens the file.
    std::ofstream(broken) << "<root><score title=";

    struct Case {
        const char* what;
        std::string layoutTitle;
        bool zml;
        std::string scorePath;
        std::string title;
    };
    const Case cases[] = {
        {"a MusicXML layout's title", "Study in A Minor", false, ode, "Study in A Minor"},
        {"a zml layout's title, when it has one", "Layout", true, ode, "Layout"},
        {"a zml score's own title", "", true, ode, "Ode to Joy"},
        {"a MusicXML lesson without a title", "", false, ode, ""},
        {"a zml score that cannot be read", "", true, broken, ""},
        {"a zml score that is gone", "", true, folder + "/gone.xml", ""},
        {"no score file", "", true, "", ""},
    };
    for (const Case& c : cases) {
        SCRLGameInfo record;
        record.zmlScore = c.zml;
        record.scorePath = c.scorePath;
        // Keeps whatever the call prints to stderr out of the test output. gtest allows one stderr
        // capture at a time, so each round must end its own.
        testing::internal::CaptureStderr();
        EXPECT_EQ(lessonTitle(c.layoutTitle, record), c.title) << c.what;
        testing::internal::GetCapturedStderr();
    }
    fs::remove_all(folder);
}
