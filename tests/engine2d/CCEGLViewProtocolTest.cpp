// The GL view protocol: fitting the design resolution onto the frame by
// policy, the visible area, and the five touch slots that turn platform
// presses into touches in design points.
#include "NodeTestSupport.h"
#include "TestGLView.h"

#include "cocoa/CCSet.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDelegateProtocol.h"

#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// Records every set it receives: phase, and id and view location of each
// touch.
class SetRecorder : public EGLTouchDelegate {
public:
    // One received set. The four vectors run in parallel: index i in each belongs to the same
    // touch, in the set's iteration order. The values are copied out of the touches, so a test can
    // still check them once the dispatch is over.
    struct Call {
        std::string phase;
        std::vector<int> ids;
        std::vector<CCPoint> points;
        std::vector<CCPoint> starts;
        std::vector<CCPoint> previous;
    };

    void touchesBegan(CCSet* t, CCEvent*) override { record("began", t); }
    void touchesMoved(CCSet* t, CCEvent*) override { record("moved", t); }
    void touchesEnded(CCSet* t, CCEvent*) override { record("ended", t); }
    void touchesCancelled(CCSet* t, CCEvent*) override { record("cancelled", t); }

    std::vector<Call> calls;

private:
    // Adds one Call per dispatched set, however many touches it holds. An empty set still adds a
    // Call, with empty vectors, so a test can tell an empty dispatch from no dispatch at all.
    // Index 0 may only be read when the set had a touch.
    void record(const char* phase, CCSet* touches)
    {
        Call call{phase, {}, {}, {}, {}};
        for (CCSetIterator it = touches->begin(); it != touches->end(); ++it) {
            // The cast is unchecked: record() relies on the set holding CCTouch objects only.
            CCTouch* touch = static_cast<CCTouch*>(*it);
            call.ids.push_back(touch->getID());
            call.points.push_back(touch->getLocationInView());
            call.starts.push_back(touch->getStartLocationInView());
            call.previous.push_back(touch->getPreviousLocationInView());
        }
        calls.push_back(call);
    }
};

// Gives each test a new 1280 x 800 view whose touches go to recorder. A test that builds its own
// view has to set the delegate itself, or its touches are not recorded.
class GLViewProtocolTest : public NodeTest {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        view.setTouchDelegate(&recorder);
    }

    TestGLView view{1280.f, 800.f};
    SetRecorder recorder;
};

TEST_F(GLViewProtocolTest, DesignResolutionFollowsThePolicyTable)
{
    struct Case {
        int policy;
        float scaleX, scaleY;
        float designW, designH;
        float vpX, vpY, vpW, vpH;
        float visibleW, visibleH;
        float originX, originY;
    };
    // The axis ratios are 1280 / 1024 = 1.25 and 800 / 768 = 1.0416666. Policy 0 keeps both, 1
    // takes the larger, 2 the smaller. Under policy 1 the viewport is 768 x 1.25 = 960 high, so
    // its y is (800 - 960) / 2 = -80; the visible height is 800 / 1.25 = 640 and starts at 80 /
    // 1.25 = 64. Policy 3 keeps the height and needs 1280 / 1.0416666 = 1228.8 points of width,
    // rounded up to 1229. Policy 4 keeps the width and gets 800 / 1.25 = 640 points of height.
    const Case cases[] = {
        {0, 1.25f, 1.0416666f, 1024, 768, 0, 0, 1280, 800, 1024, 768, 0, 0},
        {1, 1.25f, 1.25f, 1024, 768, 0, -80, 1280, 960, 1024, 640, 0, 64},
        {2, 1.0416666f, 1.0416666f, 1024, 768, 106.67f, 0, 1066.67f, 800, 1024, 768, 0, 0},
        {3, 1.0416666f, 1.0416666f, 1229, 768, -0.104f, 0, 1280.21f, 800, 1229, 768, 0, 0},
        {4, 1.25f, 1.25f, 1024, 640, 0, 0, 1280, 800, 1024, 640, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        // A new view for each row, so that no scale, viewport or policy carries over from the row
        // before.
        TestGLView v(1280.f, 800.f);
        v.setDesignResolutionSize(1024.f, 768.f, c.policy);
        EXPECT_NEAR(v.getScaleX(), c.scaleX, 1e-5);
        EXPECT_NEAR(v.getScaleY(), c.scaleY, 1e-5);
        EXPECT_EQ(v.getDesignResolutionSize().width, c.designW);
        EXPECT_EQ(v.getDesignResolutionSize().height, c.designH);
        const CCRect& vp = v.getViewPortRect();
        // The table holds rounded viewport values, such as 106.67 for 106.666..., hence the wider
        // tolerance. Design sizes are whole numbers and are compared exactly.
        EXPECT_NEAR(vp.origin.x, c.vpX, 0.01);
        EXPECT_NEAR(vp.origin.y, c.vpY, 0.01);
        EXPECT_NEAR(vp.size.width, c.vpW, 0.01);
        EXPECT_NEAR(vp.size.height, c.vpH, 0.01);
        EXPECT_NEAR(v.getVisibleSize().width, c.visibleW, 1e-3);
        EXPECT_NEAR(v.getVisibleSize().height, c.visibleH, 1e-3);
        EXPECT_NEAR(v.getVisibleOrigin().x, c.originX, 1e-3);
        EXPECT_NEAR(v.getVisibleOrigin().y, c.originY, 1e-3);
        EXPECT_EQ(v.getResolutionPolicy(), c.policy);
        EXPECT_EQ(director->getWinSize().width, c.designW) << "the director takes the design size";
        EXPECT_EQ(director->getWinSize().height, c.designH);
    }
}

TEST_F(GLViewProtocolTest, AZeroDesignSizeChangesNothing)
{
    // Only the width is zero, yet the whole call is dropped, policy included. The design size
    // stays at the frame's 1280 and the director keeps its width of 480.
    view.setDesignResolutionSize(0.f, 768.f, kResolutionNoBorder);
    EXPECT_EQ(view.getResolutionPolicy(), kResolutionUnKnown);
    EXPECT_EQ(view.getDesignResolutionSize().width, 1280.f);
    EXPECT_EQ(director->getWinSize().width, 480.f);
}

TEST_F(GLViewProtocolTest, AMousePressDragAndReleaseIsOneTouchInSlotZero)
{
    // Frame and design have the same size, so the scale is 1 and the expected locations are the
    // very numbers passed to press, drag and release.
    TestGLView exact(1024.f, 768.f);
    exact.setTouchDelegate(&recorder);
    exact.setDesignResolutionSize(1024.f, 768.f, kResolutionNoBorder);
    EXPECT_EQ(exact.getScaleX(), 1.0f);
    exact.press(7, 100.f, 50.f);
    exact.drag(7, 110.f, 60.f);
    exact.release(7, 120.f, 65.f);
    exact.press(8, 1.f, 2.f);
    exact.release(8, 1.f, 2.f);

    // Three calls come from id 7 and two from id 8. The recorded ids are slot numbers, not
    // platform ids, so both presses show up as 0.
    ASSERT_EQ(recorder.calls.size(), 5u);
    const auto& began = recorder.calls[0];
    EXPECT_EQ(began.phase, "began");
    EXPECT_EQ(began.ids, std::vector<int>{0});
    EXPECT_EQ(began.points[0].x, 100.f);
    EXPECT_EQ(began.starts[0].y, 50.f);
    const auto& moved = recorder.calls[1];
    EXPECT_EQ(moved.phase, "moved");
    // After one drag the previous and the start location are both still the press point, x = 100;
    // only the current point has moved on.
    EXPECT_EQ(moved.previous[0].x, 100.f);
    EXPECT_EQ(moved.points[0].y, 60.f);
    EXPECT_EQ(moved.starts[0].x, 100.f);
    const auto& ended = recorder.calls[2];
    EXPECT_EQ(ended.phase, "ended");
    EXPECT_EQ(ended.points[0].x, 120.f);
    EXPECT_EQ(recorder.calls[3].ids, std::vector<int>{0}) << "the slot is free again";
}

TEST_F(GLViewProtocolTest, LocationsAreConvertedToDesignPoints)
{
    view.setDesignResolutionSize(1024.f, 768.f, kResolutionNoBorder); // scale 1.25, viewport y -80
    // The viewport origin is subtracted before dividing by the scale: x is 640 / 1.25 = 512 and y
    // is (20 + 80) / 1.25 = 80.
    view.press(1, 640.f, 20.f);
    view.release(1, 640.f, 20.f);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_FLOAT_EQ(recorder.calls[0].points[0].x, 512.f);
    EXPECT_FLOAT_EQ(recorder.calls[0].points[0].y, 80.f);
}

// The view takes one size after another: each time the 1024 x 768 design
// is shown whole, centred, with bands on one axis, and a press at the
// frame's middle and at the corners of the design area lands on the
// design's middle and corners.
TEST_F(GLViewProtocolTest, AResizedFrameIsFittedAgainAndPressesFollow)
{
    struct Case {
        float width, height;
        float scale, vpX, vpY;
    };
    // The smaller ratio is the scale and the rest is split into two bands. For 1400 x 876 the
    // ratios are 1.367 and 1.140625; the design becomes 1024 x 1.140625 = 1168 wide, leaving (1400
    // - 1168) / 2 = 116 on each side. For 900 x 676 the width decides, and 675 of the 676 rows are
    // used, so y is 0.5.
    const Case cases[] = {
        {1003.f, 752.f, 0.9791667f, 0.1667f, 0.f},
        {900.f, 676.f, 0.8789063f, 0.f, 0.5f},
        {1400.f, 876.f, 1.140625f, 116.f, 0.f},
        {800.f, 576.f, 0.75f, 16.f, 0.f},
        {1024.f, 768.f, 1.f, 0.f, 0.f},
    };
    // Set once, before the loop: each resizeFrame() must apply the kept policy to the design size
    // again by itself.
    view.setDesignResolutionSize(1024.f, 768.f, kResolutionShowAll);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // The indexes below count from the first press at this frame size.
        recorder.calls.clear();
        view.resizeFrame(c.width, c.height);
        EXPECT_EQ(view.getFrameSize().width, c.width);
        EXPECT_EQ(view.getFrameSize().height, c.height);
        EXPECT_EQ(view.getDesignResolutionSize().width, 1024.f) << "the design size stays";
        EXPECT_EQ(view.getDesignResolutionSize().height, 768.f);
        EXPECT_NEAR(view.getScaleX(), c.scale, 1e-5);
        EXPECT_NEAR(view.getScaleY(), c.scale, 1e-5);
        const CCRect& vp = view.getViewPortRect();
        EXPECT_NEAR(vp.origin.x, c.vpX, 0.01);
        EXPECT_NEAR(vp.origin.y, c.vpY, 0.01);
        EXPECT_NEAR(vp.size.width, 1024.f * c.scale, 0.01);
        EXPECT_NEAR(vp.size.height, 768.f * c.scale, 0.01);

        const CCPoint presses[] = {{c.width / 2, c.height / 2}, {vp.origin.x, vp.origin.y},
                                   {vp.origin.x + vp.size.width, vp.origin.y + vp.size.height}};
        const CCPoint design[] = {{512.f, 384.f}, {0.f, 0.f}, {1024.f, 768.f}};
        for (const CCPoint& p : presses) {
            view.press(3, p.x, p.y);
            view.release(3, p.x, p.y);
        }
        // Each press and release pair records two calls, so the began of press i is at index 2 *
        // i.
        ASSERT_EQ(recorder.calls.size(), 6u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(recorder.calls[2 * i].points[0].x, design[i].x, 1e-3) << "press " << i;
            EXPECT_NEAR(recorder.calls[2 * i].points[0].y, design[i].y, 1e-3) << "press " << i;
        }
    }
    EXPECT_EQ(director->getWinSize().width, 1024.f);
}

TEST_F(GLViewProtocolTest, AResizeBeforeAnyDesignOnlyStoresTheFrame)
{
    view.resizeFrame(640.f, 480.f);
    EXPECT_EQ(view.getFrameSize().width, 640.f);
    EXPECT_EQ(view.getResolutionPolicy(), kResolutionUnKnown);
    EXPECT_EQ(view.getScaleX(), 1.f);
    view.resizeFrame(0.f, 300.f);
    EXPECT_EQ(view.getFrameSize().height, 480.f) << "a zero side changes nothing";
}

TEST_F(GLViewProtocolTest, AFixedHeightDesignTakesItsWidthFromTheNewFrame)
{
    // The 1280 x 800 frame first gives a design width of 1229. At 1536 x 768 the scale is 768 /
    // 768 = 1 and the width becomes 1536 / 1, so here a resize changes the design size itself.
    view.setDesignResolutionSize(1024.f, 768.f, kResolutionFixedHeight);
    view.resizeFrame(1536.f, 768.f);
    EXPECT_EQ(view.getDesignResolutionSize().width, 1536.f);
    EXPECT_EQ(view.getScaleX(), 1.f);
    EXPECT_EQ(director->getWinSize().width, 1536.f) << "the director takes the new design size";
}

TEST_F(GLViewProtocolTest, FiveSlotsAtMostAndRepeatsOrStrangersAreIgnored)
{
    // Ids 10 to 14 take slots 0 to 4 in that order; id 15 is the one left over.
    for (int id = 10; id < 16; ++id) {
        view.press(id, 1.f, 1.f);
    }
    ASSERT_EQ(recorder.calls.size(), 5u) << "the sixth begin finds no slot and dispatches nothing";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(recorder.calls[i].ids, std::vector<int>{i});
    }
    view.press(12, 5.f, 5.f);
    EXPECT_EQ(recorder.calls.size(), 5u) << "an active id is not begun again";
    view.drag(99, 5.f, 5.f);
    EXPECT_EQ(recorder.calls.size(), 5u) << "a move of an unknown id dispatches nothing";

    view.release(99, 0.f, 0.f);
    ASSERT_EQ(recorder.calls.size(), 6u);
    EXPECT_EQ(recorder.calls[5].phase, "ended");
    EXPECT_TRUE(recorder.calls[5].ids.empty()) << "an unknown release still dispatches an empty set";

    // A two-entry release frees both slots; the freed lowest slot is reused.
    int ids[] = {11, 13};
    float xs[] = {0.f, 0.f};
    float ys[] = {0.f, 0.f};
    view.handleTouchesCancel(2, ids, xs, ys);
    ASSERT_EQ(recorder.calls.back().phase, "cancelled");
    EXPECT_EQ(recorder.calls.back().ids.size(), 2u);
    // Ids 11 and 13 held slots 1 and 3, so id 20 gets slot 1.
    view.press(20, 0.f, 0.f);
    EXPECT_EQ(recorder.calls.back().ids, std::vector<int>{1});

    // Frees slots 0, 2, 4 and 1; slot 3 was freed by the cancel. No touch is left active when the
    // test ends.
    for (int id : {10, 12, 14, 20}) {
        view.release(id, 0.f, 0.f);
    }
}

TEST_F(GLViewProtocolTest, ViewNameKeepsAtMost49Characters)
{
    view.setViewName("Velmora");
    view.setViewName(nullptr);
    view.setViewName("");
    EXPECT_STREQ(view.getViewName(), "Velmora");
    // A name that is too long is cut to its first 49 characters, not refused.
    const std::string longName(60, 'x');
    view.setViewName(longName.c_str());
    EXPECT_EQ(std::string(view.getViewName()), std::string(49, 'x'));
}

} // namespace
} // namespace engine2d::test
