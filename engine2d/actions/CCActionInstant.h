// Instant actions: actions that finish in one step. Stepped once, they apply
// one effect to their target and report themselves done; inside a sequence,
// spawn or repeat they act when the composite updates them.
//
// The effects act on nodes (the flips on sprites). A target that is not a
// node, or not a sprite for the flips (the action protocol takes any engine
// object), is left alone, and a call-function action then hands its
// selector no node.
//
// The call-function actions call a member function of an engine object they
// keep alive (the selector target), or a script handler when a script engine
// is installed; without one the script handler is never called, copied or
// dropped. Main thread only.
#pragma once

#include "actions/CCAction.h"
#include "cocoa/CCGeometry.h"
#include "support/TypeInfo.h"

namespace engine2d {

class CCNode;

// Base of the instant actions: duration 0, done at once, stepped by calling
// update(1) whatever the delta.
class CCActionInstant : public CCFiniteTimeAction {
public:
    CCActionInstant();

    // A new CCActionInstant (or the zone's object) with the tag; owned by
    // the caller.
    CCObject* copyWithZone(CCZone* pZone) override;
    // Always true.
    bool isDone() override;
    // Calls update(1); dt is ignored.
    void step(float dt) override;
    // Nothing here; the subclasses apply their effect.
    void update(float time) override;
    // An autoreleased copy of this action (of its own class).
    CCFiniteTimeAction* reverse() override;
};

// Makes the target visible.
class CCShow : public CCActionInstant {
public:
    static CCShow* create();

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCHide.
    CCFiniteTimeAction* reverse() override;
};

// Hides the target.
class CCHide : public CCActionInstant {
public:
    static CCHide* create();

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCShow.
    CCFiniteTimeAction* reverse() override;
};

// Flips the target's visibility.
class CCToggleVisibility : public CCActionInstant {
public:
    static CCToggleVisibility* create();

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
};

// Removes the target from its parent, with or without cleaning it up
// (stopping its actions and scheduled calls).
class CCRemoveSelf : public CCActionInstant {
public:
    CCRemoveSelf();

    static CCRemoveSelf* create(bool isNeedCleanUp = true);
    bool init(bool isNeedCleanUp);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // Removes again, with the same cleanup flag.
    CCFiniteTimeAction* reverse() override;

    bool isNeedCleanUp() const { return m_bIsNeedCleanUp; }

protected:
    bool m_bIsNeedCleanUp;
};

// Sets the horizontal flip of a sprite target to the action's flag.
class CCFlipX : public CCActionInstant {
public:
    CCFlipX();

    static CCFlipX* create(bool x);
    // Stores the flag; true.
    bool initWithFlipX(bool x);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCFlipX with the opposite flag, whatever the sprite showed before.
    CCFlipX* reverse() override;

    bool getFlipX() const { return m_bFlipX; }

protected:
    bool m_bFlipX;
};

// Sets the vertical flip of a sprite target to the action's flag.
class CCFlipY : public CCActionInstant {
public:
    CCFlipY();

    static CCFlipY* create(bool y);
    // Stores the flag; true.
    bool initWithFlipY(bool y);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCFlipY with the opposite flag.
    CCFlipY* reverse() override;

    bool getFlipY() const { return m_bFlipY; }

protected:
    bool m_bFlipY;
};

// Moves the target to a position.
class CCPlace : public CCActionInstant {
public:
    static CCPlace* create(const CCPoint& pos);
    bool initWithPosition(const CCPoint& pos);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;

    const CCPoint& getPosition() const { return m_tPosition; }

protected:
    CCPoint m_tPosition;
};

// Calls a member function without arguments on the selector target, and
// the script handler (with no node) when one is set and a script engine is
// installed.
//
// Each call-function class keeps its selector in a field of its own
// signature; the selectors of the base classes stay null.
class CCCallFunc : public CCActionInstant {
public:
    CCCallFunc();
    // Drops the script handler (with a script engine) and releases the
    // selector target.
    ~CCCallFunc() override;

    // Null when the initialiser fails.
    static CCCallFunc* create(CCObject* pSelectorTarget, SEL_CallFunc selector);
    // An action that only calls the script handler.
    static CCCallFunc* create(int nHandler);

    // Retains the new selector target, releases the old one; true.
    virtual bool initWithTarget(CCObject* pSelectorTarget);
    // Runs the callback.
    virtual void execute();

    // Copies the selector target (one more reference, held by the copy), the
    // selector and, with a script engine, a handler of its own for a
    // positive script handler.
    CCObject* copyWithZone(CCZone* pZone) override;
    // Calls execute(); time is ignored.
    void update(float time) override;

    CCObject* getTargetCallback() const { return m_pSelectorTarget; }
    // As initWithTarget.
    void setTargetCallback(CCObject* pSelectorTarget) { initWithTarget(pSelectorTarget); }
    int getScriptHandler() const { return m_nScriptHandler; }

protected:
    // The action's target as a node, or null when it is not one.
    CCNode* targetNode() const;
    // The installed script engine's call-function event, when there is a
    // handler and an engine.
    void sendScriptEvent(CCNode* pNode);

    CCObject* m_pSelectorTarget; // retained; may be null
    int m_nScriptHandler;        // 0: none
    SEL_CallFunc m_pCallFunc;    // null: none
};

// Calls a member function with the action's target node.
class CCCallFuncN : public CCCallFunc, public TypeInfo {
public:
    CCCallFuncN();

    static CCCallFuncN* create(CCObject* pSelectorTarget, SEL_CallFuncN selector);
    static CCCallFuncN* create(int nHandler);

    using CCCallFunc::initWithTarget;
    // The id of the call-function family: the hash of CCCallFunc's type
    // name, computed once; the same for every call-function class.
    long getClassTypeInfo() override;
    virtual bool initWithTarget(CCObject* pSelectorTarget, SEL_CallFuncN selector);

    CCObject* copyWithZone(CCZone* pZone) override;
    // The selector with the target node, then the script handler with it.
    void execute() override;

protected:
    SEL_CallFuncN m_pCallFuncN; // null: none
};

// Calls a member function with the action's target node and a data pointer
// (the caller's). Never calls a script handler.
class CCCallFuncND : public CCCallFuncN {
public:
    CCCallFuncND();

    static CCCallFuncND* create(CCObject* pSelectorTarget, SEL_CallFuncND selector, void* d);

    using CCCallFuncN::initWithTarget;
    virtual bool initWithTarget(CCObject* pSelectorTarget, SEL_CallFuncND selector, void* d);

    CCObject* copyWithZone(CCZone* pZone) override;
    void execute() override;

    void* getData() const { return m_pData; }

protected:
    void* m_pData; // not owned
    SEL_CallFuncND m_pCallFuncND; // null: none
};

// Calls a member function with an object that the action keeps alive.
// Never calls a script handler.
class CCCallFuncO : public CCCallFunc, public TypeInfo {
public:
    CCCallFuncO();
    // Releases the object.
    ~CCCallFuncO() override;

    static CCCallFuncO* create(CCObject* pSelectorTarget, SEL_CallFuncO selector, CCObject* pObject);

    using CCCallFunc::initWithTarget;
    // Same id as the other call-function classes.
    long getClassTypeInfo() override;
    // Retains the new object and releases the one held before.
    virtual bool initWithTarget(CCObject* pSelectorTarget, SEL_CallFuncO selector, CCObject* pObject);

    CCObject* copyWithZone(CCZone* pZone) override;
    void execute() override;

    CCObject* getObject() const { return m_pObject; }

protected:
    CCObject* m_pObject; // retained; may be null
    SEL_CallFuncO m_pCallFuncO; // null: none
};

} // namespace engine2d
