#include "VLAudioEngine.h"
#include "VLAudioStream.h"
#include "VLInstOsc.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"

#include "JackTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>


namespace {

int gCalls = 0;
unsigned gLastFrames = 0;

int countingHandler(const float*, float* output, unsigned frames)
{
    ++gCalls;
    gLastFrames = frames;
    for (unsigned i = 0; i < 2 * frames; ++i)
        output[i] = 0.5f;
    return 1;
}

TEST(AudioStream, BuffersReachTheHandlerOnlyOnceRegistered)
{
    std::vector<float> out(2 * 100, 9.0f);
    audioStreamSetHandler(nullptr);
    EXPECT_EQ(audioStreamDeliver(nullptr, out.data(), 100), 0);
    for (float v : out)
        ASSERT_EQ(v, 9.0f) << "without a handler the buffer is left as the host gave it";
    audioStreamSetHandler(countingHandler);
    for (unsigned frames : {1u, 100u, 37u}) {
        EXPECT_EQ(audioStreamDeliver(nullptr, out.data(), frames), 0);
        EXPECT_EQ(gLastFrames, frames);
    }
    EXPECT_EQ(gCalls, 3);
    EXPECT_EQ(out[0], 0.5f);
    audioStreamSetHandler(nullptr);
}

// Without any device the stream cannot open, which the engine must report
// rather than hide. JACK is pointed at a server that does not exist; a
// machine with a sound card opens the stream anyway and skips this test.
TEST(AudioStream, EngineLeavesTheStreamStoppedWithoutADevice)
{
    setenv("JACK_DEFAULT_SERVER", "vl-no-such-server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    VLSynth synth(8, 12, 44100);
    VLSynthPlayer player(&synth);
    VLAudioEngine engine(&player);
    engine.start(0.005f, 0.005f);
    EXPECT_FALSE(engine.streamRunning()) << "initialised, not started";
    const bool opened = engine.setStreamRunning(true);
    if (audioStreamIsRunning()) {
        engine.stopStream();
        audioStreamTerminate();
        GTEST_SKIP() << "an audio device is present: the stream opened, so there is no failure to report";
    }
    EXPECT_FALSE(opened) << "a stream that could not open is not marked running";
    EXPECT_FALSE(engine.streamRunning());
    EXPECT_FALSE(engine.streamFailure().empty()) << "the audio system's answer is kept for the window";
    engine.resume();
    EXPECT_FALSE(engine.paused());
    EXPECT_FALSE(engine.streamRunning());
    EXPECT_FALSE(audioStreamIsRunning());
    EXPECT_EQ(engine.blocksProcessed(), 0);
    // Offline work goes on whatever the stream did.
    std::vector<float> in(64, 0.5f), out(128);
    engine.process(in.data(), out.data(), 64);
    EXPECT_GT(engine.inputLevel(), 0.0);
    audioStreamTerminate();
}

// A stream that does open (on a JACK server with its dummy backend) is marked
// running while blocks reach the engine, and no longer once stopped.
TEST(AudioStream, EngineMarksTheStreamRunningOnlyWhenItRuns)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    vltest::JackDummyServer server("vlstream", 44100);
    ASSERT_TRUE(server.ready()) << "the dummy JACK server did not start";
    VLSynth synth(8, 12, 44100);
    VLSynthPlayer player(&synth);
    VLAudioEngine engine(&player);
    ASSERT_TRUE(engine.start(0.005f, 0.005f));
    EXPECT_FALSE(engine.streamRunning()) << "initialised, not started";
    EXPECT_FALSE(engine.setStreamRunning(false)) << "the state it already has: nothing happens";
    ASSERT_TRUE(engine.setStreamRunning(true));
    EXPECT_TRUE(engine.streamRunning());
    EXPECT_TRUE(audioStreamIsRunning());
    // Blocks arrive (the dummy backend runs in real time: 256 frames per 5.8 ms).
    for (int i = 0; i < 200 && engine.blocksProcessed() < 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(engine.blocksProcessed(), 10);
    engine.stopStream();
    EXPECT_FALSE(engine.streamRunning());
    EXPECT_FALSE(audioStreamIsRunning());
    const long long stopped = engine.blocksProcessed();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(engine.blocksProcessed(), stopped) << "no block once stopped";
    engine.resume();
    EXPECT_TRUE(engine.streamRunning()) << "resume starts it again";
    engine.stopStream();
    audioStreamTerminate();
}

// An engine of its own on the process's stream: a synthesizer whose
// instrument 0 is a pure tone (one harmonic, no detune) and instrument 1 a
// short click, the sequencer, and the stream started with the engine's
// handler. Stops the stream and ends PortAudio when it goes.
struct StreamRig {
    VLSynth synth{16, 24, 44100};
    VLSynthPlayer player{&synth};
    std::unique_ptr<VLAudioEngine> engine;

    StreamRig()
    {
        static const int levels[1] = {70};
        for (int i = 0; i < 2; ++i) {
            auto* osc = new VLInstOsc();
            osc->addHarmonics(1, levels);
            osc->setRelease(i == 0 ? 400 : 100);
            synth.add_instrument(osc);
        }
        engine = std::make_unique<VLAudioEngine>(&player);
        player.setRenderEnabled(true);
    }
    ~StreamRig()
    {
        engine->stopStream();
        audioStreamTerminate();
    }
    bool start() { return engine->start(0.005f, 0.005f) && engine->setStreamRunning(true); }
};

VLMessage streamNote(double beat, double length, int instrument, int pitch)
{
    VLMessage m;
    m.type = kVLMessagePlayNote;
    m.beat = beat;
    m.lengthBeats = length;
    m.instrument = instrument;
    m.pitch = pitch;
    m.velocity = 100;
    return m;
}

// The rates the stream is tried at: the engine's own first (no conversion),
// then the two a JACK server most often runs at besides.
const int kServerRates[] = {44100, 48000, 96000};
// Periods of 1024 frames: the engine's blocks in a sanitizer build, on a
// busy machine, stay well inside them.
constexpr int kPeriod = 1024;

double centsBetween(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}

// The first frame from `from` on whose magnitude is above the threshold.
size_t firstAbove(const std::vector<float>& s, size_t from, float threshold)
{
    while (from < s.size() && !(std::fabs(s[from]) > threshold))
        ++from;
    return from;
}

// The first frame from `from` on after which silence (nothing above the
// threshold) lasts `quiet` frames.
size_t silentFrom(const std::vector<float>& s, size_t from, float threshold, size_t quiet)
{
    size_t last = from;
    for (size_t i = from; i < s.size() && i < last + quiet; ++i)
        if (std::fabs(s[i]) > threshold)
            last = i + 1;
    return last;
}

// The frequency of a steady tone from its rising zero crossings between
// two frames.
double toneFrequency(const std::vector<float>& s, size_t from, size_t to, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to && i < s.size(); ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

// At a JACK server's rate other than 44100 Hz the stream opens at that rate,
// converted (the output says so), and a lesson's music reaches the server at
// the same pitch and speed as at 44100 Hz: two A notes of the sequencer (at
// 2 beats a second, 1.5 s apart) recorded at the server are within a cent
// of the first note at 44100 Hz, each note lasts as long in seconds to a
// millisecond, and the take from the first note's start to the second's end
// as long to the sequencer's own resolution (a note starts in the first
// block that reaches its beat: within one period at each rate).
TEST(AudioStreamRates, MusicReachesTheServerAtItsPitchAndSpeed)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    struct Heard {
        double hz = 0.0, firstLength = 0.0, gap = 0.0, secondLength = 0.0, take = 0.0;
    };
    std::vector<Heard> heard;
    for (int rate : kServerRates) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        vltest::JackDummyServer server("vlrate", rate, kPeriod);
        ASSERT_TRUE(server.ready()) << "the dummy JACK server did not start";
        StreamRig rig;
        testing::internal::CaptureStderr();
        const bool started = rig.start();
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started) << said;
        EXPECT_EQ(audioStreamDeviceRate(), rate);
        EXPECT_EQ(audioStreamConverted(), rate != 44100);
        const std::string line = "audio: the stream runs at " + std::to_string(rate) + " Hz" +
                                 (rate != 44100 ? ", converted to and from 44100 Hz" : "");
        EXPECT_NE(said.find(line), std::string::npos) << said;
        vltest::JackProbe probe(6.0);
        std::string why;
        ASSERT_TRUE(probe.open(&why)) << why;
        ASSERT_EQ(probe.rate(), rate);

        rig.player.setEvents({streamNote(1.0, 2.0, 0, 57), streamNote(4.0, 1.0, 0, 57)});
        rig.player.setTempo(2.0);
        probe.startRecording();
        rig.player.play();
        ASSERT_TRUE(vltest::waitUntil([&] { return rig.player.isStopped(); }, 30.0)) << "the lesson never ended";
        ASSERT_TRUE(vltest::waitUntil([&] { return probe.recordedFrames() > 0 && rig.engine->blocksProcessed() > 0; },
                                      5.0));
        // The second note's release has passed the server.
        const size_t until = probe.recordedFrames() + static_cast<size_t>(rate / 5);
        vltest::waitUntil([&] { return probe.recordedFrames() >= until; }, 10.0);
        probe.stopRecording();
        const std::vector<float> s = probe.recording();

        const float threshold = 0.02f;
        const size_t on1 = firstAbove(s, 0, threshold);
        const size_t off1 = silentFrom(s, on1, threshold, static_cast<size_t>(rate / 10));
        const size_t on2 = firstAbove(s, off1, threshold);
        const size_t off2 = silentFrom(s, on2, threshold, static_cast<size_t>(rate / 10));
        ASSERT_LT(off2, s.size()) << "two notes heard, and silence after them";
        Heard h;
        h.hz = toneFrequency(s, on1 + static_cast<size_t>(rate / 5), on1 + static_cast<size_t>(rate * 4 / 5), rate);
        h.firstLength = static_cast<double>(off1 - on1) / rate;
        h.gap = static_cast<double>(on2 - on1) / rate;
        h.secondLength = static_cast<double>(off2 - on2) / rate;
        h.take = static_cast<double>(off2 - on1) / rate;
        std::printf("%d Hz: %.4f Hz, first note %.4f s, second %.4f s after it, %.4f s long; %.4f s in all\n", rate,
                    h.hz, h.firstLength, h.gap, h.secondLength, h.take);
        EXPECT_NEAR(h.gap, 1.5, static_cast<double>(kPeriod) / rate + 0.001) << "the second note 3 beats later";
        heard.push_back(h);
    }
    ASSERT_EQ(heard.size(), std::size(kServerRates));
    EXPECT_NEAR(heard[0].hz, 440.0, 0.5) << "A4 at 44100 Hz";
    for (size_t i = 1; i < heard.size(); ++i) {
        SCOPED_TRACE(std::to_string(kServerRates[i]) + " Hz");
        EXPECT_NEAR(centsBetween(heard[i].hz, heard[0].hz), 0.0, 1.0);
        EXPECT_NEAR(heard[i].firstLength, heard[0].firstLength, 0.001);
        EXPECT_NEAR(heard[i].secondLength, heard[0].secondLength, 0.001);
        EXPECT_NEAR(heard[i].take, heard[0].take,
                    static_cast<double>(kPeriod) / kServerRates[i] + static_cast<double>(kPeriod) / 44100 + 0.001);
    }
}

// The pitches the evaluator reports for the tuner, kept on the audio thread
// without allocating.
struct PitchReports : TGX_PitchListener {
    static constexpr int kCapacity = 4096;
    double pitches[kCapacity] = {};
    std::atomic<int> count{0};
    void pitchDetected(double midi) override
    {
        const int n = count.load(std::memory_order_relaxed);
        if (n < kCapacity) {
            pitches[n] = midi;
            count.store(n + 1, std::memory_order_release);
        }
    }
};

// A G3 sine (196 Hz) played into the stream's input at the server's rate is
// read by the tuner's pitch detection within a cent, at every rate.
TEST(AudioStreamRates, TheTunerReadsASineAtTheServersRate)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const double hz = 196.0;
    const double midi = 69.0 + 12.0 * std::log2(hz / 440.0);
    for (int rate : kServerRates) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        vltest::JackDummyServer server("vltune", rate, kPeriod);
        ASSERT_TRUE(server.ready()) << "the dummy JACK server did not start";
        StreamRig rig;
        PitchReports reports;
        rig.engine->setPitchListener(&reports);
        rig.engine->setPitchDetection(true);
        ASSERT_TRUE(rig.start());
        vltest::JackProbe probe(1.0);
        std::string why;
        ASSERT_TRUE(probe.open(&why)) << why;
        probe.playSine(hz, 0.3);
        // Reports of frames that hold the sine alone: those after the first
        // 30 (a frame is 4096 samples, the hop 512).
        ASSERT_TRUE(vltest::waitUntil([&] { return reports.count.load() >= 60; }, 30.0)) << "no pitch reports";
        rig.engine->setPitchListener(nullptr);
        const int n = reports.count.load(std::memory_order_acquire);
        std::vector<double> steady(reports.pitches + 30, reports.pitches + n);
        std::sort(steady.begin(), steady.end());
        const double median = steady[steady.size() / 2];
        std::printf("%d Hz: median pitch %.4f (MIDI %.4f sounded)\n", rate, median, midi);
        EXPECT_NEAR(100.0 * (median - midi), 0.0, 1.0) << "cents off";
    }
}

// The latency calibration on a JACK server whose probe feeds the stream's
// output back to its input: at every rate the test tone's delay is the
// server's loop (the same number of its frames at every rate) plus what the
// stream's conversion adds. Then a take played in time with the count-in
// it hears, the way a guitarist plays, is judged as at 44100 Hz once the
// evaluator allows for that calibrated latency (as the score game does).
TEST(AudioStreamRates, TheCalibrationAndTheJudgingHoldAtTheServersRate)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const double bps = 2.0;
    const int pitches[6] = {45, 50, 55, 59, 64, 57};
    struct Run {
        double loopFrames = 0.0;  // the server's loop, in its frames
        std::vector<NoteResult> results;
    };
    std::vector<Run> runs;
    for (int rate : kServerRates) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        vltest::JackDummyServer server("vlcalib", rate, kPeriod);
        ASSERT_TRUE(server.ready()) << "the dummy JACK server did not start";
        StreamRig rig;
        ASSERT_TRUE(rig.start());
        vltest::JackProbe probe(1.0);
        std::string why;
        ASSERT_TRUE(probe.open(&why)) << why;

        // Nine tones, each once the one before came back; the median delay.
        probe.loopBack(0.002f);
        std::vector<double> delays;
        for (int tone = 0; tone < 9; ++tone) {
            double seconds = 0.0;
            rig.engine->playTestTone();
            ASSERT_TRUE(vltest::waitUntil([&] { return rig.engine->takeToneDelay(&seconds); }, 20.0))
                << "tone " << tone << " never came back";
            delays.push_back(seconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        std::sort(delays.begin(), delays.end());
        const double latency = delays[delays.size() / 2];
        rig.engine->setLatency(latency);
        Run run;
        run.loopFrames = (latency - audioStreamConversionDelay()) * rate;
        std::printf("%d Hz: round trip %.2f ms, of it the conversion %.2f ms: the loop %.1f of the server's frames\n",
                    rate, 1000.0 * latency, 1000.0 * audioStreamConversionDelay(), run.loopFrames);
        probe.close();

        // The lesson: four count-in clicks, then six notes of half a second.
        std::vector<VLMessage> events;
        for (int b = 0; b < 4; ++b)
            events.push_back(streamNote(b, 0.1, 1, 81));
        std::vector<NoteResult> results;
        std::atomic<bool> ended{false};
        struct End : VLSynthListener {
            VLAudioEngine* engine = nullptr;
            std::vector<NoteResult>* results = nullptr;
            std::atomic<bool>* ended = nullptr;
            void playbackFinished() override
            {
                const std::vector<NoteResult>& r = engine->readEvaluationResults();
                std::copy(r.begin(), r.end(), results->begin());
                ended->store(true);
            }
            void loopWrapped() override {}
        } end;
        results.resize(6);
        end.engine = rig.engine.get();
        end.results = &results;
        end.ended = &ended;
        rig.player.setListener(&end);
        for (int i = 0; i < 6; ++i)
            rig.engine->addExpectedNote(2, 1 + i, pitches[i], 4.0 + i, 1.0, static_cast<float>(bps));
        events.push_back(streamNote(11.0, 0.1, 1, 81));
        rig.player.setEvents(events);
        rig.player.setTempo(bps);
        rig.engine->buildEvaluationGrid();
        // The evaluator judges while a listener takes its verdicts.
        struct Verdicts : TGX_EvaluationListener {
            std::atomic<int> pitches{0};
            void noteStarted(int, int) override {}
            void onsetResult(int, int) override {}
            void pitchResult(double, int, bool) override { pitches.fetch_add(1); }
            void timingResult(int, double, double) override {}
        } verdicts;
        rig.engine->setEvaluationListener(&verdicts);
        // As the score game aligns the evaluator: the calibrated latency
        // less 15 ms.
        rig.engine->setEvaluationOffset(static_cast<float>(-(rig.engine->latency() - 0.015)));

        // The take: a plucked note on each expected note, timed from the
        // first click the guitarist hears.
        std::vector<float> take(static_cast<size_t>(6.0 / bps * rate + 5.5 * rate), 0.0f);
        for (int i = 0; i < 6; ++i) {
            const double f = 440.0 * std::pow(2.0, (pitches[i] - 69) / 12.0);
            const size_t at = static_cast<size_t>((4.0 + i) / bps * rate);
            const size_t length = static_cast<size_t>(0.45 * rate);
            for (size_t j = 0; j < length; ++j) {
                const double t = static_cast<double>(j) / rate;
                double v = 0.0;
                for (int k = 1; k <= 4; ++k)
                    v += std::sin(2 * M_PI * k * f * t) / k;
                take[at + j] += static_cast<float>(0.3 * std::exp(-3.0 * t) * std::min(1.0, t * 500.0) * v);
            }
        }
        vltest::JackProbe guitar(1.0);
        ASSERT_TRUE(guitar.open(&why)) << why;
        guitar.playTakeOnClick(take, 0.01f);
        rig.engine->seekTo(0.0);
        rig.player.play();
        ASSERT_TRUE(vltest::waitUntil([&] { return ended.load(); }, 40.0)) << "the lesson never ended";
        EXPECT_TRUE(guitar.clickHeard()) << "the guitarist heard the count-in";
        run.results = results;
        rig.player.setListener(nullptr);
        rig.engine->setEvaluationListener(nullptr);
        for (const NoteResult& r : results)
            std::printf("  note %d: %s, onset %.4f beats\n", r.noteId, r.hit ? "hit" : "missed", r.onsetDeviation);
        runs.push_back(run);
    }
    ASSERT_EQ(runs.size(), std::size(kServerRates));
    for (const NoteResult& r : runs[0].results)
        EXPECT_TRUE(r.hit) << "note " << r.noteId << " played in time at 44100 Hz";
    // One analysis hop (512 samples at 44100 Hz) in beats. A note's onset
    // is found by the first frame that confirms it; the frames fall on a
    // grid of hops whose phase against the take differs from run to run,
    // so the same take's onset may be found a hop sooner or later.
    const double hop = 512.0 / 44100.0 * bps;
    for (size_t i = 1; i < runs.size(); ++i) {
        SCOPED_TRACE(std::to_string(kServerRates[i]) + " Hz");
        // To eight of the engine's frames, as without a server
        // (DuplexConverter.TheCalibrationMeasuresTheConversionInTheRoundTrip).
        EXPECT_NEAR(runs[i].loopFrames, runs[0].loopFrames, 8.0 * kServerRates[i] / 44100)
            << "the calibration measured the server's loop and the conversion's delay";
        ASSERT_EQ(runs[i].results.size(), runs[0].results.size());
        for (size_t n = 0; n < runs[i].results.size(); ++n) {
            EXPECT_EQ(runs[i].results[n].hit, runs[0].results[n].hit) << "note " << n + 1;
            EXPECT_NEAR(runs[i].results[n].onsetDeviation, runs[0].results[n].onsetDeviation, 2.0 * hop)
                << "note " << n + 1;
        }
    }
}

// A start that failed for want of a server looks again: a JACK server
// started afterwards (at 48000 Hz) is found by the next start.
TEST(AudioStream, AServerStartedAfterAFailureIsFoundByTheNextStart)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    setenv("JACK_DEFAULT_SERVER", "vl-no-such-server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    // The server outlives the stream, which the rig stops when it goes.
    std::optional<vltest::JackDummyServer> server;
    StreamRig rig;
    if (rig.start())
        GTEST_SKIP() << "an audio device is present: the stream opened without a server";
    EXPECT_FALSE(audioStreamFailure().empty());
    server.emplace("vllater", 48000);
    ASSERT_TRUE(server->ready()) << "the dummy JACK server did not start";
    ASSERT_TRUE(rig.engine->setStreamRunning(true)) << audioStreamFailure();
    EXPECT_TRUE(audioStreamFailure().empty());
    EXPECT_EQ(audioStreamDeviceRate(), 48000.0);
    EXPECT_TRUE(audioStreamConverted());
    EXPECT_TRUE(vltest::waitUntil([&] { return rig.engine->blocksProcessed() > 10; }, 20.0));
}

}  // namespace
