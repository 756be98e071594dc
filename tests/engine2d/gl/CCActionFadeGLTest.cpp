// Fades and tints on a colour layer (which needs GL for its program): the
// layer's quad colours follow the action, and a layer faded out draws
// nothing over what is below.
#include "gl/GLTestContext.h"

#include "actions/CCActionAppearance.h"
#include "layers_scenes/CCLayer.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "shaders/ccGLStateCache.h"

namespace engine2d::test {
namespace {

constexpr int kW = GLTestContext::kWidth;
constexpr int kH = GLTestContext::kHeight;

class ActionFadeGLTest : public GLTest {
protected:
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be checked here before anything touches the context.
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        director = CCDirector::sharedDirector();
        director->setWinSize(CCSize(kW, kH));
        kmMat4 ortho;
        // One point maps to one pixel with the origin at the bottom left, so a 32 x 32 layer at
        // the origin covers the pixel (10, 10) read below.
        kmMat4OrthographicProjection(&ortho, 0, kW, 0, kH, -1024, 1024);
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadMatrix(&ortho);
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        ccSetProjectionMatrixDirty();
    }
    void TearDown() override
    {
        // The pointer is still null when SetUp returned early.
        if (director) {
            director->release();
        }
        GLTest::TearDown();
    }

    void frame(float dt) { director->getScheduler()->update(dt); }

    CCDirector* director = nullptr;
};

TEST_F(ActionFadeGLTest, FadeToChangesTheLayersOpacityFrameByFrame)
{
    CCLayerColor* layer = CCLayerColor::create(ccc4(0, 0, 0, 200), 32, 32);
    ASSERT_NE(layer, nullptr);
    // The layer must be running before the action is added, or the action would wait paused while
    // frame() advances the scheduler.
    layer->onEnter();
    layer->runAction(CCFadeTo::create(2, 100));
    // The first frame only starts the action at time 0, so its 0.1 s does not count. Then 0.5 of 2
    // s gives 200 - 100 x 0.25 = 175, 1.5 s gives 125, and 2.5 s is held at the end value 100.
    const struct {
        float dt;
        int opacity;
    } kFrames[] = {{0.1f, 200}, {0.5f, 175}, {1.0f, 125}, {1.0f, 100}};
    for (const auto& f : kFrames) {
        frame(f.dt);
        EXPECT_EQ(int(layer->getOpacity()), f.opacity);
        EXPECT_FLOAT_EQ(layer->getSquareColors()[3].a, f.opacity / 255.f) << "the quad follows";
    }
    EXPECT_EQ(layer->numberOfRunningActions(), 0u);
    layer->onExit();
}

TEST_F(ActionFadeGLTest, TintToChangesTheQuadColour)
{
    CCLayerColor* layer = CCLayerColor::create(ccc4(255, 128, 0, 255), 32, 32);
    ASSERT_NE(layer, nullptr);
    CCTintTo* tint = CCTintTo::create(1, 0, 0, 0);
    tint->startWithTarget(layer);
    tint->update(0.5f);
    // Halfway to black is 127.5 for red, truncated to 127, and exactly 64 for green.
    EXPECT_EQ(int(layer->getColor().r), 127);
    EXPECT_EQ(int(layer->getColor().g), 64);
    EXPECT_FLOAT_EQ(layer->getSquareColors()[0].r, 127 / 255.f);
    EXPECT_FLOAT_EQ(layer->getSquareColors()[0].g, 64 / 255.f);
}

TEST_F(ActionFadeGLTest, AFadedOutLayerDrawsNothing)
{
    CCLayerColor* layer = CCLayerColor::create(ccc4(255, 0, 0, 255), 32, 32);
    ASSERT_NE(layer, nullptr);
    gl->beginFrame(0, 0, 1, 1);
    layer->visit();
    EXPECT_EQ(gl->pixel(10, 10), (GLPixel{255, 0, 0, 255})) << "opaque red before the fade";

    CCFadeOut* fade = CCFadeOut::create(1);
    fade->startWithTarget(layer);
    // update() takes the fraction of the action done, so 1 jumps straight to opacity 0.
    fade->update(1);
    gl->beginFrame(0, 0, 1, 1);
    layer->visit();
    EXPECT_EQ(gl->pixel(10, 10), (GLPixel{0, 0, 255, 255})) << "faded out: the background shows";
}

} // namespace
} // namespace engine2d::test
