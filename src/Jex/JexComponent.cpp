/*
 * Turns raw touch calls into notifications, with one pressed flag deciding what a touch means.
 * touchDown sets the flag, touchUp clicks only while it is set, and the ways a press ends in this
 * class go through endPress. isShown walks up the parents, so hiding a panel stops both drawing
 * and touches for what lies below it.
 */
#include "JexComponent.h"

#include "JexPanel.h"
#include "JexTouchListener.h"

#include <algorithm>
#include <cmath>

using engine2d::CCRect;
using engine2d::CCSize;

JexComponent::JexComponent()
    : m_sizeHintWidth(-1.f), m_sizeHintHeight(-1.f), m_touchListener(nullptr), m_enabled(true), m_visible(true),
      m_preferredSize(0.f, 0.f), m_parent(nullptr), m_topLayer(nullptr), m_bounds(0.f, 0.f, 0.f, 0.f),
      m_pressed(false)
{
}

void JexComponent::drawIfShown()
{
    if (isShown()) {
        draw();
    }
}

void JexComponent::layout() {}

bool JexComponent::isShown()
{
    return m_enabled && m_visible && (!m_parent || m_parent->isShown());
}

void JexComponent::setBounds(float x, float y, float width, float height)
{
    m_bounds = CCRect(x, y, width, height);
}

void JexComponent::setBounds(const CCRect& bounds)
{
    m_bounds = bounds;
}

bool JexComponent::containsPoint(float x, float y)
{
    return m_bounds.origin.x < x && x < m_bounds.origin.x + m_bounds.size.width && m_bounds.origin.y < y &&
           y < m_bounds.origin.y + m_bounds.size.height;
}

void JexComponent::setVisible(bool visible)
{
    m_visible = visible;
    // Engine nodes are drawn by the layer and not by draw, so a text or image disappears only when
    // a layout sets its opacity to 0.
    layout();
}

void JexComponent::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

void JexComponent::attachToLayer(JexLayer*) {}

bool JexComponent::touchDown(float x, float y)
{
    // A touch that lands elsewhere also drops a press left from before, so a later release here
    // cannot click.
    if (!isShown() || !containsPoint(x, y)) {
        endPress();
        return false;
    }
    m_pressed = true;
    pressed(x, y);
    return true;
}

bool JexComponent::touchMoved(float x, float y)
{
    // The position is not tested: a touch that slides off the bounds keeps reporting presses, and
    // still clicks if it comes back before the release.
    if (!isShown() || !m_pressed) {
        return false;
    }
    // A held touch that moves is still a press, not a drag.
    pressed(x, y);
    return true;
}

bool JexComponent::touchUp(float x, float y)
{
    if (!isShown() || !containsPoint(x, y)) {
        endPress();
        return false;
    }
    // A release inside the bounds without a press that began here skips the click, but is still
    // reported and taken.
    if (m_pressed) {
        // The click runs while isPressed is still true; the layout in endPress then picks up
        // whatever the listener changed.
        clicked(x, y);
        endPress();
    }
    released(x, y);
    return true;
}

bool JexComponent::touchFinished(float x, float y)
{
    finished(x, y);
    return true;
}

void JexComponent::clicked(float x, float y)
{
    if (m_touchListener) {
        m_touchListener->touchClicked(x, y);
    }
}

void JexComponent::pressed(float x, float y)
{
    if (m_touchListener) {
        m_touchListener->touchPressed(x, y);
    }
}

void JexComponent::released(float x, float y)
{
    if (m_touchListener) {
        m_touchListener->touchReleased(x, y);
    }
}

void JexComponent::dragged(float x, float y)
{
    if (m_touchListener) {
        m_touchListener->touchDragged(x, y);
    }
}

void JexComponent::finished(float x, float y)
{
    if (m_touchListener) {
        m_touchListener->touchFinished(x, y);
    }
}

void JexComponent::clearPressed()
{
    endPress();
}

void JexComponent::endPress()
{
    if (!m_pressed) {
        return;
    }
    m_pressed = false;
    // A layout while the press lasted (the click's own, whatever the
    // listener showed) drew the pressed look; the widget is laid out again
    // so that it looks as what it is now, not pressed.
    layout();
}

float JexComponent::fitScale(const CCSize& imageSize, const CCSize& target)
{
    // A 200 x 100 image in a 100 x 80 target gives min(0.5, 0.8) = 0.5, so it fits as 100 x 50.
    const float scale = std::min(target.width / imageSize.width, target.height / imageSize.height);
    return std::isfinite(scale) ? scale : 1.f;
}
