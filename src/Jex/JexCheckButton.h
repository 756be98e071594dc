// A check box with a text to its right. The box (side `size`, 20) sits at the left edge of the bounds,
// vertically centred; a checked box has a filled square 4 units inside it.
// A click anywhere across the bounds' width whose y lies strictly inside
// the box's row flips the flag and tells the action listener; a locked
// check box is drawn at half alpha, its text at opacity 100, and ignores
// clicks.
//
// The text is a TTF label made at attachment ("Helvetica" at the size,
// left-aligned in a box of the bounds' size at that moment) and held by
// the check box until it is destroyed. setText and setFontSize need it:
// called before the check box is added to a panel, the program stops at an
// assertion. Main thread only.
#pragma once

#include "JexComponent.h"

#include <string>

namespace engine2d {
class CCLabelTTF;
}
class JexActionListener;

class JexCheckButton : public JexComponent {
public:
    explicit JexCheckButton(const char* text);
    ~JexCheckButton() override;

    void draw() override;
    // Text at (x + size * 1.25, the bounds' middle); opacity 255 shown (100
    // locked), 0 not shown.
    void layout() override;
    void attachToLayer(JexLayer* layer) override;
    void clicked(float x, float y) override;

    // The label's font size only (the box keeps its size). After attachment.
    virtual void setFontSize(int size);
    virtual void setActionListener(JexActionListener* listener);
    // Stores the text and shows it. After attachment.
    virtual void setText(const char* text);
    virtual void setLocked(bool locked);

    // Tells nobody; the next frame draws it.
    void setChecked(bool checked) { m_checked = checked; }
    bool isChecked() const { return m_checked; }
    bool isLocked() const { return m_locked; }
    // The box side and the label's first font size.
    int getSize() const { return m_size; }
    const std::string& getText() const { return m_text; }
    engine2d::CCLabelTTF* getTextLabel() const { return m_textLabel; }

private:
    std::string m_text;
    int m_size;
    engine2d::CCLabelTTF* m_textLabel;
    bool m_checked;
    bool m_locked;
    JexActionListener* m_actionListener;
};
