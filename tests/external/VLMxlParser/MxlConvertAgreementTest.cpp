// The two conversions together, on our fixtures and on real files: layout
// notes and track events agree note by note, every position is finite, and
// an exported score plays what its notation program plays.
#include "MxlTestUtil.h"
#include "MxlToLayout.h"
#include "MxlToTracks.h"
#include "VLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(VL_FIXTURES_DIR) / "mxl";
// Real files from the shared test data; the tests that read them skip,
// naming the folder, when it is absent.
const char* const kSuiteData = "musicxml-suite/xmlFiles";
const char* const kGiftData = "notation-export/Unclaimed_Gift";

std::vector<fs::path> filesIn(const fs::path& dir)
{
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file())
                files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

struct Converted {
    std::unique_ptr<MxlScore> score;
    ScoreLayout layout;
    ScoreTrackSet tracks;
};

// Parses the file and builds the layout of everything, then the tracks, in
// the order the lesson loading uses. False when the file does not parse.
bool convert(const fs::path& file, Converted& c)
{
    VLMxlParser parser;
    c.score.reset(parser.parse(file.c_str()));
    if (!c.score)
        return false;
    mxlBuildLayout(*c.score, c.layout, -1, -1, -1);
    c.tracks = mxlBuildTrackSet(*c.score);
    return true;
}

void expectAgreement(const Converted& c)
{
    std::map<int32_t, const ScoreEvent*> events;
    for (const ScoreTrack& t : c.tracks.tracks)
        for (const ScoreEvent& e : t.events)
            events[e.id] = &e;
    std::map<int32_t, const LayoutNote*> notes;
    for (const LayoutNote* n : c.layout.notes)
        notes[n->id] = n;
    size_t matched = 0;
    for (const auto& [id, e] : events) {
        auto it = notes.find(id);
        if (it == notes.end()) {
            EXPECT_FALSE(e->printed) << "printed event " << id << " has no layout note";
            continue;
        }
        const LayoutNote* n = it->second;
        EXPECT_EQ(n->start, e->start) << "id " << id;
        EXPECT_EQ(n->pitch, e->pitch) << "id " << id;
        EXPECT_LE(n->duration, e->duration) << "id " << id << ": a tie only lengthens";
        ++matched;
    }
    // Every printed pitched layout note with a length sounds, possibly as
    // the continuation of a tie that started earlier at the same pitch.
    for (const LayoutNote* n : c.layout.notes) {
        if (n->pitch < 0 || n->duration <= 0 || events.count(n->id))
            continue;
        bool covered = false;
        for (const auto& [id, e] : events)
            covered = covered || (e->pitch == n->pitch && e->start < n->start &&
                                  n->start < e->start + e->duration + 1e-4f);
        EXPECT_TRUE(covered) << "layout note " << n->id << " at " << n->start << " sounds nowhere";
    }
    EXPECT_EQ(matched > 0, !events.empty());
}

TEST(MxlConvert, LayoutAndTracksAgreeOnEveryFixture)
{
    auto files = filesIn(kFixtures);
    ASSERT_GE(files.size(), 3u) << "fixtures missing under " << kFixtures;
    bool sawPickup = false;
    bool sawSwing = false;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        Converted c;
        ASSERT_TRUE(convert(file, c));
        ASSERT_FALSE(c.layout.notes.empty());
        expectAgreement(c);
        sawSwing = sawSwing || c.score->swing;
        for (const MxlPart& p : c.score->parts)
            sawPickup = sawPickup || (!p.measures.empty() && p.measures[0].implicit);
    }
    EXPECT_TRUE(sawPickup);
    EXPECT_TRUE(sawSwing);
}

TEST(MxlConvert, LayoutAndTracksAgreeOnTheExportedScore)
{
    VL_REQUIRE_TESTDATA(gift, kGiftData);
    Converted c;
    ASSERT_TRUE(convert(gift / "Unclaimed_Gift.musicxml", c));
    ASSERT_FALSE(c.layout.notes.empty());
    expectAgreement(c);
    EXPECT_TRUE(c.score->parts.at(0).measures.at(0).implicit) << "the export starts with a pickup";
}

TEST(MxlConvert, PickupSwingFixture)
{
    Converted c;
    ASSERT_TRUE(convert(kFixtures / "pickup-swing.musicxml", c));
    ASSERT_EQ(c.tracks.tracks.size(), 2u);
    const auto& lead = c.tracks.tracks[0].events;
    ASSERT_FALSE(lead.empty());
    // The pickup's eighth and quarter end at the bar; swing moves 2.5 to 2 2/3.
    EXPECT_NEAR(lead[0].start, 2.0f + 2.0f / 3, 1e-5);
    EXPECT_EQ(lead[0].pitch, 55);
    // The second voice enters after a forward of two beats in measure 1.
    auto c4 = std::find_if(lead.begin(), lead.end(),
                           [](const ScoreEvent& e) { return e.pitch == 48 && e.voice == 2; });
    ASSERT_NE(c4, lead.end());
    EXPECT_FLOAT_EQ(c4->start, 6.0f);
    // The tied F5 lasts two beats plus one.
    auto f5 = std::find_if(lead.begin(), lead.end(), [](const ScoreEvent& e) { return e.pitch == 65; });
    ASSERT_NE(f5, lead.end());
    EXPECT_FLOAT_EQ(f5->duration, 3.0f);
    // The horn sounds a whole tone below what is written.
    EXPECT_EQ(c.tracks.tracks[1].events.at(0).pitch, 48);
    EXPECT_EQ(c.layout.keyTonic, 5);
}

// The second part has one measure fewer than the first. Assessed on its
// own, its layout notes are its track's notes, one for one, at the same
// beats and pitches, and they lie on its own staff below the first part's.
TEST(MxlConvert, APartWithFewerMeasuresKeepsItsLayoutNotes)
{
    VLMxlParser parser;
    std::unique_ptr<MxlScore> score(parser.parse((kFixtures / "short-part.musicxml").c_str()));
    ASSERT_NE(score, nullptr) << parser.errorText;
    ASSERT_EQ(score->parts.size(), 2u);
    ASSERT_EQ(score->parts[1].measures.size() + 1, score->parts[0].measures.size());
    ScoreLayout layout;
    mxlBuildLayout(*score, layout, 1, -1, -1);
    ScoreTrackSet tracks = mxlBuildTrackSet(*score);
    ASSERT_EQ(tracks.tracks.size(), 2u);
    const std::vector<ScoreEvent>& events = tracks.tracks[1].events;
    ASSERT_EQ(events.size(), 5u);
    ASSERT_EQ(layout.notes.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.notes[i]->id, events[i].id);
        EXPECT_EQ(layout.notes[i]->start, events[i].start);
        EXPECT_EQ(layout.notes[i]->pitch, events[i].pitch);
        // Part 2's staff starts 65 + 40 tenths below part 1's, in a system
        // 40 + 105 tenths high.
        EXPECT_NEAR(layout.notes[i]->y, 105.0 / 145.0, 1e-6);
    }
}

// Everything of a layout that turns into a position or a speed.
void expectFinite(const ScoreLayout& layout)
{
    auto ok = [](float v) { return std::isfinite(v); };
    for (const LayoutPage* p : layout.pages) {
        EXPECT_TRUE(ok(p->x) && ok(p->y) && ok(p->w) && ok(p->h) && ok(p->aspect) &&
                    ok(p->staffSpace) && ok(p->staffSpaceV))
            << "page " << p->index;
        EXPECT_GT(p->aspect, 0.0f);
    }
    for (const LayoutSystem* s : layout.systems) {
        EXPECT_TRUE(ok(s->x) && ok(s->y) && ok(s->w) && ok(s->h) && ok(s->distance) &&
                    ok(s->unitWidth));
        for (float line : s->lines)
            EXPECT_TRUE(ok(line));
    }
    for (const LayoutNote* n : layout.notes) {
        EXPECT_TRUE(ok(n->x) && ok(n->y) && ok(n->start) && ok(n->duration) &&
                    ok(n->cursorSpeed) && ok(n->staffPosition))
            << "note " << n->id;
        LayoutRect head = n->headRect(1000);
        EXPECT_TRUE(ok(head.x) && ok(head.y)) << "note " << n->id;
    }
}

TEST(MxlConvert, EverySuiteFileConvertsWithFinitePositions)
{
    VL_REQUIRE_TESTDATA(suite, kSuiteData);
    auto files = filesIn(suite);
    ASSERT_GE(files.size(), 80u) << "suite incomplete under " << suite;
    size_t converted = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        Converted c;
        if (!convert(file, c))
            continue; // the one malformed file fails in the reader
        ++converted;
        expectFinite(c.layout);
        for (const ScoreTrack& t : c.tracks.tracks)
            for (const ScoreEvent& e : t.events) {
                EXPECT_TRUE(std::isfinite(e.start) && std::isfinite(e.duration));
                EXPECT_GE(e.duration, 0.0f);
            }
        EXPECT_TRUE(std::isfinite(c.tracks.tempo));
        EXPECT_GT(c.tracks.tempo, 0.0f);
    }
    EXPECT_EQ(converted, files.size() - 1);
}

// ---------------------------------------------------------------------------
// The suite's files describe their own content (a description field in each
// file). Where that description gives a definite result, the tracks must play
// it: every sounding note with its pitch, start and length, in beats
// (quarter notes), pitches as MIDI numbers.

struct Sounding {
    int midi;
    double start;
    double length;
};

// MIDI number of a note name such as "C#5", "Bb3", "C##5" or "Cbb5".
int midiOf(const std::string& name)
{
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int pitch = steps[name.at(0) - 'A'];
    size_t at = 1;
    for (; name.at(at) == '#' || name.at(at) == 'b'; ++at)
        pitch += name.at(at) == '#' ? 1 : -1;
    return pitch + 12 * (std::stoi(name.substr(at)) + 1);
}

// Notes one after another from the start, each with its own length.
std::vector<Sounding> inTurn(const std::vector<std::pair<std::string, double>>& notes)
{
    std::vector<Sounding> out;
    double start = 0.0;
    for (const auto& [name, length] : notes) {
        out.push_back({midiOf(name), start, length});
        start += length;
    }
    return out;
}

// Chords of the given notes, one after another.
std::vector<Sounding> chords(const std::vector<std::pair<std::vector<std::string>, double>>& list)
{
    std::vector<Sounding> out;
    double start = 0.0;
    for (const auto& [names, length] : list) {
        for (const std::string& n : names)
            out.push_back({midiOf(n), start, length});
        start += length;
    }
    return out;
}

// 01a: "All pitches from G to c'''' in ascending steps; first without
// accidentals, then with a sharp, then with a flat, then with explicit
// natural accidentals; double alterations and cautionary accidentals at the
// end": quarters from G2 to C7, three times, then the naturals, C##5, Cbb5
// and four cautionary C#5.
std::vector<Sounding> allPitches()
{
    std::vector<int> steps;  // G2 .. C7 in white-key steps
    for (int midi = midiOf("G2"); midi <= midiOf("C7"); ++midi)
        if (std::string("101011010101").at(midi % 12) == '1')
            steps.push_back(midi);
    std::vector<Sounding> out;
    double beat = 0.0;
    for (int alteration : {0, 1, -1})
        for (int midi : steps)
            out.push_back({midi + alteration, beat++, 1.0});
    for (const char* n : {"E4", "F4", "G4", "A4", "B4", "C5", "D5", "E5", "C##5", "Cbb5", "C#5", "C#5", "C#5", "C#5"})
        out.push_back({midiOf(n), beat++, 1.0});
    return out;
}

// 03aa: "All common note durations, from brevis, whole until 64th; first with
// their plain values, then dotted and finally doubly-dotted (to 32nd)"; the
// doubly-dotted ones begin at the whole note, and each measure ends with one
// more note of its shortest value.
std::vector<Sounding> allDurations()
{
    std::vector<std::pair<std::string, double>> notes;
    for (double factor : {1.0, 1.5, 1.75}) {
        const double longest = factor == 1.75 ? 4.0 : 8.0;
        const double shortest = factor == 1.75 ? 0.125 : 0.0625;
        for (double length = longest; length >= shortest; length /= 2)
            notes.push_back({"C5", length * factor});
        notes.push_back({"C5", shortest * factor});
    }
    return inTurn(notes);
}

// 24a: grace notes have no duration of their own: they take no time and give
// no event, and the notes they ornament keep their written beats.
std::vector<Sounding> notesWithoutTheirGraces()
{
    std::vector<Sounding> out = inTurn({{"C5", 1}, {"C5", 1}, {"C5", 1}, {"C5", 1}, {"C5", 1}, {"C5", 2},
                                        {"C5", 0.5}, {"C5", 0.5}, {"C5", 1}, {"C5", 1}, {"C5", 1}, {"C5", 1}});
    out.push_back({midiOf("F4"), 8, 1});  // a chord with the C5 at beat 8
    return out;
}

struct SuiteCase {
    const char* file;
    const char* claim;
    std::vector<Sounding> expected;
};

std::vector<SuiteCase> suiteCases()
{
    const double whole = 4.0;
    const std::vector<std::string> fa = {"F4", "A4"};
    return {
        {"01a-Pitches-Pitches.xml", "every pitch and accidental", allPitches()},
        {"02a-Rests-Durations.xml", "rests of every length sound nothing", {}},
        {"02c-Rests-MultiMeasureRests.xml", "multi-measure rests sound nothing", {}},
        {"03aa-Rhythm-Durations.xml", "plain, dotted and double-dotted durations", allDurations()},
        {"03b-Rhythm-Backup.xml", "voice 2 has nothing on the first beat",
         {{midiOf("C4"), 0, 1}, {midiOf("C4"), 1, 1}, {midiOf("A3"), 1, 1}, {midiOf("A3"), 2, 1}}},
        {"03c-Rhythm-DivisionChange.xml", "a change of divisions changes no length",
         inTurn({{"C5", 1}, {"C5", 1}, {"C5", 1}, {"C5", 1}, {"C5", 2}, {"C5", 2}})},
        // 2/2, 4/4, 2/2, 3/2, 2/4, 3/4, 4/4, 5/4 (two tied notes), 3/8, 6/8,
        // 12/8: each measure one note filling it.
        {"11a-TimeSignatures.xml", "a measure of each time signature",
         inTurn({{"C5", 4}, {"C5", 4}, {"C5", 4}, {"C5", 6}, {"C5", 2}, {"C5", 3}, {"C5", 4}, {"C5", 5},
                 {"C5", 1.5}, {"C5", 3}, {"C5", 6}})},
        // The file numbers its last two measures 5; a repeated measure number
        // drops the repeat (with a warning), so the bass 22vb C1 is not read.
        {"12ad-Clefs-Extreme-Octave.xml",
         "treble 15vb (C2), bass 15vb (C2), treble 15va (C6), bass 15va (C6), treble 22va (C7)",
         inTurn({{"C2", whole}, {"C2", whole}, {"C6", whole}, {"C6", whole}, {"C7", whole}})},
        {"12b-Clefs-NoKeyOrClef.xml", "4/4 without a time, key or clef", inTurn({{"C4", whole}, {"C4", whole}})},
        {"21a-Chord-Basic.xml", "one chord of two notes", chords({{fa, 1}})},
        {"21b-Chords-TwoNotes.xml", "identical two-note chords", chords(std::vector(8, std::pair{fa, 1.0}))},
        {"21c-Chords-ThreeNotesDuration.xml", "chords of various lengths",
         chords({{{"F4", "A4", "C5"}, 1.5}, {{"A4", "G5"}, 0.5}, {{"F4", "A4", "C5"}, 1},
                 {{"F4", "A4", "C5"}, 1}, {{"F4", "A4", "E5"}, 1}, {{"F4", "A4", "F5"}, 1},
                 {{"F4", "A4", "D5"}, 2}})},
        {"24a-GraceNotes.xml", "grace notes take no time from the notes they ornament", notesWithoutTheirGraces()},
        {"31c-MetronomeMarks.xml", "tempo marks move no note",
         inTurn(std::vector(12, std::pair<std::string, double>{"C5", 1}))},
        {"33b-Spanners-Tie.xml", "two tied whole notes sound as one", {{midiOf("F4"), 0, 8}}},
    };
}

TEST(MxlConvert, SuiteFilesPlayWhatTheirDescriptionsSay)
{
    VL_REQUIRE_TESTDATA(suite, kSuiteData);
    auto order = [](const Sounding& a, const Sounding& b) {
        return a.start < b.start - 1e-6 || (std::abs(a.start - b.start) <= 1e-6 && a.midi < b.midi);
    };
    for (SuiteCase& c : suiteCases()) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.claim);
        Converted converted;
        ASSERT_TRUE(convert(suite / c.file, converted));
        std::vector<Sounding> played;
        for (const ScoreTrack& t : converted.tracks.tracks)
            for (const ScoreEvent& e : t.events)
                played.push_back({e.pitch + 12, e.start, e.duration});
        std::stable_sort(played.begin(), played.end(), order);
        std::stable_sort(c.expected.begin(), c.expected.end(), order);
        ASSERT_EQ(played.size(), c.expected.size());
        for (size_t i = 0; i < played.size(); ++i) {
            EXPECT_EQ(played[i].midi, c.expected[i].midi) << "note " << i;
            EXPECT_NEAR(played[i].start, c.expected[i].start, 1e-4) << "note " << i;
            EXPECT_NEAR(played[i].length, c.expected[i].length, 1e-4) << "note " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// A small Standard MIDI File reader: the notes of every track, in beats.

struct MidiNote {
    double start;
    double length;
    int key;
};

uint32_t be(const std::vector<uint8_t>& d, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | d.at(at + i);
    return v;
}

uint32_t varLen(const std::vector<uint8_t>& d, size_t& at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = d.at(at++);
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    return v;
}

std::vector<MidiNote> readMidiNotes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<MidiNote> notes;
    if (d.size() < 14 || be(d, 0, 4) != 0x4D546864) // "MThd"
        return notes;
    const uint32_t headerLength = be(d, 4, 4);
    const int trackCount = static_cast<int>(be(d, 10, 2));
    const double ticksPerBeat = be(d, 12, 2);
    size_t at = 8 + headerLength;
    for (int t = 0; t < trackCount && at + 8 <= d.size(); ++t) {
        if (be(d, at, 4) != 0x4D54726B) // "MTrk"
            break;
        const size_t end = at + 8 + be(d, at + 4, 4);
        at += 8;
        uint64_t tick = 0;
        uint8_t status = 0;
        std::map<int, std::vector<uint64_t>> open; // channel * 128 + key -> starts
        while (at < end) {
            tick += varLen(d, at);
            if (d.at(at) & 0x80)
                status = d.at(at++);
            if (status == 0xFF) {
                at++; // meta type
                at += varLen(d, at);
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                at += varLen(d, at);
                continue;
            }
            const int kind = status & 0xF0;
            const int slot = (status & 0x0F) * 128;
            if (kind == 0xC0 || kind == 0xD0) {
                at += 1;
                continue;
            }
            const int key = d.at(at);
            const int velocity = d.at(at + 1);
            at += 2;
            if (kind == 0x90 && velocity > 0) {
                open[slot + key].push_back(tick);
            } else if (kind == 0x80 || kind == 0x90) {
                auto& starts = open[slot + key];
                if (starts.empty())
                    continue;
                notes.push_back({starts.front() / ticksPerBeat,
                                 (tick - starts.front()) / ticksPerBeat, key});
                starts.erase(starts.begin());
            }
        }
        at = end;
    }
    std::stable_sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) {
        return a.start < b.start || (a.start == b.start && a.key < b.key);
    });
    return notes;
}

TEST(MxlConvert, ExportedScorePlaysLikeItsNotationProgram)
{
    VL_REQUIRE_TESTDATA(gift, kGiftData);
    std::vector<MidiNote> midi = readMidiNotes(gift / "Unclaimed_Gift-norepeat.mid");
    ASSERT_GT(midi.size(), 50u);
    Converted c;
    ASSERT_TRUE(convert(gift / "Unclaimed_Gift.musicxml", c));
    std::vector<ScoreEvent> events;
    for (const ScoreTrack& t : c.tracks.tracks)
        events.insert(events.end(), t.events.begin(), t.events.end());
    std::stable_sort(events.begin(), events.end(), [](const ScoreEvent& a, const ScoreEvent& b) {
        return a.start < b.start || (a.start == b.start && a.pitch < b.pitch);
    });
    ASSERT_EQ(events.size(), midi.size());
    // The pickup measure starts at 2.5 beats in the tracks and at 0 in the MIDI.
    EXPECT_FLOAT_EQ(events[0].start, 2.5f);
    const double shift = events[0].start - midi[0].start;
    for (size_t i = 0; i < midi.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].pitch + 12, midi[i].key);
        EXPECT_NEAR(events[i].start - shift, midi[i].start, 1e-3);
        // The notation program releases each note a little early.
        EXPECT_NEAR(events[i].duration, midi[i].length, 0.05 + 0.05 * events[i].duration);
    }
    EXPECT_FLOAT_EQ(c.tracks.tempo, 120.0f);
}

} // namespace
