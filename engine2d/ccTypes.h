// Colour records passed around the engine's drawing code, and the text
// settings of rendered text.
#pragma once

#include "cocoa/CCGeometry.h"

#include <cstdint>
#include <string>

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

// Four 8-bit channels, alpha last.
struct ccColor4B {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    std::uint8_t a;
};

inline ccColor4B ccc4(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    return ccColor4B{r, g, b, a};
}

// Four float channels in 0..1, alpha last.
struct ccColor4F {
    float r;
    float g;
    float b;
    float a;
};

inline ccColor4F ccc4f(float r, float g, float b, float a)
{
    return ccColor4F{r, g, b, a};
}

// Each channel / 255; alpha 1.
inline ccColor4F ccc4FFromccc3B(const ccColor3B& c)
{
    return ccColor4F{c.r / 255.f, c.g / 255.f, c.b / 255.f, 1.f};
}

// Each channel / 255.
inline ccColor4F ccc4FFromccc4B(const ccColor4B& c)
{
    return ccColor4F{c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f};
}

inline bool ccc4FEqual(const ccColor4F& a, const ccColor4F& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A GL blend function: source and destination factors (GL_ONE, GL_SRC_ALPHA ...).
typedef struct _ccBlendFunc {
    std::uint32_t src;
    std::uint32_t dst;
} ccBlendFunc;

// A point of two floats, the layout GL takes for 2-component positions.
struct ccVertex2F {
    float x;
    float y;
};

// Horizontal placement of rendered text in its box.
enum CCTextAlignment {
    kCCTextAlignmentLeft = 0,
    kCCTextAlignmentCenter = 1,
    kCCTextAlignmentRight = 2,
};

// Vertical placement of rendered text in its box.
enum CCVerticalTextAlignment {
    kCCVerticalTextAlignmentTop = 0,
    kCCVerticalTextAlignmentCenter = 1,
    kCCVerticalTextAlignmentBottom = 2,
};

// A text shadow: stored and handed around, never drawn.
typedef struct _ccFontShadow {
    bool m_shadowEnabled = false;
    CCSize m_shadowOffset;
    float m_shadowBlur = 0.0f;
    float m_shadowOpacity = 0.0f;
} ccFontShadow;

// A text outline: stored and handed around, never drawn.
typedef struct _ccFontStroke {
    bool m_strokeEnabled = false;
    ccColor3B m_strokeColor = ccBLACK;
    float m_strokeSize = 0.0f;
} ccFontStroke;

// Every setting of a piece of rendered text, as one value.
typedef struct _ccFontDefinition {
    std::string m_fontName;
    int m_fontSize = 0;
    int m_alignment = kCCTextAlignmentCenter;
    int m_vertAlignment = kCCVerticalTextAlignmentTop;
    CCSize m_dimensions;
    ccColor3B m_fontFillColor = ccWHITE;
    ccFontShadow m_shadow;
    ccFontStroke m_stroke;
} ccFontDefinition;

} // namespace engine2d
