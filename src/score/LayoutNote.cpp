/*
 * Turns a note's position, given as fractions of its system, into pixel rectangles and heights.
 * The system's rectangle is the base of each result, and it in turn comes from the page, so a note
 * stores no pixels itself. Width-only forms use the height of the note's own page. Head rectangles
 * build on the cursor rectangle at time 0, so a change to the cursor formula moves the heads as
 * well.
 */
#include "LayoutNote.h"

#include "LayoutMath.h"
#include "ScoreLayout.h"

using layoutmath::f;
using layoutmath::finiteOr0;
using layoutmath::toInt;
using layoutmath::truncPx;

// The system must already have a page, and that page a score, as both are followed at once.
LayoutNote::LayoutNote(LayoutSystem* system_) : system(system_) {
    ScoreLayout* score = system->page->score;
    score->notes.push_back(this);
    score->ownedNotes_.push_back(this);
}

// A new field must be added to this list by hand; one left out, like cursorSpeed or spareF1,
// silently takes its header default in the copy.
LayoutNote::LayoutNote(const LayoutNote& o)
    : system(o.system),
      endSystem(o.endSystem),
      id(o.id),
      staff(o.staff),
      voice(o.voice),
      spare(o.spare),
      x(o.x),
      y(o.y),
      staffY(o.staffY),
      staffPosition(o.staffPosition),
      tempo(o.tempo),
      pitch(o.pitch),
      start(o.start),
      duration(o.duration),
      beats(o.beats),
      beatType(o.beatType),
      breakFlag(o.breakFlag) {}

int32_t LayoutNote::pageIndex() const { return system->page->index; }

int32_t LayoutNote::ownPageHeight(int32_t W) const { return system->page->pageHeight(W); }

LayoutRect LayoutNote::systemRect(int32_t W) const { return system->rect(W); }
LayoutRect LayoutNote::systemRect(int32_t W, int32_t H) const { return system->rect(W, H); }

float LayoutNote::systemTop(int32_t W) const { return systemTop(W, ownPageHeight(W)); }
float LayoutNote::systemTop(int32_t W, int32_t H) const { return f(systemRect(W, H).y); }

float LayoutNote::yPosition(int32_t W) const { return yPosition(W, ownPageHeight(W)); }
// With a system at y 200 and 100 high, a fraction of 0.25 gives 225.
float LayoutNote::yPosition(int32_t W, int32_t H) const {
    const LayoutRect S = systemRect(W, H);
    return finiteOr0(f(S.y) + f(S.h) * y);
}

float LayoutNote::staffLineY(int32_t W) const { return staffLineY(W, ownPageHeight(W)); }
float LayoutNote::staffLineY(int32_t W, int32_t H) const {
    const LayoutRect S = systemRect(W, H);
    return finiteOr0(f(S.y) + f(S.h) * staffY);
}

float LayoutNote::staffHeight(int32_t W) const { return staffHeight(W, ownPageHeight(W)); }
float LayoutNote::staffHeight(int32_t W, int32_t H) const {
    const LayoutRect S = systemRect(W, H);
    return finiteOr0((f(S.w) * system->page->staffSpace) * 5.0f);
}

LayoutRect LayoutNote::cursorRect(int32_t W, float t) const { return cursorRect(W, ownPageHeight(W), t); }

// The cursor position p is counted in system widths. With x 0.75, speed 0.25 and 2 beats elapsed,
// p is 1.25; an end system at x 100 and 800 wide then puts the cursor at 0.25 * 800 + 100 = 300.
LayoutRect LayoutNote::cursorRect(int32_t W, int32_t H, float t) const {
    const float elapsed = t - start;
    // Times before the start, and a NaN, leave the cursor at the note itself.
    const float dt = elapsed > 0.0f ? elapsed : 0.0f;
    const float p = x + dt * cursorSpeed;
    // The pointer test is needed because spansSystems is also true while no end system is set.
    if (spansSystems() && endSystem && static_cast<double>(p) > 1.0) {
        // Past the right end of its system the cursor goes on in the end system.
        const LayoutRect E = endSystem->rect(W, H);
        const double cx = (static_cast<double>(p) - 1.0) * static_cast<double>(E.w) + static_cast<double>(E.x);
        return LayoutRect(toInt(cx), E.y, 0, E.h);
    }
    const LayoutRect S = systemRect(W, H);
    return LayoutRect(truncPx(x * f(S.w) + f(S.x) + (dt * cursorSpeed) * f(S.w)), S.y, 0, S.h);
}

LayoutRect LayoutNote::headRect(int32_t W) const { return headRect(W, ownPageHeight(W)); }

// Staff position 4 adds no offset and smaller positions lie lower. With a staff space s of 8,
// position 3, y 0.5 and a cursor at y 200 and 100 high, y0 is 200 + 8 + 50 = 258; the head starts
// at 256 and is 12 wide and 9 high.
LayoutRect LayoutNote::headRect(int32_t W, int32_t H) const {
    const LayoutRect C = cursorRect(W, H, 0.0f);
    const float s = system->page->staffSpace * f(W);
    const int32_t y0 = truncPx(f(C.y) + ((4.0f - staffPosition) * s + f(C.h) * y));
    return LayoutRect(truncPx(f(C.x) - s / 2.0f), truncPx(f(y0) - s / 4.0f),
                      toInt(static_cast<double>(s) * 1.5), truncPx(s + 1.0f));
}

LayoutRect LayoutNote::localHeadRect(int32_t W) const { return localHeadRect(W, ownPageHeight(W)); }

// Unlike headRect, this measures vertical distances with staffSpaceV and the page height, and
// lifts the head by half a staff space.
LayoutRect LayoutNote::localHeadRect(int32_t W, int32_t H) const {
    const LayoutRect L = system->localRect(W, H);
    const LayoutRect C = cursorRect(W, H, 0.0f);
    const float sx = system->page->staffSpace * f(W);
    const float sy = system->page->staffSpaceV * f(H);
    const int32_t x0 = truncPx(x * f(L.w) + f(L.x));
    const int32_t y0 = truncPx(f(L.y) + ((4.0f - staffPosition) * sy + f(C.h) * y));
    return LayoutRect(truncPx(f(x0) - sx / 2.0f), truncPx(f(y0) - sy / 2.0f),
                      toInt(static_cast<double>(sx) * 1.5), truncPx(sy + 1.0f));
}
