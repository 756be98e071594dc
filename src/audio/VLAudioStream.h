#pragma once

#include <string>

// The process's single full-duplex audio stream: one input channel and two
// interleaved output channels of 32-bit floats, opened on the default devices
// through PortAudio. Every buffer goes to one registered block handler, which
// always sees 44100 Hz: the stream asks for that rate first, and when the
// device refuses it (a JACK server fixes one rate for all its clients, most
// often 48000 Hz) it opens at the device's own rate and converts both ways
// between that rate and 44100 Hz (VLDuplexConverter), so the handler gets
// blocks of varying size.
//
// Threads: audioStreamCallback, and through it the handler, run on the
// PortAudio callback thread; every other function runs on the main thread.
// The handler is registered before the stream starts and not changed while
// it runs.

// A block handler: input holds frames mono samples (null when the host gives
// no input), output frames x 2 interleaved samples. The result is ignored.
using AudioStreamHandler = int (*)(const float* input, float* output, unsigned frames);

constexpr double kAudioStreamSampleRate = 44100.0;
// Buffer size of the fallback default stream.
constexpr unsigned long kAudioStreamFallbackFrames = 1024;

// Initialises PortAudio and stores the latency asked for both directions.
// Returns 0, or -1 (with one line on standard error) when PortAudio could not
// be initialised; the second argument is not used.
int audioStreamInit(float suggestedLatency, bool ignored);

// Registers the block handler.
void audioStreamSetHandler(AudioStreamHandler handler);

// Opens the stream on the default devices at 44100 Hz (the default stream
// with 1024-frame buffers when the host rejects that); when neither opens,
// the same two at the default devices' own rate, converted. Starts it and
// prints which rate runs ("audio: the stream runs at 48000 Hz, converted to
// and from 44100 Hz"). Returns true when the stream runs; otherwise prints
// one line naming the failure (for instance "audio: no audio device: ..."),
// keeps it for audioStreamFailure and leaves the stream stopped. A start
// after a failure looks for the devices afresh (PortAudio initialised
// again), so a sound server started meanwhile is found.
bool audioStreamStart();

// Stops and closes the stream; a later audioStreamStart opens it again.
void audioStreamStop();

// Ends PortAudio (stopping the stream first).
void audioStreamTerminate();

// The stream has been started and not stopped since.
bool audioStreamIsRunning();

// Buffers handed to the handler since the process started.
unsigned long long audioStreamBufferCount();

// The running stream's device rate (0 while none runs), and whether it is
// converted to and from 44100 Hz.
double audioStreamDeviceRate();
bool audioStreamConverted();
// What the conversion adds to a round trip from the handler's output back to
// its input, in seconds (0 without conversion).
double audioStreamConversionDelay();
// Why the last start failed, as the audio system answered ("" after a start
// that succeeded, or before any).
const std::string& audioStreamFailure();

// What the PortAudio callback does with one buffer: calls the handler when
// one is registered, otherwise leaves output as it is. Returns 0 (continue).
int audioStreamDeliver(const float* input, float* output, unsigned long frames);
