// Headless OpenGL for tests: one EGL context per test process on Mesa's
// surfaceless platform (no display, no GPU needed; Mesa's software
// rasteriser), a desktop OpenGL compatibility context, drawing into a
// framebuffer object whose pixels the tests read back.
//
// Use GLTest as the fixture of a test that needs GL: it makes the context
// current, binds and clears the framebuffer, sets the viewport, resets the
// GL state cache and the matrix stacks, and purges the shader cache at the
// end.
#pragma once

#include "EngineTestSupport.h"
#include "shaders/ccGL.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine2d::test {

struct GLPixel {
    std::uint8_t r, g, b, a;
    bool operator==(const GLPixel&) const = default;
};

// Prints as (r, g, b, a) in test failures.
void PrintTo(const GLPixel& pixel, std::ostream* os);

class GLTestContext {
public:
    // Width and height of the framebuffer in pixels, unless a test asks
    // for another size (GLTest sets this one again for every test).
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;

    // The process's context, created on the first call and made current;
    // null when it cannot be created (the reason is in *error).
    static GLTestContext* current(std::string* error);

    // Gives the framebuffer a new size (its pixels are undefined until the
    // next beginFrame).
    void resize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Binds the framebuffer, sets the viewport to all of it and clears it
    // to the colour.
    void beginFrame(float r = 0.f, float g = 0.f, float b = 0.f, float a = 0.f);
    // The pixel at (x, y), counted from the bottom-left corner.
    GLPixel pixel(int x, int y) const;
    // All pixels, bottom row first, four bytes each.
    std::vector<std::uint8_t> readPixels() const;
    // The GL_RENDERER and GL_VERSION strings.
    std::string description() const;

private:
    GLTestContext() = default;
    bool create(std::string* error);

    void* m_display = nullptr;
    void* m_context = nullptr;
    GLuint m_framebuffer = 0;
    GLuint m_colorBuffer = 0;
    int m_width = kWidth;
    int m_height = kHeight;
};

class GLTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    GLTestContext* gl = nullptr;
};

} // namespace engine2d::test
