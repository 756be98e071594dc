#include "SCRLTakeAudioSide.h"

#include "VLAudioEngine.h"
#include "VLSynthPlayer.h"

namespace scrl {

void TakeAudioSide::playbackFinished()
{
    // The playback that ended names its take (the player is inside its pass).
    const uint32_t take = player_ ? player_->playingTake() : 0;
    if (!engine_) {
        handOver_.endOfTake(nullptr, 0, take);
        return;
    }
    const std::vector<NoteResult>& results = engine_->readEvaluationResults();
    handOver_.endOfTake(results.data(), results.size(), take);
}

void TakeAudioSide::noteStarted(int noteId, int pitch)
{
    // The evaluator reports after the player's pass in the same block: the
    // player's take is the one that judges the note.
    handOver_.noteStarted(noteId, pitch, player_ ? player_->playingTake() : 0);
}

void TakeAudioSide::loopWrapped()
{
    if (player_)
        player_->clearLiveEvents();
    handOver_.loopWrapped();
}

} // namespace scrl
