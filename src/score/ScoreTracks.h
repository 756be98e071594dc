#pragma once

// Playback and assessment material of a score: events in beats grouped into
// tracks, with the score tempo, and the operations that prepare them for the
// synthesizer and the evaluator.
//
// Threads: the sets are built and prepared on the main thread while a lesson
// loads; the operations take no locks. Plain values: copying a set copies
// its tracks and events.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ScoreEvent {
    int32_t id = 0;          // same as the LayoutNote id; second sort key
    bool printed = true;
    bool duplicate = false;  // work mark of removeDuplicateEvents
    bool muted = false;      // not assessed as a pitch
    bool sustained = false;
    float start = 0.0f;      // beats from the beginning of the score
    float duration = 0.0f;   // beats
    int32_t pitch = 0;       // semitones with C0 = 0; 0 = no pitch
    int32_t bend = 0;
    int32_t beats = 0;
    int32_t beatType = 0;
    double startExact = 0.0;
    float tempo = 0.0f;
    int32_t instrument = 0;  // -1 = silent
    int32_t part = -1;
    int32_t staff = -1;
    int32_t voice = -1;
    int32_t result = 0;      // evaluation mark: 0 none, 2 / 1 / -1 outcomes
};

struct ScoreTrack {
    std::vector<ScoreEvent> events;
    int32_t instrumentSlot = 0;

    // Bookkeeping of insertEventSorted: the track size at which it last knew
    // the events to be in (start, id) order. A track whose size differs is
    // checked again before a binary search is trusted; code that changes the
    // start or id of events in place calls forgetOrder().
    std::size_t sortedSize = 0;
    void forgetOrder() { sortedSize = SIZE_MAX; }
};

struct ScoreTrackSet {
    std::vector<ScoreTrack> tracks;
    float tempo = 0.0f;  // beats per minute
};

// Inserts a copy of the event before the first event that starts later, or
// at the same start with a greater id; after any equal ones.
void insertEventSorted(ScoreTrack& track, const ScoreEvent& event);

// Swing: the first half of every beat stretched to two thirds of it.
float swingBeat(float beat);
void applySwing(ScoreTrackSet& set);

// Splits the events of the range [firstBeat, endBeat) into those selected by
// part, staff and voice (negative = any) and the rest; both outputs start at
// beat 0 and have as many tracks as the source.
void splitReferenceTracks(const ScoreTrackSet& source, int32_t part, int32_t staff, int32_t voice,
                          ScoreTrackSet& reference, ScoreTrackSet& accompaniment, double firstBeat,
                          double endBeat);

// The selected events of every track, unchanged.
ScoreTrackSet filterTracks(const ScoreTrackSet& source, int32_t part, int32_t staff, int32_t voice);

// Pitched events become the percussion note 45; every event is muted.
void setPercussionMode(ScoreTrackSet& set);

// All tracks into one track in (start, id) order, stable; with pitchedOnly,
// events of pitch 0 or less are left out. Sets of 0 or 1 track stay as they are.
void mergeTracks(ScoreTrackSet& set, bool pitchedOnly);

// Drops events equal in duration, pitch and instrument to an earlier event of
// the same start among its neighbours. Prints the track sizes.
void removeDuplicateEvents(ScoreTrackSet& set);

// Keeps only pitched events that are not muted.
void removeSilentEvents(ScoreTrackSet& set);

bool tracksAreEmpty(const ScoreTrackSet& set);

// Text of the dumps ("4A ( 2.0:1.0) " for pitch 57 at beat 2 lasting 1 beat;
// a pitch of 0 or less is named "--").
std::string formatScoreEvent(const ScoreEvent& event);
std::string formatTrack(const ScoreTrack& track);
std::string formatTrackSet(const ScoreTrackSet& set);

// The same texts on standard output.
void printScoreEvent(const ScoreEvent& event);
void printTrack(const ScoreTrack& track);
void printTrackSet(const ScoreTrackSet& set);
