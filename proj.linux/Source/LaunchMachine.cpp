/*
 * Turns one event at a time into a Step, a list of orders the caller carries out; nothing is
 * fetched, started or drawn here. handle() fills the Step from the current state, then picks the
 * transition by the kind of event, and go() is where the state itself changes. A launch enters
 * through take(), moves from wait to wait through nextWait(), and ends through callOff() or a
 * direct answer to the held call. An event that does not fit the current state falls through its
 * case and leaves the Step without orders, so late or repeated reports do no harm.
 */
#include "LaunchMachine.h"

#include <utility>

namespace {

using State = LaunchMachine::State;
using Kind = LaunchMachine::Event::Kind;
using Needs = LaunchMachine::Needs;

bool fetching(State state)
{
    return state == State::Fetching || state == State::FetchingShown;
}

bool awaitingBanks(State state)
{
    return state == State::Banks || state == State::BanksShown;
}

bool awaitingPages(State state)
{
    return state == State::Pages || state == State::PagesShown;
}

bool awaitingSound(State state)
{
    return state == State::Sound || state == State::SoundShown;
}

// A launch waits for something that may take long: its waiting screen, and
// Exit, are for these states.
bool waiting(State state)
{
    return fetching(state) || awaitingBanks(state) || awaitingPages(state) || awaitingSound(state);
}

// What a launch waits for, in its lines.
const char* waitedFor(State state)
{
    // The sound wait is the fallthrough, so this may be asked only in a waiting state; callOff(),
    // its one caller, is reached in no other.
    if (fetching(state))
        return " while fetching the lesson";
    if (awaitingBanks(state))
        return " while loading the sounds";
    if (awaitingPages(state))
        return " while preparing the lesson's pages";
    return " while waiting for the sound server";
}

} // namespace

std::optional<std::string> LaunchMachine::answerText(Answer answer)
{
    switch (answer) {
    case Answer::Shown: return std::nullopt;
    case Answer::Busy: return std::string("busy");
    case Answer::NotUsed: return std::string("not used");
    case Answer::Left: return std::string("left");
    case Answer::NoSound: return std::string("no sound");
    case Answer::Failed: return std::string("failed");
    }
    // Only a value outside the enumerators gets here. The switch has no default, so a compiler
    // that checks enum switches can point out a newly added answer.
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

LaunchMachine::Event LaunchMachine::Event::retry(Needs needs, std::string who)
{
    // A retry carries the same fields as a launch; only the kind differs, and with it the states
    // that accept it and whether a page call counts as being made.
    Event event = launch(needs, std::move(who));
    event.kind = Kind::Retry;
    return event;
}

LaunchMachine::Event LaunchMachine::Event::fetched(bool ok)
{
    Event event;
    event.kind = Kind::Fetched;
    event.ok = ok;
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

// For kinds without data of their own. The other fields keep their defaults, so of(Kind::Fetched)
// would report success, because ok starts as true; use fetched() for that kind.
LaunchMachine::Event LaunchMachine::Event::of(Kind kind)
{
    Event event;
    event.kind = kind;
    return event;
}

// Starting already counts as Game, so the screen change is reported when the game is being put in
// place and not a second time when it shows: SoundShown to Starting goes from Sound to Game,
// Starting to Showing from Game to Game.
LaunchMachine::Screen LaunchMachine::screenOf(State state)
{
    switch (state) {
    case State::FetchingShown: return Screen::Fetching;
    case State::BanksShown: return Screen::Banks;
    case State::PagesShown: return Screen::Pages;
    case State::SoundShown: return Screen::Sound;
    case State::Starting:
    case State::Showing: return Screen::Game;
    case State::Idle:
    case State::Fetching:
    case State::Banks:
    case State::Pages:
    case State::Sound:
    case State::Left:
    case State::Failed:
    case State::Closed: return Screen::None;
    }
    return Screen::None;
}

LaunchMachine::Screen LaunchMachine::screen() const
{
    // The four waits whose own screen is not up yet have None in screenOf(), which would hide a
    // screen carried over from the wait before.
    if (waits())
        return m_carried;
    return screenOf(m_state);
}

// Starting is pending but not waiting: the held call is still open, yet Exit, a link or a page
// load no longer ends the launch.
bool LaunchMachine::pendingIn(State state)
{
    return waiting(state) || state == State::Starting;
}

const char* LaunchMachine::nameOf(State state)
{
    switch (state) {
    case State::Idle: return "Idle";
    case State::Fetching: return "Fetching";
    case State::FetchingShown: return "FetchingShown";
    case State::Banks: return "Banks";
    case State::BanksShown: return "BanksShown";
    case State::Pages: return "Pages";
    case State::PagesShown: return "PagesShown";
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
    case Kind::Retry: return "Retry";
    case Kind::CallReturned: return "CallReturned";
    case Kind::PageInput: return "PageInput";
    case Kind::PageLoaded: return "PageLoaded";
    case Kind::WaitDue: return "WaitDue";
    case Kind::Fetched: return "Fetched";
    case Kind::BanksReady: return "BanksReady";
    case Kind::PagesReady: return "PagesReady";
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
    // Taken before m_carried and m_state change, since screen() is worked out from both.
    const Screen before = screen();
    // A carried screen belongs to the waits of one launch; leaving them drops it, so it cannot
    // turn up in a later launch.
    if (!waiting(to))
        m_carried = Screen::None;
    m_state = to;
    step.to = to;
    step.screen = screen();
    step.screenChanged = step.screen != before;
}

void LaunchMachine::nextWait(State to, Step& step)
{
    // The screen that shows now stays until this wait has lasted its own
    // bound.
    const Screen shown = screen();
    // go() compares with the old m_carried still in place, so its screen fields are provisional
    // and are overwritten below. From FetchingShown to Banks, go() reports None and a change;
    // after the correction the step says Fetching and no change, and the fetch screen stays up
    // without a flicker.
    go(to, step);
    m_carried = shown;
    step.screen = screen();
    step.screenChanged = false;
    step.startWait = true;
    // Fetching is not begun here: take() enters it directly, as it is the first wait and has no
    // earlier screen to keep.
    switch (to) {
    case State::Banks: step.beginBanks = true; break;
    case State::Pages: step.beginPages = true; break;
    case State::Sound: step.beginSound = true; break;
    default: break;
    }
}

// Starts a launch at the first stage it needs; later stages follow from the events. Callers make
// sure the state is Idle, Left or Failed, because the name and the call flag of the launch before
// are overwritten. inCall is false for a retry, which has no page call that could return.
void LaunchMachine::take(const Event& event, bool inCall, Step& step)
{
    m_who = event.who;
    m_needs = event.needs;
    m_inCall = inCall;
    m_carried = Screen::None;
    step.holdCall = true;
    switch (event.needs) {
    case Needs::Fetch:
        step.beginFetch = true;
        step.startWait = true;
        go(State::Fetching, step);
        break;
    case Needs::Banks: nextWait(State::Banks, step); break;
    case Needs::Sound: nextWait(State::Sound, step); break;
    case Needs::Nothing:
        // With nothing to wait for, the game is started in this very step, and withSound is set
        // because no sound outcome will arrive to set it.
        step.startGame = true;
        step.withSound = true;
        go(State::Starting, step);
        break;
    }
}

// Takes the launch in Idle only. Every other state refuses through answerCall, which leaves
// answerHeld and the state untouched, so the launch under way does not notice the refusal.
void LaunchMachine::launch(const Event& event, Step& step)
{
    const std::string& who = event.who;
    const auto refuse = [&](Answer answer, const std::string& why) {
        step.answerCall = answer;
        step.lines.push_back(who + ": " + why);
    };
    switch (m_state) {
    case State::Idle: take(event, true, step); return;
    case State::Fetching:
    case State::FetchingShown:
        refuse(Answer::Busy, "the launch before this one is still fetching its lesson; this launch is refused");
        return;
    case State::Banks:
    case State::BanksShown:
        refuse(Answer::Busy, "the launch before this one is still loading its sounds; this launch is refused");
        return;
    case State::Pages:
    case State::PagesShown:
        refuse(Answer::Busy,
               "the launch before this one is still preparing its lesson's pages; this launch is refused");
        return;
    case State::Sound:
    case State::SoundShown:
        refuse(Answer::Busy, "the launch before this one is still waiting for the sound server; this launch is refused");
        return;
    case State::Starting:
        refuse(Answer::Busy, "the launch before this one is still starting; this launch is refused");
        return;
    case State::Showing: refuse(Answer::Busy, "a game is showing; this launch is ignored"); return;
    // The refusal does not lead back to Idle. For example, Exit during Fetching gives Left, a
    // second press queued behind the first call is answered here, and only PageInput, PageLoaded
    // or the return of the taken call frees the machine.
    case State::Left:
        refuse(Answer::NotUsed, "the launch before this one was left; a press given while it waited is not used "
                                "(launches wait for a press on the page)");
        return;
    case State::Failed:
        refuse(Answer::NotUsed, "the launch before this one failed; a press given while it waited is not used "
                                "(launches wait for a press on the page)");
        return;
    case State::Closed: refuse(Answer::Busy, "the window is closing; this launch is refused"); return;
    }
}

// Ends a waiting launch in all but its state. Call it before go(), since the flags and the log
// line are read from the wait still in m_state. A wait for the banks sets no call-off flag: only
// its call is answered and its hold released.
void LaunchMachine::callOff(Answer answer, const char* why, Step& step)
{
    step.callOffFetch = fetching(m_state);
    step.callOffPages = awaitingPages(m_state);
    step.callOffSound = awaitingSound(m_state);
    step.answerHeld = answer;
    step.release = true;
    step.lines.push_back(m_who + ": " + why + waitedFor(m_state) + "; nothing is launched");
}

LaunchMachine::Step LaunchMachine::handle(const Event& event)
{
    Step step;
    step.from = m_state;
    step.to = m_state;
    step.screen = screen();
    // Once closed, a launch still needs an answer for its page call, so it passes and is refused
    // as busy; anything else gets an empty step.
    if (m_state == State::Closed && event.kind != Kind::Launch)
        return step;

    switch (event.kind) {
    case Kind::Launch:
        launch(event, step);
        break;
    case Kind::Retry:
        // Try again, on the window's page that says the lesson could not be
        // fetched: the launch again from its start. Nothing of the page
        // waits behind it.
        if (m_state == State::Idle || m_state == State::Left || m_state == State::Failed) {
            step.lines.push_back(event.who + ": tried again");
            take(event, false, step);
        } else {
            step.lines.push_back(event.who + ": Try again while another launch is under way or shows; it is ignored");
        }
        break;
    case Kind::CallReturned:
        // The launch ended while its own call was still being made, so no press could queue behind
        // it and the refusal of Left and Failed is lifted at once.
        if (m_inCall && (m_state == State::Left || m_state == State::Failed))
            go(State::Idle, step);
        // Cleared in every state: a launch that ends after this point keeps refusing until a press
        // or a page load.
        m_inCall = false;
        break;
    case Kind::PageInput:
        if (m_state == State::Left || m_state == State::Failed)
            go(State::Idle, step);
        break;
    case Kind::PageLoaded:
        if (waiting(m_state)) {
            // The page that asked for the launch is gone: the page that
            // shows did not ask for a game, and its own launches are
            // taken.
            callOff(Answer::Left, "another page loaded", step);
            // Idle rather than Left, because Left would refuse the new page's first launch as "not
            // used".
            go(State::Idle, step);
        } else if (m_state == State::Left || m_state == State::Failed) {
            go(State::Idle, step);
        }
        break;
    case Kind::WaitDue:
        // Each plain wait turns into its shown twin. In any other state the timer came too late
        // and nothing happens.
        if (m_state == State::Fetching)
            go(State::FetchingShown, step);
        else if (m_state == State::Banks)
            go(State::BanksShown, step);
        else if (m_state == State::Pages)
            go(State::PagesShown, step);
        else if (m_state == State::Sound)
            go(State::SoundShown, step);
        break;
    case Kind::Fetched:
        // A fetch that reports after its launch was called off ends here, so it cannot push a
        // later state on to the banks.
        if (!fetching(m_state))
            break;
        if (event.ok) {
            nextWait(State::Banks, step);
        } else {
            // A lesson without its files cannot be played: the launch ends
            // as failed, and the window says why.
            step.answerHeld = Answer::Failed;
            step.release = true;
            step.fetchFailed = true;
            step.lines.push_back(m_who + ": the lesson could not be fetched; nothing is launched");
            go(State::Failed, step);
        }
        break;
    case Kind::BanksReady:
        // Only the score game awaits its banks: its lesson's pages are
        // prepared next, before the sound.
        if (awaitingBanks(m_state))
            nextWait(State::Pages, step);
        break;
    case Kind::PagesReady:
        if (awaitingPages(m_state))
            nextWait(State::Sound, step);
        break;
    case Kind::SoundReady:
        if (awaitingSound(m_state)) {
            step.startGame = true;
            // The game is started whether or not the sound runs; false only makes it the no-sound
            // screen.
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
        // Accepted in the waits as well as in Starting, so a launch refused early still has its
        // work called off and its held call answered.
        if (pendingIn(m_state)) {
            step.callOffFetch = fetching(m_state);
            step.callOffPages = awaitingPages(m_state);
            step.callOffSound = awaitingSound(m_state);
            step.answerHeld = Answer::Failed;
            step.release = true;
            go(State::Failed, step);
        }
        break;
    case Kind::Exit:
        if (waiting(m_state)) {
            callOff(Answer::Left, "left", step);
            go(State::Left, step);
        }
        break;
    case Kind::Link:
        if (waiting(m_state)) {
            callOff(Answer::Left, "a link took the window", step);
            go(State::Left, step);
        } else if (m_state == State::Showing) {
            // The shown game had its call answered already, so there is only the state to reset. A
            // GameLeft that follows finds Idle and changes nothing.
            go(State::Idle, step);
        }
        break;
    case Kind::GameLeft:
        if (m_state == State::Showing)
            go(State::Idle, step);
        break;
    case Kind::Closed:
        if (pendingIn(m_state)) {
            // In Starting no fetch, pages or sound start is left to call off, but the page's call
            // is still held and must be answered before the window goes.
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
