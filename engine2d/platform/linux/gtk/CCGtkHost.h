// The GTK 3 host of the engine: a top-level window holding a GtkOverlay
// whose main child is the GL view, a GtkGLArea (the web view joins the
// overlay later). The main-loop timer is one GLib timeout; mouse events of
// the GL area go to the EAGLView; Escape goes to the CCWindow. The keyboard
// otherwise belongs to the web view. Main thread only (GTK's).
#pragma once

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

    // Attaches the engine view that receives input and resize; not owned.
    void setView(EAGLView* view) { m_view = view; }

    GtkWidget* window() const { return m_window; }
    GtkWidget* overlay() const { return m_overlay; }
    GtkWidget* glArea() const { return m_glArea; }

    void startTimer(double periodSeconds, std::function<void()> fired) override;
    void stopTimer() override;
    double timerPeriod() const override { return m_timerSource ? m_period : 0.0; }
    bool hasGLContext() const override;
    void makeCurrent() override;
    void flush() override;
    float viewWidth() const override;
    float viewHeight() const override;
    void removeView() override;
    void applyZoom(float factor) override;
    void setFullScreen(bool full) override;

private:
    static gboolean onTimer(gpointer self);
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
    EAGLView* m_view = nullptr;
    CCWindow m_keys;
    int m_width;
    int m_height;
    guint m_timerSource = 0;
    double m_period = 0.0;
    std::function<void()> m_fired;
};

} // namespace engine2d
