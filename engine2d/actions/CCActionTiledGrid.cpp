/*
 * Animates a target's grid of separate tiles by rewriting their quads as an action progresses. A
 * create() call passes its arguments to initWithDuration(), starting the action prepares a
 * shuffled order or the window size for the effects that need one, and update() then displaces
 * copies of the original quads and writes them back with setTile(). Where tiledGrid() gives null,
 * no tile is written. The fade-outs share one update loop and differ through the virtual
 * tileScale() and shrinkTile(). The shuffling effects must be started before they are updated,
 * because initialising leaves their order empty and update() then touches no tile.
 */
#include "actions/CCActionTiledGrid.h"

#include "CCDirector.h"
#include "ccMacros.h"
#include "cocoa/CCCopying.h"

#include <cmath>
#include <cstdlib>

namespace engine2d {

namespace {

constexpr float kPi = 3.14159274f;

// Builds, initialises and autoreleases an effect, so the caller gets an object it must retain to
// keep. The argument types pick the initWithDuration() overload, and the arguments travel by
// value, so a grid size is copied on the way.
template <typename T, typename... Args>
T* createEffect(Args... args)
{
    T* pRet = new T();
    if (pRet->initWithDuration(args...)) {
        pRet->autorelease();
        return pRet;
    }
    // The object has not been autoreleased yet on this path, so it is deleted directly.
    delete pRet;
    return nullptr;
}

// A random whole offset from -range to range - 1; none for a range of 0.
// Computed in 64 bits so that no range overflows.
float randomOffset(int range)
{
    // Besides avoiding a modulo by zero, this returns without drawing, so a zero range leaves the
    // shared generator where it was.
    if (range == 0) {
        return 0.0f;
    }
    // For a range of 5 the span is 10: a draw of 13 leaves 3 and gives -2. The results run from -5
    // to 4, so the positive end is not reached.
    const long long span = 2LL * range;
    return static_cast<float>(static_cast<long long>(rand()) % span - range);
}

// Adds random offsets to the corners' x, then their y, then (when asked)
// their z, corner by corner in the quad's order.
void shake(ccGridQuad& quad, int range, bool withZ)
{
    // The separate passes fix which draw goes to which coordinate: four for x, four for y, then
    // four for z if wanted. Merging the loops would give different shapes for the same generator
    // state.
    ccGridVertex* corners[4] = {&quad.bl, &quad.br, &quad.tl, &quad.tr};
    for (ccGridVertex* c : corners) {
        c->x += randomOffset(range);
    }
    for (ccGridVertex* c : corners) {
        c->y += randomOffset(range);
    }
    if (withZ) {
        for (ccGridVertex* c : corners) {
            c->z += randomOffset(range);
        }
    }
}

// Fisher-Yates from the end, drawing exactly n random numbers.
void shuffle(unsigned int* array, unsigned int n)
{
    // The signed 64-bit counter lets the loop end below zero and makes n = 0 do nothing, so a null
    // array is fine then. The pass at k = 0 can only swap an element with itself, but it still
    // draws a number, and dropping it would shift all later draws from the generator.
    for (long long k = static_cast<long long>(n) - 1; k >= 0; --k) {
        const unsigned int m = static_cast<unsigned int>(rand()) % static_cast<unsigned int>(k + 1);
        const unsigned int v = array[k];
        array[k] = array[m];
        array[m] = v;
    }
}

// The number of tiles of a grid size, or 0 when the target has no tiled
// grid to work on (then no order is built, whatever the size says).
unsigned int tileCount(const CCSize& gridSize, const CCTiledGrid3D* grid)
{
    if (!grid) {
        return 0;
    }
    // The product is formed in float and then truncated: 4 x 3 gives 12, while a fractional 2.5 x
    // 2 gives 5.
    return static_cast<unsigned int>(gridSize.width * gridSize.height);
}

} // namespace

// ---- CCShakyTiles3D ----

CCShakyTiles3D* CCShakyTiles3D::create(float duration, const CCSize& gridSize, int nRange, bool bShakeZ)
{
    return createEffect<CCShakyTiles3D>(duration, gridSize, nRange, bShakeZ);
}

bool CCShakyTiles3D::initWithDuration(float duration, const CCSize& gridSize, int nRange, bool bShakeZ)
{
    if (!CCTiledGrid3DAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nRandrange = nRange;
    m_bShakeZ = bShakeZ;
    return true;
}

CCObject* CCShakyTiles3D::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCShakyTiles3D, CCGridAction>(pZone, [this](CCShakyTiles3D* pRet) {
        // The copy is set up from the parameters through the normal initialiser, not from the
        // state of a running effect.
        pRet->initWithDuration(m_fDuration, m_sGridSize, m_nRandrange, m_bShakeZ);
    });
}

// Progress plays no part: each call scatters the corners afresh around their original places, so
// the shaking is as fast as the updates come. Corners that touch in neighbouring tiles get
// separate offsets, which opens gaps between the tiles.
void CCShakyTiles3D::update(float time)
{
    CC_UNUSED_PARAM(time);
    CCTiledGrid3D* grid = tiledGrid();
    if (!grid) {
        return;
    }
    for (int i = 0; i < m_sGridSize.width; ++i) {
        for (int j = 0; j < m_sGridSize.height; ++j) {
            const CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccGridQuad coords = grid->originalTile(pos);
            shake(coords, m_nRandrange, m_bShakeZ);
            grid->setTile(pos, coords);
        }
    }
}

// ---- CCShatteredTiles3D ----

CCShatteredTiles3D* CCShatteredTiles3D::create(float duration, const CCSize& gridSize, int nRange, bool bShatterZ)
{
    return createEffect<CCShatteredTiles3D>(duration, gridSize, nRange, bShatterZ);
}

bool CCShatteredTiles3D::initWithDuration(float duration, const CCSize& gridSize, int nRange, bool bShatterZ)
{
    if (!CCTiledGrid3DAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    // Clearing the flag here lets an object that is initialised again shatter again, and makes a
    // copy start unshattered even if its source has already run.
    m_bOnce = false;
    m_nRandrange = nRange;
    m_bShatterZ = bShatterZ;
    return true;
}

CCObject* CCShatteredTiles3D::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCShatteredTiles3D, CCGridAction>(pZone, [this](CCShatteredTiles3D* pRet) {
        pRet->initWithDuration(m_fDuration, m_sGridSize, m_nRandrange, m_bShatterZ);
    });
}

void CCShatteredTiles3D::update(float time)
{
    CC_UNUSED_PARAM(time);
    if (m_bOnce) {
        return;
    }
    CCTiledGrid3D* grid = tiledGrid();
    if (!grid) {
        return;
    }
    for (int i = 0; i < m_sGridSize.width; ++i) {
        for (int j = 0; j < m_sGridSize.height; ++j) {
            const CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccGridQuad coords = grid->originalTile(pos);
            shake(coords, m_nRandrange, m_bShatterZ);
            grid->setTile(pos, coords);
        }
    }
    // Set only after a full pass over the grid. An update that found no grid returns earlier and
    // leaves the flag clear, so a later update can still shatter the tiles.
    m_bOnce = true;
}

// ---- CCShuffleTiles ----

CCShuffleTiles* CCShuffleTiles::create(float duration, const CCSize& gridSize, int seed)
{
    return createEffect<CCShuffleTiles>(duration, gridSize, seed);
}

bool CCShuffleTiles::initWithDuration(float duration, const CCSize& gridSize, int seed)
{
    if (!CCTiledGrid3DAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nSeed = seed;
    // Empties the results of an earlier run, so an update before the next start finds no tiles and
    // does nothing.
    m_order.clear();
    m_tiles.clear();
    m_nTilesCount = 0;
    return true;
}

CCObject* CCShuffleTiles::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCShuffleTiles, CCGridAction>(pZone, [this](CCShuffleTiles* pRet) {
        // Only the seed is handed over, not the order. The copy shuffles for itself when it
        // starts, so with a seed of -1 its order may differ from this one's.
        pRet->initWithDuration(m_fDuration, m_sGridSize, m_nSeed);
    });
}

void CCShuffleTiles::shuffleOrder(unsigned int* pArray, unsigned int nLen)
{
    shuffle(pArray, nLen);
}

// Reads m_order as the destination of each tile, so the order must be filled first. With 3 columns
// and 2 rows, tile (1, 0) has index 1 x 2 + 0 = 2; if m_order[2] is 5, the destination is column 5
// / 2 = 2 and row 5 % 2 = 1, and the delta is (1, 1).
CCSize CCShuffleTiles::tileDelta(const CCSize& pos)
{
    const unsigned int rows = static_cast<unsigned int>(m_sGridSize.height);
    const unsigned int k = static_cast<unsigned int>(pos.width * m_sGridSize.height + pos.height);
    // Covers a call before the start, a position past the end and a grid with no rows, which would
    // otherwise divide by zero. Such a tile stays in place.
    if (rows == 0 || k >= m_order.size()) {
        return CCSize(0.0f, 0.0f);
    }
    const unsigned int o = m_order[k];
    const float column = static_cast<float>(o / rows);
    const float row = static_cast<float>(o % rows);
    return CCSize(truncf(column - pos.width), truncf(row - pos.height));
}

void CCShuffleTiles::moveTile(const CCPoint& pos, Tile* t)
{
    CCTiledGrid3D* grid = tiledGrid();
    if (!grid) {
        return;
    }
    ccGridQuad coords = grid->originalTile(pos);
    const CCPoint step = grid->getStep();
    // Turns a displacement in tiles into grid units and drops the fraction, so all four corners
    // shift by the same whole amount and the tile keeps its shape. A displacement of 0.75 tiles
    // with a step of 10 gives 7.5, cut to 7.
    const float dx = truncf(t->position.x * step.x);
    const float dy = truncf(t->position.y * step.y);
    coords.bl.x += dx;
    coords.bl.y += dy;
    coords.br.x += dx;
    coords.br.y += dy;
    coords.tl.x += dx;
    coords.tl.y += dy;
    coords.tr.x += dx;
    coords.tr.y += dy;
    grid->setTile(pos, coords);
}

// The base class starts first because the tile count depends on the target's grid. Seeding must
// come before the shuffle, and the shuffle before the deltas, which are read from the finished
// order.
void CCShuffleTiles::startWithTarget(CCObject* pTarget)
{
    CCTiledGrid3DAction::startWithTarget(pTarget);
    if (m_nSeed != -1) {
        srand(static_cast<unsigned int>(m_nSeed));
    }
    m_nTilesCount = tileCount(m_sGridSize, tiledGrid());
    m_order.resize(m_nTilesCount);
    for (unsigned int k = 0; k < m_nTilesCount; ++k) {
        // Starting from the identity makes the shuffled result a permutation: each index occurs
        // once, so no two tiles head for the same place.
        m_order[k] = k;
    }
    shuffleOrder(m_order.data(), m_nTilesCount);

    m_tiles.assign(m_nTilesCount, Tile{});
    size_t index = 0;
    // The bound on index stops the walk when there is no grid and the list is empty. It also
    // matters for fractional sizes: 2.5 x 2 counts 5 tiles, but these loops would visit 6.
    for (int i = 0; i < m_sGridSize.width && index < m_tiles.size(); ++i) {
        for (int j = 0; j < m_sGridSize.height && index < m_tiles.size(); ++j) {
            Tile& t = m_tiles[index++];
            // Holds the grid position only until the first update, which overwrites it with a
            // displacement.
            t.position = CCPoint(static_cast<float>(i), static_cast<float>(j));
            t.startPosition = t.position;
            t.delta = tileDelta(CCSize(static_cast<float>(i), static_cast<float>(j)));
        }
    }
}

void CCShuffleTiles::update(float time)
{
    size_t index = 0;
    for (int i = 0; i < m_sGridSize.width && index < m_tiles.size(); ++i) {
        for (int j = 0; j < m_sGridSize.height && index < m_tiles.size(); ++j) {
            Tile& t = m_tiles[index++];
            // Scales the whole delta by progress, so the tile is at home at 0 and at its
            // destination at 1. A delta of (2, -1) at 0.5 gives (1, -0.5).
            t.position = CCPoint(t.delta.width, t.delta.height) * time;
            moveTile(CCPoint(static_cast<float>(i), static_cast<float>(j)), &t);
        }
    }
}

// ---- fade-outs ----

CCFadeOutTRTiles* CCFadeOutTRTiles::create(float duration, const CCSize& gridSize)
{
    return createEffect<CCFadeOutTRTiles>(duration, gridSize);
}

CCObject* CCFadeOutTRTiles::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCFadeOutTRTiles* pRet = copyObjectFromZone<CCFadeOutTRTiles>(pZone, pNewZone);
    CCGridAction::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

// Compares the tile's diagonal, column plus row, with a front that moves out as time grows. On a 4
// x 4 grid at 0.5 the front is at 4: tile (0, 0) gives 0, tile (1, 1) gives (2 / 4)^6, about
// 0.016, and tile (2, 2) gives 1. The sixth power keeps the partly shrunk band narrow.
float CCFadeOutTRTiles::tileScale(const CCSize& pos, float time)
{
    const CCPoint n = CCPoint(m_sGridSize.width, m_sGridSize.height) * time;
    // At progress 0 the front has no extent and would be a zero divisor; 1 leaves the tiles whole.
    if ((n.x + n.y) == 0.0f) {
        return 1.0f;
    }
    return powf((pos.width + pos.height) / (n.x + n.y), 6.0f);
}

void CCFadeOutTRTiles::showTile(const CCPoint& pos)
{
    if (CCTiledGrid3D* grid = tiledGrid()) {
        grid->setTile(pos, grid->originalTile(pos));
    }
}

void CCFadeOutTRTiles::hideTile(const CCPoint& pos)
{
    if (CCTiledGrid3D* grid = tiledGrid()) {
        grid->setTile(pos, ccGridQuad{});
    }
}

// Moves each side inwards by half of what is lost, which keeps the centre fixed. With a scale of
// 0.5 and a step of 20, each side moves 5 and the width drops from 20 to 10.
void CCFadeOutTRTiles::shrinkTile(const CCPoint& pos, float distance)
{
    CCTiledGrid3D* grid = tiledGrid();
    if (!grid) {
        return;
    }
    ccGridQuad coords = grid->originalTile(pos);
    const CCPoint step = grid->getStep();
    const float c = 1.0f - distance;
    const float hx = step.x / 2.0f * c;
    const float hy = step.y / 2.0f * c;
    coords.bl.x += hx;
    coords.bl.y += hy;
    coords.br.x -= hx;
    coords.br.y += hy;
    coords.tl.x += hx;
    coords.tl.y -= hy;
    coords.tr.x -= hx;
    coords.tr.y -= hy;
    grid->setTile(pos, coords);
}

// The loop shared by the fade-outs: subclasses change the result through tileScale() and
// shrinkTile(). Each tile is written on each call, so a tile reappears if progress runs backwards.
void CCFadeOutTRTiles::update(float time)
{
    if (!tiledGrid()) {
        return;
    }
    for (int i = 0; i < m_sGridSize.width; ++i) {
        for (int j = 0; j < m_sGridSize.height; ++j) {
            const CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            const float distance = tileScale(CCSize(pos.x, pos.y), time);
            if (distance == 0.0f) {
                hideTile(pos);
            } else if (distance < 1.0f) {
                // Only scales between 0 and 1 may get here; a larger one would make the inset
                // negative and blow the tile up beyond its own cell.
                shrinkTile(pos, distance);
            } else {
                showTile(pos);
            }
        }
    }
}

CCFadeOutBLTiles* CCFadeOutBLTiles::create(float duration, const CCSize& gridSize)
{
    return createEffect<CCFadeOutBLTiles>(duration, gridSize);
}

CCObject* CCFadeOutBLTiles::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCFadeOutBLTiles* pRet = copyObjectFromZone<CCFadeOutBLTiles>(pZone, pNewZone);
    CCGridAction::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

// The fraction is inverted compared with the base class, and the front shrinks with progress, so
// the far corner goes first. On a 4 x 4 grid at 0.5 the front is at 4: tile (3, 3) gives (4 /
// 6)^6, about 0.09, while tile (1, 1) gives 2^6 = 64 and counts as whole.
float CCFadeOutBLTiles::tileScale(const CCSize& pos, float time)
{
    const CCPoint n = CCPoint(m_sGridSize.width, m_sGridSize.height) * (1.0f - time);
    // The corner tile has a diagonal of 0, which cannot be the divisor.
    if ((pos.width + pos.height) == 0.0f) {
        return 1.0f;
    }
    return powf((n.x + n.y) / (pos.width + pos.height), 6.0f);
}

CCFadeOutUpTiles* CCFadeOutUpTiles::create(float duration, const CCSize& gridSize)
{
    return createEffect<CCFadeOutUpTiles>(duration, gridSize);
}

CCObject* CCFadeOutUpTiles::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCFadeOutUpTiles* pRet = copyObjectFromZone<CCFadeOutUpTiles>(pZone, pNewZone);
    CCGridAction::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

// Looks at the row alone, so a whole row shares one scale. With 4 rows at 0.5 the front is at 2:
// row 0 gives 0, row 1 gives (1 / 2)^6, about 0.016, and rows 2 and 3 are whole.
float CCFadeOutUpTiles::tileScale(const CCSize& pos, float time)
{
    const CCPoint n = CCPoint(m_sGridSize.width, m_sGridSize.height) * time;
    if (n.y == 0.0f) {
        return 1.0f;
    }
    return powf(pos.height / n.y, 6.0f);
}

void CCFadeOutUpTiles::shrinkTile(const CCPoint& pos, float distance)
{
    CCTiledGrid3D* grid = tiledGrid();
    if (!grid) {
        return;
    }
    ccGridQuad coords = grid->originalTile(pos);
    const CCPoint step = grid->getStep();
    // Only y is changed, so the tile keeps its full width and closes like a blind.
    // CCFadeOutDownTiles inherits this shape.
    const float hy = step.y / 2.0f * (1.0f - distance);
    coords.bl.y += hy;
    coords.br.y += hy;
    coords.tl.y -= hy;
    coords.tr.y -= hy;
    grid->setTile(pos, coords);
}

CCFadeOutDownTiles* CCFadeOutDownTiles::create(float duration, const CCSize& gridSize)
{
    return createEffect<CCFadeOutDownTiles>(duration, gridSize);
}

CCObject* CCFadeOutDownTiles::copyWithZone(CCZone* pZone)
{
    CCZone* pNewZone = nullptr;
    CCFadeOutDownTiles* pRet = copyObjectFromZone<CCFadeOutDownTiles>(pZone, pNewZone);
    CCGridAction::copyWithZone(pZone);
    CC_SAFE_DELETE(pNewZone);
    return pRet;
}

// With 4 rows at 0.5 the front is at 2: row 3 gives (2 / 3)^6, about 0.09, and row 1 gives 64,
// which is whole. Row 0 is handled apart because its height would be a zero divisor.
float CCFadeOutDownTiles::tileScale(const CCSize& pos, float time)
{
    const CCPoint n = CCPoint(m_sGridSize.width, m_sGridSize.height) * (1.0f - time);
    if (pos.height == 0.0f) {
        return 1.0f;
    }
    return powf(n.y / pos.height, 6.0f);
}

// ---- CCTurnOffTiles ----

CCTurnOffTiles* CCTurnOffTiles::create(float duration, const CCSize& gridSize)
{
    return createEffect<CCTurnOffTiles>(duration, gridSize, 0);
}

CCTurnOffTiles* CCTurnOffTiles::create(float duration, const CCSize& gridSize, int seed)
{
    return createEffect<CCTurnOffTiles>(duration, gridSize, seed);
}

bool CCTurnOffTiles::initWithDuration(float duration, const CCSize& gridSize, int seed)
{
    if (!CCTiledGrid3DAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nSeed = seed;
    // Without an order, update() returns at once, so an initialised effect must be started before
    // it changes anything.
    m_order.clear();
    m_nTilesCount = 0;
    return true;
}

CCObject* CCTurnOffTiles::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCTurnOffTiles, CCGridAction>(pZone, [this](CCTurnOffTiles* pRet) {
        pRet->initWithDuration(m_fDuration, m_sGridSize, m_nSeed);
    });
}

void CCTurnOffTiles::shuffleOrder(unsigned int* pArray, unsigned int nLen)
{
    shuffle(pArray, nLen);
}

void CCTurnOffTiles::showTile(const CCPoint& pos)
{
    if (CCTiledGrid3D* grid = tiledGrid()) {
        grid->setTile(pos, grid->originalTile(pos));
    }
}

void CCTurnOffTiles::hideTile(const CCPoint& pos)
{
    if (CCTiledGrid3D* grid = tiledGrid()) {
        grid->setTile(pos, ccGridQuad{});
    }
}

// Follows the same sequence as CCShuffleTiles: base start, optional reseeding, identity order,
// shuffle. The count is 0 without a tiled grid, which leaves the order empty.
void CCTurnOffTiles::startWithTarget(CCObject* pTarget)
{
    CCTiledGrid3DAction::startWithTarget(pTarget);
    if (m_nSeed != -1) {
        srand(static_cast<unsigned int>(m_nSeed));
    }
    m_nTilesCount = tileCount(m_sGridSize, tiledGrid());
    m_order.resize(m_nTilesCount);
    for (unsigned int k = 0; k < m_nTilesCount; ++k) {
        m_order[k] = k;
    }
    shuffleOrder(m_order.data(), m_nTilesCount);
}

// Hides a growing prefix of the shuffled order. With 12 tiles at 0.3, 3.6 is cut to 3, so the
// tiles at m_order[0] to m_order[2] are hidden and the other 9 are written back whole.
void CCTurnOffTiles::update(float time)
{
    const unsigned int rows = static_cast<unsigned int>(m_sGridSize.height);
    if (rows == 0 || m_order.empty()) {
        return;
    }
    // Progress outside 0..1 (an overshooting ease) hides none or all.
    float hidden = truncf(time * static_cast<float>(m_nTilesCount));
    // Written as a negated comparison so that NaN is caught as well as negative values.
    if (!(hidden >= 0.0f)) {
        hidden = 0.0f;
    }
    // The comparison comes before the cast because converting a float that does not fit an
    // unsigned int is undefined behaviour.
    const unsigned int l = hidden >= static_cast<float>(m_nTilesCount) ? m_nTilesCount
                                                                         : static_cast<unsigned int>(hidden);
    for (unsigned int k = 0; k < m_nTilesCount; ++k) {
        const unsigned int o = m_order[k];
        // Undoes the column-by-column numbering. With 4 rows, index 7 becomes column trunc(1.75) =
        // 1 and row 7 % 4 = 3.
        const CCPoint pos(truncf(static_cast<float>(o) / m_sGridSize.height), static_cast<float>(o % rows));
        if (k < l) {
            hideTile(pos);
        } else {
            showTile(pos);
        }
    }
}

// ---- CCWavesTiles3D ----

CCWavesTiles3D* CCWavesTiles3D::create(float duration, const CCSize& gridSize, unsigned int waves, float amplitude)
{
    return createEffect<CCWavesTiles3D>(duration, gridSize, waves, amplitude);
}

bool CCWavesTiles3D::initWithDuration(float duration, const CCSize& gridSize, unsigned int waves, float amplitude)
{
    if (!CCTiledGrid3DAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nWaves = waves;
    m_fAmplitude = amplitude;
    m_fAmplitudeRate = 1.0f;
    return true;
}

CCObject* CCWavesTiles3D::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCWavesTiles3D, CCGridAction>(pZone, [this](CCWavesTiles3D* pRet) {
        // The copy takes the present amplitude, including one set after initialising, while its
        // rate goes back to 1.
        pRet->initWithDuration(m_fDuration, m_sGridSize, m_nWaves, m_fAmplitude);
    });
}

void CCWavesTiles3D::update(float time)
{
    CCTiledGrid3D* grid = tiledGrid();
    if (!grid) {
        return;
    }
    for (int i = 0; i < m_sGridSize.width; ++i) {
        for (int j = 0; j < m_sGridSize.height; ++j) {
            const CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccGridQuad coords = grid->originalTile(pos);
            // As progress goes from 0 to 1 the angle makes m_nWaves full turns. The bottom-left
            // corner adds 0.01 radian per unit of x + y, so a corner at (60, 40) runs 1 radian
            // ahead of one at the origin, and the wave travels diagonally across the grid.
            const float z = sinf(time * kPi * static_cast<float>(m_nWaves) * 2.0f
                                 + (coords.bl.y + coords.bl.x) * 0.00999999978f)
                * m_fAmplitude * m_fAmplitudeRate;
            // The height replaces the original z, so the tile lies flat even if its corners had
            // different depths.
            coords.bl.z = z;
            coords.br.z = z;
            coords.tl.z = z;
            coords.tr.z = z;
            grid->setTile(pos, coords);
        }
    }
}

// ---- CCJumpTiles3D ----

CCJumpTiles3D* CCJumpTiles3D::create(float duration, const CCSize& gridSize, unsigned int numberOfJumps,
                                     float amplitude)
{
    return createEffect<CCJumpTiles3D>(duration, gridSize, numberOfJumps, amplitude);
}

bool CCJumpTiles3D::initWithDuration(float duration, const CCSize& gridSize, unsigned int numberOfJumps,
                                     float amplitude)
{
    if (!CCTiledGrid3DAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    m_nJumps = numberOfJumps;
    m_fAmplitude = amplitude;
    m_fAmplitudeRate = 1.0f;
    return true;
}

CCObject* CCJumpTiles3D::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCJumpTiles3D, CCGridAction>(pZone, [this](CCJumpTiles3D* pRet) {
        pRet->initWithDuration(m_fDuration, m_sGridSize, m_nJumps, m_fAmplitude);
    });
}

void CCJumpTiles3D::update(float time)
{
    CCTiledGrid3D* grid = tiledGrid();
    if (!grid) {
        return;
    }
    const float jumps = static_cast<float>(m_nJumps);
    const float sinz = sinf(time * kPi * jumps * 2.0f) * m_fAmplitude * m_fAmplitudeRate;
    // Adding 1 inside the brackets shifts the angle by pi, which makes this the negative of sinz.
    // With one jump, an amplitude of 40 and progress 0.25, sinz is 40 and sinz2 is -40.
    const float sinz2 = sinf(kPi * (time * jumps * 2.0f + 1.0f)) * m_fAmplitude * m_fAmplitudeRate;
    for (int i = 0; i < m_sGridSize.width; ++i) {
        for (int j = 0; j < m_sGridSize.height; ++j) {
            const CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccGridQuad coords = grid->originalTile(pos);
            // The parity of column plus row picks the colour, so tiles that share an edge move in
            // opposite directions.
            const float dz = ((i + j) % 2 == 0) ? sinz : sinz2;
            // Added to the original z, unlike in CCWavesTiles3D, so any depth the quad already had
            // is kept.
            coords.bl.z += dz;
            coords.br.z += dz;
            coords.tl.z += dz;
            coords.tr.z += dz;
            grid->setTile(pos, coords);
        }
    }
}

// ---- CCSplitRows / CCSplitCols ----

CCSplitRows* CCSplitRows::create(float duration, unsigned int nRows)
{
    return createEffect<CCSplitRows>(duration, nRows);
}

bool CCSplitRows::initWithDuration(float duration, unsigned int nRows)
{
    m_nRows = nRows;
    // One column spans the full width, so each tile is a whole row and update() needs only a
    // single loop.
    return CCTiledGrid3DAction::initWithDuration(duration, CCSize(1.0f, static_cast<float>(nRows)));
}

CCObject* CCSplitRows::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCSplitRows, CCGridAction>(pZone, [this](CCSplitRows* pRet) {
        pRet->initWithDuration(m_fDuration, m_nRows);
    });
}

void CCSplitRows::startWithTarget(CCObject* pTarget)
{
    CCTiledGrid3DAction::startWithTarget(pTarget);
    // Read once per start, so the distance stays the same for the whole run even if the window
    // changes size.
    m_winSize = CCDirector::sharedDirector()->getWinSizeInPixels();
}

void CCSplitRows::update(float time)
{
    CCTiledGrid3D* grid = tiledGrid();
    if (!grid) {
        return;
    }
    for (unsigned int j = 0; j < m_sGridSize.height; ++j) {
        const CCPoint pos(0.0f, static_cast<float>(j));
        ccGridQuad coords = grid->originalTile(pos);
        const float direction = (j % 2 == 0) ? -1.0f : 1.0f;
        // Progress scales the distance directly. In a window 480 pixels wide at 0.5, row 0 is 240
        // to the left and row 1 is 240 to the right.
        const float dx = direction * m_winSize.width * time;
        coords.bl.x += dx;
        coords.br.x += dx;
        coords.tl.x += dx;
        coords.tr.x += dx;
        grid->setTile(pos, coords);
    }
}

CCSplitCols* CCSplitCols::create(float duration, unsigned int nCols)
{
    return createEffect<CCSplitCols>(duration, nCols);
}

bool CCSplitCols::initWithDuration(float duration, unsigned int nCols)
{
    m_nCols = nCols;
    // The mirror of CCSplitRows: one row spans the full height, so each tile is a whole column.
    return CCTiledGrid3DAction::initWithDuration(duration, CCSize(static_cast<float>(nCols), 1.0f));
}

CCObject* CCSplitCols::copyWithZone(CCZone* pZone)
{
    return copyThroughZone<CCSplitCols, CCGridAction>(pZone, [this](CCSplitCols* pRet) {
        pRet->initWithDuration(m_fDuration, m_nCols);
    });
}

void CCSplitCols::startWithTarget(CCObject* pTarget)
{
    CCTiledGrid3DAction::startWithTarget(pTarget);
    m_winSize = CCDirector::sharedDirector()->getWinSizeInPixels();
}

void CCSplitCols::update(float time)
{
    CCTiledGrid3D* grid = tiledGrid();
    if (!grid) {
        return;
    }
    for (unsigned int i = 0; i < m_sGridSize.width; ++i) {
        const CCPoint pos(static_cast<float>(i), 0.0f);
        ccGridQuad coords = grid->originalTile(pos);
        const float direction = (i % 2 == 0) ? -1.0f : 1.0f;
        // In a window 320 pixels high at 0.25, column 0 has moved by -80 and column 1 by 80. The x
        // coordinates are left alone, so the columns stay side by side.
        const float dy = direction * m_winSize.height * time;
        coords.bl.y += dy;
        coords.br.y += dy;
        coords.tl.y += dy;
        coords.tr.y += dy;
        grid->setTile(pos, coords);
    }
}

} // namespace engine2d
