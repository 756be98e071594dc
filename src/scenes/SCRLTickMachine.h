// The score game's frame tick as a state walk: every 0.01 s it takes what
// the audio thread handed over (the end of a take, a loop pass, evaluation
// reports), follows the player's beat, and steps the scene's states (reset
// pending, playing, idle, options open, end of take), submitting a finished
// take when the launch allows it. The tick that takes the end of a take
// moves the view past the pages and shows the result screen at once. What it shows and moves goes through
// TickHost, which the scene implements over its navigator, presentation
// layer and widgets (and tests implement with fakes).
//
// Threads: main thread only. The audio thread talks to it solely through
// the TakeHandOver it is given.
#pragma once

#include "SCRLSceneState.h"
#include "SCRLTakeHandOver.h"

#include <cstdint>
#include <vector>

namespace scrl {

// A view position in score units: x < 0 reveals the options panel on the
// left, y grows downward through the column of pages.
struct ViewPoint {
    float x = 0.0f;
    float y = 0.0f;
};

class TickHost {
public:
    virtual ~TickHost() = default;

    // The director shows the game's own scene (else the tick does nothing).
    virtual bool gameSceneShown() = 0;
    virtual double currentBeat() = 0;
    // How many controls have put the player on a beat of their own so far
    // (VLSynthPlayer::controlMoves): a beat read with the same count as an
    // earlier one was reached by playing from it.
    virtual uint32_t playerMoves() = 0;
    virtual ViewPoint viewPosition() = 0;
    virtual void scrollScoreTo(float x, float y) = 0;
    // The largest view y of the page column.
    virtual float maxScroll() = 0;

    // The navigator follows the beat, scrolling for `ticks` ticks of 0.01 s,
    // and the input level is shown; returns the view position the navigator
    // wants for the current note.
    virtual ViewPoint followBeat(double beat, float ticks) = 0;
    // Animations stepped for `ticks` ticks; progress slider, cursor and
    // volume display at the beat.
    virtual void showPosition(double beat, float ticks) = 0;
    // The range brackets, and the message line hidden.
    virtual void showRange() = 0;
    // Count-in digit in the message line (above 0), or the message line
    // emptied (0: the count is over or has not begun).
    virtual void showCountInDigit(int digit) = 0;
    // The count-in has ended and the music has come in, at the beat.
    virtual void musicCameIn(double beat) = 0;

    // The player, the evaluator and the cursor to the loop's start (a
    // control put the player outside the loop's range once the music has
    // come in).
    virtual void seekToLoopStart() = 0;
    // The sequencer's loop came round: the player and the evaluator are back
    // at the loop's start already; the cursor follows them there, and the
    // running mark of the pass that ended goes.
    virtual void loopCameRound(double loopStartBeat) = 0;
    // The navigator's scroll target becomes y (the view was put there).
    virtual void setScrollTarget(float y) = 0;
    // The sequencer stops looping (the scene's loop is off, so a take must
    // run on to its end).
    virtual void clearSequencerLoop() = 0;
    virtual void showControls(bool active, bool playing, bool optionsOpen) = 0;
    virtual void showAccuracy(int hits, int count, double meanScore) = 0;
    // The end-of-take controls work even though the launch disabled the
    // panel (a take that is not submitted by itself must still be left).
    virtual void enableRootPanel() = 0;

    // The countdown clock.
    virtual bool clockRunning() = 0;
    virtual double clockRemaining() = 0;
    virtual void showCountdown() = 0;
    virtual void clockExpired() = 0;

    // Submits the take; the tick is not run again until the next load.
    virtual void submitResults() = 0;

    // Evaluation reports, on the main thread. onsetResult receives the
    // result to store (a result of 0, not played, arrives as -1).
    virtual void noteStarted(int noteId) = 0;
    virtual void onsetResult(int noteId, int storedResult) = 0;
    virtual void pitchResult(int noteId, bool correct) = 0;
};

// The scene's flags and take results that the walk reads and writes
// (main thread), bound to where they are kept: the scene's own fields, or
// a TakeFields in tests. Operations the tick calls back (playback started
// by the countdown, say) change the same fields.
struct TakeState {
    bool& viewReady;
    bool& loading;
    bool& playing;
    bool& finished;
    bool& optionsShown;
    bool& resultsShown;
    bool& submitRequested;
    bool& touchPressed;
    bool& tickScheduled;  // cleared by the submission
    float& scrollVelocity;
    // The view follows the navigator's target in every state (set by seeks
    // and pauses, cleared when the user drags the view and when a take ends).
    bool& followCursor;
    bool& loopEnabled;
    int& loopStartBeat;
    int& loopEndBeat;
    int& countInStartBeat;
    double& countInEndBeat;  // where the music comes in
    int& countdownSeconds;  // launch option; above 0 the clock starts playback
    int& autoSubmit;        // launch option; above 0 a finished take is submitted
    // The take's results as the last end of take handed them over.
    std::vector<NoteResult>& results;
    int& hitCount;
    double& meanScore;
    uint32_t& lastTake;  // the take the results belong to
};

// Storage for a TakeState of its own.
struct TakeFields {
    bool viewReady = false;
    bool loading = false;
    bool playing = false;
    bool finished = false;
    bool optionsShown = false;
    bool resultsShown = false;
    bool submitRequested = false;
    bool touchPressed = false;
    bool tickScheduled = false;
    float scrollVelocity = 0.0f;
    bool followCursor = false;
    bool loopEnabled = false;
    int loopStartBeat = 0;
    int loopEndBeat = 0;
    int countInStartBeat = 0;
    double countInEndBeat = 0.0;
    int countdownSeconds = -1;
    int autoSubmit = -1;
    std::vector<NoteResult> results;
    int hitCount = 0;
    double meanScore = 0.0;
    uint32_t lastTake = 0;

    TakeState bind()
    {
        return {viewReady,        loading,        playing,          finished,      optionsShown,
                resultsShown,     submitRequested, touchPressed,    tickScheduled, scrollVelocity,
                followCursor,     loopEnabled,    loopStartBeat,    loopEndBeat,   countInStartBeat,
                countInEndBeat,   countdownSeconds, autoSubmit,     results,       hitCount,
                meanScore,        lastTake};
    }
};

// The tick is scheduled every 0.01 s, and every step of the view and of the
// display is given per tick of that length; but the engine runs a schedule
// at most once per frame, so a tick may stand for much more time (a slow
// machine draws 10 frames a second) or, from a fast frame, a little more.
// Each step is therefore scaled by the ticks that really passed: the time
// since the last tick over 0.01 s, at most kMaxTicksPerFrame (a stall of
// seconds moves the view as a quarter of a second would).
inline constexpr float kTickSeconds = 0.01f;
inline constexpr float kMaxTicksPerFrame = 25.0f;

// The ticks of 0.01 s an elapsed time stands for, within 0 and
// kMaxTicksPerFrame.
float ticksFor(float elapsedSeconds);

// How far before the loop's end the cursor stops, in beats.
inline constexpr double kLoopEndMargin = 1e-3;

// The beat the cursor and the position slider show for the player's beat:
// while a loop runs (end after start), never the loop's end or beyond, but
// just before it. The sequencer goes back to the loop's start at the end's
// own sample, but a beat on the end can still be read: the stretch of a
// block before the end has been played and the pass that goes round has not
// run yet (or a block ended right on it). A beat past the end is one a
// control has put the player on (a seek not yet carried out), or a loop set
// or moved behind the beat, which the sequencer's next pass takes round.
// Meanwhile the cursor waits inside the loop instead of stepping into the
// next bar.
double shownBeat(double beat, bool looping, int loopStartBeat, int loopEndBeat);

class TickMachine {
public:
    TickMachine(TakeHandOver& handOver, const TakeState& state) : handOver_(handOver), state_(state) {}

    // Takes an end of take the audio thread handed over, if any: the
    // results, and playing off, finished on, the submit request as the take
    // ended. The tick does it first, and every transport operation before it
    // changes the flags, so no end of take falls between them. Inside the
    // tick (a transport operation the tick calls) it takes nothing: an end
    // reported since the tick began waits for the next tick, so the state
    // the tick chose and the flags it clears stay one step.
    bool collectEnd();

    // One tick (the scheduled update), elapsedSeconds after the last.
    void tick(TickHost& host, float elapsedSeconds = kTickSeconds);

    int currentState() const;
    // The state the last tick worked in; -1 when it returned before
    // choosing one (tick not scheduled, another scene shown).
    int lastTickState() const { return lastTickState_; }

    // The scroll of the view by (dx, dy), y kept within 0 .. maxScroll + 100.
    static void scrollBy(TickHost& host, float dx, float dy);
    // The view's y brought to the navigator's target (x unchanged).
    static void followTarget(TickHost& host, const ViewPoint& target);

private:
    void drainEvaluation(TickHost& host);
    bool takeEnd();
    // The count-in's digits show no more (the music came in).
    void endCountIn();
    // A count-in is under way: its range is open until the music comes in.
    bool countingIn() const;
    void walk(TickHost& host, float ticks);
    // A flick's glide over the ticks: the velocity's distance each tick,
    // the velocity 1 nearer 0 after each, until it is 1 or less.
    void glide(TickHost& host, float ticks);

    TakeHandOver& handOver_;
    TakeState state_;
    int lastTickState_ = -1;
    bool ticking_ = false;
    // The loop's range as the tick last saw it on (watched false while the
    // loop is off or a count-in runs), and the player's moves count when the
    // music was last seen inside it or when it was set.
    bool loopWatched_ = false;
    int watchedLoopStart_ = 0;
    int watchedLoopEnd_ = 0;
    uint32_t movesInLoop_ = 0;
};

} // namespace scrl
