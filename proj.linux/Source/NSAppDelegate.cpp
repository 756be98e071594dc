#include "NSAppDelegate.h"

#include "AppDelegate.h"
#include "AppTransferWorker.h"
#include "CustomUrl.h"
#include "FormPost.h"
#include "NewVersionCheck.h"
#include "StartupClock.h"
#include "TimeTracking.h"
#include "TunerCallback.h"
#include "Updater.h"
#include "UpdatingViewController.h"
#include "WebViewCallback.h"
#include "GameScenes.h"
#include "WebViewController.h"
#include "WindowPageView.h"

#include "CCDirector.h"
#include "SCRLGameTimeTrack.h"
#include "SCRLResultSubmission.h"
#include "VLAudioEngine.h"
#include "WFClock.h"
#include "WFLessonSite.h"
#include "WFPrefs.h"
#include "WFTransfer.h"
#include "platform/linux/CCApplication.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/EAGLView.h"
#include "platform/linux/gtk/CCGtkHost.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>

using namespace engine2d;

// The engine's application, made the shared CCApplication before main runs,
// and the game-exit listeners the launches install.
AppDelegate s_sharedApplication;
WebViewCallback webViewCallback;
TunerCallback tunerCallback;

namespace {

NSAppDelegate* s_delegate = nullptr;

// The longest start-up waits for the version text.
constexpr std::chrono::milliseconds kVersionCheckWait{3000};

const char kRelaunchMessage[] = "Please close and relaunch the app for new resolution to take effect";

std::string actionName(int index)
{
    return "resolution-" + std::to_string(index);
}

} // namespace

NSAppDelegate::NSAppDelegate(GtkApplication* application) : m_application(application)
{
    s_delegate = this;
    g_signal_connect(application, "startup", G_CALLBACK(onStartup), this);
    g_signal_connect(application, "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(application, "shutdown", G_CALLBACK(onShutdown), this);
}

NSAppDelegate::~NSAppDelegate()
{
    if (m_engineStartSource != 0)
        g_source_remove(m_engineStartSource);
    if (m_audioPreparation.joinable())
        m_audioPreparation.join();
    g_signal_handlers_disconnect_by_data(m_application, this);
    if (m_engineStarted)
        CCDirector::sharedDirector()->end();
    m_webViewController.reset();
    m_pageView.reset();
    if (m_host) {
        m_host->setView(nullptr);
        if (CCDirectorCaller::host() == m_host.get())
            CCDirectorCaller::setHost(nullptr);
    }
    m_glView.reset();
    m_host.reset();
    for (GSimpleAction*& action : m_resolutionActions) {
        if (action)
            g_object_unref(action);
        action = nullptr;
    }
    if (s_delegate == this)
        s_delegate = nullptr;
}

NSAppDelegate* NSAppDelegate::shared()
{
    return s_delegate;
}

GtkWindow* NSAppDelegate::window() const
{
    return m_host && m_host->window() ? GTK_WINDOW(m_host->window()) : nullptr;
}

GSimpleAction* NSAppDelegate::menuItemResolution(ResolutionItem item) const
{
    for (int i = 0; i < kResolutionItemCount; ++i) {
        if (resolutionItemAt(i) == item)
            return m_resolutionActions[i];
    }
    return nullptr;
}

bool NSAppDelegate::isResolutionItemShown(ResolutionItem item) const
{
    GSimpleAction* action = menuItemResolution(item);
    return action && g_action_get_enabled(G_ACTION(action));
}

void NSAppDelegate::onStartup(GApplication*, gpointer self)
{
    // GTK sets the process's locale from the environment as it starts; the
    // engine, the readers and the score game read and write numbers with
    // '.', whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    auto* delegate = static_cast<NSAppDelegate*>(self);
    delegate->loadMainWindow();
    delegate->applicationWillFinishLaunching();
}

void NSAppDelegate::onActivate(GApplication*, gpointer self)
{
    auto* delegate = static_cast<NSAppDelegate*>(self);
    if (!delegate->m_finishedLaunching) {
        delegate->applicationDidFinishLaunching();
        return;
    }
    // Started again while running: the running window comes forward.
    if (GtkWindow* window = delegate->window(); window && gtk_widget_get_visible(GTK_WIDGET(window)))
        gtk_window_present(window);
}

void NSAppDelegate::onShutdown(GApplication*, gpointer self)
{
    static_cast<NSAppDelegate*>(self)->applicationWillTerminate();
}

void NSAppDelegate::loadMainWindow()
{
    if (m_host)
        return;
    m_host = std::make_unique<CCGtkHost>(m_application, static_cast<int>(kMinWindowWidth),
                                         static_cast<int>(kMinWindowHeight), "VLOne");

    // The web view keeps its cookies and caches with the application's
    // other files.
    const std::string data = std::string(g_get_user_data_dir()) + "/Velmora/VLOne/WebKit";
    const std::string cache = std::string(g_get_user_cache_dir()) + "/Velmora/VLOne/WebKit";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    m_theWebView = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_unref(context);
    g_signal_connect(m_theWebView, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(m_theWebView, "load-failed", G_CALLBACK(onLoadFailed), this);
    m_host->placeBeneath(GTK_WIDGET(m_theWebView));
    gtk_widget_grab_focus(GTK_WIDGET(m_theWebView));
    // The application's own pages, drawn over the web view and under the
    // game's view; the keys are the game's while it shows.
    m_pageView = std::make_unique<WindowPageView>();
    m_pageView->setFocusAfter(GTK_WIDGET(m_theWebView));
    m_pageView->setKeysElsewhere([this] { return m_host && !m_host->isViewHidden(); });
    m_host->placeBetween(m_pageView->widget());

    GtkWidget* window = m_host->window();
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPress), this);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(onActiveChanged), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), this);
    g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroy), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(onWindowDelete), this);
    buildMenus();

    // The controller sets the web view up and starts loading the lesson
    // site's home page, which loads while start-up goes on.
    m_webViewController = std::make_unique<WebViewController>(m_theWebView);
    m_webViewController->setPageView(m_pageView.get());
    // The game's last picture gives way when the controller's machine says
    // that the page it was left for shows.
    m_webViewController->setGameViewGivesWay([this] { showGlView(false); });
    // A question before quitting that the take's fate has answered since:
    // the application quits as it was asked to.
    m_webViewController->setTakeLetGo([this] {
        if (!m_quitQuestion)
            return;
        std::printf("NSAppDelegate: the take is no longer held; the application quits as asked\n");
        gtk_widget_destroy(m_quitQuestion);
        m_quitQuestion = nullptr;
        m_quitConfirmed = true;
        g_idle_add(
            [](gpointer self) {
                static_cast<NSAppDelegate*>(self)->terminate();
                return G_SOURCE_REMOVE;
            },
            this);
    });
    // The question says where the take stands now.
    m_webViewController->setTakeMoved([this] { sayQuitQuestion(); });
    m_webViewController->awakeFromNib();
}

void NSAppDelegate::buildMenus()
{
    GActionMap* actions = G_ACTION_MAP(m_application);
    GMenu* resolution = g_menu_new();
    for (int i = 0; i < kResolutionItemCount; ++i) {
        const std::string name = actionName(i);
        GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(onResolution), this);
        g_action_map_add_action(actions, G_ACTION(action));
        m_resolutionActions[i] = action;

        GMenuItem* item = g_menu_item_new(resolutionItemTitle(resolutionItemAt(i)), ("app." + name).c_str());
        // A hidden item's action is disabled.
        g_menu_item_set_attribute(item, "hidden-when", "s", "action-disabled");
        g_menu_append_item(resolution, item);
        g_object_unref(item);
    }

    GMenu* edit = g_menu_new();
    const struct {
        const char* name;
        const char* label;
        void (*handler)(GSimpleAction*, GVariant*, gpointer);
    } editActions[] = {{"copy", "Copy", &onCopy}, {"paste", "Paste", &onPaste}};
    for (const auto& entry : editActions) {
        GSimpleAction* action = g_simple_action_new(entry.name, nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(entry.handler), this);
        g_action_map_add_action(actions, G_ACTION(action));
        g_object_unref(action);
        g_menu_append(edit, entry.label, (std::string("app.") + entry.name).c_str());
    }

    // Quit, with the desktop's usual key, ends the application as closing
    // the window does. The key works over the page and over a game alike:
    // the window's own keys come before the view's.
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(onQuit), this);
    g_action_map_add_action(actions, G_ACTION(quit));
    g_object_unref(quit);
    const char* quitKeys[] = {"<Primary>q", nullptr};
    gtk_application_set_accels_for_action(m_application, "app.quit", quitKeys);
    GMenu* file = g_menu_new();
    g_menu_append(file, "Quit", "app.quit");

    GMenu* bar = g_menu_new();
    g_menu_append_submenu(bar, "File", G_MENU_MODEL(file));
    g_menu_append_submenu(bar, "Edit", G_MENU_MODEL(edit));
    g_menu_append_submenu(bar, "Resolution", G_MENU_MODEL(resolution));
    gtk_application_set_menubar(m_application, G_MENU_MODEL(bar));
    g_object_unref(bar);
    g_object_unref(file);
    g_object_unref(edit);
    g_object_unref(resolution);
}

void NSAppDelegate::applicationWillFinishLaunching()
{
    std::printf("NSAppDelegate applicationWillFinishLaunching\n ");
    registerCustomUri();
}

void NSAppDelegate::registerCustomUri()
{
    // Once: start-up runs once per process.
    g_signal_handlers_disconnect_by_func(m_application, reinterpret_cast<gpointer>(&onOpen), this);
    g_signal_connect(m_application, "open", G_CALLBACK(onOpen), this);
}

void NSAppDelegate::onOpen(GApplication*, GFile** files, gint count, gchar*, gpointer self)
{
    auto* delegate = static_cast<NSAppDelegate*>(self);
    // A URL that starts the application comes in place of the activation.
    if (!delegate->m_finishedLaunching)
        delegate->applicationDidFinishLaunching();
    else if (GtkWindow* window = delegate->window(); window && gtk_widget_get_visible(GTK_WIDGET(window)))
        gtk_window_present(window);
    for (gint i = 0; i < count; ++i) {
        gchar* uri = g_file_get_uri(files[i]);
        if (uri)
            delegate->handleCustomUrl(uri);
        g_free(uri);
    }
}

void NSAppDelegate::handleCustomUrl(const std::string& url)
{
    const std::optional<int> content = customUrlContent(url);
    if (!content)
        return;
    // A launch still waiting is called off: the link takes the window.
    if (m_webViewController)
        m_webViewController->linkTakesWindow();
    // Without the engine there is no game to leave. A take being submitted
    // would post itself over the page asked for: it is called off.
    if (m_engineStarted) {
        scrl::cancelSubmissions("the application was asked to show another page");
        HideEngine();
    }
    if (m_webViewController)
        m_webViewController->browseContentWhenHome(*content);
}

void NSAppDelegate::applicationDidFinishLaunching()
{
    std::printf("NSAppDelegate applicationDidFinishLaunching\n ");
    m_finishedLaunching = true;

    // The updater's download folder (the updater's own, so the two cannot
    // disagree). The window needs nothing to be able to go full screen here.
    makeUpdaterFolder();

    m_newver = IsNewClientAvailable();
    if (m_newver != 0) {
        // The updating window comes up instead: no lesson window, no engine.
        // Its updater thread ends the application once the new version's
        // script runs; a failed download leaves the window open.
        UpdatingViewController* updating =
            UpdatingViewController::loadUpdating({.newver = [this] { return newver(); }, .application = m_application});
        // It is the only window shown: closing it ends the application, which
        // the hidden lesson window would otherwise keep running unseen.
        g_signal_connect(updating->window(), "destroy", G_CALLBACK(onUpdatingWindowDestroy), this);
        return;
    }

    GtkWidget* window = m_host->window();
    // The GL view stays unshown, so showing the window makes no GL context:
    // making one costs the first page's start (the GL driver loads), and a
    // window that has one paints itself through GL from then on. The engine's
    // start makes it (startEngine).
    gtk_widget_set_no_show_all(m_host->glArea(), TRUE);
    gtk_widget_show_all(window);
    giveKeyboardToPage();

    hideResolutionItems(static_cast<float>(visibleFrame().height));

    // The decorations: the window's frame beyond its content (the overlay),
    // so also the menu bar.
    int frameWidth = 0;
    int frameHeight = 0;
    windowFrameSize(&frameWidth, &frameHeight);
    const int extraWidth = frameWidth - gtk_widget_get_allocated_width(m_host->overlay());
    const int extraHeight = frameHeight - gtk_widget_get_allocated_height(m_host->overlay());
    m_frameWidth = frameWidth;
    m_frameHeight = frameHeight;

    const LayoutSize content = startupContentSize(readStoredWindowSize());
    const WindowFrameSize windowSize = startupWindowSize(content, extraWidth, extraHeight);
    m_host->setContentSize(static_cast<int>(content.width), static_cast<int>(content.height));
    m_host->centerOnScreen();

    // The GL view over the web view; its context comes with the engine.
    m_glView = std::make_unique<EAGLView>(m_host.get(), content.width, content.height);
    m_host->setView(m_glView.get());
    // The GL view fills the window's content below the menu bar; the zoom
    // below sizes that content, and each size it takes reaches the engine
    // as a reshape, which fits the design resolution onto it again.
    m_host->setViewSize(static_cast<int>(content.width), static_cast<int>(content.height));
    CCDirectorCaller::setHost(m_host.get());
    orderSubviews();

    m_glView->setFrameZoomFactor(startupZoomFactor(windowSize.height));

    // The score game's reports go through the application's own worker,
    // whose results come back on the main loop even while the engine's
    // frames are stopped.
    setGameTransferWorker(&appTransferWorker());

    // The page shows, with the GL view hidden over it. Nothing the first
    // page needs waits for the engine: the GL view's context, the engine
    // application and the audio engine come once the first page has loaded,
    // or at once when a game is launched before that.
    setGlViewHidden(true);
    m_engineStartPending = true;
    if (m_firstLoadSeen)
        scheduleEngineStart();
}

void NSAppDelegate::scheduleEngineStart()
{
    if (!m_engineStartPending || m_engineStartSource != 0)
        return;
    // After the load's own handlers, when the main loop is free.
    m_engineStartSource = g_idle_add(&NSAppDelegate::onEngineStartIdle, this);
}

gboolean NSAppDelegate::onEngineStartIdle(gpointer self)
{
    auto* delegate = static_cast<NSAppDelegate*>(self);
    delegate->m_engineStartSource = 0;
    delegate->ensureEngineStarted();
    return G_SOURCE_REMOVE;
}

bool NSAppDelegate::ensureEngineStarted()
{
    if (m_engineStartPending)
        startEngine();
    return m_engineStarted;
}

bool NSAppDelegate::noPicture(std::string* systemAnswer) const
{
    if (m_noPicture && systemAnswer)
        *systemAnswer = m_noPictureAnswer;
    return m_noPicture;
}

void NSAppDelegate::startEngine()
{
    m_engineStartPending = false;
    if (m_engineStartSource != 0) {
        g_source_remove(m_engineStartSource);
        m_engineStartSource = 0;
    }
    // The GL view's context must exist while the view is hidden: the
    // engine's main loop runs behind it.
    if (!m_glView || !m_host->realizeView()) {
        GtkWidget* area = m_host->glArea();
        GError* error = area ? gtk_gl_area_get_error(GTK_GL_AREA(area)) : nullptr;
        std::printf("NSAppDelegate: no OpenGL context (%s); the engine does not start\n",
                    error ? error->message : "unknown reason");
        // A launch says so in the window.
        m_noPicture = true;
        m_noPictureAnswer = error && error->message ? error->message : "";
        return;
    }
    // The audio engine is made on a thread of its own, paused; whatever
    // asks for it on the main thread before it is ready (a game's launch)
    // waits for it there, and a launch's resume is never undone by this
    // thread's pause.
    m_audioPreparation = std::thread([this] {
        VLAudioEngine::preparePaused();
        m_audioPrepared.store(true, std::memory_order_release);
    });

    // The engine application: director, design resolution, first scene,
    // then the main-loop timer. Engine calls outside the frame loop need
    // the GL context current.
    m_glView->lockOpenGLContext();
    CCApplication::sharedApplication()->run();
    m_glView->unlockOpenGLContext();
    m_engineStarted = true;

    // As HideEngine leaves it: no frames drawn, the GL view hidden.
    CCDirector::sharedDirector()->stopAnimation();
    setGlViewHidden(true);
}

void NSAppDelegate::hideResolutionItems(float visibleHeight)
{
    for (int i = 0; i < kResolutionItemCount; ++i) {
        const ResolutionItem item = resolutionItemAt(i);
        if (resolutionItemHidden(item, visibleHeight))
            g_simple_action_set_enabled(m_resolutionActions[i], FALSE);
    }
}

GdkRectangle NSAppDelegate::visibleFrame() const
{
    GdkRectangle area = {0, 0, 0, 0};
    GtkWidget* window = m_host ? m_host->window() : nullptr;
    if (!window)
        return area;
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    GdkMonitor* monitor =
        gdkWindow ? gdk_display_get_monitor_at_window(display, gdkWindow) : gdk_display_get_primary_monitor(display);
    if (monitor)
        gdk_monitor_get_workarea(monitor, &area);
    return area;
}

void NSAppDelegate::windowFrameSize(int* width, int* height) const
{
    *width = 0;
    *height = 0;
    GtkWidget* window = m_host ? m_host->window() : nullptr;
    GdkWindow* gdkWindow = window ? gtk_widget_get_window(window) : nullptr;
    if (!gdkWindow)
        return;
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdkWindow, &frame);
    *width = frame.width;
    *height = frame.height;
}

gboolean NSAppDelegate::onConfigure(GtkWidget* window, GdkEventConfigure* event, gpointer self)
{
    auto* delegate = static_cast<NSAppDelegate*>(self);
    // The frame is the window plus the decorations the window manager adds.
    int frameWidth = event->width;
    int frameHeight = event->height;
    if (GdkWindow* gdkWindow = gtk_widget_get_window(window)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdkWindow, &frame);
        frameWidth += std::max(0, frame.width - gdk_window_get_width(gdkWindow));
        frameHeight += std::max(0, frame.height - gdk_window_get_height(gdkWindow));
    }
    if (delegate->m_frameWidth >= 0 && (frameWidth != delegate->m_frameWidth || frameHeight != delegate->m_frameHeight))
        delegate->windowDidResize(static_cast<float>(frameWidth), static_cast<float>(frameHeight));
    if (delegate->m_frameWidth >= 0) {
        delegate->m_frameWidth = frameWidth;
        delegate->m_frameHeight = frameHeight;
    }
    return FALSE;
}

void NSAppDelegate::windowDidResize(float frameWidth, float frameHeight)
{
    // The GL view follows by itself: it fills the window's content, and the
    // engine fits the game onto each size it takes.
    std::printf(" windowDidResize window.frame.size.width %f, window.frame.size.height %f \n\n", frameWidth,
                frameHeight);
}

void NSAppDelegate::orderSubviews()
{
    if (m_host)
        m_host->raiseView();
}

void NSAppDelegate::setGlViewHidden(bool hidden)
{
    showGlView(!hidden);
    // A picture kept for a page no longer waits.
    if (m_webViewController)
        m_webViewController->gameViewShown(!hidden);
}

void NSAppDelegate::showGlView(bool shown)
{
    if (m_host) {
        m_host->setViewTakesInput(true);
        m_host->setViewHidden(!shown);
    }
    if (!shown && m_pageView && m_pageView->isShown())
        m_pageView->takeFocus();
}

void NSAppDelegate::giveKeyboardToPage()
{
    if (m_host && !m_host->isViewHidden())
        return;
    if (m_pageView && m_pageView->isShown())
        m_pageView->takeFocus();
    else if (m_theWebView)
        gtk_widget_grab_focus(GTK_WIDGET(m_theWebView));
}

gboolean NSAppDelegate::onKeyPress(GtkWidget*, GdkEventKey*, gpointer self)
{
    auto* delegate = static_cast<NSAppDelegate*>(self);
    // While a page of the application's own shows (and no game), its
    // buttons have the keys, whatever took the focus meanwhile (a script of
    // the page beneath).
    if (delegate->m_pageView && delegate->m_pageView->isShown() && delegate->isGlViewHidden() &&
        !delegate->m_pageView->hasFocus())
        delegate->m_pageView->takeFocus();
    return FALSE;
}

bool NSAppDelegate::isGlViewHidden() const
{
    return !m_host || m_host->isViewHidden();
}

void NSAppDelegate::hideGlViewWhenPageShows()
{
    if (!m_host || m_host->isViewHidden())
        return;
    if (!m_webViewController) {
        setGlViewHidden(true);
        return;
    }
    // The game's last picture stays, but no press reaches the game now. The
    // controller says when it gives way (at once when its page already asks
    // the player what to do).
    m_host->setViewTakesInput(false);
    m_webViewController->gameLeft();
}

bool NSAppDelegate::isGlViewHidePending() const
{
    return m_webViewController && m_webViewController->holdsGameView();
}

int NSAppDelegate::IsNewClientAvailable()
{
    // libcurl's process-wide initialisation comes first, then the worker
    // that runs every transfer of the application.
    wfTransferGlobalInit();
    return checkForNewVersion(appTransferWorker(), kVersionCheckWait, getBuildNumber());
}

void NSAppDelegate::timeTrackTrigger(int flag, std::function<void(bool)> done)
{
    ::timeTrackTrigger(appTransferWorker(), flag, serverSwitch, std::move(done));
}

namespace {

// The outcome of an activation change's time-tracking request.
void printTimeTrackOutcome(int flag, bool carriedOut)
{
    std::printf("NSAppDelegate timeTrackTrigger %s %s\n", timeTrackAction(flag), carriedOut ? "succeeded" : "failed");
}

} // namespace

void NSAppDelegate::applicationDidBecomeActive()
{
    std::printf("NSAppDelegate applicationDidBecomeActive\n ");
    timeTrackTrigger(0, [](bool carriedOut) { printTimeTrackOutcome(0, carriedOut); });
}

void NSAppDelegate::applicationWillResignActive()
{
    std::printf("NSAppDelegate applicationWillResignActive\n ");
    timeTrackTrigger(1, [](bool carriedOut) { printTimeTrackOutcome(1, carriedOut); });
}

void NSAppDelegate::applicationWillTerminate()
{
    std::printf("NSAppDelegate applicationWillTerminate\n ");
    // The audio thread stops before the process's objects are destroyed at
    // exit: a block must never run on a synthesizer already gone.
    if (m_engineStarted)
        VLAudioEngine::sharedInstance()->stopStream();
}

void NSAppDelegate::applicationDidEnterBackground()
{
    std::printf("NSAppDelegate applicationDidEnterBackground\n ");
}

void NSAppDelegate::applicationWillEnterForeground()
{
    std::printf("NSAppDelegate applicationWillEnterForeground\n ");
}

bool NSAppDelegate::applicationShouldTerminateAfterLastWindowClosed()
{
    std::printf("NSAppDelegate applicationShouldTerminateAfterLastWindowClosed\n ");
    return true;
}

void NSAppDelegate::onActiveChanged(GObject* window, GParamSpec*, gpointer self)
{
    auto* delegate = static_cast<NSAppDelegate*>(self);
    if (gtk_window_is_active(GTK_WINDOW(window)))
        delegate->applicationDidBecomeActive();
    else
        delegate->applicationWillResignActive();
}

void NSAppDelegate::onWindowDestroy(GtkWidget*, gpointer self)
{
    auto* delegate = static_cast<NSAppDelegate*>(self);
    // The application ends when its last window is gone; it holds itself
    // open only when the answer is no.
    if (!delegate->applicationShouldTerminateAfterLastWindowClosed())
        g_application_hold(G_APPLICATION(delegate->m_application));
    delegate->m_theWebView = nullptr;
    // An engine start still waiting for a free main loop (the window closed
    // just as the first page loaded) has no window left to draw in.
    delegate->m_engineStartPending = false;
    if (delegate->m_engineStartSource != 0) {
        g_source_remove(delegate->m_engineStartSource);
        delegate->m_engineStartSource = 0;
    }
}

void NSAppDelegate::onUpdatingWindowDestroy(GtkWidget*, gpointer self)
{
    auto* delegate = static_cast<NSAppDelegate*>(self);
    if (delegate->applicationShouldTerminateAfterLastWindowClosed())
        g_application_quit(G_APPLICATION(delegate->m_application));
}

void NSAppDelegate::terminate(bool ask)
{
    if (!ask)
        m_quitConfirmed = true;
    GtkWindow* main = window();
    if (main && gtk_widget_get_visible(GTK_WIDGET(main)))
        gtk_window_close(main);
    else
        g_application_quit(G_APPLICATION(m_application));
}

gboolean NSAppDelegate::onWindowDelete(GtkWidget*, GdkEvent*, gpointer self)
{
    auto* delegate = static_cast<NSAppDelegate*>(self);
    if (delegate->m_quitConfirmed || !delegate->m_webViewController ||
        !delegate->m_webViewController->asksBeforeQuit())
        return FALSE;
    // The take is kept only while the application runs: quitting drops it.
    delegate->askBeforeQuit();
    return TRUE;
}

void NSAppDelegate::askBeforeQuit()
{
    if (m_quitQuestion) {
        gtk_window_present(GTK_WINDOW(m_quitQuestion));
        return;
    }
    std::printf("NSAppDelegate: a take is held; the player is asked before quitting\n");
    GtkWidget* question = gtk_message_dialog_new(window(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                 GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", "");
    gtk_window_set_title(GTK_WINDOW(question), "Quit VLOne");
    GtkWidget* cancel = gtk_dialog_add_button(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(question), "_Quit", GTK_RESPONSE_ACCEPT);
    // Return and Escape both keep the take; Cancel shows that it is the
    // default.
    gtk_widget_set_can_default(cancel, TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(cancel), GTK_STYLE_CLASS_SUGGESTED_ACTION);
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    g_signal_connect(question, "response", G_CALLBACK(onQuitQuestionResponse), this);
    m_quitQuestion = question;
    sayQuitQuestion();
    gtk_widget_show_all(question);
    gtk_widget_grab_focus(cancel);
}

void NSAppDelegate::sayQuitQuestion()
{
    if (!m_quitQuestion || !m_webViewController)
        return;
    // Where the take stands, as the hand-over machine has it.
    const std::optional<QuitQuestion> words = m_webViewController->quitQuestion();
    if (!words)
        return;
    g_object_set(m_quitQuestion, "text", words->text.c_str(), nullptr);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(m_quitQuestion), "%s", words->secondary.c_str());
}

void NSAppDelegate::onQuitQuestionResponse(GtkDialog* dialog, gint response, gpointer self)
{
    auto* delegate = static_cast<NSAppDelegate*>(self);
    delegate->m_quitQuestion = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (response != GTK_RESPONSE_ACCEPT) {
        std::printf("NSAppDelegate: the player did not quit; the take is kept\n");
        return;
    }
    std::printf("NSAppDelegate: the player quits with a take held\n");
    delegate->m_quitConfirmed = true;
    delegate->terminate();
}

void NSAppDelegate::onResolution(GSimpleAction* action, GVariant*, gpointer self)
{
    auto* delegate = static_cast<NSAppDelegate*>(self);
    for (int i = 0; i < kResolutionItemCount; ++i) {
        if (delegate->m_resolutionActions[i] == action)
            delegate->changeResolution(resolutionItemTitle(resolutionItemAt(i)));
    }
}

void NSAppDelegate::changeResolution(const std::string& title)
{
    const GdkRectangle visible = visibleFrame();
    const LayoutSize size =
        resolutionForTitle(title, static_cast<float>(visible.width), static_cast<float>(visible.height));
    prefsSetFloat(L"WindowHeight", size.height);
    prefsSetFloat(L"WindowWidth", size.width);

    GtkWidget* alert = gtk_message_dialog_new(window(), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                              kRelaunchMessage);
    gtk_dialog_run(GTK_DIALOG(alert));
    gtk_widget_destroy(alert);
}

void NSAppDelegate::onQuit(GSimpleAction*, GVariant*, gpointer self)
{
    static_cast<NSAppDelegate*>(self)->terminate();
}

void NSAppDelegate::onCopy(GSimpleAction*, GVariant*, gpointer self)
{
    static_cast<NSAppDelegate*>(self)->copy();
}

void NSAppDelegate::onPaste(GSimpleAction*, GVariant*, gpointer self)
{
    static_cast<NSAppDelegate*>(self)->paste();
}

void NSAppDelegate::copy()
{
    if (m_theWebView)
        webkit_web_view_execute_editing_command(m_theWebView, WEBKIT_EDITING_COMMAND_COPY);
}

void NSAppDelegate::paste()
{
    if (!m_theWebView)
        return;
    GtkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(m_theWebView), GDK_SELECTION_CLIPBOARD);
    // An image comes first, as the clipboard is asked for an image, then
    // for a text: an image pastes nothing.
    gtk_clipboard_request_targets(
        clipboard,
        [](GtkClipboard* board, GdkAtom* targets, gint count, gpointer) {
            if (!targets || count <= 0 || gtk_targets_include_image(targets, count, FALSE) ||
                !gtk_targets_include_text(targets, count))
                return;
            gtk_clipboard_request_text(
                board,
                [](GtkClipboard*, const gchar* text, gpointer) {
                    NSAppDelegate* delegate = NSAppDelegate::shared();
                    if (text && delegate && delegate->m_theWebView)
                        webkit_web_view_execute_editing_command_with_argument(delegate->m_theWebView, "InsertText",
                                                                              text);
                },
                nullptr);
        },
        nullptr);
}

void NSAppDelegate::HideEngine()
{
    // A score game left this way says nothing itself: the site's time
    // tracking would hold its start for ever.
    const GameScenes& scenes = gameScenes();
    if (scenes.scoreGameLeftForPage)
        scenes.scoreGameLeftForPage();
    CCDirector::sharedDirector()->stopAnimation();
    VLAudioEngine::sharedInstance()->pause();
    setGlViewHidden(true);
}

void NSAppDelegate::HideEngineWithURL(std::string address)
{
    CCDirector::sharedDirector()->stopAnimation();
    if (!m_theWebView) {
        setGlViewHidden(true);
        return;
    }
    // The page the view showed before the game would flash up while the
    // address loads: the game view stays until the answer commits.
    if (m_webViewController)
        m_webViewController->loadURL(address);
    hideGlViewWhenPageShows();
}

void NSAppDelegate::HideEngineWithURLPost(std::string address, std::string body)
{
    CCDirector::sharedDirector()->stopAnimation();
    VLAudioEngine::sharedInstance()->pause();
    std::string origin;
    if (!m_theWebView || !m_webViewController || !addressOrigin(address, origin)) {
        setGlViewHidden(true);
        if (m_theWebView)
            std::printf(
                "NSAppDelegate HideEngineWithURLPost: the address is not an http(s) address; nothing is posted\n");
        return;
    }
    // The controller holds the take until the site has answered, and shows
    // what happened when it cannot be reached. The game view stays until
    // the site's answer commits (the page that posts the take is the
    // application's own, beneath it), or the window asks the player.
    const GameScenes& scenes = gameScenes();
    m_webViewController->postTake(address, body, scenes.scoreGameTitle ? scenes.scoreGameTitle() : std::string());
    hideGlViewWhenPageShows();
}

void NSAppDelegate::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self)
{
    auto* delegate = static_cast<NSAppDelegate*>(self);
    if (event != WEBKIT_LOAD_FINISHED || delegate->m_firstLoadSeen)
        return;
    delegate->m_firstLoadSeen = true;
    if (startupTimeRequested()) {
        std::printf("start-up: first page %s %lld ms after the process started\n",
                    delegate->m_firstLoadFailed ? "failed to load" : "loaded", millisSinceProcessStart());
    }
    delegate->scheduleEngineStart();
}

gboolean NSAppDelegate::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self)
{
    static_cast<NSAppDelegate*>(self)->m_firstLoadFailed = true;
    return FALSE;
}
