// CCImage::initWithString: line breaking (checked with a fixed-advance
// measurer), the bitmap size, the placement of the text for the nine
// alignment codes, the font families and the refusals.
#include "EngineTestSupport.h"

#include "platform/linux/CCTextRenderer.h"
#include "textures/CCImage.h"

#include <cmath>
#include <string>
#include <vector>

// fontconfig keeps its configuration and the patterns its font caches hold
// as offsets rather than pointers, and Pango's font-loading thread keeps its
// own matches: the leak checker cannot see that those are still reachable.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace engine2d::test {
namespace {

// ---------------------------------------------------------------- breaking

// Every character (code point) is `advance` pixels wide.
CCImage::LineWidthFunction fixedAdvance(float advance)
{
    return [advance](const std::string& line) {
        float width = 0.0f;
        for (unsigned char c : line)
            if ((c & 0xC0) != 0x80)
                width += advance;
        return width;
    };
}

struct BreakCase {
    const char* what;
    const char* text;
    int box;
    float advance;
    const char* expected;
};

const BreakCase kBreakCases[] = {
    {"fits: unchanged", "short", 100, 10, "short"},
    {"box 0: no breaking", "the quick brown fox jumps over", 0, 10, "the quick brown fox jumps over"},
    {"negative box: no breaking", "the quick brown fox jumps over", -40, 10, "the quick brown fox jumps over"},
    // The eleventh character overflows; the break goes in front of the
    // last space seen, which begins the next line.
    {"spaces", "the quick brown fox jumps over", 100, 10, "the quick\r\n brown fox\r\n jumps\r\n over"},
    {"a word wider than the box is cut where it overflows", "abcdefghijklmnopqrstuvwxy", 100, 10,
     "abcdefghij\r\nklmnopqrst\r\nuvwxy"},
    {"each line breaks at its own break characters", "one,two.three-four", 60, 10,
     "one\r\n,two\r\n.three\r\n-four"},
    {"every break character counts", "ab!cd?ef=gh", 40, 10, "ab\r\n!cd\r\n?ef\r\n=gh"},
    {"a break character at the very start is no break position", " abcdefghijk", 100, 10,
     " abcdefghi\r\njk"},
    {"no break before the first character", "ab", 5, 10, "a\r\nb"},
    {"the text's own line breaks start new lines", "abc\nabcdefghijkl", 100, 10, "abc\nabcdefghij\r\nkl"},
    {"multi-byte characters are never split", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 50, 10,
     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\r\n\xC3\xA9"},
    // 11 x 9.1 = 100.1: wider than the box as a whole, but each line's
    // width truncated to whole pixels (100) still fits.
    {"widths are truncated to whole pixels", "abcdefghijk", 100, 9.1f, "abcdefghijk"},
};

TEST(CCImageTextBreaking, FollowsTheBreakRule)
{
    for (const BreakCase& c : kBreakCases)
        EXPECT_EQ(CCImage::breakLines(c.text, c.box, fixedAdvance(c.advance)), c.expected) << c.what;
}

// ---------------------------------------------------------------- rendering

std::vector<uint8_t> pixelsOf(const CCImage* image)
{
    if (!image->getData())
        return {};
    return std::vector<uint8_t>(image->getData(), image->getData() + size_t(image->getWidth()) * image->getHeight() * 4);
}

// The smallest rectangle holding every pixel with any coverage.
struct Coverage {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

Coverage coverageOf(const CCImage* image)
{
    Coverage box;
    const unsigned char* p = image->getData();
    for (int y = 0; y < image->getHeight(); ++y)
        for (int x = 0; x < image->getWidth(); ++x, p += 4)
            if (p[3] != 0) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

struct TextImage {
    explicit TextImage(const char* text, int width = 0, int height = 0, int align = CCImage::kAlignTopLeft,
                       const char* font = "Arial", int size = 24)
        : image(new CCImage())
    {
        ok = image->initWithString(text, width, height, static_cast<CCImage::ETextAlign>(align), font, size);
    }
    ~TextImage() { image->release(); }
    CCImage* image;
    bool ok = false;
};

// The size the renderer measures for a text in Arial's stand-in.
void measure(const char* text, int size, float& width, float& height)
{
    CCTextRenderer renderer;
    ASSERT_TRUE(renderer.setFont(CCTextRenderer::resolveFamily("Arial"), static_cast<float>(size)));
    ASSERT_TRUE(renderer.measure(text, width, height));
}

TEST(CCImageText, ZeroBoxGivesABitmapOfTheMeasuredSize)
{
    float w = 0, h = 0;
    measure("Hello, world", 24, w, h);
    ASSERT_GT(w, 50.0f);
    ASSERT_GT(h, 20.0f);
    TextImage text("Hello, world");
    ASSERT_TRUE(text.ok);
    EXPECT_EQ(text.image->getWidth(), static_cast<int>(w));
    EXPECT_EQ(text.image->getHeight(), static_cast<int>(h));
    EXPECT_EQ(text.image->getBitsPerComponent(), 8);
    EXPECT_TRUE(text.image->hasAlpha());
    EXPECT_TRUE(text.image->isPremultipliedAlpha());

    // White, premultiplied, antialiased: every colour byte equals alpha, and
    // edges hold partial coverage.
    const std::vector<uint8_t> pixels = pixelsOf(text.image);
    int solid = 0, partial = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i], pixels[i + 3]);
        ASSERT_EQ(pixels[i + 1], pixels[i + 3]);
        ASSERT_EQ(pixels[i + 2], pixels[i + 3]);
        solid += pixels[i + 3] == 255;
        partial += pixels[i + 3] > 0 && pixels[i + 3] < 255;
    }
    EXPECT_GT(solid, 50);
    EXPECT_GT(partial, 50);
}

TEST(CCImageText, NineAlignmentsPlaceTheTextBlockInTheBox)
{
    const int boxWidth = 300, boxHeight = 120;
    float w = 0, h = 0;
    measure("Hg", 24, w, h);
    TextImage reference("Hg", boxWidth, boxHeight, 0x11);
    ASSERT_TRUE(reference.ok);
    const Coverage origin = coverageOf(reference.image);
    ASSERT_FALSE(origin.empty());
    EXPECT_LT(origin.left, 4) << "top left: against the left edge";
    EXPECT_LT(origin.top, static_cast<int>(h)) << "top left: in the first line's height";

    struct Case {
        int code;
        float dx, dy; // the block's offset from the top-left placement
    } cases[] = {
        {0x11, 0, 0},
        {0x13, (boxWidth - w) / 2, 0},
        {0x12, boxWidth - w, 0},
        {0x31, 0, (boxHeight - h) / 2},
        {0x33, (boxWidth - w) / 2, (boxHeight - h) / 2},
        {0x32, boxWidth - w, (boxHeight - h) / 2},
        {0x21, 0, boxHeight - h},
        {0x23, (boxWidth - w) / 2, boxHeight - h},
        {0x22, boxWidth - w, boxHeight - h},
        {0x00, 0, (boxHeight - h) / 2}, // other values: left, vertical centre
        {0x44, 0, (boxHeight - h) / 2},
    };
    for (const Case& c : cases) {
        TextImage text("Hg", boxWidth, boxHeight, c.code);
        ASSERT_TRUE(text.ok) << std::hex << c.code;
        EXPECT_EQ(text.image->getWidth(), boxWidth);
        EXPECT_EQ(text.image->getHeight(), boxHeight);
        const Coverage box = coverageOf(text.image);
        EXPECT_NEAR(box.left - origin.left, c.dx, 1.0) << "code 0x" << std::hex << c.code;
        EXPECT_NEAR(box.top - origin.top, c.dy, 1.0) << "code 0x" << std::hex << c.code;
        // Fractional offsets may widen the antialiased edge by a pixel.
        EXPECT_NEAR(box.right - box.left, origin.right - origin.left, 1) << "code 0x" << std::hex << c.code;
    }
}

TEST(CCImageText, LinesAreAlignedWithinTheBlock)
{
    // A short line under a long one: left, centred or right within the
    // long line's width.
    const char* text = "WWWWWWWW\ni";
    TextImage left(text, 0, 0, 0x11), centre(text, 0, 0, 0x13), right(text, 0, 0, 0x12);
    ASSERT_TRUE(left.ok && centre.ok && right.ok);
    const int width = left.image->getWidth();
    auto secondLine = [](const CCImage* image) {
        // Coverage of the lower half only.
        Coverage box;
        const int half = image->getHeight() / 2;
        for (int y = half + 2; y < image->getHeight(); ++y)
            for (int x = 0; x < image->getWidth(); ++x)
                if (image->getData()[(size_t(y) * image->getWidth() + x) * 4 + 3]) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                }
        return box;
    };
    EXPECT_LT(secondLine(left.image).left, width / 10);
    EXPECT_NEAR((secondLine(centre.image).left + secondLine(centre.image).right) / 2.0, width / 2.0, 3.0);
    EXPECT_GT(secondLine(right.image).right, width - width / 10);
}

TEST(CCImageText, TextTallerThanItsBoxStartsAtTheTop)
{
    float w = 0, h = 0;
    measure("Tall", 24, w, h);
    TextImage top("Tall", 200, 10, 0x11), bottom("Tall", 200, 10, 0x21), centre("Tall", 200, 10, 0x31);
    ASSERT_TRUE(top.ok && bottom.ok && centre.ok);
    EXPECT_EQ(top.image->getHeight(), static_cast<int>(h));
    EXPECT_EQ(top.image->getWidth(), 200);
    EXPECT_EQ(pixelsOf(bottom.image), pixelsOf(top.image));
    EXPECT_EQ(pixelsOf(centre.image), pixelsOf(top.image));
}

TEST(CCImageText, BoxSidesOfZeroOrLessTakeTheTextsSize)
{
    float w = 0, h = 0;
    measure("one two three four", 24, w, h);
    struct Case {
        int width, height;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {0, 0, static_cast<int>(w), static_cast<int>(h)},
        {-50, 0, static_cast<int>(w), static_cast<int>(h)},     // no breaking, the text's own width
        {-50, -8, static_cast<int>(w), static_cast<int>(h)},
        {0, 100, static_cast<int>(w), 100},                     // the height alone is kept
        {400, 0, 400, static_cast<int>(h)},
    };
    for (const Case& c : cases) {
        TextImage text("one two three four", c.width, c.height);
        ASSERT_TRUE(text.ok) << c.width << " x " << c.height;
        EXPECT_EQ(text.image->getWidth(), c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(text.image->getHeight(), c.expectedHeight) << c.width << " x " << c.height;
    }
}

TEST(CCImageText, NarrowBoxWrapsIntoMoreLines)
{
    float w = 0, h = 0;
    measure("one two three four", 24, w, h);
    TextImage text("one two three four", 80);
    ASSERT_TRUE(text.ok);
    EXPECT_EQ(text.image->getWidth(), 80);
    EXPECT_GE(text.image->getHeight(), static_cast<int>(3 * h)) << "three lines at least";
    const Coverage box = coverageOf(text.image);
    EXPECT_LT(box.right, 80);
}

TEST(CCImageText, FamiliesResolveToTheInstalledStandIns)
{
    EXPECT_EQ(CCTextRenderer::resolveFamily("Helvetica"), "Liberation Sans");
    EXPECT_EQ(CCTextRenderer::resolveFamily("Arial"), "Liberation Sans");
    EXPECT_EQ(CCTextRenderer::resolveFamily("Chalkduster"), "Comic Neue");
    EXPECT_EQ(CCTextRenderer::resolveFamily("chalkduster"), "Comic Neue");
    EXPECT_EQ(CCTextRenderer::resolveFamily("Comic Neue"), "Comic Neue");
    EXPECT_EQ(CCTextRenderer::resolveFamily("liberation sans"), "Liberation Sans");
    EXPECT_EQ(CCTextRenderer::resolveFamily("No Such Family 4711"), "");
    EXPECT_EQ(CCTextRenderer::resolveFamily(""), "");
    // With the URW base fonts (a test package) fontconfig alone answers
    // Nimbus Sans for Helvetica: the stand-ins above hold all the same.
    EXPECT_EQ(CCTextRenderer::resolveFamily("Nimbus Sans"), "Nimbus Sans")
        << "the URW base fonts are installed (deps/apt/engine2d-images.txt)";
}

TEST(CCImageText, UnknownFamilyRendersInTheArialStandIn)
{
    TextImage arial("Gift 1", 0, 0, 0x11, "Arial");
    TextImage unknown("Gift 1", 0, 0, 0x11, "No Such Family 4711");
    TextImage none("Gift 1", 0, 0, 0x11, nullptr);
    TextImage chalk("Gift 1", 0, 0, 0x11, "Chalkduster");
    ASSERT_TRUE(arial.ok && unknown.ok && none.ok && chalk.ok);
    EXPECT_EQ(pixelsOf(unknown.image), pixelsOf(arial.image));
    EXPECT_EQ(pixelsOf(none.image), pixelsOf(arial.image));
    EXPECT_NE(pixelsOf(chalk.image), pixelsOf(arial.image)) << "Chalkduster is drawn in another face";
}

TEST(CCImageText, RefusalsLeaveNoPixels)
{
    struct Case {
        const char* what;
        const char* text;
        int size;
    } cases[] = {
        {"no text", nullptr, 24},
        {"empty text", "", 24},
        {"only a line break: no width", "\n", 24},
        {"not UTF-8", "\xFF\xFE text", 24},
        {"size 0", "text", 0},
        {"negative size", "text", -3},
        {"size beyond the limit", "text", 5000},
    };
    for (const Case& c : cases) {
        TextImage text(c.text, 0, 0, 0x11, "Arial", c.size);
        EXPECT_FALSE(text.ok) << c.what;
        EXPECT_EQ(text.image->getData(), nullptr) << c.what;
        EXPECT_EQ(text.image->getWidth(), 0) << c.what;
    }
    // A box larger than an image may be.
    TextImage huge("text", 70000, 10);
    EXPECT_FALSE(huge.ok);
    EXPECT_EQ(huge.image->getData(), nullptr);
}

} // namespace
} // namespace engine2d::test
