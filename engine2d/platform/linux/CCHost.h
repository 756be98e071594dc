// The small interface between the engine's platform classes (application,
// main-loop timer, GL view, window) and the toolkit that hosts them. Two
// hosts exist: the GTK 3 window of the application (CCGtkHost) and the
// headless host of tests and CI (CCHeadlessHost). Main thread only.
#pragma once

#include <functional>

namespace engine2d {

class EAGLView;

class CCHost {
public:
    virtual ~CCHost() = default;

    // Starts the repeating main-loop timer with the period in seconds,
    // replacing the running one: there is never more than one.
    virtual void startTimer(double periodSeconds, std::function<void()> fired) = 0;
    // Stops the timer, if one runs.
    virtual void stopTimer() = 0;
    // The period of the running timer in seconds; 0 when none runs.
    virtual double timerPeriod() const = 0;

    // True when the view has a GL context.
    virtual bool hasGLContext() const = 0;
    // Makes the view's GL context current (and binds its framebuffer).
    virtual void makeCurrent() = 0;
    // Presents the frame drawn since the last call.
    virtual void flush() = 0;
    // Frames presented with flush() so far, and how many of them the window
    // shows by now (painted into it and handed to the display server): a
    // frame set to show something shows it from then on. A host without a
    // window of its own shows a frame at its flush.
    unsigned long framesFlushed() const { return m_framesFlushed; }
    virtual unsigned long framesShown() const { return m_framesFlushed; }
    // The view's size in points.
    virtual float viewWidth() const = 0;
    virtual float viewHeight() const = 0;
    // Framebuffer pixels per point of the view: 2 on a screen scaled to
    // 200 %. Viewport and scissor are multiplied by it; touches and design
    // points stay in points.
    virtual float scaleFactor() const { return 1.0f; }
    // Takes the view out of its window.
    virtual void removeView() = 0;
    // Resizes the window so that the view is its size times the factor.
    virtual void applyZoom(float factor) { (void)factor; }
    // Shows the view in a window covering the screen, or back in its window.
    virtual void setFullScreen(bool full) { (void)full; }

    // The engine view that receives input, resizes and scale changes; not
    // owned. Null: none.
    void setView(EAGLView* view) { m_view = view; }
    EAGLView* view() const { return m_view; }

protected:
    EAGLView* m_view = nullptr;
    // Counted by each host's flush().
    unsigned long m_framesFlushed = 0;
};

} // namespace engine2d
