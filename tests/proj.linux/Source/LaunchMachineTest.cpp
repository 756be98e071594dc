// The launch machine's whole table: every state, reached from Idle by the
// events of a launch, and every event in it, with the next state, what
// becomes of the page's calls, what the launch does and the screen it
// leaves; each wait's own screen; then its rules over seeded random
// sequences of events (a held call answered exactly once; nothing of a
// launch begun after it was called off; the lesson's pages called off
// whenever a launch ends while they are prepared; a waiting screen only
// while the launch waits, and a wait's own screen only once it was due).

#include "LaunchMachine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using State = LaunchMachine::State;
using Kind = LaunchMachine::Event::Kind;
using Needs = LaunchMachine::Needs;
using Answer = LaunchMachine::Answer;
using Screen = LaunchMachine::Screen;
using Event = LaunchMachine::Event;

// The events of the table, each with a short name.
struct NamedEvent {
    const char* name;
    Event event;
};

std::vector<NamedEvent> allEvents()
{
    return {
        {"Launch(Fetch)", Event::launch(Needs::Fetch, "LaunchGame")},
        {"Launch(Banks)", Event::launch(Needs::Banks, "LaunchGame")},
        {"Launch(Sound)", Event::launch(Needs::Sound, "LaunchTuner")},
        {"Launch(Nothing)", Event::launch(Needs::Nothing, "LaunchMeter")},
        {"Retry", Event::retry(Needs::Fetch, "LaunchGame")},
        {"CallReturned", Event::of(Kind::CallReturned)},
        {"PageInput", Event::of(Kind::PageInput)},
        {"PageLoaded", Event::of(Kind::PageLoaded)},
        {"WaitDue", Event::of(Kind::WaitDue)},
        {"Fetched", Event::fetched(true)},
        {"Fetched(failed)", Event::fetched(false)},
        {"BanksReady", Event::of(Kind::BanksReady)},
        {"PagesReady", Event::of(Kind::PagesReady)},
        {"SoundReady(running)", Event::soundReady(true)},
        {"SoundReady(failed)", Event::soundReady(false)},
        {"Shown(game)", Event::shown(false)},
        {"Shown(no sound)", Event::shown(true)},
        {"NotShown", Event::of(Kind::NotShown)},
        {"Exit", Event::of(Kind::Exit)},
        {"Link", Event::of(Kind::Link)},
        {"GameLeft", Event::of(Kind::GameLeft)},
        {"Closed", Event::of(Kind::Closed)},
    };
}

Event eventNamed(const std::string& name)
{
    for (const NamedEvent& e : allEvents())
        if (name == e.name)
            return e.event;
    ADD_FAILURE() << "no event " << name;
    return Event::of(Kind::PageInput);
}

// A machine in each state, from Idle by a launch's events (the call that
// took the launch returned at once, as the window's calls do).
LaunchMachine machineIn(State state)
{
    static const std::map<State, std::vector<std::string>> paths = {
        {State::Idle, {}},
        {State::Fetching, {"Launch(Fetch)", "CallReturned"}},
        {State::FetchingShown, {"Launch(Fetch)", "CallReturned", "WaitDue"}},
        {State::Banks, {"Launch(Banks)", "CallReturned"}},
        {State::BanksShown, {"Launch(Banks)", "CallReturned", "WaitDue"}},
        {State::Pages, {"Launch(Banks)", "CallReturned", "BanksReady"}},
        {State::PagesShown, {"Launch(Banks)", "CallReturned", "BanksReady", "WaitDue"}},
        {State::Sound, {"Launch(Sound)", "CallReturned"}},
        {State::SoundShown, {"Launch(Sound)", "CallReturned", "WaitDue"}},
        {State::Starting, {"Launch(Sound)", "CallReturned", "SoundReady(running)"}},
        {State::Showing, {"Launch(Sound)", "CallReturned", "SoundReady(running)", "Shown(game)"}},
        {State::Left, {"Launch(Sound)", "CallReturned", "Exit"}},
        {State::Failed, {"Launch(Sound)", "CallReturned", "SoundReady(running)", "NotShown"}},
        {State::Closed, {"Closed"}},
    };
    LaunchMachine machine;
    for (const std::string& name : paths.at(state))
        machine.handle(eventNamed(name));
    EXPECT_EQ(machine.state(), state) << LaunchMachine::nameOf(state);
    return machine;
}

// What a step does, in short: the next state, the calls' answers and the
// work, as the table writes them.
struct Does {
    explicit Does(State state) : to(state) {}
    State to;
    bool holdCall = false;
    std::optional<Answer> answerCall;
    std::optional<Answer> answerHeld;
    bool callOffFetch = false;
    bool callOffPages = false;
    bool callOffSound = false;
    bool beginFetch = false;
    bool beginBanks = false;
    bool beginPages = false;
    bool beginSound = false;
    bool startGame = false;
    bool withSound = false;
    bool startWait = false;
    bool fetchFailed = false;
    bool release = false;
};

std::string describe(const LaunchMachine::Step& s)
{
    const auto answer = [](const std::optional<Answer>& a) -> std::string {
        if (!a)
            return "-";
        const std::optional<std::string> text = LaunchMachine::answerText(*a);
        return text ? *text : "shown";
    };
    return std::string(LaunchMachine::nameOf(s.to)) + " hold=" + std::to_string(s.holdCall) +
           " call=" + answer(s.answerCall) + " held=" + answer(s.answerHeld) + " offFetch=" +
           std::to_string(s.callOffFetch) + " offPages=" + std::to_string(s.callOffPages) +
           " offSound=" + std::to_string(s.callOffSound) + " fetch=" + std::to_string(s.beginFetch) +
           " banks=" + std::to_string(s.beginBanks) + " pages=" + std::to_string(s.beginPages) +
           " sound=" + std::to_string(s.beginSound) + " game=" + std::to_string(s.startGame) + "/" +
           std::to_string(s.withSound) + " wait=" + std::to_string(s.startWait) +
           " notFetched=" + std::to_string(s.fetchFailed) + " release=" + std::to_string(s.release);
}

bool same(const LaunchMachine::Step& s, const Does& d)
{
    return s.to == d.to && s.holdCall == d.holdCall && s.answerCall == d.answerCall && s.answerHeld == d.answerHeld &&
           s.callOffFetch == d.callOffFetch && s.callOffPages == d.callOffPages && s.callOffSound == d.callOffSound &&
           s.beginFetch == d.beginFetch && s.beginBanks == d.beginBanks && s.beginPages == d.beginPages &&
           s.beginSound == d.beginSound && s.startGame == d.startGame &&
           (!s.startGame || s.withSound == d.withSound) && s.startWait == d.startWait &&
           s.fetchFailed == d.fetchFailed && s.release == d.release;
}

// The rows in which something happens; in every other row of the table the
// event changes nothing (the state stays, nothing is answered or done).
struct Row {
    State from;
    const char* event;
    Does does;
};

std::vector<Row> changingRows()
{
    std::vector<Row> rows;
    const auto refused = [](State s, Answer answer) {
        Does d{s};
        d.answerCall = answer;
        return d;
    };
    // A launch taken: its first wait (its screen's wait starts), or the
    // ruler at once.
    const auto taken = [](const char* launch) {
        const std::string name = launch;
        Does d{State::Fetching};
        d.holdCall = d.startWait = true;
        if (name == "Launch(Fetch)" || name == "Retry") {
            d.beginFetch = true;
        } else if (name == "Launch(Banks)") {
            d.to = State::Banks;
            d.beginBanks = true;
        } else if (name == "Launch(Sound)") {
            d.to = State::Sound;
            d.beginSound = true;
        } else {
            d.to = State::Starting;
            d.startWait = false;
            d.startGame = d.withSound = true;
        }
        return d;
    };
    const char* const launches[] = {"Launch(Fetch)", "Launch(Banks)", "Launch(Sound)", "Launch(Nothing)"};
    // Idle: a launch is taken, and Try again; the window closing closes.
    for (const char* launch : launches)
        rows.push_back({State::Idle, launch, taken(launch)});
    rows.push_back({State::Idle, "Retry", taken("Retry")});
    rows.push_back({State::Idle, "Closed", Does{State::Closed}});
    // A launch under way or showing, or the window closing, refuses a
    // launch, answering the new call "busy".
    for (State s : {State::Fetching, State::FetchingShown, State::Banks, State::BanksShown, State::Pages,
                    State::PagesShown, State::Sound, State::SoundShown, State::Starting, State::Showing,
                    State::Closed})
        for (const char* launch : launches)
            rows.push_back({s, launch, refused(s, Answer::Busy)});
    // After a launch that was left or failed, the press that waited behind
    // it is "not used"; Try again takes the launch again.
    for (State s : {State::Left, State::Failed}) {
        for (const char* launch : launches)
            rows.push_back({s, launch, refused(s, Answer::NotUsed)});
        rows.push_back({s, "Retry", taken("Retry")});
    }
    // Waiting for the files, the banks, the pages or the sound: called off
    // by Exit, a link, another page or the window closing; failed by a
    // start that cannot show anything.
    for (State s : {State::Fetching, State::FetchingShown, State::Banks, State::BanksShown, State::Pages,
                    State::PagesShown, State::Sound, State::SoundShown}) {
        const bool files = s == State::Fetching || s == State::FetchingShown;
        const bool pages = s == State::Pages || s == State::PagesShown;
        const bool sound = s == State::Sound || s == State::SoundShown;
        const auto callOff = [files, pages, sound](State to, Answer answer) {
            Does d{to};
            d.callOffFetch = files;
            d.callOffPages = pages;
            d.callOffSound = sound;
            d.answerHeld = answer;
            d.release = true;
            return d;
        };
        rows.push_back({s, "Exit", callOff(State::Left, Answer::Left)});
        rows.push_back({s, "Link", callOff(State::Left, Answer::Left)});
        // The page that loaded did not ask for this launch: its own are taken.
        rows.push_back({s, "PageLoaded", callOff(State::Idle, Answer::Left)});
        rows.push_back({s, "Closed", callOff(State::Closed, Answer::Left)});
        rows.push_back({s, "NotShown", callOff(State::Failed, Answer::Failed)});
    }
    // Each wait's own screen, once its wait is due.
    rows.push_back({State::Fetching, "WaitDue", Does{State::FetchingShown}});
    rows.push_back({State::Banks, "WaitDue", Does{State::BanksShown}});
    rows.push_back({State::Pages, "WaitDue", Does{State::PagesShown}});
    rows.push_back({State::Sound, "WaitDue", Does{State::SoundShown}});
    // The files in place: the banks next, their screen's wait afresh. Not
    // fetched: the launch fails, and the window says why.
    for (State s : {State::Fetching, State::FetchingShown}) {
        Does banks{State::Banks};
        banks.beginBanks = banks.startWait = true;
        rows.push_back({s, "Fetched", banks});
        Does notFetched{State::Failed};
        notFetched.answerHeld = Answer::Failed;
        notFetched.fetchFailed = notFetched.release = true;
        rows.push_back({s, "Fetched(failed)", notFetched});
    }
    // The banks ready: the lesson's pages next, then the sound, each
    // wait's screen's wait afresh.
    for (State s : {State::Banks, State::BanksShown}) {
        Does pages{State::Pages};
        pages.beginPages = pages.startWait = true;
        rows.push_back({s, "BanksReady", pages});
    }
    for (State s : {State::Pages, State::PagesShown}) {
        Does sound{State::Sound};
        sound.beginSound = sound.startWait = true;
        rows.push_back({s, "PagesReady", sound});
    }
    for (State s : {State::Sound, State::SoundShown}) {
        Does game{State::Starting};
        game.startGame = game.withSound = true;
        Does noSound{State::Starting};
        noSound.startGame = true;
        rows.push_back({s, "SoundReady(running)", game});
        rows.push_back({s, "SoundReady(failed)", noSound});
    }
    // Starting: the game, or the no-sound screen, or nothing.
    {
        Does game{State::Showing};
        game.answerHeld = Answer::Shown;
        game.release = true;
        Does noSound{State::Showing};
        noSound.answerHeld = Answer::NoSound;
        noSound.release = true;
        Does failed{State::Failed};
        failed.answerHeld = Answer::Failed;
        failed.release = true;
        Does closed{State::Closed};
        closed.answerHeld = Answer::Left;
        closed.release = true;
        rows.push_back({State::Starting, "Shown(game)", game});
        rows.push_back({State::Starting, "Shown(no sound)", noSound});
        rows.push_back({State::Starting, "NotShown", failed});
        rows.push_back({State::Starting, "Closed", closed});
    }
    // Showing: left by the game's own way out or a link.
    rows.push_back({State::Showing, "GameLeft", Does{State::Idle}});
    rows.push_back({State::Showing, "Link", Does{State::Idle}});
    rows.push_back({State::Showing, "Closed", Does{State::Closed}});
    // Left and failed: the page pressed again, or another page, takes the
    // next launch.
    for (State s : {State::Left, State::Failed}) {
        rows.push_back({s, "PageInput", Does{State::Idle}});
        rows.push_back({s, "PageLoaded", Does{State::Idle}});
        rows.push_back({s, "Closed", Does{State::Closed}});
    }
    return rows;
}

TEST(LaunchMachine, EveryStateAndEvent)
{
    const std::vector<Row> rows = changingRows();
    int checked = 0;
    for (int i = 0; i < LaunchMachine::kStateCount; ++i) {
        const State from = static_cast<State>(i);
        for (const NamedEvent& e : allEvents()) {
            const Row* row = nullptr;
            for (const Row& r : rows)
                if (r.from == from && std::string(r.event) == e.name)
                    row = &r;
            LaunchMachine machine = machineIn(from);
            const Screen before = machine.screen();
            const LaunchMachine::Step step = machine.handle(e.event);
            // The row's own record, not a copy: GCC 12 at -O3 takes the
            // copied empty answers for values read uninitialised.
            const Does stays(from);
            const Does& expected = row ? row->does : stays;
            EXPECT_TRUE(same(step, expected))
                << LaunchMachine::nameOf(from) << " + " << e.name << ": " << describe(step);
            EXPECT_EQ(machine.state(), step.to);
            EXPECT_EQ(step.screen, machine.screen());
            EXPECT_EQ(step.screenChanged, before != machine.screen());
            // A refused launch says why, in a line naming its caller.
            if (step.answerCall) {
                EXPECT_TRUE(!step.lines.empty() && step.lines[0].rfind(e.event.who + ": ", 0) == 0)
                    << LaunchMachine::nameOf(from) << " + " << e.name;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, LaunchMachine::kStateCount * static_cast<int>(allEvents().size()));
}

// The screens: a waiting screen shows only in the states that wait (after
// the wait), the game's in those that put it in place or show it.
TEST(LaunchMachine, ScreensOfTheStates)
{
    const std::map<State, Screen> screens = {
        {State::Idle, Screen::None},         {State::Fetching, Screen::None},
        {State::FetchingShown, Screen::Fetching}, {State::Banks, Screen::None},
        {State::BanksShown, Screen::Banks},  {State::Pages, Screen::None},
        {State::PagesShown, Screen::Pages},  {State::Sound, Screen::None},
        {State::SoundShown, Screen::Sound},  {State::Starting, Screen::Game},
        {State::Showing, Screen::Game},      {State::Left, Screen::None},
        {State::Failed, Screen::None},       {State::Closed, Screen::None},
    };
    ASSERT_EQ(screens.size(), static_cast<size_t>(LaunchMachine::kStateCount));
    for (const auto& [state, screen] : screens)
        EXPECT_EQ(LaunchMachine::screenOf(state), screen) << LaunchMachine::nameOf(state);
}

// The answers the page's call gets.
TEST(LaunchMachine, AnswerWords)
{
    EXPECT_EQ(LaunchMachine::answerText(Answer::Shown), std::nullopt);
    EXPECT_EQ(LaunchMachine::answerText(Answer::Busy), std::optional<std::string>("busy"));
    EXPECT_EQ(LaunchMachine::answerText(Answer::NotUsed), std::optional<std::string>("not used"));
    EXPECT_EQ(LaunchMachine::answerText(Answer::Left), std::optional<std::string>("left"));
    EXPECT_EQ(LaunchMachine::answerText(Answer::NoSound), std::optional<std::string>("no sound"));
    EXPECT_EQ(LaunchMachine::answerText(Answer::Failed), std::optional<std::string>("failed"));
}

// What a launch waits for is said in its lines: the line of a launch
// refused while it waits, and the line of its Exit.
TEST(LaunchMachine, TheLinesSayWhatTheLaunchWaitsFor)
{
    const struct {
        State state;
        const char* refused;
        const char* left;
    } cases[] = {
        {State::FetchingShown,
         "LaunchTuner: the launch before this one is still fetching its lesson; this launch is refused",
         "LaunchGame: left while fetching the lesson; nothing is launched"},
        {State::BanksShown,
         "LaunchTuner: the launch before this one is still loading its sounds; this launch is refused",
         "LaunchGame: left while loading the sounds; nothing is launched"},
        {State::Pages,
         "LaunchTuner: the launch before this one is still preparing its lesson's pages; this launch is refused",
         "LaunchGame: left while preparing the lesson's pages; nothing is launched"},
        {State::PagesShown,
         "LaunchTuner: the launch before this one is still preparing its lesson's pages; this launch is refused",
         "LaunchGame: left while preparing the lesson's pages; nothing is launched"},
        {State::SoundShown,
         "LaunchTuner: the launch before this one is still waiting for the sound server; this launch is refused",
         "LaunchTuner: left while waiting for the sound server; nothing is launched"},
    };
    for (const auto& c : cases) {
        LaunchMachine machine = machineIn(c.state);
        const LaunchMachine::Step refused = machine.handle(Event::launch(Needs::Sound, "LaunchTuner"));
        EXPECT_EQ(refused.lines, std::vector<std::string>{c.refused}) << LaunchMachine::nameOf(c.state);
        const LaunchMachine::Step left = machine.handle(Event::of(Kind::Exit));
        EXPECT_EQ(left.lines, std::vector<std::string>{c.left}) << LaunchMachine::nameOf(c.state);
    }
}

// A double click while the launch waits: the second press's call comes
// only once the first is answered, and is not used, whether the first was
// left or failed; a press on the page afterwards takes a launch again. A
// page that loaded while the launch waited calls it off and takes its own
// launches at once. A launch that ends within its own call held no press
// back and refuses nothing after it.
TEST(LaunchMachine, ThePressHeldBehindALaunchNeverStartsOne)
{
    for (const char* end : {"Exit", "Link", "NotShown", "Fetched(failed)"}) {
        LaunchMachine machine;
        machine.handle(Event::launch(Needs::Fetch, "LaunchGame"));
        machine.handle(Event::of(Kind::CallReturned));
        machine.handle(Event::of(Kind::WaitDue));
        const bool failed = std::string(end) == "NotShown" || std::string(end) == "Fetched(failed)";
        EXPECT_EQ(machine.handle(eventNamed(end)).answerHeld, failed ? Answer::Failed : Answer::Left);
        const LaunchMachine::Step second = machine.handle(Event::launch(Needs::Fetch, "LaunchGame"));
        EXPECT_EQ(second.answerCall, Answer::NotUsed) << end;
        EXPECT_FALSE(second.holdCall || second.beginFetch) << end;
        EXPECT_NE(second.lines.at(0).find("is not used"), std::string::npos) << second.lines.at(0);
        machine.handle(Event::of(Kind::PageInput));
        EXPECT_TRUE(machine.handle(Event::launch(Needs::Fetch, "LaunchGame")).holdCall) << end;
    }
    {
        LaunchMachine machine;
        machine.handle(Event::launch(Needs::Banks, "LaunchGame"));
        machine.handle(Event::of(Kind::CallReturned));
        const LaunchMachine::Step gone = machine.handle(Event::of(Kind::PageLoaded));
        EXPECT_EQ(gone.answerHeld, Answer::Left);
        EXPECT_EQ(machine.state(), State::Idle);
        EXPECT_TRUE(machine.handle(Event::launch(Needs::Banks, "LaunchGame")).holdCall)
            << "the page that loaded launches at once";
    }
    LaunchMachine machine;
    machine.handle(Event::launch(Needs::Nothing, "LaunchMeter"));
    EXPECT_EQ(machine.handle(Event::of(Kind::NotShown)).answerHeld, Answer::Failed);
    machine.handle(Event::of(Kind::CallReturned));
    EXPECT_EQ(machine.state(), State::Idle) << "a launch that failed within its call refuses nothing";
    EXPECT_TRUE(machine.handle(Event::launch(Needs::Sound, "LaunchTuner")).holdCall);
}

// Each wait shows its own screen only once it has itself lasted its bound:
// until then the screen of the wait before it stays (a quick sound server
// after a slow fetch never flashes its own screen), and a launch whose
// waits are all quick shows none.
TEST(LaunchMachine, EachWaitShowsItsOwnScreenOnlyOnceDue)
{
    struct Case {
        const char* what;
        std::vector<std::string> events;
        std::vector<Screen> screens;  // after each event
    };
    const Screen N = Screen::None, F = Screen::Fetching, B = Screen::Banks, P = Screen::Pages, S = Screen::Sound,
                 G = Screen::Game;
    const std::vector<Case> cases = {
        {"a slow fetch, then the rest at once",
         {"Launch(Fetch)", "CallReturned", "WaitDue", "Fetched", "BanksReady", "PagesReady", "SoundReady(running)",
          "Shown(game)"},
         {N, N, F, F, F, F, G, G}},
        {"a slow fetch, then slow banks",
         {"Launch(Fetch)", "CallReturned", "WaitDue", "Fetched", "WaitDue", "BanksReady", "PagesReady",
          "SoundReady(running)"},
         {N, N, F, F, B, B, B, G}},
        {"slow banks, then slow pages",
         {"Launch(Banks)", "CallReturned", "WaitDue", "BanksReady", "WaitDue", "PagesReady", "SoundReady(running)"},
         {N, N, B, B, P, P, G}},
        {"slow pages, then a slow server",
         {"Launch(Banks)", "CallReturned", "BanksReady", "WaitDue", "PagesReady", "WaitDue", "SoundReady(failed)"},
         {N, N, N, P, P, S, G}},
        {"a slow fetch, then a slow server",
         {"Launch(Fetch)", "CallReturned", "WaitDue", "Fetched", "BanksReady", "PagesReady", "WaitDue",
          "SoundReady(failed)"},
         {N, N, F, F, F, F, S, G}},
        {"every wait quick",
         {"Launch(Fetch)", "CallReturned", "Fetched", "BanksReady", "PagesReady", "SoundReady(running)"},
         {N, N, N, N, N, G}},
        {"slow banks left", {"Launch(Banks)", "CallReturned", "WaitDue", "Exit"}, {N, N, B, N}},
        {"slow pages left", {"Launch(Banks)", "CallReturned", "BanksReady", "WaitDue", "Exit"}, {N, N, N, P, N}},
        {"a slow fetch that failed", {"Launch(Fetch)", "CallReturned", "WaitDue", "Fetched(failed)"}, {N, N, F, N}},
    };
    for (const Case& c : cases) {
        LaunchMachine machine;
        ASSERT_EQ(c.events.size(), c.screens.size()) << c.what;
        for (size_t i = 0; i < c.events.size(); ++i) {
            const Screen before = machine.screen();
            const LaunchMachine::Step step = machine.handle(eventNamed(c.events[i]));
            EXPECT_EQ(machine.screen(), c.screens[i]) << c.what << ", after " << c.events[i];
            EXPECT_EQ(step.screen, c.screens[i]) << c.what << ", after " << c.events[i];
            EXPECT_EQ(step.screenChanged, before != c.screens[i]) << c.what << ", after " << c.events[i];
        }
    }
}

// Try again, after a lesson that could not be fetched: the same launch from
// its fetch, with no page call held behind it; and again after it failed
// again. It is ignored while another launch is under way or shows.
TEST(LaunchMachine, TryAgainTakesTheLaunchAgain)
{
    LaunchMachine machine;
    machine.handle(Event::launch(Needs::Fetch, "LaunchGame"));
    machine.handle(Event::of(Kind::CallReturned));
    const LaunchMachine::Step failed = machine.handle(Event::fetched(false));
    EXPECT_TRUE(failed.fetchFailed);
    EXPECT_EQ(failed.answerHeld, Answer::Failed);
    EXPECT_EQ(machine.state(), State::Failed);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const LaunchMachine::Step again = machine.handle(Event::retry(Needs::Fetch, "LaunchGame"));
        EXPECT_TRUE(again.holdCall && again.beginFetch && again.startWait) << describe(again);
        EXPECT_EQ(machine.state(), State::Fetching);
        EXPECT_TRUE(machine.handle(Event::fetched(false)).fetchFailed);
    }
    machine.handle(Event::retry(Needs::Fetch, "LaunchGame"));
    machine.handle(Event::fetched(true));
    machine.handle(Event::of(Kind::BanksReady));
    machine.handle(Event::of(Kind::PagesReady));
    const LaunchMachine::Step ignored = machine.handle(Event::retry(Needs::Fetch, "LaunchGame"));
    EXPECT_FALSE(ignored.holdCall || ignored.beginFetch || ignored.answerCall) << describe(ignored);
    EXPECT_EQ(machine.state(), State::Sound);
    // Left from its waiting screen, a launch tried again held no press of
    // the page behind it; the next press is taken once the page is pressed.
    machine.handle(Event::of(Kind::Exit));
    EXPECT_EQ(machine.handle(Event::launch(Needs::Fetch, "LaunchGame")).answerCall, Answer::NotUsed);
}

// Seeded random sequences of events: every call held is answered exactly
// once (the window's close answers one still held); nothing of a launch
// (its fetch, its banks, its pages, its sound, its game) begins after the
// launch was called off or ended, until another is taken; work begins only
// in a launch's states; the lesson's pages, once begun, end ready or are
// called off, and are called off only while they are prepared.
TEST(LaunchMachine, RulesOverRandomSequences)
{
    std::random_device device;
    const unsigned seed = device();
    std::printf("LaunchMachine.RulesOverRandomSequences seed %u\n", seed);
    std::mt19937 random(seed);
    const std::vector<NamedEvent> events = allEvents();
    for (int run = 0; run < 2000; ++run) {
        LaunchMachine machine;
        int held = 0;
        bool live = false;  // a launch holds a call and may begin its work
        bool pages = false;  // the lesson's pages are begun and neither ready nor called off
        std::string trail;
        for (int n = 0; n < 24; ++n) {
            const NamedEvent& e = n == 23 ? events.back() : events[random() % events.size()];
            trail += std::string(" ") + e.name;
            const LaunchMachine::Step step = machine.handle(e.event);
            if (step.holdCall) {
                ASSERT_EQ(held, 0) << "a second call held before the first was answered:" << trail;
                ++held;
                live = true;
            }
            if (step.answerHeld) {
                ASSERT_EQ(held, 1) << "an answer with no call held:" << trail;
                --held;
            }
            if (step.beginFetch || step.beginBanks || step.beginPages || step.beginSound || step.startGame) {
                ASSERT_TRUE(live) << "work began for a launch that was over:" << trail;
            }
            if (step.callOffPages) {
                ASSERT_TRUE(pages) << "pages called off that were not being prepared:" << trail;
                pages = false;
            }
            if (pages && e.event.kind == Kind::PagesReady)
                pages = false;
            ASSERT_FALSE(pages && step.release) << "a launch ended with its pages still prepared:" << trail;
            if (step.beginPages) {
                ASSERT_FALSE(pages) << "the pages begun twice:" << trail;
                pages = true;
            }
            // A waiting screen comes only when its wait is due.
            if (step.screenChanged && step.screen != Screen::None && step.screen != Screen::Game) {
                ASSERT_EQ(e.event.kind, Kind::WaitDue) << "a waiting screen came before its wait was due:" << trail;
            }
            ASSERT_EQ(step.screen, machine.screen()) << trail;
            if (step.release) {
                ASSERT_EQ(held, 0) << "a launch let go with its call unanswered:" << trail;
                live = false;
            }
            ASSERT_EQ(live, machine.pending()) << trail;
            if (step.answerCall) {
                ASSERT_FALSE(step.holdCall) << trail;
            }
        }
        ASSERT_EQ(machine.state(), State::Closed);
        ASSERT_EQ(held, 0) << "the window closed with a call unanswered:" << trail;
        ASSERT_FALSE(pages) << "the window closed with the pages still prepared:" << trail;
    }
}

} // namespace
