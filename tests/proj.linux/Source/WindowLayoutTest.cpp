/*
 * Pins down the sizing rules for the game window with tables of inputs and expected results,
 * mostly one table per test. A stored width and height, either of which may be absent, go through
 * designResolution and startupContentSize, which treat missing or small values differently. Later
 * tests turn a content size into a window size and zoom factor, and cover the resolution menu:
 * item order, titles, hiding by screen height and the size each title yields. The last test goes
 * through the real preferences store, so it redirects the configuration directory before its first
 * read.
 */
#include "WindowLayout.h"

#include "WFPrefs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

namespace {

// An empty argument stands for a key that was never written, which is distinct from a stored 0.
StoredWindowSize stored(std::optional<float> width, std::optional<float> height)
{
    StoredWindowSize size;
    size.width = width;
    size.height = height;
    return size;
}

// Shared by the two tests on stored sizes: the input comes first, then the expected result, and
// the label is printed when a row fails.
struct DesignCase {
    const char* what;
    StoredWindowSize stored;
    float width;
    float height;
};

TEST(WindowLayout, DesignResolutionIsTheStoredSizeNeverBelow1024By768)
{
    // Every ordered comparison with NaN is false, so a minimum written as "replace if less than
    // 1024" would let it through; the last row guards against that.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const DesignCase cases[] = {
        {"nothing stored", stored({}, {}), 1024, 768},
        {"800 x 600", stored(800, 600), 1024, 768},
        {"1600 x 1200", stored(1600, 1200), 1600, 1200},
        {"a height of 1200 alone", stored({}, 1200), 1024, 1200},
        {"a width of 1440 alone", stored(1440, {}), 1440, 768},
        {"1280 wide, 600 high", stored(1280, 600), 1280, 768},
        {"0 x 0 (no screen)", stored(0, 0), 1024, 768},
        {"not a number", stored(nan, nan), 1024, 768},
    };
    for (const DesignCase& c : cases) {
        const LayoutSize size = designResolution(c.stored);
        EXPECT_EQ(size.width, c.width) << c.what;
        EXPECT_EQ(size.height, c.height) << c.what;
    }
}

TEST(WindowLayout, StartupContentSizeUsesAStoredSizeOfAtLeast100)
{
    // Here the two values stand or fall together: 1440 x 99 gives 1024 x 768, not 1440 x 768. In
    // designResolution each dimension is raised to its minimum separately.
    const DesignCase cases[] = {
        {"nothing stored", stored({}, {}), 1024, 768},
        {"a height of 99 with a width of 1440", stored(1440, 99), 1024, 768},
        {"a height of 100 with a width of 1440", stored(1440, 100), 1440, 100},
        {"800 x 600 is kept as it is", stored(800, 600), 800, 600},
        {"1600 x 1200", stored(1600, 1200), 1600, 1200},
        {"the 0 x 0 of a missing screen", stored(0, 0), 1024, 768},
        // The height is written first: a width that never arrived opens no
        // window of no width.
        {"a height without a width", stored({}, 960), 1024, 768},
        {"a width of 99", stored(99, 960), 1024, 768},
    };
    for (const DesignCase& c : cases) {
        const LayoutSize size = startupContentSize(c.stored);
        EXPECT_EQ(size.width, c.width) << c.what;
        EXPECT_EQ(size.height, c.height) << c.what;
    }
}

TEST(WindowLayout, WindowHeightAndZoomFactorWithATitleBarOf22Points)
{
    struct Case {
        LayoutSize content;
        int extraHeight;
        int windowWidth;
        int windowHeight;
        float zoom;
    };
    // The zoom changes between window heights of 800 and 801: content of 778 plus 22 gives 800 and
    // 0.98, while 779 plus 22 gives 801 and 0.999.
    const Case cases[] = {
        {{1024, 768}, 22, 1024, 790, 0.98f},
        {{1280, 960}, 22, 1280, 982, 0.999f},
        {{1024, 778}, 22, 1024, 800, 0.98f},
        {{1024, 779}, 22, 1024, 801, 0.999f},
        // A bare X server has no decorations; a menu bar of 25 counts.
        {{1024, 768}, 0, 1024, 768, 0.98f},
        {{1024, 768}, 25, 1024, 793, 0.98f},
        // Sums are cut to whole numbers.
        {{1024.9f, 768.9f}, 22, 1024, 790, 0.98f},
    };
    for (const Case& c : cases) {
        const WindowFrameSize size = startupWindowSize(c.content, 0, c.extraHeight);
        EXPECT_EQ(size.width, c.windowWidth) << c.content.width << " x " << c.content.height;
        EXPECT_EQ(size.height, c.windowHeight) << c.content.width << " x " << c.content.height;
        // The zoom is taken from the window height including the extra height, not from the
        // content height. The comparison is exact, so the expected values need their f suffix:
        // 0.98 as a double is a different number.
        EXPECT_EQ(startupZoomFactor(size.height), c.zoom) << "window height " << size.height;
    }
}

TEST(WindowLayout, ResolutionItemsHiddenByTheVisibleHeight)
{
    using R = ResolutionItem;
    struct Case {
        float visibleHeight;
        // Shown: Max, 1600, 1520, 1440, 1360, 1280, 1024.
        bool shown[kResolutionItemCount];
    };
    // An item stays shown while the visible height is at least its own height, so 1140 keeps
    // 1520x1140 and 1139 hides it. Max and 1024x768 remain even at 0.
    const Case cases[] = {
        {1200, {true, true, true, true, true, true, true}},
        {1199, {true, false, true, true, true, true, true}},
        {1140, {true, false, true, true, true, true, true}},
        {1139, {true, false, false, true, true, true, true}},
        {1079, {true, false, false, false, true, true, true}},
        {1019, {true, false, false, false, false, true, true}},
        {960, {true, false, false, false, false, true, true}},
        {959, {true, false, false, false, false, false, true}},
        {0, {true, false, false, false, false, false, true}},
    };
    // Must follow the column order of the shown arrays, since both are read with the same index.
    const R order[kResolutionItemCount] = {R::Max, R::R1600, R::R1520, R::R1440, R::R1360, R::R1280, R::R1024};
    for (const Case& c : cases) {
        for (int i = 0; i < kResolutionItemCount; ++i) {
            EXPECT_EQ(!resolutionItemHidden(order[i], c.visibleHeight), c.shown[i])
                << resolutionItemTitle(order[i]) << " at a visible height of " << c.visibleHeight;
        }
    }
}

TEST(WindowLayout, MenuItemsInOrderWithTheirTitles)
{
    const char* titles[kResolutionItemCount] = {"Max",       "1600x1200", "1520x1140", "1440x1080",
                                                "1360x1020", "1280x960",  "1024x768"};
    for (int i = 0; i < kResolutionItemCount; ++i)
        EXPECT_STREQ(resolutionItemTitle(resolutionItemAt(i)), titles[i]) << "item " << i;
}

TEST(WindowLayout, ChangeResolutionStoresTheSizeOfTheTitle)
{
    // Only four titles give their own size. Any other text, including the menu's 1520x1140 and
    // 1360x1020, gives the visible frame, and matching is case-sensitive: 1280X960 falls through
    // too.
    struct Case {
        const char* title;
        float width;
        float height;
    };
    // On a screen whose visible frame is 1920 x 1050.
    const Case cases[] = {
        {"1024x768", 1024, 768},   {"1280x960", 1280, 960}, {"1440x1080", 1440, 1080},
        {"1600x1200", 1600, 1200}, {"Max", 1920, 1050},     {"1520x1140", 1920, 1050},
        {"1360x1020", 1920, 1050}, {"1280X960", 1920, 1050}, {"", 1920, 1050},
    };
    for (const Case& c : cases) {
        const LayoutSize size = resolutionForTitle(c.title, 1920, 1050);
        EXPECT_EQ(size.width, c.width) << '"' << c.title << '"';
        EXPECT_EQ(size.height, c.height) << '"' << c.title << '"';
    }
    // Without a screen any other title stores 0 x 0, which the next start
    // replaces by 1024 x 768.
    const LayoutSize none = resolutionForTitle("Max", 0, 0);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    // Both values are present here but below 100, so the fallback is reached through the limit and
    // not through absence.
    const LayoutSize next = startupContentSize(stored(none.width, none.height));
    EXPECT_EQ(next.width, 1024);
    EXPECT_EQ(next.height, 768);
}

// The stored size is read from the preferences store, each key on its own.
TEST(WindowLayout, StoredSizeComesFromThePreferences)
{
    // The process id keeps test processes running at the same time out of each other's directory.
    const std::string scratch = ::testing::TempDir() + "/window-layout-" + std::to_string(getpid());
    std::filesystem::remove_all(scratch);
    // Set before the first preferences call, so that reads and writes go to the empty scratch
    // directory and not to the user's own settings.
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    StoredWindowSize none = readStoredWindowSize();
    EXPECT_FALSE(none.width.has_value());
    EXPECT_FALSE(none.height.has_value());
    // Writing the height alone shows that one key can be present without the other.
    ASSERT_TRUE(prefsSetFloat(L"WindowHeight", 1200.0f));
    StoredWindowSize heightOnly = readStoredWindowSize();
    EXPECT_FALSE(heightOnly.width.has_value());
    // ASSERT leaves the test on failure, so the optional is never dereferenced while empty.
    ASSERT_TRUE(heightOnly.height.has_value());
    EXPECT_EQ(*heightOnly.height, 1200.0f);
    EXPECT_EQ(designResolution(heightOnly).width, 1024.0f);
    EXPECT_EQ(designResolution(heightOnly).height, 1200.0f);
    ASSERT_TRUE(prefsSetFloat(L"WindowWidth", 1600.0f));
    StoredWindowSize both = readStoredWindowSize();
    ASSERT_TRUE(both.width.has_value());
    EXPECT_EQ(*both.width, 1600.0f);
    std::filesystem::remove_all(scratch);
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
