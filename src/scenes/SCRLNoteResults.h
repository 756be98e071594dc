#pragma once
// The presentation layer's own copy of the score tracks, whose event
// results are what its result boxes show. The evaluator writes results
// while the main thread draws and clears them, so every result is read and
// written atomically (relaxed order); the rest of the copy changes only in
// assign, which the scene calls while a lesson loads, before evaluation
// starts (it must not overlap setNoteResult).

#include "ScoreTracks.h"

#include <atomic>
#include <cstdint>
#include <vector>

class LayoutNote;

class SCRLNoteResults {
public:
    // Copies the tempo and every track of the set.
    void assign(const ScoreTrackSet& set);
    const ScoreTrackSet& tracks() const { return m_set; }
    size_t trackCount() const { return m_set.tracks.size(); }

    // Every event of every track with this key gets the result.
    void setNoteResult(int key, int result);
    // Every event whose key is in the list gets the value.
    void setResultsForKeys(const std::vector<int>& keys, int value);
    // Every event starting at or after the beat gets result 0.
    void clearFrom(double beat);
    void clearAll();
    int result(size_t track, size_t event) const;

    // The result boxes: one note index runs over the layout's notes for the
    // whole walk (it is not reset between tracks). For each event, the index
    // moves on while the note there has another id; a note found with a
    // result other than the filter is handed to the visitor with the result.
    // So an event whose key has no note later in the order gets no box.
    template <typename Visit>
    void forEachBox(const std::vector<LayoutNote*>& notes, int filter, Visit&& visit) const;

private:
    static int load(const ScoreEvent& event)
    {
        // The reference only loads; it needs a non-const object all the same.
        return std::atomic_ref<int32_t>(const_cast<int32_t&>(event.result)).load(std::memory_order_relaxed);
    }
    static void store(ScoreEvent& event, int value)
    {
        std::atomic_ref<int32_t>(event.result).store(value, std::memory_order_relaxed);
    }

    ScoreTrackSet m_set;
};

#include "LayoutNote.h"

template <typename Visit>
void SCRLNoteResults::forEachBox(const std::vector<LayoutNote*>& notes, int filter, Visit&& visit) const
{
    size_t i = 0;
    for (const ScoreTrack& track : m_set.tracks) {
        for (const ScoreEvent& event : track.events) {
            while (i < notes.size() && notes[i]->id != event.id) {
                ++i;
            }
            if (i >= notes.size()) {
                continue;
            }
            const int value = load(event);
            if (value != filter) {
                visit(notes[i], value);
            }
        }
    }
}
