// Spline actions on real nodes: positions at chosen progress values, the
// relative forms, movement by others carried along, reverses, copies that
// share their points, and splines over too few points.
#include "NodeTestSupport.h"

#include "actions/CCActionCatmullRom.h"
#include "actions/CCActionEase.h"
#include "actions/CCActionTransform.h"
#include "base_nodes/CCNode.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// The size passed to create is room to grow, not a count: the points are added one by one, and an
// empty list gives an array of count 0.
CCPointArray* pointsFrom(const std::vector<CCPoint>& points)
{
    CCPointArray* array = CCPointArray::create(static_cast<unsigned int>(points.size()));
    for (const CCPoint& p : points) {
        array->addControlPoint(p);
    }
    return array;
}

// Copies the points out by value, so that a whole path can be compared by size and by index.
std::vector<CCPoint> pointsOf(const CCPointArray* array)
{
    std::vector<CCPoint> points;
    for (unsigned int i = 0; i < array->count(); ++i) {
        points.push_back(array->getControlPointAtIndex(static_cast<int>(i)));
    }
    return points;
}

// A tolerance of 0 demands equal coordinates; the tests use it where points are stored or left
// alone, not computed along a curve.
void expectPoint(const CCPoint& got, float x, float y, const std::string& what, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, x, tolerance) << what;
    EXPECT_NEAR(got.y, y, tolerance) << what;
}

// The path starts at (0, 0), so a relative spline over it started at the origin runs the same way
// as an absolute one.
const std::vector<CCPoint> kFour = {{0, 0}, {30, 60}, {90, 60}, {120, 0}};

TEST_F(NodeTest, SplineToPassesThroughItsPointsAtTheirShares)
{
    // Four points, three segments: point k at t = k / 3.
    struct Case {
        const char* name;
        float t;
        CCPoint want;
    };
    const Case cases[] = {
        {"t = 0 on point 0", 0.0f, kFour[0]},
        {"t = 1/3 on point 1", 1.0f / 3.0f, kFour[1]},
        {"t = 2/3 on point 2", 2.0f / 3.0f, kFour[2]},
        {"t = 1 on point 3", 1.0f, kFour[3]},
    };
    // At a control point the tangents have no weight, so the tension may bend the path between the
    // points but must not move the node off them.
    for (float tension : {0.0f, 0.5f, 1.0f}) {
        CCNode* node = CCNode::create();
        // The start is far from the path, to show that the absolute form ignores where the node
        // was.
        node->setPosition(CCPoint(500, 500));
        CCCardinalSplineTo* spline = CCCardinalSplineTo::create(2, pointsFrom(kFour), tension);
        spline->startWithTarget(node);
        // The share of one segment is 1 / (4 - 1), as four points bound three segments.
        EXPECT_FLOAT_EQ(spline->getSegmentTime(), 1.0f / 3.0f);
        for (const Case& c : cases) {
            // At t = 1/3 and 2/3 progress falls on the border of two segments, where rounding may
            // pick either one. Both meet in the same point, and the tolerance is a little wider
            // for it.
            spline->update(c.t);
            expectPoint(node->getPosition(), c.want.x, c.want.y,
                        std::string(c.name) + ", tension " + std::to_string(tension), 2e-4f);
        }
    }
}

TEST_F(NodeTest, SplineBetweenPointsFollowsTheSegmentWithClampedNeighbours)
{
    // At tension 1 the tangents would vanish and wrong neighbours would go unseen; 0.2 keeps them
    // in play.
    const float tension = 0.2f;
    CCNode* node = CCNode::create();
    CCCardinalSplineTo* spline = CCCardinalSplineTo::create(1, pointsFrom(kFour), tension);
    spline->startWithTarget(node);
    const CCPoint& p0 = kFour[0];
    const CCPoint& p1 = kFour[1];
    const CCPoint& p2 = kFour[2];
    const CCPoint& p3 = kFour[3];
    struct Case {
        const char* name;
        float t;
        CCPoint want;
    };
    const float third = 1.0f / 3.0f;
    // The last argument is the progress inside the segment: 0.1 gives 0.3 of the first, 0.5 gives
    // half of the middle one and 0.9 gives 0.7 of the last. The expected points come from the same
    // curve function, so the test covers the choice of neighbours and local progress, not the
    // formula.
    const Case cases[] = {
        // The first segment takes the first point as its missing neighbour,
        // the last one the last point.
        {"first segment", 0.1f, ccCardinalSplineAt(p0, p0, p1, p2, tension, (0.1f - 0.0f) / third)},
        {"middle segment", 0.5f, ccCardinalSplineAt(p0, p1, p2, p3, tension, (0.5f - third) / third)},
        {"last segment", 0.9f, ccCardinalSplineAt(p1, p2, p3, p3, tension, (0.9f - third * 2.0f) / third)},
    };
    for (const Case& c : cases) {
        spline->update(c.t);
        expectPoint(node->getPosition(), c.want.x, c.want.y, c.name);
    }
}

// Tension 1 scales the tangents by (1 - 1) / 2 = 0, which leaves a blend of the two end points.
// Its share is 3t² - 2t³, so t = 0.1 gives 0.028 and the point (2.8, 1.4).
TEST_F(NodeTest, SplineWithTensionOneRunsStraightBetweenPoints)
{
    CCNode* node = CCNode::create();
    CCCardinalSplineTo* spline = CCCardinalSplineTo::create(1, pointsFrom({{0, 0}, {100, 50}}), 1.0f);
    spline->startWithTarget(node);
    for (float t : {0.1f, 0.5f, 0.8f}) {
        spline->update(t);
        const CCPoint p = node->getPosition();
        // The line through (0, 0) and (100, 50) has y = x / 2, whatever the speed along it.
        EXPECT_NEAR(p.y, p.x / 2.0f, 1e-4f) << "on the line at t = " << t;
    }
    spline->update(0.5f);
    expectPoint(node->getPosition(), 50, 25, "half-way with zero speed at both ends");
}

TEST_F(NodeTest, SplineByRunsRelativeToTheStartPosition)
{
    CCNode* node = CCNode::create();
    node->setPosition(CCPoint(100, 200));
    CCCardinalSplineBy* spline = CCCardinalSplineBy::create(1, pointsFrom(kFour), 0.5f);
    spline->startWithTarget(node);
    expectPoint(spline->getStartPosition(), 100, 200, "start position");
    spline->update(0);
    expectPoint(node->getPosition(), 100, 200, "t = 0");
    // Point 1 of the path, (30, 60), is added to the start (100, 200).
    spline->update(1.0f / 3.0f);
    expectPoint(node->getPosition(), 130, 260, "t = 1/3", 2e-4f);
    spline->update(1);
    expectPoint(node->getPosition(), 220, 200, "t = 1");

    // A second start measures again.
    node->setPosition(CCPoint(-10, -10));
    // The start position has to be taken anew on each start: -10 + 120 gives x = 110, while the
    // old start would give 220.
    spline->startWithTarget(node);
    spline->update(1);
    expectPoint(node->getPosition(), 110, -10, "second run");
}

TEST_F(NodeTest, SplineCarriesMovementByOthersAlong)
{
    // The node is moved 5 to the right once while the spline runs: it stays
    // 5 to the right of the spline's own path, also after that.
    struct Case {
        const char* name;
        std::function<CCCardinalSplineTo*()> make;
        CCPoint start;
        std::function<CCPoint(float)> path;
    };
    CCPointArray* points = pointsFrom(kFour);
    // Gives a function that computes the undisturbed position at any progress. It runs a new
    // relative spline on a new probe node for each call, so no earlier push or update can leak
    // into the expected value.
    auto ownPath = [points](const CCPoint& origin) {
        return [points, origin](float t) {
            CCNode* probe = CCNode::create();
            probe->setPosition(origin);
            CCCardinalSplineBy* by = CCCardinalSplineBy::create(1, points, 0.5f);
            by->startWithTarget(probe);
            by->update(t);
            return probe->getPosition();
        };
    };
    // The second row starts at (7, 3), so the start offset and the push both show in the result:
    // at t = 1 the node must be at 7 + 120 + 5 = 132.
    const Case cases[] = {
        {"to", [points] { return CCCardinalSplineTo::create(1, points, 0.5f); }, CCPoint(0, 0), ownPath(CCPoint())},
        {"by", [points] { return CCCardinalSplineBy::create(1, points, 0.5f); }, CCPoint(7, 3),
         ownPath(CCPoint(7, 3))},
    };
    for (const Case& c : cases) {
        CCNode* node = CCNode::create();
        node->setPosition(c.start);
        CCCardinalSplineTo* spline = c.make();
        spline->startWithTarget(node);
        spline->update(0.2f);
        // The push comes between two updates. The next update must notice that the node is not
        // where the spline last put it, and keep the difference.
        node->setPosition(node->getPosition() + CCPoint(5, 0));
        // Several updates follow a single push: the 5 must be counted once and not added again at
        // every update.
        for (float t : {0.3f, 0.5f, 0.9f, 1.0f}) {
            spline->update(t);
            const CCPoint want = c.path(t);
            expectPoint(node->getPosition(), want.x + 5, want.y, std::string(c.name) + " at t = " + std::to_string(t),
                        2e-4f);
        }
        expectPoint(spline->getAccumulatedDiff(), 5, 0, std::string(c.name) + " accumulated");
    }
}

TEST_F(NodeTest, SplineAndAMoveThroughTheActionManager)
{
    // A spline of 1 s and a move of (5, 0) over 0.2 s at once: when the move
    // has ended the node runs 5 to the right of the spline.
    CCNode* node = CCNode::create();
    node->onEnter();
    CCPointArray* points = pointsFrom(kFour);
    node->runAction(CCCatmullRomTo::create(1, points));
    node->runAction(CCMoveBy::create(0.2f, CCPoint(5, 0)));
    frame(0.1f); // counts no time
    // Four frames bring the time to 0.4 s, past the 0.2 s of the move, and the frame after the
    // loop to 0.5 s, which is the progress given to the reference.
    for (int i = 0; i < 4; ++i) {
        frame(0.1f);
    }
    frame(0.1f);
    ASSERT_EQ(node->numberOfRunningActions(), 1u) << "the move has ended";
    CCNode* probe = CCNode::create();
    CCCatmullRomTo* reference = CCCatmullRomTo::create(1, points);
    reference->startWithTarget(probe);
    reference->update(0.5f);
    expectPoint(node->getPosition(), probe->getPosition().x + 5, probe->getPosition().y, "half-way", 1e-3f);
    // Five more frames complete the second, so both actions are gone and the node rests at 120 +
    // 5.
    for (int i = 0; i < 5; ++i) {
        frame(0.1f);
    }
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    expectPoint(node->getPosition(), 125, 0, "the end, carried 5 to the right", 1e-3f);
    node->onExit();
}

TEST_F(NodeTest, SplineReverses)
{
    CCPointArray* points = pointsFrom({{0, 0}, {10, 0}, {10, 10}});
    struct Case {
        const char* name;
        CCCardinalSplineTo* action;
        const char* reverseClass;
        float tension;
        std::vector<CCPoint> want;
    };
    // An absolute reverse lists the same points backwards. A relative one also subtracts the last
    // point, so that it starts at zero: (10, 0) - (10, 10) = (0, -10) and (0, 0) - (10, 10) =
    // (-10, -10). The Catmull-Rom forms reverse into the cardinal classes with tension 0.5.
    const Case cases[] = {
        {"to", CCCardinalSplineTo::create(2, points, 0.3f), typeid(CCCardinalSplineTo).name(), 0.3f,
         {{10, 10}, {10, 0}, {0, 0}}},
        {"Catmull-Rom to", CCCatmullRomTo::create(2, points), typeid(CCCardinalSplineTo).name(), 0.5f,
         {{10, 10}, {10, 0}, {0, 0}}},
        {"by", CCCardinalSplineBy::create(2, points, 0.3f), typeid(CCCardinalSplineBy).name(), 0.3f,
         {{0, 0}, {0, -10}, {-10, -10}}},
        {"Catmull-Rom by", CCCatmullRomBy::create(2, points), typeid(CCCardinalSplineBy).name(), 0.5f,
         {{0, 0}, {0, -10}, {-10, -10}}},
    };
    for (const Case& c : cases) {
        CCCardinalSplineTo* back = c.action->reverse();
        ASSERT_NE(back, nullptr) << c.name;
        // Comparing the names as strings makes a failure print both classes.
        EXPECT_STREQ(typeid(*back).name(), c.reverseClass) << c.name;
        EXPECT_EQ(back->getTension(), c.tension) << c.name;
        EXPECT_EQ(back->getDuration(), 2.0f) << c.name;
        // The four rows use one array, so a reverse that changed it in place would spoil the rows
        // after it.
        EXPECT_NE(back->getPoints(), points) << c.name << ": a new array";
        const std::vector<CCPoint> got = pointsOf(back->getPoints());
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            expectPoint(got[i], c.want[i].x, c.want[i].y, std::string(c.name) + " point " + std::to_string(i), 0);
        }
    }
    expectPoint(points->getControlPointAtIndex(2), 10, 10, "the original array is unchanged", 0);

    // Forward and back: a relative spline and its reverse bring the node
    // home.
    CCNode* node = CCNode::create();
    node->setPosition(CCPoint(40, 40));
    CCCardinalSplineBy* by = CCCardinalSplineBy::create(1, points, 0.5f);
    by->startWithTarget(node);
    by->update(1);
    expectPoint(node->getPosition(), 50, 50, "there");
    CCCardinalSplineBy* back = by->reverse();
    back->startWithTarget(node);
    // The reversed path ends at (-10, -10), which takes the node from (50, 50) back to (40, 40).
    back->update(1);
    expectPoint(node->getPosition(), 40, 40, "back");
}

TEST_F(NodeTest, SplineCopiesShareThePointsAndKeepTheirClass)
{
    CCPointArray* points = pointsFrom({{0, 0}, {10, 0}, {10, 10}});
    struct Case {
        const char* name;
        CCCardinalSplineTo* action;
    };
    const Case cases[] = {
        {"to", CCCardinalSplineTo::create(2, points, 0.3f)},
        {"by", CCCardinalSplineBy::create(2, points, 0.3f)},
        {"Catmull-Rom to", CCCatmullRomTo::create(2, points)},
        {"Catmull-Rom by", CCCatmullRomBy::create(2, points)},
    };
    for (const Case& c : cases) {
        c.action->setTag(7);
        // The copy comes with one reference that belongs to this test, hence the release at the
        // end of the loop.
        auto* copy = static_cast<CCCardinalSplineTo*>(c.action->copy());
        EXPECT_STREQ(typeid(*copy).name(), typeid(*c.action).name()) << c.name;
        EXPECT_EQ(copy->getPoints(), points) << c.name << ": the same array";
        EXPECT_EQ(copy->getTension(), c.action->getTension()) << c.name;
        EXPECT_EQ(copy->getDuration(), 2.0f) << c.name;
        EXPECT_EQ(copy->getTag(), 7) << c.name;
        EXPECT_EQ(copy->retainCount(), 1u) << c.name;

        // A point replaced afterwards changes both paths.
        points->replaceControlPoint(CCPoint(20, 20), 2);
        // New nodes stand at (0, 0), so absolute and relative forms must both end on the replaced
        // point itself.
        for (CCCardinalSplineTo* action : {c.action, copy}) {
            CCNode* node = CCNode::create();
            action->startWithTarget(node);
            action->update(1);
            expectPoint(node->getPosition(), 20, 20, std::string(c.name) + ": the replaced end point");
        }
        // The shared array is restored before the next row uses it.
        points->replaceControlPoint(CCPoint(10, 10), 2);
        copy->release();
    }
    // The actions of the table may still hold the array, so the checks below count from the
    // present number and not from 1.
    const unsigned int references = points->retainCount();
    {
        CCCardinalSplineTo* spline = CCCardinalSplineTo::create(1, points, 0);
        EXPECT_EQ(points->retainCount(), references + 1) << "retained";
        CCObject* copy = spline->copy();
        EXPECT_EQ(points->retainCount(), references + 2) << "shared and retained by the copy";
        copy->release();
        EXPECT_EQ(points->retainCount(), references + 1) << "released with the copy";
    }
}

// A segment needs two points. With one, the segment time 1 / (count - 1) would divide by zero, so
// it is expected to be 0 and each update to do nothing.
TEST_F(NodeTest, SplineOverTooFewPointsLeavesTheNodeAlone)
{
    struct Case {
        const char* name;
        CCPointArray* points;
    };
    const Case cases[] = {
        {"no array", nullptr},
        {"no points", pointsFrom({})},
        {"one point", pointsFrom({{30, 30}})},
    };
    for (const Case& c : cases) {
        for (bool relative : {false, true}) {
            CCNode* node = CCNode::create();
            // A start away from the origin shows a node wrongly moved to (0, 0), and differs from
            // the single point (30, 30) too.
            node->setPosition(CCPoint(4, 5));
            CCCardinalSplineTo* spline = relative ? CCCardinalSplineBy::create(1, c.points, 0.5f)
                                                  : CCCardinalSplineTo::create(1, c.points, 0.5f);
            ASSERT_NE(spline, nullptr) << c.name;
            spline->startWithTarget(node);
            EXPECT_EQ(spline->getSegmentTime(), 0.0f) << c.name;
            for (float t : {0.0f, 0.5f, 1.0f}) {
                spline->update(t);
                expectPoint(node->getPosition(), 4, 5, std::string(c.name) + (relative ? " by" : " to"), 0);
            }
            EXPECT_NE(spline->reverse(), nullptr) << c.name << ": a reverse that does nothing either";
        }
    }
}

TEST_F(NodeTest, SplineUnderAnOvershootingEaseStaysFinite)
{
    // Back eases hand progress below 0 and above 1: the segment number stays
    // in range, the ends continue the curve or rest on the end point.
    CCNode* node = CCNode::create();
    CCCardinalSplineTo* spline = CCCardinalSplineTo::create(1, pointsFrom(kFour), 0.5f);
    spline->startWithTarget(node);
    // Without a limit on the segment number, progress -5 or 20 would ask for points far outside
    // the four.
    for (float t : {-0.1f, -5.0f, 1.1f, 3.0f, 20.0f}) {
        spline->update(t);
        EXPECT_TRUE(std::isfinite(node->getPosition().x) && std::isfinite(node->getPosition().y)) << "t = " << t;
    }
    spline->update(3.0f);
    expectPoint(node->getPosition(), 120, 0, "far past the end: the last point", 0.01f);

    CCNode* eased = CCNode::create();
    eased->onEnter();
    eased->runAction(CCEaseBackInOut::create(CCCardinalSplineTo::create(1, pointsFrom(kFour), 0.5f)));
    // One frame counts no time and the other eleven make 1.1 s, enough for the ease of 1 s to
    // finish at progress 1.
    for (int i = 0; i < 12; ++i) {
        frame(0.1f);
    }
    expectPoint(eased->getPosition(), 120, 0, "eased to the end");
    eased->onExit();
}

TEST_F(NodeTest, SplineOnATargetThatIsNotANode)
{
    CCObject* object = new CCObject();
    CCCardinalSplineTo* spline = CCCardinalSplineBy::create(1, pointsFrom(kFour), 0.5f);
    spline->startWithTarget(object);
    // Calling update sets progress without adding elapsed time, so the action of 1 s is still not
    // done afterwards.
    spline->update(0.5f);
    EXPECT_FALSE(spline->isDone());
    object->release();
}

} // namespace
} // namespace engine2d::test
