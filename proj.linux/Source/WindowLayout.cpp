#include "WindowLayout.h"

#include "WFPrefs.h"

#include <algorithm>

namespace {

struct TitledItem {
    ResolutionItem item;
    const char* title;
    // The visible height below which the item is hidden (0: never).
    float hiddenBelow;
};

const TitledItem kItems[kResolutionItemCount] = {
    {ResolutionItem::Max, "Max", 0.0f},
    {ResolutionItem::R1600, "1600x1200", 1200.0f},
    {ResolutionItem::R1520, "1520x1140", 1140.0f},
    {ResolutionItem::R1440, "1440x1080", 1080.0f},
    {ResolutionItem::R1360, "1360x1020", 1020.0f},
    {ResolutionItem::R1280, "1280x960", 960.0f},
    {ResolutionItem::R1024, "1024x768", 0.0f},
};

// The sizes a title stands for; any other title means the visible screen.
struct TitledSize {
    const char* title;
    float width;
    float height;
};

const TitledSize kSizes[] = {
    {"1024x768", 1024.0f, 768.0f},
    {"1280x960", 1280.0f, 960.0f},
    {"1440x1080", 1440.0f, 1080.0f},
    {"1600x1200", 1600.0f, 1200.0f},
};

// A stored side below this is no size a window was ever given.
constexpr float kSmallestStoredSide = 100.0f;

} // namespace

StoredWindowSize readStoredWindowSize()
{
    StoredWindowSize stored;
    float value = 0.0f;
    if (prefsGetFloat(L"WindowWidth", value))
        stored.width = value;
    if (prefsGetFloat(L"WindowHeight", value))
        stored.height = value;
    return stored;
}

LayoutSize designResolution(const StoredWindowSize& stored)
{
    LayoutSize size{kMinWindowWidth, kMinWindowHeight};
    if (stored.width)
        size.width = *stored.width;
    if (stored.height)
        size.height = *stored.height;
    // Smaller stored values are raised; NaN is no size either.
    if (!(size.width >= kMinWindowWidth))
        size.width = kMinWindowWidth;
    if (!(size.height >= kMinWindowHeight))
        size.height = kMinWindowHeight;
    return size;
}

LayoutSize startupContentSize(const StoredWindowSize& stored)
{
    const float width = stored.width.value_or(0.0f);
    const float height = stored.height.value_or(0.0f);
    // A height below 100 counts as no stored size. So does a width below
    // 100: a size whose width never reached the store (the height is
    // written first) would otherwise open a window of no width.
    if (!(height >= kSmallestStoredSide) || !(width >= kSmallestStoredSide))
        return {kMinWindowWidth, kMinWindowHeight};
    return {width, height};
}

WindowFrameSize startupWindowSize(const LayoutSize& content, int extraWidth, int extraHeight)
{
    return {static_cast<int>(content.width + static_cast<float>(extraWidth)),
            static_cast<int>(content.height + static_cast<float>(extraHeight))};
}

float startupZoomFactor(int windowHeight)
{
    return windowHeight <= 800 ? 0.98f : 0.999f;
}

const char* resolutionItemTitle(ResolutionItem item)
{
    for (const TitledItem& entry : kItems) {
        if (entry.item == item)
            return entry.title;
    }
    return "";
}

ResolutionItem resolutionItemAt(int index)
{
    return kItems[std::clamp(index, 0, kResolutionItemCount - 1)].item;
}

bool resolutionItemHidden(ResolutionItem item, float visibleHeight)
{
    for (const TitledItem& entry : kItems) {
        if (entry.item == item)
            return entry.hiddenBelow > 0.0f && !(visibleHeight >= entry.hiddenBelow);
    }
    return false;
}

LayoutSize resolutionForTitle(const std::string& title, float visibleWidth, float visibleHeight)
{
    for (const TitledSize& size : kSizes) {
        if (title == size.title)
            return {size.width, size.height};
    }
    return {visibleWidth, visibleHeight};
}
