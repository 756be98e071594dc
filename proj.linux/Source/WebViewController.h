#pragma once
// The controller of the window's web view: it sets the view up (its
// signals, the user agent "VLOne Mac <build>", the script bridge, the
// lesson site's home page), answers the page's script calls on
// "stonebright" (invokeUndefinedMethodFromWebScript), runs a script call
// that start-up defers until the home page has loaded, answers the page's
// file-upload buttons with a file chooser, prints redirects and loads
// addresses on request.
//
// The page's calls:
//   "LaunchGame", "LaunchZML"   launch the score game (WebViewLaunch.cpp)
//   "LaunchMeter"               the debug ruler scene (WebViewLaunch.cpp)
//   "LaunchTuner", "LaunchCalib" startTuner, startSettings (WebViewLaunch.cpp)
//   "switchServer" (integer)    sets serverSwitch (WFLessonSite.h)
//   "getGUID"                   this machine's identifier for the application
//   "setUsername", "setPassHash", "setPurchaseUsername" (text)
//   "getUsername", "getPassHash", "getPurchaseUsername"
//                               "Username" and "PurchaseUser" in the
//                               preferences, "PassHash" in the credential
//                               store; a getter answers "" for nothing stored.
//                               The hash is given to and taken from https
//                               pages and loopback only: elsewhere
//                               "getPassHash" answers "" and "setPassHash"
//                               stores nothing, each with one line
//   "LaunchExternalBrowser" (text) an http, https or mailto address to the
//                               desktop's handler; anything else refused
//   "RemoveLocalFiles" (integer, unused) shows the Downloads folder's
//                               "offline.html"; deletes nothing
// Names are compared exactly (case matters); any other name prints
// " something was pressed but script wasn't found. ".
//
// When a page of the main frame cannot be loaded (the site down, its name
// not found, no network, a certificate refused, a time-out), the view shows
// a page of the application's own in place of the web engine's error page
// (WindowPages.h): what failed, "Try again" and "Back to the lessons". A
// take's results posted through postTake are held until the site has
// answered their post; a post that fails shows "Your take was not sent"
// with "Send again", which posts the same take again, and "Back to the
// lessons", which drops it. An answer with an HTTP error status is the
// site's own page and counts as an answer.
//
// One controller exists per main window (NSAppDelegate makes it with the
// window's web view).
//
// Threads: main thread only.

#include "ScriptBridge.h"
#include "ScriptCall.h"
#include "WindowPages.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class SCRLGameInfo;

class WebViewController {
public:
    // Hands an address to the desktop's handler of its scheme; true when it
    // was handed over.
    using ExternalLauncher = std::function<bool(const std::string& address)>;

    // Over the window's web view (null: the controller answers calls but
    // loads nothing, as in tests without a display).
    explicit WebViewController(WebKitWebView* view);
    ~WebViewController();
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    // Set-up once the view exists: its signals, the user agent, the script
    // bridge for the lesson site's origins, then the home page of the server
    // the switch selects (or a local page saying no lesson site is
    // configured).
    void awakeFromNib();

    // Runs the script in the page now when nothing is loading, else keeps it
    // (replacing any kept one) until a load of the main frame has finished
    // whose lower-cased address ends with "home.php" or is the lesson site's
    // start address (the page loaded at start-up, "vlone/": a URL that
    // starts the application arrives while it loads).
    void setJSCallToloadAfterWebViewDidFinishLoad(const std::string& script);
    // Evaluates the script in the main frame; its result is dropped.
    void loadJsCall(const std::string& script);
    // Loads the address in the main frame: a GET, or a POST without a body.
    void loadURL(const std::string& address);
    void loadURLPost(const std::string& address);

    // Posts a take's results (URL-encoded fields, see FormPost.h) to the
    // address through a page that says the take is being sent, and holds
    // them until the site's answer starts to show. False, posting nothing,
    // when the address is not http(s) or there is no view.
    bool postTake(const std::string& address, const std::string& body);
    // A take whose post has not been answered: on its way, or not sent.
    bool holdsTake() const { return m_take.has_value(); }
    // The last load started in the view is a page of the application's
    // own: a failure page, or a take on its way.
    bool showsOwnPage() const { return m_ownPage != OwnPage::None; }
    // Goes back to the lesson site's home page (of the server the switch
    // selects now). A take that was not sent is dropped, with a line.
    void backToLessons();
    // Reloads lastURL when it is set. The object must be a network monitor;
    // anything else prints a line and does nothing. Nothing connects it.
    void reachabilityChanged(GObject* object);

    // The page's call: the answer is a text for the getters and "getGUID",
    // none otherwise. A method may keep the page waiting beyond its return
    // with deferReply.
    std::optional<std::string> invokeUndefinedMethodFromWebScript(const std::string& name,
                                                                  const ScriptArguments& arguments);
    // Inside a call: takes the call's reply, so the page's call returns only
    // when the reply is answered (what the method returns is then dropped).
    // Outside a call, or a second time: an empty reply.
    ScriptReply deferReply();

    // The launch methods (WebViewLaunch.cpp). A score-game launch that
    // downloads keeps the page's call waiting until the game runs; while it
    // is pending another launch is refused with a line, and closing the
    // window abandons it (no game starts).
    void launchGame(const ScriptArguments& arguments, bool zml);
    bool launchPending() const;
    void launchMeter();
    void startTuner();
    void startSettings();
    void StartNewEngineScene(int ord, int withord, int withuser, int withsku);
    void StartNewEngineScene(int ord, int withord, int withuser, int withsku, const std::string& file,
                             const std::string& part, int mxonly);

    // Properties.
    WebKitWebView* theWebView() const { return m_webView; }
    GNetworkMonitor* hostReachability() const { return m_hostReachability; }
    void setHostReachability(GNetworkMonitor* monitor);
    const std::optional<std::string>& lastURL() const { return m_lastURL; }
    void setLastURL(std::optional<std::string> address) { m_lastURL = std::move(address); }
    const std::optional<std::string>& loadJSCallFirstTime() const { return m_loadJSCallFirstTime; }
    void setLoadJSCallFirstTime(std::optional<std::string> script) { m_loadJSCallFirstTime = std::move(script); }
    // The bridge (null before awakeFromNib).
    const ScriptBridge* bridge() const { return m_bridge.get(); }

    // Replaces the desktop's handler (tests); an empty function restores it.
    static void setExternalLauncher(ExternalLauncher launcher);
    // The user agent of the web view for a build: "VLOne Mac <build>".
    static std::string userAgent(int buildNumber);

private:
    void onCall(ScriptCall call, ScriptReply reply);
    void launchExternalBrowser(const std::string& address);
    // True, after one line, when the page's call ("getPassHash",
    // "setPassHash") comes from an origin the hash may not go to.
    bool passHashRefused(const std::string& name) const;
    // Starts the score game for the record over the page (WebViewLaunch.cpp).
    void finishGameLaunch(const SCRLGameInfo& record);
    void showTuner(int mode, const char* caller);
    void abandonLaunch();
    void removeLocalFiles(int unused);

    // The application's own pages (WebViewPages.cpp). Stale: an own page
    // asked for before the one now wanted.
    enum class OwnPage { None, TakeSending, TakeNotSent, PageNotLoaded, Stale };
    // Shows a page of the application's own in place of the address's,
    // under ownPageAddress(address, token).
    void showOwnPage(OwnPage kind, const std::string& page, const std::string& address, const std::string& token);
    // A load of the main frame started, committed or failed (`address`:
    // the view's address then, or the failing address).
    void loadStarted(const std::string& address);
    void loadCommitted(const std::string& address);
    // True when a page of the application's own now shows in place of the
    // engine's error page.
    bool loadFailed(const std::string& address, const GError* error);
    bool showsFailurePage() const { return m_ownPage == OwnPage::TakeNotSent || m_ownPage == OwnPage::PageNotLoaded; }
    void runPageAction(PageAction action);
    void dropTake(const char* why);
    static std::string newPageToken();
    // The page shown when no lesson site is configured.
    static const char* noSitePage();

    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                                 gpointer self);
    static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static gboolean onPageAction(gpointer self);
    static gboolean onRunFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer self);
    static void onViewDestroy(GtkWidget* view, gpointer self);

    WebKitWebView* m_webView = nullptr;
    GNetworkMonitor* m_hostReachability = nullptr;
    std::optional<std::string> m_lastURL;
    std::optional<std::string> m_loadJSCallFirstTime;
    // The lesson site's start address loaded by awakeFromNib, lower-cased
    // ("" when no site is configured).
    std::string m_startAddress;
    std::unique_ptr<ScriptBridge> m_bridge;
    // The reply of the call being dispatched, while it is.
    ScriptReply* m_currentReply = nullptr;
    // The calling frame's origin while a page's call is dispatched; none
    // for a call the application makes itself.
    std::optional<std::string> m_callerOrigin;
    bool m_loadFailed = false;
    // The take being posted or not sent; on its way from postTake until the
    // site's answer commits or the post fails.
    struct HeldTake {
        std::string address;
        std::string body;
    };
    std::optional<HeldTake> m_take;
    bool m_takeOnItsWay = false;
    // The kind of the own page last started; the kind and token of the own
    // page last asked for (its address and its buttons' action addresses
    // carry the token, new for every page, so that only the page shown can
    // ask for an action); the address a page-not-loaded page stands for.
    OwnPage m_ownPage = OwnPage::None;
    OwnPage m_ownPageKind = OwnPage::None;
    std::string m_pageToken;
    std::string m_failedAddress;
    // An action asked for by the page, run from the main loop.
    PageAction m_pendingAction = PageAction::None;
    guint m_actionSource = 0;
    // The score-game launch whose files are being fetched, if any.
    struct PendingLaunch;
    std::shared_ptr<PendingLaunch> m_pendingLaunch;
};

// This machine's identifier for the application, in place of a hardware
// serial number a desktop user cannot read: an HMAC-SHA256 of the machine
// id (/etc/machine-id) under the application's own key, as 32 upper-case
// hexadecimal digits in the 8-4-4-4-12 form of a GUID. It never reveals the
// machine id itself. Sets `serial` to none first; stays none when there is
// no readable machine id (32 hexadecimal digits).
void copySerialNumber(std::optional<std::string>& serial);
// The same from another machine-id file (tests).
void copySerialNumberFrom(const std::string& machineIdPath, std::optional<std::string>& serial);
// A wide string (one character per code point) as a UTF-8 text. Nothing
// calls it.
std::string newStringFromWide(const std::wstring& text);
