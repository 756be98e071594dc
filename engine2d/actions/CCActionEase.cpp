/*
 * Changes the pace of another interval action without touching what that action does. An ease
 * retains one inner action, takes over its duration, and forwards start and stop to it; update
 * bends the progress with the curve of the class and passes the result to the inner action's
 * update. The elastic and back curves leave the range 0 to 1 on purpose, so an inner action has to
 * cope with such values. Copies get their own copy of the inner action, and reversing wraps the
 * inner action's reverse in a matching ease.
 */
#include "actions/CCActionEase.h"

#include "ccMacros.h"
#include "cocoa/CCCopying.h"

#include <cmath>

namespace engine2d {

namespace {

// Pi and pi/2 as floats.
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

// The overshoot of the back eases, and that of CCEaseBackInOut
// (1.70158 x 1.525).
constexpr float kBackOvershoot = 1.70158f;
constexpr float kBackInOutOvershoot = 2.5949094f;

// The period CCEaseElasticInOut uses in place of 0, in float.
constexpr float kElasticInOutPeriod = 0.3f * 1.5f;

// A new ease of class T around an action (and a rate or a period),
// autoreleased; null for a null action.
template <typename T, typename... Extra>
T* createEase(CCActionInterval* pAction, Extra... extra)
{
    T* pRet = new T();
    // The extra arguments select the initialiser: none for the plain eases, a rate or a period for
    // the others.
    if (pRet->initWithAction(pAction, extra...)) {
        pRet->autorelease();
        return pRet;
    }
    pRet->release();
    return nullptr;
}

// The reverse of an ease: a T around the inner action's reverse; null when
// there is no inner action or it has no reverse.
template <typename T, typename... Extra>
CCActionInterval* reverseEase(CCActionInterval* pInner, Extra... extra)
{
    if (!pInner) {
        return nullptr;
    }
    CCActionInterval* reversed = pInner->reverse();
    // The inner reverse can be null, as with CCEaseElastic, so a chain of eases around such an
    // action has no reverse either.
    return reversed ? createEase<T>(reversed, extra...) : nullptr;
}

} // namespace

// ---- CCActionEase ----

CCActionEase::CCActionEase() : m_pInner(nullptr) {}

CCActionEase::~CCActionEase()
{
    CC_SAFE_RELEASE(m_pInner);
}

CCActionEase* CCActionEase::create(CCActionInterval* pAction)
{
    return createEase<CCActionEase>(pAction);
}

bool CCActionEase::initWithAction(CCActionInterval* pAction)
{
    // Refusing before anything is changed leaves an inner action from an earlier call in place.
    if (!pAction) {
        return false;
    }
    if (!CCActionInterval::initWithDuration(pAction->getDuration())) {
        return false;
    }
    // Retaining before releasing keeps the action alive when an ease is initialised again with the
    // one it already holds.
    pAction->retain();
    CC_SAFE_RELEASE(m_pInner);
    m_pInner = pAction;
    return true;
}

CCObject* CCActionEase::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCActionEase* pRet = copyObjectFromZone<CCActionEase>(pZone, pNewZone);
    CCActionInterval::copyWithZone(pZone);
    // The inner action keeps state of its own while it runs, so the copy gets a separate one and
    // both eases can run independently.
    CCActionInterval* inner = copyOfInner();
    pRet->initWithAction(inner);
    // initWithAction has retained the inner copy, so the reference that came from copying is given
    // back here. Without this the inner copy would never be freed.
    CC_SAFE_RELEASE(inner);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

CCActionInterval* CCActionEase::copyOfInner()
{
    return m_pInner ? static_cast<CCActionInterval*>(m_pInner->copy()) : nullptr;
}

void CCActionEase::update(float time)
{
    // An ease has no inner action until an initialisation succeeds, and updating it then does
    // nothing. The curves below keep the same rule.
    if (m_pInner) {
        m_pInner->update(time);
    }
}

void CCActionEase::startWithTarget(CCObject* pTarget)
{
    // The base start comes first because the target is read back from m_pTarget for the inner
    // action.
    CCActionInterval::startWithTarget(pTarget);
    if (m_pInner) {
        m_pInner->startWithTarget(m_pTarget);
    }
}

void CCActionEase::stop()
{
    // Stops in the opposite order to the start: the inner action first, then the ease around it.
    if (m_pInner) {
        m_pInner->stop();
    }
    CCActionInterval::stop();
}

CCActionInterval* CCActionEase::reverse()
{
    return reverseEase<CCActionEase>(m_pInner);
}

CCActionInterval* CCActionEase::getInnerAction()
{
    // The ease keeps its ownership; a caller that holds on to the action longer than the ease has
    // to retain it.
    return m_pInner;
}

// ---- CCEaseRateAction and the rate eases ----

CCEaseRateAction::CCEaseRateAction() : m_fRate(0.0f) {}

CCEaseRateAction* CCEaseRateAction::create(CCActionInterval* pAction, float fRate)
{
    return createEase<CCEaseRateAction>(pAction, fRate);
}

bool CCEaseRateAction::initWithAction(CCActionInterval* pAction, float fRate)
{
    // The rate is stored only once the base has accepted the action, so a refused call leaves the
    // old rate.
    if (!CCActionEase::initWithAction(pAction)) {
        return false;
    }
    m_fRate = fRate;
    return true;
}

CCObject* CCEaseRateAction::copyWithZone(CCZone* pZone)
{
    // The rate goes along as an extra argument; eases without a parameter pass just the zone.
    return copyEase<CCEaseRateAction>(pZone, m_fRate);
}

CCActionInterval* CCEaseRateAction::reverse()
{
    // A rate of 2 becomes 0.5, and reversing again restores it. The rate must not be 0, which has
    // no usable reciprocal.
    return reverseEase<CCEaseRateAction>(m_pInner, 1.0f / m_fRate);
}

CCEaseIn* CCEaseIn::create(CCActionInterval* pAction, float fRate)
{
    return createEase<CCEaseIn>(pAction, fRate);
}

CCObject* CCEaseIn::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseIn>(pZone, m_fRate);
}

void CCEaseIn::update(float time)
{
    if (m_pInner) {
        // With rate 2, time 0.5 becomes 0.25: rates above 1 start slowly and end fast. For
        // positive rates 0 and 1 stay where they are.
        m_pInner->update(powf(time, m_fRate));
    }
}

CCActionInterval* CCEaseIn::reverse()
{
    // The class stays the same and the reciprocal rate turns the curve round: from rate 2 the
    // reverse has 0.5, which takes time 0.5 to about 0.707.
    return reverseEase<CCEaseIn>(m_pInner, 1.0f / m_fRate);
}

CCEaseOut* CCEaseOut::create(CCActionInterval* pAction, float fRate)
{
    return createEase<CCEaseOut>(pAction, fRate);
}

CCObject* CCEaseOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseOut>(pZone, m_fRate);
}

void CCEaseOut::update(float time)
{
    if (m_pInner) {
        // With rate 2, time 0.5 becomes about 0.707, a fast start and a slow end.
        m_pInner->update(powf(time, 1.0f / m_fRate));
    }
}

CCActionInterval* CCEaseOut::reverse()
{
    // The rate is inverted here and again in update, so the reverse of rate 2 raises the time to
    // the power 2.
    return reverseEase<CCEaseOut>(m_pInner, 1.0f / m_fRate);
}

CCEaseInOut* CCEaseInOut::create(CCActionInterval* pAction, float fRate)
{
    return createEase<CCEaseInOut>(pAction, fRate);
}

CCObject* CCEaseInOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseInOut>(pZone, m_fRate);
}

void CCEaseInOut::update(float time)
{
    if (!m_pInner) {
        return;
    }
    // u runs from 0 to 2, one unit for each half. With rate 2, time 0.25 gives 0.5 * 0.5 * 0.5 =
    // 0.125.
    const float u = time * 2.0f;
    if (u < 1.0f) {
        m_pInner->update(0.5f * powf(u, m_fRate));
    } else {
        // This is the first half turned about the middle: with rate 2, time 0.75 gives 1 - 0.125 =
        // 0.875. Both halves meet at 0.5. Up to time 1 the base 2 - u is not negative, which powf
        // needs for a fractional rate.
        m_pInner->update(1.0f - 0.5f * powf(2.0f - u, m_fRate));
    }
}

CCActionInterval* CCEaseInOut::reverse()
{
    // The curve is symmetric about its middle, so the same rate serves in both directions.
    return reverseEase<CCEaseInOut>(m_pInner, m_fRate);
}

// ---- Exponential eases ----

CCEaseExponentialIn* CCEaseExponentialIn::create(CCActionInterval* pAction)
{
    return createEase<CCEaseExponentialIn>(pAction);
}

CCObject* CCEaseExponentialIn::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseExponentialIn>(pZone);
}

void CCEaseExponentialIn::update(float time)
{
    if (m_pInner) {
        // The power never reaches 0, so time 0 is answered directly. At time 0.5 the formula gives
        // 2^-5 - 0.001, about 0.030.
        m_pInner->update(time == 0.0f ? 0.0f : powf(2.0f, 10.0f * (time - 1.0f)) - 0.001f);
    }
}

CCActionInterval* CCEaseExponentialIn::reverse()
{
    // Played backwards, a slow start becomes a slow end, so the in and out forms name each other
    // as their reverse. The sine, elastic, bounce and back pairs do the same.
    return reverseEase<CCEaseExponentialOut>(m_pInner);
}

CCEaseExponentialOut* CCEaseExponentialOut::create(CCActionInterval* pAction)
{
    return createEase<CCEaseExponentialOut>(pAction);
}

CCObject* CCEaseExponentialOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseExponentialOut>(pZone);
}

void CCEaseExponentialOut::update(float time)
{
    if (m_pInner) {
        // At time 1 the formula would give 1 - 2^-10, about 0.999, so the end is answered directly
        // and the inner action finishes exactly.
        m_pInner->update(time == 1.0f ? 1.0f : 1.0f - powf(2.0f, -10.0f * time));
    }
}

CCActionInterval* CCEaseExponentialOut::reverse()
{
    return reverseEase<CCEaseExponentialIn>(m_pInner);
}

CCEaseExponentialInOut* CCEaseExponentialInOut::create(CCActionInterval* pAction)
{
    return createEase<CCEaseExponentialInOut>(pAction);
}

CCObject* CCEaseExponentialInOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseExponentialInOut>(pZone);
}

void CCEaseExponentialInOut::update(float time)
{
    if (!m_pInner) {
        return;
    }
    const float u = time / 0.5f;
    // Both branches tend to 0.5 at u = 1, so the inner action does not jump at the half-way point.
    if (u < 1.0f) {
        m_pInner->update(0.5f * powf(2.0f, 10.0f * (u - 1.0f)));
    } else {
        m_pInner->update(0.5f * (2.0f - powf(2.0f, -10.0f * (u - 1.0f))));
    }
}

CCActionInterval* CCEaseExponentialInOut::reverse()
{
    return reverseEase<CCEaseExponentialInOut>(m_pInner);
}

// ---- Sine eases ----

CCEaseSineIn* CCEaseSineIn::create(CCActionInterval* pAction)
{
    return createEase<CCEaseSineIn>(pAction);
}

CCObject* CCEaseSineIn::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseSineIn>(pZone);
}

void CCEaseSineIn::update(float time)
{
    if (m_pInner) {
        // A quarter of a cosine wave turned upside down: time 0.5 gives 1 - 0.7071, about 0.293.
        m_pInner->update(-1.0f * cosf(time * kHalfPi) + 1.0f);
    }
}

CCActionInterval* CCEaseSineIn::reverse()
{
    return reverseEase<CCEaseSineOut>(m_pInner);
}

CCEaseSineOut* CCEaseSineOut::create(CCActionInterval* pAction)
{
    return createEase<CCEaseSineOut>(pAction);
}

CCObject* CCEaseSineOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseSineOut>(pZone);
}

void CCEaseSineOut::update(float time)
{
    if (m_pInner) {
        // The counterpart of the sine-in curve: time 0.5 gives 0.7071, which is 1 less the 0.293
        // found there.
        m_pInner->update(sinf(time * kHalfPi));
    }
}

CCActionInterval* CCEaseSineOut::reverse()
{
    return reverseEase<CCEaseSineIn>(m_pInner);
}

CCEaseSineInOut* CCEaseSineInOut::create(CCActionInterval* pAction)
{
    return createEase<CCEaseSineInOut>(pAction);
}

CCObject* CCEaseSineInOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseSineInOut>(pZone);
}

void CCEaseSineInOut::update(float time)
{
    if (m_pInner) {
        // Half a cosine wave scaled to run from 0 to 1; time 0.25 gives about 0.146 and time 0.75
        // about 0.854.
        m_pInner->update(-0.5f * (cosf(kPi * time) - 1.0f));
    }
}

CCActionInterval* CCEaseSineInOut::reverse()
{
    return reverseEase<CCEaseSineInOut>(m_pInner);
}

// ---- Elastic eases ----

CCEaseElastic::CCEaseElastic() : m_fPeriod(0.3f) {}

CCEaseElastic* CCEaseElastic::create(CCActionInterval* pAction)
{
    // The same period as the constructor sets, so an ease made without a period matches a default
    // one.
    return create(pAction, 0.3f);
}

CCEaseElastic* CCEaseElastic::create(CCActionInterval* pAction, float fPeriod)
{
    return createEase<CCEaseElastic>(pAction, fPeriod);
}

bool CCEaseElastic::initWithAction(CCActionInterval* pAction, float fPeriod)
{
    if (!CCActionEase::initWithAction(pAction)) {
        return false;
    }
    // The period is stored as given. CCEaseElasticIn and CCEaseElasticOut divide by it, so they
    // need one other than 0.
    m_fPeriod = fPeriod;
    return true;
}

CCObject* CCEaseElastic::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseElastic>(pZone, m_fPeriod);
}

CCActionInterval* CCEaseElastic::reverse()
{
    // The general elastic ease offers no reverse; the in, out and in-out forms override this.
    // Callers have to expect null, as reverseEase does.
    return nullptr;
}

CCEaseElasticIn* CCEaseElasticIn::create(CCActionInterval* pAction)
{
    return create(pAction, 0.3f);
}

CCEaseElasticIn* CCEaseElasticIn::create(CCActionInterval* pAction, float fPeriod)
{
    return createEase<CCEaseElasticIn>(pAction, fPeriod);
}

CCObject* CCEaseElasticIn::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseElasticIn>(pZone, m_fPeriod);
}

void CCEaseElasticIn::update(float time)
{
    if (!m_pInner) {
        return;
    }
    float newT = time;
    // The ends bypass the formula, so the inner action gets exactly 0 and 1 there, whatever the
    // wave rounds to.
    if (time != 0.0f && time != 1.0f) {
        // A shift of a quarter period puts the sine at -1 when u is 0, so the curve arrives at 1
        // at the end.
        const float s = m_fPeriod / 4.0f;
        const float u = time - 1.0f;
        // The growing power widens the swings towards the end. With period 0.3, time 0.85 gives
        // -2^-1.5, about -0.354, so the inner action is sent back past its start.
        newT = -powf(2.0f, 10.0f * u) * sinf((u - s) * kPi * 2.0f / m_fPeriod);
    }
    m_pInner->update(newT);
}

CCActionInterval* CCEaseElasticIn::reverse()
{
    // The period is handed on unchanged, since both directions swing at the same pace.
    return reverseEase<CCEaseElasticOut>(m_pInner, m_fPeriod);
}

CCEaseElasticOut* CCEaseElasticOut::create(CCActionInterval* pAction)
{
    return create(pAction, 0.3f);
}

CCEaseElasticOut* CCEaseElasticOut::create(CCActionInterval* pAction, float fPeriod)
{
    return createEase<CCEaseElasticOut>(pAction, fPeriod);
}

CCObject* CCEaseElasticOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseElasticOut>(pZone, m_fPeriod);
}

void CCEaseElasticOut::update(float time)
{
    if (!m_pInner) {
        return;
    }
    float newT = time;
    if (time != 0.0f && time != 1.0f) {
        const float s = m_fPeriod / 4.0f;
        // Here the swings come first and die away round 1. With period 0.3, time 0.15 gives 1 +
        // 2^-1.5, about 1.354, beyond the inner action's end.
        newT = powf(2.0f, -10.0f * time) * sinf((time - s) * kPi * 2.0f / m_fPeriod) + 1.0f;
    }
    m_pInner->update(newT);
}

CCActionInterval* CCEaseElasticOut::reverse()
{
    return reverseEase<CCEaseElasticIn>(m_pInner, m_fPeriod);
}

CCEaseElasticInOut* CCEaseElasticInOut::create(CCActionInterval* pAction)
{
    return create(pAction, 0.3f);
}

CCEaseElasticInOut* CCEaseElasticInOut::create(CCActionInterval* pAction, float fPeriod)
{
    return createEase<CCEaseElasticInOut>(pAction, fPeriod);
}

CCObject* CCEaseElasticInOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseElasticInOut>(pZone, m_fPeriod);
}

void CCEaseElasticInOut::update(float time)
{
    if (!m_pInner) {
        return;
    }
    float newT = time;
    if (time != 0.0f && time != 1.0f) {
        // A period of 0 would divide by zero: the first update between the
        // ends puts a usable one in its place for good.
        if (m_fPeriod == 0.0f) {
            // Copies and reverses made after this get 0.45 as well, because they read m_fPeriod;
            // those made earlier still hold 0 and replace it in their own update.
            m_fPeriod = kElasticInOutPeriod;
        }
        const float s = m_fPeriod / 4.0f;
        // u runs from -1 to 1, with the change from growing to fading swings at 0. Both branches
        // come to 0.5 there.
        const float u = time * 2.0f - 1.0f;
        if (u < 0.0f) {
            newT = -0.5f * powf(2.0f, 10.0f * u) * sinf((u - s) * kPi * 2.0f / m_fPeriod);
        } else {
            // Halving the wave and adding 1 makes the second half settle on the end value.
            newT = powf(2.0f, -10.0f * u) * sinf((u - s) * kPi * 2.0f / m_fPeriod) * 0.5f + 1.0f;
        }
    }
    m_pInner->update(newT);
}

CCActionInterval* CCEaseElasticInOut::reverse()
{
    return reverseEase<CCEaseElasticInOut>(m_pInner, m_fPeriod);
}

// ---- Bounce eases ----

CCEaseBounce* CCEaseBounce::create(CCActionInterval* pAction)
{
    return createEase<CCEaseBounce>(pAction);
}

// Follows four parabolas of equal steepness. The first rises from 0 to 1; the others dip to 0.75,
// 0.9375 and 0.984375 and come back to 1, like a ball bouncing lower each time.
float CCEaseBounce::bounceTime(float time)
{
    // The arc bounds are double; each arc's vertex (1.5/2.75, 2.25/2.75,
    // 2.625/2.75) is a float.
    const double t = time;
    if (t < 1 / 2.75) {
        return 7.5625f * time * time;
    }
    if (t < 2 / 2.75) {
        // Measures the time from the lowest point of this arc. Time 0.5 becomes about -0.0455, and
        // 7.5625 times its square plus 0.75 is 0.765625.
        time -= 0.54545456f;
        return 7.5625f * time * time + 0.75f;
    }
    if (t < 2.5 / 2.75) {
        time -= 0.8181818f;
        return 7.5625f * time * time + 0.9375f;
    }
    // The last arc takes all the remaining times and ends at 1 when time is 1.
    time -= 0.95454544f;
    return 7.5625f * time * time + 0.984375f;
}

CCObject* CCEaseBounce::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBounce>(pZone);
}

CCActionInterval* CCEaseBounce::reverse()
{
    return reverseEase<CCEaseBounce>(m_pInner);
}

CCEaseBounceIn* CCEaseBounceIn::create(CCActionInterval* pAction)
{
    return createEase<CCEaseBounceIn>(pAction);
}

CCObject* CCEaseBounceIn::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBounceIn>(pZone);
}

void CCEaseBounceIn::update(float time)
{
    if (m_pInner) {
        // The bounce-out curve with time and value both turned round, so the small bounces come
        // first: time 0.5 gives 1 - 0.765625 = 0.234375.
        m_pInner->update(1.0f - bounceTime(1.0f - time));
    }
}

CCActionInterval* CCEaseBounceIn::reverse()
{
    return reverseEase<CCEaseBounceOut>(m_pInner);
}

CCEaseBounceOut* CCEaseBounceOut::create(CCActionInterval* pAction)
{
    return createEase<CCEaseBounceOut>(pAction);
}

CCObject* CCEaseBounceOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBounceOut>(pZone);
}

void CCEaseBounceOut::update(float time)
{
    if (m_pInner) {
        m_pInner->update(bounceTime(time));
    }
}

CCActionInterval* CCEaseBounceOut::reverse()
{
    return reverseEase<CCEaseBounceIn>(m_pInner);
}

CCEaseBounceInOut* CCEaseBounceInOut::create(CCActionInterval* pAction)
{
    return createEase<CCEaseBounceInOut>(pAction);
}

CCObject* CCEaseBounceInOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBounceInOut>(pZone);
}

void CCEaseBounceInOut::update(float time)
{
    if (!m_pInner) {
        return;
    }
    // Each half squeezes a full bounce curve into half the time and half the distance. Time 0.25
    // gives 0.234375 / 2, about 0.117, and time 0.75 gives 0.765625 / 2 + 0.5, about 0.883.
    if (time < 0.5f) {
        m_pInner->update((1.0f - bounceTime(1.0f - time * 2.0f)) * 0.5f);
    } else {
        m_pInner->update(bounceTime(time * 2.0f - 1.0f) * 0.5f + 0.5f);
    }
}

CCActionInterval* CCEaseBounceInOut::reverse()
{
    return reverseEase<CCEaseBounceInOut>(m_pInner);
}

// ---- Back eases ----

CCEaseBackIn* CCEaseBackIn::create(CCActionInterval* pAction)
{
    return createEase<CCEaseBackIn>(pAction);
}

CCObject* CCEaseBackIn::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBackIn>(pZone);
}

void CCEaseBackIn::update(float time)
{
    if (m_pInner) {
        const float o = kBackOvershoot;
        // The bracket is negative until time reaches o / (o + 1), about 0.63, so the inner action
        // first backs away from its start: time 0.5 gives about -0.088.
        m_pInner->update(time * time * ((o + 1.0f) * time - o));
    }
}

CCActionInterval* CCEaseBackIn::reverse()
{
    return reverseEase<CCEaseBackOut>(m_pInner);
}

CCEaseBackOut* CCEaseBackOut::create(CCActionInterval* pAction)
{
    return createEase<CCEaseBackOut>(pAction);
}

CCObject* CCEaseBackOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBackOut>(pZone);
}

void CCEaseBackOut::update(float time)
{
    if (m_pInner) {
        const float o = kBackOvershoot;
        // Counting from the end makes u run from -1 to 0, so the added 1 is the exact final value.
        // Time 0.5 gives about 1.088, past the end before settling.
        const float u = time - 1.0f;
        m_pInner->update(u * u * ((o + 1.0f) * u + o) + 1.0f);
    }
}

CCActionInterval* CCEaseBackOut::reverse()
{
    return reverseEase<CCEaseBackIn>(m_pInner);
}

CCEaseBackInOut* CCEaseBackInOut::create(CCActionInterval* pAction)
{
    return createEase<CCEaseBackInOut>(pAction);
}

CCObject* CCEaseBackInOut::copyWithZone(CCZone* pZone)
{
    return copyEase<CCEaseBackInOut>(pZone);
}

void CCEaseBackInOut::update(float time)
{
    if (!m_pInner) {
        return;
    }
    // The larger overshoot partly makes up for the halving of each part below. Time 0.25 gives
    // about -0.100, close to the -0.088 that CCEaseBackIn reaches half-way through its own curve.
    const float o = kBackInOutOvershoot;
    float u = time * 2.0f;
    if (u < 1.0f) {
        m_pInner->update((u * u * ((o + 1.0f) * u - o)) / 2.0f);
    } else {
        // Moves the second half to -1 to 0, so it ends exactly at 1. At the change-over both
        // branches give 0.5.
        u = u - 2.0f;
        m_pInner->update((u * u * ((o + 1.0f) * u + o)) / 2.0f + 1.0f);
    }
}

CCActionInterval* CCEaseBackInOut::reverse()
{
    // Turning this curve about its middle gives the same curve, so the class is its own reverse.
    return reverseEase<CCEaseBackInOut>(m_pInner);
}

} // namespace engine2d
