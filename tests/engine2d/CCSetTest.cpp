/*
 * Checks that the set takes one reference for a member, however often it is added, and gives it
 * back on removal, emptying or destruction. Retain counts read right after each call are the
 * evidence, and they include the reference that the create call leaves until the frame ends.
 * Another case pins the iteration order to ascending addresses.
 */
#include "EngineTestSupport.h"

#include <vector>

namespace engine2d::test {
namespace {

using CCSetTest = EngineTest;

TEST_F(CCSetTest, AddingTwiceRetainsOnce)
{
    SharedCount destroyed;
    Tracked* t = Tracked::create(destroyed);
    CCSet* set = CCSet::create();
    set->addObject(t);
    set->addObject(t);
    EXPECT_EQ(set->count(), 1);
    EXPECT_EQ(t->retainCount(), 2u);
    EXPECT_TRUE(set->containsObject(t));
    set->removeObject(t);
    EXPECT_EQ(t->retainCount(), 1u);
    EXPECT_FALSE(set->containsObject(t));
    set->removeObject(t); // not a member: nothing
    set->addObject(nullptr);
    EXPECT_EQ(set->count(), 0);
    EXPECT_EQ(t->retainCount(), 1u);
}

TEST_F(CCSetTest, IterationIsByAddress)
{
    SharedCount destroyed;
    CCSet* set = CCSet::create();
    EXPECT_EQ(set->anyObject(), nullptr);
    std::vector<CCObject*> added;
    for (int i = 0; i < 8; ++i) {
        Tracked* t = Tracked::create(destroyed, i);
        added.push_back(t);
        set->addObject(t);
    }
    CCObject* lowest = added[0];
    for (CCObject* o : added) {
        if (o < lowest) {
            lowest = o;
        }
    }
    // The first member is the one at the lowest address, so insertion order has no say in it.
    EXPECT_EQ(set->anyObject(), lowest);
    EXPECT_EQ(*set->begin(), lowest);
    CCObject* previous = nullptr;
    int n = 0;
    for (CCSetIterator it = set->begin(); it != set->end(); ++it, ++n) {
        EXPECT_LT(previous, *it);
        previous = *it;
    }
    EXPECT_EQ(n, 8);
}

TEST_F(CCSetTest, CopyRetainsAndDestructionReleases)
{
    SharedCount destroyed;
    Tracked* a = Tracked::create(destroyed);
    Tracked* b = Tracked::create(destroyed);
    CCSet* set = new CCSet();
    set->addObject(a);
    set->addObject(b);
    CCSet* copy = set->copy();
    EXPECT_EQ(copy->count(), 2);
    // Three references: the one left by create, the first set's and the copy's.
    EXPECT_EQ(a->retainCount(), 3u);
    EXPECT_EQ(b->retainCount(), 3u);
    EXPECT_EQ(copy->retainCount(), 1u);
    set->release();
    EXPECT_EQ(a->retainCount(), 2u);
    CCSet* mutableCopy = copy->mutableCopy();
    copy->release();
    mutableCopy->removeAllObjects();
    EXPECT_EQ(a->retainCount(), 1u);
    mutableCopy->release();
    // Both objects are down to the reference left by create, so ending the frame destroys them.
    endOfFrame();
    EXPECT_EQ(destroyed, 2);
}

} // namespace
} // namespace engine2d::test
