#pragma once
// The score game: the one object that owns everything a lesson needs while
// it is shown and played. It is an engine layer that is never displayed
// itself; it builds and keeps the engine scene that is shown (gameScene),
// the widget layer over the score with all the game's controls
// (presentation), the cursor navigator, the lesson's layouts and playback
// tracks, and the flags that say where a take stands. It listens to its
// widgets, the sequencer, the evaluator and its own engine timer.
//
// One instance exists per process: created on the first launch of a score
// game and reused, with the same game scene and widgets, for every later
// lesson.
//
// Threads: everything runs on the main thread except the sequencer's
// callbacks (playbackFinished, loopWrapped) and the evaluator's (noteStarted,
// onsetResult, pitchResult, timingResult), which run on the audio thread.

#include "AbstractVLScene.h"
#include "JexActionListener.h"
#include "JexTouchListener.h"
#include "JexValueListener.h"
#include "SCRLControlListener.h"
#include "SCRLGameInfo.h"
#include "SCRLSceneState.h"
#include "SCRLTakeHandOver.h"
#include "ScoreTracks.h"
#include "TGX_Evaluator.h"
#include "VLMxlParser.h"
#include "VLSynthListener.h"

#include "cocoa/CCGeometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class JexBorderPanel;
class JexButton;
class JexButtonImaged;
class JexCheckButton;
class JexComponent;
class JexGridPanel;
class JexLabel;
class JexScaledSlider;
class JexToggleButton;
class JexToolPanel;
class SCRLNavigator;
class SCRLNoteSender;
class SCRLPresentationLayer;
class ScoreLayout;

namespace scrl {
class SubmissionTicket;
class TakeAudioSide;
class TickHost;
class TickMachine;
}

namespace engine2d {
class CCLabelTTF;
class CCScene;
class CCSprite;
}

class SCRLScene : public AbstractVLScene,
                  public SCRLControlListener,
                  public JexActionListener,
                  public JexValueListener,
                  public VLSynthListener,
                  public JexTouchListener,
                  public TGX_EvaluationListener {
public:
    // Builds the game scene, its backgrounds and every control, and
    // applies the volume, input and loop sliders' first values.
    SCRLScene();
    // The same in parts, so that a build ahead of the first launch holds the
    // main loop no longer than one part: the game scene and its backgrounds
    // now, then each buildStep the next part (the score view, the control
    // bar, the top bar and the take's end, the options panel).
    struct Staged {};
    explicit SCRLScene(Staged);
    // Builds the next part; true once the game is whole (at once for a game
    // built in one go).
    bool buildStep();
    bool built() const { return buildStage >= kBuildParts; }
    ~SCRLScene() override;

    // Engine set-up of the layer: the backgrounds, the mode icon and the tap
    // label in the game scene, and the layer entered as a running node so
    // the timer it schedules runs although it is never shown. Called once
    // by the constructor; its result is not looked at.
    bool init() override;

    // Scene base.
    engine2d::CCScene* startGame(const SCRLGameInfo& info) override;
    void scrollTo(const engine2d::CCSize& size) override;
    void exitGame() override;

    // The scene's own operations, in this order.
    void actionPerformed(JexComponent* source) override;
    void valueChanged(JexComponent* source, double value) override;
    void controlReserved0() override;
    void controlReserved1() override;
    void play() override;
    // Message removed, playing and finished cleared, back to beat 0, the
    // player stopped and the stopped control set shown; in assessment and
    // practice the marks are cleared.
    void stop() override;
    virtual void restart();
    // Pauses where playback is. Once the take's last note has ended the
    // take ends instead, as one played through does (see endTakeNow).
    void pause() override;
    // Moves the player, the evaluator and the cursor to the beat; the view
    // follows the cursor there. A count-in under way ends (its clicks go).
    void seek(double beat) override;
    void controlReserved6(int value) override;
    void controlReserved7(int first, int second) override;
    virtual void updateLoopLabel();
    virtual void resetAllOptions();
    virtual void seekToLoopStart();
    virtual void resizeScoreNode();
    virtual void startClock(double seconds);
    virtual void resetClock();
    virtual double clockRemaining();
    virtual void clockExpired();
    // Seconds of the process's monotonic clock; also the time of the
    // slider previews' gate.
    virtual double nowSeconds();
    virtual void showCountdown();
    virtual void hideCountdown();
    virtual void scheduleSynthEvents(double beat, bool leadIn);
    void playbackFinished() override;
    void loopWrapped() override;
    void touchClicked(float x, float y) override;
    void touchDragged(float x, float y) override;
    void touchPressed(float x, float y) override;
    void touchReleased(float x, float y) override;
    void touchFinished(float x, float y) override;
    void noteStarted(int noteId, int pitch) override;
    void onsetResult(int noteId, int result) override;
    void pitchResult(double time, int noteId, bool correct) override;
    void timingResult(int noteId, double length, double deviation) override;
    virtual void setPitchDetection(bool on);
    virtual void reserved167(int value);

    // The state code the tick works from (SCRLSceneState).
    int currentState() const;
    // Whether a take at the beat has nothing left to play: the beat is at or
    // after the end of the last note that is not a metronome click, and no
    // loop brings the take back. Inside the last note it is false: that note
    // is still to be heard (and judged). False without notes.
    bool atOrAfterLastNote(double beat) const;
    // The message line emptied as well as made transparent: the widgets'
    // next layout makes the label opaque again and must find nothing to show
    // (a count-in digit or a title would stay drawn over the score).
    void clearMessage();
    // The count-in is over: its digits show at no beat (its clicks went
    // with the live events, or the music has come in).
    void endCountIn();
    // The lesson's title on the message line of the result screen, light on
    // the dark background the view shows past the pages.
    void showResultTitle();
    // The lesson's title as the take's pages and the result screen name it
    // (::lessonTitle of the layout's title and the launch record).
    std::string lessonTitle() const;
    // A line in the result screen's message style (as its title).
    void showLightMessage(const char* text);
    // A count-in digit said to show that the message line shows no more
    // (another text put there, or the line emptied or made transparent) is
    // said to go, once: what the real-window tests judge their screens by.
    void sayIfCountInDigitGone();
    // The count-in digit shown is said to be on screen, once, when the
    // window shows the frame drawn after it was set (its host says so): the
    // real-window tests take a screen for a digit only between this line and
    // the digit's going.
    void sayIfCountInDigitOnScreen();
    // A take's result waits for Save score, Discard or Start over: the take
    // has ended (its result screen shows, or comes at the next tick) and no
    // new one plays.
    bool resultWaits() const;
    // Shows the control set of a situation: active false is the end of a
    // take, else a running (playing) or stopped take; optionsOpen shows the
    // options grid.
    void showControls(bool active, bool playing, bool optionsOpen);

    // Loading and modes.
    void initSynth();
    engine2d::CCScene* loadGame(const SCRLGameInfo& info);
    void setMode(int newMode);
    void setModeButtonEnabled(bool enabled);
    void scrollScoreTo(float x, float y);
    // The practice-mode pill and the tap label where they stay on screen
    // for the view position (x, y).
    void placeFixedLabels(float x, float y);
    void setLoopControlsHidden(bool hidden);
    // The one way the loop goes on or off: the Loop box, loopEnabled and the
    // sequencer's loop (loopStartBeat to loopEndBeat) are set together, so
    // they always agree. A sequencer left looping while the scene's loop is
    // off would never report the end of the take.
    void applyLoop(bool on);
    // Sends the game's start (0) or stop (any other) report to the
    // time-tracking service on the transfer worker (SCRLGameTimeTrack.h);
    // "gameSceneTimeTrackTrigger <0|1> TRUE, SUCCESS" or "... FALSE, FAIL"
    // is printed when the transfer ends. The result says only whether the
    // report went out: true once it is queued, before its outcome is known;
    // false when nothing could be sent (no lesson site, the worker
    // stopping). Nothing in the program reads it.
    bool gameSceneTimeTrackTrigger(int which);
    // The game is left for a page of the site without its own ways out
    // (the window taken back by a link): its time tracking ends as theirs
    // do, with the stop report, when a start was reported and no stop since.
    // True when a stop was sent.
    bool endTimeTracking();
    // The game has been left and its picture is gone: its page sprites go,
    // and with them the hold on the textures of the lesson's pages. The next
    // load places the pages again.
    void letGoOfPages();
    static std::string sanitizeName(const std::string& text);

    // Playback, the frame tick and the results.
    double currentBeat() const;
    // Every tick first watches the sound: once the audio stream is lost
    // the game ends (endOnLostSound) and the tick does nothing more.
    void tick(float elapsed);
    // When the audio stream was lost, the game ends as its Exit ends it
    // (the game-stop report, back to the start, the options reset) and the
    // no-sound screen takes its place, saying so and what became of a take
    // under way: it is dropped, not posted as if it were whole. A whole take
    // on its result screen, with nothing playing, is left to be saved (that
    // needs no sound); the loss is acted on once the game plays again.
    // True when the game ended.
    bool endOnLostSound();
    // What the game's end does whichever way it is left (prints the line).
    void endGame(const char* said);
    static double bpmForBeat(const ScoreTrackSet& set, double beat);
    engine2d::CCPoint viewPosition();
    void scrollBy(float dx, float dy);
    void submitResults();
    // The submission in flight, if any, is called off (nothing posted, no
    // file kept, one line saying why) and the scene no longer waits for it.
    void cancelSubmission(const char* why);
    // The scene no longer waits for a submission: dropped, the result
    // screen is live again; posted, it keeps showing the take being saved
    // (the window keeps the game's last picture until the site answers).
    void submissionEnded(bool posted = false);
    // Runs then once a frame has drawn the saving look that showSaving(true)
    // set (at once when one has, or when the game's scene is not shown).
    void afterSavingDrawn(std::function<void()> then);
    // The scheduled check of afterSavingDrawn, once a frame.
    void handOverIfDrawn(float elapsed);
    // Whether the saving look is on screen, or no frame of the game will
    // show it: a frame drew it since showSaving(true), or another scene runs.
    bool savingLookOnScreen() const;
    // Shows or hides that the take is being saved: the message line says so
    // and the result row's buttons are disabled (drawn dimmed); hidden, the
    // buttons are live again and the line shows the result screen's title
    // while that screen shows, else nothing.
    void showSaving(bool shown);
    // True, with a line naming what, while a submission is in flight: the
    // buttons and taps take no action then.
    bool ignoredWhileSubmitting(const char* what);

    // What a move of the accompaniment, reference or metronome slider does
    // besides its preview note: the track's volume, and the box checked
    // when the value is above 0.
    void applyVolume(JexComponent* slider, double value);
    // A volume slider set back to a value (not highlighted, showing its
    // own value) and the value applied to its track, without a preview note.
    void setVolumeSlider(JexScaledSlider* slider, float value);

    // Sends the slider previews (and the tonic chord) through this sender
    // instead of the scenes' shared one; null restores the shared one.
    void setNoteSender(SCRLNoteSender* sender);
    SCRLNoteSender* getNoteSender() const { return noteSender; }
    // The widget layer's root panel.
    JexBorderPanel* getRootPanel() const { return rootPanel; }

    // The scene's state. Fields are open to the scene's operations, which
    // live in several source files, and to the tests.
    bool replayRecordedTake = true;
    engine2d::CCScene* gameScene = nullptr;
    ScoreLayout* layout = nullptr;
    ScoreLayout* fullLayout = nullptr;
    ScoreTrackSet referenceTracks;
    ScoreTrackSet accompanimentTracks;
    ScoreTrackSet scoreTracks;
    double tempoBaseBpm = 120.0;
    // 0 assessment, 1 practice, 2 replay.
    int mode = 0;
    bool optionsShown = false;
    bool submitRequested = false;
    // A submitted take's recording is being encoded off the main thread; the
    // take is posted when it is done, and a second submission meanwhile is
    // ignored, as is every button (the screen says the take is being saved).
    bool submitting = false;
    // The saving look is on (the line and the dimmed buttons), and the
    // presentation layer's frame count when it was set.
    bool savingShown = false;
    unsigned savingShownAtFrame = 0;
    // A hand-over waiting for the frame that shows the saving look.
    std::function<void()> handOverAfterFrame;
    // The submission in flight, to call off when the game is left another
    // way (a new lesson loading); null when none.
    std::shared_ptr<scrl::SubmissionTicket> submission;
    // The submission unscheduled the tick; the next attempt schedules it.
    bool tickHeldBySubmission = false;
    // Points at the scene for as long as it lives: a submission finishing
    // after the scene is gone finds null.
    std::shared_ptr<SCRLScene*> selfHandle = std::make_shared<SCRLScene*>(this);
    SCRLGameInfo gameInfo;
    VLMxlParser mxlParser;
    SCRLNavigator* navigator = nullptr;
    engine2d::CCSprite* backgroundBlue = nullptr;
    engine2d::CCSprite* backgroundGreen = nullptr;
    engine2d::CCSprite* modeIcon = nullptr;
    engine2d::CCLabelTTF* tapLabel = nullptr;

    // The controls.
    JexBorderPanel* controlPanel = nullptr;
    JexToggleButton* playButton = nullptr;
    JexButtonImaged* endRedoButton = nullptr;
    JexToolPanel* toolPanel = nullptr;
    JexButtonImaged* prevButton = nullptr;
    JexButtonImaged* nextButton = nullptr;
    JexButtonImaged* redoButton = nullptr;
    JexButtonImaged* chordButton = nullptr;
    JexButtonImaged* exitButton = nullptr;
    JexButtonImaged* toolsButton = nullptr;
    JexToolPanel* endPanel = nullptr;
    JexButtonImaged* startOverButton = nullptr;
    JexButtonImaged* saveButton = nullptr;
    JexButtonImaged* discardButton = nullptr;
    JexButtonImaged* replayButton = nullptr;
    JexScaledSlider* progressSlider = nullptr;
    JexScaledSlider* tempoSlider = nullptr;
    JexLabel* bpmLabel = nullptr;
    JexLabel* messageLabel = nullptr;
    JexButton* exitModeButton = nullptr;
    JexToggleButton* modeButton = nullptr;
    // The row under the options that holds the mode toggle; it shows and
    // hides with the options themselves.
    JexToolPanel* modeRow = nullptr;
    JexBorderPanel* optionsPanel = nullptr;
    JexScaledSlider* accompanimentSlider = nullptr;
    JexScaledSlider* referenceSlider = nullptr;
    JexScaledSlider* inputSlider = nullptr;
    JexScaledSlider* metronomeSlider = nullptr;
    JexCheckButton* accompanimentCheck = nullptr;
    JexCheckButton* referenceCheck = nullptr;
    JexCheckButton* inputCheck = nullptr;
    JexCheckButton* metronomeCheck = nullptr;
    JexCheckButton* loopCheck = nullptr;

    int loopStartBeat = 0;
    int loopEndBeat = 1;
    int rangeStartBeat = 0;
    int rangeEndBeat = 0;
    int rangeFirstNote = 0;
    int rangeLastNote = 0;
    // -1: unlimited.
    int attemptsLeft = -1;
    bool loopEnabled = false;
    bool rangeLimited = false;
    JexScaledSlider* loopStartSlider = nullptr;
    JexScaledSlider* loopEndSlider = nullptr;
    JexCheckButton* cursorCheck = nullptr;
    int cursorShown = 1;
    JexCheckButton* durationBarCheck = nullptr;
    int durationBarShown = 1;
    JexGridPanel* optionsGrid = nullptr;
    int hitCount = 0;
    double meanScore = 0.0;
    std::vector<NoteResult> results;

    // Where the take stands (see currentState).
    bool loading = true;
    bool viewReady = false;
    bool playing = false;
    bool finished = false;
    bool resultsShown = false;
    // The count-in digit the message line was last said to show (0 none),
    // the first frame presented that draws it, and whether the window was
    // said to show it.
    int countInDigitShown = 0;
    unsigned long countInDigitFrame = 0;
    bool countInDigitOnScreen = false;

    // A take was started and neither stopped nor ended since: play after a
    // pause plays it on.
    bool takeInProgress = false;

    bool clockRunning = false;
    double clockTarget = 0.0;
    // Quarter-note beats in a measure, and between metronome clicks.
    double measureBeats = 0.0;
    double clickStep = 1.0;
    // The count-in's digits show from the first beat of its last bar until
    // the music comes in (a resume point between two beats included).
    int countInStartBeat = -100;
    double countInEndBeat = -100.0;
    SCRLPresentationLayer* presentation = nullptr;

    // The background touch: where it went down (score coordinates), whether
    // it is down, the last drag offset and whether it moved too far to be a
    // tap. (touchDown is the flag the touch handlers call touchPressed.)
    float pressY = 0.0f;
    float pressX = 0.0f;
    bool touchDown = false;
    float scrollVelocity = 0.0f;
    bool touchMoved = false;
    // The view follows the cursor when the tick scrolls it (always while
    // playing; when stopped, after a seek or pause until the user drags).
    bool viewFollowsCursor = false;

    // The volume sliders' preview notes. None while a lesson loads: loading
    // sets the sliders as a user would (the mode, the forced mutes), and a
    // launch sounds nothing before its count-in.
    bool previewsHeld = false;
    float lastPreviewTime = 0.0f;
    int previewCount = 0;
    int* chordPattern = nullptr;
    float metronomeVolume = 1.0f;
    float inputVolume = 0.0f;
    float referenceVolume = 0.0f;

    // Playing a take: what the audio thread hands over (the end of a take
    // with its results, loop passes, evaluation reports), the tick's walk
    // over the scene's flags, and the audio-side callbacks that only record.
    // Loading calls prepareTake with the evaluator's note count once the
    // evaluation grid is built: result storage for that many, and nothing
    // of the previous lesson is handed over any more.
    void prepareTake(size_t noteCount);
    // Takes an end of take the audio thread handed over (flags and results);
    // the tick and every transport operation do it first.
    bool collectTakeEnd();
    // The state the last tick worked in (SCRLSceneState), -1 when it chose
    // none (not scheduled, another scene shown). A tick that takes an end of
    // take works in the finished state and leaves it for idle in the same
    // step.
    int lastTickState() const;
    scrl::TakeHandOver takeHandOver;
    bool tickScheduled = false;
    // A start report went out and no stop report since: the site counts the
    // game as played.
    bool timeTracked = false;
    uint32_t lastTake = 0;
    int countdownSeconds = -1;  // the launch's countdown, as the tick reads it
    int autoSubmit = -1;        // the launch's automatic submission, as the tick reads it

private:
    scrl::TickMachine& tickMachine();
    // The view follows the cursor from the next tick on (seek and pause).
    void followCursor();
    scrl::TakeAudioSide& takeAudio();
    // Shared pointers: their deleters are fixed where they are made, so the
    // scene's destructor needs none of these types.
    std::shared_ptr<scrl::TickMachine> tickMachine_;
    std::shared_ptr<scrl::TickHost> tickHost_;
    std::shared_ptr<scrl::TakeAudioSide> takeAudio_;

    // Builds the widget tree under the root panel.
    // The controls, in the parts buildStep takes one at a time.
    void buildControlBar();
    void buildTopBarAndEnd();
    void buildOptions();
    // How far a staged build has come (kBuildParts: whole).
    static constexpr int kBuildParts = 4;
    int buildStage = 0;
    // A widget made with new and kept until the scene goes.
    template <typename T, typename... Args>
    T* makeWidget(Args&&... args);
    // The preview note of the accompaniment or reference slider.
    void playPreview(int instrument, double value);


    // The button and check-box handler's parts.
    // A volume box: unchecked shows and applies 0, checked the slider's value.
    void applyVolumeBox(JexCheckButton* box, JexScaledSlider* slider);
    // A new attempt, as far as the attempts left allow.
    void retry();
    // Out of a replay, back to the result screen of the take it replayed.
    void leaveReplay();
    // The key's tonic chord on the game's instrument.
    void playTonicChord();
    // The take running with nothing left to play ends now, through the same
    // end of playback a take that plays through reaches: the player moves
    // to its end and reports it within the next audio blocks; the tick then
    // shows the result screen.
    void endTakeNow();

    JexBorderPanel* rootPanel = nullptr;
    SCRLNoteSender* noteSender = nullptr;
    std::vector<std::unique_ptr<JexComponent>> widgets;
};
