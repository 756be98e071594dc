// Engraving of a zml score. A zml file places everything itself: systems,
// the staff lines of every voice, measures and each item at its own x and
// y on the page. Heads stand where the score's layout puts them (the place
// of the score game's marks); the staff position of a head, and from it the
// written step, follows from its height on its staff. The file names no
// clef, so each voice gets the clef under which its notes' heights spell
// their pitches (a guitar's treble clef when several do).

#include "Engraving.h"

#include "LayoutNote.h"
#include "LayoutPage.h"
#include "LayoutSystem.h"
#include "ScoreLayout.h"
#include "ScoreTracks.h"
#include "zmlscore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

namespace vlimages {

namespace {

// The text a navigation symbol shows, and whether it closes its measure
// (right-aligned at the measure's end) or opens where it stands. A jump
// back says where it ends: at the Fine or the coda the score has.
bool symbolText(const zmlitem& item, const std::string& until, std::string& text, bool& atEnd)
{
    // `until` is joined on as it is, so it has to bring its own leading space: with " al Fine" a
    // da capo reads "D.C. al Fine". For a kind not listed here the function returns false and
    // leaves text and atEnd as they were.
    switch (item.kind) {
    case ZML_DA_CAPO:
        text = "D.C." + until;
        atEnd = true;
        return true;
    case ZML_DAL_SEGNO:
        text = "D.S." + until;
        atEnd = true;
        return true;
    case ZML_FINE:
        text = "Fine";
        atEnd = true;
        return true;
    case ZML_TO_CODA:
        text = "To Coda";
        atEnd = true;
        return true;
    case ZML_CODA:
        text = "Coda";
        atEnd = false;
        return true;
    case ZML_SEGNO:
        text = "Segno";
        atEnd = false;
        return true;
    default:
        return false;
    }
}

// Staff lines in page pixels: top is the height of the highest line and space the distance between
// two neighbouring lines.
struct StaffGeometry {
    double top = 0.0;
    double space = 0.0;
    int lines = 5;
};

// staff.y and staff.h are fractions of the page height H, and h runs from the top line to the
// bottom line, so it is divided by the number of gaps. With h = 0.02, H = 2000 and five lines,
// that is 40 pixels over 4 gaps, a space of 10.
StaffGeometry geometry(const zmlstaff& staff, const LayoutPage& page, int H)
{
    StaffGeometry g;
    // A line count of zero or less becomes one line, which has no gap to measure and so takes the
    // page's own staff space.
    g.lines = std::max(1, staff.lines);
    g.top = staff.y * H;
    g.space = g.lines > 1 ? staff.h * H / (g.lines - 1) : page.staffSpaceV * H;
    // Later code divides by the space, so a collapsed staff gets the page's value instead. Written
    // as a negated comparison, the test also catches NaN.
    if (!(g.space > 0.5))
        g.space = page.staffSpaceV * H;
    return g;
}

}  // namespace

// Works in three passes over the score: the first votes on clefs, the second finds the last system
// and the target of the jumps, the third builds the pages. On failure it returns false with error
// set; on success it appends to pages and does not clear what is already there.
bool engraveZml(const std::string& path, int width, std::vector<EngravedPage>& pages, std::string& error)
{
    zmlscore score;
    score.setTrace(false);
    if (!score.load(path)) {
        error = score.lastError();
        return false;
    }
    ScoreLayout layout;
    ScoreTrackSet tracks;
    score.buildLayoutAndTracks(layout, tracks, -1, -1, -1, true);
    if (layout.pages.empty()) {
        error = "the score has no pages";
        return false;
    }

    // The first layout note of every played item gives its head.
    std::map<const zmlitem*, const LayoutNote*> headOf;
    // emplace keeps the entry that is already there, so when an item is played several times its
    // first layout note wins. The keys are addresses of items inside score, so score must not be
    // changed while this map is in use.
    for (const LayoutNote* note : layout.notes)
        if (note->id >= 0 && static_cast<size_t>(note->id) < score.playItems.size())
            headOf.emplace(score.playItems[note->id], note);

    struct Head {
        double x = 0.0, y = 0.0;
    };
    // Gives the centre of a head in pixels. An item that has no layout note falls back on its own
    // x and y, moved right by a quarter of a staff space.
    auto headOfItem = [&](const zmlitem& item, const LayoutPage& page, int H) {
        Head h;
        auto found = headOf.find(&item);
        if (found != headOf.end()) {
            const LayoutRect r = found->second->localHeadRect(width, H);
            h.x = r.x + r.w / 2.0;
            h.y = r.y + r.h / 2.0;
        } else {
            h.x = item.x * width + 0.25 * page.staffSpace * width;
            h.y = item.y * H;
        }
        return h;
    };

    // Clef of every voice: the one under which most of its notes' heights
    // name their pitches (a step's natural note at most a semitone away).
    const Clef candidates[3] = {Clef::GuitarTreble, Clef::Treble, Clef::Bass};
    // One row for each voice, with its columns in the order of candidates.
    std::vector<std::array<int, 3>> votes(score.voices.size(), {0, 0, 0});
    // Pages of the score and of the layout are paired by index, so the loop stops at the shorter
    // list.
    for (size_t p = 0; p < score.pages.size() && p < layout.pages.size(); ++p) {
        const LayoutPage& page = *layout.pages[p];
        const int H = page.pageHeight(width);
        for (const zmlsystem& system : score.pages[p].systems)
            for (const zmlmeasure& measure : system.measures)
                for (const zmlitem& item : measure.items) {
                    // The voice number indexes both the staves of this system and the votes, so it
                    // is checked against both sizes.
                    if (item.kind != ZML_NOTE || item.voice < 0 || static_cast<size_t>(item.voice) >= system.staffs.size() ||
                        static_cast<size_t>(item.voice) >= votes.size())
                        continue;
                    const zmlstaff& staff = system.staffs[item.voice];
                    // Heads on a staff with another line count, such as a six-line tablature, say
                    // nothing about a clef and do not vote.
                    if (!staff.system || staff.lines != 5)
                        continue;
                    const StaffGeometry g = geometry(staff, page, H);
                    // Counts half spaces upward from the bottom line, which lies four spaces below
                    // the top one. With top 100, space 10 and a head at 125, (140 - 125) / 5 gives
                    // 3, the second space from below.
                    const int position =
                        static_cast<int>(std::lround((g.top + 4 * g.space - headOfItem(item, page, H).y) / (g.space / 2.0)));
                    // A note may vote for more than one clef. The tolerance of one semitone lets
                    // sharpened and flattened notes count for the step they are written on.
                    for (int c = 0; c < 3; ++c)
                        if (std::abs(item.pitch - naturalPitch(bottomLineStep(candidates[c]) + position)) <= 1)
                            ++votes[item.voice][c];
                }
    }
    // A voice without any votes keeps this default.
    std::vector<Clef> clefOf(score.voices.size(), Clef::GuitarTreble);
    // The comparison is strict, so a tie stays with the clef chosen earlier. Votes of 5, 5 and 7
    // pass over Treble and end at Bass; 5, 5 and 5 stay at GuitarTreble. std::find turns the
    // current clef back into its column.
    for (size_t v = 0; v < votes.size(); ++v)
        for (int c = 1; c < 3; ++c)
            if (votes[v][c] > votes[v][std::find(candidates, candidates + 3, clefOf[v]) - candidates])
                clefOf[v] = candidates[c];

    // Runs on through all systems and pages, counting from zero.
    int measureCount = 0;
    // The time signature in force. It carries over from measure to measure and across pages until
    // another one is read.
    int beats = 4, beatType = 4;
    int voltaNumber = 0;
    bool firstSystem = true;
    // An ending still open at the end of a system continues on the next.
    bool voltaOpen = false;
    std::string voltaLabel;
    // Kept as an address and compared with the system being drawn to find the place of the final
    // bar line.
    const zmlsystem* lastSystem = nullptr;
    // Found before any label is built, because a jump may stand ahead of or behind the symbol it
    // refers to. A Fine overrides a To Coda in either order, since the coda is taken only while
    // the string is still empty.
    std::string until;
    for (const zmlpage& zpage : score.pages)
        for (const zmlsystem& system : zpage.systems) {
            // An empty system at the end must not count as the last, or no measure would receive
            // the final bar line.
            if (!system.measures.empty())
                lastSystem = &system;
            for (const zmlmeasure& measure : system.measures)
                for (const zmlitem& item : measure.items)
                    if (item.kind == ZML_FINE)
                        until = " al Fine";
                    else if (item.kind == ZML_TO_CODA && until.empty())
                        until = " al Coda";
        }

    for (size_t p = 0; p < score.pages.size() && p < layout.pages.size(); ++p) {
        const LayoutPage& lpage = *layout.pages[p];
        const int H = lpage.pageHeight(width);
        EngravedPage page;
        page.width = width;
        page.height = H;
        for (size_t si = 0; si < score.pages[p].systems.size(); ++si) {
            const zmlsystem& zsystem = score.pages[p].systems[si];
            // The staves: every staff line set read for a voice, each once.
            std::map<std::tuple<long, long, int>, int> sameLines;
            // -1 marks a voice without a staff in this system; its notes and rests are skipped
            // further down.
            std::vector<int> staffOfVoice(zsystem.staffs.size(), -1);
            // Sorting by height, then by voice number, puts the staves into the page from top to
            // bottom, so firstStaff is the upper edge of the system.
            std::vector<std::pair<double, size_t>> byHeight;
            for (size_t v = 0; v < zsystem.staffs.size(); ++v)
                if (zsystem.staffs[v].system)
                    byHeight.push_back({zsystem.staffs[v].y, v});
            std::stable_sort(byHeight.begin(), byHeight.end());
            // Leaving here keeps out a system whose lastStaff would lie before its firstStaff. Its
            // measures are not counted either.
            if (byHeight.empty())
                continue;
            EngravedSystem system;
            // The staves of one system are added without a break, so firstStaff to lastStaff is a
            // closed range of indexes into page.staves.
            system.firstStaff = static_cast<int>(page.staves.size());
            system.left = zsystem.x_start * width;
            system.right = zsystem.x_end * width;
            // Taken before the push below. It can be smaller than si, because systems without
            // staves are left out.
            const int systemIndex = static_cast<int>(page.systems.size());
            for (const auto& entry : byHeight) {
                const size_t v = entry.second;
                const zmlstaff& zstaff = zsystem.staffs[v];
                const StaffGeometry g = geometry(zstaff, lpage, H);
                // Rounding to eighths of a pixel lets voices share a staff despite tiny
                // differences: tops of 100.02 and 100.04 both give 800.
                const auto key = std::make_tuple(std::lround(g.top * 8), std::lround(g.space * 8), g.lines);
                auto found = sameLines.find(key);
                if (found != sameLines.end()) {
                    // The shared staff keeps the clef and key of the voice that came first in the
                    // sorted order.
                    staffOfVoice[v] = found->second;
                    continue;
                }
                EngravedStaff staff;
                staff.left = system.left;
                staff.right = system.right;
                staff.top = g.top;
                staff.space = g.space;
                staff.lines = g.lines;
                // Six lines mean tablature and five take the clef voted for this voice; any other
                // count is drawn without a clef.
                staff.clef = g.lines == 6 ? Clef::Tab : g.lines == 5 && v < clefOf.size() ? clefOf[v] : Clef::None;
                staff.fifths = v < score.voices.size() ? score.voices[v].fifths : 0;
                staff.system = systemIndex;
                staffOfVoice[v] = static_cast<int>(page.staves.size());
                sameLines[key] = staffOfVoice[v];
                page.staves.push_back(staff);
            }
            system.lastStaff = static_cast<int>(page.staves.size()) - 1;
            // Numbers shown to the reader start at 1: after four measures the next system begins
            // with 5. The first drawn system gets no number here.
            if (!firstSystem)
                system.firstMeasureNumber = measureCount + 1;
            page.systems.push_back(system);
            // This reference points into page.staves, so no staff may be added while the rest of
            // the system is built.
            const EngravedStaff& topStaff = page.staves[system.firstStaff];

            // On a new page the list of voltas starts empty. Adding one here is also what makes
            // page.voltas.back() valid in the measures below while voltaOpen is true.
            if (voltaOpen) {
                // The ending goes on from the start of this system.
                EngravedVolta volta;
                volta.system = systemIndex;
                volta.left = staffStartEnd(topStaff);
                page.voltas.push_back(volta);
            }
            for (size_t mi = 0; mi < zsystem.measures.size(); ++mi) {
                const zmlmeasure& measure = zsystem.measures[mi];
                const double left = measure.x * width;
                // A measure ends where the next one starts, and the last one ends at the right
                // edge of the system.
                const double right = mi + 1 < zsystem.measures.size() ? zsystem.measures[mi + 1].x * width : system.right;
                const bool lastOfScore = &zsystem == lastSystem && mi + 1 == zsystem.measures.size();
                bool repeatStart = false, repeatEnd = false, closesVolta = false;
                double repeatStartX = left;
                for (const zmlitem& item : measure.items) {
                    // The item's pitch holds the number of beats. Both numbers must be positive,
                    // as beatType is divided by later.
                    if (item.kind == ZML_TIMESIG && item.pitch > 0 && item.denom > 0) {
                        beats = item.pitch;
                        beatType = item.denom;
                        EngravedTimeSignature time;
                        time.x = item.x * width;
                        time.beats = beats;
                        time.beatType = beatType;
                        // A signature whose voice has a staff here is drawn on that staff alone,
                        // otherwise on all staves of the system. The beats it sets hold for all
                        // voices in both cases.
                        const bool own = item.voice >= 0 && static_cast<size_t>(item.voice) < staffOfVoice.size() &&
                                         staffOfVoice[item.voice] >= 0;
                        for (int s = system.firstStaff; s <= system.lastStaff; ++s)
                            if (!own || s == staffOfVoice[item.voice]) {
                                time.staff = s;
                                page.times.push_back(time);
                            }
                    } else if (item.kind == ZML_REPEAT_START) {
                        repeatStart = true;
                        // Endings are numbered anew after a repeat start, so the next one is "1."
                        // again.
                        voltaNumber = 0;
                        // At the head of a system the bar has to clear the clef and key, which
                        // stand to the right of the measure's own x.
                        if (mi == 0)
                            repeatStartX = std::max(item.x * width, staffStartEnd(topStaff));
                    } else if (item.kind == ZML_REPEAT_END) {
                        repeatEnd = true;
                        closesVolta = true;
                    } else if (item.kind == ZML_VOLTA_START) {
                        // An ending that was never closed stops where the next one begins.
                        if (voltaOpen)
                            page.voltas.back().right = left;
                        EngravedVolta volta;
                        volta.system = systemIndex;
                        volta.left = mi == 0 ? staffStartEnd(topStaff) : left;
                        volta.label = std::to_string(++voltaNumber) + ".";
                        page.voltas.push_back(volta);
                        voltaOpen = true;
                    } else if (item.kind == ZML_VOLTA_END) {
                        closesVolta = true;
                    }
                }
                // Texts of the navigation symbols, above the system.
                for (const zmlitem& item : measure.items) {
                    std::string text;
                    bool atEnd = false;
                    // Relies on the order of the kinds: a navigation symbol numbered below
                    // ZML_REPEAT_START would get no label.
                    if (item.kind < ZML_REPEAT_START)
                        continue;
                    if (!symbolText(item, until, text, atEnd))
                        continue;
                    EngravedText label;
                    label.kind = EngravedText::Kind::Direction;
                    label.size = 1.6 * topStaff.space;
                    // With align -1 the text ends at x. For a measure ending at 500 and a space of
                    // 10, "Fine" ends at 497, just short of the bar line.
                    label.x = atEnd ? right - 0.3 * topStaff.space : item.x * width;
                    label.align = atEnd ? -1 : 1;
                    label.y = topStaff.top - 2.2 * topStaff.space;
                    label.text = text;
                    page.texts.push_back(label);
                }
                // Runs after all items of the measure are read, so an ending that starts and
                // closes in the same measure is handled too.
                if (voltaOpen && closesVolta) {
                    page.voltas.back().right = right;
                    page.voltas.back().closed = true;
                    voltaOpen = false;
                } else if (voltaOpen && mi + 1 == zsystem.measures.size()) {
                    // The bracket reaches the end of the system without a closing hook. voltaOpen
                    // stays true, which makes the next system carry it on.
                    page.voltas.back().right = right;
                    page.voltas.back().closed = false;
                }

                // The bar lines: where this measure starts (within the
                // system) and where the system ends.
                if (repeatStart) {
                    // The previous measure has already put a bar at this place, so that bar is
                    // changed rather than a second one drawn over it. An end repeat there becomes
                    // a double-sided one. The first measure of a system has no such bar to its
                    // left.
                    if (mi > 0 && !page.bars.empty() && page.bars.back().system == systemIndex &&
                        std::fabs(page.bars.back().x - left) < 0.5) {
                        page.bars.back().kind =
                            page.bars.back().kind == BarKind::RepeatEnd ? BarKind::RepeatBoth : BarKind::RepeatStart;
                    } else {
                        page.bars.push_back({systemIndex, repeatStartX, BarKind::RepeatStart});
                    }
                }
                EngravedBar end;
                end.system = systemIndex;
                end.x = right;
                // A repeat takes precedence over the final bar, so a score that ends with a repeat
                // keeps its dots.
                end.kind = repeatEnd ? BarKind::RepeatEnd : lastOfScore ? BarKind::Final : BarKind::Single;
                page.bars.push_back(end);

                // Notes and rests.
                const double beatsPerMeasure = beats * 4.0 / beatType;
                for (const zmlitem& item : measure.items) {
                    if ((item.kind != ZML_NOTE && item.kind != ZML_REST) || (item.kind == ZML_REST && item.hidden))
                        continue;
                    // staffOfVoice is indexed by voice, so the range is tested before the entry is
                    // read.
                    if (item.voice < 0 || static_cast<size_t>(item.voice) >= staffOfVoice.size() ||
                        staffOfVoice[item.voice] < 0)
                        continue;
                    const EngravedStaff& staff = page.staves[staffOfVoice[item.voice]];
                    const Head head = headOfItem(item, lpage, H);
                    EngravedNote note;
                    note.staff = staffOfVoice[item.voice];
                    note.voice = item.voice;
                    // Counted from zero, unlike the printed measure numbers.
                    note.measure = measureCount;
                    note.start = item.vtime;
                    note.beat = item.rel;
                    // In quarter notes, like beatUnit: 6/8 gives 3.0 beats and a unit of 0.5. It
                    // is worked out after the measure's items were scanned, so a signature found
                    // anywhere in the measure applies to all of it.
                    note.beatsPerMeasure = beatsPerMeasure;
                    note.beatUnit = 4.0 / beatType;
                    note.x = head.x;
                    noteTypeOfLength(item.dur, note.type, note.dots);
                    if (item.kind == ZML_REST) {
                        note.rest = true;
                        // The length has to fill the measure as well, with a small tolerance for
                        // rounding: in 4/4 a rest of 4 quarters qualifies and one of 3 does not.
                        note.measureRest = item.denom == 1 && item.dur >= beatsPerMeasure - 1e-6;
                        // In the first measure the clef and key are left out, so that the rest is
                        // centred in the room that remains.
                        note.measureLeft = mi == 0 ? staffStartEnd(staff) : left;
                        note.measureRight = right;
                    } else if (staff.clef == Clef::Tab) {
                        // String 1 is the top line. With top 200 and space 12, a head at 224 lies
                        // two spaces down, on string 3.
                        note.string = static_cast<int>(std::lround((head.y - staff.top) / staff.space)) + 1;
                        // Heads a little outside the staff are pulled onto the nearest string
                        // before its open pitch is looked up.
                        note.string = std::clamp(note.string, 1, 6);
                        note.fret = item.pitch - openStringPitch(note.string);
                        // The height and the pitch do not agree on a playable fret, so the string
                        // read from the page is given up and chooseFrets picks a place for the
                        // pitch alone.
                        if (note.fret < 0 || note.fret > 24) {
                            std::vector<int> strings, frets;
                            chooseFrets({item.pitch}, strings, frets);
                            note.string = strings[0];
                            note.fret = frets[0];
                        }
                    } else {
                        // The same count of half spaces as in the clef vote, so a head is drawn on
                        // the step it voted with.
                        note.position =
                            static_cast<int>(std::lround((staff.bottom() - head.y) / (staff.space / 2.0)));
                        note.step = bottomLineStep(staff.clef) + note.position;
                        // Semitones between the sounding pitch and the natural note of the written
                        // step: 1 for a sharp, -1 for a flat.
                        note.alter = item.pitch - naturalPitch(note.step);
                    }
                    page.notes.push_back(note);
                }
                ++measureCount;
            }
            firstSystem = false;
        }
        addPageTexts(page, p == 0, score.title, score.tempo);
        // Comes last because it works on the finished page. The code above sets no stems, beams or
        // accidentals, which the drawing code reads from the notes.
        engraveNotation(page);
        pages.push_back(std::move(page));
    }
    return true;
}

}  // namespace vlimages
