#pragma once
// The pages the application shows in its web view in place of the site's:
// a take on its way to the site (the form that posts it, saying so), a take
// the site could not be reached for, and a page that could not be loaded.
// Each failure page names what failed and why in words, and offers two
// buttons, the first of which holds the keyboard focus: "Send again" or
// "Try again", and "Back to the lessons". A button leads to an action
// address of the application's own (kPageActionScheme), which the web view's
// controller answers; the page itself does nothing else.
//
// Every text from outside (addresses, error messages, form values) is
// escaped, and bytes that are not UTF-8 are shown as U+FFFD.
//
// Pure functions: no I/O, safe on any thread.

#include "FormPost.h"

#include <glib.h>

#include <string>
#include <vector>

// The scheme of the pages' action addresses: "vlone-page:ACTION?TOKEN".
inline constexpr const char* kPageActionScheme = "vlone-page";

// The application's own pages stand in the web view at an address of
// their own: "ORIGIN/vlone-page-TOKEN" under the origin of the http(s)
// address they stand for, "about:blank?vlone-page-TOKEN" for any other
// address. Two own pages never differ by their fragment alone (the view
// would take the second for a move within the first and keep the first
// page's content), the view's load events tell them from the site's pages,
// and the address is never asked of a server.
std::string ownPageAddress(const std::string& address, const std::string& token);
// The token of an own page's address; "" for any other address.
std::string ownPageToken(const std::string& address);
inline bool isOwnPageAddress(const std::string& address)
{
    return !ownPageToken(address).empty();
}

// What a failure page's buttons ask for.
enum class PageAction {
    None,
    Retry,       // "Send again" / "Try again"
    BackToLessons,
};

// "vlone-page:retry?TOKEN", "vlone-page:back?TOKEN".
std::string pageActionAddress(PageAction action, const std::string& token);
// The action an address asks for, when it is an action address carrying
// exactly this token (None otherwise, and for an empty token).
PageAction pageActionOf(const std::string& address, const std::string& token);

// "host" or "host:port" of an http(s) address as a person reads it (the
// port only when given); the address itself for anything else.
std::string siteHostOf(const std::string& address);

// Why a load failed, in words ("the connection was refused", "the site's
// name was not found", ...), from the web view's error; "the load failed"
// for an error without words of its own here.
std::string loadFailureReason(const GError* error);

// The page that posts a take's fields to the address once loaded, saying
// that the take is being sent to the address's host (FormPost.h). When the
// site has not answered `waitMs` after the post, the page says so and
// offers "Back to the lessons" (leading to `back`), saying that the take
// may still reach the site.
std::string takeSendingPage(const std::string& address, const std::vector<FormField>& fields,
                            const std::string& back = {}, int waitMs = 20000);

// What a failure page adds to its words: when the failed load was a retry,
// the time it was tried again ("14:02:31"); a content a link asked for,
// which waits for the take.
struct PageNotes {
    std::string triedAgainAt;
    int waitingContent = 0;
};

// The local time of day as "HH:MM:SS".
std::string timeOfDayNow();

// The take's post to `address` failed for `reason` (`detail`: the error's
// own message) before the site got it. "Send again" leads to `retry`,
// "Back to the lessons" to `back`; the page says that going back leaves the
// take unsent.
std::string takeNotSentPage(const std::string& address, const std::string& reason, const std::string& detail,
                            const std::string& retry, const std::string& back, const PageNotes& notes = {});

// The take's post was sent whole, but its connection ended (`reason`)
// before the site answered: the site may have received it. "Send again"
// stays on offer, saying that the site may then have it twice.
std::string takeMayHaveArrivedPage(const std::string& address, const std::string& reason, const std::string& detail,
                                   const std::string& retry, const std::string& back, const PageNotes& notes = {});

// The site answered the take's post with an HTTP error status (4xx, 5xx):
// it has not stored the take. The page names the status and its reason
// phrase, and shows the first lines of the site's text (`text`, escaped)
// when there are any.
std::string takeRefusedPage(const std::string& address, int status, const std::string& text,
                            const std::string& retry, const std::string& back, const PageNotes& notes = {});

// The reason phrase of an HTTP status ("Internal Server Error"); "" for a
// status without one here.
std::string httpReasonPhrase(int status);

// Whether a failure means that the take's post may have reached the site:
// its connection was made (it was not refused, its name was found, its
// certificate accepted, the network reached) and then ended before an
// answer.
bool failureMayFollowDelivery(const GError* error);

// `address` could not be loaded for `reason`. "Try again" leads to `retry`,
// "Back to the lessons" to `back`. Without `retry` (a form's post, which
// the application cannot repeat) only "Back to the lessons" is offered.
std::string pageNotLoadedPage(const std::string& address, const std::string& reason, const std::string& detail,
                              const std::string& retry, const std::string& back, const PageNotes& notes = {});

// The page the window shows while the lesson site's first page is asked
// for: the pages' calm colour, nothing else (the wait's cover says more
// when the site is slow to answer).
std::string startingPage();

// A script that covers the page now shown with a plain page saying that
// the application is waiting for `host` (shown while a page has not
// answered for a while; the page's own load goes on).
std::string waitingForSiteScript(const std::string& host);
