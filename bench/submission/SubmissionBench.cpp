// The score game's frames while it submits a five-minute assessed take: the
// scene on the headless host draws a frame every 1/60 s (as the window's
// frame clock asks for them), and between frames the application's main
// loop runs (GLib's default main context, as the window's loop runs it),
// which hands the background work's completions to the main thread
// (engine2d::runOnMainContext). At the end of the take the scene submits
// (SCRLScene::submitResults, as its tick does), and the frames go on until
// the results, with the recording Opus-encoded and in base64, reach the
// game listener from the main loop. One iteration is one submission.
//
// Counters:
//   longest_gap_ms   the longest time between the starts of two frames from
//                    the frame before the submission to the post; at 60
//                    frames a second the gap is 16.7 ms when nothing holds
//                    the main thread up (goal: under 50)
//   idle_gap_ms      the same over as many frames with no submission, run
//                    just after: what the machine's load alone does to the
//                    frames (a loaded machine wakes the thread late)
//   frame_ms, idle_frame_ms  the longest frame (drawing and the engine's
//                    timers) during the submission and in the idle run: the
//                    headless host draws in software, which makes every
//                    frame slow
//   submit_call_ms   the longest time the submission's own call took on the
//                    main thread (inside its frame)
//   post_turn_ms     the longest turn of the main loop in which the results
//                    were posted (the completion's own time on the main
//                    thread)
//   to_post_ms       the time from the submission to the post
//   frames           frames drawn meanwhile (per submission)

#include "SCRLScene.h"

#include "ScoreBenchStage.h"

#include "SCRLNavigator.h"
#include "VLAudioEngine.h"
#include "VLGameListener.h"

#include "CCDirector.h"
#include "layers_scenes/CCScene.h"

#include <benchmark/benchmark.h>

#include <glib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace engine2d;

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

const char* scorebench::Stage::program()
{
    return "submission_bench";
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr double kTakeSeconds = 300.0;
constexpr auto kFrame = std::chrono::microseconds(16667);

class PostListener : public VLGameListener {
public:
    void gameExited() override {}
    void gameExitedWithPost(std::string, std::string body) override
    {
        ++posts;
        postedAt = Clock::now();
        bodyBytes = body.size();
    }
    int posts = 0;
    Clock::time_point postedAt{};
    size_t bodyBytes = 0;
};

// The submission prints the whole parameter string (megabytes with the
// recording): kept off the benchmark's report.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct FrameRun {
    double longestGapMs = 0.0;
    double longestFrameMs = 0.0;
    double postTurnMs = 0.0;  // the turn of the main loop in which done() came to hold
    int frames = 0;
};

gboolean raiseFlag(gpointer flag)
{
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

// One turn of the application's main loop, as g_main_context_iteration
// makes it when it may wait: it waits for a source to be due, then
// dispatches what is due. Returns the time the dispatch took (the wait left
// out).
double turnOfMainLoop(GMainContext* context)
{
    g_main_context_acquire(context);
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(8);
    gint timeout = -1;
    gint count = 0;
    while ((count = g_main_context_query(context, priority, &timeout, fds.data(), static_cast<gint>(fds.size()))) >
           static_cast<gint>(fds.size()))
        fds.resize(static_cast<size_t>(count));
    g_poll(fds.data(), static_cast<guint>(count), timeout);
    const Clock::time_point start = Clock::now();
    if (g_main_context_check(context, priority, fds.data(), count))
        g_main_context_dispatch(context);
    const double ms = msSince(start);
    g_main_context_release(context);
    return ms;
}

// The application's main loop until `until`, as the window runs it between
// frames: it waits for whatever is due first (the next frame, or a
// completion a worker handed over) and dispatches it at once. `turnMs` gets
// the time the main thread spent in the turn in which done() came to hold.
template <typename Done>
void runMainLoopUntil(Clock::time_point until, Done done, double& turnMs)
{
    GMainContext* context = g_main_context_default();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    bool due = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<long>(wait.count(), 0)));
    g_source_set_callback(timer, &raiseFlag, &due, nullptr);
    g_source_attach(timer, context);
    do {
        const bool doneBefore = done();
        const double ms = turnOfMainLoop(context);
        if (!doneBefore && done())
            turnMs = ms;
    } while (!due);
    g_source_destroy(timer);
    g_source_unref(timer);
}

// Frames on a 60 Hz clock, the main loop run between them, until done()
// (checked after each frame, so the frame after a change made by the main
// loop counts too) or maxFrames; beforeFrame(n) runs at the start of frame
// n, inside it.
template <typename Before, typename Done>
FrameRun runFrames(int maxFrames, Before beforeFrame, Done done)
{
    CCDirector* director = CCDirector::sharedDirector();
    FrameRun run;
    Clock::time_point next = Clock::now();
    Clock::time_point lastStart{};
    for (int frame = 0; frame < maxFrames; ++frame) {
        runMainLoopUntil(next, done, run.postTurnMs);
        const Clock::time_point start = Clock::now();
        if (frame > 0)
            run.longestGapMs = std::max(run.longestGapMs, std::chrono::duration<double, std::milli>(start - lastStart).count());
        lastStart = start;
        beforeFrame(frame);
        director->mainLoop();  // the frame: the engine's timers, the scenes' ticks, drawing
        run.longestFrameMs = std::max(run.longestFrameMs, msSince(start));
        ++run.frames;
        if (done())
            break;
        next = std::max(next + kFrame, Clock::now());
    }
    return run;
}

// A guitar-like take written into the engine's recording buffer, block by
// block as the audio thread writes it.
void recordTake(VLAudioEngine& engine)
{
    RecordingBuffer& buffer = *engine.recordingBuffer();
    const int length = static_cast<int>(kTakeSeconds * kRate);
    buffer.prepare(length);
    std::vector<float> block(512);
    for (int at = 0; at < length; at += 512) {
        for (int i = 0; i < 512; ++i) {
            const double t = static_cast<double>(at + i) / kRate;
            const double note = t - std::floor(t * 2.0) / 2.0;
            block[static_cast<size_t>(i)] = static_cast<float>(
                0.3 * std::exp(-4.0 * note) * std::sin(2.0 * M_PI * (110.0 + 55.0 * std::fmod(std::floor(t * 2.0), 5.0)) * t));
        }
        buffer.write(at, std::min(512, length - at), block.data());
    }
}

void BM_SubmitFiveMinuteTake(benchmark::State& state)
{
    if (!scorebench::Stage::get().ok()) {
        state.SkipWithError("no headless GL");
        return;
    }
    // No lesson site: the game-stop report fails at once.
    setenv("VLONE_LESSON_SITE_ROOT", "", 1);
    setenv("VLONE_PREVIEW_SITE_ROOT", "", 1);
    VLAudioEngine* engine = VLAudioEngine::getInstance();
    auto* scene = new SCRLScene();
    // A lesson of 600 one-beat notes, the five minutes at 120 beats a minute.
    std::unique_ptr<ScoreLayout> layout = scorebench::makeScore(12, 5, 10, false);
    std::vector<NoteResult> results;
    for (const LayoutNote* note : layout->notes)
        results.push_back({note->id, note->id % 3 != 0, 0.0});
    scene->layout = layout.release();
    scene->navigator->setLayout(scene->layout);
    scene->loading = false;
    scene->viewReady = true;
    scene->mode = 0;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vl-submission-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    scene->gameInfo.scorePath = (dir / "lesson.xml").string();
    PostListener listener;
    scene->setGameListener(&listener);
    CCDirector* director = CCDirector::sharedDirector();
    director->runWithScene(scene->gameScene);
    director->mainLoop();

    double longestGap = 0.0, idleGap = 0.0, frameMs = 0.0, idleFrameMs = 0.0, postTurn = 0.0, longestCall = 0.0,
           toPost = 0.0;
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        recordTake(*engine);
        scene->results = results;
        const int postsBefore = listener.posts;
        state.ResumeTiming();

        QuietStdout quiet;
        Clock::time_point submitted{};
        const FrameRun during = runFrames(
            60 * 120,
            [&](int frame) {
                if (frame != 1)
                    return;
                submitted = Clock::now();
                scene->submitResults();
                longestCall = std::max(longestCall,
                                       std::chrono::duration<double, std::milli>(Clock::now() - submitted).count());
            },
            [&] { return listener.posts != postsBefore; });
        if (listener.posts == postsBefore) {
            state.SkipWithError("no post within two minutes");
            break;
        }
        toPost += std::chrono::duration<double, std::milli>(listener.postedAt - submitted).count();
        longestGap = std::max(longestGap, during.longestGapMs);
        frameMs = std::max(frameMs, during.longestFrameMs);
        postTurn = std::max(postTurn, during.postTurnMs);
        frames += during.frames;
        state.PauseTiming();
        const FrameRun idle = runFrames(during.frames, [](int) {}, [] { return false; });
        idleGap = std::max(idleGap, idle.longestGapMs);
        idleFrameMs = std::max(idleFrameMs, idle.longestFrameMs);
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["idle_gap_ms"] = idleGap;
    state.counters["frame_ms"] = frameMs;
    state.counters["idle_frame_ms"] = idleFrameMs;
    state.counters["post_turn_ms"] = postTurn;
    state.counters["submit_call_ms"] = longestCall;
    state.counters["to_post_ms"] = toPost / iterations;
    state.counters["frames"] = static_cast<double>(frames) / iterations;
    state.counters["body_kB"] = static_cast<double>(listener.bodyBytes) / 1000.0;
    if (listener.bodyBytes < 1000000)
        state.SkipWithError("the recording is missing from the post");
    if (std::filesystem::exists(dir / "lesson.xml.opus"))
        state.SkipWithError("the recording file was left behind");
    std::filesystem::remove_all(dir);
    scene->setGameListener(nullptr);
    director->runWithScene(CCScene::create());
    director->mainLoop();
}
BENCHMARK(BM_SubmitFiveMinuteTake)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
