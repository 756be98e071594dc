/*
 * Renders without a window into an off-screen framebuffer and runs the main loop on simulated
 * time. create() sets up the EGL context, the framebuffer and then the clock; size, zoom and scale
 * changes all go through allocateFramebuffer() before the attached view hears of them. tick()
 * moves the clock to the timer's next deadline and calls the stored callback, so time passes only
 * through tick() and setNow(). That clock is one file-wide value: it is shared by all hosts in the
 * process and keeps its reading from one host to the next.
 */
#include "platform/linux/CCHeadlessHost.h"

#include "platform/linux/EAGLView.h"
#include "shaders/ccGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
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

std::int64_t toMicros(const cc_timeval& t)
{
    return t.tv_sec * 1000000 + t.tv_usec;
}

cc_timeval fromMicros(std::int64_t micros)
{
    cc_timeval t{micros / 1000000, micros % 1000000};
    // Division truncates toward zero, so a negative time leaves negative microseconds; borrowing a
    // second keeps them in 0..999999. -1 becomes -1 s and 999999 us.
    if (t.tv_usec < 0) {
        t.tv_usec += 1000000;
        t.tv_sec -= 1;
    }
    return t;
}
} // namespace

CCHeadlessHost::~CCHeadlessHost()
{
    CCTime::setClock(nullptr);
    if (m_context) {
        // EGL puts off destroying a context while it is current, so it is released first.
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
    // EGL creates contexts for the currently bound API, which is OpenGL ES by default, so this
    // must precede eglCreateContext().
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
    // Stored before the framebuffer is tried, so that the destructor releases the context if that
    // step fails.
    m_display = display;
    m_context = context;
    m_width = m_givenWidth = width;
    m_height = m_givenHeight = height;
    glGenRenderbuffers(1, &m_colorBuffer);
    glGenFramebuffers(1, &m_framebuffer);
    if (!allocateFramebuffer()) {
        *error = "the view's framebuffer is incomplete";
        return false;
    }
    CCTime::setClock(&manualClock);
    return true;
}

bool CCHeadlessHost::allocateFramebuffer()
{
    // Rounds to the nearest pixel, at least 1: 101 points at scale 1.5 give 151.5, hence 152.
    m_framebufferWidth = std::max(1, static_cast<int>(std::lround(m_width * m_scale)));
    m_framebufferHeight = std::max(1, static_cast<int>(std::lround(m_height * m_scale)));
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_framebufferWidth, m_framebufferHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void CCHeadlessHost::setScaleFactor(float scale)
{
    // The negated comparison also rejects NaN. Before create() the factor is just stored, and
    // create() sizes the framebuffer with it.
    if (!(scale > 0.0f) || scale == m_scale) {
        return;
    }
    m_scale = scale;
    if (!m_context) {
        return;
    }
    allocateFramebuffer();
    if (m_view) {
        m_view->backingScaleChanged();
    }
}

void CCHeadlessHost::resize(int width, int height)
{
    if (width <= 0 || height <= 0 || !m_context) {
        return;
    }
    m_givenWidth = width;
    m_givenHeight = height;
    takeSize(width, height);
}

void CCHeadlessHost::applyZoom(float factor)
{
    // Works from the given size, not the current one, so zooms do not compound: 480 x 320 at 2
    // gives 960 x 640, and 0.5 after that gives 240 x 160. Fractions are cut off.
    const int width = static_cast<int>(static_cast<float>(m_givenWidth) * factor);
    const int height = static_cast<int>(static_cast<float>(m_givenHeight) * factor);
    if (width > 0 && height > 0 && m_context) {
        takeSize(width, height);
    }
}

void CCHeadlessHost::takeSize(int width, int height)
{
    m_width = width;
    m_height = height;
    allocateFramebuffer();
    if (m_view) {
        m_view->reshape(static_cast<float>(width), static_cast<float>(height));
    }
}

void CCHeadlessHost::startTimer(double periodSeconds, std::function<void()> fired)
{
    m_period = periodSeconds;
    m_fired = std::move(fired);
    m_timerRunning = true;
    m_timer.start(periodSeconds, toMicros(s_now));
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
    ++m_framesFlushed;
}

bool CCHeadlessHost::tick()
{
    if (!m_timerRunning || !m_fired) {
        return false;
    }
    const std::int64_t deadline = m_timer.nextDeadline();
    // The clock never moves back here: if setNow() has already passed the deadline, the tick
    // happens at the present time.
    if (deadline > toMicros(s_now)) {
        s_now = fromMicros(deadline);
    }
    // Advanced before the callback, so a callback that restarts the timer keeps its fresh
    // deadlines. Missed deadlines collapse into one call: with 1/60 s from 0 and the clock at
    // 40000 us, the next is 50000.
    m_timer.fired(toMicros(s_now));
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
    std::vector<std::uint8_t> pixels(static_cast<size_t>(m_framebufferWidth) * m_framebufferHeight * 4);
    if (!m_context) {
        return pixels;
    }
    makeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    // Rows are packed without padding to match the vector's size; an alignment of 8, say, would
    // pad rows of odd width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_framebufferWidth, m_framebufferHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace engine2d
