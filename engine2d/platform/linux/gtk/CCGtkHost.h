// The GTK 3 host of the engine: a top-level window holding a GtkOverlay
// whose main child is the GL view, a GtkGLArea. Mouse events of the GL area
// go to the EAGLView; Escape goes to the CCWindow (the engine's back key
// while the GL view shows).
//
// The keyboard: while the GL area shows it holds the window's keyboard
// focus, and every key the window does not take itself (Escape, its menu
// keys) goes to it: queued for the engine's event dispatcher while it takes
// input, and taken either way, so no key reaches the widget beneath (the
// web view, whose focused button Space or Return would press). Hidden, it
// hands the focus back to the widget beneath, which then has the keyboard.
//
// Two forms: a plain top-level window whose closing ends gtk_main (tools and
// tests), and the window of a GtkApplication, whose closing ends the
// application by the application's own rule (the last window is gone), so
// that form never touches gtk_main. In the application a widget (the web
// view) can be placed beneath the GL view: it becomes the overlay's main
// child and the GL area an overlay child above it. Either way the GL area
// fills the overlay, which is the window's content below its menu bar, at
// every size: it never reaches over the menu bar, and each new size reaches
// the view as a reshape.
//
// The GL area may be hidden (the web view then shows) while the engine's
// main loop goes on: it stays realised, so its context exists, and the
// main-loop timer moves to a deadline source while it is not mapped.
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
    // The same window as a GtkApplicationWindow of the application, which
    // must have started (its "startup" has run).
    CCGtkHost(GtkApplication* application, int width, int height, const char* title);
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
    unsigned long framesShown() const override { return m_framesShown; }
    float viewWidth() const override;
    float viewHeight() const override;
    float scaleFactor() const override;
    void removeView() override;
    void applyZoom(float factor) override;
    void setFullScreen(bool full) override;

    // Places the widget beneath the GL view: the widget becomes the
    // overlay's main child, the GL area an overlay child over it. Once only.
    void placeBeneath(GtkWidget* widget);
    // The widget beneath the GL view, or null.
    GtkWidget* widgetBeneath() const { return m_beneath; }
    // Places the widget over the widget beneath and under the GL view (an
    // overlay child, given the whole content by its fill alignment), taking
    // the presses on it. After placeBeneath.
    void placeBetween(GtkWidget* widget);
    // Puts the GL area above every other overlay child.
    void raiseView();
    // Shows or hides the GL area; hidden, it keeps its context. Shown, it
    // takes the keyboard focus; hidden, it gives it to the widget beneath
    // (when it held it, or nothing does).
    void setViewHidden(bool hidden);
    bool isViewHidden() const;
    // Whether the GL area takes the mouse and the keys (true at first). Not
    // taking them, it swallows them, so neither the engine nor the widget
    // beneath sees them (a press already down is cancelled), and Escape is
    // not the engine's back key. Showing or hiding the GL area does not
    // change it.
    void setViewTakesInput(bool takes);
    bool viewTakesInput() const { return m_viewTakesInput; }
    // Realises the GL area, so its context exists even while it is hidden.
    // True when the context exists.
    bool realizeView();
    // The size the view was given, which the zoom factor multiplies.
    void setViewSize(int width, int height);
    // Resizes the window so that the overlay (the window's content: the
    // view, and the widget beneath it) is width x height points; anything
    // else in the window (a menu bar) keeps its size.
    void setContentSize(int width, int height);
    // Moves the window to the middle of its monitor.
    void centerOnScreen();

private:
    // Puts the running timer on the frame clock or on a deadline source.
    void schedule();
    void unschedule();
    void fire();
    static gboolean onFrameTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
    static gboolean onDeadline(GSource* source, GSourceFunc, gpointer);
    static void onMapChanged(GtkWidget* widget, gpointer self);
    static void onScaleChanged(GObject* object, GParamSpec* property, gpointer self);
    static int engineClock(cc_timeval* tp);
    static gboolean onRender(GtkGLArea* area, GdkGLContext* context, gpointer self);
    static gboolean onDrawn(GtkWidget* widget, cairo_t* cr, gpointer self);
    static void onResize(GtkGLArea* area, gint width, gint height, gpointer self);
    static gboolean onButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean onCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
    static gboolean onScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
    static gboolean onGrabBroken(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void onDestroy(GtkWidget* widget, gpointer self);
    static gboolean onKey(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean onViewKey(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean onChildPosition(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* allocation,
                                    gpointer self);
    // Builds the overlay and the GL area in m_window and connects them.
    void build(int width, int height, const char* title);
    // The GL area is on screen.
    bool viewMapped() const;
    // Gives the keyboard focus to the GL area while it shows.
    void takeKeyboardFocus();

    GtkWidget* m_window = nullptr;
    GtkWidget* m_overlay = nullptr;
    GtkWidget* m_glArea = nullptr;
    GtkWidget* m_beneath = nullptr;
    // Closing the window ends gtk_main (the plain form only).
    bool m_quitsMainLoop = true;
    bool m_viewTakesInput = true;
    // The window size last asked for by setContentSize (0: none).
    int m_askedWidth = 0;
    int m_askedHeight = 0;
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
    // The frames flushed when the GL area was last painted into the window.
    unsigned long m_framesShown = 0;
};

} // namespace engine2d
