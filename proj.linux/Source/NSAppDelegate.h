#pragma once
// The application's delegate and the delegate of its one window. It makes
// the window (the engine's GTK host, with the web view beneath the engine's
// GL view and the menus), runs the start-up (the updater's folder, the
// new-version check, the resolution menu, the window's size, the GL view,
// the engine), keeps the GL view placed when the window changes size,
// stores a size chosen from the resolution menu, hands the Edit menu's copy
// and paste to the web view, and offers the three ways back from a game to
// the web page: HideEngine, HideEngineWithURL and HideEngineWithURLPost.
//
// One delegate exists while the application runs (NSApplicationMain makes
// it); the game-exit listeners reach it through shared().
//
// Threads: main thread only (GTK's).

#include "WindowLayout.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class WebViewController;
class WindowPageView;

namespace engine2d {
class CCGtkHost;
class EAGLView;
} // namespace engine2d

class NSAppDelegate {
public:
    // Becomes the delegate of the application: its start-up, activation and
    // shut-down come here.
    explicit NSAppDelegate(GtkApplication* application);
    // Ends the director when the engine ran (it is purged at the next pass
    // of the main loop, if one comes).
    ~NSAppDelegate();
    NSAppDelegate(const NSAppDelegate&) = delete;
    NSAppDelegate& operator=(const NSAppDelegate&) = delete;

    // The running application's delegate, or null.
    static NSAppDelegate* shared();

    // Makes the main window, not yet shown: the engine's host window, the
    // web view beneath its GL view, the menus; the web view starts loading
    // the lesson site's home page.
    void loadMainWindow();

    // Application events. applicationWillFinishLaunching also registers
    // the custom URL handler.
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationWillTerminate();
    // Never sent on the desktop; nothing calls them.
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    // Closing the main window ends the application: always true.
    bool applicationShouldTerminateAfterLastWindowClosed();
    // The window's frame is now width x height points (decorations
    // included). The GL view fills the content below the menu bar by
    // itself, and the game is fitted onto each size it takes.
    void windowDidResize(float frameWidth, float frameHeight);

    // Menu actions.
    // Stores the size the item's title stands for and tells the user that
    // it takes effect at the next start (a modal alert); the window keeps
    // its size.
    void changeResolution(const std::string& title);
    // The web view's copy.
    void copy();
    // Inserts the clipboard's text at the web view's selection; an image on
    // the clipboard, or nothing, does nothing.
    void paste();

    // Back to the web page: a score game's time tracking ends (its stop
    // report, when its start went out and no stop since), the animation
    // stops, the audio engine pauses (created on first use) and the GL view
    // hides.
    void HideEngine();
    // The animation stops, audio left running, and a GET of the address
    // (UTF-8) loads in the web view (unless a take is on its way); the GL
    // view hides once that page starts to show (hideGlViewWhenPageShows).
    void HideEngineWithURL(std::string address);
    // As HideEngine, but the address is loaded in the web view as a POST
    // request whose body is the URL-encoded parameters (see FormPost.h),
    // and the GL view hides once the site's answer starts to show. The web
    // view's controller holds the parameters until the site has answered,
    // and offers to send them again when it could not be reached
    // (WebViewController::postTake). An address that is not http(s) posts
    // nothing and hides the view at once.
    void HideEngineWithURLPost(std::string address, std::string body);

    // The application's URL scheme (CustomUrl.h): the desktop hands a
    // "vlone:" URL to the one running instance as the application's "open"
    // (a second start passes its URL over D-Bus and ends; a URL that starts
    // the application arrives once start-up is done). registerCustomUri
    // connects the handler; handleCustomUrl handles one URL: for a content
    // number it leaves any game (HideEngine) and has the page run
    // browseContent(number), at once or after the next home page load.
    void registerCustomUri();
    void handleCustomUrl(const std::string& url);

    // The newer version available, or 0 (NewVersionCheck.h).
    int IsNewClientAvailable();
    // Reports an activation change to the lesson site (TimeTracking.h): flag
    // 0 when the application became active, any other value when it stops
    // being active. `done` gets whether the request was carried out, on the
    // main thread once the transfer worker is through with it.
    void timeTrackTrigger(int flag, std::function<void(bool)> done);
    // Keeps the GL view above the web view.
    void orderSubviews();

    // Shows (a game launch) or hides the GL view at once. Shown, the game
    // holds the keyboard: no key reaches the page beneath (Space or Return
    // would press its focused launch button again, the arrows scroll it).
    // Hidden, the web view shows and has the keyboard again. A hide still
    // waiting for a page is settled by it.
    void setGlViewHidden(bool hidden);
    bool isGlViewHidden() const;
    // The keyboard to what the window shows beneath the game's view: a page
    // of the application's own when one shows, else the web view.
    void giveKeyboardToPage();
    // Keeps the game's last picture over the web view until the page now
    // being loaded starts to show, so the page shown before the game never
    // flashes up. The web view's controller says when it gives way
    // (WebViewController::gameLeft): once a page that is not the
    // application's own has committed (the first bytes of the answer are
    // in, and the view drops what it showed), at once when the window's
    // own page asks the player what to do (a failure), when nothing loads
    // any more, and 5 s after this call at the latest (the application's
    // page beneath says what is awaited). Meanwhile it takes no input, and
    // keeps the keys from the page all the same. Nothing waits while the
    // GL view is hidden.
    void hideGlViewWhenPageShows();
    bool isGlViewHidePending() const;

    int newver() const { return m_newver; }
    void setNewver(int newver) { m_newver = newver; }
    GtkApplication* application() const { return m_application; }
    GtkWindow* window() const;
    engine2d::EAGLView* glView() const { return m_glView.get(); }
    WebKitWebView* theWebView() const { return m_theWebView; }
    // The web view's controller (the page's script calls, deferred calls).
    WebViewController* webViewController() const { return m_webViewController.get(); }
    // What draws the application's own pages over the web view.
    WindowPageView* pageView() const { return m_pageView.get(); }
    engine2d::CCGtkHost* host() const { return m_host.get(); }
    // The resolution menu's items as the actions they send; a hidden item's
    // action is disabled.
    GSimpleAction* menuItemResolution(ResolutionItem item) const;
    GSimpleAction* menuItemResolutionMax() const { return menuItemResolution(ResolutionItem::Max); }
    GSimpleAction* menuItemResolution1600() const { return menuItemResolution(ResolutionItem::R1600); }
    GSimpleAction* menuItemResolution1520() const { return menuItemResolution(ResolutionItem::R1520); }
    GSimpleAction* menuItemResolution1440() const { return menuItemResolution(ResolutionItem::R1440); }
    GSimpleAction* menuItemResolution1360() const { return menuItemResolution(ResolutionItem::R1360); }
    GSimpleAction* menuItemResolution1280() const { return menuItemResolution(ResolutionItem::R1280); }
    bool isResolutionItemShown(ResolutionItem item) const;
    // True once applicationDidFinishLaunching has run; engineStarted()
    // once the engine application runs too (the GL view had a context).
    // Start-up leaves the engine for after the first page has loaded:
    // ensureEngineStarted starts it at once when it is still waiting (a game
    // launched before then), and answers engineStarted().
    bool hasFinishedLaunching() const { return m_finishedLaunching; }
    bool engineStarted() const { return m_engineStarted; }
    bool ensureEngineStarted();
    // The audio engine, which the engine's start has made on a thread of its
    // own, is there: asking for it on the main thread no longer waits.
    bool audioEnginePrepared() const { return m_audioPrepared.load(std::memory_order_acquire); }
    // The engine could not start because the display gave the GL view no
    // OpenGL context: true, with the system's answer ("" when it gave
    // none). Nothing of a game can be shown then.
    bool noPicture(std::string* systemAnswer = nullptr) const;
    // The width and height of the window's frame (decorations included).
    void windowFrameSize(int* width, int* height) const;
    // Closes the main window (ending the application), or ends the
    // application when no window is shown. The menu item File > Quit
    // (Ctrl+Q) and SIGTERM come here. While the web view's controller holds
    // a take the site has not stored, closing the window (this way or the
    // window manager's) first asks whether to quit all the same, in the
    // words of where the take stands (not sent; sent, its answer awaited;
    // sent, no answer come: WebViewController::quitQuestion), Cancel the
    // default; `ask` false (a signal) ends without asking.
    void terminate(bool ask = true);
    // The question before quitting while it is shown, or null.
    GtkWidget* quitQuestion() const { return m_quitQuestion; }

private:
    void buildMenus();
    void hideResolutionItems(float visibleHeight);
    // The work area of the window's monitor: all zero without a monitor.
    GdkRectangle visibleFrame() const;

    static void onStartup(GApplication* application, gpointer self);
    static void onActivate(GApplication* application, gpointer self);
    static void onShutdown(GApplication* application, gpointer self);
    static void onOpen(GApplication* application, GFile** files, gint count, gchar* hint, gpointer self);
    static void onResolution(GSimpleAction* action, GVariant* parameter, gpointer self);
    static void onQuit(GSimpleAction* action, GVariant* parameter, gpointer self);
    static void onCopy(GSimpleAction* action, GVariant* parameter, gpointer self);
    static void onPaste(GSimpleAction* action, GVariant* parameter, gpointer self);
    static void onActiveChanged(GObject* window, GParamSpec* property, gpointer self);
    static gboolean onKeyPress(GtkWidget* window, GdkEventKey* event, gpointer self);
    static gboolean onConfigure(GtkWidget* window, GdkEventConfigure* event, gpointer self);
    static void onWindowDestroy(GtkWidget* window, gpointer self);
    static gboolean onWindowDelete(GtkWidget* window, GdkEvent* event, gpointer self);
    static void onQuitQuestionResponse(GtkDialog* dialog, gint response, gpointer self);
    void askBeforeQuit();
    // The question's words, true to where the take stands now.
    void sayQuitQuestion();
    static void onUpdatingWindowDestroy(GtkWidget* window, gpointer self);
    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    // The engine's start, left by start-up for after the first page load.
    void scheduleEngineStart();
    void startEngine();
    static gboolean onEngineStartIdle(gpointer self);
    static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                                 gpointer self);
    // Shows or hides the GL view, the controller not told (it asked).
    void showGlView(bool shown);

    GtkApplication* m_application;
    int m_newver = 0;
    std::unique_ptr<engine2d::CCGtkHost> m_host;
    std::unique_ptr<engine2d::EAGLView> m_glView;
    WebKitWebView* m_theWebView = nullptr;
    std::unique_ptr<WindowPageView> m_pageView;
    std::unique_ptr<WebViewController> m_webViewController;
    GSimpleAction* m_resolutionActions[kResolutionItemCount] = {};
    bool m_finishedLaunching = false;
    bool m_engineStarted = false;
    bool m_engineStartPending = false;
    // The GL view's context could not be made, and what the system said.
    bool m_noPicture = false;
    std::string m_noPictureAnswer;
    guint m_engineStartSource = 0;
    // Makes the audio engine (devices, synthesizer, evaluator) off the main
    // thread when the engine starts.
    std::thread m_audioPreparation;
    std::atomic<bool> m_audioPrepared{false};
    // The frame size last seen, so that only changes count as resizes.
    int m_frameWidth = -1;
    int m_frameHeight = -1;
    bool m_firstLoadSeen = false;
    bool m_firstLoadFailed = false;
    // The question asked before quitting with a take held, while it shows;
    // set once the player (or a signal) chose to quit all the same.
    GtkWidget* m_quitQuestion = nullptr;
    bool m_quitConfirmed = false;
};
