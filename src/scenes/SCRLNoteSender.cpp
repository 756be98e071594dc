/*
 * Turns each note into a synthesizer command and pushes it on one queue, returning the push's own
 * answer.
 */
#include "SCRLNoteSender.h"

// A null synthesizer leaves m_queue null, which playNote and noteOn answer with false.
SCRLNoteSender::SCRLNoteSender(VLSynth* synth) : m_queue(synth ? synth->openCommandQueue() : nullptr) {}

SCRLNoteSender& SCRLNoteSender::shared()
{
    static SCRLNoteSender sender(VLSynth::getInstance());
    return sender;
}

bool SCRLNoteSender::playNote(int instrument, int pitch, int velocity, double seconds, int tag)
{
    if (!m_queue)
        return false;
    return m_queue->push(VLSynthCommand::playNote(instrument, pitch, velocity, seconds, tag));
}

bool SCRLNoteSender::noteOn(int pitch, int velocity, int tag)
{
    if (!m_queue)
        return false;
    return m_queue->push(VLSynthCommand::noteOn(VLSynthCommand::kCurrentInstrument, pitch, velocity, tag));
}
