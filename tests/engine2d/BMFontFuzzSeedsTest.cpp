// The seeds of the bitmap-font descriptor fuzz target run clean through its
// entry point (compiled into this program under another name).
#include "EngineTestSupport.h"

#include "CCDirector.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int fuzzEngineFntTestOneInput(const uint8_t* data, size_t size);

namespace engine2d::test {
namespace {

class BMFontFuzzSeeds : public EngineTest {
protected:
    void TearDown() override
    {
        if (CCDirector* director = CCDirector::sharedDirector())
            director->release();
        EngineTest::TearDown();
    }
};

TEST_F(BMFontFuzzSeeds, EverySeedRunsThroughTheEntryPoint)
{
    const std::string folder = std::string(VL_SOURCE_DIR) + "/fuzz/engine_fnt/corpus/";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(fuzzEngineFntTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++seeds;
    }
    EXPECT_GE(seeds, 6);
}

} // namespace
} // namespace engine2d::test
