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
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One opened stream, on JACK or through PortAudio. Opened and closed by
// host calls on the worker; once open, the main thread reads its rate and
// delay, and its notices and cycle counts (atomics).
struct OpenStream {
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
            Pa_Terminate();
        }
    }
};

// What a start's host calls came to, handed from the worker to the main
// thread. A start that stopped waiting marks it abandoned; the worker then
// closes what it opened.
struct OpenOutcome {
    std::mutex mutex;
    bool done = false;
    bool abandoned = false;
    OpenStream* stream = nullptr;
    AudioStreamFault fault = AudioStreamFault::None;
    std::string line;  // the failure's line, before the answer
    std::string answer;
};

// Main-thread state, except the handler and the buffer count, which the
// callback reads.
float gSuggestedLatency = 0.005f;
std::atomic<AudioStreamHandler> gHandler{nullptr};
std::atomic<bool> gHandlerSet{false};
std::atomic<unsigned long long> gBuffers{0};
OpenStream* gOpen = nullptr;  // closed and freed by a host call
bool gRunning = false;
double gDeviceRate = 0.0;
double gConversionDelay = 0.0;
bool gConverted = false;
AudioStreamFault gFault = AudioStreamFault::None;
std::string gFailure;
// The watchdog: the cycle count last seen to move, and when.
uint64_t gSeenCycles = 0;
Clock::time_point gSeenAt;

// Every call into a host runs here. Never destroyed: a call stuck in a hung
// host keeps it until the process ends.
VLBoundedWorker& hostCalls()
{
    static VLBoundedWorker* worker = new VLBoundedWorker();
    return *worker;
}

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

// Host calls: the stream on a running JACK server. False when none answered
// (outcome untouched); true when the server decided, with the stream or a
// failure in outcome.
bool openOnJack(OpenOutcome& outcome)
{
    VLJackStream::Refusal why = VLJackStream::Refusal::None;
    std::string answer;
    std::unique_ptr<VLJackStream> jack = VLJackStream::open(
        kAudioStreamClientName, static_cast<int>(kAudioStreamSampleRate), deliverBlock, &why, &answer);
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
void openOnPortAudio(OpenOutcome& outcome)
{
    PaError err = Pa_Initialize();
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
        Pa_Terminate();
        if (!openOnJack(outcome))
            failWith(outcome, AudioStreamFault::NoDevice, "no audio device", "the JACK server went away at once");
        return;
    }
    const bool input = Pa_GetDefaultInputDevice() != paNoDevice;
    const bool output = Pa_GetDefaultOutputDevice() != paNoDevice;
    if (!input || !output) {
        Pa_Terminate();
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
        Pa_Terminate();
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

// Closes a stream on the worker, waiting for it up to seconds (not at all
// for 0); false when the host did not answer in time.
bool closeOnWorker(OpenStream* open, double seconds)
{
    auto job = [open] {
        open->close();
        delete open;
    };
    if (seconds <= 0.0) {
        hostCalls().post(job);
        return true;
    }
    return hostCalls().run(job, seconds);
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

bool audioStreamStart()
{
    if (gRunning && !audioStreamLost())
        return true;
    // A lost stream is closed behind the host calls already queued; the
    // open waits for them within its own bound.
    if (gOpen)
        closeOnWorker(gOpen, 0.0);
    forgetStream();
    gFault = AudioStreamFault::None;
    gFailure.clear();
    quietenBackends();

    auto outcome = std::make_shared<OpenOutcome>();
    hostCalls().run(
        [outcome] {
            OpenOutcome found;
            if (!openOnJack(found))
                openOnPortAudio(found);
            std::lock_guard<std::mutex> lock(outcome->mutex);
            if (outcome->abandoned) {
                // Nobody waits for this stream any more.
                if (found.stream) {
                    found.stream->close();
                    delete found.stream;
                }
                return;
            }
            outcome->stream = found.stream;
            outcome->fault = found.fault;
            outcome->line = std::move(found.line);
            outcome->answer = std::move(found.answer);
            outcome->done = true;
        },
        kAudioStreamOpenWait);
    std::unique_lock<std::mutex> lock(outcome->mutex);
    if (!outcome->done) {
        outcome->abandoned = true;
        char answer[96];
        std::snprintf(answer, sizeof answer, "the sound server did not answer within %.0f s", kAudioStreamOpenWait);
        return failStart(AudioStreamFault::NoAnswer, "no audio stream", answer);
    }
    if (!outcome->stream)
        return failStart(outcome->fault, outcome->line, outcome->answer);

    gOpen = outcome->stream;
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
    return true;
}

void audioStreamStop()
{
    OpenStream* open = gOpen;
    forgetStream();
    gFault = AudioStreamFault::None;
    gFailure.clear();
    if (open && !closeOnWorker(open, kAudioStreamCloseWait))
        std::fprintf(stderr, "audio: the sound server did not answer within %.0f s; the stream is left to close on "
                     "its own\n", kAudioStreamCloseWait);
}

void audioStreamTerminate()
{
    audioStreamStop();
    hostCalls().waitIdle(kAudioStreamCloseWait);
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
