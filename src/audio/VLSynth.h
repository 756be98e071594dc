#pragma once

#include "VLInstrument.h"
#include "VLMessage.h"
#include "VLSpscQueue.h"
#include "VLVoice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// An immediate command for the synthesizer from a thread other than the
// audio thread (main thread: the tuner's chord test, volumes, mutes, holds,
// the sequencer's stop/pause/seek; MIDI thread: note-ons). Commands are
// executed at the start of the next rendered block, in the order sent.
struct VLSynthCommand {
    enum Kind : int32_t {
        kNoteOn,            // noteOnInstrument(instrument, pitch, velocity, tag)
        kNoteOff,           // noteOffInstrument(instrument, pitch, tag)
        kPlayNote,          // playNoteInstrument(instrument, pitch, velocity, value seconds, tag)
        kAllNotesOff,       // allNotesOffInstrument(instrument), or allNotesOff for kAllInstruments
        kSelectInstrument,  // selectInstrument(instrument)
        kSetVolume,         // setInstrumentVolume(instrument, value)
        kSetMuted,          // setInstrumentMuted(instrument, value != 0)
        kSetHold,           // setHold(instrument)
        kClearHold,         // clearHold(instrument)
        kSetMasterGain,     // setMasterGain(value)
        kFlushMessages,     // flushMessages
        kSeek,              // seek(value seconds): flushes the timed queue and sets the clock
    };
    // Instrument values with a special meaning in a command.
    static constexpr int32_t kCurrentInstrument = -1;
    static constexpr int32_t kAllInstruments = -2;

    Kind kind = kFlushMessages;
    int32_t instrument = kCurrentInstrument;
    int32_t pitch = 0;
    int32_t velocity = 0;
    int32_t tag = 0;
    double value = 0.0;

    static VLSynthCommand noteOn(int instrument, int pitch, int velocity, int tag);
    static VLSynthCommand noteOff(int instrument, int pitch, int tag);
    static VLSynthCommand playNote(int instrument, int pitch, int velocity, double seconds, int tag);
    static VLSynthCommand allNotesOff(int instrument);
    static VLSynthCommand selectInstrument(int instrument);
    static VLSynthCommand setVolume(int instrument, float volume);
    static VLSynthCommand setMuted(int instrument, bool muted);
    static VLSynthCommand setHold(int instrument);
    static VLSynthCommand clearHold(int instrument);
    static VLSynthCommand setMasterGain(float gain);
    static VLSynthCommand flushMessages();
    static VLSynthCommand seek(double seconds);
};

// One producer thread's command queue: push from that thread only.
using VLSynthCommandQueue = VLSpscQueue<VLSynthCommand, 256>;

// The polyphonic sample synthesizer: a list of instruments, a fixed pool of
// voices, a sample clock and a queue of timed messages.
//
// Time: a timed message takes effect at its own sample, the first one whose
// clock time is at or after the message's time, inside the block that
// reaches it: render plays the voices up to that sample, carries the
// message out and plays on from there. So a note posted for a time inside
// a block starts on that very sample, whatever the block size (at a desktop
// server's 1024-frame period a block is 23 ms, which a beat would wander
// by). A message whose time has passed takes effect at the start of the
// next block, as do the immediate commands of other threads.
//
// Threads:
// - Audio thread: render (which first drains the command queues, then
//   executes the timed messages that have fallen due), postMessage and the
//   post... builders, flushMessages, seek, advanceClock, the direct note
//   operations and the instrument setters. The timed queue has exactly one
//   producer and one consumer, both here: a message not yet due blocks the
//   ones behind it, so nothing else may post to it.
// - Any other thread: only through its own command queue (openCommandQueue,
//   one per producer thread), drained at the start of each block.
//   sampleClock and currentTime may be read from any thread.
// - Set-up, while no render call is running (the audio engine's render
//   switch waits for the block in progress): the constructor, add_instrument,
//   clearInstruments, resetMessageQueue, openCommandQueue.
// render allocates nothing, takes no lock and prints nothing.
class VLSynth {
public:
    // Messages the timed queue holds.
    static constexpr int kQueueLength = 1024;
    // Command queues that producer threads may open.
    static constexpr int kMaxCommandQueues = 4;
    // Frames rendered per piece: stereo instruments hand out twice as many
    // values, which still fits every instrument's buffer.
    static constexpr int kRenderChunkFrames = VLInstrument::kMaxValuesPerCall / 2;

    VLSynth(int polyphony, int poolSize, int sampleRate);
    ~VLSynth();
    VLSynth(const VLSynth&) = delete;
    VLSynth& operator=(const VLSynth&) = delete;

    // The process's synthesizer: polyphony 64 with 96 voices at 44100 Hz.
    static VLSynth* getInstance();
    // Created on first use with a pool of min(n + 32, 1.5 n) voices.
    static VLSynth* getInstanceWithPolyphony(int polyphony);

    // Instruments.
    int add_instrument(VLInstrument* instrument);  // takes ownership; returns its index
    void clearInstruments();
    int instrumentCount() const { return static_cast<int>(instruments_.size()); }
    VLInstrument* instrument(int index) const;
    int currentInstrument() const { return currentInstrument_; }
    void selectInstrument(int n);
    void setInstrumentVolume(int instrument, float volume);
    void setInstrumentMuted(int instrument, bool muted);
    void setHold(int instrument);
    void clearHold(int instrument);
    void setHoldCurrent();
    void clearHoldCurrent();
    void setMasterGain(float gain);
    void printInstruments() const;

    // Direct note operations: true when a voice was started or released.
    bool noteOnInstrument(int instrument, int pitch, int velocity, int tag);
    bool noteOn(int pitch, int velocity, int tag);
    bool noteOffInstrument(int instrument, int pitch, int tag);
    bool noteOff(int pitch, int tag);
    bool playNoteInstrument(int instrument, int pitch, int velocity, double seconds, int tag);
    bool playNote(int pitch, int velocity, double seconds, int tag);
    bool allNotesOffInstrument(int instrument);
    bool allNotesOff();
    // Silence at once: every voice freed (no release tail), the timed
    // messages dropped, and of the commands waiting in the queues the note
    // starts dropped (the other commands, volumes and mutes, are carried
    // out). Audio thread.
    void cutAllSound();

    static float velocityGain(int velocity);

    // Timed messages (audio thread only).
    void postMessage(const VLMessage& message);  // a full queue drops it
    void postNoteOn(int instrument, int pitch, int velocity, int tag);
    void postNoteOff(int instrument, int pitch, int tag);
    void postPlayNote(int instrument, int pitch, int velocity, double seconds, int tag);
    void postNoteOnCurrent(int pitch, int velocity, int tag);
    void postNoteOffCurrent(int pitch, int tag);
    void postPlayNoteCurrent(int pitch, int velocity, double seconds, int tag);
    void postHoldOn(int instrument);
    void postHoldOff(int instrument);
    void postHoldOnCurrent();
    void postHoldOffCurrent();
    void postSelectInstrument(int instrument);
    void flushMessages();
    void resetMessageQueue();
    // Carries out the messages due at the sample being rendered (the block's
    // start outside render).
    void dispatchDueMessages();
    void handleMessage(const VLMessage& message);
    const VLMessage& pendingMessage() const { return pending_; }

    // Immediate commands from other threads.
    VLSynthCommandQueue* openCommandQueue();  // null when all are taken
    void drainCommands();
    void executeCommand(const VLSynthCommand& command);

    // Rendering and clock. render adds to out: frames values when mono,
    // frames x 2 interleaved values when stereo. Any frame count works.
    void render(int frames, float* out, bool stereo);
    void seek(double seconds);
    void advanceClock(int frames);
    int32_t sampleClock() const { return sampleClock_.load(std::memory_order_acquire); }
    double currentTime() const { return static_cast<double>(sampleClock()) / sampleRate_; }
    // Audio thread: the sample being rendered, the block's start plus the
    // frames of it already played (the block's start outside render). A
    // voice started by a message starts on this sample.
    int64_t renderClock() const { return static_cast<int64_t>(sampleClock()) + renderOffset_; }
    int32_t clockAfter(double seconds) const;
    int sampleRate() const { return sampleRate_; }
    bool clockAutoAdvance() const { return clockAutoAdvance_; }
    void setClockAutoAdvance(bool on) { clockAutoAdvance_ = on; }

    int activeVoiceCount() const { return activeCount_; }
    const VLVoice& voice(int index) const { return *voices_[index]; }  // index < activeVoiceCount
    int polyphony() const { return polyphony_; }
    int poolSize() const { return poolSize_; }
    void printVoices() const;

private:
    bool startVoice(VLInstrument* instrument, int pitch, int velocity, int tag);
    bool startVoiceFor(VLInstrument* instrument, int pitch, int velocity, double seconds, int tag);
    void makeRoomForVoice(VLInstrument* instrument, int pitch, int tag);
    VLVoice* findHeldVoice(VLInstrument* instrument, int pitch, int tag);
    void removeVoice(int index);
    void removeFinishedVoices();
    void renderVoices(int frames, float* out, bool stereo);
    bool takeNextMessage();
    // The first frame after `from`, and before `frames`, at which a message
    // of the given time falls due; frames when none does.
    int dueFrame(double time, int from, int frames) const;
    int resolveInstrument(int instrument) const;
    void emptyPending();

    std::vector<std::unique_ptr<VLInstrument>> instruments_;
    std::vector<VLVoice*> voices_;  // pool; first activeCount_ are sounding, in start order
    std::vector<std::unique_ptr<VLVoice>> voiceStore_;
    int32_t currentInstrument_ = 0;
    int32_t activeCount_ = 0;
    int32_t polyphony_ = 0;
    int32_t poolSize_ = 0;
    VLMessage pending_;
    void* queue_ = nullptr;  // PortMidi PmQueue of kQueueLength messages

    std::atomic<int32_t> sampleClock_{0};
    int32_t renderOffset_ = 0;  // frames of the block in render already played
    int32_t sampleRate_ = 44100;
    bool clockAutoAdvance_ = true;

    std::unique_ptr<VLSynthCommandQueue> commandQueues_[kMaxCommandQueues];
    std::atomic<int> commandQueuesOpen_{0};
};
