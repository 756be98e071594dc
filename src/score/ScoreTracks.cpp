/*
 * Prepares event tracks for playback and assessment: sorted insertion, swing, splitting and
 * filtering by part, staff and voice, merging, pruning and text dumps. Apart from the split and
 * the filter, which fill new sets, the operations change the given set in place. They share each
 * track's sortedSize, which lets insertEventSorted skip a full order check. Operations that move
 * or erase events therefore reset it with forgetOrder, while mergeTracks records the order it has
 * just established.
 */
#include "ScoreTracks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "MusicUtils.h"

namespace {

// (start, id) order of a track; starts are compared exactly.
bool before(const ScoreEvent& a, const ScoreEvent& b) {
    return a.start < b.start || (a.start == b.start && a.id < b.id);
}

// A negative argument matches anything, so part 0, staff -1, voice 1 selects voice 1 of part 0 on
// every staff.
bool isSelected(const ScoreEvent& e, int32_t part, int32_t staff, int32_t voice) {
    return (part < 0 || e.part == part) && (staff < 0 || e.staff == staff) && (voice < 0 || e.voice == voice);
}

// Clearing before resizing drops old events from a reused output. The new tracks have sortedSize
// 0, so once they hold events, the first sorted insert checks their order.
void prepareOutput(const ScoreTrackSet& source, ScoreTrackSet& out) {
    out.tracks.clear();
    out.tracks.resize(source.tracks.size());
    out.tempo = source.tempo;
}

// Written by length rather than as a printf format, so a percent sign in the text would stay plain
// text.
void writeText(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

void insertEventSorted(ScoreTrack& track, const ScoreEvent& event) {
    std::vector<ScoreEvent>& events = track.events;
    // SIZE_MAX never equals a real size, so a track marked unsorted is checked again on each
    // insert and can return to the binary search once it is in order.
    if (track.sortedSize != events.size()) {
        // Changed since the last sorted insert: find out whether it is still sorted.
        track.sortedSize = std::is_sorted(events.begin(), events.end(), before) ? events.size() : SIZE_MAX;
    }
    std::vector<ScoreEvent>::iterator at;
    if (track.sortedSize == events.size()) {
        // The upper bound lies after equal keys: with (1.0, 3) and (2.0, 5) present, another (1.0,
        // 3) goes to index 1.
        at = std::upper_bound(events.begin(), events.end(), event, before);
    } else {
        // An unsorted track (pickup shifts, grace notes): the first event that
        // belongs after the new one, walking from the front.
        at = std::find_if(events.begin(), events.end(), [&](const ScoreEvent& e) { return before(event, e); });
    }
    // Must be read before the insert, which changes the size it is compared with.
    const bool wasSorted = track.sortedSize == events.size();
    events.insert(at, event);
    track.sortedSize = wasSorted ? events.size() : SIZE_MAX;
}

float swingBeat(float beat) {
    const float whole = std::trunc(beat);
    const float fraction = beat - whole;
    float swung;
    if (fraction < 0.5f)
        swung = static_cast<float>(static_cast<double>(fraction) / 0.75);
    else
        swung = static_cast<float>(2.0 / 3.0 + (static_cast<double>(fraction) - 0.5) / 1.5);
    return whole + swung;
}

void applySwing(ScoreTrackSet& set) {
    for (ScoreTrack& track : set.tracks) {
        for (ScoreEvent& e : track.events) {
            const float s = swingBeat(e.start);
            // The end is mapped from the old start, so it must be computed before start is
            // overwritten. An event at 2.5 lasting 0.5 becomes one at 2.667 lasting 0.333, still
            // ending on beat 3.
            const float end = swingBeat(e.start + e.duration);
            e.start = s;
            e.duration = end - s;
        }
        track.forgetOrder();
    }
}

void splitReferenceTracks(const ScoreTrackSet& source, int32_t part, int32_t staff, int32_t voice,
                          ScoreTrackSet& reference, ScoreTrackSet& accompaniment, double firstBeat,
                          double endBeat) {
    // The outputs may alias each other or the source only through copies.
    const ScoreTrackSet input = (&source == &reference || &source == &accompaniment) ? source : ScoreTrackSet();
    // When the source is also an output, the loop must read the copy, since prepareOutput empties
    // the outputs first.
    const ScoreTrackSet& src = (&source == &reference || &source == &accompaniment) ? input : source;
    prepareOutput(src, reference);
    prepareOutput(src, accompaniment);
    for (size_t i = 0; i < src.tracks.size(); ++i) {
        for (const ScoreEvent& e : src.tracks[i].events) {
            const double start = static_cast<double>(e.start);
            // Only the start decides, and durations are not cut. For the range 4 to 8, an event at
            // 3.5 lasting 1 is dropped, while one at 7.5 lasting 1 is kept at 3.5 in full length.
            if (!(firstBeat <= start && start < endBeat)) continue;
            ScoreEvent copy = e;
            copy.start = static_cast<float>(start - firstBeat);
            // Both outputs use the source's track index, so track i means the same track in all
            // three sets.
            ScoreTrack& target = isSelected(e, part, staff, voice) ? reference.tracks[i] : accompaniment.tracks[i];
            target.events.push_back(copy);
        }
    }
}

ScoreTrackSet filterTracks(const ScoreTrackSet& source, int32_t part, int32_t staff, int32_t voice) {
    ScoreTrackSet out;
    prepareOutput(source, out);
    for (size_t i = 0; i < source.tracks.size(); ++i)
        for (const ScoreEvent& e : source.tracks[i].events)
            if (isSelected(e, part, staff, voice)) out.tracks[i].events.push_back(e);
    return out;
}

// Since every event ends up muted, a later removeSilentEvents would empty the tracks. Starts and
// ids are untouched, so the known order stays valid.
void setPercussionMode(ScoreTrackSet& set) {
    for (ScoreTrack& track : set.tracks) {
        for (ScoreEvent& e : track.events) {
            if (e.pitch != 0) e.pitch = 45;
            e.muted = true;
        }
    }
}

void mergeTracks(ScoreTrackSet& set, bool pitchedOnly) {
    if (set.tracks.size() <= 1) return;
    // Visiting order followed by a stable sort on (start, id) is the order
    // that inserting each event after its equals would give.
    ScoreTrack merged;
    for (const ScoreTrack& track : set.tracks)
        for (const ScoreEvent& e : track.events)
            if (!pitchedOnly || e.pitch > 0) merged.events.push_back(e);
    // Stability keeps events with equal start and id in track order, so the earlier track's event
    // comes first.
    std::stable_sort(merged.events.begin(), merged.events.end(), before);
    // The sort uses the same order as insertEventSorted, so the next insert can search at once.
    merged.sortedSize = merged.events.size();
    set.tracks.clear();
    set.tracks.push_back(std::move(merged));
}

void removeDuplicateEvents(ScoreTrackSet& set) {
    for (ScoreTrack& track : set.tracks) {
        std::vector<ScoreEvent>& events = track.events;
        std::printf("track size before: %lu\n", static_cast<unsigned long>(events.size()));
        // Marks left by earlier work would otherwise make the erase below drop events that have no
        // twin.
        for (ScoreEvent& e : events) e.duplicate = false;
        for (size_t k = 0; k < events.size(); ++k) {
            if (events[k].duplicate) continue;
            const ScoreEvent& ref = events[k];
            // The scan ends at the first different start, so equal starts must be adjacent, as
            // (start, id) order ensures. Ids, parts and voices are not compared: of two events at
            // 2.0 with the same pitch, duration and instrument, the earlier one survives with its
            // own part.
            for (size_t j = k + 1; j < events.size() && events[j].start == ref.start; ++j) {
                ScoreEvent& e = events[j];
                if (e.duration == ref.duration && e.pitch == ref.pitch && e.instrument == ref.instrument)
                    e.duplicate = true;
            }
        }
        events.erase(std::remove_if(events.begin(), events.end(), [](const ScoreEvent& e) { return e.duplicate; }),
                     events.end());
        // Size alone could mislead: if 5 was recorded, an event appended out of order and another
        // erased, the size would be 5 again and the order wrongly trusted.
        track.forgetOrder();
        std::printf("track size after: %lu\n", static_cast<unsigned long>(events.size()));
    }
}

void removeSilentEvents(ScoreTrackSet& set) {
    for (ScoreTrack& track : set.tracks) {
        std::vector<ScoreEvent>& events = track.events;
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [](const ScoreEvent& e) { return e.pitch == 0 || e.muted; }),
                     events.end());
        track.forgetOrder();
    }
}

// A set without tracks counts as empty, like one whose tracks hold no events.
bool tracksAreEmpty(const ScoreTrackSet& set) {
    for (const ScoreTrack& track : set.tracks)
        if (!track.events.empty()) return false;
    return true;
}

std::string formatScoreEvent(const ScoreEvent& event) {
    // The name tables cover pitch classes 0..11 only; rests (pitch 0, and
    // -1 in converted MusicXML) have no name.
    const char* name = event.pitch > 0 ? sharpNoteNames[event.pitch % 12] : "--";
    char text[96];
    // Pitch 61 gives octave 5 and class 1, so "5C#". One-letter names are padded to two characters
    // to keep the columns aligned.
    std::snprintf(text, sizeof text, "%d%-2s(%4.1f:%-3.1f) ", event.pitch / 12, name,
                  static_cast<double>(event.start), static_cast<double>(event.duration));
    return text;
}

std::string formatTrack(const ScoreTrack& track) {
    std::string text;
    size_t count = 0;
    for (const ScoreEvent& e : track.events) {
        text += formatScoreEvent(e);
        // Six events fill a line. A count divisible by six gets a second newline below, leaving a
        // blank line, and an empty track yields just one newline.
        if (++count % 6 == 0) text += '\n';
    }
    text += '\n';
    return text;
}

std::string formatTrackSet(const ScoreTrackSet& set) {
    std::string text;
    for (size_t i = 0; i < set.tracks.size(); ++i) {
        // Track numbers in the text count from 1, so tracks[0] appears as TRACK.1.
        text += "TRACK." + std::to_string(i + 1) + "\n";
        text += formatTrack(set.tracks[i]);
        text += "--\n";
    }
    return text;
}

void printScoreEvent(const ScoreEvent& event) { writeText(formatScoreEvent(event)); }
void printTrack(const ScoreTrack& track) { writeText(formatTrack(track)); }
void printTrackSet(const ScoreTrackSet& set) { writeText(formatTrackSet(set)); }
