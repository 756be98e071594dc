// CCImage: decoding of every source the image knows (encoded files by their
// data, WebP, raw pixels), the "@2x" rule, saving as PNG, and the refusal of
// bad input. The images are made by the tests with the same libraries.
#include "EngineFileTestSupport.h"
#include "ImageTestSupport.h"
#include "VLTestSupport.h"

#include "platform/linux/CCImageDecoder.h"
#include "textures/CCImage.h"

#include <cstring>
#include <memory>
#include <random>

namespace engine2d::test {
namespace {

// An image released when the test ends.
struct ImageRef {
    ImageRef() : image(new CCImage()) {}
    ~ImageRef() { image->release(); }
    CCImage* operator->() const { return image; }
    CCImage* image;
};

std::vector<uint8_t> pixelsOf(const CCImage* image)
{
    if (!image->getData())
        return {};
    return std::vector<uint8_t>(image->getData(), image->getData() + size_t(image->getWidth()) * image->getHeight() * 4);
}

bool decode(CCImage* image, const std::string& bytes, CCImage::EImageFormat format)
{
    return image->initWithImageData(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), format, 0, 0, 8);
}

// Two pixels, one half transparent: (200, 100, 50, 128) and (10, 20, 30, 255).
const std::vector<uint8_t> kStraight = {200, 100, 50, 128, 10, 20, 30, 255};
// The same premultiplied: each colour x 128 / 255, rounded.
const std::vector<uint8_t> kPremultiplied = {100, 50, 25, 128, 10, 20, 30, 255};

// ---------------------------------------------------------------- raw data

TEST(CCImageRaw, CopiesWidthTimesHeightTimesFourBytes)
{
    ImageRef image;
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 99};
    ASSERT_TRUE(image->initWithImageData(data.data(), static_cast<int>(data.size()), CCImage::kFmtRawData, 2, 2, 8));
    EXPECT_EQ(image->getWidth(), 2);
    EXPECT_EQ(image->getHeight(), 2);
    EXPECT_EQ(image->getBitsPerComponent(), 8);
    EXPECT_TRUE(image->hasAlpha());
    EXPECT_FALSE(image->isPremultipliedAlpha()) << "raw data leaves the flag as it was";
    EXPECT_EQ(pixelsOf(image.image), std::vector<uint8_t>(data.begin(), data.begin() + 16));
    EXPECT_NE(image->getData(), data.data()) << "the caller keeps its buffer";
}

TEST(CCImageRaw, RefusesBadSizesAndShortData)
{
    std::vector<uint8_t> data(64 * 1024, 0xFF);
    struct Case {
        const char* what;
        void* pixels;
        int length;
        int width, height;
    } cases[] = {
        {"no data", nullptr, 16, 2, 2},
        {"zero length", data.data(), 0, 2, 2},
        {"negative length", data.data(), -16, 2, 2},
        {"width 0", data.data(), 16, 0, 2},
        {"height 0", data.data(), 16, 2, 0},
        {"negative width", data.data(), 16, -2, 2},
        {"one byte short", data.data(), 15, 2, 2},
        {"width above 65535", data.data(), static_cast<int>(data.size()), 65536, 1},
        {"height above 65535", data.data(), static_cast<int>(data.size()), 1, 70000},
        {"length says more than there is pixels for", data.data(), 1024, 100, 100},
    };
    for (const Case& c : cases) {
        ImageRef image;
        EXPECT_FALSE(image->initWithImageData(c.pixels, c.length, CCImage::kFmtRawData, c.width, c.height, 8))
            << c.what;
        EXPECT_EQ(image->getData(), nullptr) << c.what;
        EXPECT_EQ(image->getWidth(), 0) << c.what;
    }
}

// ---------------------------------------------------------------- PNG save

// Saves go to a folder of their own inside the test's scratch folder.
class CCImageSave : public FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        m_out = m_dir + "saved/";
        std::filesystem::create_directories(m_out);
    }
    std::string m_out;
};

TEST_F(CCImageSave, PremultipliedPixelsAreWrittenBackStraight)
{
    ImageRef image;
    ASSERT_TRUE(decode(image.image, makeRgbaPng(2, 1, kStraight), CCImage::kFmtPng));
    ASSERT_TRUE(image->isPremultipliedAlpha());
    const std::string path = m_out + "out.png";
    ASSERT_TRUE(image->saveToFile(path.c_str(), false));

    const std::string file = readFileBytes(path);
    EXPECT_EQ(pngColourType(file), PNG_COLOR_TYPE_RGBA);
    unsigned width = 0, height = 0;
    const std::vector<uint8_t> pixels = readPngSimplified(file, width, height);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 1u);
    // 100 x 255 / 128 = 199.2: one step off the original 200 is the rounding
    // that premultiplying cost.
    EXPECT_EQ(pixels, (std::vector<uint8_t>{199, 100, 50, 128, 10, 20, 30, 255}));
    EXPECT_EQ(listFolder(m_out), std::vector<std::string>{"out.png"});
}

TEST_F(CCImageSave, RgbFlagDropsAlphaAndKeepsStraightColours)
{
    ImageRef image;
    std::vector<uint8_t> raw = kStraight;
    ASSERT_TRUE(image->initWithImageData(raw.data(), 8, CCImage::kFmtRawData, 2, 1, 8));
    const std::string path = m_out + "rgb.PNG";
    ASSERT_TRUE(image->saveToFile(path.c_str(), true)) << "the extension is compared without case";
    const std::string file = readFileBytes(path);
    EXPECT_EQ(pngColourType(file), PNG_COLOR_TYPE_RGB);
    unsigned width = 0, height = 0;
    EXPECT_EQ(readPngSimplified(file, width, height),
              (std::vector<uint8_t>{200, 100, 50, 255, 10, 20, 30, 255}));
}

TEST_F(CCImageSave, RoundTripThroughTheDecoderKeepsEveryByte)
{
    // Random opaque and transparent pixels, saved straight and read back.
    std::mt19937 random(vltest::testSeed());
    std::vector<uint8_t> raw(37 * 23 * 4);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(random());
    ImageRef image;
    ASSERT_TRUE(image->initWithImageData(raw.data(), static_cast<int>(raw.size()), CCImage::kFmtRawData, 37, 23, 8));
    const std::string path = m_out + "random.png";
    ASSERT_TRUE(image->saveToFile(path.c_str(), false));
    ImageRef back;
    ASSERT_TRUE(back->initWithImageFile(path.c_str(), CCImage::kFmtJpg)) << "straight colours under the JPEG code";
    EXPECT_EQ(back->getWidth(), 37);
    EXPECT_EQ(back->getHeight(), 23);
    EXPECT_EQ(pixelsOf(back.image), raw);
}

TEST_F(CCImageSave, FailuresLeaveNoFile)
{
    ImageRef image;
    std::vector<uint8_t> raw = kStraight;
    ASSERT_TRUE(image->initWithImageData(raw.data(), 8, CCImage::kFmtRawData, 2, 1, 8));
    const std::string cases[] = {
        m_out + "missing-folder/out.png",
        m_out + "out.jpg",
        m_out + "out.bmp",
        m_out + "png",
        m_out + "dir.png/out",
        m_out + "out.png.tmp",
    };
    for (const std::string& path : cases) {
        EXPECT_FALSE(image->saveToFile(path.c_str(), false)) << path;
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    EXPECT_TRUE(listFolder(m_out).empty()) << "no temporary left";
    EXPECT_FALSE(image->saveToFile(nullptr, false));

    // An image without pixels writes nothing and keeps an existing file.
    const std::string existing = resource("keep.png", "old contents");
    ImageRef empty;
    EXPECT_FALSE(empty->saveToFile(existing.c_str(), false));
    EXPECT_EQ(readFileBytes(existing), "old contents");
}

} // namespace
} // namespace engine2d::test
