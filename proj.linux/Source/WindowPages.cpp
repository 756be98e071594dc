#include "WindowPages.h"

#include "WFUrl.h"

#include <gio/gio.h>

#include <algorithm>

namespace {

// The pages' look: one calm colour over the whole view, so that a page of
// the application's own is never a bare white window.
const char kPageStyle[] =
    "html{height:100%}"
    "body{margin:0;min-height:100%;background:#e4e9f0;color:#2b2b2b;font-family:sans-serif;font-size:17px}"
    ".page{max-width:40em;margin:0 auto;padding:3em 2em}"
    "h1{font-size:1.6em;font-weight:600;margin:0 0 .8em}"
    "p{line-height:1.45;margin:0 0 1em}"
    ".detail{color:#6b6458;font-size:.85em}"
    ".buttons{margin:1.6em 0 1.2em}"
    "button{font-size:1em;padding:.55em 1.3em;margin:0 .8em 0 0;border-radius:6px;border:1px solid #8a7f6c;"
    "background:#fffaf2;color:#2b2b2b}"
    "button:first-child{background:#2f6f5e;border-color:#2f6f5e;color:#fff}"
    "button:focus{outline:3px solid #e0a43a;outline-offset:2px}";

const char kSendAgain[] = "Send again";
const char kTryAgain[] = "Try again";
const char kBackToLessons[] = "Back to the lessons";

const char* actionName(PageAction action)
{
    switch (action) {
    case PageAction::Retry: return "retry";
    case PageAction::BackToLessons: return "back";
    case PageAction::None: break;
    }
    return "";
}

// A button that leads to an action address; the first one holds the focus.
std::string button(const std::string& label, const std::string& target, bool focused)
{
    // The address goes into a script string inside an attribute: as a JSON
    // string (quotes and backslashes escaped), then escaped for the
    // attribute.
    std::string quoted = "\"";
    for (char c : target) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return std::string("<button type=\"button\"") + (focused ? " autofocus" : "") + " onclick=\"location.href=" +
           htmlText(quoted) + "\">" + htmlText(label) + "</button>";
}

// The notes of a failure page, as paragraphs.
std::string notesText(const PageNotes& notes, const std::string& reason)
{
    std::string text;
    if (!notes.triedAgainAt.empty())
        text += "<p class=\"tried\">Tried again at " + htmlText(notes.triedAgainAt) + ": " + htmlText(reason) +
                ".</p>\n";
    if (notes.waitingContent != 0)
        text += "<p class=\"waiting\">A link asked for content " + std::to_string(notes.waitingContent) +
                ". It opens once your take is sent or you go back to the lessons.</p>\n";
    return text;
}

// Without `first`, "Back to the lessons" is the only button and holds the
// focus.
std::string failurePage(const std::string& title, const std::string& paragraphs, const std::string& detail,
                        const std::string& firstLabel, const std::string& first, const std::string& back,
                        const std::string& after)
{
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlText(title) +
                       "</title><style>" + kPageStyle + "</style></head>\n<body><div class=\"page\">\n<h1>" +
                       htmlText(title) + "</h1>\n" + paragraphs + "<div class=\"buttons\">" +
                       (first.empty() ? button(kBackToLessons, back, true)
                                      : button(firstLabel, first, true) + button(kBackToLessons, back, false)) +
                       "</div>\n" + after;
    if (!detail.empty())
        page += "<p class=\"detail\">" + htmlText(detail) + "</p>\n";
    // A page shown while the keyboard was elsewhere gets its focus back to
    // the first button once it shows.
    page += "</div><script>addEventListener(\"load\", function() { var b = document.querySelector(\"button\"); "
            "if (b && document.activeElement !== b) b.focus(); });</script></body></html>\n";
    return page;
}

} // namespace

namespace {

const char kOwnPageMark[] = "vlone-page-";
const char kOtherOwnPageBase[] = "about:blank?";

bool isTokenText(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!g_ascii_isalnum(c) && c != '-')
            return false;
    }
    return true;
}

} // namespace

std::string ownPageAddress(const std::string& address, const std::string& token)
{
    std::string origin;
    if (!addressOrigin(address, origin))
        origin = kOtherOwnPageBase;
    return origin + kOwnPageMark + token;
}

std::string ownPageToken(const std::string& address)
{
    const size_t mark = address.rfind(kOwnPageMark);
    if (mark == std::string::npos)
        return "";
    const std::string base = address.substr(0, mark);
    std::string origin;
    if (base != kOtherOwnPageBase && !(addressOrigin(base, origin) && origin == base))
        return "";
    const std::string token = address.substr(mark + sizeof kOwnPageMark - 1);
    return isTokenText(token) ? token : "";
}

std::string pageActionAddress(PageAction action, const std::string& token)
{
    return std::string(kPageActionScheme) + ":" + actionName(action) + "?" + token;
}

PageAction pageActionOf(const std::string& address, const std::string& token)
{
    if (token.empty())
        return PageAction::None;
    for (PageAction action : {PageAction::Retry, PageAction::BackToLessons}) {
        if (address == pageActionAddress(action, token))
            return action;
    }
    return PageAction::None;
}

std::string siteHostOf(const std::string& address)
{
    WFUrlParts parts;
    if (!parseHttpUrl(address, parts))
        return address;
    std::string host = parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
    if (parts.port != 0)
        host += ":" + std::to_string(parts.port);
    return host;
}

std::string loadFailureReason(const GError* error)
{
    if (!error)
        return "the load failed";
    if (error->domain == G_RESOLVER_ERROR)
        return "the site's name was not found";
    if (error->domain == G_TLS_ERROR)
        return "its secure connection could not be established (the site's certificate was not accepted)";
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED: return "the connection was refused (the site is not running there)";
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_NOT_FOUND:
            return "there is no way to it from here (is this computer connected to the network?)";
        case G_IO_ERROR_TIMED_OUT: return "it did not answer in time";
        case G_IO_ERROR_CONNECTION_CLOSED: return "the connection was closed before the site answered";
        default: break;
        }
    }
    return "the load failed";
}

bool failureMayFollowDelivery(const GError* error)
{
    if (!error)
        return false;
    if (error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR)
        return false;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_NOT_FOUND:
            return false;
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
    default: return "";
    }
}

std::string takeSendingPage(const std::string& address, const std::vector<FormField>& fields,
                            const std::string& back, int waitMs)
{
    // Shown under the game's last picture while the answer is on its way,
    // and in its place once that picture is taken away. The page stays
    // shown (and its timer runs) until the site's answer replaces it.
    const std::string host = htmlText(siteHostOf(address));
    std::string shown = "<div style=\"position:fixed;left:0;top:0;right:0;bottom:0;background:#e4e9f0;"
                        "color:#2b2b2b;font-family:sans-serif;font-size:20px;padding:3em 2em\">"
                        "Sending your take to " +
                        host + "&hellip;";
    if (!back.empty()) {
        shown += "<div id=\"unanswered\" style=\"display:none;font-size:17px;margin-top:1.5em\">"
                 "<p>The lesson site at <b>" +
                 host +
                 "</b> has not answered yet.</p><p>Your take may still reach the site. If you go back to the "
                 "lessons now, the application stops waiting and does not send it again.</p>" +
                 button(kBackToLessons, back, false) + "</div><script>setTimeout(function() { "
                 "document.getElementById(\"unanswered\").style.display = \"block\"; }, " +
                 std::to_string(waitMs) + ");</script>";
    }
    shown += "</div>";
    return formPostPage(address, fields, shown);
}

std::string takeNotSentPage(const std::string& address, const std::string& reason, const std::string& detail,
                            const std::string& retry, const std::string& back, const PageNotes& notes)
{
    const std::string paragraphs = "<p>The lesson site at <b>" + htmlText(siteHostOf(address)) +
                                   "</b> could not be reached: " + htmlText(reason) + ".</p>\n" +
                                   notesText(notes, reason) +
                                   "<p>Your take is kept while the application runs. When the site can be "
                                   "reached again, send it again.</p>\n";
    const std::string after = "<p>If you go back to the lessons, this take will not be sent.</p>\n";
    return failurePage("Your take was not sent", paragraphs, detail, kSendAgain, retry, back, after);
}

std::string takeMayHaveArrivedPage(const std::string& address, const std::string& reason, const std::string& detail,
                                   const std::string& retry, const std::string& back, const PageNotes& notes)
{
    const std::string paragraphs =
        "<p>Your take was sent to the lesson site at <b>" + htmlText(siteHostOf(address)) +
        "</b>, but no answer came: " + htmlText(reason) + ".</p>\n" + notesText(notes, reason) +
        "<p>The site may have received your take. Your take is kept while the application runs; if you send it "
        "again, the site may get it twice.</p>\n";
    const std::string after = "<p>If you go back to the lessons, this take will not be sent again.</p>\n";
    return failurePage("Your take may not have arrived", paragraphs, detail, kSendAgain, retry, back, after);
}

std::string takeRefusedPage(const std::string& address, int status, const std::string& text,
                            const std::string& retry, const std::string& back, const PageNotes& notes)
{
    std::string answer = std::to_string(status);
    const std::string phrase = httpReasonPhrase(status);
    if (!phrase.empty())
        answer += " " + phrase;
    std::string paragraphs = "<p>The lesson site at <b>" + htmlText(siteHostOf(address)) +
                             "</b> answered with an error: " + htmlText(answer) + ". It has not stored your "
                             "take.</p>\n" +
                             notesText(notes, "the site answered " + answer) +
                             "<p>Your take is kept while the application runs. Send it again once the site "
                             "works again.</p>\n";
    // The first lines of the site's own words, as text.
    std::string lines;
    size_t from = 0;
    for (int line = 0; line < 4 && from < text.size(); ++line) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        lines += text.substr(from, std::min<size_t>(end - from, 200)) + "\n";
        from = end + 1;
    }
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r' || lines.back() == ' '))
        lines.pop_back();
    if (!lines.empty())
        paragraphs += "<pre class=\"detail\" style=\"white-space:pre-wrap\">" + htmlText(lines) + "</pre>\n";
    const std::string after = "<p>If you go back to the lessons, this take will not be sent.</p>\n";
    return failurePage("Your take was not sent", paragraphs, "", kSendAgain, retry, back, after);
}

std::string pageNotLoadedPage(const std::string& address, const std::string& reason, const std::string& detail,
                              const std::string& retry, const std::string& back, const PageNotes& notes)
{
    std::string paragraphs = "<p>The page at <b>" + htmlText(siteHostOf(address)) + "</b> could not be loaded: " +
                             htmlText(reason) + ".</p>\n" + notesText(notes, reason) + "<p class=\"detail\">" +
                             htmlText(address) + "</p>\n";
    if (retry.empty())
        paragraphs += "<p>It was the answer to a form the page sent. The application does not send the form "
                      "again by itself.</p>\n";
    return failurePage("This page could not be loaded", paragraphs, detail, kTryAgain, retry, back, "");
}

std::string startingPage()
{
    return std::string("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>VLOne</title><style>") +
           kPageStyle + "</style></head><body></body></html>\n";
}

std::string waitingForSiteScript(const std::string& host)
{
    // A script string holding HTML: built from escaped text, with the
    // quotes and backslashes of the script escaped too.
    const std::string html = "<div style=\"max-width:40em;margin:0 auto;padding:3em 2em\"><h1 style=\"font-size:1.6em;"
                             "font-weight:600\">Waiting for " +
                             htmlText(host) + "&hellip;</h1><p>The lesson site at <b>" + htmlText(host) +
                             "</b> has not answered yet. The application goes on waiting for it.</p></div>";
    std::string quoted;
    for (char c : html) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "(function() { var c = document.getElementById(\"vlone-waiting\"); if (!c) { c = "
           "document.createElement(\"div\"); c.id = \"vlone-waiting\"; (document.body || "
           "document.documentElement).appendChild(c); } c.style.cssText = \"position:fixed;left:0;top:0;right:0;"
           "bottom:0;z-index:2147483647;background:#e4e9f0;color:#2b2b2b;font-family:sans-serif;font-size:17px\"; "
           "c.innerHTML = \"" +
           quoted + "\"; document.title = \"Waiting for the lesson site\"; })();";
}
