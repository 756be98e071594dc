// A textured rectangle: the region of a texture (possibly trimmed from a
// larger image, possibly stored turned by a quarter turn in a sprite sheet),
// tinted by the node's colour and opacity and optionally mirrored.
//
// A sprite works in one of two modes:
// - alone, it owns its texture reference, blend function and quad (corners
//   in node space) and draws itself with one 4-vertex triangle strip;
// - batched, it is a descendant of a CCSpriteBatchNode and its quad lives in
//   a slot of the batch node's texture atlas, in the batch node's space. It
//   never draws itself: the geometry setters only mark it dirty, and the
//   batch node's draw has every dirty sprite recompute its quad
//   (updateTransform), parents before children.
//
// The content size is the untrimmed size of the image or frame; the texture
// rect is the trimmed region; the offset position places that region inside
// the content rectangle.
//
// A sprite made without a texture shows the shared 2 x 2 white texture
// "cc_2x2_white_image" of the texture cache, made on first use. Until a GL
// view has given the configuration its maximum texture size that texture
// cannot be made; such a sprite keeps no texture and draws nothing.
//
// The children of a batched sprite must be sprites on the batch node's
// texture: anything else stops at an assertion. Main thread only.
#pragma once

#include "base_nodes/CCNodeRGBA.h"
#include "base_nodes/CCProtocols.h"
#include "ccTypes.h"
#include "cocoa/CCAffineTransform.h"
#include "cocoa/CCGeometry.h"

#include <cstdint>

namespace engine2d {

class CCSpriteBatchNode;
class CCSpriteFrame;
class CCTexture2D;
class CCTextureAtlas;

// The texture-cache key of the texture untextured sprites show.
inline constexpr const char* kCCSpriteWhiteTextureKey = "cc_2x2_white_image";

class CCSprite : public CCNodeRGBA, public CCTextureProtocol {
public:
    CCSprite();
    // Releases the texture.
    ~CCSprite() override;
    CCSprite(const CCSprite&) = delete;
    CCSprite& operator=(const CCSprite&) = delete;

    // Create functions: autoreleased, or null when the initialiser fails.
    // A sprite without a texture (the white texture, a zero rect).
    static CCSprite* createEmpty();
    // The whole texture; null without a texture.
    static CCSprite* createWithTexture(CCTexture2D* texture);
    static CCSprite* createWithTextureRect(CCTexture2D* texture, const CCRect& rect);
    // The image file through the texture cache; null when it cannot be
    // loaded.
    static CCSprite* create(const char* fileName);
    static CCSprite* createWithFileRect(const char* fileName, const CCRect& rect);
    // Null for a null frame / an unknown frame name.
    static CCSprite* createWithSpriteFrame(CCSpriteFrame* spriteFrame);
    static CCSprite* createWithSpriteFrameName(const char* spriteFrameName);

    // No texture (the white texture) and a zero rect.
    bool init() override;
    // False without a texture (its size cannot be read).
    virtual bool initWithTexture(CCTexture2D* texture);
    // A null texture selects the white texture.
    virtual bool initWithTextureRect(CCTexture2D* texture, const CCRect& rect);
    // Every initialiser ends here: white, opaque, anchor in the centre, the
    // texture and its blend rule, the rect (points) as texture rect and
    // content size, alone.
    virtual bool initWithTextureRectRotated(CCTexture2D* texture, const CCRect& rect, bool rotated);
    // False for a null frame.
    virtual bool initWithSpriteFrame(CCSpriteFrame* spriteFrame);
    virtual bool initWithSpriteFrameName(const char* spriteFrameName);
    // False when the image cannot be loaded.
    virtual bool initWithFile(const char* fileName);
    virtual bool initWithFileRect(const char* fileName, const CCRect& rect);

    // Alone: takes the texture (null: the white texture) and its blend rule.
    // Batched: nothing (a batched sprite shows the batch node's texture).
    void setTexture(CCTexture2D* texture) override;
    CCTexture2D* getTexture() override;
    void setBlendFunc(ccBlendFunc blendFunc) override;
    ccBlendFunc getBlendFunc() override;

    virtual CCSpriteBatchNode* getBatchNode();
    // With a batch node: batched (the batch node assigns the atlas index and
    // stores the quad). With null: alone again, corners in node space.
    virtual void setBatchNode(CCSpriteBatchNode* batchNode);

    // The rect's own size as untrimmed size, not rotated.
    virtual void setTextureRect(const CCRect& rect);
    // The region (points), whether it is stored turned, and the untrimmed
    // size, which becomes the content size.
    virtual void setTextureRectRotated(const CCRect& rect, bool rotated, const CCSize& untrimmedSize);
    // Stores the texture rect only.
    virtual void setVertexRect(const CCRect& rect);

    // Shows the frame: its texture, rect, rotation, offset and original size.
    virtual void setDisplayFrame(CCSpriteFrame* frame);
    // Whether the frame is the one shown (rect, texture and offset).
    virtual bool isFrameDisplayed(CCSpriteFrame* frame);
    // A new autoreleased frame of what is shown.
    virtual CCSpriteFrame* displayFrame();
    // Shows frame frameIndex of the named animation of the animation cache;
    // an unknown name or an index beyond the frames changes nothing.
    virtual void setDisplayFrameWithAnimationName(const char* animationName, int frameIndex);

    virtual bool isDirty();
    virtual void setDirty(bool dirty);
    // Texture coordinates of the rect (points) in the texture shown.
    virtual void setTextureCoords(CCRect rect);
    // (GL_ONE, GL_ONE_MINUS_SRC_ALPHA) and opacity-modified colours for a
    // texture of premultiplied alpha, else (GL_SRC_ALPHA,
    // GL_ONE_MINUS_SRC_ALPHA) and the opacity in alpha only.
    virtual void updateBlendFunc();
    // Raises the reorder flag here and on the sprite ancestors below the
    // batch node.
    virtual void setReorderChildDirtyRecursively();
    // Sets dirty (and recursive dirty) here and on every sprite below.
    virtual void setDirtyRecursively(bool value);

    // Geometry: the node's setter, then (batched) the sprite is marked dirty
    // with its sprite children.
    using CCNode::setPosition;
    void setPosition(const CCPoint& pos) override;
    void setRotation(float fRotation) override;
    void setRotationX(float fRotationX) override;
    void setRotationY(float fRotationY) override;
    void setSkewX(float sx) override;
    void setSkewY(float sy) override;
    void setScaleX(float fScaleX) override;
    void setScaleY(float fScaleY) override;
    void setScale(float fScale) override;
    void setScale(float fScaleX, float fScaleY) override;
    void setVertexZ(float fVertexZ) override;
    void setAnchorPoint(const CCPoint& anchor) override;
    void setIgnoreAnchorPointForPosition(bool value) override;
    void setVisible(bool bVisible) override;

    // Children: batched, each new child (with its subtree) gets quads in the
    // batch node's atlas; an addition the atlas has no room for is refused.
    void addChild(CCNode* pChild) override;
    void addChild(CCNode* pChild, int zOrder) override;
    void addChild(CCNode* pChild, int zOrder, int tag) override;
    using CCNode::removeChild;
    void removeChild(CCNode* pChild, bool bCleanup) override;
    void removeAllChildrenWithCleanup(bool bCleanup) override;
    void reorderChild(CCNode* pChild, int zOrder) override;
    void sortAllChildren() override;

    // Draws the quad alone (nothing without a texture or program).
    void draw() override;
    // Batched: recomputes a dirty quad in batch space and stores it in the
    // atlas, then the children's.
    void updateTransform() override;

    void setOpacity(std::uint8_t opacity) override;
    void updateDisplayedOpacity(std::uint8_t parentOpacity) override;
    void setColor(const ccColor3B& color) override;
    void updateDisplayedColor(const ccColor3B& parentColor) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() override;

    void setFlipX(bool bFlipX);
    bool isFlipX() const { return m_bFlipX; }
    void setFlipY(bool bFlipY);
    bool isFlipY() const { return m_bFlipY; }

    // The quad's corner colours from the displayed colour and opacity.
    void updateColor();

    unsigned int getAtlasIndex() const { return m_uAtlasIndex; }
    void setAtlasIndex(unsigned int atlasIndex) { m_uAtlasIndex = atlasIndex; }
    CCTextureAtlas* getTextureAtlas() const { return m_pobTextureAtlas; }
    void setTextureAtlas(CCTextureAtlas* atlas) { m_pobTextureAtlas = atlas; }
    const ccV3F_C4B_T2F_Quad& getQuad() const { return m_sQuad; }
    const CCRect& getTextureRect() const { return m_obRect; }
    bool isTextureRectRotated() const { return m_bRectRotated; }
    const CCPoint& getOffsetPosition() const { return m_obOffsetPosition; }
    bool isRecursiveDirty() const { return m_bRecursiveDirty; }
    bool hasChildren() const { return m_bHasChildren; }
    bool shouldBeHidden() const { return m_bShouldBeHidden; }
    const CCAffineTransform& getTransformToBatch() const { return m_transformToBatch; }

protected:
    // Batched: marks the sprite and its sprite children dirty once.
    void markDirtyInBatch();
    // Node-space corners from the offset position and the rect.
    void setNodeSpaceVertices();
    // The shared white texture (made on first use); null when it cannot be
    // made.
    static CCTexture2D* whiteTexture();

    CCTextureAtlas* m_pobTextureAtlas = nullptr;
    unsigned int m_uAtlasIndex;
    CCSpriteBatchNode* m_pobBatchNode = nullptr;
    bool m_bDirty = false;
    bool m_bRecursiveDirty = false;
    bool m_bHasChildren = false;
    bool m_bShouldBeHidden = false;
    CCAffineTransform m_transformToBatch;
    ccBlendFunc m_sBlendFunc;
    CCTexture2D* m_pobTexture = nullptr;
    CCRect m_obRect;
    bool m_bRectRotated = false;
    CCPoint m_obOffsetPosition;
    CCPoint m_obUnflippedOffsetPositionFromCenter;
    ccV3F_C4B_T2F_Quad m_sQuad;
    bool m_bOpacityModifyRGB = false;
    bool m_bFlipX = false;
    bool m_bFlipY = false;
};

} // namespace engine2d
