// The seeds of the sprite-frame and animation fuzz targets: they are
// byte-for-byte copies of the tests' lists, and every seed of both folders
// runs clean through both entry points (compiled into this program under
// other names).
#include "EngineTestSupport.h"
#include "SpriteListsTestSupport.h"

#include "CCDirector.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// C linkage leaves the parameter types out of the symbol, so a changed signature in the
// definitions would still link; keep these declarations in step by hand.
extern "C" int fuzzEngineSpriteFramesTestOneInput(const uint8_t* data, size_t size);
extern "C" int fuzzEngineAnimationsTestOneInput(const uint8_t* data, size_t size);

namespace engine2d::test {
namespace {

// Both paths end in a slash because list names are appended to them directly.
const std::string kSheetSeeds = std::string(VL_SOURCE_DIR) + "/fuzz/engine_sprite_frames/corpus/";
const std::string kAnimationSeeds = std::string(VL_SOURCE_DIR) + "/fuzz/engine_animations/corpus/";

// A file that cannot be opened reads as an empty string, just like an empty file, so a caller that
// must tell them apart checks for the file first.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SpriteListFuzzSeeds : public EngineTest {
protected:
    void TearDown() override
    {
        // The director is released before the base fixture takes down its own set-up.
        if (CCDirector* director = CCDirector::sharedDirector())
            director->release();
        EngineTest::TearDown();
    }
};

TEST_F(SpriteListFuzzSeeds, SeedsAreCopiesOfTheTestLists)
{
    for (const NamedList& list : kSheetLists) {
        const std::string path = kSheetSeeds + list.name;
        // Without this check a missing empty.plist would pass, since its expected text is empty
        // too.
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        EXPECT_EQ(readAll(path), list.text) << path << " differs from the test list";
    }
    for (const NamedList& list : kAnimationLists) {
        const std::string path = kAnimationSeeds + list.name;
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        EXPECT_EQ(readAll(path), list.text) << path << " differs from the test list";
    }
}

TEST_F(SpriteListFuzzSeeds, EverySeedRunsThroughBothEntryPoints)
{
    std::vector<std::string> seeds;
    for (const std::string& folder : {kSheetSeeds, kAnimationSeeds})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            seeds.push_back(entry.path().string());
    // Extra seeds are allowed, but fewer files than lists (17 + 9 = 26) fail here, so an empty
    // folder cannot let the loop below pass without running anything.
    ASSERT_GE(seeds.size(), std::size(kSheetLists) + std::size(kAnimationLists));
    for (const std::string& seed : seeds) {
        const std::string bytes = readAll(seed);
        // Points into bytes, which must outlive both calls; an empty seed gives a non-null pointer
        // with size 0.
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_EQ(fuzzEngineSpriteFramesTestOneInput(data, bytes.size()), 0) << seed;
        EXPECT_EQ(fuzzEngineAnimationsTestOneInput(data, bytes.size()), 0) << seed;
    }
}

} // namespace
} // namespace engine2d::test
