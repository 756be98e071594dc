// The Linux platform layer on the headless host: the application starts the
// engine and its main-loop timer, hand-ticked frames draw a scene into the
// view's framebuffer, injected mouse input reaches a layer as touches, a
// lost release does not block later presses, and a purge inside a tick
// leaves the view usable until the tick returns.
#include "EngineTestSupport.h"
#include "cocoa/CCSet.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "platform/linux/CCApplication.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/CCWindow.h"
#include "platform/linux/EAGLView.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "touch_dispatcher/CCTouch.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

// The headless host's tests draw through Mesa, whose drivers are loaded
// with dlopen and keep thread-local data there. The sanitizer's record of
// such blocks, kept by watching __tls_get_addr, can hold a stale range by the
// time the leak check runs at exit, and the check then crashes in its own
// tracer whatever the test did (the director's statistics make textures on
// this host). Left unwatched, those blocks are simply not scanned.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace engine2d::test {
namespace {

// A layer that draws its content area in one colour and records the
// touches it receives as (kind, id, view x, view y).
class QuadLayer : public CCLayer {
public:
    struct Seen {
        char kind;
        int id;
        float x, y;
    };
    static QuadLayer* create()
    {
        auto* layer = new QuadLayer();
        layer->init();
        layer->setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_uColor));
        layer->autorelease();
        return layer;
    }
    void draw() override
    {
        CCGLProgram* program = getShaderProgram();
        program->use();
        program->setUniformsForBuiltins();
        const GLfloat color[4] = {0.f, 0.f, 1.f, 1.f};
        program->setUniformLocationWith4fv(program->getUniformLocationForName("u_color"), color, 1);
        const GLfloat vertices[] = {8, 8, 24, 8, 8, 24, 24, 24};
        ccGLEnableVertexAttribs(ccAttribFlagPosition);
        glVertexAttribPointer(ccAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    void record(char kind, CCSet* touches)
    {
        auto* touch = static_cast<CCTouch*>(touches->anyObject());
        const CCPoint p = touch->getLocationInView();
        seen.push_back({kind, touch->getID(), p.x, p.y});
    }
    void ccTouchesBegan(CCSet* t, CCEvent*) override { record('b', t); }
    void ccTouchesMoved(CCSet* t, CCEvent*) override { record('m', t); }
    void ccTouchesEnded(CCSet* t, CCEvent*) override { record('e', t); }
    void ccTouchesCancelled(CCSet* t, CCEvent*) override { record('c', t); }
    std::vector<Seen> seen;
};

class TestApplication : public CCApplication {
public:
    bool applicationDidFinishLaunching() override
    {
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        CCEGLView::sharedOpenGLView()->setDesignResolutionSize(32.f, 32.f, kResolutionNoBorder);
        director->setAnimationInterval(1.0 / 60);
        CCScene* scene = CCScene::create();
        layer = QuadLayer::create();
        layer->setTouchEnabled(true);
        scene->addChild(layer);
        director->runWithScene(scene);
        return launch;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    bool launch = true;
    QuadLayer* layer = nullptr;
};

class PlatformLinuxTest : public EngineTest {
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
        CCDirectorCaller::setHost(nullptr);
        EngineTest::TearDown();
    }
    CCHeadlessHost host;
};

TEST_F(PlatformLinuxTest, TicksDrawTouchesArriveAndAPurgeInATickIsSafe)
{
    EAGLView view(&host, 64, 64);
    TestApplication app;
    ASSERT_EQ(CCApplication::sharedApplication(), &app);
    EXPECT_EQ(app.run(), 0);
    EXPECT_DOUBLE_EQ(host.timerPeriod(), static_cast<double>(1.0f / 60.0f)) << "one timer, one tick";

    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(host.tick());
    }
    CCDirector* director = CCDirector::sharedDirector();
    EXPECT_EQ(director->getTotalFrames(), 4u);
    EXPECT_EQ(host.flushes(), 4);

    // Press, drag, release at frame pixels (top-left origin); the design is
    // half the frame.
    view.mouseDown(8.f, 16.f);
    view.mouseDragged(20.f, 30.f);
    view.mouseUp(20.f, 30.f);
    // A press whose release never comes, then another press: the first is
    // cancelled and the second still arrives. A lost grab cancels too.
    view.mouseDown(40.f, 40.f);
    view.mouseDown(44.f, 44.f);
    view.grabLost();
    view.mouseDown(10.f, 10.f);
    view.mouseUp(10.f, 10.f);
    // Right-button and key events are queued, not touches.
    view.queueEvent(CCPlatformEvent{}, CCEventSelector::rightMouseDown);
    EXPECT_EQ(CCEventDispatcher::sharedDispatcher()->queuedEventCount(), 1);

    // Every press takes the first touch slot (id 0) again: the cancelled
    // presses freed theirs.
    const std::vector<QuadLayer::Seen> expected = {
        {'b', 0, 4, 8},   {'m', 0, 10, 15}, {'e', 0, 10, 15}, {'b', 0, 20, 20}, {'c', 0, 20, 20},
        {'b', 0, 22, 22}, {'c', 0, 22, 22}, {'b', 0, 5, 5},   {'e', 0, 5, 5},
    };
    ASSERT_EQ(app.layer->seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(app.layer->seen[i].kind, expected[i].kind);
        EXPECT_EQ(app.layer->seen[i].id, expected[i].id);
        EXPECT_FLOAT_EQ(app.layer->seen[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(app.layer->seen[i].y, expected[i].y);
    }

    ASSERT_TRUE(host.tick());
    EXPECT_EQ(CCEventDispatcher::sharedDispatcher()->queuedEventCount(), 0) << "the tick delivers queued events";

    // The quad covers design 8..24, frame pixels 16..47; the rest is black.
    const std::vector<std::uint8_t> pixels = host.readPixels();
    auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * 64 + x) * 4]; };
    EXPECT_EQ(at(32, 32)[2], 255);
    EXPECT_EQ(at(32, 32)[0], 0);
    EXPECT_EQ(at(4, 4)[2], 0);
    EXPECT_EQ(at(60, 60)[2], 0);

    // A purge inside a tick: the view leaves its window, the timer ends,
    // and the tick still presents and delivers without touching freed
    // objects.
    view.queueEvent(CCPlatformEvent{}, CCEventSelector::keyDown);
    const int flushes = host.flushes();
    director->end();
    ASSERT_TRUE(host.tick());
    EXPECT_EQ(host.flushes(), flushes + 1);
    EXPECT_EQ(host.viewRemovals(), 1);
    EXPECT_EQ(CCEventDispatcher::sharedDispatcher()->queuedEventCount(), 0);
    EXPECT_FALSE(CCEGLView::hasSharedOpenGLView());
    EXPECT_FALSE(CCDirectorCaller::hasSharedDirectorCaller());
    EXPECT_EQ(host.timerPeriod(), 0.0);
    EXPECT_FALSE(host.tick()) << "no timer after the purge";
    EXPECT_EQ(EAGLView::sharedEGLView(), &view);
}

TEST_F(PlatformLinuxTest, ARefusingDelegateStartsNoTimer)
{
    EAGLView view(&host, 64, 64);
    TestApplication app;
    app.launch = false;
    EXPECT_EQ(app.run(), 0);
    // The director's own start still set the timer; run() added nothing,
    // and the scene still purges cleanly.
    CCDirector::sharedDirector()->end();
    EXPECT_TRUE(host.tick());
    EXPECT_FALSE(host.tick());
}

// A layer that counts the back key.
class BackKeyCounter : public CCLayer {
public:
    static BackKeyCounter* create()
    {
        auto* layer = new BackKeyCounter();
        layer->init();
        layer->autorelease();
        return layer;
    }
    void keyBackClicked() override { ++backs; }
    int backs = 0;
};

// Escape leaves full screen first; otherwise it is the engine's back key
// while the view shows, and nobody's while it is hidden. Other keys are
// never the window's.
TEST_F(PlatformLinuxTest, EscapeLeavesFullScreenOrIsTheBackKeyWhileTheViewShows)
{
    EAGLView view(&host, 64, 64);
    CCDirector* director = CCDirector::sharedDirector();
    director->setOpenGLView(CCEGLView::sharedOpenGLView());
    CCScene* scene = CCScene::create();
    BackKeyCounter* layer = BackKeyCounter::create();
    layer->setKeypadEnabled(true);
    scene->addChild(layer);
    director->runWithScene(scene);
    static_cast<CCDisplayLinkDirector*>(director)->mainLoop(); // the scene enters

    CCWindow window;
    EXPECT_FALSE(window.keyDown(CCWindow::kKeyEscape)) << "hidden, windowed: not handled";
    EXPECT_EQ(layer->backs, 0);
    view.setFullScreen(true);
    EXPECT_TRUE(view.isFullScreen());
    EXPECT_FALSE(window.keyDown('a', true));
    EXPECT_TRUE(view.isFullScreen());
    EXPECT_TRUE(window.keyDown(CCWindow::kKeyEscape, true));
    EXPECT_FALSE(view.isFullScreen());
    EXPECT_EQ(layer->backs, 0) << "leaving full screen is all Escape did";
    EXPECT_TRUE(window.keyDown(CCWindow::kKeyEscape, true));
    EXPECT_EQ(layer->backs, 1) << "shown: the back key";
    EXPECT_FALSE(window.keyDown('a', true));
    EXPECT_EQ(layer->backs, 1);

    director->end();
    static_cast<CCDisplayLinkDirector*>(director)->mainLoop();
    EXPECT_FALSE(CCEGLView::hasSharedOpenGLView());
}

// A layer of the design size recording where presses land, in view points.
class PressRecorder : public CCLayer {
public:
    static PressRecorder* create()
    {
        auto* layer = new PressRecorder();
        layer->init();
        layer->autorelease();
        return layer;
    }
    void ccTouchesBegan(CCSet* t, CCEvent*) override
    {
        presses.push_back(static_cast<CCTouch*>(t->anyObject())->getLocationInView());
    }
    std::vector<CCPoint> presses;
};

// The zoom factor sizes the view (the window's content) and nothing else:
// the frame follows the view's new size, so the viewport covers the view
// and a press anywhere in it lands on the design point drawn there.
TEST_F(PlatformLinuxTest, TheZoomFactorSizesTheViewAndTheFitFollowsIt)
{
    host.resize(1024, 768);
    EAGLView view(&host, 1024, 768);
    host.setView(&view);
    CCDirector* director = CCDirector::sharedDirector();
    director->setOpenGLView(CCEGLView::sharedOpenGLView());
    CCEGLView::sharedOpenGLView()->setDesignResolutionSize(1024.f, 768.f, kResolutionExactFit);
    CCScene* scene = CCScene::create();
    PressRecorder* layer = PressRecorder::create();
    layer->setTouchEnabled(true);
    scene->addChild(layer);
    director->runWithScene(scene);
    static_cast<CCDisplayLinkDirector*>(director)->mainLoop(); // the scene enters

    view.setFrameZoomFactor(0.999f);
    EXPECT_EQ(host.framebufferWidth(), 1022);
    EXPECT_EQ(CCEGLView::sharedOpenGLView()->getFrameSize().width, 1022.f);
    EXPECT_EQ(CCEGLView::sharedOpenGLView()->getFrameSize().height, 767.f);
    CCEGLView::sharedOpenGLView()->setViewPortInPoints(0, 0, 1024, 768);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 1022);
    EXPECT_EQ(viewport[3], 767);

    // At zoom 0.5 the view is 512 x 384: the point 100 right of and 68
    // below its top left corner is engine point (200, 136); at zoom 1 the
    // corners map straight through.
    view.setFrameZoomFactor(0.5f);
    view.mouseDown(100.f, 68.f);
    view.mouseUp(100.f, 68.f);
    view.setFrameZoomFactor(1.0f);
    view.mouseDown(0.f, 768.f);
    view.mouseUp(0.f, 768.f);
    ASSERT_EQ(layer->presses.size(), 2u);
    EXPECT_FLOAT_EQ(layer->presses[0].x, 200.f);
    EXPECT_FLOAT_EQ(layer->presses[0].y, 136.f);
    EXPECT_FLOAT_EQ(layer->presses[1].x, 0.f);
    EXPECT_FLOAT_EQ(layer->presses[1].y, 768.f);

    host.setView(nullptr);
    director->end();
    static_cast<CCDisplayLinkDirector*>(director)->mainLoop();
    EXPECT_FALSE(CCEGLView::hasSharedOpenGLView());
}

// A layer that paints the whole design area green and a rectangle inside
// it blue, and records where presses land in its node space.
class TwoRectLayer : public CCLayer {
public:
    static constexpr float kInnerX0 = 8, kInnerY0 = 4, kInnerX1 = 24, kInnerY1 = 12;

    static TwoRectLayer* create(float width, float height)
    {
        auto* layer = new TwoRectLayer();
        layer->init();
        layer->m_width = width;
        layer->m_height = height;
        layer->setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_uColor));
        layer->autorelease();
        return layer;
    }
    void draw() override
    {
        fill(0, 0, m_width, m_height, 0.f, 1.f, 0.f);
        fill(kInnerX0, kInnerY0, kInnerX1, kInnerY1, 0.f, 0.f, 1.f);
    }
    void ccTouchesBegan(CCSet* t, CCEvent*) override
    {
        presses.push_back(convertTouchToNodeSpace(static_cast<CCTouch*>(t->anyObject())));
    }
    static bool inInner(const CCPoint& p)
    {
        return p.x >= kInnerX0 && p.x < kInnerX1 && p.y >= kInnerY0 && p.y < kInnerY1;
    }
    std::vector<CCPoint> presses;

private:
    void fill(float x0, float y0, float x1, float y1, float r, float g, float b)
    {
        CCGLProgram* program = getShaderProgram();
        program->use();
        program->setUniformsForBuiltins();
        const GLfloat color[4] = {r, g, b, 1.f};
        program->setUniformLocationWith4fv(program->getUniformLocationForName("u_color"), color, 1);
        const GLfloat vertices[] = {x0, y0, x1, y0, x0, y1, x1, y1};
        ccGLEnableVertexAttribs(ccAttribFlagPosition);
        glVertexAttribPointer(ccAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    float m_width = 0;
    float m_height = 0;
};

// Runs a scene whose one layer draws a design of 32 x 16 points (shown
// whole in the view, centred) and ticks once; the layer.
TwoRectLayer* runTwoRectScene()
{
    CCDirector* director = CCDirector::sharedDirector();
    director->setOpenGLView(CCEGLView::sharedOpenGLView());
    CCEGLView::sharedOpenGLView()->setDesignResolutionSize(32.f, 16.f, kResolutionShowAll);
    director->setAnimationInterval(1.0 / 60);
    CCScene* scene = CCScene::create();
    TwoRectLayer* layer = TwoRectLayer::create(32, 16);
    layer->setTouchEnabled(true);
    scene->addChild(layer);
    director->runWithScene(scene);
    CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
    return layer;
}

// The colour of a framebuffer pixel (RGBA rows of the given width, bottom
// row first): 'k' black, 'g' green, 'b' blue, '?' anything else.
char pixelColour(const std::vector<std::uint8_t>& pixels, int width, int x, int y)
{
    const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
        return 'k';
    }
    if (p[0] == 0 && p[1] == 255 && p[2] == 0) {
        return 'g';
    }
    return p[0] == 0 && p[1] == 0 && p[2] == 255 ? 'b' : '?';
}

struct ScaleCase {
    const char* name;
    float created;  // the scale factor when the host is made
    float changed;  // the scale factor after the first frames
};

void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScaledHostTest : public EngineTest, public ::testing::WithParamInterface<ScaleCase> {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        host.setScaleFactor(GetParam().created);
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
    CCHeadlessHost host;
};

// A 32 x 16 design shown whole in a 64 x 64 point view: scale 2, letterbox
// bands of 16 points above and below. On a host with scale factor s the
// framebuffer is 64s pixels square and the picture is the same, s times
// larger: the bands, the green design area and the blue rectangle (design
// 8..24 x 4..12, view points 16..48 x 24..40 from the bottom) all scale.
// A press at a point of the view, in points, lands on what is drawn there.
TEST_P(ScaledHostTest, TheSceneFillsTheFramebufferAndPressesMeetWhatIsDrawn)
{
    const ScaleCase& c = GetParam();
    EAGLView view(&host, 64, 64);
    host.setView(&view);
    CCDirector* director = CCDirector::sharedDirector();
    TwoRectLayer* layer = runTwoRectScene();
    ASSERT_TRUE(host.tick());
    host.setScaleFactor(c.changed);
    ASSERT_TRUE(host.tick());

    const int s = static_cast<int>(c.changed);
    ASSERT_EQ(host.framebufferWidth(), 64 * s);
    ASSERT_EQ(host.framebufferHeight(), 64 * s);
    const std::vector<std::uint8_t> pixels = host.readPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(64 * s) * (64 * s) * 4);
    // Expected colour of the framebuffer pixel (x, y), bottom row first.
    auto expected = [&](int x, int y) -> char {
        const float px = (x + 0.5f) / s; // view points from the bottom left
        const float py = (y + 0.5f) / s;
        if (py < 16 || py >= 48) {
            return 'k'; // letterbox band: the clear colour
        }
        return px >= 16 && px < 48 && py >= 24 && py < 40 ? 'b' : 'g';
    };
    auto colour = [&](int x, int y) { return pixelColour(pixels, 64 * s, x, y); };
    int wrong = 0;
    int green = 0;
    for (int y = 0; y < 64 * s; ++y) {
        for (int x = 0; x < 64 * s; ++x) {
            const char want = expected(x, y);
            green += want == 'g';
            if (colour(x, y) != want && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << colour(x, y) << ", expected " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels that differ from the scaled picture";
    EXPECT_GT(green, 0);

    // Presses in view points from the top left: one on the blue rectangle,
    // one on the green area beside it.
    struct Press {
        float x, y;
        bool inner;
    };
    const Press presses[] = {{20, 32, true}, {4, 20, false}};
    for (const Press& p : presses) {
        view.mouseDown(p.x, p.y);
        view.mouseUp(p.x, p.y);
    }
    ASSERT_EQ(layer->presses.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TwoRectLayer::inInner(layer->presses[i]), presses[i].inner)
            << "node point (" << layer->presses[i].x << ", " << layer->presses[i].y << ")";
        // The framebuffer pixel under the press shows the same thing.
        const int fx = static_cast<int>(presses[i].x * s);
        const int fy = static_cast<int>((64 - presses[i].y) * s);
        EXPECT_EQ(colour(fx, fy), presses[i].inner ? 'b' : 'g');
    }

    // The scissor box maps back to the design rectangle it was set from.
    glEnable(GL_SCISSOR_TEST);
    CCEGLView::sharedOpenGLView()->setScissorInPoints(2, 3, 10, 6);
    const CCRect box = CCEGLView::sharedOpenGLView()->getScissorRect();
    glDisable(GL_SCISSOR_TEST);
    EXPECT_FLOAT_EQ(box.origin.x, 2);
    EXPECT_FLOAT_EQ(box.origin.y, 3);
    EXPECT_FLOAT_EQ(box.size.width, 10);
    EXPECT_FLOAT_EQ(box.size.height, 6);

    director->end();
    ASSERT_TRUE(host.tick());
}

const ScaleCase kScaleCases[] = {
    {"scale_1", 1, 1},
    {"scale_2", 2, 2},
    {"scale_1_then_2", 1, 2},
};

INSTANTIATE_TEST_SUITE_P(Scales, ScaledHostTest, ::testing::ValuesIn(kScaleCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// The view resized again and again, as a window is while a game shows: a
// 32 x 16 design (green, with a blue rectangle at design 8..24 x 4..12) is
// shown whole at every size, centred, with black bands on one axis only;
// a press at a point of the view lands on what is drawn there.
TEST_F(PlatformLinuxTest, AResizedViewShowsTheWholeDesignAndPressesMeetWhatIsDrawn)
{
    EAGLView view(&host, 64, 64);
    host.setView(&view);
    CCDirector* director = CCDirector::sharedDirector();
    TwoRectLayer* layer = runTwoRectScene();
    ASSERT_TRUE(host.tick());

    struct Size {
        int width, height;
    };
    const Size sizes[] = {{96, 32}, {40, 60}, {128, 48}, {33, 17}, {64, 64}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        host.resize(size.width, size.height);
        ASSERT_TRUE(host.tick());
        // The fit worked out here: the design scaled by the smaller ratio,
        // centred.
        const float scale = std::min(size.width / 32.f, size.height / 16.f);
        const float left = (size.width - 32.f * scale) / 2;
        const float bottom = (size.height - 16.f * scale) / 2;
        auto expected = [&](int x, int y) -> char {
            const float dx = (x + 0.5f - left) / scale; // design point of the pixel's centre
            const float dy = (y + 0.5f - bottom) / scale;
            if (dx < 0 || dx >= 32 || dy < 0 || dy >= 16) {
                return 'k';
            }
            return dx >= 8 && dx < 24 && dy >= 4 && dy < 12 ? 'b' : 'g';
        };
        const std::vector<std::uint8_t> pixels = host.readPixels();
        ASSERT_EQ(pixels.size(), static_cast<size_t>(size.width) * size.height * 4);
        auto colour = [&](int x, int y) { return pixelColour(pixels, size.width, x, y); };
        // Pixels within half a pixel of an edge may round either way.
        auto nearEdge = [&](int x, int y) {
            for (const float e : {left, left + 32.f * scale, left + 8.f * scale, left + 24.f * scale}) {
                if (std::abs(x + 0.5f - e) < 1.f) {
                    return true;
                }
            }
            for (const float e : {bottom, bottom + 16.f * scale, bottom + 4.f * scale, bottom + 12.f * scale}) {
                if (std::abs(y + 0.5f - e) < 1.f) {
                    return true;
                }
            }
            return false;
        };
        int wrong = 0;
        int green = 0;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                const char want = expected(x, y);
                green += colour(x, y) == 'g';
                if (!nearEdge(x, y) && colour(x, y) != want && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << colour(x, y) << ", expected " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(green, 0);

        // A press on the middle of the blue rectangle, and one on the green
        // area a quarter of the design in from its left edge, in view points
        // from the top left.
        layer->presses.clear();
        const float blueX = left + 16.f * scale;
        const float blueY = size.height - (bottom + 8.f * scale);
        const float greenX = left + 4.f * scale;
        view.mouseDown(blueX, blueY);
        view.mouseUp(blueX, blueY);
        view.mouseDown(greenX, blueY);
        view.mouseUp(greenX, blueY);
        // (The default 3D projection is 1:1 only to within 0.2 %.)
        ASSERT_EQ(layer->presses.size(), 2u);
        EXPECT_NEAR(layer->presses[0].x, 16.f, 0.05);
        EXPECT_NEAR(layer->presses[0].y, 8.f, 0.05);
        EXPECT_TRUE(TwoRectLayer::inInner(layer->presses[0]));
        EXPECT_NEAR(layer->presses[1].x, 4.f, 0.05);
        EXPECT_FALSE(TwoRectLayer::inInner(layer->presses[1]));
    }

    host.setView(nullptr);
    director->end();
    ASSERT_TRUE(host.tick());
}

// A layer that adds up the delta times of its per-frame updates.
class DeltaLayer : public CCLayer {
public:
    static DeltaLayer* create()
    {
        auto* layer = new DeltaLayer();
        layer->init();
        layer->autorelease();
        return layer;
    }
    void update(float dt) override
    {
        total += dt;
        ++updates;
    }
    double total = 0.0;
    int updates = 0;
};

// 600 ticks at 1/60 s: 600 frames, 10 s of delta time within one frame, and
// the clock at the last tick exactly 10 s after the start (each tick is due
// at start + n x period, so nothing builds up from rounding).
TEST_F(PlatformLinuxTest, SixHundredTicksAtOneSixtiethOfASecondTakeTenSeconds)
{
    EAGLView view(&host, 64, 64);
    CCDirector* director = CCDirector::sharedDirector();
    director->setOpenGLView(CCEGLView::sharedOpenGLView());
    CCEGLView::sharedOpenGLView()->setDesignResolutionSize(64.f, 64.f, kResolutionExactFit);
    CCScene* scene = CCScene::create();
    DeltaLayer* layer = DeltaLayer::create();
    scene->addChild(layer);
    director->runWithScene(scene);
    director->setAnimationInterval(1.0 / 60);
    CCDirectorCaller::sharedDirectorCaller()->setAnimationInterval(1.0 / 60);
    layer->scheduleUpdate();
    ASSERT_TRUE(host.tick()); // the scene enters; its updates run from now
    layer->total = 0.0;
    layer->updates = 0;
    const cc_timeval start = CCHeadlessHost::now();
    const unsigned frames = director->getTotalFrames();

    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(host.tick());
    }
    EXPECT_EQ(director->getTotalFrames() - frames, 600u);
    EXPECT_EQ(layer->updates, 600);
    EXPECT_NEAR(layer->total, 10.0, 1.0 / 60) << "the director's time over 600 frames";
    const cc_timeval end = CCHeadlessHost::now();
    EXPECT_NEAR(CCTime::timersubEngine2d(&start, &end), 10000.0, 0.002) << "milliseconds on the clock";

    director->end();
    ASSERT_TRUE(host.tick());
}

// doCaller runs one main-loop pass and nothing else; a purge inside it ends
// the caller once the pass is over.
TEST_F(PlatformLinuxTest, DoCallerRunsOneMainLoopPass)
{
    EAGLView view(&host, 64, 64);
    TestApplication app;
    app.run();
    CCDirector* director = CCDirector::sharedDirector();
    const unsigned frames = director->getTotalFrames();
    const int flushes = host.flushes();
    view.queueEvent(CCPlatformEvent{}, CCEventSelector::keyDown);
    host.makeCurrent();
    CCDirectorCaller::sharedDirectorCaller()->doCaller();
    EXPECT_EQ(director->getTotalFrames(), frames + 1);
    EXPECT_EQ(host.flushes(), flushes) << "nothing presented";
    EXPECT_EQ(CCEventDispatcher::sharedDispatcher()->queuedEventCount(), 1) << "nothing delivered";

    director->end();
    CCDirectorCaller::sharedDirectorCaller()->doCaller();
    EXPECT_FALSE(CCDirectorCaller::hasSharedDirectorCaller());
    EXPECT_FALSE(CCEGLView::hasSharedOpenGLView());
    EXPECT_EQ(host.timerPeriod(), 0.0);
    CCEventDispatcher::sharedDispatcher()->dispatchQueuedEvents();
}

} // namespace
} // namespace engine2d::test
