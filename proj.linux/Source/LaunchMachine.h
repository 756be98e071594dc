#pragma once
// A launch from the page, from the press to the game, as one state machine:
// the score game (its lesson's files fetched first, when any are missing,
// then its sample banks and the game itself awaited, when they are still
// being decoded and prepared, then its lesson's pages prepared off the main
// thread), the tuner, the calibration and the ruler.
// For every state and every event it says the next state, what becomes of
// the page's call, what the window shows and what the controller is to do:
// fetch the lesson or call the fetch off, await the banks, begin the
// lesson's pages or call them off, begin the sound or call its start off,
// start the game, keep or stop the wait after which the waiting screen
// shows, say that the lesson could not be fetched.
//
// The page's call of a launch ("LaunchGame", "LaunchTuner", ...) waits
// until the launch comes to an end, and is answered exactly once, with
// what became of it: shown (nothing, as a launch has always answered),
// "left" (left from its waiting screen, by a link or because its page went
// before it showed), "no sound" (the screen saying there is no sound shows
// in the game's place), "failed" (nothing could be shown, or the lesson's
// files could not be fetched). A launch that comes while another is under
// way or shows is answered "busy" at once.
//
// The page's call is synchronous: a second press on a launch button given
// while the first launch waits reaches the application only once the first
// call is answered. A launch that ended without showing anything (left,
// failed) therefore refuses launches until the page has been pressed again
// or another page has loaded, answering them "not used": the press that was
// waiting behind the first call never starts a launch after the player left
// it, and the page is not told that another launch is under way.
//
// A lesson that could not be fetched ends its launch as failed; the window
// then says so with Try again, which takes the same launch again from the
// start (Retry: its fetch, its sounds, its pages, the sound, the game)
// without a call of the page to answer.
//
// The rules it keeps, which LaunchMachineTest walks over every state and
// event:
//   - the page's call held by a launch is answered exactly once, when the
//     launch ends (shown, left, no sound, failed, or the window closed);
//     a call refused is answered at once ("busy", or "not used");
//   - a launch called off (Exit, a link, the page gone, the window closed)
//     calls off what it has under way (the fetch, the lesson's pages, the
//     sound's start), and nothing of the game starts after it; the pages,
//     once begun, are either ready or called off;
//   - each wait of a launch (the files, the banks, the pages, the sound
//     server) shows its own waiting screen, with Exit, once that wait
//     itself has lasted kWaitScreenAfterMs; until then the screen of the
//     wait before it, if one showed, stays; the screen goes when the launch
//     ends;
//   - a launch that ends within the call that took it (refused for its
//     arguments, no engine, a game that could not start at once) held no
//     press back, and refuses nothing afterwards;
//   - a page that loads while a launch waits calls it off and leaves the
//     machine free for that page's own launches;
//   - no state waits for an event that may never come: the fetch, the
//     banks, the pages and the sound's start each end by themselves (their
//     own bounds), and Exit leads on from every wait.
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
        // The score game's sample banks are still being decoded, or the game
        // still being prepared (a launch right after start-up); the page's
        // call waits.
        Banks,
        // The same, with the waiting screen saying the sounds are loading
        // (or the game is being prepared, once they are).
        BanksShown,
        // The score game's lesson's pages are still being prepared off the
        // main thread (its banks are ready); the page's call waits.
        Pages,
        // The same, with the waiting screen saying the pages are prepared.
        PagesShown,
        // The sound's start is awaited (the sound server answers slowly or
        // not at all); the page's call waits.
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
        // The launch ended before it showed: the page shows again (or the
        // window's page saying the lesson could not be fetched), and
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
        Fetch,    // the score game, whose lesson has files to fetch (then the banks, the pages, the sound)
        Banks,    // the score game with its files in place (the banks, then the pages, then the sound)
        Sound,    // the tuner, the calibration
        Nothing,  // the ruler
    };

    // What the page's call is answered.
    enum class Answer {
        Shown,    // the game shows: nothing
        Busy,     // "busy": another launch is under way or shows
        NotUsed,  // "not used": a press given while a launch that was left or failed waited
        Left,     // "left"
        NoSound,  // "no sound"
        Failed,   // "failed"
    };
    // The page's call's answer: none for Shown, else the word.
    static std::optional<std::string> answerText(Answer answer);

    struct Event {
        enum class Kind {
            // The page, and the window's own page.
            Launch,      // needs, who: a launch call
            Retry,       // needs, who: Try again on the page saying a lesson could not be fetched
            CallReturned,  // the call that was taken has returned to the page (answered, or still held)
            PageInput,   // a press on the page itself (a button, key or touch given to the web view)
            PageLoaded,  // a page committed in the main frame
            // The launch's own work.
            WaitDue,     // kWaitScreenAfterMs since the wait under way began
            Fetched,     // ok: the fetch has ended with the lesson's files in place (else it failed)
            BanksReady,  // the sample banks decoded (or failed, each with its line), the game prepared
            PagesReady,  // the lesson's pages prepared (or given up, with its line)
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
        // Launch, Retry: the caller's name for its lines ("LaunchGame", "WebViewController startTuner").
        std::string who;
        bool running = false;
        bool noSound = false;
        bool ok = true;

        static Event launch(Needs needs, std::string who);
        static Event retry(Needs needs, std::string who);
        static Event fetched(bool ok);
        static Event soundReady(bool running);
        static Event shown(bool noSound);
        static Event of(Kind kind);
    };

    // What the window shows for the launch.
    enum class Screen {
        None,      // nothing of the launch's own: the page (or a game it no longer holds)
        Fetching,  // the waiting screen of the fetch
        Banks,     // the waiting screen of the sample banks ("Loading the sounds…", "Preparing the game…")
        Pages,     // the waiting screen of the lesson's pages ("Preparing the lesson's pages…")
        Sound,     // the waiting screen of the sound server
        Game,      // what the launch put in place (the game, the no-sound screen)
    };

    // What one event does.
    struct Step {
        State from = State::Idle;
        State to = State::Idle;
        // Launch, Retry: the call that arrived is the launch's (its reply
        // held until the launch ends), or answered at once.
        bool holdCall = false;
        std::optional<Answer> answerCall;
        // The held call is answered now.
        std::optional<Answer> answerHeld;
        // The work to do, in this order: call off, then begin.
        bool callOffFetch = false;
        bool callOffPages = false;
        bool callOffSound = false;
        bool beginFetch = false;
        bool beginBanks = false;
        bool beginPages = false;
        bool beginSound = false;
        // Put the game in place now that the sound has its outcome (running:
        // the game; not: the screen saying there is no sound); the controller
        // then sends Shown or NotShown.
        bool startGame = false;
        bool withSound = false;
        // The wait for the waiting screen starts afresh (it is stopped in
        // any state that has none).
        bool startWait = false;
        // The lesson's files could not be fetched: the window says so, with
        // Try again.
        bool fetchFailed = false;
        // The screen changed: `screen` is what shows now.
        bool screenChanged = false;
        Screen screen = Screen::None;
        // The launch's work is over: whatever it held is let go.
        bool release = false;
        // What happened, one line each, for the log.
        std::vector<std::string> lines;
    };

    // How long a wait of a launch may last before its waiting screen shows.
    static constexpr unsigned kWaitScreenAfterMs = 400;

    Step handle(const Event& event);

    State state() const { return m_state; }
    // What shows: the screen of the state, or, in a wait whose own screen
    // does not show yet, the screen of the wait before it, which stays.
    Screen screen() const;
    // A launch is under way (fetching, awaiting the banks, the pages or the sound, starting).
    bool pending() const { return pendingIn(m_state); }
    // The wait for the waiting screen runs.
    bool waits() const
    {
        return m_state == State::Fetching || m_state == State::Banks || m_state == State::Pages
            || m_state == State::Sound;
    }

    // The screen a state shows of its own.
    static Screen screenOf(State state);
    static bool pendingIn(State state);
    static const char* nameOf(State state);
    static const char* nameOf(Event::Kind kind);

private:
    void go(State to, Step& step);
    // The next wait of the launch: its screen does not show yet, the one
    // before it stays.
    void nextWait(State to, Step& step);
    void launch(const Event& event, Step& step);
    void take(const Event& event, bool inCall, Step& step);
    void callOff(Answer answer, const char* why, Step& step);

    State m_state = State::Idle;
    // The launch under way: its caller's name for lines, what it needs, and
    // whether the call that took it is still being made (a launch that ends
    // within it held no press back: nothing waits to be refused).
    std::string m_who;
    Needs m_needs = Needs::Sound;
    bool m_inCall = false;
    // The waiting screen of an earlier wait of this launch, which stays
    // over the page until the wait under way shows its own.
    Screen m_carried = Screen::None;
};
