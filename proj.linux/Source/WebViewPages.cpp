// The web view controller's own pages: a take's results on their way to
// the site and held until it has stored them, a take that was not sent, a
// page that could not be loaded, the actions of their buttons
// (WindowPages.h), and the wait for a page the site has not answered yet.
#include "WebViewController.h"

#include "CustomUrl.h"
#include "FormPost.h"
#include "WindowPages.h"

#include "WFLessonSite.h"
#include "WFUrl.h"

#include <algorithm>
#include <cstdio>

namespace {

// How long the page sending a take waits for the site's answer before it
// offers the way back to the lessons.
constexpr int kTakeAnswerWaitMs = 20000;
// How long a page of the site may keep the view waiting before the view
// says what it waits for.
constexpr guint kSiteWaitMs = 3000;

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

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = g_ascii_tolower(c);
    return text;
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
    m_takePosted = false;
    if (std::none_of(m_takeAddresses.begin(), m_takeAddresses.end(),
                     [&address](const std::string& known) { return sameAddress(known, address); }))
        m_takeAddresses.push_back(address);
    // The page stands at the address's origin, so that the form posts as a
    // page of the site would.
    const std::string token = newPageToken();
    showOwnPage(OwnPage::TakeSending,
                takeSendingPage(address, formFieldsFromBody(body), pageActionAddress(PageAction::BackToLessons, token),
                                kTakeAnswerWaitMs),
                address, token);
    return true;
}

void WebViewController::showOwnPage(OwnPage kind, const std::string& page, const std::string& address,
                                    const std::string& token)
{
    if (!m_webView)
        return;
    m_ownPageKind = kind;
    m_pageToken = token;
    // Every own page has an address of its own (never one that differs
    // from the page shown by its fragment alone), so that the view loads it
    // as a new page.
    webkit_web_view_load_html(m_webView, page.c_str(), ownPageAddress(address, token).c_str());
}

std::string WebViewController::newPageToken()
{
    gchar* uuid = g_uuid_string_random();
    std::string token = uuid;
    g_free(uuid);
    return token;
}

void WebViewController::browseContentWhenHome(int content)
{
    m_contentWaitingForTake = m_take ? content : 0;
    setJSCallToloadAfterWebViewDidFinishLoad(browseContentCall(content));
}

// ---------------------------------------------------------------- loads

void WebViewController::loadStarted(const std::string& address)
{
    // The page sending a take says what it waits for; so do the own pages.
    stopSiteWait();
    if (!isOwnPageAddress(address) && !m_takeOnItsWay)
        startSiteWait(address);
}

void WebViewController::loadRedirected(const std::string& address)
{
    if (!m_takePosted)
        return;
    // A redirect answering the post: the site has the take. A target that
    // then fails is a page that could not be loaded, not the take's.
    std::printf("WebViewController: the site answered the take's post with a redirect to %s\n",
                addressForLog(address).c_str());
    releaseTake();
}

void WebViewController::loadCommitted(const std::string& address)
{
    stopSiteWait();
    const std::string token = ownPageToken(address);
    if (!token.empty()) {
        m_ownPage = token == m_pageToken ? m_ownPageKind : OwnPage::Stale;
        return;
    }
    m_ownPage = OwnPage::None;
    m_retrying = false;
    // The answer's response was decided before (decideResponse); this is
    // for an answer that came by another way. Nothing but the answer
    // commits over the page sending the take.
    if (m_takeOnItsWay) {
        std::printf("WebViewController: the site answered the take's post\n");
        releaseTake();
    }
}

bool WebViewController::loadFailed(const std::string& address, const GError* error)
{
    if (isOwnPageAddress(address))
        return false;
    stopSiteWait();
    const std::string reason = loadFailureReason(error);
    const std::string detail = error && error->message ? error->message : "";
    // Only the take's own post touches the take: a load before it that was
    // cancelled by the page sending it never does (a failure at the take's
    // address while it is on its way is its post's, even if the post's
    // navigation went unseen).
    const bool ownPost = m_take && m_takeOnItsWay && sameAddress(address, m_take->address) &&
                         (m_takePosted || !cancelled(error));
    if (ownPost) {
        m_takePosted = false;
        m_takeOnItsWay = false;
        if (cancelled(error)) {
            // Stopped on purpose (the way back to the lessons, a stop):
            // history steps and links wait for the take. Its request may
            // have reached the site all the same.
            std::printf("WebViewController: the take's post was stopped before the site answered (it may still "
                        "reach the site); it is not sent again\n");
            releaseTake();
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
                    printableForLog(siteHostOf(m_take->address)).c_str(), reason.c_str(),
                    printableForLog(detail).c_str(), mayHaveArrived ? " (the site may have received it)" : "");
        showTakeFailure(mayHaveArrived ? TakeFailure::MayHaveArrived : TakeFailure::NotReached, reason, detail, 0);
        return true;
    }
    if (showsNoFailure(error))
        return false;
    if (m_takeOnItsWay) {
        // A load the page sending the take replaced: nothing to show over
        // that page.
        return true;
    }
    const std::string token = newPageToken();
    const bool formPost = !m_lastPostAddress.empty() && sameAddress(address, m_lastPostAddress);
    const std::string retry = formPost ? std::string() : pageActionAddress(PageAction::Retry, token);
    const std::string back = pageActionAddress(PageAction::BackToLessons, token);
    m_failedAddress = address;
    std::printf("WebViewController: %s could not be loaded (%s; %s)%s\n", addressForLog(address).c_str(),
                reason.c_str(), printableForLog(detail).c_str(),
                formPost ? "; it answered a form's post, which is not sent again" : "");
    showOwnPage(OwnPage::PageNotLoaded, pageNotLoadedPage(address, reason, detail, retry, back, pageNotes()),
                address, token);
    return true;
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
    m_lastTakeFailure = {failure, reason, detail, status};
    const std::string token = newPageToken();
    const std::string retry = pageActionAddress(PageAction::Retry, token);
    const std::string back = pageActionAddress(PageAction::BackToLessons, token);
    const PageNotes notes = pageNotes();
    std::string page;
    switch (failure) {
    case TakeFailure::NotReached: page = takeNotSentPage(m_take->address, reason, detail, retry, back, notes); break;
    case TakeFailure::MayHaveArrived:
        page = takeMayHaveArrivedPage(m_take->address, reason, detail, retry, back, notes);
        break;
    case TakeFailure::Refused: page = takeRefusedPage(m_take->address, status, detail, retry, back, notes); break;
    }
    showOwnPage(OwnPage::TakeNotSent, page, m_take->address, token);
}

void WebViewController::releaseTake()
{
    const bool held = m_take.has_value();
    m_take.reset();
    m_takeOnItsWay = false;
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

    if (startsWith(uri, std::string(kPageActionScheme) + ":")) {
        // The application's own addresses never load. Only the own page
        // shown asks for its actions (its token): a failure page for both,
        // the page sending a take for the way back once it has waited. The
        // action runs from the main loop, outside the web view's signal.
        webkit_policy_decision_ignore(policy);
        PageAction action = PageAction::None;
        if (showsFailurePage())
            action = pageActionOf(uri, m_pageToken);
        else if (m_ownPage == OwnPage::TakeSending && pageActionOf(uri, m_pageToken) == PageAction::BackToLessons)
            action = PageAction::BackToLessons;
        if (action == PageAction::None || m_actionSource != 0)
            return true;
        m_pendingAction = action;
        m_actionSource = g_idle_add(&WebViewController::onPageAction, this);
        return true;
    }

    if (kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD || kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) {
        // A history step never posts a take again, never leaves a take's
        // post on its way behind, and never brings back an own page of
        // before (its buttons belong to a page gone).
        const bool takePost = post && std::any_of(m_takeAddresses.begin(), m_takeAddresses.end(),
                                                  [&uri](const std::string& known) { return sameAddress(known, uri); });
        const char* why = m_takeOnItsWay   ? "the take's post is on its way"
                          : takePost       ? "it would post a take again"
                          : isOwnPageAddress(uri) ? "it leads to a page of the application's own of before"
                                                  : nullptr;
        if (why) {
            std::printf("WebViewController: a step back or forward is not taken: %s\n", why);
            webkit_policy_decision_ignore(policy);
            return true;
        }
    }

    if (post && m_takeOnItsWay && !m_takePosted && m_take && sameAddress(uri, m_take->address)) {
        // The page sending the take posts it: from here on, a failure of
        // this load is the take's.
        m_takePosted = true;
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
    if (m_ownPage == OwnPage::TakeNotSent && m_take && !m_takeOnItsWay) {
        std::printf("WebViewController: the take is sent again\n");
        m_retrying = true;
        const HeldTake take = *m_take;
        postTake(take.address, take.body);
    } else if (m_ownPage == OwnPage::PageNotLoaded && !m_failedAddress.empty()) {
        m_retrying = true;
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
    if (!m_webView)
        return;
    std::string home;
    if (homePageAddress(serverSwitch, home))
        loadURL(home);
    else
        webkit_web_view_load_html(m_webView, noSitePage(), nullptr);
}

// ---------------------------------------------------------------- the wait for the site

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
    if (!controller->m_webView || !webkit_web_view_is_loading(controller->m_webView))
        return G_SOURCE_REMOVE;
    // The page shown is covered, not replaced: the load goes on, and its
    // answer replaces the cover as any page does.
    const std::string host = siteHostOf(controller->m_siteWaitAddress);
    std::printf("WebViewController: waiting for %s to answer\n", printableForLog(host).c_str());
    controller->loadJsCall(waitingForSiteScript(host));
    return G_SOURCE_REMOVE;
}
