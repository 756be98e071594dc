#include "platform/linux/gtk/CCGtkHost.h"

#include "platform/linux/EAGLView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine2d {

namespace {

// The host whose clock the engine reads, and the offset that moves GLib's
// monotonic clock to the epoch.
CCGtkHost* s_clockHost = nullptr;
gint64 s_epochOffset = 0;

// A GLib source dispatched when the monotonic clock reaches its ready time.
struct DeadlineSource {
    GSource base;
    CCGtkHost* host;
};

} // namespace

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
    build(width, height, title);
}

CCGtkHost::CCGtkHost(GtkApplication* application, int width, int height, const char* title)
    : m_width(width), m_height(height)
{
    m_window = gtk_application_window_new(application);
    // The application ends when its last window is gone.
    m_quitsMainLoop = false;
    build(width, height, title);
}

void CCGtkHost::build(int width, int height, const char* title)
{
    gtk_window_set_title(GTK_WINDOW(m_window), title);
    gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
    m_overlay = gtk_overlay_new();
    m_glArea = gtk_gl_area_new();
    // No depth buffer: the engine draws with depth testing off, and a GL
    // area with a depth buffer switches depth testing on at each of its
    // redraws. That setting stayed in the context for the engine's next
    // frame, where everything drawn after the first thing at a pixel (at the
    // same depth) was discarded.
    gtk_gl_area_set_has_depth_buffer(GTK_GL_AREA(m_glArea), FALSE);
    // Frames come from the main-loop timer, not from GTK's redraws.
    gtk_gl_area_set_auto_render(GTK_GL_AREA(m_glArea), FALSE);
    gtk_widget_set_size_request(m_glArea, 1, 1);
    gtk_widget_add_events(m_glArea, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                        GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK |
                                        GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    gtk_container_add(GTK_CONTAINER(m_overlay), m_glArea);
    gtk_container_add(GTK_CONTAINER(m_window), m_overlay);

    g_signal_connect(m_glArea, "render", G_CALLBACK(onRender), this);
    // Before the area's own drawing, which paints its framebuffer and ends
    // the signal (a handler after it would never run).
    g_signal_connect(m_glArea, "draw", G_CALLBACK(onDrawn), this);
    // After the GL area's own handler, which sets a viewport of the whole
    // framebuffer: the engine's viewport (letterbox, zoom) must win.
    g_signal_connect_after(m_glArea, "resize", G_CALLBACK(onResize), this);
    g_signal_connect(m_glArea, "button-press-event", G_CALLBACK(onButton), this);
    g_signal_connect(m_glArea, "button-release-event", G_CALLBACK(onButton), this);
    g_signal_connect(m_glArea, "motion-notify-event", G_CALLBACK(onMotion), this);
    g_signal_connect(m_glArea, "enter-notify-event", G_CALLBACK(onCrossing), this);
    g_signal_connect(m_glArea, "leave-notify-event", G_CALLBACK(onCrossing), this);
    g_signal_connect(m_glArea, "scroll-event", G_CALLBACK(onScroll), this);
    g_signal_connect(m_glArea, "grab-broken-event", G_CALLBACK(onGrabBroken), this);
    g_signal_connect(m_glArea, "map", G_CALLBACK(onMapChanged), this);
    g_signal_connect(m_glArea, "unmap", G_CALLBACK(onMapChanged), this);
    g_signal_connect(m_glArea, "notify::scale-factor", G_CALLBACK(onScaleChanged), this);
    g_signal_connect(m_glArea, "key-press-event", G_CALLBACK(onViewKey), this);
    g_signal_connect(m_glArea, "key-release-event", G_CALLBACK(onViewKey), this);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(onKey), this);
    g_signal_connect(m_window, "key-release-event", G_CALLBACK(onKey), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(onDestroy), this);
    g_signal_connect(m_overlay, "get-child-position", G_CALLBACK(onChildPosition), this);

    s_epochOffset = g_get_real_time() - g_get_monotonic_time();
    s_clockHost = this;
    CCTime::setClock(&CCGtkHost::engineClock);
}

CCGtkHost::~CCGtkHost()
{
    stopTimer();
    if (s_clockHost == this) {
        CCTime::setClock(nullptr);
        s_clockHost = nullptr;
    }
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_glArea, this);
        g_signal_handlers_disconnect_by_data(m_overlay, this);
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
    host->m_beneath = nullptr;
    if (host->m_quitsMainLoop) {
        gtk_main_quit();
    }
}

int CCGtkHost::engineClock(cc_timeval* tp)
{
    // Inside a frame of the frame clock, the frame's time: the director's
    // delta times are then exact display frames.
    gint64 micros = s_clockHost && s_clockHost->m_frameTime ? s_clockHost->m_frameTime : g_get_monotonic_time();
    micros += s_epochOffset;
    tp->tv_sec = micros / G_USEC_PER_SEC;
    tp->tv_usec = micros % G_USEC_PER_SEC;
    return 0;
}

void CCGtkHost::startTimer(double periodSeconds, std::function<void()> fired)
{
    stopTimer();
    m_period = periodSeconds;
    m_fired = std::move(fired);
    m_timerActive = true;
    schedule();
}

void CCGtkHost::stopTimer()
{
    m_timerActive = false;
    unschedule();
    m_fired = nullptr;
}

void CCGtkHost::schedule()
{
    unschedule();
    if (!m_timerActive) {
        return;
    }
    // Never shorter than one 1/60 s tick.
    const double period = std::max(m_period, 1.0 / 60.0);
    m_timer.start(period, g_get_monotonic_time());
    if (m_glArea && CCFrameTimer::isDisplayFramePeriod(period) && gtk_widget_get_mapped(m_glArea)) {
        m_tickCallback = gtk_widget_add_tick_callback(m_glArea, &CCGtkHost::onFrameTick, this, nullptr);
        return;
    }
    static GSourceFuncs funcs = {nullptr, nullptr, &CCGtkHost::onDeadline, nullptr, nullptr, nullptr};
    GSource* source = g_source_new(&funcs, sizeof(DeadlineSource));
    reinterpret_cast<DeadlineSource*>(source)->host = this;
    g_source_set_ready_time(source, m_timer.nextDeadline());
    g_source_attach(source, nullptr);
    m_deadlineSource = source;
}

void CCGtkHost::unschedule()
{
    if (m_tickCallback) {
        if (m_glArea) {
            gtk_widget_remove_tick_callback(m_glArea, m_tickCallback);
        }
        m_tickCallback = 0;
    }
    if (m_deadlineSource) {
        g_source_destroy(m_deadlineSource);
        g_source_unref(m_deadlineSource);
        m_deadlineSource = nullptr;
    }
}

void CCGtkHost::fire()
{
    // The tick may stop or restart the timer: keep the callback alive.
    std::function<void()> fired = m_fired;
    if (fired) {
        fired();
    }
}

gboolean CCGtkHost::onFrameTick(GtkWidget*, GdkFrameClock* clock, gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    const guint callback = host->m_tickCallback;
    const gint64 frameTime = gdk_frame_clock_get_frame_time(clock);
    gint64 refresh = 0;
    gdk_frame_clock_get_refresh_info(clock, frameTime, &refresh, nullptr);
    if (host->m_timer.displayFrameDue(frameTime, refresh)) {
        host->m_frameTime = frameTime;
        host->fire();
        host->m_frameTime = 0;
    }
    // A stopped or replaced timer ends here.
    return host->m_tickCallback == callback && callback != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean CCGtkHost::onDeadline(GSource* source, GSourceFunc, gpointer)
{
    CCGtkHost* host = reinterpret_cast<DeadlineSource*>(source)->host;
    // The next deadline is set before the tick, so a long tick does not
    // move it; deadlines missed meanwhile are not made up.
    host->m_timer.fired(g_get_monotonic_time());
    g_source_set_ready_time(source, host->m_timer.nextDeadline());
    host->fire();
    return host->m_deadlineSource == source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void CCGtkHost::onMapChanged(GtkWidget*, gpointer self)
{
    // The frame clock ticks only for a mapped widget: the timer moves
    // between it and the deadline source.
    auto* host = static_cast<CCGtkHost*>(self);
    if (host->m_timerActive) {
        host->schedule();
    }
}

void CCGtkHost::onScaleChanged(GObject*, GParamSpec*, gpointer self)
{
    // The GL area makes its framebuffer again at the next allocation; the
    // resize that follows sets the viewport for the new scale.
    auto* host = static_cast<CCGtkHost*>(self);
    if (host->m_glArea) {
        gtk_widget_queue_resize(host->m_glArea);
        gtk_gl_area_queue_render(GTK_GL_AREA(host->m_glArea));
    }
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
    // GTK shows the area's framebuffer at its next redraw. Asking for a
    // render (our render handler draws nothing: the tick already drew)
    // lets the GL area finish a pending resize of its buffers there.
    ++m_framesFlushed;
    gtk_gl_area_queue_render(GTK_GL_AREA(m_glArea));
}

float CCGtkHost::viewWidth() const
{
    return m_glArea ? static_cast<float>(gtk_widget_get_allocated_width(m_glArea)) : 0.f;
}

float CCGtkHost::viewHeight() const
{
    return m_glArea ? static_cast<float>(gtk_widget_get_allocated_height(m_glArea)) : 0.f;
}

float CCGtkHost::scaleFactor() const
{
    return m_glArea ? static_cast<float>(std::max(1, gtk_widget_get_scale_factor(m_glArea))) : 1.f;
}

void CCGtkHost::removeView()
{
    setViewHidden(true);
}

void CCGtkHost::applyZoom(float factor)
{
    if (!m_window) {
        return;
    }
    // The view's size times the factor, each cut to a whole number; the
    // window keeps what lies around the overlay (a menu bar), and the
    // window manager adds its decorations outside.
    setContentSize(static_cast<int>(m_width * factor), static_cast<int>(m_height * factor));
    if (m_beneath) {
        centerOnScreen();
    }
}

void CCGtkHost::setViewSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

void CCGtkHost::setContentSize(int width, int height)
{
    if (!m_window) {
        return;
    }
    int extraWidth = 0;
    int extraHeight = 0;
    if (gtk_widget_get_realized(m_window)) {
        extraWidth = std::max(0, gtk_widget_get_allocated_width(m_window) - gtk_widget_get_allocated_width(m_overlay));
        extraHeight =
            std::max(0, gtk_widget_get_allocated_height(m_window) - gtk_widget_get_allocated_height(m_overlay));
    }
    m_askedWidth = std::max(1, width + extraWidth);
    m_askedHeight = std::max(1, height + extraHeight);
    gtk_window_resize(GTK_WINDOW(m_window), m_askedWidth, m_askedHeight);
}

void CCGtkHost::centerOnScreen()
{
    if (!m_window) {
        return;
    }
    GdkDisplay* display = gtk_widget_get_display(m_window);
    GdkWindow* gdkWindow = gtk_widget_get_window(m_window);
    GdkMonitor* monitor = gdkWindow ? gdk_display_get_monitor_at_window(display, gdkWindow)
                                    : gdk_display_get_primary_monitor(display);
    if (!monitor) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (!monitor) {
        return;
    }
    GdkRectangle screen;
    gdk_monitor_get_geometry(monitor, &screen);
    // The size asked for may not have arrived yet: centre what it will be.
    int width = m_askedWidth;
    int height = m_askedHeight;
    if (width <= 0 || height <= 0) {
        gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    }
    int frameWidth = width;
    int frameHeight = height;
    if (gdkWindow) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdkWindow, &frame);
        frameWidth += std::max(0, frame.width - gdk_window_get_width(gdkWindow));
        frameHeight += std::max(0, frame.height - gdk_window_get_height(gdkWindow));
    }
    gtk_window_move(GTK_WINDOW(m_window), screen.x + (screen.width - frameWidth) / 2,
                    screen.y + (screen.height - frameHeight) / 2);
}

void CCGtkHost::placeBeneath(GtkWidget* widget)
{
    if (!m_overlay || m_beneath || !widget) {
        return;
    }
    // The GL area moves from the main slot to the overlay slot; a reference
    // keeps it alive in between.
    g_object_ref(m_glArea);
    gtk_container_remove(GTK_CONTAINER(m_overlay), m_glArea);
    gtk_container_add(GTK_CONTAINER(m_overlay), widget);
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), m_glArea);
    // Presses on the GL area stay with it, never with the widget beneath.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(m_overlay), m_glArea, FALSE);
    g_object_unref(m_glArea);
    m_beneath = widget;
}

void CCGtkHost::placeBetween(GtkWidget* widget)
{
    if (!m_overlay || !m_beneath || !widget) {
        return;
    }
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), widget);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(m_overlay), widget, FALSE);
    raiseView();
}

gboolean CCGtkHost::onChildPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    if (widget != host->m_glArea) {
        return FALSE;
    }
    // Exactly the overlay: the content below the menu bar, whatever the
    // window's size.
    allocation->x = 0;
    allocation->y = 0;
    allocation->width = std::max(1, gtk_widget_get_allocated_width(host->m_overlay));
    allocation->height = std::max(1, gtk_widget_get_allocated_height(host->m_overlay));
    return TRUE;
}

void CCGtkHost::raiseView()
{
    if (m_beneath && m_glArea) {
        gtk_overlay_reorder_overlay(GTK_OVERLAY(m_overlay), m_glArea, -1);
    }
}

void CCGtkHost::setViewHidden(bool hidden)
{
    if (!m_glArea) {
        return;
    }
    if (!hidden) {
        gtk_widget_show(m_glArea);
        takeKeyboardFocus();
        return;
    }
    const bool hadFocus = gtk_widget_is_focus(m_glArea);
    gtk_widget_hide(m_glArea);
    // Hidden, it cannot hold the focus (GTK has just taken it away): the
    // widget beneath, now on screen, has the keyboard again.
    gtk_widget_set_can_focus(m_glArea, FALSE);
    if (m_beneath && (hadFocus || !gtk_window_get_focus(GTK_WINDOW(m_window)))) {
        gtk_widget_grab_focus(m_beneath);
    }
}

bool CCGtkHost::viewMapped() const
{
    return m_glArea && gtk_widget_get_mapped(m_glArea);
}

void CCGtkHost::takeKeyboardFocus()
{
    if (!m_glArea || !gtk_widget_get_visible(m_glArea) || gtk_widget_is_focus(m_glArea)) {
        return;
    }
    gtk_widget_set_can_focus(m_glArea, TRUE);
    gtk_widget_grab_focus(m_glArea);
}

bool CCGtkHost::isViewHidden() const
{
    return !m_glArea || !gtk_widget_get_visible(m_glArea);
}

void CCGtkHost::setViewTakesInput(bool takes)
{
    m_viewTakesInput = takes;
    if (!takes && m_view) {
        // Its release would not reach the engine now.
        m_view->grabLost();
    }
}

bool CCGtkHost::realizeView()
{
    if (m_glArea && gtk_widget_get_realized(m_window)) {
        gtk_widget_realize(m_glArea);
    }
    return hasGLContext();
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

gboolean CCGtkHost::onDrawn(GtkWidget*, cairo_t*, gpointer self)
{
    // The area's framebuffer, with every frame flushed into it so far, is
    // painted into the window right after this (the area's own handler);
    // the paint goes to the display server as this frame of the toolkit
    // ends, before the engine's next tick.
    auto* host = static_cast<CCGtkHost*>(self);
    host->m_framesShown = host->m_framesFlushed;
    return FALSE;
}

void CCGtkHost::onResize(GtkGLArea* area, gint width, gint height, gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    if (!host->m_view) {
        return;
    }
    // The size comes in framebuffer pixels; the view counts points. The
    // view sets the viewport again for the new buffers (at a new scale too).
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(area)));
    host->m_view->reshape(static_cast<float>(width) / scale, static_cast<float>(height) / scale);
}

gboolean CCGtkHost::onButton(GtkWidget*, GdkEventButton* event, gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    // A click on the game keeps the keyboard with it, whatever had taken
    // the focus meanwhile.
    if (event->type == GDK_BUTTON_PRESS) {
        host->takeKeyboardFocus();
    }
    EAGLView* view = host->m_view;
    if (!view || !host->m_viewTakesInput ||
        (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)) {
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
    if (!view || !host->m_viewTakesInput) {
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
    if (!host->m_viewTakesInput) {
        return TRUE;
    }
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
    if (!host->m_viewTakesInput) {
        return TRUE;
    }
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
    const bool mapped = host->viewMapped();
    if (mapped) {
        // Whatever took the focus while the game shows (a script of the
        // page focusing the web view), the key goes to the GL area, past
        // the window's own keys (its menu keys), never to the page.
        host->takeKeyboardFocus();
    }
    if (event->type != GDK_KEY_PRESS) {
        return FALSE;
    }
    return host->m_keys.keyDown(event->keyval, mapped && host->m_viewTakesInput) ? TRUE : FALSE;
}

gboolean CCGtkHost::onViewKey(GtkWidget*, GdkEventKey* event, gpointer self)
{
    auto* host = static_cast<CCGtkHost*>(self);
    if (host->m_view && host->m_viewTakesInput) {
        CCPlatformEvent queued;
        queued.keyCode = event->keyval;
        queued.modifiers = event->state;
        host->m_view->queueEvent(queued,
                                 event->type == GDK_KEY_PRESS ? CCEventSelector::keyDown : CCEventSelector::keyUp);
    }
    // Taken: a key the GL area does not take would go on to its parents
    // and the window, whose bindings move the focus (Tab, the arrows) onto
    // the page beneath.
    return TRUE;
}

} // namespace engine2d
