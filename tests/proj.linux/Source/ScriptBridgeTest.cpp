// Which pages the script bridge serves: origins of addresses and of the
// configured roots, the rule for a call, the user script's allow list, and
// the origins the password hash may go to.
// (The bridge over a real web view is tested by the application's tests.)
#include "ScriptBridge.h"

#include "WFLessonSite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class ScriptBridgeOrigins : public ::testing::Test {
protected:
    // Empty variables: no root, whatever the preferences hold.
    void SetUp() override
    {
        for (WFSiteSetting setting : kRoots)
            setenv(siteSettingVariable(setting), "", 1);
    }
    void TearDown() override
    {
        for (WFSiteSetting setting : kRoots)
            unsetenv(siteSettingVariable(setting));
    }
    static constexpr WFSiteSetting kRoots[] = {WFSiteSetting::LessonSiteRoot, WFSiteSetting::PreviewSiteRoot,
                                               WFSiteSetting::MediaServerRoot};
};

} // namespace

TEST(ScriptBridge, OriginsOfAddresses)
{
    struct Case {
        const char* address;
        const char* origin;
    };
    const Case cases[] = {
        {"https://lessons.example.org/vlone/", "https://lessons.example.org"},
        {"HTTPS://Lessons.Example.ORG:443/x?y#z", "https://lessons.example.org"},
        {"http://127.0.0.1:8080/a/b", "http://127.0.0.1:8080"},
        {"http://example.org:80/", "http://example.org"},
        {"http://example.org:443/", "http://example.org:443"},
        {"https://example.org:80/", "https://example.org:80"},
        {"http://[::1]:5000/", "http://[::1]:5000"},
        {"http://example.org", "http://example.org"},
        {"file:///tmp/offline.html", ""},
        {"about:blank", ""},
        {"stonebright://call/x", ""},
        {"javascript:alert(1)", ""},
        {"http://user@example.org/", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(originOfAddress(c.address), c.origin) << c.address;
}

TEST(ScriptBridge, WhichCallsAreServed)
{
    const std::vector<std::string> allowed = {"https://lessons.example.org", "http://preview.example.org"};
    struct Case {
        const char* caller;
        const char* page;
        bool served;
    };
    const Case cases[] = {
        {"https://lessons.example.org", "https://lessons.example.org", true},
        {"http://preview.example.org", "https://lessons.example.org", true},   // the site's frames in its pages
        {"https://lessons.example.org", "http://preview.example.org", true},
        {"https://other.example.org", "https://lessons.example.org", false},   // another origin's frame
        {"https://lessons.example.org", "https://other.example.org", false},   // the site's frame in another page
        {"https://other.example.org", "https://other.example.org", false},
        {"http://lessons.example.org", "https://lessons.example.org", false},  // another scheme
        {"https://lessons.example.org:444", "https://lessons.example.org", false},  // another port
        {"null", "https://lessons.example.org", false},                       // sandboxed or opaque
        {"", "https://lessons.example.org", false},                           // no origin given
        {"https://lessons.example.org", "", false},                           // a page of no web origin
    };
    for (const Case& c : cases)
        EXPECT_EQ(bridgeServes(c.caller, c.page, allowed), c.served) << c.caller << " in " << c.page;
    EXPECT_FALSE(bridgeServes("https://lessons.example.org", "https://lessons.example.org", {}))
        << "with no lesson site nothing is served";
}

TEST_F(ScriptBridgeOrigins, TheConfiguredRootsEachOnce)
{
    EXPECT_TRUE(siteOrigins().empty());
    setenv("VLONE_LESSON_SITE_ROOT", "https://lessons.example.org/site/", 1);
    setenv("VLONE_PREVIEW_SITE_ROOT", "http://preview.example.org:8080/", 1);
    setenv("VLONE_MEDIA_SERVER_ROOT", "https://lessons.example.org/media/", 1);
    EXPECT_EQ(siteOrigins(), (std::vector<std::string>{"https://lessons.example.org", "http://preview.example.org:8080"}));
    // A root that is not a valid root counts for nothing.
    setenv("VLONE_PREVIEW_SITE_ROOT", "ftp://preview.example.org/", 1);
    setenv("VLONE_MEDIA_SERVER_ROOT", "https://media.example.org/no-slash", 1);
    EXPECT_EQ(siteOrigins(), (std::vector<std::string>{"https://lessons.example.org"}));
    // The download service is not a page of the site.
    setenv("VLONE_DOWNLOAD_SERVICE_ROOT", "https://downloads.example.org/", 1);
    EXPECT_EQ(siteOrigins(), (std::vector<std::string>{"https://lessons.example.org"}));
    unsetenv("VLONE_DOWNLOAD_SERVICE_ROOT");
}

// The web engine's allow list names hosts only; the user script itself
// checks the whole origin, which the application's test shows in the window
// (a page of the lesson site's host on another port gets no "stonebright").
TEST(ScriptBridge, TheUserScriptsAllowListNamesEachHostOnce)
{
    const std::vector<std::string> origins = {"https://lessons.example.org", "http://127.0.0.1:8080",
                                              "http://127.0.0.1:9090", "http://[::1]:5000"};
    EXPECT_EQ(ScriptBridge::allowListPatterns(origins),
              (std::vector<std::string>{"https://lessons.example.org/*", "http://127.0.0.1/*", "http://[::1]/*"}));
    EXPECT_TRUE(ScriptBridge::allowListPatterns({}).empty());
}

TEST(ScriptBridge, ThePasswordHashGoesOnlyToHttpsAndLoopback)
{
    struct Case {
        const char* origin;
        bool mayHaveIt;
    };
    const Case cases[] = {
        {"https://lessons.example.org", true},
        {"https://lessons.example.org:8443", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.8.9.10", true},
        {"http://localhost:5000", true},
        {"http://[::1]:5000", true},
        {"http://preview.example.org", false},
        {"http://preview.example.org:443", false},
        {"http://127.0.0.1.example.org", false},
        {"http://192.168.1.10", false},
        {"null", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passHashMayGoTo(c.origin), c.mayHaveIt) << '"' << c.origin << '"';
}

TEST(ScriptBridge, PrintableTexts)
{
    EXPECT_EQ(printableForLog("getUsername"), "getUsername");
    EXPECT_EQ(printableForLog("a\nb\x1b[31m\xC3\xA9"), "a?b?[31m??");
    EXPECT_EQ(printableForLog(std::string(100, 'x')), std::string(64, 'x') + "...");
}

TEST(ScriptBridge, AnEmptyReplyHasNothingToAnswer)
{
    ScriptReply reply;
    EXPECT_FALSE(reply.pending());
    reply.answer("ignored");
    EXPECT_FALSE(reply.pending());
    ScriptReply moved = std::move(reply);
    EXPECT_FALSE(moved.pending());
}
