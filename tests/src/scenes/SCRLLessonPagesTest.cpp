// A lesson's pages made ready before its game is built: decoded on the
// texture cache's loader thread and uploaded in strips by the caller's
// steps, so that the game's build finds every page in the cache and makes
// no texture of its own; a page that cannot be decoded fails when the game
// is built, as it always did; a launch called off leaves nothing half
// made; the pages of a lesson left go (the game's own images stay), a short
// lesson's within the bound kept for its next launch; a page fetched
// afresh is read again.
#include "SCRLLessonPages.h"

#include "ImageTestSupport.h"
#include "SCRLGameInfo.h"
#include "SCRLNavigator.h"
#include "SCRLScene.h"
#include "SceneLauncherTestSupport.h"
#include "SceneLessonBundles.h"

#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCFileUtils.h"
#include "sprite_nodes/CCSprite.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace engine2d;

namespace {

using Progress = CCTextureCache::PrepareProgress;

// A score of `pages` pages, one system each.
std::string pagedScore(int pages)
{
    std::string measures;
    for (int number = 1; number <= pages; ++number) {
        const std::string head =
            number == 1 ? "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                          "<clef><sign>G</sign><line>2</line></clef></attributes>"
                        : "<print new-page=\"yes\"/>";
        std::string notes;
        for (const char* step : {"C", "D", "E", "F"})
            notes += std::string("<note><pitch><step>") + step +
                     "</step><octave>4</octave></pitch><duration>1</duration><voice>1</voice><type>quarter</type>"
                     "</note>";
        measures += "<measure number=\"" + std::to_string(number) + "\">" + head + notes + "</measure>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><score-partwise version=\"3.1\">"
           "<work><work-title>Pages</work-title></work><defaults><page-layout><page-height>1700</page-height>"
           "<page-width>2200</page-width></page-layout></defaults><part-list><score-part id=\"P1\">"
           "<part-name>Guitar</part-name></score-part></part-list><part id=\"P1\">" +
           measures + "</part></score-partwise>\n";
}

class SCRLLessonPagesTest : public scenestest::LauncherHostTest {
protected:
    void SetUp() override
    {
        startHost("lesson-pages", 1024, 768);
        CCTextureCache::purgeSharedTextureCache();
        cache = CCTextureCache::sharedTextureCache();
    }

    // A lesson of `pages` pages of kW x kH pixels, each of its own shade,
    // bundled as name (the score says how many pages it has; `images`
    // images lie beside it).
    SCRLGameInfo lesson(const std::string& name, int pages, int images = -1)
    {
        const std::string score = scratch + "/" + name + ".musicxml";
        std::ofstream(score) << pagedScore(pages);
        SCRLGameInfo info = scenestest::lessonBundle(scratch, score, name);
        for (int n = 1; n <= (images < 0 ? pages : images); ++n)
            writePage(info.bundleBase + std::to_string(n) + ".png", static_cast<std::uint8_t>(40 * n));
        return info;
    }
    static void writePage(const std::string& path, std::uint8_t shade)
    {
        std::vector<std::uint8_t> rgba(size_t(kW) * kH * 4, shade);
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << engine2d::test::makeRgbaPng(kW, kH, rgba);
    }
    // Steps the cache until the pages are ready: the steps that worked.
    int stepUntilReady(const SCRLLessonPages& pages, size_t stripBytes)
    {
        int worked = 0;
        for (int i = 0; i < 5000 && !pages.ready(); ++i) {
            if (cache->prepareStep(stripBytes) == Progress::Worked)
                ++worked;
            else
                cache->waitForAsyncDecoding();
        }
        return worked;
    }
    static std::string full(const std::string& path)
    {
        return CCFileUtils::sharedFileUtils()->fullPathForFilename(path);
    }
    // The end of the frame the game was launched in: its autoreleased nodes
    // are held by their parents alone.
    static void endOfFrame() { CCPoolManager::sharedPoolManager()->pop(); }
    // The page sprites' textures of the launched game.
    std::vector<CCTexture2D*> shownPages() const
    {
        std::vector<CCTexture2D*> textures;
        SCRLScene* game = launcher->getScene();
        if (game && game->navigator)
            for (ShadowSprite* page : game->navigator->getPages())
                textures.push_back(page->getSprite() ? page->getSprite()->getTexture() : nullptr);
        return textures;
    }

    static constexpr unsigned kW = 220;
    static constexpr unsigned kH = 170;
    CCTextureCache* cache = nullptr;
};

TEST_F(SCRLLessonPagesTest, ThePagesArePreparedInStripsAndTheGameFindsThemReady)
{
    const SCRLGameInfo record = lesson("three", 3, 4);
    const std::vector<std::string> files = SCRLLessonPages::pageFiles(record);
    ASSERT_EQ(files.size(), 3u) << "no more than the score's pages, though a fourth image lies beside it";
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(files[size_t(n - 1)], record.bundleBase + std::to_string(n) + ".png");

    SCRLLessonPages pages;
    pages.prepare(files);
    EXPECT_FALSE(pages.ready());
    for (const std::string& file : files)
        EXPECT_TRUE(cache->isPreparing(file.c_str())) << file;
    // Strips of ten rows: each page's storage, then 17 strips.
    const size_t stripBytes = size_t(kW) * 4 * 10;
    const int steps = stepUntilReady(pages, stripBytes);
    EXPECT_EQ(steps, 3 * (1 + 17));
    ASSERT_TRUE(pages.ready());
    std::vector<CCTexture2D*> prepared;
    for (const std::string& file : files) {
        prepared.push_back(cache->textureForKey(file.c_str()));
        EXPECT_NE(prepared.back(), nullptr) << file;
    }
    EXPECT_EQ(pages.cachedBytes(), size_t(3) * kW * kH * 4);

    // The game's build shows the prepared textures and makes none of its own.
    ASSERT_NE(launch(record), nullptr) << out;
    EXPECT_EQ(shownPages(), prepared);
    EXPECT_EQ(out.find("cannot load image"), std::string::npos) << out;
}

TEST_F(SCRLLessonPagesTest, APageThatCannotBeDecodedFailsWhenTheGameIsBuiltAsItAlwaysDid)
{
    const SCRLGameInfo record = lesson("broken", 2);
    std::ofstream(record.bundleBase + "2.png", std::ios::trunc) << "not a PNG";
    SCRLLessonPages pages;
    pages.prepare(SCRLLessonPages::pageFiles(record));
    stepUntilReady(pages, 1 << 20);
    ASSERT_TRUE(pages.ready()) << "a page that cannot be decoded is no longer waited for";
    EXPECT_EQ(cache->textureForKey((record.bundleBase + "2.png").c_str()), nullptr);
    ASSERT_NE(launch(record), nullptr) << out;
    EXPECT_NE(out.find("ShadowSprite: cannot load image " + record.bundleBase + "2.png"), std::string::npos) << out;
    const std::vector<CCTexture2D*> shown = shownPages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0], nullptr);
    EXPECT_EQ(shown[1], nullptr);
}

TEST_F(SCRLLessonPagesTest, CalledOffNothingIsLeftHalfMade)
{
    const SCRLGameInfo record = lesson("left", 3);
    const std::vector<std::string> files = SCRLLessonPages::pageFiles(record);
    SCRLLessonPages pages;
    pages.prepare(files);
    cache->waitForAsyncDecoding();
    // The first page whole, the second half uploaded.
    const size_t halfPage = size_t(kW) * 4 * (kH / 2);
    std::vector<Progress> steps;
    for (int i = 0; i < 5; ++i)
        steps.push_back(cache->prepareStep(halfPage));
    ASSERT_EQ(steps, std::vector<Progress>(5, Progress::Worked));
    ASSERT_NE(cache->textureForKey(files[0].c_str()), nullptr);
    pages.callOff();
    EXPECT_TRUE(pages.ready());
    EXPECT_EQ(cache->preparingImages(), 0u);
    EXPECT_EQ(cache->textureForKey(files[1].c_str()), nullptr) << "the half-made page is gone";
    EXPECT_EQ(cache->textureForKey(files[2].c_str()), nullptr);
    EXPECT_NE(cache->textureForKey(files[0].c_str()), nullptr) << "a whole page of a short lesson is kept";
    // What the loader decoded meanwhile is dropped by the steps that meet it.
    for (int i = 0; i < 10 && cache->prepareStep(halfPage) != Progress::Done; ++i)
        cache->waitForAsyncDecoding();
    EXPECT_EQ(cache->prepareStep(halfPage), Progress::Done);
    EXPECT_EQ(cache->textureForKey(files[1].c_str()), nullptr);
    EXPECT_EQ(cache->textureForKey(files[2].c_str()), nullptr);

    // Called off with more than the bound made: nothing of it stays.
    SCRLLessonPages tight(0);
    tight.prepare(files);
    stepUntilReady(tight, 1 << 20);
    tight.callOff();
    for (const std::string& file : files)
        EXPECT_EQ(cache->textureForKey(file.c_str()), nullptr) << file;
}

TEST_F(SCRLLessonPagesTest, TheLessonLeftGoesAndTheGamesOwnImagesStay)
{
    const SCRLGameInfo first = lesson("first", 2);
    const SCRLGameInfo second = lesson("second", 2);
    const std::vector<std::string> firstFiles = SCRLLessonPages::pageFiles(first);
    const std::vector<std::string> secondFiles = SCRLLessonPages::pageFiles(second);
    const std::string blue = full("VLOne/Background/bg_blue.jpg");

    SCRLLessonPages pages;
    pages.prepare(firstFiles);
    stepUntilReady(pages, 1 << 20);
    ASSERT_NE(launch(first), nullptr) << out;
    ASSERT_NE(cache->textureForKey(blue.c_str()), nullptr) << "the game's own background";
    CCTexture2D* firstPage = cache->textureForKey(firstFiles[0].c_str());
    ASSERT_NE(firstPage, nullptr);

    // The game left: its sprites go; a short lesson's pages stay.
    endOfFrame();
    launcher->getScene()->letGoOfPages();
    EXPECT_TRUE(shownPages().empty());
    pages.letGo();
    EXPECT_EQ(cache->textureForKey(firstFiles[0].c_str()), firstPage) << "kept for its next launch";
    EXPECT_EQ(firstPage->retainCount(), 1u) << "held by the cache alone";

    // The next lesson: the first one's pages go, the game's images stay.
    pages.prepare(secondFiles);
    for (const std::string& file : firstFiles)
        EXPECT_EQ(cache->textureForKey(file.c_str()), nullptr) << file;
    stepUntilReady(pages, 1 << 20);
    ASSERT_NE(launch(second), nullptr) << out;
    EXPECT_NE(cache->textureForKey(blue.c_str()), nullptr);
    EXPECT_EQ(shownPages().size(), 2u);

    // Left, with a bound its pages exceed: they go, the game's images stay.
    endOfFrame();
    CCTexture2D* secondPage = cache->textureForKey(secondFiles[0].c_str());
    ASSERT_NE(secondPage, nullptr);
    secondPage->retain();
    launcher->getScene()->letGoOfPages();
    pages.letGo(kW * kH * 4);
    for (const std::string& file : secondFiles)
        EXPECT_EQ(cache->textureForKey(file.c_str()), nullptr) << file;
    EXPECT_EQ(secondPage->retainCount(), 1u) << "held by nothing but this test: the memory goes with it";
    secondPage->release();
    EXPECT_NE(cache->textureForKey(blue.c_str()), nullptr);

    // Opened again, the pages are prepared again.
    pages.prepare(secondFiles);
    EXPECT_FALSE(pages.ready());
    stepUntilReady(pages, 1 << 20);
    ASSERT_NE(launch(second), nullptr) << out;
    EXPECT_EQ(shownPages().size(), 2u);
    EXPECT_NE(shownPages()[0], nullptr);
}

TEST_F(SCRLLessonPagesTest, APageFetchedAfreshIsReadAgain)
{
    const SCRLGameInfo record = lesson("fresh", 1);
    const std::vector<std::string> files = SCRLLessonPages::pageFiles(record);
    SCRLLessonPages pages;
    pages.prepare(files);
    stepUntilReady(pages, 1 << 20);
    CCTexture2D* old = cache->textureForKey(files[0].c_str());
    ASSERT_NE(old, nullptr);
    ASSERT_NE(launch(record), nullptr) << out;
    launcher->getScene()->letGoOfPages();

    // The site updated the page: a new size, fetched into the same name.
    std::vector<std::uint8_t> rgba(size_t(2) * kW * kH * 4, 255);
    std::ofstream(files[0], std::ios::binary | std::ios::trunc) << engine2d::test::makeRgbaPng(2 * kW, kH, rgba);
    pages.prepare(files);
    EXPECT_FALSE(pages.ready()) << "the changed page is prepared again";
    stepUntilReady(pages, 1 << 20);
    CCTexture2D* fresh = cache->textureForKey(files[0].c_str());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getPixelsWide(), 2 * kW);
    ASSERT_NE(launch(record), nullptr) << out;
    ASSERT_EQ(shownPages().size(), 1u);
    EXPECT_EQ(shownPages()[0], fresh);
}

} // namespace
