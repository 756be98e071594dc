// PVR files made by the test, loaded and uploaded on the headless GL
// context and read back level by level: mipmapped version 2 files, version 3
// with metadata, every uncompressed format, the CCZ and gzip wrappers, the
// texture that takes the loader's GL texture over, sizes that are not powers
// of two, uploads GL refuses (no texture left behind) and GL errors left over
// from earlier calls.
#include "gl/TextureGLTestSupport.h"

#include "../PVRTestSupport.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTexturePVR.h"

namespace engine2d::test {
namespace {

using CCTexturePVRGLTest = TextureGLTest;

// Turns the pattern strings into the type readLevel returns, so that gtest can compare the two
// byte for byte and print both when they differ.
std::vector<uint8_t> asBytes(const std::string& text)
{
    // The iterator pair copies the whole length, so zero bytes inside the pattern do not end the
    // copy.
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Reads every level of the loader's texture back as RGBA bytes and compares
// it with the pattern the file holds.
void expectLevels(GLuint name, std::uint32_t width, std::uint32_t height, unsigned levels, const char* what)
{
    // The pattern for level n is seeded with n + 1, so a level uploaded from the wrong offset, or
    // twice, does not match. The checks are EXPECTs: one bad level is reported and the rest are
    // still compared.
    for (unsigned level = 0; level < levels; ++level) {
        EXPECT_EQ(levelParameter(name, static_cast<int>(level), GL_TEXTURE_WIDTH),
                  static_cast<GLint>(width))
            << what << ", level " << level;
        EXPECT_EQ(levelParameter(name, static_cast<int>(level), GL_TEXTURE_HEIGHT),
                  static_cast<GLint>(height))
            << what << ", level " << level;
        // Always four bytes a pixel, because the level is read back as RGBA bytes; a 4 x 4 level
        // takes 64 bytes, the 2 x 2 below it 16.
        const size_t bytes = size_t(width) * height * 4;
        EXPECT_EQ(readLevel(name, static_cast<int>(level), GL_RGBA, GL_UNSIGNED_BYTE, bytes),
                  asBytes(patternBytes(bytes, level + 1)))
            << what << ", level " << level;
        // Each side halves on its own and stops at 1: 8 x 2 goes on as 4 x 1, 2 x 1 and 1 x 1.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

TEST_F(CCTexturePVRGLTest, FourByFourWithThreeLevelsIsMipmapped)
{
    // 84 is the length of the pixel data of all three levels: 64 + 16 + 4 bytes.
    const std::string path = resource("three.pvr", makePvrV2(4, 4, kPvr2RGBA8888, 84, levelChain(4, 4, 32, 3)));
    CCTexturePVR* pvr = CCTexturePVR::create(path.c_str());
    ASSERT_NE(pvr, nullptr);
    // The count includes the base level.
    EXPECT_EQ(pvr->getNumberOfMipmaps(), 3u);
    ASSERT_NE(pvr->getName(), 0u);
    EXPECT_EQ(textureParameter(pvr->getName(), GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(textureParameter(pvr->getName(), GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(pvr->getName(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(textureParameter(pvr->getName(), GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    // The index of the last level, so one less than the count. GL's default is 1000, under which a
    // chain that stops before 1 x 1 would be incomplete for mipmapped filtering.
    EXPECT_EQ(textureParameter(pvr->getName(), GL_TEXTURE_MAX_LEVEL), 2);
    expectLevels(pvr->getName(), 4, 4, 3, "4 x 4");
    // GL's default alignment is 4, which makes it skip padding after rows whose length is not a
    // multiple of four. The file's rows are packed, so the upload has to run with 1, and the value
    // is still in place after loading.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
}

TEST_F(CCTexturePVRGLTest, EightByTwoLevelsAndVersion3Metadata)
{
    // The height reaches 1 before the width does, so the last two levels halve in one direction
    // only. The data length is 64 + 16 + 8 + 4 = 92 bytes.
    const std::string eight = resource("eight.pvr", makePvrV2(8, 2, kPvr2RGBA8888, 92, levelChain(8, 2, 32, 4)));
    CCTexturePVR* pvr = CCTexturePVR::create(eight.c_str());
    ASSERT_NE(pvr, nullptr);
    EXPECT_EQ(pvr->getNumberOfMipmaps(), 4u);
    expectLevels(pvr->getName(), 8, 2, 4, "8 x 2");

    // The metadata has a seed of its own, 77, so a loader that took those 16 bytes for the start
    // of the pixels would fail at level 0.
    const std::string v3 =
        resource("meta.pvr", makePvrV3(kPvr3RGBA8888, 4, 4, 3, patternBytes(16, 77), levelChain(4, 4, 32, 3)));
    pvr = CCTexturePVR::create(v3.c_str());
    ASSERT_NE(pvr, nullptr);
    expectLevels(pvr->getName(), 4, 4, 3, "version 3 after 16 bytes of metadata");

    // One level: plain linear filtering.
    const std::string single = resource("single.pvr", makePvrV2(2, 2, kPvr2RGBA8888, 16, patternBytes(16, 1)));
    pvr = CCTexturePVR::create(single.c_str());
    ASSERT_NE(pvr, nullptr);
    EXPECT_EQ(textureParameter(pvr->getName(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    // With only level 0 in the file, the last level is 0 and the minifying filter must not ask for
    // mipmaps.
    EXPECT_EQ(textureParameter(pvr->getName(), GL_TEXTURE_MAX_LEVEL), 0);
}

TEST_F(CCTexturePVRGLTest, EveryUncompressedFormatUploads)
{
    // One row for each pixel format: its codes in the two file versions, its bits per pixel, and
    // the GL format and type its bytes are read back in.
    struct Case {
        const char* what;
        std::uint32_t v2Type;
        std::uint64_t v3Code;
        unsigned bpp;
        GLenum format, type;
    };
    const Case cases[] = {
        {"RGBA8888", kPvr2RGBA8888, kPvr3RGBA8888, 32, GL_RGBA, GL_UNSIGNED_BYTE},
        {"RGBA4444", kPvr2RGBA4444, kPvr3RGBA4444, 16, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
        {"RGB5A1", kPvr2RGBA5551, kPvr3RGBA5551, 16, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
        {"RGB565", kPvr2RGB565, kPvr3RGB565, 16, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {"RGB888", kPvr2RGB888, kPvr3RGB888, 24, GL_RGB, GL_UNSIGNED_BYTE},
        {"A8", kPvr2A8, kPvr3A8, 8, GL_ALPHA, GL_UNSIGNED_BYTE},
        {"I8", kPvr2I8, kPvr3L8, 8, GL_LUMINANCE, GL_UNSIGNED_BYTE},
        {"AI88", kPvr2AI88, kPvr3LA88, 16, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    };
    for (const Case& c : cases) {
        // 3 x 2 (odd rows: the unpack alignment matters) with two levels.
        const std::string pixels = levelChain(3, 2, c.bpp, 2);
        // The same pixels go into a version 2 and a version 3 file, so both header readers must
        // arrive at the same upload.
        const std::string files[] = {
            resource(std::string("v2-") + c.what + ".pvr",
                     makePvrV2(3, 2, c.v2Type, static_cast<std::uint32_t>(pixels.size()), pixels)),
            resource(std::string("v3-") + c.what + ".pvr", makePvrV3(c.v3Code, 3, 2, 2, "", pixels)),
        };
        for (const std::string& file : files) {
            CCTexturePVR* pvr = CCTexturePVR::create(file.c_str());
            ASSERT_NE(pvr, nullptr) << file;
            size_t offset = 0;
            std::uint32_t width = 3, height = 2;
            for (int level = 0; level < 2; ++level) {
                // For RGB565 this gives 3 * 2 * 16 / 8 = 12 bytes, then 2 for the second level;
                // for RGB888 it gives 18, then 3.
                const size_t bytes = size_t(width) * height * c.bpp / 8;
                // Reading in the file's own format and type lets the raw bytes be compared,
                // without widening 16-bit pixels to RGBA first.
                EXPECT_EQ(readLevel(pvr->getName(), level, c.format, c.type, bytes),
                          asBytes(pixels.substr(offset, bytes)))
                    << file << ", level " << level;
                offset += bytes;
                // Half of 3 x 2, rounded down, is 1 x 1, and there are only two levels, so the
                // size can be set outright.
                width = 1;
                height = 1;
            }
        }
    }

    // BGRA8888 loads only where the driver says it supports it.
    const std::string bgra = resource("bgra.pvr", makePvrV2(2, 2, kPvr2BGRA8888, 16, patternBytes(16, 1)));
    const bool supported = CCConfiguration::sharedConfiguration()->supportsBGRA8888();
    // Checked both ways: without driver support the load has to return null, not merely go
    // unchecked.
    EXPECT_EQ(CCTexturePVR::create(bgra.c_str()) != nullptr, supported);
}

TEST_F(CCTexturePVRGLTest, CompressedFilesGoThroughTheirInflaters)
{
    const std::string plain = makePvrV2(4, 4, kPvr2RGBA8888, 84, levelChain(4, 4, 32, 3));
    // Upper-case and mixed-case names are included because the wrapper is chosen by the file's
    // extension, whatever its case.
    const std::string files[] = {
        resource("t.pvr.ccz", makeCcz(plain)),
        resource("t.pvr.gz", makeGzip(plain)),
        resource("T.PVR.CCZ", makeCcz(plain)),
        resource("v3.PVR.Gz", makeGzip(makePvrV3(kPvr3RGBA8888, 4, 4, 3, "", levelChain(4, 4, 32, 3)))),
    };
    for (const std::string& file : files) {
        CCTexturePVR* pvr = CCTexturePVR::create(file.c_str());
        ASSERT_NE(pvr, nullptr) << file;
        expectLevels(pvr->getName(), 4, 4, 3, file.c_str());
    }
    // Compressed bytes under a plain name are not inflated, and plain bytes
    // under a ".ccz" name are not a CCZ file. (zlib reads a ".gz" file
    // without a gzip header as it is.)
    EXPECT_EQ(CCTexturePVR::create(resource("hidden.pvr", makeCcz(plain)).c_str()), nullptr);
    EXPECT_EQ(CCTexturePVR::create(resource("plain.pvr.ccz", plain).c_str()), nullptr);
    // Only the first 40 bytes of the gzip stream are kept, so inflating it cannot reach the end.
    EXPECT_EQ(CCTexturePVR::create(resource("truncated.pvr.gz", makeGzip(plain).substr(0, 40)).c_str()), nullptr);
    EXPECT_EQ(CCTexturePVR::create((m_res + "missing.pvr").c_str()), nullptr);
}

TEST_F(CCTexturePVRGLTest, TheTextureTakesTheGLTextureOver)
{
    // Made before the load, so that a deletion by the loader is recorded too.
    GLCallLog calls;
    const std::string three = resource("three.pvr", makePvrV2(4, 4, kPvr2RGBA8888, 84, levelChain(4, 4, 32, 3)));
    auto* texture = new CCTexture2D();
    ASSERT_TRUE(texture->initWithPVRFile(three.c_str()));
    ASSERT_NE(texture->getName(), 0u);
    // A deletion at this point would leave the texture holding a name that GL has already freed.
    EXPECT_TRUE(calls.deleted.empty()) << "the loader left its GL texture alive";
    EXPECT_EQ(texture->getPixelsWide(), 4u);
    EXPECT_EQ(texture->getPixelsHigh(), 4u);
    EXPECT_EQ(texture->getMaxS(), 1.0f);
    EXPECT_EQ(texture->getMaxT(), 1.0f);
    EXPECT_FLOAT_EQ(texture->getContentSizeInPixels().width, 4);
    EXPECT_EQ(texture->getPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
    EXPECT_TRUE(texture->hasMipmaps());
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    expectLevels(texture->getName(), 4, 4, 3, "taken over");

    // Its own drawing works like any texture's.
    texture->setAliasTexParameters();
    // The quad covers x and y from 10 up to 14, so its top-left pixel is (10, 13), counted from
    // the bottom. Nearest filtering, set just before, keeps neighbouring texels from blending into
    // it.
    texture->drawAtPoint(CCPoint(10, 10));
    const std::string base = patternBytes(64, 1);
    const auto* texel = reinterpret_cast<const uint8_t*>(base.data());
    // The file's first row is the top row on screen.
    EXPECT_EQ(gl->pixel(10, 13), (GLPixel{texel[0], texel[1], texel[2], texel[3]}));
    // Kept aside because the texture object is gone after the release.
    const GLuint name = texture->getName();
    texture->release();
    EXPECT_EQ(calls.deleted, std::set<GLuint>{name}) << "deleted with the texture";

    // The premultiplied flag follows the process-wide setting, whatever
    // the file says.
    const std::string flagged = resource("flagged.pvr", makePvrV3(kPvr3RGBA8888, 2, 1, 1, "", patternBytes(8, 1), 2));
    // One file is loaded under both settings, so a flag taken from the file would be wrong in one
    // of the two rounds.
    for (bool setting : {false, true}) {
        CCTexture2D::PVRImagesHavePremultipliedAlpha(setting);
        auto* premultiplied = new CCTexture2D();
        ASSERT_TRUE(premultiplied->initWithPVRFile(flagged.c_str()));
        EXPECT_EQ(premultiplied->hasPremultipliedAlpha(), setting);
        EXPECT_FALSE(premultiplied->hasMipmaps());
        premultiplied->release();
    }
    // The setting outlives the textures and this test, so it is put back for whatever runs next in
    // the process.
    CCTexture2D::PVRImagesHavePremultipliedAlpha(false);

    auto* missing = new CCTexture2D();
    // A failed load leaves the name at 0, and the object must still be released by its owner.
    EXPECT_FALSE(missing->initWithPVRFile((m_res + "missing.pvr").c_str()));
    EXPECT_EQ(missing->getName(), 0u);
    missing->release();
}

TEST_F(CCTexturePVRGLTest, SizesThatAreNotPowersOfTwo)
{
    // Without this support the load below would prove nothing about such sizes, so the test stops
    // here.
    ASSERT_TRUE(CCConfiguration::sharedConfiguration()->supportsNPOT());
    const std::string path =
        resource("hundred.pvr", makePvrV2(100, 100, kPvr2RGBA8888, 40000, patternBytes(40000, 1)));
    CCTexturePVR* pvr = CCTexturePVR::create(path.c_str());
    ASSERT_NE(pvr, nullptr) << "100 x 100 with the driver's non-power-of-two support";
    expectLevels(pvr->getName(), 100, 100, 1, "100 x 100");
}

TEST_F(CCTexturePVRGLTest, AnUploadGLRefusesLeavesNoTexture)
{
    const int max = CCConfiguration::sharedConfiguration()->getMaxTextureSize();
    // If the driver took a width of 65536, the upload would succeed and there would be no refusal
    // to test.
    ASSERT_LT(max, 65536);
    // One level of 65536 x 1 A8 pixels, which lies wholly in the file but is
    // wider than GL takes.
    const std::string wide = resource("wide.pvr", makePvrV2(65536, 1, kPvr2A8, 65536, patternBytes(65536, 1)));
    GLCallLog calls;
    auto* texture = new CCTexture2D();
    EXPECT_FALSE(texture->initWithPVRFile(wide.c_str()));
    EXPECT_EQ(texture->getName(), 0u);
    texture->release();
    // Needed for the next check: had the loader turned the file down before reaching GL, both sets
    // would be empty and would compare equal.
    EXPECT_FALSE(calls.bound.empty()) << "the upload was tried";
    // Every name bound during the load must also have been deleted, and nothing else.
    EXPECT_EQ(calls.bound, calls.deleted) << "and its GL texture deleted";
    // GL keeps an error until it is read, so one left here would show up in some later, unrelated
    // check.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the error was read";
}

TEST_F(CCTexturePVRGLTest, ErrorsLeftByEarlierCallsDoNotFailAGoodFile)
{
    const std::string path = resource("good.pvr", makePvrV2(4, 4, kPvr2RGBA8888, 64, patternBytes(64, 1)));
    // Called on GL directly, not through the state cache. The target is invalid, so the binding
    // does not change and only the error stays pending. A loader that checked glGetError after its
    // upload without first clearing old errors would blame this one on the file.
    glBindTexture(0x1234, 0); // leaves GL_INVALID_ENUM behind
    glBindBuffer(0x1234, 0);
    CCTexturePVR* pvr = CCTexturePVR::create(path.c_str());
    ASSERT_NE(pvr, nullptr);
    expectLevels(pvr->getName(), 4, 4, 1, "after stale errors");
}

} // namespace
} // namespace engine2d::test
