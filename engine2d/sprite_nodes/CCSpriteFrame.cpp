/*
 * Keeps a sprite frame's geometry in points and in pixels and hands out the texture it belongs to.
 * The create functions build a frame, run the matching initialiser and autorelease the result; the
 * plain initialisers turn points into pixels and pass on to the Full ones, which go through the
 * pixel setters, and these derive the points. Conversions read the director's current scale
 * factor, so a pair already stored is not refreshed when that factor changes. The texture is
 * either held with a reference or looked up by file name on request.
 */
#include "sprite_nodes/CCSpriteFrame.h"

#include "CCDirector.h"
#include "ccMacros.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

namespace engine2d {

namespace {

// Read anew for each conversion instead of being stored. It must not be zero, since the pixel
// setters divide by it.
float scaleFactor()
{
    return CCDirector::sharedDirector()->getContentScaleFactor();
}

CCRect rectToPixels(const CCRect& rect)
{
    const float factor = scaleFactor();
    return CCRect(rect.origin.x * factor, rect.origin.y * factor, rect.size.width * factor,
                  rect.size.height * factor);
}

CCRect rectToPoints(const CCRect& rect)
{
    const float factor = scaleFactor();
    return CCRect(rect.origin.x / factor, rect.origin.y / factor, rect.size.width / factor,
                  rect.size.height / factor);
}

} // namespace

CCSpriteFrame::~CCSpriteFrame()
{
    CC_SAFE_RELEASE(m_pobTexture);
}

CCSpriteFrame* CCSpriteFrame::create(const char* filename, const CCRect& rect)
{
    auto* frame = new CCSpriteFrame();
    frame->initWithTextureFilename(filename, rect);
    frame->autorelease();
    return frame;
}

CCSpriteFrame* CCSpriteFrame::createFull(const char* filename, const CCRect& rectInPixels, bool rotated,
                                         const CCPoint& offsetInPixels, const CCSize& originalSizeInPixels)
{
    auto* frame = new CCSpriteFrame();
    frame->initWithTextureFilenameFull(filename, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    frame->autorelease();
    return frame;
}

CCSpriteFrame* CCSpriteFrame::createWithTexture(CCTexture2D* texture, const CCRect& rect)
{
    auto* frame = new CCSpriteFrame();
    frame->initWithTexture(texture, rect);
    frame->autorelease();
    return frame;
}

CCSpriteFrame* CCSpriteFrame::createWithTextureFull(CCTexture2D* texture, const CCRect& rectInPixels, bool rotated,
                                                    const CCPoint& offsetInPixels,
                                                    const CCSize& originalSizeInPixels)
{
    auto* frame = new CCSpriteFrame();
    frame->initWithTextureFull(texture, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    frame->autorelease();
    return frame;
}

// The pixel size doubles as the original size, so the frame counts as untrimmed. With a factor of
// 2, the rectangle (10, 20, 30, 40) becomes (20, 40, 60, 80) in pixels, and setRectInPixels then
// derives (10, 20, 30, 40) again as points.
bool CCSpriteFrame::initWithTexture(CCTexture2D* texture, const CCRect& rect)
{
    const CCRect rectInPixels = rectToPixels(rect);
    return initWithTextureFull(texture, rectInPixels, false, CCPointZero, rectInPixels.size);
}

bool CCSpriteFrame::initWithTextureFilename(const char* filename, const CCRect& rect)
{
    const CCRect rectInPixels = rectToPixels(rect);
    return initWithTextureFilenameFull(filename, rectInPixels, false, CCPointZero, rectInPixels.size);
}

bool CCSpriteFrame::initWithTextureFull(CCTexture2D* texture, const CCRect& rectInPixels, bool rotated,
                                        const CCPoint& offsetInPixels, const CCSize& originalSizeInPixels)
{
    setTexture(texture);
    setRectInPixels(rectInPixels);
    setOffsetInPixels(offsetInPixels);
    setOriginalSizeInPixels(originalSizeInPixels);
    m_bRotated = rotated;
    return true;
}

bool CCSpriteFrame::initWithTextureFilenameFull(const char* filename, const CCRect& rectInPixels, bool rotated,
                                                const CCPoint& offsetInPixels, const CCSize& originalSizeInPixels)
{
    // A texture held from an earlier initialisation has to go first, because getTexture prefers a
    // held texture to the file name.
    setTexture(nullptr);
    m_strTextureFilename = filename ? filename : "";
    setRectInPixels(rectInPixels);
    setOffsetInPixels(offsetInPixels);
    setOriginalSizeInPixels(originalSizeInPixels);
    m_bRotated = rotated;
    return true;
}

void CCSpriteFrame::setRect(const CCRect& rect)
{
    m_obRect = rect;
    m_obRectInPixels = rectToPixels(rect);
}

void CCSpriteFrame::setRectInPixels(const CCRect& rectInPixels)
{
    m_obRectInPixels = rectInPixels;
    m_obRect = rectToPoints(rectInPixels);
}

void CCSpriteFrame::setOffset(const CCPoint& offset)
{
    m_obOffset = offset;
    m_obOffsetInPixels = offset * scaleFactor();
}

void CCSpriteFrame::setOffsetInPixels(const CCPoint& offsetInPixels)
{
    m_obOffsetInPixels = offsetInPixels;
    m_obOffset = offsetInPixels / scaleFactor();
}

void CCSpriteFrame::setOriginalSize(const CCSize& size)
{
    m_obOriginalSize = size;
    m_obOriginalSizeInPixels = size * scaleFactor();
}

void CCSpriteFrame::setOriginalSizeInPixels(const CCSize& sizeInPixels)
{
    m_obOriginalSizeInPixels = sizeInPixels;
    m_obOriginalSize = sizeInPixels / scaleFactor();
}

// A held texture wins over the file name. One found by name stays out of m_pobTexture, so the
// frame adds no reference to it and a later call asks the cache again.
CCTexture2D* CCSpriteFrame::getTexture()
{
    if (m_pobTexture) {
        return m_pobTexture;
    }
    if (!m_strTextureFilename.empty()) {
        return CCTextureCache::sharedTextureCache()->addImage(m_strTextureFilename.c_str());
    }
    return nullptr;
}

void CCSpriteFrame::setTexture(CCTexture2D* texture)
{
    if (texture == m_pobTexture) {
        return;
    }
    // Retaining before releasing keeps the new texture alive even if the old one's release drops
    // other references to it.
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pobTexture);
    m_pobTexture = texture;
}

CCObject* CCSpriteFrame::copyWithZone(CCZone* pZone)
{
    (void)pZone;
    auto* copy = new CCSpriteFrame();
    copy->initWithTextureFilenameFull(m_strTextureFilename.c_str(), m_obRectInPixels, m_bRotated,
                                      m_obOffsetInPixels, m_obOriginalSizeInPixels);
    // This has to follow the initialiser, which clears the texture. Copying the field instead of
    // calling getTexture means that copying a frame known only by file name loads no image.
    copy->setTexture(m_pobTexture);
    return copy;
}

} // namespace engine2d
