// Which of the score game's controls show for the three control sets: the
// end of a take, a stopped take and a running take. The scene applies the
// result to its widgets; keeping it a plain value lets the rules be read
// and checked apart from the widget tree.
#pragma once

// A control's visibility in a set: unchanged, shown or hidden.
enum class SCRLShow { keep, show, hide };

// The presentation layer's look in a set.
enum class SCRLLook { keep, stopped, playing };

struct SCRLControlSet {
    float controlPanelHeight = 96.0f;
    float borderIntensity = 0.0f;
    bool endPanelCentred = false;
    SCRLShow playButton = SCRLShow::keep;
    // The play toggle's state: -1 unchanged, 0 the pause image, 1 the play image.
    int playButtonState = -1;
    SCRLShow exitButton = SCRLShow::keep;
    SCRLShow progressSlider = SCRLShow::keep;
    SCRLShow toolPanel = SCRLShow::keep;
    SCRLShow toolsButton = SCRLShow::keep;
    SCRLShow modeButton = SCRLShow::keep;
    SCRLShow endRedoButton = SCRLShow::keep;
    SCRLShow startOverButton = SCRLShow::keep;
    SCRLShow saveButton = SCRLShow::keep;
    SCRLShow discardButton = SCRLShow::keep;
    SCRLShow replayButton = SCRLShow::keep;
    SCRLShow optionsGrid = SCRLShow::keep;
    // The mode toggle's row sits in the options panel, which stays at the
    // window's left edge when closed (the score slides back over it): the
    // row shows exactly when the options do, or it is drawn over the score.
    SCRLShow modeRow = SCRLShow::keep;
    // The mode icon's opacity (0 to 255).
    int modeIconOpacity = 0;
    bool clearOptionsShown = false;
    SCRLLook look = SCRLLook::keep;
};

// active false: the end-of-take set (playing and optionsOpen are then not
// read); active true: the running set when playing, else the stopped set.
// mode: 0 assessment, 1 practice, 2 replay. forceLimitOfAttempts above 0
// leaves only the save (and replay) buttons at the end of a take.
// optionsShown: whether the options are open now; the stopped set then
// leaves the presentation layer's look as it is.
SCRLControlSet controlSetFor(bool active, bool playing, bool optionsOpen, int mode, int forceLimitOfAttempts,
                             bool optionsShown);
