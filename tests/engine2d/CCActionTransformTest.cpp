// Transform actions on real nodes: the node's rotation, skew, scale and
// position after each update, the stackable position actions run together
// through the action manager, To actions run twice, and reverses that
// depend on the latest start.
#include "ActionTestSupport.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <typeinfo>

namespace engine2d::test {
namespace {

// The geometry a transform action can change.
struct Geometry {
    // The defaults are the identity transform, so a case names only the values it changes. The
    // check still compares all eight, which catches an action that touches something it should
    // leave alone.
    CCPoint position;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float skewX = 0.0f;
    float skewY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

    // The setters return the object itself, so that several can be chained in one expression, as
    // in G().at(100, -100).skew(-60, 170).
    Geometry& at(float x, float y)
    {
        position = CCPoint(x, y);
        return *this;
    }
    Geometry& rotation(float x, float y)
    {
        rotationX = x;
        rotationY = y;
        return *this;
    }
    Geometry& skew(float x, float y)
    {
        skewX = x;
        skewY = y;
        return *this;
    }
    Geometry& scale(float x, float y)
    {
        scaleX = x;
        scaleY = y;
        return *this;
    }
};

// Returns a temporary to start a chain on. The chain yields a reference to that temporary, so its
// result must be copied or used within the same full expression, as the tables and the apply calls
// do.
Geometry G()
{
    return Geometry();
}

// Writes every field, defaults included, so nothing of the node's earlier geometry survives.
void apply(CCNode* node, const Geometry& g)
{
    node->setPosition(g.position);
    node->setRotationX(g.rotationX);
    node->setRotationY(g.rotationY);
    node->setSkewX(g.skewX);
    node->setSkewY(g.skewY);
    node->setScaleX(g.scaleX);
    node->setScaleY(g.scaleY);
}

// EXPECT_FLOAT_EQ allows a difference of four units in the last place, which shrinks with the
// value: an expected 0 leaves practically no room for rounding. The "where" text tells which case
// and time failed.
void expectGeometry(CCNode* node, const Geometry& g, const std::string& where)
{
    EXPECT_FLOAT_EQ(node->getPosition().x, g.position.x) << where;
    EXPECT_FLOAT_EQ(node->getPosition().y, g.position.y) << where;
    EXPECT_FLOAT_EQ(node->getRotationX(), g.rotationX) << where;
    EXPECT_FLOAT_EQ(node->getRotationY(), g.rotationY) << where;
    EXPECT_FLOAT_EQ(node->getSkewX(), g.skewX) << where;
    EXPECT_FLOAT_EQ(node->getSkewY(), g.skewY) << where;
    EXPECT_FLOAT_EQ(node->getScaleX(), g.scaleX) << where;
    EXPECT_FLOAT_EQ(node->getScaleY(), g.scaleY) << where;
}

struct Step {
    // Progress handed straight to update, where 0 is the start and 1 the end. It is a fraction of
    // the run, not seconds.
    float t;
    Geometry expected;
};

struct TransformCase {
    const char* name;
    Geometry start;
    // A factory rather than an action: the table is static, while actions are autoreleased and
    // have to be made inside a running test.
    std::function<CCActionInterval*()> make;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it, a failing parameter would be printed as raw bytes.
void PrintTo(const TransformCase& c, std::ostream* os)
{
    *os << c.name;
}

// The end point comes first, before the two control points. Swapping them would still compile,
// since all three have the same type.
ccBezierConfig curve(CCPoint end, CCPoint c1, CCPoint c2)
{
    return ccBezierConfig{end, c1, c2};
}

// To rotations reduce the start by whole turns, then turn the shorter way. From 350 to 10 the
// difference is -340, which becomes 20, so the node ends at 370 and not at 10. From 0 to 200 it is
// 200, which becomes -160. Skews reduce x by 180 but y by 360: a start of 200 gives 20 for x,
// while y stays at 200, where the difference of -200 becomes 160 and the end is 360. Remainders
// keep their sign, so -725 reduces to -5.
const TransformCase kTransformCases[] = {
    // Rotations.
    {"rotate to 10 from 350 turns forwards past 360",
     G().rotation(350, 350),
     [] { return CCRotateTo::create(1, 10); },
     {{0, G().rotation(350, 350)}, {0.5f, G().rotation(360, 360)}, {1, G().rotation(370, 370)}}},
    {"rotate to 180 from -90 turns back to -180",
     G().rotation(-90, -90),
     [] { return CCRotateTo::create(1, 180); },
     {{0.5f, G().rotation(-135, -135)}, {1, G().rotation(-180, -180)}}},
    {"rotate to from 0 keeps the start at 0",
     G(),
     [] { return CCRotateTo::create(1, 90); },
     {{0.5f, G().rotation(45, 45)}, {1, G().rotation(90, 90)}}},
    {"rotate to reduces a start of more than a turn",
     G().rotation(725, -725),
     [] { return CCRotateTo::create(1, 45); },
     // x: start 5, difference 40; y: start -5, difference 50.
     {{0.5f, G().rotation(25, 20)}, {1, G().rotation(45, 45)}}},
    {"rotate to -170 from 170 goes the short way through 180",
     G().rotation(170, 170),
     [] { return CCRotateTo::create(1, -170); },
     {{1, G().rotation(190, 190)}}},
    {"rotate to with two angles",
     G(),
     [] { return CCRotateTo::create(1, 30, 200); },
     {{1, G().rotation(30, -160)}}},
    {"rotate by from 350 is not reduced",
     G().rotation(350, -725),
     [] { return CCRotateBy::create(1, 90); },
     {{0.5f, G().rotation(395, -680)}, {1, G().rotation(440, -635)}}},
    {"rotate by with two angles",
     G().rotation(10, 20),
     [] { return CCRotateBy::create(1, 30, -45); },
     {{1, G().rotation(40, -25)}}},

    // Skews.
    {"skew to 0 from skew x 200 starts at 20",
     G().skew(200, 0),
     [] { return CCSkewTo::create(1, 0, 0); },
     {{0, G().skew(20, 0)}, {0.5f, G().skew(10, 0)}, {1, G().skew(0, 0)}}},
    {"skew to 0 from skew y 200 ends at 360",
     G().skew(0, 200),
     [] { return CCSkewTo::create(1, 0, 0); },
     {{0, G().skew(0, 200)}, {0.5f, G().skew(0, 280)}, {1, G().skew(0, 360)}}},
    {"skew to from negative skews",
     G().skew(-200, -350),
     [] { return CCSkewTo::create(1, 45, 10); },
     // x: start -20, delta 65; y: start -350, delta 360 wraps to 0.
     {{1, G().skew(45, -350)}}},
    {"skew by adds unwrapped amounts to the reduced start",
     G().skew(200, 200),
     [] { return CCSkewBy::create(1, 30, -400); },
     {{0, G().skew(20, 200)}, {0.5f, G().skew(35, 0)}, {1, G().skew(50, -200)}}},

    // Scales.
    {"scale to one factor",
     G(),
     [] { return CCScaleTo::create(1, 2); },
     {{0.5f, G().scale(1.5f, 1.5f)}, {1, G().scale(2, 2)}}},
    {"scale to two factors",
     G().scale(2, 1),
     [] { return CCScaleTo::create(1, 0.5f, 3); },
     {{0.5f, G().scale(1.25f, 2)}, {1, G().scale(0.5f, 3)}}},
    {"scale by 2 from 1.5 ends at 3",
     G().scale(1.5f, 1.5f),
     [] { return CCScaleBy::create(1, 2); },
     {{0.5f, G().scale(2.25f, 2.25f)}, {1, G().scale(3, 3)}}},
    {"scale by two factors",
     G().scale(1, 4),
     [] { return CCScaleBy::create(1, 2, 0.5f); },
     {{1, G().scale(2, 2)}}},

    // Moves, jumps and curves.
    {"move by",
     G().at(10, 10),
     [] { return CCMoveBy::create(1, CCPoint(100, -50)); },
     {{0, G().at(10, 10)}, {0.5f, G().at(60, -15)}, {1, G().at(110, -40)}}},
    {"move to",
     G().at(10, 10),
     [] { return CCMoveTo::create(1, CCPoint(-10, 30)); },
     {{0.25f, G().at(5, 15)}, {1, G().at(-10, 30)}}},
    {"jump by nothing in one jump of 10",
     G(),
     [] { return CCJumpBy::create(1, CCPoint(0, 0), 10, 1); },
     {{0.25f, G().at(0, 7.5f)}, {0.5f, G().at(0, 10)}, {0.75f, G().at(0, 7.5f)}, {1, G()}}},
    {"jump by nothing in two jumps peaks at a quarter and three quarters",
     G(),
     [] { return CCJumpBy::create(1, CCPoint(0, 0), 10, 2); },
     {{0.25f, G().at(0, 10)}, {0.5f, G()}, {0.75f, G().at(0, 10)}, {1, G()}}},
    {"jump by a displacement",
     G().at(5, 5),
     [] { return CCJumpBy::create(1, CCPoint(100, 20), 10, 1); },
     {{0.5f, G().at(55, 25)}, {1, G().at(105, 25)}}},
    {"jump to",
     G().at(50, 50),
     [] { return CCJumpTo::create(1, CCPoint(100, 0), 10, 2); },
     {{0.25f, G().at(62.5f, 47.5f)}, {1, G().at(100, 0)}}},
    {"jump with no jumps moves straight",
     G(),
     [] { return CCJumpBy::create(1, CCPoint(10, 10), 10, 0); },
     {{0.5f, G().at(5, 5)}, {1, G().at(10, 10)}}},
    {"bezier by at half time",
     G(),
     [] { return CCBezierBy::create(1, curve(CCPoint(100, 0), CCPoint(0, 50), CCPoint(100, 50))); },
     {{0, G()}, {0.5f, G().at(50, 37.5f)}, {1, G().at(100, 0)}}},
    {"bezier by from elsewhere",
     G().at(10, 10),
     [] { return CCBezierBy::create(1, curve(CCPoint(100, 0), CCPoint(0, 50), CCPoint(100, 50))); },
     // x: 0.1875 x 0.75 x 100 + 0.015625 x 100; y: 0.75 x 0.5625 x 50 + 0.1875 x 0.75 x 50.
     {{0.25f, G().at(10 + 15.625f, 10 + 28.125f)}, {1, G().at(110, 10)}}},
    {"bezier to in absolute positions",
     G().at(10, 10),
     [] { return CCBezierTo::create(1, curve(CCPoint(110, 10), CCPoint(10, 60), CCPoint(110, 60))); },
     {{0.5f, G().at(60, 47.5f)}, {1, G().at(110, 10)}}},
};

class TransformTest : public NodeTest, public ::testing::WithParamInterface<TransformCase> {};

// Calls update directly, without manager or clock. The steps of a case run on one node in turn, so
// each result must depend on t and not on the number of updates. In the jump cases the height is 4
// x h x f x (1 - f), with f the fraction of the current jump: for h 10 and one jump, t 0.25 gives
// 4 x 10 x 0.25 x 0.75 = 7.5; with two jumps f is already 0.5 and the height 10.
TEST_P(TransformTest, UpdatesTheNode)
{
    const TransformCase& c = GetParam();
    CCNode* node = CCNode::create();
    apply(node, c.start);
    CCActionInterval* action = c.make();
    ASSERT_NE(action, nullptr);
    action->startWithTarget(node);
    // A case without steps would otherwise pass without having checked anything.
    ASSERT_FALSE(c.steps.empty());
    for (const Step& step : c.steps) {
        action->update(step.t);
        expectGeometry(node, step.expected, std::string(c.name) + " at t = " + std::to_string(step.t));
    }
}

// GoogleTest accepts only letters, digits and underscores here, so "move by" becomes "move_by".
// Names have to stay unique after the replacement, because duplicates are rejected.
INSTANTIATE_TEST_SUITE_P(Cases, TransformTest, ::testing::ValuesIn(kTransformCases),
                         [](const ::testing::TestParamInfo<TransformCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(NodeTest, RotateToStoresTheReducedStartAndTheShorterDifference)
{
    CCNode* node = CCNode::create();
    node->setRotationX(350);
    node->setRotationY(-90);
    CCRotateTo* rotate = CCRotateTo::create(1, 10, 180);
    rotate->startWithTarget(node);
    EXPECT_FLOAT_EQ(rotate->getStartAngleX(), 350);
    // 10 - 350 is -340, and a full turn added gives 20.
    EXPECT_FLOAT_EQ(rotate->getDiffAngleX(), 20);
    EXPECT_FLOAT_EQ(rotate->getStartAngleY(), -90);
    EXPECT_FLOAT_EQ(rotate->getDiffAngleY(), -90) << "270 becomes -90";
}

TEST_F(NodeTest, SkewToStoresTheReducedStartAndTheWrappedDelta)
{
    CCNode* node = CCNode::create();
    node->setSkewX(200);
    node->setSkewY(200);
    CCSkewTo* skew = CCSkewTo::create(1, 0, 0);
    skew->startWithTarget(node);
    // 200 less 180 is 20, so the way to 0 is -20. For y, 200 is below 360 and stays, and the -200
    // that remains lies beyond half a turn, so 360 is added.
    EXPECT_FLOAT_EQ(skew->getStartSkewX(), 20) << "x is reduced by 180";
    EXPECT_FLOAT_EQ(skew->getDeltaX(), -20);
    EXPECT_FLOAT_EQ(skew->getStartSkewY(), 200) << "y is reduced by 360";
    EXPECT_FLOAT_EQ(skew->getDeltaY(), 160) << "-200 wrapped";

    CCSkewBy* by = CCSkewBy::create(1, 30, -400);
    by->startWithTarget(node);
    EXPECT_FLOAT_EQ(by->getDeltaX(), 30);
    EXPECT_FLOAT_EQ(by->getDeltaY(), -400) << "not wrapped";
    // The first action was started but never updated, so the node still has its skew of 200. The
    // ends follow from the reduced starts: 20 + 30 = 50 and 200 - 400 = -200.
    EXPECT_FLOAT_EQ(by->getEndSkewX(), 50);
    EXPECT_FLOAT_EQ(by->getEndSkewY(), -200);
}

TEST_F(NodeTest, TwoStackedMovesAddUp)
{
    CCNode* node = CCNode::create();
    // Entering makes the node count as running. Actions added to a node that is not running start
    // out paused, and the frames below would not move it.
    node->onEnter();
    node->runAction(CCMoveBy::create(1, CCPoint(100, 0)));
    node->runAction(CCMoveBy::create(1, CCPoint(0, 100)));

    frame(0.1f); // the first frame counts no time
    EXPECT_TRUE(node->getPosition().equals(CCPoint(0, 0)));
    frame(0.5f);
    // Each move must add its own progress to where the node is now. If each wrote its own start
    // plus offset, the second would wipe out the first and x would be back at 0.
    EXPECT_FLOAT_EQ(node->getPosition().x, 50);
    EXPECT_FLOAT_EQ(node->getPosition().y, 50);
    frame(0.5f);
    EXPECT_FLOAT_EQ(node->getPosition().x, 100);
    EXPECT_FLOAT_EQ(node->getPosition().y, 100);
    // After the first frame the two halves add up to the full second, so both actions are done and
    // have been dropped.
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    node->onExit();
}

TEST_F(NodeTest, StackedPositionActionsTakeInMovesMadeByOthers)
{
    // A move, a jump and a curve at once, and the node moved by code
    // half-way: every offset lands on top of the others.
    CCNode* node = CCNode::create();
    node->onEnter();
    node->runAction(CCMoveTo::create(1, CCPoint(100, 0)));
    node->runAction(CCJumpBy::create(1, CCPoint(0, 0), 10, 1));
    node->runAction(CCBezierBy::create(1, curve(CCPoint(0, 100), CCPoint(0, 0), CCPoint(0, 100))));

    frame(0.1f);
    frame(0.5f);
    // Move 50, jump 10 up, curve at half: 3 x 0.25 x 0 + 3 x 0.25 x 0.5 x 100 + 0.125 x 100 = 50.
    EXPECT_FLOAT_EQ(node->getPosition().x, 50);
    EXPECT_FLOAT_EQ(node->getPosition().y, 60);

    // This puts the node at (30, 65). In the second half the move adds 50 to x, the jump takes its
    // 10 back and the curve adds the other 50 to y, which gives (80, 105).
    node->setPosition(node->getPosition() + CCPoint(-20, 5));
    frame(0.5f);
    EXPECT_FLOAT_EQ(node->getPosition().x, 80) << "the move to ends 20 short: its target moved with the node";
    EXPECT_FLOAT_EQ(node->getPosition().y, 105);
    node->onExit();
}

// To actions run twice, from different places, on one action object.
struct RunTwiceCase {
    const char* name;
    std::function<CCActionInterval*()> make;
    CCPoint firstStart;
    // It differs from the first start so that an offset kept from the first run would show. A jump
    // from (5, 5) that still used the first offset of (10, 10) would end at (15, 15).
    CCPoint secondStart;
    CCPoint end;
};

void PrintTo(const RunTwiceCase& c, std::ostream* os)
{
    *os << c.name;
}

const RunTwiceCase kRunTwiceCases[] = {
    {"move to", [] { return CCMoveTo::create(1, CCPoint(10, 10)); }, CCPoint(0, 0), CCPoint(5, 5), CCPoint(10, 10)},
    {"jump to", [] { return CCJumpTo::create(1, CCPoint(10, 10), 30, 3); }, CCPoint(0, 0), CCPoint(5, 5),
     CCPoint(10, 10)},
    {"bezier to",
     [] { return CCBezierTo::create(1, curve(CCPoint(10, 10), CCPoint(50, 0), CCPoint(0, 50))); }, CCPoint(0, 0),
     CCPoint(-5, 20), CCPoint(10, 10)},
};

class RunTwiceTest : public NodeTest, public ::testing::WithParamInterface<RunTwiceCase> {};

TEST_P(RunTwiceTest, EachRunEndsAtTheDestination)
{
    const RunTwiceCase& c = GetParam();
    CCActionInterval* action = c.make();
    action->retain(); // the action manager drops it after each run
    CCNode* node = CCNode::create();
    node->onEnter();

    for (const CCPoint& start : {c.firstStart, c.secondStart}) {
        // The position has to be set before runAction, because the action measures its way from
        // the node as soon as it is added.
        node->setPosition(start);
        node->runAction(action);
        // The first frame after adding counts no time. The next two make 1.2 seconds, past the
        // duration of 1, so the run is over and the same object can be added again.
        frame(0.1f);
        frame(0.6f);
        frame(0.6f);
        EXPECT_EQ(node->numberOfRunningActions(), 0u);
        EXPECT_FLOAT_EQ(node->getPosition().x, c.end.x) << "from " << start.x << ", " << start.y;
        EXPECT_FLOAT_EQ(node->getPosition().y, c.end.y) << "from " << start.x << ", " << start.y;
    }

    node->onExit();
    // Gives back the reference taken above, after the manager has dropped its own at the end of
    // the second run.
    action->release();
}

INSTANTIATE_TEST_SUITE_P(Cases, RunTwiceTest, ::testing::ValuesIn(kRunTwiceCases),
                         [](const ::testing::TestParamInfo<RunTwiceCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// A copy of an action that has run, and one of an action that has not,
// run from the same place as the original and end where it does.
struct CopyRunCase {
    const char* name;
    std::function<CCActionInterval*()> make;
    // Where each of the three actions starts for the comparison. For skew by, (100, 10) plus (15,
    // -25) gives (115, -15); for scale by, (2, 2) times (3, 0.5) gives (6, 1).
    Geometry secondStart;
    Geometry end; // from secondStart
};

void PrintTo(const CopyRunCase& c, std::ostream* os)
{
    *os << c.name;
}

const CopyRunCase kCopyRunCases[] = {
    {"jump to", [] { return CCJumpTo::create(1, CCPoint(10, 10), 5, 2); }, G().at(-30, 40), G().at(10, 10)},
    {"bezier to", [] { return CCBezierTo::create(1, curve(CCPoint(10, 10), CCPoint(5, 0), CCPoint(0, 5))); },
     G().at(-30, 40), G().at(10, 10)},
    {"skew by", [] { return CCSkewBy::create(1, 15, -25); }, G().skew(100, 10), G().skew(115, -15)},
    {"move to", [] { return CCMoveTo::create(1, CCPoint(10, 10)); }, G().at(-30, 40), G().at(10, 10)},
    {"scale by", [] { return CCScaleBy::create(1, 3, 0.5f); }, G().scale(2, 2), G().scale(6, 1)},
};

class CopyRunTest : public NodeTest, public ::testing::WithParamInterface<CopyRunCase> {};

TEST_P(CopyRunTest, CopiesBehaveLikeTheOriginalWhetherOrNotItRan)
{
    const CopyRunCase& c = GetParam();
    CCActionInterval* original = c.make();
    // Taken before any start, so it can hold nothing but the created values. Copies belong to the
    // caller, unlike the autoreleased original, hence the two releases at the end.
    auto* copyBefore = static_cast<CCActionInterval*>(original->copy());

    // A first run elsewhere changes the original's relative amounts.
    CCNode* first = CCNode::create();
    // Far from every second start, so that the amounts worked out here are wrong for the later
    // runs: move to (10, 10) measures (-90, 110) from here, but (40, -30) from (-30, 40).
    apply(first, G().at(100, -100).skew(-60, 170).scale(0.25f, 4));
    original->startWithTarget(first);
    original->update(0.5f);
    original->update(1);
    // If this copy took the measured (-90, 110) for its goal or kept it as its offset, its own run
    // would go astray; from (-30, 40) that offset would lead to (-120, 150).
    auto* copyAfter = static_cast<CCActionInterval*>(original->copy());

    for (CCActionInterval* action : {original, copyBefore, copyAfter}) {
        CCNode* node = CCNode::create();
        apply(node, c.secondStart);
        // Each action gets a fresh node, and starting it again has to replace all it measured
        // before. For the original this is the second start.
        action->startWithTarget(node);
        action->update(0.5f);
        action->update(1);
        expectGeometry(node, c.end, action == original ? "original" : action == copyBefore ? "copy before" : "copy after");
    }
    copyBefore->release();
    copyAfter->release();
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyRunTest, ::testing::ValuesIn(kCopyRunCases),
                         [](const ::testing::TestParamInfo<CopyRunCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(NodeTest, ReversesOfToActionsUseTheLatestStart)
{
    CCNode* node = CCNode::create();
    node->setPosition(CCPoint(4, 6));

    CCMoveTo* moveTo = CCMoveTo::create(2, CCPoint(10, 10));
    CCMoveBy* before = moveTo->reverse();
    ASSERT_NE(before, nullptr);
    // typeid on the dereferenced pointer compares the exact dynamic type, so a To action returned
    // through the By pointer would fail here.
    EXPECT_EQ(typeid(*before), typeid(CCMoveBy));
    EXPECT_TRUE(before->getDeltaPosition().equals(CCPoint(0, 0))) << "no start yet";
    moveTo->startWithTarget(node);
    // From (4, 6) to (10, 10) is (6, 4), and the reverse negates it. A new reverse is asked for
    // because the one made earlier does not follow the start.
    EXPECT_TRUE(moveTo->reverse()->getDeltaPosition().equals(CCPoint(-6, -4)));

    CCJumpTo* jumpTo = CCJumpTo::create(2, CCPoint(10, 10), 3, 2);
    CCJumpBy* jumpBefore = jumpTo->reverse();
    EXPECT_EQ(typeid(*jumpBefore), typeid(CCJumpBy));
    // Until it starts, a jump to keeps its destination in the offset, so its early reverse is not
    // zero like that of the move.
    EXPECT_TRUE(jumpBefore->getDelta().equals(CCPoint(-10, -10))) << "the destination, reversed";
    EXPECT_EQ(jumpBefore->getHeight(), 3.0f);
    EXPECT_EQ(jumpBefore->getJumps(), 2u);
    jumpTo->startWithTarget(node);
    EXPECT_TRUE(jumpTo->reverse()->getDelta().equals(CCPoint(-6, -4)));

    CCBezierTo* bezierTo = CCBezierTo::create(2, curve(CCPoint(10, 10), CCPoint(14, 6), CCPoint(4, 16)));
    CCBezierBy* bezierBefore = bezierTo->reverse();
    EXPECT_EQ(typeid(*bezierBefore), typeid(CCBezierBy));
    EXPECT_TRUE(bezierBefore->getConfig().endPosition.equals(CCPoint(0, 0)));
    EXPECT_TRUE(bezierBefore->getConfig().controlPoint_1.equals(CCPoint(0, 0)));
    EXPECT_TRUE(bezierBefore->getConfig().controlPoint_2.equals(CCPoint(0, 0)));
    bezierTo->startWithTarget(node);
    // Relative to (4, 6): end (6, 4), first control (10, 0), second (0, 10).
    const ccBezierConfig& r = bezierTo->reverse()->getConfig();
    // The reverse negates the end, swaps the control points and subtracts the end from both: (0,
    // 10) - (6, 4) = (-6, 6) becomes the first and (10, 0) - (6, 4) = (4, -4) the second.
    EXPECT_TRUE(r.endPosition.equals(CCPoint(-6, -4)));
    EXPECT_TRUE(r.controlPoint_1.equals(CCPoint(-6, 6)));
    EXPECT_TRUE(r.controlPoint_2.equals(CCPoint(4, -4)));
}

TEST_F(NodeTest, BezierAndItsReverseComeBackToTheStart)
{
    CCNode* node = CCNode::create();
    node->setPosition(CCPoint(7, 3));
    CCBezierBy* bezier = CCBezierBy::create(1, curve(CCPoint(100, 0), CCPoint(0, 50), CCPoint(100, 50)));
    // The reverse can be taken before the start because a By curve is relative from the beginning.
    CCBezierBy* back = bezier->reverse();
    const ccBezierConfig& r = back->getConfig();
    EXPECT_TRUE(r.endPosition.equals(CCPoint(-100, 0)));
    EXPECT_TRUE(r.controlPoint_1.equals(CCPoint(0, 50)));
    EXPECT_TRUE(r.controlPoint_2.equals(CCPoint(-100, 50)));

    bezier->startWithTarget(node);
    bezier->update(1);
    // The reverse starts where the curve ended, at (107, 3). Half-way its offset is (-50, 37.5),
    // which gives (57, 40.5), the point the forward curve passes at half time.
    back->startWithTarget(node);
    back->update(0.5f);
    EXPECT_FLOAT_EQ(node->getPosition().x, 57) << "the reverse passes the same middle";
    EXPECT_FLOAT_EQ(node->getPosition().y, 40.5f);
    back->update(1);
    EXPECT_FLOAT_EQ(node->getPosition().x, 7);
    EXPECT_FLOAT_EQ(node->getPosition().y, 3);
}

TEST_F(NodeTest, ScaleByAndItsReverse)
{
    CCNode* node = CCNode::create();
    node->setScale(1.5f);
    CCScaleBy* scale = CCScaleBy::create(1, 2);
    scale->startWithTarget(node);
    // The factor is turned into an offset at the start: 1.5 x 2 - 1.5 = 1.5.
    EXPECT_FLOAT_EQ(scale->getDeltaX(), 1.5f);
    scale->update(1);
    EXPECT_FLOAT_EQ(node->getScaleX(), 3);

    CCScaleBy* back = scale->reverse();
    // The reverse holds the reciprocal factor, 1 / 2. It is applied to the scale at its own start,
    // 3, and so leads back to 1.5.
    EXPECT_EQ(back->getEndScaleX(), 0.5f);
    EXPECT_EQ(back->getEndScaleY(), 0.5f);
    back->startWithTarget(node);
    back->update(1);
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 1.5f);

    CCScaleBy* flat = CCScaleBy::create(1, 0, 2);
    EXPECT_EQ(flat->reverse()->getEndScaleX(), std::numeric_limits<float>::infinity())
        << "a zero factor reverses to an infinite one";
    EXPECT_EQ(flat->reverse()->getEndScaleY(), 0.5f);
}

TEST_F(NodeTest, TransformActionsWithoutANodeChangeNothing)
{
    SharedCount destroyed;
    // This is a CCObject but no CCNode, so the actions accept it as a target and still have no
    // geometry to read or write.
    Tracked* object = Tracked::create(destroyed);
    const std::function<CCActionInterval*()> makers[] = {
        [] { return CCRotateTo::create(1, 10); },
        [] { return CCRotateBy::create(1, 10); },
        [] { return CCMoveBy::create(1, CCPoint(1, 1)); },
        [] { return CCMoveTo::create(1, CCPoint(1, 1)); },
        [] { return CCSkewTo::create(1, 1, 1); },
        [] { return CCSkewBy::create(1, 1, 1); },
        [] { return CCJumpBy::create(1, CCPoint(1, 1), 1, 1); },
        [] { return CCJumpTo::create(1, CCPoint(1, 1), 1, 1); },
        [] { return CCBezierBy::create(1, curve(CCPoint(1, 1), CCPoint(1, 1), CCPoint(1, 1))); },
        [] { return CCBezierTo::create(1, curve(CCPoint(1, 1), CCPoint(1, 1), CCPoint(1, 1))); },
        [] { return CCScaleTo::create(1, 2); },
        [] { return CCScaleBy::create(1, 2); },
    };
    for (const auto& make : makers) {
        CCActionInterval* action = make();
        // Updates before the start and after the stop meet a null target and have to return
        // without using it.
        action->update(0.5f); // no target yet
        action->startWithTarget(object);
        // The target is stored even when it is no node; only the measuring and the changes are
        // left out.
        EXPECT_EQ(action->getTarget(), object);
        action->update(0.5f);
        action->stop();
        action->update(1); // after stop: no target again
        EXPECT_EQ(action->getTarget(), nullptr);
    }

    // A start on something that is no node measures nothing.
    CCMoveTo* moveTo = CCMoveTo::create(1, CCPoint(10, 10));
    moveTo->startWithTarget(object);
    // The offset stays at zero as before any start, although the destination is (10, 10).
    EXPECT_TRUE(moveTo->reverse()->getDeltaPosition().equals(CCPoint(0, 0)));
    EXPECT_EQ(destroyed, 0);
}

TEST_F(NodeTest, TransformCreatesStoreTheirValues)
{
    // Creating with one angle or one factor fills both axes, and the y value is read because it is
    // the one that has to be copied.
    EXPECT_EQ(CCRotateTo::create(2, 30)->getDstAngleY(), 30.0f);
    EXPECT_EQ(CCRotateBy::create(2, 30)->getAngleY(), 30.0f);
    EXPECT_EQ(CCScaleTo::create(2, 3)->getEndScaleY(), 3.0f);
    EXPECT_EQ(CCScaleBy::create(2, 3)->getEndScaleY(), 3.0f);
    CCSkewBy* skew = CCSkewBy::create(2, 5, 6);
    EXPECT_EQ(skew->getSkewX(), 5.0f);
    EXPECT_EQ(skew->getEndSkewX(), 5.0f) << "the amounts go to the end skew too";
    EXPECT_EQ(skew->getEndSkewY(), 6.0f);
    CCJumpTo* jump = CCJumpTo::create(2, CCPoint(3, 4), 5, 6);
    EXPECT_TRUE(jump->getDestination().equals(CCPoint(3, 4)));
    // The jump shows its destination as offset before the start, while the move below shows zero.
    // Their reverses before a start differ for the same reason.
    EXPECT_TRUE(jump->getDelta().equals(CCPoint(3, 4)));
    EXPECT_TRUE(CCMoveTo::create(2, CCPoint(3, 4))->getDeltaPosition().equals(CCPoint(0, 0)));
    // A duration of 0 is stored as FLT_EPSILON, so dividing by the duration never means dividing
    // by zero.
    EXPECT_EQ(CCMoveBy::create(0, CCPoint(3, 4))->getDuration(), 1.1920929e-07f);
}

} // namespace
} // namespace engine2d::test
