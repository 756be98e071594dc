#include "VLAudioEngine.h"

#include "RecordingBuffer.h"
#include "VLAudioLog.h"
#include "VLAudioStream.h"
#include "VLSynthPlayer.h"
#include "vlClassifier.h"
#include "vlFFT.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {
std::atomic<VLAudioEngine*> gStreamEngine{nullptr};
// Set by preparePaused: the process's engine is created paused.
std::atomic<bool> gCreatePaused{false};
}

VLAudioEngine* VLAudioEngine::getInstance()
{
    static VLAudioEngine* engine = [] {
        auto* e = new VLAudioEngine(VLSynthPlayer::getInstance());
        e->start(0.005f, 0.005f);
        // Within the creation, which every other first use waits for: no
        // resume can come before this pause and be undone by it.
        if (gCreatePaused.load(std::memory_order_acquire))
            e->pause();
        return e;
    }();
    return engine;
}

VLAudioEngine* VLAudioEngine::preparePaused()
{
    gCreatePaused.store(true, std::memory_order_release);
    return getInstance();
}

VLAudioEngine::VLAudioEngine(VLSynthPlayer* player)
    : player_(player), recordingBuffer_(std::make_unique<RecordingBuffer>(kSampleRate))
{
    std::fill(std::begin(replayScratch_), std::end(replayScratch_), 0.0f);
    std::fill(std::begin(silence_), std::end(silence_), 0.0f);
    std::fill(std::begin(toneRing_), std::end(toneRing_), 0.0f);
    // MIDI notes travel through a queue of their own (one producer thread).
    if (player_)
        midiCommands_ = player_->synth()->openCommandQueue();
    // What the audio thread uses is made here, before any block runs, so no
    // order of calls makes it there: the trace log (VL_AUDIO_LOG) and the
    // FFT tables of every size the analysis transforms.
    VLAudioLog::shared();
    for (int size : {7, 9, 12, 13})
        fftInit(size);
    enableEvaluator();
    tempoSource_.player = player_;
    tempoSource_.engine = this;
    takeLength_.engine = this;
    if (player_)
        player_->setTakeLengthListener(&takeLength_);
    evaluator_ = std::make_unique<TGX_Evaluator>();
    evaluator_->setTempoProvider(&tempoSource_);
    evaluator_->setTraceSink(&traceSink_);
}

// The tempo the last block was played at (the sequencer's own state, so the
// audio thread never reads the main thread's view of a control not yet carried
// out); before any block, what the player reports.
double VLAudioEngine::TempoSource::tempoInForce() const
{
    const double block = engine ? engine->blockTempo_.load(std::memory_order_relaxed) : 0.0;
    if (block > 0.0)
        return block;
    return player ? player->tempo() : 2.0;
}

bool VLAudioEngine::TraceToLog::traceEnabled() const
{
    return VLAudioLog::shared().enabled();
}

void VLAudioEngine::TraceToLog::traceLine(const char* line)
{
    VLAudioLog::shared().write("%s", line);
}

void VLAudioEngine::addExpectedNote(int type, int noteId, int pitch, double start, double length, float tempo)
{
    evaluator_->addExpectedNote(type, noteId, start, pitch, length, tempo);
}

VLAudioEngine::~VLAudioEngine()
{
    VLAudioEngine* self = this;
    gStreamEngine.compare_exchange_strong(self, nullptr);
    if (player_ && player_->takeLengthListener() == &takeLength_)
        player_->setTakeLengthListener(nullptr);
}

bool VLAudioEngine::start(float, float suggestedLatency)
{
    const bool ok = audioStreamInit(suggestedLatency, false) == 0;
    gStreamEngine.store(this, std::memory_order_release);
    audioStreamSetHandler(audioEngineStreamHandler);
    setStreamRunning(false);
    return ok;
}

bool VLAudioEngine::setStreamRunning(bool on)
{
    if (on) {
        // A stream that was lost is not running: switching it on opens it
        // afresh. A start already under way is waited for.
        if (streamRunning() && !streamLost())
            return true;
        audioStreamStart();
        takeStreamState();
    } else if (streamRunning() || audioStreamOpening()) {
        // A start under way is called off with the stream.
        audioStreamStop();
        streamRunning_.store(false, std::memory_order_release);
    }
    return streamRunning();
}

void VLAudioEngine::beginResume()
{
    paused_.store(false, std::memory_order_release);
    if (streamRunning() && !streamLost())
        return;
    audioStreamBeginStart();
    streamOpening();
}

bool VLAudioEngine::streamOpening()
{
    if (audioStreamPoll() == AudioStreamState::Opening)
        return true;
    takeStreamState();
    return false;
}

std::string VLAudioEngine::streamBusyWords() const
{
    return audioStreamBusyWords();
}

void VLAudioEngine::cancelStreamOpen()
{
    audioStreamCancelStart();
}

void VLAudioEngine::takeStreamState()
{
    // A stream that could not be opened is not marked running.
    const bool running = audioStreamIsRunning();
    conversionDelay_.store(running ? audioStreamConversionDelay() : 0.0, std::memory_order_release);
    streamRunning_.store(running, std::memory_order_release);
}

bool VLAudioEngine::streamLost()
{
    if (!audioStreamLost())
        return false;
    streamRunning_.store(false, std::memory_order_release);
    return true;
}

AudioStreamFault VLAudioEngine::streamFault() const
{
    return audioStreamFault();
}

const std::string& VLAudioEngine::streamFailure() const
{
    return audioStreamFailure();
}

void VLAudioEngine::resume()
{
    paused_.store(false, std::memory_order_release);
    setStreamRunning(true);
}

bool VLAudioEngine::loadClassifierModel(const std::string& path)
{
    const bool ok = classifierLoadModel(path.c_str()) == 0;
    classifierModelLoaded_.store(ok, std::memory_order_release);
    return ok;
}

bool VLAudioEngine::takeToneDelay(double* seconds)
{
    const int64_t frames = toneDelayFrames_.exchange(-1, std::memory_order_acq_rel);
    if (frames < 0)
        return false;
    *seconds = static_cast<double>(frames) / kSampleRate;
    return true;
}

float VLAudioEngine::inputMeter() const
{
    const double level = inputLevel();
    if (!(level > 0.0))
        return 0.0f;
    const double m = (std::log10(level) + 4.5) / 4.5;
    return m < 0.0 ? 0.0f : static_cast<float>(m);
}

void VLAudioEngine::seekTo(double beat)
{
    evaluator_->reset(beat);
    player_->clearLiveEvents();
    player_->seek(beat);
}

void VLAudioEngine::pausePlayback()
{
    evaluator_->reset(player_->currentBeat());
    player_->clearLiveEvents();
    player_->pause();
}

void VLAudioEngine::prepareRecording()
{
    recordingBuffer_->prepare(player_->totalSamples());
    recordingPrepared_ = true;
}

void VLAudioEngine::TakeLength::takeLengthChanged(int totalSamples)
{
    // The take's length moves with the tempo. Resized only while the player
    // is stopped: the audio thread then writes nothing, so it never meets the
    // buffer locked in the middle of a take.
    RecordingBuffer& buffer = *engine->recordingBuffer_;
    if (!engine->recordingPrepared_ || !engine->player_->isStopped())
        return;
    if (buffer.getSize() != totalSamples || buffer.getRecordedLength() != totalSamples)
        buffer.resize(totalSamples);
}

bool VLAudioEngine::saveRecording(const std::string& path)
{
    // A take cut short is not passed off as whole.
    if (refuseLostTake(recordingBuffer_->getDroppedSamples(), path.c_str()))
        return false;
    return recordingBuffer_->save(path.c_str());
}

TakeSnapshot VLAudioEngine::recordingSnapshot()
{
    return recordingBuffer_->snapshot();
}

void VLAudioEngine::noteEvent(int, int note, int velocity, bool on)
{
    if (!midiCommands_)
        return;
    const int pitch = note - 12;
    if (on && velocity > 0)
        midiCommands_->push(VLSynthCommand::noteOn(VLSynthCommand::kCurrentInstrument, pitch, velocity, 0));
    else
        midiCommands_->push(VLSynthCommand::noteOff(VLSynthCommand::kCurrentInstrument, pitch, 0));
}

int VLAudioEngine::process(const float* input, float* output, int frames)
{
    if (!output || frames <= 0)
        return 1;
    const int64_t blockStart = frameCount_;
    for (int done = 0; done < frames;) {
        const int n = processPiece(input ? input + done : nullptr, output + 2 * done,
                                   std::min(kMaxPieceFrames, frames - done));
        done += n;
        frameCount_ += n;
    }
    // The tuner's calibration tone: the first values of the block, replacing
    // what was rendered (interleaved values, so alternate channels). Its
    // return is looked for from the next block on: this block's input was
    // taken before the tone went out.
    if (!paused_.load(std::memory_order_acquire) && testTonePending_.load(std::memory_order_acquire)) {
        const int count = std::min(frames, 64);
        for (int j = 0; j < count; ++j)
            output[j] = std::sin(static_cast<float>(j) / 10.0f);
        testTonePending_.store(false, std::memory_order_release);
        toneFrame_ = blockStart;
        toneEarliest_ = frameCount_;
        toneJump_ = -1;
    }
    blocks_.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

int VLAudioEngine::processPiece(const float* input, float* output, int frames)
{
    std::fill(output, output + 2 * frames, 0.0f);
    if (paused_.load(std::memory_order_acquire))
        return frames;
    // The engine is paused when a game is left, in the middle of whatever
    // sounded then (a take's notes, a release tail, a note of the scene's
    // own); those voices were frozen, not ended, and the controls queued
    // meanwhile (a stop among them) would run only now. Nothing of it may be
    // heard when the blocks come back with the next game: the synthesizer
    // is silenced first.
    if (cutOnResume_.exchange(false, std::memory_order_acq_rel) && player_ && !player_->cutSound())
        cutOnResume_.store(true, std::memory_order_release);  // the gate was held: the next block
    if (!input)
        input = silence_;

    // Synthesizer. The block is played, recorded and evaluated with the
    // position, beat and state the sequencer's own pass left for it (read
    // before it renders, so the take and the replay line up with the notes of
    // this block), never with the main thread's view, which may already show
    // a control sent during this block and carried out only in the next.
    // The piece ends where the sequencer's pass stops (a loop's end, where
    // the loop goes round, or a note due just before it): the rest is the
    // next piece.
    const bool sequencing = player_->renderEnabled();
    if (sequencing)
        frames = player_->process(frames);
    const VLSynthPlayer::BlockState& block = player_->blockState();
    const bool playing = sequencing && block.playing;
    const int position = static_cast<int>(
        std::clamp<int64_t>(block.position, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    const double beat = block.beat;
    if (sequencing)
        blockTempo_.store(block.tempo, std::memory_order_relaxed);
    if (player_->renderEnabled())
        player_->renderStereo(frames, output);

    // Monitoring, or the replayed take in place of the live input.
    const bool replay = replayRecording_.load(std::memory_order_acquire);
    if (!replay) {
        const float gain = monitorGain_.load(std::memory_order_relaxed);
        if (gain != 0.0f) {
            for (int i = 0; i < frames; ++i) {
                output[2 * i] += input[i] * gain;
                output[2 * i + 1] += input[i] * gain;
            }
        }
    } else {
        // Outside the take (or with the player stopped) the replay is silence.
        if (playing)
            recordingBuffer_->read(position, frames, replayScratch_, false);
        else
            std::fill(replayScratch_, replayScratch_ + frames, 0.0f);
        for (int i = 0; i < frames; ++i) {
            output[2 * i] += replayScratch_[i];
            output[2 * i + 1] += replayScratch_[i];
        }
    }

    if (classifierModelLoaded_.load(std::memory_order_acquire) &&
        classifierEnabled_.load(std::memory_order_acquire))
        classifierFeed(input, frames);

    // The evaluator times each frame from the block's beat and the tempo the
    // beat moves at (none while the player stands still).
    if (evaluatorEnabled_.load(std::memory_order_acquire) && evaluatorActive_.load(std::memory_order_acquire))
        evaluator_->collect(beat, frames, replay ? replayScratch_ : input, playing ? block.tempo : 0.0);

    // Recording: only while the player plays, so a finished take is not
    // overwritten once the player has stopped (and its position went to 0).
    const bool recorded = recordInput_.load(std::memory_order_acquire) && !replay && playing;
    if (recorded)
        recordingBuffer_->write(position, frames, input);

    // Level and jump detector on the live input.
    float sum = 0.0f;
    for (int i = 0; i < frames; ++i)
        sum += std::fabs(input[i]);
    const float mean = sum / static_cast<float>(frames);
    const double level = inputLevel_.load(std::memory_order_relaxed);
    if (toneFrame_ >= 0 && toneJump_ < 0 && frameCount_ - toneFrame_ > kMaxToneDelayFrames)
        toneFrame_ = -1;  // the tone never came back
    if (toneFrame_ >= 0) {
        for (int i = 0; i < frames; ++i)
            toneRing_[(frameCount_ + i) & (kToneRingFrames - 1)] = input[i];
    }
    if (mean > 5.0 * level) {
        VL_AUDIO_LOG("^%.4fx", mean / level);
        if (toneFrame_ >= 0 && toneJump_ < 0) {
            // The jump starts at the piece's first sample above the
            // threshold (there is one, as the mean is above it).
            int first = 0;
            while (first + 1 < frames && !(std::fabs(input[first]) > 5.0 * level))
                ++first;
            toneJump_ = frameCount_ + first;
            toneFloor_ = static_cast<float>(5.0 * level);
        }
        peakDetected_.store(true, std::memory_order_release);
        inputLevel_.store(1.5 * mean, std::memory_order_release);
    } else {
        inputLevel_.store(mean, std::memory_order_release);
    }
    if (toneJump_ >= 0 && frameCount_ + frames >= toneJump_ + kToneSettleFrames)
        timeToneReturn();
    if (VLAudioBlockObserver* observer = blockObserver_.load(std::memory_order_acquire)) {
        VLAudioBlockInfo info;
        info.position = block.position;
        info.frames = frames;
        info.beat = beat;
        info.playing = playing;
        info.recorded = recorded;
        info.moves = block.moves;
        observer->pieceProcessed(info);
    }
    return frames;
}

void VLAudioEngine::timeToneReturn()
{
    // The tone's return: the first frame above the jump threshold and an
    // eighth of the peak found around the jump.
    const int64_t from = std::max(toneEarliest_, toneJump_ - kToneLookBackFrames);
    const int64_t to = toneJump_ + kToneSettleFrames;
    float peak = 0.0f;
    for (int64_t t = from; t < to; ++t)
        peak = std::max(peak, std::fabs(toneRing_[t & (kToneRingFrames - 1)]));
    const float threshold = std::max(toneFloor_, peak / 8.0f);
    int64_t back = toneJump_;
    for (int64_t t = from; t < to; ++t) {
        if (std::fabs(toneRing_[t & (kToneRingFrames - 1)]) > threshold) {
            back = t;
            break;
        }
    }
    const int64_t delay = back - toneFrame_;
    if (delay <= kMaxToneDelayFrames)
        toneDelayFrames_.store(delay, std::memory_order_release);
    toneFrame_ = -1;
    toneJump_ = -1;
}

int audioEngineStreamHandler(const float* input, float* output, unsigned frames)
{
    VLAudioEngine* engine = gStreamEngine.load(std::memory_order_acquire);
    if (engine)
        engine->process(input, output, static_cast<int>(frames));
    return 1;
}
