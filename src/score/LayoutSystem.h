#pragma once

#include <cstdint>
#include <vector>

#include "LayoutRect.h"

class LayoutPage;

// One system (line of staves) on a page, placed in fractions of the page's
// printable area.
class LayoutSystem {
public:
    // Registers the system with the page's score and then with the page; the
    // score owns it from then on.
    explicit LayoutSystem(LayoutPage* page);

    LayoutSystem(const LayoutSystem&) = delete;
    LayoutSystem& operator=(const LayoutSystem&) = delete;

    LayoutPage* page;
    LayoutSystem* nextSystem = nullptr;  // following system in reading order
    float y = 0.0f;
    float h = 0.0f;
    float x = 0.0f;
    float w = 0.0f;
    float distance = 0.0f;   // distance above the system in layout units
    float unitWidth = 0.0f;  // width of the system in layout units
    std::vector<float> lines;  // staff offsets below the top, fractions of the page area height

    void setNext(LayoutSystem* s) { nextSystem = s; }
    LayoutSystem* next() const { return nextSystem; }

    // The system in score space.
    LayoutRect rect(int32_t W) const;
    LayoutRect rect(int32_t W, int32_t H) const;

    // The system within its own page.
    LayoutRect localRect(int32_t W) const;
    LayoutRect localRect(int32_t W, int32_t H) const;

    // y of staff i in score space; 0.0 when i is not an index of lines.
    float lineY(int32_t i, int32_t W) const;
    float lineY(int32_t i, int32_t W, int32_t H) const;

private:
    friend class ScoreLayout;

    // rect (W, H) for the width that ScoreLayout::prepareGeometry was given.
    struct Prepared {
        bool ready = false;
        int32_t W = 0;
        int32_t H = 0;
        LayoutRect rect;
    };
    Prepared prepared_;
};
