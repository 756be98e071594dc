// One frame of the score display on the headless host: the presentation
// layer over a white page, with a cursor, a loop bracket and mark columns,
// read back at a few pixels.

#include "SCRLPresentationLayer.h"

#include "SceneTestLayouts.h"

#include "EngineTestSupport.h"
#include "JexBorderPanel.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"
#include "platform/CCFileUtils.h"
#include "shaders/ccGLStateCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace engine2d;

namespace {

// Window size and design size are both 200 x 150, so one point of the layer is one pixel of the
// read-back and the expected places below need no scaling.
constexpr int kWidth = 200;
constexpr int kHeight = 150;

struct Pixel {
    int r, g, b;
};

// Each test gets its own headless host and view, set up before its body and taken down through the
// shared director after it.
class SCRLScoreFrameTest : public engine2d::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CCFileUtilsLinux::setResourceDirectory((std::filesystem::path(VL_SOURCE_DIR) / "Resources").string());
        // Purged after the resource directory changes, so that no file helper set up for an
        // earlier directory stays in use; TearDown purges again for the same reason.
        CCFileUtils::purgeFileUtils();
        std::string error;
        // A fatal failure here leaves SetUp at once, and googletest then skips the test body.
        ASSERT_TRUE(host.create(kWidth, kHeight, &error)) << "headless host: " << error;
        CCDirectorCaller::setHost(&host);
        // The new host has a fresh GL state, so what the engine's cache remembers of an earlier
        // context must not suppress state calls.
        ccGLInvalidateStateCache();
        view = std::make_unique<EAGLView>(&host, static_cast<float>(kWidth), static_cast<float>(kHeight));
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        CCEGLView::sharedOpenGLView()->setDesignResolutionSize(static_cast<float>(kWidth),
                                                                 static_cast<float>(kHeight), kResolutionNoBorder);
        director->setProjection(kCCDirectorProjection2D);
        CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
    }
    void TearDown() override
    {
        CCDirector::sharedDirector()->end();
        // The tick lets the director carry out its end while the host and the view still exist;
        // only then may the view go, and the caller forget the host.
        EXPECT_TRUE(host.tick());
        view.reset();
        CCDirectorCaller::setHost(nullptr);
        CCFileUtils::purgeFileUtils();
        CCFileUtilsLinux::setResourceDirectory("");
        EngineTest::TearDown();
    }
    // Rows count from the bottom, four bytes a pixel: at(155, 100) reads byte (100 * 200 + 155) *
    // 4 = 80620, which is y 50 in the layer's downward measure. Coordinates are not checked
    // against the buffer.
    Pixel at(int x, int y) const
    {
        const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
        return Pixel{p[0], p[1], p[2]};
    }
    // Compares channel by channel. The default of 6 absorbs rounding yet tells white from the
    // palest mark, whose channels differ by 51.
    static bool near(const Pixel& a, const Pixel& b, int tolerance = 6)
    {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }

    CCHeadlessHost host;
    std::unique_ptr<EAGLView> view;
    std::vector<std::uint8_t> pixels;
};

TEST_F(SCRLScoreFrameTest, CursorBracketAndMarkColumnsOverAWhitePage)
{
    ScoreLayout layout;
    LayoutPage* page = scenestest::addPage(layout, 0.75f);
    scenestest::addNote(scenestest::addSystem(page, 0.2f, 0.1f), 1, 0.1f, 0, 1);
    layout.computeCursorSpeeds();

    CCScene* scene = CCScene::create();
    scene->addChild(CCLayerColor::create(ccColor4B{255, 255, 255, 255}), -1);
    auto* layer = new SCRLPresentationLayer(CCSize(kWidth, kHeight));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(layer->init());
    testing::internal::GetCapturedStdout();
    JexBorderPanel root;
    layer->setRootPanel(&root);
    scene->addChild(layer, 0);
    // The scene retains the layer as its child, so the reference from new is given up here.
    layer->release();

    layer->setLayout(&layout);
    // Marks: a green row from x 151 to 160 at y 40..60 (downward), a red
    // row at y 80..100 whose newest column (160) is not drawn.
    layer->setCursor(150, 60, 80, 0);
    // Marks start from the cursor's present place, 150, so the later move to 160 yields the ten
    // columns 151 to 160.
    layer->syncMarkCursor();
    layer->addMarkRow(1, 40, 20);
    layer->addMarkRow(2, 80, 20);
    layer->setCursor(160, 60, 80, 0);
    layer->markProgress(2, false);
    layer->markProgress(1, true);
    // The cursor, now green, at x 50 from y 10 to 130 downward.
    layer->setCursor(50, 60, 80, 0);
    layer->setLoopStartMarker(100, 120, 30, 0);
    layer->setLoopEndVisible(false);

    CCDirector::sharedDirector()->runWithScene(scene);
    // The scene is drawn in this tick, so the pixels can be read only after it.
    ASSERT_TRUE(host.tick());
    pixels = host.readPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));

    // The primitives blend with the engine's default (GL_ONE,
    // GL_ONE_MINUS_SRC_ALPHA): over white a colour (r, g, b, a) shows as
    // 255 (r + 1 - a), limited to 255.
    const Pixel white{255, 255, 255};
    EXPECT_TRUE(near(at(5, 75), white)) << "the page";
    const Pixel cursor = at(50, 75);
    // Red and blue are 0 at alpha 0.8: 255 * (0 + 1 - 0.8) = 51. Green goes over the limit and
    // stays 255.
    EXPECT_TRUE(near(cursor, Pixel{51, 255, 51})) << cursor.r << "," << cursor.g << "," << cursor.b;
    EXPECT_TRUE(near(at(50, 145), white)) << "the cursor ends 50 points above its top";
    EXPECT_TRUE(near(at(54, 75), white)) << "the cursor is 2 points wide";
    const Pixel bracket = at(100, 75);
    // Alpha 0.5 gives 127.5, hence 127 with a slightly wider tolerance.
    EXPECT_TRUE(near(bracket, Pixel{127, 255, 127}, 8)) << bracket.r << "," << bracket.g << "," << bracket.b;
    // Row 121 from the bottom is about y 29 downward, at the bracket's end near 30.
    EXPECT_TRUE(near(at(110, 121), bracket, 8)) << "the serif points right";
    EXPECT_TRUE(near(at(90, 121), white)) << "and not left";
    const Pixel green = at(155, 100);
    // A fainter alpha of 0.2 leaves 255 * 0.8 = 204 in the other two channels.
    EXPECT_TRUE(near(green, Pixel{204, 255, 204})) << green.r << "," << green.g << "," << green.b;
    // Row 60 from the bottom is y 90 downward, inside the red row's 80 to 100.
    const Pixel red = at(155, 60);
    EXPECT_TRUE(near(red, Pixel{255, 204, 204})) << red.r << "," << red.g << "," << red.b;
    EXPECT_TRUE(near(at(160, 60), white)) << "the newest red column is not drawn";
    EXPECT_TRUE(near(at(160, 100), green)) << "the newest green column is";
    EXPECT_TRUE(near(at(165, 100), white));
}

} // namespace
