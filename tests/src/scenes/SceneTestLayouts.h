// Score layouts built in code for the score display's tests, and exact
// comparison and printing of engine points and rectangles. No GL here: the
// thread test uses it too.
#pragma once

#include "LayoutNote.h"
#include "LayoutPage.h"
#include "LayoutSystem.h"
#include "ScoreLayout.h"

#include "cocoa/CCGeometry.h"

#include <ostream>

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
