// The widget layer in a running engine on the headless host: left-button
// presses, drags and releases injected through the GL view reach a widget
// through the touch dispatcher, the layer and the panels, the frame shows
// the tree, and a lost pointer grab between press and release clicks
// nothing.
#include "JexBorderPanel.h"
#include "JexLayer.h"
#include "JexTestSupport.h"
#include "JexToolPanel.h"

#include "EngineTestSupport.h"

#include "CCDirector.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/CCApplication.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"
#include "shaders/ccGLStateCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace engine2d;
using jextest::Log;
using jextest::ProbeWidget;

namespace {

constexpr int kSize = 64;

// A 64 x 64 scene holding one widget layer: a tool row 20 high across the
// top (dark grey) with a red 16-point widget in its middle, x 24 to 40.
class WidgetApplication : public CCApplication {
public:
    explicit WidgetApplication(Log* log) : widget(16, 16, log, "w")
    {
        widget.logOperations = false;
        widget.color = ccColor4F{1.f, 0.f, 0.f, 1.f};
        row.setPreferredSize(0, 20);
        row.setBorderIntensity(1.f);
        row.setBorderColorDivisors(4, 4, 4, 0);
    }

    bool applicationDidFinishLaunching() override
    {
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        CCEGLView::sharedOpenGLView()->setDesignResolutionSize(kSize, kSize, kResolutionShowAll);
        director->setProjection(kCCDirectorProjection2D);
        director->setAnimationInterval(1.0 / 60);
        CCScene* scene = CCScene::create();
        layer = new JexLayer(CCSize(kSize, kSize));
        layer->init();
        layer->setTouchEnabled(true);
        layer->setRootPanel(&root);
        root.addComponent(&row, JexBorderPanel::kPlaceTop);
        row.addComponent(&widget);
        scene->addChild(layer);
        layer->release();
        director->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    JexLayer* layer = nullptr;
    JexBorderPanel root;
    JexToolPanel row;
    ProbeWidget widget;
};

// Ends the engine (the purge runs in the next tick) while the view and the
// widget tree still exist: declared after them in a test.
class EngineRun {
public:
    explicit EngineRun(CCHeadlessHost* host) : m_host(host) {}
    ~EngineRun()
    {
        CCDirector::sharedDirector()->end();
        m_host->tick();
    }

private:
    CCHeadlessHost* m_host;
};

class JexHeadlessInputTest : public engine2d::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(host.create(kSize, kSize, &error)) << "headless host: " << error;
        CCDirectorCaller::setHost(&host);
        ccGLInvalidateStateCache();
    }
    void TearDown() override
    {
        CCDirectorCaller::setHost(nullptr);
        EngineTest::TearDown();
    }

    CCHeadlessHost host;
    Log log;
};

TEST_F(JexHeadlessInputTest, MouseInputReachesAWidgetAndTheFrameShowsTheTree)
{
    EAGLView view(&host, kSize, kSize);
    WidgetApplication app(&log);
    EngineRun run(&host);
    EXPECT_EQ(app.run(), 0);
    ASSERT_TRUE(host.tick());
    ASSERT_TRUE(host.tick());
    ASSERT_NE(app.layer, nullptr);
    EXPECT_TRUE(app.layer->isRunning());

    // Press on the widget, drag within it and release: a click.
    view.mouseDown(30.f, 5.f);
    view.mouseDragged(33.5f, 6.f);
    view.mouseUp(34.9f, 7.8f);
    EXPECT_EQ(log, (Log{"w:pressed(30,5)", "w:pressed(33.5,6)", "w:finished(34,7)", "w:finished(34,7)",
                        "w:clicked(34,7)", "w:released(34,7)", "w:finished(34,7)"}));
    EXPECT_FALSE(app.widget.isPressed());

    // A press beside the widget released on it: a release, no click.
    log.clear();
    view.mouseDown(10.f, 5.f);
    view.mouseUp(30.f, 5.f);
    EXPECT_EQ(log, (Log{"w:finished(30,5)", "w:finished(30,5)", "w:released(30,5)", "w:finished(30,5)"}));

    // The frame: the widget's red over the grey row over the clear colour,
    // y flipped (widget y 5 is near the top of the frame).
    ASSERT_TRUE(host.tick());
    const std::vector<std::uint8_t> pixels = host.readPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize) * kSize * 4);
    auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * kSize + x) * 4]; };
    EXPECT_EQ(at(32, 58)[0], 255) << "the widget, top of the frame";
    EXPECT_EQ(at(32, 58)[1], 0);
    EXPECT_NEAR(at(10, 58)[0], 64, 1) << "the row: a quarter grey";
    EXPECT_NEAR(at(10, 58)[1], 64, 1);
    EXPECT_EQ(at(32, 20)[0], 0) << "below the row: the clear colour";
    EXPECT_EQ(at(32, 20)[1], 0);
}

TEST_F(JexHeadlessInputTest, ALostGrabBetweenPressAndReleaseClicksNothing)
{
    EAGLView view(&host, kSize, kSize);
    WidgetApplication app(&log);
    EngineRun run(&host);
    EXPECT_EQ(app.run(), 0);
    ASSERT_TRUE(host.tick());
    ASSERT_TRUE(host.tick());

    view.mouseDown(30.f, 5.f);
    EXPECT_TRUE(app.widget.isPressed());
    view.grabLost();
    view.mouseUp(30.f, 5.f);
    EXPECT_EQ(log, (Log{"w:pressed(30,5)", "w:finished(30,5)"})) << "the cancel finishes; the late release is dropped";
    EXPECT_FALSE(app.widget.isPressed());

    // A press whose release never came is cancelled by the next press.
    log.clear();
    view.mouseDown(31.f, 6.f);
    view.mouseDown(10.f, 6.f);
    view.mouseUp(32.f, 6.f);
    for (const std::string& e : log) {
        EXPECT_EQ(e.find("clicked"), std::string::npos) << e;
    }
    EXPECT_EQ(log.front(), "w:pressed(31,6)");
    EXPECT_EQ(log.back(), "w:finished(32,6)");
}

} // namespace
