/*
 * Shows a rectangle of a texture as one quad, either drawn by the sprite itself or handed to the
 * atlas of a batch node. The initialisers lead to initWithTextureRectRotated, and changes of
 * frame, rect or flip lead to setTextureRectRotated, which sets size, texture coordinates and
 * offset. Outside a batch the corners are stored in node space and draw sends them to GL. Inside a
 * batch the geometry setters only mark the sprite dirty, and updateTransform later computes the
 * corners in batch space and writes the quad to the atlas. Colour and opacity changes go through
 * updateColor in both cases.
 */
#include "sprite_nodes/CCSprite.h"

#include "CCDirector.h"
#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCImage.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace engine2d {

namespace {

// Creates a sprite, runs the given initialiser and returns the sprite autoreleased, or deletes it
// and returns null when the initialiser fails. Callers spell out the argument types because a
// reference parameter such as const CCRect& would be deduced as CCRect from the argument, and the
// two would conflict.
template <class Sprite, class... Args>
Sprite* createWith(bool (Sprite::*initialiser)(Args...), Args... args)
{
    auto* sprite = new Sprite();
    if ((sprite->*initialiser)(args...)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

// Pixels per point. Rects and offsets are held in points, while texture sizes and the frames built
// by displayFrame use pixels.
float contentScaleFactor()
{
    return CCDirector::sharedDirector()->getContentScaleFactor();
}

} // namespace

// The quad is cleared and the atlas index marked as unset, so that updateColor never writes to an
// atlas before a place there is assigned.
CCSprite::CCSprite() : m_uAtlasIndex(CC_INVALID_INDEX), m_transformToBatch(CCAffineTransformMakeIdentity())
{
    m_sBlendFunc = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    std::memset(&m_sQuad, 0, sizeof(m_sQuad));
}

// Only the texture is released here. The batch node and its atlas are plain pointers that
// setBatchNode stores without retaining.
CCSprite::~CCSprite()
{
    CC_SAFE_RELEASE(m_pobTexture);
}

// ------------------------------------------------------------ creation

CCSprite* CCSprite::createEmpty()
{
    auto* sprite = new CCSprite();
    if (sprite->init()) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

CCSprite* CCSprite::createWithTexture(CCTexture2D* texture)
{
    return createWith<CCSprite, CCTexture2D*>(&CCSprite::initWithTexture, texture);
}

CCSprite* CCSprite::createWithTextureRect(CCTexture2D* texture, const CCRect& rect)
{
    return createWith<CCSprite, CCTexture2D*, const CCRect&>(&CCSprite::initWithTextureRect, texture, rect);
}

CCSprite* CCSprite::create(const char* fileName)
{
    return createWith<CCSprite, const char*>(&CCSprite::initWithFile, fileName);
}

CCSprite* CCSprite::createWithFileRect(const char* fileName, const CCRect& rect)
{
    return createWith<CCSprite, const char*, const CCRect&>(&CCSprite::initWithFileRect, fileName, rect);
}

CCSprite* CCSprite::createWithSpriteFrame(CCSpriteFrame* spriteFrame)
{
    // A null frame stops here, before a sprite is allocated. createWithSpriteFrameName relies on
    // this for unknown names.
    if (!spriteFrame) {
        return nullptr;
    }
    return createWith<CCSprite, CCSpriteFrame*>(&CCSprite::initWithSpriteFrame, spriteFrame);
}

CCSprite* CCSprite::createWithSpriteFrameName(const char* spriteFrameName)
{
    CCSpriteFrame* frame =
        spriteFrameName ? CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(spriteFrameName) : nullptr;
    return createWithSpriteFrame(frame);
}

// ------------------------------------------------------------ initialisers

bool CCSprite::init()
{
    // An empty rect and no texture: setTexture puts the white texture in its place, so a colour
    // can be shown once a rect is set.
    return initWithTextureRect(nullptr, CCRectZero);
}

bool CCSprite::initWithTexture(CCTexture2D* texture)
{
    // The rect is the texture's size, which a missing texture does not have.
    if (!texture) {
        return false;
    }
    const CCSize size = texture->getContentSize();
    return initWithTextureRect(texture, CCRect(0, 0, size.width, size.height));
}

bool CCSprite::initWithTextureRect(CCTexture2D* texture, const CCRect& rect)
{
    return initWithTextureRectRotated(texture, rect, false);
}

// The common end of the initialisers. The order matters: the batch pointer is cleared first,
// because setTexture leaves the texture alone in a batch, and the texture is set before the rect,
// because the texture coordinates are fractions of its size.
bool CCSprite::initWithTextureRectRotated(CCTexture2D* texture, const CCRect& rect, bool rotated)
{
    if (!CCNodeRGBA::init()) {
        return false;
    }
    m_pobBatchNode = nullptr;
    m_bRecursiveDirty = false;
    setDirty(false);

    m_bOpacityModifyRGB = true;
    m_sBlendFunc = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    m_bFlipX = m_bFlipY = false;

    // The anchor is the middle of the sprite. No dirty mark results, as the batch pointer is
    // already null.
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_obOffsetPosition = CCPointZero;
    m_bHasChildren = false;

    std::memset(&m_sQuad, 0, sizeof(m_sQuad));
    const ccColor4B white = {255, 255, 255, 255};
    m_sQuad.bl.colors = white;
    m_sQuad.br.colors = white;
    m_sQuad.tl.colors = white;
    m_sQuad.tr.colors = white;

    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));

    setTexture(texture);
    // With the rect's own size as the untrimmed size, nothing counts as trimmed away.
    setTextureRectRotated(rect, rotated, rect.size);
    // Clears the atlas index and atlas pointer as well, and stores the corners in node space.
    setBatchNode(nullptr);
    return true;
}

bool CCSprite::initWithSpriteFrame(CCSpriteFrame* spriteFrame)
{
    if (!spriteFrame) {
        return false;
    }
    const bool ok = initWithTextureRect(spriteFrame->getTexture(), spriteFrame->getRect());
    // The first call sets up the sprite from the plain rect; this one adds what a frame has beyond
    // it: the trim offset, the rotation and the original size.
    setDisplayFrame(spriteFrame);
    return ok;
}

bool CCSprite::initWithSpriteFrameName(const char* spriteFrameName)
{
    if (!spriteFrameName) {
        return false;
    }
    return initWithSpriteFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(spriteFrameName));
}

bool CCSprite::initWithFile(const char* fileName)
{
    CCTexture2D* texture = fileName ? CCTextureCache::sharedTextureCache()->addImage(fileName) : nullptr;
    // Unlike initWithTextureRect, which accepts a null texture and shows white, a file that gives
    // no texture makes the initialiser fail.
    if (!texture) {
        return false;
    }
    const CCSize size = texture->getContentSize();
    return initWithTextureRect(texture, CCRect(0, 0, size.width, size.height));
}

bool CCSprite::initWithFileRect(const char* fileName, const CCRect& rect)
{
    CCTexture2D* texture = fileName ? CCTextureCache::sharedTextureCache()->addImage(fileName) : nullptr;
    if (!texture) {
        return false;
    }
    return initWithTextureRect(texture, rect);
}

// ------------------------------------------------------------ texture, blend

CCTexture2D* CCSprite::whiteTexture()
{
    // The texture is kept in the shared cache under a fixed key, so sprites without a texture
    // share one, and the pixels are built only when the key is not found.
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    CCTexture2D* texture = cache->textureForKey(kCCSpriteWhiteTextureKey);
    if (texture) {
        return texture;
    }
    // 2 x 2 opaque white pixels, 8 bits a component.
    unsigned char pixels[16];
    std::memset(pixels, 0xFF, sizeof(pixels));
    auto* image = new CCImage();
    if (image->initWithImageData(pixels, sizeof(pixels), CCImage::kFmtRawData, 2, 2, 8)) {
        // Null while no GL view has set the maximum texture size.
        texture = cache->addUIImage(image, kCCSpriteWhiteTextureKey);
    }
    image->release();
    return texture;
}

void CCSprite::setTexture(CCTexture2D* texture)
{
    // The replacement can itself be null. The sprite then holds no texture, and draw skips it.
    if (!texture) {
        texture = whiteTexture();
    }
    // A batched sprite shows the batch node's texture.
    if (m_pobBatchNode) {
        return;
    }
    if (texture != m_pobTexture) {
        CC_SAFE_RETAIN(texture);
        CC_SAFE_RELEASE(m_pobTexture);
        m_pobTexture = texture;
        // The blend function depends on how the new texture stores its alpha, so it is chosen
        // again at each change of texture.
        updateBlendFunc();
    }
}

CCTexture2D* CCSprite::getTexture()
{
    return m_pobTexture;
}

// The value lasts until setTexture installs a different texture, which picks the blend function
// anew.
void CCSprite::setBlendFunc(ccBlendFunc blendFunc)
{
    m_sBlendFunc = blendFunc;
}

ccBlendFunc CCSprite::getBlendFunc()
{
    return m_sBlendFunc;
}

void CCSprite::updateBlendFunc()
{
    // Premultiplied texels already contain their alpha, so the source factor is one and the vertex
    // colours must be multiplied by the opacity too. Otherwise the blend does that multiplication,
    // and the colours stay as they are.
    if (m_pobTexture && m_pobTexture->hasPremultipliedAlpha()) {
        m_sBlendFunc = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(true);
    } else {
        m_sBlendFunc = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(false);
    }
}

// ------------------------------------------------------------ rect, coordinates

void CCSprite::setTextureRect(const CCRect& rect)
{
    setTextureRectRotated(rect, false, rect.size);
}

// Takes the rect in points, with its size as the picture stands upright even when the region is
// stored turned; rotation changes the texture coordinates only, not the corners. The untrimmed
// size becomes the content size, so anchor and layout ignore the trimming.
void CCSprite::setTextureRectRotated(const CCRect& rect, bool rotated, const CCSize& untrimmedSize)
{
    m_bRectRotated = rotated;
    CCNode::setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);

    CCPoint relativeOffset = m_obUnflippedOffsetPositionFromCenter;
    if (m_bFlipX) {
        relativeOffset.x = -relativeOffset.x;
    }
    if (m_bFlipY) {
        relativeOffset.y = -relativeOffset.y;
    }
    // Turns an offset between centres into the lower-left corner of the visible part. With content
    // 100 x 80, rect 60 x 40 and offset (5, -10) this gives x = 5 + 20 = 25 and y = -10 + 20 = 10.
    // Flipped in x it gives -5 + 20 = 15, the former right margin.
    m_obOffsetPosition.x = relativeOffset.x + (m_obContentSize.width - m_obRect.size.width) / 2.0f;
    m_obOffsetPosition.y = relativeOffset.y + (m_obContentSize.height - m_obRect.size.height) / 2.0f;

    if (m_pobBatchNode) {
        // The next updateTransform computes the corners in batch space.
        setDirty(true);
    } else {
        setNodeSpaceVertices();
    }
}

void CCSprite::setVertexRect(const CCRect& rect)
{
    m_obRect = rect;
}

// Corners relative to the node's own origin, for drawing without a batch. An offset of (25, 10)
// and a rect of 60 x 40 give corners from (25, 10) to (85, 50).
void CCSprite::setNodeSpaceVertices()
{
    const float x1 = m_obOffsetPosition.x;
    const float y1 = m_obOffsetPosition.y;
    const float x2 = x1 + m_obRect.size.width;
    const float y2 = y1 + m_obRect.size.height;
    m_sQuad.bl.vertices = {x1, y1, 0.0f};
    m_sQuad.br.vertices = {x2, y1, 0.0f};
    m_sQuad.tl.vertices = {x1, y2, 0.0f};
    m_sQuad.tr.vertices = {x2, y2, 0.0f};
}

// Takes the rect by value because it is scaled from points to pixels in place. Without a usable
// texture the old coordinates stay. For an unrotated rect at (64, 32) of 128 x 64 pixels in a 256
// x 256 texture, left is 0.25, right 0.75, top 0.125 and bottom 0.375.
void CCSprite::setTextureCoords(CCRect rect)
{
    const float scale = contentScaleFactor();
    rect.origin.x *= scale;
    rect.origin.y *= scale;
    rect.size.width *= scale;
    rect.size.height *= scale;

    // In a batch the picture comes from the atlas, so the fractions must refer to that texture's
    // size.
    CCTexture2D* texture = m_pobBatchNode ? (m_pobTextureAtlas ? m_pobTextureAtlas->getTexture() : nullptr)
                                          : m_pobTexture;
    if (!texture) {
        return;
    }
    const float atlasWidth = static_cast<float>(texture->getPixelsWide());
    const float atlasHeight = static_cast<float>(texture->getPixelsHigh());
    // A texture without pixels has no coordinates to give.
    if (atlasWidth <= 0.0f || atlasHeight <= 0.0f) {
        return;
    }

    float left, right, top, bottom;
    if (m_bRectRotated) {
        // The region lies turned: its width runs along the texture's v axis.
        left = rect.origin.x / atlasWidth;
        // Width and height change places. A 40 x 20 picture at (10, 30) in a 100 x 200 texture
        // covers u from 0.1 to 0.3 and v from 0.15 to 0.35.
        right = (rect.origin.x + rect.size.height) / atlasWidth;
        top = rect.origin.y / atlasHeight;
        bottom = (rect.origin.y + rect.size.width) / atlasHeight;
        // The picture's horizontal axis runs along v here, so a flip in x swaps top and bottom,
        // and a flip in y swaps left and right.
        if (m_bFlipX) {
            std::swap(top, bottom);
        }
        if (m_bFlipY) {
            std::swap(left, right);
        }
        m_sQuad.bl.texCoords = {left, top};
        m_sQuad.br.texCoords = {left, bottom};
        m_sQuad.tl.texCoords = {right, top};
        m_sQuad.tr.texCoords = {right, bottom};
    } else {
        left = rect.origin.x / atlasWidth;
        right = (rect.origin.x + rect.size.width) / atlasWidth;
        top = rect.origin.y / atlasHeight;
        bottom = (rect.origin.y + rect.size.height) / atlasHeight;
        if (m_bFlipX) {
            std::swap(left, right);
        }
        if (m_bFlipY) {
            std::swap(top, bottom);
        }
        // The bottom corners take the larger v value, because v grows downwards in the picture
        // while node y grows upwards.
        m_sQuad.bl.texCoords = {left, bottom};
        m_sQuad.br.texCoords = {right, bottom};
        m_sQuad.tl.texCoords = {left, top};
        m_sQuad.tr.texCoords = {right, top};
    }
}

// ------------------------------------------------------------ frames

void CCSprite::setDisplayFrame(CCSpriteFrame* frame)
{
    if (!frame) {
        return;
    }
    // The offset and the texture must be in place before setTextureRectRotated, which computes the
    // position and the coordinates from them.
    m_obUnflippedOffsetPositionFromCenter = frame->getOffset();
    CCTexture2D* texture = frame->getTexture();
    if (texture != m_pobTexture) {
        setTexture(texture);
    }
    m_bRectRotated = frame->isRotated();
    setTextureRectRotated(frame->getRect(), m_bRectRotated, frame->getOriginalSize());
}

// Compares rect, GL texture name and unflipped offset, so flipping the sprite does not change the
// answer. A missing texture counts as name 0.
bool CCSprite::isFrameDisplayed(CCSpriteFrame* frame)
{
    if (!frame) {
        return false;
    }
    CCTexture2D* texture = frame->getTexture();
    const GLuint frameName = texture ? texture->getName() : 0;
    const GLuint ownName = m_pobTexture ? m_pobTexture->getName() : 0;
    return frame->getRect().equals(m_obRect) && frameName == ownName &&
           frame->getOffset().equals(m_obUnflippedOffsetPositionFromCenter);
}

// Builds a new frame from the current state with lengths in pixels: at a scale factor of 2, a rect
// 50 points wide is passed as 100. The offset is the unflipped one, so a flip is not carried into
// the frame.
CCSpriteFrame* CCSprite::displayFrame()
{
    const float scale = contentScaleFactor();
    const CCRect rect(m_obRect.origin.x * scale, m_obRect.origin.y * scale, m_obRect.size.width * scale,
                      m_obRect.size.height * scale);
    const CCPoint offset(m_obUnflippedOffsetPositionFromCenter.x * scale,
                         m_obUnflippedOffsetPositionFromCenter.y * scale);
    const CCSize size(m_obContentSize.width * scale, m_obContentSize.height * scale);
    return CCSpriteFrame::createWithTextureFull(m_pobTexture, rect, m_bRectRotated, offset, size);
}

void CCSprite::setDisplayFrameWithAnimationName(const char* animationName, int frameIndex)
{
    if (!animationName || frameIndex < 0) {
        return;
    }
    CCAnimation* animation = CCAnimationCache::sharedAnimationCache()->animationByName(animationName);
    CCArray* frames = animation ? animation->getFrames() : nullptr;
    // The index must lie below the number of steps; anything else leaves the picture as it is.
    if (!frames || static_cast<unsigned int>(frameIndex) >= frames->count()) {
        return;
    }
    // The cast relies on the array holding animation frames only, which also applies to arrays
    // given to setFrames.
    auto* step = static_cast<CCAnimationFrame*>(frames->objectAtIndex(static_cast<unsigned int>(frameIndex)));
    setDisplayFrame(step->getSpriteFrame());
}

void CCSprite::setFlipX(bool bFlipX)
{
    if (m_bFlipX != bFlipX) {
        m_bFlipX = bFlipX;
        // Rect, rotation and size are passed back unchanged. The call is made for its side
        // effects: the mirrored offset and the swapped texture coordinates.
        setTextureRectRotated(m_obRect, m_bRectRotated, m_obContentSize);
    }
}

void CCSprite::setFlipY(bool bFlipY)
{
    if (m_bFlipY != bFlipY) {
        m_bFlipY = bFlipY;
        setTextureRectRotated(m_obRect, m_bRectRotated, m_obContentSize);
    }
}

// ------------------------------------------------------------ batch membership

CCSpriteBatchNode* CCSprite::getBatchNode()
{
    return m_pobBatchNode;
}

// Joining sets the atlas but neither an atlas index nor the dirty flag. Leaving resets the index
// and the flags and returns the corners to node space, since until then they may hold batch-space
// positions that draw would misplace.
void CCSprite::setBatchNode(CCSpriteBatchNode* batchNode)
{
    m_pobBatchNode = batchNode;
    if (batchNode) {
        m_transformToBatch = CCAffineTransformMakeIdentity();
        m_pobTextureAtlas = batchNode->getTextureAtlas();
    } else {
        m_uAtlasIndex = CC_INVALID_INDEX;
        m_pobTextureAtlas = nullptr;
        m_bRecursiveDirty = false;
        setDirty(false);
        setNodeSpaceVertices();
    }
}

bool CCSprite::isDirty()
{
    return m_bDirty;
}

void CCSprite::setDirty(bool dirty)
{
    m_bDirty = dirty;
}

void CCSprite::markDirtyInBatch()
{
    // The recursive flag shows that the subtree is already marked, so several setters in a row
    // walk the children once. updateTransform lowers it again.
    if (m_pobBatchNode && !m_bRecursiveDirty) {
        m_bRecursiveDirty = true;
        setDirty(true);
        if (m_bHasChildren) {
            // The children's batch transforms are built on this one, so they have to be computed
            // again as well.
            setDirtyRecursively(true);
        }
    }
}

void CCSprite::setDirtyRecursively(bool value)
{
    m_bRecursiveDirty = value;
    setDirty(value);
    if (m_bHasChildren && m_pChildren) {
        for (unsigned int i = 0; i < m_pChildren->count(); ++i) {
            if (auto* sprite = dynamic_cast<CCSprite*>(m_pChildren->objectAtIndex(i))) {
                sprite->setDirtyRecursively(true);
            }
        }
    }
}

// Flags this sprite and its ancestors below the batch node, so that sorting can find its way down
// to the changed children. Call it only for a batched sprite, as addChild and reorderChild do: the
// walk stops at the batch node and casts every node before it to a sprite.
void CCSprite::setReorderChildDirtyRecursively()
{
    if (m_bReorderChildDirty) {
        return;
    }
    m_bReorderChildDirty = true;
    for (CCNode* node = m_pParent; node && node != m_pobBatchNode; node = node->getParent()) {
        // Below the batch node every ancestor is a sprite.
        static_cast<CCSprite*>(node)->setReorderChildDirtyRecursively();
    }
}

// ------------------------------------------------------------ geometry

void CCSprite::setPosition(const CCPoint& pos)
{
    // This and the setters after it let the node store the value and then mark the sprite. Outside
    // a batch the mark does nothing.
    CCNode::setPosition(pos);
    markDirtyInBatch();
}

void CCSprite::setRotation(float fRotation)
{
    CCNode::setRotation(fRotation);
    markDirtyInBatch();
}

void CCSprite::setRotationX(float fRotationX)
{
    CCNode::setRotationX(fRotationX);
    markDirtyInBatch();
}

void CCSprite::setRotationY(float fRotationY)
{
    CCNode::setRotationY(fRotationY);
    markDirtyInBatch();
}

void CCSprite::setSkewX(float sx)
{
    CCNode::setSkewX(sx);
    markDirtyInBatch();
}

void CCSprite::setSkewY(float sy)
{
    CCNode::setSkewY(sy);
    markDirtyInBatch();
}

void CCSprite::setScaleX(float fScaleX)
{
    CCNode::setScaleX(fScaleX);
    markDirtyInBatch();
}

void CCSprite::setScaleY(float fScaleY)
{
    CCNode::setScaleY(fScaleY);
    markDirtyInBatch();
}

void CCSprite::setScale(float fScale)
{
    CCNode::setScale(fScale);
    markDirtyInBatch();
}

void CCSprite::setScale(float fScaleX, float fScaleY)
{
    // Like every other geometry setter, so a batched picture never goes
    // stale.
    CCNode::setScale(fScaleX, fScaleY);
    markDirtyInBatch();
}

void CCSprite::setVertexZ(float fVertexZ)
{
    CCNode::setVertexZ(fVertexZ);
    markDirtyInBatch();
}

void CCSprite::setAnchorPoint(const CCPoint& anchor)
{
    CCNode::setAnchorPoint(anchor);
    markDirtyInBatch();
}

void CCSprite::setIgnoreAnchorPointForPosition(bool value)
{
    CCNode::setIgnoreAnchorPointForPosition(value);
    markDirtyInBatch();
}

void CCSprite::setVisible(bool bVisible)
{
    CCNode::setVisible(bVisible);
    // Hiding moves the corners in the atlas, so visibility counts as geometry in a batch. The mark
    // also reaches the child sprites, which collapse with their parent.
    markDirtyInBatch();
}

// ------------------------------------------------------------ children

void CCSprite::addChild(CCNode* pChild)
{
    CCAssert(pChild != nullptr, "addChild: the child is null");
    addChild(pChild, pChild->getZOrder(), pChild->getTag());
}

void CCSprite::addChild(CCNode* pChild, int zOrder)
{
    CCAssert(pChild != nullptr, "addChild: the child is null");
    addChild(pChild, zOrder, pChild->getTag());
}

// The shorter forms end here, with the child's own z order and tag filled in. In a batch the child
// enters the atlas before it becomes a child, so a refusal leaves the tree unchanged.
void CCSprite::addChild(CCNode* pChild, int zOrder, int tag)
{
    CCAssert(pChild != nullptr, "addChild: the child is null");
    if (m_pobBatchNode) {
        // Checks the kind and texture of the whole subtree (assertions) and
        // refuses it when the atlas cannot make room.
        if (!m_pobBatchNode->appendChild(m_pobBatchNode->checkedSprite(pChild))) {
            return;
        }
        if (!m_bReorderChildDirty) {
            setReorderChildDirtyRecursively();
        }
    }
    CCNode::addChild(pChild, zOrder, tag);
    m_bHasChildren = true;
}

void CCSprite::removeChild(CCNode* pChild, bool bCleanup)
{
    // The parent test keeps a node that belongs elsewhere from losing its quad. The quad is
    // removed while the child is still attached.
    if (m_pobBatchNode && pChild && pChild->getParent() == this) {
        if (auto* sprite = dynamic_cast<CCSprite*>(pChild)) {
            m_pobBatchNode->removeSpriteFromAtlas(sprite);
        }
    }
    CCNode::removeChild(pChild, bCleanup);
}

void CCSprite::removeAllChildrenWithCleanup(bool bCleanup)
{
    // The quads go first, because the base class call empties the list that this loop reads.
    if (m_pobBatchNode && m_pChildren) {
        for (unsigned int i = 0; i < m_pChildren->count(); ++i) {
            if (auto* sprite = dynamic_cast<CCSprite*>(m_pChildren->objectAtIndex(i))) {
                m_pobBatchNode->removeSpriteFromAtlas(sprite);
            }
        }
    }
    CCNode::removeAllChildrenWithCleanup(bCleanup);
    m_bHasChildren = false;
}

void CCSprite::reorderChild(CCNode* pChild, int zOrder)
{
    if (!pChild || zOrder == pChild->getZOrder()) {
        return;
    }
    // Ancestors and batch node are told once; further changes before the next sort find the flag
    // already set.
    if (m_pobBatchNode && !m_bReorderChildDirty) {
        setReorderChildDirtyRecursively();
        m_pobBatchNode->reorderBatch(true);
    }
    CCNode::reorderChild(pChild, zOrder);
}

void CCSprite::sortAllChildren()
{
    if (!m_bReorderChildDirty) {
        return;
    }
    // The node's insertion sort: stable, by z order, then order of arrival.
    CCNode::sortAllChildren();
    // The flag stays up while the children sort themselves, and is lowered once the whole subtree
    // is in order.
    m_bReorderChildDirty = true;
    if (m_pobBatchNode && m_pChildren) {
        for (unsigned int i = 0; i < m_pChildren->count(); ++i) {
            static_cast<CCNode*>(m_pChildren->objectAtIndex(i))->sortAllChildren();
        }
    }
    m_bReorderChildDirty = false;
}

// ------------------------------------------------------------ drawing

void CCSprite::updateTransform()
{
    // Brings the quad up to date for a batched sprite. A parent must be updated before its
    // children, because they read its batch transform and its hidden state.
    if (isDirty()) {
        CCSprite* parentSprite = (m_pParent && m_pParent != m_pobBatchNode) ? static_cast<CCSprite*>(m_pParent)
                                                                            : nullptr;
        if (!m_bVisible || (parentSprite && parentSprite->m_bShouldBeHidden)) {
            // Collapsed at the batch node's origin while hidden.
            m_sQuad.br.vertices = m_sQuad.tl.vertices = m_sQuad.tr.vertices = m_sQuad.bl.vertices = {0, 0, 0};
            // Child sprites read this flag, so a hidden parent hides its whole subtree, even
            // children that are visible themselves.
            m_bShouldBeHidden = true;
        } else {
            m_bShouldBeHidden = false;
            if (!parentSprite) {
                m_transformToBatch = nodeToParentTransform();
            } else {
                // Own transform first, then the parent's, which already leads to batch space. Each
                // level therefore needs one multiplication, however deep the sprite sits.
                m_transformToBatch = CCAffineTransformConcat(nodeToParentTransform(), parentSprite->m_transformToBatch);
            }
            const CCAffineTransform& t = m_transformToBatch;
            const float x1 = m_obOffsetPosition.x;
            const float y1 = m_obOffsetPosition.y;
            const float x2 = x1 + m_obRect.size.width;
            const float y2 = y1 + m_obRect.size.height;
            auto map = [&](float x, float y) {
                // Applies the affine transform to one corner. With a = d = 2, b = c = 0 and a
                // translation of (10, 20), the corner (5, 5) goes to (20, 30). The depth is this
                // sprite's own and is not inherited.
                return ccVertex3F{x * t.a + y * t.c + t.tx, x * t.b + y * t.d + t.ty, m_fVertexZ};
            };
            m_sQuad.bl.vertices = map(x1, y1);
            m_sQuad.br.vertices = map(x2, y1);
            m_sQuad.tl.vertices = map(x1, y2);
            m_sQuad.tr.vertices = map(x2, y2);
        }
        if (m_pobTextureAtlas) {
            m_pobTextureAtlas->updateQuad(&m_sQuad, m_uAtlasIndex);
        }
        // Both flags are lowered together; with the recursive one left up, markDirtyInBatch would
        // ignore later changes.
        m_bRecursiveDirty = false;
        setDirty(false);
    }
    CCNode::updateTransform();
}

// Draws the sprite's own quad with one draw call. The corners are in node space, and the shader's
// built-in uniforms carry the transform.
void CCSprite::draw()
{
    CCGLProgram* program = getShaderProgram();
    // Nothing is drawn through a missing texture (or an empty one, as a
    // label's whose text could not be rendered).
    if (!m_pobTexture || m_pobTexture->getName() == 0 || !program) {
        return;
    }
    ccGLEnable(m_eGLServerState);
    program->use();
    program->setUniformsForBuiltins();

    ccGLBlendFunc(m_sBlendFunc.src, m_sBlendFunc.dst);
    ccGLBindTexture2D(m_pobTexture->getName());
    ccGLEnableVertexAttribs(ccAttribFlagPosColorTex);

    // Client-side arrays straight from the quad: no vertex buffer may be
    // bound, or the pointers would be taken as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const auto* base = reinterpret_cast<const unsigned char*>(&m_sQuad);
    // The attributes lie interleaved in each corner, so the three pointers share one stride and
    // differ in their offset.
    constexpr GLsizei kStride = sizeof(ccQuadVertex);
    glVertexAttribPointer(ccAttribPosition, 3, GL_FLOAT, GL_FALSE, kStride,
                          base + offsetof(ccQuadVertex, vertices));
    glVertexAttribPointer(ccAttribTexCoords, 2, GL_FLOAT, GL_FALSE, kStride,
                          base + offsetof(ccQuadVertex, texCoords));
    // GL_TRUE maps the colour bytes from 0..255 to 0..1 for the shader.
    glVertexAttribPointer(ccAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride,
                          base + offsetof(ccQuadVertex, colors));
    // Corner order top-left, bottom-left, top-right, bottom-right: the two
    // triangles of the rectangle.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++ccDrawCallCount;
}

// ------------------------------------------------------------ colour

void CCSprite::updateColor()
{
    // Uses the displayed values, which take in what the parent passes down, not the sprite's own
    // settings.
    ccColor4B colour = {_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity};
    if (m_bOpacityModifyRGB) {
        // Multiplies the colour by the opacity for premultiplied blending, cutting off fractions:
        // red 200 at opacity 128 gives 200 x 0.502 = 100.4, stored as 100. Alpha itself stays 128.
        const float factor = _displayedOpacity / 255.0f;
        colour.r = static_cast<std::uint8_t>(colour.r * factor);
        colour.g = static_cast<std::uint8_t>(colour.g * factor);
        colour.b = static_cast<std::uint8_t>(colour.b * factor);
    }
    m_sQuad.bl.colors = colour;
    m_sQuad.br.colors = colour;
    m_sQuad.tl.colors = colour;
    m_sQuad.tr.colors = colour;

    if (m_pobBatchNode) {
        if (m_uAtlasIndex != CC_INVALID_INDEX) {
            if (m_pobTextureAtlas) {
                // A colour change moves no corner, so the quad is written at once without waiting
                // for updateTransform.
                m_pobTextureAtlas->updateQuad(&m_sQuad, m_uAtlasIndex);
            }
        } else {
            // With no place in the atlas yet there is nothing to overwrite; the mark makes the
            // next updateTransform write the quad.
            setDirty(true);
        }
    }
}

void CCSprite::setOpacity(std::uint8_t opacity)
{
    CCNodeRGBA::setOpacity(opacity);
    updateColor();
}

// The base class computes the displayed opacity from the parent's, and updateColor then reads it,
// so the order cannot be changed. The same holds for the three colour and opacity methods around
// it.
void CCSprite::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    CCNodeRGBA::updateDisplayedOpacity(parentOpacity);
    updateColor();
}

void CCSprite::setColor(const ccColor3B& color)
{
    CCNodeRGBA::setColor(color);
    updateColor();
}

void CCSprite::updateDisplayedColor(const ccColor3B& parentColor)
{
    CCNodeRGBA::updateDisplayedColor(parentColor);
    updateColor();
}

void CCSprite::setOpacityModifyRGB(bool modify)
{
    // The corner colours depend on this flag, so a real change has to rewrite them.
    if (m_bOpacityModifyRGB != modify) {
        m_bOpacityModifyRGB = modify;
        updateColor();
    }
}

bool CCSprite::isOpacityModifyRGB()
{
    return m_bOpacityModifyRGB;
}

} // namespace engine2d
