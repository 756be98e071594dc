// The decoder's fuzz seeds through the fuzz target's own entry point (the
// normal build never runs the fuzzer itself): every seed is a small image
// that decodes, and the target's checks hold for it under every type code.
#include "VLTestSupport.h"

#include "platform/linux/CCImageDecoder.h"
#include "textures/CCImage.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace engine2d::test {
namespace {

TEST(CCImageFuzzCorpus, EverySeedRunsThroughTheFuzzEntryPoint)
{
    const std::filesystem::path corpus = std::filesystem::path(VL_SOURCE_DIR) / "fuzz/engine_image/corpus";
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
    LLVMFuzzerInitialize(nullptr, nullptr);
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << entry.path();
        auto* image = new CCImage();
        EXPECT_TRUE(image->initWithImageData(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()),
                                             CCImage::kFmtUnKnown, 0, 0, 8))
            << entry.path() << " is an image";
        image->release();
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++seeds;
    }
    ccSetImageMaxBytes(0);
    EXPECT_GE(seeds, 10);
}

} // namespace
} // namespace engine2d::test
