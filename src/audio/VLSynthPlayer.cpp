#include "VLSynthPlayer.h"

#include "VLAudioLog.h"
#include "VLInstSampler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>

namespace {

// The player whose audio-thread pass is running on this thread, if any.
thread_local const VLSynthPlayer* tlsPassOwner = nullptr;

// The gate of the audio-thread state: taken without waiting for a pass or a
// render, or by the main thread while it carries out queued controls itself.
// Whoever does not get it skips its work.
struct PassScope {
    const VLSynthPlayer* previous;
    std::atomic<bool>& busy;
    bool entered = false;
    PassScope(const VLSynthPlayer* player, std::atomic<bool>& flag) : previous(tlsPassOwner), busy(flag)
    {
        bool expected = false;
        // Sequentially consistent, as the rendering switch's store and its
        // wait for the gate (setRenderEnabled): a pass that enters after the
        // switch went off reads it off, and one that entered before is
        // waited for.
        entered = busy.compare_exchange_strong(expected, true, std::memory_order_seq_cst);
        if (entered)
            tlsPassOwner = player;
    }
    ~PassScope()
    {
        if (!entered)
            return;
        tlsPassOwner = previous;
        busy.store(false, std::memory_order_release);
    }
};

// Event tempos outside this range (or not finite) are treated as absent, so a
// corrupt value cannot stretch the map to absurd lengths.
bool usableEventTempo(double bps)
{
    return std::isfinite(bps) && bps >= 0.01 && bps <= 1000.0;
}

constexpr double kNoCursor = -std::numeric_limits<double>::infinity();
constexpr double kNoCountIn = std::numeric_limits<double>::quiet_NaN();
constexpr double kUnknownBeat = std::numeric_limits<double>::quiet_NaN();

bool hasCountIn(double countIn)
{
    return countIn == countIn;
}

// A beat that may be unknown (NaN).
bool known(double beat)
{
    return beat == beat;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

VLSynthPlayer* VLSynthPlayer::getInstance()
{
    static const std::unique_ptr<VLSynthPlayer> instance = [] {
        VL_AUDIO_LOG("[%s:%d] Create VL Synth Player", __func__, __LINE__);
        VL_AUDIO_LOG("[%s:%d] Get VL Synth instance", __func__, __LINE__);
        return std::make_unique<VLSynthPlayer>(VLSynth::getInstance());
    }();
    return instance.get();
}

VLSynthPlayer::VLSynthPlayer(VLSynth* synth)
    : synth_(synth),
      expectCountIn_(kNoCountIn),
      list_(buildList({}, 0.0)),
      countIn_(kNoCountIn),
      placedBeat_(kUnknownBeat),
      cursorBeat_(kNoCursor),
      pubCountIn_(kNoCountIn)
{
    synth_->setClockAutoAdvance(false);
    for (auto& v : trackVolumes_)
        v.store(1.0f, std::memory_order_relaxed);
    live_.reserve(kLiveEventCapacity);
}

VLSynthPlayer::~VLSynthPlayer()
{
    // No block runs any more: take back what the audio thread still holds.
    Command c;
    while (commands_.pop(c))
        if (c.kind == Command::kSwapEvents)
            delete c.list;
    reclaimLists();
    delete list_;
}

int VLSynthPlayer::addInstrument(VLInstrument* instrument)
{
    return synth_->add_instrument(instrument);
}

int VLSynthPlayer::addSamplerInstrument(const int16_t* data, int length)
{
    if (!data || length <= 0)
        return -1;
    std::unique_ptr<int16_t[]> copy(new int16_t[static_cast<size_t>(length)]);
    std::memcpy(copy.get(), data, sizeof(int16_t) * static_cast<size_t>(length));
    // One slice of the whole buffer for note 0: the caller's sample played as is.
    return synth_->add_instrument(new VLInstSampler(std::move(copy), length, length / 2, 0, 1, true));
}

void VLSynthPlayer::clearInstruments()
{
    synth_->clearInstruments();
}

// ---------------------------------------------------------------------------
// Tempo map

VLSynthPlayer::EventList* VLSynthPlayer::buildList(const std::vector<VLMessage>& events, double endBeat)
{
    auto* list = new EventList;
    list->events = events;
    list->endBeat = endBeat;
    for (const VLMessage& m : events) {
        if (!(m.tempo > 0.0f) || !usableEventTempo(m.tempo) || !std::isfinite(m.beat))
            continue;
        if (!list->tempos.empty() && list->tempos.back().beat == m.beat) {
            list->tempos.back().bps = m.tempo;  // the later of two changes on one beat wins
            continue;
        }
        double seconds = 0.0;
        if (!list->tempos.empty()) {
            const TempoPoint& p = list->tempos.back();
            seconds = p.seconds + (m.beat - p.beat) / p.bps;
        }
        list->tempos.push_back({m.beat, static_cast<double>(m.tempo), seconds});
    }
    return list;
}

double VLSynthPlayer::secondsOf(const EventList& list, double base, double factor, double beat)
{
    const auto& t = list.tempos;
    if (t.empty() || beat <= t.front().beat)
        return beat / base / factor;
    auto it = std::upper_bound(t.begin(), t.end(), beat, [](double b, const TempoPoint& p) { return b < p.beat; });
    const TempoPoint& p = *(it - 1);
    return (t.front().beat / base + p.seconds + (beat - p.beat) / p.bps) / factor;
}

double VLSynthPlayer::beatOfSeconds(const EventList& list, double base, double factor, double seconds)
{
    const auto& t = list.tempos;
    const double raw = seconds * factor;
    const double lead = t.empty() ? 0.0 : t.front().beat / base;
    if (t.empty() || raw <= lead)
        return raw * base;
    auto it = std::upper_bound(t.begin(), t.end(), raw - lead,
                               [](double s, const TempoPoint& p) { return s < p.seconds; });
    const TempoPoint& p = *(it - 1);
    return p.beat + (raw - lead - p.seconds) * p.bps;
}

double VLSynthPlayer::tempoAt(const EventList& list, double base, double factor, double beat)
{
    const auto& t = list.tempos;
    if (t.empty() || beat < t.front().beat)
        return base * factor;
    auto it = std::upper_bound(t.begin(), t.end(), beat, [](double b, const TempoPoint& p) { return b < p.beat; });
    return (it - 1)->bps * factor;
}

double VLSynthPlayer::secondsOf(const EventList& list, double base, double factor, double countIn, double beat)
{
    if (hasCountIn(countIn) && beat < countIn)
        return secondsOf(list, base, factor, countIn) - (countIn - beat) / tempoAt(list, base, factor, countIn);
    return secondsOf(list, base, factor, beat);
}

double VLSynthPlayer::beatOfSeconds(const EventList& list, double base, double factor, double countIn,
                                    double seconds)
{
    if (hasCountIn(countIn)) {
        const double resume = secondsOf(list, base, factor, countIn);
        if (seconds < resume)
            return countIn - (resume - seconds) * tempoAt(list, base, factor, countIn);
    }
    return beatOfSeconds(list, base, factor, seconds);
}

double VLSynthPlayer::tempoAt(const EventList& list, double base, double factor, double countIn, double beat)
{
    return tempoAt(list, base, factor, hasCountIn(countIn) && beat < countIn ? countIn : beat);
}

namespace {

// Whole samples: rounded up, so the position reached by a seek to a beat
// reads back as that beat and its events are due at once.
int64_t toSample(double seconds, int rate)
{
    const double s = std::ceil(seconds * rate - 1e-6);
    if (!(s == s))
        return 0;
    return static_cast<int64_t>(std::clamp(s, -4.0e18, 4.0e18));
}

}  // namespace

// ---------------------------------------------------------------------------
// Main thread: event list

bool VLSynthPlayer::inPass() const
{
    return tlsPassOwner == this;
}

const VLSynthPlayer::EventList& VLSynthPlayer::mainList() const
{
    if (mapDirty_ || !mainMap_) {
        mainMap_.reset(buildList(events_, endBeat_));
        mapDirty_ = false;
    }
    return *mainMap_;
}

void VLSynthPlayer::insertEvent(VLMessage message, int track)
{
    if (inPass())
        return;  // the event list is edited on the main thread only
    message.track = track;
    endBeat_ = std::max(endBeat_, message.beat + message.lengthBeats + 1.0);
    // After every event of the same or an earlier beat: equal beats keep the
    // order in which they were inserted.
    if (events_.empty() || !(events_.back().beat > message.beat)) {
        events_.push_back(message);
    } else {
        auto it = std::upper_bound(events_.begin(), events_.end(), message.beat,
                                   [](double b, const VLMessage& m) { return b < m.beat; });
        events_.insert(it, message);
    }
    dirty_ = true;
    mapDirty_ = true;
}

void VLSynthPlayer::insertEvents(const std::vector<VLMessage>& messages)
{
    if (inPass() || messages.empty())
        return;
    const auto byBeat = [](const VLMessage& a, const VLMessage& b) { return a.beat < b.beat; };
    const auto old = static_cast<std::ptrdiff_t>(events_.size());
    events_.insert(events_.end(), messages.begin(), messages.end());
    for (auto it = events_.begin() + old; it != events_.end(); ++it)
        endBeat_ = std::max(endBeat_, it->beat + it->lengthBeats + 1.0);
    // Stable on both steps: equal beats keep the order of insertion, the
    // events already listed first, as one insertEvent after another would.
    std::stable_sort(events_.begin() + old, events_.end(), byBeat);
    std::inplace_merge(events_.begin(), events_.begin() + old, events_.end(), byBeat);
    dirty_ = true;
    mapDirty_ = true;
}

void VLSynthPlayer::setEvents(const std::vector<VLMessage>& events)
{
    if (inPass())
        return;
    events_ = events;
    std::stable_sort(events_.begin(), events_.end(),
                     [](const VLMessage& a, const VLMessage& b) { return a.beat < b.beat; });
    endBeat_ = 0.0;
    for (const VLMessage& m : events_)
        endBeat_ = std::max(endBeat_, m.beat + m.lengthBeats);
    dirty_ = true;
    mapDirty_ = true;
}

void VLSynthPlayer::clearEvents()
{
    if (inPass()) {
        clearLiveEvents();
        return;
    }
    events_.clear();
    endBeat_ = 0.0;
    dirty_ = true;
    mapDirty_ = true;
    clearLiveEvents();
}

void VLSynthPlayer::commitEvents()
{
    if (inPass())
        return;
    publishIfDirty();
}

void VLSynthPlayer::publishIfDirty()
{
    if (inPass())
        return;
    reclaimLists();
    if (!dirty_)
        return;
    // Lists handed back wait in a queue of bounded size: never have more out.
    for (int tries = 0; outstandingLists_ >= static_cast<int>(ListQueue::capacity()) - 8 && tries < 2000; ++tries) {
        if (drainHere())
            continue;  // no block was taking them: carried out here
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        reclaimLists();
    }
    if (outstandingLists_ >= static_cast<int>(ListQueue::capacity()) - 8)
        return;  // no block has run for long; the edits stay pending
    dirty_ = false;
    Command c;
    c.kind = Command::kSwapEvents;
    c.list = buildList(events_, endBeat_);
    ++outstandingLists_;
    send(c);
    notifyTakeLength();
}

bool VLSynthPlayer::drainHere()
{
    // Only when no pass or render is running, and none can start meanwhile:
    // the gate makes this thread the audio-thread side for the while.
    PassScope scope(this, busy_);
    if (!scope.entered)
        return false;
    Command c;
    uint32_t last = 0;
    bool any = false;
    while (commands_.pop(c)) {
        execute(c);
        last = c.sequence;
        any = true;
    }
    publish();
    if (any)
        acknowledged_.store(last, std::memory_order_release);
    return true;
}

void VLSynthPlayer::notifyTakeLength()
{
    if (takeLengthListener_ && !inPass())
        takeLengthListener_->takeLengthChanged(totalSamples());
}

void VLSynthPlayer::reclaimLists()
{
    EventList* old = nullptr;
    while (retired_.pop(old)) {
        delete old;
        --outstandingLists_;
    }
}

void VLSynthPlayer::send(Command command)
{
    if (inPass()) {
        // From the listener: carried out at the end of this pass.
        if (deferredCount_ < static_cast<int>(std::size(deferred_)))
            deferred_[deferredCount_++] = command;
        else if (command.kind == Command::kSwapEvents)
            delete command.list;
        return;
    }
    command.sequence = ++sequence_;
    // The audio thread drains the queue every block. A full queue that no
    // block is draining (no audio stream runs) is carried out here at once;
    // while a block is in progress, wait a little for it rather than lose a
    // control.
    for (int tries = 0; !commands_.push(command); ++tries) {
        if (drainHere()) {
            reclaimLists();
            continue;
        }
        if (tries > 2000) {
            VL_AUDIO_LOG("VLSynthPlayer: command queue full, control %d dropped", static_cast<int>(command.kind));
            if (command.kind == Command::kSwapEvents) {
                delete command.list;
                --outstandingLists_;
                dirty_ = true;
            }
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        reclaimLists();
    }
}

void VLSynthPlayer::expect(int64_t position, int playing)
{
    expect(position, playing, mainCountIn());
}

void VLSynthPlayer::expect(int64_t position, int playing, double countIn, double onBeat)
{
    const EventList& list = mainList();
    // The beat the position was put on, when the control gives one; else
    // the beat the position reads.
    const double beat =
        known(onBeat) ? onBeat : mainBeatAt(static_cast<double>(position) / synth_->sampleRate(), countIn);
    expectCountIn_ = countIn;
    expectBeat_.store(beat, std::memory_order_relaxed);
    expectPosition_.store(position, std::memory_order_relaxed);
    expectTempo_.store(tempoAt(list, baseTempo_, appliedFactor_, countIn, beat), std::memory_order_relaxed);
    expectPlaying_.store(playing, std::memory_order_relaxed);
    expectSequence_.store(sequence_, std::memory_order_release);
}

double VLSynthPlayer::mainCountIn() const
{
    return expectationPending() ? expectCountIn_ : pubCountIn_.load(std::memory_order_acquire);
}

double VLSynthPlayer::mainSecondsAt(double beat, double countIn) const
{
    return secondsOf(mainList(), baseTempo_, appliedFactor_, countIn, beat);
}

double VLSynthPlayer::mainBeatAt(double seconds, double countIn) const
{
    return beatOfSeconds(mainList(), baseTempo_, appliedFactor_, countIn, seconds);
}

int VLSynthPlayer::expectedPlaying() const
{
    return expectationPending() ? expectPlaying_.load(std::memory_order_relaxed) : -1;
}

int64_t VLSynthPlayer::seekPosition(double beat) const
{
    // A seek ends any count-in: the plain map.
    return toSample(mainSecondsAt(beat, kNoCountIn), synth_->sampleRate()) -
           std::llround(timeOffset_ * synth_->sampleRate());
}

bool VLSynthPlayer::expectationPending() const
{
    const uint32_t expected = expectSequence_.load(std::memory_order_acquire);
    return !inPass() && expected != 0 &&
           static_cast<int32_t>(acknowledged_.load(std::memory_order_acquire) - expected) < 0;
}

// ---------------------------------------------------------------------------
// Main thread: live events and transport

void VLSynthPlayer::addLiveEvent(VLMessage message)
{
    VL_AUDIO_LOG("ADD: %.3f: pitch.%d", message.beat, message.pitch);
    if (inPass()) {
        if (live_.size() < live_.capacity())
            live_.push_back(message);
        return;
    }
    liveMirror_.push_back(message);
    Command c;
    c.kind = Command::kAddLive;
    c.message = message;
    publishIfDirty();
    send(c);
}

void VLSynthPlayer::clearLiveEvents()
{
    if (inPass()) {
        live_.clear();  // keeps its capacity: no allocation later
        return;
    }
    liveMirror_.clear();
    Command c;
    c.kind = Command::kClearLive;
    send(c);
}

void VLSynthPlayer::seekAfterLiveEvents()
{
    Command c;
    c.kind = Command::kSeekAfterLive;
    if (inPass()) {
        send(c);  // at the end of the pass, like a seek
        return;
    }
    publishIfDirty();
    const bool some = !liveMirror_.empty() && (pubLiveCount_.load(std::memory_order_acquire) > 0 || expectationPending());
    send(c);
    if (some) {
        ++controlMoves_;
        const double beat = liveMirror_.back().beat + liveMirror_.back().lengthBeats;
        expect(seekPosition(beat), expectedPlaying(), kNoCountIn, timeOffset_ == 0.0 ? beat : kUnknownBeat);
    }
}

void VLSynthPlayer::play(uint32_t take)
{
    VL_AUDIO_LOG("[%s:%d] Start VL Synth Player", __func__, __LINE__);
    if (inPass() ? list_->events.empty() : events_.empty())
        return;
    const int64_t position = samplePosition();
    publishIfDirty();
    notifyTakeLength();  // while still stopped: the take's buffer can follow
    Command c;
    c.kind = Command::kPlay;
    c.take = take;
    send(c);
    if (!inPass())
        expect(position, 1, mainCountIn(), currentBeat());
}

void VLSynthPlayer::stop()
{
    VL_AUDIO_LOG("[%s:%d] Stop VL Synth Player", __func__, __LINE__);
    publishIfDirty();
    Command c;
    c.kind = Command::kStop;
    send(c);
    if (!inPass()) {
        ++controlMoves_;
        expect(0, 0, kNoCountIn);
    }
}

void VLSynthPlayer::pause()
{
    VL_AUDIO_LOG("[%s:%d] Pause VL Synth Player", __func__, __LINE__);
    const int64_t position = samplePosition();
    publishIfDirty();
    Command c;
    c.kind = Command::kPause;
    send(c);
    if (!inPass())
        expect(position, 0, mainCountIn(), currentBeat());
}

bool VLSynthPlayer::isStopped() const
{
    if (inPass())
        return !playing_;
    const int expected = expectedPlaying();
    if (expected >= 0)
        return expected == 0;
    return !pubPlaying_.load(std::memory_order_acquire);
}

void VLSynthPlayer::seek(double beat)
{
    if (!std::isfinite(beat))
        return;
    publishIfDirty();
    Command c;
    c.kind = Command::kSeek;
    c.a = beat;
    send(c);
    if (!inPass()) {
        ++controlMoves_;
        expect(seekPosition(beat), expectedPlaying(), kNoCountIn, timeOffset_ == 0.0 ? beat : kUnknownBeat);
    }
}

void VLSynthPlayer::seekToTime(double seconds)
{
    seek(beatAtTime(seconds));
}

void VLSynthPlayer::shiftReferenceBeat(double beats)
{
    if (!std::isfinite(beats))
        return;
    if (inPass()) {
        Command c;
        c.kind = Command::kShift;
        c.a = beats;
        send(c);
        return;
    }
    // The first shift from a resume point starts a count-in there; a further
    // shift before it is reached (a lead-in before the count-in) keeps it.
    const double now = currentBeat();
    double countIn = mainCountIn();
    if (!hasCountIn(countIn) || now >= countIn)
        countIn = now;
    const double target = now - beats;
    publishIfDirty();
    Command c;
    c.kind = Command::kShift;
    c.a = beats;
    send(c);
    ++controlMoves_;
    expect(toSample(mainSecondsAt(target, countIn), synth_->sampleRate()), expectedPlaying(), countIn, target);
}

// ---------------------------------------------------------------------------
// Main thread: tempo, loop, offset

void VLSynthPlayer::setTempo(double bps)
{
    if (inPass())
        return;  // tempo controls belong to the main thread
    const double scaled = pendingFactor_ * bps;
    if (!(scaled >= kMinTempo && scaled <= kMaxTempo))
        return;  // out of range: the tempo stays
    const double beat = currentBeat();
    baseTempo_ = bps;
    appliedFactor_ = pendingFactor_;
    publishIfDirty();
    Command c;
    c.kind = Command::kSetTempo;
    c.a = baseTempo_;
    c.b = appliedFactor_;
    send(c);
    expect(sampleOfBeat(beat), expectedPlaying(), mainCountIn(), beat);
    notifyTakeLength();
}

void VLSynthPlayer::changeTempo(double bps, double beat)
{
    // A tempo change at a beat is an event that carries a tempo and no note.
    if (!usableEventTempo(bps) || !std::isfinite(beat) || inPass())
        return;
    VLMessage m;
    m.beat = beat;
    m.pitch = 0;
    m.tempo = static_cast<float>(bps);
    insertEvent(m, 0);
}

void VLSynthPlayer::restoreTempo()
{
    if (inPass() || events_.empty())
        return;
    // The same steps as the audio thread's, on the main copy: the event the
    // player goes back to, and the tempo in force there.
    const int i0 = std::min(indexForQueries(), static_cast<int>(events_.size()) - 1);
    const double b0 = events_[static_cast<size_t>(i0)].beat;
    int i = static_cast<int>(std::lower_bound(events_.begin(), events_.end(), b0,
                                              [](const VLMessage& m, double b) { return m.beat < b; }) -
                             events_.begin()) - 1;
    i = std::max(i, 0);
    const double target = events_[static_cast<size_t>(i)].beat;
    // The factor is applied as setTempo applies it: only when the tempo it
    // gives lies within 0.1 .. 32 beats per second; otherwise the tempo stays.
    const double scaled = pendingFactor_ * tempoAt(mainList(), baseTempo_, 1.0, target);
    if (scaled >= kMinTempo && scaled <= kMaxTempo)
        appliedFactor_ = pendingFactor_;
    publishIfDirty();
    Command c;
    c.kind = Command::kRestoreTempo;
    c.a = baseTempo_;
    c.b = appliedFactor_;
    send(c);
    ++controlMoves_;
    expect(seekPosition(target), expectedPlaying(), kNoCountIn, timeOffset_ == 0.0 ? target : kUnknownBeat);
    notifyTakeLength();
}

void VLSynthPlayer::setBaseTempo(double bps)
{
    if (inPass() || !(bps > 0.0) || !std::isfinite(bps))
        return;
    const double beat = currentBeat();
    baseTempo_ = bps;
    publishIfDirty();
    Command c;
    c.kind = Command::kSetTempo;
    c.a = baseTempo_;
    c.b = appliedFactor_;
    send(c);
    expect(sampleOfBeat(beat), expectedPlaying(), mainCountIn(), beat);
    notifyTakeLength();
}

void VLSynthPlayer::setTempoFactor(double factor)
{
    if (!inPass() && factor > 0.0 && std::isfinite(factor))
        pendingFactor_ = factor;
}

double VLSynthPlayer::tempo() const
{
    if (inPass())
        return tempoAt(*list_, base_, factor_, countIn_, currentBeat());
    if (expectationPending())
        return expectTempo_.load(std::memory_order_relaxed);
    return pubTempo_.load(std::memory_order_acquire);
}

void VLSynthPlayer::setLoop(double startBeat, double endBeat)
{
    Command c;
    c.kind = Command::kSetLoop;
    c.a = startBeat;
    c.b = endBeat;
    send(c);
}

void VLSynthPlayer::clearLoop()
{
    Command c;
    c.kind = Command::kClearLoop;
    send(c);
}

void VLSynthPlayer::setTimeOffset(double seconds)
{
    if (inPass() || !std::isfinite(seconds))
        return;
    timeOffset_ = seconds;
    Command c;
    c.kind = Command::kSetOffset;
    c.a = seconds;
    send(c);
}

void VLSynthPlayer::setRenderEnabled(bool on)
{
    // The switch first, then the wait for a pass in progress: a pass that
    // enters after the store reads it off and leaves the synthesizer alone,
    // and one that entered before it is waited for. (Waiting first left a
    // moment in which a block could enter, read the switch still on, and
    // walk the instruments the caller then goes on to add.)
    renderEnabled_.store(on, std::memory_order_seq_cst);
    if (inPass())
        return;
    while (busy_.load(std::memory_order_seq_cst))
        std::this_thread::yield();
}

bool VLSynthPlayer::renderingInPass() const
{
    return renderEnabled_.load(std::memory_order_seq_cst);
}

// ---------------------------------------------------------------------------
// Queries

double VLSynthPlayer::currentBeat() const
{
    if (inPass())
        return positionBeat();
    if (expectationPending())
        return expectBeat_.load(std::memory_order_relaxed);
    return pubBeat_.load(std::memory_order_acquire);
}

double VLSynthPlayer::currentBeatWithOffset() const
{
    if (inPass())
        return beatAt(static_cast<double>(position()) / synth_->sampleRate() + offset_);
    const double countIn = mainCountIn();
    return mainBeatAt(mainSecondsAt(currentBeat(), countIn) + timeOffset_, countIn);
}

double VLSynthPlayer::beatAtTime(double t) const
{
    // t is on the synthesizer clock; the position's base is added back.
    const int rate = synth_->sampleRate();
    const int64_t base = static_cast<int64_t>(samplePosition()) - synth_->sampleClock();
    return mainBeatAt(t + static_cast<double>(base) / rate + timeOffset_, mainCountIn());
}

double VLSynthPlayer::timeAtBeat(double beat) const
{
    if (inPass())
        return postTime(beat);
    const int rate = synth_->sampleRate();
    const int64_t base = static_cast<int64_t>(samplePosition()) - synth_->sampleClock();
    return static_cast<double>(sampleOfBeat(beat) - std::llround(timeOffset_ * rate) - base) / rate;
}

int VLSynthPlayer::samplePosition() const
{
    int64_t p;
    if (inPass())
        p = position();
    else if (expectationPending())
        p = expectPosition_.load(std::memory_order_relaxed);
    else
        p = pubPosition_.load(std::memory_order_acquire);
    return static_cast<int>(std::clamp<int64_t>(p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double VLSynthPlayer::endBeat() const
{
    return inPass() ? list_->endBeat : endBeat_;
}

int VLSynthPlayer::eventCount() const
{
    return static_cast<int>(inPass() ? list_->events.size() : events_.size());
}

double VLSynthPlayer::endTime() const
{
    if (inPass())
        return secondsAt(list_->endBeat);
    return mainSecondsAt(endBeat_, mainCountIn());
}

int VLSynthPlayer::totalSamples() const
{
    const int64_t n = sampleOfBeat(endBeat()) + kTakeMarginFrames;
    VL_AUDIO_LOG("END TIME : %.2f", endTime());
    return static_cast<int>(std::clamp<int64_t>(n, 0, std::numeric_limits<int>::max()));
}

int64_t VLSynthPlayer::sampleOfBeat(double beat) const
{
    if (inPass())
        return toSample(secondsAt(beat), synth_->sampleRate());
    return toSample(mainSecondsAt(beat, mainCountIn()), synth_->sampleRate());
}

double VLSynthPlayer::beatOfSample(int64_t sample) const
{
    const double seconds = static_cast<double>(sample) / synth_->sampleRate();
    if (inPass())
        return beatAt(seconds);
    return mainBeatAt(seconds, mainCountIn());
}

int VLSynthPlayer::currentIndex() const
{
    return inPass() ? index_ : indexForQueries();
}

int VLSynthPlayer::indexForQueries() const
{
    if (inPass())
        return index_;
    if (dirty_ || expectationPending()) {
        // The published index does not fit the edited list: find it by beat.
        const double b = currentBeat();
        return static_cast<int>(std::lower_bound(events_.begin(), events_.end(), b,
                                                 [](const VLMessage& m, double x) { return m.beat < x; }) -
                                events_.begin());
    }
    return std::clamp(pubIndex_.load(std::memory_order_acquire), 0, static_cast<int>(events_.size()));
}

int64_t VLSynthPlayer::landingOf(double beat) const
{
    // Where a seek to the beat puts the player (seek and seekNow): the plain
    // map, the time offset taken off.
    if (inPass())
        return toSample(secondsOf(*list_, base_, factor_, kNoCountIn, beat), synth_->sampleRate()) -
               std::llround(offset_ * synth_->sampleRate());
    return seekPosition(beat);
}

double VLSynthPlayer::beatLandingAt(int64_t position) const
{
    // landingOf turned round: the time offset in whole samples, as the seek
    // takes it off, so that the seek lands on the position itself.
    const int rate = synth_->sampleRate();
    if (inPass())
        return beatOfSeconds(*list_, base_, factor_, kNoCountIn,
                             static_cast<double>(position + std::llround(offset_ * rate)) / rate);
    return mainBeatAt(static_cast<double>(position + std::llround(timeOffset_ * rate)) / rate, kNoCountIn);
}

double VLSynthPlayer::nextEventBeat() const
{
    // Compared as positions, not as beats: a seek lands on a whole sample at
    // or after the beat asked for, so the beat read back after a seek to an
    // event's start is a hair past it (or, with a time offset, before it),
    // and a comparison of beats would find that same event again.
    const std::vector<VLMessage>& ev = inPass() ? list_->events : events_;
    const int64_t here = samplePosition();
    // The beat-to-sample map rises with the beat, and the list is in beat
    // order: the first event that lands after the position.
    const auto it = std::upper_bound(ev.begin(), ev.end(), here,
                                     [this](int64_t p, const VLMessage& m) { return p < landingOf(m.beat); });
    return it == ev.end() ? beatLandingAt(here) : it->beat;
}

double VLSynthPlayer::previousEventBeat() const
{
    const std::vector<VLMessage>& ev = inPass() ? list_->events : events_;
    const int64_t here = samplePosition();
    // The last event that lands before the position.
    const auto it = std::lower_bound(ev.begin(), ev.end(), here,
                                     [this](const VLMessage& m, int64_t p) { return landingOf(m.beat) < p; });
    return it == ev.begin() ? beatLandingAt(here) : (it - 1)->beat;
}

double VLSynthPlayer::lastNoteEndBeat(int instrument) const
{
    // The note that starts last need not end last (a long note under a
    // shorter one after it), so every note is looked at.
    const std::vector<VLMessage>& ev = inPass() ? list_->events : events_;
    double end = -1.0;
    for (const VLMessage& m : ev)
        if (m.instrument != instrument && m.pitch > 0)
            end = std::max(end, m.beat + std::max(m.lengthBeats, 0.0));
    return end;
}

VLMessage VLSynthPlayer::nextExcluding(int instrument, bool notesOnly) const
{
    const std::vector<VLMessage>& ev = inPass() ? list_->events : events_;
    if (ev.empty()) {
        // Nothing to find: an empty note at the current beat.
        VLMessage m;
        m.pitch = 0;
        m.beat = currentBeat();
        return m;
    }
    for (size_t i = static_cast<size_t>(std::max(currentIndex(), 0)); i < ev.size(); ++i)
        if (ev[i].instrument != instrument && (!notesOnly || ev[i].pitch > 0))
            return ev[i];
    return ev.back();
}

VLMessage VLSynthPlayer::nextEventExcluding(int instrument) const
{
    return nextExcluding(instrument, false);
}

VLMessage VLSynthPlayer::nextNoteExcluding(int instrument) const
{
    return nextExcluding(instrument, true);
}

double VLSynthPlayer::nextNoteBeat(int instrument) const
{
    return nextNoteExcluding(instrument).beat;
}

// ---------------------------------------------------------------------------
// Volumes

void VLSynthPlayer::setTrackVolume(int track, float volume)
{
    if (track < 0 || track >= kTrackCount || !std::isfinite(volume))
        return;
    trackVolumes_[track].store(std::max(volume, 0.0f), std::memory_order_relaxed);
}

float VLSynthPlayer::trackVolume(int track) const
{
    if (track < 0 || track >= kTrackCount)
        return 1.0f;
    return trackVolumes_[track].load(std::memory_order_relaxed);
}

void VLSynthPlayer::setMasterGain(float gain)
{
    if (!synthCommands_)
        synthCommands_ = synth_->openCommandQueue();
    if (synthCommands_)
        synthCommands_->push(VLSynthCommand::setMasterGain(gain));
}

void VLSynthPlayer::setInstrumentVolume(int instrument, float volume)
{
    VL_AUDIO_LOG("Volume of INST%d is set to %.2f", instrument, volume);
    if (!synthCommands_)
        synthCommands_ = synth_->openCommandQueue();
    if (synthCommands_)
        synthCommands_->push(VLSynthCommand::setVolume(instrument, volume));
}

void VLSynthPlayer::setInstrumentEnabled(int instrument, bool enabled)
{
    if (!synthCommands_)
        synthCommands_ = synth_->openCommandQueue();
    if (synthCommands_)
        synthCommands_->push(VLSynthCommand::setMuted(instrument, !enabled));
}

// ---------------------------------------------------------------------------
// Audio thread

int64_t VLSynthPlayer::position() const
{
    return static_cast<int64_t>(synth_->sampleClock()) + clockBase_;
}

double VLSynthPlayer::secondsAt(double beat) const
{
    return secondsOf(*list_, base_, factor_, countIn_, beat);
}

double VLSynthPlayer::beatAt(double seconds) const
{
    return beatOfSeconds(*list_, base_, factor_, countIn_, seconds);
}

double VLSynthPlayer::tempoAtBeat(double beat) const
{
    return tempoAt(*list_, base_, factor_, countIn_, beat);
}

double VLSynthPlayer::postTime(double beat) const
{
    const int rate = synth_->sampleRate();
    const int64_t s = sampleOfBeat(beat) - std::llround(offset_ * rate) - clockBase_;
    return static_cast<double>(s) / rate;
}

double VLSynthPlayer::positionBeat() const
{
    if (known(placedBeat_) && placedMoves_ == moves_ && placedPosition_ == position())
        return placedBeat_;
    return beatAt(static_cast<double>(position()) / synth_->sampleRate());
}

void VLSynthPlayer::place(int64_t pos, double beat)
{
    setPosition(pos);
    placedBeat_ = beat;
    placedPosition_ = position();
    placedMoves_ = moves_;
}

void VLSynthPlayer::setPosition(int64_t pos)
{
    const int rate = synth_->sampleRate();
    const int64_t clock = std::clamp<int64_t>(pos, 0, std::numeric_limits<int32_t>::max());
    clockBase_ = pos - clock;
    ++moves_;
    // Half a sample in: the synthesizer truncates seconds to a sample.
    synth_->seek((static_cast<double>(clock) + 0.5) / rate);
}

void VLSynthPlayer::seekNow(double beat)
{
    const auto& ev = list_->events;
    index_ = static_cast<int32_t>(
        std::lower_bound(ev.begin(), ev.end(), beat, [](const VLMessage& m, double b) { return m.beat < b; }) -
        ev.begin());
    cursorBeat_ = beat;
    cursorInclusive_ = false;
    countIn_ = kNoCountIn;  // a seek ends any count-in
    const int64_t offset = std::llround(offset_ * synth_->sampleRate());
    // Without a time offset the position stands on the beat itself.
    place(sampleOfBeat(beat) - offset, offset == 0 ? beat : kUnknownBeat);
}

void VLSynthPlayer::stopNow()
{
    playing_ = false;
    synth_->allNotesOff();
    synth_->flushMessages();
    VL_AUDIO_LOG("VLSynth > STOP");
    index_ = 0;
    cursorBeat_ = kNoCursor;
    cursorInclusive_ = false;
    clockBase_ = 0;
    countIn_ = kNoCountIn;
    ++moves_;
    synth_->seek(0.0);
    placedBeat_ = kUnknownBeat;
}

void VLSynthPlayer::pauseNow()
{
    synth_->flushMessages();
    playing_ = false;
    VL_AUDIO_LOG("VLSynth > PAUSE, at beat.%f", currentBeat());
    synth_->allNotesOff();
}

void VLSynthPlayer::restoreTempoNow()
{
    const auto& ev = list_->events;
    if (ev.empty())
        return;
    const double b0 = ev[static_cast<size_t>(std::min<int32_t>(index_, static_cast<int32_t>(ev.size()) - 1))].beat;
    int i = static_cast<int>(
        std::lower_bound(ev.begin(), ev.end(), b0, [](const VLMessage& m, double b) { return m.beat < b; }) -
        ev.begin()) - 1;
    i = std::max(i, 0);
    seekNow(ev[static_cast<size_t>(i)].beat);
}

void VLSynthPlayer::swapEvents(EventList* list)
{
    EventList* old = list_;
    const double beat = currentBeat();
    const int64_t before = position();
    list_ = list;
    // A new tempo change before the current beat moves where that beat lies:
    // keep the beat, so playback goes on without a jump.
    const int64_t after = sampleOfBeat(beat);
    if (before != 0 && std::llabs(after - before) > 1)
        place(after, beat);
    // Keep the place: events before the cursor (or at it, once dispatched) are done.
    const auto& ev = list_->events;
    if (cursorInclusive_)
        index_ = static_cast<int32_t>(std::upper_bound(ev.begin(), ev.end(), cursorBeat_,
                                                       [](double b, const VLMessage& m) { return b < m.beat; }) -
                                      ev.begin());
    else
        index_ = static_cast<int32_t>(std::lower_bound(ev.begin(), ev.end(), cursorBeat_,
                                                       [](const VLMessage& m, double b) { return m.beat < b; }) -
                                      ev.begin());
    // The main thread frees it (publishing waits while too many are out, so
    // the queue has room).
    retired_.push(old);
}

void VLSynthPlayer::execute(const Command& c)
{
    switch (c.kind) {
    case Command::kPlay:
        if (!list_->events.empty()) {
            playing_ = true;
            take_ = c.take;
            VL_AUDIO_LOG("VLSynth > PLAY, count events = %d", static_cast<int>(list_->events.size()));
        }
        break;
    case Command::kPause:
        pauseNow();
        break;
    case Command::kStop:
        stopNow();
        break;
    case Command::kSeek:
        seekNow(c.a);
        break;
    case Command::kShift: {
        // The first shift from a resume point starts a count-in there; a
        // further shift before it is reached keeps it.
        const double now = currentBeat();
        if (!hasCountIn(countIn_) || now >= countIn_)
            countIn_ = now;
        place(sampleOfBeat(now - c.a), now - c.a);
        break;
    }
    case Command::kSetTempo: {
        const double beat = currentBeat();
        base_ = c.a;
        factor_ = c.b;
        // Keep the beat: the position moves to where that beat lies now.
        place(sampleOfBeat(beat), beat);
        break;
    }
    case Command::kRestoreTempo:
        base_ = c.a;
        factor_ = c.b;
        restoreTempoNow();
        break;
    case Command::kSetLoop:
        loopStart_ = c.a;
        loopEnd_ = c.b;
        looping_ = true;
        break;
    case Command::kClearLoop:
        looping_ = false;
        loopStart_ = loopEnd_ = 0.0;
        break;
    case Command::kSetOffset:
        offset_ = c.a;
        break;
    case Command::kSwapEvents:
        swapEvents(c.list);
        break;
    case Command::kAddLive:
        if (live_.size() < live_.capacity())
            live_.push_back(c.message);
        else
            VL_AUDIO_LOG("VLSynthPlayer: live event at beat %.3f dropped, list full", c.message.beat);
        break;
    case Command::kClearLive:
        live_.clear();
        break;
    case Command::kSeekAfterLive:
        if (!live_.empty())
            seekNow(live_.back().beat + live_.back().lengthBeats);
        break;
    }
}

bool VLSynthPlayer::takeControls(uint32_t& last)
{
    Command c;
    bool any = false;
    while (commands_.pop(c)) {
        execute(c);
        last = c.sequence;
        any = true;
    }
    return any;
}

int VLSynthPlayer::runPasses(int frames)
{
    int covered = schedule(frames);
    // Controls the listener made: carried out now, and once more the due
    // events, so a seek back to the loop start sounds in this very block.
    for (int round = 0; round < 2 && deferredCount_ > 0; ++round) {
        const int n = deferredCount_;
        for (int i = 0; i < n; ++i)
            execute(deferred_[i]);
        std::copy(deferred_ + n, deferred_ + deferredCount_, deferred_);
        deferredCount_ -= n;
        covered = schedule(frames);
    }
    deferredCount_ = 0;
    return covered;
}

int VLSynthPlayer::process(int frames)
{
    PassScope scope(this, busy_);
    if (!scope.entered || !renderingInPass()) {
        // The main thread is carrying out queued controls, or is setting the
        // synthesizer up with rendering off: no pass, and no render, in this
        // block.
        skipped_ = true;
        midBlock_ = false;
        endedOnLoopEnd_ = false;
        block_.playing = false;
        return frames;
    }
    skipped_ = false;
    frames = std::max(frames, 1);
    uint32_t last = acknowledged_.load(std::memory_order_relaxed);
    bool any = false;
    // Controls are taken once a block, by its first pass; the passes for
    // the rest of a block whose stretch stopped at a loop's end take none.
    // A block that starts on the loop's end, reached by the block before
    // (which ended right on it), goes round first and takes them after: a
    // control sent during the block that reaches the end is carried out
    // once the loop has gone round, whichever side of that block's end it
    // came. So a loop of any length, one that divides the block too, takes
    // each control at the start of the next block.
    const bool firstPass = !midBlock_;
    const bool roundFirst = firstPass && endedOnLoopEnd_;
    if (roundFirst)
        goRoundAtEnd();
    if (firstPass)
        any = takeControls(last);
    const int covered = runPasses(frames);
    midBlock_ = covered < frames;
    endedOnLoopEnd_ = !midBlock_ && stretchToLoopEnd_;
    passPosition_ = position();
    passMoves_ = moves_;
    publish();
    block_.playing = playing_;
    block_.position = position();
    block_.beat = currentBeat();
    block_.tempo = tempoAt(*list_, base_, factor_, countIn_, block_.beat);
    block_.moves = moves_;
    if (any)
        acknowledged_.store(last, std::memory_order_release);
    return covered;
}

void VLSynthPlayer::playBlock(int frames, float* out)
{
    for (int done = 0; done < frames;) {
        const int n = process(frames - done);
        renderStereo(n, out + static_cast<std::ptrdiff_t>(2) * done);
        done += n;
    }
}

int VLSynthPlayer::stretchFrames(int frames, bool& toLoopEnd) const
{
    toLoopEnd = false;
    if (frames <= 0 || !playing_ || !looping_ || !(loopEnd_ > loopStart_))
        return frames;
    // The end as wrapLoop finds it.
    const int64_t stop = loopEndSample() - position();
    // Not within these frames, or the end itself, where the pass has gone
    // round already (a loop no longer than a sample stays where it is).
    if (stop <= 0 || stop > frames)
        return frames;
    toLoopEnd = true;
    return static_cast<int>(stop);
}

bool VLSynthPlayer::cutSound()
{
    PassScope scope(this, busy_);
    // Rendering off means set-up in progress on the main thread (adding
    // instruments, say): the cut walks the instruments and voices, so it
    // waits, as rendering does, until the switch is on again.
    if (!scope.entered || !renderingInPass())
        return false;
    synth_->cutAllSound();
    // Live events were due with the sound that was cut.
    live_.clear();
    return true;
}

int64_t VLSynthPlayer::soundSample(double beat) const
{
    return sampleOfBeat(beat) - std::llround(offset_ * synth_->sampleRate());
}

int64_t VLSynthPlayer::loopEndSample() const
{
    return soundSample(loopEnd_);
}

bool VLSynthPlayer::loopPlaying() const
{
    return playing_ && looping_ && loopEnd_ > loopStart_;
}

void VLSynthPlayer::goRoundAtEnd()
{
    if (!loopPlaying() || position() < loopEndSample())
        return;
    // The loop's events on its end's own sample (a hair before the end's
    // beat) sound there, then the loop goes round.
    dispatchDue(loopEnd_, position() + 1, false);
    if (wrapLoop())
        if (VLSynthListener* listener = listener_.load(std::memory_order_acquire))
            listener->loopWrapped();
}

int VLSynthPlayer::schedule(int frames)
{
    const double x = currentBeat();
    VLSynthListener* listener = listener_.load(std::memory_order_acquire);
    const int32_t count = static_cast<int32_t>(list_->events.size());
    stretchToLoopEnd_ = false;

    // 1. The end: with looping on it is never reported.
    if (!looping_ && index_ >= count) {
        if (playing_ && x > list_->endBeat) {
            stopNow();
            VL_AUDIO_LOG("VLSynthPlayer: playback finished at beat %.3f", x);
            if (listener)
                listener->playbackFinished();
        }
        return frames;
    }

    // 2. Due events: every event whose sample lies inside the stretch this
    // pass covers is posted with its own time, and the synthesizer starts
    // it on that sample. A playing loop holds them to its range: those
    // before its end, then, once the position has reached the end, those
    // from its start on, in this very block.
    int stretch = frames;
    if (loopPlaying()) {
        stretch = stretchFrames(frames, stretchToLoopEnd_);
        dispatchDue(loopEnd_, position() + stretch, true);
        if (wrapLoop()) {
            stretch = stretchFrames(frames, stretchToLoopEnd_);
            dispatchDue(loopEnd_, position() + stretch, true);
            if (listener)
                listener->loopWrapped();
        }
    } else {
        dispatchDue(HUGE_VAL, position() + stretch, true);
    }
    return stretch;
}

void VLSynthPlayer::postEvent(const VLMessage& e)
{
    const int rate = synth_->sampleRate();
    VLMessage m = e;
    m.time = postTime(m.beat);
    if (m.tempo > 0.0f && VLAudioLog::shared().enabled()) {
        const double bps = tempoAt(*list_, base_, factor_, m.beat);
        const double before = tempoAt(*list_, base_, factor_, std::nextafter(m.beat, -HUGE_VAL));
        if (bps != before)
            VL_AUDIO_LOG("[VLSynth]BPSchange=%.1f at beat %.3f", bps, m.beat);
    }
    const int track = (m.track >= 0 && m.track < kTrackCount) ? m.track : -1;
    const float volume = track >= 0 ? trackVolumes_[track].load(std::memory_order_relaxed) : 1.0f;
    m.velocity = static_cast<int32_t>(static_cast<float>(m.velocity) * volume);
    VL_AUDIO_LOG("track vel = %.2f %.2f [%d] %d", trackVolumes_[0].load(std::memory_order_relaxed), volume, m.track,
                 m.velocity);
    m.lengthSeconds = static_cast<double>(sampleOfBeat(m.beat + m.lengthBeats) - sampleOfBeat(m.beat)) / rate;
    // Pitch 0 carries only tempo or meter; a silenced track takes no voice.
    if (m.pitch != 0 && m.velocity > 0)
        synth_->postMessage(m);
    if (m.meterNumerator != meterNumerator_a_ || m.meterDenominator != meterDenominator_a_) {
        meterNumerator_a_ = lastMeterNumerator_ = m.meterNumerator;
        meterDenominator_a_ = lastMeterDenominator_ = m.meterDenominator;
        lastMeterMark_ = static_cast<int32_t>(m.meterMark);
    }
    cursorBeat_ = m.beat;
    cursorInclusive_ = true;
}

void VLSynthPlayer::dispatchDue(double limitBeat, int64_t limitSample, bool withLive)
{
    // The score's events and the live ones, merged by sample, so that the
    // synthesizer's queue (which carries a message out only once those
    // before it are) gets them in time order. Either kind is posted only by
    // the stretch that holds its sample, never ahead: a control at the next
    // block's start (Pause, a seek, a tempo change) empties the
    // synthesizer's queue, and would take a live event handed over already
    // with it; and the event's time is reckoned with the tempo and the
    // position's base of its own block.
    const auto& ev = list_->events;
    const int32_t count = static_cast<int32_t>(ev.size());
    size_t taken = 0;
    while (playing_) {
        const bool scoreLeft = index_ < count && ev[static_cast<size_t>(index_)].beat < limitBeat;
        const bool liveLeft = withLive && taken < live_.size();
        const int64_t scoreAt = scoreLeft ? soundSample(ev[static_cast<size_t>(index_)].beat) : 0;
        const int64_t liveAt = liveLeft ? soundSample(live_[taken].beat) : 0;
        if (liveLeft && (!scoreLeft || liveAt < scoreAt)) {
            if (liveAt >= limitSample)
                break;  // due after this stretch, as is every score event left
            // Live events are not scaled by track volume and carry no tempo change.
            VLMessage m = live_[taken];
            m.time = postTime(m.beat);
            synth_->postMessage(m);
            ++taken;
        } else if (scoreLeft && scoreAt < limitSample) {
            postEvent(ev[static_cast<size_t>(index_)]);
            ++index_;
        } else {
            break;
        }
    }
    if (taken > 0)
        live_.erase(live_.begin(), live_.begin() + static_cast<std::ptrdiff_t>(taken));
}

bool VLSynthPlayer::wrapLoop()
{
    // Where a seek would land (the time offset taken off), so a pass starts
    // as a seek to the loop's start does.
    const int64_t offset = std::llround(offset_ * synth_->sampleRate());
    const int64_t pos = position();
    const int64_t end = loopEndSample();
    if (pos < end)
        return false;
    // The music has come in by the loop's end: no count-in maps the beats
    // of the next pass.
    countIn_ = kNoCountIn;
    const int64_t start = sampleOfBeat(loopStart_) - offset;
    const int64_t length = sampleOfBeat(loopEnd_) - offset - start;
    // Played into the end (the last pass stood before it, and nothing has
    // moved the position since): the pass goes on as far past the start as
    // the position went past the end, which is nothing when the stretch
    // before stopped at the end, as process has it. Put past it (a seek
    // there, a loop set behind the position, a tempo change): the pass
    // starts at the start.
    const bool playedInto = passMoves_ == moves_ && passPosition_ < end;
    int64_t over = pos - end;
    if (!playedInto || over >= length)
        over = 0;
    const auto& ev = list_->events;
    index_ = static_cast<int32_t>(
        std::lower_bound(ev.begin(), ev.end(), loopStart_, [](const VLMessage& m, double b) { return m.beat < b; }) -
        ev.begin());
    cursorBeat_ = loopStart_;
    cursorInclusive_ = false;
    // Only the position's base moves: the synthesizer's clock runs on, and
    // what it has queued or sounding stays in time.
    clockBase_ += start + over - pos;
    ++moves_;
    return true;
}

void VLSynthPlayer::publish()
{
    const double beat = currentBeat();
    pubBeat_.store(beat, std::memory_order_release);
    pubPosition_.store(position(), std::memory_order_release);
    pubIndex_.store(index_, std::memory_order_release);
    pubPlaying_.store(playing_, std::memory_order_release);
    pubTempo_.store(tempoAtBeat(beat), std::memory_order_release);
    pubLiveCount_.store(static_cast<int32_t>(live_.size()), std::memory_order_release);
    pubCountIn_.store(countIn_, std::memory_order_release);
    meterNumerator_.store(meterNumerator_a_, std::memory_order_relaxed);
    meterDenominator_.store(meterDenominator_a_, std::memory_order_relaxed);
}

void VLSynthPlayer::renderStereo(int frames, float* out)
{
    PassScope scope(this, busy_);
    if (!scope.entered || frames <= 0 || !out)
        return;
    if (skipped_) {
        skipped_ = false;  // the pass of this block did not run: neither does the render
        return;
    }
    if (renderingInPass()) {
        synth_->render(frames, out, true);
        if (playing_)
            synth_->advanceClock(frames);
    }
    publish();
}

void VLSynthPlayer::renderMixMono(int frames, float* out)
{
    PassScope scope(this, busy_);
    if (!scope.entered || frames <= 0 || !out)
        return;
    if (skipped_) {
        skipped_ = false;
        return;
    }
    if (renderingInPass()) {
        synth_->render(frames, out, false);
        if (playing_)
            synth_->advanceClock(frames);
    }
    publish();
}

// ---------------------------------------------------------------------------
// Diagnostics

void VLSynthPlayer::printSummary() const
{
    synth_->printInstruments();
    VL_AUDIO_LOG("SEQ LEN = %zu", events_.size());
}

void VLSynthPlayer::printEvents() const
{
    for (const VLMessage& m : events_)
        VL_AUDIO_LOG("vtime.%.2f [I.%d] - %d", m.beat, m.instrument, m.pitch);
}
