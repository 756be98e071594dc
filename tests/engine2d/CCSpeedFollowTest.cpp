// The two actions that steer nodes: CCSpeed and CCFollow.
#include "NodeTestSupport.h"

#include "actions/CCFollow.h"
#include "actions/CCSpeed.h"

#include <ostream>

namespace engine2d::test {
namespace {

// Records its steps; done after a number of steps; its reverse is another
// probe unless told to have none.
class StepProbe : public CCActionInterval {
public:
    // The duration only makes the base class usable: isDone is overridden to count steps, so the 1
    // second never decides the end.
    explicit StepProbe(int doneAfter, bool reversible = true) : m_doneAfter(doneAfter), m_reversible(reversible)
    {
        initWithDuration(1.0f);
    }
    // The probe is autoreleased, so a caller that needs it beyond the pool must retain it or hand
    // it to an owner.
    static StepProbe* create(int doneAfter, bool reversible = true)
    {
        auto* p = new StepProbe(doneAfter, reversible);
        p->autorelease();
        return p;
    }
    void step(float dt) override { steps.push_back(dt); }
    bool isDone() override { return static_cast<int>(steps.size()) >= m_doneAfter; }
    void stop() override
    {
        ++stops;
        CCActionInterval::stop();
    }
    // The reverse starts with no recorded steps and is itself reversible. The null result stands
    // for an inner action that cannot be reversed, which CCSpeed must pass on.
    CCActionInterval* reverse() override { return m_reversible ? StepProbe::create(m_doneAfter) : nullptr; }
    // Unlike create, this returns a reference that the caller owns. The copy takes the settings
    // but not the recorded steps or stops.
    CCObject* copyWithZone(CCZone*) override { return new StepProbe(m_doneAfter, m_reversible); }

    std::vector<float> steps;
    int stops = 0;

private:
    int m_doneAfter;
    bool m_reversible;
};

TEST_F(NodeTest, SpeedStepsItsInnerActionWithTheScaledDelta)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    auto* inner = StepProbe::create(2);
    CCSpeed* speed = CCSpeed::create(inner, 2.0f);
    ASSERT_NE(speed, nullptr);
    node->runAction(speed);
    EXPECT_EQ(inner->getTarget(), node) << "started with the speed action";

    frame(0.1f);
    ASSERT_EQ(inner->steps.size(), 1u);
    // The frame's delta times the speed: 0.1 * 2 = 0.2.
    EXPECT_FLOAT_EQ(inner->steps[0], 0.2f);
    EXPECT_FALSE(speed->isDone());
    // A new speed counts from the next step: 0.1 * 0.5 = 0.05. That is also the probe's second
    // step, which finishes it.
    speed->setSpeed(0.5f);
    frame(0.1f);
    EXPECT_FLOAT_EQ(inner->steps[1], 0.05f);
    EXPECT_EQ(inner->stops, 1) << "done with its inner action, then stopped";
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    node->onExit();
}

TEST_F(NodeTest, SpeedReverseCopyAndInnerAction)
{
    auto* inner = StepProbe::create(3);
    CCSpeed* speed = CCSpeed::create(inner, 1.5f);
    speed->setTag(9);

    // The speed action reverses by wrapping the reverse of its inner action, so the factor itself
    // stays 1.5.
    CCSpeed* reversed = speed->reverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_FLOAT_EQ(reversed->getSpeed(), 1.5f);
    EXPECT_NE(reversed->getInnerAction(), inner);

    EXPECT_EQ(CCSpeed::create(StepProbe::create(1, false), 1.0f)->reverse(), nullptr)
        << "no reverse of the inner action, no speed action";
    EXPECT_EQ(CCSpeed::create(nullptr, 1.0f), nullptr);

    // The copy is owned by the test, hence the release below.
    auto* copy = static_cast<CCSpeed*>(speed->copy());
    EXPECT_EQ(copy->getTag(), 9);
    EXPECT_FLOAT_EQ(copy->getSpeed(), 1.5f);
    ASSERT_NE(copy->getInnerAction(), nullptr);
    EXPECT_NE(copy->getInnerAction(), inner) << "a copy of the inner action";
    copy->release();

    auto* other = StepProbe::create(1);
    speed->setInnerAction(other);
    EXPECT_EQ(speed->getInnerAction(), other);
    // One reference from create and one held by the speed action. Setting the same action again
    // must leave the count at 2.
    EXPECT_EQ(other->retainCount(), 2u);
    speed->setInnerAction(other);
    EXPECT_EQ(other->retainCount(), 2u);
}

// One row of the follow table. Without a boundary the target goes to the half screen minus the
// followed position, as in 240 - 100 = 140 and 160 - 50 = 110. With one, each axis is clamped: for
// a width of 1000 x stays between 480 - 1000 = -520 and 0, so a followed x of 990 asks for -750
// and gets -520.
struct FollowCase {
    const char* name;
    CCRect boundary;
    CCPoint followed;
    CCPoint expected; // the target's position after one step
    bool fullyCovered;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name in place
// of the bytes of the struct.
void PrintTo(const FollowCase& c, std::ostream* os)
{
    *os << c.name;
}

// The window is 480 x 320, so the half screen is (240, 160).
const FollowCase kFollowCases[] = {
    {"no boundary", CCRect(0, 0, 0, 0), {100, 50}, {140, 110}, false},
    {"no boundary, far away", CCRect(0, 0, 0, 0), {1000, -40}, {-760, 200}, false},
    {"inside the boundary", CCRect(0, 0, 1000, 1000), {300, 300}, {-60, -140}, false},
    {"clamped at the left and bottom", CCRect(0, 0, 1000, 1000), {10, 10}, {0, 0}, false},
    {"clamped at the right and top", CCRect(0, 0, 1000, 1000), {990, 990}, {-520, -680}, false},
    {"narrower than the screen: x fixed", CCRect(0, 0, 200, 1000), {150, 300}, {140, -140}, false},
    {"equal to the screen", CCRect(0, 0, 480, 320), {100, 100}, {7, 7}, true},
};

class FollowTest : public NodeTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowTest, KeepsTheFollowedNodeInView)
{
    const FollowCase& c = GetParam();
    CCNode* layer = CCNode::create();
    CCNode* hero = CCNode::create();
    layer->addChild(hero);
    // The start differs from the position that the moving cases expect, and it lets the fully
    // covered case show that a step leaves the layer where it was.
    layer->setPosition(CCPoint(7, 7));
    hero->setPosition(c.followed);
    // Entering the layer enters its child too. The followed node has to be running, or the action
    // would count as done.
    layer->onEnter();

    CCFollow* follow = CCFollow::create(hero, c.boundary);
    ASSERT_NE(follow, nullptr);
    // A zero rectangle means that there is no boundary.
    EXPECT_EQ(follow->isBoundarySet(), !c.boundary.equals(CCRectZero));
    EXPECT_EQ(follow->isBoundaryFullyCovered(), c.fullyCovered);
    layer->runAction(follow);
    frame(0.1f);
    EXPECT_NEAR(layer->getPositionX(), c.expected.x, 1e-3f) << c.name;
    EXPECT_NEAR(layer->getPositionY(), c.expected.y, 1e-3f) << c.name;
    EXPECT_EQ(layer->numberOfRunningActions(), 1u) << "runs while the followed node runs";

    // The child leaves together with the layer, and the action is done once the followed node no
    // longer runs.
    layer->onExit();
    EXPECT_TRUE(follow->isDone());
    layer->cleanup();
}

// GoogleTest allows only letters, digits and underscores in the suffix of a test name, so "no
// boundary, far away" becomes "no_boundary__far_away". The names must still differ after this
// replacement.
INSTANTIATE_TEST_SUITE_P(Cases, FollowTest, ::testing::ValuesIn(kFollowCases),
                         [](const ::testing::TestParamInfo<FollowCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast matters because isalnum is undefined for a negative
                                 // char.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(NodeTest, FollowBoundariesOfANarrowRectangleAreAveraged)
{
    CCNode* hero = CCNode::create();
    CCFollow* follow = CCFollow::create(hero, CCRect(0, 0, 200, 1000));
    EXPECT_FLOAT_EQ(follow->getLeftBoundary(), 140.0f) << "(280 + 0) / 2";
    EXPECT_FLOAT_EQ(follow->getRightBoundary(), 140.0f);
    EXPECT_FLOAT_EQ(follow->getTopBoundary(), 0.0f);
    // The rectangle is taller than the screen, so y keeps a real range, from 320 - 1000 = -680 up
    // to 0. Across, both limits are 140 and x cannot move.
    EXPECT_FLOAT_EQ(follow->getBottomBoundary(), -680.0f);
    EXPECT_EQ(CCFollow::create(nullptr, CCRectZero), nullptr);
}

TEST_F(NodeTest, FollowEndsWhenTheFollowedNodeStopsRunning)
{
    CCNode* layer = CCNode::create();
    CCNode* hero = CCNode::create();
    layer->onEnter();
    // The hero is not a child of the layer here, so it has to be entered on its own and can leave
    // while the layer goes on running.
    hero->onEnter();
    auto* follow = static_cast<CCFollow*>(layer->runAction(CCFollow::create(hero)));
    follow->setTag(4);
    frame(0.1f);
    EXPECT_EQ(layer->numberOfRunningActions(), 1u);
    hero->onExit();
    frame(0.1f);
    EXPECT_EQ(layer->numberOfRunningActions(), 0u);

    // A copy has the tag only: it follows nothing and is done at once.
    auto* copy = static_cast<CCFollow*>(follow->copy());
    EXPECT_EQ(copy->getTag(), 4);
    EXPECT_TRUE(copy->isDone());
    copy->startWithTarget(layer);
    const CCPoint before = layer->getPosition();
    // With nothing to follow, a step must leave the target's position alone.
    copy->step(0.1f);
    EXPECT_TRUE(layer->getPosition().equals(before));
    copy->stop();
    EXPECT_EQ(copy->getTarget(), nullptr);
    copy->release();
    layer->onExit();
}

} // namespace
} // namespace engine2d::test
