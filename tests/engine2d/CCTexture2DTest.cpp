// CCTexture2D without GL: the pixel conversions and the unpack alignment as
// plain functions over bytes, the format tables, a new texture's fields and
// the refusals that come before any GL call (no image, an image without
// pixels, any image while the maximum texture size is still 0, a text with
// an unknown vertical alignment, font definitions and ETC files).
#include "EngineTestSupport.h"

#include "CCConfiguration.h"
#include "textures/CCImage.h"
#include "textures/CCTexture2D.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace engine2d::test {
namespace {

// Views converted bytes as 16-bit words in the machine's own byte order. The copy through memcpy
// avoids reading a byte buffer through a wider pointer, and an odd last byte is left out.
std::vector<std::uint16_t> words(const std::vector<unsigned char>& bytes)
{
    std::vector<std::uint16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

struct ConversionCase {
    const char* what;
    CCTexture2DPixelFormat format;
    unsigned char pixel[4];
    std::uint16_t want;
};

TEST(CCTexture2DConversion, SixteenBitFormatsPackTheChannels)
{
    // The high bits of each channel are kept and packed with red on top. For 0x80, 0x40, 0x20,
    // 0x10, RGBA4444 takes 8, 4, 2, 1, giving 0x8421. RGB565 takes 16, 16, 4, giving 0x8000 +
    // 0x0200 + 0x0004 = 0x8204. RGB5A1 takes 16, 8, 4 and alpha bit 0, giving 0x8000 + 0x0200 +
    // 0x0008 = 0x8208.
    const ConversionCase cases[] = {
        {"RGBA4444", kCCTexture2DPixelFormat_RGBA4444, {0x80, 0x40, 0x20, 0x10}, 0x8421},
        {"RGBA4444 opaque white", kCCTexture2DPixelFormat_RGBA4444, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF},
        {"RGB5A1 (alpha below 0x80: bit 0)", kCCTexture2DPixelFormat_RGB5A1, {0x80, 0x40, 0x20, 0x10}, 0x8208},
        {"RGB5A1 alpha 0x80: bit 1", kCCTexture2DPixelFormat_RGB5A1, {0x80, 0x40, 0x20, 0x80}, 0x8209},
        {"RGB5A1 opaque white", kCCTexture2DPixelFormat_RGB5A1, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF},
        {"RGB565", kCCTexture2DPixelFormat_RGB565, {0x80, 0x40, 0x20, 0x10}, 0x8204},
        {"RGB565 opaque white", kCCTexture2DPixelFormat_RGB565, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF},
        {"RGB565 drops alpha", kCCTexture2DPixelFormat_RGB565, {0xFF, 0xFF, 0xFF, 0x00}, 0xFFFF},
        {"RGBA4444 black, clear", kCCTexture2DPixelFormat_RGBA4444, {0, 0, 0, 0}, 0x0000},
    };
    for (const ConversionCase& c : cases) {
        // The pixel between two others, so each word is read from its own place.
        const unsigned char rgba[12] = {1,          2,          3,          4,          c.pixel[0], c.pixel[1],
                                        c.pixel[2], c.pixel[3], 0xF0,       0xF0,       0xF0,       0xF0};
        std::vector<unsigned char> out;
        ASSERT_TRUE(CCTexture2D::convertRGBA8888Pixels(rgba, 3, c.format, &out)) << c.what;
        // Three pixels of two bytes each. This has to be an ASSERT, since the next check indexes
        // the second word.
        ASSERT_EQ(out.size(), 6u) << c.what;
        EXPECT_EQ(words(out)[1], c.want) << c.what << std::hex << ": got 0x" << words(out)[1];
    }
}

TEST(CCTexture2DConversion, ByteFormatsKeepTheirChannels)
{
    const unsigned char rgba[] = {0x80, 0x40, 0x20, 0x10, 0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD};
    // The same vector serves both conversions without being cleared in between: the 3 bytes
    // expected for A8 show that a conversion replaces the 9 bytes left by RGB888 and does not
    // append to them.
    std::vector<unsigned char> out;
    ASSERT_TRUE(CCTexture2D::convertRGBA8888Pixels(rgba, 3, kCCTexture2DPixelFormat_RGB888, &out));
    EXPECT_EQ(out, (std::vector<unsigned char>{0x80, 0x40, 0x20, 0x11, 0x22, 0x33, 0xAA, 0xBB, 0xCC}))
        << "RGB888 drops the alpha byte of every pixel";
    ASSERT_TRUE(CCTexture2D::convertRGBA8888Pixels(rgba, 3, kCCTexture2DPixelFormat_A8, &out));
    EXPECT_EQ(out, (std::vector<unsigned char>{0x10, 0x44, 0xDD})) << "A8 keeps only alpha";

    // The 4-byte formats upload the image's own bytes: nothing converted.
    for (CCTexture2DPixelFormat format :
         {kCCTexture2DPixelFormat_RGBA8888, kCCTexture2DPixelFormat_I8, kCCTexture2DPixelFormat_AI88}) {
        // Filled beforehand, so that finding it empty afterwards proves the refusing call cleared
        // it.
        out.assign(3, 7);
        EXPECT_FALSE(CCTexture2D::convertRGBA8888Pixels(rgba, 3, format, &out)) << format;
        EXPECT_TRUE(out.empty()) << format;
    }
}

TEST(CCTexture2DConversion, UnpackAlignmentFollowsTheRowSize)
{
    struct Case {
        CCTexture2DPixelFormat format;
        unsigned width;
        GLint want;
    };
    // The expected value is the largest of 8, 4, 2 and 1 that divides the bytes in a row. For
    // example, 100 pixels of I8 make 100 bytes, which 4 divides but 8 does not, while 100 pixels
    // of RGBA8888 make 400 bytes, which 8 divides. A number outside the enum falls back to 1.
    const Case cases[] = {
        {kCCTexture2DPixelFormat_RGB565, 3, 2},   // 6 bytes
        {kCCTexture2DPixelFormat_RGBA8888, 5, 4}, // 20 bytes
        {kCCTexture2DPixelFormat_RGBA8888, 2, 8}, // 8 bytes
        {kCCTexture2DPixelFormat_A8, 3, 1},       // 3 bytes
        {kCCTexture2DPixelFormat_A8, 6, 2},
        {kCCTexture2DPixelFormat_A8, 12, 4},
        {kCCTexture2DPixelFormat_RGB888, 1, 1}, // 3 bytes: RGB888 rows count 24 bits a pixel
        {kCCTexture2DPixelFormat_RGB888, 2, 2}, // 6
        {kCCTexture2DPixelFormat_RGB888, 4, 4}, // 12
        {kCCTexture2DPixelFormat_RGB888, 8, 8}, // 24
        {kCCTexture2DPixelFormat_RGBA4444, 1, 2},
        {kCCTexture2DPixelFormat_AI88, 3, 2},
        {kCCTexture2DPixelFormat_RGB5A1, 4, 8},
        {kCCTexture2DPixelFormat_I8, 100, 4},
        {kCCTexture2DPixelFormat_RGBA8888, 100, 8},
        {kCCTexture2DPixelFormat_RGBA8888, 0, 8}, // an empty row divides by everything
        {static_cast<CCTexture2DPixelFormat>(42), 8, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCTexture2D::unpackAlignmentFor(c.format, c.width), c.want)
            << "format " << c.format << ", " << c.width << " pixels";
    }
}

TEST(CCTexture2DConversion, BitsPerPixelAndNamesOfTheFormats)
{
    struct Case {
        int format;
        int bits;
    };
    // The formats are given as raw numbers, which pins the enum's numeric values along with their
    // sizes. The last two rows lie just outside the range 0 to 9 and must give -1, not a size.
    const Case cases[] = {{0, 32}, {1, 32}, {2, 16}, {3, 8},  {4, 8},   {5, 16},
                          {6, 16}, {7, 16}, {8, 4},  {9, 2},  {10, -1}, {-1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CCTexture2D::bitsPerPixelForFormat(static_cast<CCTexture2DPixelFormat>(c.format)), c.bits)
            << "format " << c.format;
    }
}

using CCTexture2DNoGL = EngineTest;

TEST_F(CCTexture2DNoGL, ANewTextureIsEmpty)
{
    // Created on the heap with one reference, which the release at the end gives up; a
    // reference-counted object deletes itself then, so it must not be touched afterwards.
    auto* texture = new CCTexture2D();
    EXPECT_EQ(texture->getName(), 0u);
    EXPECT_EQ(texture->getPixelsWide(), 0u);
    EXPECT_EQ(texture->getPixelsHigh(), 0u);
    EXPECT_EQ(texture->getMaxS(), 0.0f);
    EXPECT_EQ(texture->getMaxT(), 0.0f);
    EXPECT_EQ(texture->getPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    EXPECT_FALSE(texture->hasMipmaps());
    EXPECT_EQ(texture->getShaderProgram(), nullptr);
    EXPECT_STREQ(texture->stringForFormat(), "RGBA8888");
    EXPECT_EQ(texture->bitsPerPixelForOwnFormat(), 32);
    EXPECT_STREQ(texture->description(), "<CCTexture2D | Name = 0 | Dimensions = 0 x 0 | Coordinates = (0.00, 0.00)>");
    // The two setters store plain fractions and work on a texture that has no GL name yet.
    texture->setMaxS(0.5f);
    texture->setMaxT(0.25f);
    EXPECT_EQ(texture->getMaxS(), 0.5f);
    EXPECT_EQ(texture->getMaxT(), 0.25f);
    // Drawing a texture that was never made draws nothing (and needs no GL).
    texture->drawAtPoint(CCPoint(0, 0));
    texture->release();
}

TEST_F(CCTexture2DNoGL, ImagesAreRefusedBeforeAnyGLCall)
{
    // The configuration is shared by the whole process. Dropping it first makes the next access
    // build a fresh one, so the size limit is 0 whatever an earlier test gathered; the purge at
    // the end leaves nothing behind for later tests.
    CCConfiguration::purgeConfiguration();
    ASSERT_EQ(CCConfiguration::sharedConfiguration()->getMaxTextureSize(), 0)
        << "nothing gathered: the maximum texture size is 0";

    unsigned char rgba[16] = {};
    auto* decoded = new CCImage();
    // 2 x 2 pixels of four 8-bit channels need exactly the 16 bytes of the buffer. The image has
    // to decode here, or the refusals below would be caused by missing pixels and not by the size
    // limit.
    ASSERT_TRUE(decoded->initWithImageData(rgba, sizeof rgba, CCImage::kFmtRawData, 2, 2, 8));
    auto* empty = new CCImage();

    // One texture takes every refused call in turn, so the checks of name and width at the end
    // also show that none of them left it half set up.
    auto* texture = new CCTexture2D();
    EXPECT_FALSE(texture->initWithImage(nullptr));
    EXPECT_FALSE(texture->initWithImage(empty)) << "an image without pixels";
    EXPECT_FALSE(texture->initWithImage(decoded)) << "every image is too large before the maximum is known";
    // The decoded image is 2 pixels wide, so a content size of 3 x 2 asks for a column it does not
    // have.
    EXPECT_FALSE(texture->initPremultipliedATextureWithImage(decoded, 3, 2)) << "larger than the image's pixels";
    EXPECT_FALSE(texture->initWithStringAlign("text", "Arial", 12, CCSize(0, 0), kCCTextAlignmentCenter,
                                              static_cast<CCVerticalTextAlignment>(3)));
    ccFontDefinition definition;
    EXPECT_FALSE(texture->initWithStringDefinition("text", &definition));
    EXPECT_FALSE(texture->initWithETCFile("anything.pkm"));
    EXPECT_EQ(texture->getName(), 0u) << "no GL texture was made";
    EXPECT_EQ(texture->getPixelsWide(), 0u);

    texture->release();
    decoded->release();
    empty->release();
    CCConfiguration::purgeConfiguration();
}

TEST_F(CCTexture2DNoGL, ProcessWideSettings)
{
    // Both settings are static and outlast the test. Each is put back to its initial value after
    // the change, because a later test in the same process would otherwise start from the changed
    // one. EXPECT does not stop the test, so a failed check still reaches the lines that restore
    // them.
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGB5A1);
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGB5A1);
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    EXPECT_FALSE(CCTexture2D::PVRImagesHavePremultipliedAlphaValue());
    CCTexture2D::PVRImagesHavePremultipliedAlpha(true);
    EXPECT_TRUE(CCTexture2D::PVRImagesHavePremultipliedAlphaValue());
    CCTexture2D::PVRImagesHavePremultipliedAlpha(false);

    void* data = std::malloc(16);
    // The same pointer comes back, so keepData makes no copy. releaseData then frees that block,
    // which is why it comes from malloc and is not freed again here.
    EXPECT_EQ(CCTexture2D::keepData(data, 16), data);
    CCTexture2D::releaseData(data); // LeakSanitizer sees it freed
}

} // namespace
} // namespace engine2d::test
