// Building the page layout and the playback track of a zml score, the dump
// of each fixture, and the flattening with its follower.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScoreLayout.h"
#include "ScoreTracks.h"
#include "ZmlTestSupport.h"
#include "zmlscore.h"

using namespace zmltest;

namespace {

std::string fixture(const std::string& name) { return std::string(VL_FIXTURES_DIR) + "/zml/" + name; }

// The options go in before load, because loading already builds the playing order that the repeat
// setting affects. The score is filled through the reference since ASSERT_TRUE needs a function
// that returns void.
void loadFixture(zmlscore& z, const std::string& name, bool keep = false) {
    z.setTrace(false);
    z.setKeepRepeatMarks(keep);
    ASSERT_TRUE(z.load(fixture(name))) << z.lastError();
}

TEST(ZmlBuild, RepeatedPassageIsLaidOutOncePerPass) {
    zmlscore z;
    loadFixture(z, "repeat.zml");
    ScoreLayout layout;
    ScoreTrackSet tracks;
    // The three numbers select part, staff and voice, with -1 for any; the last flag says whether
    // rests go into the track as well.
    z.buildLayoutAndTracks(layout, tracks, -1, -1, -1, true);

    // Measure n holds the pitches 48 + 2n and 49 + 2n, so this is the order 1, 2, 3, 2, 3, 4 with
    // two half notes each.
    const std::vector<int> pitches = {50, 51, 52, 53, 54, 55, 52, 53, 54, 55, 56, 57};
    ASSERT_EQ(layout.noteCount(), 12);
    ASSERT_EQ(tracks.tracks.size(), 1u);
    const std::vector<ScoreEvent>& events = tracks.tracks[0].events;
    ASSERT_EQ(events.size(), 12u);
    EXPECT_EQ(tracks.tempo, 96.0f);
    EXPECT_EQ(layout.pageCount(), 1);
    EXPECT_EQ(layout.systemCount(), 1);
    int previousId = -1;
    for (size_t i = 0; i < 12; ++i) {
        const LayoutNote* note = layout.notes[i];
        const ScoreEvent& e = events[i];
        EXPECT_EQ(note->pitch, pitches[i]) << i;
        // Entry 6 repeats the note of entry 2 but starts at beat 12 instead of 4.
        EXPECT_FLOAT_EQ(note->start, 2.0f * static_cast<float>(i)) << "starts follow the playing order";
        EXPECT_GT(note->id, previousId) << "ids count through the playing order";
        previousId = note->id;
        // The id is the position in playItems, which also holds marks and measure ends. The ids
        // therefore rise with gaps and cannot be used as indexes into the notes.
        ASSERT_LT(static_cast<size_t>(note->id), z.playItems.size());
        EXPECT_EQ(z.playItems[static_cast<size_t>(note->id)]->pitch, pitches[i]);
        EXPECT_EQ(e.id, note->id);
        EXPECT_EQ(e.pitch, pitches[i]);
        EXPECT_EQ(e.start, note->start);
        EXPECT_EQ(e.startExact, 2.0 * static_cast<double>(i));
        EXPECT_EQ(e.duration, 2.0f);
        EXPECT_EQ(e.instrument, 25);
        EXPECT_EQ(e.part, 1);
        EXPECT_EQ(e.staff, 0);
        EXPECT_EQ(e.voice, 0);
        EXPECT_EQ(e.tempo, 96.0f);
        EXPECT_EQ(e.beats, 4);
        EXPECT_EQ(e.beatType, 4);
        EXPECT_EQ(note->isBreak(), pitches[i] >= 56) << "only the last measure of the system breaks";
        EXPECT_EQ(note->staffPosition, 4.0f);
    }
    // The same note on the page in both passes.
    EXPECT_EQ(layout.notes[2]->x, layout.notes[6]->x);
    EXPECT_EQ(layout.notes[2]->y, layout.notes[6]->y);
    // The place on the page is shared between the passes, but the id has to tell them apart, since
    // it stands for one moment of playing.
    EXPECT_NE(layout.notes[2]->id, layout.notes[6]->id);
    // Positions as fractions of the system: x_start 0.05, width 0.9, y_begin 0.1, height 0.1.
    EXPECT_NEAR(layout.notes[0]->x, (0.1045 - 0.05) / 0.9, 1e-6);
    EXPECT_NEAR(layout.notes[0]->y, (0.1394 - 0.1) / 0.1, 1e-5);
    EXPECT_NEAR(layout.notes[0]->staffY, 0.2, 1e-5);
    EXPECT_EQ(layout.keyTonic, 0) << "the voice (entry 1) has no sharps or flats: C";
    EXPECT_FALSE(layout.swing);
    EXPECT_FALSE(layout.muted);
    EXPECT_NE(layout.notes[0]->cursorSpeed, 0.0f) << "cursor speeds are computed";
}

// Measures of the lesson in playing order, from the guitar notes.
std::vector<int> guitarMeasures(const ScoreLayout& layout) {
    // The even pitch is the first note of its measure, so each guitar measure is counted once: 50
    // gives 1 and 52 gives 2. The lower limit of 50 keeps out the bass notes and the rests, whose
    // pitch is 0.
    std::vector<int> out;
    for (const LayoutNote* note : layout.notes)
        if (note->pitch >= 50 && note->pitch % 2 == 0) out.push_back((note->pitch - 48) / 2);
    return out;
}

TEST(ZmlBuild, LessonPagesSystemsAndStaffs) {
    zmlscore z;
    loadFixture(z, "bundle/zmlLesson.xml");
    ScoreLayout layout;
    ScoreTrackSet tracks;
    z.buildLayoutAndTracks(layout, tracks, -1, -1, -1, true);

    EXPECT_EQ(guitarMeasures(layout), (std::vector<int>{1, 2, 3, 2, 4, 5, 6, 1, 2, 3, 2, 4, 5}));
    ASSERT_EQ(layout.pageCount(), 2);
    ASSERT_EQ(layout.systemCount(), 3);
    const LayoutPage* page = layout.pages[0];
    EXPECT_FLOAT_EQ(page->aspect, 0.75f);
    // Vertical sizes are fractions of the page height and horizontal ones of its width. Ten units
    // of 800 are 0.0125 of the height; divided by the aspect of 0.75 that is 0.0167 of the width.
    EXPECT_FLOAT_EQ(page->staffSpaceV, 10.0f / 800.0f);
    EXPECT_FLOAT_EQ(page->staffSpace, 10.0f / 800.0f / 0.75f);
    EXPECT_EQ(page->w, 1.0f);
    EXPECT_EQ(layout.systems[0]->next(), layout.systems[1]);
    EXPECT_EQ(layout.systems[1]->next(), layout.systems[2]) << "linked across the page end";
    EXPECT_EQ(layout.systems[2]->next(), nullptr);
    const LayoutSystem* second = layout.systems[1];
    EXPECT_FLOAT_EQ(second->x, 0.05f);
    EXPECT_FLOAT_EQ(second->y, 0.40f);
    EXPECT_FLOAT_EQ(second->w, 0.9f);
    // The system runs from 0.40 to 0.56 of the page height.
    EXPECT_NEAR(second->h, 0.16f, 1e-6);
    // Parts 1 and 2: the top line of each part's staff below the system top.
    ASSERT_EQ(second->lines.size(), 2u);
    // These offsets are in page units and not fractions of the system: the second staff lies at
    // 0.40 + 0.10 = 0.50 on the page.
    EXPECT_NEAR(second->lines[0], 0.02f, 1e-6);
    EXPECT_NEAR(second->lines[1], 0.10f, 1e-6);
    EXPECT_EQ(layout.keyTonic, 7) << "one sharp: G";
    EXPECT_EQ(layout.mode, "major");

    // Measure 5 changes the tempo for itself and what follows in score order.
    for (const LayoutNote* note : layout.notes) {
        const int pitch = note->pitch;
        // Pitches 58 to 61 are the guitar in measures 5 and 6, and 41 and 42 the bass there. After
        // the da capo measures 1 to 4 must be back at 100: the tempo belongs to the place in the
        // score, not to what was played last.
        const bool slow = pitch == 58 || pitch == 59 || pitch == 60 || pitch == 61 || pitch == 41 || pitch == 42;
        EXPECT_EQ(note->tempo, slow ? 80.0f : 100.0f) << "pitch " << pitch;
    }
    // The whole-measure rest of the bass stands at its measure's left edge.
    int rests = 0;
    for (const LayoutNote* note : layout.notes) {
        if (note->pitch != 0) continue;
        ++rests;
        // The measure begins at x 0.50 of the page, which is the middle of a system that starts at
        // 0.05 and is 0.9 wide.
        EXPECT_NEAR(note->x, (0.50 - 0.05) / 0.9, 1e-6);
        // The same staff offset as above, this time divided by the system height: 0.10 / 0.16 =
        // 0.625.
        EXPECT_EQ(note->staffY, static_cast<float>((0.50 - 0.40) / (0.56 - 0.40)));
        EXPECT_EQ(note->staff, 0);
    }
    EXPECT_EQ(rests, 2) << "measure 4 is played twice";
}

TEST(ZmlBuild, SelectionKeepsTheTimesOfTheWholeScore) {
    zmlscore z;
    loadFixture(z, "bundle/zmlLesson.xml");
    ScoreLayout all, bass;
    ScoreTrackSet allTracks, bassTracks;
    z.buildLayoutAndTracks(all, allTracks, -1, -1, -1, true);
    // Part 2 is the bass. The first build, with everything selected, provides the times to compare
    // with.
    z.buildLayoutAndTracks(bass, bassTracks, 2, -1, -1, true);

    ASSERT_EQ(bass.noteCount(), 13) << "one bass note or rest per played measure";
    for (const LayoutNote* note : bass.notes) {
        EXPECT_TRUE(note->pitch == 0 || (note->pitch >= 37 && note->pitch <= 42)) << note->pitch;
        // Ids count through the playing order of the score and not through the selection, so one
        // id finds the same note in both layouts.
        const LayoutNote* same = all.findNoteById(note->id);
        ASSERT_NE(same, nullptr);
        // Items left out by the selection must still advance the clock, or the bass would drift
        // away from the full score.
        EXPECT_EQ(same->start, note->start) << "the selection does not shift time";
        EXPECT_EQ(same->pitch, note->pitch);
    }
    for (const ScoreEvent& e : bassTracks.tracks[0].events) {
        EXPECT_EQ(e.part, 2);
        EXPECT_EQ(e.instrument, 33);
    }
}

TEST(ZmlBuild, RestsLeftOutOfTheTrackStayInTheLayout) {
    zmlscore z;
    loadFixture(z, "bundle/zmlLesson.xml");
    ScoreLayout layout;
    ScoreTrackSet tracks;
    // The final false drops rests from the track alone. The bass rest of measure 4 is played
    // twice, so 13 layout notes face 11 events.
    z.buildLayoutAndTracks(layout, tracks, 2, 0, 0, false);
    const std::vector<ScoreEvent>& events = tracks.tracks[0].events;
    EXPECT_EQ(layout.noteCount(), 13);
    EXPECT_EQ(events.size(), 11u);
    for (const ScoreEvent& e : events) {
        EXPECT_NE(e.pitch, 0);
        // The two lists differ in length, so an event and its note are matched by id and not by
        // position.
        const LayoutNote* note = layout.findNoteById(e.id);
        ASSERT_NE(note, nullptr) << "every event has the layout note of its id";
        EXPECT_EQ(note->pitch, e.pitch);
        EXPECT_EQ(note->start, e.start);
    }
}

TEST(ZmlBuild, VoiceFlagsKeysAndOddItems) {
    const struct {
        int fifths;
        int tonic;
    } keys[] = {{-1, 5}, {0, 0}, {2, 2}, {-7, 11}, {7, 1}};
    for (const auto& k : keys) {
        // The config declares a single voice with table entry 0. Its style, type and sound
        // attributes are what the swing, muted and instrument checks below look for.
        const std::string config = "<config voices=\"0\"><style>swing</style><bpm>60</bpm><part id=\"3\">"
                                   "<staff id=\"1\"><initial-key><fifths>" + std::to_string(k.fifths) +
                                   "</fifths><mode>minor</mode></initial-key><voice id=\"2\" zml-voice=\"0\" "
                                   "type=\"muted\" zml_sound_2_use=\"9\"/></staff></part></config>";
        // The note names voice 5, which the config does not have, and carries its own mute and
        // sustain flags. The rest is hidden and has its own x, away from the measure's left edge
        // at 0.2.
        const std::string measures =
            "<measure x=\"0.2\"><event vtime=\"0\"><ts voice=\"0\" beats=\"3\" denom=\"8\"/>"
            "<rest voice=\"0\" dur=\"3\" x=\"0.5\" y=\"0.15\" hidden=\"1\"/>"
            "<note voice=\"5\" dur=\"1\" x=\"0.3\" y=\"0.05\" pitch=\"40\" sustain=\"1\" mute=\"1\"/></event></measure>";
        // The system begins and ends at 0.2, so it has no height, and its one voice has its staff
        // at 0.1, above the system.
        const std::string score = "<score count_page=\"1\"><page id=\"0\" count_sys=\"1\" width=\"600\" height=\"800\">"
                                  "<system id=\"0\" x_start=\"0.1\" x_end=\"0.9\" y_begin=\"0.2\" y_end=\"0.2\">"
                                  "<voices><voice id=\"0\" y=\"0.1\" h=\"0.04\" lines=\"5\"/></voices>" +
                                  measures + "</system></page></score>";
        zmlscore z;
        ASSERT_TRUE(loadText(z, document(config, score)));
        ScoreLayout layout;
        ScoreTrackSet tracks;
        // Part 3 is selected although the note of the unknown voice ends up with part 0, so this
        // also shows that the selection does not drop it.
        z.buildLayoutAndTracks(layout, tracks, 3, -1, -1, true);
        EXPECT_EQ(layout.keyTonic, k.tonic) << "fifths " << k.fifths;
        EXPECT_EQ(layout.mode, "minor");
        EXPECT_TRUE(layout.swing);
        EXPECT_TRUE(layout.muted);
        // A system of no height is raised to 0.001 in the score itself.
        EXPECT_DOUBLE_EQ(z.pages[0].systems[0].y_end, 0.201);
        // Staff and note positions are divided by the system height, so a height of 0 would leave
        // them without a usable value.
        EXPECT_NEAR(layout.systems[0]->h, 0.001f, 1e-7);

        ASSERT_EQ(layout.noteCount(), 2);
        const LayoutNote* rest = layout.notes[0];
        // The x of 0.5 in the file is stored as 0.5045, and (0.5045 - 0.1) / 0.8 is about 0.506.
        // Moved to the measure's left edge, as the visible whole-measure rest of the lesson is, it
        // would be at 0.125.
        EXPECT_NEAR(rest->x, (0.5045 - 0.1) / 0.8, 1e-6) << "a hidden rest keeps its own place";
        EXPECT_EQ(rest->beats, 3);
        EXPECT_EQ(rest->beatType, 8);
        // The staff lies 0.1 above a system only 0.001 high, so the value is far below 0 and must
        // not be clamped.
        EXPECT_LT(rest->staffY, 0.0f) << "a staff above the system top is used as it is";
        // The rest comes first in the file, so the note is the second event.
        const ScoreEvent& odd = tracks.tracks[0].events[1];
        EXPECT_EQ(odd.pitch, 40) << "a note of an unknown voice is never left out";
        EXPECT_EQ(odd.instrument, 0);
        EXPECT_EQ(odd.part, 0);
        EXPECT_EQ(odd.staff, 0);
        EXPECT_EQ(odd.voice, 0);
        EXPECT_TRUE(odd.muted);
        EXPECT_TRUE(odd.sustained);
        // The rest belongs to the configured voice and takes instrument, part, staff and voice
        // from it, where the note above got zeros.
        EXPECT_EQ(tracks.tracks[0].events[0].instrument, 9);
        EXPECT_EQ(tracks.tracks[0].events[0].part, 3);
        EXPECT_EQ(tracks.tracks[0].events[0].staff, 1);
        EXPECT_EQ(tracks.tracks[0].events[0].voice, 2);
        EXPECT_EQ(layout.notes[1]->staffY, 0.0f) << "no staff set for the voice: the system top";
    }
}

// A staff of the config with its key, holding one voice per voice-table
// entry given.
std::string keyedStaff(int id, int fifths, const char* mode, const std::vector<int>& entries)
{
    std::string out = "<staff id=\"" + std::to_string(id) + "\"><initial-key><fifths>" + std::to_string(fifths) +
                      "</fifths><mode>" + mode + "</mode></initial-key>";
    // The voice id restarts at 0 in every staff, while zml-voice is the number in the table shared
    // by the whole config. Entries {2, 3} thus become voices 0 and 1 of the staff.
    for (size_t v = 0; v < entries.size(); ++v)
        out += "<voice id=\"" + std::to_string(v) + "\" zml-voice=\"" + std::to_string(entries[v]) + "\">V</voice>";
    return out + "</staff>";
}

// The key comes from the first voice-table entry that a voice element
// filled: entry 0 when the file numbers its voices from 0, entry 1 when from
// 1 (entry 0 is then left empty, without a key).
TEST(ZmlBuild, KeyOfTheFirstVoiceFilled) {
    // The table number decides, not the order in the file: in the fourth case entry 1 is read
    // first with one sharp, yet entry 0 gives the key, one flat, tonic 5.
    const struct {
        const char* name;
        int voices;  // the config's voices attribute
        std::string staffs;
        int tonic;
        const char* mode;
    } cases[] = {
        {"voices from 0", 1, keyedStaff(0, 2, "major", {0, 1}), 2, "major"},
        {"voices from 1", 1, keyedStaff(0, 1, "major", {1}), 7, "major"},
        {"voices from 1, a minor key", 2, keyedStaff(0, -3, "minor", {1, 2}), 3, "minor"},
        // Entry 0 is filled by the second staff: its key, as before.
        {"entry 0 filled after entry 1", 1, keyedStaff(0, 1, "major", {1}) + keyedStaff(1, -1, "major", {0}), 5, "major"},
        // A voice only named at the top of the config: no key (C), as entry 0.
        {"no staff voice", 1, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without staffs, a voice is written beside the part instead. It names a voice but brings
        // no key, so tonic 0 and an empty mode must result.
        const std::string config = "<config voices=\"" + std::to_string(c.voices) + "\"><bpm>60</bpm><part id=\"1\">" +
                                   c.staffs + "</part>" + (c.staffs.empty() ? "<voice id=\"3\">V</voice>" : "") +
                                   "</config>";
        zmlscore z;
        // The score text is the same for all cases, so a different key can come from the config
        // alone.
        ASSERT_TRUE(loadText(z, document(config, oneSystemScore(measure(0, {50, 52}, {}, {}, true)))))
            << z.lastError();
        ScoreLayout layout;
        ScoreTrackSet tracks;
        z.buildLayoutAndTracks(layout, tracks, -1, -1, -1, true);
        EXPECT_EQ(layout.keyTonic, c.tonic);
        EXPECT_EQ(layout.mode, c.mode);
    }
}

// A lesson's parts may stand in different keys: the key is that of the
// selected part (and staff), its first filled voice-table entry; a part
// without entries of its own takes the first filled entry, and a table
// with none filled entry 0 (C).
TEST(ZmlBuild, TheKeyIsThatOfTheSelectedPart) {
    auto part = [](int id, const std::string& staffs) {
        return "<part id=\"" + std::to_string(id) + "\">" + staffs + "</part>";
    };
    // Voices numbered from 1 (entry 0 empty): part 1 in G major; part 2 with
    // three flats in minor on its staff 0 (tonic 3: the key's major tonic,
    // E flat) and two sharps on its staff 1 (D); part 3 has no entry.
    const std::string fromOne = part(1, keyedStaff(0, 1, "major", {1})) +
                                part(2, keyedStaff(0, -3, "minor", {2, 3}) + keyedStaff(1, 2, "major", {4}));
    // Voices numbered from 0 (entry 0 filled): part 1 in F major, part 2 in A major.
    const std::string fromZero = part(1, keyedStaff(0, -1, "major", {0})) + part(2, keyedStaff(0, 3, "major", {1}));
    // A selection is first looked up among the entries of its own part and staff. When none
    // matches, the first filled entry of the whole table answers: part 2 with staff 5 gives 7, the
    // key of part 1, and not the 3 that part 2 has on its staff 0.
    const struct {
        const char* name;
        int voices;  // the config's voices attribute
        std::string parts;
        int part, staff, voice;  // the selection
        int tonic;
        const char* mode;
    } cases[] = {
        {"from 1: part 1", 4, fromOne, 1, -1, -1, 7, "major"},
        {"from 1: part 2, any staff: its first", 4, fromOne, 2, -1, -1, 3, "minor"},
        {"from 1: part 2, staff 0, voice 1", 4, fromOne, 2, 0, 1, 3, "minor"},
        {"from 1: part 2, staff 1", 4, fromOne, 2, 1, -1, 2, "major"},
        {"from 1: part 3 has no entry: the first filled", 4, fromOne, 3, -1, -1, 7, "major"},
        {"from 1: part 2, a staff it lacks: the first filled", 4, fromOne, 2, 5, -1, 7, "major"},
        {"from 1: no selection: the first filled", 4, fromOne, -1, -1, -1, 7, "major"},
        {"from 0: part 1", 1, fromZero, 1, -1, -1, 5, "major"},
        {"from 0: part 2", 1, fromZero, 2, 0, 0, 9, "major"},
        {"from 0: no selection", 1, fromZero, -1, -1, -1, 5, "major"},
        {"nothing filled: entry 0", 2, "", 2, -1, -1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string config =
            "<config voices=\"" + std::to_string(c.voices) + "\"><bpm>60</bpm>" + c.parts + "</config>";
        zmlscore z;
        // The notes are the same in every case and need not belong to the selected part; the key
        // is found from the voice table alone.
        ASSERT_TRUE(loadText(z, document(config, oneSystemScore(measure(0, {50, 52}, {}, {}, true)))))
            << z.lastError();
        ScoreLayout layout;
        ScoreTrackSet tracks;
        // The selection reaches the key through the same three arguments that choose the notes.
        z.buildLayoutAndTracks(layout, tracks, c.part, c.staff, c.voice, true);
        EXPECT_EQ(layout.keyTonic, c.tonic);
        EXPECT_EQ(layout.mode, c.mode);
    }
}

// The demo site's Ode to Joy numbers its one voice from 1: G major.
TEST(ZmlBuild, TheDemoOdeIsInGMajor) {
    // Read from the source tree and not from the fixtures, so a change to the key or the voice
    // numbers of the demo lesson shows up here.
    const std::string path = std::string(VL_SOURCE_DIR) + "/tools/fake-lesson-site/demo/lessons/ode.zml";
    zmlscore z;
    z.setTrace(false);
    ASSERT_TRUE(z.load(path)) << z.lastError();
    ScoreLayout layout;
    ScoreTrackSet tracks;
    z.buildLayoutAndTracks(layout, tracks, 1, -1, -1, false);
    EXPECT_EQ(layout.keyTonic, 7) << "one sharp: G";
    EXPECT_EQ(layout.mode, "major");
}

TEST(ZmlBuild, RebuildingReusesPagesAndSystems) {
    zmlscore z;
    loadFixture(z, "bundle/zmlLesson.xml");
    ScoreLayout layout;
    ScoreTrackSet tracks;
    z.buildLayoutAndTracks(layout, tracks, -1, -1, -1, true);
    const LayoutPage* firstPage = layout.pages[0];
    const int notes = layout.noteCount();
    const size_t events = tracks.tracks[0].events.size();
    // The same layout and tracks are passed in again without being cleared. The second build must
    // replace their notes and events, or the counts would double.
    z.buildLayoutAndTracks(layout, tracks, -1, -1, -1, true);
    EXPECT_EQ(layout.pageCount(), 2);
    EXPECT_EQ(layout.systemCount(), 3);
    // Compares the address: the page object itself is kept, so a pointer to it taken before the
    // rebuild still points to the page in use.
    EXPECT_EQ(layout.pages[0], firstPage);
    EXPECT_EQ(layout.noteCount(), notes);
    EXPECT_EQ(tracks.tracks.size(), 1u);
    EXPECT_EQ(tracks.tracks[0].events.size(), events);
}

// Every fixture's layout matches the dump stored beside it.
TEST(ZmlBuild, FixtureDumpsVerify) {
    const char* fixtures[] = {"repeat.zml", "bundle/zmlLesson.xml"};
    for (const char* name : fixtures) {
        zmlscore z;
        loadFixture(z, name);
        ScoreLayout layout;
        ScoreTrackSet tracks;
        z.buildLayoutAndTracks(layout, tracks, -1, -1, -1, true);
        std::string dump = fixture(name);
        // Replaces the extension after the last dot, so repeat.zml is checked against
        // repeat.layout in the same directory.
        dump = dump.substr(0, dump.rfind('.')) + ".layout";
        LayoutCheckReport report;
        layout.verifyLayoutDump(dump, report);
        // Checked apart from the messages, so that a comparison which ends at another stage fails
        // even when it reports nothing.
        EXPECT_EQ(report.stage, 3) << name;
        // ADD_FAILURE does not end the test, so every difference is listed and the next fixture is
        // still checked.
        for (const std::string& message : report.messages) ADD_FAILURE() << name << ": " << message;
    }
}

TEST(ZmlFlatten, TimesRangesAndFollower) {
    zmlscore z;
    loadFixture(z, "bundle/zmlLesson.xml");
    z.flatten(1, -1, -1);
    // Guitar only: two half notes per played measure, times summed over them alone.
    ASSERT_EQ(z.flatEvents.size(), 26u);
    EXPECT_EQ(z.flatEvents[0].time, 0.0);
    EXPECT_EQ(z.flatEvents[1].time, 2.0);
    // The first note of a measure has a delta of 0, and the two beats up to the measure end belong
    // to an item that is not in the list. A measure therefore adds 2 to these times and not 4, so
    // they differ from the starts in the layout.
    EXPECT_EQ(z.flatEvents[2].time, 2.0) << "the end-of-measure delta is not counted";
    EXPECT_EQ(z.flatTime, 0.0);
    EXPECT_EQ(z.flatCursor, 0);
    const zmlmeasure* m1 = z.flatEvents[0].item->measure;
    // The vertical range is stored in the measure itself by flatten, and the follower hands it out
    // with the x position.
    EXPECT_DOUBLE_EQ(m1->top, 0.12);
    EXPECT_DOUBLE_EQ(m1->bottom, 0.24);

    double x = 0, top = 0, bottom = 0;
    ASSERT_TRUE(z.currentFlatPosition(x, top, bottom));
    EXPECT_DOUBLE_EQ(x, 0.1145);
    // The times run 0, 2, 2, 4, 4, so the first one not below 3.0 is the 4 at index 3, the second
    // note of measure 2.
    z.seekFlat(3.0);
    EXPECT_EQ(z.flatCursor, 3) << "the first event at or after the time";
    // Looks one event ahead of the cursor, to index 4, the first note of measure 3.
    ASSERT_TRUE(z.nextFlatEvent(x, top, bottom));
    EXPECT_DOUBLE_EQ(x, z.flatEvents[4].item->x);
    ASSERT_TRUE(z.nextFlatMeasure(x, top, bottom));
    EXPECT_DOUBLE_EQ(x, 0.50) << "the next event lies in measure 3, which measure 4 follows";
    // Event 1 would be the first at or after 1.0, but going backward resets to index 0 instead of
    // searching for the time.
    z.seekFlat(1.0);
    EXPECT_EQ(z.flatCursor, 0) << "a backward seek returns to the start";
    EXPECT_EQ(z.flatTime, 0.0);
    // The last event is at time 26, so this runs off the end of the list and no current position
    // is left.
    z.seekFlat(1000.0);
    EXPECT_FALSE(z.currentFlatPosition(x, top, bottom));
    // Placed by hand on the last of the 26 events: there is a current position but nothing after
    // it.
    z.flatCursor = 25;
    ASSERT_TRUE(z.currentFlatPosition(x, top, bottom));
    EXPECT_FALSE(z.nextFlatEvent(x, top, bottom)) << "on the last event";
    EXPECT_FALSE(z.nextFlatMeasure(x, top, bottom));

    // The list is not cleared first, in contrast to building the layout, where a second call
    // leaves the counts as they were.
    z.flatten(1, -1, -1);
    EXPECT_EQ(z.flatEvents.size(), 52u) << "flattening again appends";
    testing::internal::CaptureStdout();
    z.printFlattened();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("---- Flattened Score ----"), std::string::npos);
    // The first entry printed must be number 0 at time 0.00. Comparing the two positions rules out
    // that another entry comes before it.
    EXPECT_EQ(printed.find("FLID.0000:  t=0.00    P.00("), printed.find("FLID.")) << printed;
    EXPECT_NE(printed.find(",0.139) - [1,0,0]\n"), std::string::npos) << printed;
}

TEST(ZmlFlatten, EmptyListAndStaffAtTheTopEdge) {
    zmlscore z;
    loadFixture(z, "repeat.zml");
    double x = 0, top = 0, bottom = 0;
    // Nothing has been flattened yet, so the three queries must report failure instead of reading
    // an event from an empty list.
    EXPECT_FALSE(z.currentFlatPosition(x, top, bottom));
    EXPECT_FALSE(z.nextFlatEvent(x, top, bottom));
    EXPECT_FALSE(z.nextFlatMeasure(x, top, bottom));

    // Voice-table entry 0 has no staff lines in the system, so one staff set
    // lies at y 0.0: flatten takes the range from the items alone...
    z.flatten(-1, -1, -1);
    // A reference into the score and not a copy, so the checks after flattenVoices see the range
    // which that call writes.
    const zmlmeasure& m = z.pages[0].systems[0].measures[0];
    // Top and bottom are equal because the notes of the measure lie at one height, and they alone
    // set the range.
    EXPECT_DOUBLE_EQ(m.top, 0.1394);
    EXPECT_DOUBLE_EQ(m.bottom, 0.1394);
    // ...while the voice-list form keeps the top at 0.0.
    const int32_t voices[] = {1};
    // The count is passed beside the array, which holds table numbers: entry 1 is the one voice of
    // this fixture.
    z.flattenVoices(1, voices);
    EXPECT_DOUBLE_EQ(m.top, 0.0);
    EXPECT_DOUBLE_EQ(m.bottom, 0.16);
    // This form appends too: 12 events from flatten and 12 more from here.
    EXPECT_EQ(z.flatEvents.size(), 24u);
}

}  // namespace
