// click-to-digit-probe: the application's sound and picture on one clock
// (CLOCK_MONOTONIC), for measuring how long after a count-in click its digit
// shows. Run by hand through click-to-digit.sh, never by a test.
//
//   click-to-digit-probe sound-and-digits --region X,Y,W,H --seconds S --out DIR
//                        [--client NAME] [--pause-ms N]
//   click-to-digit-probe frames --region X,Y,W,H --seconds S --out DIR
//
// sound-and-digits: records the first output port of the JACK client NAME
// (default "VLOne", the application's stream) with the time of each
// JACK period, and meanwhile reads the screen rectangle (the top bar's
// middle, where the count-in digits show) as often as it can, pausing N ms
// between reads (default 1), counting its red pixels; and notes the
// drawings the X server gets over it (XDamage on the root window: each of
// the application's frames is one). Until S seconds have passed or
// SIGTERM/SIGINT comes.
// Writes into DIR:
//   onsets.tsv  one line per sound onset: time (µs), peak of the next 10 ms,
//               the time of its JACK period's first frame (µs)
//   screen.tsv  one line per change of the rectangle's red: when the last
//               read before it began and ended, when the read that saw it
//               began and ended (µs), red pixels, a hash of where they are
//   frames.tsv  one line per damage event over the rectangle: its arrival
//               (µs) and the damaged rectangle
//   info.txt    sample rate, period, the port's playback latency, the offset
//               of the JACK clock, reads made and their mean length
//   sound.wav   the recorded port, 16-bit
// A sound onset is a sample above 0.001 after at least 30 ms at or below
// it, with a peak above 0.05 in the next 10 ms (the clicks of a count-in
// rise from silence within a few ms and fall back to it before the next);
// its time is the JACK time of its period's first frame plus its offset in
// the period, moved to CLOCK_MONOTONIC.
//
// frames: reads the rectangle whenever the X server was given a drawing over
// it (XDamage on the root window), writes each changed picture as
// DIR/frame-NNNN.ppm and one line per read into DIR/frames.tsv: the number
// of the picture it saw, when it began and ended (µs), and the drawings
// over the rectangle since the read before (more than 1: a picture may have
// been missed).
//
// Exit status 0 with the files written, 1 on a failure (one line), 2 for a
// wrong command line. The JACK process callback only copies samples into
// storage made before the client is activated.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int)
{
    g_stop.store(true);
}

int64_t monotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct Options {
    std::string command;
    int x = 0, y = 0, width = 0, height = 0;
    double seconds = 0.0;
    std::string out;
    std::string client = "VLOne";
    int pauseMs = 1;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: click-to-digit-probe sound-and-digits|frames --region X,Y,W,H --seconds S --out DIR "
                 "[--client NAME] [--pause-ms N]\n");
    return 2;
}

bool parseOptions(int argc, char** argv, Options& o)
{
    if (argc < 2)
        return false;
    o.command = argv[1];
    if (o.command != "sound-and-digits" && o.command != "frames")
        return false;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--region") {
            if (std::sscanf(value, "%d,%d,%d,%d", &o.x, &o.y, &o.width, &o.height) != 4)
                return false;
        } else if (name == "--seconds") {
            o.seconds = std::atof(value);
        } else if (name == "--out") {
            o.out = value;
        } else if (name == "--client") {
            o.client = value;
        } else if (name == "--pause-ms") {
            o.pauseMs = std::atoi(value);
        } else {
            return false;
        }
    }
    if (argc % 2 != 0)
        return false;
    return o.width > 0 && o.height > 0 && o.seconds > 0.0 && o.seconds <= 600.0 && !o.out.empty() &&
           o.pauseMs >= 0;
}

// ---------------------------------------------------------------------------
// Sound

struct Period {
    jack_time_t usecs;   // JACK time of the period's first frame
    uint32_t firstFrame; // index into the recording
};

struct Recorder {
    jack_client_t* client = nullptr;
    jack_port_t* input = nullptr;
    std::vector<float> samples;   // made before activation
    std::vector<Period> periods;  // made before activation
    std::atomic<size_t> sampleCount{0};
    std::atomic<size_t> periodCount{0};
};

int process(jack_nframes_t frames, void* arg)
{
    Recorder& r = *static_cast<Recorder*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(r.input, frames));
    const size_t have = r.sampleCount.load(std::memory_order_relaxed);
    const size_t periods = r.periodCount.load(std::memory_order_relaxed);
    if (have + frames > r.samples.size() || periods >= r.periods.size())
        return 0;
    r.periods[periods] = Period{jack_frames_to_time(r.client, jack_last_frame_time(r.client)),
                                static_cast<uint32_t>(have)};
    std::copy(in, in + frames, r.samples.begin() + static_cast<std::ptrdiff_t>(have));
    r.sampleCount.store(have + frames, std::memory_order_release);
    r.periodCount.store(periods + 1, std::memory_order_release);
    return 0;
}

// CLOCK_MONOTONIC minus the JACK clock, in µs, from the closest of many
// paired readings.
int64_t jackClockOffset()
{
    int64_t best = 0;
    int64_t bestSpan = INT64_MAX;
    for (int i = 0; i < 200; ++i) {
        const int64_t before = monotonicMicros();
        const auto jack = static_cast<int64_t>(jack_get_time());
        const int64_t after = monotonicMicros();
        if (after - before < bestSpan) {
            bestSpan = after - before;
            best = (before + after) / 2 - jack;
        }
    }
    return best;
}

bool writeWave(const std::string& path, const std::vector<float>& samples, size_t count, int rate)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const auto bytes = static_cast<uint32_t>(count * 2);
    auto put32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto put16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    put32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(1);
    put16(1);
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate * 2));
    put16(2);
    put16(16);
    std::fwrite("data", 1, 4, f);
    put32(bytes);
    for (size_t i = 0; i < count; ++i) {
        const float v = std::clamp(samples[i], -1.0f, 1.0f);
        const auto s = static_cast<int16_t>(std::lrint(v * 32767.0f));
        std::fwrite(&s, 2, 1, f);
    }
    return std::fclose(f) == 0;
}

// ---------------------------------------------------------------------------
// Picture

struct Reader {
    Display* display = nullptr;
    Window root = 0;
};

bool isRed(unsigned long pixel, const XImage* image)
{
    auto channel = [pixel](unsigned long mask) {
        if (mask == 0)
            return 0u;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const unsigned long top = mask >> shift;
        return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / top);
    };
    return channel(image->red_mask) > 180 && channel(image->green_mask) < 90 && channel(image->blue_mask) < 90;
}

int soundAndDigits(const Options& o)
{
    // The JACK side.
    jack_status_t status{};
    Recorder rec;
    rec.client = jack_client_open("click-to-digit", JackNoStartServer, &status);
    if (!rec.client) {
        std::printf("click-to-digit-probe: no JACK server to connect to\n");
        return 1;
    }
    const int rate = static_cast<int>(jack_get_sample_rate(rec.client));
    const auto capacity = static_cast<size_t>((o.seconds + 2.0) * rate);
    rec.samples.assign(capacity, 0.0f);
    rec.periods.assign(capacity / 16 + 16, Period{});
    rec.input = jack_port_register(rec.client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!rec.input || jack_set_process_callback(rec.client, process, &rec) != 0 || jack_activate(rec.client) != 0) {
        std::printf("click-to-digit-probe: cannot set up the JACK client\n");
        jack_client_close(rec.client);
        return 1;
    }
    const std::string pattern = "^" + o.client + ":";
    const char** ports = jack_get_ports(rec.client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    std::vector<std::string> names;
    for (const char** p = ports; p && *p; ++p)
        names.emplace_back(*p);
    if (ports)
        jack_free(ports);
    std::sort(names.begin(), names.end());
    if (names.empty() || jack_connect(rec.client, names.front().c_str(), jack_port_name(rec.input)) != 0) {
        std::printf("click-to-digit-probe: the JACK client \"%s\" has no output port to record\n", o.client.c_str());
        jack_client_close(rec.client);
        return 1;
    }
    jack_latency_range_t playback{};
    jack_port_get_latency_range(jack_port_by_name(rec.client, names.front().c_str()), JackPlaybackLatency, &playback);
    const jack_nframes_t period = jack_get_buffer_size(rec.client);

    // The X side.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("click-to-digit-probe: no X display\n");
        jack_client_close(rec.client);
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    int damageEvent = 0, damageError = 0;
    const bool damage = XDamageQueryExtension(display, &damageEvent, &damageError);
    if (damage)
        XDamageCreate(display, root, XDamageReportRawRectangles);

    struct Change {
        int64_t lastBegin, lastEnd, begin, end;
        long red;
        uint64_t hash;
    };
    struct Frame {
        int64_t at;
        int x, y, w, h;
    };
    std::vector<Change> changes;
    std::vector<Frame> frames;
    changes.reserve(100000);
    frames.reserve(100000);
    uint64_t lastHash = 1;  // no read yet
    int64_t lastBegin = 0;
    int64_t lastEnd = 0;
    long reads = 0;
    int64_t readTime = 0;
    const int64_t until = monotonicMicros() + static_cast<int64_t>(o.seconds * 1e6);
    while (!g_stop.load() && monotonicMicros() < until) {
        while (damage && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                const auto* d = reinterpret_cast<const XDamageNotifyEvent*>(&event);
                const XRectangle& a = d->area;
                // Only damage over the rectangle read: the game's frames.
                if (a.x < o.x + o.width && a.y < o.y + o.height && a.x + a.width > o.x && a.y + a.height > o.y)
                    frames.push_back(Frame{monotonicMicros(), a.x, a.y, a.width, a.height});
            }
        }
        const int64_t begin = monotonicMicros();
        XImage* image = XGetImage(display, root, o.x, o.y, static_cast<unsigned>(o.width),
                                  static_cast<unsigned>(o.height), AllPlanes, ZPixmap);
        const int64_t end = monotonicMicros();
        if (!image) {
            std::printf("click-to-digit-probe: cannot read the screen at %d,%d,%d,%d\n", o.x, o.y, o.width,
                        o.height);
            XCloseDisplay(display);
            jack_client_close(rec.client);
            return 1;
        }
        ++reads;
        readTime += end - begin;
        long red = 0;
        uint64_t hash = 1469598103934665603ull;
        for (int yy = 0; yy < o.height; ++yy) {
            for (int xx = 0; xx < o.width; ++xx) {
                if (isRed(XGetPixel(image, xx, yy), image)) {
                    ++red;
                    hash = (hash ^ static_cast<uint64_t>(yy * o.width + xx)) * 1099511628211ull;
                }
            }
        }
        XDestroyImage(image);
        if (red == 0)
            hash = 0;
        if (hash != lastHash)
            changes.push_back(Change{lastBegin, lastEnd, begin, end, red, hash});
        lastHash = hash;
        lastBegin = begin;
        lastEnd = end;
        if (o.pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(o.pauseMs));
    }
    const int64_t offset = jackClockOffset();
    jack_deactivate(rec.client);
    const size_t sampleCount = rec.sampleCount.load(std::memory_order_acquire);
    const size_t periodCount = rec.periodCount.load(std::memory_order_acquire);

    // Onsets, each timed by its period.
    const std::string dir = o.out + "/";
    FILE* onsets = std::fopen((dir + "onsets.tsv").c_str(), "w");
    FILE* screen = std::fopen((dir + "screen.tsv").c_str(), "w");
    FILE* frameFile = std::fopen((dir + "frames.tsv").c_str(), "w");
    FILE* info = std::fopen((dir + "info.txt").c_str(), "w");
    if (!onsets || !screen || !frameFile || !info) {
        std::printf("click-to-digit-probe: cannot write into %s\n", o.out.c_str());
        return 1;
    }
    const auto quietNeeded = static_cast<size_t>(0.030 * rate);
    const auto peakSpan = static_cast<size_t>(rate / 100);
    size_t quiet = quietNeeded;
    size_t periodIndex = 0;
    for (size_t i = 0; i < sampleCount; ++i) {
        const float v = std::fabs(rec.samples[i]);
        if (v > 0.001f && quiet >= quietNeeded) {
            float peak = 0.0f;
            for (size_t j = i; j < std::min(sampleCount, i + peakSpan); ++j)
                peak = std::max(peak, std::fabs(rec.samples[j]));
            if (peak > 0.05f) {
                while (periodIndex + 1 < periodCount && rec.periods[periodIndex + 1].firstFrame <= i)
                    ++periodIndex;
                const Period& p = rec.periods[periodIndex];
                const double at = static_cast<double>(p.usecs) + static_cast<double>(offset) +
                                  static_cast<double>(i - p.firstFrame) * 1e6 / rate;
                std::fprintf(onsets, "%.0f\t%.4f\t%.0f\n", at, peak,
                             static_cast<double>(p.usecs) + static_cast<double>(offset));
            }
        }
        quiet = v <= 0.001f ? quiet + 1 : 0;
    }
    for (const Change& c : changes)
        std::fprintf(screen, "%lld\t%lld\t%lld\t%lld\t%ld\t%016llx\n", static_cast<long long>(c.lastBegin),
                     static_cast<long long>(c.lastEnd), static_cast<long long>(c.begin),
                     static_cast<long long>(c.end), c.red,
                     static_cast<unsigned long long>(c.hash));
    for (const Frame& f : frames)
        std::fprintf(frameFile, "%lld\t%d\t%d\t%d\t%d\n", static_cast<long long>(f.at), f.x, f.y, f.w, f.h);
    std::fprintf(info, "port %s\nrate %d\nperiod %u\nplayback_latency_min %u\nplayback_latency_max %u\n"
                       "jack_clock_offset_us %lld\nreads %ld\nmean_read_us %.0f\nperiods %zu\nsamples %zu\n"
                       "damage %d\n",
                 names.front().c_str(), rate, period, playback.min, playback.max, static_cast<long long>(offset), reads,
                 reads ? static_cast<double>(readTime) / reads : 0.0, periodCount, sampleCount, damage ? 1 : 0);
    std::fclose(onsets);
    std::fclose(screen);
    std::fclose(frameFile);
    std::fclose(info);
    writeWave(dir + "sound.wav", rec.samples, sampleCount, rate);
    XCloseDisplay(display);
    jack_client_close(rec.client);
    return 0;
}

int framesOnly(const Options& o)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("click-to-digit-probe: no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::printf("click-to-digit-probe: the X server has no DAMAGE extension\n");
        XCloseDisplay(display);
        return 1;
    }
    XDamageCreate(display, root, XDamageReportRawRectangles);
    FILE* list = std::fopen((o.out + "/frames.tsv").c_str(), "w");
    if (!list) {
        std::printf("click-to-digit-probe: cannot write into %s\n", o.out.c_str());
        XCloseDisplay(display);
        return 1;
    }
    std::vector<unsigned char> last;
    int count = 0;
    long damaged = 0;
    bool first = true;
    const int64_t until = monotonicMicros() + static_cast<int64_t>(o.seconds * 1e6);
    while (!g_stop.load() && monotonicMicros() < until) {
        // A read once the rectangle was drawn over since the last one.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != damageEvent + XDamageNotify)
                continue;
            const XRectangle& a = reinterpret_cast<const XDamageNotifyEvent*>(&event)->area;
            if (a.x < o.x + o.width && a.y < o.y + o.height && a.x + a.width > o.x && a.y + a.height > o.y)
                ++damaged;
        }
        if (damaged == 0 && !first) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            continue;
        }
        const long drawings = damaged;
        damaged = 0;
        first = false;
        const int64_t begin = monotonicMicros();
        XImage* image = XGetImage(display, root, o.x, o.y, static_cast<unsigned>(o.width),
                                  static_cast<unsigned>(o.height), AllPlanes, ZPixmap);
        const int64_t end = monotonicMicros();
        if (!image)
            break;
        std::vector<unsigned char> rgb(static_cast<size_t>(o.width) * o.height * 3);
        size_t k = 0;
        for (int yy = 0; yy < o.height; ++yy) {
            for (int xx = 0; xx < o.width; ++xx) {
                const unsigned long p = image->bits_per_pixel == 32
                                            ? reinterpret_cast<const uint32_t*>(image->data +
                                                                                yy * image->bytes_per_line)[xx]
                                            : XGetPixel(image, xx, yy);
                rgb[k++] = static_cast<unsigned char>((p & image->red_mask) >> 16);
                rgb[k++] = static_cast<unsigned char>((p & image->green_mask) >> 8);
                rgb[k++] = static_cast<unsigned char>(p & image->blue_mask);
            }
        }
        XDestroyImage(image);
        if (rgb != last) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%04d.ppm", count);
            if (FILE* f = std::fopen((o.out + name).c_str(), "wb")) {
                std::fprintf(f, "P6\n%d %d\n255\n", o.width, o.height);
                std::fwrite(rgb.data(), 1, rgb.size(), f);
                std::fclose(f);
            }
            ++count;
            last.swap(rgb);
        }
        std::fprintf(list, "%d\t%lld\t%lld\t%ld\n", count - 1, static_cast<long long>(begin),
                     static_cast<long long>(end), drawings);
    }
    std::fclose(list);
    XCloseDisplay(display);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parseOptions(argc, argv, o))
        return usage();
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    return o.command == "frames" ? framesOnly(o) : soundAndDigits(o);
}
