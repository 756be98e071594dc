// The machine that decides the window's own pages and a take's hand-over:
// its whole table (every state and every event, the next state, whether the
// page changes, what the controller is told to do), the page each state
// shows, and its rules checked over every pair and over every sequence of
// up to three events from each state.
#include "SiteHandOver.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using State = SiteHandOver::State;
using Event = SiteHandOver::Event;
using Kind = Event::Kind;
using Failure = SiteHandOver::Failure;
using Answer = SiteHandOver::Answer;

const std::string kRoot = "http://127.0.0.1:8123/";
const std::string kLessons = kRoot + "vlone/";
const std::string kPage = kRoot + "media/page.html";
const std::string kForm = kRoot + "form.php";
const std::string kResult = kRoot + "result.php";
const std::string kMoved = kRoot + "media/../result.php";
const std::string kTarget = kRoot + "media/answer.html";
const std::string kCarrier = SiteHandOver::carrierAddressAt(kRoot);
const std::string kBody = "userid=u&songid=12&score=80&assessment=1";
const char kLesson[] = "Ode to Joy";
const char kTime[] = "14:02:31";

// Short names of the addresses, for the table.
std::string nameOfAddress(const std::string& address)
{
    const std::map<std::string, std::string> names = {{kLessons, "lessons"}, {kPage, "page"}, {kResult, "result"},
                                                      {kTarget, "target"},   {kForm, "form"}};
    const auto found = names.find(address);
    return found == names.end() ? address : found->second;
}

// Every event the table is walked with, by name.
struct Sample {
    const char* name;
    Event event;
};

const std::vector<Sample>& samples()
{
    static const std::vector<Sample> all = [] {
        Event answerPage = Event::answered(Answer::Page, 200);
        answerPage.address = kTarget;
        return std::vector<Sample>{
            {"post", Event::postTake(kResult, kBody, kLesson)},
            {"navigate", Event::navigate(kPage, false)},
            {"navigatePost", Event::navigate(kMoved, true)},
            {"redirect303", Event::redirect(kTarget, false)},
            {"redirect307", Event::redirect(kRoot + "elsewhere/result.php", true)},
            {"history", Event::historyStep(kPage, false)},
            {"historyRepost", Event::historyStep(kResult, true)},
            {"historyCarrier", Event::historyStep(kCarrier, false)},
            {"answerPage", answerPage},
            {"answerNoPage", Event::answered(Answer::NoPage, 204, "no content")},
            {"answerError", Event::answered(Answer::Error, 500)},
            {"started", Event::started(kPage)},
            {"startedCarrier", Event::started(kCarrier)},
            {"committed", Event::committed(kPage)},
            {"committedCarrier", Event::committed(kCarrier)},
            {"cancelled", Event::failed(kPage, Failure::Cancelled, "the load failed")},
            {"noPage", Event::failed(kPage, Failure::NoPage, "the load failed")},
            {"notReached", Event::failed(kPage, Failure::NotReached, "the connection was refused", "Could not connect")},
            {"mayHaveArrived",
             Event::failed(kPage, Failure::MayHaveArrived, "the connection was closed before the site answered")},
            {"carrierCancelled", Event::failed(kCarrier, Failure::Cancelled, "the load failed")},
            {"processEnded", Event::processEnded(kPage, "the page's process ended unexpectedly")},
            {"quiet", Event::quiet(false)},
            {"quietBeneath", Event::quiet(true)},
            {"siteWait", Event::of(Kind::SiteWait)},
            {"takeWait", Event::of(Kind::TakeWait)},
            {"retry", Event::of(Kind::Retry)},
            {"back", Event::back(kLessons)},
            {"content", Event::contentAsked(56)},
            {"quit", Event::of(Kind::Quit)},
            {"closed", Event::of(Kind::WindowClosed)},
        };
    }();
    return all;
}

const Event& sample(const std::string& name)
{
    for (const Sample& s : samples()) {
        if (name == s.name)
            return s.event;
    }
    ADD_FAILURE() << "no sample event " << name;
    static const Event none;
    return none;
}

// How each state is reached from a machine just made, as the window
// reaches it: the lessons asked for at start, then what the view and the
// player do.
std::vector<std::string> pathTo(State state)
{
    const std::vector<std::string> settled = {"back", "started", "committed"};
    const std::vector<std::string> posted = {"back",           "started",          "committed",
                                             "post",           "startedCarrier",   "committedCarrier",
                                             "navigatePost"};
    const auto with = [](std::vector<std::string> path, std::initializer_list<const char*> more) {
        path.insert(path.end(), more.begin(), more.end());
        return path;
    };
    switch (state) {
    case State::Settled: return settled;
    case State::Loading: return with(settled, {"navigate", "started"});
    case State::Starting: return {"back"};
    case State::Waiting: return {"back", "started", "siteWait"};
    case State::PageFailed: return with(settled, {"navigate", "started", "notReached"});
    case State::FormPostFailed: return with(settled, {"formPost", "started", "formFailed"});
    case State::Retrying: return with(settled, {"navigate", "started", "notReached", "retry"});
    case State::TakeCarrier: return with(settled, {"post", "startedCarrier"});
    case State::TakeCarrierShown: return with(settled, {"post", "startedCarrier", "committedCarrier"});
    case State::TakePosted: return posted;
    case State::TakeCarrierLate: return with(settled, {"post", "startedCarrier", "takeWait"});
    case State::TakeCarrierShownLate: return with(settled, {"post", "startedCarrier", "committedCarrier", "takeWait"});
    case State::TakePostedLate: return with(posted, {"takeWait"});
    case State::TakeArrived: return with(posted, {"redirect303"});
    case State::TakeNotSent: return with(posted, {"resultNotReached"});
    case State::TakeMayHaveArrived: return with(posted, {"resultMayHaveArrived"});
    case State::TakeRefused: return with(posted, {"answerError"});
    case State::Closed: return with(settled, {"closed"});
    }
    return {};
}

// Events of the paths beyond the samples.
Event pathEvent(const std::string& name)
{
    if (name == "formPost")
        return Event::navigate(kForm, true);
    if (name == "formFailed")
        return Event::failed(kForm, Failure::NotReached, "the connection was refused");
    if (name == "resultNotReached")
        return Event::failed(kMoved, Failure::NotReached, "the connection was refused", "Could not connect");
    if (name == "resultMayHaveArrived")
        return Event::failed(kMoved, Failure::MayHaveArrived, "the connection was closed before the site answered");
    return sample(name);
}

SiteHandOver machineIn(State state)
{
    SiteHandOver machine;
    machine.setClock([] { return std::string(kTime); });
    for (const std::string& name : pathTo(state))
        machine.handle(pathEvent(name));
    EXPECT_EQ(machine.state(), state) << "the path to " << SiteHandOver::nameOf(state);
    return machine;
}

std::vector<State> allStates()
{
    std::vector<State> states;
    for (int i = 0; i < SiteHandOver::kStateCount; ++i)
        states.push_back(static_cast<State>(i));
    return states;
}

// What a step tells the controller, in a fixed order: "post", "load:<name>",
// "noSite", "letGo", "turnAway", "quiet", "ask", "restart".
std::string actionsOf(const SiteHandOver::Step& step)
{
    std::vector<std::string> actions;
    if (step.postTake)
        actions.push_back("post");
    if (!step.load.empty())
        actions.push_back("load:" + nameOfAddress(step.load));
    if (step.loadNoSitePage)
        actions.push_back("noSite");
    if (step.letGo)
        actions.push_back("letGo");
    if (step.turnAway)
        actions.push_back("turnAway");
    if (step.checkQuiet)
        actions.push_back("quiet");
    if (step.askBeforeQuit)
        actions.push_back("ask");
    if (step.restartWait)
        actions.push_back("restart");
    std::string text;
    for (const std::string& action : actions)
        text += (text.empty() ? "" : " ") + action;
    return text;
}

std::string pageChangeOf(const SiteHandOver::Step& step)
{
    return !step.pageChanged ? "" : step.page ? "show" : "hide";
}

struct Row {
    State from;
    const char* event;
    State to;
    const char* page;     // "show" (a page shown afresh), "hide", "" (unchanged)
    const char* actions;  // actionsOf
};

// The table: every pair of a state and an event that is not ignored. Any
// pair left out leaves the state, the page and everything else as they
// were.
const std::vector<Row>& table()
{
    using S = State;
    static const std::vector<Row> rows = {
        // Nothing of the application's own shows.
        {S::Settled, "post", S::TakeCarrier, "show", "post restart"},
        {S::Settled, "historyCarrier", S::Settled, "", "turnAway"},
        {S::Settled, "started", S::Loading, "", "restart"},
        {S::Settled, "notReached", S::PageFailed, "show", ""},
        {S::Settled, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::Settled, "processEnded", S::PageFailed, "show", ""},
        {S::Settled, "back", S::Starting, "show", "load:lessons restart"},
        {S::Settled, "closed", S::Closed, "", ""},

        {S::Loading, "post", S::TakeCarrier, "show", "post restart"},
        {S::Loading, "historyCarrier", S::Loading, "", "turnAway"},
        {S::Loading, "started", S::Loading, "", "restart"},
        {S::Loading, "committed", S::Settled, "", ""},
        {S::Loading, "cancelled", S::Loading, "", "quiet"},
        {S::Loading, "noPage", S::Loading, "", "quiet"},
        {S::Loading, "notReached", S::PageFailed, "show", ""},
        {S::Loading, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::Loading, "processEnded", S::PageFailed, "show", ""},
        {S::Loading, "quiet", S::Settled, "", ""},
        {S::Loading, "quietBeneath", S::Settled, "", ""},
        {S::Loading, "siteWait", S::Waiting, "show", ""},
        {S::Loading, "back", S::Starting, "show", "load:lessons restart"},
        {S::Loading, "closed", S::Closed, "", ""},

        // The lessons asked for.
        {S::Starting, "post", S::TakeCarrier, "show", "post restart"},
        {S::Starting, "historyCarrier", S::Starting, "", "turnAway"},
        {S::Starting, "started", S::Starting, "", "restart"},
        {S::Starting, "committed", S::Settled, "hide", ""},
        {S::Starting, "cancelled", S::Starting, "", "quiet"},
        {S::Starting, "noPage", S::Starting, "", "quiet"},
        {S::Starting, "notReached", S::PageFailed, "show", ""},
        {S::Starting, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::Starting, "processEnded", S::PageFailed, "show", ""},
        {S::Starting, "quiet", S::PageFailed, "show", ""},
        {S::Starting, "quietBeneath", S::Settled, "hide", ""},
        {S::Starting, "siteWait", S::Waiting, "show", ""},
        {S::Starting, "back", S::Starting, "", "load:lessons restart"},
        {S::Starting, "closed", S::Closed, "hide", ""},

        // The waiting page.
        {S::Waiting, "post", S::TakeCarrier, "show", "post restart"},
        {S::Waiting, "historyCarrier", S::Waiting, "", "turnAway"},
        {S::Waiting, "committed", S::Settled, "hide", ""},
        {S::Waiting, "cancelled", S::Waiting, "", "quiet"},
        {S::Waiting, "noPage", S::Waiting, "", "quiet"},
        {S::Waiting, "notReached", S::PageFailed, "show", ""},
        {S::Waiting, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::Waiting, "processEnded", S::PageFailed, "show", ""},
        {S::Waiting, "quiet", S::PageFailed, "show", ""},
        {S::Waiting, "quietBeneath", S::Settled, "hide", ""},
        {S::Waiting, "back", S::Starting, "show", "load:lessons restart"},
        {S::Waiting, "closed", S::Closed, "hide", ""},

        // A page that could not be loaded.
        {S::PageFailed, "post", S::TakeCarrier, "show", "post restart"},
        {S::PageFailed, "historyCarrier", S::PageFailed, "", "turnAway"},
        {S::PageFailed, "committed", S::Settled, "hide", ""},
        {S::PageFailed, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::PageFailed, "retry", S::Retrying, "show", "load:page"},
        {S::PageFailed, "back", S::Starting, "show", "load:lessons restart"},
        {S::PageFailed, "closed", S::Closed, "hide", ""},

        {S::FormPostFailed, "post", S::TakeCarrier, "show", "post restart"},
        {S::FormPostFailed, "historyCarrier", S::FormPostFailed, "", "turnAway"},
        {S::FormPostFailed, "committed", S::Settled, "hide", ""},
        {S::FormPostFailed, "notReached", S::PageFailed, "show", ""},
        {S::FormPostFailed, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::FormPostFailed, "back", S::Starting, "show", "load:lessons restart"},
        {S::FormPostFailed, "closed", S::Closed, "hide", ""},

        // Try again on its way: a press of it does nothing.
        {S::Retrying, "post", S::TakeCarrier, "show", "post restart"},
        {S::Retrying, "historyCarrier", S::Retrying, "", "turnAway"},
        {S::Retrying, "committed", S::Settled, "hide", ""},
        {S::Retrying, "cancelled", S::Retrying, "", "quiet"},
        {S::Retrying, "noPage", S::Retrying, "", "quiet"},
        {S::Retrying, "notReached", S::PageFailed, "show", ""},
        {S::Retrying, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::Retrying, "processEnded", S::PageFailed, "show", ""},
        {S::Retrying, "quiet", S::PageFailed, "show", ""},
        {S::Retrying, "quietBeneath", S::PageFailed, "show", ""},
        {S::Retrying, "back", S::Starting, "show", "load:lessons restart"},
        {S::Retrying, "closed", S::Closed, "hide", ""},

        // A take on its way: only its post's answers and failures touch it.
        {S::TakeCarrier, "post", S::TakeCarrier, "", "post restart"},
        {S::TakeCarrier, "history", S::TakeCarrier, "", "turnAway"},
        {S::TakeCarrier, "historyRepost", S::TakeCarrier, "", "turnAway"},
        {S::TakeCarrier, "historyCarrier", S::TakeCarrier, "", "turnAway"},
        {S::TakeCarrier, "committedCarrier", S::TakeCarrierShown, "", ""},
        {S::TakeCarrier, "carrierCancelled", S::TakeNotSent, "show", ""},
        {S::TakeCarrier, "processEnded", S::TakeNotSent, "show", ""},
        {S::TakeCarrier, "takeWait", S::TakeCarrierLate, "show", ""},
        {S::TakeCarrier, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakeCarrier, "quit", S::TakeCarrier, "", "ask"},
        {S::TakeCarrier, "closed", S::Closed, "hide", ""},

        {S::TakeCarrierShown, "post", S::TakeCarrier, "", "post restart"},
        {S::TakeCarrierShown, "navigatePost", S::TakePosted, "", ""},
        {S::TakeCarrierShown, "history", S::TakeCarrierShown, "", "turnAway"},
        {S::TakeCarrierShown, "historyRepost", S::TakeCarrierShown, "", "turnAway"},
        {S::TakeCarrierShown, "historyCarrier", S::TakeCarrierShown, "", "turnAway"},
        {S::TakeCarrierShown, "carrierCancelled", S::TakeNotSent, "show", ""},
        {S::TakeCarrierShown, "processEnded", S::TakeNotSent, "show", ""},
        {S::TakeCarrierShown, "takeWait", S::TakeCarrierShownLate, "show", ""},
        {S::TakeCarrierShown, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakeCarrierShown, "quit", S::TakeCarrierShown, "", "ask"},
        {S::TakeCarrierShown, "closed", S::Closed, "hide", ""},

        {S::TakePosted, "post", S::TakeCarrier, "", "post restart"},
        {S::TakePosted, "redirect303", S::TakeArrived, "show", "letGo restart"},
        {S::TakePosted, "history", S::TakePosted, "", "turnAway"},
        {S::TakePosted, "historyRepost", S::TakePosted, "", "turnAway"},
        {S::TakePosted, "historyCarrier", S::TakePosted, "", "turnAway"},
        {S::TakePosted, "answerPage", S::TakeArrived, "show", "letGo restart"},
        {S::TakePosted, "answerNoPage", S::Starting, "show", "load:lessons letGo turnAway restart"},
        {S::TakePosted, "answerError", S::TakeRefused, "show", "turnAway"},
        {S::TakePosted, "committed", S::Settled, "hide", "letGo"},
        {S::TakePosted, "cancelled", S::TakeMayHaveArrived, "show", ""},
        {S::TakePosted, "noPage", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakePosted, "notReached", S::TakeNotSent, "show", ""},
        {S::TakePosted, "mayHaveArrived", S::TakeMayHaveArrived, "show", ""},
        {S::TakePosted, "processEnded", S::TakeMayHaveArrived, "show", ""},
        {S::TakePosted, "takeWait", S::TakePostedLate, "show", ""},
        {S::TakePosted, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakePosted, "quit", S::TakePosted, "", "ask"},
        {S::TakePosted, "closed", S::Closed, "hide", ""},

        {S::TakeCarrierLate, "post", S::TakeCarrier, "show", "post restart"},
        {S::TakeCarrierLate, "history", S::TakeCarrierLate, "", "turnAway"},
        {S::TakeCarrierLate, "historyRepost", S::TakeCarrierLate, "", "turnAway"},
        {S::TakeCarrierLate, "historyCarrier", S::TakeCarrierLate, "", "turnAway"},
        {S::TakeCarrierLate, "committedCarrier", S::TakeCarrierShownLate, "", ""},
        {S::TakeCarrierLate, "carrierCancelled", S::TakeNotSent, "show", ""},
        {S::TakeCarrierLate, "processEnded", S::TakeNotSent, "show", ""},
        {S::TakeCarrierLate, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakeCarrierLate, "quit", S::TakeCarrierLate, "", "ask"},
        {S::TakeCarrierLate, "closed", S::Closed, "hide", ""},

        {S::TakeCarrierShownLate, "post", S::TakeCarrier, "show", "post restart"},
        {S::TakeCarrierShownLate, "navigatePost", S::TakePostedLate, "", ""},
        {S::TakeCarrierShownLate, "history", S::TakeCarrierShownLate, "", "turnAway"},
        {S::TakeCarrierShownLate, "historyRepost", S::TakeCarrierShownLate, "", "turnAway"},
        {S::TakeCarrierShownLate, "historyCarrier", S::TakeCarrierShownLate, "", "turnAway"},
        {S::TakeCarrierShownLate, "carrierCancelled", S::TakeNotSent, "show", ""},
        {S::TakeCarrierShownLate, "processEnded", S::TakeNotSent, "show", ""},
        {S::TakeCarrierShownLate, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakeCarrierShownLate, "quit", S::TakeCarrierShownLate, "", "ask"},
        {S::TakeCarrierShownLate, "closed", S::Closed, "hide", ""},

        {S::TakePostedLate, "post", S::TakeCarrier, "show", "post restart"},
        {S::TakePostedLate, "redirect303", S::TakeArrived, "show", "letGo restart"},
        {S::TakePostedLate, "history", S::TakePostedLate, "", "turnAway"},
        {S::TakePostedLate, "historyRepost", S::TakePostedLate, "", "turnAway"},
        {S::TakePostedLate, "historyCarrier", S::TakePostedLate, "", "turnAway"},
        {S::TakePostedLate, "answerPage", S::TakeArrived, "show", "letGo restart"},
        {S::TakePostedLate, "answerNoPage", S::Starting, "show", "load:lessons letGo turnAway restart"},
        {S::TakePostedLate, "answerError", S::TakeRefused, "show", "turnAway"},
        {S::TakePostedLate, "committed", S::Settled, "hide", "letGo"},
        {S::TakePostedLate, "cancelled", S::TakeMayHaveArrived, "show", ""},
        {S::TakePostedLate, "noPage", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakePostedLate, "notReached", S::TakeNotSent, "show", ""},
        {S::TakePostedLate, "mayHaveArrived", S::TakeMayHaveArrived, "show", ""},
        {S::TakePostedLate, "processEnded", S::TakeMayHaveArrived, "show", ""},
        {S::TakePostedLate, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakePostedLate, "quit", S::TakePostedLate, "", "ask"},
        {S::TakePostedLate, "closed", S::Closed, "hide", ""},

        // The site has the take; the page it leads to is awaited.
        {S::TakeArrived, "post", S::TakeCarrier, "show", "post restart"},
        {S::TakeArrived, "historyRepost", S::TakeArrived, "", "turnAway"},
        {S::TakeArrived, "historyCarrier", S::TakeArrived, "", "turnAway"},
        {S::TakeArrived, "started", S::TakeArrived, "", "restart"},
        {S::TakeArrived, "committed", S::Settled, "hide", ""},
        {S::TakeArrived, "cancelled", S::TakeArrived, "", "quiet"},
        {S::TakeArrived, "noPage", S::TakeArrived, "", "quiet"},
        {S::TakeArrived, "notReached", S::PageFailed, "show", ""},
        {S::TakeArrived, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::TakeArrived, "processEnded", S::PageFailed, "show", ""},
        {S::TakeArrived, "quiet", S::Starting, "show", "load:lessons restart"},
        {S::TakeArrived, "quietBeneath", S::Starting, "show", "load:lessons restart"},
        {S::TakeArrived, "siteWait", S::Waiting, "show", ""},
        {S::TakeArrived, "back", S::Starting, "show", "load:lessons restart"},
        {S::TakeArrived, "closed", S::Closed, "hide", ""},

        // A take held with its page: it stays whatever loads beneath it.
        {S::TakeNotSent, "post", S::TakeCarrier, "show", "post restart"},
        {S::TakeNotSent, "historyRepost", S::TakeNotSent, "", "turnAway"},
        {S::TakeNotSent, "historyCarrier", S::TakeNotSent, "", "turnAway"},
        {S::TakeNotSent, "retry", S::TakeCarrier, "show", "post restart"},
        {S::TakeNotSent, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakeNotSent, "content", S::TakeNotSent, "show", ""},
        {S::TakeNotSent, "quit", S::TakeNotSent, "", "ask"},
        {S::TakeNotSent, "closed", S::Closed, "hide", ""},

        {S::TakeMayHaveArrived, "post", S::TakeCarrier, "show", "post restart"},
        {S::TakeMayHaveArrived, "historyRepost", S::TakeMayHaveArrived, "", "turnAway"},
        {S::TakeMayHaveArrived, "historyCarrier", S::TakeMayHaveArrived, "", "turnAway"},
        {S::TakeMayHaveArrived, "retry", S::TakeCarrier, "show", "post restart"},
        {S::TakeMayHaveArrived, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakeMayHaveArrived, "content", S::TakeMayHaveArrived, "show", ""},
        {S::TakeMayHaveArrived, "quit", S::TakeMayHaveArrived, "", "ask"},
        {S::TakeMayHaveArrived, "closed", S::Closed, "hide", ""},

        {S::TakeRefused, "post", S::TakeCarrier, "show", "post restart"},
        {S::TakeRefused, "historyRepost", S::TakeRefused, "", "turnAway"},
        {S::TakeRefused, "historyCarrier", S::TakeRefused, "", "turnAway"},
        {S::TakeRefused, "retry", S::TakeCarrier, "show", "post restart"},
        {S::TakeRefused, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakeRefused, "content", S::TakeRefused, "show", ""},
        {S::TakeRefused, "quit", S::TakeRefused, "", "ask"},
        {S::TakeRefused, "closed", S::Closed, "hide", ""},
    };
    return rows;
}

std::string rowText(State from, const std::string& event, State to, const std::string& page,
                    const std::string& actions)
{
    return std::string("{S::") + SiteHandOver::nameOf(from) + ", \"" + event + "\", S::" + SiteHandOver::nameOf(to) +
           ", \"" + page + "\", \"" + actions + "\"},";
}

bool hasButtons(const std::optional<WindowPage>& page)
{
    return page && !page->buttons.empty();
}

bool isSettled(State state)
{
    return state == State::Settled || state == State::Closed;
}

bool onItsWay(State state)
{
    return SiteHandOver::holds(state) && state != State::TakeNotSent && state != State::TakeMayHaveArrived &&
           state != State::TakeRefused;
}

bool posted(State state)
{
    return state == State::TakePosted || state == State::TakePostedLate;
}

// The rules every step keeps; a text naming each one broken ("" when all
// hold).
std::string brokenRules(State from, const std::string& eventName, const Event& event,
                        const SiteHandOver::Step& step, const SiteHandOver& after)
{
    std::ostringstream broken;
    const State to = step.to;
    const std::string where = std::string(SiteHandOver::nameOf(from)) + " + " + eventName + " -> " +
                              SiteHandOver::nameOf(to) + ": ";
    if (to != after.state())
        broken << where << "the step names another state than the machine's\n";

    // A take is let go only when the site answered its post with a page, a
    // 204 or an attachment, or a 301, 302 or 303, or when the player gave
    // it up; and a take let go is one that was held.
    const bool lost = SiteHandOver::holds(from) && !SiteHandOver::holds(to);
    const bool byTheSite =
        posted(from) && ((event.kind == Kind::Answer && event.answer != Answer::Error) ||
                         (event.kind == Kind::Redirect && !event.post) ||
                         (event.kind == Kind::Committed && !SiteHandOver::isCarrierAddress(event.address)) ||
                         (event.kind == Kind::Failed && event.failure == Failure::NoPage &&
                          !SiteHandOver::isCarrierAddress(event.address)));
    const bool byThePlayer = event.kind == Kind::Back || event.kind == Kind::WindowClosed;
    if (lost && !byTheSite && !byThePlayer)
        broken << where << "the take is lost without the site's answer or the player's word\n";
    if (step.letGo && !(lost && (byTheSite || byThePlayer)))
        broken << where << "a take is let go that was not held, or without cause\n";
    if (lost && event.kind != Kind::WindowClosed && !step.letGo)
        broken << where << "the take goes without being let go\n";

    // A take is posted again only on Send again (a new take is posted by
    // the application).
    if (step.postTake && !(event.kind == Kind::PostTake ||
                           (event.kind == Kind::Retry && SiteHandOver::holds(from) && !onItsWay(from))))
        broken << where << "a take is posted without Send again\n";

    // A state without a button on its page runs a wait; a held take keeps
    // its page; only the settled states show none.
    const std::optional<WindowPage>& page = after.page();
    if (!isSettled(to) && !hasButtons(page) && SiteHandOver::waitOf(to) == SiteHandOver::Wait::None)
        broken << where << "no button and no wait lead on\n";
    if (SiteHandOver::holds(to) && !page)
        broken << where << "a take is held without its page\n";
    if (page.has_value() != after.showsPage())
        broken << where << "the page shown and showsPage() disagree\n";
    if (step.pageChanged && step.page != page)
        broken << where << "the step's page is not the state's\n";
    if (step.askBeforeQuit != (event.kind == Kind::Quit && SiteHandOver::holds(from)))
        broken << where << "Quit asks first exactly while a take is held\n";
    return broken.str();
}

} // namespace

// Each state shows its page, with its buttons.
TEST(SiteHandOver, EachStateShowsItsPage)
{
    struct Case {
        State state;
        const char* title;    // "" for no page
        const char* buttons;  // labels joined by '|'
    };
    const char* waitingTitle = "Waiting for 127.0.0.1:8123\xE2\x80\xA6";
    const char* sendingTitle = "Sending your take of Ode to Joy, 80 %, to 127.0.0.1:8123\xE2\x80\xA6";
    const Case cases[] = {
        {State::Settled, "", ""},
        {State::Loading, "", ""},
        {State::Starting, waitingTitle, ""},
        {State::Waiting, waitingTitle, "Back to the lessons"},
        {State::PageFailed, "This page could not be loaded", "Try again|Back to the lessons"},
        {State::FormPostFailed, "This page could not be loaded", "Back to the lessons"},
        {State::Retrying, "This page could not be loaded", "Trying again\xE2\x80\xA6|Back to the lessons"},
        {State::TakeCarrier, sendingTitle, ""},
        {State::TakeCarrierShown, sendingTitle, ""},
        {State::TakePosted, sendingTitle, ""},
        {State::TakeCarrierLate, sendingTitle, "Back to the lessons"},
        {State::TakeCarrierShownLate, sendingTitle, "Back to the lessons"},
        {State::TakePostedLate, sendingTitle, "Back to the lessons"},
        {State::TakeArrived, waitingTitle, ""},
        {State::TakeNotSent, "Your take of Ode to Joy, 80 %, was not sent", "Send again|Back to the lessons"},
        {State::TakeMayHaveArrived, "Your take of Ode to Joy, 80 %, may not have arrived",
         "Send again|Back to the lessons"},
        {State::TakeRefused, "Your take of Ode to Joy, 80 %, was not sent", "Send again|Back to the lessons"},
        {State::Closed, "", ""},
    };
    ASSERT_EQ(std::size(cases), static_cast<size_t>(SiteHandOver::kStateCount)) << "every state has its case";
    for (const Case& c : cases) {
        const SiteHandOver machine = machineIn(c.state);
        const std::optional<WindowPage> page = machine.page();
        EXPECT_EQ(page ? page->title : "", c.title) << SiteHandOver::nameOf(c.state);
        std::string buttons;
        if (page) {
            for (const PageButton& button : page->buttons)
                buttons += (buttons.empty() ? "" : "|") + button.label;
        }
        EXPECT_EQ(buttons, c.buttons) << SiteHandOver::nameOf(c.state);
        EXPECT_EQ(machine.holdsTake(), SiteHandOver::holds(c.state)) << SiteHandOver::nameOf(c.state);
    }
    // What the pages say beyond their titles.
    EXPECT_NE(pagePlainText(*machineIn(State::TakeArrived).page())
                  .find("Your take of Ode to Joy, 80 %, has reached the lesson site."),
              std::string::npos);
    EXPECT_NE(pagePlainText(*machineIn(State::TakeRefused).page()).find("500 Internal Server Error"),
              std::string::npos);
    EXPECT_NE(pagePlainText(*machineIn(State::FormPostFailed).page()).find("does not send the form again"),
              std::string::npos);
    EXPECT_NE(pagePlainText(*machineIn(State::TakeNotSent).page()).find("the connection was refused"),
              std::string::npos);
}

// Every state with every event: the next state, whether the page changes,
// and what the controller is told to do, as the table says.
TEST(SiteHandOver, TheWholeTable)
{
    std::map<std::pair<State, std::string>, const Row*> rows;
    for (const Row& row : table()) {
        EXPECT_TRUE(rows.emplace(std::make_pair(row.from, std::string(row.event)), &row).second)
            << "a pair twice in the table: " << SiteHandOver::nameOf(row.from) << " + " << row.event;
        sample(row.event);
    }
    std::string differing;
    size_t pairs = 0;
    for (State state : allStates()) {
        for (const Sample& s : samples()) {
            SiteHandOver machine = machineIn(state);
            const SiteHandOver::Step step = machine.handle(s.event);
            ++pairs;
            const auto found = rows.find({state, s.name});
            const std::string expected = found == rows.end()
                                             ? rowText(state, s.name, state, "", "")
                                             : rowText(state, s.name, found->second->to, found->second->page,
                                                       found->second->actions);
            const std::string got = rowText(state, s.name, step.to, pageChangeOf(step), actionsOf(step));
            EXPECT_EQ(step.from, state);
            if (got != expected)
                differing += "  expected " + expected + "\n  got      " + got + "\n";
        }
    }
    EXPECT_EQ(pairs, static_cast<size_t>(SiteHandOver::kStateCount) * samples().size());
    EXPECT_EQ(differing, "") << "pairs that differ from the table";
}

// The rules over every pair, and the waits: in every state that is not
// settled a button of its page or its wait leads on, and the wait's end
// (the load still on its way, or nothing loading any more) leads to a page
// with a button, or to a state whose own wait does.
TEST(SiteHandOver, TheRulesHoldForEveryPair)
{
    std::string broken;
    for (State state : allStates()) {
        for (const Sample& s : samples()) {
            SiteHandOver machine = machineIn(state);
            const SiteHandOver::Step step = machine.handle(s.event);
            broken += brokenRules(state, s.name, s.event, step, machine);
        }
    }
    EXPECT_EQ(broken, "");

    for (State state : allStates()) {
        const SiteHandOver machine = machineIn(state);
        if (isSettled(state))
            continue;
        const SiteHandOver::Wait wait = SiteHandOver::waitOf(state);
        if (hasButtons(machine.page())) {
            // A button leads on: Back to the lessons, whatever else.
            SiteHandOver pressed = machineIn(state);
            EXPECT_NE(pressed.handle(Event::back(kLessons)).load, "") << SiteHandOver::nameOf(state);
            continue;
        }
        ASSERT_NE(wait, SiteHandOver::Wait::None) << SiteHandOver::nameOf(state) << " shows no button and runs no wait";
        // Each way the wait may end.
        std::vector<Event> ends;
        if (wait == SiteHandOver::Wait::Take)
            ends = {Event::of(Kind::TakeWait)};
        else
            ends = {Event::of(Kind::SiteWait), Event::quiet(false), Event::quiet(true)};
        for (const Event& end : ends) {
            SiteHandOver waited = machineIn(state);
            bool ledOn = false;
            Event next = end;
            // Up to three waits in a row, each ending as this one did.
            for (int hop = 0; hop < 3 && !ledOn; ++hop) {
                const SiteHandOver::Step step = waited.handle(next);
                EXPECT_NE(step.to, step.from) << SiteHandOver::nameOf(state) << ": the wait's end changes nothing";
                ledOn = isSettled(step.to) || hasButtons(waited.page());
                if (SiteHandOver::waitOf(step.to) == SiteHandOver::Wait::Take)
                    next = Event::of(Kind::TakeWait);
            }
            EXPECT_TRUE(ledOn) << SiteHandOver::nameOf(state) << " + " << SiteHandOver::nameOf(end.kind)
                               << ": no button after three waits";
        }
    }
}

// The web engine may leave a load unanswered for ever, and sends nothing
// more once the page's process has ended: from every state, the end of the
// process leads to a page with a button (or leaves one that has one), and
// a take's post answered with a redirect or a page waits for what it leads
// to with a wait.
TEST(SiteHandOver, NothingWaitsForWhatTheEngineMayNeverSend)
{
    for (State state : allStates()) {
        if (state == State::Closed)
            continue;
        SiteHandOver machine = machineIn(state);
        const SiteHandOver::Step step = machine.handle(sample("processEnded"));
        EXPECT_TRUE(hasButtons(machine.page())) << SiteHandOver::nameOf(state) << " -> "
                                                << SiteHandOver::nameOf(step.to);
        EXPECT_FALSE(step.postTake) << "the process's end posts nothing";
    }
    for (State state : {State::TakePosted, State::TakePostedLate}) {
        for (const char* answer : {"redirect303", "answerPage"}) {
            SiteHandOver machine = machineIn(state);
            const SiteHandOver::Step step = machine.handle(sample(answer));
            EXPECT_EQ(SiteHandOver::waitOf(step.to), SiteHandOver::Wait::Site) << answer;
            EXPECT_TRUE(step.restartWait) << answer;
        }
    }
}

// Every sequence of up to three events from each state keeps the rules,
// and the page that posted a take is never uncovered: while it is the
// view's page, some page of the application's own covers it. A sequence
// that reaches a machine already walked from (the same state and data, as
// many events left) goes on as that one did: its walk is not repeated.
TEST(SiteHandOver, TheRulesHoldForEverySequenceOfUpToThreeEvents)
{
    const size_t n = samples().size();
    // Sequences of up to `depth` events from one machine.
    const auto sequences = [n](int depth) {
        size_t count = 0;
        size_t power = 1;
        for (int d = 1; d <= depth; ++d)
            count += power *= n;
        return count;
    };
    struct Walked {
        SiteHandOver machine;
        bool carrierBeneath;
        int depth;
        std::vector<std::string> rules;  // broken, as found under it
    };
    std::map<std::string, std::vector<Walked>> walked;
    std::string broken;
    size_t covered = 0;
    size_t impossible = 0;
    size_t distinct = 0;
    const std::function<std::vector<std::string>(const SiteHandOver&, bool, int)> walk =
        [&](const SiteHandOver& machine, bool carrierBeneath, int depth) -> std::vector<std::string> {
        std::vector<std::string> found;
        if (depth == 0)
            return found;
        const std::string bucket = std::string(SiteHandOver::nameOf(machine.state())) + "|" +
                                   (machine.page() ? pagePlainText(*machine.page()) : "") + "|" +
                                   std::to_string(depth) + (carrierBeneath ? "|beneath" : "");
        for (const Walked& before : walked[bucket]) {
            if (before.machine == machine && before.carrierBeneath == carrierBeneath && before.depth == depth) {
                covered += sequences(depth);
                return before.rules;
            }
        }
        ++distinct;
        for (const Sample& s : samples()) {
            if (carrierBeneath && s.event.kind == Kind::Quiet && s.event.pageBeneath) {
                // The controller never says that a page is beneath while
                // the page that posted a take is the view's.
                impossible += 1 + sequences(depth - 1);
                continue;
            }
            SiteHandOver next = machine;
            const State from = next.state();
            const SiteHandOver::Step step = next.handle(s.event);
            ++covered;
            const std::string rules = brokenRules(from, s.name, s.event, step, next);
            if (!rules.empty())
                found.push_back(rules);
            bool beneath = carrierBeneath;
            if (step.postTake)
                beneath = true;
            if (s.event.kind == Kind::Committed && !SiteHandOver::isCarrierAddress(s.event.address))
                beneath = false;
            if (s.event.kind == Kind::ProcessEnded)
                beneath = false;
            if (beneath && !next.showsPage() && next.state() != State::Closed)
                found.push_back(std::string(s.name) + ": the page that posted the take shows uncovered in " +
                                SiteHandOver::nameOf(next.state()) + "\n");
            for (const std::string& below : walk(next, beneath, depth - 1))
                found.push_back(std::string(s.name) + ", " + below);
        }
        walked[bucket].push_back({machine, carrierBeneath, depth, found});
        return found;
    };
    for (State state : allStates()) {
        for (const std::string& rules : walk(machineIn(state), SiteHandOver::holds(state) || state == State::TakeArrived, 3)) {
            if (broken.size() < 20000)
                broken += std::string(SiteHandOver::nameOf(state)) + ": " + rules;
        }
    }
    EXPECT_EQ(covered + impossible, static_cast<size_t>(SiteHandOver::kStateCount) * sequences(3))
        << "every sequence of up to three events from each state";
    EXPECT_LT(impossible, covered / 20);
    EXPECT_GT(distinct, static_cast<size_t>(SiteHandOver::kStateCount) * 20) << "machines walked from";
    EXPECT_EQ(broken, "");
}

// A take's post answered with a 303 to a page the site holds: the take is
// let go at once, the page says the site has it, and after the site's wait
// the waiting page offers the way back; the target's page then takes the
// page away.
TEST(SiteHandOver, ARedirectAnsweringTheTakeWaitsForItsTarget)
{
    SiteHandOver machine = machineIn(State::TakePosted);
    SiteHandOver::Step step = machine.handle(sample("redirect303"));
    EXPECT_TRUE(step.letGo);
    EXPECT_FALSE(machine.holdsTake());
    ASSERT_TRUE(step.page);
    EXPECT_TRUE(step.page->buttons.empty());
    step = machine.handle(Event::of(Kind::SiteWait));
    ASSERT_EQ(machine.state(), State::Waiting);
    ASSERT_TRUE(step.page);
    const std::string text = pagePlainText(*step.page);
    EXPECT_NE(text.find("Your take of Ode to Joy, 80 %, has reached the lesson site."), std::string::npos) << text;
    EXPECT_NE(text.find("The lesson site at 127.0.0.1:8123 has not answered yet."), std::string::npos) << text;
    ASSERT_EQ(step.page->buttons.size(), 1u);
    EXPECT_EQ(step.page->buttons[0].action, PageAction::BackToLessons);
    step = machine.handle(Event::committed(kTarget));
    EXPECT_EQ(step.to, State::Settled);
    EXPECT_TRUE(step.pageChanged && !step.page);
    // The same wait's end with nothing loaded leads back to the lessons.
    SiteHandOver quiet = machineIn(State::TakeArrived);
    step = quiet.handle(Event::quiet(true));
    EXPECT_EQ(step.to, State::Starting);
    EXPECT_EQ(step.load, kLessons);
}

// The page's process ending while Try again loads: the page shows again,
// saying when it tried and why, and Try again loads once more.
TEST(SiteHandOver, TheProcessEndingDuringTryAgainShowsThePageAgain)
{
    SiteHandOver machine = machineIn(State::Retrying);
    SiteHandOver::Step step = machine.handle(Event::processEnded(kLessons, "the page's process ended unexpectedly"));
    EXPECT_EQ(step.to, State::PageFailed);
    ASSERT_TRUE(step.page);
    const std::string text = pagePlainText(*step.page);
    EXPECT_NE(text.find("Tried again at 14:02:31: the page's process ended unexpectedly."), std::string::npos)
        << text;
    EXPECT_NE(text.find(kPage), std::string::npos) << "it names the page tried again: " << text;
    ASSERT_EQ(step.page->buttons.size(), 2u);
    EXPECT_EQ(step.page->buttons[0].label, "Try again");
    step = machine.handle(Event::of(Kind::Retry));
    EXPECT_EQ(step.to, State::Retrying);
    EXPECT_EQ(step.load, kPage);
    // A second press meanwhile loads nothing.
    step = machine.handle(Event::of(Kind::Retry));
    EXPECT_EQ(step.load, "");
    EXPECT_FALSE(step.pageChanged);
}

// A take's post stopped from outside keeps the take, with the page saying
// that it may not have arrived; Send again posts it once.
TEST(SiteHandOver, APostStoppedFromOutsideKeepsTheTake)
{
    SiteHandOver machine = machineIn(State::TakePosted);
    SiteHandOver::Step step = machine.handle(Event::failed(kMoved, Failure::Cancelled, "the load failed"));
    EXPECT_EQ(step.to, State::TakeMayHaveArrived);
    EXPECT_FALSE(step.letGo);
    EXPECT_TRUE(machine.holdsTake());
    ASSERT_TRUE(step.page);
    EXPECT_EQ(step.page->title, "Your take of Ode to Joy, 80 %, may not have arrived");
    step = machine.handle(Event::of(Kind::Retry));
    EXPECT_TRUE(step.postTake);
    EXPECT_EQ(machine.takeBody(), kBody);
    EXPECT_FALSE(machine.handle(Event::of(Kind::Retry)).postTake) << "Send again again while it is on its way";
    // Its failure then says when it was sent again.
    machine.handle(Event::committed(kCarrier));
    machine.handle(Event::navigate(kResult, true));
    step = machine.handle(Event::failed(kResult, Failure::NotReached, "the connection was refused"));
    EXPECT_NE(pagePlainText(*step.page).find("Tried again at 14:02:31: the connection was refused."),
              std::string::npos);
}

// The take's pages name the lesson and the score: a practice take's too
// (the score its result screen showed), the sending page as the others.
TEST(SiteHandOver, TheTakesPagesNameItsLessonAndScore)
{
    SiteHandOver machine = machineIn(State::Settled);
    SiteHandOver::Step step = machine.handle(Event::postTake(kResult, "score=64&assessment=0", "Study in A Minor"));
    ASSERT_TRUE(step.page);
    EXPECT_EQ(step.page->title, "Sending your take of Study in A Minor, 64 %, to 127.0.0.1:8123\xE2\x80\xA6");
    machine.handle(Event::committed(kCarrier));
    machine.handle(Event::navigate(kResult, true));
    step = machine.handle(Event::failed(kResult, Failure::NotReached, "the connection was refused"));
    ASSERT_TRUE(step.page);
    EXPECT_EQ(step.page->title, "Your take of Study in A Minor, 64 %, was not sent");
}

// A link's content while a take is held: the take's page says it waits, and
// going back to the lessons lets it open there.
TEST(SiteHandOver, ALinksContentWaitsForTheTake)
{
    SiteHandOver machine = machineIn(State::TakeNotSent);
    SiteHandOver::Step step = machine.handle(Event::contentAsked(56));
    ASSERT_TRUE(step.page);
    EXPECT_NE(pagePlainText(*step.page).find("A link asked for content 56."), std::string::npos);
    EXPECT_EQ(machine.waitingContent(), 56);
    machine.handle(Event::back(kLessons));
    EXPECT_EQ(machine.waitingContent(), 0);
    // Without a take nothing waits.
    SiteHandOver free = machineIn(State::Settled);
    free.handle(Event::contentAsked(57));
    EXPECT_EQ(free.waitingContent(), 0);
}

// The addresses the machine knows.
TEST(SiteHandOver, CarrierAndAddresses)
{
    EXPECT_EQ(SiteHandOver::carrierAddressAt("http://h:8/"), "http://h:8/vlone-take-post");
    EXPECT_TRUE(SiteHandOver::isCarrierAddress("http://h:8/vlone-take-post"));
    EXPECT_FALSE(SiteHandOver::isCarrierAddress("http://h:8/vlone-take-post?x=1"));
    EXPECT_FALSE(SiteHandOver::isCarrierAddress("http://h:8/result.php"));
    EXPECT_TRUE(SiteHandOver::sameAddress("HTTP://H:80/a?b#c", "http://h/a?b"));
    EXPECT_FALSE(SiteHandOver::sameAddress("http://h/a?b", "http://h/a?c"));
    EXPECT_FALSE(SiteHandOver::sameAddress("https://h/a", "http://h/a"));
}
