// The MusicXML reader of scoretool: reads and finalises a MusicXML score
// (.xml, .musicxml or a compressed .mxl) and builds what the score game
// builds from it, the layout of the assessed selection and the track set of
// every part (already swung when the score asks for swing).

#include <memory>
#include <string>

#include "MxlToLayout.h"
#include "MxlToTracks.h"
#include "ScoreLayout.h"
#include "ScoreReaders.h"
#include "ScoreTracks.h"
#include "VLMxlParser.h"

bool loadMusicXmlScore(const std::string& path, const ScoreSelection& selection, ScoreLayout& layout,
                       ScoreTrackSet& tracks, std::string& error) {
    VLMxlParser parser;
    std::unique_ptr<MxlScore> score(parser.parse(path.c_str()));
    if (!score) {
        error = parser.errorText.empty() ? "no score read" : parser.errorText;
        return false;
    }
    mxlBuildLayout(*score, layout, selection.part, selection.staff, selection.voice);
    tracks = mxlBuildTrackSet(*score);
    return true;
}
