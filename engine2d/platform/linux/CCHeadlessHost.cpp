#include "platform/linux/CCHeadlessHost.h"

#include "shaders/ccGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cmath>
#include <cstdlib>

namespace engine2d {

namespace {
cc_timeval s_now{1800000000, 0};

int manualClock(cc_timeval* tp)
{
    *tp = s_now;
    return 0;
}
} // namespace

CCHeadlessHost::~CCHeadlessHost()
{
    CCTime::setClock(nullptr);
    if (m_context) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
    }
}

bool CCHeadlessHost::create(int width, int height, std::string* error)
{
    if (width <= 0 || height <= 0) {
        *error = "the view needs a positive size";
        return false;
    }
    // The same rasteriser on every machine.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        *error = "no EGL display on the surfaceless Mesa platform";
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = "EGL offers no desktop OpenGL";
        return false;
    }
    const EGLint attributes[] = {
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
        EGL_NONE,
    };
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        *error = "cannot create a desktop OpenGL compatibility context";
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        *error = "cannot make the surfaceless context current";
        return false;
    }
    m_display = display;
    m_context = context;
    m_width = width;
    m_height = height;
    glGenRenderbuffers(1, &m_colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        *error = "the view's framebuffer is incomplete";
        return false;
    }
    CCTime::setClock(&manualClock);
    return true;
}

void CCHeadlessHost::startTimer(double periodSeconds, std::function<void()> fired)
{
    m_period = periodSeconds;
    m_fired = std::move(fired);
    m_timerRunning = true;
}

void CCHeadlessHost::stopTimer()
{
    m_timerRunning = false;
    m_fired = nullptr;
}

void CCHeadlessHost::makeCurrent()
{
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
}

void CCHeadlessHost::flush()
{
    glFinish();
    ++m_flushes;
}

bool CCHeadlessHost::tick()
{
    if (!m_timerRunning || !m_fired) {
        return false;
    }
    const auto micros = static_cast<std::int64_t>(std::llround(m_period * 1e6));
    const std::int64_t total = s_now.tv_usec + micros;
    s_now.tv_sec += total / 1000000;
    s_now.tv_usec = total % 1000000;
    // The timer may stop (and the callback go) during the call.
    std::function<void()> fired = m_fired;
    fired();
    return true;
}

void CCHeadlessHost::setNow(const cc_timeval& now)
{
    s_now = now;
}

cc_timeval CCHeadlessHost::now()
{
    return s_now;
}

std::vector<std::uint8_t> CCHeadlessHost::readPixels()
{
    std::vector<std::uint8_t> pixels(static_cast<size_t>(m_width) * m_height * 4);
    if (!m_context) {
        return pixels;
    }
    makeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace engine2d
