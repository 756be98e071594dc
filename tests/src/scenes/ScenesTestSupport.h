// Shared parts of the score display's tests: a GL fixture whose resource
// folder holds the program's images (VLOne, linked from the project's
// Resources) and page images the tests write, and a small score layout
// built in code.
#pragma once

#include "ImageTestSupport.h"
#include "gl/SpriteTestSupport.h"

#include "LayoutNote.h"
#include "LayoutPage.h"
#include "LayoutSystem.h"
#include "ScoreLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace engine2d {
// Exact comparison and printing of points and rectangles in test checks.
inline bool operator==(const CCPoint& a, const CCPoint& b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator==(const CCRect& a, const CCRect& b)
{
    return a.origin == b.origin && a.size.width == b.size.width && a.size.height == b.size.height;
}
inline void PrintTo(const CCPoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const CCRect& r, std::ostream* os)
{
    *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}
} // namespace engine2d

namespace scenestest {

// Sprites and layers on the headless GL context, with "VLOne/..." found in
// the resource folder and writePage to put page images beside it.
class ScenesGLTest : public engine2d::test::SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        std::filesystem::create_directory_symlink(std::filesystem::path(VL_SOURCE_DIR) / "Resources" / "VLOne",
                                                  m_res + "VLOne");
    }

    // A plain opaque PNG of width x height in the colour, written as
    // name in the resource folder.
    void writePage(const std::string& name, unsigned width, unsigned height, std::uint8_t r = 255,
                   std::uint8_t g = 255, std::uint8_t b = 255)
    {
        std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = r;
            rgba[i + 1] = g;
            rgba[i + 2] = b;
            rgba[i + 3] = 255;
        }
        writeBytes(name, engine2d::test::makeRgbaPng(width, height, rgba));
    }
    void writeBytes(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(m_res + name, std::ios::binary);
        out << bytes;
    }
};

// Adds a note of the system: x fraction, start and duration in beats, id.
inline LayoutNote* addNote(LayoutSystem* system, int32_t id, float x, float start,
                           float duration, int32_t pitch = 57)
{
    auto* note = new LayoutNote(system);
    note->id = id;
    note->x = x;
    note->start = start;
    note->duration = duration;
    note->pitch = pitch;
    note->staffY = 0.5f;
    note->y = 0.4f;
    note->setEndSystem(system);
    return note;
}

// A page of the aspect with its printable area the whole page.
inline LayoutPage* addPage(ScoreLayout& layout, float aspect)
{
    auto* page = new LayoutPage(&layout, aspect);
    page->x = 0.0f;
    page->y = 0.0f;
    page->w = 1.0f;
    page->h = 1.0f;
    page->staffSpace = 0.01f;
    return page;
}

// A system across the page at the fraction y with height h and one staff.
inline LayoutSystem* addSystem(LayoutPage* page, float y, float h)
{
    auto* system = new LayoutSystem(page);
    system->x = 0.1f;
    system->w = 0.8f;
    system->y = y;
    system->h = h;
    system->lines = {0.0f};
    return system;
}

} // namespace scenestest
