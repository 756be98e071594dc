/*
 * Turns a progress from 0 to 1 into a node's visibility, opacity, colour or sprite frame, written
 * straight to the target at every update. Starting a run captures the values it departs from, so
 * it must come before the updates; the plain fade in and fade out have a fixed range and capture
 * nothing. The target is cast again in each call, and one that is null or of the wrong kind is
 * left alone. Fades and tints all pass through ccChannelFromFloat, while CCAnimate compares the
 * progress with split times worked out at initialisation. Copies carry the settings but not the
 * captured values.
 */
#include "actions/CCActionAppearance.h"

#include "base_nodes/CCNode.h"
#include "base_nodes/CCProtocols.h"
#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCCopying.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteFrame.h"

#include <algorithm>
#include <cmath>

namespace engine2d {

namespace {

// The cast of a null target is null too, so one test in the callers covers both a stopped action
// and a target that is not a node.
CCNode* asNode(CCObject* pTarget)
{
    return dynamic_cast<CCNode*>(pTarget);
}

// The target as a sprite, or null when it is not one.
CCSprite* asSprite(CCObject* pTarget)
{
    return dynamic_cast<CCSprite*>(pTarget);
}

// The steps of an animation up to the first null (or foreign) element.
std::vector<CCAnimationFrame*> animationSteps(CCAnimation* pAnimation)
{
    std::vector<CCAnimationFrame*> steps;
    CCArray* frames = pAnimation->getFrames();
    const unsigned int count = frames ? frames->count() : 0;
    for (unsigned int i = 0; i < count; ++i) {
        auto* step = dynamic_cast<CCAnimationFrame*>(frames->objectAtIndex(i));
        if (!step) {
            // Ends the list rather than skipping the element: CCAnimate::update uses one index for
            // both the split times and the animation's frames, and a skipped element would shift
            // them against each other.
            break;
        }
        steps.push_back(step);
    }
    return steps;
}

// The whole loops in a progress scaled by the loop count; 0 below 0.
std::uint32_t wholeLoops(float scaled)
{
    // Written as a negated comparison so that not-a-number also lands here instead of reaching the
    // integer conversion.
    if (!(scaled >= 1.0f)) {
        return 0;
    }
    // This bound is 2^32, one past the largest 32-bit value; converting a float that large would
    // be undefined. Below it the fraction is dropped, so 2.7 gives 2.
    if (scaled >= 4294967296.0f) {
        return UINT32_MAX;
    }
    return static_cast<std::uint32_t>(scaled);
}

// The target's colour and opacity, when it has them.
CCRGBAProtocol* asRGBA(CCObject* pTarget)
{
    return dynamic_cast<CCRGBAProtocol*>(pTarget);
}

// A new action of class T through one of its initialisers, autoreleased;
// null when the initialiser fails.
template <typename T, typename... Args>
T* createAction(Args... args)
{
    // The argument types pick the initialiser, which is why the classes made here re-export the
    // base's initWithDuration beside their own. A failed object has not been autoreleased yet, so
    // it can be deleted directly.
    T* pRet = new T();
    if (pRet->initWithDuration(args...)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

// A channel or opacity part of the way from one value to another:
// from + (to - from) x t, the difference as a signed integer.
std::uint8_t tintChannel(std::uint8_t from, std::uint8_t to, float time)
{
    // Signed arithmetic lets a value fall as well as rise: from 200 to 100 the difference is -100,
    // and halfway the result is 150.
    const int difference = int(to) - int(from);
    return ccChannelFromFloat(float(from) + float(difference) * time);
}

} // namespace

std::uint8_t ccChannelFromFloat(float value)
{
    // Every float of magnitude 2^31 or more is a multiple of 256, so its low
    // 8 bits are 0 anyway; converting it to int would be undefined.
    if (!(std::fabs(value) < 2147483648.0f)) {
        return 0;
    }
    // The step through a signed 32-bit integer matters: converting a negative or too large float
    // directly to 8 bits would be undefined, while integer narrowing keeps the low bits. For
    // example -1.5 becomes -1, then 255.
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(value));
}

// ---- CCBlink ----

CCBlink::CCBlink() : m_nTimes(0), m_bOriginalState(false) {}

CCBlink* CCBlink::create(float duration, std::uint32_t uBlinks)
{
    return createAction<CCBlink>(duration, uBlinks);
}

bool CCBlink::initWithDuration(float duration, std::uint32_t uBlinks)
{
    if (!CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    m_nTimes = uBlinks;
    return true;
}

CCObject* CCBlink::copyWithZone(CCZone* pZone)
{
    // The original visibility is left out, as the copy reads it from its own node at start.
    return copyThroughZone<CCBlink, CCActionInterval>(pZone, [this](CCBlink* pRet) {
        pRet->initWithDuration(m_fDuration, m_nTimes);
    });
}

void CCBlink::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (CCNode* node = asNode(pTarget)) {
        m_bOriginalState = node->isVisible();
    }
}

void CCBlink::update(float time)
{
    CCNode* node = asNode(m_pTarget);
    if (!node || isDone()) {
        return;
    }
    // Hidden in the first half of each slice, visible in the second.
    const float slice = 1.0f / static_cast<float>(m_nTimes);
    // With 3 blinks a slice is about 0.333: at 0.4 the remainder is 0.067, below half a slice, so
    // the node is hidden; at 0.6 it is 0.267 and the node shows. With 0 blinks the slice is
    // infinite and the node stays hidden until the action is done.
    const float m = fmodf(time, slice);
    node->setVisible(m > slice / 2.0f);
}

void CCBlink::stop()
{
    if (CCNode* node = asNode(m_pTarget)) {
        // Must come before the base call, because CCAction::stop clears the target this needs.
        node->setVisible(m_bOriginalState);
    }
    CCActionInterval::stop();
}

CCBlink* CCBlink::reverse()
{
    return CCBlink::create(m_fDuration, m_nTimes);
}

// ---- CCFadeIn ----

CCFadeIn* CCFadeIn::create(float d)
{
    CCFadeIn* pRet = new CCFadeIn();
    pRet->initWithDuration(d);
    pRet->autorelease();
    return pRet;
}

CCObject* CCFadeIn::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCFadeIn* pRet = copyObjectFromZone<CCFadeIn>(pZone, pNewZone);
    // The class has no values of its own, so the base copy does all the work.
    CCActionInterval::copyWithZone(pZone);
    // Null when a subclass passed in the zone; that zone is then deleted by the subclass's own
    // copy.
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCFadeIn::update(float time)
{
    if (CCRGBAProtocol* rgba = asRGBA(m_pTarget)) {
        // The node's opacity at start plays no part: a node at 200 drops to 0 on the first update
        // at progress 0. Halfway, 127.5 is cut to 127.
        rgba->setOpacity(ccChannelFromFloat(time * 255.0f));
    }
}

CCActionInterval* CCFadeIn::reverse()
{
    return CCFadeOut::create(m_fDuration);
}

// ---- CCFadeOut ----

CCFadeOut* CCFadeOut::create(float d)
{
    CCFadeOut* pRet = new CCFadeOut();
    pRet->initWithDuration(d);
    pRet->autorelease();
    return pRet;
}

CCObject* CCFadeOut::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCFadeOut* pRet = copyObjectFromZone<CCFadeOut>(pZone, pNewZone);
    CCActionInterval::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCFadeOut::update(float time)
{
    if (CCRGBAProtocol* rgba = asRGBA(m_pTarget)) {
        rgba->setOpacity(ccChannelFromFloat((1.0f - time) * 255.0f));
    }
}

CCActionInterval* CCFadeOut::reverse()
{
    return CCFadeIn::create(m_fDuration);
}

// ---- CCFadeTo ----

CCFadeTo::CCFadeTo() : m_toOpacity(0), m_fromOpacity(0) {}

CCFadeTo* CCFadeTo::create(float duration, std::uint8_t opacity)
{
    return createAction<CCFadeTo>(duration, opacity);
}

bool CCFadeTo::initWithDuration(float duration, std::uint8_t opacity)
{
    if (!CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    m_toOpacity = opacity;
    return true;
}

CCObject* CCFadeTo::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCFadeTo, CCActionInterval>(pZone, [this](CCFadeTo* pRet) {
        pRet->initWithDuration(m_fDuration, m_toOpacity);
    });
}

void CCFadeTo::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (CCRGBAProtocol* rgba = asRGBA(pTarget)) {
        // Taken from the node at start, so a fade that follows another carries on from wherever
        // the opacity was left.
        m_fromOpacity = rgba->getOpacity();
    }
}

void CCFadeTo::update(float time)
{
    if (CCRGBAProtocol* rgba = asRGBA(m_pTarget)) {
        // From 255 to 100, halfway: 255 - 77.5 = 177.5, stored as 177.
        rgba->setOpacity(tintChannel(m_fromOpacity, m_toOpacity, time));
    }
}

// ---- CCTintTo ----

CCTintTo::CCTintTo() : m_to{0, 0, 0}, m_from{0, 0, 0} {}

CCTintTo* CCTintTo::create(float duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return createAction<CCTintTo>(duration, red, green, blue);
}

bool CCTintTo::initWithDuration(float duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    if (!CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    m_to = ccc3(red, green, blue);
    return true;
}

CCObject* CCTintTo::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCTintTo, CCActionInterval>(pZone, [this](CCTintTo* pRet) {
        pRet->initWithDuration(m_fDuration, m_to.r, m_to.g, m_to.b);
    });
}

void CCTintTo::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (CCRGBAProtocol* rgba = asRGBA(pTarget)) {
        m_from = rgba->getColor();
    }
}

void CCTintTo::update(float time)
{
    if (CCRGBAProtocol* rgba = asRGBA(m_pTarget)) {
        // Each channel moves separately between its own two ends, so all three arrive together at
        // progress 1.
        rgba->setColor(ccc3(tintChannel(m_from.r, m_to.r, time), tintChannel(m_from.g, m_to.g, time),
                            tintChannel(m_from.b, m_to.b, time)));
    }
}

// ---- CCTintBy ----

CCTintBy::CCTintBy() : m_deltaR(0), m_deltaG(0), m_deltaB(0), m_fromR(0), m_fromG(0), m_fromB(0) {}

CCTintBy* CCTintBy::create(float duration, std::int16_t deltaRed, std::int16_t deltaGreen, std::int16_t deltaBlue)
{
    return createAction<CCTintBy>(duration, deltaRed, deltaGreen, deltaBlue);
}

bool CCTintBy::initWithDuration(float duration, std::int16_t deltaRed, std::int16_t deltaGreen,
                                std::int16_t deltaBlue)
{
    if (!CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    m_deltaR = deltaRed;
    m_deltaG = deltaGreen;
    m_deltaB = deltaBlue;
    return true;
}

CCObject* CCTintBy::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCTintBy, CCActionInterval>(pZone, [this](CCTintBy* pRet) {
        pRet->initWithDuration(m_fDuration, m_deltaR, m_deltaG, m_deltaB);
    });
}

void CCTintBy::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    if (CCRGBAProtocol* rgba = asRGBA(pTarget)) {
        const ccColor3B color = rgba->getColor();
        // Widened to signed 16 bits, and update always works from these starting values rather
        // than the node's current colour, so neither rounding nor wrapping builds up over the
        // frames.
        m_fromR = color.r;
        m_fromG = color.g;
        m_fromB = color.b;
    }
}

void CCTintBy::update(float time)
{
    if (CCRGBAProtocol* rgba = asRGBA(m_pTarget)) {
        // From 200 with a delta of 100, progress 0.5 gives 250, but 0.75 gives 275, which is
        // stored as 19.
        rgba->setColor(ccc3(ccChannelFromFloat(float(m_fromR) + float(m_deltaR) * time),
                            ccChannelFromFloat(float(m_fromG) + float(m_deltaG) * time),
                            ccChannelFromFloat(float(m_fromB) + float(m_deltaB) * time)));
    }
}

// Run after the forward action, this returns to the first colour even across a wrap: 200 plus 100
// ends at 44, and 44 minus 100 is -56, whose low 8 bits are 200 again.
CCTintBy* CCTintBy::reverse()
{
    // int16 negation: -(-32768) does not fit and wraps back to -32768.
    return CCTintBy::create(m_fDuration, static_cast<std::int16_t>(-m_deltaR), static_cast<std::int16_t>(-m_deltaG),
                            static_cast<std::int16_t>(-m_deltaB));
}

// ---- CCAnimate ----

CCAnimate::CCAnimate() : m_pAnimation(nullptr), m_nNextFrame(0), m_pOrigFrame(nullptr), m_uExecutedLoops(0) {}

CCAnimate::~CCAnimate()
{
    CC_SAFE_RELEASE(m_pAnimation);
    CC_SAFE_RELEASE(m_pOrigFrame);
}

CCAnimate* CCAnimate::create(CCAnimation* pAnimation)
{
    CCAnimate* pRet = new CCAnimate();
    if (pRet->initWithAnimation(pAnimation)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCAnimate::initWithAnimation(CCAnimation* pAnimation)
{
    if (!pAnimation) {
        return false;
    }
    const float singleDuration = pAnimation->getDuration();
    // The action spans all the loops, while the split times below are fractions of a single one;
    // update converts between the two.
    if (!CCActionInterval::initWithDuration(singleDuration * static_cast<float>(pAnimation->getLoops()))) {
        return false;
    }
    // An action may be initialised again, so the position, the loop count and a frame held from an
    // earlier run are all reset.
    m_nNextFrame = 0;
    setAnimation(pAnimation);
    CC_SAFE_RELEASE_NULL(m_pOrigFrame);
    m_uExecutedLoops = 0;

    const std::vector<CCAnimationFrame*> steps = animationSteps(pAnimation);
    const float totalUnits = pAnimation->getTotalDelayUnits();
    const float unit = singleDuration / totalUnits;
    float accumulatedUnits = 0.0f;
    m_splitTimes.clear();
    m_splitTimes.reserve(steps.size());
    for (CCAnimationFrame* step : steps) {
        // A frame begins where the delay units before it end. With units 1, 2 and 1 at 0.1 seconds
        // each, a loop lasts 0.4 seconds and the splits are 0, 0.25 and 0.75.
        float split = (accumulatedUnits * unit) / singleDuration;
        if (!std::isfinite(split)) {
            // A loop of no time (no delay per unit, or no delay units) makes
            // the line above 0 / 0, and a frame at "not a number" would never
            // show: place the frames by their delay units alone.
            split = totalUnits != 0.0f ? accumulatedUnits / totalUnits : 0.0f;
            // Last resort: a split that is not a number would fail the comparison in update and
            // hold back every later frame too, so it becomes 0.
            if (!std::isfinite(split)) {
                split = 0.0f;
            }
        }
        // Added only after the split is taken, so a frame's own delay postpones the next frame and
        // not itself.
        accumulatedUnits += step->getDelayUnits();
        m_splitTimes.push_back(split);
    }
    return true;
}

void CCAnimate::setAnimation(CCAnimation* pAnimation)
{
    if (pAnimation == m_pAnimation) {
        return;
    }
    // Retained before the old one is released, in case the old animation is what keeps the new one
    // alive.
    CC_SAFE_RETAIN(pAnimation);
    CC_SAFE_RELEASE(m_pAnimation);
    m_pAnimation = pAnimation;
}

CCObject* CCAnimate::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCAnimate* pRet = copyObjectFromZone<CCAnimate>(pZone, pNewZone);
    CCActionInterval::copyWithZone(pZone);
    if (m_pAnimation) {
        auto* animation = static_cast<CCAnimation*>(m_pAnimation->copy());
        // Initialising again, rather than copying fields, gives the copy its own split times and a
        // clean run state. Without an animation only the base part is copied.
        pRet->initWithAnimation(animation);
        animation->release(); // the copy holds it now
    }
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

void CCAnimate::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    // Stopping does not release this frame, so one from an earlier run may still be held here.
    CC_SAFE_RELEASE_NULL(m_pOrigFrame);
    CCSprite* sprite = asSprite(pTarget);
    if (sprite && m_pAnimation && m_pAnimation->getRestoreOriginalFrame()) {
        m_pOrigFrame = sprite->displayFrame();
        // The sprite moves on to other frames during the run, so the action needs its own
        // reference to be able to put this one back.
        CC_SAFE_RETAIN(m_pOrigFrame);
    }
    m_nNextFrame = 0;
    m_uExecutedLoops = 0;
}

void CCAnimate::update(float time)
{
    CCSprite* sprite = asSprite(m_pTarget);
    if (!sprite || !m_pAnimation) {
        return;
    }
    // Within the action: the progress within the current loop, starting
    // the loop's frames again when a new loop has begun.
    if (time < 1.0f) {
        // With 2 loops, progress 0.6 becomes 1.2: one whole loop done and 0.2 into the next.
        // Progress 1 does not come this way, since fmodf would wrap it to 0 and the last loop's
        // remaining frames would not be shown.
        time *= static_cast<float>(m_pAnimation->getLoops());
        const std::uint32_t loopNumber = wholeLoops(time);
        if (loopNumber > m_uExecutedLoops) {
            m_nNextFrame = 0;
            ++m_uExecutedLoops;
        }
        time = fmodf(time, 1.0f);
    }

    // Every frame of this loop not yet shown whose time has come, in order.
    CCArray* frames = m_pAnimation->getFrames();
    // The two lengths can differ once setAnimation has swapped the animation, since the split
    // times stay as they were.
    const size_t count = std::min<size_t>(m_splitTimes.size(), frames ? frames->count() : 0);
    for (size_t i = static_cast<size_t>(std::max(m_nNextFrame, 0)); i < count; ++i) {
        // Stopping at the first frame not yet due relies on ascending split times, hence on delay
        // units that are not negative. With splits 0, 0.25, 0.5 and 0.75 and frame 1 next,
        // progress 0.6 shows frames 1 and 2 and leaves 3 as the next.
        if (!(m_splitTimes[i] <= time)) {
            break;
        }
        if (auto* step = dynamic_cast<CCAnimationFrame*>(frames->objectAtIndex(static_cast<unsigned int>(i)))) {
            sprite->setDisplayFrame(step->getSpriteFrame());
        }
        // Moves on even when the element is not an animation frame, so such an element does not
        // block those after it.
        m_nNextFrame = static_cast<int>(i + 1);
    }
}

void CCAnimate::stop()
{
    if (m_pAnimation && m_pAnimation->getRestoreOriginalFrame()) {
        if (CCSprite* sprite = asSprite(m_pTarget)) {
            // Done while the target is still set; the base stop below clears it.
            sprite->setDisplayFrame(m_pOrigFrame);
        }
    }
    CCActionInterval::stop();
}

CCAnimate* CCAnimate::reverse()
{
    if (!m_pAnimation) {
        return nullptr;
    }
    const std::vector<CCAnimationFrame*> steps = animationSteps(m_pAnimation);
    CCArray* reversed = CCArray::createWithCapacity(static_cast<unsigned int>(steps.size()));
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        // The steps are copied so that the reversed animation does not share them with this one.
        CCObject* stepCopy = (*it)->copy();
        reversed->addObject(stepCopy);
        stepCopy->release(); // the array holds it now
    }
    CCAnimation* animation =
        CCAnimation::createWithAnimationFrames(reversed, m_pAnimation->getDelayPerUnit(), m_pAnimation->getLoops());
    // The flag is not among the creation arguments, so it is set separately, before a run can
    // consult it.
    animation->setRestoreOriginalFrame(m_pAnimation->getRestoreOriginalFrame());
    // Initialisation works out new split times for the reversed order: units 1 and 3 begin at 0
    // and 0.25, while 3 and 1 begin at 0 and 0.75.
    return CCAnimate::create(animation);
}

} // namespace engine2d
