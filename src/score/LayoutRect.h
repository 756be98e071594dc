#pragma once

#include <cstdint>

// A pixel rectangle in score space: the origin is the top-left corner of the
// first page, x grows to the right and y downward.
struct LayoutRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;

    LayoutRect() = default;
    LayoutRect(int32_t x_, int32_t y_, int32_t w_, int32_t h_) : x(x_), y(y_), w(w_), h(h_) {}

    bool operator==(const LayoutRect&) const = default;
};
