/*
 * Plays instruments through a fixed pool of voices and mixes them into a caller's buffer. Requests
 * come in two ways: commands, taken from per-producer queues at the start of each render, and
 * timed messages, carried out on the frame where they fall due. Both end in the same note, hold
 * and selection methods, which work on the first activeCount_ entries of voices_, kept in order of
 * age. render splits its block at message times, mixes each stretch, then drops finished voices
 * and may advance the sample clock. Note and instrument methods take no lock, so they must not
 * overlap with render.
 */
#include "VLSynth.h"

#include <portmidi.h>
#include <pmutil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------------------
// Commands

VLSynthCommand VLSynthCommand::noteOn(int instrument, int pitch, int velocity, int tag)
{
    return {kNoteOn, instrument, pitch, velocity, tag, 0.0};
}

VLSynthCommand VLSynthCommand::noteOff(int instrument, int pitch, int tag)
{
    return {kNoteOff, instrument, pitch, 0, tag, 0.0};
}

VLSynthCommand VLSynthCommand::playNote(int instrument, int pitch, int velocity, double seconds, int tag)
{
    return {kPlayNote, instrument, pitch, velocity, tag, seconds};
}

VLSynthCommand VLSynthCommand::allNotesOff(int instrument)
{
    return {kAllNotesOff, instrument, 0, 0, 0, 0.0};
}

VLSynthCommand VLSynthCommand::selectInstrument(int instrument)
{
    return {kSelectInstrument, instrument, 0, 0, 0, 0.0};
}

// The number travels in the command's one double field, which also carries seconds, gains and the
// muted flag; executeCommand converts it back according to kind.
VLSynthCommand VLSynthCommand::setVolume(int instrument, float volume)
{
    return {kSetVolume, instrument, 0, 0, 0, volume};
}

VLSynthCommand VLSynthCommand::setMuted(int instrument, bool muted)
{
    return {kSetMuted, instrument, 0, 0, 0, muted ? 1.0 : 0.0};
}

VLSynthCommand VLSynthCommand::setHold(int instrument)
{
    return {kSetHold, instrument, 0, 0, 0, 0.0};
}

VLSynthCommand VLSynthCommand::clearHold(int instrument)
{
    return {kClearHold, instrument, 0, 0, 0, 0.0};
}

VLSynthCommand VLSynthCommand::setMasterGain(float gain)
{
    return {kSetMasterGain, 0, 0, 0, 0, gain};
}

VLSynthCommand VLSynthCommand::flushMessages()
{
    return {kFlushMessages, 0, 0, 0, 0, 0.0};
}

VLSynthCommand VLSynthCommand::seek(double seconds)
{
    return {kSeek, 0, 0, 0, 0, seconds};
}

// ---------------------------------------------------------------------------
// Creation and instruments

VLSynth::VLSynth(int polyphony, int poolSize, int sampleRate)
    : polyphony_(std::max(polyphony, 1)),
      poolSize_(std::max(poolSize, 1)),
      sampleRate_(sampleRate > 0 ? sampleRate : 44100)
{
    // voiceStore_ owns the voices and keeps its order. voices_ holds plain pointers to them and is
    // the list that gets reordered, so voices change places without being copied.
    voiceStore_.reserve(static_cast<size_t>(poolSize_));
    voices_.reserve(static_cast<size_t>(poolSize_));
    for (int i = 0; i < poolSize_; ++i) {
        voiceStore_.push_back(std::make_unique<VLVoice>());
        voices_.push_back(voiceStore_.back().get());
    }
    // May yield null; posting, flushing and taking messages each test for that and then do
    // nothing.
    queue_ = Pm_QueueCreate(kQueueLength, static_cast<int32_t>(sizeof(VLMessage)));
    emptyPending();
    // All command queues are made here, so openCommandQueue allocates nothing.
    for (auto& q : commandQueues_)
        q = std::make_unique<VLSynthCommandQueue>();
}

VLSynth::~VLSynth()
{
    if (queue_)
        Pm_QueueDestroy(queue_);
}

VLSynth* VLSynth::getInstance()
{
    return getInstanceWithPolyphony(64);
}

VLSynth* VLSynth::getInstanceWithPolyphony(int polyphony)
{
    // Created once, on first use; later polyphony arguments are ignored.
    static const std::unique_ptr<VLSynth> instance = [polyphony] {
        // The spare voices let released notes fade while new ones start. Polyphony 64 gives
        // min(96, 96) = 96 voices, 16 gives min(48, 24) = 24, and 128 gives min(160, 192) = 160.
        const int pool = std::min(polyphony + 32, static_cast<int>(1.5 * polyphony));
        return std::make_unique<VLSynth>(polyphony, pool, 44100);
    }();
    return instance.get();
}

// Takes ownership of the instrument and makes it the current one. Returns its index, or -1 for
// null, in which case the selection stays as it was.
int VLSynth::add_instrument(VLInstrument* instrument)
{
    std::printf("VLSynth::add_instrument\n");
    if (!instrument)
        return -1;
    instrument->setHold(false);
    instruments_.emplace_back(instrument);
    currentInstrument_ = static_cast<int32_t>(instruments_.size()) - 1;
    return currentInstrument_;
}

void VLSynth::clearInstruments()
{
    // Voices must not keep pointers to instruments about to be destroyed.
    for (int i = 0; i < activeCount_; ++i)
        voices_[i]->reset();
    activeCount_ = 0;
    instruments_.clear();
    currentInstrument_ = 0;
}

// Bounds check for the methods that take an index: a bad one gives null, which they treat as
// nothing to do.
VLInstrument* VLSynth::instrument(int index) const
{
    if (index < 0 || index >= instrumentCount())
        return nullptr;
    return instruments_[static_cast<size_t>(index)].get();
}

void VLSynth::selectInstrument(int n)
{
    if (instruments_.empty())
        return;
    // Wraps instead of refusing. With 4 instruments, 5 selects 1; -1 becomes 4294967295 as
    // unsigned and selects 3.
    currentInstrument_ = static_cast<int32_t>(static_cast<uint32_t>(n) % instruments_.size());
}

void VLSynth::setInstrumentVolume(int index, float volume)
{
    if (VLInstrument* i = instrument(index))
        i->setVolume(volume);
}

void VLSynth::setInstrumentMuted(int index, bool muted)
{
    if (VLInstrument* i = instrument(index))
        i->setMuted(muted);
}

void VLSynth::setHold(int index)
{
    if (VLInstrument* i = instrument(index))
        i->setHold(true);
}

void VLSynth::clearHold(int index)
{
    if (VLInstrument* i = instrument(index))
        i->setHold(false);
}

void VLSynth::setHoldCurrent()
{
    setHold(currentInstrument_);
}

void VLSynth::clearHoldCurrent()
{
    clearHold(currentInstrument_);
}

void VLSynth::setMasterGain(float gain)
{
    // A static call, so the gain is shared by all instruments, even those of another synth.
    VLInstrument::setMasterGain(gain);
}

void VLSynth::printInstruments() const
{
    for (const auto& i : instruments_)
        i->print();
}

// ---------------------------------------------------------------------------
// Notes

float VLSynth::velocityGain(int velocity)
{
    // The square makes loudness rise faster than velocity: 64 gives 4096 / 528498944, so a
    // full-scale sample comes out near 0.25, against 1.0 for 127.
    const int v = std::clamp(velocity, 0, 127);
    // 127 x 127 x 32767 in single precision: full scale at 127 renders at 1.0.
    return static_cast<float>(v * v) / 528498944.0f;
}

// voices_[activeCount_] is the first voice not in use. It joins the active ones only when the
// instrument accepts the note, so a refusal leaves the list unchanged. New voices go to the end,
// which keeps the list ordered by age.
bool VLSynth::startVoice(VLInstrument* instrument, int pitch, int velocity, int tag)
{
    if (activeCount_ >= poolSize_)
        return false;
    if (!instrument->noteOn(pitch, velocityGain(velocity), voices_[activeCount_], tag))
        return false;
    voices_[activeCount_]->started = renderClock();
    ++activeCount_;
    return true;
}

// Same slot handling as startVoice, for a note whose length is given in seconds; the sample rate
// goes along for that.
bool VLSynth::startVoiceFor(VLInstrument* instrument, int pitch, int velocity, double seconds, int tag)
{
    if (activeCount_ >= poolSize_)
        return false;
    if (!instrument->noteOnFor(pitch, velocityGain(velocity), seconds, sampleRate_, voices_[activeCount_], tag))
        return false;
    voices_[activeCount_]->started = renderClock();
    ++activeCount_;
    return true;
}

// Returns the oldest match. A voice already fading is not held and so is passed over, which lets a
// new note of the same pitch sound beside it.
VLVoice* VLSynth::findHeldVoice(VLInstrument* instrument, int pitch, int tag)
{
    for (int i = 0; i < activeCount_; ++i) {
        VLVoice* v = voices_[i];
        if (v->instrument == instrument && v->pitch == pitch && v->tag == tag && v->isHeld())
            return v;
    }
    return nullptr;
}

// Called before a voice is started. With polyphony 64 and 96 voices, nothing more happens below 63
// active voices; from there on each new note releases the oldest held one. Only when none is held
// and 95 or more are active is the oldest cut without a fade.
void VLSynth::makeRoomForVoice(VLInstrument* instrument, int pitch, int tag)
{
    // A repeated note lets the old one fade.
    if (VLVoice* same = findHeldVoice(instrument, pitch, tag))
        same->release();
    if (activeCount_ < polyphony_ - 1)
        return;
    for (int i = 0; i < activeCount_; ++i) {
        if (voices_[i]->isHeld()) {
            voices_[i]->release();  // the oldest held note
            return;
        }
    }
    if (activeCount_ >= poolSize_ - 1) {
        voices_[0]->reset();  // everything is fading: cut the oldest at once
        removeVoice(0);
    }
}

bool VLSynth::noteOnInstrument(int index, int pitch, int velocity, int tag)
{
    VLInstrument* inst = instrument(index);
    // The note is checked before room is made, so one the instrument cannot play does not cost
    // another note its voice.
    if (!inst || !inst->hasNote(pitch))
        return false;
    makeRoomForVoice(inst, pitch, tag);
    return startVoice(inst, pitch, velocity, tag);
}

bool VLSynth::noteOn(int pitch, int velocity, int tag)
{
    return noteOnInstrument(currentInstrument_, pitch, velocity, tag);
}

bool VLSynth::playNoteInstrument(int index, int pitch, int velocity, double seconds, int tag)
{
    VLInstrument* inst = instrument(index);
    if (!inst || !inst->hasNote(pitch))
        return false;
    makeRoomForVoice(inst, pitch, tag);
    return startVoiceFor(inst, pitch, velocity, seconds, tag);
}

bool VLSynth::playNote(int pitch, int velocity, double seconds, int tag)
{
    return playNoteInstrument(currentInstrument_, pitch, velocity, seconds, tag);
}

bool VLSynth::noteOffInstrument(int index, int pitch, int tag)
{
    VLInstrument* inst = instrument(index);
    // A note-off that arrives during a hold is dropped, not kept for later; the voice stays held
    // until something else releases it.
    if (!inst || inst->hold() || !inst->hasNote(pitch))
        return false;
    VLVoice* v = findHeldVoice(inst, pitch, tag);
    if (!v)
        return false;
    v->release();
    return true;
}

bool VLSynth::noteOff(int pitch, int tag)
{
    return noteOffInstrument(currentInstrument_, pitch, tag);
}

// Clears the hold as well, so that later note-offs work again. Returns whether a voice was
// released, which can be false for a valid instrument.
bool VLSynth::allNotesOffInstrument(int index)
{
    VLInstrument* inst = instrument(index);
    if (!inst)
        return false;
    inst->setHold(false);
    bool released = false;
    for (int i = 0; i < activeCount_; ++i) {
        VLVoice* v = voices_[i];
        if (v->instrument == inst && v->pitch >= 1 && v->pitch <= 127 && v->isHeld()) {
            v->release();
            released = true;
        }
    }
    return released;
}

bool VLSynth::allNotesOff()
{
    bool released = false;
    for (int i = 0; i < instrumentCount(); ++i)
        released = allNotesOffInstrument(i) || released;
    return released;
}

// Silences everything at once, without release tails. Waiting commands are still carried out,
// except those that start notes, so a volume or selection change is not lost. Messages are flushed
// and voices reset after that, and holds are cleared last, which also undoes a hold set by one of
// those commands.
void VLSynth::cutAllSound()
{
    const int open = commandQueuesOpen_.load(std::memory_order_acquire);
    VLSynthCommand command;
    for (int i = 0; i < open && i < kMaxCommandQueues; ++i) {
        while (commandQueues_[i]->pop(command)) {
            const bool startsNote = command.kind == VLSynthCommand::kNoteOn ||
                                    command.kind == VLSynthCommand::kPlayNote;
            if (!startsNote)
                executeCommand(command);
        }
    }
    flushMessages();
    for (int i = 0; i < activeCount_; ++i)
        voices_[i]->reset();
    activeCount_ = 0;
    for (auto& instrument : instruments_)
        instrument->setHold(false);
}

// Moves the voice just behind the active ones and keeps the rest in order: A B C without A becomes
// B C A, with two active. The voice is not reset here, so the caller does that first.
void VLSynth::removeVoice(int index)
{
    if (index < 0 || index >= activeCount_)
        return;
    std::rotate(voices_.begin() + index, voices_.begin() + index + 1, voices_.begin() + activeCount_);
    --activeCount_;
}

void VLSynth::removeFinishedVoices()
{
    // Stable for the voices kept; the freed ones collect behind them.
    int kept = 0;
    for (int i = 0; i < activeCount_; ++i) {
        if (!voices_[i]->isFree()) {
            // With A finished, A B C turns into B A C and then B C A; kept ends at 2.
            std::swap(voices_[kept], voices_[i]);
            ++kept;
        }
    }
    activeCount_ = kept;
}

// ---------------------------------------------------------------------------
// Timed messages

void VLSynth::emptyPending()
{
    // pending_ holds the one message already taken from the queue but not yet due. The empty type
    // marks that there is none, and render and dispatchDueMessages both rely on it.
    pending_ = VLMessage{};
    pending_.type = kVLMessageEmpty;
    pending_.time = 0.0;
}

void VLSynth::postMessage(const VLMessage& message)
{
    if (!queue_)
        return;
    // Pm_Enqueue takes a pointer to non-const data, hence the copy.
    VLMessage copy = message;
    Pm_Enqueue(queue_, &copy);  // a full queue drops the message
}

namespace {
// Fills the fields common to all posted messages; the tag travels in track, and handleMessage
// reads it back from there.
VLMessage makeMessage(int type, double time, int instrument, int pitch, int velocity, int tag)
{
    VLMessage m;
    m.type = type;
    m.time = time;
    m.instrument = instrument;
    m.pitch = pitch;
    m.velocity = velocity;
    m.track = tag;
    m.meterNumerator = 4;
    m.meterDenominator = 4;
    m.meterMark = 0.0;
    return m;
}
}  // namespace

// The message carries the time of posting, so it does not wait for a later moment, but it still
// comes after whatever was queued before it.
void VLSynth::postNoteOn(int instrument, int pitch, int velocity, int tag)
{
    postMessage(makeMessage(kVLMessageNoteOn, currentTime(), instrument, pitch, velocity, tag));
}

void VLSynth::postNoteOff(int instrument, int pitch, int tag)
{
    postMessage(makeMessage(kVLMessageNoteOff, currentTime(), instrument, pitch, 0, tag));
}

void VLSynth::postPlayNote(int instrument, int pitch, int velocity, double seconds, int tag)
{
    VLMessage m = makeMessage(kVLMessagePlayNote, currentTime(), instrument, pitch, velocity, tag);
    // makeMessage does not set the length, as only this kind of message uses it.
    m.lengthSeconds = seconds;
    postMessage(m);
}

void VLSynth::postNoteOnCurrent(int pitch, int velocity, int tag)
{
    // The current instrument is looked up when posting, so a selection message still waiting in
    // the queue does not affect this note.
    postNoteOn(currentInstrument_, pitch, velocity, tag);
}

void VLSynth::postNoteOffCurrent(int pitch, int tag)
{
    postNoteOff(currentInstrument_, pitch, tag);
}

void VLSynth::postPlayNoteCurrent(int pitch, int velocity, double seconds, int tag)
{
    postPlayNote(currentInstrument_, pitch, velocity, seconds, tag);
}

void VLSynth::postHoldOn(int instrument)
{
    // The pitch of -1 is a filler; handleMessage does not read it for holds or selections.
    postMessage(makeMessage(kVLMessageHoldOn, currentTime(), instrument, -1, 0, 0));
}

void VLSynth::postHoldOff(int instrument)
{
    postMessage(makeMessage(kVLMessageHoldOff, currentTime(), instrument, -1, 0, 0));
}

void VLSynth::postHoldOnCurrent()
{
    postHoldOn(currentInstrument_);
}

void VLSynth::postHoldOffCurrent()
{
    postHoldOff(currentInstrument_);
}

void VLSynth::postSelectInstrument(int instrument)
{
    postMessage(makeMessage(kVLMessageSelectInstrument, currentTime(), instrument, -1, 0, 0));
}

void VLSynth::flushMessages()
{
    if (queue_) {
        VLMessage scratch;
        // Bounded: an overflow report is returned at most once per overflow.
        for (int i = 0; i <= 2 * kQueueLength && Pm_Dequeue(queue_, &scratch) != 0; ++i) {
        }
    }
    // The message already taken out has to go too, or it would still be played after the flush.
    emptyPending();
}

// Swaps the queue without any lock, so nothing may post, flush or render during the call.
void VLSynth::resetMessageQueue()
{
    if (queue_)
        Pm_QueueDestroy(queue_);
    queue_ = Pm_QueueCreate(kQueueLength, static_cast<int32_t>(sizeof(VLMessage)));
    emptyPending();
}

// Moves the next queued message into pending_. On false, pending_ is empty.
bool VLSynth::takeNextMessage()
{
    emptyPending();
    if (!queue_)
        return false;
    for (;;) {
        const PmError result = Pm_Dequeue(queue_, &pending_);
        // Pm_Dequeue gives 1 for a message, 0 for an empty queue and a negative code for an
        // overflow; the last is skipped and the loop goes on.
        if (result == 1)
            return true;
        if (result == 0)
            break;
        // An overflow report: it carries no message.
        emptyPending();
    }
    emptyPending();
    return false;
}

// Carries out messages until one lies in the future, which stays in pending_ for a later call.
// Messages keep their queue order: one timed at 2.0 s holds back one timed at 1.0 s that was
// posted after it.
void VLSynth::dispatchDueMessages()
{
    const double now = static_cast<double>(renderClock()) / sampleRate_;
    if (pending_.type == kVLMessageEmpty && !takeNextMessage())
        return;
    while (now >= pending_.time) {
        handleMessage(pending_);
        if (!takeNextMessage())
            return;
    }
}

// Unknown types fall through to the default and are ignored. Results of the note calls are
// dropped, as the poster cannot be told.
void VLSynth::handleMessage(const VLMessage& m)
{
    switch (m.type) {
    case kVLMessageNoteOn:
        noteOnInstrument(m.instrument, m.pitch, m.velocity, m.track);
        break;
    case kVLMessageNoteOff:
        noteOffInstrument(m.instrument, m.pitch, m.track);
        break;
    case kVLMessagePlayNote:
        playNoteInstrument(m.instrument, m.pitch, m.velocity, m.lengthSeconds, m.track);
        break;
    case kVLMessageSelectInstrument:
        selectInstrument(m.instrument);
        break;
    case kVLMessageHoldOn:
        setHold(m.instrument);
        break;
    case kVLMessageHoldOff:
        clearHold(m.instrument);
        break;
    case kVLMessageAllNotesOff:
        allNotesOffInstrument(m.instrument);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Commands from other threads

VLSynthCommandQueue* VLSynth::openCommandQueue()
{
    int n = commandQueuesOpen_.load(std::memory_order_relaxed);
    while (n < kMaxCommandQueues) {
        // Claims index n by raising the count, so two threads cannot get the same queue. A failed
        // exchange loads the new count into n and the limit is tested again.
        if (commandQueuesOpen_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel))
            return commandQueues_[n].get();
    }
    return nullptr;
}

// Looked up when the command runs, so a selection made earlier in the same queue already counts.
int VLSynth::resolveInstrument(int index) const
{
    return index == VLSynthCommand::kCurrentInstrument ? currentInstrument_ : index;
}

void VLSynth::executeCommand(const VLSynthCommand& c)
{
    const int inst = resolveInstrument(c.instrument);
    switch (c.kind) {
    case VLSynthCommand::kNoteOn:
        noteOnInstrument(inst, c.pitch, c.velocity, c.tag);
        break;
    case VLSynthCommand::kNoteOff:
        noteOffInstrument(inst, c.pitch, c.tag);
        break;
    case VLSynthCommand::kPlayNote:
        playNoteInstrument(inst, c.pitch, c.velocity, c.value, c.tag);
        break;
    case VLSynthCommand::kAllNotesOff:
        // Tests the raw index, because resolveInstrument only replaces the marker for the current
        // instrument.
        if (c.instrument == VLSynthCommand::kAllInstruments)
            allNotesOff();
        else
            allNotesOffInstrument(inst);
        break;
    case VLSynthCommand::kSelectInstrument:
        // The raw index goes in, as selectInstrument does its own wrapping.
        selectInstrument(c.instrument);
        break;
    case VLSynthCommand::kSetVolume:
        setInstrumentVolume(inst, static_cast<float>(c.value));
        break;
    case VLSynthCommand::kSetMuted:
        setInstrumentMuted(inst, c.value != 0.0);
        break;
    case VLSynthCommand::kSetHold:
        setHold(inst);
        break;
    case VLSynthCommand::kClearHold:
        clearHold(inst);
        break;
    case VLSynthCommand::kSetMasterGain:
        setMasterGain(static_cast<float>(c.value));
        break;
    case VLSynthCommand::kFlushMessages:
        flushMessages();
        break;
    case VLSynthCommand::kSeek:
        seek(c.value);
        break;
    }
}

// Empties one queue after the other in the order they were opened. Order holds within a queue, but
// not between commands from different queues.
void VLSynth::drainCommands()
{
    const int open = commandQueuesOpen_.load(std::memory_order_acquire);
    VLSynthCommand command;
    for (int i = 0; i < open && i < kMaxCommandQueues; ++i)
        while (commandQueues_[i]->pop(command))
            executeCommand(command);
}

// ---------------------------------------------------------------------------
// Rendering

namespace {

// Voice layout to output layout. It is a template argument so that the choice is made at compile
// time and not for each value.
enum MixMode { kMonoToMono, kMonoToStereo, kStereoToStereo, kStereoToMono };

template <MixMode Mode>
inline void addValue(float* out, int j, float x)
{
    if constexpr (Mode == kMonoToStereo) {
        out[2 * j] += x;
        out[2 * j + 1] += x;
    } else if constexpr (Mode == kStereoToMono) {
        // Only the left value of each pair is kept; values 0, 2 and 4 go to frames 0, 1 and 2.
        if ((j & 1) == 0)
            out[j / 2] += x;
    } else {
        out[j] += x;
    }
}

// Mixes values samples of a voice: full gain while it is held, then the
// release tail, in which the gain shrinks by 0.9999 per value; the voice is
// reset when it runs out.
template <MixMode Mode>
void mixVoice(VLVoice& voice, const int16_t* s, int values, float* out)
{
    int j = 0;
    int32_t remaining = voice.remaining;
    double gain = voice.gain;
    // Held part: no value here touches the gain.
    if (remaining >= VLVoice::kReleaseLength) {
        // Counts the values before the fade begins. If remaining is kReleaseLength + 9, ten are
        // played at full gain, which leaves kReleaseLength - 1 for the loop below.
        const int held = static_cast<int>(std::min<int64_t>(values, int64_t{remaining} - (VLVoice::kReleaseLength - 1)));
        for (; j < held; ++j)
            addValue<Mode>(out, j, static_cast<float>(s[j] * gain));
        remaining -= held;
    }
    for (; j < values; ++j) {
        // Each value uses the gain from before its own step, so the first one of the tail is still
        // at full gain. Steps count values, not frames, so a stereo voice fades in half the time
        // of a mono one.
        const double g = gain;
        if (remaining < VLVoice::kReleaseLength)
            gain *= 0.9999;
        // The last value is not mixed: from remaining 3, two sound and the third resets the voice.
        if (remaining <= 1) {
            voice.reset();
            return;
        }
        addValue<Mode>(out, j, static_cast<float>(s[j] * g));
        --remaining;
    }
    voice.remaining = remaining;
    voice.gain = gain;
}

}  // namespace

// Adds to what out already holds, so the caller has to clear the buffer beforehand. Voices that
// end are only reset here; they stay in the list until removeFinishedVoices runs.
void VLSynth::renderVoices(int frames, float* out, bool stereo)
{
    for (int i = 0; i < activeCount_; ++i) {
        VLVoice& v = *voices_[i];
        VLInstrument* inst = v.instrument;
        // Voices of a muted instrument are skipped before anything moves, so they neither advance
        // nor fade while muted.
        if (!inst || v.position < 0 || inst->muted())
            continue;
        const int channels = inst->channelCount();
        if (channels != 1 && channels != 2)
            continue;
        const int values = frames * channels;
        // One value left would not be mixed anyway, so the instrument is not asked for samples.
        if (v.remaining <= 1) {
            v.reset();
            continue;
        }
        // Never ask for more than the voice still has: a sampler's slice may
        // end at the end of its data.
        const int wanted = std::min(values, v.remaining);
        const int16_t* s = inst->samplesFor(v, wanted);
        if (!s) {
            v.reset();
            continue;
        }
        if (channels == 1) {
            if (stereo)
                mixVoice<kMonoToStereo>(v, s, wanted, out);
            else
                mixVoice<kMonoToMono>(v, s, wanted, out);
        } else {
            if (stereo)
                mixVoice<kStereoToStereo>(v, s, wanted, out);
            else
                mixVoice<kStereoToMono>(v, s, wanted, out);
        }
        // When wanted was cut below values, mixVoice has run the voice out and reset it. A voice
        // that goes on has used all of values, so this step is exact.
        if (v.position >= 0)
            v.position += values;
    }
}

// Returns a frame after from and no later than frames.
int VLSynth::dueFrame(double time, int from, int frames) const
{
    // The frame whose clock time first reaches the message's time, by the
    // very comparison dispatchDueMessages makes: a guess from the time,
    // then moved to the exact frame (a time of a whole sample lands on it).
    // The guess may be one frame late: for many samples s, s / rate * rate
    // comes out a hair above s. A guess of the block's length is therefore
    // checked like any other, or a message on the block's last frame would
    // wait for the next block (where a control may empty the queue first).
    const int64_t clock = sampleClock();
    const double guess = std::ceil(time * sampleRate_ - static_cast<double>(clock));
    if (!(guess <= frames))
        return frames;  // beyond the block, or not a number: never due here
    // Messages due at from have just been dispatched, so the result starts at from + 1; returning
    // from itself would leave render with an empty stretch.
    int k = guess > from ? static_cast<int>(guess) : from + 1;
    const auto reached = [&](int frame) {
        return static_cast<double>(clock + frame) / sampleRate_ >= time;
    };
    // If rounding turns a message for frame 10 into a guess of 11, reached(10) is true and k steps
    // back to 10. The second loop corrects a guess that came out too early.
    while (k > from + 1 && reached(k - 1))
        --k;
    while (k < frames && !reached(k))
        ++k;
    return k;
}

// Commands run first and take effect from the first frame; a seek among them moves the clock
// before any message time is compared with it.
void VLSynth::render(int frames, float* out, bool stereo)
{
    if (frames <= 0 || !out)
        return;
    drainCommands();
    const int width = stereo ? 2 : 1;
    // The block in stretches that end where the next message falls due:
    // each message is carried out on its own sample.
    for (int done = 0; done < frames;) {
        renderOffset_ = done;
        dispatchDueMessages();
        const int until = pending_.type == kVLMessageEmpty ? frames : dueFrame(pending_.time, done, frames);
        while (done < until) {
            // Long stretches are mixed in chunks of at most kRenderChunkFrames, and finished
            // voices leave the list after each one, which frees them for notes later in the block.
            const int n = std::min(kRenderChunkFrames, until - done);
            renderVoices(n, out + static_cast<size_t>(done) * width, stereo);
            removeFinishedVoices();
            done += n;
        }
    }
    renderOffset_ = 0;
    // The clock stands still until the whole block is done, because dueFrame counts its frames
    // from the start of the block. With automatic advance off, advanceClock has to be called
    // instead.
    if (clockAutoAdvance_)
        sampleClock_.fetch_add(frames, std::memory_order_acq_rel);
}

void VLSynth::seek(double seconds)
{
    // Waiting messages carry times of the old clock position, so they are discarded before the
    // jump.
    flushMessages();
    double clock = sampleRate_ * seconds;
    // The self-comparison fails only for not-a-number, which becomes 0. The clamp keeps the cast
    // to int32_t defined; at 44100 Hz the upper end is about 13.5 hours.
    clock = (clock == clock) ? std::clamp(clock, 0.0, 2147483647.0) : 0.0;
    sampleClock_.store(static_cast<int32_t>(clock), std::memory_order_release);
}

void VLSynth::advanceClock(int frames)
{
    sampleClock_.fetch_add(frames, std::memory_order_acq_rel);
}

int32_t VLSynth::clockAfter(double seconds) const
{
    // The fraction of a sample is cut off: 0.5 s at 44100 Hz adds 22050 to the clock.
    return static_cast<int32_t>(sampleRate_ * seconds) + sampleClock();
}

// Lists active voices from oldest to newest as pitch and values left.
void VLSynth::printVoices() const
{
    if (activeCount_ == 0)
        std::printf("P(empty) ");
    for (int i = 0; i < activeCount_; ++i)
        std::printf("P%d(~%d) ", voices_[i]->pitch, voices_[i]->remaining);
    std::printf("\n");
}
