/*
 * Keeps a picture's place as plain numbers and derives the engine sprites' positions from them.
 * init must come first, since addShadow and setTextureRect do nothing until it has made a sprite.
 * Calls that move the picture change the stored position, offset or parent size, then run
 * updatePosition, which places sprite and shadow together. The size getters and getPosition read
 * the sprite back.
 */
#include "ShadowSprite.h"

#include "base_nodes/CCNode.h"
#include "platform/CCFileUtils.h"
#include "sprite_nodes/CCSprite.h"

#include <cstdio>

using namespace engine2d;

// The parent's size is copied here, so a later resize of the parent reaches the flipped placement
// only through setParentSize.
ShadowSprite::ShadowSprite(CCNode* parent, bool flipY)
    : m_parentSize(parent ? parent->getContentSize() : CCSize()), m_flipY(flipY), m_parent(parent)
{
}

float ShadowSprite::init(const std::string& imagePath, float x, float y, float width)
{
    m_imagePath = imagePath;
    m_x = x;
    m_y = y;
    CCSprite* sprite = CCSprite::create(imagePath.c_str());
    const CCSize size = sprite ? sprite->getContentSize() : CCSize();
    if (!sprite || size.width <= 0.0f || size.height <= 0.0f) {
        // A downloaded page image may be missing or corrupt: report it and
        // place nothing, rather than divide by a zero width.
        std::printf("ShadowSprite: cannot load image %s\n", imagePath.c_str());
        m_imageWidth = 0.0f;
        m_imageHeight = 0.0f;
        // There is no image width to fall back on here, so a width of 0 or less is kept as 0.
        m_width = width > 0.0f ? width : 0.0f;
        return 0.0f;
    }
    m_sprite = sprite;
    m_imageWidth = size.width;
    m_imageHeight = size.height;
    m_width = width > 0.0f ? width : m_imageWidth;
    updatePosition();
    m_sprite->setScale(m_width / m_imageWidth);
    m_sprite->setAnchorPoint(CCPoint(0.0f, 1.0f));
    if (m_parent) {
        m_parent->addChild(m_sprite, -1);
    }
    // An image of 200 x 400 shown at width 100 has scale 0.5 and answers 200.
    return m_width / m_imageWidth * m_imageHeight;
}

void ShadowSprite::addShadow(const std::string& imagePath)
{
    if (!m_sprite) {
        return;
    }
    CCSprite* shadow = CCSprite::create(imagePath.c_str());
    if (!shadow) {
        std::printf("ShadowSprite: cannot load shadow image %s\n", imagePath.c_str());
        return;
    }
    // The bounding box includes the scale init set. The shadow is sized from it once, and later
    // calls do not stretch it again.
    const CCRect box = m_sprite->boundingBox();
    // Counts on a shadow image 4 units wide: for a box 100 wide the scale is 26, which gives 104.
    shadow->setScaleX((box.size.width + 4.0f) / 4.0f);
    shadow->setScaleY((box.size.height + 4.0f) / 4.0f);
    shadow->setAnchorPoint(CCPoint(0.0f, 1.0f));
    m_shadow = shadow;
    updatePosition();
    if (m_parent) {
        m_parent->addChild(m_shadow, -2);
    }
}

void ShadowSprite::updatePosition()
{
    const float px = m_x + m_offsetX;
    const float py = m_y + m_offsetY;
    const float h = m_parentSize.height;
    if (m_sprite) {
        // With a parent 800 high, a flipped y of 100 lands at engine y 700, and the shadow at 702.
        m_sprite->setPosition(m_flipY ? CCPoint(px, h - py) : CCPoint(px, py));
    }
    if (m_shadow) {
        m_shadow->setPosition(m_flipY ? CCPoint(px - 2.0f, h - py + 2.0f) : CCPoint(px - 2.0f, py - 2.0f));
    }
}

void ShadowSprite::setPosition(float x, float y)
{
    m_x = x;
    m_y = y;
    updatePosition();
}

void ShadowSprite::moveOffset(float dx, float dy)
{
    m_offsetX += dx;
    m_offsetY += dy;
    updatePosition();
}

void ShadowSprite::resetOffset()
{
    m_offsetX = 0.0f;
    m_offsetY = 0.0f;
    updatePosition();
}

void ShadowSprite::clearOffset()
{
    // Sprites stay where they are until the next call that places them, and getPosition answers
    // that old place meanwhile.
    m_offsetX = 0.0f;
    m_offsetY = 0.0f;
}

void ShadowSprite::setParentSize(const CCSize& size)
{
    m_parentSize = size;
    updatePosition();
}

void ShadowSprite::setWidth(float width)
{
    m_width = width;
}

void ShadowSprite::setTextureRect(float fx, float fy, float fw, float fh)
{
    if (!m_sprite || fw == 0.0f || fh == 0.0f) {
        return;
    }
    // The fractions apply to the size stored by init, not to the part now shown, so repeated calls
    // do not compound.
    m_sprite->setTextureRect(CCRect(fx * m_imageWidth, fy * m_imageHeight, fw * m_imageWidth, fh * m_imageHeight));
    // The anchor lies outside the part, at the whole image's top-left corner. With fx 0.25 and fw
    // 0.5 it is -0.5: half the part's width, a quarter of the image, to the left of the part.
    const CCPoint anchor(-(fx / fw), 1.0f + fy / fh);
    m_sprite->setAnchorPoint(anchor);
    if (m_shadow) {
        m_shadow->setAnchorPoint(anchor);
        m_shadow->setTextureRect(CCRect(4.0f * fx, 4.0f * fy, 4.0f * fw, 4.0f * fh));
    }
}

float ShadowSprite::getScaledWidth() const
{
    return m_sprite ? m_sprite->getScale() * m_sprite->getContentSize().width : 0.0f;
}

float ShadowSprite::getScaledHeight() const
{
    return m_sprite ? m_sprite->getScale() * m_sprite->getContentSize().height : 0.0f;
}

float ShadowSprite::getImageWidth() const
{
    return m_sprite ? m_sprite->getContentSize().width : 0.0f;
}

float ShadowSprite::getImageHeight() const
{
    return m_sprite ? m_sprite->getContentSize().height : 0.0f;
}

CCPoint ShadowSprite::getPosition() const
{
    if (!m_sprite) {
        return CCPoint(m_x + m_offsetX, m_y + m_offsetY);
    }
    const CCPoint p = m_sprite->getPosition();
    // Undoes the flip made in updatePosition.
    return m_flipY ? CCPoint(p.x, m_parentSize.height - p.y) : p;
}

void ShadowSprite::removeFromParent()
{
    if (m_shadow) {
        if (m_parent) {
            m_parent->removeChild(m_shadow, true);
        }
        // Forgotten once detached, so later calls take the path without a sprite rather than use
        // one the parent has let go.
        m_shadow = nullptr;
    }
    if (m_sprite) {
        if (m_parent) {
            m_parent->removeChild(m_sprite, true);
        }
        m_sprite = nullptr;
    }
}

bool ShadowSprite::fileExists(const std::string& path)
{
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    return files && files->isFileExist(files->fullPathForFilename(path));
}

float ShadowSprite::reserved(float, float, float, float)
{
    return 0.0f;
}
