#pragma once
// The pages the application shows over its web view in place of the
// site's (WindowPageView draws them): a take on its way to the site, a take
// the site could not be reached for, refused or may not have got, a page
// that could not be loaded, the wait for a site that has not answered yet,
// and the plain page the window shows at start. Each failure page names
// what failed and why in words, and offers its buttons, the first of which
// holds the keyboard focus: "Send again" or "Try again", and "Back to the
// lessons".
//
// A page is words and buttons, not a document: its paragraphs are Pango
// markup in which every text from outside (addresses, error messages, a
// lesson's title) is escaped, bytes that are not UTF-8 and control
// characters shown as U+FFFD.
//
// Pure functions: no I/O, safe on any thread.

#include <glib.h>

#include <string>
#include <vector>

// What a page's buttons ask for.
enum class PageAction {
    None,
    Retry,       // "Send again" / "Try again"
    BackToLessons,
};

struct PageButton {
    std::string label;
    PageAction action = PageAction::None;

    bool operator==(const PageButton&) const = default;
};

struct WindowPage {
    // Plain text, shown large ("" for none).
    std::string title;
    // Pango markup, one paragraph each: above the buttons, below them, and
    // a small one last (the error's own words).
    std::vector<std::string> paragraphs;
    std::vector<PageButton> buttons;
    std::vector<std::string> after;
    std::string detail;

    bool operator==(const WindowPage&) const = default;
};

// Text from outside as a page shows it: every byte that starts no valid
// UTF-8 sequence, and every control character but the line feed and the
// tab, as U+FFFD.
std::string shownText(const std::string& text);
// The same, escaped to stand in a page's markup.
std::string markupText(const std::string& text);

// "host" or "host:port" of an http(s) address as a person reads it (the
// port only when given); the address itself for anything else.
std::string siteHostOf(const std::string& address);

// Why a load failed, in words ("the connection was refused", "the site's
// name was not found", ...), from the web view's error; "the load failed"
// for an error without words of its own here.
std::string loadFailureReason(const GError* error);

// Whether a failure means that the take's post may have reached the site:
// its connection was made (it was not refused, its name was found, its
// certificate accepted, the network reached) and then ended before an
// answer.
bool failureMayFollowDelivery(const GError* error);

// The reason phrase of an HTTP status ("Internal Server Error"); "" for a
// status without one here.
std::string httpReasonPhrase(int status);

// The local time of day as "HH:MM:SS".
std::string timeOfDayNow();

// A take as its pages name it: where it goes, the lesson it is of ("" when
// not known) and, for a take that counts (assessed or replayed), its score
// in percent (-1 for none).
struct TakeOnPage {
    std::string address;
    std::string lesson;
    int score = -1;
};

// The lesson's title and the take's score from the take's body: "score="
// is read when the body says whether the take counts ("assessment=1" or
// "assessment=0"), as the score game's takes do, a practice take's too:
// it is the score the game's result screen showed.
TakeOnPage takeOnPage(const std::string& address, const std::string& body, const std::string& lesson);

// "Your take of Study in A Minor, 96 %, was not sent": the take named by its
// lesson and score where known, then `ending`.
std::string takeTitle(const TakeOnPage& take, const std::string& ending);

// What a failure page adds to its words: when the failed load was a retry,
// the time it was tried again ("14:02:31"); a content a link asked for,
// which waits for the take (both below the buttons, where a note that comes
// while the page shows moves none of them); a plain text shown first (what
// became of a take: pageNotLoadedPage).
struct PageNotes {
    std::string triedAgainAt;
    int waitingContent = 0;
    std::string first{};
};

// The take is on its way to the site: "Sending your take of Study in A
// Minor, 96 %, to HOST…", the take named as takeTitle names it.
// `unanswered`: the site has not answered for a while; the page then says
// so and offers "Back to the lessons", saying that the take may still reach
// the site.
WindowPage takeSendingPage(const TakeOnPage& take, bool unanswered);

// The site answered the take's post (with a redirect or a page): it has the
// take, and the page it leads to is on its way from `host`. "Waiting for
// HOST…", saying that the take has reached the site; no button (the waiting
// page follows when the site is slow to answer).
WindowPage takeArrivedPage(const TakeOnPage& take, const std::string& host);

// The take's post failed for `reason` (`detail`: the error's own message)
// before the site got it. "Send again" and "Back to the lessons"; the page
// says that going back leaves the take unsent.
WindowPage takeNotSentPage(const TakeOnPage& take, const std::string& reason, const std::string& detail,
                           const PageNotes& notes = {});

// The take never went out to the site (`reason`: why; the page that posts
// it was stopped or replaced, or did not post it). "Send again" and "Back
// to the lessons"; the page says that going back leaves the take unsent.
WindowPage takeNotGoneOutPage(const TakeOnPage& take, const std::string& reason, const PageNotes& notes = {});

// The take's post was sent whole, but its connection ended (`reason`)
// before the site answered: the site may have received it. "Send again"
// stays on offer, saying that the site may then have it twice.
WindowPage takeMayHaveArrivedPage(const TakeOnPage& take, const std::string& reason, const std::string& detail,
                                  const PageNotes& notes = {});

// The site answered the take's post with an HTTP error status (4xx, 5xx):
// it has not stored the take. The page names the status and its reason
// phrase.
WindowPage takeRefusedPage(const TakeOnPage& take, int status, const PageNotes& notes = {});

// `address` could not be loaded for `reason`: "Try again" and "Back to the
// lessons", or, for the answer to a form's post (which the application
// cannot repeat), only "Back to the lessons".
WindowPage pageNotLoadedPage(const std::string& address, const std::string& reason, const std::string& detail,
                             bool canRetry, const PageNotes& notes = {});

// The site at `host` has not answered a page for a while: the application
// goes on waiting, and offers "Back to the lessons". `first`, when not
// empty, is a plain text shown first (what became of a take).
WindowPage waitingPage(const std::string& host, const std::string& first = {});

// The page the window shows while the lesson site's first page is asked
// for, and on the way back to the lessons: "Waiting for HOST…", saying
// that the lessons are on their way (waitingPage follows when the site is
// slow to answer).
WindowPage startingPage(const std::string& host);

// A game or the tuner was asked for on a display that gives the
// application no OpenGL picture to draw them in: "The lessons and the tuner
// cannot be shown on this display", what the system answered
// (`systemAnswer`, the error's own words; "" when it gave none), what to
// check, and "Back to the lessons".
WindowPage noPicturePage(const std::string& systemAnswer);

// A lesson launched from the page whose files could not be fetched, as its
// page tells it: its title ("" when not known yet), what of it could not be
// had ("its score", "page 2"; "its pages" when the site has none of them),
// why in a guitarist's words (fetchFailureWords), and the address.
struct LessonNotFetched {
    std::string lesson;
    std::string what;
    std::string why;
    std::string address;

    bool operator==(const LessonNotFetched&) const = default;
};

// "Study in A Minor could not be fetched" ("The lesson could not be
// fetched" while its title is not known): what could not be had and why,
// the address, that nothing was started, "Try again" (the lesson fetched
// and opened again) and "Back to the lessons". A retry that failed again
// says when it was tried (notes.triedAgainAt).
WindowPage lessonNotFetchedPage(const LessonNotFetched& lesson, const PageNotes& notes = {});

// Where a take held stands, as the question before quitting tells it: not
// sent (never went out, could not reach the site, refused); sent and its
// answer still awaited; sent, but its connection ended before an answer.
enum class TakeStanding { NotSent, AwaitingAnswer, MayHaveArrived };

// The question asked before quitting while a take is held: its main text
// and the words under it, saying what quitting then does to the take.
struct QuitQuestion {
    std::string text;
    std::string secondary;

    bool operator==(const QuitQuestion&) const = default;
};
QuitQuestion quitQuestionFor(TakeStanding standing);

// Every text of the page, paragraphs as plain text, in the order shown:
// the title, the paragraphs, the buttons' labels, the paragraphs below
// them, the detail; one a line.
std::string pagePlainText(const WindowPage& page);
