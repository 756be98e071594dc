// shell_app_driver: runs the application as VLOne does (applicationMain) in
// a virtual X server and drives it through one scenario once start-up is
// done, checking what the user would see and what the fake lesson site
// receives. Run by app-test.sh under xvfb-run and dbus-run-session with
// scratch XDG folders.
//
//   shell_app_driver --scenario start|post|paste|resolution|updater|updater-missing|bridge|webview|nosite|
//                               launch|url|url-start|site-down|start-site-down|start-site-silent|
//                               quit-at-first-page|hand-over|hand-over-unsaid|launch-before-first-load|
//                               no-picture|paint-before-load
//                    --scratch DIR
//
// Each scenario prints "driver: <check>" lines and, at the end,
// "driver: PASS" or the failed checks; the exit status is 0 only when every
// check held and the application ended by itself with status 0.
//
// The scenario runs inside the application's main loop (from a timeout), so
// it waits by running that loop until what it waits for has happened.
#include "ApplicationMain.h"
#include "GameScenes.h"
#include "NSAppDelegate.h"
#include "TunerCallback.h"
#include "Updater.h"
#include "UpdaterTestSupport.h"
#include "ScriptBridge.h"
#include "ScriptCall.h"
#include "WebViewCallback.h"
#include "WebViewController.h"
#include "WindowPageView.h"
#include "WindowPages.h"

#include "CCDirector.h"
#include "SCRLGameInfo.h"
#include "SCRLScene.h"
#include "SCRLSceneLauncher.h"
#include "VLGameListener.h"
#include "VLNoSoundLayer.h"
#include "VLTunerLayer.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "FakeLessonSite.h"
#include "GtkTestKeys.h"
#include "VLAudioEngine.h"
#include "WFClock.h"
#include "WFCredentialStore.h"
#include "WFFileUtils.h"
#include "WFLessonSite.h"
#include "WFMemoryCredentialStore.h"
#include "WFPrefs.h"
#include "WFSecretServiceStore.h"
#include "WFUrl.h"
#include "XwdImage.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/EAGLView.h"
#include "platform/linux/gtk/CCGtkHost.h"

#include <sched.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <sstream>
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
gint64 s_lessonWindowMappedAt = 0;
// What the lesson window held when it drew its first picture: the
// application's own page shown over the web view (its title, "" for none),
// the hand-over machine's state, whether the web view was loading, and when.
struct FirstPicture {
    bool drawn = false;
    std::string pageTitle;
    SiteHandOver::State state = SiteHandOver::State::Settled;
    bool loading = false;
    gint64 at = 0;
};
FirstPicture s_firstPicture;
// Processes that keep the machine's cores busy, while they run.
std::vector<GPid> s_busyLoops;

// One a core this process may run on.
void startBusyLoops()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores)
                                                                      : static_cast<int>(g_get_num_processors());
    for (int i = 0; i < count; ++i) {
        const gchar* argv[] = {"sh", "-c", "while :; do :; done", nullptr};
        GPid pid = 0;
        if (g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid,
                          nullptr))
            s_busyLoops.push_back(pid);
    }
}

void stopBusyLoops()
{
    for (GPid pid : s_busyLoops) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        g_spawn_close_pid(pid);
    }
    s_busyLoops.clear();
}
// Whether the engine had started, and whether the GL view had a context,
// when the first page finished loading (-1: not loaded yet).
int s_engineStartedAtFirstLoad = -1;
int s_glContextAtFirstLoad = -1;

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

// Prints the check's line and counts a failure; returns whether it held,
// for a scenario that cannot go on after it.
bool check(bool ok, const std::string& what)
{
    std::printf("driver: %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++s_failures;
    return ok;
}

gboolean wake(gpointer)
{
    return G_SOURCE_CONTINUE;
}

// Runs the main loop until the condition holds or the time is up; true
// when it holds.
bool runLoopUntil(const std::function<bool()>& condition, int limitMs)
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

// Waits, running the main loop, for what the condition looks for; true when
// it came. The limit is generous: a sanitizer build on a busy machine may
// take seconds for what takes milliseconds alone. When it passes, a line
// names the wait's place in this file (the check using it names what it
// waited for).
bool pumpUntil(const std::function<bool()>& condition, int limitMs = 30000,
               std::source_location where = std::source_location::current())
{
    if (runLoopUntil(condition, limitMs))
        return true;
    std::printf("driver: waited %.1f s (AppDriver.cpp line %u) for what did not come\n", limitMs / 1000.0,
                static_cast<unsigned>(where.line()));
    return false;
}

// Runs the main loop for the time: for a check that something does not
// happen (what is expected to happen is waited for with pumpUntil).
void pumpFor(int ms)
{
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(ms) * 1000;
    runLoopUntil([end] { return g_get_monotonic_time() >= end; }, ms + 1000);
}

// Waits like pumpUntil, looking at the condition once in 50 ms at the most:
// for a look that costs (a screenshot, the site's log read afresh).
bool pollUntil(const std::function<bool()>& condition, int limitMs = 30000,
               std::source_location where = std::source_location::current())
{
    gint64 next = 0;
    return pumpUntil(
        [&condition, &next] {
            const gint64 now = g_get_monotonic_time();
            if (now < next)
                return false;
            next = now + 50 * 1000;
            return condition();
        },
        limitMs, where);
}

// Runs what the main loop has ready, without waiting for more: what a key
// press queued for the loop (a button's action) has run when it returns.
void runPending()
{
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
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
bool waitForPage(const std::string& uri, int limitMs = 30000)
{
    return pumpUntil([&uri] { return webView() && !webkit_web_view_is_loading(webView()) && currentUri() == uri; },
                     limitMs);
}

// Evaluates a script in the page; its result as text ("" on failure or
// when no answer comes within 30 s; a late answer is dropped).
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
    pumpUntil([&mine] { return mine->done; });
    return mine->done ? mine->text : "";
}

// The site's requests but those of time tracking, which activation changes
// of the window send at any time.
std::vector<vltest::FakeRequest> pageRequests()
{
    std::vector<vltest::FakeRequest> requests = s_site.requests();
    std::erase_if(requests, [](const vltest::FakeRequest& request) {
        return request.path == "/vlone/ajax/timetrack.php" || request.path == "/preview/vlone/ajax/timetrack.php";
    });
    return requests;
}

// Waits, running the main loop, until the site has logged that many requests
// (time tracking aside).
bool waitForRequests(size_t count)
{
    return pollUntil([count] { return pageRequests().size() >= count; });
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

// A screenshot of the screen, and where the window's content lies on it.
struct Screen {
    XwdImage image;
    GtkWidget* overlay = nullptr;
    GtkWidget* toplevel = nullptr;
    int originX = 0;
    int originY = 0;

    // The colour at a point of a widget (in its own coordinates).
    bool pixelOf(GtkWidget* widget, int x, int y, XwdImage::Rgb* rgb) const
    {
        int tx = 0;
        int ty = 0;
        if (!gtk_widget_translate_coordinates(widget, toplevel, x, y, &tx, &ty))
            return false;
        return image.pixel(originX + tx, originY + ty, rgb);
    }
};

bool takeScreen(Screen* screen, std::string* error)
{
    screen->overlay = delegate()->host()->overlay();
    screen->toplevel = gtk_widget_get_toplevel(screen->overlay);
    gdk_window_get_origin(gtk_widget_get_window(screen->toplevel), &screen->originX, &screen->originY);
    const std::string shot = s_scratch + "/screen.xwd";
    std::remove(shot.c_str());
    // The application's main loop goes on while xwd reads the screen (it is
    // the driver's loop too): a busy machine may take seconds for it, and
    // the window must not wait for the picture of itself.
    const gchar* argv[] = {"xwd", "-root", "-silent", "-out", shot.c_str(), nullptr};
    GPid pid = 0;
    GError* spawnError = nullptr;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid,
                       &spawnError)) {
        *error = std::string("xwd: ") + spawnError->message;
        g_error_free(spawnError);
        return false;
    }
    // Shared with the watch, which may outlive this call when xwd hangs.
    struct Ended {
        bool ended = false;
        gint status = 0;
    };
    auto ended = std::make_shared<Ended>();
    g_child_watch_add_full(
        G_PRIORITY_DEFAULT, pid,
        [](GPid child, gint status, gpointer data) {
            Ended& result = **static_cast<std::shared_ptr<Ended>*>(data);
            result.ended = true;
            result.status = status;
            g_spawn_close_pid(child);
        },
        new std::shared_ptr<Ended>(ended), [](gpointer data) { delete static_cast<std::shared_ptr<Ended>*>(data); });
    if (!runLoopUntil([&ended] { return ended->ended; }, 60000)) {
        kill(pid, SIGKILL);
        *error = "xwd did not end within 60 s";
        return false;
    }
    if (!g_spawn_check_wait_status(ended->status, nullptr)) {
        *error = "xwd failed";
        return false;
    }
    return screen->image.load(shot.c_str(), error);
}

// The colours on screen at points of the window's content, each given as
// a fraction of the content's width and height (0.5, 0.5 is its middle);
// points beyond the screen's edge are left out.
bool contentPixels(const std::vector<std::pair<double, double>>& points, std::vector<XwdImage::Rgb>* colours,
                   std::string* error)
{
    Screen screen;
    if (!takeScreen(&screen, error))
        return false;
    colours->clear();
    const int width = gtk_widget_get_allocated_width(screen.overlay);
    const int height = gtk_widget_get_allocated_height(screen.overlay);
    for (const auto& [fx, fy] : points) {
        // A window larger than the screen: what lies beyond is not seen.
        XwdImage::Rgb rgb{-1, -1, -1};
        if (screen.pixelOf(screen.overlay, std::min(width - 1, static_cast<int>(fx * width)),
                           std::min(height - 1, static_cast<int>(fy * height)), &rgb))
            colours->push_back(rgb);
    }
    return true;
}

// The colour on screen at the middle of the window's content.
bool centrePixel(XwdImage::Rgb* rgb, std::string* error)
{
    std::vector<XwdImage::Rgb> colours;
    if (!contentPixels({{0.5, 0.5}}, &colours, error) || colours.empty())
        return false;
    *rgb = colours[0];
    return true;
}

// Waits (30 s at most) until the middle of the content shows the colour.
bool screenShows(int r, int g, int b, std::string* seen)
{
    XwdImage::Rgb rgb{-1, -1, -1};
    std::string error;
    const bool shown = pumpUntil(
        [&] {
            pumpFor(100);
            return centrePixel(&rgb, &error) && rgb.r == r && rgb.g == g && rgb.b == b;
        });
    *seen = error.empty() ? std::to_string(rgb.r) + " " + std::to_string(rgb.g) + " " + std::to_string(rgb.b)
                          : error;
    return shown;
}

// Where the GL view lies and what the engine makes of it, against the
// window's content (the overlay below the menu bar), in the toplevel's
// coordinates.
struct ViewPlacement {
    int glX = -1, glY = -1, glWidth = 0, glHeight = 0;
    int contentX = -1, contentY = -1, contentWidth = 0, contentHeight = 0;
    CCSize frame;
    CCRect shown;
};

ViewPlacement viewPlacement()
{
    CCGtkHost* host = delegate()->host();
    GtkWidget* overlay = host->overlay();
    GtkWidget* toplevel = gtk_widget_get_toplevel(overlay);
    ViewPlacement p;
    gtk_widget_translate_coordinates(host->glArea(), toplevel, 0, 0, &p.glX, &p.glY);
    gtk_widget_translate_coordinates(overlay, toplevel, 0, 0, &p.contentX, &p.contentY);
    p.glWidth = gtk_widget_get_allocated_width(host->glArea());
    p.glHeight = gtk_widget_get_allocated_height(host->glArea());
    p.contentWidth = gtk_widget_get_allocated_width(overlay);
    p.contentHeight = gtk_widget_get_allocated_height(overlay);
    p.frame = CCEGLView::sharedOpenGLView()->getFrameSize();
    p.shown = CCEGLView::sharedOpenGLView()->getViewPortRect();
    return p;
}

std::string describe(const ViewPlacement& p)
{
    char text[300];
    std::snprintf(text, sizeof text,
                  "GL view %dx%d at (%d,%d), content %dx%d at (%d,%d), engine frame %gx%g, design shown at "
                  "(%g,%g) %gx%g",
                  p.glWidth, p.glHeight, p.glX, p.glY, p.contentWidth, p.contentHeight, p.contentX, p.contentY,
                  p.frame.width, p.frame.height, p.shown.origin.x, p.shown.origin.y, p.shown.size.width,
                  p.shown.size.height);
    return text;
}

// The GL view is exactly the content, below the menu bar; the engine's
// frame is its size; the design is shown whole, centred, touching two
// opposite sides.
bool viewCoversContent()
{
    const ViewPlacement p = viewPlacement();
    const auto near = [](float a, float b) { return std::abs(a - b) < 0.51f; };
    const bool placed = p.glX == p.contentX && p.glY == p.contentY && p.contentY > 0 &&
                        p.glWidth == p.contentWidth && p.glHeight == p.contentHeight;
    const bool framed =
        p.frame.width == static_cast<float>(p.contentWidth) && p.frame.height == static_cast<float>(p.contentHeight);
    const CCRect& shown = p.shown;
    const bool whole = shown.origin.x > -0.01f && shown.origin.y > -0.01f &&
                       near(shown.origin.x * 2 + shown.size.width, p.frame.width) &&
                       near(shown.origin.y * 2 + shown.size.height, p.frame.height) &&
                       (near(shown.origin.x, 0) || near(shown.origin.y, 0));
    return placed && framed && whole;
}

// The content's corners and middle show no pixel of the page beneath
// (the green page of scenarioStart): the game and its black bands.
bool gameCoversPage(std::string* seen)
{
    const std::vector<std::pair<double, double>> points = {
        {0.003, 0.003}, {0.997, 0.003}, {0.003, 0.997}, {0.997, 0.997}, {0.5, 0.5}};
    std::vector<XwdImage::Rgb> colours;
    std::string error;
    const bool covered = pumpUntil(
        [&] {
            pumpFor(100);
            if (!contentPixels(points, &colours, &error) || colours.size() < 3)
                return false;
            return std::all_of(colours.begin(), colours.end(),
                               [](const XwdImage::Rgb& c) { return c.r == 0 && c.g == 0 && c.b == 0; });
        });
    seen->clear();
    for (const XwdImage::Rgb& c : colours) {
        char text[48];
        std::snprintf(text, sizeof text, "(%d %d %d) ", int(c.r), int(c.g), int(c.b));
        *seen += text;
    }
    *seen += error;
    return covered;
}

// A layer that counts the engine's back key.
class BackKeyLayer : public CCLayer {
public:
    static BackKeyLayer* create()
    {
        auto* layer = new BackKeyLayer();
        layer->init();
        layer->autorelease();
        return layer;
    }
    void keyBackClicked() override { ++backs; }
    int backs = 0;
};

GdkWindow* mainGdkWindow()
{
    return gtk_widget_get_window(gtk_widget_get_toplevel(delegate()->host()->overlay()));
}

// A key pressed and released in the main window, as the keyboard delivers it.
void pressKey(guint keyval)
{
    vltest::pressKey(mainGdkWindow(), keyval);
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

// Runs the main loop 400 ms, long enough to show that no frame is drawn,
// and on until the engine's main loop has ticked (30 s at most).
BackState backState()
{
    const unsigned frames = director()->getTotalFrames();
    const unsigned long before = ticks();
    pumpFor(400);
    const bool loopRuns = pumpUntil([before] { return ticks() > before; });
    return {director()->isAnimationStopped(), VLAudioEngine::sharedInstance()->paused(),
            delegate()->isGlViewHidden(), director()->getTotalFrames() == frames, loopRuns};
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

// What a page of the application's own shows: its title, its text, its
// buttons' labels and the one holding the focus.
struct ShownPage {
    std::string title;
    std::string text;
    std::string buttons;
    std::string focused;
};

WindowPageView* pageView()
{
    return delegate() ? delegate()->pageView() : nullptr;
}

bool ownPageShown()
{
    return pageView() && pageView()->isShown();
}

// The application's own page gives way once the page beneath has painted
// (or its wait ends): true once none shows, 30 s at most.
bool ownPageGone()
{
    return pumpUntil([] { return !ownPageShown(); });
}

// The application's own page when one shows over the web view, else the
// web view's page.
ShownPage shownPage()
{
    ShownPage page;
    if (WindowPageView* view = pageView(); view && view->isShown()) {
        page.title = view->page().title;
        page.text = view->shownText();
        for (const std::string& label : view->buttonLabels())
            page.buttons += (page.buttons.empty() ? "" : "|") + label;
        page.focused = view->focusedLabel();
        return page;
    }
    page.title = evaluate("document.title");
    page.text = evaluate("document.body ? document.body.innerText : ''");
    page.buttons = evaluate("Array.prototype.map.call(document.querySelectorAll('button'), "
                            "function(b) { return b.textContent; }).join('|')");
    page.focused = evaluate("document.activeElement ? document.activeElement.textContent : ''");
    return page;
}

// Waits for a page of the application's own with the title, or, with none
// showing, for a page of the site with that title loaded.
bool waitForTitle(const std::string& title, int limitMs = 30000,
                  const std::source_location where = std::source_location::current())
{
    return pumpUntil(
        [&title] {
            if (ownPageShown())
                return pageView()->page().title == title;
            return !webkit_web_view_is_loading(webView()) && evaluate("document.title") == title;
        },
        limitMs, where);
}

bool near(const XwdImage::Rgb& rgb, int r, int g, int b, int tolerance)
{
    return std::abs(rgb.r - r) <= tolerance && std::abs(rgb.g - g) <= tolerance && std::abs(rgb.b - b) <= tolerance;
}

// The share of a widget's pixels for which the test holds (0 when the
// widget has no size).
template <typename Test>
double shareOf(const Screen& screen, GtkWidget* widget, Test test)
{
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    int seen = 0;
    int held = 0;
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            XwdImage::Rgb rgb{-1, -1, -1};
            if (!screen.pixelOf(widget, x, y, &rgb))
                continue;
            ++seen;
            held += test(rgb) ? 1 : 0;
        }
    }
    return seen == 0 ? 0.0 : static_cast<double>(held) / seen;
}

// The pages' calm colour, and the first button's green.
constexpr int kPageColour[3] = {228, 233, 240};
constexpr int kFirstButtonColour[3] = {47, 111, 94};

// What the screen shows of the application's own page: the pages' colour
// down the content's left and right margins, its title drawn in dark
// letters, and its first button in green (a page without a title or a
// button: that part is not looked for). `seen` says what was found.
bool pageDrawn(std::string* seen)
{
    WindowPageView* view = pageView();
    if (!view || !view->isShown()) {
        *seen = "no page of the application's own shows";
        return false;
    }
    Screen screen;
    std::string error;
    if (!takeScreen(&screen, &error)) {
        *seen = error;
        return false;
    }
    const int width = gtk_widget_get_allocated_width(screen.overlay);
    const int height = gtk_widget_get_allocated_height(screen.overlay);
    int margins = 0;
    int marginPoints = 0;
    for (int k = 1; k < 10; ++k) {
        for (int x : {3, width - 4}) {
            XwdImage::Rgb rgb{-1, -1, -1};
            ++marginPoints;
            if (screen.pixelOf(screen.overlay, x, height * k / 10, &rgb) &&
                near(rgb, kPageColour[0], kPageColour[1], kPageColour[2], 6))
                ++margins;
        }
    }
    double ink = 1.0;
    if (GtkWidget* title = view->titleLabel())
        ink = shareOf(screen, title, [](const XwdImage::Rgb& rgb) { return std::max({rgb.r, rgb.g, rgb.b}) < 110; });
    double green = 1.0;
    const std::vector<std::string> labels = view->buttonLabels();
    if (!labels.empty()) {
        green = shareOf(screen, view->buttonLabelled(labels[0]), [](const XwdImage::Rgb& rgb) {
            return near(rgb, kFirstButtonColour[0], kFirstButtonColour[1], kFirstButtonColour[2], 24);
        });
    }
    char text[200];
    std::snprintf(text, sizeof text, "%d of %d margin points in the pages' colour, %.0f %% of the title dark, %.0f %% "
                                     "of the first button green",
                  margins, marginPoints, ink * 100, green * 100);
    *seen = text;
    return margins == marginPoints && ink > 0.02 && green > 0.3;
}

// Waits until the screen shows the application's own page (pageDrawn).
bool waitForPageDrawn(std::string* seen, int limitMs = 30000,
                      const std::source_location where = std::source_location::current())
{
    return pollUntil([seen] { return pageDrawn(seen); }, limitMs, where);
}

// A click of the mouse on a button of the application's own page, as the
// player's hand makes it (xdotool moves the pointer and clicks).
bool clickPageButton(const std::string& label)
{
    GtkWidget* button = pageView() ? pageView()->buttonLabelled(label) : nullptr;
    if (!button)
        return false;
    GtkWidget* toplevel = gtk_widget_get_toplevel(button);
    int x = 0;
    int y = 0;
    int originX = 0;
    int originY = 0;
    gtk_widget_translate_coordinates(button, toplevel, gtk_widget_get_allocated_width(button) / 2,
                                     gtk_widget_get_allocated_height(button) / 2, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &originX, &originY);
    const std::string moveX = std::to_string(originX + x);
    const std::string moveY = std::to_string(originY + y);
    const gchar* argv[] = {"xdotool", "mousemove", "--sync", moveX.c_str(), moveY.c_str(), "click", "1", nullptr};
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr))
        return false;
    return g_spawn_check_wait_status(status, nullptr);
}

// ---------------------------------------------------------------- scenarios

std::string outputText();
size_t occurrences(const std::string& text, const std::string& part);

void scenarioStart()
{
    NSAppDelegate* app = delegate();
    CCGtkHost* host = app->host();
    check(s_engineStartedAtFirstLoad == 0,
          "the first page loaded before the engine started (" + std::to_string(s_engineStartedAtFirstLoad) + ")");
    check(s_glContextAtFirstLoad == 0, "and before the GL view had a context (" +
                                           std::to_string(s_glContextAtFirstLoad) + ")");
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
    // The score game is prepared once the home page shows, in steps of the
    // main loop while the engine draws no frame: built, not launched.
    const unsigned framesWhilePrepared = director()->getTotalFrames();
    check(pumpUntil([] { return occurrences(outputText(), "Score game prepared: ") == 1; }) &&
              SCRLSceneLauncher::instance()->builtScene() != nullptr &&
              SCRLSceneLauncher::instance()->getScene() == nullptr,
          "the score game is prepared once the home page shows, and not launched");
    check(director()->getTotalFrames() == framesWhilePrepared && backState().animationStopped,
          "without a frame drawn for it");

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

    // The GL view is the window's content below the menu bar at the start
    // size and at every size the window is given, the engine's frame
    // follows it, and the game shows whole over all of the page.
    const bool coversAtStart = pumpUntil(viewCoversContent);
    check(coversAtStart, "at the start size the GL view is the content: " + describe(viewPlacement()));
    const bool coveredAtStart = gameCoversPage(&seen);
    check(coveredAtStart, "and no pixel of the page shows (" + seen + ")");
    GtkWindow* window = app->window();
    int startWidth = 0;
    int startHeight = 0;
    int menuHeight = 0;
    gtk_widget_translate_coordinates(host->overlay(), GTK_WIDGET(window), 0, 0, &startWidth, &menuHeight);
    gtk_window_get_size(window, &startWidth, &startHeight);
    // At the screen's top left, so that 1400 x 900 is on the screen.
    gtk_window_move(window, 0, 0);
    const std::pair<int, int> sizes[] = {{900, 700}, {1400, 900}, {800, 600}, {startWidth, startHeight}};
    for (const auto& [width, height] : sizes) {
        gtk_window_resize(window, width, height);
        const std::string size = std::to_string(width) + " x " + std::to_string(height);
        const bool resized = pumpUntil([&] {
            return gtk_widget_get_allocated_width(host->overlay()) == width &&
                   gtk_widget_get_allocated_height(host->overlay()) == height - menuHeight && viewCoversContent();
        });
        check(resized, "resized to " + size + ", the GL view is the content: " + describe(viewPlacement()));
        const bool covered = gameCoversPage(&seen);
        check(covered, "resized to " + size + ", no pixel of the page shows (" + seen + ")");
    }

    // The keys a player presses during a game reach nothing of the page
    // beneath (its key handler counts them; it is tall enough for the
    // arrows and Space to scroll it): the game holds the keyboard focus.
    evaluate("window.keysSeen = 0; document.body.style.height = '4000px'; window.scrollTo(0, 0); "
             "document.addEventListener('keydown', function () { ++window.keysSeen; }); 'ready'");
    check(gtk_widget_is_focus(host->glArea()), "the game shown holds the keyboard focus");
    for (guint key : {GDK_KEY_space, GDK_KEY_Return, GDK_KEY_Down, GDK_KEY_Page_Down, GDK_KEY_Tab})
        pressKey(key);
    // The keys reach nothing: the main loop runs a while and the page sees none.
    pumpFor(500);
    check(evaluate("String(window.keysSeen)") == "0" && evaluate("String(window.scrollY)") == "0" &&
              gtk_widget_is_focus(host->glArea()),
          "keys over the game reach the page (" + evaluate("String(window.keysSeen)") + " seen, scrolled to " +
              evaluate("String(window.scrollY)") + ")");

    // Escape while the game shows is the engine's back key; while the page
    // shows, the page's.
    BackKeyLayer* keys = BackKeyLayer::create();
    keys->setKeypadEnabled(true);
    director()->getRunningScene()->addChild(keys);
    pressKey(GDK_KEY_Escape);
    check(keys->backs == 1, "Escape over the game is the engine's back key (" + std::to_string(keys->backs) + ")");

    webViewCallback.gameExited();
    const BackState afterScore = backState();
    check(allBack(afterScore), "leaving the score game: " + describe(afterScore));
    shown = screenShows(0, 255, 0, &seen);
    check(shown, "the page shows again (" + seen + ")");
    evaluate("window.escapes = 0; document.addEventListener('keydown', function (e) { "
             "if (e.key === 'Escape') ++window.escapes; }); 'ready'");
    pressKey(GDK_KEY_Escape);
    check(keys->backs == 1 && pumpUntil([] { return evaluate("String(window.escapes)") == "1"; }),
          "Escape over the page is the page's (engine " + std::to_string(keys->backs) + ", page " +
              evaluate("String(window.escapes)") + ")");
    // The page has the keyboard back: an arrow scrolls it.
    check(gtk_widget_is_focus(GTK_WIDGET(webView())), "the page has the keyboard focus again");
    pressKey(GDK_KEY_Down);
    check(pumpUntil([] { return evaluate("window.scrollY > 0 ? 'scrolled' : 'not'") == "scrolled"; }),
          "an arrow over the page after the game scrolls it");
    evaluate("document.body.style.height = ''; window.scrollTo(0, 0); 'ready'");
    keys->removeFromParent();

    launchGame();
    check(pumpUntil([] { return !director()->isAnimationStopped() && !delegate()->isGlViewHidden(); }),
          "the tuner is launched");
    tunerCallback.gameExited();
    const BackState afterTuner = backState();
    check(allBack(afterTuner), "leaving the tuner: " + describe(afterTuner));
    check(describe(afterTuner) == describe(afterScore), "both listeners leave the same state");

    launchGame();
    // A few frames of the game before it is hidden.
    const unsigned framesShown = director()->getTotalFrames();
    check(pumpUntil([framesShown] { return director()->getTotalFrames() >= framesShown + 3; }),
          "the game draws frames before it is hidden");
    app->HideEngine();
    const BackState afterHide = backState();
    check(allBack(afterHide), "after HideEngine: " + describe(afterHide));
}

// A port of the loopback address nothing listens on: one the system gave
// out and took back.
int closedLoopbackPort()
{
    int port = 0;
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    if (socket && g_socket_bind(socket, any, FALSE, nullptr)) {
        GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
        port = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 0;
        if (bound)
            g_object_unref(bound);
    }
    g_object_unref(any);
    g_object_unref(loopback);
    if (socket)
        g_object_unref(socket);
    return port;
}

// Why the game's last picture gave way, as the hand-over machine logs it:
// the window's own page asking the player what to do, or its 5 s wait. A
// check that the picture gave way "at once" tells the two apart by this
// cause, never by how long it took (on a busy machine a failure's own step
// may come later than the wait).
const char kGaveWayToAsk[] = "the game's view gives way: the window asks the player what to do";
const char kGaveWayToWait[] = "the game's view gives way: no page has shown within 5 s";

struct GiveWayCount {
    size_t asks = 0;
    size_t waits = 0;
};

GiveWayCount giveWayCount()
{
    const std::string text = outputText();
    return {occurrences(text, kGaveWayToAsk), occurrences(text, kGaveWayToWait)};
}

// The game's view gave way since `before`, to the page asking the player
// and not to its wait: waits for it (30 s at most).
bool gaveWayToAsk(const GiveWayCount& before)
{
    return pumpUntil([&before] {
               const GiveWayCount now = giveWayCount();
               return delegate()->isGlViewHidden() && (now.asks > before.asks || now.waits > before.waits);
           }) &&
           giveWayCount().asks > before.asks && giveWayCount().waits == before.waits;
}

void scenarioPost()
{
    NSAppDelegate* app = delegate();
    const std::string result = s_site.root() + "result.php";
    size_t seen = pageRequests().size();

    // Values with '&', '=', '+', blanks and letters beyond ASCII, encoded as
    // the score game encodes them (a blank as %20).
    launchGame();
    webViewCallback.gameExitedWithPost(result, "userid=u%26v&songid=12&score=1%3D2&note=a+b&title=two%20words"
                                               "&name=%C3%89t%C3%A9%20%E2%82%AC&empty=");
    check(waitForRequests(seen + 1), "the result post reaches the site");
    std::vector<vltest::FakeRequest> requests = pageRequests();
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
    check(pageRequests().size() == seen + 1, "the form page itself sent nothing else");

    // An empty body is still a POST, without fields.
    seen = pageRequests().size();
    app->HideEngineWithURLPost(result, "");
    check(waitForRequests(seen + 1), "the empty post reaches the site");
    requests = pageRequests();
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
    seen = pageRequests().size();
    webkit_web_view_go_back(webView());
    // Nothing is posted again: the main loop runs a while and no post comes.
    pumpFor(1500);
    requests = pageRequests();
    bool postedAgain = false;
    for (size_t i = seen; i < requests.size(); ++i)
        postedAgain = postedAgain || requests[i].method == "POST";
    check(!postedAgain, "going back posts nothing again");

    // A GET leaves the audio running.
    writeMedia("page.html", "<!DOCTYPE html><html><head><title>Page</title></head><body>page</body></html>");
    launchGame();
    app->HideEngineWithURL(s_site.root() + "media/page.html?from=game");
    check(waitForPage(s_site.root() + "media/page.html?from=game"), "HideEngineWithURL loads the address");
    requests = pageRequests();
    check(!requests.empty() && requests.back().method == "GET" && requests.back().path == "/media/page.html" &&
              requests.back().rawQuery == "from=game",
          "with a GET");
    check(!VLAudioEngine::sharedInstance()->paused() && director()->isAnimationStopped() && app->isGlViewHidden(),
          "audio left running, animation stopped, GL view hidden");
    VLAudioEngine::sharedInstance()->pause();

    // An address that is not http(s) is not posted.
    seen = pageRequests().size();
    app->HideEngineWithURLPost("javascript:alert(1)", "a=1");
    // Nothing is posted or loaded: the main loop runs a while and nothing comes.
    pumpFor(500);
    check(pageRequests().size() == seen && currentUri() == s_site.root() + "media/page.html?from=game",
          "a javascript: address posts and loads nothing");
    check(app->isGlViewHidden() && !app->isGlViewHidePending(), "and hides the game view at once");

    // The game view stays over the page it leaves until the answer starts
    // to show, so the page before never flashes up; meanwhile no press
    // reaches the game. An answer that comes late keeps it up; a post that
    // fails hides it at once; an answer that never comes, after 5 s.
    CCGtkHost* host = app->host();
    // The site holds the answer until the checks of the view kept are done.
    s_site.script(R"({"/result.php": {"hold": true}})");
    launchGame();
    webViewCallback.gameExitedWithPost(result, "score=7");
    // The view is not hidden before the answer: 800 ms on, it is still there.
    pumpFor(800);
    check(!app->isGlViewHidden() && app->isGlViewHidePending() && !host->viewTakesInput(),
          "while the answer is on its way the game view stays, taking no input");
    std::string colour;
    const bool stillShown = screenShows(0, 0, 0, &colour);
    check(stillShown, "the game's picture still shows (" + colour + ")");
    s_site.script("{}");
    check(waitForPage(result) && pumpUntil([app] { return app->isGlViewHidden(); }), "the answer hides it");
    check(host->viewTakesInput() && !app->isGlViewHidePending(), "and the view takes input again");

    const int closedPort = closedLoopbackPort();
    launchGame();
    const GiveWayCount beforeFailure = giveWayCount();
    webViewCallback.gameExitedWithPost("http://127.0.0.1:" + std::to_string(closedPort) + "/result.php", "score=8");
    check(gaveWayToAsk(beforeFailure),
          "a post that fails hides the game view at once: for the page saying so, not after the view's wait");

    s_site.script(R"({"/result.php": {"hang": true}})");
    launchGame();
    const gint64 hungAt = g_get_monotonic_time();
    webViewCallback.gameExitedWithPost(result, "score=9");
    const GiveWayCount beforeHang = giveWayCount();
    // The view is not hidden before its 5 s wait ends: 4 s on, it is still
    // there, or (a machine slow enough to let the 5 s pass) hidden by that
    // wait and nothing else.
    pumpFor(4000);
    check(!app->isGlViewHidden() || (giveWayCount().waits == beforeHang.waits + 1 &&
                                      giveWayCount().asks == beforeHang.asks),
          "an answer that does not come keeps the game view until its wait ends");
    const bool hungHidden = pumpUntil([app] { return app->isGlViewHidden(); });
    const gint64 hungMs = (g_get_monotonic_time() - hungAt) / 1000;
    check(hungHidden && hungMs >= 5000 && giveWayCount().waits == beforeHang.waits + 1 &&
              giveWayCount().asks == beforeHang.asks,
          "and hides it when its 5 s wait ends (" + std::to_string(hungMs) + " ms after the exit)");
    const std::string waiting = shownPage().title;
    check(waiting == "Sending your take to 127.0.0.1:" + std::to_string(s_site.port()) + "\xE2\x80\xA6",
          "the page then shown says the take is being sent to the site's host (" + waiting + ")");
    std::string drawn;
    const bool drawnNow = waitForPageDrawn(&drawn);
    check(drawnNow, "and the window draws it (" + drawn + ")");
    check(delegate()->webViewController()->holdsTake(), "the take is held while its answer is awaited");
    // Stopped from outside, the post keeps the take: its page says it may
    // not have arrived (the scenario "hand-over" sends it again); Back to
    // the lessons drops it.
    webkit_web_view_stop_loading(webView());
    check(waitForTitle("Your take may not have arrived") && delegate()->webViewController()->holdsTake(),
          "a post stopped keeps the take, its page saying that it may not have arrived");
    s_site.script("{}");
    check(waitForPageDrawn(&drawn) && clickPageButton("Back to the lessons") && waitForPage(s_site.root() + "vlone/") &&
              !delegate()->webViewController()->holdsTake() && ownPageGone(),
          "Back to the lessons drops it and shows the home page");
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
    // Nothing is pasted: the main loop runs a while and the field stays.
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
    // A moment for the window to settle before its size is taken.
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

    // The size does not change: the main loop runs a while and it stays.
    pumpFor(500);
    check(gtk_widget_get_allocated_width(window) == width && gtk_widget_get_allocated_height(window) == height,
          "the window keeps its size");

    // Closing the window ends the application: the main loop returns
    // without anything else asking it to.
    g_timeout_add_seconds(30, &closeWatchdog, nullptr);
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
                                     updatertest::versionMember(version),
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
    check(asked, "the updater asked the download page (" + std::to_string(pageRequests().size()) + " requests)");
    // The window is not closed: the main loop runs a while and it stays.
    pumpFor(500);
    check(s_updating.window && gtk_widget_get_mapped(s_updating.window),
          "after the failed download the window is still open");
    check(!updatertest::exists(updaterFolder() + kInstallerFileName) &&
              !updatertest::exists(updaterFolder() + kSignatureFileName),
          "no installer or signature is left");
    // Closing it ends the application (the lesson window is hidden).
    g_timeout_add_seconds(30, &closeWatchdog, nullptr);
    if (s_updating.window)
        gtk_window_close(GTK_WINDOW(s_updating.window));
}

// ---------------------------------------------------------------- the web view's controller and the bridge

vltest::FakeLessonSite s_otherSite;
std::vector<std::string> s_launched;

// The driver's own output so far (app-test.sh writes it to the scratch folder).
std::string outputText()
{
    std::ifstream in(s_scratch + "/output", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The report a test page made for a step, from one site's log; waits for it
// (30 s at most). Null when none came.
std::optional<vltest::FakeRequest> waitForReport(const vltest::FakeLessonSite& site, const std::string& step,
                                                 int limitMs = 30000)
{
    std::optional<vltest::FakeRequest> found;
    pumpUntil(
        [&] {
            for (const vltest::FakeRequest& request : site.requests()) {
                if (request.path == "/report.php" && request.form.count("step") && request.form.at("step") == step)
                    found = request;
            }
            if (!found)
                pumpFor(30);
            return found.has_value();
        },
        limitMs);
    return found;
}

size_t reportCount(const vltest::FakeLessonSite& site, const std::string& step)
{
    size_t count = 0;
    for (const vltest::FakeRequest& request : site.requests()) {
        const auto& query = request.form.count("step") ? request.form : request.query;
        if (request.path == "/report.php" && query.count("step") && query.at("step") == step)
            ++count;
    }
    return count;
}

std::string field(const vltest::FakeRequest& request, const std::string& name)
{
    return request.form.count(name) ? request.form.at(name) : std::string("(none)");
}

// Runs one call in the page shown and waits for its report.
std::optional<vltest::FakeRequest> callInPage(const std::string& step, const std::string& method,
                                              const std::string& argumentsJson)
{
    evaluate("bridgeCall(" + jsonString(step) + ", " + jsonString(method) + ", " + argumentsJson + "); 'called'");
    return waitForReport(s_site, step);
}

// The last time-tracking request the site saw, once the one started now has
// been carried out.
struct TimeTrackSeen {
    bool done = false;
    bool carriedOut = false;
    std::string path;
    std::string action;
    std::string userId;
};

TimeTrackSeen trackOnce(int flag)
{
    auto outcome = std::make_shared<std::pair<bool, bool>>(false, false);
    delegate()->timeTrackTrigger(flag, [outcome](bool carriedOut) { *outcome = {true, carriedOut}; });
    pumpUntil([&] { return outcome->first; });
    TimeTrackSeen seen;
    seen.done = outcome->first;
    seen.carriedOut = outcome->second;
    for (const vltest::FakeRequest& request : s_site.requests()) {
        if (request.path.find("/ajax/timetrack.php") == std::string::npos)
            continue;
        seen.path = request.path;
        seen.action = request.query.count("action") ? request.query.at("action") : "";
        seen.userId = request.query.count("userId") ? request.query.at("userId") : "(none)";
    }
    return seen;
}

// The media server's root in the "bridge" scenario.
const char kPlainHttpOrigin[] = "http://media.example";

std::string bridgePage(const vltest::FakeLessonSite& site, const std::string& query = "")
{
    return site.root() + "pages/bridge.html" + (query.empty() ? "" : "?" + query);
}

std::string encodeQueryValue(const std::string& value)
{
    gchar* escaped = g_uri_escape_string(value.c_str(), nullptr, FALSE);
    std::string out = escaped;
    g_free(escaped);
    return out;
}

// Loads a page through the controller and waits for it; `label` names it
// in the output (an address may carry a test's secret values).
void showPage(const std::string& address, const std::string& label)
{
    delegate()->webViewController()->loadURL(address);
    check(waitForPage(address), "the web view shows " + label);
}

void scenarioBridge()
{
    WebViewController* controller = delegate()->webViewController();
    check(controller && controller->bridge() &&
              controller->bridge()->allowedOrigins() ==
                  std::vector<std::string>{originOfAddress(s_site.root()), kPlainHttpOrigin},
          "the bridge serves the lesson site's origin and the media server's alone");
    showPage(bridgePage(s_site), "the test page");
    check(evaluate("typeof window.stonebright") == "object", "a page of the lesson site has \"stonebright\"");

    // Every method, in the order of the page's table. The user id of the
    // time-tracking requests follows "setUsername".
    const std::string name = "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m \xF0\x9F\x8E\xB8";
    const std::string hash = "d41d8cd98f00b204e9800998ecf8427e";
    std::optional<std::string> guid;
    copySerialNumber(guid);
    struct Row {
        const char* step;
        const char* method;
        std::string arguments;
        const char* type;
        std::string value;
    };
    const std::vector<Row> rows = {
        {"username-unset", "getUsername", "[]", "string", ""},
        {"username-set", "setUsername", "[" + jsonString(name) + "]", "undefined", ""},
        {"username-get", "getUsername", "[]", "string", name},
        {"purchase-unset", "getPurchaseUsername", "[]", "string", ""},
        {"purchase-set", "setPurchaseUsername", "[\"buyer-7\", \"ignored\"]", "undefined", ""},
        {"purchase-get", "getPurchaseUsername", "[]", "string", "buyer-7"},
        {"hash-unset", "getPassHash", "[]", "string", ""},
        {"hash-set", "setPassHash", "[" + jsonString(hash) + "]", "undefined", ""},
        {"hash-get", "getPassHash", "[]", "string", hash},
        {"guid", "getGUID", "[]", "string", guid.value_or("")},
        {"guid-again", "getGUID", "[]", "string", guid.value_or("")},
        {"unknown", "noSuchMethod", "[1, 2]", "undefined", ""},
        {"lower-case", "launchGame", "[\"u\", \"s\", \"c\", \"x\", 0, 0]", "undefined", ""},
        {"launch", "LaunchGame", "[\"u\", \"s\", \"c\", \"x\", 0, 0]", "undefined", ""},
        {"browser-https", "LaunchExternalBrowser", "[\"https://example.org/a?b=c\"]", "undefined", ""},
        {"browser-mailto", "LaunchExternalBrowser", "[\"mailto:someone@example.org\"]", "undefined", ""},
        {"browser-file", "LaunchExternalBrowser", "[\"file:///etc/passwd\"]", "undefined", ""},
    };
    std::string table;
    bool allAsExpected = true;
    for (const Row& row : rows) {
        const size_t notFoundBefore = occurrences(outputText(), " something was pressed but script wasn't found. ");
        const size_t noSoundBefore = occurrences(outputText(), "No sound: The lesson cannot");
        std::optional<vltest::FakeRequest> report = callInPage(row.step, row.method, row.arguments);
        const std::string type = report ? field(*report, "type") : "(no report)";
        const std::string value = report ? field(*report, "value") : "";
        // A launch answers what became of it: nothing once the game shows,
        // "no sound" when the screen saying so shows in its place (this
        // scenario runs without a sound server).
        std::string expectedType = row.type;
        std::string expectedValue = row.value;
        if (std::string(row.step) == "launch" && occurrences(outputText(), "No sound: The lesson cannot") > noSoundBefore) {
            expectedType = "string";
            expectedValue = "no sound";
        }
        const bool asExpected = report && type == expectedType && value == expectedValue &&
                                field(*report, "how") == "bridge" && field(*report, "error").empty();
        allAsExpected = allAsExpected && asExpected;
        // The hash is never printed, not even here.
        const auto shown = [&hash](std::string text) {
            for (size_t at = text.find(hash); at != std::string::npos; at = text.find(hash))
                text.replace(at, hash.size(), "(the hash)");
            return text;
        };
        table += std::string("\n    ") + (asExpected ? "ok   " : "FAIL ") + row.method + " " + shown(row.arguments) +
                 " -> " + type + " \"" + shown(value) + "\"";
        if (std::string(row.step) == "unknown" || std::string(row.step) == "lower-case") {
            pumpUntil([notFoundBefore] {
                return occurrences(outputText(), " something was pressed but script wasn't found. ") > notFoundBefore;
            });
            check(occurrences(outputText(), " something was pressed but script wasn't found. ") == notFoundBefore + 1,
                  std::string("\"") + row.method + "\" prints the not-found line once");
        }
    }
    check(allAsExpected, "every method answers the page as expected:" + table);
    const std::string machineId = readWholeFile("/etc/machine-id");
    if (machineId.empty())
        std::printf("driver: skipped the identifier's checks: this machine has no /etc/machine-id\n");
    else
        check(guid && !guid->empty(), "getGUID answers an identifier (" + guid.value_or("none") + ")");
    std::string digits;
    for (char c : guid.value_or(""))
        if (c != '-')
            digits.push_back(g_ascii_tolower(c));
    if (!machineId.empty())
        check(guid && digits != machineId.substr(0, 32) && machineId.find(*guid) == std::string::npos,
              "which is not the machine id");
    check(occurrences(outputText(), "LAUNCHING GAME (vlone)") == 1, "\"LaunchGame\" reaches the launch routine once");
    check(s_launched == std::vector<std::string>{"https://example.org/a?b=c", "mailto:someone@example.org"},
          "the https and mailto addresses went to the launcher, the file: address did not (" +
              std::to_string(s_launched.size()) + " launched)");
    check(outputText().find("LaunchExternalBrowser: refused a \"file\" address") != std::string::npos,
          "the file: address is refused with a line");

    // The password hash lives in the Secret Service alone.
    WFSecretServiceStore secrets;
    std::wstring stored;
    check(secrets.load(kPassHashSecretKey, stored) && wideToUtf8(stored) == hash,
          "the password hash is in the Secret Service");
    const std::string preferences = readWholeFile(prefsFilePath());
    check(preferences.find(hash) == std::string::npos && preferences.find("Username") != std::string::npos,
          "and not in the preferences file, which holds the user name");
    check(outputText().find(hash) == std::string::npos, "nor in the output");

    // A page of the site's plain-http origin (the media server's, not a
    // loopback host) is served, but the hash is neither given to it nor
    // taken from it; the loopback page is given it again afterwards.
    const std::string plainPage = std::string(kPlainHttpOrigin) + "/vlone/plain.html";
    webkit_web_view_load_html(webView(), "<!DOCTYPE html><html><head><title>Plain</title></head><body></body></html>",
                              plainPage.c_str());
    check(waitForPage(plainPage) && evaluate("typeof window.stonebright") == "object",
          "a page of " + std::string(kPlainHttpOrigin) + " has \"stonebright\"");
    const std::string refusal = std::string("refused for a page of ") + kPlainHttpOrigin;
    check(evaluate("JSON.stringify(window.stonebright.getPassHash())") == "\"\"" &&
              occurrences(outputText(), "getPassHash: " + refusal) == 1,
          "its getPassHash answers \"\", with one line");
    check(evaluate("window.stonebright.getUsername() === " + jsonString(name)) == "true",
          "while its getUsername answers the name");
    check(evaluate("JSON.stringify(window.stonebright.setPassHash('replaced-by-plain-http'))") == "undefined" &&
              occurrences(outputText(), "setPassHash: " + refusal) == 1,
          "its setPassHash is refused with one line");
    check(secrets.load(kPassHashSecretKey, stored) && wideToUtf8(stored) == hash, "the stored hash is unchanged");
    showPage(bridgePage(s_site), "the test page");
    check(evaluate("window.stonebright.getPassHash() === " + jsonString(hash)) == "true" &&
              outputText().find("getPassHash: refused") == outputText().rfind("getPassHash: refused"),
          "the loopback page is given the hash");

    // The server switch steers the next time-tracking request.
    TimeTrackSeen seen = trackOnce(0);
    check(seen.done && seen.carriedOut && seen.path == "/vlone/ajax/timetrack.php" &&
              seen.action == "applicationWillEnterForeground" && seen.userId == name,
          "time tracking goes to the production server at first, with the user (" + seen.path + " " + seen.userId +
              ")");
    struct SwitchRow {
        const char* step;
        const char* arguments;
        const char* path;
    };
    const SwitchRow switches[] = {
        {"switch-2", "[2]", "/preview/vlone/ajax/timetrack.php"},
        {"switch-1", "[1]", "/preview/vlone/ajax/timetrack.php"},
        {"switch-0", "[0]", "/vlone/ajax/timetrack.php"},
        {"switch-text-1", "[\"1\"]", "/preview/vlone/ajax/timetrack.php"},
    };
    for (const SwitchRow& row : switches) {
        std::optional<vltest::FakeRequest> report = callInPage(row.step, "switchServer", row.arguments);
        check(report && field(*report, "type") == "undefined", std::string("switchServer ") + row.arguments +
                                                                   " answers nothing");
        check(serverSwitch == (std::string(row.arguments) == "[2]"   ? 2
                               : std::string(row.arguments) == "[0]" ? 0
                                                                     : 1),
              std::string("switchServer ") + row.arguments + " sets the switch to " + std::to_string(serverSwitch));
        seen = trackOnce(1);
        check(seen.carriedOut && seen.path == row.path && seen.action == "applicationDidEnterBackground",
              std::string("after switchServer ") + row.arguments + " time tracking goes to " + seen.path);
    }
    callInPage("switch-back", "switchServer", "[0]");
    check(occurrences(outputText(), "switchServer was pressed") == 5, "each switchServer printed its line");

    // Calls from anywhere but the lesson site's own pages are refused at
    // once and change nothing.
    const std::string intruder = "intruder-" + std::to_string(g_random_int_range(1000, 9999));
    const std::string attempts = "[[\"{P}-set\",\"setUsername\",[\"" + intruder + "\"]],"
                                 "[\"{P}-hash\",\"getPassHash\",[]],[\"{P}-switch\",\"switchServer\",[1]]]";
    const auto callsFor = [&](const std::string& place) {
        std::string calls = attempts;
        for (size_t at = calls.find("{P}"); at != std::string::npos; at = calls.find("{P}"))
            calls.replace(at, 3, place);
        return "calls=" + encodeQueryValue(calls);
    };
    struct Place {
        std::string label;
        std::string top;
        const vltest::FakeLessonSite* reporter;
        const char* how;
    };
    const std::vector<Place> refused = {
        {"other-top", bridgePage(s_otherSite, callsFor("other-top")), &s_otherSite, "raw"},
        {"other-frame", bridgePage(s_site, "frame=" + encodeQueryValue(bridgePage(s_otherSite, callsFor("other-frame")))),
         &s_otherSite, "raw"},
        {"site-frame-in-other",
         bridgePage(s_otherSite, "frame=" + encodeQueryValue(bridgePage(s_site, callsFor("site-frame-in-other")))),
         &s_site, "bridge"},
    };
    for (const Place& place : refused) {
        const size_t refusedBefore = occurrences(outputText(), "script bridge: refused a call");
        showPage(place.top, "the page of " + place.label);
        bool allRefused = true;
        std::string got;
        for (const char* suffix : {"-set", "-hash", "-switch"}) {
            std::optional<vltest::FakeRequest> report = waitForReport(*place.reporter, place.label + suffix);
            const bool nothing = report && field(*report, "type") == "undefined" && field(*report, "how") == place.how;
            allRefused = allRefused && nothing;
            got += ' ';
            got += report ? field(*report, "how") + ":" + field(*report, "type") + ":" + field(*report, "value")
                          : std::string("no report");
        }
        pumpUntil([refusedBefore] {
            return occurrences(outputText(), "script bridge: refused a call") >= refusedBefore + 3;
        });
        check(allRefused, "calls from " + place.label + " return nothing (" + got + " )");
        check(occurrences(outputText(), "script bridge: refused a call") == refusedBefore + 3,
              "each of them printed one refusal line");
        check(serverSwitch == 0, "the server switch is still 0");
    }
    check(outputText().find(intruder) == std::string::npos, "no refused call's argument was printed");

    // A frame of the lesson site inside one of its pages is served.
    showPage(bridgePage(s_site, "frame=" + encodeQueryValue(bridgePage(
                                               s_site, "calls=" + encodeQueryValue("[[\"site-frame\",\"getUsername\",[]]]")))),
             "a page of the lesson site with a frame of it");
    std::optional<vltest::FakeRequest> framed = waitForReport(s_site, "site-frame");
    check(framed && field(*framed, "place") == "frame" && field(*framed, "how") == "bridge" &&
              field(*framed, "value") == name,
          "a frame of the lesson site in its page is answered (\"" + (framed ? field(*framed, "value") : "") + "\")");
    std::wstring user;
    prefsGetString(L"Username", user);
    check(wideToUtf8(user) == name, "the user name is unchanged");

    // "RemoveLocalFiles" shows the Downloads folder's offline page and
    // deletes nothing.
    std::string downloads;
    narrowPath(getDownloadFolderPath(), downloads);
    std::ofstream(downloads + "offline.html") << "<!DOCTYPE html><html><head><title>Offline</title></head></html>";
    std::ofstream(downloads + "lesson1.png") << "png";
    showPage(bridgePage(s_site), "the test page");
    gchar* offline = g_filename_to_uri((downloads + "offline.html").c_str(), nullptr, nullptr);
    const std::string offlineUri = offline;
    g_free(offline);
    evaluate("bridgeCall('remove', 'RemoveLocalFiles', [1]); 'called'");
    check(waitForPage(offlineUri), "\"RemoveLocalFiles\" leaves the web view at " + offlineUri + " (" +
                                       currentUri() + ")");
    check(evaluate("document.title") == "Offline", "which shows the offline page");
    check(std::filesystem::exists(downloads + "lesson1.png") && std::filesystem::exists(downloads + "offline.html"),
          "every file of the Downloads folder is still there");
    check(outputText().find("rlf RemoveLocalFiles was pressed ") != std::string::npos, "with its line");
    // The offline page is not the lesson site: calls from it are refused.
    check(evaluate("typeof window.stonebright") == "undefined", "the offline page has no \"stonebright\"");
}

// A second web view with a bridge of its own whose "hold" call is answered
// 1.5 s later: the page waits, the application's main loop does not.
struct HeldCall {
    ScriptReply reply;
    bool answered = false;
};

void checkHeldCall()
{
    WebKitWebContext* context = webkit_web_context_new();
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    g_object_unref(context);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);

    auto held = std::make_shared<HeldCall>();
    {
        ScriptBridge bridge(WEBKIT_WEB_VIEW(view), {originOfAddress(s_site.root())},
                            [held](ScriptCall call, ScriptReply reply) {
                                if (call.method != "hold") {
                                    reply.answer("quick");
                                    return;
                                }
                                held->reply = std::move(reply);
                                g_timeout_add_full(
                                    G_PRIORITY_DEFAULT, 1500,
                                    [](gpointer data) -> gboolean {
                                        auto& call = *static_cast<std::shared_ptr<HeldCall>*>(data);
                                        call->reply.answer("held answer");
                                        call->answered = true;
                                        return G_SOURCE_REMOVE;
                                    },
                                    new std::shared_ptr<HeldCall>(held),
                                    [](gpointer data) { delete static_cast<std::shared_ptr<HeldCall>*>(data); });
                            });
        const std::string page = bridgePage(s_site);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page.c_str());
        pumpUntil([&] {
            const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
            return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)) && uri && page == uri;
        });
        webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), "bridgeCall('held', 'hold', []); 'ok'", -1,
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
        const bool holding = pumpUntil([&] { return held->reply.pending(); });
        check(holding, "the call is held open by the application");
        const unsigned long ticksBefore = ticks();
        const std::string answer = evaluate("'main view ' + (20 + 22)");
        pumpUntil([&] { return ticks() > ticksBefore || held->answered; });
        check(holding && !held->answered && answer == "main view 42" && ticks() > ticksBefore,
              "while it is held the main loop runs and the application's own page answers (" + answer + ")");
        std::optional<vltest::FakeRequest> report = waitForReport(s_site, "held");
        check(held->answered && report && field(*report, "value") == "held answer" &&
                  std::atoi(field(*report, "ms").c_str()) >= 1400,
              "the page's call returns the later answer (" + (report ? field(*report, "value") + " after " +
                                                                           field(*report, "ms") + " ms"
                                                                     : std::string("no report")) +
                  ")");
    }
    gtk_widget_destroy(window);
}

// Answers the file chooser: picks the file when `pick` is set, else cancels.
struct ChooserWatch {
    std::string pick;
    bool cancel = false;
    int answered = 0;
};

gboolean answerChooser(gpointer data)
{
    auto* watch = static_cast<ChooserWatch*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        if (!GTK_IS_FILE_CHOOSER_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data)))
            continue;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(item->data);
        if (watch->cancel) {
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
            ++watch->answered;
            continue;
        }
        gchar* chosen = gtk_file_chooser_get_filename(chooser);
        if (chosen && watch->pick == chosen) {
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_ACCEPT);
            ++watch->answered;
        } else {
            gtk_file_chooser_select_filename(chooser, watch->pick.c_str());
        }
        g_free(chosen);
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
}

// Clicks the page's file button (a click from the application counts as the
// user's).
bool clickFileButton()
{
    return evaluate("document.getElementById('file').click(); 'clicked'") == "clicked";
}

void scenarioWebView()
{
    WebViewController* controller = delegate()->webViewController();
    // The home page was asked for with the application's user agent.
    std::vector<vltest::FakeRequest> requests = pageRequests();
    const std::string agent = requests.empty() || !requests[0].headers.count("User-Agent")
                                  ? std::string("(none)")
                                  : requests[0].headers.at("User-Agent");
    check(!requests.empty() && requests[0].path == "/vlone/" &&
              agent == "VLOne Mac " + std::to_string(getBuildNumber()),
          "the home page request carries the user agent \"" + agent + "\"");

    // Nothing loading: the call runs at once.
    controller->setJSCallToloadAfterWebViewDidFinishLoad("document.title = 'ran at once'");
    check(!controller->loadJSCallFirstTime(), "a call set while nothing loads is not kept");
    check(pumpUntil([] { return evaluate("document.title") == "ran at once"; }), "it runs at once");

    const auto deferred = [](const std::string& step) {
        return "new Image().src = '/report.php?step=" + step + "'; window.deferred = '" + step + "'";
    };
    // A page whose address has a query after home.php does not release it.
    const std::string withQuery = s_site.root() + "vlone/home.php?x=1";
    controller->loadURL(withQuery);
    controller->setJSCallToloadAfterWebViewDidFinishLoad(deferred("deferred-query"));
    check(waitForPage(withQuery), "home.php?x=1 loads");
    // The call does not run: the main loop runs a while and it stays kept.
    pumpFor(500);
    check(controller->loadJSCallFirstTime() && reportCount(s_site, "deferred-query") == 0 &&
              evaluate("String(window.deferred)") == "undefined",
          "after home.php?x=1 the call is still kept, not run");

    // Two calls while ".../HOME.PHP" loads: only the newer runs, once.
    const std::string capitals = s_site.root() + "vlone/HOME.PHP";
    s_site.script(R"({"/vlone/HOME.PHP": {"body": "home in capitals"}})");
    controller->loadURL(capitals);
    controller->setJSCallToloadAfterWebViewDidFinishLoad(deferred("deferred-first"));
    controller->setJSCallToloadAfterWebViewDidFinishLoad(deferred("deferred-second"));
    check(waitForPage(capitals), "HOME.PHP loads");
    check(pumpUntil([] { return reportCount(s_site, "deferred-second") == 1; }),
          "after HOME.PHP the newer call ran");
    check(!controller->loadJSCallFirstTime(), "and is no longer kept");
    controller->loadURL(s_site.root() + "vlone/home.php");
    check(waitForPage(s_site.root() + "vlone/home.php"), "home.php loads again");
    // No call runs again: the main loop runs a while and no report comes.
    pumpFor(500);
    check(reportCount(s_site, "deferred-second") == 1 && reportCount(s_site, "deferred-first") == 0 &&
              reportCount(s_site, "deferred-query") == 0 && evaluate("String(window.deferred)") == "undefined",
          "it ran exactly once; the replaced call and the earlier one never ran");
    s_site.script("{}");

    // A network change reloads the last address; any other object changes
    // nothing.
    const std::string last = s_site.root() + "vlone/home.php?reachable=1";
    controller->setLastURL(last);
    GObject* notMonitor = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    controller->reachabilityChanged(notMonitor);
    g_object_unref(notMonitor);
    // Nothing is loaded: the main loop runs a while and the address stays.
    pumpFor(300);
    check(currentUri() != last, "a notification of another object loads nothing");
    controller->reachabilityChanged(G_OBJECT(g_network_monitor_get_default()));
    check(waitForPage(last), "a network change loads lastURL again");
    controller->setLastURL(std::nullopt);

    // A redirect prints its line.
    s_site.script(R"({"/media/moved.html": {"redirect": "/vlone/"}})");
    controller->loadURL(s_site.root() + "media/moved.html");
    check(waitForPage(s_site.root() + "vlone/"), "a redirected address ends at its target");
    check(outputText().find("Performing redirect to URL: " + s_site.root() + "vlone/") != std::string::npos,
          "the redirect printed its line");
    s_site.script("{}");

    // The page's file button: one file chosen in the chooser reaches the
    // page and its path is printed; cancelling passes nothing.
    const std::string upload = s_scratch + "/upload.txt";
    std::ofstream(upload) << "twelve bytes";
    showPage(bridgePage(s_site), "the test page");
    ChooserWatch watch;
    watch.pick = upload;
    const guint watcher = g_timeout_add(50, &answerChooser, &watch);
    check(clickFileButton(), "the file button was clicked");
    std::optional<vltest::FakeRequest> chosen = waitForReport(s_site, "file");
    check(chosen && field(*chosen, "names") == "upload.txt:12",
          "the chosen file reaches the page (" + (chosen ? field(*chosen, "names") : std::string("no report")) + ")");
    check(outputText().find(upload + "\n") != std::string::npos, "its path was printed");
    watch.cancel = true;
    const int answeredBefore = watch.answered;
    const size_t reportsBefore = reportCount(s_site, "file");
    check(clickFileButton(), "the file button was clicked again");
    pumpUntil([&] { return watch.answered > answeredBefore; });
    // Nothing reaches the page: the main loop runs a while and no report comes.
    pumpFor(500);
    check(watch.answered > answeredBefore && reportCount(s_site, "file") == reportsBefore,
          "cancelling the chooser passes nothing to the page");
    g_source_remove(watcher);

    checkHeldCall();
}

// ---------------------------------------------------------------- the site down

// The site's port while it is stopped.
int s_stoppedSitePort = 0;

void stopSite()
{
    if (s_site.port() > 0)
        s_stoppedSitePort = s_site.port();
    s_site.stop();
}

// The site started again on the port it had.
bool restartSite()
{
    vltest::FakeLessonSite::Options options = s_site.options();
    options.port = s_stoppedSitePort;
    s_site.stop();
    std::string error;
    // The port may take a moment to be free again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (s_site.start(options, &error))
            return true;
        pumpFor(250);
    }
    std::printf("driver: the site did not start again on port %d: %s\n", options.port, error.c_str());
    return false;
}

std::vector<vltest::FakeRequest> resultPosts()
{
    std::vector<vltest::FakeRequest> posts = pageRequests();
    std::erase_if(posts, [](const vltest::FakeRequest& r) { return r.method != "POST" || r.path != "/result.php"; });
    return posts;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Loads the address in the view as a link would.
void loadURLForTest(const std::string& address)
{
    webkit_web_view_load_uri(webView(), address.c_str());
}

// Loads the address and waits until the view has committed it.
void loadAndCommit(const std::string& address)
{
    loadURLForTest(address);
    const bool committed = pumpUntil(
        [&] {
            return currentUri() == address && !delegate()->webViewController()->showsOwnPage() &&
                   evaluate("document.readyState") != "" && evaluate("location.href") == address;
        },
        20000);
    check(committed, "the view committed " + address);
}

// Whether the site's home page ran browseContent for the content.
bool reportValue(const std::string& value)
{
    const std::vector<vltest::FakeRequest> requests = s_site.requests();
    return std::any_of(requests.begin(), requests.end(), [&](const vltest::FakeRequest& r) {
        return r.path == "/report.php" && r.query.count("value") && r.query.at("value") == value;
    });
}

// The question asked before quitting: its main text, or with
// `property` "secondary-text" the words under it ("" when none shows).
std::string quitQuestionText(const char* property = "text")
{
    GtkWidget* question = delegate()->quitQuestion();
    if (!question)
        return "";
    gchar* text = nullptr;
    g_object_get(question, property, &text, nullptr);
    std::string shown = text ? text : "";
    g_free(text);
    return shown;
}

void pressKeyIn(GtkWidget* window, guint keyval)
{
    if (window && gtk_widget_get_window(window))
        vltest::pressKey(gtk_widget_get_window(window), keyval);
}

// Quit with a take held: the question asked first says where the take
// stands (`text`, and `detail` among the words under it); Return answers
// Cancel, its default, and the window and the take stay. `where` names the
// take's state in the checks.
void quitAsksThenCancel(const std::string& where, const std::string& text, const std::string& detail)
{
    NSAppDelegate* app = delegate();
    app->terminate();
    check(pumpUntil([app] { return app->quitQuestion() != nullptr; }) && quitQuestionText() == text &&
              contains(quitQuestionText("secondary-text"), detail),
          where + ": Quit asks \"" + quitQuestionText() + "\" (" + quitQuestionText("secondary-text") + ")");
    pressKeyIn(app->quitQuestion(), GDK_KEY_Return);
    check(pumpUntil([app] { return app->quitQuestion() == nullptr; }) && app->webViewController()->holdsTake() &&
              app->window() && gtk_widget_get_visible(GTK_WIDGET(app->window())),
          where + ": Return answers Cancel: the window stays and the take is kept");
}

// Kills the application's web processes (as a crash or the system's
// out-of-memory killer would end them); how many were killed.
int killWebProcesses()
{
    int killed = 0;
    const std::string parent = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": comm may hold blanks and brackets.
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == parent && comm.rfind("WebKitWebProces", 0) == 0 && kill(std::stoi(name), SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

void scenarioSiteDown()
{
    NSAppDelegate* app = delegate();
    WebViewController* controller = app->webViewController();
    const std::string host = "127.0.0.1:" + std::to_string(s_site.port());
    // The site's addresses, which stay while it is stopped.
    const std::string root = s_site.root();
    const std::string result = root + "result.php";
    const std::string home = root + "vlone/";
    const std::string body = "userid=u%26v&songid=12&score=93&notebynote=0_1_0.1000:0_1_0.2000&recording=QUJD-_.";
    const std::map<std::string, std::string> fields = {
        {"userid", "u&v"}, {"songid", "12"}, {"score", "93"}, {"notebynote", "0_1_0.1000:0_1_0.2000"},
        {"recording", "QUJD-_."}};

    // The site down at the post: a page of the application's own says the
    // take was not sent and why, with "Send again" holding the focus.
    stopSite();
    launchGame();
    const GiveWayCount beforeDown = giveWayCount();
    webViewCallback.gameExitedWithPost(result, body);
    check(gaveWayToAsk(beforeDown) && !app->isGlViewHidePending(),
          "a post to a site that is down hides the game view at once: for the page saying so, not after the "
          "view's wait");
    check(waitForTitle("Your take was not sent"), "the page says the take was not sent");
    ShownPage page = shownPage();
    check(contains(page.text, host) && contains(page.text, "connection was refused"),
          "it names the site's host and why (" + page.text + ")");
    check(contains(page.text, "If you go back to the lessons, this take will not be sent"),
          "it says that going back leaves the take unsent");
    check(page.buttons == "Send again|Back to the lessons" && page.focused == "Send again",
          "its buttons are Send again, focused, and Back to the lessons (" + page.buttons + "; " + page.focused + ")");
    std::string drawn;
    bool drawnNow = waitForPageDrawn(&drawn);
    check(drawnNow, "the window draws the page (" + drawn + ")");
    check(controller->holdsTake(), "the take is held");
    check(!app->isGlViewHidePending(), "a launch is no longer refused");

    // The site back on its port: Return, held down (the key repeating it),
    // sends the same take, once.
    check(restartSite(), "the site starts again on its port");
    for (int repeat = 0; repeat < 5; ++repeat) {
        pressKey(GDK_KEY_Return);
        runPending(); // each press acted on before the key repeats
    }
    check(pollUntil([] { return !resultPosts().empty(); }), "Return sends the take again");
    check(waitForPage(result) && evaluate("document.title") == "Result" && ownPageGone(),
          "the site's result page shows, the application's page gone");
    pumpFor(500);
    std::vector<vltest::FakeRequest> posts = resultPosts();
    check(posts.size() == 1 && posts[0].form == fields, "the site got the take once, every field as it was (" +
                                                              std::to_string(posts.size()) + " posts)");
    check(!controller->holdsTake(), "the take is released once the site has answered");

    // Again down; the player goes back to the lessons instead: the take is
    // dropped and the home page shows once the site is back.
    stopSite();
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(waitForTitle("Your take was not sent"), "a second post to the site down shows the page again");
    check(restartSite(), "the site starts again");
    pressKey(GDK_KEY_Tab);
    check(pumpUntil([] { return shownPage().focused == "Back to the lessons"; }), "Tab moves to Back to the lessons");
    pressKey(GDK_KEY_Return);
    check(waitForPage(home), "Back to the lessons shows the home page");
    check(resultPosts().empty() && !controller->holdsTake(), "and sends nothing: the take is dropped");

    // A page that cannot be loaded: "Try again" and "Back to the lessons";
    // a custom URL while it shows waits for the home page, which it leads
    // to, and opens its content there once the site is back.
    stopSite();
    launchGame();
    app->HideEngineWithURL(root + "media/page.html");
    check(waitForTitle("This page could not be loaded"), "a page that cannot be loaded says so");
    page = shownPage();
    check(contains(page.text, host) && page.buttons == "Try again|Back to the lessons" && page.focused == "Try again",
          "naming the host, with Try again focused (" + page.buttons + "; " + page.focused + ")");
    app->handleCustomUrl("vlone://open?id=55");
    check(waitForTitle("This page could not be loaded"), "a custom URL while the site is down: its home page fails too");
    check(controller->loadJSCallFirstTime().has_value(), "the content's call waits for the home page");
    check(restartSite(), "the site starts again");
    pressKey(GDK_KEY_Return);
    check(waitForPage(home), "Try again loads the home page");
    check(pollUntil(
              [] {
                  const std::vector<vltest::FakeRequest> requests = s_site.requests();
                  return std::any_of(requests.begin(), requests.end(), [](const vltest::FakeRequest& r) {
                      return r.path == "/report.php" && r.query.count("value") && r.query.at("value") == "55";
                  });
              }),
          "where the custom URL's content opens");

    // An answer with an HTTP error status has not stored the take: it is
    // kept, the page names the status, and Send again (Return) sends it
    // once more when the site answers well.
    size_t sent = resultPosts().size();
    s_site.script(R"({"/result.php": {"status": 500}})");
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(waitForTitle("Your take was not sent", 20000), "a post the site answers with 500 is not sent");
    page = shownPage();
    check(contains(page.text, "answered with an error: 500 Internal Server Error") &&
              contains(page.text, "has not stored your take") && page.buttons == "Send again|Back to the lessons" &&
              page.focused == "Send again",
          "its page names the status, with Send again focused (" + page.text + ")");
    check(controller->holdsTake() && resultPosts().size() == sent + 1, "the take is kept after one post");
    s_site.script("{}");
    pressKey(GDK_KEY_Return);
    check(pumpUntil([controller] { return !controller->holdsTake() && !controller->showsOwnPage(); }, 20000) &&
              waitForPage(result),
          "Send again: the site's answer commits and the take is released");
    check(evaluate("document.title") == "Result", "the site's result page shows");
    sent += 2;
    check(resultPosts().size() == sent && resultPosts().back().form == fields,
          "the site got the take once more, whole (" + std::to_string(resultPosts().size()) + " posts)");

    // A redirect answering the post means the site has it; a target that
    // then fails is a page that could not be loaded, and Try again asks for
    // that target.
    const int closedPort = closedLoopbackPort();
    const std::string closedTarget = "http://127.0.0.1:" + std::to_string(closedPort) + "/elsewhere";
    s_site.script(R"({"/result.php": {"redirect": ")" + closedTarget + R"(", "status": 303}})");
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(waitForTitle("This page could not be loaded", 20000), "a redirect to a closed port: its target fails");
    page = shownPage();
    check(contains(page.text, "127.0.0.1:" + std::to_string(closedPort)) && page.buttons == "Try again|Back to the lessons",
          "the page names the target (" + page.text + ")");
    check(!controller->holdsTake(), "the take is released: the site has it");
    check(resultPosts().size() == ++sent, "one post");
    pressKey(GDK_KEY_Return);
    check(pumpUntil([&] { return contains(shownPage().text, "Tried again at"); }, 20000),
          "Try again asks for the target again and says when it tried");
    check(resultPosts().size() == sent, "and posts nothing");
    s_site.script("{}");

    // The connection ends after the site has read the whole post: the take
    // may have arrived; Send again is still offered, saying so.
    s_site.script(R"({"/result.php": {"close": true}})");
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(waitForTitle("Your take may not have arrived", 20000), "a post whose connection ends unanswered says so");
    page = shownPage();
    check(contains(page.text, "The site may have received your take") && contains(page.text, "may get it twice") &&
              page.buttons == "Send again|Back to the lessons",
          "that the site may have it, with Send again (" + page.text + ")");
    check(controller->holdsTake() && resultPosts().size() == ++sent, "the take is kept after one post");
    quitAsksThenCancel("a take that may not have arrived", "Your take may not have arrived. Quit anyway?",
                       "the site may have received it");
    s_site.script("{}");
    pressKey(GDK_KEY_Return);
    check(pumpUntil([controller] { return !controller->holdsTake() && !controller->showsOwnPage(); }, 20000) &&
              waitForPage(result),
          "Send again: the site's answer shows and the take is released");
    check(resultPosts().size() == ++sent, "one post more");

    // No page answering the post (204, an attachment): the site has the
    // take; back to the lessons, nothing downloaded.
    for (const char* rule : {R"({"/result.php": {"status": 204}})",
                             R"({"/result.php": {"headers": {"Content-Disposition": "attachment; filename=r.txt"}}})"}) {
        s_site.script(rule);
        launchGame();
        webViewCallback.gameExitedWithPost(result, body);
        check(pumpUntil([controller] { return !controller->holdsTake(); }, 20000) && waitForPage(home),
              std::string("an answer with no page (") + rule + "): the take is released, the home page shows");
        check(resultPosts().size() == ++sent && app->isGlViewHidden(), "after one post, the game view hidden");
    }
    s_site.script("{}");

    // A take posted while the page behind the game is still loading (an
    // image that never comes): that load's end touches the take not.
    writeMedia("slow.html", "<!DOCTYPE html><html><head><title>Slow</title></head><body>slow"
                            "<img src=\"/media/never.png\"></body></html>");
    // The site holds the take's answer until the take is seen held.
    s_site.script(R"({"/media/never.png": {"hang": true}, "/result.php": {"hold": true}})");
    loadAndCommit(root + "media/slow.html");
    check(webkit_web_view_is_loading(webView()), "a page whose image never comes is still loading");
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(pumpUntil([&] { pumpFor(20); return resultPosts().size() == sent + 1; }, 20000) && controller->holdsTake(),
          "a take posted over a page still loading reaches the site, held while its answer is awaited");
    // The site has the whole post and holds its answer: the question says
    // so, and what quitting then risks.
    quitAsksThenCancel("a take sent, its answer held",
                       "Your take has been sent, but the lesson site has not answered yet. Quit anyway?",
                       "The site may still store your take");
    s_site.script(R"({"/media/never.png": {"hang": true}})");
    check(waitForPage(result, 20000) && !controller->holdsTake(), "its answer shows and the take is released");
    check(resultPosts().size() == ++sent, "one post");
    s_site.script("{}");

    // A form of the site's own whose post fails: its page offers only the
    // way back (Try again would ask for the address without the fields).
    writeMedia("form.html", "<!DOCTYPE html><html><head><title>Form</title></head><body><form id=\"f\" method=\"post\" "
                            "action=\"http://127.0.0.1:" + std::to_string(closedPort) +
                                "/form.php\"><input name=\"a\" value=\"1\"></form></body></html>");
    loadAndCommit(root + "media/form.html");
    check(waitForTitle("Form"), "a page of the site with a form");
    evaluate("document.getElementById('f').submit(); 'ok'");
    check(waitForTitle("This page could not be loaded", 20000), "its post to a closed port fails");
    page = shownPage();
    check(page.buttons == "Back to the lessons" && page.focused == "Back to the lessons" &&
              contains(page.text, "does not send the form again"),
          "the page offers only the way back (" + page.buttons + ")");
    pressKey(GDK_KEY_Return);
    check(waitForPage(home), "which leads to the home page");

    // A port the web view may not use (9, "discard"): the page says so,
    // rather than leaving the window as it was.
    loadURLForTest("http://127.0.0.1:9/lessons");
    check(waitForTitle("This page could not be loaded") && contains(shownPage().text, "http://127.0.0.1:9/lessons") &&
              contains(shownPage().text, "kept for other services"),
          "a page at a port the web view may not use says so (" + shownPage().text + ")");
    pressKey(GDK_KEY_Tab);
    pressKey(GDK_KEY_Return);
    check(waitForPage(home) && ownPageGone(), "Back to the lessons shows the home page");

    // A "vlone:" link while the take is held: the take is kept, the page
    // says the content waits; it opens once the take is sent.
    stopSite();
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(waitForTitle("Your take was not sent"), "the site down: the take is not sent");
    const std::string droppedLine = "the take that was not sent is dropped";
    const size_t dropped = occurrences(outputText(), droppedLine);
    app->handleCustomUrl("vlone://open?id=56");
    check(pumpUntil([] { return contains(shownPage().text, "A link asked for content 56"); }, 20000),
          "a link while the take is held: the page says its content waits");
    check(controller->holdsTake() && occurrences(outputText(), droppedLine) == dropped && !reportValue("56"),
          "the take is kept and the content waits");
    check(restartSite(), "the site starts again");
    pressKey(GDK_KEY_Return);
    check(pumpUntil([] { return resultPosts().size() == 1; }, 20000), "Send again sends the take");
    check(pollUntil([] { return reportValue("56"); }, 20000) && !controller->holdsTake(),
          "then the content the link asked for opens at the home page");
    check(resultPosts().size() == 1, "the take was sent once, counted once the content opened (" +
                                         std::to_string(resultPosts().size()) + " posts)");

    // Going back never sent a take again, not even with the view's page
    // cache off (as under memory pressure).
    WebKitSettings* settings = webkit_web_view_get_settings(webView());
    webkit_settings_set_enable_page_cache(settings, FALSE);
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(waitForPage(result, 20000) && !controller->holdsTake(), "a take is answered with the result page");
    loadAndCommit(home);
    check(waitForPage(home), "then the home page");
    const size_t postsBefore = resultPosts().size();
    const std::string refusedLine = "a step back or forward is not taken: it would post a take again";
    const size_t refusals = occurrences(outputText(), refusedLine);
    webkit_web_view_go_back(webView());
    check(pumpUntil([&] { return occurrences(outputText(), refusedLine) > refusals; }),
          "going back to the take's answer is turned away");
    check(resultPosts().size() == postsBefore, "going back posts the take not again (" +
                                                   std::to_string(resultPosts().size() - postsBefore) + " posts)");
    webkit_settings_set_enable_page_cache(settings, TRUE);

    // A page not answered within a few seconds: the view says what it
    // waits for, and the page shows once it comes.
    s_site.script(R"({"/media/late.html": {"hold": true}})");
    writeMedia("late.html", "<!DOCTYPE html><html><head><title>Late</title></head><body>late</body></html>");
    loadURLForTest(root + "media/late.html");
    check(waitForTitle("Waiting for " + host + "\xE2\x80\xA6"), "a page that keeps the view waiting: the window says it waits");
    drawnNow = waitForPageDrawn(&drawn);
    check(drawnNow, "and draws it (" + drawn + ")");
    page = shownPage();
    check(page.buttons == "Back to the lessons" && page.focused == "Back to the lessons" &&
              webkit_web_view_is_loading(webView()),
          "with Back to the lessons, the load going on (" + page.buttons + ")");
    s_site.script("{}");
    check(waitForTitle("Late") && ownPageGone(), "the page shows once it comes, the waiting page gone");

    // The site takes the post and never answers: after the wait the page
    // offers the way back, saying the take may still reach the site.
    s_site.script(R"({"/result.php": {"hang": true}})");
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(pumpUntil([] { return contains(shownPage().text, "has not answered yet"); }, 40000),
          "a post unanswered for 20 s: the page says the site has not answered yet");
    page = shownPage();
    check(contains(page.text, "Your take may still reach the site") && page.buttons == "Back to the lessons",
          "and offers Back to the lessons (" + page.buttons + ")");
    drawnNow = waitForPageDrawn(&drawn);
    check(drawnNow, "the window draws the way out (" + drawn + ")");
    check(clickPageButton("Back to the lessons"), "a click of the mouse on Back to the lessons");
    s_site.script("{}");
    check(waitForPage(home) && !controller->holdsTake() && ownPageGone(),
          "leads to the home page and lets the take go");

    // Presses while a retry loads: a second and a third Return are
    // ignored, and the page asked for shows with no further press, asked
    // for once.
    stopSite();
    launchGame();
    app->HideEngineWithURL(root + "media/page.html");
    check(waitForTitle("This page could not be loaded"), "a page with the site down cannot be loaded");
    writeMedia("page.html", "<!DOCTYPE html><html><head><title>Page</title></head><body>page</body></html>");
    check(restartSite(), "the site starts again, holding the page");
    s_site.script(R"({"/media/page.html": {"hold": true}})");
    const auto pageAsked = [] {
        const std::vector<vltest::FakeRequest> requests = pageRequests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const vltest::FakeRequest& r) { return r.path == "/media/page.html"; });
    };
    const std::string triedLine = "WebViewController: " + root + "media/page.html is tried again";
    const size_t tried = occurrences(outputText(), triedLine);
    pressKey(GDK_KEY_Return);
    check(pumpUntil([&] { return occurrences(outputText(), triedLine) > tried; }), "Return tries again");
    check(pollUntil([&] { return pageAsked() == 1; }), "Try again asks for the page");
    // The second and third press come while the site holds the page.
    pressKey(GDK_KEY_Return);
    runPending();
    pressKey(GDK_KEY_Return);
    runPending();
    check(shownPage().buttons == "Trying again\xE2\x80\xA6|Back to the lessons",
          "the page says that it tries again (" + shownPage().buttons + ")");
    s_site.script("{}");
    check(waitForTitle("Page") && ownPageGone(), "the page shows with no further press");
    check(pageAsked() == 1, "asked for once (" + std::to_string(pageAsked()) + ")");

    // Back to the lessons while a retry loads replaces it.
    stopSite();
    app->HideEngineWithURL(root + "media/page.html");
    check(waitForTitle("This page could not be loaded"), "the page fails again with the site down");
    check(restartSite(), "the site starts again, holding the page");
    s_site.script(R"({"/media/page.html": {"hold": true}})");
    pressKey(GDK_KEY_Return);
    check(pollUntil([&] { return pageAsked() == 1; }), "Try again asks for the page");
    pressKey(GDK_KEY_Tab);
    pressKey(GDK_KEY_Return);
    check(waitForPage(home) && ownPageGone(), "Back to the lessons during the retry shows the home page");
    s_site.script("{}");

    // The site answering well again, Send again (Return) posts the take
    // kept after one post once more, and its answer shows.
    const auto sendAgainPostsOnceMore = [&](size_t postsBefore) {
        s_site.script("{}");
        pressKey(GDK_KEY_Return);
        check(pumpUntil([controller] { return !controller->holdsTake(); }) && waitForPage(result) && ownPageGone(),
              "Send again: the site's answer shows and the take is released");
        check(resultPosts().size() == postsBefore + 2,
              "one post more (" + std::to_string(resultPosts().size() - postsBefore) + ")");
    };

    // A take address the engine rewrites (a dot segment) answered 500: the
    // take is kept, its page names the lesson and the score; Send again
    // posts it once more.
    GameScenes titled = builtInGameScenes();
    titled.scoreGameTitle = [] { return std::string("Study in A Minor"); };
    setGameScenes(std::move(titled));
    sent = resultPosts().size();
    s_site.script(R"({"/result.php": {"status": 500}})");
    launchGame();
    webViewCallback.gameExitedWithPost(root + "media/../result.php", body + "&assessment=1");
    check(waitForTitle("Your take of Study in A Minor, 93 %, was not sent"),
          "a take posted to an address with a dot segment, answered 500, is not sent (\"" + shownPage().title +
              "\")");
    check(controller->holdsTake() && resultPosts().size() == sent + 1, "the take is kept after one post");
    sendAgainPostsOnceMore(sent);
    restoreGameScenes();
    for (const vltest::FakeRequest& post : resultPosts()) {
        const auto referer = post.headers.find("Referer");
        check(referer == post.headers.end(), "a take's post says nothing of the page that sent it (" +
                                                 (referer == post.headers.end() ? std::string("no Referer")
                                                                                : referer->second) +
                                                 ")");
    }

    // A redirect that keeps the method (307) to a closed port: the take's
    // post failed there; it is kept, and Send again posts it once more.
    sent = resultPosts().size();
    s_site.script(R"({"/result.php": {"redirect": ")" + closedTarget + R"(", "status": 307}})");
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(waitForTitle("Your take was not sent"), "a 307 to a closed port: the take is not sent");
    check(contains(shownPage().text, "The lesson site at 127.0.0.1:" + std::to_string(closedPort) +
                                         " could not be reached") &&
              !contains(shownPage().text, host),
          "its page names the address that failed, the 307's target (" + shownPage().text + ")");
    check(controller->holdsTake() && resultPosts().size() == sent + 1, "the take is kept after one post");
    sendAgainPostsOnceMore(sent);

    // The web view's process ends while a take's post waits for the site:
    // the take may have arrived; Send again posts it once more.
    sent = resultPosts().size();
    s_site.script(R"({"/result.php": {"hang": true}})");
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(pumpUntil([&] { return resultPosts().size() == sent + 1; }), "the take's post reaches the site");
    check(killWebProcesses() > 0, "the web view's process is killed");
    check(waitForTitle("Your take may not have arrived"), "the take's page says it may not have arrived");
    drawnNow = waitForPageDrawn(&drawn);
    check(drawnNow, "the window draws it (" + drawn + ")");
    check(controller->holdsTake() && shownPage().buttons == "Send again|Back to the lessons",
          "the take is kept, with Send again");
    sendAgainPostsOnceMore(sent);
    // With nothing held: the page that showed could not be loaded, and Try
    // again shows it.
    check(killWebProcesses() > 0, "the web view's process is killed again");
    check(waitForTitle("This page could not be loaded"), "the page that showed could not be loaded");
    check(contains(shownPage().text, "result.php"), "naming it (" + shownPage().text + ")");
    pressKey(GDK_KEY_Tab);
    pressKey(GDK_KEY_Return);
    check(waitForPage(home) && ownPageGone(), "Back to the lessons shows the home page");

    // A certificate the web view does not accept.
    std::string cert, key, error;
    vltest::FakeLessonSite secure;
    if (vltest::FakeLessonSite::makeSelfSignedCertificate(s_scratch, cert, key, &error) &&
        secure.start({.folder = s_scratch + "/secure-site", .tlsCert = cert, .tlsKey = key}, &error)) {
        launchGame();
        webViewCallback.gameExitedWithPost(secure.root() + "result.php", body);
        check(waitForTitle("Your take was not sent"), "a post to a site whose certificate is refused is not sent");
        check(contains(shownPage().text, "certificate"), "and the page says the certificate was not accepted");
        secure.stop();
    } else {
        std::printf("driver: the certificate case is left out: %s\n", error.c_str());
    }

    // Quit while a take is held asks first, Cancel (the default, Return)
    // keeps the take; with nothing held nothing is asked (the scenario's
    // end). Quit then ends the application.
    stopSite();
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(waitForTitle("Your take was not sent") && controller->holdsTake(), "a take not sent is held");
    app->terminate();
    check(pumpUntil([app] { return app->quitQuestion() != nullptr; }) &&
              quitQuestionText() == "Your take has not been sent. Quit anyway?",
          "Quit asks first (\"" + quitQuestionText() + "\")");
    GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(app->quitQuestion()), GTK_RESPONSE_CANCEL);
    check(cancel && gtk_widget_has_default(cancel) && gtk_widget_is_focus(cancel) &&
              gtk_style_context_has_class(gtk_widget_get_style_context(cancel), GTK_STYLE_CLASS_SUGGESTED_ACTION),
          "Cancel shows as the default: it holds the default and the focus, marked as the suggested answer");
    pressKeyIn(app->quitQuestion(), GDK_KEY_Return);
    check(pumpUntil([app] { return app->quitQuestion() == nullptr; }) && controller->holdsTake() &&
              app->window() && gtk_widget_get_visible(GTK_WIDGET(app->window())),
          "Return answers Cancel: the window stays and the take is kept");
    check(shownPage().title == "Your take was not sent" && ownPageShown(), "its page still shows");
    app->terminate();
    check(pumpUntil([app] { return app->quitQuestion() != nullptr; }), "Quit asks again");
    // The button a click or its key activates (the keyboard's focus moves
    // are not delivered to a dialog by synthesized keys here).
    GtkWidget* quit = gtk_dialog_get_widget_for_response(GTK_DIALOG(app->quitQuestion()), GTK_RESPONSE_ACCEPT);
    check(quit && GTK_IS_BUTTON(quit) && std::string(gtk_button_get_label(GTK_BUTTON(quit))) == "_Quit",
          "the question's other button is Quit");
    if (quit)
        gtk_widget_activate(quit);
    check(pumpUntil([app] { return app->window() == nullptr; }), "Quit closes the window");
}

// ---------------------------------------------------------------- the take's hand-over

// One key event of the main window, as the keyboard delivers it (a key
// held down sends its presses again and again, and one release at the
// end).
void sendKeyEvent(GdkEventType type, guint keyval)
{
    vltest::sendKeyEvent(mainGdkWindow(), type, keyval);
}

// How often the page's button was clicked (its "clicked" signal).
int s_clicks = 0;

void countClick(GtkButton*, gpointer)
{
    ++s_clicks;
}

// The take handed over in the ways the site and the engine may end it: a
// 303 to a page the site holds, the page's process killed while Try again
// waits, a post stopped from outside, and Return held down.
void scenarioHandOver()
{
    NSAppDelegate* app = delegate();
    WebViewController* controller = app->webViewController();
    const std::string root = s_site.root();
    const std::string result = root + "result.php";
    const std::string home = root + "vlone/";
    const std::string answer = root + "media/answer.html";
    const std::string host = "127.0.0.1:" + std::to_string(s_site.port());
    const std::string waiting = "Waiting for " + host + "\xE2\x80\xA6";
    // A practice take, named as its result screen showed it.
    const std::string body = "userid=u&songid=12&score=64&assessment=0&notebynote=0_1_0.1000";
    GameScenes titled = builtInGameScenes();
    titled.scoreGameTitle = [] { return std::string("Ode to Joy"); };
    setGameScenes(std::move(titled));
    writeMedia("answer.html", "<!DOCTYPE html><html><head><title>Answer</title></head><body>answer</body></html>");
    writeMedia("page.html", "<!DOCTYPE html><html><head><title>Page</title></head><body>page</body></html>");
    const auto asked = [](const std::string& path) {
        const std::vector<vltest::FakeRequest> requests = pageRequests();
        return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
                                                 [&path](const vltest::FakeRequest& r) { return r.path == path; }));
    };
    std::string drawn;

    // A 303 answering the take's post, to a page the site holds: the site
    // has the take, which is let go; its page is waited for as any page of
    // the site, the waiting page offering the way back. The first time the
    // player takes it; the second time the site lets the page go.
    for (const bool goBack : {true, false}) {
        const std::string round = goBack ? " (the way back taken)" : " (the page let go)";
        s_site.script(R"({"/result.php": {"redirect": "/media/answer.html", "status": 303},
                          "/media/answer.html": {"hold": true}})");
        const size_t sent = resultPosts().size();
        const size_t answers = asked("/media/answer.html");
        launchGame();
        webViewCallback.gameExitedWithPost(result, body);
        check(pollUntil([&] { return resultPosts().size() == sent + 1 && asked("/media/answer.html") == answers + 1; }),
              "the take's post reaches the site, and its redirect's target is asked for" + round);
        check(pumpUntil([controller] { return !controller->holdsTake(); }), "the site's 303 lets the take go" + round);
        const bool waited =
            pumpUntil([&] { return shownPage().title == waiting && shownPage().buttons == "Back to the lessons"; });
        check(waited, "the window waits for the target with the waiting page and its way back (" + shownPage().title +
                          "; " + shownPage().buttons + ")" + round);
        check(contains(shownPage().text, "Your take of Ode to Joy, 64 %, has reached the lesson site.") &&
                  contains(shownPage().text, "has not answered yet"),
              "saying that the site has the take (" + shownPage().text + ")");
        const bool waitDrawn = waitForPageDrawn(&drawn);
        check(waitDrawn && shownPage().focused == "Back to the lessons",
              "the window draws it, the way back focused (" + drawn + "; " + shownPage().focused + ")" + round);
        if (goBack) {
            pressKey(GDK_KEY_Return);
            check(waitForPage(home) && ownPageGone(), "Back to the lessons shows the home page");
            s_site.script("{}");
        } else {
            s_site.script("{}");
            check(waitForTitle("Answer") && ownPageGone() && currentUri() == answer,
                  "released, the page the site answered with shows, the waiting page gone");
        }
        check(resultPosts().size() == sent + 1 && !controller->holdsTake(),
              "the take was posted once (" + std::to_string(resultPosts().size() - sent) + ")" + round);
    }

    // The page's process killed while Try again waits for a page the site
    // holds: the page shows again, saying when it tried and why, and Try
    // again works.
    stopSite();
    app->HideEngineWithURL(root + "media/page.html");
    check(waitForTitle("This page could not be loaded"), "a page with the site down cannot be loaded");
    check(restartSite(), "the site starts again, holding the page");
    s_site.script(R"({"/media/page.html": {"hold": true}})");
    const size_t pages = asked("/media/page.html");
    pressKey(GDK_KEY_Return);
    check(pollUntil([&] { return asked("/media/page.html") == pages + 1; }), "Try again asks for the page");
    check(shownPage().buttons == "Trying again\xE2\x80\xA6|Back to the lessons",
          "the page says that it tries again (" + shownPage().buttons + ")");
    check(killWebProcesses() > 0, "the web view's process is killed while the site holds the page");
    const bool shownAgain = pumpUntil([] {
        const ShownPage page = shownPage();
        return page.title == "This page could not be loaded" && page.buttons == "Try again|Back to the lessons";
    });
    check(shownAgain, "the page shows again with Try again (" + shownPage().buttons + ")");
    check(contains(shownPage().text, "Tried again at ") &&
              contains(shownPage().text, ": the page's process ended unexpectedly."),
          "saying when it tried again and that the page's process ended (" + shownPage().text + ")");
    bool drawnNow = waitForPageDrawn(&drawn);
    check(drawnNow && shownPage().focused == "Try again", "the window draws it, Try again focused (" + drawn + ")");
    s_site.script("{}");
    pressKey(GDK_KEY_Return);
    const bool loaded = waitForTitle("Page") && ownPageGone();
    check(loaded && asked("/media/page.html") == pages + 2,
          "Try again loads the page (" + std::to_string(asked("/media/page.html") - pages) + " requests)");

    // A take's post stopped from outside: the take is kept, with the page
    // saying that it may not have arrived; Send again posts it once.
    s_site.script(R"({"/result.php": {"hang": true}})");
    size_t sent = resultPosts().size();
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(pollUntil([&] { return resultPosts().size() == sent + 1; }), "the take's post reaches the site");
    check(controller->handOverState() == SiteHandOver::State::TakePosted, "its answer is awaited");
    webkit_web_view_stop_loading(webView());
    const bool kept = waitForTitle("Your take of Ode to Joy, 64 %, may not have arrived");
    check(kept, "the post stopped from outside: the take's page says it may not have arrived (" + shownPage().title +
                    ")");
    check(controller->holdsTake() && shownPage().buttons == "Send again|Back to the lessons" &&
              contains(shownPage().text, "its sending was stopped before the site answered"),
          "the take is kept, with Send again and Back to the lessons (" + shownPage().text + ")");
    drawnNow = waitForPageDrawn(&drawn);
    check(drawnNow && shownPage().focused == "Send again", "the window draws it, Send again focused (" + drawn + ")");
    s_site.script("{}");
    pressKey(GDK_KEY_Return);
    check(pumpUntil([controller] { return !controller->holdsTake() && !ownPageShown(); }) && waitForPage(result),
          "Send again: the site's answer shows and the take is released");
    check(pollUntil([&] { return resultPosts().size() >= sent + 2; }), "Send again's post reaches the site");
    // Nothing more is posted: the main loop runs a while and no post comes.
    pumpFor(500);
    check(resultPosts().size() == sent + 2, "Send again posted the take once (" +
                                                std::to_string(resultPosts().size() - sent - 1) + ")");

    // Return held down on Send again: the key's presses come one after the
    // other with no main-loop run between them, then its release; and a
    // key pressed and released five times as fast. Each is one action.
    for (const bool held : {true, false}) {
        const std::string how = held ? "Return held down" : "five quick Returns";
        stopSite();
        launchGame();
        webViewCallback.gameExitedWithPost(result, body);
        check(waitForTitle("Your take of Ode to Joy, 64 %, was not sent"), "the site down: the take is not sent");
        drawnNow = waitForPageDrawn(&drawn);
        check(drawnNow && shownPage().focused == "Send again", "Send again focused (" + drawn + ")");
        check(restartSite(), "the site starts again");
        sent = resultPosts().size();
        GtkWidget* sendAgain = pageView()->buttonLabelled("Send again");
        s_clicks = 0;
        if (sendAgain)
            g_signal_connect(sendAgain, "clicked", G_CALLBACK(countClick), nullptr);
        for (int press = 0; press < 5; ++press) {
            sendKeyEvent(GDK_KEY_PRESS, GDK_KEY_Return);
            if (!held)
                sendKeyEvent(GDK_KEY_RELEASE, GDK_KEY_Return);
        }
        if (held)
            sendKeyEvent(GDK_KEY_RELEASE, GDK_KEY_Return);
        const int clicks = s_clicks;
        check(held ? clicks == 1 : clicks == 5,
              how + ": the button was pressed " + std::to_string(clicks) + " times before the main loop ran");
        check(waitForPage(result) && !controller->holdsTake() && ownPageGone(),
              how + ": the take is sent and its answer shows");
        check(pollUntil([&] { return resultPosts().size() >= sent + 1; }), how + ": the take's post reaches the site");
        // Nothing more is posted: the main loop runs a while and no post comes.
        pumpFor(500);
        check(resultPosts().size() == sent + 1,
              how + ": one action, the take posted once (" + std::to_string(resultPosts().size() - sent) + ")");
    }
    restoreGameScenes();
}

// The take's hand-over where the web engine says nothing: a 303 answering
// the take that it follows to a port kept for other services without a
// word, a load started in place of the page posting the take, a history
// step that drops that page, a page's call loading a page while the take
// is on its way, and the game's picture giving way at once to the page a
// stopped post and the page's process ending leave.
void scenarioHandOverUnsaid()
{
    NSAppDelegate* app = delegate();
    WebViewController* controller = app->webViewController();
    const std::string root = s_site.root();
    const std::string result = root + "result.php";
    const std::string home = root + "vlone/";
    const std::string page = root + "media/page.html";
    const std::string body = "userid=u&songid=12&score=64&assessment=0&notebynote=0_1_0.1000";
    GameScenes titled = builtInGameScenes();
    titled.scoreGameTitle = [] { return std::string("Ode to Joy"); };
    setGameScenes(std::move(titled));
    writeMedia("page.html", "<!DOCTYPE html><html><head><title>Page</title></head><body>page</body></html>");
    const std::string notSent = "Your take of Ode to Joy, 64 %, was not sent";
    std::string drawn;

    // A 303 to a port the web view may not use: the engine fails the post
    // at the target and tells nothing of the redirect. The site has the
    // take: it is let go once, the target's failure page says so, and its
    // Try again (Return) never posts the take again.
    const std::string refused = "http://127.0.0.1:1/thanks.html";
    s_site.script(R"({"/result.php": {"redirect": ")" + refused + R"(", "status": 303}})");
    size_t sent = resultPosts().size();
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(waitForTitle("This page could not be loaded"), "a 303 to port 1: its target could not be loaded");
    ShownPage shown = shownPage();
    check(contains(shown.text, "Your take of Ode to Joy, 64 %, has reached the lesson site.") &&
              contains(shown.text, "The page at 127.0.0.1:1 could not be loaded") && contains(shown.text, refused),
          "the page names the target and says that the take reached the site (" + shown.text + ")");
    check(shown.buttons == "Try again|Back to the lessons" && shown.focused == "Try again",
          "with Try again, focused, and Back to the lessons (" + shown.buttons + ")");
    check(!controller->holdsTake() && resultPosts().size() == sent + 1, "the take is let go after one post (" +
                                                                            std::to_string(resultPosts().size() - sent) +
                                                                            ")");
    check(contains(outputText(), "WebViewController: the site answered the take's post with a redirect to " + refused),
          "the output says that the site answered with a redirect");
    bool drawnNow = waitForPageDrawn(&drawn);
    check(drawnNow, "the window draws the page (" + drawn + ")");
    for (int press = 1; press <= 2; ++press) {
        const std::string tried = "WebViewController: " + refused + " is tried again";
        const size_t before = occurrences(outputText(), tried);
        pressKey(GDK_KEY_Return);
        check(pumpUntil([&] {
                  return occurrences(outputText(), tried) > before && shownPage().buttons == "Try again|Back to the lessons";
              }),
              "Return tries the target again (" + std::to_string(press) + ")");
        check(contains(shownPage().text, "Tried again at ") && contains(shownPage().text, "has reached the lesson site."),
              "and the page says when, still saying that the take arrived (" + shownPage().text + ")");
        check(resultPosts().size() == sent + 1, "Return posts nothing (" +
                                                    std::to_string(resultPosts().size() - sent) + " posts)");
    }
    s_site.script("{}");
    pressKey(GDK_KEY_Tab);
    pressKey(GDK_KEY_Return);
    check(waitForPage(home) && ownPageGone(), "Back to the lessons shows the home page");

    // A load started right after the take is handed to the view (a link,
    // a script of the page beneath): the engine drops the page posting the
    // take without a word. The take never went out: the page says it was
    // not sent, with Send again, which posts it once.
    sent = resultPosts().size();
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    loadURLForTest(page);
    const bool notSentShown = waitForTitle(notSent);
    shown = shownPage();
    check(notSentShown, "a load in place of the page posting the take: the take was not sent (\"" + shown.title +
                            "\")");
    check(contains(shown.text, "Your take did not go out to the lesson site") &&
              contains(shown.text, "page.html was loaded in place of the page that sends it") &&
              !contains(shown.text, "may"),
          "saying that it did not go out, never that it may arrive (" + shown.text + ")");
    check(shown.buttons == "Send again|Back to the lessons" && shown.focused == "Send again",
          "with Send again, focused (" + shown.buttons + ")");
    drawnNow = waitForPageDrawn(&drawn);
    check(drawnNow && app->isGlViewHidden(), "the window draws it over the game's picture (" + drawn + ")");
    check(controller->holdsTake() && resultPosts().size() == sent, "the take is kept, never posted");
    pressKey(GDK_KEY_Return);
    check(pollUntil([&] { return resultPosts().size() >= sent + 1; }), "Send again posts the take");
    check(waitForPage(result) && !controller->holdsTake() && ownPageGone(), "the site's answer shows");
    // Nothing more is posted: the main loop runs a while and no post comes.
    pumpFor(500);
    check(resultPosts().size() == sent + 1, "the take posted once (" + std::to_string(resultPosts().size() - sent) +
                                                ")");

    // A step back at once: turned away, and the engine drops the page
    // posting the take with it, saying nothing. Once the take's wait has
    // passed with no post seen, the take was not sent, with Send again. (If
    // the page posts it all the same, its answer shows.)
    loadAndCommit(page);
    sent = resultPosts().size();
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    webkit_web_view_go_back(webView());
    const bool ended = pumpUntil(
        [&] {
            return (shownPage().title == notSent && contains(shownPage().text, "it was not posted within 20 s")) ||
                   (!controller->holdsTake() && resultPosts().size() == sent + 1);
        },
        45000);
    const bool dropped = controller->holdsTake();
    check(ended, "a step back right after the take is handed over: the take ends posted, or not sent (" +
                     shownPage().title + "; " + shownPage().buttons + ")");
    if (dropped) {
        std::printf("driver: the step back dropped the page posting the take\n");
        check(shownPage().buttons == "Send again|Back to the lessons" && resultPosts().size() == sent,
              "not sent: Send again offered, nothing posted");
        pressKey(GDK_KEY_Return);
        check(pollUntil([&] { return resultPosts().size() >= sent + 1; }) && waitForPage(result),
              "Send again posts it, and its answer shows");
    } else {
        std::printf("driver: the page posting the take posted it despite the step back\n");
    }
    // Nothing more is posted: the main loop runs a while and no post comes.
    pumpFor(500);
    check(resultPosts().size() == sent + 1, "the take posted once (" + std::to_string(resultPosts().size() - sent) +
                                                ")");

    // A page's call that loads a page while the take is on its way (the
    // page posting it calls "RemoveLocalFiles"): nothing is loaded, and the
    // take's answer shows once the site gives it.
    s_site.script(R"({"/result.php": {"hold": true}})");
    sent = resultPosts().size();
    launchGame();
    webViewCallback.gameExitedWithPost(result, body);
    check(pollUntil([&] { return resultPosts().size() == sent + 1; }) &&
              controller->handOverState() == SiteHandOver::State::TakePosted,
          "the take's post reaches the site, its answer held");
    const std::string refusedLoad = "offline.html is not loaded: a take is on its way to the site";
    evaluate("window.stonebright.RemoveLocalFiles(1); 'called'");
    check(pumpUntil([&] { return contains(outputText(), refusedLoad); }),
          "a page's call to load a page is refused while the take is on its way");
    s_site.script("{}");
    check(waitForPage(result) && !controller->holdsTake() && ownPageGone(),
          "the take's answer shows, the take let go");
    check(resultPosts().size() == sent + 1 && evaluate("document.title") == "Result",
          "after one post, the result page in the view");

    // A post stopped, and the page's process ending, while the site holds
    // the take's answer: the take's page is drawn over the game's picture
    // at once, not after the picture's wait.
    const std::string waitLine = kGaveWayToWait;
    const std::string askLine = kGaveWayToAsk;
    for (const bool kill : {false, true}) {
        const std::string how = kill ? "the page's process ended" : "the post stopped";
        s_site.script(R"({"/result.php": {"hang": true}})");
        sent = resultPosts().size();
        launchGame();
        webViewCallback.gameExitedWithPost(result, body);
        check(pollUntil([&] { return resultPosts().size() == sent + 1; }), how + ": the take's post reaches the site");
        check(!app->isGlViewHidden() && app->isGlViewHidePending(), how + ": the game's picture stays meanwhile");
        const size_t waits = occurrences(outputText(), waitLine);
        const size_t asks = occurrences(outputText(), askLine);
        const gint64 at = g_get_monotonic_time();
        if (kill)
            check(killWebProcesses() > 0, "the web view's process is killed");
        else
            webkit_web_view_stop_loading(webView());
        drawnNow = waitForPageDrawn(&drawn);
        const long long afterMs = (g_get_monotonic_time() - at) / 1000;
        std::printf("driver: %s: the take's page drawn %lld ms later\n", how.c_str(), afterMs);
        check(drawnNow && shownPage().title == "Your take of Ode to Joy, 64 %, may not have arrived",
              how + ": the take's page is drawn over the game's picture (" + drawn + ")");
        check(occurrences(outputText(), askLine) > asks &&
                  occurrences(outputText(), waitLine) == waits,
              how + ": the game's view gave way to the page asking the player, not to its wait");
        s_site.script("{}");
        pressKey(GDK_KEY_Tab);
        pressKey(GDK_KEY_Return);
        check(waitForPage(home) && ownPageGone() && !controller->holdsTake(),
              how + ": Back to the lessons shows the home page");
    }
    restoreGameScenes();
}

// The site down when the application starts: its home page says it could
// not be loaded, the engine starts all the same, and Try again shows the
// home page once the site is back.
void scenarioStartSiteDown()
{
    NSAppDelegate* app = delegate();
    const std::string home = "http://127.0.0.1:" + std::to_string(s_stoppedSitePort) + "/vlone/";
    check(waitForTitle("This page could not be loaded", 20000), "the home page at start says it could not be loaded");
    const ShownPage page = shownPage();
    check(contains(page.text, "127.0.0.1:" + std::to_string(s_stoppedSitePort)) && page.focused == "Try again",
          "naming the site, with Try again focused (" + page.focused + ")");
    check(pumpUntil([app] { return app->engineStarted(); }), "the engine starts all the same");
    const std::string failedLine = "WebViewController: " + home + " could not be loaded";
    const size_t failures = occurrences(outputText(), failedLine);
    pressKey(GDK_KEY_Return);
    check(pumpUntil([&] { return occurrences(outputText(), failedLine) > failures; }, 20000),
          "Try again with the site still down fails again");
    check(waitForTitle("This page could not be loaded"), "the failure page shows again");
    check(contains(shownPage().text, "Tried again at ") && contains(shownPage().text, "the connection was refused"),
          "saying when it tried again and why it failed");
    check(restartSite(), "the site starts again on its port");
    pressKey(GDK_KEY_Return);
    check(waitForPage(home), "Try again shows the home page");

    // The take not sent, Back to the lessons with the site still down (the
    // home page fails), then a link (the home page fails again): Try again
    // leads on once the site is back, and the link's content opens.
    WebViewController* controller = app->webViewController();
    // A take with the site down, then Back to the lessons: the take is
    // dropped and the home page fails.
    const auto takeNotSentThenBack = [&](size_t failedBefore) {
        stopSite();
        launchGame();
        webViewCallback.gameExitedWithPost("http://127.0.0.1:" + std::to_string(s_stoppedSitePort) + "/result.php",
                                           "score=5");
        check(waitForTitle("Your take was not sent"), "a take with the site down is not sent");
        pressKey(GDK_KEY_Tab);
        pressKey(GDK_KEY_Return);
        check(pumpUntil([&] { return occurrences(outputText(), failedLine) > failedBefore; }) &&
                  waitForTitle("This page could not be loaded") && !controller->holdsTake(),
              "Back to the lessons drops the take; the home page fails");
    };
    takeNotSentThenBack(failures + 1);
    app->handleCustomUrl("vlone://open?id=57");
    check(pumpUntil([&] { return occurrences(outputText(), failedLine) >= failures + 3; }, 20000) &&
              waitForTitle("This page could not be loaded"),
          "a link: the home page fails again");
    check(restartSite(), "the site starts again");
    pressKey(GDK_KEY_Return);
    check(waitForPage(home), "Try again shows the home page");
    check(pollUntil([] { return reportValue("57"); }), "where the link's content opens");
    check(s_site.requests().size() > 0 && resultPosts().empty(), "and nothing was posted");

    // The take not sent, Back to the lessons with the site down, then the
    // site back holding its home page and Return pressed twice, the second
    // while the home page is on its way: the home page shows, asked for once.
    takeNotSentThenBack(occurrences(outputText(), failedLine));
    check(restartSite(), "the site starts again");
    s_site.script(R"({"/vlone/": {"hold": true}})");
    const auto homeAsked = [] {
        const std::vector<vltest::FakeRequest> requests = pageRequests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const vltest::FakeRequest& r) { return r.path == "/vlone/"; });
    };
    pressKey(GDK_KEY_Return);
    check(pollUntil([&] { return homeAsked() == 1; }), "Try again asks for the home page");
    pressKey(GDK_KEY_Return);
    runPending();
    s_site.script("{}");
    check(waitForPage(home) && ownPageGone(), "the home page shows with no further press");
    check(homeAsked() == 1, "asked for once (" + std::to_string(homeAsked()) + ")");
}

// The site silent when the application starts: the window says what it
// waits for (never a bare white window) until the home page comes.
void scenarioStartSiteSilent()
{
    const std::string host = "127.0.0.1:" + std::to_string(s_site.port());
    const std::string home = s_site.root() + "vlone/";
    // The site keeps the home page back, every core of the machine kept
    // busy. The window's first picture holds the page saying what it waits
    // for: the hand-over machine put it up because the home page was asked
    // for and has not come (not after a wait of any length), so the window
    // is never bare however slow the machine. Its pixels are then read
    // while the home page is still held.
    const std::string waiting = "Waiting for " + host + "\xE2\x80\xA6";
    const FirstPicture& first = s_firstPicture;
    const bool pictured = pumpUntil([&first] { return first.drawn; });
    check(pictured && first.pageTitle == waiting && first.state == SiteHandOver::State::Starting && first.loading,
          "the window's first picture holds the page saying what it waits for, put up as the home page was asked "
          "for (\"" + first.pageTitle + "\", the machine " + SiteHandOver::nameOf(first.state) +
              (first.loading ? ", the home page loading)" : ", nothing loading)"));
    std::string drawn;
    bool drawnNow = waitForPageDrawn(&drawn);
    const bool stillWaiting = webkit_web_view_is_loading(webView()) &&
                              (delegate()->webViewController()->handOverState() == SiteHandOver::State::Starting ||
                               delegate()->webViewController()->handOverState() == SiteHandOver::State::Waiting);
    check(drawnNow && stillWaiting && shownPage().title == waiting,
          "its pixels show the waiting page while the home page is held (the machine busy: " + drawn + "; " +
              std::to_string(s_busyLoops.size()) + " busy loops)");
    std::printf("the window's first picture %lld ms after it showed; the waiting page read on the screen %lld ms "
                "after, with %zu busy loops\n",
                static_cast<long long>((first.at - s_lessonWindowMappedAt) / 1000),
                static_cast<long long>((g_get_monotonic_time() - s_lessonWindowMappedAt) / 1000), s_busyLoops.size());
    stopBusyLoops();
    // Not answered within a few seconds: the way back is offered.
    drawnNow = pumpUntil([] { return shownPage().buttons == "Back to the lessons"; }) && waitForPageDrawn(&drawn);
    check(drawnNow, "then it offers Back to the lessons, drawn (" + drawn + ")");
    const ShownPage page = shownPage();
    check(contains(page.text, "The lesson site at " + host + " has not answered yet") &&
              page.focused == "Back to the lessons" && webkit_web_view_is_loading(webView()),
          "it names the site's host, the way back focused, the load going on (" + page.text + ")");
    check(!delegate()->engineStarted() && !delegate()->host()->hasGLContext(),
          "the engine waits for the site's first page, the GL view's context too");
    // Back to the lessons asks for the home page again; the window keeps
    // saying that it waits.
    const auto homeAsked = [] {
        const std::vector<vltest::FakeRequest> requests = pageRequests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const vltest::FakeRequest& r) { return r.path == "/vlone/"; });
    };
    const auto askedBefore = homeAsked();
    pressKey(GDK_KEY_Return);
    check(pumpUntil([&] { return homeAsked() > askedBefore; }), "Back to the lessons asks for the home page again");
    drawnNow = waitForTitle(waiting) && waitForPageDrawn(&drawn);
    check(drawnNow, "and the window says again that it waits (" + drawn + ")");
    s_site.script("{}");
    check(waitForPage(home) && evaluate("document.title") == "VLOne" && ownPageGone(),
          "the home page shows once it comes, the waiting page gone");
    check(pumpUntil([] { return delegate()->engineStarted(); }), "the engine starts after it");
}

// A page of the site whose picture the site holds: the page's text and
// colour are there long before its load ends. The application's own page
// over it (the waiting page at start, the failure page after Try again)
// gives way once the page has painted, while the picture is still held,
// not at the end of its 5 s wait; and after Try again the failure page
// stays over the page until then (at its commit it still shows), and over
// a page whose document has come only in part.
const char kPicturedPage[] =
    "<!DOCTYPE html><html><head><title>Pictured</title></head>"
    "<body style=\"margin:0;background:#00ff00\"><p>A page of the site with a picture on its way.</p>"
    "<img src=\"/media/held-%s.png\" width=\"16\" height=\"16\"></body></html>";

std::string picturedPage(const char* picture)
{
    std::string page = kPicturedPage;
    page.replace(page.find("%s"), 2, picture);
    return page;
}

// The hand-over machine's own line when its wait, not the page's paint,
// took the application's page away: the view was bared before the window
// had drawn the page.
const char kPaintWaitEnded[] = "s that it painted; the page over it goes";
// Its line when the page had not said within 5 s that it painted: the
// application's page then stays until the window has drawn the page.
const char kPaintWordLate[] = "s that it painted; the page over it stays until the window has drawn it";

// What showed when a page of the site committed: its address, the title
// of the application's own page over it ("" for none) and the machine's
// state, once the commit was handled.
struct AtCommit {
    std::string uri;
    std::string title;
    SiteHandOver::State state = SiteHandOver::State::Settled;
};
std::vector<AtCommit> s_commits;

void noteCommit(WebKitWebView*, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    s_commits.push_back({currentUri(), ownPageShown() ? pageView()->page().title : "",
                         delegate()->webViewController()->handOverState()});
}

// The web view's first signal: from then on its commits are noted, after
// the application's own handler has run.
gboolean watchCommits(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    g_signal_connect_after(g_value_get_object(&values[0]), "load-changed", G_CALLBACK(noteCommit), nullptr);
    return FALSE;
}

// The commit of the address noted last, or none.
std::optional<AtCommit> commitOf(const std::string& uri)
{
    for (auto at = s_commits.rbegin(); at != s_commits.rend(); ++at) {
        if (at->uri == uri)
            return *at;
    }
    return std::nullopt;
}

std::string describe(const std::optional<AtCommit>& commit)
{
    return commit ? "\"" + commit->title + "\", the machine " + SiteHandOver::nameOf(commit->state)
                  : std::string("no commit noted");
}

// How many times the page's paint under the application's own page is
// made: on a busy machine the page may not say within the hand-over's 5 s
// that it painted, and the application's page then goes once the window
// has drawn the page instead. That is right, but it is not the page's word
// the part is after: the moment is made again (another load of the same
// page), a bounded number of times. The application's page going before
// the window has drawn the page, or the window not showing the page once
// it has gone, fails the part at whichever try (at the try that painted,
// the caller looks at the window).
constexpr int kPaintTries = 3;

// One part of the paint test, tried up to kPaintTries times: `make` brings
// a load of `uri` on its way under the application's page titled `over`,
// its picture (`picture`, a path of the site) held, and says how many
// requests for the picture the site had logged before; false when it could
// not. The page's commit shows the application's page still over it, and
// that page goes once the page has painted, while the picture is still
// held, never at the end of the hand-over's wait, and at a try made again
// the window then shows the page; its lines are counted from the try's own
// start. True once a try has painted.
bool paintsUnder(const std::string& part, const std::string& over, const std::string& picture,
                 const std::function<bool(int attempt, const std::string& uri, size_t& askedBefore)>& make,
                 const std::string& base)
{
    const auto picturesAsked = [&picture] {
        size_t asked = 0;
        for (const vltest::FakeRequest& r : pageRequests())
            asked += r.path == picture;
        return asked;
    };
    for (int attempt = 1; attempt <= kPaintTries; ++attempt) {
        // A try after the first loads the page at an address of its own, so
        // that nothing of the try before (its commit, a cached document)
        // stands for it.
        const std::string uri = attempt == 1 ? base : base + "?try=" + std::to_string(attempt);
        const std::string tried = " (try " + std::to_string(attempt) + " of " + std::to_string(kPaintTries) + ")";
        const size_t outputFrom = outputText().size();
        s_commits.clear();
        size_t askedBefore = 0;
        if (!make(attempt, uri, askedBefore))
            return false;
        if (!check(pumpUntil([&uri] { return commitOf(uri).has_value(); }), part + ": the page commits" + tried))
            return false;
        const std::optional<AtCommit> atCommit = commitOf(uri);
        if (!check(atCommit && atCommit->title == over && atCommit->state == SiteHandOver::State::Painting,
                   part + ": the application's page stays over it (" + describe(atCommit) + ")" + tried))
            return false;
        const bool gone = ownPageGone();
        const std::string said = outputText().substr(outputFrom);
        const bool loading = webkit_web_view_is_loading(webView());
        if (!check(occurrences(said, kPaintWaitEnded) == 0,
                   part + ": the application's page does not go before the window has drawn the page" + tried))
            return false;
        if (occurrences(said, kPaintWordLate) > 0 && attempt < kPaintTries) {
            // What the player sees once the application's page has gone at
            // a try made again: the page (its green), its picture still
            // held. The try that painted is looked at by the caller.
            std::string seen;
            const bool shown = gone && screenShows(0, 255, 0, &seen) && webkit_web_view_is_loading(webView());
            if (!check(shown, part + ": the page shows in the window while its picture is held (" + seen + ")" + tried))
                return false;
            std::printf("driver: %s: the page had not said within the hand-over's 5 s that it painted%s; the "
                        "application's page went once the window had drawn the page; the page is loaded again\n",
                        part.c_str(), tried.c_str());
            continue;
        }
        return check(gone && currentUri() == uri && loading && picturesAsked() > askedBefore,
                     part + ": the application's page gives way once the page has painted, its picture still "
                            "held (at " + currentUri() + (loading ? ", loading" : ", loaded") + ")" + tried);
    }
    return false;
}

void scenarioPaintBeforeLoad()
{
    WebViewController* controller = delegate()->webViewController();
    const std::string waiting = "Waiting for 127.0.0.1:" + std::to_string(s_site.port()) + "\xE2\x80\xA6";
    const std::string failure = "This page could not be loaded";
    std::string seen;

    // The start: the home page leads to the page, whose picture is held.
    // Made again, the page is loaded with its document held until the
    // window says that it waits for the site.
    const std::string first = s_site.root() + "media/pictured-first.html";
    const auto startAgain = [&](int attempt, const std::string& uri, size_t& askedBefore) {
        askedBefore = 0;
        if (attempt == 1)
            return true;
        s_site.script(R"({"/media/pictured-first.html": {"hold": true}, "/media/held-first.png": {"hold": true}})");
        for (const vltest::FakeRequest& r : pageRequests())
            askedBefore += r.path == "/media/held-first.png";
        controller->loadURL(uri);
        const bool waits = waitForTitle(waiting);
        s_site.script(R"({"/media/held-first.png": {"hold": true}})");
        return check(waits, "the page loaded again, the window says that it waits for the site");
    };
    if (paintsUnder("at start, the waiting page", waiting, "/media/held-first.png", startAgain, first)) {
        const bool shown = screenShows(0, 255, 0, &seen) && webkit_web_view_is_loading(webView());
        check(shown, "the page shows in the window while its picture is held (" + seen + ")");
    }
    s_site.script("{}");
    check(waitForPage(currentUri()) && pumpUntil([] { return delegate()->engineStarted(); }),
          "the picture comes, the load ends and the engine starts");

    // Try again: the page fails with the site down; the site back, holding
    // the page's picture, Try again loads it.
    const std::string again = s_site.root() + "media/pictured-again.html";
    const auto tryAgain = [&](int, const std::string& uri, size_t& askedBefore) {
        stopSite();
        controller->loadURL(uri);
        if (!check(waitForTitle(failure) && shownPage().focused == "Try again",
                   "with the site down the page could not be loaded, Try again focused"))
            return false;
        if (!check(restartSite(), "the site starts again"))
            return false;
        // The site's log starts afresh with it.
        askedBefore = 0;
        s_site.script(R"({"/media/held-again.png": {"hold": true}})");
        pressKey(GDK_KEY_Return);
        return true;
    };
    if (paintsUnder("Try again, the failure page", failure, "/media/held-again.png", tryAgain, again)) {
        const bool shown = screenShows(0, 255, 0, &seen) && webkit_web_view_is_loading(webView());
        check(shown, "the page shows in the window while its picture is held (" + seen + ")");
    }
    s_site.script("{}");
    check(waitForPage(currentUri()), "the picture comes and the load ends");

    // A page the site stops sending half-way: its first part is drawn, but
    // its document is not parsed yet, and the failure page stays over it;
    // Back to the lessons leads on.
    const std::string half = s_site.root() + "media/half-sent.html";
    stopSite();
    controller->loadURL(half);
    check(waitForTitle("This page could not be loaded"), "with the site down the next page could not be loaded");
    check(restartSite(), "the site starts again");
    s_site.script(R"({"/media/half-sent.html": {"stall_after": 2000}})");
    pressKey(GDK_KEY_Return);
    check(pumpUntil([&half] { return commitOf(half).has_value(); }), "Try again: the page commits");
    // 700 ms on, its document still not parsed, the page is still covered.
    pumpFor(700);
    const bool stays = ownPageShown() && controller->handOverState() == SiteHandOver::State::Painting;
    check(stays, std::string("while the rest of the page is awaited, the failure page stays over it (the machine ") +
                     SiteHandOver::nameOf(controller->handOverState()) + ")");
    if (!stays)
        return;
    pressKey(GDK_KEY_Tab);
    check(shownPage().focused == "Back to the lessons", "Tab: Back to the lessons (" + shownPage().focused + ")");
    pressKey(GDK_KEY_Return);
    check(waitForPage(s_site.root() + "vlone/") && ownPageGone(), "Back to the lessons: the home page shows");
}

// No lesson site configured: a local page says so and nothing is asked for.
void scenarioNoSite()
{
    check(pumpUntil([] { return evaluate("document.title") == "No lesson site"; }),
          "the web view shows the page saying no lesson site is configured (\"" + evaluate("document.title") + "\")");
    check(delegate()->webViewController()->bridge()->allowedOrigins().empty(), "the bridge serves no origin");
    check(evaluate("typeof window.stonebright") == "undefined", "the page has no \"stonebright\"");
    check(pageRequests().empty(), "nothing was asked of any site");
}

// ---------------------------------------------------------------- launches from the page

int openInSecondInstance(const std::string& url);

// The site's time-tracking requests for the action, from the log's index on.
size_t timeTracks(const std::string& action, size_t from = 0)
{
    const std::vector<vltest::FakeRequest> requests = s_site.requests();
    size_t count = 0;
    for (size_t i = from; i < requests.size(); ++i) {
        const auto found = requests[i].query.find("action");
        count += requests[i].path == "/vlone/ajax/timetrack.php" && found != requests[i].query.end() &&
                 found->second == action;
    }
    return count;
}


// Stand-ins for the score game's launcher and the tuner: each hands out one
// scene of a plain colour and notes what the launch gave it.
struct StandInGames {
    int scoreLaunches = 0;
    SCRLGameInfo lastRecord;
    CCScene* scoreScene = nullptr;
    VLGameListener* scoreListener = nullptr;
    int tunerScenes = 0;
    CCScene* tunerScene = nullptr;
    VLGameListener* tunerListener = nullptr;
    int tunerMode = -1;
};
StandInGames s_games;
// The score launches made before the window closed on a pending launch.
int s_launchesAtClose = -1;

CCScene* colouredScene(int r, int g, int b)
{
    CCScene* scene = CCScene::create();
    scene->addChild(CCLayerColor::create(ccc4(r, g, b, 255)));
    scene->retain();
    return scene;
}

void installStandInGames()
{
    GameScenes scenes;
    scenes.launchScoreGame = [](const SCRLGameInfo& record) -> CCScene* {
        ++s_games.scoreLaunches;
        s_games.lastRecord = record;
        if (!s_games.scoreScene)
            s_games.scoreScene = colouredScene(255, 0, 0);
        return s_games.scoreScene;
    };
    scenes.setScoreGameListener = [](VLGameListener* listener) { s_games.scoreListener = listener; };
    scenes.tunerScene = []() -> CCScene* {
        ++s_games.tunerScenes;
        // The layer comes back in mode 0 each time.
        s_games.tunerMode = 0;
        if (!s_games.tunerScene)
            s_games.tunerScene = colouredScene(0, 0, 255);
        return s_games.tunerScene;
    };
    scenes.setTunerListener = [](VLGameListener* listener) { s_games.tunerListener = listener; };
    scenes.setTunerMode = [](int mode) { s_games.tunerMode = mode; };
    setGameScenes(std::move(scenes));
}

// The paths of the site's requests under media/ from the index on.
std::vector<std::string> mediaRequestsFrom(size_t from)
{
    std::vector<std::string> paths;
    const std::vector<vltest::FakeRequest> requests = pageRequests();
    for (size_t i = from; i < requests.size(); ++i)
        if (requests[i].path.rfind("/media/", 0) == 0)
            paths.push_back(requests[i].path);
    return paths;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : " ") + item;
    return text;
}

// Starts a call in the page without waiting for it (the page's call may be
// held open).
void startCallInPage(const std::string& step, const std::string& method, const std::string& argumentsJson)
{
    const std::string script = "setTimeout(function () { bridgeCall(" + jsonString(step) + ", " + jsonString(method) +
                               ", " + argumentsJson + "); }, 0); 'started'";
    webkit_web_view_evaluate_javascript(webView(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool gameShown(CCScene* scene)
{
    return pumpUntil([scene] {
        return !delegate()->isGlViewHidden() && !director()->isAnimationStopped() &&
               director()->getRunningScene() == scene;
    });
}

// A game launched from the page before the first load has finished (a
// frame of the page is held): the launch starts the engine, the GL view's
// context with it, and the game shows; the load's end then starts nothing
// again.
void scenarioLaunchBeforeFirstLoad()
{
    NSAppDelegate* app = delegate();
    CCGtkHost* host = app->host();
    installStandInGames();
    const std::string page = bridgePage(s_site, "frame=/media/held.html");
    const auto frameAsked = [] {
        const std::vector<vltest::FakeRequest> requests = pageRequests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const vltest::FakeRequest& r) { return r.path == "/media/held.html"; });
    };
    check(pollUntil([&] { return currentUri() == page && frameAsked() && !ownPageShown(); }),
          "the home page leads to a test page, which shows and asks for its frame (" + currentUri() + ")");
    check(webkit_web_view_is_loading(webView()) && !app->engineStarted() && !host->hasGLContext(),
          "its load goes on; no engine, no GL context yet");

    startCallInPage("early-tuner", "LaunchTuner", "[]");
    const std::optional<vltest::FakeRequest> report = waitForReport(s_site, "early-tuner");
    check(report && field(*report, "type") == "undefined" && field(*report, "error").empty(),
          "the page's call returns (" + (report ? field(*report, "error") : std::string("no report")) + ")");
    check(gameShown(s_games.tunerScene) && s_games.tunerScenes == 1 && app->engineStarted() &&
              host->hasGLContext(),
          "the tuner runs: the launch started the engine and made the GL view's context");
    std::string seen;
    check(screenShows(0, 0, 255, &seen), "its picture covers the page (" + seen + ")");
    check(webkit_web_view_is_loading(webView()), "the first load has still not finished");

    s_site.script("{}");
    check(waitForPage(page), "the held frame comes and the first load finishes");
    const unsigned framesAfterLoad = director()->getTotalFrames();
    check(pumpUntil([framesAfterLoad] { return director()->getTotalFrames() > framesAfterLoad + 10; }) &&
              gameShown(s_games.tunerScene) && s_games.tunerScenes == 1,
          "the tuner goes on running after it: nothing started again");

    tunerCallback.gameExited();
    const BackState back = backState();
    check(allBack(back), "leaving the tuner: " + describe(back));
}

void scenarioLaunch()
{
    NSAppDelegate* app = delegate();
    WebViewController* controller = app->webViewController();
    installStandInGames();
    std::string downloads;
    narrowPath(getDownloadFolderPath(), downloads);

    // The fixture lessons under the names the launches ask for: a zml
    // lesson whose page 3 is missing (page 4 is there), a MusicXML lesson.
    const std::string fixtures = VL_FIXTURES_DIR;
    std::filesystem::create_directories(s_scratch + "/media/courses");
    const auto publish = [](const std::string& from, const std::string& name) {
        std::filesystem::copy_file(from, s_scratch + "/media/courses/" + name);
    };
    publish(fixtures + "/zml/bundle/zmlLesson.xml", "zmlLesson.xml");
    publish(fixtures + "/zml/bundle/zmlLesson1.png", "Lesson1.png");
    publish(fixtures + "/zml/bundle/zmlLesson2.png", "Lesson2.png");
    publish(fixtures + "/zml/bundle/zmlLesson2.png", "Lesson4.png");
    publish(fixtures + "/mxl/guitar.musicxml", "Cut.xml");
    publish(fixtures + "/zml/bundle/zmlLesson1.png", "Cut1.png");
    const std::string stem = s_site.root() + "media/courses/Lesson";
    const std::string zmlLaunch = "[\"u-1\", \"s-2\", \"Lesson\", " + jsonString(stem) + ", 0, 0, 1, 2, 3]";

    // A slow server (it holds a page image until the checks below are
    // done): the page's call is held, the window goes on.
    s_site.script(R"({"/media/courses/Lesson1.png": {"hold": true}})");
    showPage(bridgePage(s_site), "the test page");
    size_t seen = pageRequests().size();
    startCallInPage("launch-zml", "LaunchZML", zmlLaunch);
    check(pumpUntil([controller] { return controller->launchPending(); }), "the launch is pending");
    const gint64 pendingAt = g_get_monotonic_time();
    const unsigned long ticksBefore = ticks();
    // No game runs before the files have come: 700 ms on, none does.
    pumpFor(700);
    check(controller->launchPending() && reportCount(s_site, "launch-zml") == 0 && s_games.scoreLaunches == 0 &&
              controller->launchState() == LaunchMachine::State::FetchingShown && !app->isGlViewHidden() &&
              VLNoSoundLayer::getInstance()->screen() == VLNoSoundLayer::Screen::Fetching &&
              director()->getRunningScene() == VLNoSoundLayer::getInstance()->getOwnScene(),
          "while the files come, the page's call waits, no game runs, and the window says the lesson is fetched");
    check(contains(outputText(), "Opening Lesson: fetching the lesson, 2 of 3 files"),
          "naming the lesson and the file it fetches");
    pumpUntil([&] { return ticks() > ticksBefore + 10 || !controller->launchPending(); });
    check(ticks() > ticksBefore + 10 && controller->launchPending(),
          "and the window's main loop goes on (" + std::to_string(ticks() - ticksBefore) + " ticks)");
    // The image comes: the call returns no sooner.
    s_site.script("{}");
    const gint64 heldMs = (g_get_monotonic_time() - pendingAt) / 1000;
    std::optional<vltest::FakeRequest> report = waitForReport(s_site, "launch-zml");
    check(report && field(*report, "type") == "undefined" && field(*report, "error").empty() &&
              std::atoi(field(*report, "ms").c_str()) >= heldMs,
          "the page's call returns nothing once the game runs (" +
              (report ? field(*report, "ms") + " ms" : std::string("no report")) + ", the image held " +
              std::to_string(heldMs) + " ms)");
    check(s_games.scoreLaunches == 1 && s_games.scoreListener == &webViewCallback,
          "the launcher was asked once and webViewCallback installed");
    const SCRLGameInfo& record = s_games.lastRecord;
    check(record.contentName == "zmlLesson" && record.zmlScore && record.urlStem == stem && record.userId == "u-1" &&
              record.songId == "s-2" && record.part == 1 && record.staff == 2 && record.voice == 3 &&
              record.forceModeAssessment == -10 && record.touchYOffset == 0.0f &&
              record.bundleBase == downloads + "zmlLesson",
          "with the page's record (" + record.contentName + ", " + record.bundleBase + ")");
    check(gameShown(s_games.scoreScene), "the GL view shows the score game's scene, the animation running");
    std::string colour;
    const bool red = screenShows(255, 0, 0, &colour);
    check(red, "the game covers the page (" + colour + ")");
    check(joined(mediaRequestsFrom(seen)) ==
              "/media/courses/zmlLesson.xml /media/courses/Lesson1.png /media/courses/Lesson2.png "
              "/media/courses/Lesson3.png",
          "the score and pages 1 to 3 were asked for, page 4 never (" + joined(mediaRequestsFrom(seen)) + ")");
    namespace fs = std::filesystem;
    check(fs::is_regular_file(downloads + "zmlLesson.xml") && fs::is_regular_file(downloads + "zmlLesson1.png") &&
              fs::is_regular_file(downloads + "zmlLesson2.png") && !fs::exists(downloads + "zmlLesson3.png") &&
              !fs::exists(downloads + "zmlLesson4.png"),
          "the score and pages 1 and 2 are in the Downloads folder");
    SCRLGameInfo detected = record;
    check(detected.DetectBundleFiles() == 2 && detected.scorePath == downloads + "zmlLesson.xml",
          "where the game's bundle detection finds the score and two pages");
    webViewCallback.gameExited();
    const BackState afterGame = backState();
    check(allBack(afterGame), "leaving the game uncovers the page: " + describe(afterGame));

    // The same lesson again: only the first missing page is asked for.
    s_site.script("{}");
    seen = pageRequests().size();
    report = callInPage("launch-again", "LaunchZML", zmlLaunch);
    check(report && s_games.scoreLaunches == 2 && gameShown(s_games.scoreScene), "the second launch shows the game");
    check(joined(mediaRequestsFrom(seen)) == "/media/courses/Lesson3.png",
          "and asked only for page 3 (" + joined(mediaRequestsFrom(seen)) + ")");
    webViewCallback.gameExited();

    // A score cut short: no game starts, no file is left, nothing more is
    // fetched; the page's call is answered "failed" and the window's own
    // page says why, with Try again (the focus) and Back to the lessons.
    // Try again, once the site sends the score whole, opens the lesson.
    s_site.script(R"({"/media/courses/Cut.xml": {"truncate": 60}})");
    report = callInPage("launch-cut", "LaunchGame",
                        "[\"u\", \"s\", \"Cut\", " + jsonString(s_site.root() + "media/courses/Cut") + ", 0, 0]");
    const auto leftovers = [&downloads] {
        bool left = false;
        for (const auto& entry : fs::directory_iterator(downloads))
            left = left || entry.path().filename().string().rfind("Cut", 0) == 0;
        return left;
    };
    check(report && field(*report, "value") == "failed" && !leftovers() && s_games.scoreLaunches == 2,
          "a score transfer cut short starts no game, leaves no file and answers \"failed\" (" +
              (report ? field(*report, "value") : std::string("no report")) + ")");
    check(waitForTitle("The lesson could not be fetched"), "the window says the lesson could not be fetched");
    ShownPage failure = shownPage();
    check(contains(failure.text, "Its score could not be fetched from " + siteHostOf(s_site.root()) +
                                     ": the lesson site stopped sending it.") &&
              contains(failure.text, s_site.root() + "media/courses/Cut.xml") &&
              failure.buttons == "Try again|Back to the lessons" && failure.focused == "Try again",
          "why, the address, Try again (the focus) and Back to the lessons (" + failure.text + ")");
    // A touch on the page counts as a press once the finger leaves it: the
    // launch that failed then holds no press back any more.
    const auto touch = [](GdkEventType type) {
        GdkEvent* event = gdk_event_new(type);
        event->touch.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(webView()))));
        event->touch.sequence = reinterpret_cast<GdkEventSequence*>(GINT_TO_POINTER(7));
        event->touch.emulating_pointer = FALSE;
        event->touch.time = GDK_CURRENT_TIME;
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(webView())));
        gdk_event_set_device(event, gdk_seat_get_pointer(seat));
        gtk_widget_event(GTK_WIDGET(webView()), event);
        gdk_event_free(event);
    };
    check(controller->launchState() == LaunchMachine::State::Failed,
          std::string("the launch failed (") + LaunchMachine::nameOf(controller->launchState()) + ")");
    touch(GDK_TOUCH_BEGIN);
    check(controller->launchState() == LaunchMachine::State::Failed, "a touch that has not ended is no press yet");
    touch(GDK_TOUCH_END);
    check(controller->launchState() == LaunchMachine::State::Idle, "a touch's end is a press on the page");
    s_site.script("{}");
    pressKey(GDK_KEY_Return);
    check(pumpUntil([] { return s_games.scoreLaunches == 3 && gameShown(s_games.scoreScene); }) && !ownPageShown(),
          "Try again fetches the lesson and opens it");
    detected = s_games.lastRecord;
    check(detected.contentName == "Cut" && !detected.zmlScore && detected.DetectBundleFiles() >= 0 &&
              fs::is_regular_file(downloads + "Cut.xml") && fs::is_regular_file(downloads + "Cut1.png"),
          "with its score and page in the Downloads folder");
    webViewCallback.gameExited();

    // A file: stem fetches nothing; the launch goes on with the folder's files.
    s_site.script("{}");
    seen = pageRequests().size();
    report = callInPage("launch-file", "LaunchZML", "[\"u\", \"s\", \"Lesson\", \"file:///etc/Lesson\", 0, 0]");
    check(report && mediaRequestsFrom(seen).empty() && s_games.scoreLaunches == 4 &&
              s_games.lastRecord.contentName == "zmlLesson" && gameShown(s_games.scoreScene),
          "a file: stem downloads nothing and the game runs");
    check(outputText().find("LaunchGame: the lesson's address is not an http or https address; nothing is "
                            "downloaded") != std::string::npos,
          "with its line");

    // A launch that comes while the game's results go to the site (the
    // site's answer still on its way) starts no game: the post must not
    // land during a new lesson. Once the answer shows, launches work again.
    // The site holds its answer until the launch has been tried.
    s_site.script(R"({"/result.php": {"hold": true}})");
    const size_t postsBefore = pageRequests().size();
    webViewCallback.gameExitedWithPost(s_site.root() + "result.php", "score=7");
    ScriptCall late;
    decodeScriptCall("LaunchZML", "[\"u\", \"s\", \"Lesson\", \"file:///etc/Lesson\", 0, 0]", late);
    // The post under way: the site has it.
    pollUntil([postsBefore] {
        const std::vector<vltest::FakeRequest> requests = pageRequests();
        return std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(std::min(postsBefore, requests.size())),
                           requests.end(), [](const vltest::FakeRequest& r) { return r.path == "/result.php"; });
    });
    const bool pending = app->isGlViewHidePending();
    controller->launchGame(late.arguments, true);
    check(pending && s_games.scoreLaunches == 4 && app->isGlViewHidePending() &&
              outputText().find("LaunchGame: the last game's page is still loading; this launch is refused") !=
                  std::string::npos,
          "a launch while the results are posted is refused, with its line");
    s_site.script("{}");
    check(waitForPage(s_site.root() + "result.php") && pumpUntil([app] { return app->isGlViewHidden(); }),
          "and the site's answer shows");
    controller->launchGame(late.arguments, true);
    check(s_games.scoreLaunches == 5 && gameShown(s_games.scoreScene), "the next launch shows the game");
    webViewCallback.gameExited();
    showPage(bridgePage(s_site), "the test page");

    // The tuner and its calibration.
    struct TunerRow {
        const char* method;
        int mode;
    };
    for (const TunerRow& row : {TunerRow{"LaunchTuner", 0}, TunerRow{"LaunchCalib", 1}}) {
        s_games.tunerListener = nullptr;
        report = callInPage(std::string("tuner-") + row.method, row.method, "[]");
        check(report && s_games.tunerMode == row.mode && s_games.tunerListener == &tunerCallback &&
                  gameShown(s_games.tunerScene) && !VLAudioEngine::sharedInstance()->paused(),
              std::string(row.method) + " shows the tuner in mode " + std::to_string(row.mode) +
                  " with tunerCallback, audio on");
        const bool blue = screenShows(0, 0, 255, &colour);
        check(blue, std::string("over the page (") + colour + ")");
        tunerCallback.gameExited();
        const BackState afterTuner = backState();
        check(allBack(afterTuner), "its exit uncovers the page: " + describe(afterTuner));
    }

    // The same with the application's own tuner layer.
    restoreGameScenes();
    VLTunerLayer* tuner = VLTunerLayer::getInstance();
    for (const TunerRow& row : {TunerRow{"LaunchTuner", 0}, TunerRow{"LaunchCalib", 1}}) {
        tuner->setGameListener(nullptr);
        report = callInPage(std::string("real-") + row.method, row.method, "[]");
        check(report && tuner->getMode() == row.mode && tuner->getGameListener() == &tunerCallback &&
                  tuner->getParent() && gameShown(static_cast<CCScene*>(tuner->getParent())),
              std::string(row.method) + " shows the tuner layer in mode " + std::to_string(tuner->getMode()) +
                  " with tunerCallback");
        const unsigned frames = director()->getTotalFrames();
        check(pumpUntil([frames] { return director()->getTotalFrames() > frames + 5; }), "the tuner draws");
        tuner->getGameListener()->gameExited();
        const BackState afterTuner = backState();
        check(allBack(afterTuner), "the tuner's exit uncovers the page: " + describe(afterTuner));
    }

    // A launch happens once: two clicks on a launch button 0.1 s apart. The
    // page's call waits while the lesson's files come, so the second call
    // reaches the application once the first has returned, the game
    // running: it is answered "busy" and ignored. The site's log holds one
    // start of the game and, once the game is left, one stop.
    CCFileUtilsLinux::setResourceDirectory(std::string(VL_SOURCE_DIR) + "/Resources");
    showPage(bridgePage(s_site), "the test page");
    const size_t trackedFrom = s_site.requests().size();
    const size_t ignoredBefore = occurrences(outputText(), "LaunchGame: a game is showing; this launch is ignored");
    const size_t launchedBefore = occurrences(outputText(), "LAUNCHING GAME (vlone)");
    startCallInPage("twice-1", "LaunchZML", zmlLaunch);
    pumpFor(100);
    startCallInPage("twice-2", "LaunchZML", zmlLaunch);
    const std::optional<vltest::FakeRequest> first = waitForReport(s_site, "twice-1");
    const std::optional<vltest::FakeRequest> second = waitForReport(s_site, "twice-2");
    check(first && field(*first, "type") == "undefined", "the first click launches the lesson");
    check(second && field(*second, "type") == "string" && field(*second, "value") == "busy",
          "the second is answered busy (" + (second ? field(*second, "value") : std::string("no report")) + ")");
    const SCRLScene* score = SCRLSceneLauncher::instance()->getScene();
    check(score && gameShown(score->gameScene), "the score game shows");
    check(occurrences(outputText(), "LAUNCHING GAME (vlone)") == launchedBefore + 2 &&
              occurrences(outputText(), "LaunchGame: a game is showing; this launch is ignored") == ignoredBefore + 1,
          "both calls reached the launch, the second ignored with its line");
    check(pollUntil([trackedFrom] { return timeTracks("gameSceneStarts", trackedFrom) >= 1; }),
          "the game's start reaches the site");
    if (score)
        SCRLSceneLauncher::instance()->getScene()->exitGame();
    check(pollUntil([trackedFrom] { return timeTracks("gameSceneStops", trackedFrom) >= 1; }) &&
              pumpUntil([] { return contains(outputText(), "gameSceneTimeTrackTrigger 1 "); }),
          "leaving the game, its stop reaches the site");
    check(timeTracks("gameSceneStarts", trackedFrom) == 1 && timeTracks("gameSceneStops", trackedFrom) == 1,
          "one game: one start and one stop in the site's log (" +
              std::to_string(timeTracks("gameSceneStarts", trackedFrom)) + " starts, " +
              std::to_string(timeTracks("gameSceneStops", trackedFrom)) + " stops)");
    const BackState afterTwice = backState();
    check(allBack(afterTwice), "the game's exit uncovers the page: " + describe(afterTwice));

    // A game taken back to the page by a link (a "vlone:" URL handed over
    // by a second start) is left as by its own ways out: its stop reaches
    // the site, one for its one start.
    const size_t linkedFrom = s_site.requests().size();
    startCallInPage("linked", "LaunchZML", zmlLaunch);
    check(waitForReport(s_site, "linked") && score && gameShown(score->gameScene) &&
              pollUntil([linkedFrom] { return timeTracks("gameSceneStarts", linkedFrom) >= 1; }),
          "the lesson launched again shows, its start at the site");
    const size_t stopLines = occurrences(outputText(), "gameSceneTimeTrackTrigger 1 ");
    check(openInSecondInstance("vlone://open?id=31") == 0, "a second VLOne hands a link over and ends");
    check(pumpUntil([app] { return app->isGlViewHidden(); }), "the link takes the window back to the page");
    check(pollUntil([linkedFrom] { return timeTracks("gameSceneStops", linkedFrom) >= 1; }) &&
              pumpUntil([stopLines] { return occurrences(outputText(), "gameSceneTimeTrackTrigger 1 ") > stopLines; }),
          "the game's stop reaches the site");
    check(timeTracks("gameSceneStarts", linkedFrom) == 1 && timeTracks("gameSceneStops", linkedFrom) == 1,
          "a game left by a link: one start and one stop in the site's log (" +
              std::to_string(timeTracks("gameSceneStarts", linkedFrom)) + " starts, " +
              std::to_string(timeTracks("gameSceneStops", linkedFrom)) + " stops)");
    const BackState afterLink = backState();
    check(allBack(afterLink), "the link leaves the game as its exit does: " + describe(afterLink));
    installStandInGames();

    // The debug ruler over the page.
    report = callInPage("meter", "LaunchMeter", "[]");
    CCScene* ruler = nullptr;
    check(report && pumpUntil([&ruler] {
              ruler = director()->getRunningScene();
              return ruler && ruler != s_games.scoreScene && ruler != s_games.tunerScene;
          }) && !app->isGlViewHidden() && !director()->isAnimationStopped(),
          "\"LaunchMeter\" shows the ruler scene over the page");
    app->HideEngine();

    // A launch pending when the window closes starts no game.
    s_site.script(R"({"/media/courses/zmlHang.xml": {"hang": true}})");
    seen = pageRequests().size();
    startCallInPage("launch-hang", "LaunchZML", "[\"u\", \"s\", \"Hang\", " +
                                                    jsonString(s_site.root() + "media/courses/Hang") + ", 0, 0]");
    check(pumpUntil([seen] { pumpFor(20); return !mediaRequestsFrom(seen).empty(); }) &&
              controller->launchPending(),
          "a launch waits on a server that never answers");
    s_launchesAtClose = s_games.scoreLaunches;
}

// ---------------------------------------------------------------- no picture

// What the display answers when the GL view asks for its context in the
// "no-picture" scenario: no context, as on a remote display without GLX.
const char kRefusedContext[] = "GLX is not available on this display (refused by the test)";

GdkGLContext* refuseContext(GtkGLArea* area, gpointer)
{
    GError* error = g_error_new_literal(GDK_GL_ERROR, GDK_GL_ERROR_NOT_AVAILABLE, kRefusedContext);
    gtk_gl_area_set_error(area, error);
    g_error_free(error);
    // GTK's own handler, which would make the context, does not run.
    g_signal_stop_emission_by_name(area, "create-context");
    return nullptr;
}

// The GL view's area is refused its context from its first realization
// on (the handler runs before GTK's own, and stops it):
// 1 when it was set before the area was realized, 0 when too late, -1 not
// yet.
int s_contextRefusedInTime = -1;

void refuseGLContext()
{
    NSAppDelegate* app = delegate();
    GtkWidget* area = app && app->host() ? app->host()->glArea() : nullptr;
    if (s_contextRefusedInTime >= 0 || !area)
        return;
    s_contextRefusedInTime = gtk_widget_get_realized(area) ? 0 : 1;
    g_signal_connect(area, "create-context", G_CALLBACK(refuseContext), nullptr);
}

// The display gives the GL view no OpenGL context: each launch from the
// page shows the window's own page saying that the lessons and the tuner
// cannot be shown here, what the system answered and what to check, and
// starts nothing (no lesson fetched, no sound, no game's time tracking);
// Back to the lessons leads to the home page.
void scenarioNoPicture()
{
    NSAppDelegate* app = delegate();
    check(s_contextRefusedInTime == 1, "the GL view's context was refused before the view was realized");
    check(pumpUntil([] { return contains(outputText(), "no OpenGL context"); }) && !app->engineStarted() &&
              app->noPicture(),
          "the GL view gets no context, and the engine does not start");
    const std::string home = s_site.root() + "vlone/";
    const std::string stem = s_site.root() + "media/courses/Lesson";
    struct Launch {
        const char* method;
        std::string arguments;
    };
    const Launch launches[] = {
        {"LaunchGame", "[\"u\", \"s\", \"Lesson\", " + jsonString(stem) + ", 0, 0]"},
        {"LaunchZML", "[\"u\", \"s\", \"Lesson\", " + jsonString(stem) + ", 0, 0, 1, 2, 3]"},
        {"LaunchTuner", "[]"},
        {"LaunchCalib", "[]"},
        {"LaunchMeter", "[]"},
    };
    for (const Launch& launch : launches) {
        const std::string method = launch.method;
        showPage(bridgePage(s_site), "the test page");
        const size_t seen = s_site.requests().size();
        const std::optional<vltest::FakeRequest> report =
            callInPage("no-picture-" + method, method, launch.arguments);
        check(report && field(*report, "type") == "string" && field(*report, "value") == "failed" &&
                  field(*report, "error").empty(),
              method + ": the page's call returns, answered \"failed\"");
        check(waitForTitle("The lessons and the tuner cannot be shown on this display") && ownPageShown(),
              method + ": the window's own page says the lessons and the tuner cannot be shown here");
        const ShownPage page = shownPage();
        check(contains(page.text, std::string("The system answered: ") + kRefusedContext) &&
                  contains(page.text, "graphics driver") && contains(page.text, "OpenGL (GLX)"),
              method + ": it says what the system answered and what to check (" + page.text + ")");
        check(page.buttons == "Back to the lessons" && page.focused == "Back to the lessons",
              method + ": with Back to the lessons, focused (" + page.buttons + ")");
        std::string drawn;
        const bool drawnNow = waitForPageDrawn(&drawn);
        check(drawnNow, method + ": the window draws it (" + drawn + ")");
        check(app->isGlViewHidden(), method + ": no game's view shows");
        const std::vector<vltest::FakeRequest> requests = s_site.requests();
        const bool fetched = std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(seen), requests.end(),
                                         [](const vltest::FakeRequest& r) { return r.path.rfind("/media/", 0) == 0; });
        check(!fetched && timeTracks("gameSceneStarts") == 0, method + ": nothing fetched, no game's start tracked");
        pressKey(GDK_KEY_Return);
        check(waitForPage(home) && pumpUntil([] { return !ownPageShown(); }),
              method + ": Back to the lessons (Return) shows the home page");
    }
    const std::string output = outputText();
    check(occurrences(output, "this display gives no OpenGL picture; nothing is launched") == std::size(launches),
          "each launch said so in the output");
    check(!contains(output, "audio: ") && !contains(output, "Game name is") && !contains(output, "DOWNLOADING"),
          "no lesson was prepared and no sound opened");
}

// ---------------------------------------------------------------- the custom URL

// Starts VLOne again with the URL, as the desktop does; the running
// application's main loop runs meanwhile. The second instance's exit status
// (-1 when it could not start or did not end within 30 s).
int openInSecondInstance(const std::string& url)
{
    const char* executable = std::getenv("VLONE_EXECUTABLE");
    if (!executable || !*executable)
        return -1;
    const gchar* argv[] = {executable, url.c_str(), nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                       &error)) {
        std::printf("driver: VLOne did not start: %s\n", error->message);
        g_error_free(error);
        return -1;
    }
    struct Exit {
        bool done = false;
        int status = -1;
    };
    auto* exit = new Exit;
    g_child_watch_add(
        pid,
        [](GPid child, gint status, gpointer data) {
            auto* out = static_cast<Exit*>(data);
            out->done = true;
            out->status = g_spawn_check_wait_status(status, nullptr) ? 0 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            g_spawn_close_pid(child);
        },
        exit);
    const bool ended = pumpUntil([exit] { return exit->done; });
    const int status = ended ? exit->status : -1;
    if (ended)
        delete exit;
    return status;
}

// The page calls browseContent made, by their number, from the site's log.
std::vector<std::string> browsed()
{
    std::vector<std::string> values;
    for (const vltest::FakeRequest& request : s_site.requests())
        if (request.path == "/report.php" && request.query.count("step") && request.query.at("step") == "browse")
            values.push_back(request.query.count("value") ? request.query.at("value") : "");
    return values;
}

const char kBrowsePage[] = "<!DOCTYPE html><html><head><title>Browse</title><script>"
                           "function browseContent(n) { new Image().src = '/report.php?step=browse&value=' + n; }"
                           "</script></head><body>browse</body></html>";

void scenarioUrl()
{
    NSAppDelegate* app = delegate();
    WebViewController* controller = app->webViewController();
    writeMedia("browse.html", kBrowsePage);
    showPage(s_site.root() + "media/browse.html", "a page with browseContent");

    struct Row {
        std::string url;
        bool gameRunning;
        const char* browse;  // the call's number, or null for none
        std::string line;
    };
    const std::vector<Row> rows = {
        {"vlone://open?id=42", true, "42", "Found: scheme=vlone, queryString=id=42\n"},
        {"vlone://open?x=1&id=42", true, nullptr, "No handler for this type of custom url: vlone://open?x=1&id=42\n"},
        {"vlone://open?ID=42", false, nullptr, "No handler for this type of custom url: vlone://open?ID=42\n"},
        {"vlone://open?id=0", false, nullptr, "Found: scheme=vlone, queryString=id=0\n"},
        {"vlone://open?id=-7", false, "-7", "Found: scheme=vlone, queryString=id=-7\n"},
        {"vlone://open?id=12&x=3", false, "12", "Found: scheme=vlone, queryString=id=12&x=3\n"},
        {"vlone://open?id=99999999999999999999", false, nullptr,
         "Found: scheme=vlone, queryString=id=99999999999999999999\n"},
    };
    for (const Row& row : rows) {
        if (row.gameRunning)
            launchGame();
        const size_t before = browsed().size();
        const size_t lines = occurrences(outputText(), row.line);
        const int status = openInSecondInstance(row.url);
        check(status == 0, "a second VLOne with " + row.url + " hands it over and ends (" + std::to_string(status) + ")");
        check(pumpUntil([&] { pumpFor(20); return occurrences(outputText(), row.line) == lines + 1; }),
              "the running application printed \"" + row.line.substr(0, row.line.size() - 1) + "\"");
        if (row.browse) {
            check(pumpUntil([&] { pumpFor(20); return browsed().size() == before + 1; }) &&
                      browsed().back() == row.browse,
                  std::string("the page ran browseContent(") + row.browse + ")");
        } else {
            // The page is asked nothing: the main loop runs a while and no call comes.
            pumpFor(500);
            check(browsed().size() == before, "the page was asked nothing");
        }
        if (row.gameRunning) {
            const bool hidden = app->isGlViewHidden();
            check(hidden == (row.browse != nullptr), std::string("the game was ") + (hidden ? "left" : "kept"));
            app->HideEngine();
        }
    }

    // While the web view loads, the call waits for the next page whose
    // address ends with "home.php"; a '%' is text. The site holds the page
    // until the call has come, however long the second start takes.
    s_site.script(R"({"/media/browse.html": {"hold": true}})");
    const std::string next = s_site.root() + "media/browse.html?next=home.php";
    controller->loadURL(next);
    check(pumpUntil([] { return webkit_web_view_is_loading(webView()); }), "a page is loading");
    const size_t before = browsed().size();
    check(openInSecondInstance("vlone://open?id=5%zz%s") == 0, "a URL with '%' is handed over");
    check(pumpUntil([&] { return controller->loadJSCallFirstTime().has_value(); }) &&
              controller->loadJSCallFirstTime() == std::optional<std::string>("browseContent(5)") &&
              browsed().size() == before && webkit_web_view_is_loading(webView()),
          "its call is kept while the page loads");
    check(outputText().find("Found: scheme=vlone, queryString=id=5%zz%s\n") != std::string::npos,
          "the URL's query is printed as it stands");
    s_site.script("{}");
    check(waitForPage(next) && pumpUntil([&] { pumpFor(20); return browsed().size() == before + 1; }) &&
              browsed().back() == "5",
          "and runs when that page has loaded");
}

// Started with a URL: it arrives while the start page ("vlone/") loads, and
// the page runs its call once that load has finished.
void scenarioUrlStart()
{
    WebViewController* controller = delegate()->webViewController();
    check(outputText().find("Found: scheme=vlone, queryString=id=77\n") != std::string::npos,
          "the URL the application was started with was handled");
    check(pumpUntil([] { pumpFor(20); return !browsed().empty(); }) && browsed() == std::vector<std::string>{"77"},
          "the start page ran browseContent(77)");
    check(!controller->loadJSCallFirstTime(), "no call is kept");
    const std::vector<vltest::FakeRequest> requests = s_site.requests();
    const auto browse = std::find_if(requests.begin(), requests.end(), [](const vltest::FakeRequest& r) {
        return r.path == "/report.php";
    });
    check(browse != requests.end() && browse->headers.count("Referer") &&
              browse->headers.at("Referer") == s_site.root() + "vlone/",
          "on the start page");
}

// ---------------------------------------------------------------- running

// Whether the engine had started when the home page's load finished and the
// driver quit there (-1: it never quit there).
int s_engineStartedAtQuit = -1;

void quitAtHomePage(WebKitWebView*, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_FINISHED || s_engineStartedAtQuit >= 0 || currentUri() != s_site.root() + "vlone/")
        return;
    NSAppDelegate* app = delegate();
    s_engineStartedAtQuit = app->engineStarted() ? 1 : 0;
    app->terminate();
}

gboolean runScenario(gpointer)
{
    // The updater's start-up shows no lesson window. With the installer on
    // the site the updater ends the application by itself; most checks come
    // when the main loop has returned.
    if (s_scenario == "updater") {
        g_timeout_add_seconds(30, &closeWatchdog, nullptr);
        return G_SOURCE_REMOVE;
    }
    if (s_scenario == "updater-missing") {
        if (!s_updating.mapped)
            return G_SOURCE_CONTINUE;
        s_scenarioRan = true;
        scenarioUpdaterMissing();
        return G_SOURCE_REMOVE;
    }
    // The display refuses the GL view its context: set up as soon as the
    // view's area exists, long before the engine's start after the first
    // page asks for the context.
    if (s_scenario == "no-picture")
        refuseGLContext();
    NSAppDelegate* app = delegate();
    if (!app || !app->hasFinishedLaunching() || !webView())
        return G_SOURCE_CONTINUE;
    if (s_scenario == "start-site-down") {
        s_scenarioRan = true;
        scenarioStartSiteDown();
        app->terminate();
        return G_SOURCE_REMOVE;
    }
    if (s_scenario == "start-site-silent") {
        s_scenarioRan = true;
        scenarioStartSiteSilent();
        app->terminate();
        return G_SOURCE_REMOVE;
    }
    if (s_scenario == "paint-before-load") {
        s_scenarioRan = true;
        scenarioPaintBeforeLoad();
        app->terminate();
        return G_SOURCE_REMOVE;
    }
    if (s_scenario == "launch-before-first-load") {
        s_scenarioRan = true;
        scenarioLaunchBeforeFirstLoad();
        app->terminate();
        return G_SOURCE_REMOVE;
    }
    if (s_scenario == "quit-at-first-page") {
        // The player quits the moment the home page has loaded, before the
        // engine's start (which waits for a free main loop) has run: the
        // application ends with status 0, the engine never started.
        s_scenarioRan = true;
        g_signal_connect(webView(), "load-changed", G_CALLBACK(quitAtHomePage), nullptr);
        return G_SOURCE_REMOVE;
    }
    if (s_scenario == "no-picture") {
        if (!waitForPage(s_site.root() + "vlone/")) {
            check(false, "the home page loads (the web view is at \"" + currentUri() + "\")");
        } else {
            s_scenarioRan = true;
            scenarioNoPicture();
        }
        app->terminate();
        return G_SOURCE_REMOVE;
    }
    if (s_scenario == "nosite") {
        s_scenarioRan = true;
        pumpUntil([] { return !webkit_web_view_is_loading(webView()); });
        scenarioNoSite();
        app->terminate();
        return G_SOURCE_REMOVE;
    }
    if (!waitForPage(s_site.root() + "vlone/")) {
        check(false, "the home page loads (the web view is at \"" + currentUri() + "\")");
        app->terminate();
        return G_SOURCE_REMOVE;
    }
    // The engine starts once the first page has loaded.
    check(pumpUntil([app] { return app->engineStarted(); }), "the engine starts after the first page");
    s_scenarioRan = true;
    if (s_scenario == "start")
        scenarioStart();
    else if (s_scenario == "post")
        scenarioPost();
    else if (s_scenario == "paste")
        scenarioPaste();
    else if (s_scenario == "resolution")
        scenarioResolution();
    else if (s_scenario == "bridge")
        scenarioBridge();
    else if (s_scenario == "webview")
        scenarioWebView();
    else if (s_scenario == "launch")
        scenarioLaunch();
    else if (s_scenario == "url")
        scenarioUrl();
    else if (s_scenario == "url-start")
        scenarioUrlStart();
    else if (s_scenario == "site-down")
        scenarioSiteDown();
    else if (s_scenario == "hand-over")
        scenarioHandOver();
    else if (s_scenario == "hand-over-unsaid")
        scenarioHandOverUnsaid();
    if (s_scenario != "resolution")
        app->terminate();
    return G_SOURCE_REMOVE;
}

gboolean noteLoad(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    if (s_engineStartedAtFirstLoad < 0 && g_value_get_enum(&values[1]) == WEBKIT_LOAD_FINISHED) {
        NSAppDelegate* app = delegate();
        s_engineStartedAtFirstLoad = app && app->engineStarted() ? 1 : 0;
        s_glContextAtFirstLoad = app && app->host() && app->host()->hasGLContext() ? 1 : 0;
    }
    return TRUE;
}

gboolean noteFirstPicture(GtkWidget* window, cairo_t*, gpointer)
{
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(&noteFirstPicture), nullptr);
    NSAppDelegate* app = delegate();
    WindowPageView* view = pageView();
    s_firstPicture.drawn = true;
    s_firstPicture.pageTitle = view && view->isShown() ? view->page().title : "";
    if (app && app->webViewController())
        s_firstPicture.state = app->webViewController()->handOverState();
    s_firstPicture.loading = webView() && webkit_web_view_is_loading(webView());
    s_firstPicture.at = g_get_monotonic_time();
    return FALSE;
}

gboolean noteMap(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    GObject* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (GTK_IS_APPLICATION_WINDOW(widget) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(widget)), "Updating") == 0) {
        if (!s_updating.mapped)
            noteUpdatingWindow(GTK_WIDGET(widget));
    } else if (GTK_IS_APPLICATION_WINDOW(widget)) {
        if (!s_lessonWindowMapped) {
            s_lessonWindowMappedAt = g_get_monotonic_time();
            g_signal_connect(widget, "draw", G_CALLBACK(noteFirstPicture), nullptr);
        }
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
    const char* known[] = {"start",  "post",    "paste",  "resolution", "updater",  "updater-missing",
                           "bridge", "webview", "nosite", "launch",     "url",      "url-start",
                           "site-down", "start-site-down", "start-site-silent", "quit-at-first-page",
                           "hand-over", "hand-over-unsaid", "launch-before-first-load", "no-picture",
                           "paint-before-load"};
    bool knownScenario = false;
    for (const char* name : known)
        knownScenario = knownScenario || s_scenario == name;
    if (!knownScenario || s_scratch.empty()) {
        std::fprintf(stderr, "usage: shell_app_driver --scenario start|post|paste|resolution|updater|updater-missing|"
                             "bridge|webview|nosite|launch|url|url-start|site-down|start-site-down|start-site-silent|"
                             "quit-at-first-page|hand-over|hand-over-unsaid|launch-before-first-load|"
                             "no-picture|paint-before-load --scratch DIR\n");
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
    if (s_scenario == "nosite")
        setenv("VLONE_LESSON_SITE_ROOT", "", 1);
    if (s_scenario == "start-site-down")
        stopSite();
    if (s_scenario == "start-site-silent") {
        s_site.script(R"({"/vlone/": {"hold": true}})");
        startBusyLoops();
    }
    // The home page leads to a test page whose frame the site holds: the
    // first load goes on until the scenario lets it finish.
    if (s_scenario == "launch-before-first-load")
        s_site.script(R"({"/vlone/": {"redirect": "/pages/bridge.html?frame=/media/held.html"},)"
                      R"( "/media/held.html": {"hold": true}})");
    // The home page leads to a page whose picture the site holds.
    if (s_scenario == "paint-before-load") {
        writeMedia("pictured-first.html", picturedPage("first"));
        writeMedia("pictured-again.html", picturedPage("again"));
        // Its first 2000 bytes are sent; the rest never comes.
        writeMedia("half-sent.html", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Half sent</title>"
                                     "</head><body style=\"margin:0;background:#00ff00\"><p>" +
                                         std::string(4000, 'x') + "</p></body></html>");
        s_site.script(R"({"/vlone/": {"redirect": "/media/pictured-first.html"},)"
                      R"( "/media/held-first.png": {"hold": true}})");
        g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
        g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, &watchCommits, nullptr,
                                   nullptr);
    }
    // The home page comes after the driver watches for it.
    if (s_scenario == "quit-at-first-page")
        s_site.script(R"({"/vlone/": {"delay_ms": 1000}})");
    if (s_scenario == "bridge") {
        // The preview server is the same site; the second site is another
        // origin, which the application does not serve.
        setenv("VLONE_PREVIEW_SITE_ROOT", s_site.root().c_str(), 1);
        // An origin of the site on plain http to a host that is not loopback
        // (its pages are loaded from text, never fetched).
        setenv("VLONE_MEDIA_SERVER_ROOT", (std::string(kPlainHttpOrigin) + "/").c_str(), 1);
        if (!s_otherSite.start({.folder = s_scratch + "/other-site", .media = s_scratch + "/media"}, &error)) {
            std::fprintf(stderr, "driver: the second fake site did not start: %s\n", error.c_str());
            return 1;
        }
        WebViewController::setExternalLauncher([](const std::string& address) {
            s_launched.push_back(address);
            return true;
        });
    }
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
    g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, &noteLoad, nullptr, nullptr);
    const guint runner = g_timeout_add(20, &runScenario, nullptr);

    // "url-start": started as the desktop starts it for a link.
    char startUrl[] = "vlone://open?id=77";
    char* appArgs[] = {argv[0], s_scenario == "url-start" ? startUrl : nullptr, nullptr};
    const int status = applicationMain(s_scenario == "url-start" ? 2 : 1, appArgs);
    if (GSource* source = g_main_context_find_source_by_id(nullptr, runner))
        g_source_destroy(source);

    stopBusyLoops();
    check(status == 0, "the application ended with status 0 (" + std::to_string(status) + ")");
    if (updaterScenario()) {
        const std::vector<vltest::FakeRequest> requests = pageRequests();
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
    if (s_scenario == "quit-at-first-page")
        check(s_engineStartedAtQuit == 0, "the driver quit as the home page loaded, before the engine started (" +
                                              std::to_string(s_engineStartedAtQuit) + ")");
    if (s_scenario == "launch")
        check(s_launchesAtClose >= 0 && s_games.scoreLaunches == s_launchesAtClose,
              "closing the window abandoned the pending launch: no game started");
    restoreGameScenes();
    WFCredentialStore::setShared(nullptr);
    WebViewController::setExternalLauncher({});
    s_otherSite.stop();
    s_site.stop();
    std::printf(s_failures == 0 ? "driver: PASS\n" : "driver: %d checks failed\n", s_failures);
    return s_failures == 0 ? 0 : 1;
}
