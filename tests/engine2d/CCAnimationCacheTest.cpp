// The animation cache without GL: animations stored by hand, and animation
// lists of formats 1 and 2 (in memory and from files written into the
// scratch folder) whose steps name the frames "a" and "c" of the
// sprite-frame cache; malformed lists. Lists that load sprite sheets with
// their images have GL tests.
#include "EngineFileTestSupport.h"
#include "SpriteListsTestSupport.h"

#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/linux/CCPlistXml.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <filesystem>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// Gives each test a sprite-frame cache that knows just "a" and "c", so a list naming another frame
// exercises the missing-frame path. The fixture owns one reference to the director and one to the
// texture; the two caches are shared instances that it reaches through plain pointers and purges
// at the end.
class CCAnimationCacheTest : public FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // checked here. The pointers then stay null, which the tear-down allows for.
        if (HasFatalFailure())
            return;
        director = CCDirector::sharedDirector();
        texture = new CCTexture2D();
        frames = CCSpriteFrameCache::sharedSpriteFrameCache();
        // The x of the rectangle is the frame's identity in these tests: it survives copying,
        // while the pointer does not.
        frames->addSpriteFrame(CCSpriteFrame::createWithTexture(texture, CCRect(1, 0, 4, 4)), "a");
        frames->addSpriteFrame(CCSpriteFrame::createWithTexture(texture, CCRect(3, 0, 4, 4)), "c");
        cache = CCAnimationCache::sharedAnimationCache();
    }
    void TearDown() override
    {
        // The caches outlive a test unless purged, and a leftover animation would upset the counts
        // of the next test. They let go of their contents before the fixture drops its own
        // references.
        CCAnimationCache::purgeSharedAnimationCache();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        // Null when the set-up stopped early, since the tear-down runs even then.
        if (texture)
            texture->release();
        if (director)
            director->release();
        FileTest::TearDown();
    }

    // Parses one of the named test lists from memory. The result is autoreleased, so a test may
    // use it until the end of the frame without releasing it. It is not checked for null, so the
    // named text has to parse as a dictionary.
    static CCDictionary* list(const std::string& name)
    {
        const std::string text = listText(name);
        CCDictionary* dict = ccPlistDictionaryFromXml(text.data(), text.size());
        dict->autorelease();
        return dict;
    }
    // The x of each step's sprite frame: "a" is 1, "c" is 3.
    static std::vector<float> stepsOf(CCAnimation* animation)
    {
        std::vector<float> xs;
        CCObject* object = nullptr;
        CCARRAY_FOREACH(animation->getFrames(), object)
        {
            xs.push_back(static_cast<CCAnimationFrame*>(object)->getSpriteFrame()->getRect().origin.x);
        }
        return xs;
    }
    // The index has to be below the step count, because callers use the result without a null
    // check.
    static CCAnimationFrame* stepAt(CCAnimation* animation, unsigned index)
    {
        return static_cast<CCAnimationFrame*>(animation->getFrames()->objectAtIndex(index));
    }

    CCDirector* director = nullptr;
    CCTexture2D* texture = nullptr;
    CCSpriteFrameCache* frames = nullptr;
    CCAnimationCache* cache = nullptr;
};

TEST_F(CCAnimationCacheTest, StoresReplacesAndRemovesByName)
{
    CCAnimation* walk = CCAnimation::create();
    cache->addAnimation(walk, "walk");
    EXPECT_EQ(cache->animationByName("walk"), walk);
    // One reference belongs to the create function and is still pending, the other to the cache.
    EXPECT_EQ(walk->retainCount(), 2u);
    CCAnimation* other = CCAnimation::create();
    cache->addAnimation(other, "walk");
    EXPECT_EQ(cache->animationByName("walk"), other);
    EXPECT_EQ(walk->retainCount(), 1u) << "the replaced animation was released";
    // A null animation does not clear the entry, and a null name stores nothing: the next two
    // checks still find the earlier animation and a count of 1.
    cache->addAnimation(nullptr, "walk");
    cache->addAnimation(walk, nullptr);
    EXPECT_EQ(cache->animationByName("walk"), other);
    EXPECT_EQ(cache->animationCount(), 1u);

    cache->removeAnimationByName(nullptr);
    cache->removeAnimationByName("run");
    EXPECT_EQ(cache->animationCount(), 1u) << "null or an unknown name: nothing";
    cache->removeAnimationByName("walk");
    EXPECT_EQ(cache->animationByName("walk"), nullptr);
    EXPECT_EQ(cache->animationByName(nullptr), nullptr);
    // Only the pending reference of the create function is left, so the removal released the
    // cache's own.
    EXPECT_EQ(other->retainCount(), 1u);
}

TEST_F(CCAnimationCacheTest, FormatOneListWithAMissingFrame)
{
    // Written to disk first so that the load by file name is covered; the reload further down
    // parses the same text from memory.
    resource("walk-v1.plist", listText("walk-v1.plist"));
    CCAnimation* earlier = CCAnimation::create();
    // Stored under a name the list also uses, to show what happens to an existing entry when none
    // of the listed frames can be found.
    cache->addAnimation(earlier, "lost");
    cache->addAnimationsWithFile("walk-v1.plist");

    CCAnimation* walk = cache->animationByName("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(stepsOf(walk), (std::vector<float>{1, 3})) << "a and c; b is not in the sprite-frame cache";
    EXPECT_FLOAT_EQ(walk->getTotalDelayUnits(), 2.0f);
    EXPECT_EQ(walk->getLoops(), 1u);
    EXPECT_FALSE(walk->getRestoreOriginalFrame());
    EXPECT_FLOAT_EQ(walk->getDelayPerUnit(), 0.2f);
    // Two steps of one unit at 0.2 each give 0.4; the frame that was not found adds no time.
    EXPECT_NEAR(walk->getDuration(), 0.4f, 1e-6f);
    EXPECT_EQ(stepAt(walk, 0)->getDelayUnits(), 1.0f);
    EXPECT_EQ(stepAt(walk, 0)->getUserInfo(), nullptr);
    EXPECT_NE(stepAt(walk, 0)->getSpriteFrame(), frames->spriteFrameByName("a")) << "the animation holds copies";

    EXPECT_EQ(cache->animationByName("lost"), earlier) << "none found: not stored, the earlier one stays";
    EXPECT_EQ(cache->animationByName("frameless"), nullptr);
    EXPECT_EQ(cache->animationCount(), 2u);

    // Loading again replaces what the list names.
    cache->addAnimationsWithDictionary(list("walk-v1.plist"));
    // The old animation still has the reference of its create function until the frame ends, so
    // its address cannot have been reused and comparing pointers is meaningful.
    EXPECT_NE(cache->animationByName("walk"), walk);
    EXPECT_EQ(stepsOf(cache->animationByName("walk")), (std::vector<float>{1, 3}));
}

TEST_F(CCAnimationCacheTest, FormatTwoList)
{
    cache->addAnimationsWithDictionary(list("v2.plist"), "v2.plist");

    CCAnimation* jump = cache->animationByName("jump");
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(stepsOf(jump), (std::vector<float>{1, 3}));
    // The first step lasts 2 units and the second 3. A duration of 0.5 over 5 units means 0.1 per
    // unit.
    EXPECT_FLOAT_EQ(jump->getTotalDelayUnits(), 5.0f);
    EXPECT_NEAR(jump->getDuration(), 0.5f, 1e-6f);
    EXPECT_EQ(jump->getLoops(), 1u) << "no \"loops\"";
    EXPECT_TRUE(jump->getRestoreOriginalFrame());
    EXPECT_EQ(stepAt(jump, 0)->getDelayUnits(), 2.0f);
    EXPECT_EQ(stepAt(jump, 0)->getUserInfo(), nullptr);
    CCDictionary* info = stepAt(jump, 1)->getUserInfo();
    ASSERT_NE(info, nullptr) << "the notification is the user info";
    EXPECT_EQ(info->count(), 2u);
    EXPECT_STREQ(info->valueForKey("sound")->getCString(), "land.ogg");
    EXPECT_STREQ(info->valueForKey("volume")->getCString(), "0.5");

    struct Case {
        const char* name;
        unsigned loops;
        unsigned steps;
        float total;
        bool restore;
    };
    // A count of 0 loops is kept as it is, while a missing one becomes 1 as for "jump". Unlike
    // format 1, which stores nothing when no frame is found, format 2 stores the animation with
    // zero steps.
    const Case cases[] = {
        {"still", 0, 1, 1, false},    // "loops" 0
        {"twice", 2, 1, 0.5f, false}, // "loops" as a string
        {"emptyloops", 1, 0, 0, false},
        {"ghost", 1, 0, 0, false},    // stored without frames
    };
    for (const Case& c : cases) {
        CCAnimation* animation = cache->animationByName(c.name);
        ASSERT_NE(animation, nullptr) << c.name;
        EXPECT_EQ(animation->getLoops(), c.loops) << c.name;
        EXPECT_EQ(animation->getFrames()->count(), c.steps) << c.name;
        EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), c.total) << c.name;
        EXPECT_EQ(animation->getRestoreOriginalFrame(), c.restore) << c.name;
    }
    // The four of the table and "jump".
    EXPECT_EQ(cache->animationCount(), 5u);
}

TEST_F(CCAnimationCacheTest, PropertiesDecideTheFormat)
{
    // "properties" without "format", and format 3: no animation.
    for (const char* name : {"no-format.plist", "format3-anims.plist", "no-animations.plist"}) {
        cache->addAnimationsWithDictionary(list(name), name);
        // Nothing is ever added, so the count stays 0 through the loop and each list is judged by
        // itself.
        EXPECT_EQ(cache->animationCount(), 0u) << name;
    }
    cache->addAnimationsWithDictionary(nullptr, "none.plist");
    EXPECT_EQ(cache->animationCount(), 0u);
    // No "properties": format 1.
    cache->addAnimationsWithDictionary(list("walk-v1.plist"), nullptr);
    // The null second argument does not stop a format 1 list from loading.
    EXPECT_NE(cache->animationByName("walk"), nullptr);
}

TEST_F(CCAnimationCacheTest, MalformedListsAddWhatTheyCan)
{
    resource("wrong-kinds-v1.plist", listText("wrong-kinds-v1.plist"));
    cache->addAnimationsWithFile("wrong-kinds-v1.plist");
    EXPECT_EQ(cache->animationByName("listed"), nullptr) << "an animation that is an array";
    EXPECT_EQ(cache->animationByName("texty"), nullptr) << "\"frames\" that is a string";
    CCAnimation* mixed = cache->animationByName("mixed");
    ASSERT_NE(mixed, nullptr) << "\"properties\" that is a string: format 1";
    // Steps keep the order of the list, here "c" before "a", and a bad entry leaves no gap behind.
    EXPECT_EQ(stepsOf(mixed), (std::vector<float>{3, 1})) << "a dictionary and an array among the names are skipped";
    EXPECT_EQ(mixed->getDelayPerUnit(), 0.0f) << "a delay that is a dictionary";
    EXPECT_EQ(cache->animationCount(), 1u);

    // Loaded into the same cache on top of "mixed", which is why the counts below reach 2.
    cache->addAnimationsWithDictionary(list("wrong-kinds-v2.plist"), "wrong-kinds-v2.plist");
    CCAnimation* odd = cache->animationByName("odd");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(stepsOf(odd), (std::vector<float>{1, 3}));
    EXPECT_EQ(stepAt(odd, 0)->getDelayUnits(), 0.0f) << "no \"delayUnits\"";
    EXPECT_EQ(stepAt(odd, 0)->getUserInfo(), nullptr) << "a notification that is a string";
    EXPECT_FLOAT_EQ(stepAt(odd, 1)->getDelayUnits(), 2.5f);
    EXPECT_FLOAT_EQ(odd->getDelayPerUnit(), 0.5f) << "the leading number of \"0.5s\"";
    EXPECT_EQ(odd->getLoops(), 1u) << "loops that are an array count as missing";
    EXPECT_EQ(cache->animationByName("framesdict"), nullptr) << "\"frames\" that is a dictionary";

    // Empty, unreadable and missing lists add nothing.
    resource("empty-anims.plist", "");
    // A folder with the name of a list: the path exists but cannot be read as a file.
    std::filesystem::create_directories(m_res + "folder.plist");
    for (const char* name : {"empty-anims.plist", "folder.plist", "missing.plist"}) {
        cache->addAnimationsWithFile(name);
        // Still "mixed" and "odd": a failed load also leaves what was stored before in place.
        EXPECT_EQ(cache->animationCount(), 2u) << name;
    }
    cache->addAnimationsWithFile(nullptr);
    EXPECT_EQ(cache->animationCount(), 2u);
}

TEST_F(CCAnimationCacheTest, PurgeMakesAFreshCacheAndHeldAnimationsLiveOn)
{
    cache->addAnimationsWithDictionary(list("walk-v1.plist"));
    CCAnimation* walk = cache->animationByName("walk");
    // Three references now exist: the pending one of the create function, the cache's and this
    // one. The end of the frame takes the first and the purge the second, which leaves 1.
    walk->retain();
    endOfFrame(); // the reference of its create function goes
    CCAnimationCache::purgeSharedAnimationCache();
    EXPECT_EQ(walk->retainCount(), 1u);
    EXPECT_EQ(walk->getFrames()->count(), 2u);
    // The purge does not reset the fixture's cache member, so from here on the shared instance has
    // to be fetched again.
    CCAnimationCache* fresh = CCAnimationCache::sharedAnimationCache();
    EXPECT_EQ(fresh->animationCount(), 0u);
    CCAnimationCache::purgeSharedAnimationCache();
    // The second purge finds no instance to destroy. The tear-down relies on this as well, since
    // it purges once more.
    CCAnimationCache::purgeSharedAnimationCache();
    walk->release();
}

} // namespace
} // namespace engine2d::test
