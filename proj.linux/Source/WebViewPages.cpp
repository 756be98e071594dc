// The web view controller's own pages: a take's results on their way to
// the site and held until it answers, a take that was not sent, a page that
// could not be loaded, and the actions of their buttons (WindowPages.h).
#include "WebViewController.h"

#include "FormPost.h"
#include "WindowPages.h"

#include "WFLessonSite.h"
#include "WFUrl.h"

#include <cstdio>

namespace {

bool startsWith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

// A failure that is no failure of the page: a load replaced by the next
// one, one stopped, a navigation the application turned away or that became
// a download, a plug-in's.
bool showsNoFailure(const GError* error)
{
    if (!error)
        return false;
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
           error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
           error->domain == WEBKIT_DOWNLOAD_ERROR;
}

} // namespace

bool WebViewController::postTake(const std::string& address, const std::string& body)
{
    std::string origin;
    if (!m_webView || !addressOrigin(address, origin))
        return false;
    if (m_take && m_takeOnItsWay)
        std::printf("WebViewController: a newer take is posted before the site answered the last one's post\n");
    m_take = HeldTake{address, body};
    m_takeOnItsWay = true;
    // The page stands at the address's origin, so that the form posts as a
    // page of the site would.
    showOwnPage(OwnPage::TakeSending, takeSendingPage(address, formFieldsFromBody(body)), origin, newPageToken());
    return true;
}

void WebViewController::showOwnPage(OwnPage kind, const std::string& page, const std::string& address,
                                    const std::string& token)
{
    if (!m_webView)
        return;
    m_ownPageKind = kind;
    m_pageToken = token;
    // A page handed over as text leaves no entry in the history: going
    // back from the page that follows leads to the site's page before it
    // (and the answer to a take follows the page the player came from,
    // FormPost.h).
    webkit_web_view_load_html(m_webView, page.c_str(), ownPageAddress(address, token).c_str());
}

std::string WebViewController::newPageToken()
{
    gchar* uuid = g_uuid_string_random();
    std::string token = uuid;
    g_free(uuid);
    return token;
}

void WebViewController::loadStarted(const std::string& address)
{
    const std::string token = ownPageToken(address);
    if (token.empty())
        m_ownPage = OwnPage::None;
    else
        m_ownPage = token == m_pageToken ? m_ownPageKind : OwnPage::Stale;
}

void WebViewController::loadCommitted(const std::string& address)
{
    if (!m_takeOnItsWay || isOwnPageAddress(address))
        return;
    // The site's answer starts to show, whatever its status: it has the
    // take.
    std::printf("WebViewController: the site answered the take's post\n");
    m_takeOnItsWay = false;
    m_take.reset();
}

bool WebViewController::loadFailed(const std::string& address, const GError* error)
{
    if (isOwnPageAddress(address))
        return false;
    if (showsNoFailure(error)) {
        if (m_takeOnItsWay && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
            dropTake("its post was stopped by another load");
        return false;
    }
    const std::string reason = loadFailureReason(error);
    const std::string detail = error && error->message ? error->message : "";
    const std::string token = newPageToken();
    const std::string retry = pageActionAddress(PageAction::Retry, token);
    const std::string back = pageActionAddress(PageAction::BackToLessons, token);
    if (m_takeOnItsWay && m_take) {
        m_takeOnItsWay = false;
        std::printf("WebViewController: the take was not sent: %s could not be reached (%s; %s); it is kept "
                    "to be sent again\n",
                    printableForLog(siteHostOf(m_take->address)).c_str(), reason.c_str(),
                    printableForLog(detail).c_str());
        showOwnPage(OwnPage::TakeNotSent, takeNotSentPage(m_take->address, reason, detail, retry, back),
                    m_take->address, token);
        return true;
    }
    m_failedAddress = address;
    std::printf("WebViewController: %s could not be loaded (%s; %s)\n", addressForLog(address).c_str(),
                reason.c_str(), printableForLog(detail).c_str());
    showOwnPage(OwnPage::PageNotLoaded, pageNotLoadedPage(address, reason, detail, retry, back), address, token);
    return true;
}

gboolean WebViewController::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    WebKitNavigationAction* navigation =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = navigation ? webkit_navigation_action_get_request(navigation) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || !startsWith(uri, std::string(kPageActionScheme) + ":"))
        return FALSE;
    // The application's own addresses never load. Only the failure page
    // shown asks for its actions (its token); the action runs from the
    // main loop, outside the web view's signal.
    webkit_policy_decision_ignore(decision);
    auto* controller = static_cast<WebViewController*>(self);
    const PageAction action =
        controller->showsFailurePage() ? pageActionOf(uri, controller->m_pageToken) : PageAction::None;
    if (action == PageAction::None || controller->m_actionSource != 0)
        return TRUE;
    controller->m_pendingAction = action;
    controller->m_actionSource = g_idle_add(&WebViewController::onPageAction, controller);
    return TRUE;
}

gboolean WebViewController::onPageAction(gpointer self)
{
    auto* controller = static_cast<WebViewController*>(self);
    controller->m_actionSource = 0;
    const PageAction action = controller->m_pendingAction;
    controller->m_pendingAction = PageAction::None;
    controller->runPageAction(action);
    return G_SOURCE_REMOVE;
}

void WebViewController::runPageAction(PageAction action)
{
    // The page's buttons act once: a second press finds no token.
    m_pageToken.clear();
    if (action == PageAction::BackToLessons) {
        backToLessons();
        return;
    }
    if (action != PageAction::Retry)
        return;
    if (m_ownPage == OwnPage::TakeNotSent && m_take) {
        std::printf("WebViewController: the take is sent again\n");
        const HeldTake take = *m_take;
        postTake(take.address, take.body);
    } else if (m_ownPage == OwnPage::PageNotLoaded && !m_failedAddress.empty()) {
        loadURL(m_failedAddress);
    }
}

void WebViewController::dropTake(const char* why)
{
    if (!m_take)
        return;
    std::printf("WebViewController: the take that was not sent is dropped: %s\n", why);
    m_take.reset();
    m_takeOnItsWay = false;
}

void WebViewController::backToLessons()
{
    dropTake("the player went back to the lessons");
    if (!m_webView)
        return;
    std::string home;
    if (homePageAddress(serverSwitch, home))
        loadURL(home);
    else
        webkit_web_view_load_html(m_webView, noSitePage(), nullptr);
}
