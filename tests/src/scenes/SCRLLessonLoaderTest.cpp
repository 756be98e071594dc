// The data side of loading a lesson from the project's fixtures: scores read
// (zml, MusicXML, a missing file), the played range, the evaluator's expected
// notes and the player's events, with the metronome in the meter in force.
#include "SCRLLessonLoader.h"

#include "SCRLGameInfo.h"
#include "VLAudioEngine.h"
#include "VLSynthPlayer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

std::string fixture(const std::string& relative)
{
    return std::string(VL_FIXTURES_DIR) + "/" + relative;
}

// All but the path keeps the defaults of SCRLGameInfo; a test sets the part, the measures or the
// kind on the record it gets back.
SCRLGameInfo mxlLesson(const std::string& file)
{
    SCRLGameInfo info;
    info.scorePath = fixture("lessons/" + file);
    return info;
}

// The tests find the reference notes on track 0, the accompaniment on 1 and the metronome on 2.
// The events are copied out of the shared player, whose list the next load replaces.
std::vector<VLMessage> eventsOfTrack(int track)
{
    std::vector<VLMessage> out;
    for (const VLMessage& m : VLSynthPlayer::getInstance()->events())
        if (m.track == track)
            out.push_back(m);
    return out;
}

// Beat -> pitch of the clicks (each beat's first click).
std::map<int, int> clicks()
{
    std::map<int, int> table;
    // The beat is cut to a whole number, so a click at 2.5 would fall under 2. emplace leaves an
    // entry that is already there, which keeps the first click of the beat.
    for (const VLMessage& m : eventsOfTrack(2))
        table.emplace(static_cast<int>(m.beat), m.pitch);
    return table;
}

// What a load returns. The synth events are not in it: they go to the shared VLSynthPlayer and
// have to be read there before the next load.
struct Loaded {
    LessonScore score;
    LessonTracks tracks;
    ScoreGameMeter meter;
};

// Takes a lesson through the loading steps in order, each using the results of those before: the
// score, the kind, the tracks, the meter and last the player's events.
Loaded loadData(const SCRLGameInfo& info)
{
    Loaded l;
    l.score = readLessonScore(info);
    // The kind used from here on depends on the layout's muted flag as well as on the record, so
    // the score has to be read first.
    const int kind = effectiveLessonKind(info.kind, l.score.layout->muted);
    l.tracks = prepareLessonTracks(*l.score.layout, l.score.scoreTracks, info, kind);
    // The meter comes from the first note of the layout as prepareLessonTracks leaves it, and its
    // clickStep then spaces the metronome's clicks below.
    l.meter = scoreGameMeter(firstNoteMeter(*l.score.layout));
    fillLessonSynthEvents(l.tracks, l.score.scoreTracks, kind == kPercussionKind, l.score.swing, l.meter.clickStep,
                          firstNoteMeter(*l.score.layout));
    return l;
}

} // namespace

TEST(SCRLLessonLoader, MeasureRangeOfATwoPartLesson)
{
    SCRLGameInfo info = mxlLesson("two-parts-4-4.musicxml");
    info.part = 0;
    info.firstMeasure = 3;
    // The last measure is where the playing stops and is not played itself. In 4/4, measure 3
    // starts at (3 - 1) * 4 = beat 8 and measure 5 at (5 - 1) * 4 = beat 16, so measures 3 and 4
    // are heard.
    info.lastMeasure = 5;
    const Loaded l = loadData(info);
    EXPECT_DOUBLE_EQ(l.tracks.range.startBeat, 8.0);
    EXPECT_DOUBLE_EQ(l.tracks.range.endBeat, 16.0);
    EXPECT_TRUE(l.tracks.range.limited);

    // The layout keeps the melody's notes of measures 3 and 4, shifted by -8.
    ASSERT_EQ(l.score.layout->notes.size(), 8u);
    EXPECT_FLOAT_EQ(l.score.layout->notes.front()->start, 0.0f);
    // The last quarter was at beat 15 of the whole score: 15 - 8 = 7.
    EXPECT_FLOAT_EQ(l.score.layout->notes.back()->start, 7.0f);
    // One reference track of the melody's 8 quarters from beat 0; the bass
    // (two whole notes) accompanies.
    ASSERT_EQ(l.tracks.reference.tracks.size(), 1u);
    const std::vector<ScoreEvent>& ref = l.tracks.reference.tracks[0].events;
    ASSERT_EQ(ref.size(), 8u);
    for (size_t i = 0; i < ref.size(); ++i)
        EXPECT_FLOAT_EQ(ref[i].start, static_cast<float>(i));
    size_t bass = 0;
    for (const ScoreTrack& t : l.tracks.accompaniment.tracks)
        bass += t.events.size();
    EXPECT_EQ(bass, 2u);
    EXPECT_EQ(eventsOfTrack(0).size(), 8u);
    EXPECT_EQ(eventsOfTrack(1).size(), 2u);
    // The player's tempo is in beats per second, the score's in beats per minute.
    EXPECT_DOUBLE_EQ(VLSynthPlayer::getInstance()->tempo(), 100.0 / 60.0);
}

TEST(SCRLLessonLoader, ALastMeasurePastTheEndStopsAtTheLength)
{
    SCRLGameInfo info = mxlLesson("two-parts-4-4.musicxml");
    info.part = 0;
    // Measure 40 would start at beat 156, far past the six 4/4 measures of this lesson, so the
    // range ends at 6 * 4 = 24.
    info.lastMeasure = 40;
    const Loaded l = loadData(info);
    EXPECT_DOUBLE_EQ(l.tracks.range.startBeat, 0.0);
    EXPECT_DOUBLE_EQ(l.tracks.range.endBeat, 24.0);
    EXPECT_EQ(l.score.layout->notes.size(), 24u);
}

TEST(SCRLLessonLoader, AMissingMusicXmlFileGivesAnEmptyGame)
{
    ::testing::internal::CaptureStdout();
    const Loaded l = loadData(mxlLesson("no-such-lesson.musicxml"));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("File not found."), std::string::npos) << printed;
    // Both layouts exist even when no file was read; they just have no notes. Code that follows a
    // failed read can use them without a null check.
    EXPECT_TRUE(l.score.layout->notes.empty());
    EXPECT_TRUE(l.score.fullLayout->notes.empty());
    EXPECT_TRUE(l.score.scoreTracks.tracks.empty());
    EXPECT_FLOAT_EQ(l.score.scoreTracks.tempo, 120.0f) << "no tempo: 120";
    EXPECT_DOUBLE_EQ(l.tracks.range.endBeat, 0.0);
    EXPECT_TRUE(VLSynthPlayer::getInstance()->events().empty());
    // With no first note to take a meter from, the measure is four beats long.
    EXPECT_DOUBLE_EQ(l.meter.measureBeats, 4.0);
    // The default of 120 beats per minute, in beats per second.
    EXPECT_DOUBLE_EQ(VLSynthPlayer::getInstance()->tempo(), 2.0);
}

TEST(SCRLLessonLoader, MetronomeFollowsTheFirstNotesMeter)
{
    struct Case {
        const char* file;
        // Both lengths are in quarter notes: a 6/8 measure has 6 * 4 / 8 = 3 of them, a 10/8
        // measure 5. In 6/8 the click comes once a measure, with the accent on every second one.
        double measureBeats;
        double clickStep;
        std::vector<int> accented;  // beats with the accented click, up to beat 12
        std::vector<int> plain;
    };
    // (The 3/4 and 6/8 lessons' last notes end at beat 12, the 10/8
    // lesson's at beat 10: no click there.)
    const Case cases[] = {
        {"meter-3-4.musicxml", 3.0, 1.0, {0, 3, 6, 9}, {1, 2, 4, 5, 7, 8, 10, 11}},
        {"meter-6-8.musicxml", 3.0, 3.0, {0, 6}, {3, 9}},
        {"meter-10-8.musicxml", 5.0, 2.0, {0}, {2, 4, 6, 8}},
        {"meter-change.musicxml", 4.0, 1.0, {0, 4, 8, 12}, {1, 2, 3, 5, 6, 7, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Loaded l = loadData(mxlLesson(c.file));
        EXPECT_DOUBLE_EQ(l.meter.measureBeats, c.measureBeats);
        EXPECT_DOUBLE_EQ(l.meter.clickStep, c.clickStep);
        const std::map<int, int> table = clicks();
        ASSERT_FALSE(table.empty());
        for (int b : c.accented) {
            // Asserted first, because at() throws for a beat that is not in the table.
            ASSERT_TRUE(table.count(b)) << "no click at " << b;
            EXPECT_EQ(table.at(b), kDownbeatClick) << b;
        }
        for (int b : c.plain) {
            ASSERT_TRUE(table.count(b)) << "no click at " << b;
            EXPECT_EQ(table.at(b), kBeatClick) << b;
        }
        // The other direction: every click up to beat 12 must be in exactly one of the two lists.
        // Later beats are skipped, as the lists stop there.
        for (const auto& [beat, pitch] : table) {
            if (beat > 12)
                continue;
            const auto listed = std::count(c.accented.begin(), c.accented.end(), beat) +
                                std::count(c.plain.begin(), c.plain.end(), beat);
            EXPECT_EQ(listed, 1) << "unexpected click at " << beat;
        }
        // Clicks sound with the music: none once its last note has ended.
        const double end = VLSynthPlayer::getInstance()->lastNoteEndBeat(kMetronomeInstrument);
        ASSERT_GT(end, 0.0);
        EXPECT_LT(table.rbegin()->first, end) << "a click after the last note";
        // With the check above, the last click lies within one step of the end. For an end at 12
        // and a step of 3 it has to be the one at 9.
        EXPECT_GE(table.rbegin()->first, end - c.clickStep) << "the last clicks are missing";
    }
}

TEST(SCRLLessonLoader, TheLayoutKeepsAMeterChange)
{
    // Each note carries its own meter, so the change to 3/4 can be read from the last note, while
    // the metronome above stays with the first note's 4/4.
    const Loaded l = loadData(mxlLesson("meter-change.musicxml"));
    ASSERT_EQ(l.score.layout->notes.size(), 14u);
    EXPECT_EQ(l.score.layout->notes.front()->beats, 4);
    EXPECT_EQ(l.score.layout->notes.back()->beats, 3);
    EXPECT_EQ(l.score.layout->notes.back()->beatType, 4);
}

TEST(SCRLLessonLoader, ASecondLoadLeavesNoEventOfTheFirst)
{
    SCRLGameInfo first = mxlLesson("two-parts-4-4.musicxml");
    first.part = 0;
    // The result is dropped on purpose: what matters is the events this leaves in the shared
    // player.
    loadData(first);
    // Without events from the first load, the checks below would pass without showing anything.
    ASSERT_FALSE(VLSynthPlayer::getInstance()->events().empty());
    loadData(mxlLesson("meter-10-8.musicxml"));
    // The 10/8 lesson has one part of 20 eighths over 10 beats, no accompaniment.
    EXPECT_EQ(eventsOfTrack(0).size(), 20u);
    EXPECT_TRUE(eventsOfTrack(1).empty());
    // Beat 12 lies between the ends of the two lessons, 10 and 24, so whatever the first one left
    // in its second half is caught here.
    for (const VLMessage& m : VLSynthPlayer::getInstance()->events())
        EXPECT_LT(m.beat, 12.0) << "an event of the 24-beat lesson is left";
}

TEST(SCRLLessonLoader, ZmlLessonWithItsTempoChange)
{
    SCRLGameInfo info;
    info.zmlScore = true;
    info.scorePath = fixture("zml/bundle/zmlLesson.xml");
    info.part = 1;  // the guitar
    const Loaded l = loadData(info);
    EXPECT_FALSE(l.score.layout->notes.empty());
    EXPECT_FLOAT_EQ(l.score.scoreTracks.tempo, 100.0f);
    EXPECT_DOUBLE_EQ(tempoAtBeat(l.score.scoreTracks, 0.0), 100.0);
    // The score's tempo holds only the opening value. The change is found by asking for the tempo
    // at a beat, here the end of the lesson.
    EXPECT_DOUBLE_EQ(tempoAtBeat(l.score.scoreTracks, l.score.layout->length()), 80.0);
    // zml events carry their meter, and the metronome takes it from them.
    const std::map<int, int> table = clicks();
    ASSERT_TRUE(table.count(4));
    EXPECT_EQ(table.at(0), kDownbeatClick);
    // Accents on 0 and 4 with a plain click on 5 fit a measure of four beats.
    EXPECT_EQ(table.at(4), kDownbeatClick);
    EXPECT_EQ(table.at(5), kBeatClick);
}

TEST(SCRLLessonLoader, ExpectedNotesForTheEvaluator)
{
    VLAudioEngine engine(VLSynthPlayer::getInstance());
    struct Case {
        int kind;
        int noteType;
        double offset;
    };
    // Each row gives a lesson kind with the note type and the time offset that the evaluator's
    // setup must have for it.
    const Case cases[] = {{0, 2, 0.025}, {3, 1, 0.025}, {5, 3, 0.02}};
    for (const Case& c : cases) {
        SCRLGameInfo info = mxlLesson("two-parts-4-4.musicxml");
        info.part = 0;
        info.kind = c.kind;
        // Done step by step and not through loadData: the row's kind goes in as it is, without
        // effectiveLessonKind, and the player's events are not needed.
        Loaded l;
        l.score = readLessonScore(info);
        l.tracks = prepareLessonTracks(*l.score.layout, l.score.scoreTracks, info, c.kind);
        const EvaluationSetup setup =
            feedEvaluator(engine, l.tracks, c.kind, decodeLaunchOptionBits(info.options), nullptr);
        EXPECT_EQ(setup.noteType, c.noteType) << c.kind;
        EXPECT_NEAR(setup.offset, c.offset, 1e-9) << c.kind;
        // Six measures of four quarters, as no measure range is set.
        EXPECT_EQ(engine.evaluator()->noteCount(), 24) << "every melody note is expected";
        if (c.kind == kPercussionKind) {
            // For the percussion kind every reference note has the same pitch, whatever the
            // melody's was.
            for (const ScoreEvent& e : l.tracks.reference.tracks[0].events)
                EXPECT_EQ(e.pitch, 45) << "percussion note";
        }
    }
}

// The lesson's title as the game's result screen and the application's pages
// name a take: the layout's, or a zml score's own when its layout has none.
TEST(SCRLLessonLoader, ALessonIsNamedByItsLayoutOrItsZmlScoresOwnTitle)
{
    const std::string folder = ::testing::TempDir() + "/lesson-title-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string ode = folder + "/zmlode.xml";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before lessonTitle reads it.
    std::ofstream(ode) << "<?xml version=\"1.0\"?><root><config/><score count_page=\"0\" title=\"Ode to Joy\"/></root>";
    const std::string broken = folder + "/broken.xml";
    // Cut off inside an attribute, so no XML parser can take it as a whole document.
    std::ofstream(broken) << "<root><score title=";

    struct Case {
        const char* what;
        std::string layoutTitle;
        bool zml;
        std::string scorePath;
        std::string title;
    };
    // The layout's title wins wherever it has one, and the score file counts only for a zml
    // lesson. The MusicXML rows point at the zml file too, which shows that its "Ode to Joy" is
    // not picked up for them.
    const Case cases[] = {
        {"a MusicXML layout's title", "Study in A Minor", false, ode, "Study in A Minor"},
        {"a zml layout's title, when it has one", "Layout", true, ode, "Layout"},
        {"a zml score's own title", "", true, ode, "Ode to Joy"},
        {"a MusicXML lesson without a title", "", false, ode, ""},
        {"a zml score that cannot be read", "", true, broken, ""},
        {"a zml score that is gone", "", true, folder + "/gone.xml", ""},
        {"no score file", "", true, "", ""},
    };
    for (const Case& c : cases) {
        SCRLGameInfo record;
        record.zmlScore = c.zml;
        record.scorePath = c.scorePath;
        // Keeps messages about unreadable files out of the test's output. The capture is ended in
        // every row, since googletest allows only one at a time for stderr.
        testing::internal::CaptureStderr();
        EXPECT_EQ(lessonTitle(c.layoutTitle, record), c.title) << c.what;
        testing::internal::GetCapturedStderr();
    }
    // The loop uses EXPECT and not ASSERT, so a failed row does not return early and the folder is
    // still removed.
    std::filesystem::remove_all(folder);
}
