// The base of everything in the engine's scene tree.
//
// A node has a position, a content size, an anchor point, scale, rotation
// and skew; a parent (not retained) and children (retained, kept in drawing
// order: by z order, equal z orders in order of arrival); a cached transform
// to its parent's space; and visit(), which the director calls on the
// running scene once per frame to draw the whole tree through the GL
// model-view matrix stack.
//
// Time: a node is running while it belongs to the running scene. Its
// per-frame update, selector timers and actions live on the director's
// scheduler and action manager; while the node is not running they exist but
// are paused, and cleanup() removes them. Entering (onEnter) marks the parent
// running before its children enter and resumes its own work after theirs;
// exiting pauses the parent's work before its children exit.
//
// The walks over the children (enter, exit, cleanup, visit) keep the child
// they call alive during the call and find their place again afterwards, so
// a callback may remove its own node or siblings, or add children.
//
// Coordinates are in points with y up; angles in degrees, positive values
// turning clockwise on screen. Main thread only.
#pragma once

#include "CCScheduler.h"
#include "cocoa/CCAffineTransform.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

namespace engine2d {

class CCAction;
class CCActionManager;
class CCArray;
class CCCamera;
class CCComponent;
class CCComponentContainer;
class CCGLProgram;
class CCGridBase;
class CCString;
class CCTouch;

// Tag of a node that has none.
inline constexpr int kCCNodeTagInvalid = -1;

class CCNode : public CCObject {
public:
    // Takes the director's scheduler and action manager.
    CCNode();
    // Releases what the node holds, removes its components, clears every
    // child's parent link and releases the children.
    ~CCNode() override;

    // A new autoreleased node; null when init fails.
    static CCNode* create();
    // "<CCNode | Tag = %d>", autoreleased.
    CCString* description();

    // The node's per-frame callback: runs its components' update.
    void update(float dt) override;
    virtual bool init();

    // Stores the z order and, with a parent, asks it to reorder this node.
    virtual void setZOrder(int zOrder);
    // Stores the z order and tells nobody.
    virtual void setZOrderValue(int zOrder);
    virtual int getZOrder();
    // GL z coordinate, applied when the node is drawn.
    virtual void setVertexZ(float vertexZ);
    virtual float getVertexZ();
    virtual void setScaleX(float fScaleX);
    virtual float getScaleX();
    virtual void setScaleY(float fScaleY);
    virtual float getScaleY();
    virtual void setScale(float scale);
    // Scale X.
    virtual float getScale();
    virtual void setScale(float fScaleX, float fScaleY);
    // Every position change reaches this one.
    virtual void setPosition(const CCPoint& position);
    virtual const CCPoint& getPosition();
    virtual void setPosition(float x, float y);
    virtual void getPosition(float* x, float* y);
    virtual void setPositionX(float x);
    virtual float getPositionX();
    virtual void setPositionY(float y);
    virtual float getPositionY();
    virtual void setSkewX(float fSkewX);
    virtual float getSkewX();
    virtual void setSkewY(float fSkewY);
    virtual float getSkewY();
    // Normalised; only a change (beyond the float epsilon) invalidates.
    virtual void setAnchorPoint(const CCPoint& anchorPoint);
    virtual const CCPoint& getAnchorPoint();
    virtual const CCPoint& getAnchorPointInPoints();
    virtual void setContentSize(const CCSize& contentSize);
    virtual const CCSize& getContentSize() const;
    virtual void setVisible(bool visible);
    virtual bool isVisible();
    // Sets rotation X and rotation Y.
    virtual void setRotation(float fRotation);
    // Rotation X.
    virtual float getRotation();
    virtual void setRotationX(float fRotaionX);
    virtual float getRotationX();
    virtual void setRotationY(float fRotationY);
    virtual float getRotationY();
    virtual void setOrderOfArrival(unsigned int uOrderOfArrival);
    virtual unsigned int getOrderOfArrival();
    virtual void setGLServerState(int glServerState);
    virtual int getGLServerState();
    // True: position places the node's bottom-left corner, not its anchor.
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition();

    // A null child, or one that already has a parent, ends the process: the
    // tree would be left inconsistent.
    virtual void addChild(CCNode* child);
    virtual void addChild(CCNode* child, int zOrder);
    virtual void addChild(CCNode* child, int zOrder, int tag);
    // The first child with the tag, or null.
    virtual CCNode* getChildByTag(int tag);
    // Null before the first child is added.
    virtual CCArray* getChildren();
    virtual unsigned int getChildrenCount() const;
    // Sets the link only; no reference is taken.
    virtual void setParent(CCNode* parent);
    virtual CCNode* getParent();
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(CCNode* child);
    // A node that is not a child is ignored.
    virtual void removeChild(CCNode* child, bool cleanup);
    virtual void removeChildByTag(int tag);
    virtual void removeChildByTag(int tag, bool cleanup);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // Gives the child the z order and the next order of arrival; the child
    // moves at the next sort.
    virtual void reorderChild(CCNode* child, int zOrder);
    // Stable sort by z order, then order of arrival (only when needed).
    virtual void sortAllChildren();

    virtual CCGridBase* getGrid();
    virtual void setGrid(CCGridBase* pGrid);
    virtual int getTag() const;
    virtual void setTag(int nTag);
    virtual void* getUserData();
    virtual void setUserData(void* pUserData);
    virtual CCObject* getUserObject();
    virtual void setUserObject(CCObject* pUserObject);
    virtual CCGLProgram* getShaderProgram();
    virtual void setShaderProgram(CCGLProgram* pShaderProgram);
    // Created on the first call; owned by the node.
    virtual CCCamera* getCamera();
    virtual bool isRunning();

    virtual void registerScriptHandler(int handler);
    virtual void unregisterScriptHandler();

    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    // Stops the node's actions and timers, then its children's.
    virtual void cleanup();

    // Draws the node itself; nothing here.
    virtual void draw();
    // Draws the node and its subtree: children of negative z order first,
    // then the node, then the others.
    virtual void visit();
    // The node's bounds in its parent's space.
    virtual CCRect boundingBox();

    // Setting another action manager or scheduler stops the node's actions
    // or timers on the old one.
    virtual void setActionManager(CCActionManager* actionManager);
    virtual CCActionManager* getActionManager();
    virtual void setScheduler(CCScheduler* scheduler);
    virtual CCScheduler* getScheduler();

    virtual void updateTransform();
    virtual CCAffineTransform nodeToParentTransform();
    virtual CCAffineTransform parentToNodeTransform();
    virtual CCAffineTransform nodeToWorldTransform();
    virtual CCAffineTransform worldToNodeTransform();

    virtual bool addComponent(CCComponent* pComponent);
    virtual bool removeComponent(const char* pName);
    virtual bool removeComponent(CCComponent* pComponent);
    virtual void removeAllComponents();
    CCComponent* getComponent(const char* pName) const;

    // Concatenated after the node's own transform at its next rebuild.
    void setAdditionalTransform(const CCAffineTransform& additionalTransform);

    // Multiplies the current GL matrix by the node's transform (with vertex
    // Z), applying the camera around the anchor when there is one.
    void transform();
    // The transforms of every ancestor, from the root down.
    void transformAncestors();

    CCPoint convertToNodeSpace(const CCPoint& worldPoint);
    CCPoint convertToWorldSpace(const CCPoint& nodePoint);
    CCPoint convertToNodeSpaceAR(const CCPoint& worldPoint);
    CCPoint convertToWorldSpaceAR(const CCPoint& nodePoint);
    // World space to window coordinates through the director.
    CCPoint convertToWindowSpace(const CCPoint& nodePoint);
    // The touch's location (GL coordinates through the director) in node
    // space, and counted from the anchor point.
    CCPoint convertTouchToNodeSpace(CCTouch* touch);
    CCPoint convertTouchToNodeSpaceAR(CCTouch* touch);

    // Lifecycle, scheduling and actions.
    void resumeSchedulerAndActions();
    void pauseSchedulerAndActions();

    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void scheduleUpdateWithPriorityScript(int nHandler, int priority);
    void unscheduleUpdate();
    void schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay);
    void schedule(SEL_SCHEDULE selector, float interval);
    void schedule(SEL_SCHEDULE selector);
    void scheduleOnce(SEL_SCHEDULE selector, float delay);
    // A null selector does nothing.
    void unschedule(SEL_SCHEDULE selector);
    // Every timer and the per-frame update.
    void unscheduleAllSelectors();

    // Starts the action on this node (paused while the node is not
    // running) and returns it. A null action ends the process.
    CCAction* runAction(CCAction* action);
    void stopAllActions();
    void stopAction(CCAction* action);
    void stopActionByTag(int tag);
    CCAction* getActionByTag(int tag);
    unsigned int numberOfRunningActions();

    int getScriptHandler() const { return m_nScriptHandler; }
    int getUpdateScriptHandler() const { return m_nUpdateScriptHandler; }

protected:
    // Sends a node event to the installed script engine, if the node was
    // built with one.
    void sendScriptNodeEvent(int nEvent);
    // Where a walk over the children goes on after calling the child that
    // was at index: behind the child when it is still there, else at index.
    unsigned int nextChildIndex(unsigned int index, CCNode* child) const;
    void childrenAlloc();
    void invalidateTransform()
    {
        m_bTransformDirty = true;
        m_bInverseDirty = true;
    }

    float m_fRotationX;
    float m_fRotationY;
    float m_fScaleX;
    float m_fScaleY;
    float m_fVertexZ;
    CCPoint m_obPosition;
    float m_fSkewX;
    float m_fSkewY;
    CCPoint m_obAnchorPointInPoints;
    CCPoint m_obAnchorPoint;
    CCSize m_obContentSize;
    CCAffineTransform m_sAdditionalTransform;
    CCAffineTransform m_sTransform;
    CCAffineTransform m_sInverse;
    CCCamera* m_pCamera;
    CCGridBase* m_pGrid;
    int m_nZOrder;
    CCArray* m_pChildren;
    CCNode* m_pParent;
    int m_nTag;
    void* m_pUserData;
    CCObject* m_pUserObject;
    CCGLProgram* m_pShaderProgram;
    int m_eGLServerState;
    unsigned int m_uOrderOfArrival;
    CCScheduler* m_pScheduler;
    CCActionManager* m_pActionManager;
    bool m_bRunning;
    bool m_bTransformDirty;
    bool m_bInverseDirty;
    bool m_bAdditionalTransformDirty;
    bool m_bVisible;
    bool m_bIgnoreAnchorPointForPosition;
    bool m_bReorderChildDirty;
    int m_nScriptHandler;
    int m_nUpdateScriptHandler;
    int m_eScriptType;
    CCComponentContainer* m_pComponentContainer;
};

} // namespace engine2d
