#pragma once

#include "MidiInputClient.h"
#include "RecordingBuffer.h"
#include "TGX_Evaluator.h"
#include "VLSynth.h"
#include "VLAudioStream.h"
#include "VLSynthListener.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class VLSynthPlayer;

// What one piece of a block was played, recorded and evaluated with: the
// sequencer's own audio-side position (at the start of the piece), beat and
// state, and how often a control had set its position by then.
struct VLAudioBlockInfo {
    int64_t position = 0;
    int frames = 0;
    double beat = 0.0;
    bool playing = false;
    bool recorded = false;  // the live input was written into the take
    uint32_t moves = 0;
};

// A diagnostics hook, called on the audio thread after every piece of a
// block (tests check the block loop with it). It must not block or allocate.
class VLAudioBlockObserver {
public:
    virtual ~VLAudioBlockObserver() = default;
    virtual void pieceProcessed(const VLAudioBlockInfo& info) = 0;
};

// The process's audio engine: does all per-block audio work (synthesizer,
// monitored input or replayed take, evaluator, classifier, recording, input
// level and jump detector, test tone) and is the main thread's façade for
// switching audio, the evaluator, the sequencer position and the recording.
//
// Threads:
// - Audio thread: process (through audioEngineStreamHandler, or the offline
//   driver) and, from the sequencer's listener that process calls,
//   readEvaluationResults and the getters of flags and levels (atomic
//   reads). Nothing else of the engine may be called there. None of these
//   allocates, prints or takes a lock it could wait on (the recording buffer
//   is only tried); the trace log and the FFT tables they use are made by
//   the constructor.
// - MIDI input thread: noteEvent and otherMessage; notes reach the
//   synthesizer through that thread's own command queue.
// - Main thread: everything else. Flags and scalars are atomics read by the
//   audio thread at the start of each piece; the sequencer takes its controls
//   through its own command queue, and the evaluator its set-up whole
//   (built aside on the main thread, taken by the audio thread).
// - getEvaluationResults: main thread while no block runs (it allocates).
// - Set-up (no block running): the constructors, getInstance, start.
class VLAudioEngine : public VLMidiListener {
public:
    // The largest piece of a host block processed at once; longer host
    // blocks are cut into pieces of at most this many frames. A piece ends
    // early where the sequencer's pass asks (in the block that reaches its
    // loop's end: at the end, where the loop goes round, and at the notes
    // due just before it), so that every piece is played, recorded and
    // evaluated from one position.
    static constexpr int kMaxPieceFrames = 4096;
    static constexpr int kReplayScratchFrames = 16384;
    static constexpr int kSampleRate = 44100;

    // The process's engine over the process's sequencer, created and started
    // on first use (stream initialised, not yet running). Never destroyed.
    static VLAudioEngine* getInstance();
    static VLAudioEngine* sharedInstance() { return getInstance(); }
    // Makes the process's engine ahead of its first use (on any thread), to
    // stay paused until a resume. Only an engine this call or a concurrent
    // first use creates is paused, as part of its creation: an engine
    // another thread has already resumed is left running.
    static VLAudioEngine* preparePaused();

    // An engine over player (not owned), with its own recording buffer; for
    // the offline driver, tests and benchmarks. It does not touch the stream.
    explicit VLAudioEngine(VLSynthPlayer* player);
    ~VLAudioEngine() override;
    VLAudioEngine(const VLAudioEngine&) = delete;
    VLAudioEngine& operator=(const VLAudioEngine&) = delete;

    // Initialises the stream with suggestedLatency and registers this engine's
    // block handler; the first value is not used. Returns false when the
    // stream could not be initialised (the engine still works offline).
    bool start(float unused, float suggestedLatency);

    // Switching audio (main thread). A stream that could not start leaves
    // the engine not running, with why in streamFault and the audio
    // system's answer in streamFailure; every later resume tries again. A
    // stream that was lost counts as not running: switching it on opens it
    // afresh, on whatever host runs by then.
    // setStreamRunning(true) waits for the stream's start (at most
    // kAudioStreamOpenWait); switching off also calls off a start under way.
    bool setStreamRunning(bool on);  // returns the state now in force
    // The same without waiting, for a window's loop: resume's pause off at
    // once, and the stream's start begun when it does not run (or was
    // lost). streamOpening answers true while the start is under way, and
    // once it is not, streamRunning, streamFault and streamFailure say its
    // outcome (a start gives up after kAudioStreamOpenWait, AudioStreamFault::
    // Hangs when a sound server was found but did not answer, and at once
    // behind an earlier start or close that has itself run that long:
    // AudioStreamFault::Held). Meanwhile streamBusyWords says what the start
    // waits behind ("" while it waits on nothing but the host itself).
    // cancelStreamOpen calls the start off, leaving the stream stopped with
    // no fault and nothing the start opened behind.
    void beginResume();
    bool streamOpening();
    std::string streamBusyWords() const;
    void cancelStreamOpen();
    // Whether the running stream was lost (its host went away, or its
    // buffers stopped for kAudioStreamSilenceLimit); the engine is then no
    // longer running, and streamFault and streamFailure say what happened.
    // Main thread, cheap enough for every frame.
    bool streamLost();
    AudioStreamFault streamFault() const;
    const std::string& streamFailure() const;
    bool streamRunning() const { return streamRunning_.load(std::memory_order_acquire); }
    void startStream() { setStreamRunning(true); }
    void stopStream() { setStreamRunning(false); }
    // A pause also silences the synthesizer before the first block after it
    // (VLSynthPlayer::cutSound): nothing sounding or waiting when audio was
    // paused is heard when it comes back.
    void pause() { setPaused(true); }
    void resume();
    void setPaused(bool on)
    {
        if (on)
            cutOnResume_.store(true, std::memory_order_release);
        paused_.store(on, std::memory_order_release);
    }
    void setPausedOn() { setPaused(true); }
    void setPausedOff() { setPaused(false); }
    bool paused() const { return paused_.load(std::memory_order_acquire); }

    // Flags.
    void enableEvaluator() { evaluatorActive_.store(true, std::memory_order_release); }
    bool evaluatorActive() const { return evaluatorActive_.load(std::memory_order_acquire); }
    void setReplayRecording(bool on) { replayRecording_.store(on, std::memory_order_release); }
    bool replayRecording() const { return replayRecording_.load(std::memory_order_acquire); }
    void setMonitorGain(float gain) { monitorGain_.store(gain, std::memory_order_release); }
    float monitorGain() const { return monitorGain_.load(std::memory_order_acquire); }
    void setRecordInput(bool on) { recordInput_.store(on, std::memory_order_release); }
    bool recordInput() const { return recordInput_.load(std::memory_order_acquire); }
    void setClassifierEnabled(bool on) { classifierEnabled_.store(on, std::memory_order_release); }
    void setEvaluatorEnabled(bool on) { evaluatorEnabled_.store(on, std::memory_order_release); }
    bool evaluatorEnabled() const { return evaluatorEnabled_.load(std::memory_order_acquire); }

    // Loads a classifier model; the classifier is fed only once one loaded.
    bool loadClassifierModel(const std::string& path);
    bool classifierModelLoaded() const { return classifierModelLoaded_.load(std::memory_order_acquire); }

    // Input level and the tuner's latency calibration.
    double inputLevel() const { return inputLevel_.load(std::memory_order_acquire); }
    float inputMeter() const;  // (log10(level) + 4.5) / 4.5, 0 where negative
    // The test tone goes out at the start of the next block. The audio thread
    // notes the frame it starts at and, once the next level jump of the input
    // is found, where the tone came back: the first frame above both the
    // jump threshold and an eighth of the return's peak (the peak within
    // kToneSettleFrames after the jump, the frames looked at reaching
    // kToneLookBackFrames before it). It publishes the difference as the
    // tone's delay. A jump in the block the tone goes out in came in before
    // it and does not count, and a tone with no jump within
    // kMaxToneDelayFrames has no delay.
    //
    // The eighth of the peak keeps the return where the tone's own rise is.
    // A rate conversion's filters spread the tone: its faint forerunners
    // (below a thousandth of it) come up to 80 frames before the rise, and on
    // a loop without any noise (an output wired straight to the input in a
    // sound server, or an interface's own loop-back) the jump threshold of a
    // silent input lets the first of them count.
    void playTestTone() { testTonePending_.store(true, std::memory_order_release); }
    // The delay, in seconds, of the last test tone whose return was found
    // since the last call, and clears it; false when there is none.
    bool takeToneDelay(double* seconds);
    static constexpr int64_t kMaxToneDelayFrames = kSampleRate / 2;
    static constexpr int64_t kToneSettleFrames = 192;
    static constexpr int64_t kToneLookBackFrames = 16;
    bool takePeakFlag() { return peakDetected_.exchange(false, std::memory_order_acq_rel); }
    bool peakDetected() const { return peakDetected_.load(std::memory_order_acquire); }
    // The input's round trip the evaluator allows for: what setLatency
    // stored (the calibration's measure, which takes in everything between
    // the engine's output and its input); until then an assumed
    // kAssumedLatency of the device's own plus what the stream's rate
    // conversion adds, if it converts.
    void setLatency(double seconds) { latency_.store(seconds, std::memory_order_release); }
    double latency() const
    {
        const double measured = latency_.load(std::memory_order_acquire);
        return measured >= 0.0 ? measured : kAssumedLatency + conversionDelay_.load(std::memory_order_acquire);
    }
    static constexpr double kAssumedLatency = 0.04;
    void fillDisplayData(void*) {}
    void configureInput(int, float, float) {}
    bool acceptFlag(bool flag) { return flag; }

    // Evaluator set-up (main thread). buildEvaluationGrid also reserves, with
    // the grid, the storage readEvaluationResults fills.
    void addExpectedNote(int type, int noteId, int pitch, double start, double length, float tempo);
    void clearExpectedNotes() { evaluator_->clearExpectedNotes(); }
    void buildEvaluationGrid() { evaluator_->buildGrid(); }
    // The results, one per expected note in start order, for the audio
    // thread (the sequencer's listener at the end of a take) or the main
    // thread while no block runs: filled into the storage reserved by
    // buildEvaluationGrid, without allocating or locking. The reference stays
    // valid until the next block after a buildEvaluationGrid; a caller that
    // keeps results copies them into storage of its own reserved beforehand.
    const std::vector<NoteResult>& readEvaluationResults() { return evaluator_->results(); }
    // The same as a new vector (allocates): main thread while no block runs.
    std::vector<NoteResult> getEvaluationResults() { return evaluator_->getResults(); }
    void setSensitivity(int level) { evaluator_->setSensitivity(level); }
    void setOctaveTolerance(bool on) { evaluator_->setOctaveTolerance(on); }
    void setPitchDetection(bool on) { evaluator_->setPitchDetection(on); }
    void setEvaluationListener(TGX_EvaluationListener* listener) { evaluator_->setEvaluationListener(listener); }
    void setPitchListener(TGX_PitchListener* listener) { evaluator_->setPitchListener(listener); }
    void setEvaluationOffset(float seconds) { evaluator_->setTimeOffset(seconds); }
    TGX_Evaluator* evaluator() const { return evaluator_.get(); }

    // Sequencer and recording (main thread). Once prepared, the recording
    // buffer follows the length of the take (the sequencer's totalSamples)
    // through every tempo, factor or event-list change made while the player
    // is stopped, keeping what it holds; a change made while it plays takes
    // effect when it next stops or starts. saveRecording writes nothing and
    // answers false (removing any earlier file at path) when part of the take
    // was lost because it outgrew its buffer; otherwise it hands the take out
    // as recordingSnapshot does and encodes it on the calling thread, without
    // holding the buffer's lock.
    void seekTo(double beat);
    void pausePlayback();
    void prepareRecording();
    bool saveRecording(const std::string& path);
    // The finished take, handed out to be saved on another thread
    // (TakeSnapshot::save, which refuses a take that lost samples as
    // saveRecording does). Nothing more is recorded into it: the next take
    // is prepared into storage of its own.
    TakeSnapshot recordingSnapshot();

    VLSynthPlayer* player() const { return player_; }
    RecordingBuffer* recordingBuffer() const { return recordingBuffer_.get(); }

    // MIDI input thread: a note-on with velocity 0 is a note-off; the
    // synthesizer note is note - 12 on its current instrument; the channel
    // is ignored. Events that find the command queue full are dropped.
    void noteEvent(int channel, int note, int velocity, bool on) override;
    void otherMessage(int) override {}

    // Audio thread: one host block. input holds frames mono samples (null:
    // silence), output frames x 2 interleaved samples, which is overwritten.
    // Returns 1.
    int process(const float* input, float* output, int frames);

    // Blocks processed and pieces skipped since creation (diagnostics).
    long long blocksProcessed() const { return blocks_.load(std::memory_order_relaxed); }
    // Called after every piece of a block (null: none).
    void setBlockObserver(VLAudioBlockObserver* observer)
    {
        blockObserver_.store(observer, std::memory_order_release);
    }

private:
    // Takes the stream module's state after a start: running or not, and
    // the conversion's delay.
    void takeStreamState();
    // Processes up to `frames` frames; returns how many it did (fewer when
    // the sequencer's pass covers fewer: its loop goes round inside them).
    int processPiece(const float* input, float* output, int frames);
    // Audio thread: the awaited tone's delay from the input kept around its
    // jump, published; no tone is awaited after it.
    void timeToneReturn();

    // The sequencer's tempo for the evaluator, and its trace lines into the
    // audio log; both safe on the audio thread.
    struct TempoSource : TGX_TempoProvider {
        VLSynthPlayer* player = nullptr;
        const VLAudioEngine* engine = nullptr;
        double tempoInForce() const override;
    };
    struct TraceToLog : TGX_TraceSink {
        bool traceEnabled() const override;
        void traceLine(const char* line) override;
    };
    // Keeps the prepared recording buffer sized to the take (main thread).
    struct TakeLength : VLTakeLengthListener {
        VLAudioEngine* engine = nullptr;
        void takeLengthChanged(int totalSamples) override;
    };

    VLSynthPlayer* player_;
    std::unique_ptr<RecordingBuffer> recordingBuffer_;
    std::atomic<double> blockTempo_{0.0};   // tempo of the last block played (audio thread)
    TempoSource tempoSource_;
    TraceToLog traceSink_;
    TakeLength takeLength_;
    bool recordingPrepared_ = false;  // main thread
    std::atomic<VLAudioBlockObserver*> blockObserver_{nullptr};
    std::unique_ptr<TGX_Evaluator> evaluator_;
    VLSynthCommandQueue* midiCommands_ = nullptr;

    std::atomic<bool> streamRunning_{false};
    std::atomic<bool> recordInput_{true};
    std::atomic<bool> replayRecording_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> classifierEnabled_{true};
    std::atomic<bool> classifierModelLoaded_{false};
    std::atomic<bool> evaluatorEnabled_{true};
    std::atomic<bool> evaluatorActive_{false};
    std::atomic<bool> testTonePending_{false};
    std::atomic<double> inputLevel_{0.0};
    std::atomic<float> monitorGain_{0.0f};
    std::atomic<double> latency_{-1.0};  // below 0: not measured
    // What the running stream's rate conversion adds to the round trip.
    std::atomic<double> conversionDelay_{0.0};
    std::atomic<bool> peakDetected_{false};
    std::atomic<long long> blocks_{0};
    // The engine was paused, and the synthesizer has not been silenced since.
    std::atomic<bool> cutOnResume_{false};
    // Frames handed to process so far; inside processPiece, the first frame
    // of the piece (audio thread only).
    int64_t frameCount_ = 0;
    // The frame the last test tone started at, while its return is awaited;
    // -1 for none; the first frame of input taken after it went out; the
    // frame of the jump that started its return (-1 before one) and the
    // jump threshold then (audio thread only).
    int64_t toneFrame_ = -1;
    int64_t toneEarliest_ = 0;
    int64_t toneJump_ = -1;
    float toneFloor_ = 0.0f;
    // The input while a tone's return is awaited, by frame modulo its size
    // (the longest piece and the frames looked at around the jump).
    static constexpr int kToneRingFrames = 8192;
    float toneRing_[kToneRingFrames];
    // The delay in frames of the last tone found again, until taken; -1 for none.
    std::atomic<int64_t> toneDelayFrames_{-1};

    float replayScratch_[kReplayScratchFrames];
    float silence_[kMaxPieceFrames];
};

// The block handler registered with the audio stream: runs the process's
// engine on the block. Returns 1.
int audioEngineStreamHandler(const float* input, float* output, unsigned frames);

// A record beside the engine: the engine pointer and four integers (0, 0, 1
// and 3). Nothing in the application reads it.
struct EngineHolder {
    VLAudioEngine* engine = nullptr;
    int first = 0;
    int second = 0;
    int third = 1;
    int fourth = 3;
    static EngineHolder& shared()
    {
        static EngineHolder holder;
        return holder;
    }
};
