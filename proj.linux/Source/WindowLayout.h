#pragma once
// The sizes of the application's window and of the engine's GL view: pure
// functions of the stored window size, the screen's visible height and the
// window's decorations, so that start-up, resizing and the resolution menu
// agree and can be checked without a display.
//
// Points throughout. The stored size is the window's content area
// ("WindowWidth", "WindowHeight" in the preferences store), written only by
// the resolution menu. The GL view always fills the window's content; the
// game's design resolution is shown whole in it (see designResolution).

#include <optional>
#include <string>

struct LayoutSize {
    float width = 0.0f;
    float height = 0.0f;
};

// The stored content size; an absent key is empty.
struct StoredWindowSize {
    std::optional<float> width;
    std::optional<float> height;
};

// Reads "WindowWidth" and "WindowHeight" from the preferences store.
StoredWindowSize readStoredWindowSize();

// The smallest design resolution and content size the application uses.
constexpr float kMinWindowWidth = 1024.0f;
constexpr float kMinWindowHeight = 768.0f;

// The engine's design resolution: 1024 x 768, each side replaced by its
// stored value when that is larger. The scenes lay themselves out in it;
// the GL view shows it whole at any size of the window (letterboxed,
// centred).
LayoutSize designResolution(const StoredWindowSize& stored);

// The content size the window starts with: the stored size, or 1024 x 768
// when the stored height (or width) is below 100 or absent.
LayoutSize startupContentSize(const StoredWindowSize& stored);

// The window's frame size at start-up: the content size plus the
// decorations, each sum cut to a whole number.
struct WindowFrameSize {
    int width = 0;
    int height = 0;
};
WindowFrameSize startupWindowSize(const LayoutSize& content, int extraWidth, int extraHeight);

// The GL view's zoom factor for a window of that height: 0.98 up to 800
// points, 0.999 above.
float startupZoomFactor(int windowHeight);

// The items of the resolution menu.
enum class ResolutionItem { Max, R1600, R1520, R1440, R1360, R1280, R1024 };
constexpr int kResolutionItemCount = 7;

// Each item's title, in menu order ("Max", "1600x1200", ... "1024x768").
const char* resolutionItemTitle(ResolutionItem item);
ResolutionItem resolutionItemAt(int index);

// Whether the item is hidden on a screen whose visible height is that:
// below 1200 the 1600 item goes, below 1140 the 1520 item, below 1080 the
// 1440 item, below 1020 the 1360 item, below 960 the 1280 item. "Max" and
// "1024x768" always stay.
bool resolutionItemHidden(ResolutionItem item, float visibleHeight);

// The size the resolution menu stores for an item's title: the four sizes
// "1024x768", "1280x960", "1440x1080", "1600x1200", and the screen's
// visible size for any other title.
LayoutSize resolutionForTitle(const std::string& title, float visibleWidth, float visibleHeight);
