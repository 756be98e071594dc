// Pictures the pages make themselves and the image files they write from
// them into their scratch folders: PNG through the engine's own writer,
// JPEG through libjpeg.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace renderdemo {

// RGBA pixels, rows from the top.
using Pixels = std::vector<std::uint8_t>;

// A picture of width x height pixels: f gives the colour of pixel (x, y).
template <class Colour>
Pixels picture(unsigned width, unsigned height, Colour f)
{
    Pixels rgba;
    rgba.reserve(size_t(width) * height * 4);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const auto c = f(x, y);
            rgba.insert(rgba.end(), c.begin(), c.end());
        }
    }
    return rgba;
}

// An opaque colour of channels from 0 to 1 (clamped).
inline std::array<std::uint8_t, 4> rgb(double r, double g, double b)
{
    auto channel = [](double v) { return static_cast<std::uint8_t>(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255)); };
    return {channel(r), channel(g), channel(b), 255};
}

// Each false when the file cannot be written.
bool writeBytes(const std::string& path, const void* data, size_t size);
bool writePng(const std::string& path, unsigned width, unsigned height, Pixels rgba);
// Colours only (quality 92); the alpha is dropped.
bool writeJpeg(const std::string& path, unsigned width, unsigned height, const Pixels& rgba);

} // namespace renderdemo
