#pragma once
// The way the lesson site's pages call the application: the window property
// "stonebright".
//
// A user script, injected at document start into the frames of the lesson
// site's own origins, makes "stonebright" an object on which any method
// name can be called. Each call goes to the application as a synchronous
// XMLHttpRequest (a POST of the arguments as a JSON array) to the custom
// scheme "stonebright", which the application serves here; the page's call
// waits for the answer and returns it (a text, or undefined).
//
// Only the site's own origins are served: a call is answered only when the
// calling frame's origin (the request's Origin header, set by the web
// engine, which a page cannot forge) and the origin of the page shown in
// the web view are both among the allowed origins. Any other call is
// refused at once: nothing is dispatched, the page's call returns nothing,
// and one line is printed (without the call's arguments).
//
// A served call reaches the dispatch function with a ScriptReply. The reply
// may be answered at once or kept and answered later (the page's script
// waits meanwhile; the application's main loop does not): that is how a
// method that downloads keeps the page waiting without blocking the window.
//
// Threads: main thread only (GTK's and WebKit's).

#include "ScriptCall.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The answer to one call of the page. Answered at most once; a reply
// dropped without an answer answers none, so a page never waits for ever
// on a call the application forgot.
class ScriptReply {
public:
    ScriptReply() = default;
    // Holds the request (a reference of its own) and the origin that may
    // read the answer.
    ScriptReply(WebKitURISchemeRequest* request, std::string origin);
    // Answers into a function instead of a page (tests; the function is
    // called once, with the answer).
    using Sink = std::function<void(const std::optional<std::string>& value)>;
    explicit ScriptReply(Sink sink);
    ScriptReply(ScriptReply&& other) noexcept;
    ScriptReply& operator=(ScriptReply&& other) noexcept;
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;
    ~ScriptReply();

    // The page's call returns the text, or undefined for none.
    void answer(const std::optional<std::string>& value);
    bool pending() const { return m_request != nullptr || m_sink != nullptr; }

private:
    WebKitURISchemeRequest* m_request = nullptr;
    std::string m_origin;
    Sink m_sink;
};

class ScriptBridge {
public:
    using Dispatch = std::function<void(ScriptCall call, ScriptReply reply)>;

    // The custom scheme the calls travel on, and the script property.
    static constexpr const char* kScheme = "stonebright";
    static constexpr const char* kProperty = "stonebright";

    // Serves the view's pages: registers the scheme on the view's web
    // context (once per context; secure and CORS-enabled, so https pages
    // may use it) and adds the user script to the view's content manager.
    // `allowedOrigins` are origins as originOfAddress gives them.
    ScriptBridge(WebKitWebView* view, std::vector<std::string> allowedOrigins, Dispatch dispatch);
    // Calls arriving afterwards are refused.
    ~ScriptBridge();
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    const std::vector<std::string>& allowedOrigins() const;
    // The origin of the page last committed in the view's main frame ("" for
    // none, or a page that is not http(s)).
    std::string pageOrigin() const;

    // The user script for the origins: defines the property only in a frame
    // whose origin is one of them.
    static std::string userScriptSource(const std::vector<std::string>& origins);
    // The web engine's allow list for the user script: "scheme://host/*"
    // for each origin (its patterns cannot name a port; the script itself
    // checks the whole origin).
    static std::vector<std::string> allowListPatterns(const std::vector<std::string>& origins);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// "scheme://host[:port]" of an http(s) address, lower case, without a
// default port (80, 443) and with brackets around an IPv6 host, as a
// browser writes an origin; "" for anything else.
std::string originOfAddress(const std::string& address);
// The origins of the configured roots: lesson site, preview server, media
// server (WFLessonSite.h), each once; those not set or not valid are left
// out.
std::vector<std::string> siteOrigins();
// True when a call from a frame of `callerOrigin` in a page of `pageOrigin`
// is to be served.
bool bridgeServes(const std::string& callerOrigin, const std::string& pageOrigin,
                  const std::vector<std::string>& allowedOrigins);
// True when a page of the origin may be given the account's password hash
// and may store one: an https origin, or http to a loopback host. Any other
// page could be read or changed on its way through the network.
bool passHashMayGoTo(const std::string& origin);
// Printable form of a text from a page for a log line: printable ASCII kept,
// anything else '?', at most 64 characters.
std::string printableForLog(const std::string& text);
