/*
 * Checks the pure decision behind the control panel: controlSetFor() turns the take's state, the
 * mode and the attempts limit into one SCRLControlSet. The table test flattens the visibility
 * fields into a vector through shownOf() and compares them in one step, together with the look and
 * icon opacity. The second test covers the sizes, border and play button state of the three
 * situations: ended, stopped and playing.
 */
#include "SCRLControlSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One letter each, so that a row of thirteen values fits the table.
constexpr SCRLShow K = SCRLShow::keep;
constexpr SCRLShow S = SCRLShow::show;
constexpr SCRLShow H = SCRLShow::hide;

struct Case {
    const char* name;
    bool active, playing, optionsOpen;
    int mode, limit;
    bool optionsShown;
    // play, exit, progress, toolPanel, tools, mode, endRedo, startOver, save, discard, replay, grid, mode row
    std::vector<SCRLShow> shown;
    SCRLLook look;
    int iconOpacity;
};

// The order must match the columns of Case::shown; swapping two fields here would compare the
// wrong controls.
std::vector<SCRLShow> shownOf(const SCRLControlSet& s)
{
    return {s.playButton,    s.exitButton,  s.progressSlider,  s.toolPanel, s.toolsButton,   s.modeButton,
            s.endRedoButton, s.startOverButton, s.saveButton, s.discardButton, s.replayButton, s.optionsGrid,
            s.modeRow};
}

TEST(SCRLControlSetTest, ControlSetsByModeStateAndAttemptsLimit)
{
    // An inactive take outranks the other flags: the first row has playing and optionsOpen set and
    // still gives the end set. There, a limit of 3 hides start over and discard, and replay shows
    // in modes 0 and 2 but not in 1. While active, the mode icon is opaque only in mode 1.
    const std::vector<Case> cases = {
        {"end of take, practice, no limit", false, true, true, 1, 0, true, {H, H, H, H, K, H, H, S, S, S, H, K, K},
         SCRLLook::keep, 0},
        {"end of take, practice, limit 3", false, false, false, 1, 3, false, {H, H, H, H, K, H, H, H, S, H, H, K, K},
         SCRLLook::keep, 0},
        {"end of take, assessment, limit 3", false, false, false, 0, 3, false, {H, H, H, H, K, H, H, H, S, H, S, K, K},
         SCRLLook::keep, 0},
        {"end of take, replay, no limit", false, false, false, 2, 0, false, {H, H, H, H, K, H, H, S, S, S, S, K, K},
         SCRLLook::keep, 0},
        {"stopped, practice, options closed", true, false, false, 1, 0, false, {S, S, S, S, S, S, H, H, H, H, H, H, H},
         SCRLLook::stopped, 255},
        {"stopped, practice, options open", true, false, true, 1, 0, true, {S, S, S, S, S, S, H, H, H, H, H, S, S},
         SCRLLook::keep, 255},
        {"stopped, replay", true, false, false, 2, 0, false, {S, S, S, S, S, H, H, H, H, H, H, H, H}, SCRLLook::stopped,
         0},
        {"playing, assessment", true, true, false, 0, 0, false, {H, H, H, H, H, H, S, H, H, H, H, H, H},
         SCRLLook::playing, 0},
        {"playing, practice, options open", true, true, true, 1, 0, true, {S, S, S, H, S, H, H, H, H, H, H, S, S},
         SCRLLook::playing, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SCRLControlSet set = controlSetFor(c.active, c.playing, c.optionsOpen, c.mode, c.limit, c.optionsShown);
        EXPECT_EQ(shownOf(set), c.shown);
        EXPECT_EQ(set.look, c.look);
        EXPECT_EQ(set.modeIconOpacity, c.iconOpacity);
        EXPECT_EQ(set.clearOptionsShown, !c.active);
    }
}

TEST(SCRLControlSetTest, PanelSizeBorderAndPlayStatePerSet)
{
    const SCRLControlSet end = controlSetFor(false, false, false, 1, 0, false);
    EXPECT_FLOAT_EQ(end.controlPanelHeight, 120.0f);
    EXPECT_FLOAT_EQ(end.borderIntensity, 0.0f);
    EXPECT_TRUE(end.endPanelCentred);
    // The end set hides the play button and gives -1 here, while stopped gives 1 and playing gives
    // 0.
    EXPECT_EQ(end.playButtonState, -1);

    const SCRLControlSet stopped = controlSetFor(true, false, false, 1, 0, false);
    EXPECT_FLOAT_EQ(stopped.controlPanelHeight, 96.0f);
    EXPECT_FLOAT_EQ(stopped.borderIntensity, 0.8f);
    EXPECT_FALSE(stopped.endPanelCentred);
    EXPECT_EQ(stopped.playButtonState, 1);

    const SCRLControlSet running = controlSetFor(true, true, false, 0, 0, false);
    EXPECT_FLOAT_EQ(running.controlPanelHeight, 96.0f);
    EXPECT_FLOAT_EQ(running.borderIntensity, 0.0f);
    EXPECT_FALSE(running.endPanelCentred);
    EXPECT_EQ(running.playButtonState, 0);
}

} // namespace
