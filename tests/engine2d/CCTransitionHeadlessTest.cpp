// Transitions drawn on the headless host (GL through EGL, no display): a
// red outgoing scene and a blue incoming one in a 1024 x 768 window. The
// fade's layer is fully opaque at half time, the cross-fade blends its two
// pictures (taken once, when it enters), and the tile transitions use a
// grid of 12 rows and as many columns as the window's aspect gives.
#include "EngineTestSupport.h"

#include "CCConfiguration.h"
#include "CCDirector.h"
#include "effects/CCGrid.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "layers_scenes/CCTransition.h"
#include "misc_nodes/CCRenderTexture.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCSprite.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// The alpha byte is left out, so the comparisons concern the visible colour only. The defaulted
// equality is what EXPECT_EQ uses.
struct RGB {
    int r, g, b;
    bool operator==(const RGB&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// RGB; a failed comparison then prints the three channels.
void PrintTo(const RGB& c, std::ostream* os)
{
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A test calls open() first, builds its transition once the red scene is running, passes it to
// start() and then moves the clock with advance(). TearDown() also copes with an open() that
// failed.
class TransitionHeadlessTest : public EngineTest {
protected:
    void TearDown() override
    {
        // view stays null when the host could not be created. The director was then given no view
        // and no scene, so there is nothing to end.
        if (view) {
            CCDirector::sharedDirector()->end();
            // The frame after end() runs while the view is still attached, so the director can
            // shut down with its GL context in place.
            host.tick();
            host.setView(nullptr);
        }
        // Gives back the references taken in start(), after the director has ended.
        for (CCObject* o : held) {
            o->release();
        }
        CCDirectorCaller::setHost(nullptr);
        EngineTest::TearDown();
    }

    // A window of w x h points on one pixel each, running a red scene;
    // false (with the reason in openError) when no headless GL context can
    // be had.
    bool open(int w, int h)
    {
        // Nothing else is set up on failure; the caller skips its test and prints openError as the
        // reason.
        if (!host.create(w, h, &openError)) {
            return false;
        }
        CCDirectorCaller::setHost(&host);
        // The cache remembers GL state set in an earlier test's context. Without this reset, calls
        // the new context needs could be left out as redundant.
        ccGLInvalidateStateCache();
        width = w;
        height = h;
        view = std::make_unique<EAGLView>(&host, w, h);
        host.setView(view.get());
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        // The design size equals the window size, so a point is a pixel and the probes can use
        // scene coordinates directly.
        CCEGLView::sharedOpenGLView()->setDesignResolutionSize(static_cast<float>(w), static_cast<float>(h),
                                                              kResolutionShowAll);
        director->setProjection(kCCDirectorProjection2D);
        director->setAnimationInterval(1.0 / 60);
        out = colourScene(ccc4(255, 0, 0, 255), &outLayer);
        director->runWithScene(out);
        CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
        // This frame makes the red scene the running one, which a transition created later takes
        // as its outgoing scene.
        EXPECT_TRUE(host.tick());
        return true;
    }

    // A scene holding one full-window layer of the colour.
    static CCScene* colourScene(const ccColor4B& colour, CCLayerColor** layer)
    {
        // The scene and the layer are not retained here: the returned pointers are borrowed, and
        // start() must take hold of the scenes before another frame empties the pool.
        CCScene* scene = CCScene::create();
        *layer = CCLayerColor::create(colour);
        scene->addChild(*layer);
        return scene;
    }

    // Places the transition, runs the frame that switches to it and the one
    // whose step counts no time: its actions stand at t = 0.
    void start(CCTransitionScene* transition)
    {
        // The frames empty the pool: the test holds the transition and both
        // scenes.
        for (CCObject* o : {static_cast<CCObject*>(transition), static_cast<CCObject*>(transition->getInScene()),
                            static_cast<CCObject*>(transition->getOutScene())}) {
            // A scene may be held more than once: in a loop over cases it is first the incoming
            // scene and then the next outgoing one. Each retain has its own entry in held, so the
            // releases balance.
            o->retain();
            held.push_back(o);
        }
        CCDirector::sharedDirector()->replaceScene(transition);
        // A failed ASSERT leaves start() only, not the test that called it.
        ASSERT_TRUE(host.tick());
        ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), transition);
        ASSERT_TRUE(host.tick());
    }

    // One frame `seconds` after the last.
    void advance(double seconds)
    {
        cc_timeval now = CCHeadlessHost::now();
        // Adding 0.5 rounds to the nearest microsecond: 0.25 s gives 250000 and 1/60 s gives
        // 16667, where plain truncation would give 16666.
        const long micros = static_cast<long>(seconds * 1e6 + 0.5);
        // The carry into the seconds must be worked out before tv_usec is overwritten. For example
        // 900000 + 250000 = 1150000 adds one second and leaves 150000.
        now.tv_sec += (now.tv_usec + micros) / 1000000;
        now.tv_usec = (now.tv_usec + micros) % 1000000;
        CCHeadlessHost::setNow(now);
        ASSERT_TRUE(host.tick());
    }

    RGB colourAt(const std::vector<std::uint8_t>& pixels, int x, int y) const
    {
        // Rows follow each other without padding, four bytes to a pixel. In a window 1024 wide,
        // (512, 384) starts at byte (384 x 1024 + 512) x 4 = 1574912. x and y must lie inside the
        // window.
        const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    // The host is declared before the view because members are destroyed in reverse order, and the
    // view was built with a pointer to the host.
    CCHeadlessHost host;
    std::unique_ptr<EAGLView> view;
    // Owns one reference per entry.
    std::vector<CCObject*> held;
    std::string openError;
    int width = 0, height = 0;
    CCScene* out = nullptr;
    CCLayerColor* outLayer = nullptr;
};

// Corners and the centre of the window.
std::vector<std::pair<int, int>> probes(int w, int h)
{
    // The last valid pixel is at w - 1 and h - 1. The corners would show a layer that does not
    // reach the window's edges.
    return {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}};
}

TEST_F(TransitionHeadlessTest, TheFadeLayerIsFullyOpaqueAtHalfTime)
{
    if (!open(1024, 768)) {
        GTEST_SKIP() << "no headless GL: " << openError;
    }
    CCLayerColor* inLayer = nullptr;
    CCScene* in = colourScene(ccc4(0, 0, 255, 255), &inLayer);
    CCTransitionFade* fade = CCTransitionFade::create(1.f, in, ccColor3B{0, 255, 0});
    start(fade);
    std::vector<std::uint8_t> pixels = host.readPixels();
    EXPECT_EQ(colourAt(pixels, 512, 384), (RGB{255, 0, 0})) << "the outgoing scene under a transparent layer";

    // The layer fades in over the first half second, so at 0.25 s its opacity is about 127 of 255.
    // That leaves 255 - 127 = 128 of the red and adds 127 of the green.
    advance(0.25);
    pixels = host.readPixels();
    const RGB quarter = colourAt(pixels, 512, 384);
    EXPECT_NEAR(quarter.r, 128, 2) << "half way to the fade colour";
    EXPECT_NEAR(quarter.g, 127, 2);

    advance(0.25);
    auto* layer = dynamic_cast<CCLayerColor*>(fade->getChildByTag(kTransitionFadeTag));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getOpacity(), 255);
    pixels = host.readPixels();
    for (auto [x, y] : probes(1024, 768)) {
        EXPECT_EQ(colourAt(pixels, x, y), (RGB{0, 255, 0})) << "at " << x << ", " << y;
    }

    advance(0.25);
    pixels = host.readPixels();
    // The layer is half way out again, so about 128 of the blue shows. Red at 0 proves that the
    // scenes were swapped and not blended with each other.
    const RGB threeQuarters = colourAt(pixels, 512, 384);
    EXPECT_NEAR(threeQuarters.b, 128, 2) << "the incoming scene shows through";
    EXPECT_EQ(threeQuarters.r, 0) << "the outgoing scene is hidden";

    // This step completes the full second; the short frame after it lets the director put the
    // incoming scene in the transition's place.
    advance(0.25);
    advance(1.0 / 60);
    ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), in);
    pixels = host.readPixels();
    EXPECT_EQ(colourAt(pixels, 512, 384), (RGB{0, 0, 255}));
}

TEST_F(TransitionHeadlessTest, TheFadeSwapsTheScenesBehindItsLayerAtTheMiddle)
{
    struct Case {
        const char* name;
        std::function<CCTransitionFade*(CCScene*)> create;
        ccColor3B colour;
    };
    const Case cases[] = {
        {"black", [](CCScene* s) { return CCTransitionFade::create(1.f, s); }, {0, 0, 0}},
        {"a colour", [](CCScene* s) { return CCTransitionFade::create(1.f, s, ccColor3B{10, 200, 30}); },
         {10, 200, 30}},
        // The two-argument initialisation, reached through the base class.
        {"through the base init",
         [](CCScene* s) {
             // The call through the base pointer reaches the fade's own set-up only if
             // initWithDuration is virtual. The checks below expect the same black and zero alpha
             // as from the two-argument create.
             auto* fade = new CCTransitionFade();
             EXPECT_TRUE(static_cast<CCTransitionScene*>(fade)->initWithDuration(1.f, s));
             fade->autorelease();
             return fade;
         },
         {0, 0, 0}},
    };
    if (!open(64, 64)) {
        GTEST_SKIP() << "no headless GL: " << openError;
    }
    EXPECT_EQ(kTransitionFadeTag, -86050082);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCLayerColor* inLayer = nullptr;
        CCScene* in = colourScene(ccc4(0, 0, 255, 255), &inLayer);
        // The first case leaves the red scene; each later one leaves the blue scene that the case
        // before it brought in.
        CCScene* outgoing = CCDirector::sharedDirector()->getRunningScene();
        CCTransitionFade* fade = c.create(in);
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->getOutScene(), outgoing);
        EXPECT_EQ(fade->getColor().r, c.colour.r);
        EXPECT_EQ(fade->getColor().g, c.colour.g);
        EXPECT_EQ(fade->getColor().b, c.colour.b);
        EXPECT_EQ(fade->getColor().a, 0);
        EXPECT_TRUE(fade->isInSceneOnTop());
        start(fade);

        auto* layer = dynamic_cast<CCLayerColor*>(fade->getChildByTag(kTransitionFadeTag));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getZOrder(), 2) << "over both scenes";
        EXPECT_EQ(layer->getColor().r, c.colour.r);
        EXPECT_EQ(layer->getColor().g, c.colour.g);
        EXPECT_EQ(layer->getColor().b, c.colour.b);
        EXPECT_EQ(layer->getOpacity(), 0);
        EXPECT_FALSE(in->isVisible());
        EXPECT_TRUE(outgoing->isVisible());

        advance(0.25);
        EXPECT_NEAR(layer->getOpacity(), 127, 1);
        // The total is now 0.49 s, just before the swap: 0.98 x 255 is about 249, hence the bound
        // of 248.
        advance(0.24);
        EXPECT_GE(layer->getOpacity(), 248);
        EXPECT_FALSE(in->isVisible()) << "not swapped before the middle";
        EXPECT_TRUE(outgoing->isVisible());
        // At 0.51 s the layer is already fading out but is still at about 249, so the swap stays
        // hidden behind it.
        advance(0.02);
        EXPECT_GE(layer->getOpacity(), 248);
        EXPECT_TRUE(in->isVisible()) << "swapped behind the opaque layer";
        EXPECT_FALSE(outgoing->isVisible());
        advance(0.24);
        EXPECT_NEAR(layer->getOpacity(), 127, 1);
        // At 0.99 s the remaining opacity is 0.02 x 255, about 5, and the transition must still be
        // the running scene.
        advance(0.24);
        EXPECT_NEAR(layer->getOpacity(), 5, 1);
        EXPECT_EQ(CCDirector::sharedDirector()->getRunningScene(), fade);

        // The fade drops its layer on exit. This extra reference keeps the pointer valid for the
        // getParent() check below.
        layer->retain();
        advance(0.02);
        advance(1.0 / 60);
        ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), in);
        EXPECT_EQ(fade->getChildByTag(kTransitionFadeTag), nullptr) << "removed in onExit";
        EXPECT_EQ(layer->getParent(), nullptr);
        layer->release();
        EXPECT_TRUE(in->isVisible());
        EXPECT_TRUE(outgoing->isVisible()) << "visible again after the hand-over";
    }
}

// Decided here: without its pictures the cross-fade shows nothing for its
// duration and still finishes, so the scene change completes.
TEST_F(TransitionHeadlessTest, ACrossFadeWithoutPicturesStillFinishesAtTheEnd)
{
    if (!open(64, 64)) {
        GTEST_SKIP() << "no headless GL: " << openError;
    }
    // A window wider than the largest texture: no render texture of its size.
    const int tooWide = CCConfiguration::sharedConfiguration()->getMaxTextureSize() + 1;
    // A largest texture size of 0 would mean that the limit had not been read, and the width below
    // would then not be too large at all.
    ASSERT_GT(tooWide, 1);
    // Only the design size grows; the host's window stays at 64 x 64. The window size the director
    // reports follows the design size, as the next check confirms.
    CCEGLView::sharedOpenGLView()->setDesignResolutionSize(static_cast<float>(tooWide), 64.f, kResolutionShowAll);
    ASSERT_EQ(CCDirector::sharedDirector()->getWinSize().width, static_cast<float>(tooWide));

    CCLayerColor* inLayer = nullptr;
    CCScene* in = colourScene(ccc4(0, 0, 255, 255), &inLayer);
    CCTransitionCrossFade* cross = CCTransitionCrossFade::create(1.f, in);
    ASSERT_NE(cross, nullptr);
    start(cross);
    CCNode* layer = cross->getChildByTag(kTransitionFadeTag);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getZOrder(), 2);
    // The layer itself must still be there, since it carries the transition through its duration;
    // only the two pictures are absent.
    EXPECT_EQ(layer->getChildrenCount(), 0u) << "no pictures";
    advance(0.5);
    // 0.99 s in total, so the transition may not have finished yet; the next step of 0.02 s takes
    // it past the end.
    advance(0.49);
    EXPECT_EQ(CCDirector::sharedDirector()->getRunningScene(), cross) << "runs its whole duration";
    advance(0.02);
    advance(1.0 / 60);
    ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), in);
    EXPECT_EQ(cross->getChildByTag(kTransitionFadeTag), nullptr);
    EXPECT_TRUE(in->isVisible());
}

TEST_F(TransitionHeadlessTest, TheCrossFadeBlendsItsTwoPicturesAtMidTime)
{
    if (!open(1024, 768)) {
        GTEST_SKIP() << "no headless GL: " << openError;
    }
    CCLayerColor* inLayer = nullptr;
    CCScene* in = colourScene(ccc4(0, 0, 255, 255), &inLayer);
    CCTransitionCrossFade* cross = CCTransitionCrossFade::create(1.f, in);
    start(cross);

    CCNode* layer = cross->getChildByTag(kTransitionFadeTag);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->getChildrenCount(), 2u) << "two pictures";
    // The incoming picture is child 0 and the outgoing one child 1, so the outgoing picture is
    // drawn later and lies on top.
    auto* inPicture = dynamic_cast<CCRenderTexture*>(layer->getChildren()->objectAtIndex(0));
    auto* outPicture = dynamic_cast<CCRenderTexture*>(layer->getChildren()->objectAtIndex(1));
    ASSERT_NE(inPicture, nullptr);
    ASSERT_NE(outPicture, nullptr);
    const ccBlendFunc inBlend = inPicture->getSprite()->getBlendFunc();
    const ccBlendFunc outBlend = outPicture->getSprite()->getBlendFunc();
    // The incoming picture is added to what is behind it, while the outgoing one is mixed over the
    // result by its alpha. This pairing gives the blend checked at half time.
    EXPECT_EQ(inBlend.src, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(inBlend.dst, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(outBlend.src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(outBlend.dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    for (CCRenderTexture* picture : {inPicture, outPicture}) {
        EXPECT_EQ(picture->getSprite()->getContentSize().width, 1024.f) << "as large as the window";
        EXPECT_EQ(picture->getSprite()->getContentSize().height, 768.f);
    }
    std::vector<std::uint8_t> pixels = host.readPixels();
    EXPECT_EQ(colourAt(pixels, 512, 384), (RGB{255, 0, 0})) << "the outgoing picture covers the incoming one";

    // The pictures were taken when the transition entered: later changes
    // of the scenes do not show.
    inLayer->setColor(ccColor3B{0, 255, 0});
    // Both scenes are green from here on. If the pictures were drawn anew each frame, green would
    // appear in the probes below, where it must be exactly 0.
    outLayer->setColor(ccColor3B{0, 255, 0});

    advance(0.5);
    // Half of 255 is 127.5, cut to 127. The red picture therefore gives 127, and the blue one
    // behind it keeps 255 - 127 = 128.
    EXPECT_EQ(outPicture->getSprite()->getOpacity(), 127);
    pixels = host.readPixels();
    for (auto [x, y] : probes(1024, 768)) {
        const RGB c = colourAt(pixels, x, y);
        // Half the red picture over all of the blue one.
        EXPECT_NEAR(c.r, 127, 2) << "at " << x << ", " << y;
        EXPECT_EQ(c.g, 0) << "at " << x << ", " << y;
        EXPECT_NEAR(c.b, 128, 2) << "at " << x << ", " << y;
    }

    advance(0.5);
    advance(1.0 / 60);
    ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), in);
    EXPECT_EQ(cross->getChildByTag(kTransitionFadeTag), nullptr);
}

// create returns the base type, so one loop can run every kind of tile transition through the same
// checks.
struct GridCase {
    const char* name;
    std::function<CCTransitionScene*(CCScene*)> create;
};

// The table holds functions, not transitions: each transition is built inside the loop, when the
// window is open and the scene to leave is running.
const GridCase kGridCases[] = {
    {"TurnOffTiles", [](CCScene* s) -> CCTransitionScene* { return CCTransitionTurnOffTiles::create(1.f, s); }},
    {"FadeTR", [](CCScene* s) -> CCTransitionScene* { return CCTransitionFadeTR::create(1.f, s); }},
    {"FadeBL", [](CCScene* s) -> CCTransitionScene* { return CCTransitionFadeBL::create(1.f, s); }},
    {"FadeUp", [](CCScene* s) -> CCTransitionScene* { return CCTransitionFadeUp::create(1.f, s); }},
    {"FadeDown", [](CCScene* s) -> CCTransitionScene* { return CCTransitionFadeDown::create(1.f, s); }},
};

class TileGridHeadlessTest : public TransitionHeadlessTest {
protected:
    // Every tile transition in a w x h window: the outgoing scene's grid at
    // half time, switched off after the end.
    void checkGrids(int w, int h, int columns)
    {
        if (!open(w, h)) {
            // The skip returns from this helper only, so a test that calls checkGrids() should
            // have nothing after it that needs the window.
            GTEST_SKIP() << "no headless GL: " << openError;
        }
        for (const GridCase& c : kGridCases) {
            SCOPED_TRACE(c.name);
            CCLayerColor* inLayer = nullptr;
            CCScene* in = colourScene(ccc4(0, 0, 255, 255), &inLayer);
            CCTransitionScene* transition = c.create(in);
            EXPECT_FALSE(transition->isInSceneOnTop()) << "the outgoing scene is taken apart over the incoming one";
            // Read before start(), while the scene to leave is still the running one; afterwards
            // the transition takes that place.
            CCScene* outgoing = CCDirector::sharedDirector()->getRunningScene();
            start(transition);
            EXPECT_TRUE(in->isVisible()) << "never hidden";
            advance(0.5);
            EXPECT_TRUE(in->isVisible());
            EXPECT_TRUE(outgoing->isVisible());
            ASSERT_NE(outgoing->getGrid(), nullptr);
            EXPECT_TRUE(outgoing->getGrid()->isActive());
            // The columns follow from the aspect while the rows stay at 12, which keeps the tiles
            // square: 64 x 64 pixels at 1024 x 768.
            EXPECT_EQ(outgoing->getGrid()->getGridSize().width, static_cast<float>(columns));
            EXPECT_EQ(outgoing->getGrid()->getGridSize().height, 12.f);
            advance(0.5);
            advance(1.0 / 60);
            ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), in);
            // The outgoing scene is no longer running, but the reference taken in start() keeps it
            // and its grid readable here.
            EXPECT_FALSE(outgoing->getGrid()->isActive()) << "the grid is stopped after finish";
        }
    }
};

TEST_F(TileGridHeadlessTest, AWindowOf1024By768GivesSixteenByTwelveTiles)
{
    checkGrids(1024, 768, 16); // 12 x 1024 / 768
}

TEST_F(TileGridHeadlessTest, AWindowNarrowerThanHighGivesFewerThanTwelveColumns)
{
    // 640 / 12 and 480 / 9 are both about 53.3, so the tiles are square in an upright window too.
    checkGrids(480, 640, 9); // 12 x 0.75
}

TEST_F(TransitionHeadlessTest, TheSplitTransitionsSplitTheTransitionItself)
{
    struct Case {
        const char* name;
        std::function<CCTransitionScene*(CCScene*)> create;
        float columns, rows;
    };
    // The grid sits on the transition and not on the outgoing scene. Three columns by one row, or
    // one column by three rows, is all that tells the two cases apart.
    const Case cases[] = {
        {"columns", [](CCScene* s) -> CCTransitionScene* { return CCTransitionSplitCols::create(1.f, s); }, 3, 1},
        {"rows", [](CCScene* s) -> CCTransitionScene* { return CCTransitionSplitRows::create(1.f, s); }, 1, 3},
    };
    if (!open(1024, 768)) {
        GTEST_SKIP() << "no headless GL: " << openError;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCLayerColor* inLayer = nullptr;
        CCScene* in = colourScene(ccc4(0, 0, 255, 255), &inLayer);
        CCTransitionScene* transition = c.create(in);
        EXPECT_TRUE(transition->isInSceneOnTop());
        start(transition);
        // Still in the first half, before the swap, so the incoming scene must be hidden. The next
        // step of 0.5 s lands at 0.75 s, well past the middle.
        advance(0.25);
        ASSERT_NE(transition->getGrid(), nullptr);
        EXPECT_TRUE(transition->getGrid()->isActive());
        EXPECT_EQ(transition->getGrid()->getGridSize().width, c.columns);
        EXPECT_EQ(transition->getGrid()->getGridSize().height, c.rows);
        EXPECT_FALSE(in->isVisible());
        advance(0.5);
        EXPECT_TRUE(in->isVisible()) << "swapped at the middle";
        EXPECT_FALSE(transition->getOutScene()->isVisible());
        const std::vector<std::uint8_t> pixels = host.readPixels();
        // The centre pixel belongs to the middle part in both cases: of three columns it spans x
        // from about 341 to 683, of three rows y from 256 to 512.
        EXPECT_EQ(colourAt(pixels, 512, 384), (RGB{0, 0, 255})) << "the middle part shows the incoming scene";
        advance(0.25);
        advance(1.0 / 60);
        ASSERT_EQ(CCDirector::sharedDirector()->getRunningScene(), in);
        EXPECT_FALSE(transition->getGrid()->isActive());
    }
}

TEST_F(TransitionHeadlessTest, TurnOffTilesShowsTheIncomingSceneWhereTilesAreOff)
{
    if (!open(1024, 768)) {
        GTEST_SKIP() << "no headless GL: " << openError;
    }
    CCLayerColor* inLayer = nullptr;
    CCScene* in = colourScene(ccc4(0, 0, 255, 255), &inLayer);
    start(CCTransitionTurnOffTiles::create(1.f, in));
    advance(0.5);
    // Tiles of 64 x 64 pixels: each tile centre shows one scene or the other.
    const std::vector<std::uint8_t> pixels = host.readPixels();
    int blue = 0, red = 0;
    for (int ty = 0; ty < 12; ++ty) {
        for (int tx = 0; tx < 16; ++tx) {
            // Adding 32 reaches the centre of a 64-pixel tile. The last one, tile (15, 11), is
            // probed at (992, 736), inside the window.
            const RGB c = colourAt(pixels, tx * 64 + 32, ty * 64 + 32);
            // The comparison counts as 1 or 0. A centre that shows a mixed colour adds to neither
            // count.
            blue += c == RGB{0, 0, 255};
            red += c == RGB{255, 0, 0};
        }
    }
    // 16 x 12 = 192 tiles, so the sum only fits if every centre is pure blue or pure red, with no
    // tile partly faded.
    EXPECT_EQ(blue + red, 192);
    EXPECT_NEAR(blue, 96, 2) << "half the tiles are off at half time";
    // To the end: the director does not clean up a scene that a running
    // transition still animates.
    advance(0.5);
    advance(1.0 / 60);
    EXPECT_EQ(CCDirector::sharedDirector()->getRunningScene(), in);
}

} // namespace
} // namespace engine2d::test
