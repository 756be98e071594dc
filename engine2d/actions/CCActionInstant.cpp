/*
 * Puts the whole effect of an action in update(): step() passes a fixed 1, while a composite calls
 * update() directly, and both reach the same code. The effects ignore the time they are given, so
 * a second update() applies them again, even one with time 0 such as CCSequence sends when it
 * rewinds. Node and sprite effects cast the target at that moment and skip one of the wrong type.
 * In the call-function family update() leads to the virtual execute(), which uses the selector
 * target retained at initialisation. The inherited reverse() relies on the class's own
 * copyWithZone.
 */
#include "actions/CCActionInstant.h"

#include "base_nodes/CCNode.h"
#include "ccMacros.h"
#include "cocoa/CCCopying.h"
#include "script_support/CCScriptSupport.h"
#include "sprite_nodes/CCSprite.h"

#include <typeinfo>

namespace engine2d {

namespace {

CCNode* asNode(CCObject* pTarget)
{
    // A null target also casts to null, so a missing target and one that is not a node take the
    // same path in the callers.
    return dynamic_cast<CCNode*>(pTarget);
}

// May return null when no engine is installed, so the callers test the result before using it.
CCScriptEngine* scriptEngine()
{
    return CCScriptEngineManager::sharedManager()->getScriptEngine();
}

// Calls a selector on its object when both are there.
template <typename SEL, typename... Args>
void callSelector(CCObject* pSelectorTarget, SEL selector, Args... args)
{
    // The call goes through the CCObject pointer with no check of the object's class: a selector
    // cast from a subclass needs an object of that subclass.
    if (selector && pSelectorTarget) {
        (pSelectorTarget->*selector)(args...);
    }
}

} // namespace

// ---- CCActionInstant ----

CCActionInstant::CCActionInstant() = default;

CCObject* CCActionInstant::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCActionInstant* pRet = copyObjectFromZone<CCActionInstant>(pZone, pNewZone);
    CCFiniteTimeAction::copyWithZone(pZone);
    // A zone handed back in pNewZone is needed only while copying; the copy itself outlives it and
    // goes to the caller.
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

// True even before the first step, so a runner has to step first and ask afterwards.
// CCSequence::update relies on it to avoid running an instant action again on later frames.
bool CCActionInstant::isDone()
{
    return true;
}

void CCActionInstant::step(float dt)
{
    CC_UNUSED_PARAM(dt);
    update(1.0f);
}

void CCActionInstant::update(float time)
{
    CC_UNUSED_PARAM(time);
}

// copy() gives a reference owned by the caller, which autorelease passes to the pool. A subclass
// that inherits this needs its own copyWithZone; otherwise its reverse would be a plain
// CCActionInstant without effect.
CCFiniteTimeAction* CCActionInstant::reverse()
{
    CCObject* pCopy = copy();
    pCopy->autorelease();
    return static_cast<CCFiniteTimeAction*>(pCopy);
}

// ---- CCShow, CCHide, CCToggleVisibility ----

CCShow* CCShow::create()
{
    CCShow* pRet = new CCShow();
    pRet->autorelease();
    return pRet;
}

CCObject* CCShow::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCShow* pRet = copyObjectFromZone<CCShow>(pZone, pNewZone);
    CCActionInstant::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCShow::update(float time)
{
    CC_UNUSED_PARAM(time);
    if (CCNode* node = asNode(m_pTarget)) {
        node->setVisible(true);
    }
}

// The reverse does not remember the earlier state: a node that was visible before the show is
// hidden by the reverse.
CCFiniteTimeAction* CCShow::reverse()
{
    return CCHide::create();
}

CCHide* CCHide::create()
{
    CCHide* pRet = new CCHide();
    pRet->autorelease();
    return pRet;
}

CCObject* CCHide::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCHide* pRet = copyObjectFromZone<CCHide>(pZone, pNewZone);
    CCActionInstant::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCHide::update(float time)
{
    CC_UNUSED_PARAM(time);
    if (CCNode* node = asNode(m_pTarget)) {
        node->setVisible(false);
    }
}

CCFiniteTimeAction* CCHide::reverse()
{
    return CCShow::create();
}

CCToggleVisibility* CCToggleVisibility::create()
{
    CCToggleVisibility* pRet = new CCToggleVisibility();
    pRet->autorelease();
    return pRet;
}

CCObject* CCToggleVisibility::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCToggleVisibility* pRet = copyObjectFromZone<CCToggleVisibility>(pZone, pNewZone);
    CCActionInstant::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

// The result depends on the current state, so two updates cancel out: visible, hidden, visible.
// That is why the inherited reverse, a plain copy, undoes one toggle.
void CCToggleVisibility::update(float time)
{
    CC_UNUSED_PARAM(time);
    if (CCNode* node = asNode(m_pTarget)) {
        node->setVisible(!node->isVisible());
    }
}

// ---- CCRemoveSelf ----

CCRemoveSelf::CCRemoveSelf() : m_bIsNeedCleanUp(false) {}

CCRemoveSelf* CCRemoveSelf::create(bool isNeedCleanUp)
{
    CCRemoveSelf* pRet = new CCRemoveSelf();
    if (pRet->init(isNeedCleanUp)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCRemoveSelf::init(bool isNeedCleanUp)
{
    m_bIsNeedCleanUp = isNeedCleanUp;
    return true;
}

CCObject* CCRemoveSelf::copyWithZone(CCZone* pZone)
{
    // The lambda carries this class's own field into the copy. A field added to the class has to
    // be set here too, or copies lose it.
    return copyThroughZone<CCRemoveSelf, CCActionInstant>(pZone, [this](CCRemoveSelf* pRet) {
        pRet->init(m_bIsNeedCleanUp);
    });
}

void CCRemoveSelf::update(float time)
{
    CC_UNUSED_PARAM(time);
    // With clean-up this stops the node's actions, this one among them; the
    // action manager keeps a stepped action alive until its step returns.
    if (CCNode* node = asNode(m_pTarget)) {
        // Keep this as the last statement: the removal can release the last reference to the node,
        // so the node must not be used afterwards.
        node->removeFromParentAndCleanup(m_bIsNeedCleanUp);
    }
}

// Does not put the node back; the node's old parent is not recorded.
CCFiniteTimeAction* CCRemoveSelf::reverse()
{
    return CCRemoveSelf::create(m_bIsNeedCleanUp);
}

// ---- CCFlipX, CCFlipY ----

CCFlipX::CCFlipX() : m_bFlipX(false) {}

CCFlipX* CCFlipX::create(bool x)
{
    CCFlipX* pRet = new CCFlipX();
    if (pRet->initWithFlipX(x)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCFlipX::initWithFlipX(bool x)
{
    m_bFlipX = x;
    return true;
}

CCObject* CCFlipX::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCFlipX, CCActionInstant>(pZone, [this](CCFlipX* pRet) {
        pRet->initWithFlipX(m_bFlipX);
    });
}

void CCFlipX::update(float time)
{
    CC_UNUSED_PARAM(time);
    if (CCSprite* sprite = dynamic_cast<CCSprite*>(m_pTarget)) {
        sprite->setFlipX(m_bFlipX);
    }
}

// Negates the stored flag, not the sprite's state: the reverse of CCFlipX(true) sets false, so a
// sprite that was already flipped ends up unflipped.
CCFlipX* CCFlipX::reverse()
{
    return CCFlipX::create(!m_bFlipX);
}

CCFlipY::CCFlipY() : m_bFlipY(false) {}

CCFlipY* CCFlipY::create(bool y)
{
    CCFlipY* pRet = new CCFlipY();
    if (pRet->initWithFlipY(y)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCFlipY::initWithFlipY(bool y)
{
    m_bFlipY = y;
    return true;
}

CCObject* CCFlipY::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCFlipY, CCActionInstant>(pZone, [this](CCFlipY* pRet) {
        pRet->initWithFlipY(m_bFlipY);
    });
}

void CCFlipY::update(float time)
{
    CC_UNUSED_PARAM(time);
    if (CCSprite* sprite = dynamic_cast<CCSprite*>(m_pTarget)) {
        sprite->setFlipY(m_bFlipY);
    }
}

CCFlipY* CCFlipY::reverse()
{
    return CCFlipY::create(!m_bFlipY);
}

// ---- CCPlace ----

CCPlace* CCPlace::create(const CCPoint& pos)
{
    CCPlace* pRet = new CCPlace();
    if (pRet->initWithPosition(pos)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCPlace::initWithPosition(const CCPoint& pos)
{
    m_tPosition = pos;
    return true;
}

// The inherited reverse is such a copy, so reversing a place at (10, 20) sets (10, 20) again and
// does not return the node to where it was.
CCObject* CCPlace::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCPlace, CCActionInstant>(pZone, [this](CCPlace* pRet) {
        pRet->initWithPosition(m_tPosition);
    });
}

void CCPlace::update(float time)
{
    CC_UNUSED_PARAM(time);
    if (CCNode* node = asNode(m_pTarget)) {
        node->setPosition(m_tPosition);
    }
}

// ---- CCCallFunc ----

CCCallFunc::CCCallFunc() : m_pSelectorTarget(nullptr), m_nScriptHandler(0), m_pCallFunc(nullptr) {}

// The action drops its handler itself, which is why copyWithZone requests a separate one instead
// of sharing the number.
CCCallFunc::~CCCallFunc()
{
    if (m_nScriptHandler != 0) {
        if (CCScriptEngine* engine = scriptEngine()) {
            engine->dropScriptHandler(m_nScriptHandler);
        }
    }
    CC_SAFE_RELEASE(m_pSelectorTarget);
}

CCCallFunc* CCCallFunc::create(CCObject* pSelectorTarget, SEL_CallFunc selector)
{
    CCCallFunc* pRet = new CCCallFunc();
    if (pRet->initWithTarget(pSelectorTarget)) {
        // initWithTarget takes only the object, so the selector is stored separately.
        pRet->m_pCallFunc = selector;
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

// The action takes over the handler and drops it on destruction, so the same number should not be
// given to two actions.
CCCallFunc* CCCallFunc::create(int nHandler)
{
    CCCallFunc* pRet = new CCCallFunc();
    pRet->m_nScriptHandler = nHandler;
    pRet->autorelease();
    return pRet;
}

// Retaining before releasing keeps the object alive when it is set again. If the object in turn
// retains this action, neither is freed until one lets go of the other.
bool CCCallFunc::initWithTarget(CCObject* pSelectorTarget)
{
    CC_SAFE_RETAIN(pSelectorTarget);
    CC_SAFE_RELEASE(m_pSelectorTarget);
    m_pSelectorTarget = pSelectorTarget;
    return true;
}

CCObject* CCCallFunc::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCCallFunc* pRet = copyObjectFromZone<CCCallFunc>(pZone, pNewZone);
    CCActionInstant::copyWithZone(pZone);
    pRet->initWithTarget(m_pSelectorTarget);
    pRet->m_pCallFunc = m_pCallFunc;
    // The copy gets a handler of its own, which it drops when it goes.
    if (m_nScriptHandler > 0) {
        // Without an engine the new copy keeps handler 0 and stays silent even if an engine is
        // installed later.
        if (CCScriptEngine* engine = scriptEngine()) {
            pRet->m_nScriptHandler = engine->copyScriptHandler(m_nScriptHandler);
        }
    }
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

// Subclasses change what is called by overriding execute(), not this method.
void CCCallFunc::update(float time)
{
    CC_UNUSED_PARAM(time);
    execute();
}

void CCCallFunc::execute()
{
    // A selector without an object to call it on is skipped.
    callSelector(m_pSelectorTarget, m_pCallFunc);
    sendScriptEvent(nullptr);
}

CCNode* CCCallFunc::targetNode() const
{
    return asNode(m_pTarget);
}

void CCCallFunc::sendScriptEvent(CCNode* pNode)
{
    if (m_nScriptHandler != 0) {
        if (CCScriptEngine* engine = scriptEngine()) {
            // The engine receives the action itself rather than the handler number.
            engine->sendCallFuncEvent(this, pNode);
        }
    }
}

// ---- CCCallFuncN ----

CCCallFuncN::CCCallFuncN() : m_pCallFuncN(nullptr) {}

CCCallFuncN* CCCallFuncN::create(CCObject* pSelectorTarget, SEL_CallFuncN selector)
{
    CCCallFuncN* pRet = new CCCallFuncN();
    if (pRet->initWithTarget(pSelectorTarget, selector)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

// The selector stays null, so execute() skips it and only sends the script event with the node.
CCCallFuncN* CCCallFuncN::create(int nHandler)
{
    CCCallFuncN* pRet = new CCCallFuncN();
    pRet->m_nScriptHandler = nHandler;
    pRet->autorelease();
    return pRet;
}

long CCCallFuncN::getClassTypeInfo()
{
    // A function-local static: computed once, even under concurrent first
    // calls.
    static const long id = static_cast<long>(getHashCodeByString(typeid(CCCallFunc).name()));
    return id;
}

// setTargetCallback later replaces the object but keeps this selector, so the new object must be
// of a class that has that function.
bool CCCallFuncN::initWithTarget(CCObject* pSelectorTarget, SEL_CallFuncN selector)
{
    if (!CCCallFunc::initWithTarget(pSelectorTarget)) {
        return false;
    }
    m_pCallFuncN = selector;
    return true;
}

CCObject* CCCallFuncN::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCCallFuncN, CCCallFunc>(pZone, [this](CCCallFuncN* pRet) {
        pRet->initWithTarget(m_pSelectorTarget, m_pCallFuncN);
    });
}

// Replaces the base version, so a selector in m_pCallFunc is not called. The node is null when the
// target is not a node, and the selector is still called with it.
void CCCallFuncN::execute()
{
    CCNode* node = targetNode();
    callSelector(m_pSelectorTarget, m_pCallFuncN, node);
    sendScriptEvent(node);
}

// ---- CCCallFuncND ----

CCCallFuncND::CCCallFuncND() : m_pData(nullptr), m_pCallFuncND(nullptr) {}

CCCallFuncND* CCCallFuncND::create(CCObject* pSelectorTarget, SEL_CallFuncND selector, void* d)
{
    CCCallFuncND* pRet = new CCCallFuncND();
    if (pRet->initWithTarget(pSelectorTarget, selector, d)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCCallFuncND::initWithTarget(CCObject* pSelectorTarget, SEL_CallFuncND selector, void* d)
{
    if (!CCCallFunc::initWithTarget(pSelectorTarget)) {
        return false;
    }
    // Only the pointer is stored, and copies share it, so the data must stay valid until the last
    // of them has run.
    m_pData = d;
    m_pCallFuncND = selector;
    return true;
}

CCObject* CCCallFuncND::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCCallFuncND, CCCallFunc>(pZone, [this](CCCallFuncND* pRet) {
        pRet->initWithTarget(m_pSelectorTarget, m_pCallFuncND, m_pData);
    });
}

// Uses only this class's selector; one stored through an inherited initialiser is not called.
void CCCallFuncND::execute()
{
    callSelector(m_pSelectorTarget, m_pCallFuncND, targetNode(), m_pData);
}

// ---- CCCallFuncO ----

CCCallFuncO::CCCallFuncO() : m_pObject(nullptr), m_pCallFuncO(nullptr) {}

// Releases only this class's object; the base destructor then handles the script handler and the
// selector target.
CCCallFuncO::~CCCallFuncO()
{
    CC_SAFE_RELEASE(m_pObject);
}

CCCallFuncO* CCCallFuncO::create(CCObject* pSelectorTarget, SEL_CallFuncO selector, CCObject* pObject)
{
    CCCallFuncO* pRet = new CCCallFuncO();
    if (pRet->initWithTarget(pSelectorTarget, selector, pObject)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

long CCCallFuncO::getClassTypeInfo()
{
    // Hashes the base class's name, so the id marks the family and cannot tell its classes apart.
    // The text of typeid names is up to the compiler, so the id should not be saved or compared
    // across builds.
    static const long id = static_cast<long>(getHashCodeByString(typeid(CCCallFunc).name()));
    return id;
}

bool CCCallFuncO::initWithTarget(CCObject* pSelectorTarget, SEL_CallFuncO selector, CCObject* pObject)
{
    if (!CCCallFunc::initWithTarget(pSelectorTarget)) {
        return false;
    }
    // Retain before release, so initialising again with the same object
    // keeps it alive.
    CC_SAFE_RETAIN(pObject);
    CC_SAFE_RELEASE(m_pObject);
    m_pObject = pObject;
    m_pCallFuncO = selector;
    return true;
}

// The object is shared, not cloned: the copy holds its own reference to the same one.
CCObject* CCCallFuncO::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCCallFuncO, CCCallFunc>(pZone, [this](CCCallFuncO* pRet) {
        pRet->initWithTarget(m_pSelectorTarget, m_pCallFuncO, m_pObject);
    });
}

// Passes the stored object, not the action's target; when it is null the selector is still called,
// with null.
void CCCallFuncO::execute()
{
    callSelector(m_pSelectorTarget, m_pCallFuncO, m_pObject);
}

} // namespace engine2d
