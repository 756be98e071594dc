#pragma once
// What the window does between the player and the lesson site, as one
// state machine: the site's pages on their way (the start, a page the site
// is slow to answer, a page that failed, Try again), a game the display
// cannot show (no OpenGL picture), a take's results
// handed over to the site (posted, held until the site has them, sent again
// on Send again), a lesson whose files could not be fetched (Try again
// launches it again), every load the application asks for, the page call that
// waits for the home page, and when the game's last picture gives way to
// the page it was left for, and when a waiting page gives way to the page
// of the site it waited for. For every state and every event it says the
// next state, the application's own page shown in it (WindowPages.h, with
// its buttons), and what the web view's controller is to do: post the
// take, load an address, turn a navigation or an answer away, let go of the
// take, run the waiting page call, look whether the view's loads have
// ended, watch for the view's first paint of its page, hide the game's
// view, and which wait runs.
//
// The rules it keeps, which SiteHandOverTest walks over every state and
// event:
//   - in every state but the settled ones (nothing of the application's
//     own shows; the window is gone) a button of its page or a wait leads
//     on; a page without a button shows only while a wait runs, and the
//     wait's end leads to a page with a button, or to a wait that does;
//   - a take is let go only when the site answered its post with a page, a
//     204 or an attachment, or a 301, 302 or 303 (whatever became of its
//     target), or when the player gave it up (Back to the lessons);
//   - a take is posted again only on Send again, and a take that never
//     went out is never left on a page whose only way on drops it;
//   - no state waits for an event the web engine may never send: a load
//     the engine may leave unanswered for ever (a redirect's target, a
//     page the site holds, the page posting a take that another load
//     silently replaced) is waited for with a wait, and the end of the
//     page's process leads to a page with a button;
//   - the page that posts a take (the carrier) is never uncovered, and no
//     load the application asks for replaces it while the take is on its
//     way;
//   - the game's last picture never hides a page that asks the player
//     what to do;
//   - a waiting page, or a failure page whose Try again is loading, never
//     uncovers a page of the site that has committed but drawn nothing yet
//     (the view would show the window's bare background): it stays until
//     that page has painted, or its wait ends. The view is asked to say so
//     from the commit on (once the page's document is parsed, whatever its
//     pictures, fonts and scripts still loading), and again when the
//     page's load has ended.
//
// Pure: no GTK, no WebKit, no I/O; the time of day comes from a clock that
// tests may replace. Threads: one thread at a time (the main thread).

#include "WindowPages.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class SiteHandOver {
public:
    enum class State {
        // No page of the application's own; nothing of its own waits (the
        // site's page shows, or the view rests).
        Settled,
        // A page of the site is on its way, not 3 s yet: the view still shows
        // what it showed.
        Loading,
        // The lessons asked for (at start, Back to the lessons): "Waiting for
        // HOST…", no button, for 3 s.
        Starting,
        // A page the site has not answered within 3 s: the waiting page with
        // "Back to the lessons", its load going on.
        Waiting,
        // The page a waiting page (Starting, Waiting, TakeArrived) waited
        // for, or the page Try again loads (Retrying), has committed, but
        // the view paints a new page only some time after (its first frame
        // may take a second, during which it shows nothing at all): the
        // page shown stays as it was until the view says the page has
        // painted, for 5 s at most.
        Painting,
        // A page that could not be loaded: "Try again", "Back to the lessons".
        PageFailed,
        // The answer to a form's post could not be loaded: only "Back to the
        // lessons" (the form is not sent again).
        FormPostFailed,
        // Try again pressed: the page that failed, its button saying "Trying
        // again…", until the page's load fails, or it commits and has
        // painted (Painting).
        Retrying,
        // A game or the tuner was asked for on a display that gives no
        // OpenGL picture: the page saying so, with "Back to the lessons".
        NoPicture,
        // A lesson launched from the page whose files could not be fetched:
        // the page saying so, why, "Try again" (the launch again) and "Back
        // to the lessons".
        LessonNotFetched,
        // A take on its way: the page that posts it is asked for, has shown,
        // or has posted it (the site's answer awaited). "Sending your take…",
        // no button, for 20 s; then, once posted, the same with "Back to the
        // lessons" (a take not posted by then never went out: TakeNotSent).
        TakeCarrier,
        TakeCarrierShown,
        TakePosted,
        TakePostedLate,
        // The site answered the take's post with a redirect (301, 302, 303)
        // or a page: it has the take, which is let go, and the page it leads
        // to is awaited. No button, for 3 s; then the waiting page.
        TakeArrived,
        // A take the site has not stored, held with its page: "Send again",
        // "Back to the lessons". Not reached, or never gone out; sent but
        // unanswered (it may have arrived); refused with an error status.
        TakeNotSent,
        TakeMayHaveArrived,
        TakeRefused,
        // The window is gone: nothing happens any more.
        Closed,
    };
    static constexpr int kStateCount = static_cast<int>(State::Closed) + 1;

    // How the site answered a load of the main frame (its response).
    enum class Answer {
        Page,    // a page to show
        NoPage,  // 204 or 205, an attachment, a type the view does not show
        Error,   // an HTTP error status, 4xx or 5xx
    };
    // How a load of the main frame failed.
    enum class Failure {
        Cancelled,       // stopped, or replaced by the next load
        NoPage,          // turned away, a download, a plug-in's: no page to show
        NotReached,      // before the request reached the site
        MayHaveArrived,  // after the connection was made, before an answer
    };

    struct Event {
        enum class Kind {
            // The application.
            PostTake,      // address, body, lesson
            Load,          // address, post: the shell or a page's call asks for a page (a POST: an empty form)
            CallAsked,     // content (0: none), loading, home: a page call to run once the home page has loaded
            GameLeft,      // a game was left for a page: its last picture stays until that page shows
            GameShown,     // a game's view shows (a launch)
            GameHidden,    // the game's view was hidden at once
            NoPicture,     // reason: a launch found no OpenGL picture to draw in (the system's answer)
            NotFetched,    // lesson, detail (what), reason (why), address, post (tried again): a launch's files
                           // could not be fetched
            // The web view's main frame.
            Navigate,      // address, post: a navigation that is no redirect and no history step
            Redirect,      // address, post (a 307 or 308 keeps the post)
            HistoryStep,   // address, post: back or forward, or a form resubmitted
            Answer,        // answer, status, reason (words for "no page": "no content", ...)
            Started,       // address
            Committed,     // address ("about:blank": the engine's empty page)
            Finished,      // address, callPending, home
            Failed,        // address, failure, reason, detail
            ProcessEnded,  // address (the page that showed), reason
            Quiet,         // nothing loads any more
            Painted,       // the view's page has painted (frames drawn once its document was parsed)
            // The waits.
            SiteWait,      // 3 s, while the view still loads
            TakeWait,      // 20 s
            GameViewWait,  // 5 s: the game's picture has stayed as long as it may
            PaintWait,     // 5 s, then 20 s more: the page over a committed page has waited for its paint
            // The player.
            Retry,         // "Try again", "Send again"
            Back,          // "Back to the lessons"; at start too (address: the lessons, "" for none)
            Quit,          // Quit, or the window's close button
            WindowClosed,
        };
        Kind kind = Kind::Quiet;
        std::string address;
        bool post = false;
        Answer answer = Answer::Page;
        int status = 0;
        Failure failure = Failure::Cancelled;
        std::string reason;
        std::string detail;
        std::string body;
        std::string lesson;
        // A "vlone:" link's content the page call opens (CallAsked).
        int content = 0;
        // The view is loading (CallAsked); a page call waits (Finished).
        bool loading = false;
        bool callPending = false;
        // The lessons' address now (the server the switch selects; "" for
        // no lesson site), where a waiting page call is taken.
        std::string home;

        static Event postTake(std::string address, std::string body, std::string lesson);
        static Event load(std::string address, bool post);
        static Event callAsked(int content, bool loading, std::string home);
        static Event navigate(std::string address, bool post);
        static Event redirect(std::string address, bool post);
        static Event historyStep(std::string address, bool post);
        static Event answered(Answer answer, int status, std::string reason = {});
        static Event started(std::string address);
        static Event committed(std::string address);
        static Event finished(std::string address, bool callPending, std::string home);
        static Event failed(std::string address, Failure failure, std::string reason = {}, std::string detail = {});
        static Event processEnded(std::string address, std::string reason);
        static Event of(Kind kind);
        static Event back(std::string lessons);
        static Event noPicture(std::string systemAnswer);
        // A lesson's files could not be fetched: its title ("" when not
        // known), what of it ("its score", "page 2"), why, the address, and
        // whether this was the launch tried again.
        static Event notFetched(std::string lesson, std::string what, std::string why, std::string address,
                                bool triedAgain);
    };

    // The wait that runs in a state; the game's picture has a wait of its
    // own while it stays.
    enum class Wait { None, Site, Take, Paint };
    static constexpr unsigned kSiteWaitMs = 3000;
    static constexpr unsigned kTakeWaitMs = 20000;
    static constexpr unsigned kPaintWaitMs = 5000;
    // Once the page's paint has not been said within kPaintWaitMs, the page
    // over it stays until the window has drawn the page, this long more at
    // most.
    static constexpr unsigned kPaintDrawnWaitMs = 20000;
    static constexpr unsigned kGameViewWaitMs = 5000;

    // What one event does.
    struct Step {
        State from = State::Settled;
        State to = State::Settled;
        // The page to show changed: `page` is the page now (none: the
        // application's page goes).
        bool pageChanged = false;
        std::optional<WindowPage> page;
        // The navigation or the answer the event stands for is turned away.
        bool turnAway = false;
        // Load the page that posts the take held (take()).
        bool postTake = false;
        // An address to load ("" none), as a POST of an empty form when
        // `loadPost`; for Back with no lesson site, the page saying none is
        // configured.
        std::string load;
        bool loadPost = false;
        bool loadNoSitePage = false;
        // Launch the lesson that could not be fetched again (Try again).
        bool relaunch = false;
        // Run the page call that waits for the home page (if one does).
        bool runCall = false;
        // The view's page has committed, or loaded: send Painted once its
        // document is parsed and it has drawn frames of it (a watch asked
        // for again replaces the one running).
        bool watchPaint = false;
        // Send Painted once the window has drawn the view's page where the
        // page over it stands (the page's own word on its paint is late).
        bool awaitDrawn = false;
        // The game's last picture stays over the window, taking no input:
        // its wait starts. The game's view gives way now: it hides.
        bool holdGameView = false;
        bool revealPage = false;
        // The take held before is let go (the site has it, or the player
        // gave it up).
        bool letGo = false;
        // Once the view's signals are through: when nothing loads any
        // more, send Quiet.
        bool checkQuiet = false;
        // Ask the player before quitting (a take is held): quitQuestion()
        // says what to ask.
        bool askBeforeQuit = false;
        // The state's wait starts afresh (else one that runs goes on).
        bool restartWait = false;
        // What happened, one line each, for the log.
        std::vector<std::string> lines;
    };

    SiteHandOver();

    Step handle(const Event& event);

    // Two machines in the same state holding the same data (whatever their
    // clocks): every event then does the same to both.
    bool operator==(const SiteHandOver& other) const;

    State state() const { return m_state; }
    // A page of the application's own shows in the state.
    bool showsPage() const { return m_state != State::Settled && m_state != State::Loading && m_state != State::Closed; }
    // A take the site has not stored: on its way, or held with its page.
    bool holdsTake() const { return holds(m_state); }
    // The application's own page shown in the state (none: nothing of its
    // own shows).
    const std::optional<WindowPage>& page() const { return m_page; }
    // The take held, as posted (valid while holdsTake()).
    const std::string& takeAddress() const { return m_take.address; }
    const std::string& takeBody() const { return m_take.body; }
    // The content a "vlone:" link asked for while a take was held (0:
    // none); cleared once the home page has opened it.
    int waitingContent() const { return m_waitingContent; }
    // The game's last picture stays over the window until the page it was
    // left for shows.
    bool holdsGameView() const { return m_gameViewHeld; }
    // Painting, and the page's paint was not said within kPaintWaitMs: the
    // wait that runs is kPaintDrawnWaitMs.
    bool paintLate() const { return m_paintLate; }
    // The question to ask before quitting, true to where the take held
    // stands; none while no take is held.
    std::optional<QuitQuestion> quitQuestion() const { return quitQuestionOf(m_state); }
    static std::optional<QuitQuestion> quitQuestionOf(State state);
    // An address the take was posted to (as given, as the engine made it,
    // or where a 307 or 308 sent it on), or one of them moved from http to
    // https.
    bool isTakeAddress(const std::string& address) const;

    // The time of day a retry's failure is noted with ("14:02:31").
    void setClock(std::function<std::string()> clock) { m_clock = std::move(clock); }

    static Wait waitOf(State state);
    static bool holds(State state);
    static bool choice(State state);
    static const char* nameOf(State state);
    static const char* nameOf(Event::Kind kind);
    // The address of the page that posts a take, at an origin: it is handed
    // to the view as text and never asked of a server.
    static std::string carrierAddressAt(const std::string& origin);
    static bool isCarrierAddress(const std::string& address);
    // Two addresses of one resource: equal but for their fragments, scheme
    // and host compared without case.
    static bool sameAddress(const std::string& a, const std::string& b);
    // The lesson site's home page: the lower-cased address ends with
    // "home.php", or is the lessons' address last gone back to.
    bool isHomeAddress(const std::string& address) const;

private:
    struct Take {
        std::string address;
        std::string body;
        std::string lesson;

        bool operator==(const Take&) const = default;
    };

    void go(State to, Step& step);
    void noteView(const Event& event);
    void callAsked(const Event& event, Step& step);
    void loadAsked(const Event& event, Step& step);
    void giveWayIfShown(const Event& event, bool pageCommitted, Step& step);
    void handleTakeOnItsWay(const Event& event, Step& step);
    void handleTakeHeld(const Event& event, Step& step);
    void handleWithoutTake(const Event& event, Step& step);
    void pageFailed(const std::string& address, const std::string& reason, const std::string& detail, Step& step,
                    bool printLine = true);
    void takeFailed(State to, const std::string& reason, const std::string& detail, int status, Step& step,
                    const std::string& failedAt = {});
    void takeNotGoneOut(const std::string& why, Step& step);
    void redirectNotFollowed(const Event& event, Step& step);
    void backToLessons(const std::string& lessons, Step& step);
    void letGo(Step& step);
    void noteNavigation(const Event& event);
    bool refusesHistoryStep(const Event& event, Step& step) const;
    void rememberTakeAddress(const std::string& address);
    TakeOnPage takeOnPageOf(const Take& take) const;
    std::optional<WindowPage> pageOfState() const;

    State m_state = State::Settled;
    std::function<std::string()> m_clock;
    // The page of the state, as last built.
    std::optional<WindowPage> m_page;

    // The take held (while holds(m_state)); the one the site just took
    // (TakeArrived, and the wait or the failure after it), for its page.
    Take m_take;
    std::optional<Take> m_arrived;
    // Addresses takes were posted to (as given, and as the engine made
    // them): a history step never posts to them again.
    std::vector<std::string> m_takeAddresses;
    // The take is on its way again after Send again: its failure says when.
    bool m_sentAgain = false;
    // The take held went out to the site (its post was seen): a failure
    // says the site could not be reached, else that it never went out.
    bool m_wentOut = false;
    // Where the take's post failed, when that is not where it was posted
    // (a 307 or 308 sent it on): its page names that address.
    std::string m_takeFailedAt;
    // Why the display gives no picture (NoPicture), as the system said.
    std::string m_noPictureAnswer;
    // The lesson that could not be fetched (LessonNotFetched), as its page
    // tells it.
    LessonNotFetched m_notFetched;

    // The lessons' address last gone back to; the address of the load
    // waited for; the last navigation that posted a form.
    std::string m_lessons;
    std::string m_waitAddress;
    std::string m_lastPostAddress;

    // The failure shown: the address that failed, why, the status that
    // refused a take, and when a retry failed ("" for no retry).
    std::string m_failedAddress;
    std::string m_reason;
    std::string m_detail;
    int m_status = 0;
    std::string m_triedAgainAt;

    int m_waitingContent = 0;

    // What the view shows and does: a page (not the one posting a take)
    // has committed since its web process last ended; the address its
    // load in progress started for; that load failed.
    bool m_pageBeneath = false;
    // The page that posts a take is the last page committed.
    bool m_carrierBeneath = false;
    std::string m_startedAddress;
    bool m_loadFailed = false;
    // The game's last picture stays over the window.
    bool m_gameViewHeld = false;
    bool m_paintLate = false;
};
