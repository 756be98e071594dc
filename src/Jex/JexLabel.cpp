/*
 * Shows text through an engine label that the constructor creates and layout positions. Alignment
 * has two halves that must agree: the align methods set the label's anchor and m_alignment, and
 * layout picks the matching reference point from the bounds. The methods that use the node test it
 * for null first, so a label that could not be made leaves a widget that shows nothing.
 */
#include "JexLabel.h"

#include "JexLayer.h"

#include "label_nodes/CCLabelTTF.h"

using engine2d::CCLabelTTF;
using engine2d::CCPoint;

static constexpr int kWidgetNodeZOrder = 1000;

JexLabel::JexLabel(const char* text) : m_text(text ? text : ""), m_fontSize(20), m_label(nullptr), m_alignment(0)
{
    m_label = CCLabelTTF::createWithHAlignment(m_text.c_str(), "Helvetica", static_cast<float>(m_fontSize),
                                               engine2d::CCSize(0.f, 0.f), engine2d::kCCTextAlignmentLeft);
    if (m_label) {
        // Ours from now on, not only the layer's.
        m_label->retain();
        m_label->setAnchorPoint(CCPoint(0.f, 0.5f));
        m_label->setOpacity(255);
    }
}

JexLabel::~JexLabel()
{
    if (m_label) {
        m_label->release();
    }
}

void JexLabel::draw() {}

void JexLabel::layout()
{
    if (!m_topLayer || !m_label) {
        return;
    }
    const float h = m_topLayer->getLayoutSize().height;
    // For bounds x 10 and width 100 the reference is 10, 60 or 110 for left, centre or right, and
    // the anchor x of 0, 0.5 or 1 puts that same part of the text there.
    float reference = m_bounds.origin.x + m_bounds.size.width / 2.f;
    if (m_alignment == 0) {
        reference = m_bounds.origin.x;
    } else if (m_alignment == 2) {
        reference = m_bounds.origin.x + m_bounds.size.width;
    }
    m_label->setPosition(CCPoint(reference, h - (m_bounds.origin.y + m_bounds.size.height / 2.f)));
    m_label->setOpacity(isShown() ? 255 : 0);
}

void JexLabel::attachToLayer(JexLayer* layer)
{
    if (m_label && layer) {
        layer->addChild(m_label, kWidgetNodeZOrder);
    }
}

void JexLabel::setText(const char* text)
{
    // Null becomes an empty string, and the text is stored even without a node, so getText agrees
    // with the last call.
    m_text = text ? text : "";
    if (m_label) {
        m_label->setString(m_text.c_str());
    }
}

void JexLabel::setColor(const engine2d::ccColor3B& color)
{
    if (m_label) {
        m_label->setColor(color);
    }
}

void JexLabel::alignCenter()
{
    if (m_label) {
        m_label->setAnchorPoint(CCPoint(0.5f, 0.5f));
    }
    m_alignment = 1;
}

void JexLabel::alignLeft()
{
    if (m_label) {
        m_label->setAnchorPoint(CCPoint(0.f, 0.5f));
    }
    m_alignment = 0;
}

void JexLabel::alignRight()
{
    if (m_label) {
        m_label->setAnchorPoint(CCPoint(1.f, 0.5f));
    }
    m_alignment = 2;
}

void JexLabel::setFontSize(int size)
{
    if (m_label) {
        m_label->setFontSize(static_cast<float>(size));
    }
}

void JexLabel::setOpacity(int opacity)
{
    if (m_label) {
        // The mask wraps and does not clamp: 256 becomes 0 and -1 becomes 255.
        m_label->setOpacity(static_cast<std::uint8_t>(opacity & 0xFF));
    }
}
