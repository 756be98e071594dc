/*
 * Checks how score tracks are kept in order, swung, split, filtered, merged, thinned out and
 * printed, on small hand-made tracks and on random ones. Events are ordered by start and then by
 * id, and a helper reduces a track to its ids so that one comparison shows both which events are
 * left and their order. Where start and id are both equal, the pitch serves as a tag that tells
 * which event came first. The random tests feed the same events to a plain linear insertion and to
 * the functions under test, and the two lists must agree. Their failure messages print the seed.
 */
#include "ScoreTracks.h"
#include "VLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// The default pitch of 40 makes a sounding note, since a pitch of 0 or below counts as a rest in
// these tests. Fields not set here keep the defaults of ScoreEvent.
ScoreEvent ev(float start, int id, int pitch = 40, float duration = 1.0f) {
    ScoreEvent e;
    e.start = start;
    e.id = id;
    e.pitch = pitch;
    e.duration = duration;
    return e;
}

std::vector<int> ids(const ScoreTrack& t) {
    std::vector<int> out;
    for (const ScoreEvent& e : t.events) out.push_back(e.id);
    return out;
}

// The linear walk: before the first event that starts later, or at the same
// start with a greater id.
void walkInsert(std::vector<ScoreEvent>& events, const ScoreEvent& e) {
    auto at = events.begin();
    while (at != events.end() && !(at->start > e.start || (at->start == e.start && at->id > e.id))) ++at;
    events.insert(at, e);
}

TEST(ScoreTracks, InsertSortedIsStableOnEqualKeys) {
    // Goes in as 5, 3, 5 at one start. The ids alone cannot tell the two 5s apart, so pitches 1
    // and 2 mark the order of insertion.
    ScoreTrack t;
    ScoreEvent a = ev(1.0f, 5), b = ev(1.0f, 3), c = ev(1.0f, 5);
    a.pitch = 1;
    c.pitch = 2;
    insertEventSorted(t, a);
    insertEventSorted(t, b);
    insertEventSorted(t, c);
    EXPECT_EQ(ids(t), (std::vector<int>{3, 5, 5}));
    EXPECT_EQ(t.events[1].pitch, 1);
    EXPECT_EQ(t.events[2].pitch, 2) << "the second 5 after the first";
}

TEST(ScoreTracks, InsertSortedMatchesTheWalkOnSortedAndUnsortedTracks) {
    const uint32_t seed = vltest::testSeed();
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
        ScoreTrack track;
        std::vector<ScoreEvent> expected;
        // Odd rounds begin with ten unsorted events, even rounds with an empty track, so both
        // kinds of track get 100 rounds.
        const bool unsorted = round % 2 == 1;
        if (unsorted) {
            // Events appended out of order, as pickup shifts and grace notes leave them.
            for (int i = 0; i < 10; ++i) {
                ScoreEvent e = ev(static_cast<float>(rng() % 8) * 0.5f, static_cast<int>(rng() % 5));
                track.events.push_back(e);
                expected.push_back(e);
            }
        }
        for (int i = 0; i < 30; ++i) {
            // Eight starts and five ids give 40 possible keys for 30 insertions, so equal keys are
            // common. The loop index as pitch shows where each of them landed.
            ScoreEvent e = ev(static_cast<float>(rng() % 8) * 0.5f, static_cast<int>(rng() % 5), i);
            insertEventSorted(track, e);
            walkInsert(expected, e);
            if (i == 15) {
                // An in-place change that the track is told about.
                std::reverse(track.events.begin(), track.events.end());
                std::reverse(expected.begin(), expected.end());
                // The remaining 14 insertions meet a list in descending order, where the walk
                // stops at the first greater key. A search that still took the track for sorted
                // could choose another place, so the track has to be told before the next
                // insertion.
                track.forgetOrder();
            }
        }
        ASSERT_EQ(track.events.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(track.events[i].id, expected[i].id) << "seed " << seed << " round " << round << " at " << i;
            ASSERT_EQ(track.events[i].start, expected[i].start) << "seed " << seed << " round " << round;
            ASSERT_EQ(track.events[i].pitch, expected[i].pitch) << "seed " << seed << " round " << round;
        }
    }
}

// The first half of a beat is stretched to two thirds and the second half squeezed into the last
// third; whole beats stay put. So 0.25 becomes 0.25 * 4/3 = 1/3, and 3.9 becomes 3 + 2/3 + 0.4 *
// 2/3 = 3.9333.
TEST(ScoreTracks, SwingBeat) {
    const struct {
        float in, out;
    } cases[] = {{0.0f, 0.0f},   {0.25f, 1.0f / 3.0f}, {0.5f, 2.0f / 3.0f}, {0.75f, 5.0f / 6.0f},
                 {1.25f, 1.0f + 1.0f / 3.0f}, {3.9f, 3.9333333f}, {7.0f, 7.0f}};
    for (const auto& c : cases) EXPECT_NEAR(swingBeat(c.in), c.out, 1e-5f) << c.in;
}

// The end of a note is swung as well as its start, and the duration is the difference. The note
// from 0.5 to 1.0 now runs from 0.6667 to 1.0, so it lasts 0.3333. Swinging the start alone would
// make it overlap the next beat.
TEST(ScoreTracks, ApplySwingKeepsEndsConsistent) {
    ScoreTrackSet set;
    set.tracks.resize(2);
    set.tracks[0].events = {ev(0.0f, 0, 40, 0.5f), ev(0.5f, 1, 40, 0.5f)};
    set.tracks[1].events = {ev(1.25f, 2, 40, 1.5f)};
    applySwing(set);
    EXPECT_NEAR(set.tracks[0].events[0].start, 0.0f, 1e-6f);
    EXPECT_NEAR(set.tracks[0].events[0].duration, 0.6666667f, 1e-5f);
    EXPECT_NEAR(set.tracks[0].events[1].start, 0.6666667f, 1e-5f);
    EXPECT_NEAR(set.tracks[0].events[1].duration, 0.3333333f, 1e-5f);
    const ScoreEvent& e = set.tracks[1].events[0];
    // The note ended at 2.75, which swings to 2.8333. Its start moves from 1.25 to 1.3333, so its
    // duration happens to stay 1.5.
    EXPECT_FLOAT_EQ(e.start + e.duration, swingBeat(1.25f + 1.5f));
}

ScoreEvent voiced(float start, int id, int part, int staff, int voice) {
    ScoreEvent e = ev(start, id);
    e.part = part;
    e.staff = staff;
    e.voice = voice;
    return e;
}

TEST(ScoreTracks, SplitReferenceTracks) {
    ScoreTrackSet source;
    source.tempo = 96.0f;
    source.tracks.resize(2);
    source.tracks[0].instrumentSlot = 3;
    // The range used below is 4.0 to 8.0 with the end excluded: the events at 3.0 and 8.0 fall
    // out, while those at 4.0 and 7.99 stay. Event 2 differs from the selection in its voice
    // alone, event 4 in its part alone.
    source.tracks[0].events = {voiced(3.0f, 0, 0, 0, 0), voiced(4.0f, 1, 0, 0, 0), voiced(5.0f, 2, 0, 0, 1),
                               voiced(8.0f, 3, 0, 0, 0)};
    source.tracks[1].events = {voiced(6.5f, 4, 1, 0, 0), voiced(7.99f, 5, 0, 0, 0)};
    ScoreTrackSet reference, accompaniment;
    // Starts with five tracks to show that the output is resized to the two tracks of the source.
    reference.tracks.resize(5);
    splitReferenceTracks(source, 0, 0, 0, reference, accompaniment, 4.0, 8.0);
    ASSERT_EQ(reference.tracks.size(), 2u);
    ASSERT_EQ(accompaniment.tracks.size(), 2u);
    EXPECT_EQ(reference.tempo, 96.0f);
    EXPECT_EQ(accompaniment.tempo, 96.0f);
    EXPECT_EQ(reference.tracks[0].instrumentSlot, 0) << "slots are not copied";
    EXPECT_EQ(ids(reference.tracks[0]), (std::vector<int>{1}));
    EXPECT_EQ(reference.tracks[0].events[0].start, 0.0f) << "the first beat becomes 0";
    EXPECT_EQ(ids(accompaniment.tracks[0]), (std::vector<int>{2}));
    EXPECT_EQ(accompaniment.tracks[0].events[0].start, 1.0f);
    EXPECT_EQ(ids(reference.tracks[1]), (std::vector<int>{5}));
    EXPECT_EQ(ids(accompaniment.tracks[1]), (std::vector<int>{4}));

    // Both outputs still hold the first split, so getting exactly ids 0 to 3 and an empty
    // accompaniment also shows that old events are cleared.
    splitReferenceTracks(source, -1, -1, -1, reference, accompaniment, 0.0, 100.0);
    EXPECT_EQ(ids(reference.tracks[0]), (std::vector<int>{0, 1, 2, 3})) << "-1 selects everything";
    EXPECT_TRUE(tracksAreEmpty(accompaniment));
}

TEST(ScoreTracks, FilterTracksKeepsEventsUnchanged) {
    ScoreTrackSet source;
    source.tempo = 120.0f;
    source.tracks.resize(1);
    source.tracks[0].events = {voiced(3.0f, 0, 0, 1, 0), voiced(4.0f, 1, 0, 0, 0), voiced(5.0f, 2, 0, 1, 2)};
    // The arguments after the source are part, staff and voice, with -1 matching any value. Staff
    // 1 is asked for here, so event 2 passes although its voice differs from that of event 0.
    const ScoreTrackSet out = filterTracks(source, -1, 1, -1);
    EXPECT_EQ(out.tempo, 120.0f);
    EXPECT_EQ(ids(out.tracks[0]), (std::vector<int>{0, 2}));
    // Unlike the split, filtering does not move the start times.
    EXPECT_EQ(out.tracks[0].events[1].start, 5.0f);
}

TEST(ScoreTracks, MergeTracks) {
    ScoreTrackSet one;
    one.tracks.resize(1);
    one.tracks[0].events = {ev(0.0f, 0, 0), ev(1.0f, 1, 40)};
    mergeTracks(one, true);
    EXPECT_EQ(ids(one.tracks[0]), (std::vector<int>{0, 1})) << "a single track keeps its rests";

    ScoreTrackSet two;
    two.tracks.resize(2);
    // Ids 4 and 6 are rests, with pitch 0 and -1, and are dropped. The second track is itself out
    // of order, as id 3 at 1.0 stands last, so its events must be sorted in and not just
    // interleaved.
    two.tracks[0].events = {ev(0.0f, 0, 40), ev(1.0f, 4, 0), ev(2.0f, 5, 41), ev(2.0f, 7, 42)};
    two.tracks[1].events = {ev(0.5f, 1, 43), ev(2.0f, 5, 44), ev(2.0f, 6, -1), ev(1.0f, 3, 45)};
    two.tracks[1].instrumentSlot = 2;
    mergeTracks(two, true);
    ASSERT_EQ(two.tracks.size(), 1u);
    EXPECT_EQ(two.tracks[0].instrumentSlot, 0);
    EXPECT_EQ(ids(two.tracks[0]), (std::vector<int>{0, 1, 3, 5, 5, 7}));
    EXPECT_EQ(two.tracks[0].events[3].pitch, 41) << "equal keys keep the visiting order";
    EXPECT_EQ(two.tracks[0].events[4].pitch, 44);

    ScoreTrackSet none;
    mergeTracks(none, false);
    EXPECT_TRUE(none.tracks.empty());
}

TEST(ScoreTracks, MergeMatchesInsertingOneByOne) {
    const uint32_t seed = vltest::testSeed();
    std::mt19937 rng(seed);
    ScoreTrackSet set;
    set.tracks.resize(4);
    for (ScoreTrack& t : set.tracks)
        for (int i = 0; i < 40; ++i)
            t.events.push_back(ev(static_cast<float>(rng() % 16) * 0.25f, static_cast<int>(rng() % 6),
                                  static_cast<int>(rng() % 5) - 1));
    std::vector<ScoreEvent> expected;
    for (const ScoreTrack& t : set.tracks)
        for (const ScoreEvent& e : t.events)
            if (e.pitch > 0) walkInsert(expected, e);
    mergeTracks(set, true);
    ASSERT_EQ(set.tracks[0].events.size(), expected.size()) << "seed " << seed;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(set.tracks[0].events[i].id, expected[i].id) << "seed " << seed;
        EXPECT_EQ(set.tracks[0].events[i].pitch, expected[i].pitch) << "seed " << seed;
    }
}

TEST(ScoreTracks, RemoveDuplicatesComparesNeighboursOfOneStart) {
    ScoreTrackSet set;
    set.tracks.resize(2);
    ScoreEvent a = voiced(1.0f, 0, 0, 0, 0), b = voiced(1.0f, 1, 0, 0, 1);
    // Events a and b share start and pitch but differ in id and voice, so neither of those keeps a
    // duplicate alive; the first one stays. Id 2 is kept for its other pitch.
    set.tracks[0].events = {a, b, ev(1.0f, 2, 41), ev(2.0f, 3)};
    set.tracks[1].events = {a, ev(1.5f, 4), b};  // separated by another start
    testing::internal::CaptureStdout();
    removeDuplicateEvents(set);
    // The function prints the track sizes as it works. The capture ends before the checks so that
    // their own output is not swallowed.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ids(set.tracks[0]), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(ids(set.tracks[1]), (std::vector<int>{0, 4, 1}));
    EXPECT_EQ(out,
              "track size before: 4\ntrack size after: 3\n"
              "track size before: 3\ntrack size after: 3\n");
}

TEST(ScoreTracks, PercussionAndSilence) {
    ScoreTrackSet set;
    set.tracks.resize(1);
    ScoreEvent muted = ev(2.0f, 2, 50);
    muted.muted = true;
    set.tracks[0].events = {ev(0.0f, 0, 0), ev(1.0f, 1, 52), muted};
    // Copied first, because the percussion step below needs the events that the removal takes away
    // here.
    ScoreTrackSet silent = set;
    removeSilentEvents(silent);
    EXPECT_EQ(ids(silent.tracks[0]), (std::vector<int>{1}));
    setPercussionMode(set);
    EXPECT_EQ(set.tracks[0].events[0].pitch, 0) << "rests stay at 0";
    EXPECT_EQ(set.tracks[0].events[1].pitch, 45);
    for (const ScoreEvent& e : set.tracks[0].events) EXPECT_TRUE(e.muted);
    // Percussion mode has muted the whole track, and a muted event counts as silent even with a
    // pitch, so nothing is left.
    removeSilentEvents(set);
    EXPECT_TRUE(tracksAreEmpty(set));
}

TEST(ScoreTracks, Dumps) {
    // The leading number is the pitch divided by 12, and the remainder picks the name: 57 is 4 *
    // 12 + 9, an A. Start and duration are shown with one decimal, the start padded to four
    // characters.
    EXPECT_EQ(formatScoreEvent(ev(2.0f, 0, 57, 1.0f)), "4A ( 2.0:1.0) ");
    EXPECT_EQ(formatScoreEvent(ev(12.5f, 0, 49, 0.25f)), "4C#(12.5:0.2) ");
    EXPECT_EQ(formatScoreEvent(ev(1.0f, 0, 0, 1.0f)), "0--( 1.0:1.0) ") << "a rest has no name";
    EXPECT_EQ(formatScoreEvent(ev(1.0f, 0, -1, 1.0f)), "0--( 1.0:1.0) ") << "a MusicXML rest";
    // The division truncates toward zero, so -1 still gives 0 while -13 gives -1.
    EXPECT_EQ(formatScoreEvent(ev(1.0f, 0, -13, 1.0f)), "-1--( 1.0:1.0) ");

    ScoreTrack track;
    for (int i = 0; i < 7; ++i) track.events.push_back(ev(static_cast<float>(i), i, 48, 1.0f));
    // Serves as a format string: just the start is filled in, the rest is literal text.
    const std::string e = "4C (%4.1f:1.0) ";
    std::string expected;
    char buf[32];
    for (int i = 0; i < 7; ++i) {
        std::snprintf(buf, sizeof buf, e.c_str(), static_cast<double>(i));
        expected += buf;
        // A line holds six events. The seventh starts a new one, and the track closes with a
        // newline of its own.
        if (i == 5) expected += "\n";
    }
    expected += "\n";
    EXPECT_EQ(formatTrack(track), expected);

    ScoreTrackSet set;
    set.tracks.resize(2);
    set.tracks[1].events.push_back(ev(0.0f, 0, 57, 1.0f));
    // Tracks are numbered from 1. The empty first track still contributes its closing newline,
    // hence the blank line before the dashes.
    EXPECT_EQ(formatTrackSet(set), "TRACK.1\n\n--\nTRACK.2\n4A ( 0.0:1.0) \n--\n");
}

}  // namespace
