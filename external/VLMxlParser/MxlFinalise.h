// The finalising pass over a parsed MusicXML score, the merge of parts for
// the layout, and the dumps of the model.
#pragma once

#include "MxlModel.h"

#include <cstdio>
#include <vector>

// Gives every note, rest, chord note and grace note its start and length in
// beats and its sounding pitch, drops backups and forwards, orders each
// measure by start, right-aligns pickup measures and applies swing.
void mxlFinalise(MxlScore& score);

// Swing on every note's start and end.
void mxlApplySwing(MxlScore& score);
// The swung position of a beat position: the first half of each beat
// stretches to two thirds of it.
float mxlSwingBeat(float beat);

// True when each selector is -1 or equals the note's part, staff or voice.
bool mxlMatchVoice(const MxlNote& note, int32_t part, int32_t staff, int32_t voice);

// The notes of every part that match the selection (-1 = any), merged into
// one list of measures shaped like the first part's, with each part's staff
// tops and heights at every page or system start. Sets each note's part,
// vertical offset and clef in the score.
std::vector<MxlMeasure> mxlMergeParts(MxlScore& score, int32_t part, int32_t staff,
                                      int32_t voice);

// One note for the trace; the caller ends the line.
void printMxlNote(const MxlNote& note, FILE* out = stdout);
// A note in the short form of the score dump, its length taken with the
// divisions in force.
void printMxlNoteShort(const MxlNote& note, int32_t divisions, FILE* out = stdout);
// Pages, systems and staff settings of every part. Also marks each part's
// first measure as starting a page.
void printMxlLayout(MxlScore& score, FILE* out = stdout);
// Header, parts and every measure's notes.
void printMxlScore(const MxlScore& score, FILE* out = stdout);
// The whole finalised model: the score dump, the layout, then every measure
// with its attributes and every note with its times, pitch, staff and voice.
void printMxlModel(const MxlScore& score, FILE* out = stdout);
