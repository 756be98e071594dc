// The host of tests and CI: an EGL surfaceless context on Mesa (desktop
// OpenGL, compatibility profile) drawing into a framebuffer object as the
// view, a manual clock installed as the engine's clock, a main-loop timer
// the caller ticks by hand, and injected input. The framebuffer has the
// view's size in points times a settable scale factor, as a toolkit's GL
// view has on a scaled screen. Main thread only.
#pragma once

#include "platform/CCTime.h"
#include "platform/linux/CCFrameTimer.h"
#include "platform/linux/CCHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine2d {

class CCHeadlessHost : public CCHost {
public:
    CCHeadlessHost() = default;
    ~CCHeadlessHost() override;

    // Creates the context, a view of width x height points with a
    // framebuffer of that size times the scale factor, and installs the
    // manual clock; false with the reason in *error.
    bool create(int width, int height, std::string* error);

    void startTimer(double periodSeconds, std::function<void()> fired) override;
    void stopTimer() override;
    double timerPeriod() const override { return m_timerRunning ? m_period : 0.0; }
    bool hasGLContext() const override { return m_context != nullptr; }
    void makeCurrent() override;
    void flush() override;
    float viewWidth() const override { return static_cast<float>(m_width); }
    float viewHeight() const override { return static_cast<float>(m_height); }
    float scaleFactor() const override { return m_scale; }
    void removeView() override { ++m_viewRemovals; }
    // The view takes its size (from create or resize) times the factor,
    // as the toolkit's window does.
    void applyZoom(float factor) override;

    // Framebuffer pixels per point (1 at first). After create() the
    // framebuffer is made again at the new size and the attached view is
    // told, as a toolkit does when the window moves to another screen.
    // Factors that are not positive are ignored.
    void setScaleFactor(float scale);
    // The view takes a new size in points, as a toolkit's view does when
    // its window is resized: the framebuffer is made again at the new size
    // and the attached view is told. Sizes that are not positive are
    // ignored.
    void resize(int width, int height);
    // The framebuffer's size in pixels.
    int framebufferWidth() const { return m_framebufferWidth; }
    int framebufferHeight() const { return m_framebufferHeight; }

    // Sets the clock to the timer's next deadline (start + n x period, so
    // no rounding builds up over many ticks) and fires the timer; false
    // when no timer runs.
    bool tick();
    // The manual clock.
    static void setNow(const cc_timeval& now);
    static cc_timeval now();

    // Frames presented and times the view was taken out of its window.
    int flushes() const { return m_flushes; }
    int viewRemovals() const { return m_viewRemovals; }
    // All pixels of the framebuffer, bottom row first, RGBA.
    std::vector<std::uint8_t> readPixels();

private:
    bool allocateFramebuffer();
    void takeSize(int width, int height);

    void* m_display = nullptr;
    void* m_context = nullptr;
    unsigned m_framebuffer = 0;
    unsigned m_colorBuffer = 0;
    int m_width = 0;
    int m_height = 0;
    // The size given to create() or resize(), which the zoom multiplies.
    int m_givenWidth = 0;
    int m_givenHeight = 0;
    float m_scale = 1.0f;
    int m_framebufferWidth = 0;
    int m_framebufferHeight = 0;
    bool m_timerRunning = false;
    double m_period = 0.0;
    CCFrameTimer m_timer;
    std::function<void()> m_fired;
    int m_flushes = 0;
    int m_viewRemovals = 0;
};

} // namespace engine2d
