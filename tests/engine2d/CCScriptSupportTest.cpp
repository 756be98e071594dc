/*
 * Covers the link between engine objects and an optional script engine. A recording engine is
 * installed in the shared manager, and the tests then destroy objects, offer assert messages or
 * swap engines and look at what it was told. The manager owns the installed engine and deletes it,
 * so counters that must outlive it are shared with the test.
 */
#include "EngineTestSupport.h"

#include <vector>

namespace engine2d::test {
namespace {

// A script engine that records what the engine tells it.
class RecordingEngine : public CCScriptEngine {
public:
    // The type decides which destroyed objects are reported, and assertAnswer is what the engine
    // replies to an assert message.
    RecordingEngine(int type, SharedCount deleted, bool assertAnswer = false)
        : m_type(type), m_deleted(deleted), m_assertAnswer(assertAnswer)
    {
    }
    ~RecordingEngine() override { ++m_deleted; }

    int scriptType() override { return m_type; }
    // Called while the object is being destroyed, so the stored pointer is good for comparing
    // addresses but must not be followed later.
    void dropScriptObject(CCObject* pObject) override { dropped.push_back(pObject); }
    void dropScriptHandler(int) override {}
    int copyScriptHandler(int nHandler) override { return nHandler; }
    int sendNodeEvent(CCNode*, int) override { return 0; }
    int sendNotificationEvent(CCNotificationCenter*, const char*) override { return 0; }
    int sendCallFuncEvent(CCCallFunc*, CCNode*) override { return 0; }
    int sendScheduleEvent(int, float, CCNode*) override { return 0; }
    int sendLayerTouchesEvent(CCLayer*, int, CCSet*) override { return 0; }
    int sendLayerTouchEvent(CCLayer*, int, CCTouch*) override { return 0; }
    int sendLayerKeypadEvent(CCLayer*, int) override { return 0; }
    int sendAccelerometerEvent(CCLayer*, CCAcceleration*) override { return 0; }
    bool offerAssertMessage(const char*) override { return m_assertAnswer; }

    std::vector<const CCObject*> dropped;

private:
    int m_type;
    SharedCount m_deleted;  // shared with the test: the fixture's tear-down may delete it
    bool m_assertAnswer;
};

using CCScriptSupportTest = EngineTest;

TEST_F(CCScriptSupportTest, NoEngineIsInstalledByDefault)
{
    EXPECT_EQ(CCScriptEngineManager::sharedManager()->getScriptEngine(), nullptr);
    EXPECT_FALSE(cc_assert_script_compatible("x"));
    delete new CCObject(); // destruction with no engine must not call anything
}

TEST_F(CCScriptSupportTest, DestructionHookFollowsScriptIdAndType)
{
    struct Case {
        int type;
        int scriptId;
        bool dropped;
    };
    // An object is reported if it has a non-zero script id, whatever the type, or if the type is
    // the one that tracks all objects. Type 1 with id 0 shows that having a typed engine is not
    // enough.
    const Case cases[] = {
        {kScriptTypeNone, 0, false},
        {kScriptTypeNone, 5, true},
        {1, 0, false},
        {kScriptTypeTracksAllObjects, 0, true},
    };
    for (const Case& c : cases) {
        SharedCount deleted;
        RecordingEngine* engine = new RecordingEngine(c.type, deleted);
        CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        CCObject* o = new CCObject();
        o->m_nScriptID = c.scriptId;
        o->release();
        EXPECT_EQ(engine->dropped.size(), c.dropped ? 1u : 0u)
            << "type " << c.type << ", script id " << c.scriptId;
        // The size check above does not stop the test on failure, so the emptiness test keeps
        // dropped[0] from reading an empty vector.
        if (c.dropped && !engine->dropped.empty()) {
            EXPECT_EQ(engine->dropped[0], o);
        }
        // This deletes the engine, so dropped has to be read before it. It also leaves the manager
        // empty for the next case.
        CCScriptEngineManager::sharedManager()->removeScriptEngine();
        EXPECT_EQ(deleted, 1);
    }
}

TEST_F(CCScriptSupportTest, ManagerOwnsItsEngine)
{
    SharedCount deletedA;
    SharedCount deletedB;
    CCScriptEngineManager* manager = CCScriptEngineManager::sharedManager();
    RecordingEngine* a = new RecordingEngine(0, deletedA, true);
    manager->setScriptEngine(a);
    // Deleting the old engine without comparing first would destroy the one being installed.
    manager->setScriptEngine(a);
    EXPECT_EQ(deletedA, 0) << "installing the installed engine again keeps it";
    // The true comes from the engine's own answer, so it shows which engine is asked. After the
    // swap the new engine answers false.
    EXPECT_TRUE(cc_assert_script_compatible("message"));
    manager->setScriptEngine(new RecordingEngine(0, deletedB));
    EXPECT_EQ(deletedA, 1) << "a new engine replaces and deletes the old one";
    EXPECT_FALSE(cc_assert_script_compatible("message"));
    CCScriptEngineManager::purgeSharedManager();
    EXPECT_EQ(deletedB, 1) << "purging the manager deletes its engine";
    // Asking for the manager after the purge works again and gives one without an engine.
    EXPECT_EQ(CCScriptEngineManager::sharedManager()->getScriptEngine(), nullptr);
}

} // namespace
} // namespace engine2d::test
