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

// The application's own pages stand in the web view under the address they
// stand for with a fragment of their own, "#vlone-page-TOKEN", so that the
// view's load events tell them from the site's pages (the fragment never
// reaches a server).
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
// that the take is being sent to the address's host (FormPost.h).
std::string takeSendingPage(const std::string& address, const std::vector<FormField>& fields);

// The take's post to `address` failed for `reason` (`detail`: the error's
// own message). "Send again" leads to `retry`, "Back to the lessons" to
// `back`; the page says that going back leaves the take unsent.
std::string takeNotSentPage(const std::string& address, const std::string& reason, const std::string& detail,
                            const std::string& retry, const std::string& back);

// `address` could not be loaded for `reason`. "Try again" leads to `retry`,
// "Back to the lessons" to `back`.
std::string pageNotLoadedPage(const std::string& address, const std::string& reason, const std::string& detail,
                              const std::string& retry, const std::string& back);
