// Playback tracks of a finalised MusicXML score.
#pragma once

#include "MxlModel.h"
#include "ScoreTracks.h"

// One track per part, in part order, with one event per sounding note:
// start and length are the note's finalised startBeat and lengthBeats (so
// pickups, forwards, backups and swing place it exactly where the layout
// does), the pitch is the sounding pitch plus the bend. Tied notes become one
// event; rests and grace notes without a duration give none; an unprinted
// note sounds only as part of a tie or a chord. The set's tempo is the
// earliest tempo mark in score time, in quarter notes per minute, or 120.
// Sets every note's part to its part index. The score must be finalised.
ScoreTrackSet mxlBuildTrackSet(MxlScore& score);

// The tempo mark that comes first in score time (lowest measure, then
// lowest part), in quarter notes per minute; 120 when there is none.
float mxlScoreTempo(const MxlScore& score);
