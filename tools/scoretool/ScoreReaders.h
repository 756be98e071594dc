#pragma once

// The score readers scoretool knows, chosen by file name ending.

#include <cstdint>
#include <string>
#include <vector>

#include "ScoreLayout.h"
#include "ScoreTracks.h"

// What the score game would assess: negative = any.
struct ScoreSelection {
    int32_t part = -1;
    int32_t staff = -1;
    int32_t voice = -1;
};

// One reader: fills the layout and the full track set from a file, or
// returns false with a message in error.
struct ScoreReader {
    const char* name;
    std::vector<std::string> endings;  // lower-case file name endings, e.g. ".zml"
    bool (*load)(const std::string& path, const ScoreSelection& selection, ScoreLayout& layout,
                 ScoreTrackSet& tracks, std::string& error);
};

// Every reader; a new reader adds one entry in ScoreReaders.cpp.
const std::vector<ScoreReader>& scoreReaders();

// The reader for a file name, or null.
const ScoreReader* findScoreReader(const std::string& path);
