#pragma once
// The controller of the window's web view: it sets the view up (its
// signals, the user agent "VLOne Mac <build>", the script bridge, the
// lesson site's home page), answers the page's script calls on
// "stonebright" (invokeUndefinedMethodFromWebScript), runs a script call
// that start-up defers until the home page has loaded, answers the page's
// file-upload buttons with a file chooser, prints redirects and loads
// addresses on request (unless a take is on its way to the site).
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
// The application's own pages (WindowPages.h) are drawn over the view by a
// WindowPageView, apart from the view's loads, and act without navigating.
// Which page shows, what becomes of a take's results, which load the
// application may start, when a deferred script call runs and when a
// game's last picture gives way to the page it was left for, is decided by
// one state machine (SiteHandOver.h): the controller turns the view's
// signals, the loads and calls asked of it, the game's view, its waits and
// the pages' buttons into the machine's events, and does what each step
// says (shows its page, loads, posts, runs the call, turns a navigation
// away, lets the take go, hides the game's view).
//   - at start, "Waiting for HOST…" until the home page has painted (5 s
//     at most after it committed; a picture of the page still loading does
//     not hold it); a page of the site not answered within 3 s: the waiting
//     page with "Back to the lessons", its load going on;
//   - a page of the main frame that cannot be loaded (the site down, its
//     name not found, no network, a certificate refused, a time-out, the
//     view's web process ended): what failed, "Try again" and "Back to the
//     lessons". A press while its retry loads is ignored; "Back to the
//     lessons" replaces the retry's load.
// A page goes when a page of the site commits; a waiting page, and a
// failure page after Try again, once that page has painted.
//
// A take's results posted through postTake are held until the site has
// stored them, and sent once. They go out through a page of the site's
// origin holding a form that posts them; that post, whatever address the
// engine makes of it, is the take's, and only its answers and failures
// touch the take:
//   - a post that cannot reach the site shows "Your take … was not sent"
//     with "Send again", which posts the same take again, and "Back to the
//     lessons", which drops it; a post whose connection ends after it was
//     sent (or whose web process ended, or that was stopped) says the site
//     may have received it, Send again still offered;
//   - an answer with an HTTP error status (4xx, 5xx) has not stored it: it
//     is kept and the page names the status;
//   - a redirect that keeps the method (307, 308) carries the post on: a
//     failure at its target is the take's; any other redirect, a page, a
//     204 or an attachment answering the post means the site has it (the
//     last two lead back to the lessons; the page a redirect or a page
//     leads to is waited for as any page of the site);
//   - no history step posts it again;
//   - a content a "vlone:" link asks for while a take is held waits until
//     the take is sent or the player goes back to the lessons.
// While the take is on its way the window says so, and offers "Back to the
// lessons" once the site has not answered for 20 s; no load asked of the
// controller is started meanwhile (it would stop the take), and a take
// whose page another load replaced before it posted, or that was not
// posted within 20 s, is one that was not sent, with "Send again".
//
// One controller exists per main window (NSAppDelegate makes it with the
// window's web view).
//
// Threads: main thread only.

#include "LaunchGapWatch.h"
#include "LaunchMachine.h"
#include "LaunchServices.h"
#include "ScriptBridge.h"
#include "ScriptCall.h"
#include "SiteHandOver.h"
#include "WindowPages.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SCRLGameInfo;
class WindowPageView;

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
    // whose lower-cased address ends with "home.php" or is the lessons'
    // address last gone back to (at start, "vlone/": a URL that starts the
    // application arrives while it loads).
    void setJSCallToloadAfterWebViewDidFinishLoad(const std::string& script);
    // Evaluates the script in the main frame; its result is dropped.
    void loadJsCall(const std::string& script);
    // Loads the address in the main frame: a GET, or a POST without a body.
    // While a take is on its way nothing is loaded (a line says so).
    void loadURL(const std::string& address);
    void loadURLPost(const std::string& address);

    // The view that draws the application's own pages over the web view
    // (null: no page is drawn, as in tests without a display). Set before
    // awakeFromNib.
    void setPageView(WindowPageView* view);
    WindowPageView* pageView() const { return m_pageView; }
    // A game was left for the page being loaded (HideEngineWithURL, a
    // take's post): its last picture stays over the window until that page
    // shows, the window's own page asks the player what to do, nothing more
    // comes, or 5 s have passed; then `givesWay` (setGameViewGivesWay) hides
    // it. gameViewShown: the game's view was shown (a launch) or hidden at
    // once, which ends that wait.
    void gameLeft();
    void gameViewShown(bool shown);
    bool holdsGameView() const { return m_handOver.holdsGameView(); }
    void setGameViewGivesWay(std::function<void()> givesWay) { m_gameViewGivesWay = std::move(givesWay); }

    // Posts a take's results (URL-encoded fields, see FormPost.h) to the
    // address, saying that the take is being sent, and holds them until
    // the site has stored them. `lesson` names the lesson the take is of on
    // the application's pages ("" when not known). False, posting nothing,
    // when the address is not http(s) or there is no view.
    bool postTake(const std::string& address, const std::string& body, const std::string& lesson = {});
    // The address of the page of the site's origin that posts a take: its
    // load is no page of the site's.
    static bool isTakeCarrierAddress(const std::string& address);
    // A take the site has not stored: on its way, or not sent.
    bool holdsTake() const { return m_handOver.holdsTake(); }
    // Called once the take held is let go (stored, or dropped).
    void setTakeLetGo(std::function<void()> letGo) { m_takeLetGo = std::move(letGo); }
    // The player asks to quit: true when the player is to be asked first (a
    // take is held, and quitting loses it or stops the wait for its answer).
    bool asksBeforeQuit();
    // What to ask, true to where the take stands now (none while no take is
    // held); `moved` is called when a take still held has moved on (sent,
    // failed), so a question showing can say the new state.
    std::optional<QuitQuestion> quitQuestion() const { return m_handOver.quitQuestion(); }
    void setTakeMoved(std::function<void()> moved) { m_takeMoved = std::move(moved); }
    // A page of the application's own shows over the view, and which.
    bool showsOwnPage() const { return m_handOver.showsPage(); }
    const std::optional<WindowPage>& ownPage() const { return m_handOver.page(); }
    // A button of that page pressed (the page view calls it).
    void runPageAction(PageAction action);
    // Where the hand-over stands (tests).
    SiteHandOver::State handOverState() const { return m_handOver.state(); }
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

    // The launch methods (WebViewLaunch.cpp): the score game ("LaunchGame",
    // "LaunchZML"), the ruler, the tuner and its calibration. Each launch
    // goes through one state machine (LaunchMachine.h): a score game's
    // missing lesson files are fetched off the main thread, then the sound
    // is started without the window waiting on the server, then the game is
    // put in place over the page. The page's call waits meanwhile and is
    // answered once, with what became of the launch: nothing when the game
    // shows, "no sound" when the screen saying there is no sound shows in
    // its place, "left" when it was left before it showed, "failed" when
    // nothing could be shown. A launch not shown after
    // LaunchMachine::kWaitScreenAfterMs shows a waiting screen of its own
    // (the lesson's files, then the sound server) with Exit, which calls the
    // launch off: the fetch's transfers end, the sound's start is called
    // off, nothing of the game starts after it and the page shows again.
    // Closing the window, a "vlone:" link and another page loading call a
    // waiting launch off the same way. A launch happens once: while one is
    // under way or shows (a game, the tuner, the ruler, the no-sound
    // screen), while a game's last picture waits for the page it was left
    // for, and after a launch left or failed until the page has been
    // pressed again or another page has loaded, another launch is ignored
    // with a line and answered kBusyAnswer. On a display that gives the GL
    // view no OpenGL context, a launch starts nothing (no download, no
    // sound, no time tracking), the window's own page says so
    // (noPicturePage), with "Back to the lessons", and the call is answered
    // "failed". A launch refused for its arguments answers "failed" too.
    // A lesson whose score or pages could not be fetched (an error status,
    // no connection, a connection closed or stalled, a file that could not
    // be written) answers "failed": nothing starts, the window's own page
    // says what could not be fetched and why (lessonNotFetchedPage), with
    // "Try again" (the same launch, from its fetch) and "Back to the
    // lessons", and the page that asked is told why through its function
    // lessonNotFetched(lesson, words), when it defines one. Try again's
    // launch has no call of the page's to answer: when it ends, the page is
    // told what became of it through its function lessonTriedAgain(lesson,
    // answer), when it defines one, `answer` being what its own call would
    // have been answered (null when the lesson opened; "left", "no sound",
    // "failed"), and a lesson that could not be fetched again is told
    // through lessonNotFetched as the first time. A score game
    // launched while its sample banks are still being decoded (they are
    // begun once the home page shows) waits for them as for the sound
    // server, with a screen of its own ("Loading the sounds…", "Preparing
    // the game…"), then for its lesson's pages while they are prepared
    // ("Preparing the lesson's pages…"). A press given while a launch that
    // was left or failed waited is answered "not used".
    static constexpr const char* kBusyAnswer = "busy";
    // The immediate answer to the call (a launch held answers its call
    // later, through the reply it took).
    std::optional<std::string> launchGame(const ScriptArguments& arguments, bool zml);
    std::optional<std::string> launchMeter();
    std::optional<std::string> startTuner();
    std::optional<std::string> startSettings();
    // A launch is under way (fetching its files, waiting for the sound).
    bool launchPending() const;
    LaunchMachine::State launchState() const { return m_launchMachine.state(); }
    // Exit on a launch's waiting screen.
    void leaveLaunchWait();
    // A "vlone:" link takes the window: a launch under way is called off.
    void linkTakesWindow();
    // A press on the page itself (the web view's button and key events): a
    // launch left before it showed lets the next one be taken.
    void pagePressed();
    // Replaces the window's launch services (tests); null puts the window's
    // own back.
    void setLaunchServices(std::unique_ptr<LaunchServices> services);
    // A call of the page as the bridge hands it over, with its reply.
    void answerCall(ScriptCall call, ScriptReply reply) { onCall(std::move(call), std::move(reply)); }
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
    // The launches (WebViewLaunch.cpp). One launch is held at a time: what
    // it starts, its page's call and its work under way.
    struct Launch;
    std::optional<std::string> takeLaunch(std::shared_ptr<Launch> launch, LaunchMachine::Needs needs);
    // The tuner in a mode (0 tuner, 1 calibration).
    std::optional<std::string> launchTuner(int mode, const std::string& who);
    // Whether a launch may be taken at all: none when it may; an answer
    // when it is refused ("busy" while the game's last picture waits for its
    // page; "failed" on a display that gives no picture, the window's own
    // page then saying so), with a line that `who` starts.
    std::optional<std::string> launchGate(const std::string& who);
    // One event for the launch machine, and what its step says done; events
    // that arrive while a step is being done are queued behind it.
    void feedLaunch(const LaunchMachine::Event& event);
    void applyLaunchStep(const LaunchMachine::Step& step);
    // The waiting screen the machine's state asks for, once its events are
    // through.
    void syncLaunchScreen();
    void startLaunchPoll();
    static gboolean onLaunchPoll(gpointer self);
    static gboolean onLaunchWait(gpointer self);
    void releaseLaunch();
    // A launch whose lesson's files could not be fetched: the window's page
    // says why, with Try again, and the page that asked is told.
    void lessonNotFetched(const std::shared_ptr<Launch>& launch);
    // Try again on that page: the same launch again, from its start.
    void relaunch();
    // What became of Try again's launch, told to the page that launched it
    // first (`answer` as answerText gives it).
    void tellTriedAgain(const std::shared_ptr<Launch>& launch, const std::optional<std::string>& answer);
    LaunchServices& launchServices();
    // A press on the page itself (the web view's own button and key events,
    // and a touch's end).
    static gboolean onPageInput(GtkWidget* view, GdkEvent* event, gpointer self);
    static gboolean onPageTouch(GtkWidget* view, GdkEvent* event, gpointer self);
    void removeLocalFiles(int unused);

    // The application's own pages and the take (WebViewPages.cpp): one
    // event for the machine, and what its step says done.
    void handle(const SiteHandOver::Event& event);
    SiteHandOver::Step handleAndTell(const SiteHandOver::Event& event);
    void apply(const SiteHandOver::Step& step);
    // A deferred script call kept: the machine says when it runs (for a
    // "vlone:" link, `content` names its content).
    void askForCall(int content);
    // The lessons' address of the server the switch selects now ("" for no
    // lesson site).
    static std::string homeAddressNow();
    // Loads in the view as a step says: a GET, or an empty form posted.
    void loadNow(const std::string& address, bool post);
    // The view's signals as events.
    // True when a page of the application's own now shows in place of the
    // engine's error page.
    bool loadFailed(const std::string& address, const GError* error);
    void webProcessEnded(WebKitWebProcessTerminationReason reason);
    // A navigation of the view: false to let it go, true when it was
    // decided here (turned away).
    bool decideNavigation(WebKitNavigationPolicyDecision* decision);
    // A response to a load of the main frame: true when it was decided here.
    bool decideResponse(WebKitResponsePolicyDecision* decision);
    // The wait the machine's state asks for: started afresh, kept, or
    // stopped.
    void syncWait(bool restart);
    void stopWait();
    static gboolean onWait(gpointer self);
    // The game's picture's wait: started afresh, kept, or stopped.
    void syncGameViewWait(bool restart);
    void stopGameViewWait();
    static gboolean onGameViewWait(gpointer self);
    // Once the view's signals are through: when nothing loads any more, the
    // machine hears so.
    void scheduleQuietCheck();
    static gboolean onQuietIdle(gpointer self);
    // Once the page that committed has been parsed and has drawn frames of
    // it, the machine hears so (Painted); a watch still running is called
    // off by the next, by a load that starts or commits, and by the view's
    // end.
    void watchPaint();
    void stopPaintWatch();
    static void onPaintWatched(GObject* view, GAsyncResult* result, gpointer watch);
    // Once the page has said so, the window's next draws of the view are
    // watched until the view draws something at its centre (a view with no
    // picture of the page yet draws nothing): only then does the machine
    // hear that it painted, so that the page over the view never goes to
    // leave the window's bare background (on a busy machine the page's
    // answer may come before the view has its picture). Called off with the
    // watch.
    void awaitViewDrawn();
    void stopAwaitingViewDrawn();
    static gboolean onViewDrawBefore(GtkWidget* view, cairo_t* cr, gpointer self);
    static gboolean onViewDrawAfter(GtkWidget* view, cairo_t* cr, gpointer self);
    static gboolean onViewDrawn(gpointer self);
    // The page shown when no lesson site is configured.
    static const char* noSitePage();

    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                                 gpointer self);
    static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                       gpointer self);
    static gboolean onRunFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer self);
    static void onViewDestroy(GtkWidget* view, gpointer self);

    WebKitWebView* m_webView = nullptr;
    GNetworkMonitor* m_hostReachability = nullptr;
    std::optional<std::string> m_lastURL;
    std::optional<std::string> m_loadJSCallFirstTime;
    std::unique_ptr<ScriptBridge> m_bridge;
    // The reply of the call being dispatched, while it is.
    ScriptReply* m_currentReply = nullptr;
    // The calling frame's origin while a page's call is dispatched; none
    // for a call the application makes itself.
    std::optional<std::string> m_callerOrigin;
    WindowPageView* m_pageView = nullptr;
    std::function<void()> m_gameViewGivesWay;
    std::function<void()> m_takeLetGo;
    std::function<void()> m_takeMoved;
    // The site's pages and the take.
    SiteHandOver m_handOver;
    // The wait that runs, and its source.
    SiteHandOver::Wait m_wait = SiteHandOver::Wait::None;
    guint m_waitSource = 0;
    guint m_gameViewWaitSource = 0;
    guint m_quietSource = 0;
    // The launches: the machine, the launch it holds (its work under way),
    // the events queued while a step is done, the waiting screen shown, the
    // sources of the screen's wait and of the poll, and the services.
    LaunchMachine m_launchMachine;
    std::shared_ptr<Launch> m_launch;
    // The launch whose call the machine is taking, and the answer that call
    // gets at once (none: its reply is held).
    std::shared_ptr<Launch> m_arrivingLaunch;
    std::optional<std::string> m_arrivingAnswer;
    std::vector<LaunchMachine::Event> m_launchEvents;
    bool m_feedingLaunch = false;
    LaunchMachine::Screen m_launchScreen = LaunchMachine::Screen::None;
    guint m_launchWaitSource = 0;
    guint m_launchPollSource = 0;
    std::unique_ptr<LaunchServices> m_launchServices;
    // The launch whose lesson could not be fetched, for Try again.
    std::shared_ptr<Launch> m_failedLaunch;
    // The sample banks' decoding and the game's preparation have been begun
    // (once the home page shows).
    bool m_banksBegun = false;
    // The main loop's longest gap from a press to the game (when asked for).
    LaunchGapWatch m_gapWatch;
    // The paint of the page beneath a waiting page, watched for.
    GCancellable* m_paintWatch = nullptr;
    // The view's draws watched after the page said it painted, the marker
    // drawn at its centre before the view's own drawing (where, in the
    // window's surface), and the call telling the machine, once it drew.
    gulong m_drawBefore = 0;
    gulong m_drawAfter = 0;
    bool m_markerDrawn = false;
    double m_markerX = 0;
    double m_markerY = 0;
    guint m_viewDrawnSource = 0;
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
