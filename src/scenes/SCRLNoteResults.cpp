/*
 * Keeps a private copy of the tracks and walks every event of it for each write, storing results
 * one at a time, so a reader on another thread may see an update half done.
 */
#include "SCRLNoteResults.h"

#include <algorithm>

void SCRLNoteResults::assign(const ScoreTrackSet& set)
{
    m_set.tempo = set.tempo;
    m_set.tracks.resize(set.tracks.size());
    for (size_t i = 0; i < set.tracks.size(); ++i) {
        m_set.tracks[i] = set.tracks[i];
    }
}

void SCRLNoteResults::setNoteResult(int key, int result)
{
    for (ScoreTrack& track : m_set.tracks) {
        for (ScoreEvent& event : track.events) {
            if (event.id == key) {
                store(event, result);
            }
        }
    }
}

void SCRLNoteResults::setResultsForKeys(const std::vector<int>& keys, int value)
{
    for (ScoreTrack& track : m_set.tracks) {
        for (ScoreEvent& event : track.events) {
            if (std::find(keys.begin(), keys.end(), event.id) != keys.end()) {
                store(event, value);
            }
        }
    }
}

void SCRLNoteResults::clearFrom(double beat)
{
    for (ScoreTrack& track : m_set.tracks) {
        for (ScoreEvent& event : track.events) {
            // An event that began earlier keeps its result even if it lasts past the beat: with
            // beat 4, a start of 3.5 stays and 4.0 is cleared.
            if (static_cast<double>(event.start) >= beat) {
                store(event, 0);
            }
        }
    }
}

void SCRLNoteResults::clearAll()
{
    for (ScoreTrack& track : m_set.tracks) {
        for (ScoreEvent& event : track.events) {
            store(event, 0);
        }
    }
}

int SCRLNoteResults::result(size_t track, size_t event) const
{
    // The track is tested first, because the second test already indexes with it.
    if (track >= m_set.tracks.size() || event >= m_set.tracks[track].events.size()) {
        return 0;
    }
    return load(m_set.tracks[track].events[event]);
}
