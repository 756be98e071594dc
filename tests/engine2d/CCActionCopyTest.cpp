// Copies and reverses of every instant, interval, transform, appearance and
// ease action: the class, the tag, the class's own fields, the duration, and
// who owns the result (a copy holds one reference owned by the caller and is
// not autoreleased; a reverse is autoreleased).
#include "ActionTestSupport.h"

#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCSpriteFrame.h"

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine2d::test {
namespace {

// What a case builds its action from, made fresh for each case.
struct Parts {
    // The recording actions get a pointer to this log, so the Parts must outlive their use.
    Log log;
    Receiver* receiver = nullptr;
    CCNode* node = nullptr;
    Tracked* object = nullptr;
    // Handed to the Tracked object when the test creates it.
    SharedCount destroyed;
    // Its address is what matters: the call-with-data rows compare the pointer, not the number.
    int data = 3;
};

using Check = std::function<void(Parts& parts, CCFiniteTimeAction* original, CCFiniteTimeAction* result)>;

// One row of a table. CopyTest builds the original with make, copies it, compares the common
// properties and runs copyFields, then reverses the original and runs reverseFields. A new action
// class is covered by adding a row.
struct CopyCase {
    const char* name;
    std::function<CCFiniteTimeAction*(Parts&)> make;
    int copyTag;        // the original's tag is 7
    float copyDuration;
    // Gets the original and the copy, for what the common checks cannot see.
    Check copyFields;
    const std::type_info* reverseClass; // null: no reverse
    // Skipped when reverseClass is null, as there is no reverse to hand over.
    Check reverseFields;
};

void PrintTo(const CopyCase& c, std::ostream* os)
{
    *os << c.name;
}

// The duration that stands in for 0. It is compared with EXPECT_EQ, so it must be exactly the
// float epsilon 2^-23.
constexpr float kEpsilon = 1.1920929e-07f;

// The name of a recording action, "" for anything else.
std::string nameOf(CCFiniteTimeAction* action)
{
    // The dynamic cast gives null for other classes, so two actions that do not record both yield
    // "" and compare equal; their classes are compared separately.
    auto* rec = dynamic_cast<RecordingAction*>(action);
    return rec ? rec->name() : "";
}

// The inner actions of a copy are copies, held only by the copy.
void expectOwnedCopy(CCFiniteTimeAction* original, CCFiniteTimeAction* copy, const char* what)
{
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_NE(copy, nullptr) << what;
    EXPECT_NE(copy, original) << what;
    // Both pointers are dereferenced, so typeid names the classes of the objects and not the
    // pointer type.
    EXPECT_EQ(typeid(*copy), typeid(*original)) << what;
    // One reference and no pending autorelease mean that the inner action goes when its outer copy
    // is released.
    EXPECT_EQ(copy->retainCount(), 1u) << what;
    EXPECT_EQ(copy->autoreleaseCount(), 0u) << what;
    EXPECT_EQ(nameOf(copy), nameOf(original)) << what;
}

// The tables below copy this function while they are initialised, so it has to stay defined above
// them.
const Check kNothing = [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction*) {};

// The fields of a row are name, maker, tag of the copy, duration of the copy, check of the copy,
// class of the reverse and check of the reverse. The lambdas run inside the tests, not while the
// table is built.
const CopyCase kCopyCases[] = {
    {"interval", [](Parts&) { return CCActionInterval::create(2); }, 7, 2.0f, kNothing, nullptr, kNothing},

    {"extra action: the copy has no tag", [](Parts&) { return ExtraAction::create(); }, -1, 0.0f, kNothing,
     &typeid(ExtraAction), kNothing},

    {"delay", [](Parts&) { return CCDelayTime::create(1.5f); }, 7, 1.5f, kNothing, &typeid(CCDelayTime),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) { EXPECT_EQ(r->getDuration(), 1.5f); }},

    {"sequence",
     [](Parts& p) {
         // The durations add up: 1 + 3 = 4 s.
         return CCSequence::createWithTwoActions(RecordingAction::create(&p.log, "a", 1),
                                                 RecordingAction::create(&p.log, "b", 3));
     },
     7, 4.0f,
     [](Parts&, CCFiniteTimeAction* o, CCFiniteTimeAction* c) {
         auto* orig = static_cast<CCSequence*>(o);
         auto* copy = static_cast<CCSequence*>(c);
         // Inner actions must be copied and not shared, as an action keeps state about its target
         // and its progress.
         expectOwnedCopy(orig->getAction(0), copy->getAction(0), "first");
         expectOwnedCopy(orig->getAction(1), copy->getAction(1), "second");
     },
     &typeid(CCSequence),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         auto* rev = static_cast<CCSequence*>(r);
         // Backwards, the second action comes first and each is itself reversed; the recording
         // actions mark a reverse with a trailing "~".
         EXPECT_EQ(nameOf(rev->getAction(0)), "b~");
         EXPECT_EQ(nameOf(rev->getAction(1)), "a~");
         EXPECT_EQ(rev->getDuration(), 4.0f);
     }},

    {"sequence of one action",
     [](Parts& p) { return CCSequence::create(RecordingAction::create(&p.log, "a", 1), nullptr); }, 7, 1.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         // A sequence holds two actions, so a single one is followed by an ExtraAction as a
         // filler.
         EXPECT_EQ(typeid(*static_cast<CCSequence*>(c)->getAction(1)), typeid(ExtraAction));
     },
     &typeid(CCSequence),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         auto* rev = static_cast<CCSequence*>(r);
         EXPECT_EQ(typeid(*rev->getAction(0)), typeid(ExtraAction)) << "a new ExtraAction first";
         EXPECT_EQ(nameOf(rev->getAction(1)), "a~");
     }},

    {"spawn",
     [](Parts& p) {
         // The spawn lasts as long as its longer member, 3 s. The 2 s member is padded with a
         // delay of 1 s so that both end together.
         return CCSpawn::createWithTwoActions(RecordingAction::create(&p.log, "a", 2),
                                              RecordingAction::create(&p.log, "b", 3));
     },
     7, 3.0f,
     [](Parts&, CCFiniteTimeAction* o, CCFiniteTimeAction* c) {
         auto* orig = static_cast<CCSpawn*>(o);
         auto* copy = static_cast<CCSpawn*>(c);
         expectOwnedCopy(orig->getOne(), copy->getOne(), "padded member");
         expectOwnedCopy(orig->getTwo(), copy->getTwo(), "longer member");
         // The padded member reports 3 s, which shows that the delay was copied along with it.
         EXPECT_EQ(copy->getOne()->getDuration(), 3.0f);
     },
     &typeid(CCSpawn),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         auto* rev = static_cast<CCSpawn*>(r);
         // Forwards, "a" runs from 0 to 2 s and the delay follows. Backwards, the delay has to
         // take the first second, so that "a~" fills the time from 1 to 3 s and the whole is a
         // true mirror.
         auto* padded = dynamic_cast<CCSequence*>(rev->getOne());
         ASSERT_NE(padded, nullptr);
         EXPECT_EQ(typeid(*padded->getAction(0)), typeid(CCDelayTime)) << "the delay comes first";
         EXPECT_EQ(nameOf(padded->getAction(1)), "a~");
         EXPECT_EQ(nameOf(rev->getTwo()), "b~");
     }},

    {"repeat",
     [](Parts& p) { return CCRepeat::create(RecordingAction::create(&p.log, "a", 1), 2); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction* o, CCFiniteTimeAction* c) {
         auto* orig = static_cast<CCRepeat*>(o);
         auto* copy = static_cast<CCRepeat*>(c);
         // Two runs of 1 s give the 2 s expected in this row.
         EXPECT_EQ(copy->getTimes(), 2u);
         expectOwnedCopy(orig->getInnerAction(), copy->getInnerAction(), "inner");
     },
     &typeid(CCRepeat),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         auto* rev = static_cast<CCRepeat*>(r);
         EXPECT_EQ(rev->getTimes(), 2u);
         EXPECT_EQ(nameOf(rev->getInnerAction()), "a~");
     }},

    {"repeat of an instant action",
     [](Parts& p) { return CCRepeat::create(RecordingInstant::create(&p.log, "i"), 3); }, 7, kEpsilon,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         // The row asks for 3 and expects 2 in both the copy and the reverse, so neither may take
         // a further step down to 1. An instant has no length, hence the epsilon duration.
         EXPECT_EQ(static_cast<CCRepeat*>(c)->getTimes(), 2u) << "runs twice, like the original";
     },
     &typeid(CCRepeat),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) { EXPECT_EQ(static_cast<CCRepeat*>(r)->getTimes(), 2u); }},

    {"repeat forever: the copy gets the epsilon duration",
     [](Parts& p) { return CCRepeatForever::create(RecordingAction::create(&p.log, "a", 1)); }, 7, kEpsilon,
     [](Parts&, CCFiniteTimeAction* o, CCFiniteTimeAction* c) {
         // The original keeps duration 0 while its copy has the epsilon, so the two durations are
         // checked apart.
         EXPECT_EQ(o->getDuration(), 0.0f);
         expectOwnedCopy(static_cast<CCRepeatForever*>(o)->getInnerAction(),
                         static_cast<CCRepeatForever*>(c)->getInnerAction(), "inner");
     },
     &typeid(CCRepeatForever),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         EXPECT_EQ(nameOf(static_cast<CCRepeatForever*>(r)->getInnerAction()), "a~");
     }},

    {"reverse time: its reverse is a copy of the inner action",
     [](Parts& p) { return CCReverseTime::create(RecordingAction::create(&p.log, "a", 1)); }, 7, 1.0f,
     [](Parts&, CCFiniteTimeAction* o, CCFiniteTimeAction* c) {
         expectOwnedCopy(static_cast<CCReverseTime*>(o)->getInnerAction(),
                         static_cast<CCReverseTime*>(c)->getInnerAction(), "inner");
     },
     &typeid(RecordingAction),
     [](Parts&, CCFiniteTimeAction* o, CCFiniteTimeAction* r) {
         // The reverse of a reverse must be a separate object: handing out the inner action itself
         // would let two owners drive one action.
         EXPECT_NE(r, static_cast<CCReverseTime*>(o)->getInnerAction());
         EXPECT_EQ(nameOf(r), "a") << "forwards again";
     }},

    {"targeted action: the forced target is shared",
     [](Parts& p) { return CCTargetedAction::create(p.node, RecordingAction::create(&p.log, "a", 1)); }, 7, 1.0f,
     [](Parts& p, CCFiniteTimeAction* o, CCFiniteTimeAction* c) {
         auto* copy = static_cast<CCTargetedAction*>(c);
         EXPECT_EQ(copy->getForcedTarget(), p.node);
         // This count holds because the pool has not been emptied yet. If the copy did not retain
         // the node, it would be 2.
         EXPECT_EQ(p.node->retainCount(), 3u) << "the pool, the original and the copy";
         expectOwnedCopy(static_cast<CCTargetedAction*>(o)->getInnerAction(), copy->getInnerAction(), "inner");
     },
     nullptr, kNothing},

    {"instant", [](Parts&) { return static_cast<CCFiniteTimeAction*>((new CCActionInstant())->autorelease()); },
     7, 0.0f, kNothing, &typeid(CCActionInstant), kNothing},

    {"show", [](Parts&) { return CCShow::create(); }, 7, 0.0f, kNothing, &typeid(CCHide), kNothing},
    {"hide", [](Parts&) { return CCHide::create(); }, 7, 0.0f, kNothing, &typeid(CCShow), kNothing},
    {"toggle", [](Parts&) { return CCToggleVisibility::create(); }, 7, 0.0f, kNothing, &typeid(CCToggleVisibility),
     kNothing},

    {"remove self with clean-up", [](Parts&) { return CCRemoveSelf::create(true); }, 7, 0.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         // A row with true and one with false follow each other, so a copy that fell back on a
         // default would fail in one of them.
         EXPECT_TRUE(static_cast<CCRemoveSelf*>(c)->isNeedCleanUp());
     },
     &typeid(CCRemoveSelf),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         EXPECT_TRUE(static_cast<CCRemoveSelf*>(r)->isNeedCleanUp()) << "removes again the same way";
     }},

    {"remove self without clean-up", [](Parts&) { return CCRemoveSelf::create(false); }, 7, 0.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_FALSE(static_cast<CCRemoveSelf*>(c)->isNeedCleanUp());
     },
     &typeid(CCRemoveSelf),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         EXPECT_FALSE(static_cast<CCRemoveSelf*>(r)->isNeedCleanUp()) << "removes again the same way";
     }},

    {"place", [](Parts&) { return CCPlace::create(CCPoint(3, -4)); }, 7, 0.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_TRUE(static_cast<CCPlace*>(c)->getPosition().equals(CCPoint(3, -4)));
     },
     &typeid(CCPlace),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         EXPECT_TRUE(static_cast<CCPlace*>(r)->getPosition().equals(CCPoint(3, -4))) << "places at the same point";
     }},

    {"flip x", [](Parts&) { return CCFlipX::create(true); }, 7, 0.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) { EXPECT_TRUE(static_cast<CCFlipX*>(c)->getFlipX()); },
     &typeid(CCFlipX),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         // Undoing a flip means setting the opposite flag; the copy above keeps the original's.
         EXPECT_FALSE(static_cast<CCFlipX*>(r)->getFlipX()) << "the opposite flag";
     }},
    {"flip y", [](Parts&) { return CCFlipY::create(false); }, 7, 0.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) { EXPECT_FALSE(static_cast<CCFlipY*>(c)->getFlipY()); },
     &typeid(CCFlipY),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         EXPECT_TRUE(static_cast<CCFlipY*>(r)->getFlipY()) << "the opposite flag";
     }},

    // The call-function copies share the selector target (one more
    // reference) and call the same selector.
    {"call func", [](Parts& p) { return CCCallFunc::create(p.receiver, callfunc_selector(Receiver::plain)); }, 7,
     0.0f,
     [](Parts& p, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         // Target and selector are checked in two ways: the pointer is read back, and the copy is
         // run to see which method it calls.
         EXPECT_EQ(static_cast<CCCallFunc*>(c)->getTargetCallback(), p.receiver);
         EXPECT_EQ(p.receiver->retainCount(), 3u) << "the pool, the original and the copy";
         c->startWithTarget(p.node);
         // An instant needs a single step, even one of no time, to make its call.
         c->step(0.0f);
         EXPECT_EQ(p.receiver->calls, (std::vector<std::string>{"plain"}));
     },
     &typeid(CCCallFunc), kNothing},

    {"call func N", [](Parts& p) { return CCCallFuncN::create(p.receiver, callfuncN_selector(Receiver::withNode)); },
     7, 0.0f,
     [](Parts& p, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_EQ(static_cast<CCCallFunc*>(c)->getTargetCallback(), p.receiver);
         EXPECT_EQ(p.receiver->retainCount(), 3u);
         c->startWithTarget(p.node);
         c->step(0.0f);
         // This form passes the node it was started on, so the receiver must have seen p.node and
         // nothing else.
         EXPECT_EQ(p.receiver->nodes, (std::vector<CCNode*>{p.node}));
     },
     &typeid(CCCallFuncN), kNothing},

    {"call func ND",
     [](Parts& p) {
         // The data is an untyped pointer that the action hands on.
         return CCCallFuncND::create(p.receiver, callfuncND_selector(Receiver::withNodeAndData), &p.data);
     },
     7, 0.0f,
     [](Parts& p, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_EQ(static_cast<CCCallFuncND*>(c)->getData(), &p.data);
         EXPECT_EQ(p.receiver->retainCount(), 3u);
         c->startWithTarget(p.node);
         c->step(0.0f);
         // The receiver must get the very pointer given to create, through the copy.
         EXPECT_EQ(p.receiver->datas, (std::vector<void*>{&p.data}));
     },
     &typeid(CCCallFuncND),
     [](Parts& p, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         EXPECT_EQ(static_cast<CCCallFuncND*>(r)->getData(), &p.data);
     }},

    {"call func O",
     [](Parts& p) { return CCCallFuncO::create(p.receiver, callfuncO_selector(Receiver::withObject), p.object); }, 7,
     0.0f,
     [](Parts& p, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_EQ(static_cast<CCCallFuncO*>(c)->getObject(), p.object);
         // Pool, original and copy hold the object. Without a reference of its own, the copy could
         // call with an object already destroyed.
         EXPECT_EQ(p.object->retainCount(), 3u) << "the copy holds the object too";
         EXPECT_EQ(p.receiver->retainCount(), 3u);
         c->startWithTarget(p.node);
         c->step(0.0f);
         EXPECT_EQ(p.receiver->objects, (std::vector<CCObject*>{p.object}));
     },
     &typeid(CCCallFuncO), kNothing},
};

// ---- Transform actions: the copy keeps the tag and the construction
// values; the reverses of the To forms depend on the latest start (none
// here). ----

bool samePoint(const CCPoint& a, const CCPoint& b)
{
    // Compares exactly, which suits values that are stored or negated. Plain equality also treats
    // -0 and 0 as the same, which matters where a zero offset is reversed.
    return a.x == b.x && a.y == b.y;
}

// The end point comes first, before the two control points, though it is the last one on the path.
ccBezierConfig curve(CCPoint end, CCPoint c1, CCPoint c2)
{
    return ccBezierConfig{end, c1, c2};
}

void expectCurve(const ccBezierConfig& c, CCPoint end, CCPoint c1, CCPoint c2)
{
    EXPECT_TRUE(samePoint(c.endPosition, end)) << c.endPosition.x << ", " << c.endPosition.y;
    EXPECT_TRUE(samePoint(c.controlPoint_1, c1)) << c.controlPoint_1.x << ", " << c.controlPoint_1.y;
    EXPECT_TRUE(samePoint(c.controlPoint_2, c2)) << c.controlPoint_2.x << ", " << c.controlPoint_2.y;
}

// Casts to the expected class and records a failure when the action is of another one; the result
// is then null.
template <typename T>
T* as(CCFiniteTimeAction* action)
{
    auto* t = dynamic_cast<T*>(action);
    EXPECT_NE(t, nullptr);
    return t;
}

// The absolute forms of rotate, skew and scale give no reverse. Move, jump and bezier do give a
// relative one, even when unstarted.
const CopyCase kTransformCopyCases[] = {
    {"rotate to", [](Parts&) { return CCRotateTo::create(2, 30, 60); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         // The two axes get different values in these rows, so that swapped axes are noticed.
         EXPECT_EQ(as<CCRotateTo>(c)->getDstAngleX(), 30.0f);
         EXPECT_EQ(as<CCRotateTo>(c)->getDstAngleY(), 60.0f);
     },
     nullptr, kNothing},
    {"rotate by", [](Parts&) { return CCRotateBy::create(2, 30, 60); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_EQ(as<CCRotateBy>(c)->getAngleX(), 30.0f);
         EXPECT_EQ(as<CCRotateBy>(c)->getAngleY(), 60.0f);
     },
     &typeid(CCRotateBy),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         // A relative action is undone by the negated change over the same time.
         EXPECT_EQ(as<CCRotateBy>(r)->getAngleX(), -30.0f);
         EXPECT_EQ(as<CCRotateBy>(r)->getAngleY(), -60.0f);
         EXPECT_EQ(r->getDuration(), 2.0f);
     }},
    {"move by", [](Parts&) { return CCMoveBy::create(2, CCPoint(3, -4)); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_TRUE(samePoint(as<CCMoveBy>(c)->getDeltaPosition(), CCPoint(3, -4)));
     },
     &typeid(CCMoveBy),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         EXPECT_TRUE(samePoint(as<CCMoveBy>(r)->getDeltaPosition(), CCPoint(-3, 4)));
         EXPECT_EQ(r->getDuration(), 2.0f);
     }},
    {"move to: no start yet, the reverse moves by nothing", [](Parts&) { return CCMoveTo::create(2, CCPoint(3, -4)); },
     7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_TRUE(samePoint(as<CCMoveTo>(c)->getEndPosition(), CCPoint(3, -4)));
     },
     &typeid(CCMoveBy),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         // The offset is worked out from the node's position at the start. With no start it is
         // still zero, and so is its negative.
         EXPECT_TRUE(samePoint(as<CCMoveBy>(r)->getDeltaPosition(), CCPoint(0, 0)));
     }},
    {"skew to", [](Parts&) { return CCSkewTo::create(2, 10, 20); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_EQ(as<CCSkewTo>(c)->getEndSkewX(), 10.0f);
         EXPECT_EQ(as<CCSkewTo>(c)->getEndSkewY(), 20.0f);
     },
     nullptr, kNothing},
    {"skew by", [](Parts&) { return CCSkewBy::create(2, 10, 20); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_EQ(as<CCSkewBy>(c)->getSkewX(), 10.0f);
         EXPECT_EQ(as<CCSkewBy>(c)->getSkewY(), 20.0f);
     },
     &typeid(CCSkewBy),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         EXPECT_EQ(as<CCSkewBy>(r)->getSkewX(), -10.0f);
         EXPECT_EQ(as<CCSkewBy>(r)->getSkewY(), -20.0f);
     }},
    {"jump by", [](Parts&) { return CCJumpBy::create(2, CCPoint(3, 4), 5, 6); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_TRUE(samePoint(as<CCJumpBy>(c)->getDelta(), CCPoint(3, 4)));
         EXPECT_EQ(as<CCJumpBy>(c)->getHeight(), 5.0f);
         EXPECT_EQ(as<CCJumpBy>(c)->getJumps(), 6u);
     },
     &typeid(CCJumpBy),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         // The way back negates the offset but keeps height and count: a jump still goes up on the
         // return.
         EXPECT_TRUE(samePoint(as<CCJumpBy>(r)->getDelta(), CCPoint(-3, -4)));
         EXPECT_EQ(as<CCJumpBy>(r)->getHeight(), 5.0f);
         EXPECT_EQ(as<CCJumpBy>(r)->getJumps(), 6u);
     }},
    {"jump to: no start yet, the reverse jumps back by the destination",
     [](Parts&) { return CCJumpTo::create(2, CCPoint(3, 4), 5, 6); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_TRUE(samePoint(as<CCJumpTo>(c)->getDestination(), CCPoint(3, 4)));
         // Until a start the offset is the destination itself, not the distance from a node, so
         // the reverse below gives (-3, -4).
         EXPECT_TRUE(samePoint(as<CCJumpTo>(c)->getDelta(), CCPoint(3, 4)));
         EXPECT_EQ(as<CCJumpTo>(c)->getHeight(), 5.0f);
         EXPECT_EQ(as<CCJumpTo>(c)->getJumps(), 6u);
     },
     &typeid(CCJumpBy),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         EXPECT_TRUE(samePoint(as<CCJumpBy>(r)->getDelta(), CCPoint(-3, -4)));
         EXPECT_EQ(as<CCJumpBy>(r)->getJumps(), 6u);
     }},
    {"bezier by",
     [](Parts&) { return CCBezierBy::create(2, curve(CCPoint(100, 0), CCPoint(0, 50), CCPoint(100, 50))); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         expectCurve(as<CCBezierBy>(c)->getConfig(), CCPoint(100, 0), CCPoint(0, 50), CCPoint(100, 50));
     },
     &typeid(CCBezierBy),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         // Seen from the old end point, every point loses (100, 0) and the controls change places.
         // The first is now (100, 50) - (100, 0) = (0, 50), the second (0, 50) - (100, 0) = (-100,
         // 50), and the end is (-100, 0).
         expectCurve(as<CCBezierBy>(r)->getConfig(), CCPoint(-100, 0), CCPoint(0, 50), CCPoint(-100, 50));
     }},
    {"bezier to: no start yet, the reverse has all points zero",
     [](Parts&) { return CCBezierTo::create(2, curve(CCPoint(100, 0), CCPoint(0, 50), CCPoint(100, 50))); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         expectCurve(as<CCBezierTo>(c)->getToConfig(), CCPoint(100, 0), CCPoint(0, 50), CCPoint(100, 50));
     },
     &typeid(CCBezierBy),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         // The relative curve is derived from the absolute one at the start. Before that it holds
         // zeros, and reversing zeros gives zeros.
         expectCurve(as<CCBezierBy>(r)->getConfig(), CCPoint(0, 0), CCPoint(0, 0), CCPoint(0, 0));
     }},
    {"scale to", [](Parts&) { return CCScaleTo::create(2, 0.5f, 3); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_EQ(as<CCScaleTo>(c)->getEndScaleX(), 0.5f);
         EXPECT_EQ(as<CCScaleTo>(c)->getEndScaleY(), 3.0f);
     },
     nullptr, kNothing},
    {"scale by", [](Parts&) { return CCScaleBy::create(2, 2, 4); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_EQ(as<CCScaleBy>(c)->getEndScaleX(), 2.0f);
         EXPECT_EQ(as<CCScaleBy>(c)->getEndScaleY(), 4.0f);
     },
     &typeid(CCScaleBy),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         // A factor is undone by its reciprocal: 1 / 2 and 1 / 4. Both are exact in binary, so
         // they can be compared for equality.
         EXPECT_EQ(as<CCScaleBy>(r)->getEndScaleX(), 0.5f);
         EXPECT_EQ(as<CCScaleBy>(r)->getEndScaleY(), 0.25f);
     }},
    {"scale by zero: the reverse factor is infinite", [](Parts&) { return CCScaleBy::create(2, 0); }, 7, 2.0f,
     kNothing, &typeid(CCScaleBy),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         // Float division of 1 by 0 gives infinity and no trap, so a reverse is still created.
         EXPECT_EQ(as<CCScaleBy>(r)->getEndScaleX(), std::numeric_limits<float>::infinity());
     }},
};

// ---- Appearance actions ----

// An animate of three frames told apart by their rects' x (0, 4, 8), with
// delay units 1, 1 and 2 at 0.1 s, two loops, restoring.
CCAnimate* threeFrameAnimate()
{
    // The units add up to 4, so one loop takes 0.4 s and the two loops 0.8 s.
    CCArray* steps = CCArray::create();
    const float kUnits[] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        auto* step = new CCAnimationFrame();
        // The rect's x serves as the identity of a frame: copies are different objects, and
        // pointers could not show their order.
        step->initWithSpriteFrame(CCSpriteFrame::create("frames.png", CCRect(4.0f * i, 0, 4, 4)), kUnits[i], nullptr);
        steps->addObject(step);
        // The array holds its own reference after addObject, so the one from new is given back
        // here.
        step->release();
    }
    CCAnimation* animation = CCAnimation::createWithAnimationFrames(steps, 0.1f, 2);
    // Switched on so that a copy or reverse that loses the flag is noticed.
    animation->setRestoreOriginalFrame(true);
    return CCAnimate::create(animation);
}

// The frames' rect x and delay units, in order.
std::vector<std::pair<float, float>> stepsOf(CCAnimation* animation)
{
    // Plain pairs let whole animations be compared in one check, while the identity of the frames
    // is checked apart.
    std::vector<std::pair<float, float>> out;
    for (unsigned int i = 0; i < animation->getFrames()->count(); ++i) {
        auto* step = static_cast<CCAnimationFrame*>(animation->getFrames()->objectAtIndex(i));
        out.emplace_back(step->getSpriteFrame()->getRect().origin.x, step->getDelayUnits());
    }
    return out;
}

// The two fades are each other's reverse. Fade to and tint to aim at an absolute value and have
// none.
const CopyCase kAppearanceCopyCases[] = {
    {"blink", [](Parts&) { return CCBlink::create(2, 5); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) { EXPECT_EQ(as<CCBlink>(c)->getTimes(), 5u); },
     &typeid(CCBlink),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         EXPECT_EQ(as<CCBlink>(r)->getTimes(), 5u);
         EXPECT_EQ(r->getDuration(), 2.0f);
     }},
    {"fade in", [](Parts&) { return CCFadeIn::create(2); }, 7, 2.0f, kNothing, &typeid(CCFadeOut),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) { EXPECT_EQ(r->getDuration(), 2.0f); }},
    {"fade out", [](Parts&) { return CCFadeOut::create(2); }, 7, 2.0f, kNothing, &typeid(CCFadeIn),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) { EXPECT_EQ(r->getDuration(), 2.0f); }},
    {"fade to", [](Parts&) { return CCFadeTo::create(2, 100); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) { EXPECT_EQ(as<CCFadeTo>(c)->getToOpacity(), 100); },
     nullptr, kNothing},
    {"tint to", [](Parts&) { return CCTintTo::create(2, 1, 2, 3); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_TRUE(ccc3BEqual(as<CCTintTo>(c)->getTo(), ccColor3B{1, 2, 3}));
     },
     nullptr, kNothing},
    {"tint by", [](Parts&) { return CCTintBy::create(2, 100, -20, 0); }, 7, 2.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         // One change is positive, one negative and one zero, so a lost sign in the copy or the
         // reverse shows.
         EXPECT_EQ(as<CCTintBy>(c)->getDeltaR(), 100);
         EXPECT_EQ(as<CCTintBy>(c)->getDeltaG(), -20);
         EXPECT_EQ(as<CCTintBy>(c)->getDeltaB(), 0);
     },
     &typeid(CCTintBy),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         EXPECT_EQ(as<CCTintBy>(r)->getDeltaR(), -100);
         EXPECT_EQ(as<CCTintBy>(r)->getDeltaG(), 20);
         EXPECT_EQ(as<CCTintBy>(r)->getDeltaB(), 0);
         EXPECT_EQ(r->getDuration(), 2.0f);
     }},
    {"animate", [](Parts&) { return threeFrameAnimate(); }, 7, 0.1f * 4.0f * 2.0f,
     [](Parts&, CCFiniteTimeAction* o, CCFiniteTimeAction* c) {
         CCAnimation* orig = as<CCAnimate>(o)->getAnimation();
         CCAnimation* copy = as<CCAnimate>(c)->getAnimation();
         ASSERT_NE(copy, nullptr);
         EXPECT_NE(copy, orig) << "a copy of the animation";
         // If the action copy shared the animation, or kept an extra reference to its own, this
         // count would not be 1.
         EXPECT_EQ(copy->retainCount(), 1u) << "held by the copied action only";
         EXPECT_EQ(copy->autoreleaseCount(), 0u);
         // The frames are new objects too, so changing a step of the copy leaves the original
         // alone.
         EXPECT_NE(copy->getFrames()->objectAtIndex(0), orig->getFrames()->objectAtIndex(0)) << "copied frames";
         EXPECT_EQ(stepsOf(copy), stepsOf(orig));
         EXPECT_EQ(copy->getDelayPerUnit(), 0.1f);
         EXPECT_EQ(copy->getLoops(), 2u);
         EXPECT_TRUE(copy->getRestoreOriginalFrame());
         // Each split time is the start of a frame as a share of one loop: 0 / 4, 1 / 4 and 2 / 4.
         // They must be worked out again for the copy.
         EXPECT_EQ(as<CCAnimate>(c)->getSplitTimes(), (std::vector<float>{0.0f, 0.25f, 0.5f}));
     },
     &typeid(CCAnimate),
     [](Parts&, CCFiniteTimeAction* o, CCFiniteTimeAction* r) {
         CCAnimation* orig = as<CCAnimate>(o)->getAnimation();
         CCAnimation* rev = as<CCAnimate>(r)->getAnimation();
         ASSERT_NE(rev, nullptr);
         EXPECT_NE(rev, orig);
         EXPECT_EQ(stepsOf(rev), (std::vector<std::pair<float, float>>{{8, 2}, {4, 1}, {0, 1}})) << "frames reversed";
         // The last frame of the reverse matches the first of the original in value but must be
         // another object.
         EXPECT_NE(rev->getFrames()->objectAtIndex(2), orig->getFrames()->objectAtIndex(0)) << "copied frames";
         EXPECT_EQ(rev->getDelayPerUnit(), 0.1f);
         EXPECT_EQ(rev->getLoops(), 2u);
         EXPECT_TRUE(rev->getRestoreOriginalFrame());
         // This is the same float expression as in the row above, so rounding is equal and an
         // exact comparison holds.
         EXPECT_EQ(r->getDuration(), 0.1f * 4.0f * 2.0f);
         // With the long frame first, the starts move to 0 / 4, 2 / 4 and 3 / 4.
         EXPECT_EQ(as<CCAnimate>(r)->getSplitTimes(), (std::vector<float>{0.0f, 0.5f, 0.75f}));
         // The frames must be reversed in a new list, since the animation may be in use by the
         // original action.
         EXPECT_EQ(stepsOf(orig), (std::vector<std::pair<float, float>>{{0, 1}, {4, 1}, {8, 2}})) << "unchanged";
     }},
    {"animate of no frames",
     [](Parts&) { return CCAnimate::create(CCAnimation::createWithAnimationFrames(CCArray::create(), 0.1f, 1)); }, 7,
     kEpsilon,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         // No frames give no length, so the duration becomes the epsilon. The frame list itself
         // must exist and be empty.
         EXPECT_EQ(as<CCAnimate>(c)->getAnimation()->getFrames()->count(), 0u);
     },
     &typeid(CCAnimate),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) { EXPECT_EQ(r->getDuration(), kEpsilon); }},
};

// ---- Eases: around a recording action of 2 s; the copy of CCActionEase
// keeps the tag, those of its subclasses do not. ----

// The rate of a rate ease or the period of an elastic one; NaN for others.
float easeParameter(CCFiniteTimeAction* action)
{
    // Rate and period are read through the base classes, so one function serves all their
    // subclasses.
    if (auto* rate = dynamic_cast<CCEaseRateAction*>(action)) {
        return rate->getRate();
    }
    if (auto* elastic = dynamic_cast<CCEaseElastic*>(action)) {
        return elastic->getPeriod();
    }
    // NaN says that the ease has no such number. It cannot be mistaken for a real rate or period.
    return std::numeric_limits<float>::quiet_NaN();
}

// NaN is not equal to itself, so a plain comparison would fail for every ease without a parameter.
// An expected NaN is therefore matched with isnan.
void expectSameParameter(float got, float want, const char* what)
{
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << ": " << got;
    } else {
        EXPECT_EQ(got, want) << what;
    }
}

using Wrap = std::function<CCActionInterval*(CCActionInterval*)>;

// Builds a row from what differs between eases: how to wrap the inner action, the tag of the copy,
// the class of the reverse and its parameter. Leaving out the last argument states that the
// reverse has neither rate nor period.
CopyCase easeCase(const char* name, Wrap wrap, int copyTag, const std::type_info* reverseClass,
                  float reverseParameter = std::numeric_limits<float>::quiet_NaN())
{
    // The lambdas hold wrap and reverseParameter by value, as they are called long after this
    // function has returned.
    return CopyCase{
        name,
        [wrap](Parts& p) -> CCFiniteTimeAction* { return wrap(RecordingAction::create(&p.log, "a", 2)); },
        copyTag,
        2.0f,
        [](Parts&, CCFiniteTimeAction* o, CCFiniteTimeAction* c) {
            auto* orig = as<CCActionEase>(o);
            auto* copy = as<CCActionEase>(c);
            expectOwnedCopy(orig->getInnerAction(), copy->getInnerAction(), "inner");
            // The copy is measured against its original, so the rows need not repeat the rate or
            // period.
            expectSameParameter(easeParameter(c), easeParameter(o), "rate or period");
        },
        reverseClass,
        [reverseParameter](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
            auto* rev = as<CCActionEase>(r);
            // Reversing an ease means reversing both parts, the curve and the action inside it.
            EXPECT_EQ(nameOf(rev->getInnerAction()), "a~") << "around the inner action's reverse";
            EXPECT_EQ(rev->getDuration(), 2.0f);
            expectSameParameter(easeParameter(r), reverseParameter, "rate or period");
        }};
}

// Rate eases keep their class and invert the rate: 4 becomes 0.25 and 3 becomes 1 / 3. Ease in out
// is the exception and keeps 3. The other in and out forms swap classes, with the elastic ones
// keeping their period, and the in out forms reverse into their own class.
const CopyCase kEaseCopyCases[] = {
    easeCase("action ease", [](CCActionInterval* a) { return CCActionEase::create(a); }, 7, &typeid(CCActionEase)),
    easeCase("rate action", [](CCActionInterval* a) { return CCEaseRateAction::create(a, 4); }, -1,
             &typeid(CCEaseRateAction), 0.25f),
    easeCase("ease in", [](CCActionInterval* a) { return CCEaseIn::create(a, 3); }, -1, &typeid(CCEaseIn),
             1.0f / 3.0f),
    easeCase("ease out", [](CCActionInterval* a) { return CCEaseOut::create(a, 2); }, -1, &typeid(CCEaseOut), 0.5f),
    easeCase("ease in out: the reverse keeps the rate", [](CCActionInterval* a) { return CCEaseInOut::create(a, 3); },
             -1, &typeid(CCEaseInOut), 3.0f),
    easeCase("exponential in", [](CCActionInterval* a) { return CCEaseExponentialIn::create(a); }, -1,
             &typeid(CCEaseExponentialOut)),
    easeCase("exponential out", [](CCActionInterval* a) { return CCEaseExponentialOut::create(a); }, -1,
             &typeid(CCEaseExponentialIn)),
    easeCase("exponential in out", [](CCActionInterval* a) { return CCEaseExponentialInOut::create(a); }, -1,
             &typeid(CCEaseExponentialInOut)),
    easeCase("sine in", [](CCActionInterval* a) { return CCEaseSineIn::create(a); }, -1, &typeid(CCEaseSineOut)),
    easeCase("sine out", [](CCActionInterval* a) { return CCEaseSineOut::create(a); }, -1, &typeid(CCEaseSineIn)),
    easeCase("sine in out", [](CCActionInterval* a) { return CCEaseSineInOut::create(a); }, -1,
             &typeid(CCEaseSineInOut)),
    easeCase("elastic: no reverse", [](CCActionInterval* a) { return CCEaseElastic::create(a, 0.4f); }, -1, nullptr),
    easeCase("elastic in", [](CCActionInterval* a) { return CCEaseElasticIn::create(a, 0.4f); }, -1,
             &typeid(CCEaseElasticOut), 0.4f),
    easeCase("elastic out", [](CCActionInterval* a) { return CCEaseElasticOut::create(a, 0.4f); }, -1,
             &typeid(CCEaseElasticIn), 0.4f),
    easeCase("elastic in out", [](CCActionInterval* a) { return CCEaseElasticInOut::create(a, 0.4f); }, -1,
             &typeid(CCEaseElasticInOut), 0.4f),
    easeCase("bounce", [](CCActionInterval* a) { return CCEaseBounce::create(a); }, -1, &typeid(CCEaseBounce)),
    easeCase("bounce in", [](CCActionInterval* a) { return CCEaseBounceIn::create(a); }, -1, &typeid(CCEaseBounceOut)),
    easeCase("bounce out", [](CCActionInterval* a) { return CCEaseBounceOut::create(a); }, -1,
             &typeid(CCEaseBounceIn)),
    easeCase("bounce in out", [](CCActionInterval* a) { return CCEaseBounceInOut::create(a); }, -1,
             &typeid(CCEaseBounceInOut)),
    easeCase("back in", [](CCActionInterval* a) { return CCEaseBackIn::create(a); }, -1, &typeid(CCEaseBackOut)),
    easeCase("back out", [](CCActionInterval* a) { return CCEaseBackOut::create(a); }, -1, &typeid(CCEaseBackIn)),
    easeCase("back in out", [](CCActionInterval* a) { return CCEaseBackInOut::create(a); }, -1,
             &typeid(CCEaseBackInOut)),
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique within a suite.
std::string copyCaseName(const ::testing::TestParamInfo<CopyCase>& info)
{
    std::string name = info.param.name;
    // Text after a colon explains the row and is dropped: "move to: no start yet, ..." becomes
    // "move_to". Without a colon, find gives npos and the whole name stays. The part before the
    // colon must therefore differ between the rows of a table.
    name = name.substr(0, name.find(':'));
    for (char& ch : name) {
        // isalnum is undefined for negative values, which a plain char may have, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

// Joins the node fixture with the row parameter, so every row runs as a test of its own with a
// fresh fixture.
class CopyTest : public NodeTest, public ::testing::WithParamInterface<CopyCase> {};

// The order matters: common checks on the copy, then its own checks, then the reverse. The
// call-function rows start the copy and count references, which would disturb checks made later.
TEST_P(CopyTest, CopyAndReverse)
{
    const CopyCase& c = GetParam();
    Parts parts;
    // These objects are made for each test and belong to the pool; the rows that count 3
    // references include that one.
    parts.receiver = Receiver::create();
    parts.node = CCNode::create();
    parts.object = Tracked::create(parts.destroyed);

    CCFiniteTimeAction* original = c.make(parts);
    ASSERT_NE(original, nullptr);
    // The tag is set before copying, so that the copy can be seen to carry it or to fall back to
    // -1.
    original->setTag(7);
    EXPECT_EQ(original->autoreleaseCount(), 1u) << "created autoreleased";

    auto* copy = static_cast<CCFiniteTimeAction*>(original->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(typeid(*copy), typeid(*original)) << "a copy is of the original's class";
    // Tags are expected row by row, because several classes build their copy without taking over
    // the tag.
    EXPECT_EQ(copy->getTag(), c.copyTag);
    EXPECT_EQ(copy->getDuration(), c.copyDuration);
    EXPECT_EQ(copy->retainCount(), 1u);
    EXPECT_EQ(copy->autoreleaseCount(), 0u) << "owned by the caller, not autoreleased";
    // Must be read before copyFields, since some rows start the copy there.
    EXPECT_EQ(copy->getTarget(), nullptr) << "never started";
    // Comes before the reverse is made. A reversed call-function action may hold the receiver as
    // well, and the expected count of 3 leaves no room for it.
    c.copyFields(parts, original, copy);

    // The original has not been started, so the reverse can rely on its construction values alone.
    CCFiniteTimeAction* reversed = original->reverse();
    if (!c.reverseClass) {
        EXPECT_EQ(reversed, nullptr);
    } else {
        ASSERT_NE(reversed, nullptr);
        // The reverse may be of another class, such as hide for show, so the row names it and the
        // original is not the measure.
        EXPECT_EQ(typeid(*reversed), *c.reverseClass);
        EXPECT_NE(reversed, original);
        EXPECT_EQ(reversed->retainCount(), 1u);
        EXPECT_EQ(reversed->autoreleaseCount(), 1u) << "a reverse is autoreleased";
        c.reverseFields(parts, original, reversed);
    }

    // The caller owns the copy and must release it. The reverse is left to the pool; releasing it
    // here would free it twice.
    copy->release();
}

// The four tables run the same test body. The first argument is a prefix that keeps their names
// apart, as in Cases/CopyTest.CopyAndReverse/sequence.
INSTANTIATE_TEST_SUITE_P(Cases, CopyTest, ::testing::ValuesIn(kCopyCases), copyCaseName);
INSTANTIATE_TEST_SUITE_P(Transform, CopyTest, ::testing::ValuesIn(kTransformCopyCases), copyCaseName);
INSTANTIATE_TEST_SUITE_P(Appearance, CopyTest, ::testing::ValuesIn(kAppearanceCopyCases), copyCaseName);
INSTANTIATE_TEST_SUITE_P(Ease, CopyTest, ::testing::ValuesIn(kEaseCopyCases), copyCaseName);

// Follows the life of a selector target held by two actions, when the original goes first and the
// copy is used afterwards.
TEST_F(NodeTest, ReleasingACopiedCallFuncLeavesTheCopysTargetAlive)
{
    SharedCount destroyed;
    // Made with new and not through create, so the pool holds no reference that could keep the
    // receiver alive and hide a missing one.
    auto* receiver = new Receiver(destroyed);
    CCCallFunc* original = CCCallFunc::create(receiver, callfunc_selector(Receiver::plain));
    receiver->release(); // the actions hold it now
    auto* copy = static_cast<CCCallFunc*>(original->copy());

    endOfFrame(); // the original goes with the pool
    EXPECT_EQ(destroyed, 0) << "the copy still holds its selector target";
    // Original and copy held one reference each after the release above; emptying the pool took
    // the original's.
    EXPECT_EQ(receiver->retainCount(), 1u);

    // Created after endOfFrame, as a node made earlier would have gone with the pool too.
    CCNode* node = CCNode::create();
    copy->startWithTarget(node);
    copy->step(1.0f / 60.0f);
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"plain"}));

    copy->release();
    // The last reference goes here, so the receiver pointer must not be used after this release.
    EXPECT_EQ(destroyed, 1) << "released with the copy";
}

} // namespace
} // namespace engine2d::test
