#include "VLAudioStream.h"

#include "VLDuplexConverter.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Main-thread state, except handler and buffers, which the callback reads.
PaStream* gStream = nullptr;
float gSuggestedLatency = 0.005f;
bool gInitialised = false;
bool gRunning = false;
std::atomic<AudioStreamHandler> gHandler{nullptr};
std::atomic<bool> gHandlerSet{false};
std::atomic<unsigned long long> gBuffers{0};
// The conversion of a stream opened at another rate than 44100 Hz: made
// before the stream opens, handed to its callback as user data, and
// destroyed only once the stream is closed.
std::unique_ptr<VLDuplexConverter> gConverter;
double gDeviceRate = 0.0;
std::string gFailure;
// A start failed: the next one asks PortAudio for the devices afresh.
bool gRescan = false;

int audioStreamCallback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void*)
{
    return audioStreamDeliver(static_cast<const float*>(input), static_cast<float*>(output), frames);
}

int convertingCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                       PaStreamCallbackFlags, void* converter)
{
    static_cast<VLDuplexConverter*>(converter)->process(static_cast<const float*>(input), static_cast<float*>(output),
                                                        frames);
    return paContinue;
}

int deliverConverted(const float* input, float* output, unsigned frames)
{
    audioStreamDeliver(input, output, frames);
    return 0;
}

// ALSA and JACK print many lines of their own while PortAudio probes the
// devices (every missing card, every server that is not running). The outcome
// is reported here in one line instead; VL_AUDIO_VERBOSE=1 keeps their output.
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

void closeStream()
{
    if (gStream) {
        Pa_CloseStream(gStream);
        gStream = nullptr;
    }
}

}  // namespace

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
    if (gInitialised)
        return 0;
    quietenBackends();
    const PaError err = Pa_Initialize();
    if (err != paNoError) {
        std::fprintf(stderr, "audio: PortAudio could not be initialised: %s\n", Pa_GetErrorText(err));
        return -1;
    }
    gInitialised = true;
    return 0;
}

void audioStreamSetHandler(AudioStreamHandler handler)
{
    gHandler.store(handler, std::memory_order_relaxed);
    gHandlerSet.store(handler != nullptr, std::memory_order_release);
}

namespace {

// Opens the stream at the rate: the default devices with the format of the
// table, or when the host rejects that the default stream with 1024-frame
// buffers.
PaError openStreamAt(double rate, PaStreamCallback* callback, void* userData)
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
        err = Pa_OpenStream(&gStream, &in, &out, rate, paFramesPerBufferUnspecified, paNoFlag, callback, userData);
    }
    if (err != paNoError) {
        gStream = nullptr;
        err = Pa_OpenDefaultStream(&gStream, 1, 2, paFloat32, rate, kAudioStreamFallbackFrames, callback, userData);
        if (err != paNoError)
            gStream = nullptr;
    }
    return err;
}

// The default devices' own rates other than 44100 Hz: the output's first.
std::vector<double> deviceRates()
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

bool failStart(const std::string& line, const char* answer)
{
    gFailure = answer;
    gRescan = true;
    std::fprintf(stderr, "audio: %s: %s\n", line.c_str(), answer);
    return false;
}

} // namespace

bool audioStreamStart()
{
    if (gRunning)
        return true;
    closeStream();
    gConverter.reset();
    gDeviceRate = 0.0;
    // Devices are listed when PortAudio is initialised: after a failure,
    // look again (a sound server may have been started since).
    if (gInitialised && gRescan) {
        Pa_Terminate();
        gInitialised = false;
    }
    if (!gInitialised) {
        const PaError err = Pa_Initialize();
        if (err != paNoError)
            return failStart("no audio device: PortAudio could not be initialised", Pa_GetErrorText(err));
        gInitialised = true;
    }

    double rate = kAudioStreamSampleRate;
    PaError err = openStreamAt(rate, audioStreamCallback, nullptr);
    if (err != paNoError) {
        // 44100 Hz refused: the devices' own rate, converted.
        for (double deviceRate : deviceRates()) {
            auto converter = std::make_unique<VLDuplexConverter>(static_cast<int>(deviceRate),
                                                                 static_cast<int>(kAudioStreamSampleRate),
                                                                 deliverConverted);
            if (!converter->ok())
                continue;
            err = openStreamAt(deviceRate, convertingCallback, converter.get());
            if (err == paNoError) {
                rate = deviceRate;
                gConverter = std::move(converter);
                break;
            }
        }
    }
    if (err != paNoError)
        return failStart("no audio device", Pa_GetErrorText(err));
    err = Pa_StartStream(gStream);
    if (err != paNoError) {
        closeStream();
        gConverter.reset();
        return failStart("the audio stream could not be started", Pa_GetErrorText(err));
    }
    gRunning = true;
    gRescan = false;
    gFailure.clear();
    gDeviceRate = rate;
    if (gConverter)
        std::fprintf(stderr,
                     "audio: the stream runs at %.0f Hz, converted to and from %.0f Hz (%.1f ms more round trip)\n",
                     rate, kAudioStreamSampleRate, 1000.0 * gConverter->roundTripDelaySeconds());
    else
        std::fprintf(stderr, "audio: the stream runs at %.0f Hz\n", rate);
    return true;
}

void audioStreamStop()
{
    if (gStream) {
        const PaError err = Pa_StopStream(gStream);
        if (err != paNoError)
            std::fprintf(stderr, "audio: the audio stream could not be stopped: %s\n", Pa_GetErrorText(err));
    }
    closeStream();
    gConverter.reset();
    gDeviceRate = 0.0;
    gRunning = false;
}

void audioStreamTerminate()
{
    audioStreamStop();
    if (gInitialised) {
        Pa_Terminate();
        gInitialised = false;
    }
}

bool audioStreamIsRunning()
{
    return gRunning;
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
    return gConverter != nullptr;
}

double audioStreamConversionDelay()
{
    return gConverter ? gConverter->roundTripDelaySeconds() : 0.0;
}

const std::string& audioStreamFailure()
{
    return gFailure;
}
