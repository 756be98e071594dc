#include "VLDownloadProgress.h"

#include "EngineTestSupport.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"
#include "shaders/ccGLStateCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace engine2d;

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 100;

// The director on the headless host with a window of kWidth x kHeight
// points, one point per pixel.
class VLDownloadProgressTest : public engine2d::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(host.create(kWidth, kHeight, &error)) << "headless host: " << error;
        CCDirectorCaller::setHost(&host);
        ccGLInvalidateStateCache();
        view = std::make_unique<EAGLView>(&host, static_cast<float>(kWidth), static_cast<float>(kHeight));
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        CCEGLView::sharedOpenGLView()->setDesignResolutionSize(static_cast<float>(kWidth),
                                                                 static_cast<float>(kHeight), kResolutionNoBorder);
        director->setProjection(kCCDirectorProjection2D);
        // As the application's run does: the main-loop timer, which the
        // purge at the end of each test stops again.
        CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
    }
    void TearDown() override
    {
        // The purge happens at the next pass of the main loop.
        CCDirector::sharedDirector()->end();
        EXPECT_TRUE(host.tick());
        EXPECT_FALSE(host.tick()) << "the purge stopped the timer";
        view.reset();
        CCDirectorCaller::setHost(nullptr);
        EngineTest::TearDown();
    }

    // Runs the layer's scene and draws one frame; the frame's pixels.
    std::vector<std::uint8_t> drawFrame(VLDownloadProgress* layer)
    {
        CCDirector* director = CCDirector::sharedDirector();
        if (!director->getRunningScene())
            director->runWithScene(layer->getScene());
        EXPECT_TRUE(host.tick());
        return host.readPixels();
    }

    static const std::uint8_t* at(const std::vector<std::uint8_t>& pixels, int x, int y)
    {
        return &pixels[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
    }

    CCHeadlessHost host;
    std::unique_ptr<EAGLView> view;
};

} // namespace

TEST_F(VLDownloadProgressTest, LivesInAWindowSizedSceneOfItsOwn)
{
    auto* layer = new VLDownloadProgress();
    CCScene* scene = layer->getScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(layer->getParent(), scene);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_FLOAT_EQ(layer->getSize().width, static_cast<float>(kWidth));
    EXPECT_FLOAT_EQ(layer->getSize().height, static_cast<float>(kHeight));
    EXPECT_EQ(layer->getFraction(), 0.0f);
    EXPECT_EQ(layer->retainCount(), 2u) << "the scene holds the layer";
    layer->release();
}

TEST_F(VLDownloadProgressTest, ReportsMoveTheFraction)
{
    auto* layer = new VLDownloadProgress();
    VLCacheProgressListener* listener = layer;
    listener->progressChanged(0, 0.5f, "");
    EXPECT_EQ(layer->getFraction(), 0.5f);
    listener->progressChanged(17, 0.25f, "any name");
    EXPECT_EQ(layer->getFraction(), 0.25f) << "the int and the name are not read";
    layer->setFraction(1.0f);
    EXPECT_EQ(layer->getFraction(), 1.0f);

    // Reports from the downloading thread while the main thread reads.
    std::thread downloader([listener] {
        for (int i = 0; i <= 1000; ++i)
            listener->progressChanged(0, static_cast<float>(i) / 1000.0f, std::string());
    });
    for (int i = 0; i < 1000; ++i) {
        float now = layer->getFraction();
        EXPECT_GE(now, 0.0f);
        EXPECT_LE(now, 1.0f);
    }
    downloader.join();
    EXPECT_EQ(layer->getFraction(), 1.0f);
    layer->release();
}

TEST_F(VLDownloadProgressTest, BarGeometry)
{
    struct Case {
        float fraction;
        float fillEnd;
    };
    const Case cases[] = {{0.0f, 20.0f}, {0.5f, 100.0f}, {1.0f, 180.0f}, {1.5f, 260.0f}};
    for (const Case& c : cases) {
        VLDownloadProgress::Bar bar = VLDownloadProgress::barFor(CCSize(200.0f, 100.0f), c.fraction);
        EXPECT_FLOAT_EQ(bar.outlineOrigin.x, 20.0f);
        EXPECT_FLOAT_EQ(bar.outlineOrigin.y, 50.0f);
        EXPECT_FLOAT_EQ(bar.outlineCorner.x, 180.0f);
        EXPECT_FLOAT_EQ(bar.outlineCorner.y, 55.0f);
        EXPECT_FLOAT_EQ(bar.fillOrigin.x, 20.0f);
        EXPECT_FLOAT_EQ(bar.fillOrigin.y, 51.0f);
        EXPECT_FLOAT_EQ(bar.fillCorner.x, c.fillEnd) << "fraction " << c.fraction;
        EXPECT_FLOAT_EQ(bar.fillCorner.y, 54.0f);
    }
}

// The bar read back from the frame: the outline in white, the fill inside
// it, nothing beyond the fill and nothing elsewhere.
TEST_F(VLDownloadProgressTest, DrawsTheBarAtZeroHalfAndFull)
{
    auto* layer = new VLDownloadProgress();
    struct Case {
        float fraction;
        int fillEnd;  // first column past the fill
    };
    const Case cases[] = {{0.0f, 20}, {0.5f, 100}, {1.0f, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        layer->setFraction(c.fraction);
        const std::vector<std::uint8_t> pixels = drawFrame(layer);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));

        // Outline: its bottom (y 50) and top (y 55) edges span 20..180; a line
        // on a pixel border may fill the row on either side.
        auto lit = [&](int x, int y) { return std::max(at(pixels, x, y - 1)[0], at(pixels, x, y)[0]); };
        for (int x : {25, 60, 100, 140, 175}) {
            EXPECT_EQ(lit(x, 50), 255) << "bottom edge at x " << x;
            EXPECT_EQ(lit(x, 55), 255) << "top edge at x " << x;
        }
        // The fill rows (51..54) between the edges: at least 80 % white up
        // to the fill's end, black after it.
        for (int x = 22; x < 178; ++x) {
            const std::uint8_t red = at(pixels, x, 52)[0];
            if (x + 1 < c.fillEnd) {
                EXPECT_GE(red, 204) << "fill at x " << x;
            } else if (x > c.fillEnd) {
                EXPECT_EQ(red, 0) << "no fill at x " << x;
            }
        }
        // Away from the bar everything stays black.
        for (int y : {10, 45, 60, 90})
            EXPECT_EQ(at(pixels, 100, y)[0], 0) << "y " << y;
        EXPECT_EQ(at(pixels, 10, 52)[0], 0) << "left of the bar";
        EXPECT_EQ(at(pixels, 190, 52)[0], 0) << "right of the bar";
    }
    layer->release();
}
