// The sprite-frame cache without GL: sheets of formats 0-3 read from
// property lists (in memory and from files written into the scratch
// folder), aliases, first-wins names, the loaded lists, every removal,
// refused and malformed sheets. Textures are plain texture objects; the
// loaders that find a sheet's image themselves have GL tests.
#include "EngineFileTestSupport.h"
#include "SpriteListsTestSupport.h"

#include "CCDirector.h"
#include "cocoa/CCDictionary.h"
#include "platform/linux/CCPlistXml.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <filesystem>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// Gives each test a director, an empty frame cache and a bare texture on top of the scratch folder
// of FileTest. Some tests expect a content scale factor of 1 without setting it, while the formats
// test ends at 2, so the director must not be carried from one test to the next.
class CCSpriteFrameCacheTest : public FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // looked for here. The three pointers then stay null.
        if (HasFatalFailure())
            return;
        director = CCDirector::sharedDirector();
        cache = CCSpriteFrameCache::sharedSpriteFrameCache();
        // The fixture owns this one reference, so a retain count of 1 in the tests means that no
        // frame holds the texture.
        texture = new CCTexture2D();
    }
    void TearDown() override
    {
        // Purging the frames first gives back the references they hold on the texture before the
        // fixture gives up its own.
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        // Null when SetUp stopped early; the same goes for the director.
        if (texture)
            texture->release();
        if (director)
            director->release();
        FileTest::TearDown();
    }

    // A list of SpriteListsTestSupport.h read into a dictionary
    // (autoreleased).
    static CCDictionary* sheet(const std::string& name)
    {
        const std::string text = listText(name);
        // The parser hands over a dictionary that the caller owns. Lists that are not XML, or
        // whose top is an array, pass through here as well and are expected to give a dictionary,
        // as the next line uses the result unchecked.
        CCDictionary* dict = ccPlistDictionaryFromXml(text.data(), text.size());
        dict->autorelease();
        return dict;
    }
    // Writes the list under its own name (or another) into the resources.
    void write(const std::string& list, const std::string& as = "") { resource(as.empty() ? list : as, listText(list)); }

    // Looks in the cache taken in SetUp, so it must not be called after a purge. The purge test
    // asks its new cache directly.
    CCSpriteFrame* frame(const char* name) { return cache->spriteFrameByName(name); }

    CCDirector* director = nullptr;
    CCSpriteFrameCache* cache = nullptr;
    CCTexture2D* texture = nullptr;
};

// The expected values of one frame, all in pixels. The cases fill it by position, so the order of
// the fields matters.
struct Values {
    CCRect rect;
    bool rotated;
    CCPoint offset;
    CCSize original;
};

// Checks every pixel value but only some of the point values, since these all come from the same
// division. The function has to return void for ASSERT_NE, which leaves only this helper when the
// frame is null.
void expectFrame(CCSpriteFrame* frame, const Values& v, float factor, const std::string& what)
{
    ASSERT_NE(frame, nullptr) << what;
    // Adds the case to each failure below, so the single checks need no text of their own.
    SCOPED_TRACE(what);
    const CCRect& r = frame->getRectInPixels();
    EXPECT_FLOAT_EQ(r.origin.x, v.rect.origin.x);
    EXPECT_FLOAT_EQ(r.origin.y, v.rect.origin.y);
    EXPECT_FLOAT_EQ(r.size.width, v.rect.size.width);
    EXPECT_FLOAT_EQ(r.size.height, v.rect.size.height);
    EXPECT_EQ(frame->isRotated(), v.rotated);
    EXPECT_FLOAT_EQ(frame->getOffsetInPixels().x, v.offset.x);
    EXPECT_FLOAT_EQ(frame->getOffsetInPixels().y, v.offset.y);
    EXPECT_FLOAT_EQ(frame->getOriginalSizeInPixels().width, v.original.width);
    EXPECT_FLOAT_EQ(frame->getOriginalSizeInPixels().height, v.original.height);
    // Points are the pixels over the factor.
    EXPECT_FLOAT_EQ(frame->getRect().origin.x, v.rect.origin.x / factor);
    // For example, a height of 40 pixels at factor 2 is 20 points.
    EXPECT_FLOAT_EQ(frame->getRect().size.height, v.rect.size.height / factor);
    EXPECT_FLOAT_EQ(frame->getOffset().x, v.offset.x / factor);
    EXPECT_FLOAT_EQ(frame->getOriginalSize().width, v.original.width / factor);
}

TEST_F(CCSpriteFrameCacheTest, SheetFormatsZeroToThree)
{
    struct Case {
        const char* list;
        const char* name;
        Values values;
    };
    // Formats 1 and 2 have rows with the same names and numbers; the one difference is that
    // "turned" is rotated in format 2 and not in format 1. Negative and fractional sizes such as
    // -2.25 are expected as they are, neither clamped nor rounded.
    const Case cases[] = {
        {"format0.plist", "hero", {CCRect(2, 4, 30, 40), false, CCPoint(1.5f, -1), CCSize(34, 44)}},
        {"format0.plist", "odd", {CCRect(0.25f, -3.5f, -12.75f, 7.5f), false, CCPoint(0, 0), CCSize(7, 0)}},
        {"format0.plist", "blank", {CCRect(0, 0, 0, 0), false, CCPoint(0, 0), CCSize(0, 0)}},
        {"format1.plist", "turned", {CCRect(1, 2, 3, 4), false, CCPoint(5, -6), CCSize(7, 8)}},
        {"format1.plist", "fraction", {CCRect(0.5f, -1.5f, -2.25f, 3.75f), false, CCPoint(-0.5f, 0.25f), CCSize(-9.5f, 10.5f)}},
        {"format2.plist", "turned", {CCRect(1, 2, 3, 4), true, CCPoint(5, -6), CCSize(7, 8)}},
        {"format2.plist", "fraction", {CCRect(0.5f, -1.5f, -2.25f, 3.75f), false, CCPoint(-0.5f, 0.25f), CCSize(-9.5f, 10.5f)}},
        {"format3.plist", "walk-1", {CCRect(10, 20, 30, 40), true, CCPoint(1, -1), CCSize(32, 42)}},
        {"format3.plist", "walk-2", {CCRect(40, 20, -30.5f, 40.25f), false, CCPoint(0, 0), CCSize(30, 40)}},
        {"no-metadata.plist", "plain", {CCRect(8, 9, 10, 11), false, CCPoint(0, 0), CCSize(0, 0)}},
    };
    for (float factor : {1.0f, 2.0f}) {
        // Set before the sheet is read, because a frame works out its points when it is made and
        // does not follow a later change of the factor.
        director->setContentScaleFactor(factor);
        for (const Case& c : cases) {
            // Needed between cases: "turned" and "fraction" occur in two formats, and since the
            // frame stored first stays, the format 2 rows would otherwise be compared with frames
            // of format 1.
            cache->removeSpriteFrames();
            cache->addSpriteFramesWithDictionary(sheet(c.list), texture);
            const std::string what = std::string(c.list) + " " + c.name + " at factor " + std::to_string(factor);
            expectFrame(frame(c.name), c.values, factor, what);
            EXPECT_EQ(frame(c.name)->getTexture(), texture) << what;
        }
    }
    cache->removeSpriteFrames();
    EXPECT_EQ(texture->retainCount(), 1u) << "the frames released the texture";
}

TEST_F(CCSpriteFrameCacheTest, EveryEntryOfASheetBecomesOneFrame)
{
    const std::pair<const char*, unsigned> counts[] = {
        {"format0.plist", 3}, {"format1.plist", 2}, {"format2.plist", 2}, {"format3.plist", 2}, {"no-metadata.plist", 1},
    };
    for (const auto& [list, count] : counts) {
        // Emptied each time so that the counts are those of one sheet.
        cache->removeSpriteFrames();
        cache->addSpriteFramesWithDictionary(sheet(list), texture);
        EXPECT_EQ(cache->frameCount(), count) << list;
        // The three aliases of format 3 are "step", "first" and "walk-1", the last being the name
        // of a frame as well.
        EXPECT_EQ(cache->aliasCount(), std::string(list) == "format3.plist" ? 3u : 0u) << list;
    }
    cache->addSpriteFramesWithDictionary(nullptr, texture);
    // The one frame is left from the last list of the loop.
    EXPECT_EQ(cache->frameCount(), 1u) << "no dictionary: nothing";
}

TEST_F(CCSpriteFrameCacheTest, AliasesAndNamesInFormatThree)
{
    cache->addSpriteFramesWithDictionary(sheet("format3.plist"), texture);
    CCSpriteFrame* walk1 = frame("walk-1");
    CCSpriteFrame* walk2 = frame("walk-2");
    ASSERT_NE(walk1, nullptr);
    ASSERT_NE(walk2, nullptr);
    EXPECT_EQ(frame("step"), walk1);
    EXPECT_EQ(frame("first"), walk2) << "the alias re-pointed by the later frame";
    // The alias "walk-1" stands for the frame "walk-2", but a lookup tries the frame names first.
    // Removal goes the other way round and takes the alias first, as the next steps show.
    EXPECT_EQ(frame("walk-1"), walk1) << "a frame's name wins over an alias of that name";
    EXPECT_EQ(frame("walk-3"), nullptr);
    EXPECT_EQ(frame(nullptr), nullptr);

    // Removal by a name that is also an alias removes the alias's frame and
    // the alias.
    walk1->retain();
    cache->removeSpriteFrameByName("walk-1");
    EXPECT_EQ(frame("walk-2"), nullptr) << "the alias's frame went";
    EXPECT_EQ(frame("walk-1"), walk1) << "the frame of that name stays";
    EXPECT_EQ(frame("first"), nullptr) << "an alias of a removed frame finds nothing";
    EXPECT_EQ(cache->aliasCount(), 2u) << "only the alias removed by name went";
    // The alias is gone by now, so the same call reaches the frame this time.
    cache->removeSpriteFrameByName("walk-1");
    EXPECT_EQ(frame("walk-1"), nullptr) << "now the frame itself";
    EXPECT_EQ(frame("step"), nullptr);
    // The cache has let go of the frame, and what remains is the reference taken by this test.
    EXPECT_EQ(walk1->retainCount(), 1u);
    walk1->release();

    // An alias finds a frame stored again under its frame name.
    cache->addSpriteFrame(CCSpriteFrame::createWithTexture(texture, CCRect(0, 0, 1, 1)), "walk-2");
    // An alias keeps the name of a frame and not the frame itself, so "first" works again as soon
    // as something is stored as "walk-2".
    EXPECT_EQ(frame("first"), frame("walk-2"));
    // The frame behind "step" is long gone, yet the alias can still be removed by its name, which
    // brings the count from 2 to 1.
    cache->removeSpriteFrameByName("step");
    EXPECT_EQ(cache->aliasCount(), 1u);
    cache->removeSpriteFrameByName(nullptr);
    EXPECT_EQ(cache->aliasCount(), 1u);
    // Emptying the cache drops the aliases too, unlike the partial removals tested further down.
    cache->removeSpriteFrames();
    EXPECT_EQ(cache->aliasCount(), 0u);
    EXPECT_EQ(cache->frameCount(), 0u);
}

TEST_F(CCSpriteFrameCacheTest, FirstSheetWinsAndAddSpriteFrameReplaces)
{
    cache->addSpriteFramesWithDictionary(sheet("format0.plist"), texture);
    CCSpriteFrame* hero = frame("hero");
    // A second texture tells from which sheet a frame came.
    auto* other = new CCTexture2D();
    cache->addSpriteFramesWithDictionary(sheet("second.plist"), other);
    EXPECT_EQ(frame("hero"), hero) << "the frame stored first stays";
    // Still the x of the first sheet, so the stored frame was not altered in place either.
    EXPECT_FLOAT_EQ(hero->getRectInPixels().origin.x, 2);
    EXPECT_EQ(frame("hero-alias"), nullptr) << "the skipped entry's aliases are not read";
    ASSERT_NE(frame("extra"), nullptr);
    EXPECT_EQ(frame("extra-alias"), frame("extra"));
    EXPECT_EQ(frame("extra")->getTexture(), other);
    EXPECT_EQ(cache->aliasCount(), 1u);

    // Keeps the old frame alive past its replacement, so that its retain count can still be read.
    hero->retain();
    CCSpriteFrame* replacement = CCSpriteFrame::createWithTexture(other, CCRect(9, 9, 9, 9));
    cache->addSpriteFrame(replacement, "hero");
    EXPECT_EQ(frame("hero"), replacement);
    EXPECT_EQ(hero->retainCount(), 1u) << "the old frame was released";
    cache->addSpriteFrame(replacement, "hero");
    // One reference is left by the create function and the other is the cache's.
    EXPECT_EQ(replacement->retainCount(), 2u) << "storing the same frame again changes nothing";
    // A null frame is ignored; it does not clear the name.
    cache->addSpriteFrame(nullptr, "hero");
    EXPECT_EQ(frame("hero"), replacement);
    hero->release();
    cache->removeSpriteFrames();
    other->release();
}

TEST_F(CCSpriteFrameCacheTest, ListsAreReadOnceUntilAFrameIsRemovedByName)
{
    write("format0.plist", "sheet.plist");
    cache->addSpriteFramesWithFileTexture("sheet.plist", texture);
    EXPECT_TRUE(cache->isFileLoaded("sheet.plist"));
    EXPECT_EQ(cache->frameCount(), 3u);
    CCSpriteFrame* hero = frame("hero");
    // While it is held, no new frame can get the same address, so the pointer comparison further
    // down really proves that the frame was kept.
    hero->retain();

    // A recorded list is not read again, whatever the file holds now.
    write("format1.plist", "sheet.plist");
    cache->addSpriteFramesWithFileTexture("sheet.plist", texture);
    // "turned" is in the new content only, so finding it would mean that the file had been read
    // again.
    EXPECT_EQ(frame("turned"), nullptr);

    // Removing any name, even one not stored, forgets the loaded lists.
    cache->removeSpriteFrameByName("no-such-frame");
    EXPECT_FALSE(cache->isFileLoaded("sheet.plist"));
    // The first content is put back, so that the next read can restore the frame removed below.
    write("format0.plist", "sheet.plist");
    cache->removeSpriteFrameByName("odd");
    ASSERT_EQ(frame("odd"), nullptr);
    cache->addSpriteFramesWithFileTexture("sheet.plist", texture);
    EXPECT_NE(frame("odd"), nullptr) << "read again";
    EXPECT_EQ(frame("hero"), hero) << "a frame still cached is skipped";
    // "hero" and "blank" were still cached and were skipped; only "odd" was added, which makes 3
    // again.
    EXPECT_EQ(cache->frameCount(), 3u);
    hero->release();

    // The name recorded is the one passed, not the full path.
    cache->addSpriteFramesWithFileTexture((m_res + "sheet.plist").c_str(), texture);
    // The same file is now recorded under two names, since the names are compared as they were
    // passed.
    EXPECT_TRUE(cache->isFileLoaded((m_res + "sheet.plist").c_str()));
    EXPECT_TRUE(cache->isFileLoaded("sheet.plist"));
    cache->removeSpriteFrames();
    EXPECT_FALSE(cache->isFileLoaded("sheet.plist"));
}

TEST_F(CCSpriteFrameCacheTest, NullTextureGivesFramesWithoutTexture)
{
    write("format2.plist");
    cache->addSpriteFramesWithFileTexture("format2.plist", nullptr);
    EXPECT_TRUE(cache->isFileLoaded("format2.plist"));
    ASSERT_EQ(cache->frameCount(), 2u);
    // A null texture is accepted and the frames are still made. They get no file name to look for
    // an image with, so they go on finding no texture.
    EXPECT_EQ(frame("turned")->getTexture(), nullptr);
    EXPECT_TRUE(frame("turned")->getTextureFileName().empty());
    EXPECT_TRUE(frame("turned")->isRotated());
}

TEST_F(CCSpriteFrameCacheTest, UnusedFramesGoUnlessSomethingHoldsThem)
{
    cache->addSpriteFramesWithDictionary(sheet("format3.plist"), texture);
    // With the file below the cache holds 2 + 3 + 2 = 7 frames and the 3 aliases of format 3.
    cache->addSpriteFramesWithDictionary(sheet("format0.plist"), texture);
    write("format1.plist");
    cache->addSpriteFramesWithFileTexture("format1.plist", texture);

    auto* frames = CCArray::create();
    frames->addObject(frame("hero"));
    CCAnimation* animation = CCAnimation::createWithSpriteFrames(frames, 0.1f);
    // The animation is autoreleased, so without this it would be gone after endOfFrame and "hero"
    // would be unused.
    animation->retain();
    // Drops the array's reference to "hero", which would otherwise count as a use.
    frames->removeAllObjects();
    endOfFrame();
    ASSERT_EQ(frame("hero")->retainCount(), 2u) << "the cache and the animation's step";

    // A frame is unused when its retain count is 1, the cache's own reference. Six of the seven
    // frames are.
    cache->removeUnusedSpriteFrames();
    EXPECT_NE(frame("hero"), nullptr) << "held by the animation";
    EXPECT_EQ(cache->frameCount(), 1u);
    EXPECT_FALSE(cache->isFileLoaded("format1.plist")) << "frames went: the lists are forgotten";
    EXPECT_EQ(cache->aliasCount(), 3u) << "aliases stay";

    // The list is no longer recorded, so this reads it and adds its 2 frames to "hero".
    cache->addSpriteFramesWithFileTexture("format1.plist", texture);
    EXPECT_EQ(cache->frameCount(), 3u) << "read again";
    // This was the last reference to the animation, whose end frees its hold on "hero".
    animation->release();
    ASSERT_EQ(frame("hero")->retainCount(), 1u);
    // With both frames of format 1 held, "hero" is the only one left to remove.
    frame("turned")->retain();
    frame("fraction")->retain();
    cache->removeUnusedSpriteFrames();
    EXPECT_EQ(frame("hero"), nullptr);
    EXPECT_EQ(cache->frameCount(), 2u);
    EXPECT_FALSE(cache->isFileLoaded("format1.plist"));

    // Nothing removed: the lists stay recorded.
    cache->addSpriteFramesWithFileTexture("format1.plist", texture);
    // The held frames were skipped on this read, but the list is recorded all the same.
    ASSERT_TRUE(cache->isFileLoaded("format1.plist"));
    cache->removeUnusedSpriteFrames();
    EXPECT_TRUE(cache->isFileLoaded("format1.plist"));
    frame("turned")->release();
    frame("fraction")->release();
}

TEST_F(CCSpriteFrameCacheTest, RemovingTheFramesOfAListOrATexture)
{
    write("format0.plist");
    write("format1.plist");
    write("format3.plist");
    auto* other = new CCTexture2D();
    cache->addSpriteFramesWithFileTexture("format0.plist", texture);
    cache->addSpriteFramesWithFileTexture("format1.plist", other);
    cache->addSpriteFramesWithFileTexture("format3.plist", texture);
    // Replaces the "blank" of format 0 by a frame with the other texture, to show that removal by
    // list goes by name alone.
    cache->addSpriteFrame(CCSpriteFrame::createWithTexture(other, CCRect(0, 0, 1, 1)), "blank"); // "blank" stays

    cache->removeSpriteFramesFromFile("format0.plist");
    EXPECT_EQ(frame("hero"), nullptr);
    EXPECT_EQ(frame("odd"), nullptr);
    EXPECT_EQ(frame("blank"), nullptr) << "a frame of that name goes, wherever it came from";
    EXPECT_NE(frame("turned"), nullptr);
    // Only the list named is forgotten, whereas removing a single frame by name forgets them all.
    EXPECT_FALSE(cache->isFileLoaded("format0.plist"));
    EXPECT_TRUE(cache->isFileLoaded("format1.plist"));

    cache->removeSpriteFramesFromFile("format3.plist");
    EXPECT_EQ(cache->aliasCount(), 3u) << "aliases are not touched";
    EXPECT_EQ(frame("step"), nullptr);
    // None of these three calls names a frame to remove: the file is missing, the dictionary is
    // null, and the last list has an array where its frames should be.
    cache->removeSpriteFramesFromFile("missing.plist");
    cache->removeSpriteFramesFromDictionary(nullptr);
    cache->removeSpriteFramesFromDictionary(sheet("frames-array.plist"));
    // What is left are "turned" and "fraction" from format 1.
    EXPECT_EQ(cache->frameCount(), 2u);

    cache->addSpriteFramesWithDictionary(sheet("format0.plist"), texture);
    // This frame and the next have no texture to match: one names an image that does not exist,
    // the other was given null. With them the cache holds 2 + 3 + 2 = 7 frames.
    cache->addSpriteFrame(CCSpriteFrame::create("none.png", CCRect(0, 0, 1, 1)), "named");
    cache->addSpriteFrame(CCSpriteFrame::createWithTexture(nullptr, CCRect(0, 0, 1, 1)), "bare");
    cache->removeSpriteFramesFromTexture(other);
    endOfFrame(); // the frames made by create functions are held by the cache alone now
    EXPECT_EQ(frame("turned"), nullptr);
    EXPECT_EQ(frame("fraction"), nullptr);
    EXPECT_NE(frame("hero"), nullptr);
    // The replaced "blank" also held this texture until the frame ended, so the count would be
    // higher without the endOfFrame above.
    EXPECT_EQ(other->retainCount(), 1u);
    cache->removeSpriteFramesFromTexture(texture);
    EXPECT_EQ(frame("hero"), nullptr);
    // Of the seven, two went with the other texture and the three of format 0 with this one.
    EXPECT_EQ(cache->frameCount(), 2u) << "the frames without a texture stay";
    cache->removeSpriteFramesFromTexture(nullptr);
    EXPECT_EQ(cache->frameCount(), 0u) << "null matches the frames that find no texture";
    other->release();
}

TEST_F(CCSpriteFrameCacheTest, UnreadableFormatsAreRefusedWhole)
{
    for (const char* list : {"format7.plist", "format-negative.plist"}) {
        cache->addSpriteFramesWithDictionary(sheet(list), texture);
        // A refused sheet must leave nothing behind, not even the entries that could be read.
        EXPECT_EQ(cache->frameCount(), 0u) << list;
        write(list, "sheet.plist");
        cache->addSpriteFramesWithFileTexture("sheet.plist", texture);
        EXPECT_EQ(cache->frameCount(), 0u) << list;
        EXPECT_FALSE(cache->isFileLoaded("sheet.plist")) << list << ": not recorded";
        // The loaders that look for the image themselves are tried as well. They too must leave
        // the list unrecorded, and no texture may end up in the texture cache.
        cache->addSpriteFramesWithFileTextureName("sheet.plist", "missing.png");
        cache->addSpriteFramesWithFile("sheet.plist");
        EXPECT_FALSE(cache->isFileLoaded("sheet.plist")) << list;
        EXPECT_EQ(CCTextureCache::sharedTextureCache()->snapshotTextures()->count(), 0u);
    }
    // Corrected, the same list loads.
    write("format2.plist", "sheet.plist");
    // This works under the same name only because the refused list was never recorded.
    cache->addSpriteFramesWithFileTexture("sheet.plist", texture);
    EXPECT_TRUE(cache->isFileLoaded("sheet.plist"));
    EXPECT_EQ(cache->frameCount(), 2u);
}

TEST_F(CCSpriteFrameCacheTest, MalformedListsLoadWhatTheyCan)
{
    // The number of frames and aliases that each list should still give.
    struct Case {
        const char* list;
        unsigned frames;
        unsigned aliases;
    };
    const Case cases[] = {
        {"wrong-kinds.plist", 1, 0},   {"wrong-kinds-3.plist", 2, 1}, {"frames-array.plist", 0, 0},
        {"bad-rects.plist", 4, 0},     {"empty.plist", 0, 0},        {"not-xml.plist", 0, 0},
        {"top-array.plist", 0, 0},
    };
    for (const Case& c : cases) {
        cache->removeSpriteFrames();
        cache->addSpriteFramesWithDictionary(sheet(c.list), texture);
        EXPECT_EQ(cache->frameCount(), c.frames) << c.list;
        EXPECT_EQ(cache->aliasCount(), c.aliases) << c.list;
        // Each list is loaded twice, from a dictionary and from a file, and must give the same
        // counts. Emptying the cache in between keeps the second load from passing on the frames
        // of the first.
        cache->removeSpriteFrames();
        write(c.list);
        cache->addSpriteFramesWithFileTexture(c.list, texture);
        EXPECT_EQ(cache->frameCount(), c.frames) << c.list << " from its file";
        EXPECT_TRUE(cache->isFileLoaded(c.list)) << c.list << ": recorded like any list of format 0-3";
    }

    cache->removeSpriteFrames();
    // The three lists checked from here on are added on top of one another, which works because
    // their 1 + 2 + 4 frame names all differ.
    cache->addSpriteFramesWithDictionary(sheet("wrong-kinds.plist"), texture);
    expectFrame(frame("nested"), {CCRect(0, 0, 6, 0), false, CCPoint(0, 0), CCSize(0, 0)}, 1, "numbers of the wrong kind");
    cache->addSpriteFramesWithDictionary(sheet("wrong-kinds-3.plist"), texture);
    expectFrame(frame("one"), {CCRect(0, 0, 3, 4), false, CCPoint(0, 0), CCSize(0, 0)}, 1, "a rectangle that is an array");
    expectFrame(frame("two"), {CCRect(5, 6, 0, 0), false, CCPoint(0, 0), CCSize(0, 0)}, 1, "a size that is a dictionary");
    EXPECT_EQ(frame("dos"), frame("two"));
    EXPECT_EQ(frame("uno"), nullptr) << "aliases that are one string are no aliases";
    cache->addSpriteFramesWithDictionary(sheet("bad-rects.plist"), texture);
    // A rectangle that cannot be read gives a zero rectangle, and the entry still becomes a frame.
    for (const char* name : {"short", "garbage", "empty"})
        expectFrame(frame(name), {CCRect(0, 0, 0, 0), false, CCPoint(0, 0), CCSize(0, 0)}, 1, name);
    expectFrame(frame("flat"), {CCRect(0, 0, 0, 0), true, CCPoint(0, 0), CCSize(0, 0)}, 1, "flat: \"yes\" is true");

    // Unreadable files: a missing one and a folder.
    std::filesystem::create_directories(m_res + "folder.plist");
    cache->removeSpriteFrames();
    cache->addSpriteFramesWithFileTexture("missing.plist", texture);
    cache->addSpriteFramesWithFileTexture("folder.plist", texture);
    EXPECT_EQ(cache->frameCount(), 0u);
    EXPECT_TRUE(cache->isFileLoaded("missing.plist")) << "an unreadable list is an empty one";
}

TEST_F(CCSpriteFrameCacheTest, PurgeMakesAFreshCacheAndHeldFramesLiveOn)
{
    cache->addSpriteFramesWithDictionary(sheet("format0.plist"), texture);
    CCSpriteFrame* hero = frame("hero");
    // This reference carries the frame across the purge, and the pointer stays usable.
    hero->retain();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    EXPECT_EQ(hero->retainCount(), 1u);
    // The frame holds its texture itself and does not need the cache for it.
    EXPECT_EQ(hero->getTexture(), texture);
    // The pointer taken in SetUp is stale after the purge, so the new cache is asked for here.
    CCSpriteFrameCache* fresh = CCSpriteFrameCache::sharedSpriteFrameCache();
    EXPECT_EQ(fresh->frameCount(), 0u);
    EXPECT_EQ(fresh->spriteFrameByName("hero"), nullptr);
    EXPECT_EQ(CCSpriteFrameCache::sharedSpriteFrameCache(), fresh);
    hero->release();
    // Releasing the last reference destroyed the frame, which gave back its hold on the texture.
    EXPECT_EQ(texture->retainCount(), 1u);
}

} // namespace
} // namespace engine2d::test
