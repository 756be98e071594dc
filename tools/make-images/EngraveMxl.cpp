// Engraving of a MusicXML score. The places come from the score's own
// layout, as the score game builds it: before the layout is built, every
// measure of every part gets one invisible marker note per staff at the
// measure's left edge, so the layout itself says where each measure starts
// and where each staff's top line lies in every system. Clefs, keys, time
// signatures, staff lines and the notes' rhythm come from the parsed score;
// bar styles, repeats and endings, which the score model does not keep, are
// read from the file's barline elements.
//
// A TAB staff shows the frets of its own notes; a TAB staff that holds no
// notes in its part shows the frets of the part's notes on its other staves.

#include "Engraving.h"

#include "LayoutNote.h"
#include "LayoutPage.h"
#include "LayoutSystem.h"
#include "MxlArchive.h"
#include "MxlToLayout.h"
#include "ScoreLayout.h"
#include "VLMxlParser.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace vlimages {

namespace {

// It splits the note ids of the layout in two: ids below it belong to notes of the file, and an id
// from it on is a marker whose index in `markers` is the id minus this base.
constexpr int32_t kMarkerBase = 1 << 29;  // above every order key a file can give

// An empty style means the file names none, which is not the same as the style "none": the first
// still gives a bar line, the second leaves it out.
struct Barline {
    std::string style;  // bar-style
    bool forward = false, backward = false;
    std::string endingNumber, endingType, endingText;
};

struct MeasureBarlines {
    Barline left, right;
};

// Barlines by part id and measure number. A file that cannot be read again
// leaves the table empty: the measures then get plain bar lines.
std::map<std::pair<std::string, int>, MeasureBarlines> readBarlines(const std::string& path)
{
    std::map<std::pair<std::string, int>, MeasureBarlines> table;
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (mxlLooksLikeArchive(bytes.data(), bytes.size())) {
        std::string score, problem;
        if (!mxlUnpackArchive(bytes.data(), bytes.size(), &score, &problem))
            return table;
        // From here on `bytes` holds plain XML whichever way the file was packed, so one parse
        // serves both.
        bytes.swap(score);
    }
    pugi::xml_document document;
    if (!document.load_buffer(bytes.data(), bytes.size()))
        return table;
    // A missing root gives pugixml's null node, whose child range is empty, so a document of
    // another shape ends with an empty table rather than an error.
    for (pugi::xml_node part : document.child("score-partwise").children("part"))
        for (pugi::xml_node measure : part.children("measure")) {
            // The key has to equal the parsed score's measure number, so a leading X goes and the
            // rest is read as an integer: "X12" gives 12, and a number without leading digits
            // gives 0. Measures of a part that come to the same number share one entry.
            std::string number = measure.attribute("number").value();
            if (!number.empty() && number[0] == 'X')
                number.erase(0, 1);
            MeasureBarlines& entry = table[{part.attribute("id").value(), std::atoi(number.c_str())}];
            for (pugi::xml_node barline : measure.children("barline")) {
                // Only the location "left" goes to the left side; a barline with another location,
                // or with none, counts as the right one.
                Barline& b = std::string(barline.attribute("location").value()) == "left" ? entry.left : entry.right;
                if (barline.child("bar-style"))
                    b.style = barline.child_value("bar-style");
                const std::string direction = barline.child("repeat").attribute("direction").value();
                // The repeat flags add up over several barline elements on the same side, while a
                // later style or ending replaces an earlier one.
                b.forward = b.forward || direction == "forward";
                b.backward = b.backward || direction == "backward";
                if (pugi::xml_node ending = barline.child("ending")) {
                    b.endingNumber = ending.attribute("number").value();
                    b.endingType = ending.attribute("type").value();
                    b.endingText = ending.child_value();
                }
            }
        }
    return table;
}

// "1" -> "1.", "1, 2" -> "1., 2."
std::string endingLabel(const Barline& b)
{
    // The ending's own text wins once trimmed. For text of blanks alone the first erase empties
    // it, and the second then finds npos, which plus one wraps to 0, so it erases nothing and the
    // number is used.
    std::string text = b.endingText;
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    if (!text.empty())
        return text;
    std::string label;
    std::string number;
    // The added comma flushes the last number. For "1, 2" the first comma writes "1.", the blank
    // finds nothing collected, and the added comma writes ", 2.".
    for (char c : b.endingNumber + ",") {
        if (c == ',' || c == ' ') {
            if (!number.empty())
                label += (label.empty() ? "" : ", ") + number + ".";
            number.clear();
        } else {
            number += c;
        }
    }
    return label;
}

// This picks only the clef sign to draw and does not look at the clef's line; the heights of the
// notes come from bottomStepOf. A sign it doesn't know gives None.
Clef clefOf(const MxlClef& clef)
{
    switch (clef.sign) {
    case 'G':
        return clef.octaveChange == -1 ? Clef::GuitarTreble : Clef::Treble;
    case 'F':
        return Clef::Bass;
    case 'C':
        return Clef::Alto;
    case 'T':
        return Clef::Tab;
    default:
        return Clef::None;
    }
}

// The step on the bottom line of a five-line staff under the clef as the
// file gives it (sign, line and octave change).
int bottomStepOf(const MxlClef& clef)
{
    if (!clef.isValid())
        return bottomLineStep(Clef::Treble);
    int reference = diatonicStep('G', 4);
    if (clef.sign == 'F')
        reference = diatonicStep('F', 3);
    else if (clef.sign == 'C')
        reference = diatonicStep('C', 4);
    return reference - 2 * (clef.line - 1) + 7 * clef.octaveChange;
}

// Gives the note value as a denominator, or 0 for an empty or unknown name, on which the caller
// falls back to the length in beats. A breve shares the value of a whole note and a 64th that of a
// 32nd.
int typeOfText(const std::string& text)
{
    static const std::map<std::string, int> types = {{"breve", 1}, {"whole", 1}, {"half", 2},    {"quarter", 4},
                                                     {"eighth", 8}, {"16th", 16}, {"32nd", 32}, {"64th", 32}};
    auto found = types.find(text);
    return found == types.end() ? 0 : found->second;
}

// The settings in force on one staff while the measures are walked. They carry over from measure
// to measure until the file changes them; `size` is in percent.
struct StaffState {
    int lines = 5;
    int size = 100;
    bool shown = true;
    MxlClef clef;
};

// Where one marker came out in the built layout, in page pixels. Comparing `system` for two
// measures tells whether they share a system.
struct MarkerPlace {
    const LayoutSystem* system = nullptr;
    double x = 0.0;    // the measure's left edge
    double top = 0.0;  // the staff's top line
};

}  // namespace

// Pass `pages` empty: the last loop takes its front as the first page of the score and engraves
// every entry. Some failures come after pages were added, so on false the contents are incomplete
// and should be dropped.
bool engraveMusicXml(const std::string& path, int width, std::vector<EngravedPage>& pages, std::string& error)
{
    VLMxlParser parser;
    std::unique_ptr<MxlScore> owned(parser.parse(path.c_str()));
    if (!owned) {
        error = parser.errorText.empty() ? "no score read" : parser.errorText;
        return false;
    }
    MxlScore& score = *owned;
    if (score.parts.empty() || score.parts[0].measures.empty()) {
        error = "the score has no measures";
        return false;
    }
    const auto barlines = readBarlines(path);

    // Staves of each part: the highest staff number its clefs, staff
    // settings and notes name.
    const size_t partCount = score.parts.size();
    // A part has at least one staff, and the count is capped at kMxlMaxClef so that staff numbers
    // stay within a measure's clef array. A note on a higher staff finds no staff index later and
    // is left out.
    std::vector<int> staffCount(partCount, 1);
    for (size_t p = 0; p < partCount; ++p)
        for (const MxlMeasure& m : score.parts[p].measures) {
            for (int c = 1; c <= kMxlMaxClef; ++c)
                if (m.clefs[c].isValid())
                    staffCount[p] = std::max(staffCount[p], c);
            for (const MxlStaffSetting& s : m.staffLayouts)
                staffCount[p] = std::max(staffCount[p], std::min(s.number, kMxlMaxClef));
            for (const MxlNote& n : m.notes)
                staffCount[p] = std::max(staffCount[p], std::min(n.staff, kMxlMaxClef));
        }

    // The markers, then the layout with them.
    struct Marker {
        size_t part, measure;
        int staff;
    };
    std::vector<Marker> markers;
    for (size_t p = 0; p < partCount; ++p)
        for (size_t j = 0; j < score.parts[p].measures.size(); ++j) {
            MxlMeasure& m = score.parts[p].measures[j];
            // Each marker goes in at the front, so counting down leaves staff 1 first.
            for (int s = staffCount[p]; s >= 1; --s) {
                MxlNote marker;
                marker.kind = kMxlPitched;
                marker.staff = s;
                marker.voice = 0;
                marker.x = 0;
                marker.step = 'C';
                marker.octave = 4;
                marker.pitch = 48;
                marker.soundingPitch = 48.0;
                // Once the first marker is in, front() is that marker with the same beat, so all
                // the markers of a measure share the beat of its first real note, or 0 in an empty
                // measure.
                marker.startBeat = m.notes.empty() ? 0.0 : m.notes.front().startBeat;
                // The key must be taken before the push_back below, so that it names the index
                // this marker is about to get.
                marker.orderKey = kMarkerBase + static_cast<int32_t>(markers.size());
                markers.push_back({p, j, s});
                m.notes.insert(m.notes.begin(), marker);
            }
        }
    ScoreLayout layout;
    mxlBuildLayout(score, layout, -1, -1, -1);
    if (layout.pages.empty()) {
        error = "the score has no pages";
        return false;
    }

    // Each real note by its order key, with its part and measure.
    struct Source {
        // `note` points into the measures' note vectors. The table can therefore be filled only
        // after the markers are inserted, and no note may be added or removed while it is in use.
        size_t part, measure;
        const MxlNote* note;
    };
    std::map<int32_t, Source> sources;
    for (size_t p = 0; p < partCount; ++p)
        for (size_t j = 0; j < score.parts[p].measures.size(); ++j)
            for (const MxlNote& n : score.parts[p].measures[j].notes)
                if (n.orderKey < kMarkerBase)
                    sources[n.orderKey] = {p, j, &n};

    std::map<std::tuple<size_t, size_t, int>, MarkerPlace> places;
    for (const LayoutNote* note : layout.notes) {
        // Skips the real notes and keeps the index into `markers` in range.
        if (note->id < kMarkerBase || static_cast<size_t>(note->id - kMarkerBase) >= markers.size())
            continue;
        const Marker& m = markers[note->id - kMarkerBase];
        const int H = note->system->page->pageHeight(width);
        const LayoutRect system = note->system->localRect(width, H);
        const LayoutRect cursor = note->cursorRect(width, H, 0.0f);
        MarkerPlace place;
        place.system = note->system;
        // The layout gives x as a fraction of the system's width: with a system at 50, 900 pixels
        // wide, a marker at 0.25 lands at 50 + 225 = 275.
        place.x = system.x + static_cast<double>(note->x) * system.w;
        place.top = system.y + static_cast<double>(cursor.h) * note->y;
        places[{m.part, m.measure, m.staff}] = place;
    }
    const size_t measureCount = score.parts[0].measures.size();
    auto place = [&](size_t p, size_t j, int s) -> const MarkerPlace* {
        auto found = places.find({p, j, s});
        return found == places.end() ? nullptr : &found->second;
    };
    // The walk below dereferences place(0, j, 1) without a test for every measure of the first
    // part, and the rests do the same, so a gap has to end the work here.
    for (size_t j = 0; j < measureCount; ++j)
        if (!place(0, j, 1)) {
            error = "measure " + std::to_string(j + 1) + " has no place in the layout";
            return false;
        }

    // Which parts keep notes on their TAB staves.
    std::set<std::pair<size_t, int>> tabWithNotes;
    // The clef of the note itself decides here, not that of the staff. This has to be complete
    // before the notes are placed, since one note on a TAB staff anywhere in the part stops the
    // copying of frets to that staff.
    for (const LayoutNote* note : layout.notes)
        if (note->id < kMarkerBase) {
            auto found = sources.find(note->id);
            if (found != sources.end() && clefOf(found->second.note->clef) == Clef::Tab)
                tabWithNotes.insert({found->second.part, std::max(1, found->second.note->staff)});
        }

    // Walk the measures of the first part (the layout's measures) with the
    // state of every part: staff settings, clefs, keys and times.
    std::vector<std::vector<StaffState>> staffState(partCount);
    std::vector<int> fifths(partCount, 0);
    // Staff numbers start at 1, so slot 0 stays unused.
    for (size_t p = 0; p < partCount; ++p)
        staffState[p].resize(staffCount[p] + 1);
    int beats = 4, beatType = 4;
    double measureStart = 0.0;

    std::map<const LayoutPage*, size_t> pageIndex;
    // All pages are made before the walk. It holds references into `pages`, which would dangle if
    // the vector grew meanwhile.
    for (const LayoutPage* lp : layout.pages) {
        EngravedPage page;
        page.width = width;
        page.height = lp->pageHeight(width);
        pageIndex[lp] = pages.size();
        pages.push_back(page);
    }
    // Staff index of (system, part, staff) on its page.
    std::map<std::tuple<const LayoutSystem*, size_t, int>, int> staffIndex;
    // The system's index on its own page, not in the score. A system missing here has not been
    // started, which is how the walk recognises its first measure.
    std::map<const LayoutSystem*, int> systemIndex;
    std::vector<double> starts(measureCount, 0.0), measureLength(measureCount, 4.0);
    std::vector<int> measureBeats(measureCount, 4), measureBeatType(measureCount, 4);
    bool repeatPending = false;  // a forward repeat at the start of the next measure
    // While `open` is set, the last entry of the current page's voltas is the line being drawn. To
    // keep that true, a new system pushes a piece of its own.
    struct OpenVolta {
        bool open = false;
        std::string label;
    } volta;

    for (size_t j = 0; j < measureCount; ++j) {
        const MxlMeasure& m0 = score.parts[0].measures[j];
        const MarkerPlace& here = *place(0, j, 1);
        const LayoutSystem* lsystem = here.system;
        EngravedPage& page = pages[pageIndex[lsystem->page]];
        const int H = page.height;
        const LayoutRect srect = lsystem->localRect(width, H);
        const bool startsSystem = !systemIndex.count(lsystem);
        // Must be worked out before `beats` and `beatType` are updated below. A file that states
        // 4/4 again in the middle of a 4/4 passage gives no new signature; a change to 3/4 does,
        // and so does any time given in the first measure.
        const bool timeChange = m0.timeChanged && m0.beats > 0 && m0.beatType > 0 &&
                                (j == 0 || m0.beats != beats || m0.beatType != beatType);
        if (m0.timeChanged && m0.beats > 0 && m0.beatType > 0) {
            beats = m0.beats;
            beatType = m0.beatType;
        }
        starts[j] = measureStart;
        measureBeats[j] = beats;
        measureBeatType[j] = beatType;
        // Lengths are in quarter notes: 6/8 gives 6 * 4 / 8 = 3, so the next measure starts 3
        // beats later.
        measureLength[j] = beats * 4.0 / beatType;
        measureStart += measureLength[j];
        // Every part's state is brought up to this measure before a new system copies it below. A
        // part with fewer measures than the first keeps its last state.
        for (size_t p = 0; p < partCount; ++p) {
            if (j >= score.parts[p].measures.size())
                continue;
            const MxlMeasure& m = score.parts[p].measures[j];
            for (const MxlStaffSetting& s : m.staffLayouts)
                if (s.number >= 1 && s.number <= staffCount[p] && s.detailsSet) {
                    staffState[p][s.number].lines = std::max(1, s.staffLines);
                    staffState[p][s.number].size = s.staffSize > 0 ? s.staffSize : 100;
                    staffState[p][s.number].shown = s.printObject;
                }
            for (int c = 1; c <= std::min(staffCount[p], kMxlMaxClef); ++c)
                if (m.clefs[c].isValid())
                    staffState[p][c].clef = m.clefs[c];
            // The key is held to seven sharps or flats.
            if (m.keyFifths >= -99 && m.keyChanged)
                fifths[p] = std::max(-7, std::min(7, m.keyFifths));
        }

        // The layout's staff space is a fraction of the page width. With 10 pixels here, a staff
        // of size 75 gets 7.5.
        const double s0 = lsystem->page->staffSpace * width;
        if (startsSystem) {
            EngravedSystem system;
            system.left = srect.x;
            system.right = srect.x + srect.w;
            system.firstStaff = static_cast<int>(page.staves.size());
            // The index is taken before the system is pushed, because its staves already refer to
            // it.
            systemIndex[lsystem] = static_cast<int>(page.systems.size());
            for (size_t p = 0; p < partCount; ++p)
                for (int s = 1; s <= staffCount[p]; ++s) {
                    // A hidden staff, or one without a marker in this measure, gets no entry in
                    // `staffIndex`, and through that its notes are skipped later too.
                    const MarkerPlace* at = place(p, j, s);
                    if (!at || !staffState[p][s].shown)
                        continue;
                    EngravedStaff staff;
                    staff.left = system.left;
                    staff.right = system.right;
                    staff.top = at->top;
                    staff.space = s0 * staffState[p][s].size / 100.0;
                    staff.lines = staffState[p][s].lines;
                    staff.clef = clefOf(staffState[p][s].clef);
                    // A staff for which the file gave no clef is drawn with a treble clef; one
                    // with a valid clef of an unknown sign keeps None.
                    if (staff.clef == Clef::None && !staffState[p][s].clef.isValid())
                        staff.clef = Clef::Treble;
                    // Apart from TAB, only five-line staves show a clef, so a one-line staff has
                    // none.
                    if (staff.clef != Clef::Tab && staff.lines != 5)
                        staff.clef = Clef::None;
                    staff.fifths = fifths[p];
                    // Later systems show the time signature only if it changes in their first
                    // measure.
                    if (j == 0 || timeChange) {
                        staff.beats = beats;
                        staff.beatType = beatType;
                    }
                    staff.system = systemIndex[lsystem];
                    staffIndex[{lsystem, p, s}] = static_cast<int>(page.staves.size());
                    page.staves.push_back(staff);
                }
            system.lastStaff = static_cast<int>(page.staves.size()) - 1;
            // Everything below takes the system's first staff as its top staff, so a system
            // without one cannot be drawn.
            if (system.lastStaff < system.firstStaff) {
                error = "a system of the score shows no staff";
                return false;
            }
            if (j > 0)
                system.firstMeasureNumber = m0.number;
            page.systems.push_back(system);
            // An ending that runs over from the previous system goes on here as a new line without
            // a label, since its first piece may be on another page.
            if (volta.open) {
                EngravedVolta v;
                v.system = systemIndex[lsystem];
                v.left = staffStartEnd(page.staves[system.firstStaff]);
                page.voltas.push_back(v);
            }
        } else if (timeChange) {
            // Within a system the new signature stands at the start of the measure, once on each
            // staff, 0.8 of a staff space to the right of the measure's left edge.
            const EngravedSystem& system = page.systems[systemIndex[lsystem]];
            for (int s = system.firstStaff; s <= system.lastStaff; ++s)
                page.times.push_back({s, here.x + 0.8 * page.staves[s].space, beats, beatType});
        }
        const int sys = systemIndex[lsystem];
        const EngravedSystem& system = page.systems[sys];
        const EngravedStaff& topStaff = page.staves[system.firstStaff];

        // Where this measure ends: the next measure's start in the same
        // system, or the system's end.
        const bool lastInSystem = j + 1 >= measureCount || place(0, j + 1, 1)->system != lsystem;
        const double right = lastInSystem ? system.right : place(0, j + 1, 1)->x;
        const double left = startsSystem ? staffStartEnd(topStaff) : here.x;
        const auto found = barlines.find({score.parts[0].id, m0.number});
        const MeasureBarlines none;
        const MeasureBarlines& b = found == barlines.end() ? none : found->second;

        // A forward repeat (this measure's left barline, or the previous
        // measure's right one in a file that puts it there).
        if (b.left.forward || repeatPending) {
            // The bar that closed the previous measure lies at this measure's left edge, so the
            // repeat turns that bar into its own sign instead of drawing a second one: a RepeatEnd
            // becomes RepeatBoth, another kind RepeatStart. At the start of a system, or where the
            // previous bar was left out, it gets a bar of its own.
            if (!startsSystem && !page.bars.empty() && page.bars.back().system == sys &&
                std::fabs(page.bars.back().x - here.x) < 0.5)
                page.bars.back().kind =
                    page.bars.back().kind == BarKind::RepeatEnd ? BarKind::RepeatBoth : BarKind::RepeatStart;
            else
                page.bars.push_back({sys, left - 0.3 * topStaff.space, BarKind::RepeatStart});
        }
        // Set only after the old value was used above; the flag then speaks for the next measure.
        repeatPending = b.right.forward;
        // A new ending that starts while another is open ends that one here first, while it is
        // still the last entry.
        if (!b.left.endingNumber.empty() && b.left.endingType == "start") {
            if (volta.open)
                page.voltas.back().right = left;
            EngravedVolta v;
            v.system = sys;
            v.left = left;
            v.label = endingLabel(b.left);
            page.voltas.push_back(v);
            volta.open = true;
        }
        EngravedBar bar;
        bar.system = sys;
        bar.x = right;
        // A backward repeat outranks the written style. Without either, the last measure gets the
        // final bar, and other measures keep the default kind.
        if (b.right.backward)
            bar.kind = BarKind::RepeatEnd;
        else if (b.right.style == "light-light")
            bar.kind = BarKind::Double;
        else if (b.right.style == "light-heavy" || b.right.style == "heavy-heavy" ||
                 (b.right.style.empty() && j + 1 == measureCount))
            bar.kind = BarKind::Final;
        if (b.right.style != "none")
            page.bars.push_back(bar);
        if (volta.open) {
            // A line that merely reaches the end of the system gets its right end but stays open,
            // to be continued on the next one. Only the type "stop" closes it; another ending
            // type, such as "discontinue", ends it unclosed.
            const bool stops = !b.right.endingType.empty() && b.right.endingType != "start";
            if (stops || lastInSystem) {
                page.voltas.back().right = right;
                page.voltas.back().closed = b.right.endingType == "stop";
            }
            if (stops)
                volta.open = false;
        }
    }

    // Notes, rests and frets, from the layout's notes.
    std::vector<std::vector<double>> partStarts(partCount);
    // A fret copied to a TAB staff, held back until all notes that sound with it are known, since
    // the strings are shared out for the whole chord.
    struct Linked {
        size_t page;
        EngravedNote note;
        int pitch;
        size_t part;
    };
    std::vector<Linked> linked;
    // Notes on TAB staves, by page, staff and onset: their pitches.
    std::map<std::tuple<size_t, int, long long>, std::vector<std::pair<size_t, int>>> ownTabGroups;
    for (const LayoutNote* lnote : layout.notes) {
        if (lnote->id >= kMarkerBase)
            continue;
        auto found = sources.find(lnote->id);
        if (found == sources.end())
            continue;
        const Source& src = found->second;
        const MxlNote& n = *src.note;
        // A part may be longer than the first one; its extra measures have no start, length or
        // place in the tables.
        if (src.measure >= measureCount)
            continue;
        const LayoutSystem* lsystem = lnote->system;
        const size_t pi = pageIndex[lsystem->page];
        EngravedPage& page = pages[pi];
        const int staffNumber = std::max(1, n.staff);
        auto staffFound = staffIndex.find({lsystem, src.part, staffNumber});
        if (staffFound == staffIndex.end())
            continue;
        const EngravedStaff& staff = page.staves[staffFound->second];
        const LayoutRect head = lnote->localHeadRect(width, page.height);
        EngravedNote note;
        note.staff = staffFound->second;
        // Keeps the voices of different parts apart: voice 3 of the second part becomes 103.
        note.voice = static_cast<int>(src.part) * 100 + n.voice;
        note.measure = static_cast<int>(src.measure);
        note.start = n.startBeat;
        note.beat = n.startBeat - starts[src.measure];
        note.beatsPerMeasure = measureLength[src.measure];
        note.beatUnit = 4.0 / measureBeatType[src.measure];
        note.x = head.x + head.w / 2.0;
        note.type = typeOfText(n.typeText);
        note.dots = n.dotted ? 1 : 0;
        if (note.type == 0)
            noteTypeOfLength(n.lengthBeats, note.type, note.dots);
        note.grace = n.kind == kMxlGrace;
        if (n.kind == kMxlRest) {
            note.rest = true;
            // A rest fills the measure if it is written as whole, or without a type, and lasts as
            // long as the measure. In 6/4 a whole rest of 4 beats does not count; the small
            // tolerance absorbs rounding.
            note.measureRest = (n.typeText.empty() || n.typeText == "whole") &&
                               n.lengthBeats >= measureLength[src.measure] - 1e-6;
            const MarkerPlace* at = place(0, src.measure, 1);
            const bool lastInSystem =
                src.measure + 1 >= measureCount || place(0, src.measure + 1, 1)->system != lsystem;
            note.measureLeft = at->x;
            // In the first measure of a system the marker sits at the system's edge, give or take
            // half a pixel, so the rest's span starts at staffStartEnd instead.
            if (page.systems[staff.system].left == at->x || std::fabs(page.systems[staff.system].left - at->x) < 0.5)
                note.measureLeft = staffStartEnd(staff);
            note.measureRight = lastInSystem ? page.systems[staff.system].right : place(0, src.measure + 1, 1)->x;
            page.notes.push_back(note);
            continue;
        }
        const int pitch = static_cast<int>(std::lround(n.soundingPitch)) + n.bendAlter;
        if (staff.clef == Clef::Tab) {
            // Onsets are rounded to 1/960 of a beat so that notes sounding together get the same
            // key: beat 1.5 gives 1440. The note is remembered by its index, which stays good
            // while page.notes grows.
            ownTabGroups[{pi, note.staff, std::llround(n.startBeat * 960.0)}].push_back({page.notes.size(), pitch});
            page.notes.push_back(note);
            continue;
        }
        note.step = diatonicStep(static_cast<char>(n.step), n.octave);
        // Steps above the bottom line, by the note's own clef, so a clef change within a system is
        // respected: G4 under a treble clef is 2, the second line.
        note.position = note.step - bottomStepOf(n.clef);
        note.alter = n.alter;
        page.notes.push_back(note);

        // The same note as a fret on its part's TAB staff when that staff
        // has no notes of its own.
        if (note.grace)
            continue;
        // Looks for the part's other staves in this same system that are shown, carry a TAB clef
        // and hold no notes of their own.
        for (int t = 1; t <= staffCount[src.part]; ++t) {
            auto tab = staffIndex.find({lsystem, src.part, t});
            if (t == staffNumber || tab == staffIndex.end() || page.staves[tab->second].clef != Clef::Tab ||
                tabWithNotes.count({src.part, t}))
                continue;
            EngravedNote fret = note;
            fret.staff = tab->second;
            fret.accidental = 99;
            linked.push_back({pi, fret, pitch, src.part});
        }
    }
    // Frets: notes of one part that sound together share the strings.
    std::map<std::tuple<size_t, int, long long>, std::vector<size_t>> linkedGroups;
    // Grouped by page, staff and onset, like the notes written on TAB staves, but by index into
    // `linked`.
    for (size_t i = 0; i < linked.size(); ++i)
        linkedGroups[{linked[i].page, linked[i].note.staff, std::llround(linked[i].note.start * 960.0)}].push_back(i);
    for (const auto& entry : linkedGroups) {
        std::vector<int> pitches, strings, frets;
        for (size_t i : entry.second)
            pitches.push_back(linked[i].pitch);
        // The results are read back by position: entry k belongs to the k-th pitch of the group.
        chooseFrets(pitches, strings, frets);
        for (size_t k = 0; k < entry.second.size(); ++k) {
            Linked& l = linked[entry.second[k]];
            l.note.string = strings[k];
            l.note.fret = frets[k];
        }
    }
    // Has to come after the strings and frets are set, as the notes are copied. They go at the end
    // of each page's list, so the indexes kept in `ownTabGroups` still hold.
    for (const Linked& l : linked)
        pages[l.page].notes.push_back(l.note);
    for (const auto& entry : ownTabGroups) {
        std::vector<int> pitches, strings, frets;
        for (const auto& own : entry.second)
            pitches.push_back(own.second);
        chooseFrets(pitches, strings, frets);
        for (size_t k = 0; k < entry.second.size(); ++k) {
            EngravedNote& note = pages[std::get<0>(entry.first)].notes[entry.second[k].first];
            note.string = strings[k];
            note.fret = frets[k];
        }
    }

    // Texts: the title, the first tempo and the measure numbers.
    double tempo = 0.0;
    // Only the first positive tempo in the first part counts; without one it stays 0.
    for (const MxlMeasure& m : score.parts[0].measures)
        if (m.tempoChanged && m.quarterTempo > 0.0f) {
            tempo = m.quarterTempo;
            break;
        }
    // Comes last because engraveNotation needs the page's bars, voltas, notes and frets complete.
    // Comparing addresses tells the first page from the others.
    for (EngravedPage& page : pages) {
        addPageTexts(page, &page == &pages.front(), score.title, tempo);
        engraveNotation(page);
    }
    return true;
}

}  // namespace vlimages
