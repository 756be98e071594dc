/*
 * Runs a container of widgets: drawing goes from the background to the children, and touches go
 * from the panel to the children. Drawing and touch handling walk m_components in order and skip
 * null entries, while m_pressed ties a touch-down to the moves and the release that follow it. New
 * bounds or a new child lead straight to doLayout; new insets wait for the next layout.
 */
#include "JexPanel.h"

#include "JexLayer.h"
#include "ccMacros.h"
#include "draw_nodes/CCDrawingPrimitives.h"

#include <cstdio>

using engine2d::ccColor4F;
using engine2d::CCPoint;
using engine2d::CCRect;

JexPanel::JexPanel()
    : m_colorDivisors{2.1f, 2.1f, 2.1f, 0.f}, m_intensity(0.f), m_insetLeft(0.f), m_insetRight(0.f),
      m_insetTop(0.f), m_insetBottom(0.f)
{
}

ccColor4F JexPanel::getBorderColor() const
{
    return ccColor4F{m_intensity / m_colorDivisors[0], m_intensity / m_colorDivisors[1],
                     m_intensity / m_colorDivisors[2], m_intensity};
}

void JexPanel::draw()
{
    if (m_intensity <= 0.f || !m_topLayer) {
        return;
    }
    // Widget y grows downward from the layer's top: flip with the layout
    // height.
    const float h = m_topLayer->getLayoutSize().height;
    const float left = m_bounds.origin.x;
    const float top = m_bounds.origin.y;
    // With a layout height of 320, a top of 20 and a height of 50, the rectangle runs from y 300
    // down to y 250 in engine coordinates.
    engine2d::ccDrawSolidRect(CCPoint(left, h - top), CCPoint(left + m_bounds.size.width, h - (top + m_bounds.size.height)),
                              getBorderColor());
}

void JexPanel::drawIfShown()
{
    if (!isShown()) {
        return;
    }
    draw();
    for (JexComponent* child : m_components) {
        if (child) {
            child->drawIfShown();
        }
    }
}

void JexPanel::layout()
{
    relayout();
}

void JexPanel::relayout()
{
    if (m_topLayer) {
        doLayout();
    }
}

void JexPanel::setBounds(float x, float y, float width, float height)
{
    JexComponent::setBounds(x, y, width, height);
    doLayout();
}

void JexPanel::setBounds(const CCRect& bounds)
{
    JexComponent::setBounds(bounds);
    doLayout();
}

void JexPanel::attachToLayer(JexLayer*) {}

CCRect JexPanel::getContentRect()
{
    return CCRect(m_bounds.origin.x + m_insetLeft, m_bounds.origin.y + m_insetTop,
                  m_bounds.size.width - m_insetLeft - m_insetRight, m_bounds.size.height - m_insetTop - m_insetBottom);
}

void JexPanel::addComponent(JexComponent* component)
{
    // The component must not be null here: it is dereferenced right after the append, although the
    // loops over the children skip null entries.
    m_components.push_back(component);
    component->setParent(this);
    JexLayer* topLayer = m_topLayer;
    CCAssert(topLayer != NULL, "");
    // The layer must be set before doLayout, because a child's own layout may depend on it:
    // JexToggleButton::layout returns at once without one.
    component->setTopLayer(topLayer);
    component->attachToLayer(topLayer);
    doLayout();
}

void JexPanel::setInsets(float left, float right, float top, float bottom)
{
    m_insetLeft = left;
    m_insetRight = right;
    m_insetTop = top;
    m_insetBottom = bottom;
}

void JexPanel::setBorderColorDivisors(float red, float green, float blue, float alpha)
{
    m_colorDivisors[0] = red;
    m_colorDivisors[1] = green;
    m_colorDivisors[2] = blue;
    m_colorDivisors[3] = alpha;
}

CCPoint JexPanel::normalizedPoint(float x, float y) const
{
    const float w = m_bounds.size.width;
    const float h = m_bounds.size.height;
    // The result is not clamped: with a left of 100 and a width of 200, x 350 gives 1.25.
    return CCPoint(w > 0.f ? (x - m_bounds.origin.x) / w : 0.f, h > 0.f ? (y - m_bounds.origin.y) / h : 0.f);
}

bool JexPanel::touchDown(float x, float y)
{
    std::printf("(%.0f,%.0f) -- ID.%d\n", x, y, m_topLayer ? m_topLayer->getLayerId() : -1);
    if (!isShown() || !containsPoint(x, y)) {
        m_pressed = false;
        return false;
    }
    m_pressed = true;
    const CCPoint p = normalizedPoint(x, y);
    pressed(p.x, p.y);
    for (JexComponent* child : m_components) {
        if (child && child->touchDown(x, y)) {
            return true;
        }
    }
    return false;
}

bool JexPanel::touchMoved(float x, float y)
{
    if (!isShown()) {
        m_pressed = false;
        return false;
    }
    // Only the pressed flag is tested, not the bounds, so a drag that began inside the panel goes
    // on when the point leaves it.
    if (!m_pressed) {
        return false;
    }
    const CCPoint p = normalizedPoint(x, y);
    dragged(p.x, p.y);
    for (JexComponent* child : m_components) {
        if (child && child->touchMoved(x, y)) {
            return true;
        }
    }
    return false;
}

bool JexPanel::touchUp(float x, float y)
{
    if (!isShown()) {
        m_pressed = false;
        return false;
    }
    // This runs before the bounds test so that a child's drag, such as a slider's, ends even when
    // the release falls outside the panel.
    for (JexComponent* child : m_components) {
        if (child) {
            child->touchFinished(x, y);
        }
    }
    if (!containsPoint(x, y)) {
        return false;
    }
    // A click needs both ends of the touch inside the panel. Here clicked and released get the
    // point in widget space, whereas pressed and dragged get it relative to the panel.
    if (m_pressed) {
        clicked(x, y);
    }
    released(x, y);
    for (JexComponent* child : m_components) {
        if (child && child->touchUp(x, y)) {
            return true;
        }
    }
    return false;
}

bool JexPanel::touchFinished(float x, float y)
{
    for (JexComponent* child : m_components) {
        if (child) {
            child->touchFinished(x, y);
        }
    }
    return true;
}

void JexPanel::clearPressed()
{
    m_pressed = false;
    for (JexComponent* child : m_components) {
        if (child) {
            child->clearPressed();
        }
    }
}
