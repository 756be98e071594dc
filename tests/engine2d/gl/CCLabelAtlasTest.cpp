// Label atlases on the headless GL context: the cell table of the quads,
// content sizes, growth, description files (good, missing keys, bad sizes,
// the content scale factor), a drawn digit sheet, and the director's
// statistics labels on the built-in glyph strip.
#include "gl/SpriteTestSupport.h"

#include "CCStatsImage.h"
#include "label_nodes/CCLabelAtlas.h"
#include "platform/CCTime.h"
#include "platform/linux/CCImageDecoder.h"
#include "textures/CCImage.h"
#include "textures/CCTextureAtlas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// A digit sheet of 10 x 4 cells of 16 x 16 pixels; cell k is filled with
// an opaque colour of its own.
constexpr int kCell = 16;
// Ten columns and four rows of 16-pixel cells, so one cell is 0.1 of the sheet wide and 0.25 high
// in texture coordinates.
constexpr int kSheetWide = 160;
constexpr int kSheetHigh = 64;

// Red tells the column and green the row, so each cell of the sheet differs from the others. Cell
// 12 is (70, 205, 84). Blue wraps from cell 37 on, where 259 becomes 3, which does no harm since
// red and green already identify the cell.
GLPixel cellColor(int k)
{
    return GLPixel{static_cast<std::uint8_t>(20 * (k % 10) + 30), static_cast<std::uint8_t>(255 - 50 * (k / 10)),
                   static_cast<std::uint8_t>(7 * k), 255};
}

// Row 0 is the top of the image. Pixel (20, 18) falls in row 1, column 1, so it gets the colour of
// cell 11.
std::string digitSheetPng()
{
    std::vector<unsigned char> pixels(kSheetWide * kSheetHigh * 4);
    for (int y = 0; y < kSheetHigh; ++y)
        for (int x = 0; x < kSheetWide; ++x) {
            const GLPixel c = cellColor((y / kCell) * 10 + x / kCell);
            unsigned char* p = &pixels[(static_cast<size_t>(y) * kSheetWide + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    std::string png;
    // An EXPECT and not an ASSERT, because the fatal form returns without a value and so only
    // compiles in functions returning void.
    EXPECT_TRUE(ccEncodePng(pixels.data(), kSheetWide, kSheetHigh, false, false, png));
    return png;
}

// The body must be made of complete key and value pairs, as entry() builds them. Nothing is
// escaped, so keys and values must not contain characters special to XML.
std::string description(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

// The value goes in as the text given, which lets the tests write numbers that are not usable,
// such as "-16".
std::string entry(const char* key, const std::string& value, bool isString = false)
{
    const char* kind = isString ? "string" : "integer";
    return std::string("<key>") + key + "</key><" + kind + ">" + value + "</" + kind + ">\n";
}

class CCLabelAtlasTest : public SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        if (HasFatalFailure())
            return;
        director->setProjection(kCCDirectorProjection2D);
        // Written before every test because the descriptions made by fnt() name this image in
        // their textureFilename entry.
        sheet = resource("digits.png", digitSheetPng());
    }
    void TearDown() override
    {
        // DescriptionFiles raises the factor to 2, so it is put back while the director still
        // exists. The pointer is null if the set-up failed early.
        if (director)
            director->setContentScaleFactor(1.f);
        SpriteGLTest::TearDown();
    }

    std::string fnt(const std::string& name, const std::string& width = "16", bool skipFirstChar = false)
    {
        // The width is passed as text so that a test can choose a bad one; leaving out firstChar
        // gives a description with a missing key.
        std::string body = entry("version", "1") + entry("textureFilename", "digits.png", true) +
                           entry("itemWidth", width) + entry("itemHeight", "16");
        if (!skipFirstChar)
            body += entry("firstChar", "48");
        return resource(name, description(body));
    }

    std::string sheet;
};

TEST_F(CCLabelAtlasTest, QuadsFollowTheCellTable)
{
    CCLabelAtlas* label = CCLabelAtlas::create("12", sheet.c_str(), kCell, kCell, '0');
    ASSERT_NE(label, nullptr);
    // 160 / 16 columns and 64 / 16 rows.
    EXPECT_EQ(label->getItemsPerRow(), 10u);
    EXPECT_EQ(label->getItemsPerColumn(), 4u);
    EXPECT_STREQ(label->getString(), "12");

    // Here index picks the quad within the label, and left and top are the texture coordinates of
    // its cell. A character's cell is its code minus 48: '9' is cell 9, so u = 0.9.
    struct Case {
        const char* text;
        unsigned index;
        float left, top;
    } cases[] = {
        {"12", 0, 0.1f, 0.f},
        {"12", 1, 0.2f, 0.f},
        {"0", 0, 0.f, 0.f},
        {"9", 0, 0.9f, 0.f},
        {":", 0, 0.f, 0.25f},   // cell 10: the second row
        {"Z", 0, 0.2f, 1.0f},   // cell 42: column 2, row 4 (below the sheet)
        {".", 0, 0.4f, 6.25f},  // 46 - 48 wraps to cell 254: column 4, row 25
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        label->setString(c.text);
        // Fetched again in each round, after the text is set, because an atlas that grows can move
        // its quads.
        const ccV3F_C4B_T2F_Quad& q = label->getTextureAtlas()->getQuads()[c.index];
        EXPECT_FLOAT_EQ(q.tl.texCoords.u, c.left);
        EXPECT_FLOAT_EQ(q.tl.texCoords.v, c.top);
        EXPECT_FLOAT_EQ(q.br.texCoords.u, c.left + 0.1f);
        // In texture coordinates v grows downwards from the top of the sheet, while vertex y grows
        // upwards, so the bottom-right corner has the larger v but y = 0.
        EXPECT_FLOAT_EQ(q.br.texCoords.v, c.top + 0.25f);
        EXPECT_FLOAT_EQ(q.bl.vertices.x, c.index * 16.f);
        EXPECT_FLOAT_EQ(q.tr.vertices.x, (c.index + 1) * 16.f);
        EXPECT_FLOAT_EQ(q.tr.vertices.y, 16.f);
        EXPECT_FLOAT_EQ(q.bl.vertices.y, 0.f);
    }

    // Longer than the two characters the label was created with, so the atlas has to grow.
    label->setString("12345");
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 5u);
    EXPECT_EQ(label->getQuadsToDraw(), 5u);
    EXPECT_FLOAT_EQ(label->getContentSize().width, 80.f);
    label->setString("9");
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 5u) << "the total never shrinks";
    // Since the total stays at 5, this count is what keeps quads left over from the longer text
    // off the screen.
    EXPECT_EQ(label->getQuadsToDraw(), 1u);
    EXPECT_FLOAT_EQ(label->getContentSize().width, 16.f);

    label->setString("");
    EXPECT_EQ(label->getQuadsToDraw(), 0u);
    EXPECT_FLOAT_EQ(label->getContentSize().width, 0.f);
    // An empty text has no width but keeps the height of one cell.
    EXPECT_FLOAT_EQ(label->getContentSize().height, 16.f);
    // A null text is taken as an empty one.
    label->setString(nullptr);
    EXPECT_STREQ(label->getString(), "");
    drawNode(label);
    EXPECT_EQ(gl->pixel(4, 4), (GLPixel{0, 0, 0, 255})) << "an empty label draws nothing";
}

TEST_F(CCLabelAtlasTest, DrawsTheCellsOfItsText)
{
    CCLabelAtlas* label = CCLabelAtlas::create("390", sheet.c_str(), kCell, kCell, '0');
    ASSERT_NE(label, nullptr);
    drawNode(label);
    // The cells expected for "390". They are out of order on purpose of the check: a label that
    // drew cells by position and not by character would fail. Each sample is 8 pixels into its
    // glyph, well away from the borders.
    const int cells[] = {3, 9, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(nearRgb(gl->pixel(i * 16 + 8, 8), cellColor(cells[i]), 1)) << testing::PrintToString(gl->pixel(i * 16 + 8, 8));
    }
    EXPECT_EQ(gl->pixel(3 * 16 + 8, 8), (GLPixel{0, 0, 0, 255}));

    // Text of the second row.
    label->setString(";<");
    // ';' is 59 and '<' is 60, so with 48 as the first character they are cells 11 and 12. Pixel
    // 40, read below, showed the third glyph of the earlier text.
    drawNode(label);
    EXPECT_TRUE(nearRgb(gl->pixel(8, 8), cellColor(11), 1));
    EXPECT_TRUE(nearRgb(gl->pixel(24, 8), cellColor(12), 1));
    EXPECT_EQ(gl->pixel(40, 8), (GLPixel{0, 0, 0, 255})) << "the shorter text hides the rest";
}

TEST_F(CCLabelAtlasTest, DescriptionFiles)
{
    CCLabelAtlas* label = CCLabelAtlas::createWithFntFile("42", fnt("digits.plist").c_str());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getItemWidth(), 16u);
    EXPECT_EQ(label->getItemHeight(), 16u);
    EXPECT_EQ(label->getStartChar(), 48u);
    // By name through the search paths too.
    fnt("named.plist");
    EXPECT_NE(CCLabelAtlas::createWithFntFile("1", "named.plist"), nullptr);

    // Each case writes a file under a name of its own, since all of them exist before the loop
    // reads the first. A width of 161 is one pixel more than the sheet has, so not even one cell
    // fits in a row.
    struct Bad {
        const char* what;
        std::string path;
    } bad[] = {
        {"missing file", m_res + "none.plist"},
        {"no firstChar", fnt("nofirst.plist", "16", true)},
        {"width 0", fnt("zero.plist", "0")},
        {"width -16", fnt("negative.plist", "-16")},
        {"cells wider than the image", fnt("wide.plist", "161")},
        {"not a property list", resource("junk.plist", "not a plist")},
        {"missing image", resource("noimage.plist", description(entry("version", "1") +
                                                                entry("textureFilename", "none.png", true) +
                                                                entry("itemWidth", "16") + entry("itemHeight", "16") +
                                                                entry("firstChar", "48")))},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(CCLabelAtlas::createWithFntFile("1", b.path.c_str()), nullptr);
    }
    // Creation without a description refuses the same kinds of size: zero, and a height of 65 on
    // an image 64 high.
    EXPECT_EQ(CCLabelAtlas::create("1", sheet.c_str(), 0, 16, '0'), nullptr);
    EXPECT_EQ(CCLabelAtlas::create("1", sheet.c_str(), 16, 65, '0'), nullptr) << "taller than the image";
    EXPECT_EQ(CCLabelAtlas::create("1", nullptr, 16, 16, '0'), nullptr);

    // Item width 24 under a content scale factor of 2 gives 12 points.
    director->setContentScaleFactor(2.f);
    label = CCLabelAtlas::createWithFntFile("1", fnt("scaled.plist", "24").c_str());
    ASSERT_NE(label, nullptr);
    // The description counts pixels and the label points: 24 / 2 = 12 wide and 16 / 2 = 8 high.
    EXPECT_EQ(label->getItemWidth(), 12u);
    EXPECT_EQ(label->getItemHeight(), 8u);
}

// The director's statistics on a 480 x 320 window (design height 320, so the
// labels stand 32 pixels high) with a manual clock at 60 frames a second.
class DirectorStatsTest : public BasicFileTest<GLTest> {
protected:
    static constexpr int kWide = 480;
    static constexpr int kHigh = 320;

    void SetUp() override
    {
        BasicFileTest<GLTest>::SetUp();
        if (HasFatalFailure())
            return;
        // The manual clock is in place before the director is asked for, so the times it measures
        // start from s_now and not from the real clock.
        s_now = {1'800'000'000, 0};
        CCTime::setClock(&manualClock);
        gl->resize(kWide, kHigh);
        gl->beginFrame();
        director = static_cast<CCDisplayLinkDirector*>(CCDirector::sharedDirector());
        director->setDisplayStats(true);
        director->setOpenGLView(new TestGLView(kWide, kHigh));
        ASSERT_GT(CCConfiguration::sharedConfiguration()->getMaxTextureSize(), 0);
    }
    void TearDown() override
    {
        // end() only requests the shutdown, and the following mainLoop() carries it out. The real
        // clock returns after that, so the director never sees time jump between the two clocks.
        if (director) {
            director->end();
            director->mainLoop();
        }
        CCTime::setClock(nullptr);
        BasicFileTest<GLTest>::TearDown();
    }

    static int manualClock(cc_timeval* tp)
    {
        *tp = s_now;
        return 0;
    }
    // One frame 1/60 s after the last.
    void frame()
    {
        // 1/60 s is 16666.67 microseconds, rounded up here; the rate of about 59.999 still prints
        // as 60.0. A step is far below one second, so carrying at most one second is enough.
        s_now.tv_usec += 16667;
        if (s_now.tv_usec >= 1'000'000) {
            s_now.tv_usec -= 1'000'000;
            ++s_now.tv_sec;
        }
        director->drawScene();
        glFinish();
    }
    // Lit pixels (red above 128) in the rectangle.
    int lit(int x0, int y0, int w, int h)
    {
        // Each comparison adds 0 or 1, so the sum is the number of lit pixels.
        int count = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                count += gl->pixel(x, y).r > 128;
        return count;
    }

    // Static because the clock is set as a plain function pointer, which has no fixture object to
    // read from.
    static inline cc_timeval s_now{};
    CCDisplayLinkDirector* director = nullptr;
};

TEST_F(DirectorStatsTest, FramesPerSecondReadSixtyAndTheLabelsShowDigits)
{
    unsigned char* data = nullptr;
    unsigned int length = 0;
    CCDirector::getFPSImageData(&data, &length);
    ASSERT_NE(data, nullptr);
    CCImage* strip = new CCImage();
    ASSERT_TRUE(strip->initWithImageData(data, static_cast<int>(length)));
    EXPECT_EQ(strip->getWidth(), 256);
    EXPECT_EQ(strip->getHeight(), 32);
    // Row 31 is the last of the 32, and alpha is the fourth byte of a pixel, hence the 3 added to
    // the offset.
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(strip->getData()[(31 * 256 + x) * 4 + 3], 0) << "the bottom row is transparent, x " << x;
    strip->release();

    // Forty frames are about 0.67 s on the manual clock, since time moves on only inside frame().
    for (int i = 0; i < 40; ++i)
        frame();
    EXPECT_NEAR(director->getFrameRate(), 60.f, 0.05f);

    // Run on to just past the next update, then read the picture.
    int frames = 0;
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->textureForKey("cc_fps_images");
    ASSERT_NE(texture, nullptr);
    while (frames++ < 40)
        frame();
    ASSERT_NE(director->getFPSLabel(), nullptr);
    EXPECT_STREQ(director->getFPSLabel()->getString(), "60.0");
    EXPECT_STREQ(director->getDrawsLabel()->getString(), "   0");
    // Checked by length only: the seconds per frame are a short measured figure, while the other
    // two labels have a text known in advance.
    EXPECT_EQ(std::string(director->getSPFLabel()->getString()).size(), 5u);

    // The labels stand 17 pixels apart, glyphs in the lowest 16 rows of each.
    // Frames per second at the bottom left: "60.0".
    const int fps0 = lit(0, 0, 12, 17), fps1 = lit(12, 0, 12, 17), dot = lit(24, 0, 12, 17),
              fps3 = lit(36, 0, 12, 17);
    // The thresholds tell glyphs apart roughly: a digit lights more than 40 of the 12 x 17 = 204
    // pixels, the dot fewer than 10.
    EXPECT_GT(fps0, 40) << "a digit";
    EXPECT_GT(fps1, 40);
    EXPECT_GT(fps3, 40);
    EXPECT_GT(dot, 0);
    EXPECT_LT(dot, 10) << "the dot is small";
    EXPECT_EQ(lit(48, 0, 12, 17), 0) << "four characters only";
    // '6' has its middle stroke, '0' not; both have their left stroke.
    EXPECT_GT(gl->pixel(5, 9).r, 128);
    // Each character is 12 wide, so 12 + 5 is the same column of the second glyph as 5 is of the
    // first, and row 9 crosses the middle stroke.
    EXPECT_LT(gl->pixel(12 + 5, 9).r, 128);
    EXPECT_GT(gl->pixel(12 + 2, 6).r, 128);

    // The draw-call count "   0" at y 34: the three spaces show nothing.
    EXPECT_EQ(lit(0, 34, 36, 32), 0) << "no smear where the text has spaces";
    // The fourth character starts at 3 * 12 = 36. Finding the 0 there shows that the label was
    // drawn and that the empty area to its left really comes from the spaces.
    EXPECT_GT(lit(36, 34, 12, 17), 40);
    // Seconds per frame at y 17: five characters.
    EXPECT_GT(lit(0, 17, 12, 17), 40);
    EXPECT_GT(lit(48, 17, 12, 17), 40);
}

} // namespace
} // namespace engine2d::test
