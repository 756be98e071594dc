/*
 * Holds an animation as an array of steps, each pairing a sprite frame with a length in delay
 * units and an optional dictionary. Plain sprite frames become steps of one unit through
 * appendStep, whereas ready-made steps are copied, so the animation does not share them with the
 * array it was given. Both routes add to a running total of delay units as steps go in. Ownership
 * is by reference count: setters retain what they store, and whoever creates or copies an object
 * releases its own reference after handing it over.
 */
#include "sprite_nodes/CCAnimation.h"

#include "ccMacros.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

namespace engine2d {

// --------------------------------------------------------- CCAnimationFrame

CCAnimationFrame::~CCAnimationFrame()
{
    CC_SAFE_RELEASE(m_pSpriteFrame);
    CC_SAFE_RELEASE(m_pUserInfo);
}

bool CCAnimationFrame::initWithSpriteFrame(CCSpriteFrame* spriteFrame, float delayUnits, CCDictionary* userInfo)
{
    setSpriteFrame(spriteFrame);
    setDelayUnits(delayUnits);
    setUserInfo(userInfo);
    return true;
}

void CCAnimationFrame::setSpriteFrame(CCSpriteFrame* spriteFrame)
{
    if (spriteFrame == m_pSpriteFrame) {
        return;
    }
    // Retains the new frame before releasing the old one, in case the old one held the last other
    // reference to it.
    CC_SAFE_RETAIN(spriteFrame);
    CC_SAFE_RELEASE(m_pSpriteFrame);
    m_pSpriteFrame = spriteFrame;
}

void CCAnimationFrame::setUserInfo(CCDictionary* userInfo)
{
    if (userInfo == m_pUserInfo) {
        return;
    }
    CC_SAFE_RETAIN(userInfo);
    CC_SAFE_RELEASE(m_pUserInfo);
    m_pUserInfo = userInfo;
}

CCObject* CCAnimationFrame::copyWithZone(CCZone* pZone)
{
    // A caller may pass the object to fill in through the zone. If there is none, or it is not a
    // CCAnimationFrame, a new one is made, and the caller owns that reference.
    CCAnimationFrame* copy = pZone ? dynamic_cast<CCAnimationFrame*>(pZone->m_pCopyObject) : nullptr;
    if (!copy) {
        copy = new CCAnimationFrame();
    }
    CCSpriteFrame* spriteFrame = nullptr;
    if (m_pSpriteFrame) {
        spriteFrame = static_cast<CCSpriteFrame*>(m_pSpriteFrame->copy());
        // copy() returns an owned reference and the setter takes its own, so this one is given to
        // the autorelease pool.
        spriteFrame->autorelease();
    }
    CCDictionary* userInfo = nullptr;
    if (m_pUserInfo) {
        userInfo = static_cast<CCDictionary*>(m_pUserInfo->copy());
        userInfo->autorelease();
    }
    copy->initWithSpriteFrame(spriteFrame, m_fDelayUnits, userInfo);
    return copy;
}

// -------------------------------------------------------------- CCAnimation

CCAnimation::~CCAnimation()
{
    CC_SAFE_RELEASE(m_pFrames);
}

CCAnimation* CCAnimation::create()
{
    auto* animation = new CCAnimation();
    animation->init();
    animation->autorelease();
    return animation;
}

CCAnimation* CCAnimation::createWithSpriteFrames(CCArray* spriteFrames, float delay)
{
    auto* animation = new CCAnimation();
    animation->initWithSpriteFrames(spriteFrames, delay);
    animation->autorelease();
    return animation;
}

CCAnimation* CCAnimation::createWithAnimationFrames(CCArray* animationFrames, float delayPerUnit, unsigned int loops)
{
    auto* animation = new CCAnimation();
    animation->initWithAnimationFrames(animationFrames, delayPerUnit, loops);
    animation->autorelease();
    return animation;
}

bool CCAnimation::init()
{
    // A null array adds no steps, so this gives an empty animation that plays once with a delay of
    // 0.
    return initWithSpriteFrames(nullptr, 0.0f);
}

bool CCAnimation::initWithSpriteFrames(CCArray* spriteFrames, float delay)
{
    m_uLoops = 1;
    m_fDelayPerUnit = delay;
    // A fresh array replaces any earlier one; setFrames retains it, so the local reference is
    // dropped at once.
    auto* frames = new CCArray();
    setFrames(frames);
    frames->release();

    CCObject* object = nullptr;
    CCARRAY_FOREACH(spriteFrames, object)
    {
        // Objects of other types are skipped silently. Three sprite frames give three steps and
        // add 3.0 to the total units.
        if (auto* spriteFrame = dynamic_cast<CCSpriteFrame*>(object)) {
            appendStep(spriteFrame);
        }
    }
    return true;
}

bool CCAnimation::initWithAnimationFrames(CCArray* animationFrames, float delayPerUnit, unsigned int loops)
{
    m_fDelayPerUnit = delayPerUnit;
    m_uLoops = loops;

    auto* frames = new CCArray();
    CCObject* object = nullptr;
    CCARRAY_FOREACH(animationFrames, object)
    {
        auto* step = dynamic_cast<CCAnimationFrame*>(object);
        if (!step) {
            continue;
        }
        // Each step is copied together with its sprite frame and dictionary, so later changes to
        // the source steps do not reach this animation.
        CCObject* copy = step->copy();
        frames->addObject(copy);
        copy->release();
        // Adds the step's own length, which need not be 1: steps of 1.0 and 2.5 units add 3.5.
        m_fTotalDelayUnits += step->getDelayUnits();
    }
    // Installed only after the loop, because this releases the previous array, which could be the
    // very one being read.
    setFrames(frames);
    frames->release();
    return true;
}

void CCAnimation::appendStep(CCSpriteFrame* spriteFrame)
{
    auto* step = new CCAnimationFrame();
    step->initWithSpriteFrame(spriteFrame, 1.0f, nullptr);
    // Covers an animation that has no array yet, for instance after setFrames(nullptr).
    if (!m_pFrames) {
        auto* frames = new CCArray();
        setFrames(frames);
        frames->release();
    }
    m_pFrames->addObject(step);
    step->release();
    m_fTotalDelayUnits += 1.0f;
}

void CCAnimation::addSpriteFrame(CCSpriteFrame* spriteFrame)
{
    if (spriteFrame) {
        appendStep(spriteFrame);
    }
}

void CCAnimation::addSpriteFrameWithFileName(const char* fileName)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(fileName);
    // When no texture comes back, the animation is left unchanged and the caller is not told.
    if (!texture) {
        return;
    }
    // The frame covers the whole texture: a content size of 64 x 32 gives the rectangle (0, 0, 64,
    // 32).
    const CCSize size = texture->getContentSize();
    addSpriteFrame(CCSpriteFrame::createWithTexture(texture, CCRect(0.0f, 0.0f, size.width, size.height)));
}

void CCAnimation::addSpriteFrameWithTexture(CCTexture2D* texture, const CCRect& rect)
{
    addSpriteFrame(CCSpriteFrame::createWithTexture(texture, rect));
}

void CCAnimation::setFrames(CCArray* frames)
{
    // Storing the same array again must change nothing. The total of delay units is not recomputed
    // here, even for a different array.
    if (frames == m_pFrames) {
        return;
    }
    CC_SAFE_RETAIN(frames);
    CC_SAFE_RELEASE(m_pFrames);
    m_pFrames = frames;
}

CCObject* CCAnimation::copyWithZone(CCZone* pZone)
{
    CCAnimation* copy = pZone ? dynamic_cast<CCAnimation*>(pZone->m_pCopyObject) : nullptr;
    if (!copy) {
        copy = new CCAnimation();
    }
    // Makes the copy a deep one, since this initialiser duplicates every step.
    copy->initWithAnimationFrames(m_pFrames, m_fDelayPerUnit, m_uLoops);
    // Carried over separately, as the initialiser has no parameter for it.
    copy->setRestoreOriginalFrame(m_bRestoreOriginalFrame);
    return copy;
}

} // namespace engine2d
