#include "JexGridPanel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

using engine2d::CCRect;

JexGridPanel::JexGridPanel() : m_columns(1) {}

void JexGridPanel::doLayout()
{
    const CCRect c = getContentRect();
    const std::size_t count = m_components.size();
    const std::size_t columns = m_columns < 1 ? 1 : static_cast<std::size_t>(m_columns);
    if (count == 0) {
        return;
    }

    // Column starts: the widest running offset any row reaches at each
    // column. Only the columns that hold a child need a start.
    std::vector<float> starts(std::min(columns, count), 0.f);
    float x = 0.f;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % columns == 0) {
            x = 0.f;
        }
        if (JexComponent* child = m_components[i]) {
            float& start = starts[i % columns];
            if (x > start) {
                start = std::trunc(x);
            }
            x += child->getPreferredSize().width;
        }
    }

    // One height for every row: the tallest cell.
    float rowHeight = 0.f;
    for (JexComponent* child : m_components) {
        if (child) {
            rowHeight = std::max(rowHeight, child->getPreferredSize().height);
        }
    }
    rowHeight = std::trunc(rowHeight);

    // A row advances only when its first cell is there and shown.
    float y = std::trunc(c.origin.y - rowHeight);
    for (std::size_t i = 0; i < count; ++i) {
        JexComponent* child = m_components[i];
        if (i % columns == 0 && child && child->isShown()) {
            y += rowHeight;
        }
        if (child) {
            child->setBounds(CCRect(starts[i % columns] + c.origin.x, y, child->getPreferredSize().width, rowHeight));
            child->layout();
        }
    }
}
