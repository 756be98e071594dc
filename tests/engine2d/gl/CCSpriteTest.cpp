// Sprites on the headless GL context: texture coordinates of plain, flipped
// and rotated regions, frame offsets, opacity-modified colours, blend
// functions, the shared white texture, refusals without a texture, and
// pixels of tinted, flipped and rotated sprites.
#include "gl/SpriteTestSupport.h"

#include "CCConfiguration.h"
#include "CCDirector.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

#include <cmath>
#include <vector>

namespace engine2d::test {
namespace {

using CCSpriteTest = SpriteGLTest;

struct UV {
    float u, v;
};

// One row gives a region, its flags and the texture coordinates expected at the sprite's four
// corners. The v coordinate runs down the image, so the top edge of a region has the smaller v.
struct CoordsCase {
    const char* name;
    CCRect rect;
    bool rotated;
    bool flipX;
    bool flipY;
    UV bl, br, tl, tr;
};

// The quad is read back after the flips are set, so the setters must recompute the coordinates
// themselves. Flips exchange coordinates between corners and leave the content size alone.
TEST_F(CCSpriteTest, TextureCoordinatesOfPlainFlippedAndRotatedRects)
{
    // With sides of 128 the expected fractions are exact in a float: 64 / 128 is .5 and 32 / 128
    // is .25.
    CCTexture2D* texture = makeSolidTexture(128, 128, {255, 255, 255, 255});
    ASSERT_NE(texture, nullptr);
    // For the region away from the origin, left is 32 / 128 = .25, right is 64 / 128 = .5, top is
    // 64 / 128 = .5 and bottom is (64 + 16) / 128 = .625.
    const CoordsCase cases[] = {
        {"64 x 32 at the origin", CCRect(0, 0, 64, 32), false, false, false, {0, .25f}, {.5f, .25f}, {0, 0}, {.5f, 0}},
        {"flip X swaps left and right", CCRect(0, 0, 64, 32), false, true, false, {.5f, .25f}, {0, .25f}, {.5f, 0},
         {0, 0}},
        {"flip Y swaps top and bottom", CCRect(0, 0, 64, 32), false, false, true, {0, 0}, {.5f, 0}, {0, .25f},
         {.5f, .25f}},
        {"both flips", CCRect(0, 0, 64, 32), false, true, true, {.5f, 0}, {0, 0}, {.5f, .25f}, {0, .25f}},
        {"away from the origin", CCRect(32, 64, 32, 16), false, false, false, {.25f, .625f}, {.5f, .625f},
         {.25f, .5f}, {.5f, .5f}},
        // Rotated: right = 32 / 128, bottom = 64 / 128; bl (left, top),
        // br (left, bottom), tl (right, top), tr (right, bottom).
        {"rotated", CCRect(0, 0, 64, 32), true, false, false, {0, 0}, {0, .5f}, {.25f, 0}, {.25f, .5f}},
        {"rotated, flip X swaps top and bottom", CCRect(0, 0, 64, 32), true, true, false, {0, .5f}, {0, 0},
         {.25f, .5f}, {.25f, 0}},
        {"rotated, flip Y swaps left and right", CCRect(0, 0, 64, 32), true, false, true, {.25f, 0}, {.25f, .5f},
         {0, 0}, {0, .5f}},
    };
    for (const CoordsCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* sprite = new CCSprite();
        // A rotated region keeps the size it is given, 64 x 32, but covers 32 x 64 texels of the
        // texture, which is why the rotated rows reach .25 across and .5 down.
        ASSERT_TRUE(sprite->initWithTextureRectRotated(texture, c.rect, c.rotated));
        sprite->setFlipX(c.flipX);
        sprite->setFlipY(c.flipY);
        const ccV3F_C4B_T2F_Quad& q = sprite->getQuad();
        EXPECT_FLOAT_EQ(q.bl.texCoords.u, c.bl.u);
        EXPECT_FLOAT_EQ(q.bl.texCoords.v, c.bl.v);
        EXPECT_FLOAT_EQ(q.br.texCoords.u, c.br.u);
        EXPECT_FLOAT_EQ(q.br.texCoords.v, c.br.v);
        EXPECT_FLOAT_EQ(q.tl.texCoords.u, c.tl.u);
        EXPECT_FLOAT_EQ(q.tl.texCoords.v, c.tl.v);
        EXPECT_FLOAT_EQ(q.tr.texCoords.u, c.tr.u);
        EXPECT_FLOAT_EQ(q.tr.texCoords.v, c.tr.v);
        // The node keeps its size: the rect's own, whatever the flips.
        EXPECT_TRUE(sprite->getContentSize().equals(c.rect.size));
        // Made with new, so the test's reference is given back here; the sprites from the create
        // functions in other tests are not released.
        sprite->release();
    }
    texture->release();
}

// The expected point is where the lower left corner of the trimmed region lies inside the
// untrimmed frame, measured in node space.
struct OffsetCase {
    const char* name;
    CCPoint offset;
    bool flipX;
    bool flipY;
    CCPoint expected;
};

// The region is centred in the original size and then moved by the offset. Centring gives ((100 -
// 60) / 2, (100 - 40) / 2) = (20, 30), and (10, -5) moves that to (30, 25). A flip negates the
// offset on its axis, so flip X gives 20 - 10 = 10 and flip Y gives 30 + 5 = 35.
TEST_F(CCSpriteTest, FrameOffsetsWithAndWithoutFlips)
{
    CCTexture2D* texture = makeSolidTexture(128, 128, {255, 255, 255, 255});
    ASSERT_NE(texture, nullptr);
    // Original size 100 x 100, a trimmed region of 60 x 40.
    const OffsetCase cases[] = {
        {"no offset", CCPoint(0, 0), false, false, CCPoint(20, 30)},
        {"offset (10, -5)", CCPoint(10, -5), false, false, CCPoint(30, 25)},
        {"offset (10, -5), flip X", CCPoint(10, -5), true, false, CCPoint(10, 25)},
        {"offset (10, -5), flip Y", CCPoint(10, -5), false, true, CCPoint(30, 35)},
        {"offset (10, -5), both flips", CCPoint(10, -5), true, true, CCPoint(10, 35)},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The region starts at (4, 8) in the texture to show that its place there has no effect on
        // the vertices; they follow from the offset and the sizes.
        CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(texture, CCRect(4, 8, 60, 40));
        frame->setOffset(c.offset);
        // Offset and original size are set before the sprite is made, because the sprite takes
        // them over from the frame when it is created.
        frame->setOriginalSize(CCSize(100, 100));
        CCSprite* sprite = CCSprite::createWithSpriteFrame(frame);
        ASSERT_NE(sprite, nullptr);
        // Flipping after creation has to move the region as well as mirror it, so offset position
        // and vertices are both read after these two calls.
        sprite->setFlipX(c.flipX);
        sprite->setFlipY(c.flipY);
        EXPECT_FLOAT_EQ(sprite->getOffsetPosition().x, c.expected.x);
        EXPECT_FLOAT_EQ(sprite->getOffsetPosition().y, c.expected.y);
        EXPECT_TRUE(sprite->getContentSize().equals(CCSize(100, 100)));
        // Corners in node space: the region placed at the offset position.
        const ccV3F_C4B_T2F_Quad& q = sprite->getQuad();
        EXPECT_FLOAT_EQ(q.bl.vertices.x, c.expected.x);
        EXPECT_FLOAT_EQ(q.bl.vertices.y, c.expected.y);
        // The far corner lies one region size away, 60 across and 40 up, and not one original
        // size.
        EXPECT_FLOAT_EQ(q.tr.vertices.x, c.expected.x + 60);
        EXPECT_FLOAT_EQ(q.tr.vertices.y, c.expected.y + 40);
        EXPECT_TRUE(sprite->isFrameDisplayed(frame)) << "the frame it was made from";
    }
    texture->release();
}

// The expected values are the vertex colours in the quad, and the blend function is the one the
// sprite chose for itself from its texture.
struct ColourCase {
    const char* name;
    bool premultiplied;
    ccColor3B colour;
    std::uint8_t opacity;
    ccColor4B expected;
    ccBlendFunc blend;
};

// With premultiplied alpha the colour is scaled by opacity / 255 and cut to a whole number: at
// 128, 200 becomes 100.4 and so 100, 100 becomes 50, and 1 becomes 0.5 and so 0. With straight
// alpha the colour stays as set and only the alpha changes, since the blend function does the
// scaling.
TEST_F(CCSpriteTest, OpacityModifiedColoursAndBlendFunctions)
{
    const ColourCase cases[] = {
        {"premultiplied, opacity 128", true, {200, 100, 1}, 128, {100, 50, 0, 128}, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}},
        {"premultiplied, opacity 0", true, {200, 100, 1}, 0, {0, 0, 0, 0}, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}},
        {"premultiplied, opaque", true, {200, 100, 1}, 255, {200, 100, 1, 255}, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}},
        {"straight, opacity 128", false, {200, 100, 1}, 128, {200, 100, 1, 128},
         {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
        {"straight, opacity 0", false, {200, 100, 1}, 0, {200, 100, 1, 0}, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new texture for each row, because the premultiplied flag of the texture decides both
        // the blend function and whether opacity changes the colour.
        CCTexture2D* texture = makeSolidTexture(4, 4, {255, 255, 255, 255}, c.premultiplied);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->hasPremultipliedAlpha(), c.premultiplied);
        CCSprite* sprite = CCSprite::createWithTexture(texture);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getBlendFunc().src, c.blend.src);
        EXPECT_EQ(sprite->getBlendFunc().dst, c.blend.dst);
        EXPECT_EQ(sprite->isOpacityModifyRGB(), c.premultiplied);
        sprite->setColor(c.colour);
        sprite->setOpacity(c.opacity);
        const ccV3F_C4B_T2F_Quad& q = sprite->getQuad();
        // The four corners must agree, or the tint would run across the sprite as a gradient.
        for (const ccQuadVertex* corner : {&q.bl, &q.br, &q.tl, &q.tr}) {
            EXPECT_EQ(corner->colors.r, c.expected.r);
            EXPECT_EQ(corner->colors.g, c.expected.g);
            EXPECT_EQ(corner->colors.b, c.expected.b);
            EXPECT_EQ(corner->colors.a, c.expected.a);
        }
        // The colour as set stays readable.
        EXPECT_TRUE(ccc3BEqual(sprite->getColor(), c.colour));
        texture->release();
    }
}

// A sprite without an image borrows a white texture kept under a fixed key. The first such sprite
// makes it, later ones find it, and a sprite whose texture is set to null returns to it.
TEST_F(CCSpriteTest, WhiteTextureIsMadeOnceAndShared)
{
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    ASSERT_EQ(cache->textureForKey(kCCSpriteWhiteTextureKey), nullptr) << "a fresh cache";
    CCSprite* first = CCSprite::createEmpty();
    ASSERT_NE(first, nullptr);
    CCTexture2D* white = cache->textureForKey(kCCSpriteWhiteTextureKey);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(first->getTexture(), white);
    EXPECT_EQ(white->getPixelsWide(), 2u);
    EXPECT_EQ(white->getPixelsHigh(), 2u);
    // The sprite has the 2 x 2 texture but an empty region, so it covers no area until a texture
    // rectangle is set.
    EXPECT_TRUE(first->getTextureRect().equals(CCRectZero));
    EXPECT_TRUE(first->getContentSize().equals(CCSizeZero));

    CCSprite* second = CCSprite::createEmpty();
    EXPECT_EQ(second->getTexture(), white) << "found in the cache the second time";
    EXPECT_EQ(cache->textureForKey(kCCSpriteWhiteTextureKey), white);

    // A texture set to null goes back to the white one.
    CCTexture2D* other = makeSolidTexture(2, 2, {10, 20, 30, 255});
    second->setTexture(other);
    EXPECT_EQ(second->getTexture(), other);
    second->setTexture(nullptr);
    EXPECT_EQ(second->getTexture(), white);
    // The sprite has already let go of this texture, so the test's own reference is the one to
    // give back.
    other->release();

    // White pixels where the sprite lies: a 10 x 10 white rectangle.
    first->setTextureRect(CCRect(0, 0, 2, 2));
    // The 2 x 2 region times 5 is 10 x 10 pixels around (20, 20), so it runs from 15 to 25. Pixel
    // 20 is inside and pixel 26 just outside.
    first->setScale(5);
    first->setPosition(CCPoint(20, 20));
    drawNode(first);
    EXPECT_EQ(gl->pixel(20, 20), rgbPixel(255, 255, 255));
    EXPECT_EQ(gl->pixel(26, 20), rgbPixel(0, 0, 0));
}

// The create functions answer null when there is nothing to show, whether that is a null texture,
// a null frame, an unreadable file or an unknown frame name.
TEST_F(CCSpriteTest, NoTextureIsRefused)
{
    EXPECT_EQ(CCSprite::createWithTexture(nullptr), nullptr);
    auto* sprite = new CCSprite();
    // A refused initialisation returns false and leaves the object to its owner, so it still has
    // to be released.
    EXPECT_FALSE(sprite->initWithTexture(nullptr));
    sprite->release();
    EXPECT_EQ(CCSprite::create("missing.png"), nullptr);
    EXPECT_EQ(CCSprite::createWithFileRect("missing.png", CCRect(0, 0, 1, 1)), nullptr);
    EXPECT_EQ(CCSprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(CCSprite::createWithSpriteFrameName("no such frame"), nullptr);
}

TEST_F(CCSpriteTest, WithoutMaximumTextureSizeTheSpriteHasNoTextureAndDrawsNothing)
{
    // A configuration that has not gathered the driver's limits: as before a
    // GL view exists.
    CCConfiguration::purgeConfiguration();
    // A limit of 0 fits no texture, not even the 2 x 2 white one, so the sprite is created without
    // a texture and nothing is put in the cache.
    ASSERT_EQ(CCConfiguration::sharedConfiguration()->getMaxTextureSize(), 0);
    CCSprite* sprite = CCSprite::createEmpty();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getTexture(), nullptr);
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey(kCCSpriteWhiteTextureKey), nullptr);
    // Region and position would cover pixels 22 to 42. The sprite is thus in view, and the
    // untouched blue at (32, 32) means that it did not draw.
    sprite->setTextureRect(CCRect(0, 0, 20, 20));
    sprite->setPosition(CCPoint(32, 32));
    // The counter is global and runs on between tests, so it is compared with its value just
    // before the draw.
    const unsigned int calls = ccDrawCallCount;
    drawNode(sprite, {0, 0, 255, 255});
    EXPECT_EQ(ccDrawCallCount, calls) << "no draw call";
    EXPECT_EQ(gl->pixel(32, 32), rgbPixel(0, 0, 255));
    // The configuration is gathered again for the tests after this one.
    CCConfiguration::sharedConfiguration()->gatherGPUInfo();
}

// A tinted sprite at half opacity over a blue background: the expected
// colour is blended here from the same numbers.
TEST_F(CCSpriteTest, TintedHalfOpacitySpriteOverBackgroundWithinOne)
{
    const ccColor3B tint = {255, 128, 0};
    const std::uint8_t opacity = 128;
    const GLPixel background = {0, 0, 255, 255};
    // The two kinds of texture reach the same colour by different ways. Premultiplied, the vertex
    // colour is scaled first and blended with GL_ONE; straight, GL_SRC_ALPHA scales it while
    // blending.
    for (bool premultiplied : {false, true}) {
        SCOPED_TRACE(premultiplied ? "premultiplied texture" : "straight texture");
        CCTexture2D* texture = makeSolidTexture(8, 8, {255, 255, 255, 255}, premultiplied);
        ASSERT_NE(texture, nullptr);
        CCSprite* sprite = CCSprite::createWithTexture(texture);
        sprite->setScale(2);
        sprite->setPosition(CCPoint(32, 32));
        sprite->setColor(tint);
        sprite->setOpacity(opacity);
        drawNode(sprite, background);

        // With a = 128 / 255, about .502, red is 255 * a = 128, green is 128 * a = 64.3 and so 64,
        // and blue is 255 * (1 - a) = 127. The check allows a difference of one because the
        // premultiplied way rounds once more, in the vertex colour.
        const float a = opacity / 255.0f;
        auto blend = [&](float source, float destination) {
            return static_cast<std::uint8_t>(std::lround(source * a + destination * (1 - a)));
        };
        const GLPixel expected = rgbPixel(blend(tint.r, background.r), blend(tint.g, background.g),
                                          blend(tint.b, background.b));
        // The 8 x 8 texture at scale 2 covers pixels 24 to 39 on both axes. The samples lie near
        // the edges and in the middle, and 23 and 40 are the first pixels outside.
        for (int y : {25, 32, 38}) {
            for (int x : {25, 32, 38}) {
                EXPECT_TRUE(nearRgb(gl->pixel(x, y), expected, 1))
                    << "at (" << x << ", " << y << "): " << testing::PrintToString(gl->pixel(x, y)) << " not "
                    << testing::PrintToString(expected);
            }
        }
        EXPECT_EQ(gl->pixel(23, 32), rgbPixel(0, 0, 255)) << "outside the 16 x 16 square";
        EXPECT_EQ(gl->pixel(40, 32), rgbPixel(0, 0, 255));
        texture->release();
    }
}

// A 2 x 2 texture of four colours (top row red, green; bottom row blue,
// white), shown 32 x 32 around the framebuffer's centre.
struct QuadrantCase {
    // The four colours are named as seen on screen, where y runs upwards, so the top quadrants are
    // read at the larger y.
    const char* name;
    bool rotated;
    bool flipX;
    bool flipY;
    GLPixel topLeft, topRight, bottomLeft, bottomRight;
};

TEST_F(CCSpriteTest, FlippedAndRotatedFramesShowTheRightQuadrants)
{
    const GLPixel red = rgbPixel(255, 0, 0), green = rgbPixel(0, 255, 0), blue = rgbPixel(0, 0, 255),
                  white = rgbPixel(255, 255, 255);
    CCTexture2D* texture = makeTexture(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    ASSERT_NE(texture, nullptr);
    // Nearest filtering keeps the four colours as hard squares. Linear filtering at this scale
    // would blend neighbours, and the quadrants would no longer hold pure colours.
    texture->setAliasTexParameters();
    // In the turned rows the bottom-right corner samples the bottom-left texel, blue, and the
    // top-right one the bottom-right texel, white. The flips then exchange whole columns or rows
    // of what is shown.
    const QuadrantCase cases[] = {
        {"plain", false, false, false, red, green, blue, white},
        {"flip X", false, true, false, green, red, white, blue},
        {"flip Y", false, false, true, blue, white, red, green},
        {"both flips", false, true, true, white, blue, green, red},
        // Stored turned: the sprite's bottom-left corner samples the
        // region's top-left texel, its top-left the top-right texel.
        {"rotated", true, false, false, green, white, red, blue},
        {"rotated, flip X", true, true, false, white, green, blue, red},
        {"rotated, flip Y", true, false, true, red, blue, green, white},
    };
    for (const QuadrantCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(texture, CCRect(0, 0, 2, 2));
        // The turn is set on the frame before the sprite is made from it, as the sprite reads it
        // at creation.
        frame->setRotated(c.rotated);
        CCSprite* sprite = CCSprite::createWithSpriteFrame(frame);
        ASSERT_NE(sprite, nullptr);
        sprite->setFlipX(c.flipX);
        sprite->setFlipY(c.flipY);
        // Two texels at scale 16 are 32 pixels, from 16 to 48 around the centre. The samples at 24
        // and 40 are the middles of the quadrants, and 12 lies outside.
        sprite->setScale(16);
        sprite->setPosition(CCPoint(32, 32));
        drawNode(sprite);
        EXPECT_EQ(gl->pixel(24, 40), c.topLeft);
        EXPECT_EQ(gl->pixel(40, 40), c.topRight);
        EXPECT_EQ(gl->pixel(24, 24), c.bottomLeft);
        EXPECT_EQ(gl->pixel(40, 24), c.bottomRight);
        EXPECT_EQ(gl->pixel(12, 32), rgbPixel(0, 0, 0)) << "outside";
    }
    texture->release();
}

// A frame's region, offset, original size and texture must all survive being set on a sprite and
// asked for again.
TEST_F(CCSpriteTest, DisplayFrameRoundTrip)
{
    CCTexture2D* texture = makeSolidTexture(64, 64, {255, 255, 255, 255});
    CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(texture, CCRect(8, 4, 20, 10));
    frame->setOffset(CCPoint(3, -2));
    frame->setOriginalSize(CCSize(30, 16));
    CCSprite* sprite = CCSprite::createWithTexture(texture);
    // The texture is already the right one, but the sprite shows all 64 x 64 of it, so sharing a
    // texture is not enough to count as displaying the frame.
    EXPECT_FALSE(sprite->isFrameDisplayed(frame));
    sprite->setDisplayFrame(frame);
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    // The values are compared one by one and not the pointers, because the sprite need not hand
    // back the same frame object.
    CCSpriteFrame* shown = sprite->displayFrame();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->getRect().equals(CCRect(8, 4, 20, 10)));
    EXPECT_TRUE(shown->getOffset().equals(CCPoint(3, -2)));
    EXPECT_TRUE(shown->getOriginalSize().equals(CCSize(30, 16)));
    EXPECT_EQ(shown->getTexture(), texture);
    // Another texture's frame takes that texture.
    CCTexture2D* other = makeSolidTexture(4, 4, {1, 2, 3, 255});
    CCSpriteFrame* otherFrame = CCSpriteFrame::createWithTexture(other, CCRect(0, 0, 4, 4));
    // With the texture changed, the first frame no longer counts as displayed.
    sprite->setDisplayFrame(otherFrame);
    EXPECT_EQ(sprite->getTexture(), other);
    EXPECT_FALSE(sprite->isFrameDisplayed(frame));
    // Unknown animations change nothing.
    sprite->setDisplayFrameWithAnimationName("no such animation", 0);
    // The sprite still has the texture of the last frame, so the failed lookup by name neither
    // cleared nor replaced it.
    EXPECT_EQ(sprite->getTexture(), other);
    other->release();
    texture->release();
}

} // namespace
} // namespace engine2d::test
