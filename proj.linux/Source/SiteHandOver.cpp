#include "SiteHandOver.h"

#include "WFUrl.h"

#include <algorithm>
#include <utility>

namespace {

using State = SiteHandOver::State;
using Kind = SiteHandOver::Event::Kind;

// The path, under the take's origin, of the page whose form posts the take.
const char kCarrierPath[] = "/vlone-take-post";

const char kTryingAgain[] = "Trying again\xE2\x80\xA6";

// The address of the engine's empty page.
const char kBlankAddress[] = "about:blank";

// Why a page the engine would not load did not come.
const char kRefusedByTheViewReason[] =
    "the web view would not load it (its port may be one kept for other services, which web pages may not use)";

// A text from outside as a log line may hold it: printable ASCII kept,
// anything else '?', at most 64 characters.
std::string forLog(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (out.size() >= 64) {
            out += "...";
            break;
        }
        out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    return out;
}

std::string withDetail(const std::string& reason, const std::string& detail)
{
    return detail.empty() ? reason : reason + "; " + forLog(detail);
}

bool onItsWay(State state)
{
    switch (state) {
    case State::TakeCarrier:
    case State::TakeCarrierShown:
    case State::TakePosted:
    case State::TakePostedLate: return true;
    default: return false;
    }
}

bool posted(State state)
{
    return state == State::TakePosted || state == State::TakePostedLate;
}

bool startsWith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool isWebAddress(const std::string& address)
{
    const std::string lower = lowerCase(address);
    return startsWith(lower, "http:") || startsWith(lower, "https:");
}

} // namespace

// ---------------------------------------------------------------- events

SiteHandOver::Event SiteHandOver::Event::postTake(std::string address, std::string body, std::string lesson)
{
    Event event = of(Kind::PostTake);
    event.address = std::move(address);
    event.body = std::move(body);
    event.lesson = std::move(lesson);
    return event;
}

SiteHandOver::Event SiteHandOver::Event::callAsked(int content, bool loading, std::string home)
{
    Event event = of(Kind::CallAsked);
    event.content = content;
    event.loading = loading;
    event.home = std::move(home);
    return event;
}

SiteHandOver::Event SiteHandOver::Event::navigate(std::string address, bool post)
{
    Event event = of(Kind::Navigate);
    event.address = std::move(address);
    event.post = post;
    return event;
}

SiteHandOver::Event SiteHandOver::Event::load(std::string address, bool post)
{
    Event event = navigate(std::move(address), post);
    event.kind = Kind::Load;
    return event;
}

SiteHandOver::Event SiteHandOver::Event::redirect(std::string address, bool post)
{
    Event event = navigate(std::move(address), post);
    event.kind = Kind::Redirect;
    return event;
}

SiteHandOver::Event SiteHandOver::Event::historyStep(std::string address, bool post)
{
    Event event = navigate(std::move(address), post);
    event.kind = Kind::HistoryStep;
    return event;
}

SiteHandOver::Event SiteHandOver::Event::answered(Answer answer, int status, std::string reason)
{
    Event event = of(Kind::Answer);
    event.answer = answer;
    event.status = status;
    event.reason = std::move(reason);
    return event;
}

SiteHandOver::Event SiteHandOver::Event::started(std::string address)
{
    Event event = of(Kind::Started);
    event.address = std::move(address);
    return event;
}

SiteHandOver::Event SiteHandOver::Event::committed(std::string address)
{
    Event event = of(Kind::Committed);
    event.address = std::move(address);
    return event;
}

SiteHandOver::Event SiteHandOver::Event::finished(std::string address, bool callPending, std::string home)
{
    Event event = of(Kind::Finished);
    event.address = std::move(address);
    event.callPending = callPending;
    event.home = std::move(home);
    return event;
}

SiteHandOver::Event SiteHandOver::Event::failed(std::string address, Failure failure, std::string reason,
                                                std::string detail)
{
    Event event = of(Kind::Failed);
    event.address = std::move(address);
    event.failure = failure;
    event.reason = std::move(reason);
    event.detail = std::move(detail);
    return event;
}

SiteHandOver::Event SiteHandOver::Event::processEnded(std::string address, std::string reason)
{
    Event event = of(Kind::ProcessEnded);
    event.address = std::move(address);
    event.reason = std::move(reason);
    return event;
}

SiteHandOver::Event SiteHandOver::Event::of(Kind kind)
{
    Event event;
    event.kind = kind;
    return event;
}

SiteHandOver::Event SiteHandOver::Event::back(std::string lessons)
{
    Event event = of(Kind::Back);
    event.address = std::move(lessons);
    return event;
}

SiteHandOver::Event SiteHandOver::Event::noPicture(std::string systemAnswer)
{
    Event event = of(Kind::NoPicture);
    event.reason = std::move(systemAnswer);
    return event;
}

SiteHandOver::Event SiteHandOver::Event::notFetched(std::string lesson, std::string what, std::string why,
                                                    std::string address, bool triedAgain)
{
    Event event = of(Kind::NotFetched);
    event.lesson = std::move(lesson);
    event.detail = std::move(what);
    event.reason = std::move(why);
    event.address = std::move(address);
    event.post = triedAgain;
    return event;
}

// ---------------------------------------------------------------- what states are

SiteHandOver::SiteHandOver() : m_clock(timeOfDayNow) {}

SiteHandOver::Wait SiteHandOver::waitOf(State state)
{
    switch (state) {
    case State::Loading:
    case State::Starting:
    case State::TakeArrived: return Wait::Site;
    case State::TakeCarrier:
    case State::TakeCarrierShown:
    case State::TakePosted: return Wait::Take;
    case State::Painting: return Wait::Paint;
    default: return Wait::None;
    }
}

bool SiteHandOver::holds(State state)
{
    return onItsWay(state) || state == State::TakeNotSent || state == State::TakeMayHaveArrived ||
           state == State::TakeRefused;
}

bool SiteHandOver::choice(State state)
{
    switch (state) {
    case State::PageFailed:
    case State::FormPostFailed:
    case State::Retrying:
    case State::NoPicture:
    case State::LessonNotFetched:
    case State::TakeNotSent:
    case State::TakeMayHaveArrived:
    case State::TakeRefused: return true;
    default: return false;
    }
}

std::optional<QuitQuestion> SiteHandOver::quitQuestionOf(State state)
{
    if (!holds(state))
        return std::nullopt;
    switch (state) {
    case State::TakePosted:
    case State::TakePostedLate: return quitQuestionFor(TakeStanding::AwaitingAnswer);
    case State::TakeMayHaveArrived: return quitQuestionFor(TakeStanding::MayHaveArrived);
    default: return quitQuestionFor(TakeStanding::NotSent);
    }
}

const char* SiteHandOver::nameOf(State state)
{
    switch (state) {
    case State::Settled: return "Settled";
    case State::Loading: return "Loading";
    case State::Starting: return "Starting";
    case State::Waiting: return "Waiting";
    case State::Painting: return "Painting";
    case State::PageFailed: return "PageFailed";
    case State::FormPostFailed: return "FormPostFailed";
    case State::Retrying: return "Retrying";
    case State::NoPicture: return "NoPicture";
    case State::LessonNotFetched: return "LessonNotFetched";
    case State::TakeCarrier: return "TakeCarrier";
    case State::TakeCarrierShown: return "TakeCarrierShown";
    case State::TakePosted: return "TakePosted";
    case State::TakePostedLate: return "TakePostedLate";
    case State::TakeArrived: return "TakeArrived";
    case State::TakeNotSent: return "TakeNotSent";
    case State::TakeMayHaveArrived: return "TakeMayHaveArrived";
    case State::TakeRefused: return "TakeRefused";
    case State::Closed: return "Closed";
    }
    return "?";
}

const char* SiteHandOver::nameOf(Event::Kind kind)
{
    switch (kind) {
    case Kind::PostTake: return "PostTake";
    case Kind::Load: return "Load";
    case Kind::CallAsked: return "CallAsked";
    case Kind::GameLeft: return "GameLeft";
    case Kind::GameShown: return "GameShown";
    case Kind::GameHidden: return "GameHidden";
    case Kind::NoPicture: return "NoPicture";
    case Kind::NotFetched: return "NotFetched";
    case Kind::Navigate: return "Navigate";
    case Kind::Redirect: return "Redirect";
    case Kind::HistoryStep: return "HistoryStep";
    case Kind::Answer: return "Answer";
    case Kind::Started: return "Started";
    case Kind::Committed: return "Committed";
    case Kind::Finished: return "Finished";
    case Kind::Failed: return "Failed";
    case Kind::ProcessEnded: return "ProcessEnded";
    case Kind::Quiet: return "Quiet";
    case Kind::Painted: return "Painted";
    case Kind::SiteWait: return "SiteWait";
    case Kind::TakeWait: return "TakeWait";
    case Kind::GameViewWait: return "GameViewWait";
    case Kind::PaintWait: return "PaintWait";
    case Kind::Retry: return "Retry";
    case Kind::Back: return "Back";
    case Kind::Quit: return "Quit";
    case Kind::WindowClosed: return "WindowClosed";
    }
    return "?";
}

std::string SiteHandOver::carrierAddressAt(const std::string& origin)
{
    std::string base = origin;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + kCarrierPath;
}

bool SiteHandOver::isCarrierAddress(const std::string& address)
{
    WFUrlParts parts;
    return parseHttpUrl(address, parts) && parts.path == kCarrierPath && parts.query.empty();
}

bool SiteHandOver::sameAddress(const std::string& a, const std::string& b)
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

bool SiteHandOver::isHomeAddress(const std::string& address) const
{
    const std::string lower = lowerCase(address);
    return endsWith(lower, "home.php") || (!m_lessons.empty() && lower == lowerCase(m_lessons));
}

bool SiteHandOver::isTakeAddress(const std::string& address) const
{
    // The engine moves an http address to https by itself for a site that
    // asks for secure connections only: still the take's post.
    WFUrlParts asked;
    const bool secure = parseHttpUrl(address, asked) && asked.scheme == "https";
    return std::any_of(m_takeAddresses.begin(), m_takeAddresses.end(), [&](const std::string& known) {
        WFUrlParts parts;
        return sameAddress(known, address) ||
               (secure && parseHttpUrl(known, parts) && parts.scheme == "http" && parts.host == asked.host &&
                parts.path == asked.path && parts.query == asked.query);
    });
}

bool SiteHandOver::operator==(const SiteHandOver& other) const
{
    return m_state == other.m_state && m_page == other.m_page && m_take == other.m_take &&
           m_arrived == other.m_arrived && m_takeAddresses == other.m_takeAddresses &&
           m_sentAgain == other.m_sentAgain && m_wentOut == other.m_wentOut &&
           m_takeFailedAt == other.m_takeFailedAt && m_noPictureAnswer == other.m_noPictureAnswer &&
           m_notFetched == other.m_notFetched &&
           m_lessons == other.m_lessons &&
           m_waitAddress == other.m_waitAddress && m_lastPostAddress == other.m_lastPostAddress &&
           m_failedAddress == other.m_failedAddress && m_reason == other.m_reason && m_detail == other.m_detail &&
           m_status == other.m_status && m_triedAgainAt == other.m_triedAgainAt &&
           m_waitingContent == other.m_waitingContent && m_pageBeneath == other.m_pageBeneath &&
           m_carrierBeneath == other.m_carrierBeneath &&
           m_startedAddress == other.m_startedAddress && m_loadFailed == other.m_loadFailed &&
           m_gameViewHeld == other.m_gameViewHeld && m_paintLate == other.m_paintLate;
}

TakeOnPage SiteHandOver::takeOnPageOf(const Take& take) const
{
    return takeOnPage(take.address, take.body, take.lesson);
}

std::optional<WindowPage> SiteHandOver::pageOfState() const
{
    // A page that could not be loaded after the site took a take says so
    // first.
    const std::string arrived =
        m_arrived ? takeTitle(takeOnPageOf(*m_arrived), "has reached the lesson site.") : std::string();
    const auto failure = [this, &arrived](bool canRetry) {
        return pageNotLoadedPage(m_failedAddress, m_reason, m_detail, canRetry, {m_triedAgainAt, 0, arrived});
    };
    const PageNotes takeNotes{m_triedAgainAt, m_waitingContent};
    // A failure names the address the post failed at.
    TakeOnPage failedTake = takeOnPageOf(m_take);
    if (!m_takeFailedAt.empty())
        failedTake.address = m_takeFailedAt;
    switch (m_state) {
    case State::Settled:
    case State::Loading:
    case State::Closed: return std::nullopt;
    case State::Starting: return startingPage(siteHostOf(m_lessons));
    case State::Waiting:
        return waitingPage(siteHostOf(m_waitAddress), arrived);
    case State::Painting:
        // The waiting page as it showed when the page committed.
        return m_page;
    case State::PageFailed: return failure(true);
    case State::FormPostFailed: return failure(false);
    case State::Retrying: {
        WindowPage page = failure(true);
        for (PageButton& button : page.buttons) {
            if (button.action == PageAction::Retry)
                button.label = kTryingAgain;
        }
        return page;
    }
    case State::NoPicture: return noPicturePage(m_noPictureAnswer);
    case State::LessonNotFetched: return lessonNotFetchedPage(m_notFetched, {m_triedAgainAt, 0});
    case State::TakeCarrier:
    case State::TakeCarrierShown:
    case State::TakePosted: return takeSendingPage(takeOnPageOf(m_take), false);
    case State::TakePostedLate: return takeSendingPage(takeOnPageOf(m_take), true);
    case State::TakeArrived:
        return takeArrivedPage(m_arrived ? takeOnPageOf(*m_arrived) : TakeOnPage{}, siteHostOf(m_waitAddress));
    case State::TakeNotSent:
        return m_wentOut ? takeNotSentPage(failedTake, m_reason, m_detail, takeNotes)
                         : takeNotGoneOutPage(takeOnPageOf(m_take), m_reason, takeNotes);
    case State::TakeMayHaveArrived: return takeMayHaveArrivedPage(failedTake, m_reason, m_detail, takeNotes);
    case State::TakeRefused: return takeRefusedPage(takeOnPageOf(m_take), m_status, takeNotes);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the table

SiteHandOver::Step SiteHandOver::handle(const Event& given)
{
    Step step;
    step.from = m_state;
    step.to = m_state;
    if (m_state == State::Closed) {
        // Nothing happens any more; a navigation asked about is let go as
        // the engine would.
        return step;
    }

    // The engine puts its empty page in place of a web address it was
    // asked for and would not load (a port kept for other services): that
    // address could not be loaded (while a take is on its way, the take's
    // load: handleTakeOnItsWay).
    Event event = given;
    const bool blank = event.kind == Kind::Committed && event.address == kBlankAddress &&
                       (onItsWay(m_state) || isWebAddress(m_startedAddress));
    if (blank && !onItsWay(m_state))
        event = Event::failed(m_startedAddress, Failure::NotReached, kRefusedByTheViewReason);
    const bool pageCommitted = event.kind == Kind::Committed && !blank && !isCarrierAddress(event.address);
    noteView(event);
    if (blank)
        m_pageBeneath = false;

    switch (event.kind) {
    case Kind::WindowClosed: go(State::Closed, step); break;
    case Kind::Quit:
        // The take is kept only while the application runs.
        step.askBeforeQuit = holdsTake();
        break;
    case Kind::PostTake:
        if (onItsWay(m_state))
            step.lines.push_back("a newer take is posted before the site answered the last one's post");
        else if (holdsTake())
            step.lines.push_back("a newer take is posted; it replaces the take that was not sent");
        m_take = {event.address, event.body, event.lesson};
        m_sentAgain = false;
        m_wentOut = false;
        rememberTakeAddress(event.address);
        go(State::TakeCarrier, step);
        step.postTake = true;
        step.restartWait = true;
        break;
    case Kind::Load: loadAsked(event, step); break;
    case Kind::CallAsked: callAsked(event, step); break;
    case Kind::GameLeft:
        m_gameViewHeld = true;
        step.holdGameView = true;
        break;
    case Kind::GameShown:
    case Kind::GameHidden: m_gameViewHeld = false; break;
    case Kind::NoPicture:
        // A take's page comes first: it stays, and the launch starts nothing.
        if (holdsTake())
            break;
        step.lines.push_back("nothing can be shown on this display (" + forLog(event.reason) +
                             "); the window says so");
        m_noPictureAnswer = event.reason;
        go(State::NoPicture, step);
        break;
    case Kind::NotFetched:
        // A take's page comes first: it stays (a launch does not start while
        // one is held).
        if (holdsTake())
            break;
        step.lines.push_back((event.lesson.empty() ? std::string("the lesson") : forLog(event.lesson)) + ": " +
                             forLog(event.detail) + " could not be fetched (" + forLog(event.reason) +
                             "); the window says so");
        m_notFetched = {event.lesson, event.detail, event.reason, event.address};
        m_triedAgainAt = event.post ? m_clock() : std::string();
        go(State::LessonNotFetched, step);
        break;
    default:
        if (onItsWay(m_state))
            handleTakeOnItsWay(event, step);
        else if (holdsTake())
            handleTakeHeld(event, step);
        else
            handleWithoutTake(event, step);
        break;
    }

    step.to = m_state;
    std::optional<WindowPage> after = pageOfState();
    if (after != m_page) {
        m_page = std::move(after);
        step.pageChanged = true;
        step.page = m_page;
    }
    giveWayIfShown(event, pageCommitted, step);
    return step;
}

void SiteHandOver::noteView(const Event& event)
{
    switch (event.kind) {
    case Kind::Started:
        m_startedAddress = event.address;
        m_loadFailed = false;
        return;
    case Kind::Committed:
        m_pageBeneath = !isCarrierAddress(event.address);
        m_carrierBeneath = !m_pageBeneath;
        return;
    case Kind::Failed: m_loadFailed = true; return;
    case Kind::ProcessEnded: m_pageBeneath = false; return;
    default: return;
    }
}

void SiteHandOver::giveWayIfShown(const Event& event, bool pageCommitted, Step& step)
{
    if (!m_gameViewHeld)
        return;
    if (m_state == State::Closed) {
        m_gameViewHeld = false;
        return;
    }
    // The game's picture stays until what it was left for shows: a page of
    // the site, or the window's own page asking the player what to do; or
    // until nothing more comes, or its wait ends.
    const bool painted = step.from == State::Painting && m_state == State::Settled;
    const std::string why =
        pageCommitted || painted                                 ? "a page of the site shows"
        : m_page && !m_page->buttons.empty()                     ? "the window asks the player what to do"
        : event.kind == Kind::Quiet && m_state == State::Settled ? "nothing loads any more"
        : event.kind == Kind::GameViewWait ? "no page has shown within " + std::to_string(kGameViewWaitMs / 1000) + " s"
                                           : "";
    if (why.empty())
        return;
    m_gameViewHeld = false;
    step.revealPage = true;
    step.lines.push_back("the game's view gives way: " + why);
}

void SiteHandOver::loadAsked(const Event& event, Step& step)
{
    if (onItsWay(m_state)) {
        // It would replace the page posting the take, or stop its post.
        step.lines.push_back(addressForLog(event.address) +
                             " is not loaded: a take is on its way to the site, and the load would stop it");
        return;
    }
    step.load = event.address;
    step.loadPost = event.post;
}

void SiteHandOver::callAsked(const Event& event, Step& step)
{
    if (holdsTake()) {
        // A take the site has not stored comes first: the call waits until
        // it is sent or the player goes back to the lessons (the take's
        // failure page names a link's content).
        if (event.content != 0)
            m_waitingContent = event.content;
        return;
    }
    m_waitingContent = 0;
    if (event.loading)
        return;
    if (choice(m_state)) {
        // A failure page has no script of the site's: the call waits for
        // the home page, which it leads to.
        backToLessons(event.home, step);
        return;
    }
    step.runCall = true;
}

void SiteHandOver::go(State to, Step& step)
{
    m_state = to;
    step.to = to;
    if (to != State::Painting)
        m_paintLate = false;
    // The take the site took is named until a page of the site shows, or
    // the player goes on: while its answer is awaited, and on the page
    // saying that the answer could not be loaded.
    if (to != State::TakeArrived && to != State::Waiting && to != State::PageFailed && to != State::FormPostFailed &&
        to != State::Retrying)
        m_arrived.reset();
}

void SiteHandOver::handleTakeOnItsWay(const Event& event, Step& step)
{
    const bool wasPosted = posted(m_state);
    switch (event.kind) {
    case Kind::Navigate:
        if (event.post && m_state == State::TakeCarrierShown) {
            // The page posting the take sends its form: this navigation, to
            // whatever address the engine made of the take's, is the take's
            // post.
            rememberTakeAddress(event.address);
            m_lastPostAddress.clear();
            m_wentOut = true;
            go(State::TakePosted, step);
            return;
        }
        noteNavigation(event);
        return;
    case Kind::Redirect:
        if (!wasPosted) {
            noteNavigation(event);
            return;
        }
        if (event.post) {
            // A redirect that keeps the method (307, 308): the post goes on
            // to the target, and its failure there is still the take's.
            step.lines.push_back("the site sends the take's post on to " + addressForLog(event.address));
            rememberTakeAddress(event.address);
            return;
        }
        // Any other redirect answering the post: the site has the take. The
        // target is awaited as any page of the site.
        step.lines.push_back("the site answered the take's post with a redirect to " + addressForLog(event.address));
        m_arrived = m_take;
        letGo(step);
        m_lastPostAddress.clear();
        m_waitAddress = event.address;
        go(State::TakeArrived, step);
        step.restartWait = true;
        return;
    case Kind::HistoryStep:
        // A history step never leaves a take's post on its way behind.
        step.lines.push_back("a step back or forward is not taken: the take's post is on its way");
        step.turnAway = true;
        return;
    case Kind::Answer:
        if (!wasPosted)
            return;
        switch (event.answer) {
        case Answer::Page:
            // The site has the take; its page is awaited as any page of the
            // site (it may still never come).
            step.lines.push_back("the site answered the take's post");
            m_arrived = m_take;
            letGo(step);
            if (!event.address.empty())
                m_waitAddress = event.address;
            go(State::TakeArrived, step);
            step.restartWait = true;
            return;
        case Answer::NoPage:
            // The site has the take, and answers with nothing to show (nor
            // to download): back to the lessons.
            step.lines.push_back("the site answered the take's post with " +
                                 (event.reason.empty() ? std::string("no page to show") : event.reason) +
                                 "; back to the lessons");
            step.turnAway = true;
            letGo(step);
            backToLessons(m_lessons, step);
            return;
        case Answer::Error:
            // An error answering the post: the site has not stored the take.
            // Its page is not shown; the take's page says what came.
            step.lines.push_back("the site answered the take's post with " + std::to_string(event.status) + " " +
                                 httpReasonPhrase(event.status) + "; the take is kept to be sent again");
            step.turnAway = true;
            takeFailed(State::TakeRefused, "", "", event.status, step);
            return;
        }
        return;
    case Kind::Committed:
        if (isCarrierAddress(event.address)) {
            // The page that posts the take, beneath the page saying so.
            if (m_state == State::TakeCarrier)
                go(State::TakeCarrierShown, step);
            return;
        }
        if (event.address == kBlankAddress) {
            // The engine's empty page in place of the take's load: it would
            // not load it. The take is kept.
            if (!wasPosted) {
                takeNotGoneOut(kRefusedByTheViewReason, step);
                return;
            }
            step.lines.push_back(std::string("the take was not sent: ") + kRefusedByTheViewReason +
                                 "; it is kept to be sent again");
            takeFailed(State::TakeNotSent, kRefusedByTheViewReason, "", 0, step);
            return;
        }
        if (wasPosted) {
            // The answer, come by a way no response was decided for: the
            // site has the take.
            step.lines.push_back("the site answered the take's post");
            letGo(step);
            go(State::Settled, step);
            return;
        }
        // Another page in place of the one posting the take, before it
        // posted: the engine drops that page's load without a word.
        takeNotGoneOut(addressForLog(event.address) + " was loaded in place of the page that sends it", step);
        return;
    case Kind::Failed:
        if (isCarrierAddress(event.address)) {
            if (wasPosted)
                return;
            // The page that posts the take was stopped before its form went.
            takeNotGoneOut(event.failure == Failure::Cancelled || event.failure == Failure::NoPage
                               ? std::string("its sending was stopped before it went out")
                               : event.reason,
                           step);
            return;
        }
        if (!wasPosted) {
            // A load the page posting the take replaced.
            return;
        }
        switch (event.failure) {
        case Failure::Cancelled:
            // Stopped from outside (the application lets the take go before
            // it loads anything else): the request may have reached the
            // site. The take is kept, and its page says so.
            step.lines.push_back("the take's post was stopped before the site answered (it may have reached the "
                                 "site); it is kept to be sent again");
            takeFailed(State::TakeMayHaveArrived, "its sending was stopped before the site answered", "", 0, step);
            return;
        case Failure::NoPage:
            // An answer that is no page to show (no content, a download):
            // the site has the take.
            step.lines.push_back("the site answered the take's post with no page to show; back to the lessons");
            letGo(step);
            backToLessons(m_lessons, step);
            return;
        case Failure::NotReached:
        case Failure::MayHaveArrived:
            if (!isTakeAddress(event.address)) {
                redirectNotFollowed(event, step);
                return;
            }
            if (event.failure == Failure::NotReached) {
                step.lines.push_back("the take was not sent: " + forLog(siteHostOf(event.address)) +
                                     " could not be reached (" + withDetail(event.reason, event.detail) +
                                     "); it is kept to be sent again");
                takeFailed(State::TakeNotSent, event.reason, event.detail, 0, step, event.address);
            } else {
                step.lines.push_back("the take's post got no answer: its connection to " +
                                     forLog(siteHostOf(event.address)) + " ended after it was sent (" +
                                     withDetail(event.reason, event.detail) +
                                     "); it is kept to be sent again (the site may have received it)");
                takeFailed(State::TakeMayHaveArrived, event.reason, event.detail, 0, step, event.address);
            }
            return;
        }
        return;
    case Kind::ProcessEnded:
        step.lines.push_back("the web view's process ended (" + event.reason + ")");
        if (!wasPosted) {
            takeNotGoneOut(event.reason, step);
            return;
        }
        step.lines.push_back("the take was not sent: " + event.reason +
                             "; it is kept to be sent again (the site may have received it)");
        takeFailed(State::TakeMayHaveArrived, event.reason, "", 0, step);
        return;
    case Kind::TakeWait:
        if (!wasPosted) {
            // Nothing posted it all this while: the page that posts it was
            // dropped without a word (another load took its place), or never
            // sent its form.
            takeNotGoneOut("it was not posted within " + std::to_string(kTakeWaitMs / 1000) + " s", step);
            return;
        }
        if (m_state == State::TakePostedLate)
            return;
        step.lines.push_back("the site has not answered the take's post for " + std::to_string(kTakeWaitMs / 1000) +
                             " s; the way back to the lessons is offered");
        go(State::TakePostedLate, step);
        return;
    case Kind::Back:
        step.lines.push_back(wasPosted ? "the take's post is left before the site answered: the player went back to "
                                         "the lessons (it may still reach the site)"
                                       : "the take is dropped before its post went out: the player went back to the "
                                         "lessons");
        letGo(step);
        backToLessons(event.address, step);
        return;
    default:
        // Started, Finished, Quiet, Painted, SiteWait, GameViewWait,
        // PaintWait, Retry: nothing of the take's.
        return;
    }
}

void SiteHandOver::handleTakeHeld(const Event& event, Step& step)
{
    switch (event.kind) {
    case Kind::Navigate:
    case Kind::Redirect: noteNavigation(event); return;
    case Kind::HistoryStep:
        if (!refusesHistoryStep(event, step))
            noteNavigation(event);
        return;
    case Kind::Retry:
        step.lines.push_back("the take is sent again");
        m_sentAgain = true;
        m_wentOut = false;
        go(State::TakeCarrier, step);
        step.postTake = true;
        step.restartWait = true;
        return;
    case Kind::Back:
        step.lines.push_back("the take that was not sent is dropped: the player went back to the lessons");
        letGo(step);
        backToLessons(event.address, step);
        return;
    case Kind::ProcessEnded:
        // Its page shows already, and goes on showing.
        step.lines.push_back("the web view's process ended (" + event.reason + ")");
        return;
    default:
        // The take's page stays while it is held, whatever loads beneath it.
        return;
    }
}

void SiteHandOver::handleWithoutTake(const Event& event, Step& step)
{
    switch (event.kind) {
    case Kind::Navigate:
    case Kind::Redirect:
        if (event.kind == Kind::Redirect && m_state == State::TakeArrived)
            m_waitAddress = event.address;
        noteNavigation(event);
        return;
    case Kind::HistoryStep:
        if (!refusesHistoryStep(event, step))
            noteNavigation(event);
        return;
    case Kind::Started:
        if (isCarrierAddress(event.address))
            return;
        m_waitAddress = event.address;
        switch (m_state) {
        case State::Settled:
        case State::Loading:
            // A page of the site on its way: what shows stays for a while.
            go(State::Loading, step);
            step.restartWait = true;
            return;
        case State::Starting:
        case State::TakeArrived: step.restartWait = true; return;
        case State::Painting:
            // The page beneath goes before it painted: nothing shows there
            // yet, and the waiting page stays (or, after Try again, takes
            // the failure page's place), for this load as for the lessons
            // at start.
            go(State::Starting, step);
            step.restartWait = true;
            return;
        default:
            // The page shown stays (a failure page, with its buttons, over
            // whatever the view showed) until the load commits or fails.
            return;
        }
    case Kind::Committed:
        if (isCarrierAddress(event.address))
            return;
        switch (m_state) {
        case State::Starting:
        case State::Waiting:
        case State::TakeArrived:
        case State::Retrying:
        case State::Painting:
            // The page waited for (or tried again) commits, and draws nothing
            // for a while: the page shown stays until it has painted, which
            // the view is asked to say once the page's document is parsed
            // (its pictures, fonts and scripts may load long after).
            go(State::Painting, step);
            m_paintLate = false;
            step.restartWait = true;
            step.watchPaint = true;
            return;
        default:
            // A page of the site shows: the application's own page goes.
            go(State::Settled, step);
            return;
        }
    case Kind::Finished: {
        // Not painted yet: the view is asked again, now that the page has
        // loaded (the watch asked at the commit may have gone with a
        // document the page replaced).
        if (m_state == State::Painting && !isCarrierAddress(event.address)) {
            step.watchPaint = true;
            step.awaitDrawn = m_paintLate;
        }
        // A page call waiting for the home page runs once it has loaded
        // (the site's script is on none of the application's own pages,
        // nor on the page posting a take; a waiting page over the site's
        // page, until it paints, is no matter).
        if (m_loadFailed || !event.callPending || (showsPage() && m_state != State::Painting) ||
            isCarrierAddress(event.address))
            return;
        const bool home = isHomeAddress(event.address);
        if (!home && m_waitingContent != 0) {
            // The take a link's content waited for is sent and its answer
            // shows: the content opens at the home page now.
            backToLessons(event.home, step);
            return;
        }
        if (home) {
            m_waitingContent = 0;
            step.runCall = true;
        }
        return;
    }
    case Kind::Failed:
        if (isCarrierAddress(event.address))
            return;
        if (event.failure == Failure::Cancelled || event.failure == Failure::NoPage) {
            // A load replaced or stopped: a wait for it ends with it.
            step.checkQuiet = m_state != State::Settled && m_state != State::PageFailed &&
                              m_state != State::FormPostFailed && m_state != State::NoPicture &&
                              m_state != State::LessonNotFetched && m_state != State::Painting;
            return;
        }
        pageFailed(event.address, event.reason, event.detail, step);
        return;
    case Kind::ProcessEnded:
        step.lines.push_back("the web view's process ended (" + event.reason + ")");
        if (m_state == State::PageFailed || m_state == State::FormPostFailed || m_state == State::NoPicture ||
            m_state == State::LessonNotFetched)
            return;
        // The page that showed (or the one on its way) is gone: it is
        // offered again, as a page that could not be loaded.
        pageFailed(m_state == State::Retrying ? m_failedAddress : event.address, event.reason, "", step, false);
        return;
    case Kind::Quiet:
        switch (m_state) {
        case State::Loading: go(State::Settled, step); return;
        case State::Starting:
        case State::Waiting:
        case State::Retrying: {
            // Nothing loads any more: a page waiting for a load has nothing
            // left to wait for. It goes, uncovering the page of the site
            // beneath; with none there, or after Try again, the window says
            // the page did not come.
            if (m_pageBeneath && m_state != State::Retrying) {
                go(State::Settled, step);
                return;
            }
            const std::string address = m_state == State::Retrying ? m_failedAddress
                                        : m_waitAddress.empty()      ? m_lessons
                                                                     : m_waitAddress;
            step.lines.push_back(addressForLog(address) + " did not come: its load ended without a page");
            pageFailed(address, "its load ended without a page", "", step, false);
            return;
        }
        case State::TakeArrived:
            // The site's answer to the take ended with nothing to show:
            // back to the lessons (the page that posted the take stays
            // covered).
            step.lines.push_back("the site's answer to the take ended without a page; back to the lessons");
            backToLessons(m_lessons, step);
            return;
        default: return;
        }
    case Kind::Painted:
        // The view shows the page now, whether its load has ended or not:
        // the page over it goes.
        if (m_state == State::Painting)
            go(State::Settled, step);
        return;
    case Kind::PaintWait:
        if (m_state != State::Painting)
            return;
        if (!m_paintLate) {
            // The page's word may come late on a busy machine, or not at
            // all while its engine holds its frames back: the page over it
            // goes once the window has drawn it instead, so that the view
            // is never bared before it shows the page.
            m_paintLate = true;
            step.awaitDrawn = true;
            step.restartWait = true;
            step.lines.push_back("the page of the site has not said within " + std::to_string(kPaintWaitMs / 1000) +
                                 " s that it painted; the page over it stays until the window has drawn it, " +
                                 std::to_string(kPaintDrawnWaitMs / 1000) + " s more at most");
            return;
        }
        step.lines.push_back("the page of the site has not said within " +
                             std::to_string((kPaintWaitMs + kPaintDrawnWaitMs) / 1000) +
                             " s that it painted; the page over it goes");
        go(State::Settled, step);
        return;
    case Kind::SiteWait:
        if (m_state != State::Loading && m_state != State::Starting && m_state != State::TakeArrived)
            return;
        // Over whatever shows: the load goes on, and its answer takes the
        // page away as any page of the site does.
        step.lines.push_back("waiting for " + forLog(siteHostOf(m_waitAddress)) + " to answer");
        go(State::Waiting, step);
        return;
    case Kind::Retry:
        if (m_state == State::LessonNotFetched) {
            if (m_carrierBeneath) {
                // The page that launched the lesson is gone (the view shows
                // the page that posted a take): back to the lessons instead.
                step.lines.push_back("the page that launched the lesson is gone; back to the lessons");
                backToLessons(m_lessons, step);
                return;
            }
            // The lesson's launch again, from its start: its own waiting
            // screen shows over the window at once.
            step.lines.push_back("the lesson's launch is tried again");
            step.relaunch = true;
            go(State::Settled, step);
            return;
        }
        if (m_state != State::PageFailed)
            return;
        // The page stays, its button saying so, until the load ends; a
        // press meanwhile is ignored.
        step.lines.push_back(addressForLog(m_failedAddress) + " is tried again");
        go(State::Retrying, step);
        step.load = m_failedAddress;
        return;
    case Kind::Back:
        // Also in place of a retry on its way, or of a wait.
        backToLessons(event.address, step);
        return;
    default: return;
    }
}

void SiteHandOver::pageFailed(const std::string& address, const std::string& reason, const std::string& detail,
                              Step& step, bool printLine)
{
    const bool fromRetry = m_state == State::Retrying;
    const bool formPost = !m_lastPostAddress.empty() && sameAddress(address, m_lastPostAddress);
    if (printLine) {
        step.lines.push_back(addressForLog(address) + " could not be loaded (" + withDetail(reason, detail) + ")" +
                             (formPost ? "; it answered a form's post, which is not sent again" : ""));
    }
    m_failedAddress = address;
    m_reason = reason;
    m_detail = detail;
    m_status = 0;
    m_triedAgainAt = fromRetry ? m_clock() : std::string();
    go(formPost ? State::FormPostFailed : State::PageFailed, step);
}

void SiteHandOver::takeFailed(State to, const std::string& reason, const std::string& detail, int status, Step& step,
                              const std::string& failedAt)
{
    // The address named when it is not the one the take was posted to.
    m_takeFailedAt = failedAt.empty() || sameAddress(failedAt, m_take.address) ? std::string() : failedAt;
    m_reason = reason;
    m_detail = detail;
    m_status = status;
    m_triedAgainAt = m_sentAgain ? m_clock() : std::string();
    m_sentAgain = false;
    go(to, step);
}

void SiteHandOver::takeNotGoneOut(const std::string& why, Step& step)
{
    step.lines.push_back("the take was not sent: " + why + "; it is kept to be sent again");
    takeFailed(State::TakeNotSent, why, "", 0, step);
}

void SiteHandOver::redirectNotFollowed(const Event& event, Step& step)
{
    // The post failed at an address it was never sent to: the engine
    // followed the site's redirect without a word of it (it tells nothing
    // of a redirect to a port kept for other services), and the target
    // failed at once. The site has the take, as for any redirect that
    // does not keep the post; the target is a page that could not be
    // loaded.
    step.lines.push_back("the site answered the take's post with a redirect to " + addressForLog(event.address) +
                         ", which could not be loaded (" + withDetail(event.reason, event.detail) + ")");
    m_arrived = m_take;
    letGo(step);
    m_lastPostAddress.clear();
    pageFailed(event.address, event.reason, event.detail, step, false);
}

void SiteHandOver::backToLessons(const std::string& lessons, Step& step)
{
    // A content a link asked for opens at the home page now.
    m_waitingContent = 0;
    m_lessons = lessons;
    m_waitAddress = lessons;
    if (lessons.empty()) {
        go(State::Settled, step);
        step.loadNoSitePage = true;
        return;
    }
    // The page saying the lessons are on their way until the home page
    // shows (or says why not); the home page's load replaces any load on
    // its way.
    go(State::Starting, step);
    step.load = lessons;
    step.restartWait = true;
}

void SiteHandOver::letGo(Step& step)
{
    step.letGo = true;
    m_sentAgain = false;
}

void SiteHandOver::noteNavigation(const Event& event)
{
    m_lastPostAddress = event.post ? event.address : std::string();
}

bool SiteHandOver::refusesHistoryStep(const Event& event, Step& step) const
{
    // A history step never posts a take again, and never brings back the
    // page that posted a take (its script would post it again).
    const bool takePost = event.post && std::any_of(m_takeAddresses.begin(), m_takeAddresses.end(),
                                                    [&event](const std::string& known) {
                                                        return sameAddress(known, event.address);
                                                    });
    const char* why = takePost                           ? "it would post a take again"
                      : isCarrierAddress(event.address) ? "it leads to the page that posted a take"
                                                         : nullptr;
    if (!why)
        return false;
    step.lines.push_back(std::string("a step back or forward is not taken: ") + why);
    step.turnAway = true;
    return true;
}

void SiteHandOver::rememberTakeAddress(const std::string& address)
{
    if (std::none_of(m_takeAddresses.begin(), m_takeAddresses.end(),
                     [&address](const std::string& known) { return sameAddress(known, address); }))
        m_takeAddresses.push_back(address);
}
