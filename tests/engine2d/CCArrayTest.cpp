/*
 * Tests CCArray and the plain ccArray functions beneath it: growth, editing, queries, copying and,
 * above all, who holds which reference. The fixture makes five tagged objects that report their
 * destruction, tests put them into arrays by index, and the order is read back as a list of tags.
 * Retain counts are checked along the way, with the fixture's own reference always part of the
 * number. After each test the fixture lets go of its objects and expects all five to be gone, so a
 * leaked reference fails the test that caused it.
 */
#include "EngineTestSupport.h"

#include <cstdlib>
#include <ctime>
#include <vector>

namespace engine2d::test {
namespace {

// An object starts with one reference, owned by the fixture, so a count of 2 means that one
// container slot holds it.
class CCArrayTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (int i = 0; i < 5; ++i) {
            objs[i] = new Tracked(destroyed, i);
        }
    }
    void TearDown() override
    {
        // Objects may live on after this loop, because autoreleased arrays still hold them. The
        // count is therefore checked only after the base tear-down has let those arrays go.
        for (Tracked* t : objs) {
            t->release();
        }
        EngineTest::TearDown();
        EXPECT_EQ(destroyed, 5) << "every object is freed once all containers let go";
    }

    // The array's elements as tags, in order.
    static std::vector<int> tags(CCArray* arr)
    {
        // The cast is unchecked, so only arrays of Tracked objects may be passed.
        std::vector<int> out;
        CCObject* o = nullptr;
        CCARRAY_FOREACH(arr, o)
        {
            out.push_back(static_cast<Tracked*>(o)->tag());
        }
        return out;
    }

    // Builds an autoreleased array from positions in objs. An index may be repeated, and each
    // occurrence takes a reference of its own.
    CCArray* make(std::initializer_list<int> indexes)
    {
        CCArray* arr = CCArray::create();
        for (int i : indexes) {
            arr->addObject(objs[i]);
        }
        return arr;
    }

    SharedCount destroyed;
    Tracked* objs[5] = {};
    // The letters are references to the slots, not copies of the pointers. They are bound while
    // the slots are still null and show the objects once the set-up has filled them.
    Tracked*& A = objs[0];
    Tracked*& B = objs[1];
    Tracked*& C = objs[2];
    Tracked*& D = objs[3];
    Tracked*& E = objs[4];
};

TEST_F(CCArrayTest, CapacityDoublesAndShrinks)
{
    CCArray* arr = CCArray::create();
    EXPECT_EQ(arr->count(), 0u);
    EXPECT_EQ(arr->capacity(), 1u);
    // An append grows the array only when it is full: the third takes it from 2 to 4, the fourth
    // still fits, and the fifth takes it to 8.
    const unsigned int expected[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
        arr->addObject(objs[i]);
        EXPECT_EQ(arr->capacity(), expected[i]) << "after " << i + 1 << " appends";
    }
    arr->reduceMemoryFootprint();
    // Shrinking cuts the capacity to the count, but never below 1, as the emptied array shows.
    EXPECT_EQ(arr->capacity(), 5u);
    arr->removeAllObjects();
    arr->reduceMemoryFootprint();
    EXPECT_EQ(arr->capacity(), 1u);
}

TEST_F(CCArrayTest, InitWithEmptyArrayHasCapacityOne)
{
    CCArray* empty = CCArray::createWithCapacity(16);
    CCArray* arr = new CCArray();
    // The new capacity comes from the number of elements copied, not from the 16 reserved in the
    // source.
    arr->initWithArray(empty);
    EXPECT_EQ(arr->count(), 0u);
    EXPECT_EQ(arr->capacity(), 1u);
    // Initialising again replaces the contents, and the capacity is then exactly the 3 elements.
    arr->initWithArray(make({0, 1, 2}));
    EXPECT_EQ(tags(arr), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(arr->capacity(), 3u);
    arr->release();
}

TEST_F(CCArrayTest, SameObjectTwiceIsStoredAndRetainedTwice)
{
    CCArray* arr = make({0, 0});
    EXPECT_EQ(arr->count(), 2u);
    // The fixture's reference and one for each of the two slots.
    EXPECT_EQ(A->retainCount(), 3u);
    arr->removeObject(A);
    EXPECT_EQ(arr->count(), 1u) << "only the first occurrence goes";
    EXPECT_EQ(A->retainCount(), 2u);
}

TEST_F(CCArrayTest, RemoveWithoutReleaseHandsTheReferenceOver)
{
    CCArray* arr = make({0, 1, 2});
    // With false the element leaves the array but its reference is not released, so the count
    // stays at 2 and the test has to release it itself.
    arr->removeObjectAtIndex(1, false);
    EXPECT_EQ(B->retainCount(), 2u) << "the caller now owns the array's reference";
    B->release();
    EXPECT_EQ(tags(arr), (std::vector<int>{0, 2}));
    arr->removeLastObject(false);
    EXPECT_EQ(C->retainCount(), 2u);
    C->release();
    arr->removeLastObject();
    arr->removeLastObject(); // empty: nothing happens
    EXPECT_EQ(arr->count(), 0u);
}

TEST_F(CCArrayTest, EditingOperations)
{
    // The edit is a plain function pointer, which is why the lambdas below capture nothing and get
    // the array and the five objects as arguments.
    struct Case {
        const char* name;
        void (*edit)(CCArray*, Tracked**);
        std::vector<int> expected;
    };
    // Each edit starts from tags 0, 1, 2. A fast remove fills the hole with the last element
    // instead of shifting: removing index 0 gives 2, 1, while removing tag 1 happens to look like
    // an ordinary removal. Bad indexes and null leave the array as it was.
    const Case cases[] = {
        {"insert at count appends", [](CCArray* a, Tracked** o) { a->insertObject(o[3], 3); }, {0, 1, 2, 3}},
        {"insert at 0 shifts up", [](CCArray* a, Tracked** o) { a->insertObject(o[3], 0); }, {3, 0, 1, 2}},
        {"insert beyond count refused", [](CCArray* a, Tracked** o) { a->insertObject(o[3], 4); }, {0, 1, 2}},
        {"fast remove at 0", [](CCArray* a, Tracked**) { a->fastRemoveObjectAtIndex(0); }, {2, 1}},
        {"fast remove object", [](CCArray* a, Tracked** o) { a->fastRemoveObject(o[1]); }, {0, 2}},
        {"reverse", [](CCArray* a, Tracked** o) { a->addObject(o[3]); a->addObject(o[4]); a->reverseObjects(); },
         {4, 3, 2, 1, 0}},
        {"exchange objects", [](CCArray* a, Tracked** o) { a->exchangeObject(o[0], o[2]); }, {2, 1, 0}},
        {"exchange with a stranger", [](CCArray* a, Tracked** o) { a->exchangeObject(o[0], o[4]); }, {0, 1, 2}},
        {"exchange indexes", [](CCArray* a, Tracked**) { a->exchangeObjectAtIndex(0, 1); }, {1, 0, 2}},
        {"replace", [](CCArray* a, Tracked** o) { a->replaceObjectAtIndex(1, o[4]); }, {0, 4, 2}},
        {"remove objects in array",
         [](CCArray* a, Tracked** o) { a->removeObjectsInArray(CCArray::create(o[2], o[0], nullptr)); }, {1}},
        {"add objects from array",
         [](CCArray* a, Tracked** o) { a->addObjectsFromArray(CCArray::create(o[3], o[4], nullptr)); },
         {0, 1, 2, 3, 4}},
        {"remove at bad index refused", [](CCArray* a, Tracked**) { a->removeObjectAtIndex(3); }, {0, 1, 2}},
        {"remove a stranger", [](CCArray* a, Tracked** o) { a->removeObject(o[4]); }, {0, 1, 2}},
        {"add null refused", [](CCArray* a, Tracked**) { a->addObject(nullptr); }, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        CCArray* arr = make({0, 1, 2});
        c.edit(arr, objs);
        EXPECT_EQ(tags(arr), c.expected) << c.name;
    }
    // The arrays made by the cases go away here, which leaves just the fixture's reference on each
    // object if no edit leaked or released too much.
    endOfFrame();
    for (Tracked* t : objs) {
        EXPECT_EQ(t->retainCount(), 1u) << "every edit keeps the counts balanced";
    }
}

TEST_F(CCArrayTest, ReverseOfOneDoesNothing)
{
    CCArray* arr = make({0});
    arr->reverseObjects();
    EXPECT_EQ(tags(arr), (std::vector<int>{0}));
}

TEST_F(CCArrayTest, ReplaceWithTheSameObjectChangesNothing)
{
    CCArray* arr = make({0, 1});
    arr->replaceObjectAtIndex(1, B);
    EXPECT_EQ(tags(arr), (std::vector<int>{0, 1}));
    // The count would be off by one here if the replacement retained or released only one side.
    EXPECT_EQ(B->retainCount(), 2u);
}

TEST_F(CCArrayTest, Queries)
{
    CCArray* arr = make({0, 1, 2});
    EXPECT_EQ(arr->indexOfObject(C), 2u);
    EXPECT_EQ(arr->indexOfObject(E), CC_INVALID_INDEX);
    EXPECT_TRUE(arr->containsObject(B));
    EXPECT_FALSE(arr->containsObject(D));
    EXPECT_EQ(arr->lastObject(), C);
    EXPECT_EQ(arr->objectAtIndex(0), A);
    EXPECT_EQ(arr->objectAtIndex(3), nullptr) << "an index beyond the count gives nothing";

    CCArray* empty = CCArray::create();
    EXPECT_EQ(empty->lastObject(), nullptr);
    EXPECT_EQ(empty->randomObject(), nullptr);
}

TEST_F(CCArrayTest, RandomObjectIsAnElement)
{
    unsigned int seed = testSeed();
    // The seed is printed on failure so that a failing sequence of draws can be repeated.
    std::srand(seed);
    CCArray* arr = make({0, 1, 2, 3, 4});
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(arr->containsObject(arr->randomObject())) << "seed " << seed;
    }
}

TEST_F(CCArrayTest, IsEqualToArrayComparesThisArraysCount)
{
    // Only as many elements as the left array has are compared, so the result depends on the side:
    // 0, 1 equals 0, 1, 2 but not the other way round.
    EXPECT_TRUE(make({0, 1})->isEqualToArray(make({0, 1, 2})));
    EXPECT_FALSE(make({0, 1})->isEqualToArray(make({0, 2})));
    EXPECT_FALSE(make({0, 1, 2})->isEqualToArray(make({0, 1}))) << "a shorter other array is not equal";
    EXPECT_TRUE(CCArray::create()->isEqualToArray(CCArray::create()));
}

TEST_F(CCArrayTest, CreateFromAList)
{
    CCArray* arr = CCArray::create(A, B, C, nullptr);
    EXPECT_EQ(tags(arr), (std::vector<int>{0, 1, 2}));
    // A list that starts with null gives no array at all rather than an empty one, so callers have
    // to check the result.
    EXPECT_EQ(CCArray::create(static_cast<CCObject*>(nullptr), nullptr), nullptr);
    EXPECT_EQ(tags(CCArray::createWithObject(D)), (std::vector<int>{3}));
    EXPECT_EQ(CCArray::createWithObject(nullptr), nullptr);
}

TEST_F(CCArrayTest, CopyIsDeep)
{
    CCArray* arr = CCArray::create(CCString::create("x"), CCString::create("y"), nullptr);
    CCArray* copy = CCArray::createWithArray(arr);
    ASSERT_EQ(copy->count(), 2u);
    for (unsigned int i = 0; i < 2; ++i) {
        EXPECT_NE(copy->objectAtIndex(i), arr->objectAtIndex(i));
        // The elements are copies, so they compare equal by value while their addresses differ.
        // The array comparison below passes for the same reason.
        EXPECT_TRUE(copy->objectAtIndex(i)->isEqual(arr->objectAtIndex(i)));
        EXPECT_EQ(copy->objectAtIndex(i)->retainCount(), 1u) << "held by the copy only";
    }
    EXPECT_TRUE(arr->isEqualToArray(copy));
}

TEST_F(CCArrayTest, RemovedFromEveryContainerIsFreed)
{
    // A counter of its own, because the fixture's must end at exactly five.
    SharedCount gone;
    Tracked* t = Tracked::create(gone);
    CCArray* a1 = CCArray::create();
    CCArray* a2 = CCArray::create();
    // Retained so that the arrays survive the end of the frame below.
    a1->retain();
    a2->retain();
    a1->addObject(t);
    a2->addObject(t);
    a2->addObject(t);
    // Takes away the object's pending reference. From here on it lives only through its three
    // slots, one in the first array and two in the second, and dies when the last of them is
    // cleared.
    endOfFrame();
    EXPECT_EQ(gone, 0);
    a1->removeObject(t);
    a2->removeAllObjects();
    EXPECT_EQ(gone, 1);
    a1->release();
    a2->release();
}

TEST_F(CCArrayTest, DestroyingTheArrayReleasesItsElements)
{
    // Made with new rather than create, so that the release below destroys it at once and not at
    // the end of the frame.
    CCArray* arr = new CCArray();
    arr->addObject(A);
    arr->addObject(B);
    EXPECT_EQ(A->retainCount(), 2u);
    arr->release();
    EXPECT_EQ(A->retainCount(), 1u);
    EXPECT_EQ(B->retainCount(), 1u);
}

TEST_F(CCArrayTest, ReverseWalkVisitsLastToFirst)
{
    CCArray* arr = make({0, 1, 2});
    std::vector<int> seen;
    CCObject* o = nullptr;
    CCARRAY_FOREACH_REVERSE(arr, o)
    {
        seen.push_back(static_cast<Tracked*>(o)->tag());
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0}));
    CCArray* none = nullptr;
    // The loop macro accepts a null array, and its body must not run even once.
    CCARRAY_FOREACH(none, o) { ADD_FAILURE() << "a null array has no elements"; }
}

// ---------------------------------------------------------------- ccArray

TEST_F(CCArrayTest, FullRemoveAndRemoveArrayDiffer)
{
    ccArray* minus = ccArrayNew(1);
    ccArrayAppendObjectWithResize(minus, A);

    ccArray* full = ccArrayNew(4);
    ccArray* first = ccArrayNew(4);
    for (Tracked* t : {A, B, A, C}) {
        // This append does not grow the storage, so the capacity of 4 has to cover all four
        // objects beforehand.
        ccArrayAppendObject(full, t);
        ccArrayAppendObject(first, t);
    }
    // One reference from the fixture, one from minus and two from each of the other arrays.
    EXPECT_EQ(A->retainCount(), 6u);
    // Removes every occurrence of each listed object, so A loses both slots and its count drops
    // from 6 to 4. The plain variant below takes only the first match and leaves B, A, C.
    ccArrayFullRemoveArray(full, minus);
    EXPECT_EQ(A->retainCount(), 4u) << "both occurrences released";
    ASSERT_EQ(full->count, 2u);
    EXPECT_EQ(full->items[0], B);
    EXPECT_EQ(full->items[1], C);

    ccArrayRemoveArray(first, minus);
    ASSERT_EQ(first->count, 3u);
    EXPECT_EQ(first->items[0], B);
    EXPECT_EQ(first->items[1], A);
    EXPECT_EQ(first->items[2], C);

    ccArrayFree(full);
    ccArrayFree(first);
    ccArrayFree(minus);
    EXPECT_EQ(full, nullptr) << "ccArrayFree clears the caller's variable";
    EXPECT_EQ(A->retainCount(), 1u);
}

TEST_F(CCArrayTest, PlainArrayInsertionAndRemoval)
{
    // A requested capacity of 0 is raised to 1, which gives the doubling something to start from.
    ccArray* arr = ccArrayNew(0);
    EXPECT_EQ(arr->capacity, 1u);
    ccArrayInsertObjectAtIndex(arr, B, 0);
    // Inserting in front shifts B up. The third insertion then goes in at the end, and the storage
    // has grown from 1 to 2 to 4.
    ccArrayInsertObjectAtIndex(arr, A, 0);
    ccArrayInsertObjectAtIndex(arr, C, 2);
    ASSERT_EQ(arr->count, 3u);
    EXPECT_EQ(arr->capacity, 4u);
    EXPECT_EQ(ccArrayGetIndexOfObject(arr, C), 2u);
    ccArrayRemoveObjectAtIndex(arr, 0);
    EXPECT_EQ(arr->items[0], B);
    EXPECT_EQ(A->retainCount(), 1u);
    // The last element moves into the freed slot, so C ends up at index 0.
    ccArrayFastRemoveObject(arr, B);
    EXPECT_EQ(arr->items[0], C);
    // One element and 9 more need room for 10, and doubling from 4 reaches 16 by way of 8.
    ccArrayEnsureExtraCapacity(arr, 9);
    EXPECT_EQ(arr->capacity, 16u);
    ccArrayShrink(arr);
    EXPECT_EQ(arr->capacity, 1u);
    ccArrayFree(arr);
    EXPECT_EQ(C->retainCount(), 1u);
}

} // namespace
} // namespace engine2d::test
