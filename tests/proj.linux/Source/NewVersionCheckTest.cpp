/*
 * Tests the check for a newer build in two layers. The first two tests call plain functions on
 * tables: one takes a version text and gives the number to offer or 0, the other decides whether
 * an address and key may be used at all. The fixture then runs the whole check against a fake site
 * on this machine, with the address and key passed through environment variables and the version
 * text served from a scratch folder. Environment and transfer limits belong to the whole process,
 * so SetUp sets them and TearDown puts them back.
 */
#include "NewVersionCheck.h"

#include "FakeLessonSite.h"
#include "WFLessonSite.h"
#include "WFPrefs.h"
#include "WFTransfer.h"
#include "WFTransferWorker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Expected answers are built from this number, but the "no markers" row spells out 6120001, and
// the rows with 9999999 need it to stay below that; change them together.
constexpr int kBuild = 6120000;

struct TextCase {
    const char* what;
    std::string text;
    int answer;
};

// An answer is the number itself when it is above the build, otherwise 0: 6120001 gives 6120001,
// while 6120000 and 6119999 give 0. The range ends at 2147483647; one more gives 0 rather than a
// wrapped or clamped number. Length alone does not refuse a number, as the row with leading zeros
// shows.
TEST(NewVersionCheck, VersionTextsAgainstTheBuildNumber)
{
    const std::string build = std::to_string(kBuild);
    const std::string next = std::to_string(kBuild + 1);
    const TextCase cases[] = {
        {"empty text", "", 0},
        {"no markers", "6120001", 0},
        {"the build number", "<version>" + build + "</version>", 0},
        {"one more", "<version>" + next + "</version>", kBuild + 1},
        {"one less", "<version>" + std::to_string(kBuild - 1) + "</version>", 0},
        {"text around the markers", "<?xml?><update><version>" + next + "</version></update>\n", kBuild + 1},
        {"blanks and a sign", "<version> \t\n+" + next + "</version>", kBuild + 1},
        {"digits then other text", "<version>" + next + "abc</version>", kBuild + 1},
        {"no digits", "<version>abc</version>", 0},
        {"a negative number", "<version>-" + next + "</version>", 0},
        {"an opening marker alone reads to the end", "<version>" + next, kBuild + 1},
        {"an opening marker alone, blanks after the number", "<version>" + next + "  \n", kBuild + 1},
        {"a closing marker before the opening one", "</version><version>" + next, kBuild + 1},
        {"the first of two numbers", "<version>" + next + "</version><version>9999999</version>", kBuild + 1},
        {"the largest 32-bit number", "<version>2147483647</version>", 2147483647},
        {"one beyond 32 bits", "<version>2147483648</version>", 0},
        {"a 40-digit number", "<version>" + std::string(40, '9') + "</version>", 0},
        {"a 40-digit number without a closing marker", "<version>" + std::string(40, '7'), 0},
        {"leading zeros", "<version>000000000000000000" + next + "</version>", kBuild + 1},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(newVersionFromText(c.text, kBuild), c.answer) << c.what << ": \"" << c.text << '"';
}

// Plain http passes only for this machine itself, with or without a port, and https does not make
// up for an empty key.
TEST(NewVersionCheck, SourcesThatMayOfferAnUpdate)
{
    struct Case {
        const char* address;
        const char* key;
        bool allowed;
        const char* reasonHolds;
    };
    const Case cases[] = {
        {"https://updates.example.com/version.xml", "/etc/vlone/update.pem", true, ""},
        {"http://127.0.0.1:8080/version.xml", "/k.pem", true, ""},
        {"http://localhost/version.xml", "/k.pem", true, ""},
        {"http://updates.example.com/version.xml", "/k.pem", false, "neither https nor a loopback"},
        {"https://updates.example.com/version.xml", "", false, "UpdatePublicKey"},
        {"ftp://updates.example.com/version.xml", "/k.pem", false, "not an http(s) address"},
        {"file:///tmp/version.xml", "/k.pem", false, "not an http(s) address"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so that a reason left by an earlier row cannot satisfy the search
        // below.
        std::string reason;
        EXPECT_EQ(versionSourceAllowed(c.address, c.key, &reason), c.allowed) << c.address;
        EXPECT_NE(reason.find(c.reasonHolds), std::string::npos) << c.address << ": " << reason;
    }
}

// The whole check against the fake lesson site, with scratch XDG folders.
class NewVersionCheckSiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests running in separate processes out of each
        // other's folders.
        scratch = ::testing::TempDir() + "/version-check-" + info->name() + "-" + std::to_string(getpid());
        fs::remove_all(scratch);
        fs::create_directories(scratch + "/media");
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        // No such file is needed: the first site test is still offered its version, so the check
        // asks only that this setting is filled.
        setenv(siteSettingVariable(WFSiteSetting::UpdatePublicKey), "/nonexistent/update.pem", 1);
        unsetenv(siteSettingVariable(WFSiteSetting::UpdateVersionUrl));
        WFTransferLimits limits;
        limits.connectTimeoutMs = 2000;
        // Longer than the 3000 ms delay of the slow answer below, so there the caller's own wait
        // of 300 ms runs out first, not this limit.
        limits.totalTimeoutMs = 4000;
        wfSetTransferLimits(limits);
        std::string error;
        // If this fails, the test body is skipped but TearDown still runs, so the settings above
        // are undone either way.
        ASSERT_TRUE(site.start({.folder = scratch + "/site", .media = scratch + "/media"}, &error)) << error;
    }
    void TearDown() override
    {
        site.stop();
        unsetenv(siteSettingVariable(WFSiteSetting::UpdatePublicKey));
        unsetenv(siteSettingVariable(WFSiteSetting::UpdateVersionUrl));
        unsetenv("XDG_CONFIG_HOME");
        wfSetTransferLimits(WFTransferLimits());
        fs::remove_all(scratch);
    }

    void writeVersion(const std::string& text)
    {
        // The unnamed stream closes at the end of the statement, so the text is on disk before a
        // check asks for it.
        std::ofstream(scratch + "/media/version.txt", std::ios::binary) << text;
    }
    void useAddress(const std::string& address)
    {
        setenv(siteSettingVariable(WFSiteSetting::UpdateVersionUrl), address.c_str(), 1);
    }

    // The check as start-up makes it, given time enough for an answer from
    // the local site on a busy machine (30 s) unless told otherwise.
    int check(std::string* printed, std::chrono::milliseconds wait = std::chrono::seconds(30))
    {
        // Completions run at once on the thread that hands them over, so no event loop is needed.
        WFTransferWorker worker([](std::function<void()> done) { done(); });
        ::testing::internal::CaptureStdout();
        // Nothing may leave between the capture's start and its end: gtest allows one capture of
        // stdout at a time.
        const int answer = checkForNewVersion(worker, wait, kBuild);
        *printed = ::testing::internal::GetCapturedStdout();
        return answer;
    }

    std::string scratch;
    vltest::FakeLessonSite site;
};

TEST_F(NewVersionCheckSiteTest, OneMoreThanTheBuildIsOfferedWhateverDevBuildsHolds)
{
    writeVersion("<version>" + std::to_string(kBuild + 1) + "</version>\n");
    useAddress(site.root() + "media/version.txt");
    std::string printed;
    // -1 leaves the preference unset, 0 stores false and 1 stores true; the answer is the same for
    // the three.
    for (int devBuilds : {-1, 0, 1}) {
        if (devBuilds >= 0) {
            ASSERT_TRUE(prefsSetBool(L"DevBuilds", devBuilds == 1));
        }
        EXPECT_EQ(check(&printed), kBuild + 1) << "DevBuilds " << devBuilds;
        EXPECT_EQ(printed, "") << "DevBuilds " << devBuilds;
    }
    // One request for each pass of the loop, counted before the fourth check below adds its own.
    EXPECT_EQ(site.requests().size(), 3u);
    writeVersion("<version>" + std::to_string(kBuild) + "</version>\n");
    EXPECT_EQ(check(&printed), 0) << "the build itself";
}

// The site holds a newer version throughout, so a 0 comes from the refusal and not from the text.
// A missing address is passed over silently; a refused one prints exactly one line with its
// reason.
TEST_F(NewVersionCheckSiteTest, NoSourceNoKeyOrAnUnsafeSourceAnswers0WithoutAsking)
{
    writeVersion("<version>" + std::to_string(kBuild + 1) + "</version>\n");
    std::string printed;

    EXPECT_EQ(check(&printed), 0) << "no \"UpdateVersionUrl\"";
    EXPECT_EQ(printed, "");
    useAddress("");
    EXPECT_EQ(check(&printed), 0) << "an empty \"UpdateVersionUrl\"";
    EXPECT_EQ(printed, "");

    useAddress("http://updates.example.com/version.txt");
    EXPECT_EQ(check(&printed), 0) << "plain http to another host";
    EXPECT_NE(printed.find("neither https nor a loopback address"), std::string::npos) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;

    // The address is now one the first test gets an offer from, which leaves the emptied key as
    // the only ground for refusal.
    useAddress(site.root() + "media/version.txt");
    setenv(siteSettingVariable(WFSiteSetting::UpdatePublicKey), "", 1);
    EXPECT_EQ(check(&printed), 0) << "no public key";
    EXPECT_NE(printed.find("no \"UpdatePublicKey\""), std::string::npos) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;

    EXPECT_TRUE(site.requests().empty()) << "nothing is asked for";
}

TEST_F(NewVersionCheckSiteTest, AFailedOrSlowAnswerOffersNothing)
{
    // The slow body holds a number above the build, so waiting for it would give 9999999 instead
    // of 0.
    site.script(R"({"/media/missing.txt": {"status": 404},
                    "/media/slow.txt": {"delay_ms": 3000, "body": "<version>9999999</version>"}})");
    std::string printed;
    useAddress(site.root() + "media/missing.txt");
    EXPECT_EQ(check(&printed), 0);
    EXPECT_NE(printed.find("no version text from"), std::string::npos) << printed;

    useAddress(site.root() + "media/slow.txt");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(check(&printed, std::chrono::milliseconds(300)), 0);
    // The time includes the destruction of the worker, which is local to check(), so ending it
    // must not wait out the 3000 ms delay either.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "start-up waits no longer";
    EXPECT_NE(printed.find("within 300 ms"), std::string::npos) << printed;
}

} // namespace
