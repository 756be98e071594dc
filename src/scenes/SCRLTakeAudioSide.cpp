#include "SCRLTakeAudioSide.h"

#include "VLAudioEngine.h"
#include "VLSynthPlayer.h"

namespace scrl {

void TakeAudioSide::playbackFinished()
{
    if (!engine_) {
        handOver_.endOfTake(nullptr, 0);
        return;
    }
    const std::vector<NoteResult>& results = engine_->readEvaluationResults();
    handOver_.endOfTake(results.data(), results.size());
}

void TakeAudioSide::loopWrapped()
{
    if (player_)
        player_->clearLiveEvents();
    handOver_.loopWrapped();
}

} // namespace scrl
