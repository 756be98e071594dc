// The toolkit's push button: a translucent box with a white outline and a
// half-transparent black one inside it, an optional caption centred on the
// box, and a click reported to an action listener.
//
// The caption is a TTF label ("Helvetica" 20, black) made by the first
// setText, which needs the button attached to a layer (added to a panel):
// called earlier, the program stops at an assertion. The button holds its
// own reference to the caption from creation until it is destroyed, so the
// caption outlives the main-loop pass it was made in whatever the layer
// does with it.
//
// setDisabled and setLabelHidden store their flag only; the caption takes
// them at the next layout. A disabled button still draws and takes touches;
// it only reports no click. Main thread only.
#pragma once

#include "JexComponent.h"

namespace engine2d {
class CCLabelTTF;
}
class JexActionListener;

class JexButton : public JexComponent {
public:
    JexButton();
    ~JexButton() override;

    // The box, in (0, 1, 1, 0.2) while pressed, else (0.6, 0.6, 0.6, 0.2).
    void draw() override;
    // Places the caption at the box's centre; opacity 255 when shown, else
    // 90 when disabled, else 0; 0 whenever the caption is hidden.
    void layout() override;
    // Tells the listener, unless the button is disabled.
    void clicked(float x, float y) override;

    // Creates the caption or changes its text. Only after attachment.
    virtual void setText(const char* text);
    virtual void setDisabled(bool disabled);
    virtual void setLabelHidden(bool hidden);

    void setActionListener(JexActionListener* listener) { m_actionListener = listener; }
    JexActionListener* getActionListener() const { return m_actionListener; }
    bool isDisabled() const { return m_disabled; }
    bool isLabelHidden() const { return m_labelHidden; }
    engine2d::CCLabelTTF* getCaption() const { return m_caption; }

protected:
    JexActionListener* m_actionListener;
    engine2d::CCLabelTTF* m_caption;
    bool m_disabled;
    bool m_labelHidden;
};
