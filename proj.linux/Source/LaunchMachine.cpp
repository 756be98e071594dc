#include "LaunchMachine.h"

#include <utility>

namespace {

using State = LaunchMachine::State;
using Kind = LaunchMachine::Event::Kind;

bool fetching(State state)
{
    return state == State::Fetching || state == State::FetchingShown;
}

bool awaitingSound(State state)
{
    return state == State::Sound || state == State::SoundShown;
}

} // namespace

std::optional<std::string> LaunchMachine::answerText(Answer answer)
{
    switch (answer) {
    case Answer::Shown: return std::nullopt;
    case Answer::Busy: return std::string("busy");
    case Answer::Left: return std::string("left");
    case Answer::NoSound: return std::string("no sound");
    case Answer::Failed: return std::string("failed");
    }
    return std::nullopt;
}

LaunchMachine::Event LaunchMachine::Event::launch(Needs needs, std::string who)
{
    Event event;
    event.kind = Kind::Launch;
    event.needs = needs;
    event.who = std::move(who);
    return event;
}

LaunchMachine::Event LaunchMachine::Event::soundReady(bool running)
{
    Event event;
    event.kind = Kind::SoundReady;
    event.running = running;
    return event;
}

LaunchMachine::Event LaunchMachine::Event::shown(bool noSound)
{
    Event event;
    event.kind = Kind::Shown;
    event.noSound = noSound;
    return event;
}

LaunchMachine::Event LaunchMachine::Event::of(Kind kind)
{
    Event event;
    event.kind = kind;
    return event;
}

LaunchMachine::Screen LaunchMachine::screenOf(State state)
{
    switch (state) {
    case State::FetchingShown: return Screen::Fetching;
    case State::SoundShown: return Screen::Sound;
    case State::Starting:
    case State::Showing: return Screen::Game;
    case State::Idle:
    case State::Fetching:
    case State::Sound:
    case State::Left:
    case State::Failed:
    case State::Closed: return Screen::None;
    }
    return Screen::None;
}

bool LaunchMachine::pendingIn(State state)
{
    return fetching(state) || awaitingSound(state) || state == State::Starting;
}

const char* LaunchMachine::nameOf(State state)
{
    switch (state) {
    case State::Idle: return "Idle";
    case State::Fetching: return "Fetching";
    case State::FetchingShown: return "FetchingShown";
    case State::Sound: return "Sound";
    case State::SoundShown: return "SoundShown";
    case State::Starting: return "Starting";
    case State::Showing: return "Showing";
    case State::Left: return "Left";
    case State::Failed: return "Failed";
    case State::Closed: return "Closed";
    }
    return "?";
}

const char* LaunchMachine::nameOf(Event::Kind kind)
{
    switch (kind) {
    case Kind::Launch: return "Launch";
    case Kind::CallReturned: return "CallReturned";
    case Kind::PageInput: return "PageInput";
    case Kind::PageLoaded: return "PageLoaded";
    case Kind::WaitDue: return "WaitDue";
    case Kind::Fetched: return "Fetched";
    case Kind::SoundReady: return "SoundReady";
    case Kind::Shown: return "Shown";
    case Kind::NotShown: return "NotShown";
    case Kind::Exit: return "Exit";
    case Kind::Link: return "Link";
    case Kind::GameLeft: return "GameLeft";
    case Kind::Closed: return "Closed";
    }
    return "?";
}

void LaunchMachine::go(State to, Step& step)
{
    const Screen before = screenOf(m_state);
    m_state = to;
    step.to = to;
    step.screen = screenOf(to);
    step.screenChanged = step.screen != before;
}

void LaunchMachine::launch(const Event& event, Step& step)
{
    const std::string& who = event.who;
    const auto refuse = [&](const std::string& why) {
        step.answerCall = Answer::Busy;
        step.lines.push_back(who + ": " + why);
    };
    switch (m_state) {
    case State::Idle:
        m_who = who;
        m_inCall = true;
        step.holdCall = true;
        switch (event.needs) {
        case Needs::Fetch:
            step.beginFetch = true;
            step.startWait = true;
            go(State::Fetching, step);
            break;
        case Needs::Sound:
            step.beginSound = true;
            step.startWait = true;
            go(State::Sound, step);
            break;
        case Needs::Nothing:
            step.startGame = true;
            step.withSound = true;
            go(State::Starting, step);
            break;
        }
        return;
    case State::Fetching:
    case State::FetchingShown:
        refuse("the launch before this one is still fetching its lesson; this launch is refused");
        return;
    case State::Sound:
    case State::SoundShown:
        refuse("the launch before this one is still waiting for the sound server; this launch is refused");
        return;
    case State::Starting:
        refuse("the launch before this one is still starting; this launch is refused");
        return;
    case State::Showing:
        refuse("a game is showing; this launch is ignored");
        return;
    case State::Left:
        refuse("the launch before this one was left; launches wait for a press on the page, so a press given "
               "while it waited starts nothing; this launch is refused");
        return;
    case State::Failed:
        refuse("the launch before this one failed; launches wait for a press on the page, so a press given "
               "while it waited starts nothing; this launch is refused");
        return;
    case State::Closed:
        refuse("the window is closing; this launch is refused");
        return;
    }
}

void LaunchMachine::callOff(Answer answer, const char* why, Step& step)
{
    const bool wasFetching = fetching(m_state);
    step.callOffFetch = wasFetching;
    step.callOffSound = awaitingSound(m_state);
    step.answerHeld = answer;
    step.release = true;
    step.lines.push_back(m_who + ": " + why + (wasFetching ? " while fetching the lesson" : " while waiting for the sound server") +
                         "; nothing is launched");
}

LaunchMachine::Step LaunchMachine::handle(const Event& event)
{
    Step step;
    step.from = m_state;
    step.to = m_state;
    step.screen = screenOf(m_state);
    if (m_state == State::Closed && event.kind != Kind::Launch)
        return step;

    switch (event.kind) {
    case Kind::Launch:
        launch(event, step);
        break;
    case Kind::CallReturned:
        if (m_inCall && (m_state == State::Left || m_state == State::Failed))
            go(State::Idle, step);
        m_inCall = false;
        break;
    case Kind::PageInput:
        if (m_state == State::Left || m_state == State::Failed)
            go(State::Idle, step);
        break;
    case Kind::PageLoaded:
        if (fetching(m_state) || awaitingSound(m_state)) {
            // The page that asked for the launch is gone: the page that
            // shows did not ask for a game.
            callOff(Answer::Left, "another page loaded", step);
            go(State::Left, step);
        } else if (m_state == State::Left || m_state == State::Failed) {
            go(State::Idle, step);
        }
        break;
    case Kind::WaitDue:
        if (m_state == State::Fetching)
            go(State::FetchingShown, step);
        else if (m_state == State::Sound)
            go(State::SoundShown, step);
        break;
    case Kind::Fetched:
        if (fetching(m_state)) {
            step.beginSound = true;
            go(m_state == State::Fetching ? State::Sound : State::SoundShown, step);
        }
        break;
    case Kind::SoundReady:
        if (awaitingSound(m_state)) {
            step.startGame = true;
            step.withSound = event.running;
            go(State::Starting, step);
        }
        break;
    case Kind::Shown:
        if (m_state == State::Starting) {
            step.answerHeld = event.noSound ? Answer::NoSound : Answer::Shown;
            step.release = true;
            go(State::Showing, step);
        }
        break;
    case Kind::NotShown:
        if (pendingIn(m_state)) {
            step.callOffFetch = fetching(m_state);
            step.callOffSound = awaitingSound(m_state);
            step.answerHeld = Answer::Failed;
            step.release = true;
            go(State::Failed, step);
        }
        break;
    case Kind::Exit:
        if (fetching(m_state) || awaitingSound(m_state)) {
            callOff(Answer::Left, "left", step);
            go(State::Left, step);
        }
        break;
    case Kind::Link:
        if (fetching(m_state) || awaitingSound(m_state)) {
            callOff(Answer::Left, "a link took the window", step);
            go(State::Left, step);
        } else if (m_state == State::Showing) {
            go(State::Idle, step);
        }
        break;
    case Kind::GameLeft:
        if (m_state == State::Showing)
            go(State::Idle, step);
        break;
    case Kind::Closed:
        if (pendingIn(m_state)) {
            if (m_state == State::Starting) {
                step.answerHeld = Answer::Left;
                step.release = true;
            } else {
                callOff(Answer::Left, "the window closed", step);
            }
        }
        go(State::Closed, step);
        break;
    }
    return step;
}
