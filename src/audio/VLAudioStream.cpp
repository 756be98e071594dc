#include "VLAudioStream.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Main-thread state, except handler and buffers, which the callback reads.
PaStream* gStream = nullptr;
float gSuggestedLatency = 0.005f;
bool gInitialised = false;
bool gRunning = false;
std::atomic<AudioStreamHandler> gHandler{nullptr};
std::atomic<bool> gHandlerSet{false};
std::atomic<unsigned long long> gBuffers{0};

int audioStreamCallback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void*)
{
    return audioStreamDeliver(static_cast<const float*>(input), static_cast<float*>(output), frames);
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

bool audioStreamStart()
{
    if (gRunning)
        return true;
    if (!gInitialised) {
        std::fprintf(stderr, "audio: no audio device: PortAudio is not initialised\n");
        return false;
    }
    closeStream();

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
        err = Pa_OpenStream(&gStream, &in, &out, kAudioStreamSampleRate, paFramesPerBufferUnspecified,
                            paNoFlag, audioStreamCallback, nullptr);
    }
    if (err != paNoError) {
        gStream = nullptr;
        err = Pa_OpenDefaultStream(&gStream, 1, 2, paFloat32, kAudioStreamSampleRate,
                                   kAudioStreamFallbackFrames, audioStreamCallback, nullptr);
    }
    if (err != paNoError) {
        gStream = nullptr;
        std::fprintf(stderr, "audio: no audio device: %s\n", Pa_GetErrorText(err));
        return false;
    }
    err = Pa_StartStream(gStream);
    if (err != paNoError) {
        std::fprintf(stderr, "audio: the audio stream could not be started: %s\n", Pa_GetErrorText(err));
        closeStream();
        return false;
    }
    gRunning = true;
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
