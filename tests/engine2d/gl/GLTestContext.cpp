#include "gl/GLTestContext.h"

#include "math/kmGLStack.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <ostream>

// Text textures go through Pango and fontconfig, which keep their
// configuration and cached font patterns as offsets rather than pointers:
// the leak checker cannot see that those are still reachable.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// Mesa's drivers are loaded with dlopen and keep thread-local data there.
// The sanitizer's record of such blocks, kept by watching __tls_get_addr,
// can hold a stale range by the time the leak check runs at exit, and the
// check then crashes in its own tracer whatever the test did. Left
// unwatched, those blocks are simply not scanned for pointers.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace engine2d::test {

void PrintTo(const GLPixel& pixel, std::ostream* os)
{
    *os << "(" << int(pixel.r) << ", " << int(pixel.g) << ", " << int(pixel.b) << ", " << int(pixel.a) << ")";
}

GLTestContext* GLTestContext::current(std::string* error)
{
    static GLTestContext* s_context = nullptr;
    static std::string s_error;
    static bool s_tried = false;
    if (!s_tried) {
        s_tried = true;
        auto* context = new GLTestContext();
        if (context->create(&s_error)) {
            s_context = context;
        } else {
            delete context;
        }
    }
    if (!s_context && error) {
        *error = s_error;
    }
    // Another fixture in the same program (the headless host) may have made
    // its own context current and destroyed it since.
    if (s_context && eglGetCurrentContext() != s_context->m_context &&
        !eglMakeCurrent(s_context->m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, s_context->m_context)) {
        if (error) {
            *error = "cannot make the surfaceless context current again";
        }
        return nullptr;
    }
    return s_context;
}

bool GLTestContext::create(std::string* error)
{
    // The same rasteriser on every machine, so pixel checks do not depend on
    // whatever GPU driver happens to be installed.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);

    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        *error = "no EGL display on the surfaceless Mesa platform";
        return false;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        *error = "eglInitialize failed on the surfaceless Mesa platform";
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = "EGL offers no desktop OpenGL";
        eglTerminate(display);
        return false;
    }
    const EGLint attributes[] = {
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
        EGL_NONE,
    };
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        *error = "cannot create a desktop OpenGL compatibility context";
        eglTerminate(display);
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        *error = "cannot make the surfaceless context current";
        eglDestroyContext(display, context);
        eglTerminate(display);
        return false;
    }
    m_display = display;
    m_context = context;

    glGenRenderbuffers(1, &m_colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        *error = "the test framebuffer is incomplete";
        return false;
    }
    return true;
}

void GLTestContext::resize(int width, int height)
{
    if (width == m_width && height == m_height) {
        return;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    m_width = width;
    m_height = height;
}

void GLTestContext::beginFrame(float r, float g, float b, float a)
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, m_width, m_height);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

GLPixel GLTestContext::pixel(int x, int y) const
{
    GLPixel p{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

std::vector<std::uint8_t> GLTestContext::readPixels() const
{
    std::vector<std::uint8_t> pixels(static_cast<size_t>(m_width) * m_height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::string GLTestContext::description() const
{
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string(renderer ? renderer : "?") + ", OpenGL " + (version ? version : "?");
}

void GLTest::SetUp()
{
    EngineTest::SetUp();
    std::string error;
    gl = GLTestContext::current(&error);
    ASSERT_NE(gl, nullptr) << "headless GL: " << error;
    // A fresh start: nothing cached, identity matrices, no program current.
    ccGLInvalidateStateCache();
    glUseProgram(0);
    glDisable(GL_BLEND);
    for (GLuint index = 0; index < 3; ++index) {
        glDisableVertexAttribArray(index);
    }
    gl->resize(GLTestContext::kWidth, GLTestContext::kHeight);
    gl->beginFrame();
}

void GLTest::TearDown()
{
    CCShaderCache::purgeSharedShaderCache();
    ccGLInvalidateStateCache();
    EngineTest::TearDown();
}

} // namespace engine2d::test
