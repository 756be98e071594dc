// Ease actions: the progress each ease hands its inner action, their ends
// and special points, the elastic period, how they start, stop and step
// their inner action, and eases around nothing.
#include "ActionTestSupport.h"

#include <cmath>
#include <functional>
#include <ostream>
#include <typeinfo>

namespace engine2d::test {
namespace {

// An interval action that keeps every progress it is updated with, exactly,
// and notes its starts, stops and steps.
class ProgressProbe : public CCActionInterval {
public:
    static ProgressProbe* create(float duration)
    {
        auto* probe = new ProgressProbe();
        probe->initWithDuration(duration);
        probe->autorelease();
        return probe;
    }

    // Deleting a null pointer does nothing, so the delete needs no check whether
    // copyObjectFromZone made a zone. This body itself hands over none of the probe's record,
    // counters or hook.
    CCObject* copyWithZone(CCZone* pZone) override
    {
        CCZone* pNewZone = nullptr;
        auto* pRet = copyObjectFromZone<ProgressProbe>(pZone, pNewZone);
        CCActionInterval::copyWithZone(pZone);
        delete pNewZone;
        return pRet;
    }
    // The count goes up after the base has taken the target, so a test that sees starts at 1 can
    // also check getTarget().
    void startWithTarget(CCObject* pTarget) override
    {
        CCActionInterval::startWithTarget(pTarget);
        ++starts;
    }
    // Stores the float untouched and does not call the base, so the length of received is the
    // number of updates and its entries can be compared exactly.
    void update(float t) override { received.push_back(t); }
    void stop() override
    {
        // The hook runs before the base stop, so it sees the state as it is when the ease stops
        // its inner action. Calling an empty std::function would throw, hence the check.
        if (onStop) {
            onStop();
        }
        ++stops;
        CCActionInterval::stop();
    }
    // Counted so that a test can prove an ease drives its inner action through update() alone; the
    // count is expected to stay 0.
    void step(float dt) override
    {
        ++steps;
        CCActionInterval::step(dt);
    }
    // Gives a new probe with the same duration and an empty record. Being non-null, it lets an
    // ease build its own reverse, which a plain CCActionInterval does not.
    CCActionInterval* reverse() override { return create(m_fDuration); }

    std::vector<float> received;
    int starts = 0;
    int stops = 0;
    int steps = 0;
    // Optional. Lambdas put here may capture a test's locals by reference, so stop() must not run
    // after those locals are gone.
    std::function<void()> onStop;
};

using Wrap = std::function<CCActionInterval*(CCActionInterval*)>;

// The progress the inner action receives at t = 0, 0.25, 0.5, 0.75 and 1,
// worked out in single precision, operation by operation, from the time
// functions with pi as 3.1415927.
struct EaseCase {
    // Serves as the key for wrapOf() and, through caseName(), as the test's name. It must
    // therefore stay unique even after its spaces and dots have become underscores.
    const char* name;
    Wrap wrap;
    // Matches kTimes index by index: expected[1] is the value for t = 0.25.
    float expected[5];
};

// GoogleTest finds this by argument-dependent lookup and prints the name in reports in place of
// the raw bytes of the struct.
void PrintTo(const EaseCase& c, std::ostream* os)
{
    *os << c.name;
}

// These are all exact binary fractions, so the inputs carry no rounding error of their own into
// the expected values.
const float kTimes[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

// Worked entries: exponential in at 0.5 is 2^-5 - 0.001 = 0.03025, and ease in out with rate 2 at
// 0.25 is 0.5 x 0.5^2 = 0.125. The sine, elastic, bounce and back pairs mirror each other, in(t) =
// 1 - out(1 - t): bounce in at 0.25 is 0.02734375 and bounce out at 0.75 is 0.97265625. The
// exponential pair does not, because of the 0.001.
const EaseCase kEaseCases[] = {
    {"action ease", [](CCActionInterval* a) { return CCActionEase::create(a); }, {0, 0.25f, 0.5f, 0.75f, 1}},
    {"rate action", [](CCActionInterval* a) { return CCEaseRateAction::create(a, 3); }, {0, 0.25f, 0.5f, 0.75f, 1}},
    {"ease in rate 2", [](CCActionInterval* a) { return CCEaseIn::create(a, 2); }, {0, 0.0625f, 0.25f, 0.5625f, 1}},
    {"ease in rate 3",
     [](CCActionInterval* a) { return CCEaseIn::create(a, 3); },
     {0, 0.015625f, 0.125f, 0.421875f, 1}},
    {"ease out rate 2",
     [](CCActionInterval* a) { return CCEaseOut::create(a, 2); },
     {0, 0.5f, 0.707106769f, 0.866025388f, 1}},
    {"ease out rate 3",
     [](CCActionInterval* a) { return CCEaseOut::create(a, 3); },
     {0, 0.629960537f, 0.793700516f, 0.908560276f, 1}},
    {"ease in out rate 2",
     [](CCActionInterval* a) { return CCEaseInOut::create(a, 2); },
     {0, 0.125f, 0.5f, 0.875f, 1}},
    {"ease in out rate 3",
     [](CCActionInterval* a) { return CCEaseInOut::create(a, 3); },
     {0, 0.0625f, 0.5f, 0.9375f, 1}},
    {"exponential in",
     [](CCActionInterval* a) { return CCEaseExponentialIn::create(a); },
     {0, 0.00452427147f, 0.0302499998f, 0.17577669f, 0.999000013f}},
    {"exponential out",
     [](CCActionInterval* a) { return CCEaseExponentialOut::create(a); },
     {0, 0.823223293f, 0.96875f, 0.994475722f, 1}},
    {"exponential in out",
     [](CCActionInterval* a) { return CCEaseExponentialInOut::create(a); },
     {0.00048828125f, 0.015625f, 0.5f, 0.984375f, 0.999511719f}},
    {"sine in",
     [](CCActionInterval* a) { return CCEaseSineIn::create(a); },
     {0, 0.0761204958f, 0.292893231f, 0.617316604f, 1}},
    {"sine out",
     [](CCActionInterval* a) { return CCEaseSineOut::create(a); },
     {0, 0.382683456f, 0.707106769f, 0.923879504f, 1}},
    {"sine in out",
     [](CCActionInterval* a) { return CCEaseSineInOut::create(a); },
     {0, 0.146446615f, 0.5f, 0.853553414f, 1}},
    {"elastic", [](CCActionInterval* a) { return CCEaseElastic::create(a); }, {0, 0.25f, 0.5f, 0.75f, 1}},
    {"elastic in",
     [](CCActionInterval* a) { return CCEaseElasticIn::create(a); },
     {0, -0.00552427163f, -0.015625013f, 0.088388212f, 1}},
    {"elastic out",
     [](CCActionInterval* a) { return CCEaseElasticOut::create(a); },
     {0, 0.911611676f, 1.015625f, 1.00552428f, 1}},
    {"elastic in out",
     [](CCActionInterval* a) { return CCEaseElasticInOut::create(a); },
     {0, -0.00781250652f, 0.5f, 1.0078125f, 1}},
    {"elastic in period 0.45",
     [](CCActionInterval* a) { return CCEaseElasticIn::create(a, 0.45f); },
     {0, -0.00276212906f, 0.023938885f, -0.166115731f, 1}},
    {"elastic out period 0.45",
     [](CCActionInterval* a) { return CCEaseElasticOut::create(a, 0.45f); },
     {0, 1.16611576f, 0.976061106f, 1.00276208f, 1}},
    {"elastic in out period 0",
     [](CCActionInterval* a) { return CCEaseElasticInOut::create(a, 0); },
     {0, 0.0119694425f, 0.5f, 0.988030553f, 1}},
    {"bounce", [](CCActionInterval* a) { return CCEaseBounce::create(a); }, {0, 0.25f, 0.5f, 0.75f, 1}},
    {"bounce in",
     [](CCActionInterval* a) { return CCEaseBounceIn::create(a); },
     {0, 0.02734375f, 0.234375f, 0.52734375f, 1}},
    {"bounce out",
     [](CCActionInterval* a) { return CCEaseBounceOut::create(a); },
     {0, 0.47265625f, 0.765625f, 0.97265625f, 1}},
    {"bounce in out",
     [](CCActionInterval* a) { return CCEaseBounceInOut::create(a); },
     {0, 0.1171875f, 0.5f, 0.8828125f, 1}},
    {"back in",
     [](CCActionInterval* a) { return CCEaseBackIn::create(a); },
     {0, -0.0641365647f, -0.087697506f, 0.182590306f, 1}},
    {"back out",
     [](CCActionInterval* a) { return CCEaseBackOut::create(a); },
     {0, 0.817409694f, 1.08769751f, 1.06413651f, 1}},
    {"back in out",
     [](CCActionInterval* a) { return CCEaseBackInOut::create(a); },
     {0, -0.0996818393f, 0.5f, 1.09968185f, 1}},
};

// GoogleTest accepts only ASCII letters, digits and underscores in the names of parameterized
// tests, so "elastic in period 0.45" becomes "elastic_in_period_0_45". The argument is taken by
// value because it is edited in place.
std::string caseName(std::string name)
{
    for (char& ch : name) {
        // Passing a negative char to isalnum is undefined, so the cast to unsigned char comes
        // first.
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

// NodeTest supplies the fixture, and the parameter interface adds GetParam(), which TEST_P needs.
class EaseFunctionTest : public NodeTest, public ::testing::WithParamInterface<EaseCase> {};

TEST_P(EaseFunctionTest, HandsTheInnerActionTheEasedProgress)
{
    const EaseCase& c = GetParam();
    ProgressProbe* probe = ProgressProbe::create(2);
    CCActionInterval* ease = c.wrap(probe);
    ASSERT_NE(ease, nullptr);
    CCNode* node = CCNode::create();
    ease->startWithTarget(node);
    for (float t : kTimes) {
        // Progress is handed over directly, without frames, so the probe's duration of 2 does not
        // enter into the values.
        ease->update(t);
    }
    // Has to be fatal: the loop below indexes received up to 4 and would read past its end if an
    // update had been swallowed.
    ASSERT_EQ(probe->received.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // Within 4 units in the last place: libm's powf, sinf and cosf may
        // round differently from the reference by one unit.
        EXPECT_FLOAT_EQ(probe->received[i], c.expected[i]) << c.name << " at t = " << kTimes[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EaseFunctionTest, ::testing::ValuesIn(kEaseCases),
                         [](const ::testing::TestParamInfo<EaseCase>& info) { return caseName(info.param.name); });

// What one ease hands its inner action for one progress.
float eased(const Wrap& wrap, float t)
{
    // A new probe and ease for each call keep state from leaking between values; elastic in out,
    // for one, stores a replaced period at an update. The ease is updated without having been
    // started.
    ProgressProbe* probe = ProgressProbe::create(1);
    CCActionInterval* ease = wrap(probe);
    ease->update(t);
    // at() throws if the ease handed nothing on, which fails the test instead of reading an empty
    // vector.
    return probe->received.at(0);
}

Wrap wrapOf(const char* name)
{
    for (const EaseCase& c : kEaseCases) {
        // Compared as a std::string, because two char pointers would compare addresses and not
        // text.
        if (std::string(c.name) == name) {
            return c.wrap;
        }
    }
    // ADD_FAILURE marks the test as failed without returning, which FAIL could not do in a
    // function that returns a value. The plain ease below then lets the caller carry on without
    // calling an empty Wrap.
    ADD_FAILURE() << "no case " << name;
    return [](CCActionInterval* a) { return CCActionEase::create(a); };
}

TEST_F(NodeTest, EaseEndsAreExactWhereTheyShouldBe)
{
    EXPECT_EQ(eased(wrapOf("exponential in"), 0), 0.0f);
    EXPECT_EQ(eased(wrapOf("exponential in"), 1), 0.999f) << "0.1 % short of the end";
    EXPECT_EQ(eased(wrapOf("exponential out"), 0), 0.0f);
    EXPECT_EQ(eased(wrapOf("exponential out"), 1), 1.0f);
    // Without a special case the formula gives 0.5 x 2^-10 at 0, and 1 minus the same amount at 1.
    EXPECT_EQ(eased(wrapOf("exponential in out"), 0), 0.00048828125f) << "no special case at the ends";
    EXPECT_EQ(eased(wrapOf("exponential in out"), 0.5f), 0.5f);
    EXPECT_EQ(eased(wrapOf("exponential in out"), 1), 0.99951171875f);
    EXPECT_EQ(eased(wrapOf("ease in rate 2"), 0.5f), 0.25f);
    EXPECT_NEAR(eased(wrapOf("ease in out rate 2"), 0.5f), 0.5f, 1e-7f);
    EXPECT_NEAR(eased(wrapOf("sine in out"), 0.5f), 0.5f, 1e-7f);
    for (float t : {0.1f, 0.3f, 0.64f, 0.9f}) {
        // Rate 2 raises t to the power 1/2, so 0.64 gives 0.8. These times lie outside the table's
        // quarter steps.
        EXPECT_FLOAT_EQ(eased(wrapOf("ease out rate 2"), t), std::sqrt(t)) << "t = " << t;
    }
    // These reach their ends through arithmetic, so a small error is allowed. Just below 1 floats
    // are about 6e-8 apart, so 1e-7 admits a result one float short of 1 but not one float above
    // it, which is about 1.2e-7 away.
    for (const char* name : {"back in", "back out", "back in out", "bounce in", "bounce out", "bounce in out",
                             "sine in", "sine out", "ease in out rate 3"}) {
        EXPECT_NEAR(eased(wrapOf(name), 0), 0.0f, 1e-7f) << name;
        EXPECT_NEAR(eased(wrapOf(name), 1), 1.0f, 1e-7f) << name;
    }
}

TEST_F(NodeTest, BackEasesOvershoot)
{
    // Scan in steps of 0.01 for the lowest and highest values.
    float lowest = 1, lowestAt = 0, highest = 0, highestAt = 0;
    for (int i = 0; i <= 100; ++i) {
        const float t = static_cast<float>(i) / 100.0f;
        const float in = eased(wrapOf("back in"), t);
        const float out = eased(wrapOf("back out"), t);
        // The start values, 1 for lowest and 0 for highest, are ones the curves pass at once, so
        // both positions get set from real samples. The strict comparison keeps the first of equal
        // values.
        if (in < lowest) {
            lowest = in;
            lowestAt = t;
        }
        if (out > highest) {
            highest = out;
            highestAt = t;
        }
    }
    EXPECT_NEAR(lowest, -0.1f, 0.001f);
    // The scan can only land on multiples of 0.01, so the position is allowed to be one step off,
    // with a little extra for rounding.
    EXPECT_NEAR(lowestAt, 0.42f, 0.011f);
    EXPECT_NEAR(highest, 1.1f, 0.001f);
    // Follows from the mirror relation: a low of -0.1 at 0.42 turns into a high of 1 + 0.1 at 1 -
    // 0.42 = 0.58.
    EXPECT_NEAR(highestAt, 0.58f, 0.011f);
}

TEST_F(NodeTest, ElasticEasesPassTheEndsExactlyAndLeaveZeroToOneBetween)
{
    for (const char* name : {"elastic in", "elastic out", "elastic in out", "elastic in period 0.45",
                             "elastic out period 0.45", "elastic in out period 0"}) {
        // Compared exactly, since the elastic eases pass 0 and 1 through. The oscillating formula
        // would be subject to rounding there.
        EXPECT_EQ(eased(wrapOf(name), 0), 0.0f) << name;
        EXPECT_EQ(eased(wrapOf(name), 1), 1.0f) << name;
        bool outside = false;
        // Only the inside is scanned, from 0.01 to 0.99. The table's times would not be enough:
        // with period 0 its values at 0.25 and 0.75, about 0.012 and 0.988, both lie within 0 to
        // 1.
        for (int i = 1; i < 100; ++i) {
            const float v = eased(wrapOf(name), static_cast<float>(i) / 100.0f);
            // One value on either side is enough, as elastic in dips below 0 while elastic out
            // rises above 1.
            outside = outside || v < 0.0f || v > 1.0f;
        }
        EXPECT_TRUE(outside) << name << " overshoots somewhere";
    }
}

TEST_F(NodeTest, BounceTimeArcs)
{
    // The inner action is needed only because create() gives nothing without one; bounceTime() is
    // called directly and no update takes place.
    CCEaseBounce* bounce = CCEaseBounce::create(CCActionInterval::create(1));
    EXPECT_EQ(bounce->bounceTime(0), 0.0f);
    EXPECT_EQ(bounce->bounceTime(1), 1.0f);
    // 1/2.75 as a float lies above the double bound, so it falls in the
    // second arc, whose vertex it is: 1 either way.
    const float x = 1.0f / 2.75f;
    EXPECT_GT(static_cast<double>(x), 1 / 2.75);
    EXPECT_EQ(bounce->bounceTime(x), 1.0f);
    // The expected value multiplies in the order factor, time, time in single precision, so that
    // the rounding agrees and exact equality can hold.
    EXPECT_EQ(bounce->bounceTime(std::nextafter(x, 0.0f)), 7.5625f * std::nextafter(x, 0.0f) * std::nextafter(x, 0.0f))
        << "just below: the first arc";
    // The vertices of the other arcs.
    EXPECT_FLOAT_EQ(bounce->bounceTime(1.5f / 2.75f), 0.75f);
    // The low points lie 1/4, 1/16 and 1/64 below 1, which gives 0.75, 0.9375 and 0.984375: each
    // dip is a quarter as deep as the one before.
    EXPECT_FLOAT_EQ(bounce->bounceTime(2.25f / 2.75f), 0.9375f);
    EXPECT_FLOAT_EQ(bounce->bounceTime(2.625f / 2.75f), 0.984375f);
    // The joins: each arc ends at 1.
    EXPECT_NEAR(bounce->bounceTime(std::nextafter(2.0f / 2.75f, 0.0f)), 1.0f, 1e-6f);
    // Doubling is exact in binary, so this time lies above 2/2.75 in double just as x lies above
    // 1/2.75. The check before it, one float lower, covers the other side of the join.
    EXPECT_NEAR(bounce->bounceTime(2.0f / 2.75f), 1.0f, 1e-6f);
    EXPECT_NEAR(bounce->bounceTime(2.5f / 2.75f), 1.0f, 1e-6f);
}

TEST_F(NodeTest, ElasticInOutReplacesAPeriodOfZeroAtItsFirstUpdateBetweenTheEnds)
{
    CCEaseElasticInOut* ease = CCEaseElasticInOut::create(ProgressProbe::create(1), 0);
    // 0 and 1 are handed through without using the period, so neither triggers the replacement.
    ease->update(0);
    ease->update(1);
    EXPECT_EQ(ease->getPeriod(), 0.0f) << "the ends leave it";
    ease->update(0.3f);
    // 0.3f * 1.5f rounds to the float just above 0.45f, so an exact comparison also tells the
    // computed period from the literal 0.45f.
    EXPECT_EQ(ease->getPeriod(), 0.450000018f);
    EXPECT_EQ(ease->getPeriod(), 0.3f * 1.5f);

    // copy() hands the caller a reference, so it is released below; the result of reverse() is not
    // released here.
    auto* copy = static_cast<CCEaseElasticInOut*>(ease->copy());
    EXPECT_EQ(copy->getPeriod(), 0.450000018f) << "the copy takes the stored period";
    copy->release();
    // The cast checks that the reverse of an in-out ease is again an in-out ease. It can exist at
    // all because the probe has a reverse.
    auto* reversed = dynamic_cast<CCEaseElasticInOut*>(ease->reverse());
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(reversed->getPeriod(), 0.450000018f);

    CCEaseElasticInOut* fresh = CCEaseElasticInOut::create(ProgressProbe::create(1), 0);
    auto* early = static_cast<CCEaseElasticInOut*>(fresh->copy());
    // Copying does not itself replace the 0; only an update between the ends does.
    EXPECT_EQ(early->getPeriod(), 0.0f) << "copied before any update";
    early->release();
}

TEST_F(NodeTest, ElasticDefaultPeriod)
{
    EXPECT_EQ(CCEaseElastic::create(ProgressProbe::create(1))->getPeriod(), 0.3f);
    EXPECT_EQ(CCEaseElasticIn::create(ProgressProbe::create(1))->getPeriod(), 0.3f);
    EXPECT_EQ(CCEaseElasticOut::create(ProgressProbe::create(1))->getPeriod(), 0.3f);
    EXPECT_EQ(CCEaseElasticInOut::create(ProgressProbe::create(1))->getPeriod(), 0.3f);
    EXPECT_EQ(CCEaseElasticIn::create(ProgressProbe::create(1), 0.7f)->getPeriod(), 0.7f);
}

// Every one of the 22 ease classes, made around an action.
const std::function<CCActionEase*(CCActionInterval*)> kMakers[] = {
    [](CCActionInterval* a) { return CCActionEase::create(a); },
    [](CCActionInterval* a) { return CCEaseRateAction::create(a, 2); },
    [](CCActionInterval* a) { return CCEaseIn::create(a, 2); },
    [](CCActionInterval* a) { return CCEaseOut::create(a, 2); },
    [](CCActionInterval* a) { return CCEaseInOut::create(a, 2); },
    [](CCActionInterval* a) { return CCEaseExponentialIn::create(a); },
    [](CCActionInterval* a) { return CCEaseExponentialOut::create(a); },
    [](CCActionInterval* a) { return CCEaseExponentialInOut::create(a); },
    [](CCActionInterval* a) { return CCEaseSineIn::create(a); },
    [](CCActionInterval* a) { return CCEaseSineOut::create(a); },
    [](CCActionInterval* a) { return CCEaseSineInOut::create(a); },
    [](CCActionInterval* a) { return CCEaseElastic::create(a); },
    [](CCActionInterval* a) { return CCEaseElasticIn::create(a, 0.3f); },
    [](CCActionInterval* a) { return CCEaseElasticOut::create(a); },
    [](CCActionInterval* a) { return CCEaseElasticInOut::create(a); },
    [](CCActionInterval* a) { return CCEaseBounce::create(a); },
    [](CCActionInterval* a) { return CCEaseBounceIn::create(a); },
    [](CCActionInterval* a) { return CCEaseBounceOut::create(a); },
    [](CCActionInterval* a) { return CCEaseBounceInOut::create(a); },
    [](CCActionInterval* a) { return CCEaseBackIn::create(a); },
    [](CCActionInterval* a) { return CCEaseBackOut::create(a); },
    [](CCActionInterval* a) { return CCEaseBackInOut::create(a); },
};

TEST_F(NodeTest, EveryEaseAroundNothingIsNothing)
{
    // Ties the table to the number of ease classes, so adding or dropping a maker stops the build
    // until this count is changed too.
    static_assert(std::size(kMakers) == 22);
    for (size_t i = 0; i < std::size(kMakers); ++i) {
        EXPECT_EQ(kMakers[i](nullptr), nullptr) << "maker " << i;
    }
    // Built by hand because create() returns null for a null action and would leave no object to
    // examine. It is not autoreleased, so the test releases it.
    auto* ease = new CCActionEase();
    EXPECT_FALSE(ease->initWithAction(nullptr));
    EXPECT_EQ(ease->getInnerAction(), nullptr);
    ease->update(0.5f); // no inner action: nothing to update
    ease->release();
}

TEST_F(NodeTest, EveryEaseWithoutAReversibleInnerActionHasNoReverse)
{
    for (size_t i = 0; i < std::size(kMakers); ++i) {
        CCActionInterval* plain = CCActionInterval::create(1); // no reverse
        CCActionEase* ease = kMakers[i](plain);
        ASSERT_NE(ease, nullptr) << "maker " << i;
        // typeid names the actual ease class behind the base pointer. The spelling depends on the
        // compiler, so it serves only as a label in failure messages.
        EXPECT_EQ(ease->reverse(), nullptr) << typeid(*ease).name();
    }
    // Checked apart from the loop, where the missing inner reverse would be reason enough for a
    // null result. Here the probe does have a reverse, so the null comes from CCEaseElastic
    // itself.
    EXPECT_EQ(CCEaseElastic::create(ProgressProbe::create(1))->reverse(), nullptr)
        << "the plain elastic ease has none even with a reversible inner action";
}

TEST_F(NodeTest, EveryEaseStartsStopsAndUpdatesOnlyItsInnerAction)
{
    for (size_t i = 0; i < std::size(kMakers); ++i) {
        ProgressProbe* probe = ProgressProbe::create(0.5f);
        CCActionEase* ease = kMakers[i](probe);
        const std::string name = typeid(*ease).name();
        EXPECT_EQ(ease->getDuration(), 0.5f) << name;
        EXPECT_EQ(ease->getInnerAction(), probe) << name;
        EXPECT_EQ(probe->retainCount(), 2u) << name << ": the pool and the ease";

        CCNode* node = CCNode::create();
        // The node has to be running for its actions to advance with the frames.
        node->onEnter();
        node->runAction(ease);
        EXPECT_EQ(probe->starts, 1) << name;
        EXPECT_EQ(probe->getTarget(), node) << name << ": the inner action runs on the ease's target";

        // The inner action's progress at the last frame is the ease's value
        // at 1, however it is reached.
        bool targetSetAtStop = false;
        // Captures locals of this pass by reference, so the stop must come before the pass ends;
        // the third frame brings it.
        probe->onStop = [&] { targetSetAtStop = ease->getTarget() == node; };
        // The first frame only starts the clock, at elapsed 0 whatever its length. The next two
        // bring it to 0.3 and 0.6 of a duration of 0.5, so the progress is 0, 0.6 and then 1, cut
        // off at the end: three updates.
        frame(0.1f);
        frame(0.3f);
        EXPECT_EQ(node->numberOfRunningActions(), 1u) << name;
        frame(0.3f);
        EXPECT_EQ(node->numberOfRunningActions(), 0u) << name << ": done by its own elapsed time";
        EXPECT_EQ(probe->received.size(), 3u) << name;
        EXPECT_EQ(probe->steps, 0) << name << ": the inner action is never stepped";
        // Elapsed time is kept by the ease alone; the inner action's own clock does not move
        // because nothing steps it.
        EXPECT_FLOAT_EQ(probe->getElapsed(), 0.0f) << name;
        EXPECT_EQ(probe->stops, 1) << name;
        EXPECT_TRUE(targetSetAtStop) << name << ": the inner action stops before the ease clears its target";
        EXPECT_EQ(ease->getTarget(), nullptr) << name;
        node->onExit();
    }
}

TEST_F(NodeTest, EaseOfAZeroDurationActionHasTheSmallestDuration)
{
    // The value is FLT_EPSILON, the gap between 1 and the next float. A duration above zero keeps
    // the division of elapsed time by duration defined.
    EXPECT_EQ(CCEaseIn::create(ProgressProbe::create(0), 2)->getDuration(), 1.1920929e-07f);
    EXPECT_EQ(CCActionEase::create(CCDelayTime::create(3))->getDuration(), 3.0f);
}

TEST_F(NodeTest, EaseMovesANode)
{
    // A move by 100 eased out with rate 2: the node is at 100 x sqrt(t).
    CCNode* node = CCNode::create();
    node->onEnter();
    node->runAction(CCEaseOut::create(CCMoveBy::create(1, CCPoint(100, 0)), 2));
    // The first frame counts as time 0 despite its 0.1, so the node has not moved yet.
    frame(0.1f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 0);
    // At 0.25 of the one-second move the eased progress is sqrt(0.25) = 0.5, half of the 100.
    frame(0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 50);
    frame(0.75f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 100);
    node->onExit();
}

TEST_F(NodeTest, EaseInsideASequenceIsUpdatedByTheSequence)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    ProgressProbe* probe = ProgressProbe::create(1);
    // The null ends the variadic list. Delay and ease last 1 each, so the sequence lasts 2 and the
    // ease owns its second half.
    node->runAction(CCSequence::create(CCDelayTime::create(1), CCEaseIn::create(probe, 2), nullptr));
    frame(0.1f);
    // Elapsed 1.5 of 2 is 0.75 of the sequence, which is (0.75 - 0.5) / 0.5 = 0.5 of the ease, and
    // rate 2 turns that into 0.25. It is the probe's first update, as the frame before fell within
    // the delay.
    frame(1.5f);
    EXPECT_EQ(probe->starts, 1);
    ASSERT_EQ(probe->received.size(), 1u);
    EXPECT_FLOAT_EQ(probe->received[0], 0.25f);
    // Elapsed is now 2.5, past the end, so the progress is held at 1 and the sequence finishes,
    // stopping the ease and through it the probe once.
    frame(1.0f);
    EXPECT_EQ(probe->received.back(), 1.0f);
    EXPECT_EQ(probe->stops, 1);
    node->onExit();
}

} // namespace
} // namespace engine2d::test
