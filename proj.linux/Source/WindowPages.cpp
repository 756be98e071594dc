#include "WindowPages.h"

#include "WFUrl.h"

#include <gio/gio.h>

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

std::string failurePage(const std::string& title, const std::string& paragraphs, const std::string& detail,
                        const std::string& firstLabel, const std::string& first, const std::string& back,
                        const std::string& after)
{
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlText(title) +
                       "</title><style>" + kPageStyle + "</style></head>\n<body><div class=\"page\">\n<h1>" +
                       htmlText(title) + "</h1>\n" + paragraphs + "<div class=\"buttons\">" +
                       button(firstLabel, first, true) + button(kBackToLessons, back, false) + "</div>\n" + after;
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

const char kOwnPageFragment[] = "#vlone-page-";

} // namespace

std::string ownPageAddress(const std::string& address, const std::string& token)
{
    return address.substr(0, address.find('#')) + kOwnPageFragment + token;
}

std::string ownPageToken(const std::string& address)
{
    const size_t length = sizeof kOwnPageFragment - 1;
    const size_t fragment = address.find('#');
    if (fragment == std::string::npos || address.compare(fragment, length, kOwnPageFragment) != 0)
        return "";
    return address.substr(fragment + length);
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

std::string takeSendingPage(const std::string& address, const std::vector<FormField>& fields)
{
    // Shown under the game's last picture while the answer is on its way,
    // and in its place once that picture is taken away.
    const std::string shown = "<div style=\"position:fixed;left:0;top:0;right:0;bottom:0;background:#e4e9f0;"
                              "color:#2b2b2b;font-family:sans-serif;font-size:20px;padding:3em 2em\">"
                              "Sending your take to " +
                              htmlText(siteHostOf(address)) + "&hellip;</div>";
    return formPostPage(address, fields, shown);
}

std::string takeNotSentPage(const std::string& address, const std::string& reason, const std::string& detail,
                            const std::string& retry, const std::string& back)
{
    const std::string paragraphs = "<p>The lesson site at <b>" + htmlText(siteHostOf(address)) +
                                   "</b> could not be reached: " + htmlText(reason) + ".</p>\n"
                                   "<p>Your take is kept while the application runs. When the site can be "
                                   "reached again, send it again.</p>\n";
    const std::string after = "<p>If you go back to the lessons, this take will not be sent.</p>\n";
    return failurePage("Your take was not sent", paragraphs, detail, kSendAgain, retry, back, after);
}

std::string pageNotLoadedPage(const std::string& address, const std::string& reason, const std::string& detail,
                              const std::string& retry, const std::string& back)
{
    const std::string paragraphs = "<p>The page at <b>" + htmlText(siteHostOf(address)) + "</b> could not be loaded: " +
                                   htmlText(reason) + ".</p>\n<p class=\"detail\">" + htmlText(address) + "</p>\n";
    return failurePage("This page could not be loaded", paragraphs, detail, kTryAgain, retry, back, "");
}
