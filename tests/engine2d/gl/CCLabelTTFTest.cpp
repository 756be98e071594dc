// TTF labels on the headless GL context, with the fonts of the Debian
// packages ("Helvetica" is Liberation Sans, "Chalkduster" Comic Neue): the
// defaults, renders skipped for unchanged settings, the content size
// against the bitmap and the scale factor, empty and unrenderable texts,
// font definitions, and where a white text on black puts its pixels (its
// coverage box, never its glyphs).
#include "gl/SpriteTestSupport.h"

#include "CCDirector.h"
#include "label_nodes/CCLabelTTF.h"
#include "textures/CCTexture2D.h"

#include <cmath>
#include <memory>
#include <string>

namespace engine2d::test {
namespace {

// Tests that change the content scale factor change it on the shared director, so it is put back
// after every test, including one that stopped at a failed ASSERT halfway through its loop.
class CCLabelTTFTest : public SpriteGLTest {
protected:
    void TearDown() override
    {
        CCDirector::sharedDirector()->setContentScaleFactor(1.0f);
        SpriteGLTest::TearDown();
    }
};

TEST_F(CCLabelTTFTest, Defaults)
{
    // create() centres its text, while initWithStringFont() and createEmpty() below align it left;
    // callers that switch between them see the text move.
    CCLabelTTF* centred = CCLabelTTF::create("x", "Helvetica", 20);
    ASSERT_NE(centred, nullptr);
    EXPECT_EQ(centred->getHorizontalAlignment(), kCCTextAlignmentCenter);
    EXPECT_EQ(centred->getVerticalAlignment(), kCCVerticalTextAlignmentTop);
    EXPECT_TRUE(centred->getDimensions().equals(CCSizeZero));
    EXPECT_STREQ(centred->getString(), "x");

    auto* left = new CCLabelTTF();
    ASSERT_TRUE(left->initWithStringFont("x", "Helvetica", 20));
    EXPECT_EQ(left->getHorizontalAlignment(), kCCTextAlignmentLeft);
    // This label came from new and was not autoreleased, so the test gives up its own reference.
    left->release();

    CCLabelTTF* empty = CCLabelTTF::createEmpty();
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->getFontName(), "Helvetica");
    EXPECT_FLOAT_EQ(empty->getFontSize(), 12);
    EXPECT_EQ(empty->getHorizontalAlignment(), kCCTextAlignmentLeft);
    EXPECT_STREQ(empty->getString(), "");
    EXPECT_TRUE(empty->getContentSize().equals(CCSizeZero));
    // The render count tells whether a setter did real work; several tests below rely on it
    // instead of comparing images.
    EXPECT_EQ(empty->getRenderCount(), 0u) << "an empty initial text renders nothing";
    EXPECT_STREQ(empty->description(), "<CCLabelTTF | FontName = Helvetica, FontSize = 12.0>");

    // Changing the size of an empty label only stores it; the next text is
    // rendered with it.
    empty->setFontSize(30);
    EXPECT_EQ(empty->getRenderCount(), 0u);
    empty->setString("Hg");
    EXPECT_EQ(empty->getRenderCount(), 1u);
    // A label made directly at size 30 gives the size to expect, so the check does not depend on
    // the metrics of the installed font.
    CCLabelTTF* reference = CCLabelTTF::create("Hg", "Helvetica", 30);
    EXPECT_TRUE(empty->getContentSize().equals(reference->getContentSize()));
}

TEST_F(CCLabelTTFTest, UnchangedSettingsDoNotRender)
{
    // The label is created with every property given explicitly, so that each row of the table has
    // a known current value to set again.
    CCLabelTTF* label = CCLabelTTF::createWithDimensions("Score 10", "Helvetica", 20, CCSize(120, 40),
                                                         kCCTextAlignmentCenter, kCCVerticalTextAlignmentCenter);
    ASSERT_NE(label, nullptr);
    // Each row pairs a setter called with the current value and the same setter called with a new
    // one. The rows run in order on one label and each changes only its own property, so the
    // "same" values of later rows still match. The lambdas capture nothing, which is what lets
    // them convert to plain function pointers.
    struct Case {
        const char* name;
        void (*same)(CCLabelTTF*);
        void (*changed)(CCLabelTTF*);
    };
    const Case cases[] = {
        {"text", [](CCLabelTTF* l) { l->setString("Score 10"); }, [](CCLabelTTF* l) { l->setString("Score 11"); }},
        {"font size", [](CCLabelTTF* l) { l->setFontSize(20); }, [](CCLabelTTF* l) { l->setFontSize(22); }},
        {"font name", [](CCLabelTTF* l) { l->setFontName("Helvetica"); },
         [](CCLabelTTF* l) { l->setFontName("Chalkduster"); }},
        {"dimensions", [](CCLabelTTF* l) { l->setDimensions(CCSize(120, 40)); },
         [](CCLabelTTF* l) { l->setDimensions(CCSize(120, 41)); }},
        {"horizontal alignment", [](CCLabelTTF* l) { l->setHorizontalAlignment(kCCTextAlignmentCenter); },
         [](CCLabelTTF* l) { l->setHorizontalAlignment(kCCTextAlignmentRight); }},
        {"vertical alignment", [](CCLabelTTF* l) { l->setVerticalAlignment(kCCVerticalTextAlignmentCenter); },
         [](CCLabelTTF* l) { l->setVerticalAlignment(kCCVerticalTextAlignmentBottom); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken afresh for each row, because the row before left a new texture and a higher count
        // behind.
        CCTexture2D* before = label->getTexture();
        const unsigned int renders = label->getRenderCount();
        c.same(label);
        // Compares the object's address, not its contents, so a render with an identical result
        // would normally be noticed as well.
        EXPECT_EQ(label->getTexture(), before) << "the same texture object";
        EXPECT_EQ(label->getRenderCount(), renders);
        c.changed(label);
        EXPECT_NE(label->getTexture(), before) << "a new value renders";
        // Exactly one more: a single change must not render twice.
        EXPECT_EQ(label->getRenderCount(), renders + 1);
    }
}

TEST_F(CCLabelTTFTest, ContentSizeIsTheBitmapSizeOverTheScaleFactor)
{
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        // Must come before the label is created, since the text is rendered during creation with
        // the factor in force at that moment.
        CCDirector::sharedDirector()->setContentScaleFactor(scale);
        CCLabelTTF* label = CCLabelTTF::create("Tuning 440", "Helvetica", 12);
        ASSERT_NE(label, nullptr);
        CCTexture2D* texture = label->getTexture();
        // Guards the comparisons below, which an empty bitmap would satisfy with zero on both
        // sides.
        ASSERT_GT(texture->getPixelsWide(), 0u);
        // The bitmap grows with the factor and the content size divides it out again, so layout
        // stays in units that do not depend on the screen's density.
        EXPECT_FLOAT_EQ(label->getContentSize().width, texture->getContentSizeInPixels().width / scale);
        EXPECT_FLOAT_EQ(label->getContentSize().height, texture->getContentSizeInPixels().height / scale);
        // Rendered with a font of 12 x the factor pixels.
        auto* direct = new CCTexture2D();
        // The texture takes its font size in pixels and knows nothing of the factor, so the test
        // multiplies: at factor 2 the label's size 12 has to match a direct render at 24.
        ASSERT_TRUE(direct->initWithString("Tuning 440", "Helvetica", 12 * scale));
        EXPECT_EQ(texture->getPixelsWide(), direct->getPixelsWide());
        EXPECT_EQ(texture->getPixelsHigh(), direct->getPixelsHigh());
        direct->release();
        // A box is doubled too.
        label->setDimensions(CCSize(100, 30));
        // At factor 2 the box of 100 units becomes 200 pixels wide, while the content size keeps
        // reporting the 100 x 30 that was asked for.
        EXPECT_EQ(label->getTexture()->getPixelsWide(), static_cast<unsigned int>(100 * scale));
        EXPECT_FLOAT_EQ(label->getContentSize().width, 100);
        EXPECT_FLOAT_EQ(label->getContentSize().height, 30);
    }
}

TEST_F(CCLabelTTFTest, EmptyAndUnrenderableTextsGiveZeroSize)
{
    CCLabelTTF* label = CCLabelTTF::create("abc", "Helvetica", 20);
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->getContentSize().width, 0);
    label->setString("");
    EXPECT_TRUE(label->getContentSize().equals(CCSizeZero));
    // One render for "abc" and one for clearing it. This differs from a label that starts out
    // empty, which has a count of 0.
    EXPECT_EQ(label->getRenderCount(), 2u) << "the empty text is rendered too";

    // Puts a visible text back first, so that the null below has something to clear.
    label->setString("abc");
    label->setString(nullptr);
    EXPECT_STREQ(label->getString(), "");
    EXPECT_TRUE(label->getContentSize().equals(CCSizeZero)) << "null counts as empty";

    // Not UTF-8: the renderer refuses it, and the label shows nothing.
    label->setString("bad \xff text");
    EXPECT_TRUE(label->getContentSize().equals(CCSizeZero));
    // Centres the label on the pixel read below, so anything it drew would show there.
    label->setPosition(CCPoint(32, 32));
    // Remembers the running count, since only the difference made by this one draw matters.
    const unsigned int calls = ccDrawCallCount;
    drawNode(label);
    // A label with nothing to show must skip its draw call, not just draw an invisible quad.
    EXPECT_EQ(ccDrawCallCount, calls);
    EXPECT_EQ(gl->pixel(32, 32), rgbPixel(0, 0, 0));
}

// White "Hi" on black: every lit pixel lies inside the label's content
// rectangle on screen, and some are lit.
TEST_F(CCLabelTTFTest, WhiteTextOnBlackStaysInsideItsContentRectangle)
{
    // Two fonts are tried because their metrics differ, and a wrong offset might go unnoticed with
    // just one.
    for (const char* font : {"Helvetica", "Chalkduster"}) {
        SCOPED_TRACE(font);
        CCLabelTTF* label = CCLabelTTF::create("Hi", font, 24);
        ASSERT_NE(label, nullptr);
        label->setPosition(CCPoint(30, 33));
        drawNode(label);
        const CCSize size = label->getContentSize();
        // Stops at an empty label, whose rectangle would have no area to test against.
        ASSERT_GT(size.width, 0);
        // The position is the centre of the label, so the lower left corner lies half the size
        // away from it.
        const float left = 30 - size.width / 2, bottom = 33 - size.height / 2;
        int lit = 0, outside = 0;
        // Scans the whole buffer and not only the area around the label, so stray pixels far away
        // are counted as well.
        for (int y = 0; y < gl->height(); ++y) {
            for (int x = 0; x < gl->width(); ++x) {
                const GLPixel p = gl->pixel(x, y);
                if (p.r == 0 && p.g == 0 && p.b == 0)
                    continue;
                ++lit;
                // Smoothed edges are dimmer than the stems but must keep equal channels, as white
                // on black can only give greys.
                EXPECT_EQ(p.r, p.g);
                EXPECT_EQ(p.g, p.b) << "grey levels of white text";
                // Pixel x covers x to x + 1, and the rectangle is widened to whole pixels so that
                // partly covered edges count as inside. With a width of 21 the rectangle runs from
                // 19.5 to 40.5: pixels 19 to 40 are allowed, 18 and 41 are not.
                outside += x + 1 <= std::floor(left) || x >= std::ceil(left + size.width) ||
                           y + 1 <= std::floor(bottom) || y >= std::ceil(bottom + size.height);
            }
        }
        // Without a minimum an entirely black screen would pass the test for stray pixels.
        EXPECT_GT(lit, 20);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(CCLabelTTFTest, FontDefinitions)
{
    ccFontDefinition definition;
    definition.m_fontName = "Chalkduster";
    definition.m_fontSize = 18;
    definition.m_alignment = kCCTextAlignmentRight;
    definition.m_vertAlignment = kCCVerticalTextAlignmentBottom;
    definition.m_dimensions = CCSize(90, 40);
    // Shadow, stroke and fill colour are set to values that differ from what is read back below,
    // so a value that slipped through would be seen.
    definition.m_shadow.m_shadowEnabled = true;
    definition.m_stroke.m_strokeEnabled = true;
    definition.m_fontFillColor = {10, 20, 30};
    CCLabelTTF* label = CCLabelTTF::createWithFontDefinition("Mode", definition);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getFontName(), "Chalkduster");
    EXPECT_FLOAT_EQ(label->getFontSize(), 18);
    EXPECT_EQ(label->getHorizontalAlignment(), kCCTextAlignmentRight);
    EXPECT_EQ(label->getVerticalAlignment(), kCCVerticalTextAlignmentBottom);
    // With a box given, the content size is the box and not the extent of the text.
    EXPECT_TRUE(label->getContentSize().equals(CCSize(90, 40)));
    // The whole definition is applied in one render, not one for each property.
    EXPECT_EQ(label->getRenderCount(), 1u);

    // Shadow, stroke and fill colour never take effect.
    label->enableShadow(CCSize(2, 2), 1, 1);
    label->enableStroke({255, 0, 0}, 2);
    label->setFontFillColor({1, 2, 3});
    EXPECT_EQ(label->getRenderCount(), 1u);
    // The definition is returned on the heap and belongs to the caller; the unique_ptr deletes it.
    std::unique_ptr<ccFontDefinition> back(label->getTextDefinition());
    EXPECT_FALSE(back->m_shadow.m_shadowEnabled);
    EXPECT_FALSE(back->m_stroke.m_strokeEnabled);
    // White, and neither the colour from the definition nor the one passed to the setter.
    EXPECT_TRUE(ccc3BEqual(back->m_fontFillColor, ccWHITE));
    EXPECT_EQ(back->m_fontName, "Chalkduster");
    EXPECT_EQ(back->m_fontSize, 18);
    EXPECT_TRUE(back->m_dimensions.equals(CCSize(90, 40)));

    // Applying a definition renders; null does nothing.
    ccFontDefinition bigger = *back;
    bigger.m_fontSize = 24;
    label->setTextDefinition(&bigger);
    EXPECT_EQ(label->getRenderCount(), 2u);
    EXPECT_FLOAT_EQ(label->getFontSize(), 24);
    label->setTextDefinition(nullptr);
    EXPECT_EQ(label->getRenderCount(), 2u);

    // Integer sizes, truncated.
    label->setFontSize(12.7f);
    // reset() deletes the earlier definition before the new one is examined.
    back.reset(label->getTextDefinition());
    // The label accepts a float, but the definition holds a whole number, so 12.7 reads back as 12
    // and is not rounded up to 13.
    EXPECT_EQ(back->m_fontSize, 12);
}

TEST_F(CCLabelTTFTest, TintedLabelColoursItsText)
{
    CCLabelTTF* label = CCLabelTTF::create("H", "Helvetica", 40);
    ASSERT_NE(label, nullptr);
    // The text is rendered white and the tint multiplies it, so pure red leaves no green or blue
    // in any pixel, smoothed edges included.
    label->setColor({255, 0, 0});
    label->setPosition(CCPoint(32, 32));
    drawNode(label);
    int red = 0;
    for (int y = 0; y < gl->height(); ++y) {
        for (int x = 0; x < gl->width(); ++x) {
            const GLPixel p = gl->pixel(x, y);
            // Checked for every pixel of the buffer; the black background satisfies it too.
            EXPECT_EQ(p.g, 0);
            EXPECT_EQ(p.b, 0);
            // Counts only strongly covered pixels, so faint edges alone cannot reach the required
            // number.
            red += p.r > 200;
        }
    }
    EXPECT_GT(red, 30) << "the stems of the H";
}

} // namespace
} // namespace engine2d::test
