#pragma once

#include "VLMessage.h"
#include "VLSpscQueue.h"
#include "VLSynth.h"
#include "VLSynthListener.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class VLInstrument;

// The sequencer: plays a list of score events, timed in beats, through the
// synthesizer at a tempo, with a loop region, seeks, pause, stop, per-track
// volumes and live events, and reports the end of playback and each pass of
// the loop to a VLSynthListener.
//
// Time: one beat-to-sample mapping serves for everything. The tempo in force
// at a beat is the tempo of the last event at or before it that carries one
// (the base tempo before the first), times the tempo factor; the sample of a
// beat is the integral of sampleRate / tempo from beat 0, rounded up to a
// whole sample. Dispatch, seeks, loop passes, the recording position
// (samplePosition) and the length of a take (totalSamples) all use it, so a
// beat always lands on the same sample whatever the path taken to it. The
// synthesizer's clock plus a signed base gives the position in samples; the
// base lets the position run below zero (a count-in before the first beat)
// while the synthesizer's clock stays non-negative.
//
// Every event sounds on its own sample: the pass for a stretch of a block
// posts each event (score or live) whose sample lies inside the stretch,
// stamped with that sample's time, and the synthesizer starts it there,
// inside the block. Clicks, notes, the count-in and tempo changes are
// therefore in time to the sample whatever the block size; only the
// controls wait for a block's start. Nothing is posted ahead of its
// stretch, so a control at a block's start (which empties the
// synthesizer's queue) never finds an event of a later block handed over.
//
// Loop: while it plays, the pass posts nothing at or after the loop's end,
// and the loop goes round at the end's own sample, inside the block: the
// pass for a block covers its frames only up to the end (process returns
// how many), the caller renders those, and the pass for the rest finds the
// position on the end and goes on at the loop's start: the position moves
// back by the loop's length, the events due from the loop's start on are
// posted (they sound from that very sample), and the listener is told. So
// every pass lasts the loop's length to the sample whatever the block size.
// The synthesizer's clock runs on, so the notes begun inside the loop end as
// their lengths and releases make them. Controls are taken once a block, by
// its first pass: a control sent during the block that reaches the end (the
// loop cleared, say) is carried out once the loop has gone round, whether it
// came before or after the end; when that block ends right on the end, the
// next block goes round first and then takes its controls. One carried out
// before that block is in force when the end comes. So a loop of any
// length, one that divides the block too, takes each control at the next
// block. A position beyond the loop's end that playing did not
// reach (a seek there, a loop set behind it) goes on at the loop's start
// itself. Paused or stopped, the loop does nothing.
//
// Count-in: shiftReferenceBeat moves the position back before the point
// where playback is to resume. Until the next seek or stop, beats before that
// resume point are mapped at the single tempo in force at it, so count-in
// clicks and lead-in notes (live events) are evenly spaced at the tempo the
// music resumes in, whatever tempo changes the score makes before it.
//
// Threads:
// - Audio thread: process (drains the control commands, then schedules due
//   events and calls the listener) and renderStereo, in that order, for
//   each stretch of a block process gives (the whole block, or its frames
//   up to a loop's end and then the rest). Allocation-free, lock-free;
//   trace lines go to VLAudioLog.
// - Main thread (one thread): every other call. Controls (play, pause, stop,
//   seek, shiftReferenceBeat, tempo, loop, offset, live events) travel as
//   commands through a single-producer queue and take effect at the start of
//   the next block. Event-list edits go to a main-thread copy that is
//   published whole (built aside, swapped in by the audio thread, the old
//   list handed back to be freed here) before the next control command or on
//   commitEvents. Queries read what the audio thread publishes after each
//   pass, or the outcome of a control not yet carried out.
// - When the queue is full because no block drains it (no audio stream
//   runs), the main thread carries the queued controls out itself, so a
//   control never blocks and the queue never holds more than it can. The
//   pass and the render take a gate (busy) without waiting and skip their
//   block in the rare case that the main thread holds it.
// - The audio thread outside the pass (the audio engine's own block work)
//   reads blockState: what its own pass left for the rest of the block. The
//   other queries are the main thread's view, which may already show a
//   control sent during the block and not yet carried out.
// - Inside the pass (from the listener): queries, clearLiveEvents and
//   addLiveEvent act on the audio thread's state at once; seek, stop, play,
//   pause, shiftReferenceBeat, the loop and seekAfterLiveEvents are carried
//   out at the end of the pass. Event-list edits and the tempo and offset
//   setters are main-thread calls and do nothing there. Nothing waits there.
// - Set-up, while no block is being rendered: the constructor, getInstance,
//   addInstrument, addSamplerInstrument, clearInstruments, the destructor.
class VLSynthPlayer {
public:
    static constexpr int kTrackCount = 5;
    // Tempos (after the factor) that setTempo accepts, in beats per second.
    static constexpr double kMinTempo = 0.1;
    static constexpr double kMaxTempo = 32.0;
    // Live events held at once; more are dropped (no allocation on the audio thread).
    static constexpr int kLiveEventCapacity = 512;
    // Margin added to the length of a take: the largest block the audio
    // stream delivers, so the recording buffer never has to grow mid-take.
    static constexpr int kTakeMarginFrames = 4096;

    // The process's player over VLSynth::getInstance, created on first use.
    static VLSynthPlayer* getInstance();

    // A player driving synth (which it does not own). It clears the
    // synthesizer's clock auto-advance: from then on only the player moves it.
    explicit VLSynthPlayer(VLSynth* synth);
    ~VLSynthPlayer();
    VLSynthPlayer(const VLSynthPlayer&) = delete;
    VLSynthPlayer& operator=(const VLSynthPlayer&) = delete;

    VLSynth* synth() const { return synth_; }
    void setListener(VLSynthListener* listener) { listener_.store(listener, std::memory_order_release); }

    // Instruments (set-up).
    int addInstrument(VLInstrument* instrument);
    int addSamplerInstrument(const int16_t* data, int length);  // stereo samples, copied
    void clearInstruments();

    // Event list (main thread).
    void insertEvent(VLMessage message, int track);
    // The same as insertEvent for each message in order (each keeping its
    // own track), in one pass: n log n instead of one shift per event.
    void insertEvents(const std::vector<VLMessage>& messages);
    void setEvents(const std::vector<VLMessage>& events);
    void clearEvents();  // empties the live events too
    void commitEvents();  // publishes pending edits now
    int eventCount() const;
    // The event list as edited on the main thread (published or not).
    const std::vector<VLMessage>& events() const { return events_; }

    // Live events: played by beat beside the score events, in the order added.
    void addLiveEvent(VLMessage message);
    void clearLiveEvents();
    void seekAfterLiveEvents();

    // Main thread: how many controls sent so far put the player on a beat
    // of their own (seek, stop, shiftReferenceBeat, restoreTempo,
    // seekAfterLiveEvents with live events queued). A loop going round is
    // none, nor is a tempo change, which keeps the beat: a beat read with
    // the same count as an earlier one was reached by playing from it.
    uint32_t controlMoves() const { return controlMoves_; }

    // Transport. take: a number the caller gives the playback this starts
    // (0 by default); the listener reads it with playingTake.
    void play(uint32_t take = 0);
    void stop();
    void pause();
    bool isStopped() const;
    void seek(double beat);
    void seekToTime(double seconds);
    void shiftReferenceBeat(double beats);  // the current beat moves back by beats

    // Tempo. setTempo sets the base tempo, accepted when 0.1 <= factor x bps
    // <= 32, applies the factor last set and keeps the current beat.
    void setTempo(double beatsPerSecond);
    void changeTempo(double beatsPerSecond, double beat);  // as an event at beat would
    void restoreTempo();
    void setBaseTempo(double beatsPerSecond);
    void setTempoFactor(double factor);  // applied by the next setTempo or restoreTempo
    double tempo() const;  // in force at the current beat, factor included
    double baseTempo() const { return baseTempo_; }
    double tempoFactor() const { return appliedFactor_; }

    // Loop and offset.
    void setLoop(double startBeat, double endBeat);
    void clearLoop();
    void setTimeOffset(double seconds);
    void setTimeOffsetFloat(float seconds) { setTimeOffset(seconds); }
    float timeOffset() const { return static_cast<float>(timeOffset_); }

    // Main thread: told when a control may have changed totalSamples.
    void setTakeLengthListener(VLTakeLengthListener* listener) { takeLengthListener_ = listener; }
    VLTakeLengthListener* takeLengthListener() const { return takeLengthListener_; }

    // Rendering switch: waits for the block in progress (not from inside it).
    // While it is off, no pass, render or cut touches the synthesizer: the
    // main thread may set it up (add instruments) meanwhile.
    void setRenderEnabled(bool on);
    bool renderEnabled() const { return renderEnabled_.load(std::memory_order_acquire); }

    // Time relations (t in seconds on the synthesizer clock).
    double currentBeat() const;
    double currentBeatWithOffset() const;
    double beatAtTime(double t) const;
    double timeAtBeat(double beat) const;
    int samplePosition() const;  // the recording position
    double endTime() const;      // seconds from beat 0 to the end beat
    double endBeat() const;
    int totalSamples() const;    // length of a take: sample of the end beat plus a block

    // The beat-to-sample mapping of the published event list and tempo.
    int64_t sampleOfBeat(double beat) const;
    double beatOfSample(int64_t sample) const;

    // Navigation over the event list from the current position. The next
    // and the previous event are those whose start a seek would put after
    // and before the position: from an event's own start they are its
    // neighbours, never the event itself. When there is none, the beat whose
    // seek lands on the position itself, so that a seek there leaves the
    // player where it is (with a time offset that is not the current beat,
    // which a seek would move by the offset once more).
    double nextEventBeat() const;
    double previousEventBeat() const;
    VLMessage nextEventExcluding(int instrument) const;
    VLMessage nextNoteExcluding(int instrument) const;
    double nextNoteBeat(int instrument) const;
    // Where the music's last sound ends: the latest end (start plus length)
    // of the events with a pitch above 0 on another instrument than the one
    // given (clicks left out); below 0 when there is none.
    double lastNoteEndBeat(int instrument) const;
    int currentIndex() const;

    // Volumes.
    void setTrackVolume(int track, float volume);
    float trackVolume(int track) const;
    void setMasterGain(float gain);
    void setInstrumentVolume(int instrument, float volume);
    void setInstrumentEnabled(int instrument, bool enabled);
    int instrumentCount() const { return synth_->instrumentCount(); }

    // Audio thread. The pass for the next `frames` frames of a block; returns
    // how many of them it covers (at least 1): all of them, or, when a
    // playing loop's end falls inside them, those up to the end. The caller
    // renders (and records, evaluates) that many, then runs a pass for the
    // rest; the one that finds the position on the end goes on at the
    // loop's start. Called with the rest of the block each time: a pass
    // given all the frames it covers ends the block.
    int process(int frames);
    // The passes and renders of a block, for a caller with nothing else to
    // do per stretch (tests, tools): process and renderStereo over the
    // stretches process gives. out holds 2 x frames values, added to.
    void playBlock(int frames, float* out);
    // Silences the synthesizer at once (VLSynth::cutAllSound), for audio
    // that went quiet without the sequencer's pass: whatever it had sounding
    // or waiting stays silent when the blocks come back. False when the main
    // thread holds the gate (carrying out queued controls) or rendering is
    // off (set-up in progress): nothing was done, to be tried again in the
    // next block.
    bool cutSound();
    void renderStereo(int frames, float* out);
    void renderMixMono(int frames, float* out);

    // Audio thread, inside the pass (the listener): the number given to the
    // play that started the playback in progress, or the one just finished.
    // It arrives with the play command itself, so an end reported before a
    // later play is carried out still names the playback that ended.
    uint32_t playingTake() const { return take_; }

    // What the last pass (process) left for the rest of its block, read on
    // the audio thread between process and the render: the state the block
    // is played, recorded and evaluated with.
    struct BlockState {
        bool playing = false;   // false too when the pass was skipped
        int64_t position = 0;   // recording position at the start of the block
        double beat = 0.0;      // beat at the start of the block
        double tempo = 0.0;     // beats per second in force there, factor included
        uint32_t moves = 0;     // times a control set the position (seek, stop, shift, tempo...)
    };
    const BlockState& blockState() const { return block_; }

    // Diagnostics, to the audio log (main thread).
    void printSummary() const;
    void printEvents() const;

    // Meter of the last dispatched event that changed it (audio-thread state,
    // published after each pass).
    int meterNumerator() const { return meterNumerator_.load(std::memory_order_relaxed); }
    int meterDenominator() const { return meterDenominator_.load(std::memory_order_relaxed); }

    // A beat-to-seconds map over the tempo changes of an event list.
    struct TempoPoint {
        double beat;
        double bps;      // as written in the event, factor not included
        double seconds;  // from the first point to this one, factor not included
    };
    struct EventList {
        std::vector<VLMessage> events;
        std::vector<TempoPoint> tempos;
        double endBeat = 0.0;
    };

private:
    struct Command {
        enum Kind : int32_t {
            kPlay,
            kPause,
            kStop,
            kSeek,            // a: beat
            kShift,           // a: beats back
            kSetTempo,        // a: base tempo, b: factor
            kRestoreTempo,    // a: base tempo, b: factor
            kSetLoop,         // a, b: loop start and end
            kClearLoop,
            kSetOffset,       // a: seconds
            kSwapEvents,      // list
            kAddLive,         // message
            kClearLive,
            kSeekAfterLive,
        };
        Kind kind = kPlay;
        uint32_t sequence = 0;
        uint32_t take = 0;  // kPlay
        double a = 0.0;
        double b = 0.0;
        EventList* list = nullptr;
        VLMessage message;
    };
    using CommandQueue = VLSpscQueue<Command, 256>;
    using ListQueue = VLSpscQueue<EventList*, 256>;

    // Main thread.
    void send(Command command);
    bool drainHere();
    void notifyTakeLength();
    double mainCountIn() const;  // resume beat of the count-in in force, NaN when none
    double mainSecondsAt(double beat, double countIn) const;
    double mainBeatAt(double seconds, double countIn) const;
    void publishIfDirty();
    void reclaimLists();
    // Outcome of the command just sent: the position, the playing state and
    // the count-in it leaves (the one in force when not given).
    void expect(int64_t position, int playing);
    // onBeat: the beat the control puts the position on, when it gives one
    // (a seek without a time offset, a shift, a tempo change keeping the
    // beat); NaN: the beat the position reads.
    void expect(int64_t position, int playing, double countIn, double onBeat = std::numeric_limits<double>::quiet_NaN());
    bool expectationPending() const;
    int expectedPlaying() const;  // -1 when no control is pending or it leaves playing as it is
    int64_t seekPosition(double beat) const;
    // The position a seek to the beat lands on, and the beat whose seek
    // lands on the position.
    int64_t landingOf(double beat) const;
    double beatLandingAt(int64_t position) const;
    int indexForQueries() const;
    VLMessage nextExcluding(int instrument, bool notesOnly) const;
    bool inPass() const;
    // The rendering switch read inside a pass (see setRenderEnabled).
    bool renderingInPass() const;
    const EventList& mainList() const;

    // Audio thread.
    void execute(const Command& command);
    // Carries out the controls queued; true when there were any (the last
    // one's sequence in last).
    bool takeControls(uint32_t& last);
    // The scheduling of a pass, and again after the controls the listener
    // made in it; returns the frames the pass covers.
    int runPasses(int frames);
    // Posts the events due inside the next `frames` frames (up to a loop's
    // end, where the loop goes round) and returns how many frames that is.
    int schedule(int frames);
    // A block starting on the loop's end that the block before reached:
    // the loop goes round (its events on the end's sample posted first).
    void goRoundAtEnd();
    // Posts, in time order, the score events whose beat lies before
    // limitBeat and whose sample before limitSample, and (withLive) the
    // live events whose sample lies before limitSample.
    void dispatchDue(double limitBeat, int64_t limitSample, bool withLive);
    void postEvent(const VLMessage& event);
    // The position an event at the beat sounds at (the time offset taken off).
    int64_t soundSample(double beat) const;
    int64_t loopEndSample() const;
    bool loopPlaying() const;
    // A playing loop whose end the position has reached goes on at its
    // start; true when it did.
    bool wrapLoop();
    // The frames the pass covers of the next `frames`: all of them, unless
    // a playing loop's end falls inside them or on their end; then those up
    // to the end (toLoopEnd set).
    int stretchFrames(int frames, bool& toLoopEnd) const;
    void stopNow();
    void pauseNow();
    void seekNow(double beat);
    void setPosition(int64_t position);
    // Puts the position on a beat given exactly: until the position moves,
    // the current beat is that beat, not the one its whole sample reads
    // (up to a sample later), so a count-in and its clicks stand on the
    // beats they were counted from.
    void place(int64_t position, double beat);
    double positionBeat() const;
    void restoreTempoNow();
    void swapEvents(EventList* list);
    int64_t position() const;
    double postTime(double beat) const;  // synthesizer seconds of a beat
    void publish();
    double secondsAt(double beat) const;  // the map in force, count-in included
    double beatAt(double seconds) const;
    double tempoAtBeat(double beat) const;

    static EventList* buildList(const std::vector<VLMessage>& events, double endBeat);
    static double secondsOf(const EventList& list, double base, double factor, double beat);
    static double beatOfSeconds(const EventList& list, double base, double factor, double seconds);
    static double tempoAt(const EventList& list, double base, double factor, double beat);
    // The same maps with a count-in: beats before its resume point countIn
    // (NaN: no count-in) at the tempo in force there.
    static double secondsOf(const EventList& list, double base, double factor, double countIn, double beat);
    static double beatOfSeconds(const EventList& list, double base, double factor, double countIn, double seconds);
    static double tempoAt(const EventList& list, double base, double factor, double countIn, double beat);

    VLSynth* synth_;
    std::atomic<VLSynthListener*> listener_{nullptr};
    std::atomic<bool> renderEnabled_{false};
    std::atomic<bool> busy_{false};
    std::atomic<float> trackVolumes_[kTrackCount];
    VLSynthCommandQueue* synthCommands_ = nullptr;  // opened on first use (main thread)
    VLTakeLengthListener* takeLengthListener_ = nullptr;  // main thread

    // Main-thread state.
    std::vector<VLMessage> events_;
    double endBeat_ = 0.0;
    bool dirty_ = false;
    double baseTempo_ = 2.0;
    double pendingFactor_ = 1.0;
    double appliedFactor_ = 1.0;
    double timeOffset_ = 0.0;
    std::vector<VLMessage> liveMirror_;  // live events added since the last clear
    mutable std::unique_ptr<EventList> mainMap_;  // events_ as a list, for main-thread mapping
    mutable bool mapDirty_ = true;
    uint32_t sequence_ = 0;
    uint32_t controlMoves_ = 0;
    // Outcome of the last control sent, until the audio thread has carried it out.
    std::atomic<uint32_t> expectSequence_{0};
    std::atomic<double> expectBeat_{0.0};
    std::atomic<int64_t> expectPosition_{0};
    std::atomic<double> expectTempo_{2.0};
    std::atomic<int> expectPlaying_{-1};  // -1 unknown, else 0 or 1
    double expectCountIn_;  // the count-in the controls sent leave (main thread)
    int outstandingLists_ = 0;
    CommandQueue commands_;
    ListQueue retired_;

    // Audio-thread state.
    EventList* list_;
    int32_t index_ = 0;
    bool playing_ = false;
    uint32_t take_ = 0;  // of the play that started the playback
    bool looping_ = false;
    double loopStart_ = 0.0;
    double loopEnd_ = 0.0;
    double base_ = 2.0;
    double factor_ = 1.0;
    double offset_ = 0.0;
    int64_t clockBase_ = 0;
    double countIn_;            // resume beat of the count-in in force, NaN when none
    bool skipped_ = false;      // the pass of this block did not run
    bool midBlock_ = false;          // the last pass stopped short of its block's end: the next one goes on in it
    bool endedOnLoopEnd_ = false;    // the last block ended right on a playing loop's end
    bool stretchToLoopEnd_ = false;  // the last schedule's stretch ends on the loop's end
    uint32_t moves_ = 0;
    // The beat the position was placed on (NaN: none), while it stands there.
    double placedBeat_;
    int64_t placedPosition_ = 0;
    uint32_t placedMoves_ = 0;
    // Where the last pass left the position, and moves_ then.
    int64_t passPosition_ = 0;
    uint32_t passMoves_ = 0;
    BlockState block_;
    double cursorBeat_;       // events before it (or at it, when inclusive) are done
    bool cursorInclusive_ = false;
    std::vector<VLMessage> live_;  // capacity kLiveEventCapacity
    Command deferred_[16];
    int deferredCount_ = 0;
    int32_t meterNumerator_a_ = 4;
    int32_t meterDenominator_a_ = 4;
    int32_t lastMeterNumerator_ = 4;
    int32_t lastMeterDenominator_ = 4;
    int32_t lastMeterMark_ = 0;

    // Published by the audio thread.
    std::atomic<double> pubBeat_{0.0};
    std::atomic<int64_t> pubPosition_{0};
    std::atomic<int32_t> pubIndex_{0};
    std::atomic<bool> pubPlaying_{false};
    std::atomic<double> pubTempo_{2.0};
    std::atomic<int32_t> pubLiveCount_{0};
    std::atomic<double> pubCountIn_;
    std::atomic<uint32_t> acknowledged_{0};
    std::atomic<int32_t> meterNumerator_{4};
    std::atomic<int32_t> meterDenominator_{4};
};
