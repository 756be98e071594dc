// Draws many sprites that share one texture with a single draw call.
//
// Every sprite below the batch node (children, and their children down the
// tree) keeps its quad in a slot of the batch node's texture atlas; the
// batch node is visited, the sprites are not. The descendants list holds
// every batched sprite in atlas order (descendant i has atlas index i and
// its quad in slot i), and after the sort a visit does first that order is
// the drawing order of a plain scene graph: each sprite after its children
// of negative z order and before the others.
//
// The atlas starts with room for 29 quads (or the capacity asked for) and
// grows to (capacity + 1) x 4 / 3 when full. An addition the atlas cannot
// make room for is refused: the sprite is not added.
//
// Only CCSprite objects on the batch node's texture (same GL texture) may be
// added, with sprite subtrees of the same kind: anything else is a
// programming error and stops at an assertion. A batch node whose image
// could not be loaded has no texture, draws nothing, and takes no sprite.
//
// The bitmap-font label writes the quads of sprites it keeps outside the
// node tree through insertQuadFromSprite and updateQuadFromSprite.
// Main thread only.
#pragma once

#include "base_nodes/CCNode.h"
#include "base_nodes/CCProtocols.h"
#include "ccTypes.h"

namespace engine2d {

class CCArray;
class CCSprite;
class CCTexture2D;
class CCTextureAtlas;

// Quads a batch node has room for when no capacity is given.
inline constexpr unsigned int kCCSpriteBatchNodeDefaultCapacity = 29;

class CCSpriteBatchNode : public CCNode, public CCTextureProtocol {
public:
    CCSpriteBatchNode() = default;
    // Releases the atlas and the descendants, then the node's children.
    ~CCSpriteBatchNode() override;
    CCSpriteBatchNode(const CCSpriteBatchNode&) = delete;
    CCSpriteBatchNode& operator=(const CCSpriteBatchNode&) = delete;

    // Autoreleased, never null (a file that cannot be loaded gives a batch
    // node without texture). Capacity 0 means the default.
    static CCSpriteBatchNode* create(const char* fileImage,
                                     unsigned int capacity = kCCSpriteBatchNodeDefaultCapacity);
    static CCSpriteBatchNode* createWithTexture(CCTexture2D* texture,
                                                unsigned int capacity = kCCSpriteBatchNodeDefaultCapacity);

    bool initWithFile(const char* fileImage, unsigned int capacity);
    // Blend function from the texture, an atlas of the capacity (0: the
    // default), children and descendants arrays of that capacity, the
    // program "ShaderPositionTextureColor". Always true.
    bool initWithTexture(CCTexture2D* texture, unsigned int capacity);
    // An empty texture and the default capacity.
    bool init() override;

    CCTexture2D* getTexture() override;
    // Hands the texture to the atlas and takes its blend rule.
    void setTexture(CCTexture2D* texture) override;
    void setBlendFunc(ccBlendFunc blendFunc) override;
    ccBlendFunc getBlendFunc() override;
    // (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) for a texture of straight
    // alpha; otherwise the blend function stays.
    void updateBlendFunc();

    CCTextureAtlas* getTextureAtlas() { return m_pobTextureAtlas; }
    // Every batched sprite, in atlas order.
    CCArray* getDescendants() { return m_pobDescendants; }

    // A child that is not a sprite on this texture stops at an assertion;
    // an addition without room in the atlas is refused.
    void addChild(CCNode* child) override;
    void addChild(CCNode* child, int zOrder) override;
    void addChild(CCNode* child, int zOrder, int tag) override;
    using CCNode::removeChild;
    // The child's quads (and its subtree's) leave the atlas; the sprites are
    // drawn alone again.
    void removeChild(CCNode* child, bool cleanup) override;
    void removeChildAtIndex(unsigned int index, bool doCleanup);
    // Every sprite alone again; an empty atlas of unchanged capacity.
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(CCNode* child, int zOrder) override;
    // Sorts the children, then puts the atlas into drawing order by
    // swapping quads.
    void sortAllChildren() override;
    // Draws the whole atlas (the children are not visited).
    void visit() override;
    void draw() override;

    // Sets the reorder-child flag.
    void reorderBatch(bool reorder);

    // Takes the sprite and its subtree at the end of the atlas and the
    // descendants, in pre-order. The subtree must be sprites on this
    // texture (assertions); false, with nothing changed, when the atlas
    // cannot grow to hold it.
    bool appendChild(CCSprite* sprite);
    // Takes the sprite's quad (and its subtree's) out of the atlas; the
    // sprite is drawn alone again.
    void removeSpriteFromAtlas(CCSprite* sprite);
    // Inserts the sprite and its subtree at the atlas index (at most the
    // number of descendants); false, with nothing changed, for an index
    // beyond them or when the atlas cannot grow.
    bool insertChild(CCSprite* sprite, unsigned int index);

    unsigned int atlasIndexForChild(CCSprite* sprite, int z);
    unsigned int highestAtlasIndexInChild(CCSprite* sprite);
    unsigned int lowestAtlasIndexInChild(CCSprite* sprite);
    // Atlas indices in drawing order below parent (a sprite, or this batch
    // node), from index; the next free index.
    unsigned int rebuildIndexInOrder(CCNode* parent, unsigned int index);

    // Grows the atlas by a third plus one slot; false when it cannot.
    bool increaseAtlasCapacity();

    // Quads of sprites kept outside the node tree. Insert: the index must be
    // at most the quads in use (false otherwise); update: any index, the
    // atlas grows to hold it (false when it cannot). The sprite becomes
    // batched with that atlas index and its quad is written at once.
    bool insertQuadFromSprite(CCSprite* sprite, unsigned int index);
    bool updateQuadFromSprite(CCSprite* sprite, unsigned int index);
    // Adds the sprite as a child without a quad, its atlas index being z,
    // sorted into the descendants by atlas index.
    CCSpriteBatchNode* addSpriteWithoutQuad(CCSprite* child, unsigned int z, int aTag);

    // The node as a sprite on this batch node's texture; anything else
    // stops at an assertion.
    CCSprite* checkedSprite(CCNode* node);

protected:
    // Makes room for quads quads in all; false (nothing changed) when the
    // atlas cannot hold that many.
    bool reserveQuads(unsigned long long quads);
    // Checks the kinds and textures of the subtree and counts its sprites.
    unsigned int checkedSubtreeSize(CCSprite* sprite);
    // appendChild after the checks and the growth.
    void appendSubtree(CCSprite* sprite);
    void insertSubtree(CCSprite* sprite, unsigned int index);
    void updateAtlasIndex(CCSprite* sprite, unsigned int* curIndex);
    void placeSprite(CCSprite* sprite, unsigned int* curIndex);
    void swap(unsigned int oldIndex, unsigned int newIndex);

    CCTextureAtlas* m_pobTextureAtlas = nullptr;
    ccBlendFunc m_blendFunc = {0, 0};
    CCArray* m_pobDescendants = nullptr;
};

} // namespace engine2d
