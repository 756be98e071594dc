#pragma once

#include <cstdint>
#include <type_traits>

// Message types of VLMessage::type.
enum VLMessageType : int32_t {
    kVLMessageEmpty = -1,          // the synthesizer's pending slot holds nothing
    kVLMessageNoteOn = 1,          // noteOnInstrument(instrument, pitch, velocity, track)
    kVLMessageNoteOff = 2,         // noteOffInstrument(instrument, pitch, track)
    kVLMessagePlayNote = 3,        // playNoteInstrument(instrument, pitch, velocity, lengthSeconds, track)
    kVLMessageSelectInstrument = 4,
    kVLMessageHoldOn = 8,
    kVLMessageHoldOff = 9,
    kVLMessageAllNotesOff = 16,
};

// One synthesizer event. The sequencer keeps its score events in this form,
// and the synthesizer's timed queue carries them, so it is a plain record that
// copies bit for bit. Fields the constructor leaves "unset" are zeroed here so
// that a half-filled message never carries garbage.
struct VLMessage {
    int32_t id = 0;              // caller's identifier, not interpreted
    int32_t type = 0;            // VLMessageType
    double time = 0.0;           // due time in seconds on the synthesizer clock
    double beat = 0.0;           // position in beats
    double lengthBeats = 0.0;    // duration in beats
    double lengthSeconds = 0.0;  // duration in seconds
    int32_t instrument = 0;      // index in the synthesizer's instrument list
    int32_t pitch = -1;          // note from C0 = 0 (MIDI note - 12), a slice number on the
                                 // metronome and percussion banks; 0 carries no note
    int32_t track = 0;           // score track 0..4, also the tag of the voices started
    int32_t velocity = 0;        // 0..127
    int32_t meterNumerator = 4;
    int32_t meterDenominator = 4;
    double meterMark = 0.0;
    float tempo = 0.0f;          // beats per second; above 0 changes the tempo

    // A note with a duration (type 3) at startBeat lasting length beats; the
    // length in seconds starts equal to it (the player rewrites it for the
    // tempo). Every other field keeps its value.
    void setTimedNote(int32_t notePitch, int32_t noteInstrument, double startBeat, double length,
                      int32_t noteVelocity)
    {
        type = kVLMessagePlayNote;
        pitch = notePitch;
        instrument = noteInstrument;
        beat = startBeat;
        lengthBeats = length;
        lengthSeconds = length;
        velocity = noteVelocity;
    }
};

static_assert(std::is_trivially_copyable_v<VLMessage>, "VLMessage travels through a byte queue");
