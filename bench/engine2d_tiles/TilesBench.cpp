// What one update of each tile effect costs on a 16 x 12 tiled grid (192
// tiles), the grid of the scene transitions: the effect computes and stores
// every tile's quad. Only the update is timed; the grid lives on the
// headless host's GL context. The "frame share" counter is the update's
// time as a share of a 1/60 s frame.
#include "CCDirector.h"
#include "actions/CCActionTiledGrid.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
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

// The host and a GL view in the director of a 1024 x 768 window.
class Stage {
public:
    // Built on the first call and shared by all the effects, so the GL context is set up once.
    // Callers must check ok() before using it.
    static Stage& get()
    {
        static Stage stage;
        return stage;
    }
    bool ok() const { return m_ok; }

private:
    Stage()
    {
        std::string error;
        if (!m_host.create(1024, 768, &error)) {
            std::fprintf(stderr, "engine2d_tiles: no headless GL: %s\n", error.c_str());
            return;
        }
        CCDirectorCaller::setHost(&m_host);
        m_view = std::make_unique<EAGLView>(&m_host, 1024, 768);
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        director->setProjection(kCCDirectorProjection2D);
        m_host.makeCurrent();
        // Opens the pool that the first runEffect pops; each run then leaves a new one behind for
        // the next.
        CCPoolManager::sharedPoolManager()->push();
        m_ok = true;
    }
    // Declared before m_view so that it is destroyed after it, since the view was given a pointer
    // to this host.
    CCHeadlessHost m_host;
    std::unique_ptr<EAGLView> m_view;
    bool m_ok = false;
};

// On the 1024 x 768 window this gives tiles of 64 x 64 pixels.
const CCSize kGrid(16, 12);

// Starts the action that make returns on a bare node, then times its updates. The benchmark
// library may call this several times per effect, so each call makes its own action and node.
void runEffect(benchmark::State& state, const std::function<CCTiledGrid3DAction*()>& make)
{
    if (!Stage::get().ok()) {
        state.SkipWithError("no headless GL");
        return;
    }
    CCTiledGrid3DAction* action = make();
    // Keeps the action alive until the release below, whatever the autorelease pool does.
    action->retain();
    CCNode* node = new CCNode();
    node->init();
    // The node has no grid of its own here; starting the action is what should supply it, hence
    // the check that follows.
    action->startWithTarget(node);
    if (!node->getGrid()) {
        state.SkipWithError("no grid");
        return;
    }
    float t = 0.0f;
    double seconds = 0.0;
    for (auto _ : state) {
        // Steps through scattered times instead of a smooth run: 0.37, 0.74, then 1.11 wraps to
        // 0.11, then 0.48. The value stays above 0 and at most 1.
        t += 0.37f;
        if (t > 1.0f) {
            t -= 1.0f;
        }
        const auto start = std::chrono::steady_clock::now();
        action->update(t);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The mean update time as a percentage of a frame: 16.7 microseconds per update gives 0.1. The
    // library's own time column also covers the stepping of t and the clock reads.
    state.counters["frame share %"] = benchmark::Counter(
        100.0 * seconds / kFrameSeconds / static_cast<double>(state.iterations()));
    action->stop();
    action->release();
    node->release();
    // Drains what this run autoreleased and opens an empty pool, so objects do not pile up from
    // one run to the next.
    CCPoolManager::sharedPoolManager()->pop();
    CCPoolManager::sharedPoolManager()->push();
}

} // namespace

BENCHMARK_CAPTURE(runEffect, ShakyTiles3D, [] { return CCShakyTiles3D::create(1, kGrid, 5, true); });
BENCHMARK_CAPTURE(runEffect, ShatteredTiles3D, [] { return CCShatteredTiles3D::create(1, kGrid, 5, true); });
BENCHMARK_CAPTURE(runEffect, ShuffleTiles, [] { return CCShuffleTiles::create(1, kGrid, 3); });
BENCHMARK_CAPTURE(runEffect, FadeOutTRTiles, [] { return CCFadeOutTRTiles::create(1, kGrid); });
BENCHMARK_CAPTURE(runEffect, FadeOutBLTiles, [] { return CCFadeOutBLTiles::create(1, kGrid); });
BENCHMARK_CAPTURE(runEffect, FadeOutUpTiles, [] { return CCFadeOutUpTiles::create(1, kGrid); });
BENCHMARK_CAPTURE(runEffect, FadeOutDownTiles, [] { return CCFadeOutDownTiles::create(1, kGrid); });
BENCHMARK_CAPTURE(runEffect, TurnOffTiles, [] { return CCTurnOffTiles::create(1, kGrid); });
BENCHMARK_CAPTURE(runEffect, WavesTiles3D, [] { return CCWavesTiles3D::create(1, kGrid, 4, 120); });
BENCHMARK_CAPTURE(runEffect, JumpTiles3D, [] { return CCJumpTiles3D::create(1, kGrid, 2, 30); });
// The split effects take a plain count instead of kGrid. The 12 and 16 repeat its height and
// width, so they must be changed by hand along with it.
BENCHMARK_CAPTURE(runEffect, SplitRows, [] { return CCSplitRows::create(1, 12); });
BENCHMARK_CAPTURE(runEffect, SplitCols, [] { return CCSplitCols::create(1, 16); });

BENCHMARK_MAIN();
