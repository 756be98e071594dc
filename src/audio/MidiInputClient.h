#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class RtMidiIn;

// Receiver of MIDI note events; the audio engine implements it to play the
// notes on the synthesizer.
class VLMidiListener {
public:
    VLMidiListener() = default;
    virtual ~VLMidiListener() = default;
    // A note-on (on = true, velocity passed on unchanged, 0 included) or a
    // note-off (on = false); channel 0..15.
    virtual void noteEvent(int channel, int note, int velocity, bool on) = 0;
    // Any other message: up to four bytes packed as
    // b0 << 12 | b1 << 8 | b2 << 4 | b3.
    virtual void otherMessage(int packedMessage) = 0;
};

// Receives MIDI from the first input port through RtMidi (the ALSA sequencer
// on Linux) and passes the messages to a VLMidiListener.
//
// Threads: getInstance, open, reopen, setListener and portNames run on the
// main thread; handleMessage runs on RtMidi's input thread (through
// midiInputCallback), so the listener is called there.
class MidiInputClient {
public:
    // The process's client, created (and opened) on first use.
    static MidiInputClient* getInstance();

    MidiInputClient();
    ~MidiInputClient();
    MidiInputClient(const MidiInputClient&) = delete;
    MidiInputClient& operator=(const MidiInputClient&) = delete;

    // Creates a fresh RtMidi client and opens port 0. False when there is no
    // port, or no MIDI system at all (reported in one line; the client then
    // stays closed and the program carries on without MIDI).
    bool open();
    // Closes the port and opens the given one; false when that fails.
    bool reopen(int port);
    // Stores the listener and installs the input callback.
    void setListener(VLMidiListener* listener);
    // Names of all input ports; empty when no port is open or RtMidi fails.
    std::vector<std::string> portNames() const;

    // Parses one message and calls the listener (none: nothing happens).
    void handleMessage(const std::vector<unsigned char>& message);
    void handleMessage(const unsigned char* bytes, size_t count);

    bool isOpen() const { return isOpen_; }
    VLMidiListener* listener() const { return midiListener_.load(std::memory_order_acquire); }

private:
    bool isOpen_ = false;
    std::atomic<VLMidiListener*> midiListener_{nullptr};
    std::unique_ptr<RtMidiIn> midiIn_;
};

// RtMidi's input callback: passes the bytes to the client given as user data.
void midiInputCallback(double timeStamp, std::vector<unsigned char>* message, void* userData);
