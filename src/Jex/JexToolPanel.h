// A panel that places its children side by side in one row over the full
// content height, each at its preferred width: centred as a group (the
// default) or from the left. A hidden child takes no room: it lies under its
// right neighbour. Main thread only.
#pragma once

#include "JexPanel.h"

class JexToolPanel : public JexPanel {
public:
    JexToolPanel();

    void doLayout() override;
    // Stored only; used at the next layout.
    void setCentered(bool centered) { m_centered = centered; }
    bool isCentered() const { return m_centered; }

private:
    bool m_centered;
};
