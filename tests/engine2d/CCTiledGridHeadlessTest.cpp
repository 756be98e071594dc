// A tile effect end to end on the headless host: a red layer drawn through
// a 4 x 4 tiled grid over a blue background while a fade-out that flattens
// the rows from the bottom up runs; at mid-time the bottom row is gone (the
// background shows) and the top rows are whole.
#include "EngineTestSupport.h"

#include "CCDirector.h"
#include "actions/CCActionTiledGrid.h"
#include "effects/CCGrid.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"
#include "shaders/ccGLStateCache.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

class TiledGridHeadlessTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(host.create(64, 64, &error)) << "headless host: " << error;
        CCDirectorCaller::setHost(&host);
        ccGLInvalidateStateCache();
    }
    void TearDown() override
    {
        host.setView(nullptr);
        CCDirectorCaller::setHost(nullptr);
        EngineTest::TearDown();
    }

    // "red", "blue" or the bytes.
    static std::string colourAt(const std::vector<std::uint8_t>& pixels, int x, int y)
    {
        const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4];
        if (p[0] == 255 && p[1] == 0 && p[2] == 0)
            return "red";
        if (p[0] == 0 && p[1] == 0 && p[2] == 255)
            return "blue";
        // Appended piece by piece: GCC 12's -Wrestrict misreads a literal
        // added to a temporary string.
        std::string text = "(";
        text += std::to_string(p[0]);
        text += ", ";
        text += std::to_string(p[1]);
        text += ", ";
        text += std::to_string(p[2]);
        text += ')';
        return text;
    }

    CCHeadlessHost host;
};

TEST_F(TiledGridHeadlessTest, FadeOutAtMidTimeHidesTheBottomRowAndKeepsTheTopRows)
{
    EAGLView view(&host, 64, 64);
    host.setView(&view);
    CCDirector* director = CCDirector::sharedDirector();
    director->setOpenGLView(CCEGLView::sharedOpenGLView());
    CCEGLView::sharedOpenGLView()->setDesignResolutionSize(64.f, 64.f, kResolutionShowAll);
    director->setProjection(kCCDirectorProjection2D);
    director->setAnimationInterval(1.0 / 60);

    CCScene* scene = CCScene::create();
    scene->addChild(CCLayerColor::create(ccc4(0, 0, 255, 255)));
    CCLayer* content = CCLayer::create();
    content->addChild(CCLayerColor::create(ccc4(255, 0, 0, 255)));
    scene->addChild(content);
    director->runWithScene(scene);
    CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
    ASSERT_TRUE(host.tick());
    std::vector<std::uint8_t> pixels = host.readPixels();
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    EXPECT_EQ(colourAt(pixels, 24, 8), "red") << "before the effect";

    // 1 s of fade-out over 4 x 4 tiles of 16 x 16: the first frame counts no
    // time, 30 more bring it to t = 0.5. Then row 0 is hidden, row 1 is
    // flattened to its centre line, rows 2 and 3 are whole.
    CCFadeOutUpTiles* fade = CCFadeOutUpTiles::create(1.0f, CCSize(4, 4));
    content->runAction(fade);
    for (int i = 0; i < 31; ++i) {
        ASSERT_TRUE(host.tick());
    }
    ASSERT_NE(content->getGrid(), nullptr);
    EXPECT_TRUE(content->getGrid()->isActive());
    EXPECT_NEAR(fade->getElapsed(), 0.5f, 1e-3f);
    pixels = host.readPixels();

    struct Probe {
        const char* what;
        int x, y;
        const char* want;
    };
    const Probe probes[] = {
        {"hidden tile (1, 0), centre", 24, 8, "blue"},
        {"hidden tile (3, 0), corner", 62, 1, "blue"},
        {"flattened tile (0, 1), near its bottom", 8, 18, "blue"},
        {"whole tile (1, 2), centre", 24, 40, "red"},
        {"whole tile (3, 3), corner", 62, 62, "red"},
        {"whole tile (0, 2), corner", 1, 33, "red"},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(colourAt(pixels, p.x, p.y), p.want) << p.what;
    }

    director->end();
    host.tick();
}

} // namespace
} // namespace engine2d::test
