// Colour, blend and vertex records passed around the engine's drawing code,
// and the text settings of rendered text.
#pragma once

#include "cocoa/CCGeometry.h"

#include <cstddef>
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

// A point of three floats (also the vertex record of the grids).
struct ccVertex3F {
    float x;
    float y;
    float z;
};

// Texture coordinates: fractions of the texture's pixel size, v = 0 at the
// image's top row.
struct ccTex2F {
    float u;
    float v;
};

// One corner of a textured quad as the GPU reads it: 24 bytes, position at
// 0, colour at 12, texture coordinates at 16 (checked below; the texture
// atlas hands these offsets to GL).
struct ccQuadVertex {
    ccVertex3F vertices;
    ccColor4B colors;
    ccTex2F texCoords;
};
typedef ccQuadVertex ccV3F_C4B_T2F;

// A textured quad: 96 bytes, corners in the order top-left, bottom-left,
// top-right, bottom-right. The storage unit of the texture atlas and the
// state of a sprite.
struct ccV3F_C4B_T2F_Quad {
    ccQuadVertex tl;
    ccQuadVertex bl;
    ccQuadVertex tr;
    ccQuadVertex br;
};

static_assert(sizeof(ccVertex3F) == 12 && sizeof(ccTex2F) == 8 && sizeof(ccColor4B) == 4);
static_assert(sizeof(ccQuadVertex) == 24, "a quad corner is 24 packed bytes");
static_assert(offsetof(ccQuadVertex, vertices) == 0 && offsetof(ccQuadVertex, colors) == 12 &&
                  offsetof(ccQuadVertex, texCoords) == 16,
              "the attribute offsets the texture atlas gives GL");
static_assert(sizeof(ccV3F_C4B_T2F_Quad) == 96, "a quad is 96 packed bytes");
static_assert(offsetof(ccV3F_C4B_T2F_Quad, tl) == 0 && offsetof(ccV3F_C4B_T2F_Quad, bl) == 24 &&
                  offsetof(ccV3F_C4B_T2F_Quad, tr) == 48 && offsetof(ccV3F_C4B_T2F_Quad, br) == 72,
              "corner order top-left, bottom-left, top-right, bottom-right");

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
