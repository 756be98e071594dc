// Scene transitions on the director's main loop with a manual clock: the
// hand-over between two marked scenes, who enters, exits and is cleaned up,
// dropped touches, the drawing order, and the states of the moving,
// sliding and zooming transitions at their start, middle and end.
#include "NodeTestSupport.h"
#include "TestGLView.h"

#include "CCCamera.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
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

    // Runs `out`, then places `transition` with replaceScene and runs the
    // frame that switches to it plus the frame whose step counts no time;
    // the transition's actions then stand at t = 0.
    void start(CCScene* out, CCTransitionScene* transition, bool push = false)
    {
        // The passes empty the pool: the test's objects are held here.
        held.push_back(out);
        held.push_back(transition);
        out->retain();
        transition->retain();
        director->runWithScene(out);
        pass(0.f);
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

void expectState(CCScene* scene, const SceneState& want, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(scene->getPosition().x, want.x, 0.05f);
    EXPECT_NEAR(scene->getPosition().y, want.y, 0.05f);
    EXPECT_NEAR(scene->getScaleX(), want.scale, 1e-3f);
    EXPECT_NEAR(scene->getScaleY(), want.scale, 1e-3f);
    EXPECT_NEAR(scene->getRotation(), want.rotation, 0.05f);
    EXPECT_EQ(scene->isVisible(), want.visible);
}

constexpr float W = 1024.f;
constexpr float H = 768.f;
const float kEased = std::sqrt(0.5f); // an ease-out of rate 2 at half time

struct MoveCase {
    const char* name;
    std::function<CCTransitionScene*(float, CCScene*)> create;
    bool inOnTop;
    SceneState inStart, outStart;
    float midTime; // as a share of the duration
    SceneState inMid, outMid;
    CCPoint inAnchor, outAnchor; // after the end; (-1, -1): not set
};

class MoveTransitionTest : public TransitionTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTransitionTest, StatesAtTheStartTheMiddleAndTheEndAndTheResetAfterwards)
{
    const MoveCase& c = GetParam();
    MarkedScene* out = MarkedScene::create(&log, "out");
    MarkedScene* in = MarkedScene::create(&log, "in");
    out->getCamera()->setEyeXYZ(0.f, 0.f, 300.f); // finish restores both cameras
    CCTransitionScene* transition = c.create(1.0f, in);
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(transition->isInSceneOnTop(), c.inOnTop);
    start(out, transition);
    expectState(in, c.inStart, "in at the start");
    expectState(out, c.outStart, "out at the start");

    pass(c.midTime);
    expectState(in, c.inMid, "in in the middle");
    expectState(out, c.outMid, "out in the middle");

    // The end: finish resets both scenes, a later update hands over.
    pass(1.0f - c.midTime);
    for (int i = 0; i < 10 && director->getRunningScene() != in; ++i) {
        pass(0.01f);
    }
    ASSERT_EQ(director->getRunningScene(), in);
    expectState(in, {0.f, 0.f, 1.f, 0.f, true}, "in after the end");
    expectState(out, {0.f, 0.f, 1.f, 0.f, true}, "out after the end (visible again)");
    EXPECT_FALSE(out->getCamera()->isDirty());
    if (c.inAnchor.x >= 0) {
        EXPECT_FLOAT_EQ(in->getAnchorPoint().x, c.inAnchor.x);
        EXPECT_FLOAT_EQ(in->getAnchorPoint().y, c.inAnchor.y);
        EXPECT_FLOAT_EQ(out->getAnchorPoint().x, c.outAnchor.x);
        EXPECT_FLOAT_EQ(out->getAnchorPoint().y, c.outAnchor.y);
    }
}

template <typename T>
std::function<CCTransitionScene*(float, CCScene*)> maker()
{
    return [](float t, CCScene* s) -> CCTransitionScene* { return T::create(t, s); };
}

const CCPoint kNoAnchor(-1.f, -1.f);
const CCPoint kCentre(0.5f, 0.5f);

const MoveCase kMoveCases[] = {
    {"MoveInL", maker<CCTransitionMoveInL>(), true, {-W, 0, 1, 0, true}, {0, 0, 1, 0, true}, 0.5f,
     {-W + W * kEased, 0, 1, 0, true}, {0, 0, 1, 0, true}, kNoAnchor, kNoAnchor},
    {"MoveInR", maker<CCTransitionMoveInR>(), true, {W, 0, 1, 0, true}, {0, 0, 1, 0, true}, 0.5f,
     {W - W * kEased, 0, 1, 0, true}, {0, 0, 1, 0, true}, kNoAnchor, kNoAnchor},
    {"MoveInT", maker<CCTransitionMoveInT>(), true, {0, H, 1, 0, true}, {0, 0, 1, 0, true}, 0.5f,
     {0, H - H * kEased, 1, 0, true}, {0, 0, 1, 0, true}, kNoAnchor, kNoAnchor},
    {"MoveInB", maker<CCTransitionMoveInB>(), true, {0, -H, 1, 0, true}, {0, 0, 1, 0, true}, 0.5f,
     {0, -H + H * kEased, 1, 0, true}, {0, 0, 1, 0, true}, kNoAnchor, kNoAnchor},
};

INSTANTIATE_TEST_SUITE_P(Transitions, MoveTransitionTest, ::testing::ValuesIn(kMoveCases),
                         [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace engine2d::test
