// A line of text placed by a panel like any other widget: a TTF label
// ("Helvetica" 20, left-aligned text) kept at the left edge, the centre or
// the right edge of the bounds and on their vertical middle, and hidden
// (opacity 0) while the widget is not shown. It draws no primitives.
//
// The label node is made by the constructor and held by the widget until
// it is destroyed; attachment adds it to the layer at z order 1000. The
// alignment calls change the anchor point at once and the position at the
// next layout; colour and opacity set by the host stay until the next
// layout sets the opacity again. Main thread only.
#pragma once

#include "JexComponent.h"

#include "ccTypes.h"

#include <string>

namespace engine2d {
class CCLabelTTF;
}

class JexLabel : public JexComponent {
public:
    explicit JexLabel(const char* text);
    ~JexLabel() override;

    void draw() override;
    void layout() override;
    void attachToLayer(JexLayer* layer) override;

    virtual void setText(const char* text);
    virtual void setColor(const engine2d::ccColor3B& color);
    virtual void alignCenter();
    virtual void alignLeft();
    virtual void alignRight();
    // The node's font size (the stored size stays that of creation).
    virtual void setFontSize(int size);
    // The node's opacity now (low 8 bits).
    virtual void setOpacity(int opacity);

    const std::string& getText() const { return m_text; }
    int getFontSize() const { return m_fontSize; }
    // 0 left, 1 centre, 2 right.
    int getAlignment() const { return m_alignment; }
    // Null only when the label could not be made.
    engine2d::CCLabelTTF* getLabel() const { return m_label; }

private:
    std::string m_text;
    int m_fontSize;
    engine2d::CCLabelTTF* m_label;
    int m_alignment;
};
