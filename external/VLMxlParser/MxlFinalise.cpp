/*
 * Turns the entries of a parsed score into timed notes, merges the parts into one list of measures
 * for the layout, and prints the model. mxlFinalise walks parts and measures in order, handing the
 * running divisions, meter and time from one finaliseMeasure call to the next, and applies swing
 * once the straight positions are settled. mxlMergeParts sorts by the start beats set there, so it
 * belongs after that pass, and besides building its result it writes into the score's own notes.
 * The dumps read the same model, and printMxlModel opens with the output of printMxlScore and
 * printLayout.
 */
#include "MxlFinalise.h"

#include "MxlNumbers.h"
#include "MxlTrace.h"
#include "ScoreTracks.h"

#include <algorithm>
#include <cmath>

namespace {

// Pickup measures and the running time keep these in single precision.
float maxf(float a, float b) { return a > b ? a : b; }

// Height in tenths of a staff from its line count and size, truncated.
int64_t staffHeight(const MxlStaffSetting& s)
{
    // Multiplying before dividing keeps small sizes from vanishing: 5 lines at 85 percent give 4 *
    // 10 * 85 / 100 = 34. A one-line staff has height 0.
    return static_cast<int64_t>(s.staffLines - 1) * 10 * s.staffSize / 100;
}

// Orders notes by start beat and keeps the sequence of those that start together. After a merge
// this means that, at equal starts, the notes of a lower part come first.
void sortByStart(std::vector<MxlNote>& notes)
{
    const auto earlier = [](const MxlNote& a, const MxlNote& b) { return a.startBeat < b.startBeat; };
    // Notes mostly come in order already; a stable sort leaves those as they are.
    if (std::is_sorted(notes.begin(), notes.end(), earlier))
        return;
    // The order is found over indices (the notes are large to move about),
    // with the same stable sort, then the notes are moved there once.
    std::vector<uint32_t> order(notes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    // Equal starts compare as neither earlier, so their indices stay ascending: starts 2, 1, 2, 1
    // give the order 1, 3, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&notes](uint32_t a, uint32_t b) { return notes[a].startBeat < notes[b].startBeat; });
    std::vector<MxlNote> sorted;
    sorted.reserve(notes.size());
    // The order holds each index once, so no note is moved from twice. The emptied originals go
    // away after the swap below.
    for (uint32_t i : order)
        sorted.push_back(std::move(notes[i]));
    notes.swap(sorted);
}

// Times one measure in two steps: its entries move a cursor on from the measure's start, then the
// meter fixes where the next measure starts. On entry timeCursor must equal measureEnd, the end of
// the measure before; the reference parameters carry this state from call to call.
void finaliseMeasure(MxlMeasure& measure, int32_t& divisions, int32_t& beats, int32_t& beatType,
                     double& timeCursor, double& measureEnd, int32_t& transposition)
{
    mxlTrace("-------------\n");
    // Only positive values replace the running one, which starts at 1, so the length computed
    // below never divides by zero.
    if (measure.divisions > 0 && measure.divisions != divisions)
        divisions = measure.divisions;
    // A meter stays in force until a measure brings a new one with both numbers positive; a zero
    // or negative value leaves the old meter running.
    if (measure.timeChanged && measure.beats > 0 && measure.beatType > 0) {
        mxlTrace("METER: %d/%d\n", measure.beats, measure.beatType);
        beats = measure.beats;
        beatType = measure.beatType;
    }
    // Written pitch to sounding pitch: the chromatic steps plus whole octaves.
    if (measure.transposeChanged)
        transposition = mxlSat32(static_cast<int64_t>(measure.octaveChange) * 12 +
                                 measure.chromatic);

    // Start of the last pitched note or rest. Chord notes need it because the cursor has already
    // moved past that note when they are read.
    float chordAnchor = 0.0f;
    float latestEnd = 0.0f;
    std::vector<MxlNote> entries;
    // Taking the entries out leaves measure.notes empty, to be refilled with only the entries that
    // are kept.
    entries.swap(measure.notes);
    for (MxlNote& note : entries) {
        // An entry read before a divisions change in the same measure keeps
        // the divisions it was written in.
        const int32_t entryDivisions = note.divisions > 0 ? note.divisions : divisions;
        // Lengths are in quarter notes: a duration of 6 at 4 divisions is 1.5 beats.
        float len = static_cast<float>(note.duration) / static_cast<float>(entryDivisions);
        bool keep = true;
        switch (note.kind) {
        // The start is taken before the cursor advances, so the next entry begins where this note
        // ends.
        case kMxlPitched:
            note.startBeat = timeCursor;
            note.lengthBeats = len;
            note.soundingPitch = static_cast<double>(note.pitch) + transposition;
            chordAnchor = static_cast<float>(note.startBeat);
            timeCursor += len;
            break;
        // Moves only the cursor, so that another voice can be written over the same time: after
        // four quarters from beat 0, a backup of four beats returns to 0. The entry itself is
        // dropped.
        case kMxlBackup:
            timeCursor -= len;
            keep = false;
            break;
        case kMxlForward:
            timeCursor += len;
            keep = false;
            break;
        // Takes up time like a note and also sets the chord anchor; the sounding pitch of -1 marks
        // it as silent.
        case kMxlRest:
            note.startBeat = timeCursor;
            note.lengthBeats = len;
            note.soundingPitch = -1.0;
            chordAnchor = static_cast<float>(note.startBeat);
            timeCursor += len;
            break;
        // Shares the start of the note before it and leaves the cursor alone, since that note has
        // already advanced it. Its own length may differ.
        case kMxlChord:
            note.startBeat = chordAnchor;
            note.lengthBeats = len;
            note.soundingPitch = static_cast<double>(note.pitch) + transposition;
            break;
        // Ends at the cursor instead of starting there, so it takes no time from the entries that
        // follow. With a duration of 0 it starts exactly at the cursor.
        case kMxlGrace:
            note.startBeat = timeCursor - len;
            note.lengthBeats = len;
            note.soundingPitch = static_cast<double>(note.pitch) + transposition;
            break;
        // An unknown kind is dropped and moves neither the cursor nor the anchor.
        default:
            keep = false;
            break;
        }
        if (!keep)
            continue;
        // The maximum is needed because after a backup the last entry read is not necessarily the
        // one that ends last.
        latestEnd = maxf(latestEnd, static_cast<float>(note.startBeat + note.lengthBeats));
        measure.notes.push_back(std::move(note));
    }
    // The same order as inserting each note before the first that starts
    // later, without the quadratic cost on long measures.
    sortByStart(measure.notes);

    // The nominal length in quarter notes, whatever the entries add up to: 6/8 gives 6 * (4.0 / 8)
    // = 3 beats.
    measureEnd += beats * (4.0 / beatType);
    // The next measure starts at the nominal end even when the entries fall short of it or run
    // over, so one uneven measure does not shift the rest of the part.
    timeCursor = measureEnd;
    if (measure.implicit) {
        // Moves a pickup against the following barline: in an opening 4/4 measure a single quarter
        // ends at 1, the measure at 4, so the shift is 3 and the note starts at beat 3. Every note
        // moves by the same amount, which keeps the sorted order.
        double shift = measureEnd - latestEnd;
        for (MxlNote& note : measure.notes)
            note.startBeat += shift;
    }
}

} // namespace

// Meant to run once per score. Backups and forwards are gone afterwards, so a second pass would
// place the remaining entries one after another and lose the overlap of voices.
void mxlFinalise(MxlScore& score)
{
    // Before any divisions or time signature the usual defaults hold:
    // one division per quarter and 4/4.
    int32_t divisions = 1;
    int32_t beats = 4;
    int32_t beatType = 4;
    for (MxlPart& part : score.parts) {
        // Each part counts from beat 0 again and begins untransposed, so that equal beats in
        // different parts mean the same moment.
        double timeCursor = 0.0;
        double measureEnd = 0.0;
        int32_t transposition = 0;
        for (MxlMeasure& measure : part.measures)
            finaliseMeasure(measure, divisions, beats, beatType, timeCursor, measureEnd,
                            transposition);
    }
    // Swing comes last because the cursor, the measure ends and the pickup shift all work in
    // straight beats.
    if (score.swing)
        mxlApplySwing(score);
}

float mxlSwingBeat(float t)
{
    // Beyond 2^23 a float holds no fraction: such positions (and non-finite
    // ones) stay as they are.
    if (!std::isfinite(t) || std::fabs(t) >= 8388608.0f)
        return t;
    return swingBeat(t);
}

void mxlApplySwing(MxlScore& score)
{
    for (MxlPart& part : score.parts)
        for (MxlMeasure& measure : part.measures)
            for (MxlNote& note : measure.notes) {
                float s = mxlSwingBeat(static_cast<float>(note.startBeat));
                float e = mxlSwingBeat(static_cast<float>(note.startBeat + note.lengthBeats));
                note.startBeat = s;
                note.lengthBeats = e - s;
            }
}

// Compares against the part index stored in the note, which is -1 by default and is filled in by
// mxlMergeParts.
bool mxlMatchVoice(const MxlNote& note, int32_t part, int32_t staff, int32_t voice)
{
    return (part == -1 || part == note.part) && (staff == -1 || staff == note.staff) &&
           (voice == -1 || voice == note.voice);
}

// Starts from the first part's measures without notes, then goes through the parts in order,
// tracking staff settings and clefs as they change, and places every note by them. Offsets, clefs
// and part numbers are written to all notes within the merged measures, selected or not; only the
// matching ones are copied to the result. A score without parts gives an empty list.
std::vector<MxlMeasure> mxlMergeParts(MxlScore& score, int32_t partSel, int32_t staffSel,
                                      int32_t voiceSel)
{
    std::vector<MxlMeasure> result;
    if (score.parts.empty())
        return result;
    // The first part's measures without their notes (not copied only to be
    // dropped) and staff positions.
    result.reserve(score.parts[0].measures.size());
    for (MxlMeasure& source : score.parts[0].measures) {
        // The notes are set aside while the measure is copied and swapped back right after, so the
        // score keeps them.
        std::vector<MxlNote> notes;
        notes.swap(source.notes);
        result.push_back(source);
        source.notes.swap(notes);
        MxlMeasure& m = result.back();
        // Room for as many notes as the first part has there, as a copy
        // would have had.
        m.notes.reserve(source.notes.size());
        // The lists start empty because each part appends its own entry at a page or system start,
        // in part order.
        m.staffTops.clear();
        m.staffHeights.clear();
    }

    // One slot for each staff number 0 to 9, so a number indexes the tables directly.
    constexpr int kStaves = kMxlMaxStaff + 1;
    MxlStaffSetting staffTable[kStaves];
    for (MxlStaffSetting& s : staffTable) {
        s = score.staffLayout;
        // The score's default layout supplies sizes and distances but does not say that a staff
        // exists. Only staves set by a measure may add to the height below.
        s.explicitlySet = false;
    }
    MxlClef clefTable[kStaves];
    // Tops and heights of the latest system start, kept for the measures up to the next one, which
    // have no entries of their own.
    std::vector<int32_t> lastTops;
    std::vector<int32_t> lastHeights;

    const size_t firstCount = score.parts[0].measures.size();
    for (size_t i = 0; i < score.parts.size(); ++i) {
        MxlPart& part = score.parts[i];
        // A part with another number of measures is still merged: leaving it
        // out would leave its notes without a place on the page while its
        // track still plays and is judged. The merged list follows the first
        // part, so measures beyond its count have nowhere to go.
        if (part.measures.size() != firstCount)
            mxlTrace("ERROR: part num mismatch: |P1|=%u, but |P%d|=%u\n",
                     static_cast<unsigned>(firstCount), static_cast<int>(i + 1),
                     static_cast<unsigned>(part.measures.size()));
        // Keeps j inside both this part's measures and the result.
        const size_t count = std::min(part.measures.size(), firstCount);
        for (size_t j = 0; j < count; ++j) {
            MxlMeasure& measure = part.measures[j];
            // A clef holds until a later one with the same number replaces it, so measures without
            // a clef still give their notes one.
            for (int c = 0; c <= kMxlMaxClef; ++c)
                if (measure.clefs[c].isValid())
                    clefTable[c] = measure.clefs[c];
            // Forces the layout step below for the part's first measure, so its tops exist before
            // any of its notes is placed. The flag stays set in the score.
            if (j == 0)
                measure.newPage = true;
            if (measure.newPage || measure.newSystem) {
                for (const MxlStaffSetting& s : measure.staffLayouts) {
                    if (s.number < 0 || s.number > kMxlMaxStaff)
                        continue;
                    staffTable[s.number] = s;
                    staffTable[s.number].explicitlySet = true;
                }
                int64_t top = 0;
                int64_t height = 0;
                // Adds up the staves of this part. Staff 1 counts in any case, later ones only
                // when explicitly set. In the first part, staff 1 set with five lines at full size
                // gives 40, and a like staff 2 at distance 65 brings the top to 40 + 65 + 40 =
                // 145. In a later part, staff 1 also adds its own distance.
                for (int k = 1; k < kStaves; ++k) {
                    const MxlStaffSetting& s = staffTable[k];
                    int64_t h = staffHeight(s);
                    if (k == 1) {
                        if (i == 0) {
                            top = s.explicitlySet ? h : 40;
                        } else {
                            top = s.staffDistance + h;
                            height = h;
                        }
                    } else if (s.explicitlySet) {
                        top += s.staffDistance + h;
                        height = h;
                    }
                }
                // One entry per part goes in here, so an index into these lists is a part index as
                // long as each earlier part has added its own for this measure.
                result[j].staffTops.push_back(mxlSat32(top));
                result[j].staffHeights.push_back(mxlSat32(height));
                lastTops = result[j].staffTops;
                lastHeights = result[j].staffHeights;
            }
            for (MxlNote& note : measure.notes) {
                int64_t y = 0;
                // The first part starts at 0; a later one adds entries 1 up to its own. With tops
                // 40, 120 and 110 the third part gets 230. The size check stops the sum when fewer
                // entries are there.
                for (size_t e = 1; e <= i && e < lastTops.size(); ++e)
                    y += lastTops[e];
                // Each staff above the note's adds its height and the gap
                // below it, which is the distance of the staff that follows
                // (as for the staff tops above).
                for (int s = 1; s < note.staff && s + 1 < kStaves; ++s)
                    y = y + staffTable[s + 1].staffDistance + staffHeight(staffTable[s]);
                note.yOffset = mxlSat32(y);
                note.part = static_cast<int32_t>(i);
                // A note without a staff number, or on staff 0, takes the clef of staff 1.
                int clefIndex = note.staff <= 0 ? 1 : std::min(note.staff, kMxlMaxStaff);
                note.clef = clefTable[clefIndex];
                if (note.kind == kMxlRest)
                    note.pitch = -1;
                // Must follow the assignments above: the match reads note.part, and the copy takes
                // the offset, clef and pitch as they stand now.
                if (mxlMatchVoice(note, partSel, staffSel, voiceSel))
                    result[j].notes.push_back(note);
            }
        }
    }
    // Notes were appended part by part, so each merged measure needs sorting again.
    for (MxlMeasure& m : result)
        sortByStart(m.notes);
    return result;
}

// Durations are printed in divisions as written, the start in beats. Slur and tie marks can both
// appear after one note.
void printMxlNote(const MxlNote& note, FILE* out)
{
    switch (note.kind) {
    case kMxlBackup:
        std::fprintf(out, " (backup ) %d", note.duration);
        break;
    case kMxlForward:
        std::fprintf(out, " (forward) %d", note.duration);
        break;
    case kMxlPitched:
        std::fprintf(out, " PITCH:%4s(%d) dur.%d (%d, %d) at.%.2f", note.pitchName.c_str(),
                     note.pitch, note.duration, note.x, note.y, note.startBeat);
        break;
    case kMxlChord:
        std::fprintf(out, "+PITCH:%4s(%d) dur.%d (%d, %d) at.%.2f", note.pitchName.c_str(),
                     note.pitch, note.duration, note.x, note.y, note.startBeat);
        break;
    case kMxlGrace:
        std::fprintf(out, "+GRACE:%4s(%d) dur.%d (%d, %d) at.%.2f", note.pitchName.c_str(),
                     note.pitch, note.duration, note.x, note.y, note.startBeat);
        break;
    case kMxlRest:
        std::fprintf(out, " REST: (%d) dur.%d", note.x, note.duration);
        break;
    default:
        std::fprintf(out, "UNKNOWN TYPE %d", note.kind);
        break;
    }
    if (note.slur) {
        std::fputs(note.slurStart ? " (" : " )", out);
    }
    if (note.tied) {
        if (note.tieState == 1)
            std::fputs(" [", out);
        else if (note.tieState == 2)
            std::fputs(" ]", out);
        else if (note.tieState == 3)
            std::fputs(" ][", out);
    }
}

void printMxlNoteShort(const MxlNote& note, int32_t divisions, FILE* out)
{
    // Divisions of zero or less count as 1, so the length is then the raw duration. A duration of
    // 3 at 2 divisions prints as 1.50.
    double div = divisions > 0 ? divisions : 1;
    double len = note.duration / div;
    switch (note.kind) {
    case kMxlBackup:
        std::fprintf(out, " (<-%4d)", note.duration);
        break;
    case kMxlForward:
        std::fprintf(out, " (%4d->)", note.duration);
        break;
    case kMxlPitched:
        std::fprintf(out, " %4s_%4.2f", note.pitchName.c_str(), len);
        break;
    case kMxlChord:
        std::fprintf(out, "+%4s_%4.2f", note.pitchName.c_str(), len);
        break;
    case kMxlGrace:
        std::fprintf(out, "~%4s_%4.2f", note.pitchName.c_str(), len);
        break;
    case kMxlRest:
        std::fprintf(out, "  rst%4.2f", len);
        break;
    default:
        std::fprintf(out, " ?%d?", note.kind);
        break;
    }
    // One mark at most: a slur hides a tie. Without either, a space separates the notes, except
    // after a backup.
    if (note.slur)
        std::fputs(note.slurStart ? " (" : " )", out);
    else if (note.tied && note.tieState >= 1 && note.tieState <= 3)
        std::fputs(note.tieState == 1 ? " [" : note.tieState == 2 ? " ]" : " ][", out);
    else if (note.kind != kMxlBackup)
        std::fputs(" ", out);
}

namespace {

void printLayout(const MxlScore& score, FILE* out)
{
    for (size_t i = 0; i < score.parts.size(); ++i) {
        const MxlPart& part = score.parts[i];
        std::fprintf(out, "\nPART.%d ----- \n", static_cast<int>(i));
        int page = 0;
        int system = 0;
        for (size_t j = 0; j < part.measures.size(); ++j) {
            const MxlMeasure& m = part.measures[j];
            // The first measure counts as a page start even when it is not marked, so this dump
            // can leave the score unchanged. System numbers start again at 1 on each page.
            bool newPage = m.newPage || j == 0;
            if (newPage) {
                ++page;
                system = 0;
                std::fprintf(out, "| Page.%d (%d,%d)\n", page, m.pageLayout.size.width,
                             m.pageLayout.size.height);
            }
            if (newPage || m.newSystem) {
                ++system;
                std::fprintf(out, "  | Sys.%d (%d - [%d,%d])\n", system,
                             m.systemLayout.systemDistance, m.systemLayout.leftMargin,
                             m.systemLayout.rightMargin);
            }
            for (const MxlStaffSetting& s : m.staffLayouts)
                std::fprintf(out, "    | staff.%d set to (%d) %d-line size%d\n", s.number,
                             s.staffDistance, s.staffLines, s.staffSize);
        }
    }
}

} // namespace

// The marks remain in the score after the call. The text is the same without them, since
// printLayout treats a first measure as a page start anyway.
void printMxlLayout(MxlScore& score, FILE* out)
{
    for (MxlPart& part : score.parts)
        if (!part.measures.empty())
            part.measures[0].newPage = true;
    printLayout(score, out);
}

// The score is const here, so the layout goes through printLayout and no page marks are set.
// Attributes are printed only where a measure gives them.
void printMxlModel(const MxlScore& score, FILE* out)
{
    printMxlScore(score, out);
    printLayout(score, out);
    std::fprintf(out, "\nswing %s\n", score.swing ? "yes" : "no");
    for (size_t i = 0; i < score.parts.size(); ++i) {
        const MxlPart& part = score.parts[i];
        std::fprintf(out, "\nPART %d (%s) %s: %d measures\n", static_cast<int>(i),
                     part.id.c_str(), part.name.c_str(), static_cast<int>(part.measures.size()));
        for (size_t j = 0; j < part.measures.size(); ++j) {
            const MxlMeasure& m = part.measures[j];
            std::fprintf(out, "[%d] M.%d%s%s%s%s", static_cast<int>(j), m.number,
                         m.parsed ? "" : " (not in file)", m.implicit ? " implicit" : "",
                         m.newPage ? " new-page" : "", m.newSystem ? " new-system" : "");
            if (m.divisions > 0)
                std::fprintf(out, " div=%d", m.divisions);
            if (m.timeChanged)
                std::fprintf(out, " time=%d/%d", m.beats, m.beatType);
            if (m.keyChanged)
                std::fprintf(out, " key=%d(%s)", m.keyFifths, m.keyMode.c_str());
            if (m.transposeChanged)
                std::fprintf(out, " transpose=%d/%d/%d", m.diatonic, m.chromatic, m.octaveChange);
            if (m.tempoChanged)
                std::fprintf(out, " tempo=%.2f quarter=%.2f spq=%.4f", m.tempo, m.quarterTempo,
                             m.secondsPerQuarter);
            for (int c = 0; c <= kMxlMaxClef; ++c)
                if (m.clefs[c].isValid())
                    std::fprintf(out, " clef%d=%c%d%+d", c, m.clefs[c].sign, m.clefs[c].line,
                                 m.clefs[c].octaveChange);
            if (m.multipleRest)
                std::fputs(" multiple-rest", out);
            std::fputs("\n", out);
            for (const MxlNote& n : m.notes) {
                std::fprintf(out, "    #%d", n.orderKey);
                printMxlNote(n, out);
                std::fprintf(out, " len.%.4f sound.%.1f st.%d v.%d", n.lengthBeats,
                             n.soundingPitch, n.staff, n.voice);
                if (!n.printObject)
                    std::fputs(" hidden", out);
                if (n.hasLyric)
                    std::fprintf(out, " lyric \"%s\" (%s)", n.lyricText.c_str(), n.vowel.c_str());
                std::fputs("\n", out);
            }
        }
    }
}

void printMxlScore(const MxlScore& score, FILE* out)
{
    const char* rule = "----------------------------------------\n";
    std::fputs(rule, out);
    std::fprintf(out, "%15s | %-20s\n", "FIELD", "CONTENT");
    std::fprintf(out, "%15s | %-20s\n", "Title", score.title.c_str());
    std::fprintf(out, "%15s | %-20s\n", "Artist", score.artist.c_str());
    std::fprintf(out, "%15s | (%d,%d)\n", "Page Size", score.pageLayout.size.width,
                 score.pageLayout.size.height);
    std::fprintf(out, "%15s | L%d,R%d,T%d,B%d\n", "Margin", score.pageLayout.leftMargin,
                 score.pageLayout.rightMargin, score.pageLayout.topMargin,
                 score.pageLayout.bottomMargin);
    std::fprintf(out, "%15s | T%d  L%d,R%d\n", "default-system", score.systemLayout.systemDistance,
                 score.systemLayout.leftMargin, score.systemLayout.rightMargin);
    for (size_t i = 0; i < score.parts.size(); ++i) {
        // Large enough for any index: 5 characters of text, at most 11 for a 32-bit int and the
        // end mark make 17.
        char label[32];
        std::snprintf(label, sizeof label, "PART-%d", static_cast<int>(i));
        std::fprintf(out, "%15s | (%s)%-20s\n", label, score.parts[i].id.c_str(),
                     score.parts[i].name.c_str());
    }
    std::fputs(rule, out);
    // Stays in force over measures that give no divisions, so their note lengths use the last
    // value seen.
    int32_t divisions = 1;
    for (size_t i = 0; i < score.parts.size(); ++i) {
        std::fprintf(out, "PART:%d\n", static_cast<int>(i));
        for (const MxlMeasure& m : score.parts[i].measures) {
            if (m.divisions > 0) {
                divisions = m.divisions;
                std::fprintf(out, "BEATDIV(%d) ", m.divisions);
            }
            std::fprintf(out, "M.%-3d:", m.number);
            for (const MxlNote& note : m.notes)
                printMxlNoteShort(note, divisions, out);
            std::fputs("\n", out);
        }
    }
}
