// The score game's transport, count-in and countdown clock, the sequencer
// and evaluator callbacks, the frame tick with its view scrolling, and the
// submission of a take's results.
//
// Threads: the audio-thread callbacks (playbackFinished, loopWrapped and the
// four evaluation reports) only record into takeHandOver; everything else
// runs on the main thread, and the tick acts on what was recorded.
#include "SCRLScene.h"

#include "SCRLBackgroundWorker.h"
#include "SCRLCountIn.h"
#include "SCRLCountdownClock.h"
#include "SCRLDynamicLayer.h"
#include "SCRLGameTimeTrack.h"
#include "SCRLLessonLoader.h"
#include "SCRLNavigator.h"
#include "SCRLPresentationLayer.h"
#include "SCRLResultSubmission.h"
#include "SCRLSynthGlue.h"
#include "SCRLTakeAudioSide.h"
#include "SCRLTickMachine.h"

#include "CCCamera.h"
#include "CCDirector.h"
#include "JexBorderPanel.h"
#include "JexButtonImaged.h"
#include "JexLabel.h"
#include "JexScaledSlider.h"
#include "JexToggleButton.h"
#include "LayoutNote.h"
#include "MusicUtils.h"
#include "ScoreLayout.h"
#include "VLAudioEngine.h"
#include "VLGameListener.h"
#include "VLNoSoundLayer.h"
#include "VLSynthPlayer.h"
#include "WFBackgroundWorker.h"
#include "WFClock.h"
#include "WFLessonSite.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCHost.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace engine2d;

namespace {

// The message line's font size for the lesson's title (count-in and
// countdown digits are larger).
constexpr int kMessageFontSize = 36;

// Where a start resumes playback, and the note it resumes at, whose meter
// the count-in counts in; found is false when there is no note to resume at
// (none sounds at the position and none follows).
struct ResumePoint {
    bool found = false;
    double beat = 0.0;
    VLMessage note;
};

// The events a take may resume at: those of the part being judged, the
// reference voice's track (loading puts the accompaniment and the metronome
// on their own tracks of the same event list); every track's but the
// clicks when the part has no note at all (nothing of it to play, the
// accompaniment alone).
struct ResumeTrack {
    int track = kReferenceTrack;  // -1: any

    bool event(const VLMessage& m) const
    {
        return m.instrument != kMetronomeInstrument && (track < 0 || m.track == track);
    }
    // A note has a pitch; pitch 0 is a rest or a tempo or meter carrier.
    bool note(const VLMessage& m) const { return event(m) && m.pitch > 0; }

    static ResumeTrack of(const std::vector<VLMessage>& events)
    {
        const ResumeTrack judged;
        const bool hasNote =
            std::any_of(events.begin(), events.end(), [&](const VLMessage& m) { return judged.note(m); });
        return hasNote ? judged : ResumeTrack{-1};
    }
};

// The first event at or after the beat.
size_t firstEventFrom(const std::vector<VLMessage>& events, double beat)
{
    const auto first = std::lower_bound(events.begin(), events.end(), beat,
                                        [](const VLMessage& m, double b) { return m.beat < b; });
    return static_cast<size_t>(first - events.begin());
}

// Where a take resumes, from the player's position `here` (where Play left
// it: the event before the cursor's) and the cursor's beat. Only notes of
// the part (see ResumeTrack) are resumed at: the take comes in on a note the
// player plays, never on one of the accompaniment, and never on a rest or a
// carrier.
// - A note of the part starting at the cursor (put there by Next, Back or
//   the slider, which read back a hair off the note's start as a seek lands
//   on a whole sample): that note, never the one ending there, which the
//   position before the cursor would find first.
// - The part's next event, when a note of the part starts there (playback
//   resumes at the next note rather than in a gap).
// - In a rest of the part (or past its last event): the part's note
//   sounding at the position, from its start (the latest to start when
//   several sound, so the take goes back no further than it must), so that
//   a note followed by a rest, or the last note, is heard whole; else the
//   part's note ending at the cursor, unless one starts there; else the
//   part's next note.
// A position a hair past an event's beat counts as that beat: a seek lands
// up to a sample past the beat sought. So does the cursor's beat at a
// note's end: a cursor up to kResumeSlack past the end of a note followed
// by a rest (where the player's position is already past the rest's start)
// plays that note, as the end itself does.
ResumePoint resumePoint(const std::vector<VLMessage>& events, const ResumeTrack& part, double here, double cursor)
{
    const size_t count = events.size();
    const size_t start = firstEventFrom(events, here - scrl::kResumeSlack);
    ResumePoint resume;
    auto resumeAt = [&](const VLMessage& m) {
        resume.found = true;
        resume.beat = m.beat;
        resume.note = m;
    };
    for (size_t i = firstEventFrom(events, cursor - scrl::kResumeSlack);
         i < count && events[i].beat <= cursor + scrl::kResumeSlack; ++i) {
        if (part.note(events[i])) {
            resumeAt(events[i]);
            return resume;
        }
    }
    for (size_t i = start; i < count; ++i) {
        if (!part.event(events[i]))
            continue;
        // Whatever order the part's voices have at that beat: a rest of one
        // voice does not hide a note of another starting with it.
        for (size_t k = i; k < count && events[k].beat <= events[i].beat; ++k) {
            if (part.note(events[k])) {
                resumeAt(events[k]);
                return resume;
            }
        }
        break;
    }
    // Backwards from the position: the first found starts latest.
    for (size_t i = start; i-- > 0;) {
        const VLMessage& m = events[i];
        if (part.note(m) && here + scrl::kResumeSlack < m.beat + m.lengthBeats) {
            resumeAt(m);
            return resume;
        }
    }
    size_t next = start;
    while (next < count && !part.note(events[next]))
        ++next;
    // A note starting at the cursor sounds there; else the note ending there.
    if (next == count || events[next].beat > cursor + scrl::kResumeSlack) {
        for (size_t i = start; i-- > 0;) {
            const VLMessage& m = events[i];
            if (part.note(m) && std::abs(m.beat + m.lengthBeats - cursor) <= scrl::kResumeSlack) {
                resumeAt(m);
                return resume;
            }
        }
    }
    if (next < count) {
        resumeAt(events[next]);
        return resume;
    }
    // Nothing to resume at (past the part's last note): the list's last
    // event, as ever.
    if (count > 0) {
        resume.beat = events.back().beat;
        resume.note = events.back();
    }
    return resume;
}

// Where a take resumes while a loop runs over [loopStart, loopEnd): the
// resume point when it lies inside the loop; otherwise (the cursor before
// the loop's start or at or after its end, or a note sounding at the loop's
// start that began before it) the loop's first note, the part's first note
// at or after its start. The count-in then stands before that point, and
// the take comes in inside the loop, where its range holds the music.
// Without a note of the part inside the loop, the count-in leads to the
// loop's start.
ResumePoint loopResumePoint(const std::vector<VLMessage>& events, const ResumeTrack& part, double here, double cursor,
                            int loopStart, int loopEnd)
{
    const ResumePoint resume = resumePoint(events, part, here, cursor);
    const double from = loopStart - scrl::kResumeSlack;
    if (resume.found && resume.beat >= from && resume.beat < loopEnd)
        return resume;
    ResumePoint first;
    const size_t start = firstEventFrom(events, from);
    for (size_t i = start; i < events.size() && events[i].beat < loopEnd; ++i) {
        if (part.note(events[i])) {
            first.found = true;
            first.beat = events[i].beat;
            first.note = events[i];
            return first;
        }
    }
    first.beat = loopStart;
    if (start < events.size())
        first.note = events[start];
    else if (!events.empty())
        first.note = events.back();
    return first;
}

// Whether a take started at the beat has nothing left to play: from the
// score's end on (where its last note or rest ends), and, when the score
// ends on a rest, from a hair past the last note's end (no note sounds there
// and none follows). A beat up to kResumeSlack past the last note's end
// counts as that end, where the note before a rest is played, as inside a
// piece. Without notes there is nothing to end.
bool nothingLeftToPlay(const VLSynthPlayer& player, double beat)
{
    const double lastNoteEnd = player.lastNoteEndBeat(kMetronomeInstrument);
    if (lastNoteEnd < 0.0)
        return false;
    double scoreEnd = lastNoteEnd;
    for (const VLMessage& m : player.events())
        if (m.instrument != kMetronomeInstrument)
            scoreEnd = std::max(scoreEnd, m.beat + std::max(m.lengthBeats, 0.0));
    return beat >= scoreEnd || beat > lastNoteEnd + scrl::kResumeSlack;
}

// The tick's calls on the scene, its navigator, presentation layer and
// widgets.
class SceneTickHost : public scrl::TickHost {
public:
    explicit SceneTickHost(SCRLScene& scene) : s(scene) {}

    bool gameSceneShown() override
    {
        return s.gameScene && CCDirector::sharedDirector()->getRunningScene() == s.gameScene;
    }
    double currentBeat() override { return s.currentBeat(); }
    uint32_t playerMoves() override { return VLSynthPlayer::getInstance()->controlMoves(); }
    scrl::ViewPoint viewPosition() override
    {
        const CCPoint p = s.viewPosition();
        return {p.x, p.y};
    }
    void scrollScoreTo(float x, float y) override { s.scrollScoreTo(x, y); }
    float maxScroll() override { return s.navigator ? s.navigator->getScoreHeight() : 0.0f; }

    scrl::ViewPoint followBeat(double beat, float ticks) override
    {
        // The cursor as it stood before the navigator moves.
        cursor = s.navigator->getCursorRect();
        s.navigator->update(beat, ticks);
        const NavigatorRect target = s.navigator->getScrollOffset();
        VLAudioEngine* engine = VLAudioEngine::getInstance();
        s.presentation->setInputLevel(engine->inputMeter());
        s.presentation->flashInputLevel(engine->peakDetected());
        return {static_cast<float>(target.rect.x), static_cast<float>(target.rect.y)};
    }
    void showPosition(double beat, float ticks) override
    {
        s.presentation->advance(ticks);
        if (s.progressSlider)
            s.progressSlider->setValue(static_cast<float>(beat));
        s.presentation->setCursor(cursor.rect.x, cursor.rect.y, cursor.rect.y + cursor.rect.h + 10, cursor.lineY);
    }
    void showRange() override
    {
        const ScoreLayout* layout = s.layout;
        if (s.rangeLimited && layout && !layout->notes.empty()) {
            const CCSize size = s.gameScene->getContentSize();
            const int width = static_cast<int>(size.width);
            const int count = static_cast<int>(layout->notes.size());
            if (s.rangeFirstNote >= 0 && s.rangeFirstNote < count) {
                const LayoutNote* first = layout->notes[static_cast<size_t>(s.rangeFirstNote)];
                bracket(*first, width, size.height, 0.0f, true);
            }
            if (s.rangeLastNote > count - 1)
                s.rangeLastNote = count - 1;
            if (s.rangeLastNote >= 0) {
                const LayoutNote* last = layout->notes[static_cast<size_t>(s.rangeLastNote)];
                bracket(*last, width, size.height, static_cast<float>(s.rangeEndBeat - s.rangeStartBeat), false);
            }
        }
        s.messageLabel->setOpacity(0);
    }
    void showCountInDigit(int digit) override
    {
        if (digit > 0) {
            const std::string text = intToText(digit);
            // A digit not shown in the frame before (a new one, or the
            // same one back after the line was hidden), said when it is set
            // for the next frame; the digit it replaces is said to go first
            // (the real-window tests judge their screens by these lines,
            // never by how fast they take them).
            const bool fresh = s.countInDigitShown != digit;
            s.messageLabel->setOpacity(255);
            s.messageLabel->setFontSize(48);
            s.messageLabel->setColor(ccc3(255, 0, 0));
            s.messageLabel->setText(text.c_str());
            if (fresh) {
                s.sayIfCountInDigitGone();
                std::printf("count-in digit %d shows at beat %.2f, clock %.3f s\n", digit, s.currentBeat(),
                            systemMonotonicSeconds());
                s.countInDigitShown = digit;
                // The frame this tick draws is the next one presented.
                CCHost* host = CCDirectorCaller::host();
                s.countInDigitFrame = (host ? host->framesFlushed() : 0) + 1;
                s.countInDigitOnScreen = false;
            }
            return;
        }
        // The count is over (or never began): its last digit goes.
        s.clearMessage();
    }
    void musicCameIn(double beat) override
    {
        // Where the game stands, for whoever reads the output (the
        // real-window tests set their screens beside this clock).
        std::printf("the music comes in at beat %.2f, clock %.3f s\n", beat, systemMonotonicSeconds());
    }
    void seekToLoopStart() override { s.seekToLoopStart(); }
    void loopCameRound(double loopStartBeat) override
    {
        s.navigator->seek(loopStartBeat);
        s.presentation->removeMarkRow(-1);
        // The cursor goes back with the sound.
        std::printf("loop pass: the cursor back at beat %.1f\n", loopStartBeat);
    }
    void clearSequencerLoop() override { s.applyLoop(false); }
    void setScrollTarget(float y) override { s.navigator->setScrollAmount(y); }
    void showControls(bool active, bool playing, bool optionsOpen) override
    {
        s.showControls(active, playing, optionsOpen);
    }
    void showAccuracy(int hits, int count, double meanScore) override
    {
        // When the take's end brought the result screen, for whoever reads
        // the output (the real-window tests judge their screens by it).
        std::printf("the result screen shows, clock %.3f s\n", systemMonotonicSeconds());
        s.presentation->showAccuracy(hits, count, meanScore);
        s.showResultTitle();
    }
    void enableRootPanel() override
    {
        if (s.getRootPanel())
            s.getRootPanel()->setEnabled(true);
    }
    bool clockRunning() override { return s.clockRunning; }
    double clockRemaining() override { return s.clockRemaining(); }
    void showCountdown() override { s.showCountdown(); }
    void clockExpired() override { s.clockExpired(); }
    void submitResults() override { s.submitResults(); }

    void noteStarted(int noteId) override
    {
        s.presentation->syncMarkCursor();
        const LayoutNote* note = s.layout ? s.layout->findNoteById(noteId) : nullptr;
        if (!note)
            return;
        const LayoutRect r = note->headRect(static_cast<int>(s.gameScene->getContentSize().width));
        s.presentation->addMarkRow(noteId, static_cast<float>(r.y), static_cast<float>(r.h));
    }
    void onsetResult(int noteId, int storedResult) override
    {
        s.presentation->setNoteResult(noteId, storedResult);
        s.presentation->syncMarkCursor();
        s.presentation->removeMarkRow(noteId);
    }
    void pitchResult(int noteId, bool correct) override { s.presentation->markProgress(noteId, correct); }

private:
    // A range bracket at the note: start brackets 20 points before the
    // cursor, end brackets 10 after it.
    void bracket(const LayoutNote& note, int width, float height, float offset, bool start)
    {
        const LayoutRect r = note.cursorRect(width, note.start + offset);
        const float lineY = note.staffLineY(width);
        const float y0 = height - lineY;
        const float h = note.staffHeight(width);
        if (start)
            s.presentation->setLoopStartMarker(static_cast<int>(static_cast<float>(r.x) - 20.0f),
                                               static_cast<int>(y0 + h), static_cast<int>(y0 - 2.0f * h),
                                               static_cast<int>(lineY));
        else
            s.presentation->setLoopEndMarker(static_cast<int>(static_cast<float>(r.x) + 10.0f),
                                             static_cast<int>(y0 + h), static_cast<int>(y0 - 2.0f * h),
                                             static_cast<int>(lineY));
    }

    SCRLScene& s;
    NavigatorRect cursor;
};

// Submission's calls out of the scene. It outlives the call that starts the
// submission: the recording is encoded on the scenes' background worker and
// the post comes back to the main thread through its completion, when the
// scene may be gone or showing another take.
class SceneSubmissionOutlet : public scrl::SubmissionOutlet {
public:
    explicit SceneSubmissionOutlet(SCRLScene& scene) : self(scene.selfHandle) {}
    void reportGameStop() override
    {
        // The transfer reports its outcome itself when it ends.
        if (SCRLScene* s = *self)
            s->gameSceneTimeTrackTrigger(1);
    }
    void unscheduleTick() override
    {
        if (SCRLScene* s = *self) {
            s->unschedule(schedule_selector(SCRLScene::tick));
            s->tickScheduled = false;
            s->tickHeldBySubmission = true;
        }
    }
    scrl::RecordingSaver recordingSaver() override
    {
        // The take is handed out whole now; saving it reads nothing the
        // audio thread or the next take writes.
        return [take = VLAudioEngine::getInstance()->recordingSnapshot()](const std::string& path,
                                                                          const std::atomic<bool>& cancelled) {
            return take.save(path.c_str(), &cancelled);
        };
    }
    void started(const std::shared_ptr<scrl::SubmissionTicket>& started) override
    {
        ticket = started;
        if (SCRLScene* s = *self) {
            s->submitting = true;
            s->submission = started;
            s->showSaving(true);
        }
    }
    bool runInBackground(std::function<void()> job, std::function<void()> done) override
    {
        if (sceneBackgroundWorker().post(std::move(job), std::move(done)))
            return true;
        std::printf("SCRLScene: the background worker has stopped; the take is not submitted\n");
        return false;
    }
    bool mayPost() override
    {
        // Only the submission the scene waits for, with its game shown.
        SCRLScene* s = *self;
        return s && s->submission == ticket && s->gameScene &&
               CCDirector::sharedDirector()->getRunningScene() == s->gameScene;
    }
    void whenSavingShown(std::function<void()> then) override
    {
        if (SCRLScene* s = *self)
            s->afterSavingDrawn(std::move(then));
        else
            then();
    }
    void post(const std::string& address, const std::string& parameters) override
    {
        SCRLScene* s = *self;
        if (!s)
            return;
        // The game's picture stays on screen until the site's answer shows:
        // it keeps saying that the take is being saved, with its buttons
        // dimmed, whatever frame is drawn from here on.
        s->submissionEnded(true);
        if (VLGameListener* listener = s->getGameListener())
            listener->gameExitedWithPost(address, parameters);
    }
    void dropped() override
    {
        SCRLScene* s = *self;
        if (s && s->submission == ticket)
            s->submissionEnded();
    }

private:
    std::shared_ptr<SCRLScene*> self;
    std::shared_ptr<scrl::SubmissionTicket> ticket;
};

} // namespace

// --- The take's shared state ---

scrl::TickMachine& SCRLScene::tickMachine()
{
    if (!tickMachine_) {
        const scrl::TakeState state{viewReady,        loading,         playing,        finished,
                                    optionsShown,     resultsShown,    submitRequested, touchDown,
                                    tickScheduled,    scrollVelocity,  viewFollowsCursor, loopEnabled,
                                    loopStartBeat,    loopEndBeat,     countInStartBeat, countInEndBeat,
                                    countdownSeconds, autoSubmit,      results,        hitCount,
                                    meanScore,        lastTake};
        tickMachine_ = std::make_shared<scrl::TickMachine>(takeHandOver, state);
        tickHost_ = std::make_shared<SceneTickHost>(*this);
    }
    return *tickMachine_;
}

scrl::TakeAudioSide& SCRLScene::takeAudio()
{
    // Made by prepareTake (main thread) before any callback can come.
    if (!takeAudio_)
        takeAudio_ = std::make_shared<scrl::TakeAudioSide>(takeHandOver, VLAudioEngine::getInstance(),
                                                           VLSynthPlayer::getInstance());
    return *takeAudio_;
}

void SCRLScene::prepareTake(size_t noteCount)
{
    takeAudio();
    tickMachine();
    results.clear();
    results.reserve(noteCount);
    takeHandOver.newLesson(noteCount);
    takeInProgress = false;
    countdownSeconds = gameInfo.countdown;
    autoSubmit = gameInfo.autoSubmit;
    VLSynthPlayer::getInstance()->setListener(this);
}

bool SCRLScene::collectTakeEnd()
{
    return tickMachine().collectEnd();
}

int SCRLScene::lastTickState() const
{
    return tickMachine_ ? tickMachine_->lastTickState() : -1;
}

// --- Transport ---

void SCRLScene::controlReserved0() {}

void SCRLScene::controlReserved1() {}

void SCRLScene::controlReserved6(int) {}

void SCRLScene::controlReserved7(int, int) {}

void SCRLScene::play()
{
    collectTakeEnd();
    resetClock();
    submitRequested = false;
    // A launch with tap-to-start disables the whole panel until the take
    // starts; whatever starts it (a tap, the play button, the countdown),
    // the take's own controls must show and work.
    if (rootPanel)
        rootPanel->setEnabled(true);
    showControls(true, true, false);
    playing = true;
    optionsShown = false;
    playButton->setState(0);
    if (gameInfo.autoSubmit > -1 && tapLabel)
        tapLabel->setOpacity(0);
    takeHandOver.setSubmitOnEnd(mode == 0 || mode == 2);
    // No count-in of an earlier start (one cut short by a pause, say) is
    // under way; this start plans its own, if any.
    endCountIn();
    // Play after a pause plays the take on; any other start (the first of a
    // lesson, from a result screen, after a stop or a start over) is a new
    // take, which keeps no verdict of the one before.
    const bool playsOn = takeInProgress && !finished && !resultsShown;

    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    if (mode == 2) {
        VLAudioEngine::getInstance()->setReplayRecording(replayRecordedTake);
    } else {
        // A count-in under way ends where it would have: playback resumes there.
        player->seekAfterLiveEvents();
        player->clearLiveEvents();
        const double beat = currentBeat();
        // A new take shows no mark of the take before, wherever it starts;
        // a take played on keeps those of the notes before the beat.
        if (!playsOn) {
            presentation->clearResults();
            // The cursor's colour too: it showed the last verdict of the
            // take before.
            presentation->removeMarkRow(-1);
        }
        if (!loopEnabled && nothingLeftToPlay(*player, beat)) {
            // Nothing is left to play: no count-in leads back into the last
            // bar; the take ends at once, its results as they stand.
            player->seek(player->endBeat());
        } else {
            presentation->clearResultsFrom(beat);
            // A note still being judged when the last take ended or paused
            // keeps its running mark, and the evaluator judges it no further:
            // it starts again here. None of those marks belongs to this take.
            presentation->getDynamicLayer()->clearMarkRows();
            player->restoreTempo();
            scheduleSynthEvents(beat, beat < 1.0 && gameInfo.kind == 3);
        }
    }
    // A new take is judged only on the notes it reaches: the evaluator
    // forgets every verdict of the takes before (it keeps a note's verdict
    // until it judges the note again). A take played on keeps them.
    if (!playsOn)
        VLAudioEngine::getInstance()->evaluator()->forgetVerdicts();
    takeInProgress = true;
    // An end of the take before this one is dropped from now on.
    player->play(takeHandOver.startTake());
    std::printf("play from %.1f vtime\n", player->currentBeat());
}

void SCRLScene::scheduleSynthEvents(double beat, bool leadIn)
{
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    // Without events there is nothing to count in to.
    if (player->eventCount() == 0)
        return;
    const std::vector<VLMessage>& events = player->events();
    const double here = player->currentBeat();
    const ResumeTrack part = ResumeTrack::of(events);
    const ResumePoint resume = loopEnabled && loopEndBeat > loopStartBeat
                                   ? loopResumePoint(events, part, here, beat, loopStartBeat, loopEndBeat)
                                   : resumePoint(events, part, here, beat);
    seek(resume.beat);
    const VLMessage& note = resume.note;

    scrl::CountInRequest request;
    request.beat = currentBeat();
    request.meterNumerator = note.meterNumerator;
    request.meterDenominator = note.meterDenominator;
    request.layoutBeatsPerMeasure = layout ? layout->beatsPerMeasure() : 4;
    // The click step is loading's rule applied to the meter of the note the
    // take resumes at (the lesson's own step when the note carries no
    // meter), whatever an earlier count-in used: a step kept from a count-in
    // in 6/8 clicked every third beat of a later one in 4/4.
    const ScoreMeter noteMeter{note.meterNumerator, note.meterDenominator};
    request.clickStep = static_cast<int>(noteMeter.given() ? scoreGameMeter(noteMeter).clickStep : clickStep);
    request.leadIn = leadIn;
    request.keyTonic = layout ? layout->keyTonic : 0;
    request.leadInPitch = request.keyTonic + 36;
    for (const ScoreTrack& track : referenceTracks.tracks) {
        for (const ScoreEvent& event : track.events) {
            if (event.pitch > 0) {
                request.leadInPitch = event.pitch;
                break;
            }
        }
        break;  // the first reference track only
    }
    request.swing = gameInfo.swing;

    const scrl::CountInPlan plan = scrl::planCountIn(request);
    measureBeats = plan.measureBeats;
    player->shiftReferenceBeat(plan.countInShift);
    countInStartBeat = plan.countInStartBeat;
    countInEndBeat = plan.countInEndBeat;
    if (plan.leadInShift > 0.0)
        player->shiftReferenceBeat(plan.leadInShift);
    for (const scrl::CountInNote& n : plan.notes) {
        VLMessage m;
        m.setTimedNote(n.pitch, n.instrument, n.beat, n.length, n.velocity);
        player->addLiveEvent(m);
    }
}

void SCRLScene::restart()
{
    // The score shows again: nothing of the last take's message stays over it.
    clearMessage();
    // Nor the saving look a posted take left.
    if (savingShown)
        showSaving(false);
    // A new attempt never inherits the tick a submission unscheduled.
    if (tickHeldBySubmission) {
        tickHeldBySubmission = false;
        schedule(schedule_selector(SCRLScene::tick), 0.01f);
    }
    stop();
    seek(0.0);
    presentation->removeMarkRow(-1);
    viewReady = false;
    optionsShown = true;
    playButton->setState(1);
}

void SCRLScene::pause()
{
    collectTakeEnd();
    // Where the press came, for whoever reads the output.
    std::printf("pause at beat %.2f\n", currentBeat());
    if (playing && atOrAfterLastNote(currentBeat())) {
        endTakeNow();
        return;
    }
    clearMessage();
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    if (mode == 2)
        engine->setReplayRecording(false);
    // Paused in its count-in, the take has not come in yet: the cursor goes
    // where it was to come in, not to a beat of the count-in (the bar
    // before), and the next Play counts in to that point again.
    const bool inCountIn = playing && scrl::countInUnderWay(countInStartBeat, countInEndBeat) &&
                           currentBeat() < countInEndBeat;
    playing = false;
    engine->pausePlayback();
    if (inCountIn) {
        seek(countInEndBeat);
        endCountIn();
    }
    followCursor();
    showControls(true, false, false);
}

bool SCRLScene::atOrAfterLastNote(double beat) const
{
    if (loopEnabled)
        return false;
    const double end = VLSynthPlayer::getInstance()->lastNoteEndBeat(kMetronomeInstrument);
    return end >= 0.0 && beat >= end;
}

void SCRLScene::endTakeNow()
{
    // The player plays on from its end beat, where the next audio block
    // finds the event list done and reports the end of playback; the
    // evaluator is left as it is, so the notes are judged as a take that
    // plays through leaves them.
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    player->clearLiveEvents();
    player->seek(player->endBeat());
    clearMessage();
}

void SCRLScene::endCountIn()
{
    // An empty range (see scrl::countInUnderWay).
    countInEndBeat = countInStartBeat;
}

void SCRLScene::clearMessage()
{
    if (!messageLabel)
        return;
    messageLabel->setText("");
    messageLabel->setOpacity(0);
    sayIfCountInDigitGone();
}

void SCRLScene::sayIfCountInDigitGone()
{
    if (countInDigitShown <= 0)
        return;
    const bool stillShown = messageLabel && messageLabel->getText() == intToText(countInDigitShown) &&
                            messageLabel->getLabel() && messageLabel->getLabel()->getOpacity() > 0;
    if (stillShown)
        return;
    // Said when the change is set for the next frame, as the digit's
    // showing is: a screen taken between the two lines shows the digit.
    std::printf("count-in digit %d goes at beat %.2f, clock %.3f s\n", countInDigitShown, currentBeat(),
                systemMonotonicSeconds());
    countInDigitShown = 0;
}

void SCRLScene::sayIfCountInDigitOnScreen()
{
    if (countInDigitShown <= 0 || countInDigitOnScreen)
        return;
    CCHost* host = CCDirectorCaller::host();
    if (!host || host->framesShown() < countInDigitFrame)
        return;
    countInDigitOnScreen = true;
    // Said at the first tick after the window painted the frame: a screen
    // taken from here until the digit goes shows it.
    std::printf("count-in digit %d on screen at beat %.2f, clock %.3f s\n", countInDigitShown, currentBeat(),
                systemMonotonicSeconds());
}

void SCRLScene::showResultTitle()
{
    showLightMessage(lessonTitle().c_str());
}

std::string SCRLScene::lessonTitle() const
{
    return ::lessonTitle(layout ? layout->title : std::string(), gameInfo);
}

void SCRLScene::showLightMessage(const char* text)
{
    if (!messageLabel)
        return;
    messageLabel->setFontSize(kMessageFontSize);
    messageLabel->setColor(ccc3(255, 255, 255));
    messageLabel->setText(text);
    messageLabel->setOpacity(255);
    sayIfCountInDigitGone();
}

void SCRLScene::followCursor()
{
    if (!viewFollowsCursor && navigator) {
        if (resultsShown) {
            // The result screen lies past the pages. The score comes back
            // as Start over brings it (a fresh launch's view: the lesson's
            // start with its title, the controls off the music), and the
            // view follows the cursor from there; following it up from
            // below the pages would stop with the cursor's system at the
            // window's top edge, under the top bar.
            scrollScoreTo(viewPosition().x, 0.0f);
            navigator->setScrollAmount(0.0f);
        } else {
            // From where the view is now: after a drag it is not where the
            // navigator left it, and it glides from there to the cursor.
            navigator->setScrollAmount(viewPosition().y);
        }
    }
    viewFollowsCursor = true;
    scrollVelocity = 0.0f;
}

void SCRLScene::seekToLoopStart()
{
    seek(loopStartBeat);
    presentation->removeMarkRow(-1);
}

// --- Countdown clock ---

void SCRLScene::startClock(double seconds)
{
    clockTarget = nowSeconds() + seconds;
    clockRunning = true;
}

void SCRLScene::resetClock()
{
    clockRunning = false;
    clockTarget = scrl::kIdleClockTarget;
    hideCountdown();
}

double SCRLScene::clockRemaining()
{
    return clockTarget - nowSeconds();
}

void SCRLScene::clockExpired()
{
    play();
}

double SCRLScene::nowSeconds()
{
    return static_cast<double>(monotonicMillis()) / 1000.0;
}

void SCRLScene::showCountdown()
{
    const int n = scrl::countdownDigit(clockRemaining());
    if (n <= 0) {
        clearMessage();
        return;
    }
    // Drawn as a count-in digit is, in its place: a new one says so too
    // (the real-window tests tell the two apart by these lines).
    const std::string text = intToText(n);
    if (messageLabel->getText() != text)
        std::printf("countdown digit %d shows, clock %.3f s\n", n, systemMonotonicSeconds());
    messageLabel->setOpacity(255);
    messageLabel->setFontSize(48);
    messageLabel->setColor(ccc3(255, 0, 0));
    messageLabel->setText(text.c_str());
    sayIfCountInDigitGone();
}

void SCRLScene::hideCountdown()
{
    clearMessage();
}

// --- Audio-thread callbacks: they only record ---

void SCRLScene::playbackFinished()
{
    if (takeAudio_)
        takeAudio_->playbackFinished();
}

void SCRLScene::loopWrapped()
{
    if (takeAudio_)
        takeAudio_->loopWrapped();
}

void SCRLScene::noteStarted(int noteId, int pitch)
{
    takeHandOver.noteStarted(noteId, pitch);
}

void SCRLScene::onsetResult(int noteId, int result)
{
    takeHandOver.onsetResult(noteId, result);
}

void SCRLScene::pitchResult(double, int noteId, bool correct)
{
    takeHandOver.pitchResult(noteId, correct);
}

void SCRLScene::timingResult(int, double, double) {}

void SCRLScene::setPitchDetection(bool on)
{
    VLAudioEngine::getInstance()->setPitchDetection(on);
}

void SCRLScene::reserved167(int) {}

double SCRLScene::currentBeat() const
{
    return VLSynthPlayer::getInstance()->currentBeat();
}

// --- The frame tick ---

void SCRLScene::tick(float elapsed)
{
    // The engine calls it only while it is scheduled, at most once a frame,
    // with the time since the last call.
    tickScheduled = true;
    // The frames drawn before this tick are what the window shows.
    sayIfCountInDigitOnScreen();
    if (endOnLostSound())
        return;
    tickMachine().tick(*tickHost_, elapsed);
    // Whatever the tick's states did to the message line, before the frame
    // that draws it.
    sayIfCountInDigitGone();
}

bool SCRLScene::endOnLostSound()
{
    if (loading || !viewReady || ((finished || resultsShown) && !playing))
        return false;
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    if (!engine->streamLost())
        return false;
    const bool takeDropped = mode == 0 && takeInProgress && !finished && !resultsShown;
    char said[160];
    std::snprintf(said, sizeof said, "SCRLScene: the sound was lost at beat %.2f; the game ends%s", currentBeat(),
                  takeDropped ? ", its take dropped" : "");
    VLGameListener* listener = getGameListener();
    endGame(said);
    unschedule(schedule_selector(SCRLScene::tick));
    tickScheduled = false;
    CCScene* scene = VLNoSoundLayer::getInstance()->show(VLNoSoundLayer::kScoreGame, engine->streamFault(),
                                                         engine->streamFailure(), listener, takeDropped);
    CCDirector::sharedDirector()->replaceScene(scene);
    return true;
}

CCPoint SCRLScene::viewPosition()
{
    if (!gameScene)
        return CCPoint();
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    gameScene->getCamera()->getCenterXYZ(&x, &y, &z);
    return CCPoint(x, -y);
}

void SCRLScene::scrollBy(float dx, float dy)
{
    tickMachine();
    scrl::TickMachine::scrollBy(*tickHost_, dx, dy);
}

// --- Submission ---

void SCRLScene::submitResults()
{
    // The save button may be pressed again while a take is on its way.
    if (submitting) {
        std::printf("SCRLScene::submitResults: a take is being submitted already\n");
        return;
    }
    scrl::SubmissionInput input;
    input.notes = layout ? &layout->notes : nullptr;
    input.results = &results;
    input.mode = mode;
    input.userId = gameInfo.userId;
    input.songId = gameInfo.songId;
    input.part = gameInfo.part;
    input.staff = gameInfo.staff;
    input.voice = gameInfo.voice;
    input.assignmentId = gameInfo.assignmentId;
    input.scorePath = gameInfo.getScorePath();
    input.serverSwitch = serverSwitch;
    if (!resultPageAddress(input.address))
        std::printf("no result page address is set\n");
    scrl::submitTake(input, std::make_shared<SceneSubmissionOutlet>(*this));
}

void SCRLScene::showSaving(bool shown)
{
    savingShown = shown;
    // The result row, and the Redo beside the saving line of a take posted
    // by itself, take no action while the take is saved, and look it:
    // disabled buttons are drawn dimmed.
    for (JexButton* button : {static_cast<JexButton*>(startOverButton), static_cast<JexButton*>(saveButton),
                              static_cast<JexButton*>(discardButton), static_cast<JexButton*>(replayButton),
                              static_cast<JexButton*>(endRedoButton)}) {
        if (button)
            button->setDisabled(shown);
    }
    if (shown) {
        // Light, as the title it stands in for, on the dark background the
        // result screen shows past the pages.
        showLightMessage("Saving your take...");
    } else if (resultsShown) {
        // The result screen stays (the take was not posted): its title
        // again, and nothing of the saving that a later layout could show.
        showResultTitle();
    } else {
        clearMessage();
    }
    // The buttons take their looks at a layout.
    if (presentation) {
        presentation->relayout();
        // The next frame drawn shows it.
        savingShownAtFrame = presentation->framesDrawn();
    }
}

bool SCRLScene::savingLookOnScreen() const
{
    // A frame drew the look since it was set (the count grew), or no frame
    // of the game will (another scene shown): nothing to wait for.
    const bool drawn = !presentation || presentation->framesDrawn() != savingShownAtFrame;
    const bool shown = gameScene && CCDirector::sharedDirector()->getRunningScene() == gameScene;
    return drawn || !shown;
}

void SCRLScene::afterSavingDrawn(std::function<void()> then)
{
    if (savingLookOnScreen()) {
        then();
        return;
    }
    handOverAfterFrame = std::move(then);
    schedule(schedule_selector(SCRLScene::handOverIfDrawn), 0.0f);
}

void SCRLScene::handOverIfDrawn(float)
{
    // The scheduler runs this before the frame's drawing: a count grown
    // since the look was set means a whole frame showing it was drawn.
    if (!savingLookOnScreen())
        return;
    unschedule(schedule_selector(SCRLScene::handOverIfDrawn));
    std::function<void()> then = std::move(handOverAfterFrame);
    handOverAfterFrame = nullptr;
    if (then)
        then();
}

void SCRLScene::submissionEnded(bool posted)
{
    if (!submitting && !submission)
        return;
    submitting = false;
    submission.reset();
    // A take handed over keeps its saving look for the frames the window
    // may still draw; the next attempt or lesson puts the screen back.
    if (!posted)
        showSaving(false);
}

void SCRLScene::cancelSubmission(const char* why)
{
    if (submission)
        submission->cancel(why);
    submissionEnded();
}

bool SCRLScene::ignoredWhileSubmitting(const char* what)
{
    if (!submitting)
        return false;
    std::printf("SCRLScene: the take is being saved; %s takes no action\n", what);
    return true;
}
