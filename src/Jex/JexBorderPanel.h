// A panel of six fixed places: 0 the whole content rectangle (an overlay or
// background), 1 the centre, 2 the top edge, 3 the bottom edge, 4 the left
// edge and 5 the right edge. The edges take their preferred heights (top,
// bottom) or widths (left, right), truncated to whole points; the centre
// takes the rest. With the corner flag set (the default) the left and right
// edges run the full height and own the corners; with it clear the top and
// bottom edges run the full width. The root panel of every JexLayer.
// Main thread only.
#pragma once

#include "JexPanel.h"

class JexBorderPanel : public JexPanel {
public:
    enum Place {
        kPlaceAll = 0,
        kPlaceCenter = 1,
        kPlaceTop = 2,
        kPlaceBottom = 3,
        kPlaceLeft = 4,
        kPlaceRight = 5,
    };
    static constexpr int kPlaceCount = 6;

    JexBorderPanel();

    // Puts the child at the first empty place among 0 to 4 (place 5 only
    // takes an explicit place). When all five are taken, prints
    // "JexGUI: cannot add more component to BorderLayer" and adds nothing.
    void addComponent(JexComponent* component) override;
    // Puts the child at the place, replacing any child there; a place
    // outside 0 to 5 is ignored. The child gets this panel as parent and its
    // layer, is attached and laid out, and the panel lays out again.
    virtual void addComponent(JexComponent* component, int place);
    void doLayout() override;
    // Stored only; used at the next layout.
    virtual void setCornerFlag(bool corner) { m_cornerFlag = corner; }
    bool getCornerFlag() const { return m_cornerFlag; }

    // The child at a place, or null.
    JexComponent* componentAt(int place) const;

private:
    bool m_cornerFlag;
};
