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
    EXPECT_EQ(ownPageAddress("http://h:1/result.php#top", "t1"), "http://h:1/vlone-page-t1");
    EXPECT_EQ(ownPageToken("http://h:1/vlone-page-t1"), "t1");
    EXPECT_TRUE(isOwnPageAddress(ownPageAddress("http://h:1/", "t2")));
    // An address that is not http(s) (a local file that is missing).
    EXPECT_EQ(ownPageAddress("file:///tmp/offline.html", "t3"), "about:blank?vlone-page-t3");
    EXPECT_EQ(ownPageToken("about:blank?vlone-page-t3"), "t3");
    for (const char* site : {"http://h:1/result.php", "http://h:1/a#b", "http://h:1/a#vlone-pag", "",
                             "http://h:1/a/vlone-page-t1", "http://h:1/vlone-page-t1?x=1", "http://h:1/vlone-page-",
                             "http://h:1/a#vlone-page-t1", "about:blank"})
        EXPECT_FALSE(isOwnPageAddress(site)) << site;
}

// Two own pages standing for one address differ beyond their fragments:
// the web view would take the second for a move within the first and go on
// showing the first page's buttons, whose token is no longer answered.
TEST(WindowPages, TwoOwnPagesOfOneAddressAreTwoDocuments)
{
    for (const char* address : {"http://127.0.0.1:5000/vlone/", "https://h/result.php?a=1#x", "file:///x.html"}) {
        const std::string first = ownPageAddress(address, "aaaa-1");
        const std::string second = ownPageAddress(address, "bbbb-2");
        EXPECT_NE(first.substr(0, first.find('#')), second.substr(0, second.find('#'))) << address;
        EXPECT_EQ(ownPageToken(first), "aaaa-1");
        EXPECT_EQ(ownPageToken(second), "bbbb-2");
    }
}

TEST(WindowPages, TheTakeTheSiteRefusedNamesTheStatusAndKeepsTheTake)
{
    const std::string page = takeRefusedPage("http://127.0.0.1:8123/result.php", 500,
                                             "Internal <b>trouble</b>\nline 2\nline 3\nline 4\nline 5", kRetry, kBack);
    EXPECT_NE(page.find("<title>Your take was not sent</title>"), std::string::npos);
    EXPECT_NE(page.find("answered with an error: 500 Internal Server Error"), std::string::npos) << page;
    EXPECT_NE(page.find("It has not stored your take"), std::string::npos);
    EXPECT_NE(page.find("Internal &lt;b&gt;trouble&lt;/b&gt;"), std::string::npos) << "its text, escaped";
    EXPECT_NE(page.find("line 4"), std::string::npos);
    EXPECT_EQ(page.find("line 5"), std::string::npos) << "the first lines only";
    expectFailureButtons(page, "Send again");
    EXPECT_EQ(httpReasonPhrase(404), "Not Found");
    EXPECT_EQ(httpReasonPhrase(599), "");
    EXPECT_NE(takeRefusedPage("http://h/r", 599, "", kRetry, kBack).find("with an error: 599."), std::string::npos);
}

TEST(WindowPages, ATakeThatMayHaveArrivedSaysSoAndStillOffersSendAgain)
{
    const std::string page = takeMayHaveArrivedPage("http://127.0.0.1:8123/result.php",
                                                    "the connection was closed before the site answered", "", kRetry,
                                                    kBack);
    EXPECT_NE(page.find("The site may have received your take"), std::string::npos) << page;
    EXPECT_NE(page.find("the site may get it twice"), std::string::npos);
    expectFailureButtons(page, "Send again");
}

// Which failures leave open whether the post reached the site.
TEST(WindowPages, FailuresAfterTheConnectionWasMade)
{
    struct Case {
        GQuark domain;
        int code;
        bool mayHaveArrived;
    };
    const Case cases[] = {
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, false},  {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, false},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, false},   {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, false},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, false}, {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, true},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true},            {G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, true},
    };
    for (const Case& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "message");
        EXPECT_EQ(failureMayFollowDelivery(error), c.mayHaveArrived) << g_quark_to_string(c.domain) << " " << c.code;
        g_error_free(error);
    }
    EXPECT_FALSE(failureMayFollowDelivery(nullptr));
}

TEST(WindowPages, ARetrySaysWhenItTriedAndALinkSaysItsContentWaits)
{
    PageNotes notes;
    notes.triedAgainAt = "14:02:31";
    notes.waitingContent = 55;
    const std::string page = takeNotSentPage("http://127.0.0.1:8123/result.php", "the connection was refused", "",
                                             kRetry, kBack, notes);
    EXPECT_NE(page.find("Tried again at 14:02:31: the connection was refused."), std::string::npos) << page;
    EXPECT_NE(page.find("A link asked for content 55. It opens once your take is sent or you go back to the "
                        "lessons."),
              std::string::npos);
    const std::string plain = takeNotSentPage("http://127.0.0.1:8123/result.php", "x", "", kRetry, kBack);
    EXPECT_EQ(plain.find("Tried again"), std::string::npos);
    EXPECT_EQ(plain.find("A link asked"), std::string::npos);
    const std::string now = timeOfDayNow();
    EXPECT_TRUE(std::regex_match(now, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))) << now;
}

// A form's post that failed is not sent again as a GET without its fields:
// its page offers only the way back.
TEST(WindowPages, AFailedFormPostOffersOnlyTheWayBack)
{
    const std::string page = pageNotLoadedPage("http://127.0.0.1:5000/form.php", "the connection was refused", "",
                                               "", kBack);
    const std::vector<Button> buttons = buttonsOf(page);
    ASSERT_EQ(buttons.size(), 1u) << page;
    EXPECT_EQ(buttons[0].label, "Back to the lessons");
    EXPECT_TRUE(buttons[0].focused);
    EXPECT_EQ(buttons[0].target, kBack);
    EXPECT_NE(page.find("does not send the form again"), std::string::npos);
}

TEST(WindowPages, TheTakeOnItsWayOffersTheWayBackOnlyAfterItsWait)
{
    const std::string page = takeSendingPage("http://127.0.0.1:8123/result.php", {{"a", "1"}}, kBack, 20000);
    EXPECT_NE(page.find("id=\"unanswered\" style=\"display:none"), std::string::npos) << page;
    EXPECT_NE(page.find("}, 20000);"), std::string::npos);
    EXPECT_NE(page.find("has not answered yet"), std::string::npos);
    EXPECT_NE(page.find("Your take may still reach the site"), std::string::npos);
    const std::vector<Button> buttons = buttonsOf(page);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].label, "Back to the lessons");
    EXPECT_EQ(buttons[0].target, kBack);
    EXPECT_FALSE(buttons[0].focused) << "Return during the send presses nothing";
}

TEST(WindowPages, TheWaitForTheSiteNamesItsHostAsText)
{
    const std::string script = waitingForSiteScript("<img src=x onerror=y>:80");
    EXPECT_NE(script.find("Waiting for &lt;img src=x onerror=y&gt;:80&hellip;"), std::string::npos) << script;
    EXPECT_EQ(script.find("<img"), std::string::npos);
}

} // namespace
