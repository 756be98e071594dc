/*
 * Draws a whole tree of sprites that share one texture with a single drawQuads call, by keeping
 * their quads together in one texture atlas. Adding a sprite checks it and its subtree, reserves
 * atlas room, then gives each of them a slot; the descendant list runs parallel to the slots, so a
 * sprite's atlas index normally serves for both. Changes of order only raise a flag: the next
 * visit sorts the tree, renumbers the slots back to front, and then has dirty sprites rewrite
 * their quads before drawing. Separate entry points place quads by hand, outside the child tree or
 * at an index chosen by the caller.
 */
#include "sprite_nodes/CCSpriteBatchNode.h"

#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "effects/CCGrid.h"
#include "math/kmGLStack.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCSprite.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"

#include <algorithm>
#include <utility>

namespace engine2d {

namespace {

// The cast is unchecked: it relies on checkedSprite having screened nodes before they entered
// these arrays.
CCSprite* spriteAt(CCArray* array, unsigned int index)
{
    return static_cast<CCSprite*>(array->objectAtIndex(index));
}

unsigned int countOf(CCArray* array)
{
    // A node that has never had children may have a null array, which counts as empty here.
    return array ? array->count() : 0;
}

// The capacity after one growth step.
unsigned long long grownCapacity(unsigned long long capacity)
{
    // Integer arithmetic that still gains at least one slot per step, even from zero: 0, 1, 2, 4,
    // 6, 9. Loops that repeat it until a size is reached therefore end. The 64-bit type keeps the
    // product from wrapping for capacities near the unsigned int limit.
    return (capacity + 1) * 4 / 3;
}

} // namespace

CCSpriteBatchNode::~CCSpriteBatchNode()
{
    // Both pointers are null when no initialiser has run, which the safe release accepts.
    CC_SAFE_RELEASE(m_pobTextureAtlas);
    CC_SAFE_RELEASE(m_pobDescendants);
}

// ------------------------------------------------------------ creation

CCSpriteBatchNode* CCSpriteBatchNode::create(const char* fileImage, unsigned int capacity)
{
    auto* batchNode = new CCSpriteBatchNode();
    // The result can be ignored because the initialiser returns true on each of its paths. An
    // image that cannot be loaded gives a batch node without a texture, not a null return.
    batchNode->initWithFile(fileImage, capacity);
    batchNode->autorelease();
    return batchNode;
}

CCSpriteBatchNode* CCSpriteBatchNode::createWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    auto* batchNode = new CCSpriteBatchNode();
    batchNode->initWithTexture(texture, capacity);
    batchNode->autorelease();
    return batchNode;
}

bool CCSpriteBatchNode::initWithFile(const char* fileImage, unsigned int capacity)
{
    // A null file name and a failed load take the same path: a null texture goes on to
    // initWithTexture.
    CCTexture2D* texture = fileImage ? CCTextureCache::sharedTextureCache()->addImage(fileImage) : nullptr;
    return initWithTexture(texture, capacity);
}

bool CCSpriteBatchNode::initWithTexture(CCTexture2D* texture, unsigned int capacity)
{
    // This is the rule for premultiplied alpha. It has to be set before updateBlendFunc runs
    // below, since that call replaces it only for a texture without premultiplied alpha.
    m_blendFunc = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    if (capacity == 0) {
        capacity = kCCSpriteBatchNodeDefaultCapacity;
    }
    // Releasing first lets an initialiser run again on the same object without leaking the earlier
    // atlas; the two arrays below are treated likewise.
    CC_SAFE_RELEASE_NULL(m_pobTextureAtlas);
    m_pobTextureAtlas = new CCTextureAtlas();
    // A failed atlas holds no storage and capacity 0: the first addition
    // grows it, and nothing is ever written past its capacity.
    m_pobTextureAtlas->initWithTexture(texture, capacity);
    updateBlendFunc();

    CC_SAFE_RELEASE_NULL(m_pChildren);
    m_pChildren = new CCArray(capacity);
    CC_SAFE_RELEASE_NULL(m_pobDescendants);
    m_pobDescendants = new CCArray(capacity);

    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    return true;
}

bool CCSpriteBatchNode::init()
{
    auto* texture = new CCTexture2D();
    texture->autorelease();
    // Capacity 0 selects the default capacity.
    return initWithTexture(texture, 0);
}

// ------------------------------------------------------------ texture, blend

CCTexture2D* CCSpriteBatchNode::getTexture()
{
    return m_pobTextureAtlas ? m_pobTextureAtlas->getTexture() : nullptr;
}

void CCSpriteBatchNode::setTexture(CCTexture2D* texture)
{
    if (!m_pobTextureAtlas) {
        return;
    }
    m_pobTextureAtlas->setTexture(texture);
    updateBlendFunc();
}

void CCSpriteBatchNode::setBlendFunc(ccBlendFunc blendFunc)
{
    m_blendFunc = blendFunc;
}

ccBlendFunc CCSpriteBatchNode::getBlendFunc()
{
    return m_blendFunc;
}

void CCSpriteBatchNode::updateBlendFunc()
{
    CCTexture2D* texture = getTexture();
    if (texture && !texture->hasPremultipliedAlpha()) {
        m_blendFunc = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    }
}

// ------------------------------------------------------------ checks, growth

CCSprite* CCSpriteBatchNode::checkedSprite(CCNode* node)
{
    // Run before a node is given a slot, because later code casts children to CCSprite without
    // checking.
    auto* sprite = dynamic_cast<CCSprite*>(node);
    CCAssert(sprite != nullptr, "CCSpriteBatchNode: only CCSprite objects can be batched");
    CCTexture2D* own = getTexture();
    CCTexture2D* theirs = sprite->getTexture();
    // Compares the GL texture names and not the object pointers, so two texture objects that stand
    // for the same GL texture are accepted.
    CCAssert(own != nullptr && theirs != nullptr && own->getName() == theirs->getName(),
             "CCSpriteBatchNode: the sprite is not on the batch node's texture");
    return sprite;
}

unsigned int CCSpriteBatchNode::checkedSubtreeSize(CCSprite* sprite)
{
    // Counts the sprite itself plus its whole subtree: a sprite with two children, one of which
    // has a child of its own, gives 4. Each descendant is checked on the way, so an unsuitable one
    // is found before the atlas or the tree has been changed.
    unsigned int count = 1;
    CCArray* children = sprite->getChildren();
    for (unsigned int i = 0; i < countOf(children); ++i) {
        count += checkedSubtreeSize(checkedSprite(static_cast<CCNode*>(children->objectAtIndex(i))));
    }
    return count;
}

bool CCSpriteBatchNode::reserveQuads(unsigned long long quads)
{
    // Callers pass the total they need, not the number to add. On false the capacity is unchanged
    // by this method's own limit check, and callers must not insert.
    const unsigned int capacity = m_pobTextureAtlas->getCapacity();
    if (quads <= capacity) {
        return true;
    }
    // The capacity that growing step by step would reach.
    unsigned long long target = capacity;
    // Finds the final size first so that the atlas is resized once at most. With capacity 29 and
    // 45 quads wanted, the target goes 29, 40, 54 and a single resize to 54 follows.
    while (target < quads) {
        target = grownCapacity(target);
    }
    // The limit is tested on the stepped capacity, while it is still 64 bits wide; the narrowing
    // cast below therefore cannot lose digits.
    if (target > CCTextureAtlas::kMaxCapacity) {
        return false;
    }
    return m_pobTextureAtlas->resizeCapacity(static_cast<unsigned int>(target));
}

bool CCSpriteBatchNode::increaseAtlasCapacity()
{
    // Grows by exactly one step, whatever the number of quads in use.
    const unsigned long long target = grownCapacity(m_pobTextureAtlas->getCapacity());
    if (target > CCTextureAtlas::kMaxCapacity) {
        return false;
    }
    return m_pobTextureAtlas->resizeCapacity(static_cast<unsigned int>(target));
}

// ------------------------------------------------------------ children

void CCSpriteBatchNode::addChild(CCNode* child)
{
    CCAssert(child != nullptr, "addChild: the child is null");
    addChild(child, child->getZOrder(), child->getTag());
}

void CCSpriteBatchNode::addChild(CCNode* child, int zOrder)
{
    CCAssert(child != nullptr, "addChild: the child is null");
    addChild(child, zOrder, child->getTag());
}

void CCSpriteBatchNode::addChild(CCNode* child, int zOrder, int tag)
{
    CCAssert(child != nullptr, "addChild: the child is null");
    CCSprite* sprite = checkedSprite(child);
    // The checks and the reservation come before the node is attached, so a refused addition
    // leaves both the child list and the atlas contents as they were. The refusal is silent; a
    // caller can detect it by the child's parent.
    const unsigned int quads = checkedSubtreeSize(sprite);
    if (!reserveQuads(static_cast<unsigned long long>(m_pobTextureAtlas->getTotalQuads()) + quads)) {
        return;
    }
    CCNode::addChild(child, zOrder, tag);
    appendSubtree(sprite);
}

// Gives slots to a sprite and its subtree without touching this node's child list. The caller is
// responsible for the sprite's place in the node tree.
bool CCSpriteBatchNode::appendChild(CCSprite* sprite)
{
    CCAssert(sprite != nullptr, "appendChild: the sprite is null");
    checkedSprite(sprite);
    const unsigned int quads = checkedSubtreeSize(sprite);
    if (!reserveQuads(static_cast<unsigned long long>(m_pobTextureAtlas->getTotalQuads()) + quads)) {
        return false;
    }
    appendSubtree(sprite);
    return true;
}

void CCSpriteBatchNode::appendSubtree(CCSprite* sprite)
{
    // New quads go to the end of the atlas regardless of z order; the flag makes the next visit
    // move them to their proper slots.
    m_bReorderChildDirty = true;
    sprite->setBatchNode(this);
    sprite->setDirty(true);

    m_pobDescendants->addObject(sprite);
    // The new slot is the sprite's position in the descendant list. This holds only while list and
    // atlas have the same length, which is why both are extended together here.
    const unsigned int index = m_pobDescendants->count() - 1;
    sprite->setAtlasIndex(index);
    // The quad stored now is just a placeholder for the slot: the sprite was marked dirty above,
    // so the next draw recomputes it in batch space.
    m_pobTextureAtlas->insertQuad(&sprite->getQuad(), index);

    // The subtree follows in pre-order.
    CCArray* children = sprite->getChildren();
    for (unsigned int i = 0; i < countOf(children); ++i) {
        appendSubtree(spriteAt(children, i));
    }
}

void CCSpriteBatchNode::removeChild(CCNode* child, bool cleanup)
{
    // Only the node's own children have quads here.
    if (!child || child->getParent() != this) {
        return;
    }
    // The slots must be given up while the parent still holds the child. CCNode::removeChild may
    // drop the last reference, and the sprite could not be read after that.
    removeSpriteFromAtlas(static_cast<CCSprite*>(child));
    CCNode::removeChild(child, cleanup);
}

void CCSpriteBatchNode::removeChildAtIndex(unsigned int index, bool doCleanup)
{
    if (index >= countOf(m_pChildren)) {
        return;
    }
    // Goes through removeChild so that the quads of the subtree leave the atlas too.
    removeChild(static_cast<CCNode*>(m_pChildren->objectAtIndex(index)), doCleanup);
}

void CCSpriteBatchNode::removeSpriteFromAtlas(CCSprite* sprite)
{
    // Removes the sprite's own quad first and its children's afterwards, one slot at a time. The
    // indices are corrected after each removal, so the recursion reads up-to-date ones.
    m_pobTextureAtlas->removeQuadAtIndex(sprite->getAtlasIndex());
    sprite->setBatchNode(nullptr);

    const unsigned int index = m_pobDescendants->indexOfObject(sprite);
    if (index != CC_INVALID_INDEX) {
        // Held by its parent still, so the release does not destroy it.
        m_pobDescendants->removeObjectAtIndex(index);
        // Closes the gap in step with the atlas: after slot 2 of 5 is removed, the sprites at 3
        // and 4 move to 2 and 3.
        for (unsigned int i = index; i < m_pobDescendants->count(); ++i) {
            CCSprite* later = spriteAt(m_pobDescendants, i);
            later->setAtlasIndex(later->getAtlasIndex() - 1);
        }
    }

    CCArray* children = sprite->getChildren();
    for (unsigned int i = 0; i < countOf(children); ++i) {
        if (auto* childSprite = dynamic_cast<CCSprite*>(children->objectAtIndex(i))) {
            removeSpriteFromAtlas(childSprite);
        }
    }
}

void CCSpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    // Sprites at any depth are detached, not just direct children. This runs while the descendant
    // list still holds them, and the list is emptied only after the node has let its children go.
    for (unsigned int i = 0; i < m_pobDescendants->count(); ++i) {
        spriteAt(m_pobDescendants, i)->setBatchNode(nullptr);
    }
    CCNode::removeAllChildrenWithCleanup(cleanup);
    m_pobDescendants->removeAllObjects();
    m_pobTextureAtlas->removeAllQuads();
}

void CCSpriteBatchNode::reorderChild(CCNode* child, int zOrder)
{
    // An unchanged z order returns early, which spares a full sort and renumbering.
    if (!child || zOrder == child->getZOrder()) {
        return;
    }
    CCNode::reorderChild(child, zOrder);
}

void CCSpriteBatchNode::reorderBatch(bool reorder)
{
    // Passing false also cancels a pending sort, leaving the present atlas indices in force.
    m_bReorderChildDirty = reorder;
}

// ------------------------------------------------------------ sorting

void CCSpriteBatchNode::sortAllChildren()
{
    if (!m_bReorderChildDirty) {
        return;
    }
    // The node's insertion sort: stable, by z order, then order of arrival.
    CCNode::sortAllChildren();
    const unsigned int count = countOf(m_pChildren);
    if (count > 0) {
        // All child lists have to be in order before the renumbering starts, because
        // updateAtlasIndex reads them from front to back and judges by the first child whether any
        // lie behind the sprite.
        for (unsigned int i = 0; i < count; ++i) {
            static_cast<CCNode*>(m_pChildren->objectAtIndex(i))->sortAllChildren();
        }
        // One running index is shared by all the subtrees, so each begins where the previous one
        // ended.
        unsigned int index = 0;
        for (unsigned int i = 0; i < count; ++i) {
            updateAtlasIndex(spriteAt(m_pChildren, i), &index);
        }
    }
    m_bReorderChildDirty = false;
}

void CCSpriteBatchNode::placeSprite(CCSprite* sprite, unsigned int* curIndex)
{
    // The old index must be read before it is overwritten, as swap needs both. Slots below the
    // running index are final, so an exchange only disturbs sprites that are still to be placed.
    const unsigned int oldIndex = sprite->getAtlasIndex();
    sprite->setAtlasIndex(*curIndex);
    // The arrival order has done its work once the siblings are sorted. With equal values, the
    // stable sort keeps their present sequence next time.
    sprite->setOrderOfArrival(0);
    if (oldIndex != *curIndex) {
        swap(oldIndex, *curIndex);
    }
    ++*curIndex;
}

// Walks a subtree back to front: children with negative z, the sprite itself, then the other
// children. Take a sprite in slot 0 whose only child, z -1, is in slot 1. The child is placed
// first and swaps into slot 0, which sends the sprite to slot 1; the sprite is then placed at 1
// without a swap, and the index ends at 2.
void CCSpriteBatchNode::updateAtlasIndex(CCSprite* sprite, unsigned int* curIndex)
{
    CCArray* children = sprite->getChildren();
    const unsigned int count = countOf(children);
    if (count == 0) {
        placeSprite(sprite, curIndex);
        return;
    }
    bool placed = false;
    // The list is sorted, so a first child at z 0 or more means that no child lies behind the
    // sprite.
    if (spriteAt(children, 0)->getZOrder() >= 0) {
        placeSprite(sprite, curIndex);
        placed = true;
    }
    for (unsigned int i = 0; i < count; ++i) {
        CCSprite* child = spriteAt(children, i);
        // This is the first child in front, so the sprite's own slot comes just before it.
        if (!placed && child->getZOrder() >= 0) {
            placeSprite(sprite, curIndex);
            placed = true;
        }
        updateAtlasIndex(child, curIndex);
    }
    // Every child is behind it.
    if (!placed) {
        placeSprite(sprite, curIndex);
    }
}

void CCSpriteBatchNode::swap(unsigned int oldIndex, unsigned int newIndex)
{
    // Sprites placed by hand (addSpriteWithoutQuad) may carry indices with
    // no descendant or slot behind them: nothing to exchange then.
    if (oldIndex >= m_pobDescendants->count() || newIndex >= m_pobDescendants->count() ||
        oldIndex >= m_pobTextureAtlas->getCapacity() || newIndex >= m_pobTextureAtlas->getCapacity()) {
        return;
    }
    // Exchanging the raw entries leaves the reference counts alone, and keeps list and quads
    // parallel without shifting anything between the two positions.
    CCObject** items = m_pobDescendants->data->items;
    ccV3F_C4B_T2F_Quad* quads = m_pobTextureAtlas->getQuads();

    // The sprite at the new index takes the old one; the caller has given
    // the moving sprite its new index already.
    static_cast<CCSprite*>(items[newIndex])->setAtlasIndex(oldIndex);
    std::swap(items[oldIndex], items[newIndex]);
    std::swap(quads[oldIndex], quads[newIndex]);
}

// ------------------------------------------------------------ drawing

void CCSpriteBatchNode::visit()
{
    if (!m_bVisible) {
        return;
    }
    kmGLPushMatrix();
    const bool gridActive = m_pGrid && m_pGrid->isActive();
    if (gridActive) {
        m_pGrid->beforeDraw();
        transformAncestors();
    }
    // Sorting must precede draw, where dirty sprites write into the slot given by their atlas
    // index. The children are not visited one by one: their quads go out with this node's draw.
    sortAllChildren();
    transform();
    draw();
    if (gridActive) {
        m_pGrid->afterDraw(this);
    }
    kmGLPopMatrix();
    setOrderOfArrival(0);
}

void CCSpriteBatchNode::draw()
{
    CCGLProgram* program = getShaderProgram();
    // This return comes before the transform update, so dirty sprites keep their flag until a
    // later draw gets past it.
    if (m_pobTextureAtlas->getTotalQuads() == 0 || !program) {
        return;
    }
    ccGLEnable(m_eGLServerState);
    program->use();
    program->setUniformsForBuiltins();

    // Dirty sprites write their quads in batch space, parents first.
    CCNode::updateTransform();

    // Nothing is drawn through a missing texture.
    if (!getTexture()) {
        return;
    }
    ccGLBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    m_pobTextureAtlas->drawQuads();
}

// ------------------------------------------------------------ placing at an index

bool CCSpriteBatchNode::insertChild(CCSprite* sprite, unsigned int index)
{
    CCAssert(sprite != nullptr, "insertChild: the sprite is null");
    checkedSprite(sprite);
    // An index equal to the count is allowed and appends. Anything beyond would leave a hole in
    // the list or the atlas.
    if (index > m_pobDescendants->count() || index > m_pobTextureAtlas->getTotalQuads()) {
        return false;
    }
    const unsigned int quads = checkedSubtreeSize(sprite);
    if (!reserveQuads(static_cast<unsigned long long>(m_pobTextureAtlas->getTotalQuads()) + quads)) {
        return false;
    }
    // Only slots are assigned; this node's child list is not changed.
    insertSubtree(sprite, index);
    return true;
}

void CCSpriteBatchNode::insertSubtree(CCSprite* sprite, unsigned int index)
{
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    sprite->setDirty(true);

    // Quad and list entry go in at the same index, and the sprites behind move up by one, so
    // index, list and atlas agree again before the children are handled.
    m_pobTextureAtlas->insertQuad(&sprite->getQuad(), index);
    m_pobDescendants->insertObject(sprite, index);
    for (unsigned int i = index + 1; i < m_pobDescendants->count(); ++i) {
        CCSprite* later = spriteAt(m_pobDescendants, i);
        later->setAtlasIndex(later->getAtlasIndex() + 1);
    }

    CCArray* children = sprite->getChildren();
    for (unsigned int i = 0; i < countOf(children); ++i) {
        CCSprite* child = spriteAt(children, i);
        // Computed afresh for each child, since it depends on the slots its earlier siblings and
        // its parent have just received. Inserting a child at the parent's own index pushes the
        // parent up by one.
        const unsigned int childIndex = atlasIndexForChild(child, child->getZOrder());
        if (childIndex <= m_pobDescendants->count() && childIndex <= m_pobTextureAtlas->getTotalQuads()) {
            insertSubtree(child, childIndex);
        }
    }
}

unsigned int CCSpriteBatchNode::highestAtlasIndexInChild(CCSprite* sprite)
{
    CCArray* children = sprite->getChildren();
    if (countOf(children) == 0) {
        return sprite->getAtlasIndex();
    }
    return highestAtlasIndexInChild(static_cast<CCSprite*>(children->lastObject()));
}

unsigned int CCSpriteBatchNode::lowestAtlasIndexInChild(CCSprite* sprite)
{
    CCArray* children = sprite->getChildren();
    if (countOf(children) == 0) {
        return sprite->getAtlasIndex();
    }
    return lowestAtlasIndexInChild(spriteAt(children, 0));
}

unsigned int CCSpriteBatchNode::atlasIndexForChild(CCSprite* sprite, int z)
{
    CCNode* parent = sprite->getParent();
    CCArray* siblings = parent ? parent->getChildren() : nullptr;
    // The sprite must already be in its parent's child list, as its slot is derived from the
    // sibling before it. Without a parent or an entry there the answer is 0.
    const unsigned int position = siblings ? siblings->indexOfObject(sprite) : CC_INVALID_INDEX;
    if (position == CC_INVALID_INDEX) {
        return 0;
    }
    CCSprite* previous = position > 0 ? spriteAt(siblings, position - 1) : nullptr;

    if (parent == this) {
        return previous ? highestAtlasIndexInChild(previous) + 1 : 0;
    }
    auto* parentSprite = static_cast<CCSprite*>(parent);
    if (!previous) {
        // With the parent in slot 5, a first child of z -1 takes 5 and moves the parent to 6,
        // while one of z 0 takes 6.
        return z < 0 ? parentSprite->getAtlasIndex() : parentSprite->getAtlasIndex() + 1;
    }
    const bool bothBehind = previous->getZOrder() < 0 && z < 0;
    const bool bothInFront = previous->getZOrder() >= 0 && z >= 0;
    if (bothBehind || bothInFront) {
        return highestAtlasIndexInChild(previous) + 1;
    }
    // The sibling before lies behind the parent and this sprite in front, so the parent's quad
    // separates them and the slot follows the parent.
    return parentSprite->getAtlasIndex() + 1;
}

// Numbers a subtree in drawing order and returns the next free index. Starting at 3, a sprite with
// children at z -1 and z 2 gives the first child 3, itself 4, the second child 5, and returns 6.
// Only the indices are set; quads and descendant list are not moved.
unsigned int CCSpriteBatchNode::rebuildIndexInOrder(CCNode* parent, unsigned int index)
{
    CCArray* children = parent->getChildren();
    for (unsigned int i = 0; i < countOf(children); ++i) {
        CCSprite* child = spriteAt(children, i);
        if (child->getZOrder() < 0) {
            index = rebuildIndexInOrder(child, index);
        }
    }
    // The batch node itself has no quad.
    if (parent != static_cast<CCNode*>(this)) {
        static_cast<CCSprite*>(parent)->setAtlasIndex(index);
        ++index;
    }
    for (unsigned int i = 0; i < countOf(children); ++i) {
        CCSprite* child = spriteAt(children, i);
        if (child->getZOrder() >= 0) {
            index = rebuildIndexInOrder(child, index);
        }
    }
    return index;
}

// ------------------------------------------------------------ quads outside the tree

bool CCSpriteBatchNode::insertQuadFromSprite(CCSprite* sprite, unsigned int index)
{
    CCAssert(sprite != nullptr, "insertQuadFromSprite: the sprite is null");
    const unsigned int total = m_pobTextureAtlas->getTotalQuads();
    // The atlas inserts among the quads in use or right after them.
    if (index > total) {
        return false;
    }
    if (!reserveQuads(static_cast<unsigned long long>(total) + 1)) {
        return false;
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    m_pobTextureAtlas->insertQuad(&sprite->getQuad(), index);
    // The sprite is not entered in the child or descendant lists, so draw does not reach it
    // through them. Its quad is therefore computed at once, after batch node and index are set,
    // because the result is written to that slot.
    sprite->setDirty(true);
    sprite->updateTransform();
    return true;
}

bool CCSpriteBatchNode::updateQuadFromSprite(CCSprite* sprite, unsigned int index)
{
    CCAssert(sprite != nullptr, "updateQuadFromSprite: the sprite is null");
    // Makes room for the slot itself and for one quad more than are in use. Index 10 with 4 quads
    // in use needs 11; index 2 needs 5.
    const unsigned long long needed =
        std::max(static_cast<unsigned long long>(index) + 1,
                 static_cast<unsigned long long>(m_pobTextureAtlas->getTotalQuads()) + 1);
    if (!reserveQuads(needed)) {
        return false;
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    sprite->setDirty(true);
    // Writes the quad into the slot, counting it in use when needed.
    sprite->updateTransform();
    return true;
}

CCSpriteBatchNode* CCSpriteBatchNode::addSpriteWithoutQuad(CCSprite* child, unsigned int z, int aTag)
{
    CCAssert(child != nullptr, "addSpriteWithoutQuad: the sprite is null");
    // Here z serves both as atlas index and as z order.
    child->setAtlasIndex(z);
    unsigned int i = 0;
    // Keeps the descendant list ordered by atlas index; a sprite with an equal index ends up
    // behind the new one.
    while (i < m_pobDescendants->count() && spriteAt(m_pobDescendants, i)->getAtlasIndex() < z) {
        ++i;
    }
    m_pobDescendants->insertObject(child, i);
    // The base class method is called by name because this class's own addChild would append a
    // quad for the child.
    CCNode::addChild(child, static_cast<int>(z), aTag);
    // Clears the reorder flag so that the next visit does not renumber the sprites and overwrite
    // the index chosen by the caller.
    reorderBatch(false);
    return this;
}

} // namespace engine2d
