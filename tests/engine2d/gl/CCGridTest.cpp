// Grids on the headless GL context: the vertex, texture-coordinate and
// index tables, the window-sized texture, refused creations, and nodes
// visited through an active grid (same picture undeformed, a moved picture
// after moving vertices or tiles, GL state given back).
#include "gl/AtlasTestSupport.h"

#include "CCCamera.h"
#include "CCDirector.h"
#include "base_nodes/CCNode.h"
#include "effects/CCGrabber.h"
#include "effects/CCGrid.h"
#include "layers_scenes/CCLayer.h"
#include "math/kmGLStack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace engine2d::test {
namespace {

// A director with a 64 x 64 window in the two-dimensional projection (one
// point per framebuffer pixel).
class GridTest : public TextureGLTest {
protected:
    // The base fixture prepares the gl and director members that the code below uses. A fatal
    // failure inside it only returns from that inner call, so it has to be asked for again here
    // before director is touched.
    void SetUp() override
    {
        TextureGLTest::SetUp();
        if (HasFatalFailure())
            return;
        director->setProjection(kCCDirectorProjection2D);
    }

    // The window's picture: opaque blue behind content, which is a window-
    // sized layer holding a red box and a green-to-yellow gradient whose
    // left and right halves meet at x = 32. The content is the node a grid
    // goes on.
    CCNode* scene(CCLayer** content, float shiftX = 0)
    {
        // Children draw in the order they are added, so the blue layer lies under the content. The
        // box covers x 0 to 32 and the gradient x 32 to 56, both from y 12 to 52, which leaves
        // blue below, above and to the right.
        CCNode* root = CCNode::create();
        root->addChild(CCLayerColor::create(ccc4(0, 0, 255, 255)));
        CCLayer* layer = CCLayer::create();
        CCLayerColor* box = CCLayerColor::create(ccc4(255, 0, 0, 255), 32, 40);
        box->setPosition(CCPoint(0, 12));
        layer->addChild(box);
        // Green is 255 at both ends and only red changes with height. Box and gradient are centred
        // on y = 32, so their outlines would look the same upside down; this change of red is what
        // makes a vertically flipped picture differ.
        CCLayerGradient* gradient = CCLayerGradient::create(ccc4(0, 255, 0, 255), ccc4(255, 255, 0, 255),
                                                            CCPoint(0, 1));
        gradient->changeWidthAndHeight(24, 40);
        gradient->setPosition(CCPoint(32, 12));
        layer->addChild(gradient);
        // Only the content moves; the background keeps covering the window. With a shift of 8 the
        // box spans x 8 to 40, the gradient 40 to 64, and the leftmost 8 columns show blue.
        layer->setPosition(CCPoint(shiftX, 0));
        root->addChild(layer);
        *content = layer;
        return root;
    }

    // Gives the frame as four bytes per pixel, row after row, the layout that samePicture and at
    // index into. Row 0 is the bottom one, so y in at() runs the same way as y in points.
    std::vector<std::uint8_t> draw(CCNode* root)
    {
        gl->beginFrame();
        root->visit();
        return gl->readPixels();
    }

    // Every pixel within tolerance per channel; names the first that is not.
    static testing::AssertionResult samePicture(const std::vector<std::uint8_t>& expected,
                                                const std::vector<std::uint8_t>& actual, int tolerance = 1)
    {
        // The loop below indexes both buffers by the length of the first, so unequal lengths have
        // to be turned away before it.
        if (expected.size() != actual.size())
            return testing::AssertionFailure() << "sizes differ";
        int differing = 0;
        std::ostringstream first;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (std::abs(int(expected[i]) - int(actual[i])) > tolerance) {
                // The count goes up for each differing channel, but only the first one is
                // described. With a width of 64, byte 5154 is pixel 1288, reported as (8, 20)
                // channel 2.
                if (differing++ == 0) {
                    const size_t pixel = i / 4;
                    // The int conversions matter for the message: a std::uint8_t sent to a stream
                    // prints as a character, not as a number.
                    first << "first at (" << pixel % GLTestContext::kWidth << ", " << pixel / GLTestContext::kWidth
                          << ") channel " << i % 4 << ": " << int(expected[i]) << " expected, " << int(actual[i]);
                }
            }
        }
        if (differing == 0)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << differing << " channels differ, " << first.str();
    }

    // Reads one pixel without a range check, so x and y must lie inside the framebuffer. At a
    // width of 64, pixel (8, 20) starts at byte (20 * 64 + 8) * 4 = 5152.
    static GLPixel at(const std::vector<std::uint8_t>& pixels, int x, int y)
    {
        const size_t i = (size_t(y) * GLTestContext::kWidth + size_t(x)) * 4;
        return GLPixel{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
};

// Compares exactly, with no tolerance. That works because the expected coordinates are whole
// numbers that a float holds without rounding; a vertex with a NaN in it equals nothing, itself
// included.
bool sameVertex(const ccGridVertex& a, const ccGridVertex& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// A 2 x 1 grid on a 64 x 32 texture has steps of 32 points, (2 + 1) * (1 + 1) = 6 points shared
// between neighbouring tiles, and two triangles, so six indices, for each of its 2 tiles.
TEST_F(GridTest, Grid3DTablesOfATwoByOneGrid)
{
    CCTexture2D* texture = makeSolidTexture(64, 32, {255, 255, 255, 255});
    ASSERT_NE(texture, nullptr);
    CCGrid3D* grid = CCGrid3D::createWithTexture(CCSize(2, 1), texture, false);
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->isActive());
    EXPECT_EQ(grid->getReuseGrid(), 0);
    // One reference belongs to the test, given up by the release at the end, and one to the grid.
    EXPECT_EQ(texture->retainCount(), 2u);
    EXPECT_TRUE(grid->getStep().equals(CCPoint(32, 32)));

    ASSERT_EQ(grid->getVertices().size(), 6u);
    ASSERT_EQ(grid->getIndices().size(), 12u);
    // Tile 0 has its corners at points 0 (bottom left), 1 (top left), 2 (bottom right) and 3 (top
    // right), giving the triangles 0 2 1 and 2 3 1. The next tile is one column, so two points,
    // further on: each index grows by 2.
    EXPECT_EQ(grid->getIndices(), (std::vector<GLuint>{0, 2, 1, 2, 3, 1, 2, 4, 3, 4, 5, 3}));
    // Points column by column: (x, y) is number 2 x + y.
    const float expected[6][2] = {{0, 0}, {0, 32}, {32, 0}, {32, 32}, {64, 0}, {64, 32}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const ccGridVertex& v = grid->getVertices()[size_t(i)];
        EXPECT_EQ(v.x, expected[i][0]);
        EXPECT_EQ(v.y, expected[i][1]);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_FLOAT_EQ(grid->getTexCoordinates()[size_t(i)].u, expected[i][0] / 64);
        EXPECT_FLOAT_EQ(grid->getTexCoordinates()[size_t(i)].v, expected[i][1] / 32);
        EXPECT_TRUE(sameVertex(grid->getOriginalVertices()[size_t(i)], v));
    }
    // The argument counts grid points, not window points: (1, 1) is number 2 * 1 + 1 = 3, which
    // rests at (32, 32).
    EXPECT_TRUE(sameVertex(grid->vertex(CCPoint(1, 1)), ccGridVertex{32, 32, 0})) << "point 3";

    // vertex and setVertex address the same point; the original stays.
    grid->setVertex(CCPoint(1, 1), ccGridVertex{30, 35, 2});
    EXPECT_TRUE(sameVertex(grid->vertex(CCPoint(1, 1)), ccGridVertex{30, 35, 2}));
    EXPECT_TRUE(sameVertex(grid->getVertices()[3], ccGridVertex{30, 35, 2}));
    EXPECT_TRUE(sameVertex(grid->originalVertex(CCPoint(1, 1)), ccGridVertex{32, 32, 0}));

    // Outside the grid: a zero vertex, and nothing is written.
    const CCPoint outside[] = {CCPoint(3, 0), CCPoint(-1, 0), CCPoint(2, 2), CCPoint(1e30f, 0),
                               CCPoint(std::numeric_limits<float>::quiet_NaN(), 0)};
    // Valid x is 0 to 2 and valid y 0 to 1. The last two values test more than the range:
    // converting 1e30 or NaN to an int is undefined in C++, and NaN makes every ordered comparison
    // false, so a check of the form "x < 0 or x > 2" would let it through.
    for (const CCPoint& p : outside) {
        EXPECT_TRUE(sameVertex(grid->vertex(p), ccGridVertex{0, 0, 0})) << p.x << ", " << p.y;
        grid->setVertex(p, ccGridVertex{9, 9, 9});
    }
    // No point of this grid has x = 9, either at rest or after the change above, so a 9 could only
    // come from one of the refused writes.
    for (const ccGridVertex& v : grid->getVertices())
        EXPECT_NE(v.x, 9.0f);
    texture->release();
}

TEST_F(GridTest, TiledGridTablesOfATwoByOneGrid)
{
    CCTexture2D* texture = makeSolidTexture(64, 32, {255, 255, 255, 255});
    ASSERT_NE(texture, nullptr);
    CCTiledGrid3D* grid = CCTiledGrid3D::createWithTexture(CCSize(2, 1), texture, false);
    // The test drops its reference at once; from here the grid's own reference keeps the texture
    // alive.
    texture->release();
    ASSERT_NE(grid, nullptr);
    // One entry is a whole tile with four corners of its own, so neighbours share no vertices and
    // can be moved apart. The corners count bottom left, bottom right, top left, top right, which
    // gives the triangles 0 1 2 and 1 2 3, with 4 added for the second tile.
    ASSERT_EQ(grid->getVertices().size(), 2u);
    EXPECT_EQ(grid->getIndices(), (std::vector<GLuint>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}));

    const ccGridQuad second = grid->tile(CCPoint(1, 0));
    EXPECT_TRUE(sameVertex(second.bl, ccGridVertex{32, 0, 0}));
    EXPECT_TRUE(sameVertex(second.br, ccGridVertex{64, 0, 0}));
    EXPECT_TRUE(sameVertex(second.tl, ccGridVertex{32, 32, 0}));
    EXPECT_TRUE(sameVertex(second.tr, ccGridVertex{64, 32, 0}));
    EXPECT_EQ(std::memcmp(&second, &grid->getVertices()[1], sizeof second), 0) << "the second quad";
    const float expectedUV[4][2] = {{0.5f, 0}, {1, 0}, {0.5f, 1}, {1, 1}};
    // Texture coordinates are stored one per corner, in the same corner order as the quad, so
    // those of tile 1 begin at entry 4.
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(grid->getTexCoordinates()[size_t(4 + k)].u, expectedUV[k][0]) << "corner " << k;
        EXPECT_FLOAT_EQ(grid->getTexCoordinates()[size_t(4 + k)].v, expectedUV[k][1]) << "corner " << k;
    }

    // This is a copy, and changing it leaves the grid alone until setTile writes it back.
    ccGridQuad moved = second;
    moved.tr.x = 70;
    grid->setTile(CCPoint(1, 0), moved);
    EXPECT_EQ(grid->tile(CCPoint(1, 0)).tr.x, 70.0f);
    EXPECT_EQ(grid->originalTile(CCPoint(1, 0)).tr.x, 64.0f);
    grid->setTile(CCPoint(2, 0), moved); // outside: nothing
    EXPECT_EQ(grid->tile(CCPoint(2, 0)).tr.x, 0.0f);
    // Tile 0 touches the moved tile along x = 32 but owns its right-hand corners, so they stay
    // where they were.
    EXPECT_EQ(grid->tile(CCPoint(0, 0)).tr.x, 32.0f);
}

TEST_F(GridTest, WindowOf1024By768)
{
    director->setOpenGLView(new TestGLView(1024, 768, &ended));
    ASSERT_EQ(director->getWinSizeInPixels().width, 1024.0f);
    CCGrid3D* grid = CCGrid3D::create(CCSize(16, 12));
    ASSERT_NE(grid, nullptr);
    CCTexture2D* texture = grid->getTexture();
    // The sides of the texture are rounded up to powers of two: 768 becomes 1024, while the
    // content size stays at the window's 1024 x 768.
    EXPECT_EQ(texture->getPixelsWide(), 1024u);
    EXPECT_EQ(texture->getPixelsHigh(), 1024u);
    EXPECT_EQ(texture->getContentSizeInPixels().width, 1024.0f);
    EXPECT_EQ(texture->getContentSizeInPixels().height, 768.0f);
    // 1024 / 16 and 768 / 12 both give 64, so the step comes from the content size and not from
    // the 1024 x 1024 texture.
    EXPECT_TRUE(grid->getStep().equals(CCPoint(64, 64)));
    EXPECT_EQ(grid->getVertices().size(), 17u * 13u);
    // The searches start from the opposite ends of the range so that any coordinate can replace
    // them. The largest v must be 768 / 1024 = 0.75; a larger one would take in texture rows above
    // the window's picture.
    float maxU = 0, maxV = 0, minU = 1, minV = 1;
    for (const ccTex2F& t : grid->getTexCoordinates()) {
        maxU = std::max(maxU, t.u);
        maxV = std::max(maxV, t.v);
        minU = std::min(minU, t.u);
        minV = std::min(minV, t.v);
    }
    EXPECT_EQ(minU, 0.0f);
    EXPECT_EQ(maxU, 1.0f);
    EXPECT_EQ(minV, 0.0f);
    EXPECT_EQ(maxV, 0.75f);

    CCTiledGrid3D* tiled = CCTiledGrid3D::create(CCSize(16, 12));
    ASSERT_NE(tiled, nullptr);
    EXPECT_TRUE(tiled->getStep().equals(CCPoint(64, 64)));
    // One quad per tile, 16 * 12, against the 17 * 13 shared points of the plain grid.
    EXPECT_EQ(tiled->getVertices().size(), 192u);
    EXPECT_EQ(tiled->getTexture()->getPixelsHigh(), 1024u);
}

TEST_F(GridTest, RefusedCreation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Besides zero and negative sides these cover a fraction of a tile, values that are not
    // finite, and a size whose sides are fine one by one but whose 1e12 tiles are more than 32-bit
    // indices can number.
    const CCSize sizes[] = {CCSize(0, 4), CCSize(4, 0), CCSize(0, 0), CCSize(-1, 2), CCSize(2, -3),
                            CCSize(2.5f, 1), CCSize(nan, 1), CCSize(1, inf), CCSize(1e6f, 1e6f)};
    for (const CCSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        EXPECT_FALSE(CCGridBase::isValidGridSize(size));
        EXPECT_EQ(CCGridBase::create(size), nullptr);
        EXPECT_EQ(CCGrid3D::create(size), nullptr);
        EXPECT_EQ(CCTiledGrid3D::create(size), nullptr);
    }
    // The smallest legal size is accepted, which shows that the refusals above depend on the size
    // and not on the set-up.
    EXPECT_TRUE(CCGridBase::isValidGridSize(CCSize(1, 1)));
    EXPECT_NE(CCGrid3D::create(CCSize(1, 1)), nullptr);

    // No texture, or one the framebuffer cannot take (no GL texture behind
    // it): refused instead of drawing an empty picture.
    EXPECT_EQ(CCGrid3D::createWithTexture(CCSize(2, 2), nullptr, false), nullptr);
    // Constructed but never initialised, so it has no GL texture. The test holds the only
    // reference, and a refused grid that kept its own would push the count above 1.
    auto* hollow = new CCTexture2D();
    EXPECT_EQ(CCGrid3D::createWithTexture(CCSize(2, 2), hollow, false), nullptr);
    EXPECT_EQ(CCTiledGrid3D::createWithTexture(CCSize(2, 2), hollow, false), nullptr);
    EXPECT_EQ(hollow->retainCount(), 1u) << "a refused grid keeps nothing";
    hollow->release();

    // A window without pixels.
    const CCSize window = director->getWinSize();
    // The size was copied beforehand and is put back below, because the fixture still uses the
    // director after this body.
    director->setWinSize(CCSize(0, 0));
    EXPECT_EQ(CCGrid3D::create(CCSize(2, 2)), nullptr);
    director->setWinSize(window);
}

TEST_F(GridTest, UndeformedGridGivesThePictureWithoutOne)
{
    CCLayer* content = nullptr;
    CCNode* root = scene(&content);
    const std::vector<std::uint8_t> plain = draw(root);
    // Checks that the reference shows real content. If nothing were drawn at all, every comparison
    // below would match an equally empty picture.
    ASSERT_EQ(at(plain, 8, 20), (GLPixel{255, 0, 0, 255}));
    ASSERT_EQ(at(plain, 2, 2), (GLPixel{0, 0, 255, 255}));

    struct Case {
        const char* name;
        CCGridBase* grid;
    };
    // 301 x 301 points and 22500 tiles: past what 16-bit indices reach.
    const Case cases[] = {
        {"3D 4 x 4", CCGrid3D::create(CCSize(4, 4))},
        {"3D 1 x 1", CCGrid3D::create(CCSize(1, 1))},
        {"3D 300 x 300", CCGrid3D::create(CCSize(300, 300))},
        {"tiled 4 x 3", CCTiledGrid3D::create(CCSize(4, 3))},
        {"tiled 150 x 150", CCTiledGrid3D::create(CCSize(150, 150))},
    };
    // The two large cases have 301 * 301 = 90601 points and 22500 * 4 = 90000 corners, while
    // 16-bit indices end at 65535. Each round puts its grid in place of the previous one on the
    // same node.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.grid, nullptr);
        content->setGrid(c.grid);
        c.grid->setActive(true);
        // The counter is read before the frame and compared as a difference. The content's two
        // calls go into the grid's texture, and the grid itself adds one call however many tiles
        // it has.
        const unsigned int calls = ccDrawCallCount;
        EXPECT_TRUE(samePicture(plain, draw(root)));
        EXPECT_EQ(ccDrawCallCount, calls + 4) << "background, box, gradient and the grid";
        EXPECT_EQ(director->getProjection(), kCCDirectorProjection2D);
        c.grid->setActive(false);
    }
    content->setGrid(nullptr);
    EXPECT_TRUE(samePicture(plain, draw(root))) << "an inactive grid is not used";
}

TEST_F(GridTest, MovedVerticesMoveThePicture)
{
    CCLayer* content = nullptr;
    CCNode* root = scene(&content);
    const std::vector<std::uint8_t> plain = draw(root);
    CCLayer* shiftedContent = nullptr;
    // The expected picture comes from moving the layer itself, without a grid, so it does not
    // depend on the code under test.
    const std::vector<std::uint8_t> shifted = draw(scene(&shiftedContent, 8));

    // Every vertex 8 points to the right: the picture moves with them.
    CCGrid3D* grid = CCGrid3D::create(CCSize(4, 4));
    ASSERT_NE(grid, nullptr);
    // Four tiles need five points each way, hence the inclusive bounds. Starting from the original
    // vertex keeps the move at exactly 8 whatever the current vertex holds.
    for (int x = 0; x <= 4; ++x) {
        for (int y = 0; y <= 4; ++y) {
            ccGridVertex v = grid->originalVertex(CCPoint(float(x), float(y)));
            v.x += 8;
            grid->setVertex(CCPoint(float(x), float(y)), v);
        }
    }
    content->setGrid(grid);
    grid->setActive(true);
    EXPECT_TRUE(samePicture(shifted, draw(root)));

    // One vertex, the middle one, 6 points to the right: the red box's
    // right edge bulges there, the corners stay.
    for (int x = 0; x <= 4; ++x)
        for (int y = 0; y <= 4; ++y)
            grid->setVertex(CCPoint(float(x), float(y)), grid->originalVertex(CCPoint(float(x), float(y))));
    // The grid is still attached and active, so a changed vertex shows in the next draw with no
    // further call. The point rests at (32, 32), and the move stretches only the four tiles around
    // it, x and y 16 to 48.
    grid->setVertex(CCPoint(2, 2), ccGridVertex{38, 32, 0});
    const std::vector<std::uint8_t> bulged = draw(root);
    EXPECT_EQ(at(plain, 34, 31).g, 255) << "gradient there without the move";
    // The line between red and gradient now runs from (32, 16) to (38, 32). At the pixel centre's
    // height of 31.5 it lies at 32 + 6 * 15.5 / 16, about 37.8, so x = 34.5 is on the red side.
    EXPECT_EQ(at(bulged, 34, 31), (GLPixel{255, 0, 0, 255})) << "red box moved over it";
    // These three pixels lie outside the 16 to 48 square, in tiles that do not use the moved
    // point.
    EXPECT_EQ(at(bulged, 2, 2), at(plain, 2, 2));
    EXPECT_EQ(at(bulged, 60, 60), at(plain, 60, 60));
    EXPECT_EQ(at(bulged, 8, 20), at(plain, 8, 20));

    // A tile moved 8 points up on a tiled grid: its picture moves, the
    // tile's old place shows the background.
    CCTiledGrid3D* tiled = CCTiledGrid3D::create(CCSize(4, 4));
    ASSERT_NE(tiled, nullptr);
    ccGridQuad tile = tiled->originalTile(CCPoint(0, 1)); // (0, 16)-(16, 32), red
    // All four corners move by the same amount, so the tile keeps its shape and its part of the
    // texture. It now covers y 24 to 40, and no tile is left over y 16 to 24, where (8, 18) is
    // read.
    tile.bl.y += 8;
    tile.br.y += 8;
    tile.tl.y += 8;
    tile.tr.y += 8;
    tiled->setTile(CCPoint(0, 1), tile);
    content->setGrid(tiled);
    tiled->setActive(true);
    const std::vector<std::uint8_t> moved = draw(root);
    EXPECT_EQ(at(moved, 8, 18), (GLPixel{0, 0, 255, 255})) << "the tile left its place";
    EXPECT_EQ(at(moved, 8, 36), (GLPixel{255, 0, 0, 255}));
    EXPECT_EQ(at(moved, 40, 8), at(plain, 40, 8));
}

TEST_F(GridTest, DrawingStateIsGivenBack)
{
    CCLayer* content = nullptr;
    CCNode* root = scene(&content);
    CCGrid3D* grid = CCGrid3D::create(CCSize(2, 2));
    ASSERT_NE(grid, nullptr);
    content->setGrid(grid);
    grid->setActive(true);

    gl->beginFrame();
    GLint harnessFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &harnessFramebuffer);
    // A binding other than 0 is needed for the check to mean something: code that simply bound
    // framebuffer 0 afterwards would otherwise pass.
    ASSERT_NE(harnessFramebuffer, 0) << "the harness draws into its own framebuffer";
    // Three different colour values show up swapped channels, and all four are exact in binary, so
    // they can be compared without a tolerance later.
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);

    // Between the two calls drawing goes to the grid's framebuffer, in a
    // viewport of the window.
    grid->beforeDraw();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), grid->getGrabber()->getFramebuffer());
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Alpha has to be 0 so that places where the node draws nothing let the background through
    // when the grid is drawn over it.
    EXPECT_EQ(clear[3], 0.0f) << "the grid texture is cleared to transparent black";
    grid->afterDraw(content);

    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, harnessFramebuffer);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.25f);
    EXPECT_EQ(clear[1], 0.5f);
    EXPECT_EQ(clear[2], 0.75f);
    EXPECT_EQ(clear[3], 1.0f);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], GLTestContext::kWidth);
    EXPECT_EQ(viewport[3], GLTestContext::kHeight);

    // The same through a visit, with a dirty camera on the node: it is
    // applied (and so no longer dirty).
    content->getCamera()->setCenterXYZ(0, 0, 0);
    // Without this check the last expectation on the camera would also hold if the camera had
    // never been dirty.
    ASSERT_TRUE(content->getCamera()->isDirty());
    root->visit();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, harnessFramebuffer);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.25f);
    EXPECT_FALSE(content->getCamera()->isDirty());
    // The clear colour is state of the GL context, not of the nodes, so it would outlast them.
    glClearColor(0, 0, 0, 0);
}

TEST_F(GridTest, DeactivationAppliesTheProjectionAgain)
{
    CCGrid3D* grid = CCGrid3D::create(CCSize(2, 2));
    ASSERT_NE(grid, nullptr);
    grid->setActive(true);
    // Overwrites the projection by hand: its first element is now 1, so the 2 / width expected
    // below can only come from the deactivation. The mode goes back to modelview, leaving the
    // selected matrix stack as drawing code normally finds it.
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLLoadIdentity();
    kmGLMatrixMode(KM_GL_MODELVIEW);
    grid->setActive(false);
    kmMat4 projection;
    kmGLGetMatrix(KM_GL_PROJECTION, &projection);
    EXPECT_FLOAT_EQ(projection.mat[0], 2.0f / GLTestContext::kWidth) << "the director's 2D projection";
    EXPECT_FALSE(grid->isActive());
}

TEST_F(GridTest, FlippedTextureAndReuse)
{
    CCTexture2D* texture = makeSolidTexture(64, 64, {255, 255, 255, 255});
    ASSERT_NE(texture, nullptr);
    CCGrid3D* grid = CCGrid3D::createWithTexture(CCSize(2, 2), texture, false);
    texture->release();
    ASSERT_NE(grid, nullptr);
    // A marker: a rebuild would put this point back to its rest position (32, 32, 0), so its
    // survival or loss tells whether the tables were rebuilt.
    grid->setVertex(CCPoint(1, 1), ccGridVertex{1, 2, 3});

    // The same value: nothing rebuilt.
    grid->setTextureFlipped(false);
    EXPECT_TRUE(sameVertex(grid->vertex(CCPoint(1, 1)), ccGridVertex{1, 2, 3}));
    // The other value: rebuilt, v measured from the top of the content.
    grid->setTextureFlipped(true);
    EXPECT_TRUE(grid->isTextureFlipped());
    EXPECT_TRUE(sameVertex(grid->vertex(CCPoint(1, 1)), ccGridVertex{32, 32, 0}));
    // Flipped, v is (64 - y) / 64. Points count column by column with three to a column, so
    // entries 0 and 2 are the bottom and top of the first one.
    EXPECT_FLOAT_EQ(grid->getTexCoordinates()[0].v, 1.0f) << "point (0, 0)";
    EXPECT_FLOAT_EQ(grid->getTexCoordinates()[2].v, 0.0f) << "point (0, 2)";

    // The tiles are 32 high on a content height of 64, so the top edge of tile 0 has v = 1 - 32 /
    // 64 = 0.5. Entry 0 is the bottom-left corner and entry 2 the top-left.
    CCTiledGrid3D* tiled = CCTiledGrid3D::createWithTexture(CCSize(1, 2), grid->getTexture(), true);
    ASSERT_NE(tiled, nullptr);
    EXPECT_FLOAT_EQ(tiled->getTexCoordinates()[0].v, 1.0f) << "bottom-left of tile 0";
    EXPECT_FLOAT_EQ(tiled->getTexCoordinates()[2].v, 0.5f) << "top-left of tile 0";

    // Reuse: nothing with no pending reuse; with 2, the originals take the
    // current vertices and 1 is left.
    grid->setVertex(CCPoint(0, 0), ccGridVertex{5, 6, 7});
    grid->reuse();
    EXPECT_TRUE(sameVertex(grid->originalVertex(CCPoint(0, 0)), ccGridVertex{0, 0, 0}));
    grid->setReuseGrid(2);
    grid->reuse();
    EXPECT_EQ(grid->getReuseGrid(), 1);
    EXPECT_TRUE(sameVertex(grid->originalVertex(CCPoint(0, 0)), ccGridVertex{5, 6, 7}));

    // Only one coordinate of one corner differs, so finding it among the originals afterwards
    // shows that reuse copied the current tiles. The count goes from 1 to 0.
    ccGridQuad tile = tiled->tile(CCPoint(0, 1));
    tile.tr.z = 4;
    tiled->setTile(CCPoint(0, 1), tile);
    tiled->setReuseGrid(1);
    tiled->reuse();
    EXPECT_EQ(tiled->getReuseGrid(), 0);
    EXPECT_EQ(tiled->originalTile(CCPoint(0, 1)).tr.z, 4.0f);
}

} // namespace
} // namespace engine2d::test
