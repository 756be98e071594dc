/*
 * Drives the parts of AbstractVLScene that games share: leaving through a listener, printing an
 * error, and building the debug ruler scene. The first two tests use a bare scene and read stdout
 * through gtest's capture. The ruler tests derive from RulerSceneTest, whose start() must run
 * before a ruler is built, because it gives the director a headless host, a view and a window
 * size. One of them inspects the label nodes directly; the other sends clicks and back keys
 * through the view and keypad dispatcher and reads the effect from a CountingListener. TearDown()
 * then dismantles the director, view and host in that order.
 */
#include "AbstractVLScene.h"

#include "CCDirector.h"
#include "CountingListener.h"
#include "EngineTestSupport.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"
#include "shaders/ccGLStateCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace engine2d;

namespace {

// The least game: counts what the base class leaves to it.
class PlainScene : public AbstractVLScene {
public:
    CCScene* startGame(const SCRLGameInfo&) override { return nullptr; }
    void scrollTo(const CCSize&) override {}
};

using scenestest::CountingListener;

// Covers three states in turn on one scene: no listener yet, a replaced listener, and a listener
// taken away again. The printed line and the listener call go together, so an empty capture also
// shows that exitGame() did nothing visible.
TEST(AbstractVLSceneTest, ExitGameTellsTheListenerOnlyWhenOneIsSet)
{
    PlainScene scene;
    EXPECT_EQ(scene.getGameListener(), nullptr);

    testing::internal::CaptureStdout();
    scene.exitGame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    CountingListener first;
    CountingListener second;
    // The scene keeps one listener, not a list: the second call replaces the first, so after one
    // exit the counts are 0 and 1.
    scene.setGameListener(&first);
    scene.setGameListener(&second);
    testing::internal::CaptureStdout();
    scene.exitGame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EXIT GAME\n");
    EXPECT_EQ(first.exits, 0);
    EXPECT_EQ(second.exits, 1);
    EXPECT_EQ(second.posts, 0);

    scene.setGameListener(nullptr);
    testing::internal::CaptureStdout();
    scene.exitGame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(second.exits, 1);
}

TEST(AbstractVLSceneTest, PrintErrorPrefixesTheMessageAndEndsTheLine)
{
    // An empty message still gives the prefix, its trailing space and the newline. The last case
    // holds percent signs, which must come out unchanged; a message used as a printf format would
    // not.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "VL:Scene:ERROR: \n"},
        {"incompatible game info", "VL:Scene:ERROR: incompatible game info\n"},
        {"100% of %s", "VL:Scene:ERROR: 100% of %s\n"},
    };
    for (const auto& [message, expected] : cases) {
        testing::internal::CaptureStdout();
        AbstractVLScene::printError(message);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << message;
    }
}

// The director on the headless host with a window of the given size in
// points.
class RulerSceneTest : public engine2d::test::EngineTest {
protected:
    // ASSERT_TRUE returns only from this function, so a caller has to test HasFatalFailure()
    // before it goes on.
    void start(int width, int height)
    {
        std::string error;
        ASSERT_TRUE(host.create(width, height, &error)) << "headless host: " << error;
        CCDirectorCaller::setHost(&host);
        // The state cache is global and outlives a test, while each test creates its own host.
        // Stale entries would make the engine skip GL calls that the new context still needs.
        ccGLInvalidateStateCache();
        view = std::make_unique<EAGLView>(&host, static_cast<float>(width), static_cast<float>(height));
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        // The design size equals the window size, so the scale is 1 and a position in points is
        // the same number in the window.
        CCEGLView::sharedOpenGLView()->setDesignResolutionSize(static_cast<float>(width),
                                                                 static_cast<float>(height), kResolutionNoBorder);
        director->setProjection(kCCDirectorProjection2D);
        // Set last, so that TearDown() leaves the director alone when the host could not be
        // created.
        started = true;
    }
    void TearDown() override
    {
        if (started) {
            CCDirector::sharedDirector()->end();
            // The director's end() leaves its cleanup to the next pass of the main loop. This tick
            // therefore comes while the view and the host are still in place.
            host.tick();
            view.reset();
            CCDirectorCaller::setHost(nullptr);
        }
        EngineTest::TearDown();
    }

    // Declared before the view, which holds a pointer to it: members are destroyed in reverse
    // order, so the host outlives the view even when TearDown() skips the reset.
    CCHeadlessHost host;
    std::unique_ptr<EAGLView> view;
    bool started = false;
};

// A window size with the expected number of labels and the text of the last one added.
struct RulerCase {
    int width;
    int height;
    int labels;
    const char* last;
};

class RulerSceneSizes : public RulerSceneTest, public testing::WithParamInterface<RulerCase> {};

TEST_P(RulerSceneSizes, LabelsEveryHundredByFiftyPointsInsideTheWindow)
{
    const RulerCase c = GetParam();
    start(c.width, c.height);
    if (HasFatalFailure())
        return;
    // The expected labels are worked out from the window size, so a director reporting another
    // size would make the later failures misleading.
    ASSERT_FLOAT_EQ(CCDirector::sharedDirector()->getWinSize().width, static_cast<float>(c.width));

    CCScene* scene = AbstractVLScene::createDebugRulerScene();
    ASSERT_NE(scene, nullptr);
    CCArray* children = scene->getChildren();
    ASSERT_NE(children, nullptr);
    // The labels, in the order they were added (the scene also holds the
    // layer that leaves it).
    std::vector<CCLabelTTF*> labels;
    for (unsigned i = 0; i < children->count(); ++i)
        if (auto* label = dynamic_cast<CCLabelTTF*>(children->objectAtIndex(i)))
            labels.push_back(label);
    // Fatal on purpose: the loops below index the vector without a bounds check.
    ASSERT_EQ(static_cast<int>(labels.size()), c.labels);

    size_t index = 0;
    // Labels are added column by column, bottom to top, so the second one is (0,50) and not
    // (100,0). The strict comparison leaves out a label on the far edge: a width of 1000 ends with
    // column 900.
    for (int x = 0; x < c.width; x += 100) {
        for (int y = 0; y < c.height; y += 50) {
            CCLabelTTF* label = labels[index];
            ASSERT_NE(label, nullptr) << index;
            const std::string expected = std::string("(").append(std::to_string(x)).append(",").append(
                std::to_string(y)).append(")");
            EXPECT_EQ(std::string(label->getString()), expected);
            EXPECT_FLOAT_EQ(label->getPosition().x, static_cast<float>(x));
            EXPECT_FLOAT_EQ(label->getPosition().y, static_cast<float>(y));
            // With a zero anchor the lower left corner of the text, not its centre, sits on the
            // point it names.
            EXPECT_FLOAT_EQ(label->getAnchorPoint().x, 0.0f);
            EXPECT_FLOAT_EQ(label->getAnchorPoint().y, 0.0f);
            EXPECT_TRUE(ccc3BEqual(label->getColor(), ccWHITE));
            EXPECT_EQ(label->getFontName(), std::string("Chalkduster"));
            EXPECT_FLOAT_EQ(label->getFontSize(), 11.0f);
            ++index;
        }
    }
    EXPECT_EQ(std::string(labels.back()->getString()), c.last);
}

// The ruler is left as a game is left: a click anywhere, or the back key
// (the window forwards Escape to the engine's keypad dispatch), tells the
// game listener once.
TEST_F(RulerSceneTest, AClickOrEscapeLeavesTheRulerOnce)
{
    start(1024, 768);
    if (HasFatalFailure())
        return;
    CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
    CCDirector* director = CCDirector::sharedDirector();
    // The first pass finds no running scene and uses runWithScene(); the second finds the ruler of
    // the first still running and has to replace it.
    for (const bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "click" : "escape");
        CountingListener listener;
        CCScene* ruler = AbstractVLScene::createDebugRulerScene(&listener);
        ASSERT_NE(ruler, nullptr);
        if (director->getRunningScene())
            director->replaceScene(ruler);
        else
            director->runWithScene(ruler);
        // Both calls above only queue the scene, and the director switches to it inside its loop.
        // Input sent before these ticks would not reach the new ruler.
        ASSERT_TRUE(host.tick());
        ASSERT_TRUE(host.tick());
        ASSERT_EQ(director->getRunningScene(), ruler);
        EXPECT_EQ(listener.exits, 0);
        // The second press is the point of the loop: it must print nothing and leave the count at
        // 1.
        for (int i = 0; i < 2; ++i) {
            testing::internal::CaptureStdout();
            if (byClick) {
                view->mouseDown(300.0f, 200.0f);
                view->mouseUp(300.0f, 200.0f);
            } else {
                director->getKeypadDispatcher()->dispatchKeypadMSG(kTypeBackClicked);
            }
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(out, i == 0 ? "EXIT GAME\n" : "") << "press " << i;
        }
        EXPECT_EQ(listener.exits, 1);
        EXPECT_EQ(listener.posts, 0);
    }
    // Without a listener the ruler stays.
    CCScene* ruler = AbstractVLScene::createDebugRulerScene();
    director->replaceScene(ruler);
    ASSERT_TRUE(host.tick());
    testing::internal::CaptureStdout();
    view->mouseDown(300.0f, 200.0f);
    view->mouseUp(300.0f, 200.0f);
    director->getKeypadDispatcher()->dispatchKeypadMSG(kTypeBackClicked);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(director->getRunningScene(), ruler);
}

// 1024x768 gives 11 columns by 16 rows, 176 labels. 1000x750 is an exact multiple of the spacing,
// so its edges get none: 10 by 15. 101x51 reaches one point past the first step in both
// directions: 2 by 2.
INSTANTIATE_TEST_SUITE_P(Windows, RulerSceneSizes,
                         testing::Values(RulerCase{1024, 768, 176, "(1000,750)"},
                                         RulerCase{1000, 750, 150, "(900,700)"},
                                         RulerCase{101, 51, 4, "(100,50)"}),
                         [](const testing::TestParamInfo<RulerCase>& info) {
                             // Test names may hold only letters, digits and underscores, hence
                             // "1024x768" with a plain x.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
