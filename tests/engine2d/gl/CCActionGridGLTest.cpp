// Grid actions and tile effects on real grids (headless GL context): grids
// installed, replaced, reused and stopped, and the tile quads every effect
// computes at chosen times.
#include "gl/AtlasTestSupport.h"

#include "CCDirector.h"
#include "actions/CCActionGrid.h"
#include "actions/CCActionTiledGrid.h"
#include "base_nodes/CCNode.h"
#include "effects/CCGrid.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// A director with a 64 x 64 window in the two-dimensional projection.
class GridActionTest : public TextureGLTest {
protected:
    void SetUp() override
    {
        TextureGLTest::SetUp();
        if (HasFatalFailure())
            return;
        director->setProjection(kCCDirectorProjection2D);
    }

    // A node with the effect started on it (its grid installed).
    CCNode* started(CCGridAction* action)
    {
        CCNode* node = CCNode::create();
        // The action is started by hand and not through runAction, so a test picks each time
        // itself by calling update() with a fraction from 0 to 1.
        action->startWithTarget(node);
        return node;
    }
};

// Gives null for a node without a grid and also for one holding a vertex grid, so callers that
// dereference it need a tiled grid in place.
CCTiledGrid3D* tiles(CCNode* node)
{
    return dynamic_cast<CCTiledGrid3D*>(node->getGrid());
}

CCPoint at(int i, int j)
{
    return CCPoint(static_cast<float>(i), static_cast<float>(j));
}

// Walks the four corners from bl, which relies on bl being the first of four adjacent vertices in
// the quad. The comparison is exact, so an expected quad has to be computed with the same float
// arithmetic as the effect.
bool sameQuad(const ccGridQuad& a, const ccGridQuad& b)
{
    const ccGridVertex* va = &a.bl;
    const ccGridVertex* vb = &b.bl;
    for (int k = 0; k < 4; ++k) {
        if (va[k].x != vb[k].x || va[k].y != vb[k].y || va[k].z != vb[k].z)
            return false;
    }
    return true;
}

// A hidden tile has all four corners at (0, 0, 0). A tile merely shrunk to a sliver around its own
// centre does not count as hidden.
bool hidden(const ccGridQuad& q)
{
    return sameQuad(q, ccGridQuad{});
}

// Exact equality with the original, so a tile that is shrunk or shifted even slightly is not
// whole.
bool whole(CCTiledGrid3D* grid, int i, int j)
{
    return sameQuad(grid->tile(at(i, j)), grid->originalTile(at(i, j)));
}

// The quad moved by (dx, dy, dz) at every corner.
ccGridQuad moved(ccGridQuad q, float dx, float dy, float dz = 0)
{
    for (ccGridVertex* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
        v->x += dx;
        v->y += dy;
        v->z += dz;
    }
    return q;
}

// ---- the grid's life ----

TEST_F(GridActionTest, GridInstalledReplacedReusedAndStopped)
{
    CCNode* node = CCNode::create();
    node->onEnter();

    // No grid: a new one of the action's kind and size, active.
    CCTiledGrid3DAction::create(1, CCSize(4, 4))->startWithTarget(node);
    CCGridBase* first = node->getGrid();
    ASSERT_NE(dynamic_cast<CCTiledGrid3D*>(first), nullptr);
    EXPECT_TRUE(first->isActive());
    EXPECT_TRUE(first->getGridSize().equals(CCSize(4, 4)));
    // Keeps the first grid alive once the node drops it, so that its state and count can still be
    // read after the replacement.
    first->retain();

    // Active with no reuse pending: replaced, the old one switched off.
    const unsigned int references = first->retainCount();
    CCGrid3DAction::create(1, CCSize(4, 4))->startWithTarget(node);
    CCGridBase* second = node->getGrid();
    ASSERT_NE(dynamic_cast<CCGrid3D*>(second), nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isActive());
    EXPECT_FALSE(first->isActive());
    EXPECT_EQ(first->retainCount(), references - 1) << "released by the node";
    first->release();

    // Reuse twice: the next two actions of the same size keep the grid and
    // start from where it is; the third gets a new grid.
    CCReuseGrid::create(2)->startWithTarget(node);
    // The count is a number of pending reuses: each grid action that starts on the active grid
    // with the same size spends one, so it goes 2, 1, 0 below.
    EXPECT_EQ(second->getReuseGrid(), 2);
    // The cast is covered by the dynamic_cast assertion on second above.
    auto* vertexGrid = static_cast<CCGrid3D*>(second);
    // Vertex (1, 1) of a 4 x 4 grid over 64 points starts at (16, 16, 0). Moving it makes a reused
    // grid distinguishable from a fresh one.
    vertexGrid->setVertex(at(1, 1), ccGridVertex{20, 21, 5});
    CCGrid3DAction* reusing = CCGrid3DAction::create(1, CCSize(4, 4));
    reusing->startWithTarget(node);
    EXPECT_EQ(node->getGrid(), second);
    EXPECT_EQ(second->getReuseGrid(), 1);
    // On reuse the current vertices become the originals, so the next effect builds on the z of 5
    // left here and not on the flat grid.
    EXPECT_EQ(reusing->originalVertex(at(1, 1)).z, 5.f) << "the moved vertex is the new original";
    CCGrid3DAction::create(1, CCSize(4, 4))->startWithTarget(node);
    EXPECT_EQ(node->getGrid(), second);
    EXPECT_EQ(second->getReuseGrid(), 0);
    // The count has reached 0, so the next start makes the node release this grid; the extra
    // reference lets isActive() be read afterwards.
    second->retain();
    CCGrid3DAction::create(1, CCSize(4, 4))->startWithTarget(node);
    EXPECT_NE(node->getGrid(), second) << "the third gets a new grid";
    EXPECT_FALSE(second->isActive());
    second->release();

    // A pending reuse on a grid of another size is left in place.
    CCGridBase* third = node->getGrid();
    CCReuseGrid::create(1)->startWithTarget(node);
    CCGrid3DAction::create(1, CCSize(2, 2))->startWithTarget(node);
    // The size mismatch neither replaces the grid nor spends the reuse, which therefore remains
    // for the tile action started next.
    EXPECT_EQ(node->getGrid(), third);
    EXPECT_EQ(third->getReuseGrid(), 1);
    EXPECT_TRUE(third->isActive());
    // A tile action of the same size reuses it although it is a vertex
    // grid (only activity and size are compared) and then works on
    // nothing: no tiles to read or write.
    CCTiledGrid3DAction* tileAction = CCTiledGrid3DAction::create(1, CCSize(4, 4));
    // This spends the one reuse still pending from above. Had the count been 0, the active grid
    // would have been replaced by a tiled one instead.
    tileAction->startWithTarget(node);
    EXPECT_EQ(node->getGrid(), third);
    EXPECT_EQ(third->getReuseGrid(), 0);
    EXPECT_TRUE(sameQuad(tileAction->originalTile(at(0, 0)), ccGridQuad{}));
    // The write has no tiled grid to land in, so reading the tile back still gives the all-zero
    // quad and not one moved by (1, 1).
    tileAction->setTile(at(0, 0), moved(ccGridQuad{}, 1, 1));
    EXPECT_TRUE(sameQuad(tileAction->tile(at(0, 0)), ccGridQuad{}));
    CCFadeOutTRTiles* fade = CCFadeOutTRTiles::create(1, CCSize(4, 4));
    fade->update(0.5f); // never started: no target, nothing to do

    // Stop switches the grid off; stop and reuse on an inactive grid change
    // nothing; the next grid action replaces it.
    CCStopGrid::create()->startWithTarget(node);
    EXPECT_FALSE(third->isActive());
    CCStopGrid::create()->startWithTarget(node);
    // An inactive grid ignores the request, so the count stays 0 and does not become 5.
    CCReuseGrid::create(5)->startWithTarget(node);
    EXPECT_EQ(third->getReuseGrid(), 0);
    EXPECT_FALSE(third->isActive());
    EXPECT_EQ(node->getGrid(), third);

    // A bare grid action makes no grid and leaves the node's alone.
    CCGridAction::create(1, CCSize(4, 4))->startWithTarget(node);
    EXPECT_EQ(node->getGrid(), third);
    node->onExit();
}

TEST_F(GridActionTest, AFinishedGridActionLeavesTheGridActive)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    node->runAction(CCFadeOutTRTiles::create(0.2f, CCSize(2, 2)));
    // The first update only starts the action, so five steps of 0.1 s give 0.4 s of running time,
    // well past the 0.2 s duration.
    for (int i = 0; i < 5; ++i) {
        director->getScheduler()->update(0.1f);
    }
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    ASSERT_NE(tiles(node), nullptr);
    EXPECT_TRUE(node->getGrid()->isActive()) << "the node goes on drawing through it";
    EXPECT_TRUE(hidden(tiles(node)->tile(at(0, 0)))) << "in the state the action left";
    // At the end tile (1, 1) of the 2 x 2 grid has scale (2 / 4)^6 = 1/64: the far corner shrinks
    // to a speck but is not hidden, so only "not whole" is checked.
    EXPECT_FALSE(whole(tiles(node), 1, 1));
    // The stop is an action too and takes effect when the scheduler next steps it, hence the extra
    // update before the check.
    node->runAction(CCStopGrid::create());
    director->getScheduler()->update(0.1f);
    EXPECT_FALSE(node->getGrid()->isActive());
    node->onExit();
}

TEST_F(GridActionTest, TileAccessorsWorkOnTheTargetsGrid)
{
    CCTiledGrid3DAction* action = CCTiledGrid3DAction::create(1, CCSize(4, 4));
    CCNode* node = started(action);
    // Four tiles across 64 points are 16 points each, so tile (1, 2) runs from x = 16 to 32 and
    // from y = 32 to 48.
    const ccGridQuad original = action->originalTile(at(1, 2));
    EXPECT_EQ(original.bl.x, 16.f);
    EXPECT_EQ(original.bl.y, 32.f);
    EXPECT_EQ(original.tr.x, 32.f);
    EXPECT_EQ(original.tr.y, 48.f);
    action->setTile(at(1, 2), moved(original, 3, 4, 5));
    EXPECT_TRUE(sameQuad(action->tile(at(1, 2)), moved(original, 3, 4, 5)));
    EXPECT_TRUE(sameQuad(tiles(node)->tile(at(1, 2)), moved(original, 3, 4, 5)));
    // Writing a tile leaves the original untouched; effects need that, since they compute each
    // frame from the original and not from the previous frame.
    EXPECT_TRUE(sameQuad(action->originalTile(at(1, 2)), original));
}

// ---- tile effects ----

std::vector<unsigned int> turnOffOrder(int seed)
{
    CCTurnOffTiles* action = CCTurnOffTiles::create(1, CCSize(10, 10), seed);
    CCNode* node = CCNode::create();
    action->startWithTarget(node);
    return action->getTilesOrder();
}

TEST_F(GridActionTest, TurnOffTilesHidesTheFirstTilesOfItsOrder)
{
    CCTurnOffTiles* action = CCTurnOffTiles::create(1, CCSize(10, 10), 42);
    CCNode* node = started(action);
    ASSERT_EQ(action->getTilesCount(), 100u);
    const std::vector<unsigned int>& order = action->getTilesOrder();
    ASSERT_EQ(order.size(), 100u);
    // A set drops duplicates, so 100 distinct entries out of 100 mean that the order is a
    // permutation.
    EXPECT_EQ(std::set<unsigned int>(order.begin(), order.end()).size(), 100u) << "every tile once";
    struct Case {
        float t;
        unsigned int hiddenCount;
    };
    // The number of hidden tiles is the truncated product of time and 100: 0.505 gives 50 and
    // 0.009 gives 0. The times go back from 1 to 0.5 and 0.009 on purpose, because tiles already
    // hidden must come back whole.
    for (const Case& c : {Case{0, 0}, Case{0.505f, 50}, Case{1, 100}, Case{0.5f, 50}, Case{0.009f, 0}}) {
        action->update(c.t);
        unsigned int count = 0;
        for (unsigned int k = 0; k < 100; ++k) {
            const unsigned int o = order[k];
            // An order entry holds column x 10 + row, so 37 stands for tile (3, 7).
            const CCPoint pos = at(static_cast<int>(o / 10), static_cast<int>(o % 10));
            const bool isHidden = hidden(tiles(node)->tile(pos));
            EXPECT_EQ(isHidden, k < c.hiddenCount) << "t = " << c.t << ", place " << k << " of the order";
            if (!isHidden) {
                EXPECT_TRUE(sameQuad(tiles(node)->tile(pos), tiles(node)->originalTile(pos)));
            }
            count += isHidden;
        }
        EXPECT_EQ(count, c.hiddenCount) << "t = " << c.t;
    }

    // The same seed gives the same order; seed -1 takes the generator's
    // sequence as it stands; no seed is seed 0.
    EXPECT_EQ(turnOffOrder(42), order);
    EXPECT_NE(turnOffOrder(43), order);
    // Seed -1 skips the reseeding, so seeding by hand with 42 just before must lead to the order
    // that seed 42 gives.
    srand(42);
    EXPECT_EQ(turnOffOrder(-1), order) << "continues the sequence reseeded by hand";
    CCTurnOffTiles* unseeded = CCTurnOffTiles::create(1, CCSize(10, 10));
    unseeded->startWithTarget(CCNode::create());
    EXPECT_EQ(unseeded->getTilesOrder(), turnOffOrder(0));
}

TEST_F(GridActionTest, FadeOutsAtChosenTimes)
{
    // 4 x 4 tiles of 16 x 16.
    struct Case {
        const char* name;
        // Each case builds its action only when the loop reaches it. The base type is enough
        // because the other fades derive from the top-right one.
        std::function<CCFadeOutTRTiles*()> make;
        float t;
        std::vector<CCPoint> hiddenTiles;
        std::vector<CCPoint> wholeTiles;
    };
    const CCSize size(4, 4);
    // The top-right fade scales tile (x, y) by ((x + y) / (8t))^6, and a scale of 1 or more leaves
    // it whole. At 0.5 the divisor is 4, so (2, 2), (3, 1) and (3, 3) are whole while (0, 0) is
    // hidden. Time 0 is a case of its own: everything is whole there, but the slightest time above
    // it already hides the first tiles.
    const Case cases[] = {
        {"top-right at 0: all whole", [&] { return CCFadeOutTRTiles::create(1, size); }, 0, {}, {at(0, 0), at(3, 3), at(2, 1)}},
        {"top-right just above 0: only (0, 0) hidden", [&] { return CCFadeOutTRTiles::create(1, size); }, 1e-6f, {at(0, 0)}, {at(1, 0), at(3, 3)}},
        {"top-right at 0.5", [&] { return CCFadeOutTRTiles::create(1, size); }, 0.5f, {at(0, 0)}, {at(2, 2), at(3, 1), at(3, 3)}},
        {"bottom-left at 0", [&] { return CCFadeOutBLTiles::create(1, size); }, 0, {}, {at(0, 0), at(3, 3), at(1, 1)}},
        {"bottom-left at 1: only (0, 0) whole", [&] { return CCFadeOutBLTiles::create(1, size); }, 1, {at(3, 3), at(0, 1)}, {at(0, 0)}},
        {"up at 0: all whole", [&] { return CCFadeOutUpTiles::create(1, size); }, 0, {}, {at(0, 0), at(3, 3)}},
        {"up just above 0: the bottom row hidden", [&] { return CCFadeOutUpTiles::create(1, size); }, 1e-6f, {at(0, 0), at(3, 0)}, {at(0, 3)}},
        {"down at 1: the bottom row whole", [&] { return CCFadeOutDownTiles::create(1, size); }, 1, {at(0, 1), at(2, 3)}, {at(0, 0), at(3, 0)}},
        {"down at 0.5: the bottom row whole", [&] { return CCFadeOutDownTiles::create(1, size); }, 0.5f, {}, {at(0, 0), at(3, 0), at(0, 1), at(0, 2)}},
    };
    // Every case gets its own node and grid, so no tile state carries over from the case before.
    for (const Case& c : cases) {
        CCFadeOutTRTiles* action = c.make();
        CCNode* node = started(action);
        action->update(c.t);
        for (const CCPoint& p : c.hiddenTiles) {
            EXPECT_TRUE(hidden(tiles(node)->tile(p))) << c.name << ": tile (" << p.x << ", " << p.y << ") hidden";
        }
        for (const CCPoint& p : c.wholeTiles) {
            EXPECT_TRUE(whole(tiles(node), int(p.x), int(p.y))) << c.name << ": tile (" << p.x << ", " << p.y << ") whole";
        }
    }
}

TEST_F(GridActionTest, FadeOutsShrinkTilesTowardsTheirCentre)
{
    // Top-right at 0.5 on 4 x 4: tile (1, 1) has scale (2 / 4)^6, so each
    // side moves in by 8 x (1 - 1/64).
    CCFadeOutTRTiles* tr = CCFadeOutTRTiles::create(1, CCSize(4, 4));
    CCNode* node = started(tr);
    tr->update(0.5f);
    // Half a 16-point tile is 8, so each side moves in by 7.875 and the tile is left 0.25 points
    // wide around its centre.
    const float h = 8.0f * (1.0f - 1.0f / 64.0f);
    const ccGridQuad o = tiles(node)->originalTile(at(1, 1));
    const ccGridQuad q = tiles(node)->tile(at(1, 1));
    EXPECT_FLOAT_EQ(q.bl.x, o.bl.x + h);
    EXPECT_FLOAT_EQ(q.bl.y, o.bl.y + h);
    EXPECT_FLOAT_EQ(q.br.x, o.br.x - h);
    EXPECT_FLOAT_EQ(q.tl.y, o.tl.y - h);
    EXPECT_FLOAT_EQ(q.tr.x, o.tr.x - h);
    EXPECT_FLOAT_EQ(q.tr.y, o.tr.y - h);

    // Up at 0.5: row 1 has scale (1 / 2)^6 and only flattens.
    CCFadeOutUpTiles* up = CCFadeOutUpTiles::create(1, CCSize(4, 4));
    node = started(up);
    up->update(0.5f);
    const ccGridQuad ou = tiles(node)->originalTile(at(2, 1));
    const ccGridQuad qu = tiles(node)->tile(at(2, 1));
    // The same inset as above, but applied to y alone: the x coordinates have to stay exactly
    // equal while the row closes to a quarter of a point.
    const float hy = 8.0f * (1.0f - 1.0f / 64.0f);
    EXPECT_EQ(qu.bl.x, ou.bl.x);
    EXPECT_EQ(qu.tr.x, ou.tr.x);
    EXPECT_FLOAT_EQ(qu.bl.y, ou.bl.y + hy);
    EXPECT_FLOAT_EQ(qu.br.y, ou.br.y + hy);
    EXPECT_FLOAT_EQ(qu.tl.y, ou.tl.y - hy);
    EXPECT_FLOAT_EQ(qu.tr.y, ou.tr.y - hy);
}

TEST_F(GridActionTest, ShakyAndShatteredTiles)
{
    struct Case {
        const char* name;
        std::function<CCTiledGrid3DAction*()> make;
        int range;
        bool z;
        bool jitters; // new offsets at every update
    };
    const Case cases[] = {
        {"shaky", [] { return CCShakyTiles3D::create(1, CCSize(4, 4), 3, false); }, 3, false, true},
        {"shaky with z", [] { return CCShakyTiles3D::create(1, CCSize(4, 4), 3, true); }, 3, true, true},
        {"shattered", [] { return CCShatteredTiles3D::create(1, CCSize(4, 4), 5, false); }, 5, false, false},
        {"shattered with z", [] { return CCShatteredTiles3D::create(1, CCSize(4, 4), 5, true); }, 5, true, false},
        {"shaky, range 0", [] { return CCShakyTiles3D::create(1, CCSize(4, 4), 0, true); }, 0, true, false},
        {"shattered, range 0", [] { return CCShatteredTiles3D::create(1, CCSize(4, 4), 0, true); }, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed seed keeps the run repeatable, since the checks on whether anything moved depend
        // on the numbers drawn.
        srand(7);
        CCTiledGrid3DAction* action = c.make();
        CCNode* node = started(action);
        action->update(0.1f);
        std::vector<ccGridQuad> first;
        bool anyMoved = false;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                const ccGridQuad o = tiles(node)->originalTile(at(i, j));
                const ccGridQuad q = tiles(node)->tile(at(i, j));
                first.push_back(q);
                const ccGridVertex* vo = &o.bl;
                const ccGridVertex* vq = &q.bl;
                for (int k = 0; k < 4; ++k) {
                    // Offsets run from -range to range - 1, so a range of 3 gives -3 to 2 and the
                    // upper bound is one less than the lower one in size. Range 0 has to give
                    // exactly 0.
                    for (float d : {vq[k].x - vo[k].x, vq[k].y - vo[k].y, vq[k].z - vo[k].z}) {
                        EXPECT_GE(d, float(-c.range));
                        EXPECT_LE(d, c.range == 0 ? 0.f : float(c.range - 1));
                        EXPECT_EQ(d, std::trunc(d)) << "whole offsets";
                    }
                    if (!c.z) {
                        // The originals lie at z = 0, so without the z flag every corner must
                        // still be there.
                        EXPECT_EQ(vq[k].z, 0.f) << "z stays";
                    }
                    anyMoved = anyMoved || vq[k].x != vo[k].x;
                }
            }
        }
        // Only x is compared, over 64 corners, which is enough to tell a moving effect from one
        // with range 0.
        EXPECT_EQ(anyMoved, c.range != 0);
        action->update(0.2f);
        bool same = true;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                // The quads were stored column by column, so tile (i, j) is found at i x 4 + j.
                same = same && sameQuad(tiles(node)->tile(at(i, j)), first[size_t(i * 4 + j)]);
            }
        }
        // The shattered effect settles its offsets at the first update and keeps them, while the
        // shaky one draws new ones each time. With range 0 there is nothing to change, so the
        // tiles match there as well.
        EXPECT_EQ(same, !c.jitters) << "the second update";
    }
    // The same seed repeats the same shake.
    srand(9);
    CCShakyTiles3D* a = CCShakyTiles3D::create(1, CCSize(2, 2), 4, true);
    CCNode* na = started(a);
    a->update(0);
    // Reseeding before the second action replays the same numbers; both actions have the same grid
    // size and flags and so draw equally many.
    srand(9);
    CCShakyTiles3D* b = CCShakyTiles3D::create(1, CCSize(2, 2), 4, true);
    CCNode* nb = started(b);
    b->update(0);
    EXPECT_TRUE(sameQuad(tiles(na)->tile(at(1, 1)), tiles(nb)->tile(at(1, 1))));
}

TEST_F(GridActionTest, ShuffleTilesMovesEveryTileToThePlaceItsIndexNames)
{
    CCShuffleTiles* action = CCShuffleTiles::create(1, CCSize(4, 4), 5);
    CCNode* node = started(action);
    const std::vector<unsigned int>& order = action->getTilesOrder();
    ASSERT_EQ(order.size(), 16u);
    ASSERT_EQ(action->getTiles().size(), 16u);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        action->update(t);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                // The entry names the destination as column o / 4 and row o % 4. If tile (0, 1)
                // has entry 14, it goes to (3, 2): 48 points right and 16 up at the end, 24 and 8
                // at half time.
                const unsigned int o = order[size_t(i * 4 + j)];
                const float dx = (float(o / 4) - float(i)) * 16.0f * t;
                const float dy = (float(o % 4) - float(j)) * 16.0f * t;
                const ccGridQuad want = moved(tiles(node)->originalTile(at(i, j)), std::trunc(dx), std::trunc(dy));
                EXPECT_TRUE(sameQuad(tiles(node)->tile(at(i, j)), want)) << "t = " << t << ", tile " << i << ", " << j;
            }
        }
    }
    // At the end every place is taken once.
    std::set<std::pair<float, float>> places;
    // The bottom-left corner identifies a place, so 16 distinct corners mean that no two tiles
    // ended on top of each other.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            places.insert({tiles(node)->tile(at(i, j)).bl.x, tiles(node)->tile(at(i, j)).bl.y});
    EXPECT_EQ(places.size(), 16u);

    // One tile: the order is [0], one random number drawn, no movement.
    srand(3);
    // Finds the second number of the sequence for seed 3. After reseeding, the action is created
    // with seed -1 so that it does not reseed itself; if it draws one number, the next rand() must
    // return this value.
    rand();
    const int second = rand();
    srand(3);
    CCShuffleTiles* one = CCShuffleTiles::create(1, CCSize(1, 1), -1);
    CCNode* oneNode = started(one);
    EXPECT_EQ(rand(), second) << "exactly one number drawn";
    ASSERT_EQ(one->getTilesOrder(), std::vector<unsigned int>{0});
    EXPECT_EQ(one->getTiles()[0].delta.width, 0.f);
    EXPECT_EQ(one->getTiles()[0].delta.height, 0.f);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        one->update(t);
        EXPECT_TRUE(whole(tiles(oneNode), 0, 0)) << "t = " << t;
    }
}

TEST_F(GridActionTest, WavesAndJumpsMoveWholeTilesInZ)
{
    CCWavesTiles3D* waves = CCWavesTiles3D::create(1, CCSize(4, 4), 2, 10);
    CCNode* node = started(waves);
    waves->update(0.3f);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const ccGridQuad o = tiles(node)->originalTile(at(i, j));
            const ccGridQuad q = tiles(node)->tile(at(i, j));
            // The phase comes from the tile's bottom-left corner and applies to all four corners,
            // so the tile stays flat. Tile (1, 0) has its corner at (16, 0): sin(1.2 pi + 0.16) x
            // 10 is about -7.1. The comparison is exact, so the order of the float operations
            // matters.
            const float z = sinf(0.3f * 3.14159274f * 2.0f * 2.0f + (o.bl.y + o.bl.x) * 0.01f) * 10.0f;
            EXPECT_TRUE(sameQuad(q, moved(o, 0, 0, z))) << "tile " << i << ", " << j;
        }
    }

    CCJumpTiles3D* jump = CCJumpTiles3D::create(1, CCSize(4, 4), 1, 8);
    node = started(jump);
    jump->update(0.25f);
    // sin(pi / 2) x 8 for even tiles, sin(3 pi / 2) x 8 for odd ones.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const ccGridQuad q = tiles(node)->tile(at(i, j));
            // Pi is rounded in float, so the sine is compared with a tolerance, whereas x has to
            // match exactly.
            EXPECT_NEAR(q.bl.z, (i + j) % 2 == 0 ? 8.f : -8.f, 1e-5f) << "tile " << i << ", " << j;
            EXPECT_EQ(q.bl.z, q.tr.z);
            EXPECT_EQ(q.bl.x, tiles(node)->originalTile(at(i, j)).bl.x);
        }
    }
}

TEST_F(GridActionTest, SplitsSlideRowsAndColumnsByTheWindow)
{
    // The larger window has to be in place before the actions start, since they take the window
    // size then and slide tiles by it, not by the grid's own size.
    director->setOpenGLView(new TestGLView(1024, 768, &ended));
    ASSERT_EQ(director->getWinSizeInPixels().width, 1024.0f);

    CCSplitRows* rows = CCSplitRows::create(1, 2);
    CCNode* node = started(rows);
    EXPECT_EQ(rows->getWinSize().width, 1024.f);
    // Rows alternate in direction: at half time row 0 has gone 1024 x 0.5 = 512 points left and
    // row 1 as far right.
    rows->update(0.5f);
    EXPECT_TRUE(sameQuad(tiles(node)->tile(at(0, 0)), moved(tiles(node)->originalTile(at(0, 0)), -512, 0)));
    EXPECT_TRUE(sameQuad(tiles(node)->tile(at(0, 1)), moved(tiles(node)->originalTile(at(0, 1)), 512, 0)));

    CCSplitCols* cols = CCSplitCols::create(1, 3);
    node = started(cols);
    // At time 1 the shift is the full height of 768. The third column shows that the direction
    // alternates, since it goes the same way as the first.
    cols->update(1);
    EXPECT_TRUE(sameQuad(tiles(node)->tile(at(0, 0)), moved(tiles(node)->originalTile(at(0, 0)), 0, -768)));
    EXPECT_TRUE(sameQuad(tiles(node)->tile(at(1, 0)), moved(tiles(node)->originalTile(at(1, 0)), 0, 768)));
    EXPECT_TRUE(sameQuad(tiles(node)->tile(at(2, 0)), moved(tiles(node)->originalTile(at(2, 0)), 0, -768)));
}

TEST_F(GridActionTest, ReversedEffectRunsBackwards)
{
    CCFadeOutUpTiles* up = CCFadeOutUpTiles::create(1, CCSize(4, 4));
    // The reverse wraps the effect and plays it at 1 - t, so starting it installs the grid, and
    // update(0) shows the effect's final state.
    CCActionInterval* back = up->reverse();
    CCNode* node = CCNode::create();
    back->startWithTarget(node);
    back->update(0);
    EXPECT_TRUE(hidden(tiles(node)->tile(at(2, 0)))) << "the reverse starts where the effect ends";
    // Row 3 is only flattened at the effect's end, to (3 / 4)^6 or about 0.18 of its height, so it
    // is neither whole nor hidden.
    EXPECT_FALSE(whole(tiles(node), 2, 3));
    back->update(1);
    EXPECT_TRUE(whole(tiles(node), 2, 0)) << "and ends with every tile whole";
    EXPECT_TRUE(whole(tiles(node), 2, 3));
}

} // namespace
} // namespace engine2d::test
