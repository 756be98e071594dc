// The widget layer: its fields, installing the root panel and scrolling,
// the conversion of touches into widget space (layer position, scroll
// offset, touch y offset, truncated releases) for the tree and for the
// background listener, its console lines, and the end of a touch: a release
// and a cancel leave nothing pressed, and a cancel clicks nothing.
#include "JexBorderPanel.h"
#include "JexLayer.h"
#include "JexTestSupport.h"
#include "JexToolPanel.h"

#include "NodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using engine2d::CCPoint;
using engine2d::CCRect;
using engine2d::CCSize;
using jextest::Log;
using jextest::ProbeWidget;

namespace {

// A root panel that logs the touch operations it gets as "root:down(x,y)"
// and so on before handling them.
class LogRoot : public JexBorderPanel {
public:
    // Keeps only the pointer, so the log must outlive the panel.
    explicit LogRoot(Log* log) : m_log(log) {}
    bool touchDown(float x, float y) override
    {
        // Logged before the base class runs, so the root's entry comes ahead of whatever its
        // children add while handling the same touch.
        m_log->push_back(jextest::entry("root", "down", x, y));
        return JexBorderPanel::touchDown(x, y);
    }
    bool touchMoved(float x, float y) override
    {
        m_log->push_back(jextest::entry("root", "move", x, y));
        return JexBorderPanel::touchMoved(x, y);
    }
    bool touchUp(float x, float y) override
    {
        m_log->push_back(jextest::entry("root", "up", x, y));
        return JexBorderPanel::touchUp(x, y);
    }
    bool touchFinished(float x, float y) override
    {
        m_log->push_back(jextest::entry("root", "touchFinished", x, y));
        return JexBorderPanel::touchFinished(x, y);
    }

private:
    Log* m_log;
};

// Gives each test an initialised layer whose background listener writes to the same log as the
// root panel and the widgets, so one comparison checks who was told and in what order. The root
// panel is not installed here, which lets tests run the layer without one.
class JexLayerTest : public engine2d::test::NodeTest {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        layer = new JexLayer();
        ASSERT_TRUE(layer->init());
        layer->setBackgroundTouchListener(&background);
    }
    // Drops the reference held since new, before the base fixture is taken down.
    void TearDown() override
    {
        layer->release();
        NodeTest::TearDown();
    }

    // The fixture owns the widget, and the returned pointer stays valid as the vector grows
    // because each widget has its own allocation. With operations off, the log shows only
    // callbacks such as pressed or clicked, not the calls that led to them.
    ProbeWidget* widget(float w, float h, const std::string& name)
    {
        widgets.push_back(std::make_unique<ProbeWidget>(w, h, &log, name));
        widgets.back()->logOperations = false;
        return widgets.back().get();
    }

    // Declared before the listener and the root panel, which take its address: members are built
    // in this order and destroyed in reverse.
    Log log;
    jextest::LogListener background{&log, "bg"};
    LogRoot root{&log};
    JexLayer* layer = nullptr;
    std::vector<std::unique_ptr<ProbeWidget>> widgets;
};

// The layout size and the content size are separate: a default layer has a layout of 100 by 100,
// while init() sets the content size to 480 by 320.
TEST_F(JexLayerTest, FieldsAfterConstruction)
{
    EXPECT_EQ(layer->getLayoutSize().width, 100.f);
    EXPECT_EQ(layer->getLayoutSize().height, 100.f);
    EXPECT_EQ(layer->getRootPanel(), nullptr);
    EXPECT_EQ(layer->getTouchYOffset(), 0.f);
    EXPECT_TRUE(layer->getScrollOffset().equals(CCPoint(0, 0)));
    EXPECT_EQ(layer->getContentSize().width, 480.f) << "init gives the window size";
    EXPECT_EQ(layer->getContentSize().height, 320.f);
    EXPECT_FALSE(layer->isTouchEnabled());

    JexLayer* sized = new JexLayer(CCSize(1024, 768));
    EXPECT_EQ(sized->getLayoutSize().width, 1024.f);
    EXPECT_EQ(sized->getLayoutSize().height, 768.f);
    // Compared with the fixture's layer rather than a fixed number, since earlier tests in the
    // same process have moved the counter on.
    EXPECT_EQ(sized->getLayerId(), layer->getLayerId() + 1) << "ids come from one counter";
    sized->setLayoutSize(CCSize(10, 20));
    EXPECT_EQ(sized->getLayoutSize().height, 20.f);
    sized->release();
}

TEST_F(JexLayerTest, TheRootPanelIsLaidOutOverTheLayerAndScrolled)
{
    JexBorderPanel* stale = new JexBorderPanel();
    JexToolPanel parentPanel;
    // A parent left over from elsewhere, which installing the panel as root must clear.
    stale->setParent(&parentPanel);
    layer->setRootPanel(stale);
    EXPECT_EQ(stale->getParent(), nullptr);
    layer->setRootPanel(&root);
    // Deleted as soon as it is replaced, so the layout and scrolling below must work on the new
    // root alone.
    delete stale;
    EXPECT_EQ(layer->getRootPanel(), &root);
    EXPECT_EQ(root.getTopLayer(), layer);
    // The root takes the content size, not the 100 by 100 layout size.
    EXPECT_TRUE(root.getBounds().equals(CCRect(0, 0, 480, 320)));

    ProbeWidget* whole = widget(1, 1, "whole");
    root.addComponent(whole, JexBorderPanel::kPlaceAll);
    EXPECT_TRUE(whole->getBounds().equals(CCRect(0, 0, 480, 320)));

    layer->setScrollOffset(0, 300);
    EXPECT_TRUE(root.getBounds().equals(CCRect(0, -300, 480, 320)));
    EXPECT_TRUE(whole->getBounds().equals(CCRect(0, -300, 480, 320))) << "the tree is laid out again";
    EXPECT_TRUE(layer->getScrollOffset().equals(CCPoint(0, 300)));
    // An offset replaces the earlier one instead of adding to it: y returns to 0 from -300, and x
    // -7 moves the tree right to 7.
    layer->setScrollOffset(-7, 0);
    EXPECT_TRUE(whole->getBounds().equals(CCRect(7, 0, 480, 320)));
}

TEST(JexLayerDeath, ScrollingWithoutARootPanelStopsTheProgram)
{
    // The threadsafe style runs the test program afresh for the child process instead of carrying
    // on from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            JexLayer layer;
            layer.setScrollOffset(0, 10);
        },
        "setScrollOffset.*rootPanel != NULL");
}

// One touch at a view point with the layer's position and offsets, and what
// the root panel and the background listener get.
struct Conversion {
    const char* name;
    CCPoint position;
    float touchYOffset;
    CCPoint scroll;
    char op; // d down, m move, u up
    CCPoint view;
    Log want;
};

// For the tree, x is the view x less layer x and scroll x, and y is the view y less touch offset
// and scroll y plus layer y. With the layer at (4, 50) and scroll (3, 30), a press at (20, 100)
// gives 20 - 4 - 3 = 13 and 100 + 50 - 30 = 120. The background's press subtracts the layer's y
// instead, 100 - 50 - 30 = 20, and its drags and releases leave the layer position out: (17, 70).
TEST_F(JexLayerTest, TouchesAreConvertedIntoWidgetSpace)
{
    // Releases lose their fraction for the tree but keep it for the background. In the last case
    // 5.5 - 10 = -4.5 becomes -4, where rounding down would give -5.
    const Conversion cases[] = {
        {"down with the layer at (0, 50)", {0, 50}, 0, {0, 0}, 'd', {5, 100}, {"root:down(5,150)", "bg:pressed(5,50)"}},
        {"move with the layer at (0, 50)", {0, 50}, 0, {0, 0}, 'm', {5, 110}, {"root:move(5,160)", "bg:dragged(5,110)"}},
        {"release truncated for the tree only",
         {0, 0},
         0,
         {0, 0},
         'u',
         {10.7f, 20.9f},
         {"root:up(10,20)", "root:touchFinished(10,20)", "bg:released(10.7,20.9)"}},
        {"touch y offset 22", {0, 0}, 22, {0, 0}, 'd', {7, 122}, {"root:down(7,100)", "bg:pressed(7,100)"}},
        {"scroll and position, down",
         {4, 50},
         0,
         {3, 30},
         'd',
         {20, 100},
         {"root:down(13,120)", "bg:pressed(13,20)"}},
        {"scroll and position, move",
         {4, 50},
         0,
         {3, 30},
         'm',
         {20, 100},
         {"root:move(13,120)", "bg:dragged(17,70)"}},
        {"scroll and position, up",
         {4, 50},
         0,
         {3, 30},
         'u',
         {20.5f, 100.5f},
         {"root:up(13,120)", "root:touchFinished(13,120)", "bg:released(17.5,70.5)"}},
        {"a release is truncated toward zero",
         {0, 0},
         0,
         {10, 10},
         'u',
         {5.5f, 5.5f},
         {"root:up(-4,-4)", "root:touchFinished(-4,-4)", "bg:released(-4.5,-4.5)"}},
    };
    // Must come before the loop, because setScrollOffset() stops the program when there is no root
    // panel.
    layer->setRootPanel(&root);
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Position, touch offset and scroll are all set in every round, so no case inherits a
        // value from the one before.
        layer->setPosition(c.position);
        layer->setTouchYOffset(c.touchYOffset);
        layer->setScrollOffset(c.scroll.x, c.scroll.y);
        // The root panel takes nothing (no children), so the background
        // listener gets every touch.
        switch (c.op) {
        case 'd': jextest::down(layer, c.view.x, c.view.y); break;
        case 'm': jextest::move(layer, c.view.x, c.view.y); break;
        default: jextest::up(layer, c.view.x, c.view.y); break;
        }
        EXPECT_EQ(log, c.want);
    }
}

// The first line shows the view y less the touch offset, 122 - 22 = 100, and the second the tree's
// point, 100 + 50 = 150. A move prints nothing, a release prints the END line and a cancel the UP
// line.
TEST_F(JexLayerTest, TheConsoleLinesShowTheViewPointLessTheTouchOffset)
{
    layer->setRootPanel(&root);
    layer->setTouchYOffset(22);
    layer->setPosition(CCPoint(0, 50));
    const std::string id = std::to_string(layer->getLayerId());
    testing::internal::CaptureStdout();
    jextest::down(layer, 7.25f, 122);
    jextest::move(layer, 8, 123);
    jextest::up(layer, 9, 124.5f);
    jextest::cancel(layer, 10, 125);
    // 7.25 is exact in binary, so printing one decimal meets a tie, which goes to the even digit:
    // 7.2.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TOUCH DOWN LOCATION (7.2, 100.0)\n(7,150) -- ID." + id +
                  "\nTOUCH END LOCATION (9.0, 102.5)\nTOUCH UP LOCATION (10.0, 103.0)\n");

    testing::internal::CaptureStdout();
    EXPECT_TRUE(layer->ccTouchBegan(nullptr, nullptr)) << "a targeted layer claims every touch";
    layer->ccTouchMoved(nullptr, nullptr);
    layer->ccTouchEnded(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TOUCH\n");
}

TEST_F(JexLayerTest, WithoutARootPanelTouchesGoToTheBackground)
{
    jextest::down(layer, 5, 6);
    jextest::move(layer, 7, 8);
    jextest::up(layer, 9.5f, 10.5f);
    jextest::cancel(layer, 11, 12);
    EXPECT_EQ(log, (Log{"bg:pressed(5,6)", "bg:dragged(7,8)", "bg:released(9.5,10.5)", "bg:finished(11,12)"}));
    // Drawing must also cope with having no root panel.
    layer->draw();

    log.clear();
    engine2d::CCSet empty;
    layer->ccTouchesBegan(&empty, nullptr);
    layer->ccTouchesEnded(&empty, nullptr);
    layer->ccTouchesBegan(nullptr, nullptr);
    EXPECT_TRUE(log.empty()) << "an empty touch set is ignored";
}

TEST_F(JexLayerTest, EveryReleaseIsATouchUpThenATouchFinished)
{
    layer->setRootPanel(&root);
    ProbeWidget* w = widget(1, 1, "w");
    root.addComponent(w, JexBorderPanel::kPlaceAll);
    jextest::down(layer, 10, 10);
    jextest::up(layer, 10, 10);
    // The first finished comes from the release passing through the root panel, ahead of the
    // click; the second comes from the layer's closing touchFinished.
    EXPECT_EQ(log, (Log{"root:down(10,10)", "w:pressed(10,10)", "root:up(10,10)", "w:finished(10,10)",
                        "w:clicked(10,10)", "w:released(10,10)", "root:touchFinished(10,10)", "w:finished(10,10)"}))
        << "a widget took the release: nothing for the background";
    EXPECT_FALSE(w->isPressed());
    EXPECT_FALSE(root.isPressed()) << "the end of a release leaves no panel pressed";
}

TEST_F(JexLayerTest, ACancelClicksNothingAndLeavesNothingPressed)
{
    layer->setRootPanel(&root);
    JexToolPanel row;
    root.addComponent(&row, JexBorderPanel::kPlaceCenter);
    // Set before the widgets are added, since it is the layout done by each add that uses it.
    row.setCentered(false);
    ProbeWidget* a = widget(100, 1, "a");
    ProbeWidget* b = widget(100, 1, "b");
    row.addComponent(a);
    row.addComponent(b);
    // a covers x 0 to 100, b 100 to 200.
    jextest::down(layer, 150, 10);
    jextest::move(layer, 151, 11);
    // Drops the entries of the press and the move, so that the comparison below covers the cancel
    // alone.
    log.clear();
    jextest::cancel(layer, 152.5f, 12.5f);
    // The tree gets the point truncated, (152, 12), and the background gets it whole. Widget a
    // hears the finish too, although the touch was never on it.
    EXPECT_EQ(log, (Log{"root:touchFinished(152,12)", "a:finished(152,12)", "b:finished(152,12)",
                        "bg:finished(152.5,12.5)"}))
        << "finished for the tree and the background, no click and no release";
    EXPECT_FALSE(b->isPressed());
    EXPECT_FALSE(row.isPressed());
    EXPECT_FALSE(root.isPressed());

    // A press on the earlier widget, released over the cancelled one: b
    // was never pressed by this touch, so nothing is clicked.
    log.clear();
    jextest::down(layer, 50, 10);
    jextest::up(layer, 150, 10);
    for (const std::string& e : log) {
        EXPECT_EQ(e.find("clicked"), std::string::npos) << e;
    }
    // Shows that the release did reach b, so the missing click is due to b not being pressed and
    // not to b being passed over.
    EXPECT_NE(std::find(log.begin(), log.end(), "b:released(150,10)"), log.end());
}

TEST_F(JexLayerTest, AReleaseThePanelsDoNotOfferLeavesNothingPressed)
{
    layer->setRootPanel(&root);
    JexToolPanel row;
    root.addComponent(&row, JexBorderPanel::kPlaceCenter);
    row.setCentered(false);
    ProbeWidget* a = widget(100, 1, "a");
    ProbeWidget* b = widget(100, 1, "b");
    row.addComponent(a);
    row.addComponent(b);
    // Takes y 300 to 320 and leaves the row 0 to 300, so the release at y 310 falls outside the
    // row.
    ProbeWidget* bottom = widget(1, 20, "bottom");
    root.addComponent(bottom, JexBorderPanel::kPlaceBottom);
    // The row ends 20 points above the bottom; a release below it is not
    // offered to b, which would stay pressed and be drawn pressed.
    jextest::down(layer, 150, 10);
    jextest::up(layer, 150, 310);
    EXPECT_FALSE(b->isPressed());
    EXPECT_FALSE(row.isPressed());

    log.clear();
    // A b still pressed from the first touch would be clicked by this release, although the press
    // was on a.
    jextest::down(layer, 50, 10);
    jextest::up(layer, 150, 10);
    for (const std::string& e : log) {
        EXPECT_EQ(e.find("clicked"), std::string::npos) << e;
    }
}

} // namespace
