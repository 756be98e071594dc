// vl-live: runs the audio engine on the sound card, for developers.
//
//   vl-live monitor [--seconds S] [--gain G]   live input to the output
//   vl-live tuner [--seconds S]                prints the detected pitches
//   vl-live play EVENTS.csv [--record TAKE] [--tempo BPS] [--replay]
//                                              plays a score, records the take
//   vl-live midi [--seconds S]                 plays a MIDI keyboard
//   vl-live offline EVENTS.csv TAKE.wav OUT.wav [--record TAKE] [--tempo BPS]
//                                              the same lesson without a sound
//                                              card: input from TAKE.wav, the
//                                              output to OUT.wav, and one result
//                                              line per note of instrument 0
//   common: --trace (audio trace log to standard error)
//
// EVENTS.csv has one event a line: beat,instrument,pitch,velocity,length
// [,track[,tempo]] (instruments 0..5 are oscillators here; '#' lines and a
// "beat" header are skipped). Pitches are score pitches, counted from C0 = 0
// (MIDI note - 12: 57 is A4 at 440 Hz), as the synthesizer counts them; the
// evaluator expects each note of instrument 0 at its MIDI note, pitch + 12.
// TAKE is written as an Opus recording file.
// Without an audio device it says so in one line and exits with status 2.

#include "MidiInputClient.h"
#include "RecordingBuffer.h"
#include "VLAudioEngine.h"
#include "VLAudioLog.h"
#include "VLAudioStream.h"
#include "VLInstOsc.h"
#include "VLOfflineDriver.h"
#include "VLSynthPlayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// addInstruments creates this many instruments and parseEvents refuses a higher index, so an event
// cannot name an instrument that was not added. The messages to the user spell the range out as
// 0..5 and have to change with it.
constexpr int kInstruments = 6;

void usage()
{
    std::fprintf(stderr,
                 "usage: vl-live monitor|tuner|midi [--seconds S] [--gain G] [--trace]\n"
                 "       vl-live play EVENTS.csv [--record TAKE] [--tempo BPS] [--replay] [--trace]\n"
                 "       vl-live offline EVENTS.csv TAKE.wav OUT.wav [--record TAKE] [--tempo BPS]\n"
                 "EVENTS.csv: beat,instrument,pitch,velocity,length[,track[,tempo]] a line; pitches are\n"
                 "score pitches counted from C0 = 0 (MIDI note - 12: 57 is A4, 440 Hz).\n");
}

// Appends one play-note message per row, in file order without sorting. It stops at the first bad
// row, which leaves the earlier rows in events, so the list is complete only when this returns
// true.
bool parseEvents(const std::string& path, std::vector<VLMessage>& events)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "vl-live: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#' || line.rfind("beat", 0) == 0)
            continue;
        std::vector<double> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ',')) {
            char* end = nullptr;
            const double v = std::strtod(cell.c_str(), &end);
            // Infinity and NaN are refused here because NaN would slip through the range tests
            // below, where each comparison with it is false.
            if (end == cell.c_str() || !std::isfinite(v)) {
                std::fprintf(stderr, "vl-live: %s:%d: not a number: \"%s\"\n", path.c_str(), number, cell.c_str());
                return false;
            }
            f.push_back(v);
        }
        // The count is tested first, so the five required fields exist before they are read; the
        // track is looked at only when a sixth field is present.
        if (f.size() < 5 || f.size() > 7 || f[1] < 0 || f[1] >= kInstruments || f[3] < 0 || f[3] > 127 ||
            f[0] < 0 || f[4] < 0 || (f.size() > 5 && (f[5] < 0 || f[5] > 4))) {
            std::fprintf(stderr, "vl-live: %s:%d: expected beat,instrument(0..5),pitch,velocity(0..127),length"
                                 "[,track(0..4)[,tempo]]\n", path.c_str(), number);
            return false;
        }
        // The row "4,0,57,100,1" becomes beat 4, instrument 0, pitch 57, velocity 100 and length
        // 1, with track 0 and tempo 0 for the two columns left out. Casts drop any fraction.
        VLMessage m;
        m.type = kVLMessagePlayNote;
        m.beat = f[0];
        m.instrument = static_cast<int>(f[1]);
        m.pitch = static_cast<int>(f[2]);
        m.velocity = static_cast<int>(f[3]);
        m.lengthBeats = f[4];
        m.track = f.size() > 5 ? static_cast<int>(f[5]) : 0;
        m.tempo = f.size() > 6 ? static_cast<float>(f[6]) : 0.0f;
        events.push_back(m);
    }
    return true;
}

// Keeps the latest tuner pitch for the main thread to print.
struct PitchPrinter : TGX_PitchListener {
    // Starts as a value that is not finite, which the tuner loop in main prints as "-" instead of
    // a number.
    std::atomic<double> latest{-INFINITY};
    // Lets the main thread notice a new detection even when the pitch is the same as before.
    std::atomic<int> count{0};
    void pitchDetected(double midiPitch) override
    {
        latest.store(midiPitch, std::memory_order_relaxed);
        count.fetch_add(1, std::memory_order_relaxed);
    }
};

// Carries the end of playback from the player's callback to the code that waits for it or reports
// it. The engine pointer has to be set before playback starts, otherwise no results are collected.
struct EndFlag : VLSynthListener {
    std::atomic<bool> finished{false};
    VLAudioEngine* engine = nullptr;
    // Read at the end on the audio thread, as the score game does: copied
    // into room reserved before playback, so nothing is allocated there.
    std::vector<NoteResult> results;
    void playbackFinished() override
    {
        if (engine) {
            const std::vector<NoteResult>& r = engine->readEvaluationResults();
            // Copies no more than the reserved capacity, so assign cannot reallocate. With room
            // for 3 results and 5 available, the first 3 are kept. The caller therefore has to
            // reserve one place per expected note beforehand.
            results.assign(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(std::min(r.size(), results.capacity())));
        }
        // Set last, after the copy, so a thread that sees finished as true can also read the
        // completed results.
        finished.store(true);
    }
    void loopWrapped() override {}
};

// The evaluator judges only while a listener takes its verdicts.
struct QuietVerdicts : TGX_EvaluationListener {
    void noteStarted(int, int) override {}
    void onsetResult(int, int) override {}
    void pitchResult(double, int, bool) override {}
    void timingResult(int, double, double) override {}
};

// The evaluator takes MIDI notes; the synthesizer's notes count from C0 = 0.
int evaluatorPitch(int scorePitch)
{
    // Score pitch 57 becomes MIDI note 69, which is A4. Zero and below become 0 without the shift,
    // since 0 marks a rest and must not turn into note 12.
    return scorePitch > 0 ? scorePitch + 12 : 0;
}

void addInstruments(VLSynthPlayer* player)
{
    // The count passed to addHarmonics has to match the length of this array.
    static const int levels[5] = {76, 64, 58, 52, 46};
    for (int i = 0; i < kInstruments; ++i) {
        auto* osc = new VLInstOsc();
        osc->addHarmonics(5, levels);
        osc->setDetune(1.5);
        osc->setRelease(8000);
        player->addInstrument(osc);
    }
}

// The lesson through the offline driver; the notes of instrument 0 are the
// expected notes.
int runOffline(const std::vector<VLMessage>& events, double tempo, const std::string& takeIn,
               const std::string& out, const std::string& takePath)
{
    // Unlike the live modes, this builds its own engine around the shared player, and
    // runOfflineEngine drives it from the input file.
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    addInstruments(player);
    VLAudioEngine engine(player);
    EndFlag end;
    end.engine = &engine;
    QuietVerdicts verdicts;
    player->setListener(&end);
    player->setTempo(tempo);
    player->setEvents(events);
    // Counts only the notes of instrument 0. Events for instruments 0, 1, 0 get ids 0 and 1, so
    // "note 1" in the output is the third event.
    int id = 0;
    for (const VLMessage& m : events)
        if (m.instrument == 0)
            engine.addExpectedNote(2, id++, evaluatorPitch(m.pitch), m.beat, m.lengthBeats,
                                   static_cast<float>(tempo));
    // The grid is built from the expected notes, so it comes after the last of them is added.
    engine.buildEvaluationGrid();
    // id now equals the number of expected notes. The room has to exist before play(), because
    // playbackFinished copies only what fits.
    end.results.reserve(static_cast<size_t>(id));
    engine.setEvaluationListener(&verdicts);
    engine.seekTo(0.0);
    engine.prepareRecording();
    player->setRenderEnabled(true);
    player->play();
    VLOfflineOptions options;
    options.inputPath = takeIn;
    options.outputPath = out;
    options.extraFrames = 0;
    const VLOfflineResult r = runOfflineEngine(engine, options);
    if (!r.ok) {
        std::fprintf(stderr, "vl-live: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("vl-live: %lld frames processed, playback %s\n", static_cast<long long>(r.frames),
                end.finished.load() ? "finished" : "did not finish");
    for (const NoteResult& n : end.results)
        std::printf("note %d hit %d deviation %.3f\n", n.noteId, n.hit ? 1 : 0, n.onsetDeviation);
    // Written after the result lines, so these are printed even when the take cannot be saved.
    if (!takePath.empty() && !engine.saveRecording(takePath)) {
        std::fprintf(stderr, "vl-live: cannot write the take to %s\n", takePath.c_str());
        return 1;
    }
    return end.finished.load() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        usage();
        return 1;
    }
    const std::string mode = argv[1];
    double seconds = 5.0;
    float gain = 1.0f;
    // In beats per second, so the default of 2 is 120 beats a minute.
    double tempo = 2.0;
    bool replay = false;
    std::string csv, takePath;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Fetches the value of the current option and moves i past it, so the loop does not read
        // it as an argument of its own. It ends the program when the value is missing, as a lambda
        // cannot return from main.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vl-live: %s needs a value\n", a.c_str());
                std::exit(1);
            }
            return argv[++i];
        };
        // atof gives 0 for text that is not a number; for the seconds and the tempo the range
        // check after the loop then refuses it.
        if (a == "--seconds")
            seconds = std::atof(next());
        else if (a == "--gain")
            gain = static_cast<float>(std::atof(next()));
        else if (a == "--tempo")
            tempo = std::atof(next());
        else if (a == "--record")
            takePath = next();
        else if (a == "--replay")
            replay = true;
        else if (a == "--trace")
            VLAudioLog::shared().start(stderr);
        else if ((mode == "play" || mode == "offline") && a[0] != '-')
            files.push_back(a);
        else {
            usage();
            return 1;
        }
    }
    if (!files.empty())
        csv = files[0];
    // The ranges are written as negated "inside" tests so that NaN is refused as well. play takes
    // exactly one file; offline takes three, in the order events, input take, output.
    if ((mode != "monitor" && mode != "tuner" && mode != "midi" && mode != "play" && mode != "offline") ||
        (mode == "play" && files.size() != 1) || (mode == "offline" && files.size() != 3) || !(seconds > 0 && seconds < 86400) || !(tempo >= 0.1 && tempo <= 32)) {
        usage();
        return 1;
    }
    std::vector<VLMessage> events;
    if ((mode == "play" || mode == "offline") && !parseEvents(csv, events))
        return 1;
    // Leaves before the shared engine instance is requested below, since runOffline has an engine
    // of its own.
    if (mode == "offline")
        return runOffline(events, tempo, files[1], files[2], takePath);

    // Instruments are set up before the stream runs.
    VLSynthPlayer* player = VLSynthPlayer::getInstance();
    addInstruments(player);
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    player->setRenderEnabled(true);
    // The gain is zero outside monitor mode, so --gain has an effect only there.
    engine->setMonitorGain(mode == "monitor" ? gain : 0.0f);
    PitchPrinter pitches;
    EndFlag end;
    QuietVerdicts verdicts;
    // The listener is in place before detection is switched on, so the first pitch already has
    // somewhere to go.
    if (mode == "tuner") {
        engine->setPitchListener(&pitches);
        engine->setPitchDetection(true);
    }
    if (mode == "play") {
        end.engine = engine;
        player->setListener(&end);
        player->setTempo(tempo);
        player->setEvents(events);
        int id = 0;
        for (const VLMessage& m : events)
            if (m.instrument == 0)
                engine->addExpectedNote(2, id++, evaluatorPitch(m.pitch), m.beat, m.lengthBeats,
                                        static_cast<float>(tempo));
        // As in runOffline, the notes come first and the grid after them; the seek to beat 0 and
        // the recording setup follow, all before resume() below.
        engine->buildEvaluationGrid();
        engine->setEvaluationListener(&verdicts);
        engine->seekTo(0.0);
        engine->prepareRecording();
    }
    if (mode == "midi") {
        MidiInputClient* midi = MidiInputClient::getInstance();
        // A missing MIDI input is only reported, and the run goes on for the requested time.
        if (midi->isOpen()) {
            midi->setListener(engine);
            for (const std::string& name : midi->portNames())
                std::printf("MIDI port: %s\n", name.c_str());
        } else {
            std::printf("vl-live: no MIDI input; running without it\n");
        }
    }

    engine->resume();
    // Whether there is a device shows only after resume(). The separate status 2 lets a script
    // tell a machine without audio from a failed run.
    if (!engine->streamRunning()) {
        std::printf("vl-live: no audio device\n");
        VLAudioLog::shared().stop();
        return 2;
    }
    std::printf("vl-live: %s running\n", mode.c_str());
    // Makes the line appear at once when the output goes to a pipe or a file, where it would
    // otherwise wait in the buffer.
    std::fflush(stdout);

    // A steady clock keeps the time limits right when the system time is changed during a run.
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    if (mode == "play") {
        player->play();
        // Allows two seconds beyond the end of the score, so a playback that never reports its end
        // cannot hang the program. An end time of 10 gives a limit of 12 seconds.
        const double limit = player->endTime() + 2.0;
        while (!end.finished.load() && elapsed() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (replay) {
            engine->setReplayRecording(true);
            // Cleared before play(), otherwise the flag left by the first pass would end the
            // second wait at once. From here on the flag, and with it the exit status, speaks for
            // the replay.
            end.finished.store(false);
            engine->seekTo(0.0);
            player->play();
            // elapsed() still counts from the first pass, hence the doubled limit: with a limit of
            // 12 the replay has to end within 24 seconds of the start.
            while (!end.finished.load() && elapsed() < 2 * limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            engine->setReplayRecording(false);
        }
    } else {
        // Holds the detection count at the last printed line. Several detections within one 100 ms
        // step give a single line with the latest pitch, and none gives no line.
        int printed = 0;
        while (elapsed() < seconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (mode == "tuner" && pitches.count.load() != printed) {
                printed = pitches.count.load();
                const double p = pitches.latest.load();
                if (std::isfinite(p))
                    std::printf("pitch %.2f\n", p);
                else
                    std::printf("pitch -\n");
            } else if (mode == "monitor") {
                std::printf("level %.3f\n", engine->inputMeter());
            }
            std::fflush(stdout);
        }
    }
    // The stream is stopped before the results and the recording are read below. The block count
    // is fetched before that stop.
    engine->pause();
    const long long blocks = engine->blocksProcessed();
    engine->stopStream();
    std::printf("vl-live: %lld blocks processed\n", blocks);
    int status = 0;
    if (mode == "play") {
        std::printf("vl-live: playback %s\n", end.finished.load() ? "finished" : "did not finish");
        for (const NoteResult& n : end.results)
            std::printf("note %d hit %d deviation %.3f\n", n.noteId, n.hit ? 1 : 0, n.onsetDeviation);
        if (!end.finished.load())
            status = 1;
        // The take is saved even when playback did not finish, so a partial recording is kept
        // although the status is already 1. In monitor, tuner and midi mode --record has no
        // effect.
        if (!takePath.empty()) {
            if (engine->saveRecording(takePath)) {
                std::printf("vl-live: take of %d samples written to %s\n",
                            engine->recordingBuffer()->getRecordedLength(), takePath.c_str());
            } else {
                std::fprintf(stderr, "vl-live: cannot write the take to %s\n", takePath.c_str());
                status = 1;
            }
        }
    }
    VLAudioLog::shared().stop();
    return status;
}
