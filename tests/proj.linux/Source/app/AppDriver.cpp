// shell_app_driver: runs the application as VLOne does (applicationMain) in
// a virtual X server and drives it through one scenario once start-up is
// done, checking what the user would see and what the fake lesson site
// receives. Run by app-test.sh under xvfb-run and dbus-run-session with
// scratch XDG folders.
//
//   shell_app_driver --scenario start|post|paste|resolution|updater|updater-missing --scratch DIR
//
// Each scenario prints "driver: <check>" lines and, at the end,
// "driver: PASS" or the failed checks; the exit status is 0 only when every
// check held and the application ended by itself with status 0.
//
// The scenario runs inside the application's main loop (from a timeout), so
// it waits by running that loop until what it waits for has happened.
#include "ApplicationMain.h"
#include "NSAppDelegate.h"
#include "TunerCallback.h"
#include "Updater.h"
#include "UpdaterTestSupport.h"
#include "WebViewCallback.h"

#include "CCDirector.h"
#include "FakeLessonSite.h"
#include "VLAudioEngine.h"
#include "WFClock.h"
#include "WFCredentialStore.h"
#include "WFMemoryCredentialStore.h"
#include "WFPrefs.h"
#include "XwdImage.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/EAGLView.h"
#include "platform/linux/gtk/CCGtkHost.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace engine2d;

namespace {

std::string s_scenario;
std::string s_scratch;
vltest::FakeLessonSite s_site;
int s_failures = 0;
bool s_scenarioRan = false;
bool s_lessonWindowMapped = false;

// The "Updating" window, as seen when it was first shown.
struct UpdatingSeen {
    GtkWidget* window = nullptr;
    bool mapped = false;
    bool ofTheApplication = false;
    bool menuBarShown = true;
    bool hasBar = false;
    double barAtStart = -1;
    double barHighest = -1;
    int newver = 0;
    bool glViewMade = true;
    bool lessonWindowShown = true;
};
UpdatingSeen s_updating;

void check(bool ok, const std::string& what)
{
    std::printf("driver: %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++s_failures;
}

gboolean wake(gpointer)
{
    return G_SOURCE_CONTINUE;
}

// Runs the main loop until the condition holds or the time is up; true
// when it holds.
bool pumpUntil(const std::function<bool()>& condition, int limitMs = 10000)
{
    const guint ticker = g_timeout_add(10, &wake, nullptr);
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(limitMs) * 1000;
    bool held = condition();
    while (!held && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, TRUE);
        held = condition();
    }
    g_source_remove(ticker);
    return held;
}

void pumpFor(int ms)
{
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(ms) * 1000;
    pumpUntil([end] { return g_get_monotonic_time() >= end; }, ms + 1000);
}

NSAppDelegate* delegate()
{
    return NSAppDelegate::shared();
}

WebKitWebView* webView()
{
    return delegate() ? delegate()->theWebView() : nullptr;
}

std::string currentUri()
{
    const char* uri = webView() ? webkit_web_view_get_uri(webView()) : nullptr;
    return uri ? uri : "";
}

// Waits until the web view has finished loading the address.
bool waitForPage(const std::string& uri, int limitMs = 15000)
{
    return pumpUntil([&uri] { return webView() && !webkit_web_view_is_loading(webView()) && currentUri() == uri; },
                     limitMs);
}

// Evaluates a script in the page; its result as text ("" on failure or
// when no answer comes within 10 s; a late answer is dropped).
std::string evaluate(const std::string& script)
{
    struct Result {
        bool done = false;
        std::string text;
    };
    auto* result = new std::shared_ptr<Result>(std::make_shared<Result>());
    std::shared_ptr<Result> mine = *result;
    webkit_web_view_evaluate_javascript(
        webView(), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* object, GAsyncResult* async, gpointer data) {
            auto* out = static_cast<std::shared_ptr<Result>*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), async, &error);
            if (value) {
                char* text = jsc_value_to_string(value);
                (*out)->text = text ? text : "";
                g_free(text);
                g_object_unref(value);
            } else if (error) {
                (*out)->text = std::string("(error: ") + error->message + ")";
                g_error_free(error);
            }
            (*out)->done = true;
            delete out;
        },
        result);
    pumpUntil([&mine] { return mine->done; }, 10000);
    return mine->done ? mine->text : "";
}

// Waits, running the main loop, until the site has logged that many requests.
bool waitForRequests(size_t count)
{
    return pumpUntil(
        [count] {
            pumpFor(50);
            return s_site.requests().size() >= count;
        },
        10000);
}

void collectGLAreas(GtkWidget* widget, std::vector<GtkWidget*>* found)
{
    if (GTK_IS_GL_AREA(widget))
        found->push_back(widget);
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) { collectGLAreas(child, static_cast<std::vector<GtkWidget*>*>(data)); },
            found);
    }
}

CCDisplayLinkDirector* director()
{
    return static_cast<CCDisplayLinkDirector*>(CCDirector::sharedDirector());
}

unsigned long ticks()
{
    return CCDirectorCaller::hasSharedDirectorCaller() ? CCDirectorCaller::sharedDirectorCaller()->ticks() : 0;
}

// The colour on screen at the middle of the window's content.
bool centrePixel(XwdImage::Rgb* rgb, std::string* error)
{
    GtkWidget* overlay = delegate()->host()->overlay();
    GtkWidget* toplevel = gtk_widget_get_toplevel(overlay);
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(overlay, toplevel, gtk_widget_get_allocated_width(overlay) / 2,
                                     gtk_widget_get_allocated_height(overlay) / 2, &x, &y);
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &originX, &originY);
    const std::string shot = s_scratch + "/screen.xwd";
    const gchar* argv[] = {"xwd", "-root", "-silent", "-out", shot.c_str(), nullptr};
    gint status = 0;
    GError* spawnError = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, &spawnError)) {
        *error = std::string("xwd: ") + spawnError->message;
        g_error_free(spawnError);
        return false;
    }
    XwdImage image;
    if (!image.load(shot.c_str(), error))
        return false;
    return image.pixel(originX + x, originY + y, rgb);
}

// Waits (5 s at most) until the middle of the content shows the colour.
bool screenShows(int r, int g, int b, std::string* seen)
{
    XwdImage::Rgb rgb{-1, -1, -1};
    std::string error;
    const bool shown = pumpUntil(
        [&] {
            pumpFor(100);
            return centrePixel(&rgb, &error) && rgb.r == r && rgb.g == g && rgb.b == b;
        },
        5000);
    *seen = error.empty() ? std::to_string(rgb.r) + " " + std::to_string(rgb.g) + " " + std::to_string(rgb.b)
                          : error;
    return shown;
}

// What a game launch does to the window: animation on, audio on, GL view shown.
void launchGame()
{
    VLAudioEngine::sharedInstance()->setPausedOff();
    director()->startAnimation();
    delegate()->setGlViewHidden(false);
}

// The state the way back to the web page must leave.
struct BackState {
    bool animationStopped;
    bool audioPaused;
    bool glHidden;
    bool framesStill;
    bool loopRuns;
};

BackState backState()
{
    const unsigned frames = director()->getTotalFrames();
    const unsigned long before = ticks();
    pumpFor(400);
    return {director()->isAnimationStopped(), VLAudioEngine::sharedInstance()->paused(),
            delegate()->isGlViewHidden(), director()->getTotalFrames() == frames, ticks() > before};
}

std::string describe(const BackState& s)
{
    char text[160];
    std::snprintf(text, sizeof text, "animation stopped %d, audio paused %d, GL view hidden %d, no frame drawn %d, "
                                     "main loop running %d",
                  s.animationStopped, s.audioPaused, s.glHidden, s.framesStill, s.loopRuns);
    return text;
}

bool allBack(const BackState& s)
{
    return s.animationStopped && s.audioPaused && s.glHidden && s.framesStill && s.loopRuns;
}

void writeMedia(const std::string& name, const std::string& text)
{
    std::ofstream(s_scratch + "/media/" + name, std::ios::binary) << text;
}

// ---------------------------------------------------------------- scenarios

void scenarioStart()
{
    NSAppDelegate* app = delegate();
    CCGtkHost* host = app->host();
    check(app->engineStarted(), "the engine started");
    check(currentUri() == s_site.root() + "vlone/", "the web view shows the home page (" + currentUri() + ")");

    std::vector<GtkWidget*> areas;
    collectGLAreas(host->window(), &areas);
    check(areas.size() == 1 && areas[0] == host->glArea(),
          "the window holds exactly one GtkGLArea, the engine's (" + std::to_string(areas.size()) + " found)");
    check(gtk_bin_get_child(GTK_BIN(host->overlay())) == GTK_WIDGET(webView()),
          "the web view is the overlay's main child");
    check(gtk_widget_get_parent(host->glArea()) == host->overlay() &&
              gtk_bin_get_child(GTK_BIN(host->overlay())) != host->glArea(),
          "the GL area is an overlay child, over the web view");
    check(gtk_widget_get_mapped(GTK_WIDGET(webView())), "the web view is showing");
    check(app->isGlViewHidden() && !gtk_widget_get_mapped(host->glArea()), "the GL view is hidden");
    check(host->hasGLContext(), "the hidden GL view keeps its context");

    const BackState state = backState();
    check(state.animationStopped && state.framesStill, "the animation is stopped: no frame is drawn");
    check(state.loopRuns, "the engine's main loop runs behind the hidden GL view");
    check(state.audioPaused, "the audio engine is paused");
    check(CCDirector::sharedDirector()->getRunningScene() != nullptr, "an empty first scene runs");

    // A work area 1024 high (the virtual screen is 1280 x 1024).
    check(app->isResolutionItemShown(ResolutionItem::Max) && !app->isResolutionItemShown(ResolutionItem::R1600) &&
              !app->isResolutionItemShown(ResolutionItem::R1520) &&
              !app->isResolutionItemShown(ResolutionItem::R1440) &&
              app->isResolutionItemShown(ResolutionItem::R1360) &&
              app->isResolutionItemShown(ResolutionItem::R1280) && app->isResolutionItemShown(ResolutionItem::R1024),
          "on a screen 1024 high the 1600, 1520 and 1440 items are hidden");
    const bool sized = pumpUntil([host] {
        return gtk_widget_get_allocated_width(host->overlay()) == 1003 &&
               gtk_widget_get_allocated_height(host->overlay()) == 752;
    });
    check(sized, "the content is 1024 x 768 zoomed by 0.98: 1003 x 752 (" +
                     std::to_string(gtk_widget_get_allocated_width(host->overlay())) + " x " +
                     std::to_string(gtk_widget_get_allocated_height(host->overlay())) + ")");

    // The picture: the page, then the engine over it, then the page again.
    writeMedia("green.html", "<!DOCTYPE html><html><body style=\"margin:0;background:#00ff00\"></body></html>");
    app->HideEngineWithURL(s_site.root() + "media/green.html");
    check(waitForPage(s_site.root() + "media/green.html"), "a page of the site loads");
    std::string seen;
    bool shown = screenShows(0, 255, 0, &seen);
    check(shown, "the page shows in the window (" + seen + ")");

    const unsigned framesBefore = director()->getTotalFrames();
    launchGame();
    check(pumpUntil([framesBefore] { return director()->getTotalFrames() > framesBefore + 5; }),
          "a launched game draws frames");
    shown = screenShows(0, 0, 0, &seen);
    check(shown, "the GL view covers the page (" + seen + ")");

    webViewCallback.gameExited();
    const BackState afterScore = backState();
    check(allBack(afterScore), "leaving the score game: " + describe(afterScore));
    shown = screenShows(0, 255, 0, &seen);
    check(shown, "the page shows again (" + seen + ")");

    launchGame();
    check(pumpUntil([] { return !director()->isAnimationStopped() && !delegate()->isGlViewHidden(); }),
          "the tuner is launched");
    tunerCallback.gameExited();
    const BackState afterTuner = backState();
    check(allBack(afterTuner), "leaving the tuner: " + describe(afterTuner));
    check(describe(afterTuner) == describe(afterScore), "both listeners leave the same state");

    launchGame();
    pumpFor(200);
    app->HideEngine();
    const BackState afterHide = backState();
    check(allBack(afterHide), "after HideEngine: " + describe(afterHide));
}

void scenarioPost()
{
    NSAppDelegate* app = delegate();
    const std::string result = s_site.root() + "result.php";
    size_t seen = s_site.requests().size();

    // Values with '&', '=', '+', blanks and letters beyond ASCII, encoded as
    // the score game encodes them (a blank as %20).
    launchGame();
    webViewCallback.gameExitedWithPost(result, "userid=u%26v&songid=12&score=1%3D2&note=a+b&title=two%20words"
                                               "&name=%C3%89t%C3%A9%20%E2%82%AC&empty=");
    check(waitForRequests(seen + 1), "the result post reaches the site");
    std::vector<vltest::FakeRequest> requests = s_site.requests();
    if (requests.size() > seen) {
        const vltest::FakeRequest& post = requests[seen];
        check(post.method == "POST" && post.path == "/result.php", "it is a POST to result.php");
        const std::map<std::string, std::string> expected = {
            {"userid", "u&v"},         {"songid", "12"}, {"score", "1=2"}, {"note", "a+b"}, {"title", "two words"},
            {"name", "\xC3\x89t\xC3\xA9 \xE2\x82\xAC"}, {"empty", ""}};
        std::string got;
        for (const auto& [name, value] : post.form)
            got += name + "=" + value + "; ";
        check(post.form == expected, "the site receives exactly the decoded fields (" + got + ")");
        check(post.headers.count("Content-Type") &&
                  post.headers.at("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0,
              "the fields are form-encoded");
        check(post.rawQuery.empty(), "nothing travels in the query");
    }
    check(waitForPage(result), "the web view shows the answer");
    check(evaluate("document.title") == "Result", "the answer's title is \"Result\"");
    check(evaluate("document.body.innerText").find("userid=u&v") != std::string::npos,
          "the answer lists the fields");
    const BackState afterPost = backState();
    check(allBack(afterPost), "a submission leaves the engine as an exit does: " + describe(afterPost));
    check(s_site.requests().size() == seen + 1, "the form page itself sent nothing else");

    // An empty body is still a POST, without fields.
    seen = s_site.requests().size();
    app->HideEngineWithURLPost(result, "");
    check(waitForRequests(seen + 1), "the empty post reaches the site");
    requests = s_site.requests();
    if (requests.size() > seen) {
        const vltest::FakeRequest& post = requests[seen];
        check(post.method == "POST" && post.path == "/result.php" && post.form.empty(),
              "an empty body arrives as a POST without fields");
        check(!post.headers.count("Content-Length") || post.headers.at("Content-Length") == "0",
              "with an empty body");
    }
    check(waitForPage(result), "the web view shows that answer too");

    // The answers follow the page shown before: going back leads there
    // (the form pages kept no entry) and posts nothing again.
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(webView());
    GList* back = webkit_back_forward_list_get_back_list(history);
    std::string before;
    for (GList* item = back; item; item = item->next)
        before += std::string(webkit_back_forward_list_item_get_uri(WEBKIT_BACK_FORWARD_LIST_ITEM(item->data))) + " ";
    g_list_free(back);
    check(before == result + " " + s_site.root() + "vlone/ ",
          "the history holds the home page and the first answer (" + before + ")");
    seen = s_site.requests().size();
    webkit_web_view_go_back(webView());
    pumpFor(1500);
    requests = s_site.requests();
    bool postedAgain = false;
    for (size_t i = seen; i < requests.size(); ++i)
        postedAgain = postedAgain || requests[i].method == "POST";
    check(!postedAgain, "going back posts nothing again");

    // A GET leaves the audio running.
    writeMedia("page.html", "<!DOCTYPE html><html><head><title>Page</title></head><body>page</body></html>");
    launchGame();
    app->HideEngineWithURL(s_site.root() + "media/page.html?from=game");
    check(waitForPage(s_site.root() + "media/page.html?from=game"), "HideEngineWithURL loads the address");
    requests = s_site.requests();
    check(!requests.empty() && requests.back().method == "GET" && requests.back().path == "/media/page.html" &&
              requests.back().rawQuery == "from=game",
          "with a GET");
    check(!VLAudioEngine::sharedInstance()->paused() && director()->isAnimationStopped() && app->isGlViewHidden(),
          "audio left running, animation stopped, GL view hidden");
    VLAudioEngine::sharedInstance()->pause();

    // An address that is not http(s) is not posted.
    seen = s_site.requests().size();
    app->HideEngineWithURLPost("javascript:alert(1)", "a=1");
    pumpFor(500);
    check(s_site.requests().size() == seen && currentUri() == s_site.root() + "media/page.html?from=game",
          "a javascript: address posts and loads nothing");
}

void scenarioPaste()
{
    NSAppDelegate* app = delegate();
    writeMedia("field.html", "<!DOCTYPE html><html><body><input id=\"f\" autofocus value=\"\"></body></html>");
    app->HideEngineWithURL(s_site.root() + "media/field.html");
    check(waitForPage(s_site.root() + "media/field.html"), "a page with a field loads");
    gtk_widget_grab_focus(GTK_WIDGET(webView()));
    evaluate("document.getElementById('f').focus(); 'ok'");

    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    const std::string text = "pasted \xC3\xA9 & <b>";
    gtk_clipboard_set_text(clipboard, text.c_str(), -1);
    app->paste();
    std::string value;
    const bool pasted = pumpUntil([&] {
        value = evaluate("document.getElementById('f').value");
        return value == text;
    });
    check(pasted, "pasted text lands in the focused field (\"" + value + "\")");

    // An image on the clipboard pastes nothing.
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
    gdk_pixbuf_fill(image, 0xff0000ff);
    gtk_clipboard_set_image(clipboard, image);
    g_object_unref(image);
    app->paste();
    pumpFor(800);
    value = evaluate("document.getElementById('f').value");
    check(value == text, "an image pastes nothing (\"" + value + "\")");

    // Copy takes the page's selection.
    gtk_clipboard_set_text(clipboard, "before", -1);
    evaluate("var f = document.getElementById('f'); f.value = 'copied text'; f.focus(); f.select(); 'ok'");
    app->copy();
    std::string copied;
    const bool copiedOk = pumpUntil([&] {
        gchar* now = gtk_clipboard_wait_for_text(clipboard);
        copied = now ? now : "";
        g_free(now);
        return copied == "copied text";
    });
    check(copiedOk, "copy puts the selection on the clipboard (\"" + copied + "\")");
}

// Answers the next message dialog with OK and keeps its text.
struct AlertWatch {
    int seen = 0;
    std::string text;
};

gboolean answerAlert(gpointer data)
{
    auto* watch = static_cast<AlertWatch*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            gchar* text = nullptr;
            g_object_get(item->data, "text", &text, nullptr);
            watch->text = text ? text : "";
            g_free(text);
            ++watch->seen;
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_OK);
        }
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
}

bool s_closeWatchdogFired = false;

gboolean closeWatchdog(gpointer)
{
    s_closeWatchdogFired = true;
    if (NSAppDelegate* app = delegate())
        g_application_quit(G_APPLICATION(app->application()));
    return G_SOURCE_REMOVE;
}

void scenarioResolution()
{
    NSAppDelegate* app = delegate();
    GtkWidget* window = GTK_WIDGET(app->window());
    pumpFor(300);
    const int width = gtk_widget_get_allocated_width(window);
    const int height = gtk_widget_get_allocated_height(window);

    AlertWatch watch;
    const guint watcher = g_timeout_add(50, &answerAlert, &watch);
    app->changeResolution("1280x960");
    float storedWidth = 0;
    float storedHeight = 0;
    prefsGetFloat(L"WindowWidth", storedWidth);
    prefsGetFloat(L"WindowHeight", storedHeight);
    check(storedWidth == 1280 && storedHeight == 960, "\"1280x960\" stores 1280 x 960");
    check(watch.seen == 1 && watch.text == "Please close and relaunch the app for new resolution to take effect",
          "the relaunch alert was shown (\"" + watch.text + "\")");

    // The menu's "Max" item: the screen's work area.
    g_action_group_activate_action(G_ACTION_GROUP(app->application()), "resolution-0", nullptr);
    pumpUntil([&watch] { return watch.seen == 2; });
    prefsGetFloat(L"WindowWidth", storedWidth);
    prefsGetFloat(L"WindowHeight", storedHeight);
    check(storedWidth == 1280 && storedHeight == 1024, "\"Max\" stores the work area, 1280 x 1024");
    check(watch.seen == 2, "with the alert again");
    g_source_remove(watcher);

    pumpFor(500);
    check(gtk_widget_get_allocated_width(window) == width && gtk_widget_get_allocated_height(window) == height,
          "the window keeps its size");

    // Closing the window ends the application: the main loop returns
    // without anything else asking it to.
    g_timeout_add_seconds(15, &closeWatchdog, nullptr);
    gtk_window_close(GTK_WINDOW(window));
}

// The update scenarios: start-up finds build + 1 on the site and opens the
// "Updating" window in place of the lesson window; its updater thread
// fetches the installer from the site's download page.
bool updaterScenario()
{
    return s_scenario == "updater" || s_scenario == "updater-missing";
}

std::string updaterFolder()
{
    return s_scratch + "/cache/Velmora/VLOne/Stonebright/Fret Tutor/Downloads/";
}

// The installer of build + 1, signed with the key whose public half the
// application is given; its update script writes the marker.
bool publishInstaller(int version, const std::string& marker, std::string* error)
{
    const std::string stem = s_scratch + "/update-key";
    if (!updatertest::makeKeyPair(stem)) {
        *error = "openssl could not make a key pair";
        return false;
    }
    if (s_scenario == "updater-missing")
        return true;
    const std::string path = s_scratch + "/media/installers/" + std::to_string(version) + ".tar.gz";
    updatertest::writeFile(path, updatertest::makeArchive({
                                     updatertest::fileMember(std::string(kNewApplicationFolder) + "/" +
                                                                 kUpdateScriptInside,
                                                             updatertest::markerScript(marker)),
                                     updatertest::fileMember(std::string(kNewApplicationFolder) + "/Contents/vlone",
                                                             updatertest::noise(300000, 7), 0755),
                                 }));
    if (!updatertest::signFile(stem + ".key", path, path + ".sig")) {
        *error = "openssl could not sign the installer";
        return false;
    }
    return true;
}

GtkProgressBar* findBar(GtkWidget* widget)
{
    if (GTK_IS_PROGRESS_BAR(widget))
        return GTK_PROGRESS_BAR(widget);
    GtkProgressBar* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child && !found; child = child->next)
            found = findBar(GTK_WIDGET(child->data));
        g_list_free(children);
    }
    return found;
}

void noteFraction(GObject* bar, GParamSpec*, gpointer)
{
    s_updating.barHighest = std::max(s_updating.barHighest, gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)));
}

// What start-up left when the "Updating" window came up.
void noteUpdatingWindow(GtkWidget* window)
{
    s_updating.window = window;
    s_updating.mapped = true;
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&s_updating.window));
    NSAppDelegate* app = delegate();
    s_updating.ofTheApplication =
        app && gtk_window_get_application(GTK_WINDOW(window)) == app->application() && window != GTK_WIDGET(app->window());
    s_updating.menuBarShown = gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(window));
    s_updating.newver = app ? app->newver() : 0;
    s_updating.glViewMade = app && app->glView();
    s_updating.lessonWindowShown = app && app->window() && gtk_widget_get_visible(GTK_WIDGET(app->window()));
    if (GtkProgressBar* bar = findBar(window)) {
        s_updating.hasBar = true;
        s_updating.barAtStart = gtk_progress_bar_get_fraction(bar);
        s_updating.barHighest = s_updating.barAtStart;
        g_signal_connect(bar, "notify::fraction", G_CALLBACK(noteFraction), nullptr);
    }
}

// The signature cannot be had: the window stays open and the application
// keeps running until the user closes the window.
void scenarioUpdaterMissing()
{
    // The version text, then the signature's 404.
    const bool asked = waitForRequests(2);
    check(asked, "the updater asked the download page (" + std::to_string(s_site.requests().size()) + " requests)");
    pumpFor(500);
    check(s_updating.window && gtk_widget_get_mapped(s_updating.window),
          "after the failed download the window is still open");
    check(!updatertest::exists(updaterFolder() + kInstallerFileName) &&
              !updatertest::exists(updaterFolder() + kSignatureFileName),
          "no installer or signature is left");
    // Closing it ends the application (the lesson window is hidden).
    g_timeout_add_seconds(15, &closeWatchdog, nullptr);
    if (s_updating.window)
        gtk_window_close(GTK_WINDOW(s_updating.window));
}

// ---------------------------------------------------------------- running

gboolean runScenario(gpointer)
{
    // The updater's start-up shows no lesson window. With the installer on
    // the site the updater ends the application by itself; most checks come
    // when the main loop has returned.
    if (s_scenario == "updater") {
        g_timeout_add_seconds(20, &closeWatchdog, nullptr);
        return G_SOURCE_REMOVE;
    }
    if (s_scenario == "updater-missing") {
        if (!s_updating.mapped)
            return G_SOURCE_CONTINUE;
        s_scenarioRan = true;
        scenarioUpdaterMissing();
        return G_SOURCE_REMOVE;
    }
    NSAppDelegate* app = delegate();
    if (!app || !app->hasFinishedLaunching() || !webView())
        return G_SOURCE_CONTINUE;
    if (!waitForPage(s_site.root() + "vlone/", 20000)) {
        check(false, "the home page loads (the web view is at \"" + currentUri() + "\")");
        app->terminate();
        return G_SOURCE_REMOVE;
    }
    s_scenarioRan = true;
    if (s_scenario == "start")
        scenarioStart();
    else if (s_scenario == "post")
        scenarioPost();
    else if (s_scenario == "paste")
        scenarioPaste();
    else if (s_scenario == "resolution")
        scenarioResolution();
    if (s_scenario != "resolution")
        app->terminate();
    return G_SOURCE_REMOVE;
}

gboolean noteMap(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    GObject* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (GTK_IS_APPLICATION_WINDOW(widget) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(widget)), "Updating") == 0) {
        if (!s_updating.mapped)
            noteUpdatingWindow(GTK_WIDGET(widget));
    } else if (GTK_IS_APPLICATION_WINDOW(widget)) {
        s_lessonWindowMapped = true;
    }
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--scenario") == 0)
            s_scenario = argv[i + 1];
        else if (std::strcmp(argv[i], "--scratch") == 0)
            s_scratch = argv[i + 1];
    }
    const char* known[] = {"start", "post", "paste", "resolution", "updater", "updater-missing"};
    bool knownScenario = false;
    for (const char* name : known)
        knownScenario = knownScenario || s_scenario == name;
    if (!knownScenario || s_scratch.empty()) {
        std::fprintf(stderr, "usage: shell_app_driver --scenario start|post|paste|resolution|updater|updater-missing "
                             "--scratch DIR\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::string error;
    std::filesystem::create_directories(s_scratch + "/media");
    if (!s_site.start({.folder = s_scratch + "/site", .media = s_scratch + "/media"}, &error)) {
        std::fprintf(stderr, "driver: the fake lesson site did not start: %s\n", error.c_str());
        return 1;
    }
    setenv("VLONE_LESSON_SITE_ROOT", s_site.root().c_str(), 1);
    unsetenv("VLONE_UPDATE_VERSION_URL");
    unsetenv("VLONE_UPDATE_PUBLIC_KEY");
    // The account the updater names on the download page.
    WFMemoryCredentialStore secrets;
    const int newVersion = getBuildNumber() + 1;
    const std::string marker = s_scratch + "/marker";
    if (updaterScenario()) {
        std::filesystem::create_directories(s_scratch + "/media/installers");
        if (!publishInstaller(newVersion, marker, &error)) {
            std::fprintf(stderr, "driver: %s\n", error.c_str());
            return 1;
        }
        writeMedia("version.txt", "<version>" + std::to_string(newVersion) + "</version>\n");
        setenv("VLONE_UPDATE_VERSION_URL", (s_site.root() + "media/version.txt").c_str(), 1);
        setenv("VLONE_UPDATE_PUBLIC_KEY", (s_scratch + "/update-key.pub").c_str(), 1);
        prefsSetString(L"Username", L"qwyn");
        secrets.save(kPassHashSecretKey, L"h4sh");
        WFCredentialStore::setShared(&secrets);
    }

    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &noteMap, nullptr, nullptr);
    const guint runner = g_timeout_add(20, &runScenario, nullptr);

    char* appArgs[] = {argv[0], nullptr};
    const int status = applicationMain(1, appArgs);
    if (GSource* source = g_main_context_find_source_by_id(nullptr, runner))
        g_source_destroy(source);

    check(status == 0, "the application ended with status 0 (" + std::to_string(status) + ")");
    if (updaterScenario()) {
        const std::vector<vltest::FakeRequest> requests = s_site.requests();
        check(!requests.empty() && requests[0].path == "/media/version.txt",
              "start-up asked the site for the version text first");
        check(s_updating.mapped, "start-up opened the \"Updating\" window");
        check(s_updating.newver == newVersion, "for version " + std::to_string(s_updating.newver) + " (the build " +
                                                   std::to_string(getBuildNumber()) + " + 1)");
        check(s_updating.ofTheApplication && !s_updating.menuBarShown,
              "a window of the application of its own, without the menus");
        check(s_updating.hasBar && s_updating.barAtStart == 0, "its bar starts at 0");
        check(!s_updating.glViewMade && !s_updating.lessonWindowShown,
              "then the lesson window was hidden and no GL view made");
        check(!s_lessonWindowMapped, "the lesson window was never shown");
        check(!CCDirectorCaller::hasSharedDirectorCaller() && !EAGLView::sharedEGLView(),
              "the engine was not started");
        // The signature, then (when it was there) the installer, each named
        // with the account.
        std::vector<std::string> asked;
        bool account = true;
        for (const vltest::FakeRequest& request : requests) {
            if (request.path != "/download.aspx")
                continue;
            asked.push_back(request.query.count("filename") ? request.query.at("filename") : "");
            account = account && request.query.count("username") && request.query.at("username") == "qwyn" &&
                      request.query.count("passwordhash") && request.query.at("passwordhash") == "h4sh";
        }
        const std::string installer = "installers/" + std::to_string(newVersion) + ".tar.gz";
        const std::vector<std::string> expected =
            s_scenario == "updater" ? std::vector<std::string>{installer + ".sig", installer}
                                    : std::vector<std::string>{installer + ".sig"};
        check(asked == expected && account, "the updater asked the download page for " +
                                                std::to_string(asked.size()) + " file(s), with the account");
    }
    if (s_scenario == "updater") {
        check(!s_closeWatchdogFired, "the updater ended the application by itself");
        check(s_updating.barHighest == 1, "the bar followed the download to 1 (" +
                                              std::to_string(s_updating.barHighest) + ")");
        // The update script runs detached and may finish after we ended.
        const std::vector<std::string> lines = updatertest::waitForMarker(marker);
        check(lines.size() == 4 && lines[0] == updaterFolder() + kUpdateScriptName &&
                  lines[1] == runningApplicationFolder() && lines[2].rfind(updaterFolder() + "mount-", 0) == 0 &&
                  lines[2].size() > std::strlen("/Fret Tutor.app/") &&
                  lines[2].compare(lines[2].size() - std::strlen("/Fret Tutor.app/"), std::string::npos,
                                   "/Fret Tutor.app/") == 0,
              "the new version's update script ran with its three arguments");
    } else if (s_scenario == "updater-missing") {
        check(s_scenarioRan, "the scenario ran");
        check(!s_closeWatchdogFired, "closing the \"Updating\" window ended the application");
        check(!updatertest::exists(marker), "no update script ran");
    } else {
        check(s_scenarioRan, "the scenario ran");
        check(s_lessonWindowMapped, "the lesson window was shown");
    }
    if (s_scenario == "resolution")
        check(!s_closeWatchdogFired, "closing the window ended the application");
    WFCredentialStore::setShared(nullptr);
    s_site.stop();
    std::printf(s_failures == 0 ? "driver: PASS\n" : "driver: %d checks failed\n", s_failures);
    return s_failures == 0 ? 0 : 1;
}
