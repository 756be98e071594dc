/*
 * Draws a check box with the engine's primitives and keeps its caption in a separate label node,
 * so a state change reaches the two by different routes: draw reads the flags each time it runs,
 * while the label's position and opacity change only in layout. The label does not exist until
 * attachToLayer has made it, and layout does nothing before that. A click comes in through the
 * base class's touchUp, passes a narrower hit test here and ends at the action listener.
 */
#include "JexCheckButton.h"

#include "JexActionListener.h"
#include "JexLayer.h"

#include "ccMacros.h"
#include "draw_nodes/CCDrawingPrimitives.h"
#include "label_nodes/CCLabelTTF.h"

using engine2d::ccColor4F;
using engine2d::CCLabelTTF;
using engine2d::CCPoint;

static constexpr int kWidgetNodeZOrder = 1000;

JexCheckButton::JexCheckButton(const char* text)
    : m_text(text ? text : ""), m_size(20), m_textLabel(nullptr), m_checked(false), m_locked(false),
      m_actionListener(nullptr)
{
}

JexCheckButton::~JexCheckButton()
{
    if (m_textLabel) {
        m_textLabel->release();
    }
}

void JexCheckButton::draw()
{
    if (!m_topLayer) {
        return;
    }
    const float h = m_topLayer->getLayoutSize().height;
    const float x = m_bounds.origin.x;
    const float m = m_bounds.origin.y + m_bounds.size.height / 2.f;
    const int half = m_size / 2;
    const float size = static_cast<float>(m_size);
    const float a = m_locked ? 0.5f : 1.f;
    if (m_checked) {
        // With bounds y 100 and height 40, m is 120 and half is 10: the outline spans widget y 110
        // to 130 and the fill 114 to 126. Subtracting from h turns these into layer y.
        engine2d::ccDrawSolidRect(CCPoint(x + 4.f, h - (m - half + 4.f)), CCPoint(x + size - 4.f, h - (m + half - 4.f)),
                                  ccColor4F{1.f, 1.f, 1.f, a});
    }
    engine2d::ccDrawColor4F(1.f, 1.f, 1.f, a);
    engine2d::ccDrawRect(CCPoint(x, h - (m - half)), CCPoint(x + size, h - (m + half)));
}

void JexCheckButton::layout()
{
    if (!m_topLayer || !m_textLabel) {
        return;
    }
    const float h = m_topLayer->getLayoutSize().height;
    m_textLabel->setPosition(CCPoint(m_bounds.origin.x + static_cast<float>(m_size) * 1.25f,
                                     h - (m_bounds.origin.y + m_bounds.size.height / 2.f)));
    std::uint8_t opacity = 0;
    if (isShown()) {
        opacity = m_locked ? 100 : 255;
    }
    m_textLabel->setOpacity(opacity);
}

void JexCheckButton::attachToLayer(JexLayer* layer)
{
    if (!layer) {
        return;
    }
    // A repeated attachment reuses the label, so there is one retained reference for the
    // destructor to release.
    if (!m_textLabel) {
        m_textLabel = CCLabelTTF::createWithHAlignment(m_text.c_str(), "Helvetica", static_cast<float>(m_size),
                                                       m_bounds.size, engine2d::kCCTextAlignmentLeft);
        if (!m_textLabel) {
            return;
        }
        // Ours from now on, not only the layer's.
        m_textLabel->retain();
        m_textLabel->setAnchorPoint(CCPoint(0.f, 0.5f));
        m_textLabel->setOpacity(255);
    }
    layer->addChild(m_textLabel, kWidgetNodeZOrder);
}

// The base's clicked is not called, so a touch listener set on a check box hears presses and
// releases but no click.
void JexCheckButton::clicked(float px, float py)
{
    // The box's row, across the whole width of the bounds (the text too).
    const float m = m_bounds.origin.y + m_bounds.size.height / 2.f;
    const int half = m_size / 2;
    // The right edge is not tested here; touchUp has already checked the full bounds. In bounds
    // taller than the box, a click above or below its row changes nothing.
    if (!(px > m_bounds.origin.x && m - half < py && py < m + half)) {
        return;
    }
    if (m_locked) {
        return;
    }
    // The flag flips before the listener runs, so isChecked called from actionPerformed gives the
    // new state.
    m_checked = !m_checked;
    if (m_actionListener) {
        m_actionListener->actionPerformed(this);
    }
}

void JexCheckButton::setFontSize(int size)
{
    CCLabelTTF* textLabel = m_textLabel;
    CCAssert(textLabel != NULL, "");
    textLabel->setFontSize(static_cast<float>(size));
}

void JexCheckButton::setActionListener(JexActionListener* listener)
{
    m_actionListener = listener;
}

void JexCheckButton::setText(const char* text)
{
    CCLabelTTF* textLabel = m_textLabel;
    CCAssert(textLabel != NULL, "");
    m_text = text ? text : "";
    textLabel->setString(m_text.c_str());
}

void JexCheckButton::setLocked(bool locked)
{
    m_locked = locked;
}
