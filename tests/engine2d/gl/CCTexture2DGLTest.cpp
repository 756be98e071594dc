// CCTexture2D on the headless GL context: an image becomes a texture of its
// own size that draws back pixel for pixel, the maximum texture size, every
// pixel format uploaded and read back, the unpack alignment per row, text
// textures, filters, wrap modes and mipmaps, the content size in points,
// the description, drawing into a rectangle, a second initialisation, and
// an image uploaded in strips of rows.
#include "gl/TextureGLTestSupport.h"

#include "../ImageTestSupport.h"
#include "CCConfiguration.h"
#include "textures/CCImage.h"
#include "textures/CCTexture2D.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace engine2d::test {
namespace {

using CCTexture2DGLTest = TextureGLTest;

// Both sides carry the same label, so a failure tells which size was meant as well as which side
// was wrong.
void expectSize(const CCSize& size, float width, float height, const char* what)
{
    EXPECT_FLOAT_EQ(size.width, width) << what;
    EXPECT_FLOAT_EQ(size.height, height) << what;
}

// A decoded image of raw (straight) RGBA pixels; the caller releases it.
CCImage* rawImage(unsigned width, unsigned height, std::vector<uint8_t> rgba)
{
    auto* image = new CCImage();
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a pointer. On failure the image is still returned, and the caller's own checks
    // report further.
    EXPECT_TRUE(image->initWithImageData(rgba.data(), static_cast<int>(rgba.size()), CCImage::kFmtRawData,
                                         static_cast<int>(width), static_cast<int>(height), 8));
    return image;
}

// The pixels are checked at two places, in the texture as GL stores it and on the framebuffer
// after drawing. An error in the upload can so be told from one in the texture coordinates or the
// geometry.
TEST_F(CCTexture2DGLTest, AHundredByThirtySevenPngDrawsPixelForPixel)
{
    constexpr unsigned kW = 100;
    constexpr unsigned kH = 37;
    // The seed comes from the test support, and odd sizes with random pixels make a shifted or
    // mirrored row stand out.
    std::mt19937 random(testSeed());
    std::vector<uint8_t> rgba(kW * kH * 4);
    // Every fourth byte is alpha and set to 255. Premultiplying by full alpha changes nothing, so
    // the texture can be compared with the very bytes that went into the PNG.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
    const std::string path = resource("odd.png", makeRgbaPng(kW, kH, rgba));

    auto* image = new CCImage();
    ASSERT_TRUE(image->initWithImageFile(path.c_str(), CCImage::kFmtPng));
    auto* texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithImage(image));
    // The texture has uploaded the pixels by now, and all checks below work without the image.
    image->release();
    EXPECT_NE(texture->getName(), 0u);
    EXPECT_EQ(texture->getPixelsWide(), kW) << "no power-of-two rounding";
    EXPECT_EQ(texture->getPixelsHigh(), kH);
    // Rounding to powers of two would give 128 x 64 here and a largest s of 100 / 128. Exact
    // storage leaves no padding, so both limits are 1.
    EXPECT_EQ(texture->getMaxS(), 1.0f);
    EXPECT_EQ(texture->getMaxT(), 1.0f);
    expectSize(texture->getContentSizeInPixels(), kW, kH, "content size");
    EXPECT_EQ(texture->getPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
    EXPECT_TRUE(texture->hasPremultipliedAlpha()) << "PNG images are premultiplied";
    // The size is also asked of GL, as the object's own numbers would not show a wrong upload.
    EXPECT_EQ(levelParameter(texture->getName(), 0, GL_TEXTURE_WIDTH), static_cast<GLint>(kW));
    EXPECT_EQ(levelParameter(texture->getName(), 0, GL_TEXTURE_HEIGHT), static_cast<GLint>(kH));
    EXPECT_EQ(readLevel(texture->getName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.size()), rgba)
        << "uploaded as decoded";

    // The projection matches the image size, so one texel covers one pixel; with nearest filtering
    // the framebuffer then holds the texels unchanged.
    project(kW, kH);
    texture->setAliasTexParameters();
    ccDrawCallCount = 0;
    texture->drawAtPoint(CCPoint(0, 0));
    const std::vector<uint8_t> frame = gl->readPixels(); // bottom row first
    ASSERT_EQ(frame.size(), rgba.size());
    int wrong = 0;
    for (unsigned y = 0; y < kH; ++y) {
        // GL returns the bottom row first, while the image starts at the top, so image row 0 is
        // compared with framebuffer row 36.
        const uint8_t* drawn = frame.data() + size_t(kH - 1 - y) * kW * 4;
        const uint8_t* want = rgba.data() + size_t(y) * kW * 4;
        // All differing rows are counted, but only the first three are reported, to keep a wholly
        // wrong picture from flooding the log.
        if (std::memcmp(drawn, want, kW * 4) != 0 && ++wrong <= 3)
            ADD_FAILURE() << "image row " << y << " differs on screen";
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ccDrawCallCount, 0u) << "the texture's own drawing counts no draw call";
    texture->release();
}

TEST_F(CCTexture2DGLTest, AnImageOnePixelOverTheMaximumMakesNoTexture)
{
    const unsigned max = static_cast<unsigned>(CCConfiguration::sharedConfiguration()->getMaxTextureSize());
    GLint driverMax = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverMax);
    // The engine's limit must be the driver's, or the cases below would test the wrong border.
    ASSERT_EQ(max, static_cast<unsigned>(driverMax));
    // Were the limit larger, the image class would refuse max + 1 itself and the texture code
    // would never be reached.
    ASSERT_LT(max, 65535u) << "the image decoder's side limit";

    struct Case {
        unsigned width, height;
        bool fits;
    };
    // The two sides are tried separately, just over the limit and exactly at it. The other side is
    // one pixel, so the images stay small even with a large limit.
    const Case cases[] = {{max + 1, 1, false}, {1, max + 1, false}, {max, 1, true}, {1, max, true}};
    for (const Case& c : cases) {
        CCImage* image = rawImage(c.width, c.height, std::vector<uint8_t>(size_t(c.width) * c.height * 4, 200));
        // The log must exist before the texture so that it sees the calls of its whole life. It is
        // new for each row, and nothing from the row before is counted.
        GLCallLog calls;
        auto* texture = new CCTexture2D();
        EXPECT_EQ(texture->initWithImage(image), c.fits) << c.width << " x " << c.height;
        if (!c.fits) {
            EXPECT_EQ(texture->getName(), 0u);
            EXPECT_TRUE(calls.bound.empty()) << "no GL texture was made";
        }
        texture->release();
        image->release();
        // Textures bound and textures deleted are compared as sets. For the refused images both
        // are empty.
        EXPECT_EQ(calls.bound, calls.deleted) << "every texture made is gone with its object";
    }
}

// The same two pixels are converted to each format through the global default, then read back with
// the matching GL type, so the conversion and the upload are tested together.
TEST_F(CCTexture2DGLTest, EveryDefaultAlphaFormatUploadsAndReadsBack)
{
    // Straight pixels: (0x80, 0x40, 0x20, 0x10), opaque white.
    const std::vector<uint8_t> rgba = {0x80, 0x40, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        CCTexture2DPixelFormat format;
        const char* name;
        GLenum glFormat, glType;
        std::vector<uint8_t> want;
        // The alignment follows from the bytes in a row: two pixels are 8 bytes in RGBA8888, 4 in
        // the 16-bit formats, 2 in A8 and 6 in RGB888, where 2 is the largest alignment that
        // divides the row.
        GLint alignment; // rows of 2 pixels
    };
    // The bytes are copied in the host's own order, which is how GL hands back packed 16-bit
    // pixels.
    auto le16 = [](std::uint16_t a, std::uint16_t b) {
        std::vector<uint8_t> out(4);
        std::memcpy(out.data(), &a, 2);
        std::memcpy(out.data() + 2, &b, 2);
        return out;
    };
    // The packed values come from dropping low bits. For RGBA4444, 0x80, 0x40, 0x20, 0x10 keep 8,
    // 4, 2, 1. For RGB565 they keep 16, 16 and 4, so 0x8000 + 0x0200 + 4 = 0x8204. For RGB5A1 they
    // keep 16, 8 and 4, and alpha 0x10 falls to 0, which gives 0x8208.
    const Case cases[] = {
        {kCCTexture2DPixelFormat_RGBA8888, "RGBA8888", GL_RGBA, GL_UNSIGNED_BYTE, rgba, 8},
        {kCCTexture2DPixelFormat_RGBA4444, "RGBA4444", GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, le16(0x8421, 0xFFFF), 4},
        {kCCTexture2DPixelFormat_RGB5A1, "RGB5A1", GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, le16(0x8208, 0xFFFF), 4},
        {kCCTexture2DPixelFormat_RGB565, "RGB565", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, le16(0x8204, 0xFFFF), 4},
        {kCCTexture2DPixelFormat_A8, "A8", GL_ALPHA, GL_UNSIGNED_BYTE, {0x10, 0xFF}, 2},
        {kCCTexture2DPixelFormat_RGB888, "RGB888", GL_RGB, GL_UNSIGNED_BYTE, {0x80, 0x40, 0x20, 0xFF, 0xFF, 0xFF}, 2},
    };
    for (const Case& c : cases) {
        CCTexture2D::setDefaultAlphaPixelFormat(c.format);
        CCImage* image = rawImage(2, 1, rgba);
        auto* texture = new CCTexture2D();
        ASSERT_TRUE(texture->initWithImage(image)) << c.name;
        // The alignment is GL state that stays after the upload, so it can be asked for here;
        // another upload in between would overwrite it.
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.alignment) << c.name;
        EXPECT_EQ(texture->getPixelFormat(), c.format);
        EXPECT_STREQ(texture->stringForFormat(), c.name);
        EXPECT_FALSE(texture->hasPremultipliedAlpha()) << "raw pixels are straight";
        EXPECT_EQ(readLevel(texture->getName(), 0, c.glFormat, c.glType, c.want.size()), c.want) << c.name;
        texture->release();
        image->release();
    }
    // The default format is shared by the whole process, so it is set back for the tests that
    // follow.
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
}

// The alignment wanted is the largest of 8, 4, 2 and 1 that divides the row's bytes. Three RGB565
// pixels are 6 bytes and give 2, five RGBA8888 pixels are 20 and give 4, and three RGB888 pixels
// are 9 and give 1.
TEST_F(CCTexture2DGLTest, UnpackAlignmentFollowsEachRow)
{
    struct Case {
        CCTexture2DPixelFormat format;
        unsigned width;
        unsigned bytesPerPixel;
        GLenum glFormat, glType;
        GLint want;
    };
    const Case cases[] = {
        {kCCTexture2DPixelFormat_RGB565, 3, 2, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
        {kCCTexture2DPixelFormat_RGBA8888, 5, 4, GL_RGBA, GL_UNSIGNED_BYTE, 4},
        {kCCTexture2DPixelFormat_RGBA8888, 2, 4, GL_RGBA, GL_UNSIGNED_BYTE, 8},
        {kCCTexture2DPixelFormat_A8, 3, 1, GL_ALPHA, GL_UNSIGNED_BYTE, 1},
        {kCCTexture2DPixelFormat_RGB888, 3, 3, GL_RGB, GL_UNSIGNED_BYTE, 1},
        {kCCTexture2DPixelFormat_AI88, 3, 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},
        {kCCTexture2DPixelFormat_I8, 4, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, 4},
    };
    for (const Case& c : cases) {
        // Two rows packed tight: a wrong alignment would shift the second.
        std::vector<uint8_t> data(size_t(c.width) * 2 * c.bytesPerPixel);
        // The longest data is 40 bytes, and steps of 17 do not repeat within that, so a shift by
        // any number of bytes changes the result.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(17 * i + 3);
        // GL's default is set first, so that a value left by the row before is not taken for one
        // set by this upload.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        auto* texture = new CCTexture2D();
        ASSERT_TRUE(texture->initWithData(data.data(), c.format, c.width, 2, CCSize(c.width, 2)));
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.want) << "format " << c.format << ", " << c.width << " pixels";
        EXPECT_EQ(readLevel(texture->getName(), 0, c.glFormat, c.glType, data.size()), data)
            << "format " << c.format;
        EXPECT_EQ(texture->getMaxS(), 1.0f);
        texture->release();
    }

    // PVRTC data is not uploaded here; the texture exists without pixels.
    auto* texture = new CCTexture2D();
    // Initialising succeeds without data for this format, and a GL name exists, but level 0 has no
    // size because nothing was uploaded.
    EXPECT_TRUE(texture->initWithData(nullptr, kCCTexture2DPixelFormat_PVRTC4, 8, 8, CCSize(8, 8)));
    EXPECT_EQ(levelParameter(texture->getName(), 0, GL_TEXTURE_WIDTH), 0);
    EXPECT_STREQ(texture->stringForFormat(), "PVRTC4");
    texture->release();
}

// One upload of the whole image serves as the reference, and each strip height must end in the
// same bytes. This compares the two ways with each other, so the random pixels may have any alpha.
TEST_F(CCTexture2DGLTest, AnImageUploadedInStripsHoldsWhatOneUploadGives)
{
    // Seven pixels a row: rows of every format but RGBA8888 need an unpack
    // alignment below 4, and a strip that ignored it would shear.
    constexpr unsigned kW = 7;
    constexpr unsigned kH = 11;
    std::mt19937 random(testSeed());
    std::vector<uint8_t> rgba(kW * kH * 4);
    for (uint8_t& byte : rgba)
        byte = static_cast<uint8_t>(random());
    struct Format {
        CCTexture2DPixelFormat format;
        GLenum glFormat, glType;
        unsigned bytesPerPixel;
    };
    const Format formats[] = {
        {kCCTexture2DPixelFormat_RGBA8888, GL_RGBA, GL_UNSIGNED_BYTE, 4},
        {kCCTexture2DPixelFormat_RGB888, GL_RGB, GL_UNSIGNED_BYTE, 3},
        {kCCTexture2DPixelFormat_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
        {kCCTexture2DPixelFormat_RGBA4444, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2},
        {kCCTexture2DPixelFormat_A8, GL_ALPHA, GL_UNSIGNED_BYTE, 1},
    };
    // Eleven rows divide evenly by 1 and 11 alone. Strips of 4 leave a last one of 3 rows, and a
    // strip of 16 asks for more rows than there are.
    const unsigned strips[] = {1, 2, 3, 4, kH, kH + 5};
    for (const Format& f : formats) {
        CCTexture2D::setDefaultAlphaPixelFormat(f.format);
        CCImage* image = rawImage(kW, kH, rgba);
        auto* whole = new CCTexture2D();
        ASSERT_TRUE(whole->initWithImage(image));
        const size_t bytes = size_t(kW) * kH * f.bytesPerPixel;
        const std::vector<uint8_t> want = readLevel(whole->getName(), 0, f.glFormat, f.glType, bytes);
        for (unsigned strip : strips) {
            GLCallLog calls;
            auto* texture = new CCTexture2D();
            // This step settles size, format and the premultiplied flag and makes room in GL; the
            // pixels follow through uploadImageRows.
            ASSERT_TRUE(texture->initStorageWithImage(image));
            EXPECT_EQ(texture->getPixelFormat(), f.format);
            EXPECT_EQ(texture->getPixelsWide(), kW);
            EXPECT_EQ(texture->getPixelsHigh(), kH);
            EXPECT_EQ(texture->getMaxS(), 1.0f);
            EXPECT_EQ(texture->hasPremultipliedAlpha(), whole->hasPremultipliedAlpha());
            EXPECT_EQ(levelParameter(texture->getName(), 0, GL_TEXTURE_HEIGHT), static_cast<GLint>(kH))
                << "the storage is there before any row";
            unsigned uploads = 0;
            // The row advances by the strip height asked for, and the last strip is cut to what is
            // left. With strips of 3 the last call starts at row 9 and reports 2.
            for (unsigned row = 0; row < kH; row += strip) {
                // Another texture bound and another alignment in between, as
                // other work of the main loop leaves them.
                ccGLBindTexture2D(whole->getName());
                // uploadImageRows has to bind its own texture and set its own alignment at each
                // call. If it relied on the state from initStorageWithImage, the rows would land
                // in the reference texture or be read with wrong row lengths.
                glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
                EXPECT_EQ(texture->uploadImageRows(image, row, strip), std::min(strip, kH - row));
                ++uploads;
            }
            // This is the division rounded up: strips of 3 need (11 + 2) / 3 = 4 calls, and a
            // strip of 16 needs one.
            EXPECT_EQ(uploads, (kH + strip - 1) / strip);
            EXPECT_EQ(readLevel(texture->getName(), 0, f.glFormat, f.glType, bytes), want)
                << "format " << f.format << " in strips of " << strip << " rows";
            EXPECT_EQ(calls.bound.size(), 2u) << "one texture made; the other is the one bound in between";
            texture->release();
        }
        whole->release();
        image->release();
    }
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);

    // Rows past the last, another image's rows and a texture without such
    // storage put nothing in place.
    CCImage* image = rawImage(kW, kH, rgba);
    // Width and height are exchanged, so this image has as many bytes as the first. Refusing it
    // has to rest on its sides and not on its length.
    CCImage* other = rawImage(kH, kW, rgba);
    auto* texture = new CCTexture2D();
    // The return value is the number of rows put in place, so 0 stands for a refusal.
    EXPECT_EQ(texture->uploadImageRows(image, 0, kH), 0u) << "no storage yet";
    ASSERT_TRUE(texture->initStorageWithImage(image));
    EXPECT_EQ(texture->uploadImageRows(image, kH, 1), 0u);
    EXPECT_EQ(texture->uploadImageRows(other, 0, 1), 0u);
    EXPECT_EQ(texture->uploadImageRows(nullptr, 0, 1), 0u);
    // Row 10 is the last of the 11, and 99 of the 100 rows asked for are cut off.
    EXPECT_EQ(texture->uploadImageRows(image, kH - 1, 100), 1u) << "the last row only";
    texture->release();
    other->release();
    image->release();

    // Where initWithImage is refused, so is the storage, with no GL texture.
    const int maximum = CCConfiguration::sharedConfiguration()->getMaxTextureSize();
    const unsigned over = static_cast<unsigned>(maximum) + 1;
    CCImage* tooWide = rawImage(over, 1, std::vector<uint8_t>(size_t(over) * 4, 1));
    // The log starts after the textures above are gone, so it would show a texture made by the
    // refused calls and nothing else.
    GLCallLog calls;
    auto* refused = new CCTexture2D();
    EXPECT_FALSE(refused->initStorageWithImage(tooWide));
    EXPECT_FALSE(refused->initStorageWithImage(nullptr));
    EXPECT_EQ(refused->getName(), 0u);
    EXPECT_TRUE(calls.bound.empty());
    refused->release();
    tooWide->release();
}

TEST_F(CCTexture2DGLTest, TextTextures)
{
    // The same text is rendered straight through the image class as the reference, so the test
    // holds whatever glyphs the installed font gives.
    auto* rendered = new CCImage();
    ASSERT_TRUE(rendered->initWithString("Textures", 0, 0, CCImage::kAlignTop, "Arial", 24));

    auto* text = new CCTexture2D();
    ASSERT_TRUE(text->initWithString("Textures", "Arial", 24.0f));
    EXPECT_EQ(text->getPixelsWide(), rendered->getWidth()) << "exactly the rendered text's size";
    EXPECT_EQ(text->getPixelsHigh(), rendered->getHeight());
    EXPECT_TRUE(text->hasPremultipliedAlpha());
    // The whole text image is compared byte by byte, which also shows that it was uploaded as RGBA
    // without conversion.
    EXPECT_EQ(readLevel(text->getName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, size_t(rendered->getDataLen())),
              std::vector<uint8_t>(rendered->getData(), rendered->getData() + rendered->getDataLen()));
    rendered->release();
    text->release();

    auto* boxed = new CCTexture2D();
    // The box of 120.9 x 40.2 gives 120 x 40 pixels. Rounding to the nearest would give 121.
    ASSERT_TRUE(boxed->initWithStringAlign("Box", "Arial", 20.7f, CCSize(120.9f, 40.2f), kCCTextAlignmentRight,
                                           kCCVerticalTextAlignmentBottom));
    EXPECT_EQ(boxed->getPixelsWide(), 120u) << "box sizes are truncated";
    EXPECT_EQ(boxed->getPixelsHigh(), 40u);
    boxed->release();

    // Neither value names a vertical alignment, one above the valid range and one below it, and
    // the refusal must come before a GL texture is made.
    for (int vertical : {3, -1}) {
        auto* none = new CCTexture2D();
        EXPECT_FALSE(none->initWithStringAlign("Text", "Arial", 20, CCSize(0, 0), kCCTextAlignmentLeft,
                                               static_cast<CCVerticalTextAlignment>(vertical)));
        EXPECT_EQ(none->getName(), 0u) << "vertical alignment " << vertical;
        none->release();
    }
    // One object is refused twice in a row and still has no GL name, so a failed attempt leaves
    // nothing behind for the next.
    auto* empty = new CCTexture2D();
    EXPECT_FALSE(empty->initWithString("", "Arial", 20)) << "nothing to render";
    EXPECT_FALSE(empty->initWithString("Text", "Arial", 0)) << "no font size";
    EXPECT_EQ(empty->getName(), 0u);
    empty->release();
}

TEST_F(CCTexture2DGLTest, FiltersWrapModesAndMipmaps)
{
    std::vector<uint8_t> data(8 * 8 * 4, 99);
    auto* texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithData(data.data(), kCCTexture2DPixelFormat_RGBA8888, 8, 8, CCSize(8, 8)));
    const GLuint name = texture->getName();
    // The values are read from GL at each call, in the order min filter, mag filter, wrap s, wrap
    // t, which is the order in the expected lists below.
    auto params = [&] {
        return std::vector<GLint>{textureParameter(name, GL_TEXTURE_MIN_FILTER),
                                  textureParameter(name, GL_TEXTURE_MAG_FILTER),
                                  textureParameter(name, GL_TEXTURE_WRAP_S), textureParameter(name, GL_TEXTURE_WRAP_T)};
    };
    EXPECT_EQ(params(), (std::vector<GLint>{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}));

    texture->setTexParameters(CCTextureParams{GL_NEAREST, GL_LINEAR, GL_REPEAT, GL_MIRRORED_REPEAT});
    EXPECT_EQ(params(), (std::vector<GLint>{GL_NEAREST, GL_LINEAR, GL_REPEAT, GL_MIRRORED_REPEAT}));
    // The two alias setters change the filters and must leave the wrap modes from setTexParameters
    // as they are.
    texture->setAntiAliasTexParameters();
    EXPECT_EQ(params(), (std::vector<GLint>{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_MIRRORED_REPEAT}));
    texture->setAliasTexParameters();
    EXPECT_EQ(params(), (std::vector<GLint>{GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_MIRRORED_REPEAT}));

    EXPECT_FALSE(texture->hasMipmaps());
    // A width of 0 is GL's answer for a level that does not exist.
    EXPECT_EQ(levelParameter(name, 1, GL_TEXTURE_WIDTH), 0);
    texture->generateMipmap();
    EXPECT_TRUE(texture->hasMipmaps());
    // Each level halves the side, 8, 4, 2, 1, so level 3 is the last, with a width of 1.
    EXPECT_EQ(levelParameter(name, 1, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(levelParameter(name, 3, GL_TEXTURE_WIDTH), 1);
    // Once there are mipmaps, the min filter takes its mipmap form. The mag filter stays plain,
    // because GL knows no mipmap filters for enlarging.
    texture->setAliasTexParameters();
    EXPECT_EQ(params(), (std::vector<GLint>{GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT, GL_MIRRORED_REPEAT}));
    texture->setAntiAliasTexParameters();
    EXPECT_EQ(params(), (std::vector<GLint>{GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT, GL_MIRRORED_REPEAT}));

    // Mipmaps of a size that is not a power of two: as GL makes them.
    std::vector<uint8_t> odd(100 * 37 * 4, 50);
    auto* npot = new CCTexture2D();
    ASSERT_TRUE(npot->initWithData(odd.data(), kCCTexture2DPixelFormat_RGBA8888, 100, 37, CCSize(100, 37)));
    npot->generateMipmap();
    // GL rounds the halves down, so 100 x 37 becomes 50 x 18.
    EXPECT_EQ(levelParameter(npot->getName(), 1, GL_TEXTURE_WIDTH), 50);
    EXPECT_EQ(levelParameter(npot->getName(), 1, GL_TEXTURE_HEIGHT), 18);
    npot->release();
    texture->release();
    // GL keeps an error until it is asked for, so this one check covers the calls of the whole
    // test.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CCTexture2DGLTest, ContentSizeInPointsAndDescription)
{
    CCImage* image = rawImage(64, 32, std::vector<uint8_t>(64 * 32 * 4, 1));
    auto* texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithImage(image));
    image->release();
    // The GL name differs from run to run, so the expected text is built from the texture's own
    // name.
    char want[160];
    std::snprintf(want, sizeof want, "<CCTexture2D | Name = %u | Dimensions = 64 x 32 | Coordinates = (1.00, 1.00)>",
                  texture->getName());
    EXPECT_STREQ(texture->description(), want);
    expectSize(texture->getContentSize(), 64, 32, "content size in points");
    texture->release();

    std::vector<uint8_t> data(256 * 128 * 4, 0);
    auto* big = new CCTexture2D();
    // The content may be smaller than the texture. Here 200 of 256 and 100 of 128 pixels are used,
    // and both limits come to .78125.
    ASSERT_TRUE(big->initWithData(data.data(), kCCTexture2DPixelFormat_RGBA8888, 256, 128, CCSize(200, 100)));
    EXPECT_FLOAT_EQ(big->getMaxS(), 200.0f / 256);
    EXPECT_FLOAT_EQ(big->getMaxT(), 100.0f / 128);
    // The factor divides the size in points, 200 x 100 becoming 100 x 50, and leaves the pixel
    // size alone. It is applied when the size is asked for, as the texture was made before the
    // change.
    director->setContentScaleFactor(2.0f);
    expectSize(big->getContentSize(), 100, 50, "points at a content scale factor of 2");
    expectSize(big->getContentSizeInPixels(), 200, 100, "pixels");
    director->setContentScaleFactor(1.0f);
    big->release();
}

TEST_F(CCTexture2DGLTest, DrawingIntoARectangleAndAPartOfTheTexture)
{
    // Red, green / blue, white; rows top down.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto* texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithData(rgba.data(), kCCTexture2DPixelFormat_RGBA8888, 2, 2, CCSize(2, 2)));
    texture->setAliasTexParameters();
    // The rectangle covers x from 8 to 39 and y from 8 to 23. The four samples lie near its
    // corners, and x = 40 and y = 24 are the first pixels outside.
    texture->drawInRect(CCRect(8, 8, 32, 16));
    // The framebuffer's y runs upwards, so the first row of the data, red and green, is found at
    // the larger y.
    EXPECT_EQ(gl->pixel(9, 23), (GLPixel{255, 0, 0, 255})) << "top left";
    EXPECT_EQ(gl->pixel(38, 23), (GLPixel{0, 255, 0, 255})) << "top right";
    EXPECT_EQ(gl->pixel(9, 8), (GLPixel{0, 0, 255, 255})) << "bottom left";
    EXPECT_EQ(gl->pixel(38, 8), (GLPixel{255, 255, 255, 255})) << "bottom right";
    EXPECT_EQ(gl->pixel(40, 8), (GLPixel{0, 0, 0, 0})) << "outside the rectangle";
    EXPECT_EQ(gl->pixel(8, 24), (GLPixel{0, 0, 0, 0}));

    // Content of 1 x 1 pixels in a 2 x 2 texture: only the top-left texel.
    auto* part = new CCTexture2D();
    // The largest s and t are .5 here. If drawing ignored them, the whole 2 x 2 texture would be
    // squeezed into the one pixel.
    ASSERT_TRUE(part->initWithData(rgba.data(), kCCTexture2DPixelFormat_RGBA8888, 2, 2, CCSize(1, 1)));
    part->setAliasTexParameters();
    part->drawAtPoint(CCPoint(50, 50));
    EXPECT_EQ(gl->pixel(50, 50), (GLPixel{255, 0, 0, 255}));
    EXPECT_EQ(gl->pixel(51, 50), (GLPixel{0, 0, 0, 0})) << "one pixel wide";
    EXPECT_EQ(gl->pixel(50, 51), (GLPixel{0, 0, 0, 0})) << "one pixel high";
    part->release();
    texture->release();
}

// A texture object owns one GL texture at a time. Initialising it again must delete the old one,
// or its name would be lost and the memory never given back.
TEST_F(CCTexture2DGLTest, ASecondInitialisationReplacesTheGLTexture)
{
    GLCallLog calls;
    std::vector<uint8_t> data(4 * 4 * 4, 7);
    auto* texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithData(data.data(), kCCTexture2DPixelFormat_RGBA8888, 4, 4, CCSize(4, 4)));
    const GLuint first = texture->getName();
    // The second image differs in size from the first data, so the width of 3 shows that the
    // object describes the new texture.
    CCImage* image = rawImage(3, 3, std::vector<uint8_t>(3 * 3 * 4, 9));
    ASSERT_TRUE(texture->initWithImage(image));
    image->release();
    EXPECT_EQ(calls.deleted, std::set<GLuint>{first}) << "the old GL texture is deleted";
    EXPECT_EQ(texture->getPixelsWide(), 3u);
    const GLuint second = texture->getName();
    texture->release();
    EXPECT_EQ(calls.deleted, (std::set<GLuint>{first, second}));
    // The names bound and the names deleted are the same set, so neither initialisation left a GL
    // texture behind.
    EXPECT_EQ(calls.bound, calls.deleted);
}

} // namespace
} // namespace engine2d::test
