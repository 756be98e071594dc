// Grid actions without GL: the amplitude wrappers (progress passed through,
// rates, copies, reverses, ownership), copies and reverses of every grid
// action and tile effect, the fade-outs' tile scales, and the grid actions
// on nodes without a grid or targets that are not nodes. The grids
// themselves are tested on the headless GL context (gl/CCActionGridGLTest).
#include "ActionTestSupport.h"

#include "actions/CCActionGrid.h"
#include "actions/CCActionTiledGrid.h"

#include <cmath>
#include <functional>
#include <string>
#include <typeinfo>

namespace engine2d::test {
namespace {

// One row per amplitude wrapper. The factory and the rate getter belong to the concrete classes,
// so a row hides them behind callables and the tests handle a wrapper as a plain CCActionInterval.
struct WrapperCase {
    const char* name;
    // Takes a CCAction rather than an interval action, so that null and an instant action can be
    // handed in as well; the factory's null result then comes back unchanged.
    std::function<CCActionInterval*(CCAction*, float)> create;
    // Casts without a run-time test, so it must be given a wrapper made by the create of the same
    // row.
    std::function<float(CCActionInterval*, float)> rate;
    float rates[5]; // at t = 0, 0.25, 0.5, 0.75, 1
};

// The rates follow from t: the first row climbs to 1 at the middle and falls again, the second is
// t and the third is 1 - t. At t = 0.25 that gives 0.5, 0.25 and 0.75.
const WrapperCase kWrappers[] = {
    {"accel-deccel", [](CCAction* a, float d) { return CCAccelDeccelAmplitude::create(a, d); },
     [](CCActionInterval* w, float t) { return static_cast<CCAccelDeccelAmplitude*>(w)->amplitudeAt(t); },
     {0, 0.5f, 1, 0.5f, 0}},
    {"accel", [](CCAction* a, float d) { return CCAccelAmplitude::create(a, d); },
     [](CCActionInterval* w, float t) { return static_cast<CCAccelAmplitude*>(w)->amplitudeAt(t); },
     {0, 0.25f, 0.5f, 0.75f, 1}},
    {"deccel", [](CCAction* a, float d) { return CCDeccelAmplitude::create(a, d); },
     [](CCActionInterval* w, float t) { return static_cast<CCDeccelAmplitude*>(w)->amplitudeAt(t); },
     {1, 0.75f, 0.5f, 0.25f, 0}},
};

// Tries the three wrapper classes in turn, as the inner action is read through the concrete class.
// The result is borrowed from the wrapper, so callers don't release it; for another class it is
// null, which they check before using it.
CCActionInterval* innerOf(CCActionInterval* wrapper)
{
    if (auto* w = dynamic_cast<CCAccelDeccelAmplitude*>(wrapper))
        return w->getInnerAction();
    if (auto* w = dynamic_cast<CCAccelAmplitude*>(wrapper))
        return w->getInnerAction();
    if (auto* w = dynamic_cast<CCDeccelAmplitude*>(wrapper))
        return w->getInnerAction();
    return nullptr;
}

TEST_F(NodeTest, AmplitudeWrappersPassTheProgressThroughAndComputeTheirRate)
{
    const float times[5] = {0, 0.25f, 0.5f, 0.75f, 1};
    for (const WrapperCase& c : kWrappers) {
        Log log;
        // Duration 3 differs from the wrapper's 2, so the duration check below shows that the
        // wrapper keeps its own length instead of taking over the inner one.
        RecordingAction* inner = RecordingAction::create(&log, "a", 3);
        CCActionInterval* wrapper = c.create(inner, 2);
        ASSERT_NE(wrapper, nullptr) << c.name;
        EXPECT_EQ(wrapper->getDuration(), 2.f) << c.name;
        // One reference is the pending autorelease from create, the other is the wrapper's.
        EXPECT_EQ(inner->retainCount(), 2u) << c.name << ": the inner action is retained";
        CCNode* node = ProbeNode::create(&log, "N");
        wrapper->startWithTarget(node);
        for (int i = 0; i < 5; ++i) {
            wrapper->update(times[i]);
            EXPECT_FLOAT_EQ(c.rate(wrapper, times[i]), c.rates[i]) << c.name << " rate at " << times[i];
        }
        // The whole log is compared, so an extra or missing call fails too. The inner action must
        // see t itself and not the rate: at t = 0.25 the accel-deccel rate is 0.5, yet the log has
        // to say 0.25.
        EXPECT_EQ(log, (std::vector<std::string>{"a.start@N", "a.update 0", "a.update 0.25", "a.update 0.5",
                                                            "a.update 0.75", "a.update 1"}))
            << c.name;
    }
}

TEST_F(NodeTest, AmplitudeWrapperCopiesAndReverses)
{
    for (const WrapperCase& c : kWrappers) {
        Log log;
        RecordingAction* inner = RecordingAction::create(&log, "a", 3);
        CCActionInterval* wrapper = c.create(inner, 2);
        wrapper->setTag(4);

        // copy() hands its one reference to the caller, with no autorelease pending, so the test
        // has to release it. reverse() further down returns an autoreleased action, which must not
        // be released here.
        auto* copy = static_cast<CCActionInterval*>(wrapper->copy());
        EXPECT_EQ(typeid(*copy), typeid(*wrapper)) << c.name;
        EXPECT_EQ(copy->retainCount(), 1u) << c.name;
        EXPECT_EQ(copy->autoreleaseCount(), 0u) << c.name;
        EXPECT_EQ(copy->getTag(), 4) << c.name;
        EXPECT_EQ(copy->getDuration(), 2.f) << c.name;
        CCActionInterval* innerCopy = innerOf(copy);
        ASSERT_NE(innerCopy, nullptr) << c.name;
        EXPECT_NE(innerCopy, inner) << c.name << ": a copy of the inner action";
        // With a count of 1 the inner copy goes when the wrapper copy is released, so innerCopy
        // must not be used after that.
        EXPECT_EQ(innerCopy->retainCount(), 1u) << c.name << ": held by the copy only";
        copy->release();

        CCActionInterval* back = wrapper->reverse();
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(typeid(*back), typeid(*wrapper)) << c.name;
        EXPECT_EQ(back->autoreleaseCount(), 1u) << c.name;
        EXPECT_EQ(back->getDuration(), 2.f) << c.name;
        // The recording action marks its reverse by adding "~" to its name. Finding "a~" shows
        // that the wrapper reversed its inner action instead of sharing or copying it.
        auto* reversedInner = dynamic_cast<RecordingAction*>(innerOf(back));
        ASSERT_NE(reversedInner, nullptr) << c.name;
        EXPECT_EQ(reversedInner->name(), "a~") << c.name;

        // No reverse without one of the inner action; no wrapper without an
        // inner interval action.
        EXPECT_EQ(c.create(CCActionInterval::create(1), 1)->reverse(), nullptr) << c.name;
        EXPECT_EQ(c.create(nullptr, 1), nullptr) << c.name;
        // CCShow is an instant action, not an interval action, so the factory has to refuse it
        // just as it refuses null.
        EXPECT_EQ(c.create(CCShow::create(), 1), nullptr) << c.name;
    }
}

TEST_F(NodeTest, WrapperAroundATileEffectLeavesItsOwnAmplitudeRate)
{
    CCWavesTiles3D* waves = CCWavesTiles3D::create(1, CCSize(2, 2), 3, 10);
    CCAccelDeccelAmplitude* wrapper = CCAccelDeccelAmplitude::create(waves, 1);
    // Not started (a grid needs GL): the rate is all that is looked at.
    wrapper->update(0.25f);
    // At 0.25 the wrapper's own rate would be 0.5. The effect still reports 1, so the wrapper's
    // rate is not pushed into the tile effect.
    EXPECT_EQ(waves->getTileAmplitudeRate(), 1.0f);
    EXPECT_EQ(CCJumpTiles3D::create(1, CCSize(2, 2), 3, 10)->getTileAmplitudeRate(), 1.0f);
}

// Copies of the grid actions and tile effects: their own class, the tag,
// the duration, the grid size and their own values.
struct GridCopyCase {
    const char* name;
    // Makes a new autoreleased action on every call. The test for targets that are not nodes runs
    // through the same rows, so a new row has to cope with that as well.
    std::function<CCGridAction*()> make;
    // Runs while both actions are alive, before the copy is released, and checks what the common
    // checks leave out.
    std::function<void(CCGridAction* original, CCGridAction* copy)> fields;
};

// For rows whose class has nothing to compare beyond class, tag, duration and grid size.
const auto kNoFields = [](CCGridAction*, CCGridAction*) {};

// Turns a check on a concrete class into the signature that the table stores. T can't be deduced
// from a lambda, so a row names it, and it must be the class that the row's make creates because
// the casts are unchecked.
template <typename T>
std::function<void(CCGridAction*, CCGridAction*)> same(std::function<void(T*, T*)> check)
{
    return [check](CCGridAction* o, CCGridAction* c) { check(static_cast<T*>(o), static_cast<T*>(c)); };
}

// Each row uses duration 2, which the copy test expects as a fixed number; a new row must do the
// same. The grid size may differ, since it is compared with the original's.
const GridCopyCase kGridCopies[] = {
    {"grid action", [] { return CCGridAction::create(2, CCSize(3, 4)); }, kNoFields},
    {"vertex grid action", [] { return CCGrid3DAction::create(2, CCSize(3, 4)); }, kNoFields},
    {"tiled grid action", [] { return CCTiledGrid3DAction::create(2, CCSize(3, 4)); }, kNoFields},
    {"shaky", [] { return CCShakyTiles3D::create(2, CCSize(3, 4), 5, true); },
     same<CCShakyTiles3D>([](CCShakyTiles3D* o, CCShakyTiles3D* c) {
         EXPECT_EQ(c->getRange(), o->getRange());
         EXPECT_TRUE(c->getShakeZ());
     })},
    {"shattered", [] { return CCShatteredTiles3D::create(2, CCSize(3, 4), 6, true); },
     same<CCShatteredTiles3D>([](CCShatteredTiles3D*, CCShatteredTiles3D* c) {
         EXPECT_EQ(c->getRange(), 6);
         EXPECT_TRUE(c->getShatterZ());
         EXPECT_FALSE(c->isShattered());
     })},
    {"shuffle", [] { return CCShuffleTiles::create(2, CCSize(3, 4), 9); },
     same<CCShuffleTiles>([](CCShuffleTiles*, CCShuffleTiles* c) {
         EXPECT_EQ(c->getSeed(), 9);
         EXPECT_TRUE(c->getTilesOrder().empty()) << "the copy shuffles at its own start";
     })},
    {"fade out top-right", [] { return CCFadeOutTRTiles::create(2, CCSize(3, 4)); }, kNoFields},
    {"fade out bottom-left", [] { return CCFadeOutBLTiles::create(2, CCSize(3, 4)); }, kNoFields},
    {"fade out up", [] { return CCFadeOutUpTiles::create(2, CCSize(3, 4)); }, kNoFields},
    {"fade out down", [] { return CCFadeOutDownTiles::create(2, CCSize(3, 4)); }, kNoFields},
    {"turn off", [] { return CCTurnOffTiles::create(2, CCSize(3, 4), 11); },
     same<CCTurnOffTiles>([](CCTurnOffTiles*, CCTurnOffTiles* c) { EXPECT_EQ(c->getSeed(), 11); })},
    {"turn off without a seed", [] { return CCTurnOffTiles::create(2, CCSize(3, 4)); },
     same<CCTurnOffTiles>([](CCTurnOffTiles*, CCTurnOffTiles* c) { EXPECT_EQ(c->getSeed(), 0); })},
    {"waves", [] { return CCWavesTiles3D::create(2, CCSize(3, 4), 3, 7.5f); },
     same<CCWavesTiles3D>([](CCWavesTiles3D*, CCWavesTiles3D* c) {
         EXPECT_EQ(c->getWaves(), 3u);
         EXPECT_EQ(c->getAmplitude(), 7.5f);
         EXPECT_EQ(c->getTileAmplitudeRate(), 1.0f);
     })},
    {"jump", [] { return CCJumpTiles3D::create(2, CCSize(3, 4), 2, 4.5f); },
     same<CCJumpTiles3D>([](CCJumpTiles3D*, CCJumpTiles3D* c) {
         EXPECT_EQ(c->getNumberOfJumps(), 2u);
         EXPECT_EQ(c->getAmplitude(), 4.5f);
     })},
    {"split rows", [] { return CCSplitRows::create(2, 4); },
     same<CCSplitRows>([](CCSplitRows*, CCSplitRows* c) { EXPECT_EQ(c->getRows(), 4u); })},
    {"split columns", [] { return CCSplitCols::create(2, 4); },
     same<CCSplitCols>([](CCSplitCols*, CCSplitCols* c) { EXPECT_EQ(c->getCols(), 4u); })},
};

TEST_F(NodeTest, GridActionCopiesKeepTheirClassAndValues)
{
    for (const GridCopyCase& c : kGridCopies) {
        // The checks inside the fields callables don't name their row, so the trace adds it to
        // their failure messages.
        SCOPED_TRACE(c.name);
        CCGridAction* original = c.make();
        ASSERT_NE(original, nullptr);
        original->setTag(7);
        auto* copy = static_cast<CCGridAction*>(original->copy());
        // Applied to the objects and not the pointers, typeid gives the run-time class. A class
        // that fell back on the copy of its base would be caught here.
        EXPECT_EQ(typeid(*copy), typeid(*original));
        EXPECT_EQ(copy->retainCount(), 1u);
        EXPECT_EQ(copy->autoreleaseCount(), 0u);
        EXPECT_EQ(copy->getTag(), 7);
        EXPECT_EQ(copy->getDuration(), 2.f);
        EXPECT_TRUE(copy->getGridSize().equals(original->getGridSize()));
        c.fields(original, copy);
        copy->release();

        CCActionInterval* back = original->reverse();
        auto* reverse = dynamic_cast<CCReverseTime*>(back);
        ASSERT_NE(reverse, nullptr) << "the same effect played backwards";
        // The reverse wraps the original itself, not a copy, unlike the amplitude wrappers, which
        // reverse their inner action.
        EXPECT_EQ(reverse->getInnerAction(), original);
        EXPECT_EQ(reverse->getDuration(), 2.f);
    }
    // The single count passed in becomes a grid of one column for rows and of one row for columns:
    // 4 gives (1, 4) and (4, 1).
    EXPECT_TRUE(CCSplitRows::create(1, 4)->getGridSize().equals(CCSize(1, 4)));
    EXPECT_TRUE(CCSplitCols::create(1, 4)->getGridSize().equals(CCSize(4, 1)));
    // The expected number is the float epsilon. It stands in for a duration of 0, so that elapsed
    // time can be divided by the duration.
    EXPECT_EQ(CCTiledGrid3DAction::create(0, CCSize(1, 1))->getDuration(), 1.1920929e-07f) << "duration 0";
}

TEST_F(NodeTest, FadeOutTileScales)
{
    // A 4 x 2 grid: n is (4, 2) times the factor t (or 1 - t).
    struct Case {
        const char* name;
        CCFadeOutTRTiles* action;
        float t;
        CCSize tile;
        float want;
    };
    // The four effects share this pointer type, so one table can call tileScale on them and still
    // reach the formula of each class.
    CCFadeOutTRTiles* tr = CCFadeOutTRTiles::create(1, CCSize(4, 2));
    CCFadeOutTRTiles* bl = CCFadeOutBLTiles::create(1, CCSize(4, 2));
    CCFadeOutTRTiles* up = CCFadeOutUpTiles::create(1, CCSize(4, 2));
    CCFadeOutTRTiles* down = CCFadeOutDownTiles::create(1, CCSize(4, 2));
    // Top-right is ((x + y) / (n.x + n.y))^6: at 0.5, n is (2, 1) and tile (1, 1) gives (2/3)^6.
    // Bottom-left turns the fraction over and uses 1 - t, so tile (3, 1) gives (3/4)^6. Up and
    // down use the row alone: down at 0.75 has n.y = 0.5, hence 0.5^6. A zero divisor gives full
    // size, 1.
    const Case cases[] = {
        {"top-right at t = 0: divisor 0", tr, 0, CCSize(3, 1), 1},
        {"top-right, tile (0, 0) just above 0", tr, 0.001f, CCSize(0, 0), 0},
        {"top-right at 0.5", tr, 0.5f, CCSize(2, 1), 1},
        {"top-right at 0.5, tile (1, 1)", tr, 0.5f, CCSize(1, 1), powf(2.f / 3.f, 6)},
        {"bottom-left, tile (0, 0) at 0", bl, 0, CCSize(0, 0), 1},
        {"bottom-left, tile (0, 0) at 1", bl, 1, CCSize(0, 0), 1},
        {"bottom-left at 1, tile (3, 1)", bl, 1, CCSize(3, 1), 0},
        {"bottom-left at 0.5, tile (3, 1)", bl, 0.5f, CCSize(3, 1), powf(3.f / 4.f, 6)},
        {"up at t = 0: divisor 0", up, 0, CCSize(0, 0), 1},
        {"up, bottom row just above 0", up, 0.001f, CCSize(2, 0), 0},
        {"up at 0.5, row 1", up, 0.5f, CCSize(0, 1), 1},
        {"down, bottom row at 0", down, 0, CCSize(1, 0), 1},
        {"down, bottom row at 1", down, 1, CCSize(1, 0), 1},
        {"down at 1, row 1", down, 1, CCSize(1, 1), 0},
        {"down at 0.75, row 1", down, 0.75f, CCSize(1, 1), powf(0.5f, 6)},
    };
    for (const Case& c : cases) {
        // tileScale works from the tile, t and the grid size alone, so the actions need neither a
        // start nor a grid.
        EXPECT_FLOAT_EQ(c.action->tileScale(c.tile, c.t), c.want) << c.name;
    }
}

TEST_F(NodeTest, GridActionsWithoutAGridOrANode)
{
    // Stop and reuse on a node without a grid change nothing; a bare grid
    // action makes no grid; an effect started on something that is not a
    // node, or with no grid to work on, updates nothing.
    CCNode* node = CCNode::create();
    CCStopGrid::create()->startWithTarget(node);
    CCReuseGrid::create(2)->startWithTarget(node);
    CCGridAction* bare = CCGridAction::create(1, CCSize(2, 2));
    // The base class has no grid to offer, so the start that follows has to accept null and leave
    // the node without one.
    EXPECT_EQ(bare->getGrid(), nullptr);
    bare->startWithTarget(node);
    bare->update(0.5f);
    EXPECT_EQ(node->getGrid(), nullptr);

    // A bare engine object with no node behind it. It comes from new, so the test holds the
    // reference and gives it up after the last action has used it.
    CCObject* object = new CCObject();
    for (const GridCopyCase& c : kGridCopies) {
        CCGridAction* action = c.make();
        action->startWithTarget(object);
        // One update in mid-run and one at the end, so that effects with a special last step are
        // covered too.
        action->update(0.5f);
        action->update(1);
    }
    CCStopGrid::create()->startWithTarget(object);
    CCReuseGrid::create(1)->startWithTarget(object);
    object->release();

    EXPECT_EQ(CCReuseGrid::create(3)->getTimes(), 3);
    auto* reuseCopy = static_cast<CCReuseGrid*>(CCReuseGrid::create(3)->copy());
    EXPECT_EQ(reuseCopy->getTimes(), 3);
    reuseCopy->release();
    CCObject* stopCopy = CCStopGrid::create()->copy();
    EXPECT_EQ(typeid(*stopCopy), typeid(CCStopGrid));
    stopCopy->release();
    // Stopping has no opposite, so the reverse is another CCStopGrid rather than null or a
    // CCReverseTime.
    EXPECT_EQ(typeid(*CCStopGrid::create()->reverse()), typeid(CCStopGrid));
}

} // namespace
} // namespace engine2d::test
