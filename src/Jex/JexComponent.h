// The base of every widget of the toolkit. Widgets are plain objects, not
// engine nodes: they draw their frames and fills with the drawing
// primitives during the draw pass of the JexLayer that hosts them, and only
// the texts and images they show are engine nodes, added to that layer.
//
// Widget space: x grows to the right from the hosting layer's left edge, y
// grows downward from its top. A widget-space point (x, y) is drawn at the
// layer point (x, H - y), H being the layer's layout height. Bounds are
// (left, top, width, height) in widget space, in points.
//
// The basic touch protocol: a touch arrives as one touchDown, any number of
// touchMoved, then touchUp followed by touchFinished (the panel above the
// widget decides which of them reach it). A click is a touch that went down
// inside the widget and came up inside it; every move of a held touch is
// reported as a press. The notifications (clicked, pressed, released,
// dragged, finished) go to the widget's touch listener when one is set.
//
// Widgets are made with new by their host and never destroyed by the
// toolkit: panels do not delete their children, and parent, layer and
// listener pointers are not owned. Main thread only.
#pragma once

#include "cocoa/CCGeometry.h"

class JexLayer;
class JexPanel;
class JexTouchListener;

class JexComponent {
public:
    JexComponent();
    virtual ~JexComponent() = default;
    JexComponent(const JexComponent&) = delete;
    JexComponent& operator=(const JexComponent&) = delete;

    // Draws the widget's primitives; never tests visibility itself.
    virtual void draw() = 0;
    // draw when the widget is shown: the entry from the panel tree.
    virtual void drawIfShown();
    // Re-places the widget's engine nodes from its bounds and flags; the
    // base has none.
    virtual void layout();
    // Enabled and visible, and the parent (if any) shown.
    virtual bool isShown();
    // Store the bounds only; panels and image widgets lay out again.
    virtual void setBounds(float x, float y, float width, float height);
    virtual void setBounds(const engine2d::CCRect& bounds);
    // Strict on all four sides: a point on an edge is outside.
    virtual bool containsPoint(float x, float y);
    // Stores the flag, then lays the widget out again.
    virtual void setVisible(bool visible);
    // Stores the flag only (no re-layout): a disabled widget is not drawn
    // and takes no touches.
    virtual void setEnabled(bool enabled);
    // Called once when the widget is added to a panel; widgets with engine
    // nodes add them to the layer here. The base has nothing to add.
    virtual void attachToLayer(JexLayer* layer);

    // The touch protocol, points in widget space; each returns whether the
    // touch was taken.
    virtual bool touchDown(float x, float y);
    virtual bool touchMoved(float x, float y);
    virtual bool touchUp(float x, float y);
    virtual bool touchFinished(float x, float y);

    // Notifications; the base forwards each to the touch listener.
    virtual void clicked(float x, float y);
    virtual void pressed(float x, float y);
    virtual void released(float x, float y);
    virtual void dragged(float x, float y);
    virtual void finished(float x, float y);

    // The touch sequence ended without a release that reached this widget
    // (cancelled, or released where the panels did not offer it): clears
    // the pressed state with no notification. Panels clear their subtree.
    // A widget whose press ends (here, or by its click) is laid out again,
    // so a pressed look that a layout during the press gave it goes.
    virtual void clearPressed();

    void setPreferredSize(float width, float height) { m_preferredSize = engine2d::CCSize(width, height); }
    engine2d::CCSize getPreferredSize() const { return m_preferredSize; }
    // Stored for the host; no layout reads it. -1 means unset.
    void setSizeHint(float width, float height)
    {
        m_sizeHintWidth = width;
        m_sizeHintHeight = height;
    }
    engine2d::CCSize getSizeHint() const { return engine2d::CCSize(m_sizeHintWidth, m_sizeHintHeight); }
    void setTouchListener(JexTouchListener* listener) { m_touchListener = listener; }
    JexTouchListener* getTouchListener() const { return m_touchListener; }

    const engine2d::CCRect& getBounds() const { return m_bounds; }
    bool isEnabled() const { return m_enabled; }
    bool isVisible() const { return m_visible; }
    // A touch went down inside the widget and has not been released.
    bool isPressed() const { return m_pressed; }

    // The panel the widget was added to, and the hosting layer; set by the
    // panels and the layer.
    JexPanel* getParent() const { return m_parent; }
    void setParent(JexPanel* parent) { m_parent = parent; }
    JexLayer* getTopLayer() const { return m_topLayer; }
    void setTopLayer(JexLayer* layer) { m_topLayer = layer; }

    // The uniform scale that fits an image of imageSize into target:
    // min(target width / image width, target height / image height); 1 when
    // that is not a finite number (an image of no size).
    static float fitScale(const engine2d::CCSize& imageSize, const engine2d::CCSize& target);

protected:
    // Clears the pressed flag; when it was set, lays the widget out again.
    void endPress();

    float m_sizeHintWidth;
    float m_sizeHintHeight;
    JexTouchListener* m_touchListener;
    bool m_enabled;
    bool m_visible;
    engine2d::CCSize m_preferredSize;
    JexPanel* m_parent;
    JexLayer* m_topLayer;
    engine2d::CCRect m_bounds;
    bool m_pressed;
};
