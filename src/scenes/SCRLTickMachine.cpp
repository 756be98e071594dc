#include "SCRLTickMachine.h"

#include "SCRLCountIn.h"

#include <algorithm>
#include <cmath>

namespace scrl {

namespace {
// Units the view moves per tick sliding the options panel in or out.
constexpr float kSlideStep = 20.0f;
// Sliding the options panel in ends at kOptionsSlideEnd (where 20-unit steps
// from 0 end), and the panel is open there; sliding it out ends at 0. The
// steps are scaled by the frame time, so the slide goes on to this end
// whatever the steps were: stopped at the first step past -270, the panel
// came to rest anywhere up to ten units short of it.
constexpr float kOptionsSlideEnd = -280.0f;
// The view may scroll this far past the end of the page column.
constexpr float kScrollMargin = 100.0f;
} // namespace

float ticksFor(float elapsedSeconds)
{
    if (!(elapsedSeconds > 0.0f))
        return 0.0f;
    return std::min(elapsedSeconds / kTickSeconds, kMaxTicksPerFrame);
}

double shownBeat(double beat, bool looping, int loopStartBeat, int loopEndBeat)
{
    if (!looping || loopEndBeat <= loopStartBeat || beat < loopEndBeat - kLoopEndMargin)
        return beat;
    return loopEndBeat - kLoopEndMargin;
}

bool TickMachine::collectEnd()
{
    return ticking_ ? false : takeEnd();
}

bool TickMachine::takeEnd()
{
    TakeEnd end;
    if (!handOver_.takeEnd(state_.results, end))
        return false;
    state_.playing = false;
    state_.finished = true;
    // The end of a take rolls the pages down; the view no longer follows.
    state_.followCursor = false;
    if (end.submitRequested)
        state_.submitRequested = true;
    state_.hitCount = end.hitCount;
    state_.meanScore = end.meanScore;
    state_.lastTake = end.take;
    return true;
}

int TickMachine::currentState() const
{
    SCRLSceneFlags flags;
    flags.viewReady = state_.viewReady;
    flags.loading = state_.loading;
    flags.finished = state_.finished;
    flags.playing = state_.playing;
    flags.optionsShown = state_.optionsShown;
    return sceneStateFor(flags);
}

void TickMachine::scrollBy(TickHost& host, float dx, float dy)
{
    ViewPoint p = host.viewPosition();
    p.x += dx;
    p.y += dy;
    const float bottom = host.maxScroll() + kScrollMargin;
    if (p.y < 0.0f)
        p.y = 0.0f;
    if (p.y > bottom)
        p.y = bottom;
    host.scrollScoreTo(p.x, p.y);
}

void TickMachine::followTarget(TickHost& host, const ViewPoint& target)
{
    scrollBy(host, 0.0f, target.y - host.viewPosition().y);
}

void TickMachine::drainEvaluation(TickHost& host)
{
    handOver_.drain([&](const EvaluationRecord& record) {
        switch (record.kind) {
        case EvaluationRecord::kNoteStarted:
            host.noteStarted(record.noteId);
            break;
        case EvaluationRecord::kOnset:
            // A stored result of 0 means "no result yet"; a note not played
            // is kept as -1.
            host.onsetResult(record.noteId, record.value == 0 ? -1 : record.value);
            break;
        case EvaluationRecord::kPitch:
            host.pitchResult(record.noteId, record.value != 0);
            break;
        default:
            break;
        }
    });
}

void TickMachine::tick(TickHost& host, float elapsedSeconds)
{
    lastTickState_ = -1;
    if (ticking_ || !state_.tickScheduled || !host.gameSceneShown())
        return;
    ticking_ = true;
    walk(host, ticksFor(elapsedSeconds));
    ticking_ = false;
}

void TickMachine::endCountIn()
{
    // An empty range: no beat shows a digit.
    state_.countInEndBeat = state_.countInStartBeat;
}

bool TickMachine::countingIn() const
{
    return countInUnderWay(state_.countInStartBeat, state_.countInEndBeat);
}

void TickMachine::glide(TickHost& host, float ticks)
{
    const float speed = std::fabs(state_.scrollVelocity);
    if (state_.touchPressed || speed <= 1.0f)
        return;
    // The velocity falls by 1 a tick, evenly within each tick, and the
    // glide ends when it is down to 1. Over f ticks from speed v the view
    // moves v f - f (f - 1) / 2: the sum v + (v - 1) + ... of the ticks for
    // a whole f, and additive, so any split of the time into frames ends at
    // the same place.
    const float f = std::min(ticks, speed - 1.0f);
    const float distance = speed * f - f * (f - 1.0f) / 2.0f;
    const float sign = state_.scrollVelocity > 0.0f ? 1.0f : -1.0f;
    scrollBy(host, 0.0f, sign * distance);
    state_.scrollVelocity = sign * (speed - f);
}

void TickMachine::walk(TickHost& host, float ticks)
{
    // What the audio thread handed over comes first, so that the state
    // chosen below already counts an end of take reported since the last tick.
    takeEnd();
    if (handOver_.takeLoopWrap()) {
        // A count-in ends before any loop pass: its digits do not come back
        // with the beats they stood on.
        endCountIn();
        // The sequencer went back itself, at the loop's end: the picture
        // only follows (a seek here would start the pass over and sound its
        // first notes twice). It follows too when the scene's loop is off by
        // now: the loop unticked in the block that went round plays once
        // more, and the cursor goes back with it.
        host.loopCameRound(state_.loopStartBeat);
        // A loop pass with the scene's loop off: the sequencer must not loop
        // on, or it would never report the end of the take.
        if (!state_.loopEnabled)
            host.clearSequencerLoop();
    }

    const double beat = host.currentBeat();
    const bool looping = state_.loopEnabled && state_.playing;
    const double shown = shownBeat(beat, looping, state_.loopStartBeat, state_.loopEndBeat);
    const ViewPoint view = host.viewPosition();
    const ViewPoint target = host.followBeat(shown, ticks);
    const float slide = kSlideStep * ticks;

    if (state_.countdownSeconds > 0 && host.clockRemaining() < 0.0)
        host.clockExpired();

    host.showPosition(shown, ticks);
    // The marks start at the cursor just set.
    drainEvaluation(host);
    host.showRange();

    lastTickState_ = currentState();
    switch (lastTickState_) {
    case kSCRLStateLoading:
        return;
    case kSCRLStateResetPending:
        state_.viewReady = true;
        host.scrollScoreTo(0.0f, 0.0f);
        // The navigator goes on from the view's new place, so a view that
        // follows it does not jump back to where the last take left it.
        host.setScrollTarget(0.0f);
        state_.resultsShown = false;
        state_.finished = false;
        break;
    case kSCRLStatePlaying: {
        if (view.x < 0.0f)
            scrollBy(host, std::min(slide, -view.x), 0.0f);
        host.scrollScoreTo(target.x, target.y);
        scrollBy(host, 0.0f, 0.0f);
        // The beat is read again: a take the countdown started in this tick
        // has just moved the player back to its count-in.
        const double now = host.currentBeat();
        // Once the music has come in the count-in is over: its digits show
        // no more, when a loop brings the player back over their beats too.
        if (now >= state_.countInEndBeat) {
            if (countingIn())
                host.musicCameIn(now);
            endCountIn();
        }
        // The loop's range holds the music only: a count-in stands before
        // the loop's start (or before the resume point inside the loop) and
        // is heard and seen whole; from where the music comes in, a beat
        // before the loop's start (Back, a start or a loop set ahead of the
        // music: playing never leads there) goes to its start, and so does
        // a beat past its end that a control put the player on (Next, a
        // seek), where the music goes on with no count-in. The sequencer
        // goes round by itself at the loop's end, so a beat past the end
        // reached by playing (no control since the music was last inside or
        // the loop was set: the end itself, read before the pass that goes
        // round; a loop set or moved behind the beat) is left to it: a seek
        // there would strike the pass's first notes twice.
        if (!countingIn() && state_.loopEnabled) {
            const uint32_t moves = host.playerMoves();
            if (!loopWatched_ || state_.loopStartBeat != watchedLoopStart_ || state_.loopEndBeat != watchedLoopEnd_) {
                // A loop ticked or moved: the controls before it do not count.
                loopWatched_ = true;
                watchedLoopStart_ = state_.loopStartBeat;
                watchedLoopEnd_ = state_.loopEndBeat;
                movesInLoop_ = moves;
            }
            if (now >= state_.loopStartBeat && now <= state_.loopEndBeat) {
                movesInLoop_ = moves;
            } else if (now < state_.loopStartBeat || moves != movesInLoop_) {
                host.seekToLoopStart();
                endCountIn();
            }
        } else {
            loopWatched_ = false;
        }
        host.showCountInDigit(countInDigit(now, state_.countInStartBeat, state_.countInEndBeat));
        state_.resultsShown = false;
        state_.finished = false;
        break;
    }
    case kSCRLStateIdle:
        if (view.x < 0.0f)
            scrollBy(host, std::min(slide, -view.x), 0.0f);
        if (state_.followCursor)
            followTarget(host, target);
        if (host.clockRunning())
            host.showCountdown();
        glide(host, ticks);
        if (state_.resultsShown) {
            host.showControls(false, false, false);
            host.enableRootPanel();
        }
        break;
    case kSCRLStateOptionsOpen:
        if (view.x > kOptionsSlideEnd)
            scrollBy(host, -std::min(slide, view.x - kOptionsSlideEnd), 0.0f);
        else
            host.showControls(true, false, true);
        if (state_.followCursor)
            followTarget(host, target);
        if (host.clockRunning())
            host.showCountdown();
        break;
    case kSCRLStateFinished: {
        // The view goes past the end of the pages at once and the result
        // screen shows in the same tick: rolling down through the rest of
        // the last page would show frames of blank paper before it.
        const float bottom = host.maxScroll() + kScrollMargin;
        if (bottom > view.y)
            scrollBy(host, 0.0f, bottom - view.y);
        // A take this tick submits by itself (below) is left for its result
        // page: no end-of-take controls to press while it goes out.
        if (state_.submitRequested && state_.autoSubmit > 0)
            break;
        host.showAccuracy(state_.hitCount, static_cast<int>(state_.results.size()), state_.meanScore);
        state_.resultsShown = true;
        state_.playing = false;
        state_.finished = false;
        host.showControls(false, false, false);
        // Still ticking, so the take was not submitted by itself: its
        // end-of-take controls must work whatever the launch disabled.
        host.enableRootPanel();
        break;
    }
    default:
        break;
    }

    if (state_.submitRequested && state_.autoSubmit > 0) {
        state_.submitRequested = false;
        state_.tickScheduled = false;
        host.submitResults();
    }
}

} // namespace scrl
