// Shared helpers of the widget toolkit's tests: a touch listener and a
// widget that log what reaches them into one log, a widget that fills its
// bounds with a colour, and touch sets for a layer's handlers.
#pragma once

#include "JexComponent.h"
#include "JexLayer.h"
#include "JexTouchListener.h"

#include "cocoa/CCSet.h"
#include "draw_nodes/CCDrawingPrimitives.h"
#include "touch_dispatcher/CCTouch.h"

#include <cstdio>
#include <string>
#include <vector>

namespace jextest {

using Log = std::vector<std::string>;

// "name:what(x,y)" with the coordinates as %g.
inline std::string entry(const std::string& name, const char* what, float x, float y)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s:%s(%g,%g)", name.c_str(), what, static_cast<double>(x),
                  static_cast<double>(y));
    return text;
}

// Logs the five notifications as "name:clicked(x,y)" and so on.
class LogListener : public JexTouchListener {
public:
    LogListener(Log* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void touchClicked(float x, float y) override { m_log->push_back(entry(m_name, "clicked", x, y)); }
    void touchDragged(float x, float y) override { m_log->push_back(entry(m_name, "dragged", x, y)); }
    void touchPressed(float x, float y) override { m_log->push_back(entry(m_name, "pressed", x, y)); }
    void touchReleased(float x, float y) override { m_log->push_back(entry(m_name, "released", x, y)); }
    void touchFinished(float x, float y) override { m_log->push_back(entry(m_name, "finished", x, y)); }

private:
    Log* m_log;
    std::string m_name;
};

// A widget with the basic touch protocol that fills its bounds with its
// colour (flipped with the layer's layout height) and, with a log, records
// the touch operations it is offered ("name:down(x,y)", "name:up(x,y)",
// "name:move(x,y)", "name:touchFinished(x,y)") and its notifications
// (through its own touch listener).
class ProbeWidget : public JexComponent {
public:
    ProbeWidget(float width, float height, Log* log = nullptr, std::string name = "w")
        : m_log(log), m_name(name), m_listener(log, name)
    {
        setPreferredSize(width, height);
        if (log) {
            setTouchListener(&m_listener);
        }
    }

    void draw() override
    {
        ++draws;
        if (!m_topLayer || color.a <= 0.f) {
            return;
        }
        const float h = m_topLayer->getLayoutSize().height;
        engine2d::ccDrawSolidRect(engine2d::CCPoint(m_bounds.origin.x, h - m_bounds.origin.y),
                                  engine2d::CCPoint(m_bounds.getMaxX(), h - m_bounds.getMaxY()), color);
    }
    void layout() override { ++layouts; }
    void attachToLayer(JexLayer* layer) override { attachedTo.push_back(layer); }

    // Each operation is logged before the base handles it.
    bool touchDown(float x, float y) override
    {
        note("down", x, y);
        return JexComponent::touchDown(x, y);
    }
    bool touchMoved(float x, float y) override
    {
        note("move", x, y);
        return JexComponent::touchMoved(x, y);
    }
    bool touchUp(float x, float y) override
    {
        note("up", x, y);
        return JexComponent::touchUp(x, y);
    }
    bool touchFinished(float x, float y) override
    {
        note("touchFinished", x, y);
        return JexComponent::touchFinished(x, y);
    }

    // Only the notifications, not the operations, when false.
    bool logOperations = true;
    engine2d::ccColor4F color{0.f, 0.f, 0.f, 0.f};
    int draws = 0;
    int layouts = 0;
    std::vector<JexLayer*> attachedTo;

private:
    void note(const char* what, float x, float y)
    {
        if (m_log && logOperations) {
            m_log->push_back(entry(m_name, what, x, y));
        }
    }

    Log* m_log;
    std::string m_name;
    LogListener m_listener;
};

// A set holding one touch at the view point (x, y); the set keeps the
// touch.
class OneTouch {
public:
    OneTouch(float x, float y)
    {
        auto* touch = new engine2d::CCTouch();
        touch->setTouchInfo(0, x, y);
        m_set.addObject(touch);
        touch->release();
    }
    engine2d::CCSet* set() { return &m_set; }

private:
    engine2d::CCSet m_set;
};

inline void down(JexLayer* layer, float x, float y)
{
    OneTouch t(x, y);
    layer->ccTouchesBegan(t.set(), nullptr);
}
inline void move(JexLayer* layer, float x, float y)
{
    OneTouch t(x, y);
    layer->ccTouchesMoved(t.set(), nullptr);
}
inline void up(JexLayer* layer, float x, float y)
{
    OneTouch t(x, y);
    layer->ccTouchesEnded(t.set(), nullptr);
}
inline void cancel(JexLayer* layer, float x, float y)
{
    OneTouch t(x, y);
    layer->ccTouchesCancelled(t.set(), nullptr);
}

} // namespace jextest
