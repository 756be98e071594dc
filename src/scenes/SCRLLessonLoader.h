#pragma once
// The data side of loading a score game lesson, apart from the scene's
// widgets: reading the score (zml or MusicXML) into its page layouts and
// playback tracks, the played range, the reference and accompaniment
// tracks, the evaluator's expected notes and the synthesizer's events.
// SCRLScene::loadGame runs these steps in order and applies the launch
// options to its controls around them.
//
// Threads: main thread, while a lesson loads.

#include "SCRLLoadRules.h"
#include "SCRLSynthGlue.h"
#include "ScoreLayout.h"
#include "ScoreTracks.h"

#include <memory>
#include <string>

class SCRLGameInfo;
class TGX_EvaluationListener;
class VLAudioEngine;

// A lesson's score as read: the layout of the assessed selection, the layout
// of the whole score and the tracks of the whole score.
struct LessonScore {
    std::unique_ptr<ScoreLayout> layout;
    std::unique_ptr<ScoreLayout> fullLayout;
    ScoreTrackSet scoreTracks;
    bool swing = false;
};

// Reads the record's score file: a zml score when the record says so, else
// MusicXML (read once for both layouts). A file that is missing or cannot be
// read gives an empty score (no notes, no events), with the reader's message
// printed; the score tempo is never 0 or less (120 BPM then). The kind is the
// record's lesson kind as given (5 reads a zml score as percussion).
LessonScore readLessonScore(const SCRLGameInfo& info);

// A lesson's title as the game and the application's pages name it: the
// title of its layout, or, when that is empty as a zml layout's is, the zml
// score's own (<score title="...">) read from the launch record's score
// file; "" when neither has one.
std::string lessonTitle(const std::string& layoutTitle, const SCRLGameInfo& info);

// Steps after reading: the played range (the layout clipped to it) and the
// reference and accompaniment tracks of the selection within it.
struct LessonTracks {
    PlayedRange range;
    ScoreTrackSet reference;      // one merged track of the selection
    ScoreTrackSet accompaniment;  // the rest, duplicates removed
};
LessonTracks prepareLessonTracks(ScoreLayout& layout, const ScoreTrackSet& scoreTracks, const SCRLGameInfo& info,
                                 int kind);

// Hands the reference notes to the evaluator as expected notes (percussion
// lessons first map both track sets to the percussion note), builds its
// grid and sets it up for a take from beat 0 with the listener. Returns the
// set-up used.
EvaluationSetup feedEvaluator(VLAudioEngine& engine, LessonTracks& tracks, int kind, const LaunchOptionBits& bits,
                              TGX_EvaluationListener* listener);

// The meter of the layout's first note (not given when there is none).
ScoreMeter firstNoteMeter(const ScoreLayout& layout);

// Rebuilds the player's event list with rendering off: reference (track 0),
// metronome (track 2), accompaniment (track 1); then the score tempo, as base
// tempo too, with the tempo factor 1.
void fillLessonSynthEvents(const LessonTracks& tracks, const ScoreTrackSet& scoreTracks, bool percussion,
                           bool swingClicks, double clickStep, ScoreMeter firstMeter);
