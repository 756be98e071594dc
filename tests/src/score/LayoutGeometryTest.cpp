/*
 * Checks how a layout's fractions become pixels at a given sheet width: rectangles of pages,
 * systems, note heads and the moving cursor, with pages stacked below each other. Small fixtures
 * give results that can be worked out by hand, while allQueries flattens the queries of a whole
 * layout into one list so that two layouts can be compared. prepareGeometry stores offsets for one
 * width, and the comparisons require that it never changes a result. The last tests feed zero,
 * non-finite and huge sizes, which must still give defined numbers.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cctype>
#include <cmath>
#include <string>
#include <limits>
#include <random>

#include "LayoutTestSupport.h"
#include "VLTestSupport.h"
#include "ScoreLayout.h"

namespace {

// Leaves no margins, so the height a page adds to the stack is its full pixel height.
void wholeSheet(LayoutPage* p) {
    p->x = 0.0f;
    p->y = 0.0f;
    p->w = 1.0f;
    p->h = 1.0f;
}

// Three whole-sheet pages of aspect 0.75 and one system on the third.
struct ThreePages {
    ScoreLayout layout;
    LayoutPage* pages[3];
    LayoutSystem* system;
    ThreePages() {
        for (auto& p : pages) {
            p = new LayoutPage(&layout, 0.75f);
            wholeSheet(p);
        }
        // On the third page, so that its rectangle includes the offset of two pages while its
        // localRect does not.
        system = new LayoutSystem(pages[2]);
        system->x = 0.1f;
        system->y = 0.2f;
        system->w = 0.8f;
        system->h = 0.15f;
    }
};

// Aspect is width over height: 1000 / 0.75 gives 1333. Heights are rounded before stacking, so the
// third page starts at 2 * 1333 = 2666, not at 2667. The system lies 0.2 * 1333 = 266.6 below
// that, at 2933 after rounding.
TEST(LayoutGeometry, WholeSheetPagesStack) {
    ThreePages t;
    EXPECT_EQ(t.pages[0]->pageHeight(1000), 1333);
    EXPECT_EQ(t.pages[2]->rect(1000), LayoutRect(0, 2666, 1000, 1333));
    EXPECT_EQ(t.system->rect(1000), LayoutRect(100, 2933, 800, 200));
    EXPECT_EQ(t.pages[0]->topY(1000), 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(t.pages[i]->bottomY(1000), t.pages[i + 1]->topY(1000)) << "page " << i;
}

TEST(LayoutGeometry, KnownRectanglesAtSeveralWidths) {
    const struct {
        int32_t W, H;
        LayoutRect page, system;
        int32_t top, bottom;
    } cases[] = {
        {1000, 1333, {0, 2666, 1000, 1333}, {100, 2933, 800, 200}, 2666, 3999},
        {500, 667, {0, 1334, 500, 667}, {50, 1467, 400, 100}, 1334, 2001},
        {1920, 2560, {0, 5120, 1920, 2560}, {192, 5632, 1536, 384}, 5120, 7680},
        {333, 444, {0, 888, 333, 444}, {33, 977, 266, 67}, 888, 1332},
    };
    ThreePages t;
    // The unprepared round must come first, because the layout is shared and keeps its stored
    // offsets once prepareGeometry has run.
    for (bool prepared : {false, true}) {
        for (const auto& c : cases) {
            if (prepared) t.layout.prepareGeometry(c.W);
            EXPECT_EQ(t.pages[2]->pageHeight(c.W), c.H) << c.W;
            EXPECT_EQ(t.pages[2]->rect(c.W), c.page) << c.W << (prepared ? " prepared" : "");
            EXPECT_EQ(t.system->rect(c.W), c.system) << c.W << (prepared ? " prepared" : "");
            EXPECT_EQ(t.pages[2]->topY(c.W), c.top) << c.W;
            EXPECT_EQ(t.pages[2]->bottomY(c.W), c.bottom) << c.W;
        }
    }
}

TEST(LayoutGeometry, MarginsStackOnlyTheVisibleHeight) {
    ScoreLayout layout;
    LayoutPage* p[2];
    for (auto& page : p) {
        page = new LayoutPage(&layout, 0.75f);
        page->x = 0.1f;
        page->y = 0.05f;
        page->w = 0.8f;
        page->h = 0.9f;
    }
    // A page adds its top margin and height to the stack but not its bottom margin: (0.05 + 0.9) *
    // 1333 = 1266.35, so the second page's top is 1266. Its own margin of 66.65 then gives 1333.
    // Adding the rounded 67 and 1200 would give 1267, so the sum is rounded last.
    EXPECT_EQ(p[0]->rect(1000), LayoutRect(100, 67, 800, 1200));
    EXPECT_EQ(p[1]->rect(1000), LayoutRect(100, 1333, 800, 1200));
    EXPECT_EQ(p[1]->topY(1000), 1266);
    EXPECT_EQ(p[0]->bottomY(1000), p[1]->topY(1000));
    EXPECT_NEAR(p[1]->rect(1000).y - p[1]->topY(1000), 67, 1) << "the next page's own top margin";
}

TEST(LayoutGeometry, LocalRectTruncatesWhereRectRounds) {
    ScoreLayout layout;
    auto* page = new LayoutPage(&layout, 1.0f);
    page->x = 0.0625f;
    page->w = 0.5f;
    page->h = 1.0f;
    // 0.0625 is exact in binary, so x is exactly 62.5 and the two calls must part: one drops the
    // half, the other rounds it up.
    EXPECT_EQ(page->localRect(1000).x, 62);
    EXPECT_EQ(page->rect(1000).x, 63);
}

TEST(LayoutGeometry, NoteQueriesOnAKnownSystem) {
    ThreePages t;
    t.pages[2]->staffSpace = 0.01f;
    t.pages[2]->staffSpaceV = 0.01f * 0.75f;
    // These are fractions of the page height added to the system's y, so the second staff is at
    // 0.2 + 0.05 = 0.25 of the page. A note's y and staffY are fractions of the system's height
    // instead: 2933 + 0.3 * 200 = 2993 and 2933 + 0.5 * 200 = 3033.
    t.system->lines = {0.0f, 0.05f};
    auto* n = new LayoutNote(t.system);
    n->x = 0.5f;
    n->y = 0.3f;
    n->staffY = 0.5f;
    n->staffPosition = 4.0f;
    EXPECT_EQ(n->headRect(1000), LayoutRect(495, 2990, 15, 11));
    EXPECT_FLOAT_EQ(n->systemTop(1000), 2933.0f);
    EXPECT_FLOAT_EQ(n->yPosition(1000), 2993.0f);
    EXPECT_FLOAT_EQ(n->staffLineY(1000), 3033.0f);
    EXPECT_FLOAT_EQ(n->staffHeight(1000), 40.0f) << "five staff spaces of the system's pixel width";
    EXPECT_FLOAT_EQ(t.system->lineY(0, 1000), 2933.0f);
    EXPECT_FLOAT_EQ(t.system->lineY(1, 1000), 2666.0f + 333.0f);  // round(1333 * 0.25)
    EXPECT_EQ(t.system->lineY(2, 1000), 0.0f) << "no such staff";
    // The page's own coordinates: no stacking.
    EXPECT_EQ(t.system->localRect(1000), LayoutRect(100, 267, 800, 200));
}

TEST(LayoutGeometry, LocalHeadUsesTheVerticalStaffSpace) {
    ThreePages t;
    t.pages[2]->staffSpace = 0.01f;
    t.pages[2]->staffSpaceV = 0.02f;  // 26.66 pixels against 10 across
    auto* n = new LayoutNote(t.system);
    n->x = 0.5f;
    n->y = 0.3f;
    // One step below the 4 of the previous test, which moves the head down by one staff space.
    // headRect takes that space from staffSpace, 10 pixels, so y goes from 2990 to 3000;
    // localHeadRect takes it from staffSpaceV, 26.66 pixels.
    n->staffPosition = 3.0f;
    const LayoutRect head = n->headRect(1000);
    const LayoutRect local = n->localHeadRect(1000);
    EXPECT_EQ(head.w, local.w);
    EXPECT_EQ(head.h, 11);
    EXPECT_EQ(local.h, 27);
    // x0 = trunc(0.5 * 800 + 100) = 500; y0 = trunc(267 + (1 * 26.66 + 200 * 0.3)) = 353
    EXPECT_EQ(local, LayoutRect(495, 339, 15, 27));
    EXPECT_EQ(head, LayoutRect(495, 3000, 15, 11));
    EXPECT_NE(head.y - t.pages[2]->topY(1000), local.y);
}

struct CursorFixture {
    // The initializers run in declaration order and each uses an earlier member, so layout, page,
    // systems and note must stay in this order.
    ScoreLayout layout;
    LayoutPage* page = new LayoutPage(&layout, 1.0f);
    LayoutSystem* a = new LayoutSystem(page);
    LayoutSystem* b = new LayoutSystem(page);
    LayoutNote* note = new LayoutNote(a);
    CursorFixture() {
        wholeSheet(page);
        a->w = 1.0f;
        a->h = 0.2f;
        b->x = 0.1f;
        b->y = 0.5f;
        b->w = 0.8f;
        b->h = 0.25f;
        note->x = 0.5f;
        note->start = 2.0f;
        note->cursorSpeed = 0.25f;
    }
};

TEST(LayoutGeometry, CursorStandsAtTheNoteUntilItsStart) {
    CursorFixture c;
    const LayoutRect atStart = c.note->cursorRect(1000, 2.0f);
    EXPECT_EQ(atStart, LayoutRect(500, 0, 0, 200));
    EXPECT_EQ(c.note->cursorRect(1000, -5.0f), atStart);
    // One beat after the start, at 0.25 of the system's width per beat: 0.5 + 0.25 = 0.75.
    EXPECT_EQ(c.note->cursorRect(1000, 3.0f), LayoutRect(750, 0, 0, 200));
}

TEST(LayoutGeometry, CursorRunsOnIntoTheEndSystem) {
    CursorFixture c;
    // At beat 4 the cursor is at 0.5 + 2 * 0.25 = 1.0 and still belongs to the first system; only
    // a position beyond 1.0 moves on. The excess is then a fraction of the end system's width: 0.5
    // at beat 6 gives 100 + 0.5 * 800 = 500.
    c.note->setEndSystem(c.b);
    // Four beats after its start the cursor stands at 0.5 + 1.0 = 1.5, half
    // way into the end system; six beats after, at its right end.
    EXPECT_EQ(c.note->cursorRect(1000, 4.0f), LayoutRect(1000, 0, 0, 200)) << "exactly at the right end";
    EXPECT_EQ(c.note->cursorRect(1000, 6.0f), LayoutRect(100 + 400, 500, 0, 250));
    EXPECT_EQ(c.note->cursorRect(1000, 8.0f), LayoutRect(100 + 800, 500, 0, 250));
}

TEST(LayoutGeometry, CursorWithoutEndSystemPassesTheRightEdge) {
    CursorFixture c;
    EXPECT_EQ(c.note->cursorRect(1000, 6.0f), LayoutRect(1500, 0, 0, 200));
    // Running on into the same system would send the cursor back to its left, so the position
    // stays 1500 as without an end system.
    c.note->setEndSystem(c.a);  // ends in its own system: no run-on either
    EXPECT_EQ(c.note->cursorRect(1000, 6.0f), LayoutRect(1500, 0, 0, 200));
}

// Every query of every record, to compare layouts and widths.
std::vector<int64_t> allQueries(const ScoreLayout& layout, int32_t W) {
    std::vector<int64_t> out;
    auto add = [&](const LayoutRect& r) { out.insert(out.end(), {r.x, r.y, r.w, r.h}); };
    // Floats are kept to a thousandth of a pixel. The finite check marks the test as failed, since
    // llround has no defined result for NaN or infinity.
    auto addF = [&](float v) {
        EXPECT_TRUE(std::isfinite(v));
        out.push_back(static_cast<int64_t>(std::llround(static_cast<double>(v) * 1000.0)));
    };
    for (const LayoutPage* p : layout.pages) {
        add(p->rect(W));
        add(p->localRect(W));
        add(p->compactRect(W));
        out.push_back(p->topY(W));
        out.push_back(p->bottomY(W));
        add(p->rect(W, 700));
        out.push_back(p->topY(W, 700));
    }
    for (const LayoutSystem* s : layout.systems) {
        add(s->rect(W));
        add(s->localRect(W));
        for (size_t i = 0; i < s->lines.size(); ++i) addF(s->lineY(static_cast<int32_t>(i), W));
    }
    for (const LayoutNote* n : layout.notes) {
        add(n->systemRect(W));
        addF(n->systemTop(W));
        addF(n->yPosition(W));
        addF(n->staffLineY(W));
        addF(n->staffHeight(W));
        // For a note starting at 0 or later these times cover the cursor standing before its
        // start, at it, just after it and well past it.
        for (float t : {-1.0f, n->start, n->start + 0.3f, n->start + 7.0f}) add(n->cursorRect(W, t));
        add(n->headRect(W));
        add(n->localHeadRect(W));
    }
    return out;
}

TEST(LayoutGeometry, PreparedOffsetsGiveTheSameResultsAtEveryWidth) {
    const int32_t widths[] = {320, 777, 1000, 1366, 1920, 4096};
    // 0: every page its own height; 1 and 3: pages sharing heights, whose
    // offsets are prepared from running sums.
    for (int distinctAspects : {0, 1, 3}) {
        // Both layouts are built from one seed and so are equal, but only one is ever prepared.
        // Querying at widths other than the prepared one shows that stored offsets are not used
        // for the wrong width. The seed is printed on failure to repeat the run.
        const uint32_t seed = vltest::testSeed();
        ScoreLayout plain;
        buildRandomLayout(plain, seed, 40, distinctAspects);
        ScoreLayout prepared;
        buildRandomLayout(prepared, seed, 40, distinctAspects);
        for (int32_t W : widths) {
            prepared.prepareGeometry(W);
            for (int32_t other : widths)
                EXPECT_EQ(allQueries(prepared, other), allQueries(plain, other))
                    << "prepared for " << W << ", queried at " << other << ", seed " << seed
                    << ", distinct aspects " << distinctAspects;
        }
    }
}

// Prepared offsets are read only for the width and page heights they were
// stored for: after a page changes its height the queries give what a
// layout never prepared gives, and a new preparation follows the change.
TEST(LayoutGeometry, PreparedGeometryFollowsAChangedPage) {
    ScoreLayout layout;
    buildGridLayout(layout, 3, 2, 2);
    ScoreLayout plain;
    buildGridLayout(plain, 3, 2, 2);
    layout.prepareGeometry(1000);
    EXPECT_EQ(allQueries(layout, 1000), allQueries(plain, 1000));
    EXPECT_EQ(allQueries(layout, 999), allQueries(plain, 999)) << "another width";
    const float aspect = layout.pages[1]->aspect;
    // The change is made in both layouts but without a new preparation, so the offsets stored for
    // page 2, below the changed page, no longer fit.
    for (ScoreLayout* l : {&layout, &plain}) l->pages[1]->aspect = aspect * 1.25f;
    EXPECT_EQ(allQueries(layout, 1000), allQueries(plain, 1000)) << "a page of another height";
    for (ScoreLayout* l : {&layout, &plain}) l->pages[1]->aspect = aspect;
    EXPECT_EQ(allQueries(layout, 1000), allQueries(plain, 1000));
    const LayoutRect before = layout.pages[2]->rect(1000);
    // A lower first page moves the third one up, which shows that the second prepareGeometry call
    // replaced the offsets stored for the same width.
    for (ScoreLayout* l : {&layout, &plain}) l->pages[0]->h = 0.5f;
    layout.prepareGeometry(1000);
    EXPECT_LT(layout.pages[2]->rect(1000).y, before.y);
    EXPECT_EQ(allQueries(layout, 1000), allQueries(plain, 1000)) << "prepared again after the change";
}

struct Degenerate {
    const char* name;
    float aspect;
    int32_t W;
    float pageW, pageH, systemW;
    // The two flags choose which checks apply. The negative aspect sets neither, so for it only
    // the finite checks on the staff queries remain.
    bool zeroHeight;  // pages or systems come out 0 pixels high
    bool zeroWidth;   // systems come out 0 pixels wide
};

void PrintTo(const Degenerate& c, std::ostream* os) { *os << c.name; }

class DegenerateGeometry : public ::testing::TestWithParam<Degenerate> {};

// Zero or non-finite sizes give zero-sized rectangles and 0.0 positions,
// never an undefined float-to-integer conversion.
TEST_P(DegenerateGeometry, GivesZeroSizes) {
    const Degenerate& d = GetParam();
    ScoreLayout layout;
    for (int i = 0; i < 3; ++i) {
        auto* page = new LayoutPage(&layout, d.aspect);
        page->w = d.pageW;
        page->h = d.pageH;
        page->staffSpace = 0.01f;
        page->staffSpaceV = 0.01f;
        auto* system = new LayoutSystem(page);
        system->w = d.systemW;
        system->h = 0.5f;
        system->lines = {0.1f};
        auto* n = new LayoutNote(system);
        n->x = 0.5f;
        n->y = 0.5f;
        n->duration = 1.0f;
        n->start = static_cast<float>(i);
    }
    // Runs once the last note is in place. The cursor queries below, at beat 10 and past the
    // starts 0, 1 and 2, then work with the speeds these sizes lead to.
    layout.computeCursorSpeeds();
    for (bool prepared : {false, true}) {
        if (prepared) layout.prepareGeometry(d.W);
        for (const LayoutPage* p : layout.pages) {
            // The results are not compared; the calls are there to run the float-to-integer
            // conversions on these sizes.
            p->compactRect(d.W);
            p->localRect(d.W);
            if (!d.zeroHeight) continue;
            EXPECT_EQ(p->rect(d.W).h, 0) << d.name;
            EXPECT_EQ(p->topY(d.W), 0) << d.name;
            EXPECT_EQ(p->bottomY(d.W), 0) << d.name;
        }
        for (const LayoutNote* n : layout.notes) {
            const LayoutRect S = n->systemRect(d.W);
            const LayoutRect C = n->cursorRect(d.W, 10.0f);
            n->headRect(d.W);
            n->localHeadRect(d.W);
            EXPECT_TRUE(std::isfinite(n->staffHeight(d.W))) << d.name;
            EXPECT_TRUE(std::isfinite(n->staffLineY(d.W))) << d.name;
            if (d.zeroHeight) {
                EXPECT_EQ(S.h, 0) << d.name;
                EXPECT_EQ(C.h, 0) << d.name;
                EXPECT_EQ(n->yPosition(d.W), 0.0f) << d.name;
                EXPECT_EQ(n->systemTop(d.W), 0.0f) << d.name;
                EXPECT_EQ(n->system->lineY(0, d.W), 0.0f) << d.name;
            }
            if (d.zeroWidth) {
                // One row has systems of width 1 on pages of width 0, so a zero page width must
                // carry over to its systems.
                EXPECT_EQ(S.w, 0) << d.name;
                EXPECT_EQ(C.x, S.x) << d.name;
                EXPECT_EQ(n->staffHeight(d.W), 0.0f) << d.name;
            }
        }
    }
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    LayoutGeometry, DegenerateGeometry,
    ::testing::Values(Degenerate{"zero aspect", 0.0f, 1000, 1, 1, 1, true, false},
                      Degenerate{"infinite aspect", kInf, 1000, 1, 1, 1, true, false},
                      Degenerate{"NaN aspect", kNaN, 1000, 1, 1, 1, true, false},
                      Degenerate{"negative aspect", -0.75f, 1000, 1, 1, 1, false, false},
                      Degenerate{"zero width", 0.75f, 0, 1, 1, 1, true, true},
                      Degenerate{"zero-size pages", 0.75f, 1000, 0, 0, 1, true, true},
                      Degenerate{"zero-width systems", 0.75f, 1000, 1, 1, 0, false, true}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in a test name, so "zero-width
        // systems" becomes "zero_width_systems". Names must still differ after the replacement.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(LayoutGeometry, ZeroWidthSystemsKeepTheirHeight) {
    ScoreLayout layout;
    auto* page = new LayoutPage(&layout, 1.0f);
    wholeSheet(page);
    // The system's w is left as constructed, and the expected x of 0 for a note at 0.5 holds only
    // while that is 0.
    auto* system = new LayoutSystem(page);
    system->h = 0.5f;
    auto* n = new LayoutNote(system);
    n->x = 0.5f;
    EXPECT_EQ(n->cursorRect(1000, 0.0f), LayoutRect(0, 0, 0, 500));
    EXPECT_EQ(n->staffHeight(1000), 0.0f);
}

TEST(LayoutGeometry, HugeWidthsSaturateInsteadOfOverflowing) {
    ScoreLayout layout;
    buildGridLayout(layout, 4, 2, 2, 0.001f);
    layout.prepareGeometry(INT32_MAX);
    // No values are compared here; the loop runs the head and cursor arithmetic at the largest
    // width, where a result beyond int32 must be clamped before conversion.
    for (const LayoutNote* n : layout.notes) {
        n->headRect(INT32_MAX);
        n->cursorRect(INT32_MAX, 100.0f);
    }
    // The last of four pages has the largest offset, and it must stop at INT32_MAX rather than
    // wrap to a negative y.
    EXPECT_EQ(layout.pages[3]->rect(INT32_MAX).y, INT32_MAX);
}

}  // namespace
