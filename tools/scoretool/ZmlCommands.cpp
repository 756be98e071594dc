// The zml reader of scoretool: reads a zml score and builds what the score
// game builds from it, the layout of the assessed selection and the track
// set of everything it plays (every part, rests included, swung when the
// score asks for swing).

#include <string>

#include "ScoreLayout.h"
#include "ScoreReaders.h"
#include "ScoreTracks.h"
#include "zmlscore.h"

bool loadZmlScore(const std::string& path, const ScoreSelection& selection, ScoreLayout& layout,
                  ScoreTrackSet& tracks, std::string& error) {
    zmlscore score;
    score.setTrace(false);
    if (!score.load(path)) {
        error = score.lastError();
        return false;
    }
    ScoreTrackSet assessedTracks;
    score.buildLayoutAndTracks(layout, assessedTracks, selection.part, selection.staff, selection.voice, true);
    ScoreLayout played;
    score.buildLayoutAndTracks(played, tracks, -1, -1, -1, true);
    if (played.swing) applySwing(tracks);
    return true;
}
