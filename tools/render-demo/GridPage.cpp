// The "grid" page: a picture drawn through a grid whose vertices a sine has
// moved. The picture is a gradient, a checkerboard of tiles drawn by an
// atlas node (one draw call for the board) and colour bars; the grid bends
// its rows and columns into waves. A part that cannot be made is named on
// stderr (the page's test fails on it).
#include "RenderPages.h"

#include "base_nodes/CCAtlasNode.h"
#include "effects/CCGrid.h"
#include "layers_scenes/CCLayer.h"
#include "layers_scenes/CCScene.h"
#include "textures/CCImage.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

using namespace engine2d;

namespace renderdemo {
namespace {

constexpr int kTile = 16;
constexpr float kPi = 3.14159265f;

// Two 16 x 16 tiles side by side: an orange one with a dark border and a
// pale blue one with a dot in the middle.
CCTexture2D* makeTiles()
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < 2 * kTile; ++x) {
            const int tx = x % kTile;
            const bool border = tx == 0 || y == 0 || tx == kTile - 1 || y == kTile - 1;
            const bool dot = std::abs(tx - 7.5f) < 3 && std::abs(y - 7.5f) < 3;
            if (x < kTile) {
                rgba.insert(rgba.end(), {static_cast<std::uint8_t>(border ? 120 : 250),
                                         static_cast<std::uint8_t>(border ? 50 : 140), 20, 255});
            } else {
                rgba.insert(rgba.end(), {static_cast<std::uint8_t>(dot ? 30 : 190),
                                         static_cast<std::uint8_t>(dot ? 30 : 220), 240, 255});
            }
        }
    }
    auto* image = new CCImage();
    CCTexture2D* texture = nullptr;
    if (image->initWithImageData(rgba.data(), static_cast<int>(rgba.size()), CCImage::kFmtRawData, 2 * kTile, kTile,
                                 8)) {
        texture = new CCTexture2D();
        if (texture->initWithImage(image)) {
            texture->setAliasTexParameters();
            texture->autorelease();
        } else {
            texture->release();
            texture = nullptr;
        }
    }
    image->release();
    return texture;
}

// A checkerboard of columns x rows tiles, alternating the texture's two
// tiles, all quads in the node's atlas.
class Board : public CCAtlasNode {
public:
    static Board* create(CCTexture2D* tiles, unsigned int columns, unsigned int rows)
    {
        auto* board = new Board();
        if (!board->initWithTexture(tiles, kTile, kTile, columns * rows)) {
            delete board;
            return nullptr;
        }
        board->m_columns = columns;
        board->m_rows = rows;
        board->updateAtlasValues();
        board->setContentSize(CCSize(float(columns * kTile), float(rows * kTile)));
        board->autorelease();
        return board;
    }

    void updateAtlasValues() override
    {
        CCTextureAtlas* atlas = getTextureAtlas();
        const float du = 1.0f / static_cast<float>(m_uItemsPerRow);
        for (unsigned int r = 0; r < m_rows; ++r) {
            for (unsigned int c = 0; c < m_columns; ++c) {
                const float u0 = static_cast<float>((c + r) % m_uItemsPerRow) * du;
                const float x = static_cast<float>(c * kTile);
                const float y = static_cast<float>(r * kTile);
                ccV3F_C4B_T2F_Quad q{};
                const ccColor4B white = {255, 255, 255, 255};
                q.tl = {{x, y + kTile, 0}, white, {u0, 0}};
                q.bl = {{x, y, 0}, white, {u0, 1}};
                q.tr = {{x + kTile, y + kTile, 0}, white, {u0 + du, 0}};
                q.br = {{x + kTile, y, 0}, white, {u0 + du, 1}};
                atlas->updateQuad(&q, r * m_columns + c);
            }
        }
        setQuadsToDraw(atlas->getTotalQuads());
    }

private:
    unsigned int m_columns = 0;
    unsigned int m_rows = 0;
};

} // namespace

CCScene* buildGridPage()
{
    CCScene* scene = CCScene::create();
    // Everything below is drawn into the grid's texture first.
    CCLayer* picture = CCLayer::create();
    scene->addChild(picture);
    picture->addChild(CCLayerGradient::create(ccc4(20, 30, 90, 255), ccc4(90, 20, 70, 255), CCPoint(1, -1)));

    CCTexture2D* tiles = makeTiles();
    Board* board = tiles ? Board::create(tiles, 12, 8) : nullptr;
    if (board) {
        board->setPosition(CCPoint(24, 48));
        picture->addChild(board);
    } else {
        std::fprintf(stderr, "render-demo: grid: the tile board was not made\n");
    }
    const ccColor4B bars[] = {{230, 40, 40, 255}, {250, 200, 30, 255}, {40, 190, 80, 255}, {40, 150, 230, 255}};
    for (int i = 0; i < 4; ++i) {
        CCLayerColor* bar = CCLayerColor::create(bars[i], 70, 14);
        bar->setPosition(CCPoint(230, 60 + 36 * i));
        picture->addChild(bar);
    }

    // A 16 x 12 grid (20-point cells): rows bent by a sine along x, columns
    // by one along y.
    CCGrid3D* grid = CCGrid3D::create(CCSize(16, 12));
    if (grid) {
        for (int x = 0; x <= 16; ++x) {
            for (int y = 0; y <= 12; ++y) {
                const CCPoint at(static_cast<float>(x), static_cast<float>(y));
                ccGridVertex v = grid->originalVertex(at);
                const ccGridVertex o = v;
                v.x += 8.0f * std::sin(o.y / kFrameHeight * 3.0f * kPi);
                v.y += 10.0f * std::sin(o.x / kFrameWidth * 4.0f * kPi);
                grid->setVertex(at, v);
            }
        }
        picture->setGrid(grid);
        grid->setActive(true);
    } else {
        std::fprintf(stderr, "render-demo: grid: the grid was not made\n");
    }
    return scene;
}

} // namespace renderdemo
