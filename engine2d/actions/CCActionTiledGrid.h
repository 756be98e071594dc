// Tile effects: grid actions on a grid of independent tiles. Every update
// computes the quad of each tile from its original quad and the progress,
// so updates never accumulate. Tiles are visited column by column (i from
// 0 while i < columns, then j from 0 while j < rows); per-tile data is kept
// in that order, index i x rows + j.
//
// The random effects draw from the process's shared generator (rand); those
// with a seed other than -1 reseed it (srand) at start, so one seed always
// gives the same order. A random offset within a range r is
// rand() mod 2r - r; a range of 0 displaces nothing.
//
// A hidden tile has all twelve coordinates 0 (it collapses to a point at
// the origin); a shown tile is its original quad. Main thread only.
#pragma once

#include "actions/CCActionGrid.h"

#include <vector>

namespace engine2d {

// Every update moves every corner of every tile by new random offsets.
class CCShakyTiles3D : public CCTiledGrid3DAction {
public:
    static CCShakyTiles3D* create(float duration, const CCSize& gridSize, int nRange, bool bShakeZ);
    using CCTiledGrid3DAction::initWithDuration;
    virtual bool initWithDuration(float duration, const CCSize& gridSize, int nRange, bool bShakeZ);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;

    int getRange() const { return m_nRandrange; }
    bool getShakeZ() const { return m_bShakeZ; }

protected:
    int m_nRandrange = 0;
    bool m_bShakeZ = false;
};

// The first update moves every corner by random offsets; later updates
// leave the tiles where it put them.
class CCShatteredTiles3D : public CCTiledGrid3DAction {
public:
    static CCShatteredTiles3D* create(float duration, const CCSize& gridSize, int nRange, bool bShatterZ);
    using CCTiledGrid3DAction::initWithDuration;
    virtual bool initWithDuration(float duration, const CCSize& gridSize, int nRange, bool bShatterZ);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;

    int getRange() const { return m_nRandrange; }
    bool isShattered() const { return m_bOnce; }
    bool getShatterZ() const { return m_bShatterZ; }

protected:
    int m_nRandrange = 0;
    bool m_bOnce = false;
    bool m_bShatterZ = false;
};

// One tile's way in a shuffle, in tiles.
struct Tile {
    CCPoint position;      // present displacement
    CCPoint startPosition; // the tile's own grid position
    CCSize delta;          // from its own place to the place it moves to
};

// Every tile slides to the place of another, in an order shuffled at start.
class CCShuffleTiles : public CCTiledGrid3DAction {
public:
    static CCShuffleTiles* create(float duration, const CCSize& gridSize, int seed);
    using CCTiledGrid3DAction::initWithDuration;
    // seed: -1 for no reseeding.
    virtual bool initWithDuration(float duration, const CCSize& gridSize, int seed);

    CCObject* copyWithZone(CCZone* pZone) override;
    // Reseeds, shuffles the tile order and works out every tile's delta.
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;

    // Fisher-Yates from the end: exactly n random numbers.
    void shuffleOrder(unsigned int* pArray, unsigned int nLen);
    // The displacement from tile pos to the place its shuffled index names.
    CCSize tileDelta(const CCSize& pos);
    void moveTile(const CCPoint& pos, Tile* t);

    int getSeed() const { return m_nSeed; }
    unsigned int getTilesCount() const { return m_nTilesCount; }
    const std::vector<unsigned int>& getTilesOrder() const { return m_order; }
    const std::vector<Tile>& getTiles() const { return m_tiles; }

protected:
    int m_nSeed = 0;
    unsigned int m_nTilesCount = 0;
    std::vector<unsigned int> m_order;
    std::vector<Tile> m_tiles;
};

// Tiles shrink to nothing in a front that sweeps from the bottom-left
// corner to the top-right one.
class CCFadeOutTRTiles : public CCTiledGrid3DAction {
public:
    static CCFadeOutTRTiles* create(float duration, const CCSize& gridSize);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;

    // 0: hidden, 1 or more: whole, in between: shrunk by that scale.
    virtual float tileScale(const CCSize& pos, float time);
    // Shrinks the tile towards its centre on both axes.
    virtual void shrinkTile(const CCPoint& pos, float distance);
    void showTile(const CCPoint& pos);
    void hideTile(const CCPoint& pos);
};

// The same sweeping from the top-right corner to the bottom-left one.
class CCFadeOutBLTiles : public CCFadeOutTRTiles {
public:
    static CCFadeOutBLTiles* create(float duration, const CCSize& gridSize);

    CCObject* copyWithZone(CCZone* pZone) override;
    float tileScale(const CCSize& pos, float time) override;
};

// Rows flatten to nothing from the bottom row up.
class CCFadeOutUpTiles : public CCFadeOutTRTiles {
public:
    static CCFadeOutUpTiles* create(float duration, const CCSize& gridSize);

    CCObject* copyWithZone(CCZone* pZone) override;
    float tileScale(const CCSize& pos, float time) override;
    // Flattens the tile towards its horizontal centre line.
    void shrinkTile(const CCPoint& pos, float distance) override;
};

// Rows flatten to nothing from the top row down.
class CCFadeOutDownTiles : public CCFadeOutUpTiles {
public:
    static CCFadeOutDownTiles* create(float duration, const CCSize& gridSize);

    CCObject* copyWithZone(CCZone* pZone) override;
    float tileScale(const CCSize& pos, float time) override;
};

// Tiles switch off one by one in an order shuffled at start; without a
// seed the generator is reseeded with 0, so the order is the same every run.
class CCTurnOffTiles : public CCTiledGrid3DAction {
public:
    static CCTurnOffTiles* create(float duration, const CCSize& gridSize);
    static CCTurnOffTiles* create(float duration, const CCSize& gridSize, int seed);
    using CCTiledGrid3DAction::initWithDuration;
    virtual bool initWithDuration(float duration, const CCSize& gridSize, int seed);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    // The first trunc(t x count) tiles of the order hidden, the rest shown.
    void update(float time) override;

    void shuffleOrder(unsigned int* pArray, unsigned int nLen);
    void showTile(const CCPoint& pos);
    void hideTile(const CCPoint& pos);

    int getSeed() const { return m_nSeed; }
    unsigned int getTilesCount() const { return m_nTilesCount; }
    const std::vector<unsigned int>& getTilesOrder() const { return m_order; }

protected:
    int m_nSeed = 0;
    unsigned int m_nTilesCount = 0;
    std::vector<unsigned int> m_order;
};

// Every tile moves up and down as a flat whole, its phase set by where its
// bottom-left corner is.
class CCWavesTiles3D : public CCTiledGrid3DAction {
public:
    static CCWavesTiles3D* create(float duration, const CCSize& gridSize, unsigned int waves, float amplitude);
    using CCTiledGrid3DAction::initWithDuration;
    virtual bool initWithDuration(float duration, const CCSize& gridSize, unsigned int waves, float amplitude);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;

    unsigned int getWaves() const { return m_nWaves; }
    float getAmplitude() const { return m_fAmplitude; }
    void setAmplitude(float amplitude) { m_fAmplitude = amplitude; }
    // 1.0; the amplitude wrappers do not change it.
    float getTileAmplitudeRate() const { return m_fAmplitudeRate; }

protected:
    unsigned int m_nWaves = 0;
    float m_fAmplitude = 0.0f;
    float m_fAmplitudeRate = 0.0f;
};

// Tiles jump in a checkerboard, the two colours in opposite phase.
class CCJumpTiles3D : public CCTiledGrid3DAction {
public:
    static CCJumpTiles3D* create(float duration, const CCSize& gridSize, unsigned int numberOfJumps,
                                 float amplitude);
    using CCTiledGrid3DAction::initWithDuration;
    bool initWithDuration(float duration, const CCSize& gridSize, unsigned int numberOfJumps, float amplitude);

    CCObject* copyWithZone(CCZone* pZone) override;
    void update(float time) override;

    unsigned int getNumberOfJumps() const { return m_nJumps; }
    float getAmplitude() const { return m_fAmplitude; }
    void setAmplitude(float amplitude) { m_fAmplitude = amplitude; }
    float getTileAmplitudeRate() const { return m_fAmplitudeRate; }

protected:
    unsigned int m_nJumps = 0;
    float m_fAmplitude = 0.0f;
    float m_fAmplitudeRate = 0.0f;
};

// The rows slide out sideways, even rows to the left and odd rows to the
// right, one window width by the end.
class CCSplitRows : public CCTiledGrid3DAction {
public:
    static CCSplitRows* create(float duration, unsigned int nRows);
    using CCTiledGrid3DAction::initWithDuration;
    virtual bool initWithDuration(float duration, unsigned int nRows);

    CCObject* copyWithZone(CCZone* pZone) override;
    // Also takes the window size in pixels.
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;

    unsigned int getRows() const { return m_nRows; }
    const CCSize& getWinSize() const { return m_winSize; }

protected:
    unsigned int m_nRows = 0;
    CCSize m_winSize;
};

// The columns slide out, even columns down and odd columns up, one window
// height by the end.
class CCSplitCols : public CCTiledGrid3DAction {
public:
    static CCSplitCols* create(float duration, unsigned int nCols);
    using CCTiledGrid3DAction::initWithDuration;
    virtual bool initWithDuration(float duration, unsigned int nCols);

    CCObject* copyWithZone(CCZone* pZone) override;
    void startWithTarget(CCObject* pTarget) override;
    void update(float time) override;

    unsigned int getCols() const { return m_nCols; }
    const CCSize& getWinSize() const { return m_winSize; }

protected:
    unsigned int m_nCols = 0;
    CCSize m_winSize;
};

} // namespace engine2d
