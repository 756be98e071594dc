// The drawing primitives on the headless GL context, one unit per pixel:
// what each primitive covers, the colour it draws with, point sizes, one
// draw call per primitive, and the shared program's release and re-fetch.
#include "gl/GLTestContext.h"

#include "../TestGLView.h"
#include "actions/CCPointArray.h"
#include "draw_nodes/CCDrawingPrimitives.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"

#include <vector>

namespace engine2d::test {
namespace {

// Draws each primitive into a freshly cleared blue frame, then judges it by the pixels read back
// and by the global draw call count. This colour must stay equal to the clear colour given to
// beginFrame, because a pixel counts as drawn when it differs from it. The fixture sets up a
// projection in which design units are pixels, so expected areas can be written as plain
// coordinates. Colour, point size, call count and the shared program live outside the fixture, so
// it resets them around the tests.
constexpr GLPixel kBackground{0, 0, 255, 255};

class DrawingPrimitivesGLTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A fatal failure in the base SetUp leaves that function alone, so this one has to stop by
        // itself. The director then stays null, which TearDown relies on.
        if (HasFatalFailure()) {
            return;
        }
        gl->beginFrame(0.f, 0.f, 1.f, 1.f);
        project2D();
        // No view is installed here, so the director's GL defaults do not
        // run: shader point sizes are switched on by hand.
        glEnable(GL_PROGRAM_POINT_SIZE);
        director = CCDirector::sharedDirector();
        // The drawing state is global: white, size 1 and a zero count give each test the same
        // start, whatever ran before.
        ccDrawColor4F(1, 1, 1, 1);
        ccPointSize(1);
        ccDrawCallCount = 0;
    }
    void TearDown() override
    {
        ccDrawFree();
        ccDrawColor4F(1, 1, 1, 1);
        // The director is null when SetUp stopped early or when a test has already ended the
        // director itself. Releasing it then would touch an object that was never fetched or is
        // already destroyed.
        if (director) {
            ccPointSize(1);
            director->release();
        }
        GLTest::TearDown();
    }

    CCDirector* director = nullptr;

    // One unit per pixel, origin at the bottom left.
    static void project2D()
    {
        kmMat4 ortho;
        // The planes lie at 0 and at the framebuffer size, so the centre of pixel (x, y) is the
        // point (x + 0.5, y + 0.5). Tests that draw thin lines use such half coordinates to hit
        // one row or column.
        kmMat4OrthographicProjection(&ortho, 0, GLTestContext::kWidth, 0, GLTestContext::kHeight, -1024, 1024);
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadMatrix(&ortho);
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        ccSetProjectionMatrixDirty();
    }

    // Pixels that differ from the background, as (x, y).
    std::vector<std::pair<int, int>> touched() const
    {
        const std::vector<std::uint8_t> pixels = gl->readPixels();
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < GLTestContext::kHeight; ++y) {
            for (int x = 0; x < GLTestContext::kWidth; ++x) {
                // Four bytes per pixel, rows from the bottom up. With a width of 64, pixel (1, 2)
                // starts at byte (2 * 64 + 1) * 4 = 516.
                const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * GLTestContext::kWidth + x) * 4];
                if (GLPixel{p[0], p[1], p[2], p[3]} != kBackground) {
                    out.emplace_back(x, y);
                }
            }
        }
        return out;
    }
};

TEST_F(DrawingPrimitivesGLTest, ASolidRectangleIsExactInsideAndLeavesTheOutside)
{
    ccDrawSolidRect(CCPoint(8, 8), CCPoint(24, 20), ccc4f(1, 0, 0, 1));
    EXPECT_EQ(ccDrawCallCount, 1u) << "a solid rectangle is one draw call";
    const std::vector<std::uint8_t> pixels = gl->readPixels();
    int inside = 0;
    for (int y = 0; y < GLTestContext::kHeight; ++y) {
        for (int x = 0; x < GLTestContext::kWidth; ++x) {
            // The upper bounds are exclusive because coverage goes by pixel centres: x = 23 has
            // its centre at 23.5, inside the edge at 24, while x = 24 has its centre at 24.5,
            // outside.
            const bool in = x >= 8 && x < 24 && y >= 8 && y < 20;
            const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * GLTestContext::kWidth + x) * 4];
            const GLPixel got{p[0], p[1], p[2], p[3]};
            const GLPixel want = in ? GLPixel{255, 0, 0, 255} : kBackground;
            // An assertion, not an expectation, so that a misplaced rectangle reports its first
            // wrong pixel and not thousands of them.
            ASSERT_EQ(got, want) << "pixel (" << x << ", " << y << ")";
            inside += in;
        }
    }
    EXPECT_EQ(inside, 16 * 12);
}

TEST_F(DrawingPrimitivesGLTest, ALineAfterASolidPolygonKeepsTheEarlierColour)
{
    ccDrawColor4F(0, 1, 0, 1);
    const CCPoint triangle[] = {CCPoint(4, 4), CCPoint(30, 4), CCPoint(4, 30)};
    ccDrawSolidPoly(triangle, 3, ccc4f(1, 0, 0, 1));
    // The fill colour is an argument of the solid polygon and must not replace the current colour,
    // which is still the green set above.
    const ccColor4F current = ccDrawCurrentColor();
    EXPECT_EQ(current.r, 0.f);
    EXPECT_EQ(current.g, 1.f);
    // y = 50.5 is the centre of pixel row 50, so the line falls in that row and does not sit on
    // the border between two.
    ccDrawLine(CCPoint(2, 50.5f), CCPoint(62, 50.5f));
    EXPECT_EQ(gl->pixel(8, 8), (GLPixel{255, 0, 0, 255})) << "the polygon in its own colour";
    EXPECT_EQ(gl->pixel(32, 50), (GLPixel{0, 255, 0, 255})) << "the line in the colour set before";
    EXPECT_EQ(ccDrawCallCount, 2u);
}

TEST_F(DrawingPrimitivesGLTest, PointSizeFourDrawsAFourByFourBlock)
{
    ccDrawColor4B(255, 255, 0, 255);
    ccPointSize(4);
    // The point (32, 32) is a corner shared by four pixels, so a size of 4 reaches two pixels each
    // way: 30 to 33 on both axes, 16 pixels in all.
    ccDrawPoint(CCPoint(32, 32));
    const auto pixels = touched();
    ASSERT_EQ(pixels.size(), 16u);
    for (const auto& [x, y] : pixels) {
        EXPECT_TRUE(x >= 30 && x < 34 && y >= 30 && y < 34) << "(" << x << ", " << y << ")";
        EXPECT_EQ(gl->pixel(x, y), (GLPixel{255, 255, 0, 255}));
    }

    // Several points in one call, at the same size.
    gl->beginFrame(0.f, 0.f, 1.f, 1.f);
    const CCPoint points[] = {CCPoint(10, 10), CCPoint(50, 50)};
    // The call count is not reset with the frame: the single point above made one call and the two
    // points together add one more, which gives the 2 expected below.
    ccPointSize(2);
    ccDrawPoints(points, 2);
    EXPECT_EQ(touched().size(), 8u) << "two 2 x 2 blocks";
    EXPECT_EQ(ccDrawCallCount, 2u);
}

TEST_F(DrawingPrimitivesGLTest, EachPrimitiveIsOneDrawCallAndARectangleFour)
{
    CCPointArray* points = CCPointArray::create(3);
    points->addControlPoint(CCPoint(5, 5));
    points->addControlPoint(CCPoint(30, 50));
    points->addControlPoint(CCPoint(60, 10));
    const CCPoint poly[] = {CCPoint(10, 10), CCPoint(40, 12), CCPoint(20, 40)};
    // The draw member is a plain function pointer, so the lambdas in the table cannot capture. The
    // spline points and the polygon reach them as arguments instead.
    struct Case {
        const char* what;
        void (*draw)(CCPointArray*, const CCPoint*);
        unsigned int calls;
    };
    // An outlined rectangle costs four calls although a closed polygon costs one. The last row has
    // zero segments and must neither draw nor count a call.
    const Case cases[] = {
        {"rectangle", [](CCPointArray*, const CCPoint*) { ccDrawRect(CCPoint(4.5f, 4.5f), CCPoint(40.5f, 30.5f)); }, 4},
        {"solid rectangle",
         [](CCPointArray*, const CCPoint*) { ccDrawSolidRect(CCPoint(4, 4), CCPoint(40, 30), ccc4f(1, 1, 1, 1)); }, 1},
        {"line", [](CCPointArray*, const CCPoint*) { ccDrawLine(CCPoint(1, 1), CCPoint(60, 40)); }, 1},
        {"point", [](CCPointArray*, const CCPoint*) { ccDrawPoint(CCPoint(20, 20)); }, 1},
        {"open polygon", [](CCPointArray*, const CCPoint* p) { ccDrawPoly(p, 3, false); }, 1},
        {"closed polygon", [](CCPointArray*, const CCPoint* p) { ccDrawPoly(p, 3, true); }, 1},
        {"solid polygon", [](CCPointArray*, const CCPoint* p) { ccDrawSolidPoly(p, 3, ccc4f(1, 0, 1, 1)); }, 1},
        {"circle", [](CCPointArray*, const CCPoint*) { ccDrawCircle(CCPoint(32, 32), 20, 0, 24, true); }, 1},
        {"scaled circle",
         [](CCPointArray*, const CCPoint*) { ccDrawCircleScaled(CCPoint(32, 32), 20, 0, 24, false, 1.5f, 0.5f); }, 1},
        {"quadratic Bezier",
         [](CCPointArray*, const CCPoint*) { ccDrawQuadBezier(CCPoint(2, 2), CCPoint(32, 60), CCPoint(62, 2), 16); },
         1},
        {"cubic Bezier",
         [](CCPointArray*, const CCPoint*) {
             ccDrawCubicBezier(CCPoint(2, 2), CCPoint(10, 60), CCPoint(50, 60), CCPoint(62, 2), 16);
         },
         1},
        {"cardinal spline", [](CCPointArray* a, const CCPoint*) { ccDrawCardinalSpline(a, 0.0f, 32); }, 1},
        {"Catmull-Rom", [](CCPointArray* a, const CCPoint*) { ccDrawCatmullRom(a, 32); }, 1},
        {"no segments", [](CCPointArray*, const CCPoint*) { ccDrawCircle(CCPoint(32, 32), 20, 0, 0, true); }, 0},
    };
    for (const Case& c : cases) {
        // Frame and counter start afresh for each row, so one primitive's pixels or calls cannot
        // be credited to the next.
        gl->beginFrame(0.f, 0.f, 1.f, 1.f);
        ccDrawCallCount = 0;
        c.draw(points, poly);
        EXPECT_EQ(ccDrawCallCount, c.calls) << c.what;
        EXPECT_EQ(touched().empty(), c.calls == 0) << c.what << " draws something exactly when it makes a call";
    }
}

TEST_F(DrawingPrimitivesGLTest, AClosedPolygonDrawsItsClosingEdge)
{
    // The closing edge runs from (10.5, 50.5) down to (10.5, 10.5), through the centre of pixel
    // (10, 30). The other two edges stay clear of that pixel: one is in row 10, the other follows
    // x + y = 61.
    const CCPoint poly[] = {CCPoint(10.5f, 10.5f), CCPoint(50.5f, 10.5f), CCPoint(10.5f, 50.5f)};
    ccDrawPoly(poly, 3, false);
    EXPECT_EQ(gl->pixel(10, 30), kBackground) << "open: no edge back to the first point";
    EXPECT_EQ(gl->pixel(30, 10), (GLPixel{255, 255, 255, 255}));
    // Drawn over the open polygon without clearing, so the pixel that turns white can only come
    // from the closing edge.
    ccDrawPoly(poly, 3, true);
    EXPECT_EQ(gl->pixel(10, 30), (GLPixel{255, 255, 255, 255})) << "closed";
}

TEST_F(DrawingPrimitivesGLTest, CatmullRomIsTheCardinalSplineOfTensionOneHalf)
{
    CCPointArray* points = CCPointArray::create(4);
    points->addControlPoint(CCPoint(4, 4));
    points->addControlPoint(CCPoint(20, 60));
    points->addControlPoint(CCPoint(40, 4));
    points->addControlPoint(CCPoint(60, 60));
    ccDrawCatmullRom(points, 40);
    const std::vector<std::uint8_t> catmullRom = gl->readPixels();
    gl->beginFrame(0.f, 0.f, 1.f, 1.f);
    ccDrawCardinalSpline(points, 0.5f, 40);
    // The whole framebuffer is compared byte for byte, so both calls need the same points and the
    // same 40 segments.
    EXPECT_EQ(gl->readPixels(), catmullRom);
    gl->beginFrame(0.f, 0.f, 1.f, 1.f);
    // This third curve shows that the comparison above can fail at all, which two blank frames
    // would not.
    ccDrawCardinalSpline(points, -1.0f, 40);
    EXPECT_NE(gl->readPixels(), catmullRom) << "another tension draws another curve";
}

TEST_F(DrawingPrimitivesGLTest, FreeReleasesTheProgramAndTheNextPrimitiveFetchesItAgain)
{
    // Setting the colour and point size in SetUp does not fetch the program; ccDrawInit or a
    // primitive does.
    EXPECT_EQ(ccDrawProgram(), nullptr);
    ccDrawInit();
    CCGLProgram* first = ccDrawProgram();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_uColor));
    EXPECT_EQ(first->retainCount(), 2u) << "the cache's reference and ours";
    ccDrawFree();
    EXPECT_EQ(ccDrawProgram(), nullptr);
    // The pointer may still be read here because the cache keeps its own reference to the program.
    EXPECT_EQ(first->retainCount(), 1u);
    ccDrawFree(); // a second free is harmless

    // With a new shader cache the next primitive takes the new program.
    CCShaderCache::purgeSharedShaderCache();
    // OpenGL may give a new program the name of a deleted one. A remembered current program could
    // then match by accident, so the remembered state is dropped before drawing.
    ccGLInvalidateStateCache();
    project2D();
    ccDrawSolidRect(CCPoint(0, 0), CCPoint(8, 8), ccc4f(0, 1, 0, 1));
    EXPECT_EQ(ccDrawProgram(), CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_uColor));
    EXPECT_EQ(ccDrawProgram()->retainCount(), 2u);
    EXPECT_EQ(gl->pixel(4, 4), (GLPixel{0, 255, 0, 255}));
}

TEST_F(DrawingPrimitivesGLTest, InstallingAViewSwitchesOnShaderPointSizes)
{
    // SetUp switched this on by hand. It is switched off again so that the check below can succeed
    // only through the installation of the view.
    glDisable(GL_PROGRAM_POINT_SIZE);
    int ended = 0;
    director->setOpenGLView(new TestGLView(GLTestContext::kWidth, GLTestContext::kHeight, &ended));
    EXPECT_TRUE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
    // The purge destroys the director and the view.
    director->end();
    director->mainLoop();
    // Tells TearDown that the director is gone, so that it is not released a second time.
    director = nullptr;
    EXPECT_EQ(ended, 1);
}

} // namespace
} // namespace engine2d::test
