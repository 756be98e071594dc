// A panel that places its children in rows of a fixed number of columns.
// Cells keep their own preferred widths; each column starts at the widest
// running offset any row reaches there, and all rows share the largest
// preferred height (whole points). The content width and height are not
// used. A row whose first cell is empty or hidden does not advance: its
// other cells share the line of the row above (for the first row, one row
// height above the content top).
//
// Any number of columns is laid out (one start per column); a count below 1
// is taken as 1. Main thread only.
#pragma once

#include "JexPanel.h"

class JexGridPanel : public JexPanel {
public:
    JexGridPanel();

    void doLayout() override;
    // Stored only; used at the next layout.
    void setColumns(int columns) { m_columns = columns; }
    int getColumns() const { return m_columns; }

private:
    int m_columns;
};
