// A nested panel tree drawn by its layer on the headless GL context, one
// point per pixel: tinted panel backgrounds and widget fills land where the
// layout puts them, flipped with the layer's layout height, blended over
// each other as the director's default blending does.
#include "JexBorderPanel.h"
#include "JexGridPanel.h"
#include "JexLayer.h"
#include "JexTestSupport.h"
#include "JexToolPanel.h"

#include "gl/GLTestContext.h"

#include "draw_nodes/CCDrawingPrimitives.h"
#include "math/kmGLStack.h"
#include "math/kmMat4.h"
#include "shaders/ccGLStateCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace engine2d;
using engine2d::test::GLPixel;
using engine2d::test::GLTestContext;
using jextest::ProbeWidget;

namespace {

constexpr int kW = GLTestContext::kWidth;
constexpr int kH = GLTestContext::kHeight;
constexpr ccColor4F kClear{0.2f, 0.4f, 0.6f, 1.f};

// Premultiplied "over" (GL_ONE, GL_ONE_MINUS_SRC_ALPHA) on every channel,
// alpha included, clamped as the framebuffer stores it.
ccColor4F over(const ccColor4F& dst, const ccColor4F& src)
{
    auto mix = [&](float s, float d) { return std::clamp(s + d * (1.f - src.a), 0.f, 1.f); };
    return ccColor4F{mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), mix(src.a, dst.a)};
}

ccColor4F overAll(std::initializer_list<ccColor4F> layers)
{
    ccColor4F c = kClear;
    for (const ccColor4F& layer : layers) {
        c = over(c, layer);
    }
    return c;
}

class JexDrawGLTest : public engine2d::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        gl->beginFrame(kClear.r, kClear.g, kClear.b, kClear.a);
        director = engine2d::CCDirector::sharedDirector();
        director->setWinSize(CCSize(kW, kH));
        kmMat4 ortho;
        kmMat4OrthographicProjection(&ortho, 0, kW, 0, kH, -1024, 1024);
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadMatrix(&ortho);
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        engine2d::ccSetProjectionMatrixDirty();
        // The director's default blending.
        engine2d::ccGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    void TearDown() override
    {
        engine2d::ccDrawFree();
        if (director) {
            director->release();
        }
        GLTest::TearDown();
    }

    // The pixel under a widget-space point for a layout height, or none
    // when it falls outside the framebuffer.
    bool pixelAt(float wx, float wy, float layoutHeight, GLPixel* out) const
    {
        const int px = static_cast<int>(std::floor(wx));
        const int py = static_cast<int>(std::floor(layoutHeight - wy));
        if (px < 0 || px >= kW || py < 0 || py >= kH) {
            return false;
        }
        *out = gl->pixel(px, py);
        return true;
    }

    engine2d::CCDirector* director = nullptr;
};

void expectNear(const GLPixel& got, const ccColor4F& want, const std::string& what)
{
    auto near = [](int channel, float w) { return std::abs(channel - static_cast<int>(std::lround(w * 255.f))) <= 1; };
    EXPECT_TRUE(near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b) && near(got.a, want.a))
        << what << ": got " << testing::PrintToString(got) << ", want about (" << want.r * 255 << ", "
        << want.g * 255 << ", " << want.b * 255 << ", " << want.a * 255 << ")";
}

TEST_F(JexDrawGLTest, ANestedPanelTreeDrawsItsRectanglesFlippedWithTheLayoutHeight)
{
    // Panel colours are intensity / divisor per channel with the intensity
    // as alpha; widget colours are drawn as given.
    const ccColor4F rootColor{0.5f, 0.25f, 0.125f, 0.5f};
    const ccColor4F topColor{1.f, 0.001f, 0.001f, 1.f};
    const ccColor4F leftColor{0.8f / 1000.f, 0.8f, 0.8f / 1000.f, 0.8f};
    const ccColor4F green{0.f, 1.f, 0.f, 1.f};
    const ccColor4F yellow{1.f, 1.f, 0.f, 1.f};
    const ccColor4F magenta{1.f, 0.f, 1.f, 1.f};
    const ccColor4F halfBlue{0.f, 0.f, 0.5f, 0.5f};

    for (float layoutHeight : {64.f, 48.f}) {
        SCOPED_TRACE("layout height " + std::to_string(layoutHeight));
        gl->beginFrame(kClear.r, kClear.g, kClear.b, kClear.a);
        JexLayer* layer = new JexLayer(CCSize(kW, layoutHeight));
        ASSERT_TRUE(layer->init());

        // Root (0, 0, 64, 64): a red tool row on top 16 high, a green grid on
        // the left 20 wide, and in the centre a bare border panel with insets
        // of 4 around a half-blue widget.
        JexBorderPanel root;
        root.setBorderIntensity(0.5f);
        root.setBorderColorDivisors(1, 2, 4, 0);
        layer->setRootPanel(&root);
        JexToolPanel top;
        top.setPreferredSize(0, 16);
        top.setBorderIntensity(1.f);
        top.setBorderColorDivisors(1, 1000, 1000, 0);
        root.addComponent(&top, JexBorderPanel::kPlaceTop);
        JexGridPanel left;
        left.setPreferredSize(20, 0);
        left.setBorderIntensity(0.8f);
        left.setBorderColorDivisors(1000, 1, 1000, 0);
        root.addComponent(&left, JexBorderPanel::kPlaceLeft);
        JexBorderPanel centre;
        root.addComponent(&centre, JexBorderPanel::kPlaceCenter);
        centre.setInsets(4, 4, 4, 4);

        ProbeWidget button(8, 8);
        button.color = green;
        top.addComponent(&button);
        left.setColumns(2);
        ProbeWidget cell1(10, 10);
        cell1.color = yellow;
        ProbeWidget cell2(6, 6);
        cell2.color = magenta;
        left.addComponent(&cell1);
        left.addComponent(&cell2);
        ProbeWidget inner(1, 1);
        inner.color = halfBlue;
        centre.addComponent(&inner, JexBorderPanel::kPlaceAll);

        // Where the layout put them, in widget space.
        ASSERT_TRUE(top.getBounds().equals(engine2d::CCRect(20, 0, 44, 16)));
        ASSERT_TRUE(button.getBounds().equals(engine2d::CCRect(38, 0, 8, 16)));
        ASSERT_TRUE(left.getBounds().equals(engine2d::CCRect(0, 0, 20, 64)));
        ASSERT_TRUE(cell2.getBounds().equals(engine2d::CCRect(10, 0, 6, 10)));
        ASSERT_TRUE(inner.getBounds().equals(engine2d::CCRect(24, 20, 36, 40)));

        engine2d::ccDrawCallCount = 0;
        layer->visit();
        EXPECT_EQ(engine2d::ccDrawCallCount, 7u) << "three panel backgrounds and four widget fills";

        struct Sample {
            const char* what;
            float x, y;
            ccColor4F want;
        };
        const std::vector<Sample> samples = {
            {"root only", 22, 62, overAll({rootColor})},
            {"top row", 25, 8, overAll({rootColor, topColor})},
            {"button on the top row", 42, 8, overAll({rootColor, topColor, green})},
            {"grid", 5, 40, overAll({rootColor, leftColor})},
            {"first grid cell", 5, 5, overAll({rootColor, leftColor, yellow})},
            {"second grid cell", 13, 5, overAll({rootColor, leftColor, magenta})},
            {"right of the second cell", 18, 5, overAll({rootColor, leftColor})},
            {"centre widget", 40, 40, overAll({rootColor, halfBlue})},
            {"centre inset", 62, 30, overAll({rootColor})},
        };
        for (const Sample& s : samples) {
            GLPixel p;
            if (pixelAt(s.x, s.y, layoutHeight, &p)) {
                expectNear(p, s.want, s.what);
            }
        }
        // Above the layout height nothing is drawn: the tree ends there.
        for (int row = static_cast<int>(layoutHeight); row < kH; ++row) {
            for (int x : {1, 30, 63}) {
                expectNear(gl->pixel(x, row), kClear, "above the tree, row " + std::to_string(row));
            }
        }
        layer->release();
    }
}

TEST_F(JexDrawGLTest, AHiddenRootDrawsNothing)
{
    JexLayer* layer = new JexLayer(CCSize(kW, kH));
    ASSERT_TRUE(layer->init());
    JexBorderPanel root;
    root.setBorderIntensity(1.f);
    layer->setRootPanel(&root);
    root.setVisible(false);
    engine2d::ccDrawCallCount = 0;
    layer->visit();
    EXPECT_EQ(engine2d::ccDrawCallCount, 0u);
    expectNear(gl->pixel(32, 32), kClear, "hidden root");
    root.setVisible(true);
    layer->visit();
    EXPECT_EQ(engine2d::ccDrawCallCount, 1u);
    const ccColor4F grey = root.getBorderColor();
    expectNear(gl->pixel(32, 32), over(kClear, grey), "shown root, default divisors");
    layer->release();
}

} // namespace
