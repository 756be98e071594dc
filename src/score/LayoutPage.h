#pragma once

#include <cstdint>
#include <vector>

#include "LayoutRect.h"

class ScoreLayout;
class LayoutSystem;

// One printed page of a score. The printable area is given in fractions of
// the page; the pixel geometry follows from a page width W (and a height H,
// by default the page's own height for W). Pages stand one below the other
// in score space.
class LayoutPage {
public:
    // Registers the page with its score: index = number of pages before it.
    // The score must not be null; it owns the page from then on.
    LayoutPage(ScoreLayout* score, float aspect);

    LayoutPage(const LayoutPage&) = delete;
    LayoutPage& operator=(const LayoutPage&) = delete;

    ScoreLayout* score;
    int32_t index = 0;
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    float aspect;              // page width / page height
    float staffSpace = 10.0f;  // staff space in fractions of the page width
    float staffSpaceV = 0.0f;  // staff space in fractions of the page height
    std::vector<LayoutSystem*> systems;

    // Page height in pixels for a page width W; 0 for a zero or non-finite aspect.
    int32_t pageHeight(int32_t W) const;

    // Printable area in score space, earlier pages stacked above it.
    LayoutRect rect(int32_t W) const;
    LayoutRect rect(int32_t W, int32_t H) const;

    // Printable area within the page itself (truncated, not stacked).
    LayoutRect localRect(int32_t W) const;
    LayoutRect localRect(int32_t W, int32_t H) const;

    // Top and bottom of the page in score space.
    int32_t topY(int32_t W) const;
    int32_t topY(int32_t W, int32_t H) const;
    int32_t bottomY(int32_t W) const;
    int32_t bottomY(int32_t W, int32_t H) const;

    // The printable area with every margin kept at 60 percent of its size,
    // earlier pages stacked with their reduced margins.
    LayoutRect compactRect(int32_t W) const;
    LayoutRect compactRect(int32_t W, int32_t H) const;

private:
    friend class ScoreLayout;

    // Offsets of this page in score space for one width, stored by
    // ScoreLayout::prepareGeometry and only read by the queries.
    struct Prepared {
        bool ready = false;
        int32_t W = 0;
        int32_t H = 0;
        float stack = 0.0f;      // earlier pages' heights in page heights (rect)
        float topSum = 0.0f;     // earlier pages' heights in pixels (topY)
        float bottomSum = 0.0f;  // the same including this page (bottomY)
        LayoutRect rect;         // rect (W, H)
    };
    Prepared prepared_;

    bool preparedFor(int32_t W, int32_t H) const {
        return prepared_.ready && prepared_.W == W && prepared_.H == H;
    }
    float computeStack(int32_t H) const;
    LayoutRect rectWithStack(int32_t W, int32_t H, float stack) const;
    float computeSum(int32_t H, bool includeSelf) const;
};
