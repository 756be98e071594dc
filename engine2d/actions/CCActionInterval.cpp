#include "actions/CCActionInterval.h"

#include "actions/CCActionInstant.h"
#include "base_nodes/CCNode.h"
#include "ccMacros.h"
#include "cocoa/CCArray.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine2d {

namespace {

// A copy of an inner action, owned by the caller; null when its class
// cannot be copied.
CCFiniteTimeAction* copyOf(CCFiniteTimeAction* pAction)
{
    return pAction ? static_cast<CCFiniteTimeAction*>(pAction->copy()) : nullptr;
}

// Stores pNew in pSlot: retained first, then the old one released, so
// storing the same action again keeps it alive.
template <typename T>
void retainInto(T*& pSlot, T* pNew)
{
    CC_SAFE_RETAIN(pNew);
    CC_SAFE_RELEASE(pSlot);
    pSlot = pNew;
}

// The left fold of the list and array creates: a, b, c gives
// T(T(a, b), c); one action is paired with an ExtraAction.
template <typename T>
T* foldActions(const std::vector<CCFiniteTimeAction*>& actions)
{
    if (actions.empty() || !actions[0]) {
        return nullptr;
    }
    if (actions.size() == 1) {
        return T::createWithTwoActions(actions[0], ExtraAction::create());
    }
    CCFiniteTimeAction* prev = actions[0];
    T* result = nullptr;
    for (size_t i = 1; i < actions.size(); ++i) {
        result = T::createWithTwoActions(prev, actions[i]);
        prev = result;
    }
    return result;
}

// The list form: the first action, then the rest up to the first null.
std::vector<CCFiniteTimeAction*> listActions(CCFiniteTimeAction* pAction1,
                                             std::initializer_list<CCFiniteTimeAction*> rest)
{
    std::vector<CCFiniteTimeAction*> actions{pAction1};
    for (CCFiniteTimeAction* action : rest) {
        if (!action) {
            break;
        }
        actions.push_back(action);
    }
    return actions;
}

// The array form: every element, in index order, up to the first null. An
// element that is not a finite-time action makes the whole array unusable.
bool arrayActions(CCArray* array, std::vector<CCFiniteTimeAction*>& actions)
{
    if (!array) {
        return false;
    }
    for (unsigned int i = 0; i < array->count(); ++i) {
        CCObject* object = array->objectAtIndex(i);
        if (!object) {
            break;
        }
        auto* action = dynamic_cast<CCFiniteTimeAction*>(object);
        if (!action) {
            return false;
        }
        actions.push_back(action);
    }
    return true;
}

} // namespace

// ---- ExtraAction ----

ExtraAction* ExtraAction::create()
{
    ExtraAction* pRet = new ExtraAction();
    pRet->autorelease();
    return pRet;
}

CCObject* ExtraAction::copyWithZone(CCZone* pZone)
{
    CC_UNUSED_PARAM(pZone);
    return new ExtraAction();
}

void ExtraAction::update(float time)
{
    CC_UNUSED_PARAM(time);
}

void ExtraAction::step(float dt)
{
    CC_UNUSED_PARAM(dt);
}

ExtraAction* ExtraAction::reverse()
{
    return ExtraAction::create();
}

// ---- CCActionInterval ----

CCActionInterval::CCActionInterval() : m_elapsed(0.0f), m_bFirstTick(false) {}

CCActionInterval* CCActionInterval::create(float d)
{
    CCActionInterval* pRet = new CCActionInterval();
    pRet->initWithDuration(d);
    pRet->autorelease();
    return pRet;
}

bool CCActionInterval::initWithDuration(float d)
{
    m_fDuration = d;
    // Progress divides by the duration: keep it from being zero.
    if (m_fDuration == 0.0f) {
        m_fDuration = kCCActionIntervalMinDuration;
    }
    m_elapsed = 0.0f;
    m_bFirstTick = true;
    return true;
}

CCObject* CCActionInterval::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCActionInterval, CCFiniteTimeAction>(pZone, [this](CCActionInterval* pRet) {
        pRet->initWithDuration(m_fDuration);
    });
}

bool CCActionInterval::isDone()
{
    return m_elapsed >= m_fDuration;
}

void CCActionInterval::startWithTarget(CCObject* pTarget)
{
    CCFiniteTimeAction::startWithTarget(pTarget);
    m_elapsed = 0.0f;
    m_bFirstTick = true;
}

void CCActionInterval::step(float dt)
{
    // The frame that starts a run counts no time: it may carry the time
    // spent loading or since the node last ran.
    if (m_bFirstTick) {
        m_bFirstTick = false;
        m_elapsed = 0.0f;
    } else {
        m_elapsed += dt;
    }
    float progress = m_elapsed / std::max(m_fDuration, kCCActionIntervalMinDuration);
    progress = std::min(1.0f, progress);
    progress = std::max(0.0f, progress);
    update(progress);
}

CCActionInterval* CCActionInterval::reverse()
{
    return nullptr;
}

void CCActionInterval::setAmplitudeRate(float amp)
{
    CC_UNUSED_PARAM(amp);
}

float CCActionInterval::getAmplitudeRate()
{
    return 0.0f;
}

// ---- CCSequence ----

CCSequence::CCSequence() : m_pActions{nullptr, nullptr}, m_split(0.0f), m_last(0) {}

CCSequence::~CCSequence()
{
    CC_SAFE_RELEASE(m_pActions[0]);
    CC_SAFE_RELEASE(m_pActions[1]);
}

CCSequence* CCSequence::createWithTwoActions(CCFiniteTimeAction* pActionOne, CCFiniteTimeAction* pActionTwo)
{
    CCSequence* pRet = new CCSequence();
    if (pRet->initWithTwoActions(pActionOne, pActionTwo)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCSequence* CCSequence::create(CCArray* arrayOfActions)
{
    std::vector<CCFiniteTimeAction*> actions;
    return arrayActions(arrayOfActions, actions) ? foldActions<CCSequence>(actions) : nullptr;
}

CCSequence* CCSequence::createWithList(CCFiniteTimeAction* pAction1, std::initializer_list<CCFiniteTimeAction*> rest)
{
    return foldActions<CCSequence>(listActions(pAction1, rest));
}

bool CCSequence::initWithTwoActions(CCFiniteTimeAction* pActionOne, CCFiniteTimeAction* pActionTwo)
{
    // A missing action (say the reverse of one that has none) makes no
    // sequence rather than one that fails when it runs.
    if (!pActionOne || !pActionTwo) {
        return false;
    }
    initWithDuration(pActionOne->getDuration() + pActionTwo->getDuration());
    retainInto(m_pActions[0], pActionOne);
    retainInto(m_pActions[1], pActionTwo);
    return true;
}

CCObject* CCSequence::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCSequence* pRet = copyObjectFromZone<CCSequence>(pZone, pNewZone);
    CCActionInterval::copyWithZone(pZone);

    CCFiniteTimeAction* one = copyOf(m_pActions[0]);
    CCFiniteTimeAction* two = copyOf(m_pActions[1]);
    pRet->initWithTwoActions(one, two);
    // The new sequence holds the only references to the copies.
    CC_SAFE_RELEASE(one);
    CC_SAFE_RELEASE(two);

    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCSequence::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_split = m_pActions[0] ? m_pActions[0]->getDuration() / m_fDuration : 0.0f;
    m_last = -1;
}

void CCSequence::stop()
{
    if (m_last != -1 && m_pActions[m_last]) {
        m_pActions[m_last]->stop();
    }
    CCActionInterval::stop();
}

void CCSequence::update(float t)
{
    if (!m_pActions[0] || !m_pActions[1]) {
        return;
    }

    int found = 0;
    float new_t = 0.0f;
    if (t < m_split) {
        found = 0;
        new_t = m_split != 0.0f ? t / m_split : 1.0f;
    } else {
        found = 1;
        new_t = m_split == 1.0f ? 1.0f : (t - m_split) / (1.0f - m_split);
    }

    if (found == 1) {
        if (m_last == -1) {
            // The first action was never updated in this run (it lasts 0, or
            // the first update already lies past the split): run it whole.
            m_pActions[0]->startWithTarget(m_pTarget);
            m_pActions[0]->update(1.0f);
            m_pActions[0]->stop();
        } else if (m_last == 0) {
            // Crossing into the second half: finish the first action.
            m_pActions[0]->update(1.0f);
            m_pActions[0]->stop();
        }
    } else if (m_last == 1) {
        // Progress went back into the first half (a reversing ease or
        // CCReverseTime): rewind the second action and stop it.
        m_pActions[1]->update(0.0f);
        m_pActions[1]->stop();
    }

    // An instant action that already ran is not run again.
    if (found == m_last && m_pActions[found]->isDone()) {
        return;
    }
    if (found != m_last) {
        m_pActions[found]->startWithTarget(m_pTarget);
    }
    m_pActions[found]->update(new_t);
    m_last = found;
}

CCSequence* CCSequence::reverse()
{
    if (!m_pActions[0] || !m_pActions[1]) {
        return nullptr;
    }
    return CCSequence::createWithTwoActions(m_pActions[1]->reverse(), m_pActions[0]->reverse());
}

// ---- CCRepeat ----

CCRepeat::CCRepeat()
    : m_uTimes(0), m_uTotal(0), m_fNextDt(0.0f), m_bActionInstant(false), m_pInnerAction(nullptr)
{
}

CCRepeat::~CCRepeat()
{
    CC_SAFE_RELEASE(m_pInnerAction);
}

CCRepeat* CCRepeat::create(CCFiniteTimeAction* pAction, unsigned int times)
{
    CCRepeat* pRet = new CCRepeat();
    if (pRet->initWithAction(pAction, times)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCRepeat::initWithAction(CCFiniteTimeAction* pAction, unsigned int times)
{
    if (!pAction) {
        return false;
    }
    if (!initWithDuration(pAction->getDuration() * static_cast<float>(times))) {
        return false;
    }
    m_uTimes = times;
    retainInto(m_pInnerAction, pAction);

    // An instant action runs once when the repeat crosses each repetition's
    // end and the repeat's own end falls on the same frame: one run fewer
    // than the count. A count of 0 stays 0 (nothing runs).
    m_bActionInstant = dynamic_cast<CCActionInstant*>(pAction) != nullptr;
    if (m_bActionInstant && m_uTimes > 0) {
        m_uTimes -= 1;
    }
    m_uTotal = 0;
    return true;
}

CCObject* CCRepeat::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCRepeat* pRet = copyObjectFromZone<CCRepeat>(pZone, pNewZone);
    CCActionInterval::copyWithZone(pZone);

    CCFiniteTimeAction* inner = copyOf(m_pInnerAction);
    if (inner) {
        // The count given at creation.
        pRet->initWithAction(inner, m_bActionInstant ? m_uTimes + 1 : m_uTimes);
        inner->release();
    }

    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

bool CCRepeat::isDone()
{
    return m_uTotal == m_uTimes;
}

void CCRepeat::startWithTarget(CCObject* pTarget)
{
    m_uTotal = 0;
    m_fNextDt = m_pInnerAction ? m_pInnerAction->getDuration() / m_fDuration : 0.0f;
    pinLastDeadline();
    CCActionInterval::startWithTarget(pTarget);
    if (m_pInnerAction) {
        m_pInnerAction->startWithTarget(pTarget);
    }
}

void CCRepeat::stop()
{
    if (m_pInnerAction) {
        m_pInnerAction->stop();
    }
    CCActionInterval::stop();
}

void CCRepeat::update(float dt)
{
    if (!m_pInnerAction) {
        return;
    }
    const float share = m_pInnerAction->getDuration() / m_fDuration;

    if (dt >= m_fNextDt) {
        // Finish every repetition whose end this update has passed.
        while (dt > m_fNextDt && m_uTotal < m_uTimes) {
            m_pInnerAction->update(1.0f);
            m_uTotal++;
            m_pInnerAction->stop();
            m_pInnerAction->startWithTarget(m_pTarget);
            m_fNextDt += share;
            pinLastDeadline();
        }

        // The repeat's end can land exactly on the last deadline.
        if (dt >= 1.0f && m_uTotal < m_uTimes) {
            m_uTotal++;
        }

        // An instant action has nothing to update between its runs.
        if (!m_bActionInstant) {
            if (m_uTotal == m_uTimes) {
                m_pInnerAction->update(1.0f);
                m_pInnerAction->stop();
            } else {
                // The distance into the current repetition, in the repeat's
                // own normalised time.
                m_pInnerAction->update(dt - (m_fNextDt - share));
            }
        }
    } else {
        m_pInnerAction->update(fmodf(dt * static_cast<float>(m_uTimes), 1.0f));
    }
}

void CCRepeat::pinLastDeadline()
{
    // The deadlines add up one repetition's share at a time, and in single
    // precision the last one lands a little off 1. Just below 1, the last
    // frame would finish the last repetition, start it again and finish it
    // once more (a relative move would move once too often); just above 1,
    // progress (at most 1) would never reach it and the repeat would never
    // end. The last repetition ends at exactly 1. An instant action's
    // deadlines stay 0: its runs all happen in the first frame past 0.
    if (!m_bActionInstant && m_uTotal + 1 >= m_uTimes) {
        m_fNextDt = 1.0f;
    }
}

CCRepeat* CCRepeat::reverse()
{
    if (!m_pInnerAction) {
        return nullptr;
    }
    return CCRepeat::create(m_pInnerAction->reverse(), m_bActionInstant ? m_uTimes + 1 : m_uTimes);
}

void CCRepeat::setInnerAction(CCFiniteTimeAction* pAction)
{
    if (m_pInnerAction != pAction) {
        retainInto(m_pInnerAction, pAction);
    }
}

// ---- CCRepeatForever ----

CCRepeatForever::CCRepeatForever() : m_pInnerAction(nullptr) {}

CCRepeatForever::~CCRepeatForever()
{
    CC_SAFE_RELEASE(m_pInnerAction);
}

CCRepeatForever* CCRepeatForever::create(CCActionInterval* pAction)
{
    CCRepeatForever* pRet = new CCRepeatForever();
    if (pRet->initWithAction(pAction)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCRepeatForever::initWithAction(CCActionInterval* pAction)
{
    if (!pAction) {
        return false;
    }
    retainInto(m_pInnerAction, pAction);
    return true;
}

CCObject* CCRepeatForever::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCRepeatForever* pRet = copyObjectFromZone<CCRepeatForever>(pZone, pNewZone);
    CCActionInterval::copyWithZone(pZone);

    auto* inner = static_cast<CCActionInterval*>(copyOf(m_pInnerAction));
    if (inner) {
        pRet->initWithAction(inner);
        inner->release();
    }

    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

bool CCRepeatForever::isDone()
{
    return false;
}

void CCRepeatForever::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (m_pInnerAction) {
        m_pInnerAction->startWithTarget(pTarget);
    }
}

void CCRepeatForever::step(float dt)
{
    if (!m_pInnerAction) {
        return;
    }
    m_pInnerAction->step(dt);
    if (m_pInnerAction->isDone()) {
        // Carry the time that ran past the end into the next pass: the
        // restart's first step counts no time, the second adds the overshoot.
        const float overshoot = m_pInnerAction->getElapsed() - m_pInnerAction->getDuration();
        m_pInnerAction->startWithTarget(m_pTarget);
        m_pInnerAction->step(0.0f);
        m_pInnerAction->step(overshoot);
    }
}

CCRepeatForever* CCRepeatForever::reverse()
{
    return m_pInnerAction ? CCRepeatForever::create(m_pInnerAction->reverse()) : nullptr;
}

void CCRepeatForever::setInnerAction(CCActionInterval* pAction)
{
    if (m_pInnerAction != pAction) {
        retainInto(m_pInnerAction, pAction);
    }
}

// ---- CCSpawn ----

CCSpawn::CCSpawn() : m_pOne(nullptr), m_pTwo(nullptr) {}

CCSpawn::~CCSpawn()
{
    CC_SAFE_RELEASE(m_pOne);
    CC_SAFE_RELEASE(m_pTwo);
}

CCSpawn* CCSpawn::createWithTwoActions(CCFiniteTimeAction* pAction1, CCFiniteTimeAction* pAction2)
{
    CCSpawn* pRet = new CCSpawn();
    if (pRet->initWithTwoActions(pAction1, pAction2)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCSpawn* CCSpawn::create(CCArray* arrayOfActions)
{
    std::vector<CCFiniteTimeAction*> actions;
    return arrayActions(arrayOfActions, actions) ? foldActions<CCSpawn>(actions) : nullptr;
}

CCSpawn* CCSpawn::createWithList(CCFiniteTimeAction* pAction1, std::initializer_list<CCFiniteTimeAction*> rest)
{
    return foldActions<CCSpawn>(listActions(pAction1, rest));
}

bool CCSpawn::initWithTwoActions(CCFiniteTimeAction* pAction1, CCFiniteTimeAction* pAction2)
{
    if (!pAction1 || !pAction2) {
        return false;
    }
    const float d1 = pAction1->getDuration();
    const float d2 = pAction2->getDuration();
    initWithDuration(std::max(d1, d2));

    // The shorter member waits out the rest of the spawn, so both end
    // together.
    CCFiniteTimeAction* one = pAction1;
    CCFiniteTimeAction* two = pAction2;
    if (d1 > d2) {
        two = CCSequence::createWithTwoActions(pAction2, CCDelayTime::create(d1 - d2));
    } else if (d1 < d2) {
        one = CCSequence::createWithTwoActions(pAction1, CCDelayTime::create(d2 - d1));
    }
    retainInto(m_pOne, one);
    retainInto(m_pTwo, two);
    return true;
}

CCObject* CCSpawn::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCSpawn* pRet = copyObjectFromZone<CCSpawn>(pZone, pNewZone);
    CCActionInterval::copyWithZone(pZone);

    CCFiniteTimeAction* one = copyOf(m_pOne);
    CCFiniteTimeAction* two = copyOf(m_pTwo);
    pRet->initWithTwoActions(one, two);
    CC_SAFE_RELEASE(one);
    CC_SAFE_RELEASE(two);

    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCSpawn::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (m_pOne) {
        m_pOne->startWithTarget(pTarget);
    }
    if (m_pTwo) {
        m_pTwo->startWithTarget(pTarget);
    }
}

void CCSpawn::stop()
{
    if (m_pOne) {
        m_pOne->stop();
    }
    if (m_pTwo) {
        m_pTwo->stop();
    }
    CCActionInterval::stop();
}

void CCSpawn::update(float time)
{
    if (m_pOne) {
        m_pOne->update(time);
    }
    if (m_pTwo) {
        m_pTwo->update(time);
    }
}

CCSpawn* CCSpawn::reverse()
{
    if (!m_pOne || !m_pTwo) {
        return nullptr;
    }
    // A padded member's reverse puts its delay first.
    return CCSpawn::createWithTwoActions(m_pOne->reverse(), m_pTwo->reverse());
}

// ---- CCDelayTime ----

CCDelayTime* CCDelayTime::create(float d)
{
    CCDelayTime* pRet = new CCDelayTime();
    pRet->initWithDuration(d);
    pRet->autorelease();
    return pRet;
}

CCObject* CCDelayTime::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCDelayTime* pRet = copyObjectFromZone<CCDelayTime>(pZone, pNewZone);
    CCActionInterval::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCDelayTime::update(float time)
{
    CC_UNUSED_PARAM(time);
}

CCDelayTime* CCDelayTime::reverse()
{
    return CCDelayTime::create(m_fDuration);
}

// ---- CCReverseTime ----

CCReverseTime::CCReverseTime() : m_pOther(nullptr) {}

CCReverseTime::~CCReverseTime()
{
    CC_SAFE_RELEASE(m_pOther);
}

CCReverseTime* CCReverseTime::create(CCFiniteTimeAction* pAction)
{
    CCReverseTime* pRet = new CCReverseTime();
    if (pRet->initWithAction(pAction)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCReverseTime::initWithAction(CCFiniteTimeAction* pAction)
{
    if (!pAction) {
        return false;
    }
    if (!initWithDuration(pAction->getDuration())) {
        return false;
    }
    retainInto(m_pOther, pAction);
    return true;
}

CCObject* CCReverseTime::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCReverseTime* pRet = copyObjectFromZone<CCReverseTime>(pZone, pNewZone);
    CCActionInterval::copyWithZone(pZone);

    CCFiniteTimeAction* inner = copyOf(m_pOther);
    if (inner) {
        pRet->initWithAction(inner);
        inner->release();
    }

    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCReverseTime::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (m_pOther) {
        m_pOther->startWithTarget(pTarget);
    }
}

void CCReverseTime::stop()
{
    if (m_pOther) {
        m_pOther->stop();
    }
    CCActionInterval::stop();
}

void CCReverseTime::update(float time)
{
    if (m_pOther) {
        m_pOther->update(1.0f - time);
    }
}

CCActionInterval* CCReverseTime::reverse()
{
    CCFiniteTimeAction* inner = copyOf(m_pOther);
    if (!inner) {
        return nullptr;
    }
    inner->autorelease();
    if (auto* interval = dynamic_cast<CCActionInterval*>(inner)) {
        return interval;
    }
    return CCSequence::createWithTwoActions(inner, ExtraAction::create());
}

// ---- CCTargetedAction ----

CCTargetedAction::CCTargetedAction() : m_pForcedTarget(nullptr), m_pAction(nullptr) {}

CCTargetedAction::~CCTargetedAction()
{
    CC_SAFE_RELEASE(m_pForcedTarget);
    CC_SAFE_RELEASE(m_pAction);
}

CCTargetedAction* CCTargetedAction::create(CCNode* pTarget, CCFiniteTimeAction* pAction)
{
    CCTargetedAction* pRet = new CCTargetedAction();
    if (pRet->initWithTarget(pTarget, pAction)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCTargetedAction::initWithTarget(CCNode* pTarget, CCFiniteTimeAction* pAction)
{
    if (!pAction) {
        return false;
    }
    if (!initWithDuration(pAction->getDuration())) {
        return false;
    }
    retainInto(m_pForcedTarget, pTarget);
    retainInto(m_pAction, pAction);
    return true;
}

CCObject* CCTargetedAction::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCTargetedAction* pRet = copyObjectFromZone<CCTargetedAction>(pZone, pNewZone);
    CCActionInterval::copyWithZone(pZone);

    CCFiniteTimeAction* inner = copyOf(m_pAction);
    if (inner) {
        pRet->initWithTarget(m_pForcedTarget, inner);
        inner->release();
    }

    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCTargetedAction::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (m_pAction) {
        m_pAction->startWithTarget(m_pForcedTarget);
    }
}

void CCTargetedAction::stop()
{
    // Only the inner action ends: the targeted action keeps its own target.
    if (m_pAction) {
        m_pAction->stop();
    }
}

void CCTargetedAction::update(float time)
{
    if (m_pAction) {
        m_pAction->update(time);
    }
}

CCNode* CCTargetedAction::getForcedTarget()
{
    return m_pForcedTarget;
}

void CCTargetedAction::setForcedTarget(CCNode* pForcedTarget)
{
    if (m_pForcedTarget != pForcedTarget) {
        retainInto(m_pForcedTarget, pForcedTarget);
    }
}

} // namespace engine2d
