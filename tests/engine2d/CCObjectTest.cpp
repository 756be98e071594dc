/*
 * Checks CCObject's reference counting together with the autorelease pools that drop references
 * later. A test makes Tracked objects that report their destruction through a SharedCount, then
 * calls endOfFrame() to pop the current pool and sees which objects are gone. Retain and release
 * act at once, while autorelease leaves one of the caller's references to the pool until that pop.
 * The later tests cover stacked pools, purging, and objects destroyed or created while a pool
 * still has work to do. Two death tests run their statement in a child process, because they need
 * a fresh id counter or end the process.
 */
#include "EngineTestSupport.h"

#include <cstdlib>

namespace engine2d::test {
namespace {

using CCObjectTest = EngineTest;

TEST_F(CCObjectTest, NewObjectHasOneReferenceAndTheNextId)
{
    CCObject* a = new CCObject();
    CCObject* b = new CCObject();
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(a->autoreleaseCount(), 0u);
    EXPECT_TRUE(a->isSingleReference());
    // Holds only because nothing else creates a CCObject between the two allocations above.
    EXPECT_EQ(b->m_uID, a->m_uID + 1) << "ids come from one process-wide counter";
    EXPECT_EQ(a->m_nScriptID, 0);
    a->release();
    b->release();
}

// Uses plain TEST rather than the fixture: the child process runs the test from its start, so any
// object made in a fixture's set-up would take the first id.
TEST(CCObjectIdTest, FirstObjectOfTheProcessHasIdOne)
{
    // The thread-safe style runs the statement in a freshly started process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child can report only through its exit status, so the id is read before the release and
    // turned into 0 for a match or 1 otherwise.
    EXPECT_EXIT(
        {
            CCObject* o = new CCObject();
            unsigned int id = o->m_uID;
            o->release();
            std::exit(id == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CCAssertTest, FailedCheckEndsTheProcessNamingTheCondition)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int value = 3;
    // The source line number is matched by a pattern, so moving the test within the file does not
    // break it.
    EXPECT_DEATH(CCAssert(value == 4, "value must be four"),
                 "CCObjectTest.cpp:[0-9]+: .*Assertion `value == 4' failed. value must be four");
    CCAssert(value == 3, "holds");
}

TEST_F(CCObjectTest, RetainThenReleaseKeepsTheObjectAlive)
{
    SharedCount destroyed;
    Tracked* t = new Tracked(destroyed);
    t->retain();
    EXPECT_EQ(t->retainCount(), 2u);
    EXPECT_FALSE(t->isSingleReference());
    t->release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(t->retainCount(), 1u);
    t->release();
    EXPECT_EQ(destroyed, 1) << "the last release destroys the object";
}

TEST_F(CCObjectTest, CopiedObjectIsANewObject)
{
    SharedCount destroyed;
    Tracked* t = new Tracked(destroyed, 7);
    t->retain();
    // The copy lives on the stack until the test ends, so the one destruction counted below is
    // that of t alone.
    Tracked copy(*t);
    EXPECT_NE(copy.m_uID, t->m_uID);
    EXPECT_EQ(copy.retainCount(), 1u) << "the source's count is not copied";
    t->release();
    t->release();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CCObjectTest, IsEqualIsIdentity)
{
    CCObject* a = new CCObject();
    CCObject* b = new CCObject();
    EXPECT_TRUE(a->isEqual(a));
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_EQ(a->copy(), nullptr) << "a class without copyWithZone cannot be copied";
    a->release();
    b->release();
}

TEST_F(CCObjectTest, AutoreleasedObjectLivesUntilTheNextPop)
{
    SharedCount destroyed;
    Tracked* t = Tracked::create(destroyed);
    EXPECT_EQ(t->retainCount(), 1u) << "autorelease hands over the caller's reference";
    EXPECT_EQ(t->autoreleaseCount(), 1u);
    // The count stays at 1 because autorelease adds no reference: the pool's entry stands for the
    // one the creator had.
    EXPECT_EQ(CCPoolManager::sharedPoolManager()->getCurReleasePool()->count(), 1u);
    EXPECT_EQ(destroyed, 0);
    endOfFrame();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CCObjectTest, RetainedAutoreleasedObjectSurvivesThePop)
{
    SharedCount destroyed;
    Tracked* t = Tracked::create(destroyed);
    // Raises the count to 2; the pop takes back the pool's one and leaves this reference to the
    // test.
    t->retain();
    endOfFrame();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(t->retainCount(), 1u);
    EXPECT_EQ(t->autoreleaseCount(), 0u);
    endOfFrame();
    EXPECT_EQ(destroyed, 0) << "a later pop does not release it again";
    t->release();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CCObjectTest, AutoreleasedTwiceIsReleasedTwice)
{
    SharedCount destroyed;
    Tracked* t = new Tracked(destroyed);
    // Each autorelease needs a reference of its own to give away. With two references and two pool
    // entries, the pop brings the count from 2 to 0 and destroys the object once.
    t->retain();
    t->autorelease();
    t->autorelease();
    EXPECT_EQ(t->autoreleaseCount(), 2u);
    EXPECT_EQ(CCPoolManager::sharedPoolManager()->getCurReleasePool()->count(), 2u);
    endOfFrame();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CCObjectTest, AutoreleaseWithoutAPoolPushesOne)
{
    // Drops the pools that exist so far, so the autorelease inside create() finds none and has to
    // push one.
    CCPoolManager::purgePoolManager();
    SharedCount destroyed;
    Tracked::create(destroyed);
    EXPECT_EQ(CCPoolManager::sharedPoolManager()->poolCount(), 1u);
    endOfFrame();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CCObjectTest, PopWithOnePoolClearsItAndKeepsItCurrent)
{
    CCPoolManager* manager = CCPoolManager::sharedPoolManager();
    CCAutoreleasePool* pool = manager->getCurReleasePool();
    SharedCount destroyed;
    Tracked::create(destroyed);
    endOfFrame();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(manager->poolCount(), 1u);
    // The same pointer shows that the last pool is emptied in place, not replaced.
    EXPECT_EQ(manager->getCurReleasePool(), pool);
    EXPECT_EQ(pool->count(), 0u);
}

TEST_F(CCObjectTest, PopWithTwoPoolsDiscardsTheTopOneOnly)
{
    CCPoolManager* manager = CCPoolManager::sharedPoolManager();
    CCAutoreleasePool* bottom = manager->getCurReleasePool();
    SharedCount lower;
    SharedCount upper;
    Tracked::create(lower);
    // From here autoreleased objects go to the new top pool, so upper and lower end up in
    // different pools.
    manager->push();
    Tracked::create(upper);
    EXPECT_EQ(manager->poolCount(), 2u);
    endOfFrame();
    EXPECT_EQ(upper, 1);
    EXPECT_EQ(lower, 0) << "the lower pool's objects are untouched";
    EXPECT_EQ(manager->poolCount(), 1u);
    EXPECT_EQ(manager->getCurReleasePool(), bottom);
    endOfFrame();
    EXPECT_EQ(lower, 1);
}

TEST_F(CCObjectTest, ReleasedByHandWhileInThePoolIsForgottenByIt)
{
    SharedCount destroyed;
    Tracked* t = new Tracked(destroyed);
    t->retain();
    t->autorelease();
    t->autorelease();
    // Two references are the pool's; dropping them by hand is a caller
    // error the pool survives: the destructor takes the object out.
    t->release();
    t->release();
    EXPECT_EQ(destroyed, 1);
    // Both entries are gone, not just one, although the object was listed twice.
    EXPECT_EQ(CCPoolManager::sharedPoolManager()->getCurReleasePool()->count(), 0u);
    endOfFrame(); // must not touch the destroyed object (ASan checks)
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CCObjectTest, PurgeReleasesEveryPool)
{
    CCPoolManager* manager = CCPoolManager::sharedPoolManager();
    SharedCount destroyed;
    Tracked::create(destroyed);
    manager->push();
    Tracked::create(destroyed);
    // Each of the two pools holds one object, so a count of 2 shows that the lower pool was
    // released as well as the top one.
    CCPoolManager::purgePoolManager();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(CCObjectTest, FinalizeClearsAllPoolsButKeepsThem)
{
    CCPoolManager* manager = CCPoolManager::sharedPoolManager();
    SharedCount destroyed;
    Tracked::create(destroyed);
    manager->push();
    Tracked::create(destroyed);
    // Unlike a pop, this empties both pools in one call, and unlike a purge it leaves the pool
    // count at 2.
    manager->finalize();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(manager->poolCount(), 2u);
}

TEST_F(CCObjectTest, DestructorThatAutoreleasesDuringPopIsSafe)
{
    // An object whose destructor makes a new autoreleased object while the
    // pool is being cleared.
    struct Spawner : CCObject {
        SharedCount destroyed;
        explicit Spawner(SharedCount d) : destroyed(d) {}
        // Runs in the middle of the pop that destroys the Spawner, so the new object is
        // autoreleased while that pop is still under way.
        ~Spawner() override { Tracked::create(destroyed); }
    };
    SharedCount destroyed;
    (new Spawner(destroyed))->autorelease();
    endOfFrame();
    // The second pop covers an object that was added too late for the first. The test does not fix
    // which of the two destroys it, only that it happens exactly once.
    endOfFrame();
    EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace engine2d::test
