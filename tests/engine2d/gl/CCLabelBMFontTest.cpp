// Bitmap fonts on the headless GL context: the descriptor parser (a table of
// edge cases and a malformed table), the configuration cache, and the
// label's layout on a font the test makes (descriptor and page image).
#include "gl/SpriteTestSupport.h"

#include "label_nodes/CCLabelBMFont.h"
#include "layers_scenes/CCLayer.h"
#include "platform/linux/CCImageDecoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace engine2d::test {
namespace {

// The page is solid opaque white and as large as the scaleW and scaleH that fontText declares, so
// a glyph cut from anywhere on it draws as a plain white box. That lets the drawing test read
// single pixels without knowing any letter shapes. EXPECT is used because a fatal ASSERT cannot
// compile in a function that returns a value.
std::string pagePng()
{
    std::vector<unsigned char> pixels(128 * 128 * 4, 255);
    std::string png;
    EXPECT_TRUE(ccEncodePng(pixels.data(), 128, 128, false, false, png));
    return png;
}

// Builds one char line, with the height of 10 and yoffset of 2 shared by all the test glyphs. With
// a line height of 20 each box therefore runs from y 8 to y 18 above the bottom of its line. The
// final line feed matters, since the callers join the lines without adding a separator.
std::string charLine(int id, int x, int width, int xadvance, int xoffset = 0)
{
    return "char id=" + std::to_string(id) + " x=" + std::to_string(x) + " y=0 width=" + std::to_string(width) +
           " height=10 xoffset=" + std::to_string(xoffset) + " yoffset=2 xadvance=" + std::to_string(xadvance) +
           " page=0 chnl=15\n";
}

// Line height 20; 'a'-'f' 8 wide advancing 10; 'k' 8 wide advancing 6;
// 'W' 40 wide advancing 40; ' ' advancing 10; kerning a-b -2.
std::string fontText()
{
    // The count of 9 covers six letters, 'k', 'W' and the space. The page is named without a
    // directory and is looked up beside the descriptor, so SetUp writes both files to the same
    // place.
    std::string text = "info face=\"Test\" size=20 padding=0,0,0,0\ncommon lineHeight=20 base=16 scaleW=128 "
                       "scaleH=128 pages=1\npage id=0 file=\"page.png\"\nchars count=9\n";
    // The letters sit 10 apart on the page from x 0 to 50, each 8 wide, so their rectangles do not
    // overlap each other or the later ones at 60, 70 and 120.
    for (int c = 'a'; c <= 'f'; ++c)
        text += charLine(c, (c - 'a') * 10, 8, 10);
    text += charLine('k', 60, 8, 6);
    text += charLine('W', 70, 40, 40);
    text += charLine(' ', 120, 0, 10);
    // 97 and 98 are the codes of 'a' and 'b'. This is the only pair, so in every expected width
    // below only a 'b' that comes after an 'a' moves.
    text += "kernings count=1\nkerning first=97 second=98 amount=-2\n";
    return text;
}

// Puts a page image and its descriptor on disk for each test. Tests of the parser alone go through
// parse() and skip files and cache; tests of labels load the descriptor by the path kept in font.
class CCLabelBMFontTest : public SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        // A fatal failure inside the base SetUp only leaves that function, so it has to be checked
        // here before anything that relies on the base setup runs.
        if (HasFatalFailure())
            return;
        resource("page.png", pagePng());
        font = resource("font.fnt", fontText());
    }
    void TearDown() override
    {
        // Configurations are cached by name and the tests reuse names, so without this a later
        // test could be handed the configuration parsed for an earlier one.
        FNTConfigRemoveCache();
        // TearDown also runs after a SetUp that failed, when the director may still be null.
        if (director)
            director->setContentScaleFactor(1.f);
        SpriteGLTest::TearDown();
    }

    // Feeds text straight to the parser. The name is not opened; it only supplies the directory
    // that page files are resolved against, so with the default name "p.png" becomes "x/p.png".
    // The result of parseText is not checked, which lets malformed text come back as a
    // configuration too.
    static CCBMFontConfiguration* parse(const std::string& text, const char* name = "x/font.fnt")
    {
        auto* configuration = new CCBMFontConfiguration();
        // The caller gets an autoreleased object: it must not release it, and it must retain it to
        // keep it beyond the current pool.
        configuration->autorelease();
        configuration->parseText(text, name);
        return configuration;
    }

    // The displayed text in UTF-8-free form: each unit as a char (ASCII).
    static std::string displayed(CCLabelBMFont* label)
    {
        std::string out;
        // The cast drops the high byte, so the result is right only for ASCII text. Line feeds put
        // in by wrapping come through as '\n', which is what the line breaking test compares.
        for (char16_t c : label->getDisplayedString())
            out += static_cast<char>(c);
        return out;
    }

    // Path of the descriptor as returned by resource(), set in SetUp and passed to each label that
    // uses the standard font.
    std::string font;
};

TEST_F(CCLabelBMFontTest, ParserEdgeCases)
{
    // The text has repeated spaces, counts that do not match the lines present, and the info and
    // common lines after the glyphs. The parser may therefore depend neither on the order of lines
    // nor on the declared counts.
    CCBMFontConfiguration* c = parse("chars count=95\nkernings count=12\n"
                                     "char   id=65   x=10  y=20 width=8    height=12 xoffset=-1 yoffset=3 "
                                     "xadvance=9   page=0  chnl=15\n"
                                     "kerning first=65 second=86 amount=-2\n"
                                     "info face=\"A\" padding=1,2,3,4 spacing=1,1\n"
                                     "common lineHeight=33 base=26 scaleW=256 scaleH=256 pages=1\n");
    // One glyph, although 95 were announced: the "chars" line begins like a "char" line but must
    // not be taken for one. The same holds for "kernings" and the kerning count below.
    ASSERT_EQ(c->glyphCount(), 1u);
    const _BMFontDef* g = c->glyph(65);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->rect.origin.x, 10);
    EXPECT_FLOAT_EQ(g->rect.origin.y, 20);
    EXPECT_FLOAT_EQ(g->rect.size.width, 8);
    EXPECT_FLOAT_EQ(g->rect.size.height, 12);
    EXPECT_EQ(g->xOffset, -1);
    EXPECT_EQ(g->yOffset, 3);
    EXPECT_EQ(g->xAdvance, 9);
    EXPECT_EQ(c->kerningCount(), 1u);
    // The first character goes in the upper 16 bits and the second in the lower: 65 is 0x41 and 86
    // is 0x56, which gives 0x00410056. Swapping the two would give another key, so kerning depends
    // on direction.
    EXPECT_EQ(CCBMFontConfiguration::kerningKey(65, 86), 0x00410056u);
    EXPECT_EQ(c->kerning(0x00410056u), -2);
    // The four padding numbers are read in the order top, right, bottom, left.
    EXPECT_EQ(c->getPadding().top, 1);
    EXPECT_EQ(c->getPadding().right, 2);
    EXPECT_EQ(c->getPadding().bottom, 3);
    EXPECT_EQ(c->getPadding().left, 4);
    EXPECT_EQ(c->m_nCommonHeight, 33);
    EXPECT_EQ(c->getCharacterSet()->size(), 1u);

    // Each row is a descriptor with the number of glyphs it must yield, the advance of glyph 65
    // and the page path. The advance is compared only when a glyph is expected. The clamping rows
    // go beyond 16 bits, one even beyond 64 bits, and must stop at 32767 and -32768 instead of
    // wrapping round.
    struct Case {
        const char* what;
        std::string text;
        unsigned glyphs;
        int advanceOf65;
        const char* atlas;
    } cases[] = {
        {"no id= is skipped", "char x=1 width=2 xadvance=3\n", 0, 0, ""},
        {"missing keys read 0", "char id=65\n", 1, 0, ""},
        {"second line of an id wins", "char id=65 xadvance=3\nchar id=65 xadvance=7\n", 1, 7, ""},
        {"clamped to 16 bits", "char id=65 xadvance=99999\n", 1, 32767, ""},
        {"clamped below", "char id=65 xadvance=-99999999999999999999\n", 1, -32768, ""},
        {"page relative to the descriptor", "page id=0 file=\"p.png\"\n", 0, 0, "x/p.png"},
        {"the last page wins", "page id=0 file=\"p.png\"\npage id=1 file=\"q.png\"\n", 0, 0, "x/q.png"},
        {"a page without quotes keeps the name", "page id=0 file=\"p.png\"\npage id=1 file=q.png\n", 0, 0,
         "x/p.png"},
        {"CRLF", "common lineHeight=20\r\nchar id=65 xadvance=5\r\npage id=0 file=\"p.png\"\r\n", 1, 5, "x/p.png"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CCBMFontConfiguration* conf = parse(k.text);
        EXPECT_EQ(conf->glyphCount(), k.glyphs);
        if (k.glyphs) {
            // The lookup returns a pointer that is null for an absent glyph, so this has to stop
            // the test before the next line dereferences it.
            ASSERT_NE(conf->glyph(65), nullptr);
            EXPECT_EQ(conf->glyph(65)->xAdvance, k.advanceOf65);
        }
        EXPECT_STREQ(conf->getAtlasName(), k.atlas);
    }
    // A descriptor name without a slash has no directory to put in front, so the page name stays
    // as it is; the next line shows the directory being carried over.
    EXPECT_STREQ(parse("page id=0 file=\"digits.png\"\n", "digits.fnt")->getAtlasName(), "digits.png");
    EXPECT_STREQ(parse("page id=0 file=\"digits.png\"\n", "fonts/digits.fnt")->getAtlasName(), "fonts/digits.png");
    // The carriage return directly after the digits must not spoil the number.
    EXPECT_EQ(parse("common lineHeight=20\r\n")->m_nCommonHeight, 20);
}

// Little is asked of the values here: parsing has to return, and any rectangle it does produce
// must hold finite numbers, because layout would carry an infinity or NaN on into positions and
// sizes.
TEST_F(CCLabelBMFontTest, MalformedDescriptorsDoNotFail)
{
    // The row with the embedded NUL passes its length of 14 explicitly, because a string built
    // from the bare literal would end at the NUL and lose the "x=3" behind it.
    const std::string cases[] = {
        "",
        "char",
        "char id=",
        "char id=x x=y width=nan height=inf",
        "char id=4294967296 x=1e999 xoffset=--1",
        "kerning first",
        "kerning first= second= amount=",
        "info face padding=",
        "info face padding=1,",
        "common lineHeight",
        "common lineHeight=99999999999999999999",
        "page id",
        "page id=0 file=\"",
        std::string("char id=65\0x=3", 14),
        std::string(10000, 'c'),
        "\n\n\r\r\n",
    };
    for (const std::string& text : cases) {
        // Cuts the trace to 40 characters so that the row of 10000 letters does not flood the
        // output.
        SCOPED_TRACE(text.substr(0, 40));
        CCBMFontConfiguration* c = parse(text);
        // Whether a broken line yields a glyph is left open, so a null result is accepted here and
        // for id 0 below.
        if (const _BMFontDef* g = c->glyph(65)) {
            EXPECT_TRUE(std::isfinite(g->rect.origin.x));
        }
        if (const _BMFontDef* g = c->glyph(0)) {
            EXPECT_TRUE(std::isfinite(g->rect.size.width) && std::isfinite(g->rect.size.height));
        }
        // Called only to show that it copes with a half-filled configuration; the text it returns
        // is not compared.
        c->description();
    }
}

TEST_F(CCLabelBMFontTest, CacheByTheNameGiven)
{
    std::filesystem::create_directories(m_res + "fonts");
    resource("fonts/a.fnt", fontText());
    CCBMFontConfiguration* first = FNTConfigLoadFile("fonts/a.fnt");
    ASSERT_NE(first, nullptr);
    // Equal pointers show that the second load came from the cache and was not parsed again.
    EXPECT_EQ(FNTConfigLoadFile("fonts/a.fnt"), first);
    // The key is the name exactly as given, not the file it leads to, so "./fonts/a.fnt" gets a
    // configuration of its own.
    EXPECT_NE(FNTConfigLoadFile("./fonts/a.fnt"), first);
    EXPECT_STREQ(first->getAtlasName(), "fonts/page.png");
    EXPECT_EQ(FNTConfigLoadFile("fonts/none.fnt"), nullptr);
    EXPECT_EQ(CCBMFontConfiguration::create("fonts/none.fnt"), nullptr);

    // After the purge a label keeps its configuration; a new load parses again.
    CCLabelBMFont* label = CCLabelBMFont::createWithFile("ab", font.c_str());
    ASSERT_NE(label, nullptr);
    CCBMFontConfiguration* held = label->getConfiguration();
    // Empties the cache while the label is still using the configuration. The label must hold its
    // own reference, or the layout below would read a freed object.
    CCLabelBMFont::purgeCachedData();
    EXPECT_EQ(label->getConfiguration(), held);
    label->setString("abc");
    // 'a' advances to 10, kerning takes the pen back to 8, then 'b' and 'c' advance it to 18 and
    // 28.
    EXPECT_FLOAT_EQ(label->getContentSize().width, 28.f) << "a-b kerned by -2";
    EXPECT_NE(FNTConfigLoadFile(font.c_str()), nullptr);
    // A bad font: null.
    EXPECT_EQ(CCLabelBMFont::createWithFile("ab", (m_res + "none.fnt").c_str()), nullptr);
    // This descriptor parses, but its page image does not exist, and a label without a texture
    // must not be handed out.
    resource("nopage.fnt", "common lineHeight=20\npage id=0 file=\"missing.png\"\n");
    EXPECT_EQ(CCLabelBMFont::createWithFile("ab", (m_res + "nopage.fnt").c_str()), nullptr);
}

TEST_F(CCLabelBMFontTest, LinesMissingCharactersKerningAndOverhang)
{
    // "ac" and "de" contain no kerned pair, so the positions come from advances and line height
    // alone. glyphAt takes the index in the text with line feeds counted, which makes 'd' number
    // 3.
    CCLabelBMFont* label = CCLabelBMFont::createWithFile("ac\nde", font.c_str());
    ASSERT_NE(label, nullptr);
    EXPECT_FLOAT_EQ(label->getContentSize().height, 40.f);
    ASSERT_NE(label->glyphAt(0), nullptr);
    ASSERT_NE(label->glyphAt(3), nullptr);
    EXPECT_EQ(label->glyphAt(2), nullptr) << "no sprite for the line feed";
    // The y axis points up, so the first line sits one line height above the second.
    EXPECT_FLOAT_EQ(label->glyphAt(0)->getPositionY() - label->glyphAt(3)->getPositionY(), 20.f);
    // Sprites are placed by their centre: the pen at 0 plus half the width of 8.
    EXPECT_FLOAT_EQ(label->glyphAt(0)->getPositionX(), 4.f);
    // y = pen y + (H - yoffset) - height / 2 = 20 + 18 - 5.
    EXPECT_FLOAT_EQ(label->glyphAt(0)->getPositionY(), 33.f);
    EXPECT_EQ(label->getChildrenCount(), 4u);

    label->setString("ab\n");
    EXPECT_FLOAT_EQ(label->getContentSize().height, 20.f) << "a final line feed adds no line";
    label->setString("a\n\nb");
    EXPECT_FLOAT_EQ(label->getContentSize().height, 60.f);
    label->setWidth(100);
    // Wrapping rebuilds the text, and the empty line between the two feeds must survive that.
    EXPECT_EQ(displayed(label), "a\n\nb");
    EXPECT_FLOAT_EQ(label->getContentSize().height, 60.f);
    label->setWidth(-1);

    // Missing characters: no sprite, no advance, kerning against the glyph
    // before; with a width they stay in the text.
    label->setString("aZb");
    // Index 1 held a 'b' in an earlier text, so a sprite may still exist there. Either no sprite
    // or a hidden one is correct.
    EXPECT_EQ(label->glyphAt(1) != nullptr && label->glyphAt(1)->isVisible(), false);
    EXPECT_FLOAT_EQ(label->glyphAt(2)->getPositionX(), 10 - 2 + 4.f) << "kerned against a";
    EXPECT_FLOAT_EQ(label->getContentSize().width, 18.f);
    label->setWidth(200);
    EXPECT_EQ(displayed(label), "aZb");
    label->setWidth(-1);

    // Kerning across a line break.
    label->setString("a\nb");
    // The pen returns to 0 for the new line, but 'b' is still kerned against the 'a' before the
    // break: 0 - 2 + 4 = 2.
    EXPECT_FLOAT_EQ(label->glyphAt(2)->getPositionX(), 2.f);

    // Overhang: 'k' advances 6 but is 8 wide.
    label->setString("ak");
    // The pen stops at 10 + 6 = 16, while 'k' starts at 10 and reaches 18. The content width has
    // to cover the drawn edge and not just the advances.
    EXPECT_FLOAT_EQ(label->getContentSize().width, 16.f + 2.f);

    // A shorter text hides the surplus sprites, which stay.
    label->setString("abcdef");
    const unsigned children = label->getChildrenCount();
    label->setString("ab");
    EXPECT_EQ(label->getChildrenCount(), children);
    // The sprite for index 4 can still be looked up after the text shrank, so callers must test
    // visibility and not only for null.
    EXPECT_FALSE(label->glyphAt(4)->isVisible());
    EXPECT_TRUE(label->glyphAt(1)->isVisible());

    // Surrogate pairs: two units, neither in the font.
    label->setString("a\xF0\x9F\x8E\xB8" "b");
    EXPECT_EQ(label->getDisplayedString().size(), 4u);
    EXPECT_STREQ(label->getString(), "a\xF0\x9F\x8E\xB8" "b");
    EXPECT_FLOAT_EQ(label->glyphAt(3)->getPositionX(), 12.f) << "kerned against a";
    // Not UTF-8: shows as empty.
    label->setString("a\xFF");
    // One bad byte empties the whole display; the valid 'a' in front of it is not kept.
    EXPECT_EQ(label->getDisplayedString().size(), 0u);
    EXPECT_FLOAT_EQ(label->getContentSize().width, 0.f);
}

TEST_F(CCLabelBMFontTest, LineBreaking)
{
    // Widths of -1 and 0 both mean no limit. In word wrap the line feed takes the place of the
    // space: "abcde" needs 48 of 55, and a second word would not fit. When breaking anywhere at
    // 30, "abc" ends at 28 and 'd' would pass the limit, while "def", with advances of exactly 30,
    // stays together.
    struct Case {
        const char* what;
        const char* text;
        float width;
        bool anywhere;
        float scale;
        const char* expected;
    } cases[] = {
        {"no width", "abcde abcde", -1, false, 1, "abcde abcde"},
        {"width 0", "abcde abcde", 0, false, 1, "abcde abcde"},
        {"word wrap", "abcde abcde", 55, false, 1, "abcde\nabcde"},
        {"a long word stays whole", "abcdefabcdef ab", 30, false, 1, "abcdefabcdef\nab"},
        {"break anywhere", "abcdef", 30, true, 1, "abc\ndef"},
        {"an over-wide glyph stands alone", "aWb", 30, true, 1, "a\nW\nb"},
        {"an over-wide glyph at the end", "abW", 30, true, 1, "ab\nW"},
        {"scale 2 breaks at half the width", "abcdef", 60, true, 2, "abc\ndef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCLabelBMFont* label = CCLabelBMFont::createWithFile(c.text, font.c_str());
        ASSERT_NE(label, nullptr);
        // The width limit applies to the scaled label, so 60 at scale 2 leaves 30 in the label's
        // own units.
        label->setScale(c.scale);
        label->setLineBreakWithoutSpace(c.anywhere);
        label->setWidth(c.width);
        EXPECT_EQ(displayed(label), c.expected);
    }
}

TEST_F(CCLabelBMFontTest, AlignmentColourAndDrawing)
{
    // The -1 turns wrapping off, and alignment 1 is centre; below, 2 is right and 0 is left. In
    // "abcd\nab" the second 'a' has index 5, because the line feed takes index 4.
    CCLabelBMFont* label = CCLabelBMFont::createWithWidthAndAlignment("abcd\nab", font.c_str(), -1, 1);
    ASSERT_NE(label, nullptr);
    EXPECT_FLOAT_EQ(label->getContentSize().width, 38.f);
    // Line 2 ("ab", b kerned by -2) ends at 12 + 4 = 16: centre moves it by
    // (38 - 16) / 2, right by 38 - 16; line 1 ends at 36.
    EXPECT_FLOAT_EQ(label->glyphAt(5)->getPositionX(), 4.f + 11.f);
    // Even the longest line moves when centred: 'd' advances 10 but is 8 wide, so the line ends at
    // 36 of 38 and shifts by 1.
    EXPECT_FLOAT_EQ(label->glyphAt(0)->getPositionX(), 4.f + 1.f);
    label->setAlignment(2);
    EXPECT_FLOAT_EQ(label->glyphAt(5)->getPositionX(), 4.f + 22.f);
    label->setAlignment(0);
    EXPECT_FLOAT_EQ(label->glyphAt(5)->getPositionX(), 4.f);

    // Opacity 200 under a cascading parent of 128.
    CCLayerRGBA* parent = CCLayerRGBA::create();
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    parent->addChild(label);
    label->setOpacity(200);
    // 200 x 128 / 255 is 100.4, stored as 100. The glyph sprites must show the same value, since
    // they are what gets drawn.
    EXPECT_EQ(label->getDisplayedOpacity(), 100);
    EXPECT_EQ(label->glyphAt(0)->getDisplayedOpacity(), 100);
    label->setCascadeColorEnabled(true);
    // The request to cascade colour is ignored: the flag still reads false after being set to
    // true.
    EXPECT_FALSE(label->isCascadeColorEnabled());
    parent->removeChild(label, false);
    // Setting the opacity after leaving the parent recomputes the displayed value, which must no
    // longer contain the parent's 128.
    label->setOpacity(255);
    EXPECT_EQ(label->getDisplayedOpacity(), 255);

    // Drawn: white glyphs where the layout puts them, one draw call.
    label->setString("ab");
    // With anchor and position at the origin, label coordinates equal screen pixels, so the layout
    // numbers can be used to pick pixels.
    label->setAnchorPoint(CCPoint(0, 0));
    label->setPosition(CCPoint(0, 0));
    ccDrawCallCount = 0;
    drawNode(label);
    // Both glyphs come from one page and have to go out in a single batch.
    EXPECT_EQ(ccDrawCallCount, 1u);
    EXPECT_TRUE(nearRgb(gl->pixel(4, 12), rgbPixel(255, 255, 255), 2));
    EXPECT_TRUE(nearRgb(gl->pixel(12, 12), rgbPixel(255, 255, 255), 2)) << "b kerned to x 8..16";
    EXPECT_TRUE(nearRgb(gl->pixel(20, 12), rgbPixel(0, 0, 0), 2));
    EXPECT_TRUE(nearRgb(gl->pixel(4, 2), rgbPixel(0, 0, 0), 2)) << "below the glyph (y 8..18)";
}

} // namespace
} // namespace engine2d::test
