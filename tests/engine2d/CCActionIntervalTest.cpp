// Interval actions and composition, driven through the action manager with
// a manual frame delta: what each composite does to its inner actions, frame
// by frame.
#include "ActionTestSupport.h"

#include "cocoa/CCArray.h"

#include <algorithm>
#include <functional>
#include <ostream>

namespace engine2d::test {
namespace {

// One row of the parameterised test below. The expected log covers the whole run, so an extra,
// missing or reordered inner call fails the row, as does a wrong progress value.
struct IntervalCase {
    // Also becomes the generated test name once other characters are turned into underscores, so
    // two rows must not differ in punctuation or spaces alone.
    const char* name;
    // The action that node A runs; B is a second node for targeted actions.
    std::function<CCAction*(Log* log, CCNode* b)> make;
    // Frame deltas in seconds. The first one adds no elapsed time, because an interval action's
    // first step only sets its clock to 0; a row's progress is the sum of the later values divided
    // by the duration.
    std::vector<float> frames;
    // The log: inner actions' entries, and after each frame "=running" or
    // "=done" (whether A still runs an action).
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// IntervalCase. Without it, a failing row would be printed as raw bytes instead of its name.
void PrintTo(const IntervalCase& c, std::ostream* os)
{
    *os << c.name;
}

// Makes an inner action that writes its start, update and stop calls to the log under the given
// name. The log must outlive the action, since entries are still added when the action is stopped.
RecordingAction* rec(Log* log, const char* name, float duration)
{
    return RecordingAction::create(log, name, duration);
}

// The instant counterpart of rec. In the rows below, a sequence that passes it logs a start, a
// single update with 1 and a stop.
RecordingInstant* instant(Log* log, const char* name)
{
    return RecordingInstant::create(log, name);
}

// Numbers after "update" are the inner action's own progress, not the composite's. In the 1 s and
// 3 s sequence, 2 s of 4 s is 0.5 overall; the split is at 0.25, so b gets (0.5 - 0.25) / 0.75 =
// 0.3333.
const IntervalCase kIntervalCases[] = {
    {"zero duration: updated with 0, then with 1 and done",
     [](Log* log, CCNode*) { return rec(log, "a", 0.0f); },
     {0.5f, 0.001f},
     {"a.start@A", "a.update 0", "=running", "a.update 1", "a.stop", "=done"}},

    {"sequence of 1 s and 3 s",
     [](Log* log, CCNode*) { return CCSequence::createWithTwoActions(rec(log, "a", 1), rec(log, "b", 3)); },
     {0.1f, 2.0f, 2.0f},
     {"a.start@A", "a.update 0", "=running",                                   // progress 0
      "a.update 1", "a.stop", "b.start@A", "b.update 0.3333", "=running",      // progress 0.5
      "b.update 1", "b.stop", "=done"}},

    {"sequence whose first update lies past the split",
     // The outer sequence first updates the inner one with 0.5.
     [](Log* log, CCNode*) {
         // The whole lasts 1 + 4 = 5 s with its split at 0.2. After 3 s the progress is 0.6, and
         // the inner sequence gets (0.6 - 0.2) / 0.8 = 0.5. That is already past its own split of
         // 0.25, so a has to be started, finished and stopped in the same frame before b starts.
         return CCSequence::createWithTwoActions(
             CCDelayTime::create(1), CCSequence::createWithTwoActions(rec(log, "a", 1), rec(log, "b", 3)));
     },
     {0.1f, 3.0f, 2.0f},
     {"=running",                                                                           // the delay
      "a.start@A", "a.update 1", "a.stop", "b.start@A", "b.update 0.3333", "=running", // inner at 0.5
      "b.update 1", "b.stop", "=done"}},

    {"sequence with an instant first action",
     [](Log* log, CCNode*) { return CCSequence::createWithTwoActions(instant(log, "i"), rec(log, "a", 1)); },
     {0.1f, 1.0f},
     {"i.start@A", "i.update 1", "i.stop", "a.start@A", "a.update 0", "=running", "a.update 1", "a.stop", "=done"}},

    {"sequence stepped back from 0.8 to 0.1",
     [](Log* log, CCNode*) {
         // Reversing time is what makes a sequence's progress fall. At 0.2 s it gets 0.8 and b
         // gets (0.8 - 0.5) / 0.5 = 0.6. At 0.9 s it gets 0.1, so b is wound back to 0 and stopped
         // before a is started again with 0.1 / 0.5 = 0.2.
         return CCReverseTime::create(CCSequence::createWithTwoActions(rec(log, "a", 0.5f), rec(log, "b", 0.5f)));
     },
     {0.1f, 0.2f, 0.7f, 5.0f},
     {"a.start@A", "a.update 1", "a.stop", "b.start@A", "b.update 1", "=running", // sequence at 1
      "b.update 0.6", "=running",                                                 // 0.8
      "b.update 0", "b.stop", "a.start@A", "a.update 0.2", "=running",            // back to 0.1
      "a.update 0", "a.stop", "=done"}},

    {"spawn of 2 s and 3 s",
     [](Log* log, CCNode*) { return CCSpawn::createWithTwoActions(rec(log, "a", 2), rec(log, "b", 3)); },
     {0.1f, 1.5f, 1.5f},
     {"b.start@A",                                          // a starts inside its sequence with the delay
      "a.start@A", "a.update 0", "b.update 0", "=running",  // progress 0
      "a.update 0.75", "b.update 0.5", "=running",          // 0.5: a's sequence is at 0.5 too
      "a.update 1", "a.stop", "b.update 1", "b.stop", "=done"}},

    {"repeat of a 1 s action twice",
     [](Log* log, CCNode*) { return CCRepeat::create(rec(log, "a", 1), 2); },
     {0.1f, 0.5f, 1.0f, 0.1f, 1.0f},
     {"a.start@A", "a.update 0", "=running",
      "a.update 0.5", "=running",                                        // 0.25
      "a.update 1", "a.stop", "a.start@A", "a.update 0.25", "=running",  // 0.75: 0.25 into the second
      "a.update 0.6", "=running",                                        // 0.8
      "a.update 1", "a.stop", "a.stop", "=done"}},

    {"repeat of an instant action 3 times runs it twice in one frame",
     [](Log* log, CCNode*) { return CCRepeat::create(instant(log, "i"), 3); },
     {0.1f, 0.1f},
     {"i.start@A", "=running",
      "i.update 1", "i.stop", "i.start@A", "i.update 1", "i.stop", "i.start@A", "i.stop", "=done"}},

    {"copy of a repeat of an instant action 3 times",
     [](Log* log, CCNode*) {
         // The expected log equals that of the uncopied repeat in the row before, so copying must
         // keep the number of runs and not take one off a second time.
         CCObject* copy = CCRepeat::create(instant(log, "i"), 3)->copy();
         // The caller owns what copy() returns; autorelease gives that reference up, so the row
         // can return the copy like the objects from create.
         return static_cast<CCAction*>(copy->autorelease());
     },
     {0.1f, 0.1f},
     {"i.start@A", "=running",
      "i.update 1", "i.stop", "i.start@A", "i.update 1", "i.stop", "i.start@A", "i.stop", "=done"}},

    {"repeat of an instant action 0 times runs nothing",
     [](Log* log, CCNode*) { return CCRepeat::create(instant(log, "i"), 0); },
     {0.1f, 0.1f},
     {"i.start@A", "i.stop", "=done", "=done"}},

    {"repeat forever carries the overshoot",
     [](Log* log, CCNode*) { return CCRepeatForever::create(rec(log, "a", 1)); },
     {0.1f, 0.5f, 0.75f, 0.5f},
     {"a.start@A", "a.update 0", "=running", "a.update 0.5", "=running",
      "a.update 1", "a.start@A", "a.update 0", "a.update 0.25", "=running", // 1.25 s: 0.25 into the next pass
      "a.update 0.75", "=running"}},

    {"reverse time",
     [](Log* log, CCNode*) { return CCReverseTime::create(rec(log, "a", 1)); },
     {0.1f, 0.3f, 1.0f},
     {"a.start@A", "a.update 1", "=running", "a.update 0.7", "=running", "a.update 0", "a.stop", "=done"}},

    {"targeted action runs on its forced target",
     [](Log* log, CCNode* b) { return CCTargetedAction::create(b, rec(log, "a", 1)); },
     {0.1f, 1.0f},
     {"a.start@B", "a.update 0", "=running", "a.update 1", "a.stop", "=done"}},

    {"delay: a sequence waits for it",
     [](Log* log, CCNode*) { return CCSequence::createWithTwoActions(CCDelayTime::create(1), rec(log, "a", 1)); },
     {0.1f, 0.5f, 0.75f, 1.0f},
     {"=running", "=running", "a.start@A", "a.update 0.25", "=running", "a.update 1", "a.stop", "=done"}},
};

// Adds the table row as a parameter to the NodeTest fixture, so these cases share its set-up with
// the plain TEST_F tests below.
class IntervalRunTest : public NodeTest, public ::testing::WithParamInterface<IntervalCase> {};

// Runs each row as a test of its own: the action goes to node A, one frame is driven per delta,
// and the collected log is compared once at the end.
TEST_P(IntervalRunTest, UpdatesTheInnerActionsFrameByFrame)
{
    const IntervalCase& c = GetParam();
    Log nodes; // the probe nodes' own lifecycle entries
    // Kept apart from the nodes' log so that the expected lists hold nothing but action entries
    // and frame markers.
    Log actions;
    ProbeNode* a = ProbeNode::create(&nodes, "A");
    ProbeNode* b = ProbeNode::create(&nodes, "B");
    // Both nodes are entered before the action is added, since in cocos2d-x a node that is not
    // running adds its actions paused and the frames would not advance them.
    a->onEnter();
    b->onEnter();

    // The action is started here, before any frame, which is why the start entries come ahead of
    // the first frame's updates.
    a->runAction(c.make(&actions, b));
    for (float dt : c.frames) {
        frame(dt);
        // The marker is added after the frame, so an action that ends in it has been stopped and
        // removed by then: its stop entry comes just before "=done".
        actions.push_back(a->numberOfRunningActions() > 0 ? "=running" : "=done");
    }
    EXPECT_EQ(actions, c.expected) << c.name;

    // Some rows, such as the repeat forever, end with the action still running. Cleaning up here
    // removes it while the local logs it writes to still exist; the comparison has been made, so a
    // late stop entry does no harm.
    a->cleanup();
    a->onExit();
    b->onExit();
}

// GoogleTest accepts only letters, digits and underscores in a generated name, and the names must
// be unique. "sequence of 1 s and 3 s" becomes "sequence_of_1_s_and_3_s".
INSTANTIATE_TEST_SUITE_P(Cases, IntervalRunTest, ::testing::ValuesIn(kIntervalCases),
                         [](const ::testing::TestParamInfo<IntervalCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast matters where char is signed: passing a negative value
                                 // to isalnum is undefined behaviour.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// A duration of 0 is replaced by a tiny positive one, so that dividing elapsed time by duration
// stays defined. Other values are kept exactly.
TEST_F(NodeTest, ZeroDurationBecomesTheFloatEpsilon)
{
    EXPECT_EQ(CCActionInterval::create(0.0f)->getDuration(), 1.1920929e-07f);
    EXPECT_EQ(CCDelayTime::create(0.0f)->getDuration(), 1.1920929e-07f);
    EXPECT_EQ(CCActionInterval::create(0.25f)->getDuration(), 0.25f);
    // The repeat does not take over the 1 s of its inner action.
    EXPECT_EQ(CCRepeatForever::create(CCActionInterval::create(1))->getDuration(), 0.0f)
        << "a repeat forever keeps the duration 0";
}

TEST_F(NodeTest, IntervalProgressIsClampedAndTheFirstStepCountsNoTime)
{
    Log log;
    CCNode* node = CCNode::create();
    RecordingAction* a = rec(&log, "a", 2.0f);
    a->startWithTarget(node);
    a->step(10.0f); // the first step: no time counted
    EXPECT_EQ(a->getElapsed(), 0.0f);
    // Only the progress is clamped, not the elapsed time. It goes to -1 here and to -0.5 with the
    // next step, which still gives 0; had it been held at 0, that next step would log 0.5 / 2 =
    // 0.25. The last step reaches 9.5 s, which gives 1.
    a->step(-1.0f);
    a->step(0.5f);
    EXPECT_FALSE(a->isDone());
    a->step(10.0f);
    EXPECT_TRUE(a->isDone());
    EXPECT_EQ(log, (Log{"a.start@obj", "a.update 0", "a.update 0", "a.update 0", "a.update 1"}))
        << "negative elapsed time gives 0, past the end gives 1";

    // A new start begins a new run.
    a->startWithTarget(node);
    EXPECT_EQ(a->getElapsed(), 0.0f);
    EXPECT_FALSE(a->isDone());
}

// On the plain interval class the amplitude rate is not kept: the 0.5 set here reads back as 0.
TEST_F(NodeTest, AmplitudeRateOfAnIntervalActionIsZero)
{
    CCActionInterval* action = CCActionInterval::create(1);
    action->setAmplitudeRate(0.5f);
    EXPECT_EQ(action->getAmplitudeRate(), 0.0f);
}

// The split is the first member's share of the duration, 1 / 4 = 0.25. The last index names the
// member updated most recently and is -1 until the first update.
TEST_F(NodeTest, SequenceSplitAndLast)
{
    Log log;
    CCNode* node = CCNode::create();
    CCSequence* seq = CCSequence::createWithTwoActions(rec(&log, "a", 1), rec(&log, "b", 3));
    EXPECT_FLOAT_EQ(seq->getDuration(), 4.0f);
    seq->startWithTarget(node);
    EXPECT_FLOAT_EQ(seq->getSplit(), 0.25f);
    EXPECT_EQ(seq->getLast(), -1);
    // Jumps past the split with no earlier update, so a is run through in full before b, and the
    // last index goes from -1 straight to 1.
    seq->update(0.5f);
    EXPECT_EQ(seq->getLast(), 1);
    seq->stop();
    EXPECT_EQ(log.back(), "b.stop") << "stop reaches the action updated last";
    EXPECT_EQ(seq->getTarget(), nullptr);
}

// Follows the two targets of a targeted action: its own, the node it runs on, and the forced one
// that its inner action works on.
TEST_F(NodeTest, TargetedActionKeepsItsOwnTargetAfterStop)
{
    Log nodes;
    Log log;
    ProbeNode* a = ProbeNode::create(&nodes, "A");
    ProbeNode* b = ProbeNode::create(&nodes, "B");
    RecordingAction* inner = rec(&log, "inner", 1);
    CCTargetedAction* targeted = CCTargetedAction::create(b, inner);
    // One reference comes from create and one from the targeted action.
    EXPECT_EQ(b->retainCount(), 2u) << "the forced target is retained";
    EXPECT_FLOAT_EQ(targeted->getDuration(), 1.0f);
    EXPECT_EQ(targeted->reverse(), nullptr);

    a->onEnter();
    a->runAction(targeted);
    // The action is counted and stepped under a, while the inner action is already bound to b
    // before any frame has run.
    EXPECT_EQ(targeted->getTarget(), a);
    EXPECT_EQ(inner->getTarget(), b);
    frame(0.1f);
    frame(1.0f);
    EXPECT_EQ(a->numberOfRunningActions(), 0u);
    EXPECT_EQ(inner->getTarget(), nullptr);
    EXPECT_EQ(targeted->getTarget(), a) << "only the inner action is stopped";

    ProbeNode* c = ProbeNode::create(&nodes, "C");
    // Changing the forced target swaps references: b drops back to 1 and c rises to 2.
    targeted->setForcedTarget(c);
    EXPECT_EQ(targeted->getForcedTarget(), c);
    EXPECT_EQ(b->retainCount(), 1u);
    EXPECT_EQ(c->retainCount(), 2u);
    targeted->setForcedTarget(c);
    EXPECT_EQ(c->retainCount(), 2u) << "setting the same target changes nothing";
    a->onExit();
}

// The list and array creates: the left fold, a single action paired with an
// ExtraAction, and null for nothing.
TEST_F(NodeTest, SequenceListAndArrayForms)
{
    using T = CCSequence;
    Log log;
    // None of the sequences built here is started, so the same three actions can be members of
    // several at once. In a run they would share one target and one elapsed time.
    auto* a = rec(&log, "a", 1);
    auto* b = rec(&log, "b", 2);
    auto* c = rec(&log, "c", 3);

    T* abc = T::create(a, b, c, nullptr);
    ASSERT_NE(abc, nullptr);
    auto* ab = dynamic_cast<T*>(abc->getAction(0));
    ASSERT_NE(ab, nullptr) << "a, b, c folds to (a, b), c";
    EXPECT_EQ(ab->getAction(0), a);
    EXPECT_EQ(ab->getAction(1), b);
    EXPECT_EQ(abc->getAction(1), c);

    // A sequence needs two members, as createWithTwoActions gives null for a missing one, so a
    // lone action gets a filler. The duration check shows that the filler adds no time.
    T* single = T::create(a, nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->getAction(0), a);
    EXPECT_NE(dynamic_cast<ExtraAction*>(single->getAction(1)), nullptr);
    EXPECT_FLOAT_EQ(single->getDuration(), 1.0f);

    EXPECT_EQ(T::create(static_cast<CCFiniteTimeAction*>(nullptr), nullptr), nullptr);
    // The b after the first null is never read, so the second slot holds the filler and not b.
    T* stopsAtNull = T::create(a, nullptr, b, nullptr);
    ASSERT_NE(stopsAtNull, nullptr);
    EXPECT_NE(dynamic_cast<ExtraAction*>(stopsAtNull->getAction(1)), nullptr) << "the list ends at its first null";

    CCArray* empty = CCArray::createWithCapacity(2);
    EXPECT_EQ(T::create(empty), nullptr);
    CCArray* one = CCArray::createWithCapacity(2);
    one->addObject(b);
    // The array form follows the same rules as the list form: nothing gives null, one element gets
    // the filler, and three fold from the left.
    T* fromOne = T::create(one);
    ASSERT_NE(fromOne, nullptr);
    EXPECT_EQ(fromOne->getAction(0), b);
    EXPECT_NE(dynamic_cast<ExtraAction*>(fromOne->getAction(1)), nullptr);
    CCArray* three = CCArray::createWithCapacity(3);
    three->addObject(a);
    three->addObject(b);
    three->addObject(c);
    T* fromThree = T::create(three);
    ASSERT_NE(fromThree, nullptr);
    EXPECT_EQ(fromThree->getAction(1), c);
    EXPECT_NE(dynamic_cast<T*>(fromThree->getAction(0)), nullptr);

    CCArray* notActions = CCArray::createWithCapacity(2);
    notActions->addObject(a);
    // The array accepts the node, so the type is checked when the sequence is built. One wrong
    // element makes the whole create fail; it is not skipped.
    notActions->addObject(CCNode::create());
    EXPECT_EQ(T::create(notActions), nullptr) << "an element that is not an action";
}

// A spawn's members must last equally long, since both get the same progress. The shorter one is
// therefore wrapped in a sequence with a delay for the difference, at every level of the left
// fold.
TEST_F(NodeTest, SpawnListAndArrayFormsPadTheShorterMember)
{
    Log log;
    auto* a = rec(&log, "a", 1);
    auto* b = rec(&log, "b", 2);
    auto* c = rec(&log, "c", 4);

    CCSpawn* abc = CCSpawn::create(a, b, c, nullptr);
    ASSERT_NE(abc, nullptr);
    EXPECT_FLOAT_EQ(abc->getDuration(), 4.0f);
    // (a, b) lasts 2 s, so it is padded with a 2 s delay.
    auto* padded = dynamic_cast<CCSequence*>(abc->getOne());
    ASSERT_NE(padded, nullptr);
    auto* ab = dynamic_cast<CCSpawn*>(padded->getAction(0));
    ASSERT_NE(ab, nullptr);
    auto* delay = dynamic_cast<CCDelayTime*>(padded->getAction(1));
    ASSERT_NE(delay, nullptr);
    EXPECT_FLOAT_EQ(delay->getDuration(), 2.0f);
    EXPECT_EQ(abc->getTwo(), c) << "the longer member is stored as it is";
    // Inside the pair, a lasts 1 s against 2 s for b, so a is the one wrapped here and b is stored
    // directly.
    auto* aPadded = dynamic_cast<CCSequence*>(ab->getOne());
    ASSERT_NE(aPadded, nullptr);
    EXPECT_EQ(aPadded->getAction(0), a);
    EXPECT_EQ(ab->getTwo(), b);

    // The filler has no length, so against the 2 s of b it is the shorter member and gets the
    // wrapper.
    CCSpawn* single = CCSpawn::create(b, nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_FLOAT_EQ(single->getDuration(), 2.0f);
    EXPECT_NE(dynamic_cast<CCSequence*>(single->getTwo()), nullptr) << "the ExtraAction is padded too";
    EXPECT_EQ(single->getOne(), b);

    CCSpawn* equal = CCSpawn::createWithTwoActions(b, rec(&log, "d", 2));
    EXPECT_EQ(equal->getOne(), b) << "equal durations are left alone";

    EXPECT_EQ(CCSpawn::create(static_cast<CCFiniteTimeAction*>(nullptr), nullptr), nullptr);
    EXPECT_EQ(CCSpawn::create(CCArray::createWithCapacity(1)), nullptr);
    CCArray* three = CCArray::createWithCapacity(3);
    three->addObject(a);
    three->addObject(b);
    three->addObject(c);
    CCSpawn* fromThree = CCSpawn::create(three);
    ASSERT_NE(fromThree, nullptr);
    EXPECT_FLOAT_EQ(fromThree->getDuration(), 4.0f);
    EXPECT_EQ(fromThree->getTwo(), c);
}

TEST_F(NodeTest, SpawnUpdatesBothMembersWithTheSameProgress)
{
    Log log;
    CCNode* node = CCNode::create();
    // a is wrapped with a 1 s delay, so its sequence splits at 2 / 3. At progress 0.5 it gets 0.5
    // / (2 / 3) = 0.75, while b gets 0.5 directly.
    CCSpawn* spawn = CCSpawn::createWithTwoActions(rec(&log, "a", 2), rec(&log, "b", 3));
    EXPECT_FLOAT_EQ(spawn->getDuration(), 3.0f);
    EXPECT_FLOAT_EQ(spawn->getOne()->getDuration(), 3.0f) << "2 s and a 1 s delay";
    spawn->startWithTarget(node);
    // Drops b's start entry. a is not started until its sequence is first updated, so its start
    // entry shows up after the clear.
    log.clear();
    spawn->update(0.5f);
    EXPECT_EQ(log, (Log{"a.start@obj", "a.update 0.75", "b.update 0.5"}))
        << "the padded member's sequence gets 0.5 as well";
}

// The factories answer a missing inner action with null, in either position for a sequence, so
// callers have to check the result before they use it.
TEST_F(NodeTest, MissingInnerActionsMakeNoComposite)
{
    Log log;
    auto* a = rec(&log, "a", 1);
    EXPECT_EQ(CCSequence::createWithTwoActions(a, nullptr), nullptr);
    EXPECT_EQ(CCSequence::createWithTwoActions(nullptr, a), nullptr);
    EXPECT_EQ(CCSpawn::createWithTwoActions(nullptr, a), nullptr);
    EXPECT_EQ(CCRepeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(CCRepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(CCReverseTime::create(nullptr), nullptr);
    EXPECT_EQ(CCTargetedAction::create(CCNode::create(), nullptr), nullptr);

    // A member without a reverse leaves the composite without one.
    CCActionInterval* plain = CCActionInterval::create(1);
    EXPECT_EQ(CCSequence::createWithTwoActions(a, plain)->reverse(), nullptr);
    EXPECT_EQ(CCSpawn::createWithTwoActions(plain, a)->reverse(), nullptr);
    EXPECT_EQ(CCRepeat::create(plain, 2)->reverse(), nullptr);
    EXPECT_EQ(CCRepeatForever::create(plain)->reverse(), nullptr);
}

// For an instant action the repeat stores one less than the count asked for. A count of 0 has to
// stay 0: subtracting from an unsigned 0 would wrap round to a huge number of runs.
TEST_F(NodeTest, RepeatOfAnInstantActionCountsOneLessWithoutWrapping)
{
    Log log;
    // count is what create is given; times is what the repeat reports afterwards.
    struct Row {
        unsigned int count;
        unsigned int times;
    };
    for (const Row& row : {Row{0, 0}, Row{1, 0}, Row{2, 1}, Row{5, 4}}) {
        CCRepeat* repeat = CCRepeat::create(instant(&log, "i"), row.count);
        EXPECT_EQ(repeat->getTimes(), row.times) << "count " << row.count;
        EXPECT_EQ(repeat->getDuration(), 1.1920929e-07f) << "count " << row.count;
        // With count 5 the original stores 4, and the copy must hold 4 as well, not 3.
        auto* copy = static_cast<CCRepeat*>(repeat->copy());
        EXPECT_EQ(copy->getTimes(), row.times) << "copy of count " << row.count;
        copy->release();
    }
    // An action with a length keeps its full count, and the repeat lasts 4 x 0.5 = 2 s.
    EXPECT_EQ(CCRepeat::create(rec(&log, "a", 0.5f), 4)->getTimes(), 4u);
    EXPECT_FLOAT_EQ(CCRepeat::create(rec(&log, "a", 0.5f), 4)->getDuration(), 2.0f);
}

TEST_F(NodeTest, RepeatEndsWithEveryRepetitionForManyCounts)
{
    // The deadlines add up one repetition's share at a time in single
    // precision, so the last one lands a little off 1 (10 x 0.1 s: just
    // above, 3 x 0.1 s: just below). Every count still ends, with each
    // repetition run once: no endless repeat, no extra run on the last frame.
    Log log;
    CCNode* node = CCNode::create();
    for (unsigned int count = 1; count <= 64; ++count) {
        for (float duration : {0.1f, 0.3f, 1.0f, 1.7f}) {
            // The log is shared by all combinations, so it must be emptied for the counts below to
            // cover one repeat only.
            log.clear();
            CCRepeat* repeat = CCRepeat::create(rec(&log, "a", duration), count);
            repeat->startWithTarget(node);
            int steps = 0;
            // Uses up the first step, which counts no time, so that every step in the loop adds a
            // full 1/60 s.
            repeat->step(0.0f);
            // The cap turns an endless repeat into a failed assertion instead of a hang. The
            // longest case, 64 x 1.7 s = 108.8 s, needs about 6530 steps.
            while (!repeat->isDone() && steps < 100000) {
                repeat->step(1.0f / 60.0f);
                ++steps;
            }
            ASSERT_TRUE(repeat->isDone()) << count << " x " << duration;
            // No action manager is involved here, so the test makes the final stop call itself;
            // this is the extra stop counted below.
            repeat->stop();
            // One start per repetition; one stop per repetition and the
            // repeat's own.
            EXPECT_EQ(static_cast<unsigned int>(std::count(log.begin(), log.end(), "a.start@obj")), count)
                << count << " x " << duration;
            EXPECT_EQ(static_cast<unsigned int>(std::count(log.begin(), log.end(), "a.stop")), count + 1)
                << count << " x " << duration;
        }
    }
}

// Stopping a repeat forever clears its own target only. The inner action logs no stop and keeps
// its node, so code that relies on the inner stop for tidying up would not get it.
TEST_F(NodeTest, RepeatForeverIsNeverDoneAndStopLeavesTheInnerAction)
{
    Log log;
    CCNode* node = CCNode::create();
    CCRepeatForever* forever = CCRepeatForever::create(rec(&log, "a", 1));
    forever->startWithTarget(node);
    EXPECT_FALSE(forever->isDone());
    forever->stop();
    EXPECT_EQ(forever->getTarget(), nullptr);
    EXPECT_EQ(log, (Log{"a.start@obj"})) << "the inner action is not stopped";
    EXPECT_EQ(forever->getInnerAction()->getTarget(), node);
}

// reverse() has to return an interval action, which an instant one is not. The instant action
// therefore comes back as the first member of a sequence, with an ExtraAction as the second.
TEST_F(NodeTest, ReverseTimeOfAnInstantActionReversesToARunnableAction)
{
    Log log;
    CCReverseTime* reversed = CCReverseTime::create(instant(&log, "i"));
    CCActionInterval* back = reversed->reverse();
    ASSERT_NE(back, nullptr);
    auto* seq = dynamic_cast<CCSequence*>(back);
    ASSERT_NE(seq, nullptr);
    EXPECT_NE(dynamic_cast<RecordingInstant*>(seq->getAction(0)), nullptr);
    EXPECT_NE(dynamic_cast<ExtraAction*>(seq->getAction(1)), nullptr);

    CCNode* node = CCNode::create();
    seq->startWithTarget(node);
    // Both members have no length, so the split is at 0 and the first step, with progress 0,
    // already passes it. The instant action is started, updated with 1 and stopped in this one
    // step, without a call to stop on the sequence.
    seq->step(0.0f);
    EXPECT_EQ(log, (Log{"i.start@obj", "i.update 1", "i.stop"})) << "runs the instant action once";
}

} // namespace
} // namespace engine2d::test
