// Scene transitions on the director's main loop with a manual clock: the
// hand-over between two marked scenes, who enters, exits and is cleaned up,
// dropped touches, the drawing order, and the states of every transition
// at its start, middle and end. No GL here: the grid effects make no grid;
// the fades, which need colour layers, and the GL checks are in
// CCTransitionHeadlessTest.
#include "NodeTestSupport.h"
#include "TestGLView.h"

#include "CCCamera.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionTransform.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "layers_scenes/CCTransition.h"
#include "platform/CCTime.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

cc_timeval s_now{0, 0};

int manualClock(cc_timeval* tp)
{
    *tp = s_now;
    return 0;
}

// A scene that logs its lifecycle calls and its drawing.
class MarkedScene : public CCScene {
public:
    MarkedScene(Log* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    static MarkedScene* create(Log* log, const std::string& name)
    {
        auto* scene = new MarkedScene(log, name);
        scene->init();
        scene->autorelease();
        return scene;
    }
    void onEnter() override
    {
        note("enter");
        CCScene::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        note("entered");
        CCScene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        note("exiting");
        CCScene::onExitTransitionDidStart();
    }
    void onExit() override
    {
        note("exit");
        CCScene::onExit();
    }
    void cleanup() override
    {
        note("cleanup");
        CCScene::cleanup();
    }
    void draw() override
    {
        if (logDraws) {
            note("draw");
        }
    }

    bool logDraws = false;

private:
    void note(const char* what) { m_log->push_back(std::string(what) + ":" + m_name); }
    Log* m_log;
    std::string m_name;
};

// A node that logs when it is drawn.
class DrawMark : public CCNode {
public:
    DrawMark(Log* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void draw() override { m_log->push_back("draw:" + m_name); }

private:
    Log* m_log;
    std::string m_name;
};

// The plainest transition: waits its duration, then finishes.
class WaitTransition : public CCTransitionScene {
public:
    static WaitTransition* create(float t, CCScene* scene) { return createTransition<WaitTransition>(t, scene); }
    void onEnter() override
    {
        CCTransitionScene::onEnter();
        runAction(CCSequence::create(CCDelayTime::create(m_fDuration),
                                     CCCallFunc::create(this, callfunc_selector(CCTransitionScene::finish)),
                                     nullptr));
    }
};

class TransitionTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        s_now = {1797000000, 0};
        CCTime::setClock(&manualClock);
        director = static_cast<CCDisplayLinkDirector*>(CCDirector::sharedDirector());
        view = new TestGLView(1024.f, 768.f);
        director->setOpenGLView(view);
    }
    void TearDown() override
    {
        director->end();
        director->mainLoop();
        for (CCObject* o : held) {
            o->release();
        }
        CCTime::setClock(nullptr);
        EngineTest::TearDown();
    }

    // One main-loop pass after `seconds` of the manual clock.
    void pass(float seconds)
    {
        const long micros = static_cast<long>(seconds * 1e6f + 0.5f);
        s_now.tv_sec += (s_now.tv_usec + micros) / 1000000;
        s_now.tv_usec = (s_now.tv_usec + micros) % 1000000;
        director->mainLoop();
    }

    // Places `transition` (made while the outgoing scene runs) with
    // replaceScene and runs the frame that switches to it plus the frame
    // whose step counts no time; the transition's actions then stand at t = 0.
    void start(CCTransitionScene* transition, bool push = false)
    {
        // The passes empty the pool: the test's objects are held here.
        held.push_back(transition);
        transition->retain();
        if (push) {
            director->pushScene(transition);
        } else {
            director->replaceScene(transition);
        }
        pass(0.f);
        ASSERT_EQ(director->getRunningScene(), transition);
        pass(0.f);
    }

    CCDisplayLinkDirector* director = nullptr;
    TestGLView* view = nullptr;
    std::vector<CCObject*> held;
    Log log;
};

TEST_F(TransitionTest, AReplacingTransitionHandsOverAndCleansTheOutgoingSceneUp)
{
    MarkedScene* out = MarkedScene::create(&log, "out");
    director->runWithScene(out);
    pass(0.f);
    log.clear();
    MarkedScene* in = MarkedScene::create(&log, "in"); // the pass emptied the pool

    WaitTransition* transition = WaitTransition::create(1.0f, in);
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(transition->getInScene(), in);
    EXPECT_EQ(transition->getOutScene(), out);
    EXPECT_TRUE(transition->isInSceneOnTop());
    transition->retain(); // watched after the director lets it go
    director->replaceScene(transition);
    EXPECT_TRUE(director->getTouchDispatcher()->isDispatchEvents());
    pass(0.f);
    EXPECT_EQ(log, (Log{"exiting:out", "enter:in"})) << "the director leaves both scenes to the transition";
    EXPECT_FALSE(director->getTouchDispatcher()->isDispatchEvents()) << "touches are dropped";
    EXPECT_TRUE(out->isRunning());
    EXPECT_TRUE(in->isRunning());
    log.clear();

    pass(0.f);
    pass(0.5f);
    pass(0.5f); // the finish call runs
    EXPECT_TRUE(in->isVisible());
    EXPECT_FALSE(out->isVisible()) << "hidden by finish";
    EXPECT_EQ(director->getRunningScene(), transition);
    EXPECT_EQ(director->getNextScene(), nullptr) << "the hand-over waits for a later update";
    EXPECT_FALSE(director->getTouchDispatcher()->isDispatchEvents()) << "still dropped until onExit";
    EXPECT_EQ(log, Log{});
    // The next scheduler update runs setNewScene, and the same pass then
    // switches to the incoming scene.
    pass(0.f);
    EXPECT_TRUE(out->isVisible()) << "visible again after setNewScene";
    EXPECT_TRUE(transition->isSendCleanupToScene());
    EXPECT_EQ(director->getRunningScene(), in);
    EXPECT_EQ(log, (Log{"exit:out", "entered:in", "cleanup:out"}));
    EXPECT_TRUE(director->getTouchDispatcher()->isDispatchEvents());
    EXPECT_FALSE(transition->isRunning());
    EXPECT_EQ(transition->retainCount(), 1u);
    transition->release();
}

// Touches on the view reach no layer from the transition's onEnter to its
// onExit, also in the frames between finish and the switch; they are not
// queued for later.
TEST_F(TransitionTest, TouchesOnTheViewAreDroppedWhileTheTransitionRuns)
{
    struct TouchLayer : public CCLayer {
        explicit TouchLayer(Log* log) : m_log(log) {}
        void ccTouchesBegan(CCSet*, CCEvent*) override { m_log->push_back("touch:began"); }
        Log* m_log;
    };
    MarkedScene* out = MarkedScene::create(&log, "out");
    held.push_back(out);
    out->retain();
    director->runWithScene(out);
    pass(0.f);
    MarkedScene* in = MarkedScene::create(&log, "in");
    auto* layer = new TouchLayer(&log);
    layer->init();
    layer->setTouchEnabled(true);
    in->addChild(layer);
    layer->release();
    WaitTransition* transition = WaitTransition::create(1.f, in);
    start(transition);
    log.clear();
    auto tap = [this] {
        view->press(1, 10.f, 10.f);
        view->release(1, 10.f, 10.f);
    };
    tap();
    pass(0.5f);
    tap();
    pass(0.5f); // finish; the switch waits for a later update
    ASSERT_EQ(director->getRunningScene(), transition);
    tap();
    EXPECT_EQ(log, Log{}) << "dropped";
    pass(0.f);
    ASSERT_EQ(director->getRunningScene(), in);
    log.clear();
    tap();
    EXPECT_EQ(log, (Log{"touch:began"})) << "delivered again after onExit";
}

TEST_F(TransitionTest, APushedTransitionLeavesTheOutgoingSceneUncleaned)
{
    MarkedScene* out = MarkedScene::create(&log, "out");
    director->runWithScene(out);
    pass(0.f);
    MarkedScene* in = MarkedScene::create(&log, "in");
    WaitTransition* transition = WaitTransition::create(0.1f, in);
    transition->retain();
    director->pushScene(transition);
    for (int i = 0; i < 6; ++i) {
        pass(0.1f);
    }
    EXPECT_EQ(director->getRunningScene(), in);
    EXPECT_FALSE(transition->isSendCleanupToScene());
    for (const std::string& line : log) {
        EXPECT_NE(line, "cleanup:out");
    }
    EXPECT_FALSE(out->isRunning());
    EXPECT_TRUE(out->isVisible());
    transition->release();
}

TEST_F(TransitionTest, WithNoRunningSceneTheOutgoingSceneIsANewEmptyOne)
{
    MarkedScene* in = MarkedScene::create(&log, "in");
    WaitTransition* transition = WaitTransition::create(0.1f, in);
    ASSERT_NE(transition->getOutScene(), nullptr);
    EXPECT_NE(transition->getOutScene(), in);
    EXPECT_EQ(transition->getOutScene()->getChildrenCount(), 0u);
    EXPECT_EQ(transition->getOutScene()->getContentSize().width, 1024.f);
    EXPECT_EQ(transition->getOutScene()->getContentSize().height, 768.f);
    director->runWithScene(transition);
    for (int i = 0; i < 6; ++i) {
        pass(0.1f);
    }
    EXPECT_EQ(director->getRunningScene(), in);
    EXPECT_EQ(log, (Log{"enter:in", "entered:in"}));
}

TEST_F(TransitionTest, TheSceneOrderDecidesOnlyWhichSceneIsDrawnFirst)
{
    MarkedScene* out = MarkedScene::create(&log, "out");
    out->logDraws = true;
    director->runWithScene(out);
    pass(0.f);
    MarkedScene* in = MarkedScene::create(&log, "in");
    in->logDraws = true;
    struct Case {
        CCTransitionScene* transition; // a slide from the left draws the incoming scene underneath
        Log want;
    };
    const Case cases[] = {
        {CCTransitionMoveInL::create(1.f, in), {"draw:out", "draw:in", "draw:over"}},
        {CCTransitionSlideInL::create(1.f, in), {"draw:in", "draw:out", "draw:over"}},
    };
    for (const Case& c : cases) {
        auto* over = new DrawMark(&log, "over");
        c.transition->addChild(over, 2);
        over->release();
        log.clear();
        c.transition->visit();
        EXPECT_EQ(log, c.want);
    }
}

// The outgoing scene is still running while the transition runs: actions
// and scheduled updates it had before go on. A transition made before the
// scene runs takes a new empty scene as its outgoing one instead.
TEST_F(TransitionTest, TheOutgoingScenesOwnActionsAndUpdatesGoOnDuringTheTransition)
{
    struct Ticker : public CCNode {
        void update(float dt) override { seconds += dt; }
        float seconds = 0.f;
    };
    MarkedScene* out = MarkedScene::create(&log, "out");
    held.push_back(out);
    out->retain();
    auto* child = new CCNode();
    child->init();
    out->addChild(child);
    child->release();
    auto* ticker = new Ticker();
    ticker->init();
    out->addChild(ticker);
    ticker->release();
    director->runWithScene(out);
    pass(0.f);
    child->runAction(CCMoveBy::create(2.f, CCPoint(200.f, 0.f)));
    ticker->scheduleUpdate();
    pass(0.f);

    MarkedScene* in = MarkedScene::create(&log, "in");
    WaitTransition* transition = WaitTransition::create(1.f, in);
    ASSERT_EQ(transition->getOutScene(), out);
    start(transition);
    const float x0 = child->getPosition().x;
    const float t0 = ticker->seconds;
    pass(0.5f);
    EXPECT_NEAR(child->getPosition().x - x0, 50.f, 0.01f) << "the scene's own action goes on";
    EXPECT_NEAR(ticker->seconds - t0, 0.5f, 1e-4f) << "its scheduled update goes on";
    EXPECT_TRUE(out->isRunning());
    // To the end of the transition: the director's end does not clean up
    // a scene that a running transition still holds.
    pass(0.5f);
    pass(0.01f);
    EXPECT_EQ(director->getRunningScene(), in);
}

TEST_F(TransitionTest, TheOrientedBaseStoresAnyOrientationWithoutTestingItsInit)
{
    MarkedScene* in = MarkedScene::create(&log, "in");
    for (int orientation : {0, 1, 7}) {
        CCTransitionSceneOriented* t =
            CCTransitionSceneOriented::create(0.5f, in, static_cast<tOrientation>(orientation));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(static_cast<int>(t->getOrientation()), orientation);
        EXPECT_FLOAT_EQ(t->getDuration(), 0.5f);
        EXPECT_EQ(t->getInScene(), in);
    }
}

// ----------------------------------------------- moves, slides and zooms

struct SceneState {
    float x, y, scale, rotation;
    bool visible;
};

void expectState(CCScene* scene, const SceneState& want, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(scene->getPosition().x, want.x, 0.05f);
    EXPECT_NEAR(scene->getPosition().y, want.y, 0.05f);
    EXPECT_NEAR(scene->getScaleX(), want.scale, 1e-3f);
    EXPECT_NEAR(scene->getScaleY(), want.scale, 1e-3f);
    EXPECT_NEAR(scene->getRotation(), want.rotation, 0.05f);
    EXPECT_EQ(scene->isVisible(), want.visible);
}

void expectRestoredCamera(CCScene* scene, const char* what)
{
    SCOPED_TRACE(what);
    float x = 1, y = 1, z = 1;
    scene->getCamera()->getEyeXYZ(&x, &y, &z);
    EXPECT_EQ(x, 0.f);
    EXPECT_EQ(y, 0.f);
    EXPECT_EQ(z, CCCamera::getZEye());
    EXPECT_FALSE(scene->getCamera()->isDirty());
}

constexpr float W = 1024.f;
constexpr float H = 768.f;
const float kEased = std::sqrt(0.5f); // an ease-out of rate 2 at half time

// The two scenes at one moment of a one-second transition.
struct Stage {
    float at; // seconds since the start
    SceneState in, out;
};

using TransitionMaker = std::function<CCTransitionScene*(float, CCScene*)>;

struct MoveCase {
    const char* name;
    TransitionMaker create;
    bool inOnTop;
    std::vector<Stage> stages; // the first at 0
    CCPoint inAnchor, outAnchor; // set at the start, kept after the end; (-1, -1): not set
};

// The scenes run their actions through the director's main loop; the
// outgoing scene is the one the director runs when the transition is made.
class MoveTransitionTest : public TransitionTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTransitionTest, StatesAtTheStartTheMiddleAndTheEndAndTheResetAfterwards)
{
    const MoveCase& c = GetParam();
    MarkedScene* out = MarkedScene::create(&log, "out");
    held.push_back(out);
    out->retain();
    director->runWithScene(out);
    pass(0.f);
    log.clear();
    MarkedScene* in = MarkedScene::create(&log, "in");
    // Whatever the cameras hold, finish restores both.
    out->getCamera()->setEyeXYZ(0.f, 10.f, 300.f);
    in->getCamera()->setEyeXYZ(5.f, 0.f, 200.f);
    CCTransitionScene* transition = c.create(1.0f, in);
    ASSERT_NE(transition, nullptr);
    ASSERT_EQ(transition->getOutScene(), out);
    EXPECT_EQ(transition->isInSceneOnTop(), c.inOnTop);
    start(transition);

    float now = 0.f;
    for (const Stage& stage : c.stages) {
        pass(stage.at - now);
        now = stage.at;
        const std::string when = "at " + std::to_string(stage.at) + " s";
        expectState(in, stage.in, "in " + when);
        expectState(out, stage.out, "out " + when);
        EXPECT_EQ(director->getRunningScene(), transition) << when;
    }
    if (c.inAnchor.x >= 0) {
        EXPECT_TRUE(in->getAnchorPoint().equals(c.inAnchor));
        EXPECT_TRUE(out->getAnchorPoint().equals(c.outAnchor));
    }

    // The end: finish resets both scenes, a later update hands over.
    pass(1.0f - now);
    for (int i = 0; i < 10 && director->getRunningScene() != in; ++i) {
        pass(0.01f);
    }
    ASSERT_EQ(director->getRunningScene(), in);
    expectState(in, {0.f, 0.f, 1.f, 0.f, true}, "in after the end");
    expectState(out, {0.f, 0.f, 1.f, 0.f, true}, "out after the end (visible again)");
    expectRestoredCamera(in, "in");
    expectRestoredCamera(out, "out");
    if (c.inAnchor.x >= 0) {
        EXPECT_TRUE(in->getAnchorPoint().equals(c.inAnchor)) << "anchor points are not reset";
        EXPECT_TRUE(out->getAnchorPoint().equals(c.outAnchor)) << "anchor points are not reset";
    }
    EXPECT_EQ(log, (Log{"exiting:out", "enter:in", "exit:out", "entered:in", "cleanup:out"}));
}

template <typename T>
TransitionMaker maker()
{
    return [](float t, CCScene* s) -> CCTransitionScene* { return T::create(t, s); };
}

const CCPoint kNoAnchor(-1.f, -1.f);
const CCPoint kCentre(0.5f, 0.5f);
constexpr float kSlideW = W - 0.5f; // the slid scenes overlap by half a point
constexpr float kSlideH = H - 0.5f;
const float kShrunk = 1.f + (0.01f - 1.f) * kEased;
const float kGrown = 0.001f + (1.f - 0.001f) * kEased;

const MoveCase kMoveCases[] = {
    {"MoveInL", maker<CCTransitionMoveInL>(), true,
     {{0.f, {-W, 0, 1, 0, true}, {0, 0, 1, 0, true}}, {0.5f, {-W + W * kEased, 0, 1, 0, true}, {0, 0, 1, 0, true}}},
     kNoAnchor, kNoAnchor},
    {"MoveInR", maker<CCTransitionMoveInR>(), true,
     {{0.f, {W, 0, 1, 0, true}, {0, 0, 1, 0, true}}, {0.5f, {W - W * kEased, 0, 1, 0, true}, {0, 0, 1, 0, true}}},
     kNoAnchor, kNoAnchor},
    {"MoveInT", maker<CCTransitionMoveInT>(), true,
     {{0.f, {0, H, 1, 0, true}, {0, 0, 1, 0, true}}, {0.5f, {0, H - H * kEased, 1, 0, true}, {0, 0, 1, 0, true}}},
     kNoAnchor, kNoAnchor},
    {"MoveInB", maker<CCTransitionMoveInB>(), true,
     {{0.f, {0, -H, 1, 0, true}, {0, 0, 1, 0, true}}, {0.5f, {0, -H + H * kEased, 1, 0, true}, {0, 0, 1, 0, true}}},
     kNoAnchor, kNoAnchor},
    // Both scenes move by the same displacement, together.
    {"SlideInL", maker<CCTransitionSlideInL>(), false,
     {{0.f, {-kSlideW, 0, 1, 0, true}, {0, 0, 1, 0, true}},
      {0.5f, {-kSlideW + kSlideW * kEased, 0, 1, 0, true}, {kSlideW * kEased, 0, 1, 0, true}}},
     kNoAnchor, kNoAnchor},
    {"SlideInR", maker<CCTransitionSlideInR>(), true,
     {{0.f, {kSlideW, 0, 1, 0, true}, {0, 0, 1, 0, true}},
      {0.5f, {kSlideW - kSlideW * kEased, 0, 1, 0, true}, {-kSlideW * kEased, 0, 1, 0, true}}},
     kNoAnchor, kNoAnchor},
    {"SlideInT", maker<CCTransitionSlideInT>(), false,
     {{0.f, {0, kSlideH, 1, 0, true}, {0, 0, 1, 0, true}},
      {0.5f, {0, kSlideH - kSlideH * kEased, 1, 0, true}, {0, -kSlideH * kEased, 1, 0, true}}},
     kNoAnchor, kNoAnchor},
    {"SlideInB", maker<CCTransitionSlideInB>(), true,
     {{0.f, {0, -kSlideH, 1, 0, true}, {0, 0, 1, 0, true}},
      {0.5f, {0, -kSlideH + kSlideH * kEased, 1, 0, true}, {0, kSlideH * kEased, 1, 0, true}}},
     kNoAnchor, kNoAnchor},
    // Out turns twice and shrinks in the first half; in waits, then grows
    // turning the other way.
    {"RotoZoom", maker<CCTransitionRotoZoom>(), true,
     {{0.f, {0, 0, 0.001f, 0, true}, {0, 0, 1, 0, true}},
      {0.25f, {0, 0, 0.001f, 0, true}, {0, 0, 0.5005f, 360, true}},
      {0.5f, {0, 0, 0.001f, 0, true}, {0, 0, 0.001f, 720, true}},
      {0.75f, {0, 0, 0.5005f, -360, true}, {0, 0, 0.001f, 720, true}}},
     kCentre, kCentre},
    // Out shrinks in [0, 1/4] and jumps out in [1/4, 1/2]; in waits at x = w,
    // jumps in over [1/2, 3/4] and grows in [3/4, 1].
    {"JumpZoom", maker<CCTransitionJumpZoom>(), true,
     {{0.f, {W, 0, 0.5f, 0, true}, {0, 0, 1, 0, true}},
      {0.125f, {W, 0, 0.5f, 0, true}, {0, 0, 0.75f, 0, true}},
      {0.3125f, {W, 0, 0.5f, 0, true}, {-W / 4, W / 4, 0.5f, 0, true}},
      {0.5625f, {W - W / 4, W / 4, 0.5f, 0, true}, {-W, 0, 0.5f, 0, true}},
      {0.875f, {0, 0, 0.75f, 0, true}, {-W, 0, 0.5f, 0, true}}},
     kCentre, kCentre},
    {"ShrinkGrow", maker<CCTransitionShrinkGrow>(), true,
     {{0.f, {0, 0, 0.001f, 0, true}, {0, 0, 1, 0, true}}, {0.5f, {0, 0, kGrown, 0, true}, {0, 0, kShrunk, 0, true}}},
     CCPoint(2 / 3.f, 0.5f), CCPoint(1 / 3.f, 0.5f)},
};

INSTANTIATE_TEST_SUITE_P(Transitions, MoveTransitionTest, ::testing::ValuesIn(kMoveCases),
                         [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ flips

// The eye of a camera turned by an orbit of radius 1 to the angles, in
// degrees, as a multiple of the restored eye distance.
struct Eye {
    float x, y, z;
};

Eye eyeAt(float angleZ, float angleX)
{
    const float za = angleZ * static_cast<float>(M_PI) / 180.f;
    const float xa = angleX * static_cast<float>(M_PI) / 180.f;
    return {std::sin(za) * std::cos(xa), std::sin(za) * std::sin(xa), std::cos(za)};
}

const Eye kRestoredEye{0.f, 0.f, 1.f};

void expectEye(CCScene* scene, const Eye& want, const std::string& what)
{
    SCOPED_TRACE(what);
    float x, y, z;
    scene->getCamera()->getEyeXYZ(&x, &y, &z);
    const float r = CCCamera::getZEye();
    EXPECT_NEAR(x / r, want.x, 1e-3f);
    EXPECT_NEAR(y / r, want.y, 1e-3f);
    EXPECT_NEAR(z / r, want.z, 1e-3f);
}

struct FlipCase {
    const char* name;
    TransitionMaker create;
    int orientation;  // what the transition holds
    bool setA;        // in turns 270 -> 360 and out 0 -> 90; else 90 -> 0 and 0 -> -90
    float inX, outX;  // angle X of the two orbits
    bool zoom;
};

class FlipTransitionTest : public TransitionTest, public ::testing::WithParamInterface<FlipCase> {};

// Out turns away and hides in the first half; in shows at the middle and
// turns in. A zoom flip also shrinks out to half size and grows in from it.
TEST_P(FlipTransitionTest, OutTurnsAwayThenInTurnsInAndFinishRestoresBoth)
{
    const FlipCase& c = GetParam();
    MarkedScene* out = MarkedScene::create(&log, "out");
    held.push_back(out);
    out->retain();
    director->runWithScene(out);
    pass(0.f);
    MarkedScene* in = MarkedScene::create(&log, "in");
    CCTransitionScene* transition = c.create(1.0f, in);
    ASSERT_NE(transition, nullptr);
    auto* oriented = dynamic_cast<CCTransitionSceneOriented*>(transition);
    ASSERT_NE(oriented, nullptr);
    EXPECT_EQ(static_cast<int>(oriented->getOrientation()), c.orientation);
    EXPECT_TRUE(transition->isInSceneOnTop());
    start(transition);

    const float inScaleAtStart = c.zoom ? 0.5f : 1.f;
    const float zSign = c.setA ? 1.f : -1.f;
    const float inZ = c.setA ? 270.f : 90.f;
    expectState(in, {0, 0, inScaleAtStart, 0, false}, "in at the start");
    expectState(out, {0, 0, 1, 0, true}, "out at the start");
    expectEye(out, eyeAt(0.f, c.outX), "out's camera at the start");

    pass(0.25f);
    expectState(in, {0, 0, inScaleAtStart, 0, false}, "in at a quarter");
    expectState(out, {0, 0, c.zoom ? 0.75f : 1.f, 0, true}, "out at a quarter");
    expectEye(out, eyeAt(45.f * zSign, c.outX), "out's camera at a quarter");
    expectEye(in, kRestoredEye, "in's camera at a quarter");

    pass(0.5f);
    expectState(in, {0, 0, c.zoom ? 0.75f : 1.f, 0, true}, "in at three quarters");
    expectState(out, {0, 0, c.zoom ? 0.5f : 1.f, 0, false}, "out at three quarters");
    expectEye(in, eyeAt(inZ + 45.f * zSign, c.inX), "in's camera at three quarters");
    expectEye(out, eyeAt(90.f * zSign, c.outX), "out's camera at three quarters");

    pass(0.25f);
    for (int i = 0; i < 10 && director->getRunningScene() != in; ++i) {
        pass(0.01f);
    }
    ASSERT_EQ(director->getRunningScene(), in);
    expectState(in, {0, 0, 1, 0, true}, "in after the end");
    expectState(out, {0, 0, 1, 0, true}, "out after the end (visible again)");
    expectRestoredCamera(in, "in");
    expectRestoredCamera(out, "out");
}

template <typename T>
TransitionMaker orientedMaker(int orientation)
{
    return [orientation](float t, CCScene* s) -> CCTransitionScene* {
        return T::create(t, s, static_cast<tOrientation>(orientation));
    };
}

// Every class with its default orientation (set A in every case), with 0, 1
// and a value outside them (which acts as the value that is not set A).
template <typename T>
void addFlipCases(std::vector<FlipCase>* cases, const char* name, int setAOrientation, float inX, float outX,
                  bool zoom)
{
    static std::vector<std::string> names; // the case names live as long as the tests
    auto add = [&](const std::string& suffix, TransitionMaker make, int orientation, bool setA) {
        names.push_back(std::string(name) + suffix);
        cases->push_back({names.back().c_str(), std::move(make), orientation, setA, inX, outX, zoom});
    };
    names.reserve(64);
    add("Default", maker<T>(), setAOrientation, true);
    add("Orientation0", orientedMaker<T>(0), 0, setAOrientation == 0);
    add("Orientation1", orientedMaker<T>(1), 1, setAOrientation == 1);
    add("Orientation7", orientedMaker<T>(7), 7, false);
}

std::vector<FlipCase> flipCases()
{
    std::vector<FlipCase> cases;
    addFlipCases<CCTransitionFlipX>(&cases, "FlipX", 1, 0.f, 0.f, false);
    addFlipCases<CCTransitionFlipY>(&cases, "FlipY", 0, 90.f, 90.f, false);
    addFlipCases<CCTransitionFlipAngular>(&cases, "FlipAngular", 1, -45.f, 45.f, false);
    addFlipCases<CCTransitionZoomFlipX>(&cases, "ZoomFlipX", 1, 0.f, 0.f, true);
    addFlipCases<CCTransitionZoomFlipY>(&cases, "ZoomFlipY", 0, 90.f, 90.f, true);
    addFlipCases<CCTransitionZoomFlipAngular>(&cases, "ZoomFlipAngular", 1, -45.f, 45.f, true);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Transitions, FlipTransitionTest, ::testing::ValuesIn(flipCases()),
                         [](const ::testing::TestParamInfo<FlipCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace engine2d::test
