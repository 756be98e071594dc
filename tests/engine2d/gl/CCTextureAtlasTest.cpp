// The texture atlas on the headless GL context: quad edits over labelled
// quads, the index array, capacity changes, uploads and draws counted
// through a recording table of GL calls, and pixels of drawn quads.
#include "gl/AtlasTestSupport.h"

#include "CCDirector.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"

#include <cstring>
#include <functional>
#include <string>

namespace engine2d::test {
namespace {

using TextureAtlasTest = TextureGLTest;

// An atlas of capacity slots (no texture) holding the labels of text, one
// letter per quad ('.' for an empty quad), dirty flag cleared.
CCTextureAtlas* labelledAtlas(const std::string& text, unsigned int capacity)
{
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(nullptr, capacity);
    if (!atlas) {
        return nullptr;
    }
    for (unsigned int i = 0; i < text.size(); ++i) {
        const ccV3F_C4B_T2F_Quad q = labelledQuad(text[i] == '.' ? 0 : text[i] - 'A' + 1);
        atlas->updateQuad(&q, i);
    }
    atlas->setDirty(false);
    return atlas;
}

struct EditCase {
    const char* name;
    const char* before;
    unsigned int capacity;
    std::function<void(CCTextureAtlas*)> edit;
    // The first slots after the edit (as many as the text has).
    const char* after;
    unsigned int total;
    bool dirty;
};

ccV3F_C4B_T2F_Quad quadOf(char letter)
{
    return labelledQuad(letter - 'A' + 1);
}

TEST_F(TextureAtlasTest, QuadEditsOverLabelledQuads)
{
    const ccV3F_C4B_T2F_Quad x = quadOf('X'), y = quadOf('Y'), z = quadOf('Z');
    const ccV3F_C4B_T2F_Quad xyz[3] = {x, y, z};
    const EditCase cases[] = {
        // updateQuad
        {"update in use", "ABC", 8, [&](CCTextureAtlas* a) { a->updateQuad(&x, 1); }, "AXC", 3, true},
        {"update at 5 raises the total to 6", "AB", 8, [&](CCTextureAtlas* a) { a->updateQuad(&x, 5); }, "AB...X",
         6, true},
        {"update at the last slot", "AB", 4, [&](CCTextureAtlas* a) { a->updateQuad(&x, 3); }, "AB.X", 4, true},
        {"update past the capacity does nothing", "AB", 4, [&](CCTextureAtlas* a) { a->updateQuad(&x, 4); }, "AB..",
         2, false},
        // insertQuad
        {"insert at the total appends", "ABC", 8, [&](CCTextureAtlas* a) { a->insertQuad(&x, 3); }, "ABCX", 4, true},
        {"insert at 0 moves every quad", "ABC", 8, [&](CCTextureAtlas* a) { a->insertQuad(&x, 0); }, "XABC", 4, true},
        {"insert in the middle", "ABC", 8, [&](CCTextureAtlas* a) { a->insertQuad(&x, 2); }, "ABXC", 4, true},
        {"insert into a full atlas does nothing", "ABC", 3, [&](CCTextureAtlas* a) { a->insertQuad(&x, 1); }, "ABC",
         3, false},
        {"insert past the total does nothing", "ABC", 8, [&](CCTextureAtlas* a) { a->insertQuad(&x, 4); }, "ABC..",
         3, false},
        // insertQuads
        {"insert 3 at 1", "ABC", 8, [&](CCTextureAtlas* a) { a->insertQuads(xyz, 1, 3); }, "AXYZBC", 6, true},
        {"insert 3 at the end, filling the capacity", "ABC", 6, [&](CCTextureAtlas* a) { a->insertQuads(xyz, 3, 3); },
         "ABCXYZ", 6, true},
        {"insert 3 with room for 2 does nothing", "ABC", 5, [&](CCTextureAtlas* a) { a->insertQuads(xyz, 0, 3); },
         "ABC..", 3, false},
        // insertQuadFromIndex
        {"move one quad from 0 to 2", "ABCD", 8, [](CCTextureAtlas* a) { a->insertQuadFromIndex(0, 2); }, "BCAD", 4,
         true},
        {"move one quad from 3 to 1", "ABCD", 8, [](CCTextureAtlas* a) { a->insertQuadFromIndex(3, 1); }, "ADBC", 4,
         true},
        {"move one quad onto itself", "ABCD", 8, [](CCTextureAtlas* a) { a->insertQuadFromIndex(2, 2); }, "ABCD", 4,
         false},
        {"move one quad past the total does nothing", "ABCD", 8,
         [](CCTextureAtlas* a) { a->insertQuadFromIndex(1, 4); }, "ABCD", 4, false},
        // moveQuadsFromIndex
        {"move a run of 1 from 3 to 1", "ABCDE", 8, [](CCTextureAtlas* a) { a->moveQuadsFromIndex(3, 1, 1); },
         "ADBCE", 5, true},
        {"move a run of 2 from 1 to 3", "ABCDE", 8, [](CCTextureAtlas* a) { a->moveQuadsFromIndex(1, 2, 3); },
         "ADEBC", 5, true},
        {"move a run of 2 from 3 to 0", "ABCDE", 8, [](CCTextureAtlas* a) { a->moveQuadsFromIndex(3, 2, 0); },
         "DEABC", 5, true},
        {"move a run onto itself", "ABCDE", 8, [](CCTextureAtlas* a) { a->moveQuadsFromIndex(2, 2, 2); }, "ABCDE", 5,
         false},
        {"move a run past the total does nothing", "ABCDE", 8,
         [](CCTextureAtlas* a) { a->moveQuadsFromIndex(1, 2, 4); }, "ABCDE", 5, false},
        // moveQuadsFromIndexTo
        {"move the tail up", "ABCD", 8, [](CCTextureAtlas* a) { a->moveQuadsFromIndexTo(2, 4); }, "ABCDCD", 4,
         false},
        {"move the tail down", "ABCD", 8, [](CCTextureAtlas* a) { a->moveQuadsFromIndexTo(2, 1); }, "ACDD", 4,
         false},
        {"move the tail past the capacity does nothing", "ABCD", 5,
         [](CCTextureAtlas* a) { a->moveQuadsFromIndexTo(2, 4); }, "ABCD.", 4, false},
        // fillWithEmptyQuadsFromIndex
        {"empty quads over slots 1 and 2", "ABCD", 8, [](CCTextureAtlas* a) { a->fillWithEmptyQuadsFromIndex(1, 2); },
         "A..D", 4, false},
        {"empty quads past the capacity do nothing", "ABCD", 4,
         [](CCTextureAtlas* a) { a->fillWithEmptyQuadsFromIndex(2, 3); }, "ABCD", 4, false},
        // removals
        {"remove the last quad only lowers the total", "ABCD", 8,
         [](CCTextureAtlas* a) { a->removeQuadAtIndex(3); }, "ABCD", 3, true},
        {"remove the first quad", "ABCD", 8, [](CCTextureAtlas* a) { a->removeQuadAtIndex(0); }, "BCDD", 3, true},
        {"remove past the total does nothing", "ABCD", 8, [](CCTextureAtlas* a) { a->removeQuadAtIndex(4); }, "ABCD",
         4, false},
        {"remove 2 in the middle", "ABCDE", 8, [](CCTextureAtlas* a) { a->removeQuadsAtIndex(1, 2); }, "ADEDE", 3,
         true},
        {"remove the tail of 2", "ABCDE", 8, [](CCTextureAtlas* a) { a->removeQuadsAtIndex(3, 2); }, "ABCDE", 3, true},
        {"remove a run past the total does nothing", "ABCDE", 8,
         [](CCTextureAtlas* a) { a->removeQuadsAtIndex(4, 2); }, "ABCDE", 5, false},
        {"remove all keeps the memory", "ABC", 8, [](CCTextureAtlas* a) { a->removeAllQuads(); }, "ABC", 0, false},
        // increaseTotalQuadsWith
        {"count 2 more quads", "AB", 8, [](CCTextureAtlas* a) { a->increaseTotalQuadsWith(2); }, "AB..", 4, false},
        {"count past the capacity does nothing", "AB", 3, [](CCTextureAtlas* a) { a->increaseTotalQuadsWith(2); },
         "AB.", 2, false},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCTextureAtlas* atlas = labelledAtlas(c.before, c.capacity);
        ASSERT_NE(atlas, nullptr);
        c.edit(atlas);
        EXPECT_EQ(atlas->isDirty(), c.dirty); // before getQuads, which marks it dirty
        EXPECT_EQ(atlas->getTotalQuads(), c.total);
        EXPECT_EQ(atlas->getCapacity(), c.capacity);
        EXPECT_EQ(slotLabels(atlas, static_cast<unsigned int>(std::string(c.after).size())), c.after);
    }
}

TEST_F(TextureAtlasTest, NewAtlasAndInitialisation)
{
    auto* empty = new CCTextureAtlas();
    EXPECT_EQ(empty->getTotalQuads(), 0u);
    EXPECT_EQ(empty->getCapacity(), 0u);
    EXPECT_EQ(empty->getTexture(), nullptr);
    EXPECT_EQ(empty->getVAOName(), 0u);
    EXPECT_FALSE(empty->isDirty());
    empty->drawQuads(); // no storage: nothing drawn
    empty->release();

    CCTexture2D* texture = makeSolidTexture(2, 2, {255, 255, 255, 255});
    ASSERT_NE(texture, nullptr);
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(texture, 3);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(texture->retainCount(), 2u);
    EXPECT_TRUE(atlas->isDirty()) << "initialisation marks the atlas dirty";
    EXPECT_NE(atlas->getVAOName(), 0u);
    EXPECT_NE(atlas->getBufferName(0), 0u);
    EXPECT_NE(atlas->getBufferName(1), 0u);
    EXPECT_STREQ(atlas->description(), "<CCTextureAtlas | totalQuads = 0>");

    // Index array: 4i, 4i+1, 4i+2, 4i+3, 4i+2, 4i+1 for every slot.
    const GLuint expected[18] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 8, 9, 10, 11, 10, 9};
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(atlas->getIndices()[i], expected[i]) << "index " << i;
    }
    // The quads start zeroed.
    const ccV3F_C4B_T2F_Quad zero{};
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(&atlas->getQuads()[i], &zero, sizeof zero), 0) << "slot " << i;
    }

    // setTexture retains the new texture and leaves the dirty flag alone.
    CCTexture2D* other = makeSolidTexture(2, 2, {0, 0, 0, 255});
    atlas->setDirty(false);
    atlas->setTexture(other);
    EXPECT_EQ(texture->retainCount(), 1u);
    EXPECT_EQ(other->retainCount(), 2u);
    EXPECT_FALSE(atlas->isDirty());
    atlas->setTexture(other); // the same one again keeps one reference
    EXPECT_EQ(other->retainCount(), 2u);
    texture->release();
    other->release();
}

TEST_F(TextureAtlasTest, RefusedCreation)
{
    EXPECT_EQ(CCTextureAtlas::create("no-such-image.png", 4), nullptr);
    EXPECT_EQ(CCTextureAtlas::create(nullptr, 4), nullptr);

    CCTexture2D* texture = makeSolidTexture(2, 2, {255, 255, 255, 255});
    ASSERT_NE(texture, nullptr);
    // A capacity whose indices could not be counted by one draw call.
    EXPECT_EQ(CCTextureAtlas::createWithTexture(texture, CCTextureAtlas::kMaxCapacity + 1), nullptr);
    EXPECT_EQ(texture->retainCount(), 1u) << "a failed initialisation keeps no texture";
    auto* atlas = new CCTextureAtlas();
    EXPECT_FALSE(atlas->initWithTexture(texture, 0xFFFFFFFFu));
    EXPECT_EQ(atlas->getTexture(), nullptr);
    EXPECT_EQ(atlas->getCapacity(), 0u);
    atlas->drawQuads();
    atlas->release();
    EXPECT_EQ(texture->retainCount(), 1u);
    texture->release();
}

TEST_F(TextureAtlasTest, ResizeCapacity)
{
    CCTextureAtlas* atlas = labelledAtlas("ABCDE", 6);
    ASSERT_NE(atlas, nullptr);
    {
        AtlasCallLog log;
        EXPECT_TRUE(atlas->resizeCapacity(6));
        EXPECT_FALSE(atlas->isDirty()) << "the same capacity changes nothing";
        EXPECT_TRUE(log.filledBufferData.empty() && log.orphanSizes.empty()) << "and touches no buffer";
    }
    {
        AtlasCallLog log;
        EXPECT_TRUE(atlas->resizeCapacity(3));
        EXPECT_EQ(atlas->getCapacity(), 3u);
        EXPECT_EQ(atlas->getTotalQuads(), 3u) << "clamped";
        EXPECT_TRUE(atlas->isDirty());
        // Both buffers specified again from the arrays.
        EXPECT_EQ(log.filledBufferData, (std::vector<GLsizeiptr>{3 * 96, 3 * 24}));
        EXPECT_EQ(slotLabels(atlas, 3), "ABC");
    }
    EXPECT_TRUE(atlas->resizeCapacity(5));
    EXPECT_EQ(atlas->getTotalQuads(), 3u);
    EXPECT_EQ(slotLabels(atlas, 5), "ABC..") << "new slots are zero";
    EXPECT_EQ(atlas->getIndices()[4 * 6 + 3], 19u) << "indices rebuilt for the new slots";
    EXPECT_EQ(atlas->getIndices()[4 * 6 + 5], 17u);

    // Beyond the largest capacity: refused, the atlas as it was.
    EXPECT_FALSE(atlas->resizeCapacity(CCTextureAtlas::kMaxCapacity + 1));
    EXPECT_EQ(atlas->getCapacity(), 5u);
    EXPECT_EQ(slotLabels(atlas, 3), "ABC");

    // Down to nothing and back.
    EXPECT_TRUE(atlas->resizeCapacity(0));
    EXPECT_EQ(atlas->getCapacity(), 0u);
    EXPECT_EQ(atlas->getTotalQuads(), 0u);
    EXPECT_TRUE(atlas->resizeCapacity(2));
    EXPECT_EQ(slotLabels(atlas, 2), "..");
}

// A program drawing position, colour and texture, with the fixture's
// one-unit-per-pixel projection.
CCGLProgram* useTextureColorProgram()
{
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
    if (program) {
        program->use();
        program->setUniformsForBuiltins();
    }
    return program;
}

TEST_F(TextureAtlasTest, UploadsAndDrawsThroughTheRecordingTable)
{
    CCTexture2D* texture = makeSolidTexture(2, 2, {255, 255, 255, 255});
    ASSERT_NE(texture, nullptr);
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(texture, 8);
    ASSERT_NE(atlas, nullptr);
    for (unsigned int i = 0; i < 5; ++i) {
        const ccV3F_C4B_T2F_Quad q = rectQuad(static_cast<float>(i) * 10, 0, 8, 8);
        atlas->updateQuad(&q, i);
    }
    ASSERT_NE(useTextureColorProgram(), nullptr);
    ccGLBindTexture2D(0); // the texture's upload left it bound
    AtlasCallLog log;
    const unsigned int callsBefore = ccDrawCallCount;

    // Two draws of an unchanged atlas upload once; the upload covers every
    // quad in use, also when fewer are drawn.
    atlas->drawNumberOfQuads(2, 0);
    atlas->drawNumberOfQuads(2, 0);
    EXPECT_EQ(log.orphanSizes, (std::vector<GLsizeiptr>{5 * 96}));
    EXPECT_EQ(log.maps, 1);
    EXPECT_EQ(log.unmaps, 1);
    EXPECT_TRUE(log.filledBufferData.empty()) << "the map worked: no fallback";
    ASSERT_EQ(log.draws.size(), 2u);
    EXPECT_EQ(log.draws[0].count, 12);
    EXPECT_EQ(log.draws[0].type, static_cast<GLenum>(GL_UNSIGNED_INT));
    EXPECT_EQ(log.draws[0].offset, 0u);
    EXPECT_EQ(ccDrawCallCount, callsBefore + 2);
    EXPECT_FALSE(atlas->isDirty());
    EXPECT_EQ(log.textureBinds, (std::vector<GLuint>{texture->getName()})) << "bound once through the cache";
    EXPECT_EQ(log.vaoBinds, (std::vector<GLuint>{atlas->getVAOName()}));

    // More quads drawn than before, still unchanged: no new upload.
    log.clear();
    atlas->drawQuads();
    EXPECT_EQ(log.uploads(), 0u);
    ASSERT_EQ(log.draws.size(), 1u);
    EXPECT_EQ(log.draws[0].count, 30);

    // A draw from quad 3 starts at byte 3 x 24 of the 32-bit index buffer.
    log.clear();
    atlas->drawNumberOfQuads(2, 3);
    ASSERT_EQ(log.draws.size(), 1u);
    EXPECT_EQ(log.draws[0].offset, 3u * 24);
    EXPECT_EQ(log.draws[0].count, 12);

    // Drawing past the quads in use (inside the capacity) uploads what is
    // drawn first; past the capacity the draw is cut.
    log.clear();
    atlas->drawNumberOfQuads(10, 4);
    EXPECT_EQ(log.orphanSizes, (std::vector<GLsizeiptr>{8 * 96}));
    ASSERT_EQ(log.draws.size(), 1u);
    EXPECT_EQ(log.draws[0].count, 4 * 6);
    log.clear();
    atlas->drawNumberOfQuads(1, 8);
    EXPECT_TRUE(log.draws.empty()) << "no slot 8 in a capacity of 8";

    // An edit marks the atlas dirty: the next draw uploads again.
    log.clear();
    const ccV3F_C4B_T2F_Quad q = rectQuad(50, 0, 8, 8);
    atlas->updateQuad(&q, 1);
    atlas->drawQuads();
    atlas->drawQuads();
    EXPECT_EQ(log.uploads(), 1u);
    EXPECT_EQ(log.draws.size(), 2u);

    // A draw of 0 quads binds and counts nothing.
    ccGLInvalidateStateCache();
    log.clear();
    const unsigned int callsBeforeEmpty = ccDrawCallCount;
    atlas->setDirty(true);
    atlas->drawNumberOfQuads(0, 0);
    atlas->drawNumberOfQuadsN(0);
    EXPECT_TRUE(log.textureBinds.empty());
    EXPECT_TRUE(log.vaoBinds.empty());
    EXPECT_EQ(log.uploads(), 0u);
    EXPECT_EQ(log.maps, 0);
    EXPECT_TRUE(log.draws.empty());
    EXPECT_EQ(ccDrawCallCount, callsBeforeEmpty);
    EXPECT_TRUE(atlas->isDirty());

    // getQuads marks the atlas dirty (the caller may edit in place).
    atlas->setDirty(false);
    atlas->getQuads();
    EXPECT_TRUE(atlas->isDirty());
    texture->release();
}

TEST_F(TextureAtlasTest, CapacityZeroInitialisesAndGrows)
{
    CCTexture2D* texture = makeSolidTexture(2, 2, {0, 255, 0, 255});
    ASSERT_NE(texture, nullptr);
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(texture, 0);
    texture->release();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getCapacity(), 0u);
    EXPECT_EQ(atlas->getQuads(), nullptr);
    ASSERT_NE(useTextureColorProgram(), nullptr);
    {
        AtlasCallLog log;
        atlas->drawQuads();
        EXPECT_TRUE(log.draws.empty() && log.textureBinds.empty()) << "nothing to draw";
    }
    const ccV3F_C4B_T2F_Quad q = rectQuad(8, 8, 16, 16);
    atlas->updateQuad(&q, 0);
    EXPECT_EQ(atlas->getTotalQuads(), 0u) << "no slot yet";

    ASSERT_TRUE(atlas->resizeCapacity(2));
    atlas->updateQuad(&q, 0);
    EXPECT_EQ(atlas->getTotalQuads(), 1u);
    atlas->drawQuads();
    EXPECT_EQ(gl->pixel(16, 16), (GLPixel{0, 255, 0, 255}));
    EXPECT_EQ(gl->pixel(30, 30), (GLPixel{0, 0, 0, 0}));
}

TEST_F(TextureAtlasTest, TwoQuadsOnAFourColourTexture)
{
    // Rows top to bottom: red, green / blue, white.
    CCTexture2D* texture = makeTexture(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    ASSERT_NE(texture, nullptr);
    texture->setAliasTexParameters();
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(texture, 2);
    texture->release();
    ASSERT_NE(atlas, nullptr);

    // Quad 0: the whole texture, white vertices, over (0, 0)-(32, 32): the
    // image upright, top row at the top.
    const ccV3F_C4B_T2F_Quad whole = rectQuad(0, 0, 32, 32);
    // Quad 1: the white texel only, over (32, 0)-(64, 32); its top-left
    // corner red, the others (0, 128, 64): the colour bytes are normalised,
    // and the triangles are (top-left, bottom-left, top-right) and
    // (bottom-right, top-right, bottom-left), so the top-left corner's red
    // reaches only the upper-left half.
    ccV3F_C4B_T2F_Quad tinted = rectQuad(32, 0, 32, 32, {0, 128, 64, 255}, 0.75f, 0.75f, 0.75f, 0.75f);
    tinted.tl.colors = {255, 0, 0, 255};
    atlas->updateQuad(&whole, 0);
    atlas->insertQuad(&tinted, 1);
    ASSERT_EQ(atlas->getTotalQuads(), 2u);

    ASSERT_NE(useTextureColorProgram(), nullptr);
    atlas->drawQuads();

    EXPECT_EQ(gl->pixel(8, 24), (GLPixel{255, 0, 0, 255})) << "top left: the image's first pixel";
    EXPECT_EQ(gl->pixel(24, 24), (GLPixel{0, 255, 0, 255})) << "top right";
    EXPECT_EQ(gl->pixel(8, 8), (GLPixel{0, 0, 255, 255})) << "bottom left";
    EXPECT_EQ(gl->pixel(24, 8), (GLPixel{255, 255, 255, 255})) << "bottom right";

    // Below the bottom-left to top-right diagonal: no red at all.
    const GLPixel lower = gl->pixel(32 + 20, 14);
    EXPECT_EQ(lower.r, 0);
    EXPECT_NEAR(lower.g, 128, 1);
    EXPECT_NEAR(lower.b, 64, 1);
    const GLPixel corner = gl->pixel(32 + 28, 3);
    EXPECT_EQ(corner.r, 0);
    EXPECT_NEAR(corner.g, 128, 1);
    // Above it: red from the top-left corner by its barycentric weight in
    // (top-left, bottom-left, top-right): 1 - (32 - y) / 32 - x / 32 at the
    // pixel centre (14.5, 20.5), that is 6 / 32.
    const GLPixel upper = gl->pixel(32 + 14, 20);
    const float redWeight = 1.0f - (32.0f - 20.5f) / 32.0f - 14.5f / 32.0f;
    EXPECT_NEAR(upper.r, 255.0f * redWeight, 2.0f);
    EXPECT_NEAR(upper.g, 128.0f * (1.0f - redWeight), 2.0f);
    EXPECT_EQ(gl->pixel(40, 40), (GLPixel{0, 0, 0, 0})) << "nothing above the quads";
}

TEST_F(TextureAtlasTest, LastQuadOfTwentyThousandLandsInPlace)
{
    constexpr unsigned int kQuads = 20000;
    CCTexture2D* texture = makeSolidTexture(2, 2, {255, 255, 255, 255});
    ASSERT_NE(texture, nullptr);
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(texture, kQuads);
    texture->release();
    ASSERT_NE(atlas, nullptr);
    // Every quad but the last a point-sized one in the corner; with 16-bit
    // indices the last one would take the vertices of quad 3615.
    for (unsigned int i = 0; i + 1 < kQuads; ++i) {
        const ccV3F_C4B_T2F_Quad q = rectQuad(0, 0, 0.25f, 0.25f, {255, 0, 0, 255});
        atlas->updateQuad(&q, i);
    }
    const ccV3F_C4B_T2F_Quad last = rectQuad(40, 40, 16, 16, {0, 255, 0, 255});
    atlas->updateQuad(&last, kQuads - 1);
    ASSERT_EQ(atlas->getTotalQuads(), kQuads);
    EXPECT_EQ(atlas->getIndices()[(kQuads - 1) * 6], 4 * (kQuads - 1));
    EXPECT_EQ(atlas->getIndices()[(kQuads - 1) * 6 + 3], 4 * (kQuads - 1) + 3);

    ASSERT_NE(useTextureColorProgram(), nullptr);
    atlas->drawQuads();
    EXPECT_EQ(gl->pixel(48, 48), (GLPixel{0, 255, 0, 255}));
    EXPECT_EQ(gl->pixel(30, 30), (GLPixel{0, 0, 0, 0}));

    // The last one alone, from its own start.
    gl->beginFrame();
    atlas->drawNumberOfQuads(1, kQuads - 1);
    EXPECT_EQ(gl->pixel(48, 48), (GLPixel{0, 255, 0, 255}));
    EXPECT_EQ(gl->pixel(0, 0), (GLPixel{0, 0, 0, 0})) << "the others not drawn";
}

} // namespace
} // namespace engine2d::test
