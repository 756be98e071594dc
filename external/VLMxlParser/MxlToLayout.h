// Page layout of a finalised MusicXML score.
#pragma once

#include "MxlModel.h"
#include "ScoreLayout.h"

// Page size used when the score gives none: A4 proportions in tenths, no
// margins.
constexpr int32_t kMxlDefaultPageWidth = 1200;
constexpr int32_t kMxlDefaultPageHeight = 1697;
// Height in tenths of a system that gives no staff tops: one five-line staff.
constexpr int32_t kMxlDefaultSystemHeight = 40;

// Fills an empty layout with a page for every measure that starts a page, a
// system for every measure that starts a page or a system, and a note for
// every printed note, rest, chord note and grace note of the selection
// (-1 = any part, staff or voice), placed by the score's own page, system,
// staff and measure measurements in tenths. Missing page sizes, staff tops
// and measure widths get defaults, so every position is finite. Each note's
// id is its orderKey, its start and length are the finalised ones and its
// pitch is the sounding pitch plus the bend, as in mxlBuildTrackSet.
void mxlBuildLayout(MxlScore& score, ScoreLayout& layout, int32_t part, int32_t staff,
                    int32_t voice);
void mxlBuildLayout(MxlScore& score, ScoreLayout& layout);
