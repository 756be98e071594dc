/*
 * Runs actions that deform a node through a grid laid over it. Starting a grid action asks the
 * virtual getGrid for a fresh grid and either installs it on the target node or keeps the one
 * already there; the vertex and tile accessors then look the grid up on the node at each call. The
 * node's grid, with its active flag and reuse count, is the state these actions share, so the
 * order they run in matters: a reuse count has to be added while the grid is active and before the
 * next grid action starts. The amplitude wrappers own an inner action and, on each update, set its
 * amplitude rate before passing the progress on.
 */
#include "actions/CCActionGrid.h"

#include "base_nodes/CCNode.h"
#include "ccMacros.h"
#include "cocoa/CCCopying.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace engine2d {

namespace {

// Gives null for a null target as well as for one that is not a node; the callers then leave the
// grid alone.
CCNode* asNode(CCObject* pTarget)
{
    return dynamic_cast<CCNode*>(pTarget);
}

template <typename T>
T* createGridAction(float duration, const CCSize& gridSize)
{
    T* pRet = new T();
    if (pRet->initWithDuration(duration, gridSize)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

// The shared parts of the three amplitude wrappers.
template <typename T>
T* createWrapper(CCAction* pAction, float duration)
{
    T* pRet = new T();
    if (pRet->initWithAction(pAction, duration)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

// other and rate refer to the wrapper's own members. An action that is not an interval action is
// rejected before anything in the wrapper changes.
template <typename T>
bool initWrapper(T* wrapper, CCActionInterval*& other, float& rate, CCAction* pAction, float duration)
{
    auto* inner = dynamic_cast<CCActionInterval*>(pAction);
    if (!inner || !wrapper->CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    // Replaces the constructor's 0, with which powf would give a constant 1; at 1 the amplitude
    // follows the progress linearly.
    rate = 1.0f;
    // Retained before the old action is released, so that initialising again with the action
    // already held cannot destroy it in between.
    inner->retain();
    CC_SAFE_RELEASE(other);
    other = inner;
    return true;
}

// Fills the object a derived class put in the zone, or a new T that the caller owns. The inner
// action is copied too, so original and copy never drive the same one.
template <typename T>
CCObject* copyWrapper(T* self, CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    T* pRet;
    if (pZone && pZone->m_pCopyObject) {
        // The cast is unchecked: a zone that carries an object must carry a T.
        pRet = static_cast<T*>(pZone->m_pCopyObject);
    } else {
        pRet = new T();
        pZone = pNewZone = new CCZone(pRet);
    }
    self->CCActionInterval::copyWithZone(pZone);
    if (CCActionInterval* inner = self->getInnerAction()) {
        auto* innerCopy = static_cast<CCActionInterval*>(inner->copy());
        pRet->initWithAction(innerCopy, self->getDuration());
        // The wrapper took its own reference in initWithAction, so the one from copy is given up
        // here.
        innerCopy->release();
    }
    // Has to follow initWithAction, which resets the rate to 1.
    pRet->setRate(self->getRate());
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

// Null without an inner action, when that has no reverse, or when the reverse is not an interval
// action, which create refuses. The result keeps the wrapper's duration and starts at rate 1.
template <typename T>
CCActionInterval* reverseWrapper(T* self)
{
    CCActionInterval* inner = self->getInnerAction();
    CCFiniteTimeAction* innerReverse = inner ? inner->reverse() : nullptr;
    return innerReverse ? T::create(innerReverse, self->getDuration()) : nullptr;
}

} // namespace

// ---- CCGridAction ----

CCGridAction* CCGridAction::create(float duration, const CCSize& gridSize)
{
    return createGridAction<CCGridAction>(duration, gridSize);
}

bool CCGridAction::initWithDuration(float duration, const CCSize& gridSize)
{
    if (!CCActionInterval::initWithDuration(duration)) {
        return false;
    }
    m_sGridSize = gridSize;
    return true;
}

CCGridBase* CCGridAction::getGrid()
{
    return nullptr;
}

CCObject* CCGridAction::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCGridAction, CCActionInterval>(pZone, [this](CCGridAction* pRet) {
        pRet->initWithDuration(m_fDuration, m_sGridSize);
    });
}

// Example: on a node whose active 10 x 10 grid has a reuse count of 1, a 10 x 10 action calls
// reuse and keeps the grid, while a 12 x 10 action keeps it without calling reuse. With a count of
// 0 both replace it.
void CCGridAction::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    CCNode* node = asNode(pTarget);
    if (!node) {
        return;
    }
    // Made in every case, also when the old grid is reused: a grid not
    // installed goes with the autorelease pool. A bare grid action (or a
    // grid that cannot be made) leaves the node as it is.
    CCGridBase* newGrid = getGrid();
    if (!newGrid) {
        return;
    }
    CCGridBase* targetGrid = node->getGrid();
    if (targetGrid && targetGrid->getReuseGrid() > 0) {
        // Reuse only an active grid of the same size; any other grid with
        // pending reuses stays in place and this action works through it.
        if (targetGrid->isActive() && targetGrid->getGridSize().width == m_sGridSize.width
            && targetGrid->getGridSize().height == m_sGridSize.height) {
            targetGrid->reuse();
        }
    } else {
        if (targetGrid && targetGrid->isActive()) {
            // Switched off while the node still has it; after setGrid this pointer may no longer
            // be valid.
            targetGrid->setActive(false);
        }
        node->setGrid(newGrid);
        node->getGrid()->setActive(true);
    }
}

CCActionInterval* CCGridAction::reverse()
{
    return CCReverseTime::create(this);
}

// Looked up afresh rather than cached, because another action may have put a different grid on the
// node since the start.
CCGridBase* CCGridAction::targetGrid() const
{
    CCNode* node = asNode(m_pTarget);
    return node ? node->getGrid() : nullptr;
}

// ---- CCGrid3DAction ----

CCGrid3DAction* CCGrid3DAction::create(float duration, const CCSize& gridSize)
{
    return createGridAction<CCGrid3DAction>(duration, gridSize);
}

CCObject* CCGrid3DAction::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCGrid3DAction* pRet = copyObjectFromZone<CCGrid3DAction>(pZone, pNewZone);
    // The zone now carries pRet, so the base class writes the duration and grid size into it
    // instead of creating an object of its own.
    CCGridAction::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

CCGridBase* CCGrid3DAction::getGrid()
{
    return CCGrid3D::create(m_sGridSize);
}

// Null also when the node carries another kind of grid, which can happen because startWithTarget
// decides on reuse by count, active flag and size, not by type.
CCGrid3D* CCGrid3DAction::vertexGrid() const
{
    return dynamic_cast<CCGrid3D*>(targetGrid());
}

// Without a CCGrid3D the result is the origin, which a caller cannot tell from a real vertex
// there.
ccGridVertex CCGrid3DAction::vertex(const CCPoint& position)
{
    CCGrid3D* grid = vertexGrid();
    return grid ? grid->vertex(position) : ccGridVertex{0.0f, 0.0f, 0.0f};
}

ccGridVertex CCGrid3DAction::originalVertex(const CCPoint& position)
{
    CCGrid3D* grid = vertexGrid();
    return grid ? grid->originalVertex(position) : ccGridVertex{0.0f, 0.0f, 0.0f};
}

void CCGrid3DAction::setVertex(const CCPoint& position, const ccGridVertex& vertex)
{
    if (CCGrid3D* grid = vertexGrid()) {
        grid->setVertex(position, vertex);
    }
}

// ---- CCTiledGrid3DAction ----

CCTiledGrid3DAction* CCTiledGrid3DAction::create(float duration, const CCSize& gridSize)
{
    return createGridAction<CCTiledGrid3DAction>(duration, gridSize);
}

CCObject* CCTiledGrid3DAction::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCTiledGrid3DAction* pRet = copyObjectFromZone<CCTiledGrid3DAction>(pZone, pNewZone);
    CCGridAction::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

CCGridBase* CCTiledGrid3DAction::getGrid()
{
    return CCTiledGrid3D::create(m_sGridSize);
}

CCTiledGrid3D* CCTiledGrid3DAction::tiledGrid() const
{
    return dynamic_cast<CCTiledGrid3D*>(targetGrid());
}

// Falls back to a value-initialised quad when the node has no tiled grid; setTile does nothing in
// that case.
ccGridQuad CCTiledGrid3DAction::tile(const CCPoint& position)
{
    CCTiledGrid3D* grid = tiledGrid();
    return grid ? grid->tile(position) : ccGridQuad{};
}

ccGridQuad CCTiledGrid3DAction::originalTile(const CCPoint& position)
{
    CCTiledGrid3D* grid = tiledGrid();
    return grid ? grid->originalTile(position) : ccGridQuad{};
}

void CCTiledGrid3DAction::setTile(const CCPoint& position, const ccGridQuad& coords)
{
    if (CCTiledGrid3D* grid = tiledGrid()) {
        grid->setTile(position, coords);
    }
}

// ---- amplitude wrappers ----

CCAccelDeccelAmplitude::CCAccelDeccelAmplitude() : m_fRate(0.0f), m_pOther(nullptr) {}

CCAccelDeccelAmplitude::~CCAccelDeccelAmplitude()
{
    CC_SAFE_RELEASE(m_pOther);
}

CCAccelDeccelAmplitude* CCAccelDeccelAmplitude::create(CCAction* pAction, float duration)
{
    return createWrapper<CCAccelDeccelAmplitude>(pAction, duration);
}

bool CCAccelDeccelAmplitude::initWithAction(CCAction* pAction, float duration)
{
    return initWrapper(this, m_pOther, m_fRate, pAction, duration);
}

CCObject* CCAccelDeccelAmplitude::copyWithZone(CCZone* pZone)
{
    return copyWrapper(this, pZone);
}

// Starts the inner action but never steps it: its progress comes from update alone. Needs a
// successful initWithAction first, as m_pOther is used unchecked.
void CCAccelDeccelAmplitude::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_pOther->startWithTarget(pTarget);
}

// Rises to 1 at half time and falls back to 0. At rate 2, time 0.25 gives f = 0.5 and 0.25; time
// 0.75 gives f = 1.5, folded to 0.5, and again 0.25.
float CCAccelDeccelAmplitude::amplitudeAt(float time) const
{
    float f = time * 2.0f;
    if (f > 1.0f) {
        f -= 1.0f;
        f = 1.0f - f;
    }
    return powf(f, m_fRate);
}

// The rate is set first so that the inner update works with this frame's amplitude. The progress
// itself is passed on unchanged; only the strength varies.
void CCAccelDeccelAmplitude::update(float time)
{
    m_pOther->setAmplitudeRate(amplitudeAt(time));
    m_pOther->update(time);
}

CCActionInterval* CCAccelDeccelAmplitude::reverse()
{
    return reverseWrapper(this);
}

CCAccelAmplitude::CCAccelAmplitude() : m_fRate(0.0f), m_pOther(nullptr) {}

CCAccelAmplitude::~CCAccelAmplitude()
{
    CC_SAFE_RELEASE(m_pOther);
}

CCAccelAmplitude* CCAccelAmplitude::create(CCAction* pAction, float duration)
{
    return createWrapper<CCAccelAmplitude>(pAction, duration);
}

bool CCAccelAmplitude::initWithAction(CCAction* pAction, float duration)
{
    return initWrapper(this, m_pOther, m_fRate, pAction, duration);
}

CCObject* CCAccelAmplitude::copyWithZone(CCZone* pZone)
{
    return copyWrapper(this, pZone);
}

void CCAccelAmplitude::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_pOther->startWithTarget(pTarget);
}

// Grows from 0 to 1 for a positive rate: at rate 2, time 0.5 gives 0.25.
float CCAccelAmplitude::amplitudeAt(float time) const
{
    return powf(time, m_fRate);
}

void CCAccelAmplitude::update(float time)
{
    m_pOther->setAmplitudeRate(amplitudeAt(time));
    m_pOther->update(time);
}

CCActionInterval* CCAccelAmplitude::reverse()
{
    return reverseWrapper(this);
}

CCDeccelAmplitude::CCDeccelAmplitude() : m_fRate(0.0f), m_pOther(nullptr) {}

CCDeccelAmplitude::~CCDeccelAmplitude()
{
    CC_SAFE_RELEASE(m_pOther);
}

CCDeccelAmplitude* CCDeccelAmplitude::create(CCAction* pAction, float duration)
{
    return createWrapper<CCDeccelAmplitude>(pAction, duration);
}

bool CCDeccelAmplitude::initWithAction(CCAction* pAction, float duration)
{
    return initWrapper(this, m_pOther, m_fRate, pAction, duration);
}

CCObject* CCDeccelAmplitude::copyWithZone(CCZone* pZone)
{
    return copyWrapper(this, pZone);
}

void CCDeccelAmplitude::startWithTarget(CCObject* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);
    m_pOther->startWithTarget(pTarget);
}

// Falls from 1 to 0 for a positive rate: at rate 2, time 0.25 gives 0.75 squared, 0.5625.
float CCDeccelAmplitude::amplitudeAt(float time) const
{
    return powf(1.0f - time, m_fRate);
}

void CCDeccelAmplitude::update(float time)
{
    m_pOther->setAmplitudeRate(amplitudeAt(time));
    m_pOther->update(time);
}

CCActionInterval* CCDeccelAmplitude::reverse()
{
    return reverseWrapper(this);
}

// ---- CCStopGrid / CCReuseGrid ----

CCStopGrid* CCStopGrid::create()
{
    auto* pRet = new CCStopGrid();
    pRet->autorelease();
    return pRet;
}

CCObject* CCStopGrid::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCStopGrid* pRet = copyObjectFromZone<CCStopGrid>(pZone, pNewZone);
    CCActionInstant::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

// The grid is only deactivated: it stays on the node and its reuse count is not touched here.
void CCStopGrid::startWithTarget(CCObject* pTarget)
{
    CCAction::startWithTarget(pTarget);
    CCNode* node = asNode(pTarget);
    CCGridBase* grid = node ? node->getGrid() : nullptr;
    if (grid && grid->isActive()) {
        grid->setActive(false);
    }
}

CCReuseGrid* CCReuseGrid::create(int times)
{
    auto* pRet = new CCReuseGrid();
    if (pRet->initWithTimes(times)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

// Accepts any count; a negative one lowers the grid's reuse count at the start.
bool CCReuseGrid::initWithTimes(int times)
{
    m_nTimes = times;
    return true;
}

CCObject* CCReuseGrid::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCReuseGrid, CCActionInstant>(pZone, [this](CCReuseGrid* pRet) {
        pRet->initWithTimes(m_nTimes);
    });
}

// Has an effect only while the grid is active, so it must run before a CCStopGrid. A count of 1
// with 2 more times becomes 3, and the next grid action then leaves the grid in place.
void CCReuseGrid::startWithTarget(CCObject* pTarget)
{
    CCAction::startWithTarget(pTarget);
    CCNode* node = asNode(pTarget);
    CCGridBase* grid = node ? node->getGrid() : nullptr;
    if (grid && grid->isActive()) {
        // Saturated, so a huge count cannot overflow the grid's counter.
        const long long reuse = static_cast<long long>(grid->getReuseGrid()) + m_nTimes;
        // The sum of two ints fits in long long, and once clamped it fits an int again: INT_MAX
        // plus 1 stays INT_MAX.
        grid->setReuseGrid(static_cast<int>(std::clamp<long long>(reuse, INT_MIN, INT_MAX)));
    }
}

} // namespace engine2d
