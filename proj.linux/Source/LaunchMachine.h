#pragma once
// A launch from the page, from the press to the game, as one state machine:
// the score game (its lesson's files fetched first, when any are missing),
// the tuner, the calibration and the ruler. For every state and every
// event it says the next state, what becomes of the page's call, what the
// window shows and what the controller is to do: fetch the lesson or call
// the fetch off, begin the sound or call its start off, start the game,
// keep or stop the wait after which the waiting screen shows.
//
// The page's call of a launch ("LaunchGame", "LaunchTuner", ...) waits
// until the launch comes to an end, and is answered exactly once, with
// what became of it: shown (nothing, as a launch has always answered),
// "left" (left from its waiting screen, by a link or because its page went
// before it showed), "no sound" (the screen saying there is no sound shows
// in the game's place), "failed" (nothing could be shown). A launch that
// comes while another is under way or shows is answered "busy" at once.
//
// The page's call is synchronous: a second press on a launch button given
// while the first launch waits reaches the application only once the first
// call is answered. A launch that ended without showing anything (left,
// failed) therefore refuses launches ("busy") until the page has been
// pressed again or another page has loaded: the press that was waiting
// behind the first call never starts a launch after the player left it.
//
// The rules it keeps, which LaunchMachineTest walks over every state and
// event:
//   - the page's call held by a launch is answered exactly once, when the
//     launch ends (shown, left, no sound, failed, or the window closed);
//     a call refused is answered "busy" at once;
//   - a launch called off (Exit, a link, the page gone, the window closed)
//     calls off what it has under way (the fetch, the sound's start), and
//     nothing of the game starts after it;
//   - while a launch waits, its waiting screen shows once kWaitScreenAfterMs
//     have passed, with Exit; its screen goes when the launch ends;
//   - a launch that ends within the call that took it (refused for its
//     arguments, no engine, a game that could not start at once) held no
//     press back, and refuses nothing afterwards;
//   - no state waits for an event that may never come: the fetch and the
//     sound's start each end by themselves (their own bounds), and Exit
//     leads on from every wait.
//
// Pure: no GTK, no engine, no I/O. Threads: one thread at a time (the main
// thread).

#include <optional>
#include <string>
#include <vector>

class LaunchMachine {
public:
    enum class State {
        // No launch under way; the page shows (or a game left for it).
        Idle,
        // The lesson's files are on their way; the page's call waits. Not
        // yet kWaitScreenAfterMs: nothing shows over the page.
        Fetching,
        // The same, with the waiting screen saying what is fetched, and Exit.
        FetchingShown,
        // The sound's start is awaited (the sound server answers slowly or
        // not at all); the page's call waits; nothing shows yet.
        Sound,
        // The same, with the waiting screen for the sound server, and Exit.
        SoundShown,
        // The sound has its outcome: the game, or the screen saying there
        // is no sound, is being put in place (within one call of the
        // controller).
        Starting,
        // A game, the tuner, the ruler or the no-sound screen shows; the
        // page's call has been answered.
        Showing,
        // The launch ended before it showed: the page shows again, and
        // launches are refused until it has been pressed again or another
        // page has loaded.
        Left,
        Failed,
        // The window is gone: nothing happens any more.
        Closed,
    };
    static constexpr int kStateCount = static_cast<int>(State::Closed) + 1;

    // What a launch needs before its game can show.
    enum class Needs {
        Fetch,    // the score game, whose lesson has files to fetch (then the sound)
        Sound,    // the score game with its files in place, the tuner, the calibration
        Nothing,  // the ruler
    };

    // What the page's call is answered.
    enum class Answer {
        Shown,    // the game shows: nothing
        Busy,     // "busy"
        Left,     // "left"
        NoSound,  // "no sound"
        Failed,   // "failed"
    };
    // The page's call's answer: none for Shown, else the word.
    static std::optional<std::string> answerText(Answer answer);

    struct Event {
        enum class Kind {
            // The page.
            Launch,      // needs, who: a launch call
            CallReturned,  // the call that was taken has returned to the page (answered, or still held)
            PageInput,   // a press on the page itself (a button or key given to the web view)
            PageLoaded,  // a page committed in the main frame
            // The launch's own work.
            WaitDue,     // kWaitScreenAfterMs since the launch was taken
            Fetched,     // the fetch has ended (whatever it fetched)
            SoundReady,  // running: the sound's start has its outcome
            Shown,       // noSound: the game (or the no-sound screen) shows
            NotShown,    // nothing could be shown (no game in this build, no engine, the lesson refused)
            // The player and the window.
            Exit,        // Exit on a waiting screen
            Link,        // a "vlone:" link takes the window
            GameLeft,    // the game or screen shown was left (its Exit, a result posted, a link)
            Closed,      // Quit, or the window closed
        };
        Kind kind = Kind::PageInput;
        Needs needs = Needs::Sound;
        // Launch: the caller's name for its lines ("LaunchGame", "WebViewController startTuner").
        std::string who;
        bool running = false;
        bool noSound = false;

        static Event launch(Needs needs, std::string who);
        static Event soundReady(bool running);
        static Event shown(bool noSound);
        static Event of(Kind kind);
    };

    // What the window shows for the launch.
    enum class Screen {
        None,      // nothing of the launch's own: the page (or a game it no longer holds)
        Fetching,  // the waiting screen of the fetch
        Sound,     // the waiting screen of the sound server
        Game,      // what the launch put in place (the game, the no-sound screen)
    };

    // What one event does.
    struct Step {
        State from = State::Idle;
        State to = State::Idle;
        // Launch: the call that arrived is the launch's (its reply held
        // until the launch ends), or answered at once.
        bool holdCall = false;
        std::optional<Answer> answerCall;
        // The held call is answered now.
        std::optional<Answer> answerHeld;
        // The work to do, in this order: call off, then begin.
        bool callOffFetch = false;
        bool callOffSound = false;
        bool beginFetch = false;
        bool beginSound = false;
        // Put the game in place now that the sound has its outcome (running:
        // the game; not: the screen saying there is no sound); the controller
        // then sends Shown or NotShown.
        bool startGame = false;
        bool withSound = false;
        // The wait for the waiting screen starts (it is stopped in any
        // state that has none).
        bool startWait = false;
        // The screen of the new state changed: `screen` is what shows now.
        bool screenChanged = false;
        Screen screen = Screen::None;
        // The launch's work is over: whatever it held is let go.
        bool release = false;
        // What happened, one line each, for the log.
        std::vector<std::string> lines;
    };

    // How long a launch may wait before its waiting screen shows.
    static constexpr unsigned kWaitScreenAfterMs = 400;

    Step handle(const Event& event);

    State state() const { return m_state; }
    Screen screen() const { return screenOf(m_state); }
    // A launch is under way (fetching, waiting for the sound, starting).
    bool pending() const { return pendingIn(m_state); }
    // The wait for the waiting screen runs.
    bool waits() const { return m_state == State::Fetching || m_state == State::Sound; }

    static Screen screenOf(State state);
    static bool pendingIn(State state);
    static const char* nameOf(State state);
    static const char* nameOf(Event::Kind kind);

private:
    void go(State to, Step& step);
    void launch(const Event& event, Step& step);
    void callOff(Answer answer, const char* why, Step& step);

    State m_state = State::Idle;
    // The launch under way: its caller's name for lines, and whether the
    // call that took it is still being made (a launch that ends within it
    // held no press back: nothing waits to be refused).
    std::string m_who;
    bool m_inCall = false;
};
