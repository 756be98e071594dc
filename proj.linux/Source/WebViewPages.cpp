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
    if (!m_paintWatch)
        return;
    g_cancellable_cancel(m_paintWatch);
    g_clear_object(&m_paintWatch);
}

void WebViewController::onPaintWatched(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* watch = static_cast<PaintWatch*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const bool painted = value && !error;
    if (value)
        g_object_unref(value);
    g_clear_error(&error);
    // A watch called off touches nothing: its controller may be gone.
    const bool calledOff = g_cancellable_is_cancelled(watch->cancellable);
    WebViewController* controller = watch->controller;
    g_object_unref(watch->cancellable);
    delete watch;
    if (calledOff)
        return;
    g_clear_object(&controller->m_paintWatch);
    if (painted)
        controller->handle(Event::of(Event::Kind::Painted));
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
