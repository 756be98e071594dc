/*
 * Lets script on the lesson site's pages call into the application and get a text back. A user
 * script injected into allowed pages turns each call into a synchronous POST to a custom URI
 * scheme; onSchemeRequest finds the bridge of the calling view, checks the origins, decodes the
 * call and hands it to the dispatch with a ScriptReply. The page's script stands still until that
 * reply is answered, so a reply dropped unanswered answers itself. ScriptBridge owns the State,
 * the web context keeps only weak references to it, and the view's signals keep its page origin
 * current.
 */
#include "ScriptBridge.h"

#include "WFLessonSite.h"
#include "WFUrl.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// The longest body a call may have; the arguments of a lesson launch take
// a few hundred bytes.
constexpr gsize kLongestBody = 1024 * 1024;

// The bridges of one web context, found by their view. Kept on the context
// itself, so its scheme handler outlives no one's data.
const char kRoutesKey[] = "vlone-script-bridge-routes";

using Routes = std::vector<std::weak_ptr<ScriptBridge::State>>;

// Answers the request with a JSON body; every answer of the bridge, refusals included, goes out
// here with status 200. g_bytes_new copies the body, so the caller's string may be a temporary.
// The response takes over the headers, which is why they are not freed here, while the stream and
// the response are released once handed on.
void finish(WebKitURISchemeRequest* request, const std::string& body, const std::string& allowedOrigin)
{
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, "application/json; charset=utf-8");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // Only the calling origin may read the answer; a refused call gets no
    // such header, and the page's request fails.
    if (!allowedOrigin.empty())
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", allowedOrigin.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// A missing header and a request without headers both read as the empty string, which bridgeServes
// turns down as an origin.
std::string headerValue(WebKitURISchemeRequest* request, const char* name)
{
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

// The whole body, or false when it is longer than a call may be.
bool readBody(WebKitURISchemeRequest* request, std::string& body)
{
    // The stream belongs to this function and is released at the end. No stream means a call
    // without a body, which counts as read.
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream)
        return true;
    bool ok = true;
    char block[16384];
    for (;;) {
        const gssize got = g_input_stream_read(stream, block, sizeof block, nullptr, nullptr);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // Checked before appending, so body stays within the limit: exactly 1 MiB passes, one byte
        // more ends the reading.
        if (body.size() + static_cast<gsize>(got) > kLongestBody) {
            ok = false;
            break;
        }
        body.append(block, static_cast<size_t>(got));
    }
    g_object_unref(stream);
    return ok;
}

// The result is pasted into the user script as an array literal, such as ["a","b"], so each text
// has to go through jsonString for its quoting.
std::string jsonArray(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += ",";
        out += jsonString(texts[i]);
    }
    return out + "]";
}

} // namespace

// What the scheme handler and the signal handlers work on. The bridge holds it by shared pointer
// and the context's routes by weak pointer, so a request arriving after the bridge has gone finds
// nothing. The signal handlers get it as a raw pointer and must be disconnected before it is
// freed.
struct ScriptBridge::State {
    WebKitWebView* view = nullptr;
    std::vector<std::string> allowedOrigins;
    // Null once the bridge is being destroyed; onSchemeRequest then passes this state over.
    Dispatch dispatch;
    // Origin of the page last committed in the view, empty when its address is not http(s).
    std::string pageOrigin;
    WebKitUserScript* script = nullptr;
    gulong loadHandler = 0;
    gulong destroyHandler = 0;
};

namespace {

// Logs the refusal and ends the request. Method and origins come from the page, so they are made
// printable first. The empty origin given to finish leaves out the access header, and the caller's
// request fails instead of reading the body.
void refuse(WebKitURISchemeRequest* request, const std::string& callerOrigin, const std::string& pageOrigin,
            const std::string& reason)
{
    std::string method = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
    if (!method.empty() && method[0] == '/')
        method.erase(0, 1);
    std::printf("script bridge: refused a call of \"%s\" from %s in a page of %s (%s)\n",
                printableForLog(method).c_str(), callerOrigin.empty() ? "no origin" : printableForLog(callerOrigin).c_str(),
                pageOrigin.empty() ? "no web origin" : printableForLog(pageOrigin).c_str(), reason.c_str());
    finish(request, "{}", "");
}

// Serves one call. The view's bridge is looked up first, then the method and both origins are
// checked, and only then is the body read, so a refused caller's body is not touched. The locked
// pointer keeps the state alive until this function returns, even when the dispatch destroys the
// bridge.
void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data)
{
    auto* routes = static_cast<Routes*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    std::shared_ptr<ScriptBridge::State> state;
    for (const std::weak_ptr<ScriptBridge::State>& route : *routes) {
        std::shared_ptr<ScriptBridge::State> candidate = route.lock();
        if (candidate && candidate->view == view && candidate->dispatch)
            state = candidate;
    }
    const std::string callerOrigin = headerValue(request, "Origin");
    if (!state) {
        refuse(request, callerOrigin, "", "no bridge serves this view");
        return;
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::string(method) != "POST") {
        refuse(request, callerOrigin, state->pageOrigin, "not a call");
        return;
    }
    if (!bridgeServes(callerOrigin, state->pageOrigin, state->allowedOrigins)) {
        refuse(request, callerOrigin, state->pageOrigin, "not the lesson site");
        return;
    }

    std::string body;
    ScriptCall call;
    std::string error;
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string encodedMethod = path ? path : "";
    if (!encodedMethod.empty() && encodedMethod[0] == '/')
        encodedMethod.erase(0, 1);
    if (!readBody(request, body))
        error = "the call is too long";
    else
        decodeScriptCall(encodedMethod, body, call, &error);
    if (!error.empty()) {
        // The caller is allowed here, so it gets a readable answer without a value rather than a
        // failed request.
        std::printf("script bridge: a call that could not be read was ignored (%s)\n", error.c_str());
        finish(request, encodeScriptAnswer(std::nullopt), callerOrigin);
        return;
    }
    // The dispatch may drop the bridge (the window closing); it runs on a
    // copy.
    ScriptBridge::Dispatch dispatch = state->dispatch;
    // Set after decoding and taken from the request's header, so the origin the dispatch sees does
    // not rest on the call's body.
    call.origin = callerOrigin;
    // The reply keeps its own reference to the request, so the dispatch may store it and answer
    // after this function has returned.
    dispatch(std::move(call), ScriptReply(request, callerOrigin));
}

// Runs when the web context lets go of its data, as the routes belong to the context and not to a
// bridge.
void deleteRoutes(gpointer data)
{
    delete static_cast<Routes*>(data);
}

// Until the commit the view still shows the previous page, so a load merely started must not
// change the origin that calls are checked against.
void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto* state = static_cast<ScriptBridge::State*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    state->pageOrigin = originOfAddress(uri ? uri : "");
}

// The view can go before the bridge does. Clearing the pointer keeps the destructor from removing
// the script and disconnecting handlers on a dead widget.
void onViewDestroy(GtkWidget*, gpointer data)
{
    auto* state = static_cast<ScriptBridge::State*>(data);
    state->view = nullptr;
    state->loadHandler = 0;
    state->destroyHandler = 0;
}

} // namespace

// Takes a reference of its own, which answer releases.
ScriptReply::ScriptReply(WebKitURISchemeRequest* request, std::string origin)
    : m_request(request ? WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)) : nullptr), m_origin(std::move(origin))
{
}

ScriptReply::ScriptReply(Sink sink) : m_sink(std::move(sink)) {}

// Request and sink are exchanged for null, so the source is no longer pending and its destructor
// answers nothing. A plain move would leave the source's sink in an unspecified state.
ScriptReply::ScriptReply(ScriptReply&& other) noexcept
    : m_request(std::exchange(other.m_request, nullptr)), m_origin(std::move(other.m_origin)),
      m_sink(std::exchange(other.m_sink, nullptr))
{
}

// A call this object still owes an answer is answered without a value first; overwriting it would
// leave that page waiting and leak the request.
ScriptReply& ScriptReply::operator=(ScriptReply&& other) noexcept
{
    if (this != &other) {
        if (pending())
            answer(std::nullopt);
        m_request = std::exchange(other.m_request, nullptr);
        m_origin = std::move(other.m_origin);
        m_sink = std::exchange(other.m_sink, nullptr);
    }
    return *this;
}

// A reply dropped on any path still answers, since the page's synchronous request would otherwise
// block.
ScriptReply::~ScriptReply()
{
    if (pending())
        answer(std::nullopt);
}

// Answers once: sink or request is taken out of the object before use, so a second call, even one
// made from inside the sink, does nothing.
void ScriptReply::answer(const std::optional<std::string>& value)
{
    if (m_sink) {
        const Sink sink = std::exchange(m_sink, nullptr);
        sink(value);
        return;
    }
    if (!m_request)
        return;
    WebKitURISchemeRequest* request = std::exchange(m_request, nullptr);
    finish(request, encodeScriptAnswer(value), m_origin);
    g_object_unref(request);
}

// Without a view only the state is filled in: nothing is registered and no call can arrive.
// Otherwise the bridge joins its context's routes, follows the view's loads and injects the user
// script.
ScriptBridge::ScriptBridge(WebKitWebView* view, std::vector<std::string> allowedOrigins, Dispatch dispatch)
    : m_state(std::make_shared<State>())
{
    m_state->view = view;
    m_state->allowedOrigins = std::move(allowedOrigins);
    m_state->dispatch = std::move(dispatch);
    if (!view)
        return;

    WebKitWebContext* context = webkit_web_view_get_context(view);
    // A scheme can be registered only once in a context, so the first bridge registers it and
    // later ones in the same context just add their route.
    auto* routes = static_cast<Routes*>(g_object_get_data(G_OBJECT(context), kRoutesKey));
    if (!routes) {
        routes = new Routes;
        g_object_set_data_full(G_OBJECT(context), kRoutesKey, routes, &deleteRoutes);
        webkit_web_context_register_uri_scheme(context, kScheme, &onSchemeRequest, routes, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        // Registered as secure so that https pages may call it without being blocked as mixed
        // content, and as CORS-enabled because each call crosses from the site's origin to this
        // scheme.
        webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    }
    routes->erase(std::remove_if(routes->begin(), routes->end(),
                                 [](const std::weak_ptr<State>& route) { return route.expired(); }),
                  routes->end());
    routes->push_back(m_state);

    m_state->loadHandler = g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), m_state.get());
    m_state->destroyHandler = g_signal_connect(view, "destroy", G_CALLBACK(onViewDestroy), m_state.get());
    // The view may already show a page whose commit came before the handler was connected.
    if (const char* uri = webkit_web_view_get_uri(view))
        m_state->pageOrigin = originOfAddress(uri);

    // WebKit takes an empty allow-list to mean every page, so without origins no script is added
    // at all.
    if (m_state->allowedOrigins.empty())
        return;
    std::vector<std::string> patterns = allowListPatterns(m_state->allowedOrigins);
    std::vector<const char*> allowList;
    for (const std::string& pattern : patterns)
        allowList.push_back(pattern.c_str());
    // WebKit expects a null-terminated array. The pointers lead into patterns, which must stay
    // unchanged until the script has been made.
    allowList.push_back(nullptr);
    const std::string source = userScriptSource(m_state->allowedOrigins);
    m_state->script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList.data(), nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), m_state->script);
}

ScriptBridge::~ScriptBridge()
{
    // Cleared first, so that no call is dispatched from here on. The state itself may live a
    // little longer when a request being served holds it, hence the fields reset below.
    m_state->dispatch = nullptr;
    if (m_state->view) {
        if (m_state->script)
            webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(m_state->view),
                                                      m_state->script);
        g_signal_handler_disconnect(m_state->view, m_state->loadHandler);
        g_signal_handler_disconnect(m_state->view, m_state->destroyHandler);
    }
    if (m_state->script)
        webkit_user_script_unref(m_state->script);
    m_state->script = nullptr;
    m_state->view = nullptr;
}

const std::vector<std::string>& ScriptBridge::allowedOrigins() const
{
    return m_state->allowedOrigins;
}

std::string ScriptBridge::pageOrigin() const
{
    return m_state->pageOrigin;
}

// Builds the injected script. Reading any string-named property of the bridge object gives a
// function that posts its arguments: name("1") sends the body ["1"] to the path /name. The request
// is synchronous so that the call can return a value; a failure or an answer without a text
// returns undefined. The text/plain type avoids a CORS preflight, an OPTIONS request that
// onSchemeRequest would refuse. The origin is compared again in the script because the allow-list
// patterns carry no port.
std::string ScriptBridge::userScriptSource(const std::vector<std::string>& origins)
{
    // The page's own script may replace XMLHttpRequest, JSON and the rest
    // later; the bridge keeps the originals it found at document start.
    return std::string("(function () {\n"
                       "  'use strict';\n"
                       "  var origins = ") +
           jsonArray(origins) +
           ";\n"
           "  if (origins.indexOf(window.location.origin) < 0) return;\n"
           "  var Request = window.XMLHttpRequest;\n"
           "  var open = Request.prototype.open, send = Request.prototype.send;\n"
           "  var setHeader = Request.prototype.setRequestHeader;\n"
           "  var text = Object.getOwnPropertyDescriptor(Request.prototype, 'responseText').get;\n"
           "  var stringify = JSON.stringify, parse = JSON.parse, encode = encodeURIComponent;\n"
           "  var slice = Array.prototype.slice;\n"
           "  function call(name, args) {\n"
           "    var request = new Request();\n"
           "    open.call(request, 'POST', '" +
           std::string(kScheme) +
           "://call/' + encode(name), false);\n"
           "    setHeader.call(request, 'Content-Type', 'text/plain;charset=UTF-8');\n"
           "    send.call(request, stringify(args));\n"
           "    var answer = parse(text.call(request));\n"
           "    return typeof answer.value === 'string' ? answer.value : undefined;\n"
           "  }\n"
           "  var bridge = new Proxy({}, {\n"
           "    get: function (target, name) {\n"
           "      if (typeof name !== 'string') return undefined;\n"
           "      return function () {\n"
           "        try { return call(name, slice.call(arguments)); } catch (e) { return undefined; }\n"
           "      };\n"
           "    }\n"
           "  });\n"
           "  window." +
           std::string(kProperty) +
           " = bridge;\n"
           "})();\n";
}

// Turns origins into WebKit's match patterns, which have no place for a port. Origins differing
// only in port give one pattern.
std::vector<std::string> ScriptBridge::allowListPatterns(const std::vector<std::string>& origins)
{
    std::vector<std::string> patterns;
    for (const std::string& origin : origins) {
        const size_t hostStart = origin.find("://");
        if (hostStart == std::string::npos)
            continue;
        std::string host = origin.substr(hostStart + 3);
        // Drop the port: after the IPv6 brackets, or the last ':' otherwise.
        const size_t bracket = host.rfind(']');
        // In "[::1]:8080" the bracket is at 4 and the colon at 5, so the port goes; in "[::1]" the
        // last colon, at 2, lies inside the brackets and the host stays whole.
        const size_t colon = host.rfind(':');
        if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
            host.erase(colon);
        const std::string pattern = origin.substr(0, hostStart) + "://" + host + "/*";
        if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
            patterns.push_back(pattern);
    }
    return patterns;
}

// An address that is not http(s) or cannot be parsed gives the empty string, which bridgeServes
// never accepts.
std::string originOfAddress(const std::string& address)
{
    WFUrlParts parts;
    return parseHttpUrl(address, parts) ? originOfParts(parts) : std::string();
}

// Settings that are empty or no valid site root are left out, and roots sharing an origin are
// listed once, so the list may be empty; the bridge then injects no script.
std::vector<std::string> siteOrigins()
{
    std::vector<std::string> origins;
    for (WFSiteSetting setting :
         {WFSiteSetting::LessonSiteRoot, WFSiteSetting::PreviewSiteRoot, WFSiteSetting::MediaServerRoot}) {
        const std::string root = siteSetting(setting);
        if (root.empty() || !isValidSiteRoot(root))
            continue;
        const std::string origin = originOfAddress(root);
        if (!origin.empty() && std::find(origins.begin(), origins.end(), origin) == origins.end())
            origins.push_back(origin);
    }
    return origins;
}

// Both ends must be on the list, compared as exact strings. A foreign frame inside a lesson page
// fails on the caller, a lesson page framed by a foreign site on the page.
bool bridgeServes(const std::string& callerOrigin, const std::string& pageOrigin,
                  const std::vector<std::string>& allowedOrigins)
{
    if (callerOrigin.empty() || pageOrigin.empty())
        return false;
    const auto allowed = [&](const std::string& origin) {
        return std::find(allowedOrigins.begin(), allowedOrigins.end(), origin) != allowedOrigins.end();
    };
    return allowed(callerOrigin) && allowed(pageOrigin);
}

bool passHashMayGoTo(const std::string& origin)
{
    return isSecureOrLoopback(origin);
}

// Text from a page must not break or forge log lines, so each byte outside printable ASCII becomes
// a question mark; a two-byte UTF-8 letter gives two. At most 64 bytes are kept, and the dots
// appear only when a 65th exists.
std::string printableForLog(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (out.size() >= 64) {
            out += "...";
            break;
        }
        out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    return out;
}
