/*
 * Drives frames from a host timer: the callback finds the shared caller, which runs the director's
 * pass between locking and presenting the view, then drains the queued events. A host must be set
 * before startMainLoop(), or no timer starts. Because end() can be reached from inside that pass,
 * deletion waits until the running tick or doCaller() unwinds.
 */
#include "platform/linux/CCDirectorCaller.h"

#include "CCDirector.h"
#include "platform/linux/CCEventDispatcher.h"
#include "platform/linux/CCHost.h"
#include "platform/linux/EAGLView.h"

#include <algorithm>

namespace engine2d {

namespace {
CCDirectorCaller* s_sharedCaller = nullptr;
CCHost* s_host = nullptr;
} // namespace

CCDirectorCaller* CCDirectorCaller::sharedDirectorCaller()
{
    if (!s_sharedCaller) {
        s_sharedCaller = new CCDirectorCaller();
    }
    return s_sharedCaller;
}

bool CCDirectorCaller::hasSharedDirectorCaller()
{
    return s_sharedCaller != nullptr;
}

void CCDirectorCaller::setHost(CCHost* host)
{
    s_host = host;
}

CCHost* CCDirectorCaller::host()
{
    return s_host;
}

CCDirectorCaller::~CCDirectorCaller()
{
    // After a deferred end() a new shared caller may already exist, and it must not be cleared
    // here.
    if (s_sharedCaller == this) {
        s_sharedCaller = nullptr;
    }
}

void CCDirectorCaller::startMainLoop()
{
    if (s_host) {
        s_host->stopTimer();
        s_host->startTimer(period(), [] {
            // Looked up rather than captured, so a late firing never touches a deleted caller.
            if (s_sharedCaller) {
                s_sharedCaller->timerFired();
            }
        });
        m_timerRunning = true;
    }
}

// For example 0.04 s gives 2.4, so 2 ticks; 0.01 s gives 0.6, so 0, raised to 1.
void CCDirectorCaller::setAnimationInterval(double seconds)
{
    // A period below one tick would make the timer spin.
    m_interval = std::max(1, static_cast<int>(60.0 * seconds));
    startMainLoop();
}

void CCDirectorCaller::timerFired()
{
    m_inTick = true;
    ++m_ticks;
    // The view outlives this tick even when the pass purges the director:
    // the purge only takes it out of its window.
    EAGLView* view = EAGLView::sharedEGLView();
    if (view) {
        view->lockOpenGLContext();
    }
    static_cast<CCDisplayLinkDirector*>(CCDirector::sharedDirector())->mainLoop();
    if (view) {
        view->flushBuffer();
        view->unlockOpenGLContext();
    }
    CCEventDispatcher::sharedDispatcher()->dispatchQueuedEvents();
    m_inTick = false;
    if (m_endRequested) {
        delete this;
    }
}

void CCDirectorCaller::doCaller()
{
    // Inside a tick the outer frame still uses this object, so only the outermost call may delete
    // it.
    const bool nested = m_inTick;
    m_inTick = true;
    static_cast<CCDisplayLinkDirector*>(CCDirector::sharedDirector())->mainLoop();
    m_inTick = nested;
    if (m_endRequested && !nested) {
        delete this;
    }
}

void CCDirectorCaller::end()
{
    if (m_timerRunning && s_host) {
        s_host->stopTimer();
    }
    m_timerRunning = false;
    if (m_inTick) {
        m_endRequested = true;
        if (s_sharedCaller == this) {
            s_sharedCaller = nullptr;
        }
        return;
    }
    delete this;
}

} // namespace engine2d
