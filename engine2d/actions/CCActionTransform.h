// Interval actions that change a node's geometry over their duration:
// rotation, position (straight, in hops, along a cubic Bezier curve), skew
// and scale. They come in pairs: a To action takes a property from the value
// the node has when the action starts to an absolute value; a By action
// changes it by an amount.
//
// The three position actions are stackable: each update takes in whatever
// others moved the node since the action's last update, then adds its own
// movement, so several of them can move one node at once.
//
// Each start reads the node's values again (the To forms recompute their
// relative amounts), so one action can run again, on the same or another
// node, from where that node is. Updates do nothing without a target, and a
// target that is not a node is left unchanged. All arithmetic is single
// precision. Main thread only.
#pragma once

#include "actions/CCActionInterval.h"
#include "cocoa/CCGeometry.h"

#include <cstdint>

namespace engine2d {

// A cubic Bezier curve from the start position: end position, then the two
// control points.
struct _ccBezierConfig {
    CCPoint endPosition;
    CCPoint controlPoint_1;
    CCPoint controlPoint_2;
};
using ccBezierConfig = _ccBezierConfig;

// Turns the node to an angle the shorter way round. The start angle is
// first reduced into -360..360, so the end angle can lie outside 0..360
// (from 350 to 10 the node ends at 370). No reverse.
class CCRotateTo : public CCActionInterval {
public:
    CCRotateTo();

    // Both axes to fDeltaAngle degrees.
    static CCRotateTo* create(float fDuration, float fDeltaAngle);
    static CCRotateTo* create(float fDuration, float fDeltaAngleX, float fDeltaAngleY);

    using CCActionInterval::initWithDuration;
    bool initWithDuration(float fDuration, float fDeltaAngle);
    virtual bool initWithDuration(float fDuration, float fDeltaAngleX, float fDeltaAngleY);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;

    float getDstAngleX() const { return m_fDstAngleX; }
    float getDstAngleY() const { return m_fDstAngleY; }
    float getStartAngleX() const { return m_fStartAngleX; }
    float getStartAngleY() const { return m_fStartAngleY; }
    float getDiffAngleX() const { return m_fDiffAngleX; }
    float getDiffAngleY() const { return m_fDiffAngleY; }

protected:
    float m_fDstAngleX;
    float m_fStartAngleX;
    float m_fDiffAngleX;
    float m_fDstAngleY;
    float m_fStartAngleY;
    float m_fDiffAngleY;
};

// Turns the node by an angle from where it is (not reduced).
class CCRotateBy : public CCActionInterval {
public:
    CCRotateBy();

    static CCRotateBy* create(float fDuration, float fDeltaAngle);
    static CCRotateBy* create(float fDuration, float fDeltaAngleX, float fDeltaAngleY);

    using CCActionInterval::initWithDuration;
    bool initWithDuration(float fDuration, float fDeltaAngle);
    bool initWithDuration(float fDuration, float fDeltaAngleX, float fDeltaAngleY);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;
    // The opposite angles.
    CCRotateBy* reverse() override;

    float getAngleX() const { return m_fAngleX; }
    float getAngleY() const { return m_fAngleY; }

protected:
    float m_fAngleX;
    float m_fStartAngleX;
    float m_fAngleY;
    float m_fStartAngleY;
};

// Moves the node by a displacement; stackable.
class CCMoveBy : public CCActionInterval {
public:
    static CCMoveBy* create(float duration, const CCPoint& deltaPosition);

    using CCActionInterval::initWithDuration;
    bool initWithDuration(float duration, const CCPoint& deltaPosition);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;
    // The opposite displacement (for a CCMoveTo: that of its latest start).
    CCMoveBy* reverse() override;

    const CCPoint& getDeltaPosition() const { return m_positionDelta; }
    const CCPoint& getStartPosition() const { return m_startPosition; }
    const CCPoint& getPreviousPosition() const { return m_previousPosition; }

protected:
    CCPoint m_positionDelta;
    CCPoint m_startPosition;
    CCPoint m_previousPosition;
};

// Moves the node to a position; stackable. Each start measures the
// displacement from the node's position then.
class CCMoveTo : public CCMoveBy {
public:
    static CCMoveTo* create(float duration, const CCPoint& position);

    using CCMoveBy::initWithDuration;
    bool initWithDuration(float duration, const CCPoint& position);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;

    const CCPoint& getEndPosition() const { return m_endPosition; }

protected:
    CCPoint m_endPosition;
};

// Skews the node to angles the shorter way round: the start skew x is
// reduced into -180..180, the start skew y into -360..360. No reverse.
class CCSkewTo : public CCActionInterval {
public:
    CCSkewTo();

    // Null when the initialiser fails.
    static CCSkewTo* create(float t, float sx, float sy);

    using CCActionInterval::initWithDuration;
    virtual bool initWithDuration(float t, float sx, float sy);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;

    float getStartSkewX() const { return m_fStartSkewX; }
    float getStartSkewY() const { return m_fStartSkewY; }
    float getEndSkewX() const { return m_fEndSkewX; }
    float getEndSkewY() const { return m_fEndSkewY; }
    float getDeltaX() const { return m_fDeltaX; }
    float getDeltaY() const { return m_fDeltaY; }

protected:
    float m_fSkewX; // the amounts of a CCSkewBy
    float m_fSkewY;
    float m_fStartSkewX;
    float m_fStartSkewY;
    float m_fEndSkewX;
    float m_fEndSkewY;
    float m_fDeltaX;
    float m_fDeltaY;
};

// Skews the node by amounts from where it is (start reduced as for
// CCSkewTo, amounts not wrapped).
class CCSkewBy : public CCSkewTo {
public:
    static CCSkewBy* create(float t, float deltaSkewX, float deltaSkewY);

    using CCSkewTo::initWithDuration;
    bool initWithDuration(float t, float sx, float sy) override;

    // A CCSkewBy with the same amounts, whether or not this one has run.
    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    // The opposite amounts.
    CCSkewBy* reverse() override;

    float getSkewX() const { return m_fSkewX; }
    float getSkewY() const { return m_fSkewY; }
};

// Moves the node by a displacement in a number of parabolic hops of a
// height above the straight line; stackable.
class CCJumpBy : public CCActionInterval {
public:
    CCJumpBy();

    static CCJumpBy* create(float duration, const CCPoint& position, float height, std::uint32_t jumps);

    using CCActionInterval::initWithDuration;
    bool initWithDuration(float duration, const CCPoint& position, float height, std::uint32_t jumps);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;
    // The opposite displacement (for a CCJumpTo: the current one), the
    // same height and jumps.
    CCJumpBy* reverse() override;

    const CCPoint& getDelta() const { return m_delta; }
    float getHeight() const { return m_height; }
    std::uint32_t getJumps() const { return m_nJumps; }

protected:
    CCPoint m_startPosition;
    CCPoint m_delta;
    float m_height;
    std::uint32_t m_nJumps;
    CCPoint m_previousPos;
};

// Jumps the node to a position; stackable. Each start measures the
// displacement from the node's position then.
class CCJumpTo : public CCJumpBy {
public:
    static CCJumpTo* create(float duration, const CCPoint& position, float height, std::uint32_t jumps);

    using CCJumpBy::initWithDuration;
    // The position is both the destination and, until the first start, the
    // displacement.
    bool initWithDuration(float duration, const CCPoint& position, float height, std::uint32_t jumps);

    // The destination given at creation, whether or not this one has run.
    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;

    const CCPoint& getDestination() const { return m_endPosition; }

protected:
    CCPoint m_endPosition;
};

// Moves the node along a cubic Bezier curve given relative to its start;
// stackable.
class CCBezierBy : public CCActionInterval {
public:
    static CCBezierBy* create(float t, const ccBezierConfig& c);

    using CCActionInterval::initWithDuration;
    bool initWithDuration(float t, const ccBezierConfig& c);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;
    // The same curve run from its end back to its start (for a CCBezierTo:
    // the curve of its latest start, all zero before one).
    CCBezierBy* reverse() override;

    const ccBezierConfig& getConfig() const { return m_sConfig; }

protected:
    ccBezierConfig m_sConfig;
    CCPoint m_startPosition;
    CCPoint m_previousPosition;
};

// Moves the node along a cubic Bezier curve given in absolute positions;
// stackable. Each start makes the curve relative to the node's position.
class CCBezierTo : public CCBezierBy {
public:
    static CCBezierTo* create(float t, const ccBezierConfig& c);

    using CCBezierBy::initWithDuration;
    bool initWithDuration(float t, const ccBezierConfig& c);

    // The destination curve, whether or not this one has run.
    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;

    const ccBezierConfig& getToConfig() const { return m_sToConfig; }

protected:
    ccBezierConfig m_sToConfig;
};

// Scales the node to factors. No reverse.
class CCScaleTo : public CCActionInterval {
public:
    CCScaleTo();

    static CCScaleTo* create(float duration, float s);
    static CCScaleTo* create(float duration, float sx, float sy);

    using CCActionInterval::initWithDuration;
    bool initWithDuration(float duration, float s);
    bool initWithDuration(float duration, float sx, float sy);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;

    float getStartScaleX() const { return m_fStartScaleX; }
    float getStartScaleY() const { return m_fStartScaleY; }
    float getEndScaleX() const { return m_fEndScaleX; }
    float getEndScaleY() const { return m_fEndScaleY; }
    float getDeltaX() const { return m_fDeltaX; }
    float getDeltaY() const { return m_fDeltaY; }

protected:
    float m_fStartScaleX;
    float m_fStartScaleY;
    float m_fEndScaleX; // a CCScaleBy's factors
    float m_fEndScaleY;
    float m_fDeltaX;
    float m_fDeltaY;
};

// Multiplies the node's scale by factors (kept in the end scale fields).
class CCScaleBy : public CCScaleTo {
public:
    static CCScaleBy* create(float duration, float s);
    static CCScaleBy* create(float duration, float sx, float sy);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    // The factors 1 / x and 1 / y (a factor 0 gives infinity).
    CCScaleBy* reverse() override;
};

} // namespace engine2d
