// A few frames of a scene with layers on the headless GL context: the
// director clears, projects the design area onto the view and draws the
// layers' content in z order; a press on the view reaches the touch-enabled
// layer in design and GL coordinates.
#include "gl/GLTestContext.h"

#include "../NodeTestSupport.h"
#include "../TestGLView.h"
#include "cocoa/CCSet.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "math/kmGLStack.h"
#include "platform/CCTime.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "touch_dispatcher/CCTouch.h"

#include <vector>

namespace engine2d::test {
namespace {

// A rectangle of its content size in one colour.
class ColourQuad : public CCNode {
public:
    ColourQuad(GLfloat r, GLfloat g, GLfloat b) : m_color{r, g, b, 1.0f} {}
    static ColourQuad* create(GLfloat r, GLfloat g, GLfloat b, const CCRect& rect)
    {
        auto* node = new ColourQuad(r, g, b);
        node->init();
        node->setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_uColor));
        node->setPosition(rect.origin);
        node->setContentSize(rect.size);
        node->autorelease();
        return node;
    }
    void draw() override
    {
        ++draws;
        CCGLProgram* program = getShaderProgram();
        program->use();
        program->setUniformsForBuiltins();
        program->setUniformLocationWith4fv(program->getUniformLocationForName("u_color"), m_color, 1);
        const CCSize& size = getContentSize();
        const GLfloat vertices[] = {0, 0, size.width, 0, 0, size.height, size.width, size.height};
        ccGLEnableVertexAttribs(ccAttribFlagPosition);
        glVertexAttribPointer(ccAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    int draws = 0;

private:
    GLfloat m_color[4];
};

// Keeps the touches it receives as sets.
class PressLayer : public CCLayer {
public:
    static PressLayer* create()
    {
        auto* layer = new PressLayer();
        layer->init();
        layer->autorelease();
        return layer;
    }
    void ccTouchesBegan(CCSet* touches, CCEvent*) override
    {
        CCTouch* touch = static_cast<CCTouch*>(touches->anyObject());
        inView.push_back(touch->getLocationInView());
        inGL.push_back(touch->getLocation());
    }
    std::vector<CCPoint> inView, inGL;
};

cc_timeval s_now{1797000000, 0};
int manualClock(cc_timeval* tp)
{
    *tp = s_now;
    return 0;
}

class DirectorSceneGLTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        CCTime::setClock(&manualClock);
        director = static_cast<CCDisplayLinkDirector*>(CCDirector::sharedDirector());
        // The framebuffer is 64 x 64 pixels; the game is designed for 32 x 32.
        view = new TestGLView(GLTestContext::kWidth, GLTestContext::kHeight, &ended);
        director->setOpenGLView(view);
        view->setDesignResolutionSize(32.f, 32.f, kResolutionNoBorder);
    }
    void TearDown() override
    {
        if (director) {
            director->end();
            director->mainLoop();
            EXPECT_EQ(ended, 1) << "the purge ends the view";
        }
        CCTime::setClock(nullptr);
        GLTest::TearDown();
    }

    CCDisplayLinkDirector* director = nullptr;
    TestGLView* view = nullptr;
    int ended = 0;
};

TEST_F(DirectorSceneGLTest, FramesOfASceneWithLayersLandOnTheExpectedPixels)
{
    CCScene* scene = CCScene::create();
    CCLayer* back = CCLayer::create();
    PressLayer* front = PressLayer::create();
    front->setTouchEnabled(true);
    ColourQuad* red = ColourQuad::create(1, 0, 0, CCRect(4, 4, 16, 16));
    ColourQuad* green = ColourQuad::create(0, 1, 0, CCRect(12, 12, 16, 16));
    back->addChild(red);
    front->addChild(green);
    scene->addChild(front, 1);
    scene->addChild(back, 0);
    EXPECT_EQ(back->getContentSize().width, 32.f) << "layers take the design size";

    director->runWithScene(scene);
    for (int i = 0; i < 3; ++i) {
        s_now.tv_usec += 16667;
        director->mainLoop();
    }
    EXPECT_EQ(director->getTotalFrames(), 3u);
    EXPECT_EQ(red->draws, 3);
    EXPECT_EQ(view->swaps, 3);
    EXPECT_NEAR(director->getDeltaTime(), 0.016667f, 1e-6f);

    // Design point (x, y) covers pixels 2x .. 2x + 1.
    EXPECT_EQ(gl->pixel(2, 2), (GLPixel{0, 0, 0, 255})) << "cleared to opaque black";
    EXPECT_EQ(gl->pixel(12, 12), (GLPixel{255, 0, 0, 255})) << "red layer below";
    EXPECT_EQ(gl->pixel(40, 40), (GLPixel{0, 255, 0, 255})) << "green layer in front";
    EXPECT_EQ(gl->pixel(30, 30), (GLPixel{0, 255, 0, 255})) << "the front layer covers the overlap";
    EXPECT_EQ(gl->pixel(60, 60), (GLPixel{0, 0, 0, 255}));

    // A press at frame pixel (8, 16) from the top left: design (4, 8) in
    // view coordinates, (4, 24) in GL coordinates.
    view->press(1, 8.f, 16.f);
    view->release(1, 8.f, 16.f);
    ASSERT_EQ(front->inView.size(), 1u);
    EXPECT_FLOAT_EQ(front->inView[0].x, 4.f);
    EXPECT_FLOAT_EQ(front->inView[0].y, 8.f);
    EXPECT_NEAR(front->inGL[0].x, 4.f, 0.05f);
    EXPECT_NEAR(front->inGL[0].y, 24.f, 0.05f);
}

} // namespace
} // namespace engine2d::test
