#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <jack/types.h>

class VLDuplexConverter;

// The audio stream on a JACK server, through libjack: a client with one
// input port ("in_0") and two output ports ("out_0" left, "out_1" right),
// connected to the server's first capture port and its first two playback
// ports, and one block handler that always sees the handler's rate (44100
// Hz): at any other server rate the blocks are converted both ways
// (VLDuplexConverter). The handler gets one mono input block and fills one
// interleaved stereo output block, as it would from any other host.
//
// The client's life is watched rather than trusted. The server says when it
// goes (its shutdown callback: stopped, restarted, or the client thrown
// out), and a changed rate makes the conversion wrong; either marks the
// stream gone, which the main thread reads (gone). A server that hangs says
// nothing: the cycles stop, which the main thread sees through cycles().
//
// libjack serialises a client's open and its close for the whole process
// (one lock of its own around each): a close, or an open, that waits on a
// server that does not answer (stopped, or hung) holds every other thread's
// open and close, whatever server those ask for, until that server answers
// or ends. A client's other calls (activating, deactivating, connecting)
// take no such lock. libjack also keeps one view of a server's shared
// state for the whole process, from the first client's open to the last
// client's close: a client opened while another is still open (even one
// whose deactivation is stuck on a hung server) runs on that one's server
// state (another server's, or a restarted server's stale one), and the
// older client's close takes it away. The stream module keeps a record of
// the client opens and closes under way (ClientCall), so that a start can
// tell at once that libjack is held, or still has an earlier client,
// instead of queueing behind the lock or opening beside it.
//
// Threads:
// - open and close run on the thread the stream module gives the stream's
//   host calls (a VLBoundedWorker of that stream's own): a hung server can
//   block either for as long as it hangs.
// - The process callback, and through it runCycle and the handler, run on
//   JACK's process thread; they neither allocate, lock, print nor touch
//   files (runCycle's scratch is made by open).
// - The shutdown and rate callbacks run on JACK's notification thread and
//   only record what they were told.
// - rate, converter, gone and cycles may be read from any thread once open
//   has returned.
class VLJackStream {
public:
    // A handler as the audio stream calls it: input holds frames mono
    // samples, output frames x 2 interleaved samples (overwritten).
    using Handler = int (*)(const float* input, float* output, unsigned frames);

    // Why open gave no stream.
    enum class Refusal {
        None,
        NoServer,  // no JACK server answered
        NoDevice,  // the server has neither a capture nor a playback port
        NoInput,   // playback ports, but no capture port
        NoOutput,  // capture ports, but no playback port
        Refused,   // the server refused the client, its ports or their connections
    };

    // Output frames handled at once: longer periods are run in slices.
    static constexpr unsigned kSliceFrames = 4096;

    // A call into libjack that takes its process-wide lock of client opens
    // and closes (a client's open or close, or PortAudio's start or end,
    // which open and close a client of their own when a JACK server runs),
    // or a span of work that has a client open (a stream's start or close),
    // recorded from its start to its end. A JACK call is one that waits on
    // a JACK server (a JACK client's open or close, a JACK stream's close,
    // PortAudio's end while its JACK backend runs, a start while it talks to
    // a JACK server): what holds the sound is then said in JACK's words. Any
    // thread; it may end on another thread than the one that made it.
    class ClientCall {
    public:
        // what: the call in words ("a JACK client's close").
        explicit ClientCall(const char* what, bool jack = false);
        ~ClientCall();
        ClientCall(const ClientCall&) = delete;
        ClientCall& operator=(const ClientCall&) = delete;
        // The span now waits on a JACK server, or no longer does.
        void setJack(bool jack);

    private:
        uint64_t id_;
    };
    // A call of that kind under way: what it is, how long it has run, and
    // whether it is a JACK call.
    struct HeldCall {
        std::string what;
        double seconds = 0.0;
        bool jack = false;
    };
    // The longest-running such call under way on a thread other than the
    // caller's; false when there is none.
    static bool clientCallElsewhere(HeldCall* held);
    // Whether such a call is under way on any thread, the caller's too.
    static bool clientCallUnderWay();
    // Whether the thread `caller` is inside such a call that waits behind
    // another thread's, begun before it: true, with the oldest of those.
    static bool clientCallAhead(std::thread::id caller, HeldCall* held);
    // Whether the thread `caller` is inside such a call: true, with the
    // outermost one.
    static bool clientCallOn(std::thread::id caller, HeldCall* held);

    // Opens the client clientName on the server JACK_DEFAULT_SERVER names
    // (never starting one), converting when the server's rate is not
    // handlerRate, and runs it. Null when it could not, with why and the
    // server's answer in words ("the server has no capture port").
    static std::unique_ptr<VLJackStream> open(const char* clientName, int handlerRate, Handler handler,
                                              Refusal* why, std::string* answer);

    // A stream with no client at a server rate, for tests of runCycle.
    VLJackStream(int serverRate, int handlerRate, Handler handler);
    // Closes the client if it is still open (see close).
    ~VLJackStream();
    VLJackStream(const VLJackStream&) = delete;
    VLJackStream& operator=(const VLJackStream&) = delete;

    // Stops handing blocks to the handler, then deactivates and closes the
    // client. Against a server that went away both calls fail (their answer
    // is not looked at); against one that hangs they wait for it. A client
    // whose server went away is closed only once libjack's thread that
    // handles the server's notices has come to its end (its last act is the
    // shutdown notice; at most kLastNoticeWait): the close ends that thread
    // wherever it stands, and ended inside its handling of a notice it
    // leaves a lock of libjack's taken for good, which the close itself and
    // every later client open of the process then wait on for ever.
    void close();
    static constexpr double kLastNoticeWait = 2.0;

    int rate() const { return rate_; }
    // The conversion, or null at the handler's rate.
    const VLDuplexConverter* converter() const { return converter_.get(); }
    // The server went away or changed its rate: true, with what it said.
    bool gone(std::string* reason) const;
    // Process cycles run since the client was activated.
    uint64_t cycles() const { return cycles_.load(std::memory_order_relaxed); }

    // Audio thread: one cycle's port buffers (input may be null: silence).
    // The input may be the memory of an output port (a port of this client
    // connected back to its input): each slice of the input is read before
    // that slice of the outputs is written.
    void runCycle(const float* input, float* left, float* right, unsigned frames);

private:
    static int processThunk(jack_nframes_t frames, void* self);
    static void shutdownThunk(jack_status_t code, const char* reason, void* self);
    static int rateThunk(jack_nframes_t rate, void* self);
    void markGone(const char* reason);

    jack_client_t* client_ = nullptr;
    jack_port_t* input_ = nullptr;
    jack_port_t* outputs_[2] = {nullptr, nullptr};
    int rate_;
    int handlerRate_;
    Handler handler_;
    std::unique_ptr<VLDuplexConverter> converter_;
    std::unique_ptr<float[]> scratch_;  // kSliceFrames interleaved stereo frames
    std::unique_ptr<float[]> silence_;  // kSliceFrames
    std::atomic<bool> delivering_{false};
    // The ports are registered once the client runs, so whatever sees them
    // can connect to them at once; cycles before then have none to serve.
    std::atomic<bool> portsReady_{false};
    std::atomic<uint64_t> cycles_{0};
    // JACK's process thread (seen at its first cycle), and whether the
    // shutdown notice came from the thread that handles the server's
    // notices (its last act) rather than from the process thread.
    std::atomic<std::thread::id> processThread_{};
    std::atomic<bool> noticesEnded_{false};
    std::atomic<bool> claimed_{false};  // a reason is being written
    std::atomic<bool> gone_{false};
    char reason_[160] = {};  // written once, before gone_ is raised
};
