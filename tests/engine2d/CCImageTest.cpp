// CCImage: decoding of every source the image knows (encoded files by their
// data, WebP, raw pixels), the "@2x" rule, saving as PNG, and the refusal of
// bad input. The images are made by the tests with the same libraries.
#include "EngineFileTestSupport.h"
#include "ImageTestSupport.h"
#include "VLTestSupport.h"

#include "platform/linux/CCImageDecoder.h"
#include "textures/CCImage.h"

#include <zlib.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <random>

// The sanitizer runtime calls an installed hook for every allocation (its
// declaration lives in a header that not every compiler ships).
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                          void (*)(const volatile void*));
// Compiles in the allocation hooks below. Without it watchAllocations returns false and the size
// check of the bad-input test is left out with a printed note.
#define VL_IMAGE_TEST_WATCHES_ALLOCATIONS 1
#endif

namespace engine2d::test {
namespace {

// An image released when the test ends.
struct ImageRef {
    // The image starts with the one reference that new gives it, and the destructor gives that one
    // back. Keep this a plain local: a copy would hold the same pointer and release it a second
    // time.
    ImageRef() : image(new CCImage()) {}
    ~ImageRef() { image->release(); }
    CCImage* operator->() const { return image; }
    CCImage* image;
};

// Copies the pixels as tightly packed rows of 4 bytes per pixel. An image without pixels gives an
// empty vector, which then fails a size or content comparison instead of reading through null. The
// width is widened first so that the product is computed as size_t.
std::vector<uint8_t> pixelsOf(const CCImage* image)
{
    if (!image->getData())
        return {};
    return std::vector<uint8_t>(image->getData(), image->getData() + size_t(image->getWidth()) * image->getHeight() * 4);
}

// For encoded data only: width and height are passed as 0 because the data carries its own, and
// raw pixels would be refused with them. The const_cast is there because the method takes a
// non-const pointer.
bool decode(CCImage* image, const std::string& bytes, CCImage::EImageFormat format)
{
    return image->initWithImageData(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), format, 0, 0, 8);
}

// Two pixels, one half transparent: (200, 100, 50, 128) and (10, 20, 30, 255).
const std::vector<uint8_t> kStraight = {200, 100, 50, 128, 10, 20, 30, 255};
// The same premultiplied: each colour x 128 / 255, rounded.
const std::vector<uint8_t> kPremultiplied = {100, 50, 25, 128, 10, 20, 30, 255};

// ---------------------------------------------------------------- decoding

// Big-endian 16-bit samples.
void put16(std::vector<uint8_t>& out, unsigned value)
{
    // PNG stores the high byte of a sample first.
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

std::string rgbaPng() { return makeRgbaPng(2, 1, kStraight); }

std::string palettePngWithTransparency()
{
    // Three entries in 2-bit indices: opaque red, invisible green, blue at
    // alpha 128 (tRNS), and an entry beyond the tRNS list (opaque white).
    PngPlan plan;
    plan.width = 4;
    plan.colourType = PNG_COLOR_TYPE_PALETTE;
    plan.bitDepth = 2;
    plan.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // Shorter than the palette on purpose: the fourth entry has no alpha of its own and must come
    // out opaque.
    plan.paletteAlpha = {255, 0, 128};
    // Four 2-bit indices from the high bits down: 00, 01, 10, 11, so the pixels use the entries 0,
    // 1, 2 and 3 in order.
    plan.samples = {0b00011011};
    return makePng(plan);
}

// Takes depth 8 or 1; any other value falls into the 1-bit branch. At 1 bit the two pixels are the
// top two bits, 0 and 1, and the other six are padding.
std::string greyPng(int depth)
{
    PngPlan plan;
    plan.width = 2;
    plan.colourType = PNG_COLOR_TYPE_GRAY;
    plan.bitDepth = depth;
    if (depth == 8)
        plan.samples = {0, 200};
    else // 1 bit: black then white, padded to a byte
        plan.samples = {0b01000000};
    return makePng(plan);
}

std::string greyAlphaPng()
{
    PngPlan plan;
    plan.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    // One pixel of grey 100 at alpha 128. Premultiplied it is 100 x 128 / 255 = 50.2, hence the 50
    // in the table.
    plan.samples = {100, 128};
    return makePng(plan);
}

std::string sixteenBitPng()
{
    PngPlan plan;
    plan.width = 2;
    plan.bitDepth = 16;
    // Each sample repeats one byte, so dropping the low byte and scaling by 65535 / 255 = 257
    // agree: 0xC8C8 is 200 either way. The second pixel is (200, 100, 50, 128), which
    // premultiplies to (100, 50, 25, 128).
    for (unsigned v : {0xFFFFu, 0x8080u, 0x0000u, 0xFFFFu, 0xC8C8u, 0x6464u, 0x3232u, 0x8080u})
        put16(plan.samples, v);
    return makePng(plan);
}

// An 8 x 8 RGB pattern (every Adam7 pass has pixels) and its RGBA pixels.
std::vector<uint8_t> patternRgb()
{
    // The largest sum is 210 + 49 + 100 = 359, which the cast wraps to 103. The neighbours differ,
    // so a pixel put in the wrong place shows.
    std::vector<uint8_t> rgb;
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x)
            for (unsigned c = 0; c < 3; ++c)
                rgb.push_back(static_cast<uint8_t>(x * 30 + y * 7 + c * 50));
    return rgb;
}

// Expects whole RGB triples; a length that is not a multiple of 3 would read past the end.
std::vector<uint8_t> withOpaqueAlpha(const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return rgba;
}

std::string interlacedPng()
{
    PngPlan plan;
    plan.width = 8;
    plan.height = 8;
    plan.colourType = PNG_COLOR_TYPE_RGB;
    // The samples stay in plain row order, and the table compares them in that order, so a pass
    // stored at the wrong place is caught.
    plan.interlaced = true;
    plan.samples = patternRgb();
    return makePng(plan);
}

// A flat colour survives JPEG at full quality almost exactly.
std::string flatJpeg(int components, std::vector<uint8_t> colour)
{
    std::vector<uint8_t> samples;
    // The 16 x 16 pixels match the count of 256 that the table passes to flatPixels.
    for (int i = 0; i < 16 * 16; ++i)
        samples.insert(samples.end(), colour.begin(), colour.end());
    return makeJpeg(16, 16, components, samples);
}

std::vector<uint8_t> flatPixels(unsigned count, std::vector<uint8_t> rgba)
{
    std::vector<uint8_t> out;
    for (unsigned i = 0; i < count; ++i)
        out.insert(out.end(), rgba.begin(), rgba.end());
    return out;
}

// One source image and what CCImage must make of it. make is a plain function pointer, so a row
// can hold a function or a lambda without captures, and the bytes are built only when the test
// runs.
struct DecodeCase {
    const char* what;
    std::string (*make)();
    // The code handed to the decoder, which may disagree with what make produces; several rows do
    // this on purpose.
    CCImage::EImageFormat format;
    unsigned width, height;
    // The depth of the source, not of the decoded pixels: the 1-bit and 16-bit rows report 1 and
    // 16 although their pixels come out as 8 bits per channel.
    int bitsPerComponent;
    bool premultiplied;
    std::vector<uint8_t> pixels;
    int tolerance; // per byte, for lossy data
};

// The data decides how an image is decoded, but the type code decides about the colours: they are
// premultiplied under the PNG, TIFF and unknown codes and straight under the JPEG and WebP codes.
// The TIFF under the JPEG code expects 199 where the source has 200. That is the value after
// premultiplying and dividing back: 200 x 128 / 255 rounds to 100, and 100 x 255 / 128 = 199.2.
const DecodeCase kDecodeCases[] = {
    {"RGBA PNG, half-transparent pixel premultiplied", rgbaPng, CCImage::kFmtPng, 2, 1, 8, true, kPremultiplied, 0},
    {"RGBA PNG under the unknown code", rgbaPng, CCImage::kFmtUnKnown, 2, 1, 8, true, kPremultiplied, 0},
    {"RGBA PNG under the TIFF code: decoded by its data", rgbaPng, CCImage::kFmtTiff, 2, 1, 8, true, kPremultiplied, 0},
    {"PNG with alpha under the JPEG code: straight colours", rgbaPng, CCImage::kFmtJpg, 2, 1, 8, false, kStraight, 0},
    {"palette with tRNS", palettePngWithTransparency, CCImage::kFmtPng, 4, 1, 8, true,
     {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 128, 128, 255, 255, 255, 255}, 0},
    {"grey, 8 bits", [] { return greyPng(8); }, CCImage::kFmtPng, 2, 1, 8, true, {0, 0, 0, 255, 200, 200, 200, 255}, 0},
    {"grey, 1 bit", [] { return greyPng(1); }, CCImage::kFmtPng, 2, 1, 1, true, {0, 0, 0, 255, 255, 255, 255, 255}, 0},
    {"grey with alpha", greyAlphaPng, CCImage::kFmtPng, 1, 1, 8, true, {50, 50, 50, 128}, 0},
    {"16-bit RGBA", sixteenBitPng, CCImage::kFmtPng, 2, 1, 16, true, {255, 128, 0, 255, 100, 50, 25, 128}, 0},
    {"interlaced RGB", interlacedPng, CCImage::kFmtPng, 8, 8, 8, true, withOpaqueAlpha(patternRgb()), 0},
    {"JPEG under the JPEG code: not premultiplied", [] { return flatJpeg(3, {200, 100, 50}); }, CCImage::kFmtJpg, 16,
     16, 8, false, flatPixels(256, {200, 100, 50, 255}), 3},
    {"JPEG under the PNG code: premultiplied", [] { return flatJpeg(3, {200, 100, 50}); }, CCImage::kFmtPng, 16, 16, 8,
     true, flatPixels(256, {200, 100, 50, 255}), 3},
    {"grey JPEG", [] { return flatJpeg(1, {90}); }, CCImage::kFmtJpg, 16, 16, 8, false,
     flatPixels(256, {90, 90, 90, 255}), 2},
    // Red in inverted CMYK (no cyan, full magenta and yellow, no black).
    {"CMYK JPEG", [] { return flatJpeg(4, {255, 0, 0, 255}); }, CCImage::kFmtJpg, 16, 16, 8, false,
     flatPixels(256, {255, 0, 0, 255}), 3},
    {"TIFF with alpha", [] { return makeRgbaTiff(2, 1, kStraight); }, CCImage::kFmtTiff, 2, 1, 8, true,
     kPremultiplied, 0},
    {"TIFF with alpha under the JPEG code", [] { return makeRgbaTiff(2, 1, kStraight); }, CCImage::kFmtJpg, 2, 1, 8,
     false, {199, 100, 50, 128, 10, 20, 30, 255}, 0},
    {"WebP: straight, not premultiplied", [] { return makeWebp(2, 1, kStraight); }, CCImage::kFmtWebp, 2, 1, 8, false,
     kStraight, 0},
    {"WebP under the PNG code: the platform decoder premultiplies", [] { return makeWebp(2, 1, kStraight); },
     CCImage::kFmtPng, 2, 1, 8, true, kPremultiplied, 0},
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter;
// otherwise it would dump the bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* out)
{
    *out << c.what;
}

class CCImageDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CCImageDecode, PixelsAndFlags)
{
    const DecodeCase& c = GetParam();
    const std::string bytes = c.make();
    // Stops here so that a failed encoder in the test is not reported as a decoder fault.
    ASSERT_FALSE(bytes.empty()) << "the test could not make its image";
    ImageRef image;
    ASSERT_TRUE(decode(image.image, bytes, c.format));
    EXPECT_EQ(image->getWidth(), c.width);
    EXPECT_EQ(image->getHeight(), c.height);
    EXPECT_EQ(image->getBitsPerComponent(), c.bitsPerComponent);
    // True for all rows, including JPEG and grey sources that carry no alpha, because the pixels
    // are RGBA in each case.
    EXPECT_TRUE(image->hasAlpha());
    EXPECT_EQ(image->isPremultipliedAlpha(), c.premultiplied);
    const std::vector<uint8_t> pixels = pixelsOf(image.image);
    // The loop indexes both vectors by the same i, so unequal sizes must end the test first.
    ASSERT_EQ(pixels.size(), c.pixels.size());
    // ASSERT ends at the first wrong byte; a 16 x 16 image could otherwise report 1024 failures.
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_NEAR(pixels[i], c.pixels[i], c.tolerance) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Sources, CCImageDecode, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                             // GoogleTest does not accept spaces or punctuation in test names, so
                             // only letters and digits are kept: "grey, 8 bits" becomes
                             // "grey8bits". The names must also be unique, so two rows may not
                             // differ in punctuation alone. The cast is needed because isalnum is
                             // undefined for negative char values.
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

TEST(CCImagePremultiply, RoundsEveryProductToTheNearest)
{
    // One pixel for each pair of colour and alpha, 65536 in all. Red rises while green falls, so
    // the two channels of a pixel carry different products and a mix-up between them shows.
    std::vector<uint8_t> pixels;
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned c = 0; c < 256; ++c)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(255 - c), 0,
                                         static_cast<uint8_t>(a)});
    // The count is in pixels, not bytes.
    ccPremultiplyPixels(pixels.data(), pixels.size() / 4);
    for (unsigned a = 0, i = 0; a < 256; ++a)
        for (unsigned c = 0; c < 256; ++c, i += 4) {
            // Adding 127 before dividing rounds to the nearest: 200 x 128 = 25600, and (25600 +
            // 127) / 255 = 100. Exact halves cannot occur because 255 is odd.
            ASSERT_EQ(pixels[i], (c * a + 127) / 255) << c << " x " << a;
            ASSERT_EQ(pixels[i + 1], ((255 - c) * a + 127) / 255) << (255 - c) << " x " << a;
            // Alpha itself must not be scaled.
            ASSERT_EQ(pixels[i + 3], a);
        }
}

// The shared page image, decoded by CCImage, against libpng's simplified
// reader followed by premultiplying.
TEST(CCImageSharedData, PageImageMatchesTheSimplifiedReader)
{
    VL_REQUIRE_TESTDATA(dir, "notation-export/Unclaimed_Gift");
    const std::string bytes = readFileBytes((dir / "Unclaimed_Gift-1.png").string());
    unsigned width = 0, height = 0;
    // The reader returns straight colours, so the loop below premultiplies them with the same
    // rounding that the premultiply test demands.
    std::vector<uint8_t> expected = readPngSimplified(bytes, width, height);
    ASSERT_EQ(width, 850u);
    ASSERT_EQ(height, 1100u);
    // Alpha 255 leaves a colour unchanged and alpha 0 clears it, so only values in between
    // exercise the rounding. If the page had none, the comparison would prove little.
    bool translucent = false;
    for (size_t i = 0; i < expected.size(); i += 4) {
        const unsigned a = expected[i + 3];
        translucent = translucent || (a != 0 && a != 255);
        for (size_t c = 0; c < 3; ++c)
            expected[i + c] = static_cast<uint8_t>((expected[i + c] * a + 127) / 255);
    }
    EXPECT_TRUE(translucent) << "the page has antialiased edges, so premultiplying is tested";

    ImageRef image;
    ASSERT_TRUE(image->initWithImageFile((dir / "Unclaimed_Gift-1.png").c_str(), CCImage::kFmtPng));
    EXPECT_EQ(image->getWidth(), 850);
    EXPECT_EQ(image->getHeight(), 1100);
    EXPECT_TRUE(image->isPremultipliedAlpha());
    // Compares all 850 x 1100 x 4 = 3740000 bytes and the length, so missing pixels fail too.
    EXPECT_TRUE(pixelsOf(image.image) == expected) << "decoded bytes differ from the simplified reader's";
}

// ---------------------------------------------------------------- bad input

// Largest single allocation while watching (sanitizer builds only: the
// sanitizer's allocator calls a hook for every malloc and new).
std::atomic<bool> s_watching{false};
// Atomic because the hook runs on whichever thread allocates, and a decoder may use threads of its
// own.
std::atomic<size_t> s_largestAllocation{0};

#ifdef VL_IMAGE_TEST_WATCHES_ALLOCATIONS
// Raises the recorded peak if this block is larger. It must not allocate, since that would call
// the hook again from inside itself.
void onAllocation(const volatile void*, size_t size)
{
    if (!s_watching.load(std::memory_order_relaxed))
        return;
    size_t seen = s_largestAllocation.load(std::memory_order_relaxed);
    // A failed exchange loads the current peak into seen, so the loop ends either when this size
    // is stored or when another thread has stored one at least as large.
    while (size > seen && !s_largestAllocation.compare_exchange_weak(seen, size)) {
    }
}
// The hooks are installed as a pair; frees do not matter for the peak.
void onFree(const volatile void*) {}
#endif

// Returns whether allocations can be observed in this build. Recording itself starts only when
// s_watching is set.
bool watchAllocations()
{
#ifdef VL_IMAGE_TEST_WATCHES_ALLOCATIONS
    // A static local, so the hooks are installed once per process however often this is called.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
    return installed;
#else
    return false;
#endif
}

// Appends the lowest byte first: 42 in 2 bytes is 2A 00. bytes must be at most 4, because a larger
// count would shift a 32-bit value by 32 or more.
void putLittle(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Appends the highest byte first, the order PNG uses: 13 becomes 00 00 00 0D.
void putBig32(std::string& out, uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A PNG whose header declares width x height, followed by the image data
// of a real 2 x 1 image (a decoder that trusted the header would allocate
// for the declared size).
std::string pngDeclaring(uint32_t width, uint32_t height)
{
    const std::string real = rgbaPng();
    // The chunk type goes into the same string as the chunk data because the checksum covers both,
    // but not the length field.
    std::string ihdr = "IHDR";
    putBig32(ihdr, width);
    putBig32(ihdr, height);
    // The explicit length keeps the zero bytes, at which a plain literal would end. With the two
    // sizes this makes 4 + 4 + 5 = 13 bytes, the chunk length written below.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    // The first 8 bytes are the PNG signature.
    std::string out = real.substr(0, 8);
    putBig32(out, 13);
    out += ihdr;
    // The checksum has to be right, or a decoder could refuse the file for that and never look at
    // the declared size.
    putBig32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), ihdr.size())));
    // 33 = 8 for the signature + 4 for the length + 4 for the type + 13 of data + 4 for the
    // checksum.
    return out + real.substr(33); // the real file after its own IHDR chunk
}

// A JPEG whose frame header declares width x height.
std::string jpegDeclaring(uint16_t width, uint16_t height)
{
    std::string jpeg = flatJpeg(3, {1, 2, 3});
    // Finds the baseline frame header. After the 2-byte marker come 2 bytes of length and 1 of
    // precision, so the height starts at offset 5 and the width at 7, both high byte first.
    const size_t sof = jpeg.find("\xFF\xC0");
    if (sof == std::string::npos)
        return std::string();
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xFF);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

// A little-endian TIFF of one 8-bit grey strip declaring width x height
// with 16 bytes of data.
std::string tiffDeclaring(uint32_t width, uint32_t height)
{
    // The byte order mark, the number 42 and the offset 8, at which the directory follows
    // directly.
    std::string out = "II";
    putLittle(out, 42, 2);
    putLittle(out, 8, 4);
    // Must equal the number of entry calls below, since it is written to the file and also used
    // for the data offset.
    const uint16_t entries = 8;
    putLittle(out, entries, 2);
    // Header 8, entry count 2, 8 entries of 12 bytes and the 4-byte link to the next directory:
    // the pixel data starts at 110.
    const uint32_t dataOffset = 8 + 2 + entries * 12 + 4;
    // Writes one 12-byte directory entry with a count of 1. A 16-bit value can be written as 32
    // bits because in little-endian order its bytes still come first in the field. TIFF wants the
    // tags in ascending order, so keep the calls sorted.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        putLittle(out, tag, 2);
        putLittle(out, type, 2);
        putLittle(out, 1, 4);
        putLittle(out, value, 4);
    };
    entry(256, 4, width);       // ImageWidth
    entry(257, 4, height);      // ImageLength
    entry(258, 3, 8);           // BitsPerSample
    entry(259, 3, 1);           // no compression
    entry(262, 3, 1);           // black is zero
    entry(273, 4, dataOffset);  // StripOffsets
    // As many rows as the image has, which makes the whole image a single strip.
    entry(278, 4, height);      // RowsPerStrip
    // The same 16 bytes that are appended at the end.
    entry(279, 4, 16);          // StripByteCounts
    // A zero link ends the list of directories.
    putLittle(out, 0, 4);
    return out + std::string(16, '\x7f');
}

// Builds pairs of a description and bytes that no decoder may accept: truncated files, PNGs with
// damaged chunks, noise with and without a signature, and headers whose declared size is too large
// or not backed by data.
std::vector<std::pair<std::string, std::string>> malformedInputs()
{
    std::mt19937 random(vltest::testSeed());
    // Noise hardly compresses, which keeps the encoded files long enough for the cuts below to
    // remove real data.
    std::vector<uint8_t> noise(16 * 16 * 4);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    const std::pair<const char*, std::string> wholes[] = {
        {"PNG", makeRgbaPng(16, 16, noise)},
        {"interlaced PNG", interlacedPng()},
        {"JPEG", makeJpeg(16, 16, 4, noise)},
        {"TIFF", makeRgbaTiff(16, 16, noise, 4)},
        {"WebP", makeWebp(16, 16, noise)},
    };
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const auto& [name, bytes] : wholes) {
        // More than 64 bytes makes the cut to 40 a true truncation and leaves room for the damage:
        // at 65 bytes it would cover 21 to 44.
        EXPECT_GT(bytes.size(), 64u) << "the test could not make its " << name;
        // For PNG, 1 and 4 bytes end inside the signature and 8 just after it. The last cut loses
        // a single byte, so a decoder must also notice a missing end.
        for (size_t keep : {size_t(1), size_t(4), size_t(8), size_t(12), size_t(40), bytes.size() / 2, bytes.size() - 1})
            inputs.emplace_back(std::string(name) + " cut to " + std::to_string(keep) + " bytes", bytes.substr(0, keep));
        // Damaged in the middle: PNG chunks carry checksums, so the damage
        // is found (other formats may decode damaged data to other pixels).
        if (std::string(name).find("PNG") != std::string::npos) {
            std::string damaged = bytes;
            // XOR with a value other than zero changes each of the 24 bytes, so the damage cannot
            // happen to leave the file as it was.
            for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 24; ++i)
                damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
            inputs.emplace_back(std::string(name) + " damaged", damaged);
        }
    }
    std::string noiseBytes(1000, '\0');
    for (char& c : noiseBytes)
        c = static_cast<char>(random());
    inputs.emplace_back("random data", noiseBytes);
    // The TIFF mark is "II*" followed by a zero byte. strlen does not count that byte, so the + 1
    // takes the literal's own terminator along.
    for (const char* signature : {"\x89PNG\r\n\x1a\n", "\xFF\xD8\xFF", "II*", "MM", "RIFF\x10\0\0\0WEBP"})
        inputs.emplace_back(std::string("random data after a signature of ") + signature,
                            std::string(signature, std::strlen(signature) + (signature[0] == 'I' ? 1 : 0)) +
                                noiseBytes);
    // A side of 100000 is above the limit of 65535. The sizes of 60000 and 65000 pass that limit
    // and must fail on bytes: 60000 x 60000 x 4 is 14.4 billion.
    inputs.emplace_back("PNG declaring 100000 x 100000", pngDeclaring(100000, 100000));
    inputs.emplace_back("PNG declaring 60000 x 60000 (over 1 GiB)", pngDeclaring(60000, 60000));
    inputs.emplace_back("JPEG declaring 65000 x 65000", jpegDeclaring(65000, 65000));
    inputs.emplace_back("TIFF declaring 100000 x 100000", tiffDeclaring(100000, 100000));
    inputs.emplace_back("TIFF declaring 60000 x 60000", tiffDeclaring(60000, 60000));
    inputs.emplace_back("TIFF declaring 4 x 4 with too little data", tiffDeclaring(40, 40));
    return inputs;
}

TEST(CCImageBadInput, EveryTypeCodeGivesFalseQuietlyWithoutHugeAllocations)
{
    // Built before the watch starts, so the blocks used by the test's own encoders are not
    // recorded.
    const auto inputs = malformedInputs();
    const bool watching = watchAllocations();
    s_largestAllocation = 0;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // Switched on last, after the output captures have set themselves up.
    s_watching = true;
    int cases = 0;
    for (const auto& [what, bytes] : inputs) {
        // Relies on the type codes being consecutive from kFmtJpg to kFmtUnKnown. Raw data is left
        // out here because it has no encoding to be malformed; the loop below covers it with a
        // real size.
        for (int code = CCImage::kFmtJpg; code <= CCImage::kFmtUnKnown; ++code) {
            if (code == CCImage::kFmtRawData)
                continue;
            ImageRef image;
            EXPECT_FALSE(decode(image.image, bytes, static_cast<CCImage::EImageFormat>(code)))
                << what << " under code " << code;
            // A refused image must stay empty, so no half-decoded pixels or declared width may
            // remain.
            EXPECT_EQ(image->getData(), nullptr) << what;
            EXPECT_EQ(image->getWidth(), 0) << what;
            ++cases;
        }
    }
    // Short raw data and an empty buffer.
    std::vector<uint8_t> raw(15, 0);
    // A 2 x 2 image needs 16 bytes, so 15 is one short for raw data, and the zeros are no image
    // under the other codes. The second call offers a valid pointer with length 0.
    for (int code = CCImage::kFmtJpg; code <= CCImage::kFmtUnKnown; ++code) {
        ImageRef image;
        EXPECT_FALSE(image->initWithImageData(raw.data(), 15, static_cast<CCImage::EImageFormat>(code), 2, 2, 8));
        ImageRef empty;
        EXPECT_FALSE(empty->initWithImageData(raw.data(), 0, static_cast<CCImage::EImageFormat>(code), 2, 2, 8));
        cases += 2;
    }
    // Stopped before the captured text is collected, which allocates as well.
    s_watching = false;
    // Fetching the text also ends the capture, so failures from here on are visible again.
    const std::string printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    // Image libraries such as libtiff report errors on stderr by default, so their handlers must
    // be replaced for this to hold.
    EXPECT_EQ(printed, "") << "decoders print nothing";
    // Each input runs under five codes, and the second loop adds two cases for each of six codes,
    // which makes 12. A new type code inside the range breaks this sum and calls for an update
    // here.
    EXPECT_EQ(cases, static_cast<int>(inputs.size()) * 5 + 12);
    if (watching) {
        // 4 MiB is far above what these small inputs need and far below the gigabytes that some of
        // them declare.
        EXPECT_LT(s_largestAllocation.load(), size_t(4) << 20) << "no allocation from a declared size";
        // The watch itself sees a large block.
        s_watching = true;
        // If the hook were never called, the peak would stay 0 and the check above would pass for
        // nothing. A block of 8 MiB has to raise it.
        auto block = std::make_unique<char[]>(size_t(8) << 20);
        s_watching = false;
        EXPECT_GE(s_largestAllocation.load(), size_t(8) << 20);
    } else
        std::printf("allocation sizes not watched: this build has no sanitizer allocator hooks\n");
}

TEST(CCImageBadInput, SizeLimitsAreCheckedBeforeDecoding)
{
    // 65535 is the longest side allowed, and the limit is inclusive.
    EXPECT_TRUE(ccImageSizeAllowed(65535, 1));
    // 16384 x 16384 x 4 bytes = 1073741824. One more row adds 65536 bytes and is refused.
    EXPECT_TRUE(ccImageSizeAllowed(16384, 16384)) << "exactly 1 GiB";
    EXPECT_FALSE(ccImageSizeAllowed(16384, 16385));
    EXPECT_FALSE(ccImageSizeAllowed(65536, 1));
    EXPECT_FALSE(ccImageSizeAllowed(1, 100000));
    EXPECT_FALSE(ccImageSizeAllowed(0, 5));
    // A lowered limit applies to every format.
    ccSetImageMaxBytes(64);
    // With the limit at 64 bytes, 4 x 4 x 4 = 64 just fits and 5 x 4 x 4 = 80 does not.
    ImageRef small, large;
    EXPECT_TRUE(decode(small.image, makeRgbaPng(4, 4, flatPixels(16, {1, 2, 3, 4})), CCImage::kFmtPng));
    EXPECT_FALSE(decode(large.image, makeRgbaPng(5, 4, flatPixels(20, {1, 2, 3, 4})), CCImage::kFmtPng));
    // 0 restores the default. The limit outlives this test, so leaving it at 64 would make later
    // decodes in the same process fail.
    ccSetImageMaxBytes(0);
    EXPECT_EQ(ccImageMaxBytes(), kCCImageDefaultMaxBytes);
}

// ---------------------------------------------------------------- files

using CCImageFile = FileTest;

TEST_F(CCImageFile, DoubleResolutionRule)
{
    // The width tells which file was read: 2 for the plain one, 4 for the "@2x" one.
    const std::string twoByOne = makeRgbaPng(2, 1, kStraight);
    const std::string fourByOne = makeRgbaPng(4, 1, flatPixels(4, {1, 2, 3, 255}));
    resource("knob@2x.png", fourByOne);
    resource("both.png", twoByOne);
    resource("both@2x.png", fourByOne);
    resource("twice@2x@2x.png", fourByOne);
    resource("noext@2x", fourByOne);
    // Present so that the request for "dir@2x/knob.png" fails because of the rule and not because
    // there is no file to find.
    resource("dir@2x/knob@2x.png", fourByOne);

    // width is 0 where loads is false, since a failed load leaves the image empty.
    struct Case {
        const char* request;
        bool loads;
        unsigned width;
    } cases[] = {
        {"knob.png", true, 4},              // the missing file's "@2x" form, at its own size
        {"both.png", true, 2},              // an existing file is read as it is
        {"twice@2x.png", false, 0},         // a name holding "@2x" is not retried
        {"noext", false, 0},                // no '.': nothing to insert before
        {"dir@2x/knob.png", false, 0},      // "@2x" anywhere in the path counts
        {"missing.png", false, 0},          // neither form exists
    };
    for (const Case& c : cases) {
        // Each request is tried as a bare name and with the resource folder in front; the rule
        // must give the same answer for both.
        for (const std::string& path : {std::string(c.request), m_res + c.request}) {
            ImageRef image;
            EXPECT_EQ(image->initWithImageFile(path.c_str(), CCImage::kFmtPng), c.loads) << path;
            EXPECT_EQ(image->getWidth(), c.width) << path;
            EXPECT_EQ(image->getData() != nullptr, c.loads) << path;
        }
    }
}

TEST_F(CCImageFile, ThreadSafeLoadReadsThePathAsNamed)
{
    // Only the "@2x" form exists, so loading "knob.png" could succeed only if the rule were
    // applied.
    resource("knob@2x.png", makeRgbaPng(4, 1, flatPixels(4, {1, 2, 3, 255})));
    const std::string direct = resource("direct.png", makeRgbaPng(2, 1, kStraight));
    ImageRef found;
    // Decoding itself is the same as in the ordinary load, premultiplying under the PNG code
    // included.
    ASSERT_TRUE(found->initWithImageFileThreadSafe(direct.c_str(), CCImage::kFmtPng));
    EXPECT_EQ(pixelsOf(found.image), kPremultiplied);
    ImageRef noVariant;
    EXPECT_FALSE(noVariant->initWithImageFileThreadSafe((m_res + "knob.png").c_str(), CCImage::kFmtPng))
        << "no \"@2x\" rule";
    ImageRef none;
    EXPECT_FALSE(none->initWithImageFileThreadSafe(nullptr, CCImage::kFmtPng));
}

// The name and the type code both say JPEG while the bytes are PNG. The load succeeds by the data,
// but the code still governs the colours, so they stay straight.
TEST_F(CCImageFile, PngDataUnderAJpgNameIsDecodedByItsData)
{
    const std::string path = resource("photo.jpg", rgbaPng());
    ImageRef image;
    ASSERT_TRUE(image->initWithImageFile(path.c_str(), CCImage::kFmtJpg));
    EXPECT_FALSE(image->isPremultipliedAlpha());
    EXPECT_EQ(pixelsOf(image.image), kStraight);
}

TEST_F(CCImageFile, FileExistsForAnythingOnTheFileSystem)
{
    const std::string file = resource("file.png");
    EXPECT_TRUE(CCImage::isFileExists(file.c_str()));
    // A folder counts as existing too, so a true result does not promise a readable file.
    EXPECT_TRUE(CCImage::isFileExists(m_res.c_str()));
    EXPECT_FALSE(CCImage::isFileExists((m_res + "nothing.png").c_str()));
    EXPECT_FALSE(CCImage::isFileExists(""));
    EXPECT_FALSE(CCImage::isFileExists(nullptr));
}

// ---------------------------------------------------------------- raw data

TEST(CCImageRaw, CopiesWidthTimesHeightTimesFourBytes)
{
    ImageRef image;
    // 17 bytes for an image of 2 x 2 x 4 = 16: the trailing 99 is surplus and must not reach the
    // pixels.
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 99};
    ASSERT_TRUE(image->initWithImageData(data.data(), static_cast<int>(data.size()), CCImage::kFmtRawData, 2, 2, 8));
    EXPECT_EQ(image->getWidth(), 2);
    EXPECT_EQ(image->getHeight(), 2);
    EXPECT_EQ(image->getBitsPerComponent(), 8);
    EXPECT_TRUE(image->hasAlpha());
    EXPECT_FALSE(image->isPremultipliedAlpha()) << "raw data leaves the flag as it was";
    EXPECT_EQ(pixelsOf(image.image), std::vector<uint8_t>(data.begin(), data.begin() + 16));
    // The image holds its own copy, so the caller may change or free the buffer afterwards.
    EXPECT_NE(image->getData(), data.data()) << "the caller keeps its buffer";
}

TEST(CCImageRaw, RefusesBadSizesAndShortData)
{
    // 64 KiB is the largest length passed below, so no row claims more bytes than the buffer has.
    std::vector<uint8_t> data(64 * 1024, 0xFF);
    // Each row must be refused. In the last one 100 x 100 x 4 = 40000 bytes are needed and only
    // 1024 are offered.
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
        // A refusal leaves neither pixels nor a width behind.
        EXPECT_EQ(image->getData(), nullptr) << c.what;
        EXPECT_EQ(image->getWidth(), 0) << c.what;
    }
}

// ---------------------------------------------------------------- PNG save

// Saves go to a folder of their own inside the test's scratch folder.
class CCImageSave : public FileTest {
protected:
    // The base set-up goes first because m_out is built from its m_dir. The folder must exist
    // before a test runs, since saving into a missing folder is expected to fail.
    void SetUp() override
    {
        FileTest::SetUp();
        m_out = m_dir + "saved/";
        std::filesystem::create_directories(m_out);
    }
    // Ends with a slash, so tests append a file name directly. Nothing else is put in this folder,
    // which lets them check its whole content for leftovers.
    std::string m_out;
};

TEST_F(CCImageSave, PremultipliedPixelsAreWrittenBackStraight)
{
    ImageRef image;
    // Decoding under the PNG code premultiplies, so the image now holds 100 where the source had
    // 200.
    ASSERT_TRUE(decode(image.image, makeRgbaPng(2, 1, kStraight), CCImage::kFmtPng));
    ASSERT_TRUE(image->isPremultipliedAlpha());
    const std::string path = m_out + "out.png";
    // false keeps the alpha channel, and the writer has to divide the colours by alpha again
    // because PNG stores them straight.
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
    // The exact list also shows that no temporary file is left beside the result.
    EXPECT_EQ(listFolder(m_out), std::vector<std::string>{"out.png"});
}

TEST_F(CCImageSave, RgbFlagDropsAlphaAndKeepsStraightColours)
{
    ImageRef image;
    std::vector<uint8_t> raw = kStraight;
    // Raw data is not marked as premultiplied, so the writer must store the colours as they are;
    // dividing by alpha would brighten the first pixel.
    ASSERT_TRUE(image->initWithImageData(raw.data(), 8, CCImage::kFmtRawData, 2, 1, 8));
    const std::string path = m_out + "rgb.PNG";
    ASSERT_TRUE(image->saveToFile(path.c_str(), true)) << "the extension is compared without case";
    const std::string file = readFileBytes(path);
    EXPECT_EQ(pngColourType(file), PNG_COLOR_TYPE_RGB);
    unsigned width = 0, height = 0;
    // The file has no alpha any more, so the reader fills in 255, also for the pixel that was half
    // transparent.
    EXPECT_EQ(readPngSimplified(file, width, height),
              (std::vector<uint8_t>{200, 100, 50, 255, 10, 20, 30, 255}));
}

TEST_F(CCImageSave, RoundTripThroughTheDecoderKeepsEveryByte)
{
    // Random opaque and transparent pixels, saved straight and read back.
    std::mt19937 random(vltest::testSeed());
    // 37 x 23 x 4 = 3404 bytes. With two different odd sides, swapped dimensions or padded rows
    // would show up.
    std::vector<uint8_t> raw(37 * 23 * 4);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(random());
    ImageRef image;
    ASSERT_TRUE(image->initWithImageData(raw.data(), static_cast<int>(raw.size()), CCImage::kFmtRawData, 37, 23, 8));
    const std::string path = m_out + "random.png";
    ASSERT_TRUE(image->saveToFile(path.c_str(), false));
    ImageRef back;
    // Under the PNG code the pixels would be premultiplied, which loses data: at alpha 0 all
    // colours become 0. Only straight colours can match the input byte for byte.
    ASSERT_TRUE(back->initWithImageFile(path.c_str(), CCImage::kFmtJpg)) << "straight colours under the JPEG code";
    EXPECT_EQ(back->getWidth(), 37);
    EXPECT_EQ(back->getHeight(), 23);
    EXPECT_EQ(pixelsOf(back.image), raw);
}

TEST_F(CCImageSave, FailuresLeaveNoFile)
{
    ImageRef image;
    std::vector<uint8_t> raw = kStraight;
    // The image itself is valid, so each refusal below is due to the path.
    ASSERT_TRUE(image->initWithImageData(raw.data(), 8, CCImage::kFmtRawData, 2, 1, 8));
    // A folder that does not exist, extensions other than PNG, a name without a dot, a dot that
    // belongs to a folder, and ".png" that is not at the end.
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
    // Checks the whole folder, since looking for the requested path alone would miss a file
    // written under a temporary name.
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
