/*
 * Connects one RtMidi input port to a listener that receives decoded notes and packed other
 * messages. Opening builds the RtMidi object; bytes then arrive through midiInputCallback, whose
 * user data leads back to handleMessage. The listener pointer is atomic because the main thread
 * sets it while the input thread reads it. Opening and setting the listener may happen in either
 * order, as both install the callback.
 */
#include "MidiInputClient.h"

#include <RtMidi.h>

#include <cstdio>

MidiInputClient* MidiInputClient::getInstance()
{
    static MidiInputClient* client = new MidiInputClient();
    return client;
}

MidiInputClient::MidiInputClient()
{
    open();
}

MidiInputClient::~MidiInputClient()
{
    if (midiIn_) {
        // An exception leaving a destructor would end the program, so RtMidi errors stop here.
        try {
            midiIn_->cancelCallback();
            midiIn_->closePort();
        } catch (const RtMidiError&) {
        }
    }
}

bool MidiInputClient::open()
{
    if (midiIn_ && isOpen_) {
        try {
            midiIn_->closePort();
        } catch (const RtMidiError&) {
        }
    }
    isOpen_ = false;
    midiIn_.reset();
    try {
        midiIn_ = std::make_unique<RtMidiIn>(RtMidi::UNSPECIFIED, "RtMidi Input Client", 100);
        const unsigned count = midiIn_->getPortCount();
        std::printf("MIDI-IN count: %d\n", static_cast<int>(count));
        if (count == 0) {
            // The RtMidi object is kept here, unlike after an exception, so reopen can still try a
            // port later.
            std::printf("No MIDI device\n");
            return false;
        }
        midiIn_->openPort(0, "RtMidi Input");
        // RtMidi drops sysex, timing and active sensing by default; three times false lets them
        // through.
        midiIn_->ignoreTypes(false, false, false);
    } catch (const RtMidiError& e) {
        // No MIDI system (no ALSA sequencer, as on build machines): no MIDI.
        std::fprintf(stderr, "MIDI input unavailable: %s\n", e.getMessage().c_str());
        midiIn_.reset();
        return false;
    }
    isOpen_ = true;
    // A fresh RtMidi object has no callback, so a listener stored earlier needs it installed
    // again.
    if (listener())
        midiIn_->setCallback(midiInputCallback, this);
    return true;
}

bool MidiInputClient::reopen(int port)
{
    if (!midiIn_)
        return false;
    try {
        midiIn_->closePort();
        isOpen_ = false;
        midiIn_->openPort(static_cast<unsigned>(port), "RtMidi Input");
    } catch (const RtMidiError& e) {
        std::fprintf(stderr, "MIDI input port %d could not be opened: %s\n", port, e.getMessage().c_str());
        return false;
    }
    isOpen_ = midiIn_->isPortOpen();
    return isOpen_;
}

void MidiInputClient::setListener(VLMidiListener* listener)
{
    // Stored before the callback goes in, so its first call already finds the listener.
    midiListener_.store(listener, std::memory_order_release);
    if (!midiIn_)
        return;
    try {
        // RtMidi refuses a second callback while one is set, hence the cancel first.
        midiIn_->cancelCallback();
        midiIn_->setCallback(midiInputCallback, this);
    } catch (const RtMidiError& e) {
        std::fprintf(stderr, "MIDI input callback not installed: %s\n", e.getMessage().c_str());
    }
}

std::vector<std::string> MidiInputClient::portNames() const
{
    std::vector<std::string> names;
    if (!midiIn_ || !isOpen_)
        return names;
    try {
        const unsigned count = midiIn_->getPortCount();
        for (unsigned i = 0; i < count; ++i)
            names.push_back(midiIn_->getPortName(i));
    } catch (const RtMidiError&) {
        // A failure midway gives an empty list, not a partial one.
        names.clear();
    }
    return names;
}

void MidiInputClient::handleMessage(const std::vector<unsigned char>& message)
{
    handleMessage(message.data(), message.size());
}

void MidiInputClient::handleMessage(const unsigned char* bytes, size_t count)
{
    VLMidiListener* listener = midiListener_.load(std::memory_order_acquire);
    if (!listener || !bytes || count == 0)
        return;
    const int status = bytes[0];
    // Bytes a short message lacks count as 0.
    const int b1 = count > 1 ? bytes[1] : 0;
    const int b2 = count > 2 ? bytes[2] : 0;
    if (status >= 0x80 && status <= 0x8F) {
        listener->noteEvent(status & 15, b1, b2, false);
    } else if (status >= 0x90 && status <= 0x9F) {
        // For example, 0x93 60 100 gives channel 3, note 60, velocity 100.
        listener->noteEvent(status & 15, b1, b2, true);
    } else {
        const int b3 = count > 3 ? bytes[3] : 0;
        listener->otherMessage(status << 12 | b1 << 8 | b2 << 4 | b3);
    }
}

void midiInputCallback(double, std::vector<unsigned char>* message, void* userData)
{
    if (message && userData)
        static_cast<MidiInputClient*>(userData)->handleMessage(*message);
}
