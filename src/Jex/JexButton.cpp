/*
 * Draws a button's box directly on each draw call, while its caption is a separate label node
 * added to the layer. Bounds are measured from the top of the layer and the engine's coordinates
 * from the bottom, so both draw and layout subtract y from the layer's layout height. Text creates
 * or changes the label, and layout then gives it its position and opacity.
 */
#include "JexButton.h"

#include "JexActionListener.h"
#include "JexLayer.h"

#include "ccMacros.h"
#include "draw_nodes/CCDrawingPrimitives.h"
#include "label_nodes/CCLabelTTF.h"

using engine2d::ccColor4F;
using engine2d::CCPoint;

JexButton::JexButton() : m_actionListener(nullptr), m_caption(nullptr), m_disabled(false), m_labelHidden(false) {}

JexButton::~JexButton()
{
    // Gives back the reference taken in setText; there is none if no caption was ever made.
    if (m_caption) {
        m_caption->release();
    }
}

void JexButton::draw()
{
    if (!m_topLayer) {
        return;
    }
    const float h = m_topLayer->getLayoutSize().height;
    const float x = m_bounds.origin.x;
    const float y = m_bounds.origin.y;
    const float w = m_bounds.size.width;
    const float bh = m_bounds.size.height;
    const ccColor4F fill = m_pressed ? ccColor4F{0.f, 1.f, 1.f, 0.2f} : ccColor4F{0.6f, 0.6f, 0.6f, 0.2f};
    // With a layout height of 480, a box at y = 100 and 40 high spans engine y from 380 down to
    // 340.
    engine2d::ccDrawSolidRect(CCPoint(x, h - y), CCPoint(x + w, h - (y + bh)), fill);
    engine2d::ccDrawColor4F(1.f, 1.f, 1.f, 1.f);
    engine2d::ccDrawRect(CCPoint(x, h - y), CCPoint(x + w, h - (y + bh)));
    engine2d::ccDrawColor4F(0.f, 0.f, 0.f, 0.5f);
    // Inset by one point on each side, so the dark outline sits inside the white one instead of
    // covering it.
    engine2d::ccDrawRect(CCPoint(x + 1.f, h - (y + 1.f)), CCPoint(x + w - 1.f, h - (y + bh - 1.f)));
}

void JexButton::layout()
{
    if (!m_topLayer || !m_caption) {
        return;
    }
    const float h = m_topLayer->getLayoutSize().height;
    m_caption->setPosition(CCPoint(m_bounds.origin.x + m_bounds.size.width / 2.f,
                                   h - (m_bounds.origin.y + m_bounds.size.height / 2.f)));
    std::uint8_t opacity = 0;
    if (isShown()) {
        opacity = 255;
    } else if (m_disabled) {
        opacity = 90;
    }
    // Tested last so that a hidden label overrides the opacity chosen above.
    if (m_labelHidden) {
        opacity = 0;
    }
    m_caption->setOpacity(opacity);
}

void JexButton::clicked(float, float)
{
    if (m_actionListener && !m_disabled) {
        // Passes the button itself, so one listener can serve several buttons and tell them apart.
        m_actionListener->actionPerformed(this);
    }
}

void JexButton::setText(const char* text)
{
    if (m_caption) {
        m_caption->setString(text);
        return;
    }
    JexLayer* topLayer = m_topLayer;
    CCAssert(topLayer != NULL, "");
    m_caption = engine2d::CCLabelTTF::create(text, "Helvetica", 20.f);
    // The caption stays null after a failed creation, so the next setText tries again.
    if (!m_caption) {
        return;
    }
    // Ours from now on, not only the layer's.
    m_caption->retain();
    // Centre anchor, matching layout, which positions the caption by the middle of the box. The
    // new label is not placed here but at the next layout.
    m_caption->setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_caption->setColor(engine2d::ccColor3B{0, 0, 0});
    topLayer->addChild(m_caption);
}

void JexButton::setDisabled(bool disabled)
{
    m_disabled = disabled;
}

void JexButton::setLabelHidden(bool hidden)
{
    m_labelHidden = hidden;
}
