// The web view controller's own pages and the take's hand-over: the view's
// signals, the loads and calls asked of the controller, the game's view,
// the waits and the pages' buttons turned into events of the machine that
// decides them (SiteHandOver.h), and what its steps say done. Nothing here
// decides what a page, a load or a take becomes.
#include "WebViewController.h"

#include "CustomUrl.h"
#include "FormPost.h"
#include "WindowPageView.h"
#include "WindowPages.h"

#include "WFLessonSite.h"
#include "WFUrl.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

using Event = SiteHandOver::Event;

bool startsWith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = g_ascii_tolower(c);
    return text;
}

const char* terminationReason(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "the page's process ended unexpectedly";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "the page's process ran out of memory";
    default: return "the page's process was ended";
    }
}

// How a load failed, for the machine. A load replaced by the next one or
// stopped is cancelled; a navigation the application turned away, one that
// became a download, a plug-in's: no page to show (a port the web view may
// not use is a failure: nothing else would say why the page never came).
SiteHandOver::Failure failureOf(const GError* error)
{
    if (error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        return SiteHandOver::Failure::Cancelled;
    const bool restrictedPort =
        error && g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT);
    if (error && !restrictedPort &&
        (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
         error->domain == WEBKIT_DOWNLOAD_ERROR))
        return SiteHandOver::Failure::NoPage;
    return failureMayFollowDelivery(error) ? SiteHandOver::Failure::MayHaveArrived
                                           : SiteHandOver::Failure::NotReached;
}

} // namespace

bool WebViewController::isTakeCarrierAddress(const std::string& address)
{
    return SiteHandOver::isCarrierAddress(address);
}

void WebViewController::setPageView(WindowPageView* view)
{
    m_pageView = view;
    if (m_pageView)
        m_pageView->setPressed([this](PageAction action) { runPageAction(action); });
}

bool WebViewController::postTake(const std::string& address, const std::string& body, const std::string& lesson)
{
    std::string origin;
    if (!m_webView || !addressOrigin(address, origin))
        return false;
    handle(Event::postTake(address, body, lesson));
    return true;
}

bool WebViewController::asksBeforeQuit()
{
    return handleAndTell(Event::of(Event::Kind::Quit)).askBeforeQuit;
}

void WebViewController::browseContentWhenHome(int content)
{
    m_loadJSCallFirstTime = browseContentCall(content);
    askForCall(content);
}

void WebViewController::askForCall(int content)
{
    const bool loading = m_webView && webkit_web_view_is_loading(m_webView);
    handle(Event::callAsked(content, loading, homeAddressNow()));
}

std::string WebViewController::homeAddressNow()
{
    std::string home;
    if (!homePageAddress(serverSwitch, home))
        home.clear();
    return home;
}

void WebViewController::backToLessons()
{
    handle(Event::back(homeAddressNow()));
}

void WebViewController::gameLeft()
{
    handle(Event::of(Event::Kind::GameLeft));
}

void WebViewController::gameViewShown(bool shown)
{
    handle(Event::of(shown ? Event::Kind::GameShown : Event::Kind::GameHidden));
    // A game (or a screen standing in for it) that hides has been left.
    if (!shown)
        feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::GameLeft));
    if (!shown && !m_launchMachine.pending())
        launchServices().gameHidden();
}

void WebViewController::runPageAction(PageAction action)
{
    if (action == PageAction::BackToLessons)
        backToLessons();
    else if (action == PageAction::Retry)
        handle(Event::of(Event::Kind::Retry));
}

// ---------------------------------------------------------------- the machine's steps

void WebViewController::handle(const SiteHandOver::Event& event)
{
    handleAndTell(event);
}

SiteHandOver::Step WebViewController::handleAndTell(const SiteHandOver::Event& event)
{
    const SiteHandOver::Step step = m_handOver.handle(event);
    apply(step);
    return step;
}

void WebViewController::apply(const SiteHandOver::Step& step)
{
    for (const std::string& line : step.lines)
        std::printf("WebViewController: %s\n", line.c_str());
    if (step.pageChanged && m_pageView) {
        if (step.page)
            m_pageView->show(*step.page);
        else
            m_pageView->hide();
    }
    syncWait(step.restartWait);
    syncGameViewWait(step.holdGameView);
    if (step.revealPage) {
        if (m_gameViewGivesWay)
            m_gameViewGivesWay();
        // The game its picture stood for has been left.
        feedLaunch(LaunchMachine::Event::of(LaunchMachine::Event::Kind::GameLeft));
    }
    if (step.letGo && m_takeLetGo)
        m_takeLetGo();
    else if (step.to != step.from && SiteHandOver::holds(step.to) && m_takeMoved)
        m_takeMoved();
    if (step.runCall && m_loadJSCallFirstTime) {
        std::string script = std::move(*m_loadJSCallFirstTime);
        m_loadJSCallFirstTime.reset();
        loadJsCall(script);
    }
    if (step.relaunch)
        relaunch();
    // The score game's sample banks are decoded, and the game prepared,
    // once the site's first page shows, so that neither the start-up nor the
    // first lesson waits for them.
    if (m_webView && !m_banksBegun && step.from != step.to && step.to == SiteHandOver::State::Settled) {
        m_banksBegun = true;
        launchServices().beginBanks();
    }
    if (!m_webView)
        return;
    if (step.postTake) {
        // The page stands at the address's origin, so that its form posts as
        // a page of the site would (without saying where it came from).
        std::string origin;
        const std::string& address = m_handOver.takeAddress();
        if (addressOrigin(address, origin))
            webkit_web_view_load_html(m_webView,
                                      formPostPage(address, formFieldsFromBody(m_handOver.takeBody())).c_str(),
                                      SiteHandOver::carrierAddressAt(origin).c_str());
    }
    if (!step.load.empty())
        loadNow(step.load, step.loadPost);
    if (step.loadNoSitePage)
        webkit_web_view_load_html(m_webView, noSitePage(), nullptr);
    if (step.checkQuiet)
        scheduleQuietCheck();
    if (step.watchPaint)
        watchPaint();
    if (step.awaitDrawn)
        awaitViewDrawn();
}

// ---------------------------------------------------------------- the waits

void WebViewController::syncWait(bool restart)
{
    const SiteHandOver::Wait wanted = SiteHandOver::waitOf(m_handOver.state());
    if (wanted == SiteHandOver::Wait::None) {
        stopWait();
        return;
    }
    if (!restart && wanted == m_wait && m_waitSource != 0)
        return;
    stopWait();
    m_wait = wanted;
    const unsigned ms = wanted == SiteHandOver::Wait::Site   ? SiteHandOver::kSiteWaitMs
                        : wanted == SiteHandOver::Wait::Take ? SiteHandOver::kTakeWaitMs
                        : m_handOver.paintLate()             ? SiteHandOver::kPaintDrawnWaitMs
                                                             : SiteHandOver::kPaintWaitMs;
    m_waitSource = g_timeout_add(ms, &WebViewController::onWait, this);
}

void WebViewController::stopWait()
{
    if (m_waitSource != 0)
        g_source_remove(m_waitSource);
    m_waitSource = 0;
    m_wait = SiteHandOver::Wait::None;
}

void WebViewController::syncGameViewWait(bool restart)
{
    if (!m_handOver.holdsGameView()) {
        stopGameViewWait();
        return;
    }
    if (!restart && m_gameViewWaitSource != 0)
        return;
    stopGameViewWait();
    m_gameViewWaitSource = g_timeout_add(SiteHandOver::kGameViewWaitMs, &WebViewController::onGameViewWait, this);
}

void WebViewController::stopGameViewWait()
{
    if (m_gameViewWaitSource != 0)
        g_source_remove(m_gameViewWaitSource);
    m_gameViewWaitSource = 0;
}

gboolean WebViewController::onGameViewWait(gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    controller->m_gameViewWaitSource = 0;
    controller->handle(Event::of(Event::Kind::GameViewWait));
    return G_SOURCE_REMOVE;
}

gboolean WebViewController::onWait(gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    const SiteHandOver::Wait wait = controller->m_wait;
    controller->m_waitSource = 0;
    controller->m_wait = SiteHandOver::Wait::None;
    if (wait == SiteHandOver::Wait::Take)
        controller->handle(Event::of(Event::Kind::TakeWait));
    else if (wait == SiteHandOver::Wait::Paint)
        controller->handle(Event::of(Event::Kind::PaintWait));
    else if (controller->m_webView && webkit_web_view_is_loading(controller->m_webView))
        controller->handle(Event::of(Event::Kind::SiteWait));
    else
        controller->handle(Event::of(Event::Kind::Quiet));
    return G_SOURCE_REMOVE;
}

void WebViewController::scheduleQuietCheck()
{
    if (m_quietSource == 0)
        m_quietSource = g_idle_add(&WebViewController::onQuietIdle, this);
}

gboolean WebViewController::onQuietIdle(gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    controller->m_quietSource = 0;
    // A load still on its way brings its own events.
    if (controller->m_webView && !webkit_web_view_is_loading(controller->m_webView))
        controller->handle(Event::of(Event::Kind::Quiet));
    return G_SOURCE_REMOVE;
}

// ---------------------------------------------------------------- the view's first paint

namespace {

// Resolves once the page's document has been parsed (DOMContentLoaded has
// passed: its text and layout are there, whatever pictures and fonts still
// load) and the page has drawn two frames from then on: the
// frame a callback of requestAnimationFrame precedes is drawn before the
// next such callback runs, and the view has it by then. Asked for at the
// commit, it runs in the page that committed (the engine makes its
// document before it takes the next call), and answers long before a page
// with a slow picture has loaded. Run in a world of the application's own,
// so nothing of the page's script stands in its way. A page that draws
// nothing (hidden, or gone before), or whose document never comes whole,
// never answers: the machine's wait bounds that.
const char kPaintWatchScript[] =
    "if (document.readyState === 'loading')"
    " await new Promise(function (done) {"
    " document.addEventListener('DOMContentLoaded', function () { done(); }, {once: true}); });"
    "await new Promise(function (done) {"
    " requestAnimationFrame(function () { requestAnimationFrame(function () { done(); }); }); });"
    "return true;";
const char kPaintWatchWorld[] = "vlone-paint-watch";

struct PaintWatch {
    WebViewController* controller;
    GCancellable* cancellable;
};

} // namespace

void WebViewController::watchPaint()
{
    stopPaintWatch();
    if (!m_webView)
        return;
    m_paintWatch = g_cancellable_new();
    auto* watch = new PaintWatch{this, G_CANCELLABLE(g_object_ref(m_paintWatch))};
    webkit_web_view_call_async_javascript_function(m_webView, kPaintWatchScript, -1, nullptr, kPaintWatchWorld,
                                                   nullptr, m_paintWatch, &WebViewController::onPaintWatched, watch);
}

void WebViewController::stopPaintWatch()
{
    stopAwaitingViewDrawn();
    if (!m_paintWatch)
        return;
    g_cancellable_cancel(m_paintWatch);
    g_clear_object(&m_paintWatch);
}

namespace {

// The marker's colour, drawn where the view draws the page: one no page
// is likely to have at that point (if one has, the machine's wait ends
// the page over it).
constexpr uint32_t kMarker = 0xff010203u;

// The window surface's pixel at the device point, as 0xAARRGGBB.
uint32_t pixelAt(cairo_surface_t* target, double x, double y)
{
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(probe);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, target, -x, -y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(probe);
    const uint32_t pixel = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(probe));
    cairo_surface_destroy(probe);
    return pixel;
}

} // namespace

void WebViewController::awaitViewDrawn()
{
    if (!m_webView || !gtk_widget_get_realized(GTK_WIDGET(m_webView)) ||
        gtk_widget_get_allocated_width(GTK_WIDGET(m_webView)) < 2 ||
        gtk_widget_get_allocated_height(GTK_WIDGET(m_webView)) < 2) {
        // Nothing of the view is drawn in the window to look at.
        handle(Event::of(Event::Kind::Painted));
        return;
    }
    if (m_drawBefore == 0) {
        m_drawBefore = g_signal_connect(m_webView, "draw", G_CALLBACK(onViewDrawBefore), this);
        m_drawAfter = g_signal_connect_after(m_webView, "draw", G_CALLBACK(onViewDrawAfter), this);
    }
    gtk_widget_queue_draw(GTK_WIDGET(m_webView));
}

void WebViewController::stopAwaitingViewDrawn()
{
    if (m_drawBefore != 0) {
        g_signal_handler_disconnect(m_webView, m_drawBefore);
        g_signal_handler_disconnect(m_webView, m_drawAfter);
    }
    m_drawBefore = 0;
    m_drawAfter = 0;
    m_markerDrawn = false;
    if (m_viewDrawnSource != 0)
        g_source_remove(m_viewDrawnSource);
    m_viewDrawnSource = 0;
}

gboolean WebViewController::onViewDrawBefore(GtkWidget* view, cairo_t* cr, gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    if (controller->m_handOver.state() != SiteHandOver::State::Painting) {
        // The page over the view has gone already (its wait ended): no
        // marker is drawn any more, and the watch ends.
        controller->m_markerDrawn = false;
        if (controller->m_viewDrawnSource == 0)
            controller->m_viewDrawnSource = g_idle_add(onViewDrawn, controller);
        return FALSE;
    }
    const double x = gtk_widget_get_allocated_width(view) / 2;
    const double y = gtk_widget_get_allocated_height(view) / 2;
    controller->m_markerDrawn = cairo_in_clip(cr, x + 0.5, y + 0.5);
    if (!controller->m_markerDrawn)
        return FALSE;
    // The marker goes beneath whatever the view draws there; the page over
    // the view covers it in this frame.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, ((kMarker >> 16) & 0xff) / 255.0, ((kMarker >> 8) & 0xff) / 255.0,
                         (kMarker & 0xff) / 255.0);
    cairo_rectangle(cr, x, y, 1, 1);
    cairo_fill(cr);
    cairo_restore(cr);
    controller->m_markerX = x + 0.5;
    controller->m_markerY = y + 0.5;
    cairo_user_to_device(cr, &controller->m_markerX, &controller->m_markerY);
    return FALSE;
}

gboolean WebViewController::onViewDrawAfter(GtkWidget*, cairo_t* cr, gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    if (!controller->m_markerDrawn || controller->m_viewDrawnSource != 0)
        return FALSE;
    controller->m_markerDrawn = false;
    cairo_surface_t* target = cairo_get_target(cr);
    cairo_surface_flush(target);
    if ((pixelAt(target, std::floor(controller->m_markerX), std::floor(controller->m_markerY)) | 0xff000000u) ==
        kMarker)
        return FALSE; // the view drew nothing there: its next draw is awaited
    // Not from within the window's draw: the page over the view goes at once
    // after it.
    controller->m_viewDrawnSource = g_idle_add(onViewDrawn, controller);
    return FALSE;
}

gboolean WebViewController::onViewDrawn(gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    controller->m_viewDrawnSource = 0;
    controller->stopAwaitingViewDrawn();
    controller->handle(Event::of(Event::Kind::Painted));
    return G_SOURCE_REMOVE;
}

void WebViewController::onPaintWatched(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* watch = static_cast<PaintWatch*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const bool painted = value && !error;
    if (value)
        g_object_unref(value);
    // A watch called off touches nothing: its controller may be gone.
    const bool calledOff = g_cancellable_is_cancelled(watch->cancellable);
    WebViewController* controller = watch->controller;
    g_object_unref(watch->cancellable);
    delete watch;
    if (!calledOff && !painted) {
        // The page shown over the view may then stay until the hand-over's
        // wait ends: the log says why it did not go at the page's paint.
        std::printf("WebViewController: the watch for the page's paint ended in an error (%s); the page over it "
                    "goes at the end of its wait, unless a later watch answers\n",
                    error && error->message ? error->message : "no answer");
    }
    g_clear_error(&error);
    if (calledOff)
        return;
    g_clear_object(&controller->m_paintWatch);
    if (!painted)
        return;
    // The log says when the page over the view goes for the page's paint,
    // as it does when the wait for it ends.
    if (controller->m_handOver.state() == SiteHandOver::State::Painting)
        std::printf("WebViewController: the page of the site has painted; the page over it goes once the window "
                    "draws it\n");
    controller->awaitViewDrawn();
}

// ---------------------------------------------------------------- the view's signals

bool WebViewController::loadFailed(const std::string& address, const GError* error)
{
    const SiteHandOver::Failure failure = failureOf(error);
    handle(Event::failed(address, failure, loadFailureReason(error), error && error->message ? error->message : ""));
    return failure == SiteHandOver::Failure::NotReached || failure == SiteHandOver::Failure::MayHaveArrived ||
           m_handOver.showsPage();
}

void WebViewController::webProcessEnded(WebKitWebProcessTerminationReason reason)
{
    // The page that showed (or the one on its way) is gone; a page that
    // could not be loaded names it (the home page when it was none of the
    // site's).
    const char* uri = m_webView ? webkit_web_view_get_uri(m_webView) : nullptr;
    std::string address = uri && !isTakeCarrierAddress(uri) ? uri : "";
    if (address.empty() || !startsWith(lowerCase(address), "http"))
        homePageAddress(serverSwitch, address);
    handle(Event::processEnded(address, terminationReason(reason)));
}

gboolean WebViewController::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return controller->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision)) ? TRUE : FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return controller->decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision)) ? TRUE : FALSE;
    return FALSE;
}

bool WebViewController::decideNavigation(WebKitNavigationPolicyDecision* decision)
{
    WebKitNavigationAction* navigation = webkit_navigation_policy_decision_get_navigation_action(decision);
    WebKitURIRequest* request = navigation ? webkit_navigation_action_get_request(navigation) : nullptr;
    const char* uriText = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uriText)
        return false;
    const std::string uri = uriText;
    const char* methodText = webkit_uri_request_get_http_method(request);
    const bool post = methodText && g_ascii_strcasecmp(methodText, "POST") == 0;
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(navigation);
    Event event = kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD || kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED
                      ? Event::historyStep(uri, post)
                  : webkit_navigation_action_is_redirect(navigation) ? Event::redirect(uri, post)
                                                                      : Event::navigate(uri, post);
    if (!handleAndTell(event).turnAway)
        return false;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
}

bool WebViewController::decideResponse(WebKitResponsePolicyDecision* decision)
{
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision))
        return false;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
    std::string disposition;
    if (SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr) {
        const char* value = soup_message_headers_get_one(headers, "Content-Disposition");
        disposition = value ? lowerCase(value) : "";
    }
    const bool attachment = startsWith(disposition, "attachment");
    const bool noContent = status == 204 || status == 205;
    Event event = status >= 400 ? Event::answered(SiteHandOver::Answer::Error, status)
                  : noContent   ? Event::answered(SiteHandOver::Answer::NoPage, status, "no content")
                  : attachment  ? Event::answered(SiteHandOver::Answer::NoPage, status, "an attachment")
                  : !webkit_response_policy_decision_is_mime_type_supported(decision)
                      ? Event::answered(SiteHandOver::Answer::NoPage, status, "no page to show")
                      : Event::answered(SiteHandOver::Answer::Page, status);
    const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
    event.address = uri ? uri : "";
    if (!handleAndTell(event).turnAway)
        return false;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
}

void WebViewController::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                               gpointer self)
{
    static_cast<WebViewController*>(self)->webProcessEnded(reason);
}
