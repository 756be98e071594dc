#pragma once

// Callbacks of the sequencer (VLSynthPlayer) to the lesson scene.
//
// Threads: both operations are called on the audio thread, inside the
// sequencer's scheduling pass (VLSynthPlayer::process). They must not block,
// print, touch files or allocate. Calls they make back into the player work
// there without waiting: clearLiveEvents, isStopped, currentBeat, endBeat and
// the other queries act on the audio thread's own state, and seek, stop,
// play, pause and the loop set from inside the pass take effect at its end
// (the events due at the new position still sound in the same block). Event
// edits and tempo changes are main-thread work: do them from the scene's tick. The player
// holds no lock while it calls out, so the engine's own audio-thread calls
// (reading the evaluation results) cannot deadlock against it.
class VLSynthListener {
public:
    virtual ~VLSynthListener() = default;

    // The last event has been dispatched, the current beat has passed the end
    // beat and the player has stopped itself (notes released, the timed queue
    // emptied, position 0). Called once per end of playback.
    virtual void playbackFinished() = 0;

    // A playing loop (looping on, its end after its start) came round: the
    // block that reached the loop's end has gone on at the loop's start, and
    // the player stands there now (currentBeat reads the beat in the loop
    // this block plays from). Called once a pass; nothing at or after the
    // loop's end was posted, and the events due from the loop's start on are
    // posted already. The listener only follows: it need not move the player.
    virtual void loopWrapped() = 0;
};

// Told by the sequencer, on the main thread, when a main-thread control may
// have changed the length of a take (VLSynthPlayer::totalSamples): a tempo,
// base tempo or tempo factor applied, an edited event list published, or
// playback about to start. The audio engine uses it to keep the recording
// buffer sized to the take. Called from inside the control, so it must not
// call back into the player's controls.
class VLTakeLengthListener {
public:
    virtual ~VLTakeLengthListener() = default;
    virtual void takeLengthChanged(int totalSamples) = 0;
};
