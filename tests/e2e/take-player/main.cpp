// take-player: plays a take into the application through JACK, lined up
// with the application's count-in, the way a player's guitar would arrive.
//
//   take-player TAKE.wav [--client NAME] [--ports-seconds S] [--click-seconds S]
//                        [--threshold T]
//
// 1. Waits (up to --ports-seconds, default 20) for the JACK client NAME
//    (default "VLOne", the application's stream) to
//    show an output and an input port; connects the application's first
//    output port (by name) to this client's input and this client's output
//    to the application's first input port.
// 2. Waits (up to --click-seconds, default 60) for the first sample above
//    --threshold (default 0.01) on its input: the first count-in click.
// 3. Plays the take (its first channel) from the next JACK period at the
//    same offset within the period the click was heard at, then exits 0.
//
// The take arrives a fixed number of frames after the click, the same in
// every run (the periods between the application's output, this client and
// the application's input); the take is rendered with that in mind.
//
// Exit status: 0 when the whole take was played, 1 on any failure (one line
// saying which), 2 for a wrong command line. The server is the one
// JACK_DEFAULT_SERVER names; none is started.
//
// The process callback only copies samples and raises flags: the take is
// read whole before the client is activated.

#include "JackTestRig.h"

#include <jack/jack.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Player {
    jack_client_t* client = nullptr;
    jack_port_t* input = nullptr;
    jack_port_t* output = nullptr;
    std::vector<float> take;
    float threshold = 0.01f;

    // Written by the process callback, read by the main thread.
    std::atomic<bool> clickHeard{false};
    std::atomic<bool> finished{false};
    std::atomic<jack_nframes_t> clickOffset{0};
    std::atomic<jack_nframes_t> clickFrameTime{0};
    std::atomic<jack_nframes_t> startFrameTime{0};

    // Process-callback state.
    enum class Stage { Listening, Armed, Playing, Done } stage = Stage::Listening;
    size_t position = 0;
};

int process(jack_nframes_t frames, void* arg)
{
    Player& player = *static_cast<Player*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(player.input, frames));
    auto* out = static_cast<float*>(jack_port_get_buffer(player.output, frames));
    std::fill(out, out + frames, 0.0f);

    switch (player.stage) {
    case Player::Stage::Listening:
        for (jack_nframes_t i = 0; i < frames; ++i) {
            if (std::fabs(in[i]) > player.threshold) {
                player.clickOffset.store(i);
                player.clickFrameTime.store(jack_last_frame_time(player.client) + i);
                player.clickHeard.store(true);
                player.stage = Player::Stage::Armed;
                break;
            }
        }
        break;
    case Player::Stage::Armed: {
        const jack_nframes_t offset = player.clickOffset.load();
        player.startFrameTime.store(jack_last_frame_time(player.client) + offset);
        player.stage = Player::Stage::Playing;
        const size_t n = std::min<size_t>(frames - offset, player.take.size());
        std::copy_n(player.take.data(), n, out + offset);
        player.position = n;
        break;
    }
    case Player::Stage::Playing: {
        const size_t n = std::min<size_t>(frames, player.take.size() - player.position);
        std::copy_n(player.take.data() + player.position, n, out);
        player.position += n;
        break;
    }
    case Player::Stage::Done:
        break;
    }
    if (player.stage == Player::Stage::Playing && player.position >= player.take.size()) {
        player.stage = Player::Stage::Done;
        player.finished.store(true);
    }
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: take-player TAKE.wav [--client NAME] [--ports-seconds S] "
                         "[--click-seconds S] [--threshold T]\n");
    return 2;
}

bool readNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value) && value >= 0.0;
}

// The take's first channel; false after one line.
bool readTake(const std::string& path, int rate, std::vector<float>& take)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        std::printf("take-player: cannot read %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    if (info.samplerate != rate || info.channels < 1 || info.frames <= 0) {
        std::printf("take-player: %s has %d Hz, %d channels and %lld frames; the server runs at %d Hz\n",
                    path.c_str(), info.samplerate, info.channels, static_cast<long long>(info.frames), rate);
        sf_close(file);
        return false;
    }
    std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    if (read != info.frames) {
        std::printf("take-player: %s is cut short (%lld of %lld frames)\n", path.c_str(),
                    static_cast<long long>(read), static_cast<long long>(info.frames));
        return false;
    }
    take.resize(static_cast<size_t>(info.frames));
    for (size_t i = 0; i < take.size(); ++i)
        take[i] = frames[i * static_cast<size_t>(info.channels)];
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string takePath = argv[1];
    std::string appClient = "VLOne";
    double portsSeconds = 20.0;
    double clickSeconds = 60.0;
    double threshold = 0.01;
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc)
            return usage();
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--client" && *value) {
            appClient = value;
        } else if (option == "--ports-seconds") {
            if (!readNumber(value, portsSeconds))
                return usage();
        } else if (option == "--click-seconds") {
            if (!readNumber(value, clickSeconds))
                return usage();
        } else if (option == "--threshold") {
            if (!readNumber(value, threshold) || threshold >= 1.0)
                return usage();
        } else {
            return usage();
        }
    }

    jack_status_t status{};
    jack_client_t* client = jack_client_open("take-player", JackNoStartServer, &status);
    if (!client) {
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        std::printf("take-player: no JACK server \"%s\" to connect to\n", server ? server : "default");
        return 1;
    }
    Player player;
    player.client = client;
    player.threshold = static_cast<float>(threshold);
    if (!readTake(takePath, static_cast<int>(jack_get_sample_rate(client)), player.take)) {
        jack_client_close(client);
        return 1;
    }
    player.input = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    player.output = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!player.input || !player.output || jack_set_process_callback(client, process, &player) != 0 ||
        jack_activate(client) != 0) {
        std::printf("take-player: cannot set up the JACK client\n");
        jack_client_close(client);
        return 1;
    }

    // The application's ports.
    std::string appOutput;
    std::string appInput;
    const bool found = vltest::waitUntil(
        [&] {
            appOutput = vltest::firstJackPort(client, appClient, JackPortIsOutput);
            appInput = vltest::firstJackPort(client, appClient, JackPortIsInput);
            return !appOutput.empty() && !appInput.empty();
        },
        portsSeconds);
    if (!found) {
        std::printf("take-player: the JACK client \"%s\" showed no %s port within %g s "
                    "(does the application use another audio device?)\n",
                    appClient.c_str(), appOutput.empty() ? "output" : "input", portsSeconds);
        jack_client_close(client);
        return 1;
    }
    if (jack_connect(client, appOutput.c_str(), jack_port_name(player.input)) != 0 ||
        jack_connect(client, jack_port_name(player.output), appInput.c_str()) != 0) {
        std::printf("take-player: cannot connect to %s and %s\n", appOutput.c_str(), appInput.c_str());
        jack_client_close(client);
        return 1;
    }
    std::printf("take-player: listening on %s, playing into %s\n", appOutput.c_str(), appInput.c_str());
    std::fflush(stdout);

    if (!vltest::waitUntil([&] { return player.clickHeard.load(); }, clickSeconds)) {
        std::printf("take-player: no sound above %g on %s within %g s\n", threshold, appOutput.c_str(),
                    clickSeconds);
        jack_client_close(client);
        return 1;
    }
    const double takeSeconds = static_cast<double>(player.take.size()) / jack_get_sample_rate(client);
    if (!vltest::waitUntil([&] { return player.finished.load(); }, takeSeconds + 10.0)) {
        std::printf("take-player: the take did not finish playing\n");
        jack_client_close(client);
        return 1;
    }
    jack_client_close(client);
    std::printf("take-player: click at offset %u of its period (frame %u); played %zu frames from frame %u\n",
                player.clickOffset.load(), player.clickFrameTime.load(), player.take.size(),
                player.startFrameTime.load());
    return 0;
}
