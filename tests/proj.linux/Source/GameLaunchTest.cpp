// The score game's launch without the window: the launch record from the
// page's arguments, the addresses and local names of the lesson's files,
// the refused content names and stems, and the downloads (with stand-in
// hooks, and against the fake lesson site with the real downloader).
#include "GameLaunch.h"

#include "FakeLessonSite.h"
#include "VLTestSupport.h"
#include "WFFileUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the JSON text through decodeScriptCall(), so that plans are made from decoded arguments and
// not from hand-built ones. The check is an EXPECT because an ASSERT can only stand in a function
// that returns void; after a failed decode the caller still gets whatever the call holds.
ScriptArguments argumentsOf(const std::string& json)
{
    ScriptCall call;
    std::string error;
    EXPECT_TRUE(decodeScriptCall("m", json, call, &error)) << json << ": " << error;
    return call.arguments;
}

// "[\"u\", \"s\", \"name\", \"stem\", 4, 5, 106, 107, ...]": the four texts,
// then the integers 100 + index for indexes 4 to count - 1 (4 and 5 as
// themselves).
std::string launchArguments(int count, const std::string& name = "lesson",
                            const std::string& stem = "http://127.0.0.1:1/courses/lesson")
{
    // The four texts are written whatever the count is, so a count below 4 still gives four
    // arguments. A count of 7 ends in "4, 5, 106]". As a value names its own index, a field filled
    // from the wrong argument shows at once in the failure message.
    std::string json = "[\"user-1\", \"song-2\", \"" + name + "\", \"" + stem + "\"";
    for (int index = 4; index < count; ++index)
        json += ", " + std::to_string(index < 6 ? index : 100 + index);
    return json + "]";
}

// Gives each test its own scratch folder and the Downloads folder path that the planner is
// expected to use. Names are appended to that path directly, so the tests rely on it ending in a
// separator.
class GameLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run at the same time in separate
        // folders.
        scratch = ::testing::TempDir() + "/launch-" + info->name() + "-" + std::to_string(getpid());
        // A process id can come round again, so leftovers of an earlier run under the same name
        // are cleared before the folder is made.
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        // Set before the Downloads folder is asked for, so that a path taken from the cache home
        // lies inside the scratch folder. The final 1 replaces a value from the environment or
        // from the test before. TearDown() does not unset it; the next SetUp() points it to a new
        // folder.
        setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        narrowPath(getDownloadFolderPath(), downloads);
    }
    void TearDown() override { fs::remove_all(scratch); }

    // The plan, and what planning printed.
    bool plan(const std::string& json, bool zml, GameLaunchPlan& out, std::string* refusal = nullptr,
              std::string* printed = nullptr)
    {
        ::testing::internal::CaptureStdout();
        // The result is kept until the capture has been closed, on refusal as on success. An early
        // return between the two would leave stdout captured for the tests that follow.
        const bool planned = planGameLaunch(argumentsOf(json), zml, out, refusal);
        const std::string text = ::testing::internal::GetCapturedStdout();
        if (printed)
            *printed = text;
        return planned;
    }

    std::string scratch;
    std::string downloads;
};

} // namespace

TEST_F(GameLaunchTest, TheRecordByArgumentCount)
{
    // The value each field holds after a launch with that many arguments:
    // 100 + the argument's index when it was read, the default otherwise.
    struct Case {
        int count;
        int lastRead;  // the highest index read into the record
    };
    // Arguments are read in groups that open at certain counts. With 7 the group up to index 8
    // opens, though only index 6 is there; with 10 the group up to 22 opens; 24, 25 and 26 add one
    // index each. The counts 7, 9 and 10 thus test groups that are open but not filled, and 23 one
    // that is filled to its end.
    const Case cases[] = {{6, 5}, {7, 8}, {9, 8}, {10, 22}, {23, 22}, {24, 23}, {25, 24}, {26, 25}};
    for (const Case& c : cases) {
        GameLaunchPlan out;
        std::string printed;
        ASSERT_TRUE(plan(launchArguments(c.count), false, out, nullptr, &printed)) << c.count;
        const SCRLGameInfo& r = out.record;
        // An index counts as read when its group is open and the argument exists. With 7
        // arguments, index 6 passes both conditions and gives 106, while index 7 is within the
        // group (7 <= 8) but not present (7 < 7 is false), so the fallback is expected.
        const auto expected = [&c](int index, int fallback) { return index <= c.lastRead && index < c.count ? 100 + index : fallback; };
        SCOPED_TRACE(std::to_string(c.count) + " arguments");
        EXPECT_EQ(r.tag, SCRLGameInfo::kTag);
        EXPECT_EQ(r.userId, "user-1");
        EXPECT_EQ(r.songId, "song-2");
        EXPECT_EQ(r.contentName, "lesson");
        EXPECT_EQ(r.urlStem, "http://127.0.0.1:1/courses/lesson");
        EXPECT_EQ(r.options, 4);
        EXPECT_EQ(r.kind, 5);
        EXPECT_EQ(r.part, expected(6, -1));
        EXPECT_EQ(r.staff, expected(7, -1));
        EXPECT_EQ(r.voice, expected(8, -1));
        // The default here is -10, not the -1 of its neighbours, so a -1 would be taken for a
        // given value.
        EXPECT_EQ(r.forceModeAssessment, expected(9, -10));
        EXPECT_EQ(r.firstMeasure, expected(10, -1));
        EXPECT_EQ(r.lastMeasure, expected(11, -1));
        // The order matters: entry i has to be the field filled from argument 12 + i, which covers
        // the indexes 12 to 21. A new force field in the middle would shift every later
        // expectation.
        const int32_t forced[] = {r.forceTempo,           r.forceMuteReference,     r.forceMuteAccompaniment,
                                  r.forceHideCursor,      r.forceHideFrameIndicator, r.forceMuteMetronome,
                                  r.forceLimitOfAttempts, r.forceAudioRecording,    r.forceCameraSnapShots,
                                  r.forceVideoRecording};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(forced[i], expected(12 + i, -1)) << "force value at argument " << 12 + i;
        EXPECT_EQ(r.autoSubmit, expected(22, -1));
        EXPECT_EQ(r.assignmentId, expected(23, -1));
        EXPECT_EQ(r.forceOctaveTolerance, expected(24, -1));
        EXPECT_EQ(r.countdown, expected(25, -1));
        EXPECT_FALSE(r.zmlScore);
        EXPECT_EQ(r.touchYOffset, 0.0f);
        EXPECT_EQ(r.bundleBase, downloads + "lesson");
        // The routine's lines.
        EXPECT_EQ(printed.find("[arguments count] >= 7\n") != std::string::npos, c.count >= 7) << printed;
        // Both sides are bools, so the line has to be there from 10 arguments on and has to be
        // absent below that.
        EXPECT_EQ(printed.find("[arguments count] >= 10\n") != std::string::npos, c.count >= 10) << printed;
        // The text says 26 from 10 arguments on, whatever the real count is.
        EXPECT_EQ(printed.find("26 launchGame values\n") != std::string::npos, c.count >= 10) << printed;
        // The two lines are searched as one string, which also fixes their order and that nothing
        // is printed between them.
        EXPECT_NE(printed.find("Game name is lesson\nWRITE TO: " + downloads + "lesson\n"), std::string::npos)
            << printed;
    }
}

TEST_F(GameLaunchTest, MissingArgumentsKeepTheDefaults)
{
    // Fewer than 6, and counts between the steps: what is absent stays as
    // the record was made.
    struct Case {
        const char* json;
        int kind;
        int options;
        int voice;
        int forceTempo;
    };
    // The third row has 8 arguments, so part and staff are given but index 8 is not, and voice
    // stays -1. The fourth has 13: index 8 is the 3 in voice, index 9 the -10, and index 12, the
    // last, is the 90 in forceTempo. The first row stops before the stem, so options and kind keep
    // their 0.
    const Case cases[] = {
        {R"(["u", "s", "name"])", 0, 0, -1, -1},
        {R"(["u", "s", "name", "http://h/x", 3])", 0, 3, -1, -1},
        {R"(["u", "s", "name", "http://h/x", 3, 6, 1, 2])", 6, 3, -1, -1},
        {R"(["u", "s", "name", "http://h/x", 3, 6, 1, 2, 3, -10, 1, 2, 90])", 6, 3, 3, 90},
    };
    for (const Case& c : cases) {
        GameLaunchPlan out;
        ASSERT_TRUE(plan(c.json, false, out)) << c.json;
        EXPECT_EQ(out.record.kind, c.kind) << c.json;
        EXPECT_EQ(out.record.options, c.options) << c.json;
        EXPECT_EQ(out.record.voice, c.voice) << c.json;
        EXPECT_EQ(out.record.forceTempo, c.forceTempo) << c.json;
        // Its argument would be index 13, which even the longest row does not reach.
        EXPECT_EQ(out.record.forceMuteReference, -1) << c.json;
    }
}

TEST_F(GameLaunchTest, AddressesAndLocalNames)
{
    struct Case {
        bool zml;
        const char* name;
        const char* stem;
        const char* content;
        const char* scoreAddress;
        const char* page2Address;
        bool download;
    };
    const Case cases[] = {
        {true, "abc", "https://media.example/courses/abc", "zmlabc", "https://media.example/courses/zmlabc.xml",
         "https://media.example/courses/abc2.png", true},
        {false, "abc", "https://media.example/courses/abc", "abc", "https://media.example/courses/abc.xml",
         "https://media.example/courses/abc2.png", true},
        // A stem without '/': its address is formed, but it is no web
        // address and nothing is fetched from it.
        {true, "abc", "abc", "zmlabc", "zmlabc.xml", "abc2.png", false},
        {true, "abc", "HTTP://h/a/", "zmlabc", "HTTP://h/a/zml.xml", "HTTP://h/a/2.png", true},
        {false, "abc", "file:///etc/abc", "abc", "file:///etc/abc.xml", "file:///etc/abc2.png", false},
        {false, "abc", "ftp://h/abc", "abc", "ftp://h/abc.xml", "ftp://h/abc2.png", false},
        {false, "abc", "", "abc", ".xml", "2.png", false},
    };
    for (const Case& c : cases) {
        GameLaunchPlan out;
        const std::string json = std::string("[\"u\", \"s\", \"") + c.name + "\", \"" + c.stem + "\", 0, 0]";
        ASSERT_TRUE(plan(json, c.zml, out)) << json;
        EXPECT_EQ(out.record.contentName, c.content) << json;
        EXPECT_EQ(out.record.zmlScore, c.zml) << json;
        EXPECT_EQ(out.record.urlStem, c.stem) << "the stem is kept without \"zml\"";
        EXPECT_EQ(out.scoreAddress, c.scoreAddress) << json;
        EXPECT_EQ(out.scoreName, std::string(c.content) + ".xml") << json;
        // The plan lists all 98 possible pages, even when nothing will be downloaded; how many
        // exist shows only during the downloads. The ASSERT guards the fixed indexes below. Page n
        // stands at index n - 1, so index 97 is "98.png".
        ASSERT_EQ(out.pages.size(), 98u);
        EXPECT_EQ(out.pages[0].name, std::string(c.content) + "1.png");
        EXPECT_EQ(out.pages[1].address, c.page2Address) << json;
        EXPECT_EQ(out.pages[1].name, std::string(c.content) + "2.png");
        EXPECT_EQ(out.pages[97].name, std::string(c.content) + "98.png");
        EXPECT_EQ(out.download, c.download) << json;
        EXPECT_EQ(out.record.bundleBase, downloads + c.content) << json;
    }
}

TEST_F(GameLaunchTest, RefusedContentNames)
{
    // 255 bytes is the usual limit for one file name on Linux. The room is measured with the
    // longest ending, so 249 + 6 just fits, one more letter does not, and neither does "zml" in
    // front, which makes 258.
    const std::string longest(249, 'a');  // + "98.png" = 255 bytes
    struct Case {
        std::string name;
        bool zml;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"", false, false},
        {"", true, false},
        {".", false, false},
        {"..", false, false},
        {"..", true, false},  // "zml.." holds ".."
        {"a..b", false, false},
        {"a..b", true, false},
        {"../x", false, false},
        {"/etc/passwd", false, false},
        {"a/b", true, false},
        {"a\\\\b", false, false},  // one backslash once decoded
        {"a\\u0000b", false, false},
        {std::string(256, 'a'), false, false},
        {longest, false, true},
        {longest + "a", false, false},
        {longest, true, false},  // "zml" makes it too long
        {"lesson-1 \xC3\xA9", false, true},
        {".hidden", false, true},
        {"a\\n/b\\u0007", false, false},  // control characters in the refusal's line
    };
    for (const Case& c : cases) {
        GameLaunchPlan out;
        // A mark to recognise later: if planning wrote into the plan before it refused the name,
        // this text would be gone.
        out.scoreName = "untouched";
        std::string refusal;
        std::string printed;
        const std::string json = "[\"u\", \"s\", \"" + c.name + "\", \"http://h/x\", 0, 0]";
        const bool planned = plan(json, c.zml, out, &refusal, &printed);
        EXPECT_EQ(planned, c.accepted) << json << " zml " << c.zml;
        if (planned)
            continue;
        // rfind() with position 0 can match only at the start, so this asks whether the refusal
        // begins with the text.
        EXPECT_EQ(refusal.rfind("LaunchGame: refused the content name \"", 0), 0u) << refusal;
        EXPECT_NE(refusal.find("nothing is downloaded or launched"), std::string::npos) << refusal;
        // The name with "\n" and a control character in it must not break the message in two,
        // since the refusal is meant as a single line.
        EXPECT_EQ(refusal.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(printed, "") << "a refused launch prints nothing of its own";
        EXPECT_EQ(out.scoreName, "untouched") << "the plan is left alone";
    }
}

namespace {

// Stand-in hooks: a Downloads folder of names, a server of addresses
// (anything else it answers 404), and addresses whose transfer fails
// otherwise.
struct FakeDownloads {
    std::set<std::string> present;
    std::set<std::string> served;
    std::map<std::string, FileFetch> failing;
    std::vector<std::string> asked;
    // Below zero the launch is never abandoned; otherwise it counts as abandoned once that many
    // transfers have been asked for.
    int abandonAfter = -1;

    // The hooks point back to this object, so it has to outlive them and must not be moved while
    // they are in use. They change it as they run: the tests read asked and present afterwards.
    LessonDownloadHooks hooks()
    {
        LessonDownloadHooks h;
        h.present = [this](const std::string& name) { return present.count(name) > 0; };
        h.fetch = [this](const std::string& address, const std::string& name) {
            // Noted before the outcome is known, so failed transfers are in the list too. An
            // address in failing wins over the same address in served, which lets a test serve a
            // whole lesson and break a single file of it.
            asked.push_back(address);
            if (failing.count(address))
                return failing.at(address);
            if (!served.count(address))
                return FileFetch::failed(WFTransferFailure::HttpStatus, 404);
            // A fetched file is present from now on, as it would be on disk, so a later question
            // for the same name is answered with yes.
            present.insert(name);
            return FileFetch::fetched();
        };
        h.abandoned = [this] { return abandonAfter >= 0 && static_cast<int>(asked.size()) >= abandonAfter; };
        return h;
    }
};

// Makes a plan for tests that are about the downloads, with options and kind 0, and drops what
// planning prints. A refused name fails the test through the EXPECT, but the plan is still
// returned as it was made.
GameLaunchPlan planFor(const std::string& content, const std::string& stem, bool zml = false)
{
    GameLaunchPlan plan;
    ::testing::internal::CaptureStdout();
    const std::string json = "[\"u\", \"s\", \"" + content + "\", \"" + stem + "\", 0, 0]";
    EXPECT_TRUE(planGameLaunch(argumentsOf(json), zml, plan, nullptr));
    ::testing::internal::GetCapturedStdout();
    return plan;
}

} // namespace

TEST_F(GameLaunchTest, DownloadOrderAndStoppingRule)
{
    const std::string stem = "http://h/c/abc";
    struct Case {
        const char* what;
        std::set<std::string> present;
        std::set<std::string> served;
        std::vector<std::string> asked;
    };
    // The expected lists end with the first page the server does not have, because only the 404
    // tells that the pages are over. In the last row page 2 is in place: the requests go from page
    // 1 to 3, and then 4 is asked for and missing.
    const std::vector<Case> cases = {
        {"a fresh lesson of two pages",
         {},
         {"http://h/c/zmlabc.xml", stem + "1.png", stem + "2.png"},
         {"http://h/c/zmlabc.xml", stem + "1.png", stem + "2.png", stem + "3.png"}},
        {"page 3 missing on the server: page 4 is never asked for",
         {},
         {"http://h/c/zmlabc.xml", stem + "1.png", stem + "2.png", stem + "4.png"},
         {"http://h/c/zmlabc.xml", stem + "1.png", stem + "2.png", stem + "3.png"}},
        {"a second launch asks only for the first missing page",
         {"zmlabc.xml", "zmlabc1.png", "zmlabc2.png"},
         {"http://h/c/zmlabc.xml", stem + "1.png", stem + "2.png"},
         {stem + "3.png"}},
        {"a score that cannot be had ends the downloads: no page is asked for",
         {},
         {stem + "1.png"},
         {"http://h/c/zmlabc.xml"}},
        {"a present page is skipped, not fetched again",
         {"zmlabc2.png"},
         {"http://h/c/zmlabc.xml", stem + "1.png", stem + "3.png"},
         {"http://h/c/zmlabc.xml", stem + "1.png", stem + "3.png", stem + "4.png"}},
    };
    for (const Case& c : cases) {
        FakeDownloads fake;
        fake.present = c.present;
        fake.served = c.served;
        // The temporary plan lives until the call is over, and the hooks refer to the fake
        // declared above it, so both last long enough.
        const LessonFetchOutcome outcome = downloadLessonFiles(planFor("abc", stem, true), fake.hooks());
        EXPECT_EQ(fake.asked, c.asked) << c.what;
        // Files already in place are not counted: in the second launch only the request for page 3
        // is, so tried is 1.
        EXPECT_EQ(outcome.tried, static_cast<int>(c.asked.size())) << c.what;
    }
}

// What the downloads tell the window as they go: the file under way out of
// those the launch fetches (known once the score is in and says its pages),
// the page asked for, one looked for beyond the score's pages, and the
// score's title.
TEST_F(GameLaunchTest, TheDownloadsSayWhereTheyStand)
{
    const std::string stem = "http://h/c/abc";
    const std::string score = "http://h/c/zmlabc.xml";
    // file, files, page, beyond the pages, title
    using Steps = std::vector<std::tuple<int, int, int, bool, std::string>>;
    struct Case {
        const char* what;
        std::set<std::string> present;
        std::set<std::string> served;
        int pages;  // what the score says, once it is in (0: nothing)
        Steps steps;
    };
    // For a fresh lesson of two pages the total is 3, the score and both pages. It is 0 in the
    // first step, before the score can be read. The search for page 3 is file 4 of 3 and marked as
    // beyond the pages. With only page 2 missing the total is 1, as files in place are left out.
    // When the score gives no page count, the total stays 0 and no page is marked as beyond.
    const std::vector<Case> cases = {
        {"a fresh lesson of two pages",
         {},
         {score, stem + "1.png", stem + "2.png"},
         2,
         {{1, 0, 0, false, ""}, {2, 3, 1, false, "Abc"}, {3, 3, 2, false, "Abc"}, {4, 3, 3, true, "Abc"}}},
        {"the score there, page 2 missing",
         {"zmlabc.xml", "zmlabc1.png"},
         {stem + "2.png"},
         2,
         {{1, 1, 2, false, "Abc"}, {2, 1, 3, true, "Abc"}}},
        {"a score that says nothing of its pages",
         {},
         {score, stem + "1.png"},
         0,
         {{1, 0, 0, false, ""}, {2, 0, 1, false, "Abc"}, {3, 0, 2, false, "Abc"}}},
        {"no score: nothing more is fetched", {}, {stem + "1.png"}, 2, {{1, 0, 0, false, ""}}},
    };
    for (const Case& c : cases) {
        FakeDownloads fake;
        fake.present = c.present;
        fake.served = c.served;
        LessonDownloadHooks hooks = fake.hooks();
        int glances = 0;
        // Stands in for reading the title and page count out of the stored score. It is asked by
        // the local name, and the count shows that the score is not read again for each page.
        hooks.glance = [&](const std::string& name) {
            ++glances;
            EXPECT_EQ(name, "zmlabc.xml");
            return LessonGlance{"Abc", c.pages};
        };
        Steps told;
        hooks.step = [&told](const LessonFetchStep& step) {
            told.emplace_back(step.file, step.files, step.page, step.beyondPages, step.title);
        };
        downloadLessonFiles(planFor("abc", stem, true), hooks);
        EXPECT_EQ(told, c.steps) << c.what;
        // At most one and not exactly one, because in the row without a score there is nothing to
        // glance at.
        EXPECT_LE(glances, 1) << c.what << ": the score is glanced at once";
    }
}

TEST_F(GameLaunchTest, AtMost98PagesAndNothingFromOtherStems)
{
    // The server has 120 pages, more than the limit, so it is the limit and not a 404 that ends
    // the requests.
    FakeDownloads all;
    all.served.insert("http://h/p.xml");
    for (int page = 1; page <= 120; ++page)
        all.served.insert("http://h/p" + std::to_string(page) + ".png");
    downloadLessonFiles(planFor("p", "http://h/p"), all.hooks());
    ASSERT_EQ(all.asked.size(), 99u) << "the score and 98 pages";
    EXPECT_EQ(all.asked.back(), "http://h/p98.png");
    EXPECT_FALSE(all.present.count("p99.png"));

    for (const char* stem : {"file:///tmp/p", "p", "ftp://h/p", "javascript:x"}) {
        FakeDownloads none;
        // Page 1 is on offer even for these stems, so an empty list of requests comes from the
        // stem being turned down and not from a missing file.
        none.served.insert(std::string(stem) + "1.png");
        const LessonFetchOutcome outcome = downloadLessonFiles(planFor("p", stem), none.hooks());
        EXPECT_EQ(outcome.tried, 0) << stem;
        EXPECT_FALSE(outcome.failed) << stem << ": the files in place are used as they are";
        EXPECT_TRUE(none.asked.empty()) << stem;
    }

    // Abandoned after two transfers: nothing more is asked for, and the
    // launch that left is told of no failure.
    FakeDownloads left;
    left.served = all.served;
    // The score and page 1 make two requests. The question whether the launch has left is then
    // answered with yes, and page 2 is not asked for although it is served.
    left.abandonAfter = 2;
    EXPECT_FALSE(downloadLessonFiles(planFor("p", "http://h/p"), left.hooks()).failed);
    EXPECT_EQ(left.asked.size(), 2u);
}

// When the lesson's files could not be had, and when a page that is not
// there merely ends the pages: the score in any way, a page within the
// lesson's pages for any reason but a status that says the server has no
// such file, no page at all; not a page beyond the score's pages, nor a
// transfer stopped because the launch left.
TEST_F(GameLaunchTest, WhenALessonCouldNotBeFetched)
{
    const std::string stem = "http://h/c/abc";
    const std::string score = "http://h/c/zmlabc.xml";
    // Leaves out the text of the failure, so the expected words for a status can come from the
    // number alone.
    const auto status = [](long code) { return FileFetch::failed(WFTransferFailure::HttpStatus, code); };
    const FileFetch broken = FileFetch::failed(WFTransferFailure::Broken, 0, "transfer closed");
    const FileFetch stalled = FileFetch::failed(WFTransferFailure::TimedOut, 0, "Operation too slow");
    const FileFetch unreachable = FileFetch::failed(WFTransferFailure::NotReached, 0, "Connection refused");
    const FileFetch full = FileFetch::failed(WFTransferFailure::NotStored, 0, "No space left on device");
    const FileFetch stopped = FileFetch::failed(WFTransferFailure::Stopped);
    struct Case {
        const char* what;
        std::set<std::string> present;
        std::map<std::string, FileFetch> failing;
        int pages;  // what the score says (0: nothing)
        bool failed;
        int page;  // of the file that failed
        std::string words;
    };
    // The same page can end in two ways: page 2 of 2 answered 404 just ends the pages, but
    // answered 503 or cut off it fails the lesson. Without a page count a broken page 2 still
    // fails a fresh lesson, whereas an unreachable page 3 does not when the score and two pages
    // were in place before. Page 1 is different: a 404 there leaves no page at all and is a
    // failure.
    const std::vector<Case> cases = {
        {"the score answered 404", {}, {{score, status(404)}}, 2, true, 0,
         "the lesson site does not have this lesson's score (it answered 404)"},
        {"the score answered 500", {}, {{score, status(500)}}, 2, true, 0,
         "the lesson site had a fault and could not send it (it answered 500)"},
        {"the score's connection closed", {}, {{score, broken}}, 2, true, 0, "the lesson site stopped sending it"},
        {"the score stalled", {}, {{score, stalled}}, 2, true, 0, "the lesson site took too long to send it"},
        {"the site out of reach", {}, {{score, unreachable}}, 2, true, 0, "the lesson site could not be reached"},
        {"the score not written", {}, {{score, full}}, 2, true, 0,
         "it could not be saved in the Downloads folder (No space left on device)"},
        {"page 2 broken", {}, {{stem + "2.png", broken}}, 2, true, 2, "the lesson site stopped sending it"},
        {"page 2 answered 503", {}, {{stem + "2.png", status(503)}}, 2, true, 2,
         "the lesson site had a fault and could not send it (it answered 503)"},
        {"page 2 of a score that says nothing of its pages, broken", {}, {{stem + "2.png", broken}}, 0, true, 2,
         "the lesson site stopped sending it"},
        {"page 2 answered 404: the pages end", {}, {{stem + "2.png", status(404)}}, 2, false, 0, ""},
        {"page 2 answered 410: the pages end", {}, {{stem + "2.png", status(410)}}, 2, false, 0, ""},
        {"page 2 answered 403: the pages end", {}, {{stem + "2.png", status(403)}}, 2, false, 0, ""},
        {"the page beyond the lesson's broken", {}, {{stem + "3.png", broken}}, 2, false, 0, ""},
        {"the page beyond the lesson's answered 500", {}, {{stem + "3.png", status(500)}}, 2, false, 0, ""},
        {"a lesson in place, the site out of reach, its pages not said",
         {"zmlabc.xml", "zmlabc1.png", "zmlabc2.png"}, {{stem + "3.png", unreachable}}, 0, false, 0, ""},
        {"a lesson in place, the site out of reach, its pages said",
         {"zmlabc.xml", "zmlabc1.png", "zmlabc2.png"}, {{stem + "3.png", unreachable}}, 2, false, 0, ""},
        {"no page at all", {}, {{stem + "1.png", status(404)}}, 2, true, 1,
         "the lesson site does not have page 1 (it answered 404)"},
        {"page 1 out of reach", {}, {{stem + "1.png", unreachable}}, 0, true, 1, "the lesson site could not be reached"},
        {"the score's transfer stopped by the launch", {}, {{score, stopped}}, 2, false, 0, ""},
        {"page 2's transfer stopped by the launch", {}, {{stem + "2.png", stopped}}, 2, false, 0, ""},
    };
    for (const Case& c : cases) {
        FakeDownloads fake;
        fake.present = c.present;
        // Every row starts from a complete lesson of two pages, and its failing entry takes one
        // file away. Page 3 is not served, so it answers 404 unless the row says otherwise.
        fake.served = {score, stem + "1.png", stem + "2.png"};
        fake.failing = c.failing;
        LessonDownloadHooks hooks = fake.hooks();
        hooks.glance = [&c](const std::string&) { return LessonGlance{"Abc", c.pages}; };
        const LessonFetchOutcome outcome = downloadLessonFiles(planFor("abc", stem, true), hooks);
        EXPECT_EQ(outcome.failed, c.failed) << c.what;
        // For a launch that did not fail, the page and words in the row are fillers and are not
        // compared.
        if (!c.failed)
            continue;
        EXPECT_EQ(outcome.page, c.page) << c.what;
        // Page 0 stands for the score, whose address has "zml" in it; a page's address is the
        // plain stem with its number.
        EXPECT_EQ(outcome.address, c.page == 0 ? score : stem + std::to_string(c.page) + ".png") << c.what;
        // Each row has exactly one failing entry, so the first is the one that matters. noPages is
        // expected only when the server itself answered for page 1; when the site is out of reach,
        // nothing is known about its pages.
        const bool missing = c.failing.begin()->second.failure.kind == WFTransferFailure::HttpStatus;
        EXPECT_EQ(outcome.noPages, c.page == 1 && missing) << c.what;
        // The second argument appears only in the sentence about what the site does not have; the
        // other sentences say "it" and ignore the name.
        EXPECT_EQ(fetchFailureWords(outcome.why, c.page == 0 ? "this lesson's score" : "page " + std::to_string(c.page)),
                  c.words)
            << c.what;
        if (c.page == 0) {
            EXPECT_EQ(fake.asked, std::vector<std::string>{score}) << c.what << ": nothing more after the score";
        }
    }
}

// An error status in a guitarist's words, the status itself in brackets:
// what the site does not have, a fault of its own, or a refusal.
TEST(FetchFailureWords, AnErrorStatusSaysWhatTheSiteMeant)
{
    // Three groups: 403, 404 and 410 mean that the file is not there, 500 to 599 a fault of the
    // site, and everything else a refusal. The rows 599 and 600 mark the upper edge of the second
    // group.
    const struct {
        int status;
        const char* words;
    } cases[] = {
        {404, "the lesson site does not have page 2 of this lesson (it answered 404)"},
        {410, "the lesson site does not have page 2 of this lesson (it answered 410)"},
        {403, "the lesson site does not have page 2 of this lesson (it answered 403)"},
        {500, "the lesson site had a fault and could not send it (it answered 500)"},
        {503, "the lesson site had a fault and could not send it (it answered 503)"},
        {599, "the lesson site had a fault and could not send it (it answered 599)"},
        {401, "the lesson site refused to send it (it answered 401)"},
        {400, "the lesson site refused to send it (it answered 400)"},
        {429, "the lesson site refused to send it (it answered 429)"},
        {600, "the lesson site refused to send it (it answered 600)"},
    };
    for (const auto& c : cases) {
        // The text given here does not turn up in the expected words, unlike that of a file that
        // could not be saved, where it is the part in brackets.
        const DownloadFailure failure{WFTransferFailure::HttpStatus, c.status, "HTTP status"};
        EXPECT_EQ(fetchFailureWords(failure, "page 2 of this lesson"), c.words) << c.status;
    }
}

// The real downloader against the fake site, into the Downloads folder.
TEST_F(GameLaunchTest, LessonFilesFromTheFakeSite)
{
    vltest::FakeLessonSite site;
    std::string error;
    const std::string media = scratch + "/media";
    fs::create_directories(media + "/courses");
    const std::string bundle = std::string(VL_FIXTURES_DIR) + "/zml/bundle/";
    fs::copy_file(bundle + "zmlLesson.xml", media + "/courses/zmlLesson.xml");
    // On the server the pages have no "zml" in front, so the fixture files are renamed as they are
    // copied, and the download has to put the prefix back.
    fs::copy_file(bundle + "zmlLesson1.png", media + "/courses/Lesson1.png");
    fs::copy_file(bundle + "zmlLesson2.png", media + "/courses/Lesson2.png");
    // With page 4 there and page 3 not, a downloader that went on after the gap would leave a
    // zmlLesson4.png behind.
    fs::copy_file(bundle + "zmlLesson2.png", media + "/courses/Lesson4.png");
    // An ASSERT, because the stem below is built from the address of the running site.
    ASSERT_TRUE(site.start({.folder = scratch + "/site", .media = media}, &error)) << error;
    const std::string stem = site.root() + "media/courses/Lesson";

    // Lists the paths requested from a given position on, so that a second run can be looked at
    // without the requests of the first.
    const auto askedPaths = [&site](size_t from) {
        std::vector<std::string> paths;
        const std::vector<vltest::FakeRequest> requests = site.requests();
        for (size_t i = from; i < requests.size(); ++i)
            paths.push_back(requests[i].path);
        return paths;
    };
    const GameLaunchPlan plan = planFor("Lesson", stem, true);
    ::testing::internal::CaptureStdout();
    downloadLessonFiles(plan, contentDownloaderHooks(plan, {}));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(askedPaths(0), (std::vector<std::string>{"/media/courses/zmlLesson.xml", "/media/courses/Lesson1.png",
                                                       "/media/courses/Lesson2.png", "/media/courses/Lesson3.png"}));
    for (const char* name : {"zmlLesson.xml", "zmlLesson1.png", "zmlLesson2.png"})
        EXPECT_TRUE(fs::is_regular_file(downloads + name)) << name;
    EXPECT_FALSE(fs::exists(downloads + "zmlLesson3.png"));
    EXPECT_FALSE(fs::exists(downloads + "zmlLesson4.png")) << "page 4 comes after the missing page 3";
    // Both files are read as bytes and compared whole, so a short or altered transfer is noticed
    // and not just a missing one.
    std::ifstream score(downloads + "zmlLesson.xml", std::ios::binary);
    std::ostringstream got;
    got << score.rdbuf();
    std::ifstream fixture(bundle + "zmlLesson.xml", std::ios::binary);
    std::ostringstream want;
    want << fixture.rdbuf();
    EXPECT_EQ(got.str(), want.str()) << "the score arrived whole";

    // The same lesson again: only the first missing page is asked for.
    const size_t before = site.requests().size();
    ::testing::internal::CaptureStdout();
    downloadLessonFiles(plan, contentDownloaderHooks(plan, {}));
    ::testing::internal::GetCapturedStdout();
    // The score and pages 1 and 2 are now found in the folder, so the only request is the one that
    // finds the end of the pages.
    EXPECT_EQ(askedPaths(before), std::vector<std::string>{"/media/courses/Lesson3.png"});

    // A score transfer cut short, answered with an error status or out of
    // reach: the lesson could not be fetched, said in the player's words,
    // and nothing of it, whole or partial, is left in the Downloads folder
    // (the next launch fetches it again).
    fs::copy_file(media + "/courses/zmlLesson.xml", media + "/courses/zmlCut.xml");
    // A page that could be fetched lies beside the failing score. If the downloads went on after
    // the failure, it would show up among the leftovers below.
    fs::copy_file(bundle + "zmlLesson1.png", media + "/courses/Cut1.png");
    const struct {
        const char* rule;
        const char* words;
    } failures[] = {
        {R"({"/media/courses/zmlCut.xml": {"truncate": 100}})", "the lesson site stopped sending it"},
        {R"({"/media/courses/zmlCut.xml": {"status": 404}})",
         "the lesson site does not have this lesson's score (it answered 404)"},
        {R"({"/media/courses/zmlCut.xml": {"status": 500}})",
         "the lesson site had a fault and could not send it (it answered 500)"},
        {R"({"/media/courses/zmlCut.xml": {"no_length": true, "stall_after": 50}})",
         "the lesson site took too long to send it"},
    };
    WFTransferLimits limits = wfTransferLimits();
    // The limits apply to transfers outside this test as well, so the old ones are kept to be put
    // back.
    const WFTransferLimits kept = limits;
    // One second is enough for the stalled transfer in the last row to be given up, and keeps the
    // test short.
    limits.lowSpeedSeconds = 1;
    wfSetTransferLimits(limits);
    // One plan serves all the rows: each failed run has to leave the folder without the score, so
    // the next one asks for it again.
    GameLaunchPlan cut = planFor("Cut", site.root() + "media/courses/Cut", true);
    for (const auto& failure : failures) {
        site.script(failure.rule);
        ::testing::internal::CaptureStdout();
        const LessonFetchOutcome outcome = downloadLessonFiles(cut, contentDownloaderHooks(cut, {}));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(outcome.failed) << failure.rule << printed;
        EXPECT_EQ(outcome.page, 0) << failure.rule;
        EXPECT_EQ(fetchFailureWords(outcome.why, "this lesson's score"), failure.words) << failure.rule << printed;
        std::vector<std::string> left;
        // Compares only the start of the name, so a partial file with some further ending is
        // caught as well as "zmlCut.xml".
        for (const auto& entry : fs::directory_iterator(downloads))
            if (entry.path().filename().string().rfind("zmlCut", 0) == 0)
                left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << failure.rule << ": no file of the lesson, whole or partial";
    }
    // Only EXPECT checks stand between the change and this line, so a failed one still gets here.
    // An ASSERT in the loop would leave the test early and the short limit in force for later
    // tests.
    wfSetTransferLimits(kept);
    // The site stopped: out of reach.
    const std::string gone = site.root() + "media/courses/Cut";
    // The address is taken while the site still runs, and only then is it stopped, so the plan
    // points to a port where the server has just gone away.
    site.stop();
    GameLaunchPlan away = planFor("Cut", gone, true);
    ::testing::internal::CaptureStdout();
    const LessonFetchOutcome outcome = downloadLessonFiles(away, contentDownloaderHooks(away, {}));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(outcome.failed);
    // No status can be given here because no answer came, so the words differ from those for a 404
    // or 500.
    EXPECT_EQ(fetchFailureWords(outcome.why, "this lesson's score"), "the lesson site could not be reached");
}
