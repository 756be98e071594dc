// What one frame of a scene transition costs in a 1024 x 768 window on the
// headless host (Mesa's software rasteriser, so the figures are an upper
// bound of what a GPU needs): the director's scheduler update, the drawing
// of both scenes through the transition and the GL finish. A plain frame of
// one scene is the baseline. Only the frames while a transition runs are
// timed; starting a new one (which for the cross-fade takes its two
// pictures) is not. The "frame share %" counter is the frame's time as a
// share of a 1/60 s frame.
#include "CCDirector.h"
#include "cocoa/CCAutoreleasePool.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "layers_scenes/CCTransition.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCHeadlessHost.h"
#include "platform/linux/EAGLView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace engine2d;

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

// The host, a GL view and the director running in a 1024 x 768 window.
class Stage {
public:
    static Stage& get()
    {
        static Stage stage;
        return stage;
    }
    bool ok() const { return m_ok; }
    CCHeadlessHost& host() { return m_host; }

private:
    Stage()
    {
        std::string error;
        if (!m_host.create(1024, 768, &error)) {
            std::fprintf(stderr, "engine2d_transitions: no headless GL: %s\n", error.c_str());
            return;
        }
        CCDirectorCaller::setHost(&m_host);
        m_view = std::make_unique<EAGLView>(&m_host, 1024, 768);
        m_host.setView(m_view.get());
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        CCEGLView::sharedOpenGLView()->setDesignResolutionSize(1024.f, 768.f, kResolutionShowAll);
        director->setProjection(kCCDirectorProjection2D);
        director->setAnimationInterval(kFrameSeconds);
        director->runWithScene(scene(ccc4(200, 40, 40, 255)));
        CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
        m_ok = m_host.tick();
    }
    CCHeadlessHost m_host;
    std::unique_ptr<EAGLView> m_view;
    bool m_ok = false;

public:
    // A scene of a full-window colour layer with a smaller layer on it.
    static CCScene* scene(const ccColor4B& colour)
    {
        CCScene* s = CCScene::create();
        s->addChild(CCLayerColor::create(colour));
        CCLayerColor* inner = CCLayerColor::create(ccc4(colour.b, colour.r, colour.g, 255), 300.f, 200.f);
        inner->setPosition(CCPoint(100.f, 100.f));
        s->addChild(inner);
        return s;
    }
};

// Times frames while transitions made by `make` (1 s each) run one after
// the other; with no `make` it times frames of a plain scene.
void runFrames(benchmark::State& state, const std::function<CCTransitionScene*(CCScene*)>& make)
{
    Stage& stage = Stage::get();
    if (!stage.ok()) {
        state.SkipWithError("no headless GL");
        return;
    }
    CCDirector* director = CCDirector::sharedDirector();
    CCHeadlessHost& host = stage.host();
    CCTransitionScene* running = nullptr;
    bool blue = true;
    double seconds = 0.0;
    for (auto _ : state) {
        if (make && director->getRunningScene() != running) {
            state.PauseTiming();
            // A new transition to a scene of the other colour; its first
            // two frames switch to it and take its pictures.
            CCScene* in = Stage::scene(blue ? ccc4(40, 40, 200, 255) : ccc4(200, 40, 40, 255));
            blue = !blue;
            if (running) {
                running->release();
            }
            running = make(in);
            running->retain(); // held so that its address is not reused while compared
            director->replaceScene(running);
            host.tick();
            host.tick();
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        host.tick();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (running) {
        running->release();
    }
    state.counters["frame share %"] =
        benchmark::Counter(100.0 * seconds / kFrameSeconds / static_cast<double>(state.iterations()));
}

} // namespace

BENCHMARK_CAPTURE(runFrames, PlainScene, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runFrames, CrossFade,
                  [](CCScene* in) -> CCTransitionScene* { return CCTransitionCrossFade::create(1.f, in); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runFrames, TurnOffTiles,
                  [](CCScene* in) -> CCTransitionScene* { return CCTransitionTurnOffTiles::create(1.f, in); })
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
