// The score game's screen-size variants, decided once from the game
// scene's content height when the controls are built: short windows get
// the flat mode images in a low row, and below 600 points the options grid
// runs in two columns with a spacer before the loop-end slider.
#pragma once

#include "cocoa/CCGeometry.h"

struct SCRLControlLayout {
    // The row that holds the mode toggle, and the toggle itself.
    engine2d::CCSize modeRowSize;
    engine2d::CCSize modeButtonSize;
    // The toggle's state 0 (assessment) and state 1 (practice) images.
    const char* modeAssessImage;
    const char* modePracticeImage;
    // Columns of the options grid, and whether a blank label comes before
    // the loop-end slider (it keeps the two-column rows paired).
    int optionsColumns;
    bool loopEndSpacer;
};

SCRLControlLayout controlLayoutFor(float contentHeight);
