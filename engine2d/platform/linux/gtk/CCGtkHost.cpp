#include "platform/linux/gtk/CCGtkHost.h"

#include "platform/linux/EAGLView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine2d {

bool CCGtkHost::initToolkit(int* argc, char*** argv)
{
    // A compatibility-profile context, like the headless one: the engine's
    // shaders and client-side vertex arrays need it.
    setenv("GDK_GL", "legacy", 1);
    return gtk_init_check(argc, argv);
}

CCGtkHost::CCGtkHost(int width, int height, const char* title) : m_width(width), m_height(height)
{
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), title);
    gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
    m_overlay = gtk_overlay_new();
    m_glArea = gtk_gl_area_new();
    gtk_gl_area_set_has_depth_buffer(GTK_GL_AREA(m_glArea), TRUE);
    // Frames come from the main-loop timer, not from GTK's redraws.
    gtk_gl_area_set_auto_render(GTK_GL_AREA(m_glArea), FALSE);
    gtk_widget_set_size_request(m_glArea, 1, 1);
    gtk_widget_add_events(m_glArea, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                        GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK);
    gtk_container_add(GTK_CONTAINER(m_overlay), m_glArea);
    gtk_container_add(GTK_CONTAINER(m_window), m_overlay);

    g_signal_connect(m_glArea, "render", G_CALLBACK(onRender), this);
    g_signal_connect(m_glArea, "resize", G_CALLBACK(onResize), this);
    g_signal_connect(m_glArea, "button-press-event", G_CALLBACK(onButton), this);
    g_signal_connect(m_glArea, "button-release-event", G_CALLBACK(onButton), this);
    g_signal_connect(m_glArea, "motion-notify-event", G_CALLBACK(onMotion), this);
    g_signal_connect(m_glArea, "enter-notify-event", G_CALLBACK(onCrossing), this);
    g_signal_connect(m_glArea, "leave-notify-event", G_CALLBACK(onCrossing), this);
    g_signal_connect(m_glArea, "scroll-event", G_CALLBACK(onScroll), this);
    g_signal_connect(m_glArea, "grab-broken-event", G_CALLBACK(onGrabBroken), this);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(onKey), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(onDestroy), this);
}

CCGtkHost::~CCGtkHost()
{
    stopTimer();
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_glArea, this);
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(m_window);
    }
}

void CCGtkHost::onDestroy(GtkWidget*, gpointer self)
{
    // Closing the window ends the application.
    auto* host = static_cast<CCGtkHost*>(self);
    host->stopTimer();
    host->m_window = nullptr;
    host->m_overlay = nullptr;
    host->m_glArea = nullptr;
    gtk_main_quit();
}

void CCGtkHost::startTimer(double periodSeconds, std::function<void()> fired)
{
    stopTimer();
    m_period = periodSeconds;
    m_fired = std::move(fired);
    // Never shorter than one 1/60 s tick.
    const double period = std::max(periodSeconds, 1.0 / 60.0);
    const auto ms = static_cast<guint>(std::lround(period * 1000.0));
    m_timerSource = g_timeout_add(ms > 0 ? ms : 1, &CCGtkHost::onTimer, this);
}

void CCGtkHost::stopTimer()
{
    if (m_timerSource) {
        g_source_remove(m_timerSource);
        m_timerSource = 0;
    }
    m_fired = nullptr;
}

gboolean CCGtkHost::onTimer(gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    // The tick may stop or restart this timer: keep the callback alive and
    // let a stopped or replaced timer end here.
    const guint source = host->m_timerSource;
    std::function<void()> fired = host->m_fired;
    if (fired) {
        fired();
    }
    return host->m_timerSource == source && source != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool CCGtkHost::hasGLContext() const
{
    return m_glArea && gtk_widget_get_realized(m_glArea) &&
           gtk_gl_area_get_context(GTK_GL_AREA(m_glArea)) != nullptr;
}

void CCGtkHost::makeCurrent()
{
    if (!m_glArea) {
        return;
    }
    gtk_gl_area_make_current(GTK_GL_AREA(m_glArea));
    // Binds the area's framebuffer, the one GTK shows.
    gtk_gl_area_attach_buffers(GTK_GL_AREA(m_glArea));
}

void CCGtkHost::flush()
{
    if (!m_glArea) {
        return;
    }
    // GTK shows the area's framebuffer at its next redraw.
    gtk_widget_queue_draw(m_glArea);
}

float CCGtkHost::viewWidth() const
{
    return m_glArea ? static_cast<float>(gtk_widget_get_allocated_width(m_glArea)) : 0.f;
}

float CCGtkHost::viewHeight() const
{
    return m_glArea ? static_cast<float>(gtk_widget_get_allocated_height(m_glArea)) : 0.f;
}

void CCGtkHost::removeView()
{
    if (m_glArea) {
        gtk_widget_hide(m_glArea);
    }
}

void CCGtkHost::applyZoom(float factor)
{
    if (!m_window) {
        return;
    }
    gtk_window_resize(GTK_WINDOW(m_window), std::max(1, static_cast<int>(m_width * factor)),
                      std::max(1, static_cast<int>(m_height * factor)));
}

void CCGtkHost::setFullScreen(bool full)
{
    if (!m_window) {
        return;
    }
    if (full) {
        gtk_window_fullscreen(GTK_WINDOW(m_window));
    } else {
        gtk_window_unfullscreen(GTK_WINDOW(m_window));
    }
}

gboolean CCGtkHost::onRender(GtkGLArea*, GdkGLContext*, gpointer)
{
    // The frame is already in the area's framebuffer: the tick drew it.
    return TRUE;
}

void CCGtkHost::onResize(GtkGLArea*, gint width, gint height, gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    if (host->m_view) {
        // A new size gets a frame at once (the new buffers hold nothing).
        host->m_view->reshape(static_cast<float>(width), static_cast<float>(height));
    }
}

gboolean CCGtkHost::onButton(GtkWidget*, GdkEventButton* event, gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    EAGLView* view = host->m_view;
    if (!view || (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)) {
        return TRUE;
    }
    const auto x = static_cast<float>(event->x);
    const auto y = static_cast<float>(event->y);
    const bool press = event->type == GDK_BUTTON_PRESS;
    if (event->button == 1) {
        if (press) {
            view->mouseDown(x, y);
        } else {
            view->mouseUp(x, y);
        }
        return TRUE;
    }
    CCPlatformEvent queued;
    queued.x = x;
    queued.y = y;
    queued.button = static_cast<int>(event->button);
    queued.modifiers = event->state;
    if (event->button == 3) {
        view->queueEvent(queued, press ? CCEventSelector::rightMouseDown : CCEventSelector::rightMouseUp);
    } else {
        view->queueEvent(queued, press ? CCEventSelector::otherMouseDown : CCEventSelector::otherMouseUp);
    }
    return FALSE;
}

gboolean CCGtkHost::onMotion(GtkWidget*, GdkEventMotion* event, gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    EAGLView* view = host->m_view;
    if (!view) {
        return TRUE;
    }
    const auto x = static_cast<float>(event->x);
    const auto y = static_cast<float>(event->y);
    if ((event->state & GDK_BUTTON1_MASK) && view->activeTouchId()) {
        view->mouseDragged(x, y);
        return TRUE;
    }
    CCPlatformEvent queued;
    queued.x = x;
    queued.y = y;
    queued.modifiers = event->state;
    if (event->state & GDK_BUTTON3_MASK) {
        view->queueEvent(queued, CCEventSelector::rightMouseDragged);
    } else if (event->state & (GDK_BUTTON2_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK)) {
        view->queueEvent(queued, CCEventSelector::otherMouseDragged);
    } else {
        view->queueEvent(queued, CCEventSelector::mouseMoved);
    }
    return FALSE;
}

gboolean CCGtkHost::onCrossing(GtkWidget*, GdkEventCrossing* event, gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    if (host->m_view) {
        CCPlatformEvent queued;
        queued.x = static_cast<float>(event->x);
        queued.y = static_cast<float>(event->y);
        queued.modifiers = event->state;
        host->m_view->queueEvent(queued, event->type == GDK_ENTER_NOTIFY ? CCEventSelector::mouseEntered
                                                                         : CCEventSelector::mouseExited);
    }
    return FALSE;
}

gboolean CCGtkHost::onScroll(GtkWidget*, GdkEventScroll* event, gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    if (host->m_view) {
        CCPlatformEvent queued;
        queued.x = static_cast<float>(event->x);
        queued.y = static_cast<float>(event->y);
        queued.modifiers = event->state;
        switch (event->direction) {
        case GDK_SCROLL_UP: queued.deltaY = -1.0; break;
        case GDK_SCROLL_DOWN: queued.deltaY = 1.0; break;
        case GDK_SCROLL_LEFT: queued.deltaX = -1.0; break;
        case GDK_SCROLL_RIGHT: queued.deltaX = 1.0; break;
        case GDK_SCROLL_SMOOTH:
            queued.deltaX = event->delta_x;
            queued.deltaY = event->delta_y;
            break;
        }
        host->m_view->queueEvent(queued, CCEventSelector::scrollWheel);
    }
    return FALSE;
}

gboolean CCGtkHost::onGrabBroken(GtkWidget*, GdkEvent*, gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    if (host->m_view) {
        // The release will not come: free the touch now.
        host->m_view->grabLost();
    }
    return FALSE;
}

gboolean CCGtkHost::onKey(GtkWidget*, GdkEventKey* event, gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    return host->m_keys.keyDown(event->keyval) ? TRUE : FALSE;
}

} // namespace engine2d
