// Copies and reverses of every instant and interval action: the class, the
// tag, the class's own fields, the duration, and who owns the result (a copy
// holds one reference owned by the caller and is not autoreleased; a reverse
// is autoreleased).
#include "ActionTestSupport.h"

#include <functional>
#include <ostream>
#include <typeinfo>

namespace engine2d::test {
namespace {

// What a case builds its action from, made fresh for each case.
struct Parts {
    Log log;
    Receiver* receiver = nullptr;
    CCNode* node = nullptr;
    Tracked* object = nullptr;
    int destroyed = 0;
    int data = 3;
};

using Check = std::function<void(Parts& parts, CCFiniteTimeAction* original, CCFiniteTimeAction* result)>;

struct CopyCase {
    const char* name;
    std::function<CCFiniteTimeAction*(Parts&)> make;
    int copyTag;        // the original's tag is 7
    float copyDuration;
    Check copyFields;
    const std::type_info* reverseClass; // null: no reverse
    Check reverseFields;
};

void PrintTo(const CopyCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr float kEpsilon = 1.1920929e-07f;

// The name of a recording action, "" for anything else.
std::string nameOf(CCFiniteTimeAction* action)
{
    auto* rec = dynamic_cast<RecordingAction*>(action);
    return rec ? rec->name() : "";
}

// The inner actions of a copy are copies, held only by the copy.
void expectOwnedCopy(CCFiniteTimeAction* original, CCFiniteTimeAction* copy, const char* what)
{
    ASSERT_NE(copy, nullptr) << what;
    EXPECT_NE(copy, original) << what;
    EXPECT_EQ(typeid(*copy), typeid(*original)) << what;
    EXPECT_EQ(copy->retainCount(), 1u) << what;
    EXPECT_EQ(copy->autoreleaseCount(), 0u) << what;
    EXPECT_EQ(nameOf(copy), nameOf(original)) << what;
}

const Check kNothing = [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction*) {};

const CopyCase kCopyCases[] = {
    {"interval", [](Parts&) { return CCActionInterval::create(2); }, 7, 2.0f, kNothing, nullptr, kNothing},

    {"extra action: the copy has no tag", [](Parts&) { return ExtraAction::create(); }, -1, 0.0f, kNothing,
     &typeid(ExtraAction), kNothing},

    {"delay", [](Parts&) { return CCDelayTime::create(1.5f); }, 7, 1.5f, kNothing, &typeid(CCDelayTime),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) { EXPECT_EQ(r->getDuration(), 1.5f); }},

    {"sequence",
     [](Parts& p) {
         return CCSequence::createWithTwoActions(RecordingAction::create(&p.log, "a", 1),
                                                 RecordingAction::create(&p.log, "b", 3));
     },
     7, 4.0f,
     [](Parts&, CCFiniteTimeAction* o, CCFiniteTimeAction* c) {
         auto* orig = static_cast<CCSequence*>(o);
         auto* copy = static_cast<CCSequence*>(c);
         expectOwnedCopy(orig->getAction(0), copy->getAction(0), "first");
         expectOwnedCopy(orig->getAction(1), copy->getAction(1), "second");
     },
     &typeid(CCSequence),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         auto* rev = static_cast<CCSequence*>(r);
         EXPECT_EQ(nameOf(rev->getAction(0)), "b~");
         EXPECT_EQ(nameOf(rev->getAction(1)), "a~");
         EXPECT_EQ(rev->getDuration(), 4.0f);
     }},

    {"sequence of one action",
     [](Parts& p) { return CCSequence::create(RecordingAction::create(&p.log, "a", 1), nullptr); }, 7, 1.0f,
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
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
         return CCSpawn::createWithTwoActions(RecordingAction::create(&p.log, "a", 2),
                                              RecordingAction::create(&p.log, "b", 3));
     },
     7, 3.0f,
     [](Parts&, CCFiniteTimeAction* o, CCFiniteTimeAction* c) {
         auto* orig = static_cast<CCSpawn*>(o);
         auto* copy = static_cast<CCSpawn*>(c);
         expectOwnedCopy(orig->getOne(), copy->getOne(), "padded member");
         expectOwnedCopy(orig->getTwo(), copy->getTwo(), "longer member");
         EXPECT_EQ(copy->getOne()->getDuration(), 3.0f);
     },
     &typeid(CCSpawn),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) {
         auto* rev = static_cast<CCSpawn*>(r);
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
         EXPECT_EQ(static_cast<CCRepeat*>(c)->getTimes(), 2u) << "runs twice, like the original";
     },
     &typeid(CCRepeat),
     [](Parts&, CCFiniteTimeAction*, CCFiniteTimeAction* r) { EXPECT_EQ(static_cast<CCRepeat*>(r)->getTimes(), 2u); }},

    {"repeat forever: the copy gets the epsilon duration",
     [](Parts& p) { return CCRepeatForever::create(RecordingAction::create(&p.log, "a", 1)); }, 7, kEpsilon,
     [](Parts&, CCFiniteTimeAction* o, CCFiniteTimeAction* c) {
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
         EXPECT_NE(r, static_cast<CCReverseTime*>(o)->getInnerAction());
         EXPECT_EQ(nameOf(r), "a") << "forwards again";
     }},

    {"targeted action: the forced target is shared",
     [](Parts& p) { return CCTargetedAction::create(p.node, RecordingAction::create(&p.log, "a", 1)); }, 7, 1.0f,
     [](Parts& p, CCFiniteTimeAction* o, CCFiniteTimeAction* c) {
         auto* copy = static_cast<CCTargetedAction*>(c);
         EXPECT_EQ(copy->getForcedTarget(), p.node);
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

    // The call-function copies share the selector target (one more
    // reference) and call the same selector.
    {"call func", [](Parts& p) { return CCCallFunc::create(p.receiver, callfunc_selector(Receiver::plain)); }, 7,
     0.0f,
     [](Parts& p, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_EQ(static_cast<CCCallFunc*>(c)->getTargetCallback(), p.receiver);
         EXPECT_EQ(p.receiver->retainCount(), 3u) << "the pool, the original and the copy";
         c->startWithTarget(p.node);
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
         EXPECT_EQ(p.receiver->nodes, (std::vector<CCNode*>{p.node}));
     },
     &typeid(CCCallFuncN), kNothing},

    {"call func ND",
     [](Parts& p) {
         return CCCallFuncND::create(p.receiver, callfuncND_selector(Receiver::withNodeAndData), &p.data);
     },
     7, 0.0f,
     [](Parts& p, CCFiniteTimeAction*, CCFiniteTimeAction* c) {
         EXPECT_EQ(static_cast<CCCallFuncND*>(c)->getData(), &p.data);
         EXPECT_EQ(p.receiver->retainCount(), 3u);
         c->startWithTarget(p.node);
         c->step(0.0f);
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
         EXPECT_EQ(p.object->retainCount(), 3u) << "the copy holds the object too";
         EXPECT_EQ(p.receiver->retainCount(), 3u);
         c->startWithTarget(p.node);
         c->step(0.0f);
         EXPECT_EQ(p.receiver->objects, (std::vector<CCObject*>{p.object}));
     },
     &typeid(CCCallFuncO), kNothing},
};

class CopyTest : public NodeTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyTest, CopyAndReverse)
{
    const CopyCase& c = GetParam();
    Parts parts;
    parts.receiver = Receiver::create();
    parts.node = CCNode::create();
    parts.object = Tracked::create(&parts.destroyed);

    CCFiniteTimeAction* original = c.make(parts);
    ASSERT_NE(original, nullptr);
    original->setTag(7);
    EXPECT_EQ(original->autoreleaseCount(), 1u) << "created autoreleased";

    auto* copy = static_cast<CCFiniteTimeAction*>(original->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(typeid(*copy), typeid(*original)) << "a copy is of the original's class";
    EXPECT_EQ(copy->getTag(), c.copyTag);
    EXPECT_EQ(copy->getDuration(), c.copyDuration);
    EXPECT_EQ(copy->retainCount(), 1u);
    EXPECT_EQ(copy->autoreleaseCount(), 0u) << "owned by the caller, not autoreleased";
    EXPECT_EQ(copy->getTarget(), nullptr) << "never started";
    c.copyFields(parts, original, copy);

    CCFiniteTimeAction* reversed = original->reverse();
    if (!c.reverseClass) {
        EXPECT_EQ(reversed, nullptr);
    } else {
        ASSERT_NE(reversed, nullptr);
        EXPECT_EQ(typeid(*reversed), *c.reverseClass);
        EXPECT_NE(reversed, original);
        EXPECT_EQ(reversed->retainCount(), 1u);
        EXPECT_EQ(reversed->autoreleaseCount(), 1u) << "a reverse is autoreleased";
        c.reverseFields(parts, original, reversed);
    }

    copy->release();
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyTest, ::testing::ValuesIn(kCopyCases),
                         [](const ::testing::TestParamInfo<CopyCase>& info) {
                             std::string name = info.param.name;
                             name = name.substr(0, name.find(':'));
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(NodeTest, ReleasingACopiedCallFuncLeavesTheCopysTargetAlive)
{
    int destroyed = 0;
    auto* receiver = new Receiver(&destroyed);
    CCCallFunc* original = CCCallFunc::create(receiver, callfunc_selector(Receiver::plain));
    receiver->release(); // the actions hold it now
    auto* copy = static_cast<CCCallFunc*>(original->copy());

    endOfFrame(); // the original goes with the pool
    EXPECT_EQ(destroyed, 0) << "the copy still holds its selector target";
    EXPECT_EQ(receiver->retainCount(), 1u);

    CCNode* node = CCNode::create();
    copy->startWithTarget(node);
    copy->step(1.0f / 60.0f);
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"plain"}));

    copy->release();
    EXPECT_EQ(destroyed, 1) << "released with the copy";
}

} // namespace
} // namespace engine2d::test
