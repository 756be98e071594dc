#pragma once

// Rounding helpers of the layout geometry. Every pixel value is computed in
// single precision in a fixed order and then rounded or truncated, so results
// match to the pixel at any page width. The conversions to integers are
// defined for every input: NaN and infinities give 0 and values beyond the
// 32-bit range saturate, so degenerate pages (zero or non-finite aspect,
// width or height) give zero-sized rectangles instead of undefined results.

#include <cmath>
#include <cstdint>

namespace layoutmath {

// f(n): an integer as a single-precision float.
inline float f(int32_t n) { return static_cast<float>(n); }

// Truncation toward zero, saturating, with non-finite values mapped to 0.
inline int32_t toInt(double v) {
    if (!std::isfinite(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// trunc(v) of a single-precision value.
inline int32_t truncPx(float v) { return toInt(static_cast<double>(v)); }

// round(v): widened to double, plus 0.5, truncated toward zero.
inline int32_t roundPx(float v) { return toInt(static_cast<double>(v) + 0.5); }

// Sum of two pixel values without overflow.
inline int32_t addPx(int32_t a, int32_t b) {
    const int64_t s = static_cast<int64_t>(a) + b;
    if (s > INT32_MAX) return INT32_MAX;
    if (s < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(s);
}

// A float position that is never NaN or infinite.
inline float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace layoutmath
