// The PVR reader without GL: headers of versions 2 and 3 and the levels
// they list (synthesised files), the pixel-format tables, what the driver's
// support decides, crafted and truncated files (each refused or listed with
// whole levels only, under AddressSanitizer with buffers of the file's exact
// size), the loads that fail before any upload, and the fuzz seeds through
// the fuzz target's entry point.
#include "EngineFileTestSupport.h"
#include "PVRTestSupport.h"

#include "CCConfiguration.h"
#include "textures/CCTexturePVR.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Declared at global scope with C linkage so that it links to the fuzz target's own entry point.
// Inside the namespaces below it would still link by its C name, but the declaration belongs with
// the global one it matches.
extern "C" int fuzzEnginePvrTestOneInput(const uint8_t* data, size_t size);

namespace engine2d::test {
namespace {

// The first flag stands for sizes that are not powers of two and the second for BGRA pixels;
// TheDriversSupportDecides relies on that order when it passes {true, false} to refuse BGRA alone.
constexpr CCPVRCapabilities kFullSupport{true, true};
constexpr CCPVRCapabilities kNoSupport{false, false};

// Makes a writable copy for the reader. The level addresses it reports point into this buffer, so
// the vector must stay alive and unchanged in size while they are used.
std::vector<unsigned char> bytesOf(const std::string& file)
{
    return std::vector<unsigned char>(file.begin(), file.end());
}

// Levels as (offset from the start of the file, length).
std::vector<std::pair<long, unsigned>> levelsOf(const CCTexturePVR& pvr, const unsigned char* data)
{
    // The pointer passed as data must be the start of the buffer of the latest read, since the
    // offsets come from subtracting it. After a refused read there are no levels, so nothing is
    // subtracted and a null pointer is fine.
    std::vector<std::pair<long, unsigned>> levels;
    for (unsigned i = 0; i < pvr.getNumberOfMipmaps(); ++i)
        levels.emplace_back(static_cast<long>(pvr.getMipmap(i).address - data), pvr.getMipmap(i).len);
    return levels;
}

using Levels = std::vector<std::pair<long, unsigned>>;

// Gives each test one reader, which many of them use for several files in a row. That works
// because a read replaces the result of the one before, and a refused read leaves no levels
// listed.
class CCTexturePVRRead : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        pvr = new CCTexturePVR();
    }
    void TearDown() override
    {
        // The reader goes before the base fixture is torn down, the reverse of the order in SetUp.
        pvr->release();
        EngineTest::TearDown();
    }
    // Reads the file as the loader does: version 2 first, then version 3.
    bool read(std::vector<unsigned char>& file, const CCPVRCapabilities& caps = kFullSupport)
    {
        // The second attempt runs only if the first refuses, so the fields that remain are those
        // of the version that accepted the file, or of the failed version 3 attempt.
        return pvr->unpackPVRv2Data(file.data(), file.size(), caps) ||
               pvr->unpackPVRv3Data(file.data(), file.size(), caps);
    }
    CCTexturePVR* pvr = nullptr;
};

TEST_F(CCTexturePVRRead, Version2FourByFourWithThreeLevels)
{
    // The levels are 4 x 4, 2 x 2 and 1 x 1 at 4 bytes a pixel: 64 + 16 + 4 = 84 bytes. They
    // follow a 52-byte header, so they start at 52, 52 + 64 = 116 and 116 + 16 = 132.
    auto file = bytesOf(makePvrV2(4, 4, kPvr2RGBA8888, 84, levelChain(4, 4, 32, 3)));
    ASSERT_TRUE(pvr->unpackPVRv2Data(file.data(), file.size(), kFullSupport));
    EXPECT_EQ(pvr->getWidth(), 4u);
    EXPECT_EQ(pvr->getHeight(), 4u);
    EXPECT_EQ(pvr->getFormat(), kCCTexture2DPixelFormat_RGBA8888);
    EXPECT_TRUE(pvr->hasAlpha());
    EXPECT_EQ(levelsOf(*pvr, file.data()), (Levels{{52, 64}, {116, 16}, {132, 4}}));
    EXPECT_FALSE(pvr->unpackPVRv3Data(file.data(), file.size(), kFullSupport)) << "not a version 3 file";
}

TEST_F(CCTexturePVRRead, Version2EightByTwoAddressesEachLevel)
{
    // A side that has reached 1 stays there while the other goes on halving: 8 x 2, 4 x 1, 2 x 1,
    // 1 x 1, which is 64 + 16 + 8 + 4 = 92 bytes. Halving the height to 0 would give empty levels.
    auto file = bytesOf(makePvrV2(8, 2, kPvr2RGBA8888, 92, levelChain(8, 2, 32, 4)));
    ASSERT_TRUE(read(file));
    EXPECT_EQ(levelsOf(*pvr, file.data()), (Levels{{52, 64}, {116, 16}, {132, 8}, {140, 4}}));
    // Each level holds its own pattern.
    for (unsigned i = 0; i < 4; ++i) {
        // The pattern's second argument differs for each level, so a right length at a wrong
        // address is caught as well.
        const std::string want = patternBytes(pvr->getMipmap(i).len, i + 1);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(pvr->getMipmap(i).address), pvr->getMipmap(i).len), want)
            << "level " << i;
    }
}

TEST_F(CCTexturePVRRead, Version3SkipsItsMetadata)
{
    // The 16 bytes of metadata move the first level from 52 to 68, and the others follow at 68 +
    // 64 = 132 and 132 + 16 = 148.
    auto file = bytesOf(makePvrV3(kPvr3RGBA8888, 4, 4, 3, patternBytes(16, 99), levelChain(4, 4, 32, 3)));
    ASSERT_TRUE(read(file));
    EXPECT_EQ(levelsOf(*pvr, file.data()), (Levels{{68, 64}, {132, 16}, {148, 4}}));
    EXPECT_TRUE(pvr->isForcePremultipliedAlpha());
    EXPECT_FALSE(pvr->hasPremultipliedAlpha());

    // The last argument sets the header's flags to 2, which is bit 1 alone. 2 x 1 pixels of 4
    // bytes fill the 8 bytes of data.
    auto premultiplied = bytesOf(makePvrV3(kPvr3RGBA8888, 2, 1, 1, "", patternBytes(8, 1), 2));
    ASSERT_TRUE(read(premultiplied));
    EXPECT_TRUE(pvr->hasPremultipliedAlpha()) << "flag bit 1";
}

TEST_F(CCTexturePVRRead, EveryPixelFormatOfBothTables)
{
    struct Case {
        const char* what;
        std::uint32_t v2Type;
        std::uint64_t v3Code;
        unsigned bpp;
        CCTexture2DPixelFormat format;
        GLenum glFormat;
        GLenum glType;
        bool alpha;
    };
    // Each row names the same pixel layout by its version 2 type and its version 3 code, and both
    // must lead to the same engine format, GL format and GL type. A8 counts as having no alpha in
    // the version 3 table, although its one channel is GL_ALPHA.
    const Case cases[] = {
        {"BGRA8888", kPvr2BGRA8888, kPvr3BGRA8888, 32, kCCTexture2DPixelFormat_RGBA8888, GL_BGRA, GL_UNSIGNED_BYTE, true},
        {"RGBA8888", kPvr2RGBA8888, kPvr3RGBA8888, 32, kCCTexture2DPixelFormat_RGBA8888, GL_RGBA, GL_UNSIGNED_BYTE, true},
        {"RGBA4444", kPvr2RGBA4444, kPvr3RGBA4444, 16, kCCTexture2DPixelFormat_RGBA4444, GL_RGBA,
         GL_UNSIGNED_SHORT_4_4_4_4, true},
        {"RGB5A1", kPvr2RGBA5551, kPvr3RGBA5551, 16, kCCTexture2DPixelFormat_RGB5A1, GL_RGBA,
         GL_UNSIGNED_SHORT_5_5_5_1, true},
        {"RGB565", kPvr2RGB565, kPvr3RGB565, 16, kCCTexture2DPixelFormat_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
         false},
        {"RGB888", kPvr2RGB888, kPvr3RGB888, 24, kCCTexture2DPixelFormat_RGB888, GL_RGB, GL_UNSIGNED_BYTE, false},
        {"A8", kPvr2A8, kPvr3A8, 8, kCCTexture2DPixelFormat_A8, GL_ALPHA, GL_UNSIGNED_BYTE, false},
        {"I8", kPvr2I8, kPvr3L8, 8, kCCTexture2DPixelFormat_I8, GL_LUMINANCE, GL_UNSIGNED_BYTE, false},
        {"AI88", kPvr2AI88, kPvr3LA88, 16, kCCTexture2DPixelFormat_AI88, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
         true},
    };
    for (const Case& c : cases) {
        // A 2 x 2 level and a 1 x 1 level. At 24 bits that is 12 + 3 = 15 bytes, so the second
        // level starts at 52 + 12 = 64, an offset that shows rows are not padded.
        const std::string pixels = levelChain(2, 2, c.bpp, 2);
        auto v2 = bytesOf(makePvrV2(2, 2, c.v2Type, static_cast<std::uint32_t>(pixels.size()), pixels, 0));
        auto v3 = bytesOf(makePvrV3(c.v3Code, 2, 2, 2, "", pixels));
        for (auto* file : {&v2, &v3}) {
            const bool version2 = file == &v2;
            ASSERT_TRUE(read(*file)) << c.what << (version2 ? " v2" : " v3");
            EXPECT_EQ(pvr->getFormat(), c.format) << c.what;
            ASSERT_NE(pvr->getPixelFormatInfo(), nullptr);
            EXPECT_EQ(pvr->getPixelFormatInfo()->bpp, c.bpp) << c.what;
            EXPECT_EQ(pvr->getPixelFormatInfo()->format, c.glFormat) << c.what;
            EXPECT_EQ(pvr->getPixelFormatInfo()->type, c.glType) << c.what;
            // BGRA describes the order of the bytes handed over; the internal format for it is
            // RGBA. In the other rows the internal format equals the GL format.
            EXPECT_EQ(pvr->getPixelFormatInfo()->internalFormat,
                      c.glFormat == GL_BGRA ? static_cast<GLenum>(GL_RGBA) : c.glFormat)
                << c.what;
            // Version 2 takes alpha from the (here empty) mask, version 3 from the table.
            EXPECT_EQ(pvr->hasAlpha(), version2 ? false : c.alpha) << c.what;
            EXPECT_EQ(levelsOf(*pvr, file->data()),
                      (Levels{{52L, 4 * c.bpp / 8}, {static_cast<long>(52 + 4 * c.bpp / 8), c.bpp / 8}}))
                << c.what;
        }
    }
}

TEST_F(CCTexturePVRRead, PVRTCAndUnknownFormatsAreRefused)
{
    for (std::uint32_t type : {kPvr2PVRTC2, kPvr2PVRTC4, 0x00u, 0x0Cu, 0xFFu}) {
        // 64 bytes would be enough for 4 x 4 pixels of 32 bits, the largest size in the format
        // table, so the refusal comes from the type and not from missing data.
        auto file = bytesOf(makePvrV2(4, 4, type, 64, patternBytes(64, 1)));
        EXPECT_FALSE(read(file)) << "version 2 type " << type;
        EXPECT_EQ(pvr->getNumberOfMipmaps(), 0u);
    }
    for (std::uint64_t code : {0ull, 1ull, 2ull, 3ull, 0x0808080861626771ull}) {
        auto file = bytesOf(makePvrV3(code, 4, 4, 1, "", patternBytes(64, 1)));
        EXPECT_FALSE(read(file)) << "version 3 code " << code;
    }
}

TEST_F(CCTexturePVRRead, TheDriversSupportDecides)
{
    // 40000 bytes, used for both files. The 64 x 16 file declares just the 64 * 16 * 4 = 4096
    // bytes it needs, and the rest of the string is ignored.
    const std::string square = patternBytes(100 * 100 * 4, 1);
    auto npot = bytesOf(makePvrV2(100, 100, kPvr2RGBA8888, 40000, square));
    EXPECT_FALSE(pvr->unpackPVRv2Data(npot.data(), npot.size(), kNoSupport)) << "100 x 100 without NPOT support";
    EXPECT_TRUE(pvr->unpackPVRv2Data(npot.data(), npot.size(), kFullSupport)) << "100 x 100 with NPOT support";
    auto pot = bytesOf(makePvrV2(64, 16, kPvr2RGBA8888, 4096, square));
    EXPECT_TRUE(pvr->unpackPVRv2Data(pot.data(), pot.size(), kNoSupport)) << "powers of two need no support";

    auto bgra2 = bytesOf(makePvrV2(2, 2, kPvr2BGRA8888, 16, patternBytes(16, 1)));
    auto bgra3 = bytesOf(makePvrV3(kPvr3BGRA8888, 2, 2, 1, "", patternBytes(16, 1)));
    // Sizes of any kind are allowed here and 2 x 2 is a power of two anyway, so BGRA support is
    // the one thing that can cause the refusal.
    EXPECT_FALSE(pvr->unpackPVRv2Data(bgra2.data(), bgra2.size(), CCPVRCapabilities{true, false}));
    EXPECT_FALSE(pvr->unpackPVRv3Data(bgra3.data(), bgra3.size(), CCPVRCapabilities{true, false}));
    EXPECT_TRUE(pvr->unpackPVRv2Data(bgra2.data(), bgra2.size(), kFullSupport));
    EXPECT_TRUE(pvr->unpackPVRv3Data(bgra3.data(), bgra3.size(), kFullSupport));

    // Without a gathered configuration neither is supported.
    CCConfiguration::purgeConfiguration();
    // Called without capabilities, the reader takes them from the shared configuration, which was
    // just dropped and has gathered nothing. The power-of-two RGBA file below still passes, as it
    // needs neither.
    EXPECT_FALSE(pvr->unpackPVRv2Data(npot.data(), npot.size()));
    EXPECT_FALSE(pvr->unpackPVRv2Data(bgra2.data(), bgra2.size()));
    EXPECT_TRUE(pvr->unpackPVRv2Data(pot.data(), pot.size()));
    CCConfiguration::purgeConfiguration();
}

// A crafted file and what the reader must make of it: refused, or these
// levels (offset, length) and nothing else.
struct CraftedCase {
    const char* what;
    std::string file;
    bool accepted;
    // Left empty for a refused file, which also demands that the refusal leaves no levels behind.
    Levels levels;
};

// The table covers both versions. The version 2 rows turn on the declared data length, since the
// reader derives the number of levels from it; the version 3 rows turn on the mipmap count and the
// metadata length, which that header states.
std::vector<CraftedCase> craftedCases()
{
    std::vector<CraftedCase> cases;
    cases.push_back({"v2 1x1 declaring 4096 bytes: one level, then the 1x1 stop",
                     makePvrV2(1, 1, kPvr2RGBA8888, 4096, patternBytes(4, 1)), true, {{52, 4}}});
    cases.push_back({"v2 1x1 declaring 4096 bytes with 4096 present: still one level",
                     makePvrV2(1, 1, kPvr2RGBA8888, 4096, patternBytes(4096, 1)), true, {{52, 4}}});
    // The smaller of the declared and the present length counts. Here 1000 bytes are declared but
    // 64 + 16 = 80 are there, giving two levels; in the next case 64 are declared and 84 are
    // there, giving one.
    cases.push_back({"v2 declaring more than the file holds: the levels present",
                     makePvrV2(4, 4, kPvr2RGBA8888, 1000, levelChain(4, 4, 32, 2)), true, {{52, 64}, {116, 16}}});
    cases.push_back({"v2 declaring less than the file holds: the declared levels",
                     makePvrV2(4, 4, kPvr2RGBA8888, 64, levelChain(4, 4, 32, 3)), true, {{52, 64}}});
    // 76 bytes hold the 64-byte level and 12 of the next level's 16. The whole file is refused;
    // the complete first level is not kept.
    cases.push_back({"v2 truncated inside the last level",
                     makePvrV2(4, 4, kPvr2RGBA8888, 84, levelChain(4, 4, 32, 3).substr(0, 76)), false, {}});
    cases.push_back({"v2 truncated inside the first level",
                     makePvrV2(4, 4, kPvr2RGBA8888, 84, levelChain(4, 4, 32, 3).substr(0, 10)), false, {}});
    // All 84 bytes are in the file, yet 70 ends 6 bytes into the second level, so the declared
    // length alone is enough for a refusal.
    cases.push_back({"v2 declared length ending inside a level",
                     makePvrV2(4, 4, kPvr2RGBA8888, 70, levelChain(4, 4, 32, 3)), false, {}});
    cases.push_back({"v2 without pixel data", makePvrV2(4, 4, kPvr2RGBA8888, 0, levelChain(4, 4, 32, 3)), false, {}});
    cases.push_back({"v2 header only", makePvrV2(4, 4, kPvr2RGBA8888, 84, ""), false, {}});
    cases.push_back({"v2 width 0", makePvrV2(0, 4, kPvr2RGBA8888, 84, levelChain(4, 4, 32, 3)), false, {}});
    cases.push_back({"v2 height 0", makePvrV2(4, 0, kPvr2RGBA8888, 84, levelChain(4, 4, 32, 3)), false, {}});
    cases.push_back({"v2 width 65536, one row of A8 missing",
                     makePvrV2(65536, 1, kPvr2A8, 65536, patternBytes(4096, 1)), false, {}});
    {
        // 65536 x 1 would halve through 17 levels: 16 are kept.
        Levels levels;
        long offset = 52;
        // The widths run from 65536 down to 2 and add up to 131070. The declared 131071 bytes
        // leave room for the 17th level of 1 byte, so it is the cap on levels that ends the list
        // and not the data. Version 3 refuses a count of 17 instead of cutting it.
        for (unsigned width = 65536, i = 0; i < 16; ++i, width /= 2) {
            levels.emplace_back(offset, width);
            offset += width;
        }
        cases.push_back({"v2 width 65536 with every level: 16 levels at most",
                         makePvrV2(65536, 1, kPvr2A8, 131071, levelChain(65536, 1, 8, 17)), true, levels});
    }
    // In 32 bits the product of the two sides would wrap to 1, a level of 4 bytes that seems to
    // fit in the 64 present.
    cases.push_back({"v2 huge sizes do not wrap",
                     makePvrV2(0xFFFFFFFF, 0xFFFFFFFF, kPvr2RGBA8888, 0xFFFFFFFF, patternBytes(64, 1)), false, {}});
    // The full file is 52 + 4 bytes; cut to 51, it is one byte short of a header.
    cases.push_back({"v2 51 bytes", makePvrV2(1, 1, kPvr2RGBA8888, 4, patternBytes(4, 1)).substr(0, 51), false, {}});

    cases.push_back({"v3 1000 mipmaps", makePvrV3(kPvr3RGBA8888, 4, 4, 1000, "", levelChain(4, 4, 32, 3)), false, {}});
    cases.push_back({"v3 17 mipmaps", makePvrV3(kPvr3A8, 65536, 1, 17, "", levelChain(65536, 1, 8, 17)), false, {}});
    cases.push_back({"v3 0 mipmaps", makePvrV3(kPvr3RGBA8888, 4, 4, 0, "", levelChain(4, 4, 32, 3)), false, {}});
    // Version 3 follows the count in the header and does not stop at 1 x 1: 16 + 4 + 4 = 24 bytes.
    // Version 2 lists a 1 x 1 level once, as the first cases show.
    cases.push_back({"v3 more levels than the 1x1 one: 1x1 repeated",
                     makePvrV3(kPvr3RGBA8888, 2, 2, 3, "", patternBytes(24, 1)), true, {{52, 16}, {68, 4}, {72, 4}}});
    {
        std::string file = makePvrV3(kPvr3RGBA8888, 4, 4, 1, "", patternBytes(64, 1));
        // The metadata length is the last field of the 52-byte header, at offset 48. At its
        // maximum, adding it to 52 in 32 bits would wrap to 51 and appear to lie inside the file.
        file[48] = static_cast<char>(0xFF); // metadata length 0xFFFFFFFF (little-endian)
        file[49] = file[50] = file[51] = static_cast<char>(0xFF);
        cases.push_back({"v3 metadata length beyond the file", file, false, {}});
    }
    {
        std::string file = makePvrV3(kPvr3RGBA8888, 1, 1, 1, "", patternBytes(4, 1));
        file[48] = 5; // 5 bytes of metadata, but only 4 bytes follow
        cases.push_back({"v3 metadata just beyond the file", file, false, {}});
    }
    // 82 bytes hold the first two levels, 64 + 16, and 2 of the last level's 4.
    cases.push_back({"v3 truncated inside the last level",
                     makePvrV3(kPvr3RGBA8888, 4, 4, 3, "", levelChain(4, 4, 32, 3).substr(0, 82)), false, {}});
    cases.push_back({"v3 width 0", makePvrV3(kPvr3RGBA8888, 0, 4, 1, "", patternBytes(64, 1)), false, {}});
    cases.push_back({"v3 width 65536", makePvrV3(kPvr3RGBA8888, 65536, 1, 1, "", patternBytes(64, 1)), false, {}});
    // 2^31 * 2^31 pixels of 4 bytes make 2^64, which wraps to 0 even in 64-bit arithmetic, so a
    // check on the product alone would let this pass.
    cases.push_back({"v3 huge sizes do not wrap",
                     makePvrV3(kPvr3RGBA8888, 0x80000000u, 0x80000000u, 1, "", patternBytes(64, 1)), false, {}});
    cases.push_back({"v3 header only", makePvrV3(kPvr3RGBA8888, 1, 1, 1, "", ""), false, {}});
    cases.push_back({"empty", "", false, {}});
    cases.push_back({"neither version", std::string(100, 'x'), false, {}});
    return cases;
}

TEST_F(CCTexturePVRRead, CraftedFilesAreRefusedOrListOnlyWholeLevels)
{
    for (const CraftedCase& c : craftedCases()) {
        // Exactly the file's bytes: AddressSanitizer catches any read past them.
        std::vector<unsigned char> file(c.file.begin(), c.file.end());
        // An empty file is passed as a null pointer with size 0, which both readers must refuse
        // without looking at the header.
        unsigned char* data = file.empty() ? nullptr : file.data();
        const bool accepted = pvr->unpackPVRv2Data(data, file.size(), kFullSupport) ||
                              pvr->unpackPVRv3Data(data, file.size(), kFullSupport);
        EXPECT_EQ(accepted, c.accepted) << c.what;
        EXPECT_EQ(levelsOf(*pvr, data), c.levels) << c.what;
        EXPECT_LE(pvr->getNumberOfMipmaps(), CC_PVRMIPMAP_MAX) << c.what;
        // The same through the fuzz target, which reads every listed byte.
        EXPECT_EQ(fuzzEnginePvrTestOneInput(file.data(), file.size()), 0) << c.what;
    }
}

TEST_F(CCTexturePVRRead, RandomBytesBehindValidHeaders)
{
    // The generator's sequence depends on its seed alone, so running with the same seed repeats
    // the same damaged files.
    std::mt19937 random(testSeed());
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 500; ++round) {
        // Odd rounds make version 2 files up to 256 x 16, even rounds version 3 files 3 pixels
        // high with mipmap counts from 0 to 18, so both ends of the accepted range are crossed.
        // The files are made without pixels, and the damage is kept inside the 52 header bytes by
        // the remainder.
        std::string file = round % 2 ? makePvrV2(1u << (round % 9), 1u << (round % 5), kPvr2RGBA8888, 4096, "")
                                     : makePvrV3(kPvr3RGB888, 1u << (round % 7), 3, round % 20, "", "");
        // Damage a few header bytes and append some pixels.
        for (int i = 0; i < 3; ++i)
            file[static_cast<size_t>(byte(random)) % 52] = static_cast<char>(byte(random));
        // At most 255 * 3 = 765 bytes, less than the 4096 the version 2 header declares before it
        // is damaged. Whether a file is accepted is left open; the entry point just has to return
        // 0 without an error in memory.
        file += patternBytes(static_cast<size_t>(byte(random)) * 3, round);
        std::vector<unsigned char> bytes(file.begin(), file.end());
        EXPECT_EQ(fuzzEnginePvrTestOneInput(bytes.data(), bytes.size()), 0);
    }
}

// ------------------------------------------------------------ loading

using CCTexturePVRFile = FileTest;

TEST_F(CCTexturePVRFile, LoadsThatFailBeforeAnyUpload)
{
    // Each fails while reading or listing: no GL call is made, and the
    // loader releases itself (LeakSanitizer would see it otherwise).
    resource("corrupt.pvr.ccz", "CCZ!garbage that does not inflate");
    resource("corrupt.pvr.gz", std::string("\x1f\x8b", 2) + "garbage");
    resource("empty.pvr", "");
    resource("nonsense.pvr", std::string(200, 'z'));
    // The file is complete in form and is refused for its pixel format, unlike the damaged ones
    // around it.
    resource("pvrtc.pvr", makePvrV2(4, 4, kPvr2PVRTC4, 8, patternBytes(8, 1)));
    // The container itself is sound and unpacks; the PVR file inside is cut, with 70 of its 84
    // bytes. The capitals in the name show that the extension is matched without regard to case.
    resource("truncated.PVR.CCZ", makeCcz(makePvrV2(4, 4, kPvr2RGBA8888, 84, patternBytes(70, 1))));
    resource("no-levels.pvr.gz", makeGzip(makePvrV2(4, 4, kPvr2RGBA8888, 0, "")));
    const char* names[] = {"missing.pvr", "missing.pvr.ccz", "missing.pvr.gz", "corrupt.pvr.ccz",
                           "corrupt.pvr.gz", "empty.pvr", "nonsense.pvr", "pvrtc.pvr", "truncated.PVR.CCZ",
                           "no-levels.pvr.gz", m_res.c_str()};
    for (const char* name : names) {
        const std::string path = m_res + name;
        // A failed load gives up the object's one reference, so the pointer is dead after the call
        // and must be neither used nor released here. create() must turn the same failure into a
        // null pointer.
        auto* pvr = new CCTexturePVR();
        EXPECT_FALSE(pvr->initWithContentsOfFile(path.c_str())) << name;
        EXPECT_EQ(CCTexturePVR::create(path.c_str()), nullptr) << name;
    }
    auto* pvr = new CCTexturePVR();
    EXPECT_FALSE(pvr->initWithContentsOfFile(nullptr));

    // Unlike the PVR reader, this object survives its failed loads: the test goes on using it,
    // checks that its fields are still zero and releases it itself.
    auto* etc = new CCTextureETC();
    resource("image.pkm", "PKM 10");
    EXPECT_FALSE(etc->initWithFile((m_res + "image.pkm").c_str()));
    EXPECT_FALSE(etc->loadTexture((m_res + "image.pkm").c_str()));
    EXPECT_EQ(etc->getName(), 0u);
    EXPECT_EQ(etc->getWidth(), 0u);
    EXPECT_EQ(etc->getHeight(), 0u);
    etc->release();
}

// ------------------------------------------------------------- fuzz seeds

TEST(CCTexturePVRFuzzCorpus, EverySeedRunsThroughTheFuzzEntryPoint)
{
    // The corpus is found from the source directory given at build time, so the test does not
    // depend on the directory it is started in.
    const std::filesystem::path corpus = std::filesystem::path(VL_SOURCE_DIR) / "fuzz/engine_pvr/corpus";
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
    int seeds = 0;
    int accepted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << entry.path();
        EXPECT_EQ(fuzzEnginePvrTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        // The reader takes a writable buffer, so it gets a copy of the seed. A new reader for each
        // file keeps one seed's result from reaching the next.
        std::vector<unsigned char> file(bytes.begin(), bytes.end());
        auto* pvr = new CCTexturePVR();
        if (pvr->unpackPVRv2Data(file.data(), file.size(), kFullSupport) ||
            pvr->unpackPVRv3Data(file.data(), file.size(), kFullSupport))
            ++accepted;
        pvr->release();
        ++seeds;
    }
    // Lower bounds, so seeds can be added without a change here. They keep the test from passing
    // on a nearly empty corpus, or with a reader that has begun to refuse valid files.
    EXPECT_GE(seeds, 20);
    EXPECT_GE(accepted, 18) << "most plain seeds are valid files";
}

} // namespace
} // namespace engine2d::test
