// What the engine's actions cost per frame: the action manager steps 10,000
// running nodes, each running a sequence of two interval actions that slide
// the node out and back. Only the manager's update is timed; restarting the
// sequences when they end and draining the autorelease pool are not.
#include "CCDirector.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionManager.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace engine2d;

constexpr float kFrame = 1.0f / 60.0f;

// Moves its node by a fixed offset over its duration: the work of a
// relative move, per update.
class Slide : public CCActionInterval {
public:
    static Slide* create(float duration, const CCPoint& by)
    {
        auto* slide = new Slide();
        slide->initWithDuration(duration);
        slide->m_by = by;
        slide->autorelease();
        return slide;
    }
    void startWithTarget(CCObject* pTarget) override
    {
        CCActionInterval::startWithTarget(pTarget);
        m_node = static_cast<CCNode*>(pTarget);
        m_from = m_node->getPosition();
    }
    void update(float t) override { m_node->setPosition(m_from + m_by * t); }

private:
    CCNode* m_node = nullptr;
    CCPoint m_from;
    CCPoint m_by;
};

void runSequences(const std::vector<CCNode*>& nodes)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        const float step = static_cast<float>(i % 7 + 1);
        nodes[i]->runAction(CCSequence::createWithTwoActions(Slide::create(0.5f, CCPoint(step, -step)),
                                                             Slide::create(0.5f, CCPoint(-step, step))));
    }
}

void BM_StepSequencesOfTwoIntervalActions(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    CCPoolManager::sharedPoolManager()->push();
    CCDirector* director = CCDirector::sharedDirector();
    CCActionManager* manager = director->getActionManager();

    std::vector<CCNode*> nodes;
    nodes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        CCNode* node = CCNode::create();
        node->retain();
        node->setPosition(CCPoint(static_cast<float>(i % 100), static_cast<float>(i / 100)));
        node->onEnter();
        nodes.push_back(node);
    }
    runSequences(nodes);
    CCPoolManager::sharedPoolManager()->pop();

    double total = 0.0;
    double worst = 0.0;
    double ending = 0.0; // the frames on which every sequence ends
    double endingFrames = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        manager->update(kFrame);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        total += seconds;
        worst = std::max(worst, seconds);

        // All sequences started together, so they end together.
        if (nodes[0]->numberOfRunningActions() == 0) {
            ending += seconds;
            endingFrames += 1.0;
            runSequences(nodes);
            CCPoolManager::sharedPoolManager()->pop();
        }
    }

    const double frames = static_cast<double>(state.iterations());
    state.counters["nodes"] = static_cast<double>(count);
    state.counters["frame_percent"] = 100.0 * total / frames / kFrame;
    state.counters["worst_frame_percent"] = 100.0 * worst / kFrame;
    if (endingFrames > 0.0) {
        state.counters["ending_frame_percent"] = 100.0 * ending / endingFrames / kFrame;
    }
    benchmark::DoNotOptimize(nodes[0]->getPosition());

    for (CCNode* node : nodes) {
        node->onExit();
        node->cleanup();
        node->release();
    }
    director->release();
    CCPoolManager::purgePoolManager();
}
BENCHMARK(BM_StepSequencesOfTwoIntervalActions)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
