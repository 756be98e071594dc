// The machine that decides the window's own pages, a take's hand-over, the
// loads the application asks for, the page call waiting for the home page
// and the game's last picture: its whole table (every state and every
// event, the next state, whether the page changes, what the controller is
// told to do), the page each state shows, and its rules checked over every
// pair and over every sequence of up to three events from each state.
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
const std::string kHome = kRoot + "home.php";
const std::string kBody = "userid=u&songid=12&score=80&assessment=1";
const char kLesson[] = "Ode to Joy";
const char kTime[] = "14:02:31";

// Short names of the addresses, for the table.
std::string nameOfAddress(const std::string& address)
{
    const std::map<std::string, std::string> names = {{kLessons, "lessons"}, {kPage, "page"}, {kResult, "result"},
                                                      {kTarget, "target"},   {kForm, "form"}, {kHome, "home"}};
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
            {"load", Event::load(kPage, false)},
            {"loadPost", Event::load(kForm, true)},
            {"callAsked", Event::callAsked(56, false, kLessons)},
            {"callAskedLoading", Event::callAsked(0, true, kLessons)},
            {"gameLeft", Event::of(Kind::GameLeft)},
            {"gameShown", Event::of(Kind::GameShown)},
            {"gameHidden", Event::of(Kind::GameHidden)},
            {"noPicture", Event::noPicture("Unable to create a GL context")},
            {"notFetched", Event::notFetched("Study in A Minor", "its score",
                                             "the lesson site does not have this lesson's score (it answered 404)",
                                             kRoot + "media/study.xml", false)},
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
            {"committedBlank", Event::committed("about:blank")},
            {"finished", Event::finished(kPage, true, kLessons)},
            {"finishedHome", Event::finished(kHome, true, kLessons)},
            {"cancelled", Event::failed(kPage, Failure::Cancelled, "the load failed")},
            {"noPage", Event::failed(kPage, Failure::NoPage, "the load failed")},
            {"notReached", Event::failed(kPage, Failure::NotReached, "the connection was refused", "Could not connect")},
            {"mayHaveArrived",
             Event::failed(kPage, Failure::MayHaveArrived, "the connection was closed before the site answered")},
            {"postNotReached",
             Event::failed(kResult, Failure::NotReached, "the connection was refused", "Could not connect")},
            {"postMayHaveArrived",
             Event::failed(kResult, Failure::MayHaveArrived, "the connection was closed before the site answered")},
            {"carrierCancelled", Event::failed(kCarrier, Failure::Cancelled, "the load failed")},
            {"processEnded", Event::processEnded(kPage, "the page's process ended unexpectedly")},
            {"quiet", Event::of(Kind::Quiet)},
            {"painted", Event::of(Kind::Painted)},
            {"siteWait", Event::of(Kind::SiteWait)},
            {"takeWait", Event::of(Kind::TakeWait)},
            {"gameViewWait", Event::of(Kind::GameViewWait)},
            {"paintWait", Event::of(Kind::PaintWait)},
            {"retry", Event::of(Kind::Retry)},
            {"back", Event::back(kLessons)},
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
// reaches it: the lessons asked for at start (their page committed, then
// painted), then what the view, the application and the player do. A game is left for the page loading, and
// for a take's post (its picture stays until they show).
std::vector<std::string> pathTo(State state)
{
    const std::vector<std::string> settled = {"back", "started", "committed", "painted"};
    const auto with = [](std::vector<std::string> path, std::initializer_list<const char*> more) {
        path.insert(path.end(), more.begin(), more.end());
        return path;
    };
    const std::vector<std::string> carrier = with(settled, {"post", "gameLeft", "startedCarrier"});
    const std::vector<std::string> posted = with(carrier, {"committedCarrier", "navigatePost"});
    switch (state) {
    case State::Settled: return settled;
    case State::Loading: return with(settled, {"load", "gameLeft", "navigate", "started"});
    case State::Starting: return {"back"};
    case State::Waiting: return with(settled, {"navigate", "started", "siteWait"});
    case State::Painting: return {"back", "started", "committed"};
    case State::PageFailed: return with(settled, {"navigate", "started", "notReached"});
    case State::FormPostFailed: return with(settled, {"formPost", "started", "formFailed"});
    case State::Retrying: return with(settled, {"navigate", "started", "notReached", "retry"});
    case State::NoPicture: return with(settled, {"noPicture"});
    case State::LessonNotFetched: return with(settled, {"notFetched"});
    case State::TakeCarrier: return carrier;
    case State::TakeCarrierShown: return with(carrier, {"committedCarrier"});
    case State::TakePosted: return posted;
    case State::TakePostedLate: return with(posted, {"takeWait"});
    case State::TakeArrived: return with(posted, {"redirect303"});
    case State::TakeNotSent: return with(posted, {"postNotReached"});
    case State::TakeMayHaveArrived: return with(posted, {"postMayHaveArrived"});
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

// What a step tells the controller, in a fixed order: "post",
// "load:<name>" (or "loadPost:<name>"), "noSite", "run", "watch",
// "drawn", "letGo", "turnAway", "quiet", "ask", "restart", "hold", "reveal",
// "relaunch".
std::string actionsOf(const SiteHandOver::Step& step)
{
    std::vector<std::string> actions;
    if (step.postTake)
        actions.push_back("post");
    if (!step.load.empty())
        actions.push_back((step.loadPost ? "loadPost:" : "load:") + nameOfAddress(step.load));
    if (step.loadNoSitePage)
        actions.push_back("noSite");
    if (step.runCall)
        actions.push_back("run");
    if (step.watchPaint)
        actions.push_back("watch");
    if (step.awaitDrawn)
        actions.push_back("drawn");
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
    if (step.holdGameView)
        actions.push_back("hold");
    if (step.revealPage)
        actions.push_back("reveal");
    if (step.relaunch)
        actions.push_back("relaunch");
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
        // Nothing of the application's own shows. A load asked for is started,
        // a page call asked for with nothing loading runs.
        {S::Settled, "post", S::TakeCarrier, "show", "post restart"},
        {S::Settled, "load", S::Settled, "", "load:page"},
        {S::Settled, "loadPost", S::Settled, "", "loadPost:form"},
        {S::Settled, "callAsked", S::Settled, "", "run"},
        {S::Settled, "gameLeft", S::Settled, "", "hold"},
        {S::Settled, "historyCarrier", S::Settled, "", "turnAway"},
        {S::Settled, "started", S::Loading, "", "restart"},
        {S::Settled, "committedBlank", S::PageFailed, "show", ""},
        {S::Settled, "finishedHome", S::Settled, "", "run"},
        {S::Settled, "notReached", S::PageFailed, "show", ""},
        {S::Settled, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::Settled, "postNotReached", S::PageFailed, "show", ""},
        {S::Settled, "postMayHaveArrived", S::PageFailed, "show", ""},
        {S::Settled, "processEnded", S::PageFailed, "show", ""},
        {S::Settled, "back", S::Starting, "show", "load:lessons restart"},
        {S::Settled, "noPicture", S::NoPicture, "show", ""},
        {S::Settled, "closed", S::Closed, "", ""},

        // A page on its way, the game left for it: its picture gives way once
        // the page shows, a page asks the player, nothing loads, or its wait ends.
        {S::Loading, "post", S::TakeCarrier, "show", "post restart"},
        {S::Loading, "load", S::Loading, "", "load:page"},
        {S::Loading, "loadPost", S::Loading, "", "loadPost:form"},
        {S::Loading, "callAsked", S::Loading, "", "run"},
        {S::Loading, "gameLeft", S::Loading, "", "hold"},
        {S::Loading, "historyCarrier", S::Loading, "", "turnAway"},
        {S::Loading, "started", S::Loading, "", "restart"},
        {S::Loading, "committed", S::Settled, "", "reveal"},
        {S::Loading, "committedBlank", S::PageFailed, "show", "reveal"},
        {S::Loading, "finishedHome", S::Loading, "", "run"},
        {S::Loading, "cancelled", S::Loading, "", "quiet"},
        {S::Loading, "noPage", S::Loading, "", "quiet"},
        {S::Loading, "notReached", S::PageFailed, "show", "reveal"},
        {S::Loading, "mayHaveArrived", S::PageFailed, "show", "reveal"},
        {S::Loading, "postNotReached", S::PageFailed, "show", "reveal"},
        {S::Loading, "postMayHaveArrived", S::PageFailed, "show", "reveal"},
        {S::Loading, "processEnded", S::PageFailed, "show", "reveal"},
        {S::Loading, "quiet", S::Settled, "", "reveal"},
        {S::Loading, "siteWait", S::Waiting, "show", "reveal"},
        {S::Loading, "gameViewWait", S::Loading, "", "reveal"},
        {S::Loading, "back", S::Starting, "show", "load:lessons restart"},
        {S::Loading, "closed", S::Closed, "", ""},
        {S::Loading, "noPicture", S::NoPicture, "show", "reveal"},

        // The lessons asked for, at start: no page of the site beneath.
        {S::Starting, "post", S::TakeCarrier, "show", "post restart"},
        {S::Starting, "load", S::Starting, "", "load:page"},
        {S::Starting, "loadPost", S::Starting, "", "loadPost:form"},
        {S::Starting, "callAsked", S::Starting, "", "run"},
        {S::Starting, "gameLeft", S::Starting, "", "hold"},
        {S::Starting, "historyCarrier", S::Starting, "", "turnAway"},
        {S::Starting, "started", S::Starting, "", "restart"},
        {S::Starting, "committed", S::Painting, "", "watch restart"},
        {S::Starting, "committedBlank", S::Painting, "", "watch restart"},
        {S::Starting, "cancelled", S::Starting, "", "quiet"},
        {S::Starting, "noPage", S::Starting, "", "quiet"},
        {S::Starting, "notReached", S::PageFailed, "show", ""},
        {S::Starting, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::Starting, "postNotReached", S::PageFailed, "show", ""},
        {S::Starting, "postMayHaveArrived", S::PageFailed, "show", ""},
        {S::Starting, "processEnded", S::PageFailed, "show", ""},
        {S::Starting, "quiet", S::PageFailed, "show", ""},
        {S::Starting, "siteWait", S::Waiting, "show", ""},
        {S::Starting, "back", S::Starting, "", "load:lessons restart"},
        {S::Starting, "closed", S::Closed, "hide", ""},
        {S::Starting, "noPicture", S::NoPicture, "show", ""},

        // The waiting page, a page of the site beneath.
        {S::Waiting, "post", S::TakeCarrier, "show", "post restart"},
        {S::Waiting, "load", S::Waiting, "", "load:page"},
        {S::Waiting, "loadPost", S::Waiting, "", "loadPost:form"},
        {S::Waiting, "callAsked", S::Waiting, "", "run"},
        {S::Waiting, "gameLeft", S::Waiting, "", "hold reveal"},
        {S::Waiting, "historyCarrier", S::Waiting, "", "turnAway"},
        {S::Waiting, "committed", S::Painting, "", "watch restart"},
        {S::Waiting, "committedBlank", S::PageFailed, "show", ""},
        {S::Waiting, "cancelled", S::Waiting, "", "quiet"},
        {S::Waiting, "noPage", S::Waiting, "", "quiet"},
        {S::Waiting, "notReached", S::PageFailed, "show", ""},
        {S::Waiting, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::Waiting, "postNotReached", S::PageFailed, "show", ""},
        {S::Waiting, "postMayHaveArrived", S::PageFailed, "show", ""},
        {S::Waiting, "processEnded", S::PageFailed, "show", ""},
        {S::Waiting, "quiet", S::Settled, "hide", ""},
        {S::Waiting, "back", S::Starting, "show", "load:lessons restart"},
        {S::Waiting, "closed", S::Closed, "hide", ""},
        {S::Waiting, "noPicture", S::NoPicture, "show", ""},

        // The page a waiting page waited for (or Try again loaded) has
        // committed: the page shown stays until the view says it has painted,
        // or its wait ends, the view asked at the commit and again when the
        // load ends; the site's page beneath answers as it does settled.
        {S::Painting, "post", S::TakeCarrier, "show", "post restart"},
        {S::Painting, "load", S::Painting, "", "load:page"},
        {S::Painting, "loadPost", S::Painting, "", "loadPost:form"},
        {S::Painting, "callAsked", S::Painting, "", "run"},
        {S::Painting, "gameLeft", S::Painting, "", "hold"},
        {S::Painting, "historyCarrier", S::Painting, "", "turnAway"},
        {S::Painting, "started", S::Starting, "", "restart"},
        {S::Painting, "committed", S::Painting, "", "watch restart"},
        {S::Painting, "committedBlank", S::PageFailed, "show", ""},
        {S::Painting, "finished", S::Painting, "", "watch"},
        {S::Painting, "finishedHome", S::Painting, "", "run watch"},
        {S::Painting, "notReached", S::PageFailed, "show", ""},
        {S::Painting, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::Painting, "postNotReached", S::PageFailed, "show", ""},
        {S::Painting, "postMayHaveArrived", S::PageFailed, "show", ""},
        {S::Painting, "processEnded", S::PageFailed, "show", ""},
        {S::Painting, "painted", S::Settled, "hide", ""},
        {S::Painting, "paintWait", S::Painting, "", "drawn restart"},
        {S::Painting, "back", S::Starting, "", "load:lessons restart"},
        {S::Painting, "closed", S::Closed, "hide", ""},
        {S::Painting, "noPicture", S::NoPicture, "show", ""},

        // A page that could not be loaded: a page call asked for leads to the
        // lessons, where it runs.
        {S::PageFailed, "post", S::TakeCarrier, "show", "post restart"},
        {S::PageFailed, "load", S::PageFailed, "", "load:page"},
        {S::PageFailed, "loadPost", S::PageFailed, "", "loadPost:form"},
        {S::PageFailed, "callAsked", S::Starting, "show", "load:lessons restart"},
        {S::PageFailed, "gameLeft", S::PageFailed, "", "hold reveal"},
        {S::PageFailed, "historyCarrier", S::PageFailed, "", "turnAway"},
        {S::PageFailed, "committed", S::Settled, "hide", ""},
        {S::PageFailed, "committedBlank", S::PageFailed, "show", ""},
        {S::PageFailed, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::PageFailed, "postNotReached", S::PageFailed, "show", ""},
        {S::PageFailed, "postMayHaveArrived", S::PageFailed, "show", ""},
        {S::PageFailed, "retry", S::Retrying, "show", "load:page"},
        {S::PageFailed, "back", S::Starting, "show", "load:lessons restart"},
        {S::PageFailed, "closed", S::Closed, "hide", ""},
        {S::PageFailed, "noPicture", S::NoPicture, "show", ""},

        {S::FormPostFailed, "post", S::TakeCarrier, "show", "post restart"},
        {S::FormPostFailed, "load", S::FormPostFailed, "", "load:page"},
        {S::FormPostFailed, "loadPost", S::FormPostFailed, "", "loadPost:form"},
        {S::FormPostFailed, "callAsked", S::Starting, "show", "load:lessons restart"},
        {S::FormPostFailed, "gameLeft", S::FormPostFailed, "", "hold reveal"},
        {S::FormPostFailed, "historyCarrier", S::FormPostFailed, "", "turnAway"},
        {S::FormPostFailed, "committed", S::Settled, "hide", ""},
        {S::FormPostFailed, "committedBlank", S::PageFailed, "show", ""},
        {S::FormPostFailed, "notReached", S::PageFailed, "show", ""},
        {S::FormPostFailed, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::FormPostFailed, "postNotReached", S::PageFailed, "show", ""},
        {S::FormPostFailed, "postMayHaveArrived", S::PageFailed, "show", ""},
        {S::FormPostFailed, "back", S::Starting, "show", "load:lessons restart"},
        {S::FormPostFailed, "closed", S::Closed, "hide", ""},
        {S::FormPostFailed, "noPicture", S::NoPicture, "show", ""},

        // Try again on its way: a press of it does nothing; the page it loads
        // is uncovered once it has painted.
        {S::Retrying, "post", S::TakeCarrier, "show", "post restart"},
        {S::Retrying, "load", S::Retrying, "", "load:page"},
        {S::Retrying, "loadPost", S::Retrying, "", "loadPost:form"},
        {S::Retrying, "callAsked", S::Starting, "show", "load:lessons restart"},
        {S::Retrying, "gameLeft", S::Retrying, "", "hold reveal"},
        {S::Retrying, "historyCarrier", S::Retrying, "", "turnAway"},
        {S::Retrying, "committed", S::Painting, "", "watch restart"},
        {S::Retrying, "committedBlank", S::PageFailed, "show", ""},
        {S::Retrying, "cancelled", S::Retrying, "", "quiet"},
        {S::Retrying, "noPage", S::Retrying, "", "quiet"},
        {S::Retrying, "notReached", S::PageFailed, "show", ""},
        {S::Retrying, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::Retrying, "postNotReached", S::PageFailed, "show", ""},
        {S::Retrying, "postMayHaveArrived", S::PageFailed, "show", ""},
        {S::Retrying, "processEnded", S::PageFailed, "show", ""},
        {S::Retrying, "quiet", S::PageFailed, "show", ""},
        {S::Retrying, "back", S::Starting, "show", "load:lessons restart"},
        {S::Retrying, "closed", S::Closed, "hide", ""},
        {S::Retrying, "noPicture", S::NoPicture, "show", ""},

        // A launch found no picture: only the way back, or what comes over it
        // (a page of the site, a failure, a take); a page call leads to the
        // lessons, where it runs.
        {S::NoPicture, "post", S::TakeCarrier, "show", "post restart"},
        {S::NoPicture, "load", S::NoPicture, "", "load:page"},
        {S::NoPicture, "loadPost", S::NoPicture, "", "loadPost:form"},
        {S::NoPicture, "callAsked", S::Starting, "show", "load:lessons restart"},
        {S::NoPicture, "gameLeft", S::NoPicture, "", "hold reveal"},
        {S::NoPicture, "historyCarrier", S::NoPicture, "", "turnAway"},
        {S::NoPicture, "committed", S::Settled, "hide", ""},
        {S::NoPicture, "committedBlank", S::PageFailed, "show", ""},
        {S::NoPicture, "notReached", S::PageFailed, "show", ""},
        {S::NoPicture, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::NoPicture, "postNotReached", S::PageFailed, "show", ""},
        {S::NoPicture, "postMayHaveArrived", S::PageFailed, "show", ""},
        {S::NoPicture, "back", S::Starting, "show", "load:lessons restart"},
        {S::NoPicture, "closed", S::Closed, "hide", ""},

        // A lesson launched from the page could not be fetched: its page shows
        // over whatever showed but a take's (the game's picture held for a
        // page gives way to its buttons).
        {S::Settled, "notFetched", S::LessonNotFetched, "show", ""},
        {S::Loading, "notFetched", S::LessonNotFetched, "show", "reveal"},
        {S::Starting, "notFetched", S::LessonNotFetched, "show", ""},
        {S::Waiting, "notFetched", S::LessonNotFetched, "show", ""},
        {S::Painting, "notFetched", S::LessonNotFetched, "show", ""},
        {S::PageFailed, "notFetched", S::LessonNotFetched, "show", ""},
        {S::FormPostFailed, "notFetched", S::LessonNotFetched, "show", ""},
        {S::Retrying, "notFetched", S::LessonNotFetched, "show", ""},
        {S::NoPicture, "notFetched", S::LessonNotFetched, "show", ""},
        {S::TakeArrived, "notFetched", S::LessonNotFetched, "show", "reveal"},
        // Its Try again launches the lesson again (whose own waiting screen
        // takes the page's place); otherwise as the page a launch without a
        // picture leaves.
        {S::LessonNotFetched, "retry", S::Settled, "hide", "relaunch"},
        {S::LessonNotFetched, "post", S::TakeCarrier, "show", "post restart"},
        {S::LessonNotFetched, "load", S::LessonNotFetched, "", "load:page"},
        {S::LessonNotFetched, "loadPost", S::LessonNotFetched, "", "loadPost:form"},
        {S::LessonNotFetched, "callAsked", S::Starting, "show", "load:lessons restart"},
        {S::LessonNotFetched, "gameLeft", S::LessonNotFetched, "", "hold reveal"},
        {S::LessonNotFetched, "noPicture", S::NoPicture, "show", ""},
        {S::LessonNotFetched, "historyCarrier", S::LessonNotFetched, "", "turnAway"},
        {S::LessonNotFetched, "committed", S::Settled, "hide", ""},
        {S::LessonNotFetched, "committedBlank", S::PageFailed, "show", ""},
        {S::LessonNotFetched, "notReached", S::PageFailed, "show", ""},
        {S::LessonNotFetched, "mayHaveArrived", S::PageFailed, "show", ""},
        {S::LessonNotFetched, "postNotReached", S::PageFailed, "show", ""},
        {S::LessonNotFetched, "postMayHaveArrived", S::PageFailed, "show", ""},
        {S::LessonNotFetched, "back", S::Starting, "show", "load:lessons restart"},
        {S::LessonNotFetched, "closed", S::Closed, "hide", ""},

        // A take on its way, the game left for it: only its post's answers and
        // failures touch it; another page in place of the one posting it, or the
        // wait's end before it posted, leave it not sent; no load is started.
        {S::TakeCarrier, "post", S::TakeCarrier, "", "post restart"},
        {S::TakeCarrier, "gameLeft", S::TakeCarrier, "", "hold"},
        {S::TakeCarrier, "history", S::TakeCarrier, "", "turnAway"},
        {S::TakeCarrier, "historyRepost", S::TakeCarrier, "", "turnAway"},
        {S::TakeCarrier, "historyCarrier", S::TakeCarrier, "", "turnAway"},
        {S::TakeCarrier, "committed", S::TakeNotSent, "show", "reveal"},
        {S::TakeCarrier, "committedCarrier", S::TakeCarrierShown, "", ""},
        {S::TakeCarrier, "committedBlank", S::TakeNotSent, "show", "reveal"},
        {S::TakeCarrier, "carrierCancelled", S::TakeNotSent, "show", "reveal"},
        {S::TakeCarrier, "processEnded", S::TakeNotSent, "show", "reveal"},
        {S::TakeCarrier, "takeWait", S::TakeNotSent, "show", "reveal"},
        {S::TakeCarrier, "gameViewWait", S::TakeCarrier, "", "reveal"},
        {S::TakeCarrier, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakeCarrier, "quit", S::TakeCarrier, "", "ask"},
        {S::TakeCarrier, "closed", S::Closed, "hide", ""},

        {S::TakeCarrierShown, "post", S::TakeCarrier, "", "post restart"},
        {S::TakeCarrierShown, "gameLeft", S::TakeCarrierShown, "", "hold"},
        {S::TakeCarrierShown, "navigatePost", S::TakePosted, "", ""},
        {S::TakeCarrierShown, "history", S::TakeCarrierShown, "", "turnAway"},
        {S::TakeCarrierShown, "historyRepost", S::TakeCarrierShown, "", "turnAway"},
        {S::TakeCarrierShown, "historyCarrier", S::TakeCarrierShown, "", "turnAway"},
        {S::TakeCarrierShown, "committed", S::TakeNotSent, "show", "reveal"},
        {S::TakeCarrierShown, "committedBlank", S::TakeNotSent, "show", "reveal"},
        {S::TakeCarrierShown, "carrierCancelled", S::TakeNotSent, "show", "reveal"},
        {S::TakeCarrierShown, "processEnded", S::TakeNotSent, "show", "reveal"},
        {S::TakeCarrierShown, "takeWait", S::TakeNotSent, "show", "reveal"},
        {S::TakeCarrierShown, "gameViewWait", S::TakeCarrierShown, "", "reveal"},
        {S::TakeCarrierShown, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakeCarrierShown, "quit", S::TakeCarrierShown, "", "ask"},
        {S::TakeCarrierShown, "closed", S::Closed, "hide", ""},

        {S::TakePosted, "post", S::TakeCarrier, "", "post restart"},
        {S::TakePosted, "gameLeft", S::TakePosted, "", "hold"},
        {S::TakePosted, "redirect303", S::TakeArrived, "show", "letGo restart"},
        {S::TakePosted, "history", S::TakePosted, "", "turnAway"},
        {S::TakePosted, "historyRepost", S::TakePosted, "", "turnAway"},
        {S::TakePosted, "historyCarrier", S::TakePosted, "", "turnAway"},
        {S::TakePosted, "answerPage", S::TakeArrived, "show", "letGo restart"},
        {S::TakePosted, "answerNoPage", S::Starting, "show", "load:lessons letGo turnAway restart"},
        {S::TakePosted, "answerError", S::TakeRefused, "show", "turnAway reveal"},
        {S::TakePosted, "committed", S::Settled, "hide", "letGo reveal"},
        {S::TakePosted, "committedBlank", S::TakeNotSent, "show", "reveal"},
        {S::TakePosted, "cancelled", S::TakeMayHaveArrived, "show", "reveal"},
        {S::TakePosted, "noPage", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakePosted, "notReached", S::PageFailed, "show", "letGo reveal"},
        {S::TakePosted, "mayHaveArrived", S::PageFailed, "show", "letGo reveal"},
        {S::TakePosted, "postNotReached", S::TakeNotSent, "show", "reveal"},
        {S::TakePosted, "postMayHaveArrived", S::TakeMayHaveArrived, "show", "reveal"},
        {S::TakePosted, "processEnded", S::TakeMayHaveArrived, "show", "reveal"},
        {S::TakePosted, "takeWait", S::TakePostedLate, "show", "reveal"},
        {S::TakePosted, "gameViewWait", S::TakePosted, "", "reveal"},
        {S::TakePosted, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakePosted, "quit", S::TakePosted, "", "ask"},
        {S::TakePosted, "closed", S::Closed, "hide", ""},

        {S::TakePostedLate, "post", S::TakeCarrier, "show", "post restart"},
        {S::TakePostedLate, "gameLeft", S::TakePostedLate, "", "hold reveal"},
        {S::TakePostedLate, "redirect303", S::TakeArrived, "show", "letGo restart"},
        {S::TakePostedLate, "history", S::TakePostedLate, "", "turnAway"},
        {S::TakePostedLate, "historyRepost", S::TakePostedLate, "", "turnAway"},
        {S::TakePostedLate, "historyCarrier", S::TakePostedLate, "", "turnAway"},
        {S::TakePostedLate, "answerPage", S::TakeArrived, "show", "letGo restart"},
        {S::TakePostedLate, "answerNoPage", S::Starting, "show", "load:lessons letGo turnAway restart"},
        {S::TakePostedLate, "answerError", S::TakeRefused, "show", "turnAway"},
        {S::TakePostedLate, "committed", S::Settled, "hide", "letGo"},
        {S::TakePostedLate, "committedBlank", S::TakeNotSent, "show", ""},
        {S::TakePostedLate, "cancelled", S::TakeMayHaveArrived, "show", ""},
        {S::TakePostedLate, "noPage", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakePostedLate, "notReached", S::PageFailed, "show", "letGo"},
        {S::TakePostedLate, "mayHaveArrived", S::PageFailed, "show", "letGo"},
        {S::TakePostedLate, "postNotReached", S::TakeNotSent, "show", ""},
        {S::TakePostedLate, "postMayHaveArrived", S::TakeMayHaveArrived, "show", ""},
        {S::TakePostedLate, "processEnded", S::TakeMayHaveArrived, "show", ""},
        {S::TakePostedLate, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakePostedLate, "quit", S::TakePostedLate, "", "ask"},
        {S::TakePostedLate, "closed", S::Closed, "hide", ""},

        // The site has the take; the page it leads to is awaited.
        {S::TakeArrived, "post", S::TakeCarrier, "show", "post restart"},
        {S::TakeArrived, "load", S::TakeArrived, "", "load:page"},
        {S::TakeArrived, "loadPost", S::TakeArrived, "", "loadPost:form"},
        {S::TakeArrived, "callAsked", S::TakeArrived, "", "run"},
        {S::TakeArrived, "gameLeft", S::TakeArrived, "", "hold"},
        {S::TakeArrived, "historyRepost", S::TakeArrived, "", "turnAway"},
        {S::TakeArrived, "historyCarrier", S::TakeArrived, "", "turnAway"},
        {S::TakeArrived, "started", S::TakeArrived, "", "restart"},
        {S::TakeArrived, "committed", S::Painting, "", "watch restart reveal"},
        {S::TakeArrived, "cancelled", S::TakeArrived, "", "quiet"},
        {S::TakeArrived, "noPage", S::TakeArrived, "", "quiet"},
        {S::TakeArrived, "notReached", S::PageFailed, "show", "reveal"},
        {S::TakeArrived, "mayHaveArrived", S::PageFailed, "show", "reveal"},
        {S::TakeArrived, "postNotReached", S::PageFailed, "show", "reveal"},
        {S::TakeArrived, "postMayHaveArrived", S::PageFailed, "show", "reveal"},
        {S::TakeArrived, "processEnded", S::PageFailed, "show", "reveal"},
        {S::TakeArrived, "quiet", S::Starting, "show", "load:lessons restart"},
        {S::TakeArrived, "siteWait", S::Waiting, "show", "reveal"},
        {S::TakeArrived, "gameViewWait", S::TakeArrived, "", "reveal"},
        {S::TakeArrived, "back", S::Starting, "show", "load:lessons restart"},
        {S::TakeArrived, "closed", S::Closed, "hide", ""},
        {S::TakeArrived, "noPicture", S::NoPicture, "show", "reveal"},

        // A take held with its page: it stays whatever loads beneath it.
        {S::TakeNotSent, "post", S::TakeCarrier, "show", "post restart"},
        {S::TakeNotSent, "load", S::TakeNotSent, "", "load:page"},
        {S::TakeNotSent, "loadPost", S::TakeNotSent, "", "loadPost:form"},
        {S::TakeNotSent, "callAsked", S::TakeNotSent, "show", ""},
        {S::TakeNotSent, "gameLeft", S::TakeNotSent, "", "hold reveal"},
        {S::TakeNotSent, "historyRepost", S::TakeNotSent, "", "turnAway"},
        {S::TakeNotSent, "historyCarrier", S::TakeNotSent, "", "turnAway"},
        {S::TakeNotSent, "retry", S::TakeCarrier, "show", "post restart"},
        {S::TakeNotSent, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakeNotSent, "quit", S::TakeNotSent, "", "ask"},
        {S::TakeNotSent, "closed", S::Closed, "hide", ""},

        {S::TakeMayHaveArrived, "post", S::TakeCarrier, "show", "post restart"},
        {S::TakeMayHaveArrived, "load", S::TakeMayHaveArrived, "", "load:page"},
        {S::TakeMayHaveArrived, "loadPost", S::TakeMayHaveArrived, "", "loadPost:form"},
        {S::TakeMayHaveArrived, "callAsked", S::TakeMayHaveArrived, "show", ""},
        {S::TakeMayHaveArrived, "gameLeft", S::TakeMayHaveArrived, "", "hold reveal"},
        {S::TakeMayHaveArrived, "historyRepost", S::TakeMayHaveArrived, "", "turnAway"},
        {S::TakeMayHaveArrived, "historyCarrier", S::TakeMayHaveArrived, "", "turnAway"},
        {S::TakeMayHaveArrived, "retry", S::TakeCarrier, "show", "post restart"},
        {S::TakeMayHaveArrived, "back", S::Starting, "show", "load:lessons letGo restart"},
        {S::TakeMayHaveArrived, "quit", S::TakeMayHaveArrived, "", "ask"},
        {S::TakeMayHaveArrived, "closed", S::Closed, "hide", ""},

        {S::TakeRefused, "post", S::TakeCarrier, "show", "post restart"},
        {S::TakeRefused, "load", S::TakeRefused, "", "load:page"},
        {S::TakeRefused, "loadPost", S::TakeRefused, "", "loadPost:form"},
        {S::TakeRefused, "callAsked", S::TakeRefused, "show", ""},
        {S::TakeRefused, "gameLeft", S::TakeRefused, "", "hold reveal"},
        {S::TakeRefused, "historyRepost", S::TakeRefused, "", "turnAway"},
        {S::TakeRefused, "historyCarrier", S::TakeRefused, "", "turnAway"},
        {S::TakeRefused, "retry", S::TakeCarrier, "show", "post restart"},
        {S::TakeRefused, "back", S::Starting, "show", "load:lessons letGo restart"},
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

bool offersSendAgain(const std::optional<WindowPage>& page)
{
    return page && std::any_of(page->buttons.begin(), page->buttons.end(),
                               [](const PageButton& button) { return button.action == PageAction::Retry; });
}

// The rules every step keeps; a text naming each one broken ("" when all
// hold). `heldBefore`: the game's picture was held before the step.
std::string brokenRules(State from, const std::string& eventName, const Event& event,
                        const SiteHandOver::Step& step, const SiteHandOver& after, bool heldBefore)
{
    std::ostringstream broken;
    const State to = step.to;
    const std::string where = std::string(SiteHandOver::nameOf(from)) + " + " + eventName + " -> " +
                              SiteHandOver::nameOf(to) + ": ";
    if (to != after.state())
        broken << where << "the step names another state than the machine's\n";

    // A take is let go only when the site answered its post with a page, a
    // 204 or an attachment, or a 301, 302 or 303 (one the engine followed
    // without a word shows as a failure at an address the post never went
    // to), or when the player gave it up; and a take let go is one that
    // was held.
    const bool lost = SiteHandOver::holds(from) && !SiteHandOver::holds(to);
    const bool failedAway = event.kind == Kind::Failed && !SiteHandOver::isCarrierAddress(event.address) &&
                            (event.failure == Failure::NoPage ||
                             ((event.failure == Failure::NotReached || event.failure == Failure::MayHaveArrived) &&
                              !after.isTakeAddress(event.address)));
    const bool byTheSite =
        posted(from) && ((event.kind == Kind::Answer && event.answer != Answer::Error) ||
                         (event.kind == Kind::Redirect && !event.post) ||
                         (event.kind == Kind::Committed && event.address != "about:blank" &&
                          !SiteHandOver::isCarrierAddress(event.address)) ||
                         failedAway);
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
    // No load the application asks for replaces the page posting a take,
    // or stops its post.
    if (event.kind == Kind::Load && onItsWay(from) && !step.load.empty())
        broken << where << "a load is started while a take is on its way\n";
    // The page call waiting for the home page runs when asked with nothing
    // loading, or once a page has loaded; never while a take is held.
    if (step.runCall &&
        (SiteHandOver::holds(to) || (event.kind != Kind::CallAsked && event.kind != Kind::Finished)))
        broken << where << "the page call runs out of turn\n";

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

    // The game's last picture: held when a game is left for a page, never
    // over a page asking the player what to do, and it gives way when a
    // page of the site shows or its wait ends.
    if (step.holdGameView != (event.kind == Kind::GameLeft && from != State::Closed))
        broken << where << "the game's picture is held, or not, against the event\n";
    if (after.holdsGameView() && hasButtons(page))
        broken << where << "the game's picture hides a page asking the player\n";
    if (step.revealPage && !heldBefore && !step.holdGameView)
        broken << where << "the game's view gives way where none was held\n";
    const bool pageShows = event.kind == Kind::Committed && event.address != "about:blank" &&
                           !SiteHandOver::isCarrierAddress(event.address);
    if (heldBefore && to != State::Closed && (pageShows || event.kind == Kind::GameViewWait) && !step.revealPage)
        broken << where << "the game's picture stays over the page it was left for\n";

    // A waiting page, or a failure page whose Try again loads, never
    // uncovers a page of the site that has committed but not painted yet: it
    // stays over it, the view asked to say when it has painted, and goes once
    // the view says so or its wait ends (or for another page of the
    // application's own).
    const bool waitingPage = from == State::Starting || from == State::Waiting || from == State::TakeArrived ||
                             from == State::Retrying || from == State::Painting;
    if (waitingPage && pageShows && (to != State::Painting || step.pageChanged || !step.watchPaint))
        broken << where << "a waiting page uncovers a page that has not painted, or does not watch for its paint\n";
    if (from == State::Painting && step.pageChanged && !page && event.kind != Kind::Painted &&
        event.kind != Kind::PaintWait && event.kind != Kind::WindowClosed)
        broken << where << "the waiting page goes before the page beneath painted, and before its wait ended\n";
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
        {State::Painting, waitingTitle, ""},
        {State::PageFailed, "This page could not be loaded", "Try again|Back to the lessons"},
        {State::FormPostFailed, "This page could not be loaded", "Back to the lessons"},
        {State::LessonNotFetched, "Study in A Minor could not be fetched", "Try again|Back to the lessons"},
        {State::Retrying, "This page could not be loaded", "Trying again\xE2\x80\xA6|Back to the lessons"},
        {State::NoPicture, "The lessons and the tuner cannot be shown on this display", "Back to the lessons"},
        {State::TakeCarrier, sendingTitle, ""},
        {State::TakeCarrierShown, sendingTitle, ""},
        {State::TakePosted, sendingTitle, ""},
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
    EXPECT_NE(pagePlainText(*machineIn(State::NoPicture).page()).find("Unable to create a GL context"),
              std::string::npos);
    const std::string notFetched = pagePlainText(*machineIn(State::LessonNotFetched).page());
    EXPECT_NE(notFetched.find("Its score could not be fetched from 127.0.0.1:8123: the lesson site does not have "
                              "this lesson's score (it answered 404)."),
              std::string::npos)
        << notFetched;
    EXPECT_NE(notFetched.find(kRoot + "media/study.xml"), std::string::npos) << notFetched;
    EXPECT_EQ(notFetched.find("Tried again"), std::string::npos) << notFetched;
    // Tried again, and failed again: the page says when.
    SiteHandOver machine = machineIn(State::LessonNotFetched);
    machine.handle(sample("retry"));
    machine.handle(Event::notFetched("Study in A Minor", "page 2", "the lesson site stopped sending it",
                                     kRoot + "media/study2.png", true));
    const std::string again = pagePlainText(*machine.page());
    EXPECT_NE(again.find("Page 2 could not be fetched"), std::string::npos) << again;
    EXPECT_NE(again.find(std::string("Tried again at ") + kTime + ": the lesson site stopped sending it."),
              std::string::npos)
        << again;
}

// The question before quitting, in every state of the table: asked exactly
// while a take is held, in the words of where the take stands.
TEST(SiteHandOver, TheQuitQuestionSaysWhereTheTakeIs)
{
    const QuitQuestion notSent = quitQuestionFor(TakeStanding::NotSent);
    const QuitQuestion awaited = quitQuestionFor(TakeStanding::AwaitingAnswer);
    const QuitQuestion mayHave = quitQuestionFor(TakeStanding::MayHaveArrived);
    EXPECT_EQ(notSent.text, "Your take has not been sent. Quit anyway?");
    EXPECT_EQ(awaited.text, "Your take has been sent, but the lesson site has not answered yet. Quit anyway?");
    EXPECT_EQ(mayHave.text, "Your take may not have arrived. Quit anyway?");
    struct Case {
        State state;
        const QuitQuestion* asked;  // null: nothing is asked
    };
    const Case cases[] = {
        {State::Settled, nullptr},          {State::Loading, nullptr},
        {State::Starting, nullptr},         {State::Waiting, nullptr},
        {State::Painting, nullptr},
        {State::PageFailed, nullptr},       {State::FormPostFailed, nullptr},
        {State::Retrying, nullptr},         {State::NoPicture, nullptr},
        {State::LessonNotFetched, nullptr},
        {State::TakeCarrier, &notSent},     {State::TakeCarrierShown, &notSent},
        {State::TakePosted, &awaited},      {State::TakePostedLate, &awaited},
        {State::TakeArrived, nullptr},      {State::TakeNotSent, &notSent},
        {State::TakeMayHaveArrived, &mayHave}, {State::TakeRefused, &notSent},
        {State::Closed, nullptr},
    };
    ASSERT_EQ(std::size(cases), static_cast<size_t>(SiteHandOver::kStateCount)) << "every state has its case";
    for (const Case& c : cases) {
        SiteHandOver machine = machineIn(c.state);
        const std::optional<QuitQuestion> question = machine.quitQuestion();
        const SiteHandOver::Step step = machine.handle(Event::of(Kind::Quit));
        EXPECT_EQ(step.askBeforeQuit, c.asked != nullptr) << SiteHandOver::nameOf(c.state);
        EXPECT_EQ(question.has_value(), c.asked != nullptr) << SiteHandOver::nameOf(c.state);
        if (question && c.asked) {
            EXPECT_EQ(*question, *c.asked) << SiteHandOver::nameOf(c.state);
        }
        EXPECT_EQ(step.to, c.state) << "asking changes nothing";
    }
    // What quitting risks is said: a take sent, its answer awaited, may
    // still be stored or lost, and cannot be sent again.
    EXPECT_NE(awaited.secondary.find("may still store your take"), std::string::npos) << awaited.secondary;
    EXPECT_NE(awaited.secondary.find("cannot be sent again"), std::string::npos) << awaited.secondary;
    EXPECT_NE(mayHave.secondary.find("may have received it"), std::string::npos) << mayHave.secondary;
    EXPECT_EQ(notSent.secondary, "It is kept while the application runs. If you quit now, it is lost.");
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
            const bool held = machine.holdsGameView();
            const SiteHandOver::Step step = machine.handle(s.event);
            broken += brokenRules(state, s.name, s.event, step, machine, held);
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
        else if (wait == SiteHandOver::Wait::Paint)
            ends = {Event::of(Kind::PaintWait)};
        else
            ends = {Event::of(Kind::SiteWait), Event::of(Kind::Quiet)};
        for (const Event& end : ends) {
            SiteHandOver waited = machineIn(state);
            bool ledOn = false;
            Event next = end;
            // Up to three waits in a row, each ending as this one did.
            for (int hop = 0; hop < 3 && !ledOn; ++hop) {
                const bool paintLate = waited.paintLate();
                const SiteHandOver::Step step = waited.handle(next);
                // The first end of the paint's wait starts a longer one.
                EXPECT_TRUE(step.to != step.from || (!paintLate && waited.paintLate()))
                    << SiteHandOver::nameOf(state) << ": the wait's end changes nothing";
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

// Every sequence of up to three events from each state keeps the rules;
// the page that posted a take is never uncovered (while it is the view's
// page, some page of the application's own covers it); and a take that
// never went out is never left on a page whose only way on drops it (it
// offers Send again, or a wait runs that leads to one that does). A
// sequence that reaches a machine already walked from (the same state and
// data, as many events left) goes on as that one did: its walk is not
// repeated.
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
    // What the walk knows beside the machine: a take was handed to the
    // view, whose page posting it may commit; that page is the view's (it
    // was the last to commit, and the page's process has not ended since);
    // the take held has not gone out since it was last handed to the view.
    struct Beside {
        bool carrierAsked;
        bool carrierBeneath;
        bool neverPosted;
        bool operator==(const Beside&) const = default;
    };
    struct Walked {
        SiteHandOver machine;
        Beside beside;
        int depth;
        std::vector<std::string> rules;  // broken, as found under it
    };
    std::map<std::string, std::vector<Walked>> walked;
    std::string broken;
    size_t covered = 0;
    size_t distinct = 0;
    const std::function<std::vector<std::string>(const SiteHandOver&, Beside, int)> walk =
        [&](const SiteHandOver& machine, Beside beside, int depth) -> std::vector<std::string> {
        std::vector<std::string> found;
        if (depth == 0)
            return found;
        const std::string bucket = std::string(SiteHandOver::nameOf(machine.state())) + "|" +
                                   (machine.page() ? pagePlainText(*machine.page()) : "") + "|" +
                                   std::to_string(depth);
        for (const Walked& before : walked[bucket]) {
            if (before.machine == machine && before.beside == beside && before.depth == depth) {
                covered += sequences(depth);
                return before.rules;
            }
        }
        ++distinct;
        for (const Sample& s : samples()) {
            SiteHandOver next = machine;
            const State from = next.state();
            const bool held = next.holdsGameView();
            const SiteHandOver::Step step = next.handle(s.event);
            ++covered;
            const std::string rules = brokenRules(from, s.name, s.event, step, next, held);
            if (!rules.empty())
                found.push_back(rules);
            Beside after = beside;
            if (step.postTake)
                after.carrierAsked = after.neverPosted = true;
            else if (!step.load.empty() || step.loadNoSitePage)
                after.carrierAsked = false;  // a load replaces the page posting the take
            if (s.event.kind == Kind::Committed) {
                const bool carrier = SiteHandOver::isCarrierAddress(s.event.address);
                after.carrierBeneath = carrier && after.carrierAsked;
                after.carrierAsked = after.carrierAsked && carrier;
            }
            if (s.event.kind == Kind::ProcessEnded)
                after.carrierAsked = after.carrierBeneath = false;
            if (posted(next.state()) || !next.holdsTake())
                after.neverPosted = false;
            if (after.carrierBeneath && !next.showsPage() && next.state() != State::Closed)
                found.push_back(std::string(s.name) + ": the page that posted the take shows uncovered in " +
                                SiteHandOver::nameOf(next.state()) + "\n");
            if (after.neverPosted && hasButtons(next.page()) && !offersSendAgain(next.page()))
                found.push_back(std::string(s.name) + ": a take that never went out is left in " +
                                SiteHandOver::nameOf(next.state()) + " with only a way on that drops it\n");
            for (const std::string& below : walk(next, after, depth - 1))
                found.push_back(std::string(s.name) + ", " + below);
        }
        walked[bucket].push_back({machine, beside, depth, found});
        return found;
    };
    for (State state : allStates()) {
        const bool taken = SiteHandOver::holds(state) || state == State::TakeArrived;
        const Beside start{taken, taken && state != State::TakeCarrier,
                           state == State::TakeCarrier || state == State::TakeCarrierShown};
        for (const std::string& rules : walk(machineIn(state), start, 3)) {
            if (broken.size() < 20000)
                broken += std::string(SiteHandOver::nameOf(state)) + ": " + rules;
        }
    }
    EXPECT_EQ(covered, static_cast<size_t>(SiteHandOver::kStateCount) * sequences(3))
        << "every sequence of up to three events from each state";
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
    EXPECT_EQ(step.to, State::Painting);
    EXPECT_FALSE(step.pageChanged) << "the waiting page stays until the target has painted";
    step = machine.handle(Event::of(Kind::Painted));
    EXPECT_EQ(step.to, State::Settled);
    EXPECT_TRUE(step.pageChanged && !step.page);
    // The same wait's end with nothing loaded leads back to the lessons.
    SiteHandOver quiet = machineIn(State::TakeArrived);
    step = quiet.handle(Event::of(Kind::Quiet));
    EXPECT_EQ(step.to, State::Starting);
    EXPECT_EQ(step.load, kLessons);
}

// The waiting page (at start, on the way back to the lessons, after the
// site's 3 s, while a take's answer is awaited) and the failure page whose
// Try again loads stay when the page they waited for commits (the view
// draws nothing of it for a while), until the view says the page has
// painted. The view is asked to say so at the commit, so that a page
// painted long before its load ends (a picture, a font or a script still on
// its way) is uncovered then; and asked again when the load ends if the
// page has not painted by then. When the page has not said so within 5 s,
// the page over it stays until the window has drawn the page (the view
// asked to say when), 20 s more at most; a page committing meanwhile has
// its 5 s afresh. A page call
// waiting for the home page runs once it has loaded all the same. The
// other pages of the application's own, and a page of the site over
// another, still give way at the commit.
TEST(SiteHandOver, AWaitingPageStaysUntilThePageBeneathHasPainted)
{
    // What comes after the commit; the last event uncovers the page.
    struct Order {
        const char* name;
        std::vector<std::string> events;  // "finished" (the load's end), "painted", "paintWait"
    };
    const Order orders[] = {
        {"painted before its load ends", {"painted"}},
        {"painted after its load ended", {"finished", "painted"}},
        {"its word late, drawn before its load ends", {"paintWait", "painted"}},
        {"its word late, drawn after its load ended", {"paintWait", "finished", "painted"}},
        {"its load ended, its word late, then drawn", {"finished", "paintWait", "painted"}},
        {"neither said nor drawn within the waits", {"paintWait", "paintWait"}},
        {"its load ended, neither said nor drawn", {"finished", "paintWait", "paintWait"}},
    };
    for (State from : {State::Starting, State::Waiting, State::TakeArrived, State::Retrying}) {
        for (const Order& order : orders) {
            const std::string name = std::string(SiteHandOver::nameOf(from)) + ", " + order.name;
            SiteHandOver machine = machineIn(from);
            // A call waiting for the home page (on a failure page, asking for
            // one leads back to the lessons instead).
            const bool call = from != State::Retrying;
            if (call)
                machine.handle(Event::callAsked(0, true, kLessons));
            const std::optional<WindowPage> shown = machine.page();
            ASSERT_TRUE(shown) << name;
            SiteHandOver::Step step = machine.handle(Event::committed(kLessons));
            EXPECT_EQ(step.to, State::Painting) << name;
            EXPECT_FALSE(step.pageChanged) << name;
            EXPECT_EQ(machine.page(), shown) << name << ": the page shown stays as it was";
            EXPECT_EQ(SiteHandOver::waitOf(step.to), SiteHandOver::Wait::Paint) << name;
            EXPECT_TRUE(step.restartWait) << name;
            EXPECT_TRUE(step.watchPaint) << name << ": the view is asked at the commit to say when it has painted";
            bool finished = false;
            for (const std::string& event : order.events) {
                if (event == "finished") {
                    finished = true;
                    step = machine.handle(Event::finished(kLessons, true, kLessons));
                    EXPECT_EQ(step.to, State::Painting) << name;
                    EXPECT_FALSE(step.pageChanged) << name;
                    EXPECT_TRUE(step.watchPaint) << name << ": not painted when its load ends, the view is asked again";
                    EXPECT_EQ(step.awaitDrawn, machine.paintLate())
                        << name << ": once its word is late, the window's drawing is still awaited";
                    EXPECT_EQ(step.runCall, call) << name << ": the call waiting for the home page runs beneath";
                    continue;
                }
                if (event == "paintWait" && !machine.paintLate()) {
                    step = machine.handle(sample(event));
                    EXPECT_EQ(step.to, State::Painting) << name << ": the page over it stays at the first wait's end";
                    EXPECT_FALSE(step.pageChanged) << name;
                    EXPECT_EQ(machine.page(), shown) << name;
                    EXPECT_TRUE(machine.paintLate()) << name;
                    EXPECT_TRUE(step.awaitDrawn && step.restartWait) << name << ": the window's drawing awaited";
                    ASSERT_EQ(step.lines.size(), 1u) << name;
                    EXPECT_EQ(step.lines[0], "the page of the site has not said within 5 s that it painted; the page "
                                             "over it stays until the window has drawn it, 20 s more at most")
                        << name;
                    continue;
                }
                step = machine.handle(sample(event));
                EXPECT_EQ(step.to, State::Settled) << name;
                EXPECT_TRUE(step.pageChanged && !step.page) << name << ": the page over it goes";
                EXPECT_FALSE(machine.paintLate()) << name;
                if (event == "painted")
                    EXPECT_TRUE(step.lines.empty()) << name;
                else
                    EXPECT_EQ(step.lines, std::vector<std::string>{"the page of the site has not said within 25 s "
                                                                   "that it painted; the page over it goes"})
                        << name << ": the second wait's end is said";
            }
            if (!finished) {
                // The load ends after the page was uncovered: nothing more is
                // watched for, and the call runs.
                step = machine.handle(Event::finished(kLessons, true, kLessons));
                EXPECT_EQ(step.to, State::Settled) << name;
                EXPECT_FALSE(step.pageChanged || step.watchPaint) << name;
                EXPECT_EQ(step.runCall, call) << name;
            }
        }
    }
    // A paint said for a page before, or a wait's end, outside the state
    // changes nothing.
    for (State state : {State::Starting, State::Waiting, State::TakeArrived, State::Retrying, State::PageFailed,
                        State::Settled, State::Loading}) {
        for (const char* end : {"painted", "paintWait"}) {
            SiteHandOver machine = machineIn(state);
            const SiteHandOver::Step step = machine.handle(sample(end));
            EXPECT_EQ(step.to, state) << SiteHandOver::nameOf(state) << " + " << end;
            EXPECT_FALSE(step.pageChanged) << SiteHandOver::nameOf(state) << " + " << end;
        }
    }
    // The pages beside it give way at the commit, as before.
    for (State state : {State::PageFailed, State::FormPostFailed, State::NoPicture, State::LessonNotFetched,
                        State::TakePosted, State::TakePostedLate}) {
        SiteHandOver machine = machineIn(state);
        const SiteHandOver::Step step = machine.handle(Event::committed(kPage));
        EXPECT_EQ(step.to, State::Settled) << SiteHandOver::nameOf(state);
        EXPECT_TRUE(step.pageChanged && !step.page) << SiteHandOver::nameOf(state);
        EXPECT_FALSE(step.watchPaint) << SiteHandOver::nameOf(state);
    }
    SiteHandOver loading = machineIn(State::Loading);
    EXPECT_EQ(loading.handle(Event::committed(kPage)).to, State::Settled) << "a page of the site over another";
    EXPECT_FALSE(loading.handle(Event::finished(kPage, false, kLessons)).watchPaint);
    // A load starting before the page beneath painted: the waiting page
    // stays for it, as for the lessons at start.
    SiteHandOver replaced = machineIn(State::Painting);
    SiteHandOver::Step step = replaced.handle(Event::started(kPage));
    EXPECT_EQ(step.to, State::Starting);
    EXPECT_FALSE(step.pageChanged);
    EXPECT_TRUE(replaced.handle(Event::committed(kPage)).to == State::Painting);
    // A page committing after the first wait's end has its own 5 s: the
    // second end of a wait is the page before's.
    SiteHandOver late = machineIn(State::Painting);
    late.handle(sample("paintWait"));
    ASSERT_TRUE(late.paintLate());
    step = late.handle(Event::committed(kPage));
    EXPECT_EQ(step.to, State::Painting);
    EXPECT_TRUE(step.watchPaint && step.restartWait);
    EXPECT_FALSE(late.paintLate());
    step = late.handle(sample("paintWait"));
    EXPECT_EQ(step.to, State::Painting) << "the new page's first wait";
    EXPECT_TRUE(step.awaitDrawn);
    // A game left meanwhile gives way with the waiting page.
    SiteHandOver held = machineIn(State::Painting);
    held.handle(Event::of(Kind::GameLeft));
    step = held.handle(Event::of(Kind::Painted));
    EXPECT_TRUE(step.revealPage);
    EXPECT_FALSE(held.holdsGameView());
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
    SiteHandOver::Step step = machine.handle(Event::callAsked(56, false, kLessons));
    ASSERT_TRUE(step.page);
    EXPECT_NE(pagePlainText(*step.page).find("A link asked for content 56."), std::string::npos);
    EXPECT_EQ(machine.waitingContent(), 56);
    EXPECT_FALSE(step.runCall) << "the call waits for the take";
    machine.handle(Event::back(kLessons));
    EXPECT_EQ(machine.waitingContent(), 0);
    // Without a take nothing waits.
    SiteHandOver free = machineIn(State::Settled);
    EXPECT_TRUE(free.handle(Event::callAsked(57, false, kLessons)).runCall);
    EXPECT_EQ(free.waitingContent(), 0);
}

// The engine follows a redirect answering the take's post to a port kept
// for other services without a word of it: the post fails at the target,
// an address it was never sent to. The site has the take: it is let go
// once, the target's failure page names the target and says that the take
// reached the site, and Try again asks for the target, never posting the
// take again. A failure at the take's own address, or at it moved to https
// by the engine, or at a 307's target, is the take's.
TEST(SiteHandOver, ARedirectTheEngineFollowsUnsaidIsTheSitesAnswer)
{
    const std::string refused = "http://127.0.0.1:1/thanks.html";
    const char* reason = "its port is one that web pages may not use (it is kept for other services)";
    SiteHandOver machine = machineIn(State::TakePosted);
    SiteHandOver::Step step = machine.handle(Event::failed(refused, Failure::NotReached, reason));
    EXPECT_EQ(step.to, State::PageFailed);
    EXPECT_TRUE(step.letGo);
    EXPECT_FALSE(machine.holdsTake());
    ASSERT_EQ(step.lines.size(), 2u);
    EXPECT_EQ(step.lines[0], "the site answered the take's post with a redirect to " + refused +
                                 ", which could not be loaded (" + reason + ")");
    ASSERT_TRUE(step.page);
    std::string text = pagePlainText(*step.page);
    EXPECT_EQ(step.page->title, "This page could not be loaded");
    EXPECT_NE(text.find("Your take of Ode to Joy, 80 %, has reached the lesson site."), std::string::npos) << text;
    EXPECT_NE(text.find("The page at 127.0.0.1:1 could not be loaded"), std::string::npos) << text;
    EXPECT_NE(text.find(refused), std::string::npos) << text;
    ASSERT_EQ(step.page->buttons.size(), 2u);
    EXPECT_EQ(step.page->buttons[0].label, "Try again");
    // Try again asks for the target, and its failure still says so.
    for (int press = 0; press < 2; ++press) {
        step = machine.handle(Event::of(Kind::Retry));
        EXPECT_FALSE(step.postTake);
        EXPECT_EQ(step.load, refused);
        step = machine.handle(Event::failed(refused, Failure::NotReached, reason));
        EXPECT_EQ(step.to, State::PageFailed);
        EXPECT_FALSE(step.letGo);
        text = pagePlainText(*machine.page());
        EXPECT_NE(text.find("has reached the lesson site."), std::string::npos) << text;
        EXPECT_NE(text.find("Tried again at 14:02:31"), std::string::npos) << text;
    }
    // A page of the site then shows; a later failure names no take.
    machine.handle(Event::committed(kPage));
    machine.handle(Event::started(kTarget));
    step = machine.handle(Event::failed(kTarget, Failure::NotReached, "the connection was refused"));
    EXPECT_EQ(pagePlainText(*step.page).find("has reached"), std::string::npos);

    // The take's own post failing, however the engine names it, keeps it.
    const std::string secured = "https://127.0.0.1:8123/result.php";
    for (const std::string& address : {kResult, kMoved, secured}) {
        SiteHandOver own = machineIn(State::TakePosted);
        step = own.handle(Event::failed(address, Failure::NotReached, "the connection was refused"));
        EXPECT_EQ(step.to, State::TakeNotSent) << address;
        EXPECT_FALSE(step.letGo) << address;
    }
    SiteHandOver moved = machineIn(State::TakePosted);
    moved.handle(Event::redirect(refused, true));
    step = moved.handle(Event::failed(refused, Failure::NotReached, reason));
    EXPECT_EQ(step.to, State::TakeNotSent) << "a 307 carries the post on: its target's failure is the take's";
    EXPECT_TRUE(moved.holdsTake());
    // Its page names the address that failed, not the one that sent it on;
    // Send again posts to the take's own address.
    text = pagePlainText(*moved.page());
    EXPECT_NE(text.find("The lesson site at 127.0.0.1:1 could not be reached"), std::string::npos) << text;
    EXPECT_EQ(text.find("127.0.0.1:8123"), std::string::npos) << text;
    step = moved.handle(Event::of(Kind::Retry));
    EXPECT_TRUE(step.postTake);
    EXPECT_EQ(moved.takeAddress(), kResult);
    EXPECT_NE(pagePlainText(*moved.page()).find("127.0.0.1:8123"), std::string::npos)
        << "the take on its way again names its own site";
    // The same when the connection to the target ends after the post.
    SiteHandOver cut = machineIn(State::TakePosted);
    cut.handle(Event::redirect(refused, true));
    step = cut.handle(Event::failed(refused, Failure::MayHaveArrived, "the connection was closed"));
    EXPECT_EQ(step.to, State::TakeMayHaveArrived);
    text = pagePlainText(*cut.page());
    EXPECT_NE(text.find("sent to the lesson site at 127.0.0.1:1,"), std::string::npos) << text;
}

// A 303 answering the take to an address that then fails: the failure page
// says that the take reached the site, while Try again runs too; a page of
// the site painted ends it.
TEST(SiteHandOver, ATargetThatFailsSaysTheTakeArrived)
{
    SiteHandOver machine = machineIn(State::TakeArrived);
    SiteHandOver::Step step = machine.handle(Event::failed(kTarget, Failure::NotReached, "the connection was refused"));
    ASSERT_EQ(step.to, State::PageFailed);
    EXPECT_NE(pagePlainText(*step.page).find("Your take of Ode to Joy, 80 %, has reached the lesson site."),
              std::string::npos);
    step = machine.handle(Event::of(Kind::Retry));
    ASSERT_EQ(step.to, State::Retrying);
    EXPECT_NE(pagePlainText(*step.page).find("has reached the lesson site."), std::string::npos);
    EXPECT_EQ(step.load, kTarget);
    // The target's page commits: the failure page stays, still saying so,
    // until the page has painted.
    step = machine.handle(Event::committed(kTarget));
    EXPECT_EQ(step.to, State::Painting);
    EXPECT_FALSE(step.pageChanged);
    EXPECT_NE(pagePlainText(*machine.page()).find("has reached the lesson site."), std::string::npos);
    step = machine.handle(Event::of(Kind::Painted));
    EXPECT_EQ(step.to, State::Settled);
    EXPECT_TRUE(step.pageChanged && !step.page);
    // After the wait and the waiting page, too.
    SiteHandOver waited = machineIn(State::TakeArrived);
    waited.handle(Event::of(Kind::SiteWait));
    step = waited.handle(Event::processEnded(kTarget, "the page's process ended unexpectedly"));
    ASSERT_EQ(step.to, State::PageFailed);
    EXPECT_NE(pagePlainText(*step.page).find("has reached the lesson site."), std::string::npos);
    // A page that fails with no take behind it says nothing of one.
    EXPECT_EQ(pagePlainText(*machineIn(State::PageFailed).page()).find("take"), std::string::npos);
}

// A take handed to the view that never goes out (another page committed in
// place of the page posting it, the engine dropping that page without a
// word, or no post within the take's wait) is not sent: its page says so,
// never that it may still arrive, with Send again, which posts it.
TEST(SiteHandOver, ATakeThatNeverWentOutEndsWithSendAgain)
{
    struct Case {
        State from;
        const char* event;
        const char* why;
    };
    const Case cases[] = {
        {State::TakeCarrier, "committed", "http://127.0.0.1:8123/media/page.html was loaded in place of the page that "
                                          "sends it"},
        {State::TakeCarrierShown, "committed", "was loaded in place of the page that sends it"},
        {State::TakeCarrier, "takeWait", "it was not posted within 20 s"},
        {State::TakeCarrierShown, "takeWait", "it was not posted within 20 s"},
        {State::TakeCarrierShown, "carrierCancelled", "its sending was stopped before it went out"},
        {State::TakeCarrier, "processEnded", "the page's process ended unexpectedly"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(SiteHandOver::nameOf(c.from)) + " + " + c.event;
        SiteHandOver machine = machineIn(c.from);
        SiteHandOver::Step step = machine.handle(sample(c.event));
        EXPECT_EQ(step.to, State::TakeNotSent) << name;
        EXPECT_FALSE(step.letGo) << name;
        ASSERT_TRUE(step.page) << name;
        const std::string text = pagePlainText(*step.page);
        EXPECT_EQ(step.page->title, "Your take of Ode to Joy, 80 %, was not sent") << name;
        EXPECT_NE(text.find("Your take did not go out to the lesson site at 127.0.0.1:8123"), std::string::npos)
            << name << ": " << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << name << ": " << text;
        EXPECT_EQ(text.find("may"), std::string::npos) << name << ": " << text;
        EXPECT_EQ(text.find("could not be reached"), std::string::npos) << name << ": " << text;
        ASSERT_EQ(step.page->buttons.size(), 2u) << name;
        EXPECT_EQ(step.page->buttons[0].label, "Send again") << name;
        EXPECT_TRUE(step.revealPage) << name << ": the game's picture gives way to it";
        step = machine.handle(Event::of(Kind::Retry));
        EXPECT_TRUE(step.postTake) << name;
        EXPECT_EQ(machine.takeBody(), kBody) << name;
    }
}

// No load the application asks for starts while a take is on its way (it
// would replace the page posting it, or stop its post): a line says so.
// With a take held on its page, or none, the load starts.
TEST(SiteHandOver, NoLoadStartsWhileATakeIsOnItsWay)
{
    for (State state : allStates()) {
        SiteHandOver machine = machineIn(state);
        const SiteHandOver::Step step = machine.handle(Event::load(kPage, false));
        const bool onItsWayNow = onItsWay(state);
        const bool closed = state == State::Closed;
        EXPECT_EQ(step.load, onItsWayNow || closed ? "" : kPage) << SiteHandOver::nameOf(state);
        EXPECT_EQ(step.to, state) << SiteHandOver::nameOf(state);
        if (onItsWayNow) {
            ASSERT_EQ(step.lines.size(), 1u) << SiteHandOver::nameOf(state);
            EXPECT_EQ(step.lines[0], kPage + " is not loaded: a take is on its way to the site, and the load would "
                                             "stop it");
        }
    }
    // Once the site has the take, loads start again.
    SiteHandOver machine = machineIn(State::TakePosted);
    machine.handle(sample("answerPage"));
    const SiteHandOver::Step step = machine.handle(Event::load(kForm, true));
    EXPECT_EQ(step.load, kForm);
    EXPECT_TRUE(step.loadPost);
}

// A page call kept for the home page: it runs at once with nothing loading,
// else once a load of a home page has finished without failing (the
// lower-cased address ending with "home.php", or the lessons' address gone
// back to); never on the application's own pages; from a failure page it
// leads back to the lessons; while a take is held it waits for the take.
TEST(SiteHandOver, APageCallRunsOnceTheHomePageHasLoaded)
{
    struct Case {
        const char* what;
        std::vector<Event> events;  // after the lessons' page has shown
        bool runs;
    };
    const auto asked = [](bool loading) { return Event::callAsked(0, loading, kLessons); };
    const auto loaded = [](const std::string& address) {
        return std::vector<Event>{Event::started(address), Event::committed(address),
                                  Event::finished(address, true, kLessons)};
    };
    const auto then = [](std::vector<Event> events, const std::vector<Event>& more) {
        events.insert(events.end(), more.begin(), more.end());
        return events;
    };
    const Case cases[] = {
        {"asked with nothing loading", {asked(false)}, true},
        {"asked while loading", {asked(true)}, false},
        {"then a page loads", then({asked(true)}, loaded(kPage)), false},
        {"then home.php loads", then({asked(true)}, loaded(kHome)), true},
        {"then HOME.PHP loads", then({asked(true)}, loaded(kRoot + "HOME.PHP")), true},
        {"then home.php with a query loads", then({asked(true)}, loaded(kHome + "?a=1")), false},
        {"then the lessons load", then({asked(true)}, loaded(kLessons)), true},
        {"then home.php fails",
         {asked(true), Event::started(kHome), Event::failed(kHome, Failure::Cancelled),
          Event::finished(kHome, true, kLessons)},
         false},
        {"no call kept", {Event::started(kHome), Event::committed(kHome), Event::finished(kHome, false, kLessons)},
         false},
    };
    for (const Case& c : cases) {
        SiteHandOver machine = machineIn(State::Settled);
        bool ran = false;
        for (const Event& event : c.events)
            ran = machine.handle(event).runCall || ran;
        EXPECT_EQ(ran, c.runs) << c.what;
    }

    // The application's own page: a failure page leads to the lessons,
    // where the call runs.
    SiteHandOver failed = machineIn(State::PageFailed);
    SiteHandOver::Step step = failed.handle(asked(false));
    EXPECT_FALSE(step.runCall);
    EXPECT_EQ(step.load, kLessons);
    failed.handle(Event::started(kLessons));
    failed.handle(Event::committed(kLessons));
    EXPECT_TRUE(failed.handle(Event::finished(kLessons, true, kLessons)).runCall);

    // A take held: the call waits; once the site has the take, the page its
    // answer leads to sends the player to the lessons, where it runs.
    SiteHandOver held = machineIn(State::TakeNotSent);
    EXPECT_FALSE(held.handle(Event::callAsked(56, false, kLessons)).runCall);
    held.handle(Event::of(Kind::Retry));
    held.handle(Event::committed(kCarrier));
    held.handle(Event::navigate(kResult, true));
    held.handle(sample("answerPage"));
    held.handle(Event::started(kTarget));
    held.handle(Event::committed(kTarget));
    step = held.handle(Event::finished(kTarget, true, kLessons));
    EXPECT_FALSE(step.runCall);
    EXPECT_EQ(step.load, kLessons);
    held.handle(Event::started(kLessons));
    held.handle(Event::committed(kLessons));
    EXPECT_TRUE(held.handle(Event::finished(kLessons, true, kLessons)).runCall);
}

// The game's last picture, kept when a game is left for a page, gives way
// when that page shows, when the window's own page asks the player what to
// do (at once, for a stopped post or the page's process ending), when
// nothing loads any more, or when its wait ends; a launch or a hide at
// once ends it without a step.
TEST(SiteHandOver, TheGameViewGivesWayToThePageItWasLeftFor)
{
    struct Case {
        State from;  // reached with the game's picture kept
        const char* event;
        bool givesWay;
        const char* why;
    };
    const Case cases[] = {
        {State::Loading, "started", false, ""},
        {State::Loading, "committed", true, "a page of the site shows"},
        {State::Loading, "quiet", true, "nothing loads any more"},
        {State::Loading, "siteWait", true, "the window asks the player what to do"},
        {State::Loading, "gameViewWait", true, "no page has shown within 5 s"},
        {State::TakeCarrier, "committedCarrier", false, ""},
        {State::TakePosted, "answerPage", false, ""},
        {State::TakePosted, "cancelled", true, "the window asks the player what to do"},
        {State::TakePosted, "processEnded", true, "the window asks the player what to do"},
        {State::TakePosted, "answerError", true, "the window asks the player what to do"},
        {State::TakePosted, "committed", true, "a page of the site shows"},
        {State::TakeArrived, "committed", true, "a page of the site shows"},
        {State::TakeArrived, "notReached", true, "the window asks the player what to do"},
        {State::TakeArrived, "gameShown", false, ""},
        {State::TakeArrived, "gameHidden", false, ""},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(SiteHandOver::nameOf(c.from)) + " + " + c.event;
        SiteHandOver machine = machineIn(c.from);
        ASSERT_TRUE(machine.holdsGameView()) << name;
        const SiteHandOver::Step step = machine.handle(sample(c.event));
        EXPECT_EQ(step.revealPage, c.givesWay) << name;
        const bool ends = c.givesWay || sample(c.event).kind == Kind::GameShown ||
                          sample(c.event).kind == Kind::GameHidden;
        EXPECT_EQ(machine.holdsGameView(), !ends) << name;
        const bool said = std::any_of(step.lines.begin(), step.lines.end(), [&](const std::string& line) {
            return line.rfind(std::string("the game's view gives way: ") + c.why, 0) == 0;
        });
        EXPECT_EQ(said, c.givesWay) << name;
    }
    // Kept over a page that already asks the player: it gives way at once.
    SiteHandOver asking = machineIn(State::TakeNotSent);
    const SiteHandOver::Step step = asking.handle(Event::of(Kind::GameLeft));
    EXPECT_TRUE(step.holdGameView && step.revealPage);
    EXPECT_FALSE(asking.holdsGameView());
}

// The log says what became of a take's post: a connection that ended after
// the post was sent is no site that could not be reached.
TEST(SiteHandOver, TheLogSaysWhereAPostEnded)
{
    SiteHandOver machine = machineIn(State::TakePosted);
    SiteHandOver::Step step = machine.handle(
        Event::failed(kResult, Failure::MayHaveArrived, "the load failed", "Connection terminated unexpectedly"));
    ASSERT_EQ(step.lines.size(), 2u);
    EXPECT_EQ(step.lines[0], "the take's post got no answer: its connection to 127.0.0.1:8123 ended after it was "
                             "sent (the load failed; Connection terminated unexpectedly); it is kept to be sent "
                             "again (the site may have received it)");
    SiteHandOver refused = machineIn(State::TakePosted);
    step = refused.handle(sample("postNotReached"));
    ASSERT_FALSE(step.lines.empty());
    EXPECT_EQ(step.lines[0], "the take was not sent: 127.0.0.1:8123 could not be reached (the connection was "
                             "refused; Could not connect); it is kept to be sent again");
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
