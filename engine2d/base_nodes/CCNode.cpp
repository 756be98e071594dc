// The node's data, child list, transforms and drawing walk. Its running
// state, scheduling, actions and components are in CCNodeLifecycle.cpp.
#include "base_nodes/CCNode.h"

#include "CCCamera.h"
#include "CCDirector.h"
#include "actions/CCActionManager.h"
#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCString.h"
#include "effects/CCGrid.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "script_support/CCScriptSupport.h"
#include "shaders/CCGLProgram.h"
#include "support/component/CCComponentContainer.h"
#include "touch_dispatcher/CCTouch.h"

#include <cmath>

namespace engine2d {

namespace {

// Order-of-arrival counter shared by all nodes.
unsigned int s_globalOrderOfArrival = 1;

// Degrees to radians, in single precision.
constexpr float kDegreesToRadians = 0.017453292f;

} // namespace

// A new node has unit scale, is visible and not running, and has no child array until the first
// addChild. Both matrix caches start dirty, so the first query computes them.
CCNode::CCNode()
    : m_fRotationX(0.0f), m_fRotationY(0.0f), m_fScaleX(1.0f), m_fScaleY(1.0f), m_fVertexZ(0.0f),
      m_obPosition(CCPointZero), m_fSkewX(0.0f), m_fSkewY(0.0f), m_obAnchorPointInPoints(CCPointZero),
      m_obAnchorPoint(CCPointZero), m_obContentSize(CCSizeZero),
      m_sAdditionalTransform(CCAffineTransformMakeIdentity()), m_sTransform(CCAffineTransformIdentity),
      m_sInverse(CCAffineTransformIdentity), m_pCamera(nullptr), m_pGrid(nullptr), m_nZOrder(0),
      m_pChildren(nullptr), m_pParent(nullptr), m_nTag(kCCNodeTagInvalid), m_pUserData(nullptr),
      m_pUserObject(nullptr), m_pShaderProgram(nullptr), m_eGLServerState(0), m_uOrderOfArrival(0),
      m_pScheduler(nullptr), m_pActionManager(nullptr), m_bRunning(false), m_bTransformDirty(true),
      m_bInverseDirty(true), m_bAdditionalTransformDirty(false), m_bVisible(true),
      m_bIgnoreAnchorPointForPosition(false), m_bReorderChildDirty(false), m_nScriptHandler(0),
      m_nUpdateScriptHandler(0), m_eScriptType(kScriptTypeNone), m_pComponentContainer(nullptr)
{
    CCDirector* director = CCDirector::sharedDirector();
    // The manager and scheduler belong to the director; the node takes its own reference to each
    // and gives it back in the destructor.
    m_pActionManager = director->getActionManager();
    CC_SAFE_RETAIN(m_pActionManager);
    m_pScheduler = director->getScheduler();
    CC_SAFE_RETAIN(m_pScheduler);

    CCScriptEngine* engine = CCScriptEngineManager::sharedManager()->getScriptEngine();
    // Without a script engine the node is marked as having no script type.
    m_eScriptType = engine ? engine->scriptType() : kScriptTypeNone;

    // The container receives this node as its owner, and the node deletes it in its destructor.
    m_pComponentContainer = new CCComponentContainer(this);
}

CCNode::~CCNode()
{
    unregisterScriptHandler();
    if (m_nUpdateScriptHandler) {
        if (CCScriptEngine* engine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
            engine->dropScriptHandler(m_nUpdateScriptHandler);
        }
    }

    // Components go first: removing them unschedules the node's update,
    // which needs the scheduler still held.
    m_pComponentContainer->removeAll();
    CC_SAFE_DELETE(m_pComponentContainer);

    CC_SAFE_RELEASE(m_pActionManager);
    CC_SAFE_RELEASE(m_pScheduler);
    CC_SAFE_RELEASE(m_pCamera);
    CC_SAFE_RELEASE(m_pGrid);
    CC_SAFE_RELEASE(m_pShaderProgram);
    CC_SAFE_RELEASE(m_pUserObject);

    // A child retained elsewhere outlives this node. Its parent pointer is cleared before the
    // array lets go of it, or it would point at freed memory.
    if (m_pChildren && m_pChildren->count() > 0) {
        CCObject* child;
        CCARRAY_FOREACH(m_pChildren, child)
        {
            CCNode* node = static_cast<CCNode*>(child);
            if (node) {
                node->setParent(nullptr);
            }
        }
    }
    CC_SAFE_RELEASE(m_pChildren);
}

CCNode* CCNode::create()
{
    CCNode* node = new CCNode();
    if (node->init()) {
        node->autorelease();
        return node;
    }
    // A node whose init fails was never autoreleased, so it is deleted directly.
    delete node;
    return nullptr;
}

bool CCNode::init()
{
    return true;
}

CCString* CCNode::description()
{
    return CCString::createWithFormat("<CCNode | Tag = %d>", m_nTag);
}

// --- plain accessors and setters ---------------------------------------

void CCNode::setZOrder(int zOrder)
{
    // Stored here so that a node without a parent keeps the value too. With a parent, reorderChild
    // also gives it a new arrival number, so even setting the same z moves it behind its equals in
    // the list and draws it last among them.
    setZOrderValue(zOrder);
    if (m_pParent) {
        m_pParent->reorderChild(this, zOrder);
    }
}

// Stores the number without telling the parent, so no new sort is requested. addChild and
// reorderChild mark the list themselves.
void CCNode::setZOrderValue(int zOrder) { m_nZOrder = zOrder; }
int CCNode::getZOrder() { return m_nZOrder; }
// No invalidation is needed, since transform() writes this value into the matrix afresh at each
// call.
void CCNode::setVertexZ(float vertexZ) { m_fVertexZ = vertexZ; }
float CCNode::getVertexZ() { return m_fVertexZ; }

void CCNode::setScaleX(float fScaleX)
{
    m_fScaleX = fScaleX;
    // The cached matrix contains the scale. Setters of values that enter it end this way, or
    // nodeToParentTransform could go on answering the old matrix.
    invalidateTransform();
}

float CCNode::getScaleX() { return m_fScaleX; }

void CCNode::setScaleY(float fScaleY)
{
    m_fScaleY = fScaleY;
    invalidateTransform();
}

float CCNode::getScaleY() { return m_fScaleY; }

void CCNode::setScale(float scale)
{
    m_fScaleX = m_fScaleY = scale;
    invalidateTransform();
}

// Answers the x scale alone, so it describes the node fully only while both scales are equal.
float CCNode::getScale() { return m_fScaleX; }

void CCNode::setScale(float fScaleX, float fScaleY)
{
    m_fScaleX = fScaleX;
    m_fScaleY = fScaleY;
    invalidateTransform();
}

void CCNode::setPosition(const CCPoint& position)
{
    m_obPosition = position;
    invalidateTransform();
}

const CCPoint& CCNode::getPosition() { return m_obPosition; }

// The coordinate setters go through the point version, which keeps the invalidation in one place.
void CCNode::setPosition(float x, float y) { setPosition(CCPoint(x, y)); }

void CCNode::getPosition(float* x, float* y)
{
    *x = m_obPosition.x;
    *y = m_obPosition.y;
}

void CCNode::setPositionX(float x) { setPosition(CCPoint(x, m_obPosition.y)); }
float CCNode::getPositionX() { return m_obPosition.x; }
void CCNode::setPositionY(float y) { setPosition(CCPoint(m_obPosition.x, y)); }
float CCNode::getPositionY() { return m_obPosition.y; }

void CCNode::setSkewX(float fSkewX)
{
    m_fSkewX = fSkewX;
    invalidateTransform();
}

float CCNode::getSkewX() { return m_fSkewX; }

void CCNode::setSkewY(float fSkewY)
{
    m_fSkewY = fSkewY;
    invalidateTransform();
}

float CCNode::getSkewY() { return m_fSkewY; }

void CCNode::setAnchorPoint(const CCPoint& point)
{
    if (!point.equals(m_obAnchorPoint)) {
        m_obAnchorPoint = point;
        // The anchor in points is the fraction times the content size: (0.5, 0.5) of 200 x 100 is
        // (100, 50). setContentSize repeats the product because it depends on both values.
        m_obAnchorPointInPoints =
            CCPoint(m_obContentSize.width * m_obAnchorPoint.x, m_obContentSize.height * m_obAnchorPoint.y);
        invalidateTransform();
    }
}

const CCPoint& CCNode::getAnchorPoint() { return m_obAnchorPoint; }
const CCPoint& CCNode::getAnchorPointInPoints() { return m_obAnchorPointInPoints; }

void CCNode::setContentSize(const CCSize& size)
{
    if (!size.equals(m_obContentSize)) {
        m_obContentSize = size;
        m_obAnchorPointInPoints =
            CCPoint(m_obContentSize.width * m_obAnchorPoint.x, m_obContentSize.height * m_obAnchorPoint.y);
        invalidateTransform();
    }
}

const CCSize& CCNode::getContentSize() const { return m_obContentSize; }
void CCNode::setVisible(bool visible) { m_bVisible = visible; }
bool CCNode::isVisible() { return m_bVisible; }

void CCNode::setRotation(float fRotation)
{
    m_fRotationX = m_fRotationY = fRotation;
    invalidateTransform();
}

// Answers the x angle alone; after separate setRotationX and setRotationY calls the y angle may
// differ.
float CCNode::getRotation() { return m_fRotationX; }

void CCNode::setRotationX(float fRotationX)
{
    m_fRotationX = fRotationX;
    invalidateTransform();
}

float CCNode::getRotationX() { return m_fRotationX; }

void CCNode::setRotationY(float fRotationY)
{
    m_fRotationY = fRotationY;
    invalidateTransform();
}

float CCNode::getRotationY() { return m_fRotationY; }
void CCNode::setOrderOfArrival(unsigned int uOrderOfArrival) { m_uOrderOfArrival = uOrderOfArrival; }
unsigned int CCNode::getOrderOfArrival() { return m_uOrderOfArrival; }
void CCNode::setGLServerState(int glServerState) { m_eGLServerState = glServerState; }
int CCNode::getGLServerState() { return m_eGLServerState; }

void CCNode::setIgnoreAnchorPointForPosition(bool newValue)
{
    if (newValue != m_bIgnoreAnchorPointForPosition) {
        m_bIgnoreAnchorPointForPosition = newValue;
        invalidateTransform();
    }
}

bool CCNode::isIgnoreAnchorPointForPosition() { return m_bIgnoreAnchorPointForPosition; }

CCGridBase* CCNode::getGrid() { return m_pGrid; }

void CCNode::setGrid(CCGridBase* pGrid)
{
    // Retaining before releasing lets the same grid be set again without being destroyed.
    CC_SAFE_RETAIN(pGrid);
    CC_SAFE_RELEASE(m_pGrid);
    m_pGrid = pGrid;
}

int CCNode::getTag() const { return m_nTag; }
void CCNode::setTag(int nTag) { m_nTag = nTag; }
void* CCNode::getUserData() { return m_pUserData; }
// A raw pointer the node neither retains nor frees, unlike the user object below, so its owner
// must keep it valid.
void CCNode::setUserData(void* pUserData) { m_pUserData = pUserData; }
CCObject* CCNode::getUserObject() { return m_pUserObject; }

void CCNode::setUserObject(CCObject* pUserObject)
{
    CC_SAFE_RETAIN(pUserObject);
    CC_SAFE_RELEASE(m_pUserObject);
    m_pUserObject = pUserObject;
}

CCGLProgram* CCNode::getShaderProgram() { return m_pShaderProgram; }

void CCNode::setShaderProgram(CCGLProgram* pShaderProgram)
{
    CC_SAFE_RETAIN(pShaderProgram);
    CC_SAFE_RELEASE(m_pShaderProgram);
    m_pShaderProgram = pShaderProgram;
}

CCCamera* CCNode::getCamera()
{
    // Made on first use. The node owns the camera and the caller only borrows the pointer.
    if (!m_pCamera) {
        m_pCamera = new CCCamera();
    }
    return m_pCamera;
}

bool CCNode::isRunning() { return m_bRunning; }

CCRect CCNode::boundingBox()
{
    // The rectangle starts in the node's own space and ends in the parent's, as the upright box
    // around the transformed corners. A 100 x 50 node turned by 90 degrees therefore gives a box
    // of 50 x 100.
    CCRect rect(0.0f, 0.0f, m_obContentSize.width, m_obContentSize.height);
    return CCRectApplyAffineTransform(rect, nodeToParentTransform());
}

void CCNode::setAdditionalTransform(const CCAffineTransform& additionalTransform)
{
    m_sAdditionalTransform = additionalTransform;
    m_bTransformDirty = true;
    m_bAdditionalTransformDirty = true;
}

// --- children -------------------------------------------------------------

void CCNode::childrenAlloc()
{
    // Owned outright (not autoreleased), so a node destroyed before the
    // end of the frame releases its children at once.
    m_pChildren = new CCArray(4);
}

void CCNode::addChild(CCNode* child, int zOrder, int tag)
{
    CCAssert(child != nullptr, "addChild: the child is null");
    // A node has one parent pointer, so it must be removed from its old parent before it is added
    // here.
    CCAssert(child->m_pParent == nullptr, "addChild: the child already has a parent");

    if (!m_pChildren) {
        childrenAlloc();
    }
    // Only marks the list; the sort waits until the next visit, so adding many children costs one
    // sort.
    m_bReorderChildDirty = true;
    m_pChildren->addObject(child);
    child->setZOrderValue(zOrder);
    child->m_nTag = tag;
    child->setParent(this);
    // The counter only grows, so the newest child sorts after siblings of equal z.
    child->setOrderOfArrival(s_globalOrderOfArrival++);

    // A child added to a running parent is entered at once. This comes after the list, parent and
    // order are set, so its callbacks see a complete tree.
    if (m_bRunning) {
        // The child's own callbacks may remove it again.
        child->retain();
        child->onEnter();
        child->onEnterTransitionDidFinish();
        child->release();
    }
}

void CCNode::addChild(CCNode* child, int zOrder)
{
    CCAssert(child != nullptr, "addChild: the child is null");
    // Keeps the tag the child already carries.
    addChild(child, zOrder, child->m_nTag);
}

void CCNode::addChild(CCNode* child)
{
    CCAssert(child != nullptr, "addChild: the child is null");
    addChild(child, child->m_nZOrder, child->m_nTag);
}

// Looks at direct children only and answers the first match in list order. With duplicate tags the
// answer can change once the list is sorted.
CCNode* CCNode::getChildByTag(int aTag)
{
    if (m_pChildren) {
        CCObject* child;
        CCARRAY_FOREACH(m_pChildren, child)
        {
            CCNode* node = static_cast<CCNode*>(child);
            if (node && node->m_nTag == aTag) {
                return node;
            }
        }
    }
    return nullptr;
}

// Null until the first child is added, and still owned by the node.
CCArray* CCNode::getChildren() { return m_pChildren; }

unsigned int CCNode::getChildrenCount() const
{
    return m_pChildren ? m_pChildren->count() : 0;
}

// The parent is not retained: it already retains the child through its array, and a reference back
// would keep both alive for ever.
void CCNode::setParent(CCNode* parent) { m_pParent = parent; }
CCNode* CCNode::getParent() { return m_pParent; }

void CCNode::removeFromParent()
{
    removeFromParentAndCleanup(true);
}

void CCNode::removeFromParentAndCleanup(bool cleanup)
{
    // The parent may hold the last reference, in which case this node is destroyed during the call
    // and must not be used afterwards.
    if (m_pParent) {
        m_pParent->removeChild(this, cleanup);
    }
}

void CCNode::removeChild(CCNode* child)
{
    removeChild(child, true);
}

void CCNode::removeChild(CCNode* child, bool cleanup)
{
    // A node that is not a direct child is ignored, so its callbacks do not run.
    if (!m_pChildren || !child || !m_pChildren->containsObject(child)) {
        return;
    }
    // Kept alive through its callbacks, which may remove it themselves.
    child->retain();
    if (m_bRunning) {
        // Exit and cleanup run while the child is still in the list with its parent set, so its
        // callbacks can still reach the parent.
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    // Checked again because a callback may have removed the child or added it to another node,
    // whose parent pointer must then stay as it is.
    if (child->m_pParent == this && m_pChildren->containsObject(child)) {
        child->setParent(nullptr);
        m_pChildren->removeObject(child);
    }
    child->release();
}

void CCNode::removeChildByTag(int tag)
{
    removeChildByTag(tag, true);
}

// Removes one child at most, even if several share the tag; an unknown tag does nothing.
void CCNode::removeChildByTag(int tag, bool cleanup)
{
    CCNode* child = getChildByTag(tag);
    if (child) {
        removeChild(child, cleanup);
    }
}

void CCNode::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void CCNode::removeAllChildrenWithCleanup(bool cleanup)
{
    if (!m_pChildren || m_pChildren->count() == 0) {
        return;
    }
    for (unsigned int i = 0; i < m_pChildren->count();) {
        CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
        // Held so that the pointer stays valid for nextChildIndex even if a callback removed the
        // child.
        child->retain();
        if (m_bRunning) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) {
            child->cleanup();
        }
        // The null parent also serves as the mark by which the second pass recognises the children
        // to remove.
        child->setParent(nullptr);
        i = nextChildIndex(i, child);
        child->release();
    }
    // Children a callback added meanwhile went through none of the above:
    // only the children taken through it leave.
    for (unsigned int i = m_pChildren->count(); i > 0; --i) {
        // Walking from the end means a removal shifts only entries that were already looked at.
        CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i - 1));
        if (child->m_pParent == nullptr) {
            m_pChildren->removeObjectAtIndex(i - 1);
        }
    }
}

void CCNode::reorderChild(CCNode* child, int zOrder)
{
    m_bReorderChildDirty = true;
    // A fresh number puts the child last among equals: with A at 5 and B at 6 on the same z,
    // reordering A gives it 7 and the order becomes B, A.
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    child->setZOrderValue(zOrder);
}

void CCNode::sortAllChildren()
{
    // An unchanged list is left alone, which makes calling this on every visit cheap.
    if (!m_bReorderChildDirty || !m_pChildren) {
        return;
    }
    const int length = static_cast<int>(m_pChildren->data->count);
    // The pointers are moved inside the array's own storage. Each one is kept exactly once, so no
    // reference counts need to change.
    CCNode** x = reinterpret_cast<CCNode**>(m_pChildren->data->items);
    // Insertion sort: quick for lists that are nearly in order, and stable.
    for (int i = 1; i < length; ++i) {
        // Larger entries shift right until this one fits. For z values 2, 0, 1 the list becomes 0,
        // 2, 1 and then 0, 1, 2.
        CCNode* tempItem = x[i];
        int j = i - 1;
        while (j >= 0 && (tempItem->m_nZOrder < x[j]->m_nZOrder ||
                          (tempItem->m_nZOrder == x[j]->m_nZOrder &&
                           tempItem->m_uOrderOfArrival < x[j]->m_uOrderOfArrival))) {
            x[j + 1] = x[j];
            --j;
        }
        x[j + 1] = tempItem;
    }
    m_bReorderChildDirty = false;
}

// Finds where a loop goes on after a child's callback may have changed the list. If the child sat
// at 2 and an earlier entry was removed, it is now at 1 and the answer is 2. If the child itself
// is gone, its successor has moved into its slot, so the index stays.
unsigned int CCNode::nextChildIndex(unsigned int index, CCNode* child) const
{
    if (!m_pChildren) {
        return index;
    }
    // The usual case, an unchanged position, is answered without searching the list.
    if (index < m_pChildren->count() && m_pChildren->data->items[index] == child) {
        return index + 1;
    }
    const unsigned int now = m_pChildren->indexOfObject(child);
    return now != CC_INVALID_INDEX ? now + 1 : index;
}

// --- drawing ------------------------------------------------------------

void CCNode::draw() {}

void CCNode::visit()
{
    // A hidden node hides its whole subtree, because its children are visited only from here.
    if (!m_bVisible) {
        return;
    }
    // Paired with the pop at the end. Children multiply onto this node's matrix, and the pop keeps
    // it from reaching siblings.
    kmGLPushMatrix();

    // Called before the node's own transform, while afterDraw follows the last child, so the grid
    // encloses everything drawn in between.
    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->beforeDraw();
    }

    transform();

    if (m_pChildren && m_pChildren->count() > 0) {
        // Must come before the loops, as the split between back and front relies on ascending z.
        sortAllChildren();
        unsigned int i = 0;
        // Children behind the node.
        while (i < m_pChildren->count()) {
            CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
            // The first child with z 0 or more ends this group. For z -1, 0 and 3 the order is the
            // -1 child, the node itself, then 0 and 3.
            if (!child || child->m_nZOrder >= 0) {
                break;
            }
            // Keeps the child valid until its position has been looked up, even if drawing it
            // removes it from the list.
            child->retain();
            child->visit();
            i = nextChildIndex(i, child);
            child->release();
        }
        draw();
        // The rest in front of it.
        while (i < m_pChildren->count()) {
            // The index carries on from the first loop, so children already drawn are not visited
            // twice.
            CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
            child->retain();
            child->visit();
            i = nextChildIndex(i, child);
            child->release();
        }
    } else {
        draw();
    }

    // By now the parent's list holds the sorted order. Visited siblings tie at 0 and the stable
    // sort keeps their places, while a newly added one has a higher number and goes after them.
    m_uOrderOfArrival = 0;

    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->afterDraw(this);
    }

    kmGLPopMatrix();
}

void CCNode::transform()
{
    kmMat4 transfrom4x4;
    CCAffineTransform tmpAffine = nodeToParentTransform();
    CGAffineToGL(&tmpAffine, transfrom4x4.mat);
    // The affine matrix is flat, so depth goes in separately: element 14 is the z translation of a
    // column-major 4 x 4 matrix.
    transfrom4x4.mat[14] = m_fVertexZ;
    kmGLMultMatrix(&transfrom4x4);

    // The camera is not applied here while the node's grid is active.
    if (m_pCamera && !(m_pGrid && m_pGrid->isActive())) {
        const bool translate = m_obAnchorPointInPoints.x != 0.0f || m_obAnchorPointInPoints.y != 0.0f;
        if (translate) {
            // Moves the origin to the anchor so the camera acts around it; the opposite move
            // afterwards restores the origin.
            kmGLTranslatef(m_obAnchorPointInPoints.x, m_obAnchorPointInPoints.y, 0.0f);
        }
        m_pCamera->locate();
        if (translate) {
            kmGLTranslatef(-m_obAnchorPointInPoints.x, -m_obAnchorPointInPoints.y, 0.0f);
        }
    }
}

void CCNode::transformAncestors()
{
    if (m_pParent) {
        // Recursing first applies the outermost ancestor first, the order in which visit would
        // nest them. This node's own transform is not included.
        m_pParent->transformAncestors();
        m_pParent->transform();
    }
}

// The node does nothing for itself and only passes the call down, using the same guarded loop as
// visit so that the list may change on the way.
void CCNode::updateTransform()
{
    if (m_pChildren) {
        for (unsigned int i = 0; i < m_pChildren->count();) {
            CCNode* child = static_cast<CCNode*>(m_pChildren->objectAtIndex(i));
            child->retain();
            child->updateTransform();
            i = nextChildIndex(i, child);
            child->release();
        }
    }
}

// --- transforms ---------------------------------------------------------

CCAffineTransform CCNode::nodeToParentTransform()
{
    // The matrix is rebuilt only after a change; otherwise the cached one is answered.
    if (m_bTransformDirty) {
        float x = m_obPosition.x;
        float y = m_obPosition.y;
        if (m_bIgnoreAnchorPointForPosition) {
            // Makes the position mean the lower left corner of the unscaled, unrotated node. The
            // anchor is still subtracted below, so scaling and rotation keep turning around it.
            x += m_obAnchorPointInPoints.x;
            y += m_obAnchorPointInPoints.y;
        }

        float cx = 1.0f, sx = 0.0f, cy = 1.0f, sy = 0.0f;
        // Skips the trigonometry for unrotated nodes, for which the defaults above already form
        // the identity.
        if (m_fRotationX != 0.0f || m_fRotationY != 0.0f) {
            // The angle is negated because positive rotation is clockwise here, while the matrix
            // formulas turn counterclockwise.
            const float radiansX = -(m_fRotationX * kDegreesToRadians);
            const float radiansY = -(m_fRotationY * kDegreesToRadians);
            cx = std::cos(radiansX);
            sx = std::sin(radiansX);
            cy = std::cos(radiansY);
            sy = std::sin(radiansY);
        }

        const bool needsSkewMatrix = m_fSkewX != 0.0f || m_fSkewY != 0.0f;

        // With no skew the anchor is folded into the translation here; with
        // skew it is applied after the skew below.
        if (!needsSkewMatrix && !m_obAnchorPointInPoints.equals(CCPointZero)) {
            // Places the anchor exactly on the position. With position 100, anchor 50, scale 2 and
            // no rotation, x becomes 100 - 50 * 2 = 0, and the anchor point maps to 50 * 2 + 0 =
            // 100.
            x += cy * -m_obAnchorPointInPoints.x * m_fScaleX + -sx * -m_obAnchorPointInPoints.y * m_fScaleY;
            y += sy * -m_obAnchorPointInPoints.x * m_fScaleX + cx * -m_obAnchorPointInPoints.y * m_fScaleY;
        }

        // The y angle turns the node's x axis and the x angle its y axis, so equal angles give a
        // plain rotation and unequal ones slant the node.
        m_sTransform = CCAffineTransformMake(cy * m_fScaleX, sy * m_fScaleX, -sx * m_fScaleY, cx * m_fScaleY, x, y);

        if (needsSkewMatrix) {
            // Skew x moves points sideways in proportion to their height: at 45 degrees the
            // tangent is 1, so (0, 10) becomes (10, 10).
            CCAffineTransform skewMatrix =
                CCAffineTransformMake(1.0f, std::tan(m_fSkewY * kDegreesToRadians),
                                      std::tan(m_fSkewX * kDegreesToRadians), 1.0f, 0.0f, 0.0f);
            // The skew stands first in the product, so points are skewed before they are scaled,
            // rotated and moved.
            m_sTransform = CCAffineTransformConcat(skewMatrix, m_sTransform);
            if (!m_obAnchorPointInPoints.equals(CCPointZero)) {
                // This translation acts on points before the skew, in the node's own coordinates,
                // so the anchor stays on the position even when skewed.
                m_sTransform =
                    CCAffineTransformTranslate(m_sTransform, -m_obAnchorPointInPoints.x, -m_obAnchorPointInPoints.y);
            }
        }

        if (m_bAdditionalTransformDirty) {
            // Standing second in the product, the additional transform acts after the node's own,
            // in the parent's coordinates.
            m_sTransform = CCAffineTransformConcat(m_sTransform, m_sAdditionalTransform);
            m_bAdditionalTransformDirty = false;
        }
        m_bTransformDirty = false;
    }
    return m_sTransform;
}

CCAffineTransform CCNode::parentToNodeTransform()
{
    // The inverse has its own flag, so it is computed only when asked for and not on every change
    // of the matrix.
    if (m_bInverseDirty) {
        m_sInverse = CCAffineTransformInvert(nodeToParentTransform());
        m_bInverseDirty = false;
    }
    return m_sInverse;
}

CCAffineTransform CCNode::nodeToWorldTransform()
{
    CCAffineTransform t = nodeToParentTransform();
    // Each parent is appended on the right, so points pass from the node outwards. A node at (10,
    // 0) in a parent at (100, 50) has its origin at (110, 50) in the world when neither is rotated
    // or scaled.
    for (CCNode* p = m_pParent; p != nullptr; p = p->getParent()) {
        t = CCAffineTransformConcat(t, p->nodeToParentTransform());
    }
    return t;
}

CCAffineTransform CCNode::worldToNodeTransform()
{
    // Computed anew at each call, since a change in an ancestor does not reach this node's own
    // caches. A zero scale anywhere in the chain leaves the matrix without an inverse.
    return CCAffineTransformInvert(nodeToWorldTransform());
}

CCPoint CCNode::convertToNodeSpace(const CCPoint& worldPoint)
{
    return CCPointApplyAffineTransform(worldPoint, worldToNodeTransform());
}

CCPoint CCNode::convertToWorldSpace(const CCPoint& nodePoint)
{
    return CCPointApplyAffineTransform(nodePoint, nodeToWorldTransform());
}

CCPoint CCNode::convertToNodeSpaceAR(const CCPoint& worldPoint)
{
    // Measures from the anchor instead of the lower left corner: with the anchor at (50, 50), the
    // node point (60, 70) becomes (10, 20).
    return convertToNodeSpace(worldPoint) - m_obAnchorPointInPoints;
}

CCPoint CCNode::convertToWorldSpaceAR(const CCPoint& nodePoint)
{
    // The anchor is added before the transform because it is given in the node's own coordinates.
    return convertToWorldSpace(nodePoint + m_obAnchorPointInPoints);
}

CCPoint CCNode::convertToWindowSpace(const CCPoint& nodePoint)
{
    // Goes through world space first, and the director then converts that point to UI coordinates.
    return CCDirector::sharedDirector()->convertToUI(convertToWorldSpace(nodePoint));
}

CCPoint CCNode::convertTouchToNodeSpace(CCTouch* touch)
{
    CCAssert(touch != nullptr, "convertTouchToNodeSpace: the touch is null");
    return convertToNodeSpace(touch->getLocation());
}

CCPoint CCNode::convertTouchToNodeSpaceAR(CCTouch* touch)
{
    CCAssert(touch != nullptr, "convertTouchToNodeSpaceAR: the touch is null");
    return convertToNodeSpaceAR(touch->getLocation());
}

} // namespace engine2d
