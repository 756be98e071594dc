// The atlas node on the headless GL context: tile counts, the blend and
// colour rules of premultiplied and straight textures (fields and pixels),
// the texture interface and refused initialisations.
#include "gl/AtlasTestSupport.h"

#include "CCDirector.h"
#include "base_nodes/CCAtlasNode.h"

namespace engine2d::test {
namespace {

using AtlasNodeTest = TextureGLTest;

// An atlas node whose quads show tile i of the texture at (x0 + 16 i, y0),
// 16 points square, as a subclass fills them.
class TileNode : public CCAtlasNode {
public:
    // Returns an autoreleased node, or null after deleting the one whose initialisation failed.
    // The node keeps its own reference to the texture, so callers may release theirs right after
    // this.
    static TileNode* make(CCTexture2D* texture, unsigned int tileWidth, unsigned int tileHeight, unsigned int items)
    {
        auto* node = new TileNode();
        if (!node->initWithTexture(texture, tileWidth, tileHeight, items)) {
            delete node;
            return nullptr;
        }
        node->autorelease();
        return node;
    }

    // One quad over (x, y, size, size) with the whole texture.
    void showWhole(float x, float y, float size)
    {
        // The quad is written at index 0 and the draw count is then cut to 1, so the remaining
        // quads of a larger atlas stay undrawn.
        const ccV3F_C4B_T2F_Quad q = rectQuad(x, y, size, size);
        getTextureAtlas()->updateQuad(&q, 0);
        setQuadsToDraw(1);
    }
};

TEST_F(AtlasNodeTest, TileCounts)
{
    struct Case {
        int textureWidth, textureHeight;
        unsigned int tileWidth, tileHeight;
        float scale;
        bool ignoreScale;
        unsigned int perRow, perColumn;
    };
    // The counts are whole tiles only: 100 / 16 gives 6 and the last 4 pixels are unused. A
    // texture smaller than one tile gives 0 x 0, yet initialisation succeeds. At scale 2 the 256
    // pixels are 128 points, hence 8 per row unless the scale is ignored.
    const Case cases[] = {
        {256, 64, 16, 16, 1.0f, false, 16, 4},
        {100, 16, 16, 16, 1.0f, false, 6, 1},
        {100, 40, 16, 16, 1.0f, false, 6, 2},
        {15, 15, 16, 16, 1.0f, false, 0, 0},
        {256, 64, 16, 16, 2.0f, false, 8, 2},  // content size in points
        {256, 64, 16, 16, 2.0f, true, 16, 4},  // in pixels
        {256, 64, 32, 8, 1.0f, false, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textureWidth << " x " << c.textureHeight << " by " << c.tileWidth
                                        << " x " << c.tileHeight << ", scale " << c.scale
                                        << (c.ignoreScale ? ", pixels" : ""));
        CCTexture2D* texture = makeSolidTexture(c.textureWidth, c.textureHeight, {255, 255, 255, 255});
        ASSERT_NE(texture, nullptr);
        director->setContentScaleFactor(c.scale);
        auto* node = new CCAtlasNode();
        // The flag has to be set before initWithTexture, which works out the tile counts.
        node->setIgnoreContentScaleFactor(c.ignoreScale);
        // An EXPECT and not an ASSERT, so that a failure still reaches the line putting the scale
        // back to 1 and does not distort later cases.
        EXPECT_TRUE(node->initWithTexture(texture, c.tileWidth, c.tileHeight, 3));
        director->setContentScaleFactor(1.0f);
        EXPECT_EQ(node->getItemsPerRow(), c.perRow);
        EXPECT_EQ(node->getItemsPerColumn(), c.perColumn);
        EXPECT_EQ(node->getItemWidth(), c.tileWidth);
        EXPECT_EQ(node->getItemHeight(), c.tileHeight);
        EXPECT_EQ(node->getQuadsToDraw(), 3u);
        ASSERT_NE(node->getTextureAtlas(), nullptr);
        EXPECT_EQ(node->getTextureAtlas()->getCapacity(), 3u);
        EXPECT_EQ(node->getTexture(), texture);
        // The node came from new without autorelease, so the test owns it and releases it by hand.
        node->release();
        texture->release();
    }
}

TEST_F(AtlasNodeTest, PremultipliedTexture)
{
    CCTexture2D* texture = makeSolidTexture(4, 4, {255, 255, 255, 255}, true);
    ASSERT_NE(texture, nullptr);
    TileNode* node = TileNode::make(texture, 2, 2, 1);
    texture->release();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getBlendFunc().src, static_cast<std::uint32_t>(GL_ONE));
    EXPECT_EQ(node->getBlendFunc().dst, static_cast<std::uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_TRUE(node->isOpacityModifyRGB());
    EXPECT_NE(node->getShaderProgram(), nullptr);

    node->setOpacity(128);
    // The displayed colour is what gets drawn: 255 x 128 / 255 = 128. getColor() reports the
    // colour the caller set, untouched by opacity.
    EXPECT_TRUE(ccc3BEqual(node->getDisplayedColor(), ccc3(128, 128, 128))) << "colour times opacity";
    EXPECT_TRUE(ccc3BEqual(node->getColor(), ccc3(255, 255, 255))) << "the colour as set";

    node->setColor(ccc3(200, 100, 50));
    // 200 x 128 / 255 is 100.4, 100 gives 50.2 and 50 gives 25.1, each cut to a whole number.
    EXPECT_TRUE(ccc3BEqual(node->getDisplayedColor(), ccc3(100, 50, 25))) << "truncated x 128 / 255";
    EXPECT_TRUE(ccc3BEqual(node->getColor(), ccc3(200, 100, 50)));

    // Switching the rule off keeps the colour the caller sees.
    node->setOpacityModifyRGB(false);
    EXPECT_FALSE(node->isOpacityModifyRGB());
    EXPECT_TRUE(ccc3BEqual(node->getColor(), ccc3(200, 100, 50)));
    // The displayed colour goes back to the full 200, 100, 50, so the opacity of 128 set earlier
    // is no longer multiplied in.
    EXPECT_TRUE(ccc3BEqual(node->getDisplayedColor(), ccc3(200, 100, 50)));
    node->setOpacity(64);
    EXPECT_TRUE(ccc3BEqual(node->getDisplayedColor(), ccc3(200, 100, 50))) << "opacity in alpha only now";
}

TEST_F(AtlasNodeTest, StraightTexture)
{
    CCTexture2D* texture = makeSolidTexture(4, 4, {255, 255, 255, 255}, false);
    ASSERT_NE(texture, nullptr);
    TileNode* node = TileNode::make(texture, 2, 2, 1);
    texture->release();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getBlendFunc().src, static_cast<std::uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(node->getBlendFunc().dst, static_cast<std::uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_FALSE(node->isOpacityModifyRGB());
    node->setColor(ccc3(200, 100, 50));
    // With a straight texture the opacity travels in alpha alone, and the blend function
    // multiplies by it when drawing.
    node->setOpacity(128);
    EXPECT_TRUE(ccc3BEqual(node->getDisplayedColor(), ccc3(200, 100, 50))) << "passed on unchanged";
    EXPECT_TRUE(ccc3BEqual(node->getColor(), ccc3(200, 100, 50)));
    EXPECT_EQ(node->getDisplayedOpacity(), 128);
}

// The node tinted (255, 128, 0) at opacity 128 over opaque blue, with a
// half-transparent white texture in either alpha form: both rules give the
// same straight-alpha picture, (64, 32, 191) within rounding. A
// premultiplied texture drawn by the straight rule (or the reverse) would
// give half or twice the red.
TEST_F(AtlasNodeTest, BlendAndColourRulesInPixels)
{
    struct Case {
        const char* name;
        ccColor4B texel;
        bool premultiplied;
    };
    // Both texels describe half-transparent white. With the node's opacity the alpha is (128 /
    // 255)^2, about 0.252, so red is 255 x 0.252 = 64, green 128 x 0.252 = 32, and the blue
    // background keeps 255 x 0.748 = 191.
    const Case cases[] = {
        {"premultiplied", {128, 128, 128, 128}, true},
        {"straight", {255, 255, 255, 128}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCTexture2D* texture = makeSolidTexture(2, 2, c.texel, c.premultiplied);
        ASSERT_NE(texture, nullptr);
        // The atlas has room for four quads, but showWhole() draws one, which the single draw call
        // and the pixel outside the quad confirm.
        TileNode* node = TileNode::make(texture, 1, 1, 4);
        texture->release();
        ASSERT_NE(node, nullptr);
        // The quad covers 8 to 40 on both axes, so (24, 24) is its middle and (50, 50) lies
        // outside.
        node->showWhole(8, 8, 32);
        node->setColor(ccc3(255, 128, 0));
        node->setOpacity(128);

        gl->beginFrame(0, 0, 1, 1);
        const unsigned int calls = ccDrawCallCount;
        node->visit();
        EXPECT_EQ(ccDrawCallCount, calls + 1);
        const GLPixel inside = gl->pixel(24, 24);
        EXPECT_NEAR(inside.r, 64, 2);
        EXPECT_NEAR(inside.g, 32, 2);
        EXPECT_NEAR(inside.b, 191, 1);
        EXPECT_EQ(gl->pixel(50, 50), (GLPixel{0, 0, 255, 255})) << "outside the quad";

        // Opaque and untinted: the texel as it is (premultiplied by its alpha).
        node->setColor(ccc3(255, 255, 255));
        node->setOpacity(255);
        // The background is now opaque black and adds nothing, so a half-transparent white texel
        // reads 128 in either form.
        gl->beginFrame(0, 0, 0, 1);
        node->visit();
        const GLPixel plain = gl->pixel(24, 24);
        EXPECT_NEAR(plain.r, 128, 1);
        EXPECT_NEAR(plain.b, 128, 1);
    }
}

TEST_F(AtlasNodeTest, TextureInterface)
{
    CCTexture2D* first = makeSolidTexture(256, 64, {255, 255, 255, 255}, true);
    CCTexture2D* second = makeSolidTexture(100, 16, {255, 255, 255, 255}, false);
    ASSERT_TRUE(first && second);
    CCAtlasNode* node = TileNode::make(first, 16, 16, 2);
    ASSERT_NE(node, nullptr);
    CCTextureProtocol* face = node;
    EXPECT_EQ(face->getTexture(), first);
    EXPECT_EQ(face->getBlendFunc().src, static_cast<std::uint32_t>(GL_ONE));

    // Another texture of another size: its blend and opacity rule, the old
    // tile counts.
    face->setTexture(second);
    // Replacing the texture passes it to the same atlas, which takes a reference to the new one
    // and drops the old. That leaves second with two owners, the test and the atlas, and first
    // with the test alone.
    EXPECT_EQ(node->getTexture(), second);
    EXPECT_EQ(node->getTextureAtlas()->getTexture(), second);
    EXPECT_EQ(second->retainCount(), 2u);
    EXPECT_EQ(first->retainCount(), 1u);
    EXPECT_EQ(face->getBlendFunc().src, static_cast<std::uint32_t>(GL_SRC_ALPHA));
    EXPECT_FALSE(node->isOpacityModifyRGB());
    // The counts still belong to the 256 x 64 texture; the 100 x 16 one would give 6 and 1. They
    // are worked out at initialisation only, so a texture with another layout needs a new
    // initialisation.
    EXPECT_EQ(node->getItemsPerRow(), 16u);
    EXPECT_EQ(node->getItemsPerColumn(), 4u);

    // A blend function set by the caller replaces the one chosen from the texture.
    face->setBlendFunc({GL_ONE, GL_ZERO});
    EXPECT_EQ(node->getBlendFunc().dst, static_cast<std::uint32_t>(GL_ZERO));

    // Another atlas: retained, the old one released.
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(first, 1);
    ASSERT_NE(atlas, nullptr);
    node->setTextureAtlas(atlas);
    // One reference belongs to the autorelease pool from creation and the other to the node.
    EXPECT_EQ(atlas->retainCount(), 2u);
    EXPECT_EQ(node->getTexture(), first);
    first->release();
    second->release();
}

TEST_F(AtlasNodeTest, RefusedInitialisation)
{
    CCTexture2D* texture = makeSolidTexture(16, 16, {255, 255, 255, 255});
    ASSERT_NE(texture, nullptr);
    struct Case {
        const char* name;
        CCTexture2D* texture;
        unsigned int tileWidth, tileHeight, items;
    };
    // The zero tile sizes would otherwise be divisors in the tile counts, and the last case asks
    // for one item more than an atlas can hold.
    const Case cases[] = {
        {"no texture", nullptr, 4, 4, 2},
        {"tile width 0", texture, 0, 4, 2},
        {"tile height 0", texture, 4, 0, 2},
        {"an atlas that cannot hold the items", texture, 4, 4, CCTextureAtlas::kMaxCapacity + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* node = new CCAtlasNode();
        EXPECT_FALSE(node->initWithTexture(c.texture, c.tileWidth, c.tileHeight, c.items));
        // After a refusal the node has no atlas, so getTexture, setTexture and draw each have to
        // cope with a null one.
        EXPECT_EQ(node->getTextureAtlas(), nullptr) << "nothing to write or draw through";
        EXPECT_EQ(node->getTexture(), nullptr);
        node->setTexture(texture); // without an atlas: nothing
        EXPECT_EQ(node->getTexture(), nullptr);
        const unsigned int calls = ccDrawCallCount;
        // draw() is called directly, so the unchanged call count comes from draw itself and not
        // from visit() skipping the node.
        node->draw();
        EXPECT_EQ(ccDrawCallCount, calls);
        node->release();
    }
    // Three of the refused nodes were given this texture, and none may keep a reference: only the
    // test's own is left.
    EXPECT_EQ(texture->retainCount(), 1u);
    texture->release();

    // Creation from a file returns null both for a file that does not exist and for a null name,
    // so callers have to check the result.
    EXPECT_EQ(CCAtlasNode::create("no-such-tiles.png", 16, 16, 4), nullptr);
    EXPECT_EQ(CCAtlasNode::create(nullptr, 16, 16, 4), nullptr);
}

} // namespace
} // namespace engine2d::test
