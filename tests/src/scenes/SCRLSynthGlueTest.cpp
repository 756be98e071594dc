// The score game's synthesizer glue: the instrument set built once, score
// events into player events, and the metronome tables for the meters the
// lessons use (meters carried by the events, and events without a meter).
#include "SCRLSynthGlue.h"

#include "VLInstrument.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"
#include "platform/linux/CCFileUtilsLinux.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

class SynthGlueTest : public ::testing::Test {
protected:
    // The player is a process-wide singleton, so events are cleared before and after each test to
    // keep one test's notes out of the next. Instruments are not reset here: those a test adds may
    // still be there for a later one.
    void SetUp() override
    {
        engine2d::CCFileUtilsLinux::setResourceDirectory(std::string(VL_SOURCE_DIR) + "/Resources");
        synthClearEvents();
    }
    void TearDown() override { synthClearEvents(); }

    static VLSynthPlayer* player() { return VLSynthPlayer::getInstance(); }

    // The player's events of one track, in list order.
    static std::vector<VLMessage> eventsOfTrack(int track)
    {
        // Filtering by track is what lets the tests tell score notes from metronome clicks, as
        // both go into the same player. The result is a copy, so it stays valid after the player's
        // events are cleared.
        std::vector<VLMessage> out;
        for (const VLMessage& m : player()->events())
            if (m.track == track)
                out.push_back(m);
        return out;
    }
};

// Leaving out beats and beatType gives 0/0, which stands for an event that carries no meter.
ScoreEvent event(float start, float duration, int pitch, int beats = 0, int beatType = 0)
{
    ScoreEvent e;
    e.start = start;
    e.duration = duration;
    e.pitch = pitch;
    e.beats = beats;
    e.beatType = beatType;
    return e;
}

// One track of quarter notes (pitch 48) over [0, length), each carrying the
// meter of the segment it falls in.
struct MeterSegment {
    // A segment holds until the next one's first beat; it has no end of its own.
    int from;  // first beat
    int beats;
    int beatType;
};
// The last segment whose first beat is not past b wins, so segments must be listed in ascending
// order. With {0, 4/4} and {8, 6/8}, beat 7 gets 4/4 and beat 8 gets 6/8. An empty list leaves
// every event at 0/0.
ScoreTrackSet meteredTrack(int length, const std::vector<MeterSegment>& segments)
{
    ScoreTrackSet set;
    set.tempo = 120.0f;
    set.tracks.emplace_back();
    for (int b = 0; b < length; ++b) {
        MeterSegment m{0, 0, 0};
        for (const MeterSegment& s : segments)
            if (b >= s.from)
                m = s;
        set.tracks[0].events.push_back(event(static_cast<float>(b), 1.0f, 48, m.beats, m.beatType));
    }
    return set;
}

// Click beat -> pitch, after checking that every click beat holds exactly one
// click (without swing the metronome plays each click once).
std::map<int, int> clickTable(const std::vector<VLMessage>& clicks)
{
    // Beats are grouped by their whole part, so a stray click at 1.67 lands under beat 1, where
    // both the count and the exact beat comparison below can report it.
    std::map<int, std::vector<VLMessage>> byBeat;
    for (const VLMessage& m : clicks)
        byBeat[static_cast<int>(m.beat)].push_back(m);
    std::map<int, int> table;
    for (const auto& [beat, list] : byBeat) {
        EXPECT_EQ(list.size(), 1u) << "beat " << beat;
        for (const VLMessage& m : list) {
            EXPECT_DOUBLE_EQ(m.beat, beat) << "clicks fall on whole beats";
            EXPECT_EQ(m.pitch, list.front().pitch);
            EXPECT_EQ(m.velocity, 90);
            EXPECT_EQ(m.instrument, kMetronomeInstrument);
            EXPECT_DOUBLE_EQ(m.lengthBeats, 0.2);
            EXPECT_DOUBLE_EQ(m.lengthSeconds, 0.2);
            EXPECT_FLOAT_EQ(m.tempo, 0.0f);
        }
        table[beat] = list.front().pitch;
    }
    return table;
}

} // namespace

// Needs a process in which nothing has added instruments yet, hence the ASSERT on a count of 0.
// The second build must return false and leave the count at 6, which shows that the loaded flag,
// once set, prevents a duplicate set.
TEST_F(SynthGlueTest, TheInstrumentSetIsBuiltOncePerProcess)
{
    VLSynth* synth = player()->synth();
    ASSERT_EQ(synth->instrumentCount(), 0) << "a fresh process";
    EXPECT_FALSE(isInstrumentSetLoaded(kScoreGameInstrumentSet));

    EXPECT_TRUE(buildScoreGameInstrumentSet());
    ASSERT_EQ(synth->instrumentCount(), 6);
    EXPECT_TRUE(isInstrumentSetLoaded(kScoreGameInstrumentSet));
    EXPECT_FALSE(buildScoreGameInstrumentSet()) << "a second load builds nothing";
    EXPECT_EQ(synth->instrumentCount(), 6);

    struct Bank {
        int index;
        int firstNote;
        int lastNote;
    };
    // Each bank is probed at its first and last note and one step outside both, so a range shifted
    // or resized by a single note fails.
    const Bank banks[] = {{0, 1, 108}, {4, 45, 47}, {5, 45, 64}};
    for (const Bank& b : banks) {
        const VLInstrument* instrument = synth->instrument(b.index);
        ASSERT_NE(instrument, nullptr) << b.index;
        EXPECT_TRUE(instrument->hasNote(b.firstNote)) << b.index;
        EXPECT_TRUE(instrument->hasNote(b.lastNote)) << b.index;
        EXPECT_FALSE(instrument->hasNote(b.firstNote - 1)) << b.index;
        EXPECT_FALSE(instrument->hasNote(b.lastNote + 1)) << b.index;
    }
    // The oscillators play any note.
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(synth->instrument(i)->hasNote(57)) << i;
}

// Counts are compared with the one taken at the start, so the test holds whether or not the full
// set was built before it. The second load repeats the same numbers with a file that exists, which
// shows that the first failed because of its file name and not its other arguments. The instrument
// it adds stays in the synthesizer.
TEST_F(SynthGlueTest, AMissingSampleFileAddsNoInstrument)
{
    const int before = player()->synth()->instrumentCount();
    EXPECT_FALSE(loadSampleInstrument("Sample-ogg/no-such-bank.ogg", 44100, 45, 3));
    EXPECT_EQ(player()->synth()->instrumentCount(), before);
    EXPECT_TRUE(loadSampleInstrument("Sample-ogg/metro.ogg", 44100, 45, 3));
    EXPECT_EQ(player()->synth()->instrumentCount(), before + 1);
}

TEST_F(SynthGlueTest, TrackEventsBecomeTimedNotes)
{
    ScoreTrackSet set;
    set.tracks.emplace_back();
    ScoreEvent a = event(0.0f, 1.0f, 55, 3, 4);
    a.tempo = 90.0f;
    // The exact start differs from start on purpose: 0.25 must turn up in meterMark while the
    // note's beat stays 0.0, so a mix-up of the two would show.
    a.startExact = 0.25;
    ScoreEvent silent = event(1.0f, 2.0f, 57);
    silent.instrument = -1;
    ScoreEvent on3 = event(3.0f, 0.5f, 59);
    on3.instrument = 3;
    set.tracks[0].events = {a, silent, on3};

    ::testing::internal::CaptureStdout();
    // Adding events prints a line to standard output, so the capture has to surround this call. A
    // null table leaves the instrument to each event, and the last argument puts the notes on
    // player track 1.
    addTrackEvents(set, nullptr, 0, 1);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("add event: 55 track.1, inst.0\n"), std::string::npos) << printed;
    const std::vector<VLMessage> events = eventsOfTrack(1);
    // An ASSERT, since the checks below index the list up to 2. The silent event must be among the
    // three: it is kept with velocity 0 and not left out.
    ASSERT_EQ(events.size(), 3u);

    EXPECT_EQ(events[0].type, kVLMessagePlayNote);
    EXPECT_DOUBLE_EQ(events[0].beat, 0.0);
    EXPECT_DOUBLE_EQ(events[0].lengthBeats, 1.0);
    // The length in seconds takes the score's length in beats unconverted: at 90 BPM one beat
    // lasts about 0.67 s, yet 1.0 is expected.
    EXPECT_DOUBLE_EQ(events[0].lengthSeconds, 1.0);
    EXPECT_EQ(events[0].pitch, 55);
    EXPECT_EQ(events[0].instrument, 0);
    EXPECT_EQ(events[0].meterNumerator, 3);
    EXPECT_EQ(events[0].meterDenominator, 4);
    EXPECT_DOUBLE_EQ(events[0].meterMark, 0.25);
    EXPECT_FLOAT_EQ(events[0].tempo, 1.5f) << "90 BPM as beats per second";

    EXPECT_EQ(events[1].instrument, 0) << "a silent event goes in on instrument 0";
    EXPECT_EQ(events[1].velocity, 0);
    EXPECT_EQ(events[1].pitch, 57);
    EXPECT_FLOAT_EQ(events[1].tempo, 0.0f) << "no tempo change";

    EXPECT_EQ(events[2].instrument, 3);
    // Event 1 is skipped because its velocity is 0. The others vary from run to run or note to
    // note, so only the range of 85 to 104 can be checked here.
    for (int i : {0, 2}) {
        EXPECT_GE(events[i].velocity, 85);
        EXPECT_LE(events[i].velocity, 104);
    }
    // The last note starts at 3.0 and lasts 0.5, so it ends at 3.5 and the player's end is 4.5.
    EXPECT_DOUBLE_EQ(player()->endBeat(), 4.5) << "last note end + 1";
}

TEST_F(SynthGlueTest, VelocitiesSpreadOverTheirRange)
{
    ScoreTrackSet set;
    set.tracks.emplace_back();
    // The range holds 20 values. If they are equally likely, the chance that 400 notes miss a
    // given one is 0.95 to the power 400, about one in a billion, so both ends can be expected
    // exactly.
    for (int i = 0; i < 400; ++i)
        set.tracks[0].events.push_back(event(static_cast<float>(i), 1.0f, 50));
    addTrackEvents(set, nullptr, 0, 1);
    // Both start values lie outside the velocity range, so an empty event list fails the two
    // checks below.
    int low = 200, high = 0;
    for (const VLMessage& m : eventsOfTrack(1)) {
        low = std::min(low, m.velocity);
        high = std::max(high, m.velocity);
    }
    EXPECT_EQ(low, 85);
    EXPECT_EQ(high, 104);
}

TEST_F(SynthGlueTest, PercussionTableSoundsEveryReferenceNoteOnThePercussionBank)
{
    ScoreTrackSet reference;
    reference.tracks.emplace_back();
    reference.tracks[0].events = {event(0.0f, 1.0f, 45), event(1.0f, 1.0f, 60), event(2.0f, 1.0f, 33)};
    // The table's first entry decides the instrument. With the percussion instrument there, the
    // score's 45, 60 and 33 all become pitch 46; with 0 there, as further down, the pitches are
    // kept.
    const int percussionTable[2] = {kPercussionInstrument, 2};
    addTrackEvents(reference, percussionTable, 2, 0);
    const std::vector<VLMessage> events = eventsOfTrack(0);
    ASSERT_EQ(events.size(), 3u);
    for (const VLMessage& m : events) {
        EXPECT_EQ(m.instrument, kPercussionInstrument);
        EXPECT_EQ(m.pitch, 46) << "whatever pitch the score gives";
    }

    // The ordinary table plays the score's pitches on the piano.
    synthClearEvents();
    const int table[2] = {0, 2};
    addTrackEvents(reference, table, 2, 0);
    ASSERT_EQ(eventsOfTrack(0).size(), 3u);
    EXPECT_EQ(eventsOfTrack(0)[1].pitch, 60);
    EXPECT_EQ(eventsOfTrack(0)[1].instrument, 0);
}

TEST_F(SynthGlueTest, MetronomeTables)
{
    // One metronome run: a track of length beats with the given meters, the meter that holds where
    // the events carry none, and the clicks expected. Beats here count the meter's numerator, so a
    // 6/8 bar is 6 long and its accents fall on 0, 6 and 12. A change in mid-bar waits for the bar
    // to run out: 3/4 arriving at beat 6 leaves 6 and 7 unaccented, and its bars start at 8 and
    // 11.
    struct Case {
        const char* name;
        int length;
        std::vector<MeterSegment> meters;
        ScoreMeter initial;
        std::map<int, int> clicks;  // beat -> pitch
    };
    const int A = kDownbeatClick;
    const int B = kBeatClick;
    const Case cases[] = {
        {"6/8: every 3 beats, restarting each bar", 15, {{0, 6, 8}}, {6, 8},
         {{0, A}, {3, B}, {6, A}, {9, B}, {12, A}}},
        {"10/8: every 2 beats", 14, {{0, 10, 8}}, {10, 8},
         {{0, A}, {2, B}, {4, B}, {6, B}, {8, B}, {10, A}, {12, B}}},
        {"4/4: every beat, accents on 0, 4, 8", 11, {{0, 4, 4}}, {4, 4},
         {{0, A}, {1, B}, {2, B}, {3, B}, {4, A}, {5, B}, {6, B}, {7, B}, {8, A}, {9, B}, {10, B}}},
        {"4/4 then 6/8 at beat 8: the grid re-anchors there", 16, {{0, 4, 4}, {8, 6, 8}}, {4, 4},
         {{0, A}, {1, B}, {2, B}, {3, B}, {4, A}, {5, B}, {6, B}, {7, B}, {8, A}, {11, B}, {14, A}}},
        {"4/4 then 3/4 off the bar at beat 6", 12, {{0, 4, 4}, {6, 3, 4}}, {4, 4},
         {{0, A}, {1, B}, {2, B}, {3, B}, {4, A}, {5, B}, {6, B}, {7, B}, {8, A}, {9, B}, {10, B}, {11, A}}},
        {"no meter on the events: the initial 3/4 holds", 9, {}, {3, 4},
         {{0, A}, {1, B}, {2, B}, {3, A}, {4, B}, {5, B}, {6, A}, {7, B}, {8, B}}},
        {"no meter anywhere: 4/4", 5, {}, {0, 0}, {{0, A}, {1, B}, {2, B}, {3, B}, {4, A}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so without this the clicks of earlier cases would
        // be counted again.
        synthClearEvents();
        const ScoreTrackSet set = meteredTrack(c.length, c.meters);
        // The notes go in before the clicks, as the metronome would find them in a real score, and
        // on track 1 so that track 2 holds clicks alone. No click falls at the track's length: the
        // 6/8 case of 15 beats ends with the one on 12.
        addTrackEvents(set, nullptr, 0, 1);  // the end beat: length + 1
        const ScoreGameMeter rule = scoreGameMeter(c.initial);
        addMetronomeEvents(set, kMetronomeInstrument, 2, false, rule.clickStep, c.initial);
        EXPECT_EQ(clickTable(eventsOfTrack(2)), c.clicks);
    }
}

TEST_F(SynthGlueTest, SwingClicksAddASofterClickTwoThirdsLater)
{
    const ScoreTrackSet set = meteredTrack(3, {{0, 4, 4}});
    addTrackEvents(set, nullptr, 0, 1);
    addMetronomeEvents(set, kMetronomeInstrument, 2, true, 1.0, {4, 4});
    const std::vector<VLMessage> clicks = eventsOfTrack(2);
    ASSERT_EQ(clicks.size(), 6u) << "beats 0 to 2, two clicks each";
    // Clicks come in pairs, the main one and then its swing partner: i = 2 is beat 1 and i + 1
    // lies at about 1.67. Only beat 0 is accented, as the three beats do not reach a second 4/4
    // bar.
    for (size_t i = 0; i < clicks.size(); i += 2) {
        const double beat = static_cast<double>(i / 2);
        EXPECT_DOUBLE_EQ(clicks[i].beat, beat);
        EXPECT_EQ(clicks[i].velocity, 90);
        EXPECT_EQ(clicks[i].pitch, i == 0 ? kDownbeatClick : kBeatClick);
        EXPECT_DOUBLE_EQ(clicks[i + 1].beat, beat + 2.0 / 3.0);
        EXPECT_EQ(clicks[i + 1].pitch, kBeatClick);
        EXPECT_EQ(clicks[i + 1].velocity, 80);
    }
}

TEST_F(SynthGlueTest, ASmallStepStillClicksEveryBeat)
{
    const ScoreTrackSet set = meteredTrack(4, {});
    addTrackEvents(set, nullptr, 0, 1);
    // Steps below one beat do occur, as 3/8 yields 0.5 in the table further down. Taken literally,
    // 0.1 would put several clicks into each beat, which clickTable reports; the step has to act
    // as a whole beat.
    addMetronomeEvents(set, kMetronomeInstrument, 2, false, 0.1, {3, 8});
    const std::map<int, int> table = clickTable(eventsOfTrack(2));
    EXPECT_EQ(table.size(), 4u) << "beats 0 to 3";
}

TEST(ScoreGameMeter, ClickStepAndMeasureBeats)
{
    struct Case {
        ScoreMeter meter;
        double measureBeats;
        double clickStep;
    };
    // A measure is counted in quarter notes, beats * 4 / beatType: 9/8 gives 9 * 4 / 8 = 4.5. A
    // zero beatType gives the 4/4 values, which avoids a division by zero. The click step is not
    // always a fraction of the measure: 6/16 has 1.5 beats but a step of 3.
    const Case cases[] = {
        {{6, 8}, 3.0, 3.0},  {{2, 2}, 4.0, 2.0},  {{10, 8}, 5.0, 2.0}, {{4, 4}, 4.0, 1.0},
        {{3, 4}, 3.0, 1.0},  {{9, 8}, 4.5, 3.0},  {{12, 8}, 6.0, 3.0}, {{3, 8}, 1.5, 0.5},
        {{6, 16}, 1.5, 3.0}, {{10, 16}, 2.5, 2.0}, {{4, 0}, 4.0, 1.0}, {{0, 0}, 4.0, 1.0},
    };
    for (const Case& c : cases) {
        const ScoreGameMeter m = scoreGameMeter(c.meter);
        EXPECT_DOUBLE_EQ(m.measureBeats, c.measureBeats) << c.meter.beats << "/" << c.meter.beatType;
        EXPECT_DOUBLE_EQ(m.clickStep, c.clickStep) << c.meter.beats << "/" << c.meter.beatType;
    }
}

TEST(ScoreGameMeter, MetronomeStepOfAMeterChange)
{
    struct Case {
        ScoreMeter meter;
        int step;
    };
    // This whole-number step differs from clickStep for some meters: 2/2 gives 1 here but 2.0
    // there, and 3/8 gives 1 here but 0.5 there. The two functions cannot replace each other.
    const Case cases[] = {{{6, 8}, 3}, {{9, 8}, 3},   {{12, 8}, 3}, {{8, 8}, 3}, {{10, 8}, 2}, {{3, 8}, 1},
                          {{3, 16}, 3}, {{6, 16}, 3}, {{5, 16}, 1}, {{4, 4}, 1}, {{2, 2}, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(metronomeStepForMeter(c.meter), c.step) << c.meter.beats << "/" << c.meter.beatType;
}
