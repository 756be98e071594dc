// The score game's construction, its widget tree and control sets, the
// slider handler and the two transport operations the handler and loading
// rely on (seek and stop).
#include "SCRLScene.h"

#include "JexBorderPanel.h"
#include "JexButton.h"
#include "JexButtonImaged.h"
#include "JexCheckButton.h"
#include "JexGridPanel.h"
#include "JexLabel.h"
#include "JexScaledSlider.h"
#include "JexToggleButton.h"
#include "JexToolPanel.h"
#include "SCRLControlLayout.h"
#include "SCRLControlSet.h"
#include "SCRLNavigator.h"
#include "SCRLNoteSender.h"
#include "SCRLPresentationLayer.h"
#include "SCRLSliderRules.h"
#include "ScoreLayout.h"
#include "VLAudioEngine.h"
#include "VLSynthPlayer.h"

#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "sprite_nodes/CCSprite.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

using namespace engine2d;

namespace {

// How long a slider's preview note sounds, and the small number each kind
// of scene note carries to the synthesizer.
constexpr double kPreviewSeconds = 0.3;
constexpr int kVolumePreviewTag = 0;
constexpr int kMetronomePreviewTag = 1;

// Synthesizer tracks and instruments of the game.
constexpr int kReferenceTrack = 0;
constexpr int kAccompanimentTrack = 1;
constexpr int kMetronomeTrack = 2;
// The accompaniment preview sounds on kPianoInstrument, while the reference preview uses the
// lesson's own instrument, gameInfo.kind.
constexpr int kPianoInstrument = 0;
constexpr int kMetronomeInstrument = 4;
constexpr int kMetronomeClickPitch = 45;

// The tempo shown before any lesson is loaded (a fresh track set holds 0).
constexpr float kDefaultBpm = 120.0f;

// A sprite from the program's images; one printed line and an empty sprite
// in its place when the image does not load, so construction carries on.
CCSprite* loadSprite(const char* fileName)
{
    // init uses the returned pointer at once without a null test, so a failed load has to yield a
    // sprite of some kind.
    CCSprite* sprite = CCSprite::create(fileName);
    if (!sprite) {
        std::printf("SCRLScene: cannot load image \"%s\"; an empty sprite stands in\n", fileName);
        sprite = CCSprite::createEmpty();
    }
    return sprite;
}

// A tempo of zero or below counts as not set and shows as 120.
float displayBpm(const ScoreTrackSet& tracks) { return tracks.tempo > 0.0f ? tracks.tempo : kDefaultBpm; }

// The fraction is cut off, not rounded: 92.7 gives " BPM:92".
std::string bpmText(double bpm) { return " BPM:" + std::to_string(static_cast<int>(bpm)); }

// SCRLShow::keep leaves the widget's visibility as it was, and a null widget is passed over.
void show(JexComponent* widget, SCRLShow how)
{
    if (widget && how != SCRLShow::keep)
        widget->setVisible(how == SCRLShow::show);
}

} // namespace

// The new widget is handed to the widgets list, and the caller gets a plain pointer to it. Members
// such as playButton are borrowed pointers of this kind, good until the destructor clears the
// list, and must not be deleted on their own.
template <typename T, typename... Args>
T* SCRLScene::makeWidget(Args&&... args)
{
    T* widget = new T(std::forward<Args>(args)...);
    widgets.emplace_back(widget);
    return widget;
}

// Builds the whole scene in one go. Once the delegated constructor returns, the object counts as
// constructed, so the destructor runs even if a later build step throws.
SCRLScene::SCRLScene() : SCRLScene(Staged{})
{
    // The body is empty on purpose: each test of the condition does one stage of the work.
    while (!buildStep()) {
    }
}

// Makes the game scene and its backgrounds but no widgets. Whoever uses this constructor must call
// buildStep until it returns true before relying on the controls.
SCRLScene::SCRLScene(Staged)
{
    // An own copy of the pattern, freed with delete[] in the destructor. playPreview indexes it
    // modulo 12, so it needs at least twelve entries.
    chordPattern = new int[scrl::kChordPattern.size()];
    std::copy(scrl::kChordPattern.begin(), scrl::kChordPattern.end(), chordPattern);
    noteSender = &SCRLNoteSender::shared();

    std::printf("SCRLScene::SCRLScene()\n");

    // The scene keeps the game scene for as long as it lives: every later
    // lesson is shown in the same game scene with the same widgets, so it
    // must outlast the times another scene is shown in its place.
    gameScene = CCScene::create();
    gameScene->retain();
    // The size is changed only when the width differs from the one the scene was created with.
    const CCSize sceneSize = gameSceneSizeFor(gameScene->getContentSize());
    if (sceneSize.width != gameScene->getContentSize().width)
        gameScene->setContentSize(sceneSize);

    // Has to follow the creation of gameScene, since init adds the backgrounds, the mode icon and
    // the tap label to it.
    init();
}

// Does one stage per call, so a caller can do other work between stages. The order is fixed,
// because later stages place widgets that earlier ones made: the top bar takes toolsButton and the
// options panel takes modeRow from buildControlBar. After the last stage further calls change
// nothing and return true.
bool SCRLScene::buildStep()
{
    switch (buildStage) {
    case 0: {
        const CCSize sceneSize = gameScene->getContentSize();
        navigator = new SCRLNavigator(gameScene);

        presentation = new SCRLPresentationLayer(sceneSize);
        presentation->setContentSize(sceneSize);
        gameScene->addChild(presentation, 0);
        // The game scene holds its own reference from addChild, so the one from new is given up
        // here. From now on the layer lives as long as gameScene keeps it, and presentation is a
        // borrowed pointer.
        presentation->release();
        presentation->init();
        presentation->setTouchEnabled(true);
        // The star arpeggio at the end of a take sounds on the current
        // instrument through the scene's note sender (main thread).
        presentation->setStarSound([this](int pitch, int velocity) { noteSender->noteOn(pitch, velocity, 0); });

        rootPanel = makeWidget<JexBorderPanel>();
        presentation->setRootPanel(rootPanel);
        rootPanel->setCornerFlag(false);
        break;
    }
    case 1: buildControlBar(); break;
    case 2: buildTopBarAndEnd(); break;
    case 3: buildOptions(); break;
    default: return true;
    }
    ++buildStage;
    return built();
}

// Undoes the construction in order of dependence: timers first, then the callbacks into this
// object, then the widgets, and the game scene last because the presentation layer is its child
// and is still used above.
SCRLScene::~SCRLScene()
{
    *selfHandle = nullptr;
    unscheduleAllSelectors();
    // Balances the onEnter made in init, unless the scene has left the running state already.
    if (isRunning())
        onExit();
    // The process has one game scene; the sequencer and the evaluator must not
    // call a gone one.
    VLSynthPlayer::getInstance()->setListener(nullptr);
    VLAudioEngine::getInstance()->setEvaluationListener(nullptr);
    // A staged scene may be destroyed before its first build step, when there is no presentation
    // layer yet.
    if (presentation) {
        presentation->setBackgroundTouchListener(nullptr);
        // The layer must let go of rootPanel before widgets.clear() below; the game scene is
        // reference counted, so the layer may outlive this object.
        presentation->setRootPanel(nullptr);
    }
    widgets.clear();
    delete navigator;
    delete layout;
    delete fullLayout;
    delete[] chordPattern;
    if (gameScene)
        gameScene->release();
}

bool SCRLScene::init()
{
    std::printf("SCRL: initializing scene\n");

    // The backgrounds are drawn at the size they are shown (make-images).
    backgroundBlue = loadSprite("VLOne/Background/bg_blue.jpg");
    backgroundBlue->setAnchorPoint(CCPoint(0.0f, 0.0f));
    backgroundBlue->setPosition(CCPoint(0.0f, 0.0f));
    gameScene->addChild(backgroundBlue, -500);

    backgroundGreen = loadSprite("VLOne/Background/bg_green.jpg");
    backgroundGreen->setAnchorPoint(CCPoint(0.0f, 0.0f));
    backgroundGreen->setPosition(CCPoint(0.0f, 0.0f));
    // Both backgrounds share one z-order and position. The green one is added second and starts
    // fully transparent, so the blue one shows through.
    backgroundGreen->setOpacity(0);
    gameScene->addChild(backgroundGreen, -500);

    modeIcon = loadSprite("VLOne/Symbols/mode-practice.png");
    modeIcon->setAnchorPoint(CCPoint(0.5f, 0.0f));
    modeIcon->setPosition(CCPoint(0.0f, 0.0f));
    modeIcon->setScale(0.75f);
    gameScene->addChild(modeIcon, 0);
    // Starts invisible at the origin. showControls later sets the opacity from the control set and
    // has placeFixedLabels put the icon above the control bar.
    modeIcon->setOpacity(0);

    tapLabel = CCLabelTTF::createWithHAlignment("Tap or Click to Begin", "Helvetica", 40.0f, CCSize(600.0f, 100.0f),
                                                kCCTextAlignmentCenter);
    tapLabel->setAnchorPoint(CCPoint(0.5f, 0.0f));
    tapLabel->setColor(ccColor3B{0, 0, 0});
    gameScene->addChild(tapLabel, 0);

    // The scene object is in no displayed tree; entering it is what lets
    // the timer it schedules for its tick run.
    onEnter();
    return CCLayer::init();
}

// Makes the bottom bar, and also widgets that later stages place: toolsButton goes into the top
// bar, modeRow and modeButton into the options panel.
void SCRLScene::buildControlBar()
{
    const SCRLControlLayout variant = controlLayoutFor(gameScene->getContentSize().height);

    controlPanel = makeWidget<JexBorderPanel>();
    rootPanel->addComponent(controlPanel, JexBorderPanel::kPlaceBottom);
    controlPanel->setPreferredSize(100.0f, 90.0f);
    controlPanel->setBorderIntensity(0.8f);

    playButton = makeWidget<JexToggleButton>(std::initializer_list<const char*>{
        "VLOne/scrl-buttons/buttons-pause.png", "VLOne/scrl-buttons/buttons-play.png",
        "VLOne/scrl-buttons/buttons-redo.png"});
    playButton->setActionListener(this);
    playButton->setPreferredSize(100.0f, 80.0f);
    playButton->setSizeHint(96.0f, 32.0f);
    // With auto-cycling off the button's state is the code's to set: buildTopBarAndEnd sets 1, and
    // showControls sets the number its control set gives.
    playButton->setAutoCycle(false);
    controlPanel->addComponent(playButton, JexBorderPanel::kPlaceLeft);

    toolPanel = makeWidget<JexToolPanel>();
    toolPanel->setInsets(0.0f, 0.0f, 5.0f, 0.0f);
    controlPanel->addComponent(toolPanel, JexBorderPanel::kPlaceCenter);

    // An empty panel fills the centre, between the bars; no member points to it, as nothing needs
    // to reach it later.
    rootPanel->addComponent(makeWidget<JexBorderPanel>(), JexBorderPanel::kPlaceCenter);

    modeRow = makeWidget<JexToolPanel>();
    modeRow->setPreferredSize(variant.modeRowSize.width, variant.modeRowSize.height);
    modeButton = makeWidget<JexToggleButton>(
        std::initializer_list<const char*>{variant.modeAssessImage, variant.modePracticeImage});
    modeButton->setPreferredSize(variant.modeButtonSize.width, variant.modeButtonSize.height);

    prevButton = makeWidget<JexButtonImaged>("VLOne/scrl-buttons/buttons-prev.png");
    nextButton = makeWidget<JexButtonImaged>("VLOne/scrl-buttons/buttons-next.png");
    redoButton = makeWidget<JexButtonImaged>("VLOne/scrl-buttons/buttons-redo.png");
    chordButton = makeWidget<JexButtonImaged>("VLOne/scrl-buttons/buttons-c-chord.png");
    exitButton = makeWidget<JexButtonImaged>("VLOne/scrl-buttons/buttons-exit.png");
    toolsButton = makeWidget<JexButtonImaged>("VLOne/scrl-buttons/buttons-tools.png");
    // toolsButton gets its size and listener here with the others, although buildTopBarAndEnd is
    // what gives it a place.
    for (JexButtonImaged* button : {prevButton, nextButton, redoButton, chordButton, exitButton, toolsButton}) {
        button->setPreferredSize(96.0f, 96.0f);
        button->setActionListener(this);
    }
    controlPanel->addComponent(exitButton, JexBorderPanel::kPlaceRight);
    // The order of adding is the order in the tool panel; the tempo slider and its label are
    // appended after these by the next stage.
    for (JexButtonImaged* button : {chordButton, prevButton, redoButton, nextButton})
        toolPanel->addComponent(button);

}

void SCRLScene::buildTopBarAndEnd()
{
    progressSlider = makeWidget<JexScaledSlider>();
    controlPanel->addComponent(progressSlider, JexBorderPanel::kPlaceBottom);
    progressSlider->setPreferredSize(200.0f, 45.0f);
    // The range is empty, 0 to 0 in steps of 1, for as long as no score gives it a length.
    progressSlider->setRange(0.0f, 0.0f, 1.0f);
    progressSlider->setValueListener(this);

    const float bpm = displayBpm(scoreTracks);
    tempoSlider = makeWidget<JexScaledSlider>();
    tempoSlider->setPreferredSize(120.0f, 80.0f);
    tempoSlider->setRange(30.0f, 280.0f, 5.0f);
    // With steps of 5 from 30, the default 120 falls on a step (30 + 18 x 5), so snapping leaves
    // it alone.
    tempoSlider->setSnapToStep(true);
    tempoSlider->setValue(bpm);
    // Attached after the first value is set: the handler's tempo branch writes to bpmLabel, which
    // is made further down.
    tempoSlider->setValueListener(this);
    toolPanel->addComponent(tempoSlider);

    bpmLabel = makeWidget<JexLabel>(bpmText(bpm).c_str());
    bpmLabel->setPreferredSize(160.0f, 80.0f);
    toolPanel->addComponent(bpmLabel);

    JexBorderPanel* topBar = makeWidget<JexBorderPanel>();
    topBar->setPreferredSize(80.0f, 96.0f);
    rootPanel->addComponent(topBar, JexBorderPanel::kPlaceTop);
    topBar->addComponent(toolsButton, JexBorderPanel::kPlaceLeft);

    messageLabel = makeWidget<JexLabel>("");
    messageLabel->setColor(ccColor3B{0, 0, 0});
    messageLabel->setFontSize(36);
    messageLabel->alignCenter();
    topBar->addComponent(messageLabel, JexBorderPanel::kPlaceCenter);
    messageLabel->setOpacity(0);

    playButton->setState(1);
    // From here on the player can call this scene; the destructor withdraws this listener and the
    // background touch listener below.
    VLSynthPlayer::getInstance()->setListener(this);
    presentation->setBackgroundTouchListener(this);

    endPanel = makeWidget<JexToolPanel>();
    // The end panel covers the whole control bar, over the tool panel. showControls keeps it
    // visible all the time and shows or hides its buttons one by one, so its buttons and the
    // normal ones can take turns in the same space.
    controlPanel->addComponent(endPanel, JexBorderPanel::kPlaceAll);
    endRedoButton = makeWidget<JexButtonImaged>("VLOne/scrl-buttons/buttons-redo.png");
    startOverButton = makeWidget<JexButtonImaged>("VLOne/scrl-buttons/buttons-startover.png");
    saveButton = makeWidget<JexButtonImaged>("VLOne/scrl-buttons/buttons-savescore.png");
    discardButton = makeWidget<JexButtonImaged>("VLOne/scrl-buttons/buttons-discardscore.png");
    replayButton = makeWidget<JexButtonImaged>("VLOne/scrl-buttons/buttons-replayrec.png");
    for (JexButtonImaged* button : {endRedoButton, startOverButton, saveButton, discardButton, replayButton}) {
        button->setPreferredSize(160.0f, 120.0f);
        endPanel->addComponent(button);
        button->setActionListener(this);
    }
    // Hidden until a control set asks for it in showControls.
    replayButton->setVisible(false);
}

// Makes the check boxes and sliders, gives them their starting values and then fills the grid.
// Several starting values are passed to valueChanged by hand, so that the engine, the player and
// the scene's own fields agree with what the sliders show.
void SCRLScene::buildOptions()
{
    const SCRLControlLayout variant = controlLayoutFor(gameScene->getContentSize().height);
    optionsPanel = makeWidget<JexBorderPanel>();
    optionsPanel->setInsets(20.0f, 0.0f, 0.0f, 0.0f);
    optionsPanel->setPreferredSize(270.0f, 0.0f);
    optionsGrid = makeWidget<JexGridPanel>();
    optionsGrid->setColumns(variant.optionsColumns);
    optionsGrid->setPreferredSize(270.0f, 100.0f);
    rootPanel->addComponent(optionsPanel, JexBorderPanel::kPlaceLeft);
    optionsPanel->addComponent(optionsGrid, JexBorderPanel::kPlaceLeft);
    optionsPanel->setCornerFlag(false);

    optionsPanel->addComponent(modeRow, JexBorderPanel::kPlaceBottom);
    modeRow->addComponent(modeButton);
    modeButton->setActionListener(this);

    // The options panel is 270 points wide; the sliders take 0.45 of it.
    const float sliderWidth = 270.0f * 0.45f;
    inputSlider = makeWidget<JexScaledSlider>();
    referenceSlider = makeWidget<JexScaledSlider>();
    metronomeSlider = makeWidget<JexScaledSlider>();
    // No listener is attached yet: the handler may tick the matching check boxes, and those are
    // made below.
    for (JexScaledSlider* slider : {inputSlider, referenceSlider, metronomeSlider}) {
        slider->setRange(0.0f, 1.0f, 1.0f);
        slider->setPreferredSize(sliderWidth, 35.0f);
        slider->setValue(1.0f);
    }

    inputCheck = makeWidget<JexCheckButton>("Input");
    metronomeCheck = makeWidget<JexCheckButton>("Metronome");
    cursorCheck = makeWidget<JexCheckButton>("Cursor");
    durationBarCheck = makeWidget<JexCheckButton>("Duration Bar");
    accompanimentCheck = makeWidget<JexCheckButton>("Accompaniment");
    referenceCheck = makeWidget<JexCheckButton>("Reference");
    loopCheck = makeWidget<JexCheckButton>("Loop");
    for (JexCheckButton* check :
         {inputCheck, metronomeCheck, cursorCheck, durationBarCheck, accompanimentCheck, referenceCheck, loopCheck})
        check->setPreferredSize(135.0f, 24.0f);
    for (JexCheckButton* check : {accompanimentCheck, inputCheck, referenceCheck, metronomeCheck}) {
        check->setChecked(true);
        check->setActionListener(this);
    }

    accompanimentSlider = makeWidget<JexScaledSlider>();
    accompanimentSlider->setRange(0.0f, 1.0f, 1.0f);
    accompanimentSlider->setPreferredSize(sliderWidth, 35.0f);
    accompanimentSlider->setValue(1.0f);
    accompanimentSlider->setValueListener(this);

    loopCheck->setChecked(false);
    loopCheck->setActionListener(this);

    loopStartSlider = makeWidget<JexScaledSlider>();
    loopStartSlider->setRange(0.0f, 1.0f, 1.0f);
    loopStartSlider->setPreferredSize(sliderWidth, 35.0f);
    loopStartSlider->setValueListener(this);
    loopStartSlider->setSnapToStep(true);
    loopStartSlider->setValue(0.0f);
    // In mode 0 the handler returns at once. In another mode it rewrites loopCheck's text, seeks
    // and clears results, so the check box, the navigator and the presentation layer must exist by
    // now.
    valueChanged(loopStartSlider, 0.0);

    loopEndSlider = makeWidget<JexScaledSlider>();
    loopEndSlider->setRange(0.0f, 1.0f, 1.0f);
    loopEndSlider->setPreferredSize(sliderWidth, 35.0f);
    loopEndSlider->setValueListener(this);
    loopEndSlider->setSnapToStep(true);
    loopEndSlider->setValue(1.0f);
    valueChanged(loopEndSlider, 1.0);

    for (JexCheckButton* check : {cursorCheck, durationBarCheck}) {
        check->setChecked(true);
        check->setActionListener(this);
    }

    for (JexScaledSlider* slider : {accompanimentSlider, inputSlider, referenceSlider, metronomeSlider})
        slider->setValueListener(this);

    inputSlider->setValue(0.0f);
    // Sets the monitor gain to 0. inputCheck stays ticked, because the handler touches the box
    // only for values above 0.
    valueChanged(inputSlider, 0.0);
    accompanimentSlider->setValue(scrl::kDefaultAccompanimentVolume);
    // Applies the track volume at once. While no score is loaded the handler's layout test keeps
    // the preview note silent. metronomeSlider is not passed through the handler here; its branch
    // needs no score and could sound a click during construction.
    valueChanged(accompanimentSlider, scrl::kDefaultAccompanimentVolume);
    referenceSlider->setValue(scrl::kDefaultReferenceVolume);
    valueChanged(referenceSlider, scrl::kDefaultReferenceVolume);

    // The order pairs each volume box with its slider. In a grid of two columns filled row by row
    // these twelve make six rows, the last holding loopCheck and loopStartSlider.
    for (JexComponent* widget : std::initializer_list<JexComponent*>{
             inputCheck, inputSlider, metronomeCheck, metronomeSlider, cursorCheck, durationBarCheck,
             accompanimentCheck, accompanimentSlider, referenceCheck, referenceSlider, loopCheck, loopStartSlider})
        optionsGrid->addComponent(widget);
    // In two columns the blank label takes the place under loopCheck, so that the loop end slider
    // comes to stand under the loop start slider.
    if (variant.loopEndSpacer)
        optionsGrid->addComponent(makeWidget<JexLabel>(" "));
    optionsGrid->addComponent(loopEndSlider);
    for (JexCheckButton* check :
         {inputCheck, metronomeCheck, cursorCheck, durationBarCheck, accompanimentCheck, referenceCheck, loopCheck})
        check->setFontSize(16);

    // Matches the values just given to the two loop sliders, 0 and 1, also when the handler
    // returned early in mode 0 and stored nothing.
    loopStartBeat = 0;
    loopEndBeat = 1;
    cursorShown = 1;

    exitModeButton = makeWidget<JexButton>();
    optionsGrid->addComponent(exitModeButton);
    exitModeButton->setText("Exit Practice Mode");
    exitModeButton->setPreferredSize(240.0f, 30.0f);
    exitModeButton->setActionListener(this);
}

// Gathers the flags and leaves the choice to sceneStateFor; nothing is changed, so it may be
// called at any time.
int SCRLScene::currentState() const
{
    SCRLSceneFlags flags;
    flags.viewReady = viewReady;
    flags.loading = loading;
    flags.finished = finished;
    flags.playing = playing;
    flags.optionsShown = optionsShown;
    return sceneStateFor(flags);
}

// Looks up one control set for the situation and applies it to every control in turn. The set
// depends on the arguments and also on the current mode, the lesson's attempt limit and
// optionsShown, so those must be up to date before the call.
void SCRLScene::showControls(bool active, bool playingSet, bool optionsOpen)
{
    const SCRLControlSet set =
        controlSetFor(active, playingSet, optionsOpen, mode, gameInfo.forceLimitOfAttempts, optionsShown);

    controlPanel->setVisible(true);
    // Only the height comes from the set; the width is kept as it is.
    controlPanel->setPreferredSize(controlPanel->getPreferredSize().width, set.controlPanelHeight);
    controlPanel->setBorderIntensity(set.borderIntensity);
    endPanel->setVisible(true);
    endPanel->setCentered(set.endPanelCentred);
    // A negative state means the play button keeps its present one.
    if (set.playButtonState >= 0)
        playButton->setState(static_cast<unsigned>(set.playButtonState));
    show(playButton, set.playButton);
    show(exitButton, set.exitButton);
    show(progressSlider, set.progressSlider);
    show(toolPanel, set.toolPanel);
    show(toolsButton, set.toolsButton);
    // A mode the lesson forces keeps its toggle hidden (setModeButtonEnabled).
    show(modeButton, modeButton->isStateLocked() ? SCRLShow::keep : set.modeButton);
    show(endRedoButton, set.endRedoButton);
    show(startOverButton, set.startOverButton);
    show(saveButton, set.saveButton);
    show(discardButton, set.discardButton);
    show(replayButton, set.replayButton);
    show(optionsGrid, set.optionsGrid);
    show(modeRow, set.modeRow);
    if (modeIcon) {
        // The opacity is narrowed to one byte, so the set has to give a value from 0 to 255.
        modeIcon->setOpacity(static_cast<std::uint8_t>(set.modeIconOpacity));
        // The control bar's height may have changed: the pill stays above it.
        const CCPoint view = viewPosition();
        placeFixedLabels(view.x, view.y);
    }
    // Cleared only now, since the set above was chosen with the old value of optionsShown.
    if (set.clearOptionsShown)
        optionsShown = false;
    if (set.look != SCRLLook::keep)
        presentation->setPlaying(set.look == SCRLLook::playing);
    // The panels place their children again for the new sizes and flags.
    presentation->relayout();
}

// One handler for all the sliders, told apart by pointer. It is called by the sliders as their
// listener and by hand from buildOptions, so each branch must cope with running before a score is
// loaded.
void SCRLScene::valueChanged(JexComponent* source, double value)
{
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    // Without a score a measure counts as four beats.
    const int measure = layout ? layout->beatsPerMeasure() : 4;

    if (source == progressSlider) {
        // In mode 0 the position cannot be moved by hand; the slider's value is ignored.
        if (mode == 0)
            return;
        seek(scrl::clampToLoop(value, loopEnabled, loopStartBeat, loopEndBeat));
    } else if (source == loopStartSlider) {
        if (mode == 0)
            return;
        const double limited = scrl::limitLoopStart(value, loopEndBeat, measure);
        // Written back only when the limit changed the value, so that the slider shows the beat
        // really in force.
        if (limited != value)
            loopStartSlider->setValue(static_cast<float>(limited));
        loopStartBeat = static_cast<int>(limited);
        loopCheck->setText(scrl::loopText(loopStartBeat, loopEndBeat, measure).c_str());
        // Moving the loop's start also moves the playing position to it and drops the results
        // shown; moving the loop's end, below, does neither.
        seek(limited);
        presentation->clearResultsFrom(0.0);
        applyLoop(loopCheck->isChecked());
    } else if (source == loopEndSlider) {
        std::printf("sliderloopend automatically fires when going from assessment to practice modem\n");
        if (mode == 0)
            return;
        const double limited = scrl::limitLoopEnd(value, loopStartBeat, measure);
        if (limited != value)
            loopEndSlider->setValue(static_cast<float>(limited));
        loopEndBeat = static_cast<int>(limited);
        loopCheck->setText(scrl::loopText(loopStartBeat, loopEndBeat, measure).c_str());
        // Comes after loopEndBeat is stored, so that the loop is applied with the new end.
        applyLoop(loopCheck->isChecked());
    } else if (source == accompanimentSlider) {
        // Without a score there is no key to preview in; the volume and the
        // box are still applied, so the slider and the track always agree.
        if (!previewsHeld &&
            scrl::openPreviewGate(lastPreviewTime, static_cast<float>(nowSeconds()), scrl::kVolumePreviewSpacing) &&
            layout)
            playPreview(kPianoInstrument, value);
        applyVolume(source, value);
    } else if (source == referenceSlider) {
        // The tests run in this order: while previews are held the gate is not consulted, and
        // playPreview is reached only with a layout, which it uses without a test of its own.
        // lastPreviewTime is shared with the other volume sliders, so the spacing counts across
        // them.
        if (!previewsHeld &&
            scrl::openPreviewGate(lastPreviewTime, static_cast<float>(nowSeconds()), scrl::kVolumePreviewSpacing) &&
            layout)
            playPreview(gameInfo.kind, value);
        applyVolume(source, value);
    } else if (source == metronomeSlider) {
        // No layout is needed here, as the click has a fixed pitch instead of one taken from the
        // score's key.
        if (!previewsHeld && scrl::openPreviewGate(lastPreviewTime, static_cast<float>(nowSeconds()),
                                                   scrl::kMetronomePreviewSpacing))
            noteSender->playNote(kMetronomeInstrument, kMetronomeClickPitch,
                                 static_cast<int>(scrl::previewVelocity(value)), kPreviewSeconds,
                                 kMetronomePreviewTag);
        applyVolume(source, value);
    } else if (source == inputSlider) {
        // The gain is the square of the slider value, so 0.5 gives 0.25, while inputVolume below
        // keeps the plain slider value.
        VLAudioEngine::getInstance()->setMonitorGain(static_cast<float>(value * value));
        inputVolume = static_cast<float>(value);
        if (value > 0.0)
            inputCheck->setChecked(true);
    } else if (source == tempoSlider) {
        // Read back from the slider, not from the value argument, so a call by hand has to set the
        // slider first.
        const double bpm = tempoSlider->getValue();
        // The player keeps the score's own tempo, and the slider acts as a factor on it. With a
        // base of 120 BPM and the slider at 90 the factor is 0.75. tempoBaseBpm must not be zero.
        player->setTempoFactor(bpm / tempoBaseBpm);
        // The player takes beats per second: a score tempo of 120 is passed as 2.0.
        player->setTempo(scoreTracks.tempo / 60.0);
        bpmLabel->setText(bpmText(bpm).c_str());
        bpmLabel->layout();
        // For whoever reads the output: what a drag of the slider set.
        std::printf("tempo slider: %d BPM\n", static_cast<int>(bpm));
    }
}

// Sets the volume of the slider's track and ticks its box when the value is above 0. A value of 0
// leaves the box as it is, and a slider other than the three named here changes nothing.
void SCRLScene::applyVolume(JexComponent* slider, double value)
{
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    JexCheckButton* box = nullptr;
    if (slider == accompanimentSlider) {
        box = accompanimentCheck;
        player->setTrackVolume(kAccompanimentTrack, static_cast<float>(value));
    } else if (slider == referenceSlider) {
        box = referenceCheck;
        player->setTrackVolume(kReferenceTrack, static_cast<float>(value));
        // The reference and metronome volumes are also remembered in the scene; the
        // accompaniment's goes to the player alone.
        referenceVolume = static_cast<float>(value);
    } else if (slider == metronomeSlider) {
        box = metronomeCheck;
        metronomeVolume = static_cast<float>(value);
        player->setTrackVolume(kMetronomeTrack, metronomeVolume);
    }
    // A sound turned up is a sound turned on.
    if (box && value > 0.0)
        box->setChecked(true);
}

// Sets a volume from code. It goes to applyVolume directly instead of through valueChanged, so it
// asks for no preview note itself.
void SCRLScene::setVolumeSlider(JexScaledSlider* slider, float value)
{
    // In a staged scene the slider may not have been made yet.
    if (!slider)
        return;
    slider->setHighlighted(false);
    slider->clearDisplayValue();
    slider->setValue(value);
    applyVolume(slider, value);
}

void SCRLScene::playPreview(int instrument, double value)
{
    // The count runs on across calls and across both sliders that use it, so successive previews
    // step through the pattern and begin again after twelve: count 13 takes entry 1.
    const int n = previewCount++;
    // For example, a pattern entry of 4 with keyTonic 2 gives 4 + 2 + 36 = 42. The caller must
    // have checked that layout is not null.
    const int pitch = chordPattern[n % 12] + layout->keyTonic + 36;
    noteSender->playNote(instrument, pitch, static_cast<int>(scrl::previewVelocity(value)), kPreviewSeconds,
                         kVolumePreviewTag);
}

// Null brings back the shared sender. The scene does not delete the sender it is given, so that
// object must stay alive while it is set here.
void SCRLScene::setNoteSender(SCRLNoteSender* sender) { noteSender = sender ? sender : &SCRLNoteSender::shared(); }

void SCRLScene::seek(double beat)
{
    // stop makes this call too and then calls seek, so it runs twice there and has to allow for
    // that.
    collectTakeEnd();
    // A count-in or countdown digit belongs to the position it was shown at.
    clearMessage();
    // A seek ends any count-in: its clicks are dropped with the live events,
    // and the music plays from the beat sought.
    endCountIn();
    // The audio engine and the navigator must be given the same beat, and followCursor comes last
    // so that the view follows the new position.
    VLAudioEngine::getInstance()->seekTo(beat);
    navigator->seek(beat);
    followCursor();
}

// Ends the take and returns to beat 0, ready to begin again. The flags are cleared before
// showControls, so the scene's state already reads as stopped when the controls change.
void SCRLScene::stop()
{
    collectTakeEnd();
    takeHandOver.stopTake();
    takeInProgress = false;
    clearMessage();
    playing = false;
    finished = false;
    // Goes to the very start even when a loop is on; the clamp to the loop belongs to the progress
    // slider's branch, not to seek.
    seek(0.0);
    VLSynthPlayer::getInstance()->stop();
    showControls(true, false, false);
    // In other modes, such as replay (2), the results stay on the page.
    if (mode == 0 || mode == 1)
        presentation->clearResults();
}
