// Sprite frames, sheets and animations whose images load through the
// texture cache, on the headless GL context: the sheet loaders' texture
// paths, retries after a missing image, frames known by their file name,
// removal by texture, animation steps of whole images, animation lists that
// load their sprite sheets relative to the list, and the director's purges.
// The PNG files are written with CCImage::saveToFile.
#include "gl/TextureGLTestSupport.h"

#include "../SpriteListsTestSupport.h"
#include "cocoa/CCDictionary.h"
#include "platform/linux/CCPlistXml.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCImage.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <filesystem>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// Each test starts with fetched texture and frame caches, and both the animation and frame
// singletons are purged afterwards. Without the purges, frames or the record of loaded lists from
// one test would decide what the next one sees.
class CCSpriteFrameCacheGLTest : public TextureGLTest {
protected:
    void SetUp() override
    {
        TextureGLTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be asked
        // about here before the caches are touched.
        if (HasFatalFailure())
            return;
        textures = CCTextureCache::sharedTextureCache();
        cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    }
    void TearDown() override
    {
        // The animation cache goes first because its animations hold sprite frames, then the frame
        // cache, and both before the base fixture undoes its own set-up.
        CCAnimationCache::purgeSharedAnimationCache();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        TextureGLTest::TearDown();
    }

    // A PNG of width x height grey pixels under the resources.
    void image(const std::string& name, int width, int height)
    {
        // Names such as "anims/hero.png" need their directory made before the PNG can be saved
        // there.
        std::filesystem::create_directories(std::filesystem::path(m_res + name).parent_path());
        // All four bytes of a pixel are 0x80, so alpha is half too. The tests look at an image's
        // size and not at its colour, which is why one fill serves them all.
        std::vector<unsigned char> rgba(size_t(width) * height * 4, 0x80);
        auto* img = new CCImage();
        // An ASSERT in a helper leaves the helper alone; the calling test runs on after it.
        ASSERT_TRUE(img->initWithImageData(rgba.data(), int(rgba.size()), CCImage::kFmtRawData, width, height, 8));
        ASSERT_TRUE(img->saveToFile((m_res + name).c_str(), false)) << name;
        img->release();
    }
    // The text of one stored list is put under any path, so the same hero.plist text can stand as
    // "pack.old/sheet" or "late.plist" and only the name differs.
    void write(const std::string& list, const std::string& as) { resource(as, listText(list)); }

    // Both pointers are borrowed from the singletons and are not released here. After a purge the
    // frame cache has to be fetched again, as the last test does.
    CCTextureCache* textures = nullptr;
    CCSpriteFrameCache* cache = nullptr;
};

TEST_F(CCSpriteFrameCacheGLTest, TexturePathOfASheet)
{
    struct Case {
        const char* plist;   // the name the sheet is loaded by
        const char* list;    // its text
        const char* texture; // the image it must use
        int width;
    };
    // The widths tell which image was loaded: 8, 16, 9, 10 and 11 belong to different files. Rows
    // three and four share width 9 because they lead to the same image. The second row's list
    // names its own texture, which wins over sheets/named.png.
    const Case cases[] = {
        {"sheets/hero.plist", "hero.plist", "sheets/hero.png", 8},
        {"sheets/named.plist", "named-texture.plist", "sheets/hero-hd.png", 16},
        {"pack.old/sheet", "hero.plist", "pack.old/sheet.png", 9},
        {"pack.old/sheet.plist", "hero.plist", "pack.old/sheet.png", 9},
        {"noext", "hero.plist", "noext.png", 10},
        {"two.dots.plist", "hero.plist", "two.dots.png", 11},
    };
    image("pack.png", 3, 3); // where cutting at the path's last '.' would look
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plist);
        // Clears the frames and the record of loaded lists, so a "hero-2" left by the row before
        // cannot satisfy the checks of this one.
        cache->removeSpriteFrames();
        write(c.list, c.plist);
        // The image must be on disk before the sheet is loaded, since a sheet without its image
        // adds no frame and is not recorded.
        image(c.texture, c.width, 4);
        cache->addSpriteFramesWithFile(c.plist);
        EXPECT_TRUE(cache->isFileLoaded(c.plist));
        CCTexture2D* texture = textures->textureForKey(c.texture);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getPixelsWide(), unsigned(c.width));
        // The text of named-texture.plist has a frame "hd", while the other rows all use the
        // hero.plist text with its "hero-2".
        const char* frameName = std::string(c.list) == "hero.plist" ? "hero-2" : "hd";
        ASSERT_NE(cache->spriteFrameByName(frameName), nullptr);
        EXPECT_EQ(cache->spriteFrameByName(frameName)->getTexture(), texture);
    }
    EXPECT_EQ(textures->textureForKey("pack.png"), nullptr);
    // The frames of the last row are still cached here, and that row was also written from
    // hero.plist.
    EXPECT_TRUE(cache->spriteFrameByName("hero-2")->isRotated());
}

// One cache goes through four states without being cleared. The two frames of late.plist are the
// only ones ever added, so a count that stays at 2 shows that the ghost and seven lists brought
// none.
TEST_F(CCSpriteFrameCacheGLTest, AMissingImageAddsNothingUntilItExists)
{
    write("hero.plist", "late.plist");
    cache->addSpriteFramesWithFile("late.plist");
    EXPECT_EQ(cache->frameCount(), 0u);
    EXPECT_FALSE(cache->isFileLoaded("late.plist")) << "not recorded, so a later call tries again";
    // Naming the texture outright takes the other loader, which has to leave a failed list
    // unrecorded in the same way.
    cache->addSpriteFramesWithFileTextureName("late.plist", "late.png");
    EXPECT_FALSE(cache->isFileLoaded("late.plist"));

    image("late.png", 8, 4);
    // The same call as at the start now succeeds. Had the first failure been recorded, the list
    // would be skipped and the count would stay 0.
    cache->addSpriteFramesWithFile("late.plist");
    EXPECT_EQ(cache->frameCount(), 2u);
    EXPECT_TRUE(cache->isFileLoaded("late.plist"));

    // A missing list whose namesake image loads is recorded, with no frame.
    image("ghost.png", 2, 2);
    cache->addSpriteFramesWithFile("ghost.plist");
    EXPECT_TRUE(cache->isFileLoaded("ghost.plist"));
    EXPECT_EQ(cache->frameCount(), 2u);

    // A refused format does not even load its image.
    write("format7.plist", "seven.plist");
    // Both the image in the list's own name and its namesake exist, so the null lookups below mean
    // the format was refused before loading and not that a file was missing.
    image("format7.png", 2, 2);
    image("seven.png", 2, 2);
    cache->addSpriteFramesWithFile("seven.plist");
    EXPECT_FALSE(cache->isFileLoaded("seven.plist"));
    EXPECT_EQ(textures->textureForKey("format7.png"), nullptr);
    EXPECT_EQ(textures->textureForKey("seven.png"), nullptr);
    EXPECT_EQ(cache->frameCount(), 2u);
}

// The record of loaded lists stops the list from being read twice, but it does not stop the image
// from loading. The frame "turned" therefore keeps one.png after the call with two.png.
TEST_F(CCSpriteFrameCacheGLTest, TextureNameLoadsTheImageEvenForARecordedList)
{
    write("format1.plist", "f1.plist");
    image("one.png", 5, 5);
    image("two.png", 6, 6);
    cache->addSpriteFramesWithFileTextureName("f1.plist", "one.png");
    ASSERT_TRUE(cache->isFileLoaded("f1.plist"));
    EXPECT_EQ(cache->spriteFrameByName("turned")->getTexture(), textures->textureForKey("one.png"));
    cache->addSpriteFramesWithFileTextureName("f1.plist", "two.png");
    EXPECT_NE(textures->textureForKey("two.png"), nullptr) << "loaded although the list was not read again";
    EXPECT_EQ(cache->spriteFrameByName("turned")->getTexture(), textures->textureForKey("one.png"));
}

// A frame made from a file name holds no texture of its own: getTexture goes to the texture cache
// at each call. That is why it can start as null, find the image later and survive the cache being
// emptied.
TEST_F(CCSpriteFrameCacheGLTest, FramesKnownByFileName)
{
    CCSpriteFrame* frame = CCSpriteFrame::create("pic.png", CCRect(0, 0, 2, 2));
    EXPECT_EQ(frame->getTexture(), nullptr) << "no image yet";
    image("pic.png", 4, 2);
    CCTexture2D* texture = frame->getTexture();
    ASSERT_NE(texture, nullptr) << "asked again, the texture cache loads it";
    EXPECT_EQ(textures->textureForKey("pic.png"), texture);
    EXPECT_EQ(texture->retainCount(), 1u) << "the frame does not keep it";
    // The cache held the one reference, so the old texture pointer must not be used after this
    // line.
    textures->removeAllTextures();
    CCTexture2D* again = frame->getTexture();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(textures->textureForKey("pic.png"), again) << "each call asks the cache";

    // Removal by texture loads the images of such frames to compare.
    cache->addSpriteFrame(CCSpriteFrame::create("other.png", CCRect(0, 0, 1, 1)), "other");
    cache->addSpriteFrame(frame, "pic");
    image("other.png", 3, 3);
    // The cache asks each frame for its texture and compares pointers. "pic" gives the same
    // texture and goes; "other" loads other.png, gets a different one and stays.
    cache->removeSpriteFramesFromTexture(again);
    EXPECT_EQ(cache->spriteFrameByName("pic"), nullptr);
    EXPECT_NE(cache->spriteFrameByName("other"), nullptr);
    EXPECT_NE(textures->textureForKey("other.png"), nullptr) << "loaded for the comparison";
}

TEST_F(CCSpriteFrameCacheGLTest, AnimationStepOfAWholeImage)
{
    image("step.png", 6, 3);
    CCAnimation* animation = CCAnimation::create();
    animation->addSpriteFrameWithFileName("step.png");
    // An image that cannot be loaded adds no step, so two calls leave a count of 1 and one delay
    // unit.
    animation->addSpriteFrameWithFileName("missing.png");
    ASSERT_EQ(animation->getFrames()->count(), 1u);
    EXPECT_EQ(animation->getTotalDelayUnits(), 1.0f);
    auto* step = static_cast<CCAnimationFrame*>(animation->getFrames()->objectAtIndex(0));
    const CCRect& rect = step->getSpriteFrame()->getRect();
    EXPECT_EQ(rect.size.width, 6.0f);
    EXPECT_EQ(rect.size.height, 3.0f);
    EXPECT_EQ(step->getSpriteFrame()->getTexture(), textures->textureForKey("step.png"));

    // From here on sizes in points are half the pixels: the 6 pixel wide image gives a frame 3
    // points wide. The factor is put back to 1 at the end because it belongs to the director and
    // not to this animation.
    director->setContentScaleFactor(2.0f);
    animation->addSpriteFrameWithFileName("step.png");
    // Index 1 is the second good step, as missing.png took no place in the array.
    auto* half = static_cast<CCAnimationFrame*>(animation->getFrames()->objectAtIndex(1));
    EXPECT_EQ(half->getSpriteFrame()->getRect().size.width, 3.0f) << "the content size in points";
    EXPECT_EQ(half->getSpriteFrame()->getRectInPixels().size.width, 6.0f);
    director->setContentScaleFactor(1.0f);
}

TEST_F(CCSpriteFrameCacheGLTest, AnimationListsLoadTheirSheetsRelativeToTheList)
{
    write("hero-anims.plist", "anims/hero-anims.plist");
    write("hero.plist", "anims/hero.plist");
    image("anims/hero.png", 8, 4);
    CCAnimationCache* animations = CCAnimationCache::sharedAnimationCache();
    // The list names its sheet as "hero.plist", and the directory of the list is put before it,
    // which gives "anims/hero.plist".
    animations->addAnimationsWithFile("anims/hero-anims.plist");
    EXPECT_TRUE(cache->isFileLoaded("anims/hero.plist"));
    CCAnimation* run = animations->animationByName("run");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->getFrames()->count(), 3u);
    EXPECT_FLOAT_EQ(run->getDuration(), 0.375f);

    // Without a list name the sheet's name is used as it stands.
    cache->removeSpriteFrames();
    // The old "run" must go as well as the frames, or the lookup below would find it although the
    // new call made nothing.
    animations->removeAnimationByName("run");
    std::string text = listText("hero-anims.plist");
    // The caller owns this dictionary. It is used for two loads, before and after the sheet
    // exists, and released after the second.
    CCDictionary* dict = ccPlistDictionaryFromXml(text.data(), text.size());
    animations->addAnimationsWithDictionary(dict, nullptr);
    EXPECT_FALSE(cache->isFileLoaded("hero.plist")) << "no hero.plist at the top yet";
    EXPECT_EQ(animations->animationByName("run"), nullptr) << "none of its frames found";
    write("hero.plist", "hero.plist");
    image("hero.png", 8, 4);
    animations->addAnimationsWithDictionary(dict, nullptr);
    EXPECT_TRUE(cache->isFileLoaded("hero.plist"));
    EXPECT_NE(animations->animationByName("run"), nullptr);
    dict->release();

    // "properties" without "format": the sheets load, no animation.
    cache->removeSpriteFrames();
    write("no-format.plist", "anims/no-format.plist");
    // With the frames and records just cleared, a recorded anims/hero.plist can come only from
    // this call.
    animations->addAnimationsWithFile("anims/no-format.plist");
    EXPECT_TRUE(cache->isFileLoaded("anims/hero.plist"));
    EXPECT_EQ(animations->animationByName("walk"), nullptr);
    // Without "animations" no sheet is loaded.
    cache->removeSpriteFrames();
    write("no-animations.plist", "anims/no-animations.plist");
    animations->addAnimationsWithFile("anims/no-animations.plist");
    EXPECT_FALSE(cache->isFileLoaded("anims/hero.plist"));
}

TEST_F(CCSpriteFrameCacheGLTest, TheDirectorPurgesTheCaches)
{
    write("hero.plist", "hero.plist");
    image("hero.png", 8, 4);
    cache->addSpriteFramesWithFile("hero.plist");
    CCSpriteFrame* kept = cache->spriteFrameByName("hero-1");
    ASSERT_NE(kept, nullptr);
    // The test's own reference keeps the frame alive through the purge; without it the pointer
    // would dangle at the next line.
    kept->retain();

    director->purgeCachedData(); // with a GL view: the frame cache goes
    EXPECT_EQ(kept->retainCount(), 1u) << "held elsewhere, the frame lives on";
    EXPECT_NE(textures->textureForKey("hero.png"), nullptr) << "the frame still uses its texture";
    // The purge destroyed the shared object, so the old pointer is replaced by the new, empty
    // instance.
    cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    EXPECT_EQ(cache->frameCount(), 0u);
    EXPECT_FALSE(cache->isFileLoaded("hero.plist"));

    // At its end the director purges the animation and frame caches.
    CCAnimation* animation = CCAnimation::create();
    animation->addSpriteFrame(kept);
    CCAnimationCache::sharedAnimationCache()->addAnimation(animation, "held");
    // The animation now has two owners, the cache and the test, so its count after the purge shows
    // whether the cache let go.
    animation->retain();
    cache->addSpriteFrame(kept, "kept");
    // The frame is left with two owners, the animation's step and the frame cache. Once the frame
    // cache is purged the count must be 1.
    kept->release();
    director->end();
    // The end is asked for by end() and carried out in the next turn of the main loop, so the
    // counts are read after this call.
    director->mainLoop();
    director = nullptr;
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(animation->retainCount(), 1u) << "released by the purged animation cache";
    EXPECT_EQ(kept->retainCount(), 1u) << "held by the animation's step only";
    animation->release();
}

} // namespace
} // namespace engine2d::test
