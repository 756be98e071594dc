/*
 * Turns what happened to a take, a page load or a lesson into the title, Pango paragraphs and
 * buttons of a WindowPage, and flattens such a page back into plain text. Small helpers put
 * errors, addresses and statuses into words, and the page builders fit those words into fixed
 * sentences. Text from outside travels raw between the functions and is escaped once, by
 * markupText or bold, where it enters a paragraph; titles are plain text and get shownText
 * instead. The four take failure pages share takeFailurePage, and addNotes places the retry notes
 * for the other failure pages too. The functions keep no state between calls.
 */
#include "WindowPages.h"

#include "FormPost.h"

#include "WFUrl.h"

#include <gio/gio.h>
#include <pango/pango.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <cstdlib>

namespace {

const char kSendAgain[] = "Send again";
const char kTryAgain[] = "Try again";
const char kBackToLessons[] = "Back to the lessons";
// The UTF-8 bytes of U+2026. It ends titles, which are plain text, so no markup entity would work
// here.
const char kEllipsis[] = "\xE2\x80\xA6";

// Escapes its argument itself, so callers pass raw text; text already escaped would show its
// entities, "&amp;" appearing as written.
std::string bold(const std::string& text)
{
    return "<b>" + markupText(text) + "</b>";
}

// The notes of a failure page, as paragraphs below its buttons: a note
// comes with a retry (or a link) while the page shows, and above the
// buttons it would move them down under the pointer that pressed Try
// again, so that a second press in the same place missed.
void addNotes(std::vector<std::string>& paragraphs, const PageNotes& notes, const std::string& reason)
{
    // The reason arrives raw and is escaped here. It must also read well between a colon and a
    // full stop: "Tried again at 14:02:31: it did not answer in time."
    if (!notes.triedAgainAt.empty())
        paragraphs.push_back("Tried again at " + markupText(notes.triedAgainAt) + ": " + markupText(reason) + ".");
    // Zero stands for no waiting content; any other number is named in the note.
    if (notes.waitingContent != 0)
        paragraphs.push_back("A link asked for content " + std::to_string(notes.waitingContent) +
                             ". It opens once your take is sent or you go back to the lessons.");
}

// The order matters: the view gives the first button the keyboard focus, so Return on a fresh
// failure page retries rather than leaving it.
std::vector<PageButton> retryAndBack(const char* retry)
{
    return {{retry, PageAction::Retry}, {kBackToLessons, PageAction::BackToLessons}};
}

// The text of one paragraph's markup ("" when it is not markup).
std::string plainOf(const std::string& markup)
{
    gchar* text = nullptr;
    // Length -1 means the text ends at its NUL, and the 0 turns accelerator markers off. On a
    // parse error nothing is allocated for the text, so returning without a free leaks nothing.
    if (!pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, nullptr))
        return "";
    std::string plain = text ? text : "";
    g_free(text);
    return plain;
}

} // namespace

std::string shownText(const std::string& text)
{
    // Control characters are single bytes, never inside a longer sequence.
    std::string shown;
    // Invalid bytes are replaced first, so the loop sees well-formed UTF-8 and can copy it byte by
    // byte.
    for (const char ch : validUtf8(text)) {
        // Where char is signed, a byte such as 0xE2 would compare as -30, below 0x20, and every
        // multi-byte character would be broken up. The cast prevents that.
        const unsigned char c = static_cast<unsigned char>(ch);
        // Line feed and tab pass, 0x7F (delete) does not: "a", 0x01, "b" comes out as "a", U+FFFD,
        // "b".
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            shown += "\xEF\xBF\xBD";
        else
            shown += ch;
    }
    return shown;
}

std::string markupText(const std::string& text)
{
    // Cleaning comes before escaping. Pango refuses markup that is not valid UTF-8, and a NUL byte
    // has become U+FFFD by now, so the C string cannot end early.
    const std::string valid = shownText(text);
    gchar* escaped = g_markup_escape_text(valid.c_str(), static_cast<gssize>(valid.size()));
    std::string out = escaped ? escaped : "";
    g_free(escaped);
    return out;
}

std::string siteHostOf(const std::string& address)
{
    WFUrlParts parts;
    // An address that does not parse comes back whole and as it was, so callers still have to
    // escape or clean the result.
    if (!parseHttpUrl(address, parts))
        return address;
    // A colon within the host marks an IPv6 address. The brackets keep its colons apart from the
    // port's: host "::1" with port 8080 reads "[::1]:8080".
    std::string host = parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
    // Port 0 means that the address named none.
    if (parts.port != 0)
        host += ":" + std::to_string(parts.port);
    return host;
}

// The words start in lower case and carry no full stop, because the pages set them after a colon
// and add the stop themselves. Error codes are numbered per domain, so the domain is checked
// before a code is compared.
std::string loadFailureReason(const GError* error)
{
    if (!error)
        return "the load failed";
    if (error->domain == G_RESOLVER_ERROR)
        return "the site's name was not found";
    if (error->domain == G_TLS_ERROR)
        return "its secure connection could not be established (the site's certificate was not accepted)";
    // Only this one policy error has words of its own; the others in its domain reach the general
    // answer at the end.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))
        return "its port is one that web pages may not use (it is kept for other services)";
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED: return "the connection was refused (the site is not running there)";
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_NOT_FOUND:
            return "there is no way to it from here (is this computer connected to the network?)";
        case G_IO_ERROR_TIMED_OUT: return "it did not answer in time";
        case G_IO_ERROR_CONNECTION_CLOSED: return "the connection was closed before the site answered";
        // Other I/O errors leave the switch for the general answer below.
        default: break;
        }
    }
    return "the load failed";
}

// Answers false only for failures known to come before the request could be sent, and true for
// whatever it does not recognise. Wrongly saying false would hide the risk that a take sent again
// arrives twice.
bool failureMayFollowDelivery(const GError* error)
{
    if (!error)
        return false;
    // These three domains count as a whole: without a name, an accepted certificate or leave to
    // load, no post has gone out.
    if (error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR || error->domain == WEBKIT_POLICY_ERROR)
        return false;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_NOT_FOUND:
            return false;
        // A timeout or a closed connection lands here, since either can come after the post was
        // read.
        default: return true;
        }
    }
    // The web view's own network errors say no more than "failed": a post
    // that may have been read.
    return true;
}

std::string timeOfDayNow()
{
    GDateTime* now = g_date_time_new_now_local();
    // Both steps can give null; the result is then "", which addNotes takes as no retry, so the
    // note is left out.
    gchar* text = now ? g_date_time_format(now, "%H:%M:%S") : nullptr;
    std::string shown = text ? text : "";
    g_free(text);
    if (now)
        g_date_time_unref(now);
    return shown;
}

std::string httpReasonPhrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 507: return "Insufficient Storage";
    // With "" takeRefusedPage shows the number alone.
    default: return "";
    }
}

// Only the score is read from the body; the lesson is taken as the caller gives it.
TakeOnPage takeOnPage(const std::string& address, const std::string& body, const std::string& lesson)
{
    // -1 stays unless the checks below accept a score; 0 is a real score and is shown.
    TakeOnPage take{address, lesson, -1};
    bool scored = false;
    std::string score;
    // The two fields may come in either order, because they are judged together after the loop.
    // When a name is repeated, its last value counts.
    for (const FormField& field : formFieldsFromBody(body)) {
        if (field.name == "assessment")
            scored = field.value == "1" || field.value == "0";
        else if (field.name == "score")
            score = field.value;
    }
    // A whole number from 0 to 100, nothing else.
    const bool number = !score.empty() && score.size() <= 3 &&
                        score.find_first_not_of("0123456789") == std::string::npos && std::atoi(score.c_str()) <= 100;
    // "96" gives 96 and "007" gives 7, while "", "101", "-5" and "96.5" leave -1. The limit of
    // three digits is tested before atoi runs, so it never meets a number too large for an int.
    if (scored && number)
        take.score = std::atoi(score.c_str());
    return take;
}

namespace {

// "take of Study in A Minor, 96 %,": the take named by its lesson and score
// where known.
std::string takeNamed(const TakeOnPage& take)
{
    std::string named = "take";
    if (!take.lesson.empty())
        named += " of " + shownText(take.lesson);
    // The comma after the percent sign closes the insertion, so that the sentence can go on: "Your
    // take, 96 %, was not sent".
    if (take.score >= 0)
        named += ", " + std::to_string(take.score) + " %,";
    return named;
}

} // namespace

// The result is plain text: the lesson's title is cleaned but not escaped, and `ending` goes in as
// given. It suits a title directly, but needs markupText before it stands in a paragraph.
std::string takeTitle(const TakeOnPage& take, const std::string& ending)
{
    return "Your " + takeNamed(take) + " " + ending;
}

WindowPage takeSendingPage(const TakeOnPage& take, bool unanswered)
{
    WindowPage page;
    // siteHostOf may hand back a raw address, hence shownText around it.
    page.title = "Sending your " + takeNamed(take) + " to " + shownText(siteHostOf(take.address)) + kEllipsis;
    // Until the site is slow the page is a title alone, with no button to leave by.
    if (!unanswered)
        return page;
    page.paragraphs.push_back("The lesson site at " + bold(siteHostOf(take.address)) + " has not answered yet.");
    page.paragraphs.push_back("Your take may still reach the site. If you go back to the lessons now, the "
                              "application stops waiting and does not send it again.");
    page.buttons = {{kBackToLessons, PageAction::BackToLessons}};
    return page;
}

namespace {

// A take's failure page: what happened (`what`, markup), the notes (a
// retry's named by `noteReason`), what it means for the take (`kept`), Send
// again and Back to the lessons, and what going back does (`after`).
WindowPage takeFailurePage(const TakeOnPage& take, const char* ending, const std::string& what,
                           const std::string& noteReason, const PageNotes& notes, const char* kept, const char* after,
                           const std::string& detail)
{
    WindowPage page;
    page.title = takeTitle(take, ending);
    page.paragraphs.push_back(what);
    // `kept` and `after` go in as markup without escaping, so they must be fixed texts free of "&"
    // and "<".
    page.paragraphs.push_back(kept);
    page.buttons = retryAndBack(kSendAgain);
    page.after.push_back(after);
    // `noteReason` is the raw reason, not the escaped one inside `what`, because addNotes escapes
    // it. Of the notes, `first` is not shown on a take's page.
    addNotes(page.after, notes, noteReason);
    page.detail = markupText(detail);
    return page;
}

} // namespace

WindowPage takeNotSentPage(const TakeOnPage& take, const std::string& reason, const std::string& detail,
                           const PageNotes& notes)
{
    // The reason is passed twice: escaped within the sentence, and raw for the retry note.
    return takeFailurePage(take, "was not sent",
                           "The lesson site at " + bold(siteHostOf(take.address)) + " could not be reached: " +
                               markupText(reason) + ".",
                           reason, notes,
                           "Your take is kept while the application runs. When the site can be reached again, send "
                           "it again.",
                           "If you go back to the lessons, this take will not be sent.", detail);
}

WindowPage takeNotGoneOutPage(const TakeOnPage& take, const std::string& reason, const PageNotes& notes)
{
    // The empty last argument leaves the page without a detail line, as this case brings no error
    // message.
    return takeFailurePage(take, "was not sent",
                           "Your take did not go out to the lesson site at " + bold(siteHostOf(take.address)) + ": " +
                               markupText(reason) + ".",
                           reason, notes, "Your take is kept while the application runs. Send it again to send it now.",
                           "If you go back to the lessons, this take will not be sent.", "");
}

// Nothing here checks that the post went out; the caller decides between this page and
// takeNotSentPage, whose words promise different things about a second copy.
WindowPage takeMayHaveArrivedPage(const TakeOnPage& take, const std::string& reason, const std::string& detail,
                                  const PageNotes& notes)
{
    return takeFailurePage(take, "may not have arrived",
                           "Your take was sent to the lesson site at " + bold(siteHostOf(take.address)) +
                               ", but no answer came: " + markupText(reason) + ".",
                           reason, notes,
                           "The site may have received your take. Your take is kept while the application runs; if "
                           "you send it again, the site may get it twice.",
                           "If you go back to the lessons, this take will not be sent again.", detail);
}

WindowPage takeRefusedPage(const TakeOnPage& take, int status, const PageNotes& notes)
{
    // Status 500 becomes "500 Internal Server Error"; one without a phrase, such as 599, stays
    // "599".
    std::string answer = std::to_string(status);
    const std::string phrase = httpReasonPhrase(status);
    if (!phrase.empty())
        answer += " " + phrase;
    return takeFailurePage(take, "was not sent",
                           "The lesson site at " + bold(siteHostOf(take.address)) + " answered with an error: " +
                               markupText(answer) + ". It has not stored your take.",
                           "the site answered " + answer, notes,
                           "Your take is kept while the application runs. Send it again once the site works again.",
                           "If you go back to the lessons, this take will not be sent.", "");
}

WindowPage pageNotLoadedPage(const std::string& address, const std::string& reason, const std::string& detail,
                             bool canRetry, const PageNotes& notes)
{
    WindowPage page;
    page.title = "This page could not be loaded";
    // The only failure page that shows `first`, set ahead of the failure itself.
    if (!notes.first.empty())
        page.paragraphs.push_back(markupText(notes.first));
    page.paragraphs.push_back("The page at " + bold(siteHostOf(address)) + " could not be loaded: " +
                              markupText(reason) + ".");
    // The sentence above names only the host; the whole address tells which page failed.
    page.paragraphs.push_back("<small>" + markupText(address) + "</small>");
    if (canRetry) {
        page.buttons = retryAndBack(kTryAgain);
    } else {
        // Without a retry, this paragraph explains why Try again is absent.
        page.paragraphs.push_back("It was the answer to a form the page sent. The application does not send the "
                                  "form again by itself.");
        page.buttons = {{kBackToLessons, PageAction::BackToLessons}};
    }
    addNotes(page.after, notes, reason);
    page.detail = markupText(detail);
    return page;
}

WindowPage takeArrivedPage(const TakeOnPage& take, const std::string& host)
{
    WindowPage page;
    page.title = "Waiting for " + shownText(host) + kEllipsis;
    // takeTitle gives plain text, so it is escaped here. The lesson's title passes through
    // shownText a second time, which changes nothing, U+FFFD being valid itself.
    page.paragraphs.push_back(markupText(takeTitle(take, "has reached the lesson site.")));
    page.paragraphs.push_back("The page the site answers with is on its way from " + bold(host) + ".");
    return page;
}

// Takes a host ready to show, as takeArrivedPage and startingPage do, not an address to be run
// through siteHostOf.
WindowPage waitingPage(const std::string& host, const std::string& first)
{
    WindowPage page;
    page.title = "Waiting for " + shownText(host) + kEllipsis;
    if (!first.empty())
        page.paragraphs.push_back(markupText(first));
    page.paragraphs.push_back("The lesson site at " + bold(host) +
                              " has not answered yet. The application goes on waiting for it.");
    page.buttons = {{kBackToLessons, PageAction::BackToLessons}};
    return page;
}

WindowPage startingPage(const std::string& host)
{
    WindowPage page;
    page.title = "Waiting for " + shownText(host) + kEllipsis;
    page.paragraphs.push_back("The lessons at " + bold(host) + " are on their way.");
    return page;
}

WindowPage noPicturePage(const std::string& systemAnswer)
{
    WindowPage page;
    page.title = "The lessons and the tuner cannot be shown on this display";
    page.paragraphs.push_back("They are drawn with OpenGL, and this display gave the application no OpenGL "
                              "picture to draw them in. Nothing was started: no lesson was fetched and no sound "
                              "was opened.");
    // An empty answer makes the sentence read "The system answered: nothing more."
    page.paragraphs.push_back("The system answered: " +
                              bold(systemAnswer.empty() ? std::string("nothing more") : systemAnswer) + ".");
    page.paragraphs.push_back("Check that the computer's graphics driver is installed and works with OpenGL, and, "
                              "on a remote display, that it offers OpenGL (GLX) to the programs it shows. Then "
                              "start the application again.");
    page.buttons = {{kBackToLessons, PageAction::BackToLessons}};
    return page;
}

WindowPage lessonNotFetchedPage(const LessonNotFetched& lesson, const PageNotes& notes)
{
    WindowPage page;
    page.title = (lesson.lesson.empty() ? std::string("The lesson") : shownText(lesson.lesson)) +
                 " could not be fetched";
    std::string what = lesson.what.empty() ? std::string("Its files") : lesson.what;
    // The text opens a sentence: "page 2" becomes "Page 2". Only the first byte is changed, and
    // the cast is needed because toupper is undefined for negative values other than EOF.
    what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
    page.paragraphs.push_back(markupText(what) + " could not be fetched from " + bold(siteHostOf(lesson.address)) +
                              ": " + markupText(lesson.why) + ". Nothing was started.");
    page.paragraphs.push_back("<small>" + markupText(lesson.address) + "</small>");
    page.buttons = retryAndBack(kTryAgain);
    page.after.push_back("Try again fetches the lesson once more and opens it.");
    // Comes after the line on Try again, so a retry's note is added at the end and moves nothing
    // above it.
    addNotes(page.after, notes, lesson.why);
    return page;
}

QuitQuestion quitQuestionFor(TakeStanding standing)
{
    switch (standing) {
    case TakeStanding::AwaitingAnswer:
        return {"Your take has been sent, but the lesson site has not answered yet. Quit anyway?",
                "If you quit now, the application stops waiting for the answer. The site may still store your "
                "take; if it does not, the take is lost, and it cannot be sent again."};
    case TakeStanding::MayHaveArrived:
        return {"Your take may not have arrived. Quit anyway?",
                "It was sent, but no answer came: the site may have received it. It is kept while the "
                "application runs, to be sent again. If you quit now, it cannot be sent again."};
    // Leaves the switch for the return below, which also gives the function an answer for a value
    // outside the enumeration.
    case TakeStanding::NotSent: break;
    }
    return {"Your take has not been sent. Quit anyway?",
            "It is kept while the application runs. If you quit now, it is lost."};
}

std::string pagePlainText(const WindowPage& page)
{
    std::string text;
    // Skips empty pieces, so a page without a title or detail leaves no blank line. A paragraph
    // whose markup does not parse drops out the same way, as plainOf gives "" for it.
    const auto line = [&text](const std::string& piece) {
        if (!piece.empty())
            text += piece + "\n";
    };
    line(page.title);
    for (const std::string& paragraph : page.paragraphs)
        line(plainOf(paragraph));
    // Labels, like the title, are plain text and must not go through plainOf: a bare "&" in one
    // would fail to parse and lose the line.
    for (const PageButton& button : page.buttons)
        line(button.label);
    for (const std::string& paragraph : page.after)
        line(plainOf(paragraph));
    line(plainOf(page.detail));
    return text;
}
