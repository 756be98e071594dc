#pragma once
// Notes the scenes start at once from the main thread (slider previews,
// the tonic chord, the end-of-take star arpeggio): each goes to the
// synthesizer as a command on one command queue that the main thread owns,
// carried out at the start of the next audio block. The synthesizer has only a few such queues, so the
// scenes share one: shared() opens it on the process's synthesizer on
// first use. A full queue drops the note.
//
// Threads: main thread only.

#include "VLSynth.h"

class SCRLNoteSender {
public:
    // Opens a queue on the synthesizer; without a free one every note is
    // dropped.
    explicit SCRLNoteSender(VLSynth* synth);
    // Sends on a queue opened elsewhere (null drops every note).
    explicit SCRLNoteSender(VLSynthCommandQueue* queue) : m_queue(queue) {}

    // The scenes' sender on the process's synthesizer.
    static SCRLNoteSender& shared();

    // Queues instrument's pitch at velocity for the given seconds; tag is
    // the small number the synthesizer passes on with the note. False when
    // the note was dropped.
    bool playNote(int instrument, int pitch, int velocity, double seconds, int tag);
    // Starts pitch at velocity on the synthesizer's current instrument (no
    // length: the instrument's own decay ends it). False when dropped.
    bool noteOn(int pitch, int velocity, int tag);

    bool hasQueue() const { return m_queue != nullptr; }

private:
    VLSynthCommandQueue* m_queue = nullptr;
};
