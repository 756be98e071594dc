/*
 * Shows a button as a picture: a sprite is loaded once, added to the layer when the widget is
 * attached, and scaled and centred in the bounds at each layout. The widget holds its own
 * reference to the sprite, and a failed load leaves a null image that the methods here skip. Touch
 * and disabled states appear only as sprite opacity, which layout recomputes.
 */
#include "JexButtonImaged.h"

#include "JexLayer.h"

#include "sprite_nodes/CCSprite.h"

#include <cstdio>

using engine2d::CCPoint;
using engine2d::CCRect;
using engine2d::CCSize;
using engine2d::CCSprite;

// Engine nodes of widgets are drawn above the layer's other children.
static constexpr int kWidgetNodeZOrder = 1000;

// The caller owns one reference to the returned sprite and must release it.
CCSprite* JexButtonImaged::loadImage(const char* fileName, int opacity)
{
    CCSprite* image = CCSprite::create(fileName);
    if (!image) {
        std::fprintf(stderr, "Jex: cannot load image \"%s\"; the widget shows none\n", fileName ? fileName : "");
        return nullptr;
    }
    image->retain();
    image->setOpacity(static_cast<std::uint8_t>(opacity));
    // Top-left anchor, because placeImage computes the position of that corner.
    image->setAnchorPoint(CCPoint(0.f, 1.f));
    return image;
}

void JexButtonImaged::placeImage(CCSprite* image, const CCRect& bounds, float layoutHeight)
{
    const CCSize size = image->getContentSize();
    const float scale = fitScale(size, bounds.size);
    image->setScale(scale);
    // Example at scale 1: a 40 x 40 image in bounds (100, 50, 80, 40) gets left 120 and top 50;
    // with a layout height of 480 it is placed at (120, 430).
    const float left = bounds.origin.x + bounds.size.width / 2.f - size.width * scale / 2.f;
    const float top = bounds.origin.y + bounds.size.height / 2.f - size.height * scale / 2.f;
    image->setPosition(CCPoint(left, layoutHeight - top));
}

JexButtonImaged::JexButtonImaged(const char* fileName) : m_image(loadImage(fileName, 255))
{
    JexButtonImaged::layout();
}

JexButtonImaged::~JexButtonImaged()
{
    if (m_image) {
        m_image->release();
    }
}

// Empty so that the inherited box is not drawn; the sprite is a node of the layer and is drawn by
// the engine.
void JexButtonImaged::draw() {}

void JexButtonImaged::layout()
{
    if (!m_topLayer || !m_image) {
        return;
    }
    placeImage(m_image, m_bounds, m_topLayer->getLayoutSize().height);
    std::uint8_t opacity = 255;
    // Disabled wins over pressed, so a touched disabled button stays at 90. Hiding the label hides
    // the image as well, whatever the state.
    if (m_disabled) {
        opacity = 90;
    } else if (m_pressed) {
        opacity = 150;
    }
    if (m_labelHidden || !isShown()) {
        opacity = 0;
    }
    m_image->setOpacity(opacity);
}

void JexButtonImaged::setBounds(float x, float y, float width, float height)
{
    JexComponent::setBounds(x, y, width, height);
    // The qualified call bypasses virtual dispatch: a subclass's own layout does not run from
    // here.
    JexButtonImaged::layout();
}

void JexButtonImaged::setBounds(const CCRect& bounds)
{
    JexComponent::setBounds(bounds);
    JexButtonImaged::layout();
}

void JexButtonImaged::attachToLayer(JexLayer* layer)
{
    if (m_image && layer) {
        layer->addChild(m_image, kWidgetNodeZOrder);
    }
}

void JexButtonImaged::setImageOpacity(int opacity)
{
    if (m_image) {
        // Keeps the low 8 bits rather than clamping, so 256 becomes 0. The value lasts until the
        // next layout, which sets the opacity from the button's state.
        m_image->setOpacity(static_cast<std::uint8_t>(opacity & 0xFF));
    }
}
