/*
 * Computes where a page's printable area lies in pixels, with the pages stacked one below the
 * other. An earlier page takes up the space down to the bottom of its printable area, y + h, not
 * its full height. Stacked positions come from the prepared values when both width and height
 * match; otherwise the earlier pages are summed again on each call, which costs more the later the
 * page. The local and compact rectangles do not use the prepared values.
 */
#include "LayoutPage.h"

#include <algorithm>

#include "LayoutMath.h"
#include "ScoreLayout.h"

using layoutmath::f;
using layoutmath::roundPx;
using layoutmath::toInt;
using layoutmath::truncPx;

// The index is taken before the push, so the third page gets 2. The stacking loops rely on it
// matching the page's place in the list.
LayoutPage::LayoutPage(ScoreLayout* owner, float aspect_) : score(owner), aspect(aspect_) {
    index = static_cast<int32_t>(score->pages.size());
    score->pages.push_back(this);
    score->ownedPages_.push_back(this);
}

// Width 1000 with aspect 0.7 gives 1428.57, rounded to 1429.
int32_t LayoutPage::pageHeight(int32_t W) const { return roundPx(f(W) / aspect); }

// Earlier pages' heights down to the bottom of their printable areas, each
// rounded to whole pixels and expressed in page heights.
float LayoutPage::computeStack(int32_t H) const {
    // The asking page's H is applied to each earlier page, whatever that page's aspect. If H is 0
    // the division yields NaN for later pages, which roundPx in rectWithStack turns into 0.
    float stack = 0.0f;
    const float fh = f(H);
    // The clamps keep the loop inside the list even if index is negative or too large.
    const size_t end = std::min(static_cast<size_t>(std::max(index, 0)), score->pages.size());
    for (size_t i = 0; i < end; ++i) {
        const LayoutPage* p = score->pages[i];
        const int32_t q = roundPx(fh * (p->y + p->h));
        stack += f(q) / fh;
    }
    return stack;
}

// Works in pixels without rounding each page, so topY can differ by some pixels from positions
// based on computeStack.
float LayoutPage::computeSum(int32_t H, bool includeSelf) const {
    float sum = 0.0f;
    const float fh = f(H);
    const size_t limit = static_cast<size_t>(std::max(index, 0)) + (includeSelf ? 1 : 0);
    const size_t end = std::min(limit, score->pages.size());
    for (size_t i = 0; i < end; ++i) {
        const LayoutPage* p = score->pages[i];
        sum += (p->y + p->h) * fh;
    }
    return sum;
}

LayoutRect LayoutPage::rect(int32_t W) const { return rect(W, pageHeight(W)); }

LayoutRect LayoutPage::rect(int32_t W, int32_t H) const {
    // A stored rectangle is returned as it is; changes to x, y, w or h made since do not show for
    // this width and height.
    if (preparedFor(W, H)) return prepared_.rect;
    return rectWithStack(W, H, computeStack(H));
}

LayoutRect LayoutPage::rectWithStack(int32_t W, int32_t H, float stack) const {
    const float fw = f(W);
    const float fh = f(H);
    return LayoutRect(roundPx(fw * x), roundPx(fh * (y + stack)), roundPx(fw * w), roundPx(fh * h));
}

LayoutRect LayoutPage::localRect(int32_t W) const { return localRect(W, pageHeight(W)); }

LayoutRect LayoutPage::localRect(int32_t W, int32_t H) const {
    const float fw = f(W);
    const float fh = f(H);
    return LayoutRect(truncPx(fw * x), truncPx(fh * y), truncPx(fw * w), truncPx(fh * h));
}

int32_t LayoutPage::topY(int32_t W) const { return topY(W, pageHeight(W)); }

int32_t LayoutPage::topY(int32_t W, int32_t H) const {
    return truncPx(preparedFor(W, H) ? prepared_.topSum : computeSum(H, false));
}

int32_t LayoutPage::bottomY(int32_t W) const { return bottomY(W, pageHeight(W)); }

int32_t LayoutPage::bottomY(int32_t W, int32_t H) const {
    return truncPx(preparedFor(W, H) ? prepared_.bottomSum : computeSum(H, true));
}

LayoutRect LayoutPage::compactRect(int32_t W) const { return compactRect(W, pageHeight(W)); }

LayoutRect LayoutPage::compactRect(int32_t W, int32_t H) const {
    const float k = 0.6f;
    float acc = 0.0f;
    const size_t end = std::min(static_cast<size_t>(std::max(index, 0)), score->pages.size());
    for (size_t i = 0; i < end; ++i) {
        const LayoutPage* p = score->pages[i];
        acc = acc + (p->y + p->h) - (1.0f - p->h - p->y) * k;
    }
    const float fw = f(W);
    const float fh = f(H);
    int32_t rx = roundPx(fw * x * k);
    int32_t ry = roundPx(fh * (y * k + acc));
    // Each margin keeps the share k: a width of 0.8 has margins of 0.2, which shrink to 0.12,
    // giving 0.88.
    int32_t rw = roundPx(fw * (w + (1.0f - w) * (1.0f - k)));
    int32_t rh = roundPx(fh * (h + (1.0f - h) * (1.0f - k)));
    if (index == 0) {
        // The first page keeps only about a fifth of its top margin.
        const double d = (static_cast<double>(k) - 0.2) * (static_cast<double>(fh) * static_cast<double>(y));
        // What the top loses the height gains, so the bottom edge stays put to within a pixel. For
        // H 1000, y 0.1 and h 0.8, d is a hair above 40: ry goes from 60 to 19 by truncation and
        // rh from 880 to 920.
        ry = toInt(static_cast<double>(ry) - d);
        rh = toInt(static_cast<double>(rh) + d);
    }
    return LayoutRect(rx, ry, rw, rh);
}
