#pragma once

#include <string>

// The process's single full-duplex audio stream: one input channel and two
// interleaved output channels of 32-bit floats. Every buffer goes to one
// registered block handler, which always sees 44100 Hz: when the device runs
// at another rate (a JACK server fixes one rate for all its clients, most
// often 48000 Hz) the stream opens at the device's own rate and converts
// both ways between that rate and 44100 Hz (VLDuplexConverter), so the
// handler gets blocks of varying size.
//
// Hosts: a running JACK server first, through libjack (VLJackStream: the
// client "VLOne", ports in_0, out_0 and out_1, wired to the server's first
// capture and playback ports); without one, PortAudio's default devices
// (ALSA, and PipeWire or PulseAudio through ALSA's plugins). PortAudio is
// initialised only for a stream that runs there and ended when it closes,
// and it never keeps a client of a JACK server: its own JACK backend cannot
// close a client whose server went away (its terminate asserts), and its
// stop waits for ever for a callback the dead server will not run.
//
// The stream has a life of its own. The host may say that it went (a JACK
// server shutting down or changing its rate, PortAudio ending the stream),
// or its buffers may simply stop (a hung server, a device gone): either way
// audioStreamLost, which the main thread asks, answers true from then on,
// and the next start opens the stream afresh on whatever runs by then.
//
// Host calls never run on the calling thread. Each start makes a thread of
// its own for them (VLBoundedWorker); the stream it opens keeps that thread
// for its close, and nothing else runs there. So a lost stream's close that
// waits on a dead or hung server's socket (a JACK client's deactivation
// waits for as long as its server hangs) keeps only its own thread, and the
// next start opens on a fresh one. The open job looks whether it is still
// wanted before it opens anything (after any wait, right before it opens),
// and again once it has opened: a stream nobody waits for any more is
// closed there and then. A start called off after its job has ended has the
// stream its job opened closed on that job's thread: a call-off at any
// moment leaves no stream behind.
//
// libjack does not let a start open beside an earlier client. It
// serialises a client's open and close for the whole process (a JACK
// client's open or close that waits on a server that does not answer holds
// every other open, on any server, until that server answers or ends), and
// it keeps one view of a server's shared state for the whole process: a
// client opened while an earlier one is still open (a lost stream whose
// close has not come back, a start called off whose open has not) runs on
// the old server's state, and the earlier one's close then pulls that state
// from under it (its cycles stop, and its own close crashes). So a start
// opens nothing while an earlier start's job or a stream's close is under
// way: it waits for them (audioStreamBusyWords says so meanwhile), within
// its own bound, and once one of them has itself run for
// kAudioStreamOpenWait it gives up at once (AudioStreamFault::Held), its
// words saying what holds the sound, rather than wait for an answer that
// cannot come.
//
// A start can be waited for (audioStreamStart, at most kAudioStreamOpenWait)
// or begun and asked after (audioStreamBeginStart and audioStreamPoll), so
// that a window's loop never waits on a server. A stop waits at most
// kAudioStreamCloseWait for the close, and a host that never answers keeps
// only that stream's thread.
//
// Threads: audioStreamDeliver, and through it the handler, run on the host's
// callback thread; every other function runs on the main thread. The
// handler is registered before the stream starts and not changed while it
// runs.

// A block handler: input holds frames mono samples (null when the host gives
// no input), output frames x 2 interleaved samples. The result is ignored.
using AudioStreamHandler = int (*)(const float* input, float* output, unsigned frames);

constexpr double kAudioStreamSampleRate = 44100.0;
// Buffer size of PortAudio's fallback default stream.
constexpr unsigned long kAudioStreamFallbackFrames = 1024;
// The JACK client's name.
constexpr const char* kAudioStreamClientName = "VLOne";
// The longest waits on a host: for a stream to open and start, and for one
// to stop and close. Past them the host is left to finish on its own. A
// start or close of the stream that has run for kAudioStreamOpenWait waits
// on a host that does not answer: a start behind it gives up at once.
constexpr double kAudioStreamOpenWait = 5.0;
constexpr double kAudioStreamCloseWait = 1.0;
// A running stream whose host hands it no buffer for this long is lost.
constexpr double kAudioStreamSilenceLimit = 1.0;

// Why there is no stream: the last start failed, or the stream was lost.
enum class AudioStreamFault {
    None,      // the stream runs, or none was asked for
    NoDevice,  // neither a sound input nor an output
    NoInput,   // a sound output, but no input
    NoOutput,  // a sound input, but no output
    Refused,   // the devices are there, the stream would not open or start
    NoAnswer,  // the start did not finish within kAudioStreamOpenWait (not Hangs)
    Lost,      // the running stream went away
    Held,      // an earlier start or close of the stream has run for kAudioStreamOpenWait and holds the sound
    Hangs,     // a sound server was found but did not answer within kAudioStreamOpenWait
};

// Where a start stands.
enum class AudioStreamState {
    Stopped,  // no stream, none being opened (see audioStreamFault)
    Opening,  // a start's host calls are under way
    Running,  // the stream runs
};

// Stores the latency asked for both directions and quietens the ALSA and
// JACK libraries' own messages. Returns 0; the second argument is not used.
int audioStreamInit(float suggestedLatency, bool ignored);

// Registers the block handler.
void audioStreamSetHandler(AudioStreamHandler handler);

// Opens the stream (a lost one is closed first) and waits for the outcome,
// at most kAudioStreamOpenWait: on a JACK server at its rate, or else on PortAudio's default devices at 44100 Hz (the default
// stream with 1024-frame buffers when the host rejects that) or at their own
// rate, converted. Starts it and prints which rate runs ("audio: the stream
// runs at 48000 Hz, converted to and from 44100 Hz (2.0 ms more round
// trip)"). Returns true when the stream runs; otherwise prints one line
// naming the failure ("audio: no sound input: the JACK server has no capture
// port"), keeps it for audioStreamFault and audioStreamFailure and leaves
// the stream stopped. Every start looks for the hosts afresh. A start
// already under way (audioStreamBeginStart) is waited for.
bool audioStreamStart();

// Begins a start without waiting for it, unless the stream runs (and is not
// lost) or a start is already under way: the host calls run on the new
// stream's thread. audioStreamPoll then tells where it stands.
void audioStreamBeginStart();
// Where the start stands, and takes its outcome once it is in: the stream
// running (its line printed as audioStreamStart prints it), or a failure
// kept for audioStreamFault and audioStreamFailure. A start gives up once
// kAudioStreamOpenWait has passed (Hangs when its own calls wait on a JACK
// server, which was found but does not answer: "the JACK server did not
// answer within 5 s"; NoAnswer otherwise), and at once when it waits behind
// an earlier start or close of the stream that has itself run for
// kAudioStreamOpenWait (Held: what holds the sound and for how long, in
// JACK's words only when that call waits on a JACK server); what it opens
// later is closed on its own thread. Cheap enough for every frame.
AudioStreamState audioStreamPoll();
// A start is under way (as last polled or begun).
bool audioStreamOpening();
// The start under way has come to its outcome, which the next poll takes
// (false when none is under way).
bool audioStreamStartEnded();
// While a start under way waits behind an earlier start or close of the
// stream: that wait in words for the window, e.g. "the sound is still
// busy with an earlier start of the stream (2 s)" or "... with the last
// stream's close (1 s)"; "" when it waits on nothing but the host itself,
// or no start is under way.
std::string audioStreamBusyWords();
// Calls off a start under way, without a fault. Whatever it opened, or
// opens later, is closed on its own thread (without waiting); that close
// holds the next start as a stream's close does. Nothing when none is
// under way.
void audioStreamCancelStart();

// Calls off a start under way, stops and closes the stream (waiting at most
// kAudioStreamCloseWait for what either opened); a later audioStreamStart
// opens it again.
void audioStreamStop();

// Stops the stream and waits (at most kAudioStreamCloseWait in all) for the
// closes still under way.
void audioStreamTerminate();

// The stream has been started, and neither stopped nor lost since.
bool audioStreamIsRunning();

// Whether the running stream was lost: its host said it went, or no buffer
// came for kAudioStreamSilenceLimit. The first call that finds it prints
// "audio: the stream was lost: " and why, and closes it (without waiting);
// the answer stays true until the next start or stop. Cheap enough for
// every frame.
bool audioStreamLost();

// Buffers handed to the handler since the process started.
unsigned long long audioStreamBufferCount();

// The running stream's device rate (0 while none runs), and whether it is
// converted to and from 44100 Hz.
double audioStreamDeviceRate();
bool audioStreamConverted();
// What the conversion adds to a round trip from the handler's output back to
// its input, in seconds (0 without conversion).
double audioStreamConversionDelay();
// Why there is no stream, and what the host answered or said ("" after a
// start that succeeded, while one is under way, or before any).
AudioStreamFault audioStreamFault();
const std::string& audioStreamFailure();

// What a host callback does with one buffer: calls the handler when one is
// registered, otherwise leaves output as it is. Returns 0 (continue).
int audioStreamDeliver(const float* input, float* output, unsigned long frames);
