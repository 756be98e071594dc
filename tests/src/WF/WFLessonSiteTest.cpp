/*
 * Checks how web addresses are formed from six settings, each read from an environment variable
 * or, when that is not set, from the stored preferences. The fixture gives a test an empty
 * preferences folder and clears the variables; the test then stores roots with setSiteSetting and
 * asks the address functions for results. Those functions return whether an address was formed and
 * write it into the caller's string, so the tests look at both. A refusal leaves the string as it
 * was and prints a line, which the tests catch by capturing standard output around the call.
 */
#include "WFLessonSite.h"

#include "WFPrefs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// SetUp and TearDown clear the variables by walking this list, so a setting missing here could
// leak in from the shell that runs the tests.
const WFSiteSetting kAllSettings[] = {
    WFSiteSetting::LessonSiteRoot,      WFSiteSetting::PreviewSiteRoot,  WFSiteSetting::MediaServerRoot,
    WFSiteSetting::DownloadServiceRoot, WFSiteSetting::UpdateVersionUrl, WFSiteSetting::UpdatePublicKey,
};

// Each test gets its own preferences and no lesson-site variables.
class WFLessonSiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name and the process id together keep folders apart when several test processes
        // run at once.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = ::testing::TempDir() + "/site-" + info->name() + "-" + std::to_string(getpid());
        // The last argument replaces an inherited value. Without it the tests could read and
        // change the preferences of the user running them.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        for (WFSiteSetting setting : kAllSettings)
            unsetenv(siteSettingVariable(setting));
    }
    void TearDown() override
    {
        // Cleared here and not at the end of a test, because a failed ASSERT leaves the test body
        // early and its variables would reach the next test.
        for (WFSiteSetting setting : kAllSettings)
            unsetenv(siteSettingVariable(setting));
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    // Stores both server roots. ASSERT_TRUE returns from the function it stands in, so this helper
    // must return void, and a failure here ends the helper but not the calling test.
    void configure(const std::string& production, const std::string& preview)
    {
        ASSERT_TRUE(setSiteSetting(WFSiteSetting::LessonSiteRoot, production));
        ASSERT_TRUE(setSiteSetting(WFSiteSetting::PreviewSiteRoot, preview));
    }

    std::string folder;
};

} // namespace

TEST_F(WFLessonSiteTest, KeysAndVariables)
{
    // Pairs a setting with its preferences key and its variable name. Both names are used outside
    // the program's code, in stored files and in environments, so renaming one cuts off values
    // already set under it.
    struct Case {
        WFSiteSetting setting;
        const wchar_t* key;
        const char* variable;
    };
    const Case cases[] = {
        {WFSiteSetting::LessonSiteRoot, L"LessonSiteRoot", "VLONE_LESSON_SITE_ROOT"},
        {WFSiteSetting::PreviewSiteRoot, L"PreviewSiteRoot", "VLONE_PREVIEW_SITE_ROOT"},
        {WFSiteSetting::MediaServerRoot, L"MediaServerRoot", "VLONE_MEDIA_SERVER_ROOT"},
        {WFSiteSetting::DownloadServiceRoot, L"DownloadServiceRoot", "VLONE_DOWNLOAD_SERVICE_ROOT"},
        {WFSiteSetting::UpdateVersionUrl, L"UpdateVersionUrl", "VLONE_UPDATE_VERSION_URL"},
        {WFSiteSetting::UpdatePublicKey, L"UpdatePublicKey", "VLONE_UPDATE_PUBLIC_KEY"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(siteSettingKey(c.setting), c.key);
        EXPECT_STREQ(siteSettingVariable(c.setting), c.variable);
        // A setting found in neither place reads as an empty string, which is how the address
        // functions come to have no root.
        EXPECT_EQ(siteSetting(c.setting), "") << c.variable << ": empty on a fresh machine";
    }
}

TEST_F(WFLessonSiteTest, NoRootFormsNoAddress)
{
    // A marker no address function could produce. It is still there after nine refused calls only
    // if none of them touched its output.
    std::string address = "untouched";
    ::testing::internal::CaptureStdout();
    // Switch 0 needs the lesson root and switch 1 the preview root. Both are tried so that both
    // messages appear in the captured text.
    EXPECT_FALSE(homePageAddress(0, address));
    EXPECT_FALSE(homePageAddress(1, address));
    EXPECT_FALSE(timeTrackAddress(0, "gameSceneStarts", L"u1", address));
    EXPECT_FALSE(timeTrackAddress(1, "gameSceneStarts", L"u1", address));
    EXPECT_FALSE(resultPageAddress(address));
    EXPECT_FALSE(downloadCrcAddress(L"a.png", address));
    EXPECT_FALSE(downloadAddress(L"a.png", L"u", L"hash", address));
    EXPECT_FALSE(installerAddress(1234, L"u", L"hash", address));
    EXPECT_FALSE(installerSignatureAddress(1234, L"u", L"hash", address));
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(address, "untouched");

    // Two home pages, two time tracks, one result page, one checksum query, one download and two
    // installer addresses make nine calls, so nine line ends are expected.
    size_t lines = 0;
    for (char c : printed)
        lines += c == '\n';
    EXPECT_EQ(lines, 9u) << "one line per request not sent:\n" << printed;
    EXPECT_NE(printed.find("no LessonSiteRoot is configured"), std::string::npos) << printed;
    EXPECT_NE(printed.find("no PreviewSiteRoot is configured"), std::string::npos) << printed;
    // The word "hash" is the password hash passed in above, so a message that echoed its arguments
    // would be caught. It also means no message may contain that word for another reason.
    EXPECT_EQ(printed.find("hash"), std::string::npos) << printed;

    // A preview root alone serves the preview server only.
    ASSERT_TRUE(setSiteSetting(WFSiteSetting::PreviewSiteRoot, "http://preview.example/"));
    ::testing::internal::CaptureStdout();
    // The lesson server does not borrow the preview root, so switch 0 still fails while switch 7
    // succeeds.
    EXPECT_FALSE(homePageAddress(0, address));
    EXPECT_TRUE(homePageAddress(7, address));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(address, "http://preview.example/preview/vlone/");
}

TEST_F(WFLessonSiteTest, AddressesOfBothServers)
{
    // The preview root has a port and a path of its own, which must both survive in front of the
    // appended "preview/vlone/".
    configure("https://lessons.example/", "http://preview.example:8080/site/");
    struct Case {
        // 0 selects the lesson site; 1, 2 and -1 are here to show that other values select the
        // preview site, not just 1.
        int serverSwitch;
        const char* action;
        // Goes into the query as percent-encoded UTF-8. In "a&b c" the ampersand becomes %26, as
        // it would otherwise start a new parameter, and the space %20; the u-umlaut becomes its
        // two bytes, %C3%BC. An empty user keeps the parameter, with nothing after the equals
        // sign.
        std::wstring user;
        const char* home;
        const char* timeTrack;
    };
    const Case cases[] = {
        {0, "applicationWillEnterForeground", L"u123", "https://lessons.example/vlone/",
         "https://lessons.example/vlone/ajax/timetrack.php?action=applicationWillEnterForeground&userId=u123"},
        {0, "applicationDidEnterBackground", L"u123", "https://lessons.example/vlone/",
         "https://lessons.example/vlone/ajax/timetrack.php?action=applicationDidEnterBackground&userId=u123"},
        {1, "applicationWillEnterForeground", L"u123", "http://preview.example:8080/site/preview/vlone/",
         "http://preview.example:8080/site/preview/vlone/ajax/timetrack.php"
         "?action=applicationWillEnterForeground&userId=u123"},
        {2, "gameSceneStarts", L"a&b c", "http://preview.example:8080/site/preview/vlone/",
         "http://preview.example:8080/site/preview/vlone/ajax/timetrack.php?action=gameSceneStarts&userId=a%26b%20c"},
        {-1, "gameSceneStops", L"J\u00fcrgen", "http://preview.example:8080/site/preview/vlone/",
         "http://preview.example:8080/site/preview/vlone/ajax/timetrack.php?action=gameSceneStops&userId=J%C3%BCrgen"},
        {0, "gameSceneStops", L"", "https://lessons.example/vlone/",
         "https://lessons.example/vlone/ajax/timetrack.php?action=gameSceneStops&userId="},
    };
    for (const Case& c : cases) {
        std::string address;
        ASSERT_TRUE(homePageAddress(c.serverSwitch, address)) << c.serverSwitch;
        EXPECT_EQ(address, c.home) << "switch " << c.serverSwitch;
        ASSERT_TRUE(timeTrackAddress(c.serverSwitch, c.action, c.user, address));
        EXPECT_EQ(address, c.timeTrack) << "switch " << c.serverSwitch;
    }
}

TEST_F(WFLessonSiteTest, ServiceAddressesFallBackToTheLessonSite)
{
    // Neither the media nor the download root is stored yet, so the addresses below must be built
    // on the lesson root.
    configure("https://lessons.example/", "http://preview.example/");
    std::string address;
    ASSERT_TRUE(resultPageAddress(address));
    EXPECT_EQ(address, "https://lessons.example/result.php");
    ASSERT_TRUE(downloadCrcAddress(L"courses/abc 1.png", address));
    // The file name is a query value and not part of the path, so its slash is escaped too:
    // "courses/abc 1.png" becomes "courses%2Fabc%201.png".
    EXPECT_EQ(address, "https://lessons.example/downloadcrc.aspx?filename=courses%2Fabc%201.png");
    // Unescaped, this user name would add a parameter x to the query.
    ASSERT_TRUE(downloadAddress(L"courses/abc.xml", L"ann&x=1", L"h4sh", address));
    EXPECT_EQ(address,
              "https://lessons.example/download.aspx?filename=courses%2Fabc.xml&username=ann%26x%3D1&passwordhash=h4sh");
    // The build number is turned into a file name, here installers/1234.tar.gz, and fetched
    // through the ordinary download address. The signature is the same name with ".sig" added.
    ASSERT_TRUE(installerAddress(1234, L"ann", L"h4sh", address));
    EXPECT_EQ(address,
              "https://lessons.example/download.aspx?filename=installers%2F1234.tar.gz&username=ann&passwordhash=h4sh");
    ASSERT_TRUE(installerSignatureAddress(1234, L"ann", L"h4sh", address));
    EXPECT_EQ(address, "https://lessons.example/download.aspx?filename=installers%2F1234.tar.gz.sig&username=ann"
                       "&passwordhash=h4sh");

    // From here on each service has its own root. The next calls must pick it up at once, so a
    // root must not be remembered from an earlier call.
    ASSERT_TRUE(setSiteSetting(WFSiteSetting::MediaServerRoot, "https://media.example/m/"));
    ASSERT_TRUE(setSiteSetting(WFSiteSetting::DownloadServiceRoot, "https://files.example:8443/svc/"));
    ASSERT_TRUE(resultPageAddress(address));
    EXPECT_EQ(address, "https://media.example/m/result.php");
    ASSERT_TRUE(downloadCrcAddress(L"a.png", address));
    EXPECT_EQ(address, "https://files.example:8443/svc/downloadcrc.aspx?filename=a.png");
    // Empty credentials still appear as parameters, and the address is formed.
    ASSERT_TRUE(downloadAddress(L"a.png", L"", L"", address));
    EXPECT_EQ(address, "https://files.example:8443/svc/download.aspx?filename=a.png&username=&passwordhash=");
}

TEST_F(WFLessonSiteTest, PasswordHashOnlyOverHttpsOrToThisMachine)
{
    struct Case {
        const char* root;
        bool allowed;
    };
    // The last root begins with the loopback address but names a different host, so comparing only
    // the start of the address would let the hash out. The bracketed form checks that an IPv6 host
    // is told apart from its port.
    const Case cases[] = {
        {"https://files.example/", true},
        {"http://127.0.0.1:4711/", true},
        {"http://localhost/", true},
        {"http://[::1]:80/", true},
        {"http://files.example/", false},
        {"http://127.0.0.1.files.example/", false},
    };
    configure("https://lessons.example/", "http://preview.example/");
    for (const Case& c : cases) {
        // Plain http roots can be stored for any host. The restriction applies later, when an
        // address that carries the hash is formed.
        ASSERT_TRUE(setSiteSetting(WFSiteSetting::DownloadServiceRoot, c.root)) << c.root;
        std::string address = "untouched";
        ::testing::internal::CaptureStdout();
        bool formed = downloadAddress(L"a.png", L"ann", L"s3cret", address);
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(formed, c.allowed) << c.root;
        if (!c.allowed) {
            EXPECT_EQ(address, "untouched");
            EXPECT_NE(printed.find("not reached over https"), std::string::npos) << printed;
        }
        // Checked for allowed roots as well, since the hash must not be printed in either case.
        EXPECT_EQ(printed.find("s3cret"), std::string::npos) << printed;
        // The name query carries no secret and goes to any valid root.
        EXPECT_TRUE(downloadCrcAddress(L"a.png", address)) << c.root;
    }
}

TEST_F(WFLessonSiteTest, EnvironmentOverridesWithoutWriting)
{
    ASSERT_TRUE(setSiteSetting(WFSiteSetting::LessonSiteRoot, "https://stored.example/"));
    ASSERT_TRUE(setSiteSetting(WFSiteSetting::UpdateVersionUrl, "https://stored.example/version.txt"));
    EXPECT_EQ(siteSetting(WFSiteSetting::LessonSiteRoot), "https://stored.example/");

    // Set after the stored values were read once, so the checks below also show that the variable
    // is looked up on each call.
    setenv("VLONE_LESSON_SITE_ROOT", "http://127.0.0.1:9999/", 1);
    setenv("VLONE_UPDATE_VERSION_URL", "http://127.0.0.1:9999/v.txt", 1);
    EXPECT_EQ(siteSetting(WFSiteSetting::LessonSiteRoot), "http://127.0.0.1:9999/");
    EXPECT_EQ(siteSetting(WFSiteSetting::UpdateVersionUrl), "http://127.0.0.1:9999/v.txt");
    std::string address;
    ASSERT_TRUE(homePageAddress(0, address));
    EXPECT_EQ(address, "http://127.0.0.1:9999/vlone/");

    std::wstring stored;
    // Reads the preferences directly and so sees past the variable, which siteSetting would return
    // instead.
    ASSERT_TRUE(prefsGetString(L"LessonSiteRoot", stored));
    EXPECT_EQ(stored, L"https://stored.example/") << "the variable is not written";

    // A variable set to nothing turns the setting off for the run.
    setenv("VLONE_LESSON_SITE_ROOT", "", 1);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(homePageAddress(0, address));
    ::testing::internal::GetCapturedStdout();

    // The empty variable only hid the stored root; once it is unset, the stored one counts again.
    unsetenv("VLONE_LESSON_SITE_ROOT");
    ASSERT_TRUE(homePageAddress(0, address));
    EXPECT_EQ(address, "https://stored.example/vlone/");

    // A malformed root from the environment forms nothing.
    setenv("VLONE_LESSON_SITE_ROOT", "ftp://127.0.0.1/", 1);
    ::testing::internal::CaptureStdout();
    // setSiteSetting would have refused this root, but a variable does not pass through it. The
    // check therefore has to happen again when an address is formed.
    EXPECT_FALSE(homePageAddress(0, address));
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("not a usable root"), std::string::npos) << printed;
}

TEST_F(WFLessonSiteTest, RootsMustBeRoots)
{
    // A usable root has an http or https scheme, a port other than 0 and a final slash, and no
    // user name, query or fragment. The query and fragment examples end in a slash on purpose, so
    // that looking at the last character is not enough to reject them.
    const char* bad[] = {
        "lessons.example/",        "ftp://lessons.example/",     "https://lessons.example",
        "https://lessons.example/vlone", "https://lessons.example/?a=1/", "https://lessons.example/#x/",
        "https://ann@lessons.example/",  "https://lessons.example:0/",    "file:///srv/site/",
    };
    for (const char* root : bad) {
        std::string error;
        EXPECT_FALSE(isValidSiteRoot(root, &error)) << root;
        EXPECT_FALSE(error.empty()) << root;
        // Storing applies the same check, and a refused root must leave the setting empty as
        // before.
        EXPECT_FALSE(setSiteSetting(WFSiteSetting::LessonSiteRoot, root)) << root;
        EXPECT_EQ(siteSetting(WFSiteSetting::LessonSiteRoot), "") << "nothing stored for " << root;
    }
    // A path is allowed as long as it ends in a slash, because the addresses are made by appending
    // to the root.
    for (const char* root : {"https://lessons.example/", "http://127.0.0.1:8000/", "https://h.example/a/b/"})
        EXPECT_TRUE(isValidSiteRoot(root)) << root;

    // Other settings are free texts; an empty value clears any setting.
    ASSERT_TRUE(setSiteSetting(WFSiteSetting::UpdatePublicKey, "/home/ann/J\xC3\xBCrgen/key.pem"));
    // The preferences hold wide strings, so the UTF-8 bytes C3 BC must survive the conversion in
    // both directions.
    EXPECT_EQ(siteSetting(WFSiteSetting::UpdatePublicKey), "/home/ann/J\xC3\xBCrgen/key.pem");
    ASSERT_TRUE(setSiteSetting(WFSiteSetting::UpdatePublicKey, ""));
    EXPECT_EQ(siteSetting(WFSiteSetting::UpdatePublicKey), "");
}
