// Grid actions: interval actions that change how a node is drawn rather than
// the node. At start a grid action gives its node a grid of its kind
// (vertices or tiles, of the action's grid size) and activates it; the
// node's visit then draws into the grid's texture and the grid draws that
// texture through the mesh the action moves. A grid with pending reuses (see
// CCReuseGrid) that is active and of the same size is kept instead: the next
// effect starts from where the last one left the picture. A finished grid
// action leaves the grid active; CCStopGrid switches it off.
//
// The amplitude wrappers run an inner action with the same progress and
// compute an amplitude rate for it on the way (accelerating, decelerating,
// or both); the interval base's amplitude setter ignores it, so they pass
// the progress through unchanged.
//
// Grid positions are whole numbers: column x from 0 at the left, row y from
// 0 at the bottom. A target that is not a node is left unchanged. Main thread
// only.
#pragma once

#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "cocoa/CCGeometry.h"
#include "effects/CCGrid.h"

namespace engine2d {

class CCNode;

class CCGridAction : public CCActionInterval {
public:
    CCGridAction() = default;

    // Nothing calls these two; the effects have creates of their own.
    static CCGridAction* create(float duration, const CCSize& gridSize);

    using CCActionInterval::initWithDuration;
    // The duration (0 becomes the smallest) and the grid size. True.
    virtual bool initWithDuration(float duration, const CCSize& gridSize);
    // A new autoreleased grid of this action's kind and size; none for a
    // bare grid action (whose start then changes nothing), and none when
    // the grid cannot be made.
    virtual CCGridBase* getGrid();

    CCObject* copyWithZone(CCZone* pZone) override;
    // Installs, reuses or replaces the node's grid (see above).
    void startWithTarget(CCObject* pTarget) override;
    // The same effect played backwards (a CCReverseTime).
    CCActionInterval* reverse() override;

    const CCSize& getGridSize() const { return m_sGridSize; }

protected:
    // The target's grid, or null when the target is not a node.
    CCGridBase* targetGrid() const;

    CCSize m_sGridSize;
};

// Effects on a grid of shared vertices. No effect of this system is one.
class CCGrid3DAction : public CCGridAction {
public:
    static CCGrid3DAction* create(float duration, const CCSize& gridSize);

    CCObject* copyWithZone(CCZone* pZone) override;
    // A CCGrid3D of the grid size.
    CCGridBase* getGrid() override;

    // The current and original vertex of the target's grid and the setter;
    // a zero vertex (nothing stored) when the target has no vertex grid.
    ccGridVertex vertex(const CCPoint& position);
    ccGridVertex originalVertex(const CCPoint& position);
    void setVertex(const CCPoint& position, const ccGridVertex& vertex);

protected:
    CCGrid3D* vertexGrid() const;
};

// Effects on a grid of independent tiles: the base of the tile effects.
class CCTiledGrid3DAction : public CCGridAction {
public:
    static CCTiledGrid3DAction* create(float duration, const CCSize& gridSize);

    CCObject* copyWithZone(CCZone* pZone) override;
    // A CCTiledGrid3D of the grid size.
    CCGridBase* getGrid() override;

    // The current and original quad of a tile of the target's grid and the
    // setter of the quad drawn; a zero quad (nothing stored) when the target
    // has no tiled grid (a vertex grid kept by a reuse, for one).
    ccGridQuad tile(const CCPoint& position);
    ccGridQuad originalTile(const CCPoint& position);
    void setTile(const CCPoint& position, const ccGridQuad& coords);

protected:
    CCTiledGrid3D* tiledGrid() const;
};

// Runs an inner action with the same progress; the amplitude rate it
// computes rises over the first half of the run and falls over the second
// (f = 2t folded at 1, rate f^rate).
class CCAccelDeccelAmplitude : public CCActionInterval {
public:
    CCAccelDeccelAmplitude();
    ~CCAccelDeccelAmplitude() override;

    // Null for a null action.
    static CCAccelDeccelAmplitude* create(CCAction* pAction, float duration);
    // Duration, rate 1, the action retained. False for a null action or one
    // that is not an interval action.
    bool initWithAction(CCAction* pAction, float duration);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;
    // A wrapper of the inner action's reverse; null when it has none.
    CCActionInterval* reverse() override;

    float getRate() const { return m_fRate; }
    void setRate(float rate) { m_fRate = rate; }
    CCActionInterval* getInnerAction() const { return m_pOther; }
    // The rate handed to the inner action at time t.
    float amplitudeAt(float time) const;

protected:
    float m_fRate;
    CCActionInterval* m_pOther;
};

// The same with a rising rate, t^rate.
class CCAccelAmplitude : public CCActionInterval {
public:
    CCAccelAmplitude();
    ~CCAccelAmplitude() override;

    static CCAccelAmplitude* create(CCAction* pAction, float duration);
    bool initWithAction(CCAction* pAction, float duration);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;
    CCActionInterval* reverse() override;

    float getRate() const { return m_fRate; }
    void setRate(float rate) { m_fRate = rate; }
    CCActionInterval* getInnerAction() const { return m_pOther; }
    float amplitudeAt(float time) const;

protected:
    float m_fRate;
    CCActionInterval* m_pOther;
};

// The same with a falling rate, (1 - t)^rate.
class CCDeccelAmplitude : public CCActionInterval {
public:
    CCDeccelAmplitude();
    ~CCDeccelAmplitude() override;

    static CCDeccelAmplitude* create(CCAction* pAction, float duration);
    bool initWithAction(CCAction* pAction, float duration);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;
    CCActionInterval* reverse() override;

    float getRate() const { return m_fRate; }
    void setRate(float rate) { m_fRate = rate; }
    CCActionInterval* getInnerAction() const { return m_pOther; }
    float amplitudeAt(float time) const;

protected:
    float m_fRate;
    CCActionInterval* m_pOther;
};

// Switches the target's active grid off; the node draws normally again and
// the next grid action replaces the grid.
class CCStopGrid : public CCActionInstant {
public:
    static CCStopGrid* create();

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
};

// Lets the next `times` grid actions of the same size continue on the
// target's active grid from its present state.
class CCReuseGrid : public CCActionInstant {
public:
    CCReuseGrid() = default;

    static CCReuseGrid* create(int times);
    bool initWithTimes(int times);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;

    int getTimes() const { return m_nTimes; }

protected:
    int m_nTimes = 0;
};

} // namespace engine2d
