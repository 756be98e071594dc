// The action protocol: an action is started on a target, stepped once per
// frame by the action manager, asked whether it is done, then stopped and
// dropped. The engine's actions act on nodes; at this level a target is any
// engine object, compared by identity. Main thread only.
#pragma once

#include "cocoa/CCObject.h"

namespace engine2d {

class CCString;

// Tag of an action that has none.
inline constexpr int kCCActionTagInvalid = -1;

class CCAction : public CCObject {
public:
    CCAction();
    ~CCAction() override;

    // A new autoreleased action (tag -1, no targets).
    static CCAction* create();
    // "<CCAction | Tag = %d>", autoreleased.
    CCString* description();

    // The copy protocol: a subclass fills the zone's copy object (or makes
    // a new one) and calls its base class's version. The copy is owned by
    // the caller. The base copies the tag.
    CCObject* copyWithZone(CCZone* pZone) override;

    // time: progress from 0 to 1 for finite-time actions.
    void update(float time) override;
    virtual bool isDone();
    // Sets the original target and the target.
    virtual void startWithTarget(CCObject* pTarget);
    // Ends the run; the base clears the target.
    virtual void stop();
    // One frame: dt in seconds.
    virtual void step(float dt);

    int getTag() const { return m_nTag; }
    void setTag(int nTag) { m_nTag = nTag; }
    CCObject* getTarget() const { return m_pTarget; }
    void setTarget(CCObject* pTarget) { m_pTarget = pTarget; }
    CCObject* getOriginalTarget() const { return m_pOriginalTarget; }
    void setOriginalTarget(CCObject* pOriginalTarget) { m_pOriginalTarget = pOriginalTarget; }

protected:
    // The start of a subclass's copyWithZone: the zone's object when a
    // subclass of T is copying, else a new T, with a zone made for it in
    // pZone and pNewZone; the caller passes pZone to its base class and
    // deletes pNewZone at the end.
    template <typename T>
    static T* copyObjectFromZone(CCZone*& pZone, CCZone*& pNewZone)
    {
        if (pZone && pZone->m_pCopyObject) {
            return static_cast<T*>(pZone->m_pCopyObject);
        }
        T* pRet = new T();
        pZone = pNewZone = new CCZone(pRet);
        return pRet;
    }

    // A whole copyWithZone of T: its object from copyObjectFromZone, the part
    // of Base copied by Base::copyWithZone, then T's own values set by
    // init(copy).
    template <typename T, typename Base, typename Init>
    CCObject* copyThroughZone(CCZone* pZone, Init init)
    {
        CCZone* pNewZone = nullptr;
        T* pRet = copyObjectFromZone<T>(pZone, pNewZone);
        static_cast<T*>(this)->Base::copyWithZone(pZone);
        init(pRet);
        delete pNewZone;
        return pRet;
    }

    CCObject* m_pOriginalTarget; // not retained
    CCObject* m_pTarget;         // not retained; null before start and after stop
    int m_nTag;
};

// An action with a duration in seconds.
class CCFiniteTimeAction : public CCAction {
public:
    CCFiniteTimeAction() : m_fDuration(0.0f) {}

    float getDuration() const { return m_fDuration; }
    void setDuration(float duration) { m_fDuration = duration; }

    // A new action doing the opposite, or null when there is none.
    virtual CCFiniteTimeAction* reverse();

protected:
    float m_fDuration;
};

} // namespace engine2d
