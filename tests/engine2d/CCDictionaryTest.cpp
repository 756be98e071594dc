/*
 * Exercises the dictionary through its two kinds of key, strings and pointer-sized integers. The
 * first insertion fixes the kind, and walks and key lists follow insertion order, with a replaced
 * key moving to the end. Many checks read retain counts: an object from create() starts at 1, held
 * by the autorelease pool until endOfFrame(), and each stored entry adds one. The last test runs
 * thousands of random edits against standard maps to catch what the single cases do not.
 */
#include "EngineTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

using CCDictionaryTest = EngineTest;

// The string keys of a dictionary, in iteration order.
std::vector<std::string> keysOf(CCDictionary* dict)
{
    std::vector<std::string> out;
    CCDictElement* el = nullptr;
    CCDICT_FOREACH(dict, el)
    {
        // Built from pointer and length, so a key with a zero byte inside is not cut short.
        out.emplace_back(el->getStrKey(), el->getStrKeyLength());
    }
    return out;
}

// The text of a key array, in its order. The cast is unchecked, so this suits only lists from
// string-keyed dictionaries; an integer-keyed one lists CCInteger objects.
std::vector<std::string> keyArray(CCArray* keys)
{
    std::vector<std::string> out;
    CCObject* o = nullptr;
    CCARRAY_FOREACH(keys, o)
    {
        out.push_back(static_cast<CCString*>(o)->m_sString);
    }
    return out;
}

TEST_F(CCDictionaryTest, NewDictionaryIsEmpty)
{
    CCDictionary* dict = CCDictionary::create();
    EXPECT_EQ(dict->count(), 0u);
    EXPECT_EQ(dict->objectForKey("k"), nullptr);
    // The type is spelled out to choose the integer-key overload, since a bare 0 can also convert
    // to a null pointer.
    EXPECT_EQ(dict->objectForKey(intptr_t{0}), nullptr);
    EXPECT_EQ(dict->allKeys(), nullptr);
    EXPECT_EQ(dict->allKeysForObject(dict), nullptr);
    EXPECT_EQ(dict->randomObject(), nullptr);
    dict->removeObjectForKey("k"); // undecided kind: nothing happens
    // Neither the lookups nor the removal decide the kind, although both key types were used
    // above.
    EXPECT_EQ(dict->m_eDictType, CCDictionary::kCCDictUnknown);
}

TEST_F(CCDictionaryTest, ReplacingAKeyReleasesTheOldObjectAndMovesTheKeyLast)
{
    CCDictionary* dict = CCDictionary::create();
    CCString* a = CCString::create("A");
    CCString* b = CCString::create("B");
    dict->setObject(a, "k");
    dict->setObject(CCString::create("other"), "z");
    // The order goes from k, z to z, k: replacing takes the old entry out and appends the new one,
    // so the key loses its first place.
    dict->setObject(b, "k");
    EXPECT_EQ(dict->count(), 2u);
    EXPECT_EQ(dict->objectForKey("k"), b);
    EXPECT_EQ(a->retainCount(), 1u) << "back to its count before the first insertion";
    EXPECT_EQ(b->retainCount(), 2u);
    EXPECT_EQ(keysOf(dict), (std::vector<std::string>{"z", "k"}));
}

TEST_F(CCDictionaryTest, SettingTheSameObjectTwiceRetainsOnce)
{
    CCDictionary* dict = CCDictionary::create();
    CCString* a = CCString::create("A");
    dict->setObject(a, "k");
    // The count stays at 2, one for the pool and one for the dictionary; a second retain without a
    // matching release would leave 3 and leak the string.
    dict->setObject(a, "k");
    EXPECT_EQ(dict->count(), 1u);
    EXPECT_EQ(a->retainCount(), 2u);
}

TEST_F(CCDictionaryTest, KeysAreCaseSensitiveAndKeepInsertionOrder)
{
    CCDictionary* dict = CCDictionary::create();
    dict->setObject(CCString::create("1"), "b");
    dict->setObject(CCString::create("2"), "a");
    dict->setObject(CCString::create("3"), "c");
    // Differs from the second key in case only and must become a fourth entry instead of replacing
    // it.
    dict->setObject(CCString::create("4"), "A");
    EXPECT_EQ(dict->count(), 4u);
    EXPECT_EQ(keyArray(dict->allKeys()), (std::vector<std::string>{"b", "a", "c", "A"}));
    dict->removeObjectForKey("a");
    // An unknown key is ignored, so this call leaves count and order alone.
    dict->removeObjectForKey("missing");
    EXPECT_EQ(keyArray(dict->allKeys()), (std::vector<std::string>{"b", "c", "A"}));
    EXPECT_EQ(dict->valueForKey("A")->m_sString, "4");
}

TEST_F(CCDictionaryTest, RemoveAllKeepsTheKeyKind)
{
    CCDictionary* dict = CCDictionary::create();
    dict->setObject(CCString::create("x"), "k");
    dict->removeAllObjects();
    EXPECT_EQ(dict->count(), 0u);
    EXPECT_EQ(dict->m_eDictType, CCDictionary::kCCDictStr);
    // The kind outlives the entries: an emptied dictionary still takes string keys only, and the
    // refused insertion shows up in nothing but the count.
    dict->setObject(CCString::create("x"), intptr_t{1});
    EXPECT_EQ(dict->count(), 0u) << "an integer key on a string-keyed dictionary is refused";
    EXPECT_EQ(dict->objectForKey(intptr_t{1}), nullptr);
}

TEST_F(CCDictionaryTest, ValueForKeyIsNeverNothing)
{
    CCDictionary* dict = CCDictionary::create();
    dict->setObject(CCInteger::create(5), "int");
    dict->setObject(CCString::create("text"), "str");
    EXPECT_EQ(std::string(dict->valueForKey("missing")->getCString()), "");
    // The entry exists but is not a string, so the answer is empty text and not "5"; callers
    // cannot tell this from a missing key.
    EXPECT_EQ(std::string(dict->valueForKey("int")->getCString()), "");
    EXPECT_EQ(std::string(dict->valueForKey("str")->getCString()), "text");
    // For a string entry the stored object itself comes back, not a copy.
    EXPECT_EQ(dict->valueForKey("str"), dict->objectForKey("str"));
}

TEST_F(CCDictionaryTest, AllKeysForObject)
{
    CCDictionary* dict = CCDictionary::create();
    CCString* shared = CCString::create("s");
    dict->setObject(shared, "first");
    dict->setObject(CCString::create("t"), "middle");
    dict->setObject(shared, "second");
    EXPECT_EQ(keyArray(dict->allKeysForObject(shared)), (std::vector<std::string>{"first", "second"}));
    // Matching goes by object identity, not by content: this new string also reads "s" but is
    // stored under no key. The array is empty yet not null, unlike the null that a dictionary
    // without entries returned in the first test.
    CCArray* none = dict->allKeysForObject(CCString::create("s"));
    ASSERT_NE(none, nullptr) << "an object not stored gives an empty array";
    EXPECT_EQ(none->count(), 0u);
}

TEST_F(CCDictionaryTest, CopyIsDeepAndKeepsOrder)
{
    CCDictionary* dict = CCDictionary::create();
    dict->setObject(CCString::create("1"), "b");
    dict->setObject(CCString::create("2"), "a");
    CCDictionary* copy = CCDictionary::createWithDictionary(dict);
    EXPECT_EQ(keysOf(copy), keysOf(dict));
    for (const char* key : {"a", "b"}) {
        // Different objects with equal content, so changing a value in the copy cannot reach the
        // source.
        EXPECT_NE(copy->objectForKey(key), dict->objectForKey(key));
        EXPECT_TRUE(copy->objectForKey(key)->isEqual(dict->objectForKey(key)));
        // The copy is the only holder of its values; a count of 2 would mean that copying left a
        // reference behind.
        EXPECT_EQ(copy->objectForKey(key)->retainCount(), 1u);
    }
    // copy() hands its caller a reference, hence the release() below.
    CCDictionary* empty = static_cast<CCDictionary*>(CCDictionary::create()->copy());
    EXPECT_EQ(empty->count(), 0u);
    empty->release();
}

TEST_F(CCDictionaryTest, IntegerKeysUseTheirFullWidth)
{
    CCDictionary* dict = CCDictionary::create();
    // Needs an intptr_t of 64 bits; on a narrower one the shift would be undefined.
    const intptr_t high = intptr_t{1} << 32;
    struct Entry {
        intptr_t key;
        const char* value;
    };
    // The keys collide if cut to 32 bits: 0, 2^32 and INTPTR_MIN all have low bits of zero, 5 and
    // 2^32+5 share theirs, and -1, INTPTR_MAX and 2^32-1 all end in 32 ones. Eight keys would
    // shrink to three.
    const Entry entries[] = {
        {0, "zero"},
        {-1, "minus one"},
        {high, "2^32"},
        {high + 5, "2^32+5"},
        {5, "five"},
        {INTPTR_MAX, "max"},
        {INTPTR_MIN, "min"},
        {static_cast<intptr_t>(0xFFFFFFFFu), "2^32-1"},
    };
    for (const Entry& e : entries) {
        dict->setObject(CCString::create(e.value), e.key);
    }
    EXPECT_EQ(dict->count(), std::size(entries)) << "keys equal in their low 32 bits stay distinct";
    for (const Entry& e : entries) {
        EXPECT_EQ(dict->valueForKey(e.key)->m_sString, e.value) << "key " << e.key;
    }
    dict->removeObjectForKey(high);
    EXPECT_EQ(dict->objectForKey(high), nullptr);
    EXPECT_NE(dict->objectForKey(intptr_t{0}), nullptr) << "removing 2^32 leaves 0 alone";

    CCDictElement* el = nullptr;
    std::vector<intptr_t> order;
    CCDICT_FOREACH(dict, el)
    {
        order.push_back(el->getIntKey());
        // Entries with an integer key answer with an empty string, not null, so the comparison is
        // well defined.
        EXPECT_STREQ(el->getStrKey(), "");
    }
    EXPECT_EQ(order.size(), std::size(entries) - 1);
    // With 2^32 removed the order begins 0, -1, 2^32+5, which puts this key at index 2.
    EXPECT_EQ(order[2], high + 5);
    EXPECT_EQ(dict->objectForKey("0"), nullptr) << "string lookups on an integer-keyed dictionary find nothing";
}

TEST_F(CCDictionaryTest, IntegerKeyListHoldsIntegers)
{
    CCDictionary* dict = CCDictionary::create();
    dict->setObject(CCString::create("a"), intptr_t{-1});
    dict->setObject(CCString::create("b"), intptr_t{7});
    CCArray* keys = dict->allKeys();
    ASSERT_EQ(keys->count(), 2u);
    // The list keeps insertion order and holds the keys as CCInteger, negative ones included.
    EXPECT_EQ(static_cast<CCInteger*>(keys->objectAtIndex(0))->getValue(), -1);
    EXPECT_EQ(static_cast<CCInteger*>(keys->objectAtIndex(1))->getValue(), 7);
}

TEST_F(CCDictionaryTest, LongStringKeysAreStoredWhole)
{
    const std::string prefix(300, 'p');
    const std::string suffix(300, 's');
    // Each pair differs in a single character, the last or the first, so a key cut at either end
    // or compared only in part would merge two entries. The lengths 256 and 257 sit on both sides
    // of a possible fixed buffer size.
    const std::string keys[] = {
        prefix + "1",  // same first 300 characters as the next
        prefix + "2",
        "1" + suffix,  // same last 300 characters as the next
        "2" + suffix,
        std::string(256, 'x'),
        std::string(257, 'x'),
        std::string(100000, 'k'),
    };
    CCDictionary* dict = CCDictionary::create();
    for (const std::string& k : keys) {
        dict->setObject(CCString::create(k.substr(0, 1) + std::to_string(k.size())), k);
    }
    EXPECT_EQ(dict->count(), std::size(keys));
    for (const std::string& k : keys) {
        CCDictElement* el = nullptr;
        bool found = false;
        CCDICT_FOREACH(dict, el)
        {
            // Compares the whole text held by the entry, whereas the lookup below could succeed
            // even if the key had been stored shortened.
            if (std::string(el->getStrKey(), el->getStrKeyLength()) == k) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << "a key of " << k.size() << " characters is kept whole";
        EXPECT_NE(dict->objectForKey(k), nullptr) << "a key of " << k.size() << " characters is found again";
    }
    // Setting a long key again replaces, never duplicates.
    CCString* replacement = CCString::create("new");
    // Its neighbor keys[0] has the same first 300 characters and must keep its own object.
    dict->setObject(replacement, keys[1]);
    EXPECT_EQ(dict->count(), std::size(keys));
    EXPECT_EQ(dict->objectForKey(keys[1]), replacement);
    EXPECT_NE(dict->objectForKey(keys[0]), replacement);
    dict->removeObjectForKey(keys[6]);
    EXPECT_EQ(dict->count(), std::size(keys) - 1);
    EXPECT_EQ(keyArray(dict->allKeys()).back(), keys[1]) << "the replaced key moved to the end";
}

TEST_F(CCDictionaryTest, KeysWithZeroBytesAndEmptyKeys)
{
    CCDictionary* dict = CCDictionary::create();
    dict->setObject(CCString::create("empty"), "");
    dict->setObject(CCString::create("a"), std::string("a"));
    // The explicit length 3 keeps the zero byte and what follows it. Were the key cut there, it
    // would become "a", replace the entry before it and leave a count of 2 instead of 3.
    dict->setObject(CCString::create("a0b"), std::string("a\0b", 3));
    EXPECT_EQ(dict->count(), 3u);
    EXPECT_EQ(dict->valueForKey("")->m_sString, "empty");
    EXPECT_EQ(dict->valueForKey(std::string("a\0b", 3))->m_sString, "a0b");
    EXPECT_EQ(dict->valueForKey("a")->m_sString, "a");
}

TEST_F(CCDictionaryTest, RemoveObjectsForKeysSkipsNonStrings)
{
    CCDictionary* dict = CCDictionary::create();
    for (const char* k : {"a", "b", "c"}) {
        dict->setObject(CCString::create(k), k);
    }
    // The integer is passed over without ending the loop, since "c" after it is still removed;
    // "zz" names no entry and changes nothing. The closing nullptr ends the argument list.
    dict->removeObjectsForKeys(CCArray::create(CCString::create("a"), CCInteger::create(1),
                                               CCString::create("c"), CCString::create("zz"), nullptr));
    EXPECT_EQ(keysOf(dict), (std::vector<std::string>{"b"}));
    dict->removeObjectsForKeys(nullptr);
    EXPECT_EQ(dict->count(), 1u);
}

TEST_F(CCDictionaryTest, WalkMayRemoveTheCurrentEntry)
{
    CCDictionary* dict = CCDictionary::create();
    for (int i = 0; i < 50; ++i) {
        dict->setObject(CCInteger::create(i), std::to_string(i));
    }
    CCDictElement* el = nullptr;
    int visited = 0;
    CCDICT_FOREACH(dict, el)
    {
        ++visited;
        if (static_cast<CCInteger*>(el->getObject())->getValue() % 2 == 0) {
            // Removes the entry the walk stands on, which works only if the step to the next one
            // does not read the removed entry. Of the values 0 to 49 the 25 even ones go, and the
            // visit count of 50 shows that no neighbor was skipped.
            dict->removeObjectForElement(el);
        }
    }
    EXPECT_EQ(visited, 50);
    EXPECT_EQ(dict->count(), 25u);
    EXPECT_EQ(dict->objectForKey("2"), nullptr);
    EXPECT_NE(dict->objectForKey("3"), nullptr);
}

TEST_F(CCDictionaryTest, RandomObjectIsAStoredObject)
{
    unsigned int seed = testSeed();
    // The seed also appears in the failure message, so a failing run can be repeated.
    std::srand(seed);
    CCDictionary* dict = CCDictionary::create();
    const intptr_t keys[] = {intptr_t{1} << 40, 3, -9};
    for (intptr_t k : keys) {
        // The remainder brings the large key into the range of int: 2^40 gives 776, the others
        // stay 3 and -9, so the three values are distinct.
        dict->setObject(CCInteger::create(static_cast<int>(k % 1000)), k);
    }
    CCArray* stored = CCArray::create();
    for (intptr_t k : keys) {
        stored->addObject(dict->objectForKey(k));
    }
    for (int i = 0; i < 100; ++i) {
        CCObject* o = dict->randomObject();
        ASSERT_TRUE(stored->containsObject(o)) << "seed " << seed;
    }
}

TEST_F(CCDictionaryTest, ObjectRemovedFromEveryContainerIsFreed)
{
    SharedCount gone;
    Tracked* t = Tracked::create(gone);
    // Made with new, because autoreleased dictionaries would be freed by endOfFrame() below, in
    // the middle of the test.
    CCDictionary* strDict = new CCDictionary();
    CCDictionary* intDict = new CCDictionary();
    strDict->setObject(t, "a");
    strDict->setObject(t, "b");
    intDict->setObject(t, intptr_t{1} << 33);
    // Drains the pool. The count was 4, one for the pool and three for the entries, and is 3 from
    // here on; the two removals below bring it to 1, and destroying strDict frees the object.
    endOfFrame();
    EXPECT_EQ(gone, 0);
    strDict->removeObjectForKey("a");
    intDict->removeAllObjects();
    EXPECT_EQ(gone, 0);
    // Key "b" is still stored here, so the last reference goes with the dictionary itself and not
    // through an explicit removal.
    strDict->release(); // destroying the dictionary releases what it holds
    EXPECT_EQ(gone, 1);
    intDict->release();
}

// Random insertions, replacements and removals checked against a model.
TEST_F(CCDictionaryTest, MatchesAModelUnderRandomEdits)
{
    const unsigned int seed = testSeed();
    std::mt19937_64 rng(seed);
    CCDictionary* strDict = new CCDictionary();
    CCDictionary* intDict = new CCDictionary();
    std::map<std::string, int> strModel;
    std::map<intptr_t, int> intModel;
    for (int step = 0; step < 20000; ++step) {
        const int value = static_cast<int>(rng() % 1000);
        // Few distinct keys, so that replacements and removals hit.
        const intptr_t intKey = static_cast<intptr_t>((rng() % 64) << (rng() % 2 ? 40 : 0)) - 32;
        // Gives 128 possible keys, 64 short ones such as "k7" and 64 with 300 leading characters.
        // The integer keys above run from -32 to 31 or are multiples of 2^40 less 32, so they
        // reach negative values and the high bits.
        const std::string strKey = std::string(rng() % 2 ? 300 : 1, 'k') + std::to_string(rng() % 64);
        // About one step in three removes. Dictionaries and models get the same edit, and removing
        // an absent key changes neither side.
        if (rng() % 3 == 0) {
            strDict->removeObjectForKey(strKey);
            intDict->removeObjectForKey(intKey);
            strModel.erase(strKey);
            intModel.erase(intKey);
        } else {
            strDict->setObject(CCInteger::create(value), strKey);
            intDict->setObject(CCInteger::create(value), intKey);
            strModel[strKey] = value;
            intModel[intKey] = value;
        }
        if (step % 1000 == 0) {
            // Frees the autoreleased integers no dictionary holds any more; without it, those of
            // all 20000 steps would pile up in the pool.
            endOfFrame();
        }
    }
    // Equal counts, together with every model entry being found below, mean that the dictionary
    // holds no extra keys either.
    ASSERT_EQ(strDict->count(), strModel.size()) << "seed " << seed;
    ASSERT_EQ(intDict->count(), intModel.size()) << "seed " << seed;
    for (const auto& [key, value] : strModel) {
        // The cast gives null for a missing entry as well as for one of another class, so the
        // assertion covers both before the value is read.
        CCInteger* stored = dynamic_cast<CCInteger*>(strDict->objectForKey(key));
        ASSERT_NE(stored, nullptr) << "seed " << seed;
        EXPECT_EQ(stored->getValue(), value) << "seed " << seed;
    }
    for (const auto& [key, value] : intModel) {
        CCInteger* stored = dynamic_cast<CCInteger*>(intDict->objectForKey(key));
        ASSERT_NE(stored, nullptr) << "seed " << seed;
        EXPECT_EQ(stored->getValue(), value) << "seed " << seed;
    }
    strDict->release();
    intDict->release();
}

} // namespace
} // namespace engine2d::test
