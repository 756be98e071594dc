// The score game's frames while it submits a five-minute assessed take: the
// scene on the headless host draws a frame every 1/60 s (as the window's
// frame clock asks for them); at the end of the take the scene submits
// (SCRLScene::submitResults, as its tick does), and the frames go on until
// the results, with the recording Opus-encoded and in base64, reach the
// game listener. One iteration is one submission.
//
// Counters:
//   longest_gap_ms   the longest time between the starts of two frames from
//                    the frame before the submission to the post; at 60
//                    frames a second the gap is 16.7 ms when nothing holds
//                    the main thread up (goal: under 50)
//   idle_gap_ms      the same over as many frames with no submission, run
//                    just before: what the machine's load alone does to the
//                    frames (a loaded machine wakes the thread late)
//   frame_ms, idle_frame_ms  the longest frame (drawing, the engine's
//                    timers and the scenes' completions) during the
//                    submission and in the idle run: the headless host draws
//                    in software, which makes every frame slow
//   submit_call_ms   the longest time the submission's own call took on the
//                    main thread (inside its frame)
//   post_frame_ms    the longest frame in which the results were posted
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

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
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
        bodyBytes = body.size();
    }
    int posts = 0;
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

struct FrameRun {
    double longestGapMs = 0.0;
    double longestFrameMs = 0.0;
    double lastFrameMs = 0.0;  // the frame done() ended the run after
    int frames = 0;
};

// Frames on a 60 Hz clock until done() (checked after each frame) or
// maxFrames; beforeFrame(n) runs at the start of frame n, inside it.
template <typename Before, typename Done>
FrameRun runFrames(int maxFrames, Before beforeFrame, Done done)
{
    CCDirector* director = CCDirector::sharedDirector();
    FrameRun run;
    Clock::time_point next = Clock::now();
    Clock::time_point lastStart{};
    for (int frame = 0; frame < maxFrames; ++frame) {
        std::this_thread::sleep_until(next);
        const Clock::time_point start = Clock::now();
        if (frame > 0)
            run.longestGapMs = std::max(run.longestGapMs, std::chrono::duration<double, std::milli>(start - lastStart).count());
        lastStart = start;
        beforeFrame(frame);
        director->mainLoop();  // the frame, with the scenes' completions
        run.lastFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        run.longestFrameMs = std::max(run.longestFrameMs, run.lastFrameMs);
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

    double longestGap = 0.0, idleGap = 0.0, frameMs = 0.0, idleFrameMs = 0.0, postFrame = 0.0, longestCall = 0.0,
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
        toPost += std::chrono::duration<double, std::milli>(Clock::now() - submitted).count();
        if (listener.posts == postsBefore) {
            state.SkipWithError("no post within two minutes");
            break;
        }
        longestGap = std::max(longestGap, during.longestGapMs);
        frameMs = std::max(frameMs, during.longestFrameMs);
        postFrame = std::max(postFrame, during.lastFrameMs);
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
    state.counters["post_frame_ms"] = postFrame;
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
