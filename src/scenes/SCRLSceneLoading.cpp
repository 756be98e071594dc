// The score game's loading: the synthesizer's instruments, reading a lesson
// into the scene, the launch options, the modes, the view placement, the
// options reset and the game-time reports.
#include "SCRLScene.h"

#include "CCCamera.h"
#include "JexBorderPanel.h"
#include "JexButton.h"
#include "JexButtonImaged.h"
#include "JexCheckButton.h"
#include "JexGridPanel.h"
#include "JexLabel.h"
#include "JexScaledSlider.h"
#include "JexToggleButton.h"
#include "JexToolPanel.h"
#include "SCRLGameTimeTrack.h"
#include "SCRLLessonLoader.h"
#include "SCRLLoadRules.h"
#include "SCRLNavigator.h"
#include "SCRLPresentationLayer.h"
#include "SCRLSliderRules.h"
#include "SCRLSynthGlue.h"
#include "ScoreLayout.h"
#include "VLAudioEngine.h"
#include "VLSynthPlayer.h"
#include "WFLessonSite.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "sprite_nodes/CCSprite.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Points between the top of the control bar and the practice-mode pill.
constexpr float kModeIconGap = 4.0f;

std::string bpmText(int bpm)
{
    return " BPM:" + std::to_string(bpm);
}

// The cursor, the scroll offset and the score view where the navigator has
// them, then playback stopped at beat 0.
void placeView(SCRLScene& s)
{
    if (s.navigator && s.presentation) {
        const NavigatorRect c = s.navigator->getCursorRect();
        const NavigatorRect t = s.navigator->getScrollOffset();
        s.presentation->setCursor(static_cast<int>(c.rect.x), static_cast<int>(c.rect.y),
                                  static_cast<int>(c.rect.y + c.rect.h + 10), c.lineY);
        s.presentation->setScrollOffset(static_cast<int>(t.rect.x), static_cast<int>(t.rect.y));
        s.scrollScoreTo(static_cast<float>(t.rect.x), static_cast<float>(t.rect.y));
    }
    s.stop();
    s.seek(0.0);
}

// A voice's switch and volume slider as a lesson's forced mute leaves them.
void applyForcedMute(SCRLScene& s, int option, int previous, JexCheckButton* check, JexScaledSlider* slider,
                     float defaultVolume)
{
    if (!check || !slider)
        return;
    switch (forcedSwitchStep(option, previous)) {
    case ForcedSwitch::Forced:
        check->setChecked(false);
        check->setLocked(true);
        check->setEnabled(false);
        slider->setHighlighted(true);
        slider->setValue(0.0f);
        slider->setEnabled(false);
        s.valueChanged(slider, 0.0);
        s.actionPerformed(check);
        break;
    case ForcedSwitch::Released:
        check->setLocked(false);
        check->setEnabled(true);
        slider->setHighlighted(false);
        slider->setEnabled(true);
        break;
    case ForcedSwitch::Restored:
        // What the lesson before forced is undone, as resetting the options
        // would: the voice sounds again at the volume the game starts with.
        check->setChecked(true);
        check->setLocked(false);
        check->setEnabled(true);
        slider->setEnabled(true);
        s.setVolumeSlider(slider, defaultVolume);
        break;
    }
}

// A display switch (cursor, duration bars) as a lesson's forced hide leaves
// it; `released` is what a switch that is not forced does.
void applyForcedHide(SCRLScene& s, int option, int previous, JexCheckButton* check, bool releaseChecks)
{
    if (!check)
        return;
    switch (forcedSwitchStep(option, previous)) {
    case ForcedSwitch::Forced:
        check->setChecked(false);
        check->setLocked(true);
        check->setEnabled(false);
        break;
    case ForcedSwitch::Released:
        if (releaseChecks)
            check->setChecked(true);
        check->setLocked(false);
        check->setEnabled(true);
        break;
    case ForcedSwitch::Restored:
        check->setChecked(true);
        check->setLocked(false);
        check->setEnabled(true);
        break;
    }
    s.actionPerformed(check);
}

// The launch record's forced options, in order, each printed when given.
void applyLaunchOptions(SCRLScene& s, const SCRLGameInfo& previous)
{
    SCRLGameInfo& g = s.gameInfo;
    if (g.forceModeAssessment > -1) {
        std::printf("forceModeAssessment %i\n", g.forceModeAssessment);
        s.setModeButtonEnabled(false);
    } else {
        s.setModeButtonEnabled(true);
    }

    if (g.forceTempo > -1) {
        std::printf("forceTempo %i\n", g.forceTempo);
        g.forceTempo = clampForcedTempo(g.forceTempo);
        if (s.tempoSlider) {
            s.tempoSlider->setSnapToStep(false);
            s.tempoSlider->setValue(static_cast<float>(g.forceTempo));
            s.valueChanged(s.tempoSlider, g.forceTempo);
            // Locked only while the mode is forced too; a slider locked by an
            // earlier assessed lesson is usable again in practice (a disabled
            // slider is not drawn at all).
            s.tempoSlider->setEnabled(g.forceModeAssessment <= -1);
        }
    } else if (s.tempoSlider) {
        s.tempoSlider->setEnabled(true);
    }

    if (g.forceMuteReference > -1)
        std::printf("forceMuteReference %i\n", g.forceMuteReference);
    applyForcedMute(s, g.forceMuteReference, previous.forceMuteReference, s.referenceCheck, s.referenceSlider,
                    scrl::kDefaultReferenceVolume);

    if (s.presentation) {
        s.presentation->setLoopStartVisible(false);
        s.presentation->setLoopEndVisible(false);
    }

    if (g.forceMuteAccompaniment > -1)
        std::printf("forceMuteAccompaniment %i\n", g.forceMuteAccompaniment);
    applyForcedMute(s, g.forceMuteAccompaniment, previous.forceMuteAccompaniment, s.accompanimentCheck,
                    s.accompanimentSlider, scrl::kDefaultAccompanimentVolume);

    if (g.forceHideCursor > -1)
        std::printf("forceHideCursor %i\n", g.forceHideCursor);
    applyForcedHide(s, g.forceHideCursor, previous.forceHideCursor, s.cursorCheck, false);

    if (g.forceHideFrameIndicator > -1)
        std::printf("forceHideFrameIndicator %i\n", g.forceHideFrameIndicator);
    applyForcedHide(s, g.forceHideFrameIndicator, previous.forceHideFrameIndicator, s.durationBarCheck, true);

    if (g.forceMuteMetronome > -1)
        std::printf("forceMuteMetronome %i\n", g.forceMuteMetronome);
    applyForcedMute(s, g.forceMuteMetronome, previous.forceMuteMetronome, s.metronomeCheck, s.metronomeSlider,
                    scrl::kDefaultMetronomeVolume);

    if (g.forceLimitOfAttempts > -1) {
        std::printf("forceLimitOfAttempts %i\n", g.forceLimitOfAttempts);
        s.attemptsLeft = g.forceLimitOfAttempts;
    } else {
        s.attemptsLeft = -1;
    }
    if (s.redoButton)
        s.redoButton->setDisabled(redoDisabledForLimit(g.forceLimitOfAttempts));

    if (g.forceAudioRecording > -1)
        std::printf("forceAudioRecording %i\n", g.forceAudioRecording);
    if (g.forceCameraSnapShots > -1)
        std::printf("forceCameraSnapShots %i\n", g.forceCameraSnapShots);
    if (g.forceVideoRecording > -1)
        std::printf("forceVideoRecording %i\n", g.forceVideoRecording);
}

// The tempo of assessment mode: the forced tempo over the tempo in force
// where the played range starts, or the score's own.
void applyAssessmentTempo(SCRLScene& s)
{
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    const double scoreBpm = scoreTempoOrDefault(s.scoreTracks.tempo);
    int shown = 0;
    if (s.gameInfo.forceTempo > -1) {
        s.tempoBaseBpm = s.gameInfo.firstMeasure > -1 ? scoreTempoOrDefault(SCRLScene::bpmForBeat(s.scoreTracks, s.rangeStartBeat))
                                                  : scoreBpm;
        player->setTempoFactor(s.gameInfo.forceTempo / s.tempoBaseBpm);
        if (s.tempoSlider)
            s.tempoSlider->setValue(static_cast<float>(s.gameInfo.forceTempo));
        shown = s.gameInfo.forceTempo;
    } else {
        s.tempoBaseBpm = scoreBpm;
        player->setTempoFactor(1.0);
        if (s.tempoSlider)
            s.tempoSlider->setValue(static_cast<float>(scoreBpm));
        shown = static_cast<int>(scoreBpm);
    }
    // The factor takes effect now, not only at the next tempo change.
    player->restoreTempo();
    if (s.bpmLabel) {
        s.bpmLabel->setText(bpmText(shown).c_str());
        s.bpmLabel->layout();
    }
}

} // namespace

void SCRLScene::initSynth()
{
    setUpScoreGameInstruments();
    VLSynthPlayer::getInstance()->stop();
}

engine2d::CCScene* SCRLScene::loadGame(const SCRLGameInfo& info)
{
    // The sliders loading sets play no preview note (see previewsHeld).
    struct HeldPreviews {
        bool& held;
        explicit HeldPreviews(bool& flag) : held(flag) { held = true; }
        ~HeldPreviews() { held = false; }
    } heldPreviews(previewsHeld);

    // Nothing of a take still being submitted carries over: it is called
    // off, and the tick it unscheduled is scheduled again below.
    cancelSubmission("a new lesson is loading");
    // A take posted before left its screen saying so: the new lesson's
    // result row is live, and its message line holds nothing of the lesson
    // before (neither the saving line nor that lesson's title).
    if (savingShown)
        showSaving(false);
    clearMessage();
    tickHeldBySubmission = false;
    initSynth();
    submitRequested = false;
    loading = true;
    viewReady = false;
    if (info.tag != SCRLGameInfo::kTag) {
        printError("incompatible game info");
        return nullptr;
    }

    // Every lesson opens with the options the game starts with, however the
    // one before was left (Exit, Discard, Save score, a take posted by
    // itself, the window going back to the page); the launch's own forced
    // options come on top of them below. First, so that the loading steps
    // lay the controls out as they stand from then on.
    resetAllOptions();

    // No loop of the lesson before plays on into this one.
    applyLoop(false);

    // The lesson before, for the forced options it leaves behind.
    const SCRLGameInfo previous = gameInfo;
    gameInfo = info;
    const LaunchOptionBits bits = decodeLaunchOptionBits(gameInfo.options);
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    engine->setSensitivity(bits.sensitivity);
    engine->setOctaveTolerance(gameInfo.forceOctaveTolerance > -1 ? true : bits.octaveTolerance);
    if (presentation)
        presentation->setTouchYOffset(gameInfo.touchYOffset);
    gameInfo.DetectBundleFiles();
    gameInfo.print();

    // The score. The earlier layouts stay alive until the new ones have
    // replaced them everywhere (navigator, presentation layer).
    LessonScore score = readLessonScore(gameInfo);
    std::unique_ptr<ScoreLayout> oldLayout(layout);
    std::unique_ptr<ScoreLayout> oldFullLayout(fullLayout);
    layout = score.layout.release();
    fullLayout = score.fullLayout.release();
    scoreTracks = std::move(score.scoreTracks);
    gameInfo.swing = score.swing;
    gameInfo.kind = effectiveLessonKind(gameInfo.kind, false);

    // Played range, navigator, reference and accompaniment.
    LessonTracks tracks = prepareLessonTracks(*layout, scoreTracks, gameInfo, gameInfo.kind);
    rangeStartBeat = static_cast<int>(tracks.range.startBeat);
    rangeEndBeat = static_cast<int>(tracks.range.endBeat);
    rangeLimited = tracks.range.limited;
    if (navigator) {
        navigator->setLayout(layout);
        navigator->init(gameInfo.getImageNames());
        rangeFirstNote = navigator->findNoteIndex(0.0);
        rangeLastNote = navigator->findNoteIndex(rangeEndBeat - rangeStartBeat - 0.001);
    }
    if (layout->notes.empty()) {
        rangeFirstNote = 0;
        rangeLastNote = 0;
    }
    gameInfo.kind = effectiveLessonKind(gameInfo.kind, layout->muted);

    // Evaluator. The take is prepared right after the grid is built: result
    // storage for every expected note (so the audio thread fills it without
    // allocating), nothing of the previous lesson handed over any more, the
    // launch's countdown and automatic submission, and the scene as the
    // player's listener.
    feedEvaluator(*engine, tracks, gameInfo.kind, bits, this);
    prepareTake(static_cast<size_t>(engine->evaluator()->noteCount()));
    referenceTracks = tracks.reference;
    accompanimentTracks = tracks.accompaniment;

    // Meter and synthesizer.
    const ScoreMeter firstMeter = firstNoteMeter(*layout);
    const ScoreGameMeter meter = scoreGameMeter(firstMeter);
    measureBeats = meter.measureBeats;
    clickStep = meter.clickStep;
    fillLessonSynthEvents(tracks, scoreTracks, gameInfo.kind == kPercussionKind, gameInfo.swing, clickStep,
                          firstMeter);
    const int scoreBpm = static_cast<int>(scoreTempoOrDefault(scoreTracks.tempo));

    // View.
    if (presentation) {
        presentation->setTracks(referenceTracks);
        presentation->setLayout(layout);
        finished = false;
        placeView(*this);
        if (tempoSlider)
            tempoSlider->setValue(static_cast<float>(scoreBpm));
        if (bpmLabel)
            bpmLabel->setText(bpmText(scoreBpm).c_str());
        presentation->relayout();
        loading = false;
    }
    oldLayout.reset();
    oldFullLayout.reset();
    if (progressSlider) {
        progressSlider->setRange(0.0f, layout->length(), static_cast<float>(layout->beatsPerMeasure()));
        finished = false;
        loading = false;
        playing = false;
        setMode(0);
        loading = false;
    }
    updateLoopLabel();
    engine->prepareRecording();
    if (modeIcon)
        modeIcon->setOpacity(0);
    optionsShown = true;
    viewReady = false;

    applyLaunchOptions(*this, previous);

    if (gameInfo.autoSubmit > -1) {
        optionsShown = false;
        if (presentation && presentation->getRootPanel())
            presentation->getRootPanel()->setEnabled(false);
        if (tapLabel)
            tapLabel->setOpacity(255);
    } else {
        optionsShown = true;
        if (presentation && presentation->getRootPanel())
            presentation->getRootPanel()->setEnabled(true);
        if (tapLabel)
            tapLabel->setOpacity(0);
    }
    if (backgroundBlue)
        backgroundBlue->setZOrder(-500);
    else
        std::printf(" bgSprite is NULL\n");

    gameSceneTimeTrackTrigger(0);

    engine->enableEvaluator();
    schedule(schedule_selector(SCRLScene::tick), 0.01f);
    if (presentation)
        presentation->removeMarkRow(-1);
    if (gameInfo.countdown > 1)
        startClock(gameInfo.countdown);
    setMode(gameInfo.forceModeAssessment == -10 ? 1 : 0);
    return gameScene;
}

engine2d::CCScene* SCRLScene::startGame(const SCRLGameInfo& info)
{
    loading = true;
    viewReady = false;
    if (!loadGame(info))
        return nullptr;
    placeView(*this);
    if (presentation)
        presentation->relayout();
    finished = false;
    loading = false;
    playing = false;
    viewReady = false;
    return gameScene;
}

void SCRLScene::setMode(int newMode)
{
    mode = newMode;
    seek(0.0);
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    auto show = [](JexComponent* c, bool visible) {
        if (c)
            c->setVisible(visible);
    };
    auto opacity = [](engine2d::CCSprite* sprite, int value) {
        if (sprite)
            sprite->setOpacity(static_cast<std::uint8_t>(value));
    };
    if (newMode == 0) {
        // An assessed take never loops: it must reach its end to be submitted.
        applyLoop(false);
        engine->setReplayRecording(false);
        opacity(modeIcon, 0);
        show(exitModeButton, false);
        opacity(backgroundBlue, 255);
        opacity(backgroundGreen, 0);
        if (prevButton)
            prevButton->setDisabled(true);
        if (nextButton)
            nextButton->setDisabled(true);
        applyAssessmentTempo(*this);
        show(tempoSlider, false);
        if (progressSlider)
            progressSlider->setHighlighted(true);
        for (JexScaledSlider* slider : {loopStartSlider, loopEndSlider}) {
            if (slider) {
                slider->setHighlighted(true);
                slider->setVisible(false);
            }
        }
        show(referenceCheck, false);
        show(referenceSlider, false);
        show(loopCheck, false);
        stop();
        if (referenceSlider)
            valueChanged(referenceSlider, 0.0);
        if (modeButton)
            modeButton->setState(0);
    } else if (newMode == 1) {
        opacity(modeIcon, 255);
        if (exitModeButton) {
            exitModeButton->setText("Exit Practice Mode");
            exitModeButton->setVisible(false);
        }
        opacity(backgroundBlue, 255);
        opacity(backgroundGreen, 100);
        if (prevButton)
            prevButton->setDisabled(false);
        if (nextButton)
            nextButton->setDisabled(false);
        show(tempoSlider, true);
        if (progressSlider)
            progressSlider->setHighlighted(false);
        for (JexScaledSlider* slider : {loopStartSlider, loopEndSlider}) {
            if (slider) {
                slider->setHighlighted(false);
                slider->setVisible(true);
                valueChanged(slider, slider->getValue());
            }
        }
        for (JexComponent* c : std::initializer_list<JexComponent*>{referenceCheck, referenceSlider, loopCheck,
                                                                    accompanimentCheck, accompanimentSlider})
            show(c, true);
        if (referenceSlider)
            valueChanged(referenceSlider, referenceSlider->getValue());
        if (accompanimentSlider)
            valueChanged(accompanimentSlider, accompanimentSlider->getValue());
        if (modeButton)
            modeButton->setState(1);
    } else if (newMode == 2) {
        engine->setReplayRecording(replayRecordedTake);
        opacity(modeIcon, 0);
        if (exitModeButton) {
            exitModeButton->setText("Exit Replay Mode");
            exitModeButton->setVisible(true);
        }
        opacity(backgroundBlue, 0);
        opacity(backgroundGreen, 255);
    }
}

void SCRLScene::setModeButtonEnabled(bool enabled)
{
    if (!modeButton)
        return;
    if (enabled) {
        modeButton->setStateLocked(false);
        modeButton->setVisible(true);
    } else {
        modeButton->setState(0);
        modeButton->setStateLocked(true);
        modeButton->setVisible(false);
    }
}

void SCRLScene::scrollScoreTo(float x, float y)
{
    if (!gameScene)
        return;
    engine2d::CCCamera* camera = gameScene->getCamera();
    camera->setCenterXYZ(x, -y, -100.0f);
    camera->setEyeXYZ(x, -y, 0.0f);
    if (presentation)
        presentation->setScrollOffset(static_cast<int>(-x), static_cast<int>(-y));
    if (backgroundBlue)
        backgroundBlue->setPosition(x, -y);
    if (backgroundGreen)
        backgroundGreen->setPosition(x, -y);
    placeFixedLabels(x, y);
}

void SCRLScene::placeFixedLabels(float x, float y)
{
    if (!gameScene)
        return;
    // (x, -y) is the lower-left corner of the window in the game scene, so
    // these stay where they are on screen however the score scrolls or the
    // options panel slides in.
    const float middle = x + gameScene->getContentSize().width / 2.0f;
    // The practice-mode pill sits centred just above the control bar,
    // clear of the position slider.
    const float bar = controlPanel ? controlPanel->getPreferredSize().height : 0.0f;
    if (modeIcon)
        modeIcon->setPosition(middle, -y + bar + kModeIconGap);
    if (tapLabel)
        tapLabel->setPosition(middle, -y + 10.0f);
}

double SCRLScene::bpmForBeat(const ScoreTrackSet& set, double beat)
{
    return tempoAtBeat(set, beat);
}

void SCRLScene::updateLoopLabel()
{
    const int length = layout ? static_cast<int>(layout->length()) : 0;
    const int measure = layout ? layout->beatsPerMeasure() : 4;
    if (loopStartSlider)
        loopStartSlider->setRange(0.0f, static_cast<float>(length), static_cast<float>(measure));
    loopStartBeat = 1;
    if (loopEndSlider) {
        loopEndSlider->setRange(0.0f, static_cast<float>(length), static_cast<float>(measure));
        loopEndSlider->setValue(static_cast<float>(length));
    }
    loopEndBeat = measure;
    // Whatever turns the loop off turns the sequencer's off too.
    applyLoop(false);
    if (loopCheck) {
        const std::string text = "Loop: " + std::to_string(loopStartBeat / measure + 1) + "-" +
                                 std::to_string(loopEndBeat / measure);
        loopCheck->setText(text.c_str());
        loopCheck->setVisible(false);
    }
}

void SCRLScene::resetAllOptions()
{
    std::printf("resetAllOptions()\n");
    if (presentation)
        presentation->setResultBoxesEnabled(true);
    auto shown = [](JexComponent* c) {
        if (c)
            c->setVisible(true);
    };
    auto buttonOn = [](JexButton* b) {
        if (b) {
            b->setDisabled(false);
            b->setLabelHidden(false);
            b->setVisible(true);
        }
    };
    auto checkOn = [](JexCheckButton* c) {
        if (c) {
            c->setChecked(true);
            c->setLocked(false);
            c->setVisible(true);
        }
    };

    if (playButton) {
        playButton->setStateLocked(false);
        playButton->setLabelHidden(false);
        playButton->setVisible(true);
    }
    shown(controlPanel);
    shown(toolPanel);
    for (JexButton* b : {static_cast<JexButton*>(prevButton), static_cast<JexButton*>(nextButton),
                         static_cast<JexButton*>(redoButton), static_cast<JexButton*>(exitButton),
                         static_cast<JexButton*>(toolsButton)})
        buttonOn(b);
    shown(controlPanel);
    shown(toolPanel);
    for (JexScaledSlider* s : {progressSlider, tempoSlider}) {
        if (s) {
            s->setSnapToStep(true);
            s->setVisible(true);
            s->setHighlighted(false);
        }
    }
    if (bpmLabel) {
        bpmLabel->setVisible(true);
        bpmLabel->setOpacity(255);
    }
    if (messageLabel) {
        messageLabel->setVisible(true);
        clearMessage();
    }
    if (playButton)
        playButton->setState(1);
    shown(endPanel);
    for (JexButton* b : {static_cast<JexButton*>(endRedoButton), static_cast<JexButton*>(startOverButton),
                         static_cast<JexButton*>(saveButton), static_cast<JexButton*>(discardButton)})
        buttonOn(b);
    shown(endPanel);
    shown(optionsPanel);
    shown(optionsGrid);
    shown(modeRow);

    // The volumes go back to those the game starts with, applied to the
    // tracks at once (without preview notes), so the sliders and the sound
    // agree from the first lesson on. A volume box unchecked by hand (or by
    // a forced option) left its slider showing 0; the box is checked again
    // here, so the slider shows its own value again.
    checkOn(accompanimentCheck);
    setVolumeSlider(accompanimentSlider, scrl::kDefaultAccompanimentVolume);
    buttonOn(chordButton);
    if (modeButton) {
        modeButton->setStateLocked(false);
        modeButton->setLabelHidden(false);
        modeButton->setVisible(true);
    }

    checkOn(metronomeCheck);
    setVolumeSlider(metronomeSlider, scrl::kDefaultMetronomeVolume);

    checkOn(cursorCheck);
    cursorShown = 1;
    if (presentation)
        presentation->setCursorVisible(true);
    checkOn(durationBarCheck);
    durationBarShown = 1;
    if (presentation)
        presentation->setMarksVisible(true);
    checkOn(referenceCheck);
    setVolumeSlider(referenceSlider, scrl::kDefaultReferenceVolume);

    for (JexScaledSlider* s : {loopStartSlider, loopEndSlider}) {
        if (s) {
            s->setHighlighted(false);
            s->setVisible(true);
        }
    }
    if (loopCheck)
        loopCheck->setLocked(false);
    if (loopStartSlider) {
        loopStartSlider->setValue(0.0f);
        valueChanged(loopStartSlider, 0.0);
    }
    if (loopEndSlider) {
        loopEndSlider->setValue(1.0f);
        valueChanged(loopEndSlider, 0.0);
    }
    updateLoopLabel();
    if (modeButton) {
        modeButton->setState(0);
        modeButton->setStateLocked(false);
        modeButton->setVisible(true);
    }
}

std::string SCRLScene::sanitizeName(const std::string& text)
{
    return sanitizeRecordingName(text);
}

void SCRLScene::touchFinished(float, float) {}

void SCRLScene::resizeScoreNode()
{
    if (backgroundBlue)
        backgroundBlue->setZOrder(1000);
}

void SCRLScene::setLoopControlsHidden(bool hidden)
{
    if (hidden) {
        if (loopStartSlider)
            loopStartSlider->setVisible(false);
        if (loopEndSlider)
            loopEndSlider->setVisible(false);
        if (loopCheck) {
            loopCheck->setVisible(false);
            actionPerformed(loopCheck);
        }
    } else {
        if (loopStartSlider)
            loopStartSlider->setVisible(true);
        if (loopEndSlider)
            loopEndSlider->setVisible(true);
        if (loopCheck) {
            loopCheck->setChecked(false);
            actionPerformed(loopCheck);
        }
    }
}

bool SCRLScene::gameSceneTimeTrackTrigger(int which)
{
    // The request runs on the transfer worker; its outcome is printed on the
    // main thread when it ends. False only when nothing could be sent.
    const int shown = which == 0 ? 0 : 1;
    timeTracked = which == 0;
    auto answered = std::make_shared<int>(-1);
    gameTimeTrackTrigger(gameTransferWorker(), which, serverSwitch, gameInfo.userId, [shown, answered](bool ok) {
        *answered = ok ? 1 : 0;
        std::printf("gameSceneTimeTrackTrigger %d %s\n", shown, ok ? "TRUE, SUCCESS" : "FALSE, FAIL");
    });
    return *answered != 0;
}

void SCRLScene::letGoOfPages()
{
    if (navigator)
        navigator->clearPages();
}

bool SCRLScene::endTimeTracking()
{
    if (!timeTracked)
        return false;
    gameSceneTimeTrackTrigger(1);
    return true;
}
