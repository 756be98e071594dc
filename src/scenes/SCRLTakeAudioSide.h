// The score game's audio-thread callbacks as they record: the sequencer's
// end of playback and loop pass, and the evaluator's per-note reports, all
// into the take hand-over for the main-thread tick. The scene forwards its
// VLSynthListener and TGX_EvaluationListener operations here.
//
// Threads: every operation runs on the audio thread, inside the sequencer's
// pass (playbackFinished, loopWrapped) or the evaluator's frame work (the
// reports). None allocates, locks, waits or prints; the only player calls
// are clearLiveEvents and currentBeat, which act at once inside the pass,
// and the only evaluator call is reset, two atomic stores.
#pragma once

#include "SCRLTakeHandOver.h"
#include "TGX_Evaluator.h"
#include "VLSynthListener.h"

class VLAudioEngine;
class VLSynthPlayer;

namespace scrl {

class TakeAudioSide : public VLSynthListener, public TGX_EvaluationListener {
public:
    // engine: where the results come from (null: an end of take without
    // results); player: whose live events a loop pass clears and whose
    // playback names the take that ended (null: none, take 0).
    TakeAudioSide(TakeHandOver& handOver, VLAudioEngine* engine, VLSynthPlayer* player)
        : handOver_(handOver), engine_(engine), player_(player)
    {
    }

    // The take's results, read into the storage the evaluator reserved with
    // the lesson, copied into the hand-over with the number of the take
    // that ended.
    void playbackFinished() override;
    // The player is back at the loop's start: count-in clicks and lead-in
    // notes still queued would sound inside the loop, and go; the evaluator
    // restarts at the player's beat (notes it was judging belong to the pass
    // that ended); the tick is told, to bring the cursor back.
    void loopWrapped() override;

    void noteStarted(int noteId, int pitch) override { handOver_.noteStarted(noteId, pitch); }
    void onsetResult(int noteId, int result) override { handOver_.onsetResult(noteId, result); }
    void pitchResult(double, int noteId, bool correct) override { handOver_.pitchResult(noteId, correct); }
    // Nothing on the main thread uses it, so it takes no room in the queue.
    void timingResult(int, double, double) override {}

private:
    TakeHandOver& handOver_;
    VLAudioEngine* engine_;
    VLSynthPlayer* player_;
};

} // namespace scrl
