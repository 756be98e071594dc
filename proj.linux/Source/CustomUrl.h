#pragma once
// The application's own URL scheme, "vlone": another application (a
// browser, a mail client, a desktop link) opens a content page of the
// lesson site in this application with a URL such as
// vlone://open?id=1234. The running application gets the URL (NSAppDelegate
// handleCustomUrl), leaves any game and asks the lesson page to show the
// content: the page call browseContent(1234).
//
// What a URL asks for:
//   - its query must begin with "id=" (exact, case-sensitive); any other
//     query, or "id=" later in it, is refused with a "No handler" line;
//   - the number after "id=": blanks skipped, an optional sign, decimal
//     digits up to the first other character ("12&x=3" gives 12);
//   - no digits, the number 0, or a number outside 32 bits: nothing happens;
//   - a URL without a query: nothing happens.
// Any scheme is accepted; the desktop sends only ours.
//
// Pure code: prints its lines to standard output; safe on any thread.

#include <optional>
#include <string>

// The scheme this application registers with the desktop.
constexpr const char* kCustomUrlScheme = "vlone";

struct CustomUrlParts {
    // The text before the first ':' when it is a valid scheme.
    std::optional<std::string> scheme;
    // The text after the first '?' up to any '#', as it stands (still
    // percent-encoded).
    std::optional<std::string> query;
};

// Splits a URL into scheme and query.
CustomUrlParts splitCustomUrl(const std::string& url);

// The content number the URL asks for, or none. Prints
// "Found: scheme=..., queryString=..." for every URL (absent parts as
// "(null)") and "No handler for this type of custom url: " with the URL for
// a query that does not begin with "id=". Control characters of the URL are
// printed as '?'.
std::optional<int> customUrlContent(const std::string& url);

// The page call for a content number: "browseContent(<number>)".
std::string browseContentCall(int content);
