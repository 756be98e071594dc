#include "MxlToTracks.h"

#include "MxlTrace.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr float kDefaultTempo = 120.0f;

// Whole semitones of a finalised sounding pitch plus a bend, truncated
// toward zero and kept inside int32.
int32_t eventPitch(double soundingPitch, int32_t bend)
{
    double p = std::trunc(soundingPitch) + bend;
    if (!std::isfinite(p))
        return 0;
    return static_cast<int32_t>(std::clamp(p, -2147483648.0, 2147483647.0));
}

float finiteOrZero(double v)
{
    float f = static_cast<float>(v);
    return std::isfinite(f) ? f : 0.0f;
}

void traceEvent(const ScoreEvent& e, const char* tail)
{
    if (mxlTraceOutput())
        mxlTrace("%s%s", formatScoreEvent(e).c_str(), tail);
}

// Builds one part's track. Events are appended and sorted once at the end
// (by start, then id: the order insertEventSorted keeps), so pending ties
// can be held as indices that stay valid while the track grows.
ScoreTrack buildTrack(MxlPart& part, int32_t p)
{
    ScoreTrack track;
    std::vector<size_t> pendingTies; // oldest first
    for (MxlMeasure& measure : part.measures) {
        mxlTrace("-------------\n");
        if (measure.timeChanged)
            mxlTrace("METER: %d/%d\n", measure.beats, measure.beatType);
        for (MxlNote& note : measure.notes) {
            note.part = p;
            ScoreEvent e;
            e.id = note.orderKey;
            e.part = p;
            e.staff = note.staff;
            e.voice = note.voice;
            e.start = finiteOrZero(note.startBeat);
            e.duration = finiteOrZero(note.lengthBeats);

            const bool pitched = note.kind == kMxlPitched || note.kind == kMxlChord;
            if (note.kind == kMxlRest) {
                e.pitch = -1;
                traceEvent(e, "\n");
                continue;
            }
            if (note.kind == kMxlGrace) {
                if (note.duration == 0)
                    continue;
                e.pitch = eventPitch(note.soundingPitch, note.bendAlter);
                track.events.push_back(e);
                traceEvent(e, "grace \n");
                continue;
            }
            if (!pitched)
                continue;

            e.pitch = eventPitch(note.soundingPitch, note.bendAlter);
            e.bend = note.bendAlter;
            e.printed = note.kind == kMxlChord ? true : note.printObject;
            const bool chord = note.kind == kMxlChord;
            if (chord)
                traceEvent(e, "chord \n");
            else {
                traceEvent(e, "");
                mxlTrace("P%d S%d V%d", e.part, e.staff, e.voice);
            }

            // A tie element without a start or stop type ties nothing: the
            // note sounds as an untied one rather than being lost.
            const bool tied = note.tied && note.tieState >= 1 && note.tieState <= 3;
            if (!tied) {
                if (chord || note.printObject)
                    track.events.push_back(e);
            } else if (note.tieState == 1) {
                track.events.push_back(e);
                pendingTies.push_back(track.events.size() - 1);
                if (!chord)
                    mxlTrace(" (--");
            } else if (note.tieState == 2 || note.tieState == 3) {
                // The oldest pending tie of the same pitch takes this note's
                // length; a stop ends it, a stop-and-start keeps it open.
                auto match = std::find_if(pendingTies.begin(), pendingTies.end(), [&](size_t i) {
                    const ScoreEvent& t = track.events[i];
                    return note.tieState == 2 ? t.pitch == e.pitch
                                              : static_cast<int64_t>(t.pitch) - t.bend == e.pitch;
                });
                if (match != pendingTies.end()) {
                    track.events[*match].duration += e.duration;
                    if (note.tieState == 2)
                        pendingTies.erase(match);
                }
                if (!chord)
                    mxlTrace(note.tieState == 2 ? " --)" : " ---");
            }
            if (!chord)
                mxlTrace("\n");
        }
    }
    // Ties still open at the end of the part keep their length so far and
    // never reach into the next part's track.
    std::stable_sort(track.events.begin(), track.events.end(),
                     [](const ScoreEvent& a, const ScoreEvent& b) {
                         return a.start < b.start || (a.start == b.start && a.id < b.id);
                     });
    track.sortedSize = track.events.size();
    return track;
}

} // namespace

float mxlScoreTempo(const MxlScore& score)
{
    size_t longest = 0;
    for (const MxlPart& part : score.parts)
        longest = std::max(longest, part.measures.size());
    for (size_t j = 0; j < longest; ++j)
        for (const MxlPart& part : score.parts) {
            if (j >= part.measures.size())
                continue;
            const MxlMeasure& m = part.measures[j];
            // A mark that gives no usable tempo (zero, negative or not
            // finite) is passed over.
            if (m.tempoChanged && std::isfinite(m.quarterTempo) && m.quarterTempo > 0.0f)
                return m.quarterTempo;
        }
    return kDefaultTempo;
}

ScoreTrackSet mxlBuildTrackSet(MxlScore& score)
{
    ScoreTrackSet set;
    set.tempo = mxlScoreTempo(score);
    set.tracks.reserve(score.parts.size());
    for (size_t p = 0; p < score.parts.size(); ++p)
        set.tracks.push_back(buildTrack(score.parts[p], static_cast<int32_t>(p)));
    return set;
}
