// Shared parts of the sprite, batch-node and label tests on the headless GL
// context: the texture fixture (a director with a test GL view, so the
// configuration knows the maximum texture size) and small helpers to draw a
// node and compare pixels and corners.
#pragma once

#include "gl/AtlasTestSupport.h"

#include "base_nodes/CCNode.h"
#include "sprite_nodes/CCSprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace engine2d::test {

class SpriteGLTest : public TextureGLTest {
protected:
    // Clears the framebuffer to the colour (0-255 channels) and visits the
    // node under an identity model-view matrix.
    void drawNode(CCNode* node, GLPixel background = {0, 0, 0, 255})
    {
        gl->beginFrame(background.r / 255.f, background.g / 255.f, background.b / 255.f, background.a / 255.f);
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        node->visit();
        glFinish();
    }
};

// Whether red, green and blue each differ by at most tolerance (the
// framebuffer's alpha is not what the screen shows).
inline bool nearRgb(const GLPixel& a, const GLPixel& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline GLPixel rgbPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return GLPixel{r, g, b, 255};
}

} // namespace engine2d::test
