// The score display's per-tick work, reported beside its time as
// "tick_percent": the share of the score game's 10 ms tick it takes.
//
// - BM_NavigatorUpdate: SCRLNavigator::update on a 2000-note score (40
//   pages of 5 systems of 10 notes), the playback time moving on by a
//   hundredth of a beat per call.
// - BM_PresentationFrame: one frame of the presentation layer (result
//   boxes, widgets, level bar, icons and the dynamic layer's cursor,
//   brackets and marks) with 1000 result boxes and 8 mark rows of 1000
//   green and 1000 red columns, drawn on the headless host.

#include "SCRLNavigator.h"
#include "SCRLPresentationLayer.h"

#include "LayoutNote.h"
#include "LayoutPage.h"
#include "LayoutSystem.h"
#include "ScoreLayout.h"

#include "CCDirector.h"
#include "JexBorderPanel.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "math/kmGLStack.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"
#include "shaders/ccGL.h"

#include "ScoreBenchStage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

using namespace engine2d;

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}


namespace {

using scorebench::Stage;
constexpr int kWidth = scorebench::kWidth;
constexpr int kHeight = scorebench::kHeight;

std::unique_ptr<ScoreLayout> makeScore(int pages, int systems, int notesPerSystem)
{
    return scorebench::makeScore(pages, systems, notesPerSystem, true);
}

// The measured loop's wall time per call as a percentage of a 10 ms tick.
void reportTickPercent(benchmark::State& state, std::chrono::steady_clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double perCall = state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0.0;
    state.counters["tick_percent"] = perCall / 0.010 * 100.0;
}

void BM_NavigatorUpdate(benchmark::State& state)
{
    if (!Stage::get().ok()) {
        state.SkipWithError("no headless GL");
        return;
    }
    std::unique_ptr<ScoreLayout> layout = makeScore(40, 5, 10);
    CCNode* view = CCNode::create();
    view->retain();
    view->setContentSize(CCSize(kWidth, kHeight));
    {
        SCRLNavigator navigator(view);
        navigator.setLayout(layout.get());
        navigator.init({});
        navigator.seek(0);
        const double end = layout->length();
        double t = 0.0;
        const auto started = std::chrono::steady_clock::now();
        for (auto _ : state) {
            navigator.update(t);
            t += 0.01;
            if (t > end) {
                t = 0.0;
                navigator.seek(0);
            }
        }
        reportTickPercent(state, std::chrono::steady_clock::now() - started);
        benchmark::DoNotOptimize(navigator.getCursorRect());
    }
    view->release();
}
BENCHMARK(BM_NavigatorUpdate)->UseRealTime();

void BM_PresentationFrame(benchmark::State& state)
{
    if (!Stage::get().ok()) {
        state.SkipWithError("no headless GL");
        return;
    }
    std::unique_ptr<ScoreLayout> layout = makeScore(20, 5, 10);
    ScoreTrackSet tracks;
    tracks.tracks.resize(1);
    for (const LayoutNote* note : layout->notes) {
        ScoreEvent event;
        event.id = note->id;
        event.start = note->start;
        event.result = 1 + note->id % 2;
        tracks.tracks[0].events.push_back(event);
    }
    auto* layer = new SCRLPresentationLayer(CCSize(kWidth, kHeight));
    layer->init();
    std::printf("\n");
    JexBorderPanel root;
    layer->setRootPanel(&root);
    layer->setLayout(layout.get());
    layer->setTracks(tracks);
    layer->setInputLevel(0.5f);
    layer->setPlaying(true);
    layer->setCursor(1, 100, 200, 0);
    layer->syncMarkCursor();
    for (int row = 0; row < 8; ++row) {
        layer->addMarkRow(row, 50.0f + 40.0f * static_cast<float>(row), 20.0f);
    }
    // Each verdict adds at most 20 columns: step the cursor 20 points a time.
    for (int x = 21; x <= 2001; x += 20) {
        layer->setCursor(x, 100, 200, 0);
        for (int row = 0; row < 8; ++row) {
            layer->markProgress(row, x <= 1001);
        }
    }
    layer->setCursor(500, 100, 200, 0);
    layer->setLoopStartMarker(100, 600, 500, 0);
    layer->setLoopEndMarker(900, 600, 500, 0);
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        layer->visit();
        glFinish();
    }
    reportTickPercent(state, std::chrono::steady_clock::now() - started);
    layer->setRootPanel(nullptr);
    layer->release();
}
BENCHMARK(BM_PresentationFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

const char* scorebench::Stage::program()
{
    return "score_display";
}
