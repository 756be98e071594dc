/*
 * Connects a widget tree to the engine: draw hands over to the root panel, and the set-based touch
 * handlers convert a touch to widget coordinates and offer it to that panel first. The panel's
 * answer decides whether a press, move or release goes on to the background listener; without a
 * root panel they go straight there. The layer's position and scroll offset are read anew at each
 * event, so they may change during a touch.
 */
#include "JexLayer.h"

#include "JexTouchListener.h"
#include "ccMacros.h"
#include "cocoa/CCSet.h"
#include "touch_dispatcher/CCTouch.h"

#include <cmath>
#include <cstdio>

using engine2d::CCEvent;
using engine2d::CCRect;
using engine2d::CCSet;
using engine2d::CCSize;
using engine2d::CCTouch;

namespace {
// The id the next layer takes.
int s_nextLayerId = 0;
} // namespace

// Delegating means the id counter advances once per layer, whichever constructor is used.
JexLayer::JexLayer() : JexLayer(CCSize(100.f, 100.f)) {}

JexLayer::JexLayer(const CCSize& layoutSize)
    : m_layoutSize(layoutSize), m_backgroundListener(nullptr), m_scrollX(0.f), m_scrollY(0.f), m_touchYOffset(0.f),
      m_layerId(s_nextLayerId++), m_rootPanel(nullptr)
{
}

JexLayer::~JexLayer() = default;

bool JexLayer::init()
{
    return CCLayerRGBA::init();
}

void JexLayer::draw()
{
    CCLayerRGBA::draw();
    if (m_rootPanel) {
        m_rootPanel->drawIfShown();
    }
}

void JexLayer::setScrollOffset(float x, float y)
{
    m_scrollX = x;
    m_scrollY = y;
    JexBorderPanel* rootPanel = m_rootPanel;
    CCAssert(rootPanel != NULL, "setScrollOffset needs the root panel installed first");
    const CCSize& size = getContentSize();
    rootPanel->setBounds(CCRect(-x, -y, size.width, size.height));
}

void JexLayer::setRootPanel(JexBorderPanel* panel)
{
    m_rootPanel = panel;
    if (!panel) {
        return;
    }
    // The layer is set before the bounds because setBounds lays the tree out, and layouts need the
    // layer's height to turn widget y into layer y.
    panel->setTopLayer(this);
    panel->setParent(nullptr);
    const CCSize& size = getContentSize();
    panel->setBounds(CCRect(0.f, 0.f, size.width, size.height));
}

bool JexLayer::ccTouchBegan(CCTouch*, CCEvent*)
{
    std::printf("TOUCH\n");
    return true;
}

void JexLayer::ccTouchMoved(CCTouch*, CCEvent*) {}

void JexLayer::ccTouchEnded(CCTouch*, CCEvent*) {}

bool JexLayer::touchLocation(CCSet* touches, float* px, float* py) const
{
    // The test comes before begin() is dereferenced, which an empty set would not allow; the
    // handlers drop the event when this returns false.
    if (!touches || touches->count() == 0) {
        return false;
    }
    auto* touch = static_cast<CCTouch*>(*touches->begin());
    const engine2d::CCPoint p = touch->getLocationInView();
    *px = p.x;
    *py = p.y - m_touchYOffset;
    return true;
}

void JexLayer::ccTouchesBegan(CCSet* touches, CCEvent*)
{
    float px = 0.f;
    float py = 0.f;
    if (!touchLocation(touches, &px, &py)) {
        return;
    }
    std::printf("TOUCH DOWN LOCATION (%.1f, %.1f)\n", px, py);
    const float lx = getPositionX();
    const float ly = getPositionY();
    // For px, py of (50, 70), scroll (5, 0) and position (20, 30) the panel gets (25, 100). The
    // layer's y is added because engine y grows upward while widget y grows downward.
    const bool taken = m_rootPanel && m_rootPanel->touchDown(px - m_scrollX - lx, py - m_scrollY + ly);
    if (!taken && m_backgroundListener) {
        m_backgroundListener->touchPressed(px - m_scrollX - lx, py - m_scrollY - ly);
    }
}

void JexLayer::ccTouchesMoved(CCSet* touches, CCEvent*)
{
    float px = 0.f;
    float py = 0.f;
    if (!touchLocation(touches, &px, &py)) {
        return;
    }
    const bool taken =
        m_rootPanel && m_rootPanel->touchMoved(px - m_scrollX - getPositionX(), py - m_scrollY + getPositionY());
    if (!taken && m_backgroundListener) {
        m_backgroundListener->touchDragged(px - m_scrollX, py - m_scrollY);
    }
}

void JexLayer::ccTouchesEnded(CCSet* touches, CCEvent*)
{
    float px = 0.f;
    float py = 0.f;
    if (!touchLocation(touches, &px, &py)) {
        return;
    }
    std::printf("TOUCH END LOCATION (%.1f, %.1f)\n", px, py);
    bool taken = false;
    if (m_rootPanel) {
        // Truncation turns 12.9 into 12 and -3.7 into -3; presses and moves are passed on with
        // their fractions.
        const float wx = std::trunc(px - m_scrollX - getPositionX());
        const float wy = std::trunc(py - m_scrollY + getPositionY());
        // touchUp must come before clearPressed, since it needs the pressed flag to tell a click.
        // Only its answer counts as taken; the result of touchFinished is ignored.
        taken = m_rootPanel->touchUp(wx, wy);
        m_rootPanel->touchFinished(wx, wy);
        // The sequence is over: nothing stays pressed for the next one.
        m_rootPanel->clearPressed();
    }
    if (!taken && m_backgroundListener) {
        m_backgroundListener->touchReleased(px - m_scrollX, py - m_scrollY);
    }
}

void JexLayer::ccTouchesCancelled(CCSet* touches, CCEvent*)
{
    float px = 0.f;
    float py = 0.f;
    if (!touchLocation(touches, &px, &py)) {
        return;
    }
    std::printf("TOUCH UP LOCATION (%.1f, %.1f)\n", px, py);
    // Not a release: no widget may click or report a release for a touch
    // the user never let go of.
    if (m_rootPanel) {
        const float wx = std::trunc(px - m_scrollX - getPositionX());
        const float wy = std::trunc(py - m_scrollY + getPositionY());
        // The flags are cleared before touchFinished, so the widgets' finished notifications run
        // with the press already over.
        m_rootPanel->clearPressed();
        m_rootPanel->touchFinished(wx, wy);
    }
    // There is no taken test here: the listener hears of a cancel even when a widget took the
    // press.
    if (m_backgroundListener) {
        m_backgroundListener->touchFinished(px - m_scrollX, py - m_scrollY);
    }
}
