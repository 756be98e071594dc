// The launch machine's whole table: every state, reached from Idle by the
// events of a launch, and every event in it, with the next state, what
// becomes of the page's calls, what the launch does and the screen it
// leaves; then its rules over seeded random sequences of events (a held
// call answered exactly once; nothing of a launch begun after it was
// called off; a waiting screen only while the launch waits).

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
        {"Launch(Sound)", Event::launch(Needs::Sound, "LaunchGame")},
        {"Launch(Nothing)", Event::launch(Needs::Nothing, "LaunchMeter")},
        {"CallReturned", Event::of(Kind::CallReturned)},
        {"PageInput", Event::of(Kind::PageInput)},
        {"PageLoaded", Event::of(Kind::PageLoaded)},
        {"WaitDue", Event::of(Kind::WaitDue)},
        {"Fetched", Event::of(Kind::Fetched)},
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
    bool callOffSound = false;
    bool beginFetch = false;
    bool beginSound = false;
    bool startGame = false;
    bool withSound = false;
    bool startWait = false;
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
           std::to_string(s.callOffFetch) + " offSound=" + std::to_string(s.callOffSound) +
           " fetch=" + std::to_string(s.beginFetch) + " sound=" + std::to_string(s.beginSound) +
           " game=" + std::to_string(s.startGame) + "/" + std::to_string(s.withSound) +
           " wait=" + std::to_string(s.startWait) + " release=" + std::to_string(s.release);
}

bool same(const LaunchMachine::Step& s, const Does& d)
{
    return s.to == d.to && s.holdCall == d.holdCall && s.answerCall == d.answerCall && s.answerHeld == d.answerHeld &&
           s.callOffFetch == d.callOffFetch && s.callOffSound == d.callOffSound && s.beginFetch == d.beginFetch &&
           s.beginSound == d.beginSound && s.startGame == d.startGame && (!s.startGame || s.withSound == d.withSound) &&
           s.startWait == d.startWait && s.release == d.release;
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
    const auto busy = [](State s) {
        Does d{s};
        d.answerCall = Answer::Busy;
        return d;
    };
    // Idle: a launch is taken; the window closing closes.
    {
        Does fetch{State::Fetching};
        fetch.holdCall = fetch.beginFetch = fetch.startWait = true;
        Does sound{State::Sound};
        sound.holdCall = sound.beginSound = sound.startWait = true;
        Does nothing{State::Starting};
        nothing.holdCall = nothing.startGame = nothing.withSound = true;
        rows.push_back({State::Idle, "Launch(Fetch)", fetch});
        rows.push_back({State::Idle, "Launch(Sound)", sound});
        rows.push_back({State::Idle, "Launch(Nothing)", nothing});
        rows.push_back({State::Idle, "Closed", Does{State::Closed}});
    }
    // Every state but Idle refuses a launch, answering the new call "busy".
    for (State s : {State::Fetching, State::FetchingShown, State::Sound, State::SoundShown, State::Starting,
                    State::Showing, State::Left, State::Failed, State::Closed})
        for (const char* launch : {"Launch(Fetch)", "Launch(Sound)", "Launch(Nothing)"})
            rows.push_back({s, launch, busy(s)});
    // Waiting for the files or the sound: called off by Exit, a link,
    // another page or the window closing; failed by a start that cannot
    // show anything.
    for (State s : {State::Fetching, State::FetchingShown, State::Sound, State::SoundShown}) {
        const bool files = s == State::Fetching || s == State::FetchingShown;
        const auto callOff = [files](State to, Answer answer) {
            Does d{to};
            d.callOffFetch = files;
            d.callOffSound = !files;
            d.answerHeld = answer;
            d.release = true;
            return d;
        };
        for (const char* leave : {"Exit", "Link", "PageLoaded"})
            rows.push_back({s, leave, callOff(State::Left, Answer::Left)});
        rows.push_back({s, "Closed", callOff(State::Closed, Answer::Left)});
        rows.push_back({s, "NotShown", callOff(State::Failed, Answer::Failed)});
    }
    rows.push_back({State::Fetching, "WaitDue", Does{State::FetchingShown}});
    rows.push_back({State::Sound, "WaitDue", Does{State::SoundShown}});
    {
        Does quiet{State::Sound};
        quiet.beginSound = true;
        Does shown{State::SoundShown};
        shown.beginSound = true;
        rows.push_back({State::Fetching, "Fetched", quiet});
        rows.push_back({State::FetchingShown, "Fetched", shown});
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
            const LaunchMachine::Step step = machine.handle(e.event);
            // The row's own record, not a copy: GCC 12 at -O3 takes the
            // copied empty answers for values read uninitialised.
            const Does stays(from);
            const Does& expected = row ? row->does : stays;
            EXPECT_TRUE(same(step, expected))
                << LaunchMachine::nameOf(from) << " + " << e.name << ": " << describe(step);
            EXPECT_EQ(machine.state(), step.to);
            EXPECT_EQ(step.screen, LaunchMachine::screenOf(step.to));
            EXPECT_EQ(step.screenChanged, LaunchMachine::screenOf(from) != LaunchMachine::screenOf(step.to));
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
        {State::Idle, Screen::None},         {State::Fetching, Screen::None},  {State::FetchingShown, Screen::Fetching},
        {State::Sound, Screen::None},        {State::SoundShown, Screen::Sound}, {State::Starting, Screen::Game},
        {State::Showing, Screen::Game},      {State::Left, Screen::None},      {State::Failed, Screen::None},
        {State::Closed, Screen::None},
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
    EXPECT_EQ(LaunchMachine::answerText(Answer::Left), std::optional<std::string>("left"));
    EXPECT_EQ(LaunchMachine::answerText(Answer::NoSound), std::optional<std::string>("no sound"));
    EXPECT_EQ(LaunchMachine::answerText(Answer::Failed), std::optional<std::string>("failed"));
}

// A double click while the launch waits: the second press's call comes
// only once the first is answered, and is refused, whether the first was
// left or failed; a press on the page afterwards takes a launch again. A
// launch that ends within its own call held no press back and refuses
// nothing after it.
TEST(LaunchMachine, ThePressHeldBehindALaunchNeverStartsOne)
{
    for (const char* end : {"Exit", "Link", "PageLoaded", "NotShown"}) {
        LaunchMachine machine;
        machine.handle(Event::launch(Needs::Sound, "LaunchGame"));
        machine.handle(Event::of(Kind::CallReturned));
        machine.handle(Event::of(Kind::WaitDue));
        EXPECT_EQ(machine.handle(eventNamed(end)).answerHeld,
                  std::string(end) == "NotShown" ? Answer::Failed : Answer::Left);
        const LaunchMachine::Step second = machine.handle(Event::launch(Needs::Sound, "LaunchGame"));
        EXPECT_EQ(second.answerCall, Answer::Busy) << end;
        EXPECT_FALSE(second.holdCall || second.beginSound) << end;
        machine.handle(Event::of(Kind::PageInput));
        EXPECT_TRUE(machine.handle(Event::launch(Needs::Sound, "LaunchGame")).holdCall) << end;
    }
    LaunchMachine machine;
    machine.handle(Event::launch(Needs::Nothing, "LaunchMeter"));
    EXPECT_EQ(machine.handle(Event::of(Kind::NotShown)).answerHeld, Answer::Failed);
    machine.handle(Event::of(Kind::CallReturned));
    EXPECT_EQ(machine.state(), State::Idle) << "a launch that failed within its call refuses nothing";
    EXPECT_TRUE(machine.handle(Event::launch(Needs::Sound, "LaunchGame")).holdCall);
}

// Seeded random sequences of events: every call held is answered exactly
// once (the window's close answers one still held); nothing of a launch
// (its fetch, its sound, its game) begins after the launch was called off
// or ended, until another is taken; work begins only in a launch's states.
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
            if (step.beginFetch || step.beginSound || step.startGame) {
                ASSERT_TRUE(live) << "work began for a launch that was over:" << trail;
            }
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
    }
}

} // namespace
