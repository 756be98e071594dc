/*
 * Picks control sizes, images and grid columns from the content height by two independent
 * thresholds. A height of 599 gets the low row, two columns and the spacer; 768 the low row and
 * one column; 769 the tall row and one column.
 */
#include "SCRLControlLayout.h"

using engine2d::CCSize;

SCRLControlLayout controlLayoutFor(float contentHeight)
{
    SCRLControlLayout layout{};
    if (contentHeight < 769.0f) {
        layout.modeRowSize = CCSize(200.0f, 32.0f);
        layout.modeButtonSize = CCSize(200.0f, 32.0f);
        layout.modeAssessImage = "VLOne/scrl-buttons/mode-assess-horiz.png";
        layout.modePracticeImage = "VLOne/scrl-buttons/mode-practice-horiz.png";
    } else {
        layout.modeRowSize = CCSize(200.0f, 96.0f);
        layout.modeButtonSize = CCSize(200.0f, 80.0f);
        layout.modeAssessImage = "VLOne/scrl-buttons/mode-assess.png";
        layout.modePracticeImage = "VLOne/scrl-buttons/mode-practice.png";
    }
    const bool shortWindow = contentHeight < 600.0f;
    layout.optionsColumns = shortWindow ? 2 : 1;
    layout.loopEndSpacer = shortWindow;
    return layout;
}
