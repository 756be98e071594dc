// Adapters through which the audio engine connects the evaluator to the
// sequencer's tempo and to the audio code's trace log. Header-only: the
// analysis library itself does not depend on the audio library; whoever
// includes this links both.
#pragma once

#include "TGX_Evaluator.h"
#include "VLAudioLog.h"
#include "VLSynthPlayer.h"

// The sequencer's tempo in force (beats per second, factor included). Read on
// the audio thread during the engine's block work, which the sequencer allows.
class TGX_PlayerTempo : public TGX_TempoProvider {
 public:
  explicit TGX_PlayerTempo(const VLSynthPlayer& player) : player_(player) {}
  double tempoInForce() const override { return player_.tempo(); }

 private:
  const VLSynthPlayer& player_;
};

// The evaluator's trace lines into the shared audio log (off by default).
class TGX_AudioLogSink : public TGX_TraceSink {
 public:
  bool traceEnabled() const override { return VLAudioLog::shared().enabled(); }
  void traceLine(const char* line) override { VLAudioLog::shared().write("%s", line); }
};
