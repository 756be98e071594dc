// Instant actions on real nodes, run through the action manager: visibility,
// removal, placement and the call-function actions; the flips on targets
// that are not sprites (on sprites, which need GL, they are in gl/).
#include "ActionTestSupport.h"

#include "base_nodes/CCNodeRGBA.h"
#include "script_support/CCScriptSupport.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <ostream>
#include <thread>
#include <typeinfo>

namespace engine2d::test {
namespace {

// Records the script engine calls of the call-function actions. Copies of a
// handler get the handler plus 100.
struct ScriptCalls {
    std::vector<std::pair<CCCallFunc*, CCNode*>> events;
    std::vector<int> dropped;
    // Holds the handlers that were passed in, not the new ones returned for the copies.
    std::vector<int> copied;
};

// Three hooks record what they are given: dropping a handler, copying one and the call-function
// event. The others are stubs with neutral results, there because the interface needs them.
class CallFuncScriptEngine : public CCScriptEngine {
public:
    explicit CallFuncScriptEngine(ScriptCalls* calls) : m_calls(calls) {}
    int scriptType() override { return 1; }
    void dropScriptObject(CCObject*) override {}
    void dropScriptHandler(int nHandler) override { m_calls->dropped.push_back(nHandler); }
    int copyScriptHandler(int nHandler) override
    {
        m_calls->copied.push_back(nHandler);
        // The offset tells a copy's handler from its source: 5 becomes 105, and both can then be
        // found in the list of dropped handlers.
        return nHandler + 100;
    }
    int sendNodeEvent(CCNode*, int) override { return 0; }
    int sendNotificationEvent(CCNotificationCenter*, const char*) override { return 0; }
    int sendCallFuncEvent(CCCallFunc* pAction, CCNode* pTarget) override
    {
        m_calls->events.emplace_back(pAction, pTarget);
        return 0;
    }
    int sendScheduleEvent(int, float, CCNode*) override { return 0; }
    int sendLayerTouchesEvent(CCLayer*, int, CCSet*) override { return 0; }
    int sendLayerTouchEvent(CCLayer*, int, CCTouch*) override { return 0; }
    int sendLayerKeypadEvent(CCLayer*, int) override { return 0; }
    int sendAccelerometerEvent(CCLayer*, CCAcceleration*) override { return 0; }
    bool offerAssertMessage(const char*) override { return false; }

private:
    // Not owned. The test reads its results from this object, so it has to exist for as long as
    // the engine may be called.
    ScriptCalls* m_calls;
};

struct VisibilityCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture. They cast their result
    // because a lambda returning CCShow* would not convert to this type.
    CCFiniteTimeAction* (*make)();
    bool visibleBefore;
    bool visibleAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const VisibilityCase& c, std::ostream* os)
{
    *os << c.name;
}

// Both starting states are listed for each action, since show and hide must also leave a node
// alone that is already as they want it.
const VisibilityCase kVisibilityCases[] = {
    {"show a hidden node", [] { return static_cast<CCFiniteTimeAction*>(CCShow::create()); }, false, true},
    {"show a visible node", [] { return static_cast<CCFiniteTimeAction*>(CCShow::create()); }, true, true},
    {"hide a visible node", [] { return static_cast<CCFiniteTimeAction*>(CCHide::create()); }, true, false},
    {"hide a hidden node", [] { return static_cast<CCFiniteTimeAction*>(CCHide::create()); }, false, false},
    {"toggle a visible node", [] { return static_cast<CCFiniteTimeAction*>(CCToggleVisibility::create()); }, true,
     false},
    {"toggle a hidden node", [] { return static_cast<CCFiniteTimeAction*>(CCToggleVisibility::create()); }, false,
     true},
    {"toggle twice in a sequence",
     [] {
         return static_cast<CCFiniteTimeAction*>(
             CCSequence::create(CCToggleVisibility::create(), CCToggleVisibility::create(), nullptr));
     },
     true, true},
};

class VisibilityTest : public NodeTest, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(VisibilityTest, ActsInTheFirstStepAndIsDone)
{
    const VisibilityCase& c = GetParam();
    CCNode* node = CCNode::create();
    // The node has to be running, or runAction would register the action paused and the frames
    // would not step it.
    node->onEnter();
    node->setVisible(c.visibleBefore);
    node->runAction(c.make());
    EXPECT_EQ(node->isVisible(), c.visibleBefore) << "nothing happens before the first step";
    frame(0.1f);
    // The toggle sequence lasts the float epsilon: one more frame ends it.
    frame(0.1f);
    EXPECT_EQ(node->isVisible(), c.visibleAfter) << c.name;
    EXPECT_EQ(node->numberOfRunningActions(), 0u) << c.name;
    node->onExit();
}

// Test names may hold only letters, digits and underscores, so "show a hidden node" becomes
// "show_a_hidden_node". Two case names must not become equal through this, as duplicate test names
// are rejected.
INSTANTIATE_TEST_SUITE_P(Cases, VisibilityTest, ::testing::ValuesIn(kVisibilityCases),
                         [](const ::testing::TestParamInfo<VisibilityCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can have, hence the cast.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(NodeTest, InstantActionIsDoneAfterOneStep)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    node->setVisible(false);
    CCShow* show = CCShow::create();
    node->runAction(show);
    // An instant action reports done even before it has run. It still takes effect because the
    // manager steps an action first and asks whether it is done afterwards.
    EXPECT_TRUE(show->isDone()) << "done at once";
    frame(0.1f);
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->numberOfRunningActions(), 0u) << "dropped after its one step";
    EXPECT_EQ(show->getTarget(), nullptr) << "stopped";
    node->onExit();
}

TEST_F(NodeTest, ToggleRunTwiceLeavesTheVisibilityAsItWas)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    for (bool before : {true, false}) {
        node->setVisible(before);
        node->runAction(CCToggleVisibility::create());
        // The frame between the two toggles lets the first one finish and be dropped before the
        // second is added.
        frame(0.1f);
        node->runAction(CCToggleVisibility::create());
        frame(0.1f);
        EXPECT_EQ(node->isVisible(), before);
    }
    node->onExit();
}

TEST_F(NodeTest, StepCallsUpdateWithExactlyOne)
{
    Log log;
    RecordingInstant* action = RecordingInstant::create(&log, "i");
    action->startWithTarget(CCNode::create());
    // Zero, negative, huge and ordinary time steps must all lead to the same update, since an
    // instant action has no use for elapsed time.
    for (float dt : {0.0f, -3.0f, 1e9f, 1.0f / 60.0f}) {
        action->step(dt);
    }
    // The start is logged with "obj" because the target is a plain CCNode and not a named
    // ProbeNode.
    EXPECT_EQ(log, (Log{"i.start@obj", "i.update 1", "i.update 1", "i.update 1", "i.update 1"}));
    EXPECT_EQ(action->getDuration(), 0.0f);
}

struct RemoveCase {
    const char* name;
    bool cleanup;
};

class RemoveSelfTest : public NodeTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveSelfTest, RemovesTheNodeFromItsParent)
{
    const bool cleanup = GetParam().cleanup;
    Log log;
    CCNode* parent = CCNode::create();
    ProbeNode* child = ProbeNode::create(&log, "child");
    child->retain(); // kept by the test past its removal
    parent->addChild(child);
    // Entering the parent after the child was added makes the child run too, which its update and
    // its actions need.
    parent->onEnter();
    // The scheduled update and the long action are registered in two places. Clean-up has to end
    // both, so the test watches them separately.
    child->scheduleUpdate();
    Log actions;
    // Duration 10 is far more than the frames run here, so this action can't end by itself and
    // disappears only through clean-up.
    child->runAction(RecordingAction::create(&actions, "other", 10));
    child->runAction(CCRemoveSelf::create(cleanup));

    frame(0.1f);
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "cleanup:child"), cleanup ? 1 : 0);
    // Without clean-up the other action stays registered (paused, as the
    // node left the running tree); with it the action is gone.
    EXPECT_EQ(child->numberOfRunningActions(), cleanup ? 0u : 1u);

    // Back in a running tree, an uncleaned node goes on with its action.
    const size_t updatesBefore = child->updates.size();
    parent->addChild(child);
    frame(0.1f);
    // Compares with the count taken before the node was added again, so updates from the first
    // frame don't count.
    EXPECT_EQ(child->updates.size() > updatesBefore, !cleanup) << "scheduled update";
    // The first step of an interval action counts as no elapsed time. The next frame adds 0.1 of
    // 10 seconds, which is the 0.01 looked for; it can appear only if the action outlived the
    // removal.
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "other.update 0.01") > 0, !cleanup);

    parent->onExit();
    // Leaving the tree only pauses actions and updates. Clean-up unregisters those of the child
    // that was kept, before the logs they write to go out of scope.
    parent->cleanup();
    child->release();
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveSelfTest,
                         ::testing::Values(RemoveCase{"with", true}, RemoveCase{"without", false}),
                         [](const ::testing::TestParamInfo<RemoveCase>& info) {
                             return std::string(info.param.name) + "_cleanup";
                         });

TEST_F(NodeTest, RemoveSelfWithoutAParentDoesNothing)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    // The node was never added to a parent, so there is nothing to remove it from; the action
    // still has to end normally.
    node->runAction(CCRemoveSelf::create());
    frame(0.1f);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    node->onExit();
}

TEST_F(NodeTest, PlaceMovesTheNode)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    node->setPosition(CCPoint(5, 5));
    CCPlace* place = CCPlace::create(CCPoint(30, -12.5f));
    // This is the position stored in the action, readable before the action has touched the node.
    EXPECT_TRUE(place->getPosition().equals(CCPoint(30, -12.5f)));
    node->runAction(place);
    frame(0.1f);
    EXPECT_TRUE(node->getPosition().equals(CCPoint(30, -12.5f)));
    node->onExit();
}

TEST_F(NodeTest, NodeActionsOnATargetThatIsNoNodeChangeNothing)
{
    // The action protocol takes any engine object as its target.
    SharedCount destroyed;
    // Tracked raises the counter when it is destroyed, so the test can tell that no action
    // released a target it doesn't own.
    Tracked* object = Tracked::create(destroyed);
    Receiver* receiver = Receiver::create();
    CCActionManager* manager = director->getActionManager();
    CCFiniteTimeAction* actions[] = {
        CCShow::create(),
        CCHide::create(),
        CCToggleVisibility::create(),
        CCRemoveSelf::create(true),
        CCPlace::create(CCPoint(1, 2)),
        CCCallFuncN::create(receiver, callfuncN_selector(Receiver::withNode)),
        CCCallFuncND::create(receiver, callfuncND_selector(Receiver::withNodeAndData), receiver),
    };
    for (CCFiniteTimeAction* action : actions) {
        // Added through the manager directly, as runAction belongs to nodes. The last argument
        // adds the target unpaused.
        manager->addAction(action, object, false);
    }
    frame(0.1f);
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(object), 0u) << "every action ran and ended";
    EXPECT_EQ(destroyed, 0);
    // The callbacks are still called when the target is not a node; the missing node reaches them
    // as null, which a callback has to expect.
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"node", "node+data"}));
    EXPECT_EQ(receiver->nodes, (std::vector<CCNode*>{nullptr, nullptr})) << "no node to hand over";
}

TEST_F(NodeTest, FlipsLeaveTargetsThatAreNotSpritesUnchanged)
{
    SharedCount destroyed;
    Tracked* object = Tracked::create(destroyed);
    CCNodeRGBA* node = CCNodeRGBA::create();
    node->setPosition(CCPoint(3, 4));
    node->setContentSize(CCSize(5, 6));
    CCActionManager* manager = director->getActionManager();
    // Each target gets both flips with both flag values, so neither setting may have a side effect
    // on it.
    for (CCObject* target : {static_cast<CCObject*>(node), static_cast<CCObject*>(object)}) {
        for (CCFiniteTimeAction* action : std::initializer_list<CCFiniteTimeAction*>{
                 CCFlipX::create(true), CCFlipY::create(true), CCFlipX::create(false), CCFlipY::create(false)}) {
            manager->addAction(action, target, false);
        }
    }
    // Inside a sequence too, which updates them itself.
    manager->addAction(CCSequence::createWithTwoActions(CCFlipX::create(true), CCFlipY::create(true)), node, false);
    // Two frames are needed because of the sequence: its first step is at progress 0, and only the
    // second takes it past its tiny duration.
    frame(0.1f);
    frame(0.1f);
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(node), 0u) << "every action ran and ended";
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(object), 0u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(node->getPosition().equals(CCPoint(3, 4)));
    EXPECT_TRUE(node->getContentSize().equals(CCSize(5, 6)));
    EXPECT_TRUE(node->isVisible());
    // Opacity is a byte type, which a failure message could print as a character; the cast makes
    // it a number.
    EXPECT_EQ(int(node->getOpacity()), 255);
}

TEST_F(NodeTest, FlipsStoreTheirFlagAndReverseToTheOpposite)
{
    const bool kFlags[] = {false, true};
    for (bool flag : kFlags) {
        CCFlipX* x = CCFlipX::create(flag);
        CCFlipY* y = CCFlipY::create(flag);
        EXPECT_EQ(x->getFlipX(), flag);
        EXPECT_EQ(y->getFlipY(), flag);
        // reverse() returns the flip's own class here, so the flag can be read without a cast.
        EXPECT_EQ(x->reverse()->getFlipX(), !flag);
        EXPECT_EQ(y->reverse()->getFlipY(), !flag);
        EXPECT_EQ(x->reverse()->reverse()->getFlipX(), flag) << "the reverse of the reverse";
        EXPECT_EQ(x->getDuration(), 0.0f);
        EXPECT_TRUE(x->isDone());
    }
}

TEST_F(NodeTest, CallFuncActionsCallTheirSelectorWithTheirArguments)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    Receiver* receiver = Receiver::create();
    int data = 7;
    SharedCount destroyed;
    Tracked* object = Tracked::create(destroyed);

    node->runAction(CCSequence::create(CCCallFunc::create(receiver, callfunc_selector(Receiver::plain)),
                                       CCCallFuncN::create(receiver, callfuncN_selector(Receiver::withNode)),
                                       CCCallFuncND::create(receiver,
                                                            callfuncND_selector(Receiver::withNodeAndData), &data),
                                       CCCallFuncO::create(receiver, callfuncO_selector(Receiver::withObject), object),
                                       nullptr));
    // The nested sequences of instant actions last the float epsilon: the
    // first frame reaches the first two, the second the rest.
    frame(0.1f);
    // The sequence nests in pairs, as (((plain, node), node+data), object). At progress 0 only the
    // innermost pair is reached; the next frame brings progress 1 and runs the other two.
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"plain", "node"}));
    frame(0.1f);
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"plain", "node", "node+data", "object"}));
    // The node appears twice, once from the call with a node and once from the call with node and
    // data.
    EXPECT_EQ(receiver->nodes, (std::vector<CCNode*>{node, node}));
    EXPECT_EQ(receiver->datas, (std::vector<void*>{&data}));
    EXPECT_EQ(receiver->objects, (std::vector<CCObject*>{object}));
    frame(0.1f);
    EXPECT_EQ(receiver->calls.size(), 4u) << "each called once";
    node->onExit();
}

TEST_F(NodeTest, CallFuncActionsKeepTheirTargetAndObjectAlive)
{
    SharedCount destroyed;
    auto* receiver = new Receiver(destroyed);
    auto* object = new Tracked(destroyed);
    CCCallFuncO* action = CCCallFuncO::create(receiver, callfuncO_selector(Receiver::withObject), object);
    // With this extra reference the test decides when the action may go, apart from the
    // autorelease still pending from create.
    action->retain();
    EXPECT_EQ(action->getTargetCallback(), receiver);
    EXPECT_EQ(action->getObject(), object);
    // The test gives up its own references, so the receiver and the object now live only through
    // the action.
    receiver->release();
    object->release();
    EXPECT_EQ(destroyed, 0) << "held by the action";
    action->release();
    // After the release above, the action still has its autorelease pending. Draining the pool at
    // the end of the frame destroys it, and with it both objects, which makes the count 2.
    endOfFrame();
    EXPECT_EQ(destroyed, 2) << "released with the action";

    // A new selector target is retained before the old one is released.
    destroyed = 0;
    auto* first = new Receiver(destroyed);
    CCCallFunc* call = CCCallFunc::create(first, callfunc_selector(Receiver::plain));
    first->release();
    // The action holds the last reference to this object. Releasing the old target before
    // retaining the new one would destroy it here, although both are the same.
    call->setTargetCallback(first);
    EXPECT_EQ(destroyed, 0) << "the same target again";
    // Null is a valid new target: it only releases the old one, which brings the count to 1.
    call->setTargetCallback(nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(NodeTest, CallFuncWithNothingToCallDoesNothing)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    Receiver* receiver = Receiver::create();
    CCFiniteTimeAction* actions[] = {
        CCCallFunc::create(nullptr, nullptr),
        CCCallFunc::create(receiver, nullptr),
        // A selector without an object to call it on is skipped.
        CCCallFunc::create(nullptr, callfunc_selector(Receiver::plain)),
        CCCallFuncN::create(nullptr, callfuncN_selector(Receiver::withNode)),
        CCCallFuncND::create(nullptr, callfuncND_selector(Receiver::withNodeAndData), nullptr),
        CCCallFuncO::create(nullptr, callfuncO_selector(Receiver::withObject), nullptr),
        // Script handlers without a script engine are skipped.
        CCCallFunc::create(5),
        CCCallFuncN::create(6),
    };
    for (CCFiniteTimeAction* action : actions) {
        // Having nothing to call is no reason for the factories to fail; they still return an
        // action that can run and end.
        ASSERT_NE(action, nullptr);
        node->runAction(action);
    }
    frame(0.1f);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    EXPECT_TRUE(receiver->calls.empty());

    // Copies of a handler without a script engine have none.
    auto* copy = static_cast<CCCallFunc*>(CCCallFunc::create(5)->copy());
    // The handler 5 can't be duplicated without an engine, so the copy has 0, meaning no handler,
    // and does not share the original's.
    EXPECT_EQ(copy->getScriptHandler(), 0);
    copy->release();
    node->onExit();
}

TEST_F(NodeTest, CallFuncScriptHandlersGoToTheInstalledScriptEngine)
{
    ScriptCalls script;
    // The test keeps no pointer to the engine and reads what happened from the script object
    // instead.
    CCScriptEngineManager::sharedManager()->setScriptEngine(new CallFuncScriptEngine(&script));
    CCNode* node = CCNode::create();
    node->onEnter();
    Receiver* receiver = Receiver::create();

    CCCallFunc* call = CCCallFunc::create(5);
    CCCallFuncN* callN = CCCallFuncN::create(6);
    // The other two forms never call a script handler.
    CCCallFuncO* callO = CCCallFuncO::create(receiver, callfuncO_selector(Receiver::withObject), nullptr);
    // As in the longer sequence above, the first frame runs the first two actions and the second
    // frame the third.
    node->runAction(CCSequence::create(call, callN, callO, nullptr));
    frame(0.1f);
    frame(0.1f);
    // Stops the test if the count is wrong, as the next lines index into the list.
    ASSERT_EQ(script.events.size(), 2u);
    // The plain form passes no node to the script even though it ran on one; the form with a node
    // passes its target.
    EXPECT_EQ(script.events[0], std::make_pair(static_cast<CCCallFunc*>(call), static_cast<CCNode*>(nullptr)));
    EXPECT_EQ(script.events[1], std::make_pair(static_cast<CCCallFunc*>(callN), node));
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"object"}));

    // A copy gets a handler of its own; 0 and negative handlers are not
    // copied.
    auto* copy = static_cast<CCCallFunc*>(call->copy());
    EXPECT_EQ(copy->getScriptHandler(), 105);
    auto* copyOfNegative = static_cast<CCCallFunc*>(CCCallFunc::create(-2)->copy());
    // The handler -2 is not offered to the engine for copying, so the copy ends up with 0.
    EXPECT_EQ(copyOfNegative->getScriptHandler(), 0);
    EXPECT_EQ(script.copied, (std::vector<int>{5}));

    // Each action drops its own handler when it goes.
    copy->release();
    copyOfNegative->release();
    // Only the first copy had a handler to drop. The second had 0, and releasing it must not reach
    // the engine.
    EXPECT_EQ(script.dropped, (std::vector<int>{105}));
    node->onExit();
    node->cleanup();
    // Draining the pool lets go of the autoreleased originals, whose handlers 5, 6 and -2 are then
    // dropped. So a negative handler is dropped although it is never copied.
    endOfFrame();
    // Sorted because the order in which the actions are destroyed is not part of what is tested.
    std::sort(script.dropped.begin(), script.dropped.end());
    EXPECT_EQ(script.dropped, (std::vector<int>{-2, 5, 6, 105}));
}

TEST_F(NodeTest, CallFuncTypeIdsAreEqualAndStable)
{
    Receiver* receiver = Receiver::create();
    // The expected id is the hash of the base class's run-time name, computed as a long to match
    // the getter's result.
    const long expected = static_cast<long>(getHashCodeByString(typeid(CCCallFunc).name()));
    CCCallFuncN* n = CCCallFuncN::create(receiver, callfuncN_selector(Receiver::withNode));
    CCCallFuncND* nd = CCCallFuncND::create(receiver, callfuncND_selector(Receiver::withNodeAndData), nullptr);
    CCCallFuncO* o = CCCallFuncO::create(receiver, callfuncO_selector(Receiver::withObject), nullptr);
    // The id is read through the TypeInfo interface, so the calls go through the virtual function
    // and not a class's own version chosen at compile time.
    TypeInfo* infos[] = {n, nd, o};
    for (TypeInfo* info : infos) {
        EXPECT_EQ(info->getClassTypeInfo(), expected);
        EXPECT_EQ(info->getClassTypeInfo(), expected) << "the same on every call";
    }
    // Shows that the two names hash differently; otherwise the checks above could not tell the
    // shared id from a class's own.
    EXPECT_NE(expected, static_cast<long>(getHashCodeByString(typeid(CCCallFuncN).name())))
        << "the family's id, not the class's own";
}

TEST_F(NodeTest, CallFuncTypeIdIsTheSameFromManyThreads)
{
    Receiver* receiver = Receiver::create();
    // The actions are made before the threads start, so the threads share them for reading the id
    // and do not touch reference counts or the autorelease pool.
    CCCallFuncO* o = CCCallFuncO::create(receiver, callfuncO_selector(Receiver::withObject), nullptr);
    CCCallFuncN* n = CCCallFuncN::create(receiver, callfuncN_selector(Receiver::withNode));
    const long expected = static_cast<long>(getHashCodeByString(typeid(CCCallFunc).name()));
    // The threads count mismatches here, and the check itself is made on the main thread once they
    // have ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs.
        threads.emplace_back([&, i] {
            // Even threads ask the action with a node and odd ones the action with an object, four
            // each. The casts give both branches one type, which the conditional operator needs.
            TypeInfo* info = i % 2 ? static_cast<TypeInfo*>(o) : static_cast<TypeInfo*>(n);
            if (info->getClassTypeInfo() != expected) {
                ++wrong;
            }
        });
    }
    for (std::thread& t : threads) {
        // Each thread must be joined before the counter is read, and before the vector goes:
        // destroying a thread that is still joinable ends the program.
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace engine2d::test
