// Colour records passed around the engine's drawing code.
#pragma once

#include <cstdint>

namespace engine2d {

// Three 8-bit channels.
struct ccColor3B {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

inline ccColor3B ccc3(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return ccColor3B{r, g, b};
}

inline bool ccc3BEqual(const ccColor3B& a, const ccColor3B& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

inline constexpr ccColor3B ccWHITE = {255, 255, 255};
inline constexpr ccColor3B ccBLACK = {0, 0, 0};

} // namespace engine2d
