// Render textures on the headless GL context: size, drawing between begin
// and end read back through newCCImage, clearing without touching GL's clear
// values, the framebuffer given back (nested too), auto draw, saving, and
// refused sizes.
#include "gl/SpriteTestSupport.h"

#include "layers_scenes/CCLayer.h"
#include "misc_nodes/CCRenderTexture.h"
#include "textures/CCImage.h"

#include <gtest/gtest.h>

#include <string>

namespace engine2d::test {
namespace {

// Draws into small render textures and checks the result in two ways: through images copied out of
// the texture and read with at(), or through pixels of the harness framebuffer after the render
// texture itself is drawn. The 2D projection set before each test lets one point cover one pixel,
// so box sizes turn directly into pixel counts. Bindings and clear values are asked from GL
// itself, because a render texture must leave that global state as it found it. Images from
// newCCImage belong to the test, which releases them.
class CCRenderTextureTest : public SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the code would go on to use the director after a failed set-up.
        if (HasFatalFailure())
            return;
        director->setProjection(kCCDirectorProjection2D);
    }

    static GLint boundFramebuffer()
    {
        GLint name = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
        return name;
    }

    // The pixel (x, y) of an image, top row 0.
    static GLPixel at(CCImage* image, int x, int y)
    {
        // Rows follow each other without padding at four bytes a pixel: (9, 45) in an image 100
        // wide starts at byte (45 * 100 + 9) * 4 = 18036. There is no range check, so x and y must
        // lie inside the image.
        const unsigned char* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * 4;
        return GLPixel{p[0], p[1], p[2], p[3]};
    }

    // Visits an opaque box of the colour at (x, y), w x h points.
    static void drawBox(ccColor4B color, float x, float y, float w, float h)
    {
        // visit() draws at once into whichever framebuffer is bound, so the call must stand
        // between begin and end to reach a render texture.
        CCLayerColor* box = CCLayerColor::create(color, w, h);
        box->setPosition(CCPoint(x, y));
        box->visit();
    }
};

TEST_F(CCRenderTextureTest, DrawingBetweenBeginAndEndLandsInTheTexture)
{
    CCRenderTexture* rt = CCRenderTexture::create(100, 50);
    ASSERT_NE(rt, nullptr);
    CCTexture2D* texture = rt->getSprite()->getTexture();
    EXPECT_EQ(texture->getPixelsWide(), 100u);
    EXPECT_EQ(texture->getPixelsHigh(), 50u);
    EXPECT_TRUE(texture->getContentSizeInPixels().equals(CCSize(100, 50)));
    EXPECT_FLOAT_EQ(rt->getSprite()->getScaleY(), -1.f);
    EXPECT_EQ(rt->getChildrenCount(), 1u);

    rt->begin();
    drawBox(ccc4(255, 0, 0, 255), 0, 0, 10, 5);
    rt->end();

    CCImage* image = rt->newCCImage(true);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->getWidth(), 100);
    ASSERT_EQ(image->getHeight(), 50);
    // Top-down: the box is in the last five rows, the left ten columns.
    EXPECT_EQ(at(image, 0, 49), (GLPixel{255, 0, 0, 255}));
    // A box 5 high fills GL rows 0 to 4, which the flip turns into rows 49 to 45. This is its top
    // right pixel; the next two checks step one pixel right and one up.
    EXPECT_EQ(at(image, 9, 45), (GLPixel{255, 0, 0, 255}));
    EXPECT_EQ(at(image, 10, 45), (GLPixel{0, 0, 0, 0}));
    EXPECT_EQ(at(image, 9, 44), (GLPixel{0, 0, 0, 0}));
    EXPECT_EQ(at(image, 0, 0), (GLPixel{0, 0, 0, 0}));
    image->release();

    // Without the flip the rows stay bottom-up.
    image = rt->newCCImage(false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(at(image, 0, 0), (GLPixel{255, 0, 0, 255}));
    EXPECT_EQ(at(image, 0, 49), (GLPixel{0, 0, 0, 0}));
    image->release();
}

TEST_F(CCRenderTextureTest, ClearKeepsTheGLClearValues)
{
    CCRenderTexture* rt = CCRenderTexture::create(8, 8);
    ASSERT_NE(rt, nullptr);
    // Apart from alpha, these values differ from GL's defaults and from those passed to the clears
    // below, so neither a reset nor a leftover value can pass for a restored one.
    glClearColor(0.25f, 0.5f, 0.75f, 1.f);
    glClearDepth(0.5);
    glClearStencil(3);
    rt->clear(1, 0, 0, 1);
    rt->beginWithClearDepthStencil(0, 1, 0, 1, 0.25f, 7);
    rt->end();

    GLfloat color[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
    EXPECT_FLOAT_EQ(color[0], 0.25f);
    EXPECT_FLOAT_EQ(color[1], 0.5f);
    EXPECT_FLOAT_EQ(color[2], 0.75f);
    EXPECT_FLOAT_EQ(color[3], 1.f);
    GLfloat depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_FLOAT_EQ(depth, 0.5f);
    GLint stencil = 0;
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencil);
    EXPECT_EQ(stencil, 3);

    CCImage* image = rt->newCCImage(true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(at(image, 3, 3), (GLPixel{0, 255, 0, 255})) << "the last clear's colour";
    image->release();

    // The float is cut to an integer, not rounded: 2.7 gives 2.
    rt->setClearStencil(2.7f);
    EXPECT_EQ(rt->getClearStencil(), 2);
}

TEST_F(CCRenderTextureTest, EndRebindsTheFramebufferBoundBeforeNestedToo)
{
    const GLint harness = boundFramebuffer();
    ASSERT_NE(harness, 0) << "the harness draws into its own framebuffer";
    CCRenderTexture* outer = CCRenderTexture::create(16, 16);
    CCRenderTexture* inner = CCRenderTexture::create(16, 16);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(boundFramebuffer(), harness) << "creation gives the binding back";

    // The binding must go harness, outer, inner, outer, harness: each end() returns to what its
    // own begin() found, not straight to the harness.
    outer->begin();
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(outer->getFramebuffer()));
    inner->begin();
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(inner->getFramebuffer()));
    drawBox(ccc4(0, 0, 255, 255), 0, 0, 16, 16);
    inner->end();
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(outer->getFramebuffer()));
    // Outer gets its box only after inner has ended, so yellow at (8, 8) shows that drawing really
    // goes to outer again.
    drawBox(ccc4(255, 255, 0, 255), 0, 0, 16, 16);
    outer->end();
    EXPECT_EQ(boundFramebuffer(), harness);

    CCImage* a = inner->newCCImage(true);
    CCImage* b = outer->newCCImage(true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(at(a, 8, 8), (GLPixel{0, 0, 255, 255}));
    EXPECT_EQ(at(b, 8, 8), (GLPixel{255, 255, 0, 255}));
    a->release();
    b->release();
    EXPECT_EQ(boundFramebuffer(), harness);
}

TEST_F(CCRenderTextureTest, AutoDrawAccumulatesAndTheSpriteLagsOneFrame)
{
    // A window-sized render texture centred on the window shows its texture
    // on the framebuffer pixel for pixel.
    CCRenderTexture* rt = CCRenderTexture::create(64, 64);
    ASSERT_NE(rt, nullptr);
    rt->setPosition(CCPoint(32, 32));
    rt->setAutoDraw(true);
    // With no flags the texture is not cleared between frames, so boxes pile up in it.
    rt->setClearFlags(0);
    CCLayerColor* box = CCLayerColor::create(ccc4(255, 0, 0, 255), 8, 8);
    rt->addChild(box);

    // Frame 1: the sprite shows the empty texture; the box goes in after.
    drawNode(rt);
    EXPECT_EQ(gl->pixel(4, 4), (GLPixel{0, 0, 0, 255}));

    // Frame 2: the box of frame 1 shows; the box moved to x 16 does not yet.
    box->setPosition(CCPoint(16, 0));
    drawNode(rt);
    EXPECT_EQ(gl->pixel(4, 4), (GLPixel{255, 0, 0, 255}));
    EXPECT_EQ(gl->pixel(20, 4), (GLPixel{0, 0, 0, 255}));

    // Frame 3: both boxes, since nothing clears the texture.
    drawNode(rt);
    EXPECT_EQ(gl->pixel(4, 4), (GLPixel{255, 0, 0, 255}));
    EXPECT_EQ(gl->pixel(20, 4), (GLPixel{255, 0, 0, 255}));

    // With a colour clear the old box goes.
    rt->setClearFlags(GL_COLOR_BUFFER_BIT);
    rt->setClearColor(ccc4f(0, 0, 0, 0));
    // Two frames are needed: the first still shows the old texture and only then clears and
    // refills it, the second shows the refilled one.
    drawNode(rt);
    drawNode(rt);
    EXPECT_EQ(gl->pixel(4, 4), (GLPixel{0, 0, 0, 255}));
    EXPECT_EQ(gl->pixel(20, 4), (GLPixel{255, 0, 0, 255}));
}

TEST_F(CCRenderTextureTest, SavedFilesDecodeToTheSameOpaquePixels)
{
    CCRenderTexture* rt = CCRenderTexture::create(20, 10);
    ASSERT_NE(rt, nullptr);
    // As bytes the background is 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153. Full alpha
    // lets a file without an alpha channel match one that has it.
    rt->beginWithClear(0.2f, 0.4f, 0.6f, 1.f);
    drawBox(ccc4(255, 0, 0, 255), 0, 0, 5, 5);
    rt->end();

    ASSERT_TRUE(rt->saveToFile("rgb.png", 1));
    // saveToFile puts a bare name under the writable path, while saveToFileDefault is given the
    // full path.
    const std::string rgbPath = CCFileUtils::sharedFileUtils()->getWritablePath() + "rgb.png";
    const std::string rgbaPath = m_dir + "rgba.png";
    ASSERT_TRUE(rt->saveToFileDefault(rgbaPath.c_str()));

    CCImage* rgb = new CCImage();
    CCImage* rgba = new CCImage();
    ASSERT_TRUE(rgb->initWithImageFile(rgbPath.c_str()));
    ASSERT_TRUE(rgba->initWithImageFile(rgbaPath.c_str()));
    ASSERT_EQ(rgb->getWidth(), 20);
    ASSERT_EQ(rgb->getHeight(), 10);
    ASSERT_EQ(rgba->getWidth(), 20);
    ASSERT_EQ(rgba->getHeight(), 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(at(rgb, x, y), at(rgba, x, y)) << x << ", " << y;
            ASSERT_EQ(at(rgb, x, y).a, 255);
        }
    }
    EXPECT_EQ(at(rgb, 0, 9), (GLPixel{255, 0, 0, 255})) << "the box at the bottom left";
    EXPECT_EQ(at(rgb, 19, 0), (GLPixel{51, 102, 153, 255}));
    rgb->release();
    rgba->release();

    // A save that cannot be written leaves no file.
    EXPECT_FALSE(rt->saveToFileDefault((m_dir + "missing/x.png").c_str()));
    EXPECT_FALSE(std::filesystem::exists(m_dir + "missing"));
}

TEST_F(CCRenderTextureTest, RefusedSizesLeaveTheBindingsAlone)
{
    const int maxSize = CCConfiguration::sharedConfiguration()->getMaxTextureSize();
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    // A renderbuffer of the test's own is bound so that code resetting the binding to 0 is
    // noticed.
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    const GLint harness = boundFramebuffer();

    // Each bad value appears once as width and once as height beside a valid 10, so only that side
    // can cause the refusal.
    const int sizes[][2] = {{0, 10}, {10, 0}, {-1, 10}, {10, -1}, {maxSize + 1, 10}, {10, maxSize + 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        EXPECT_EQ(CCRenderTexture::create(size[0], size[1]), nullptr);
        EXPECT_EQ(boundFramebuffer(), harness);
        GLint rb = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &rb);
        EXPECT_EQ(rb, static_cast<GLint>(renderbuffer));
    }
    // A depth-stencil render texture keeps the bindings too.
    CCRenderTexture* rt = CCRenderTexture::createWithDepthStencil(8, 8, kCCTexture2DPixelFormat_RGBA8888,
                                                                  GL_DEPTH24_STENCIL8);
    ASSERT_NE(rt, nullptr);
    EXPECT_NE(rt->getDepthRenderbuffer(), 0u);
    EXPECT_EQ(boundFramebuffer(), harness);
    GLint rb = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &rb);
    EXPECT_EQ(rb, static_cast<GLint>(renderbuffer));
    // An incomplete framebuffer (a colour format as depth) is refused.
    EXPECT_EQ(CCRenderTexture::createWithDepthStencil(8, 8, kCCTexture2DPixelFormat_RGBA8888, GL_RGBA8), nullptr);
    // GL judges completeness on a bound framebuffer, so this refusal comes after the bindings have
    // changed and has to put them back.
    EXPECT_EQ(boundFramebuffer(), harness);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &rb);
    EXPECT_EQ(rb, static_cast<GLint>(renderbuffer));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &renderbuffer);
}

} // namespace
} // namespace engine2d::test
