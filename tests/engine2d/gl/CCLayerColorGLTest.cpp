// Colour and gradient layers on the headless GL context, one unit per pixel:
// the quad and its vertex colours, blending over what is below, gradients
// with and without compressed interpolation, opacity, and colour and
// opacity handed down by a cascading parent.
#include "gl/GLTestContext.h"

#include "layers_scenes/CCLayer.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"

#include <cmath>
#include <cstdlib>

namespace engine2d::test {
namespace {

constexpr int kW = GLTestContext::kWidth;
constexpr int kH = GLTestContext::kHeight;

// Sets up an orthographic projection as large as the buffer with the origin at the lower left, so
// that layer coordinates can be read back as pixel coordinates. The tests look first at the vertex
// data of a layer and then, where it matters, at the drawn result.
class LayerColorGLTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // The base SetUp returns normally to here even when one of its fatal assertions failed;
        // going on would use a context that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        director = CCDirector::sharedDirector();
        // Layers created without a size take the window size, so it has to match the buffer for
        // the tests of the defaults.
        director->setWinSize(CCSize(kW, kH));
        kmMat4 ortho;
        // The depth range reaches to both sides of 0, where the flat layers lie, so none of them
        // is clipped.
        kmMat4OrthographicProjection(&ortho, 0, kW, 0, kH, -1024, 1024);
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadMatrix(&ortho);
        // Leaves the model-view matrix current and at identity, so that transforms applied during
        // drawing do not end up in the projection.
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        // The projection was replaced directly on the matrix stack, so the rendering side has to
        // be told that it changed.
        ccSetProjectionMatrixDirty();
        ccDrawCallCount = 0;
    }
    void TearDown() override
    {
        // Null when SetUp stopped early. Otherwise the director is released before the base class
        // tears down its own part.
        if (director) {
            director->release();
        }
        GLTest::TearDown();
    }

    CCDirector* director = nullptr;
};

// Compares vertex colours, which are floats from 0 to 1. The small tolerance absorbs the rounding
// of quotients such as 128 / 255.
void expectColor(const ccColor4F& got, float r, float g, float b, float a, const std::string& what)
{
    EXPECT_NEAR(got.r, r, 1e-5f) << what;
    EXPECT_NEAR(got.g, g, 1e-5f) << what;
    EXPECT_NEAR(got.b, b, 1e-5f) << what;
    EXPECT_NEAR(got.a, a, 1e-5f) << what;
}

// Expected channels are given on the 0 to 255 scale but may be fractions. They are rounded before
// the comparison, so 127.4 with a tolerance of 1 accepts 126 to 128. All four channels share one
// expectation, which makes a failure print the complete pixel.
void expectPixelNear(const GLPixel& got, float r, float g, float b, float a, int tolerance, const std::string& what)
{
    auto near = [tolerance](int channel, float want) { return std::abs(channel - std::lround(want)) <= tolerance; };
    EXPECT_TRUE(near(got.r, r) && near(got.g, g) && near(got.b, b) && near(got.a, a))
        << what << ": got " << testing::PrintToString(got) << ", want about (" << r << ", " << g << ", " << b
        << ", " << a << ")";
}

TEST_F(LayerColorGLTest, AColourLayerIsAQuadOfItsSizeInItsColour)
{
    CCLayerColor* layer = CCLayerColor::create(ccc4(255, 0, 0, 128), 100, 50);
    ASSERT_NE(layer, nullptr);
    const ccVertex2F* v = layer->getSquareVertices();
    // The corners run bottom left, bottom right, top left, top right. Every index into vertices or
    // colours in this file follows that order: 0 and 1 are the bottom edge, 1 and 3 the right
    // edge.
    const float want[4][2] = {{0, 0}, {100, 0}, {0, 50}, {100, 50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, want[i][0]) << "vertex " << i;
        EXPECT_EQ(v[i].y, want[i][1]) << "vertex " << i;
        expectColor(layer->getSquareColors()[i], 1, 0, 0, 128 / 255.f, "corner " + std::to_string(i));
    }
    EXPECT_EQ(layer->getBlendFunc().src, static_cast<std::uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(layer->getBlendFunc().dst, static_cast<std::uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    // Compares addresses: the layer uses the shared program from the cache and not one of its own.
    EXPECT_EQ(layer->getShaderProgram(), CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor));
    EXPECT_EQ(layer->getContentSize().width, 100.f);

    layer->changeWidth(300);
    // Vertices 1 and 3 form the right edge, so a new width has to move both and leave their
    // heights alone.
    EXPECT_EQ(layer->getSquareVertices()[1].x, 300.f);
    EXPECT_EQ(layer->getSquareVertices()[3].x, 300.f);
    EXPECT_EQ(layer->getSquareVertices()[3].y, 50.f) << "the height is kept";
    EXPECT_EQ(layer->getContentSize().height, 50.f);
    layer->changeHeight(20);
    EXPECT_EQ(layer->getSquareVertices()[2].y, 20.f);
    EXPECT_EQ(layer->getSquareVertices()[3].x, 300.f) << "the width is kept";
    layer->changeWidthAndHeight(7, 8);
    // Vertex 3 is the only corner that holds both width and height, so it alone proves both
    // values.
    EXPECT_EQ(layer->getSquareVertices()[3].x, 7.f);
    EXPECT_EQ(layer->getSquareVertices()[3].y, 8.f);

    layer->setBlendFunc(ccBlendFunc{GL_ONE, GL_ZERO});
    EXPECT_EQ(layer->getBlendFunc().dst, static_cast<std::uint32_t>(GL_ZERO));
    // Reads the value through the interface as well, so code that knows the layer only as a
    // CCBlendProtocol sees the same blend function.
    CCBlendProtocol* blend = layer;
    EXPECT_EQ(blend->getBlendFunc().src, static_cast<std::uint32_t>(GL_ONE));
}

TEST_F(LayerColorGLTest, DefaultsCoverTheWindow)
{
    CCLayerColor* clear = CCLayerColor::create();
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->getContentSize().width, static_cast<float>(kW));
    EXPECT_EQ(clear->getContentSize().height, static_cast<float>(kH));
    // A plain colour layer starts out invisible, whereas the gradient below starts opaque.
    expectColor(clear->getSquareColors()[3], 0, 0, 0, 0, "transparent black");

    CCLayerColor* green = CCLayerColor::create(ccc4(0, 255, 0, 255));
    EXPECT_EQ(green->getSquareVertices()[3].x, static_cast<float>(kW));
    EXPECT_EQ(green->getSquareVertices()[3].y, static_cast<float>(kH));

    CCLayerGradient* gradient = CCLayerGradient::create();
    ASSERT_NE(gradient, nullptr);
    expectColor(gradient->getSquareColors()[0], 0, 0, 0, 1, "opaque black");
    // The default vector points down, so the start colour is at the top and the end colour at the
    // bottom; the gradient tests below depend on this.
    EXPECT_EQ(gradient->getVector().y, -1.f);
    EXPECT_TRUE(gradient->isCompressedInterpolation());
}

TEST_F(LayerColorGLTest, AHalfOpaqueRedLayerOverBlue)
{
    // Clears to opaque blue, so that the share of the background in the blended result can be
    // measured.
    gl->beginFrame(0, 0, 1, 1);
    CCLayerColor* layer = CCLayerColor::create(ccc4(255, 0, 0, 128), 32, 32);
    layer->visit();
    EXPECT_EQ(ccDrawCallCount, 1u);
    // Source over with the source alpha, on every channel (alpha too).
    const float a = 128 / 255.f;
    const GLPixel inside = gl->pixel(10, 10);
    expectPixelNear(inside, 255 * a, 0, 255 * (1 - a), 255 * (a * a + (1 - a)), 1, "inside");
    EXPECT_EQ(gl->pixel(40, 40), (GLPixel{0, 0, 255, 255})) << "outside the quad";

    // The frame is cleared again, since red left over from the first draw would hide whether the
    // second one adds anything.
    gl->beginFrame(0, 0, 1, 1);
    layer->setOpacity(0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(layer->getSquareColors()[i].a, 0.f);
    }
    layer->visit();
    EXPECT_EQ(gl->pixel(10, 10), (GLPixel{0, 0, 255, 255})) << "opacity 0 leaves the background";
}

TEST_F(LayerColorGLTest, ARedToBlueGradientWithAndWithoutCompressedInterpolation)
{
    CCLayerGradient* gradient = CCLayerGradient::create(ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 255));
    ASSERT_NE(gradient, nullptr);
    // Factor by which the fade is stretched when it is not compressed. It then spans more than the
    // layer's height, so the edges show mixed colours: the top has (1.414 + 1) / 2.828 = 0.854 of
    // the start colour. Compressed, the edges reach the pure colours.
    const float c = std::sqrt(2.0f);
    struct Case {
        bool compressed;
        float topRed; // share of the start colour at the top corners
    };
    const Case cases[] = {{true, 1.0f}, {false, (c + 1) / (2 * c)}};
    for (const Case& k : cases) {
        gradient->setCompressedInterpolation(k.compressed);
        const std::string what = k.compressed ? "compressed" : "not compressed";
        const ccColor4F* colors = gradient->getSquareColors();
        // The two shares add up to 1, so the bottom mirrors the top: 0.146 of red when not
        // compressed.
        const float bottomRed = 1 - k.topRed;
        expectColor(colors[0], bottomRed, 0, k.topRed, 1, what + " bottom left");
        expectColor(colors[1], bottomRed, 0, k.topRed, 1, what + " bottom right");
        expectColor(colors[2], k.topRed, 0, bottomRed, 1, what + " top left");
        expectColor(colors[3], k.topRed, 0, bottomRed, 1, what + " top right");

        // Corner pixels: the colour interpolated to the pixel centre.
        gl->beginFrame(0, 0, 0, 0);
        gradient->visit();
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kW - 1, 0}, std::pair{0, kH - 1},
                                   std::pair{kW - 1, kH - 1}}) {
            // A pixel is shaded at its centre, half a unit inside the layer, so even the corner
            // pixels are not quite the vertex colour. Only y enters, because the gradient is
            // vertical and both pixels of a row must agree.
            const float share = bottomRed + (k.topRed - bottomRed) * (y + 0.5f) / kH;
            expectPixelNear(gl->pixel(x, y), 255 * share, 0, 255 * (1 - share), 255, 1,
                            what + " pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        }
    }
    // Checks the formula in the table against a worked number, so that a slip in it cannot go
    // unnoticed.
    EXPECT_NEAR(cases[1].topRed, 0.854f, 1e-3f);
}

TEST_F(LayerColorGLTest, GradientOpacitiesVectorsAndSetters)
{
    CCLayerGradient* gradient = CCLayerGradient::create(ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 0));
    gradient->setOpacity(128);
    // The pointer is fetched once and read again after every setter below, so the setters have to
    // update the array in place.
    const ccColor4F* colors = gradient->getSquareColors();
    EXPECT_NEAR(colors[2].a, 128 / 255.f, 1e-5f) << "top: start opacity x layer opacity";
    EXPECT_NEAR(colors[3].a, 128 / 255.f, 1e-5f);
    EXPECT_EQ(colors[0].a, 0.f) << "bottom: end opacity 0";
    EXPECT_EQ(colors[1].a, 0.f);

    gradient->setOpacity(255);
    // A vector of length zero has no direction and cannot be normalised, so it must be handled as
    // a case of its own and not lead to a division by zero.
    gradient->setVector(CCPoint(0, 0));
    for (int i = 0; i < 4; ++i) {
        expectColor(colors[i], 1, 0, 0, 1, "no vector: the start colour everywhere, corner " + std::to_string(i));
    }

    // A diagonal vector, compressed: the corner against it is pure start,
    // the opposite one pure end.
    gradient->setVector(CCPoint(1, 1));
    expectColor(colors[0], 1, 0, 0, 1, "bottom left");
    expectColor(colors[3], 0, 0, 1, 0, "top right");
    // Halfway between the two ends, opacity included: the start has alpha 1 and the end alpha 0,
    // which gives 0.5.
    expectColor(colors[1], 0.5f, 0, 0.5f, 0.5f, "bottom right");

    gradient->setEndColor(ccc3(0, 255, 0));
    gradient->setEndOpacity(255);
    gradient->setStartColor(ccc3(0, 0, 0));
    // 51 / 255 is exactly 0.2, the alpha expected at the start corner below.
    gradient->setStartOpacity(51);
    EXPECT_EQ(gradient->getEndColor().g, 255);
    EXPECT_EQ(gradient->getStartColor().r, 0);
    EXPECT_EQ(gradient->getStartOpacity(), 51);
    EXPECT_EQ(gradient->getEndOpacity(), 255);
    // Colour and opacity of one end are set by separate calls, and the corner must show both,
    // whichever was set first.
    expectColor(colors[3], 0, 1, 0, 1, "top right after the setters");
    expectColor(colors[0], 0, 0, 0, 0.2f, "bottom left after the setters");
}

TEST_F(LayerColorGLTest, ACascadingParentsColourAndOpacityReachTheLayerAtOnce)
{
    CCLayerRGBA* parent = CCLayerRGBA::create();
    // Both switches have to be on before the parent's values change, as a parent without cascading
    // keeps them to itself.
    parent->setCascadeColorEnabled(true);
    parent->setCascadeOpacityEnabled(true);
    CCLayerColor* child = CCLayerColor::create(ccc4(255, 255, 255, 255), 32, 32);
    CCLayerGradient* gradient = CCLayerGradient::create(ccc4(255, 255, 255, 255), ccc4(0, 0, 0, 255));
    parent->addChild(child);
    parent->addChild(gradient);

    parent->setColor(ccc3(0, 255, 0));
    // Nothing is drawn between the setter and this check, so the parent must push its colour into
    // the vertex data itself. White times green gives green.
    expectColor(child->getSquareColors()[0], 0, 1, 0, 1, "parent colour");
    // Corner 3 is at the top, where the white start colour lies; the black end colour would stay
    // black under any tint and prove nothing.
    expectColor(gradient->getSquareColors()[3], 0, 1, 0, 1, "gradient start takes the parent colour");
    gl->beginFrame(0, 0, 0, 1);
    // Visits the child directly and not through the parent, so the colour must already be stored
    // in the child.
    child->visit();
    EXPECT_EQ(gl->pixel(10, 10), (GLPixel{0, 255, 0, 255})) << "drawn in the parent's colour";

    parent->setOpacity(51);
    // The colour set earlier has to survive the change of opacity: still green, now with alpha 51
    // / 255.
    expectColor(child->getSquareColors()[2], 0, 1, 0, 0.2f, "parent opacity");
    EXPECT_NEAR(gradient->getSquareColors()[3].a, 0.2f, 1e-5f);
    // The inherited factor goes only into the displayed value. If it were written into the layer's
    // own opacity, each further change of the parent would multiply it again.
    EXPECT_EQ(child->getOpacity(), 255) << "the layer's own opacity is unchanged";
}

} // namespace
} // namespace engine2d::test
