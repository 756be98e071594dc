// A JACK server with its dummy backend (no sound card) started by a test at
// a rate of its choice, and a probe client of the test's own on it: the
// probe hears what the application's client ("VLOne") sends out and plays
// into its input, as a listener and a guitar on a real server would.
//
// Threads: the server and the probe are set up and read on the test's
// thread; the probe's process callback runs on JACK's thread, where it
// only copies samples between preallocated buffers and sets atomics.
#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vltest {

// Whether a program is on the PATH.
inline bool programOnPath(const char* program)
{
    const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// Why no dummy server can run here, or "" when one can.
inline std::string jackDummyMissing()
{
    for (const char* tool : {"jackd", "jack_wait", "timeout"})
        if (!programOnPath(tool))
            return std::string(tool) + " is not installed (deps/apt/audio-engine.txt): no stream can run here";
    return "";
}

// A JACK server of its own with the dummy backend, stopped by its process
// id; the process's JACK clients (the audio stream's among them) connect to
// it. The plain form names it from the tag, the process id and the rate;
// a test that restarts "the same" server gives the name itself.
class JackDummyServer {
public:
    struct Setup {
        std::string name;
        int rate = 44100;
        int period = 256;
        // More options of the dummy backend: {"-C", "0"} gives a server with
        // no capture port.
        std::vector<std::string> driverOptions;
    };

    JackDummyServer(const std::string& tag, int rate, int period = 256)
        : JackDummyServer(Setup{tag + std::to_string(getpid()) + "r" + std::to_string(rate), rate, period, {}})
    {
    }
    explicit JackDummyServer(const Setup& setup) : name_(setup.name)
    {
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        log_ = "/tmp/" + name_ + "-jackd.log";
        std::vector<std::string> args = {"jackd", "--no-realtime", "-n", name_, "-d", "dummy",
                                         "-r", std::to_string(setup.rate), "-p", std::to_string(setup.period)};
        args.insert(args.end(), setup.driverOptions.begin(), setup.driverOptions.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ > 0) {
            const std::string wait = "timeout 20 jack_wait -s " + name_ + " -w >/dev/null 2>&1";
            ready_ = std::system(wait.c_str()) == 0;
        }
        // Why it did not start is in the server's own words.
        if (!ready_) {
            std::fprintf(stderr, "the JACK server %s did not answer within 20 s; its log:\n", name_.c_str());
            if (FILE* log = std::fopen(log_.c_str(), "r")) {
                char line[512];
                while (std::fgets(line, sizeof line, log))
                    std::fputs(line, stderr);
                std::fclose(log);
            }
        }
    }
    ~JackDummyServer() { stop(); }
    JackDummyServer(const JackDummyServer&) = delete;
    JackDummyServer& operator=(const JackDummyServer&) = delete;

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    // The server stops answering and running its cycles, as a hung one
    // does (SIGSTOP); stop ends it all the same.
    void hang()
    {
        if (pid_ > 0)
            kill(pid_, SIGSTOP);
    }
    // A hung server answering again (SIGCONT).
    void carryOn()
    {
        if (pid_ > 0)
            kill(pid_, SIGCONT);
    }
    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        std::remove(log_.c_str());
    }

private:
    std::string name_;
    std::string log_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Waits until done() holds, for up to seconds; false if it never did.
template <typename Done>
bool waitUntil(Done done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// What words() says once it says anything (asked for up to seconds); ""
// when it never did.
template <typename Words>
std::string wordsOnceSaid(Words words, double seconds = 20.0)
{
    std::string said;
    waitUntil(
        [&] {
            said = words();
            return !said.empty();
        },
        seconds);
    return said;
}

// The first (by name) audio port of the named client with the given
// direction (JackPortIsOutput or JackPortIsInput), or "".
inline std::string firstJackPort(jack_client_t* client, const std::string& clientName, unsigned long flags)
{
    const std::string pattern = "^" + clientName + ":";
    const char** ports = jack_get_ports(client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags);
    if (!ports)
        return "";
    std::vector<std::string> names;
    for (const char** p = ports; *p; ++p)
        names.emplace_back(*p);
    jack_free(ports);
    std::sort(names.begin(), names.end());
    return names.empty() ? "" : names.front();
}

// A JACK client of the test's own that follows, from the moment it is
// open, the clients whose names begin with a prefix (the audio stream's
// "VLOne", and "VLOne-01" when a second one opens beside it): how many
// joined the server, and how many are on it now. Its callback runs on
// JACK's notification thread and only counts.
class JackClientWatch {
public:
    explicit JackClientWatch(std::string prefix = "VLOne") : prefix_(std::move(prefix)) {}
    ~JackClientWatch() { close(); }
    JackClientWatch(const JackClientWatch&) = delete;
    JackClientWatch& operator=(const JackClientWatch&) = delete;

    // Opens the watch on the server JACK_DEFAULT_SERVER names; false, with
    // the reason, if it could not.
    bool open(std::string* why)
    {
        jack_status_t status{};
        client_ = jack_client_open("vl-watch", JackNoStartServer, &status);
        if (!client_) {
            if (why)
                *why = "no JACK server to watch";
            return false;
        }
        if (jack_set_client_registration_callback(client_, &JackClientWatch::registration, this) != 0 ||
            jack_activate(client_) != 0) {
            if (why)
                *why = "cannot set up the watch's JACK client";
            close();
            return false;
        }
        return true;
    }
    void close()
    {
        if (client_) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }

    // Clients of the prefix that joined the server since the watch opened.
    int joined() const { return joined_.load(); }
    // Clients of the prefix on the server now (of those that joined since).
    int present() const { return joined_.load() - left_.load(); }

private:
    static void registration(const char* name, int registered, void* self)
    {
        auto* watch = static_cast<JackClientWatch*>(self);
        if (std::strncmp(name, watch->prefix_.c_str(), watch->prefix_.size()) != 0)
            return;
        (registered ? watch->joined_ : watch->left_).fetch_add(1);
    }

    std::string prefix_;
    jack_client_t* client_ = nullptr;
    std::atomic<int> joined_{0};
    std::atomic<int> left_{0};
};

// A JACK client with one input and one output port, connected to the first
// output and the first input port of another client (the audio stream's
// "VLOne", by default). Its input is recorded into a buffer of fixed length; its output
// is silence, a sine, its own input fed back with a little noise, or a take
// started by the first sound it hears.
class JackProbe {
public:
    enum class Output { Silence, Sine, LoopBack, TakeOnClick };

    explicit JackProbe(double recordSeconds) : recordSeconds_(recordSeconds) {}
    ~JackProbe() { close(); }
    JackProbe(const JackProbe&) = delete;
    JackProbe& operator=(const JackProbe&) = delete;

    // Opens the client on the server JACK_DEFAULT_SERVER names, waits up to
    // 20 s for the other client's ports, connects to them and settles;
    // false, with the reason, if not.
    bool open(std::string* why, const std::string& other = "VLOne")
    {
        jack_status_t status{};
        client_ = jack_client_open("vl-probe", JackNoStartServer, &status);
        if (!client_)
            return fail(why, "no JACK server to connect to");
        rate_ = static_cast<int>(jack_get_sample_rate(client_));
        recorded_.assign(static_cast<size_t>(recordSeconds_ * rate_), 0.0f);
        input_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        output_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!input_ || !output_ || jack_set_process_callback(client_, &JackProbe::processThunk, this) != 0 ||
            jack_set_xrun_callback(client_, &JackProbe::xrunThunk, this) != 0 || jack_activate(client_) != 0)
            return fail(why, "cannot set up the probe's JACK client");
        std::string out, in;
        const bool found = waitUntil(
            [&] {
                out = firstJackPort(client_, other, JackPortIsOutput);
                in = firstJackPort(client_, other, JackPortIsInput);
                return !out.empty() && !in.empty();
            },
            20.0);
        if (!found)
            return fail(why, "the client \"" + other + "\" showed no ports within 20 s");
        if (jack_connect(client_, out.c_str(), jack_port_name(input_)) != 0 ||
            jack_connect(client_, jack_port_name(output_), in.c_str()) != 0)
            return fail(why, "cannot connect to " + out + " and " + in);
        if (!settle())
            return fail(why, "the probe's client does not run");
        return true;
    }

    void close()
    {
        if (client_) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }

    int rate() const { return rate_; }
    // Over-runs the server reported since the probe settled: cycles some
    // client finished late (on a busy machine), in which sound was lost or
    // came a period late. A client joining the graph (the probe's own
    // activation and connections among them) may make the server report
    // some; those before settle() do not count.
    int overruns() const { return overruns_.load() - overrunsAtSettle_; }
    // Waits (up to 10 s) for three more of the probe's cycles, which follow
    // its joining the graph, and counts over-runs from then on.
    bool settle()
    {
        const uint64_t from = cycles_.load();
        const bool ran = waitUntil([&] { return cycles_.load() >= from + 3; }, 10.0);
        overrunsAtSettle_ = overruns_.load();
        return ran;
    }

    // What the probe plays; each is set while the probe plays silence (the
    // callback reads the values it sets without a lock).
    void playSilence() { output_mode_.store(Output::Silence); }
    void playSine(double hz, double amplitude)
    {
        sineStep_ = 2 * M_PI * hz / rate_;
        sineAmplitude_ = amplitude;
        output_mode_.store(Output::Sine);
    }
    void loopBack(float noise)
    {
        noise_ = noise;
        output_mode_.store(Output::LoopBack);
    }
    // The take starts offset frames after the first sample above threshold
    // on the input, which then counts as heard (clickFrame).
    void playTakeOnClick(std::vector<float> take, float threshold)
    {
        take_ = std::move(take);
        threshold_ = threshold;
        takePosition_ = 0;
        clickHeard_.store(false);
        output_mode_.store(Output::TakeOnClick);
    }
    bool clickHeard() const { return clickHeard_.load(); }
    bool takePlayed() const { return clickHeard_.load() && takeDone_.load(); }

    // Recording of the input from the next period on (from the start of
    // the buffer again); recordedFrames grows until the buffer is full.
    void startRecording()
    {
        recording_.store(false);
        recordedFrames_.store(0);
        recording_.store(true);
    }
    size_t recordedFrames() const { return recordedFrames_.load(); }
    // The recording so far (stop it first for a stable copy).
    std::vector<float> recording() const
    {
        return std::vector<float>(recorded_.begin(), recorded_.begin() + static_cast<long>(recordedFrames()));
    }
    void stopRecording() { recording_.store(false); }

private:
    static int processThunk(jack_nframes_t frames, void* self)
    {
        static_cast<JackProbe*>(self)->process(frames);
        return 0;
    }
    static int xrunThunk(void* self)
    {
        static_cast<JackProbe*>(self)->overruns_.fetch_add(1);
        return 0;
    }

    void process(jack_nframes_t frames)
    {
        cycles_.fetch_add(1);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(input_, frames));
        auto* out = static_cast<float*>(jack_port_get_buffer(output_, frames));
        if (recording_.load()) {
            const size_t at = recordedFrames_.load();
            const size_t n = std::min<size_t>(frames, recorded_.size() - at);
            std::copy_n(in, n, recorded_.begin() + static_cast<long>(at));
            recordedFrames_.store(at + n);
        }
        std::fill(out, out + frames, 0.0f);
        switch (output_mode_.load()) {
        case Output::Silence:
            break;
        case Output::Sine:
            for (jack_nframes_t i = 0; i < frames; ++i, ++sineFrame_)
                out[i] = static_cast<float>(sineAmplitude_ * std::sin(sineStep_ * static_cast<double>(sineFrame_)));
            break;
        case Output::LoopBack:
            for (jack_nframes_t i = 0; i < frames; ++i) {
                noiseState_ = noiseState_ * 1664525u + 1013904223u;
                out[i] = in[i] + noise_ * (static_cast<float>(noiseState_ >> 8) / 8388608.0f - 1.0f);
            }
            break;
        case Output::TakeOnClick: {
            jack_nframes_t from = 0;
            if (!clickHeard_.load()) {
                while (from < frames && !(std::fabs(in[from]) > threshold_))
                    ++from;
                if (from == frames)
                    break;
                takeDone_.store(false);
                clickHeard_.store(true);
            }
            const size_t n = std::min<size_t>(frames - from, take_.size() - takePosition_);
            std::copy_n(take_.begin() + static_cast<long>(takePosition_), n, out + from);
            takePosition_ += n;
            if (takePosition_ >= take_.size())
                takeDone_.store(true);
            break;
        }
        }
    }

    bool fail(std::string* why, const std::string& reason)
    {
        if (why)
            *why = reason;
        close();
        return false;
    }

    double recordSeconds_;
    jack_client_t* client_ = nullptr;
    jack_port_t* input_ = nullptr;
    jack_port_t* output_ = nullptr;
    int rate_ = 0;
    std::vector<float> recorded_;
    std::atomic<bool> recording_{false};
    std::atomic<size_t> recordedFrames_{0};
    std::atomic<Output> output_mode_{Output::Silence};
    double sineStep_ = 0.0;
    double sineAmplitude_ = 0.0;
    uint64_t sineFrame_ = 0;
    float noise_ = 0.0f;
    uint32_t noiseState_ = 12345u;
    std::vector<float> take_;
    float threshold_ = 0.01f;
    size_t takePosition_ = 0;
    std::atomic<bool> clickHeard_{false};
    std::atomic<bool> takeDone_{false};
    std::atomic<int> overruns_{0};
    int overrunsAtSettle_ = 0;
    std::atomic<uint64_t> cycles_{0};
};

// What one measurement on a JACK dummy server came to: the over-runs the
// server reported during it, and why it failed ("" when it did not).
struct Measured {
    int overruns = 0;
    std::string failure;
};

// Runs a measurement on a JACK dummy server, and again while its tries
// fall short of the rule below: attempt(result) measures into a Result of
// its own and answers a Measured, with the over-runs the server reported
// during it (cycles some client finished late, in which sound may have been
// lost or come a period late) whether it failed or not.
// The rule:
// - A try that failed with no over-runs fails the measurement at once:
//   nothing but a fault explains it.
// - A try that failed under over-runs may have lost a test tone or a note
//   to them: the measurement is made again.
// - A try that passed counts as a pass, over-runs or not (a lost cycle
//   makes a check fail, never pass).
// - The measurement passes once a majority of the tries made so far have
//   passed (more passing tries than failing ones: the first try alone, or
//   two of three, or three of five), and fails once no try left can give
//   it that majority, `tries` (5) at most in all. So a fault that fails
//   most tries under load fails the test, however lucky one try was.
// The try that decided is left in *kept. Answers why the measurement
// failed, "" when it passed.
template <typename Result, typename Attempt>
std::string measureAgainOnOverruns(Result* kept, Attempt attempt, int tries = 5)
{
    tries = std::max(tries, 1);
    int passed = 0;
    int failed = 0;
    std::string lastFailure;
    for (int i = 0; i < tries; ++i) {
        Result result{};
        const Measured m = attempt(result);
        *kept = std::move(result);
        if (m.failure.empty()) {
            ++passed;
        } else {
            if (m.overruns == 0)
                return m.failure;
            ++failed;
            lastFailure = m.failure;
        }
        if (m.overruns > 0)
            std::printf("the JACK server reported %d over-run(s) during try %d of the measurement, which %s%s\n",
                        m.overruns, i + 1, m.failure.empty() ? "passed" : "failed: ", m.failure.c_str());
        if (passed > failed) {
            if (failed > 0)
                std::printf("%d of %d tries of the measurement passed: it passes\n", passed, i + 1);
            return "";
        }
        const int left = tries - i - 1;
        if (passed + left <= failed)
            break;  // even with every try left passing, no majority
        std::printf("%d of %d tries of the measurement passed: measuring again\n", passed, i + 1);
    }
    return lastFailure + " (" + std::to_string(failed) + " of " + std::to_string(passed + failed) +
           " tries failed, each under over-runs of the server; a majority must pass)";
}

} // namespace vltest
