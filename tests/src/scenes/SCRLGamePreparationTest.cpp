// The score game prepared before its first launch: the images made in short
// steps (the backgrounds in strips), then the no-sound layer, then the game
// built but not started, which the first launch then starts: the same game
// scene, the same tree of nodes and the same textures as a first launch
// that builds the game itself. An image that cannot be decoded fails when
// the game is built, as it always did; the game waits for the audio engine;
// a preparation called off leaves nothing half made.
#include "SCRLGamePreparation.h"

#include "SCRLGameInfo.h"
#include "SCRLScene.h"
#include "SCRLSceneLauncher.h"
#include "ImageTestSupport.h"
#include "SceneLauncherTestSupport.h"
#include "SceneLessonBundles.h"

#include "base_nodes/CCProtocols.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "layers_scenes/CCScene.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "sprite_nodes/CCSprite.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>

using namespace engine2d;

namespace {

using Progress = SCRLGamePreparation::Progress;

using scenestest::CountedScene;

// The cache's keys, each with the texture it holds.
std::map<const CCTexture2D*, std::string> cachedNames()
{
    std::map<const CCTexture2D*, std::string> names;
    CCDictionary* all = CCTextureCache::sharedTextureCache()->snapshotTextures();
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(all, element)
    {
        names[static_cast<const CCTexture2D*>(element->getObject())] = element->getStrKey();
    }
    return names;
}

std::set<std::string> cachedKeys()
{
    std::set<std::string> keys;
    for (const auto& [texture, key] : cachedNames())
        keys.insert(key);
    return keys;
}

// The node tree as text: each node's class, z order, tag, place, size,
// scale, visibility, opacity and texture (the cache's key, or the size of
// a texture of its own), children indented.
void describe(CCNode* node, const std::map<const CCTexture2D*, std::string>& names, int depth, std::ostream& out)
{
    out << std::string(size_t(depth) * 2, ' ') << typeid(*node).name() << " z" << node->getZOrder() << " tag"
        << node->getTag() << " at " << node->getPosition().x << "," << node->getPosition().y << " anchor "
        << node->getAnchorPoint().x << "," << node->getAnchorPoint().y << " size " << node->getContentSize().width
        << "x" << node->getContentSize().height << " scale " << node->getScaleX() << "," << node->getScaleY()
        << (node->isVisible() ? " shown" : " hidden");
    if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(node))
        out << " opacity " << int(rgba->getOpacity());
    if (auto* textured = dynamic_cast<CCTextureProtocol*>(node)) {
        const CCTexture2D* texture = textured->getTexture();
        const auto named = names.find(texture);
        if (!texture)
            out << " no texture";
        else if (named != names.end())
            out << " texture " << named->second;
        else
            out << " own texture " << const_cast<CCTexture2D*>(texture)->getPixelsWide() << "x"
                << const_cast<CCTexture2D*>(texture)->getPixelsHigh();
    }
    out << "\n";
    if (CCArray* children = node->getChildren()) {
        CCObject* child = nullptr;
        CCARRAY_FOREACH(children, child)
        {
            describe(static_cast<CCNode*>(child), names, depth + 1, out);
        }
    }
}

std::string describe(CCNode* node)
{
    std::ostringstream out;
    describe(node, cachedNames(), 0, out);
    return out.str();
}

// Steps until the preparation is done (a wait for the loader's decoding in
// place of a step that has nothing to do); the stdout of it all in out.
int prepare(SCRLGamePreparation& preparation, std::string* out = nullptr, int limit = 2000)
{
    testing::internal::CaptureStdout();
    int worked = 0;
    for (int i = 0; i < limit; ++i) {
        const Progress progress = preparation.step();
        if (progress == Progress::Done)
            break;
        if (progress == Progress::Waiting)
            CCTextureCache::sharedTextureCache()->waitForAsyncDecoding();
        else
            ++worked;
    }
    const std::string said = testing::internal::GetCapturedStdout();
    if (out)
        *out = said;
    return worked;
}

class SCRLGamePreparationTest : public scenestest::LauncherHostTest,
                                public testing::WithParamInterface<std::pair<int, int>> {
protected:
    void SetUp() override
    {
        startHost("game-preparation", GetParam().first, GetParam().second);
        CCTextureCache::purgeSharedTextureCache();
    }
    // The lesson, with a page image beside its score, bundled once.
    SCRLGameInfo lesson()
    {
        if (study.bundleBase.empty()) {
            study = scenestest::fixtureLesson(scratch, "two-parts-4-4.musicxml", "study");
            std::vector<std::uint8_t> white(300 * 400 * 4, 255);
            std::ofstream(study.bundleBase + ".png", std::ios::binary) << test::makeRgbaPng(300, 400, white);
        }
        return study;
    }
    // The key of one of the program's images in the cache.
    static std::string keyOf(const std::string& image)
    {
        return CCFileUtils::sharedFileUtils()->fullPathForFilename(image);
    }

    SCRLGameInfo study;
};

TEST_P(SCRLGamePreparationTest, ThePreparedGameIsTheOneTheFirstLaunchStartsAsIfItHadBuiltIt)
{
    // A first launch that builds the game itself.
    launcher = countedLauncher();
    CCScene* built = launch(lesson());
    ASSERT_NE(built, nullptr) << out;
    const std::string unprepared = describe(built);
    const std::set<std::string> unpreparedKeys = cachedKeys();
    testing::internal::CaptureStdout();
    launcher.reset();
    testing::internal::GetCapturedStdout();
    CCTextureCache::purgeSharedTextureCache();
    constructed = 0;

    // The program's images the game uses are the ones prepared: every key
    // but the lesson's own page and the engine's own blank image.
    const float height = static_cast<float>(GetParam().second);
    std::set<std::string> listed;
    for (const std::string& image : SCRLGamePreparation::imageFiles(height))
        listed.insert(keyOf(image));
    std::set<std::string> programImages;
    for (const std::string& key : unpreparedKeys)
        if (key.rfind(scratch, 0) != 0 && key != "cc_2x2_white_image")
            programImages.insert(key);
    EXPECT_EQ(listed, programImages) << "the images a first launch makes of the program's own";

    // The same game, prepared.
    launcher = countedLauncher();
    SCRLGamePreparation preparation(launcher.get());
    EXPECT_EQ(preparation.step(), Progress::Waiting) << "nothing before it begins";
    preparation.begin();
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    const std::string blue = keyOf("VLOne/Background/bg_blue.jpg");
    const std::string green = keyOf("VLOne/Background/bg_green.jpg");
    // The backgrounds go up in strips, one step each, and are cached with
    // their last: 1200 rows of 1600 pixels, at most kStripBytes a step.
    const int rowsPerStrip = static_cast<int>(SCRLGamePreparation::kStripBytes / (1600 * 4));
    ASSERT_GT(rowsPerStrip, 0);
    const int strips = (1200 + rowsPerStrip - 1) / rowsPerStrip;
    EXPECT_GE(strips, 8) << "a background is not uploaded in a few long steps";
    int stepsBeforeBlue = -1;
    int stepsBeforeGreen = -1;
    for (int i = 0; i < 2000 && (stepsBeforeBlue < 0 || stepsBeforeGreen < 0); ++i) {
        const Progress progress = preparation.step();
        ASSERT_NE(progress, Progress::Done);
        if (progress == Progress::Waiting)
            cache->waitForAsyncDecoding();
        if (stepsBeforeBlue < 0 && cache->textureForKey(blue.c_str()))
            stepsBeforeBlue = preparation.steps();
        if (stepsBeforeGreen < 0 && cache->textureForKey(green.c_str()))
            stepsBeforeGreen = preparation.steps();
    }
    EXPECT_EQ(stepsBeforeBlue, 1 + strips) << "its storage, then its strips";
    EXPECT_EQ(stepsBeforeGreen - stepsBeforeBlue, 1 + strips);
    EXPECT_EQ(constructed, 0) << "the game comes after the images";
    std::string said;
    prepare(preparation, &said);
    EXPECT_TRUE(preparation.done());
    // The small images take one strip each.
    const int images = static_cast<int>(listed.size());
    EXPECT_EQ(preparation.steps(), images + 2 * strips + (images - 2) + 2)
        << "the storage of each image and each of its strips a step, then the no-sound layer, then the game";
    EXPECT_EQ(said.find("cannot load image"), std::string::npos) << said;
    for (const std::string& key : listed)
        EXPECT_NE(cache->textureForKey(key.c_str()), nullptr) << key;
    EXPECT_EQ(constructed, 1);
    ASSERT_NE(launcher->builtScene(), nullptr);
    EXPECT_EQ(launcher->getScene(), nullptr) << "built, not launched";
    auto* game = static_cast<CountedScene*>(launcher->builtScene());
    EXPECT_EQ(game->starts, 0);
    EXPECT_EQ(preparation.step(), Progress::Done);

    // The first launch starts it: the same scene, the same tree and
    // textures as the game the first launch built itself.
    CCScene* launched = launch(lesson());
    EXPECT_EQ(launched, game->gameScene);
    EXPECT_EQ(launcher->getScene(), game);
    EXPECT_EQ(constructed, 1) << "not built again";
    EXPECT_EQ(game->starts, 1) << "started, as a first launch starts it";
    EXPECT_EQ(describe(launched), unprepared);
    EXPECT_EQ(cachedKeys(), unpreparedKeys);

    // The next launch loads into it, as always.
    EXPECT_EQ(launch(lesson()), game->gameScene);
    EXPECT_EQ(game->starts, 1);
}

TEST_P(SCRLGamePreparationTest, AnImageThatCannotBeDecodedFailsWhenTheGameIsBuiltAsItAlwaysDid)
{
    // The program's images, with a green background that is no JPEG.
    const std::filesystem::path resources = std::filesystem::path(scratch) / "resources";
    const std::filesystem::path program = std::filesystem::path(VL_SOURCE_DIR) / "Resources" / "VLOne";
    std::filesystem::create_directories(resources / "VLOne" / "Background");
    for (const auto& entry : std::filesystem::directory_iterator(program))
        if (entry.path().filename() != "Background")
            std::filesystem::create_directory_symlink(entry.path(), resources / "VLOne" / entry.path().filename());
    for (const char* kept : {"bg_blue.jpg", "shadow.png"})
        std::filesystem::create_symlink(program / "Background" / kept, resources / "VLOne" / "Background" / kept);
    std::ofstream(resources / "VLOne" / "Background" / "bg_green.jpg") << "not a JPEG";
    CCFileUtilsLinux::setResourceDirectory(resources.string());
    CCFileUtils::purgeFileUtils();
    const std::string line =
        "SCRLScene: cannot load image \"VLOne/Background/bg_green.jpg\"; an empty sprite stands in\n";

    // Built at the first launch: the line, and an empty sprite.
    launcher = countedLauncher();
    ASSERT_NE(launch(lesson()), nullptr) << out;
    EXPECT_NE(out.find(line), std::string::npos) << out;
    const std::string unprepared = describe(launcher->getScene()->gameScene);
    testing::internal::CaptureStdout();
    launcher.reset();
    testing::internal::GetCapturedStdout();
    CCTextureCache::purgeSharedTextureCache();

    // Prepared: the same line when the game is built, the same game.
    launcher = countedLauncher();
    SCRLGamePreparation preparation(launcher.get());
    preparation.begin();
    std::string said;
    prepare(preparation, &said);
    ASSERT_TRUE(preparation.done());
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey(keyOf("VLOne/Background/bg_green.jpg").c_str()),
              nullptr);
    ASSERT_NE(launch(lesson()), nullptr) << out;
    EXPECT_EQ(out.find("cannot load image"), std::string::npos) << "said once, when it was built";
    EXPECT_EQ(describe(launcher->getScene()->gameScene), unprepared);
}

TEST_P(SCRLGamePreparationTest, TheGameIsBuiltOnceTheAudioEngineIsThere)
{
    bool audioReady = false;
    launcher = countedLauncher();
    SCRLGamePreparation preparation(launcher.get(), [&audioReady] { return audioReady; });
    preparation.begin();
    preparation.begin(); // once only
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    for (int i = 0; i < 2000 && cache->preparingImages() != 0; ++i)
        if (preparation.step() == Progress::Waiting)
            cache->waitForAsyncDecoding();
    ASSERT_EQ(cache->preparingImages(), 0u);
    const int steps = preparation.steps();
    EXPECT_EQ(preparation.step(), Progress::Worked) << "the no-sound layer";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(preparation.step(), Progress::Waiting) << "the audio engine is still being made";
    EXPECT_EQ(constructed, 0);
    EXPECT_EQ(preparation.steps(), steps + 1);
    audioReady = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(preparation.step(), Progress::Worked);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(constructed, 1);
    EXPECT_EQ(preparation.step(), Progress::Done);
}

TEST_P(SCRLGamePreparationTest, CalledOffItLeavesNothingHalfMade)
{
    launcher = countedLauncher();
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    const std::string blue = keyOf("VLOne/Background/bg_blue.jpg");

    // Before it began: nothing is queued, and nothing happens afterwards.
    {
        SCRLGamePreparation preparation(launcher.get());
        preparation.cancel();
        EXPECT_EQ(preparation.step(), Progress::Done);
        EXPECT_EQ(cache->preparingImages(), 0u);
    }

    // While the blue background goes up: it is dropped, nothing is cached,
    // no game is built, and every later step is Done.
    SCRLGamePreparation preparation(launcher.get());
    preparation.begin();
    cache->waitForAsyncDecoding();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(preparation.step(), Progress::Worked) << "the storage, then strips";
    preparation.cancel();
    EXPECT_TRUE(preparation.done());
    EXPECT_EQ(cache->preparingImages(), 0u);
    EXPECT_EQ(cache->textureForKey(blue.c_str()), nullptr);
    EXPECT_EQ(cache->snapshotTextures()->count(), 0u);
    EXPECT_EQ(preparation.step(), Progress::Done);
    EXPECT_EQ(constructed, 0);
    EXPECT_EQ(launcher->builtScene(), nullptr);

    // The first launch then builds the game itself.
    ASSERT_NE(launch(lesson()), nullptr) << out;
    EXPECT_EQ(constructed, 1);
    EXPECT_NE(cache->textureForKey(blue.c_str()), nullptr);
}

TEST_P(SCRLGamePreparationTest, AGameBuiltInPartsIsTheGameBuiltInOneGo)
{
    testing::internal::CaptureStdout();
    auto* whole = new SCRLScene();
    const std::string oneGo = describe(whole->gameScene);
    EXPECT_TRUE(whole->built());
    EXPECT_TRUE(whole->buildStep()) << "a whole game has nothing left to build";
    EXPECT_EQ(describe(whole->gameScene), oneGo);
    whole->release();

    auto* parts = new SCRLScene(SCRLScene::Staged{});
    EXPECT_FALSE(parts->built()) << "the game scene and its backgrounds only";
    int steps = 1;
    while (!parts->buildStep() && steps < 10)
        ++steps;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(steps, 4) << "the score view, the control bar, the top bar and the take's end, the options";
    EXPECT_TRUE(parts->built());
    EXPECT_EQ(describe(parts->gameScene), oneGo);
    parts->release();

    // The process's launcher builds its game in those parts.
    SCRLSceneLauncher processLauncher;
    testing::internal::CaptureStdout();
    int launcherSteps = 1;
    while (!processLauncher.prepareGameStep() && launcherSteps < 10)
        ++launcherSteps;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(launcherSteps, 5) << "the scene made, then its four parts";
    ASSERT_NE(processLauncher.builtScene(), nullptr);
    EXPECT_EQ(describe(processLauncher.builtScene()->gameScene), oneGo);
    EXPECT_EQ(processLauncher.prepareGame(), processLauncher.builtScene()) << "whole already: nothing more";
}

// Both variants of the controls: short windows get the flat mode images.
INSTANTIATE_TEST_SUITE_P(Sizes, SCRLGamePreparationTest,
                         testing::Values(std::make_pair(1024, 768), std::make_pair(1280, 800)),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

} // namespace
