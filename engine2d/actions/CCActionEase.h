// Ease actions: an ease wraps an interval action (the inner action) and runs
// it over the same duration, but hands it a remapped progress: updated with
// t, the ease updates its inner action with f(t), where f is the ease's time
// function. Easing changes how a move, scale or fade speeds up and slows
// down without changing where it starts and ends (some functions overshoot
// or bounce on the way).
//
// The ease is stepped like any interval action and is done when its own
// elapsed time reaches the duration; the inner action is only started,
// updated and stopped by the ease, never stepped. Starting an ease starts
// the inner action on the same target; stopping it stops the inner action
// first.
//
// Ownership: the ease holds one reference to its inner action. create
// returns an autoreleased ease, or null for a null inner action; reverse
// returns an autoreleased ease around the inner action's reverse, or null
// when that has none; a copy (owned by the caller) wraps a copy of the inner
// action. The copy of a CCActionEase keeps the tag; the copies of its
// subclasses have the tag of a new action.
//
// The time functions are single precision throughout (powf, sinf, cosf;
// pi as 3.1415927f). Main thread only.
#pragma once

#include "actions/CCActionInterval.h"

namespace engine2d {

// Passes the progress through unchanged; the base of the eases.
class CCActionEase : public CCActionInterval {
public:
    CCActionEase();
    ~CCActionEase() override;

    static CCActionEase* create(CCActionInterval* pAction);
    // The inner action's duration (0 becomes the minimum duration); retains
    // the action. False for a null action.
    bool initWithAction(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    void startWithTarget(CCObject* pTarget) override;
    void stop() override;
    CCActionInterval* reverse() override;

    virtual CCActionInterval* getInnerAction();

protected:
    // The copy of a subclass: the zone's object or a new T, initialised
    // around a copy of the inner action (and the rate or period given)
    // without a base class's copy, so the tag is that of a new action.
    template <typename T, typename... Extra>
    CCObject* copyEase(CCZone* pZone, Extra... extra)
    {
        CCZone* pNewZone = nullptr;
        T* pRet = copyObjectFromZone<T>(pZone, pNewZone);
        CCActionInterval* inner = copyOfInner();
        pRet->initWithAction(inner, extra...);
        // The copy holds the only reference to the inner copy.
        if (inner) {
            inner->release();
        }
        delete pNewZone;
        return pRet;
    }
    // A copy of the inner action owned by the caller; null without one.
    CCActionInterval* copyOfInner();

    CCActionInterval* m_pInner;
};

// An ease with a rate (the exponent of the rate eases); on its own it passes
// the progress through.
class CCEaseRateAction : public CCActionEase {
public:
    CCEaseRateAction();

    static CCEaseRateAction* create(CCActionInterval* pAction, float fRate);
    using CCActionEase::initWithAction;
    bool initWithAction(CCActionInterval* pAction, float fRate);

    CCObject* copyWithZone(CCZone* pZone) override;
    // Rate 1 / rate.
    CCActionInterval* reverse() override;

    float getRate() const { return m_fRate; }
    void setRate(float rate) { m_fRate = rate; }

protected:
    float m_fRate;
};

// t to the power rate.
class CCEaseIn : public CCEaseRateAction {
public:
    static CCEaseIn* create(CCActionInterval* pAction, float fRate);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // Rate 1 / rate.
    CCActionInterval* reverse() override;
};

// t to the power 1 / rate.
class CCEaseOut : public CCEaseRateAction {
public:
    static CCEaseOut* create(CCActionInterval* pAction, float fRate);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // Rate 1 / rate.
    CCActionInterval* reverse() override;
};

// The ease-in curve in the first half, its mirror image in the second.
class CCEaseInOut : public CCEaseRateAction {
public:
    static CCEaseInOut* create(CCActionInterval* pAction, float fRate);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // The same rate.
    CCActionInterval* reverse() override;
};

// 2^(10 (t - 1)) - 0.001, and 0 at t = 0: ends 0.1 % short, at 0.999.
class CCEaseExponentialIn : public CCActionEase {
public:
    static CCEaseExponentialIn* create(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCEaseExponentialOut.
    CCActionInterval* reverse() override;
};

// 1 - 2^(-10 t), and exactly 1 at t = 1.
class CCEaseExponentialOut : public CCActionEase {
public:
    static CCEaseExponentialOut* create(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCEaseExponentialIn.
    CCActionInterval* reverse() override;
};

// Exponential in, then out; not exactly 0 and 1 at the ends.
class CCEaseExponentialInOut : public CCActionEase {
public:
    static CCEaseExponentialInOut* create(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    CCActionInterval* reverse() override;
};

// 1 - cos(t pi/2).
class CCEaseSineIn : public CCActionEase {
public:
    static CCEaseSineIn* create(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCEaseSineOut.
    CCActionInterval* reverse() override;
};

// sin(t pi/2).
class CCEaseSineOut : public CCActionEase {
public:
    static CCEaseSineOut* create(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCEaseSineIn.
    CCActionInterval* reverse() override;
};

// -(cos(pi t) - 1) / 2.
class CCEaseSineInOut : public CCActionEase {
public:
    static CCEaseSineInOut* create(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    CCActionInterval* reverse() override;
};

// An ease with the period of an elastic oscillation (0.3 by default); on
// its own it passes the progress through and has no reverse.
class CCEaseElastic : public CCActionEase {
public:
    CCEaseElastic();

    static CCEaseElastic* create(CCActionInterval* pAction);
    static CCEaseElastic* create(CCActionInterval* pAction, float fPeriod);
    using CCActionEase::initWithAction;
    bool initWithAction(CCActionInterval* pAction, float fPeriod);

    CCObject* copyWithZone(CCZone* pZone) override;
    // None.
    CCActionInterval* reverse() override;

    float getPeriod() const { return m_fPeriod; }
    void setPeriod(float fPeriod) { m_fPeriod = fPeriod; }

protected:
    float m_fPeriod;
};

// A growing oscillation that ends at 1; exactly 0 and 1 at the ends. Needs a
// non-zero period.
class CCEaseElasticIn : public CCEaseElastic {
public:
    static CCEaseElasticIn* create(CCActionInterval* pAction);
    static CCEaseElasticIn* create(CCActionInterval* pAction, float fPeriod);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCEaseElasticOut with the same period.
    CCActionInterval* reverse() override;
};

// A dying oscillation around 1; exactly 0 and 1 at the ends. Needs a
// non-zero period.
class CCEaseElasticOut : public CCEaseElastic {
public:
    static CCEaseElasticOut* create(CCActionInterval* pAction);
    static CCEaseElasticOut* create(CCActionInterval* pAction, float fPeriod);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCEaseElasticIn with the same period.
    CCActionInterval* reverse() override;
};

// Elastic in, then out. A period of 0 becomes 0.3 x 1.5 (0.450000018) at
// the first update between the ends, and stays so.
class CCEaseElasticInOut : public CCEaseElastic {
public:
    static CCEaseElasticInOut* create(CCActionInterval* pAction);
    static CCEaseElasticInOut* create(CCActionInterval* pAction, float fPeriod);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // The same period.
    CCActionInterval* reverse() override;
};

// The bounce time function; on its own the ease passes the progress
// through.
class CCEaseBounce : public CCActionEase {
public:
    static CCEaseBounce* create(CCActionInterval* pAction);

    // Four parabolic arcs rising to 1 at time 1/2.75, 2/2.75, 2.5/2.75 and
    // 1 (the arc bounds compared in double precision).
    float bounceTime(float time);

    CCObject* copyWithZone(CCZone* pZone) override;
    CCActionInterval* reverse() override;
};

// 1 - bounce(1 - t): bounces at the start.
class CCEaseBounceIn : public CCEaseBounce {
public:
    static CCEaseBounceIn* create(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCEaseBounceOut.
    CCActionInterval* reverse() override;
};

// bounce(t): bounces at the end.
class CCEaseBounceOut : public CCEaseBounce {
public:
    static CCEaseBounceOut* create(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCEaseBounceIn.
    CCActionInterval* reverse() override;
};

// Bounce in over the first half, bounce out over the second.
class CCEaseBounceInOut : public CCEaseBounce {
public:
    static CCEaseBounceInOut* create(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    CCActionInterval* reverse() override;
};

// Backs up first (to about -0.1 near t = 0.42), then goes to 1.
class CCEaseBackIn : public CCActionEase {
public:
    static CCEaseBackIn* create(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCEaseBackOut.
    CCActionInterval* reverse() override;
};

// Overshoots (to about 1.1 near t = 0.58), then comes back to 1.
class CCEaseBackOut : public CCActionEase {
public:
    static CCEaseBackOut* create(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCEaseBackIn.
    CCActionInterval* reverse() override;
};

// Backs up at the start and overshoots at the end.
class CCEaseBackInOut : public CCActionEase {
public:
    static CCEaseBackInOut* create(CCActionInterval* pAction);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    CCActionInterval* reverse() override;
};

} // namespace engine2d
