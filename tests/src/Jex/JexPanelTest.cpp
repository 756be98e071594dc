// Panels: adding children (parent, layer, attachment, the assertion of a
// panel without a layer), the border places in both corner modes, grid rows
// and columns (any number of columns, a count below 1 taken as 1), the tool
// row, the background colour, and touch routing down a tree.
#include "JexBorderPanel.h"
#include "JexGridPanel.h"
#include "JexLayer.h"
#include "JexTestSupport.h"
#include "JexToolPanel.h"

#include "NodeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine2d::CCRect;
using engine2d::CCSize;
using jextest::Log;
using jextest::ProbeWidget;

namespace {

// Checks where panels put their children and which child a touch reaches, by comparing probe
// widgets' bounds and log entries with values worked out by hand. JexTreeTest builds a layer with
// a root panel; the grid and tool row fixtures hang one more panel below that root. A panel has to
// join the tree before it gets children, since adding to one without a layer stops the program.
// Each add lays the panel out, so layout settings are made before the adds or followed by
// relayout() or new bounds. expectBounds() prints both rectangles on a mismatch.
void expectBounds(const JexComponent& c, float x, float y, float w, float h, const std::string& what)
{
    const CCRect& b = c.getBounds();
    EXPECT_TRUE(b.equals(CCRect(x, y, w, h))) << what << ": bounds (" << b.origin.x << ", " << b.origin.y << ", "
                                              << b.size.width << ", " << b.size.height << "), want (" << x << ", "
                                              << y << ", " << w << ", " << h << ")";
}

// A layer of the test window's size (480 x 320) with a root panel.
class JexTreeTest : public engine2d::test::NodeTest {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        layer = new JexLayer(CCSize(480, 320));
        ASSERT_TRUE(layer->init());
        // Gives the root its layer, without which the first addComponent() in a test would hit the
        // assertion.
        layer->setRootPanel(&root);
    }
    void TearDown() override
    {
        layer->release();
        NodeTest::TearDown();
    }

    // A widget owned by the test.
    ProbeWidget* widget(float w, float h, Log* log = nullptr, const std::string& name = "w")
    {
        // The log may be null for widgets that are only measured. Operations stay logged here, so
        // tests wanting callbacks alone switch them off.
        widgets.push_back(std::make_unique<ProbeWidget>(w, h, log, name));
        return widgets.back().get();
    }

    JexLayer* layer = nullptr;
    JexBorderPanel root;
    std::vector<std::unique_ptr<ProbeWidget>> widgets;
};

TEST_F(JexTreeTest, AddingAChildGivesItParentLayerAndOneAttachment)
{
    JexToolPanel row;
    root.addComponent(&row, JexBorderPanel::kPlaceCenter);
    EXPECT_EQ(row.getParent(), &root);
    EXPECT_EQ(row.getTopLayer(), layer);
    ProbeWidget* w = widget(10, 10);
    row.addComponent(w);
    EXPECT_EQ(w->getParent(), &row);
    EXPECT_EQ(w->getTopLayer(), layer);
    // One entry means the widget was attached exactly once, even though adding it also ran a
    // layout.
    ASSERT_EQ(w->attachedTo.size(), 1u);
    EXPECT_EQ(w->attachedTo[0], layer);
    EXPECT_GE(w->layouts, 1) << "adding lays the panel out";
    ASSERT_EQ(row.getComponents().size(), 1u);
    EXPECT_EQ(row.getComponents()[0], w);
}

// Each pattern names the source file, the function and the condition, so a crash for some other
// reason does not pass. Both ways of adding to a border panel, with a place and without, are
// covered.
TEST(JexPanelDeath, AddingToAPanelWithoutALayerStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            JexToolPanel row;
            ProbeWidget w(1, 1);
            row.addComponent(&w);
        },
        "src/Jex/JexPanel\\.cpp.*addComponent.*topLayer != NULL");
    EXPECT_DEATH(
        {
            JexBorderPanel border;
            ProbeWidget w(1, 1);
            border.addComponent(&w, 3);
        },
        "src/Jex/JexBorderPanel\\.cpp.*addComponent.*topLayer != NULL");
    EXPECT_DEATH(
        {
            JexBorderPanel border;
            ProbeWidget w(1, 1);
            border.addComponent(&w);
        },
        "src/Jex/JexBorderPanel\\.cpp.*addComponent.*topLayer != NULL");
}

// Insets are given as left, right, top, bottom: 480 - 5 - 7 = 468 wide and 320 - 11 - 13 = 296
// high. The centre is what the edges leave: x 5 + 20 = 25, y 11 + 40 = 51, width 468 - 20 - 25 =
// 423, height 296 - 40 - 30 = 226. With the flag set, the side edges run the full height and own
// the corners; with it clear, the top and bottom run the full width.
TEST_F(JexTreeTest, TheBorderPlacesInBothCornerModes)
{
    // Content (5, 11, 468, 296); edges of 40.7, 30.9, 20.5 and 25 points
    // take 40, 30, 20 and 25.
    struct Want {
        float x, y, w, h;
    };
    struct Mode {
        bool corner;
        // Indexed by place number: the whole content, centre, top, bottom, left, right.
        Want places[6];
    } const modes[] = {
        {true,
         {{5, 11, 468, 296}, {25, 51, 423, 226}, {25, 11, 423, 40}, {25, 277, 423, 30}, {5, 11, 20, 296},
          {448, 11, 25, 296}}},
        {false,
         {{5, 11, 468, 296}, {25, 51, 423, 226}, {5, 11, 468, 40}, {5, 277, 468, 30}, {5, 51, 20, 226},
          {448, 51, 25, 226}}},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.corner ? "corner flag set" : "corner flag clear");
        // By now the previous round's border panel, which pointed at these widgets, is out of
        // scope.
        widgets.clear();
        JexBorderPanel border;
        root.addComponent(&border, JexBorderPanel::kPlaceAll);
        border.setInsets(5, 7, 11, 13);
        border.setCornerFlag(mode.corner);
        // An edge uses only its thickness, so the 99s must have no effect, nor must the sizes of
        // the first two, which fill the room they get.
        const float sizes[6][2] = {{1, 1}, {1, 1}, {99, 40.7f}, {99, 30.9f}, {20.5f, 99}, {25, 99}};
        for (int place = 0; place < 6; ++place) {
            border.addComponent(widget(sizes[place][0], sizes[place][1]), place);
        }
        // Checked in a second loop because each edge added moves the places filled before it.
        for (int place = 0; place < 6; ++place) {
            const Want& w = mode.places[place];
            expectBounds(*border.componentAt(place), w.x, w.y, w.w, w.h, "place " + std::to_string(place));
        }
    }
}

// The fraction is cut off, not rounded, as rounding would give 41. The centre then starts at 11 +
// 40 = 51 and keeps 296 - 40 = 256.
TEST_F(JexTreeTest, ATopEdgeOfFortyPointSevenTakesForty)
{
    JexBorderPanel border;
    root.addComponent(&border, JexBorderPanel::kPlaceAll);
    border.setInsets(5, 7, 11, 13);
    ProbeWidget* top = widget(10, 40.7f);
    ProbeWidget* centre = widget(10, 10);
    border.addComponent(top, JexBorderPanel::kPlaceTop);
    border.addComponent(centre, JexBorderPanel::kPlaceCenter);
    expectBounds(*top, 5, 11, 468, 40, "top");
    expectBounds(*centre, 5, 51, 468, 256, "centre: 40 below the content top");
}

// Without a place, a child goes to the first free one among 0 to 4. When those are full the call
// prints a message and leaves the child untouched, with neither parent nor attachment, so it can
// still be added at an explicit place.
TEST_F(JexTreeTest, BorderPlacesFillInOrderAndASixthIsRefused)
{
    JexBorderPanel border;
    root.addComponent(&border, JexBorderPanel::kPlaceAll);
    ProbeWidget* w[6];
    for (int i = 0; i < 5; ++i) {
        w[i] = widget(10, 10);
        border.addComponent(w[i]);
        EXPECT_EQ(border.componentAt(i), w[i]) << "place " << i;
    }
    w[5] = widget(10, 10);
    testing::internal::CaptureStdout();
    border.addComponent(w[5]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "JexGUI: cannot add more component to BorderLayer");
    EXPECT_EQ(border.componentAt(5), nullptr) << "the right edge takes only an explicit place";
    EXPECT_EQ(w[5]->getParent(), nullptr);
    EXPECT_TRUE(w[5]->attachedTo.empty());

    border.addComponent(w[5], JexBorderPanel::kPlaceRight);
    EXPECT_EQ(border.componentAt(5), w[5]);
}

TEST_F(JexTreeTest, APlaceOutsideTheSixIsIgnoredAndAPlaceTakenIsReplaced)
{
    JexBorderPanel border;
    root.addComponent(&border, JexBorderPanel::kPlaceAll);
    ProbeWidget* a = widget(10, 10);
    // The nearest numbers on either side of the valid range, 0 to 5.
    border.addComponent(a, -1);
    border.addComponent(a, 6);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_TRUE(a->attachedTo.empty());
    // A border panel keeps six slots even when they are empty, so this size does not count
    // children.
    EXPECT_EQ(border.getComponents().size(), 6u);

    ProbeWidget* b = widget(10, 10);
    border.addComponent(a, JexBorderPanel::kPlaceCenter);
    border.addComponent(b, JexBorderPanel::kPlaceCenter);
    EXPECT_EQ(border.componentAt(JexBorderPanel::kPlaceCenter), b);
    // Being replaced does not attach a again, and b is attached once.
    EXPECT_EQ(a->attachedTo.size(), 1u);
    EXPECT_EQ(b->attachedTo.size(), 1u);
}

// Puts a grid over the whole layer with its content starting at (3, 7). The base SetUp() has to
// run first, because it gives the root its layer.
class JexGridTest : public JexTreeTest {
protected:
    void SetUp() override
    {
        JexTreeTest::SetUp();
        root.addComponent(&grid, JexBorderPanel::kPlaceAll);
        grid.setInsets(3, 0, 7, 0);
    }
    JexGridPanel grid;
};

// Column 1 starts after the wider of the cells in column 0, 30 and 40, so at 3 + 40 = 43. All rows
// share the tallest height, 25, even the first, whose own cells reach only 20. Cells are stretched
// to that height but keep their own width.
TEST_F(JexGridTest, TwoColumnsLineUpAtTheWidestOffset)
{
    EXPECT_EQ(grid.getColumns(), 1);
    grid.setColumns(2);
    const float sizes[4][2] = {{30, 10}, {50, 20}, {40, 15}, {20, 25}};
    for (const auto& s : sizes) {
        grid.addComponent(widget(s[0], s[1]));
    }
    // Content at (3, 7): column starts 0 and 40, row height 25.
    expectBounds(*widgets[0], 3, 7, 30, 25, "cell 0");
    expectBounds(*widgets[1], 43, 7, 50, 25, "cell 1");
    expectBounds(*widgets[2], 3, 32, 40, 25, "cell 2");
    expectBounds(*widgets[3], 43, 32, 20, 25, "cell 3");
}

// The step down by 25 belongs to a row's first cell and is skipped when that cell is hidden. The
// first row therefore stays at 7 - 25 = -18, and the second lands at 7, where the first would have
// been. Column 1 still starts at 40, from cell 2.
TEST_F(JexGridTest, ARowWhoseFirstCellIsHiddenDoesNotAdvance)
{
    grid.setColumns(2);
    const float sizes[4][2] = {{30, 10}, {50, 20}, {40, 15}, {20, 25}};
    for (const auto& s : sizes) {
        grid.addComponent(widget(s[0], s[1]));
    }
    widgets[0]->setVisible(false);
    grid.relayout();
    // The first row sits one row height above the content top.
    expectBounds(*widgets[0], 3, -18, 30, 25, "hidden cell 0");
    expectBounds(*widgets[1], 43, -18, 50, 25, "cell 1");
    expectBounds(*widgets[2], 3, 7, 40, 25, "cell 2");
    expectBounds(*widgets[3], 43, 7, 20, 25, "cell 3");
}

// A start is the largest sum of the widths before it in a row. Column 3, for example, starts at 10
// + 11 + 12 = 33, and the formula gives 30 + 3.
TEST_F(JexGridTest, TwelveColumnsKeepOneStartEach)
{
    grid.setColumns(12);
    // Widths 10, 11, ... 23; the second row holds cells 12 (22 wide) and 13.
    for (int i = 0; i < 14; ++i) {
        grid.addComponent(widget(10.f + i, 5));
    }
    for (int c = 0; c < 12; ++c) {
        // Column c starts after cells 0 .. c-1 of the first row, except
        // column 1, which the 22-point cell 12 below pushes to 22.
        const float start = c == 1 ? 22.f : 10.f * c + c * (c - 1) / 2.f;
        expectBounds(*widgets[c], 3 + start, 7, 10.f + c, 5, "cell " + std::to_string(c));
    }
    expectBounds(*widgets[12], 3, 12, 22, 5, "cell 12");
    expectBounds(*widgets[13], 25, 12, 23, 5, "cell 13");
}

// With one column, each of the three cells gets a row of its own. The shared height is the largest
// of 4, 5 and 6, so the rows start at 7, 13 and 19.
TEST_F(JexGridTest, AColumnCountBelowOneIsOne)
{
    for (int columns : {0, -3}) {
        SCOPED_TRACE(columns);
        widgets.clear();
        JexGridPanel g;
        root.addComponent(&g, JexBorderPanel::kPlaceAll);
        g.setInsets(3, 0, 7, 0);
        g.setColumns(columns);
        for (int i = 0; i < 3; ++i) {
            g.addComponent(widget(10.f + i, 4.f + i));
        }
        EXPECT_EQ(g.getColumns(), columns) << "the count is stored as given";
        expectBounds(*widgets[0], 3, 7, 10, 6, "row 0");
        expectBounds(*widgets[1], 3, 13, 11, 6, "row 1");
        expectBounds(*widgets[2], 3, 19, 12, 6, "row 2");
    }
}

// Puts a tool row over the layer with insets that leave 480 - 100 - 80 = 300 by 320 - 10 - 270 =
// 40. The children are left to the tests.
class JexToolRowTest : public JexTreeTest {
protected:
    void SetUp() override
    {
        JexTreeTest::SetUp();
        root.addComponent(&row, JexBorderPanel::kPlaceAll);
        // Content from x 100, 300 wide, from y 10, 40 high.
        row.setInsets(100, 80, 10, 270);
    }
    // Kept out of SetUp() so that a test can change the centring first. The widths add up to 100,
    // and the height of 99 must give way to the content's 40.
    void addThree()
    {
        for (float w : {20.f, 30.f, 50.f}) {
            row.addComponent(widget(w, 99));
        }
    }
    JexToolPanel row;
};

// The spare room is split in two: 100 + (300 - 100) / 2 = 200.
TEST_F(JexToolRowTest, ACentredRowSitsInTheMiddle)
{
    EXPECT_TRUE(row.isCentered());
    addThree();
    expectBounds(*widgets[0], 200, 10, 20, 40, "first");
    expectBounds(*widgets[1], 220, 10, 30, 40, "second");
    expectBounds(*widgets[2], 250, 10, 50, 40, "third");
}

TEST_F(JexToolRowTest, ARowFromTheLeft)
{
    row.setCentered(false);
    addThree();
    expectBounds(*widgets[0], 100, 10, 20, 40, "first");
    expectBounds(*widgets[1], 120, 10, 30, 40, "second");
    expectBounds(*widgets[2], 150, 10, 50, 40, "third");
}

// Only 20 + 50 = 70 counts, so the row starts at 100 + (300 - 70) / 2 = 215. The hidden child is
// still given bounds at 235 but does not move the position on, so the third starts at 235 as well.
TEST_F(JexToolRowTest, AHiddenChildTakesNoRoom)
{
    addThree();
    widgets[1]->setVisible(false);
    row.relayout();
    // 70 points shown: from 215; the hidden child lies under the third.
    expectBounds(*widgets[0], 215, 10, 20, 40, "first");
    expectBounds(*widgets[1], 235, 10, 30, 40, "hidden second");
    expectBounds(*widgets[2], 235, 10, 50, 40, "third");
}

// The setters only store their values. The widget stays at (480 - 20) / 2 = 230 until setBounds()
// runs a layout, even though the bounds passed are the ones the row already has.
TEST_F(JexTreeTest, SettingsWaitForTheNextLayout)
{
    JexToolPanel row;
    root.addComponent(&row, JexBorderPanel::kPlaceAll);
    ProbeWidget* w = widget(20, 5);
    row.addComponent(w);
    expectBounds(*w, 230, 0, 20, 320, "centred in the whole layer");
    row.setInsets(10, 0, 0, 0);
    row.setCentered(false);
    expectBounds(*w, 230, 0, 20, 320, "not yet");
    row.setBounds(CCRect(0, 0, 480, 320));
    expectBounds(*w, 10, 0, 20, 320, "after new bounds");
    const CCRect c = row.getContentRect();
    EXPECT_TRUE(c.equals(CCRect(10, 0, 470, 320)));
}

TEST_F(JexTreeTest, ThePanelColourDividesTheIntensity)
{
    JexToolPanel row;
    EXPECT_EQ(row.getBorderIntensity(), 0.f);
    // The expected 0.2 means a default divisor of 2.1 for each colour channel, while alpha is the
    // intensity itself.
    row.setBorderIntensity(0.42f);
    engine2d::ccColor4F c = row.getBorderColor();
    EXPECT_NEAR(c.r, 0.2f, 1e-6f);
    EXPECT_NEAR(c.g, 0.2f, 1e-6f);
    EXPECT_NEAR(c.b, 0.2f, 1e-6f);
    EXPECT_NEAR(c.a, 0.42f, 1e-6f);
    row.setBorderColorDivisors(1, 2, 4, 8);
    c = row.getBorderColor();
    EXPECT_NEAR(c.r, 0.42f, 1e-6f);
    EXPECT_NEAR(c.g, 0.21f, 1e-6f);
    EXPECT_NEAR(c.b, 0.105f, 1e-6f);
    EXPECT_NEAR(c.a, 0.42f, 1e-6f) << "the fourth divisor is not used";
}

// Counts draw calls per widget. Hiding b leaves a drawn; hiding the row then keeps a's count at 1
// through a second draw.
TEST_F(JexTreeTest, DrawingVisitsShownChildrenInOrder)
{
    JexToolPanel row;
    root.addComponent(&row, JexBorderPanel::kPlaceCenter);
    ProbeWidget* a = widget(10, 10);
    ProbeWidget* b = widget(10, 10);
    row.addComponent(a);
    row.addComponent(b);
    b->setVisible(false);
    layer->draw();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 0);
    row.setVisible(false);
    layer->draw();
    EXPECT_EQ(a->draws, 1) << "a hidden panel draws none of its children";
}

// Routing through the layer, so that the layer's own release calls are part
// of what the widgets see.
TEST_F(JexTreeTest, OverlappingChildrenTheEarlierWins)
{
    // Both widgets cover the same area. Touches stop at the first child that takes them, so only
    // whole is pressed, clicked and released, whereas finishing goes to both.
    Log log;
    JexBorderPanel border;
    root.addComponent(&border, JexBorderPanel::kPlaceCenter);
    ProbeWidget* whole = widget(1, 1, &log, "whole");
    ProbeWidget* centre = widget(1, 1, &log, "centre");
    border.addComponent(whole, JexBorderPanel::kPlaceAll);
    border.addComponent(centre, JexBorderPanel::kPlaceCenter);
    whole->logOperations = false;
    centre->logOperations = false;

    jextest::down(layer, 100, 100);
    jextest::up(layer, 100, 100);
    // Three rounds of finished: the root finishing its children, the nested border doing the same
    // before it offers the release, and the layer's closing call after the click.
    EXPECT_EQ(log, (Log{"whole:pressed(100,100)", "whole:finished(100,100)", "centre:finished(100,100)",
                        "whole:finished(100,100)", "centre:finished(100,100)", "whole:clicked(100,100)",
                        "whole:released(100,100)", "whole:finished(100,100)", "centre:finished(100,100)"}));

    log.clear();
    whole->setVisible(false);
    jextest::down(layer, 100, 100);
    EXPECT_EQ(log, (Log{"centre:pressed(100,100)"})) << "the later child takes what a hidden earlier one refuses";
}

// The release point (232.7, 52.2) reaches the tree as (232, 52). A move over the widget is
// reported as another pressed, not as a drag.
TEST_F(JexTreeTest, ANestedReleaseFinishesBeforeTheWidgetsOwnTouchUp)
{
    Log log;
    JexToolPanel row;
    root.addComponent(&row, JexBorderPanel::kPlaceCenter);
    ProbeWidget* w = widget(40, 40, &log);
    row.addComponent(w);
    // The row is the whole layer; the widget is centred: (220, 0, 40, 320).
    jextest::down(layer, 230, 50);
    jextest::move(layer, 231, 51);
    jextest::up(layer, 232.7f, 52.2f);
    EXPECT_EQ(log, (Log{"w:down(230,50)", "w:pressed(230,50)", "w:move(231,51)", "w:pressed(231,51)",
                        // The root's release finishes its children (the row, which finishes the
                        // widget), then the row's release finishes the widget before its touchUp.
                        "w:touchFinished(232,52)", "w:finished(232,52)", "w:touchFinished(232,52)",
                        "w:finished(232,52)", "w:up(232,52)", "w:clicked(232,52)", "w:released(232,52)",
                        // And the layer finishes the tree once more.
                        "w:touchFinished(232,52)", "w:finished(232,52)"}));
}

// Normalising divides by the panel's size: 120 / 480 and 80 / 320 are both 0.25, and (240, 160)
// becomes (0.5, 0.5). The press misses the widget, which spans x 220 to 260, and the widget has no
// log, so only the two panels appear.
TEST_F(JexTreeTest, PanelsReportTheirPointsAndPrintTheLayerId)
{
    Log log;
    jextest::LogListener rootListener(&log, "root");
    jextest::LogListener rowListener(&log, "row");
    JexToolPanel row;
    root.addComponent(&row, JexBorderPanel::kPlaceCenter);
    root.setTouchListener(&rootListener);
    row.setTouchListener(&rowListener);
    ProbeWidget* w = widget(40, 40);
    row.addComponent(w);

    testing::internal::CaptureStdout();
    jextest::down(layer, 120, 80);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string id = std::to_string(layer->getLayerId());
    EXPECT_EQ(out, "TOUCH DOWN LOCATION (120.0, 80.0)\n(120,80) -- ID." + id + "\n(120,80) -- ID." + id + "\n")
        << "the root and the row each print the line";

    jextest::move(layer, 240, 160);
    jextest::up(layer, 240, 160);
    // Presses and drags arrive normalised to the panel; clicks and releases
    // as given.
    EXPECT_EQ(log, (Log{"root:pressed(0.25,0.25)", "row:pressed(0.25,0.25)", "root:dragged(0.5,0.5)",
                        "row:dragged(0.5,0.5)", "root:clicked(240,160)", "root:released(240,160)",
                        "row:clicked(240,160)", "row:released(240,160)"}));
}

// Calls the root directly, so the layer's closing touchFinished does not add entries.
TEST_F(JexTreeTest, AHiddenPanelTakesNothing)
{
    Log log;
    JexToolPanel row;
    root.addComponent(&row, JexBorderPanel::kPlaceCenter);
    ProbeWidget* w = widget(480, 320, &log);
    row.addComponent(w);
    w->logOperations = false;
    row.setVisible(false);
    EXPECT_FALSE(root.touchDown(10, 10));
    EXPECT_FALSE(root.touchMoved(11, 11));
    EXPECT_FALSE(root.touchUp(11, 11));
    // The one entry comes from the root finishing its children before it offers the release. A
    // shown row would add a second by finishing the widget in its own touchUp.
    EXPECT_EQ(log, (Log{"w:finished(11,11)"})) << "finishing does not ask whether a widget is shown";
    EXPECT_FALSE(row.isPressed());
}

} // namespace
