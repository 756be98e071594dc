// The score game's button and check-box handler, its background touches,
// leaving the game and a new view size.
#include "SCRLScene.h"

#include "JexButton.h"
#include "JexButtonImaged.h"
#include "JexCheckButton.h"
#include "JexLabel.h"
#include "JexScaledSlider.h"
#include "JexToggleButton.h"
#include "SCRLNavigator.h"
#include "SCRLNoteSender.h"
#include "SCRLPresentationLayer.h"
#include "ScoreLayout.h"
#include "VLSynthPlayer.h"

#include "CCScheduler.h"
#include "layers_scenes/CCScene.h"

#include <cstdio>

using namespace engine2d;

namespace {

// The tonic chord: how long its notes sound and the small number its notes
// carry to the synthesizer.
constexpr double kChordSeconds = 1.0;
constexpr int kChordTag = 2;
constexpr int kChordVelocity = 80;

// A touch that moves more than this from where it went down is a drag.
constexpr float kTapSlop = 3.0f;
// Releases in the bottom strip of the visible area (the control bar) are
// no taps.
constexpr float kControlBarHeight = 90.0f;

// The play button's states.
constexpr unsigned kPlayButtonPause = 0;
constexpr unsigned kPlayButtonPlay = 1;

} // namespace

void SCRLScene::actionPerformed(JexComponent* source)
{
    if (ignoredWhileSubmitting("the button"))
        return;
    VLSynthPlayer* player = VLSynthPlayer::getInstance();

    if (source == playButton) {
        // Auto-cycle is off: the state is the image the user pressed.
        const unsigned state = playButton->getState();
        if (state == kPlayButtonPause) {
            playButton->setState(kPlayButtonPlay);
            pause();
        } else if (state == kPlayButtonPlay) {
            playButton->setState(kPlayButtonPause);
            play();
            if (gameInfo.autoSubmit >= 0)
                std::printf("---------------should hide button now\n");
        } else {
            stop();
            seek(0.0);
            optionsShown = true;
            viewReady = false;
            playButton->setState(kPlayButtonPause);
        }
    } else if (source == nextButton || source == prevButton) {
        if (mode != 0) {
            const double beat = source == nextButton ? player->nextEventBeat() : player->previousEventBeat();
            seek(beat);
            std::printf("%s: the cursor to beat %.2f\n", source == nextButton ? "Next" : "Back", beat);
        }
    } else if (source == chordButton) {
        playTonicChord();
    } else if (source == exitButton || source == discardButton) {
        std::printf("SCRLScene buttonExit");
        exitGame();
    } else if (source == saveButton) {
        submitResults();
    } else if (source == toolsButton) {
        // Options during a take pause it and open the panel in one press;
        // otherwise the press opens or closes the panel. Opening is finished
        // by the tick, which slides the view first; closing leaves the take
        // as it is (paused), with the control bar of the real playback state.
        collectTakeEnd();
        if (playing) {
            pause();
            // A take with nothing left to play ends instead of pausing, and
            // its result screen comes in place of the panel.
            if (!playing)
                optionsShown = true;
        } else {
            optionsShown = !optionsShown;
            if (!optionsShown)
                showControls(true, playing, false);
        }
    } else if (source == loopCheck) {
        applyLoop(loopCheck->isChecked());
    } else if (source == cursorCheck) {
        cursorShown = cursorCheck->isChecked() ? 1 : 0;
        presentation->setCursorVisible(cursorShown != 0);
    } else if (source == durationBarCheck) {
        durationBarShown = durationBarCheck->isChecked() ? 1 : 0;
        // The notes' duration bars are the presentation layer's marks.
        presentation->setMarksVisible(durationBarShown != 0);
    } else if (source == accompanimentCheck) {
        applyVolumeBox(accompanimentCheck, accompanimentSlider);
    } else if (source == referenceCheck) {
        applyVolumeBox(referenceCheck, referenceSlider);
    } else if (source == inputCheck) {
        applyVolumeBox(inputCheck, inputSlider);
    } else if (source == metronomeCheck) {
        applyVolumeBox(metronomeCheck, metronomeSlider);
    } else if (source == exitModeButton) {
        if (mode == 2)
            leaveReplay();
        else
            setMode(0);
    } else if (source == replayButton) {
        setMode(2);
        restart();
    } else if (source == startOverButton || source == redoButton || (source == endRedoButton && mode == 0)) {
        retry();
    } else if (source == modeButton) {
        // The toggle has already moved on to its new state.
        std::printf("should be buttonmode forcemode\n");
        if (modeButton->getState() != 0) {
            setMode(1);
        } else {
            setMode(0);
            restart();
        }
    }
}

void SCRLScene::applyVolumeBox(JexCheckButton* box, JexScaledSlider* slider)
{
    // An unchecked box keeps the slider where it is but shows and applies
    // 0; checking it applies the slider's own value again.
    if (box->isChecked()) {
        slider->clearDisplayValue();
        valueChanged(slider, slider->getValue());
    } else {
        slider->setDisplayValue(0.0f);
        valueChanged(slider, 0.0);
    }
}

void SCRLScene::applyLoop(bool on)
{
    loopEnabled = on;
    if (loopCheck)
        loopCheck->setChecked(on);
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    if (!on) {
        player->clearLoop();
        return;
    }
    player->setLoop(loopStartBeat, loopEndBeat);
    // A take that is not playing runs no loop: a cursor outside the loop's
    // range is put at its start here, once, as the tick puts a playing
    // take's, and stays wherever the player moves it next.
    if (!playing && loopEndBeat > loopStartBeat) {
        const double beat = currentBeat();
        if (beat < loopStartBeat || beat >= loopEndBeat)
            seekToLoopStart();
    }
}

void SCRLScene::retry()
{
    if (attemptsLeft > 1) {
        --attemptsLeft;
        if (attemptsLeft == 1)
            redoButton->setDisabled(true);
        restart();
    } else if (attemptsLeft != 1) {
        // Unlimited (-1), or no count at all.
        restart();
    }
    // Exactly one attempt left: the last take stands.
}

void SCRLScene::leaveReplay()
{
    // The replay stops and the mode goes back to the assessed take's; the
    // take itself stays what the result screen shows and Save score sends:
    // its results, its hits and its recording (a replay records nothing).
    setMode(0);
    // Its result screen comes back as at the end of a take: the next tick
    // rolls the view past the pages, with the options closing, and shows
    // the accuracy and the end-of-take buttons.
    finished = true;
    viewFollowsCursor = false;
}

void SCRLScene::playTonicChord()
{
    // Key tonic -1 (no key) gives the chord a semitone below C's.
    const int tonic = layout ? layout->keyTonic : -1;
    const bool minor = layout && layout->mode == "minor";
    const int base = tonic + 36;
    const int major[4] = {base, base + 7, base + 12, base + 16};
    const int minorChord[4] = {base - 3, base + 4, base + 9, base + 12};
    // Started from the main thread: the notes go to the synthesizer as
    // commands carried out at the start of the next audio block.
    for (int pitch : minor ? minorChord : major)
        noteSender->playNote(gameInfo.kind, pitch, kChordVelocity, kChordSeconds, kChordTag);
}

void SCRLScene::touchClicked(float, float) {}

void SCRLScene::touchPressed(float x, float y)
{
    pressX = x;
    pressY = y;
    touchDown = true;
}

void SCRLScene::touchDragged(float x, float y)
{
    if (!touchDown)
        return;
    const float dx = pressX - x;
    const float dy = pressY - y;
    // The points are on the score and the view scrolls under the finger, so
    // dy is how far the pressed point drifted; scrolling by it brings the
    // point back under the finger.
    if (!playing) {
        // The user takes the view: it stays where it is put until the next
        // seek or pause.
        viewFollowsCursor = false;
        scrollBy(0.0f, dy);
        scrollVelocity = dy;
    }
    if (dx * dx + dy * dy > kTapSlop * kTapSlop)
        touchMoved = true;
}

void SCRLScene::touchReleased(float x, float y)
{
    if (touchDown && ignoredWhileSubmitting("the tap")) {
        touchDown = false;
        touchMoved = false;
        return;
    }
    const float height = gameScene ? gameScene->getContentSize().height : 0.0f;
    const float viewY = viewPosition().y;
    const bool aboveControlBar = y < height - kControlBarHeight + viewY;
    const bool onScore = !optionsShown || x > 0.0f;
    if (touchDown && !touchMoved && aboveControlBar && onScore) {
        // An end of take the audio thread has handed over counts as the
        // result screen it brings at the next tick.
        collectTakeEnd();
        if (resultWaits()) {
            // A tap would start a new take over the one that ended, which
            // would be neither saved nor discarded: its result row decides,
            // and Start over is the way to play again.
            std::printf("SCRLScene: the take's result waits for Save score, Discard or Start over; the tap takes "
                        "no action\n");
        } else if (playing && gameInfo.autoSubmit < 0) {
            pause();
        } else {
            play();
        }
    }
    touchDown = false;
    touchMoved = false;
}

bool SCRLScene::resultWaits() const
{
    // A replay's end and a replay left bring the assessed take's result
    // screen back the same way (finished, then resultsShown at the tick).
    return !playing && (finished || resultsShown);
}

void SCRLScene::exitGame()
{
    VLGameListener* listener = getGameListener();
    if (!listener)
        return;

    endGame("EXIT GAME");
    listener->gameExited();
    unschedule(schedule_selector(SCRLScene::tick));
    tickScheduled = false;
    std::printf("right after unschedule\n");
}

void SCRLScene::endGame(const char* said)
{
    // The game-stop report goes out on the transfer worker; its outcome line
    // ("gameSceneTimeTrackTrigger 1 ...") is printed by the report itself
    // when the request ends, so it is not printed here.
    gameSceneTimeTrackTrigger(1);
    std::printf("%s\n", said);
    seek(0.0);
    resetAllOptions();
    clearMessage();
    applyLoop(false);
    loopStartBeat = 0;
    loopEndBeat = 0;
    loopCheck->setVisible(false);
    stop();
}

void SCRLScene::scrollTo(const CCSize& size)
{
    // A size that arrives while a lesson loads is dropped: loading places
    // the view itself.
    if (loading || !gameScene || !presentation)
        return;
    gameScene->setContentSize(size);
    const NavigatorRect target = navigator->getScrollOffset();
    scrollScoreTo(static_cast<float>(target.rect.x), static_cast<float>(target.rect.y));
    presentation->resize(size);
}
