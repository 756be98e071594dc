#include "WindowPages.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// The buttons of a page in order: label, whether it holds the focus, and
// the address its click leads to (the page's own script text, unescaped
// as the page reads its attributes).
struct Button {
    std::string label;
    bool focused;
    std::string target;
};

std::string unescapeAttribute(std::string text)
{
    const std::pair<const char*, const char*> entities[] = {{"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"},
                                                            {"&gt;", ">"},    {"&amp;", "&"}};
    for (const auto& [entity, character] : entities) {
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::string(entity).size(), character);
    }
    return text;
}

std::vector<Button> buttonsOf(const std::string& page)
{
    std::vector<Button> buttons;
    const std::regex button(R"re(<button type="button"( autofocus)? onclick="location\.href=([^"]*)">([^<]*)</button>)re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), button); it != std::sregex_iterator(); ++it) {
        std::string target = unescapeAttribute((*it)[2]);
        // A JSON string: its quotes off, its escapes undone.
        if (target.size() >= 2 && target.front() == '"' && target.back() == '"')
            target = target.substr(1, target.size() - 2);
        buttons.push_back({(*it)[3], (*it)[1].matched, target});
    }
    return buttons;
}

const char kRetry[] = "vlone-page:retry?t0k3n";
const char kBack[] = "vlone-page:back?t0k3n";

// A failure page's two buttons: the first, focused, retries; the second
// goes back to the lessons.
void expectFailureButtons(const std::string& page, const std::string& first)
{
    const std::vector<Button> buttons = buttonsOf(page);
    ASSERT_EQ(buttons.size(), 2u) << page;
    EXPECT_EQ(buttons[0].label, first);
    EXPECT_TRUE(buttons[0].focused);
    EXPECT_EQ(buttons[0].target, kRetry);
    EXPECT_EQ(buttons[1].label, "Back to the lessons");
    EXPECT_FALSE(buttons[1].focused);
    EXPECT_EQ(buttons[1].target, kBack);
}

TEST(WindowPages, TakeNotSentNamesTheHostAndWhyAndFocusesSendAgain)
{
    const std::string page = takeNotSentPage("https://lessons.example.com:8443/media/result.php?x=1",
                                             "the connection was refused", "Could not connect", kRetry, kBack);
    EXPECT_NE(page.find("<title>Your take was not sent</title>"), std::string::npos);
    EXPECT_NE(page.find("<b>lessons.example.com:8443</b> could not be reached: the connection was refused."),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("If you go back to the lessons, this take will not be sent."), std::string::npos);
    EXPECT_NE(page.find("Could not connect"), std::string::npos) << "the error's own words as a detail";

    expectFailureButtons(page, "Send again");
}

TEST(WindowPages, PageNotLoadedNamesTheAddressAndFocusesTryAgain)
{
    const std::string page = pageNotLoadedPage("http://127.0.0.1:5000/vlone/", "the site's name was not found",
                                               "", kRetry, kBack);
    EXPECT_NE(page.find("<title>This page could not be loaded</title>"), std::string::npos);
    EXPECT_NE(page.find("<b>127.0.0.1:5000</b> could not be loaded: the site&#39;s name was not found."),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("http://127.0.0.1:5000/vlone/"), std::string::npos);
    expectFailureButtons(page, "Try again");
}

// Whatever an address or an error message holds, it stays text: no tag,
// attribute or script of its own reaches the page.
TEST(WindowPages, TextsFromOutsideAreEscaped)
{
    const std::string hostile = "<script>alert(\"x\")</script><img src=x onerror='y'>&amp;";
    const std::string address = "http://127.0.0.1:8080/a?q=<b>\"x\"</b>&r='y'";
    const std::vector<std::string> pages = {
        takeNotSentPage(address, hostile, hostile, kRetry, kBack),
        pageNotLoadedPage(address, hostile, hostile, kRetry, kBack),
        pageNotLoadedPage(hostile, hostile, hostile, kRetry, kBack),
        takeSendingPage(address, {{hostile, hostile}}),
    };
    for (const std::string& page : pages) {
        EXPECT_EQ(page.find("<script>alert"), std::string::npos) << page;
        EXPECT_EQ(page.find("<img"), std::string::npos) << page;
        EXPECT_EQ(page.find("<b>\""), std::string::npos) << page;
        EXPECT_EQ(page.find("onerror='"), std::string::npos) << page;
    }
    EXPECT_NE(pages[0].find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(pages[0].find("&amp;amp;"), std::string::npos) << "an entity in the text is shown as it stands";
    // Bytes that are not UTF-8 show as U+FFFD.
    const std::string broken = pageNotLoadedPage("http://h/\xFF", "x", "bad \xC3", kRetry, kBack);
    EXPECT_EQ(broken.find('\xFF'), std::string::npos);
    EXPECT_NE(broken.find("bad \xEF\xBF\xBD"), std::string::npos);
}

TEST(WindowPages, TheTakeOnItsWaySaysWhereItGoesAndPostsEveryField)
{
    const std::string page = takeSendingPage("http://127.0.0.1:8123/result.php",
                                             {{"userid", "u&v"}, {"recording", "QUJD-_."}});
    EXPECT_NE(page.find("Sending your take to 127.0.0.1:8123&hellip;"), std::string::npos) << page;
    EXPECT_NE(page.find("action=\"http://127.0.0.1:8123/result.php\""), std::string::npos);
    EXPECT_NE(page.find("name=\"userid\" value=\"u&amp;v\""), std::string::npos);
    EXPECT_NE(page.find("name=\"recording\" value=\"QUJD-_.\""), std::string::npos);
    EXPECT_NE(page.find("background:#e4e9f0"), std::string::npos) << "never a bare white page";
}

TEST(WindowPages, HostsAsAPersonReadsThem)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/result.php", "127.0.0.1:8080"},
        {"https://Lessons.Example.com/media/result.php", "lessons.example.com"},
        {"https://[::1]:444/x", "[::1]:444"},
        {"file:///tmp/offline.html", "file:///tmp/offline.html"},
    };
    for (const auto& [address, host] : cases)
        EXPECT_EQ(siteHostOf(address), host) << address;
}

TEST(WindowPages, FailuresInWords)
{
    struct Case {
        GQuark domain;
        int code;
        const char* words;
    };
    const Case cases[] = {
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "the connection was refused"},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "the site's name was not found"},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, "the site's name was not found"},
        {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, "there is no way to it from here"},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "there is no way to it from here"},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "it did not answer in time"},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "certificate was not accepted"},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "the connection was closed before the site answered"},
        {G_IO_ERROR, G_IO_ERROR_FAILED, "the load failed"},
    };
    for (const Case& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "message");
        EXPECT_NE(loadFailureReason(error).find(c.words), std::string::npos)
            << g_quark_to_string(c.domain) << " " << c.code << ": " << loadFailureReason(error);
        g_error_free(error);
    }
    EXPECT_EQ(loadFailureReason(nullptr), "the load failed");
}

TEST(WindowPages, ActionsAnswerOnlyTheirToken)
{
    EXPECT_EQ(pageActionAddress(PageAction::Retry, "abc"), "vlone-page:retry?abc");
    EXPECT_EQ(pageActionOf("vlone-page:retry?abc", "abc"), PageAction::Retry);
    EXPECT_EQ(pageActionOf("vlone-page:back?abc", "abc"), PageAction::BackToLessons);
    EXPECT_EQ(pageActionOf("vlone-page:retry?abd", "abc"), PageAction::None) << "another page's token";
    EXPECT_EQ(pageActionOf("vlone-page:retry?abc", ""), PageAction::None) << "no page shown";
    EXPECT_EQ(pageActionOf("vlone-page:retry?", ""), PageAction::None);
    EXPECT_EQ(pageActionOf("vlone-page:other?abc", "abc"), PageAction::None);
    EXPECT_EQ(pageActionOf("http://site/vlone-page:retry?abc", "abc"), PageAction::None);
}

TEST(WindowPages, OwnPagesAreToldFromTheSitesByTheirAddress)
{
    EXPECT_EQ(ownPageAddress("http://h:1/result.php#top", "t1"), "http://h:1/result.php#vlone-page-t1");
    EXPECT_EQ(ownPageToken("http://h:1/result.php#vlone-page-t1"), "t1");
    EXPECT_TRUE(isOwnPageAddress(ownPageAddress("http://h:1/", "t2")));
    for (const char* site : {"http://h:1/result.php", "http://h:1/a#b", "http://h:1/a#vlone-pag", ""})
        EXPECT_FALSE(isOwnPageAddress(site)) << site;
}

} // namespace
