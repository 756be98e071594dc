// The GL view of the application window, over a host (GTK or headless): it
// owns the context through the host, offers locking of it to the main-loop
// tick, redraws on resize, scales the window by a zoom factor, and is the
// entry point of all mouse and keyboard input. Left-button presses, drags
// and releases become one-touch calls of the director's GL view; every
// other event is queued for the event dispatcher.
//
// Touch ids: the toolkit has no event number shared by a press, its drags
// and its release, so a counter incremented at each press gives the id. A
// release that never came (a lost grab) must not hold a touch slot: a
// still-active touch is cancelled before a new press and when the grab is
// lost. Main thread only.
#pragma once

#include "platform/linux/CCEventDispatcher.h"

namespace engine2d {

class CCHost;

class EAGLView {
public:
    // The view over the host (not owned), frame size in points; it becomes
    // the shared view and sets the engine view's frame size.
    EAGLView(CCHost* host, float width, float height);
    ~EAGLView();

    // The shared view, or null.
    static EAGLView* sharedEGLView();

    CCHost* host() const { return m_host; }
    CCEventDispatcher* eventDelegate() const { return m_eventDelegate; }
    void setEventDelegate(CCEventDispatcher* delegate) { m_eventDelegate = delegate; }

    // Makes the context current; the context must exist.
    void lockOpenGLContext();
    void unlockOpenGLContext();
    // Presents the frame.
    void flushBuffer();
    // Does nothing: the tick presents the frame.
    void swapBuffers() {}
    // A new view size in points (the framebuffer was made again): it
    // becomes the engine view's frame size, the design resolution is
    // fitted onto it again, the viewport is set again and a frame drawn at
    // once.
    void reshape(float width, float height);
    int getWidth() const;
    int getHeight() const;
    int depthFormat() const { return 24; }

    float frameZoomFactor() const { return m_frameZoomFactor; }
    void setFrameZoomFactor(float factor);
    // Framebuffer pixels per point (the host's scale factor; 1 without a
    // host).
    float backingScaleFactor() const;
    // The host's scale factor changed: the viewport is set again for the
    // new framebuffer and a frame is drawn at once.
    void backingScaleChanged();
    bool isFullScreen() const { return m_isFullScreen; }
    void setFullScreen(bool full);
    // Takes the view out of its window (the director was purged).
    void removeFromSuperview();
    bool isInWindow() const { return m_inWindow; }

    // Input, positions in view points from the top left.
    void mouseDown(float x, float y);
    void mouseDragged(float x, float y);
    void mouseUp(float x, float y);
    // The pointer grab was lost: an active press is cancelled.
    void grabLost();
    // Every other event is queued for the dispatcher method of its kind.
    void queueEvent(const CCPlatformEvent& event, CCEventSelector selector);

    // The touch id of the active press; 0 when none is active.
    int activeTouchId() const { return m_activeTouch; }

private:
    bool touchPoint(float x, float y, float* ex, float* ey) const;
    void cancelActiveTouch();

    CCHost* m_host;
    CCEventDispatcher* m_eventDelegate;
    float m_width;
    float m_height;
    float m_frameZoomFactor = 1.0f;
    bool m_isFullScreen = false;
    bool m_inWindow = true;
    int m_pressCounter = 0;
    int m_activeTouch = 0;
    float m_lastX = 0.f;
    float m_lastY = 0.f;
};

} // namespace engine2d
