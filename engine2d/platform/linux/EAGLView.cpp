/*
 * Turns the host's pointer calls, size changes and zoom or full-screen requests into calls on the
 * engine's views and director, and hands work on the context and the window back to the host. A
 * press passes through touchPoint, takes an id and stays in m_activeTouch until a release or a
 * cancel clears it; drags and releases without an active press are dropped. Drawing on resize runs
 * between lockOpenGLContext and unlockOpenGLContext, which end the process when there is no
 * context.
 */
#include "platform/linux/EAGLView.h"

#include "CCDirector.h"
#include "platform/CCEGLViewProtocol.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCHost.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace engine2d {

namespace {
EAGLView* s_sharedView = nullptr;

// Aborts in release builds too, unlike an assert, so code that may run before the context exists
// (reshape, flushBuffer) tests hasGLContext first.
void requireContext(CCHost* host)
{
    if (!host || !host->hasGLContext()) {
        std::fprintf(stderr, "FATAL: could not get openGL context\n");
        std::abort();
    }
}
} // namespace

EAGLView::EAGLView(CCHost* host, float width, float height)
    : m_host(host), m_eventDelegate(CCEventDispatcher::sharedDispatcher()), m_width(width), m_height(height)
{
    CCEGLView::sharedOpenGLView()->setFrameSize(width, height);
    s_sharedView = this;
}

EAGLView::~EAGLView()
{
    // A view built later may hold the shared slot by now; destroying the older one must not empty
    // it.
    if (s_sharedView == this) {
        s_sharedView = nullptr;
    }
}

EAGLView* EAGLView::sharedEGLView()
{
    return s_sharedView;
}

void EAGLView::lockOpenGLContext()
{
    requireContext(m_host);
    m_host->makeCurrent();
}

// Releases nothing: the context stays current, and the call only checks that it still exists.
void EAGLView::unlockOpenGLContext()
{
    requireContext(m_host);
}

void EAGLView::flushBuffer()
{
    if (m_host && m_host->hasGLContext()) {
        m_host->flush();
    }
}

void EAGLView::reshape(float width, float height)
{
    // Stored before the context check, so a size that arrives early is kept for getWidth and a
    // later backingScaleChanged.
    m_width = width;
    m_height = height;
    if (!m_host || !m_host->hasGLContext()) {
        return;
    }
    lockOpenGLContext();
    // The frame follows the view, and the design area is fitted onto it
    // again (its policy, its letterbox), so what is drawn and where touches
    // land agree at every size.
    if (CCEGLView::hasSharedOpenGLView()) {
        CCEGLView::sharedOpenGLView()->resizeFrame(width, height);
    }
    CCDirector* director = CCDirector::sharedDirector();
    if (director->getOpenGLView()) {
        // A toolkit that makes the framebuffer again may also reset the
        // viewport to all of it; the director's (letterbox, scale) is set
        // again before the frame.
        director->setViewport();
        director->drawScene();
    }
    unlockOpenGLContext();
}

float EAGLView::backingScaleFactor() const
{
    const float scale = m_host ? m_host->scaleFactor() : 1.0f;
    return scale > 0.0f ? scale : 1.0f;
}

void EAGLView::backingScaleChanged()
{
    reshape(m_width, m_height);
}

int EAGLView::getWidth() const
{
    return static_cast<int>(m_width);
}

int EAGLView::getHeight() const
{
    return static_cast<int>(m_height);
}

void EAGLView::setFrameZoomFactor(float factor)
{
    m_frameZoomFactor = factor;
    if (m_host) {
        m_host->applyZoom(factor);
    }
}

void EAGLView::setFullScreen(bool full)
{
    if (full == m_isFullScreen) {
        return;
    }
    if (m_host) {
        m_host->setFullScreen(full);
    }
    // Records what was asked of the host, not what the window manager did; CCWindow::keyDown goes
    // by it.
    m_isFullScreen = full;
}

void EAGLView::removeFromSuperview()
{
    cancelActiveTouch();
    if (m_inWindow && m_host) {
        m_host->removeView();
    }
    m_inWindow = false;
}

bool EAGLView::touchPoint(float x, float y, float* ex, float* ey) const
{
    // A true result also promises that the director has a GL view, which the mouse methods then
    // use without a check.
    if (!CCDirector::sharedDirector()->getOpenGLView()) {
        return false;
    }
    // The toolkit's origin is already the top left, in points of the view
    // as it is (zoom included): the frame is that size.
    *ex = x;
    *ey = y;
    return true;
}

void EAGLView::cancelActiveTouch()
{
    if (!m_activeTouch) {
        return;
    }
    int id = m_activeTouch;
    // Cleared before the call out, so a handler that leads back here finds no active touch and
    // cannot cancel it twice.
    m_activeTouch = 0;
    float x = m_lastX;
    float y = m_lastY;
    if (CCEGLViewProtocol* view = CCDirector::sharedDirector()->getOpenGLView()) {
        view->handleTouchesCancel(1, &id, &x, &y);
    }
}

void EAGLView::mouseDown(float x, float y)
{
    cancelActiveTouch();
    float ex = 0.f;
    float ey = 0.f;
    if (!touchPoint(x, y, &ex, &ey)) {
        return;
    }
    int id = ++m_pressCounter;
    // Id 2147483647 is still used, then the next press gets 1: the increment never overflows, and
    // no press gets 0, which stands for no touch.
    if (m_pressCounter == 0x7fffffff) {
        m_pressCounter = 0;
    }
    m_activeTouch = id;
    m_lastX = ex;
    m_lastY = ey;
    CCDirector::sharedDirector()->getOpenGLView()->handleTouchesBegin(1, &id, &ex, &ey);
}

void EAGLView::mouseDragged(float x, float y)
{
    float ex = 0.f;
    float ey = 0.f;
    if (!m_activeTouch || !touchPoint(x, y, &ex, &ey)) {
        return;
    }
    int id = m_activeTouch;
    m_lastX = ex;
    m_lastY = ey;
    CCDirector::sharedDirector()->getOpenGLView()->handleTouchesMove(1, &id, &ex, &ey);
}

void EAGLView::mouseUp(float x, float y)
{
    float ex = 0.f;
    float ey = 0.f;
    if (!m_activeTouch || !touchPoint(x, y, &ex, &ey)) {
        // Without a director view the touch is forgotten and no end is sent.
        m_activeTouch = 0;
        return;
    }
    int id = m_activeTouch;
    m_activeTouch = 0;
    CCDirector::sharedDirector()->getOpenGLView()->handleTouchesEnd(1, &id, &ex, &ey);
}

void EAGLView::grabLost()
{
    cancelActiveTouch();
}

void EAGLView::queueEvent(const CCPlatformEvent& event, CCEventSelector selector)
{
    if (m_eventDelegate) {
        m_eventDelegate->queueEvent(event, selector);
    }
}

} // namespace engine2d
