/*
 * Lays out a row in two passes: the first sums the shown widths to find the start, the second
 * places the children.
 */
#include "JexToolPanel.h"

using engine2d::CCRect;

JexToolPanel::JexToolPanel() : m_centered(true) {}

void JexToolPanel::doLayout()
{
    const CCRect c = getContentRect();
    float total = 0.f;
    for (JexComponent* child : m_components) {
        if (child && child->isShown()) {
            total += child->getPreferredSize().width;
        }
    }
    // With content from 10, 200 wide, and a total of 100, the row starts at 60.
    float x = m_centered ? c.origin.x + c.size.width / 2.f - total / 2.f : c.origin.x;
    for (JexComponent* child : m_components) {
        if (!child) {
            continue;
        }
        const float width = child->getPreferredSize().width;
        child->setBounds(CCRect(x, c.origin.y, width, c.size.height));
        child->layout();
        if (child->isShown()) {
            x += width;
        }
    }
}
