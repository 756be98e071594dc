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
// (WindowPages.h): what failed, "Try again" and "Back to the lessons".
// Which page shows is known from the address each load commits (or the
// failing request's own), so the buttons work after any number of
// failures at one address.
//
// A take's results posted through postTake are held until the site has
// stored them, and sent once:
//   - a post that cannot reach the site shows "Your take was not sent"
//     with "Send again", which posts the same take again, and "Back to the
//     lessons", which drops it; a post whose connection ends after it was
//     sent says the site may have received it, Send again still offered;
//   - an answer with an HTTP error status (4xx, 5xx) has not stored it: it
//     is kept and "Your take was not sent" names the status;
//   - a redirect, a page, a 204 or an attachment answering the post means
//     the site has it (the last two lead back to the lessons);
//   - only a failure of the take's own post touches it, never that of a
//     load before it; no history step posts it again;
//   - a content a "vlone:" link asks for while a take is held waits until
//     the take is sent or the player goes back to the lessons.
// The page sending the take offers "Back to the lessons" once the site has
// not answered for 20 s; a page of the site not answered within 3 s is
// covered by one saying what the application waits for.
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
#include <vector>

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
    // The window shows its own first page, before the lesson site's home
    // page is asked for (that one loads as soon as it has shown, so the
    // window is never bare while the site is slow to answer).
    bool showsStartPage() const { return !m_homeAfterStartPage.empty(); }
    // A take the site has not stored: on its way, or not sent.
    bool holdsTake() const { return m_take.has_value(); }
    // Called once the take held is let go (stored, or dropped).
    void setTakeLetGo(std::function<void()> letGo) { m_takeLetGo = std::move(letGo); }
    // The page that committed last is a page of the application's own: a
    // failure page, or a take on its way.
    bool showsOwnPage() const { return m_ownPage != OwnPage::None; }
    // Goes back to the lesson site's home page (of the server the switch
    // selects now). A take that was not sent is dropped, with a line.
    void backToLessons();
    // A "vlone:" link's content: its page call runs once the home page has
    // loaded (setJSCallToloadAfterWebViewDidFinishLoad); while a take is
    // held it waits until the take is sent or the player goes back to the
    // lessons, and the take's failure page says so.
    void browseContentWhenHome(int content);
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
    enum class OwnPage { None, Starting, TakeSending, TakeNotSent, PageNotLoaded, Stale };
    // Shows a page of the application's own in place of the address's,
    // under ownPageAddress(address, token).
    void showOwnPage(OwnPage kind, const std::string& page, const std::string& address, const std::string& token);
    // A load of the main frame started, was redirected, committed or failed
    // (`address`: the view's address then, or the failing request's).
    void loadStarted(const std::string& address);
    void loadRedirected(const std::string& address);
    void loadCommitted(const std::string& address);
    // True when a page of the application's own now shows in place of the
    // engine's error page.
    bool loadFailed(const std::string& address, const GError* error);
    bool showsFailurePage() const { return m_ownPage == OwnPage::TakeNotSent || m_ownPage == OwnPage::PageNotLoaded; }
    // A navigation of the view: false to let it go, true when it was
    // decided here (turned away, or an action of an own page).
    bool decideNavigation(WebKitNavigationPolicyDecision* decision);
    // A response to a load of the main frame: true when it was decided here.
    bool decideResponse(WebKitResponsePolicyDecision* decision);
    // The take's failure page, for why its post did not store it.
    enum class TakeFailure { NotReached, MayHaveArrived, Refused };
    void showTakeFailure(TakeFailure failure, const std::string& reason, const std::string& detail, int status);
    // Lets the take go: the site has it, or the player gave it up.
    void releaseTake();
    void runPageAction(PageAction action);
    void dropTake(const char* why);
    PageNotes pageNotes();
    void startSiteWait(const std::string& address);
    void stopSiteWait();
    static gboolean onSiteWait(gpointer self);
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
    // The home page to load once the window's own first page has shown.
    std::string m_homeAfterStartPage;
    std::unique_ptr<ScriptBridge> m_bridge;
    // The reply of the call being dispatched, while it is.
    ScriptReply* m_currentReply = nullptr;
    // The calling frame's origin while a page's call is dispatched; none
    // for a call the application makes itself.
    std::optional<std::string> m_callerOrigin;
    bool m_loadFailed = false;
    // The take the site has not stored; on its way from postTake until the
    // site answers its post or the post fails. Posted: its page's form has
    // sent the post (the request is the take's own).
    struct HeldTake {
        std::string address;
        std::string body;
    };
    std::optional<HeldTake> m_take;
    bool m_takeOnItsWay = false;
    bool m_takePosted = false;
    std::function<void()> m_takeLetGo;
    // Addresses takes were posted to: a history step never posts to them
    // again.
    std::vector<std::string> m_takeAddresses;
    // The content a "vlone:" link asked for while a take was held (0: none).
    int m_contentWaitingForTake = 0;
    // Why the take's post last failed, for its page shown again.
    struct LastTakeFailure {
        TakeFailure failure = TakeFailure::NotReached;
        std::string reason;
        std::string detail;
        int status = 0;
    };
    LastTakeFailure m_lastTakeFailure;
    // The kind of the own page that committed last; the kind and token of
    // the own page last asked for (its address and its buttons' action
    // addresses carry the token, new for every page, so that only the page
    // shown can ask for an action); the address a page-not-loaded page
    // stands for, and whether that address was a form's post.
    OwnPage m_ownPage = OwnPage::None;
    OwnPage m_ownPageKind = OwnPage::None;
    std::string m_pageToken;
    std::string m_failedAddress;
    // The last navigation of the view that posted a form, and its address.
    std::string m_lastPostAddress;
    // A retry (Try again, Send again) whose outcome is not in yet.
    bool m_retrying = false;
    // The wait for a page of the site that has not answered yet.
    guint m_siteWaitSource = 0;
    std::string m_siteWaitAddress;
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
