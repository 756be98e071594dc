// Shared helpers of the node tests: a fixture that owns the director for
// the test, and a node that logs its lifecycle calls and runs hooks inside
// them.
#pragma once

#include "EngineTestSupport.h"

#include "CCDirector.h"
#include "CCScheduler.h"
#include "base_nodes/CCNode.h"

#include <functional>
#include <string>
#include <vector>

namespace engine2d::test {

using Log = std::vector<std::string>;

// A node that appends "<call>:<name>" to a log and runs an optional hook
// inside each lifecycle call, before the node's own work.
class ProbeNode : public CCNode {
public:
    ProbeNode(Log* log, std::string name) : m_log(log), m_name(std::move(name)) {}

    // Autoreleased.
    static ProbeNode* create(Log* log, const std::string& name)
    {
        auto* node = new ProbeNode(log, name);
        node->init();
        node->autorelease();
        return node;
    }

    void onEnter() override
    {
        record("enter", onEnterHook);
        CCNode::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        record("entered", onEnterDoneHook);
        CCNode::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        record("exiting", onExitStartHook);
        CCNode::onExitTransitionDidStart();
    }
    void onExit() override
    {
        record("exit", onExitHook);
        CCNode::onExit();
    }
    void cleanup() override
    {
        record("cleanup", cleanupHook);
        CCNode::cleanup();
    }
    void draw() override { record("draw", drawHook); }

    void tick(float dt)
    {
        ticks.push_back(dt);
    }
    void update(float dt) override
    {
        updates.push_back(dt);
        CCNode::update(dt);
    }

    bool transformDirty() const { return m_bTransformDirty; }
    const std::string& name() const { return m_name; }

    std::function<void(ProbeNode*)> onEnterHook, onEnterDoneHook, onExitStartHook, onExitHook, cleanupHook,
        drawHook;
    std::vector<float> ticks;
    std::vector<float> updates;

private:
    void record(const char* call, const std::function<void(ProbeNode*)>& hook)
    {
        m_log->push_back(std::string(call) + ":" + m_name);
        if (hook) {
            hook(this);
        }
    }

    Log* m_log;
    std::string m_name;
};

// Creates the director for the test and destroys it afterwards, so every
// test starts from a fresh scheduler and action manager.
class NodeTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        director = CCDirector::sharedDirector();
        director->setWinSize(CCSize(480.0f, 320.0f));
    }
    void TearDown() override
    {
        director->release();
        EngineTest::TearDown();
    }

    // One frame of scheduled work (actions first, then updates and timers).
    void frame(float dt) { director->getScheduler()->update(dt); }

    CCDirector* director = nullptr;
    Log log;
};

} // namespace engine2d::test
