// The node's script hooks: with a script engine installed when the node is
// built, the lifecycle sends its node events and the update its schedule
// event; handlers are dropped when replaced or when the node goes. Without
// an engine nothing is sent.
#include "NodeTestSupport.h"

#include "script_support/CCScriptSupport.h"

#include <utility>

namespace engine2d::test {
namespace {

// Filled by the engine but owned by the test, so the records can still be read whatever happens to
// the engine object.
struct ScriptLog {
    std::vector<std::pair<const CCNode*, int>> nodeEvents;
    std::vector<int> droppedHandlers;
    std::vector<std::pair<int, float>> scheduleEvents;
};

class RecordingScriptEngine : public CCScriptEngine {
public:
    // The log is borrowed and must outlive the engine. The tests declare it before they install
    // the engine and remove the engine before they return.
    explicit RecordingScriptEngine(ScriptLog* log) : m_log(log) {}
    int scriptType() override { return 1; }
    void dropScriptObject(CCObject*) override {}
    void dropScriptHandler(int nHandler) override { m_log->droppedHandlers.push_back(nHandler); }
    // Hands back the same number, so the handlers in the log are the ones the test registered.
    int copyScriptHandler(int nHandler) override { return nHandler; }
    int sendNodeEvent(CCNode* pNode, int nEvent) override
    {
        m_log->nodeEvents.emplace_back(pNode, nEvent);
        return 0;
    }
    int sendNotificationEvent(CCNotificationCenter*, const char*) override { return 0; }
    int sendCallFuncEvent(CCCallFunc*, CCNode*) override { return 0; }
    int sendScheduleEvent(int nHandler, float fElapsed, CCNode*) override
    {
        m_log->scheduleEvents.emplace_back(nHandler, fElapsed);
        return 0;
    }
    int sendLayerTouchesEvent(CCLayer*, int, CCSet*) override { return 0; }
    int sendLayerTouchEvent(CCLayer*, int, CCTouch*) override { return 0; }
    int sendLayerKeypadEvent(CCLayer*, int) override { return 0; }
    int sendAccelerometerEvent(CCLayer*, CCAcceleration*) override { return 0; }
    bool offerAssertMessage(const char*) override { return false; }

private:
    ScriptLog* m_log;
};

TEST_F(NodeTest, LifecycleSendsTheNodeEventsInOrder)
{
    ScriptLog script;
    // Installed before the nodes are created, because a node takes its engine when it is built.
    // The engine is handed to the manager, and the test never deletes it.
    CCScriptEngineManager::sharedManager()->setScriptEngine(new RecordingScriptEngine(&script));
    CCNode* parent = CCNode::create();
    CCNode* child = CCNode::create();
    parent->addChild(child);

    parent->onEnter();
    parent->onEnterTransitionDidFinish();
    parent->onExitTransitionDidStart();
    parent->onExit();
    parent->cleanup();
    using E = std::pair<const CCNode*, int>;
    // Enter, enter-finished and cleanup events come from the parent first, but the two exit events
    // come from the child first: a parent sends its own only after its children have been through
    // theirs.
    EXPECT_EQ(script.nodeEvents,
              (std::vector<E>{{parent, kScriptNodeEventEnter}, {child, kScriptNodeEventEnter},
                              {parent, kScriptNodeEventEnterTransitionDidFinish},
                              {child, kScriptNodeEventEnterTransitionDidFinish},
                              {child, kScriptNodeEventExitTransitionDidStart},
                              {parent, kScriptNodeEventExitTransitionDidStart}, {child, kScriptNodeEventExit},
                              {parent, kScriptNodeEventExit}, {parent, kScriptNodeEventCleanup},
                              {child, kScriptNodeEventCleanup}}));
    // The manager is shared by the whole process, so an engine left behind would be picked up by
    // nodes of later tests, with a pointer to a log that is gone.
    CCScriptEngineManager::sharedManager()->removeScriptEngine();
}

TEST_F(NodeTest, ScriptHandlersAreDroppedWhenReplacedOrWhenTheNodeGoes)
{
    ScriptLog script;
    CCScriptEngineManager::sharedManager()->setScriptEngine(new RecordingScriptEngine(&script));
    auto* node = new CCNode();
    node->registerScriptHandler(11);
    // The first registration had nothing to replace; this one drops handler 11 before 12 takes its
    // place.
    node->registerScriptHandler(12);
    EXPECT_EQ(script.droppedHandlers, (std::vector<int>{11}));
    EXPECT_EQ(node->getScriptHandler(), 12);

    // The node must be running, since a scheduled update stays paused until the enter.
    node->onEnter();
    node->scheduleUpdateWithPriorityScript(21, 0);
    frame(0.5f);
    EXPECT_EQ(script.scheduleEvents, (std::vector<std::pair<int, float>>{{21, 0.5f}}));
    // Ends the update and gives up its handler: 21 is dropped and the stored number goes back to
    // 0. Handler 12 for the node events is not touched.
    node->unscheduleUpdate();
    EXPECT_EQ(node->getUpdateScriptHandler(), 0);
    EXPECT_EQ(script.droppedHandlers, (std::vector<int>{11, 21}));
    node->onExit();

    // Releases the only reference, so the destructor runs here and drops the remaining handler 12.
    // The engine has to be installed still, or the drop would not be recorded.
    node->release();
    EXPECT_EQ(script.droppedHandlers, (std::vector<int>{11, 21, 12}));
    CCScriptEngineManager::sharedManager()->removeScriptEngine();
}

TEST_F(NodeTest, WithoutAScriptEngineNothingIsSent)
{
    ScriptLog script;
    CCNode* node = CCNode::create();
    // Installed after the node was built: the node keeps "no engine".
    CCScriptEngineManager::sharedManager()->setScriptEngine(new RecordingScriptEngine(&script));
    node->onEnter();
    node->onExit();
    node->cleanup();
    EXPECT_TRUE(script.nodeEvents.empty());
    CCScriptEngineManager::sharedManager()->removeScriptEngine();
}

} // namespace
} // namespace engine2d::test
