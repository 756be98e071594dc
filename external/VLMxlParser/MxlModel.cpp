/*
 * Implements moving a measure, keeping its staff settings and notes in order, and looking up part
 * names. A move copies the plain fields and hands over the lists and key mode, leaving those empty
 * in the source. The two staff setters keep one entry per staff number by searching before they
 * append.
 */
#include "MxlModel.h"

#include <algorithm>
#include <utility>

namespace {

// Copies every field but the four lists and the key mode.
void copyScalars(MxlMeasure& to, const MxlMeasure& from)
{
    // A field added to MxlMeasure must be added here too, or it is lost whenever a measure is
    // moved.
    to.systemLayout = from.systemLayout;
    std::copy(std::begin(from.clefs), std::end(from.clefs), std::begin(to.clefs));
    to.newPage = from.newPage;
    to.newSystem = from.newSystem;
    to.staffLayoutChanged = from.staffLayoutChanged;
    to.clefChanged = from.clefChanged;
    to.keyChanged = from.keyChanged;
    to.parsed = from.parsed;
    to.pageLayout = from.pageLayout;
    to.implicit = from.implicit;
    to.tempoChanged = from.tempoChanged;
    to.multipleRest = from.multipleRest;
    to.timeChanged = from.timeChanged;
    to.beats = from.beats;
    to.beatType = from.beatType;
    to.number = from.number;
    to.width = from.width;
    to.divisions = from.divisions;
    to.transposeChanged = from.transposeChanged;
    to.keyTonic = from.keyTonic;
    to.keyFifths = from.keyFifths;
    to.octaveChange = from.octaveChange;
    to.diatonic = from.diatonic;
    to.chromatic = from.chromatic;
    to.tempo = from.tempo;
    to.quarterTempo = from.quarterTempo;
    to.secondsPerQuarter = from.secondsPerQuarter;
}

// The standard leaves a moved-from string in an unspecified state; the clear makes it certainly
// empty.
template <typename T>
T takeAndClear(T& from)
{
    T taken = std::move(from);
    from.clear();
    return taken;
}

} // namespace

// Being noexcept lets a growing std::vector move its measures instead of copying all their notes.
MxlMeasure::MxlMeasure(MxlMeasure&& other) noexcept
{
    *this = std::move(other);
}

MxlMeasure& MxlMeasure::operator=(MxlMeasure&& other) noexcept
{
    if (this == &other)
        return *this;
    copyScalars(*this, other);
    staffLayouts = takeAndClear(other.staffLayouts);
    notes = takeAndClear(other.notes);
    staffTops = takeAndClear(other.staffTops);
    staffHeights = takeAndClear(other.staffHeights);
    keyMode = takeAndClear(other.keyMode);
    return *this;
}

// Replaces the whole entry, so staff details stored earlier survive only if the new setting
// carries them.
void MxlMeasure::setStaffLayout(const MxlStaffSetting& setting)
{
    for (MxlStaffSetting& entry : staffLayouts) {
        if (entry.number == setting.number) {
            entry = setting;
            return;
        }
    }
    staffLayouts.push_back(setting);
}

// An existing entry keeps its distance and margins. Otherwise a new one is built from base, which
// is a local copy.
void MxlMeasure::setStaffDetails(int32_t staffNumber, int32_t lines, int32_t size, bool print,
                                 MxlStaffSetting base)
{
    for (MxlStaffSetting& entry : staffLayouts) {
        if (entry.number == staffNumber) {
            entry.staffLines = lines;
            entry.staffSize = size;
            entry.printObject = print;
            entry.detailsSet = true;
            return;
        }
    }
    base.explicitlySet = true;
    base.detailsSet = true;
    base.number = staffNumber;
    base.staffSize = size;
    base.staffLines = lines;
    base.printObject = print;
    staffLayouts.push_back(base);
}

// The pointer refers into staffLayouts, so a setter that appends an entry can invalidate it.
const MxlStaffSetting* MxlMeasure::findStaffSetting(int32_t staffNumber) const
{
    for (const MxlStaffSetting& entry : staffLayouts)
        if (entry.number == staffNumber)
            return &entry;
    return nullptr;
}

void MxlMeasure::insertNoteSorted(const MxlNote& note)
{
    // Notes mostly arrive in order, so the place is searched from the end.
    auto at = notes.end();
    // The strict comparison stops behind equal starts: inserting 1 into 0, 1, 1, 2 puts it just
    // before the 2.
    while (at != notes.begin() && (at - 1)->startBeat > note.startBeat)
        --at;
    notes.insert(at, note);
}

std::string MxlScore::partName(int index) const
{
    if (index < 0 || index >= static_cast<int>(parts.size()))
        return std::string();
    return parts[static_cast<size_t>(index)].name;
}
