// The web view controller's own pages: a take's results on their way to
// the site and held until it has stored them, a take that was not sent, a
// page that could not be loaded, the wait for a page the site has not
// answered yet, and what their buttons do (WindowPages.h, drawn by
// WindowPageView over the view).
#include "WebViewController.h"

#include "CustomUrl.h"
#include "FormPost.h"
#include "WindowPageView.h"
#include "WindowPages.h"

#include "WFLessonSite.h"
#include "WFUrl.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// How long the take's post may go unanswered before the window offers the
// way back to the lessons.
constexpr guint kTakeAnswerWaitMs = 20000;
// How long a page of the site may keep the view waiting before the window
// says what it waits for.
constexpr guint kSiteWaitMs = 3000;
// The path, under the take's origin, of the page whose form posts the take.
// The page is handed to the view as text: the address is never asked of a
// server.
const char kTakeCarrierPath[] = "/vlone-take-post";
// Why a page the engine would not load did not come.
const char kRefusedByTheViewReason[] =
    "the web view would not load it (its port may be one kept for other services, which web pages may not use)";

// A failure that is no failure of the page: a load replaced by the next
// one, one stopped, a navigation the application turned away or that became
// a download, a plug-in's. (A port the web view may not use is a failure:
// nothing else would say why the page never came.)
bool showsNoFailure(const GError* error)
{
    if (!error || g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))
        return false;
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
           error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
           error->domain == WEBKIT_DOWNLOAD_ERROR;
}

bool cancelled(const GError* error)
{
    return error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
}

// Two addresses of one resource: equal but for their fragments, scheme and
// host compared without case.
bool sameAddress(const std::string& a, const std::string& b)
{
    WFUrlParts left, right;
    if (!parseHttpUrl(a, left) || !parseHttpUrl(b, right))
        return a.substr(0, a.find('#')) == b.substr(0, b.find('#'));
    auto port = [](const WFUrlParts& parts) {
        return parts.port != 0 ? parts.port : (parts.scheme == "https" ? 443 : 80);
    };
    return left.scheme == right.scheme && left.host == right.host && port(left) == port(right) &&
           left.path == right.path && left.query == right.query;
}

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

} // namespace

bool WebViewController::isTakeCarrierAddress(const std::string& address)
{
    WFUrlParts parts;
    return parseHttpUrl(address, parts) && parts.path == kTakeCarrierPath && parts.query.empty();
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
    if (m_take && m_takeOnItsWay)
        std::printf("WebViewController: a newer take is posted before the site answered the last one's post\n");
    stopSiteWait();
    stopTakeWait();
    m_take = HeldTake{address, body, lesson};
    m_takeOnItsWay = true;
    m_carrierShown = false;
    m_takePosted = false;
    if (std::none_of(m_takeAddresses.begin(), m_takeAddresses.end(),
                     [&address](const std::string& known) { return sameAddress(known, address); }))
        m_takeAddresses.push_back(address);
    showOwnPage(OwnPage::TakeSending, takeSendingPage(takeOnPage(address, body, lesson), false));
    m_takeWaitSource = g_timeout_add(kTakeAnswerWaitMs, &WebViewController::onTakeWait, this);
    // The page stands at the address's origin, so that its form posts as a
    // page of the site would (without saying where it came from).
    webkit_web_view_load_html(m_webView, formPostPage(address, formFieldsFromBody(body)).c_str(),
                              (origin + (kTakeCarrierPath + 1)).c_str());
    return true;
}

void WebViewController::showOwnPage(OwnPage kind, const WindowPage& page)
{
    m_ownPage = kind;
    if (m_pageView)
        m_pageView->show(page);
    if ((kind == OwnPage::TakeNotSent || kind == OwnPage::PageNotLoaded) && m_choicePageShown)
        m_choicePageShown();
}

void WebViewController::hideOwnPage()
{
    m_ownPage = OwnPage::None;
    if (m_pageView)
        m_pageView->hide();
}

void WebViewController::browseContentWhenHome(int content)
{
    m_contentWaitingForTake = m_take ? content : 0;
    setJSCallToloadAfterWebViewDidFinishLoad(browseContentCall(content));
}

// ---------------------------------------------------------------- loads

void WebViewController::loadStarted(const std::string& address)
{
    m_loadingAddress = address;
    // The page sending a take says what it waits for.
    stopSiteWait();
    if (!isTakeCarrierAddress(address) && !m_takeOnItsWay)
        startSiteWait(address);
}

void WebViewController::loadCommitted(const std::string& address)
{
    stopSiteWait();
    if (isTakeCarrierAddress(address)) {
        // The page that posts the take, beneath the page saying so.
        m_carrierShown = m_takeOnItsWay;
        return;
    }
    m_carrierShown = false;
    if (address == "about:blank" && startsWith(lowerCase(m_loadingAddress), "http")) {
        // The engine put an empty page in place of the address it was
        // asked for (it loads nothing from a port kept for other
        // services): that address could not be loaded.
        const std::string asked = std::exchange(m_loadingAddress, std::string());
        std::printf("WebViewController: %s could not be loaded (the web view would not load it)\n",
                    addressForLog(asked).c_str());
        showPageNotLoaded(asked, kRefusedByTheViewReason, "", false);
        return;
    }
    m_retrying = false;
    m_siteShown = true;
    // The answer's response was decided before (decideResponse); this is
    // for an answer that came by another way. Nothing but the answer
    // commits over the page posting the take.
    if (m_takeOnItsWay) {
        std::printf("WebViewController: the site answered the take's post\n");
        releaseTake();
    }
    // A page of the site shows: the application's own page goes.
    if (m_ownPage != OwnPage::None)
        hideOwnPage();
}

bool WebViewController::loadFailed(const std::string& address, const GError* error)
{
    if (isTakeCarrierAddress(address))
        return false;
    stopSiteWait();
    const std::string reason = loadFailureReason(error);
    const std::string detail = error && error->message ? error->message : "";
    if (m_take && m_takePosted) {
        // The view's load is the take's post (or where a redirect keeping
        // the method carried it).
        m_takePosted = false;
        m_takeOnItsWay = false;
        stopTakeWait();
        if (cancelled(error)) {
            // Stopped, not by the application (which lets the take go
            // before it loads anything else): history steps and links wait
            // for the take. Its request may have reached the site.
            std::printf("WebViewController: the take's post was stopped before the site answered (it may still "
                        "reach the site); it is not sent again\n");
            releaseTake();
            scheduleLoadEndCheck();
            return false;
        }
        if (showsNoFailure(error)) {
            // An answer that is no page to show (no content, a download):
            // the site has the take.
            std::printf("WebViewController: the site answered the take's post with no page to show\n");
            releaseTake();
            backToLessons();
            return true;
        }
        const bool mayHaveArrived = failureMayFollowDelivery(error);
        std::printf("WebViewController: the take was not sent: %s could not be reached (%s; %s); it is kept "
                    "to be sent again%s\n",
                    printableForLog(siteHostOf(address)).c_str(), reason.c_str(), printableForLog(detail).c_str(),
                    mayHaveArrived ? " (the site may have received it)" : "");
        showTakeFailure(mayHaveArrived ? TakeFailure::MayHaveArrived : TakeFailure::NotReached, reason, detail, 0);
        return true;
    }
    if (showsNoFailure(error)) {
        // A load replaced or stopped: a wait for it ends with it.
        scheduleLoadEndCheck();
        return false;
    }
    if (m_takeOnItsWay) {
        // A load the page posting the take replaced: nothing to show over
        // the page saying the take is on its way.
        return true;
    }
    const bool formPost = !m_lastPostAddress.empty() && sameAddress(address, m_lastPostAddress);
    std::printf("WebViewController: %s could not be loaded (%s; %s)%s\n", addressForLog(address).c_str(),
                reason.c_str(), printableForLog(detail).c_str(),
                formPost ? "; it answered a form's post, which is not sent again" : "");
    showPageNotLoaded(address, reason, detail, formPost);
    return true;
}

void WebViewController::showPageNotLoaded(const std::string& address, const std::string& reason,
                                          const std::string& detail, bool formPost)
{
    m_failedAddress = address;
    m_failedFormPost = formPost;
    showOwnPage(OwnPage::PageNotLoaded, pageNotLoadedPage(address, reason, detail, !formPost, pageNotes()));
}

void WebViewController::scheduleLoadEndCheck()
{
    if (m_loadEndedSource == 0)
        m_loadEndedSource = g_idle_add(&WebViewController::onLoadEndedIdle, this);
}

gboolean WebViewController::onLoadEndedIdle(gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    controller->m_loadEndedSource = 0;
    if (!controller->m_webView || webkit_web_view_is_loading(controller->m_webView))
        return G_SOURCE_REMOVE;
    // Nothing loads any more: a page waiting for a load has nothing left to
    // wait for. It goes, uncovering the page of the site beneath; with none
    // there yet (at start), the window says the page did not come.
    controller->m_retrying = false;
    const bool waits = controller->m_ownPage == OwnPage::Waiting || controller->m_ownPage == OwnPage::Starting ||
                       (controller->m_ownPage == OwnPage::TakeSending && !controller->m_takeOnItsWay);
    if (!waits)
        return G_SOURCE_REMOVE;
    if (controller->m_siteShown) {
        controller->hideOwnPage();
        return G_SOURCE_REMOVE;
    }
    std::string address = controller->m_siteWaitAddress;
    if (address.empty())
        homePageAddress(serverSwitch, address);
    std::printf("WebViewController: %s did not come: its load ended without a page\n", addressForLog(address).c_str());
    controller->showPageNotLoaded(address, "its load ended without a page", "", false);
    return G_SOURCE_REMOVE;
    return G_SOURCE_REMOVE;
}

void WebViewController::webProcessEnded(WebKitWebProcessTerminationReason reason)
{
    stopSiteWait();
    const std::string why = terminationReason(reason);
    std::printf("WebViewController: the web view's process ended (%s)\n", why.c_str());
    if (m_take) {
        if (!m_takeOnItsWay) {
            // Its page shows already, and goes on showing.
            return;
        }
        const bool posted = m_takePosted;
        m_takeOnItsWay = false;
        m_takePosted = false;
        m_carrierShown = false;
        stopTakeWait();
        std::printf("WebViewController: the take was not sent: %s; it is kept to be sent again%s\n", why.c_str(),
                    posted ? " (the site may have received it)" : "");
        showTakeFailure(posted ? TakeFailure::MayHaveArrived : TakeFailure::NotReached, why, "", 0);
        return;
    }
    if (showsFailurePage())
        return;
    // The page that showed (or the one on its way) is gone: it is offered
    // again, as a page that could not be loaded.
    const char* uri = m_webView ? webkit_web_view_get_uri(m_webView) : nullptr;
    std::string address = uri && !isTakeCarrierAddress(uri) ? uri : "";
    if (address.empty() || !startsWith(lowerCase(address), "http"))
        homePageAddress(serverSwitch, address);
    showPageNotLoaded(address, why, "", false);
}

PageNotes WebViewController::pageNotes()
{
    PageNotes notes;
    if (m_retrying)
        notes.triedAgainAt = timeOfDayNow();
    m_retrying = false;
    notes.waitingContent = m_take ? m_contentWaitingForTake : 0;
    return notes;
}

void WebViewController::showTakeFailure(TakeFailure failure, const std::string& reason, const std::string& detail,
                                        int status)
{
    if (!m_take)
        return;
    m_lastTakeFailure = {failure, reason, detail, status, pageNotes()};
    showTakeFailureAgain();
}

void WebViewController::showTakeFailureAgain()
{
    if (!m_take)
        return;
    const LastTakeFailure& last = m_lastTakeFailure;
    PageNotes notes = last.notes;
    notes.waitingContent = m_contentWaitingForTake;
    const TakeOnPage take = takeOnPage(m_take->address, m_take->body, m_take->lesson);
    WindowPage page;
    switch (last.failure) {
    case TakeFailure::NotReached: page = takeNotSentPage(take, last.reason, last.detail, notes); break;
    case TakeFailure::MayHaveArrived: page = takeMayHaveArrivedPage(take, last.reason, last.detail, notes); break;
    case TakeFailure::Refused: page = takeRefusedPage(take, last.status, notes); break;
    }
    showOwnPage(OwnPage::TakeNotSent, page);
}

void WebViewController::releaseTake()
{
    const bool held = m_take.has_value();
    stopTakeWait();
    m_take.reset();
    m_takeOnItsWay = false;
    m_carrierShown = false;
    m_takePosted = false;
    if (held && m_takeLetGo)
        m_takeLetGo();
}

// ---------------------------------------------------------------- policy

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
    WebKitPolicyDecision* policy = WEBKIT_POLICY_DECISION(decision);

    if (kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD || kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) {
        // A history step never posts a take again, never leaves a take's
        // post on its way behind, and never brings back the page that
        // posted a take (its script would post it again).
        const bool takePost = post && std::any_of(m_takeAddresses.begin(), m_takeAddresses.end(),
                                                  [&uri](const std::string& known) { return sameAddress(known, uri); });
        const char* why = m_takeOnItsWay               ? "the take's post is on its way"
                          : takePost                   ? "it would post a take again"
                          : isTakeCarrierAddress(uri) ? "it leads to the page that posted a take"
                                                       : nullptr;
        if (why) {
            std::printf("WebViewController: a step back or forward is not taken: %s\n", why);
            webkit_policy_decision_ignore(policy);
            return true;
        }
    }

    if (m_takePosted && webkit_navigation_action_is_redirect(navigation)) {
        if (post) {
            // A redirect that keeps the method (307, 308): the post goes on
            // to the target, and its failure there is still the take's.
            std::printf("WebViewController: the site sends the take's post on to %s\n", addressForLog(uri).c_str());
            if (std::none_of(m_takeAddresses.begin(), m_takeAddresses.end(),
                             [&uri](const std::string& known) { return sameAddress(known, uri); }))
                m_takeAddresses.push_back(uri);
            return false;
        }
        // Any other redirect answering the post: the site has the take. A
        // target that then fails is a page that could not be loaded.
        std::printf("WebViewController: the site answered the take's post with a redirect to %s\n",
                    addressForLog(uri).c_str());
        releaseTake();
    }

    if (post && m_takeOnItsWay && m_carrierShown && !m_takePosted) {
        // The page posting the take sends its form: this navigation, to
        // whatever address the engine made of the take's, is the take's
        // post.
        m_takePosted = true;
        m_carrierShown = false;
        if (std::none_of(m_takeAddresses.begin(), m_takeAddresses.end(),
                         [&uri](const std::string& known) { return sameAddress(known, uri); }))
            m_takeAddresses.push_back(uri);
        m_lastPostAddress.clear();
        return false;
    }
    m_lastPostAddress = post ? uri : std::string();
    return false;
}

bool WebViewController::decideResponse(WebKitResponsePolicyDecision* decision)
{
    if (!m_takePosted || !m_take || !webkit_response_policy_decision_is_main_frame_main_resource(decision))
        return false;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
    WebKitPolicyDecision* policy = WEBKIT_POLICY_DECISION(decision);
    if (status >= 400) {
        // An error answering the post: the site has not stored the take.
        // Its page is not shown; the take's failure page says what came.
        m_takePosted = false;
        m_takeOnItsWay = false;
        stopTakeWait();
        std::printf("WebViewController: the site answered the take's post with %d %s; the take is kept to be sent "
                    "again\n",
                    status, httpReasonPhrase(status).c_str());
        webkit_policy_decision_ignore(policy);
        showTakeFailure(TakeFailure::Refused, "", "", status);
        return true;
    }
    std::string disposition;
    if (SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr) {
        const char* value = soup_message_headers_get_one(headers, "Content-Disposition");
        disposition = value ? lowerCase(value) : "";
    }
    const bool attachment = startsWith(disposition, "attachment");
    const bool noContent = status == 204 || status == 205;
    if (attachment || noContent || !webkit_response_policy_decision_is_mime_type_supported(decision)) {
        // The site has the take, and answers with nothing to show (nor to
        // download): back to the lessons.
        std::printf("WebViewController: the site answered the take's post with %s; back to the lessons\n",
                    noContent ? "no content" : attachment ? "an attachment" : "no page to show");
        releaseTake();
        webkit_policy_decision_ignore(policy);
        backToLessons();
        return true;
    }
    std::printf("WebViewController: the site answered the take's post\n");
    releaseTake();
    return false;
}

// ---------------------------------------------------------------- the pages' actions

void WebViewController::runPageAction(PageAction action)
{
    if (action == PageAction::BackToLessons) {
        // Also in place of a retry on its way, or of a wait.
        backToLessons();
        return;
    }
    if (action != PageAction::Retry || m_retrying)
        return;
    if (m_ownPage == OwnPage::TakeNotSent && m_take && !m_takeOnItsWay) {
        std::printf("WebViewController: the take is sent again\n");
        m_retrying = true;
        const HeldTake take = *m_take;
        postTake(take.address, take.body, take.lesson);
    } else if (m_ownPage == OwnPage::PageNotLoaded && !m_failedAddress.empty() && !m_failedFormPost) {
        // The page stays, its button saying so, until the load ends; a
        // press meanwhile is ignored.
        std::printf("WebViewController: %s is tried again\n", addressForLog(m_failedAddress).c_str());
        m_retrying = true;
        if (m_pageView)
            m_pageView->setButtonLabel(PageAction::Retry, "Trying again\xE2\x80\xA6");
        loadURL(m_failedAddress);
    }
}

void WebViewController::dropTake(const char* why)
{
    if (!m_take)
        return;
    std::printf("WebViewController: the take that was not sent is dropped: %s\n", why);
    releaseTake();
}

void WebViewController::backToLessons()
{
    if (m_take && m_takeOnItsWay) {
        std::printf("WebViewController: the take's post is left before the site answered: the player went back to "
                    "the lessons (it may still reach the site)\n");
        releaseTake();
    }
    dropTake("the player went back to the lessons");
    // A content a link asked for opens at the home page now.
    m_contentWaitingForTake = 0;
    m_retrying = false;
    if (!m_webView)
        return;
    std::string home;
    if (homePageAddress(serverSwitch, home)) {
        // The page saying the lessons are on their way until the home page
        // shows (or says why not); the home page's load replaces any load
        // on its way.
        showOwnPage(OwnPage::Starting, startingPage(siteHostOf(home)));
        loadURL(home);
    } else {
        hideOwnPage();
        webkit_web_view_load_html(m_webView, noSitePage(), nullptr);
    }
}

// ---------------------------------------------------------------- the waits

void WebViewController::startSiteWait(const std::string& address)
{
    stopSiteWait();
    m_siteWaitAddress = address;
    m_siteWaitSource = g_timeout_add(kSiteWaitMs, &WebViewController::onSiteWait, this);
}

void WebViewController::stopSiteWait()
{
    if (m_siteWaitSource != 0)
        g_source_remove(m_siteWaitSource);
    m_siteWaitSource = 0;
}

gboolean WebViewController::onSiteWait(gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    controller->m_siteWaitSource = 0;
    if (!controller->m_webView || !webkit_web_view_is_loading(controller->m_webView) || controller->m_takeOnItsWay)
        return G_SOURCE_REMOVE;
    // Over whatever shows: the load goes on, and its answer takes the page
    // away as any page of the site does.
    const std::string host = siteHostOf(controller->m_siteWaitAddress);
    std::printf("WebViewController: waiting for %s to answer\n", printableForLog(host).c_str());
    controller->showOwnPage(OwnPage::Waiting, waitingPage(host));
    return G_SOURCE_REMOVE;
}

void WebViewController::stopTakeWait()
{
    if (m_takeWaitSource != 0)
        g_source_remove(m_takeWaitSource);
    m_takeWaitSource = 0;
}

gboolean WebViewController::onTakeWait(gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    controller->m_takeWaitSource = 0;
    if (!controller->m_take || !controller->m_takeOnItsWay || controller->m_ownPage != OwnPage::TakeSending)
        return G_SOURCE_REMOVE;
    std::printf("WebViewController: the site has not answered the take's post for %u s; the way back to the "
                "lessons is offered\n",
                kTakeAnswerWaitMs / 1000);
    const HeldTake& take = *controller->m_take;
    controller->showOwnPage(OwnPage::TakeSending, takeSendingPage(takeOnPage(take.address, take.body, take.lesson),
                                                                  true));
    return G_SOURCE_REMOVE;
}

void WebViewController::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                               gpointer self)
{
    static_cast<WebViewController*>(self)->webProcessEnded(reason);
}
