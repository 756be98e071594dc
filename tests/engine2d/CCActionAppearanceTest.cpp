// Appearance actions on nodes with colour and opacity (CCNodeRGBA and the
// RGBA layer; the colour layer, which needs GL, is in gl/): blink slices,
// fades and tints after each update, runs through the action manager, and
// targets without colour or opacity; the sprite animation's split times and
// its targets that are not sprites (on sprites, which need GL, it is in
// gl/).
#include "ActionTestSupport.h"

#include "cocoa/CCArray.h"
#include "layers_scenes/CCLayer.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCSpriteFrame.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <ostream>

namespace engine2d::test {
namespace {

// GoogleTest accepts only letters, digits and underscores in a parameterised test's name, so each
// other character becomes an underscore: "fade in on node" gives "fade_in_on_node". Names that
// differ only in such characters would become equal, and GoogleTest refuses duplicates.
std::string caseName(std::string name)
{
    for (char& ch : name) {
        // The cast matters where char is signed: std::isalnum has undefined behaviour for a
        // negative value other than EOF.
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

// ---- Blink ----

TEST_F(NodeTest, BlinkSlicesBeginHiddenAndEndVisible)
{
    // 1 s, 5 blinks: slices of 0.2, hidden in the first half of each.
    const struct {
        // Progress from 0 to 1, not seconds. The place within a slice decides the result: 0.25 is
        // 0.05 into the second slice, so hidden, and 0.35 is 0.15 into it, so visible. Apart from
        // 0, the times keep off the edges of the half slices, where float rounding could tip the
        // result.
        float t;
        bool visible;
    } kSlices[] = {{0.0f, false}, {0.05f, false}, {0.099f, false}, {0.15f, true},  {0.199f, true},
                   {0.25f, false}, {0.35f, true},  {0.45f, false}, {0.55f, true},  {0.65f, false},
                   {0.75f, true},  {0.85f, false}, {0.95f, true},  {0.999f, true}};
    CCNode* node = CCNode::create();
    CCBlink* blink = CCBlink::create(1, 5);
    blink->startWithTarget(node);
    for (const auto& slice : kSlices) {
        // Sets the opposite of what is expected, so the check passes only if the update itself
        // writes the visibility.
        node->setVisible(!slice.visible);
        blink->update(slice.t);
        EXPECT_EQ(node->isVisible(), slice.visible) << "t = " << slice.t;
    }
}

// Runs the blink from both starting states. The states during the run are the same for both, so
// only the final check depends on what the node was before.
TEST_F(NodeTest, BlinkLeavesTheVisibilityItFoundAtStart)
{
    for (bool visibleAtStart : {true, false}) {
        CCNode* node = CCNode::create();
        node->onEnter();
        node->setVisible(visibleAtStart);
        CCBlink* blink = CCBlink::create(1, 5);
        node->runAction(blink);
        EXPECT_EQ(blink->getOriginalState(), visibleAtStart);

        // The first tick after an action starts counts as time 0, whatever its length, so the 0.1
        // s here is not added to the times below.
        frame(0.1f);  // t = 0: hidden
        EXPECT_FALSE(node->isVisible());
        frame(0.15f); // t = 0.15: visible
        EXPECT_TRUE(node->isVisible());
        frame(0.1f);  // t = 0.25: hidden
        EXPECT_FALSE(node->isVisible());
        frame(0.7f);  // t = 0.95: visible
        EXPECT_TRUE(node->isVisible());
        // Elapsed time is now 0.15 + 0.1 + 0.7 + 0.1 = 1.05 s, past the duration of 1 s, so the
        // manager stops the action and drops it. For the node that began hidden, the change from
        // visible to hidden here can come only from the restore.
        frame(0.1f);  // done: the last update changes nothing, stop restores
        EXPECT_EQ(node->numberOfRunningActions(), 0u);
        EXPECT_EQ(node->isVisible(), visibleAtStart) << "visible at start: " << visibleAtStart;
        node->onExit();
    }
}

TEST_F(NodeTest, BlinkUpdateOnceDoneChangesNothing)
{
    CCNode* node = CCNode::create();
    CCBlink* blink = CCBlink::create(1, 5);
    blink->startWithTarget(node);
    // Uses up the first step, which only sets the elapsed time to 0. Without it the 0.45 s below
    // would be swallowed, and the action would not be done after the 0.55 s that follows.
    blink->step(0.0f);
    blink->step(0.45f); // t = 0.45: hidden
    EXPECT_FALSE(node->isVisible());
    blink->step(0.55f); // t = 1 and done
    EXPECT_TRUE(blink->isDone());
    EXPECT_FALSE(node->isVisible()) << "the update at progress 1 is skipped";
    blink->stop();
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(blink->getTarget(), nullptr);
}

// With no blinks, 1 / 0 gives no finite slice length. The test fixes the outcome: the node is
// hidden during the action, and stop brings back the visible state found at the start.
TEST_F(NodeTest, BlinkWithoutBlinksHidesAndRestores)
{
    CCNode* node = CCNode::create();
    CCBlink* blink = CCBlink::create(1, 0);
    blink->startWithTarget(node);
    blink->update(0.5f);
    EXPECT_FALSE(node->isVisible());
    blink->stop();
    EXPECT_TRUE(node->isVisible());
}

// ---- Fades and tints ----

// The kinds of node with colour and opacity that need no GL.
enum class Kind { NodeRGBA, LayerRGBA };

// Returns the common base, so the caller has to cast to reach colour and opacity. The null after
// the switch is reached only by a value outside the enum.
CCNode* makeColoured(Kind kind)
{
    switch (kind) {
    case Kind::NodeRGBA:
        return CCNodeRGBA::create();
    case Kind::LayerRGBA:
        return CCLayerRGBA::create();
    }
    return nullptr;
}

// These words become part of the test names, so each kind needs its own text or two instances of
// one case would clash.
const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::NodeRGBA:
        return "node";
    case Kind::LayerRGBA:
        return "rgba layer";
    }
    return "";
}

// Opacity and colour are checked together after each update, so a fade that disturbed the colour,
// or a tint that disturbed the opacity, would fail as well.
struct Look {
    std::uint8_t opacity;
    ccColor3B color;
};

// One call of update with progress t and the look the node must have right after it.
struct LookStep {
    float t;
    Look expected;
};

struct AppearanceCase {
    const char* name;
    Look start;
    // A maker instead of a finished action: the table is built before any test runs, and each test
    // needs its own action, created inside its fixture.
    std::function<CCActionInterval*()> make;
    std::vector<LookStep> steps;
};

// Neither black nor white, so a fade that reset the colour to either would be noticed.
constexpr ccColor3B kGrey = {100, 100, 100};

const AppearanceCase kAppearanceCases[] = {
    {"fade in",
     {40, kGrey},
     [] { return CCFadeIn::create(1); },
     {{0, {0, kGrey}}, {0.5f, {127, kGrey}}, {0.75f, {191, kGrey}}, {1, {255, kGrey}}}},
    {"fade out",
     {40, kGrey},
     [] { return CCFadeOut::create(1); },
     {{0, {255, kGrey}}, {0.25f, {191, kGrey}}, {0.5f, {127, kGrey}}, {1, {0, kGrey}}}},
    {"fade to 0 from 255",
     {255, kGrey},
     [] { return CCFadeTo::create(1, 0); },
     {{0, {255, kGrey}}, {0.5f, {127, kGrey}}, {1, {0, kGrey}}}},
    {"fade to 200 from 100",
     {100, kGrey},
     [] { return CCFadeTo::create(1, 200); },
     {{0.3f, {130, kGrey}}, {0.5f, {150, kGrey}}, {1, {200, kGrey}}}},
    {"fade to the same opacity",
     {90, kGrey},
     [] { return CCFadeTo::create(1, 90); },
     {{0.5f, {90, kGrey}}, {1, {90, kGrey}}}},
    {"tint to black from orange",
     {255, {255, 128, 0}},
     [] { return CCTintTo::create(1, 0, 0, 0); },
     {{0, {255, {255, 128, 0}}}, {0.5f, {255, {127, 64, 0}}}, {1, {255, {0, 0, 0}}}}},
    {"tint to white",
     {255, {0, 100, 254}},
     [] { return CCTintTo::create(1, 255, 255, 255); },
     {{0.5f, {255, {127, 177, 254}}}, {1, {255, {255, 255, 255}}}}},
    {"tint by wraps past 255",
     {255, {200, 0, 0}},
     [] { return CCTintBy::create(1, 100, 0, 0); },
     {{0.5f, {255, {250, 0, 0}}}, {0.6f, {255, {4, 0, 0}}}, {1, {255, {44, 0, 0}}}}},
    {"tint by wraps below 0",
     {255, {20, 250, 100}},
     [] { return CCTintBy::create(1, -50, 10, -300); },
     // -30, 260 and -200, low 8 bits.
     {{1, {255, {226, 4, 56}}}}},
    {"tint by nothing",
     {255, {1, 2, 3}},
     [] { return CCTintBy::create(1, 0, 0, 0); },
     {{0.5f, {255, {1, 2, 3}}}}},
};

// Holds its own copy of the case, so a parameter does not depend on the lifetime of the table
// entry.
struct AppearanceParam {
    AppearanceCase c;
    Kind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AppearanceParam. Without it a failure would show the parameter as raw bytes.
void PrintTo(const AppearanceParam& p, std::ostream* os)
{
    *os << p.c.name << " on a " << kindName(p.kind);
}

// Pairs each case with both kinds of node: ten cases give twenty tests. A new case in the table is
// picked up here; a new Kind must be added to the inner list by hand.
std::vector<AppearanceParam> appearanceParams()
{
    std::vector<AppearanceParam> params;
    for (const AppearanceCase& c : kAppearanceCases) {
        for (Kind kind : {Kind::NodeRGBA, Kind::LayerRGBA}) {
            params.push_back({c, kind});
        }
    }
    return params;
}

// The fixture already gets its test base from NodeTest, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second base.
class AppearanceTest : public NodeTest, public ::testing::WithParamInterface<AppearanceParam> {};

TEST_P(AppearanceTest, ChangesOpacityAndColour)
{
    const AppearanceCase& c = GetParam().c;
    CCNode* node = makeColoured(GetParam().kind);
    // A cast across the hierarchy, from the node to its colour interface, which needs the run-time
    // type. The assertion ends the test before a null result could be used.
    auto* rgba = dynamic_cast<CCRGBAProtocol*>(node);
    ASSERT_NE(rgba, nullptr);
    rgba->setOpacity(c.start.opacity);
    rgba->setColor(c.start.color);

    CCActionInterval* action = c.make();
    // Must follow the setters above: a fade to and the tints take their starting values from the
    // node at this moment.
    action->startWithTarget(node);
    // A case without steps would otherwise pass without checking anything.
    ASSERT_FALSE(c.steps.empty());
    for (const LookStep& step : c.steps) {
        // All steps use the same started action, and each result is computed from the values at
        // the start, not from the previous step: tint by gives 250 at 0.5 and then 260, wrapped to
        // 4, at 0.6.
        action->update(step.t);
        // The casts to int make a failure print numbers; a std::uint8_t would be printed as a
        // character.
        EXPECT_EQ(int(rgba->getOpacity()), int(step.expected.opacity)) << "t = " << step.t;
        EXPECT_EQ(int(rgba->getColor().r), int(step.expected.color.r)) << "t = " << step.t;
        EXPECT_EQ(int(rgba->getColor().g), int(step.expected.color.g)) << "t = " << step.t;
        EXPECT_EQ(int(rgba->getColor().b), int(step.expected.color.b)) << "t = " << step.t;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AppearanceTest, ::testing::ValuesIn(appearanceParams()),
                         [](const ::testing::TestParamInfo<AppearanceParam>& info) {
                             return caseName(std::string(info.param.c.name) + " on " + kindName(info.param.kind));
                         });

// The fraction is dropped toward zero, then the low 8 bits are kept: 300 - 256 = 44 and 256 - 30 =
// 226. The two values near the ends of the 32-bit range still follow this rule. For the larger
// ones, infinity and NaN, a plain cast to int would be undefined in C++, and the expected channel
// is 0.
TEST_F(NodeTest, ChannelFromFloatTruncatesAndKeepsTheLow8Bits)
{
    const struct {
        float value;
        int channel;
    } kCases[] = {
        {0.0f, 0},
        {127.5f, 127},
        {254.999f, 254},
        {255.0f, 255},
        {256.0f, 0},
        {300.0f, 44},
        {-0.5f, 0}, // toward zero
        {-1.0f, 255},
        {-30.0f, 226},
        {2147483520.0f, 128}, // 0x7fffff80
        {-2147483648.0f, 0},
        {1e10f, 0},
        {-1e10f, 0},
        {std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(int(ccChannelFromFloat(c.value)), c.channel) << c.value;
    }
}

// The fade takes 2 s from 200 to 100. The first frame counts as time 0; then 0.5 s is a quarter of
// the way (175) and 1.5 s three quarters (125). The last frame reaches 2.5 s, which must stop at
// 100 and not run on to 75.
TEST_F(NodeTest, FadeRunsThroughTheManager)
{
    CCLayerRGBA* layer = CCLayerRGBA::create();
    layer->setOpacity(200);
    layer->onEnter();
    layer->runAction(CCFadeTo::create(2, 100));
    frame(0.1f);
    EXPECT_EQ(layer->getOpacity(), 200);
    frame(0.5f);
    EXPECT_EQ(layer->getOpacity(), 175);
    frame(1.0f);
    EXPECT_EQ(layer->getOpacity(), 125);
    frame(1.0f);
    EXPECT_EQ(layer->getOpacity(), 100);
    EXPECT_EQ(layer->numberOfRunningActions(), 0u);
    layer->onExit();
}

TEST_F(NodeTest, FadeCascadesToTheChildrenOfAColouredNode)
{
    CCNodeRGBA* parent = CCNodeRGBA::create();
    CCNodeRGBA* child = CCNodeRGBA::create();
    parent->setCascadeOpacityEnabled(true);
    parent->addChild(child);
    child->setOpacity(200);

    CCFadeOut* fade = CCFadeOut::create(1);
    fade->startWithTarget(parent);
    fade->update(0.5f);
    EXPECT_EQ(parent->getOpacity(), 127);
    EXPECT_EQ(child->getOpacity(), 200) << "the child's own opacity stays";
    // Integer arithmetic: 200 * 127 / 255 is 25400 / 255, which gives 99. The multiplication has
    // to come first, since 127 / 255 alone would be 0.
    EXPECT_EQ(child->getDisplayedOpacity(), 200 * 127 / 255);
}

// The same three actions start on a and then on b with no stop between. Values kept from a would
// show on b: its fade must pass through (250 + 110) / 2 = 180, where a gave (10 + 110) / 2 = 60.
TEST_F(NodeTest, EachStartReadsTheNodeAgain)
{
    CCNodeRGBA* a = CCNodeRGBA::create();
    CCNodeRGBA* b = CCNodeRGBA::create();
    a->setColor(ccColor3B{200, 0, 0});
    b->setColor(ccColor3B{0, 200, 0});
    a->setOpacity(10);
    b->setOpacity(250);

    CCTintTo* tint = CCTintTo::create(1, 100, 100, 100);
    CCTintBy* tintBy = CCTintBy::create(1, 10, 10, 10);
    CCFadeTo* fade = CCFadeTo::create(1, 110);
    for (CCNodeRGBA* node : {a, b}) {
        // Read before any update, because the tint by below changes the node's colour and the
        // checks need the value from before.
        const ccColor3B color = node->getColor();
        const int opacity = node->getOpacity();
        // This tint is started but not updated, so it leaves the colour alone for the tint by;
        // only the starting colour it noted is checked.
        tint->startWithTarget(node);
        EXPECT_TRUE(ccc3BEqual(tint->getFrom(), color));
        tintBy->startWithTarget(node);
        fade->startWithTarget(node);
        EXPECT_EQ(int(fade->getFromOpacity()), opacity);
        fade->update(0.5f);
        EXPECT_EQ(int(node->getOpacity()), (opacity + 110) / 2);
        tintBy->update(1);
        EXPECT_EQ(int(node->getColor().r), color.r + 10);
        EXPECT_EQ(int(node->getColor().g), color.g + 10);
    }
}

TEST_F(NodeTest, FadesAndTintsLeaveTargetsWithoutColourUnchanged)
{
    SharedCount destroyed;
    CCNode* plain = CCNode::create();
    Tracked* object = Tracked::create(destroyed);
    const std::function<CCActionInterval*()> makers[] = {
        [] { return CCFadeIn::create(1); },
        [] { return CCFadeOut::create(1); },
        [] { return CCFadeTo::create(1, 10); },
        [] { return CCTintTo::create(1, 1, 2, 3); },
        [] { return CCTintBy::create(1, 1, 2, 3); },
        [] { return CCBlink::create(1, 3); },
    };
    // Each action is used without a target, then on a node without colour, then on an object that
    // is only known as a CCObject. The stop between the targets lets one action serve both.
    for (const auto& make : makers) {
        CCActionInterval* action = make();
        action->update(0.5f); // no target
        for (CCObject* target : {static_cast<CCObject*>(plain), static_cast<CCObject*>(object)}) {
            action->startWithTarget(target);
            action->update(0.25f);
            action->update(1);
            action->stop();
        }
    }
    // The blink is the only one that acts on a plain node; it put the
    // visibility back.
    EXPECT_TRUE(plain->isVisible());

    // A fade to started on a node without opacity keeps its from opacity.
    CCFadeTo* fade = CCFadeTo::create(1, 10);
    // The first start notes 77. The second start finds no opacity to read on the plain node, so
    // the noted value must stay.
    CCNodeRGBA* rgba = CCNodeRGBA::create();
    rgba->setOpacity(77);
    fade->startWithTarget(rgba);
    fade->startWithTarget(plain);
    EXPECT_EQ(int(fade->getFromOpacity()), 77);
    // The object is still alive, so the starts and stops on it did not cost it a reference.
    EXPECT_EQ(destroyed, 0);
}

// ---- Animate (no sprite) ----

// An animation of steps with these delay units (autoreleased); the frames
// name an image that is never loaded here.
CCAnimation* animationOf(const std::vector<float>& units, float delayPerUnit, unsigned int loops)
{
    // Each frame's rectangle lies 4 further along x, so the frames differ. The array holds its own
    // reference to each step, and the release after addObject gives up the one from new, which
    // leaves the array as the owner.
    CCArray* steps = CCArray::create();
    float x = 0;
    for (float u : units) {
        auto* step = new CCAnimationFrame();
        step->initWithSpriteFrame(CCSpriteFrame::create("frames.png", CCRect(x, 0, 4, 4)), u, nullptr);
        steps->addObject(step);
        step->release();
        x += 4;
    }
    return CCAnimation::createWithAnimationFrames(steps, delayPerUnit, loops);
}

TEST_F(NodeTest, AnimateSplitsEachLoopByTheDelayUnits)
{
    // The machine epsilon of float, expected wherever the total time comes to 0. A duration above
    // 0 keeps the progress, elapsed time over duration, from dividing by zero.
    const float kEpsilon = 1.1920929e-07f;
    // A split is the fraction of one loop at which a frame begins, the units before it over their
    // sum: 1, 1, 2 gives 0/4, 1/4 and 2/4. More loops lengthen the duration but leave the splits
    // alone. With units that are all 0, both frames begin at 0.
    const struct {
        const char* name;
        std::vector<float> units;
        float delayPerUnit;
        unsigned int loops;
        float duration;
        std::vector<float> splits;
    } kCases[] = {
        {"1, 1, 2 at 0.1 s, one loop", {1, 1, 2}, 0.1f, 1, 0.1f * 4.0f, {0.0f, 0.25f, 0.5f}},
        {"1, 1, 2 at 0.1 s, two loops", {1, 1, 2}, 0.1f, 2, 0.1f * 4.0f * 2.0f, {0.0f, 0.25f, 0.5f}},
        {"2, 1, 1", {2, 1, 1}, 0.1f, 1, 0.1f * 4.0f, {0.0f, 0.5f, 0.75f}},
        {"one frame", {3}, 0.5f, 1, 1.5f, {0.0f}},
        {"no frames: the smallest duration", {}, 0.1f, 1, kEpsilon, {}},
        {"no loops", {1, 1}, 0.1f, 0, kEpsilon, {0.0f, 0.5f}},
        // A loop of no time would divide 0 by 0: the frames keep their
        // places by their delay units.
        {"no delay per unit", {1, 1, 2}, 0.0f, 1, kEpsilon, {0.0f, 0.25f, 0.5f}},
        {"no delay units", {0, 0}, 0.1f, 1, kEpsilon, {0.0f, 0.0f}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CCAnimate* animate = CCAnimate::create(animationOf(c.units, c.delayPerUnit, c.loops));
        ASSERT_NE(animate, nullptr);
        // An exact float comparison, which is why the table writes durations as products such as
        // 0.1f * 4.0f: a literal like 0.4f could differ in the last bit.
        EXPECT_EQ(animate->getDuration(), c.duration);
        EXPECT_EQ(animate->getSplitTimes(), c.splits);
        EXPECT_EQ(animate->getNextFrame(), 0);
        EXPECT_EQ(animate->getExecutedLoops(), 0u);
        EXPECT_EQ(animate->getOriginalFrame(), nullptr);
    }
}

TEST_F(NodeTest, AnimateNeedsAnAnimation)
{
    EXPECT_EQ(CCAnimate::create(nullptr), nullptr);
    CCAnimation* animation = animationOf({1}, 0.1f, 1);
    CCAnimate* animate = CCAnimate::create(animation);
    EXPECT_EQ(animate->getAnimation(), animation);
    EXPECT_EQ(animation->retainCount(), 2u) << "the pool's and the action's";
    // Has two frames where the first animation has one, so the size of the split times at the end
    // tells which of the two they were computed from.
    CCAnimation* other = animationOf({1, 1}, 0.1f, 1);
    animate->setAnimation(other);
    EXPECT_EQ(animation->retainCount(), 1u) << "released";
    EXPECT_EQ(other->retainCount(), 2u);
    animate->setAnimation(other);
    EXPECT_EQ(other->retainCount(), 2u) << "the same animation again changes nothing";
    EXPECT_EQ(animate->getSplitTimes().size(), 1u) << "split times stay those of initialisation";
}

TEST_F(NodeTest, AnimateLeavesTargetsThatAreNotSpritesUnchanged)
{
    SharedCount destroyed;
    Tracked* object = Tracked::create(destroyed);
    CCNodeRGBA* node = CCNodeRGBA::create();
    // Differs from the 4 by 4 frames of the animation, so the size check at the end would notice a
    // node that had taken on a frame's size.
    node->setContentSize(CCSize(5, 6));
    // With restoring on, stop would put back the frame noted at the start. No frame was noted for
    // these targets, so both settings must leave them alone.
    for (bool restore : {false, true}) {
        CCAnimation* animation = animationOf({1, 1, 2}, 0.1f, 2);
        animation->setRestoreOriginalFrame(restore);
        CCAnimate* animate = CCAnimate::create(animation);
        animate->update(0.5f); // no target
        for (CCObject* target : {static_cast<CCObject*>(node), static_cast<CCObject*>(object)}) {
            animate->startWithTarget(target);
            EXPECT_EQ(animate->getOriginalFrame(), nullptr) << "no frame taken at start";
            // The animation has two loops, so progress past 0.5 lies in the second one. On a
            // sprite these updates would move the frame and loop counters, which here must stay at
            // 0.
            for (float t : {0.0f, 0.3f, 0.6f, 0.9f, 1.0f}) {
                animate->update(t);
            }
            EXPECT_EQ(animate->getNextFrame(), 0) << "no frame shown";
            EXPECT_EQ(animate->getExecutedLoops(), 0u);
            animate->stop();
            EXPECT_EQ(animate->getTarget(), nullptr);
        }
        // Through the action manager as well.
        director->getActionManager()->addAction(animate, node, false);
        // The animation lasts 0.1 * 4 * 2 = 0.8 s. The first of the ten frames counts as time 0
        // and the other nine add up to 0.9 s, enough to finish it.
        for (int i = 0; i < 10; ++i) {
            frame(0.1f);
        }
        EXPECT_EQ(director->getActionManager()->numberOfRunningActionsInTarget(node), 0u) << "ran to its end";
    }
    EXPECT_TRUE(node->getContentSize().equals(CCSize(5, 6)));
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(destroyed, 0);
}

} // namespace
} // namespace engine2d::test
