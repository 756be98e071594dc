#include "WindowPages.h"

#include "RetryPages.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pango/pango.h>
#include <webkit2/webkit2.h>

#include <regex>
#include <string>
#include <vector>

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Every piece of markup of the page, as the window's labels read it.
std::vector<std::string> markupOf(const WindowPage& page)
{
    std::vector<std::string> pieces = page.paragraphs;
    pieces.insert(pieces.end(), page.after.begin(), page.after.end());
    if (!page.detail.empty())
        pieces.push_back(page.detail);
    return pieces;
}

// Whether the markup parses, and its plain text.
bool parses(const std::string& markup, std::string* text = nullptr)
{
    gchar* plain = nullptr;
    GError* error = nullptr;
    const bool ok = pango_parse_markup(markup.c_str(), -1, 0, nullptr, &plain, nullptr, &error);
    if (ok && text)
        *text = plain ? plain : "";
    g_free(plain);
    g_clear_error(&error);
    return ok;
}

// A failure page's two buttons: the first retries, the second goes back to
// the lessons.
void expectFailureButtons(const WindowPage& page, const std::string& first)
{
    ASSERT_EQ(page.buttons.size(), 2u) << pagePlainText(page);
    EXPECT_EQ(page.buttons[0].label, first);
    EXPECT_EQ(page.buttons[0].action, PageAction::Retry);
    EXPECT_EQ(page.buttons[1].label, "Back to the lessons");
    EXPECT_EQ(page.buttons[1].action, PageAction::BackToLessons);
}

const TakeOnPage kTake{"https://lessons.example.com:8443/media/result.php?x=1", "", -1};

TEST(WindowPages, TakeNotSentNamesTheHostAndWhy)
{
    const WindowPage page = takeNotSentPage(kTake, "the connection was refused", "Could not connect");
    EXPECT_EQ(page.title, "Your take was not sent");
    ASSERT_FALSE(page.paragraphs.empty());
    EXPECT_EQ(page.paragraphs[0],
              "The lesson site at <b>lessons.example.com:8443</b> could not be reached: the connection was refused.");
    EXPECT_TRUE(contains(pagePlainText(page), "If you go back to the lessons, this take will not be sent."));
    EXPECT_EQ(page.detail, "Could not connect") << "the error's own words as a detail";
    expectFailureButtons(page, "Send again");
}

TEST(WindowPages, PageNotLoadedNamesTheAddress)
{
    const WindowPage page =
        pageNotLoadedPage("http://127.0.0.1:5000/vlone/", "the site's name was not found", "", true);
    EXPECT_EQ(page.title, "This page could not be loaded");
    const std::string text = pagePlainText(page);
    EXPECT_TRUE(contains(text, "The page at 127.0.0.1:5000 could not be loaded: the site's name was not found."))
        << text;
    EXPECT_TRUE(contains(text, "http://127.0.0.1:5000/vlone/"));
    expectFailureButtons(page, "Try again");
}

// The take is named by its lesson and its score; the score is read only
// from a take that says whether it counts, as the score game's takes do.
TEST(WindowPages, TheTakeIsNamedByItsLessonAndScore)
{
    struct Case {
        const char* body;
        const char* lesson;
        const char* title;
    };
    const Case cases[] = {
        {"userid=u&score=96&assessment=1", "Study in A Minor", "Your take of Study in A Minor, 96 %, was not sent"},
        // A practice take: the score its result screen showed.
        {"score=96&assessment=0", "Study in A Minor", "Your take of Study in A Minor, 96 %, was not sent"},
        {"score=96&assessment=2", "Study in A Minor", "Your take of Study in A Minor was not sent"},
        {"score=0&assessment=1", "Ode to Joy", "Your take of Ode to Joy, 0 %, was not sent"},
        {"score=96&assessment=1", "", "Your take, 96 %, was not sent"},
        {"score=96", "", "Your take was not sent"},
        {"score=101&assessment=1", "", "Your take was not sent"},
        {"score=9x&assessment=1", "", "Your take was not sent"},
        {"score=&assessment=1", "L", "Your take of L was not sent"},
        {"", "", "Your take was not sent"},
    };
    for (const Case& c : cases) {
        const TakeOnPage take = takeOnPage("http://h/result.php", c.body, c.lesson);
        EXPECT_EQ(takeNotSentPage(take, "x", "").title, c.title) << c.body;
        EXPECT_EQ(takeRefusedPage(take, 500).title, c.title) << c.body;
    }
    const TakeOnPage take = takeOnPage("http://h/result.php", "score=96&assessment=1", "Study in A Minor");
    EXPECT_EQ(takeMayHaveArrivedPage(take, "x", "").title, "Your take of Study in A Minor, 96 %, may not have arrived");
}

// Whatever an address, an error message or a lesson's title holds, it
// stays text: every page's markup parses, and shows the text as it stands.
TEST(WindowPages, TextsFromOutsideAreEscaped)
{
    const std::string hostile = "<b>x</b> & <span foreground=\"red\">y</span> &amp;";
    const std::string address = "http://127.0.0.1:8080/a?q=<b>\"x\"</b>&r='y'";
    const TakeOnPage take{address, hostile, -1};
    const std::vector<WindowPage> pages = {
        takeNotSentPage(take, hostile, hostile),
        takeMayHaveArrivedPage(take, hostile, hostile, {hostile, 0}),
        takeRefusedPage(take, 500, {hostile, 7}),
        pageNotLoadedPage(address, hostile, hostile, true, {hostile, 0}),
        pageNotLoadedPage(hostile, hostile, hostile, false),
        takeSendingPage(take, true),
        waitingPage(hostile),
        startingPage(hostile),
        takeArrivedPage(take, hostile),
        waitingPage(hostile, hostile),
        noPicturePage(hostile),
        lessonNotFetchedPage({hostile, hostile, hostile, address}, {hostile, 0}),
    };
    for (const WindowPage& page : pages) {
        for (const std::string& markup : markupOf(page)) {
            std::string text;
            EXPECT_TRUE(parses(markup, &text)) << markup;
            EXPECT_FALSE(contains(markup, "<span")) << markup;
            EXPECT_FALSE(contains(markup, "<b>x</b>")) << markup;
        }
    }
    EXPECT_TRUE(contains(pagePlainText(pages[0]), "could not be reached: " + hostile + ".")) << pagePlainText(pages[0]);
    EXPECT_TRUE(contains(pages[0].title, hostile)) << "a title is plain text, shown as it stands";
    EXPECT_TRUE(contains(pagePlainText(pages[3]), address));
    EXPECT_EQ(pages[6].title, "Waiting for " + hostile + "\xE2\x80\xA6");
    EXPECT_TRUE(contains(pagePlainText(pages[9]), hostile + "\nThe lesson site at")) << pagePlainText(pages[9]);
    EXPECT_TRUE(contains(pagePlainText(pages[8]), "Your take of " + hostile + " has reached")) << pagePlainText(pages[8]);
    EXPECT_TRUE(contains(pagePlainText(pages[10]), "The system answered: " + hostile + ".")) << pagePlainText(pages[10]);
    EXPECT_EQ(pages[11].title, hostile + " could not be fetched");
    EXPECT_TRUE(contains(pagePlainText(pages[11]), address)) << pagePlainText(pages[11]);
    // Bytes that are not UTF-8, and control characters, show as U+FFFD.
    const WindowPage broken = pageNotLoadedPage("http://h/\xFF", "x", "bad \xC3 \x01\x1B end", true);
    EXPECT_TRUE(parses(broken.detail));
    EXPECT_EQ(broken.detail, "bad \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD end");
    for (const std::string& markup : markupOf(broken))
        EXPECT_TRUE(parses(markup)) << markup;
    EXPECT_EQ(shownText("a\tb\nc\x7F" "d\xC3"), "a\tb\nc\xEF\xBF\xBD" "d\xEF\xBF\xBD");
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
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, "its port is one that web pages may not use"},
    };
    for (const Case& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "message");
        EXPECT_NE(loadFailureReason(error).find(c.words), std::string::npos)
            << g_quark_to_string(c.domain) << " " << c.code << ": " << loadFailureReason(error);
        g_error_free(error);
    }
    EXPECT_EQ(loadFailureReason(nullptr), "the load failed");
}

TEST(WindowPages, TheTakeTheSiteRefusedNamesTheStatusAndKeepsTheTake)
{
    const WindowPage page = takeRefusedPage({"http://127.0.0.1:8123/result.php", "", -1}, 500);
    EXPECT_EQ(page.title, "Your take was not sent");
    const std::string text = pagePlainText(page);
    EXPECT_TRUE(contains(text, "answered with an error: 500 Internal Server Error")) << text;
    EXPECT_TRUE(contains(text, "It has not stored your take"));
    expectFailureButtons(page, "Send again");
    EXPECT_EQ(httpReasonPhrase(404), "Not Found");
    EXPECT_EQ(httpReasonPhrase(599), "");
    EXPECT_TRUE(contains(pagePlainText(takeRefusedPage({"http://h/r", "", -1}, 599)), "with an error: 599."));
}

TEST(WindowPages, ATakeThatMayHaveArrivedSaysSoAndStillOffersSendAgain)
{
    const WindowPage page = takeMayHaveArrivedPage({"http://127.0.0.1:8123/result.php", "", -1},
                                                   "the connection was closed before the site answered", "");
    const std::string text = pagePlainText(page);
    EXPECT_TRUE(contains(text, "The site may have received your take")) << text;
    EXPECT_TRUE(contains(text, "the site may get it twice"));
    expectFailureButtons(page, "Send again");
}

// A take that never went out: its page says so, never that the site may
// have it, and offers Send again; a retry's time and a waiting link are
// noted as on the other take pages.
TEST(WindowPages, ATakeThatNeverWentOutSaysSoAndOffersSendAgain)
{
    const TakeOnPage take{"http://127.0.0.1:8123/result.php", "Ode to Joy", 80};
    const WindowPage page = takeNotGoneOutPage(take, "it was not posted within 20 s", {"14:02:31", 55});
    const std::string text = pagePlainText(page);
    EXPECT_EQ(page.title, "Your take of Ode to Joy, 80 %, was not sent");
    EXPECT_TRUE(contains(text, "Your take did not go out to the lesson site at 127.0.0.1:8123: it was not posted "
                               "within 20 s."))
        << text;
    EXPECT_TRUE(contains(text, "Tried again at 14:02:31: it was not posted within 20 s.")) << text;
    EXPECT_TRUE(contains(text, "A link asked for content 55.")) << text;
    EXPECT_FALSE(contains(text, "may")) << text;
    EXPECT_TRUE(contains(text, "If you go back to the lessons, this take will not be sent.")) << text;
    expectFailureButtons(page, "Send again");
}

// A page that could not be loaded after the site took a take says so
// first; without one it names no take.
TEST(WindowPages, APageNotLoadedAfterATakeSaysTheTakeArrived)
{
    const std::string arrived = "Your take of Ode to Joy, 80 %, has reached the lesson site.";
    const WindowPage page = pageNotLoadedPage("http://127.0.0.1:1/thanks.html", "its port is one that web pages may "
                                              "not use", "", true, {"", 0, arrived});
    ASSERT_FALSE(page.paragraphs.empty());
    EXPECT_EQ(page.paragraphs[0], arrived);
    EXPECT_TRUE(contains(pagePlainText(page), "The page at 127.0.0.1:1 could not be loaded"));
    expectFailureButtons(page, "Try again");
    EXPECT_FALSE(contains(pagePlainText(pageNotLoadedPage("http://h/p", "x", "", true)), "take"));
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
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, false},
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
    const PageNotes notes{"14:02:31", 55};
    const TakeOnPage take{"http://127.0.0.1:8123/result.php", "", -1};
    for (const WindowPage& page : {takeNotSentPage(take, "the connection was refused", "", notes),
                                   takeMayHaveArrivedPage(take, "the connection was refused", "", notes)}) {
        const std::string text = pagePlainText(page);
        EXPECT_TRUE(contains(text, "Tried again at 14:02:31: the connection was refused.")) << text;
        EXPECT_TRUE(contains(text, "A link asked for content 55. It opens once your take is sent or you go back to "
                                   "the lessons."));
    }
    EXPECT_TRUE(contains(pagePlainText(takeRefusedPage(take, 503, notes)),
                         "Tried again at 14:02:31: the site answered 503 Service Unavailable."));
    const std::string plain = pagePlainText(takeNotSentPage(take, "x", ""));
    EXPECT_FALSE(contains(plain, "Tried again"));
    EXPECT_FALSE(contains(plain, "A link asked"));
    const std::string now = timeOfDayNow();
    EXPECT_TRUE(std::regex_match(now, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))) << now;
}

// A retry's note, and a link's, come while a failure page shows: they stand
// below its buttons, so that everything above the buttons (the window's
// column lays a page out from the top down) and the buttons themselves are
// as they were, and a second press where the first was lands on the same
// button. Every page with a retry button.
TEST(WindowPages, NotesLeaveTheButtonsWhereTheyWere)
{
    const std::string arrived = "Your take of Ode to Joy, 80 %, has reached the lesson site.";
    for (const RetryPage& c : retryPages()) {
        for (const std::string& first : {std::string(), arrived}) {
            const WindowPage before = c.page({"", 0, first});
            const WindowPage after = c.page({"14:02:31", 55, first});
            ASSERT_EQ(before.buttons.size(), 2u) << c.name;
            EXPECT_EQ(before.buttons[0].action, PageAction::Retry) << c.name;
            EXPECT_EQ(after.title, before.title) << c.name;
            EXPECT_EQ(after.paragraphs, before.paragraphs) << c.name << ": the words above the buttons changed";
            EXPECT_EQ(after.buttons, before.buttons) << c.name;
            const std::string text = pagePlainText(after);
            EXPECT_TRUE(contains(text, "Tried again at 14:02:31: ")) << c.name << "\n" << text;
            EXPECT_TRUE(contains(text, "A link asked for content 55.")) << c.name << "\n" << text;
        }
    }
}

// A form's post that failed is not sent again as a GET without its fields:
// its page offers only the way back.
TEST(WindowPages, AFailedFormPostOffersOnlyTheWayBack)
{
    const WindowPage page =
        pageNotLoadedPage("http://127.0.0.1:5000/form.php", "the connection was refused", "", false);
    ASSERT_EQ(page.buttons.size(), 1u);
    EXPECT_EQ(page.buttons[0].label, "Back to the lessons");
    EXPECT_EQ(page.buttons[0].action, PageAction::BackToLessons);
    EXPECT_TRUE(contains(pagePlainText(page), "does not send the form again"));
}

// While the take is on its way the page says where it goes and offers no
// button (Return during the send presses nothing); once the site has not
// answered for a while, the way back.
TEST(WindowPages, TheTakeOnItsWayOffersTheWayBackOnlyOnceUnanswered)
{
    const TakeOnPage take{"http://127.0.0.1:8123/result.php", "Ode to Joy", 80};
    const WindowPage sending = takeSendingPage(take, false);
    EXPECT_EQ(sending.title, "Sending your take of Ode to Joy, 80 %, to 127.0.0.1:8123\xE2\x80\xA6")
        << "named as the take's other pages name it";
    EXPECT_TRUE(sending.buttons.empty());
    EXPECT_EQ(takeSendingPage({take.address, "", -1}, false).title, "Sending your take to 127.0.0.1:8123\xE2\x80\xA6");
    EXPECT_EQ(takeSendingPage({take.address, "", 7}, false).title,
              "Sending your take, 7 %, to 127.0.0.1:8123\xE2\x80\xA6");
    const WindowPage unanswered = takeSendingPage(take, true);
    const std::string text = pagePlainText(unanswered);
    EXPECT_TRUE(contains(text, "The lesson site at 127.0.0.1:8123 has not answered yet.")) << text;
    EXPECT_TRUE(contains(text, "Your take may still reach the site"));
    ASSERT_EQ(unanswered.buttons.size(), 1u);
    EXPECT_EQ(unanswered.buttons[0].action, PageAction::BackToLessons);
}

// The site answered the take's post with a redirect or a page: the page
// says that the take has reached the site, and waits for what the answer
// leads to, with no button (the waiting page, with the way back, follows).
TEST(WindowPages, ATakeThatReachedTheSiteWaitsForItsAnswer)
{
    const WindowPage page = takeArrivedPage({"http://127.0.0.1:8123/result.php", "Ode to Joy", 80}, "127.0.0.1:8124");
    EXPECT_EQ(page.title, "Waiting for 127.0.0.1:8124\xE2\x80\xA6");
    const std::string text = pagePlainText(page);
    EXPECT_TRUE(contains(text, "Your take of Ode to Joy, 80 %, has reached the lesson site.")) << text;
    EXPECT_TRUE(contains(text, "is on its way from 127.0.0.1:8124.")) << text;
    EXPECT_TRUE(page.buttons.empty());
    const WindowPage waiting = waitingPage("127.0.0.1:8124", "Your take has reached the lesson site.");
    EXPECT_EQ(waiting.paragraphs.front(), "Your take has reached the lesson site.");
    EXPECT_EQ(waiting.buttons, waitingPage("127.0.0.1:8124").buttons);
    EXPECT_EQ(waiting.paragraphs.size(), waitingPage("127.0.0.1:8124").paragraphs.size() + 1);
}

TEST(WindowPages, TheWaitForTheSiteOffersTheWayBack)
{
    const WindowPage page = waitingPage("127.0.0.1:8123");
    EXPECT_EQ(page.title, "Waiting for 127.0.0.1:8123\xE2\x80\xA6");
    EXPECT_TRUE(contains(pagePlainText(page), "has not answered yet. The application goes on waiting for it."));
    ASSERT_EQ(page.buttons.size(), 1u);
    EXPECT_EQ(page.buttons[0].label, "Back to the lessons");
    EXPECT_EQ(page.buttons[0].action, PageAction::BackToLessons);
    const WindowPage start = startingPage("127.0.0.1:8123");
    EXPECT_EQ(start.title, page.title) << "the start says what it waits for from the first moment";
    EXPECT_TRUE(contains(pagePlainText(start), "The lessons at 127.0.0.1:8123 are on their way."));
    EXPECT_TRUE(start.buttons.empty()) << "nothing to press while the site is not late";
}

} // namespace

// A launch on a display without an OpenGL picture: what cannot be shown,
// what the system answered (or that it said nothing more), what to check,
// and only the way back.
TEST(WindowPages, NoPictureSaysWhatTheSystemAnsweredAndWhatToCheck)
{
    const WindowPage page = noPicturePage("Unable to create a GL context");
    EXPECT_EQ(page.title, "The lessons and the tuner cannot be shown on this display");
    const std::string text = pagePlainText(page);
    EXPECT_TRUE(contains(text, "The system answered: Unable to create a GL context.")) << text;
    EXPECT_TRUE(contains(text, "graphics driver") && contains(text, "OpenGL (GLX)")) << text;
    EXPECT_TRUE(contains(text, "no lesson was fetched and no sound was opened")) << text;
    ASSERT_EQ(page.buttons.size(), 1u);
    EXPECT_EQ(page.buttons[0].label, "Back to the lessons");
    EXPECT_EQ(page.buttons[0].action, PageAction::BackToLessons);
    EXPECT_TRUE(contains(pagePlainText(noPicturePage("")), "The system answered: nothing more."));
}
