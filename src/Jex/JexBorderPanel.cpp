/*
 * Divides a panel's content rectangle among six slots, each holding at most one child, with the
 * slot number used directly as the index into the component list. Adding a child connects it to
 * the panel and the layer, then triggers a new layout. The layout measures the four edges first
 * and derives every rectangle from those sizes.
 */
#include "JexBorderPanel.h"

#include "JexLayer.h"
#include "ccMacros.h"

#include <cmath>
#include <cstdio>

using engine2d::CCRect;

JexBorderPanel::JexBorderPanel() : m_cornerFlag(true)
{
    // Gives every slot an entry from the start, so indexing by place is valid and null marks an
    // empty slot.
    m_components.assign(kPlaceCount, nullptr);
}

JexComponent* JexBorderPanel::componentAt(int place) const
{
    return place >= 0 && place < kPlaceCount ? m_components[place] : nullptr;
}

void JexBorderPanel::addComponent(JexComponent* component, int place)
{
    if (place < 0 || place >= kPlaceCount) {
        return;
    }
    // A child already there is replaced; its engine nodes stay on the layer.
    m_components[place] = component;
    // Parent and layer are set before the child is attached and laid out, since a child's layout
    // may need the layer; JexButton's returns early without one.
    component->setParent(this);
    JexLayer* topLayer = m_topLayer;
    component->setTopLayer(topLayer);
    CCAssert(topLayer != NULL, "");
    component->attachToLayer(topLayer);
    component->layout();
    relayout();
}

void JexBorderPanel::addComponent(JexComponent* component)
{
    // The first child added this way therefore lands in place 0 and covers the whole content
    // rectangle.
    for (int place = kPlaceAll; place <= kPlaceLeft; ++place) {
        if (!m_components[place]) {
            addComponent(component, place);
            return;
        }
    }
    std::printf("JexGUI: cannot add more component to BorderLayer");
}

void JexBorderPanel::doLayout()
{
    const CCRect c = getContentRect();
    const float cx = c.origin.x;
    const float cy = c.origin.y;
    const float cw = c.size.width;
    const float ch = c.size.height;
    JexComponent* topEdge = m_components[kPlaceTop];
    JexComponent* bottomEdge = m_components[kPlaceBottom];
    JexComponent* leftEdge = m_components[kPlaceLeft];
    JexComponent* rightEdge = m_components[kPlaceRight];

    // Edge sizes in whole points.
    const float top = topEdge ? std::trunc(topEdge->getPreferredSize().height) : 0.f;
    // An empty edge counts as 0, which leaves its space to the centre; a preferred height of 44.7
    // counts as 44.
    const float bottom = bottomEdge ? std::trunc(bottomEdge->getPreferredSize().height) : 0.f;
    const float left = leftEdge ? std::trunc(leftEdge->getPreferredSize().width) : 0.f;
    const float right = rightEdge ? std::trunc(rightEdge->getPreferredSize().width) : 0.f;

    const bool corner = m_cornerFlag;
    // Listed in the order of the Place values, with y growing downwards. For content 320 x 480 at
    // (0, 0), top 50, bottom 40, left 60 and no right edge, the centre is (60, 50, 260, 390). With
    // the corner flag the top is (60, 0, 260, 50) and the left (0, 0, 60, 480); without it they
    // are (0, 0, 320, 50) and (0, 50, 60, 390).
    const CCRect places[kPlaceCount] = {
        CCRect(cx, cy, cw, ch),
        CCRect(cx + left, cy + top, cw - left - right, ch - top - bottom),
        CCRect(corner ? cx + left : cx, cy, corner ? cw - left - right : cw, top),
        CCRect(corner ? cx + left : cx, cy + ch - bottom, corner ? cw - left - right : cw, bottom),
        CCRect(cx, corner ? cy : cy + top, left, corner ? ch : ch - top - bottom),
        CCRect(cx + cw - right, corner ? cy : cy + top, right, corner ? ch : ch - top - bottom),
    };
    for (int place = 0; place < kPlaceCount; ++place) {
        if (JexComponent* child = m_components[place]) {
            child->setBounds(places[place]);
            child->layout();
        }
    }
}
