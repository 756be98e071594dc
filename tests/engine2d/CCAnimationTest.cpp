// Animations and their steps without GL: creation, delay units and
// durations, arrays ended by a null element, deep copies, setFrames, and the
// references held.
#include "EngineTestSupport.h"

#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <vector>

namespace engine2d::test {
namespace {

// Gives each test a texture object without an image and helpers that build frames and steps. What
// the helpers return is autoreleased, so tests release only what they make with new or get from
// copy().
class CCAnimationTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        director = CCDirector::sharedDirector();
        texture = new CCTexture2D();
    }
    void TearDown() override
    {
        // Drops only the fixture's reference; sprite frames that are still pending may hold the
        // texture a little longer.
        texture->release();
        CCTextureCache::purgeSharedTextureCache();
        director->release();
        EngineTest::TearDown();
    }

    // A frame whose rect's x tells it apart (autoreleased).
    CCSpriteFrame* spriteFrame(float x) { return CCSpriteFrame::createWithTexture(texture, CCRect(x, 0, 4, 4)); }
    // A step of its own (autoreleased).
    static CCAnimationFrame* step(CCSpriteFrame* frame, float units, CCDictionary* info = nullptr)
    {
        // Built in two stages, construction and then the initialiser. The autorelease hands the
        // first reference to the pool, so the caller must not release the step.
        auto* s = new CCAnimationFrame();
        s->initWithSpriteFrame(frame, units, info);
        s->autorelease();
        return s;
    }
    // The cast is unchecked, so this is only for animations whose array holds steps, and for an
    // index below the count.
    static CCAnimationFrame* stepAt(CCAnimation* animation, unsigned index)
    {
        return static_cast<CCAnimationFrame*>(animation->getFrames()->objectAtIndex(index));
    }

    CCDirector* director = nullptr;
    CCTexture2D* texture = nullptr;
};

TEST_F(CCAnimationTest, CreateGivesAnEmptyAnimation)
{
    CCAnimation* animation = CCAnimation::create();
    EXPECT_EQ(animation->getLoops(), 1u);
    EXPECT_EQ(animation->getDelayPerUnit(), 0.0f);
    ASSERT_NE(animation->getFrames(), nullptr);
    EXPECT_EQ(animation->getFrames()->count(), 0u);
    EXPECT_EQ(animation->getTotalDelayUnits(), 0.0f);
    EXPECT_EQ(animation->getDuration(), 0.0f);
    EXPECT_FALSE(animation->getRestoreOriginalFrame());

    // Constructed without an initialiser, which leaves no loops and no step array. Code that reads
    // the frames of such an animation has to expect null until a first step is added.
    auto* bare = new CCAnimation();
    EXPECT_EQ(bare->getLoops(), 0u) << "the initialisers set the loops";
    EXPECT_EQ(bare->getFrames(), nullptr);
    bare->addSpriteFrame(spriteFrame(1));
    EXPECT_EQ(bare->getFrames()->count(), 1u) << "the first step makes the array";
    bare->release();
}

TEST_F(CCAnimationTest, SpriteFramesBecomeStepsOfOneUnit)
{
    CCSpriteFrame* frames[] = {spriteFrame(1), spriteFrame(2), spriteFrame(3)};
    // The trailing null ends the argument list and is not stored as an element.
    CCArray* array = CCArray::create(frames[0], frames[1], frames[2], nullptr);
    CCAnimation* animation = CCAnimation::createWithSpriteFrames(array, 0.1f);
    ASSERT_EQ(animation->getFrames()->count(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(stepAt(animation, i)->getSpriteFrame(), frames[i]) << "the frame itself, not a copy";
        EXPECT_EQ(stepAt(animation, i)->getDelayUnits(), 1.0f);
        EXPECT_EQ(stepAt(animation, i)->getUserInfo(), nullptr);
    }
    EXPECT_EQ(animation->getTotalDelayUnits(), 3.0f);
    // Three steps of one unit at 0.1 each.
    EXPECT_NEAR(animation->getDuration(), 0.3f, 1e-6f);
    EXPECT_EQ(animation->getLoops(), 1u);
    EXPECT_EQ(CCAnimation::createWithSpriteFrames(nullptr, 0.5f)->getFrames()->count(), 0u) << "no array";

    animation->addSpriteFrame(spriteFrame(4));
    animation->addSpriteFrameWithTexture(texture, CCRect(5, 6, 7, 8));
    // A null frame is ignored, so the count goes from 3 to 5 and not to 6, and the total units
    // follow it.
    animation->addSpriteFrame(nullptr);
    ASSERT_EQ(animation->getFrames()->count(), 5u);
    EXPECT_EQ(animation->getTotalDelayUnits(), 5.0f);
    // The height of 8 comes from the rectangle passed with the texture, which shows that step 4 is
    // the one made from it.
    EXPECT_FLOAT_EQ(stepAt(animation, 4)->getSpriteFrame()->getRect().size.height, 8.0f);
    EXPECT_EQ(stepAt(animation, 4)->getSpriteFrame()->getTexture(), texture);

    animation->addSpriteFrameWithFileName("missing.png");
    EXPECT_EQ(animation->getFrames()->count(), 5u) << "an image that cannot be loaded adds nothing";
    EXPECT_EQ(animation->getTotalDelayUnits(), 5.0f);
}

TEST_F(CCAnimationTest, DelayUnitsAndLoopsOfAnimationFrames)
{
    CCArray* steps = CCArray::create(step(spriteFrame(1), 1), step(spriteFrame(2), 2), step(spriteFrame(3), 0.5f), nullptr);
    CCAnimation* animation = CCAnimation::createWithAnimationFrames(steps, 0.2f, 3);
    // 1 + 2 + 0.5 units make 3.5, and at 0.2 per unit a pass lasts 0.7. Counting the three loops
    // would give 2.1.
    EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 3.5f);
    EXPECT_FLOAT_EQ(animation->getDuration(), 0.7f) << "one pass; the loops do not enter";
    EXPECT_EQ(animation->getLoops(), 3u);
    EXPECT_FLOAT_EQ(animation->getDelayPerUnit(), 0.2f);
    animation->setDelayPerUnit(1.0f);
    // The duration follows the current delay per unit and is not fixed at creation: 3.5 units at
    // 1.0 each.
    EXPECT_FLOAT_EQ(animation->getDuration(), 3.5f);
    EXPECT_EQ(CCAnimation::createWithAnimationFrames(nullptr, 1, 1)->getFrames()->count(), 0u);
}

TEST_F(CCAnimationTest, ANullElementEndsTheArray)
{
    CCSpriteFrame* first = spriteFrame(1);
    CCSpriteFrame* hidden = spriteFrame(2);
    CCArray* frames = CCArray::create(first, hidden, spriteFrame(3), nullptr);
    // The units differ so that the total tells which steps were read: 2 when reading stops at the
    // hole, 6 if it were merely skipped.
    CCArray* steps = CCArray::create(step(first, 2), step(hidden, 3), step(first, 4), nullptr);
    // Containers refuse null, so the holes are made in the storage, with
    // the references kept aside.
    CCObject* keptFrame = frames->data->items[1];
    CCObject* keptStep = steps->data->items[1];
    frames->data->items[1] = nullptr;
    steps->data->items[1] = nullptr;

    // Both creation paths run while the holes are in place, one wrapping plain frames and the
    // other copying steps.
    CCAnimation* fromFrames = CCAnimation::createWithSpriteFrames(frames, 1);
    CCAnimation* fromSteps = CCAnimation::createWithAnimationFrames(steps, 1, 1);

    // Put back before the assertions, because a failing ASSERT leaves the function at once. The
    // arrays still own these references and have to find the pointers again to release them.
    frames->data->items[1] = keptFrame;
    steps->data->items[1] = keptStep;
    ASSERT_EQ(fromFrames->getFrames()->count(), 1u);
    EXPECT_EQ(stepAt(fromFrames, 0)->getSpriteFrame(), first);
    EXPECT_EQ(fromFrames->getTotalDelayUnits(), 1.0f);
    ASSERT_EQ(fromSteps->getFrames()->count(), 1u);
    EXPECT_EQ(fromSteps->getTotalDelayUnits(), 2.0f);
}

TEST_F(CCAnimationTest, AnimationFramesAreCopiedIn)
{
    auto* info = new CCDictionary();
    info->setObject(CCString::create("land.ogg"), "sound");
    CCAnimationFrame* original = step(spriteFrame(1), 2, info);
    CCArray* steps = CCArray::create(original, nullptr);
    CCAnimation* animation = CCAnimation::createWithAnimationFrames(steps, 0.5f, 1);

    // Each part of the source is changed after the creation: the step's fields, its dictionary and
    // the array around it. Anything still shared would show one of the new values below.
    original->setDelayUnits(9);
    original->setSpriteFrame(spriteFrame(7));
    info->setObject(CCString::create("changed"), "sound");
    steps->addObject(step(spriteFrame(8), 1));

    ASSERT_EQ(animation->getFrames()->count(), 1u) << "the caller's array is not the animation's";
    CCAnimationFrame* copied = stepAt(animation, 0);
    EXPECT_NE(copied, original);
    EXPECT_EQ(copied->getDelayUnits(), 2.0f);
    EXPECT_FLOAT_EQ(copied->getSpriteFrame()->getRect().origin.x, 1.0f);
    ASSERT_NE(copied->getUserInfo(), nullptr);
    // The dictionary is copied too, which is why the old "sound" is still found after the caller
    // replaced it.
    EXPECT_NE(copied->getUserInfo(), info);
    EXPECT_STREQ(copied->getUserInfo()->valueForKey("sound")->getCString(), "land.ogg");
    EXPECT_EQ(copied->getSpriteFrame()->getTexture(), texture) << "frames are copied, textures shared";
    info->release();
}

TEST_F(CCAnimationTest, SetFramesLeavesTheTotalsAlone)
{
    CCAnimation* animation =
        CCAnimation::createWithAnimationFrames(CCArray::create(step(spriteFrame(1), 4), nullptr), 0.25f, 1);
    // 4 units at 0.25 each.
    ASSERT_FLOAT_EQ(animation->getDuration(), 1.0f);
    // These steps add up to 2 units, so a recalculated total would differ from the 4 expected
    // below.
    CCArray* other = CCArray::create(step(spriteFrame(2), 1), step(spriteFrame(3), 1), nullptr);
    animation->setFrames(other);
    EXPECT_EQ(animation->getFrames(), other) << "held as it is";
    // One reference is the pending one of the create function, the other the animation's. Setting
    // the same array again must neither add nor lose one.
    EXPECT_EQ(other->retainCount(), 2u);
    EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 4.0f);
    EXPECT_FLOAT_EQ(animation->getDuration(), 1.0f);
    animation->setFrames(other);
    EXPECT_EQ(other->retainCount(), 2u);
    // Null drops the array but not the totals, so the duration stays 1 with no steps left to play.
    animation->setFrames(nullptr);
    EXPECT_EQ(other->retainCount(), 1u);
    EXPECT_FLOAT_EQ(animation->getDuration(), 1.0f);
}

TEST_F(CCAnimationTest, CopiesOwnTheirStepsAndFrames)
{
    auto* info = new CCDictionary();
    info->setObject(CCString::create("1"), "beat");
    CCAnimation* animation = CCAnimation::createWithAnimationFrames(
        CCArray::create(step(spriteFrame(1), 1.5f, info), step(spriteFrame(2), 2), nullptr), 0.1f, 4);
    animation->setRestoreOriginalFrame(true);
    // Steps added by hand count too; setFrames-made differences do not.
    animation->addSpriteFrame(spriteFrame(3));

    // The copy comes with one reference that belongs to the caller and is not in the autorelease
    // pool, so it has to be released by hand at the end.
    auto* copy = static_cast<CCAnimation*>(animation->copy());
    EXPECT_EQ(copy->retainCount(), 1u);
    EXPECT_EQ(copy->autoreleaseCount(), 0u);
    EXPECT_FLOAT_EQ(copy->getDelayPerUnit(), 0.1f);
    EXPECT_EQ(copy->getLoops(), 4u);
    EXPECT_TRUE(copy->getRestoreOriginalFrame());
    // 1.5 + 2 units from the list and 1 from the step added by hand.
    EXPECT_FLOAT_EQ(copy->getTotalDelayUnits(), 4.5f);
    ASSERT_EQ(copy->getFrames()->count(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_NE(stepAt(copy, i), stepAt(animation, i)) << i;
        EXPECT_NE(stepAt(copy, i)->getSpriteFrame(), stepAt(animation, i)->getSpriteFrame()) << i;
        // The frames were made with x = 1, 2 and 3, so this checks order as well as content.
        EXPECT_FLOAT_EQ(stepAt(copy, i)->getSpriteFrame()->getRect().origin.x, float(i + 1)) << i;
        EXPECT_EQ(stepAt(copy, i)->getDelayUnits(), stepAt(animation, i)->getDelayUnits()) << i;
    }
    ASSERT_NE(stepAt(copy, 0)->getUserInfo(), nullptr);
    EXPECT_NE(stepAt(copy, 0)->getUserInfo(), info);
    EXPECT_STREQ(stepAt(copy, 0)->getUserInfo()->valueForKey("beat")->getCString(), "1");

    // Totals of a copy are the sum of its steps, whatever setFrames did.
    animation->setFrames(CCArray::create(step(spriteFrame(9), 10), nullptr));
    // The source keeps reporting 4.5 units while its only step lasts 10, and the copy counts anew
    // from that step.
    auto* second = static_cast<CCAnimation*>(animation->copy());
    EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 4.5f);
    EXPECT_FLOAT_EQ(second->getTotalDelayUnits(), 10.0f);

    // Into an animation the zone carries.
    auto* target = new CCAnimation();
    // With an object in the zone, copyWithZone fills that object and returns it instead of making
    // a new one. The test therefore has one reference to release, not two.
    CCZone zone(target);
    EXPECT_EQ(animation->copyWithZone(&zone), target);
    EXPECT_EQ(target->getFrames()->count(), 1u);
    EXPECT_EQ(target->getLoops(), 4u);
    target->release();
    second->release();
    copy->release();
    info->release();
}

TEST_F(CCAnimationTest, StepsHoldTheirReferences)
{
    CCSpriteFrame* frame = spriteFrame(1);
    auto* info = new CCDictionary();
    // Not initialised yet: the checks show what a bare step holds before its initialiser runs.
    auto* s = new CCAnimationFrame();
    EXPECT_EQ(s->getSpriteFrame(), nullptr);
    EXPECT_EQ(s->getDelayUnits(), 0.0f);
    EXPECT_EQ(s->getUserInfo(), nullptr);
    EXPECT_TRUE(s->initWithSpriteFrame(frame, 3, info));
    // The initialiser retains both objects: the frame has its pending reference and the step's,
    // the dictionary the test's and the step's.
    EXPECT_EQ(frame->retainCount(), 2u);
    EXPECT_EQ(info->retainCount(), 2u);
    // Setting the object that is already held must leave the count alone; an extra retain would
    // leak it, and an extra release would free it too early.
    s->setSpriteFrame(frame);
    s->setUserInfo(info);
    EXPECT_EQ(frame->retainCount(), 2u) << "the object already held";
    EXPECT_EQ(info->retainCount(), 2u);

    auto* copy = static_cast<CCAnimationFrame*>(s->copy());
    EXPECT_NE(copy->getSpriteFrame(), frame);
    EXPECT_EQ(copy->getDelayUnits(), 3.0f);
    EXPECT_NE(copy->getUserInfo(), info);
    auto* into = new CCAnimationFrame();
    CCZone zone(into);
    EXPECT_EQ(s->copyWithZone(&zone), into);
    EXPECT_EQ(into->getDelayUnits(), 3.0f);
    auto* empty = new CCAnimationFrame();
    auto* emptyCopy = static_cast<CCAnimationFrame*>(empty->copy());
    EXPECT_EQ(emptyCopy->getSpriteFrame(), nullptr) << "a step without a frame copies to one without";

    // Setting null gives up the step's reference, so only the test's own remains.
    s->setUserInfo(nullptr);
    EXPECT_EQ(info->retainCount(), 1u);
    s->release();
    EXPECT_EQ(frame->retainCount(), 1u) << "a destroyed step releases its frame";
    // Each of these five came from new or copy() and still has the reference the test owns.
    for (CCObject* o : std::vector<CCObject*>{copy, into, empty, emptyCopy, info})
        o->release();
}

} // namespace
} // namespace engine2d::test
