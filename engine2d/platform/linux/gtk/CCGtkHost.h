// The GTK 3 host of the engine: a top-level window holding a GtkOverlay
// whose main child is the GL view, a GtkGLArea (the web view joins the
// overlay later). Mouse events of the GL area go to the EAGLView; Escape
// goes to the CCWindow. The keyboard otherwise belongs to the web view.
//
// The main-loop timer: a period of one display frame is driven by the GL
// area's frame clock (one frame per display refresh, in step with it), and
// the engine's clock then reads the frame clock's time, so the director's
// delta times are whole display frames. Longer periods, and any period
// while the GL area is not mapped, use a GLib source due at absolute
// deadlines (CCFrameTimer). The engine's clock is GLib's monotonic clock
// moved to the epoch once, so it never jumps.
//
// On a scaled screen (GDK_SCALE=2, 200 % desktop scaling) the GL area's
// framebuffer has scale x its size in points each way; scaleFactor()
// reports the GL area's scale and follows its changes. Main thread only
// (GTK's).
#pragma once

#include "platform/CCTime.h"
#include "platform/linux/CCFrameTimer.h"
#include "platform/linux/CCHost.h"
#include "platform/linux/CCWindow.h"

#include <gtk/gtk.h>

namespace engine2d {

class EAGLView;

class CCGtkHost : public CCHost {
public:
    // Asks GDK for a legacy (compatibility-profile) GL context and starts
    // GTK; must run before any other GTK call. False without a display.
    static bool initToolkit(int* argc, char*** argv);

    // A window with the title whose GL view is width x height points.
    CCGtkHost(int width, int height, const char* title);
    ~CCGtkHost() override;

    GtkWidget* window() const { return m_window; }
    GtkWidget* overlay() const { return m_overlay; }
    GtkWidget* glArea() const { return m_glArea; }

    void startTimer(double periodSeconds, std::function<void()> fired) override;
    void stopTimer() override;
    double timerPeriod() const override { return m_timerActive ? m_period : 0.0; }
    // True while the frame clock drives the timer.
    bool timerOnFrameClock() const { return m_tickCallback != 0; }
    bool hasGLContext() const override;
    void makeCurrent() override;
    void flush() override;
    float viewWidth() const override;
    float viewHeight() const override;
    float scaleFactor() const override;
    void removeView() override;
    void applyZoom(float factor) override;
    void setFullScreen(bool full) override;

private:
    // Puts the running timer on the frame clock or on a deadline source.
    void schedule();
    void unschedule();
    void fire();
    static gboolean onFrameTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
    static gboolean onDeadline(GSource* source, GSourceFunc, gpointer);
    static void onMapChanged(GtkWidget* widget, gpointer self);
    static void onScaleChanged(GObject* object, GParamSpec* spec, gpointer self);
    static int engineClock(cc_timeval* tp);
    static gboolean onRender(GtkGLArea* area, GdkGLContext* context, gpointer self);
    static void onResize(GtkGLArea* area, gint width, gint height, gpointer self);
    static gboolean onButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean onCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
    static gboolean onScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
    static gboolean onGrabBroken(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void onDestroy(GtkWidget* widget, gpointer self);
    static gboolean onKey(GtkWidget* widget, GdkEventKey* event, gpointer self);

    GtkWidget* m_window = nullptr;
    GtkWidget* m_overlay = nullptr;
    GtkWidget* m_glArea = nullptr;
    CCWindow m_keys;
    int m_width;
    int m_height;
    bool m_timerActive = false;
    double m_period = 0.0;
    std::function<void()> m_fired;
    CCFrameTimer m_timer;
    guint m_tickCallback = 0;
    GSource* m_deadlineSource = nullptr;
    // The frame clock's time of the frame being drawn; 0 outside one.
    gint64 m_frameTime = 0;
};

} // namespace engine2d
