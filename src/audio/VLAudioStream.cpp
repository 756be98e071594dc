#include "VLAudioStream.h"

#include "VLBoundedWorker.h"
#include "VLDuplexConverter.h"
#include "VLJackStream.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One opened stream, on JACK or through PortAudio. Opened and closed by
// host calls on its own worker; once open, the main thread reads its rate
// and delay, and its notices and cycle counts (atomics).
struct OpenStream {
    // The thread of this stream's host calls: the start's, kept for the
    // close. Set by the main thread when it takes the stream.
    std::shared_ptr<VLBoundedWorker> worker;
    std::unique_ptr<VLJackStream> jack;
    PaStream* pa = nullptr;
    // PortAudio's conversion, handed to its callback; destroyed only once
    // the stream is closed.
    std::unique_ptr<VLDuplexConverter> paConverter;
    std::atomic<uint64_t> paCycles{0};
    std::atomic<bool> paFinished{false};
    // Cleared before PortAudio is asked to stop: a stop that does not come
    // back leaves no callback handing blocks to the handler.
    std::atomic<bool> paDelivering{true};
    double rate = 0.0;
    bool converted = false;
    double conversionDelay = 0.0;

    uint64_t cycles() const { return jack ? jack->cycles() : paCycles.load(std::memory_order_relaxed); }
    // Host calls (worker): stops and closes the stream, and ends PortAudio.
    void close()
    {
        if (jack)
            jack->close();
        if (pa) {
            paDelivering.store(false, std::memory_order_release);
            Pa_AbortStream(pa);
            Pa_CloseStream(pa);
            pa = nullptr;
            paTerminate();
        }
    }
    // PortAudio's start and end open and close a JACK client of their own
    // when a JACK server runs, under libjack's lock of client opens and
    // closes: they are recorded as such calls.
    static PaError paInitialize()
    {
        VLJackStream::ClientCall call("PortAudio's start");
        return Pa_Initialize();
    }
    // Its end waits on a JACK server when its JACK backend runs.
    static void paTerminate()
    {
        VLJackStream::ClientCall call("PortAudio's end", Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0);
        Pa_Terminate();
    }
};

// What a start's host calls came to.
struct OpenOutcome {
    OpenStream* stream = nullptr;
    AudioStreamFault fault = AudioStreamFault::None;
    std::string line;  // the failure's line, before the answer
    std::string answer;
};

// A start under way, shared by the main thread and the start's job; its
// mutex is the lock of the job's hand-over. The main thread marks it
// abandoned when it stops waiting: a job that has not ended then opens
// nothing more and closes what it opened, and what a job that has ended
// handed over is closed by the main thread.
struct PendingStart {
    std::mutex mutex;
    std::condition_variable ended;
    bool began = false;      // the job runs, on `thread`
    std::thread::id thread;
    bool done = false;       // the job ended, with `outcome`
    bool abandoned = false;
    OpenOutcome outcome;
};

// Main-thread state, except the handler and the buffer count, which the
// callback reads.
float gSuggestedLatency = 0.005f;
std::atomic<AudioStreamHandler> gHandler{nullptr};
std::atomic<bool> gHandlerSet{false};
std::atomic<unsigned long long> gBuffers{0};
OpenStream* gOpen = nullptr;  // closed and freed by a host call on its worker
bool gRunning = false;
double gDeviceRate = 0.0;
double gConversionDelay = 0.0;
bool gConverted = false;
AudioStreamFault gFault = AudioStreamFault::None;
std::string gFailure;
// The watchdog: the cycle count last seen to move, and when.
uint64_t gSeenCycles = 0;
Clock::time_point gSeenAt;
// The start under way, its worker (the stream's, once it opens) and when
// it began.
std::shared_ptr<PendingStart> gPending;
std::shared_ptr<VLBoundedWorker> gPendingWorker;
Clock::time_point gPendingSince;
// The workers of the streams being closed, for audioStreamTerminate's wait.
// A worker lives while its stream does; a close stuck in a hung host keeps
// it until the process ends, which does not wait for it.
std::vector<std::weak_ptr<VLBoundedWorker>> gClosing;

int deliverBlock(const float* input, float* output, unsigned frames)
{
    audioStreamDeliver(input, output, frames);
    return 0;
}

// Counts the cycle; false (the output silenced) once the stream is closing.
bool portAudioDelivers(OpenStream& stream, void* output, unsigned long frames)
{
    stream.paCycles.fetch_add(1, std::memory_order_relaxed);
    if (stream.paDelivering.load(std::memory_order_acquire))
        return true;
    if (output)
        std::fill(static_cast<float*>(output), static_cast<float*>(output) + 2 * frames, 0.0f);
    return false;
}

int portAudioCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* open)
{
    if (!portAudioDelivers(*static_cast<OpenStream*>(open), output, frames))
        return paContinue;
    return audioStreamDeliver(static_cast<const float*>(input), static_cast<float*>(output), frames);
}

int portAudioConvertingCallback(const void* input, void* output, unsigned long frames,
                                const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* open)
{
    auto* stream = static_cast<OpenStream*>(open);
    if (portAudioDelivers(*stream, output, frames))
        stream->paConverter->process(static_cast<const float*>(input), static_cast<float*>(output), frames);
    return paContinue;
}

void portAudioFinished(void* open)
{
    static_cast<OpenStream*>(open)->paFinished.store(true, std::memory_order_release);
}

// ALSA and JACK print many lines of their own while the hosts are probed
// (every missing card, every server that is not running). The outcome is
// reported here in one line instead; VL_AUDIO_VERBOSE=1 keeps their output.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
void quietJack(const char*) {}

void quietenBackends()
{
    const char* verbose = std::getenv("VL_AUDIO_VERBOSE");
    if (verbose && *verbose && *verbose != '0')
        return;
    snd_lib_error_set_handler(quietAlsa);
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
}

void failWith(OpenOutcome& outcome, AudioStreamFault fault, const std::string& line, const std::string& answer)
{
    outcome.fault = fault;
    outcome.line = line;
    outcome.answer = answer;
}

std::string secondsWords(double seconds)
{
    char words[32];
    std::snprintf(words, sizeof words, "%.0f s", std::max(1.0, std::round(seconds)));
    return words;
}

// What holds the sound and for how long; JACK is named only when the call
// waits on a JACK server.
std::string heldWords(const VLJackStream::HeldCall& held)
{
    if (held.jack)
        return held.what + " has waited " + secondsWords(held.seconds) +
               " for a JACK server that does not answer, and JACK opens no other client until it ends";
    return held.what + " has not ended after " + secondsWords(held.seconds) +
           ", and no other stream opens until it has";
}

void failHeld(OpenOutcome& outcome, const VLJackStream::HeldCall& held)
{
    failWith(outcome, AudioStreamFault::Held, "the sound is held", heldWords(held));
}

bool stillWanted(PendingStart& pending)
{
    std::lock_guard<std::mutex> lock(pending.mutex);
    return !pending.abandoned;
}

enum class LibjackWait { Free, Held, CalledOff };

// Host calls: waits while an earlier start's job, a stream's close, or a
// JACK client's open or close begun on another thread before this start's
// job is under way: libjack's lock would hold this start's open behind it,
// or its client would open beside an earlier one. Held, with that call, once
// it has run for kAudioStreamOpenWait (it waits on a host that does not
// answer); CalledOff once the start is no longer wanted, which is looked at
// last, right before the caller opens.
LibjackWait libjackFree(PendingStart& pending, VLJackStream::HeldCall* held)
{
    const std::thread::id self = std::this_thread::get_id();
    for (;;) {
        const bool ahead = VLJackStream::clientCallAhead(self, held);
        if (!stillWanted(pending))
            return LibjackWait::CalledOff;
        if (!ahead)
            return LibjackWait::Free;
        if (held->seconds >= kAudioStreamOpenWait)
            return LibjackWait::Held;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Host calls: the stream on a running JACK server. False when none answered
// (outcome untouched); true when the server decided, with the stream or a
// failure in outcome, or when the start was called off before it opened
// anything (outcome untouched). job, the start's record, is marked a JACK
// call while it waits on a JACK server.
bool openOnJack(OpenOutcome& outcome, PendingStart& pending, VLJackStream::ClientCall& job)
{
    VLJackStream::HeldCall held;
    switch (libjackFree(pending, &held)) {
    case LibjackWait::Free:
        break;
    case LibjackWait::Held:
        failHeld(outcome, held);
        return true;
    case LibjackWait::CalledOff:
        return true;
    }
    VLJackStream::Refusal why = VLJackStream::Refusal::None;
    std::string answer;
    job.setJack(true);
    std::unique_ptr<VLJackStream> jack = VLJackStream::open(
        kAudioStreamClientName, static_cast<int>(kAudioStreamSampleRate), deliverBlock, &why, &answer);
    // A server that answered keeps the job a JACK one: a client of it may
    // still be closed there.
    job.setJack(why != VLJackStream::Refusal::NoServer);
    switch (why) {
    case VLJackStream::Refusal::None:
        break;
    case VLJackStream::Refusal::NoServer:
        return false;
    case VLJackStream::Refusal::NoDevice:
        failWith(outcome, AudioStreamFault::NoDevice, "no audio device", answer);
        return true;
    case VLJackStream::Refusal::NoInput:
        failWith(outcome, AudioStreamFault::NoInput, "no sound input", answer);
        return true;
    case VLJackStream::Refusal::NoOutput:
        failWith(outcome, AudioStreamFault::NoOutput, "no sound output", answer);
        return true;
    case VLJackStream::Refusal::Refused:
        failWith(outcome, AudioStreamFault::Refused, "the audio stream could not be opened", answer);
        return true;
    }
    auto* open = new OpenStream();
    open->rate = jack->rate();
    open->converted = jack->converter() != nullptr;
    open->conversionDelay = open->converted ? jack->converter()->roundTripDelaySeconds() : 0.0;
    open->jack = std::move(jack);
    outcome.stream = open;
    return true;
}

// Opens PortAudio's stream at the rate on the default devices with the
// format of the table, or when the host rejects that the default stream with
// 1024-frame buffers.
PaError openPortAudioAt(OpenStream& open, double rate, PaStreamCallback* callback)
{
    const PaDeviceIndex outDevice = Pa_GetDefaultOutputDevice();
    const PaDeviceIndex inDevice = Pa_GetDefaultInputDevice();
    PaError err = paInvalidDevice;
    if (outDevice != paNoDevice && inDevice != paNoDevice) {
        PaStreamParameters in{};
        in.device = inDevice;
        in.channelCount = 1;
        in.sampleFormat = paFloat32;
        in.suggestedLatency = static_cast<double>(gSuggestedLatency);
        in.hostApiSpecificStreamInfo = nullptr;
        PaStreamParameters out = in;
        out.device = outDevice;
        out.channelCount = 2;
        err = Pa_OpenStream(&open.pa, &in, &out, rate, paFramesPerBufferUnspecified, paNoFlag, callback, &open);
    }
    if (err != paNoError) {
        open.pa = nullptr;
        err = Pa_OpenDefaultStream(&open.pa, 1, 2, paFloat32, rate, kAudioStreamFallbackFrames, callback, &open);
        if (err != paNoError)
            open.pa = nullptr;
    }
    return err;
}

// The default devices' own rates other than 44100 Hz: the output's first.
std::vector<double> portAudioDeviceRates()
{
    std::vector<double> rates;
    for (PaDeviceIndex device : {Pa_GetDefaultOutputDevice(), Pa_GetDefaultInputDevice()}) {
        const PaDeviceInfo* info = device != paNoDevice ? Pa_GetDeviceInfo(device) : nullptr;
        if (!info || !(info->defaultSampleRate >= 1000.0))
            continue;
        const double rate = std::round(info->defaultSampleRate);
        if (rate != kAudioStreamSampleRate && (rates.empty() || rates.front() != rate))
            rates.push_back(rate);
    }
    return rates;
}

// Host calls: the stream on PortAudio's default devices, at 44100 Hz or
// else at the devices' own rate, converted. PortAudio is initialised here
// and ended again unless a stream runs.
void openOnPortAudio(OpenOutcome& outcome, PendingStart& pending, VLJackStream::ClientCall& job)
{
    PaError err = OpenStream::paInitialize();
    if (err != paNoError) {
        failWith(outcome, AudioStreamFault::NoDevice, "no audio device",
                 std::string("PortAudio could not be initialised: ") + Pa_GetErrorText(err));
        return;
    }
    // A JACK server that came up since the look for one: PortAudio's JACK
    // backend now holds a client of it, which it could not close once that
    // server went. PortAudio lets go of it at once, and the stream goes
    // through libjack.
    if (Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0) {
        OpenStream::paTerminate();
        if (!openOnJack(outcome, pending, job))
            failWith(outcome, AudioStreamFault::NoDevice, "no audio device", "the JACK server went away at once");
        return;
    }
    const bool input = Pa_GetDefaultInputDevice() != paNoDevice;
    const bool output = Pa_GetDefaultOutputDevice() != paNoDevice;
    if (!input || !output) {
        OpenStream::paTerminate();
        if (input)
            failWith(outcome, AudioStreamFault::NoOutput, "no sound output", "there is no default output device");
        else if (output)
            failWith(outcome, AudioStreamFault::NoInput, "no sound input", "there is no default input device");
        else
            failWith(outcome, AudioStreamFault::NoDevice, "no audio device",
                     "no JACK server is running, and there is no default input or output device");
        return;
    }

    auto open = std::make_unique<OpenStream>();
    double rate = kAudioStreamSampleRate;
    err = openPortAudioAt(*open, rate, portAudioCallback);
    if (err != paNoError) {
        // 44100 Hz refused: the devices' own rate, converted.
        for (double deviceRate : portAudioDeviceRates()) {
            open->paConverter = std::make_unique<VLDuplexConverter>(
                static_cast<int>(deviceRate), static_cast<int>(kAudioStreamSampleRate), deliverBlock);
            if (!open->paConverter->ok())
                continue;
            err = openPortAudioAt(*open, deviceRate, portAudioConvertingCallback);
            if (err == paNoError) {
                rate = deviceRate;
                break;
            }
        }
        if (err != paNoError)
            open->paConverter.reset();
    }
    if (err != paNoError) {
        OpenStream::paTerminate();
        failWith(outcome, AudioStreamFault::Refused, "the audio stream could not be opened", Pa_GetErrorText(err));
        return;
    }
    Pa_SetStreamFinishedCallback(open->pa, portAudioFinished);
    err = Pa_StartStream(open->pa);
    if (err != paNoError) {
        open->close();
        failWith(outcome, AudioStreamFault::Refused, "the audio stream could not be started", Pa_GetErrorText(err));
        return;
    }
    open->rate = rate;
    open->converted = open->paConverter != nullptr;
    open->conversionDelay = open->converted ? open->paConverter->roundTripDelaySeconds() : 0.0;
    outcome.stream = open.release();
}

bool failStart(AudioStreamFault fault, const std::string& line, const std::string& answer)
{
    gFault = fault;
    gFailure = answer;
    std::fprintf(stderr, "audio: %s: %s\n", line.c_str(), answer.c_str());
    return false;
}

// Closes a stream on its own worker, waiting for it up to seconds (not at
// all for 0); false when the host did not answer in time.
bool closeOnWorker(OpenStream* open, double seconds)
{
    const std::shared_ptr<VLBoundedWorker> worker = open->worker;
    gClosing.erase(std::remove_if(gClosing.begin(), gClosing.end(),
                                  [](const std::weak_ptr<VLBoundedWorker>& w) { return w.expired(); }),
                   gClosing.end());
    gClosing.push_back(worker);
    // Under way from now on for the next start, which must not open a
    // client before this one is closed.
    auto call = std::make_shared<VLJackStream::ClientCall>("the last stream's close", open->jack != nullptr);
    auto job = [open, call] {
        open->close();
        delete open;  // and with it, once the job has ended, its worker
    };
    if (seconds <= 0.0) {
        worker->post(job);
        return true;
    }
    return worker->run(job, seconds);
}

// The start's job, on the new stream's worker.
void runStart(PendingStart& pending)
{
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        if (pending.abandoned)
            return;  // nobody waits any more: nothing is opened
        pending.began = true;
        pending.thread = std::this_thread::get_id();
    }
    // The whole job, the close of a stream nobody wants any more included,
    // is under way for a later start: none opens beside this one's client.
    VLJackStream::ClientCall call("an earlier start of the stream");
    OpenOutcome found;
    if (!openOnJack(found, pending, call)) {
        // No JACK server answered (one that hung may have ended meanwhile):
        // PortAudio only for a start still wanted.
        if (!stillWanted(pending))
            return;
        openOnPortAudio(found, pending, call);
    }
    OpenStream* unwanted = nullptr;
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        if (pending.abandoned) {
            unwanted = found.stream;
        } else {
            pending.outcome = std::move(found);
            pending.done = true;
            pending.ended.notify_all();
        }
    }
    // Closed here, outside the lock: this close may wait on its host.
    if (unwanted) {
        unwanted->close();
        delete unwanted;
    }
}

// Stops waiting for the start under way. Looked at under the lock of its
// job's hand-over: a job that has not ended opens nothing more and closes
// what it opens; a stream that a job that has ended opened (no poll has
// taken it yet) is closed on the start's own thread, waiting up to seconds
// for it as closeOnWorker does. False when that close did not end in time.
bool abandonStart(double seconds)
{
    if (!gPending)
        return true;
    OpenStream* opened = nullptr;
    {
        std::lock_guard<std::mutex> lock(gPending->mutex);
        gPending->abandoned = true;
        if (gPending->done)
            std::swap(opened, gPending->outcome.stream);
    }
    std::shared_ptr<VLBoundedWorker> worker = std::move(gPendingWorker);  // its thread ends once its jobs have
    gPending.reset();
    if (!opened)
        return true;
    opened->worker = std::move(worker);
    return closeOnWorker(opened, seconds);
}

// Takes a stream the start opened.
void takeStream(OpenStream* open, std::shared_ptr<VLBoundedWorker> worker)
{
    open->worker = std::move(worker);
    gOpen = open;
    gRunning = true;
    gDeviceRate = gOpen->rate;
    gConversionDelay = gOpen->conversionDelay;
    gConverted = gOpen->converted;
    gSeenCycles = gOpen->cycles();
    gSeenAt = Clock::now();
    if (gConverted)
        std::fprintf(stderr,
                     "audio: the stream runs at %.0f Hz, converted to and from %.0f Hz (%.1f ms more round trip)\n",
                     gDeviceRate, kAudioStreamSampleRate, 1000.0 * gConversionDelay);
    else
        std::fprintf(stderr, "audio: the stream runs at %.0f Hz\n", gDeviceRate);
}

void forgetStream()
{
    gOpen = nullptr;
    gRunning = false;
    gDeviceRate = 0.0;
    gConversionDelay = 0.0;
    gConverted = false;
}

} // namespace

int audioStreamDeliver(const float* input, float* output, unsigned long frames)
{
    if (gHandlerSet.load(std::memory_order_acquire)) {
        gHandler.load(std::memory_order_relaxed)(input, output, static_cast<unsigned>(frames));
        gBuffers.fetch_add(1, std::memory_order_relaxed);
    }
    return paContinue;
}

int audioStreamInit(float suggestedLatency, bool)
{
    gSuggestedLatency = suggestedLatency;
    quietenBackends();
    return 0;
}

void audioStreamSetHandler(AudioStreamHandler handler)
{
    gHandler.store(handler, std::memory_order_relaxed);
    gHandlerSet.store(handler != nullptr, std::memory_order_release);
}

void audioStreamBeginStart()
{
    if (gPending || (gRunning && !audioStreamLost()))
        return;
    // A lost stream is closed on its own worker; the start gets a new one.
    if (gOpen)
        closeOnWorker(gOpen, 0.0);
    forgetStream();
    gFault = AudioStreamFault::None;
    gFailure.clear();
    quietenBackends();
    gPending = std::make_shared<PendingStart>();
    gPendingWorker = std::make_shared<VLBoundedWorker>();
    gPendingSince = Clock::now();
    gPendingWorker->post([pending = gPending] { runStart(*pending); });
}

AudioStreamState audioStreamPoll()
{
    if (!gPending)
        return gRunning ? AudioStreamState::Running : AudioStreamState::Stopped;
    std::unique_lock<std::mutex> lock(gPending->mutex);
    if (gPending->done) {
        OpenOutcome outcome = std::move(gPending->outcome);
        lock.unlock();
        std::shared_ptr<VLBoundedWorker> worker = std::move(gPendingWorker);
        gPending.reset();
        if (!outcome.stream) {
            failStart(outcome.fault, outcome.line, outcome.answer);
            return AudioStreamState::Stopped;
        }
        takeStream(outcome.stream, std::move(worker));
        return AudioStreamState::Running;
    }
    // Held: the start waits behind another thread's call that has itself
    // waited out the open bound. One merely under way is waited for.
    VLJackStream::HeldCall held;
    const bool isHeld = gPending->began && VLJackStream::clientCallAhead(gPending->thread, &held) &&
                        held.seconds >= kAudioStreamOpenWait;
    const bool late = Clock::now() - gPendingSince >= std::chrono::duration<double>(kAudioStreamOpenWait);
    if (!isHeld && !late)
        return AudioStreamState::Opening;
    // A JACK server that was found and does not answer: the start's own
    // calls wait on it.
    VLJackStream::HeldCall own;
    const bool hangs =
        !isHeld && gPending->began && VLJackStream::clientCallOn(gPending->thread, &own) && own.jack;
    // Given up under the hand-over's lock: the job has not ended, and closes
    // whatever it opens.
    gPending->abandoned = true;
    lock.unlock();
    gPending.reset();
    gPendingWorker.reset();
    char answer[96];
    if (isHeld) {
        failStart(AudioStreamFault::Held, "the sound is held", heldWords(held));
    } else if (hangs) {
        std::snprintf(answer, sizeof answer, "the JACK server did not answer within %.0f s", kAudioStreamOpenWait);
        failStart(AudioStreamFault::Hangs, "the sound server hangs", answer);
    } else {
        std::snprintf(answer, sizeof answer, "the sound server did not answer within %.0f s", kAudioStreamOpenWait);
        failStart(AudioStreamFault::NoAnswer, "no audio stream", answer);
    }
    return AudioStreamState::Stopped;
}

bool audioStreamOpening()
{
    return gPending != nullptr;
}

bool audioStreamStartEnded()
{
    if (!gPending)
        return false;
    std::lock_guard<std::mutex> lock(gPending->mutex);
    return gPending->done;
}

std::string audioStreamBusyWords()
{
    if (!gPending)
        return "";
    std::lock_guard<std::mutex> lock(gPending->mutex);
    VLJackStream::HeldCall ahead;
    if (!gPending->began || gPending->done || !VLJackStream::clientCallAhead(gPending->thread, &ahead))
        return "";
    return "the sound is still busy with " + ahead.what + " (" + secondsWords(ahead.seconds) + ")";
}

void audioStreamCancelStart()
{
    if (!gPending)
        return;
    abandonStart(0.0);
    std::fprintf(stderr, "audio: the stream's start was called off; what it opened is closed\n");
}

bool audioStreamStart()
{
    audioStreamBeginStart();
    for (;;) {
        const AudioStreamState state = audioStreamPoll();
        if (state != AudioStreamState::Opening)
            return state == AudioStreamState::Running;
        const std::shared_ptr<PendingStart> pending = gPending;
        std::unique_lock<std::mutex> lock(pending->mutex);
        pending->ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return pending->done; });
    }
}

void audioStreamStop()
{
    // A start under way and a running stream never come together: at most
    // one close is waited for.
    bool closed = true;
    if (gPending) {
        closed = abandonStart(kAudioStreamCloseWait);
        std::fprintf(stderr, "audio: the stream's start was called off; what it opened is closed\n");
    }
    OpenStream* open = gOpen;
    forgetStream();
    gFault = AudioStreamFault::None;
    gFailure.clear();
    if (open)
        closed = closeOnWorker(open, kAudioStreamCloseWait);
    if (!closed)
        std::fprintf(stderr, "audio: the sound server did not answer within %.0f s; the stream is left to close on "
                     "its own\n", kAudioStreamCloseWait);
}

void audioStreamTerminate()
{
    audioStreamStop();
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(kAudioStreamCloseWait));
    for (const std::weak_ptr<VLBoundedWorker>& closing : gClosing) {
        const std::shared_ptr<VLBoundedWorker> worker = closing.lock();
        const double left = std::chrono::duration<double>(until - Clock::now()).count();
        if (worker && left > 0.0)
            worker->waitIdle(left);
    }
}

bool audioStreamIsRunning()
{
    return gRunning;
}

bool audioStreamLost()
{
    if (gFault == AudioStreamFault::Lost)
        return true;
    if (!gRunning || !gOpen)
        return false;
    std::string reason;
    if (gOpen->jack && gOpen->jack->gone(&reason)) {
        // The server's own words.
    } else if (gOpen->paFinished.load(std::memory_order_acquire)) {
        reason = "the audio device ended the stream";
    } else {
        const uint64_t cycles = gOpen->cycles();
        const Clock::time_point now = Clock::now();
        if (cycles != gSeenCycles) {
            gSeenCycles = cycles;
            gSeenAt = now;
            return false;
        }
        if (now - gSeenAt < std::chrono::duration<double>(kAudioStreamSilenceLimit))
            return false;
        char words[96];
        std::snprintf(words, sizeof words, "no sound came from the device for %.0f s", kAudioStreamSilenceLimit);
        reason = words;
    }
    closeOnWorker(gOpen, 0.0);
    forgetStream();
    gFault = AudioStreamFault::Lost;
    gFailure = reason;
    std::fprintf(stderr, "audio: the stream was lost: %s\n", reason.c_str());
    return true;
}

unsigned long long audioStreamBufferCount()
{
    return gBuffers.load(std::memory_order_relaxed);
}

double audioStreamDeviceRate()
{
    return gDeviceRate;
}

bool audioStreamConverted()
{
    return gConverted;
}

double audioStreamConversionDelay()
{
    return gConversionDelay;
}

AudioStreamFault audioStreamFault()
{
    return gFault;
}

const std::string& audioStreamFailure()
{
    return gFailure;
}
