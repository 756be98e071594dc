/*
 * Tests how a cursor follows a laid-out score: where it stands at a given time, how the score
 * scrolls with it and how page images are placed. The fixture gives each test a view and an empty
 * layout; a test fills the layout, then start builds a navigator, hands it the layout and runs
 * init. After that seek chooses the note, update places the cursor and decides the scroll, and the
 * results are compared with the layout's own geometry. The tracker's offset carries the scroll
 * from one update to the next, so two tests shift it first to reach a chosen height.
 */
#include "SCRLNavigator.h"

#include "ScenesTestSupport.h"

#include "base_nodes/CCNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace engine2d;

namespace {

constexpr float kW = 1024.0f;
// The scroll thresholds below follow from this height: 512 is kH / 1.5 and 192 is kH / 4.
constexpr float kH = 768.0f;

// Holds the view, layout and navigator of one test. The navigator is given plain pointers to the
// other two, so TearDown destroys it before it releases the view.
class SCRLNavigatorTest : public scenestest::ScenesGLTest {
protected:
    void SetUp() override
    {
        ScenesGLTest::SetUp();
        // A fatal assertion in the base set-up just returns from that function, so the failure has
        // to be looked up here before anything is built on it.
        if (HasFatalFailure()) {
            return;
        }
        view = CCNode::create();
        // create hands out an autoreleased node; this reference keeps it alive until TearDown
        // releases it.
        view->retain();
        view->setContentSize(CCSize(kW, kH));
    }
    void TearDown() override
    {
        navigator.reset();
        if (view) {
            view->release();
        }
        ScenesGLTest::TearDown();
    }
    // One page of aspect 0.75 (1365 points high at 1024) whose system's
    // staff line lies about 750 points down, with notes at beats 0, 1, 2
    // lasting one beat each.
    void buildThreeNotes()
    {
        LayoutPage* page = scenestest::addPage(layout, 0.75f);
        system = scenestest::addSystem(page, 0.55f, 0.1f);
        for (int i = 0; i < 3; ++i) {
            LayoutNote* note = scenestest::addNote(system, i + 1, 0.1f + 0.3f * static_cast<float>(i),
                                                   static_cast<float>(i), 1.0f);
            // With staffY 0 the staff line is the system's top edge: 0.55 x 1365 is about 751
            // points, and the tracker's point stands 60 above that, at 691.
            note->staffY = 0.0f;
        }
        layout.computeCursorSpeeds();
    }
    void start(const std::vector<std::string>& images = {})
    {
        // Each call makes a fresh navigator, so index, scroll and tracker begin anew. The layout
        // goes in before init, which pairs the images with its pages and changes their aspects.
        navigator = std::make_unique<SCRLNavigator>(view);
        navigator->setLayout(&layout);
        testing::internal::CaptureStdout();
        navigator->init(images);
        initOutput = testing::internal::GetCapturedStdout();
    }

    CCNode* view = nullptr;
    ScoreLayout layout;
    LayoutSystem* system = nullptr;
    std::unique_ptr<SCRLNavigator> navigator;
    std::string initOutput;
};

// A seek counts the notes reached: a note is reached at its exact start.
// findNoteIndex counts those that started before (the first note at or
// after the time).
TEST_F(SCRLNavigatorTest, SeekCountsTheNotesReached)
{
    buildThreeNotes();
    start();
    struct Case {
        double time;
        int reached;
        int startedBefore;
    };
    // At 1.0 the notes at 0 and 1 are reached, giving 2, but just the one at 0 started before it,
    // giving 1. The two counts agree at times that are not a note's start.
    const Case cases[] = {{0.0, 1, 0}, {0.5, 1, 1}, {1.0, 2, 1}, {2.0, 3, 2}, {5.0, 3, 3}, {-1.0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        navigator->seek(c.time);
        EXPECT_EQ(navigator->getIndex(), c.reached);
        EXPECT_EQ(navigator->findNoteIndex(c.time), c.startedBefore);
    }
    navigator->resetIndex();
    EXPECT_EQ(navigator->getIndex(), 0);
}

TEST_F(SCRLNavigatorTest, UpdateAdvancesAndPlacesTheCursor)
{
    buildThreeNotes();
    const int W = static_cast<int>(kW);
    const LayoutNote* third = layout.notes[2];

    start();
    navigator->seek(0);
    // seek(0) leaves the index at 1; this single update passes the starts at 1.0 and 2.0 and
    // brings it to 3.
    navigator->update(2.5);
    EXPECT_EQ(navigator->getIndex(), 3);
    EXPECT_EQ(navigator->getCursorRect().rect.x, third->cursorRect(W, 2.5f).x) << "on the third note";
    navigator->update(3.0);
    EXPECT_EQ(navigator->getIndex(), 3) << "the advance runs only below n";
    EXPECT_EQ(navigator->getCursorRect().rect.x, third->cursorRect(W, 3.0f).x) << "at the end of the third note";
    EXPECT_GT(third->cursorRect(W, 3.0f).x, third->cursorRect(W, 2.5f).x);

    // From the start straight past the end: index n + 1 and nothing moves.
    start();
    // The index is 1 again, but the updates in the loop are already at or past 3.0, where the last
    // note ends. The index runs on to 4, while cursor, scroll and tracker keep the values saved
    // below.
    navigator->seek(0);
    navigator->update(0.0);
    const NavigatorRect cursor = navigator->getCursorRect();
    const NavigatorRect scroll = navigator->getScrollOffset();
    const CCPoint tracker = navigator->getTracker()->getPosition();
    for (double time : {3.0, 3.5}) {
        SCOPED_TRACE(time);
        navigator->update(time);
        EXPECT_EQ(navigator->getIndex(), 4);
        EXPECT_EQ(navigator->getCursorRect().rect, cursor.rect);
        EXPECT_EQ(navigator->getScrollOffset().rect, scroll.rect);
        EXPECT_EQ(navigator->getTracker()->getPosition(), tracker);
    }
}

// A cursor exactly on a note's start stands at that note, whether the
// navigator got there by a seek or by playing up to it: on the first note
// of the second system it stands there, not at the end of the first system
// (a loop starting on a new line).
TEST_F(SCRLNavigatorTest, ACursorOnANotesStartStandsAtThatNote)
{
    LayoutPage* page = scenestest::addPage(layout, 0.75f);
    LayoutSystem* first = scenestest::addSystem(page, 0.2f, 0.1f);
    LayoutSystem* second = scenestest::addSystem(page, 0.5f, 0.1f);
    // The third note opens the second system at the same x fraction as the first note has, so its
    // y is what tells the two lines apart.
    for (int i = 0; i < 3; ++i)
        scenestest::addNote(i < 2 ? first : second, i + 1, 0.1f + 0.4f * static_cast<float>(i % 2),
                            static_cast<float>(i), 1.0f);
    layout.computeCursorSpeeds();
    const int W = static_cast<int>(kW);
    const LayoutNote* lineStart = layout.notes[2];
    start();
    for (const bool bySeek : {true, false}) {
        SCOPED_TRACE(bySeek ? "seek" : "played");
        if (bySeek) {
            navigator->seek(2.0);
        } else {
            // The played way stands on the second note first, so the update to 2.0 has to cross to
            // the new system itself; after seek(2.0) the index is there already.
            navigator->seek(1.5);
            navigator->update(1.5);
        }
        navigator->update(2.0);
        EXPECT_EQ(navigator->getIndex(), 3);
        const NavigatorRect cursor = navigator->getCursorRect();
        EXPECT_EQ(cursor.rect.x, lineStart->cursorRect(W, 2.0f).x);
        EXPECT_EQ(cursor.rect.y, static_cast<int>(lineStart->staffLineY(W))) << "on the second system";
        EXPECT_EQ(cursor.lineY, static_cast<int>(lineStart->staffLineY(W)));
    }
    navigator->seek(0.0);
    navigator->update(0.0);
    EXPECT_EQ(navigator->getIndex(), 1) << "the first note at beat 0 is reached at 0";
    EXPECT_EQ(navigator->getCursorRect().rect.x, layout.notes[0]->cursorRect(W, 0.0f).x);
}

TEST_F(SCRLNavigatorTest, BeforeTheFirstNoteTheCursorStandsOnIt)
{
    buildThreeNotes();
    start();
    // Index 0 means that no note is reached yet. The cursor then takes the first note's place at
    // beat 0, with its full staff height, instead of a point worked out from the negative time.
    navigator->seek(-1.0);
    navigator->update(-0.5);
    const LayoutNote* first = layout.notes[0];
    const int W = static_cast<int>(kW);
    EXPECT_EQ(navigator->getIndex(), 0);
    const NavigatorRect cursor = navigator->getCursorRect();
    EXPECT_EQ(cursor.rect.x, first->cursorRect(W, 0.0f).x);
    EXPECT_EQ(cursor.rect.y, static_cast<int>(first->staffLineY(W)));
    EXPECT_EQ(cursor.rect.h, static_cast<int>(first->staffHeight(W)));
    EXPECT_EQ(cursor.lineY, cursor.rect.y);
    // The tracker's point sits 60 points above the staff (plus its scroll offset).
    const CCPoint tracker = navigator->getTracker()->getPosition();
    EXPECT_FLOAT_EQ(tracker.x, static_cast<float>(first->cursorRect(W, 0.0f).x));
    EXPECT_FLOAT_EQ(tracker.y - navigator->getTracker()->getOffsetY(), first->staffLineY(W) - 60.0f);
}

TEST_F(SCRLNavigatorTest, TheCursorSpansTheCurrentAndLaterNotesOfItsSystem)
{
    LayoutPage* page = scenestest::addPage(layout, 0.75f);
    LayoutSystem* first = scenestest::addSystem(page, 0.2f, 0.2f);
    LayoutSystem* second = scenestest::addSystem(page, 0.6f, 0.2f);
    const float staffY[] = {0.0f, 0.8f, 0.4f, 0.1f};  // the last note is in the next system
    for (int i = 0; i < 4; ++i) {
        LayoutNote* note = scenestest::addNote(i < 3 ? first : second, i + 1, 0.2f * static_cast<float>(i + 1),
                                               static_cast<float>(i), 1.0f);
        note->staffY = staffY[i];
    }
    layout.computeCursorSpeeds();
    start();
    navigator->seek(0);
    navigator->update(1.5);  // on the second note
    const int W = static_cast<int>(kW);
    // From the second note on, the third note's staff at 0.4 is the highest and the second's at
    // 0.8 the lowest, so they set top and bottom. Notes already passed and those of the next
    // system are left out, while lineY follows the current note alone.
    const float top = layout.notes[2]->staffLineY(W);
    const float bottom = layout.notes[1]->staffLineY(W) + layout.notes[1]->staffHeight(W);
    const NavigatorRect cursor = navigator->getCursorRect();
    EXPECT_EQ(cursor.rect.y, static_cast<int>(top)) << "the first note's higher staff does not count";
    EXPECT_EQ(cursor.rect.h, static_cast<int>(bottom - top));
    EXPECT_EQ(cursor.rect.w, 0);
    EXPECT_EQ(cursor.lineY, static_cast<int>(layout.notes[1]->staffLineY(W)));
    EXPECT_LT(layout.notes[0]->staffLineY(W), top);
    EXPECT_LT(layout.notes[3]->staffLineY(W), bottom + 1000) << "(the next system's note is not counted)";
    EXPECT_GT(layout.notes[3]->staffLineY(W), bottom);
}

// One update with the tracker's point at y in a 768-point window.
TEST_F(SCRLNavigatorTest, ScrollSteps)
{
    struct Case {
        float y;
        bool breakNote;
        float change;  // of the scroll amount
    };
    // Positive changes scroll on through the score, negative ones back. With y over 512 a step is
    // 40, and at 300 it is 5; at 100 nothing moves unless the note is a break, which goes on by 5
    // there but not at 15. Steps back are 8 at 0, 40 at -10 and still at -384, half the window,
    // and 100 at -500.
    const Case cases[] = {
        {600, false, 40}, {300, false, 5}, {100, false, 0}, {100, true, 5},  {15, true, 0},
        {-500, false, -100}, {-384, false, -40}, {-10, false, -40}, {0, false, -8},
    };
    buildThreeNotes();
    const int W = static_cast<int>(kW);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y << (c.breakNote ? " on a break" : ""));
        // The cases share one layout, so the break is set or cleared each time, while start gives
        // a tracker with no scroll left over from the case before.
        layout.notes[0]->setBreak(c.breakNote);
        start();
        navigator->seek(0);
        // The tracker will stand at the first note's staff - 60: move it by
        // its offset to the case's y.
        const float base = layout.notes[0]->staffLineY(W) - 60.0f;
        navigator->getTracker()->moveOffset(0, c.y - base);
        const float before = navigator->getTracker()->getOffsetY();
        navigator->update(0.5);
        ASSERT_FLOAT_EQ(before + base, c.y);
        const float after = navigator->getTracker()->getOffsetY();
        // The tracker's offset falls as the score scrolls on, hence the minus: for y 600 it goes
        // from about -91 to -131, a change of 40.
        EXPECT_FLOAT_EQ(-(after - before), c.change);
        if (c.change != 0.0f) {
            // The scroll offset mirrors the tracker's whole offset, including the shift made
            // above, not just this step.
            EXPECT_EQ(navigator->getScrollOffset().rect, LayoutRect(0, -static_cast<int>(after), 0, 0));
        } else {
            EXPECT_EQ(navigator->getScrollOffset().rect, LayoutRect()) << "no move keeps the scroll";
        }
    }
}

// The scroll decided tick by tick moves as fast whatever the frame rate:
// updates every 1/10, 1/30, 1/60 and 1/100 s give the scroll amounts of
// 100 updates a second at every 0.1 s, down from low in the window and up
// from above it.
TEST_F(SCRLNavigatorTest, TheScrollKeepsItsSpeedAtAnyFrameRate)
{
    buildThreeNotes();
    const int W = static_cast<int>(kW);
    const float base = layout.notes[0]->staffLineY(W) - 60.0f;
    for (float startY : {700.0f, -700.0f}) {
        std::vector<std::vector<float>> byRate;
        for (int rate : {100, 60, 30, 10}) {
            SCOPED_TRACE(testing::Message() << "from " << startY << " at " << rate << " updates a second");
            start();
            navigator->seek(0);
            navigator->getTracker()->moveOffset(0, startY - base);
            const float offset0 = navigator->getTracker()->getOffsetY();
            std::vector<float> samples;
            for (int sample = 0; sample < 10; ++sample) {
                // The time stays at 0.5, so the cursor rests and just the scroll runs. The second
                // argument counts hundredths of a second: at 30 updates a second each passes 3.33,
                // and three of them make a 0.1 s sample.
                for (int i = 0; i < rate / 10; ++i)
                    navigator->update(0.5, 100.0f / static_cast<float>(rate));
                samples.push_back(offset0 - navigator->getTracker()->getOffsetY());
            }
            byRate.push_back(samples);
        }
        const std::vector<float>& at100 = byRate[0];
        EXPECT_NE(at100.front(), 0.0f) << "it scrolls";
        EXPECT_EQ(at100[8], at100[9]) << "and comes to rest within the second";
        for (size_t r = 1; r < byRate.size(); ++r)
            for (size_t i = 0; i < at100.size(); ++i)
                EXPECT_NEAR(byRate[r][i], at100[i], 0.01f) << "from " << startY << ", rate " << r << ", at "
                                                           << (i + 1) * 0.1 << " s";
    }
    // From 700 in a 768-point window: 5 steps of 40 to 500, then steps of 5
    // until 192 is passed.
    start();
    navigator->seek(0);
    navigator->getTracker()->moveOffset(0, 700.0f - base);
    const float offset0 = navigator->getTracker()->getOffsetY();
    navigator->update(0.5, 10.0f);
    EXPECT_FLOAT_EQ(offset0 - navigator->getTracker()->getOffsetY(), 5 * 40.0f + 5 * 5.0f);
    // A long stall runs the rule tick by tick: no overshoot past the rest.
    navigator->update(0.5, 1000.0f);
    // From 475 it takes 57 steps of 5 to get to 190, the first point not over 192, and the
    // remaining ticks leave it there.
    const float y = navigator->getTracker()->getPosition().y;
    EXPECT_GT(y, 0.0f);
    EXPECT_LE(y, kH / 4.0f);
    EXPECT_GT(y, kH / 4.0f - 5.0f);
}

TEST_F(SCRLNavigatorTest, TwoDownStepsOf40ScrollBy80)
{
    buildThreeNotes();
    start();
    navigator->seek(0);
    // Makes sure that both steps start over 512, where a step is 40: they start at about 691 and
    // 651.
    ASSERT_GT(layout.notes[0]->staffLineY(static_cast<int>(kW)) - 60.0f - 80.0f, kH / 1.5f);
    navigator->update(0.5);
    navigator->update(0.6);
    const NavigatorRect scroll = navigator->getScrollOffset();
    EXPECT_EQ(scroll.rect, LayoutRect(0, 80, 0, 0));
    EXPECT_EQ(scroll.lineY, 0);
}

TEST_F(SCRLNavigatorTest, PagesArePlacedInAColumnAndTakeTheirImagesAspect)
{
    // Two pages; the first is 1086.4 points high at the view's width, so
    // the second's top is 1086.4 and it is placed at 1086 - 1.
    const float aspect = kW / 1086.4f;
    LayoutPage* first = scenestest::addPage(layout, aspect);
    LayoutPage* second = scenestest::addPage(layout, aspect);
    scenestest::addNote(scenestest::addSystem(first, 0.2f, 0.1f), 1, 0.1f, 0, 1);
    scenestest::addNote(scenestest::addSystem(second, 0.2f, 0.1f), 2, 0.1f, 1, 1);
    layout.computeCursorSpeeds();
    // Asked at ten times the width because the result is a whole number: 10864 shows the fraction
    // that 1086 would hide.
    ASSERT_EQ(second->topY(static_cast<int>(kW * 10)), 10864);
    // Read before start, since init gives the pages their images' aspects and this height would
    // change with them.
    const int bottom = second->bottomY(static_cast<int>(kW));
    writePage("p1.png", 100, 130);
    writePage("p2.png", 100, 150);
    start({"p1.png", "p2.png", "p3.png"});
    EXPECT_EQ(initOutput, "LOADING: p1.png\nLOADING: p2.png\n") << "no page beyond the layout's";
    ASSERT_EQ(navigator->getPages().size(), 2u);
    EXPECT_EQ(navigator->getPages()[0]->getPosition(), CCPoint(0, 0));
    EXPECT_EQ(navigator->getPages()[1]->getPosition(), CCPoint(0, 1085));
    // Page positions count down from the top of the view, sprite positions up from its bottom, so
    // 1085 down is 768 - 1085 = -317.
    EXPECT_EQ(navigator->getPages()[1]->getSprite()->getPosition(), CCPoint(0, kH - 1085));
    EXPECT_FLOAT_EQ(navigator->getPages()[1]->getScaledWidth(), kW);
    ASSERT_NE(navigator->getPages()[1]->getShadow(), nullptr);
    EXPECT_FLOAT_EQ(navigator->getScoreHeight(), static_cast<float>(bottom)) << "from the layout's own aspects";
    EXPECT_FLOAT_EQ(first->aspect, 100.0f / 130.0f);
    EXPECT_FLOAT_EQ(second->aspect, 100.0f / 150.0f);
    ASSERT_NE(navigator->getTracker(), nullptr);
    EXPECT_EQ(navigator->getTracker()->getPosition(), CCPoint(-100, -100));
    EXPECT_FLOAT_EQ(navigator->getTracker()->getWidth(), 32.0f) << "the tracker image at its own size";

    // A new layout removes the pages and puts the tracker at (0, 0); the
    // tracker stays for the next lesson.
    ShadowSprite* tracker = navigator->getTracker();
    const unsigned children = view->getChildrenCount();
    navigator->setLayout(&layout);
    EXPECT_TRUE(navigator->getPages().empty());
    // Each of the two pages took a sprite and a shadow, four children in all; what the tracker
    // added stays.
    EXPECT_EQ(view->getChildrenCount(), children - 4);
    EXPECT_EQ(tracker->getPosition(), CCPoint(0, 0));
    testing::internal::CaptureStdout();
    navigator->init({"p1.png"});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(navigator->getTracker(), tracker);

    // A taller view moves the top edge, so the first page's sprite goes from 768 to 1000 once
    // relayout is called.
    view->setContentSize(CCSize(kW, 1000));
    navigator->relayout();
    EXPECT_EQ(navigator->getPages()[0]->getSprite()->getPosition(), CCPoint(0, 1000));
    EXPECT_EQ(SCRLNavigator::intToString(-42), "-42");
}

TEST_F(SCRLNavigatorTest, APageThatDoesNotLoadKeepsItsAspect)
{
    LayoutPage* first = scenestest::addPage(layout, 0.75f);
    LayoutPage* second = scenestest::addPage(layout, 0.75f);
    scenestest::addNote(scenestest::addSystem(first, 0.2f, 0.1f), 1, 0.1f, 0, 1);
    layout.computeCursorSpeeds();
    // The PNG signature is right but no picture follows, so this file is found and fails to
    // decode; the second name covers a file that isn't there.
    writeBytes("corrupt.png", "\x89PNG\r\n\x1a\n not a picture");
    start({"corrupt.png", "missing.png"});
    EXPECT_NE(initOutput.find("cannot load image corrupt.png"), std::string::npos) << initOutput;
    EXPECT_NE(initOutput.find("LOADING: missing.png"), std::string::npos) << initOutput;
    EXPECT_FLOAT_EQ(first->aspect, 0.75f);
    EXPECT_FLOAT_EQ(second->aspect, 0.75f);
    // A page without a picture still gets its entry, so entries and layout pages keep the same
    // indexes.
    ASSERT_EQ(navigator->getPages().size(), 2u);
    EXPECT_EQ(navigator->getPages()[1]->getSprite(), nullptr);
    navigator->seek(0);
    navigator->update(0.5);
    EXPECT_GT(navigator->getCursorRect().rect.h, 0);
}

TEST_F(SCRLNavigatorTest, WithoutTheTrackerImageTheScrollStepsStillRun)
{
    std::filesystem::remove(m_res + "VLOne");
    buildThreeNotes();
    start();
    EXPECT_NE(initOutput.find("cannot load image VLOne/Cursors/invisiblecursor.png"), std::string::npos)
        << initOutput;
    ASSERT_NE(navigator->getTracker(), nullptr);
    // The tracker exists without a sprite because its offset holds the scroll: two steps of 40
    // give the same 80 as with the image.
    EXPECT_EQ(navigator->getTracker()->getSprite(), nullptr);
    navigator->seek(0);
    navigator->update(0.5);
    navigator->update(0.6);
    EXPECT_EQ(navigator->getScrollOffset().rect, LayoutRect(0, 80, 0, 0));
}

// After init changes the page aspects, the layout is prepared for the view's
// width again (the tick's queries read stored offsets), and its queries are
// those of a layout that was never prepared.
TEST_F(SCRLNavigatorTest, InitPreparesTheLayoutForTheNewAspects)
{
    // plain gets the same pages and notes but is never prepared, so its answers are the reference
    // for the stored ones.
    ScoreLayout plain;
    for (ScoreLayout* target : {&layout, &plain}) {
        for (int p = 0; p < 3; ++p) {
            LayoutPage* page = scenestest::addPage(*target, 0.8f);
            for (int s = 0; s < 2; ++s) {
                LayoutSystem* system = scenestest::addSystem(page, 0.1f + 0.4f * static_cast<float>(s), 0.2f);
                scenestest::addNote(system, p * 2 + s, 0.3f, static_cast<float>(p * 2 + s), 1.0f);
            }
        }
        target->computeCursorSpeeds();
    }
    const int W = static_cast<int>(kW);
    layout.prepareGeometry(W);  // stored for the old aspects
    // Only the first page changes its aspect; the later pages keep theirs.
    writePage("a.png", 100, 120);
    writePage("b.png", 100, 125);
    writePage("c.png", 100, 125);
    // The 100 x 120 image makes the first page about 1229 points high instead of 1280, while 100 /
    // 125 is the 0.8 the others have. Their heights stay but their tops move up, so offsets stored
    // for the old aspects would show as differences there.
    start({"a.png", "b.png", "c.png"});
    for (size_t i = 0; i < 3; ++i) {
        // Copied after start, once init has set the new aspects, so that both layouts describe the
        // same pages.
        plain.pages[i]->aspect = layout.pages[i]->aspect;
    }
    ASSERT_FLOAT_EQ(plain.pages[0]->aspect, 100.0f / 120.0f);
    ASSERT_FLOAT_EQ(plain.pages[1]->aspect, 0.8f);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.pages[i]->topY(W), plain.pages[i]->topY(W));
        EXPECT_EQ(layout.pages[i]->bottomY(W), plain.pages[i]->bottomY(W));
        EXPECT_EQ(layout.pages[i]->rect(W), plain.pages[i]->rect(W));
    }
    for (size_t i = 0; i < layout.notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.notes[i]->cursorRect(W, 0.5f), plain.notes[i]->cursorRect(W, 0.5f));
        EXPECT_EQ(layout.notes[i]->headRect(W), plain.notes[i]->headRect(W));
        EXPECT_EQ(layout.notes[i]->staffLineY(W), plain.notes[i]->staffLineY(W));
    }
}

TEST_F(SCRLNavigatorTest, AnEmptyLayoutLeavesEverythingAlone)
{
    // With no pages and no notes there is no current or first note to place the cursor by, so
    // index, cursor and scroll keep their initial values although the time is past zero.
    start();
    navigator->seek(3);
    navigator->update(3);
    EXPECT_EQ(navigator->getIndex(), 0);
    EXPECT_EQ(navigator->getCursorRect().rect, LayoutRect());
    EXPECT_EQ(navigator->getScrollOffset().rect, LayoutRect());
}

} // namespace
