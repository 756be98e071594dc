// One image inside a texture, as a sprite shows it: the rectangle it fills
// in the texture, whether it is stored there turned by a quarter turn
// (its width running along the texture's height), the displacement a sprite
// applies to it, and the full size it stands for.
//
// A frame holds either a texture or only the name of an image file; a name
// is resolved through the shared texture cache each time the texture is
// asked for, and the result is not kept.
//
// Every geometric value is kept twice, in points and in pixels, tied by the
// director's content scale factor at the time the pair was set:
// pixels = points x factor. Main thread only.
#pragma once

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

#include <string>

namespace engine2d {

class CCTexture2D;

class CCSpriteFrame : public CCObject {
public:
    CCSpriteFrame() = default;
    // Releases the texture held.
    ~CCSpriteFrame() override;
    CCSpriteFrame(const CCSpriteFrame&) = delete;
    CCSpriteFrame& operator=(const CCSpriteFrame&) = delete;

    // Create functions: the result is autoreleased. The plain forms take a
    // rectangle in points (not rotated, no offset, the rectangle's size as
    // original size); the Full forms take every value in pixels. A file
    // name must not be null.
    static CCSpriteFrame* create(const char* filename, const CCRect& rect);
    static CCSpriteFrame* createFull(const char* filename, const CCRect& rectInPixels, bool rotated,
                                     const CCPoint& offsetInPixels, const CCSize& originalSizeInPixels);
    static CCSpriteFrame* createWithTexture(CCTexture2D* texture, const CCRect& rect);
    static CCSpriteFrame* createWithTextureFull(CCTexture2D* texture, const CCRect& rectInPixels, bool rotated,
                                                const CCPoint& offsetInPixels, const CCSize& originalSizeInPixels);

    // Initialisers for the create functions; always true. The texture (may
    // be null) is retained.
    bool initWithTexture(CCTexture2D* texture, const CCRect& rect);
    bool initWithTextureFilename(const char* filename, const CCRect& rect);
    bool initWithTextureFull(CCTexture2D* texture, const CCRect& rectInPixels, bool rotated,
                             const CCPoint& offsetInPixels, const CCSize& originalSizeInPixels);
    bool initWithTextureFilenameFull(const char* filename, const CCRect& rectInPixels, bool rotated,
                                     const CCPoint& offsetInPixels, const CCSize& originalSizeInPixels);

    const CCRect& getRect() const { return m_obRect; }
    // Each setter stores the value given and its counterpart in the other
    // unit.
    void setRect(const CCRect& rect);
    const CCRect& getRectInPixels() const { return m_obRectInPixels; }
    void setRectInPixels(const CCRect& rectInPixels);

    bool isRotated() const { return m_bRotated; }
    void setRotated(bool rotated) { m_bRotated = rotated; }

    const CCPoint& getOffset() const { return m_obOffset; }
    void setOffset(const CCPoint& offset);
    const CCPoint& getOffsetInPixels() const { return m_obOffsetInPixels; }
    void setOffsetInPixels(const CCPoint& offsetInPixels);

    const CCSize& getOriginalSize() const { return m_obOriginalSize; }
    void setOriginalSize(const CCSize& size);
    const CCSize& getOriginalSizeInPixels() const { return m_obOriginalSizeInPixels; }
    void setOriginalSizeInPixels(const CCSize& sizeInPixels);

    // The texture held; without one, the shared texture cache's texture of
    // the file name (loaded on first use; null when it cannot be loaded);
    // null when there is neither.
    CCTexture2D* getTexture();
    // Holds the texture (null: none), retaining it and releasing the one
    // held before; the texture already held changes nothing.
    void setTexture(CCTexture2D* texture);
    // The image file name (empty for a frame made from a texture).
    const std::string& getTextureFileName() const { return m_strTextureFilename; }

    // A new frame (count 1, not autoreleased; the zone is ignored) with the
    // same file name, texture and pixel values; its point values come from
    // the content scale factor of now.
    CCObject* copyWithZone(CCZone* pZone) override;

protected:
    CCPoint m_obOffset;
    CCSize m_obOriginalSize;
    CCRect m_obRectInPixels;
    bool m_bRotated = false;
    CCRect m_obRect;
    CCPoint m_obOffsetInPixels;
    CCSize m_obOriginalSizeInPixels;
    CCTexture2D* m_pobTexture = nullptr;
    std::string m_strTextureFilename;
};

} // namespace engine2d
