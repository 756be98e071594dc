/*
 * Checks what a dynamic layer draws, and what it stores, for its cursor, mark rows, boxes, loop
 * brackets and debug drawings. Each test changes the layer's state, has frame() draw once into a
 * recording canvas, and then reads the recorded calls back by kind or by colour, so no pixels are
 * compared. The fixture builds the layer, its layout and the canvas afresh or shares them across a
 * test's steps, and build() must run before any state is set, since it replaces the layer. Mark
 * columns follow one path: the cursor is placed, its x is synced, a row is added, the cursor moves
 * and a verdict fills in the columns passed.
 */
#include "SCRLDynamicLayer.h"

#include "RecordingCanvas.h"
#include "SceneTestLayouts.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace engine2d;
using scenestest::DrawCall;
using scenestest::RecordingCanvas;

namespace {

// The size given to the layer. Positions of marks, boxes and the cursor count down from the top
// while drawn points count up, so the expected values take the form kH - y: a mark edge at 102 is
// drawn at 698.
constexpr float kW = 1000.0f;
constexpr float kH = 800.0f;
// The mark colours differ from the cursor's only in alpha, 0.2 against 0.8. That is what lets a
// search by colour find the marks without also finding a green or red cursor.
const ccColor4F kGreen{0.0f, 1.0f, 0.0f, 0.2f};
const ccColor4F kRed{1.0f, 0.0f, 0.0f, 0.2f};

// Engine objects are reference counted, so the smart pointer has to give up its one reference with
// release() and must not delete the object.
struct Release {
    void operator()(CCObject* object) const { object->release(); }
};

class SCRLDynamicLayerTest : public engine2d::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        build();
    }
    // A fresh layer on a fresh layout of one page, one system and two notes.
    void build()
    {
        // The old layer goes before the layout it points to is replaced, so it never holds a
        // pointer to a freed layout.
        layer.reset();
        layoutStore = std::make_unique<ScoreLayout>();
        ScoreLayout& layout = *layoutStore;
        LayoutPage* page = scenestest::addPage(layout, 0.75f);
        LayoutSystem* system = scenestest::addSystem(page, 0.1f, 0.1f);
        scenestest::addNote(system, 1, 0.1f, 0.0f, 1.0f);
        scenestest::addNote(system, 2, 0.4f, 1.0f, 1.0f);
        layout.computeCursorSpeeds();
        layer.reset(new SCRLDynamicLayer(CCSize(kW, kH)));
        // The layer is given the address of the fixture's canvas, and that same canvas serves
        // every layer built during a test. Its recorded calls are therefore cleared in frame(),
        // not here.
        layer->setCanvas(&canvas);
        layer->setLayout(&layout);
    }
    // The layer with the cursor at x and a row for key 7 whose last column
    // is at start.
    void rowAt(int start)
    {
        // The order matters. Syncing takes the cursor's x as lastMarkX, and the new row takes its
        // own lastX from that. A row added before the sync would start at 0 and not at start.
        layer->setCursorRect(start, 100, 200, 0);
        layer->syncMarkCursor();
        layer->addMarkRow(7, 100.0f, 10.0f);
    }
    void frame()
    {
        // Clearing first means the counts that follow belong to one frame only, even when a test
        // draws several times.
        canvas.clear();
        layer->draw();
    }

    // Members are destroyed in reverse order, so the layer is released first, while the canvas and
    // the layout it points to still exist. Keep the layer declared last.
    std::unique_ptr<ScoreLayout> layoutStore;
    RecordingCanvas canvas;
    std::unique_ptr<SCRLDynamicLayer, Release> layer;
};

TEST_F(SCRLDynamicLayerTest, StartsAsTheTableSays)
{
    // Built directly and not through the fixture, because build() has already set a canvas and a
    // layout and would hide the starting values.
    SCRLDynamicLayer fresh(CCSize(kW, kH));
    EXPECT_EQ(fresh.getLayout(), nullptr);
    EXPECT_EQ(fresh.getLastMarkX(), -1);
    EXPECT_EQ(fresh.getCursorVerdict(), 0);
    EXPECT_EQ(fresh.getKeyCountdown(), 100);
    EXPECT_TRUE(fresh.isCursorVisible() && fresh.isMarksVisible() && fresh.isLoopStartVisible() &&
                fresh.isLoopEndVisible());
    EXPECT_FALSE(fresh.isGridVisible() || fresh.isLayoutOverlayVisible() || fresh.isKeyVisible());
    fresh.reservedHook(3);
    fresh.setLineWidthHint(2.5f);
    EXPECT_FLOAT_EQ(fresh.getLineWidthHint(), 2.5f);
    fresh.setSize(CCSize(10, 20));
    EXPECT_EQ(fresh.getSize().height, 20.0f);
}

// The edge cases of the marks, each from a fresh layer with a layout.
TEST_F(SCRLDynamicLayerTest, MarkEdgeCases)
{
    // One row of the table: act changes a newly built layer, then one frame is drawn, then check
    // reads both the stored state and the canvas. An ASSERT that fails inside check leaves only
    // that lambda, so the remaining cases still run.
    struct Case {
        const char* name;
        std::function<void(SCRLDynamicLayer&)> act;
        std::function<void(SCRLDynamicLayer&, const RecordingCanvas&)> check;
    };
    const Case cases[] = {
        {"a verdict for an absent key changes nothing",
         [](SCRLDynamicLayer& l) {
             l.setCursorRect(300, 100, 200, 0);
             l.syncMarkCursor();
             l.addMarkRow(7, 100, 10);
             // Only key 7 has a row. A verdict for key 8 must not even colour the cursor, which is
             // why the verdict is expected to stay 0.
             l.markProgress(8, true);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas&) {
             EXPECT_EQ(l.getCursorVerdict(), 0);
             EXPECT_EQ(l.getLastMarkX(), 300);
             ASSERT_EQ(l.copyMarkRows().size(), 1u);
             EXPECT_TRUE(l.copyMarkRows()[0].green.empty());
         }},
        {"lastMarkX still -1: the verdict only colours the cursor",
         [](SCRLDynamicLayer& l) {
             // The row is added with no sync before it, so lastMarkX is still -1 and the row's
             // lastX is 0. The verdict reads 2 for true, but no column is stored and lastMarkX
             // does not move.
             l.addMarkRow(7, 100, 10);
             l.setCursorRect(300, 100, 200, 0);
             l.markProgress(7, true);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas&) {
             EXPECT_EQ(l.getCursorVerdict(), 2);
             EXPECT_EQ(l.getLastMarkX(), -1);
             ASSERT_EQ(l.copyMarkRows().size(), 1u);
             EXPECT_EQ(l.copyMarkRows()[0].lastX, 0);
             EXPECT_TRUE(l.copyMarkRows()[0].green.empty());
         }},
        {"lastMarkX 0: the verdict only colours the cursor",
         [](SCRLDynamicLayer& l) {
             l.setCursorRect(0, 100, 200, 0);
             l.syncMarkCursor();
             l.addMarkRow(7, 100, 10);
             // The cursor moves 30 points, yet nothing is stored: a lastMarkX of 0 blocks columns
             // just as -1 does. A verdict of false reads as 1.
             l.setCursorRect(30, 100, 200, 0);
             l.markProgress(7, false);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas&) {
             EXPECT_EQ(l.getCursorVerdict(), 1);
             EXPECT_EQ(l.getLastMarkX(), 0);
             EXPECT_TRUE(l.copyMarkRows()[0].red.empty());
         }},
        {"a 50-point jump adds 20 columns and lastX jumps to the cursor",
         [](SCRLDynamicLayer& l) {
             l.setCursorRect(100, 100, 200, 0);
             l.syncMarkCursor();
             l.addMarkRow(7, 100, 10);
             // From 100 to 150 would be 50 columns, but one verdict adds at most 20, so 101 to 120
             // are stored. Both lastX and lastMarkX still go to 150, so columns 121 to 150 are not
             // filled in later.
             l.setCursorRect(150, 100, 200, 0);
             l.markProgress(7, true);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas& c) {
             const auto rows = l.copyMarkRows();
             ASSERT_EQ(rows.size(), 1u);
             ASSERT_EQ(rows[0].green.size(), 20u);
             EXPECT_EQ(rows[0].green.front(), 101);
             EXPECT_EQ(rows[0].green.back(), 120);
             EXPECT_EQ(rows[0].lastX, 150);
             EXPECT_EQ(l.getLastMarkX(), 150);
             // Neighbouring columns are drawn as one rectangle.
             const auto green = c.solids(kGreen);
             ASSERT_EQ(green.size(), 1u);
             // A column covers one point to the right of its x, so 101 to 120 is drawn from 101 to
             // 121. The row's y of 100 and height of 10 are drawn with 2 points taken off each
             // edge, from 102 to 108.
             EXPECT_EQ(green[0].a, CCPoint(101, kH - 102));
             EXPECT_EQ(green[0].b, CCPoint(121, kH - 108));
         }},
        {"a gap between runs of columns is kept",
         [](SCRLDynamicLayer& l) {
             l.setCursorRect(100, 100, 200, 0);
             l.syncMarkCursor();
             l.addMarkRow(7, 100, 10);
             l.setCursorRect(150, 100, 200, 0);
             l.markProgress(7, true);
             // The second move starts at 150, where the first one ended, and adds 151 to 160. With
             // the 20 from before that makes 30 columns in two runs, with 121 to 150 left open
             // between them.
             l.setCursorRect(160, 100, 200, 0);
             l.markProgress(7, true);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas& c) {
             EXPECT_EQ(l.copyMarkRows()[0].green.size(), 30u);
             const auto green = c.solids(kGreen);
             ASSERT_EQ(green.size(), 2u);
             EXPECT_EQ(green[0].a.x, 101.0f);
             EXPECT_EQ(green[0].b.x, 121.0f);
             EXPECT_EQ(green[1].a.x, 151.0f);
             EXPECT_EQ(green[1].b.x, 161.0f);
         }},
        {"columns at and past 2000 are each drawn at 2000",
         [](SCRLDynamicLayer& l) {
             l.setCursorRect(1990, 100, 200, 0);
             l.syncMarkCursor();
             l.addMarkRow(7, 100, 10);
             // The 20 columns are 1991 to 2010. The first nine join into one rectangle ending at
             // 2000. The other eleven are all moved to 2000 when drawn, so they no longer follow
             // one another and each gets its own rectangle: 1 + 11 = 12.
             l.setCursorRect(2010, 100, 200, 0);
             l.markProgress(7, true);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas& c) {
             EXPECT_EQ(l.copyMarkRows()[0].green.back(), 2010);
             const auto green = c.solids(kGreen);
             ASSERT_EQ(green.size(), 12u) << "1991..1999 as one, then 2000..2010 one by one";
             EXPECT_EQ(green[0].a.x, 1991.0f);
             EXPECT_EQ(green[0].b.x, 2000.0f);
             for (size_t i = 1; i < green.size(); ++i) {
                 EXPECT_EQ(green[i].a.x, 2000.0f);
                 EXPECT_EQ(green[i].b.x, 2001.0f);
             }
         }},
        {"a green list of one value draws one column, a red list of one none",
         [](SCRLDynamicLayer& l) {
             l.setCursorRect(100, 100, 200, 0);
             l.syncMarkCursor();
             l.addMarkRow(7, 100, 10);
             l.addMarkRow(9, 300, 20);
             l.setCursorRect(101, 100, 200, 0);
             l.markProgress(7, true);
             // Row 9 gets column 101 as well, although the verdict for row 7 has already handled
             // this cursor position. Each row counts from its own lastX, which is still 100 here.
             l.markProgress(9, false);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas& c) {
             const auto rows = l.copyMarkRows();
             ASSERT_EQ(rows.size(), 2u);
             EXPECT_EQ(rows[0].green, std::vector<int>{101});
             EXPECT_EQ(rows[1].red, std::vector<int>{101});
             const auto green = c.solids(kGreen);
             ASSERT_EQ(green.size(), 1u);
             EXPECT_EQ(green[0].a, CCPoint(101, kH - 102));
             EXPECT_EQ(green[0].b, CCPoint(102, kH - 108));
             EXPECT_TRUE(c.solids(kRed).empty());
         }},
        {"two red values draw the first only",
         [](SCRLDynamicLayer& l) {
             l.setCursorRect(100, 100, 200, 0);
             l.syncMarkCursor();
             l.addMarkRow(7, 100, 10);
             // Red columns 101 and 102 are stored, and only 101 is drawn. Together with the case
             // above, where a single red value draws nothing, this fixes that the last red column
             // is left out while green draws its last.
             l.setCursorRect(102, 100, 200, 0);
             l.markProgress(7, false);
         },
         [](SCRLDynamicLayer&, const RecordingCanvas& c) {
             const auto red = c.solids(kRed);
             ASSERT_EQ(red.size(), 1u);
             EXPECT_EQ(red[0].a.x, 101.0f);
             EXPECT_EQ(red[0].b.x, 102.0f);
         }},
        {"a column stored at 2500 is drawn at 2000",
         [](SCRLDynamicLayer& l) {
             l.setCursorRect(2499, 100, 200, 0);
             l.syncMarkCursor();
             l.addMarkRow(7, 100, 10);
             l.setCursorRect(2500, 100, 200, 0);
             l.markProgress(7, true);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas& c) {
             EXPECT_EQ(l.copyMarkRows()[0].green, std::vector<int>{2500}) << "the stored value stays";
             const auto green = c.solids(kGreen);
             ASSERT_EQ(green.size(), 1u);
             EXPECT_EQ(green[0].a.x, 2000.0f);
             EXPECT_EQ(green[0].b.x, 2001.0f);
         }},
        {"no new columns while the row is at the cursor and its list has some",
         [](SCRLDynamicLayer& l) {
             l.setCursorRect(100, 100, 200, 0);
             l.syncMarkCursor();
             l.addMarkRow(7, 100, 10);
             l.setCursorRect(105, 100, 200, 0);
             l.markProgress(7, true);
             // The first verdict stored 101 to 105 and moved the row to 105, so repeating it at
             // the same cursor position must not add a column twice.
             l.markProgress(7, true);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas&) {
             EXPECT_EQ(l.copyMarkRows()[0].green.size(), 5u);
         }},
        {"removal with key -1 only turns the cursor black",
         [](SCRLDynamicLayer& l) {
             l.setCursorRect(100, 100, 200, 0);
             l.syncMarkCursor();
             // A row that really has key -1 shows that the value is not looked up: both rows are
             // still there after the removal. The verdict on key 7 first makes the cursor green,
             // so that black proves a reset.
             l.addMarkRow(-1, 100, 10);
             l.addMarkRow(7, 100, 10);
             l.markProgress(7, true);
             l.removeMarkRow(-1);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas& c) {
             EXPECT_EQ(l.getCursorVerdict(), 0);
             EXPECT_EQ(l.copyMarkRows().size(), 2u);
             ASSERT_FALSE(c.solids(ccColor4F{0, 0, 0, 0.8f}).empty()) << "a black cursor";
         }},
        {"removal with a key takes its first row and keeps the order",
         [](SCRLDynamicLayer& l) {
             l.addMarkRow(7, 1, 10);
             l.addMarkRow(8, 2, 10);
             l.addMarkRow(7, 3, 10);
             l.addMarkRow(9, 4, 10);
             // A red verdict is given first so that the expected 0 shows the removal resetting it.
             // Of the rows at y 1, 2, 3 and 4, the one at 1 goes, leaving keys 8, 7 and 9 in that
             // order.
             l.markProgress(8, false);
             l.removeMarkRow(7);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas&) {
             EXPECT_EQ(l.getCursorVerdict(), 0);
             const auto rows = l.copyMarkRows();
             ASSERT_EQ(rows.size(), 3u);
             EXPECT_EQ(rows[0].key, 8);
             EXPECT_EQ(rows[1].y, 3.0f);
             EXPECT_EQ(rows[2].key, 9);
         }},
        {"clearBoxesFrom 1 keeps the boxes and zeroes their heights from there",
         [](SCRLDynamicLayer& l) {
             l.setBox(1, 10, 20, 30);
             l.setBox(2, 40, 50, 60);
             // The arguments are key, y, height and x. This box is 2 points wide and reaches from
             // y 11 to 11 + 21 = 32, which gives the corners (31, kH - 32) and (33, kH - 11).
             l.setBox(1, 11, 21, 31);
             l.clearBoxesFrom(1);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas& c) {
             const auto boxes = l.copyBoxes();
             ASSERT_EQ(boxes.size(), 2u);
             EXPECT_EQ(boxes[0].x, 31.0f) << "setBox replaced the key's box";
             EXPECT_EQ(boxes[0].h, 21.0f);
             EXPECT_EQ(boxes[1].h, 0.0f);
             const auto drawn = c.solids(ccColor4F{0.0f, 0.8f, 0.6f, 0.8f});
             // The second box has height 0 but is still sent to the canvas, so two solids are
             // expected and not one.
             ASSERT_EQ(drawn.size(), 2u);
             EXPECT_EQ(drawn[0].a, CCPoint(31, kH - 32));
             EXPECT_EQ(drawn[0].b, CCPoint(33, kH - 11));
         }},
        {"clearBoxesFrom 0 removes every box",
         [](SCRLDynamicLayer& l) {
             l.setBox(1, 10, 20, 30);
             l.clearBoxesFrom(0);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas&) { EXPECT_TRUE(l.copyBoxes().empty()); }},
        {"hidden marks are not drawn",
         [](SCRLDynamicLayer& l) {
             l.setCursorRect(100, 100, 200, 0);
             l.syncMarkCursor();
             l.addMarkRow(7, 100, 10);
             l.setCursorRect(110, 100, 200, 0);
             l.markProgress(7, true);
             l.setMarksVisible(false);
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas& c) {
             EXPECT_EQ(l.copyMarkRows()[0].green.size(), 10u);
             EXPECT_TRUE(c.solids(kGreen).empty());
         }},
        {"setLayout removes every row",
         [](SCRLDynamicLayer& l) {
             l.addMarkRow(7, 100, 10);
             // Passing the layout the layer already has shows that the rows go on every call, not
             // just when the layout changes.
             l.setLayout(l.getLayout());
         },
         [](SCRLDynamicLayer& l, const RecordingCanvas&) { EXPECT_TRUE(l.copyMarkRows().empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows, verdicts, boxes and visibility would otherwise carry over, and the case that hides
        // the marks would spoil those after it.
        build();
        c.act(*layer);
        frame();
        c.check(*layer, canvas);
    }
}

TEST_F(SCRLDynamicLayerTest, WithoutALayoutNothingIsDrawn)
{
    // The cursor, the grid, the key and a mark row are all there to be drawn, so an empty canvas
    // shows that the missing layout alone stops every one of them.
    layer->setLayout(nullptr);
    layer->setCursorRect(100, 100, 200, 0);
    layer->setGridVisible(true);
    layer->setKeyVisible(true);
    layer->addMarkRow(7, 100, 10);
    frame();
    EXPECT_TRUE(canvas.calls.empty()) << canvas.text();
}

TEST_F(SCRLDynamicLayerTest, CursorTakesTheVerdictsColourAndReachesBeyondTheStaves)
{
    struct Case {
        int verdict;  // 0: none, else the verdict given
        ccColor4F color;
    };
    const Case cases[] = {{0, {0, 0, 0, 0.8f}}, {1, {1, 0, 0, 0.8f}}, {2, {0, 1, 0, 0.8f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        build();
        // No sync has been done, so the verdict colours the cursor without storing any columns.
        layer->addMarkRow(7, 100, 10);
        if (c.verdict) {
            layer->markProgress(7, c.verdict == 2);
        }
        layer->setCursorRect(300, 100, 200, 9);
        layer->setOffset(5, 0);
        frame();
        ASSERT_GE(canvas.calls.size(), 3u);
        EXPECT_EQ(canvas.calls[0].kind, DrawCall::Smooth);
        const auto bars = canvas.solids(c.color);
        ASSERT_EQ(bars.size(), 1u) << canvas.text();
        // The bar is 2 points wide around 300 plus the offset of 5, so it runs from 304 to 306. It
        // extends 50 points past each end of the 100 to 200 range, from 50 to 250.
        EXPECT_EQ(bars[0].a, CCPoint(304, kH - 50));
        EXPECT_EQ(bars[0].b, CCPoint(306, kH - 250));
        layer->setCursorVisible(false);
        frame();
        EXPECT_TRUE(canvas.solids(c.color).empty());
    }
}

TEST_F(SCRLDynamicLayerTest, LoopBracketsPointIntoTheRange)
{
    const ccColor4F green{0.0f, 0.6f, 0.0f, 0.5f};
    // Both brackets start out visible, so they are hidden first. Only then can the later check
    // show that setting a rectangle turns them on again.
    layer->setLoopStartVisible(false);
    layer->setLoopEndVisible(false);
    frame();
    EXPECT_TRUE(canvas.solids(green).empty());
    layer->setLoopStartRect(100, 500, 400, 0);
    layer->setLoopEndRect(600, 500, 400, 0);
    EXPECT_TRUE(layer->isLoopStartVisible() && layer->isLoopEndVisible()) << "setting a bracket shows it";
    frame();
    const auto parts = canvas.solids(green);
    ASSERT_EQ(parts.size(), 6u) << canvas.text();
    // Each bracket is a bar 6 points wide centred on its x and two arms 2 points thick. The
    // start's arms run right from 97 to 116 and the end's run left from 603 to 584. Unlike the
    // cursor, the y values are drawn as given, without kH - y.
    const std::pair<CCPoint, CCPoint> expected[] = {
        {{97, 500}, {103, 400}}, {{97, 500}, {116, 502}}, {{97, 400}, {116, 402}},
        {{603, 500}, {597, 400}}, {{603, 500}, {584, 502}}, {{603, 400}, {584, 402}},
    };
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        // The bar of the end bracket runs from x - 3 to x + 3 as the start's does.
        if (i == 3) {
            EXPECT_EQ(parts[i].a, CCPoint(597, 500));
            EXPECT_EQ(parts[i].b, CCPoint(603, 400));
            continue;
        }
        EXPECT_EQ(parts[i].a, expected[i].first);
        EXPECT_EQ(parts[i].b, expected[i].second);
    }
}

TEST_F(SCRLDynamicLayerTest, ABusyMarkLockSkipsTheMarksOfThatFrameOnly)
{
    rowAt(100);
    layer->setCursorRect(110, 100, 200, 0);
    layer->markProgress(7, true);
    {
        // The thread that draws also holds the lock here, and a std::mutex cannot be locked twice
        // by one thread. Drawing must therefore only try the lock and go on without the marks;
        // waiting for it would hang.
        std::lock_guard<std::mutex> busy(layer->markLock());
        frame();
        EXPECT_TRUE(canvas.solids(kGreen).empty());
        EXPECT_EQ(canvas.solids(ccColor4F{0, 1, 0, 0.8f}).size(), 1u) << "the cursor is still drawn";
    }
    frame();
    ASSERT_EQ(canvas.solids(kGreen).size(), 1u);
    // The skipped frame lost nothing: columns 101 to 110 were stored before the lock was taken and
    // are now drawn as one rectangle ending at 111.
    EXPECT_EQ(canvas.solids(kGreen)[0].b.x, 111.0f) << "ten columns";
}

TEST_F(SCRLDynamicLayerTest, DebugDrawings)
{
    layer->setGridVisible(true);
    frame();
    EXPECT_EQ(canvas.count(DrawCall::Line), 40u);
    size_t strong = 0;
    for (const DrawCall& call : canvas.calls) {
        if (call.kind == DrawCall::Line) {
            strong += call.color.a == 0.2f ? 1 : 0;
            if (call.a.x == 950.0f) {
                EXPECT_EQ(call.b, CCPoint(950, kW)) << "vertical lines reach the width";
            }
        }
    }
    EXPECT_EQ(strong, 2u) << "the lines at 50";

    // Each debug drawing is switched off before the next one is checked, because the grid and the
    // overlay both draw lines and the counts would add up.
    layer->setGridVisible(false);
    layer->setLayoutOverlayVisible(true);
    frame();
    EXPECT_EQ(canvas.count(DrawCall::Rect), 2u) << "one page, one system";
    EXPECT_EQ(canvas.count(DrawCall::Line), 1u + 2u) << "one staff line and one line per note";
    const LayoutRect page = layoutStore->pages[0]->rect(static_cast<int>(kW));
    // Using at(0) makes a missing page rectangle throw, which fails the test, where an index would
    // read past the end of an empty list.
    EXPECT_EQ(canvas.solids(ccColor4F{0, 0, 0, 0.07f}).at(0).a,
              CCPoint(static_cast<float>(page.x), kH - static_cast<float>(page.y)));

    layer->setLayoutOverlayVisible(false);
    // Written straight into the layout the layer already points to; the layer reads the tonic from
    // there when it draws, so setLayout is not called again.
    layoutStore->keyTonic = 0;
    layer->setKeyVisible(true);
    layer->setOffset(0, 10);
    frame();
    EXPECT_EQ(layer->getKeyCountdown(), 99);
    const auto lit = canvas.solids(ccColor4F{0.5f, 0.5f, 1.0f, 0.8f});
    EXPECT_EQ(lit.size(), 3u) << "C, E and G of the C major triad";
    const auto white = canvas.solids(ccColor4F{1, 1, 1, 1});
    ASSERT_EQ(white.size(), 1u);
    // The white panel is 320 by 180 and centred across the width: x from 340 to 660, y from 510 to
    // 690.
    EXPECT_EQ(white[0].a, CCPoint(kW / 2 - 160, kH / 2 + 110));
    EXPECT_EQ(white[0].b, CCPoint(kW / 2 + 160, kH / 2 + 110 + 180));
    EXPECT_EQ(canvas.solids(ccColor4F{0.1f, 0.1f, 0.1f, 1}).size(), 5u) << "no black key in the triad";
}

} // namespace
