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

void TakeAudioSide::loopWrapped()
{
    if (player_) {
        player_->clearLiveEvents();
        // The evaluator starts the pass afresh where the player went on,
        // as it does at a seek, from this very block.
        if (engine_)
            engine_->evaluator()->reset(player_->currentBeat());
    }
    handOver_.loopWrapped();
}

} // namespace scrl
