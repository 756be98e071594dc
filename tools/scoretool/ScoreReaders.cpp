/*
 * Maps a file name to the code that can read it. The table in scoreReaders() pairs a format name
 * and its file endings with a load function defined in another file, and findScoreReader() walks
 * that table in order and hands back an entry whose load the caller then runs. Nothing here opens
 * the file, so only its name decides the reader.
 */
#include "ScoreReaders.h"

#include <algorithm>
#include <cctype>

bool loadZmlScore(const std::string& path, const ScoreSelection& selection, ScoreLayout& layout,
                  ScoreTrackSet& tracks, std::string& error);  // ZmlCommands.cpp
bool loadMusicXmlScore(const std::string& path, const ScoreSelection& selection, ScoreLayout& layout,
                       ScoreTrackSet& tracks, std::string& error);  // MxlCommands.cpp

const std::vector<ScoreReader>& scoreReaders() {
    // Readers join here as they are written, e.g.
    //   {"zml", {".zml"}, &loadZml},
    //   {"MusicXML", {".xml", ".mxl", ".musicxml"}, &loadMusicXml},
    static const std::vector<ScoreReader> readers = {
        {"zml", {".zml"}, &loadZmlScore},
        {"MusicXML", {".xml", ".mxl", ".musicxml"}, &loadMusicXmlScore},
    };
    return readers;
}

// Lower-cases a copy of the path first, so "Song.MXL" matches ".mxl". The size test keeps the
// subtraction from wrapping for names shorter than the ending. The result points into the static
// table and must not be deleted.
const ScoreReader* findScoreReader(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const ScoreReader& reader : scoreReaders())
        for (const std::string& ending : reader.endings)
            if (lower.size() >= ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0)
                return &reader;
    return nullptr;
}
