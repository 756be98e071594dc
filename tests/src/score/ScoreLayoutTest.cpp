/*
 * Checks the tree of pages, systems and notes and the answers the layout draws from it. Records
 * are made with plain new and enter the lists of their parents and of the layout in their
 * constructors; the layout deletes them, so the tests don't. Cursor speeds are not kept up to date
 * as notes are added: computeCursorSpeeds has to run after the notes are placed.
 */
#include "ScoreLayout.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cctype>
#include <cmath>
#include <string>
#include <limits>

namespace {

// A layout with one page and one system. The order of the members matters: they are initialised
// from top to bottom, and the page needs the layout and the system needs the page.
struct Fixture {
    ScoreLayout layout;
    LayoutPage* page = new LayoutPage(&layout, 0.75f);
    LayoutSystem* system = new LayoutSystem(page);

    LayoutNote* note(int id, float start, float duration, float x, LayoutSystem* in = nullptr) {
        auto* n = new LayoutNote(in ? in : system);
        n->id = id;
        n->start = start;
        n->duration = duration;
        n->x = x;
        return n;
    }
};

TEST(ScoreLayout, EmptyLayoutHasDefinedAnswers) {
    ScoreLayout layout;
    EXPECT_EQ(layout.length(), 0.0f);
    EXPECT_EQ(layout.beatsPerMeasure(), 4);
    EXPECT_EQ(layout.noteCount(), 0);
    EXPECT_EQ(layout.systemCount(), 0);
    EXPECT_EQ(layout.pageCount(), 0);
    for (int id : {-1, 0, 1, 1000}) EXPECT_EQ(layout.findNoteById(id), nullptr) << id;
    // Neither call has anything to work on; they only have to return.
    layout.computeCursorSpeeds();
    layout.prepareGeometry(1000);
    EXPECT_EQ(layout.keyTonic, -1);
    EXPECT_EQ(layout.scale, 1.0f);
    EXPECT_FALSE(layout.swing);
    EXPECT_FALSE(layout.muted);
}

TEST(ScoreLayout, RecordsRegisterInCreationOrder) {
    ScoreLayout layout;
    auto* p0 = new LayoutPage(&layout, 0.7f);
    auto* p1 = new LayoutPage(&layout, 0.7f);
    // So the layout's list of systems follows creation, not page order: s1 of page 1 comes before
    // s0 of page 0.
    auto* s1 = new LayoutSystem(p1);  // the second page is filled first
    auto* s0 = new LayoutSystem(p0);
    auto* n = new LayoutNote(s1);
    EXPECT_EQ(p0->index, 0);
    EXPECT_EQ(p1->index, 1);
    ASSERT_EQ(layout.systemCount(), 2);
    EXPECT_EQ(layout.systems[0], s1);
    EXPECT_EQ(layout.systems[1], s0);
    EXPECT_EQ(p1->systems.size(), 1u);
    EXPECT_EQ(layout.notes.front(), n);
    EXPECT_EQ(n->pageIndex(), 1);
    EXPECT_EQ(p0->staffSpace, 10.0f);
}

TEST(ScoreLayout, LengthIsTheLatestEndAndNeverNegative) {
    Fixture f;
    // Ends at beat -2, so the length stays at its floor of 0.
    f.note(0, -3.0f, 1.0f, 0.1f);
    EXPECT_EQ(f.layout.length(), 0.0f) << "notes that end before beat 0";
    // Ends at 2 + 1.5 = 3.5. The note added after it ends at 1.5, so taking the last note's end
    // would be wrong.
    f.note(1, 2.0f, 1.5f, 0.1f);
    f.note(2, 1.0f, 0.5f, 0.1f);
    EXPECT_EQ(f.layout.length(), 3.5f);
}

TEST(ScoreLayout, BeatsPerMeasureTakesTheFirstPositive) {
    Fixture f;
    f.note(0, 0, 1, 0)->beats = 0;
    f.note(1, 1, 1, 0)->beats = -2;
    // 4 is the fallback while no note has a positive number of beats.
    EXPECT_EQ(f.layout.beatsPerMeasure(), 4);
    f.note(2, 2, 1, 0)->beats = 3;
    f.note(3, 3, 1, 0)->beats = 6;
    EXPECT_EQ(f.layout.beatsPerMeasure(), 3);
}

TEST(ScoreLayout, FindNoteByIdReturnsTheFirstMatch) {
    Fixture f;
    f.note(7, 0, 1, 0);
    LayoutNote* first = f.note(9, 1, 1, 0);
    f.note(9, 2, 1, 0);
    EXPECT_EQ(f.layout.findNoteById(9), first);
    EXPECT_EQ(f.layout.findNoteById(8), nullptr);
}

TEST(ScoreLayout, CopyKeepsPlaceButNotSpeedOrRegistration) {
    Fixture f;
    LayoutNote* n = f.note(3, 2.0f, 1.0f, 0.4f);
    n->pitch = 57;
    n->staffPosition = 2.5f;
    n->setBreak(true);
    n->setEndSystem(f.system);
    // The speed follows from a note's neighbours, so a copy starts again at 0 instead of taking
    // this value.
    n->cursorSpeed = 0.3f;
    auto* copy = new LayoutNote(*n);
    EXPECT_EQ(f.layout.noteCount(), 1) << "a copy is registered nowhere";
    EXPECT_EQ(copy->system, f.system);
    EXPECT_EQ(copy->endSystem, f.system);
    EXPECT_EQ(copy->x, 0.4f);
    EXPECT_EQ(copy->pitch, 57);
    EXPECT_EQ(copy->staffPosition, 2.5f);
    EXPECT_TRUE(copy->isBreak());
    EXPECT_EQ(copy->cursorSpeed, 0.0f);
    // Only this enters the copy in the layout's list; the copy constructor, unlike the usual one,
    // does not.
    f.layout.appendNote(copy);
    EXPECT_EQ(f.layout.noteCount(), 2);
    EXPECT_FALSE(copy->spansSystems());
}

TEST(ScoreLayout, NoteWithoutEndSystemCountsAsSpanning) {
    Fixture f;
    LayoutNote* n = f.note(0, 0, 1, 0);
    EXPECT_TRUE(n->spansSystems());
    n->setEndSystem(f.system);
    EXPECT_FALSE(n->spansSystems());
}

// The first note, an optional second one, and the cursor speed expected for the first, in widths
// per beat.
struct SpeedCase {
    const char* name;
    bool sameSystem;
    float x0, start0, duration0;
    float x1, start1;  // a second note unless start1 is NaN
    float expected;
};

// Found by GoogleTest through the argument's type, so failures show the case's name.
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class CursorSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(CursorSpeed, FollowsTheNextNote) {
    const SpeedCase& c = GetParam();
    Fixture f;
    LayoutSystem* other = new LayoutSystem(f.page);
    f.note(0, c.start0, c.duration0, c.x0);
    // NaN marks the missing second note; it is unequal even to itself, hence isnan and no
    // comparison.
    if (!std::isnan(c.start1)) f.note(1, c.start1, 1.0f, c.x1, c.sameSystem ? f.system : other);
    f.layout.computeCursorSpeeds();
    EXPECT_FLOAT_EQ(f.layout.notes[0]->cursorSpeed, c.expected) << c.name;
}

const float kNone = std::numeric_limits<float>::quiet_NaN();

// Within a system the speed is the way to the next note over the beats between them: (0.25 - 0.75)
// / 2 = -0.25. If the next note is in another system, the cursor runs to the right edge at 1: (1 -
// 0.75) / 2 = 0.125. With no next note, or one that starts earlier, it does so over the note's own
// duration: (1 - 0.5) / 2 = 0.25 for the jump back. A span of no beats gives 0 instead of a
// division by zero.
INSTANTIATE_TEST_SUITE_P(
    ScoreLayout, CursorSpeed,
    ::testing::Values(SpeedCase{"other system, 2 beats later", false, 0.75f, 0, 1, 0.1f, 2, 0.125f},
                      SpeedCase{"other system, zero duration", false, 0.75f, 0, 0, 0.1f, 2, 0.0f},
                      SpeedCase{"same system, next to the left", true, 0.75f, 0, 1, 0.25f, 2, -0.25f},
                      SpeedCase{"same system, next to the right", true, 0.25f, 0, 1, 0.75f, 2, 0.25f},
                      SpeedCase{"single note", true, 0.2f, 0, 4, 0, kNone, 0.2f},
                      SpeedCase{"single note of no duration", true, 0.2f, 0, 0, 0, kNone, 0.0f},
                      SpeedCase{"next starts together", true, 0.2f, 3, 1, 0.6f, 3, 0.0f},
                      SpeedCase{"jump back in playing order", true, 0.5f, 8, 2, 0.1f, 0, 0.25f},
                      SpeedCase{"jump back, zero duration", false, 0.5f, 8, 0, 0.1f, 0, 0.0f}),
    [](const auto& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in these names, and they must
        // still differ from each other after the replacement.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(ScoreLayout, DestroysRecordsRemovedFromItsLists) {
    // Run under AddressSanitizer: neither a leak nor a double delete.
    auto* layout = new ScoreLayout;
    auto* page = new LayoutPage(layout, 1.0f);
    auto* system = new LayoutSystem(page);
    auto* a = new LayoutNote(system);
    auto* b = new LayoutNote(system);
    b->start = 10.0f;
    auto* copy = new LayoutNote(*a);
    // Empties the list without deleting a and b; the layout must still delete them in the end.
    layout->notes.clear();
    layout->appendNote(copy);
    layout->appendNote(new LayoutNote(*b));
    // The copy of b starts at beat 10, outside the range, and leaves the list; it too must be
    // deleted exactly once.
    layout->clipToTimeRange(0.0, 1.0);
    EXPECT_EQ(layout->noteCount(), 1);
    delete layout;
}

}  // namespace
