// Animations: sequences of sprite frames, each shown for a number of delay
// units, with one delay per unit (seconds) that scales them all.
//
// CCAnimationFrame is one step: its sprite frame, its delay units and an
// optional user-info dictionary. CCAnimation holds the steps in playing
// order, the delay per unit, how many times the sequence is played (loops)
// and whether a sprite gets back its earlier frame when playing ends.
//
// The total delay units are a running sum kept by the operations that add
// steps; they are never recomputed from the steps (setFrames leaves them as
// they are), and the duration of one pass is total x delay per unit.
//
// Ownership: an animation owns its step array; each step retains its sprite
// frame and user info. Animations made from a step array take copies of the
// steps (and of their sprite frames and user info), so they share no step
// with the caller. Main thread only.
#pragma once

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

namespace engine2d {

class CCArray;
class CCDictionary;
class CCSpriteFrame;
class CCTexture2D;

class CCAnimationFrame : public CCObject {
public:
    CCAnimationFrame() = default;
    ~CCAnimationFrame() override;
    CCAnimationFrame(const CCAnimationFrame&) = delete;
    CCAnimationFrame& operator=(const CCAnimationFrame&) = delete;

    // Sets the three values (the references through their setters); true.
    bool initWithSpriteFrame(CCSpriteFrame* spriteFrame, float delayUnits, CCDictionary* userInfo);

    virtual CCSpriteFrame* getSpriteFrame() { return m_pSpriteFrame; }
    // The reference setters retain the new object and release the old one;
    // the object already held changes nothing.
    virtual void setSpriteFrame(CCSpriteFrame* spriteFrame);
    virtual float getDelayUnits() { return m_fDelayUnits; }
    virtual void setDelayUnits(float delayUnits) { m_fDelayUnits = delayUnits; }
    virtual CCDictionary* getUserInfo() { return m_pUserInfo; }
    virtual void setUserInfo(CCDictionary* userInfo);

    // The zone's object (or a new step) made a copy of this one: a copy of
    // the sprite frame, the same delay units and a deep copy of the user
    // info. Owned by the caller, not autoreleased.
    CCObject* copyWithZone(CCZone* pZone) override;

protected:
    CCSpriteFrame* m_pSpriteFrame = nullptr;
    float m_fDelayUnits = 0.0f;
    CCDictionary* m_pUserInfo = nullptr;
};

class CCAnimation : public CCObject {
public:
    CCAnimation() = default;
    ~CCAnimation() override;
    CCAnimation(const CCAnimation&) = delete;
    CCAnimation& operator=(const CCAnimation&) = delete;

    // Create functions: the result is autoreleased.
    static CCAnimation* create();
    // One step of 1 delay unit per sprite frame (up to the array's first
    // null element); 1 loop.
    static CCAnimation* createWithSpriteFrames(CCArray* spriteFrames, float delay = 0.0f);
    // Copies of the steps of the array.
    static CCAnimation* createWithAnimationFrames(CCArray* animationFrames, float delayPerUnit,
                                                  unsigned int loops);

    // Initialisers; always true. init: no steps, no delay, 1 loop.
    bool init();
    bool initWithSpriteFrames(CCArray* spriteFrames, float delay = 0.0f);
    // A null array counts as an empty one.
    bool initWithAnimationFrames(CCArray* animationFrames, float delayPerUnit, unsigned int loops);

    // Appends a step of 1 delay unit showing the sprite frame (null:
    // nothing).
    void addSpriteFrame(CCSpriteFrame* spriteFrame);
    // Appends a step showing the whole texture of the image file (from the
    // shared texture cache); an image that cannot be loaded adds nothing.
    void addSpriteFrameWithFileName(const char* fileName);
    // Appends a step showing the rectangle (points) of the texture.
    void addSpriteFrameWithTexture(CCTexture2D* texture, const CCRect& rect);

    virtual float getTotalDelayUnits() { return m_fTotalDelayUnits; }
    virtual float getDelayPerUnit() { return m_fDelayPerUnit; }
    virtual void setDelayPerUnit(float delayPerUnit) { m_fDelayPerUnit = delayPerUnit; }
    // Seconds of one pass: total delay units x delay per unit.
    virtual float getDuration() { return m_fTotalDelayUnits * m_fDelayPerUnit; }
    virtual CCArray* getFrames() { return m_pFrames; }
    // Holds the array as it is (retained); the totals do not change.
    virtual void setFrames(CCArray* frames);
    virtual bool getRestoreOriginalFrame() { return m_bRestoreOriginalFrame; }
    virtual void setRestoreOriginalFrame(bool restore) { m_bRestoreOriginalFrame = restore; }
    virtual unsigned int getLoops() { return m_uLoops; }
    virtual void setLoops(unsigned int loops) { m_uLoops = loops; }

    // The zone's object (or a new animation) initialised with copies of
    // this one's steps, its delay per unit, loops and restore flag. Owned by
    // the caller, not autoreleased.
    CCObject* copyWithZone(CCZone* pZone) override;

protected:
    // Appends a new step (1 delay unit, no user info) of the sprite frame.
    void appendStep(CCSpriteFrame* spriteFrame);

    float m_fTotalDelayUnits = 0.0f;
    float m_fDelayPerUnit = 0.0f;
    CCArray* m_pFrames = nullptr;
    bool m_bRestoreOriginalFrame = false;
    unsigned int m_uLoops = 0;
};

} // namespace engine2d
