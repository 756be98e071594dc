// The audio stream on JACK dummy servers at the engine's rate and at others
// (48000 and 96000 Hz, converted): the music's pitch and length at the
// server, the tuner's reading of a sine, the calibration's round trip and a
// take's judgement alike at every rate; and a server started after a
// failed start found by the next one. Each test starts servers of its own
// and runs alone (RUN_SERIAL): a busy machine makes the servers miss cycles,
// and a measurement that failed while the server reported over-runs is made
// again (vltest::measureAgainOnOverruns). A measurement fails the test when
// a try failed with no over-runs, or when its tries do not come to a
// majority of passes: it passes on its first try, or on two of three, or on
// three of five, and a fault that fails most tries under load fails it.
// Every check on one try's figures is made inside that try, so the rule
// judges it; only the comparisons between rates come after.

#include "VLAudioEngine.h"
#include "VLAudioStream.h"
#include "VLInstOsc.h"
#include "VLSynth.h"
#include "VLSynthPlayer.h"

#include "../ToneMeasures.h"
#include "JackTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Counts the frames the engine has processed (added on the audio thread
// after each piece).
struct EngineFrames : VLAudioBlockObserver {
    std::atomic<int64_t> frames{0};
    void pieceProcessed(const VLAudioBlockInfo& info) override
    {
        frames.fetch_add(info.frames, std::memory_order_relaxed);
    }
};

// An engine of its own on the process's stream: a synthesizer whose
// instrument 0 is a pure tone (one harmonic, no detune) and instrument 1 a
// short click, the sequencer, and the stream started with the engine's
// handler; the frames the engine processed counted. Stops the stream and
// ends PortAudio when it goes.
struct StreamRig {
    VLSynth synth{16, 24, 44100};
    VLSynthPlayer player{&synth};
    EngineFrames processed;  // outlives the engine that calls it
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
        engine->setBlockObserver(&processed);
        player.setRenderEnabled(true);
    }
    int64_t framesProcessed() const { return processed.frames.load(std::memory_order_relaxed); }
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
    m.setTimedNote(pitch, instrument, beat, length, 100);
    return m;
}

// The rates the stream is tried at: the engine's own first (no conversion),
// then the two a JACK server most often runs at besides.
const int kServerRates[] = {44100, 48000, 96000};
// Periods of 1024 frames: the engine's blocks in a sanitizer build, on a
// busy machine, stay well inside them.
constexpr int kPeriod = 1024;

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// At a JACK server's rate other than 44100 Hz the stream opens at that rate,
// converted (the output says so), and a lesson's music reaches the server at
// the same pitch and speed as at 44100 Hz: five A notes of the sequencer, a
// beat long, two beats apart at 2 beats a second, recorded at the server.
// Their frequency is within a cent of the notes at 44100 Hz, each lasts as
// long in seconds to a millisecond, and the take from the first note's start
// to the last one's end as long to the sequencer's own resolution (a note
// starts in the first block that reaches its beat: within one period at
// each rate). Medians over the notes: a period the server lost under load
// moves or shortens one note, not the figures.
TEST(AudioStreamRates, MusicReachesTheServerAtItsPitchAndSpeed)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    constexpr int kNotes = 5;
    struct Heard {
        double hz = 0.0, length = 0.0, gap = 0.0, take = 0.0;
    };
    std::vector<Heard> heard;
    for (int rate : kServerRates) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        // One attempt: what was heard; the over-runs the server reported
        // during it, and why it failed.
        const auto attempt = [&](Heard& h) -> vltest::Measured {
            vltest::JackDummyServer server("vlrate", rate, kPeriod);
            if (!server.ready())
                return {0, "the dummy JACK server did not start"};
            StreamRig rig;
            testing::internal::CaptureStderr();
            const bool started = rig.start();
            const std::string said = testing::internal::GetCapturedStderr();
            if (!started)
                return {0, "the stream did not start: " + said};
            EXPECT_EQ(audioStreamDeviceRate(), rate);
            EXPECT_EQ(audioStreamConverted(), rate != 44100);
            const std::string line = "audio: the stream runs at " + std::to_string(rate) + " Hz" +
                                     (rate != 44100 ? ", converted to and from 44100 Hz" : "");
            EXPECT_NE(said.find(line), std::string::npos) << said;
            vltest::JackProbe probe(8.0);
            std::string why;
            if (!probe.open(&why))
                return {probe.overruns(), why};
            EXPECT_EQ(probe.rate(), rate);

            std::vector<VLMessage> notes;
            for (int n = 0; n < kNotes; ++n)
                notes.push_back(streamNote(1.0 + 2 * n, 1.0, 0, 57));
            rig.player.setEvents(notes);
            rig.player.setTempo(2.0);
            probe.startRecording();
            rig.player.play();
            if (!vltest::waitUntil([&] { return rig.player.isStopped(); }, 30.0))
                return {probe.overruns(), "the lesson never ended"};
            // The last note's release has passed the server.
            const size_t until = probe.recordedFrames() + static_cast<size_t>(rate / 5);
            vltest::waitUntil([&] { return probe.recordedFrames() >= until; }, 10.0);
            probe.stopRecording();
            const std::vector<float> s = probe.recording();

            const float threshold = 0.02f;
            std::vector<size_t> on, off;
            for (size_t at = 0; on.size() < kNotes;) {
                on.push_back(firstAbove(s, at, threshold));
                off.push_back(silentFrom(s, on.back(), threshold, static_cast<size_t>(rate / 10)));
                at = off.back();
            }
            if (off.back() >= s.size())
                return {probe.overruns(), "not " + std::to_string(kNotes) + " notes heard, with silence after them"};
            std::vector<double> hz, lengths, gaps;
            for (int n = 0; n < kNotes; ++n) {
                hz.push_back(tonetest::sineFrequency(s, on[n] + static_cast<size_t>(rate / 10),
                                                     on[n] + static_cast<size_t>(rate * 2 / 5), rate));
                lengths.push_back(static_cast<double>(off[n] - on[n]) / rate);
                if (n > 0)
                    gaps.push_back(static_cast<double>(on[n] - on[n - 1]) / rate);
            }
            h.hz = median(hz);
            h.length = median(lengths);
            h.gap = median(gaps);
            // The take's length from its notes: their starts spaced by their
            // median, and a note's length.
            h.take = (kNotes - 1) * h.gap + h.length;
            std::printf("%d Hz: %.4f Hz, notes %.4f s long, %.4f s apart; %.4f s in all\n", rate, h.hz, h.length,
                        h.gap, h.take);
            // The notes 2 beats apart, to a period.
            if (!(std::fabs(h.gap - 1.0) <= static_cast<double>(kPeriod) / rate + 0.001))
                return {probe.overruns(), "the notes " + std::to_string(h.gap) + " s apart, not 2 beats (1 s)"};
            return {probe.overruns(), ""};
        };
        Heard h;
        if (const std::string failed = vltest::measureAgainOnOverruns(&h, attempt); !failed.empty())
            ADD_FAILURE() << failed;
        if (HasFailure())
            return;
        heard.push_back(h);
    }
    ASSERT_EQ(heard.size(), std::size(kServerRates));
    EXPECT_NEAR(heard[0].hz, 440.0, 0.5) << "A4 at 44100 Hz";
    for (size_t i = 1; i < heard.size(); ++i) {
        SCOPED_TRACE(std::to_string(kServerRates[i]) + " Hz");
        EXPECT_NEAR(tonetest::cents(heard[i].hz, heard[0].hz), 0.0, 1.0);
        EXPECT_NEAR(heard[i].length, heard[0].length, 0.001);
        EXPECT_NEAR(heard[i].take, heard[0].take,
                    static_cast<double>(kPeriod) / kServerRates[i] + static_cast<double>(kPeriod) / 44100 + 0.001);
    }
}

// The calibration's round trip on a running stream, its test tones sent as
// the tuner sends them: one, and the next once the engine found its return
// or gave up on it, each once the input is quiet (the engine finds a tone's
// return as a jump over the input's level). The engine waits
// kMaxToneDelayFrames of its own frames for a return; once it has run past
// them (and a tenth of a second more, the block the tone went out in and
// the one the return was timed in among them) the tone is passed over: a
// cycle the server lost under load can take a tone with it. The median
// delay, in seconds, of the first kTonesTaken tones that came back, of at
// most kTonesSent; false, with why, when fewer than kFewestReturns came back
// or the stream stopped running.
constexpr int kTonesTaken = 9;
constexpr int kTonesSent = 15;
constexpr int kFewestReturns = 6;

bool calibrate(StreamRig& rig, double* latency, std::string* why)
{
    VLAudioEngine& engine = *rig.engine;
    const int64_t giveUpAfter = VLAudioEngine::kMaxToneDelayFrames + VLAudioEngine::kSampleRate / 10;
    std::vector<double> delays;
    int sent = 0;
    while (sent < kTonesSent && static_cast<int>(delays.size()) < kTonesTaken) {
        if (!vltest::waitUntil([&] { return engine.inputLevel() < 0.01; }, 20.0))
            return *why = "the input stayed loud before tone " + std::to_string(sent), false;
        const int64_t givenUpAt = rig.framesProcessed() + giveUpAfter;
        engine.playTestTone();
        ++sent;
        double seconds = 0.0;
        bool back = false;
        const bool settled = vltest::waitUntil(
            [&] {
                back = engine.takeToneDelay(&seconds);
                return back || rig.framesProcessed() > givenUpAt;
            },
            20.0);
        // A return timed just as the engine's frames passed the bound is
        // this tone's, not the next one's.
        back = back || engine.takeToneDelay(&seconds);
        if (back)
            delays.push_back(seconds);
        else if (!settled)
            return *why = "the stream stopped running while tone " + std::to_string(sent - 1) + " was out", false;
    }
    if (sent > static_cast<int>(delays.size()))
        std::printf("%d of %d test tones did not come back\n", sent - static_cast<int>(delays.size()), sent);
    if (static_cast<int>(delays.size()) < kFewestReturns)
        return *why = std::to_string(delays.size()) + " of " + std::to_string(sent) + " test tones came back (" +
                      std::to_string(kFewestReturns) + " needed)",
               false;
    *latency = median(delays);
    return true;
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
    // The take: a plucked note on each expected note (beats 4 to 9), timed
    // from the first click the guitarist hears, at the server's rate.
    const auto takeAt = [&](int rate) {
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
        return take;
    };
    std::vector<Run> runs;
    for (int rate : kServerRates) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        // One attempt: the loop and the verdicts; the over-runs the server
        // reported during it (in the calibration's loop, and from the
        // guitar's joining on), and why it failed.
        const auto attempt = [&](Run& run) -> vltest::Measured {
            vltest::JackDummyServer server("vlcalib", rate, kPeriod);
            if (!server.ready())
                return {0, "the dummy JACK server did not start"};
            StreamRig rig;
            if (!rig.start())
                return {0, "the stream did not start: " + audioStreamFailure()};
            vltest::JackProbe probe(1.0);
            std::string why;
            if (!probe.open(&why))
                return {probe.overruns(), why};

            probe.loopBack(0.002f);
            double latency = 0.0;
            if (!calibrate(rig, &latency, &why))
                return {probe.overruns(), why};
            const int loopOverruns = probe.overruns();
            probe.close();
            rig.engine->setLatency(latency);
            run.loopFrames = (latency - audioStreamConversionDelay()) * rate;
            std::printf("%d Hz: round trip %.2f ms, of it the conversion %.2f ms: the loop %.1f of the server's "
                        "frames\n",
                        rate, 1000.0 * latency, 1000.0 * audioStreamConversionDelay(), run.loopFrames);

            // The lesson: four count-in clicks, then six notes of half a second.
            std::vector<VLMessage> events;
            for (int b = 0; b < 4; ++b)
                events.push_back(streamNote(b, 0.1, 1, 81));
            events.push_back(streamNote(11.0, 0.1, 1, 81));
            std::vector<NoteResult> results(6);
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
            end.engine = rig.engine.get();
            end.results = &results;
            end.ended = &ended;
            rig.player.setListener(&end);
            for (int i = 0; i < 6; ++i)
                rig.engine->addExpectedNote(2, 1 + i, pitches[i], 4.0 + i, 1.0, static_cast<float>(bps));
            rig.player.setEvents(events);
            rig.player.setTempo(bps);
            rig.engine->buildEvaluationGrid();
            // The evaluator judges while a listener takes its verdicts.
            struct Verdicts : TGX_EvaluationListener {
                void noteStarted(int, int) override {}
                void onsetResult(int, int) override {}
                void pitchResult(double, int, bool) override {}
                void timingResult(int, double, double) override {}
            } verdicts;
            rig.engine->setEvaluationListener(&verdicts);
            // As the score game aligns the evaluator: the calibrated latency
            // less 15 ms.
            rig.engine->setEvaluationOffset(static_cast<float>(-(rig.engine->latency() - 0.015)));

            vltest::JackProbe guitar(1.0);
            if (!guitar.open(&why))
                return {loopOverruns + guitar.overruns(), why};
            guitar.playTakeOnClick(takeAt(rate), 0.01f);
            rig.engine->seekTo(0.0);
            rig.player.play();
            const bool finished = vltest::waitUntil([&] { return ended.load(); }, 40.0);
            rig.player.setListener(nullptr);
            rig.engine->setEvaluationListener(nullptr);
            if (!finished)
                return {loopOverruns + guitar.overruns(), "the lesson never ended"};
            if (!guitar.clickHeard())
                return {loopOverruns + guitar.overruns(), "the guitarist never heard the count-in"};
            run.results = results;
            for (const NoteResult& r : results)
                std::printf("  note %d: %s, onset %.4f beats\n", r.noteId, r.hit ? "hit" : "missed",
                            r.onsetDeviation);
            // At the engine's own rate, every note played in time is a hit.
            if (rate == 44100)
                for (const NoteResult& r : results)
                    if (!r.hit)
                        return {loopOverruns + guitar.overruns(),
                                "note " + std::to_string(r.noteId) + ", played in time, missed at 44100 Hz"};
            return {loopOverruns + guitar.overruns(), ""};
        };
        Run run;
        if (const std::string failed = vltest::measureAgainOnOverruns(&run, attempt); !failed.empty())
            ADD_FAILURE() << failed;
        if (HasFailure())
            return;
        runs.push_back(run);
    }
    ASSERT_EQ(runs.size(), std::size(kServerRates));
    ASSERT_EQ(kServerRates[0], 44100);
    ASSERT_EQ(runs[0].results.size(), 6u);
    // One analysis hop (512 samples at 44100 Hz) in beats. A note's onset
    // is found by the first frame that confirms it; the frames fall on a
    // grid of hops whose phase against the take differs from run to run (at
    // a converted rate the engine's blocks vary in length, so the phase is
    // whatever the block the take started in left), and whether a note's
    // frame confirms it on one side of that grid or the next depends on the
    // note's pitch and level there. The same take's onset, found at two
    // rates, may so lie a hop and a few milliseconds apart for several notes
    // at once (under load, 96000 Hz against 44100 Hz: 0.0275 beats in the
    // median, a hop being 0.0232): the onsets agree, note for note, to
    // within a hop and a half in the median. The calibration itself is
    // held to eight of the engine's frames below.
    const double hop = 512.0 / 44100.0 * bps;
    for (size_t i = 1; i < runs.size(); ++i) {
        SCOPED_TRACE(std::to_string(kServerRates[i]) + " Hz");
        // To eight of the engine's frames, as without a server
        // (DuplexConverter.TheCalibrationMeasuresTheConversionInTheRoundTrip).
        EXPECT_NEAR(runs[i].loopFrames, runs[0].loopFrames, 8.0 * kServerRates[i] / 44100)
            << "the calibration measured the server's loop and the conversion's delay";
        ASSERT_EQ(runs[i].results.size(), runs[0].results.size());
        std::vector<double> apart;
        for (size_t n = 0; n < runs[i].results.size(); ++n) {
            EXPECT_EQ(runs[i].results[n].hit, runs[0].results[n].hit) << "note " << n + 1;
            apart.push_back(std::fabs(runs[i].results[n].onsetDeviation - runs[0].results[n].onsetDeviation));
        }
        EXPECT_LE(median(apart), 1.5 * hop) << "the onsets apart from those at 44100 Hz (beats, the median)";
    }
}

// A JACK client of the test's own that wires the application's first output
// straight to its input, as a player does with a cable from the interface's
// output to its input (the capture port's wire taken off), and counts the
// server's over-runs from then on.
class StraightWire {
public:
    ~StraightWire()
    {
        if (client_)
            jack_client_close(client_);
    }
    bool open(std::string* why)
    {
        jack_status_t status{};
        client_ = jack_client_open("vl-wire", JackNoStartServer, &status);
        if (!client_ || jack_set_xrun_callback(client_, &StraightWire::xrun, this) != 0 || jack_activate(client_) != 0)
            return *why = "cannot set up the wiring client", false;
        const std::string app = kAudioStreamClientName;
        const std::string in = vltest::firstJackPort(client_, app, JackPortIsInput);
        const std::string out = vltest::firstJackPort(client_, app, JackPortIsOutput);
        if (in.empty() || out.empty())
            return *why = "the application's ports are not there", false;
        const char** feeding = jack_port_get_all_connections(client_, jack_port_by_name(client_, in.c_str()));
        for (const char** p = feeding; p && *p; ++p)
            jack_disconnect(client_, *p, in.c_str());
        if (feeding)
            jack_free(feeding);
        if (jack_connect(client_, out.c_str(), in.c_str()) != 0)
            return *why = "cannot connect " + out + " to " + in, false;
        overruns_.store(0);
        return true;
    }
    int overruns() const { return overruns_.load(); }

private:
    static int xrun(void* self)
    {
        static_cast<StraightWire*>(self)->overruns_.fetch_add(1);
        return 0;
    }
    jack_client_t* client_ = nullptr;
    std::atomic<int> overruns_{0};
};

// The calibration with the application's output wired straight to its input
// in the server: the test tone comes back one period later, plus what the
// conversion adds (the figure the output prints), at 48000 and 96000 Hz as
// at 44100 Hz, where there is no conversion. The loop has no noise at all,
// so nothing but the tone's own rise may count as its return.
TEST(AudioStreamRates, TheCalibrationOfAStraightWireIsAPeriodAndTheConversion)
{
    if (const std::string missing = vltest::jackDummyMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const struct {
        int rate;
        int period;
    } cases[] = {{44100, 256}, {48000, 256}, {96000, 256}, {96000, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, periods of " + std::to_string(c.period));
        struct Trip {
            double measured = 0.0;
            double conversion = 0.0;  // what the output says the conversion adds
        };
        const auto attempt = [&](Trip& trip) -> vltest::Measured {
            vltest::JackDummyServer server("vlwire", c.rate, c.period);
            if (!server.ready())
                return {0, "the dummy JACK server did not start"};
            StreamRig rig;
            if (!rig.start())
                return {0, "the stream did not start: " + audioStreamFailure()};
            StraightWire wire;
            std::string why;
            if (!wire.open(&why) || !calibrate(rig, &trip.measured, &why))
                return {wire.overruns(), why};
            trip.conversion = audioStreamConversionDelay();
            const double measured = trip.measured;
            const double conversion = trip.conversion;
            const double period = static_cast<double>(c.period) / c.rate;
            std::printf("%d Hz, periods of %d: round trip %.2f ms: a period of %.2f ms and %.2f ms more (the "
                        "conversion: %.2f ms)\n",
                        c.rate, c.period, 1000.0 * measured, 1000.0 * period, 1000.0 * (measured - period),
                        1000.0 * conversion);
            if ((conversion > 0.0) != (c.rate != 44100))
                return {wire.overruns(), "a conversion of " + std::to_string(1000.0 * conversion) + " ms at " +
                                             std::to_string(c.rate) + " Hz"};
            // Within four of the engine's frames: the tone's onset frame, and
            // the converted blocks' frame or two of give.
            const double beyond = 44100.0 * (measured - period);
            if (!(std::fabs(beyond - 44100.0 * conversion) <= 4.0))
                return {wire.overruns(), "the round trip beyond the period " + std::to_string(beyond) +
                                             " engine frames, the conversion " +
                                             std::to_string(44100.0 * conversion)};
            return {wire.overruns(), ""};
        };
        Trip trip;
        if (const std::string failed = vltest::measureAgainOnOverruns(&trip, attempt); !failed.empty())
            ADD_FAILURE() << failed;
    }
}

// A start that failed for want of a server looks again: a JACK server
// started afterwards (at 48000 Hz) is found by the next start.
TEST(AudioStreamStart, AServerStartedAfterAFailureIsFoundByTheNextStart)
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

// The rule that judges a measurement from its tries, over scripted tries:
// each a pass or a failure, with over-runs of the server or without. The
// verdict, the tries made, and the try left as the one that stands.
TEST(MeasureAgainOnOverruns, AMajorityOfTheTriesMadeMustPass)
{
    struct Try {
        bool passes;
        int overruns;
    };
    const Try pass{true, 0}, passUnderLoad{true, 3}, fail{false, 0}, failUnderLoad{false, 3};
    struct Case {
        const char* what;
        std::vector<Try> script;  // the tries, in order; the rule must stop by the last
        bool passes;
        int triesMade;
    };
    const Case cases[] = {
        {"a first try that passes", {pass}, true, 1},
        {"a first try that passes under load", {passUnderLoad}, true, 1},
        {"a failure with no over-runs", {fail}, false, 1},
        {"a failure with no over-runs after a spoiled try", {failUnderLoad, fail}, false, 2},
        {"a failure with no over-runs after a pass", {failUnderLoad, pass, fail}, false, 3},
        {"a spoiled try and a pass, no majority yet, then a pass", {failUnderLoad, pass, passUnderLoad}, true, 3},
        {"two of three failing under load", {failUnderLoad, passUnderLoad, failUnderLoad, failUnderLoad}, false, 4},
        {"three failing under load", {failUnderLoad, failUnderLoad, failUnderLoad}, false, 3},
        {"three passes of five", {failUnderLoad, pass, failUnderLoad, pass, passUnderLoad}, true, 5},
        {"two passes of five", {failUnderLoad, pass, failUnderLoad, pass, failUnderLoad}, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int made = 0;
        const auto attempt = [&](int& result) -> vltest::Measured {
            const size_t i = static_cast<size_t>(made++);
            result = made;
            if (i >= c.script.size())
                return {0, "a try past the script"};
            return {c.script[i].overruns, c.script[i].passes ? "" : "try " + std::to_string(made) + " failed"};
        };
        int kept = 0;
        const std::string failed = vltest::measureAgainOnOverruns(&kept, attempt);
        EXPECT_EQ(failed.empty(), c.passes) << failed;
        EXPECT_EQ(made, c.triesMade);
        EXPECT_EQ(kept, c.triesMade) << "the try that decided stands";
        if (!c.passes) {
            EXPECT_NE(failed.find("try " + std::to_string(c.triesMade) + " failed"), std::string::npos)
                << "the failure named: " << failed;
        }
    }
}

}  // namespace
