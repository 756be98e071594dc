/*
 * Places a system inside its page's printable area. The page supplies the rectangle, in score
 * space or local to the page, and the same helper scales the system's fractions into it.
 * Score-space queries return the prepared rectangle if width and height both match.
 */
#include "LayoutSystem.h"

#include "LayoutMath.h"
#include "ScoreLayout.h"

using layoutmath::addPx;
using layoutmath::f;
using layoutmath::finiteOr0;
using layoutmath::roundPx;

LayoutSystem::LayoutSystem(LayoutPage* page_) : page(page_) {
    ScoreLayout* score = page->score;
    score->systems.push_back(this);
    score->ownedSystems_.push_back(this);
    page->systems.push_back(this);
}

// Offsets are rounded before they are added: an area at x 50 and 905 wide with s.x 0.5 gives
// 452.5, rounded to 453, so x is 503.
static LayoutRect placeIn(const LayoutRect& P, const LayoutSystem& s) {
    return LayoutRect(addPx(P.x, roundPx(f(P.w) * s.x)), addPx(P.y, roundPx(f(P.h) * s.y)),
                      roundPx(f(P.w) * s.w), roundPx(f(P.h) * s.h));
}

LayoutRect LayoutSystem::rect(int32_t W) const { return rect(W, page->pageHeight(W)); }

LayoutRect LayoutSystem::rect(int32_t W, int32_t H) const {
    if (prepared_.ready && prepared_.W == W && prepared_.H == H) return prepared_.rect;
    return placeIn(page->rect(W, H), *this);
}

LayoutRect LayoutSystem::localRect(int32_t W) const { return localRect(W, page->pageHeight(W)); }

LayoutRect LayoutSystem::localRect(int32_t W, int32_t H) const {
    return placeIn(page->localRect(W, H), *this);
}

float LayoutSystem::lineY(int32_t i, int32_t W) const { return lineY(i, W, page->pageHeight(W)); }

float LayoutSystem::lineY(int32_t i, int32_t W, int32_t H) const {
    if (i < 0 || static_cast<size_t>(i) >= lines.size()) return 0.0f;
    const LayoutRect P = page->rect(W, H);
    // Both fractions are added before rounding, so a line offset of 0 lands on the system's own
    // top.
    return finiteOr0(f(addPx(P.y, roundPx(f(P.h) * (y + lines[static_cast<size_t>(i)])))));
}
