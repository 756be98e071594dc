// The program's own images: every picture the scenes load by name under
// "VLOne/" in the resource folder, with the pixel size make-images draws it
// at. The renders are committed under Resources/VLOne/; the resource tests
// read this table to check that each committed file decodes at its size.
//
// Sizes follow where each image is shown (points = pixels in this program):
//   - button images fill their widget's box (the toolkit scales an image to
//     fit and centres it): the tool-row, exit and tools buttons are 96 x 96,
//     the play toggle 100 x 80, the end-of-take buttons 160 x 120, the mode
//     switch 200 x 80 (200 x 32 on screens below 769 points), the tuner's
//     mode buttons 128 x 70. The redo image serves the tool row, the play
//     toggle's third state and the end-of-take row, so it has the play
//     toggle's 5 : 4 shape at the end-of-take height;
//   - the two backgrounds are drawn at full scale, fixed to the window's
//     lower-left corner: 1600 x 1200 covers windows up to 1600 x 1200
//     (a smooth picture needs no more pixels than it is shown with, and a
//     texture of a quarter the size is made in a quarter of the time);
//   - the score overlay scales the metronome, microphone, play and pause
//     icons by the metronome icon's width, so all four share one size; the
//     correct and incorrect marks are drawn at a fifth of their size;
//   - the page shadow is stretched to 2 points beyond each page from a
//     4 x 4 image; the tracker of the score view is an invisible 32 x 32
//     image; the calibration text sits centred below the tuner's lines.
#pragma once

namespace vlimages {

struct ProgramImage {
    const char* name;  // path under "VLOne/"
    int width;         // pixels
    int height;
};

inline constexpr ProgramImage kProgramImages[] = {
    {"Background/bg_blue.jpg", 1600, 1200},
    {"Background/bg_green.jpg", 1600, 1200},
    {"Background/shadow.png", 4, 4},
    {"Cursors/invisiblecursor.png", 32, 32},

    {"Symbols/correct.png", 128, 128},
    {"Symbols/incorrect.png", 128, 128},
    {"Symbols/star.png", 128, 128},
    {"Symbols/icon_metro.png", 320, 320},
    {"Symbols/icon_mic.png", 320, 320},
    {"Symbols/icon_play.png", 320, 320},
    {"Symbols/icon_pause.png", 320, 320},
    {"Symbols/mode-practice.png", 320, 80},
    {"Symbols/icon_tunner.png", 128, 70},
    {"Symbols/icon_voice.png", 128, 70},
    {"Symbols/icon_chords.png", 128, 70},

    {"scrl-buttons/buttons-play.png", 100, 80},
    {"scrl-buttons/buttons-pause.png", 100, 80},
    {"scrl-buttons/buttons-redo.png", 150, 120},
    {"scrl-buttons/buttons-prev.png", 96, 96},
    {"scrl-buttons/buttons-next.png", 96, 96},
    {"scrl-buttons/buttons-c-chord.png", 96, 96},
    {"scrl-buttons/buttons-exit.png", 96, 96},
    {"scrl-buttons/buttons-tools.png", 96, 96},
    {"scrl-buttons/buttons-startover.png", 160, 120},
    {"scrl-buttons/buttons-savescore.png", 160, 120},
    {"scrl-buttons/buttons-discardscore.png", 160, 120},
    {"scrl-buttons/buttons-replayrec.png", 160, 120},
    {"scrl-buttons/mode-assess.png", 200, 80},
    {"scrl-buttons/mode-practice.png", 200, 80},
    {"scrl-buttons/mode-assess-horiz.png", 200, 32},
    {"scrl-buttons/mode-practice-horiz.png", 200, 32},

    {"text/text-calib.png", 720, 96},
};

inline constexpr int kProgramImageCount = static_cast<int>(sizeof(kProgramImages) / sizeof(kProgramImages[0]));

}  // namespace vlimages
