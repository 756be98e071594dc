/*
 * Checks which button images, row sizes and option columns controlLayoutFor() picks for a given
 * height. The first test compares whole layouts on both sides of each switching height. The second
 * joins the chosen image paths to the Resources folder and looks for the files on disk, so a
 * misspelt path in a layout fails here.
 */
#include "SCRLControlLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct LayoutCase {
    float height;
    float rowHeight;
    float buttonHeight;
    const char* assess;
    const char* practice;
    int columns;
    bool spacer;
};

TEST(SCRLControlLayoutTest, VariantsAtTheHeightBoundaries)
{
    // The layout switches twice. Between 599 and 600 the columns drop from 2 to 1 and the spacer
    // goes; between 768 and 769 the images change and the row grows from 32 to 96.
    const std::vector<LayoutCase> cases = {
        {0.0f, 32, 32, "VLOne/scrl-buttons/mode-assess-horiz.png", "VLOne/scrl-buttons/mode-practice-horiz.png", 2,
         true},
        {599.0f, 32, 32, "VLOne/scrl-buttons/mode-assess-horiz.png", "VLOne/scrl-buttons/mode-practice-horiz.png", 2,
         true},
        {600.0f, 32, 32, "VLOne/scrl-buttons/mode-assess-horiz.png", "VLOne/scrl-buttons/mode-practice-horiz.png", 1,
         false},
        {768.0f, 32, 32, "VLOne/scrl-buttons/mode-assess-horiz.png", "VLOne/scrl-buttons/mode-practice-horiz.png", 1,
         false},
        {769.0f, 96, 80, "VLOne/scrl-buttons/mode-assess.png", "VLOne/scrl-buttons/mode-practice.png", 1, false},
        {1200.0f, 96, 80, "VLOne/scrl-buttons/mode-assess.png", "VLOne/scrl-buttons/mode-practice.png", 1, false},
    };
    for (const LayoutCase& c : cases) {
        const SCRLControlLayout layout = controlLayoutFor(c.height);
        SCOPED_TRACE("height " + std::to_string(c.height));
        EXPECT_FLOAT_EQ(layout.modeRowSize.width, 200.0f);
        EXPECT_FLOAT_EQ(layout.modeRowSize.height, c.rowHeight);
        EXPECT_FLOAT_EQ(layout.modeButtonSize.width, 200.0f);
        EXPECT_FLOAT_EQ(layout.modeButtonSize.height, c.buttonHeight);
        // Wrapped in std::string so that the text is compared and not the pointers.
        EXPECT_EQ(std::string(layout.modeAssessImage), c.assess);
        EXPECT_EQ(std::string(layout.modePracticeImage), c.practice);
        EXPECT_EQ(layout.optionsColumns, c.columns);
        EXPECT_EQ(layout.loopEndSpacer, c.spacer);
    }
}

TEST(SCRLControlLayoutTest, EveryVariantNamesImagesTheProgramShips)
{
    const std::filesystem::path resources = std::filesystem::path(VL_SOURCE_DIR) / "Resources";
    // One height for each pair of images: 599 gives the horizontal pair, 769 the other.
    for (float height : {599.0f, 769.0f}) {
        const SCRLControlLayout layout = controlLayoutFor(height);
        EXPECT_TRUE(std::filesystem::is_regular_file(resources / layout.modeAssessImage)) << layout.modeAssessImage;
        EXPECT_TRUE(std::filesystem::is_regular_file(resources / layout.modePracticeImage))
            << layout.modePracticeImage;
    }
}

} // namespace
