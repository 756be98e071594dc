/*
 * Runs one JACK client whose process cycles are cut into slices and passed to a block handler,
 * directly or through a rate converter. Opening a stream builds and activates it, then registers
 * and wires its ports; cycles that come before the ports are published do nothing. JACK's threads
 * and the owner's thread share their state through atomics, and closing stops delivery to the
 * handler before it touches the client. Beside this, a process-wide list under a mutex records the
 * client calls under way, so that other threads can ask who is holding libjack.
 */
#include "VLJackStream.h"

#include "VLDuplexConverter.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The client opens and closes under way, in the order they began. Never
// destroyed: a call stuck in a hung server may end during the process's
// exit.
struct ClientCallRecord {
    uint64_t id;
    std::thread::id thread;
    const char* what;
    Clock::time_point since;
    bool jack;
};
// Records are appended under the mutex with growing ids, so the list is sorted by age and the
// first match of a search is the oldest one.
struct ClientCalls {
    std::mutex mutex;
    std::vector<ClientCallRecord> calls;
    uint64_t next = 0;
};
ClientCalls& clientCalls()
{
    // C++ lets one thread initialise a local static while others wait, so first calls that race
    // still share one registry.
    static ClientCalls* calls = new ClientCalls();
    return *calls;
}

// Copies the record into held, when one is given, and returns true so that a query can end in one
// statement. The caller must hold the registry's mutex, since call refers into the list.
bool heldBy(const ClientCallRecord& call, VLJackStream::HeldCall* held)
{
    if (held) {
        held->what = call.what;
        held->seconds = std::chrono::duration<double>(Clock::now() - call.since).count();
        held->jack = call.jack;
    }
    return true;
}

// The server's physical audio ports of a direction (JackPortIsOutput: where
// sound comes in; JackPortIsInput: where it goes out), in the server's order.
std::vector<std::string> physicalPorts(jack_client_t* client, unsigned long direction)
{
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | direction);
    // JACK returns null rather than an empty array when no port matches; the names are copied into
    // strings before the array is freed.
    if (!ports)
        return names;
    for (const char** p = ports; *p; ++p)
        names.emplace_back(*p);
    jack_free(ports);
    return names;
}

} // namespace

VLJackStream::ClientCall::ClientCall(const char* what, bool jack)
{
    ClientCalls& registry = clientCalls();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Ids start at 1 and are taken under the same lock as the append, which keeps list order and
    // id order the same.
    id_ = ++registry.next;
    registry.calls.push_back({id_, std::this_thread::get_id(), what, Clock::now(), jack});
}

VLJackStream::ClientCall::~ClientCall()
{
    ClientCalls& registry = clientCalls();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Matched by id, not by thread: one thread can have nested records, and a record may end on
    // another thread than the one that made it. The remaining records keep their order.
    registry.calls.erase(std::remove_if(registry.calls.begin(), registry.calls.end(),
                                        [this](const ClientCallRecord& call) { return call.id == id_; }),
                         registry.calls.end());
}

void VLJackStream::ClientCall::setJack(bool jack)
{
    ClientCalls& registry = clientCalls();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (ClientCallRecord& call : registry.calls)
        if (call.id == id_)
            call.jack = jack;
}

bool VLJackStream::clientCallElsewhere(HeldCall* held)
{
    const std::thread::id self = std::this_thread::get_id();
    ClientCalls& registry = clientCalls();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The oldest record of another thread comes first, so the first hit is also the
    // longest-running.
    for (const ClientCallRecord& call : registry.calls)
        if (call.thread != self)
            return heldBy(call, held);
    return false;
}

bool VLJackStream::clientCallUnderWay()
{
    ClientCalls& registry = clientCalls();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return !registry.calls.empty();
}

bool VLJackStream::clientCallAhead(std::thread::id caller, HeldCall* held)
{
    ClientCalls& registry = clientCalls();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Finds the caller's outermost record; the loop below then looks only at records begun before
    // it. With records of threads A, B, A in that order, B gets the first one, while A gets false
    // because its own record heads the list. A caller with no record gets false too.
    const auto own = std::find_if(registry.calls.begin(), registry.calls.end(),
                                  [caller](const ClientCallRecord& call) { return call.thread == caller; });
    for (auto call = registry.calls.begin(); call != own && own != registry.calls.end(); ++call)
        if (call->thread != caller)
            return heldBy(*call, held);
    return false;
}

bool VLJackStream::clientCallOn(std::thread::id caller, HeldCall* held)
{
    ClientCalls& registry = clientCalls();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const ClientCallRecord& call : registry.calls)
        if (call.thread == caller)
            return heldBy(call, held);
    return false;
}

VLJackStream::VLJackStream(int serverRate, int handlerRate, Handler handler)
    : rate_(serverRate), handlerRate_(handlerRate), handler_(handler)
{
    // A null converter is what tells runCycle to call the handler directly.
    if (rate_ != handlerRate_)
        converter_ = std::make_unique<VLDuplexConverter>(rate_, handlerRate_, handler_);
    // The buffers are made here because runCycle runs on the audio thread and must not allocate.
    scratch_ = std::make_unique<float[]>(2 * kSliceFrames);
    silence_ = std::make_unique<float[]>(kSliceFrames);
    std::fill(scratch_.get(), scratch_.get() + 2 * kSliceFrames, 0.0f);
    std::fill(silence_.get(), silence_.get() + kSliceFrames, 0.0f);
    // Raised before any client exists; processThunk still holds blocks back until the ports are
    // ready.
    delivering_.store(true, std::memory_order_release);
}

VLJackStream::~VLJackStream()
{
    close();
}

std::unique_ptr<VLJackStream> VLJackStream::open(const char* clientName, int handlerRate, Handler handler,
                                                 Refusal* why, std::string* answer)
{
    const auto refuse = [&](Refusal refusal, const std::string& words) {
        *why = refusal;
        *answer = words;
        // Converts to an empty stream pointer at each return, so a refusal is one statement.
        return nullptr;
    };
    jack_status_t status{};
    jack_client_t* client = nullptr;
    {
        // The braces end the record as soon as the open returns, so the port queries below do not
        // count as a client call.
        ClientCall call("a JACK client's open", true);
        client = jack_client_open(clientName, JackNoStartServer, &status);
    }
    if (!client)
        return refuse(Refusal::NoServer, (status & JackServerFailed) ? "no JACK server is running"
                                                                     : "the JACK server refused the client");

    const std::vector<std::string> captures = physicalPorts(client, JackPortIsOutput);
    const std::vector<std::string> playbacks = physicalPorts(client, JackPortIsInput);
    if (captures.empty() || playbacks.empty()) {
        {
            // No stream owns the client yet, so it is closed by hand here.
            ClientCall call("a JACK client's close", true);
            jack_client_close(client);
        }
        if (captures.empty() && playbacks.empty())
            return refuse(Refusal::NoDevice, "the JACK server has neither a capture nor a playback port");
        if (captures.empty())
            return refuse(Refusal::NoInput, "the JACK server has no capture port");
        return refuse(Refusal::NoOutput, "the JACK server has no playback port");
    }

    const int rate = static_cast<int>(jack_get_sample_rate(client));
    std::unique_ptr<VLJackStream> stream(new VLJackStream(rate, handlerRate, handler));
    // From here the stream owns the client: every later refusal destroys the stream, whose
    // destructor closes the client.
    stream->client_ = client;
    if (stream->converter_ && !stream->converter_->ok())
        return refuse(Refusal::Refused, "the conversion from " + std::to_string(rate) + " Hz could not be set up");
    // JACK does not accept these callbacks from a client that is already active, so they are set
    // before jack_activate.
    if (jack_set_process_callback(client, &VLJackStream::processThunk, stream.get()) != 0 ||
        jack_set_sample_rate_callback(client, &VLJackStream::rateThunk, stream.get()) != 0)
        return refuse(Refusal::Refused, "the JACK server refused the client's callbacks");
    jack_on_info_shutdown(client, &VLJackStream::shutdownThunk, stream.get());
    if (jack_activate(client) != 0)
        return refuse(Refusal::Refused, "the JACK server would not run the client");
    // The ports come once the client runs: a port of a client not yet
    // active is seen by others (a patchbay, a recorder) but refuses their
    // connections.
    stream->input_ = jack_port_register(client, "in_0", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    stream->outputs_[0] = jack_port_register(client, "out_0", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    stream->outputs_[1] = jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!stream->input_ || !stream->outputs_[0] || !stream->outputs_[1])
        return refuse(Refusal::Refused, "the JACK server refused the client's ports");
    // The release pairs with the acquire in processThunk: a cycle that sees true also sees all
    // three port pointers.
    stream->portsReady_.store(true, std::memory_order_release);

    // Left and right to the first two playback ports (both to the one there
    // is), the input from the first capture port.
    const std::string ours[3] = {jack_port_name(stream->input_), jack_port_name(stream->outputs_[0]),
                                 jack_port_name(stream->outputs_[1])};
    const std::pair<std::string, std::string> wires[3] = {
        {captures[0], ours[0]},
        {ours[1], playbacks[0]},
        {ours[2], playbacks[std::min<size_t>(1, playbacks.size() - 1)]},
    };
    for (const auto& [from, to] : wires) {
        const int err = jack_connect(client, from.c_str(), to.c_str());
        // EEXIST means the two ports are already connected, which is the wanted result.
        if (err != 0 && err != EEXIST)
            return refuse(Refusal::Refused, "the JACK server would not connect " + from + " to " + to);
    }
    *why = Refusal::None;
    answer->clear();
    return stream;
}

void VLJackStream::close()
{
    // Comes first, so that cycles starting during the shutdown write silence instead of calling
    // the handler.
    delivering_.store(false, std::memory_order_release);
    if (!client_)
        return;
    // Against a server that went away the deactivation comes back as soon
    // as its socket closes, while libjack's notice thread may still be
    // handling the last notices it sent (the clients it removed as it shut
    // down) and has not yet passed on the shutdown notice.
    const bool serverGone = jack_deactivate(client_) != 0 || gone_.load(std::memory_order_acquire);
    // The deactivation stands left of the || and so runs even when the stream is already marked
    // gone. The loop polls every 5 ms until the notice thread is done, for about 2 s at most, or
    // about 0.25 s when gone_ is up.
    if (serverGone) {
        const auto start = std::chrono::steady_clock::now();
        const auto waited = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        // The notice from the process thread says nothing of the notice
        // thread: it is given a moment more.
        while (!noticesEnded_.load(std::memory_order_acquire) && waited() < kLastNoticeWait &&
               !(gone_.load(std::memory_order_acquire) && waited() >= 0.25))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The record lasts to the end of the function and so covers the whole close. Clearing client_
    // afterwards makes a second close, such as the destructor's, return early.
    ClientCall call("a JACK client's close", true);
    jack_client_close(client_);
    client_ = nullptr;
}

bool VLJackStream::gone(std::string* reason) const
{
    if (!gone_.load(std::memory_order_acquire))
        return false;
    // Reading reason_ needs no lock: the acquire above pairs with the release in markGone, and the
    // text does not change after that.
    if (reason)
        *reason = reason_;
    return true;
}

void VLJackStream::markGone(const char* reason)
{
    // Only the first word counts: the reason is written once, then published.
    if (claimed_.exchange(true, std::memory_order_acq_rel))
        return;
    // Copies at most 159 characters; the last byte stays zero from the member's initialiser, so a
    // longer reason is cut but still terminated.
    std::strncpy(reason_, reason, sizeof reason_ - 1);
    gone_.store(true, std::memory_order_release);
}

int VLJackStream::processThunk(jack_nframes_t frames, void* self)
{
    auto* stream = static_cast<VLJackStream*>(self);
    // Only the first cycle finds the counter at 0, and it stores the thread id that shutdownThunk
    // compares against.
    if (stream->cycles_.fetch_add(1, std::memory_order_relaxed) == 0)
        stream->processThread_.store(std::this_thread::get_id(), std::memory_order_release);
    if (!stream->portsReady_.load(std::memory_order_acquire))
        return 0;
    const auto* input = static_cast<const float*>(jack_port_get_buffer(stream->input_, frames));
    auto* left = static_cast<float*>(jack_port_get_buffer(stream->outputs_[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(stream->outputs_[1], frames));
    // Without both outputs there is nowhere to write; a null input is let through, as runCycle
    // replaces it with silence.
    if (!left || !right)
        return 0;
    if (!stream->delivering_.load(std::memory_order_acquire)) {
        // Zeros are written explicitly, since an untouched port buffer could play whatever it held
        // before.
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return 0;
    }
    stream->runCycle(input, left, right, frames);
    return 0;
}

void VLJackStream::shutdownThunk(jack_status_t, const char* reason, void* self)
{
    auto* stream = static_cast<VLJackStream*>(self);
    stream->markGone(reason && *reason ? reason : "the JACK server shut down");
    // If no cycle has run, the stored id is the default one, which equals no running thread, so
    // the notice counts as coming from the notice thread.
    if (std::this_thread::get_id() != stream->processThread_.load(std::memory_order_acquire))
        stream->noticesEnded_.store(true, std::memory_order_release);
}

int VLJackStream::rateThunk(jack_nframes_t rate, void* self)
{
    auto* stream = static_cast<VLJackStream*>(self);
    // The server tells the rate it runs at when the client joins; only
    // another rate counts.
    if (static_cast<int>(rate) != stream->rate_) {
        // A local buffer is enough because markGone copies the text.
        char words[80];
        std::snprintf(words, sizeof words, "the JACK server changed its rate to %u Hz", static_cast<unsigned>(rate));
        stream->markGone(words);
    }
    return 0;
}

void VLJackStream::runCycle(const float* input, float* left, float* right, unsigned frames)
{
    for (unsigned done = 0; done < frames;) {
        // Keeps each block within the scratch and silence buffers: 10000 frames run as 4096, 4096
        // and 1808.
        const unsigned n = std::min(kSliceFrames, frames - done);
        // The silence buffer is one slice long, so it is reused from its start without the offset.
        const float* in = input ? input + done : silence_.get();
        float* out = scratch_.get();
        if (converter_) {
            converter_->process(in, out, n);
        } else {
            // Cleared first, so that samples the handler leaves unwritten are silent rather than
            // left over from the last slice.
            std::fill(out, out + 2 * n, 0.0f);
            handler_(in, out, n);
        }
        // Splits the interleaved frames into the two ports, only after the handler or converter
        // has finished with the input slice, which may share memory with an output.
        for (unsigned i = 0; i < n; ++i) {
            left[done + i] = out[2 * i];
            right[done + i] = out[2 * i + 1];
        }
        done += n;
    }
}
