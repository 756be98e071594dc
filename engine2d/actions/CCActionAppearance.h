// Interval actions that change how a node looks rather than where it is:
// CCBlink toggles its visibility a number of times, the fades change its
// opacity, the tints its colour, and CCAnimate shows the frames of an
// animation on a sprite.
//
// The fades and tints act only on nodes with colour and opacity
// (CCRGBAProtocol: CCNodeRGBA, the RGBA and colour layers, sprites and
// labels), tested at each start and update; any other target is left
// unchanged. A value worked out in float becomes a channel or an opacity by
// truncation toward zero, keeping the low 8 bits, so a tint by that goes
// past 255 wraps (300 becomes 44).
//
// CCAnimate acts only on sprites; any other target is left unchanged at
// start, in updates and at stop.
//
// Each start reads the node's visibility, opacity or colour (or the
// sprite's frame) again, so an action can run again on the same or another
// node. Updates do nothing without a target. Main thread only.
#pragma once

#include "actions/CCActionInterval.h"
#include "ccTypes.h"

#include <cstdint>
#include <vector>

namespace engine2d {

class CCAnimation;
class CCSpriteFrame;

// Hides and shows the node: each of the blinks begins hidden and ends
// visible. Stopping puts back the visibility the node had at start.
class CCBlink : public CCActionInterval {
public:
    CCBlink();

    static CCBlink* create(float duration, std::uint32_t uBlinks);

    using CCActionInterval::initWithDuration;
    bool initWithDuration(float duration, std::uint32_t uBlinks);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    // Nothing once the blink is done: the last frame leaves the node as it
    // was, for stop to restore.
    void update(float time) override;
    void stop() override;
    // A blink with the same duration and blinks.
    CCBlink* reverse() override;

    std::uint32_t getTimes() const { return m_nTimes; }
    bool getOriginalState() const { return m_bOriginalState; }

protected:
    std::uint32_t m_nTimes;
    bool m_bOriginalState;
};

// Opacity from 0 to 255.
class CCFadeIn : public CCActionInterval {
public:
    static CCFadeIn* create(float d);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCFadeOut of the same duration.
    CCActionInterval* reverse() override;
};

// Opacity from 255 to 0.
class CCFadeOut : public CCActionInterval {
public:
    static CCFadeOut* create(float d);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;
    // A CCFadeIn of the same duration.
    CCActionInterval* reverse() override;
};

// Opacity from the node's at start to a value. No reverse.
class CCFadeTo : public CCActionInterval {
public:
    CCFadeTo();

    static CCFadeTo* create(float duration, std::uint8_t opacity);

    using CCActionInterval::initWithDuration;
    bool initWithDuration(float duration, std::uint8_t opacity);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;

    std::uint8_t getToOpacity() const { return m_toOpacity; }
    std::uint8_t getFromOpacity() const { return m_fromOpacity; }

protected:
    std::uint8_t m_toOpacity;
    std::uint8_t m_fromOpacity;
};

// Colour from the node's at start to a colour. No reverse.
class CCTintTo : public CCActionInterval {
public:
    CCTintTo();

    static CCTintTo* create(float duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    using CCActionInterval::initWithDuration;
    bool initWithDuration(float duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;

    const ccColor3B& getTo() const { return m_to; }
    const ccColor3B& getFrom() const { return m_from; }

protected:
    ccColor3B m_to;
    ccColor3B m_from;
};

// Colour changed by signed amounts per channel from the node's at start;
// results outside 0..255 wrap.
class CCTintBy : public CCActionInterval {
public:
    CCTintBy();

    static CCTintBy* create(float duration, std::int16_t deltaRed, std::int16_t deltaGreen, std::int16_t deltaBlue);

    using CCActionInterval::initWithDuration;
    bool initWithDuration(float duration, std::int16_t deltaRed, std::int16_t deltaGreen, std::int16_t deltaBlue);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;
    // The opposite amounts.
    CCTintBy* reverse() override;

    std::int16_t getDeltaR() const { return m_deltaR; }
    std::int16_t getDeltaG() const { return m_deltaG; }
    std::int16_t getDeltaB() const { return m_deltaB; }

protected:
    std::int16_t m_deltaR;
    std::int16_t m_deltaG;
    std::int16_t m_deltaB;
    std::int16_t m_fromR;
    std::int16_t m_fromG;
    std::int16_t m_fromB;
};

// Shows the frames of an animation on a sprite, each from the fraction of a
// loop at which it begins (its split time: the delay units before it over
// the animation's total), for the animation's loops. With the animation's
// restore flag, stopping puts back the frame the sprite showed at start.
//
// The split times are fixed when the action is made; a frame is shown once
// per loop, and an update that jumps over several frames shows each in turn.
class CCAnimate : public CCActionInterval {
public:
    CCAnimate();
    // Releases the animation and the frame held from the start.
    ~CCAnimate() override;
    CCAnimate(const CCAnimate&) = delete;
    CCAnimate& operator=(const CCAnimate&) = delete;

    // Null for a null animation.
    static CCAnimate* create(CCAnimation* pAnimation);
    // Duration: one loop's duration x loops. False for a null animation.
    bool initWithAnimation(CCAnimation* pAnimation);

    // A new animate around a copy of the animation; owned by the caller.
    CCObject* copyWithZone(CCZone* pZone) override;
    // Remembers the sprite's frame when the animation restores it.
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;
    // Puts back the frame of the start when the animation restores it.
    void stop() override;
    // An animate of copies of the frames in reverse order, with the same
    // delay per unit, loops and restore flag.
    CCAnimate* reverse() override;

    virtual CCAnimation* getAnimation() { return m_pAnimation; }
    // Retains the new animation and releases the old one; the split times
    // stay those of initialisation.
    virtual void setAnimation(CCAnimation* pAnimation);

    const std::vector<float>& getSplitTimes() const { return m_splitTimes; }
    int getNextFrame() const { return m_nNextFrame; }
    std::uint32_t getExecutedLoops() const { return m_uExecutedLoops; }
    CCSpriteFrame* getOriginalFrame() const { return m_pOrigFrame; }

protected:
    CCAnimation* m_pAnimation;      // retained
    std::vector<float> m_splitTimes; // one per frame, fractions of one loop
    int m_nNextFrame;                // the next frame to show in this loop
    CCSpriteFrame* m_pOrigFrame;     // retained; the sprite's frame at start, when restoring
    std::uint32_t m_uExecutedLoops;
};

// A float worked out by a fade or tint as a channel or opacity: truncated
// toward zero, low 8 bits kept (300 gives 44, -1 gives 255). Not a number
// and values too large for a 32-bit integer give 0.
std::uint8_t ccChannelFromFloat(float value);

} // namespace engine2d
