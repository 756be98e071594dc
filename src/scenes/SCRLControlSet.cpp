/*
 * Works out the controls' state purely from its arguments, with three exits: end of take, stopped
 * and running. Each starts from the struct's defaults, so a visibility that a branch does not
 * assign stays at keep and leaves the widget as it was.
 */
#include "SCRLControlSet.h"

namespace {

SCRLShow shownIf(bool condition) { return condition ? SCRLShow::show : SCRLShow::hide; }

} // namespace

SCRLControlSet controlSetFor(bool active, bool playing, bool optionsOpen, int mode, int forceLimitOfAttempts,
                             bool optionsShown)
{
    SCRLControlSet set;
    const bool assessment = mode == 0;
    if (!active) {
        const bool limited = forceLimitOfAttempts > 0;
        set.controlPanelHeight = 120.0f;
        set.borderIntensity = 0.0f;
        set.endPanelCentred = true;
        set.playButton = SCRLShow::hide;
        set.exitButton = SCRLShow::hide;
        set.progressSlider = SCRLShow::hide;
        set.toolPanel = SCRLShow::hide;
        set.modeButton = SCRLShow::hide;
        set.endRedoButton = SCRLShow::hide;
        // A limit of 1 in mode 0 leaves save and replay; in mode 1 it leaves save alone.
        set.startOverButton = shownIf(!limited);
        set.saveButton = SCRLShow::show;
        set.discardButton = shownIf(!limited);
        set.replayButton = shownIf(mode == 0 || mode == 2);
        set.modeIconOpacity = 0;
        // The options grid, its mode row, the tools button and the look are not assigned in this
        // set and stay at keep.
        set.clearOptionsShown = true;
        return set;
    }
    set.controlPanelHeight = 96.0f;
    set.endPanelCentred = false;
    set.modeIconOpacity = mode == 1 ? 255 : 0;
    set.optionsGrid = shownIf(optionsOpen);
    set.modeRow = set.optionsGrid;
    set.startOverButton = SCRLShow::hide;
    set.saveButton = SCRLShow::hide;
    set.discardButton = SCRLShow::hide;
    set.replayButton = SCRLShow::hide;
    if (!playing) {
        set.borderIntensity = 0.8f;
        set.playButton = SCRLShow::show;
        set.playButtonState = 1;
        set.exitButton = SCRLShow::show;
        set.progressSlider = SCRLShow::show;
        set.toolPanel = SCRLShow::show;
        set.toolsButton = SCRLShow::show;
        set.modeButton = shownIf(mode != 2);
        set.endRedoButton = SCRLShow::hide;
        set.look = optionsShown ? SCRLLook::keep : SCRLLook::stopped;
        return set;
    }
    set.borderIntensity = 0.0f;
    // A running assessment offers only the redo button among these controls; in the other modes
    // play, exit, progress and tools show and redo hides.
    set.playButton = shownIf(!assessment);
    set.playButtonState = 0;
    set.exitButton = shownIf(!assessment);
    set.progressSlider = shownIf(!assessment);
    set.toolPanel = SCRLShow::hide;
    set.toolsButton = shownIf(!assessment);
    set.modeButton = SCRLShow::hide;
    set.endRedoButton = shownIf(assessment);
    set.look = SCRLLook::playing;
    return set;
}
